#include "shell/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installToolkitTranslations(QCoreApplication& app) {
  // Installed once per process (the entry may run again in tests).
  static QTranslator* installed = nullptr;
  if (installed) return true;
  auto* translator = new QTranslator(&app);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // zh_CN first, then the generic Chinese catalogue.
  for (const QString& name : {QStringLiteral("qtbase_zh_CN"), QStringLiteral("qtbase_zh")}) {
    if (translator->load(name, folder)) {
      app.installTranslator(translator);
      installed = translator;
      return true;
    }
  }
  delete translator;
  return false;
}
