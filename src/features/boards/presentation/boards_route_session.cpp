/*
 * Keeps the page state of the boards route and carries out its user actions on the workspace
 * controller. An action computes a result from the current controller state and passes it to run,
 * which applies it only while the shell is mounted. Task, board and workspace forms and
 * confirmations come from a shared prompts object; since the session may be gone when a dialog
 * returns, its callers check a guarded pointer to themselves before touching any member. Drops go
 * through one gate that holds them between beginDrag and endDrag and then runs them in order.
 */
#include "features/boards/presentation/boards_route_session.h"

#include <QWidget>

#include "core/diagnostics/diagnostic_log.h"
#include "features/boards/application/boards_queries.h"
#include "features/boards/domain/quadrant_order.h"
#include "features/boards/presentation/boards_page.h"
#include "features/boards/presentation/boards_workspace_pane.h"
#include "shell/api/shell_context.h"

namespace {

using Actions = WorkspaceControllerBoardsActions;

// Tells whether a method may still touch its members after a dialog or an applied change. The
// pointer is tested first, because a destroyed session has no shell to ask.
bool shown(const QPointer<BoardsRouteSession>& session) { return session && session->shell().isMounted(); }

// Callers take boards.front() of a workspace from this list, which relies on the filter leaving
// out those without boards. The order is kept.
std::vector<TaskWorkspace> withBoards(const std::vector<TaskWorkspace>& workspaces) {
  std::vector<TaskWorkspace> out;
  for (const TaskWorkspace& workspace : workspaces) {
    if (!workspace.boards.empty()) out.push_back(workspace);
  }
  return out;
}

// The pointer leads into the vector passed in, so it holds only while that vector lives unchanged;
// an unknown id gives null.
const TaskWorkspace* findById(const std::vector<TaskWorkspace>& workspaces, const QString& id) {
  for (const TaskWorkspace& workspace : workspaces) {
    if (workspace.id == id) return &workspace;
  }
  return nullptr;
}

// The workspace and board chosen in the editor are not part of the input; callers pass them to the
// action separately.
TaskInput inputOf(const TaskEditorResult& result) {
  TaskInput input;
  input.title = result.title;
  input.description = result.description;
  input.due = result.due;
  input.priority = result.priority;
  input.importance = result.importance;
  input.urgency = result.urgency;
  input.colorHex = result.colorHex;
  return input;
}

}  // namespace

// Gives one session per shell widget: the first call creates it and later calls find it among the
// widget's children. Looking at direct children only avoids picking up a session that belongs to a
// widget nested deeper.
BoardsRouteSession* BoardsRouteSession::of(ShellContext& shell) {
  if (auto* session = shell.widget()->findChild<BoardsRouteSession*>(QString(), Qt::FindDirectChildrenOnly)) {
    return session;
  }
  return new BoardsRouteSession(shell);
}

// The shell's widget is the parent, which is what lets of() find the session and what destroys it
// along with the widget.
BoardsRouteSession::BoardsRouteSession(ShellContext& shell)
    : QObject(shell.widget()), shell_(shell), prompts_(std::make_shared<DesktopBoardsPrompts>(shell)) {
  setObjectName(QStringLiteral("boardsRouteSession"));
}

WorkspaceController& BoardsRouteSession::controller() const { return shell_.controller(); }

QWidget* BoardsRouteSession::buildPage(QWidget* parent) {
  // Building again replaces the remembered page, so page() gives the latest one; buildPane works
  // the same way for the pane.
  pageWidget_ = new BoardsPage(this, parent);
  return pageWidget_;
}

QWidget* BoardsRouteSession::buildPane(QWidget* parent) {
  paneWidget_ = new BoardsWorkspacePane(this, parent);
  return paneWidget_;
}

BoardsPage* BoardsRouteSession::page() const { return pageWidget_; }

BoardsWorkspacePane* BoardsRouteSession::pane() const { return paneWidget_; }

void BoardsRouteSession::redraw() {
  if (shell_.isMounted()) shell_.redraw();
}

std::shared_ptr<TaskCardMeasure> BoardsRouteSession::cardMeasure(TaskCardWidget::Kind kind, const QFont& font) {
  // The reference points at the cache entry itself, so the assignment below fills it. Calls with
  // the same kind and an equal font key share one measure.
  std::shared_ptr<TaskCardMeasure>& measure = measures_[{kind, font.key()}];
  if (!measure) measure = std::make_shared<TaskCardMeasure>(kind, font);
  return measure;
}

// Returns a copy, which stays valid when an action replaces the controller state, for example
// while a dialog is open.
std::optional<TaskWorkspace> BoardsRouteSession::workspaceById(const QString& workspaceId) const {
  if (const TaskWorkspace* workspace = findById(*controller().state().workspaces, workspaceId)) return *workspace;
  return std::nullopt;
}

// --- page state ---

void BoardsRouteSession::setViewMode(QWidget* context, BoardsPageViewMode mode) {
  if (mode == page_.viewMode) return;
  if (mode == BoardsPageViewMode::quadrant) {
    // Switching to the quadrants first applies the urgency promotion, so the view opens on the
    // updated tasks. The result is kept in a local because its count is needed after run.
    const BoardsActionResult promoted = Actions::promoteUpcomingTaskUrgency(controller().state());
    QPointer<BoardsRouteSession> self(this);
    run(promoted);
    // Applying the change can unmount the shell or destroy this session. The view mode then stays
    // as it was, since page_ must not be touched any more.
    if (!shown(self)) return;
    if (promoted.count > 0) {
      shell_.showPlanMessage(context ? context : shell_.widget(), BoardsMessages::urgencyPromoted(promoted.count),
                             BoardsMessages::kUrgencyPromotedMs);
    }
  }
  page_.viewMode = mode;
  redraw();
}

void BoardsRouteSession::toggleShowCompletedTasks() {
  page_.showCompletedTasks = !page_.showCompletedTasks;
  redraw();
}

void BoardsRouteSession::toggleShowAllTaskWorkspaces() {
  page_.showAllTaskWorkspaces = !page_.showAllTaskWorkspaces;
  redraw();
}

void BoardsRouteSession::highlightTask(const std::optional<QString>& taskId) {
  // Skips the redraw when nothing changes; two empty values count as equal, so clearing twice
  // costs nothing.
  if (page_.highlightedTaskId == taskId) return;
  page_.highlightedTaskId = taskId;
  redraw();
}

// --- actions ---

void BoardsRouteSession::run(const BoardsActionResult& result) {
  // The common gate for applying results: once the shell is unmounted, a result is dropped
  // silently, so callers need no check of their own just for the call.
  if (!shell_.isMounted()) return;
  Actions::apply(controller(), result);
}

void BoardsRouteSession::selectWorkspace(const QString& workspaceId) {
  run(Actions::selectWorkspace(controller().state(), workspaceId));
}

void BoardsRouteSession::selectBoard(const QString& boardId) { run(Actions::selectBoard(controller().state(), boardId)); }

void BoardsRouteSession::toggleTaskCompleted(const QString& workspaceId, const QString& boardId, const QString& taskId,
                                             bool completed) {
  run(Actions::toggleTaskCompleted(controller().state(), workspaceId, boardId, taskId, completed));
}

// The page state is set before the selections, so a redraw they cause already finds the boards
// view and the highlighted task.
void BoardsRouteSession::openTask(const QString& workspaceId, const QString& boardId, const QString& taskId) {
  page_.viewMode = BoardsPageViewMode::boards;
  page_.highlightedTaskId = taskId;
  redraw();
  QPointer<BoardsRouteSession> self(this);
  selectWorkspace(workspaceId);
  // Must come second: selectBoard computes its result from the state left by the workspace
  // selection. Only the pointer is checked here, as run checks the mounting itself.
  if (self) selectBoard(boardId);
}

// Searches all workspaces for the task and opens the first match. True means the task was found,
// even if the selections were cut short; a blank id, an unknown id or an unmounted shell gives
// false.
bool BoardsRouteSession::openLinkedTask(const QString& taskId) {
  const QString id = taskId.trimmed();
  if (id.isEmpty() || !shell_.isMounted()) return false;
  for (const TaskWorkspace& workspace : *controller().state().workspaces) {
    for (const TaskBoard& board : workspace.boards) {
      for (const TaskItem& task : board.tasks) {
        if (task.id != id) continue;
        // The ids are copied because changing the route can replace the state these loops walk
        // through, leaving workspace and board dangling. For the same reason, each path from here
        // returns instead of continuing the loops.
        const QString workspaceId = workspace.id;
        const QString boardId = board.id;
        page_.viewMode = BoardsPageViewMode::boards;
        page_.highlightedTaskId = id;
        // The route first: entering the boards route selects the first
        // workspace, which the task's own selection then replaces.
        QPointer<BoardsRouteSession> self(this);
        controller().setRoute(WorkspaceRoute::boards);
        if (!shown(self)) return true;
        selectWorkspace(workspaceId);
        if (shown(self)) selectBoard(boardId);
        return true;
      }
    }
  }
  return false;
}

// --- task prompts ---

std::vector<TaskWorkspace> BoardsRouteSession::taskDialogCandidateWorkspaces(const TaskWorkspace& workspace) const {
  // The editor offers all workspaces when the page shows the tasks of all of them, and otherwise
  // only the given one.
  if (page_.showAllTaskWorkspaces) return *controller().state().workspaces;
  return {workspace};
}

// The last step shared by the three create prompts: runs the editor and creates the task where the
// result says, which may differ from the board preselected in the request.
void BoardsRouteSession::createFromEditor(QWidget* context, const TaskEditorRequest& request) {
  QPointer<BoardsRouteSession> self(this);
  // A shared copy keeps the prompts object alive while the dialog runs, even if the session that
  // owns the member is destroyed meanwhile.
  std::shared_ptr<BoardsPrompts> prompts = prompts_;
  const std::optional<TaskEditorResult> result = prompts->editTask(context, request);
  // The session check comes first, since nothing after it may use members of a destroyed session.
  // A cancelled editor or a title of only spaces creates nothing.
  if (!shown(self) || !result || result->title.trimmed().isEmpty()) return;
  run(Actions::createTask(controller().state(), result->workspaceId, result->boardId, inputOf(*result)));
}

void BoardsRouteSession::promptCreateTask(QWidget* context, const std::optional<TaskWorkspace>& workspace) {
  // Without a workspace there are candidates only when the page shows all workspaces; otherwise
  // the list is empty and the message below appears.
  const std::vector<TaskWorkspace> candidates =
      workspace ? taskDialogCandidateWorkspaces(*workspace)
                : (page_.showAllTaskWorkspaces ? *controller().state().workspaces : std::vector<TaskWorkspace>{});
  const std::vector<TaskWorkspace> usable = withBoards(candidates);
  if (usable.empty()) {
    shell_.showPlanMessage(context ? context : shell_.widget(), task_editor::kNoBoardInCurrentWorkspace);
    return;
  }
  // The given workspace is preferred, but it may have been filtered out for having no boards. If A
  // has none and B has two, the editor starts on B's first board, provided all workspaces are
  // shown. The pointer leads into usable, which has to outlive it.
  const TaskWorkspace* chosen = workspace ? findById(usable, workspace->id) : nullptr;
  if (!chosen) chosen = &usable.front();
  TaskEditorRequest request;
  request.boards = chosen->boards;
  request.boardId = chosen->boards.front().id;
  request.workspaceId = chosen->id;
  request.confirmText = QStringLiteral("创建");
  request.title = QStringLiteral("新建任务");
  // The unfiltered list goes to the editor; the filtered one only serves to pick the starting
  // board.
  request.candidates = candidates;
  createFromEditor(context, request);
}

void BoardsRouteSession::promptCreateTaskForBoard(QWidget* context, const QString& workspaceId,
                                                  const QString& boardId) {
  const std::optional<TaskWorkspace> workspace = workspaceById(workspaceId);
  // The workspace is looked up by id in the current state, and one that has been removed ends the
  // prompt without a message.
  if (!workspace) return;
  TaskEditorRequest request;
  request.boards = workspace->boards;
  request.boardId = boardId;
  request.workspaceId = workspace->id;
  request.confirmText = QStringLiteral("创建");
  request.title = QStringLiteral("新建任务");
  request.candidates = taskDialogCandidateWorkspaces(*workspace);
  createFromEditor(context, request);
}

void BoardsRouteSession::promptCreateTaskForQuadrant(QWidget* context, const std::optional<TaskWorkspace>& workspace,
                                                     const QString& quadrantId) {
  const std::vector<TaskWorkspace> candidates =
      workspace ? taskDialogCandidateWorkspaces(*workspace)
                : (page_.showAllTaskWorkspaces ? *controller().state().workspaces : std::vector<TaskWorkspace>{});
  const std::vector<TaskWorkspace> usable = withBoards(candidates);
  if (usable.empty()) {
    shell_.showPlanMessage(context ? context : shell_.widget(), task_editor::kNoBoardInVisibleWorkspaces);
    return;
  }
  const TaskWorkspace* chosen = workspace ? findById(usable, workspace->id) : nullptr;
  if (!chosen) chosen = &usable.front();
  // The active board is preselected if it belongs to the chosen workspace, otherwise the first
  // board. With boards b1 and b2, an active b2 gives b2, while an active board of another
  // workspace gives b1.
  const QString activeBoard = controller().state().activeBoardId;
  QString boardId = chosen->boards.front().id;
  for (const TaskBoard& board : chosen->boards) {
    if (board.id == activeBoard) boardId = board.id;
  }
  // The quadrant decides the initial importance and urgency, so the new task starts with the
  // values of the section whose add button was used.
  const QuadrantSignals signal = quadrantSignals(quadrantId);
  TaskEditorRequest request;
  request.boards = chosen->boards;
  request.boardId = boardId;
  request.workspaceId = chosen->id;
  request.confirmText = QStringLiteral("创建");
  request.title = QStringLiteral("新建任务");
  request.candidates = candidates;
  request.initialImportance = signal.importance;
  request.initialUrgency = signal.urgency;
  createFromEditor(context, request);
}

void BoardsRouteSession::promptEditTask(QWidget* context, const QString& workspaceId, const QString& boardId,
                                        const TaskItem& task) {
  const std::optional<TaskWorkspace> workspace = workspaceById(workspaceId);
  if (!workspace) return;
  TaskEditorRequest request;
  request.boards = workspace->boards;
  request.boardId = boardId;
  request.workspaceId = workspace->id;
  request.confirmText = QStringLiteral("保存");
  request.title = QStringLiteral("编辑任务");
  request.candidates = taskDialogCandidateWorkspaces(*workspace);
  request.initialTitle = task.title;
  request.initialDescription = task.description;
  request.initialDue = task.due;
  request.initialPriority = task.priority;
  request.initialImportance = task.importance;
  request.initialUrgency = task.urgency;
  request.initialColorHex = task.colorHex;
  QPointer<BoardsRouteSession> self(this);
  std::shared_ptr<BoardsPrompts> prompts = prompts_;
  const std::optional<TaskEditorResult> result = prompts->editTask(context, request);
  if (!shown(self) || !result) return;
  // Passes both the place the task came from and the place chosen in the editor, so an edit can
  // also change its board or workspace. The state is read only now, because it may have changed
  // while the dialog was open.
  run(Actions::updateTask(controller().state(), workspaceId, boardId, task.id, result->workspaceId, result->boardId,
                          inputOf(*result)));
}

void BoardsRouteSession::promptScheduleTask(QWidget* context, const QString& workspaceId, const QString& boardId,
                                            const TaskItem& task) {
  QWidget* anchor = context ? context : shell_.widget();
  // The scheduling prompt is reached by command name with ids as arguments, so this code needs no
  // schedule types.
  const std::optional<QVariant> answer =
      shell_.runModuleCommand(QStringLiteral("schedule.promptScheduleTask"), anchor,
                              {{QStringLiteral("workspaceId"), workspaceId},
                               {QStringLiteral("boardId"), boardId},
                               {QStringLiteral("taskId"), task.id}});
  // Only a missing answer counts as unavailable. Any value, even a false one, means that the
  // command was handled and no message is shown.
  if (!answer && shell_.isMounted()) shell_.showPlanMessage(shell_.widget(), BoardsPageMessages::scheduleUnavailable);
}

// --- confirmations ---

void BoardsRouteSession::confirmDeleteTask(QWidget* context, const QString& workspaceId, const QString& boardId,
                                           const TaskItem& task) {
  QPointer<BoardsRouteSession> self(this);
  std::shared_ptr<BoardsPrompts> prompts = prompts_;
  // The order of the two tests matters: the session is checked after the dialog has returned, not
  // before.
  if (!prompts->confirm(context, BoardsConfirmForm::deleteTask(task)) || !shown(self)) return;
  // The highlight is cleared before the task goes, so the page state doesn't name a deleted task.
  // Clearing it redraws, hence the second check before the deletion.
  if (page_.highlightedTaskId == task.id) highlightTask(std::nullopt);
  if (!shown(self)) return;
  run(Actions::deleteTask(controller().state(), workspaceId, boardId, task.id));
}

void BoardsRouteSession::confirmDeleteBoard(QWidget* context, const QString& workspaceId, const TaskBoard& board) {
  QPointer<BoardsRouteSession> self(this);
  std::shared_ptr<BoardsPrompts> prompts = prompts_;
  if (!prompts->confirm(context, BoardsConfirmForm::deleteBoard(board)) || !shown(self)) return;
  run(Actions::deleteBoard(controller().state(), workspaceId, board.id));
  // Clears the highlight whichever task it names, and skips the extra redraw when there is none.
  if (shown(self) && page_.highlightedTaskId) highlightTask(std::nullopt);
}

void BoardsRouteSession::confirmClearCompletedTasks(QWidget* context, const QString& workspaceId,
                                                    const TaskBoard& board) {
  // The ids are collected before the dialog, because after clearing they can no longer be read
  // from the state, and they are needed to tell whether the highlighted task was among them. With
  // no completed task the user isn't asked at all.
  QStringList completed;
  for (const TaskItem& task : board.tasks) {
    if (isTaskCompleted(task)) completed << task.id;
  }
  if (completed.isEmpty()) return;
  QPointer<BoardsRouteSession> self(this);
  std::shared_ptr<BoardsPrompts> prompts = prompts_;
  if (!prompts->confirm(context, BoardsConfirmForm::clearCompleted(board, static_cast<int>(completed.size()))) ||
      !shown(self)) {
    return;
  }
  // Works on the state after the dialog, so the number cleared can differ from the number in the
  // question. The message below therefore uses the count from the result.
  const BoardsActionResult cleared = Actions::clearCompletedTasks(controller().state(), workspaceId, board.id);
  run(cleared);
  if (!shown(self) || cleared.count <= 0) return;
  if (page_.highlightedTaskId && completed.contains(*page_.highlightedTaskId)) highlightTask(std::nullopt);
  if (shown(self)) {
    shell_.showPlanMessage(context ? context : shell_.widget(), BoardsMessages::clearedCompleted(cleared.count));
  }
}

// --- boards and workspaces ---

void BoardsRouteSession::promptRenameBoard(QWidget* context, const QString& workspaceId, const TaskBoard& board) {
  QPointer<BoardsRouteSession> self(this);
  std::shared_ptr<BoardsPrompts> prompts = prompts_;
  const std::optional<QString> name = prompts->askBoardName(context, BoardNameForm::rename(board.name));
  // A cancelled dialog and a blank name both leave the board as it is. Otherwise the trimmed name
  // is used, so "  Plan " becomes "Plan".
  if (!shown(self) || !name || name->trimmed().isEmpty()) return;
  run(Actions::renameBoard(controller().state(), workspaceId, board.id, name->trimmed()));
}

void BoardsRouteSession::promptCreateBoard(QWidget* context, const std::optional<QString>& workspaceId) {
  // Checked before asking, so the user doesn't type a name for a board that has nowhere to go. An
  // id that matches no workspace is treated like a missing one.
  if (!workspaceId || !workspaceById(*workspaceId)) {
    // No workspace to put a board in (every workspace is gone).
    shell_.showPlanMessage(context ? context : shell_.widget(), BoardsPageMessages::noWorkspace);
    return;
  }
  QPointer<BoardsRouteSession> self(this);
  std::shared_ptr<BoardsPrompts> prompts = prompts_;
  const std::optional<QString> name = prompts->askBoardName(context, BoardNameForm::create());
  if (!shown(self) || !name || name->trimmed().isEmpty()) return;
  run(Actions::createBoard(controller().state(), *workspaceId, name->trimmed()));
}

void BoardsRouteSession::handleWorkspaceMenuAction(QWidget* context, const TaskWorkspace& workspace,
                                                   WorkspaceMenuAction action) {
  // Every action other than rename leads to deletion, so a new menu action needs its own branch
  // before the else.
  if (action == WorkspaceMenuAction::rename) {
    promptRenameWorkspace(context, workspace);
  } else {
    confirmDeleteWorkspace(context, workspace);
  }
}

void BoardsRouteSession::confirmDeleteWorkspace(QWidget* context, const TaskWorkspace& workspace) {
  QPointer<BoardsRouteSession> self(this);
  std::shared_ptr<BoardsPrompts> prompts = prompts_;
  if (!prompts->confirm(context, BoardsConfirmForm::deleteWorkspace(workspace)) || !shown(self)) return;
  const BoardsActionResult result = Actions::deleteWorkspace(controller().state(), workspace.id);
  // Computing the result doesn't change the controller yet. An unchanged result is taken as the
  // refusal to delete the last workspace, so it gets a message and is not applied.
  if (!result.changed) {
    shell_.showPlanMessage(context ? context : shell_.widget(), BoardsMessages::keepOneWorkspace);
    return;
  }
  run(result);
}

void BoardsRouteSession::promptRenameWorkspace(QWidget* context, const TaskWorkspace& workspace) {
  QPointer<BoardsRouteSession> self(this);
  std::shared_ptr<BoardsPrompts> prompts = prompts_;
  const std::optional<WorkspaceFormResult> form = prompts->askWorkspace(context, WorkspaceForm::rename(workspace));
  // Only the name is required; an empty description is passed on as it is.
  if (!shown(self) || !form || form->name.trimmed().isEmpty()) return;
  run(Actions::renameWorkspace(controller().state(), workspace.id, form->name.trimmed(),
                               form->description.trimmed()));
}

void BoardsRouteSession::promptCreateWorkspace(QWidget* context) {
  QPointer<BoardsRouteSession> self(this);
  std::shared_ptr<BoardsPrompts> prompts = prompts_;
  const std::optional<WorkspaceFormResult> form = prompts->askWorkspace(context, WorkspaceForm::create());
  // Follows the rules of renaming: cancelling or a blank name creates nothing, and both texts are
  // trimmed.
  if (!shown(self) || !form || form->name.trimmed().isEmpty()) return;
  run(Actions::createWorkspace(controller().state(), form->name.trimmed(), form->description.trimmed()));
}

// --- drops ---

void BoardsRouteSession::beginDrag() { dragging_ = true; }

void BoardsRouteSession::endDrag() {
  // Cleared before the held actions run, so a drop made by one of them runs at once instead of
  // being queued with no drag left to release it.
  dragging_ = false;
  std::vector<std::function<void()>> held;
  // Moving the list into a local empties the member, so the loop is unaffected by changes to it
  // and survives the destruction of the session.
  held.swap(heldDrops_);
  QPointer<BoardsRouteSession> self(this);
  for (const auto& action : held) {
    // Each action may unmount the shell or destroy the session, so this is checked before every
    // one; the remaining actions are then discarded.
    if (!shown(self)) return;
    action();
  }
}

// Runs the action at once when no drag is active and otherwise holds it for endDrag, which keeps
// the state unchanged until the drag is over. An empty action or an unmounted shell drops it.
void BoardsRouteSession::drop(std::function<void()> action) {
  if (!shell_.isMounted() || !action) return;
  if (dragging_) {
    heldDrops_.push_back(std::move(action));
    return;
  }
  action();
}

void BoardsRouteSession::dropTaskOnBoard(const QString& taskWorkspaceId, const QString& sourceBoardId,
                                         const QString& taskId, const QString& targetBoardId, int actualIndex) {
  QPointer<BoardsRouteSession> self(this);
  // The ids are captured by value because the action may run long after this call has returned and
  // its reference arguments are gone.
  drop([self, taskWorkspaceId, sourceBoardId, taskId, targetBoardId, actualIndex] {
    if (!shown(self)) return;
    // The state is read when the action runs, so earlier held drops are already part of it.
    self->run(Actions::moveTask(self->controller().state(), taskWorkspaceId, sourceBoardId, targetBoardId,
                                actualIndex, taskId));
    // The highlight follows the move, so the redraw it causes finds the task on its new board; it
    // is skipped if the move ended the session.
    if (shown(self)) self->highlightTask(taskId);
  });
}
