#include "features/notes/presentation/notes_route.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPromise>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "core/text/user_messages.h"
#include "core/threads/ui_thread.h"
#include "core/time/clock.h"
#include "shell/api/shell_context.h"
#include "core/diagnostics/diagnostic_log.h"
#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/application/notes_explorer_model.h"
#include "features/notes/presentation/notes_content_queries.h"
#include "features/notes/presentation/notes_document_editor_pane.h"
#include "features/notes/presentation/notes_explorer_actions.h"
#include "features/notes/presentation/notes_explorer_pane.h"
#include "features/notes/domain/note_text_form.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/notes/presentation/note_draft_controller.h"

namespace {

using Actions = WorkspaceControllerNotesActions;

const QString kNoteWritePrefix = QStringLiteral("notes.write:");
const QString kTreeWriteKey = QStringLiteral("notes.tree");
const QString kOutsideVersionsKey = QStringLiteral("notes.outside_versions");

// Keys typed into the window while a note made from the quick-create
// prompt is being created (the dialog has closed, the editor is not there
// yet) would reach whatever had the keyboard before the dialog (the
// overview's 快速创建 button: a space reopens the sheet). They are held
// and handed, in order, to what has the keyboard once the note is shown:
// its editor.
class TypingHold : public QObject {
 public:
  TypingHold(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  // Hands the held keys to `target`, else to the widget that has the
  // keyboard now (none: to the window), and ends.
  void release(QWidget* target) {
    QCoreApplication::instance()->removeEventFilter(this);
    if (!target) target = QApplication::focusWidget();
    if (!target && window_) target = window_->focusWidget() ? window_->focusWidget() : window_.data();
    for (auto& held : held_) {
      if (target) QCoreApplication::sendEvent(target, held.get());
    }
    held_.clear();
    deleteLater();
  }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget || !window_ || widget->window() != window_->window()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::ShortcutOverride) {
      // No shortcut acts on a held key either.
      key->accept();
      return true;
    }
    held_.push_back(std::make_unique<QKeyEvent>(type, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                                                key->count()));
    return true;
  }

 private:
  QPointer<QWidget> window_;
  std::vector<std::unique_ptr<QKeyEvent>> held_;
};

// The prompts of the quick-create note: a name accepted starts holding
// what is typed next.
class HoldingTypingPrompts final : public NotesExplorerPrompts {
 public:
  HoldingTypingPrompts(std::shared_ptr<NotesExplorerPrompts> inner, std::function<void()> accepted)
      : inner_(std::move(inner)), accepted_(std::move(accepted)) {}
  void chooseMenu(QWidget* anchor, const std::vector<NotesMenuEntry>& entries, const QPoint& globalPos,
                  std::function<void(std::optional<QString>)> done) override {
    inner_->chooseMenu(anchor, entries, globalPos, std::move(done));
  }
  void askName(QWidget* parent, const NotesNameDialog& dialog,
               std::function<void(std::optional<QString>)> done) override {
    inner_->askName(parent, dialog, [accepted = accepted_, done = std::move(done)](std::optional<QString> text) {
      if (text && !text->trimmed().isEmpty() && accepted) accepted();
      done(std::move(text));
    });
  }
  void confirm(QWidget* parent, const NotesConfirmDialog& dialog, std::function<void(bool)> done) override {
    inner_->confirm(parent, dialog, std::move(done));
  }

 private:
  std::shared_ptr<NotesExplorerPrompts> inner_;
  std::function<void()> accepted_;
};

}  // namespace

ModuleDescriptor notesModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("notes");
  RouteDescriptor route;
  route.route = WorkspaceRoute::notes;
  route.hasPane = true;
  route.paneResizable = true;
  route.pane = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return NotesRouteSession::of(shell)->buildExplorer(parent);
  };
  route.page = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return NotesRouteSession::of(shell)->buildPage(parent);
  };
  module.routes.push_back(route);
  // The quick-create sheet's note and folder prompts work from any route.
  module.setUp = [](ShellContext& shell) { NotesRouteSession::of(shell); };
  module.sync = [](ShellContext& shell, const WorkspaceState& state) { NotesRouteSession::of(shell)->syncWithShell(state); };
  module.flush = [](ShellContext& shell) { NotesRouteSession::of(shell)->flushActiveNoteDraft(); };
  for (const auto modifier : {Qt::CTRL, Qt::META}) {
    module.shortcuts.push_back({QKeySequence(modifier | Qt::Key_F), [](ShellContext& shell) {
                                  // Only on the notes route, which is set (logged and persisted) again.
                                  if (shell.controller().state().route != WorkspaceRoute::notes) return;
                                  shell.controller().setRoute(WorkspaceRoute::notes);
                                  NotesRouteSession::of(shell)->focusSearch();
                                }});
  }
  // The target folder of a new note: the active folder, else the root.
  auto targetFolder = [](const WorkspaceState& state) {
    return state.activeFolderId.trimmed().isEmpty() ? kNotesRootId : state.activeFolderId;
  };
  module.quickCreateTiles.push_back(
      {3, QString::fromUtf16(u"\u270E"), QStringLiteral("新建笔记"),
       [targetFolder](const WorkspaceState& state) {
         const QString folder = targetFolder(state);
         // The notes may still be read (their lists empty): the label names
         // the folder of the id, where the note will be made.
         return folder == kNotesRootId ? QStringLiteral("全部笔记") : targetFolderLabel(state, folder);
       },
       [targetFolder](ShellContext& shell, QWidget* context, const WorkspaceState& state) {
         NotesRouteSession::of(shell)->promptCreateNote(context, targetFolder(state));
       }});
  module.quickCreateTiles.push_back(
      {4, QString::fromUtf16(u"\u25A4"), QStringLiteral("新建目录"),
       [targetFolder](const WorkspaceState& state) {
         const QString folder = targetFolder(state);
         return folder == kNotesRootId ? QStringLiteral("根目录下") : targetFolderLabel(state, folder);
       },
       [targetFolder](ShellContext& shell, QWidget* context, const WorkspaceState& state) {
         const QString folder = targetFolder(state);
         NotesRouteSession::of(shell)->promptCreateFolder(
             context, folder == kNotesRootId ? std::nullopt : std::optional<QString>(folder));
       }});
  module.overviewCard = [](const WorkspaceState& state, const QDate& today) {
    return overviewCardFor(WorkspaceRoute::notes, state, today);
  };
  // The workspace shows before the notes scan ends; the tree fills in after.
  module.deferredLoadReload = {&WorkspaceControllerNotesActions::notesPendingScan,
                               &WorkspaceControllerNotesActions::reloadNotesIntoWorkspace,
                               &WorkspaceControllerNotesActions::mergeScannedNotes};
  return module;
}

// --- session ---

NotesRouteSession* NotesRouteSession::of(ShellContext& shell) {
  if (auto* session = shell.widget()->findChild<NotesRouteSession*>(QString(), Qt::FindDirectChildrenOnly)) return session;
  return new NotesRouteSession(shell);
}

NotesRouteSession::NotesRouteSession(ShellContext& shell) : QObject(shell.widget()), shell_(shell) {
  actions_ = new NotesExplorerActions(&shell.controller(), this);
  watchActions(actions_);
  prompts_ = std::make_shared<DesktopNotesExplorerPrompts>();
  // The notes scan of the load ends after the workspace is shown; its
  // failure is told once here (or at once when it failed before the shell).
  auto tell = [&shell](const QString& reason) {
    shell.showMessageBar(NotesExplorerTexts::loadFailedPrefix + reason);
  };
  if (const auto failure = shell.controller().deferredLoadFailure()) tell(*failure);
  connect(&shell.controller(), &WorkspaceController::deferredLoadFailed, this, tell);
  watchNoteWrites();
  watcher_ = new QFileSystemWatcher(this);
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { queueDiskCheck(); });
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { queueDiskCheck(); });
  connect(&NotesOutsideVersions::instance(), &NotesOutsideVersions::kept, this, [this] { reportOutsideVersions(); },
          Qt::QueuedConnection);
  // Closed by the user: read, so the next report tells only what comes after.
  QPointer<NotesRouteSession> self(this);
  shell.onProblemClosed(kOutsideVersionsKey, [self] {
    if (!self) return;
    self->outsideVersions_.clear();
    self->shell_.resolveProblem(kOutsideVersionsKey);
  });
}

namespace {

// The note of a content write's outcome key; none for other writes (the
// star's sidecar, the persist).
std::optional<QString> contentWriteNote(const QString& key) {
  if (!key.startsWith(kNoteWritePrefix) || key.endsWith(QStringLiteral(".meta.json"))) return std::nullopt;
  return key.mid(kNoteWritePrefix.size());
}

}  // namespace

void NotesRouteSession::watchNoteWrites() {
  // The shell shows the failure (the controller reports every write); the
  // text stays in the state, and the note is written again at every flush
  // point and whenever the shell retries (another write went through).
  WorkspaceController* controller = &shell_.controller();
  connect(controller, &WorkspaceController::writeFailed, this,
          [this](const QString& key, const WriteFailure& failure) {
            const auto note = contentWriteNote(key);
            if (!note) return;
            unsavedNotes_.insert(*note);
            rewriting_.remove(*note);
            QPointer<NotesRouteSession> self(this);
            if (shell_.isMounted()) {
              shell_.reportWriteFailure(key, failure, [self] {
                if (self) self->retryUnsavedNotes();
              });
            }
          });
  connect(controller, &WorkspaceController::writeSucceeded, this, [this](const QString& key) {
    const auto note = contentWriteNote(key);
    if (!note) return;
    unsavedNotes_.remove(*note);
    rewriting_.remove(*note);
  });
}

void NotesRouteSession::watchOpenNote(const WorkspaceState& state) {
  // The open note of the notes route; its folder too, since a program that
  // saves by replacing the file (as this one does) ends a watch on the file.
  QString id;
  QString path;
  if (state.route == WorkspaceRoute::notes && !state.activeNoteId.isEmpty() && !state.storage.path.isEmpty()) {
    const NoteEntry* entry = findNoteEntry(*state.notes, state.activeNoteId);
    if (entry && entry->kind != NoteEntryKind::binaryFile) {
      try {
        id = entry->id;
        path = NotesModuleStorage::pathForId(state.storage.path, entry->id);
      } catch (const std::exception&) {
        id.clear();
        path.clear();
      }
    }
  }
  if (path == watchedPath_ && id == watchedNoteId_) {
    // A replaced file is watched again.
    if (!path.isEmpty() && !watcher_->files().contains(path) && QFileInfo::exists(path)) watcher_->addPath(path);
    return;
  }
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
  watchedNoteId_ = id;
  watchedPath_ = path;
  if (path.isEmpty()) return;
  watcher_->addPath(QFileInfo(path).absolutePath());
  if (QFileInfo::exists(path)) watcher_->addPath(path);
  // A change made while the note was not watched (another route) counts too.
  queueDiskCheck();
}

void NotesRouteSession::queueDiskCheck() {
  // One look per turn of the event loop: a save shows as several changes.
  if (diskCheckQueued_) return;
  diskCheckQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    diskCheckQueued_ = false;
    checkOpenNoteOnDisk();
  });
}

void NotesRouteSession::checkOpenNoteOnDisk(const QString& typingEnded) {
  if (!shell_.isMounted() || watchedPath_.isEmpty()) return;
  WorkspaceController& controller = shell_.controller();
  const WorkspaceState& state = controller.state();
  if (!watcher_->files().contains(watchedPath_) && QFileInfo::exists(watchedPath_)) watcher_->addPath(watchedPath_);
  const NoteEntry* entry = findNoteEntry(*state.notes, watchedNoteId_);
  // A save of this note still to land: the save itself looks at the file.
  if (!entry || state.activeNoteId != entry->id || NotesModuleStorage::hasQueuedWrite(watchedPath_)) return;
  // Only a text the pages showed counts; a text never read is the file's.
  const std::optional<QString> shown = entry->content.knownAt(entry->id);
  if (!shown) return;
  QFile file(watchedPath_);
  if (!file.open(QIODevice::ReadOnly)) return;  // moved or deleted: the next refresh tells
  const QByteArray bytes = file.readAll();
  file.close();
  // The same text in another spelling (a byte order mark, CR LF) is no change.
  if (bytesSpellNoteText(bytes, *shown) || NotesModuleStorage::isOwnContent(watchedPath_, bytes)) return;
  // Another program changed the file. Typed text is never replaced: text
  // whose last save failed is written again at the next flush point, a
  // draft with edits by its save, a text file still being typed in by the
  // next key's save; each of those saves keeps the other version aside.
  if (unsavedNotes_.contains(entry->id)) return;
  if (editor_ && editor_->drafts().activeNoteDraftId() == entry->id && editor_->drafts().draftChanged()) return;
  if (typingNoteId_ == entry->id) return;
  if (typingEnded == entry->id) {
    // Typed in until now: the typed text stays in the file, the other
    // version goes beside it.
    WorkspaceEffects write = Actions::rewriteNoteContent(state, entry->id, *shown);
    if (!write.empty()) controller.apply(state, ApplyMode::silent, std::move(write));
    return;
  }
  const std::optional<NoteEntry> fresh =
      NotesModuleStorage::readNoteEntry(state.storage.path, entry->id, entry->folderId);
  if (!fresh || !fresh->readText()) return;  // read now: the text shown is the one kept
  WorkspaceState next = Actions::withNoteChanged(state, fresh->id, [&](NoteEntry& note) { note = *fresh; });
  DiagnosticLog::event(QStringLiteral("notes.reloaded"), Json{{"note", entry->id.toStdString()}});
  // The editor takes the file's text before the redraw shows it.
  if (editor_) editor_->reloadNote(*fresh);
  controller.apply(std::move(next), ApplyMode::notify);
}

void NotesRouteSession::textTyped(const QString& noteId) {
  typingNoteId_ = noteId;
  if (!typingTimer_) typingTimer_ = shell_.makeTimer();
  QPointer<NotesRouteSession> self(this);
  typingTimer_->start(NoteDraftController::kSaveDelayMs, false, [self] {
    if (!self) return;
    const QString ended = std::exchange(self->typingNoteId_, QString());
    self->checkOpenNoteOnDisk(ended);
  });
}

void NotesRouteSession::reportOutsideVersions() {
  const std::vector<NoteOutsideVersion> versions = NotesOutsideVersions::take();
  if (versions.empty() || !shell_.isMounted()) return;
  // One line per note, each copy of it listed once (an identical earlier
  // copy is reused and told again).
  for (const NoteOutsideVersion& version : versions) {
    auto it = std::find_if(outsideVersions_.begin(), outsideVersions_.end(),
                           [&](const auto& note) { return note.first == version.path; });
    if (it == outsideVersions_.end()) it = outsideVersions_.insert(outsideVersions_.end(), {version.path, {}});
    if (!it->second.contains(version.copy)) it->second.append(version.copy);
  }
  QStringList lines;
  for (const auto& [path, copies] : outsideVersions_) {
    lines.append(QDir::toNativeSeparators(path));
    for (const QString& copy : copies) lines.append(QStringLiteral("  另一程序的版本：%1").arg(QDir::toNativeSeparators(copy)));
  }
  const NoteOutsideVersion& last = versions.back();
  const QString summary =
      outsideVersions_.size() == 1
          ? QStringLiteral("笔记“%1”已被其他程序修改：已保存此处的内容，另一版本另存为 %2")
                .arg(QFileInfo(last.path).completeBaseName(), QFileInfo(last.copy).fileName())
          : QStringLiteral("%1 个笔记已被其他程序修改：已保存此处的内容，另一版本均已另存为副本")
                .arg(outsideVersions_.size());
  shell_.reportProblem(kOutsideVersionsKey, summary,
                       QStringLiteral("这些笔记在打开后被其他程序改过，两边的内容都已保留：\n") +
                           lines.join(QLatin1Char('\n')));
}

void NotesRouteSession::retryUnsavedNotes() {
  WorkspaceController& controller = shell_.controller();
  const auto notes = Actions::notesStateOf(controller.state());
  WorkspaceEffects effects;
  for (const QString& id : unsavedNotes_) {
    if (rewriting_.contains(id)) continue;
    WorkspaceEffects write = Actions::rewriteNoteContent(notes, id);
    if (write.empty()) continue;
    rewriting_.insert(id);
    for (auto& effect : write) effects.push_back(std::move(effect));
  }
  if (!effects.empty()) controller.apply(controller.state(), ApplyMode::silent, std::move(effects));
}

void NotesRouteSession::afterNotesLoaded(std::function<void()> action) {
  WorkspaceController& controller = shell_.controller();
  if (!controller.deferredLoadPending()) {
    action();
    return;
  }
  ui_thread::after(controller.deferredLoadDone()).then(this, [action](QFuture<void>) { action(); });
}

void NotesRouteSession::watchActions(NotesExplorerActions* actions) {
  QPointer<NotesRouteSession> self(this);
  // Tree actions start from the written draft, and an open note that moves
  // takes its draft along.
  actions->beforeDiskAction = [self] {
    if (self) self->flushActiveNoteDraft();
  };
  connect(actions, &NotesExplorerActions::notesMoved, this, [self](const QHash<QString, QString>& moved) {
    if (!self) return;
    if (self->page_) self->page_->content()->notesMoved(moved);
    if (self->editor_) self->editor_->notesMoved(moved);
    // An unsaved note that moved is written under its new id.
    for (auto it = moved.begin(); it != moved.end(); ++it) {
      if (self->unsavedNotes_.remove(it.key())) self->unsavedNotes_.insert(it.value());
    }
  });
  connect(actions, &NotesExplorerActions::noteCreated, this, [self](const QString& noteId) {
    if (!self) return;
    self->createdNoteToFocus_ = noteId;
    self->focusEditorOfCreatedNote();
  });
  // Folder and note operations that fail on the disk stay on the problem
  // bar until one succeeds.
  connect(actions, &NotesExplorerActions::writeFailed, this, [self](const WriteFailure& failure) {
    if (self && self->shell_.isMounted()) self->shell_.reportWriteFailure(kTreeWriteKey, failure);
  });
  connect(actions, &NotesExplorerActions::writeSucceeded, this, [self] {
    if (self && self->shell_.isMounted()) self->shell_.resolveProblem(kTreeWriteKey);
  });
}

void NotesRouteSession::promptCreateNote(QWidget* context, const QString& folderId) {
  QPointer<NotesRouteSession> self(this);
  QPointer<QWidget> on(context);
  if (shell_.controller().deferredLoadPending()) {
    // The new note goes into the tree the scan gives.
    afterNotesLoaded([self, on, folderId] {
      if (self) self->promptCreateNote(on, folderId);
    });
    return;
  }
  // What is typed between the name's Enter and the new note's editor goes
  // into that editor (see TypingHold).
  auto hold = std::make_shared<QPointer<TypingHold>>();
  HoldingTypingPrompts prompts(prompts_, [self, hold] {
    if (self && self->shell_.isMounted()) *hold = new TypingHold(self->shell_.widget(), self);
  });
  // The new note opens in the notes route (from the overview's sheet too),
  // where its editor takes the keyboard, and is revealed in the tree (its
  // folders are opened by the action).
  QFuture<void> prompt = notesPromptCreateNote(prompts, actions_, context, folderId, [self, hold](const QString& noteId) {
    if (!self || !self->shell_.isMounted()) return;
    WorkspaceController& controller = self->shell_.controller();
    if (controller.state().activeNoteId == noteId && controller.state().route != WorkspaceRoute::notes) {
      controller.setRoute(WorkspaceRoute::notes);
    }
    if (self && self->explorer_) self->explorer_->revealInTree(ExplorerIds::note(noteId));
    // The redraw has shown the note: what was typed meanwhile is its text.
    NotesDocumentEditorPane* editor = self ? self->editor_.data() : nullptr;
    const bool shown = editor && editor->editor() && editor->entry() && editor->entry()->id == noteId;
    if (*hold) (*hold)->release(shown ? editor->editor()->textEdit() : nullptr);
  });
  // Not created (failed): the held keys go where they were typed.
  watchPrompt(prompt, [hold] {
    if (*hold) (*hold)->release(nullptr);
  });
}

void NotesRouteSession::promptCreateFolder(QWidget* context, const std::optional<QString>& parentId) {
  if (shell_.controller().deferredLoadPending()) {
    QPointer<NotesRouteSession> self(this);
    QPointer<QWidget> on(context);
    afterNotesLoaded([self, on, parentId] {
      if (self) self->promptCreateFolder(on, parentId);
    });
    return;
  }
  watchPrompt(notesPromptCreateFolder(*prompts_, actions_, context, parentId));
}

void NotesRouteSession::focusSearch() {
  if (explorer_) {
    explorer_->focusSearch();
    return;
  }
  if (QLineEdit* field = shell_.searchField()) {
    field->selectAll();
    field->setFocus(Qt::ShortcutFocusReason);
  }
}

void NotesRouteSession::syncWithShell(const WorkspaceState& state) {
  // Entering the route, or starting on it: the note's editor takes the
  // keyboard once it is shown (at start, once the notes are read).
  if ((!lastSyncedRoute_ || *lastSyncedRoute_ != WorkspaceRoute::notes) && state.route == WorkspaceRoute::notes) {
    editorFocusPending_ = true;
  }
  lastSyncedRoute_ = state.route;
  watchOpenNote(state);
}

NotesExplorerPane* NotesRouteSession::explorer() const { return explorer_; }

void NotesRouteSession::watchPrompt(QFuture<void> prompt, std::function<void()> after) {
  // A create that fails is logged and told; nothing was created.
  QPointer<NotesRouteSession> self(this);
  ui_thread::after(prompt).then(this, [self, after](QFuture<void> done) {
    if (after) after();
    try {
      done.waitForFinished();
    } catch (const std::exception& error) {
      DiagnosticLog::error(QStringLiteral("notes.quick_create_failed"), error.what());
      if (self && self->shell_.isMounted()) {
        self->shell_.showPlanMessage(self->shell_.widget(), messageWithDetail(QStringLiteral("创建失败"), error), 4000);
      }
    }
  });
}

NotesDocumentEditorPane* NotesRouteSession::editor() const { return editor_; }

void NotesRouteSession::flushActiveNoteDraft() {
  if (editor_) editor_->flushActiveNoteDraft();
  if (!unsavedNotes_.isEmpty()) retryUnsavedNotes();
}

NotesExplorerPane* NotesRouteSession::buildExplorer(QWidget* parent) {
  QPointer<NotesRouteSession> self(this);
  NotesExplorerPane::Host host;
  host.showMessage = [self](const QString& text, int durationMs) {
    if (!self) return;
    QWidget* context = self->explorer_ ? static_cast<QWidget*>(self->explorer_) : self->shell_.widget();
    self->shell_.showPlanMessage(context, text, durationMs);
  };
  host.flushActiveNoteDraft = [self] {
    if (self) self->flushActiveNoteDraft();
  };
  // Activations stay with the explorer: it flushes the draft, then selects.
  // The pane shows the shell's shared search field: what is searched here
  // also filters the overview and the navigator.
  host.searchField = shell_.searchField();
  explorer_ = new NotesExplorerPane(&shell_.controller(), std::move(host), nullptr, parent);
  explorer_->setObjectName(QStringLiteral("notesExplorerPane"));
  watchActions(explorer_->actions());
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
  view.loading = shell_.controller().deferredLoadPending(QStringLiteral("notes"));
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
  hooks.updateNoteContent = [self, controller, actions](const QString& noteId, const QString& text) {
    if (!controller || !actions) return;
    // The notes list is copied once with the note's text; nothing else is.
    Actions::ContentUpdate saved = Actions::updateNoteContent(controller->state(), noteId, text);
    if (self) self->textTyped(noteId);
    controller->apply(std::move(saved.state), ApplyMode::notify, std::move(saved.effects));
  };
  hooks.showMessage = [self](const QString& message) {
    if (self && self->shell_.isMounted()) self->shell_.showPlanMessage(self->shell_.widget(), message, 4000);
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
  // Content saves and star toggles notify without a persist (the files are
  // their effects); the notes list is copied once with the note changed.
  auto apply = [controller](Actions::ContentUpdate update) {
    if (!controller || !update.changed) return;
    controller->apply(std::move(update.state), ApplyMode::notify, std::move(update.effects));
  };
  editorActions.updateNoteContent = [controller, apply](const QString& noteId, const QString& text) {
    if (controller) apply(Actions::updateNoteContent(controller->state(), noteId, text));
  };
  editorActions.toggleNoteStar = [controller, apply](const QString& noteId) {
    if (controller) apply(Actions::toggleNoteStar(controller->state(), noteId));
  };
  editorActions.storedContent = [controller](const QString& noteId) -> std::optional<QString> {
    if (!controller) return std::nullopt;
    for (const NoteEntry& note : *controller->state().notes) {
      if (note.id == noteId) return note.readText();
    }
    return std::nullopt;
  };
  // Attachments: the file of an embed pasted from another note (a single
  // copy, on the UI thread), pasted images, and the files of drops and
  // pastes, copied on the notes worker from the state of that moment.
  editorActions.importFileIntoNote = [controller](const QString& noteId, const QString& sourcePath) -> QString {
    if (!controller) throw NotesStorageError(QStringLiteral("笔记已关闭。"));
    return Actions::importFileIntoNote(Actions::notesStateOf(controller->state()), noteId, sourcePath);
  };
  editorActions.importClipboardImageIntoNote = [controller](const QString& noteId, const QByteArray& png) -> QString {
    if (!controller) throw NotesStorageError(QStringLiteral("笔记已关闭。"));
    return Actions::importClipboardImageIntoNote(Actions::notesStateOf(controller->state()), noteId, png);
  };
  QPointer<NotesExplorerActions> actions(actions_);
  editorActions.importFilesIntoNote = [actions](const QString& noteId, const QStringList& paths,
                                                bool walkFolders) -> QFuture<NotesEditorFileImport> {
    if (!actions) {
      QPromise<NotesEditorFileImport> closed;
      closed.start();
      closed.addResult(NotesEditorFileImport{true, {}, QStringLiteral("笔记已关闭。")});
      closed.finish();
      return closed.future();
    }
    return actions->compute<NotesEditorFileImport>([noteId, paths, walkFolders](const NotesWorkspaceState& state) {
      return notesEditorImportFiles(paths, walkFolders, [&state, &noteId](const QString& path) {
        return Actions::importFileIntoNote(state, noteId, path);
      });
    });
  };
  QPointer<NotesRouteSession> self(this);
  editorActions.showMessage = [self](const QString& text) {
    if (!self || !self->shell_.isMounted()) return;
    QWidget* context = self->editor_ ? static_cast<QWidget*>(self->editor_) : self->shell_.widget();
    self->shell_.showPlanMessage(context, text);
  };
  auto* editor = new NotesDocumentEditorPane(std::move(editorActions), shell_.makeTimer(), parent);
  editor->setObjectName(QStringLiteral("notesDocumentEditor"));
  editor_ = editor;
  showInEditor(editor, request);
  if (editorFocusPending_ && editor->editor()) {
    editorFocusPending_ = false;
    editor->editor()->textEdit()->setFocus(Qt::OtherFocusReason);
  }
  return editor;
}

void NotesRouteSession::showInEditor(NotesDocumentEditorPane* editor, const NativeNoteEditorRequest& request) {
  if (!editor) return;
  editor->showNote(request.entry, shell_.controller().state().storage.path, request.folderLabel, request.readOnly);
  if (createdNoteToFocus_) focusEditorOfCreatedNote();
}

void NotesRouteSession::focusEditorOfCreatedNote() {
  if (!createdNoteToFocus_) return;
  // Another note opened meanwhile: the request is void.
  if (shell_.controller().state().activeNoteId != *createdNoteToFocus_) {
    createdNoteToFocus_.reset();
    return;
  }
  if (!editor_ || !editor_->editor() || !editor_->isVisible()) return;
  if (editor_->drafts().activeNoteDraftId() != createdNoteToFocus_) return;
  createdNoteToFocus_.reset();
  editor_->editor()->textEdit()->setFocus(Qt::OtherFocusReason);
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
