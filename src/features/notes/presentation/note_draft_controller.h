#pragma once

// The draft of the open note: the latest content of its editor, in the
// one-paragraph form, written to the note 400 ms after the last change or
// at once at a flush point (activating a note or folder, switching between
// tree and trash, deleting a folder, refreshing the notes folder, an
// overview card's navigation, teardown).
//
// Only a changed document is written: a draft that no edit has touched
// since it was taken from the stored note (or since its last write) is not
// written at a flush point, so opening a note and leaving it never rewrites
// its file, and a written text equal to the stored content is not written
// again. Real edits are saved in the one-paragraph form.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "features/notes/domain/note_document.h"
#include "features/notes/domain/note_tree_entities.h"
#include "shell/api/shell_timer.h"

class NoteDraftController {
 public:
  static constexpr int kSaveDelayMs = 400;
  // Hands a note's new file text to the notes state (updateNoteContent).
  using WriteContent = std::function<void(const QString& noteId, const QString& text)>;
  // The stored content of a note, none when the note is gone.
  using StoredContent = std::function<std::optional<QString>(const QString& noteId)>;

  // The one-shot timer of the pending save (the shell's timers: tests fire
  // them by hand); none takes a Qt timer.
  NoteDraftController(WriteContent write, StoredContent stored, std::unique_ptr<ShellTimer> timer = nullptr);
  ~NoteDraftController();

  // Keeps the draft in step with the selection: a native note (or nothing)
  // selected. For another note than the held one, the held draft becomes
  // that note's stored document in the one-paragraph form, unchanged.
  void syncWithSelection(const NoteEntry* entry);

  // The held note's stored document changed on disk: an untouched draft
  // becomes it (returns true); a draft with edits stays.
  bool takeStoredAgain(const NoteEntry& entry);

  const std::optional<QString>& activeNoteDraftId() const { return draftId_; }
  // The draft; one given by `saveNoteDocumentLater` is made here.
  const std::optional<NoteDocument>& activeNoteDraftDocument() const;
  // An edit happened since the draft was taken or last written.
  bool draftChanged() const { return changed_; }

  // An edit in the editor: the document becomes the draft and the save is
  // (re)scheduled.
  void saveNoteDocument(const QString& noteId, const NoteDocument& document);
  // The same for an edit whose document is made only when it is needed
  // (the save, a flush, a reader of the draft), so that typing does not
  // build the whole note at every key. `make` must stay callable until the
  // draft is read or replaced; `materialize` makes it at once.
  void saveNoteDocumentLater(const QString& noteId, std::function<NoteDocument()> make);
  void materialize() const;
  bool hasPendingDocument() const { return static_cast<bool>(pending_); }
  // A change from outside the editor (block menu, image move): the same,
  // then `onDocumentReplaced` so that the editor takes the new document.
  void replaceNoteDocumentStructure(const QString& noteId, const NoteDocument& document);
  std::function<void(const QString& noteId)> onDocumentReplaced;

  void scheduleActiveNoteDraftSave(const QString& noteId);
  // Writes the held draft when it belongs to `noteId` (else to the held id).
  void commitActiveNoteDraft(const std::optional<QString>& noteId = std::nullopt);
  // Cancels the pending save and commits now.
  void flushActiveNoteDraft();
  // The owner's teardown: cancel, flush ignoring any error; nothing fires
  // afterwards.
  void teardown();

 private:
  WriteContent write_;
  StoredContent stored_;
  std::unique_ptr<ShellTimer> timer_;
  std::optional<QString> draftId_;
  mutable std::optional<NoteDocument> draft_;
  mutable std::function<NoteDocument()> pending_;
  bool changed_ = false;
  bool mounted_ = true;
};
