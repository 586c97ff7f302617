// The schedule's shared utilities: visibility and task-due items, texts,
// completion, a day's load, the days of a grid, navigation and labels.

#include "features/schedule/domain/schedule_queries.h"

#include <gtest/gtest.h>

#include "support/schedule_test_support.h"

using namespace schedule_test;

namespace {

// Passed as the current time wherever completion matters, so results don't depend on when the
// tests run. An auto-completing event that ended at 10:00 on 2025-01-06 is already completed at
// this moment.
const QDateTime kNoon(QDate(2025, 1, 6), QTime(12, 0));

TEST(ScheduleTexts, TimeLabels) {
  ScheduleEvent overnight = timed("e", "2025-01-06", "09:00", "10:00");
  overnight.endDate = QStringLiteral("2025-01-07");
  // An empty end, like an end equal to the start, leaves only the start time in the label.
  ScheduleEvent noEnd = timed("e", "2025-01-06", "09:00", "");
  // An occurrence carries its master's (earlier) end date.
  ScheduleEvent occurrence = timed("e-r1", "2025-01-13", "09:00", "10:00");
  // The end date lies a week before the occurrence's own date. The label must not treat this as an
  // event over several days: only an end date after the start date, as in the overnight row,
  // brings the dates into the text.
  occurrence.endDate = QStringLiteral("2025-01-06");
  occurrence.generated = true;
  const std::pair<ScheduleEvent, QString> rows[] = {
      {allDay("e", "2025-01-06"), "全天"},
      {noEnd, "09:00"},
      {timed("e", "2025-01-06", "09:00", "09:00"), "09:00"},
      {timed("e", "2025-01-06", "09:00", "10:30"), "09:00 - 10:30"},
      {overnight, "2025-01-06 09:00 - 2025-01-07 10:00"},
      {occurrence, "09:00 - 10:00"},
  };
  for (const auto& [event, label] : rows) EXPECT_EQ(scheduleEventTimeLabel(event), label) << label.toStdString();
}

// The end each occurrence runs to, read once per series for a whole view,
// is the one the editor reads for it alone.
TEST(ScheduleOccurrenceEnds, EachOccurrenceEndsAsItsMasterDoesFromItsOwnDate) {
  ScheduleEvent oneDay = timed("a", "2025-01-06", "09:00", "10:00");
  oneDay.seriesId = QStringLiteral("a");
  oneDay.repeat = QStringLiteral("weekly");
  // This master spans two days from its date to its end date, and that distance is what its
  // occurrences take over: 2025-01-07 becomes 2025-01-09.
  ScheduleEvent twoDays = timed("b", "2025-01-06", "09:00", "10:00");
  twoDays.seriesId = QStringLiteral("b");
  twoDays.endDate = QStringLiteral("2025-01-08");
  twoDays.repeat = QStringLiteral("daily");
  // Copies the whole master, including its seriesId and repeat, then overwrites what an occurrence
  // stores for itself. The end date is passed separately because the test depends on whether it
  // still equals the master's or was changed.
  const auto occurrence = [](const ScheduleEvent& master, const char* id, const char* date, const char* endDate,
                             bool exception = false) {
    ScheduleEvent e = master;
    e.id = QString::fromLatin1(id);
    e.date = QString::fromLatin1(date);
    e.endDate = QString::fromLatin1(endDate);
    e.generated = true;
    e.recurrenceException = exception;
    return e;
  };
  std::vector<ScheduleEvent> events{
      oneDay,
      twoDays,
      occurrence(oneDay, "a-r1", "2025-01-13", "2025-01-06"),
      occurrence(oneDay, "a-r2", "2025-01-20", "2025-01-20"),  // cut by an earlier reader
      occurrence(twoDays, "b-r1", "2025-01-07", "2025-01-08"),
      occurrence(twoDays, "b-r2", "2025-01-08", "2025-01-08"),  // cut by an earlier reader
      occurrence(twoDays, "b-r3", "2025-01-09", "2025-01-08", true),  // done alone: its master's end
      occurrence(twoDays, "b-r4", "2025-01-10", "2025-01-10", true),  // edited alone: its own end
      occurrence(twoDays, "b-r5", "2025-01-31T10:00", "2025-01-08"),
      occurrence(twoDays, "b-r6", "garbage", "2025-01-08"),
      occurrence(twoDays, "c-r1", "2025-01-07", "2025-01-06"),  // no master: its own, never before its date
  };
  // The last event was copied from twoDays and would otherwise belong to series b. With series c
  // it has no master, so its stored end of 2025-01-06 is raised to its own date, 2025-01-07.
  events.back().seriesId = QStringLiteral("c");
  // Listed in the order of the events. b-r3 and b-r4 are both exceptions and differ by their
  // stored end: b-r3 still has the master's 2025-01-08 and moves to 2025-01-11, while b-r4 keeps
  // its own 2025-01-10. b-r5 counts from the date part of its text and crosses into February; a
  // date that can't be read is returned as it stands.
  const char* expected[] = {"2025-01-06", "2025-01-08", "2025-01-13", "2025-01-20", "2025-01-09", "2025-01-10",
                            "2025-01-11", "2025-01-10", "2025-02-02", "garbage",   "2025-01-07"};
  // Must be built after the seriesId above is changed, because the masters are looked up by series
  // key.
  const ScheduleSeriesEnds ends(events);
  for (std::size_t i = 0; i < events.size(); ++i) {
    const ScheduleEvent& e = events[i];
    // Masters pass a null master to scheduleOwnEndDate and so keep their stored end. A generated
    // event whose series has no master gets null here as well, which is the c-r1 case.
    const ScheduleEvent* master = e.generated ? ends.masterOf(e.seriesKey()) : nullptr;
    // Three ways to the same answer have to agree: the lookup for a whole view, the calculation
    // for a single event, and the copy of the event with its end replaced.
    EXPECT_EQ(ends.endDateOf(e), QString::fromLatin1(expected[i])) << e.id.toStdString();
    EXPECT_EQ(ends.endDateOf(e), scheduleOwnEndDate(e, master)) << e.id.toStdString();
    EXPECT_EQ(ends.withOwnEnd(e).endDate, ends.endDateOf(e)) << e.id.toStdString();
  }
}

TEST(ScheduleTexts, TypeLabelsTonesDatesAndWeekdays) {
  // The lookup is case-sensitive: "focus" has a label and tone of its own, while "Focus" is shown
  // unchanged in the default tone, like any type not known. A blank type reads as a review.
  const std::tuple<QString, QString, QString> types[] = {
      {"task_due", "任务", "#2F7E74"}, {"待办", "待办", "#2D68C4"},   {"重要", "重要", "#C48A2D"},
      {"紧急", "紧急", "#C63B3B"},     {"focus", "专注", "#1D7F88"},  {"sync", "同步", "#C48A2D"},
      {"personal", "个人", "#C16455"}, {"review", "评审", "#2D68C4"}, {"  ", "评审", "#2D68C4"},
      {"meeting", "meeting", "#2D68C4"}, {"Focus", "Focus", "#2D68C4"},
  };
  for (const auto& [type, label, tone] : types) {
    EXPECT_EQ(scheduleEventTypeLabel(type), label) << type.toStdString();
    EXPECT_EQ(scheduleEventTone(type), tone) << type.toStdString();
  }
  // The date form leaves the year unpadded; the reminder form pads it to four.
  EXPECT_EQ(formatScheduleDate(QDate(33, 1, 6)), "33-01-06");
  EXPECT_EQ(formatScheduleReminderDateTime(QDateTime(QDate(33, 1, 6), QTime(8, 5))), "0033-01-06 08:05");
  EXPECT_EQ(selectedScheduleDateLabel(QDate(2025, 1, 6)), "周一  2025-01-06");
  EXPECT_EQ(scheduleWeekdayLabel(QDate(2025, 1, 12)), "周日");
  // The repeat value is trimmed and lower-cased before it is matched; a repeat without a label
  // gives an empty text, which callers can leave out.
  EXPECT_EQ(scheduleRepeatLabel(" Weekly "), "每周");
  EXPECT_EQ(scheduleRepeatLabel("monthly"), "");
  // Hours and minutes may have a single digit. Text that can't be parsed falls back to 09:00,
  // unlike the reminder parser below, which reports failure with an empty optional.
  EXPECT_EQ(scheduleTimeOfDayFromString("7:3"), QTime(7, 3));
  EXPECT_EQ(scheduleTimeOfDayFromString("junk"), QTime(9, 0));
  EXPECT_FALSE(reminderDateTimeFromString("  ").has_value());
  EXPECT_FALSE(reminderDateTimeFromString("junk").has_value());
}

// A reminder stored with a zone is shown on the user's clock; one without
// is local already.
TEST(ScheduleTexts, RemindersReadInTheLocalClock) {
  // Berlin is one hour ahead of UTC in January and two in July, so the same stored 03:22 reads
  // 04:22 or 05:22. A stored offset is resolved first: 08:30 at +08:00 is 00:30 UTC, then 01:30 in
  // Berlin. One row passes midnight and moves to the next day.
  const std::tuple<const char*, QString, QString> rows[] = {
      {"Europe/Berlin", "2025-01-06T03:22:00.000Z", "2025-01-06 04:22"},
      {"Europe/Berlin", "2025-07-06T03:22:00.000Z", "2025-07-06 05:22"},
      {"Europe/Berlin", "2025-01-06T23:30:00.000Z", "2025-01-07 00:30"},
      {"Europe/Berlin", "2025-01-06T08:30:00+08:00", "2025-01-06 01:30"},
      {"Europe/Berlin", "2025-01-06T03:22:00.000", "2025-01-06 03:22"},
      {"America/Santiago", "2025-01-06T03:22:00.000Z", "2025-01-06 00:22"},
  };
  for (const auto& [zone, stored, shown] : rows) {
    // Lives for one iteration, so that parsing and formatting both happen in the row's zone.
    ScopedTimeZone local(zone);
    const auto reminder = reminderDateTimeFromString(stored);
    ASSERT_TRUE(reminder.has_value()) << stored.toStdString();
    EXPECT_EQ(formatScheduleReminderDateTime(*reminder), shown) << zone << " " << stored.toStdString();
    // The value itself must carry the local date, not just its formatted text. Otherwise the 23:30
    // UTC row would print 2025-01-07 but still belong to the day before for code that reads
    // date().
    EXPECT_EQ(reminder->date(), QDate::fromString(shown.left(10), Qt::ISODate)) << stored.toStdString();
  }
}

TEST(ScheduleTaskDue, IdAndLinkNeedExactlyFourParts) {
  EXPECT_EQ(scheduleTaskDueEventId("W", "B", "T"), "task_due::W::B::T");
  // A fifth part makes the id no link at all instead of being folded into the task id, so ids that
  // contain "::" themselves would not read back.
  const std::pair<QString, std::optional<ScheduleTaskDueLink>> rows[] = {
      {"task_due::W::B::T", ScheduleTaskDueLink{"W", "B", "T"}},
      {"task_due::W::B", std::nullopt},
      {"task_due::W::B::T::X", std::nullopt},
      {"event-1", std::nullopt},
  };
  for (const auto& [id, link] : rows) {
    ScheduleEvent e;
    e.id = id;
    EXPECT_EQ(scheduleTaskDueEventLink(e), link) << id.toStdString();
  }
}

TEST(ScheduleVisibility, FiltersSearchCompletedAndTaskDueItems) {
  ScheduleEvent plan = timed("plan", "2025-01-06", "09:00", "10:00", " weekly plan ");
  ScheduleEvent owner = timed("owner", "2025-01-06", "11:00", "12:00", "Sync");
  owner.owner = QStringLiteral("PlanB team");
  // Its title matches the "plan" searches below on purpose: a cancelled event has to stay out
  // whatever the filters say.
  ScheduleEvent cancelled = timed("cancelled", "2025-01-06", "13:00", "14:00", "plan cancelled");
  cancelled.cancelled = true;
  ScheduleEvent done = timed("done", "2025-01-06", "15:00", "16:00", "done plan", "重要");
  done.done = true;
  // t2 is a closed task and t3 has no due date. t3 appears in none of the expected lists, since a
  // task without a due date produces no item.
  const WorkspaceState state =
      stateWith({plan, owner, cancelled, done}, defaultCategories(),
                {task("t1", "Ship", "2025-01-06"), task("t2", "Closed", "2025-01-06", true), task("t3", "NoDue", "")});
  auto visibleIds = [&](ScheduleVisibility v) {
    QStringList out;
    for (const auto& e : visibleScheduleEvents(*state.events, *state.workspaces, v, kNoon)) out << e.id;
    return out;
  };
  ScheduleVisibility all{.includeTaskDue = true};
  // The visible list keeps the stored order with the task-due items appended; it is not sorted by
  // time or by all-day first. Completed items are included unless showCompleted is turned off.
  EXPECT_EQ(visibleIds(all), (QStringList{"plan", "owner", "done", "task_due::w1::b1::t1", "task_due::w1::b1::t2"}));
  // Trimmed, case-insensitive search over title, owner and description; the
  // task-due owner text is "workspace / board".
  EXPECT_EQ(visibleIds({.includeTaskDue = true, .search = "  Plan "}), (QStringList{"plan", "owner", "done"}));
  EXPECT_EQ(visibleIds({.includeTaskDue = true, .search = "mvp"}),
            (QStringList{"task_due::w1::b1::t1", "task_due::w1::b1::t2"}));
  // Drops both kinds of completed item: the event marked done and the due item of the closed task
  // t2.
  EXPECT_EQ(visibleIds({.includeTaskDue = true, .showCompleted = false}), (QStringList{"plan", "owner", "task_due::w1::b1::t1"}));
  // A type filter leaves out every task-due item; so does the switch.
  EXPECT_EQ(visibleIds({.includeTaskDue = true, .typeFilter = "重要"}), (QStringList{"done"}));
  EXPECT_EQ(visibleIds({.includeTaskDue = false}), (QStringList{"plan", "owner", "done"}));
  // The last item is the one for t2, so its done flag comes from the closed task.
  const auto taskDue = visibleScheduleEvents(*state.events, *state.workspaces, all, kNoon).back();
  EXPECT_TRUE(taskDue.done);
  EXPECT_TRUE(taskDue.allDay);
  EXPECT_EQ(taskDue.owner, "默认 / MVP");
  EXPECT_EQ(taskDue.type, "task_due");
  // Events of a date: its own date only, in schedule order.
  const auto day = scheduleEventsForDate(*state.events, *state.workspaces, QDate(2025, 1, 6), all, kNoon);
  // Unlike the visible list, the events of a date are sorted, which moves the due item from behind
  // the timed events to the front.
  EXPECT_EQ(day.front().id, "task_due::w1::b1::t1");  // all-day first
}

// The search matches what the lower-cased texts contain, whatever their
// script: ASCII and Chinese texts, fullwidth letters, Greek and Turkish
// capitals (İ lowers to two code units), texts beyond the BMP. Each row's
// text is tried as title, owner and description, and what is kept is what
// lowering the whole text and looking for the query finds.
TEST(ScheduleVisibility, SearchMatchesTheLowerCasedTextInEveryScript) {
  struct Row {
    const char* text;
    const char* query;
    bool kept;
  };
  // Matching is plain lower-casing, not case folding, so "strasse" does not find "straße". The
  // capital İ lowers to an i followed by a combining dot, which is why "istan" misses: the dot
  // stands between the i and the s.
  const std::vector<Row> rows = {
      {"Weekly PLAN", "plan", true},
      {"QEV", "qev", true},
      {"QEV", "QEV", true},  // the query is lowered too
      {"QEV", "qevx", false},
      {"性能文档会议", "文档", true},
      {"性能的客户需要在本周内确认，并同步给相关同事。", "确认，并", true},
      {"性能文档会议 Review 12", "review 1", true},
      {"性能文档会议", "会议室", false},
      {"ＡＢＣ全角", "ａｂｃ", true},
      {"ΣΟΦΙΑ", "σοφ", true},
      {"İstanbul", "i̇stan", true},
      {"İstanbul", "istan", false},
      {"日程 𠀀 Plan", "𠀀 plan", true},
      {"Straße", "STRASSE", false},
      {"ab", "abc", false},
  };
  for (const Row& row : rows) {
    const QString text = QString::fromUtf8(row.text);
    const QString query = QString::fromUtf8(row.query);
    SCOPED_TRACE(row.text + std::string(" / ") + row.query);
    // Checks the row before the code under test: if Qt's own lowering disagrees with the expected
    // value, the row is wrong and the comparisons below would mean nothing.
    ASSERT_EQ(text.toLower().contains(query.trimmed().toLower()), row.kept);
    // Puts the text in one field at a time: 0 is the title, 1 the owner, 2 the description. When
    // it isn't the title, the title is a fixed word that none of the queries match, so a hit can't
    // come from there.
    for (int field = 0; field < 3; ++field) {
      ScheduleEvent event = timed("e", "2025-01-06", "09:00", "10:00", field == 0 ? text : QStringLiteral("标题"));
      if (field == 1) event.owner = text;
      if (field == 2) event.description = text;
      const auto kept = visibleScheduleEvents({event}, {}, {.search = query}, kNoon);
      EXPECT_EQ(kept.size(), row.kept ? 1u : 0u) << "field " << field;
      // Counting has to apply the same search as listing, so it is held to the same expected value
      // for each field.
      const ScheduleVisibleCounts counts = countVisibleScheduleEvents({event}, {}, {.search = query}, kNoon);
      EXPECT_EQ(counts.total, row.kept ? 1 : 0) << "field " << field;
    }
  }
}

TEST(ScheduleCompletion, AutoCompletionEndsAtTheEventsEnd) {
  ScheduleEvent meeting = timed("m", "2025-01-06", "09:00", "10:00");
  meeting.autoCompleteWhenPastEnd = true;
  ScheduleEvent whole = allDay("a", "2025-01-06");
  whole.autoCompleteWhenPastEnd = true;
  ScheduleEvent overnight = timed("o", "2025-01-06", "22:00", "02:00");
  overnight.endDate = QStringLiteral("2025-01-07");
  overnight.autoCompleteWhenPastEnd = true;
  // Copies the meeting with its auto-complete flag set, so only the unreadable date can keep it
  // open, even years later.
  ScheduleEvent unreadable = meeting;
  unreadable.date = QStringLiteral("someday");
  // The end itself already counts as past: the meeting is open at 09:59 and completed at 10:00. An
  // all-day event stays open through 23:59 of its day and completes at the next midnight.
  const std::tuple<ScheduleEvent, QDateTime, bool> rows[] = {
      {meeting, QDateTime(QDate(2025, 1, 6), QTime(9, 59)), false},
      {meeting, QDateTime(QDate(2025, 1, 6), QTime(10, 0)), true},
      {whole, QDateTime(QDate(2025, 1, 6), QTime(23, 59)), false},
      {whole, QDateTime(QDate(2025, 1, 7), QTime(0, 0)), true},
      {overnight, QDateTime(QDate(2025, 1, 6), QTime(23, 59)), false},
      {overnight, QDateTime(QDate(2025, 1, 7), QTime(0, 0)), true},
      {unreadable, QDateTime(QDate(2030, 1, 1), QTime(0, 0)), false},
  };
  for (const auto& [event, at, completed] : rows) {
    EXPECT_EQ(scheduleEventIsCompleted(event, at), completed) << event.id.toStdString() << " " << at.toString().toStdString();
  }
}

TEST(ScheduleLoad, BusyMinutesConflictsAndLevels) {
  // Builds a day from start/end pairs, with the position as the id, so events with equal times
  // remain distinct.
  auto day = [](std::initializer_list<std::pair<const char*, const char*>> spans) {
    std::vector<ScheduleEvent> events;
    int i = 0;
    for (const auto& [start, end] : spans) events.push_back(timed(QString::number(i++), "2025-01-06", start, end));
    return events;
  };
  // Overlapping time counts once: 09:00-10:00 and 09:30-11:00 cover 120 minutes, not the 150 their
  // lengths add up to.
  EXPECT_EQ(scheduleBusyMinutesForDay(day({{"09:00", "10:00"}, {"09:30", "11:00"}})), 120);
  EXPECT_EQ(scheduleBusyMinutesForDay(day({{"09:00", "10:00"}, {"10:00", "11:00"}})), 120);
  // Events that only touch are no conflict: an end at 10:00 and a start at 10:00 leave no shared
  // minute.
  EXPECT_TRUE(scheduleConflictPairsForDay(day({{"09:00", "10:00"}, {"10:00", "11:00"}})).empty());
  EXPECT_EQ(scheduleConflictPairsForDay(day({{"09:00", "10:00"}, {"09:30", "11:00"}, {"12:00", "13:00"}})).size(), 1u);
  // By busy time alone, 120 minutes are light, 180 busy and 360 full. Two things make a day full
  // however short it is: an overlap, as in the fifth row with only 45 busy minutes, and an all-day
  // event.
  const std::pair<std::vector<ScheduleEvent>, QString> levels[] = {
      {{}, "空闲"},
      {day({{"09:00", "11:00"}}), "较轻"},
      {day({{"09:00", "12:00"}}), "忙碌"},
      {day({{"08:00", "14:00"}}), "很满"},
      {day({{"09:00", "09:30"}, {"09:15", "09:45"}}), "很满"},
      {{allDay("a", "2025-01-06")}, "很满"},
  };
  for (const auto& [events, label] : levels) EXPECT_EQ(scheduleLoadLabel(events), label) << label.toStdString();
  EXPECT_EQ(scheduleLoadColor({}), "#6C7C8F");
  EXPECT_EQ(scheduleLoadColor(day({{"09:00", "11:00"}})), "#1D7F88");
}

TEST(ScheduleDays, WeeksAndMonthGridsStartOnMonday) {
  // A Sunday belongs to the week that began the Monday before.
  EXPECT_EQ(scheduleWeekDays(QDate(2025, 1, 12)).front(), QDate(2025, 1, 6));
  // The grid starts on the Monday on or before the 1st of the month and always holds 42 cells, six
  // full weeks, so it needn't end with the month.
  const std::pair<QDate, QDate> firstCells[] = {
      {QDate(2024, 7, 15), QDate(2024, 7, 1)},    // the 1st is a Monday
      {QDate(2025, 6, 20), QDate(2025, 5, 26)},   // the 1st is a Sunday: six days before it
      {QDate(2025, 1, 31), QDate(2024, 12, 30)},
  };
  for (const auto& [date, first] : firstCells) {
    const auto days = scheduleCalendarDays(date);
    ASSERT_EQ(days.size(), 42u);
    EXPECT_EQ(days.front(), first);
    EXPECT_EQ(days.back(), first.addDays(41));
  }
}

TEST(ScheduleNavigation, StepsAndRangeLabels) {
  // Month and year steps keep the day where it exists and otherwise take the month's last day: 31
  // January goes to 28 February, or to the 29th in a leap year, and never spills into March. Week
  // and day steps count plain days.
  const std::tuple<QDate, ScheduleViewMode, int, QDate> steps[] = {
      {QDate(2025, 1, 31), ScheduleViewMode::month, 1, QDate(2025, 2, 28)},
      {QDate(2024, 1, 31), ScheduleViewMode::month, 1, QDate(2024, 2, 29)},
      {QDate(2025, 1, 15), ScheduleViewMode::month, -1, QDate(2024, 12, 15)},
      {QDate(2024, 2, 29), ScheduleViewMode::year, 1, QDate(2025, 2, 28)},
      {QDate(2025, 1, 6), ScheduleViewMode::week, -1, QDate(2024, 12, 30)},
      {QDate(2025, 3, 1), ScheduleViewMode::day, -1, QDate(2025, 2, 28)},
  };
  for (const auto& [from, mode, step, to] : steps) EXPECT_EQ(shiftScheduleSelectedDate(from, mode, step), to);
  // A week inside one month gets the short form with just the two day numbers; once it crosses
  // into another month or year, both ends are written out in full.
  const std::tuple<QDate, ScheduleViewMode, QString, QString, QString> labels[] = {
      {QDate(2025, 1, 6), ScheduleViewMode::year, "2025", "上一年", "下一年"},
      {QDate(2025, 1, 6), ScheduleViewMode::month, "2025 / 01", "上一月", "下一月"},
      {QDate(2025, 1, 8), ScheduleViewMode::week, "2025 / 01 / 06-12", "上一周", "下一周"},
      {QDate(2025, 1, 29), ScheduleViewMode::week, "2025 / 01 / 27 - 2025 / 02 / 02", "上一周", "下一周"},
      {QDate(2025, 12, 31), ScheduleViewMode::week, "2025 / 12 / 29 - 2026 / 01 / 04", "上一周", "下一周"},
      {QDate(2025, 1, 6), ScheduleViewMode::day, "2025 / 01 / 06", "上一日", "下一日"},
  };
  for (const auto& [date, mode, label, previous, next] : labels) {
    EXPECT_EQ(scheduleActiveRangeLabel(date, mode), label);
    EXPECT_EQ(schedulePreviousTooltip(mode), previous);
    EXPECT_EQ(scheduleNextTooltip(mode), next);
  }
  EXPECT_EQ(scheduleWeekRangeLabel({}), "");
  // The month range is that of the grid, not of the month: 1 March 2025 is a Saturday, so it
  // starts on Monday 24 February and ends 41 days later on 6 April. The year range is the bare
  // calendar year, without filling up its weeks.
  EXPECT_EQ(scheduleVisibleRange(QDate(2025, 3, 10), ScheduleViewMode::month),
            std::make_pair(QDate(2025, 2, 24), QDate(2025, 4, 6)));
  EXPECT_EQ(scheduleVisibleRange(QDate(2025, 3, 10), ScheduleViewMode::year),
            std::make_pair(QDate(2025, 1, 1), QDate(2025, 12, 31)));
}

TEST(ScheduleBuckets, OneBucketPerDateInScheduleOrder) {
  ScheduleEvent late = timed("late", "2025-01-06", "15:00", "16:00");
  ScheduleEvent early = timed("early", "2025-01-06", "08:00", "09:00");
  ScheduleEvent other = timed("other", "2025-01-07", "08:00", "09:00");
  // Passed in neither date nor time order, so the early event can only come first if each bucket
  // is sorted.
  const auto buckets = scheduleEventsByDate({late, other, early});
  ASSERT_EQ(buckets.size(), 2);
  EXPECT_EQ(buckets.value("2025-01-06").front().id, "early");
  EXPECT_EQ(buckets.value("2025-01-07").size(), 1u);
}

// What a week's days hold when only those days are bucketed: exactly what
// bucketing every visible event gives them, under every visibility.
TEST(ScheduleBuckets, ShownDaysHoldWhatBucketingEverythingGivesThem) {
  ScheduleEvent late = timed("late", "2025-01-07", "15:00", "16:00", "late plan");
  ScheduleEvent early = timed("early", "2025-01-07", "08:00", "09:00");
  ScheduleEvent whole = allDay("whole", "2025-01-07");
  ScheduleEvent closed = timed("closed", "2025-01-08", "10:00", "11:00", "closed plan", "重要");
  closed.done = true;
  ScheduleEvent cancelled = timed("cancelled", "2025-01-08", "12:00", "13:00");
  cancelled.cancelled = true;
  // Ended before kNoon and completes by itself, so it tests that hiding completed events works
  // from the given time and not only from the done flag.
  ScheduleEvent past = timed("past", "2025-01-06", "09:00", "10:00");
  past.autoCompleteWhenPastEnd = true;
  ScheduleEvent outside = timed("outside", "2025-01-20", "09:00", "10:00");
  ScheduleEvent loose = timed("loose", "2025-1-7", "09:00", "10:00");  // no calendar day's text
  // The due date of t1 has blanks around it and must still land on 2025-01-07, whereas the slashes
  // of t4 and the unpadded date of the loose event keep both out of that day.
  const WorkspaceState state =
      stateWith({late, early, whole, closed, cancelled, past, outside, loose}, defaultCategories(),
                {task("t1", "Ship plan", " 2025-01-07 "), task("t2", "Closed", "2025-01-08", true),
                 task("t3", "Later", "2025-01-21"), task("t4", "Loose", "2025/01/07")});
  const std::vector<QDate> week = scheduleWeekDays(QDate(2025, 1, 7));
  const ScheduleVisibility cases[] = {
      {.includeTaskDue = true},
      {.includeTaskDue = false},
      {.includeTaskDue = true, .search = " PLAN "},
      {.includeTaskDue = true, .showCompleted = false},
      {.includeTaskDue = true, .typeFilter = "重要"},
  };
  auto idsOf = [](const std::vector<ScheduleEvent>& events) {
    QStringList out;
    for (const ScheduleEvent& e : events) out << e.id;
    return out;
  };
  for (const ScheduleVisibility& visibility : cases) {
    // The reference result: filter the entire list, then bucket it. The restricted call has to
    // match it day by day, including the order inside a day.
    const auto everything =
        scheduleEventsByDate(visibleScheduleEvents(*state.events, *state.workspaces, visibility, kNoon));
    const auto shown = scheduleEventsByDateOn(*state.events, *state.workspaces, week, visibility, kNoon);
    QStringList weekKeys;
    for (const QDate& day : week) {
      const QString key = formatScheduleDate(day);
      weekKeys << key;
      // value() gives an empty list for a missing key, so days without events compare as equal
      // whether or not they have a bucket.
      EXPECT_EQ(idsOf(shown.value(key)), idsOf(everything.value(key)))
          << key.toStdString() << " search " << visibility.search.toStdString();
    }
    // The comparison above only asks for the week's keys; this catches extra buckets, such as one
    // for 2025-01-20.
    for (const QString& key : shown.keys()) EXPECT_TRUE(weekKeys.contains(key)) << key.toStdString();
  }
  const auto all = scheduleEventsByDateOn(*state.events, *state.workspaces, week, {.includeTaskDue = true}, kNoon);
  // All-day items lead, stored events ahead of due items, and the timed ones follow by start time.
  EXPECT_EQ(idsOf(all.value("2025-01-07")), (QStringList{"whole", "task_due::w1::b1::t1", "early", "late"}));
  EXPECT_EQ(idsOf(all.value("2025-01-08")), (QStringList{"task_due::w1::b1::t2", "closed"}));
}

// A month or week cell's day summed up: the count, the load and the first
// events are those of the day's full bucket, whatever number is kept, and
// an occurrence weighs in with the end it runs to.
TEST(ScheduleBuckets, DaySummariesAgreeWithTheFullBuckets) {
  // A two-day daily series: its occurrences store the master's end but run
  // to the day after their own date (a day full from 09:00).
  ScheduleEvent master = timed("m", "2025-01-03", "09:00", "10:00");
  master.seriesId = QStringLiteral("m");
  master.endDate = QStringLiteral("2025-01-04");
  master.repeat = QStringLiteral("daily");
  // Leaves the master's end date of 2025-01-04 in place, which is earlier than the occurrence's
  // own date. A summary that used it unchanged would take the event for a single hour,
  // 09:00-10:00.
  auto occurrence = [&](const char* id, const char* date) {
    ScheduleEvent e = master;
    e.id = QString::fromLatin1(id);
    e.date = QString::fromLatin1(date);
    e.generated = true;
    return e;
  };
  ScheduleEvent past = timed("past", "2025-01-06", "09:00", "10:00", "past plan");
  past.autoCompleteWhenPastEnd = true;
  ScheduleEvent closed = timed("closed", "2025-01-08", "15:00", "16:00", "closed plan", "重要");
  closed.done = true;
  const WorkspaceState state = stateWith(
      {master, past, timed("late", "2025-01-07", "15:00", "16:00", "late plan"),
       timed("early", "2025-01-07", "08:00", "09:00"), allDay("whole", "2025-01-07"),
       timed("w1", "2025-01-08", "08:00", "09:30"), timed("w2", "2025-01-08", "10:00", "11:30", "plan"), closed,
       timed("t1", "2025-01-09", "09:00", "10:00", "plan"), timed("t2", "2025-01-09", "09:30", "10:30"),
       occurrence("m-r7", "2025-01-10"), occurrence("m-r8", "2025-01-11"),
       timed("s1", "2025-01-11", "07:00", "08:00", "plan"), timed("outside", "2025-01-20", "09:00", "10:00")},
      defaultCategories(), {task("d1", "Ship plan", "2025-01-09"), task("d2", "Closed", "2025-01-09", true)});
  const std::vector<QDate> week = scheduleWeekDays(QDate(2025, 1, 7));
  const ScheduleVisibility visibilities[] = {
      {.includeTaskDue = true},
      {.includeTaskDue = false},
      {.includeTaskDue = true, .search = "plan"},
      {.includeTaskDue = true, .showCompleted = false},
  };
  auto idsOf = [](const std::vector<ScheduleEvent>& events) {
    QStringList out;
    // Joins the end date to the id, so the comparison also fails when the right event is kept with
    // an end that wasn't adjusted.
    for (const ScheduleEvent& e : events) out << e.id + QLatin1Char('/') + e.endDate;
    return out;
  };
  for (const ScheduleVisibility& visibility : visibilities) {
    const auto buckets = scheduleEventsByDateOn(*state.events, *state.workspaces, week, visibility, kNoon);
    // Keeping 0 shows that count and load don't depend on the kept events; 50 is more than any day
    // holds, so the whole bucket must come back.
    for (const int kept : {0, 1, 2, 50}) {
      const auto days = scheduleDaySummariesOn(*state.events, *state.workspaces, week, visibility, kNoon, kept);
      const std::string where = "search '" + visibility.search.toStdString() + "' kept " + std::to_string(kept);
      // Together with the contains check in the loop, equal sizes mean that both results cover
      // exactly the same days.
      EXPECT_EQ(days.size(), buckets.size()) << where;
      for (auto it = buckets.constBegin(); it != buckets.constEnd(); ++it) {
        ASSERT_TRUE(days.contains(it.key())) << it.key().toStdString() << ' ' << where;
        const ScheduleDaySummary& day = days.value(it.key());
        EXPECT_EQ(day.count, static_cast<int>(it->size())) << it.key().toStdString() << ' ' << where;
        EXPECT_EQ(day.loadColor, scheduleLoadColor(*it)) << it.key().toStdString() << ' ' << where;
        // mid() shortens the range to what is there, so with 50 it yields the full list and with 0
        // an empty one.
        EXPECT_EQ(idsOf(day.first), idsOf(*it).mid(0, kept)) << it.key().toStdString() << ' ' << where;
      }
    }
  }
  // Every load shows up in the week: light, full by an all-day event, busy,
  // full by an overlap, full by an occurrence running past midnight.
  const auto days = scheduleDaySummariesOn(*state.events, *state.workspaces, week, {.includeTaskDue = true}, kNoon, 1);
  // 2025-01-06 has one hour; 2025-01-08 has 90 + 90 + 60 = 240 minutes, which is busy but not yet
  // full. The occurrence on 2025-01-10 fills its day from 09:00 to midnight, 900 minutes.
  const std::pair<const char*, const char*> loads[] = {
      {"2025-01-06", "#1D7F88"}, {"2025-01-07", "#C16455"}, {"2025-01-08", "#C48A2D"},
      {"2025-01-09", "#C16455"}, {"2025-01-10", "#C16455"}, {"2025-01-11", "#C16455"},
  };
  for (const auto& [date, color] : loads) EXPECT_EQ(days.value(date).loadColor, color) << date;
  // The kept event already carries the adjusted end: one day after its date, in place of the
  // stored 2025-01-04.
  EXPECT_EQ(days.value("2025-01-10").first.front().endDate, "2025-01-11");
  // The 12th belongs to the week but has no events, and such a day gets no entry at all, so
  // readers must allow for a missing key.
  EXPECT_FALSE(days.contains("2025-01-12"));
}

// The category pane's counts are those of the visible list, by type as
// the pane normalises it.
TEST(ScheduleCounts, CountsAreThoseOfTheVisibleList) {
  // This event and the next differ in the case of their type, but both normalise to the same
  // category, so they have to be counted together.
  ScheduleEvent focus = timed("focus", "2025-01-06", "09:00", "10:00", "Focus plan", "focus");
  ScheduleEvent upper = timed("upper", "2025-01-06", "10:00", "11:00", "E", "Focus");
  ScheduleEvent sync = timed("sync", "2025-01-07", "09:00", "10:00", "E", "sync");
  ScheduleEvent meeting = timed("meeting", "2025-01-07", "11:00", "12:00", "Plan", "meeting");
  ScheduleEvent closed = timed("closed", "2025-01-08", "10:00", "11:00", "closed", "重要");
  closed.done = true;
  ScheduleEvent cancelled = timed("cancelled", "2025-01-08", "12:00", "13:00");
  cancelled.cancelled = true;
  const WorkspaceState state = stateWith(
      {focus, upper, sync, meeting, closed, cancelled, timed("plain", "2025-01-09", "09:00", "10:00")},
      defaultCategories(), {task("t1", "Ship plan", "2025-01-07"), task("t2", "Closed", "2025-01-08", true)});
  const ScheduleVisibility cases[] = {
      {.includeTaskDue = true},
      {.includeTaskDue = false},
      {.includeTaskDue = true, .search = "plan"},
      {.includeTaskDue = true, .showCompleted = false},
  };
  const QStringList types = {"待办", "重要", "紧急", "focus", "meeting", "task_due"};
  for (const ScheduleVisibility& visibility : cases) {
    // The expected numbers are counted from the visible list itself, so filters added to one
    // function but not to the other show up here.
    const auto visible = visibleScheduleEvents(*state.events, *state.workspaces, visibility, kNoon);
    const ScheduleVisibleCounts counts = countVisibleScheduleEvents(*state.events, *state.workspaces, visibility, kNoon);
    EXPECT_EQ(counts.total, static_cast<int>(visible.size())) << visibility.search.toStdString();
    for (const QString& type : types) {
      // The wanted name goes through the category normaliser and the event's type through the
      // event one; the counts only match if both lead to the same name.
      const QString wanted = normalizeScheduleCategoryName(type);
      const auto expected = std::count_if(visible.begin(), visible.end(), [&](const ScheduleEvent& e) {
        return normalizeScheduleEventType(e.type) == wanted;
      });
      EXPECT_EQ(counts.ofNormalizedType(wanted), expected) << type.toStdString();
    }
  }
  const ScheduleVisibleCounts all = countVisibleScheduleEvents(*state.events, *state.workspaces, {.includeTaskDue = true}, kNoon);
  // Seven events minus the cancelled one, plus two due items. The three types below account for
  // seven of these eight; the remaining one is the "meeting" event.
  EXPECT_EQ(all.total, 8);
  EXPECT_EQ(all.ofNormalizedType("待办"), 3);  // "focus", "Focus" and the plain one
  EXPECT_EQ(all.ofNormalizedType("重要"), 2);  // "sync" and the closed one
  EXPECT_EQ(all.ofNormalizedType("task_due"), 2);
}

}  // namespace
