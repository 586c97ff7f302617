/*
 * Wires the canvases route into the shell and runs the dialogs and actions behind it. The
 * descriptor's callbacks hold no state: they look up one session object that lives under the
 * shell's widget, and that session remembers the last page and pane built and redraws them when
 * its editor or dialog flag changes. A command usually takes the same path: ask through the
 * prompts object, check that the session and shell are still there, start a controller action,
 * then turn the finished future into a toast. Scene saves differ, because their failures go to the
 * shell's problem bar with a retry instead of a toast. Dialog answers and futures arrive after the
 * command has returned, so their callbacks hold guarded pointers and ids rather than references
 * into the state.
 */
#include "features/canvases/presentation/canvases_module.h"

#include <QDir>
#include <QFileInfo>

#include "core/storage/serial_queue.h"
#include "core/text/user_messages.h"
#include "core/threads/ui_thread.h"
#include "features/canvases/application/canvases_queries.h"
#include "features/canvases/application/workspace_controller_canvases.h"
#include "features/canvases/presentation/canvas_editor_host.h"
#include "features/canvases/presentation/canvases_page.h"
#include "shell/api/shell_context.h"

namespace {

using Actions = WorkspaceControllerCanvasesActions;

// Returns an empty string on success, so an exception without text has to become "Unknown error";
// otherwise reportFailure would take that failure for a success.
template <class T>
QString failureReason(QFuture<T> done) {
  try {
    awaitFuture(done);
  } catch (const std::exception& error) {
    const QString text = exceptionDetail(error);
    return text.isEmpty() ? QStringLiteral("Unknown error") : text;
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
  return QString();
}

// Keeps the value beside the reason: a finished future gives the value and an empty reason, a
// throwing one gives nullopt and a non-empty reason. When T is itself an optional the two levels
// mean different things, so callers test the reason first, then `!result || !*result` for an
// action that ran but produced nothing.
template <class T>
std::pair<std::optional<T>, QString> outcome(QFuture<T> done) {
  try {
    return {awaitFuture(done), QString()};
  } catch (const std::exception& error) {
    const QString text = exceptionDetail(error);
    return {std::nullopt, text.isEmpty() ? QStringLiteral("Unknown error") : text};
  } catch (...) {
    return {std::nullopt, QStringLiteral("Unknown error")};
  }
}

// Returns a copy, so the caller can go on using the name or path after the state has moved on; an
// unknown id gives nullopt.
std::optional<CanvasWorkspace> workspaceById(const WorkspaceState& state, const QString& id) {
  for (const CanvasWorkspace& w : *state.canvasWorkspaces) {
    if (w.id == id) return w;
  }
  return std::nullopt;
}

}  // namespace

ModuleDescriptor canvasesModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("canvases");
  RouteDescriptor route;
  route.route = WorkspaceRoute::canvases;
  route.page = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return CanvasesRouteSession::of(shell)->buildPage(parent);
  };
  route.pane = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return CanvasesRouteSession::of(shell)->buildPane(parent);
  };
  route.hasPane = true;
  route.paneWidth = 296;
  module.routes.push_back(route);
  // The text and the action make the same choice from the state they are given. A canvas can only
  // be created inside a workspace, so with no current workspace the tile offers to create one
  // instead of passing on an id that does not exist.
  module.quickCreateTiles.push_back(
      {6, QString::fromUtf16(u"\u270F"), QStringLiteral("新建画布"),
       [](const WorkspaceState& state) {
         const std::optional<CanvasWorkspace> workspace = currentCanvasWorkspace(state);
         return workspace ? workspace->name : QStringLiteral("新建画布空间");
       },
       [](ShellContext& shell, QWidget* context, const WorkspaceState& state) {
         CanvasesRouteSession* session = CanvasesRouteSession::of(shell);
         if (const auto workspace = currentCanvasWorkspace(state)) {
           session->promptCreateCanvas(context, workspace->id);
         } else {
           session->promptCreateCanvasWorkspace(context);
         }
       }});
  // Creates the session up front, so it is there before the first page or pane asks for it. The
  // web-view factory is installed only when none is set, which leaves a factory given earlier, for
  // example by a test, in place.
  module.setUp = [](ShellContext& shell) {
    CanvasesRouteSession::of(shell);
    if (!CanvasEditorHost::hasViewFactory()) CanvasEditorHost::setViewFactory(webEngineCanvasViewFactory());
  };
  module.aroundModalDialog = [](ShellContext& shell, bool opening) {
    CanvasesRouteSession::of(shell)->aroundModalDialog(opening);
  };
  module.loadReload = &WorkspaceController::reloadCanvasesFromStorage;
  return module;
}

// Finds the session by type among the direct children of the shell's widget and creates it on the
// first call. The constructor parents the new object to that same widget, so the next call finds
// it and the widget deletes it at the end. Parenting a session elsewhere would make each call
// create another one.
CanvasesRouteSession* CanvasesRouteSession::of(ShellContext& shell) {
  if (auto* session = shell.widget()->findChild<CanvasesRouteSession*>(QString(), Qt::FindDirectChildrenOnly)) {
    return session;
  }
  return new CanvasesRouteSession(shell);
}

// The desktop dialogs are the default; setPrompts replaces them, and each command uses the prompts
// in force when it starts.
CanvasesRouteSession::CanvasesRouteSession(ShellContext& shell)
    : QObject(shell.widget()), shell_(shell), prompts_(std::make_shared<DesktopCanvasesPrompts>()) {
  setObjectName(QStringLiteral("canvasesRouteSession"));
}

// Remembers only the newest page, through a guarded pointer that turns null when the parent
// deletes the page. The page starts without content; syncWithState fills it.
CanvasesPage* CanvasesRouteSession::buildPage(QWidget* parent) {
  page_ = new CanvasesPage(*this, parent);
  return page_;
}

CanvasPane* CanvasesRouteSession::buildPane(QWidget* parent) {
  pane_ = new CanvasPane(*this, parent);
  return pane_;
}

// Redraws whichever views exist from the current state. It is needed although the state has not
// changed, because the page also reads editorVisible() and dialogOpen() from this session. Callers
// must therefore set their flag before calling it.
void CanvasesRouteSession::syncViews() {
  const WorkspaceState& state = shell_.controller().state();
  if (page_) page_->syncWithState(state);
  if (pane_) pane_->syncWithState(state);
}

void CanvasesRouteSession::showEditor() {
  if (editorVisible_) return;
  editorVisible_ = true;
  syncViews();
}

void CanvasesRouteSession::hideEditorIfNeeded() {
  if (!editorVisible_) return;
  editorVisible_ = false;
  syncViews();
}

void CanvasesRouteSession::aroundModalDialog(bool opening) {
  // The web view draws above every widget: it leaves the screen before a
  // dialog started on this route shows, and comes back when the last such
  // dialog has closed (dialogs may open from dialogs).
  if (opening) {
    const bool onCanvases = shell_.controller().state().route == WorkspaceRoute::canvases;
    // Recorded even when false, so that each closing pops the entry of its own opening. The route
    // may change while a dialog is open, which is why closing uses the stored answer and not the
    // current route.
    dialogsFromCanvases_.push_back(onCanvases);
    if (!onCanvases || dialogOpen_) return;
    dialogOpen_ = true;
  } else {
    // A closing without a recorded opening is ignored.
    if (dialogsFromCanvases_.empty()) return;
    const bool onCanvases = dialogsFromCanvases_.back();
    dialogsFromCanvases_.pop_back();
    if (!onCanvases) return;
    // Example: dialog A opens on this route and B opens from A, giving {true, true}. Closing B
    // leaves {true}, so the editor stays hidden; closing A leaves the list empty, the flag is
    // cleared and the views are redrawn.
    for (bool other : dialogsFromCanvases_) {
      if (other) return;
    }
    dialogOpen_ = false;
  }
  syncViews();
}

// If the widget that asked has been destroyed in the meantime, the message is shown against the
// shell's own widget. Once the shell is no longer mounted the message is dropped.
void CanvasesRouteSession::tell(const QPointer<QWidget>& context, const QString& message) {
  if (!shell_.isMounted()) return;
  shell_.showPlanMessage(context ? context.data() : shell_.widget(), message);
}

// For actions whose success shows in the redrawn views: success stays silent, and a failure is
// told as the prefix followed by the reason. The context is held by a guarded pointer because the
// pane may be gone by the time the future finishes.
template <class T>
void CanvasesRouteSession::reportFailure(QFuture<T> future, QWidget* context, const QString& prefix) {
  QPointer<CanvasesRouteSession> self(this);
  QPointer<QWidget> opener(context);
  ui_thread::after(future).then(this, [self, opener, prefix](QFuture<T> done) {
    const QString reason = failureReason(done);
    if (!self || reason.isEmpty()) return;
    self->tell(opener, prefix + reason);
  });
}

// The workspace id is fixed when the dialog opens, so selecting another workspace before the
// answer comes does not move the new canvas there.
void CanvasesRouteSession::promptCreateCanvas(QWidget* context, const QString& workspaceId) {
  QPointer<CanvasesRouteSession> self(this);
  QPointer<QWidget> opener(context);
  prompts_->askText(shell_, context,
                    {QStringLiteral("新建画布"), QStringLiteral("画布名称"), QString(), QStringLiteral("创建")},
                    [self, opener, workspaceId](std::optional<QString> name) {
                      // No name means there is nothing to create. The shell is checked again here
                      // because it may have gone while the dialog was open.
                      if (!self || !name || !self->shell_.isMounted()) return;
                      ui_thread::after(Actions::createCanvas(self->shell_.controller(), *name, workspaceId))
                          .then(self.data(), [self, opener](QFuture<std::optional<CanvasFile>> done) {
                            if (!self) return;
                            // Three endings: a reason means the action threw, an empty inner
                            // optional means it refused the workspace or the name, and otherwise
                            // the canvas it returned supplies the name for the message.
                            const auto [result, reason] = outcome(done);
                            if (!reason.isEmpty()) {
                              self->tell(opener, QStringLiteral("创建画布失败：") + reason);
                            } else if (!result || !*result) {
                              self->tell(opener, QStringLiteral("创建画布失败：当前画布空间无效或名称为空。"));
                            } else {
                              self->tell(opener, QStringLiteral("已创建画布：") + (*result)->name);
                            }
                          });
                    });
}

// Needs no current workspace, so it can be used when there is none at all. The result is read as
// in promptCreateCanvas.
void CanvasesRouteSession::promptCreateCanvasWorkspace(QWidget* context) {
  QPointer<CanvasesRouteSession> self(this);
  QPointer<QWidget> opener(context);
  prompts_->askText(shell_, context,
                    {QStringLiteral("新建画布空间"), QStringLiteral("标题"), QString(), QStringLiteral("创建")},
                    [self, opener](std::optional<QString> name) {
                      if (!self || !name || !self->shell_.isMounted()) return;
                      ui_thread::after(Actions::createCanvasWorkspace(self->shell_.controller(), *name))
                          .then(self.data(), [self, opener](QFuture<std::optional<CanvasWorkspace>> done) {
                            if (!self) return;
                            const auto [result, reason] = outcome(done);
                            if (!reason.isEmpty()) {
                              self->tell(opener, QStringLiteral("创建画布空间失败：") + reason);
                            } else if (!result || !*result) {
                              self->tell(opener, QStringLiteral("创建画布空间失败：当前输入无效。"));
                            } else {
                              self->tell(opener, QStringLiteral("已创建画布空间：") + (*result)->name);
                            }
                          });
                    });
}

// The lookup supplies the present name as the dialog's initial text, and an id that is no longer
// in the state opens no dialog. Only the id travels into the callback, so the rename applies to
// the canvas as it is when the answer arrives.
void CanvasesRouteSession::promptRenameCanvas(QWidget* context, const QString& canvasId) {
  const auto location = Actions::findCanvasLocation(shell_.controller().state(), canvasId);
  if (!location) return;
  QPointer<CanvasesRouteSession> self(this);
  QPointer<QWidget> opener(context);
  prompts_->askText(shell_, context,
                    {QStringLiteral("重命名画布"), QStringLiteral("画布名称"), location->canvas.name,
                     QStringLiteral("保存")},
                    [self, opener, canvasId](std::optional<QString> name) {
                      if (!self || !name || !self->shell_.isMounted()) return;
                      self->reportFailure(Actions::renameCanvas(self->shell_.controller(), canvasId, *name),
                                          opener, QStringLiteral("画布操作失败："));
                    });
}

// The name is looked up for the question, which also warns that the file on disk goes too. Nothing
// is deleted unless the answer is yes.
void CanvasesRouteSession::promptDeleteCanvas(QWidget* context, const QString& canvasId) {
  const auto location = Actions::findCanvasLocation(shell_.controller().state(), canvasId);
  if (!location) return;
  QPointer<CanvasesRouteSession> self(this);
  QPointer<QWidget> opener(context);
  prompts_->confirm(shell_, context,
                    {QStringLiteral("删除画布"), QStringLiteral("删除“") + location->canvas.name +
                                                 QStringLiteral("”后，对应的 `.excalidraw` 文件也会被移除。")},
                    [self, opener, canvasId](bool yes) {
                      if (!self || !yes || !self->shell_.isMounted()) return;
                      self->reportFailure(Actions::deleteCanvas(self->shell_.controller(), canvasId), opener,
                                          QStringLiteral("画布操作失败："));
                    });
}

void CanvasesRouteSession::duplicateCanvas(QWidget* context, const QString& canvasId) {
  reportFailure(Actions::duplicateCanvas(shell_.controller(), canvasId), context, QStringLiteral("画布操作失败："));
}

// The indexes are passed on as CanvasListWidget::dropEvent counts them: newIndex is a gap in the
// list with the dragged row still in place, so moving the first of three rows to the end is 0 to
// 3.
void CanvasesRouteSession::reorderCanvases(QWidget* context, const QString& workspaceId, int oldIndex, int newIndex) {
  reportFailure(Actions::reorderCanvases(shell_.controller(), workspaceId, oldIndex, newIndex), context,
                QStringLiteral("画布操作失败："));
}

void CanvasesRouteSession::promptRenameCanvasWorkspace(QWidget* context, const QString& workspaceId) {
  const auto workspace = workspaceById(shell_.controller().state(), workspaceId);
  if (!workspace) return;
  QPointer<CanvasesRouteSession> self(this);
  QPointer<QWidget> opener(context);
  prompts_->askText(shell_, context,
                    {QStringLiteral("编辑画布空间"), QStringLiteral("标题"), workspace->name, QStringLiteral("保存")},
                    [self, opener, workspaceId](std::optional<QString> name) {
                      if (!self || !name || !self->shell_.isMounted()) return;
                      self->reportFailure(
                          Actions::renameCanvasWorkspace(self->shell_.controller(), workspaceId, *name), opener,
                          QStringLiteral("画布操作失败："));
                    });
}

// The action answers with a bool: an exception is reported with its reason, while a plain false is
// told as the rule that one workspace must remain. Success is silent.
void CanvasesRouteSession::confirmDeleteCanvasWorkspace(QWidget* context, const QString& workspaceId) {
  const auto workspace = workspaceById(shell_.controller().state(), workspaceId);
  if (!workspace) return;
  QPointer<CanvasesRouteSession> self(this);
  QPointer<QWidget> opener(context);
  prompts_->confirm(
      shell_, context,
      {QStringLiteral("删除画布空间"),
       QStringLiteral("删除“") + workspace->name + QStringLiteral("”后，其中的画布文件也会一起移除。")},
      [self, opener, workspaceId](bool yes) {
        if (!self || !yes || !self->shell_.isMounted()) return;
        ui_thread::after(Actions::deleteCanvasWorkspace(self->shell_.controller(), workspaceId))
            .then(self.data(), [self, opener](QFuture<bool> done) {
              if (!self) return;
              const auto [result, reason] = outcome(done);
              if (!reason.isEmpty()) {
                self->tell(opener, QStringLiteral("画布操作失败：") + reason);
              } else if (!result || !*result) {
                self->tell(opener, QStringLiteral("至少需要保留一个画布空间。"));
              }
            });
      });
}

void CanvasesRouteSession::openCanvasWorkspaceFolder(QWidget* context, const QString& workspaceId) {
  const auto workspace = workspaceById(shell_.controller().state(), workspaceId);
  if (!workspace) return;
  // The stored path is relative to the storage root, and a blank one means the workspace has no
  // folder yet. It is tested before it is resolved, since a blank path would not name a folder of
  // this workspace.
  const QString relative = workspace->relativePath.trimmed();
  if (relative.isEmpty()) {
    tell(context, QStringLiteral("当前画布空间还没有对应的本地目录。"));
    return;
  }
  const QString path = shell_.storageAbsolutePath(relative);
  if (!QFileInfo(path).isDir()) {
    tell(context, QStringLiteral("这个画布空间目录在磁盘上不存在。"));
    return;
  }
  // The call runs directly and not through a future, so its exception has to be caught here to
  // become a message.
  try {
    shell_.openPathInSystem(path);
  } catch (const std::exception& error) {
    tell(context, messageWithDetail(QStringLiteral("打开目录失败"), error));
  }
}

void CanvasesRouteSession::handleWorkspaceMenuValue(QWidget* context, const QString& value) {
  const QString prefix = QStringLiteral("workspace:");
  // Command values begin with "canvas-workspace:", so this test cannot catch them. For
  // "workspace:abc" the id selected is "abc"; whatever follows the prefix is taken as the id.
  if (value.startsWith(prefix)) {
    Actions::selectCanvasWorkspace(shell_.controller(), value.mid(prefix.size()));
    return;
  }
  if (value == QStringLiteral("canvas-workspace:create")) {
    promptCreateCanvasWorkspace(context);
    return;
  }
  // The remaining commands act on the workspace that is current now, so they stop here without
  // one; create is handled above because it needs none. A value that matches no command does
  // nothing.
  const auto current = currentCanvasWorkspace(shell_.controller().state());
  if (!current) return;
  if (value == QStringLiteral("canvas-workspace:rename")) {
    promptRenameCanvasWorkspace(context, current->id);
  } else if (value == QStringLiteral("canvas-workspace:open-directory")) {
    openCanvasWorkspaceFolder(context, current->id);
  } else if (value == QStringLiteral("canvas-workspace:delete")) {
    confirmDeleteCanvasWorkspace(context, current->id);
  }
}

void CanvasesRouteSession::selectCanvas(const QString& canvasId) { Actions::selectCanvas(shell_.controller(), canvasId); }

void CanvasesRouteSession::saveScene(const QString& canvasId, const Json& scene) {
  // A failed save keeps the scene in the state and in the page, and stays
  // on the shell's problem bar until a later save of the canvas succeeds;
  // the shell may save it again meanwhile.
  QPointer<CanvasesRouteSession> self(this);
  // One key per canvas, so a successful save of one canvas does not clear the reported failure of
  // another.
  const QString key = QStringLiteral("canvases.scene:") + canvasId;
  ui_thread::after(Actions::saveCanvasScene(shell_.controller(), canvasId, scene))
      .then(this, [self, key, canvasId, scene](QFuture<void> done) {
    if (!self || !self->shell_.isMounted()) return;
    try {
      awaitFuture(done);
      self->shell_.resolveProblem(key);
    } catch (const std::exception& error) {
      // The retry owns a copy of the scene and goes through saveScene again under the same key, so
      // its own success clears the problem and its own failure reports it anew.
      self->shell_.reportWriteFailure(key, WriteFailure::of(error), [self, canvasId, scene] {
        if (self) self->saveScene(canvasId, scene);
      });
    }
  });
}
