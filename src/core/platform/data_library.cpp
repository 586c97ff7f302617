/*
 * Locates a library file near the program and turns one of its symbols into a callable address.
 * Failures to load and missing symbols both surface as exceptions.
 */
#include "core/platform/data_library.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "core/storage/path_utils.h"

QString dataLibraryPath(const QString& fileName) {
  const QString program = QCoreApplication::applicationDirPath();
  const QString inData = PathUtils::join(program, QStringLiteral("data/") + fileName);
  if (QFileInfo::exists(inData)) return inData;
  // Returned without a check, so a file missing from both places shows up only when loading fails.
  return PathUtils::join(program, fileName);
}

QFunctionPointer loadDataLibraryEntry(const QString& path, const char* symbol, QLibrary::LoadHints hints) {
  auto* library = new QLibrary(path);
  library->setLoadHints(hints);
  if (!library->load()) {
    // Copied out first, because deleting the library object takes its error text along.
    const QString reason = library->errorString();
    delete library;
    throw DataLibraryError(reason.toStdString());
  }
  // Kept loaded for the process's life: what it hands out lives as long.
  const QFunctionPointer entry = library->resolve(symbol);
  if (!entry) {
    throw DataLibraryError(QStringLiteral("%1 has no entry %2").arg(path, QString::fromLatin1(symbol)).toStdString());
  }
  return entry;
}
