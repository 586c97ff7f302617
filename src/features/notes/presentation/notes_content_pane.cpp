/*
 * Shows one page at a time for whatever is current in the notes route. Each redraw enters through
 * showState, which settles between the loading page, an entry, a folder overview and the
 * empty-trash card. New pages go in through replacePage, which records the page with its kind and
 * key; later redraws compare these, or the overview's contents, to decide whether the page on
 * screen can stay. Calls to the outside go through the hooks, and file opening and revealing fall
 * back to the system launcher.
 */
#include "features/notes/presentation/notes_content_pane.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/platform/system_file_launcher.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_codec.h"
#include "features/notes/domain/note_file_preview.h"
#include "features/notes/domain/note_text_stats.h"
#include "features/notes/application/notes_explorer_model.h"
#include "features/notes/presentation/binary_file_viewer.h"
#include "features/notes/presentation/external_text_file_editor.h"
#include "features/notes/presentation/folder_overview_page.h"
#include "features/notes/presentation/notes_content_widgets.h"

// No page exists until the first showState, so kind_ starts as none and matches no reuse check.
// The layout has no margins because the pages built here set their own.
NotesContentPane::NotesContentPane(NotesContentHooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("notesContentPane"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
}

// The order of the checks is the precedence: loading, then an entry, then a folder. The live view
// always ends in an overview, since liveFolderOverview falls back to the notes root. The
// empty-trash card is reached only in the trash view, when neither the active note id nor the
// active folder id is found in the trash.
void NotesContentPane::showState(const WorkspaceState& state, const NotesContentView& view) {
  if (view.loading) {
    showLoading();
    return;
  }
  const std::optional<NoteEntry> entry = view.trashView
                                             ? notes_content::currentTrashNote(state, view.activeTrashNoteId)
                                             : notes_content::currentNote(state);
  if (entry) {
    showEntry(state, view, *entry);
    return;
  }
  if (!view.trashView) {
    showOverview(notes_content::liveFolderOverview(state, order()), PageKind::folderOverview, false);
    return;
  }
  if (const auto folder = notes_content::currentTrashFolder(state, view.activeTrashFolderId)) {
    showOverview(notes_content::trashFolderOverview(state, *folder, order()), PageKind::trashFolderOverview, true);
    return;
  }
  if (kind_ == PageKind::emptyTrash) return;
  auto* card = new QFrame(this);
  card->setFrameShape(QFrame::StyledPanel);
  auto* cardLayout = new QVBoxLayout(card);
  auto* text = notes_content_widgets::centredGreyText(NotesContentTexts::emptyTrash, card);
  text->setObjectName(QStringLiteral("notesEmptyTrash"));
  cardLayout->addWidget(text);
  replacePage(card, PageKind::emptyTrash, QString());
}

// The key of a native editor is the note id, with "|trash" added for the read-only variant, so the
// suffix is taken off for the look-up and put back after. With notes/a.md moved to notes/b/a.md,
// the key "notes/a.md|trash" becomes "notes/b/a.md|trash". This has to run before the redraw that
// brings the new id; otherwise showEntry sees another key and builds a new editor.
void NotesContentPane::notesMoved(const QHash<QString, QString>& movedNotes) {
  if (kind_ != PageKind::nativeNote) return;
  const QString suffix = QStringLiteral("|trash");
  const bool trash = key_.endsWith(suffix);
  const QString id = trash ? key_.chopped(suffix.size()) : key_;
  const auto it = movedNotes.constFind(id);
  if (it != movedNotes.cend()) key_ = it.value() + (trash ? suffix : QString());
}

void NotesContentPane::showEntry(const WorkspaceState& state, const NotesContentView& view, const NoteEntry& entry) {
  const QString folderLabel = view.trashView ? notes_content::trashFolderPathLabel(state, entry.folderId)
                                             : notes_content::folderPathLabel(state, entry.folderId);
  // An entry's id doubles as its path below the data root: root "/data" and id "notes/a.md" give
  // "/data/notes/a.md".
  const QString path = notes_content::absolutePathForId(state.storage.path, entry.id);
  const bool readOnly = view.trashView;
  switch (entry.kind) {
    case NoteEntryKind::nativeNote: {
      NativeNoteEditorRequest request;
      request.entry = entry;
      // The held draft wins over the stored text because it may carry edits not yet written. The
      // id check keeps the draft of one note out of the editor of another. With a matching draft
      // the file is not read at all.
      if (view.draftDocument && view.draftNoteId == entry.id) {
        request.document = *view.draftDocument;
      } else {
        const std::optional<QString> text = readOrShowUnreadable(entry, folderLabel);
        // The unreadable page is already on screen here; going on would cover it with an editor.
        if (!text) return;
        request.document = NoteFileCodec::noteDocumentForContent(true, *text);
      }
      // The counts come from the document being shown, so they include edits that are still only
      // in the draft.
      const QString counted = countTextFor(request.document);
      request.folderLabel = folderLabel;
      request.wordCount = noteWordCount(counted);
      request.lineCount = noteLineCount(counted);
      request.readOnly = readOnly;
      // The mode is part of the key, so the same id shown live and then in the trash gets a new
      // editor instead of an editable one turned read-only in place.
      const QString key = entry.id + (readOnly ? QStringLiteral("|trash") : QString());
      // page_ is a QPointer and turns null when the widget is destroyed elsewhere, so it is tested
      // along with kind and key. Without an update hook a native note is rebuilt at every redraw.
      if (kind_ == PageKind::nativeNote && key_ == key && page_ && hooks_.updateNativeEditor) {
        hooks_.updateNativeEditor(page_, request);
        return;
      }
      QWidget* editor = hooks_.buildNativeEditor ? hooks_.buildNativeEditor(request, this)
                                                 : buildNativeNotePlaceholder(request, this);
      replacePage(editor, PageKind::nativeNote, key);
      return;
    }
    case NoteEntryKind::textFile: {
      const std::optional<QString> text = readOrShowUnreadable(entry, folderLabel);
      if (!text) return;
      ExternalTextFileInput input;
      input.entry = entry;
      input.text = *text;
      input.folderLabel = folderLabel;
      input.wordCount = noteWordCount(*text);
      input.lineCount = noteLineCount(*text);
      input.readOnly = readOnly;
      input.absolutePath = path;
      input.notesRoot = notes_content::absolutePathForId(state.storage.path, QStringLiteral("notes"));
      // One editor widget serves every text file, which is why its key stays empty: going from one
      // text file to another only swaps callbacks and input, and the editor's own view state
      // survives.
      auto* editor = kind_ == PageKind::textFile ? pageAs<ExternalTextFileEditor>() : nullptr;
      if (!editor) {
        // The callbacks act on the entry shown at the time of the call.
        editor = new ExternalTextFileEditor({}, this);
        replacePage(editor, PageKind::textFile, QString());
      }
      // The id and path are captured by value, so the callbacks must be set again at each redraw.
      // Left from the previous entry, they would save this file's text under the other file's id.
      const QString id = entry.id;
      ExternalTextFileEditor::Callbacks callbacks;
      callbacks.open = [this, path] { openPath(path); };
      callbacks.reveal = [this, path] { revealPath(path); };
      callbacks.changed = [this, id](const QString& changed) {
        if (hooks_.updateNoteContent) hooks_.updateNoteContent(id, changed);
      };
      editor->setCallbacks(std::move(callbacks));
      editor->setInput(input);
      return;
    }
    case NoteEntryKind::binaryFile: {
      NoteFileActions actions{[this, path] { openPath(path); }, [this, path] { revealPath(path); }};
      if (isPdfFileExtension(entry.extension)) {
        // The viewer's identity decides between redraw and rebuild: while it is unchanged the
        // viewer stays and only its entry, label and path are refreshed.
        const QString key = PdfFileViewer::identityFor(entry);
        if (kind_ == PageKind::pdfFile && key_ == key) {
          if (auto* viewer = pageAs<PdfFileViewer>()) {
            viewer->redraw(entry, folderLabel, path);
            return;
          }
        }
        replacePage(new PdfFileViewer(entry, folderLabel, path, std::move(actions), this), PageKind::pdfFile, key);
        return;
      }
      replacePage(new BinaryFileViewer(entry, folderLabel, path, std::move(actions), this), PageKind::binaryFile,
                  entry.id);
      return;
    }
  }
}

std::optional<QString> NotesContentPane::readOrShowUnreadable(const NoteEntry& entry, const QString& folderLabel) {
  QString reason;
  std::optional<QString> text = entry.readText(&reason);
  if (!text) showUnreadable(entry, folderLabel, reason);
  return text;
}

// The page is matched by entry id alone, so while the entry stays unreadable the page remains as
// first built. Once the text can be read again, showEntry replaces it, because the page kind
// differs.
void NotesContentPane::showUnreadable(const NoteEntry& entry, const QString& folderLabel, const QString& reason) {
  // The file's text could not be read (gone, unreadable, no longer UTF-8):
  // no editor is offered, so nothing typed can replace a text never seen.
  if (kind_ == PageKind::unreadable && key_ == entry.id && page_) return;
  using namespace notes_content_widgets;
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("notesUnreadableNote"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->addWidget(pageTitle(entry.title, page));
  layout->addWidget(tagRow({QStringLiteral("目录 ") + folderLabel}, QStringLiteral("notesUnreadableTags"), page));
  layout->addWidget(divider(page));
  auto* message = new QLabel(NotesExplorerTexts::loadFailedPrefix + reason, page);
  message->setObjectName(QStringLiteral("notesUnreadableMessage"));
  message->setWordWrap(true);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(message);
  layout->addStretch(1);
  replacePage(page, PageKind::unreadable, entry.id);
}

// The whole content is compared, rows and tags included, so one renamed child or changed count
// rebuilds the page, while a redraw for an unrelated change leaves it alone.
void NotesContentPane::showOverview(const FolderOverviewContent& content, PageKind kind, bool trash) {
  if (kind_ == kind && overview_ && *overview_ == content && page_) return;  // nothing changed
  // The `trash` flag is fixed when the page is built and selects the pair of hooks its rows use,
  // so a row of a trash page never activates a live item.
  auto openFolder = [this, trash](const QString& id) {
    const auto& hook = trash ? hooks_.activateTrashFolder : hooks_.activateFolder;
    if (hook) hook(id);
  };
  auto openNote = [this, trash](const QString& id) {
    const auto& hook = trash ? hooks_.activateTrashNote : hooks_.activateNote;
    if (hook) hook(id);
  };
  replacePage(new FolderOverviewPage(content, openFolder, openNote, this), kind, QString());
  // Stored only now, because replacePage clears overview_; set before that call, it would be lost
  // and each redraw would rebuild the page.
  overview_ = content;
}

void NotesContentPane::showLoading() {
  // Only the words: nothing on this page takes the keyboard, so no typing
  // goes into a page the read replaces. The note's editor takes it once
  // the notes are read.
  if (kind_ == PageKind::loading && page_) return;
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("notesContentLoading"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 20, 24, 20);
  auto* text = notes_content_widgets::centredGreyText(NotesContentTexts::loading, page);
  text->setObjectName(QStringLiteral("notesContentLoadingText"));
  layout->addWidget(text);
  replacePage(page, PageKind::loading, QString());
}

// `page` must not be null, as it is shown without a check. Kind, key and page change together
// here, so the reuse checks always describe the widget on screen.
void NotesContentPane::replacePage(QWidget* page, PageKind kind, const QString& key) {
  if (page_) {
    // A page may be replaced from inside one of its own signals (a row
    // click that activates a note), so it is deleted later.
    layout_->removeWidget(page_);
    // Deletion waits for the event loop, so the old page is hidden at once; otherwise it could
    // stay visible along with the new one until then.
    page_->hide();
    page_->deleteLater();
  }
  page_ = page;
  kind_ = kind;
  key_ = key;
  // Dropped for every kind of page, so an overview shown earlier cannot match after another page
  // has taken its place.
  overview_.reset();
  layout_->addWidget(page);
  page->show();
}

QString NotesContentPane::countTextFor(const NoteDocument& document) const {
  if (hooks_.nativeNoteCountText) return hooks_.nativeNoteCountText(document);
  return NoteEditorDelta::editorPlainText(NoteEditorDelta::documentEditorDelta(document));
}

NotesChildOrder NotesContentPane::order() const {
  return hooks_.childOrder ? *hooks_.childOrder : NotesChildOrder::byNameAscending();
}

// A given hook replaces the system call entirely, its error handling included. Without one,
// openSystemPath returns a message on failure, which goes to showMessage when that is set and is
// dropped otherwise.
void NotesContentPane::openPath(const QString& path) const {
  if (hooks_.openPath) {
    hooks_.openPath(path);
  } else if (const auto failure = openSystemPath(path); failure && hooks_.showMessage) {
    hooks_.showMessage(*failure);
  }
}

void NotesContentPane::revealPath(const QString& path) const {
  if (hooks_.revealPath) {
    hooks_.revealPath(path);
  } else if (const auto failure = revealSystemPath(path); failure && hooks_.showMessage) {
    hooks_.showMessage(*failure);
  }
}

// The text box is read-only in both modes; request.readOnly only adds a tag. The counts are taken
// from the request as given, not from the text shown here. The page belongs to `parent`.
QWidget* buildNativeNotePlaceholder(const NativeNoteEditorRequest& request, QWidget* parent) {
  using namespace notes_content_widgets;
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("notesNativePlaceholder"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->addWidget(pageTitle(request.entry.title, page));
  QStringList tags;
  if (request.readOnly) tags << QStringLiteral("只读预览");
  tags << QStringLiteral("目录 ") + request.folderLabel << QStringLiteral("更新于 ") + request.entry.updatedAt
       << QString::number(request.wordCount) + QStringLiteral(" 字")
       << QString::number(request.lineCount) + QStringLiteral(" 行");
  layout->addWidget(tagRow(tags, QStringLiteral("notesNativeTags"), page));
  layout->addWidget(divider(page));
  auto* text = new QPlainTextEdit(page);
  text->setReadOnly(true);
  text->setPlainText(NoteFileCodec::noteDocumentPlainText(request.document));
  layout->addWidget(text, 1);
  return page;
}
