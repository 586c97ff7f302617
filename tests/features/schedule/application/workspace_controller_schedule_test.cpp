// The schedule actions: the recurrence engine, the edit and delete scopes,
// moving, completion, reminders and categories, with a pinned clock.

#include "features/schedule/application/workspace_controller_schedule.h"

#include <gtest/gtest.h>

#include <QSet>
#include <array>
#include <functional>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/schedule/domain/schedule_reminders.h"
#include "features/schedule/infrastructure/schedule_module_storage.h"
#include "support/schedule_test_support.h"
#include "support/test_support.h"

using namespace schedule_test;
using Actions = WorkspaceControllerScheduleActions;
using Edit = ScheduleRecurringEditScope;
using Delete = ScheduleRecurringDeleteScope;

namespace {

class ScheduleActionsTest : public ::testing::Test {
 protected:
  ScheduleActionsTest() : clock_(std::make_shared<ManualClock>(QDateTime(QDate(2025, 1, 1), QTime(8, 0)))), scoped_(clock_) {}

  static ScheduleEventInput input(const QString& title, const QString& date, const QString& time,
                                  const QString& repeat = QStringLiteral("none"), const QString& reminder = QString()) {
    ScheduleEventInput in;
    in.title = title;
    in.date = date;
    in.time = time;
    in.endDate = date;
    in.endTime = QString();
    in.repeat = repeat;
    in.reminderAt = reminder;
    in.type = QStringLiteral("待办");
    return in;
  }
  // The input an edit of `event` starts from.
  static ScheduleEventInput inputOf(const ScheduleEvent& e) {
    ScheduleEventInput in;
    in.title = e.title;
    in.date = e.date;
    in.time = e.time;
    in.endDate = e.endDate;
    in.endTime = e.endTime;
    in.allDay = e.allDay;
    in.repeat = e.repeat;
    in.reminderAt = e.reminderAt;
    in.type = e.type;
    in.owner = e.owner;
    in.done = e.done;
    in.description = e.description;
    return in;
  }
  static QStringList datesOf(const WorkspaceState& state, const QString& prefix) {
    QStringList out;
    for (const auto& e : *state.events) {
      if (e.id.startsWith(prefix + "-r")) out << e.id.mid(prefix.size()) + "=" + e.date;
    }
    return out;
  }

  // A weekly master on Monday 2025-01-06 09:00 with -r1..-r4, -r2 edited
  // on its own (an exception) and -r3 done.
  WorkspaceState seriesFixture() {
    ScheduleEvent master = timed("s", "2025-01-06", "09:00", "10:00", "周会");
    master.seriesId = QStringLiteral("s");
    master.repeat = QStringLiteral("weekly");
    std::vector<ScheduleEvent> events{master};
    for (const auto& o : Actions::buildGeneratedRecurringEvents(master)) events.push_back(o);
    for (auto& e : events) {
      if (e.id == "s-r2") {
        e.title = QStringLiteral("改过的周会");
        e.recurrenceException = true;
      }
      if (e.id == "s-r3") {
        e.done = true;
        e.recurrenceException = true;
      }
    }
    return stateWith(events);
  }

  std::shared_ptr<ManualClock> clock_;
  ScopedClock scoped_;
};

TEST_F(ScheduleActionsTest, CreateExpandsDailyAndWeeklyMastersWithTheirReminders) {
  struct Row {
    QString repeat;
    QStringList occurrences;
  };
  const Row rows[] = {
      {"daily", {"-r1=2025-01-07", "-r2=2025-01-08", "-r3=2025-01-09", "-r4=2025-01-10", "-r5=2025-01-11", "-r6=2025-01-12"}},
      {"weekly", {"-r1=2025-01-13", "-r2=2025-01-20", "-r3=2025-01-27", "-r4=2025-02-03"}},
      {"none", {}},
  };
  for (const Row& row : rows) {
    ScheduleEventInput in = input(" 周会 ", "2025-01-06", "09:00", row.repeat, "2025-01-06T08:45");
    in.owner = QStringLiteral("YOU");
    in.endDate = QStringLiteral("2025-01-07");
    const auto result = Actions::createEvent(stateWith({}), in);
    ASSERT_TRUE(result.changed);
    const QString id = *result.value;
    ASSERT_TRUE(id.startsWith("event-"));
    EXPECT_GE(id.mid(6).toLongLong(), clock_->nowMicros());
    const ScheduleEvent* master = find(result.state, id);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->seriesId, id);
    EXPECT_EQ(master->title, "周会");
    EXPECT_EQ(master->owner, "");
    EXPECT_EQ(master->endTime, "10:00");
    EXPECT_EQ(master->createdAt, "2025-01-01 08:00");
    EXPECT_EQ(datesOf(result.state, id), row.occurrences) << row.repeat.toStdString();
    for (const auto& e : *result.state.events) {
      if (!e.generated) continue;
      EXPECT_EQ(e.seriesId, id);
      EXPECT_EQ(e.endDate, "2025-01-07");  // the master's end date is copied
      EXPECT_FALSE(e.done);
      EXPECT_EQ(e.reminderAt, e.date + "T08:45:00.000");  // 15 minutes before each start
      EXPECT_EQ(e.reminderNotifiedAt, "");
    }
  }
  EXPECT_FALSE(Actions::createEvent(stateWith({}), input("  ", "2025-01-06", "09:00")).changed);
}

TEST_F(ScheduleActionsTest, RangeFillInAddsOnlyWhatIsMissingAndStopsAtRepeatUntil) {
  ScheduleEvent weekly = timed("w", "2025-01-06", "09:00", "10:00");
  weekly.seriesId = QStringLiteral("w");
  weekly.repeat = QStringLiteral("weekly");
  ScheduleEvent daily = timed("d", "2025-01-06", "09:00", "10:00");
  daily.repeat = QStringLiteral("daily");
  daily.repeatUntil = QStringLiteral("2025-01-16");
  const WorkspaceState state = stateWith({weekly, daily});
  // A month view two months on: 2025-02-24 .. 2025-04-06.
  const auto [start, end] = scheduleVisibleRange(QDate(2025, 3, 10), ScheduleViewMode::month);
  const auto filled = Actions::ensureRecurringEventsForRange(state, start, end);
  ASSERT_TRUE(filled.changed);
  EXPECT_EQ(datesOf(filled.state, "w"), (QStringList{"-r7=2025-02-24", "-r8=2025-03-03", "-r9=2025-03-10",
                                                     "-r10=2025-03-17", "-r11=2025-03-24", "-r12=2025-03-31"}));
  EXPECT_TRUE(datesOf(filled.state, "d").isEmpty());
  EXPECT_FALSE(Actions::ensureRecurringEventsForRange(filled.state, start, end).changed);
  EXPECT_FALSE(Actions::ensureRecurringEventsForRange(state, end, start).changed);
  // repeatUntil = date + 10: never past -r10.
  EXPECT_EQ(Actions::buildGeneratedRecurringEvents(daily).size(), 6u);
  const auto year = Actions::ensureRecurringEventsForRange(state, QDate(2025, 1, 1), QDate(2025, 12, 31));
  EXPECT_EQ(datesOf(year.state, "d").size(), 10);
  EXPECT_EQ(datesOf(year.state, "d").last(), "-r10=2025-01-16");
}

TEST_F(ScheduleActionsTest, OccurrencesWhoseReminderPassedBeforeTodayAreBornDelivered) {
  clock_->set(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
  ScheduleEvent daily = timed("d", "2025-03-01", "09:00", "10:00");
  daily.repeat = QStringLiteral("daily");
  daily.reminderAt = QStringLiteral("2025-03-01T08:45:00.000");
  daily.reminderNotifiedAt = QStringLiteral("2025-03-01T08:45:10.000");
  const auto filled = Actions::ensureRecurringEventsForRange(stateWith({daily}), QDate(2025, 3, 1), QDate(2025, 3, 31));
  const QString now = isoLocalFromMicros(clock_->nowMicros());
  for (const auto& e : *filled.state.events) {
    if (!e.generated) continue;
    EXPECT_EQ(e.reminderNotifiedAt, e.date < "2025-03-15" ? now : QString()) << e.id.toStdString();
  }
  // Opening the past month sends no flood of old reminders, but today's,
  // made after it fell due at 08:45, is delivered late.
  const auto late = scanScheduleReminders(*filled.state.events, clock_->nowLocal());
  ASSERT_EQ(late.due.size(), 1u);
  EXPECT_EQ(late.due[0].date, "2025-03-15");
  const auto delivered = Actions::markEventReminderNotified(filled.state, late.due[0].id, now);
  clock_->set(QDateTime(QDate(2025, 3, 16), QTime(8, 44)));
  EXPECT_TRUE(scanScheduleReminders(*delivered.state.events, clock_->nowLocal()).due.empty());
  clock_->set(QDateTime(QDate(2025, 3, 16), QTime(8, 45)));
  const auto scan = scanScheduleReminders(*delivered.state.events, clock_->nowLocal());
  ASSERT_EQ(scan.due.size(), 1u);
  EXPECT_EQ(scan.due[0].date, "2025-03-16");
}

TEST_F(ScheduleActionsTest, StepsKeepCalendarDaysAndReminderWallTimeAcrossDaylightSaving) {
  {
    // Santiago changes at midnight: 2025-04-06 00:00 happens twice.
    ScopedTimeZone zone("America/Santiago");
    ScheduleEvent daily = timed("d", "2025-04-04", "09:00", "10:00");
    daily.repeat = QStringLiteral("daily");
    daily.reminderAt = QStringLiteral("2025-04-04T00:00:00.000");
    const auto occurrences = Actions::buildGeneratedRecurringEvents(daily);
    ASSERT_GE(occurrences.size(), 3u);
    EXPECT_EQ(occurrences[0].date, "2025-04-05");
    EXPECT_EQ(occurrences[1].date, "2025-04-06");
    EXPECT_EQ(occurrences[2].date, "2025-04-07");
    EXPECT_EQ(occurrences[2].reminderAt, "2025-04-07T00:00:00.000");
    // Midnight of 2025-09-07 is skipped: a reminder then comes at 01:00,
    // and an all-day event of the day before ends at that first instant.
    ScheduleEvent spring = daily;
    spring.date = QStringLiteral("2025-09-05");
    spring.reminderAt = QStringLiteral("2025-09-05T00:00:00.000");
    EXPECT_EQ(Actions::buildGeneratedRecurringEvents(spring)[1].reminderAt, "2025-09-07T01:00:00.000");
    ScheduleEvent whole = allDay("a", "2025-09-06");
    whole.autoCompleteWhenPastEnd = true;
    EXPECT_FALSE(scheduleEventIsCompleted(whole, QDateTime(QDate(2025, 9, 6), QTime(23, 59))));
    EXPECT_TRUE(scheduleEventIsCompleted(whole, QDateTime(QDate(2025, 9, 7), QTime(1, 0))));
  }
  {
    ScopedTimeZone zone("Europe/Berlin");
    ScheduleEvent weekly = timed("w", "2025-03-24", "09:00", "10:00");
    weekly.repeat = QStringLiteral("weekly");
    weekly.reminderAt = QStringLiteral("2025-03-22T09:00:00.000");
    const auto occurrences = Actions::buildGeneratedRecurringEvents(weekly);
    ASSERT_FALSE(occurrences.empty());
    EXPECT_EQ(occurrences[0].date, "2025-03-31");
    EXPECT_EQ(occurrences[0].reminderAt, "2025-03-29T09:00:00.000");
    // A move across the change keeps the time of day too.
    const auto moved = Actions::moveEventToDate(stateWith({weekly}), "w", "2025-04-01");
    EXPECT_EQ(find(moved.state, "w")->reminderAt, "2025-03-30T09:00:00.000");
    // A reminder whose wall time the change skips comes after the gap, not never.
    ScheduleEvent night = timed("n", "2025-03-28", "02:30", "03:30");
    night.repeat = QStringLiteral("daily");
    night.reminderAt = QStringLiteral("2025-03-28T02:30:00.000");
    EXPECT_EQ(Actions::buildGeneratedRecurringEvents(night)[1].reminderAt, "2025-03-30T03:30:00.000");
    EXPECT_EQ(Actions::normalizeReminderAt("2025-03-30T02:30"), "2025-03-30T03:30:00.000");
    // Where no change lies between, the distance is the same instant span.
    EXPECT_EQ(Actions::shiftReminderAt(weekly, "2025-03-27", "09:00"), "2025-03-25T09:00:00.000");
  }
}

TEST_F(ScheduleActionsTest, DeleteScopes) {
  struct Row {
    const char* name;
    QString id;
    Delete scope;
    QStringList ids;  // generated ids left, in order
    QString masterRepeatUntil;
  };
  const Row rows[] = {
      {"-r3 and later", "s-r3", Delete::thisAndFuture, {"s-r1", "s-r2"}, "2025-01-26"},
      {"whole series from an occurrence", "s-r1", Delete::all, {}, ""},
      {"master and later is the series", "s", Delete::thisAndFuture, {}, ""},
  };
  for (const Row& row : rows) {
    const auto result = Actions::deleteEvent(seriesFixture(), row.id, row.scope);
    ASSERT_TRUE(result.changed) << row.name;
    QStringList generated;
    for (const auto& e : *result.state.events) {
      if (e.generated) generated << e.id;
    }
    EXPECT_EQ(generated, row.ids) << row.name;
    const ScheduleEvent* master = find(result.state, "s");
    if (row.ids.isEmpty()) {
      EXPECT_EQ(master, nullptr) << row.name;
    } else {
      ASSERT_NE(master, nullptr);
      EXPECT_EQ(master->repeatUntil, row.masterRepeatUntil) << row.name;
      EXPECT_EQ(master->updatedAt, "2025-01-01 08:00");
    }
  }
  // One occurrence: a cancelled marker that the range never brings back.
  const auto marked = Actions::deleteEvent(seriesFixture(), "s-r3", Delete::thisOccurrence);
  const ScheduleEvent* marker = find(marked.state, "s-r3");
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->cancelled);
  EXPECT_TRUE(marker->recurrenceException);
  const auto refilled = Actions::ensureRecurringEventsForRange(marked.state, QDate(2025, 1, 1), QDate(2025, 2, 28));
  EXPECT_TRUE(find(refilled.state, "s-r3")->cancelled);
  // The master's own occurrence: a new master one step later with fresh
  // occurrences; the old ones go, the exception and the done one taken
  // over by the new series on their dates.
  const auto shifted = Actions::deleteEvent(seriesFixture(), "s", Delete::thisOccurrence);
  EXPECT_EQ(find(shifted.state, "s"), nullptr);
  EXPECT_EQ(find(shifted.state, "s-r2"), nullptr);
  const ScheduleEvent* next = nullptr;
  for (const auto& e : *shifted.state.events) {
    if (!e.generated) next = &e;
  }
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->date, "2025-01-13");
  EXPECT_EQ(next->seriesId, next->id);
  EXPECT_EQ(next->repeatUntil, "");
  EXPECT_EQ(datesOf(shifted.state, next->id),
            (QStringList{"-r1=2025-01-20", "-r2=2025-01-27", "-r3=2025-02-03", "-r4=2025-02-10"}));
  EXPECT_EQ(find(shifted.state, next->id + "-r1")->title, "改过的周会");
  EXPECT_TRUE(find(shifted.state, next->id + "-r2")->done);
  // A single event goes; an unknown id changes nothing.
  const auto single = Actions::deleteEvent(stateWith({timed("one", "2025-01-06", "09:00", "10:00")}), "one");
  EXPECT_TRUE(single.state.events->empty());
  EXPECT_FALSE(Actions::deleteEvent(seriesFixture(), "missing", Delete::all).changed);
}

TEST_F(ScheduleActionsTest, EditScopes) {
  const WorkspaceState fixture = seriesFixture();
  // This occurrence only: an exception without repeat, later kept by "all".
  ScheduleEventInput in = inputOf(*find(fixture, "s-r1"));
  in.title = QStringLiteral("只这次");
  const auto once = Actions::updateEvent(fixture, "s-r1", Edit::thisOccurrence, in);
  const ScheduleEvent* r1 = find(once.state, "s-r1");
  EXPECT_EQ(r1->title, "只这次");
  EXPECT_EQ(r1->repeat, "none");
  EXPECT_TRUE(r1->recurrenceException && r1->generated);
  ScheduleEventInput all = inputOf(*find(once.state, "s"));
  all.title = QStringLiteral("全部");
  const auto afterAll = Actions::updateEvent(once.state, "s", Edit::all, all);
  EXPECT_EQ(find(afterAll.state, "s-r1")->title, "只这次");
  EXPECT_EQ(find(afterAll.state, "s-r2")->title, "改过的周会");
  EXPECT_TRUE(find(afterAll.state, "s-r3")->done);
  EXPECT_EQ(find(afterAll.state, "s-r4")->title, "全部");

  // "All" from an occurrence the user edited alone: the series takes only
  // the changed title and keeps its start and repeat; that date takes it
  // too and stays once; the date only ticked done takes the title it never
  // changed and stays done.
  ScheduleEventInput renamed = inputOf(*find(fixture, "s-r2"));
  renamed.title = QStringLiteral("整体");
  const auto whole = Actions::updateEvent(fixture, "s-r2", Edit::all, renamed);
  EXPECT_EQ(find(whole.state, "s")->date, "2025-01-06");
  EXPECT_EQ(find(whole.state, "s")->title, "整体");
  EXPECT_EQ(find(whole.state, "s")->repeat, "weekly");
  EXPECT_EQ(find(whole.state, "s-r1")->title, "整体");
  EXPECT_EQ(find(whole.state, "s-r2")->title, "整体");
  EXPECT_EQ(find(whole.state, "s-r2")->date, "2025-01-20");
  EXPECT_TRUE(find(whole.state, "s-r2")->recurrenceException);
  EXPECT_EQ(find(whole.state, "s-r3")->title, "整体");
  EXPECT_TRUE(find(whole.state, "s-r3")->done);
  EXPECT_FALSE(find(whole.state, "s")->done);
  // A date two days later from there moves every date two days later.
  ScheduleEventInput later2 = inputOf(*find(fixture, "s-r2"));
  later2.date = later2.endDate = QStringLiteral("2025-01-22");
  const auto shifted = Actions::updateEvent(fixture, "s-r2", Edit::all, later2);
  EXPECT_EQ(find(shifted.state, "s")->date, "2025-01-08");
  EXPECT_EQ(datesOf(shifted.state, "s"),
            (QStringList{"-r1=2025-01-15", "-r2=2025-01-22", "-r3=2025-01-29", "-r4=2025-02-05"}));
  EXPECT_TRUE(find(shifted.state, "s-r3")->done);

  // This and later from -r2: the old series ends the day before; a new
  // master starts on the editor's date.
  ScheduleEventInput later = inputOf(*find(fixture, "s-r2"));
  later.date = QStringLiteral("2025-01-21");
  const auto split = Actions::updateEvent(fixture, "s-r2", Edit::thisAndFuture, later);
  EXPECT_EQ(find(split.state, "s")->repeatUntil, "2025-01-19");
  EXPECT_EQ(find(split.state, "s-r3"), nullptr);
  const ScheduleEvent* continuation = nullptr;
  const ScheduleEvent* doneAlone = nullptr;
  for (const auto& e : *split.state.events) {
    if (!e.generated && e.id != "s") continuation = &e;
    if (e.done) doneAlone = &e;
  }
  ASSERT_NE(continuation, nullptr);
  EXPECT_EQ(continuation->date, "2025-01-21");
  EXPECT_EQ(continuation->repeat, "weekly");
  EXPECT_FALSE(continuation->generated);
  // The done Monday 01-27 is no step of the new series (Tuesdays): it stays
  // on its day, done, a date of the new series between its steps.
  ASSERT_NE(doneAlone, nullptr);
  EXPECT_EQ(doneAlone->date, "2025-01-27");
  EXPECT_EQ(doneAlone->id, continuation->id + "-d20250127");
  EXPECT_EQ(doneAlone->seriesId, continuation->id);
  EXPECT_TRUE(doneAlone->generated && doneAlone->recurrenceException);

  // The master's own occurrence: it becomes a single event, the series
  // goes on one step later.
  const auto own = Actions::updateEvent(fixture, "s", Edit::thisOccurrence, inputOf(*find(fixture, "s")));
  EXPECT_EQ(find(own.state, "s")->repeat, "none");
  EXPECT_EQ(find(own.state, "s-r2"), nullptr);
  int masters = 0;
  for (const auto& e : *own.state.events) masters += !e.generated && e.date == "2025-01-13" ? 1 : 0;
  EXPECT_EQ(masters, 1);

  // A single event given a repeat gets its first occurrences.
  ScheduleEventInput daily = input("单次", "2025-01-06", "09:00");
  const auto created = Actions::createEvent(stateWith({}), daily);
  daily.repeat = QStringLiteral("daily");
  const auto repeated = Actions::updateEvent(created.state, *created.value, Edit::all, daily);
  EXPECT_EQ(datesOf(repeated.state, *created.value).size(), 6);
}

// A series the user cut with "this and later" keeps its end through any
// later split: the dates shown after a year's fill-in never reach the cut.
TEST_F(ScheduleActionsTest, SplittingACutSeriesKeepsItsEnd) {
  // s on Mondays from 2025-01-06, deleted from 2025-01-27 on.
  const WorkspaceState cut = Actions::deleteEvent(seriesFixture(), "s-r3", Delete::thisAndFuture).state;
  ASSERT_EQ(find(cut, "s")->repeatUntil, "2025-01-26");
  const auto editOf = [&](const QString& id, const QString& date) {
    ScheduleEventInput in = inputOf(*find(cut, id));
    in.date = date;
    in.endDate = date;
    return in;
  };
  struct Row {
    const char* name;
    std::function<ScheduleActionResult(const WorkspaceState&)> action;
    QStringList dates;  // every event left, after a year's fill-in
    QString newUntil;   // the new master's repeatUntil ("-" without one)
  };
  const Row rows[] = {
      {"edit the first occurrence and later",
       [&](const WorkspaceState& s) { return Actions::updateEvent(s, "s-r1", Edit::thisAndFuture, editOf("s-r1", "2025-01-13")); },
       {"2025-01-06", "2025-01-13", "2025-01-20"}, "2025-01-26"},
      {"edit the master's own occurrence",
       [&](const WorkspaceState& s) { return Actions::updateEvent(s, "s", Edit::thisOccurrence, editOf("s", "2025-01-06")); },
       {"2025-01-06", "2025-01-13", "2025-01-20"}, "2025-01-26"},
      {"delete the master's own occurrence",
       [](const WorkspaceState& s) { return Actions::deleteEvent(s, "s", Delete::thisOccurrence); },
       {"2025-01-13", "2025-01-20"}, "2025-01-26"},
      {"later moved past the end: a single event",
       [&](const WorkspaceState& s) { return Actions::updateEvent(s, "s-r2", Edit::thisAndFuture, editOf("s-r2", "2025-01-29")); },
       {"2025-01-06", "2025-01-13", "2025-01-29"}, ""},
  };
  for (const Row& row : rows) {
    const auto result = row.action(cut);
    ASSERT_TRUE(result.changed) << row.name;
    const auto year = Actions::ensureRecurringEventsForRange(result.state, QDate(2025, 1, 1), QDate(2025, 12, 31));
    QStringList dates;
    QString newUntil = QStringLiteral("-");
    for (const auto& e : *year.state.events) {
      if (!e.cancelled) dates << e.date;
      if (!e.generated && e.id != "s") newUntil = e.repeatUntil;
    }
    EXPECT_EQ(dates, row.dates) << row.name;
    EXPECT_EQ(newUntil, row.newUntil) << row.name;
  }
  // An occurrence dragged past the end and cut there does not lengthen the
  // series again.
  const WorkspaceState dragged = Actions::moveEventToDate(cut, "s-r2", "2025-02-05").state;
  EXPECT_EQ(find(Actions::deleteEvent(dragged, "s-r2", Delete::thisAndFuture).state, "s")->repeatUntil, "2025-01-26");
  EXPECT_EQ(find(Actions::updateEvent(dragged, "s-r2", Edit::thisAndFuture, inputOf(*find(dragged, "s-r2"))).state, "s")
                ->repeatUntil,
            "2025-01-26");
  // A series whose end came before its next step goes on no further.
  const WorkspaceState firstOnly = Actions::deleteEvent(seriesFixture(), "s-r1", Delete::thisAndFuture).state;
  EXPECT_TRUE(Actions::deleteEvent(firstOnly, "s", Delete::thisOccurrence).state.events->empty());
  const auto single = Actions::updateEvent(firstOnly, "s", Edit::thisOccurrence, inputOf(*find(firstOnly, "s")));
  ASSERT_EQ(single.state.events->size(), 1u);
  EXPECT_EQ(single.state.events->front().repeat, "none");
  // A series without an end still runs on without one.
  const auto open = Actions::deleteEvent(seriesFixture(), "s", Delete::thisOccurrence);
  for (const auto& e : *open.state.events) EXPECT_EQ(e.repeatUntil, "") << e.id.toStdString();
}

// A date the user deleted alone ("仅本次") stays deleted through any later
// split or edit of its series: the new series keeps it as a cancelled
// marker of its own, an edit of the whole series moves it along with every
// other date, and a series continued after its first occurrence starts on
// the next date the user kept.
TEST_F(ScheduleActionsTest, DeletedDatesStayDeletedThroughLaterSplitsAndEdits) {
  // "d" daily from Sunday 2026-12-20; 12-26 (-r6) deleted alone.
  ScheduleEvent daily = timed("d", "2026-12-20", "09:00", "10:00", "晨会");
  daily.seriesId = QStringLiteral("d");
  daily.repeat = QStringLiteral("daily");
  std::vector<ScheduleEvent> events{daily};
  for (const auto& o : Actions::buildGeneratedRecurringEvents(daily)) events.push_back(o);
  const WorkspaceState deleted = Actions::deleteEvent(stateWith(events), "d-r6", Delete::thisOccurrence).state;
  ASSERT_TRUE(find(deleted, "d-r6")->cancelled);
  const auto idOn = [](const WorkspaceState& s, const QString& date) {
    for (const auto& e : *s.events) {
      if (e.date == date && !e.cancelled) return e.id;
    }
    return QString();
  };
  const auto editOf = [&](const WorkspaceState& s, const QString& date) {
    ScheduleEventInput in = inputOf(*find(s, idOn(s, date)));
    in.title = QStringLiteral("改");
    return in;
  };
  // The new series from 12-24 with 12-25 deleted too.
  const WorkspaceState split =
      Actions::updateEvent(deleted, "d-r4", Edit::thisAndFuture, editOf(deleted, "2026-12-24")).state;
  const WorkspaceState twoDeleted = Actions::deleteEvent(split, idOn(split, "2026-12-25"), Delete::thisOccurrence).state;
  // "d" moved before 12-23 (-r3), which was then deleted alone: 12-23 is the
  // date deleted, not the date it was shown on.
  const WorkspaceState movedFirst = Actions::moveEventToDate(deleted, "d-r3", "2026-12-29").state;
  const WorkspaceState movedDeleted = Actions::deleteEvent(movedFirst, "d-r3", Delete::thisOccurrence).state;

  using Action = std::function<WorkspaceState()>;
  struct Row {
    const char* name;
    Action action;
    QString gone;  // dates shown from 12-20 to 12-31, "." for one not shown
  };
  const Row rows[] = {
      {"this and later from 12-24", [&] { return split; }, "20 21 22 23 24 25 . 27 28 29 30 31"},
      {"then the new series' first alone",
       [&] { return Actions::deleteEvent(split, idOn(split, "2026-12-24"), Delete::thisOccurrence).state; },
       "20 21 22 23 . 25 . 27 28 29 30 31"},
      {"its first alone with the next date deleted too",
       [&] { return Actions::deleteEvent(twoDeleted, idOn(twoDeleted, "2026-12-24"), Delete::thisOccurrence).state; },
       "20 21 22 23 . . . 27 28 29 30 31"},
      {"its first edited alone with the next date deleted too",
       [&] {
         return Actions::updateEvent(twoDeleted, idOn(twoDeleted, "2026-12-24"), Edit::thisOccurrence,
                                     editOf(twoDeleted, "2026-12-24"))
             .state;
       },
       "20 21 22 23 24 . . 27 28 29 30 31"},
      {"the master's own occurrence deleted alone",
       [&] { return Actions::deleteEvent(deleted, "d", Delete::thisOccurrence).state; },
       ". 21 22 23 24 25 . 27 28 29 30 31"},
      {"the master's own occurrence edited alone",
       [&] { return Actions::updateEvent(deleted, "d", Edit::thisOccurrence, editOf(deleted, "2026-12-20")).state; },
       "20 21 22 23 24 25 . 27 28 29 30 31"},
      {"all from 12-24: the series keeps its start",
       [&] { return Actions::updateEvent(deleted, "d-r4", Edit::all, editOf(deleted, "2026-12-24")).state; },
       "20 21 22 23 24 25 . 27 28 29 30 31"},
      {"all from 12-24 two days later: the deleted date moves along",
       [&] {
         ScheduleEventInput later = editOf(deleted, "2026-12-24");
         later.date = later.endDate = QStringLiteral("2026-12-26");
         return Actions::updateEvent(deleted, "d-r4", Edit::all, later).state;
       },
       ". . 22 23 24 25 26 27 . 29 30 31"},
      {"all, weekly from 12-19: the deleted date a day earlier too, no step",
       [&] {
         ScheduleEventInput weekly = editOf(deleted, "2026-12-20");
         weekly.date = QStringLiteral("2026-12-19");
         weekly.endDate = weekly.date;
         weekly.repeat = QStringLiteral("weekly");
         return Actions::updateEvent(deleted, "d", Edit::all, weekly).state;
       },
       ". . . . . . 26 . . . . ."},
      {"a moved occurrence deleted, this and later from 12-22",
       [&] {
         return Actions::updateEvent(movedDeleted, "d-r2", Edit::thisAndFuture, editOf(movedDeleted, "2026-12-22"))
             .state;
       },
       "20 21 22 . 24 25 . 27 28 29 30 31"},
  };
  for (const Row& row : rows) {
    const WorkspaceState result = row.action();
    const WorkspaceState filled =
        Actions::ensureRecurringEventsForRange(result, QDate(2026, 12, 1), QDate(2027, 1, 31)).state;
    QStringList shown;
    for (int day = 20; day <= 31; ++day) {
      const QString date = QStringLiteral("2026-12-%1").arg(day);
      shown << (idOn(filled, date).isEmpty() ? QStringLiteral(".") : QString::number(day));
    }
    EXPECT_EQ(shown.join(' '), row.gone) << row.name;
    // Each date is shown once, and the fill-in of January added no deleted date.
    QSet<QString> dates;
    for (const auto& e : *filled.events) {
      if (e.cancelled) continue;
      EXPECT_FALSE(dates.contains(e.date)) << row.name << " " << e.date.toStdString();
      dates.insert(e.date);
    }
  }
}

// An occurrence the user edited or completed alone keeps its place and
// its values through later splits and edits of its series: a new series
// takes it over on its date, an edit of the whole series moves it along
// with every other date, a series whose step no longer passes there keeps
// it as a date between its steps, one that starts after it leaves it as an
// event of its own, and it ends where it did. The series here runs
// from 09:00 to 10:00 the next day.
TEST_F(ScheduleActionsTest, OwnOccurrencesKeepTheirPlacesThroughLaterSplitsAndEdits) {
  // "d" daily from Sunday 2026-12-20; 12-25 (-r5) edited alone, 12-22
  // (-r2) ticked done.
  ScheduleEvent daily = timed("d", "2026-12-20", "09:00", "10:00", "晨会");
  daily.seriesId = QStringLiteral("d");
  daily.endDate = QStringLiteral("2026-12-21");
  daily.repeat = QStringLiteral("daily");
  std::vector<ScheduleEvent> events{daily};
  for (const auto& o : Actions::buildGeneratedRecurringEvents(daily)) events.push_back(o);
  const auto idOn = [](const WorkspaceState& s, const QString& date) {
    for (const auto& e : *s.events) {
      if (e.date == date && !e.cancelled) return e.id;
    }
    return QString();
  };
  // What the editor of the event on `date` answers, the title changed.
  const auto editOf = [&](const WorkspaceState& s, const QString& date, const QString& title) {
    const ScheduleEvent& e = *find(s, idOn(s, date));
    ScheduleEventInput in = inputOf(e);
    in.endDate = Actions::occurrenceEndDate(*s.events, e);
    in.title = title;
    return in;
  };
  const WorkspaceState edited = Actions::updateEvent(stateWith(events), "d-r5", Edit::thisOccurrence,
                                                     editOf(stateWith(events), "2026-12-25", "圣诞"))
                                    .state;
  const WorkspaceState own = Actions::toggleEventDone(edited, "d-r2", true).state;
  ASSERT_EQ(find(own, "d-r2")->endDate, "2026-12-21");  // still its master's
  // 12-21 edited alone too: the next step after the master is the user's.
  const WorkspaceState ownNext = Actions::updateEvent(own, "d-r1", Edit::thisOccurrence,
                                                      editOf(own, "2026-12-21", "冬至"))
                                     .state;

  using Action = std::function<WorkspaceState()>;
  struct Row {
    const char* name;
    Action action;
    // From 12-20 to 12-31: "." none; the title's first letter of "晨会",
    // "圣诞", "冬至", "改" (the edit); "v" a done one.
    QString shown;
    // Of the dates of the series' own occurrences: "s" taken over by a
    // series on one of its steps, "x" a date of a series between its
    // steps, "e" an event of its own.
    QStringList kinds;
  };
  const Row rows[] = {
      {"this and later from 12-24", [&] { return Actions::updateEvent(own, "d-r4", Edit::thisAndFuture, editOf(own, "2026-12-24", "改")).state; },
       "晨 晨 v 晨 改 圣 改 改 改 改 改 改", {"2026-12-22=s", "2026-12-25=s"}},
      {"the master's own occurrence deleted alone", [&] { return Actions::deleteEvent(own, "d", Delete::thisOccurrence).state; },
       ". 晨 v 晨 晨 圣 晨 晨 晨 晨 晨 晨", {"2026-12-22=s", "2026-12-25=s"}},
      {"the master's own occurrence edited alone", [&] { return Actions::updateEvent(own, "d", Edit::thisOccurrence, editOf(own, "2026-12-20", "改")).state; },
       "改 晨 v 晨 晨 圣 晨 晨 晨 晨 晨 晨", {"2026-12-22=s", "2026-12-25=s"}},
      {"the master deleted alone, its next steps the user's", [&] { return Actions::deleteEvent(ownNext, "d", Delete::thisOccurrence).state; },
       ". 冬 v 晨 晨 圣 晨 晨 晨 晨 晨 晨", {"2026-12-21=e", "2026-12-22=e", "2026-12-25=s"}},
      {"all from 12-23: the series keeps its start", [&] { return Actions::updateEvent(own, "d-r3", Edit::all, editOf(own, "2026-12-23", "改")).state; },
       "改 改 v 改 改 圣 改 改 改 改 改 改", {"2026-12-22=s", "2026-12-25=s"}},
      {"all, weekly from 12-18: the own dates two days earlier too, between its steps",
       [&] {
         ScheduleEventInput weekly = editOf(own, "2026-12-20", "改");
         weekly.date = QStringLiteral("2026-12-18");
         weekly.endDate = QStringLiteral("2026-12-19");
         weekly.repeat = QStringLiteral("weekly");
         return Actions::updateEvent(own, "d", Edit::all, weekly).state;
       },
       "v . . 圣 . 改 . . . . . .", {"2026-12-20=x", "2026-12-23=x"}},
      {"all from the edited 12-25 itself: the new title is the series' and its own",
       [&] {
         // Its editor shows the series' repeat (it stores "none").
         ScheduleEventInput all = editOf(own, "2026-12-25", "改");
         all.repeat = QStringLiteral("daily");
         return Actions::updateEvent(own, "d-r5", Edit::all, all).state;
       },
       "改 改 v 改 改 改 改 改 改 改 改 改", {"2026-12-22=s"}},
  };
  for (const Row& row : rows) {
    const WorkspaceState result = row.action();
    const WorkspaceState filled =
        Actions::ensureRecurringEventsForRange(result, QDate(2026, 12, 1), QDate(2027, 1, 31)).state;
    QStringList shown;
    QStringList kinds;
    for (int day = 20; day <= 31; ++day) {
      const QString date = QStringLiteral("2026-12-%1").arg(day);
      const ScheduleEvent* e = find(filled, idOn(filled, date));
      if (!e) {
        shown << QStringLiteral(".");
        continue;
      }
      shown << (e->done ? QStringLiteral("v") : e->title.left(1));
      if (e->done || e->title == "圣诞" || e->title == "冬至") {
        if (!e->generated) {
          kinds << date + "=e";
        } else {
          // Taken over: numbered on its date by the master of its series,
          // or named by its date between the steps.
          const ScheduleEvent* master = find(filled, e->seriesId);
          ASSERT_NE(master, nullptr) << row.name;
          const qint64 days = QDate::fromString(master->date, Qt::ISODate).daysTo(QDate::fromString(date, Qt::ISODate));
          const int step = master->repeat == "weekly" ? 7 : 1;
          kinds << date + (days % step == 0 ? "=s" : "=x");
          EXPECT_EQ(e->id, days % step == 0 ? master->id + "-r" + QString::number(days / step)
                                            : master->id + "-d" + QString(date).remove('-'))
              << row.name;
        }
      }
      // Each ends the next day at 10:00, as the series did.
      EXPECT_EQ(Actions::occurrenceEndDate(*filled.events, *e), QDate::fromString(date, Qt::ISODate).addDays(1).toString(Qt::ISODate))
          << row.name << " " << date.toStdString();
      EXPECT_EQ(e->endTime, "10:00") << row.name << " " << date.toStdString();
    }
    EXPECT_EQ(shown.join(' '), row.shown) << row.name;
    EXPECT_EQ(kinds, row.kinds) << row.name;
    // Each date is shown once, through January's fill-in too.
    QSet<QString> dates;
    for (const auto& e : *filled.events) {
      if (e.cancelled) continue;
      EXPECT_FALSE(dates.contains(e.date)) << row.name << " " << e.date.toStdString();
      dates.insert(e.date);
    }
  }
}

// Every way of editing, splitting or deleting a weekly series, from six
// starting points, through the real actions, the editor's own answer and a
// reload of events.json: a user's dates are never lost, doubled or ticked
// done by another date's edit. The series: "Wk", Wednesdays from
// 2026-12-02, 10:00 to 11:00 (the multi-day one to 11:00 the next day).
TEST_F(ScheduleActionsTest, SeriesEditsKeepEveryDateOnceWithItsOwnTitleAndDoneFlag) {
  clock_->set(QDateTime(QDate(2026, 11, 30), QTime(8, 0)));
  testing_support::TempDir dir;
  const QString root = dir.file(QStringLiteral("root"));
  const auto idOn = [](const WorkspaceState& s, const QString& date) {
    for (const auto& e : *s.events) {
      if (e.date == date && !e.cancelled) return e.id;
    }
    return QString();
  };
  // What the editor opened on the event of `date` answers once `change`
  // worked on it, as the edit flow passes it on.
  const auto answer = [](const WorkspaceState& s, const QString& id,
                         const std::function<void(ScheduleEditorState&)>& change) {
    const ScheduleEvent& e = *find(s, id);
    ScheduleEditorState editor(Actions::editorRequestFor(s, e, QDate(2026, 11, 30)));
    change(editor);
    const auto result = editor.submit();
    EXPECT_TRUE(result.has_value());
    ScheduleEventInput in = scheduleEventInputFromFields(scheduleEventFieldsFromResult(*result));
    in.owner = e.owner;
    in.done = e.done;
    return in;
  };
  const auto titled = [](const char* title) {
    return [title = QString::fromUtf8(title)](ScheduleEditorState& editor) { editor.setTitle(title); };
  };
  const auto edit = [&](const WorkspaceState& s, const char* date, Edit scope,
                        const std::function<void(ScheduleEditorState&)>& change) {
    const QString id = idOn(s, QString::fromLatin1(date));
    return Actions::updateEvent(s, id, scope, answer(s, id, change)).state;
  };
  const auto remove = [&](const WorkspaceState& s, const char* date, Delete scope) {
    return Actions::deleteEvent(s, idOn(s, QString::fromLatin1(date)), scope).state;
  };

  // The starting series, made through the actions.
  const auto create = [&](const QString& endDate) {
    ScheduleEventInput in = input("Wk", "2026-12-02", "10:00", "weekly");
    in.endDate = endDate;
    in.endTime = QStringLiteral("11:00");
    return Actions::createEvent(stateWith({}), in).state;
  };
  const WorkspaceState plain = create("2026-12-02");
  struct Start {
    const char* name;
    WorkspaceState state;
    int spanDays = 0;
  };
  const Start starts[] = {
      {"plain", plain},
      {"12-09 edited alone", edit(plain, "2026-12-09", Edit::thisOccurrence, titled("Own"))},
      {"12-16 deleted alone", remove(plain, "2026-12-16", Delete::thisOccurrence)},
      {"12-09 done", Actions::toggleEventDone(plain, idOn(plain, "2026-12-09"), true).state},
      {"the master done", Actions::toggleEventDone(plain, idOn(plain, "2026-12-02"), true).state},
      {"12-02 to 12-03", create("2026-12-03"), 1},
  };

  using Action = std::function<WorkspaceState(const WorkspaceState&)>;
  const auto daysLater = [](int days) {
    return [days](ScheduleEditorState& editor) {
      const QDateTime end = editor.end();
      editor.setStart(editor.start().addDays(days));
      editor.setEnd(end.addDays(days));
    };
  };
  const auto repeat = [](const char* value) {
    return [value = QString::fromLatin1(value)](ScheduleEditorState& editor) { editor.repeat = value; };
  };
  // The page's fill-in of the weeks shown.
  const auto fill = [](const WorkspaceState& s) {
    return Actions::ensureRecurringEventsForRange(s, QDate(2026, 12, 1), QDate(2027, 1, 7)).state;
  };
  // Daily from the master, then three days the weekly series does not
  // pass: 12-10 ticked done, 12-11 renamed alone ("Own"), 12-12 deleted
  // alone.
  const auto dailyWithOwnDays = [&](const WorkspaceState& s) {
    WorkspaceState daily = fill(edit(s, "2026-12-02", Edit::all, repeat("daily")));
    daily = Actions::toggleEventDone(daily, idOn(daily, "2026-12-10"), true).state;
    daily = edit(daily, "2026-12-11", Edit::thisOccurrence, titled("Own"));
    return remove(daily, "2026-12-12", Delete::thisOccurrence);
  };
  // Each shown event from 12-01 to `last`: its day, the first letter of its
  // title (Wk, New, Own, Alone), what it is (w a weekly master, d a daily
  // one, o an occurrence, s a single event) and "v" when done. Expected
  // for the starts in order (the multi-day series as the plain one).
  struct Row {
    const char* name;
    Action action;
    std::array<const char*, 5> shown;
    QDate last = QDate(2027, 1, 7);
  };
  const Row rows[] = {
      {"修改全部 from the master",
       [&](const WorkspaceState& s) { return edit(s, "2026-12-02", Edit::all, titled("New")); },
       {"02Nw 09No 16No 23No 30No 06No", "02Nw 09Oo 16No 23No 30No 06No", "02Nw 09No 23No 30No 06No",
        "02Nw 09Nov 16No 23No 30No 06No", "02Nwv 09No 16No 23No 30No 06No"}},
      {"修改全部 from 12-09",
       [&](const WorkspaceState& s) { return edit(s, "2026-12-09", Edit::all, titled("New")); },
       {"02Nw 09No 16No 23No 30No 06No", "02Nw 09No 16No 23No 30No 06No", "02Nw 09No 23No 30No 06No",
        "02Nw 09Nov 16No 23No 30No 06No", "02Nwv 09No 16No 23No 30No 06No"}},
      {"修改全部 from 12-23",
       [&](const WorkspaceState& s) { return edit(s, "2026-12-23", Edit::all, titled("New")); },
       {"02Nw 09No 16No 23No 30No 06No", "02Nw 09Oo 16No 23No 30No 06No", "02Nw 09No 23No 30No 06No",
        "02Nw 09Nov 16No 23No 30No 06No", "02Nwv 09No 16No 23No 30No 06No"}},
      {"修改全部 from 12-23 a day later",
       [&](const WorkspaceState& s) { return edit(s, "2026-12-23", Edit::all, daysLater(1)); },
       {"03Ww 10Wo 17Wo 24Wo 31Wo 07Wo", "03Ww 10Oo 17Wo 24Wo 31Wo 07Wo", "03Ww 10Wo 24Wo 31Wo 07Wo",
        "03Ww 10Wov 17Wo 24Wo 31Wo 07Wo", "03Wwv 10Wo 17Wo 24Wo 31Wo 07Wo"}},
      {"修改这次及以后 from 12-23",
       [&](const WorkspaceState& s) { return edit(s, "2026-12-23", Edit::thisAndFuture, titled("New")); },
       {"02Ww 09Wo 16Wo 23Nw 30No 06No", "02Ww 09Oo 16Wo 23Nw 30No 06No", "02Ww 09Wo 23Nw 30No 06No",
        "02Ww 09Wov 16Wo 23Nw 30No 06No", "02Wwv 09Wo 16Wo 23Nw 30No 06No"}},
      {"只修改这一次 on the master",
       [&](const WorkspaceState& s) {
         return edit(s, "2026-12-02", Edit::thisOccurrence, [](ScheduleEditorState& editor) {
           editor.setTitle(QStringLiteral("Alone"));
           editor.description = QStringLiteral("note");
         });
       },
       {"02As 09Ww 16Wo 23Wo 30Wo 06Wo", "02As 09Os 16Ww 23Wo 30Wo 06Wo", "02As 09Ww 23Wo 30Wo 06Wo",
        "02As 09Wsv 16Ww 23Wo 30Wo 06Wo", "02Asv 09Ww 16Wo 23Wo 30Wo 06Wo"}},
      {"只修改这一次 on 12-09",
       [&](const WorkspaceState& s) { return edit(s, "2026-12-09", Edit::thisOccurrence, titled("Alone")); },
       {"02Ww 09Ao 16Wo 23Wo 30Wo 06Wo", "02Ww 09Ao 16Wo 23Wo 30Wo 06Wo", "02Ww 09Ao 23Wo 30Wo 06Wo",
        "02Ww 09Aov 16Wo 23Wo 30Wo 06Wo", "02Wwv 09Ao 16Wo 23Wo 30Wo 06Wo"}},
      {"仅本次 on the master", [&](const WorkspaceState& s) { return remove(s, "2026-12-02", Delete::thisOccurrence); },
       {"09Ww 16Wo 23Wo 30Wo 06Wo", "09Os 16Ww 23Wo 30Wo 06Wo", "09Ww 23Wo 30Wo 06Wo", "09Wsv 16Ww 23Wo 30Wo 06Wo",
        "09Ww 16Wo 23Wo 30Wo 06Wo"}},
      {"仅本次 on 12-09", [&](const WorkspaceState& s) { return remove(s, "2026-12-09", Delete::thisOccurrence); },
       {"02Ww 16Wo 23Wo 30Wo 06Wo", "02Ww 16Wo 23Wo 30Wo 06Wo", "02Ww 23Wo 30Wo 06Wo", "02Ww 16Wo 23Wo 30Wo 06Wo",
        "02Wwv 16Wo 23Wo 30Wo 06Wo"}},
      {"本次及以后 from 12-23", [&](const WorkspaceState& s) { return remove(s, "2026-12-23", Delete::thisAndFuture); },
       {"02Ww 09Wo 16Wo", "02Ww 09Oo 16Wo", "02Ww 09Wo", "02Ww 09Wov 16Wo", "02Wwv 09Wo 16Wo"}},
      {"每周 to 每天 from 12-09",
       [&](const WorkspaceState& s) { return edit(s, "2026-12-09", Edit::all, repeat("daily")); },
       {"02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wo 11Wo 12Wo 13Wo 14Wo 15Wo 16Wo 17Wo",
        "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Oo 10Wo 11Wo 12Wo 13Wo 14Wo 15Wo 16Wo 17Wo",
        "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wo 11Wo 12Wo 13Wo 14Wo 15Wo 17Wo",
        "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wov 10Wo 11Wo 12Wo 13Wo 14Wo 15Wo 16Wo 17Wo",
        "02Wdv 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wo 11Wo 12Wo 13Wo 14Wo 15Wo 16Wo 17Wo"},
       QDate(2026, 12, 17)},
      {"每天 and back to 每周 from the master",
       [&](const WorkspaceState& s) {
         const WorkspaceState daily = edit(s, "2026-12-02", Edit::all, repeat("daily"));
         return edit(Actions::ensureRecurringEventsForRange(daily, QDate(2026, 12, 1), QDate(2027, 1, 7)).state,
                     "2026-12-02", Edit::all, repeat("weekly"));
       },
       {"02Ww 09Wo 16Wo 23Wo 30Wo 06Wo", "02Ww 09Oo 16Wo 23Wo 30Wo 06Wo", "02Ww 09Wo 23Wo 30Wo 06Wo",
        "02Ww 09Wov 16Wo 23Wo 30Wo 06Wo", "02Wwv 09Wo 16Wo 23Wo 30Wo 06Wo"}},
      {"每天 with days of the user's own, then 每周: they stay, once",
       [&](const WorkspaceState& s) { return edit(fill(dailyWithOwnDays(s)), "2026-12-02", Edit::all, repeat("weekly")); },
       {"02Ww 09Wo 10Wov 11Oo 16Wo 23Wo 30Wo 06Wo", "02Ww 09Oo 10Wov 11Oo 16Wo 23Wo 30Wo 06Wo",
        "02Ww 09Wo 10Wov 11Oo 23Wo 30Wo 06Wo", "02Ww 09Wov 10Wov 11Oo 16Wo 23Wo 30Wo 06Wo",
        "02Wwv 09Wo 10Wov 11Oo 16Wo 23Wo 30Wo 06Wo"}},
      {"每天 with days of the user's own, 每周 and back to 每天: each day once, 12-12 still deleted",
       [&](const WorkspaceState& s) {
         const WorkspaceState weekly = fill(edit(fill(dailyWithOwnDays(s)), "2026-12-02", Edit::all, repeat("weekly")));
         return edit(weekly, "2026-12-02", Edit::all, repeat("daily"));
       },
       {"02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wov 11Oo 13Wo 14Wo 15Wo 16Wo 17Wo",
        "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Oo 10Wov 11Oo 13Wo 14Wo 15Wo 16Wo 17Wo",
        "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wov 11Oo 13Wo 14Wo 15Wo 17Wo",
        "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wov 10Wov 11Oo 13Wo 14Wo 15Wo 16Wo 17Wo",
        "02Wdv 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wov 11Oo 13Wo 14Wo 15Wo 16Wo 17Wo"},
       QDate(2026, 12, 17)},
      {"不重复, then 每天: the days kept alone take their daily steps, none is left out",
       [&](const WorkspaceState& s) {
         return edit(edit(s, "2026-12-02", Edit::all, repeat("none")), "2026-12-02", Edit::all, repeat("daily"));
       },
       {"02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wo 11Wo 12Wo 13Wo 14Wo 15Wo 16Wo 17Wo",
        "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Oo 10Wo 11Wo 12Wo 13Wo 14Wo 15Wo 16Wo 17Wo",
        "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wo 11Wo 12Wo 13Wo 14Wo 15Wo 17Wo",
        "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wov 10Wo 11Wo 12Wo 13Wo 14Wo 15Wo 16Wo 17Wo",
        "02Wdv 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wo 11Wo 12Wo 13Wo 14Wo 15Wo 16Wo 17Wo"},
       QDate(2026, 12, 17)},
      {"12-30 ticked, then 修改这次及以后 from 12-23: the ticked day takes the new title",
       [&](const WorkspaceState& s) {
         const WorkspaceState ticked = Actions::toggleEventDone(s, idOn(s, "2026-12-30"), true).state;
         return edit(ticked, "2026-12-23", Edit::thisAndFuture, titled("New"));
       },
       {"02Ww 09Wo 16Wo 23Nw 30Nov 06No", "02Ww 09Oo 16Wo 23Nw 30Nov 06No", "02Ww 09Wo 23Nw 30Nov 06No",
        "02Ww 09Wov 16Wo 23Nw 30Nov 06No", "02Wwv 09Wo 16Wo 23Nw 30Nov 06No"}},
      {"the first day dragged two days later: the series starts there, every day of the user's with it",
       [&](const WorkspaceState& s) { return Actions::moveEventToDate(s, idOn(s, "2026-12-02"), "2026-12-04").state; },
       {"04Ww 11Wo 18Wo 25Wo 01Wo", "04Ww 11Oo 18Wo 25Wo 01Wo", "04Ww 11Wo 25Wo 01Wo", "04Ww 11Wov 18Wo 25Wo 01Wo",
        "04Wwv 11Wo 18Wo 25Wo 01Wo"}},
  };
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < std::size(starts); ++i) {
      const Start& start = starts[i];
      const std::string name = std::string(row.name) + " / " + start.name;
      const WorkspaceState acted = row.action(start.state);
      // Stored and read back, then the page's fill-in of what it shows.
      ScheduleModuleStorage::write(root, *acted.events);
      const WorkspaceState reloaded = stateWith(ScheduleModuleStorage::read(root, {}));
      const WorkspaceState shown =
          Actions::ensureRecurringEventsForRange(reloaded, QDate(2026, 12, 1), row.last).state;
      QStringList tokens;
      for (const ScheduleEvent& e : *shown.events) {
        const auto date = scheduleDateFromString(e.date);
        if (e.cancelled || !date || *date > row.last) continue;
        const QString kind = e.generated                    ? QStringLiteral("o")
                             : e.repeat == QLatin1String("weekly") ? QStringLiteral("w")
                             : e.repeat == QLatin1String("daily")  ? QStringLiteral("d")
                                                                   : QStringLiteral("s");
        tokens << e.date.right(2) + e.title.left(1) + kind + (e.done ? QStringLiteral("v") : QString());
        // Each keeps the series' hours and length.
        EXPECT_EQ(e.time, "10:00") << name << " " << e.date.toStdString();
        EXPECT_EQ(e.endTime, "11:00") << name << " " << e.date.toStdString();
        EXPECT_EQ(Actions::occurrenceEndDate(*shown.events, e), formatTaskDate(date->addDays(start.spanDays)))
            << name << " " << e.date.toStdString();
      }
      EXPECT_EQ(tokens.join(' '), QString::fromUtf8(row.shown[i == 5 ? 0 : i]))
          << name;
    }
  }
}

// A day of the user's own that a daily series had and its weekly step no
// longer passes stays a day of the series, between its steps, and every
// action treats it as one of its days: deleted, cut, edited alone, split
// from, renamed with the series, dragged, ticked, reminded and filled in
// around, then stored and read back, and the series made daily again from
// the date given, each day shown once. The series: "Wk", 10:00 to 11:00,
// reminded 15 minutes before, daily from Wednesday 2026-12-02, with 12-10
// ticked done, 12-11 renamed alone ("Own") and 12-12 deleted alone, then
// weekly (Wednesdays).
TEST_F(ScheduleActionsTest, ADayBetweenTheStepsOfItsSeriesIsOneOfItsDaysToEveryAction) {
  clock_->set(QDateTime(QDate(2026, 11, 30), QTime(8, 0)));
  testing_support::TempDir dir;
  const QString root = dir.file(QStringLiteral("root"));
  const auto idOn = [](const WorkspaceState& s, const QString& date) {
    for (const auto& e : *s.events) {
      if (e.date == date && !e.cancelled) return e.id;
    }
    return QString();
  };
  const auto edit = [&](const WorkspaceState& s, const char* date, Edit scope,
                        const std::function<void(ScheduleEditorState&)>& change) {
    const ScheduleEvent& e = *find(s, idOn(s, QString::fromLatin1(date)));
    ScheduleEditorState editor(Actions::editorRequestFor(s, e, QDate(2026, 11, 30)));
    change(editor);
    ScheduleEventInput in = scheduleEventInputFromFields(scheduleEventFieldsFromResult(*editor.submit()));
    in.done = e.done;
    return Actions::updateEvent(s, e.id, scope, in).state;
  };
  const auto titled = [](const char* title) {
    return [title = QString::fromUtf8(title)](ScheduleEditorState& editor) { editor.setTitle(title); };
  };
  const auto repeat = [](const char* value) {
    return [value = QString::fromLatin1(value)](ScheduleEditorState& editor) { editor.repeat = value; };
  };
  const auto fill = [](const WorkspaceState& s) {
    return Actions::ensureRecurringEventsForRange(s, QDate(2026, 12, 1), QDate(2027, 1, 7)).state;
  };
  // Stored, read back and filled in as the page does: each shown event up
  // to `last` as its day, the first letter of its title, what it is (w a
  // weekly master, d a daily one, o a date of a series, s a single event)
  // and "v" when done.
  const auto shown = [&](const WorkspaceState& s, const QDate& last) {
    ScheduleModuleStorage::write(root, *s.events);
    const WorkspaceState read = fill(stateWith(ScheduleModuleStorage::read(root, {})));
    QStringList tokens;
    for (const ScheduleEvent& e : *read.events) {
      const auto date = scheduleDateFromString(e.date);
      if (e.cancelled || !date || *date > last) continue;
      const QString kind = e.generated                          ? QStringLiteral("o")
                           : e.repeat == QLatin1String("weekly") ? QStringLiteral("w")
                           : e.repeat == QLatin1String("daily")  ? QStringLiteral("d")
                                                                 : QStringLiteral("s");
      tokens << e.date.right(2) + e.title.left(1) + kind + (e.done ? QStringLiteral("v") : QString());
    }
    return tokens.join(' ');
  };

  ScheduleEventInput in = input("Wk", "2026-12-02", "10:00", "daily", "2026-12-02T09:45");
  in.endTime = QStringLiteral("11:00");
  WorkspaceState daily = fill(Actions::createEvent(stateWith({}), in).state);
  daily = Actions::toggleEventDone(daily, idOn(daily, "2026-12-10"), true).state;
  daily = edit(daily, "2026-12-11", Edit::thisOccurrence, titled("Own"));
  daily = Actions::deleteEvent(daily, idOn(daily, "2026-12-12"), Delete::thisOccurrence).state;
  const WorkspaceState between = fill(edit(daily, "2026-12-02", Edit::all, repeat("weekly")));
  const QString master = idOn(between, "2026-12-02");
  // Each a date of the series between its steps, named by its date.
  EXPECT_EQ(idOn(between, "2026-12-10"), master + "-d20261210");
  EXPECT_EQ(idOn(between, "2026-12-11"), master + "-d20261211");
  const ScheduleEvent* deleted = find(between, master + "-d20261212");
  ASSERT_NE(deleted, nullptr);
  EXPECT_TRUE(deleted->cancelled && deleted->generated);
  // Reminded once, on its own day.
  clock_->set(QDateTime(QDate(2026, 12, 11), QTime(9, 46)));
  QStringList due;
  for (const ScheduleEvent& e : scanScheduleReminders(*between.events, clock_->nowLocal()).due) {
    if (e.date >= "2026-12-10") due << e.id;
  }
  EXPECT_EQ(due, QStringList{master + "-d20261211"});
  clock_->set(QDateTime(QDate(2026, 11, 30), QTime(8, 0)));

  using Action = std::function<WorkspaceState(const WorkspaceState&)>;
  struct Row {
    const char* name;
    Action action;
    // Shown to 12-20, then to 12-17 once "修改全部" from `dailyFrom` made
    // the series daily again (none: not asked).
    const char* shown;
    const char* dailyFrom;
    const char* daily;
  };
  const Row rows[] = {
      {"as it is", [](const WorkspaceState& s) { return s; }, "02Ww 09Wo 10Wov 11Oo 16Wo", "2026-12-02",
       "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wov 11Oo 13Wo 14Wo 15Wo 16Wo 17Wo"},
      {"仅本次 on 12-11",
       [&](const WorkspaceState& s) { return Actions::deleteEvent(s, idOn(s, "2026-12-11"), Delete::thisOccurrence).state; },
       "02Ww 09Wo 10Wov 16Wo", "2026-12-02",
       "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wov 13Wo 14Wo 15Wo 16Wo 17Wo"},
      {"本次及以后 from 12-10",
       [&](const WorkspaceState& s) { return Actions::deleteEvent(s, idOn(s, "2026-12-10"), Delete::thisAndFuture).state; },
       "02Ww 09Wo", "2026-12-02", "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo"},
      {"全部 from 12-11",
       [&](const WorkspaceState& s) { return Actions::deleteEvent(s, idOn(s, "2026-12-11"), Delete::all).state; }, "",
       nullptr, ""},
      {"只修改这一次 on 12-10", [&](const WorkspaceState& s) { return edit(s, "2026-12-10", Edit::thisOccurrence, titled("Alone")); },
       "02Ww 09Wo 10Aov 11Oo 16Wo", "2026-12-02",
       "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Aov 11Oo 13Wo 14Wo 15Wo 16Wo 17Wo"},
      {"修改这次及以后 from 12-11: a weekly series of its own from there",
       [&](const WorkspaceState& s) { return edit(s, "2026-12-11", Edit::thisAndFuture, titled("New")); },
       "02Ww 09Wo 10Wov 11Nw 18No", "2026-12-11", "02Ww 09Wo 10Wov 11Nd 13No 14No 15No 16No 17No"},
      {"修改全部 from 12-11: the ticked day takes the title too",
       [&](const WorkspaceState& s) { return edit(s, "2026-12-11", Edit::all, titled("New")); },
       "02Nw 09No 10Nov 11No 16No", "2026-12-02",
       "02Nd 03No 04No 05No 06No 07No 08No 09No 10Nov 11No 13No 14No 15No 16No 17No"},
      {"12-11 dragged to 12-13: the day it stood for stays its own",
       [&](const WorkspaceState& s) { return Actions::moveEventToDate(s, idOn(s, "2026-12-11"), "2026-12-13").state; },
       "02Ww 09Wo 10Wov 13Oo 16Wo", "2026-12-02",
       "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wov 13Oo 13Wo 14Wo 15Wo 16Wo 17Wo"},
      {"the first day dragged a day later: every day with it",
       [&](const WorkspaceState& s) { return Actions::moveEventToDate(s, idOn(s, "2026-12-02"), "2026-12-03").state; },
       "03Ww 10Wo 11Wov 12Oo 17Wo", "2026-12-03",
       "03Wd 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wo 11Wov 12Oo 14Wo 15Wo 16Wo 17Wo"},
      {"12-10 ticked again: not done, still the user's",
       [&](const WorkspaceState& s) { return Actions::toggleEventDone(s, idOn(s, "2026-12-10"), false).state; },
       "02Ww 09Wo 10Wo 11Oo 16Wo", "2026-12-02",
       "02Wd 03Wo 04Wo 05Wo 06Wo 07Wo 08Wo 09Wo 10Wo 11Oo 13Wo 14Wo 15Wo 16Wo 17Wo"},
  };
  for (const Row& row : rows) {
    const WorkspaceState acted = row.action(between);
    EXPECT_EQ(shown(acted, QDate(2026, 12, 20)), QString::fromUtf8(row.shown)) << row.name;
    if (!row.dailyFrom) continue;
    const WorkspaceState again = edit(fill(acted), row.dailyFrom, Edit::all, repeat("daily"));
    EXPECT_EQ(shown(again, QDate(2026, 12, 17)), QString::fromUtf8(row.daily)) << row.name << " / daily";
  }
}

// A whole-series edit field by field: the series and the date its editor
// was opened on take what the user changed; another date the user made its
// own takes each changed field it never changed (a date only ticked done
// takes them all) and keeps the ones it changed; a moved time moves every
// date and reminder by as much.
TEST_F(ScheduleActionsTest, AWholeSeriesEditTakesTheChangedFieldsAndMovesEveryDateAlike) {
  // s: Mondays from 2025-01-06, 09:00 to 10:00, reminded (and reminded
  // already) 15 minutes before; -r1 moved alone to 14:00, retitled,
  // retyped and reminded an hour before; -r2 given its own description;
  // -r3 only ticked done.
  ScheduleEvent master = timed("s", "2025-01-06", "09:00", "10:00", "周会");
  master.seriesId = QStringLiteral("s");
  master.repeat = QStringLiteral("weekly");
  master.reminderAt = QStringLiteral("2025-01-06T08:45:00.000");
  master.reminderNotifiedAt = QStringLiteral("2025-01-06T08:45:01.000");
  std::vector<ScheduleEvent> events{master};
  for (const auto& o : Actions::buildGeneratedRecurringEvents(master)) events.push_back(o);
  WorkspaceState state = stateWith(events);
  ScheduleEventInput own = inputOf(*find(state, "s-r1"));
  own.title = QStringLiteral("午会");
  own.type = QStringLiteral("紧急");
  own.time = QStringLiteral("14:00");
  own.endTime = QStringLiteral("15:00");
  own.reminderAt = QStringLiteral("2025-01-13T13:00:00.000");
  state = Actions::updateEvent(state, "s-r1", Edit::thisOccurrence, own).state;
  ScheduleEventInput note = inputOf(*find(state, "s-r2"));
  note.description = QStringLiteral("自己的说明");
  state = Actions::updateEvent(state, "s-r2", Edit::thisOccurrence, note).state;
  state = Actions::toggleEventDone(state, "s-r3", true).state;
  const auto editorOf = [&](const QString& id) {
    return ScheduleEditorState(Actions::editorRequestFor(state, *find(state, id), QDate(2025, 1, 1)));
  };
  const auto save = [&](const QString& id, ScheduleEditorState& editor) {
    ScheduleEventInput in = scheduleEventInputFromFields(scheduleEventFieldsFromResult(*editor.submit()));
    in.done = find(state, id)->done;
    return Actions::updateEvent(state, id, Edit::all, in).state;
  };

  // An hour later from -r1 (14:00 to 15:00): every date an hour later.
  ScheduleEditorState later = editorOf("s-r1");
  EXPECT_EQ(later.repeat, "weekly");  // its series', though it stores "none"
  const QDateTime end = later.end();
  later.setStart(later.start().addSecs(3600));
  later.setEnd(end.addSecs(3600));
  const WorkspaceState hour = save("s-r1", later);
  struct Row {
    QString id;
    QString time;
    QString endTime;
    QString title;
    QString reminder;
  };
  const Row rows[] = {
      {"s", "10:00", "11:00", "周会", "2025-01-06T09:45:00.000"},
      {"s-r1", "15:00", "16:00", "午会", "2025-01-13T14:00:00.000"},
      {"s-r2", "10:00", "11:00", "周会", "2025-01-20T09:45:00.000"},
      {"s-r3", "10:00", "11:00", "周会", "2025-01-27T09:45:00.000"},
  };
  for (const Row& row : rows) {
    const ScheduleEvent* e = find(hour, row.id);
    ASSERT_NE(e, nullptr) << row.id.toStdString();
    EXPECT_EQ(e->time, row.time) << row.id.toStdString();
    EXPECT_EQ(e->endTime, row.endTime) << row.id.toStdString();
    EXPECT_EQ(e->title, row.title) << row.id.toStdString();
    EXPECT_EQ(e->reminderAt, row.reminder) << row.id.toStdString();
  }
  EXPECT_EQ(find(hour, "s")->date, "2025-01-06");
  EXPECT_EQ(find(hour, "s")->reminderNotifiedAt, "");  // a new instant: due again
  EXPECT_EQ(find(hour, "s-r2")->description, "自己的说明");
  EXPECT_TRUE(find(hour, "s-r3")->done);

  // From -r2: a new type and a reminder half an hour before. The series,
  // -r2 and the ticked -r3 take both; -r1 keeps its own type and its own
  // reminder.
  ScheduleEditorState typed = editorOf("s-r2");
  typed.type = QStringLiteral("重要");
  typed.reminderAt = typed.start().addSecs(-1800);
  const WorkspaceState retyped = save("s-r2", typed);
  struct Field {
    QString id;
    QString type;
    QString reminder;
    QString description;
  };
  const Field fields[] = {
      {"s", "重要", "2025-01-06T08:30:00.000", ""},
      {"s-r1", "紧急", "2025-01-13T13:00:00.000", ""},
      {"s-r2", "重要", "2025-01-20T08:30:00.000", "自己的说明"},
      {"s-r3", "重要", "2025-01-27T08:30:00.000", ""},
      {"s-r4", "重要", "2025-02-03T08:30:00.000", ""},
  };
  for (const Field& field : fields) {
    const ScheduleEvent* e = find(retyped, field.id);
    ASSERT_NE(e, nullptr) << field.id.toStdString();
    EXPECT_EQ(e->type, field.type) << field.id.toStdString();
    EXPECT_EQ(e->reminderAt, field.reminder) << field.id.toStdString();
    EXPECT_EQ(e->description, field.description) << field.id.toStdString();
  }
  EXPECT_EQ(find(retyped, "s-r3")->reminderNotifiedAt, "");
  EXPECT_TRUE(find(retyped, "s-r3")->done);
  EXPECT_FALSE(find(retyped, "s-r2")->done);

  // From the master: all-day, a description and auto-complete. The plain
  // dates and the ticked -r3 take all three; -r2 keeps its description and
  // takes the other two; -r1 moved its hours alone but never the all-day
  // switch: it becomes all-day too, keeping its title and type.
  ScheduleEditorState whole = editorOf("s");
  whole.allDay = true;
  whole.description = QStringLiteral("全员");
  whole.autoCompleteWhenPastEnd = true;
  const WorkspaceState allDay = save("s", whole);
  EXPECT_EQ(find(allDay, "s")->time, "");
  EXPECT_EQ(find(allDay, "s")->date, "2025-01-06");
  // Its reminder did not move: still the same, delivered one.
  EXPECT_EQ(find(allDay, "s")->reminderAt, "2025-01-06T08:45:00.000");
  EXPECT_EQ(find(allDay, "s")->reminderNotifiedAt, "2025-01-06T08:45:01.000");
  for (const char* id : {"s", "s-r1", "s-r2", "s-r3", "s-r4"}) {
    const ScheduleEvent* e = find(allDay, QString::fromLatin1(id));
    ASSERT_NE(e, nullptr) << id;
    EXPECT_TRUE(e->allDay) << id;
    EXPECT_TRUE(e->autoCompleteWhenPastEnd) << id;
    EXPECT_EQ(e->description, QString::fromLatin1(id) == "s-r2" ? "自己的说明" : "全员") << id;
  }
  EXPECT_EQ(find(allDay, "s-r1")->title, "午会");
  EXPECT_EQ(find(allDay, "s-r1")->type, "紧急");
  EXPECT_EQ(find(allDay, "s-r1")->date, "2025-01-13");
  EXPECT_TRUE(find(allDay, "s-r3")->done);
  // And back to timed at 08:00 from -r4: every all-day date of the series
  // takes the clock the editor gave it, -r1 included.
  state = allDay;
  ScheduleEditorState timedAgain = editorOf("s-r4");
  timedAgain.allDay = false;
  timedAgain.setStart(QDateTime(QDate(2025, 2, 3), QTime(8, 0)));
  timedAgain.setEnd(QDateTime(QDate(2025, 2, 3), QTime(9, 0)));
  const WorkspaceState clock = save("s-r4", timedAgain);
  for (const char* id : {"s", "s-r1", "s-r2", "s-r3", "s-r4"}) {
    const ScheduleEvent* e = find(clock, QString::fromLatin1(id));
    ASSERT_NE(e, nullptr) << id;
    EXPECT_FALSE(e->allDay) << id;
    EXPECT_EQ(e->time, "08:00") << id;
    EXPECT_EQ(e->endTime, "09:00") << id;
  }
}

TEST_F(ScheduleActionsTest, ReminderEditsAndAnOrphanOccurrenceKeepsItsEdit) {
  ScheduleEvent single = timed("one", "2025-01-06", "09:00", "10:00");
  single.reminderAt = QStringLiteral("2025-01-06T08:45:00.000");
  single.reminderNotifiedAt = QStringLiteral("2025-01-06T08:45:02.000");
  const WorkspaceState state = stateWith({single});
  ScheduleEventInput same = inputOf(single);
  same.title = QStringLiteral("新标题");
  EXPECT_EQ(find(Actions::updateEvent(state, "one", Edit::all, same).state, "one")->reminderNotifiedAt,
            "2025-01-06T08:45:02.000");
  ScheduleEventInput changed = same;
  changed.reminderAt = QStringLiteral("2025-01-06T08:30");
  // The result is kept: the event found points into its state.
  const auto reminderEdit = Actions::updateEvent(state, "one", Edit::all, changed);
  const ScheduleEvent* edited = find(reminderEdit.state, "one");
  EXPECT_EQ(edited->reminderAt, "2025-01-06T08:30:00.000");
  EXPECT_EQ(edited->reminderNotifiedAt, "");
  {
    // A reminder stored with a zone comes back from the editor as the same
    // instant in local time: still the same, delivered reminder.
    ScopedTimeZone zone("Europe/Berlin");
    ScheduleEvent zoned = single;
    zoned.reminderAt = QStringLiteral("2025-01-06T07:45:00.000Z");
    ScheduleEventInput local = inputOf(zoned);
    local.reminderAt = QStringLiteral("2025-01-06T08:45:00.000");
    const auto kept = Actions::updateEvent(stateWith({zoned}), "one", Edit::all, local);
    EXPECT_EQ(find(kept.state, "one")->reminderAt, "2025-01-06T07:45:00.000Z");
    EXPECT_EQ(find(kept.state, "one")->reminderNotifiedAt, "2025-01-06T08:45:02.000");
    local.reminderAt = QStringLiteral("2025-01-06T07:45:00.000");  // an hour earlier
    const auto moved = Actions::updateEvent(stateWith({zoned}), "one", Edit::all, local);
    EXPECT_EQ(find(moved.state, "one")->reminderAt, "2025-01-06T07:45:00.000");
    EXPECT_EQ(find(moved.state, "one")->reminderNotifiedAt, "");
  }

  // An occurrence whose master is gone, edited as a whole, keeps the edit.
  ScheduleEvent orphan = timed("gone-r2", "2025-01-20", "09:00", "10:00");
  orphan.seriesId = QStringLiteral("gone");
  orphan.generated = true;
  orphan.repeat = QStringLiteral("weekly");
  ScheduleEventInput title = inputOf(orphan);
  title.title = QStringLiteral("保留");
  for (const Edit scope : {Edit::all, Edit::thisAndFuture}) {
    const auto result = Actions::updateEvent(stateWith({orphan}), "gone-r2", scope, title);
    ASSERT_NE(find(result.state, "gone-r2"), nullptr);
    EXPECT_EQ(find(result.state, "gone-r2")->title, "保留");
  }
}

TEST_F(ScheduleActionsTest, NormalizeReminderAt) {
  const std::pair<QString, QString> rows[] = {
      {"2025-01-06T08:30", "2025-01-06T08:30:00.000"},
      {" 2025-01-06T08:30:00+08:00 ", "2025-01-06T00:30:00.000Z"},
      {"2025-01-06T08:30:00.123456", "2025-01-06T08:30:00.123456"},
      {"junk", ""},
      {"", ""},
  };
  for (const auto& [text, normalized] : rows) EXPECT_EQ(Actions::normalizeReminderAt(text), normalized) << text.toStdString();
  EXPECT_EQ(Actions::normalizeOwner(" You "), "");
  EXPECT_EQ(Actions::normalizeOwner(" 默认 / MVP "), "默认 / MVP");
}

TEST_F(ScheduleActionsTest, MovingMastersAndOccurrences) {
  ScheduleEvent master = timed("m", "2025-01-06", "09:00", "10:00");
  master.seriesId = QStringLiteral("m");
  master.repeat = QStringLiteral("weekly");
  master.endDate = QStringLiteral("2025-01-07");
  master.reminderAt = QStringLiteral("2025-01-06T08:00:00.000");
  master.reminderNotifiedAt = QStringLiteral("2025-01-06T08:00:01.000");
  std::vector<ScheduleEvent> events{master};
  for (auto o : Actions::buildGeneratedRecurringEvents(master)) {
    if (o.id == "m-r1") o.recurrenceException = true;
    events.push_back(o);
  }
  const WorkspaceState state = stateWith(events);
  const auto moved = Actions::moveEventToDate(state, "m", "2025-01-09");
  const ScheduleEvent* m = find(moved.state, "m");
  EXPECT_EQ(m->date, "2025-01-09");
  EXPECT_EQ(m->endDate, "2025-01-10");
  EXPECT_EQ(m->reminderAt, "2025-01-09T08:00:00.000");
  EXPECT_EQ(m->reminderNotifiedAt, "");
  EXPECT_EQ(datesOf(moved.state, "m"),
            (QStringList{"-r1=2025-01-16", "-r2=2025-01-23", "-r3=2025-01-30", "-r4=2025-02-06"}));
  // An occurrence moves alone and becomes an exception; it keeps the
  // master's length (it stores the master's end date, 2025-01-07).
  const auto one = Actions::moveEventToDate(state, "m-r2", "2025-01-21");
  EXPECT_EQ(find(one.state, "m-r2")->date, "2025-01-21");
  EXPECT_EQ(find(one.state, "m-r2")->endDate, "2025-01-22");
  EXPECT_TRUE(find(one.state, "m-r2")->recurrenceException);
  EXPECT_EQ(find(one.state, "m")->date, "2025-01-06");
  EXPECT_EQ(find(one.state, "m-r3")->date, "2025-01-27");
}

TEST_F(ScheduleActionsTest, DoneToggleCompletesTheLinkedTaskOnly) {
  ScheduleEvent master = timed("m", "2025-01-06", "09:00", "10:00");
  master.repeat = QStringLiteral("daily");
  master.linkedTaskId = QStringLiteral("t1");
  std::vector<ScheduleEvent> events{master};
  for (const auto& o : Actions::buildGeneratedRecurringEvents(master)) events.push_back(o);
  const WorkspaceState state = stateWith(events, defaultCategories(), {task("t1", "Ship", "2025-01-06")});
  const auto done = Actions::toggleEventDone(state, "m-r2", true);
  EXPECT_TRUE(find(done.state, "m-r2")->done);
  EXPECT_TRUE(find(done.state, "m-r2")->recurrenceException);
  EXPECT_FALSE(find(done.state, "m-r1")->done);
  EXPECT_FALSE(find(done.state, "m")->done);
  const TaskItem& t = done.state.workspaces->front().boards.front().tasks.front();
  EXPECT_TRUE(isTaskCompleted(t));
  EXPECT_EQ(t.status, "done");
  // An unknown id still persists the unchanged lists.
  EXPECT_TRUE(Actions::toggleEventDone(state, "missing", true).changed);
  // The reminder mark: normalised; a blank instant changes nothing.
  const auto marked = Actions::markEventReminderNotified(state, "m", "2025-01-06T08:45:01");
  EXPECT_EQ(find(marked.state, "m")->reminderNotifiedAt, "2025-01-06T08:45:01.000");
  EXPECT_FALSE(Actions::markEventReminderNotified(state, "m", " ").changed);
  // It leaves an ordered list in its order and sorts one that is not.
  EXPECT_EQ(ids(marked.state), ids(state));
  WorkspaceStateChanges reversed;
  reversed.events = makeSharedList(std::vector<ScheduleEvent>(state.events->rbegin(), state.events->rend()));
  EXPECT_EQ(ids(Actions::markEventReminderNotified(state.copyWith(reversed), "m", "2025-01-06T08:45:01").state),
            ids(state));
  // A task-due item's checkbox marks the task and its linked events.
  ScheduleEvent due;
  due.id = scheduleTaskDueEventId("w1", "b1", "t1");
  const auto viaDue = Actions::toggleTaskDueEventCompleted(state, due, true);
  EXPECT_TRUE(isTaskCompleted(viaDue.state.workspaces->front().boards.front().tasks.front()));
  EXPECT_TRUE(find(viaDue.state, "m-r3")->done);
  EXPECT_EQ(viaDue.state.activeBoardId, "b1");
}

TEST_F(ScheduleActionsTest, Categories) {
  ScheduleEvent work = timed("a", "2025-01-06", "09:00", "10:00", "A", "Work");
  ScheduleEvent shouting = timed("b", "2025-01-06", "10:00", "11:00", "B", "WORK");
  ScheduleEvent other = timed("c", "2025-01-06", "11:00", "12:00", "C", "待办");
  const WorkspaceState state = stateWith({work, shouting, other}, {"Work::#1D7F88", "待办::#2D68C4"});
  const auto renamed = Actions::updateCategory(state, "Work", "Meetings", "#C48A2D");
  EXPECT_EQ(*renamed.state.scheduleCategories, (std::vector<QString>{"Meetings::#C48A2D", "待办::#2D68C4"}));
  EXPECT_EQ(find(renamed.state, "a")->type, "Meetings");
  EXPECT_EQ(find(renamed.state, "b")->type, "Meetings");
  EXPECT_EQ(find(renamed.state, "c")->type, "待办");
  ScheduleEvent loud = timed("d", "2025-01-06", "12:00", "13:00", "D", "MEETINGS");
  WorkspaceStateChanges add;
  std::vector<ScheduleEvent> withLoud = *renamed.state.events;
  withLoud.push_back(loud);
  add.events = makeSharedList(withLoud);
  const auto deleted = Actions::deleteCategory(renamed.state.copyWith(add), "Meetings");
  EXPECT_EQ(ids(deleted.state), (QStringList{"c", "d"}));
  EXPECT_EQ(*deleted.state.scheduleCategories, (std::vector<QString>{"待办::#2D68C4"}));
  // A name that exists in another letter case: the list stays, still persisted.
  const auto duplicate = Actions::createCategory(state, "work", "#000000");
  EXPECT_TRUE(duplicate.changed);
  EXPECT_EQ(*duplicate.state.scheduleCategories, (std::vector<QString>{"Work::#1D7F88", "待办::#2D68C4"}));
  EXPECT_EQ(Actions::createCategory(state, "Focus", "").state.scheduleCategories->back(), "focus::#1D7F88");
  EXPECT_FALSE(Actions::updateCategory(state, "Nope", "X", "#000000").changed);
}

}  // namespace
