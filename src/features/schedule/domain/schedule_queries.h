#pragma once

// What the schedule's views, editor, category pane and reminders share:
// which events are visible (type filter, search, completed events and the
// display-only task-due items built from board tasks), schedule date and
// time texts, type labels and tones, a day's busy minutes, conflicts and
// load, the days of a week and of a month grid, navigation by view and the
// range labels. Pure functions; "now" is always passed in.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTime>
#include <optional>
#include <vector>

#include "features/boards/domain/task_records.h"
#include "features/schedule/domain/schedule_event.h"

// --- view modes ---

// The calendars of the schedule page, in the order of its view switch.
enum class ScheduleViewMode { year, month, week, day };

// --- task-due items ---

struct ScheduleTaskDueLink {
  QString workspaceId;
  QString boardId;
  QString taskId;
  bool operator==(const ScheduleTaskDueLink&) const = default;
};

// The id begins with "task_due::".
bool isScheduleTaskDueEvent(const ScheduleEvent& event);
// "task_due::" + workspace id + "::" + board id + "::" + task id.
QString scheduleTaskDueEventId(const QString& workspaceId, const QString& boardId, const QString& taskId);
// The id split at every "::": exactly four parts give the link.
std::optional<ScheduleTaskDueLink> scheduleTaskDueEventLink(const ScheduleEvent& event);
// The display-only, all-day event of a task with a due date.
ScheduleEvent scheduleTaskDueEvent(const TaskWorkspace& workspace, const TaskBoard& board, const TaskItem& task);
// The trimmed linkedTaskId is not empty.
bool scheduleEventHasLinkedTask(const ScheduleEvent& event);

// --- visibility ---

struct ScheduleVisibility {
  // Build task-due items (only while the type filter is "all").
  bool includeTaskDue = false;
  QString search;
  bool showCompleted = true;
  // "all" or one category name, compared exactly.
  QString typeFilter = QStringLiteral("all");
};

// The state's events in stored order, then the task-due items of every
// workspace, board and task in order, each kept when not cancelled, of the
// filtered type, not completed at `now` (unless completed ones are shown)
// and matching the trimmed, lower-cased search in title, owner or
// description.
std::vector<ScheduleEvent> visibleScheduleEvents(const std::vector<ScheduleEvent>& events,
                                                 const std::vector<TaskWorkspace>& workspaces,
                                                 const ScheduleVisibility& visibility, const QDateTime& now);
// The visible events whose date is exactly formatScheduleDate(date), in
// schedule order.
std::vector<ScheduleEvent> scheduleEventsForDate(const std::vector<ScheduleEvent>& events,
                                                 const std::vector<TaskWorkspace>& workspaces, const QDate& date,
                                                 const ScheduleVisibility& visibility, const QDateTime& now);
// Visible events bucketed by their date text, each bucket in schedule order:
// one pass for a whole calendar instead of one filter per day.
QHash<QString, std::vector<ScheduleEvent>> scheduleEventsByDate(const std::vector<ScheduleEvent>& visible);
// The same buckets for the given days only (a month grid's 42, a week's 7):
// events and task-due items dated elsewhere are passed over before any of
// them is copied or built, so the cost follows what the days hold.
QHash<QString, std::vector<ScheduleEvent>> scheduleEventsByDateOn(const std::vector<ScheduleEvent>& events,
                                                                  const std::vector<TaskWorkspace>& workspaces,
                                                                  const std::vector<QDate>& days,
                                                                  const ScheduleVisibility& visibility,
                                                                  const QDateTime& now);

// A day of a calendar as its cell draws it: how many visible events the
// day holds, its load colour (scheduleLoadColor of all of them) and the
// first `kept` of them in schedule order, an occurrence with the end it
// runs to. The rest are counted and weighed for the load, never copied: a
// cell shows a few previews and "还有N项目...".
struct ScheduleDaySummary {
  int count = 0;
  QString loadColor;
  std::vector<ScheduleEvent> first;
};
// The summaries of the given days (a month grid's 42, a week's 7), from
// the same visible events and order as scheduleEventsByDateOn.
QHash<QString, ScheduleDaySummary> scheduleDaySummariesOn(const std::vector<ScheduleEvent>& events,
                                                         const std::vector<TaskWorkspace>& workspaces,
                                                         const std::vector<QDate>& days,
                                                         const ScheduleVisibility& visibility, const QDateTime& now,
                                                         int kept);

// How many events are visible, in all and by their type text as stored
// (task-due items under "task_due"), counted without copying any.
struct ScheduleVisibleCounts {
  int total = 0;
  QHash<QString, int> byType;
  // The count of the types that normalise to `normalizedType`.
  int ofNormalizedType(const QString& normalizedType) const;
};
ScheduleVisibleCounts countVisibleScheduleEvents(const std::vector<ScheduleEvent>& events,
                                                 const std::vector<TaskWorkspace>& workspaces,
                                                 const ScheduleVisibility& visibility, const QDateTime& now);

// --- the end an occurrence runs to ---

// `event`'s end date laid onto `newDate`: as many days after it as the
// event ends after its own date (at least none). When a date does not
// read, the end date normalised against `newDate`.
QString scheduleShiftedEndDate(const ScheduleEvent& event, const QString& newDate);
// The end date `event` runs to, given the master of its series (or none).
// A generated occurrence stores its master's end date: it ends as many days
// after its own date as the master does (a plain one always, also where an
// earlier reader cut its end date to its own date; an exception while it
// keeps the master's end date). Any other event: its end date, never
// before its date.
QString scheduleOwnEndDate(const ScheduleEvent& event, const ScheduleEvent* master);

// The masters of the series in a list of events, found once when first
// asked for (the first event that is not generated whose id or seriesId is
// the key), and the ends the list's occurrences run to. The list must
// outlive it.
class ScheduleSeriesEnds {
 public:
  explicit ScheduleSeriesEnds(const std::vector<ScheduleEvent>& events) : events_(events) {}
  const ScheduleEvent* masterOf(const QString& key) const;
  // scheduleOwnEndDate with the event's master in the list.
  QString endDateOf(const ScheduleEvent& event) const;
  // The event with the end date it runs to: what every view, label,
  // completion and reminder reads.
  ScheduleEvent withOwnEnd(const ScheduleEvent& event) const;
  // scheduleEventIsCompleted of the event with its own end.
  bool isCompleted(const ScheduleEvent& event, const QDateTime& reference) const;

 private:
  struct SeriesSpan {
    const ScheduleEvent* master = nullptr;
    std::optional<qint64> days;  // none when its dates do not read
  };
  const std::vector<ScheduleEvent>& events_;
  mutable std::optional<QHash<QString, const ScheduleEvent*>> masters_;
  mutable QHash<QString, SeriesSpan> spans_;
};

// --- completion and minutes ---

// Done; or, with autoCompleteWhenPastEnd, `reference` is at or after the
// end (all-day: the midnight after the date; timed: the date at the end
// minutes, 1440 being the next midnight). An unreadable date never ends.
bool scheduleEventIsCompleted(const ScheduleEvent& event, const QDateTime& reference);
// Minutes since midnight of the normalised start (09:00 when invalid).
int scheduleEventStartMinutes(const ScheduleEvent& event);
// 1440 when the end date is a later day; else the end time, or start + 60.
int scheduleEventEndMinutes(const ScheduleEvent& event);

// --- texts ---

// 2025-01-06; the year unpadded.
QString formatScheduleDate(const QDate& date);
// "周一", ..., "周日".
QString scheduleWeekdayLabel(const QDate& date);
// Weekday label, two spaces, formatScheduleDate.
QString selectedScheduleDateLabel(const QDate& date);
// "全天", "09:00", "09:00 - 10:30" or, ending on a later day, both dates
// with their times.
QString scheduleEventTimeLabel(const ScheduleEvent& event);
// "每天", "每周" or empty.
QString scheduleRepeatLabel(const QString& repeat);
// yyyy-MM-dd HH:mm with the year padded to four digits, in the user's
// local time (an instant read with a zone is shown on the local clock).
QString formatScheduleReminderDateTime(const QDateTime& instant);
QString formatTimeOfDay24(const QTime& time);
// The normalised time's hour and minute (09:00 when invalid).
QTime scheduleTimeOfDayFromString(const QString& text);
// The local time as hour * 60 + minute.
int currentTimeMinutes(const QDateTime& now);
// The trimmed ISO-8601 text as an instant in local time (a text with a zone
// is converted); none when blank or unreadable.
std::optional<QDateTime> reminderDateTimeFromString(const QString& text);

QString scheduleEventTypeLabel(const QString& type);
// "#RRGGBB" of the type's tone.
QString scheduleEventTone(const QString& type);

// --- a day's load ---

struct ScheduleConflictPair {
  ScheduleEvent first;
  ScheduleEvent second;
};
std::vector<ScheduleConflictPair> scheduleConflictPairsForDay(const std::vector<ScheduleEvent>& events);
int scheduleBusyMinutesForDay(const std::vector<ScheduleEvent>& events);
// "空闲", "很满", "较轻" or "忙碌".
QString scheduleLoadLabel(const std::vector<ScheduleEvent>& events);
// "#RRGGBB" of that level.
QString scheduleLoadColor(const std::vector<ScheduleEvent>& events);

// --- days, navigation and labels ---

// Monday to Sunday of the date's week.
std::vector<QDate> scheduleWeekDays(const QDate& date);
// 42 days from the Monday on or before the first of the date's month.
std::vector<QDate> scheduleCalendarDays(const QDate& date);
// A month outside 1..12 rolls into the neighbouring year; the day is
// clamped into the month.
QDate scheduleSafeDate(int year, int month, int day);
// One step (+1 or -1) of the view's size from `date`.
QDate shiftScheduleSelectedDate(const QDate& date, ScheduleViewMode mode, int step);
// The first and last date the view shows around `date`.
std::pair<QDate, QDate> scheduleVisibleRange(const QDate& date, ScheduleViewMode mode);

QString scheduleYearViewLabel(const QDate& date);
QString scheduleMonthViewLabel(const QDate& date);
QString scheduleDayViewLabel(const QDate& date);
QString scheduleWeekRangeLabel(const std::vector<QDate>& days);
QString scheduleActiveRangeLabel(const QDate& date, ScheduleViewMode mode);
QString schedulePreviousTooltip(ScheduleViewMode mode);
QString scheduleNextTooltip(ScheduleViewMode mode);
