#pragma once

// The page of an open native note: a bar (breadcrumb, update time, word
// and line counts, then "只读" in the trash view or the block menu
// "添加内容" and the star toggle), a divider and the rich-text editor. The
// pane owns the note's draft (NoteDraftController) and is self-contained:
// its host gives it the note to show and the notes actions to call, and
// calls `flushActiveNoteDraft` at its flush points.

#include <QFuture>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_document.h"
#include "features/notes/domain/note_tree_entities.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/note_block_dialogs.h"
#include "features/notes/presentation/note_draft_controller.h"
#include "features/notes/presentation/notes_editor_file_drops.h"

// What the pane calls in the notes state.
struct NotesEditorActions {
  // WorkspaceController.updateNoteContent: replaces the content and queues the write.
  std::function<void(const QString& noteId, const QString& text)> updateNoteContent;
  // WorkspaceControllerNotesActions.toggleNoteStar with the note id.
  std::function<void(const QString& noteId)> toggleNoteStar;
  // The stored content of a note (none when it is gone).
  std::function<std::optional<QString>(const QString& noteId)> storedContent;
  // WorkspaceController.importFileIntoNote: the stored path of the copy
  // (throws when the copy fails). Copies the file of an embed pasted from
  // another note, on the UI thread.
  std::function<QString(const QString& noteId, const QString& sourcePath)> importFileIntoNote;
  // The files of a drop (`walkFolders`) or of a paste copied into the
  // note's assets off the UI thread: notesEditorImportFiles on a worker
  // with the note's import. The editor inserts the copies when it ends.
  std::function<QFuture<NotesEditorFileImport>(const QString& noteId, const QStringList& paths, bool walkFolders)>
      importFilesIntoNote;
  // WorkspaceController.importClipboardImageIntoNote: the stored path of the PNG.
  std::function<QString(const QString& noteId, const QByteArray& png)> importClipboardImageIntoNote;
  // A short message to the user (toast).
  std::function<void(const QString& text)> showMessage;
};

namespace NotesEditorTexts {
// "全部笔记 / " + (folder label + " / " unless blank or "笔记根目录") + title.
QString noteBreadcrumb(const QString& folderPathLabel, const QString& titleLabel);
// The trimmed title, or "未命名笔记" when blank.
QString noteTitleLabel(const QString& title);
}  // namespace NotesEditorTexts

class NotesDocumentEditorPane : public QWidget {
  Q_OBJECT
 public:
  NotesDocumentEditorPane(NotesEditorActions actions, std::unique_ptr<ShellTimer> timer = nullptr,
                          QWidget* parent = nullptr);
  ~NotesDocumentEditorPane() override;

  // Shows a note (`dataRoot` locates its file for relative embed paths).
  // Another note gets a fresh editor; the same note keeps its editor and
  // undo history unless its document changed from outside.
  // Takes the entry by value: the draft flush below may replace the list a
  // caller's reference points into.
  void showNote(NoteEntry entry, const QString& dataRoot, const QString& folderPathLabel, bool readOnly);
  // Nothing selected, or not a native note: the draft is cleared.
  void clearNote();

  NoteDraftController& drafts() { return *drafts_; }
  void flushActiveNoteDraft() { drafts_->flushActiveNoteDraft(); }

  // Notes whose files moved (old id -> new id): when the open note is among
  // them, an edited draft follows it to the new id with its attachment
  // references renamed, and showing the note under its new id keeps the
  // caret and the focus.
  void notesMoved(const QHash<QString, QString>& movedNotes);

  // The open note's file was changed by another program: without unsaved
  // edits, the draft becomes its new document (the next showNote loads it
  // into the editor, caret kept where it fits). Returns whether it did.
  bool reloadNote(const NoteEntry& entry);

  // Copies files into the note's assets off the UI thread and inserts their
  // embeds at the caret when done (`walkFolders` for drops). False when
  // nothing of `paths` can be a file (the paste goes on) or no import is given.
  bool importFiles(const QStringList& paths, bool walkFolders);
  // True while files are being copied; the bar then says so.
  bool importBusy() const { return importsRunning_ > 0; }
  QString busyText() const { return busy_->isVisible() ? busy_->text() : QString(); }

  // The block menu's handler (value of an entry).
  void handleCreateNoteBlock(const QString& value);
  // Moves a dragged inline image of the open note to `targetOffset` of the
  // edited block; gives up silently when any piece is missing.
  void moveDraggedInlineImageToBlock(const DraggedInlineImage& image, const QString& targetBlockId, int targetOffset);

  // Runs an entry's dialog; the default shows it modally. Tests fill it in.
  std::function<NoteBlockPtr(NoteBlockDialog::Kind kind, QWidget* parent)> runBlockDialog;

  InlineRichTextBlockEditor* editor() const { return editor_; }
  const std::optional<NoteEntry>& entry() const { return entry_; }
  QString breadcrumbText() const { return breadcrumb_->text(); }
  QString updatedText() const { return updated_->text(); }
  QString countsText() const { return counts_->text(); }
  bool readOnlyLabelShown() const { return !readOnly_->isHidden(); }
  QToolButton* blockMenuButton() const { return blockMenu_; }
  QToolButton* starButton() const { return star_; }

 private:
  void rebuildEditor(const NoteDocument& document, bool readOnly);
  void showMessage(const QString& text);
  void setImportRunning(bool running);
  void updateCounts();
  void updateStar();
  NoteDocument currentDocument() const;
  InlineRichTextBlockEditorConfig editorConfig(const NoteDocument& document, bool readOnly) const;

  NotesEditorActions actions_;
  std::unique_ptr<NoteDraftController> drafts_;
  std::optional<NoteEntry> entry_;
  QString assetDirectory_;
  bool readOnlyView_ = false;
  // The open note's last move (old id, new id), until it is shown again.
  std::optional<std::pair<QString, QString>> movedFrom_;
  int importsRunning_ = 0;

  QWidget* bar_ = nullptr;
  QLabel* breadcrumb_ = nullptr;
  QLabel* updated_ = nullptr;
  QLabel* counts_ = nullptr;
  QLabel* readOnly_ = nullptr;
  QLabel* busy_ = nullptr;
  QWidget* actionsBox_ = nullptr;
  QToolButton* blockMenu_ = nullptr;
  QToolButton* star_ = nullptr;
  QWidget* editorHost_ = nullptr;
  QPointer<InlineRichTextBlockEditor> editor_;
};
