#pragma once

// Records of the task boards (task workspaces, boards, tasks), their JSON
// form for the workspace state's in-memory round trip, and the small task
// rules every boards feature applies (completion, colour, importance and
// urgency, due dates, quadrant and order).
//
// Copies follow the state's pattern: `copyWith` takes a `...Changes` struct
// of optional fields (C++20 designated initializers); a field left empty
// keeps its value.

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/storage/json.h"

struct TaskItemChanges;

struct TaskItem {
  QString id;
  QString title;
  QString description;
  QString status;
  QString priority = QStringLiteral("medium");
  QString importance = QStringLiteral("high");
  QString urgency = QStringLiteral("low");
  std::optional<std::int64_t> quadrantOrder;
  std::optional<bool> completed;
  QString createdAt;
  QString due;
  QString assignee;
  QStringList tags;
  QString colorHex = QStringLiteral("#6F95E8");

  // A copy with the given fields replaced; importance and urgency are
  // re-normalised against the resulting priority, a given colour too; id,
  // createdAt, assignee and tags are always kept.
  TaskItem copyWith(const TaskItemChanges& changes) const;

  Json toJson() const;
  // Throws JsonTypeError on a missing or mistyped required key or a
  // mistyped optional one.
  static TaskItem fromJson(const Json& map);
  // The task as its JSON form reads back (fromJson of toJson), without the
  // JSON: the normalisations of the reader applied to the fields.
  TaskItem readBack() const;

  bool operator==(const TaskItem&) const = default;
};

struct TaskItemChanges {
  std::optional<QString> title;
  std::optional<QString> description;
  std::optional<QString> status;
  std::optional<QString> priority;
  std::optional<QString> importance;
  std::optional<QString> urgency;
  std::optional<std::int64_t> quadrantOrder;
  std::optional<bool> completed;
  std::optional<QString> due;
  std::optional<QString> colorHex;
};

struct TaskBoardChanges;

struct TaskBoard {
  QString id;
  QString name;
  QString focus;
  QString team;
  std::vector<TaskItem> tasks;

  // name and tasks may be replaced; id, focus and team are kept. The
  // changes are taken by value: a given task list is moved in, not copied.
  TaskBoard copyWith(TaskBoardChanges changes) const;

  Json toJson() const;
  static TaskBoard fromJson(const Json& map);

  bool operator==(const TaskBoard&) const = default;
};

struct TaskBoardChanges {
  std::optional<QString> name;
  std::optional<std::vector<TaskItem>> tasks;
};

struct TaskWorkspaceChanges;

struct TaskWorkspace {
  QString id;
  QString name;
  QString description;
  std::vector<TaskBoard> boards;
  std::vector<QStringList> boardColumns;  // lanes, left to right; board ids top to bottom

  // A given board list or lanes are moved in, not copied.
  TaskWorkspace copyWith(TaskWorkspaceChanges changes) const;

  Json toJson() const;
  // Lanes are normalised against the boards read.
  static TaskWorkspace fromJson(const Json& map);
  // The workspace as its JSON form reads back (TaskItem::readBack for every
  // task, the lanes normalised), without the JSON.
  TaskWorkspace readBack() const;

  bool operator==(const TaskWorkspace&) const = default;
};

struct TaskWorkspaceChanges {
  std::optional<QString> name;
  std::optional<QString> description;
  std::optional<std::vector<TaskBoard>> boards;
  std::optional<std::vector<QStringList>> boardColumns;
};

// Value sets of the boards page (memory only).
enum class BoardsPageViewMode { quadrant, boards };
enum class BoardMenuAction { rename, clearCompleted, del };
enum class TaskMenuAction { schedule, edit, del };

// --- rules ---

bool isTaskCompleted(const TaskItem& task);
QString normalizeTaskColorHex(const std::optional<QString>& value, const QString& priority);
// "low", "medium" or "high" as given; anything else "medium".
QString normalizeTaskPriority(const std::optional<QString>& value);
QString resolveTaskCreatedAt(const Json& taskMap);
// The stored creation time, else one inferred from the id, else the due
// date's midnight, else empty (each value trimmed first).
QString resolveTaskCreatedAt(const QString& createdAt, const QString& id, const QString& due);
std::optional<QString> inferTaskCreatedAtFromId(const QString& id);
std::optional<std::int64_t> normalizeTaskQuadrantOrder(const Json& value);
QString normalizeTaskImportance(const std::optional<QString>& value, const QString& priority);
QString normalizeTaskUrgency(const std::optional<QString>& value,
                             const QString& priority = QStringLiteral("medium"));
bool taskHasDueDate(const TaskItem& task);
std::optional<QDate> parseTaskDueDate(const QString& text);
QString todayTaskDate();
bool isTaskDueWithinThreeDays(const QString& due);
// The same against a given today (bulk callers read the clock once).
bool isTaskDueWithinThreeDays(const QString& due, const QDate& today);
QString promoteTaskUrgencyByDue(const QString& urgency, const QString& due);
QString promoteTaskUrgencyByDue(const QString& urgency, const QString& due, const QDate& today);
QString taskQuadrantId(const TaskItem& task);
int taskPrioritySortGroup(const TaskItem& task);
std::vector<TaskItem> sortTaskItems(const std::vector<TaskItem>& tasks);
// Lanes keep known ids only, empty lanes go, unplaced boards get a lane each.
std::vector<QStringList> normalizeBoardColumns(const std::vector<QStringList>& lanes, const QStringList& boardIds);
