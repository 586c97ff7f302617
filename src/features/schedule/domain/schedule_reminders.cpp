/*
 * Decides which events need a reminder now and builds the texts their notifications show. The
 * single-event check and the list scan both read reminder times as UTC microseconds and pass them
 * to one shared rule, which weighs the time, completion and the last notified mark. The scan also
 * resolves the ends of series occurrences and returns copies, so nothing here marks an event as
 * notified. Until a caller stores that mark, the same event comes back as due on the next scan.
 */
#include "features/schedule/domain/schedule_reminders.h"

#include <QStringList>
#include <algorithm>

#include "core/time/date_time_format.h"
#include "core/time/local_zone.h"
#include "features/schedule/domain/schedule_queries.h"

namespace {

std::optional<std::int64_t> instantMicros(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return parseIsoDateTimeMicros(trimmed);
}

// Scaled to microseconds to compare with instantMicros; `now` carries whole milliseconds only.
std::int64_t microsOf(const QDateTime& dateTime) { return dateTime.toMSecsSinceEpoch() * 1000; }

// Whether a live event whose reminder falls at `reminder` is due at `now`;
// with `ends`, an occurrence is completed by the end it runs to.
bool dueAt(const ScheduleEvent& event, std::int64_t reminder, const QDateTime& now,
           const ScheduleSeriesEnds* ends = nullptr) {
  if (reminder > microsOf(now)) return false;
  if (ends ? ends->isCompleted(event, now) : scheduleEventIsCompleted(event, now)) return false;
  // A mark at or after the reminder silences it, and a blank one counts as never notified. With a
  // mark of 09:00:05, a 09:00 reminder stays quiet, but moved to 10:00 it is due again from 10:00.
  const auto notified = instantMicros(event.reminderNotifiedAt);
  return !notified || *notified < reminder;
}

}  // namespace

// Without the event list there is no series master to consult, so completion is judged by the end
// date stored in the event.
bool scheduleReminderIsDue(const ScheduleEvent& event, const QDateTime& now) {
  if (event.cancelled) return false;
  const auto reminder = instantMicros(event.reminderAt);
  return reminder && dueAt(event, *reminder, now);
}

ScheduleReminderScan scanScheduleReminders(const std::vector<ScheduleEvent>& events, const QDateTime& now,
                                           const QSet<QString>& excluded) {
  ScheduleReminderScan scan;
  scan.total = static_cast<int>(events.size());
  // The scan runs on the UI thread at start and every 15 s: the stored times
  // of thousands of events are read through one zone cache, not a local-time
  // call of the C library each, and each reminder time is read once.
  const LocalZoneCache::Scope zoneScope;
  const ScheduleSeriesEnds ends(events);
  // Pointers into `events`, which must stay unchanged during the scan; only events found due are
  // copied.
  std::vector<std::pair<std::int64_t, const ScheduleEvent*>> due;
  for (const ScheduleEvent& event : events) {
    if (event.cancelled) continue;
    const auto reminder = instantMicros(event.reminderAt);
    if (!reminder) continue;
    // Counted before the exclusion and due checks, so events in delivery, completed or already
    // notified are included.
    ++scan.withReminder;
    if (excluded.contains(event.id) || !dueAt(event, *reminder, now, &ends)) continue;
    due.emplace_back(*reminder, &event);
  }
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [micros, event] : due) scan.due.push_back(*event);
  return scan;
}

QString scheduleReminderScanLine(const ScheduleReminderScan& scan, const QDateTime& now) {
  return QStringLiteral("[reminders] scan total=%1 reminder=%2 due=%3 now=%4")
      .arg(scan.total)
      .arg(scan.withReminder)
      .arg(static_cast<int>(scan.due.size()))
      .arg(formatScheduleReminderDateTime(now));
}

// Changing the reminder or its notified mark gives a new id, so a later reminder of the same event
// is told apart from the earlier one.
QString scheduleReminderNotificationId(const ScheduleEvent& event) {
  return event.id + QStringLiteral("::") + event.reminderAt + QStringLiteral("::") + event.reminderNotifiedAt;
}

QString scheduleReminderKindLabel(const ScheduleEvent& event) {
  return scheduleEventHasLinkedTask(event) ? QStringLiteral("任务提醒") : QStringLiteral("日程提醒");
}

QString scheduleReminderNotificationTitle(const ScheduleEvent& event) {
  return scheduleReminderKindLabel(event) + QStringLiteral("：") + event.title;
}

QString scheduleOwnerLabel(const ScheduleEvent& event) {
  const QString owner = event.owner.trimmed();
  return owner.compare(QLatin1String("you"), Qt::CaseInsensitive) == 0 ? QString() : owner;
}

QString reminderNotificationBody(const ScheduleEvent& event) {
  QStringList lines;
  const QString owner = scheduleOwnerLabel(event);
  if (!owner.isEmpty()) lines << owner;
  if (const auto reminder = reminderDateTimeFromString(event.reminderAt)) {
    lines << formatScheduleReminderDateTime(*reminder);
  }
  return lines.join(QLatin1Char('\n'));
}

// Reverses scheduleReminderNotificationId for the event id: "e1::2025-01-06T09:00::" gives "e1".
QString scheduleEventIdFromNotificationId(const QString& notificationId) {
  const qsizetype separator = notificationId.indexOf(QStringLiteral("::"));
  return (separator < 0 ? notificationId : notificationId.left(separator)).trimmed();
}
