#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "workspace/workspace_state.h"
#include "features/notes/domain/note_document.h"
#include "features/notes/presentation/notes_content_queries.h"

class ExternalTextFileEditor;
class PdfFileViewer;
class QVBoxLayout;

// What the native note editor is built from.
struct NativeNoteEditorRequest {
  NoteEntry entry;
  NoteDocument document;
  QString folderLabel;
  int wordCount = 0;
  int lineCount = 0;
  bool readOnly = false;
};

// The shell's view of the notes pane besides the workspace state.
struct NotesContentView {
  bool trashView = false;
  QString activeTrashNoteId;
  QString activeTrashFolderId;
  // The held draft of the note being edited, when there is one.
  QString draftNoteId;
  std::optional<NoteDocument> draftDocument;
  // The notes are still being read (the load's scan): the lists are empty
  // stand-ins, so the pane says so instead of showing them.
  bool loading = false;
};

// Everything the pane calls out to. Empty callbacks do nothing; empty
// look-ups fall back to the defaults named.
struct NotesContentHooks {
  // Builds the rich-text editor of a native note (a placeholder page when
  // not given). `update`, when given, redraws an editor built for the same
  // note instead of building a new one.
  std::function<QWidget*(const NativeNoteEditorRequest&, QWidget* parent)> buildNativeEditor;
  std::function<void(QWidget* editor, const NativeNoteEditorRequest&)> updateNativeEditor;
  // The text a native note's counts are taken from (default: the editor's
  // plain text of the document's delta, one final LF dropped).
  std::function<QString(const NoteDocument&)> nativeNoteCountText;
  // Saves the whole text of a text file (WorkspaceController.updateNoteContent).
  std::function<void(const QString& noteId, const QString& text)> updateNoteContent;
  std::function<void(const QString& id)> activateNote;
  std::function<void(const QString& id)> activateFolder;
  std::function<void(const QString& id)> activateTrashNote;
  std::function<void(const QString& id)> activateTrashFolder;
  // Default: openSystemPath / revealSystemPath (failures are dropped).
  std::function<void(const QString& path)> openPath;
  std::function<void(const QString& path)> revealPath;
  // A failure to tell (a path that could not be opened).
  std::function<void(const QString& message)> showMessage;
  // The explorer's order of children (default: by name).
  std::optional<NotesChildOrder> childOrder;
};

// The content area of the notes route: on every redraw it shows the native
// note editor, the text-file editor, the PDF view, the file view, the folder
// overview or their trash variants, for whatever is current. Pages with a
// state of their own (the text-file editor's source/preview switch, a PDF
// preview of the same file and update time, a native editor of the same
// note) are kept across redraws; the others are rebuilt.
class NotesContentPane : public QWidget {
  Q_OBJECT

 public:
  enum class PageKind {
    none,
    loading,
    nativeNote,
    textFile,
    pdfFile,
    binaryFile,
    unreadable,
    folderOverview,
    trashFolderOverview,
    emptyTrash
  };

  explicit NotesContentPane(NotesContentHooks hooks, QWidget* parent = nullptr);

  // buildNotesPage: redraws the pane for the given state.
  void showState(const WorkspaceState& state, const NotesContentView& view);

  // Notes whose ids changed (old -> new): the native editor shown for one of
  // them stays the page of its new id (its draft, caret and focus go on).
  void notesMoved(const QHash<QString, QString>& movedNotes);

  PageKind pageKind() const { return kind_; }
  QWidget* page() const { return page_; }
  template <class T>
  T* pageAs() const {
    return qobject_cast<T*>(page_.data());
  }

 private:
  void replacePage(QWidget* page, PageKind kind, const QString& key);
  void showEntry(const WorkspaceState& state, const NotesContentView& view, const NoteEntry& entry);
  // The entry's text; when it cannot be read, the page that says why is
  // shown instead and nothing is returned.
  std::optional<QString> readOrShowUnreadable(const NoteEntry& entry, const QString& folderLabel);
  void showUnreadable(const NoteEntry& entry, const QString& folderLabel, const QString& reason);
  void showOverview(const FolderOverviewContent& content, PageKind kind, bool trash);
  void showLoading();
  QString countTextFor(const NoteDocument& document) const;
  NotesChildOrder order() const;
  void openPath(const QString& path) const;
  void revealPath(const QString& path) const;

  NotesContentHooks hooks_;
  QVBoxLayout* layout_ = nullptr;
  QPointer<QWidget> page_;
  PageKind kind_ = PageKind::none;
  QString key_;
  std::optional<FolderOverviewContent> overview_;
};

// The placeholder shown for a native note while no rich-text editor is
// plugged in: the note's name, its tags and its plain text, read-only.
QWidget* buildNativeNotePlaceholder(const NativeNoteEditorRequest& request, QWidget* parent);
