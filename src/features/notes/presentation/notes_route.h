#pragma once

// The notes route of the desktop shell: the explorer as the middle pane and
// the content page (with the rich-text editor of native notes) as the route's
// page. Both belong to one NotesRouteSession per shell, which connects them:
// the open note's draft is written at the explorer's flush points and at the
// shell's teardown, the content page follows the explorer's tree/trash view,
// Ctrl/Meta+F focuses the explorer's search field and messages become the
// shell's toast.

#include <QObject>
#include <QFuture>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "shell/api/module_registry.h"
#include "shell/api/shell_timer.h"
#include "features/notes/presentation/notes_content_pane.h"

class ShellContext;
class NotesDocumentEditorPane;
class NotesExplorerActions;
class NotesExplorerPane;

// The notes module: the explorer as the resizable middle pane, the content
// page, the note and folder tiles of the quick-create sheet, Ctrl/Meta+F,
// the editor focus on entering the route, the draft flush, the overview
// card and the notes scan of the controller's load.
ModuleDescriptor notesModule();

// The content page of the notes route; redrawn on every shell redraw.
class NotesRoutePage : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  NotesRoutePage(class NotesRouteSession* session, QWidget* parent);
  void syncWithState(const WorkspaceState& state) override;
  NotesContentPane* content() const { return content_; }

 private:
  class NotesRouteSession* session_;
  NotesContentPane* content_ = nullptr;
};

// The per-shell glue of the notes route (a child of the shell).
class NotesRouteSession : public QObject {
  Q_OBJECT
 public:
  // The session of `shell`, made on first use.
  static NotesRouteSession* of(ShellContext& shell);

  NotesExplorerPane* buildExplorer(QWidget* parent);
  NotesRoutePage* buildPage(QWidget* parent);

  NotesExplorerPane* explorer() const;
  NotesRoutePage* page() const { return page_; }
  // The rich-text editor of the open native note, if one is shown.
  NotesDocumentEditorPane* editor() const;

  // Writes the open note's pending draft now, and again every note whose
  // last save failed.
  void flushActiveNoteDraft();
  // The notes whose last save failed (their text is only in the state).
  QSet<QString> unsavedNotes() const { return unsavedNotes_; }
  // Ctrl/Meta+F on the notes route: the search field, text selected.
  void focusSearch();
  // The per-redraw step: entering the notes route from another route asks
  // for the editor's focus once a native note is shown.
  void syncWithShell(const WorkspaceState& state);
  bool editorFocusPending() const { return editorFocusPending_; }
  void clearEditorFocusPending() { editorFocusPending_ = false; }
  // What the content page shows besides the workspace state.
  NotesContentView contentView() const;
  NotesContentHooks contentHooks();
  // The quick-create prompts: the explorer's name dialogs and actions.
  // Both wait for the notes scan of the load when it still runs.
  void promptCreateNote(QWidget* context, const QString& folderId);
  void promptCreateFolder(QWidget* context, const std::optional<QString>& parentId);
  // The dialogs of the quick-create prompts (tests answer them).
  void setPrompts(std::shared_ptr<class NotesExplorerPrompts> prompts) { prompts_ = std::move(prompts); }

 private:
  // `after` runs once the prompt ended, before its failure is told.
  void watchPrompt(QFuture<void> prompt, std::function<void()> after = {});
  void watchActions(NotesExplorerActions* actions);
  explicit NotesRouteSession(ShellContext& shell);
  QWidget* buildNativeEditor(const NativeNoteEditorRequest& request, QWidget* parent);
  void showInEditor(NotesDocumentEditorPane* editor, const NativeNoteEditorRequest& request);

  // Runs `action` now, or once the notes scan of the load has ended.
  void afterNotesLoaded(std::function<void()> action);
  void watchNoteWrites();
  // A note just created takes the keyboard focus in its editor once the
  // editor shows it.
  void focusEditorOfCreatedNote();
  // Writes each unsaved note once more, as it stands in the state.
  void retryUnsavedNotes();
  // The open note's file is watched: when another program changes it, an
  // editor without unsaved typing shows the new text (a save of typed text
  // keeps the other version aside instead, see NotesModuleStorage).
  void watchOpenNote(const WorkspaceState& state);
  void queueDiskCheck();
  // `typingEnded`: the note whose typing window just closed (see
  // textTyped); its text stays over another program's change.
  void checkOpenNoteOnDisk(const QString& typingEnded = QString());
  // A text file saves at every key, so typing never counts as unsaved:
  // while keys come (until the draft delay has passed since the last one)
  // a change another program makes is not taken into the field; the next
  // key's save, or the end of the typing, writes the typed text and keeps
  // the other version aside, as a native note's draft save does.
  void textTyped(const QString& noteId);
  // Tells on the problem bar which notes' outside versions were kept aside.
  void reportOutsideVersions();
  ShellContext& shell_;
  std::optional<WorkspaceRoute> lastSyncedRoute_;
  bool editorFocusPending_ = false;
  NotesExplorerActions* actions_ = nullptr;
  std::shared_ptr<class NotesExplorerPrompts> prompts_;
  QPointer<NotesExplorerPane> explorer_;
  QPointer<NotesRoutePage> page_;
  QPointer<NotesDocumentEditorPane> editor_;
  QSet<QString> unsavedNotes_;
  // Unsaved notes whose new write has not ended yet.
  QSet<QString> rewriting_;
  std::optional<QString> createdNoteToFocus_;
  class QFileSystemWatcher* watcher_ = nullptr;
  QString watchedNoteId_;
  QString watchedPath_;
  bool diskCheckQueued_ = false;
  // The text file typed in within the draft delay, and its timer.
  QString typingNoteId_;
  std::unique_ptr<ShellTimer> typingTimer_;
  // The copies kept aside since the user last closed their report, by note
  // file in the order first told.
  std::vector<std::pair<QString, QStringList>> outsideVersions_;
};
