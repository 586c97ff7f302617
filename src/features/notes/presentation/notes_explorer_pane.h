#pragma once

// The notes explorer: the middle pane of the notes route. A header (title,
// "已选 n 项" badge, view switch, sort menu or "一键清空", refresh), the search
// field, and a body showing the folder tree, the search results or the trash
// list. It reads the WorkspaceController's state and changes it only through
// the notes actions; the shell hosts it with a few callbacks.
//
// Drops, menus and dialogs have entry points of their own (handleDrop,
// show...Menu, prompt...), which the views call and tests drive directly;
// menus and dialogs answer through NotesExplorerPrompts, never through a
// nested event loop.

#include <QAbstractScrollArea>
#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "core/storage/serial_queue.h"
#include "features/notes/application/notes_explorer_model.h"
#include "features/notes/application/notes_search.h"
#include "features/notes/application/notes_trash_model.h"
#include "features/notes/presentation/notes_explorer_dialogs.h"
#include "features/notes/presentation/notes_folder_paste.h"

class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QStackedWidget;
class QToolButton;
class NotesExplorerActions;
class NotesExplorerPane;
class WorkspaceController;

// The drag payload type of explorer rows: item ids, one per line.
inline const QString kExplorerDragMimeType = QStringLiteral("application/x-orvelle-explorer-items");

// Where a drop lands: a folder row, the root row or the pane's background.
struct ExplorerDropTarget {
  enum class Kind { folderRow, rootRow, background };
  Kind kind = Kind::background;
  QString folderId;  // folder rows; kNotesRootId for the root row
  static ExplorerDropTarget folder(const QString& id) { return {Kind::folderRow, id}; }
  static ExplorerDropTarget root() { return {Kind::rootRow, kNotesRootId}; }
  static ExplorerDropTarget background() { return {Kind::background, QString()}; }
};

// The folder tree, drawn row by row (only the rows in view are painted).
class ExplorerTreeView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 30;
  explicit ExplorerTreeView(NotesExplorerPane* pane);
  void setRows(std::vector<ExplorerRow> rows);
  const std::vector<ExplorerRow>& rows() const { return rows_; }
  // The row's rectangle in viewport coordinates; empty when not drawn.
  QRect itemRect(const QString& itemId) const;
  QRect chevronRect(const QString& itemId) const;
  int rowAt(const QPoint& viewportPos) const;
  // Scrolls the least needed for the row to be in view.
  void scrollToItem(const QString& itemId);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Secondary clicks are handled on press; the event stops here.
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  ExplorerDropTarget targetAt(const QPoint& pos) const;
  void updateScroll();
  NotesExplorerPane* pane_;
  std::vector<ExplorerRow> rows_;
  QPoint pressPos_;
  int pressRow_ = -1;
  int draggingRow_ = -1;
};

// The search hits: a heading per kind, one row per hit.
class NotesSearchResultsView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit NotesSearchResultsView(NotesExplorerPane* pane);
  void setResults(std::vector<NotesSearchResult> results, int folderCount, const QString& query,
                  const QString& typedQuery, int selectedIndex);
  // No rows while the hits of a new query are matched: neither the hits of
  // the query before nor the "no match" text.
  void showPending(const QString& typedQuery);
  bool pending() const { return pending_; }
  QRect resultRect(int index) const;
  // Scrolls so that the hit is centred: after the next frame (the list has
  // its size then), eased out over kScrollMs.
  static constexpr int kScrollMs = 120;
  void centreOn(int index);
  // The scroll position that centres the hit (clamped to the range).
  int centredScrollValue(int index) const;
  class QPropertyAnimation* scrollAnimation() const { return scroll_; }
  // The lines a hit's text takes in its row: the text as drawn (cut with an
  // ellipsis when it would need more than `maxLines` lines of `width`).
  static QStringList shownLines(const QString& text, const QString& query, const QFont& font, int width, int maxLines);
  // The height of a row with or without a snippet.
  int rowHeight(bool withSnippet) const;
  const std::vector<NotesSearchResult>& results() const { return results_; }
  QString emptyText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Slot {
    int top = 0;
    int height = 0;
    int result = -1;  // -1 for a heading
    QString heading;
  };
  void layoutSlots();
  NotesExplorerPane* pane_;
  std::vector<NotesSearchResult> results_;
  int folderCount_ = 0;
  QString query_;
  QString typedQuery_;
  int selectedIndex_ = 0;
  bool pending_ = false;
  std::vector<Slot> slots_;
  int contentHeight_ = 0;
  class QPropertyAnimation* scroll_ = nullptr;
};

// The trash list: folder rows, then note rows, each with a menu button.
class NotesTrashListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 52;
  explicit NotesTrashListView(NotesExplorerPane* pane);
  struct Row {
    QString itemId;
    QString title;
    QString subtitle;
    bool folder = false;
    NoteEntryKind kind = NoteEntryKind::nativeNote;
  };
  void setRows(std::vector<Row> rows, QStringList selected);
  const std::vector<Row>& rows() const { return rows_; }
  QRect itemRect(const QString& itemId) const;
  QRect menuButtonRect(const QString& itemId) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // A secondary click on a trash row does nothing, not even the pane's menu.
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int rowAt(const QPoint& pos) const;
  NotesExplorerPane* pane_;
  std::vector<Row> rows_;
  QStringList selected_;
};

class NotesExplorerPane : public QWidget {
  Q_OBJECT
 public:
  // What the shell lends the pane. Every member may be empty.
  struct Host {
    // The shared toast (text, duration in ms).
    std::function<void(const QString&, int)> showMessage;
    // Writes the open note's pending draft now.
    std::function<void()> flushActiveNoteDraft;
    // Activation of a note or folder; when empty the pane flushes the draft
    // and activates through the controller itself.
    std::function<void(const QString&)> activateNote;
    std::function<void(const QString&)> activateFolder;
    // Told when the search field gains or loses the focus.
    std::function<void(bool)> searchFocusChanged;
    // Told when the applied search query changes (trimmed).
    std::function<void(const QString&)> searchQueryChanged;
    // A search field the host shares with other places (the shell's); the
    // pane shows it instead of a field of its own.
    QLineEdit* searchField = nullptr;
  };
  static constexpr int kMessageMs = 1100;

  NotesExplorerPane(WorkspaceController* controller, Host host,
                    std::shared_ptr<NotesExplorerPrompts> prompts = nullptr, QWidget* parent = nullptr);
  ~NotesExplorerPane() override;

  // Ctrl+F on the notes route: focus the search field, text selected.
  void focusSearch();

  // --- state of the pane ---
  bool trashView() const { return trashView_; }
  void toggleTrashView();
  NotesTreeSortMode sortMode() const { return sortMode_; }
  void setSortMode(NotesTreeSortMode mode);
  const ExplorerSelection& selection() const { return selection_; }
  const TrashSelection& trashSelection() const { return trash_; }
  QString searchQuery() const { return searchQuery_; }
  int searchSelectedIndex() const { return searchSelectedIndex_; }
  std::optional<QString> dropTargetFolderId() const { return dropTarget_; }
  // The hits shown for the current query: empty while they are matched
  // (`searchPending`).
  const std::vector<NotesSearchResult>& searchResults() const;

  // --- widgets (for the shell and tests) ---
  QLabel* titleLabel() const { return title_; }
  QLabel* selectionBadge() const { return badge_; }
  QLineEdit* searchField() const { return search_; }
  QPushButton* emptyTrashButton() const { return emptyTrash_; }
  QToolButton* viewSwitchButton() const { return viewSwitch_; }
  QToolButton* sortButton() const { return sort_; }
  QToolButton* refreshButton() const { return refresh_; }
  ExplorerTreeView* treeView() const { return tree_; }
  NotesSearchResultsView* searchResultsView() const { return results_; }
  NotesTrashListView* trashListView() const { return trashList_; }
  QLabel* trashEmptyLabel() const { return trashEmpty_; }
  QLabel* loadingLabel() const { return loading_; }
  // Whether the notes scan of the workspace's load still runs (the body
  // then shows the loading label).
  bool notesLoading() const;
  // Whether the background build of the search index has ended.
  bool searchIndexReady() const { return !indexing_.isValid() || indexing_.isFinished(); }
  // How many notes the search index holds texts of (0 once dropped).
  int searchIndexSize() const { return searchIndex_->size(); }
  // Whether the hits of the current query are still being matched.
  bool searchPending() const { return pendingSearch_.has_value(); }
  // The queue that builds the index and matches queries (tests hold it to
  // see what a query typed meanwhile does).
  SerialQueue& searchQueue() { return *searchQueue_; }
  QWidget* currentBody() const;
  NotesExplorerActions* actions() const { return actions_; }

  // --- rows ---
  void handleExplorerRowClick(const QString& itemId, Qt::KeyboardModifiers modifiers);
  void handleTrashRowClick(const QString& itemId, Qt::KeyboardModifiers modifiers);
  // Focus a trashed item (the trash folder overview opens nested items this
  // way); the trash selection stays as it is.
  void activateTrashNote(const QString& noteId);
  void activateTrashFolder(const QString& folderId);
  void clearExplorerSelection();
  void toggleFolder(const QString& folderId);
  void activateNote(const QString& noteId);
  void activateFolder(const QString& folderId);
  void activateSearchResult(int index);
  // Selects a row of the tree alone and scrolls it into view (a note just
  // created or moved, whose folders the action has opened).
  void revealInTree(const QString& itemId);
  // The ids a drag from the row carries.
  QStringList dragPayloadFor(const QString& itemId) const;
  QMimeData* dragMimeFor(const QString& itemId) const;

  // --- drops ---
  // Whether the data would be taken at the target (explorer rows by the
  // drop rules; desktop files on folder rows and the background).
  bool canAcceptDrop(const QMimeData* mime, const ExplorerDropTarget& target) const;
  void setDropHighlight(const std::optional<QString>& folderId);
  // Performs a drop; the future ends when its work has ended.
  QFuture<void> handleDrop(const QMimeData* mime, const ExplorerDropTarget& target);
  QFuture<void> moveExplorerSelectionToFolder(const QStringList& itemIds, const QString& targetFolderId);
  QFuture<void> handleFolderDrop(const QString& folderId, const QStringList& paths);

  // --- menus and dialogs (each future ends when the chosen action ended) ---
  QFuture<void> showNotesBackgroundMenu(const QPoint& globalPos);
  QFuture<void> showNoteMenu(const QString& noteId, const QPoint& globalPos);
  QFuture<void> showFolderMenu(const QString& folderId, const QPoint& globalPos);
  QFuture<void> showTrashRowMenu(const QString& itemId, const QPoint& globalPos);
  QFuture<void> promptCreateFolder(const std::optional<QString>& parentId);
  QFuture<void> promptCreateNote(const QString& folderId);
  QFuture<void> promptRenameNote(const QString& noteId);
  QFuture<void> promptRenameFolder(const QString& folderId);
  QFuture<void> confirmDeleteNote(const QString& noteId);
  QFuture<void> confirmDeleteFolder(const QString& folderId);
  QFuture<void> pasteClipboardIntoFolder(const QString& folderId = kNotesRootId);
  QFuture<void> confirmEmptyTrash();
  QFuture<void> refreshNotesDirectory();
  void openNotesFolderLocation(const QString& folderId);
  void revealNoteLocation(const QString& noteId);

  // The menus and dialogs (tests answer them).
  void setPrompts(std::shared_ptr<NotesExplorerPrompts> prompts) { prompts_ = std::move(prompts); }
  // Where the paste reads the clipboard (the desktop clipboard by default).
  void setClipboardReader(std::function<std::optional<NotesClipboardSnapshot>()> reader) {
    clipboardReader_ = std::move(reader);
  }

  // Rebuilds header and body from the controller's state.
  void redraw();

 signals:
  // After every redraw: the view (tree or trash) or the trash selection
  // may have changed, which the content page follows.
  void viewChanged();

 public:
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  const WorkspaceState& state() const;
  void showMessage(const QString& text);
  void flushDraft();
  void applySearchText(const QString& text);
  void redrawTree();
  void redrawSearch();
  void redrawTrash();
  void runAfter(QFuture<void> future, std::function<void()> then);

  QPointer<WorkspaceController> controller_;
  Host host_;
  std::shared_ptr<NotesExplorerPrompts> prompts_;
  NotesExplorerActions* actions_ = nullptr;
  std::function<std::optional<NotesClipboardSnapshot>()> clipboardReader_;

  bool trashView_ = false;
  NotesTreeSortMode sortMode_ = NotesTreeSortMode::nameAsc;
  ExplorerSelection selection_;
  TrashSelection trash_;
  std::optional<QString> dropTarget_;
  QString searchQuery_;
  int searchSelectedIndex_ = 0;
  // The search texts of the notes, built off the UI thread whenever the
  // notes list changes while the pane is shown (right after the load's
  // scan, and when the pane is shown again): the first search finds them
  // ready. They are every note's text, as much memory as the notes
  // themselves: a hidden pane lets them go (dropSearchIndex). The builds and the matching of every query run one
  // after another on `searchQueue_`, so one job at a time owns the index
  // and typing never waits for it. A new query cancels the match still
  // running for the one before; only the hits of the query in the field
  // are ever shown.
  std::shared_ptr<NotesSearchCache> searchIndex_ = std::make_shared<NotesSearchCache>();
  std::unique_ptr<SerialQueue> searchQueue_;
  QFuture<void> indexing_;
  // Set to stop the builds queued so far (the pane hidden or gone).
  std::shared_ptr<std::atomic_bool> indexCancel_;
  void cancelIndexing();
  const void* indexedNotes_ = nullptr;
  void indexNotesInBackground();
  void dropSearchIndex();
  struct ResultsKey {
    const void* folders = nullptr;
    const void* notes = nullptr;
    QString query;
    NotesTreeSortMode mode = NotesTreeSortMode::nameAsc;
    bool operator==(const ResultsKey&) const = default;
  };
  ResultsKey currentResultsKey() const;
  // Matches the current query off the UI thread unless that match already
  // runs; the hits arrive in `showSearchHits`.
  void startSearch(const ResultsKey& key);
  void cancelSearch();
  void showSearchHits(const ResultsKey& key, std::vector<NotesSearchResult> hits, int folderCount);
  // The hits shown: of the query in the field (over an older notes list
  // while the match over the new one runs), or none.
  bool shownResultsCurrent() const;
  std::optional<ResultsKey> pendingSearch_;
  std::shared_ptr<std::atomic_bool> searchCancel_;
  quint64 searchRun_ = 0;
  std::optional<ResultsKey> resultsKey_;
  std::vector<NotesSearchResult> resultsCache_;
  int folderHitCount_ = 0;

  QLabel* title_ = nullptr;
  QLabel* badge_ = nullptr;
  QToolButton* viewSwitch_ = nullptr;
  QToolButton* sort_ = nullptr;
  QPushButton* emptyTrash_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QLineEdit* search_ = nullptr;
  QStackedWidget* body_ = nullptr;
  ExplorerTreeView* tree_ = nullptr;
  NotesSearchResultsView* results_ = nullptr;
  NotesTrashListView* trashList_ = nullptr;
  QLabel* trashEmpty_ = nullptr;
  QLabel* loading_ = nullptr;
  QWidget* trashPage_ = nullptr;
};

// The create prompts of the explorer, usable without it (the quick-create
// sheet): ask for a name in a dialog over `context`, then create the note
// in `folderId` (the folder under `parentId`, or at the top). A blank name,
// a cancelled dialog or a context gone meanwhile creates nothing; the
// future carries the action's failure.
// `created` is told the new note's id, `failed` the action's failure.
QFuture<void> notesPromptCreateNote(NotesExplorerPrompts& prompts, NotesExplorerActions* actions, QWidget* context,
                                    const QString& folderId,
                                    std::function<void(const QString& noteId)> created = nullptr,
                                    std::function<void(std::exception_ptr)> failed = nullptr);
QFuture<void> notesPromptCreateFolder(NotesExplorerPrompts& prompts, NotesExplorerActions* actions, QWidget* context,
                                      const std::optional<QString>& parentId);
