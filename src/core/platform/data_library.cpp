#include "core/platform/data_library.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "core/storage/path_utils.h"

QString dataLibraryPath(const QString& fileName) {
  const QString program = QCoreApplication::applicationDirPath();
  const QString inData = PathUtils::join(program, QStringLiteral("data/") + fileName);
  if (QFileInfo::exists(inData)) return inData;
  return PathUtils::join(program, fileName);
}
