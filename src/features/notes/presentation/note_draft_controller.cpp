/*
 * Holds the draft of one note and writes it out as text after a delay. A draft arrives as a
 * finished document or as a function that builds it later, which materialize runs when the
 * document is needed. Each save call starts the timer whose callback commits, while flushing and
 * teardown stop it and commit at once. The changed_ flag marks a draft that still has to be
 * committed.
 */
#include "features/notes/presentation/note_draft_controller.h"

#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_codec.h"

NoteDraftController::NoteDraftController(WriteContent write, StoredContent stored,
                                         std::unique_ptr<ShellTimer> timer)
    : write_(std::move(write)), stored_(std::move(stored)), timer_(timer ? std::move(timer) : makeQtShellTimer()) {}

NoteDraftController::~NoteDraftController() {
  mounted_ = false;
  if (timer_) timer_->stop();
}

const std::optional<NoteDocument>& NoteDraftController::activeNoteDraftDocument() const {
  materialize();
  return draft_;
}

// The explicit nullptr is needed because a moved-from std::function has an unspecified state.
// Clearing it before make() runs also keeps a nested call from building twice.
void NoteDraftController::materialize() const {
  if (!pending_) return;
  const auto make = std::move(pending_);
  pending_ = nullptr;
  draft_ = make();
}

void NoteDraftController::syncWithSelection(const NoteEntry* entry) {
  if (!entry || entry->kind != NoteEntryKind::nativeNote) {
    pending_ = nullptr;
    draftId_.reset();
    draft_.reset();
    changed_ = false;
    return;
  }
  // Selecting the same note again keeps its draft, so edits not yet committed survive. Another
  // note replaces the draft without committing it; flush first to keep the changes.
  if (draftId_ == entry->id && (draft_ || pending_)) return;
  pending_ = nullptr;
  const NoteDocument stored = NoteFileCodec::noteDocumentFor(*entry);
  draft_ = NoteEditorDelta::noteDocumentInEditorForm(stored);
  draftId_ = entry->id;
  changed_ = false;
}

bool NoteDraftController::takeStoredAgain(const NoteEntry& entry) {
  if (draftId_ != entry.id || changed_ || pending_) return false;
  draft_ = NoteEditorDelta::noteDocumentInEditorForm(NoteFileCodec::noteDocumentFor(entry));
  return true;
}

void NoteDraftController::saveNoteDocument(const QString& noteId, const NoteDocument& document) {
  pending_ = nullptr;
  draftId_ = noteId;
  draft_ = document;
  changed_ = true;
  scheduleActiveNoteDraftSave(noteId);
}

// A later call replaces the waiting function, so after a run of edits only the last document is
// built.
void NoteDraftController::saveNoteDocumentLater(const QString& noteId, std::function<NoteDocument()> make) {
  draftId_ = noteId;
  pending_ = std::move(make);
  changed_ = true;
  scheduleActiveNoteDraftSave(noteId);
}

void NoteDraftController::replaceNoteDocumentStructure(const QString& noteId, const NoteDocument& document) {
  saveNoteDocument(noteId, document);
  if (mounted_ && onDocumentReplaced) onDocumentReplaced(noteId);
}

void NoteDraftController::scheduleActiveNoteDraftSave(const QString& noteId) {
  timer_->start(kSaveDelayMs, false, [this, noteId] {
    if (mounted_) commitActiveNoteDraft(noteId);
  });
}

// A callback scheduled for one note writes nothing once the draft belongs to another. Text equal
// to the stored text is not written either.
void NoteDraftController::commitActiveNoteDraft(const std::optional<QString>& noteId) {
  const std::optional<QString> id = noteId ? noteId : draftId_;
  materialize();
  if (!id || !draft_ || draftId_ != id) return;
  if (!changed_) return;
  const QString text = NoteFileCodec::serializeNoteDocument(*draft_);
  changed_ = false;
  const std::optional<QString> current = stored_ ? stored_(*id) : std::nullopt;
  if (current && *current == text) return;
  write_(*id, text);
}

void NoteDraftController::flushActiveNoteDraft() {
  timer_->stop();
  commitActiveNoteDraft();
}

void NoteDraftController::teardown() {
  timer_->stop();
  try {
    commitActiveNoteDraft();
  } catch (...) {
  }
  mounted_ = false;
}
