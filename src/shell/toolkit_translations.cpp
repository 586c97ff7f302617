#include "shell/toolkit_translations.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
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

namespace {

// The locale's data starts the week on Sunday; calendars here start it on
// Monday, as the desktop's Chinese regional settings do.
class MondayCalendars final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish) {
      if (auto* calendar = qobject_cast<QCalendarWidget*>(watched)) calendar->setFirstDayOfWeek(Qt::Monday);
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void useChineseLocale() {
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
  static MondayCalendars* calendars = nullptr;
  if (!calendars && QCoreApplication::instance()) {
    calendars = new MondayCalendars(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(calendars);
  }
}
