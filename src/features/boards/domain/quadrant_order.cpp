/*
 * Maintains the order numbers of tasks within a quadrant of one workspace, across all its boards.
 * Tasks are addressed by board and task index: quadrantSlots collects these places and sorts them,
 * reflowQuadrantOrder and renumberQuadrant turn the sorted positions into numbers from 0, and
 * withNumbers writes those into a copy. The places are valid only while boards and tasks keep
 * their positions, so they are gathered from the unchanged input before anything is written.
 * nextQuadrantOrder instead offers a number after the existing ones without renumbering.
 */
#include "features/boards/domain/quadrant_order.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// A task's place in a workspace: board index and task index.
using Slot = std::pair<std::size_t, std::size_t>;

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// The places of every task in `quadrantId`, except `skipTaskId` (first match
// only; empty skips nothing), in reflow order.
std::vector<Slot> quadrantSlots(const TaskWorkspace& workspace, const QString& quadrantId,
                                const std::optional<Slot>& skip) {
  std::vector<Slot> places;
  for (std::size_t b = 0; b < workspace.boards.size(); ++b) {
    const auto& tasks = workspace.boards[b].tasks;
    for (std::size_t t = 0; t < tasks.size(); ++t) {
      // The skip goes by place, not by id, so another task that happens to share the id is still
      // listed.
      if (skip && *skip == Slot{b, t}) continue;
      if (taskQuadrantId(tasks[t]) == quadrantId) places.emplace_back(b, t);
    }
  }
  // Full ties, possible only between tasks with the same id, keep their board and task order.
  std::stable_sort(places.begin(), places.end(), [&](const Slot& x, const Slot& y) {
    return compareQuadrantTasksForReflow(workspace.boards[x.first].tasks[x.second],
                                         workspace.boards[y.first].tasks[y.second]) < 0;
  });
  return places;
}

// The workspace with the given numbers (and the one replaced task) put in;
// boards without a change keep their task lists.
TaskWorkspace withNumbers(const TaskWorkspace& workspace, const std::vector<std::pair<Slot, std::int64_t>>& numbers,
                          const std::optional<std::pair<Slot, TaskItem>>& replaced) {
  std::vector<TaskBoard> boards = workspace.boards;
  for (const auto& [slot, number] : numbers) {
    TaskItem& task = boards[slot.first].tasks[slot.second];
    // A missing number differs from every value, so unnumbered tasks get theirs here.
    if (task.quadrantOrder != number) task.quadrantOrder = number;
  }
  // Written after the numbers because it replaces the whole task; it must already carry its own
  // number.
  if (replaced) boards[replaced->first.first].tasks[replaced->first.second] = replaced->second;
  return workspace.copyWith({.boards = std::move(boards)});
}

}  // namespace

const QStringList& quadrantIds() {
  static const QStringList ids{QStringLiteral("importantUrgent"), QStringLiteral("importantNotUrgent"),
                               QStringLiteral("notImportantUrgent"), QStringLiteral("notImportantNotUrgent")};
  return ids;
}

// The first value is the importance, the second the urgency. An unknown id yields low for both,
// the same as the last quadrant.
QuadrantSignals quadrantSignals(const QString& quadrantId) {
  const QString high = QStringLiteral("high");
  const QString low = QStringLiteral("low");
  if (quadrantId == QLatin1String("importantUrgent")) return {high, high};
  if (quadrantId == QLatin1String("importantNotUrgent")) return {high, low};
  if (quadrantId == QLatin1String("notImportantUrgent")) return {low, high};
  return {low, low};
}

// Ending on the id makes the numbering independent of where tasks sit on their boards, as long as
// ids differ.
int compareQuadrantTasksForReflow(const TaskItem& a, const TaskItem& b) {
  const bool aDone = isTaskCompleted(a);
  const bool bDone = isTaskCompleted(b);
  if (aDone != bDone) return aDone ? 1 : -1;
  if (a.quadrantOrder && b.quadrantOrder && *a.quadrantOrder != *b.quadrantOrder) {
    return *a.quadrantOrder < *b.quadrantOrder ? -1 : 1;
  }
  if (a.quadrantOrder.has_value() != b.quadrantOrder.has_value()) return a.quadrantOrder ? -1 : 1;
  if (const int due = QString::compare(a.due, b.due, Qt::CaseSensitive); due != 0) return sign(due);
  if (const int title = QString::compare(a.title, b.title, Qt::CaseSensitive); title != 0) return sign(title);
  return sign(QString::compare(a.id, b.id, Qt::CaseSensitive));
}

// Completed tasks count as well. Numbers 0 and 4 plus one unnumbered task give 5, because the
// largest number matters and not the count.
std::int64_t nextQuadrantOrder(const TaskWorkspace& workspace, const QString& quadrantId) {
  std::optional<std::int64_t> largest;
  std::int64_t count = 0;
  for (const TaskBoard& board : workspace.boards) {
    for (const TaskItem& task : board.tasks) {
      if (taskQuadrantId(task) != quadrantId) continue;
      ++count;
      if (task.quadrantOrder && (!largest || *task.quadrantOrder > *largest)) largest = task.quadrantOrder;
    }
  }
  // With nothing numbered, the count stands in: three unnumbered tasks give 3, an empty quadrant
  // gives 0.
  if (!largest) return count;
  // The stored number may already be the largest the format holds.
  if (*largest == std::numeric_limits<std::int64_t>::max()) return *largest;
  return *largest + 1;
}

TaskWorkspace reflowQuadrantOrder(const TaskWorkspace& workspace, const QString& sourceQuadrantId,
                                  std::optional<int> sourceIndex, int targetIndex, const QString& targetQuadrantId,
                                  const QString& taskId) {
  std::optional<Slot> movedSlot;
  // The break below leaves only the inner loop; the test of movedSlot in this condition ends the
  // outer one, so the first task with the id wins.
  for (std::size_t b = 0; b < workspace.boards.size() && !movedSlot; ++b) {
    const auto& tasks = workspace.boards[b].tasks;
    for (std::size_t t = 0; t < tasks.size(); ++t) {
      if (tasks[t].id == taskId) {
        movedSlot = Slot{b, t};
        break;
      }
    }
  }
  if (!movedSlot) return workspace;
  const QuadrantSignals signal = quadrantSignals(targetQuadrantId);
  // The task takes the target quadrant's importance and urgency, or it would still be classed
  // under its old quadrant after the move. Only this copy changes; the lists below are still built
  // from the old workspace.
  TaskItem moved = workspace.boards[movedSlot->first].tasks[movedSlot->second].copyWith(
      {.importance = signal.importance, .urgency = signal.urgency});

  // The moved task is left out of both lists, so it can be inserted exactly once.
  const std::vector<Slot> source = quadrantSlots(workspace, sourceQuadrantId, movedSlot);
  const bool sameQuadrant = targetQuadrantId == sourceQuadrantId;
  std::vector<Slot> target = sameQuadrant ? source : quadrantSlots(workspace, targetQuadrantId, movedSlot);

  int position = targetIndex;
  // targetIndex counts with the task still in the list, so taking it out from further up shifts
  // the target by one. Moving A in A, B, C from 0 to 2 inserts at 1 into B, C and gives B, A, C.
  // Without a sourceIndex no shift is made.
  if (sameQuadrant && sourceIndex && *sourceIndex < targetIndex) --position;
  // Any index is accepted: too small means the front, too large the end. The insert below depends
  // on this bound.
  position = std::clamp(position, 0, static_cast<int>(target.size()));
  target.insert(target.begin() + position, *movedSlot);

  // Source and target hold distinct places (another quadrant, or the same
  // list); the moved task is numbered through its replacement.
  std::vector<std::pair<Slot, std::int64_t>> numbers;
  numbers.reserve(source.size() + target.size());
  // Numbers the tasks left behind from 0 again, closing the gap. Within one quadrant the target
  // list already covers these places.
  if (!sameQuadrant) {
    for (std::size_t i = 0; i < source.size(); ++i) numbers.emplace_back(source[i], static_cast<std::int64_t>(i));
  }
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == *movedSlot) {
      // Set on the copy, since a number queued for this place would be overwritten when
      // withNumbers puts the replacement in.
      moved.quadrantOrder = static_cast<std::int64_t>(i);
    } else {
      numbers.emplace_back(target[i], static_cast<std::int64_t>(i));
    }
  }
  return withNumbers(workspace, numbers, std::make_pair(*movedSlot, moved));
}

// Keeps the present order and makes the numbers consecutive: open tasks numbered 3 and 7 and one
// without a number become 0, 1 and 2.
TaskWorkspace renumberQuadrant(const TaskWorkspace& workspace, const QString& quadrantId) {
  const std::vector<Slot> places = quadrantSlots(workspace, quadrantId, std::nullopt);
  std::vector<std::pair<Slot, std::int64_t>> numbers;
  numbers.reserve(places.size());
  for (std::size_t i = 0; i < places.size(); ++i) numbers.emplace_back(places[i], static_cast<std::int64_t>(i));
  return withNumbers(workspace, numbers, std::nullopt);
}
