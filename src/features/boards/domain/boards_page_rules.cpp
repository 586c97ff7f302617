/*
 * Turns task records into what the boards page shows: lanes and their sizes, card texts, quadrant
 * lists and drop positions. The functions are free and leave the records they read untouched, so
 * call order matters only where one result feeds another. Board lanes come from
 * resolveBoardColumnIndexes, which resolveBoardColumns turns into board copies. A quadrant list is
 * filtered and sorted by quadrantEntriesForWorkspaces, and workspaceLocalQuadrantIndex maps a
 * position in it back to a single workspace. The drop functions turn coordinates into placements
 * or indexes, and resolveActualTaskIndex corrects such an index for hidden completed tasks.
 */
#include "features/boards/domain/boards_page_rules.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "features/boards/domain/quadrant_order.h"

namespace boards_page {

namespace {

// QString::compare promises only a sign, not a magnitude, so results are brought down to -1, 0 or
// 1.
int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Compares character codes, not by locale: "Z" sorts before "a".
int compareText(const QString& a, const QString& b) { return sign(QString::compare(a, b, Qt::CaseSensitive)); }

}  // namespace

// --- lanes ---

std::vector<std::vector<std::size_t>> resolveBoardColumnIndexes(const TaskWorkspace& workspace) {
  // insert overwrites an earlier entry with the same id, which is how the last of several boards
  // with one id wins.
  QHash<QString, std::size_t> byId;
  for (std::size_t i = 0; i < workspace.boards.size(); ++i) byId.insert(workspace.boards[i].id, i);
  std::vector<std::vector<std::size_t>> lanes;
  QSet<QString> placed;
  // With boards A, B, C and stored lanes [B, X] and [X], the first lane resolves to {1}, the
  // second is dropped as empty, and A and C follow as {0} and {2}.
  for (const QStringList& lane : workspace.boardColumns) {
    std::vector<std::size_t> found;
    for (const QString& id : lane) {
      auto it = byId.constFind(id);
      if (it == byId.constEnd()) continue;
      found.push_back(*it);
      // Only ids that matched a board are recorded here; the loop below relies on this to find the
      // boards that still need a lane.
      placed.insert(id);
    }
    if (!found.empty()) lanes.push_back(std::move(found));
  }
  for (std::size_t i = 0; i < workspace.boards.size(); ++i) {
    // The braces build a lane with the single element i, not a lane of i elements.
    if (!placed.contains(workspace.boards[i].id)) lanes.push_back({i});
  }
  return lanes;
}

std::vector<std::vector<TaskBoard>> resolveBoardColumns(const TaskWorkspace& workspace) {
  std::vector<std::vector<TaskBoard>> lanes;
  for (const auto& lane : resolveBoardColumnIndexes(workspace)) {
    std::vector<TaskBoard> boards;
    for (std::size_t index : lane) boards.push_back(workspace.boards[index]);
    lanes.push_back(std::move(boards));
  }
  return lanes;
}

LaneGeometry laneGeometry(double width, double height, int resolvedLanes) {
  LaneGeometry geometry;
  const double usable = std::max(0.0, width - 8);
  // n lanes need only n - 1 gaps, so one gap is added before dividing by a lane width that already
  // includes its gap. A width of 1208 leaves 1200 usable, and 1210 / 298 gives 4 lanes.
  const int fitting = std::max(1, static_cast<int>(std::floor((usable + kLaneGap) / kLaneFitWidth)));
  // The extra lane guarantees an empty one to drop a board into, even when the occupied lanes
  // already fill the width.
  geometry.laneCount = std::max(resolvedLanes + 1, fitting);
  const int n = geometry.laneCount;
  // At 1200 usable, 4 lanes get (1200 - 30) / 4 = 292.5 each. With 5 occupied lanes there are 6,
  // whose share of about 191.7 is raised to 288; the row then grows to 6 * 288 + 50 = 1778 and is
  // wider than the body.
  geometry.laneWidth = std::max(kMinLaneWidth, (usable - (n - 1) * kLaneGap) / n);
  geometry.rowWidth = std::max(usable, n * geometry.laneWidth + (n - 1) * kLaneGap);
  geometry.laneHeight = std::max(0.0, height - 4);
  return geometry;
}

// --- texts ---

std::optional<QString> visibleWorkspaceDescription(const TaskWorkspace& workspace) {
  const QString text = workspace.description.trimmed();
  // The placeholders must match the whole trimmed text, case included; a description that merely
  // contains one is shown.
  if (text.isEmpty() || text == QLatin1String("Local task workspace") || text == QStringLiteral("本地任务工作区")) {
    return std::nullopt;
  }
  return text;
}

std::optional<QString> visibleBoardFocus(const TaskBoard& board) {
  const QString text = board.focus.trimmed();
  if (text.isEmpty() || text == QLatin1String("Local board") || text == QStringLiteral("本地看板")) return std::nullopt;
  return text;
}

QString boardMetaLine(const TaskBoard& board) {
  const QString count = QString::number(board.tasks.size()) + QStringLiteral(" 个任务");
  const QString team = board.team.trimmed();
  // The lowercase copy serves the test only, so "Local" is hidden too while other team names keep
  // their own casing.
  if (team.isEmpty() || team.toLower() == QLatin1String("local")) return count;
  return team + QStringLiteral(" / ") + count;
}

std::optional<QString> boardTaskDescriptionText(const TaskItem& task) {
  const QString text = task.description.trimmed();
  if (text.isEmpty() || text == QLatin1String("Local task placeholder")) return std::nullopt;
  return text;
}

QString boardTaskTooltipMessage(const TaskItem& task, const std::optional<QString>& description) {
  QStringList parts;
  if (const QString title = task.title.trimmed(); !title.isEmpty()) parts << title;
  // Trimmed here as well, because the caller may pass text that did not come from
  // boardTaskDescriptionText.
  if (description && !description->trimmed().isEmpty()) parts << description->trimmed();
  if (const QString created = task.createdAt.trimmed(); !created.isEmpty()) {
    parts << QStringLiteral("创建时间：") + created;
  }
  return parts.join(QStringLiteral("\n\n"));
}

namespace {

// Shared by the two functions below, so the list and the yes/no answer cannot disagree.
bool isVisibleTaskTag(const QString& tag) {
  const QString trimmed = tag.trimmed();
  return !trimmed.isEmpty() && trimmed.compare(QLatin1String("local"), Qt::CaseInsensitive) != 0;
}

}  // namespace

QStringList boardVisibleTaskTags(const TaskItem& task) {
  QStringList tags;
  for (const QString& tag : task.tags) {
    // Trimming only decides visibility; the tag is returned with its own spacing.
    if (isVisibleTaskTag(tag)) tags << tag;
  }
  return tags;
}

bool boardHasVisibleTaskTags(const TaskItem& task) {
  return std::any_of(task.tags.begin(), task.tags.end(), isVisibleTaskTag);
}

QString taskPriorityLabel(const QString& priority) {
  if (priority == QLatin1String("high")) return QStringLiteral("高优先");
  if (priority == QLatin1String("low")) return QStringLiteral("低优先");
  // An empty or unknown priority also reads as medium, and taskPill falls back to the medium tone
  // in the same way.
  return QStringLiteral("中优先");
}

PillLook taskPill(const TaskItem& task) {
  // Completion is tested first, so a finished high-priority task shows the completed pill and not
  // its priority.
  if (isTaskCompleted(task)) return {QStringLiteral("已完成"), QStringLiteral("#7B8794")};
  if (task.priority == QLatin1String("high")) return {taskPriorityLabel(task.priority), QStringLiteral("#C16455")};
  if (task.priority == QLatin1String("low")) return {taskPriorityLabel(task.priority), QStringLiteral("#2D68C4")};
  return {taskPriorityLabel(task.priority), QStringLiteral("#C48A2D")};
}

QString hiddenCompletedHint(int count) {
  return QStringLiteral("已隐藏 ") + QString::number(count) + QStringLiteral(" 个已完成任务");
}

QString workspaceCountLabel(int count) { return QString::number(count) + QStringLiteral(" 个空间"); }

QString boardCountLabel(int count) { return QString::number(count) + QStringLiteral(" 个看板"); }

// --- quadrants ---

const std::vector<QuadrantSection>& quadrantSections() {
  // Built on first use and kept for the rest of the program, so the returned reference stays
  // valid. The ids must equal those in quadrantIds and quadrantSignals, since entries are matched
  // to sections by plain string comparison.
  static const std::vector<QuadrantSection> sections{
      {QStringLiteral("importantUrgent"), QStringLiteral("重要且紧急"), QStringLiteral("#C16455")},
      {QStringLiteral("importantNotUrgent"), QStringLiteral("重要不紧急"), QStringLiteral("#2D68C4")},
      {QStringLiteral("notImportantUrgent"), QStringLiteral("不重要但紧急"), QStringLiteral("#C48A2D")},
      {QStringLiteral("notImportantNotUrgent"), QStringLiteral("不重要不紧急"), QStringLiteral("#1D7F88")},
  };
  return sections;
}

QString quadrantPendingLabel(int count) { return QString::number(count) + QStringLiteral(" 项待办"); }

// Finished tasks go last whatever their number. The rules up to the title mirror
// compareQuadrantTasksForReflow; change both together, or cards appear in a different order from
// the one the reflow numbers.
int compareQuadrantTaskEntries(const QuadrantTaskEntry& a, const QuadrantTaskEntry& b) {
  const TaskItem& x = a.task;
  const TaskItem& y = b.task;
  const bool xDone = isTaskCompleted(x);
  const bool yDone = isTaskCompleted(y);
  if (xDone != yDone) return xDone ? 1 : -1;
  // Equal numbers decide nothing and fall through to the due text, as two missing numbers do.
  if (x.quadrantOrder && y.quadrantOrder && *x.quadrantOrder != *y.quadrantOrder) {
    return *x.quadrantOrder < *y.quadrantOrder ? -1 : 1;
  }
  // A task with a number precedes one without, so tasks never placed by hand collect after the
  // placed ones.
  if (x.quadrantOrder.has_value() != y.quadrantOrder.has_value()) return x.quadrantOrder ? -1 : 1;
  // Due values are compared as text, so the order is chronological only for formats that sort that
  // way, and an empty due comes before any filled one.
  if (const int due = compareText(x.due, y.due)) return due;
  if (const int title = compareText(x.title, y.title)) return title;
  if (const int workspace = compareText(a.workspaceName, b.workspaceName)) return workspace;
  return compareText(a.boardName, b.boardName);
}

std::vector<QuadrantTaskEntry> quadrantEntriesForWorkspaces(const std::vector<TaskWorkspace>& workspaces,
                                                            const QString& quadrantId, bool showCompleted) {
  std::vector<QuadrantTaskEntry> entries;
  for (const TaskWorkspace& workspace : workspaces) {
    for (const TaskBoard& board : workspace.boards) {
      for (const TaskItem& task : board.tasks) {
        if (!showCompleted && isTaskCompleted(task)) continue;
        if (taskQuadrantId(task) != quadrantId) continue;
        entries.push_back({workspace.id, workspace.name, board.id, board.name, task});
      }
    }
  }
  // A stable sort keeps entries that tie on everything in workspace, board and task order, so
  // their cards do not swap places between calls.
  std::stable_sort(entries.begin(), entries.end(), [](const QuadrantTaskEntry& a, const QuadrantTaskEntry& b) {
    return compareQuadrantTaskEntries(a, b) < 0;
  });
  return entries;
}

int workspaceLocalQuadrantIndex(const std::vector<QuadrantTaskEntry>& displayed, int displayIndex,
                                const QString& workspaceId) {
  // A negative index counts nothing and one past the end counts the whole list. For entries of
  // workspaces A, B, A, B and display index 3, the answer is 2 for A and 1 for B.
  const int end = std::clamp(displayIndex, 0, static_cast<int>(displayed.size()));
  int local = 0;
  for (int i = 0; i < end; ++i) {
    if (displayed[static_cast<std::size_t>(i)].workspaceId == workspaceId) ++local;
  }
  return local;
}

QString quadrantTaskTooltipMessage(const QuadrantTaskEntry& entry, const std::optional<QString>& description) {
  QStringList parts;
  // Title and priority go in unconditionally, unlike the other parts, which depend on there being
  // a value.
  parts << entry.task.title.trimmed();
  if (description) parts << *description;
  parts << QStringLiteral("优先级：") + taskPriorityLabel(entry.task.priority);
  if (const QString created = entry.task.createdAt.trimmed(); !created.isEmpty()) {
    parts << QStringLiteral("创建时间：") + created;
  }
  if (const QString due = entry.task.due.trimmed(); !due.isEmpty()) parts << QStringLiteral("截止时间：") + due;
  if (const QString workspace = entry.workspaceName.trimmed(); !workspace.isEmpty()) {
    parts << QStringLiteral("所属空间：") + workspace;
  }
  if (const QString board = entry.boardName.trimmed(); !board.isEmpty()) parts << QStringLiteral("所属看板：") + board;
  return parts.join(QStringLiteral("\n\n"));
}

QuadrantLayout quadrantLayout(double availableWidth) {
  QuadrantLayout layout;
  // Both limits below are strict: a width of 1012 gives columns of exactly 250, which is not
  // compact, while 852 gives 210, which is compact but not narrow.
  layout.columnWidth = std::max(0.0, (availableWidth - 12) / 4);
  layout.compact = layout.columnWidth < 250;
  layout.narrow = layout.columnWidth < 210;
  return layout;
}

// --- drops ---

std::optional<BoardDropPlacement> boardDropPlacement(const QSizeF& size, const QPointF& position) {
  if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
  const double height = size.height();
  const double width = size.width();
  // The band is 32% of the height but at most 36: 32 on a card 100 high, 36 on one 200 high. At
  // under a third of the height, the top and bottom bands cannot overlap.
  const double band = std::min(0.32 * height, 36.0);
  const double x = position.x();
  const double y = position.y();
  // The bands are tested before the sides, so a drop in a corner means before or after, not left
  // or right.
  if (y <= band) return BoardDropPlacement::before;
  if (y >= height - band) return BoardDropPlacement::after;
  if (x <= 0.22 * width) return BoardDropPlacement::left;
  if (x >= 0.78 * width) return BoardDropPlacement::right;
  // In the central area only the vertical half counts; the exact middle gives before.
  return y > height / 2 ? BoardDropPlacement::after : BoardDropPlacement::before;
}

TaskDropPlacement taskDropPlacement(double cardHeight, double y) {
  return y > cardHeight / 2 ? TaskDropPlacement::after : TaskDropPlacement::before;
}

int laneInsertIndex(const std::vector<std::optional<double>>& cardMiddles, double dragY) {
  for (std::size_t i = 0; i < cardMiddles.size(); ++i) {
    // A skipped card still counts in the index. With middles 50, none, 150, a drag at 100 gives 2
    // and one at 160 gives 3.
    if (cardMiddles[i] && dragY < *cardMiddles[i]) return static_cast<int>(i);
  }
  return static_cast<int>(cardMiddles.size());
}

// The result is an insertion position, so it can equal the size of the list.
int resolveActualTaskIndex(const std::vector<TaskItem>& tasks, bool showCompletedTasks, int shownPosition) {
  if (showCompletedTasks) return shownPosition;
  std::vector<int> shown;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (!isTaskCompleted(tasks[i])) shown.push_back(static_cast<int>(i));
  }
  // If tasks 1 and 3 of four are open, shown position 0 becomes 1, position 1 becomes 3, and
  // anything higher becomes 4, just after the last open task.
  if (!shown.empty()) {
    if (shownPosition < 1) return shown.front();
    if (shownPosition < static_cast<int>(shown.size())) return shown[static_cast<std::size_t>(shownPosition)];
    return shown.back() + 1;
  }
  // With no open task, the drop goes ahead of the first completed one; an empty list gives 0.
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (isTaskCompleted(tasks[i])) return static_cast<int>(i);
  }
  return static_cast<int>(tasks.size());
}

}  // namespace boards_page
