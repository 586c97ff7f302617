// The schedule's dialogs as the user sees them: the event editor with its
// pickers, the category editor, the detail popover and the day list.

#include "features/schedule/presentation/schedule_dialogs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "support/schedule_test_support.h"
#include "support/shell_test_support.h"

using namespace schedule_test;
using testing_support::ThemeGuard;

namespace {

ScheduleEditorRequest request() {
  ScheduleEditorRequest r;
  r.categories = defaultCategories();
  r.initialDate = QDate(2025, 1, 6);
  r.confirmLabel = QStringLiteral("创建");
  r.dialogTitle = QStringLiteral("新建日程");
  return r;
}

TEST(ScheduleEventEditorDialog, ButtonsPickersAndTheTitleCheck) {
  auto pickers = std::make_shared<FakeSchedulePrompts>();
  ScheduleEventEditorDialog dialog(request(), pickers);
  EXPECT_EQ(dialog.startButton()->text(), "开始：2025-01-06 09:00");
  EXPECT_EQ(dialog.endButton()->text(), "结束：2025-01-06 10:00");
  EXPECT_EQ(dialog.reminderButton()->text(), "提醒：不提醒");
  EXPECT_TRUE(dialog.clearReminderButton()->isHidden());
  EXPECT_EQ(dialog.typeBox()->currentText(), "待办");
  EXPECT_EQ(dialog.repeatBox()->currentText(), "不重复");

  // A later start pushes the end; a cancelled time picker changes nothing.
  pickers->dates = {QDate(2025, 1, 7)};
  pickers->times = {QTime(18, 30)};
  dialog.startButton()->click();
  EXPECT_EQ(dialog.startButton()->text(), "开始：2025-01-07 18:30");
  EXPECT_EQ(dialog.endButton()->text(), "结束：2025-01-07 19:30");
  pickers->dates = {QDate(2025, 1, 9)};
  dialog.endButton()->click();
  EXPECT_EQ(dialog.endButton()->text(), "结束：2025-01-07 19:30");
  // The reminder proposes the start; set, shown, cleared.
  pickers->dates = {QDate(2025, 1, 7)};
  pickers->times = {QTime(18, 0)};
  dialog.reminderButton()->click();
  EXPECT_EQ(dialog.reminderButton()->text(), "提醒：2025-01-07 18:00");
  EXPECT_FALSE(dialog.clearReminderButton()->isHidden());
  EXPECT_EQ(dialog.clearReminderButton()->toolTip(), "清除提醒");
  dialog.clearReminderButton()->click();
  EXPECT_EQ(dialog.reminderButton()->text(), "提醒：不提醒");
  // All-day shows dates only and picks no time.
  dialog.allDaySwitch()->click();
  EXPECT_EQ(dialog.startButton()->text(), "开始：2025-01-07");
  pickers->dates = {QDate(2025, 1, 8)};
  dialog.startButton()->click();
  EXPECT_EQ(dialog.state().start(), QDateTime(QDate(2025, 1, 8), QTime(0, 0)));

  // A blank title keeps the dialog open with the error under the field.
  dialog.titleField()->setText(QStringLiteral("  "));
  dialog.confirmButton()->click();
  EXPECT_FALSE(dialog.result().has_value());
  EXPECT_EQ(dialog.titleErrorLabel()->text(), "请输入标题。");
  EXPECT_FALSE(dialog.titleErrorLabel()->isHidden());
  dialog.titleField()->setText(QStringLiteral(" 发布 "));
  EXPECT_TRUE(dialog.titleErrorLabel()->isHidden());
  dialog.repeatBox()->setCurrentIndex(2);
  dialog.typeBox()->setCurrentIndex(1);
  dialog.confirmButton()->click();
  ASSERT_TRUE(dialog.result().has_value());
  EXPECT_EQ(dialog.result()->title, "发布");
  EXPECT_EQ(dialog.result()->repeat, "weekly");
  EXPECT_EQ(dialog.result()->type, "重要");
  EXPECT_TRUE(dialog.result()->allDay);
}

// The desktop time picker as the user types into it: a typed hour or
// minute sets it wherever the cursor stood; an invalid one is refused in
// sight and the picker gives no answer until it is mended.
TEST(ScheduleTimePicker, TypedValuesSetTheTimeAndInvalidOnesAreRefused) {
  struct Row {
    const char* name;
    bool minute;       // the field typed into
    QString keys;      // typed after a click into the field
    std::optional<QTime> answer;  // after "确定"; none: refused
    QString error;
  };
  const Row rows[] = {
      {"minutes 30", true, "30", QTime(9, 30), ""},
      {"minutes 5", true, "5", QTime(9, 5), ""},
      {"hour 14", false, "14", QTime(14, 0), ""},
      {"hour 7", false, "7", QTime(7, 0), ""},
      {"minutes 75", true, "75", std::nullopt, "分钟需在 0 到 59 之间。"},
      {"hour 24", false, "24", std::nullopt, "小时需在 0 到 23 之间。"},
      {"letters", true, "ab", std::nullopt, "分钟需在 0 到 59 之间。"},
  };
  for (const Row& row : rows) {
    QWidget parent;
    DesktopSchedulePrompts prompts;
    std::optional<std::optional<QTime>> answered;
    prompts.pickTime(&parent, QTime(9, 0), [&answered](std::optional<QTime> time) { answered = time; });
    auto* dialog = parent.findChild<QDialog*>();
    ASSERT_NE(dialog, nullptr) << row.name;
    auto* panel = dialog->findChild<ScheduleTimePickerPanel*>();
    ASSERT_NE(panel, nullptr) << row.name;
    QPushButton* ok = nullptr;
    for (auto* button : dialog->findChildren<QPushButton*>()) {
      if (button->text() == "确定") ok = button;
    }
    ASSERT_NE(ok, nullptr);
    QLineEdit* field = row.minute ? panel->minuteField() : panel->hourField();
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
    QTest::keyClicks(field, row.keys);
    EXPECT_EQ(panel->errorLabel()->isHidden(), row.error.isEmpty()) << row.name;
    EXPECT_EQ(panel->errorLabel()->text(), row.error) << row.name;
    EXPECT_EQ(ok->isEnabled(), row.error.isEmpty()) << row.name;
    QTest::keyClick(field, Qt::Key_Return);
    if (row.answer) {
      ASSERT_TRUE(answered.has_value()) << row.name;
      EXPECT_EQ(*answered, row.answer) << row.name;
      continue;
    }
    // Neither Enter nor a click on "确定" closes it; mended, it answers.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(answered.has_value()) << row.name;
    EXPECT_TRUE(dialog->isVisible()) << row.name;
    field->selectAll();
    QTest::keyClicks(field, "12");
    EXPECT_TRUE(panel->errorLabel()->isHidden()) << row.name;
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(answered.has_value()) << row.name;
    EXPECT_EQ(*answered, row.minute ? QTime(9, 12) : QTime(12, 0)) << row.name;
  }
}

// The arrows and the Up and Down keys step and wrap; a cancel answers none.
TEST(ScheduleTimePicker, ArrowsStepAndWrap) {
  QWidget parent;
  DesktopSchedulePrompts prompts;
  std::optional<std::optional<QTime>> answered;
  prompts.pickTime(&parent, QTime(23, 0), [&answered](std::optional<QTime> time) { answered = time; });
  auto* panel = parent.findChild<ScheduleTimePickerPanel*>();
  ASSERT_NE(panel, nullptr);
  QTest::mouseClick(panel->stepButton(panel->hourField(), true), Qt::LeftButton);
  EXPECT_EQ(panel->hourField()->text(), "00");
  QTest::mouseClick(panel->stepButton(panel->minuteField(), false), Qt::LeftButton);
  EXPECT_EQ(panel->minuteField()->text(), "59");
  QTest::keyClick(panel->minuteField(), Qt::Key_Up);
  EXPECT_EQ(panel->minuteField()->text(), "00");
  QTest::keyClick(panel->hourField(), Qt::Key_Down);
  EXPECT_EQ(panel->time(), QTime(23, 0));
  QPushButton* cancel = nullptr;
  for (auto* button : parent.findChild<QDialog*>()->findChildren<QPushButton*>()) {
    if (button->text() == "取消") cancel = button;
  }
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(*answered, std::nullopt);
}

// Typing into the picker moves nothing: the fields and their arrows stay
// where the user aims (a refusal's message has its room from the start).
TEST(ScheduleTimePicker, TypingMovesNeitherTheFieldsNorTheirArrows) {
  ThemeGuard theme;
  QWidget window;
  window.resize(900, 700);
  window.show();
  DesktopSchedulePrompts prompts;
  prompts.pickTime(&window, QTime(9, 0), [](std::optional<QTime>) {});
  auto* dialog = window.findChild<QDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  auto* panel = dialog->findChild<ScheduleTimePickerPanel*>();
  ASSERT_NE(panel, nullptr);
  const auto geometry = [&] {
    QList<QRect> rects{dialog->geometry()};
    for (QLineEdit* field : {panel->hourField(), panel->minuteField()}) {
      for (QWidget* widget : {static_cast<QWidget*>(field), static_cast<QWidget*>(panel->stepButton(field, true)),
                              static_cast<QWidget*>(panel->stepButton(field, false))}) {
        rects << QRect(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
      }
    }
    return rects;
  };
  QCoreApplication::processEvents();
  const QList<QRect> before = geometry();
  // A click into the minutes, one digit, the second, then both fields
  // refused at once and mended.
  QTest::mouseClick(panel->minuteField(), Qt::LeftButton);
  const char* steps[][2] = {{"m", "3"}, {"m", "0"}, {"m", "7"}, {"h", "9"}, {"h", "9"},
                              {"m", "5"}, {"h", "1"}, {"m", "5"}};
  for (const auto& [which, key] : steps) {
    QLineEdit* field = which[0] == 'm' ? panel->minuteField() : panel->hourField();
    QTest::keyClicks(field, QString::fromLatin1(key));
    QCoreApplication::processEvents();
    EXPECT_EQ(geometry(), before) << which << key << " " << panel->errorLabel()->text().toStdString();
  }
  EXPECT_EQ(panel->time(), QTime(1, 5));
}

// The editor's drop-downs open with every choice whole inside the list.
TEST(ScheduleEventEditorDialog, DropDownsShowEveryChoiceWhole) {
  ThemeGuard theme;
  QWidget window;
  window.resize(900, 760);
  window.show();
  auto* dialog = new ScheduleEventEditorDialog(request(), std::make_shared<FakeSchedulePrompts>(), &window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  for (QComboBox* box : {dialog->typeBox(), dialog->repeatBox()}) {
    ASSERT_EQ(box->count(), 3) << box->objectName().toStdString();
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window())) << box->objectName().toStdString();
    QCoreApplication::processEvents();
    // Each row from its top to its bottom inside the list and its frame
    // (a row's rectangle may run on to the right, past its text).
    const QRect shown = list->viewport()->rect();
    const QRect frame(list->viewport()->mapTo(list->window(), QPoint(0, 0)), shown.size());
    for (int row = 0; row < box->count(); ++row) {
      const QRect item = list->visualRect(list->model()->index(row, 0));
      EXPECT_TRUE(item.top() >= shown.top() && item.bottom() <= shown.bottom())
          << box->objectName().toStdString() << " row " << row << ": " << item.top() << ".." << item.bottom()
          << " in " << shown.top() << ".." << shown.bottom();
      EXPECT_LE(frame.top() + item.bottom(), list->window()->rect().bottom()) << box->objectName().toStdString();
      EXPECT_LE(list->fontMetrics().horizontalAdvance(box->itemText(row)), shown.width());
    }
    box->hidePopup();
    QCoreApplication::processEvents();
  }
}

TEST(ScheduleCategoryEditorDialog, NameHintColoursAndTheEmptyName) {
  ScheduleCategoryEditorDialog create({QStringLiteral("创建"), QStringLiteral("新建分类"), QString(), std::nullopt});
  EXPECT_EQ(create.nameField()->placeholderText(), "例如：会议 / 运营 / 学习");
  ASSERT_EQ(create.colorButtons().size(), 6u);
  EXPECT_EQ(create.ringedColor(), QStringLiteral("#2D68C4"));
  create.submit();
  EXPECT_FALSE(create.result().has_value());  // an empty name answers nothing
  create.colorButtons()[4]->click();
  EXPECT_EQ(create.ringedColor(), QStringLiteral("#7B61C9"));
  create.nameField()->setText(QStringLiteral(" 学习 "));
  create.submit();
  ASSERT_TRUE(create.result().has_value());
  EXPECT_EQ(create.result()->name, "学习");
  EXPECT_EQ(create.result()->colorHex, "#7B61C9");
}

TEST(ScheduleEventDetailPanel, RowsThatApplyAndTheTaskButton) {
  const QDateTime now(QDate(2025, 1, 6), QTime(12, 0));
  ScheduleEvent plain = timed("p", "2025-01-06", "09:00", "10:30", "周会");
  ScheduleEventDetailPanel bare(plain, now);
  EXPECT_EQ(bare.rowLabels(), (QStringList{"日期", "时间", "状态"}));
  EXPECT_EQ(bare.rowValue("时间"), "09:00 - 10:30");
  EXPECT_EQ(bare.rowValue("状态"), "未完成");
  EXPECT_EQ(bare.openTaskButton(), nullptr);
  ScheduleEvent full = plain;
  full.reminderAt = QStringLiteral("2025-01-06T08:45:00.000");
  full.repeat = QStringLiteral("daily");
  full.description = QStringLiteral("说明文字");
  full.linkedTaskId = QStringLiteral("t1");
  full.done = true;
  ScheduleEventDetailPanel rich(full, now);
  EXPECT_EQ(rich.rowLabels(), (QStringList{"日期", "时间", "提醒", "重复", "状态", "说明"}));
  EXPECT_EQ(rich.rowValue("提醒"), "2025-01-06 08:45");
  EXPECT_EQ(rich.rowValue("状态"), "已完成");
  ASSERT_NE(rich.openTaskButton(), nullptr);
  EXPECT_EQ(rich.openTaskButton()->text(), "打开任务");
}

TEST(ScheduleDayListPanel, EmptyDay) {
  ScheduleDayListPanel panel(QDate(2025, 1, 6), {}, QDateTime(QDate(2025, 1, 6), QTime(12, 0)));
  EXPECT_EQ(panel.countLabel()->text(), "共 0 条日程");
  ASSERT_NE(panel.findChild<QLabel*>("scheduleDayListEmpty"), nullptr);
  EXPECT_EQ(panel.findChild<QLabel*>("scheduleDayListEmpty")->text(), "当天暂无日程");
}

}  // namespace
