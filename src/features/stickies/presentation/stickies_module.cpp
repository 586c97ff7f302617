/*
 * Ties the stickies board page to the shell through one session object per shell. Most page
 * callbacks run at once: an action gets the controller's current state and its result is applied
 * to the controller. Delete and clear first ask through a prompt and touch the controller only in
 * the answer handler. The session and page are held by guarded pointers, since a callback or an
 * answer can arrive after either has been destroyed. The module descriptor's hooks all look the
 * session up again instead of keeping it.
 */
#include "features/stickies/presentation/stickies_module.h"

#include <algorithm>

#include "features/stickies/application/workspace_controller_stickies.h"
#include "shell/api/shell_context.h"

namespace {

using Actions = WorkspaceControllerStickiesActions;

}  // namespace

ModuleDescriptor stickiesModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("stickies");
  RouteDescriptor route;
  route.route = WorkspaceRoute::stickies;
  route.page = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return StickiesRouteSession::of(shell)->buildPage(parent);
  };
  module.routes.push_back(route);
  // Called only for its side effect: the session exists from setup on, even if the route is never
  // opened.
  module.setUp = [](ShellContext& shell) { StickiesRouteSession::of(shell); };
  // The page outlives route changes, so its timers may still be running
  // when the shell is torn down (data-root switch, the program's end):
  // what they would have reported is reported now, before the final persist.
  module.flush = [](ShellContext& shell) { StickiesRouteSession::of(shell)->flushPendingEdits(); };
  return module;
}

StickiesRouteSession* StickiesRouteSession::of(ShellContext& shell) {
  // The shell widget's direct children serve as the registry, searched by type, so a second shell
  // gets its own session and no global needs clearing.
  if (auto* session = shell.widget()->findChild<StickiesRouteSession*>(QString(), Qt::FindDirectChildrenOnly)) {
    return session;
  }
  // Not a leak: the constructor makes the shell widget the parent, which deletes the session and
  // lets the next lookup find it.
  return new StickiesRouteSession(shell);
}

StickiesRouteSession::StickiesRouteSession(ShellContext& shell)
    : QObject(shell.widget()), shell_(shell), prompts_(std::make_shared<DesktopStickiesPrompts>()) {
  setObjectName(QStringLiteral("stickiesRouteSession"));
}

StickiesPageContent* StickiesRouteSession::buildPage(QWidget* parent) {
  ShellContext* shell = &shell_;
  // The factory holds a bare shell pointer, so the page must not ask for timers once the shell is
  // gone. Building again repoints page_ but does not delete the earlier page, which stays with its
  // parent.
  page_ = new StickiesPageContent(callbacks(), [shell] { return shell->makeTimer(); }, parent);
  return page_;
}

StickiesPageCallbacks StickiesRouteSession::callbacks() {
  // The page keeps these callbacks, so they hold the session weakly. The bare controller pointer
  // is used only after that check.
  QPointer<StickiesRouteSession> self(this);
  WorkspaceController* controller = &shell_.controller();
  // Each action reads the controller's current state, so actions fired in
  // quick succession (raise on a drag's start, move at its end) build on
  // each other.
  auto run = [self, controller](auto action) {
    if (!self) return;
    Actions::apply(*controller, action(controller->state()));
  };
  StickiesPageCallbacks c;
  c.create = [run](double x, double y) {
    // Capturing by reference works because run calls the action before returning and never stores
    // it.
    run([&](const WorkspaceState& s) { return Actions::createStickyNote(s, x, y); });
  };
  c.clearAll = [self] {
    if (self && self->page_) self->confirmClearStickyNotes(self->page_, self->page_->shownNotes());
  };
  c.deleteSticky = [self](const QString& id) {
    if (self && self->page_) self->confirmDeleteStickyNote(self->page_, self->page_->shownNotes(), id);
  };
  c.move = [run](const QString& id, double x, double y) {
    run([&](const WorkspaceState& s) { return Actions::moveStickyNote(s, id, x, y); });
  };
  c.resize = [run](const QString& id, double w, double h) {
    run([&](const WorkspaceState& s) { return Actions::resizeStickyNote(s, id, w, h); });
  };
  c.titleChanged = [run](const QString& id, const QString& title) {
    run([&](const WorkspaceState& s) { return Actions::updateStickyTitle(s, id, title); });
  };
  c.textChanged = [run](const QString& id, const QString& text) {
    run([&](const WorkspaceState& s) { return Actions::updateStickyText(s, id, text); });
  };
  c.checkedChanged = [run](const QString& id, bool checked) {
    run([&](const WorkspaceState& s) { return Actions::setStickyChecked(s, id, checked); });
  };
  c.bringToFront = [run](const QString& id) {
    run([&](const WorkspaceState& s) { return Actions::bringStickyToFront(s, id); });
  };
  c.viewportChanged = [run](const StickyViewport& viewport) {
    run([&](const WorkspaceState& s) { return Actions::updateStickyViewport(s, viewport); });
  };
  return c;
}

void StickiesRouteSession::confirmDeleteStickyNote(QWidget* context, const SharedList<StickyNote>& notes,
                                                   const QString& id) {
  const bool present =
      std::any_of(notes->begin(), notes->end(), [&id](const StickyNote& note) { return note.id == id; });
  // With notes a and b on show, a request for c ends here without a prompt.
  if (!present) return;
  QPointer<StickiesRouteSession> self(this);
  // The answer may come after the asking widget is destroyed; this then reads null instead of
  // dangling.
  QPointer<QWidget> opener(context);
  prompts_->confirm(context, StickyConfirmDialog::deleteSticky(), [self, opener, id](bool yes) {
    // Only while the shell that asked is still on screen.
    if (!yes || !self || !self->shell_.isMounted()) return;
    // The state is read at answer time, so changes made while the prompt was open are not
    // overwritten by an older copy.
    Actions::apply(self->shell_.controller(), Actions::deleteStickyNote(self->shell_.controller().state(), id));
    self->shell_.showPlanMessage(opener ? opener.data() : self->shell_.widget(), QStringLiteral("便签已删除。"));
  });
}

void StickiesRouteSession::confirmClearStickyNotes(QWidget* context, const SharedList<StickyNote>& notes) {
  if (notes->empty()) return;
  QPointer<StickiesRouteSession> self(this);
  QPointer<QWidget> opener(context);
  // The count comes from the list on show when asking, while the clearing below starts from the
  // state at the time of the answer.
  prompts_->confirm(context, StickyConfirmDialog::clearStickies(static_cast<int>(notes->size())),
                    [self, opener](bool yes) {
                      if (!yes || !self || !self->shell_.isMounted()) return;
                      Actions::apply(self->shell_.controller(),
                                     Actions::clearStickyNotes(self->shell_.controller().state()));
                      self->shell_.showPlanMessage(opener ? opener.data() : self->shell_.widget(),
                                                   QStringLiteral("便签已清空。"));
                    });
}

void StickiesRouteSession::flushPendingEdits() {
  // Null before the first page is built and after it is destroyed; there is then nothing to
  // report.
  if (page_) page_->flushPendingSaves();
}
