#pragma once

// The per-shell glue of the boards route (a child of the shell widget,
// made at start-up): the page's view state (view mode, highlighted task,
// the two toggles), the prompts and confirmations that turn dialogs into
// board and task actions, the drops of the page and the pane, and the
// commands other modules run ("boards.openLinkedTask").

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "features/boards/application/workspace_controller_boards.h"
#include "features/boards/presentation/boards_cards.h"
#include "features/boards/presentation/boards_dialogs.h"
#include "shell/api/selection_tiles.h"

class ShellContext;
class WorkspaceController;
class QWidget;
class BoardsPage;
class BoardsWorkspacePane;

// The page's own state: in memory only, every start opens the lanes with
// completed tasks shown.
struct BoardsPageState {
  BoardsPageViewMode viewMode = BoardsPageViewMode::boards;
  std::optional<QString> highlightedTaskId;
  bool showCompletedTasks = true;
  bool showAllTaskWorkspaces = false;
};

namespace BoardsPageMessages {
// The task menu's "排入日程" when no module schedules tasks.
inline const QString scheduleUnavailable = QStringLiteral("日程模块尚未就绪。");
// A board prompt without any task workspace.
inline const QString noWorkspace = QStringLiteral("还没有任何空间。");
}  // namespace BoardsPageMessages

class BoardsRouteSession : public QObject {
  Q_OBJECT
 public:
  // The session of `shell`, made on first use.
  static BoardsRouteSession* of(ShellContext& shell);

  ShellContext& shell() const { return shell_; }
  WorkspaceController& controller() const;
  const BoardsPageState& pageState() const { return page_; }
  void setPrompts(std::shared_ptr<BoardsPrompts> prompts) { prompts_ = std::move(prompts); }

  QWidget* buildPage(QWidget* parent);
  QWidget* buildPane(QWidget* parent);
  BoardsPage* page() const;
  BoardsWorkspacePane* pane() const;

  // --- page state ---
  // To the quadrant view from the lanes: promotes due tasks first (toast
  // for 1,800 ms when any changed). Choosing the shown view does nothing.
  void setViewMode(QWidget* context, BoardsPageViewMode mode);
  void toggleShowCompletedTasks();
  void toggleShowAllTaskWorkspaces();
  void highlightTask(const std::optional<QString>& taskId);

  // --- actions ---
  // Applies a result while the shell is shown.
  void run(const BoardsActionResult& result);
  void selectWorkspace(const QString& workspaceId);
  void selectBoard(const QString& boardId);
  void toggleTaskCompleted(const QString& workspaceId, const QString& boardId, const QString& taskId, bool completed);
  // The quadrant card's tap: the lanes, the task highlighted, its
  // workspace and board selected.
  void openTask(const QString& workspaceId, const QString& boardId, const QString& taskId);
  // The command "boards.openLinkedTask": the boards route, the task's
  // workspace and board selected and the task highlighted; false when no
  // task has this id.
  bool openLinkedTask(const QString& taskId);

  // --- prompts and confirmations ---
  std::vector<TaskWorkspace> taskDialogCandidateWorkspaces(const TaskWorkspace& workspace) const;
  void promptCreateTask(QWidget* context, const std::optional<TaskWorkspace>& workspace);
  void promptCreateTaskForBoard(QWidget* context, const QString& workspaceId, const QString& boardId);
  void promptCreateTaskForQuadrant(QWidget* context, const std::optional<TaskWorkspace>& workspace,
                                   const QString& quadrantId);
  void promptEditTask(QWidget* context, const QString& workspaceId, const QString& boardId, const TaskItem& task);
  // "排入日程": the schedule module's prompt, or our toast when none answers.
  void promptScheduleTask(QWidget* context, const QString& workspaceId, const QString& boardId,
                          const TaskItem& task);
  void confirmDeleteTask(QWidget* context, const QString& workspaceId, const QString& boardId,
                         const TaskItem& task);
  void confirmDeleteBoard(QWidget* context, const QString& workspaceId, const TaskBoard& board);
  void confirmClearCompletedTasks(QWidget* context, const QString& workspaceId, const TaskBoard& board);
  void promptRenameBoard(QWidget* context, const QString& workspaceId, const TaskBoard& board);
  void promptCreateBoard(QWidget* context, const std::optional<QString>& workspaceId);
  void handleWorkspaceMenuAction(QWidget* context, const TaskWorkspace& workspace, WorkspaceMenuAction action);
  void confirmDeleteWorkspace(QWidget* context, const TaskWorkspace& workspace);
  void promptRenameWorkspace(QWidget* context, const TaskWorkspace& workspace);
  void promptCreateWorkspace(QWidget* context);

  // --- drops ---
  // A drag of ours runs: drops wait until it ended, so no card the drag
  // machinery still uses is replaced under it.
  bool dragInProgress() const { return dragging_; }
  void beginDrag();
  void endDrag();
  // Runs the drop now, or after the running drag ended; never after the
  // shell was torn down.
  void drop(std::function<void()> action);
  // A task dropped at `actualIndex` of a board's full list in workspace
  // `workspaceId`: moved there and highlighted.
  void dropTaskOnBoard(const QString& taskWorkspaceId, const QString& sourceBoardId, const QString& taskId,
                       const QString& targetBoardId, int actualIndex);

  // A copy of the workspace with that id in the current state, if any.
  std::optional<TaskWorkspace> workspaceById(const QString& workspaceId) const;

  // The task cards' checkbox images, drawn once for all the page's card
  // columns (every column's hidden checkbox takes the same style sheet);
  // a column emptied it when the style changed.
  QHash<QString, QPixmap>& checkBoxImages() { return checkBoxImages_; }
  // The task card heights' measure of a card kind and font, shared by all
  // the page's card columns: what it keeps per title and character holds
  // for every column.
  std::shared_ptr<TaskCardMeasure> cardMeasure(TaskCardWidget::Kind kind, const QFont& font);

 private:
  explicit BoardsRouteSession(ShellContext& shell);
  // Opens the editor for one of the create prompts and creates the task.
  void createFromEditor(QWidget* context, const TaskEditorRequest& request);
  bool stillShown(const QPointer<BoardsRouteSession>& self) const;
  void redraw();

  ShellContext& shell_;
  BoardsPageState page_;
  std::shared_ptr<BoardsPrompts> prompts_;
  QPointer<BoardsPage> pageWidget_;
  QPointer<BoardsWorkspacePane> paneWidget_;
  bool dragging_ = false;
  std::vector<std::function<void()>> heldDrops_;
  QHash<QString, QPixmap> checkBoxImages_;
  std::map<std::pair<TaskCardWidget::Kind, QString>, std::shared_ptr<TaskCardMeasure>> measures_;
};
