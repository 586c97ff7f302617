/*
 * Shows one note in a rich-text editor under an information bar and turns edits into drafts that
 * are saved through the given actions. showNote settles the previous draft, points the draft
 * controller at the new entry, then configures the current editor or builds a fresh one. Typing
 * reaches the controller through onEdited, which queues a function that reads the editor later, so
 * an editor must not be deleted before its pending draft is built. Block insertion and image moves
 * work on the document instead and hand the controller a replaced one, which comes back through
 * onDocumentReplaced. File imports end asynchronously and check that their editor is still the
 * current one.
 */
#include "features/notes/presentation/notes_document_editor_pane.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "core/threads/ui_thread.h"
#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_codec.h"

using namespace NoteEditorDelta;

namespace NotesEditorTexts {

QString noteTitleLabel(const QString& title) {
  const QString trimmed = title.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("未命名笔记") : trimmed;
}

QString noteBreadcrumb(const QString& folderPathLabel, const QString& titleLabel) {
  const QString folder = folderPathLabel.trimmed();
  if (!folder.isEmpty() && folder != QStringLiteral("笔记根目录")) {
    return QStringLiteral("全部笔记 / ") + folder + QStringLiteral(" / ") + titleLabel;
  }
  return QStringLiteral("全部笔记 / ") + titleLabel;
}

}  // namespace NotesEditorTexts

namespace {

// A one-line label that cuts its text with an ellipsis.
class ElidedLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  // A plain label asks for enough width to show its text. A minimum width of 0 lets the layout
  // squeeze this one, which is when the ellipsis in paintEvent comes into play.
  QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

 protected:
  // Only the painting is cut: text() keeps the full string, which the tooltip and breadcrumbText
  // rely on.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width()));
  }
};

}  // namespace

NotesDocumentEditorPane::NotesDocumentEditorPane(NotesEditorActions actions, std::unique_ptr<ShellTimer> timer,
                                                 QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  // The controller reaches stored notes only through these two functions. Without an
  // updateNoteContent action a save does nothing here, and without storedContent each note answers
  // as if it had no stored content.
  drafts_ = std::make_unique<NoteDraftController>(
      [this](const QString& id, const QString& text) {
        if (actions_.updateNoteContent) actions_.updateNoteContent(id, text);
      },
      [this](const QString& id) -> std::optional<QString> {
        return actions_.storedContent ? actions_.storedContent(id) : std::nullopt;
      },
      std::move(timer));
  drafts_->onDocumentReplaced = [this](const QString& id) {
    // A replacement for a note that is no longer shown must not touch the editor. For the shown
    // one the existing editor is configured again, not rebuilt, so its callbacks stay in place.
    if (!entry_ || entry_->id != id || !editor_) return;
    const NoteDocument document = currentDocument();
    editor_->configure(editorConfig(document, readOnlyView_));
    updateCounts();
  };

  setObjectName(QStringLiteral("notes-document-editor"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 12);
  layout->setSpacing(0);

  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("notes-document-toolbar-region"));
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(0, 4, 0, 8);
  row->setSpacing(12);
  breadcrumb_ = new ElidedLabel(bar_);
  breadcrumb_->setObjectName(QStringLiteral("breadcrumb"));
  updated_ = new QLabel(bar_);
  updated_->setStyleSheet(QStringLiteral("color: #6b7280;"));
  counts_ = new QLabel(bar_);
  counts_->setStyleSheet(QStringLiteral("color: #6b7280;"));
  readOnly_ = new QLabel(QStringLiteral("只读"), bar_);
  readOnly_->setStyleSheet(QStringLiteral("color: #b45309;"));
  busy_ = new QLabel(QStringLiteral("正在导入附件…"), bar_);
  busy_->setObjectName(QStringLiteral("notes-document-busy"));
  busy_->setStyleSheet(QStringLiteral("color: #2563eb;"));
  busy_->hide();
  // The stretch gives the breadcrumb the spare width of the bar; the other labels take what they
  // need.
  row->addWidget(breadcrumb_, 1);
  row->addWidget(busy_);
  row->addWidget(updated_);
  row->addWidget(counts_);
  row->addWidget(readOnly_);

  actionsBox_ = new QWidget(bar_);
  actionsBox_->setObjectName(QStringLiteral("notes-document-toolbar-actions"));
  auto* actionsRow = new QHBoxLayout(actionsBox_);
  actionsRow->setContentsMargins(0, 0, 0, 0);
  actionsRow->setSpacing(2);
  blockMenu_ = new QToolButton(actionsBox_);
  blockMenu_->setObjectName(QStringLiteral("block-menu"));
  blockMenu_->setText(QStringLiteral("＋"));
  blockMenu_->setToolTip(QStringLiteral("添加内容"));
  blockMenu_->setAutoRaise(true);
  // The bar's buttons leave the keyboard focus in the editor.
  blockMenu_->setFocusPolicy(Qt::NoFocus);
  blockMenu_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(blockMenu_);
  for (const auto& [value, text] : NoteBlockMenu::entries()) {
    QAction* action = menu->addAction(text);
    // The entry's value travels with the action, so handleCreateNoteBlock does not depend on the
    // displayed text.
    action->setData(value);
  }
  connect(menu, &QMenu::triggered, this, [this](QAction* action) {
    handleCreateNoteBlock(action->data().toString());
  });
  blockMenu_->setMenu(menu);
  star_ = new QToolButton(actionsBox_);
  star_->setObjectName(QStringLiteral("star"));
  star_->setAutoRaise(true);
  star_->setFocusPolicy(Qt::NoFocus);
  connect(star_, &QToolButton::clicked, this, [this] {
    // The star is not redrawn here: entry_ is a copy, and its flag changes only when showNote
    // brings a new entry.
    if (entry_ && actions_.toggleNoteStar) actions_.toggleNoteStar(entry_->id);
  });
  actionsRow->addWidget(blockMenu_);
  actionsRow->addWidget(star_);
  row->addWidget(actionsBox_);
  layout->addWidget(bar_);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: #e5e7eb; border: none;"));
  layout->addWidget(divider);

  editorHost_ = new QWidget(this);
  auto* hostLayout = new QVBoxLayout(editorHost_);
  hostLayout->setContentsMargins(0, 8, 0, 0);
  layout->addWidget(editorHost_, 1);

  runBlockDialog = [](NoteBlockDialog::Kind kind, QWidget* dialogParent) -> NoteBlockPtr {
    NoteBlockDialog dialog(kind, dialogParent);
    dialog.exec();
    return dialog.block();
  };
  bar_->setVisible(false);
}

NotesDocumentEditorPane::~NotesDocumentEditorPane() {
  // The order matters. A pending draft reads the editor, so it is built first. The editor itself
  // is destroyed by the QWidget base after this class's members are gone, so its callbacks, which
  // use drafts_ and entry_, have to be cut here.
  drafts_->materialize();
  if (editor_) editor_->onChanged = nullptr;
  if (editor_) editor_->onEdited = nullptr;
  drafts_->teardown();
}

InlineRichTextBlockEditorConfig NotesDocumentEditorPane::editorConfig(const NoteDocument& document,
                                                                      bool readOnly) const {
  // The editor edits a single paragraph, so the document is first brought into that form. The next
  // line needs its first block to be a paragraph, and only that block's delta and id are passed
  // on.
  const NoteDocument edited = noteDocumentInEditorForm(document);
  const auto* paragraph = edited.blocks.front()->as<ParagraphBlock>();
  InlineRichTextBlockEditorConfig config;
  config.delta = paragraph->delta;
  config.blockId = paragraph->id;
  config.assetDirectory = assetDirectory_;
  config.ownerId = entry_ ? entry_->id : QString();
  config.readOnly = readOnly;
  return config;
}

NoteDocument NotesDocumentEditorPane::currentDocument() const {
  const auto& draft = drafts_->activeNoteDraftDocument();
  // The draft wins over the stored entry because it may hold unsaved edits, but only under the
  // same id: the active draft can belong to a different note than entry_.
  if (entry_ && draft && drafts_->activeNoteDraftId() == entry_->id) return *draft;
  return entry_ ? NoteFileCodec::noteDocumentFor(*entry_) : NoteDocument{};
}

void NotesDocumentEditorPane::showNote(NoteEntry entry, const QString& dataRoot, const QString& folderPathLabel,
                                       bool readOnly) {
  const bool sameNote = entry_ && entry_->id == entry.id && editor_;
  // The open note under its new id after a rename or move: a fresh editor
  // (its paths changed), the caret and the focus kept.
  const bool movedNote = !sameNote && editor_ && entry_ && movedFrom_ && movedFrom_->first == entry_->id &&
                         movedFrom_->second == entry.id;
  movedFrom_.reset();
  // Caret and focus are read now because rebuildEditor deletes the editor that holds them.
  const int keptBase = movedNote ? editor_->selectionBase() : 0;
  const int keptExtent = movedNote ? editor_->selectionExtent() : 0;
  const bool keptFocus = movedNote && editor_->textEdit()->hasFocus();
  // An edited draft of another note is written to that note before the
  // draft moves on, whether or not the caller flushed first: switching
  // notes never drops typed text.
  if (drafts_->activeNoteDraftId() && drafts_->activeNoteDraftId() != entry.id && drafts_->draftChanged()) {
    drafts_->flushActiveNoteDraft();
  }
  entry_ = entry;
  readOnlyView_ = readOnly;
  // The folder is the id without its last part: "work/ideas/plan.md" gives "work/ideas" below
  // dataRoot, while "plan.md" has no slash and gives dataRoot itself. This has to be set before
  // the editor is configured, since editorConfig reads it.
  const QString relativeFolder = entry.id.contains(QLatin1Char('/')) ? entry.id.section(QLatin1Char('/'), 0, -2) : QString();
  assetDirectory_ = relativeFolder.isEmpty() ? dataRoot : dataRoot + QLatin1Char('/') + relativeFolder;
  drafts_->syncWithSelection(&entry);

  bar_->setVisible(true);
  breadcrumb_->setText(
      NotesEditorTexts::noteBreadcrumb(folderPathLabel, NotesEditorTexts::noteTitleLabel(entry.title)));
  breadcrumb_->setToolTip(breadcrumb_->text());
  updated_->setText(QStringLiteral("更新于 ") + entry.updatedAt);
  readOnly_->setVisible(readOnly);
  actionsBox_->setVisible(!readOnly);
  updateStar();

  const NoteDocument document = currentDocument();
  if (sameNote) {
    editor_->configure(editorConfig(document, readOnly));
  } else {
    rebuildEditor(document, readOnly);
    if (movedNote) {
      editor_->setSelection(keptBase, keptExtent);
      if (keptFocus) editor_->textEdit()->setFocus(Qt::OtherFocusReason);
    }
  }
  updateCounts();
}

bool NotesDocumentEditorPane::reloadNote(const NoteEntry& entry) {
  if (!entry_ || entry_->id != entry.id) return false;
  return drafts_->takeStoredAgain(entry);
}

void NotesDocumentEditorPane::notesMoved(const QHash<QString, QString>& movedNotes) {
  if (!entry_) return;
  const auto it = movedNotes.constFind(entry_->id);
  if (it == movedNotes.cend()) return;
  const QString oldId = it.key();
  const QString newId = it.value();
  // entry_ keeps the old id for now; showNote compares this pair with it and with the incoming id
  // to recognise the move.
  movedFrom_ = std::pair(oldId, newId);
  // Edits not written yet (typed while the move ran) go to the note under
  // its new name, their attachment references renamed with its folder.
  const auto& draft = drafts_->activeNoteDraftDocument();
  if (drafts_->activeNoteDraftId() != oldId || !draft || !drafts_->draftChanged()) return;
  // References are renamed in the serialized text, so the draft is written out, rebased and parsed
  // again before it is saved under the new id.
  const QString rebased = WorkspaceControllerNotesActions::rebaseDraftContent(
      NoteFileCodec::serializeNoteDocument(*draft), oldId, newId);
  const NoteDocument document = NoteFileCodec::noteDocumentForContent(true, rebased);
  drafts_->saveNoteDocument(newId, noteDocumentInEditorForm(document));
}

void NotesDocumentEditorPane::showMessage(const QString& text) {
  if (actions_.showMessage) actions_.showMessage(text);
}

void NotesDocumentEditorPane::setImportRunning(bool running) {
  // This is a count and not a flag because imports can overlap: with two running, the first to end
  // leaves 1 and the bar stays busy until the second brings it to 0. The lower bound keeps an
  // extra end from going negative.
  importsRunning_ = std::max(0, importsRunning_ + (running ? 1 : -1));
  busy_->setVisible(importsRunning_ > 0);
  if (importsRunning_ > 0) {
    setCursor(Qt::BusyCursor);
  } else {
    unsetCursor();
  }
}

bool NotesDocumentEditorPane::importFiles(const QStringList& paths, bool walkFolders) {
  if (!entry_ || !editor_ || !actions_.importFilesIntoNote || readOnlyView_) return false;
  // A paste answers at once whether it took the clipboard's files: it does
  // when any of them is not a folder. A drop is always taken (its folders
  // are walked on the worker).
  if (!walkFolders) {
    bool anyFile = false;
    // One folder and one picture give true; folders alone or an empty list give false, and the
    // paste goes on. A path that does not exist is not a folder either and counts as a file.
    for (const QString& path : paths) anyFile = anyFile || !QFileInfo(path).isDir();
    if (!anyFile) return false;
  }
  // Pane and editor are watched separately, as either can be gone when the import ends: showNote
  // may replace the editor while the pane lives on. The message function is copied so that it
  // still works without the pane.
  QPointer<NotesDocumentEditorPane> self(this);
  QPointer<InlineRichTextBlockEditor> editor(editor_);
  const QString noteId = entry_->id;
  const auto tell = actions_.showMessage;
  setImportRunning(true);
  // The application as the context: a page closed meanwhile (another note
  // opened) still hears that its copies were not inserted.
  ui_thread::after(actions_.importFilesIntoNote(noteId, paths, walkFolders))
      .then(qApp, [self, editor, noteId, tell](QFuture<NotesEditorFileImport> done) {
        NotesEditorFileImport result;
        try {
          // result() throws again what the worker threw. Both handlers turn that into a failure
          // text, so the busy count below is lowered in that case too.
          result = done.result();
        } catch (const std::exception& error) {
          result.anyFile = true;
          result.failure = QString::fromUtf8(error.what());
        } catch (...) {
          result.anyFile = true;
          result.failure = QStringLiteral("未知错误");
        }
        if (self) self->setImportRunning(false);
        // The copies land where the caret is now, in the editor of the same
        // note; another note open meanwhile gets nothing.
        if (self && editor && self->editor_ == editor && self->entry_ && self->entry_->id == noteId) {
          notesEditorFinishFileImport(*editor, result, tell);
        } else if (!result.storedPaths.isEmpty() && tell) {
          tell(QStringLiteral("附件没有插入：导入完成前已离开该笔记。"));
        }
      });
  // True means that the copying has started, not that it has succeeded.
  return true;
}

void NotesDocumentEditorPane::clearNote() {
  // The draft is released while the editor still exists, since a draft that is not built yet takes
  // its text from it.
  drafts_->syncWithSelection(nullptr);
  entry_.reset();
  if (editor_) {
    editor_->onChanged = nullptr;
    editor_->onEdited = nullptr;
    // editor_ is a QPointer and becomes null by itself on deletion; the other methods test it for
    // that.
    delete editor_;
  }
  bar_->setVisible(false);
}

void NotesDocumentEditorPane::rebuildEditor(const NoteDocument& document, bool readOnly) {
  // An edit not made into the draft yet is made while its editor lives.
  drafts_->materialize();
  if (editor_) {
    editor_->onChanged = nullptr;
    editor_->onEdited = nullptr;
    delete editor_;
  }
  // entry_ must already hold the note to show: the lines below read its id, and the callbacks keep
  // a copy of it.
  editor_ = new InlineRichTextBlockEditor(editorConfig(document, readOnly), editorHost_);
  editor_->setObjectName(QStringLiteral("note-editor-") + entry_->id);
  editorHost_->layout()->addWidget(editor_);
  const QString id = entry_->id;
  // The draft of an edit is made when it is read or saved: the editor
  // builds its delta then, not at every key. It keeps the schema version
  // and the block id of the draft it follows.
  QPointer<InlineRichTextBlockEditor> edited(editor_);
  editor_->onEdited = [this, id, edited] {
    if (!entry_ || entry_->id != id) return;
    // Only the first edit after a draft was built queues a new function; later ones just schedule
    // the save again. Typing three letters therefore captures the shape once, and the delta, read
    // when the draft is built, contains all three.
    if (!drafts_->hasPendingDocument()) {
      NoteDocument shape;
      const auto& draft = drafts_->activeNoteDraftDocument();
      const bool own = draft && drafts_->activeNoteDraftId() == id;
      // currentDocument is asked only when there is no draft of this note, which spares a copy of
      // the draft or a decoding of the entry at the first key.
      const NoteDocument base = own ? NoteDocument{} : currentDocument();
      const NoteDocument& from = own ? *draft : base;
      shape.schemaVersion = from.schemaVersion;
      if (!from.blocks.empty()) {
        shape.blocks.push_back(std::make_shared<ParagraphBlock>(from.blocks.front()->id, Json::array()));
      }
      // Once the editor is gone this function yields an empty document body. That is why
      // rebuildEditor and the destructor call materialize before the editor goes away.
      drafts_->saveNoteDocumentLater(id, [edited, shape] {
        return noteDocumentFromEditorDelta(shape, edited ? edited->currentDelta() : Json::array());
      });
    } else {
      drafts_->scheduleActiveNoteDraftSave(id);
    }
    updateCounts();
  };
  // A read-only editor gets none of the insert handlers. importFiles still tests readOnlyView_,
  // because showNote can make an existing editor read-only without rebuilding it.
  if (readOnly) return;
  InlineRichTextBlockEditor* editor = editor_;
  // Files (pasted or dropped) are copied off the UI thread; see importFiles.
  editor_->onInsertFiles = [this](const QStringList& paths) { return importFiles(paths, false); };
  editor_->onDropFiles = [this](const QStringList& paths, int) { importFiles(paths, true); };
  // The raw pointer is enough, as the editor owns this function. The block id is read at the time
  // of the move because a later configure may have changed it.
  editor_->onMoveInlineImage = [this, editor](const DraggedInlineImage& image, int offset) {
    moveDraggedInlineImageToBlock(image, editor->config().blockId, offset);
  };
  if (actions_.importFileIntoNote) {
    editor_->onImportReferencedFile = [this, id](const QString& path) -> std::optional<QString> {
      try {
        // The import runs on the calling thread. An empty path and an exception both end as no
        // result, but only the exception is reported to the user.
        const QString stored = actions_.importFileIntoNote(id, path);
        return stored.isEmpty() ? std::nullopt : std::optional<QString>(stored);
      } catch (const std::exception& error) {
        showMessage(kNotesImportFailedPrefix + QString::fromUtf8(error.what()));
        return std::nullopt;
      }
    };
  }
  if (actions_.importClipboardImageIntoNote) {
    editor_->onImportClipboardImage = [this, id](const QByteArray& bytes) -> std::optional<QString> {
      try {
        const QString stored = actions_.importClipboardImageIntoNote(id, bytes);
        return stored.isEmpty() ? std::nullopt : std::optional<QString>(stored);
      } catch (const std::exception& error) {
        // The paste goes on with the clipboard's text, if any; the user is told.
        showMessage(QStringLiteral("粘贴图片失败：") + QString::fromUtf8(error.what()));
        return std::nullopt;
      }
    };
  }
}

void NotesDocumentEditorPane::updateCounts() {
  if (!editor_) return;
  // The numbers come from the editor and not from the draft, so they include typing that has not
  // been built into a draft yet.
  counts_->setText(QString::number(editor_->wordCount()) + QStringLiteral(" 字 / ") +
                   QString::number(editor_->lineCount()) + QStringLiteral(" 行"));
}

void NotesDocumentEditorPane::updateStar() {
  const bool starred = entry_ && entry_->starred;
  star_->setText(starred ? QStringLiteral("★") : QStringLiteral("☆"));
  star_->setStyleSheet(starred ? QStringLiteral("color: #f59e0b;") : QStringLiteral("color: #9ca3af;"));
  star_->setToolTip(starred ? QStringLiteral("取消星标") : QStringLiteral("加入星标"));
}

void NotesDocumentEditorPane::handleCreateNoteBlock(const QString& value) {
  if (!entry_) return;
  const QString id = entry_->id;
  const NoteDocument document = currentDocument();
  // Simple entries yield their block at once; for the others null leads on to the dialog.
  NoteBlockPtr block = NoteBlockMenu::simpleBlock(value);
  if (!block) {
    const auto kind = NoteBlockDialog::kindForValue(value);
    if (!kind || !runBlockDialog) return;
    block = runBlockDialog(*kind, this);
    // The note may have changed while the dialog was open.
    if (!block || !entry_ || entry_->id != id) return;
  }
  // The block goes where the caret stands and takes the caret.
  const int caret = editor_ ? std::min(editor_->selectionBase(), editor_->selectionExtent()) : 0;
  const EditorDeltaInsertion inserted = insertEditorDeltaAtLine(documentEditorDelta(document), editorDeltaForBlock(*block), caret);
  drafts_->replaceNoteDocumentStructure(id, noteDocumentFromEditorDelta(document, inserted.delta));
  // The caret is set only after the replacement, because its position counts in the new document.
  if (editor_ && entry_ && entry_->id == id) {
    editor_->setSelection(inserted.caret, inserted.caret);
    editor_->textEdit()->setFocus(Qt::OtherFocusReason);
  }
}

void NotesDocumentEditorPane::moveDraggedInlineImageToBlock(const DraggedInlineImage& image,
                                                            const QString& targetBlockId, int targetOffset) {
  if (!entry_) return;
  // No result means the image could not be moved; the draft is then left untouched.
  const auto moved = noteDocumentWithMovedInlineImage(currentDocument(), image, targetBlockId, targetOffset);
  if (moved) drafts_->replaceNoteDocumentStructure(entry_->id, *moved);
}
