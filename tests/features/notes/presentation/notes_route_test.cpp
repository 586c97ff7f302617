#include "features/notes/presentation/notes_route.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QMenu>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <unistd.h>
#include <cerrno>
#include <atomic>
#include <cstdio>

#include "core/storage/storage_fs.h"
#include "core/threads/foreground_work.h"

#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_codec.h"
#include "features/notes/presentation/binary_file_viewer.h"
#include "features/notes/presentation/notes_document_editor_pane.h"
#include "features/notes/presentation/notes_explorer_actions.h"
#include "features/notes/presentation/notes_explorer_pane.h"
#include "features/notes/presentation/pdf_engine/note_pdf_preview.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/navigation_rail_pane.h"
#include "shell/frame/problem_bar.h"
#include "shell/frame/quick_create_sheet.h"
#include "shell/frame/workspace_header.h"
#include "support/notes_test_fixture.h"
#include "support/pdf_test_files.h"
#include "support/shell_test_support.h"
#include "workspace/workspace_store.h"

namespace {

using Actions = WorkspaceControllerNotesActions;
using testing_support::ShellHarness;

QString noteWithText(const char* text) {
  NoteDocument doc;
  doc.blocks.push_back(std::make_shared<ParagraphBlock>("p1", Json::array({Json{{"insert", text}}})));
  return NoteFileCodec::serializeNoteDocument(doc);
}

// Runs queued events (the content page follows the explorer's view on the
// next turn of the event loop).
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A seeded workspace on a temporary data root with a few notes, opened on
// the notes route of a shell with the program's modules.
class NotesRouteTest : public NotesStorageFixture {
 public:
  void SetUp() override {
    write("notes/A.note", noteWithText("alpha\n"));
    write("notes/B.note", noteWithText("beta\n"));
    write("notes/docs/readme.md", "read me");
    write("notes/gone.note", noteWithText("trashed\n"));

    NotesWorkspaceState notes;
    notes.dataRoot = root_;
    notes = Actions::reloadNotesFromStorage(notes, std::nullopt, std::nullopt).state;
    notes = Actions::deleteNote(notes, QStringLiteral("notes/gone.note")).state;
    notes.activeFolderId = kNotesRootId;
    notes.activeNoteId.clear();
    WorkspaceState seed = WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root_)});
    seed = Actions::adoptNotesState(seed, notes);
    seed.route = WorkspaceRoute::notes;
    seed_ = seed;
    harness_ = std::make_unique<ShellHarness>(seed);
    settle();
  }
  void TearDown() override {
    harness_.reset();
    NotesModuleStorage::waitForAllQueuedWrites();
  }

  DesktopShellState& shell() { return harness_->shell(); }
  NotesExplorerPane* explorer() { return qobject_cast<NotesExplorerPane*>(shell().currentMiddlePane()); }
  NotesRoutePage* page() { return qobject_cast<NotesRoutePage*>(shell().currentRouteContent()); }
  NotesContentPane* content() { return page() ? page()->content() : nullptr; }
  NotesDocumentEditorPane* editor() { return content() ? content()->pageAs<NotesDocumentEditorPane>() : nullptr; }
  const NoteEntry* note(const QString& id) { return findNoteEntry(*harness_->state().notes, id); }
  // Clicks a row of the explorer's tree, as a user would.
  void clickRow(const QString& id) {
    const QString itemId = id.endsWith(".note") || id.endsWith(".md") ? ExplorerIds::note(id) : ExplorerIds::folder(id);
    const QRect r = explorer()->treeView()->itemRect(itemId);
    ASSERT_FALSE(r.isEmpty()) << id.toStdString();
    QTest::mouseClick(explorer()->treeView()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center() + QPoint(40, 0));
    settle();
  }
  void type(const QString& text) {
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor()->editor()->textEdit(), text);
  }
  // The plain text of the single paragraph stored in a note file.
  QString storedText(const QString& relative) {
    NotesModuleStorage::waitForAllQueuedWrites();
    const NoteDocument doc = NoteFileCodec::noteDocumentForContent(true, text(relative));
    const auto* paragraph = doc.blocks.empty() ? nullptr : doc.blocks.front()->as<ParagraphBlock>();
    return paragraph ? NoteEditorDelta::editorPlainText(paragraph->delta) : QString();
  }

  WorkspaceState seed_;
  std::unique_ptr<ShellHarness> harness_;
};

// Names the dialogs of the quick-create prompts answer with.
class AnsweringPrompts final : public NotesExplorerPrompts {
 public:
  void chooseMenu(QWidget*, const std::vector<NotesMenuEntry>&, const QPoint&,
                  std::function<void(std::optional<QString>)> done) override {
    done(std::nullopt);
  }
  void askName(QWidget*, const NotesNameDialog& dialog, std::function<void(std::optional<QString>)> done) override {
    titles.push_back(dialog.title);
    done(answer);
  }
  void confirm(QWidget*, const NotesConfirmDialog&, std::function<void(bool)> done) override { done(false); }
  std::optional<QString> answer;
  QStringList titles;
};

TEST_F(NotesRouteTest, TheNotesRouteHostsTheExplorerAtThePaneWidthAndTheContentPage) {
  shell().show();
  ASSERT_NE(explorer(), nullptr);
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(shell().currentMiddlePane()->width(), static_cast<int>(DesktopShellState::kDefaultNotesPaneWidth));
  EXPECT_FALSE(explorer()->treeView()->itemRect(ExplorerIds::note("notes/A.note")).isEmpty());
  // Nothing open: the folder overview of the notes root.
  EXPECT_EQ(content()->pageKind(), NotesContentPane::PageKind::folderOverview);
  // Dragging the divider widens the explorer.
  shell().dragNotesPane(40);
  EXPECT_EQ(shell().currentMiddlePane()->width(), static_cast<int>(DesktopShellState::kDefaultNotesPaneWidth) + 40);
  // Leaving and coming back reuses the same pane and page.
  NotesExplorerPane* first = explorer();
  harness_->controller().setRoute(WorkspaceRoute::overview);
  EXPECT_EQ(shell().currentMiddlePane(), nullptr);
  harness_->controller().setRoute(WorkspaceRoute::notes);
  EXPECT_EQ(explorer(), first);
}

// A note file that is a link (here to a file outside the data root) is not
// listed after a refresh of the tree: nothing behind it is read or shown.
TEST_F(NotesRouteTest, TheRefreshButtonListsNoLinkedFile) {
  shell().show();
  ASSERT_NE(explorer(), nullptr);
  const QString outside = temp_.path() + QStringLiteral("/elsewhere/private.md");
  testing_support::writeText(outside, QStringLiteral("private words"));
  ASSERT_EQ(::symlink(outside.toUtf8().constData(), path("notes/linked.md").toUtf8().constData()), 0);
  write("notes/plain.md", "plain");

  QTest::mouseClick(explorer()->refreshButton(), Qt::LeftButton);
  ASSERT_TRUE(testing_support::waitUntil([&] { return note("notes/plain.md") != nullptr; }));
  EXPECT_EQ(note("notes/linked.md"), nullptr);
  EXPECT_TRUE(explorer()->treeView()->itemRect(ExplorerIds::note("notes/linked.md")).isEmpty());
  EXPECT_FALSE(explorer()->treeView()->itemRect(ExplorerIds::note("notes/plain.md")).isEmpty());
  for (const NoteEntry& entry : *harness_->state().notes) {
    EXPECT_FALSE(entry.text().contains(QStringLiteral("private words"))) << entry.id.toStdString();
  }
}

// A PDF in the notes root whose page tree claims a million pages over
// 20,000 listed ones.
class NotesRouteClaimingPdfTest : public NotesRouteTest {
 public:
  void SetUp() override {
    write("notes/claims.pdf", QString::fromLatin1(testing_support::hostilePageTreePdf()));
    NotesRouteTest::SetUp();
  }
};

// Opening it from the explorer keeps the window answering: the preview
// loads on a worker and shows the pages that exist, one at a time.
TEST_F(NotesRouteClaimingPdfTest, OpeningAPdfThatClaimsAMillionPagesShowsThePagesThatExist) {
  shell().show();
  const QRect row = explorer()->treeView()->itemRect(ExplorerIds::note("notes/claims.pdf"));
  ASSERT_FALSE(row.isEmpty());
  QTest::mouseClick(explorer()->treeView()->viewport(), Qt::LeftButton, Qt::NoModifier, row.center() + QPoint(40, 0));
  settle();
  ASSERT_EQ(content()->pageKind(), NotesContentPane::PageKind::pdfFile);
  auto* preview = qobject_cast<NotePdfPreview*>(content()->pageAs<PdfFileViewer>()->preview());
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->pageCount() > 0; }, 60000));
  EXPECT_EQ(preview->pageCount(), 20000);
  EXPECT_EQ(preview->pageIndicatorText(), QStringLiteral("1 / 20000"));
  EXPECT_EQ(preview->view()->pageMode(), QPdfView::PageMode::SinglePage);
  preview->findChild<QToolButton*>(QStringLiteral("notesPdfNext"))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->currentPage() == 2; }, 10000));
  EXPECT_EQ(preview->pageIndicatorText(), QStringLiteral("2 / 20000"));
}

TEST_F(NotesRouteTest, SwitchingToNotesFromAnotherRouteAsksForEditorFocus) {
  auto* session = shell().findChild<NotesRouteSession*>();
  ASSERT_NE(session, nullptr);
  session->clearEditorFocusPending();
  harness_->controller().setRoute(WorkspaceRoute::overview);
  EXPECT_FALSE(session->editorFocusPending());
  harness_->controller().setRoute(WorkspaceRoute::notes);
  EXPECT_TRUE(session->editorFocusPending());
  session->clearEditorFocusPending();
  harness_->controller().setRoute(WorkspaceRoute::notes);
  EXPECT_FALSE(session->editorFocusPending());
}

TEST_F(NotesRouteTest, CtrlFFocusesTheExplorersSearchFieldWithItsTextSelected) {
  shell().show();
  shell().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shell()));
  explorer()->searchField()->setText(QStringLiteral("alp"));
  explorer()->searchField()->deselect();
  explorer()->treeView()->setFocus();
  QTest::keyClick(&shell(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(explorer()->searchField()->hasFocus());
  EXPECT_EQ(explorer()->searchField()->selectedText(), "alp");
  // The pane shows the shell's shared field itself.
  EXPECT_EQ(explorer()->searchField(), shell().searchField());
  // Meta+F does the same.
  explorer()->treeView()->setFocus();
  QTest::keyClick(&shell(), Qt::Key_F, Qt::MetaModifier);
  EXPECT_TRUE(explorer()->searchField()->hasFocus());
  // On another route the explorer is not touched.
  explorer()->treeView()->setFocus();
  harness_->controller().setRoute(WorkspaceRoute::boards);
  QTest::keyClick(&shell(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(harness_->state().route, WorkspaceRoute::boards);
}

TEST_F(NotesRouteTest, ActivatingANativeNoteShowsTheRichEditorAndAFolderItsOverview) {
  shell().show();
  clickRow("notes/A.note");
  EXPECT_EQ(harness_->state().activeNoteId, "notes/A.note");
  ASSERT_EQ(content()->pageKind(), NotesContentPane::PageKind::nativeNote);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->entry()->id, "notes/A.note");
  EXPECT_EQ(editor()->editor()->textEdit()->toPlainText(), "alpha");
  EXPECT_FALSE(editor()->readOnlyLabelShown());

  clickRow("notes/docs");
  EXPECT_EQ(content()->pageKind(), NotesContentPane::PageKind::folderOverview);
  EXPECT_EQ(editor(), nullptr);
}

TEST_F(NotesRouteTest, ANoteOpensWithItsFilesTextAndOneThatCannotBeReadOffersNoEditor) {
  // The workspace was read before these changes on disk; the list keeps
  // names only, so a note shows its file's text of the moment it opens.
  write("notes/A.note", noteWithText("alpha, edited elsewhere\n"));
  const QString bPath = path("notes/B.note");
  ASSERT_TRUE(QFile::remove(bPath));
  shell().show();

  clickRow("notes/A.note");
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->editor()->textEdit()->toPlainText(), "alpha, edited elsewhere");

  // B's file went away: the page says why, offers no editor, and nothing
  // typed afterwards can write a note never seen.
  clickRow("notes/B.note");
  ASSERT_EQ(content()->pageKind(), NotesContentPane::PageKind::unreadable);
  EXPECT_EQ(editor(), nullptr);
  const auto* message = content()->page()->findChild<QLabel*>(QStringLiteral("notesUnreadableMessage"));
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->text().startsWith(QStringLiteral("笔记读取失败："))) << message->text().toStdString();
  EXPECT_TRUE(message->isVisible());
  QTest::keyClicks(content()->page(), QStringLiteral("typed"));
  settle();
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_FALSE(QFileInfo::exists(bPath));

  // Back in place, the note opens as usual.
  write("notes/B.note", noteWithText("beta again\n"));
  clickRow("notes/A.note");
  clickRow("notes/B.note");
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->editor()->textEdit()->toPlainText(), "beta again");
}

TEST_F(NotesRouteTest, TypingThenSwitchingNotesWritesTheFirstNotesDraft) {
  shell().show();
  clickRow("notes/A.note");
  type(QStringLiteral("!"));
  EXPECT_EQ(storedText("notes/A.note"), "alpha");  // not yet: the save waits 400 ms
  clickRow("notes/B.note");
  EXPECT_EQ(storedText("notes/A.note"), "alpha!");
  EXPECT_EQ(note("notes/A.note")->text(), text("notes/A.note"));
  EXPECT_EQ(storedText("notes/B.note"), "beta");
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->entry()->id, "notes/B.note");
  // Back on A, the editor shows what was written.
  clickRow("notes/A.note");
  EXPECT_EQ(editor()->editor()->textEdit()->toPlainText(), "alpha!");
}

TEST_F(NotesRouteTest, ShellFlushPointsWriteTheOpenDraft) {
  struct Case {
    const char* name;
    std::function<void(NotesRouteTest&)> flushPoint;
  };
  const std::vector<Case> cases = {
      {"trash switch", [](NotesRouteTest& t) { t.explorer()->toggleTrashView(); }},
      {"overview navigation", [](NotesRouteTest& t) { t.shell().prepareForOverviewNavigation(); }},
      {"shell teardown", [](NotesRouteTest& t) { t.shell().teardown(); }},
      {"shell destroyed", [](NotesRouteTest& t) { t.harness_.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh shell for each case (SetUp rewrites the notes).
    TearDown();
    SetUp();
    shell().show();
    clickRow("notes/A.note");
    type(QStringLiteral(" more"));
    c.flushPoint(*this);
    EXPECT_EQ(storedText("notes/A.note"), "alpha more");
  }
}

TEST_F(NotesRouteTest, TheContentPageFollowsTheExplorersTrashView) {
  // A second trashed note, so that the trash selection can move.
  write("notes/gone2.note", noteWithText("also trashed\n"));
  {
    NotesExplorerActions actions(&harness_->controller());
    actions.adopt(Actions::refreshNotes(Actions::notesStateOf(harness_->state())));
    actions.adopt(Actions::deleteNote(Actions::notesStateOf(harness_->state()), QStringLiteral("notes/gone2.note")));
  }
  settle();
  shell().show();
  clickRow("notes/A.note");
  ASSERT_EQ(harness_->state().trashNotes->size(), 2u);

  // The trash view focuses its first item: the page shows it read-only.
  explorer()->toggleTrashView();
  settle();
  ASSERT_EQ(content()->pageKind(), NotesContentPane::PageKind::nativeNote);
  ASSERT_NE(editor(), nullptr);
  EXPECT_TRUE(editor()->readOnlyLabelShown());
  const QString shownFirst = editor()->entry()->id;
  const NoteEntry& other = harness_->state().trashNotes->at(0).id == shownFirst ? harness_->state().trashNotes->at(1)
                                                                                  : harness_->state().trashNotes->at(0);
  const QString otherText = other.text().contains(QStringLiteral("also")) ? QStringLiteral("also trashed")
                                                                          : QStringLiteral("trashed");
  EXPECT_NE(editor()->editor()->textEdit()->toPlainText(), otherText);

  // Focusing another trashed note (as the trash folder overview does).
  explorer()->activateTrashNote(other.id);
  settle();
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->entry()->id, other.id);
  EXPECT_TRUE(editor()->readOnlyLabelShown());
  EXPECT_EQ(editor()->editor()->textEdit()->toPlainText(), otherText);

  // Back to the tree: the live note again, editable.
  explorer()->toggleTrashView();
  settle();
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->entry()->id, "notes/A.note");
  EXPECT_FALSE(editor()->readOnlyLabelShown());
}

TEST_F(NotesRouteTest, ExplorerMessagesBecomeTheShellsToast) {
  shell().show();
  explorer()->setClipboardReader([] { return std::optional<NotesClipboardSnapshot>(); });
  explorer()->pasteClipboardIntoFolder();
  EXPECT_TRUE(shell().isPlanMessageVisible());
  EXPECT_EQ(shell().visiblePlanMessage(), NotesMessages::pasteEmpty);
}

// The quick-create sheet's note and folder tiles ask for a name and create
// in the target folder, from the overview, before the notes route was ever
// shown; a blank name creates nothing.
TEST_F(NotesRouteTest, QuickCreateNoteAndFolderPromptsWorkFromTheOverview) {
  harness_.reset();
  WorkspaceState seed = seed_;
  seed.route = WorkspaceRoute::overview;
  harness_ = std::make_unique<ShellHarness>(seed);
  settle();
  ASSERT_EQ(explorer(), nullptr);
  auto prompts = std::make_shared<AnsweringPrompts>();
  auto* session = shell().findChild<NotesRouteSession*>();
  ASSERT_NE(session, nullptr);
  session->setPrompts(prompts);
  QStringList tiles;
  for (const auto& tile : testing_support::appModuleRegistry().quickCreateTiles()) tiles.append(tile.title);
  ASSERT_TRUE(tiles.contains(QStringLiteral("新建笔记")) && tiles.contains(QStringLiteral("新建目录")));

  prompts->answer = QString::fromUtf8("  新想法 ");
  session->promptCreateNote(&shell(), QStringLiteral("notes/docs"));
  prompts->answer = QString::fromUtf8("计划");
  session->promptCreateFolder(&shell(), std::nullopt);
  prompts->answer = QStringLiteral("   ");
  session->promptCreateNote(&shell(), kNotesRootId);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return note(QString::fromUtf8("notes/docs/新想法.note")) &&
           findNoteFolder(*harness_->state().folders, QString::fromUtf8("notes/计划"));
  }, 5000));
  EXPECT_EQ(prompts->titles.size(), 3);
  EXPECT_TRUE(QFileInfo(path(QString::fromUtf8("notes/docs/新想法.note"))).isFile());
  EXPECT_TRUE(QFileInfo(path(QString::fromUtf8("notes/计划"))).isDir());
  NotesModuleStorage::waitForAllQueuedWrites();
  QTest::qWait(50);
  int notes = 0;
  for (const auto& entry : *harness_->state().notes) notes += entry.fileName.endsWith(".note");
  EXPECT_EQ(notes, 3);  // A, B and the new one
  // The new note opened in the notes route; the folder changed no route.
  EXPECT_EQ(harness_->state().route, WorkspaceRoute::notes);
  EXPECT_EQ(harness_->state().activeNoteId, QString::fromUtf8("notes/docs/新想法.note"));
}

// 概览 → 快速创建 → 新建笔记 → a title → Enter, then typing: the note opens
// in the notes route with the caret in its body, and every key typed next
// is its text (none reopens the sheet or reaches the note open before).
TEST_F(NotesRouteTest, ANoteMadeFromTheQuickCreateSheetTakesTheTypingThatFollows) {
  harness_.reset();
  WorkspaceState seed = seed_;
  seed.route = WorkspaceRoute::overview;
  seed.activeNoteId = QStringLiteral("notes/A.note");
  harness_ = std::make_unique<ShellHarness>(seed);
  shell().show();
  shell().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shell()));
  settle();
  // The sheet runs its own event loop: its tile is clicked from inside it.
  QTimer::singleShot(0, [] {
    auto* sheet = qobject_cast<QuickCreateSheet*>(QApplication::activeModalWidget());
    ASSERT_NE(sheet, nullptr);
    for (auto* tile : sheet->findChildren<QPushButton*>(QStringLiteral("quickCreateTile"))) {
      if (tile->accessibleName() == QStringLiteral("新建笔记")) QTest::mouseClick(tile, Qt::LeftButton);
    }
  });
  QTest::mouseClick(shell().header()->quickCreateButton(), Qt::LeftButton);
  QLineEdit* title = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    title = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return title && title->objectName() == QStringLiteral("notesNameField");
  }, 5000));
  QTest::keyClicks(title, QStringLiteral("Morning log"));
  QTest::keyClick(title, Qt::Key_Return);
  // Typed at once, before the note exists, where the keyboard was before
  // the dialog (the 快速创建 button; a space there reopened the sheet).
  QWidget* before = shell().focusWidget() ? shell().focusWidget() : &shell();
  QTest::keyClicks(before, QStringLiteral("first "));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return harness_->state().route == WorkspaceRoute::notes && editor() && editor()->entry() &&
           editor()->entry()->title == QStringLiteral("Morning log") &&
           shell().focusWidget() == editor()->editor()->textEdit();
  }, 5000));
  // The window system gives the window back the keyboard when the dialog
  // closes (the offscreen platform leaves that to the test).
  shell().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shell()));
  ASSERT_EQ(QApplication::focusWidget(), editor()->editor()->textEdit());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("words here"));
  settle();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(editor()->editor()->textEdit()->toPlainText(), QStringLiteral("first words here"));
  shell().flushModules();
  EXPECT_EQ(storedText(QStringLiteral("notes/Morning log.note")), QStringLiteral("first words here"));
  EXPECT_EQ(storedText("notes/A.note"), QStringLiteral("alpha"));
}

// The explorer's search field and the shell's shared search query are one:
// typing in the notes pane sets the query the overview filters by, and a
// query set elsewhere shows in the notes pane.
TEST_F(NotesRouteTest, ExplorerSearchIsTheShellsSharedQuery) {
  ASSERT_NE(explorer(), nullptr);
  QTest::keyClicks(explorer()->searchField(), "alp");
  EXPECT_EQ(shell().searchQuery(), "alp");
  shell().searchField()->setText("beta ");
  EXPECT_EQ(explorer()->searchField()->text(), "beta ");
  EXPECT_EQ(shell().searchQuery(), "beta");
  // Matched off the UI thread; B.note is found by its text.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explorer()->searchPending(); }, 10000));
  ASSERT_EQ(explorer()->searchResultsView()->results().size(), 1u);
  EXPECT_EQ(explorer()->searchResultsView()->results()[0].id, "notes/B.note");
  EXPECT_EQ(explorer()->searchResultsView()->results()[0].matchRank, 4);
  explorer()->searchField()->clear();
  EXPECT_EQ(shell().searchQuery(), "");
}

// The search texts of every note are held while the explorer is on
// screen: another route's rail click lets them go, a notes change while
// it is hidden builds nothing, the click back builds them again, and the
// search finds what the notes hold. (Under 64 changed notes the index is
// filled by the search itself, so the root gets more.)
TEST_F(NotesRouteTest, TheSearchTextsAreHeldOnlyWhileTheExplorerIsShown) {
  for (int i = 0; i < 70; ++i) write(QStringLiteral("notes/bulk/n%1.note").arg(i), noteWithText("bulk\n"));
  shell().resize(1280, 720);
  shell().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell()));
  NotesExplorerPane* pane = explorer();
  ASSERT_NE(pane, nullptr);
  QTest::mouseClick(pane->refreshButton(), Qt::LeftButton);
  // A.note, B.note, docs/readme.md and the 70 (the trashed note is not searched).
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->searchIndexReady() && pane->searchIndexSize() == 73; }, 10000));

  QTest::mouseClick(shell().rail()->buttonFor(WorkspaceRoute::boards), Qt::LeftButton);
  ASSERT_EQ(harness_->state().route, WorkspaceRoute::boards);
  EXPECT_FALSE(pane->isVisible());
  EXPECT_EQ(pane->searchIndexSize(), 0);
  write("notes/C.note", noteWithText("gamma beta\n"));
  QFuture<void> refreshed = pane->refreshNotesDirectory();
  ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, 10000));
  settle();
  ASSERT_NE(note("notes/C.note"), nullptr);
  pane->searchQueue().enqueue([] {}).waitForFinished();
  EXPECT_EQ(pane->searchIndexSize(), 0);

  QTest::mouseClick(shell().rail()->buttonFor(WorkspaceRoute::notes), Qt::LeftButton);
  ASSERT_EQ(explorer(), pane);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->searchIndexReady() && pane->searchIndexSize() == 74; }, 10000));
  QTest::keyClicks(pane->searchField(), "beta");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->searchPending(); }, 10000));
  const std::vector<NotesSearchResult>& hits = pane->searchResultsView()->results();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].id, "notes/B.note");
  EXPECT_EQ(hits[1].id, "notes/C.note");
  EXPECT_EQ(hits[1].matchRank, 4);
  EXPECT_EQ(hits[1].snippet, std::optional<QString>(QStringLiteral("gamma beta")));
  pane->searchField()->clear();
}

// --- editor media through the real route ---

// The paths of the embeds of a stored note, in order ("image" sources,
// "video" paths, custom payload paths).
QStringList embedPaths(const Json& delta) {
  QStringList paths;
  for (const auto& op : delta) {
    if (!op.contains("insert") || !op["insert"].is_object()) continue;
    const Json& insert = op["insert"];
    if (insert.contains("image")) paths << QString::fromStdString(insert["image"].get<std::string>());
    if (insert.contains("video")) paths << QString::fromStdString(insert["video"].get<std::string>());
    if (insert.contains("custom")) {
      const Json payload = payloadFromNodeData(QString::fromStdString(insert["custom"].get<std::string>()));
      paths << QString::fromStdString(payload.value("path", std::string()));
    }
  }
  return paths;
}

class NotesRouteMediaTest : public NotesRouteTest {
 public:
  // A.note holds "ab", an image of its own, "c".
  void SetUp() override {
    NotesRouteTest::SetUp();
    // Each row starts from the same files (the rows share the temporary root).
    for (const char* folder : {"notes/A.note.assets", "notes/B.note.assets", "notes/docs/A.note.assets", "outside"}) {
      QDir(path(folder)).removeRecursively();
    }
    QImage png(6, 6, QImage::Format_RGB32);
    png.fill(Qt::red);
    QDir().mkpath(path("notes/A.note.assets"));
    png.save(path("notes/A.note.assets/p.png"));
    NoteDocument doc;
    doc.blocks.push_back(std::make_shared<ParagraphBlock>(
        "p1", Json::array({Json{{"insert", "ab"}},
                           Json{{"insert", notesEditorImageAttachmentInsertMap("A.note.assets\\p.png", QStringLiteral("img"))}},
                           Json{{"insert", "c\n"}}})));
    write("notes/A.note", NoteFileCodec::serializeNoteDocument(doc));
    refresh();
    shell().show();
    shell().activateWindow();
    clickRow("notes/A.note");
  }
  void TearDown() override {
    QApplication::clipboard()->clear();
    NotesRouteTest::TearDown();
  }
  void refresh() {
    ASSERT_NE(explorer(), nullptr);
    QFuture<void> done = explorer()->refreshNotesDirectory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 5000));
    settle();
  }
  QString file(const QString& relative) const { return path(relative); }
  InlineRichTextBlockEditor* textEditor() { return editor() ? editor()->editor() : nullptr; }
  void key(int keyCode) { QTest::keyClick(textEditor()->textEdit(), static_cast<Qt::Key>(keyCode), Qt::ControlModifier); }
  void caret(int at) { textEditor()->setSelection(at, at); }
  // Files dropped from the desktop onto the text, as a drag would bring them.
  void dropOnEditor(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QWidget* viewport = textEditor()->textEdit()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor() && !editor()->importBusy(); }, 5000));
  }
  // The open note's draft written, the files settled (attachments the note
  // no longer names are pruned by the write).
  void save() {
    editor()->flushActiveNoteDraft();
    NotesModuleStorage::waitForAllQueuedWrites();
  }
  QStringList assets(const QString& note) {
    return QDir(path(note + ".assets")).entryList(QDir::Files, QDir::Name);
  }
  Json storedDelta(const QString& note) {
    const NoteDocument doc = NoteFileCodec::noteDocumentForContent(true, text(note));
    const auto* paragraph = doc.blocks.empty() ? nullptr : doc.blocks.front()->as<ParagraphBlock>();
    return paragraph ? paragraph->delta : Json::array();
  }
  QString toast() { return shell().isPlanMessageVisible() ? shell().visiblePlanMessage() : QString(); }
};

// Every way a file reaches a note through the program's own route and
// shell: the editor's hooks are those the notes route installs. Each row
// checks the stored document's embeds, the attachment folders and the toast.
TEST_F(NotesRouteMediaTest, FilesReachNotesThroughTheRealRoute) {
  struct Case {
    const char* name;
    std::function<void(NotesRouteMediaTest&)> act;
    QString note;  // whose document is checked
    QStringList embeds;
    QStringList assetsA;
    QStringList assetsB;
    QString toast;
  };
  const QString pastedPng = QStringLiteral("pasted-image-");
  const std::vector<Case> cases = {
      {"file drop",
       [](NotesRouteMediaTest& t) {
         testing_support::writeText(t.file("outside/report.pdf"), "pdf");
         QImage(4, 4, QImage::Format_RGB32).save(t.file("outside/shot.png"));
         t.caret(4);
         t.dropOnEditor({QUrl::fromLocalFile(t.file("outside/shot.png")), QUrl::fromLocalFile(t.file("outside/report.pdf"))});
       },
       "notes/A.note",
       {"A.note.assets\\p.png", "A.note.assets\\shot.png", "A.note.assets\\report.pdf"},
       {"p.png", "report.pdf", "shot.png"},
       {},
       ""},
      {"empty drop",
       [](NotesRouteMediaTest& t) {
         QDir().mkpath(t.file("outside/empty"));
         t.dropOnEditor({QUrl::fromLocalFile(t.file("outside/empty"))});
       },
       "notes/A.note",
       {"A.note.assets\\p.png"},
       {"p.png"},
       {},
       QString::fromUtf8("当前拖拽内容里没有可插入笔记的文件。")},
      {"png paste",
       [](NotesRouteMediaTest& t) {
         QImage image(5, 5, QImage::Format_RGB32);
         image.fill(Qt::blue);
         auto* data = new QMimeData;
         data->setImageData(image);
         QApplication::clipboard()->setMimeData(data);
         t.caret(0);
         t.key(Qt::Key_V);
       },
       "notes/A.note",
       {"A.note.assets\\pasted-image-*", "A.note.assets\\p.png"},
       {"p.png", "pasted-image-*"},
       {},
       ""},
      {"embed copy and paste",
       [](NotesRouteMediaTest& t) {
         t.caret(3);  // just after the image
         t.key(Qt::Key_C);
         t.caret(0);
         t.key(Qt::Key_V);
       },
       "notes/A.note",
       {"A.note.assets\\p.png", "A.note.assets\\p.png"},
       {"p.png"},
       {},
       ""},
      {"embed cut and paste",
       [](NotesRouteMediaTest& t) {
         t.caret(3);
         t.key(Qt::Key_X);
         t.save();  // the note is written without the image meanwhile
         t.caret(0);
         t.key(Qt::Key_V);
       },
       "notes/A.note",
       {"A.note.assets\\p.png"},
       {"p.png"},
       {},
       ""},
      {"cut and paste into another note",
       [](NotesRouteMediaTest& t) {
         t.caret(3);
         t.key(Qt::Key_X);
         t.clickRow("notes/B.note");  // A is written without the image
         t.caret(0);
         t.key(Qt::Key_V);
       },
       "notes/B.note",
       {"B.note.assets\\p.png"},
       {"p.png"},  // held while the clipboard still holds the cut image
       {"p.png"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_NE(textEditor(), nullptr);
    // The editor of the real route has the media hooks installed.
    ASSERT_TRUE(textEditor()->onImportClipboardImage && textEditor()->onInsertFiles && textEditor()->onDropFiles &&
                textEditor()->onImportReferencedFile);
    c.act(*this);
    EXPECT_EQ(toast(), c.toast);
    ASSERT_EQ(editor()->entry()->id, c.note);
    save();
    QStringList embeds = embedPaths(storedDelta(c.note));
    QStringList assetsA = assets("notes/A.note");
    QStringList assetsB = assets("notes/B.note");
    // Pasted images carry a time in their name.
    for (QStringList* list : {&embeds, &assetsA, &assetsB}) {
      for (QString& name : *list) {
        if (name.contains(pastedPng)) name = name.left(name.indexOf(pastedPng) + pastedPng.size()) + "*";
      }
    }
    EXPECT_EQ(embeds, c.embeds);
    EXPECT_EQ(assetsA, c.assetsA);
    EXPECT_EQ(assetsB, c.assetsB);
    // The editor shows the embeds it stored.
    EXPECT_EQ(embedPaths(textEditor()->currentDelta()), embedPaths(storedDelta(c.note)));
  }
}

// Moving or renaming the open note just after typing (its 400 ms save not
// yet due) keeps what was typed; text typed while the move runs follows
// the note to its new name.
TEST_F(NotesRouteMediaTest, TreeOperationsRightAfterTypingKeepTheText) {
  // Moved by a drop in the tree 50 ms after typing.
  caret(5);
  QTest::keyClicks(textEditor()->textEdit(), "XY");
  QFuture<void> moved = explorer()->moveExplorerSelectionToFolder({ExplorerIds::note("notes/A.note")}, "notes/docs");
  // Typed while the files move.
  QTest::keyClicks(textEditor()->textEdit(), "Z");
  ASSERT_TRUE(QTest::qWaitFor([&] { return moved.isFinished(); }, 5000));
  settle();
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->entry()->id, "notes/docs/A.note");
  EXPECT_EQ(textEditor()->selectionBase(), 7);  // the caret stays where it was
  save();
  EXPECT_EQ(NoteEditorDelta::editorPlainText(storedDelta("notes/docs/A.note")), "abcXYZ");
  EXPECT_EQ(embedPaths(storedDelta("notes/docs/A.note")), QStringList{"A.note.assets\\p.png"});
  EXPECT_FALSE(exists("notes/A.note"));

  // Renamed through the explorer's dialog right after typing.
  auto prompts = std::make_shared<AnsweringPrompts>();
  prompts->answer = QStringLiteral("B");
  explorer()->setPrompts(prompts);
  QTest::keyClicks(textEditor()->textEdit(), "!");
  QFuture<void> renamed = explorer()->promptRenameNote("notes/docs/A.note");
  ASSERT_TRUE(QTest::qWaitFor([&] { return renamed.isFinished(); }, 5000));
  settle();
  ASSERT_EQ(editor()->entry()->id, "notes/docs/B.note");
  save();
  EXPECT_TRUE(storedText("notes/docs/B.note").endsWith("cXYZ!"));
  EXPECT_EQ(embedPaths(storedDelta("notes/docs/B.note")), QStringList{"B.note.assets\\p.png"});
  EXPECT_EQ(assets("notes/docs/B.note"), QStringList{"p.png"});
  // The renamed row is the one selected row.
  EXPECT_EQ(explorer()->selection().ids, QStringList{ExplorerIds::note("notes/docs/B.note")});
}

// A root of a few thousand notes: the rename, the clicks and the saves of the
// route change what they name and leave every other record as it was.
class NotesRouteManyNotesTest : public NotesRouteMediaTest {
 public:
  static constexpr int kFolders = 6;
  static constexpr int kPerFolder = 500;
  void SetUp() override {
    for (int f = 0; f < kFolders; ++f) {
      for (int n = 0; n < kPerFolder; ++n) {
        write(QStringLiteral("notes/f%1/n%2.note").arg(f).arg(n, 4, 10, QLatin1Char('0')),
              noteWithText(QStringLiteral("note %1 of folder %2\n").arg(n).arg(f).toUtf8().constData()));
      }
    }
    NotesRouteMediaTest::SetUp();
  }
  // The record of every note but `except`, in the list's order, by the fields
  // a rename could touch.
  static QStringList recordsBut(const NoteList& notes, const QString& except) {
    QStringList out;
    for (const NoteEntry& n : notes) {
      if (n.id == except) continue;
      out << (n.id + '|' + n.folderId + '|' + n.title + '|' + n.fileName + '|' + n.updatedAt + '|' +
              QString::number(n.starred));
    }
    return out;
  }
  // Right-clicks a note row and picks the menu's entry, as a user would.
  void chooseFromRowMenu(const QString& noteId, const QString& label) {
    const QRect r = explorer()->treeView()->itemRect(ExplorerIds::note(noteId));
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(explorer()->treeView()->viewport(), Qt::RightButton, Qt::NoModifier, r.center());
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
      }
      return menu != nullptr;
    }, 3000));
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->text() == label) chosen = a;
    }
    ASSERT_NE(chosen, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(chosen).center());
    settle();
  }
};

TEST_F(NotesRouteManyNotesTest, RenameByTheRowMenuChangesThatNoteOnlyAndTheSearchFindsTheNewName) {
  ASSERT_EQ(harness_->state().notes->size(), static_cast<std::size_t>(kFolders * kPerFolder + 3));
  const SharedList<NoteEntry> before = harness_->state().notes;
  const SharedList<NoteFolder> foldersBefore = harness_->state().folders;
  const QStringList othersBefore = recordsBut(*before, "notes/A.note");
  const QString untouched = text("notes/f3/n0123.note");

  // The row's menu, "重命名", the typed name and Enter.
  chooseFromRowMenu("notes/A.note", QStringLiteral("重命名"));
  QLineEdit* field = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (field = explorer()->findChild<QLineEdit*>("notesNameField")) != nullptr; },
                              3000));
  EXPECT_EQ(field->selectedText(), "A");
  QTest::keyClicks(field, QStringLiteral("Weekly"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return note("notes/Weekly.note") != nullptr; }, 10000));
  settle();

  const WorkspaceState& after = harness_->state();
  // The renamed record leads the list; every other is as it was, in its order.
  EXPECT_EQ(after.notes->front().id, "notes/Weekly.note");
  EXPECT_EQ(note("notes/A.note"), nullptr);
  EXPECT_EQ(recordsBut(*after.notes, "notes/Weekly.note"), othersBefore);
  EXPECT_EQ(after.folders, foldersBefore);  // the folders list is the same object
  // The other records were not copied: the new list holds the old list's
  // chunks but the one or two the rename touched.
  std::size_t sharedChunks = 0;
  for (std::size_t a = 0; a < after.notes->chunkCount(); ++a) {
    for (std::size_t b = 0; b < before->chunkCount(); ++b) {
      if (after.notes->chunk(a) == before->chunk(b)) {
        ++sharedChunks;
        break;
      }
    }
  }
  EXPECT_GE(before->chunkCount(), 10u);
  EXPECT_GE(sharedChunks + 2, before->chunkCount());
  EXPECT_EQ(text("notes/f3/n0123.note"), untouched);
  // The file, its attachment folder and its references follow the name.
  EXPECT_FALSE(exists("notes/A.note"));
  EXPECT_EQ(NoteEditorDelta::editorPlainText(storedDelta("notes/Weekly.note")).remove(QChar::ObjectReplacementCharacter),
            "abc");
  EXPECT_EQ(embedPaths(storedDelta("notes/Weekly.note")), QStringList{"Weekly.note.assets\\p.png"});
  EXPECT_EQ(assets("notes/Weekly.note"), QStringList{"p.png"});
  // The open note follows, and its row is the one selected row.
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->entry()->id, "notes/Weekly.note");
  EXPECT_EQ(explorer()->selection().ids, QStringList{ExplorerIds::note("notes/Weekly.note")});

  // The search finds the note by its new name, and not by the old one.
  QTest::keyClicks(explorer()->searchField(), QStringLiteral("Weekly"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explorer()->searchPending(); }, 10000));
  ASSERT_EQ(explorer()->searchResultsView()->results().size(), 1u);
  EXPECT_EQ(explorer()->searchResultsView()->results()[0].id, "notes/Weekly.note");
  explorer()->searchField()->clear();
  settle();

  // A name another note holds gives the next free one; that note keeps its
  // name and text.
  chooseFromRowMenu("notes/Weekly.note", QStringLiteral("重命名"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return (field = explorer()->findChild<QLineEdit*>("notesNameField")) != nullptr; },
                              3000));
  const SharedList<NoteEntry> renamed = harness_->state().notes;
  QTest::keyClicks(field, QStringLiteral("B"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return note("notes/B 2.note") != nullptr; }, 10000));
  settle();
  EXPECT_EQ(storedText("notes/B.note"), "beta");
  EXPECT_EQ(harness_->state().notes->front().id, "notes/B 2.note");
  EXPECT_EQ(recordsBut(*harness_->state().notes, "notes/B 2.note"), recordsBut(*renamed, "notes/Weekly.note"));
  EXPECT_EQ(embedPaths(storedDelta("notes/B 2.note")), QStringList{"B 2.note.assets\\p.png"});
}

// The search texts are being built (the route was just shown again) when a
// note is renamed: the rename does not wait for the build, the build waits
// for the rename's step, and the search then finds the note by its new name.
TEST_F(NotesRouteManyNotesTest, ARenameWhileTheSearchTextsAreBuiltGoesFirstAndTheSearchFindsTheNewName) {
  shell().resize(1280, 720);
  shell().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell()));
  NotesExplorerPane* pane = explorer();
  ASSERT_NE(pane, nullptr);
  // Another edit's step runs and holds the build that showing the route
  // again starts (every text: a hidden explorer let them go).
  struct LongHold {
    std::chrono::milliseconds usual = foreground_work::holdLimit();
    LongHold() { foreground_work::setHoldLimit(std::chrono::minutes(5)); }
    ~LongHold() { foreground_work::setHoldLimit(usual); }
  } longHold;
  std::optional<foreground_work::Scope> otherEdit(std::in_place);
  QTest::mouseClick(shell().rail()->buttonFor(WorkspaceRoute::boards), Qt::LeftButton);
  QTest::mouseClick(shell().rail()->buttonFor(WorkspaceRoute::notes), Qt::LeftButton);
  ASSERT_EQ(explorer(), pane);
  EXPECT_TRUE(QTest::qWaitFor([] { return foreground_work::waitingThreads() > 0; }, 10000));

  // The row's menu, "重命名", the typed name and Enter: done while the build waits.
  chooseFromRowMenu("notes/A.note", QStringLiteral("重命名"));
  QLineEdit* field = nullptr;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return (field = explorer()->findChild<QLineEdit*>("notesNameField")) != nullptr; }, 3000));
  if (field) {
    QTest::keyClicks(field, QStringLiteral("Weekly"));
    QTest::keyClick(field, Qt::Key_Return);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return note("notes/Weekly.note") != nullptr; }, 10000));
  settle();
  EXPECT_GT(foreground_work::waitingThreads(), 0);
  EXPECT_FALSE(pane->searchIndexReady());
  EXPECT_TRUE(exists("notes/Weekly.note"));
  EXPECT_FALSE(exists("notes/A.note"));
  EXPECT_EQ(harness_->state().notes->front().id, "notes/Weekly.note");

  // Typed while the texts are still being built: the hits come once the
  // other edit ends and the build is done.
  QTest::keyClicks(pane->searchField(), QStringLiteral("Weekly"));
  EXPECT_TRUE(pane->searchPending());
  otherEdit.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->searchPending(); }, 20000));
  const std::vector<NotesSearchResult>& hits = pane->searchResultsView()->results();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].id, "notes/Weekly.note");
  EXPECT_TRUE(QTest::qWaitFor([&] { return pane->searchIndexReady(); }, 20000));
  EXPECT_EQ(pane->searchIndexSize(), kFolders * kPerFolder + 3);
  pane->searchField()->clear();
}

// Clicking a note and a folder's chevron changes the selection and open
// folders only: the lists stay the same objects. A save replaces the one
// record's text; the other records and lists are as they were.
TEST_F(NotesRouteManyNotesTest, ClicksKeepTheListsAndASaveChangesTheOneRecord) {
  const SharedList<NoteEntry> notes = harness_->state().notes;
  const SharedList<NoteFolder> folders = harness_->state().folders;
  clickRow("notes/B.note");
  EXPECT_EQ(harness_->state().activeNoteId, "notes/B.note");
  const QRect chevron = explorer()->treeView()->chevronRect(ExplorerIds::folder("notes/f2"));
  ASSERT_FALSE(chevron.isEmpty());
  QTest::mouseClick(explorer()->treeView()->viewport(), Qt::LeftButton, Qt::NoModifier, chevron.center());
  settle();
  EXPECT_TRUE(harness_->state().openFolders->size() > 0);
  EXPECT_NE(std::find(harness_->state().openFolders->begin(), harness_->state().openFolders->end(), "notes/f2"),
            harness_->state().openFolders->end());
  EXPECT_FALSE(explorer()->treeView()->itemRect(ExplorerIds::note("notes/f2/n0007.note")).isEmpty());
  QTest::mouseClick(explorer()->treeView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    explorer()->treeView()->chevronRect(ExplorerIds::folder("notes/f2")).center());
  settle();
  EXPECT_EQ(std::find(harness_->state().openFolders->begin(), harness_->state().openFolders->end(), "notes/f2"),
            harness_->state().openFolders->end());
  EXPECT_EQ(harness_->state().notes, notes);
  EXPECT_EQ(harness_->state().folders, folders);

  // Typed into B and saved: only B's record and file change.
  const QStringList othersBefore = recordsBut(*notes, "notes/B.note");
  ASSERT_NE(editor(), nullptr);
  textEditor()->setSelection(4, 4);
  QTest::keyClicks(textEditor()->textEdit(), "!");
  save();
  EXPECT_EQ(storedText("notes/B.note"), "beta!");
  EXPECT_EQ(note("notes/B.note")->text(), text("notes/B.note"));
  EXPECT_EQ(recordsBut(*harness_->state().notes, "notes/B.note"), othersBefore);
  EXPECT_EQ(harness_->state().folders, folders);
}

// A note save that fails on the disk stays on the shell's problem bar in
// Chinese; the text stays in the workspace and the next flush point writes
// it once the folder is writable again, which takes the bar away.
TEST_F(NotesRouteTest, AFailedNoteSaveStaysOnTheBarAndTheNextFlushWritesTheText) {
  shell().show();
  clickRow("notes/A.note");
  const QString notesFolder = path("notes");
  StorageFs::setBeforeWriteHook([notesFolder](const QString& target) {
    if (target.startsWith(notesFolder)) {
      StorageFs::throwOsError(QStringLiteral("Cannot open file"), target, EROFS);
    }
  });
  type(QStringLiteral(" typed"));
  testing_support::FakeShellTimer* draft = harness_->timers.lastWithInterval(400);
  ASSERT_NE(draft, nullptr);
  draft->fire();
  NotesModuleStorage::waitForAllQueuedWrites();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shell().visibleProblemText().isEmpty(); }, 5000));
  EXPECT_EQ(shell().visibleProblemText(), QStringLiteral("保存失败，更改尚未写入磁盘：数据目录只读"));
  // Every file that failed is listed on a line of its own: the note and
  // its sidecar.
  const QStringList detailLines = shell().problemBar()->detailsText().split(QLatin1Char('\n'));
  EXPECT_TRUE(detailLines.contains(path("notes/A.note"))) << detailLines.join('|').toStdString();
  EXPECT_TRUE(detailLines.contains(path("notes/A.note.meta.json"))) << detailLines.join('|').toStdString();
  EXPECT_EQ(storedText("notes/A.note"), "alpha");
  EXPECT_EQ(note("notes/A.note")->text().contains(QStringLiteral("typed")), true);

  // Writable again; nothing more is typed. The trash switch is a flush
  // point: the text is written and the bar goes.
  StorageFs::setBeforeWriteHook(nullptr);
  QTest::mouseClick(explorer()->findChild<QToolButton*>(QStringLiteral("notesViewSwitch")), Qt::LeftButton);
  NotesModuleStorage::waitForAllQueuedWrites();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell().visibleProblemText().isEmpty(); }, 5000));
  EXPECT_EQ(storedText("notes/A.note"), "alpha typed");
}

// Folder and note operations while the disk refuses writes: the bar says
// so until a later tree operation succeeds, and the explorer's own toast
// names the reason in Chinese.
TEST_F(NotesRouteTest, AFailedTreeOperationStaysOnTheBarUntilOneSucceeds) {
  shell().show();
  auto prompts = std::make_shared<AnsweringPrompts>();
  explorer()->setPrompts(prompts);
  const QString notesFolder = path("notes");
  StorageFs::setBeforeWriteHook([notesFolder](const QString& target) {
    if (target.startsWith(notesFolder)) StorageFs::throwOsError(QStringLiteral("Cannot open file"), target, ENOSPC);
  });
  prompts->answer = QStringLiteral("plan");
  QFuture<void> folder = explorer()->promptCreateFolder(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return folder.isFinished(); }, 5000));
  settle();
  EXPECT_EQ(shell().visibleProblemText(), QStringLiteral("保存失败，更改尚未写入磁盘：磁盘已满"));
  QFuture<void> note = explorer()->promptCreateNote(kNotesRootId);
  ASSERT_TRUE(QTest::qWaitFor([&] { return note.isFinished(); }, 5000));
  settle();
  EXPECT_EQ(shell().visiblePlanMessage(), QStringLiteral("新建失败：磁盘已满"));
  EXPECT_EQ(shell().visibleProblemText(), QStringLiteral("保存失败，更改尚未写入磁盘：磁盘已满"));
  StorageFs::setBeforeWriteHook(nullptr);

  QFuture<void> again = explorer()->promptCreateFolder(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return again.isFinished(); }, 5000));
  settle();
  EXPECT_TRUE(shell().visibleProblemText().isEmpty());
  EXPECT_TRUE(QFileInfo(path(QStringLiteral("notes/plan"))).isDir());
}

// A note made from the explorer's menu or the quick-create tile takes the
// keyboard in its editor: the next keystrokes are its text.
TEST_F(NotesRouteTest, ANewNoteTakesTheKeyboard) {
  shell().show();
  shell().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shell()));
  auto prompts = std::make_shared<AnsweringPrompts>();
  auto* session = shell().findChild<NotesRouteSession*>();
  ASSERT_NE(session, nullptr);
  session->setPrompts(prompts);
  explorer()->setPrompts(prompts);
  struct Case {
    const char* name;
    QString title;
    std::function<QFuture<void>()> create;
  };
  const std::vector<Case> cases = {
      {"explorer", QStringLiteral("周报"), [&] { return explorer()->promptCreateNote(kNotesRootId); }},
      {"quick create", QStringLiteral("灵感"), [&] {
         session->promptCreateNote(&shell(), QStringLiteral("notes/docs"));
         return QtFuture::makeReadyFuture();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    explorer()->searchField()->setFocus();
    prompts->answer = c.title;
    QFuture<void> made = c.create();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return made.isFinished() && editor() && editor()->entry() && editor()->entry()->title == c.title;
    }, 5000));
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor()->editor()->textEdit(); }, 2000));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("first line"));
    EXPECT_EQ(editor()->editor()->textEdit()->toPlainText(), QStringLiteral("first line"));
  }
}

// The tree/trash switch stays on its spot: a second click there goes back.
TEST_F(NotesRouteTest, TheTreeTrashSwitchStaysWhereItWasClicked) {
  shell().show();
  auto* toggle = explorer()->findChild<QToolButton*>(QStringLiteral("notesViewSwitch"));
  ASSERT_NE(toggle, nullptr);
  settle();
  const QPoint spot = toggle->mapTo(&shell(), toggle->rect().center());
  QTest::mouseClick(toggle, Qt::LeftButton);
  settle();
  ASSERT_TRUE(explorer()->trashView());
  EXPECT_EQ(toggle->mapTo(&shell(), toggle->rect().center()), spot);
  QWidget* under = shell().childAt(spot);
  ASSERT_NE(under, nullptr);
  QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(&shell(), spot));
  settle();
  EXPECT_FALSE(explorer()->trashView());
  EXPECT_EQ(toggle->mapTo(&shell(), toggle->rect().center()), spot);
}

// Notes are plain files other programs open. With a note open and nothing
// typed, another program appends a line to its file: the editor shows it,
// and what is typed next is saved with it. With typing not saved yet, the
// save writes the editor's text and keeps the other program's file beside
// the note, and the problem bar says so. Nothing of either side is lost.
TEST_F(NotesRouteTest, AnOpenNoteChangedByAnotherProgramLosesNothing) {
  NotesOutsideVersions::take();
  shell().show();
  clickRow("notes/A.note");
  ASSERT_NE(editor(), nullptr);
  QTextEdit* body = editor()->editor()->textEdit();
  auto appendOutside = [&](const QByteArray& line) {
    QFile file(path("notes/A.note"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(line);
  };
  auto saveDraft = [&] {
    testing_support::FakeShellTimer* draft = harness_->timers.lastWithInterval(400);
    ASSERT_NE(draft, nullptr);
    draft->fire();
    NotesModuleStorage::waitForAllQueuedWrites();
  };
  auto keptCopies = [&] {
    return QDir(path("notes")).entryList({QStringLiteral("A.note.unreadable-*")}, QDir::Files);
  };

  // Untouched: the editor shows the file as the other program left it.
  appendOutside("\nline from another program\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return body->toPlainText().contains("line from another program"); }, 5000));
  body->setFocus();
  QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(body, QStringLiteral(" typed after"));
  saveDraft();
  EXPECT_TRUE(storedText("notes/A.note").contains(QStringLiteral("line from another program")));
  EXPECT_TRUE(storedText("notes/A.note").contains(QStringLiteral("typed after")));
  EXPECT_EQ(keptCopies(), QStringList{});

  // Typed but not saved yet when the other program writes: the typing is
  // written, the other version kept beside the note and told.
  QTest::keyClicks(body, QStringLiteral(" mine"));
  appendOutside("\nsecond program line\n");
  const QString theirs = text("notes/A.note");
  settle();
  EXPECT_TRUE(body->toPlainText().endsWith(QStringLiteral("typed after mine")));
  saveDraft();
  EXPECT_TRUE(storedText("notes/A.note").contains(QStringLiteral("typed after mine")));
  const QStringList kept = keptCopies();
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(text("notes/" + kept.front()), theirs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shell().visibleProblemText().isEmpty(); }, 5000));
  EXPECT_EQ(shell().visibleProblemText(),
            QStringLiteral("笔记“A”已被其他程序修改：已保存此处的内容，另一版本另存为 ") + kept.front());
  EXPECT_TRUE(shell().problemBar()->detailsText().contains(path("notes/" + kept.front())));

  // Changed while another route was shown: back on the notes route, the
  // untouched editor shows it.
  harness_->controller().setRoute(WorkspaceRoute::overview);
  settle();
  appendOutside("\nwritten while away\n");
  harness_->controller().setRoute(WorkspaceRoute::notes);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return editor() && editor()->editor()->textEdit()->toPlainText().contains("written while away");
  }, 5000));
  EXPECT_EQ(keptCopies().size(), 1);
}

// A text file open with the keyboard in its field (each change is saved at
// once): another program's change shows in the field with the caret where
// it was, and the next key saves both; nothing is kept aside.
TEST_F(NotesRouteTest, AnOpenTextFileShowsAnotherProgramsChangeWhileItHasTheKeyboard) {
  shell().show();
  shell().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shell()));
  clickRow("notes/docs");
  clickRow("notes/docs/readme.md");
  ASSERT_EQ(content()->pageKind(), NotesContentPane::PageKind::textFile);
  auto* field = content()->page()->findChild<QPlainTextEdit*>(QStringLiteral("notesExternalContentField"));
  ASSERT_NE(field, nullptr);
  QTest::mouseClick(field->viewport(), Qt::LeftButton);
  QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
  ASSERT_TRUE(field->hasFocus());
  {
    QFile file(path("notes/docs/readme.md"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\nadded elsewhere");
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->toPlainText() == QStringLiteral("read me\nadded elsewhere"); }, 5000));
  QTest::keyClicks(field, QStringLiteral("!"));
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_EQ(text("notes/docs/readme.md"), QStringLiteral("read me!\nadded elsewhere"));
  EXPECT_EQ(QDir(path("notes/docs")).entryList({QStringLiteral("readme.md.unreadable-*")}, QDir::Files),
            QStringList{});
}

// Notes typed in while another program writes their files. Each case has a
// note of its own: a native note (saved by its draft timer) or a markdown
// file (saved at every key), opened by a click in the tree.
class NotesRouteOutsideWriteTest : public NotesRouteTest {
 public:
  static constexpr int kCases = 8;
  void SetUp() override {
    for (int i = 0; i < kCases; ++i) {
      if (i % 2 == 0) {
        write(QStringLiteral("notes/t%1.note").arg(i), noteWithText("start\n"));
      } else {
        write(QStringLiteral("notes/t%1.md").arg(i), QStringLiteral("start\n"));
      }
    }
    const QByteArray bom("\xEF\xBB\xBF", 3);
    testing_support::writeBytes(path("notes/bom.md"), bom + "# BOM md\n\nbom line\n");
    testing_support::writeBytes(path("notes/crlf.md"), "one\r\ntwo\r\n");
    testing_support::writeBytes(path("notes/nbsp.md"), "a\xC2\xA0" "b\n");
    NotesRouteTest::SetUp();
    NotesOutsideVersions::take();
    shell().show();
    shell().activateWindow();
  }
  void TearDown() override {
    NotesModuleStorage::setBeforeReplaceHook(nullptr);
    NotesRouteTest::TearDown();
  }

  // The widget that takes the typing of the open note.
  QWidget* typingTarget() {
    if (content()->pageKind() == NotesContentPane::PageKind::nativeNote) return editor()->editor()->textEdit();
    return content()->page()->findChild<QPlainTextEdit*>(QStringLiteral("notesExternalContentField"));
  }
  QString shownText() {
    QWidget* target = typingTarget();
    if (auto* rich = qobject_cast<QTextEdit*>(target)) return rich->toPlainText();
    return qobject_cast<QPlainTextEdit*>(target)->toPlainText();
  }
  void typeAtEnd(const QString& text) {
    QWidget* target = typingTarget();
    ASSERT_NE(target, nullptr);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(target, text);
  }
  // The active timer of this interval (the draft's save, the typing's end).
  testing_support::FakeShellTimer* activeTimer(int ms) {
    for (auto* timer : harness_->timers.timers) {
      if (timer->interval == ms && timer->active) return timer;
    }
    return nullptr;
  }
  // What was typed reaches the file: a native note's draft is saved by its
  // timer, a text file at every key.
  void saveTyping(bool native) {
    if (native) {
      testing_support::FakeShellTimer* draft = activeTimer(400);
      ASSERT_NE(draft, nullptr);
      draft->fire();
    }
    NotesModuleStorage::waitForAllQueuedWrites();
  }
  // Another program writes the file, in place or by a rename over it.
  static void writeOutside(const QString& file, const QByteArray& bytes, bool inPlace) {
    if (inPlace) {
      QFile other(file);
      ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
      other.write(bytes);
      return;
    }
    testing_support::writeBytes(file + QStringLiteral(".other~"), bytes);
    ASSERT_EQ(::rename(QFile::encodeName(file + QStringLiteral(".other~")).constData(), QFile::encodeName(file).constData()),
              0);
  }
  QStringList keptCopies(const QString& id) {
    return QDir(path("notes")).entryList({QFileInfo(id).fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
  }
  void closeProblemBar() {
    if (shell().visibleProblemText().isEmpty()) return;
    QTest::mouseClick(shell().problemBar()->closeButton(), Qt::LeftButton);
    settle();
  }
};

// A note is open and typed in; another program writes its file between two
// saves of the typing, or while a save runs (between the save's look at the
// file and its replacement). Native notes and text files alike keep every
// key typed, in the editor and in the file, keep the other program's
// version beside the note, and say so on the problem bar, which names that
// note alone once the reports before it were closed.
TEST_F(NotesRouteOutsideWriteTest, TypingKeepsEveryKeyAndTheOtherProgramsVersionWhenItWritesMeanwhile) {
  struct Case {
    bool native;
    bool inPlace;
    bool duringASave;
  };
  int index = 0;
  for (const bool duringASave : {false, true}) {
    for (const bool inPlace : {true, false}) {
      for (const bool native : {true, false}) {
        const Case c{native, inPlace, duringASave};
        // Native notes have even numbers, text files odd ones.
        const int number = (index / 2) * 2 + (native ? 0 : 1);
        ++index;
        const QString id = QStringLiteral("notes/t%1.%2").arg(number).arg(native ? "note" : "md");
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(id, inPlace ? "in place" : "by rename",
                                                   duringASave ? "during a save" : "between two saves")
                         .toStdString());
        const QString file = path(id);
        const QByteArray theirs = native ? noteWithText("theirs\n").toUtf8() : QByteArray("theirs\n");
        clickRow(id);
        typeAtEnd(QStringLiteral("abc"));
        saveTyping(c.native);
        // Typing goes on: "d" is saved (a text file) or waits for the draft
        // timer (a native note) when the other program writes.
        if (c.duringASave) {
          auto landed = std::make_shared<std::atomic<bool>>(false);
          NotesModuleStorage::setBeforeReplaceHook([file, theirs, inPlace, landed](const QString& target) {
            if (target == file && !landed->exchange(true)) writeOutside(target, theirs, inPlace);
          });
        }
        typeAtEnd(QStringLiteral("d"));
        NotesModuleStorage::waitForAllQueuedWrites();
        if (!c.duringASave) {
          writeOutside(file, theirs, c.inPlace);
          // The window hears of it before the next key.
          settle();
        }
        QTest::keyClicks(typingTarget(), QStringLiteral("ef"));
        saveTyping(c.native);
        NotesModuleStorage::setBeforeReplaceHook(nullptr);
        settle();
        // The typing of a text file ends: nothing changes any more.
        if (auto* typing = activeTimer(400)) typing->fire();
        NotesModuleStorage::waitForAllQueuedWrites();
        settle();

        if (c.native) {
          EXPECT_EQ(storedText(id), QStringLiteral("startabcdef"));
        } else {
          EXPECT_EQ(text(id), QStringLiteral("start\nabcdef"));
        }
        EXPECT_TRUE(shownText().startsWith(QStringLiteral("start"))) << shownText().toStdString();
        EXPECT_TRUE(shownText().contains(QStringLiteral("abcdef"))) << shownText().toStdString();
        const QStringList kept = keptCopies(id);
        ASSERT_EQ(kept.size(), 1) << kept.join('|').toStdString();
        EXPECT_EQ(testing_support::readBytes(path("notes/" + kept.front())), theirs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shell().visibleProblemText().isEmpty(); }, 5000));
        EXPECT_EQ(shell().visibleProblemText(),
                  QStringLiteral("笔记“%1”已被其他程序修改：已保存此处的内容，另一版本另存为 %2")
                      .arg(QFileInfo(id).completeBaseName(), kept.front()));
        closeProblemBar();
      }
    }
  }
}

// A text file typed in until just now, then left alone: another program's
// write that landed meanwhile does not replace the typing when the typing
// ends; the typed text is written and the other version kept beside it.
// Untyped for the draft delay, the next change of the file is shown.
TEST_F(NotesRouteOutsideWriteTest, ATextFilesTypingThatEndsAfterAnotherProgramWroteStaysInTheFile) {
  clickRow("notes/t1.md");
  typeAtEnd(QStringLiteral("abc"));
  NotesModuleStorage::waitForAllQueuedWrites();
  writeOutside(path("notes/t1.md"), "theirs\n", true);
  settle();
  EXPECT_EQ(shownText(), QStringLiteral("start\nabc"));
  testing_support::FakeShellTimer* typing = activeTimer(400);
  ASSERT_NE(typing, nullptr);
  typing->fire();
  NotesModuleStorage::waitForAllQueuedWrites();
  settle();
  EXPECT_EQ(text("notes/t1.md"), QStringLiteral("start\nabc"));
  const QStringList kept = keptCopies("notes/t1.md");
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(text("notes/" + kept.front()), QStringLiteral("theirs\n"));
  EXPECT_EQ(shownText(), QStringLiteral("start\nabc"));

  // Nothing typed since: another program's change shows in the field.
  writeOutside(path("notes/t1.md"), "later\n", false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownText() == QStringLiteral("later\n"); }, 5000));
  EXPECT_EQ(keptCopies("notes/t1.md").size(), 1);
}

// A text file with a byte order mark, or with CR LF line endings: a key
// typed in it is saved with the file's mark and line endings, and nothing
// is taken for another program's change (no copy, no bar).
TEST_F(NotesRouteOutsideWriteTest, AnEditKeepsATextFilesByteOrderMarkAndLineEndingsAndRaisesNoAlarm) {
  const QByteArray bom("\xEF\xBB\xBF", 3);
  clickRow("notes/bom.md");
  EXPECT_EQ(shownText(), QStringLiteral("# BOM md\n\nbom line\n"));
  typeAtEnd(QStringLiteral("B"));
  NotesModuleStorage::waitForAllQueuedWrites();
  settle();
  EXPECT_EQ(testing_support::readBytes(path("notes/bom.md")), bom + "# BOM md\n\nbom line\nB");
  EXPECT_EQ(keptCopies("notes/bom.md"), QStringList{});

  clickRow("notes/crlf.md");
  EXPECT_EQ(shownText(), QStringLiteral("one\ntwo\n"));
  typeAtEnd(QStringLiteral("3"));
  QTest::keyClick(typingTarget(), Qt::Key_Return);
  QTest::keyClicks(typingTarget(), QStringLiteral("4"));
  NotesModuleStorage::waitForAllQueuedWrites();
  settle();
  EXPECT_EQ(testing_support::readBytes(path("notes/crlf.md")), QByteArray("one\r\ntwo\r\n3\r\n4"));
  EXPECT_EQ(keptCopies("notes/crlf.md"), QStringList{});
  EXPECT_EQ(shownText(), QStringLiteral("one\ntwo\n3\n4"));
  if (auto* typing = activeTimer(400)) typing->fire();
  settle();
  EXPECT_EQ(shell().visibleProblemText(), QString());

  // A no-break space the file holds stays one: the field's plain text
  // would make it a space.
  clickRow("notes/nbsp.md");
  typeAtEnd(QStringLiteral("c"));
  NotesModuleStorage::waitForAllQueuedWrites();
  settle();
  EXPECT_EQ(testing_support::readBytes(path("notes/nbsp.md")), QByteArray("a\xC2\xA0" "b\nc"));
  EXPECT_EQ(keptCopies("notes/nbsp.md"), QStringList{});
  if (auto* typing = activeTimer(400)) typing->fire();
  settle();
  EXPECT_EQ(shell().visibleProblemText(), QString());
}

// The bar counts the notes whose other versions were kept, each once
// however many copies it has; after the user closed it, it tells only what
// came after. The tree lists each copy under its own file name.
TEST_F(NotesRouteOutsideWriteTest, TheBarCountsNotesAndForgetsWhatWasClosedAndTheTreeNamesEachCopy) {
  auto saveOver = [&](const QString& id, const QByteArray& theirs, const QString& mine) {
    const NoteEntry* entry = note(id);
    ASSERT_NE(entry, nullptr);
    const QString base = entry->readText().value_or(QString());
    writeOutside(path(id), theirs, true);
    QFuture<void> saved = NotesModuleStorage::writeNoteContent(root_, *entry, mine, base);
    NotesModuleStorage::waitForAllQueuedWrites();
    saved.waitForFinished();
    settle();
  };
  saveOver("notes/t1.md", "first\n", "mine 1");
  saveOver("notes/t1.md", "second\n", "mine 2");
  saveOver("notes/t1.md", "second\n", "mine 3");  // the same bytes: the same copy
  saveOver("notes/t3.md", "third\n", "mine 4");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell().visibleProblemText().startsWith("2 "); }, 5000));
  EXPECT_EQ(shell().visibleProblemText(), QStringLiteral("2 个笔记已被其他程序修改：已保存此处的内容，另一版本均已另存为副本"));
  const QString details = shell().problemBar()->detailsText();
  EXPECT_EQ(details.count(QStringLiteral("另一程序的版本：")), 3) << details.toStdString();
  EXPECT_EQ(details.count(QDir::toNativeSeparators(path("notes/t1.md")) + QLatin1Char('\n')), 1) << details.toStdString();

  QTest::mouseClick(shell().problemBar()->closeButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(shell().visibleProblemText(), QString());
  EXPECT_FALSE(shell().problemBar()->detailsText().contains(QStringLiteral("另一程序的版本")));
  saveOver("notes/t5.md", "fourth\n", "mine 5");
  const QStringList kept5 = keptCopies("notes/t5.md");
  ASSERT_EQ(kept5.size(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shell().visibleProblemText().isEmpty(); }, 5000));
  EXPECT_EQ(shell().visibleProblemText(),
            QStringLiteral("笔记“t5”已被其他程序修改：已保存此处的内容，另一版本另存为 ") + kept5.front());

  // The refreshed tree: each copy under its own name, the note under its title.
  QFuture<void> refreshed = explorer()->refreshNotesDirectory();
  ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, 5000));
  settle();
  QStringList labels;
  for (const ExplorerRow& row : explorer()->treeView()->rows()) labels << row.label;
  QStringList expected = keptCopies("notes/t1.md") + keptCopies("notes/t3.md") + kept5;
  ASSERT_EQ(expected.size(), 4);
  for (const QString& copy : expected) EXPECT_EQ(labels.count(copy), 1) << copy.toStdString();
  EXPECT_EQ(labels.count(QStringLiteral("t1")), 1);
  EXPECT_EQ(labels.count(QStringLiteral("t1.md")), 0);
}

}  // namespace
