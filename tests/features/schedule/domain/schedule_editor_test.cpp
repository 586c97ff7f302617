// The event editor's rules and the reminder's due rule and texts.

#include "features/schedule/domain/schedule_editor.h"

#include <gtest/gtest.h>

#include "core/time/date_time_format.h"
#include "features/schedule/domain/schedule_reminders.h"
#include "support/schedule_test_support.h"

using namespace schedule_test;

namespace {

// Drives the schedule editor and the reminder rules with fixed dates and explicit "now" values, so
// results do not depend on when the tests run. The editor tests build a state from a request,
// change its start, end, title or reminder, then submit and convert the result into the strings an
// event stores. The reminder tests judge single events with the plain due rule, then pass lists
// through the scan, which must agree with that rule, and finally check the notification id and
// texts.
ScheduleEditorRequest request(QTime start, std::optional<QTime> end = std::nullopt) {
  ScheduleEditorRequest r;
  r.categories = defaultCategories();
  r.initialDate = QDate(2025, 1, 6);
  r.initialStartTime = start;
  r.initialEndTime = end;
  return r;
}

TEST(ScheduleEditorState, EndFollowsTheStartByTheRules) {
  // Without an end: one hour later, the hour wrapping on the same end date.
  ScheduleEditorState late(request(QTime(23, 30)));
  // The default end lies before its start here: 23:30 plus an hour gives 00:30, still on the 6th.
  // Moving the start to 23:30 later does carry the end into the 7th, as the second row below
  // expects.
  EXPECT_EQ(late.end(), QDateTime(QDate(2025, 1, 6), QTime(0, 30)));
  struct Row {
    QDateTime newStart;
    QDateTime end;
  };
  const QDate d(2025, 1, 6);
  const Row rows[] = {
      {QDateTime(d, QTime(11, 0)), QDateTime(d, QTime(12, 0))},                 // later than the end: start + 1 h
      {QDateTime(d, QTime(23, 30)), QDateTime(d.addDays(1), QTime(0, 30))},     // into the next day
      {QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(10, 0))},                 // equal: kept
      {QDateTime(d, QTime(8, 0)), QDateTime(d, QTime(10, 0))},                  // earlier: kept
  };
  for (const Row& row : rows) {
    // Each row needs a fresh state, because setStart may move the end and the next row would then
    // compare against that instead of 10:00.
    ScheduleEditorState state(request(QTime(9, 0)));
    state.setStart(row.newStart);
    EXPECT_EQ(state.start(), row.newStart);
    EXPECT_EQ(state.end(), row.end) << row.newStart.toString().toStdString();
  }
  ScheduleEditorState state(request(QTime(9, 0)));
  state.setEnd(QDateTime(d, QTime(7, 0)));  // a hand-set end is not compared
  EXPECT_EQ(state.end(), QDateTime(d, QTime(7, 0)));
}

TEST(ScheduleEditorState, TypeChoicesTitleCheckAndFields) {
  ScheduleEditorRequest r = request(QTime(9, 0));
  EXPECT_EQ(ScheduleEditorState(r).type, "待办");  // "review" reads as 待办
  r.initialType = QStringLiteral("Meeting");
  EXPECT_EQ(ScheduleEditorState(r).type, "待办");  // not a choice: the first
  r.categories = {QStringLiteral("学习::#7B61C9"), QStringLiteral("Sync::#112233")};
  r.initialType = QStringLiteral("SYNC");
  ScheduleEditorState custom(r);
  // The colour after "::" is dropped and "Sync" is offered in lower case.
  EXPECT_EQ(custom.typeChoices, (QStringList{"学习", "sync"}));
  // The older word is translated before the choices are searched. A plain case-insensitive match
  // would have picked "sync" here; instead 重要 is not found and the first choice stands.
  EXPECT_EQ(custom.type, "学习");  // SYNC is the older word for 重要, not among them
  // An empty category list falls back to the three built-in names, so the editor still has a type
  // to choose.
  r.categories = {};
  EXPECT_EQ(ScheduleEditorState(r).typeChoices, (QStringList{"待办", "重要", "紧急"}));

  ScheduleEditorState state(request(QTime(9, 0)));
  state.setTitle(QStringLiteral("   "));
  EXPECT_FALSE(state.submit().has_value());
  EXPECT_EQ(state.titleError(), "请输入标题。");
  state.setTitle(QStringLiteral("  周会 "));
  // Setting a title clears the error at once, without another submit.
  EXPECT_EQ(state.titleError(), "");
  state.description = QStringLiteral(" 说明 ");
  state.reminderAt = QDateTime(QDate(2025, 1, 6), QTime(8, 45));
  const auto result = state.submit();
  ASSERT_TRUE(result.has_value());
  // The padded title and description come out trimmed, while date and time are split into separate
  // texts. The end of 10:00 is the default hour after 09:00.
  const ScheduleEventFields fields = scheduleEventFieldsFromResult(*result);
  EXPECT_EQ(fields.title, "周会");
  EXPECT_EQ(fields.description, "说明");
  EXPECT_EQ(fields.date, "2025-01-06");
  EXPECT_EQ(fields.time, "09:00");
  EXPECT_EQ(fields.endDate, "2025-01-06");
  EXPECT_EQ(fields.endTime, "10:00");
  EXPECT_EQ(fields.reminderAt, "2025-01-06T08:45:00.000");
  // The same state can be submitted again; a removed reminder is stored as an empty text.
  state.reminderAt.reset();
  EXPECT_EQ(scheduleEventFieldsFromResult(*state.submit()).reminderAt, "");
  // Pickers open at the nearest end of their range.
  EXPECT_EQ(clampSchedulePickerDate(QDate(2019, 5, 1)), QDate(2020, 1, 1));
  EXPECT_EQ(clampSchedulePickerDate(QDate(2200, 5, 1)), QDate(2100, 12, 31));
  EXPECT_EQ(clampSchedulePickerDate(QDate(2025, 5, 1)), QDate(2025, 5, 1));
}

TEST(ScheduleReminderRules, DueAtItsMinuteOnceAndNeverWhenCompleted) {
  ScheduleEvent meeting = timed("event-1", "2025-01-06", "09:00", "10:00", "周会");
  meeting.owner = QStringLiteral("QEV");
  meeting.reminderAt = QStringLiteral("2025-01-06T09:00:00.000");
  // The boundary is inclusive: 08:59:59 is too early, 09:00:00 is already due.
  const QDateTime before(QDate(2025, 1, 6), QTime(8, 59, 59));
  const QDateTime at(QDate(2025, 1, 6), QTime(9, 0, 0));
  EXPECT_FALSE(scheduleReminderIsDue(meeting, before));
  EXPECT_TRUE(scheduleReminderIsDue(meeting, at));
  ScheduleEvent delivered = meeting;
  delivered.reminderNotifiedAt = QStringLiteral("2025-01-06T09:00:05.000");
  ScheduleEvent older = meeting;
  // A delivery mark alone does not silence an event. It has to be no older than the reminder:
  // 09:00:05 on the 6th suppresses it, 09:00 on the 5th does not.
  older.reminderNotifiedAt = QStringLiteral("2025-01-05T09:00:00.000");  // a reminder time changed since
  ScheduleEvent done = meeting;
  done.done = true;
  ScheduleEvent cancelled = meeting;
  cancelled.cancelled = true;
  ScheduleEvent autoCompleted = meeting;
  autoCompleted.autoCompleteWhenPastEnd = true;
  ScheduleEvent unreadable = meeting;
  unreadable.reminderAt = QStringLiteral("soon");
  const std::pair<ScheduleEvent, bool> rows[] = {{delivered, false}, {older, true}, {done, false},
                                                 {cancelled, false}, {unreadable, false}};
  for (const auto& [event, due] : rows) EXPECT_EQ(scheduleReminderIsDue(event, at), due);
  // Checked apart from the table because it needs a later time: at 10:00, exactly its end, the
  // event already counts as completed.
  EXPECT_FALSE(scheduleReminderIsDue(autoCompleted, QDateTime(QDate(2025, 1, 6), QTime(10, 0))));

  ScheduleEvent earlier = meeting;
  earlier.id = QStringLiteral("event-0");
  earlier.reminderAt = QStringLiteral("2025-01-06T08:30:00.000");
  // The earlier reminder is passed second, so finding it first shows that the scan orders its
  // results.
  const auto scan = scanScheduleReminders({meeting, earlier, cancelled, unreadable}, at, {});
  ASSERT_EQ(scan.due.size(), 2u);
  EXPECT_EQ(scan.due[0].id, "event-0");
  EXPECT_EQ(scan.total, 4);
  EXPECT_EQ(scan.withReminder, 2);  // the cancelled and the unreadable one do not count
  EXPECT_EQ(scheduleReminderScanLine(scan, at), "[reminders] scan total=4 reminder=2 due=2 now=2025-01-06 09:00");
  // Ids in the last argument are left out of the due list, so just the meeting remains.
  EXPECT_EQ(scanScheduleReminders({meeting, earlier}, at, {QStringLiteral("event-0")}).due.size(), 1u);
}

// The scan reads reminder times through its zone cache; around a clock
// change it finds due exactly the events the plain rule finds due, in the
// order of their reminder instants.
TEST(ScheduleReminderRules, AScanAroundAClockChangeFindsWhatTheRuleFinds) {
  // The reminder texts carry no offset and are read as local time, so the zone must be set before
  // any of them is parsed.
  schedule_test::ScopedTimeZone zone("Europe/Berlin");
  std::vector<ScheduleEvent> events;
  // Every 20 minutes of 2026-03-29 local, across the skipped hour (02:00-03:00).
  for (int minutes = 0; minutes < 6 * 60; minutes += 20) {
    ScheduleEvent event;
    event.id = QStringLiteral("event-%1").arg(minutes);
    event.title = event.id;
    event.date = QStringLiteral("2026-03-29");
    // For example, minutes = 140 gives 02:20, a local time that does not exist on this day.
    event.reminderAt = QStringLiteral("2026-03-29T%1:%2:00.000")
                           .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                           .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    events.push_back(event);
  }
  for (const QTime at : {QTime(1, 50), QTime(2, 30), QTime(3, 10), QTime(4, 0)}) {
    SCOPED_TRACE(at.toString().toStdString());
    const QDateTime now(QDate(2026, 3, 29), at);
    // The plain rule and conversion (no zone cache is current here).
    std::vector<std::pair<std::int64_t, QString>> due;
    for (const ScheduleEvent& event : events) {
      // The parsed value is dereferenced unchecked because an unreadable reminder is not due.
      if (scheduleReminderIsDue(event, now)) due.emplace_back(*parseIsoDateTimeMicros(event.reminderAt), event.id);
    }
    // A skipped time such as 02:20 can resolve to the same instant as a real one an hour away. A
    // stable sort keeps such ties in list order, which the scan must match.
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList expected;
    for (const auto& [instant, id] : due) expected << id;
    QStringList found;
    for (const ScheduleEvent& event : scanScheduleReminders(events, now, {}).due) found << event.id;
    // Without this, two empty lists would agree and prove nothing.
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(found, expected);
  }
}

TEST(ScheduleReminderRules, NotificationTexts) {
  ScheduleEvent meeting = timed("event-1", "2025-01-06", "09:00", "10:00", "周会");
  meeting.owner = QStringLiteral("QEV");
  meeting.reminderAt = QStringLiteral("2025-01-06T09:00:00.000");
  // The reminder text is part of the id, so moving the reminder gives a new notification id.
  EXPECT_EQ(scheduleReminderNotificationId(meeting), "event-1::2025-01-06T09:00:00.000::");
  EXPECT_EQ(scheduleReminderNotificationTitle(meeting), "日程提醒：周会");
  EXPECT_EQ(reminderNotificationBody(meeting), "QEV\n2025-01-06 09:00");
  meeting.linkedTaskId = QStringLiteral(" task-1 ");
  // The owner "You" gets no line in the body, and the linked task changes the title's prefix.
  meeting.owner = QStringLiteral("You");
  EXPECT_EQ(scheduleReminderNotificationTitle(meeting), "任务提醒：周会");
  EXPECT_EQ(reminderNotificationBody(meeting), "2025-01-06 09:00");
  meeting.reminderAt = QStringLiteral("junk");
  EXPECT_EQ(reminderNotificationBody(meeting), "");
  // The event id is the trimmed text before the first "::", the whole text if there is no
  // separator, and empty if nothing precedes it.
  EXPECT_EQ(scheduleEventIdFromNotificationId(" event-1 ::x::y"), "event-1");
  EXPECT_EQ(scheduleEventIdFromNotificationId("event-9"), "event-9");
  EXPECT_EQ(scheduleEventIdFromNotificationId("::x"), "");
}

}  // namespace
