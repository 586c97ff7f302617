/*
 * Turns task workspaces, boards and tasks into JSON and back, and applies the rules that bring
 * their fields into a normal form. Reading goes from workspace to board to task, and a type error
 * at any level stops the whole read, since nothing here catches it. The readBack functions apply
 * the same normalisations directly to the fields, so a change to a reader's rules has to be made
 * there as well. Priority comes first in these rules, because the fallbacks for importance,
 * urgency and colour depend on it. The functions that need today's date take it as an argument or
 * read it from the shared Clock.
 */
#include "features/boards/domain/task_records.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <set>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "core/storage/json_fields.h"

using namespace json_fields;

// --- rules ---

bool isTaskCompleted(const TaskItem& task) {
  // An explicit flag wins over the status: a task with completed set to false and status "done"
  // counts as open.
  if (task.completed.has_value()) return *task.completed;
  return task.status == QLatin1String("done");
}

QString normalizeTaskPriority(const std::optional<QString>& value) {
  // The match is exact, without trimming or case folding, so "High" becomes "medium".
  if (value && (*value == QLatin1String("low") || *value == QLatin1String("medium") ||
                *value == QLatin1String("high"))) {
    return *value;
  }
  return QStringLiteral("medium");
}

// Accepts six or eight hex digits with or without a leading "#", in either case, and returns "#"
// plus six upper-case digits. Anything else gives the default colour of the priority, where a
// priority other than "high" or "low" counts as medium.
QString normalizeTaskColorHex(const std::optional<QString>& value, const QString& priority) {
  const QString fallback = priority == QLatin1String("high")  ? QStringLiteral("#E78B7D")
                           : priority == QLatin1String("low") ? QStringLiteral("#68BFA1")
                                                              : QStringLiteral("#6F95E8");
  QString text = value.value_or(QString()).trimmed().toUpper();
  if (text.isEmpty()) return fallback;
  if (text.startsWith(QLatin1Char('#'))) text.remove(0, 1);
  // Six digits get a two-digit prefix so both lengths pass through the same check; the last line
  // drops the first two digits again. "4b7bec" becomes "FF4B7BEC" and then "#4B7BEC", and
  // "#80FF0000" ends as "#FF0000".
  if (text.size() == 6) text.prepend(QStringLiteral("FF"));
  if (text.size() != 8) return fallback;
  for (const QChar c : text) {
    const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    if (!hex) return fallback;
  }
  return QLatin1Char('#') + text.right(6);
}

// Reads the digits after "task-" as microseconds since the epoch and formats that moment in local
// time. For example, "task-1700000000000000" stands for 1,700,000,000 seconds. Trailing text after
// the number makes the conversion fail and gives no value.
std::optional<QString> inferTaskCreatedAtFromId(const QString& id) {
  if (!id.startsWith(QLatin1String("task-"))) return std::nullopt;
  bool ok = false;
  const qint64 micros = id.mid(5).toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  // The representable range of dates: +-8.64e15 ms around the epoch.
  constexpr qint64 kMaxMicros = 8'640'000'000'000'000'000LL;
  // Numbers can fit in 64 bits and still lie beyond this limit, so they are refused before the
  // conversion to a date.
  if (micros > kMaxMicros || micros < -kMaxMicros) return std::nullopt;
  const QDateTime at = localDateTimeFromMicros(micros);
  if (!at.isValid()) return std::nullopt;
  return formatTaskTimestamp(at);
}

QString resolveTaskCreatedAt(const Json& taskMap) {
  return resolveTaskCreatedAt(optText(taskMap, "createdAt").value_or(QString()),
                              optText(taskMap, "id").value_or(QString()), optText(taskMap, "due").value_or(QString()));
}

QString resolveTaskCreatedAt(const QString& createdAt, const QString& id, const QString& due) {
  const QString stored = createdAt.trimmed();
  // A stored value is returned as it is, without checking that it has the form of a timestamp.
  if (!stored.isEmpty()) return stored;
  if (const auto inferred = inferTaskCreatedAtFromId(id.trimmed())) return *inferred;
  const QString day = due.trimmed();
  // The due text is not parsed here: "2026-04-30" simply becomes "2026-04-30 00:00".
  if (!day.isEmpty()) return day + QStringLiteral(" 00:00");
  return QString();
}

// Accepts integers, floats and numeric text, and gives no value for negatives, null or text that
// is not a whole number. Text is trimmed first, so " 7 " gives 7.
std::optional<std::int64_t> normalizeTaskQuadrantOrder(const Json& value) {
  if (value.is_number_integer()) {
    // Unsigned values are capped before the cast, since one above INT64_MAX would not fit the
    // signed result.
    if (value.is_number_unsigned()) {
      return static_cast<std::int64_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), INT64_MAX));
    }
    const auto n = value.get<std::int64_t>();
    if (n >= 0) return n;
    return std::nullopt;
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Infinity and NaN have no integer form, so they must be turned away before rounding.
    if (!std::isfinite(d)) return std::nullopt;
    // Rounding comes before the sign check: 2.5 gives 3, -0.4 gives 0 and is kept, -0.5 gives -1
    // and is dropped.
    const std::int64_t n = truncateToInt(std::round(d));  // halves away from zero
    if (n >= 0) return n;
    return std::nullopt;
  }
  const QString text = value.is_null() ? QString() : valueText(value).trimmed();
  bool ok = false;
  const qint64 n = text.toLongLong(&ok, 10);
  if (ok && n >= 0) return n;
  return std::nullopt;
}

QString normalizeTaskImportance(const std::optional<QString>& value, const QString& priority) {
  // Stored values are already normal: no copy for them.
  if (value && (*value == QLatin1String("high") || *value == QLatin1String("low"))) return *value;
  const QString v = value.value_or(QString()).trimmed().toLower();
  if (v == QLatin1String("high") || v == QLatin1String("low")) return v;
  // Without a usable value only a low priority means low importance. Urgency falls back the other
  // way, where only a high priority means high, so a medium task with neither value is important
  // but not urgent.
  return priority == QLatin1String("low") ? QStringLiteral("low") : QStringLiteral("high");
}

QString normalizeTaskUrgency(const std::optional<QString>& value, const QString& priority) {
  if (value && (*value == QLatin1String("high") || *value == QLatin1String("low"))) return *value;
  // Other spellings are tolerated: " HIGH " is trimmed and lowered to "high" before the priority
  // decides.
  const QString v = value.value_or(QString()).trimmed().toLower();
  if (v == QLatin1String("high") || v == QLatin1String("low")) return v;
  return priority == QLatin1String("high") ? QStringLiteral("high") : QStringLiteral("low");
}

std::optional<QDate> parseTaskDueDate(const QString& text) {
  // Exactly "dddd-dd-dd" (ASCII digits) after trimming.
  const QString trimmed = text.trimmed();
  if (trimmed.size() != 10 || trimmed[4] != QLatin1Char('-') || trimmed[7] != QLatin1Char('-')) return std::nullopt;
  // Reads a run of ASCII digits as a number. Digits of other scripts are refused, which a general
  // digit test would let through.
  auto number = [&](int from, int length) -> std::optional<int> {
    int value = 0;
    for (int i = from; i < from + length; ++i) {
      const char16_t c = trimmed[i].unicode();
      if (c < u'0' || c > u'9') return std::nullopt;
      value = value * 10 + (c - u'0');
    }
    return value;
  };
  const auto year = number(0, 4);
  const auto month = number(5, 2);
  const auto day = number(8, 2);
  if (!year || !month || !day) return std::nullopt;
  // Month and day roll over as calendar arithmetic does.
  const QDate date = QDate(*year, 1, 1).addMonths(*month - 1).addDays(*day - 1);
  // "2026-02-30" rolls over to 2 March 2026 and "2026-13-01" to 1 January 2027. Year 0000 does not
  // exist in QDate, so it stays invalid through the arithmetic and is refused here.
  if (!date.isValid()) return std::nullopt;
  return date;
}

bool taskHasDueDate(const TaskItem& task) {
  return !task.due.trimmed().isEmpty() && parseTaskDueDate(task.due).has_value();
}

QString todayTaskDate() { return formatTaskDate(Clock::current().nowLocal().date()); }

bool isTaskDueWithinThreeDays(const QString& due) {
  return isTaskDueWithinThreeDays(due, Clock::current().nowLocal().date());
}

bool isTaskDueWithinThreeDays(const QString& due, const QDate& today) {
  const auto dueDate = parseTaskDueDate(due);
  // A missing or unreadable date never counts as close.
  if (!dueDate) return false;
  // Calendar days: a daylight-saving change makes one of them 23 or 25
  // hours long, which must not move a date four days ahead into range.
  return today.daysTo(*dueDate) <= 3;
}

QString promoteTaskUrgencyByDue(const QString& urgency, const QString& due) {
  return promoteTaskUrgencyByDue(urgency, due, Clock::current().nowLocal().date());
}

QString promoteTaskUrgencyByDue(const QString& urgency, const QString& due, const QDate& today) {
  // No priority is passed, so the default "medium" applies and an unreadable urgency counts as
  // low. The due date can only raise urgency, never lower it.
  if (normalizeTaskUrgency(urgency) == QLatin1String("high")) return QStringLiteral("high");
  if (isTaskDueWithinThreeDays(due, today)) return QStringLiteral("high");
  return QStringLiteral("low");
}

QString taskQuadrantId(const TaskItem& task) {
  // Stored values are normal already; only others go through the rules.
  auto highSignal = [&task](const QString& value, bool importance) {
    if (value == QLatin1String("high")) return true;
    if (value == QLatin1String("low")) return false;
    // The task's priority is used as it stands, and it settles the signal only when the value is
    // neither "high" nor "low" after trimming and lowering.
    const QString normal = importance ? normalizeTaskImportance(value, task.priority)
                                      : normalizeTaskUrgency(value, task.priority);
    return normal == QLatin1String("high");
  };
  const bool important = highSignal(task.importance, true);
  const bool urgent = highSignal(task.urgency, false);
  if (important) return urgent ? QStringLiteral("importantUrgent") : QStringLiteral("importantNotUrgent");
  return urgent ? QStringLiteral("notImportantUrgent") : QStringLiteral("notImportantNotUrgent");
}

// The lowest group sorts first. Completion is tested before priority, so a completed high-priority
// task still goes last.
int taskPrioritySortGroup(const TaskItem& task) {
  if (isTaskCompleted(task)) return 3;
  if (task.priority == QLatin1String("high")) return 0;
  if (task.priority == QLatin1String("low")) return 2;
  return 1;
}

std::vector<TaskItem> sortTaskItems(const std::vector<TaskItem>& tasks) {
  std::vector<TaskItem> out = tasks;
  // The sort has to be stable: tasks of the same group keep the order they had in the input.
  std::stable_sort(out.begin(), out.end(), [](const TaskItem& a, const TaskItem& b) {
    return taskPrioritySortGroup(a) < taskPrioritySortGroup(b);
  });
  return out;
}

// With boards a, b, c and lanes [a, x], [y], [b], the result is [a], [b], [c]: x and y are
// unknown, the lane of y disappears, and c gets its own lane at the end.
std::vector<QStringList> normalizeBoardColumns(const std::vector<QStringList>& lanes, const QStringList& boardIds) {
  const QSet<QString> known(boardIds.begin(), boardIds.end());
  QSet<QString> placed;
  std::vector<QStringList> out;
  for (const auto& lane : lanes) {
    QStringList kept;
    for (const auto& id : lane) {
      if (known.contains(id)) {
        kept.push_back(id);
        placed.insert(id);
      }
    }
    if (!kept.isEmpty()) out.push_back(kept);
  }
  for (const auto& id : boardIds) {
    if (!placed.contains(id)) {
      out.push_back(QStringList{id});
      // Marking the id as placed keeps a board id that is repeated in boardIds from getting a
      // second lane.
      placed.insert(id);
    }
  }
  return out;
}

// --- TaskItem ---

TaskItem TaskItem::copyWith(const TaskItemChanges& c) const {
  TaskItem next = *this;
  if (c.title) next.title = *c.title;
  if (c.description) next.description = *c.description;
  if (c.status) next.status = *c.status;
  if (c.priority) next.priority = *c.priority;
  // Runs after the priority is set, because the fallback uses the new one. A stored "high" or
  // "low" survives a change of priority.
  next.importance = normalizeTaskImportance(c.importance.value_or(importance), next.priority);
  next.urgency = normalizeTaskUrgency(c.urgency.value_or(urgency), next.priority);
  // An empty field means "keep", so a copy can replace the order number or the completed flag but
  // cannot clear them.
  if (c.quadrantOrder) next.quadrantOrder = c.quadrantOrder;
  if (c.completed) next.completed = c.completed;
  if (c.due) next.due = *c.due;
  // Only a given colour is normalised; changing the priority alone leaves the old colour in place.
  if (c.colorHex) next.colorHex = normalizeTaskColorHex(*c.colorHex, next.priority);
  return next;
}

Json TaskItem::toJson() const {
  Json map = Json::object();
  map["id"] = jsonText(id);
  map["title"] = jsonText(title);
  map["description"] = jsonText(description);
  map["status"] = jsonText(status);
  map["priority"] = jsonText(priority);
  map["importance"] = jsonText(importance);
  map["urgency"] = jsonText(urgency);
  // Empty optionals are written as null, so the object has the same keys for every task.
  map["quadrantOrder"] = quadrantOrder ? Json(*quadrantOrder) : Json(nullptr);
  map["completed"] = completed ? Json(*completed) : Json(nullptr);
  map["createdAt"] = jsonText(createdAt);
  map["due"] = jsonText(due);
  map["assignee"] = jsonText(assignee);
  map["tags"] = jsonTextList(tags);
  map["colorHex"] = jsonText(colorHex);
  return map;
}

TaskItem TaskItem::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("task: expected an object");
  TaskItem t;
  // Priority is read first because importance, urgency and colour below take their fallbacks from
  // it.
  t.priority = normalizeTaskPriority(optTextStrict(map, "priority"));
  t.due = optTextStrict(map, "due").value_or(QString()).trimmed();
  t.id = requireText(map, "id");
  t.title = requireText(map, "title");
  t.description = requireText(map, "description");
  t.status = requireText(map, "status");
  t.importance = normalizeTaskImportance(optTextStrict(map, "importance"), t.priority);
  t.urgency = normalizeTaskUrgency(optTextStrict(map, "urgency"), t.priority);
  const auto qo = map.find("quadrantOrder");
  // A missing key is passed on as null, which gives no order number.
  t.quadrantOrder = normalizeTaskQuadrantOrder(qo == map.end() ? Json() : *qo);
  const auto completed = optBoolStrict(map, "completed");
  // After reading, the flag is always set; without a stored one the status decides.
  t.completed = completed.value_or(t.status == QLatin1String("done"));
  t.createdAt = resolveTaskCreatedAt(map);
  t.assignee = optTextStrict(map, "assignee").value_or(QString());
  t.tags = optTextListStrict(map, "tags").value_or(QStringList());
  t.colorHex = normalizeTaskColorHex(optTextStrict(map, "colorHex"), t.priority);
  return t;
}

// Mirrors fromJson field by field. Priority again comes before the fields that fall back on it,
// and id, title, description, status, assignee and tags pass through unchanged.
TaskItem TaskItem::readBack() const {
  TaskItem t = *this;
  t.priority = normalizeTaskPriority(priority);
  t.due = due.trimmed();
  t.importance = normalizeTaskImportance(importance, t.priority);
  t.urgency = normalizeTaskUrgency(urgency, t.priority);
  // The reader refuses negative order numbers, so they are dropped here as well.
  if (quadrantOrder && *quadrantOrder < 0) t.quadrantOrder.reset();
  t.completed = completed.value_or(status == QLatin1String("done"));
  t.createdAt = resolveTaskCreatedAt(createdAt, id, due);
  t.colorHex = normalizeTaskColorHex(colorHex, t.priority);
  return t;
}

// --- TaskBoard ---

TaskBoard TaskBoard::copyWith(TaskBoardChanges c) const {
  // Field by field, so a replaced task list is never copied first.
  TaskBoard next;
  next.id = id;
  // The parameter is this function's own copy, so its contents can be moved out without touching
  // the caller's data.
  next.name = c.name ? std::move(*c.name) : name;
  next.focus = focus;
  next.team = team;
  next.tasks = c.tasks ? std::move(*c.tasks) : tasks;
  return next;
}

Json TaskBoard::toJson() const {
  Json map = Json::object();
  map["id"] = jsonText(id);
  map["name"] = jsonText(name);
  map["focus"] = jsonText(focus);
  map["team"] = jsonText(team);
  Json list = Json::array();
  for (const auto& t : tasks) list.push_back(t.toJson());
  map["tasks"] = std::move(list);
  return map;
}

TaskBoard TaskBoard::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("board: expected an object");
  TaskBoard b;
  b.id = requireText(map, "id");
  b.name = requireText(map, "name");
  b.focus = requireText(map, "focus");
  b.team = requireText(map, "team");
  for (const auto& item : requireArray(map, "tasks")) {
    // Checked here although TaskItem::fromJson checks too, so that the error is raised with the
    // key and the offending item.
    if (!item.is_object()) throwTypeError("tasks", &item, "object");
    b.tasks.push_back(TaskItem::fromJson(item));
  }
  return b;
}

// --- TaskWorkspace ---

TaskWorkspace TaskWorkspace::copyWith(TaskWorkspaceChanges c) const {
  // Field by field, so a replaced board list is never copied first.
  TaskWorkspace next;
  next.id = id;
  next.name = c.name ? std::move(*c.name) : name;
  next.description = c.description ? std::move(*c.description) : description;
  next.boards = c.boards ? std::move(*c.boards) : boards;
  // Lanes are not normalised here. Replacing only the boards leaves the old lanes until fromJson
  // or readBack matches them to the boards.
  next.boardColumns = c.boardColumns ? std::move(*c.boardColumns) : boardColumns;
  return next;
}

Json TaskWorkspace::toJson() const {
  Json map = Json::object();
  map["id"] = jsonText(id);
  map["name"] = jsonText(name);
  map["description"] = jsonText(description);
  Json list = Json::array();
  for (const auto& b : boards) list.push_back(b.toJson());
  map["boards"] = std::move(list);
  Json lanes = Json::array();
  for (const auto& lane : boardColumns) lanes.push_back(jsonTextList(lane));
  map["boardColumns"] = std::move(lanes);
  return map;
}

TaskWorkspace TaskWorkspace::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("task workspace: expected an object");
  TaskWorkspace w;
  w.id = requireText(map, "id");
  w.name = requireText(map, "name");
  w.description = requireText(map, "description");
  for (const auto& item : requireArray(map, "boards")) {
    if (!item.is_object()) throwTypeError("boards", &item, "object");
    w.boards.push_back(TaskBoard::fromJson(item));
  }
  std::vector<QStringList> lanes;
  // The lanes are optional: without them the list stays empty and normalizeBoardColumns gives
  // every board a lane of its own.
  if (const Json* stored = optArrayStrict(map, "boardColumns")) {
    for (const auto& lane : *stored) {
      if (!lane.is_array()) throwTypeError("boardColumns", &lane, "list of texts");
      QStringList ids;
      for (const auto& id : lane) {
        if (!id.is_string()) throwTypeError("boardColumns", &id, "text");
        ids.push_back(fromStd(id.get<std::string>()));
      }
      lanes.push_back(ids);
    }
  }
  // The ids are collected after all boards are read, in board order, which is also the order of
  // the lanes added for unplaced boards.
  QStringList boardIds;
  for (const auto& b : w.boards) boardIds.push_back(b.id);
  w.boardColumns = normalizeBoardColumns(lanes, boardIds);
  return w;
}

TaskWorkspace TaskWorkspace::readBack() const {
  TaskWorkspace w = *this;
  QStringList boardIds;
  for (auto& b : w.boards) {
    boardIds.push_back(b.id);
    // Overwrites the tasks inside the copy; the workspace this is called on stays as it was.
    for (auto& t : b.tasks) t = t.readBack();
  }
  w.boardColumns = normalizeBoardColumns(boardColumns, boardIds);
  return w;
}
