// The schedule route in the real shell with the program's modules: the page
// frame, the four calendars, dragging, the day list, the category pane and
// the editing flows, with the dialogs answered by the test.

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <gtest/gtest.h>

#include <map>

#include "core/storage/storage_fs.h"
#include "core/time/clock.h"
#include "features/schedule/domain/schedule_layout.h"
#include "features/schedule/domain/schedule_queries.h"
#include "features/schedule/presentation/schedule_calendar_views.h"
#include "features/schedule/presentation/schedule_categories_pane.h"
#include "features/schedule/presentation/schedule_day_view.h"
#include "features/schedule/presentation/schedule_dialogs.h"
#include "features/schedule/presentation/schedule_page.h"
#include "features/schedule/presentation/schedule_reminder_center.h"
#include "features/schedule/presentation/schedule_route_session.h"
#include "features/schedule/presentation/schedule_style.h"
#include "shell/app_modules.h"
#include "shell/frame/navigation_rail_pane.h"
#include "shell/api/shell_elements.h"
#include "support/schedule_test_support.h"
#include "support/shell_test_support.h"

using namespace schedule_test;
using testing_support::ShellHarness;

namespace {

// The visible desktop dialog with this title, and a push button of a dialog
// by its text.
QDialog* dialogTitled(const QString& title) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && dialog->isVisible() && dialog->windowTitle() == title) return dialog;
  }
  return nullptr;
}

QPushButton* button(QDialog* dialog, const QString& text) {
  for (auto* b : dialog->findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// The pointer moved to `at` of `widget` with the left button held.
void moveHolding(QWidget* widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

// A root whose writes all fail as on a read-only disk.
class ReadOnlyGateway final : public WorkspaceStateGateway {
 public:
  QFuture<std::optional<WorkspaceState>> read() override {
    return QtFuture::makeReadyFuture(std::optional<WorkspaceState>());
  }
  QFuture<void> write(const WorkspaceState&, const WorkspaceWriteScope&) override {
    QPromise<void> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(
        FileSystemError(QStringLiteral("Cannot open file (OS Error: Read-only file system, errno = 30)"),
                        QStringLiteral("/data/schedule/events.json"), EROFS)));
    promise.finish();
    return promise.future();
  }
};

// Monday 2025-01-06 10:00 in a shell on the schedule route.
class ScheduleRouteTest : public ::testing::Test {
 protected:
  void open(const WorkspaceState& state, const std::function<void(DesktopShell&)>& configure = {},
            std::shared_ptr<WorkspaceStateGateway> gateway = nullptr) {
    harness_ = std::make_unique<ShellHarness>(state, configure, std::move(gateway));
    session()->setPrompts(prompts_);
    ScheduleReminderCenter::of(shell())->setSender([](const QString&, const QString&, const QString&) {
      return QtFuture::makeReadyFuture(true);
    });
    shell().show();
    controller().setRoute(WorkspaceRoute::schedule);
    settle();
  }
  // A move or done toggle built off the UI thread, put in place.
  void settleEdits() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !session()->eventEditsPending(); }, 10000));
  }
  // The edits built off the UI thread, the zero-delay fill-in and every
  // persist so far.
  void settle() {
    settleEdits();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    controller().persistChain().waitForFinished();
  }
  ShellHarness& h() { return *harness_; }
  DesktopShellState& shell() { return harness_->shell(); }
  WorkspaceController& controller() { return harness_->controller(); }
  const WorkspaceState& state() { return harness_->state(); }
  ScheduleRouteSession* session() { return ScheduleRouteSession::of(shell()); }
  SchedulePage* page() { return qobject_cast<SchedulePage*>(shell().currentRouteContent()); }
  ScheduleCategoriesPane* pane() { return qobject_cast<ScheduleCategoriesPane*>(shell().currentMiddlePane()); }
  ScheduleDayCell* monthCell(const QDate& date) { return page()->monthGrid()->cellFor(date); }
  // The first event a month cell shows, if any.
  ScheduleEventPreview* previewOn(const QDate& date) {
    const auto previews = monthCell(date)->previews();
    return previews.empty() ? nullptr : previews[0];
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(QDateTime(QDate(2025, 1, 6), QTime(10, 0)));
  ScopedClock scoped_{clock_};
  std::shared_ptr<FakeSchedulePrompts> prompts_ = std::make_shared<FakeSchedulePrompts>();
  // A test's own module list and what its probes heard: they outlive the
  // shell, whose teardown still walks the modules.
  ModuleRegistry probeModules_;
  std::vector<QVariantMap> opened_;
  std::unique_ptr<ShellHarness> harness_;
};

const QDate kMonday(2025, 1, 6);

TEST_F(ScheduleRouteTest, FrameViewSwitchNavigationAndSearch) {
  open(stateWith({timed("e1", "2025-01-06", "09:00", "10:00", "周会")}));
  ASSERT_NE(page(), nullptr);
  ASSERT_NE(pane(), nullptr);
  EXPECT_EQ(page()->titleLabel()->text(), "日历");
  // The page was made and filled in before it was first shown: its toolbar
  // is arranged for the width it shows at.
  EXPECT_TRUE(page()->toolbarInOneBand());
  EXPECT_EQ(page()->searchField()->width(), 240);
  EXPECT_TRUE(page()->viewChip(ScheduleViewMode::month)->isChecked());
  EXPECT_EQ(page()->activeView(), page()->monthGrid());
  EXPECT_EQ(page()->rangeLabel()->text(), "2025 / 01");
  EXPECT_EQ(page()->previousButton()->toolTip(), "上一月");
  EXPECT_EQ(page()->nextButton()->toolTip(), "下一月");
  ASSERT_NE(monthCell(kMonday), nullptr);
  EXPECT_TRUE(monthCell(kMonday)->isSelected());
  EXPECT_TRUE(monthCell(kMonday)->isToday());
  ASSERT_EQ(monthCell(kMonday)->previews().size(), 1u);
  EXPECT_EQ(monthCell(kMonday)->previews()[0]->objectName(), "schedule-preview-e1");
  EXPECT_FALSE(monthCell(QDate(2024, 12, 30))->isInMonth());

  page()->nextButton()->click();
  EXPECT_EQ(session()->selectedDate(), QDate(2025, 2, 6));
  EXPECT_EQ(page()->rangeLabel()->text(), "2025 / 02");
  page()->todayButton()->click();
  EXPECT_EQ(session()->selectedDate(), kMonday);
  page()->viewChip(ScheduleViewMode::day)->click();
  EXPECT_EQ(page()->activeView(), page()->dayView());
  EXPECT_EQ(page()->previousButton()->toolTip(), "上一日");
  EXPECT_EQ(page()->rangeLabel()->text(), "2025 / 01 / 06");
  page()->viewChip(ScheduleViewMode::week)->click();
  EXPECT_EQ(page()->rangeLabel()->text(), "2025 / 01 / 06-12");
  EXPECT_EQ(page()->weekView()->cells().front()->date(), kMonday);

  // The search keeps the trimmed text; the clear button shows meanwhile.
  page()->searchField()->setText(QStringLiteral(" x "));
  EXPECT_EQ(session()->searchQuery(), "x");
  EXPECT_TRUE(page()->weekView()->cellFor(kMonday)->previews().empty());
  auto* clear = page()->searchField()->findChild<QAction*>("scheduleSearchClear");
  ASSERT_NE(clear, nullptr);
  EXPECT_TRUE(clear->isVisible());
  clear->trigger();
  EXPECT_EQ(session()->searchQuery(), "");
  EXPECT_EQ(page()->weekView()->cellFor(kMonday)->previews().size(), 1u);

  // One 48 px band from 980 px on, else the search above the chips.
  EXPECT_TRUE(page()->toolbarInOneBand());
  EXPECT_EQ(page()->searchField()->width(), 240);
  shell().resize(1000, 860);
  QCoreApplication::processEvents();
  EXPECT_FALSE(page()->toolbarInOneBand());
  EXPECT_GT(page()->searchField()->width(), 240);
  EXPECT_GT(page()->viewChip(ScheduleViewMode::year)->mapTo(page(), QPoint()).y(),
            page()->searchField()->mapTo(page(), QPoint()).y() + page()->searchField()->height());
}

// Opened by a click on the rail from another route, the page comes up
// filled in and arranged for the width it shows at: its toolbar in one
// band, the day's preview shown in its cell.
TEST_F(ScheduleRouteTest, ARailClickShowsThePageFilledInAndArrangedForItsWidth) {
  harness_ = std::make_unique<ShellHarness>(stateWith({timed("e1", "2025-01-06", "09:00", "10:00", "周会")}));
  shell().show();
  QCoreApplication::processEvents();
  ASSERT_NE(shell().currentRouteContent(), nullptr);
  ASSERT_EQ(page(), nullptr);
  RailButton* button = shell().rail()->buttonFor(WorkspaceRoute::schedule);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_NE(page(), nullptr);
  EXPECT_TRUE(page()->isVisible());
  EXPECT_TRUE(page()->toolbarInOneBand());
  EXPECT_EQ(page()->searchField()->width(), 240);
  ASSERT_EQ(monthCell(kMonday)->previews().size(), 1u);
  EXPECT_TRUE(monthCell(kMonday)->previews()[0]->isVisible());
  settle();
}

TEST_F(ScheduleRouteTest, TheVisibleRangeIsFilledInOnceAfterTheFrame) {
  ScheduleEvent daily = timed("d", "2025-01-06", "09:00", "10:00", "晨会");
  daily.repeat = QStringLiteral("daily");
  open(stateWith({daily}));
  // The month view filled its six weeks (to 2025-02-09).
  EXPECT_NE(find(state(), "d-r34"), nullptr);
  EXPECT_EQ(find(state(), "d-r35"), nullptr);
  const int before = h().gateway().writes;
  page()->viewChip(ScheduleViewMode::year)->click();
  settle();
  EXPECT_EQ(h().gateway().writes, before + 1);
  EXPECT_NE(find(state(), "d-r359"), nullptr);  // 2025-12-31
  EXPECT_EQ(find(state(), "d-r360"), nullptr);
  EXPECT_EQ(h().gateway().stored->events->size(), state().events->size());
  // The next redraw finds nothing missing.
  shell().redraw();
  settle();
  EXPECT_EQ(h().gateway().writes, before + 1);
  // The year cards count the month's visible events and dot the days.
  EXPECT_EQ(page()->yearGrid()->card(1)->countText(), "26 项");
  EXPECT_EQ(page()->yearGrid()->card(1)->headText(), "1月");
  EXPECT_TRUE(page()->yearGrid()->card(3)->hasDot(QDate(2025, 3, 3)));
  // A day of the year grid opens its day list, also without events.
  page()->yearGrid()->card(1)->clickDay(QDate(2025, 1, 2));
  ASSERT_EQ(prompts_->dayLists.size(), 1u);
  EXPECT_EQ(prompts_->dayLists[0], QDate(2025, 1, 2));
  EXPECT_EQ(session()->selectedDate(), QDate(2025, 1, 2));
}

TEST_F(ScheduleRouteTest, DraggingMovesToAnotherDayAndRefusesTaskDueItems) {
  ScheduleEvent review = timed("r", "2025-01-06", "09:00", "10:00", "评审");
  review.endDate = QStringLiteral("2025-01-07");
  review.reminderAt = QStringLiteral("2025-01-06T08:30:00.000");
  open(stateWith({review}, defaultCategories(), {task("t1", "Ship", "2025-01-08")}));
  ScheduleDayCell* thursday = monthCell(QDate(2025, 1, 9));
  auto dragEnter = [](QWidget* cell, const QString& id) {
    QMimeData mime;
    mime.setData(kScheduleEventMimeType, id.toUtf8());
    QDragEnterEvent event(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    QCoreApplication::sendEvent(cell, &event);
    return event.isAccepted();
  };
  EXPECT_FALSE(dragEnter(thursday, "task_due::w1::b1::t1"));
  EXPECT_FALSE(thursday->dropHover());
  EXPECT_TRUE(dragEnter(thursday, "r"));
  EXPECT_TRUE(thursday->dropHover());
  EXPECT_EQ(thursday->backgroundColor(), "#E6F0FF");
  EXPECT_TRUE(dragEnter(monthCell(kMonday), "r"));
  EXPECT_FALSE(monthCell(kMonday)->dropHover());  // its own day is no move

  session()->handleScheduleEventDrop(QStringLiteral("r"), QDate(2025, 1, 9));
  settleEdits();
  const ScheduleEvent* moved = find(state(), "r");
  EXPECT_EQ(moved->date, "2025-01-09");
  EXPECT_EQ(moved->endDate, "2025-01-10");
  EXPECT_EQ(moved->reminderAt, "2025-01-09T08:30:00.000");
  EXPECT_EQ(session()->selectedDate(), QDate(2025, 1, 9));
  // On its own day only the selection changes.
  const auto events = state().events;
  session()->handleScheduleEventDrop(QStringLiteral("r"), QDate(2025, 1, 9));
  session()->handleScheduleEventDrop(QStringLiteral("task_due::w1::b1::t1"), QDate(2025, 1, 10));
  EXPECT_EQ(state().events, events);
  EXPECT_EQ(session()->selectedDate(), QDate(2025, 1, 9));
  // The task-due preview is no drag source and has no menu.
  ScheduleDayCell* due = monthCell(QDate(2025, 1, 8));
  ASSERT_EQ(due->previews().size(), 1u);
  due->previews()[0]->requestMenu();
  EXPECT_TRUE(prompts_->menus.empty());
}

// An event dropped on another month cell takes the place in the list that
// sorting the whole list gives it (among events of the same day, time and
// state by where it stood before), a master brings its new occurrences
// along, an event over several days keeps its length, and the file gets
// the same list. Each row is one drop on a fresh page.
TEST_F(ScheduleRouteTest, ADroppedEventTakesItsPlaceInTheOrderOfTheListAndTheFile) {
  std::vector<ScheduleEvent> events = {
      timed("a6", "2025-01-06", "09:00", "10:00"), timed("m", "2025-01-06", "09:00", "10:00", "前移"),
      allDay("z6", "2025-01-06"),                  timed("a8", "2025-01-08", "09:00", "10:00"),
      timed("b8", "2025-01-08", "09:00", "10:00"), allDay("c8", "2025-01-08"),
      timed("d8", "2025-01-08", "08:00", "09:00"), timed("n", "2025-01-10", "09:00", "10:00", "后移"),
      timed("span", "2025-01-07", "10:00", "11:00", "跨天")};
  events[6].done = true;
  events[8].endDate = QStringLiteral("2025-01-09");
  ScheduleEvent daily = timed("d", "2025-01-06", "09:00", "10:00", "晨会");
  daily.repeat = QStringLiteral("daily");
  events.push_back(daily);
  for (int i = 0; i < 30; ++i) {
    events.push_back(timed(QStringLiteral("f%1").arg(i), QStringLiteral("2025-01-%1").arg(13 + i % 7),
                           QStringLiteral("%1:00").arg(8 + i % 5, 2, 10, QLatin1Char('0')),
                           QStringLiteral("%1:30").arg(8 + i % 5, 2, 10, QLatin1Char('0'))));
  }
  struct Drop {
    QString id;
    QDate to;
    QString endDate;
  };
  const std::vector<Drop> drops = {
      {"m", QDate(2025, 1, 8), "2025-01-08"},      // later: before the 09:00 events there
      {"n", QDate(2025, 1, 8), "2025-01-08"},      // earlier: after them
      {"span", QDate(2025, 1, 11), "2025-01-13"},  // three days long
      {"d", QDate(2025, 1, 8), "2025-01-08"},      // a master: its occurrences made again
      {"d-r2", QDate(2025, 1, 9), "2025-01-09"},   // an occurrence: its own exception
  };
  for (const Drop& drop : drops) {
    SCOPED_TRACE(drop.id.toStdString());
    harness_.reset();
    open(stateWith(events));
    const std::vector<ScheduleEvent> before = *state().events;
    const ScheduleEvent* dropped = find(state(), drop.id);
    ASSERT_NE(dropped, nullptr);
    const QString key = dropped->seriesKey();
    const bool master = !dropped->generated && dropped->repeat != QLatin1String("none");

    QMimeData mime;
    mime.setData(kScheduleEventMimeType, drop.id.toUtf8());
    ScheduleDayCell* cell = monthCell(drop.to);
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(cell, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropEvent(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(cell, &dropEvent);
    settleEdits();

    // What the whole list sorted gives: the moved event where it stood, a
    // master's old occurrences out and its new ones after everything.
    const ScheduleEvent* moved = find(state(), drop.id);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->date, formatScheduleDate(drop.to));
    EXPECT_EQ(moved->endDate, drop.endDate);
    std::vector<ScheduleEvent> unsorted;
    for (const ScheduleEvent& event : before) {
      if (master && event.generated && event.seriesId == key) continue;
      unsorted.push_back(event.id == drop.id ? *moved : event);
    }
    if (master) {
      for (int n = 1; const ScheduleEvent* occurrence = find(state(), QStringLiteral("d-r%1").arg(n)); ++n) {
        unsorted.push_back(*occurrence);
      }
      EXPECT_EQ(find(state(), "d-r1")->date, "2025-01-09");
    }
    QStringList expected;
    for (const ScheduleEvent& event : sortScheduleEvents(std::move(unsorted))) expected << event.id;
    EXPECT_EQ(ids(state()), expected);
    EXPECT_EQ(*state().events, sortScheduleEvents(*state().events));

    // The page shows it on its new day, and the file holds the list.
    settle();
    EXPECT_EQ(session()->selectedDate(), drop.to);
    // The cell shows the day's first events in the list's order and counts
    // the rest.
    QStringList day;
    for (const ScheduleEvent& event : *state().events) {
      if (event.date == formatScheduleDate(drop.to)) day << "schedule-preview-" + event.id;
    }
    ASSERT_TRUE(day.contains("schedule-preview-" + drop.id));
    QStringList previews;
    for (const auto* preview : monthCell(drop.to)->previews()) previews << preview->objectName();
    ASSERT_FALSE(previews.isEmpty());
    EXPECT_EQ(previews, day.mid(0, previews.size()));
    EXPECT_EQ(monthCell(drop.to)->overflowText(),
              previews.size() < day.size() ? scheduleOverflowText(static_cast<int>(day.size() - previews.size()))
                                           : QString());
    ASSERT_NE(h().gateway().stored, std::nullopt);
    EXPECT_EQ(*h().gateway().stored->events, *state().events);
  }
}

// A move whose save fails stays on the page and the problem bar tells why.
TEST_F(ScheduleRouteTest, AMoveWhoseSaveFailsStaysShownAndTheBarSaysSo) {
  open(stateWith({timed("a", "2025-01-07", "09:00", "10:00", "甲")}), {}, std::make_shared<ReadOnlyGateway>());
  QMimeData mime;
  mime.setData(kScheduleEventMimeType, QByteArrayLiteral("a"));
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(monthCell(QDate(2025, 1, 9)), &enter);
  QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(monthCell(QDate(2025, 1, 9)), &drop);
  settle();
  QCoreApplication::processEvents();
  EXPECT_EQ(find(state(), "a")->date, "2025-01-09");
  ASSERT_NE(previewOn(QDate(2025, 1, 9)), nullptr);
  EXPECT_EQ(previewOn(QDate(2025, 1, 9))->objectName(), "schedule-preview-a");
  EXPECT_EQ(previewOn(QDate(2025, 1, 7)), nullptr);
  EXPECT_TRUE(shell().visibleProblemText().startsWith(QStringLiteral("保存失败，更改尚未写入磁盘")))
      << shell().visibleProblemText().toStdString();
}

// Completed and reopened from its menu, an event takes the place sorting
// the whole list gives it: done after the day's open events, among the
// events of its time by where it stood; the cell shows that order.
TEST_F(ScheduleRouteTest, CompletingFromTheMenuPutsTheEventWhereTheOrderWantsIt) {
  std::vector<ScheduleEvent> events = {
      timed("e6", "2025-01-06", "09:00", "10:00"), timed("a", "2025-01-07", "09:00", "10:00", "甲"),
      timed("b", "2025-01-07", "09:00", "10:00", "乙"), timed("c", "2025-01-07", "09:00", "10:00", "丙"),
      timed("d", "2025-01-07", "10:00", "11:00", "丁"), timed("e8", "2025-01-08", "08:00", "09:00")};
  events[3].done = true;
  open(stateWith(events));
  auto previewIds = [&] {
    QStringList out;
    for (const auto* preview : monthCell(QDate(2025, 1, 7))->previews()) out << preview->objectName();
    return out;
  };
  EXPECT_EQ(previewIds(), QStringList({"schedule-preview-a", "schedule-preview-b", "schedule-preview-d",
                                       "schedule-preview-c"}));
  struct Step {
    const char* id;
    bool done;
    QStringList day;
  };
  const std::vector<Step> steps = {
      {"a", true, {"b", "d", "a", "c"}},
      {"a", false, {"b", "a", "d", "c"}},
      {"c", false, {"b", "a", "c", "d"}},
  };
  prompts_->menuAnswer = QStringLiteral("complete");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.id);
    const std::vector<ScheduleEvent> before = *state().events;
    ScheduleEventPreview* preview = nullptr;
    for (auto* each : monthCell(QDate(2025, 1, 7))->previews()) {
      if (each->objectName() == QStringLiteral("schedule-preview-") + step.id) preview = each;
    }
    ASSERT_NE(preview, nullptr);
    preview->requestMenu();
    settleEdits();
    const ScheduleEvent* toggled = find(state(), step.id);
    ASSERT_NE(toggled, nullptr);
    EXPECT_EQ(toggled->done, step.done);
    std::vector<ScheduleEvent> unsorted;
    for (const ScheduleEvent& event : before) unsorted.push_back(event.id == step.id ? *toggled : event);
    QStringList expected;
    for (const ScheduleEvent& event : sortScheduleEvents(std::move(unsorted))) expected << event.id;
    EXPECT_EQ(ids(state()), expected);
    QStringList day;
    for (const QString& id : step.day) day << "schedule-preview-" + id;
    EXPECT_EQ(previewIds(), day);
  }
  settle();
  EXPECT_EQ(*h().gateway().stored->events, *state().events);
}

// A move and a done toggle are built off the UI thread and land in the
// order they were made: drops and menu ticks made one after another before
// any landed, and an edit put in place meanwhile (a delete from the menu),
// all end up in the list, the cells and the stored list, the list in
// schedule order. Each row is a run of gestures on a fresh page, made
// without waiting in between.
TEST_F(ScheduleRouteTest, MovesAndDoneTicksMadeInARowLandInOrderBesideOtherEdits) {
  ScheduleEvent daily = timed("d", "2025-01-06", "08:00", "08:30", "晨会");
  daily.repeat = QStringLiteral("daily");
  const std::vector<ScheduleEvent> events = {timed("a", "2025-01-07", "09:00", "10:00", "甲"),
                                             timed("b", "2025-01-07", "10:00", "11:00", "乙"),
                                             timed("c", "2025-01-08", "09:00", "10:00", "丙"), daily};
  // One gesture: "drop ID DAY", "done ID" (the menu's 标记为已完成 on the
  // event's preview on its day), "delete ID" (the menu's 删除日程, put in
  // place at once).
  struct Run {
    const char* name;
    std::vector<std::pair<const char*, const char*>> gestures;
    // Each event's day (and done state) afterwards; "-" when deleted.
    std::map<QString, QString> expected;
  };
  const std::vector<Run> runs = {
      {"a move, a tick and a delete meanwhile",
       {{"drop a", "2025-01-09"}, {"done c", "2025-01-08"}, {"delete b", "2025-01-07"}},
       {{"a", "2025-01-09"}, {"b", "-"}, {"c", "2025-01-08 done"}, {"d", "2025-01-06"}}},
      {"one event moved twice, then back to its own day",
       {{"drop a", "2025-01-10"}, {"drop a", "2025-01-11"}, {"drop a", "2025-01-07"}},
       {{"a", "2025-01-07"}, {"b", "2025-01-07"}, {"c", "2025-01-08"}, {"d", "2025-01-06"}}},
      {"ticked, then moved before the tick landed",
       {{"done c", "2025-01-08"}, {"drop c", "2025-01-10"}},
       {{"a", "2025-01-07"}, {"b", "2025-01-07"}, {"c", "2025-01-10 done"}, {"d", "2025-01-06"}}},
      {"a master moved and one of its days ticked before it landed: the ticked day moves with it",
       {{"done d-r3", "2025-01-09"}, {"drop d", "2025-01-13"}},
       {{"a", "2025-01-07"}, {"d", "2025-01-13"}, {"d-r1", "2025-01-14"}, {"d-r3", "2025-01-16 done"}}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    harness_.reset();
    open(stateWith(events));
    for (const auto& [gesture, dayText] : run.gestures) {
      const QStringList words = QString::fromUtf8(gesture).split(' ');
      const QDate day = QDate::fromString(QString::fromLatin1(dayText), Qt::ISODate);
      if (words[0] == "drop") {
        QMimeData mime;
        mime.setData(kScheduleEventMimeType, words[1].toUtf8());
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(monthCell(day), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(monthCell(day), &drop);
        continue;
      }
      ScheduleEventPreview* preview = nullptr;
      for (auto* each : monthCell(day)->previews()) {
        if (each->objectName() == "schedule-preview-" + words[1]) preview = each;
      }
      ASSERT_NE(preview, nullptr) << gesture;
      prompts_->menuAnswer = words[0] == "done" ? QStringLiteral("complete") : QStringLiteral("delete");
      prompts_->confirmAnswer = true;
      preview->requestMenu();
    }
    settle();
    EXPECT_FALSE(session()->eventEditsPending());
    for (const auto& [id, want] : run.expected) {
      SCOPED_TRACE(id.toStdString());
      const ScheduleEvent* event = find(state(), id);
      if (want == "-") {
        EXPECT_EQ(event, nullptr);
        continue;
      }
      ASSERT_NE(event, nullptr);
      EXPECT_EQ(event->date + (event->done ? " done" : ""), want);
      // The cell of its day shows it.
      QStringList shown;
      for (const auto* preview : monthCell(*scheduleDateFromString(event->date))->previews()) {
        shown << preview->objectName();
      }
      EXPECT_TRUE(shown.contains("schedule-preview-" + id) ||
                  !monthCell(*scheduleDateFromString(event->date))->overflowText().isEmpty())
          << shown.join(' ').toStdString();
    }
    EXPECT_EQ(*state().events, sortScheduleEvents(*state().events));
    ASSERT_NE(h().gateway().stored, std::nullopt);
    EXPECT_EQ(*h().gateway().stored->events, *state().events);
  }
}

// "12" typed into the search field: a day with many matches shows the
// first matches in the day's order and counts the rest, the others are
// gone, and a double click on a shown match opens that event's editor.
TEST_F(ScheduleRouteTest, ASearchWithManyMatchesShowsTheFirstAndCountsTheRest) {
  const QDate day(2025, 1, 7);
  std::vector<ScheduleEvent> events;
  for (int i = 0; i < 30; ++i) {
    const QString time = QStringLiteral("%1:00").arg(8 + i % 10, 2, 10, QLatin1Char('0'));
    const QString end = QStringLiteral("%1:30").arg(8 + i % 10, 2, 10, QLatin1Char('0'));
    const bool match = i % 3 != 0;
    events.push_back(timed(QStringLiteral("s%1").arg(i), formatScheduleDate(day), time, end,
                           match ? QStringLiteral("评审 12-%1").arg(i) : QStringLiteral("周会 %1").arg(i)));
  }
  open(stateWith(events));
  QTest::keyClicks(page()->searchField(), QStringLiteral("12"));
  EXPECT_EQ(session()->searchQuery(), "12");
  QStringList matches;
  for (const ScheduleEvent& event : *state().events) {
    if (event.title.contains(QStringLiteral("12"))) matches << "schedule-preview-" + event.id;
  }
  ASSERT_EQ(matches.size(), 21);  // twenty reviews and "周会 12"
  ScheduleDayCell* cell = monthCell(day);
  QStringList shown;
  for (const auto* preview : cell->previews()) shown << preview->objectName();
  ASSERT_FALSE(shown.isEmpty());
  ASSERT_LT(shown.size(), matches.size());
  EXPECT_EQ(shown, matches.mid(0, shown.size()));
  EXPECT_EQ(cell->overflowText(), scheduleOverflowText(static_cast<int>(matches.size() - shown.size())));

  ScheduleEventPreview* last = cell->previews().back();
  const QString title = last->event().title;
  EXPECT_TRUE(title.contains(QStringLiteral("12")));
  QTest::mouseDClick(last, Qt::LeftButton, Qt::NoModifier, last->rect().center());
  ASSERT_FALSE(prompts_->editorRequests.empty());
  EXPECT_EQ(prompts_->editorRequests.back().initialTitle, title);
  EXPECT_EQ(prompts_->editorRequests.back().dialogTitle, "编辑日程");
}

// A day with more events than its cell has room for: the month cell and
// the week cell show the first ones in the day's order and count the rest
// in the overflow line, the load colours the cell, and a click on the cell
// lists every event of the day.
TEST_F(ScheduleRouteTest, ABusyDayShowsItsFirstEventsCountsTheRestAndListsThemAll) {
  const QDate busy(2025, 1, 7);
  std::vector<ScheduleEvent> events;
  QStringList order;
  for (int i = 0; i < 60; ++i) {
    const QTime start = QTime(7, 0).addSecs(i * 10 * 60);
    const QString id = QStringLiteral("busy%1").arg(i, 2, 10, QLatin1Char('0'));
    events.push_back(timed(id, "2025-01-07", start.toString("HH:mm"), start.addSecs(30 * 60).toString("HH:mm"),
                           QStringLiteral("评审 %1").arg(i)));
    order << id;
  }
  const QString fullColor = schedule_style::rgba(scheduleLoadColor(events), 0.10);
  events.push_back(timed("quiet", "2025-01-08", "09:00", "10:00", "周会"));
  open(stateWith(events));
  shell().resize(1440, 960);
  settle();
  for (const ScheduleViewMode mode : {ScheduleViewMode::month, ScheduleViewMode::week}) {
    page()->viewChip(mode)->click();
    settle();
    ScheduleDayCell* cell = mode == ScheduleViewMode::month ? monthCell(busy) : page()->weekView()->cellFor(busy);
    ASSERT_NE(cell, nullptr);
    const auto previews = cell->previews();
    ASSERT_GE(previews.size(), 2u) << int(mode);
    ASSERT_LT(previews.size(), 60u) << int(mode);
    QStringList shown;
    for (ScheduleEventPreview* preview : previews) {
      EXPECT_TRUE(preview->isVisible());
      shown << preview->event().id;
    }
    EXPECT_EQ(shown, order.mid(0, shown.size())) << int(mode);
    EXPECT_EQ(cell->overflowText(), scheduleOverflowText(60 - static_cast<int>(shown.size()))) << int(mode);
    EXPECT_EQ(cell->backgroundColor(), fullColor) << int(mode);
  }
  // The week cell is taller than the month cell and shows more.
  EXPECT_GT(page()->weekView()->cellFor(busy)->previews().size(), monthCell(busy)->previews().size());

  page()->viewChip(ScheduleViewMode::month)->click();
  settle();
  QString count;
  QStringList listed;
  prompts_->dayList = [&](ScheduleDayListPanel& panel) {
    count = panel.countLabel()->text();
    for (const QString& id : order) {
      if (panel.rowFor(id)) listed << id;
    }
  };
  ScheduleDayCell* cell = monthCell(busy);
  // A click in the cell's head, away from the previews.
  QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, 6));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts_->dayLists.empty(); }, 3000));
  EXPECT_EQ(prompts_->dayLists.back(), busy);
  EXPECT_EQ(count, "共 60 条日程");
  EXPECT_EQ(listed, order);
  EXPECT_EQ(session()->selectedDate(), busy);
}

TEST_F(ScheduleRouteTest, DayListKeepsAutoCompletedRowsTickedAndTogglesTasks) {
  ScheduleEvent past = timed("past", "2025-01-06", "08:00", "09:00", "早会");
  past.autoCompleteWhenPastEnd = true;
  ScheduleEvent open_ = timed("open", "2025-01-06", "14:00", "15:00", "复盘");
  open(stateWith({past, open_}, defaultCategories(), {task("t1", "Ship", "2025-01-06")}));
  bool pastEnabled = true;
  bool pastTicked = false;
  QString count;
  prompts_->dayList = [&](ScheduleDayListPanel& panel) {
    count = panel.countLabel()->text();
    // The rows stand one under the other in the day's order.
    panel.resize(420, 560);
    panel.layout()->activate();
    panel.rowFor("past")->parentWidget()->layout()->activate();
    EXPECT_LT(panel.rowFor("past")->mapTo(&panel, QPoint()).y() + panel.rowFor("past")->height(),
              panel.rowFor("open")->mapTo(&panel, QPoint()).y());
    pastTicked = panel.checkBoxFor("past")->isChecked();
    pastEnabled = panel.checkBoxFor("past")->isEnabled();
    QCheckBox* dueBox = panel.checkBoxFor("task_due::w1::b1::t1");
    ASSERT_TRUE(dueBox->isEnabled());
    dueBox->click();
    QCheckBox* openBox = panel.checkBoxFor("open");
    openBox->click();
    // Ticked stays ticked, now locked: the event was not done when opened.
    EXPECT_TRUE(openBox->isChecked());
    EXPECT_FALSE(openBox->isEnabled());
    panel.activateRow("open");
  };
  monthCell(kMonday)->click();
  EXPECT_EQ(count, "共 3 条日程");
  EXPECT_TRUE(pastTicked);
  EXPECT_FALSE(pastEnabled);
  settleEdits();
  EXPECT_TRUE(isTaskCompleted(state().workspaces->front().boards.front().tasks.front()));
  EXPECT_TRUE(find(state(), "open")->done);
  // The chosen row opens its detail popover.
  ASSERT_EQ(prompts_->detailEvents.size(), 1u);
  EXPECT_EQ(prompts_->detailEvents[0].id, "open");
  // An empty day only selects.
  monthCell(QDate(2025, 1, 7))->click();
  EXPECT_EQ(prompts_->dayLists.size(), 1u);
  EXPECT_EQ(session()->selectedDate(), QDate(2025, 1, 7));
}

TEST_F(ScheduleRouteTest, EventMenuCompletesEditsAndDeletes) {
  ScheduleEvent weekly = timed("w", "2025-01-06", "09:00", "10:00", "周会");
  weekly.repeat = QStringLiteral("weekly");
  weekly.seriesId = QStringLiteral("w");
  ScheduleEvent single = timed("one", "2025-01-07", "11:00", "12:00", "单次");
  open(stateWith({weekly, single}));
  // Completing from the menu.
  prompts_->menuAnswer = QStringLiteral("complete");
  monthCell(QDate(2025, 1, 7))->previews()[0]->requestMenu();
  ASSERT_EQ(prompts_->menus.size(), 1u);
  EXPECT_EQ(prompts_->menus[0].entries[0].label, "标记为已完成");
  EXPECT_EQ(prompts_->menus[0].entries[2].label, "删除日程");
  settleEdits();
  EXPECT_TRUE(find(state(), "one")->done);
  // A single event is edited without a scope question.
  prompts_->menuAnswer = QStringLiteral("edit");
  prompts_->editor = [](ScheduleEditorState& editor) {
    editor.setTitle(QStringLiteral("单次改"));
    return editor.submit();
  };
  monthCell(QDate(2025, 1, 7))->previews()[0]->requestMenu();
  EXPECT_EQ(prompts_->editScopeAsks, 0);
  EXPECT_EQ(find(state(), "one")->title, "单次改");
  EXPECT_EQ(prompts_->editorRequests.back().dialogTitle, "编辑日程");
  EXPECT_EQ(prompts_->editorRequests.back().confirmLabel, "保存");
  // An occurrence asks; dismissing the scope saves nothing.
  const auto before = state().events;
  monthCell(QDate(2025, 1, 13))->previews()[0]->doubleClick();
  EXPECT_EQ(prompts_->editScopeAsks, 1);
  EXPECT_EQ(state().events, before);
  prompts_->editScope = ScheduleRecurringEditScope::thisOccurrence;
  monthCell(QDate(2025, 1, 13))->previews()[0]->doubleClick();
  EXPECT_EQ(find(state(), "w-r1")->title, "单次改");
  EXPECT_TRUE(find(state(), "w-r1")->recurrenceException);
  // Deleting a single event confirms with its title; a series asks the scope.
  prompts_->menuAnswer = QStringLiteral("delete");
  prompts_->confirmAnswer = true;
  monthCell(QDate(2025, 1, 7))->previews()[0]->requestMenu();
  ASSERT_EQ(prompts_->confirms.size(), 1u);
  EXPECT_EQ(prompts_->confirms[0].text, "确认从本地日程中删除“单次改”吗？");
  EXPECT_EQ(find(state(), "one"), nullptr);
  prompts_->deleteScope = ScheduleRecurringDeleteScope::all;
  monthCell(QDate(2025, 1, 20))->previews()[0]->requestMenu();
  EXPECT_EQ(prompts_->deleteScopeAsks, 1);
  EXPECT_EQ(prompts_->confirms.size(), 1u);
  EXPECT_EQ(find(state(), "w"), nullptr);
}

TEST_F(ScheduleRouteTest, EditorAnswersBecomeEventFields) {
  ScheduleEvent reminded = timed("rem", "2025-01-08", "09:00", "10:00", "提醒我");
  reminded.reminderAt = QStringLiteral("2025-01-08T08:45:00.000");
  open(stateWith({reminded}));
  // The quick-create tile opens the editor on the selected day; the saved
  // start's day becomes the selected one.
  session()->setSelectedDate(QDate(2025, 1, 7));
  prompts_->editor = [this](ScheduleEditorState&) {
    // A start at 23:30 without an end proposes 00:30 of the same end date.
    ScheduleEditorRequest request = prompts_->editorRequests.back();
    request.initialDate = QDate(2025, 1, 9);
    request.initialStartTime = QTime(23, 30);
    ScheduleEditorState late(request);
    late.setTitle(QStringLiteral("夜间发布"));
    return late.submit();
  };
  for (const auto& tile : shell().modules().quickCreateTiles()) {
    if (tile.title == "新建日程") {
      EXPECT_EQ(tile.subtitle(state()), "默认从今天开始");
      tile.action(shell(), &shell(), state());
    }
  }
  ASSERT_EQ(prompts_->editorRequests.size(), 1u);
  EXPECT_EQ(prompts_->editorRequests[0].initialDate, QDate(2025, 1, 7));
  EXPECT_EQ(prompts_->editorRequests[0].dialogTitle, "新建日程");
  EXPECT_EQ(prompts_->editorRequests[0].confirmLabel, "创建");
  EXPECT_EQ(session()->selectedDate(), QDate(2025, 1, 9));
  const ScheduleEvent* late = nullptr;
  for (const auto& e : *state().events) {
    if (e.title == "夜间发布") late = &e;
  }
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->time, "23:30");
  EXPECT_EQ(late->endTime, "23:59");

  // Clearing a reminder saves the empty text; setting one saves local ISO.
  prompts_->editor = [](ScheduleEditorState& editor) {
    EXPECT_TRUE(editor.reminderAt.has_value());
    editor.reminderAt.reset();
    return editor.submit();
  };
  session()->promptEditScheduleEvent(page(), *find(state(), "rem"));
  EXPECT_EQ(find(state(), "rem")->reminderAt, "");
  prompts_->editor = [](ScheduleEditorState& editor) {
    editor.reminderAt = QDateTime(QDate(2025, 1, 8), QTime(8, 30));
    return editor.submit();
  };
  session()->promptEditScheduleEvent(page(), *find(state(), "rem"));
  EXPECT_EQ(find(state(), "rem")->reminderAt, "2025-01-08T08:30:00.000");
  EXPECT_EQ(prompts_->editorRequests.back().initialReminderAt, std::nullopt);
}

TEST_F(ScheduleRouteTest, QuickAddProposesTheFirstFreeSlotOfTheVisibleEvents) {
  ScheduleEvent hidden = timed("hidden", "2025-01-08", "08:00", "12:00", "隐藏", "重要");
  open(stateWith({allDay("a", "2025-01-07"), hidden}));
  prompts_->editor = [](ScheduleEditorState&) { return std::optional<ScheduleEditorResult>(); };
  const std::tuple<QDate, QString, QTime, QTime> rows[] = {
      {QDate(2025, 1, 10), "all", QTime(8, 0), QTime(21, 0)},  // empty day
      {QDate(2025, 1, 7), "all", QTime(9, 0), QTime(10, 0)},   // an all-day event
      {QDate(2025, 1, 8), "all", QTime(12, 0), QTime(21, 0)},
      {QDate(2025, 1, 8), "待办", QTime(8, 0), QTime(21, 0)},  // filtered out: does not block
  };
  for (const auto& [day, filter, start, end] : rows) {
    session()->setTypeFilter(filter);
    monthCell(day)->doubleClick();
    const ScheduleEditorRequest& request = prompts_->editorRequests.back();
    EXPECT_EQ(request.initialDate, day);
    EXPECT_EQ(request.initialStartTime, start) << day.toString().toStdString();
    EXPECT_EQ(request.initialEndTime, end) << day.toString().toStdString();
    EXPECT_EQ(session()->selectedDate(), day);
  }
  // The day menu offers "新建日程", which quick-adds for that day.
  prompts_->menuAnswer = QStringLiteral("createEvent");
  monthCell(QDate(2025, 1, 10))->requestMenu();
  EXPECT_EQ(prompts_->menus.back().entries[0].label, "新建日程");
  EXPECT_EQ(prompts_->editorRequests.back().initialStartTime, QTime(8, 0));
}

TEST_F(ScheduleRouteTest, DayTimelineHeaderChipsBlocksAndSlots) {
  ScheduleEvent linked = timed("l", "2025-01-06", "09:00", "10:00", "关联");
  linked.linkedTaskId = QStringLiteral("t1");
  std::vector<QVariantMap>& opened = opened_;
  ModuleRegistry& modules = probeModules_;
  registerAppModules(modules);
  // Stands in for the boards module (same name: it replaces it), so the
  // probe answers "boards.openLinkedTask".
  ModuleDescriptor boards;
  boards.name = QStringLiteral("boards");
  boards.commands.emplace(QStringLiteral("boards.openLinkedTask"),
                          [&opened](ShellContext&, QWidget*, const QVariantMap& arguments) -> QVariant {
                            opened.push_back(arguments);
                            return true;
                          });
  modules.add(boards);
  open(stateWith({linked, timed("o", "2025-01-06", "09:30", "10:30", "重叠"), allDay("a", "2025-01-06", "休假")},
                 defaultCategories(), {task("t1", "Ship", "2025-01-06")}),
       [&modules](DesktopShell& config) { config.modules = &modules; });
  page()->viewChip(ScheduleViewMode::day)->click();
  settle();
  ScheduleDayView* day = page()->dayView();
  EXPECT_FALSE(day->showsEmptyPanel());
  EXPECT_EQ(day->dateLabel()->text(), "周一  2025-01-06");
  EXPECT_EQ(day->countTag()->text(), "4 项");  // the task-due item counts
  EXPECT_TRUE(day->showsTodayTag());
  QStringList chips;
  for (auto* chip : day->chips()) chips << chip->text();
  EXPECT_EQ(chips, (QStringList{"全天 · 休假", "全天 · Ship"}));
  ASSERT_EQ(day->timeline()->blocks().size(), 2u);
  EXPECT_EQ(day->timeline()->blocks()[1]->layout().column, 1);
  EXPECT_TRUE(day->timeline()->showsNowLine());
  // The task-due chip opens its task; a linked block's popover too.
  day->chips()[1]->click();
  prompts_->detailOpensTask = true;
  day->timeline()->blocks()[0]->click();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].value("taskId").toString(), "t1");
  EXPECT_EQ(opened[1].value("taskId").toString(), "t1");
  EXPECT_EQ(prompts_->detailEvents.size(), 1u);
  // A double click at the top of the timeline proposes 06:00-07:00.
  day->timeline()->doubleClickAt(0);
  EXPECT_EQ(prompts_->editorRequests.back().initialStartTime, QTime(6, 0));
  EXPECT_EQ(prompts_->editorRequests.back().initialEndTime, QTime(7, 0));
  // Another day: no events, the empty panel; a double click quick-adds.
  page()->nextButton()->click();
  EXPECT_TRUE(day->showsEmptyPanel());
  EXPECT_FALSE(day->showsTodayTag());
  EXPECT_EQ(day->findChild<QLabel*>("scheduleDayEmptyText")->text(), "当天没有匹配的日程");
  day->emptyPanel()->doubleClick();
  EXPECT_EQ(prompts_->editorRequests.back().initialDate, QDate(2025, 1, 7));
  EXPECT_EQ(prompts_->editorRequests.back().initialStartTime, QTime(8, 0));
}

TEST_F(ScheduleRouteTest, OpeningAMissingTaskTellsSo) {
  ScheduleEvent linked = timed("l", "2025-01-06", "09:00", "10:00", "关联");
  linked.linkedTaskId = QStringLiteral("gone");
  // Without a module that opens tasks (the boards module left out).
  ModuleRegistry& modules = probeModules_;
  registerAppModules(modules);
  ModuleDescriptor noBoards;
  noBoards.name = QStringLiteral("boards");
  modules.add(noBoards);
  open(stateWith({linked}, defaultCategories(), {task("t1", "Ship", "2025-01-07")}),
       [&modules](DesktopShell& config) { config.modules = &modules; });
  prompts_->detailOpensTask = true;
  monthCell(kMonday)->previews()[0]->click();
  EXPECT_EQ(shell().visiblePlanMessage(), "关联任务不存在。");
  shell().hidePlanMessageToast();
  // The task exists but no module opens tasks: told the same way.
  monthCell(QDate(2025, 1, 7))->previews()[0]->click();
  EXPECT_EQ(shell().visiblePlanMessage(), "关联任务不存在。");
}

TEST_F(ScheduleRouteTest, SchedulingATaskThroughItsCommand) {
  open(stateWith({}, defaultCategories(), {task("t1", " 发布 ", "2024-05-03")}));
  controller().setRoute(WorkspaceRoute::boards);
  prompts_->editor = [](ScheduleEditorState& editor) { return editor.submit(); };
  QVariantMap arguments{{"workspaceId", "w1"}, {"boardId", "b1"}, {"taskId", "t1"}};
  const auto answer = shell().runModuleCommand(QStringLiteral("schedule.promptScheduleTask"), &shell(), arguments);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->toBool());
  const ScheduleEditorRequest& request = prompts_->editorRequests.back();
  EXPECT_EQ(request.dialogTitle, "排入日程");
  EXPECT_EQ(request.initialTitle, "发布");
  ASSERT_EQ(state().events->size(), 1u);
  const ScheduleEvent& event = state().events->front();
  EXPECT_EQ(event.date, "2024-05-03");
  EXPECT_EQ(event.time, "09:00");
  EXPECT_EQ(event.endTime, "10:00");
  EXPECT_EQ(event.type, "待办");
  EXPECT_EQ(event.linkedTaskId, "t1");
  EXPECT_EQ(event.owner, "默认 / MVP");
  EXPECT_EQ(shell().visiblePlanMessage(), "已将“ 发布 ”排入日程。");
  EXPECT_EQ(session()->selectedDate(), QDate(2024, 5, 3));
  arguments["boardId"] = "gone";
  EXPECT_FALSE(shell().runModuleCommand(QStringLiteral("schedule.promptScheduleTask"), &shell(), arguments)->toBool());
  EXPECT_EQ(shell().visiblePlanMessage(), "当前任务所属看板不存在。");
  // Opening a date from another module.
  shell().runModuleCommand(QStringLiteral("schedule.openEventDate"), &shell(), {{"date", "2025-03-04"}});
  EXPECT_EQ(state().route, WorkspaceRoute::schedule);
  EXPECT_EQ(session()->selectedDate(), QDate(2025, 3, 4));
}

TEST_F(ScheduleRouteTest, CategoryPaneFiltersCountsAndDialogs) {
  open(stateWith({timed("a", "2025-01-06", "09:00", "10:00", "A", "重要"), timed("b", "2025-01-07", "09:00", "10:00", "B"),
                  timed("c", "2025-01-08", "09:00", "10:00", "C", "重要")},
                 defaultCategories(), {task("t1", "Ship", "2025-01-09")}));
  ASSERT_NE(pane()->tile("all"), nullptr);
  EXPECT_EQ(pane()->tile("all")->countText(), "4 项");
  EXPECT_EQ(pane()->tile("重要")->countText(), "2 项");
  EXPECT_TRUE(pane()->tile("all")->isSelected());
  pane()->tile("重要")->onClick();
  EXPECT_EQ(session()->typeFilter(), "重要");
  EXPECT_TRUE(pane()->tile("重要")->isSelected());
  EXPECT_EQ(pane()->tile("all")->countText(), "4 项");  // the selection does not count
  EXPECT_TRUE(monthCell(QDate(2025, 1, 7))->previews().empty());

  // Unticking the task-due switch is a stored preference.
  pane()->taskDueSwitch()->click();
  settle();
  EXPECT_FALSE(state().preferences.scheduleShowTaskDueItems);
  EXPECT_FALSE(h().gateway().stored->preferences.scheduleShowTaskDueItems);
  EXPECT_EQ(pane()->tile("all")->countText(), "3 项");

  // Renaming the filtered category keeps the filter on the new name.
  prompts_->categoryEditor = [](ScheduleCategoryEditorDialog& dialog) {
    dialog.nameField()->setText(QStringLiteral("关键"));
    dialog.submit();
  };
  pane()->openCategoryMenu(QStringLiteral("重要"), QPoint());
  ASSERT_TRUE(prompts_->menuAnswer == std::nullopt);
  prompts_->menuAnswer = QStringLiteral("edit");
  pane()->openCategoryMenu(QStringLiteral("重要"), QPoint());
  EXPECT_EQ(prompts_->menus.back().entries[0].label, "编辑分类");
  EXPECT_EQ(session()->typeFilter(), "关键");
  EXPECT_EQ(find(state(), "a")->type, "关键");
  ASSERT_NE(pane()->tile("关键"), nullptr);
  // Editing 紧急: its colour is none of the six, nothing ringed, kept.
  std::optional<QString> ringed = QStringLiteral("x");
  prompts_->categoryEditor = [&ringed](ScheduleCategoryEditorDialog& dialog) {
    ringed = dialog.ringedColor();
    dialog.submit();
  };
  pane()->openCategoryMenu(QStringLiteral("紧急"), QPoint());
  EXPECT_EQ(ringed, std::nullopt);
  EXPECT_EQ(state().scheduleCategories->back(), "紧急::#C63B3B");
  // Creating "Focus": stored as focus, selected, labelled 专注; a duplicate
  // name is refused with a toast.
  prompts_->categoryEditor = [&ringed](ScheduleCategoryEditorDialog& dialog) {
    ringed = dialog.ringedColor();
    dialog.nameField()->setText(QStringLiteral("Focus"));
    dialog.submit();
  };
  pane()->createButton()->click();
  EXPECT_EQ(ringed, QStringLiteral("#2D68C4"));
  EXPECT_EQ(state().scheduleCategories->back(), "focus::#2D68C4");
  EXPECT_EQ(session()->typeFilter(), "focus");
  EXPECT_EQ(pane()->tile("focus")->label(), "专注");
  prompts_->categoryEditor = [](ScheduleCategoryEditorDialog& dialog) {
    dialog.nameField()->setText(QStringLiteral("待办"));
    dialog.submit();
  };
  pane()->createButton()->click();
  EXPECT_EQ(shell().visiblePlanMessage(), "分类已存在");
  // Deleting the filtered category asks with the count of all its events.
  prompts_->menuAnswer = QStringLiteral("delete");
  prompts_->confirmAnswer = true;
  session()->setTypeFilter(QStringLiteral("关键"));
  pane()->openCategoryMenu(QStringLiteral("关键"), QPoint());
  ASSERT_EQ(prompts_->confirms.size(), 1u);
  EXPECT_EQ(prompts_->confirms[0].text, "确认删除“关键”吗？这会同时删除该分类下的 2 条日程。");
  EXPECT_EQ(session()->typeFilter(), "all");
  EXPECT_EQ(find(state(), "a"), nullptr);
  // The last category stays: a toast and no dialog.
  WorkspaceStateChanges one;
  one.scheduleCategories = makeSharedList<QString>({QStringLiteral("待办::#2D68C4")});
  controller().apply(state().copyWith(one), ApplyMode::notify);
  pane()->openCategoryMenu(QStringLiteral("待办"), QPoint());
  EXPECT_EQ(prompts_->confirms.size(), 1u);
  EXPECT_EQ(shell().visiblePlanMessage(), "至少保留一个分类");
}

// A weekly series cut with "本次及以后" stays cut when an earlier part is
// split off again: the deleted dates never come back on the calendar.
TEST_F(ScheduleRouteTest, ACutSeriesStaysCutThroughLaterSplits) {
  ScheduleEvent weekly = timed("w", "2025-01-06", "09:00", "10:00", "周会");
  weekly.repeat = QStringLiteral("weekly");
  open(stateWith({weekly}));
  const auto shownDates = [this] {
    QStringList dates;
    for (ScheduleDayCell* cell : page()->monthGrid()->cells()) {
      if (!cell->previews().empty()) dates << formatScheduleDate(cell->date());
    }
    return dates;
  };
  // Right click on the 01-27 occurrence, "删除日程", "本次及以后".
  prompts_->menuAnswer = QStringLiteral("delete");
  prompts_->deleteScope = ScheduleRecurringDeleteScope::thisAndFuture;
  ASSERT_NE(previewOn(QDate(2025, 1, 27)), nullptr);
  QTest::mouseClick(previewOn(QDate(2025, 1, 27)), Qt::RightButton);
  settle();
  EXPECT_EQ(shownDates(), (QStringList{"2025-01-06", "2025-01-13", "2025-01-20"}));
  // The first occurrence deleted alone ("仅本次"): the series goes on from
  // 01-13 and still ends before 01-27.
  prompts_->deleteScope = ScheduleRecurringDeleteScope::thisOccurrence;
  QTest::mouseClick(previewOn(kMonday), Qt::RightButton);
  settle();
  EXPECT_EQ(shownDates(), (QStringList{"2025-01-13", "2025-01-20"}));
  // 01-20 edited with "修改这次及以后": a new series from 01-20, still cut.
  prompts_->editScope = ScheduleRecurringEditScope::thisAndFuture;
  prompts_->editor = [](ScheduleEditorState& editor) {
    editor.setTitle(QStringLiteral("新周会"));
    return editor.submit();
  };
  QTest::mouseDClick(previewOn(QDate(2025, 1, 20)), Qt::LeftButton);
  settle();
  EXPECT_EQ(shownDates(), (QStringList{"2025-01-13", "2025-01-20"}));
  EXPECT_EQ(previewOn(QDate(2025, 1, 20))->event().title, "新周会");
  // Nor do the next months bring them back.
  page()->nextButton()->click();
  settle();
  page()->nextButton()->click();
  settle();
  EXPECT_TRUE(shownDates().isEmpty());
  for (const ScheduleEvent& e : *h().gateway().stored->events) {
    EXPECT_LT(e.date, QStringLiteral("2025-01-27")) << e.id.toStdString();
  }
}

// A day the user deleted alone stays deleted on the calendar when the
// series is split after it or its new first occurrence is taken out.
TEST_F(ScheduleRouteTest, ADeletedDayStaysDeletedThroughLaterSplits) {
  clock_->set(QDateTime(QDate(2026, 12, 20), QTime(8, 0)));
  ScheduleEvent daily = timed("d", "2026-12-20", "09:00", "10:00", "晨会");
  daily.repeat = QStringLiteral("daily");
  open(stateWith({daily}));
  const auto shownDays = [&] {
    QStringList days;
    for (int day = 20; day <= 31; ++day) days << (previewOn(QDate(2026, 12, day)) ? QString::number(day) : ".");
    return days.join(' ');
  };
  ASSERT_EQ(shownDays(), "20 21 22 23 24 25 26 27 28 29 30 31");
  // Right click on 12-26, "删除日程", "仅本次".
  prompts_->menuAnswer = QStringLiteral("delete");
  prompts_->deleteScope = ScheduleRecurringDeleteScope::thisOccurrence;
  QTest::mouseClick(previewOn(QDate(2026, 12, 26)), Qt::RightButton);
  settle();
  EXPECT_EQ(shownDays(), "20 21 22 23 24 25 . 27 28 29 30 31");
  // 12-24 edited with "修改这次及以后".
  prompts_->editScope = ScheduleRecurringEditScope::thisAndFuture;
  prompts_->editor = [](ScheduleEditorState& editor) {
    editor.setTitle(QStringLiteral("新晨会"));
    return editor.submit();
  };
  QTest::mouseDClick(previewOn(QDate(2026, 12, 24)), Qt::LeftButton);
  settle();
  EXPECT_EQ(shownDays(), "20 21 22 23 24 25 . 27 28 29 30 31");
  EXPECT_EQ(previewOn(QDate(2026, 12, 27))->event().title, "新晨会");
  // The new series' own first day, 12-24, deleted alone.
  QTest::mouseClick(previewOn(QDate(2026, 12, 24)), Qt::RightButton);
  settle();
  EXPECT_EQ(shownDays(), "20 21 22 23 . 25 . 27 28 29 30 31");
  // So is 12-25 now, the new first day: the series goes on from 12-27.
  QTest::mouseClick(previewOn(QDate(2026, 12, 25)), Qt::RightButton);
  settle();
  EXPECT_EQ(shownDays(), "20 21 22 23 . . . 27 28 29 30 31");
  EXPECT_EQ(previewOn(QDate(2026, 12, 27))->event().generated, false);
  // Stored so: the next month's fill-in brings none of them back.
  page()->nextButton()->click();
  settle();
  for (const ScheduleEvent& e : *h().gateway().stored->events) {
    if (e.cancelled) continue;
    EXPECT_TRUE(e.date < "2026-12-24" || e.date > "2026-12-26") << e.id.toStdString() << " " << e.date.toStdString();
  }
}

// A day the user edited or ticked alone keeps its place and its values on
// the calendar when the whole series is edited from another day, split
// after it, or its new first occurrence is taken out.
TEST_F(ScheduleRouteTest, ADayEditedAloneStaysThroughLaterSplitsAndEdits) {
  clock_->set(QDateTime(QDate(2026, 12, 20), QTime(8, 0)));
  ScheduleEvent daily = timed("d", "2026-12-20", "09:00", "10:00", "晨会");
  daily.repeat = QStringLiteral("daily");
  open(stateWith({daily}));
  // Each day's one event: "." none, "v" done, else its title's first letter.
  const auto shownDays = [&] {
    QStringList days;
    for (int day = 20; day <= 31; ++day) {
      const auto previews = monthCell(QDate(2026, 12, day))->previews();
      if (previews.size() > 1) {
        days << QStringLiteral("%1x%2").arg(day).arg(previews.size());
      } else if (previews.empty()) {
        days << QStringLiteral(".");
      } else {
        days << (previews[0]->event().done ? QStringLiteral("v") : previews[0]->event().title.left(1));
      }
    }
    return days.join(' ');
  };
  const auto editTitle = [this](const char* title, ScheduleRecurringEditScope scope) {
    prompts_->editScope = scope;
    prompts_->editor = [title = QString::fromUtf8(title)](ScheduleEditorState& editor) {
      editor.setTitle(title);
      return editor.submit();
    };
  };
  ASSERT_EQ(shownDays(), "晨 晨 晨 晨 晨 晨 晨 晨 晨 晨 晨 晨");
  // 12-25 edited alone ("只修改这一次"); 12-27 ticked done from its menu.
  editTitle("圣诞", ScheduleRecurringEditScope::thisOccurrence);
  QTest::mouseDClick(previewOn(QDate(2026, 12, 25)), Qt::LeftButton);
  settle();
  prompts_->menuAnswer = QStringLiteral("complete");
  QTest::mouseClick(previewOn(QDate(2026, 12, 27)), Qt::RightButton);
  settle();
  ASSERT_EQ(shownDays(), "晨 晨 晨 晨 晨 圣 晨 v 晨 晨 晨 晨");
  // "修改全部" from 12-22: the series keeps its start and takes the new
  // title; the two keep their days and their own values.
  editTitle("早会", ScheduleRecurringEditScope::all);
  QTest::mouseDClick(previewOn(QDate(2026, 12, 22)), Qt::LeftButton);
  settle();
  EXPECT_EQ(shownDays(), "早 早 早 早 早 圣 早 v 早 早 早 早");
  // "修改这次及以后" from 12-24: the new series takes them over.
  editTitle("新会", ScheduleRecurringEditScope::thisAndFuture);
  QTest::mouseDClick(previewOn(QDate(2026, 12, 24)), Qt::LeftButton);
  settle();
  EXPECT_EQ(shownDays(), "早 早 早 早 新 圣 新 v 新 新 新 新");
  EXPECT_EQ(previewOn(QDate(2026, 12, 25))->event().seriesId, previewOn(QDate(2026, 12, 24))->event().id);
  // The new series' own first day deleted alone ("仅本次"): it goes on from
  // 12-26, the next day it keeps as it was.
  prompts_->menuAnswer = QStringLiteral("delete");
  prompts_->deleteScope = ScheduleRecurringDeleteScope::thisOccurrence;
  QTest::mouseClick(previewOn(QDate(2026, 12, 24)), Qt::RightButton);
  settle();
  EXPECT_EQ(shownDays(), "早 早 早 早 . 圣 新 v 新 新 新 新");
  EXPECT_FALSE(previewOn(QDate(2026, 12, 26))->event().generated);
  EXPECT_EQ(previewOn(QDate(2026, 12, 25))->event().title, "圣诞");
  // Stored so: the next month's fill-in adds nothing on those days.
  page()->nextButton()->click();
  settle();
  page()->previousButton()->click();
  settle();
  EXPECT_EQ(shownDays(), "早 早 早 早 . 圣 新 v 新 新 新 新");
}

// The first day of a weekly series dragged with the mouse (pressed on its
// preview in the month view, moved past the drag distance, dropped on
// another day's cell) moves the series' start: the days the user renamed,
// deleted or ticked alone move with it, none is lost or shown twice, and
// the file holds them so through the next month's fill-in. (The offscreen
// platform ends a drag at once, so the drag's events are delivered here as
// the window system would.)
TEST_F(ScheduleRouteTest, DraggingASeriesFirstDayCarriesTheDaysTheUserMadeOwn) {
  using Actions = WorkspaceControllerScheduleActions;
  ScheduleEvent weekly = timed("w", "2025-01-06", "09:00", "10:00", "周会");
  weekly.seriesId = QStringLiteral("w");
  weekly.repeat = QStringLiteral("weekly");
  weekly.reminderAt = QStringLiteral("2025-01-06T08:45:00.000");
  std::vector<ScheduleEvent> events{weekly};
  for (const auto& o : Actions::buildGeneratedRecurringEvents(weekly)) events.push_back(o);
  WorkspaceState start = stateWith(events);
  ScheduleEventInput renamed;
  renamed.title = QStringLiteral("改期周会");
  renamed.date = renamed.endDate = QStringLiteral("2025-01-13");
  renamed.time = QStringLiteral("09:00");
  renamed.endTime = QStringLiteral("10:00");
  renamed.reminderAt = QStringLiteral("2025-01-13T08:45:00.000");
  renamed.type = QStringLiteral("待办");
  start = Actions::updateEvent(start, "w-r1", ScheduleRecurringEditScope::thisOccurrence, renamed).state;
  start = Actions::deleteEvent(start, "w-r2", ScheduleRecurringDeleteScope::thisOccurrence).state;
  start = Actions::toggleEventDone(start, "w-r3", true).state;
  open(start);
  // Each shown day of the month grid: its date, the first letter of its
  // one event's title, "v" when done.
  const auto shownDays = [this] {
    QStringList days;
    for (ScheduleDayCell* cell : page()->monthGrid()->cells()) {
      for (const auto* preview : cell->previews()) {
        days << cell->date().toString(QStringLiteral("MM-dd")) + preview->event().title.left(1) +
                    (preview->event().done ? QStringLiteral("v") : QString());
      }
    }
    return days.join(' ');
  };
  ASSERT_EQ(shownDays(), "01-06周 01-13改 01-27周v 02-03周");

  ScheduleEventPreview* first = previewOn(kMonday);
  ASSERT_NE(first, nullptr);
  const QPoint grab(12, first->height() / 2);
  QTest::mousePress(first, Qt::LeftButton, Qt::NoModifier, grab);
  moveHolding(first, grab + QPoint(QApplication::startDragDistance() + 4, 0));
  auto* drag = first->findChild<QDrag*>();
  ASSERT_NE(drag, nullptr);
  ScheduleDayCell* wednesday = monthCell(QDate(2025, 1, 8));
  const QPoint at = wednesday->rect().center();
  QDragEnterEvent enter(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(wednesday, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(wednesday->dropHover());
  QDragMoveEvent move(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(wednesday, &move);
  QDropEvent drop(QPointF(at), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(wednesday, &drop);
  EXPECT_TRUE(drop.isAccepted());
  settle();

  // Every day two days later, the deleted 01-20 too (01-22 stays empty).
  EXPECT_EQ(shownDays(), "01-08周 01-15改 01-29周v 02-05周");
  EXPECT_EQ(find(state(), "w")->reminderAt, "2025-01-08T08:45:00.000");
  EXPECT_EQ(find(state(), "w-r1")->reminderAt, "2025-01-15T08:45:00.000");
  EXPECT_TRUE(find(state(), "w-r2")->cancelled);
  EXPECT_EQ(find(state(), "w-r2")->date, "2025-01-22");
  ASSERT_NE(h().gateway().stored, std::nullopt);
  EXPECT_EQ(*h().gateway().stored->events, *state().events);
  // The next month filled in and back: still so.
  page()->nextButton()->click();
  settle();
  page()->previousButton()->click();
  settle();
  EXPECT_EQ(shownDays(), "01-08周 01-15改 01-29周v 02-05周");
}

// The editor of an occurrence opens on that occurrence's own start and end
// (an occurrence stores its master's end date). A plain occurrence whose
// end date an earlier reader cut to its own date still ends as its master.
TEST_F(ScheduleRouteTest, AnOccurrencesEditorShowsItsOwnStartAndEnd) {
  struct Row {
    const char* name;
    QString masterEnd;
    QString start;
    QString end;
    QString storedEnd;  // the occurrence's own end date as stored (none: made by the page)
    bool exception = false;
  };
  const Row rows[] = {
      {"one day", "2024-12-17", "开始：2024-12-24 09:00", "结束：2024-12-24 10:00", ""},
      {"two days", "2024-12-18", "开始：2024-12-24 09:00", "结束：2024-12-25 10:00", ""},
      {"two days, stored cut", "2024-12-18", "开始：2024-12-24 09:00", "结束：2024-12-25 10:00", "2024-12-24"},
      {"an exception's own end", "2024-12-18", "开始：2024-12-24 09:00", "结束：2024-12-24 10:00", "2024-12-24", true},
  };
  for (const Row& row : rows) {
    ScheduleEvent weekly = timed("w", "2024-12-17", "09:00", "10:00", "周会");
    weekly.endDate = row.masterEnd;
    weekly.repeat = QStringLiteral("weekly");
    std::vector<ScheduleEvent> events{weekly};
    if (!row.storedEnd.isEmpty()) {
      ScheduleEvent occurrence = weekly;
      occurrence.id = QStringLiteral("w-r1");
      occurrence.seriesId = QStringLiteral("w");
      occurrence.generated = true;
      occurrence.recurrenceException = row.exception;
      occurrence.date = QStringLiteral("2024-12-24");
      occurrence.endDate = row.storedEnd;
      events.push_back(occurrence);
    }
    open(stateWith(events));
    session()->setSelectedDate(QDate(2024, 12, 24));
    settle();
    prompts_->editorRequests.clear();
    ASSERT_EQ(monthCell(QDate(2024, 12, 24))->previews().size(), 1u) << row.name;
    QTest::mouseDClick(monthCell(QDate(2024, 12, 24))->previews()[0], Qt::LeftButton);
    ASSERT_EQ(prompts_->editorRequests.size(), 1u) << row.name;
    ScheduleEventEditorDialog editor(prompts_->editorRequests[0], prompts_, page());
    EXPECT_EQ(editor.startButton()->text(), row.start) << row.name;
    EXPECT_EQ(editor.endButton()->text(), row.end) << row.name;
  }
}

// A weekly event from Tuesday 09:00 to Wednesday 10:00: the occurrence of
// today runs to its own Wednesday wherever the page reads its end (it
// stores its master's end date), as its master does on its own Tuesday.
TEST_F(ScheduleRouteTest, AnOccurrenceRunsToItsOwnEndOnThePage) {
  clock_->set(QDateTime(QDate(2025, 1, 14), QTime(11, 0)));
  const QDate today(2025, 1, 14);
  ScheduleEvent weekly = timed("w", "2025-01-07", "09:00", "10:00", "周会");
  weekly.endDate = QStringLiteral("2025-01-08");
  weekly.repeat = QStringLiteral("weekly");
  weekly.autoCompleteWhenPastEnd = true;
  weekly.reminderAt = QStringLiteral("2025-01-07T10:30:00.000");
  weekly.reminderNotifiedAt = QStringLiteral("2025-01-07T10:30:00.000");
  open(stateWith({weekly}));
  QStringList sent;
  ScheduleReminderCenter::of(shell())->setSender([&sent](const QString& id, const QString&, const QString&) {
    sent << id;
    return QtFuture::makeReadyFuture(true);
  });
  ASSERT_NE(find(state(), "w-r1"), nullptr);
  // Completed events hidden: today's occurrence runs until the midnight
  // after its date, so it stays, and it counts.
  pane()->completedSwitch()->click();
  settle();
  ASSERT_FALSE(state().preferences.scheduleShowCompletedEvents);
  ASSERT_EQ(monthCell(today)->previews().size(), 1u);
  ScheduleEventPreview* preview = monthCell(today)->previews()[0];
  EXPECT_EQ(preview->event().id, "w-r1");
  EXPECT_FALSE(preview->completed());
  EXPECT_TRUE(monthCell(QDate(2025, 1, 7))->previews().empty());  // the master ended yesterday
  EXPECT_EQ(pane()->tile("all")->countText(), "4 项");             // 01-14, 01-21, 01-28, 02-04
  // Its detail popover (a click, once no second click follows) gives both
  // days.
  QTest::mouseClick(preview, Qt::LeftButton);
  ASSERT_TRUE(testing_support::waitUntil([&] { return !prompts_->detailEvents.empty(); }));
  ScheduleEventDetailPanel detail(prompts_->detailEvents[0], clock_->nowLocal());
  EXPECT_EQ(detail.rowValue("时间"), "2025-01-14 09:00 - 2025-01-15 10:00");
  EXPECT_EQ(detail.rowValue("状态"), "未完成");
  // The day list's row is open and says so too.
  QString summary;
  bool ticked = true;
  prompts_->dayList = [&](ScheduleDayListPanel& panel) {
    ticked = panel.checkBoxFor("w-r1")->isChecked();
    summary = panel.rowFor("w-r1")->findChild<QLabel*>("summary")->text();
  };
  monthCell(today)->click();
  EXPECT_FALSE(ticked);
  EXPECT_TRUE(summary.startsWith("2025-01-14 09:00 - 2025-01-15 10:00 / ")) << summary.toStdString();
  // The day view's block runs to the end of the timeline, labelled with
  // both days.
  page()->viewChip(ScheduleViewMode::day)->click();
  settle();
  ScheduleDayView* day = page()->dayView();
  ASSERT_EQ(day->timeline()->blocks().size(), 1u);
  ScheduleTimelineBlock* block = day->timeline()->blocks()[0];
  EXPECT_GE(block->geometry().bottom(), day->timeline()->height() - 1);
  EXPECT_EQ(block->timeText(), "2025-01-14 09:00 - 2025-01-15 10:00");
  // Its reminder at 10:30 today was still due: the event has not ended.
  // The scans (the one after the first frame, this one) delivered it, and
  // only it.
  ScheduleReminderCenter::of(shell())->checkScheduleReminders();
  settle();
  EXPECT_FALSE(find(state(), "w-r1")->reminderNotifiedAt.isEmpty());
  EXPECT_EQ(find(state(), "w-r2")->reminderNotifiedAt, "");
  for (const QString& id : sent) EXPECT_TRUE(id.startsWith("w-r1::")) << id.toStdString();
}

// Stored with a zone, a reminder reads on the user's clock in the editor;
// saving another change keeps it delivered.
TEST_F(ScheduleRouteTest, AZonedReminderReadsLocallyInTheEditorAndStaysDelivered) {
  ScopedTimeZone berlin("Europe/Berlin");
  clock_->set(QDateTime(QDate(2025, 1, 6), QTime(10, 0)));
  ScheduleEvent review = timed("r", "2025-01-06", "09:00", "10:00", "评审");
  review.reminderAt = QStringLiteral("2025-01-06T07:45:00.000Z");
  review.reminderNotifiedAt = QStringLiteral("2025-01-06T08:45:03.000");
  open(stateWith({review}));
  int sent = 0;
  ScheduleReminderCenter::of(shell())->setSender([&sent](const QString&, const QString&, const QString&) {
    ++sent;
    return QtFuture::makeReadyFuture(true);
  });
  prompts_->editor = [](ScheduleEditorState& editor) {
    editor.setTitle(QStringLiteral("评审会"));
    return editor.submit();
  };
  QTest::mouseDClick(monthCell(kMonday)->previews()[0], Qt::LeftButton);
  settle();
  ASSERT_EQ(prompts_->editorRequests.size(), 1u);
  ScheduleEventEditorDialog editor(prompts_->editorRequests[0], prompts_, page());
  EXPECT_EQ(editor.reminderButton()->text(), "提醒：2025-01-06 08:45");
  EXPECT_EQ(find(state(), "r")->title, "评审会");
  EXPECT_EQ(find(state(), "r")->reminderAt, "2025-01-06T07:45:00.000Z");
  EXPECT_EQ(find(state(), "r")->reminderNotifiedAt, "2025-01-06T08:45:03.000");
  ScheduleReminderCenter::of(shell())->checkScheduleReminders();
  settle();
  EXPECT_EQ(sent, 0);
}

// Today's month cell holds its "今天" tag in the head: the first preview
// starts below it, in a roomy and in a small window.
TEST_F(ScheduleRouteTest, TheTodayTagStandsAboveTheFirstPreview) {
  open(stateWith({timed("e1", "2025-01-06", "09:00", "10:00", "周会"), timed("e2", "2025-01-06", "11:00", "12:00", "复盘")}));
  for (const QSize size : {QSize(1440, 960), QSize(1000, 700)}) {
    shell().resize(size);
    settle();
    ScheduleDayCell* today = monthCell(kMonday);
    auto* tag = today->findChild<QWidget*>("scheduleTodayTag");
    ASSERT_NE(tag, nullptr);
    EXPECT_TRUE(tag->isVisible());
    EXPECT_TRUE(today->rect().contains(tag->geometry())) << size.width();
    ASSERT_FALSE(today->previews().empty()) << size.width();
    EXPECT_GE(today->previews()[0]->geometry().top(), tag->geometry().bottom() + 1) << size.width();
    // The other cells keep their head: the day after shows its previews.
    EXPECT_FALSE(monthCell(QDate(2025, 1, 7))->findChild<QWidget*>("scheduleTodayTag")->isVisible());
  }
}

// The desktop dialogs from the calendar: a double click opens the editor,
// its start button the date and time pickers; minutes and an hour typed
// into the time picker reach the saved event.
TEST_F(ScheduleRouteTest, TimesTypedIntoThePickerReachTheEvent) {
  open(stateWith({timed("one", "2025-01-06", "09:00", "10:00", "单次")}));
  session()->setPrompts(std::make_shared<DesktopSchedulePrompts>());
  QTest::mouseDClick(monthCell(kMonday)->previews()[0], Qt::LeftButton);
  auto* editor = qobject_cast<ScheduleEventEditorDialog*>(dialogTitled("编辑日程"));
  ASSERT_NE(editor, nullptr);
  QTest::mouseClick(editor->startButton(), Qt::LeftButton);
  QDialog* date = dialogTitled("选择日期");
  ASSERT_NE(date, nullptr);
  QTest::mouseClick(button(date, "确定"), Qt::LeftButton);
  QDialog* time = dialogTitled("选择时间");
  ASSERT_NE(time, nullptr);
  auto* panel = time->findChild<ScheduleTimePickerPanel*>();
  ASSERT_NE(panel, nullptr);
  QTest::mouseClick(panel->minuteField(), Qt::LeftButton);
  QTest::keyClicks(panel->minuteField(), "30");
  // An hour out of range is refused where the user looks.
  QTest::mouseClick(panel->hourField(), Qt::LeftButton);
  QTest::keyClicks(panel->hourField(), "25");
  EXPECT_TRUE(panel->errorLabel()->isVisible());
  EXPECT_EQ(panel->errorLabel()->text(), "小时需在 0 到 23 之间。");
  QTest::keyClick(panel->hourField(), Qt::Key_Return);
  EXPECT_TRUE(time->isVisible());
  QTest::keyClick(panel->hourField(), Qt::Key_Backspace);
  QTest::keyClick(panel->hourField(), Qt::Key_Backspace);
  QTest::keyClicks(panel->hourField(), "14");
  QTest::mouseClick(button(time, "确定"), Qt::LeftButton);
  EXPECT_EQ(editor->startButton()->text(), "开始：2025-01-06 14:30");
  EXPECT_EQ(editor->endButton()->text(), "结束：2025-01-06 15:30");
  QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(find(state(), "one")->time, "14:30");
  EXPECT_EQ(find(state(), "one")->endTime, "15:30");
}

// An event that ends the next morning: the editor takes an end time
// before the start once the end date is the next day, and the event keeps
// it and shows both days.
TEST_F(ScheduleRouteTest, AnOvernightEndKeepsItsTime) {
  open(stateWith({timed("night", "2025-01-06", "22:00", "23:00", "夜班")}));
  session()->setPrompts(std::make_shared<DesktopSchedulePrompts>());
  QTest::mouseDClick(monthCell(kMonday)->previews()[0], Qt::LeftButton);
  auto* editor = qobject_cast<ScheduleEventEditorDialog*>(dialogTitled("编辑日程"));
  ASSERT_NE(editor, nullptr);
  // 结束: the next day in the calendar (Right arrow), then 02:00.
  QTest::mouseClick(editor->endButton(), Qt::LeftButton);
  QDialog* date = dialogTitled("选择日期");
  ASSERT_NE(date, nullptr);
  auto* calendar = date->findChild<QCalendarWidget*>();
  ASSERT_NE(calendar, nullptr);
  auto* days = calendar->findChild<QTableView*>("qt_calendar_calendarview");
  ASSERT_NE(days, nullptr);
  QTest::keyClick(days, Qt::Key_Right);
  EXPECT_EQ(calendar->selectedDate(), QDate(2025, 1, 7));
  QTest::mouseClick(button(date, "确定"), Qt::LeftButton);
  QDialog* time = dialogTitled("选择时间");
  ASSERT_NE(time, nullptr);
  auto* panel = time->findChild<ScheduleTimePickerPanel*>();
  ASSERT_NE(panel, nullptr);
  QTest::mouseClick(panel->hourField(), Qt::LeftButton);
  QTest::keyClicks(panel->hourField(), "02");
  QTest::mouseClick(panel->minuteField(), Qt::LeftButton);
  QTest::keyClicks(panel->minuteField(), "00");
  EXPECT_FALSE(panel->errorLabel()->isVisible());
  QTest::mouseClick(button(time, "确定"), Qt::LeftButton);
  EXPECT_EQ(editor->startButton()->text(), "开始：2025-01-06 22:00");
  EXPECT_EQ(editor->endButton()->text(), "结束：2025-01-07 02:00");
  QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(find(state(), "night")->endDate, "2025-01-07");
  EXPECT_EQ(find(state(), "night")->endTime, "02:00");
  EXPECT_EQ(h().gateway().stored->events->front().endTime, "02:00");
  // Shown with both days; opened again, the editor is where it was left.
  ASSERT_EQ(monthCell(kMonday)->previews().size(), 1u);
  EXPECT_EQ(scheduleEventTimeLabel(monthCell(kMonday)->previews()[0]->event()), "2025-01-06 22:00 - 2025-01-07 02:00");
  QTest::mouseDClick(monthCell(kMonday)->previews()[0], Qt::LeftButton);
  editor = qobject_cast<ScheduleEventEditorDialog*>(dialogTitled("编辑日程"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->endButton()->text(), "结束：2025-01-07 02:00");
  editor->reject();
}

TEST_F(ScheduleRouteTest, AnswersAfterTheShellWentAwayDoNothing) {
  open(stateWith({}));
  // The editor answers only after the shell's teardown.
  std::function<void(std::optional<ScheduleEditorResult>)> pending;
  struct Holding : SchedulePrompts {
    std::function<void(std::optional<ScheduleEditorResult>)>* slot;
    void chooseMenu(QWidget*, const ScheduleMenu&, const QPoint&, std::function<void(std::optional<QString>)>) override {}
    void editEvent(QWidget*, const ScheduleEditorRequest&,
                   std::function<void(std::optional<ScheduleEditorResult>)> done) override {
      *slot = std::move(done);
    }
    void chooseEditScope(QWidget*, std::function<void(std::optional<ScheduleRecurringEditScope>)>) override {}
    void chooseDeleteScope(QWidget*, std::function<void(std::optional<ScheduleRecurringDeleteScope>)>) override {}
    void confirm(QWidget*, const ScheduleConfirmDialog&, std::function<void(bool)>) override {}
    void editCategory(QWidget*, const ScheduleCategoryEditorRequest&,
                      std::function<void(std::optional<ScheduleCategoryEditorResult>)>) override {}
    void showEventDetail(QWidget*, const ScheduleEvent&, const QDateTime&, std::function<void(bool)>) override {}
    void showDayList(QWidget*, const QDate&, const std::vector<ScheduleEvent>&, const QDateTime&,
                     std::function<void(const ScheduleEvent&, bool)>,
                     std::function<void(std::optional<ScheduleEvent>)>) override {}
    void pickDate(QWidget*, const QDate&, std::function<void(std::optional<QDate>)>) override {}
    void pickTime(QWidget*, const QTime&, std::function<void(std::optional<QTime>)>) override {}
  };
  auto holding = std::make_shared<Holding>();
  holding->slot = &pending;
  session()->setPrompts(holding);
  session()->promptCreateScheduleEvent(page(), kMonday);
  ASSERT_TRUE(pending);
  shell().teardown();
  ScheduleEditorRequest request;
  request.initialDate = kMonday;
  ScheduleEditorState editor(request);
  editor.setTitle(QStringLiteral("迟到的答案"));
  pending(editor.submit());
  EXPECT_TRUE(state().events->empty());
}

}  // namespace
