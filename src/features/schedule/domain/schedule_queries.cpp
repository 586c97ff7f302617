#include "features/schedule/domain/schedule_queries.h"

#include <QSet>
#include <algorithm>
#include <functional>

#include "core/time/date_time_format.h"

namespace {

const QString kAll = QStringLiteral("all");
const QString kTaskDuePrefix = QStringLiteral("task_due::");

// A code unit that lowers to one code unit without a table: ASCII (A-Z to
// a-z), and the caseless CJK punctuation, ideographs and fullwidth
// punctuation and digits (U+3000-303F, U+4E00-9FFF, U+FF00-FF20); 0 for
// any other, whose lowering needs the full case rules.
char16_t plainLower(char16_t unit) {
  if (unit < 0x80) return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
  if ((unit >= 0x3000 && unit <= 0x303F) || (unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0xFF00 && unit <= 0xFF20)) {
    return unit;
  }
  return 0;
}

// `text.toLower().contains(query)` for a lower-cased query; a text made of
// plain code units only (the usual titles, owners and descriptions) is
// lowered as it is compared, without a lowered copy of it.
bool loweredContains(const QString& text, const QString& query) {
  const qsizetype size = text.size();
  const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
  for (qsizetype i = 0; i < size; ++i) {
    if (units[i] != 0 && plainLower(units[i]) == 0) return text.toLower().contains(query);
  }
  const qsizetype length = query.size();
  const char16_t* wanted = reinterpret_cast<const char16_t*>(query.constData());
  for (qsizetype at = 0; at + length <= size; ++at) {
    qsizetype matched = 0;
    while (matched < length && plainLower(units[at + matched]) == wanted[matched]) ++matched;
    if (matched == length) return true;
  }
  return false;
}

bool matchesSearch(const QString& query, const QString& title, const QString& owner, const QString& description) {
  if (query.isEmpty()) return true;
  return loweredContains(title, query) || loweredContains(owner, query) || loweredContains(description, query);
}

// The end date of an event for its minutes and labels: endDate when not
// blank, else the date.
QString endDateText(const ScheduleEvent& event) {
  return event.endDate.trimmed().isEmpty() ? event.date : event.endDate;
}

}  // namespace

// --- task-due items ---

bool isScheduleTaskDueEvent(const ScheduleEvent& event) { return event.id.startsWith(kTaskDuePrefix); }

QString scheduleTaskDueEventId(const QString& workspaceId, const QString& boardId, const QString& taskId) {
  return kTaskDuePrefix + workspaceId + QStringLiteral("::") + boardId + QStringLiteral("::") + taskId;
}

std::optional<ScheduleTaskDueLink> scheduleTaskDueEventLink(const ScheduleEvent& event) {
  const QStringList parts = event.id.split(QStringLiteral("::"));
  if (parts.size() != 4) return std::nullopt;
  return ScheduleTaskDueLink{parts[1], parts[2], parts[3]};
}

ScheduleEvent scheduleTaskDueEvent(const TaskWorkspace& workspace, const TaskBoard& board, const TaskItem& task) {
  ScheduleEvent event;
  event.id = scheduleTaskDueEventId(workspace.id, board.id, task.id);
  event.date = task.due.trimmed();
  event.repeat = QStringLiteral("none");
  event.allDay = true;
  event.title = task.title;
  event.type = QStringLiteral("task_due");
  event.owner = workspace.name + QStringLiteral(" / ") + board.name;
  event.done = isTaskCompleted(task);
  event.description = task.description;
  event.createdAt = task.createdAt;
  event.updatedAt = task.createdAt;
  return event;
}

bool scheduleEventHasLinkedTask(const ScheduleEvent& event) { return !event.linkedTaskId.trimmed().isEmpty(); }

// --- visibility ---

namespace {

// The visibility rules of one query.
class VisibilityRules {
 public:
  // `ends`: the occurrences' own ends in the list the events come from.
  VisibilityRules(const ScheduleVisibility& visibility, const QDateTime& now, const ScheduleSeriesEnds& ends)
      : visibility_(visibility), now_(now), ends_(ends), query_(visibility.search.trimmed().toLower()) {}

  bool keeps(const ScheduleEvent& event) const {
    if (event.cancelled) return false;
    if (visibility_.typeFilter != kAll && visibility_.typeFilter != event.type) return false;
    if (!visibility_.showCompleted && ends_.isCompleted(event, now_)) return false;
    return matchesSearch(query_, event.title, event.owner, event.description);
  }
  bool takesTaskDue() const { return visibility_.includeTaskDue && visibility_.typeFilter == kAll; }
  // Whether a task with a due date passes, before its item is built.
  bool mayKeepTask(const TaskItem& task, const QString& owner) const {
    if (!visibility_.showCompleted && isTaskCompleted(task)) return false;
    return matchesSearch(query_, task.title, owner, task.description);
  }

 private:
  const ScheduleVisibility& visibility_;
  const QDateTime& now_;
  const ScheduleSeriesEnds& ends_;
  QString query_;
};

// Calls `visit(workspace, board, task)` for every task with a due date that
// may give a visible task-due item (owner "workspace / board"), among the
// tasks `dueWanted(task)` lets through first.
template <class DueWanted, class Visit>
void forEachTaskDue(const std::vector<TaskWorkspace>& workspaces, const VisibilityRules& rules, DueWanted dueWanted,
                    Visit visit) {
  if (!rules.takesTaskDue()) return;
  for (const TaskWorkspace& workspace : workspaces) {
    for (const TaskBoard& board : workspace.boards) {
      const QString owner = workspace.name + QStringLiteral(" / ") + board.name;
      for (const TaskItem& task : board.tasks) {
        if (!dueWanted(task) || !taskHasDueDate(task) || !rules.mayKeepTask(task, owner)) continue;
        visit(workspace, board, task);
      }
    }
  }
}

bool anyDue(const TaskItem&) { return true; }

}  // namespace

std::vector<ScheduleEvent> visibleScheduleEvents(const std::vector<ScheduleEvent>& events,
                                                 const std::vector<TaskWorkspace>& workspaces,
                                                 const ScheduleVisibility& visibility, const QDateTime& now) {
  const ScheduleSeriesEnds ends(events);
  const VisibilityRules rules(visibility, now, ends);
  std::vector<ScheduleEvent> out;
  out.reserve(events.size());
  for (const ScheduleEvent& event : events) {
    if (rules.keeps(event)) out.push_back(event.generated ? ends.withOwnEnd(event) : event);
  }
  forEachTaskDue(workspaces, rules, anyDue,
                 [&](const TaskWorkspace& workspace, const TaskBoard& board, const TaskItem& task) {
                   ScheduleEvent event = scheduleTaskDueEvent(workspace, board, task);
                   if (rules.keeps(event)) out.push_back(std::move(event));
                 });
  return out;
}

namespace {

// One item a view shows: a stored event, or a task's due date, whose item
// is built only when a view keeps a copy of it (a month shows thousands of
// due dates and keeps the first few of each day).
struct ShownItem {
  const ScheduleEvent* event = nullptr;
  const TaskWorkspace* workspace = nullptr;
  const TaskBoard* board = nullptr;
  const TaskItem* task = nullptr;
  // A due date's day: the trimmed due date.
  QString dueDate;

  const QString& date() const { return event ? event->date : dueDate; }
  bool allDay() const { return event ? event->allDay : true; }
  // The item as the views hold it; an occurrence with the end it runs to
  // (it stores its master's).
  ScheduleEvent copy(const ScheduleSeriesEnds& ends) const {
    if (!event) return scheduleTaskDueEvent(*workspace, *board, *task);
    return event->generated ? ends.withOwnEnd(*event) : *event;
  }
};

// The visible events and task-due items dated on one of `days`, handed to
// `visit` in schedule order with the series ends that give an occurrence
// its own end.
void visitScheduleEventsOn(const std::vector<ScheduleEvent>& events, const std::vector<TaskWorkspace>& workspaces,
                           const std::vector<QDate>& days, const ScheduleVisibility& visibility, const QDateTime& now,
                           const std::function<void(const ShownItem&, const ScheduleSeriesEnds&)>& visit) {
  QSet<QString> dates;
  dates.reserve(static_cast<qsizetype>(days.size()));
  QString first;
  QString last;
  for (const QDate& day : days) {
    const QString key = formatScheduleDate(day);
    dates.insert(key);
    if (first.isEmpty() || key < first) first = key;
    if (last.isEmpty() || key > last) last = key;
  }
  // Dates sort as their text: one outside [first, last] is no shown day,
  // which settles most of the thousands of dates without hashing them.
  auto shownDay = [&](const QString& date) { return date >= first && date <= last && dates.contains(date); };
  const ScheduleSeriesEnds ends(events);
  const VisibilityRules rules(visibility, now, ends);
  // The stored events are pointed at, not copied, until they go into
  // their day (a month shows thousands of them).
  std::vector<ShownItem> shown;
  std::vector<ScheduleEventSortKey> keys;
  ScheduleEventSortKeys keysOf;
  for (const ScheduleEvent& event : events) {
    if (!shownDay(event.date) || !rules.keeps(event)) continue;
    shown.push_back({.event = &event});
    keys.push_back(keysOf.of(event));
  }
  // The item's date is the trimmed due date. A task that passed
  // mayKeepTask gives an item the rules keep, and its item is all-day:
  // its key is its date and whether the task is completed.
  auto onShownDay = [&](const TaskItem& task) {
    return shownDay(task.due) || (!task.due.isEmpty() && shownDay(task.due.trimmed()));
  };
  QHash<QString, std::int64_t> dueDates;
  forEachTaskDue(workspaces, rules, onShownDay,
                 [&](const TaskWorkspace& workspace, const TaskBoard& board, const TaskItem& task) {
                   ShownItem item{.workspace = &workspace, .board = &board, .task = &task, .dueDate = task.due.trimmed()};
                   auto date = dueDates.constFind(item.dueDate);
                   if (date == dueDates.constEnd()) {
                     date = dueDates.insert(item.dueDate, parseIsoDateTimeMicros(item.dueDate).value_or(0));
                   }
                   keys.push_back({*date, isTaskCompleted(task) ? 1 : 0, 0, -1});
                   shown.push_back(std::move(item));
                 });
  // One order for all the days (it begins with the date, and equal keys
  // keep the order above): each day's items come out together, in the
  // order a sort of that day alone gives.
  for (const std::size_t i : scheduleEventOrder(keys)) visit(shown[i], ends);
}

}  // namespace

QHash<QString, std::vector<ScheduleEvent>> scheduleEventsByDateOn(const std::vector<ScheduleEvent>& events,
                                                                  const std::vector<TaskWorkspace>& workspaces,
                                                                  const std::vector<QDate>& days,
                                                                  const ScheduleVisibility& visibility,
                                                                  const QDateTime& now) {
  QHash<QString, std::vector<ScheduleEvent>> buckets;
  visitScheduleEventsOn(events, workspaces, days, visibility, now,
                        [&](const ShownItem& item, const ScheduleSeriesEnds& ends) {
                          buckets[item.date()].push_back(item.copy(ends));
                        });
  return buckets;
}

int ScheduleVisibleCounts::ofNormalizedType(const QString& normalizedType) const {
  int count = 0;
  for (auto it = byType.constBegin(); it != byType.constEnd(); ++it) {
    if (normalizeScheduleEventType(it.key()) == normalizedType) count += it.value();
  }
  return count;
}

ScheduleVisibleCounts countVisibleScheduleEvents(const std::vector<ScheduleEvent>& events,
                                                 const std::vector<TaskWorkspace>& workspaces,
                                                 const ScheduleVisibility& visibility, const QDateTime& now) {
  const ScheduleSeriesEnds ends(events);
  const VisibilityRules rules(visibility, now, ends);
  ScheduleVisibleCounts counts;
  // Thousands of events share a handful of types: counted in a short list
  // (a type's text compared, mostly the same shared text) before the map.
  std::vector<std::pair<QString, int>> byType;
  for (const ScheduleEvent& event : events) {
    if (!rules.keeps(event)) continue;
    ++counts.total;
    auto known = std::find_if(byType.begin(), byType.end(), [&](const auto& each) { return each.first == event.type; });
    if (known == byType.end()) {
      byType.emplace_back(event.type, 1);
    } else {
      ++known->second;
    }
  }
  for (const auto& [type, count] : byType) counts.byType[type] += count;
  // A task-due item carries the task's title, description and completion
  // and is never cancelled nor completed by its end: a task that passed
  // mayKeepTask gives an item the rules keep, so none is built here.
  const QString taskDueType = QStringLiteral("task_due");
  forEachTaskDue(workspaces, rules, anyDue, [&](const TaskWorkspace&, const TaskBoard&, const TaskItem&) {
    ++counts.total;
    ++counts.byType[taskDueType];
  });
  return counts;
}

std::vector<ScheduleEvent> scheduleEventsForDate(const std::vector<ScheduleEvent>& events,
                                                 const std::vector<TaskWorkspace>& workspaces, const QDate& date,
                                                 const ScheduleVisibility& visibility, const QDateTime& now) {
  const QString key = formatScheduleDate(date);
  std::vector<ScheduleEvent> day;
  for (ScheduleEvent& event : visibleScheduleEvents(events, workspaces, visibility, now)) {
    if (event.date == key) day.push_back(std::move(event));
  }
  return sortScheduleEvents(std::move(day));
}

QHash<QString, std::vector<ScheduleEvent>> scheduleEventsByDate(const std::vector<ScheduleEvent>& visible) {
  QHash<QString, std::vector<ScheduleEvent>> buckets;
  for (const ScheduleEvent& event : visible) buckets[event.date].push_back(event);
  for (auto it = buckets.begin(); it != buckets.end(); ++it) {
    if (it->size() > 1) *it = sortScheduleEvents(std::move(*it));
  }
  return buckets;
}

// --- the end an occurrence runs to ---

QString scheduleShiftedEndDate(const ScheduleEvent& event, const QString& newDate) {
  const auto target = scheduleDateFromString(newDate);
  const auto start = scheduleDateFromString(event.date);
  const auto end = scheduleDateFromString(normalizeScheduleEventEndDate(event.endDate, event.date));
  if (!target || !start || !end) return normalizeScheduleEventEndDate(event.endDate, newDate);
  const qint64 span = std::max<qint64>(start->daysTo(*end), 0);
  return formatTaskDate(target->addDays(span));
}

QString scheduleOwnEndDate(const ScheduleEvent& event, const ScheduleEvent* master) {
  if (event.generated && master &&
      (!event.recurrenceException || master->endDate.trimmed() == event.endDate.trimmed())) {
    return scheduleShiftedEndDate(*master, event.date);
  }
  return normalizeScheduleEventEndDate(event.endDate, event.date);
}

const ScheduleEvent* ScheduleSeriesEnds::masterOf(const QString& key) const {
  if (!masters_) {
    QHash<QString, const ScheduleEvent*> masters;
    for (const ScheduleEvent& event : events_) {
      if (event.generated) continue;
      for (const QString& name : {event.id, event.seriesId}) {
        if (!name.isEmpty() && !masters.contains(name)) masters.insert(name, &event);
      }
    }
    masters_ = std::move(masters);
  }
  return masters_->value(key, nullptr);
}

QString ScheduleSeriesEnds::endDateOf(const ScheduleEvent& event) const {
  if (!event.generated) return normalizeScheduleEventEndDate(event.endDate, event.date);
  // A view holds thousands of occurrences of a few series: each series'
  // master and length are read once, and an occurrence of a one-day
  // series ends on its own date as written.
  const QString key = event.seriesKey();
  auto it = spans_.constFind(key);
  if (it == spans_.constEnd()) {
    SeriesSpan span;
    span.master = masterOf(key);
    if (span.master) {
      const auto start = scheduleDateFromString(span.master->date);
      const auto end =
          scheduleDateFromString(normalizeScheduleEventEndDate(span.master->endDate, span.master->date));
      if (start && end) span.days = std::max<qint64>(start->daysTo(*end), 0);
    }
    it = spans_.insert(key, span);
  }
  const SeriesSpan& span = *it;
  if (!span.master || (event.recurrenceException && span.master->endDate.trimmed() != event.endDate.trimmed())) {
    return normalizeScheduleEventEndDate(event.endDate, event.date);
  }
  const QString& date = event.date;
  const bool plainDate = date.size() == 10 && date.at(4) == QLatin1Char('-') && date.at(7) == QLatin1Char('-');
  // (An unreadable date is its own end too.)
  if (span.days == 0 && plainDate) return date;
  if (!span.days) return scheduleShiftedEndDate(*span.master, date);
  const auto own = scheduleDateFromString(date);
  if (!own) return normalizeScheduleEventEndDate(span.master->endDate, date);
  return formatTaskDate(own->addDays(*span.days));
}

ScheduleEvent ScheduleSeriesEnds::withOwnEnd(const ScheduleEvent& event) const {
  if (!event.generated) return event;
  ScheduleEvent own = event;
  own.endDate = endDateOf(event);
  return own;
}

bool ScheduleSeriesEnds::isCompleted(const ScheduleEvent& event, const QDateTime& reference) const {
  if (event.done) return true;
  if (!event.autoCompleteWhenPastEnd) return false;
  return scheduleEventIsCompleted(event.generated ? withOwnEnd(event) : event, reference);
}

// --- completion and minutes ---

bool scheduleEventIsCompleted(const ScheduleEvent& event, const QDateTime& reference) {
  if (event.done) return true;
  if (!event.autoCompleteWhenPastEnd) return false;
  const auto day = scheduleDateFromString(event.date);
  if (!day) return false;
  QDateTime end;
  if (event.allDay) {
    end = localDateTimeOf(day->addDays(1), QTime(0, 0));
  } else {
    // By calendar fields, as a wall clock reads it: 1440 is the next midnight.
    const int minutes = std::max(0, scheduleEventEndMinutes(event));
    end = localDateTimeOf(day->addDays(minutes / 1440), QTime((minutes % 1440) / 60, minutes % 60));
  }
  return reference >= end;
}

int scheduleEventStartMinutes(const ScheduleEvent& event) { return scheduleMinutesFromTime(event.time); }

int scheduleEventEndMinutes(const ScheduleEvent& event) {
  const auto start = scheduleDateFromString(event.date);
  const auto end = scheduleDateFromString(endDateText(event));
  if (start && end && *end > *start) return 1440;
  const QString endTime = event.endTime.trimmed();
  if (!endTime.isEmpty()) return scheduleMinutesFromTime(endTime);
  return scheduleEventStartMinutes(event) + 60;
}

// --- texts ---

QString formatScheduleDate(const QDate& date) { return formatTaskDate(date); }

QString scheduleWeekdayLabel(const QDate& date) {
  static const char16_t* const labels[] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
  const int weekday = date.dayOfWeek();
  if (weekday < 1 || weekday > 7) return QString();
  return QString::fromUtf16(labels[weekday - 1]);
}

QString selectedScheduleDateLabel(const QDate& date) {
  return scheduleWeekdayLabel(date) + QStringLiteral("  ") + formatScheduleDate(date);
}

QString scheduleEventTimeLabel(const ScheduleEvent& event) {
  if (event.allDay) return QStringLiteral("全天");
  const QString endDate = endDateText(event);
  const auto startDay = scheduleDateFromString(event.date);
  const auto endDay = scheduleDateFromString(endDate);
  const QString endTime = event.endTime.trimmed();
  // An end date before the start (an occurrence carries its master's end
  // date) is no second day.
  if (startDay && endDay && *endDay > *startDay) {
    return event.date + QLatin1Char(' ') + event.time + QStringLiteral(" - ") + event.endDate + QLatin1Char(' ') +
           (endTime.isEmpty() ? event.time : endTime);
  }
  if (endTime.isEmpty() || endTime == event.time) return event.time;
  return event.time + QStringLiteral(" - ") + endTime;
}

QString scheduleRepeatLabel(const QString& repeat) {
  const QString normalized = normalizeScheduleEventRepeat(repeat);
  if (normalized == QLatin1String("daily")) return QStringLiteral("每天");
  if (normalized == QLatin1String("weekly")) return QStringLiteral("每周");
  return QString();
}

QString formatScheduleReminderDateTime(const QDateTime& instant) {
  const QDateTime local = instant.toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  return QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + QLatin1Char('-') + twoDigits(d.month()) +
         QLatin1Char('-') + twoDigits(d.day()) + QLatin1Char(' ') + twoDigits(t.hour()) + QLatin1Char(':') +
         twoDigits(t.minute());
}

QString formatTimeOfDay24(const QTime& time) { return twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute()); }

QTime scheduleTimeOfDayFromString(const QString& text) {
  const QStringList parts = normalizeScheduleEventTime(text).split(QLatin1Char(':'));
  bool okHour = false;
  bool okMinute = false;
  const int hour = parts.value(0).toInt(&okHour);
  const int minute = parts.value(1).toInt(&okMinute);
  return QTime(okHour ? hour : 9, okMinute ? minute : 0);
}

int currentTimeMinutes(const QDateTime& now) { return now.time().hour() * 60 + now.time().minute(); }

std::optional<QDateTime> reminderDateTimeFromString(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const auto instant = scheduleDateTimeFromString(trimmed);
  if (!instant) return std::nullopt;
  return instant->toLocalTime();
}

QString scheduleEventTypeLabel(const QString& type) {
  if (type == QLatin1String("task_due")) return QStringLiteral("任务");
  if (type == QStringLiteral("待办") || type == QStringLiteral("重要") || type == QStringLiteral("紧急")) return type;
  if (type == QLatin1String("focus")) return QStringLiteral("专注");
  if (type == QLatin1String("sync")) return QStringLiteral("同步");
  if (type == QLatin1String("personal")) return QStringLiteral("个人");
  if (type == QLatin1String("review")) return QStringLiteral("评审");
  const QString trimmed = type.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("评审") : trimmed;
}

QString scheduleEventTone(const QString& type) {
  if (type == QLatin1String("task_due")) return QStringLiteral("#2F7E74");
  if (type == QStringLiteral("重要") || type == QLatin1String("sync")) return QStringLiteral("#C48A2D");
  if (type == QStringLiteral("紧急")) return QStringLiteral("#C63B3B");
  if (type == QLatin1String("focus")) return QStringLiteral("#1D7F88");
  if (type == QLatin1String("personal")) return QStringLiteral("#C16455");
  return QStringLiteral("#2D68C4");
}

// --- a day's load ---

namespace {

// Start and end minutes of each event, read once (a day's pairs compare
// every event with every other).
std::vector<std::pair<int, int>> minutesOf(const std::vector<ScheduleEvent>& events) {
  std::vector<std::pair<int, int>> minutes;
  minutes.reserve(events.size());
  for (const ScheduleEvent& event : events) {
    minutes.emplace_back(scheduleEventStartMinutes(event), scheduleEventEndMinutes(event));
  }
  return minutes;
}

bool overlaps(const ScheduleEvent& a, const std::pair<int, int>& am, const ScheduleEvent& b,
              const std::pair<int, int>& bm) {
  return a.allDay || b.allDay || (am.first < bm.second && bm.first < am.second);
}

int busyMinutes(std::vector<std::pair<int, int>> intervals) {
  if (intervals.empty()) return 0;
  std::stable_sort(intervals.begin(), intervals.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  int total = 0;
  int start = intervals.front().first;
  int end = intervals.front().second;
  for (std::size_t i = 1; i < intervals.size(); ++i) {
    if (intervals[i].first <= end) {
      end = std::max(end, intervals[i].second);
      continue;
    }
    total += std::max(0, end - start);
    start = intervals[i].first;
    end = intervals[i].second;
  }
  return total + std::max(0, end - start);
}

}  // namespace

std::vector<ScheduleConflictPair> scheduleConflictPairsForDay(const std::vector<ScheduleEvent>& events) {
  const auto minutes = minutesOf(events);
  std::vector<ScheduleConflictPair> pairs;
  for (std::size_t i = 0; i < events.size(); ++i) {
    for (std::size_t j = i + 1; j < events.size(); ++j) {
      if (overlaps(events[i], minutes[i], events[j], minutes[j])) pairs.push_back({events[i], events[j]});
    }
  }
  return pairs;
}

int scheduleBusyMinutesForDay(const std::vector<ScheduleEvent>& events) {
  if (events.empty()) return 0;
  if (std::any_of(events.begin(), events.end(), [](const ScheduleEvent& e) { return e.allDay; })) return 1440;
  return busyMinutes(minutesOf(events));
}

namespace {

enum class Load { free, full, light, busy };

// The load of a day of timed events from their start and end minutes.
Load loadOfMinutes(const std::vector<std::pair<int, int>>& minutes) {
  if (minutes.empty()) return Load::free;
  for (std::size_t i = 0; i < minutes.size(); ++i) {
    for (std::size_t j = i + 1; j < minutes.size(); ++j) {
      if (minutes[i].first < minutes[j].second && minutes[j].first < minutes[i].second) return Load::full;
    }
  }
  const int busy = busyMinutes(minutes);
  if (busy >= 360) return Load::full;
  if (busy < 180) return Load::light;
  return Load::busy;
}

Load loadOf(const std::vector<ScheduleEvent>& events) {
  if (events.empty()) return Load::free;
  // An all-day event fills the day (and overlaps every other).
  if (std::any_of(events.begin(), events.end(), [](const ScheduleEvent& e) { return e.allDay; })) return Load::full;
  return loadOfMinutes(minutesOf(events));
}

}  // namespace

QString scheduleLoadLabel(const std::vector<ScheduleEvent>& events) {
  switch (loadOf(events)) {
    case Load::free: return QStringLiteral("空闲");
    case Load::full: return QStringLiteral("很满");
    case Load::light: return QStringLiteral("较轻");
    case Load::busy: return QStringLiteral("忙碌");
  }
  return QString();
}

namespace {

QString loadColorOf(Load load) {
  switch (load) {
    case Load::free: return QStringLiteral("#6C7C8F");
    case Load::full: return QStringLiteral("#C16455");
    case Load::light: return QStringLiteral("#1D7F88");
    case Load::busy: return QStringLiteral("#C48A2D");
  }
  return QString();
}

}  // namespace

QString scheduleLoadColor(const std::vector<ScheduleEvent>& events) { return loadColorOf(loadOf(events)); }

QHash<QString, ScheduleDaySummary> scheduleDaySummariesOn(const std::vector<ScheduleEvent>& events,
                                                         const std::vector<TaskWorkspace>& workspaces,
                                                         const std::vector<QDate>& days,
                                                         const ScheduleVisibility& visibility, const QDateTime& now,
                                                         int kept) {
  struct Day {
    ScheduleDaySummary summary;
    bool allDay = false;
    std::vector<std::pair<int, int>> minutes;
  };
  QHash<QString, Day> byDate;
  const std::size_t keep = static_cast<std::size_t>(std::max(kept, 0));
  visitScheduleEventsOn(events, workspaces, days, visibility, now,
                        [&](const ShownItem& item, const ScheduleSeriesEnds& ends) {
                          Day& day = byDate[item.date()];
                          ++day.summary.count;
                          const bool copied = day.summary.first.size() < keep;
                          if (copied) day.summary.first.push_back(item.copy(ends));
                          // An all-day event makes the day full whatever else it holds.
                          if (day.allDay || item.allDay()) {
                            day.allDay = true;
                            return;
                          }
                          // A timed item is a stored event; only an
                          // occurrence's end differs from the stored event's.
                          const ScheduleEvent& event = *item.event;
                          if (copied || !event.generated) {
                            const ScheduleEvent& own = copied ? day.summary.first.back() : event;
                            day.minutes.emplace_back(scheduleEventStartMinutes(own), scheduleEventEndMinutes(own));
                          } else {
                            const ScheduleEvent own = ends.withOwnEnd(event);
                            day.minutes.emplace_back(scheduleEventStartMinutes(own), scheduleEventEndMinutes(own));
                          }
                        });
  QHash<QString, ScheduleDaySummary> summaries;
  summaries.reserve(byDate.size());
  for (auto it = byDate.begin(); it != byDate.end(); ++it) {
    Day& day = *it;
    day.summary.loadColor = loadColorOf(day.allDay ? Load::full : loadOfMinutes(day.minutes));
    summaries.insert(it.key(), std::move(day.summary));
  }
  return summaries;
}

// --- days, navigation and labels ---

std::vector<QDate> scheduleWeekDays(const QDate& date) {
  const QDate monday = date.addDays(-(date.dayOfWeek() - 1));
  std::vector<QDate> days;
  days.reserve(7);
  for (int i = 0; i < 7; ++i) days.push_back(monday.addDays(i));
  return days;
}

std::vector<QDate> scheduleCalendarDays(const QDate& date) {
  const QDate first(date.year(), date.month(), 1);
  const QDate monday = first.addDays(-(first.dayOfWeek() - 1));
  std::vector<QDate> days;
  days.reserve(42);
  for (int i = 0; i < 42; ++i) days.push_back(monday.addDays(i));
  return days;
}

QDate scheduleSafeDate(int year, int month, int day) {
  const int zeroBased = month - 1;
  const int yearShift = zeroBased >= 0 ? zeroBased / 12 : -((-zeroBased + 11) / 12);
  const int y = year + yearShift;
  const int m = zeroBased - yearShift * 12 + 1;
  const int last = QDate(y, m, 1).daysInMonth();
  return QDate(y, m, std::clamp(day, 1, last));
}

QDate shiftScheduleSelectedDate(const QDate& date, ScheduleViewMode mode, int step) {
  switch (mode) {
    case ScheduleViewMode::day: return date.addDays(step);
    case ScheduleViewMode::week: return date.addDays(step * 7);
    case ScheduleViewMode::month: return scheduleSafeDate(date.year(), date.month() + step, date.day());
    case ScheduleViewMode::year: return scheduleSafeDate(date.year() + step, date.month(), date.day());
  }
  return date;
}

std::pair<QDate, QDate> scheduleVisibleRange(const QDate& date, ScheduleViewMode mode) {
  switch (mode) {
    case ScheduleViewMode::year: return {QDate(date.year(), 1, 1), QDate(date.year(), 12, 31)};
    case ScheduleViewMode::month: {
      const auto days = scheduleCalendarDays(date);
      return {days.front(), days.back()};
    }
    case ScheduleViewMode::week: {
      const auto days = scheduleWeekDays(date);
      return {days.front(), days.back()};
    }
    case ScheduleViewMode::day: return {date, date};
  }
  return {date, date};
}

QString scheduleYearViewLabel(const QDate& date) { return QString::number(date.year()); }

QString scheduleMonthViewLabel(const QDate& date) {
  return QString::number(date.year()) + QStringLiteral(" / ") + twoDigits(date.month());
}

QString scheduleDayViewLabel(const QDate& date) { return scheduleMonthViewLabel(date) + QStringLiteral(" / ") + twoDigits(date.day()); }

QString scheduleWeekRangeLabel(const std::vector<QDate>& days) {
  if (days.empty()) return QString();
  const QDate& first = days.front();
  const QDate& last = days.back();
  if (first.year() == last.year() && first.month() == last.month()) {
    return scheduleDayViewLabel(first) + QLatin1Char('-') + twoDigits(last.day());
  }
  return scheduleDayViewLabel(first) + QStringLiteral(" - ") + scheduleDayViewLabel(last);
}

QString scheduleActiveRangeLabel(const QDate& date, ScheduleViewMode mode) {
  switch (mode) {
    case ScheduleViewMode::year: return scheduleYearViewLabel(date);
    case ScheduleViewMode::month: return scheduleMonthViewLabel(date);
    case ScheduleViewMode::week: return scheduleWeekRangeLabel(scheduleWeekDays(date));
    case ScheduleViewMode::day: return scheduleDayViewLabel(date);
  }
  return QString();
}

QString schedulePreviousTooltip(ScheduleViewMode mode) {
  switch (mode) {
    case ScheduleViewMode::year: return QStringLiteral("上一年");
    case ScheduleViewMode::month: return QStringLiteral("上一月");
    case ScheduleViewMode::week: return QStringLiteral("上一周");
    case ScheduleViewMode::day: return QStringLiteral("上一日");
  }
  return QString();
}

QString scheduleNextTooltip(ScheduleViewMode mode) {
  switch (mode) {
    case ScheduleViewMode::year: return QStringLiteral("下一年");
    case ScheduleViewMode::month: return QStringLiteral("下一月");
    case ScheduleViewMode::week: return QStringLiteral("下一周");
    case ScheduleViewMode::day: return QStringLiteral("下一日");
  }
  return QString();
}
