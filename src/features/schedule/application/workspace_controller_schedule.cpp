#include "features/schedule/application/workspace_controller_schedule.h"

#include <QHash>
#include <QSet>
#include <QStringView>
#include <algorithm>
#include <cmath>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/boards/application/workspace_controller_boards.h"
#include "features/boards/domain/task_records.h"
#include "workspace/workspace_controller.h"

namespace {

using Actions = WorkspaceControllerScheduleActions;
using Events = std::vector<ScheduleEvent>;

ScheduleActionResult unchanged(const WorkspaceState& state) { return {state, false, std::nullopt}; }

ScheduleActionResult withEvents(const WorkspaceState& state, Events events, bool sort) {
  if (sort) events = sortScheduleEvents(std::move(events));
  return {state.copyWith({.events = makeSharedList(std::move(events))}), true, std::nullopt};
}

const ScheduleEvent* findEvent(const Events& events, const QString& id) {
  for (const ScheduleEvent& event : events) {
    if (event.id == id) return &event;
  }
  return nullptr;
}

// The first event that is not generated and whose id or seriesId is the key.
std::optional<ScheduleEvent> findMaster(const Events& events, const QString& key) {
  for (const ScheduleEvent& event : events) {
    if (!event.generated && (event.id == key || event.seriesId == key)) return event;
  }
  return std::nullopt;
}

int stepDays(const QString& repeat) {
  const QString normalized = normalizeScheduleEventRepeat(repeat);
  if (normalized == QLatin1String("daily")) return 1;
  if (normalized == QLatin1String("weekly")) return 7;
  return 0;
}

bool isGeneratedOf(const ScheduleEvent& event, const QString& key) { return event.generated && event.seriesId == key; }

QString newEventId() { return MicrosIdSource::nextId(QStringLiteral("event")); }

QString nowStamp() { return currentTimestamp(); }

QString dateOrToday(const QString& date) {
  const QString trimmed = date.trimmed();
  return trimmed.isEmpty() ? todayTaskDate() : trimmed;
}

// A wall-clock reading of a local date and time with no zone rules, for
// arithmetic in calendar days and clock time.
QDateTime naive(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

// Where a series split off an old one ends: the old series' end when it has
// one (it was cut there by the user), none when it runs on. `ended` tells
// that the old series ended before `start`: nothing of it is left there.
struct CarriedEnd {
  QString repeatUntil;
  bool ended = false;
};
CarriedEnd carriedSeriesEnd(const ScheduleEvent& oldMaster, const QString& start) {
  const auto until = scheduleDateFromString(oldMaster.repeatUntil);
  if (!until) return {};
  const auto startDate = scheduleDateFromString(start);
  return {formatTaskDate(*until), startDate && *until < *startDate};
}

// The end of a series cut before `day`: the day before, or the series' own
// end when that is earlier already (an occurrence moved past the end must
// not lengthen the series again).
QString seriesCutBefore(const ScheduleEvent& master, const QDate& day) {
  const QDate cut = day.addDays(-1);
  const auto until = scheduleDateFromString(master.repeatUntil);
  return formatTaskDate(until && *until < cut ? *until : cut);
}

// Both texts read as instants in the same millisecond (the editor keeps
// milliseconds only).
bool sameMillisecond(const QString& a, const QString& b) {
  const auto first = parseIsoDateTimeMicros(a.trimmed());
  const auto second = parseIsoDateTimeMicros(b.trimmed());
  auto millis = [](std::int64_t micros) { return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000); };
  return first && second && millis(*first) == millis(*second);
}

// The end time as stored for an event from `date` to `endDate`: one
// before the start stays when the end is on a later day (overnight).
QString endTimeOf(const ScheduleEventInput& input, const QString& date, const QString& endDate) {
  const auto start = scheduleDateFromString(date);
  const auto end = scheduleDateFromString(endDate);
  return normalizeScheduleEventEndTime(input.endTime, input.allDay, input.time, start && end && *end > *start);
}

void appendOccurrences(Events& events, const ScheduleEvent& master, const QDateTime& now) {
  for (ScheduleEvent& occurrence : Actions::buildGeneratedRecurringEvents(master, std::nullopt, std::nullopt, now)) {
    events.push_back(std::move(occurrence));
  }
}

// The number n of an occurrence id "key-rN" of the series `key`, or none.
std::optional<qint64> occurrenceNumber(const QString& id, const QString& key) {
  const qsizetype digits = key.size() + 2;
  if (id.size() <= digits || !id.startsWith(key) || id.at(key.size()) != QLatin1Char('-') ||
      id.at(key.size() + 1) != QLatin1Char('r') || id.at(digits) == QLatin1Char('0')) {
    return std::nullopt;
  }
  bool ok = false;
  const qint64 n = QStringView(id).mid(digits).toLongLong(&ok);
  if (!ok || n < 1) return std::nullopt;
  return n;
}

// A date of the series `key` that lies between its steps: a date the user
// made their own, or deleted, before the series' step changed, kept in the
// series while it does not pass there. Its id is "key-d" and the date it
// belongs to (yyyyMMdd): it never reads as a step ("key-r<n>"), so the
// series never makes that id and no step's id is taken by it, and it tells
// the date as a step's number does (a date moved since shows another).
QString offStepId(const QString& key, const QDate& date) {
  return key + QStringLiteral("-d") + date.toString(QStringLiteral("yyyyMMdd"));
}

std::optional<QDate> offStepDate(const QString& id, const QString& key) {
  const qsizetype at = key.size() + 2;
  if (id.size() != at + 8 || !id.startsWith(key) || id.at(key.size()) != QLatin1Char('-') ||
      id.at(key.size() + 1) != QLatin1Char('d')) {
    return std::nullopt;
  }
  const QDate date = QDate::fromString(id.mid(at), QStringLiteral("yyyyMMdd"));
  if (!date.isValid()) return std::nullopt;
  return date;
}

// The date an occurrence of the series `key` was generated for: n steps
// after the master's date, or the date between its steps its id names (one
// moved since shows another), else its own.
std::optional<QDate> generatedDateOf(const ScheduleEvent& event, const QString& key, const ScheduleEvent& master) {
  const int step = stepDays(master.repeat);
  const auto masterDate = scheduleDateFromString(master.date);
  if (masterDate && step != 0) {
    if (const auto n = occurrenceNumber(event.id, key)) return masterDate->addDays(*n * step);
    if (const auto date = offStepDate(event.id, key)) return date;
  }
  return scheduleDateFromString(event.date);
}

// The dates of the series `key` that the user deleted alone (its cancelled
// markers): the date each marker's occurrence was generated for.
QSet<QDate> cancelledDatesOf(const Events& events, const QString& key, const ScheduleEvent& master) {
  QSet<QDate> dates;
  for (const ScheduleEvent& event : events) {
    if (!event.cancelled || !isGeneratedOf(event, key)) continue;
    if (const auto date = generatedDateOf(event, key, master)) dates.insert(*date);
  }
  return dates;
}

// An occurrence that holds something of the user's own: edited, moved or
// completed alone (a deleted one is a cancelled marker instead).
bool isOwnOccurrence(const ScheduleEvent& event) {
  return event.generated && !event.cancelled && (event.recurrenceException || event.done);
}

// The user's own occurrences of the series `key` and the dates they were
// generated for.
struct OwnOccurrence {
  ScheduleEvent event;
  QDate date;
};
std::vector<OwnOccurrence> ownOccurrencesOf(const Events& events, const QString& key, const ScheduleEvent& master) {
  std::vector<OwnOccurrence> own;
  for (const ScheduleEvent& event : events) {
    if (!isOwnOccurrence(event) || event.seriesId != key) continue;
    if (const auto date = generatedDateOf(event, key, master)) own.push_back({event, *date});
  }
  return own;
}

// The number n of `date` in the series of `master`: n >= 1 steps after its
// start, not past its end; none when the date is no such step.
std::optional<qint64> stepNumberOf(const ScheduleEvent& master, const QDate& date) {
  const int step = stepDays(master.repeat);
  const auto start = scheduleDateFromString(master.date);
  if (step == 0 || !start || master.generated) return std::nullopt;
  const qint64 days = start->daysTo(date);
  if (days <= 0 || days % step != 0) return std::nullopt;
  if (const auto until = scheduleDateFromString(master.repeatUntil); until && date > *until) return std::nullopt;
  return days / step;
}

// The id `date` has in the series of `master`: its step's ("-r<n>"), or,
// for a date after its start and not past its end that is no step (the
// series' step changed), a date between its steps; none before its start,
// past its end or for a series that does not repeat.
struct SeriesPlace {
  QString id;
  bool step = false;
};
std::optional<SeriesPlace> seriesPlaceOf(const ScheduleEvent& master, const QDate& date) {
  const QString key = master.seriesKey();
  if (const auto n = stepNumberOf(master, date)) return SeriesPlace{key + QStringLiteral("-r") + QString::number(*n), true};
  const auto start = scheduleDateFromString(master.date);
  if (master.generated || stepDays(master.repeat) == 0 || !start || date <= *start) return std::nullopt;
  if (const auto until = scheduleDateFromString(master.repeatUntil); until && date > *until) return std::nullopt;
  return SeriesPlace{offStepId(key, date), false};
}

// An occurrence the user made their own, taken over by the series of
// `master` (none: no series goes on) for the date it was generated for:
// renumbered there when that date is one of its steps after its start, a
// date between its steps when the series runs past it without passing
// there (so it stays the series' date, shown once, and goes back on a step
// when the series passes there again), else kept where it is as an event
// of its own. Either way it ends where it did (its end date written as its
// own: it no longer shares the end date of the master it was generated
// from).
ScheduleEvent carriedOccurrence(const OwnOccurrence& own, const ScheduleEvent& oldMaster,
                                const ScheduleEvent* master) {
  const QString endDate = scheduleOwnEndDate(own.event, &oldMaster);
  if (master) {
    if (const auto place = seriesPlaceOf(*master, own.date)) {
      return own.event.copyWith({.id = place->id,
                                 .seriesId = master->seriesKey(),
                                 .endDate = endDate,
                                 .generated = true,
                                 .cancelled = false,
                                 .recurrenceException = true});
    }
  }
  const QString id = newEventId();
  return own.event.copyWith({.id = id,
                             .seriesId = id,
                             .endDate = endDate,
                             .repeat = QStringLiteral("none"),
                             .repeatUntil = QString(),
                             .generated = false,
                             .cancelled = false,
                             .recurrenceException = false});
}

// The cancelled markers that keep `dates` deleted in the series of
// `master`: its occurrence on each date that lies on one of its steps after
// its start and not past its end, and a marker between its steps for each
// such date that is no step (the series' step changed), so the date stays
// deleted when the series passes there again.
Events cancelledMarkersOf(const ScheduleEvent& master, const QSet<QDate>& dates, const QString& now,
                          const QDateTime& nowInstant) {
  std::vector<QDate> sorted(dates.begin(), dates.end());
  std::sort(sorted.begin(), sorted.end());
  Events markers;
  for (const QDate& date : sorted) {
    const auto place = seriesPlaceOf(master, date);
    if (!place) continue;
    if (place->step) {
      for (ScheduleEvent& occurrence : Actions::buildGeneratedRecurringEvents(master, date, date, nowInstant)) {
        markers.push_back(occurrence.copyWith({.cancelled = true, .recurrenceException = true, .updatedAt = now}));
      }
      continue;
    }
    markers.push_back(master.copyWith({.id = place->id,
                                       .seriesId = master.seriesKey(),
                                       .reminderAt = QString(),
                                       .reminderNotifiedAt = QString(),
                                       .date = formatTaskDate(date),
                                       .generated = true,
                                       .cancelled = true,
                                       .recurrenceException = true,
                                       .done = false,
                                       .updatedAt = now}));
  }
  return markers;
}

// A new series' first occurrences, the dates the user deleted from the
// series it continues kept deleted and the occurrences the user made their
// own there (`own`, dated from the old series) in their places.
void appendContinuedSeries(Events& events, const ScheduleEvent& master, const QSet<QDate>& cancelled,
                           const std::vector<OwnOccurrence>& own, const ScheduleEvent& oldMaster,
                           const QString& now, const QDateTime& nowInstant) {
  QSet<QString> taken;
  for (ScheduleEvent& marker : cancelledMarkersOf(master, cancelled, now, nowInstant)) {
    taken.insert(marker.id);
    events.push_back(std::move(marker));
  }
  for (const OwnOccurrence& occurrence : own) {
    ScheduleEvent carried = carriedOccurrence(occurrence, oldMaster, &master);
    taken.insert(carried.id);
    events.push_back(std::move(carried));
  }
  for (ScheduleEvent& occurrence :
       Actions::buildGeneratedRecurringEvents(master, std::nullopt, std::nullopt, nowInstant)) {
    if (!taken.contains(occurrence.id)) events.push_back(std::move(occurrence));
  }
}

// The first date one or more steps after `day` that the user neither
// deleted nor made their own: where a series continues when its first
// occurrence is taken out.
QDate nextKeptStep(const QDate& day, int step, const QSet<QDate>& cancelled, const std::vector<OwnOccurrence>& own) {
  QSet<QDate> taken = cancelled;
  for (const OwnOccurrence& occurrence : own) taken.insert(occurrence.date);
  QDate next = day.addDays(step);
  while (taken.contains(next)) next = next.addDays(step);
  return next;
}

}  // namespace

ScheduleEventInput scheduleEventInputFromFields(const ScheduleEventFields& fields) {
  ScheduleEventInput input;
  input.title = fields.title;
  input.date = fields.date;
  input.time = fields.time;
  input.endDate = fields.endDate;
  input.endTime = fields.endTime;
  input.allDay = fields.allDay;
  input.autoCompleteWhenPastEnd = fields.autoCompleteWhenPastEnd;
  input.description = fields.description;
  input.repeat = fields.repeat;
  input.reminderAt = fields.reminderAt;
  input.type = fields.type;
  return input;
}

void WorkspaceControllerScheduleActions::apply(WorkspaceController& controller, const ScheduleActionResult& result) {
  if (result.changed) controller.apply(result.state, ApplyMode::notifyAndPersist);
}

// --- helpers ---

QString WorkspaceControllerScheduleActions::normalizeReminderAt(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return QString();
  const auto instant = parseIsoInstant(trimmed);
  if (!instant) return QString();
  return instant->hasZone ? isoUtcFromMicros(instant->micros) : isoLocalFromMicros(instant->micros);
}

QString WorkspaceControllerScheduleActions::normalizeOwner(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.compare(QLatin1String("you"), Qt::CaseInsensitive) == 0 ? QString() : trimmed;
}

QTime WorkspaceControllerScheduleActions::timePartsFromString(const QString& text) {
  return scheduleTimeOfDayFromString(text);
}

std::optional<QDateTime> WorkspaceControllerScheduleActions::eventStartDateTime(const ScheduleEvent& event) {
  const auto date = scheduleDateFromString(event.date);
  if (!date) return std::nullopt;
  return localDateTimeOf(*date, event.allDay ? QTime(0, 0) : timePartsFromString(event.time));
}

namespace {

// An event's reminder as a wall-clock distance (calendar days and clock
// time) from its start, read once and laid onto any new start.
struct ReminderShift {
  bool hasZone = false;
  std::int64_t subMillis = 0;
  std::int64_t distanceMs = 0;

  static std::optional<ReminderShift> of(const ScheduleEvent& event) {
    const QString text = event.reminderAt.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const auto reminder = parseIsoInstant(text);
    const auto startDate = scheduleDateFromString(event.date);
    if (!reminder || !startDate) return std::nullopt;
    ReminderShift shift;
    shift.hasZone = reminder->hasZone;
    shift.subMillis = reminder->micros % 1000;
    if (shift.subMillis < 0) shift.subMillis += 1000;
    const QDateTime local = localDateTimeFromMicros(reminder->micros - shift.subMillis);
    const QTime startTime = event.allDay ? QTime(0, 0) : Actions::timePartsFromString(event.time);
    shift.distanceMs = naive(*startDate, startTime).msecsTo(naive(local.date(), local.time()));
    return shift;
  }

  // The reminder of a start on `date` at `time`, and its instant.
  std::optional<std::pair<QString, std::int64_t>> at(const QDate& date, const QTime& time) const {
    const QDateTime moved = naive(date, time).addMSecs(distanceMs);
    const QDateTime local = localDateTimeOf(moved.date(), moved.time());
    if (!local.isValid()) return std::nullopt;
    const std::int64_t micros = local.toMSecsSinceEpoch() * 1000 + subMillis;
    if (hasZone) return std::make_pair(isoUtcFromMicros(micros), micros);
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (subMillis != 0) text += QStringLiteral("%1").arg(subMillis, 3, 10, QLatin1Char('0'));
    return std::make_pair(text, micros);
  }
};

// The events other than `id` (and those `drop` leaves out) copied in their
// order, with where `id` stood, how often it was found and whether the
// copies are in schedule order: an edit of one event puts it back at its
// place in them instead of sorting the whole list.
struct OthersInOrder {
  Events events;
  std::size_t at = 0;
  int found = 0;
  bool inOrder = false;
};

template <typename Drop>
OthersInOrder othersInOrder(const Events& events, const QString& id, std::size_t room, Drop drop) {
  OthersInOrder out;
  out.events.reserve(events.size() + room);
  ScheduleEventOrderCheck order;
  for (const ScheduleEvent& event : events) {
    if (drop(event)) continue;
    if (event.id == id) {
      out.at = out.events.size();
      ++out.found;
      continue;
    }
    order.add(event);
    out.events.push_back(event);
  }
  out.inOrder = order.inOrder();
  return out;
}

}  // namespace

QString WorkspaceControllerScheduleActions::shiftReminderAt(const ScheduleEvent& event, const QString& newDate,
                                                           const QString& newTime) {
  const auto shift = ReminderShift::of(event);
  const auto date = scheduleDateFromString(newDate);
  if (!shift || !date) return QString();
  const auto moved = shift->at(*date, event.allDay ? QTime(0, 0) : timePartsFromString(newTime));
  return moved ? moved->first : QString();
}

QString WorkspaceControllerScheduleActions::shiftEventEndDate(const ScheduleEvent& event, const QString& newDate) {
  return scheduleShiftedEndDate(event, newDate);
}

QString WorkspaceControllerScheduleActions::occurrenceEndDate(const Events& events, const ScheduleEvent& event) {
  if (!event.generated) return scheduleOwnEndDate(event, nullptr);
  const auto master = findMaster(events, event.seriesKey());
  return scheduleOwnEndDate(event, master ? &*master : nullptr);
}

ScheduleEditorRequest WorkspaceControllerScheduleActions::editorRequestFor(const WorkspaceState& state,
                                                                          const ScheduleEvent& event,
                                                                          const QDate& fallback) {
  const Events& events = *state.events;
  ScheduleEditorRequest request;
  request.categories = QStringList(state.scheduleCategories->begin(), state.scheduleCategories->end());
  const auto date = scheduleDateFromString(event.date);
  request.initialDate = date.value_or(fallback);
  request.initialStartTime = scheduleTimeOfDayFromString(event.time);
  request.initialEndDate =
      scheduleDateFromString(occurrenceEndDate(events, event)).value_or(date.value_or(fallback));
  request.initialEndTime = scheduleTimeOfDayFromString(event.endTime);
  request.initialReminderAt = reminderDateTimeFromString(event.reminderAt);
  request.initialTitle = event.title;
  request.initialRepeat = event.repeat;
  if (event.generated) {
    if (const auto master = findMaster(events, event.seriesKey())) request.initialRepeat = master->repeat;
  }
  request.initialType = event.type;
  request.initialDescription = event.description;
  request.initialAllDay = event.allDay;
  request.initialAutoCompleteWhenPastEnd = event.autoCompleteWhenPastEnd;
  request.confirmLabel = QStringLiteral("保存");
  request.dialogTitle = QStringLiteral("编辑日程");
  return request;
}

ScheduleEventInput WorkspaceControllerScheduleActions::editorFieldsOf(const WorkspaceState& state,
                                                                     const ScheduleEvent& event) {
  const ScheduleEditorState editor(editorRequestFor(state, event, Clock::current().nowLocal().date()));
  ScheduleEditorResult answer;
  answer.title = editor.title.trimmed();
  answer.start = editor.start();
  answer.end = editor.end();
  answer.reminderAt = editor.reminderAt;
  answer.repeat = editor.repeat;
  answer.type = editor.type;
  answer.description = editor.description.trimmed();
  answer.allDay = editor.allDay;
  answer.autoCompleteWhenPastEnd = editor.autoCompleteWhenPastEnd;
  ScheduleEventInput input = scheduleEventInputFromFields(scheduleEventFieldsFromResult(answer));
  input.owner = event.owner;
  input.done = event.done;
  return input;
}

namespace {

// --- an edit of a whole series ---

// How far the editor moved a start (or an end): the calendar days its date
// moved; for a timed event the clock distance too (none once all-day); a
// time set anew when the all-day switch was turned off.
struct EditorMove {
  qint64 days = 0;
  std::optional<qint64> ms;
  std::optional<QTime> setTime;

  bool none() const { return days == 0 && (!ms || *ms == 0) && !setTime; }

  static EditorMove between(const QString& fromDate, const QString& fromTime, bool fromAllDay, const QString& toDate,
                            const QString& toTime, bool toAllDay) {
    EditorMove move;
    const auto from = scheduleDateFromString(fromDate);
    const auto to = scheduleDateFromString(toDate);
    if (!from || !to) return move;
    move.days = from->daysTo(*to);
    if (toAllDay) return move;
    if (fromAllDay) {
      move.setTime = Actions::timePartsFromString(toTime);
      return move;
    }
    move.ms = naive(*from, Actions::timePartsFromString(fromTime))
                  .msecsTo(naive(*to, Actions::timePartsFromString(toTime)));
    return move;
  }

  // A start (or end) on `date` at `time` moved as far. `takesTime`: the
  // event takes a time set anew (the date the editor was opened on and
  // the master); another one keeps its own clock.
  std::pair<QDate, QTime> apply(const QDate& date, const QTime& time, bool allDay, bool takesTime) const {
    if (setTime && takesTime) return {date.addDays(days), *setTime};
    if (allDay || !ms) return {date.addDays(days), time};
    const QDateTime at = naive(date, time).addMSecs(*ms);
    return {at.date(), at.time()};
  }
};

// What the user changed in the editor of one date of a series: the answer
// compared with what the editor opened with.
struct EditorChanges {
  bool title = false;
  bool type = false;
  bool description = false;
  bool autoComplete = false;
  bool allDay = false;
  bool repeat = false;
  bool reminder = false;
  EditorMove start;
  EditorMove end;

  static EditorChanges of(const ScheduleEventInput& opened, const ScheduleEventInput& typed) {
    EditorChanges changes;
    changes.title = opened.title.trimmed() != typed.title.trimmed();
    changes.type = normalizeScheduleEventType(opened.type) != normalizeScheduleEventType(typed.type);
    changes.description = opened.description.trimmed() != typed.description.trimmed();
    changes.autoComplete = opened.autoCompleteWhenPastEnd != typed.autoCompleteWhenPastEnd;
    changes.allDay = opened.allDay != typed.allDay;
    changes.repeat = normalizeScheduleEventRepeat(opened.repeat) != normalizeScheduleEventRepeat(typed.repeat);
    const QString before = Actions::normalizeReminderAt(opened.reminderAt);
    const QString after = Actions::normalizeReminderAt(typed.reminderAt);
    changes.reminder = before != after && !sameMillisecond(before, after);
    const QString openedDate = dateOrToday(opened.date);
    const QString typedDate = dateOrToday(typed.date);
    changes.start =
        EditorMove::between(openedDate, opened.time, opened.allDay, typedDate, typed.time, typed.allDay);
    changes.end = EditorMove::between(normalizeScheduleEventEndDate(opened.endDate, openedDate), opened.endTime,
                                      opened.allDay, normalizeScheduleEventEndDate(typed.endDate, typedDate),
                                      typed.endTime, typed.allDay);
    return changes;
  }

  bool moves() const { return !start.none() || !end.none(); }

  // The same changes with every date left where it is: only the fields
  // (and the clock a date that turns timed takes).
  EditorChanges inPlace() const {
    EditorChanges still = *this;
    still.start = EditorMove{.days = 0, .ms = std::nullopt, .setTime = start.setTime};
    still.end = EditorMove{.days = 0, .ms = std::nullopt, .setTime = end.setTime};
    return still;
  }
};

// The reminder of `event` moved as far as its start moved (`start`): the
// same distance from the start in days and clock time; the same text and
// delivery mark when it stays (an all-day switch alone moves nothing).
void moveReminderWith(const ScheduleEvent& event, const EditorMove& start, ScheduleEvent& moved) {
  if (start.days == 0 && (!start.ms || *start.ms == 0)) return;
  const auto shift = ReminderShift::of(event);
  const auto date = scheduleDateFromString(event.date);
  QString text;
  if (shift && date) {
    const auto [day, time] = start.apply(
        *date, event.allDay ? QTime(0, 0) : Actions::timePartsFromString(event.time), event.allDay, false);
    if (const auto at = shift->at(day, time)) text = at->first;
  }
  if (text == event.reminderAt) return;
  moved.reminderAt = text;
  moved.reminderNotifiedAt = QString();
}

// Which of the fields the user changed in the editor a date of the series
// takes: the master and the date the editor was opened on take every one;
// another date the user made their own takes those it still holds as the
// master held them (the user never changed that field on that date) and
// keeps the ones it changed.
struct TakenFields {
  bool title = true;
  bool type = true;
  bool description = true;
  bool autoComplete = true;
  bool allDay = true;
  bool reminder = true;

  static TakenFields all() { return {}; }

  static TakenFields sharedWith(const ScheduleEvent& event, const ScheduleEvent& master) {
    TakenFields taken;
    taken.title = event.title.trimmed() == master.title.trimmed();
    taken.type = normalizeScheduleEventType(event.type) == normalizeScheduleEventType(master.type);
    taken.description = event.description.trimmed() == master.description.trimmed();
    taken.autoComplete = event.autoCompleteWhenPastEnd == master.autoCompleteWhenPastEnd;
    taken.allDay = event.allDay == master.allDay;
    // The reminder as a distance from the start: a date moved alone keeps
    // the series' distance; one the user set or cleared alone has its own.
    const auto own = ReminderShift::of(event);
    const auto series = ReminderShift::of(master);
    taken.reminder = own.has_value() == series.has_value() && (!own || own->distanceMs == series->distanceMs);
    return taken;
  }

  // Whether any field the user changed is taken.
  bool anyOf(const EditorChanges& changes) const {
    return (title && changes.title) || (type && changes.type) || (description && changes.description) ||
           (autoComplete && changes.autoComplete) || (allDay && changes.allDay) || (reminder && changes.reminder);
  }
};

// `event` (the master, or one of the series' dates the user made their own)
// after a whole-series edit: moved as far as the editor moved the start
// and the end, and given the changed fields it takes (`taken`), a changed
// reminder at the distance the editor gave it from the start. A date that
// takes the all-day switch turned off takes the editor's clock too;
// another keeps its own.
ScheduleEvent editedInSeries(const ScheduleEvent& event, const QString& ownEndDate, const EditorChanges& changes,
                             const ScheduleEventInput& typed, const TakenFields& taken, const QString& now) {
  const auto date = scheduleDateFromString(event.date);
  const auto end = scheduleDateFromString(ownEndDate);
  const bool allDay = taken.allDay && changes.allDay ? typed.allDay : event.allDay;
  ScheduleEvent next = event;
  if (date && end) {
    const auto [startDate, startTime] =
        changes.start.apply(*date, Actions::timePartsFromString(event.time), event.allDay, taken.allDay);
    const auto [endDate, endTime] =
        changes.end.apply(*end, Actions::timePartsFromString(event.endTime), event.allDay, taken.allDay);
    next.date = formatTaskDate(startDate);
    next.time = normalizeScheduleEventTime(formatTimeOfDay24(startTime), allDay);
    next.endDate = normalizeScheduleEventEndDate(formatTaskDate(endDate), next.date);
    next.endTime = normalizeScheduleEventEndTime(formatTimeOfDay24(endTime), allDay, next.time, endDate > startDate);
  }
  next.allDay = allDay;
  if (taken.title && changes.title) next.title = typed.title.trimmed();
  if (taken.type && changes.type) next.type = normalizeScheduleEventType(typed.type);
  if (taken.description && changes.description) next.description = typed.description.trimmed();
  if (taken.autoComplete && changes.autoComplete) next.autoCompleteWhenPastEnd = typed.autoCompleteWhenPastEnd;
  if (taken.reminder && changes.reminder) {
    // The reminder as typed, at its distance from the start as typed.
    ScheduleEvent asTyped = event;
    asTyped.date = dateOrToday(typed.date);
    asTyped.time = typed.time;
    asTyped.allDay = typed.allDay;
    asTyped.reminderAt = Actions::normalizeReminderAt(typed.reminderAt);
    next.reminderAt = QString();
    next.reminderNotifiedAt = QString();
    const auto shift = ReminderShift::of(asTyped);
    const auto day = scheduleDateFromString(next.date);
    if (shift && day) {
      if (const auto at = shift->at(*day, next.allDay ? QTime(0, 0) : Actions::timePartsFromString(next.time))) {
        next.reminderAt = at->first;
      }
    }
  } else {
    moveReminderWith(event, changes.start, next);
  }
  next.updatedAt = now;
  return next;
}

// "修改全部" on a date of the series of `master` (or "修改这次及以后" on the
// master itself, or the master dragged to another day): the master takes
// what the user changed in the editor opened on `target` (`changes`,
// `typed`); a moved start or end moves the master, the dates the user
// deleted, edited or ticked alone and the series' end by as much, so each
// keeps its place in the series. The date the editor was opened on, when
// the user made it their own, takes the changes too and stays once; the
// other dates the user made their own take each changed field they still
// hold as the master held it and keep the fields they changed. The plain
// dates are made again from the master. A changed step (每天, 每周) keeps a
// deleted date deleted, and a date of the user's own in its place, also
// where the series no longer passes (between its steps, until it passes
// there again).
Events editedWholeSeries(const Events& events, const ScheduleEvent& target, const ScheduleEvent& master,
                         const EditorChanges& changes, const ScheduleEventInput& typed, const QString& now,
                         const QDateTime& nowInstant) {
  const QString key = master.seriesKey();
  ScheduleEvent edited =
      editedInSeries(master, scheduleOwnEndDate(master, nullptr), changes, typed, TakenFields::all(), now);
  if (changes.repeat) edited.repeat = normalizeScheduleEventRepeat(typed.repeat);
  edited.cancelled = false;
  // The series' end moves with its start.
  const auto oldStart = scheduleDateFromString(master.date);
  const auto newStart = scheduleDateFromString(edited.date);
  const qint64 days = oldStart && newStart ? oldStart->daysTo(*newStart) : 0;
  if (const auto until = scheduleDateFromString(master.repeatUntil); until && days != 0) {
    edited.repeatUntil = formatTaskDate(until->addDays(days));
  }
  const bool repeats = stepDays(edited.repeat) != 0;
  const bool masterEndMoved = edited.endDate != master.endDate;

  // The dates the user deleted alone, where they now fall.
  QSet<QDate> cancelled;
  for (const QDate& date : cancelledDatesOf(events, key, master)) cancelled.insert(date.addDays(days));
  Events markers;
  if (repeats) markers = cancelledMarkersOf(edited, cancelled, now, nowInstant);
  QSet<QString> taken;
  for (const ScheduleEvent& marker : markers) taken.insert(marker.id);

  // The dates the user made their own, moved as far, in their places.
  Events own;
  QSet<QString> ownIds;
  for (const OwnOccurrence& occurrence : ownOccurrencesOf(events, key, master)) {
    ownIds.insert(occurrence.event.id);
    const bool isTarget = occurrence.event.id == target.id;
    const TakenFields fields = isTarget ? TakenFields::all() : TakenFields::sharedWith(occurrence.event, master);
    const bool edits = changes.moves() || fields.anyOf(changes);
    ScheduleEvent moved =
        edits ? editedInSeries(occurrence.event, scheduleOwnEndDate(occurrence.event, &master), changes, typed,
                               fields, now)
              : occurrence.event;
    // Where it ends, written as its own: it may have shared the master's
    // end date, which no longer tells its length once the master changed.
    const QString ownEnd = edits ? moved.endDate : scheduleOwnEndDate(occurrence.event, &master);
    if (!repeats) {
      if (edits || masterEndMoved) moved.endDate = ownEnd;
      own.push_back(std::move(moved));
      continue;
    }
    ScheduleEvent carried = carriedOccurrence({moved, occurrence.date.addDays(days)}, master, &edited);
    carried.endDate = ownEnd;
    if (carried.generated) taken.insert(carried.id);
    own.push_back(std::move(carried));
  }

  Events next;
  next.reserve(events.size() + 8);
  for (const ScheduleEvent& event : events) {
    if (event.id == master.id && !event.generated) {
      next.push_back(edited);
      continue;
    }
    if (isGeneratedOf(event, key)) {
      // Plain dates are made again; the user's own and the markers are
      // placed above (a marker kept as it is without a step).
      if (ownIds.contains(event.id)) continue;
      if (event.cancelled ? repeats : !isOwnOccurrence(event)) continue;
    }
    next.push_back(event);
  }
  for (ScheduleEvent& marker : markers) next.push_back(std::move(marker));
  for (ScheduleEvent& event : own) next.push_back(std::move(event));
  if (repeats) {
    for (ScheduleEvent& occurrence :
         Actions::buildGeneratedRecurringEvents(edited, std::nullopt, std::nullopt, nowInstant)) {
      if (!taken.contains(occurrence.id)) next.push_back(std::move(occurrence));
    }
  }
  return next;
}

// A repeating series whose first date (the master) was dragged `days` days
// on: its start moves, and with it every date the user deleted, edited or
// ticked alone, their reminders and the series' end, as a "修改全部" that
// moves the date does; the plain dates are made again from the new start.
// The list is in schedule order: the others stay as they are and the
// series' dates go to their places, as a sort of the whole list would put
// them (the master where it stood among its equals, the rest after); a
// list out of order is sorted whole.
ScheduleActionResult movedSeries(const WorkspaceState& state, const ScheduleEvent& master, qint64 days,
                                 const QDateTime& nowInstant) {
  const Events& events = *state.events;
  const QString key = master.seriesKey();
  EditorChanges changes;
  changes.start.days = days;
  changes.end.days = days;
  const Events moved = editedWholeSeries(events, master, master, changes, ScheduleEventInput{},
                                         formatTaskTimestamp(nowInstant), nowInstant);
  const auto ofSeries = [&](const ScheduleEvent& event) {
    return (event.id == master.id && !event.generated) || isGeneratedOf(event, key);
  };
  OthersInOrder others = othersInOrder(events, master.id, moved.size(), ofSeries);
  std::size_t masterAt = 0;
  int masters = 0;
  for (const ScheduleEvent& event : events) {
    if (event.id == master.id) {
      ++masters;
    } else if (masters == 0 && !ofSeries(event)) {
      ++masterAt;
    }
  }
  if (masters != 1 || !others.inOrder) return withEvents(state, moved, true);
  Events next = std::move(others.events);
  // editedWholeSeries keeps the master in its place and puts the series'
  // other dates after every other event.
  for (const ScheduleEvent& event : moved) {
    if (!ofSeries(event)) continue;
    const bool isMaster = event.id == master.id && !event.generated;
    insertInScheduleOrder(next, event, isMaster ? masterAt : next.size());
  }
  return withEvents(state, std::move(next), false);
}

}  // namespace

// --- recurrence ---

std::vector<ScheduleEvent> WorkspaceControllerScheduleActions::buildGeneratedRecurringEvents(
    const ScheduleEvent& master, const std::optional<QDate>& rangeStart, const std::optional<QDate>& rangeEnd,
    const QDateTime& now) {
  if (master.generated) return {};
  const int step = stepDays(master.repeat);
  if (step == 0) return {};
  const auto masterDate = scheduleDateFromString(master.date);
  if (!masterDate) return {};
  qint64 first = 1;
  qint64 last = 0;
  if (rangeEnd) {
    if (*rangeEnd < *masterDate) return {};
    const qint64 toStart = rangeStart ? masterDate->daysTo(*rangeStart) : 0;
    if (toStart > 0) first = std::max<qint64>((toStart + step - 1) / step, 1);
    last = masterDate->daysTo(*rangeEnd) / step;
  } else {
    last = step == 1 ? 6 : 4;
  }
  if (const auto until = scheduleDateFromString(master.repeatUntil)) {
    // An end before the master's date yields nothing.
    const qint64 days = masterDate->daysTo(*until);
    if (days < 0) return {};
    last = std::min<qint64>(last, days / step);
  }
  if (last < first) return {};
  const QString key = master.seriesKey();
  const std::int64_t nowMicros = now.toMSecsSinceEpoch() * 1000;
  const std::int64_t todayStartMicros = now.toLocalTime().date().startOfDay().toMSecsSinceEpoch() * 1000;
  const QString bornDelivered = isoLocalFromMicros(nowMicros);
  const auto shift = ReminderShift::of(master);
  const QTime startTime = master.allDay ? QTime(0, 0) : timePartsFromString(master.time);
  std::vector<ScheduleEvent> occurrences;
  occurrences.reserve(static_cast<std::size_t>(last - first + 1));
  for (qint64 n = first; n <= last; ++n) {
    const QDate day = masterDate->addDays(n * step);
    ScheduleEvent occurrence = master;
    occurrence.id = key + QStringLiteral("-r") + QString::number(n);
    occurrence.seriesId = key;
    occurrence.date = formatTaskDate(day);
    occurrence.reminderAt = QString();
    occurrence.reminderNotifiedAt = QString();
    if (shift) {
      if (const auto reminder = shift->at(day, startTime)) {
        occurrence.reminderAt = reminder->first;
        // A reminder that passed before today is not sent (filling in a past
        // range must not flood the user); one due earlier today still is.
        if (reminder->second < todayStartMicros) occurrence.reminderNotifiedAt = bornDelivered;
      }
    }
    occurrence.generated = true;
    occurrence.done = false;
    occurrences.push_back(std::move(occurrence));
  }
  return occurrences;
}

std::vector<ScheduleEvent> WorkspaceControllerScheduleActions::buildGeneratedRecurringEvents(const ScheduleEvent& master) {
  return buildGeneratedRecurringEvents(master, std::nullopt, std::nullopt, Clock::current().nowLocal());
}

ScheduleActionResult WorkspaceControllerScheduleActions::ensureRecurringEventsForRange(const WorkspaceState& state,
                                                                                      const QDate& rangeStart,
                                                                                      const QDate& rangeEnd) {
  if (!rangeStart.isValid() || !rangeEnd.isValid() || rangeEnd < rangeStart) return unchanged(state);
  const Events& events = *state.events;
  // The occurrence numbers each series has ("key-rN"), so a range that is
  // filled in already is told without building or looking up any id.
  QHash<QString, std::vector<qint64>> present;
  for (const ScheduleEvent& event : events) {
    if (!event.generated) continue;
    const QString& key = event.seriesId;
    const qsizetype digits = key.size() + 2;
    if (event.id.size() <= digits || !event.id.startsWith(key) || event.id.at(key.size()) != QLatin1Char('-') ||
        event.id.at(key.size() + 1) != QLatin1Char('r') || event.id.at(digits) == QLatin1Char('0')) {
      continue;
    }
    bool ok = false;
    const qint64 n = QStringView(event.id).mid(digits).toLongLong(&ok);
    if (ok) present[key].push_back(n);
  }
  for (auto it = present.begin(); it != present.end(); ++it) {
    std::sort(it->begin(), it->end());
    it->erase(std::unique(it->begin(), it->end()), it->end());
  }
  QSet<QString> known;
  bool knownBuilt = false;
  const QDateTime now = Clock::current().nowLocal();
  Events added;
  for (const ScheduleEvent& master : events) {
    if (master.generated) continue;
    const int step = stepDays(master.repeat);
    if (step == 0) continue;
    const auto masterDate = scheduleDateFromString(master.date);
    if (!masterDate || rangeEnd < *masterDate) continue;
    const qint64 toStart = masterDate->daysTo(rangeStart);
    const qint64 first = toStart > 0 ? std::max<qint64>((toStart + step - 1) / step, 1) : 1;
    qint64 last = masterDate->daysTo(rangeEnd) / step;
    if (const auto until = scheduleDateFromString(master.repeatUntil)) {
      const qint64 days = masterDate->daysTo(*until);
      if (days < 0) continue;
      last = std::min<qint64>(last, days / step);
    }
    if (last < first) continue;
    if (const auto numbers = present.constFind(master.seriesKey()); numbers != present.constEnd()) {
      const auto from = std::lower_bound(numbers->begin(), numbers->end(), first);
      const auto to = std::upper_bound(numbers->begin(), numbers->end(), last);
      if (to - from == last - first + 1) continue;
    }
    if (!knownBuilt) {
      known.reserve(static_cast<qsizetype>(events.size()));
      for (const ScheduleEvent& event : events) known.insert(event.id);
      knownBuilt = true;
    }
    for (ScheduleEvent& occurrence : buildGeneratedRecurringEvents(master, rangeStart, rangeEnd, now)) {
      if (known.contains(occurrence.id)) continue;
      known.insert(occurrence.id);
      added.push_back(std::move(occurrence));
    }
  }
  if (added.empty()) return unchanged(state);
  Events next = events;
  next.insert(next.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  return withEvents(state, std::move(next), true);
}

// --- events ---

ScheduleActionResult WorkspaceControllerScheduleActions::createEvent(const WorkspaceState& state,
                                                                    const ScheduleEventInput& input) {
  const QString title = input.title.trimmed();
  if (title.isEmpty()) return unchanged(state);
  const QString id = newEventId();
  const QString stamp = nowStamp();
  ScheduleEvent event;
  event.id = id;
  event.seriesId = id;
  event.linkedTaskId = input.linkedTaskId.trimmed();
  event.reminderAt = normalizeReminderAt(input.reminderAt);
  event.date = dateOrToday(input.date);
  event.time = normalizeScheduleEventTime(input.time, input.allDay);
  event.endDate = normalizeScheduleEventEndDate(input.endDate, event.date);
  event.endTime = endTimeOf(input, event.date, event.endDate);
  event.repeat = normalizeScheduleEventRepeat(input.repeat);
  event.type = normalizeScheduleEventType(input.type);
  event.title = title;
  event.owner = normalizeOwner(input.owner);
  event.autoCompleteWhenPastEnd = input.autoCompleteWhenPastEnd;
  event.allDay = input.allDay;
  event.description = input.description.trimmed();
  event.createdAt = stamp;
  event.updatedAt = stamp;
  Events next = *state.events;
  next.push_back(event);
  appendOccurrences(next, event, Clock::current().nowLocal());
  ScheduleActionResult result = withEvents(state, std::move(next), true);
  result.value = id;
  return result;
}

ScheduleActionResult WorkspaceControllerScheduleActions::updateEvent(const WorkspaceState& state, const QString& id,
                                                                    ScheduleRecurringEditScope scope,
                                                                    const ScheduleEventInput& input) {
  const QString title = input.title.trimmed();
  if (title.isEmpty()) return unchanged(state);
  const Events& events = *state.events;
  const ScheduleEvent* found = findEvent(events, id);
  if (!found) return unchanged(state);
  const ScheduleEvent target = *found;
  const QString now = nowStamp();
  const QDateTime nowInstant = Clock::current().nowLocal();
  const QString key = target.seriesKey();
  const std::optional<ScheduleEvent> master = findMaster(events, key);
  // A repeating series edited as a whole takes only what the user changed.
  const bool wholeSeries = target.generated ? scope == ScheduleRecurringEditScope::all && master
                                            : stepDays(target.repeat) != 0 &&
                                                  scope != ScheduleRecurringEditScope::thisOccurrence;
  if (wholeSeries) {
    return withEvents(state,
                      editedWholeSeries(events, target, target.generated ? *master : target,
                                        EditorChanges::of(editorFieldsOf(state, target), input), input, now,
                                        nowInstant),
                      true);
  }

  const ScheduleEvent& base = target;
  // The editor writes a reminder in local time; the same instant as the
  // stored one (which may name a zone) is the same reminder: its text and
  // its delivery mark stay, so it is not sent again.
  const QString typed = normalizeReminderAt(input.reminderAt);
  const bool sameReminder = typed == base.reminderAt.trimmed() || sameMillisecond(typed, base.reminderAt);
  const QString reminder = sameReminder ? base.reminderAt.trimmed() : typed;
  const QString date = dateOrToday(input.date);
  const QString endDate = normalizeScheduleEventEndDate(input.endDate, date);
  const ScheduleEvent edited = base.copyWith({
      .reminderAt = reminder,
      .reminderNotifiedAt = sameReminder ? base.reminderNotifiedAt : QString(),
      .date = date,
      .time = normalizeScheduleEventTime(input.time, input.allDay),
      .endDate = endDate,
      .endTime = endTimeOf(input, date, endDate),
      .repeat = normalizeScheduleEventRepeat(input.repeat),
      .title = title,
      .type = normalizeScheduleEventType(input.type),
      .owner = normalizeOwner(input.owner),
      .done = input.done,
      .autoCompleteWhenPastEnd = input.autoCompleteWhenPastEnd,
      .description = input.description.trimmed(),
      .allDay = input.allDay,
      .updatedAt = now,
  });

  Events next;
  next.reserve(events.size() + 8);
  if (target.generated && scope == ScheduleRecurringEditScope::thisOccurrence) {
    // a. The occurrence alone becomes an exception.
    for (const ScheduleEvent& event : events) {
      if (event.id != target.id) {
        next.push_back(event);
        continue;
      }
      next.push_back(edited.copyWith({.id = target.id, .seriesId = target.seriesId, .repeat = QStringLiteral("none"),
                                      .repeatUntil = QString(), .generated = true, .cancelled = false,
                                      .recurrenceException = true}));
    }
  } else if (target.generated && scope == ScheduleRecurringEditScope::thisAndFuture && master) {
    // b. The old series ends the day before; a new master continues from
    // the edited occurrence.
    const auto targetDate = scheduleDateFromString(target.date);
    if (!targetDate) return unchanged(state);
    const QString cut = seriesCutBefore(*master, *targetDate);
    const QSet<QDate> cancelled = cancelledDatesOf(events, key, *master);
    // The occurrences the user made their own from the edited one on go
    // with the new series (the edited one itself becomes its master).
    std::vector<OwnOccurrence> own;
    for (OwnOccurrence& occurrence : ownOccurrencesOf(events, key, *master)) {
      if (occurrence.event.id != target.id && occurrence.date >= *targetDate) own.push_back(std::move(occurrence));
    }
    if (!own.empty()) {
      // The new series takes what the user changed in the editor; each of
      // those dates takes the changed fields it still holds as the old
      // series did, on its own day.
      const EditorChanges changes = EditorChanges::of(editorFieldsOf(state, target), input).inPlace();
      for (OwnOccurrence& occurrence : own) {
        const TakenFields fields = TakenFields::sharedWith(occurrence.event, *master);
        if (!fields.anyOf(changes)) continue;
        occurrence.event = editedInSeries(occurrence.event, scheduleOwnEndDate(occurrence.event, &*master), changes,
                                          input, fields, now);
      }
    }
    QSet<QString> moving;
    for (const OwnOccurrence& occurrence : own) moving.insert(occurrence.event.id);
    bool masterSeen = false;
    for (const ScheduleEvent& event : events) {
      if (!masterSeen && event.id == master->id && !event.generated) {
        masterSeen = true;
        next.push_back(event.copyWith({.repeatUntil = cut, .updatedAt = now}));
        continue;
      }
      if (moving.contains(event.id)) continue;
      if (isGeneratedOf(event, key) && event.date >= target.date && (!isOwnOccurrence(event) || event.id == target.id)) {
        continue;
      }
      next.push_back(event);
    }
    // The new series ends where the old one did; when the edit moves its
    // start past that end, the edited occurrence stays as a single event.
    // The dates deleted from the old series stay deleted in the new one,
    // and the ones the user made their own keep their places in it.
    const CarriedEnd end = carriedSeriesEnd(*master, edited.date);
    const QString newId = newEventId();
    const ScheduleEvent continuation =
        edited.copyWith({.id = newId,
                         .seriesId = newId,
                         .repeat = end.ended ? QStringLiteral("none") : edited.repeat,
                         .repeatUntil = end.ended || stepDays(edited.repeat) == 0 ? QString() : end.repeatUntil,
                         .generated = false,
                         .cancelled = false});
    next.push_back(continuation);
    appendContinuedSeries(next, continuation, cancelled, own, *master, now, nowInstant);
  } else if (!target.generated && stepDays(target.repeat) != 0 &&
             scope == ScheduleRecurringEditScope::thisOccurrence) {
    // c. The master's own occurrence becomes a single event; the series
    // goes on from a new master at its next step the user neither deleted
    // nor made their own, its later deleted dates kept deleted and the
    // occurrences the user made their own kept in their places.
    const auto targetDate = scheduleDateFromString(target.date);
    if (!targetDate) return unchanged(state);
    const QSet<QDate> cancelled = cancelledDatesOf(events, key, target);
    const std::vector<OwnOccurrence> own = ownOccurrencesOf(events, key, target);
    const QString nextDate = formatTaskDate(nextKeptStep(*targetDate, stepDays(target.repeat), cancelled, own));
    const CarriedEnd end = carriedSeriesEnd(target, nextDate);
    const QString newId = newEventId();
    const ScheduleEvent continuation = target.copyWith({
        .id = newId,
        .seriesId = newId,
        .reminderAt = shiftReminderAt(target, nextDate, target.time),
        .reminderNotifiedAt = QString(),
        .date = nextDate,
        .endDate = shiftEventEndDate(target, nextDate),
        .repeatUntil = end.repeatUntil,
        .generated = false,
        .cancelled = false,
        .recurrenceException = false,
        // Only the date the user ticked is done: the next one is not.
        .done = false,
        .updatedAt = now,
    });
    for (const ScheduleEvent& event : events) {
      if (event.id == target.id) {
        next.push_back(edited.copyWith({.repeat = QStringLiteral("none"), .repeatUntil = QString(), .cancelled = false}));
        continue;
      }
      if (isGeneratedOf(event, key)) continue;
      next.push_back(event);
    }
    // A series that had ended by the next step goes on no further; the
    // occurrences the user made their own stay, each as an event of its own.
    if (!end.ended) {
      next.push_back(continuation);
      appendContinuedSeries(next, continuation, cancelled, own, target, now, nowInstant);
    } else {
      for (const OwnOccurrence& occurrence : own) next.push_back(carriedOccurrence(occurrence, target, nullptr));
    }
  } else {
    // d. A single event, or an occurrence whose master is gone, edited in
    // place (the edited event itself is never dropped). A single event
    // given a repeat gets its first occurrences; occurrences of its key
    // the user made their own or deleted (left from when it repeated) are
    // placed on its steps again, or kept as events of their own where it
    // does not pass.
    const bool regenerates = !edited.generated && stepDays(edited.repeat) != 0;
    Events markers;
    QSet<QString> markerIds;
    std::vector<OwnOccurrence> own;
    QSet<QString> ownIds;
    if (regenerates) {
      markers = cancelledMarkersOf(edited, cancelledDatesOf(events, key, base), now, nowInstant);
      for (const ScheduleEvent& marker : markers) markerIds.insert(marker.id);
      for (OwnOccurrence& occurrence : ownOccurrencesOf(events, key, base)) {
        ownIds.insert(occurrence.event.id);
        own.push_back(std::move(occurrence));
      }
    }
    QSet<QString> ids;
    for (const ScheduleEvent& event : events) {
      if (event.id == base.id) {
        next.push_back(edited.copyWith({.cancelled = false}));
        ids.insert(event.id);
        continue;
      }
      if (isGeneratedOf(event, key) && !event.recurrenceException && !event.done && !event.cancelled) continue;
      if (regenerates && event.cancelled && isGeneratedOf(event, key) && !markerIds.contains(event.id)) continue;
      if (ownIds.contains(event.id)) continue;
      next.push_back(event);
      ids.insert(event.id);
    }
    for (ScheduleEvent& marker : markers) {
      if (ids.contains(marker.id)) continue;
      ids.insert(marker.id);
      next.push_back(std::move(marker));
    }
    for (const OwnOccurrence& occurrence : own) {
      ScheduleEvent carried = carriedOccurrence(occurrence, base, &edited);
      ids.insert(carried.id);
      next.push_back(std::move(carried));
    }
    if (!edited.generated) {
      for (ScheduleEvent& occurrence : buildGeneratedRecurringEvents(edited, std::nullopt, std::nullopt, nowInstant)) {
        if (!ids.contains(occurrence.id)) next.push_back(std::move(occurrence));
      }
    }
  }
  return withEvents(state, std::move(next), true);
}

ScheduleActionResult WorkspaceControllerScheduleActions::deleteEvent(const WorkspaceState& state, const QString& id,
                                                                    ScheduleRecurringDeleteScope scope) {
  const Events& events = *state.events;
  const ScheduleEvent* found = findEvent(events, id);
  if (!found) return unchanged(state);
  const ScheduleEvent target = *found;
  const QString key = target.seriesKey();
  const std::optional<ScheduleEvent> master = findMaster(events, key);
  const QString now = nowStamp();
  Events next;
  next.reserve(events.size());

  if (target.generated && scope == ScheduleRecurringDeleteScope::thisAndFuture && master) {
    const auto targetDate = scheduleDateFromString(target.date);
    if (!targetDate) return unchanged(state);
    const QString cut = seriesCutBefore(*master, *targetDate);
    bool masterSeen = false;
    for (const ScheduleEvent& event : events) {
      if (!masterSeen && event.id == master->id && !event.generated) {
        masterSeen = true;
        next.push_back(event.copyWith({.repeatUntil = cut, .updatedAt = now}));
        continue;
      }
      if (isGeneratedOf(event, key) && event.date >= target.date) continue;
      next.push_back(event);
    }
    return withEvents(state, std::move(next), true);
  }
  if (scope == ScheduleRecurringDeleteScope::all ||
      (!target.generated && scope == ScheduleRecurringDeleteScope::thisAndFuture)) {
    // The whole series, or the single event (itself always included).
    for (const ScheduleEvent& event : events) {
      if (event.id == key || event.id == target.id || isGeneratedOf(event, key)) continue;
      next.push_back(event);
    }
    return withEvents(state, std::move(next), false);
  }
  if (target.generated) {
    // This occurrence (or this and later ones of a series without master):
    // a cancelled marker keeps the id from being generated again.
    for (const ScheduleEvent& event : events) {
      next.push_back(event.id == target.id
                         ? event.copyWith({.cancelled = true, .recurrenceException = true, .updatedAt = now})
                         : event);
    }
    return withEvents(state, std::move(next), false);
  }
  if (stepDays(target.repeat) == 0) {
    for (const ScheduleEvent& event : events) {
      if (event.id == target.id || isGeneratedOf(event, key)) continue;
      next.push_back(event);
    }
    return withEvents(state, std::move(next), false);
  }
  // The master's own occurrence: the series goes on from a new master at
  // its next step the user neither deleted nor made their own; its plain
  // occurrences are made again, the deleted dates stay deleted and the
  // occurrences the user made their own keep their places.
  const auto targetDate = scheduleDateFromString(target.date);
  if (!targetDate) return unchanged(state);
  const QSet<QDate> cancelled = cancelledDatesOf(events, key, target);
  const std::vector<OwnOccurrence> own = ownOccurrencesOf(events, key, target);
  const QString nextDate = formatTaskDate(nextKeptStep(*targetDate, stepDays(target.repeat), cancelled, own));
  const CarriedEnd end = carriedSeriesEnd(target, nextDate);
  const QString newId = newEventId();
  const ScheduleEvent continuation = target.copyWith({
      .id = newId,
      .seriesId = newId,
      .reminderAt = shiftReminderAt(target, nextDate, target.time),
      .reminderNotifiedAt = QString(),
      .date = nextDate,
      .endDate = shiftEventEndDate(target, nextDate),
      .repeatUntil = end.repeatUntil,
      .generated = false,
      .cancelled = false,
      .recurrenceException = false,
      // Only the date the user ticked is done: the next one is not.
      .done = false,
      .updatedAt = now,
  });
  for (const ScheduleEvent& event : events) {
    if (event.id == target.id || isGeneratedOf(event, key)) continue;
    next.push_back(event);
  }
  // A series that had ended by the next step goes on no further; the
  // occurrences the user made their own stay, each as an event of its own.
  if (!end.ended) {
    next.push_back(continuation);
    appendContinuedSeries(next, continuation, cancelled, own, target, now, Clock::current().nowLocal());
  } else {
    for (const OwnOccurrence& occurrence : own) next.push_back(carriedOccurrence(occurrence, target, nullptr));
  }
  return withEvents(state, std::move(next), true);
}

ScheduleActionResult WorkspaceControllerScheduleActions::moveEventToDate(const WorkspaceState& state,
                                                                        const QString& id, const QString& date) {
  const QString day = dateOrToday(date);
  const Events& events = *state.events;
  const ScheduleEvent* found = findEvent(events, id);
  if (!found) return unchanged(state);
  const ScheduleEvent target = *found;
  const QString key = target.seriesKey();
  const QDateTime now = Clock::current().nowLocal();
  const auto from = scheduleDateFromString(target.date);
  const auto to = scheduleDateFromString(day);
  if (!target.generated && stepDays(target.repeat) != 0 && from && to) {
    return movedSeries(state, target, from->daysTo(*to), now);
  }
  // An occurrence stores its master's end date: it moves with its own
  // length, the master's.
  const ScheduleEvent lengthOf =
      target.generated ? target.copyWith({.endDate = occurrenceEndDate(events, target)}) : target;
  const ScheduleEvent moved = target.copyWith({
      .reminderAt = shiftReminderAt(target, day, target.time),
      .reminderNotifiedAt = QString(),
      .date = day,
      .endDate = shiftEventEndDate(lengthOf, day),
      .recurrenceException = target.generated ? true : target.recurrenceException,
      .updatedAt = formatTaskTimestamp(now),
  });
  // A master whose date does not read loses its plain occurrences and
  // expands again from the new date; the dates the user deleted or made
  // their own stay as they are (they cannot be placed on a series that had
  // no date).
  const auto plainOfMaster = [&](const ScheduleEvent& event) {
    return !target.generated && isGeneratedOf(event, key) && !event.cancelled && !isOwnOccurrence(event);
  };
  // The list is in schedule order: the others are copied as they are and
  // only the moved event (and a master's new occurrences) go to their
  // places, as sorting the whole list would put them. A list out of order
  // (or one holding the id twice) is sorted whole.
  OthersInOrder others = othersInOrder(events, target.id, 6, plainOfMaster);
  Events next = std::move(others.events);
  if (others.found == 1 && others.inOrder) {
    insertInScheduleOrder(next, moved, others.at);
    if (!target.generated) {
      for (ScheduleEvent& occurrence : buildGeneratedRecurringEvents(moved, std::nullopt, std::nullopt, now)) {
        if (!findEvent(next, occurrence.id)) insertInScheduleOrder(next, std::move(occurrence), next.size());
      }
    }
    return withEvents(state, std::move(next), false);
  }
  next.clear();
  for (const ScheduleEvent& event : events) {
    if (plainOfMaster(event)) continue;
    next.push_back(event.id == target.id ? moved : event);
  }
  if (!target.generated) {
    for (ScheduleEvent& occurrence : buildGeneratedRecurringEvents(moved, std::nullopt, std::nullopt, now)) {
      if (!findEvent(next, occurrence.id)) next.push_back(std::move(occurrence));
    }
  }
  return withEvents(state, std::move(next), true);
}

ScheduleActionResult WorkspaceControllerScheduleActions::toggleEventDone(const WorkspaceState& state,
                                                                        const QString& id, bool done) {
  const QString now = nowStamp();
  QString linkedTaskId;
  auto toggled = [&](const ScheduleEvent& event) {
    return event.copyWith({.recurrenceException = event.generated ? true : event.recurrenceException,
                           .done = done,
                           .updatedAt = now});
  };
  // As a move: the others copied in their order, the toggled event put at
  // its place (done sorts after the open events of its time); a list out
  // of order, or one holding the id twice, is sorted whole.
  const Events& events = *state.events;
  OthersInOrder others = othersInOrder(events, id, 0, [](const ScheduleEvent&) { return false; });
  Events next = std::move(others.events);
  if (others.found == 1 && others.inOrder) {
    const ScheduleEvent& target = *findEvent(events, id);
    linkedTaskId = target.linkedTaskId.trimmed();
    insertInScheduleOrder(next, toggled(target), others.at);
  } else {
    next = events;
    for (ScheduleEvent& event : next) {
      if (event.id != id) continue;
      event = toggled(event);
      linkedTaskId = event.linkedTaskId.trimmed();
    }
    next = sortScheduleEvents(std::move(next));
  }
  WorkspaceStateChanges changes;
  changes.events = makeSharedList(std::move(next));
  if (!linkedTaskId.isEmpty()) {
    changes.workspaces =
        WorkspaceControllerBoardsActions::applyTaskCompletionToWorkspaces(state.workspaces, done, linkedTaskId);
  }
  return {state.copyWith(changes), true, std::nullopt};
}

ScheduleActionResult WorkspaceControllerScheduleActions::markEventReminderNotified(const WorkspaceState& state,
                                                                                  const QString& id,
                                                                                  const QString& instant) {
  const QString stamp = normalizeReminderAt(instant);
  if (stamp.isEmpty()) return unchanged(state);
  const QString now = nowStamp();
  Events next = *state.events;
  ScheduleEventOrderCheck order;
  for (ScheduleEvent& event : next) {
    if (event.id == id) event = event.copyWith({.reminderNotifiedAt = stamp, .updatedAt = now});
    order.add(event);
  }
  // The mark is no part of the order: a list in order is left as it is
  // (sorting it would give it back unchanged), one out of order is sorted.
  return withEvents(state, std::move(next), !order.inOrder());
}

// --- categories ---

ScheduleActionResult WorkspaceControllerScheduleActions::createCategory(const WorkspaceState& state,
                                                                       const QString& name, const QString& colorHex) {
  const QString normalized = normalizeScheduleCategoryName(name);
  if (normalized.isEmpty()) return unchanged(state);
  QStringList entries(state.scheduleCategories->begin(), state.scheduleCategories->end());
  entries = normalizeScheduleCategories(entries);
  entries << buildScheduleCategoryEntry(normalized, colorHex);
  entries = normalizeScheduleCategories(entries);
  return {state.copyWith({.scheduleCategories = makeSharedList<QString>({entries.begin(), entries.end()})}), true,
          std::nullopt};
}

ScheduleActionResult WorkspaceControllerScheduleActions::updateCategory(const WorkspaceState& state,
                                                                       const QString& previousName,
                                                                       const QString& newName,
                                                                       const QString& colorHex) {
  const QString previous = normalizeScheduleCategoryName(previousName);
  const QString renamed = normalizeScheduleCategoryName(newName);
  if (previous.isEmpty() || renamed.isEmpty()) return unchanged(state);
  const QStringList stored(state.scheduleCategories->begin(), state.scheduleCategories->end());
  if (!scheduleCategoryEntryForName(stored, previous)) return unchanged(state);
  const QString previousLower = previous.toLower();
  QStringList entries;
  for (const QString& entry : stored) {
    entries << (scheduleCategoryEntryName(entry).toLower() == previousLower ? buildScheduleCategoryEntry(renamed, colorHex)
                                                                           : entry);
  }
  entries = normalizeScheduleCategories(entries);
  Events events = *state.events;
  for (ScheduleEvent& event : events) {
    if (event.type.toLower() == previousLower) event.type = renamed;
  }
  return {state.copyWith({.events = makeSharedList(std::move(events)),
                          .scheduleCategories = makeSharedList<QString>({entries.begin(), entries.end()})}),
          true, std::nullopt};
}

ScheduleActionResult WorkspaceControllerScheduleActions::deleteCategory(const WorkspaceState& state,
                                                                       const QString& name) {
  const QString normalized = normalizeScheduleCategoryName(name);
  if (normalized.isEmpty()) return unchanged(state);
  const QString lower = normalized.toLower();
  std::vector<QString> entries;
  for (const QString& entry : *state.scheduleCategories) {
    if (scheduleCategoryEntryName(entry).toLower() != lower) entries.push_back(entry);
  }
  Events events;
  for (const ScheduleEvent& event : *state.events) {
    if (event.type != normalized) events.push_back(event);
  }
  return {state.copyWith({.events = makeSharedList(std::move(events)),
                          .scheduleCategories = makeSharedList(std::move(entries))}),
          true, std::nullopt};
}

ScheduleActionResult WorkspaceControllerScheduleActions::toggleTaskDueEventCompleted(const WorkspaceState& state,
                                                                                    const ScheduleEvent& event,
                                                                                    bool completed) {
  const auto link = scheduleTaskDueEventLink(event);
  if (!link) return unchanged(state);
  WorkspaceStateChanges changes;
  changes.workspaces =
      WorkspaceControllerBoardsActions::applyTaskCompletionToWorkspaces(state.workspaces, completed, link->taskId);
  changes.events = WorkspaceControllerBoardsActions::applyTaskCompletionToEvents(state.events, completed, link->taskId);
  changes.activeWorkspaceId = link->workspaceId;
  changes.activeBoardId = link->boardId;
  return {state.copyWith(changes), true, std::nullopt};
}
