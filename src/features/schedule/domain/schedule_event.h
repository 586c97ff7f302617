#pragma once

// The schedule's records: `ScheduleEvent` and the category entries
// ("name::#RRGGBB"), with the normalising functions every reader and writer
// of events applies and `sortScheduleEvents`, the one order of the event
// list. All functions are pure (apart from reading today's date).
//
// Copies follow the state's pattern: `copyWith` takes a `...Changes` struct
// of optional fields; a field left empty keeps its value.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/storage/json.h"

struct ScheduleEventChanges;
class ScheduleEventReadMemo;

struct ScheduleEvent {
  QString id;
  QString seriesId;
  QString linkedTaskId;
  QString reminderAt;
  QString reminderNotifiedAt;
  QString date;
  QString time;
  QString endDate;
  QString endTime;
  QString repeat = QStringLiteral("none");
  QString repeatUntil;
  bool generated = false;
  bool cancelled = false;
  bool recurrenceException = false;
  QString title;
  QString type;
  QString owner;
  bool done = false;
  bool autoCompleteWhenPastEnd = false;
  QString description;
  bool allDay = false;
  QString createdAt;
  QString updatedAt;

  // Every field except createdAt may be replaced.
  ScheduleEvent copyWith(const ScheduleEventChanges& changes) const;
  // The series key: seriesId when not blank, else id.
  QString seriesKey() const;

  // The 23 keys, values as held.
  Json toJson() const;
  // Normalises every field; throws JsonTypeError on a wrongly typed value
  // or a missing id or title.
  static ScheduleEvent fromJson(const Json& map);
  // fromJson of the object `text` holds, read without the document, when
  // the text is an object of texts, booleans and nulls whose fields have
  // their types (see plain_json::readObject). Nothing otherwise: the caller
  // then parses the text and reads it with fromJson, which reads it or
  // names its fault.
  static std::optional<ScheduleEvent> fromPlainJsonText(std::string_view text);
  // The same, reading many events one after another with `memo`: the same
  // texts, dates and clock times met again are taken from it. The texts'
  // bytes must outlive the memo.
  static std::optional<ScheduleEvent> fromPlainJsonText(std::string_view text, ScheduleEventReadMemo& memo);
  // The event as its JSON form reads back (fromJson of toJson), without the
  // JSON.
  ScheduleEvent readBack() const;

  bool operator==(const ScheduleEvent&) const = default;
};

// What reading thousands of events asks again and again, kept for one read
// on one thread: a calendar's events share a few hundred dates, a few dozen
// clock times, their series' titles and descriptions. Each answer is the
// one the plain reading gives (the local zone is taken as unchanged for the
// read, as the read's zone cache takes it); equal texts are shared.
class ScheduleEventReadMemo {
 public:
  // The text of a JSON string's bytes (without escapes), one per distinct
  // bytes.
  QString text(std::string_view bytes);
  QString time(const QString& text);
  QString endTime(const QString& endTime, const QString& startTime, bool endsOnLaterDay);
  // Nothing when the start date is blank (its end date is then today's).
  // `occurrence`: a generated occurrence's (an earlier end is kept).
  std::optional<QString> endDate(const QString& endDate, const QString& startDate, bool occurrence);
  QString repeat(const QString& text);
  QString type(const QString& text);

 private:
  std::unordered_map<std::string_view, QString> texts_;
  QHash<QString, QString> times_;
  QHash<std::pair<QString, QString>, QString> endTimes_;
  QHash<std::pair<QString, QString>, QString> laterDayEndTimes_;
  QHash<std::pair<QString, QString>, QString> endDates_;
  QHash<std::pair<QString, QString>, QString> occurrenceEndDates_;
  QHash<QString, QString> repeats_;
  QHash<QString, QString> types_;
};

struct ScheduleEventChanges {
  std::optional<QString> id;
  std::optional<QString> seriesId;
  std::optional<QString> linkedTaskId;
  std::optional<QString> reminderAt;
  std::optional<QString> reminderNotifiedAt;
  std::optional<QString> date;
  std::optional<QString> time;
  std::optional<QString> endDate;
  std::optional<QString> endTime;
  std::optional<QString> repeat;
  std::optional<QString> repeatUntil;
  std::optional<bool> generated;
  std::optional<bool> cancelled;
  std::optional<bool> recurrenceException;
  std::optional<QString> title;
  std::optional<QString> type;
  std::optional<QString> owner;
  std::optional<bool> done;
  std::optional<bool> autoCompleteWhenPastEnd;
  std::optional<QString> description;
  std::optional<bool> allDay;
  std::optional<QString> updatedAt;
};

// An ISO-8601 date or date and time as an instant: local time when the text
// names no zone, UTC (with its UTC calendar fields) when it does; none when
// it does not read. Milliseconds are kept, finer digits dropped.
std::optional<QDateTime> scheduleDateTimeFromString(const QString& text);
// The calendar date of that instant (its own fields), or none.
std::optional<QDate> scheduleDateFromString(const QString& text);

QString normalizeScheduleEventTime(const std::optional<QString>& text, bool allDay = false);
// The end time, HH:mm (empty all-day). One that does not follow the start
// becomes the start plus an hour (at most 23:59), unless the event ends on
// a later day (`endsOnLaterDay`): then any readable end time is kept.
QString normalizeScheduleEventEndTime(const std::optional<QString>& endTime, bool allDay, const QString& startTime,
                                      bool endsOnLaterDay = false);
QString normalizeScheduleEventEndDate(const std::optional<QString>& endDate, const QString& startDate);
// The end date of a generated occurrence as read: the same, except that an
// end date before the start is kept. An occurrence stores its master's end
// date, which lies before the occurrence's own date once the series has
// moved on; the occurrence ends as many days after its date as the master
// does (WorkspaceControllerScheduleActions::occurrenceEndDate), and the
// views read an end before the start as the start's own day.
QString normalizeScheduleOccurrenceEndDate(const std::optional<QString>& endDate, const QString& startDate);
QString normalizeScheduleEventRepeat(const std::optional<QString>& text);
QString normalizeScheduleEventType(const std::optional<QString>& text);
int scheduleMinutesFromTime(const std::optional<QString>& text);
QString scheduleTimeFromMinutes(int minutes);
// Sort keys: the date as microseconds (0 when unreadable) and the start
// minute (-1 all-day, 1440 when the time does not split into two numbers).
std::int64_t scheduleEventDateValue(const ScheduleEvent& event);
int scheduleEventTimeValue(const ScheduleEvent& event);
std::vector<ScheduleEvent> sortScheduleEvents(const std::vector<ScheduleEvent>& events);
// The same, moving the events into their order: a copy touches every text
// of every event (thousands of scattered reference counts), a move none.
std::vector<ScheduleEvent> sortScheduleEvents(std::vector<ScheduleEvent>&& events);
// The positions of `events` in that order (the events are not copied).
std::vector<std::size_t> scheduleEventOrder(const std::vector<const ScheduleEvent*>& events);
std::vector<std::size_t> scheduleEventOrder(const std::vector<ScheduleEvent>& events);
// An event's place in that order before its position breaks a tie: its
// date, whether it is done, whether it has a time, and the time.
struct ScheduleEventSortKey {
  std::int64_t date = 0;
  int done = 0;
  int timed = 0;
  int time = 0;
  auto operator<=>(const ScheduleEventSortKey&) const = default;
};
// The keys of many events; each date and time text is read once (a
// calendar has many events per date and few distinct times). Keys may be
// taken on several threads, one of these each, and sorted together.
class ScheduleEventSortKeys {
 public:
  ScheduleEventSortKey of(const ScheduleEvent& event);

 private:
  QHash<QString, std::int64_t> dates_;
  QHash<QString, int> times_;
};
// The positions in order of the events whose keys these are.
std::vector<std::size_t> scheduleEventOrder(const std::vector<ScheduleEventSortKey>& keys);
// Tells, event by event, whether a list is in schedule order: each key is
// compared with the one before (a date or time text equal to the one
// before is not read again).
class ScheduleEventOrderCheck {
 public:
  void add(const ScheduleEvent& event);
  bool inOrder() const { return inOrder_; }

 private:
  bool any_ = false;
  bool inOrder_ = true;
  QString date_;
  QString time_;
  ScheduleEventSortKey last_;
};
// Puts `event` into `events`, a list in schedule order, where a stable
// sort of the list with the event at `position` (a position in the list as
// it is before the insertion) puts it: after the events of a lower key and
// those of its key before `position`, before the rest. The list stays as
// `sortScheduleEvents` would give it, found by binary search instead of
// sorting every event.
void insertInScheduleOrder(std::vector<ScheduleEvent>& events, ScheduleEvent event, std::size_t position);

QString scheduleCategoryEntryName(const std::optional<QString>& text);
QString normalizeScheduleCategoryName(const std::optional<QString>& text);
QString scheduleCategoryEntryColorHex(const QString& entry);
QString normalizeScheduleCategoryColorHex(const std::optional<QString>& color, const QString& name);
QString defaultScheduleCategoryColorHex(const QString& entryOrName);
QString buildScheduleCategoryEntry(const QString& name, const QString& color);
QStringList normalizeScheduleCategories(const QStringList& texts);
std::optional<QString> scheduleCategoryEntryForName(const QStringList& entries, const QString& name);
