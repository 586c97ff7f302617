/*
 * Normalises, sorts and reads or writes schedule events and their category entries. Stored values
 * arrive through fromJson, the faster plain-text reader or readBack; all three fill a StoredEvent
 * and pass it to normalizedEvent, which applies one set of rules for defaults, dates and times. A
 * read memo can be shared between plain reads so that recurring texts are decoded and normalised
 * once. Sorting reduces events to keys of date, done state, all-day state and time, and the order
 * check and the insertion use the same key values. Category entries are texts of the form
 * name::colour, split at the first separator.
 */
#include "features/schedule/domain/schedule_event.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <functional>
#include <numeric>

#include "core/storage/json_fields.h"
#include "core/storage/plain_json_object.h"
#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/boards/domain/task_records.h"

using namespace json_fields;

namespace {

// An absent text and a blank one look the same from here on; callers that must tell them apart
// test the optional first.
QString trimmedOpt(const std::optional<QString>& v) { return v.value_or(QString()).trimmed(); }

}  // namespace

namespace {

std::int64_t msecsOf(const IsoInstant& instant) {
  // Rounds down for times before 1970 too: -1 microsecond gives -1 ms and -1000 gives -1 ms, where
  // plain division would turn -1 into 0 and move it across the epoch.
  return instant.micros >= 0 ? instant.micros / 1000 : -((-instant.micros + 999) / 1000);
}

}  // namespace

std::optional<QDateTime> scheduleDateTimeFromString(const QString& text) {
  const auto instant = parseIsoInstant(text.trimmed());
  if (!instant) return std::nullopt;
  const std::int64_t ms = msecsOf(*instant);
  // A text with a zone comes back as a UTC date-time; one without is expressed in the machine's
  // local time.
  if (instant->hasZone) return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
  return QDateTime::fromMSecsSinceEpoch(ms);
}

std::optional<QDate> scheduleDateFromString(const QString& text) {
  const auto instant = parseIsoInstant(text.trimmed());
  if (!instant) return std::nullopt;
  const std::int64_t ms = msecsOf(*instant);
  // With a zone, the day is the UTC day, which may differ from the day written:
  // 2024-05-01T23:30-02:00 gives 2 May. Without a zone it is the local day.
  if (instant->hasZone) return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).date();
  return localDateOfMSecs(ms);
}

namespace {

// The minute of the day of "H:M" (one or two ASCII digits each, nothing
// around them once trimmed), or nothing; 09:00 for a blank text.
std::optional<int> clockMinutes(const std::optional<QString>& text) {
  const QString t = trimmedOpt(text);
  // Blank is a valid answer of 540 here, while nothing means that the text is there but does not
  // read. The end time rule depends on that difference.
  if (t.isEmpty()) return 9 * 60;
  const qsizetype colon = t.indexOf(QLatin1Char(':'));
  // A missing colon gives -1 and fails the first test. The other tests hold each side to one or
  // two characters, so the values below cannot overflow.
  if (colon < 1 || colon > 2 || t.size() - colon - 1 < 1 || t.size() - colon - 1 > 2) return std::nullopt;
  int values[2] = {0, 0};
  for (qsizetype i = 0; i < t.size(); ++i) {
    if (i == colon) continue;
    const char16_t c = t.at(i).unicode();
    // A second colon fails here as well, because only the first one is skipped. "9:5" passes and
    // gives 9 * 60 + 5 = 545.
    if (c < u'0' || c > u'9') return std::nullopt;
    int& value = values[i < colon ? 0 : 1];
    value = value * 10 + (c - u'0');
  }
  if (values[0] > 23 || values[1] > 59) return std::nullopt;
  return values[0] * 60 + values[1];
}

// The minute of the day a time normalises to (09:00 when it does not read).
int normalizedMinutes(const std::optional<QString>& text) { return clockMinutes(text).value_or(9 * 60); }

}  // namespace

// An all-day event has no time at all. Otherwise the result is a two-digit time: "7:5" becomes
// "07:05", and "25:00" does not read and becomes "09:00".
QString normalizeScheduleEventTime(const std::optional<QString>& text, bool allDay) {
  if (allDay) return QString();
  return scheduleTimeFromMinutes(normalizedMinutes(text));
}

int scheduleMinutesFromTime(const std::optional<QString>& text) { return normalizedMinutes(text); }

QString scheduleTimeFromMinutes(int minutes) {
  // The clamp holds results within the day. An end one hour after 23:30 would be minute 1470 and
  // becomes 23:59 instead of wrapping to the next morning.
  const int m = std::clamp(minutes, 0, 1439);
  return twoDigits(m / 60) + QLatin1Char(':') + twoDigits(m % 60);
}

QString normalizeScheduleEventEndTime(const std::optional<QString>& endTime, bool allDay, const QString& startTime,
                                      bool endsOnLaterDay) {
  if (allDay) return QString();
  // The start may be given as stored text; it is normalised here, so callers need not do it first.
  const int start = normalizedMinutes(startTime);
  if (!trimmedOpt(endTime).isEmpty()) {
    const std::optional<int> end = clockMinutes(endTime);
    // Overnight: any time of the end's own day follows the start.
    if (end && endsOnLaterDay) return scheduleTimeFromMinutes(*end);
    // Here end is empty only when the text does not read, and it then counts as 09:00. With a
    // start of 08:00 that gives 09:00; with a start of 10:00 it is not later, and the line below
    // gives 11:00.
    if (start < end.value_or(9 * 60)) return scheduleTimeFromMinutes(end.value_or(9 * 60));
  }
  // Reached for a blank end or one not after the start on the same day: 10:00 with an end of 09:30
  // or 10:00 gives 11:00.
  return scheduleTimeFromMinutes(start + 60);
}

namespace {

// The end date read as a calendar date; blank or unreadable gives the start
// date (today when blank), an earlier one too unless `keepEarlier`.
QString endDateOnOrAfter(const std::optional<QString>& endDate, const QString& startDate, bool keepEarlier) {
  QString base = startDate.trimmed();
  // An end date needs a day to fall back on, so a blank start is replaced by today. The answer
  // then depends on the day of the call, which is why ScheduleEventReadMemo::endDate does not keep
  // it.
  if (base.isEmpty()) base = todayTaskDate();
  const QString end = trimmedOpt(endDate);
  if (end.isEmpty()) return base;
  const auto baseDate = scheduleDateFromString(base);
  const auto endDay = scheduleDateFromString(end);
  // The fallback is the trimmed start text as written, even when that text itself does not read as
  // a date.
  if (!baseDate || !endDay) return base;
  if (*endDay < *baseDate && !keepEarlier) return base;
  // An accepted end is formatted again from its calendar day, so a time part in the stored text is
  // lost.
  return formatTaskDate(*endDay);
}

}  // namespace

QString normalizeScheduleEventEndDate(const std::optional<QString>& endDate, const QString& startDate) {
  return endDateOnOrAfter(endDate, startDate, false);
}

// For occurrences of a series. With a start of 2024-05-08 and a stored end of 2024-05-02, this
// keeps 2 May, while normalizeScheduleEventEndDate would answer 8 May.
QString normalizeScheduleOccurrenceEndDate(const std::optional<QString>& endDate, const QString& startDate) {
  return endDateOnOrAfter(endDate, startDate, true);
}

QString normalizeScheduleEventRepeat(const std::optional<QString>& text) {
  const QString t = trimmedOpt(text).toLower();
  // The comparison is on lowercase text, so " Weekly " gives "weekly"; blank and unknown values
  // fall to "none".
  if (t == QLatin1String("daily") || t == QLatin1String("weekly")) return t;
  return QStringLiteral("none");
}

QString scheduleCategoryEntryName(const std::optional<QString>& text) {
  const QString t = trimmedOpt(text);
  if (t.isEmpty()) return QString();
  const qsizetype sep = t.indexOf(QLatin1String("::"));
  // Cuts at the first separator: "Work::#112233" gives "Work". An entry that starts with the
  // separator has an empty name, which callers treat as no category.
  if (sep >= 0) return t.left(sep).trimmed();
  return t;
}

QString normalizeScheduleCategoryName(const std::optional<QString>& text) {
  const QString n = scheduleCategoryEntryName(text).trimmed();
  if (n.isEmpty()) return QString();
  const QString lower = n.toLower();
  // Only these four names are folded to lowercase. Others keep their letters, so "Work" stays
  // "Work" and comparisons between names must ignore case themselves.
  if (lower == QLatin1String("focus") || lower == QLatin1String("sync") || lower == QLatin1String("personal") ||
      lower == QLatin1String("review")) {
    return lower;
  }
  return n;
}

// Maps the four built-in English names to the three Chinese labels, so events stored with either
// spelling end up with the same type: "Personal" gives 紧急, and both "focus" and "review" give 待办.
// Names outside the fixed ones pass through with their case kept.
QString normalizeScheduleEventType(const std::optional<QString>& text) {
  const QString n = normalizeScheduleCategoryName(text);
  const QString lower = n.toLower();
  if (n.isEmpty()) return QStringLiteral("待办");
  if (lower == QLatin1String("task_due")) return QStringLiteral("task_due");
  if (lower == QLatin1String("focus") || lower == QLatin1String("review")) return QStringLiteral("待办");
  if (lower == QLatin1String("sync")) return QStringLiteral("重要");
  if (lower == QLatin1String("personal")) return QStringLiteral("紧急");
  return n;
}

QString defaultScheduleCategoryColorHex(const QString& entryOrName) {
  const QString name = scheduleCategoryEntryName(entryOrName).toLower();
  if (name == QStringLiteral("待办")) return QStringLiteral("#2D68C4");
  if (name == QStringLiteral("重要")) return QStringLiteral("#C48A2D");
  if (name == QStringLiteral("紧急")) return QStringLiteral("#C63B3B");
  if (name == QLatin1String("focus")) return QStringLiteral("#1D7F88");
  if (name == QLatin1String("sync")) return QStringLiteral("#C48A2D");
  if (name == QLatin1String("personal")) return QStringLiteral("#C16455");
  // Names without a colour of their own, "review" among them, share the blue of 待办.
  return QStringLiteral("#2D68C4");
}

QString normalizeScheduleCategoryColorHex(const std::optional<QString>& color, const QString& name) {
  // Uppercasing comes before the match, since the pattern accepts only capital hex digits:
  // "#c63b3b" is kept as "#C63B3B". Short forms such as "#ABC" fail and give the default colour of
  // the name.
  const QString c = trimmedOpt(color).toUpper();
  static const QRegularExpression pattern(QStringLiteral("^#[0-9A-F]{6}$"));
  if (pattern.match(c).hasMatch()) return c;
  return defaultScheduleCategoryColorHex(name);
}

QString scheduleCategoryEntryColorHex(const QString& entry) {
  const QString t = entry.trimmed();
  const qsizetype sep = t.indexOf(QLatin1String("::"));
  if (sep < 0) return defaultScheduleCategoryColorHex(t);
  // The text after the separator must be a full colour, or the name's default is used:
  // "focus::red" gives #1D7F88.
  return normalizeScheduleCategoryColorHex(t.mid(sep + 2), scheduleCategoryEntryName(t));
}

// Builds an entry that the splitting functions above can read back. A blank name gives an empty
// text, and a colour that does not read is replaced: "Focus" with "red" gives "focus::#1D7F88".
QString buildScheduleCategoryEntry(const QString& name, const QString& color) {
  const QString n = normalizeScheduleCategoryName(name);
  if (n.trimmed().isEmpty()) return QString();
  return n + QStringLiteral("::") + normalizeScheduleCategoryColorHex(color, n);
}

QStringList normalizeScheduleCategories(const QStringList& texts) {
  QStringList out;
  QSet<QString> seen;
  for (const auto& text : texts) {
    const QString n = normalizeScheduleCategoryName(text);
    if (n.trimmed().isEmpty()) continue;
    const QString key = n.toLower();
    // The first entry of a name wins, with its spelling and colour. "Work::#111111" followed by
    // "work::#222222" leaves only the first.
    if (seen.contains(key)) continue;
    seen.insert(key);
    const QString t = text.trimmed();
    const qsizetype sep = t.indexOf(QLatin1String("::"));
    const QString color = sep >= 0 ? normalizeScheduleCategoryColorHex(t.mid(sep + 2), n)
                                   : defaultScheduleCategoryColorHex(n);
    // Each entry leaves with an explicit colour, including those that came in as a bare name,
    // while the order of the input is kept.
    out.push_back(n + QStringLiteral("::") + color);
  }
  return out;
}

// Compares names without regard to case and returns the matching entry as it stands in the list,
// colour included. The name argument may itself be a whole entry, because its colour part is cut
// off first.
std::optional<QString> scheduleCategoryEntryForName(const QStringList& entries, const QString& name) {
  const QString n = normalizeScheduleCategoryName(name).toLower();
  for (const auto& entry : entries) {
    if (scheduleCategoryEntryName(entry).toLower() == n) return entry;
  }
  return std::nullopt;
}

std::int64_t scheduleEventDateValue(const ScheduleEvent& event) {
  // An unreadable date counts as 0, so it still has a fixed place in the order and sorts ahead of
  // dates with a positive value.
  return parseIsoDateTimeMicros(event.date).value_or(0);
}

int scheduleEventTimeValue(const ScheduleEvent& event) {
  // -1 lies before midnight's 0, and the 1440 used below lies just past the last minute of a day,
  // 1439. A time of 09:30 gives 570.
  if (event.allDay) return -1;
  const QStringList parts = normalizeScheduleEventTime(event.time).split(QLatin1Char(':'));
  if (parts.size() != 2) return 1440;
  bool okH = false;
  bool okM = false;
  const int h = parts[0].toInt(&okH);
  const int m = parts[1].toInt(&okM);
  if (!okH || !okM) return 1440;
  return h * 60 + m;
}

std::vector<ScheduleEvent> sortScheduleEvents(const std::vector<ScheduleEvent>& events) {
  // The explicit copy is a temporary and so selects the overload that moves. Passing events
  // directly would call this same function again without end.
  return sortScheduleEvents(std::vector<ScheduleEvent>(events));
}

std::vector<ScheduleEvent> sortScheduleEvents(std::vector<ScheduleEvent>&& events) {
  // The order has to be complete before the first move, as the keys are read from the events. Each
  // position occurs once in it, so no event is moved twice.
  const std::vector<std::size_t> order = scheduleEventOrder(events);
  std::vector<ScheduleEvent> out;
  out.reserve(events.size());
  for (const std::size_t i : order) out.push_back(std::move(events[i]));
  return out;
}

std::vector<std::size_t> scheduleEventOrder(const std::vector<ScheduleEvent>& events) {
  std::vector<const ScheduleEvent*> pointers;
  pointers.reserve(events.size());
  // The pointers refer into the caller's vector and are used only within this call.
  for (const ScheduleEvent& event : events) pointers.push_back(&event);
  return scheduleEventOrder(pointers);
}

// Works out an event's sort key, parsing each distinct date and time text once per instance.
// Events of a list often share both, so one instance should serve the whole pass.
ScheduleEventSortKey ScheduleEventSortKeys::of(const ScheduleEvent& e) {
  auto date = dates_.constFind(e.date);
  if (date == dates_.constEnd()) date = dates_.insert(e.date, scheduleEventDateValue(e));
  int time = -1;
  // All-day events stay out of the time table. It is keyed by the text alone, so a -1 stored for
  // one of them would be handed to a timed event with the same text.
  if (!e.allDay) {
    auto found = times_.constFind(e.time);
    if (found == times_.constEnd()) found = times_.insert(e.time, scheduleEventTimeValue(e));
    time = *found;
  }
  // The values follow the field order of the key: date, done, timed, time. An open event gets 0
  // and a done one 1; an all-day event gets 0 and a timed one 1.
  return {*date, e.done ? 1 : 0, e.allDay ? 0 : 1, time};
}

std::vector<std::size_t> scheduleEventOrder(const std::vector<ScheduleEventSortKey>& keys) {
  // Sorted as (key, position) pairs side by side in memory.
  std::vector<std::pair<ScheduleEventSortKey, std::size_t>> sorted;
  sorted.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) sorted.emplace_back(keys[i], i);
  // std::sort may reorder equal elements, but the position is the second part of each pair and
  // decides ties. Events with equal keys therefore keep their input order.
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::size_t> order;
  order.reserve(sorted.size());
  for (const auto& entry : sorted) order.push_back(entry.second);
  return order;
}

// Takes the events one by one in list order and compares each key with the one before. It starts
// from the last key, so the date and time values are parsed again only when their texts change.
void ScheduleEventOrderCheck::add(const ScheduleEvent& event) {
  ScheduleEventSortKey key = last_;
  if (!any_ || event.date != date_) {
    date_ = event.date;
    key.date = scheduleEventDateValue(event);
  }
  key.done = event.done ? 1 : 0;
  key.timed = event.allDay ? 0 : 1;
  if (event.allDay) {
    key.time = -1;
  } else if (!any_ || event.time != time_ || last_.timed == 0) {
    time_ = event.time;
    key.time = scheduleEventTimeValue(event);
  }
  // Equal keys count as in order. Once a step goes backwards the flag stays false, whatever
  // follows.
  if (any_ && key < last_) inOrder_ = false;
  any_ = true;
  last_ = key;
}

// Needs events already in schedule order, since both searches halve the range. The wished position
// is honoured only among events with an equal key. If those stand at 2, 3 and 4, lower is 2 and
// upper is 5, so a wish of 0 gives 2, 3 stays 3, and 9 gives 5.
void insertInScheduleOrder(std::vector<ScheduleEvent>& events, ScheduleEvent event, std::size_t position) {
  ScheduleEventSortKeys keysOf;
  // The key is taken before the event is moved into the list; afterwards its texts could be empty.
  const ScheduleEventSortKey key = keysOf.of(event);
  const auto lower = std::partition_point(events.begin(), events.end(),
                                          [&](const ScheduleEvent& each) { return keysOf.of(each) < key; });
  const auto upper =
      std::partition_point(lower, events.end(), [&](const ScheduleEvent& each) { return !(key < keysOf.of(each)); });
  // Limiting the position to the size keeps the iterator within the vector before it is clamped.
  const auto at = events.begin() + static_cast<std::ptrdiff_t>(std::min(position, events.size()));
  events.insert(std::clamp(at, lower, upper), std::move(event));
}

std::vector<std::size_t> scheduleEventOrder(const std::vector<const ScheduleEvent*>& events) {
  // One key maker serves the whole list, so dates and times that recur are parsed once.
  ScheduleEventSortKeys keysOf;
  std::vector<ScheduleEventSortKey> keys;
  keys.reserve(events.size());
  for (const ScheduleEvent* e : events) keys.push_back(keysOf.of(*e));
  return scheduleEventOrder(keys);
}

// An event without a series id forms a series of its own under its id, so callers can group by
// this key without a special case.
QString ScheduleEvent::seriesKey() const { return seriesId.trimmed().isEmpty() ? id : seriesId; }

// Applies only the changes that are present; an empty text that is present clears the field.
// Values are taken as given, without the reader's normalisation, which readBack applies. createdAt
// is not among the changes handled here, so the copy keeps it.
ScheduleEvent ScheduleEvent::copyWith(const ScheduleEventChanges& c) const {
  ScheduleEvent e = *this;
  if (c.id) e.id = *c.id;
  if (c.seriesId) e.seriesId = *c.seriesId;
  if (c.linkedTaskId) e.linkedTaskId = *c.linkedTaskId;
  if (c.reminderAt) e.reminderAt = *c.reminderAt;
  if (c.reminderNotifiedAt) e.reminderNotifiedAt = *c.reminderNotifiedAt;
  if (c.date) e.date = *c.date;
  if (c.time) e.time = *c.time;
  if (c.endDate) e.endDate = *c.endDate;
  if (c.endTime) e.endTime = *c.endTime;
  if (c.repeat) e.repeat = *c.repeat;
  if (c.repeatUntil) e.repeatUntil = *c.repeatUntil;
  if (c.generated) e.generated = *c.generated;
  if (c.cancelled) e.cancelled = *c.cancelled;
  if (c.recurrenceException) e.recurrenceException = *c.recurrenceException;
  if (c.title) e.title = *c.title;
  if (c.type) e.type = *c.type;
  if (c.owner) e.owner = *c.owner;
  if (c.done) e.done = *c.done;
  if (c.autoCompleteWhenPastEnd) e.autoCompleteWhenPastEnd = *c.autoCompleteWhenPastEnd;
  if (c.description) e.description = *c.description;
  if (c.allDay) e.allDay = *c.allDay;
  if (c.updatedAt) e.updatedAt = *c.updatedAt;
  return e;
}

// The key names must stay equal to those in fromJson and in kNames of readPlainEvent. A field
// added here but not there would be written and then lost on the next read.
Json ScheduleEvent::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["seriesId"] = jsonText(seriesId);
  m["linkedTaskId"] = jsonText(linkedTaskId);
  m["reminderAt"] = jsonText(reminderAt);
  m["reminderNotifiedAt"] = jsonText(reminderNotifiedAt);
  m["date"] = jsonText(date);
  m["time"] = jsonText(time);
  m["endDate"] = jsonText(endDate);
  m["endTime"] = jsonText(endTime);
  m["repeat"] = jsonText(repeat);
  m["repeatUntil"] = jsonText(repeatUntil);
  m["generated"] = generated;
  m["cancelled"] = cancelled;
  m["recurrenceException"] = recurrenceException;
  m["title"] = jsonText(title);
  m["type"] = jsonText(type);
  m["owner"] = jsonText(owner);
  m["done"] = done;
  m["autoCompleteWhenPastEnd"] = autoCompleteWhenPastEnd;
  m["description"] = jsonText(description);
  m["allDay"] = allDay;
  m["createdAt"] = jsonText(createdAt);
  m["updatedAt"] = jsonText(updatedAt);
  return m;
}

namespace {

// An event's values as stored, before the reader's normalisations; absent
// ones (nothing) take the reader's defaults.
struct StoredEvent {
  // readBack fills this struct by position. The order of the members must match its list, as two
  // swapped members of the same type would still compile.
  QString id;
  QString title;
  std::optional<QString> seriesId, linkedTaskId, reminderAt, reminderNotifiedAt, date, time, endDate, endTime,
      repeat, repeatUntil, type, owner, description, createdAt, updatedAt;
  std::optional<bool> generated, cancelled, recurrenceException, done, autoCompleteWhenPastEnd, allDay;
};

// With `memo`, the answers for the dates, times, repeat and type come from
// it (the same as the plain calls').
ScheduleEvent normalizedEvent(const StoredEvent& v, ScheduleEventReadMemo* memo = nullptr) {
  auto text = [](const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); };
  ScheduleEvent e;
  e.id = v.id;
  e.title = v.title;
  e.seriesId = text(v.seriesId);
  e.linkedTaskId = text(v.linkedTaskId);
  e.reminderAt = text(v.reminderAt);
  e.reminderNotifiedAt = text(v.reminderNotifiedAt);
  // Date, all-day and generated are set first because the two lambdas below read them from e. Only
  // an absent date becomes today; a stored blank one stays blank.
  e.date = v.date ? v.date->trimmed() : todayTaskDate();
  e.allDay = v.allDay.value_or(false);
  e.generated = v.generated.value_or(false);
  // An occurrence's end date is its master's, earlier than its own date
  // once the series has moved on: it is kept as stored, or the occurrence
  // would lose the master's length and every first save after a start
  // would rewrite it.
  const auto endDateOf = [&e](const std::optional<QString>& endDate) {
    return e.generated ? normalizeScheduleOccurrenceEndDate(endDate, e.date)
                       : normalizeScheduleEventEndDate(endDate, e.date);
  };
  // An event that ends on a later day keeps an end time before its start
  // time (22:00 to 02:00 the next day); so does an occurrence, whose end
  // time is its master's, held by that rule when the master was saved.
  const auto endsOnLaterDay = [&e] {
    if (e.generated) return true;
    // The end date must already be set in e when this runs, so both branches below work it out
    // before the end time. Equal texts settle the common one-day case without parsing.
    if (e.endDate == e.date) return false;
    const auto start = scheduleDateFromString(e.date);
    const auto end = scheduleDateFromString(e.endDate);
    return start && end && *end > *start;
  };
  if (memo) {
    // An absent value reads as an empty one in each of these.
    const QString time = v.time.value_or(QString());
    e.time = e.allDay ? QString() : memo->time(time);
    const std::optional<QString> endDate = memo->endDate(v.endDate.value_or(QString()), e.date, e.generated);
    // The memo gives nothing when the start date is blank, because that answer depends on today.
    // It is then worked out afresh.
    e.endDate = endDate ? *endDate : endDateOf(v.endDate);
    e.endTime = e.allDay ? QString() : memo->endTime(v.endTime.value_or(QString()), time, endsOnLaterDay());
    e.repeat = memo->repeat(v.repeat.value_or(QString()));
  } else {
    // This branch must give the same results as the one with the memo; a rule changed in one has
    // to change in the other.
    e.time = normalizeScheduleEventTime(v.time, e.allDay);
    e.endDate = endDateOf(v.endDate);
    e.endTime = normalizeScheduleEventEndTime(v.endTime, e.allDay, v.time.value_or(QString()), endsOnLaterDay());
    e.repeat = normalizeScheduleEventRepeat(v.repeat);
  }
  e.repeatUntil = text(v.repeatUntil);
  e.cancelled = v.cancelled.value_or(false);
  e.recurrenceException = v.recurrenceException.value_or(false);
  e.type = memo ? memo->type(v.type.value_or(QString())) : normalizeScheduleEventType(v.type);
  const QString owner = text(v.owner);
  // The owner "you", in any case, is stored as no owner.
  e.owner = owner.compare(QLatin1String("you"), Qt::CaseInsensitive) == 0 ? QString() : owner;
  e.done = v.done.value_or(false);
  e.autoCompleteWhenPastEnd = v.autoCompleteWhenPastEnd.value_or(false);
  e.description = text(v.description);
  // Without a stored creation time, the event's own start stands in, such as "2024-05-01 09:30",
  // or 00:00 when it is all day.
  e.createdAt = v.createdAt ? v.createdAt->trimmed()
                            : e.date + QLatin1Char(' ') +
                                  (e.allDay ? QStringLiteral("00:00") : normalizeScheduleEventTime(v.time));
  // Has to follow createdAt, which it falls back to when absent.
  e.updatedAt = v.updatedAt ? v.updatedAt->trimmed() : e.createdAt;
  return e;
}

}  // namespace

// Reads an event from a parsed document, throwing when the value is not an object. It only
// collects the values and leaves defaults and rules to normalizedEvent, so the result agrees with
// the plain-text reader.
ScheduleEvent ScheduleEvent::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("event: expected an object");
  StoredEvent v;
  v.id = requireText(map, "id");
  v.title = requireText(map, "title");
  v.seriesId = optTextStrict(map, "seriesId");
  v.linkedTaskId = optTextStrict(map, "linkedTaskId");
  v.reminderAt = optTextStrict(map, "reminderAt");
  v.reminderNotifiedAt = optTextStrict(map, "reminderNotifiedAt");
  v.date = optTextStrict(map, "date");
  v.allDay = optBoolStrict(map, "allDay");
  v.time = optTextStrict(map, "time");
  v.endDate = optTextStrict(map, "endDate");
  v.endTime = optTextStrict(map, "endTime");
  v.repeat = optTextStrict(map, "repeat");
  v.repeatUntil = optTextStrict(map, "repeatUntil");
  v.generated = optBoolStrict(map, "generated");
  v.cancelled = optBoolStrict(map, "cancelled");
  v.recurrenceException = optBoolStrict(map, "recurrenceException");
  v.type = optTextStrict(map, "type");
  v.owner = optTextStrict(map, "owner");
  v.done = optBoolStrict(map, "done");
  v.autoCompleteWhenPastEnd = optBoolStrict(map, "autoCompleteWhenPastEnd");
  v.description = optTextStrict(map, "description");
  v.createdAt = optTextStrict(map, "createdAt");
  v.updatedAt = optTextStrict(map, "updatedAt");
  return normalizedEvent(v);
}

namespace {

// The answer kept under `key`, worked out by `answer` the first time.
template <class Key, class Answer>
QString kept(QHash<Key, QString>& answers, const Key& key, Answer&& answer) {
  if (const auto it = answers.constFind(key); it != answers.constEnd()) return *it;
  return *answers.insert(key, answer());
}

}  // namespace

// Decodes each distinct run of bytes once. The returned QString shares its data with the kept one,
// so a text that recurs across events also takes memory once.
QString ScheduleEventReadMemo::text(std::string_view bytes) {
  if (const auto it = texts_.find(bytes); it != texts_.end()) return it->second;
  return texts_.emplace(bytes, QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))).first->second;
}

QString ScheduleEventReadMemo::time(const QString& text) {
  // All-day is fixed to false because normalizedEvent settles all-day events before it asks.
  return kept(times_, text, [&] { return normalizeScheduleEventTime(text, false); });
}

QString ScheduleEventReadMemo::endTime(const QString& endTime, const QString& startTime, bool endsOnLaterDay) {
  // The same pair of texts has two answers, hence two tables: an end of 02:00 with a start of
  // 22:00 stays 02:00 on a later day but becomes 23:00 on the same day.
  return kept(endsOnLaterDay ? laterDayEndTimes_ : endTimes_, std::pair(endTime, startTime),
              [&] { return normalizeScheduleEventEndTime(endTime, false, startTime, endsOnLaterDay); });
}

std::optional<QString> ScheduleEventReadMemo::endDate(const QString& endDate, const QString& startDate,
                                                      bool occurrence) {
  // A blank start date stands for today, which is not kept.
  if (startDate.trimmed().isEmpty()) return std::nullopt;
  // Occurrences have their own table because they may keep an end before the start, where the
  // plain rule returns the start date for the same pair.
  if (occurrence) {
    return kept(occurrenceEndDates_, std::pair(endDate, startDate),
                [&] { return normalizeScheduleOccurrenceEndDate(endDate, startDate); });
  }
  return kept(endDates_, std::pair(endDate, startDate),
              [&] { return normalizeScheduleEventEndDate(endDate, startDate); });
}

QString ScheduleEventReadMemo::repeat(const QString& text) {
  return kept(repeats_, text, [&] { return normalizeScheduleEventRepeat(text); });
}

QString ScheduleEventReadMemo::type(const QString& text) {
  return kept(types_, text, [&] { return normalizeScheduleEventType(text); });
}

namespace {

// fromJson of the object `text` holds when it is plain (see
// fromPlainJsonText); with `memo`, recurring texts and answers come from it.
std::optional<ScheduleEvent> readPlainEvent(std::string_view text, ScheduleEventReadMemo* memo) {
  // The fields fromJson reads, in the order the events file writes them.
  enum Field {
    // These values index both kNames and values, so the two lists must keep the same order, and
    // kFieldCount must stay last to give their size.
    kId,
    kSeriesId,
    kLinkedTaskId,
    kReminderAt,
    kReminderNotifiedAt,
    kDate,
    kTime,
    kEndDate,
    kEndTime,
    kRepeat,
    kRepeatUntil,
    kGenerated,
    kCancelled,
    kRecurrenceException,
    kTitle,
    kType,
    kOwner,
    kDone,
    kAutoCompleteWhenPastEnd,
    kDescription,
    kAllDay,
    kCreatedAt,
    kUpdatedAt,
    kFieldCount
  };
  static constexpr std::string_view kNames[kFieldCount] = {"id",
                                                           "seriesId",
                                                           "linkedTaskId",
                                                           "reminderAt",
                                                           "reminderNotifiedAt",
                                                           "date",
                                                           "time",
                                                           "endDate",
                                                           "endTime",
                                                           "repeat",
                                                           "repeatUntil",
                                                           "generated",
                                                           "cancelled",
                                                           "recurrenceException",
                                                           "title",
                                                           "type",
                                                           "owner",
                                                           "done",
                                                           "autoCompleteWhenPastEnd",
                                                           "description",
                                                           "allDay",
                                                           "createdAt",
                                                           "updatedAt"};
  // Each field's last value: a key given twice keeps the later one, as in
  // the parsed document. Other keys are not read, whatever their value.
  // A field not given reads as null, as in fromJson.
  struct Slot {
    plain_json::Kind kind = plain_json::Kind::null;
    bool boolean = false;
    QString text;
  };
  Slot values[kFieldCount];
  int next = 0;
  auto withinText = [&text](std::string_view part) {
    // std::less_equal gives a defined order even for pointers into different buffers, which the
    // built-in comparison does not. That case does occur, as a text with escapes lies in a scratch
    // copy.
    const std::less_equal<const char*> atOrBefore;
    return atOrBefore(text.data(), part.data()) && atOrBefore(part.data() + part.size(), text.data() + text.size());
  };
  const bool read = plain_json::readObject(text, [&](std::string_view key, const plain_json::Value& value) {
    // Keys mostly come in the written order: the search starts after the
    // last one found.
    for (int step = 0; step < kFieldCount; ++step) {
      // After "date" at 5 the search starts at 6 and finds "time" at once; after "updatedAt" at 22
      // it wraps to 0. An unknown key is compared with every name, then ignored, and next stays as
      // it was.
      const int field = (next + step) % kFieldCount;
      if (kNames[field] != key) continue;
      Slot& slot = values[field];
      slot.kind = value.kind;
      slot.boolean = value.boolean;
      // Ids are each their own; other texts recur across events. A text
      // with escapes is read from a scratch copy that does not last: only
      // texts that are the element's own bytes are kept.
      if (value.kind != plain_json::Kind::text) {
        // Clears the text of an earlier value when the same key comes again with another kind.
        slot.text = QString();
      } else if (memo && field != kId && withinText(value.text)) {
        slot.text = memo->text(value.text);
      } else {
        slot.text = QString::fromUtf8(value.text.data(), static_cast<qsizetype>(value.text.size()));
      }
      next = (field + 1) % kFieldCount;
      return;
    }
  });
  // A text the plain reader cannot handle gives nothing, even if some slots were already filled.
  if (!read) return std::nullopt;
  bool typed = true;
  // A missing key still has the kind null, so it fails here like a value of the wrong type. The
  // failure is only noted in typed, which has to be tested after the last field is read.
  auto required = [&](Field field) {
    if (values[field].kind != plain_json::Kind::text) typed = false;
    return values[field].text;
  };
  auto maybeText = [&](Field field) -> std::optional<QString> {
    const Slot& slot = values[field];
    // An explicit null and a missing key are the same: both take the default in normalizedEvent
    // and are no type error.
    if (slot.kind == plain_json::Kind::null) return std::nullopt;
    if (slot.kind != plain_json::Kind::text) typed = false;
    return slot.text;
  };
  auto maybeFlag = [&](Field field) -> std::optional<bool> {
    const Slot& slot = values[field];
    if (slot.kind == plain_json::Kind::null) return std::nullopt;
    if (slot.kind != plain_json::Kind::boolean) typed = false;
    return slot.boolean;
  };
  StoredEvent v;
  v.id = required(kId);
  v.title = required(kTitle);
  v.seriesId = maybeText(kSeriesId);
  v.linkedTaskId = maybeText(kLinkedTaskId);
  v.reminderAt = maybeText(kReminderAt);
  v.reminderNotifiedAt = maybeText(kReminderNotifiedAt);
  v.date = maybeText(kDate);
  v.allDay = maybeFlag(kAllDay);
  v.time = maybeText(kTime);
  v.endDate = maybeText(kEndDate);
  v.endTime = maybeText(kEndTime);
  v.repeat = maybeText(kRepeat);
  v.repeatUntil = maybeText(kRepeatUntil);
  v.generated = maybeFlag(kGenerated);
  v.cancelled = maybeFlag(kCancelled);
  v.recurrenceException = maybeFlag(kRecurrenceException);
  v.type = maybeText(kType);
  v.owner = maybeText(kOwner);
  v.done = maybeFlag(kDone);
  v.autoCompleteWhenPastEnd = maybeFlag(kAutoCompleteWhenPastEnd);
  v.description = maybeText(kDescription);
  v.createdAt = maybeText(kCreatedAt);
  v.updatedAt = maybeText(kUpdatedAt);
  // A value of the wrong type: fromJson names it.
  if (!typed) return std::nullopt;
  // The memo changes only the cost, not the result, so both public overloads can share this path.
  return normalizedEvent(v, memo);
}

}  // namespace

// Nothing means that the text was not plain or that a value was missing or of the wrong type.
// fromJson on the parsed document is the way to learn which field it was.
std::optional<ScheduleEvent> ScheduleEvent::fromPlainJsonText(std::string_view text) {
  return readPlainEvent(text, nullptr);
}

// Meant for reading many events in a row with one memo, which gathers their recurring texts and
// answers.
std::optional<ScheduleEvent> ScheduleEvent::fromPlainJsonText(std::string_view text, ScheduleEventReadMemo& memo) {
  return readPlainEvent(text, &memo);
}

// Gives the event as the reader's rules would leave it, without going through JSON. Every value is
// present here, so the defaults for absent ones do not apply: a blank createdAt stays blank
// instead of taking the event's start.
ScheduleEvent ScheduleEvent::readBack() const {
  return normalizedEvent({id, title, seriesId, linkedTaskId, reminderAt, reminderNotifiedAt, date, time, endDate,
                          endTime, repeat, repeatUntil, type, owner, description, createdAt, updatedAt, generated,
                          cancelled, recurrenceException, done, autoCompleteWhenPastEnd, allDay});
}
