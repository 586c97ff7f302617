#pragma once

// What the boards page computes from the task records before it draws:
// lanes and their geometry, the texts of boards and task cards, the
// quadrant sections and their entries, and where a dragged board or task
// lands. Widget-free, so the rules are tested as plain tables.

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "features/boards/domain/task_records.h"

namespace boards_page {

// --- lanes ---

// Board indexes (into workspace.boards) per lane, left to right: the
// stored lanes with unknown ids skipped and empty lanes dropped, then a
// lane for each board no lane lists. A repeated board id takes its last
// board; an id listed twice gives two cards.
std::vector<std::vector<std::size_t>> resolveBoardColumnIndexes(const TaskWorkspace& workspace);
// The same as boards.
std::vector<std::vector<TaskBoard>> resolveBoardColumns(const TaskWorkspace& workspace);

inline constexpr double kLaneFitWidth = 298;
inline constexpr double kMinLaneWidth = 288;
inline constexpr double kLaneGap = 10;

struct LaneGeometry {
  int laneCount = 1;       // occupied lanes plus empty ones (at least one empty)
  double laneWidth = 0;    // every lane
  double rowWidth = 0;     // all lanes with their gaps (at least the usable width)
  double laneHeight = 0;   // least height of every lane
};
// Lanes for a body `width` × `height` holding `resolvedLanes` occupied lanes.
LaneGeometry laneGeometry(double width, double height, int resolvedLanes);

// --- texts ---

// Trimmed; none when empty or a placeholder of older data.
std::optional<QString> visibleWorkspaceDescription(const TaskWorkspace& workspace);
std::optional<QString> visibleBoardFocus(const TaskBoard& board);
// "Ops / 2 个任务", or "2 个任务" without a team (or team "local").
QString boardMetaLine(const TaskBoard& board);
// Trimmed description; none when empty or "Local task placeholder".
std::optional<QString> boardTaskDescriptionText(const TaskItem& task);
// Title, description and "创建时间：…", blank-line separated; parts that are
// empty are left out.
QString boardTaskTooltipMessage(const TaskItem& task, const std::optional<QString>& description);
// Tags without blank ones and "local".
QStringList boardVisibleTaskTags(const TaskItem& task);
// Whether that list is not empty (without building it).
bool boardHasVisibleTaskTags(const TaskItem& task);
// "高优先", "低优先", else "中优先".
QString taskPriorityLabel(const QString& priority);

struct PillLook {
  QString text;
  QString colorHex;
};
// "已完成" for completed tasks, else the priority label, with its tone.
PillLook taskPill(const TaskItem& task);
// "已隐藏 3 个已完成任务".
QString hiddenCompletedHint(int count);
QString workspaceCountLabel(int count);  // "3 个空间"
QString boardCountLabel(int count);      // "2 个看板"

// The empty-workspace card and the page without any workspace.
inline const QString kEmptyWorkspaceTitle = QStringLiteral("这个工作区还没有任何看板。");
inline const QString kEmptyWorkspaceHint = QStringLiteral("先创建一个看板，再在其中添加并整理任务。");
inline const QString kNoWorkspaceTitle = QStringLiteral("还没有任何空间。");

// --- quadrants ---

struct QuadrantSection {
  QString id;
  QString title;
  QString accentHex;
};
// The four sections in display order.
const std::vector<QuadrantSection>& quadrantSections();
// "3 项待办".
QString quadrantPendingLabel(int count);

struct QuadrantTaskEntry {
  QString workspaceId;
  QString workspaceName;
  QString boardId;
  QString boardName;
  TaskItem task;
};
// Display order: the reflow order, with workspace and board names breaking
// the last ties instead of the id.
int compareQuadrantTaskEntries(const QuadrantTaskEntry& a, const QuadrantTaskEntry& b);
// The section's entries of these workspaces, completed ones only when shown.
std::vector<QuadrantTaskEntry> quadrantEntriesForWorkspaces(const std::vector<TaskWorkspace>& workspaces,
                                                            const QString& quadrantId, bool showCompleted);
// A display position as a position among the entries of `workspaceId`
// (those before it): the section may interleave several workspaces, while
// the reorder numbers the task's own workspace.
int workspaceLocalQuadrantIndex(const std::vector<QuadrantTaskEntry>& displayed, int displayIndex,
                                const QString& workspaceId);
// The hover text of a quadrant card.
QString quadrantTaskTooltipMessage(const QuadrantTaskEntry& entry, const std::optional<QString>& description);

struct QuadrantLayout {
  double columnWidth = 0;
  bool compact = false;  // column below 250
  bool narrow = false;   // column below 210: titles wrap to 4 lines
};
QuadrantLayout quadrantLayout(double availableWidth);

// --- drops ---

enum class TaskDropPlacement { before, after };
enum class BoardDropPlacement { before, after, left, right };

// Where a board dropped at `position` (card coordinates of the drag
// image's top-left corner) lands relative to a card of `size`; none while
// the card has no size.
std::optional<BoardDropPlacement> boardDropPlacement(const QSizeF& size, const QPointF& position);
// After when the position lies below the card's vertical middle.
TaskDropPlacement taskDropPlacement(double cardHeight, double y);
// The first card whose vertical middle lies below `dragY` (cards without a
// layout, none, are skipped), else the number of cards.
int laneInsertIndex(const std::vector<std::optional<double>>& cardMiddles, double dragY);
// A position among a board card's shown tasks as a position in the board's
// full task list (completed tasks may be hidden).
int resolveActualTaskIndex(const std::vector<TaskItem>& tasks, bool showCompletedTasks, int shownPosition);

}  // namespace boards_page
