/*
 * Drives the notes explorer pane over a real folder tree on disk, with simulated mouse, keyboard,
 * drops and clipboard, and checks the widgets, the workspace state and the files. The fixture
 * scans the tree into a controller, builds the pane on it and records the pane's messages and
 * draft flushes through host callbacks. Prompts are replaced by a fake that answers at once from
 * preset fields, so an answer must be set before the action that asks for it. Most actions return
 * futures, which are waited for with the event loop running; files written directly show only
 * after a reload.
 */
#include <gtest/gtest.h>

#include "support/shell_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPromise>
#include <QPushButton>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "workspace/workspace_state_gateway.h"
#include "support/notes_test_fixture.h"
#include "workspace/workspace_controller.h"
#include "support/local_http_server.h"
#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/presentation/notes_explorer_actions.h"
#include "features/notes/presentation/notes_explorer_pane.h"
#include "note_editor_test_support.h"

namespace {

using Actions = WorkspaceControllerNotesActions;


// Answers every menu, name dialog and confirmation at once and records them.
class FakePrompts final : public NotesExplorerPrompts {
 public:
  void chooseMenu(QWidget*, const std::vector<NotesMenuEntry>& entries, const QPoint&,
                  std::function<void(std::optional<QString>)> done) override {
    menus.push_back(entries);
    // The answer is given before this call returns, so a whole chain of menu, dialog and
    // confirmation can run without user input.
    done(menuAnswer);
  }
  void askName(QWidget*, const NotesNameDialog& dialog, std::function<void(std::optional<QString>)> done) override {
    names.push_back(dialog);
    done(nameAnswer);
  }
  void confirm(QWidget*, const NotesConfirmDialog& dialog, std::function<void(bool)> done) override {
    confirms.push_back(dialog);
    done(confirmAnswer);
  }
  // Holds the key of the entry to choose, such as "delete"; left empty, it stands for a menu
  // dismissed without a choice.
  std::optional<QString> menuAnswer;
  std::optional<QString> nameAnswer;
  bool confirmAnswer = true;
  std::vector<std::vector<NotesMenuEntry>> menus;
  std::vector<NotesNameDialog> names;
  std::vector<NotesConfirmDialog> confirms;
};

// Waits for the future with the event loop running; true when it failed.
bool waitFor(QFuture<void> future) {
  // Events are processed in the loop because continuations may need this thread. After 15 seconds
  // the loop gives up and the check below records the failure.
  QElapsedTimer timer;
  timer.start();
  while (!future.isFinished() && timer.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(future.isFinished());
  try {
    // waitForFinished rethrows an exception stored in the future, and that is what counts as
    // failed. A caller that expects success therefore writes EXPECT_FALSE around this helper.
    future.waitForFinished();
  } catch (...) {
    return true;
  }
  return false;
}

class NotesExplorerPaneTest : public NotesStorageFixture {
 protected:
  void SetUp() override {
    // alpha (with two notes), Beta (empty), and two top-level files.
    write("notes/alpha/one.note", "one");
    write("notes/alpha/two.note", "two");
    // An empty folder needs its own mkpath, as no file is written below it.
    QDir().mkpath(path("notes/Beta"));
    write("notes/keep.md", "keep plan");
    write("notes/zeta.txt", "zeta plan");
    controller_ = std::make_unique<WorkspaceController>(std::make_shared<NullStateGateway>());
    // The state is filled before the pane is built, so the pane has rows from the start.
    reload();
    prompts_ = std::make_shared<FakePrompts>();
    NotesExplorerPane::Host host;
    // The callbacks write into members of this fixture, so the pane must not outlive them.
    host.showMessage = [this](const QString& text, int) { messages_ << text; };
    host.flushActiveNoteDraft = [this] { ++flushes_; };
    pane_ = std::make_unique<NotesExplorerPane>(controller_.get(), host, prompts_);
    pane_->resize(360, 700);
    pane_->show();
  }
  void TearDown() override {
    // The pane goes first: messages_ and flushes_ are declared after it and would otherwise be
    // destroyed while its callbacks still point at them.
    pane_.reset();
    NotesModuleStorage::waitForAllQueuedWrites();
  }
  // Scans the disk afresh, replaces the controller's state with the result and notifies the pane.
  // A test that writes files itself calls this before it expects to see them.
  void reload() {
    NotesWorkspaceState notes;
    notes.dataRoot = root_;
    notes = Actions::reloadNotesFromStorage(notes, std::nullopt, std::nullopt).state;
    WorkspaceState base;
    base.storage.path = root_;
    testing_support::setControllerState(*controller_, Actions::adoptNotesState(base, notes));
    controller_->notify();
  }
  const WorkspaceState& state() const { return controller_->state(); }
  // The hits are matched off the UI thread: true once those of the query in
  // the field are shown.
  bool searchSettled() {
    return QTest::qWaitFor([&] { return !pane_->searchPending(); }, 10000);
  }
  void click(const QString& itemId, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QRect r = pane_->treeView()->itemRect(itemId);
    // The rectangle is empty when the row is not shown, for example inside a closed folder. The
    // ASSERT leaves only this helper, so the test goes on without the click.
    ASSERT_FALSE(r.isEmpty()) << itemId.toStdString();
    QTest::mouseClick(pane_->treeView()->viewport(), Qt::LeftButton, modifiers, r.center() + QPoint(40, 0));
  }
  bool hasNote(const QString& id) const { return findNoteEntry(*state().notes, id) != nullptr; }
  bool hasFolder(const QString& id) const { return findNoteFolder(*state().folders, id) != nullptr; }
  QString outside(const QString& name, const QByteArray& bytes = "x") {
    // The file goes in a separate "outside" folder, to play the part of something dragged or
    // copied from the desktop.
    const QString file = temp_.path() + "/outside/" + name;
    testing_support::writeBytes(file, bytes);
    return file;
  }

  std::unique_ptr<WorkspaceController> controller_;
  std::shared_ptr<FakePrompts> prompts_;
  std::unique_ptr<NotesExplorerPane> pane_;
  QStringList messages_;
  int flushes_ = 0;
};

TEST_F(NotesExplorerPaneTest, TreeRowsAndSelectionBadge) {
  const auto& rows = pane_->treeView()->rows();
  ASSERT_GE(rows.size(), 5u);
  // The root row comes first, then the folders. alpha stands before Beta although a capital B
  // sorts before a small a by character code, so the order ignores case.
  EXPECT_EQ(rows[0].label, "全部笔记");
  EXPECT_EQ(rows[1].label, "alpha");
  EXPECT_EQ(rows[2].label, "Beta");
  EXPECT_EQ(pane_->titleLabel()->text(), "目录文件树");
  EXPECT_EQ(pane_->searchField()->placeholderText(), "搜索目录/文件/正文");

  click("note:notes/keep.md");
  EXPECT_EQ(state().activeNoteId, "notes/keep.md");
  // One selected row shows no badge; it appears from two rows on.
  EXPECT_FALSE(pane_->selectionBadge()->isVisible());
  click("note:notes/zeta.txt", Qt::ControlModifier);
  EXPECT_EQ(pane_->selection().ids, (QStringList{"note:notes/keep.md", "note:notes/zeta.txt"}));
  EXPECT_TRUE(pane_->selectionBadge()->isVisible());
  EXPECT_EQ(pane_->selectionBadge()->text(), "已选 2 项");
  // Activation writes the draft first.
  EXPECT_EQ(flushes_, 2);

  // A click on the empty area below the rows clears; the active note returns.
  QTest::mouseClick(pane_->treeView()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 650));
  // zeta.txt was clicked last and is the active note, so clearing the selection of two falls back
  // to it alone.
  EXPECT_EQ(pane_->selection().ids, QStringList{"note:notes/zeta.txt"});
  EXPECT_FALSE(pane_->selectionBadge()->isVisible());

  // The chevron opens a folder without selecting it.
  QTest::mouseClick(pane_->treeView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    pane_->treeView()->chevronRect("folder:notes/alpha").center());
  EXPECT_TRUE(std::count(state().openFolders->begin(), state().openFolders->end(), "notes/alpha"));
  // Row 2 was Beta before; alpha's first note has now pushed it down.
  EXPECT_EQ(pane_->treeView()->rows()[2].label, "one");
}

TEST_F(NotesExplorerPaneTest, ShiftClickWithoutAnchorSelectsOneRow) {
  // No active item and an empty selection: nothing to anchor on.
  testing_support::setControllerState(*controller_, state().copyWith({.activeNoteId = QString(), .activeFolderId = kNotesRootId}));
  // Setting the state alone is followed by an explicit notify, so that the pane takes in the new
  // active ids before its selection is cleared.
  controller_->notify();
  pane_->clearExplorerSelection();
  ASSERT_TRUE(pane_->selection().ids.isEmpty());
  click("folder:notes/Beta", Qt::ShiftModifier);
  EXPECT_EQ(pane_->selection().ids, QStringList{"folder:notes/Beta"});
  // With nothing to extend from, the clicked row becomes the anchor for the next Shift-click.
  EXPECT_EQ(pane_->selection().anchor, "folder:notes/Beta");
  click("note:notes/zeta.txt", Qt::ShiftModifier);
  // The range runs from the anchor Beta to zeta.txt and takes in keep.md between them, which makes
  // three rows.
  EXPECT_EQ(pane_->selection().ids,
            (QStringList{"folder:notes/Beta", "note:notes/keep.md", "note:notes/zeta.txt"}));
  EXPECT_EQ(pane_->selectionBadge()->text(), "已选 3 项");
}

// The moved rows end up selected in their new place, their folder opened.
TEST_F(NotesExplorerPaneTest, ExplorerDropMovesTheSelectionAndRevealsIt) {
  click("note:notes/keep.md");
  click("note:notes/zeta.txt", Qt::ControlModifier);
  // The drag starts on one row of the selection but carries both selected notes, as the drop below
  // shows. The caller owns the returned data.
  std::unique_ptr<QMimeData> mime(pane_->dragMimeFor("note:notes/zeta.txt"));
  // Both notes already lie at the top level, so a drop on the root row or the empty area would
  // move nothing and is refused.
  EXPECT_FALSE(pane_->canAcceptDrop(mime.get(), ExplorerDropTarget::root()));
  EXPECT_FALSE(pane_->canAcceptDrop(mime.get(), ExplorerDropTarget::background()));
  ASSERT_TRUE(pane_->canAcceptDrop(mime.get(), ExplorerDropTarget::folder("notes/Beta")));
  EXPECT_FALSE(waitFor(pane_->handleDrop(mime.get(), ExplorerDropTarget::folder("notes/Beta"))));
  EXPECT_TRUE(hasNote("notes/Beta/keep.md"));
  EXPECT_TRUE(hasNote("notes/Beta/zeta.txt"));
  EXPECT_TRUE(exists("notes/Beta/zeta.txt"));
  // A note's id follows its path, so the selection has to be carried over to the new ids.
  EXPECT_EQ(pane_->selection().ids, (QStringList{"note:notes/Beta/keep.md", "note:notes/Beta/zeta.txt"}));
  EXPECT_TRUE(std::count(state().openFolders->begin(), state().openFolders->end(), "notes/Beta"));
  EXPECT_FALSE(pane_->treeView()->itemRect("note:notes/Beta/zeta.txt").isEmpty());
}

TEST_F(NotesExplorerPaneTest, DesktopDropImportsFilesAndRefreshesOnce) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(outside("report.md", "r")), QUrl::fromLocalFile(outside("photo.png", "p"))});
  // Files from outside are refused on the root row but accepted on a folder row.
  EXPECT_FALSE(pane_->canAcceptDrop(&mime, ExplorerDropTarget::root()));
  ASSERT_TRUE(pane_->canAcceptDrop(&mime, ExplorerDropTarget::folder("notes/Beta")));
  QSignalSpy changes(controller_.get(), &WorkspaceController::changed);
  EXPECT_FALSE(waitFor(pane_->handleDrop(&mime, ExplorerDropTarget::folder("notes/Beta"))));
  // Two files were imported, yet the state changed once: the refresh follows the whole batch, not
  // each file.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(exists("notes/Beta/report.md"));
  EXPECT_TRUE(exists("notes/Beta/photo.png"));
  EXPECT_TRUE(hasNote("notes/Beta/report.md"));
  EXPECT_TRUE(hasNote("notes/Beta/photo.png"));
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(NotesExplorerPaneTest, DesktopDropWithNothingUsableShowsTheToast) {
  QMimeData mime;
  // Neither entry can be imported: the first names a file that does not exist, the second is a web
  // address.
  mime.setUrls({QUrl::fromLocalFile(temp_.path() + "/gone.md"), QUrl("https://example.invalid/a.png")});
  QSignalSpy changes(controller_.get(), &WorkspaceController::changed);
  // Finding nothing to import is not a failure of the future; it ends normally and only the
  // message tells the user.
  EXPECT_FALSE(waitFor(pane_->handleDrop(&mime, ExplorerDropTarget::background())));
  EXPECT_EQ(messages_, QStringList{"当前拖拽内容里没有可导入的文件或目录。"});
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(NotesExplorerPaneTest, SearchKeyboardAndEscape) {
  QTest::keyClicks(pane_->searchField(), "plan");
  EXPECT_EQ(pane_->searchQuery(), "plan");
  EXPECT_EQ(pane_->currentBody(), pane_->searchResultsView());
  // The hits arrive later than the typing, so the results may be read only once the search has
  // settled.
  ASSERT_TRUE(searchSettled());
  ASSERT_EQ(pane_->searchResultsView()->results().size(), 2u);  // keep.md and zeta.txt by their text

  // Three hits: the folder Beta, tally.md in it and zeta.txt.
  pane_->searchField()->setText("ta");
  // The query is already in the field when this file appears. The reload must therefore search
  // again for the same query, or tally.md would be missing from the hits.
  write("notes/Beta/tally.md", "x");
  reload();
  ASSERT_TRUE(searchSettled());
  const auto& hits = pane_->searchResultsView()->results();
  ASSERT_EQ(hits.size(), 3u);
  // The selection starts on hit 0, goes to 1 and 2 and then stays: four presses over three hits
  // end on index 2 and do not wrap round.
  for (int i = 0; i < 4; ++i) QTest::keyClick(pane_->searchField(), Qt::Key_Down);
  EXPECT_EQ(pane_->searchSelectedIndex(), 2);
  QTest::keyClick(pane_->searchField(), Qt::Key_Up);
  EXPECT_EQ(pane_->searchSelectedIndex(), 1);
  EXPECT_EQ(hits[0].key(), "folder:notes/Beta");
  EXPECT_EQ(hits[1].key(), "note:notes/Beta/tally.md");
  EXPECT_EQ(hits[2].key(), "note:notes/zeta.txt");
  // Opening a hit with Return changes the active note but leaves the tree's own selection as it
  // was.
  const QStringList selectionBefore = pane_->selection().ids;
  QTest::keyClick(pane_->searchField(), Qt::Key_Return);
  EXPECT_EQ(state().activeNoteId, "notes/Beta/tally.md");
  EXPECT_EQ(pane_->selection().ids, selectionBefore);
  EXPECT_EQ(pane_->searchQuery(), "ta");  // activation keeps the query
  QTest::keyClick(pane_->searchField(), Qt::Key_Escape);
  EXPECT_EQ(pane_->searchField()->text(), "");
  EXPECT_EQ(pane_->searchQuery(), "");
  EXPECT_EQ(pane_->currentBody(), pane_->treeView());

  // A query of blanks counts as empty, so the tree stays in view instead of an empty result list.
  pane_->searchField()->setText("   ");
  EXPECT_EQ(pane_->searchQuery(), "");
  EXPECT_EQ(pane_->currentBody(), pane_->treeView());
  pane_->searchField()->setText("没有这个");
  ASSERT_TRUE(searchSettled());
  EXPECT_EQ(pane_->searchResultsView()->emptyText(), "没有匹配“没有这个”的目录或文件。");
}

// The match is marked in the snippet line too (the name and path lines
// have it as well), and a snippet longer than two lines ends its second
// line with an ellipsis instead of showing half a third line.
TEST_F(NotesExplorerPaneTest, SearchRowsMarkTheMatchAndKeepTheSnippetToTwoLines) {
  // The filler before the match is 8 times 27, or 216 characters, so an excerpt taken from the
  // start of the text would not reach "plan" in two short lines.
  const QString longText = QString("lorem ipsum dolor sit amet ").repeated(8) + "plan" + QString(" tail words").repeated(20);
  write("notes/long.md", longText);
  reload();
  pane_->searchField()->setText("plan");
  ASSERT_TRUE(searchSettled());
  NotesSearchResultsView* view = pane_->searchResultsView();
  const auto& hits = view->results();
  // The hits are looked up by name, so the test does not depend on their order; -1 means not found
  // and is caught by the assertions below.
  int keep = -1;
  int longHit = -1;
  for (int i = 0; i < static_cast<int>(hits.size()); ++i) {
    if (hits[i].name == "keep.md") keep = i;
    if (hits[i].name == "long.md") longHit = i;
  }
  ASSERT_GE(keep, 0);
  ASSERT_GE(longHit, 0);

  const QRect row = view->resultRect(keep);
  ASSERT_FALSE(row.isEmpty());
  const QImage shot = view->viewport()->grab().toImage();
  // Counts the pixel rows, not the pixels, that hold the mark's colour; the break moves on after
  // the first one found in a row. The range is clamped to the picture, since a row may reach
  // beyond the visible area.
  const auto highlightedRows = [&](int from, int to) {
    int count = 0;
    for (int y = std::max(0, from); y < std::min(to, shot.height()); ++y) {
      for (int x = row.left(); x < row.right(); ++x) {
        if (shot.pixelColor(x, y) == QColor(0xff, 0xe6, 0x99)) {
          ++count;
          break;
        }
      }
    }
    return count;
  };
  // keep.md is found by its text only: the mark is on the snippet line.
  const int snippetTop = row.top() + 4 + 22 + 18;
  // The snippet begins 4 + 22 + 18 = 44 pixels below the top of the row. Neither the name nor the
  // path of keep.md contains "plan", so no mark may appear above that point.
  EXPECT_EQ(highlightedRows(row.top(), snippetTop), 0);
  EXPECT_GT(highlightedRows(snippetTop, row.bottom()), 0);

  const QString snippet = hits[longHit].snippet.value_or(QString());
  QFont small = view->font();
  // The snippet is measured at 85 percent of the view's font size, both for wrapping here and for
  // the row height at the end.
  small.setPointSizeF(small.pointSizeF() * 0.85);
  const int width = 150;  // a narrow pane: the excerpt needs more than two lines
  const QStringList lines = NotesSearchResultsView::shownLines(snippet, "plan", small, width, 2);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].endsWith(QString::fromUtf8("…")));
  EXPECT_TRUE(lines.join(QString()).contains("plan"));
  // A text that fits on one line comes back whole, with no ellipsis and no second line.
  EXPECT_EQ(NotesSearchResultsView::shownLines("keep plan", "plan", small, width, 2), QStringList{"keep plan"});
  // The row is as high as its three lines need.
  EXPECT_GE(view->rowHeight(true), 4 + 22 + 18 + 2 * QFontMetrics(small).lineSpacing());
}

// The keyboard-selected hit is centred with a 120 ms ease-out.
TEST_F(NotesExplorerPaneTest, TheSelectedHitScrollsIntoViewEased) {
  // Thirty matching names, plan-00 to plan-29, make the list taller than the pane, so that it has
  // something to scroll.
  for (int i = 0; i < 30; ++i) write(QString("notes/plan-%1.md").arg(i, 2, 10, QChar('0')), "x");
  reload();
  pane_->searchField()->setText("plan");
  ASSERT_TRUE(searchSettled());
  NotesSearchResultsView* view = pane_->searchResultsView();
  ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
  // Twenty presses from hit 0 select hit 20.
  for (int i = 0; i < 20; ++i) QTest::keyClick(pane_->searchField(), Qt::Key_Down);
  const int target = view->centredScrollValue(20);
  ASSERT_GT(target, 0);
  // The animation may be started from the event loop after the key press, so it is waited for and
  // not expected at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->scrollAnimation() != nullptr; }, 1000));
  EXPECT_EQ(view->scrollAnimation()->duration(), 120);
  EXPECT_EQ(view->scrollAnimation()->easingCurve().type(), QEasingCurve::OutCubic);
  // The wait is for the exact centred value, so an animation that stops short of it fails here.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->verticalScrollBar()->value() == target; }, 3000));
  EXPECT_TRUE(view->viewport()->rect().contains(view->resultRect(20).center()));
}

// Matching runs off the UI thread: typing goes on while the queue is busy,
// and only the hits of the query in the field are ever shown, even when the
// match of an earlier query ends after the next query was typed.
TEST_F(NotesExplorerPaneTest, OnlyTheLatestQuerysHitsAreShown) {
  NotesSearchResultsView* view = pane_->searchResultsView();
  std::vector<QStringList> shown;  // every list the view showed
  const auto record = [&] {
    QStringList names;
    for (const auto& hit : view->results()) names << hit.name;
    // Lists seen while a search is pending are left out, and a list equal to the one before is
    // recorded once, so polling often does not add entries.
    if (!view->pending() && (shown.empty() || shown.back() != names)) shown.push_back(names);
  };
  // Hold the queue: the search of "zeta" waits behind it.
  QPromise<void> gate;
  gate.start();
  QFuture<void> gateFuture = gate.future();
  // The job blocks the queue until the gate is finished. The queue runs its jobs one after
  // another, so the search typed next cannot start before that.
  pane_->searchQueue().enqueue([gateFuture]() mutable { gateFuture.waitForFinished(); });
  QTest::keyClicks(pane_->searchField(), "zeta");
  EXPECT_TRUE(pane_->searchPending());
  // The results view is shown as soon as a query is typed, still empty and marked as pending.
  EXPECT_EQ(pane_->currentBody(), view);
  EXPECT_TRUE(view->pending());
  EXPECT_TRUE(pane_->searchResults().empty());
  // Let "zeta" be matched to the end; its hits are on their way to the UI
  // thread when the query changes.
  QFuture<void> zetaMatched = pane_->searchQueue().enqueue([] {});
  gate.finish();
  // This wait does not run the event loop, so the hits of "zeta" cannot be delivered before the
  // query changes in the next statement.
  zetaMatched.waitForFinished();
  pane_->searchField()->setText("keep");
  record();
  // Recording on each poll catches a stale list even if it were shown only briefly before the
  // right one.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    record();
    return !pane_->searchPending();
  }, 10000));
  record();
  // Exactly one list was shown, and zeta.txt is in none.
  EXPECT_EQ(shown, (std::vector<QStringList>{{"keep.md"}}));
  EXPECT_EQ(pane_->searchQuery(), "keep");
}

// A pane closed while its query is matched (the window closed, another
// root opened just after a key press): the match ends after the pane is
// gone and nothing touches it.
TEST_F(NotesExplorerPaneTest, APaneClosedWhileItsQueryIsMatchedIsLeftAlone) {
  QPromise<void> gate;
  gate.start();
  QFuture<void> gateFuture = gate.future();
  SerialQueue& queue = pane_->searchQueue();
  queue.enqueue([gateFuture]() mutable { gateFuture.waitForFinished(); });
  QTest::keyClicks(pane_->searchField(), "plan");
  ASSERT_TRUE(pane_->searchPending());
  // Queued behind the search, so its end marks the end of the match without asking the pane, which
  // is gone by then.
  QFuture<void> matched = queue.enqueue([] {});
  // The gate is still shut here, so a pane that waited for its queue while being destroyed would
  // hang. The queue is not used through the reference after this.
  pane_.reset();
  gate.finish();
  matched.waitForFinished();
  // Anything the match has posted to this thread is delivered now, with the pane already
  // destroyed; a callback that still reached for it would run here.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(matched.isFinished());
}

TEST_F(NotesExplorerPaneTest, TrashListAndEmptying) {
  // A third note joins the two from the set-up, which gives the 3 files named in the confirmation
  // text below.
  write("notes/alpha/three.note", "3");
  reload();
  // The continuation drops the result, turning the future into the QFuture<void> that waitFor
  // takes.
  ASSERT_FALSE(waitFor(pane_->actions()->deleteFolder("notes/alpha").then([](NotesActionResult) {})));
  pane_->searchField()->setText("plan");
  pane_->toggleTrashView();
  // Switching to the trash also clears the search field.
  EXPECT_EQ(pane_->searchField()->text(), "");
  EXPECT_EQ(pane_->titleLabel()->text(), "垃圾桶");
  EXPECT_EQ(pane_->currentBody(), pane_->trashListView()->parentWidget());
  // The folder trashed with three notes is one row.
  ASSERT_EQ(pane_->trashListView()->rows().size(), 1u);
  EXPECT_TRUE(pane_->trashListView()->rows()[0].folder);
  EXPECT_EQ(pane_->trashListView()->rows()[0].title, "alpha");
  EXPECT_TRUE(pane_->trashListView()->rows()[0].subtitle.startsWith("目录 / 删除于 "));
  // Entering the trash selects and focuses the first row.
  EXPECT_EQ(pane_->trashSelection().ids, QStringList{"folder:" + state().trashFolders->front().id});
  EXPECT_EQ(pane_->trashSelection().activeTrashFolderId, state().trashFolders->front().id);
  // A nested note opened from the folder's overview keeps the focus across redraws.
  const QString nested = state().trashNotes->front().id;
  pane_->activateTrashNote(nested);
  pane_->redraw();
  EXPECT_EQ(pane_->trashSelection().activeTrashNoteId, nested);
  EXPECT_EQ(pane_->trashSelection().ids.size(), 1);

  EXPECT_TRUE(pane_->emptyTrashButton()->isEnabled());
  // The first attempt is declined: the question is recorded, and all three notes must still be in
  // the trash.
  prompts_->confirmAnswer = false;
  EXPECT_FALSE(waitFor(pane_->confirmEmptyTrash()));
  ASSERT_EQ(prompts_->confirms.size(), 1u);
  EXPECT_EQ(prompts_->confirms[0].title, "清空垃圾桶");
  EXPECT_EQ(prompts_->confirms[0].text,
            "彻底删除垃圾桶中的 1 个目录和3 个文件？目录内的内容也会一并删除，且无法恢复。");
  EXPECT_EQ(prompts_->confirms[0].confirmText, "一键清空");
  EXPECT_EQ(state().trashNotes->size(), 3u);

  // The note is trashed while the trash is on view, so the list has to take in the new row by
  // itself.
  ASSERT_FALSE(waitFor(pane_->actions()->deleteNote("notes/keep.md").then([](NotesActionResult) {})));
  const auto& rows = pane_->trashListView()->rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].subtitle.section(" / ", 0, 0), "文本文件");
  // The first row has had the focus since the trash was opened, so Shift extends the selection
  // from it to the second row.
  QTest::mouseClick(pane_->trashListView()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    pane_->trashListView()->itemRect(rows[1].itemId).center());
  EXPECT_EQ(pane_->selectionBadge()->text(), "已选 2 项");
  EXPECT_TRUE(pane_->selectionBadge()->isVisible());
  EXPECT_EQ(pane_->trashSelection().focused, rows[1].itemId);

  prompts_->confirmAnswer = true;
  EXPECT_FALSE(waitFor(pane_->confirmEmptyTrash()));
  // This is the only message so far; the declined attempt before it showed none.
  EXPECT_EQ(messages_, QStringList{"垃圾桶已清空。"});
  EXPECT_TRUE(state().trashNotes->empty());
  EXPECT_FALSE(exists("notes/.trash/alpha"));
  EXPECT_FALSE(pane_->emptyTrashButton()->isEnabled());
  EXPECT_TRUE(pane_->trashEmptyLabel()->isVisible());
  EXPECT_EQ(pane_->trashEmptyLabel()->text(), "垃圾桶为空。");
  EXPECT_TRUE(pane_->trashSelection().ids.isEmpty());

  pane_->toggleTrashView();
  EXPECT_EQ(pane_->currentBody(), pane_->treeView());
  // Two view switches, and each disk action (two deletions, the emptying).
  EXPECT_EQ(flushes_, 5);
}

TEST_F(NotesExplorerPaneTest, TrashRowMenuRestoresAndDeletesThatRow) {
  ASSERT_FALSE(waitFor(pane_->actions()->deleteNote("notes/keep.md").then([](NotesActionResult) {})));
  ASSERT_FALSE(waitFor(pane_->actions()->deleteNote("notes/zeta.txt").then([](NotesActionResult) {})));
  pane_->toggleTrashView();
  // The id is copied, because the rows are rebuilt once an entry leaves the trash.
  const QString first = pane_->trashListView()->rows()[0].itemId;
  prompts_->menuAnswer = "delete";
  prompts_->confirmAnswer = false;
  EXPECT_FALSE(waitFor(pane_->showTrashRowMenu(first, QPoint())));
  // The menu choice was made but the confirmation declined, so both notes are still there.
  EXPECT_EQ(state().trashNotes->size(), 2u);
  EXPECT_EQ(prompts_->confirms.back().title, "彻底删除文件");
  EXPECT_TRUE(prompts_->confirms.back().text.endsWith("”？删除后无法恢复。"));
  prompts_->menuAnswer = "restore";
  EXPECT_FALSE(waitFor(pane_->showTrashRowMenu(first, QPoint())));
  EXPECT_EQ(state().trashNotes->size(), 1u);
  // The restored row was the selected one; the selection passes to the row that remains.
  EXPECT_EQ(pane_->trashSelection().ids, QStringList{pane_->trashListView()->rows()[0].itemId});
}

TEST_F(NotesExplorerPaneTest, FailedFolderDeleteShowsWhyAndKeepsTheFolder) {
  // A file where the trash folder must go makes the move fail.
  write("notes/.trash", "obstacle");
  prompts_->menuAnswer = "delete";
  // The failed move does not fail the future. The pane turns it into a message and the call ends
  // normally.
  EXPECT_FALSE(waitFor(pane_->showFolderMenu("notes/alpha", QPoint())));
  ASSERT_EQ(prompts_->confirms.size(), 1u);
  EXPECT_EQ(prompts_->confirms[0].title, "删除目录");
  EXPECT_EQ(prompts_->confirms[0].text, "删除“alpha”以及其下所有目录和笔记？");
  EXPECT_EQ(messages_,
            QStringList{"删除目录失败：仍有文件被占用。请关闭正在使用该目录、笔记或附件的程序后重试。"});
  // At the confirmation, and again as the deletion starts on disk.
  EXPECT_EQ(flushes_, 2);
  EXPECT_TRUE(hasFolder("notes/alpha"));
  // The note is still on disk too, so a move that fails leaves no half-deleted folder behind.
  EXPECT_TRUE(exists("notes/alpha/one.note"));
}

TEST_F(NotesExplorerPaneTest, MenusAndNameDialogs) {
  prompts_->menuAnswer = "new-folder";
  prompts_->nameAnswer = "  子目录 ";
  EXPECT_FALSE(waitFor(pane_->showFolderMenu("notes/Beta", QPoint())));
  // The blanks round the typed name are cut off before the folder is made.
  EXPECT_TRUE(hasFolder("notes/Beta/子目录"));
  EXPECT_EQ(prompts_->names.back().title, "新建目录");
  EXPECT_EQ(prompts_->menus.back().size(), 7u);  // six entries and a divider
  // The same two answers serve again, and from the background menu the new folder goes to the top
  // level.
  EXPECT_FALSE(waitFor(pane_->showNotesBackgroundMenu(QPoint())));
  EXPECT_TRUE(hasFolder("notes/子目录"));

  // A blank name creates nothing.
  prompts_->menuAnswer = "new-note";
  prompts_->nameAnswer = "   ";
  const auto before = state().notes->size();
  // The dialog was answered with blanks only, so the call ends without an error and without a
  // note.
  EXPECT_FALSE(waitFor(pane_->showNotesBackgroundMenu(QPoint())));
  EXPECT_EQ(state().notes->size(), before);
  EXPECT_EQ(prompts_->names.back().fieldLabel, "笔记标题");

  prompts_->menuAnswer = "rename";
  prompts_->nameAnswer = "Gamma";
  EXPECT_FALSE(waitFor(pane_->showFolderMenu("notes/Beta", QPoint())));
  // A rename starts from the current name and, unlike creating, asks the dialog to stay open on a
  // blank one.
  EXPECT_EQ(prompts_->names.back().initialText, "Beta");
  EXPECT_TRUE(prompts_->names.back().blankKeepsOpen);
  EXPECT_TRUE(hasFolder("notes/Gamma"));

  // Dismissing a menu does nothing.
  prompts_->menuAnswer.reset();
  const auto dialogs = prompts_->names.size();
  // The menu gives no answer, so no name dialog may follow it.
  EXPECT_FALSE(waitFor(pane_->showNoteMenu("notes/keep.md", QPoint())));
  EXPECT_EQ(prompts_->names.size(), dialogs);
}

TEST_F(NotesExplorerPaneTest, PasteIntoFolder) {
  // A reader that returns nothing means no clipboard content at all, which has its own message,
  // apart from content that cannot be used.
  pane_->setClipboardReader([] { return std::optional<NotesClipboardSnapshot>(); });
  EXPECT_FALSE(waitFor(pane_->pasteClipboardIntoFolder("notes/Beta")));
  // Taking the message out leaves the list empty, so the later checks that nothing was said hold
  // for their own step only.
  EXPECT_EQ(messages_.takeLast(), "剪贴板里没有可粘贴的文件。");

  // The desktop clipboard with text only.
  pane_->setClipboardReader(&readDesktopClipboardSnapshot);
  QGuiApplication::clipboard()->setText("just words");
  EXPECT_FALSE(waitFor(pane_->pasteClipboardIntoFolder("notes/Beta")));
  EXPECT_EQ(messages_.takeLast(), "当前剪贴板内容无法作为文件粘贴到目录。");

  // Two copied files and a copied folder (the desktop's copied-files list).
  QDir().mkpath(temp_.path() + "/outside/folder");
  auto* mime = new QMimeData();
  const QString a = outside("a.md"), b = outside("b.md");
  // In this format the first line names the operation and each further line is one URL.
  mime->setData("x-special/gnome-copied-files",
                ("copy\n" + QUrl::fromLocalFile(a).toString() + "\n" + QUrl::fromLocalFile(b).toString() + "\n" +
                 QUrl::fromLocalFile(temp_.path() + "/outside/folder").toString())
                    .toUtf8());
  // The clipboard takes ownership of the data, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(mime);
  QSignalSpy changes(controller_.get(), &WorkspaceController::changed);
  EXPECT_FALSE(waitFor(pane_->pasteClipboardIntoFolder("notes/Beta")));
  // Both files came in with a single change of state.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(exists("notes/Beta/a.md"));
  EXPECT_TRUE(exists("notes/Beta/b.md"));
  // The copied folder is passed over without a message, while the files beside it are pasted.
  EXPECT_FALSE(exists("notes/Beta/folder"));
  EXPECT_TRUE(messages_.isEmpty());

  // A web image whose HTML carries a data URI becomes a PNG file.
  const QByteArray png = testPngBytes(4, 4, Qt::red);
  auto* html = new QMimeData();
  html->setHtml("<p>x</p><img alt='a' data-src=\"data:image/png;base64," + QString::fromLatin1(png.toBase64()) +
                "\">");
  QGuiApplication::clipboard()->setMimeData(html);
  const auto notesBefore = state().notes->size();
  // With no folder given, the paste goes to the top level; the loop below looks for the PNG there.
  EXPECT_FALSE(waitFor(pane_->pasteClipboardIntoFolder()));
  EXPECT_EQ(state().notes->size(), notesBefore + 1);
  bool pngAtRoot = false;
  for (const auto& n : *state().notes) {
    if (n.folderId == kNotesRootId && n.fileName.endsWith(".png")) pngAtRoot = true;
  }
  EXPECT_TRUE(pngAtRoot);
  // The clipboard is shared by the whole process, so it is emptied to keep this image out of other
  // tests.
  QGuiApplication::clipboard()->clear();
}

// A folder dropped into itself is refused with the reason; what the drop
// imported before it is shown at once.
TEST_F(NotesExplorerPaneTest, ARefusedFolderImportIsToldAndEarlierItemsShow) {
  QDir().mkpath(path("notes/Beta/inner"));
  reload();
  // The order matters: first.md goes in, then Beta is refused because the target lies inside it,
  // and last.md is never reached.
  const QStringList paths{outside("first.md"), path("notes/Beta"), outside("last.md")};
  // Here the future itself fails, so waitFor gives true, and the reason is shown as a message as
  // well.
  EXPECT_TRUE(waitFor(pane_->handleFolderDrop("notes/Beta/inner", paths)));
  EXPECT_EQ(messages_, QStringList{"不能把目录导入到它自身或它的子目录中。"});
  EXPECT_TRUE(hasNote("notes/Beta/inner/first.md"));
  EXPECT_FALSE(exists("notes/Beta/inner/last.md"));
}

// The rows of a folder named .trash inside the tree act like the others:
// restored, and gone for good after emptying (also after a refresh); a
// restore without a recorded place says so.
TEST_F(NotesExplorerPaneTest, NestedTrashRowsCanBeRestoredAndEmptied) {
  // The note has a companion file that records where it came from; the stray folder's record below
  // has no original path, which is what makes its restore impossible.
  write("notes/alpha/.trash/x.note", "{}");
  write("notes/alpha/.trash/x.note.meta.json",
        R"({"starred":false,"trashedAt":"2026-01-01T00:00:00","originalRelativePath":"notes/alpha/x.note","kind":"note"})");
  write("notes/alpha/.trash/stray/meta.json", R"({"trashedAt":"2026-01-01T00:00:00","kind":"folder"})");
  reload();
  pane_->toggleTrashView();
  ASSERT_EQ(pane_->trashListView()->rows().size(), 2u);

  prompts_->menuAnswer = "restore";
  EXPECT_FALSE(waitFor(pane_->showTrashRowMenu("note:notes/alpha/.trash/x.note", QPoint())));
  EXPECT_TRUE(hasNote("notes/alpha/x.note"));
  EXPECT_TRUE(messages_.isEmpty());
  // The menu answer is still "restore" from the step above. The refusal is only told; the future
  // ends normally.
  EXPECT_FALSE(waitFor(pane_->showTrashRowMenu("folder:notes/alpha/.trash/stray", QPoint())));
  EXPECT_EQ(messages_, QStringList{"无法恢复：没有记录它原来的位置，它仍留在垃圾桶中。"});

  prompts_->confirmAnswer = true;
  EXPECT_FALSE(waitFor(pane_->confirmEmptyTrash()));
  EXPECT_EQ(messages_.last(), "垃圾桶已清空。");
  // The refresh reads the disk again, so a row whose files had survived the emptying would come
  // back here.
  EXPECT_FALSE(waitFor(pane_->refreshNotesDirectory()));
  EXPECT_TRUE(pane_->trashListView()->rows().empty());
  EXPECT_FALSE(exists("notes/alpha/.trash"));
}

// A note created in a closed folder shows in the tree as the one selected row.
TEST_F(NotesExplorerPaneTest, ANoteCreatedInAClosedFolderIsRevealedAndSelected) {
  click("note:notes/keep.md");
  // The folder must be closed at the start, or the test would not show that creating the note
  // opens it.
  ASSERT_FALSE(std::count(state().openFolders->begin(), state().openFolders->end(), "notes/alpha"));
  prompts_->nameAnswer = "新笔记";
  EXPECT_FALSE(waitFor(pane_->promptCreateNote("notes/alpha")));
  // The typed title becomes the file name, with the .note extension added.
  EXPECT_EQ(state().activeNoteId, "notes/alpha/新笔记.note");
  EXPECT_FALSE(pane_->treeView()->itemRect("note:notes/alpha/新笔记.note").isEmpty());
  EXPECT_EQ(pane_->selection().ids, QStringList{"note:notes/alpha/新笔记.note"});
}

TEST(NotesFolderPaste, HtmlImageSourcesAndLocalBytes) {
  // Tag and attribute names are matched in any case, and single or double quotes both work.
  EXPECT_EQ(firstHtmlImageSource("<IMG class=x SRC='a.png'><img src=\"b.png\">"), "a.png");
  // Only the first image element counts, even when its source is blank.
  EXPECT_EQ(firstHtmlImageSource("<img src=\"  \"><img src=c.png>"), std::nullopt);
  // When an element carries both attributes, the data-src is taken.
  EXPECT_EQ(firstHtmlImageSource("<img data-src=\"d.png\" src=\"e.png\">"), "d.png");
  EXPECT_EQ(firstHtmlImageSource("<p>no image</p>"), std::nullopt);
  // Only bytes that decode as an image count.
  EXPECT_EQ(resolveLocalImageBytes("data:image/png;base64,aGk="), QByteArray());
  EXPECT_EQ(resolveLocalImageBytes("data:image/svg+xml,%3Csvg%3E"), QByteArray());
  const QByteArray png = testPngBytes(2, 2, Qt::red);
  EXPECT_EQ(resolveLocalImageBytes("data:image/png;base64," + QString::fromLatin1(png.toBase64())), png);
  EXPECT_EQ(resolveLocalImageBytes("data:image/png;base64,@@@"), QByteArray());
  // A relative path gives empty bytes: it counts as a local source that yields no image.
  EXPECT_EQ(resolveLocalImageBytes("relative/path.png"), QByteArray());
  // No value at all, in contrast to empty bytes, means the source is not local and has to be
  // fetched.
  EXPECT_EQ(resolveLocalImageBytes("https://example.invalid/x.png"), std::nullopt);
}

}  // namespace

namespace {

TEST_F(NotesExplorerPaneTest, FocusSearchTakesTheFocusWithTheTextSelected) {
  pane_->searchField()->setText("plan");
  // The pane's window is made active first, so that it can hold the keyboard focus.
  QApplication::setActiveWindow(pane_.get());
  pane_->focusSearch();
  // The old query is selected as a whole, so the next key typed replaces it.
  EXPECT_EQ(pane_->searchField()->selectedText(), "plan");
  EXPECT_EQ(pane_->focusWidget(), pane_->searchField());
}

}  // namespace

namespace {

TEST_F(NotesExplorerPaneTest, PasteFetchesAWebImageFromLoopback) {
  testing_support::LocalHttpServer server;
  const QByteArray png = testPngBytes(4, 4, Qt::green);
  server.route("/pic.png", {200, png, {{"Content-Type", "image/png"}}});
  // This answer claims to be a PNG by its header, but its bytes do not decode, so the type sent by
  // the server must not be enough.
  server.route("/fake.png", {200, QByteArray("\x89PNG fake"), {{"Content-Type", "image/png"}}});
  server.route("/missing.png", {404, QByteArray("no")});
  NotesClipboardSnapshot snapshot;
  snapshot.html = "<img src=\"" + server.url("/missing.png") + "\">";
  // The snapshot is captured by reference, so the later changes to its HTML and text reach the
  // reader without setting it again.
  pane_->setClipboardReader([&snapshot] { return std::optional<NotesClipboardSnapshot>(snapshot); });
  EXPECT_FALSE(waitFor(pane_->pasteClipboardIntoFolder("notes/Beta")));
  // A failed download ends like a clipboard with nothing usable: one message and no error from the
  // future.
  EXPECT_EQ(messages_.takeLast(), "当前剪贴板内容无法作为文件粘贴到目录。");
  // Bytes that are no image are not stored as one.
  snapshot.html = "<img src=\"" + server.url("/fake.png") + "\">";
  EXPECT_FALSE(waitFor(pane_->pasteClipboardIntoFolder("notes/Beta")));
  EXPECT_EQ(messages_.takeLast(), "当前剪贴板内容无法作为文件粘贴到目录。");

  snapshot.html = "<img src=\"" + server.url("/pic.png") + "\">";
  // The clipboard now holds text beside the HTML; the image must still be pasted and the words
  // passed over.
  snapshot.text = "ignored words";
  EXPECT_FALSE(waitFor(pane_->pasteClipboardIntoFolder("notes/Beta")));
  EXPECT_TRUE(messages_.isEmpty());
  // One paste makes exactly one request for the picture.
  EXPECT_EQ(server.hits("/pic.png"), 1);
  int images = 0;
  // The condition counts as 0 or 1, so the sum is the number of PNG notes in Beta. It would be
  // above 1 had the earlier attempts stored something.
  for (const auto& n : *state().notes) images += n.folderId == "notes/Beta" && n.fileName.endsWith(".png");
  EXPECT_EQ(images, 1);
}

}  // namespace
