#include "shell/toolkit_translations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QCalendarWidget>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/platform/host_services.h"
#include "core/platform/method_channel.h"
#include "features/boards/domain/task_editor_rules.h"
#include "features/boards/presentation/boards_dialogs.h"
#include "shell/desktop_app.h"
#include "support/platform_fakes.h"
#include "support/test_support.h"

// The toolkit's own dialogs (pickers, standard buttons) speak the app's
// language.
TEST(ToolkitTranslations, StandardButtonsAndPickersAreInChinese) {
  ASSERT_TRUE(installToolkitTranslations(*QCoreApplication::instance()));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("查找范围："));
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
  // A second install keeps the one translator.
  EXPECT_TRUE(installToolkitTranslations(*QCoreApplication::instance()));
}

// On an English desktop the program's entry still makes the calendars
// Chinese: month and day names, and the week starting on Monday.
TEST(ToolkitLocale, TheProgramsEntryMakesTheCalendarsChinese) {
  testing_support::TempDir dir;
  testing_support::EnvGuard env;
  testing_support::isolateProfile(env, dir.path());
  testing_support::ChannelRegistryGuard restore(nullptr);
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  testing_support::WindowHost host;
  ASSERT_EQ(ombrix_app_main(&host), 0);

  const QDate today(2026, 12, 15);
  DueDatePickerDialog picker(task_editor::duePickerRange(QString(), today), today);
  picker.show();
  picker.calendar()->setCurrentPage(2026, 12);
  auto* month = picker.calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->text(), QStringLiteral("十二月"));
  auto* days = picker.calendar()->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
  ASSERT_NE(days, nullptr);
  // Row 0 is the day header; column 0 holds the week numbers.
  EXPECT_EQ(days->model()->index(0, 1).data().toString(), QStringLiteral("周一"));
  EXPECT_EQ(days->model()->index(0, 7).data().toString(), QStringLiteral("周日"));
  EXPECT_EQ(picker.calendar()->firstDayOfWeek(), Qt::Monday);
  QLocale::setDefault(before);
}
