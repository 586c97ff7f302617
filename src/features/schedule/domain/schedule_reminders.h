#pragma once

// Which reminders are due and what their notifications say. Pure: the
// reminder centre of the schedule's presentation runs the scan, sends and
// marks.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <vector>

#include "features/schedule/domain/schedule_event.h"

// Not cancelled; reminderAt reads and is not after `now`; not completed at
// `now`; reminderNotifiedAt does not read or is before the reminder.
bool scheduleReminderIsDue(const ScheduleEvent& event, const QDateTime& now);

struct ScheduleReminderScan {
  int total = 0;         // events in the list
  int withReminder = 0;  // not cancelled, with a readable reminder
  // Due events, earliest reminder first (stable).
  std::vector<ScheduleEvent> due;
};
// The scan over the state's events, leaving out the ids in `excluded`
// (events whose delivery is still under way).
ScheduleReminderScan scanScheduleReminders(const std::vector<ScheduleEvent>& events, const QDateTime& now,
                                           const QSet<QString>& excluded = {});
// "[reminders] scan total=T reminder=R due=D now=yyyy-MM-dd HH:mm".
QString scheduleReminderScanLine(const ScheduleReminderScan& scan, const QDateTime& now);

// id "::" reminderAt "::" reminderNotifiedAt, as stored.
QString scheduleReminderNotificationId(const ScheduleEvent& event);
// "任务提醒" for an event with a linked task, else "日程提醒".
QString scheduleReminderKindLabel(const ScheduleEvent& event);
// Kind label, "：", title.
QString scheduleReminderNotificationTitle(const ScheduleEvent& event);
// The trimmed owner, empty for "you" in any letter case.
QString scheduleOwnerLabel(const ScheduleEvent& event);
// Owner label and reminder time (yyyy-MM-dd HH:mm), the empty ones left
// out, joined by a line feed.
QString reminderNotificationBody(const ScheduleEvent& event);
// The event id of a notification id: the text before the first "::",
// trimmed (the whole id when it holds none).
QString scheduleEventIdFromNotificationId(const QString& notificationId);
