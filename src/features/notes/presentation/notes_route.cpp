#include "features/notes/presentation/notes_route.h"

#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include "shell/frame/desktop_shell_state.h"
#include "core/diagnostics/diagnostic_log.h"
#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/domain/notes_explorer_model.h"
#include "features/notes/presentation/notes_content_queries.h"
#include "features/notes/presentation/notes_document_editor_pane.h"
#include "features/notes/presentation/notes_explorer_actions.h"
#include "features/notes/presentation/notes_explorer_pane.h"

namespace {

using Actions = WorkspaceControllerNotesActions;

}  // namespace

void registerNotesRoute(ShellRouteRegistry& registry) {
  registry.registerPane(WorkspaceRoute::notes, [](DesktopShellState& shell, QWidget* parent) -> QWidget* {
    return NotesRouteSession::of(shell)->buildExplorer(parent);
  });
  registry.registerPage(WorkspaceRoute::notes, [](DesktopShellState& shell, QWidget* parent) -> QWidget* {
    return NotesRouteSession::of(shell)->buildPage(parent);
  });
  // The quick-create sheet's note and folder prompts work from any route.
  registry.registerShellSetup([](DesktopShellState& shell) { NotesRouteSession::of(shell); });
}

// --- session ---

NotesRouteSession* NotesRouteSession::of(DesktopShellState& shell) {
  if (auto* session = shell.findChild<NotesRouteSession*>(QString(), Qt::FindDirectChildrenOnly)) return session;
  return new NotesRouteSession(shell);
}

NotesRouteSession::NotesRouteSession(DesktopShellState& shell) : QObject(&shell), shell_(shell) {
  actions_ = new NotesExplorerActions(&shell.controller(), this);
  prompts_ = std::make_shared<DesktopNotesExplorerPrompts>();
  QPointer<NotesRouteSession> self(this);
  // The shell calls these at its own flush points (overview navigation,
  // teardown) and on Ctrl/Meta+F of the notes route.
  shell.hooks().flushActiveNoteDraft = [self] {
    if (self) self->flushActiveNoteDraft();
  };
  shell.hooks().focusNotesSearch = [self] {
    if (self && self->explorer_) self->explorer_->focusSearch();
  };
  QuickCreatePrompts& quick = shell.quickCreatePrompts();
  if (!quick.promptCreateNote) {
    quick.promptCreateNote = [self](QWidget* context, const QString& folderId) {
      if (self) self->watchPrompt(notesPromptCreateNote(*self->prompts_, self->actions_, context, folderId));
    };
  }
  if (!quick.promptCreateFolder) {
    quick.promptCreateFolder = [self](QWidget* context, const std::optional<QString>& parentId) {
      if (self) self->watchPrompt(notesPromptCreateFolder(*self->prompts_, self->actions_, context, parentId));
    };
  }
  if (!shell.quickCreatePrompts().folderPathLabel) {
    shell.quickCreatePrompts().folderPathLabel = [](const WorkspaceState& state, const QString& folderId) {
      return notes_content::folderPathLabel(state, folderId);
    };
  }
}

NotesExplorerPane* NotesRouteSession::explorer() const { return explorer_; }

void NotesRouteSession::watchPrompt(QFuture<void> prompt) {
  // A create that fails is logged and told; nothing was created.
  QPointer<NotesRouteSession> self(this);
  prompt.then(this, [self](QFuture<void> done) {
    try {
      done.waitForFinished();
    } catch (const std::exception& error) {
      DiagnosticLog::error(QStringLiteral("notes.quick_create_failed"), error.what());
      if (self && self->shell_.isMounted()) self->shell_.showPlanMessage(&self->shell_, QString::fromUtf8(error.what()));
    }
  });
}

NotesDocumentEditorPane* NotesRouteSession::editor() const { return editor_; }

void NotesRouteSession::flushActiveNoteDraft() {
  if (editor_) editor_->flushActiveNoteDraft();
}

NotesExplorerPane* NotesRouteSession::buildExplorer(QWidget* parent) {
  QPointer<NotesRouteSession> self(this);
  QPointer<DesktopShellState> shell(&shell_);
  NotesExplorerPane::Host host;
  host.showMessage = [self, shell](const QString& text, int durationMs) {
    if (!shell) return;
    QWidget* context = self && self->explorer_ ? static_cast<QWidget*>(self->explorer_) : shell.data();
    shell->showPlanMessage(context, text, durationMs);
  };
  host.flushActiveNoteDraft = [self] {
    if (self) self->flushActiveNoteDraft();
  };
  // Activations stay with the explorer: it flushes the draft, then selects.
  explorer_ = new NotesExplorerPane(&shell_.controller(), std::move(host), nullptr, parent);
  explorer_->setObjectName(QStringLiteral("notesExplorerPane"));
  // The explorer's search field and the shell's shared search field hold
  // one query: what is searched in the notes pane also filters the
  // overview and the navigator, and the other way round.
  QLineEdit* shared = shell_.notesSearchField();
  QLineEdit* own = explorer_->searchField();
  if (shared && own) {
    if (!shared->text().isEmpty()) own->setText(shared->text());
    connect(own, &QLineEdit::textChanged, shared, [shared](const QString& text) {
      if (shared->text() != text) shared->setText(text);
    });
    connect(shared, &QLineEdit::textChanged, own, [own](const QString& text) {
      if (own->text() != text) own->setText(text);
    });
  }
  // Queued: the explorer redraws inside controller notifications, which may
  // come from the content page's own redraw (a draft written on a page
  // switch); the page follows once that redraw has ended.
  connect(explorer_, &NotesExplorerPane::viewChanged, this, [self] {
    if (!self || !self->page_ || !self->shell_.isMounted()) return;
    if (self->shell_.controller().state().route != WorkspaceRoute::notes) return;
    self->page_->syncWithState(self->shell_.controller().state());
  }, Qt::QueuedConnection);
  return explorer_;
}

NotesRoutePage* NotesRouteSession::buildPage(QWidget* parent) {
  page_ = new NotesRoutePage(this, parent);
  return page_;
}

NotesContentView NotesRouteSession::contentView() const {
  NotesContentView view;
  if (explorer_) {
    view.trashView = explorer_->trashView();
    view.activeTrashNoteId = explorer_->trashSelection().activeTrashNoteId;
    view.activeTrashFolderId = explorer_->trashSelection().activeTrashFolderId;
  }
  if (editor_) {
    const NoteDraftController& drafts = editor_->drafts();
    if (drafts.activeNoteDraftId()) view.draftNoteId = *drafts.activeNoteDraftId();
    view.draftDocument = drafts.activeNoteDraftDocument();
  }
  return view;
}

NotesContentHooks NotesRouteSession::contentHooks() {
  QPointer<NotesRouteSession> self(this);
  QPointer<WorkspaceController> controller(&shell_.controller());
  QPointer<NotesExplorerActions> actions(actions_);
  NotesContentHooks hooks;
  hooks.buildNativeEditor = [self](const NativeNoteEditorRequest& request, QWidget* parent) -> QWidget* {
    return self ? self->buildNativeEditor(request, parent) : nullptr;
  };
  hooks.updateNativeEditor = [self](QWidget* editor, const NativeNoteEditorRequest& request) {
    if (self) self->showInEditor(qobject_cast<NotesDocumentEditorPane*>(editor), request);
  };
  hooks.updateNoteContent = [controller, actions](const QString& noteId, const QString& text) {
    if (!controller || !actions) return;
    actions->adopt(Actions::updateNoteContent(Actions::notesStateOf(controller->state()), noteId, text));
  };
  hooks.activateNote = [self](const QString& id) {
    if (self && self->explorer_) self->explorer_->activateNote(id);
  };
  hooks.activateFolder = [self](const QString& id) {
    if (self && self->explorer_) self->explorer_->activateFolder(id);
  };
  hooks.activateTrashNote = [self](const QString& id) {
    if (self && self->explorer_) self->explorer_->activateTrashNote(id);
  };
  hooks.activateTrashFolder = [self](const QString& id) {
    if (self && self->explorer_) self->explorer_->activateTrashFolder(id);
  };
  // The folder overview lists children in the explorer's current order.
  auto mode = [self] { return self && self->explorer_ ? self->explorer_->sortMode() : NotesTreeSortMode::nameAsc; };
  NotesChildOrder order;
  order.compareFolders = [mode](const NoteFolder& a, const NoteFolder& b) { return compareNoteFolders(mode(), a, b); };
  order.compareEntries = [mode](const NoteEntry& a, const NoteEntry& b) { return compareNoteEntries(mode(), a, b); };
  hooks.childOrder = order;
  return hooks;
}

QWidget* NotesRouteSession::buildNativeEditor(const NativeNoteEditorRequest& request, QWidget* parent) {
  // The editor writes through the controller directly (not through the
  // session), so a draft written while the shell is being destroyed still
  // reaches the note.
  QPointer<WorkspaceController> controller(&shell_.controller());
  NotesEditorActions editorActions;
  editorActions.updateNoteContent = [controller](const QString& noteId, const QString& text) {
    if (!controller) return;
    const NotesActionResult result =
        Actions::updateNoteContent(Actions::notesStateOf(controller->state()), noteId, text);
    controller->setState(Actions::adoptNotesState(controller->state(), result.state));
    controller->notify();
  };
  editorActions.toggleNoteStar = [controller](const QString& noteId) {
    if (!controller) return;
    const NotesActionResult result = Actions::toggleNoteStar(Actions::notesStateOf(controller->state()), noteId);
    controller->setState(Actions::adoptNotesState(controller->state(), result.state));
    controller->notify();
  };
  editorActions.storedContent = [controller](const QString& noteId) -> std::optional<QString> {
    if (!controller) return std::nullopt;
    for (const NoteEntry& note : *controller->state().notes) {
      if (note.id == noteId) return note.content;
    }
    return std::nullopt;
  };
  auto* editor = new NotesDocumentEditorPane(std::move(editorActions), nullptr, parent);
  editor->setObjectName(QStringLiteral("notesDocumentEditor"));
  editor_ = editor;
  showInEditor(editor, request);
  if (shell_.notesEditorFocusPending() && editor->editor()) {
    shell_.clearNotesEditorFocusPending();
    editor->editor()->textEdit()->setFocus(Qt::OtherFocusReason);
  }
  return editor;
}

void NotesRouteSession::showInEditor(NotesDocumentEditorPane* editor, const NativeNoteEditorRequest& request) {
  if (!editor) return;
  editor->showNote(request.entry, shell_.controller().state().storage.path, request.folderLabel, request.readOnly);
}

// --- page ---

NotesRoutePage::NotesRoutePage(NotesRouteSession* session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("notesRoutePage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  content_ = new NotesContentPane(session->contentHooks(), this);
  content_->setObjectName(QStringLiteral("notesContentPane"));
  layout->addWidget(content_);
}

void NotesRoutePage::syncWithState(const WorkspaceState& state) {
  try {
    content_->showState(state, session_->contentView());
  } catch (const std::exception& error) {
    DiagnosticLog::error(QStringLiteral("notes.page_redraw_failed"), error.what());
  }
}
