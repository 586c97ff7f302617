// Start-up through the real bootstrap and shell on a real data root: the
// workspace is shown while the notes scan still runs; the notes pane shows
// its loading state meanwhile and the tree once the scan ended. A failed
// scan leaves the shell working and says why in the message bar.

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QSemaphore>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "features/notes/application/notes_explorer_model.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_document_editor_pane.h"
#include "features/notes/presentation/notes_explorer_pane.h"
#include "features/notes/presentation/notes_explorer_dialogs.h"
#include "features/notes/presentation/notes_route.h"
#include "shell/api/module_registry.h"
#include "shell/frame/desktop_shell_factory.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/quick_create_sheet.h"
#include "shell/frame/workspace_header.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_store.h"
#include "support/platform_fakes.h"
#include "support/program_support.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// The program's modules, with the notes scan of the load held until the
// test opens the gate; `fail` makes the scan throw once let through.
struct GatedNotesScan {
  std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>(0);
  std::shared_ptr<std::atomic<bool>> fail = std::make_shared<std::atomic<bool>>(false);
  ModuleRegistry registry;

  GatedNotesScan() {
    for (ModuleDescriptor module : ModuleRegistry::global().modules()) {
      if (module.name == QStringLiteral("notes")) {
        auto read = module.deferredLoadReload.read;
        EXPECT_TRUE(static_cast<bool>(read));
        module.deferredLoadReload.read = [read, gate = gate, fail = fail](const WorkspaceState& state,
                                                                          const ReadCancellation& cancel) {
          gate->acquire();
          if (fail->load()) throw std::runtime_error("notes folder unreadable");
          return read(state, cancel);
        };
      }
      registry.add(std::move(module));
    }
  }
  ~GatedNotesScan() { gate->release(1); }
};

// The stat lines the overview shows on the notes card.
QStringList notesCardStats(QWidget* shell) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QStringList lines;
  auto* card = shell->findChild<QWidget*>(QStringLiteral("overviewCard_notes"));
  if (!card) return {QStringLiteral("(no notes card)")};
  for (int i = 0;; ++i) {
    auto* line = card->findChild<QLabel*>(QStringLiteral("stat%1").arg(i));
    if (!line) return lines;
    lines << line->text();
  }
}

struct StartedShell : ProgramUnderTest {
  // `prepare` writes files into the data root before the program starts.
  explicit StartedShell(const ModuleRegistry& modules, const std::function<void(const QString& root)>& prepare = {}) {
    const QString root = dir.file("root");
    if (prepare) prepare(root);
    WorkspaceStore::configureRoot(root);
    open(modules);
  }
  ~StartedShell() {
    if (bootstrap && bootstrap->controller()) bootstrap->controller()->persistChain().waitForFinished();
  }
};

}  // namespace

TEST(StartupNotesScan, TheWorkspaceShowsBeforeTheScanEndsAndTheTreeFillsInAfter) {
  GatedNotesScan scan;
  StartedShell started(scan.registry);
  // The scan is held: the ready stage and its shell still come.
  ASSERT_TRUE(waitUntil([&] { return started.shell() != nullptr; }));
  DesktopShellState* shell = started.shell();
  EXPECT_EQ(started.bootstrap->stage(), BootstrapStage::ready);
  EXPECT_TRUE(shell->isVisible());
  WorkspaceController& controller = shell->controller();
  EXPECT_TRUE(controller.deferredLoadPending());
  // No seed notes stand in for the ones on disk meanwhile.
  EXPECT_TRUE(controller.state().notes->empty());
  EXPECT_TRUE(controller.state().folders->empty());
  // The overview's notes card shows no counts it does not know yet.
  controller.setRoute(WorkspaceRoute::overview);
  const QStringList loading{QStringLiteral("正在读取…")};
  waitUntil([&] { return notesCardStats(shell) == loading; }, 2000);
  EXPECT_EQ(notesCardStats(shell), loading);
  const QPointer<QWidget> loadingCard = shell->findChild<QWidget*>(QStringLiteral("overviewCard_notes"));

  controller.setRoute(WorkspaceRoute::notes);
  NotesExplorerPane* explorer = NotesRouteSession::of(*shell)->explorer();
  ASSERT_NE(explorer, nullptr);
  EXPECT_EQ(explorer->currentBody(), explorer->loadingLabel());
  EXPECT_EQ(explorer->loadingLabel()->text(), NotesExplorerTexts::loading);
  EXPECT_FALSE(explorer->refreshButton()->isEnabled());
  bool waited = false;
  controller.deferredLoadDone().then(shell, [&](QFuture<void>) { waited = true; });

  scan.gate->release(1);
  ASSERT_TRUE(waitUntil([&] { return !controller.deferredLoadPending(); }));
  ASSERT_TRUE(waitUntil([&] { return waited; }));
  // The first scan of an empty notes folder fills it with the samples.
  EXPECT_FALSE(controller.state().notes->empty());
  EXPECT_FALSE(controller.state().folders->empty());
  EXPECT_EQ(explorer->currentBody(), explorer->treeView());
  EXPECT_FALSE(explorer->treeView()->rows().empty());
  EXPECT_TRUE(explorer->refreshButton()->isEnabled());
  EXPECT_TRUE(shell->visibleMessageBarText().isEmpty());
  // Back on the overview the card counts what was read.
  controller.setRoute(WorkspaceRoute::overview);
  const QStringList counted{QStringLiteral("%1 个目录").arg(controller.state().folders->size()),
                            QStringLiteral("%1 条内容").arg(controller.state().notes->size())};
  waitUntil([&] { return notesCardStats(shell) == counted; }, 2000);
  EXPECT_EQ(notesCardStats(shell), counted);
  // The counts were set on the card shown, not on a card made anew.
  EXPECT_FALSE(loadingCard.isNull());
  EXPECT_EQ(shell->findChild<QWidget*>(QStringLiteral("overviewCard_notes")), loadingCard.data());
}

TEST(StartupNotesScan, TheOverviewShowsTheNotesCountsInThePassThatMergesThem) {
  GatedNotesScan scan;
  StartedShell started(scan.registry);
  ASSERT_TRUE(waitUntil([&] { return started.shell() != nullptr; }));
  DesktopShellState* shell = started.shell();
  WorkspaceController& controller = shell->controller();
  controller.setRoute(WorkspaceRoute::overview);
  ASSERT_TRUE(waitUntil([&] { return notesCardStats(shell) == QStringList{QStringLiteral("正在读取…")}; }, 2000));

  // What the notes card shows when the merge has been drawn, before the
  // event loop turns again (a frame painted then shows this). A line shown
  // only from the event loop came after that frame, and its show waited
  // on the display server while the frame was still being taken.
  std::optional<QStringList> shownAtMerge;
  QObject::connect(&controller, &WorkspaceController::changed, shell, [&] {
    if (shownAtMerge || controller.deferredLoadPending(QStringLiteral("notes"))) return;
    QStringList shown;
    auto* card = shell->findChild<QWidget*>(QStringLiteral("overviewCard_notes"));
    for (int i = 0; card; ++i) {
      auto* line = card->findChild<QLabel*>(QStringLiteral("stat%1").arg(i));
      if (!line) break;
      if (line->isVisible()) shown << line->text();
    }
    shownAtMerge = shown;
  });
  scan.gate->release(1);
  ASSERT_TRUE(waitUntil([&] { return shownAtMerge.has_value(); }));
  EXPECT_EQ(*shownAtMerge, (QStringList{QStringLiteral("%1 个目录").arg(controller.state().folders->size()),
                                        QStringLiteral("%1 条内容").arg(controller.state().notes->size())}));
}

TEST(StartupNotesScan, AFailedScanKeepsTheShellAndSaysWhyInTheMessageBar) {
  GatedNotesScan scan;
  scan.fail->store(true);
  StartedShell started(scan.registry);
  ASSERT_TRUE(waitUntil([&] { return started.shell() != nullptr; }));
  DesktopShellState* shell = started.shell();
  WorkspaceController& controller = shell->controller();
  controller.setRoute(WorkspaceRoute::notes);
  NotesExplorerPane* explorer = NotesRouteSession::of(*shell)->explorer();
  ASSERT_NE(explorer, nullptr);

  scan.gate->release(1);
  ASSERT_TRUE(waitUntil([&] { return !controller.deferredLoadPending(); }));
  EXPECT_EQ(started.bootstrap->stage(), BootstrapStage::ready);
  EXPECT_EQ(started.shell(), shell);
  EXPECT_EQ(shell->visibleMessageBarText(),
            NotesExplorerTexts::loadFailedPrefix + QStringLiteral("notes folder unreadable"));
  // The tree is empty but usable: the refresh scans again.
  EXPECT_EQ(explorer->currentBody(), explorer->treeView());
  EXPECT_TRUE(explorer->refreshButton()->isEnabled());
}

// Started on the notes route with a note open: while the notes are read the
// content pane says "正在读取…" (not an empty folder's counts) and offers
// nothing that takes typing; once they are read, the note's editor takes
// the keyboard and what is typed is saved in the note.
TEST(StartupNotesScan, StartingOnTheNotesRouteTheContentSaysItIsReadingThenTheNoteTakesTheKeyboard) {
  GatedNotesScan scan;
  StartedShell started(scan.registry, [](const QString& root) {
    writeText(root + "/notes/A.note",
              QStringLiteral("{\"format\": \"blocks_v1\", \"version\": 1, \"blocks\": [{\"id\": \"p1\", "
                             "\"type\": \"paragraph\", \"delta\": [{\"insert\": \"alpha\\n\"}]}]}"));
    writeText(root + "/settings/ui_state.json",
              QStringLiteral("{\"route\": \"notes\", \"activeFolderId\": \"__notes_root__\", "
                             "\"activeNoteId\": \"notes/A.note\"}"));
  });
  ASSERT_TRUE(waitUntil([&] { return started.shell() != nullptr; }));
  DesktopShellState* shell = started.shell();
  shell->activateWindow();
  WorkspaceController& controller = shell->controller();
  ASSERT_EQ(controller.state().route, WorkspaceRoute::notes);
  ASSERT_TRUE(controller.deferredLoadPending(QStringLiteral("notes")));
  NotesRouteSession* session = NotesRouteSession::of(*shell);
  ASSERT_TRUE(waitUntil([&] { return session->page() != nullptr; }));
  NotesContentPane* content = session->page()->content();
  ASSERT_EQ(content->pageKind(), NotesContentPane::PageKind::loading);
  auto* words = content->page()->findChild<QLabel*>(QStringLiteral("notesContentLoadingText"));
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words->text(), QStringLiteral("正在读取…"));
  EXPECT_TRUE(content->page()->findChildren<QLabel*>(QStringLiteral("notesMiniTag")).isEmpty());
  for (QWidget* widget : content->page()->findChildren<QWidget*>()) {
    EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << widget->metaObject()->className();
  }
  EXPECT_FALSE(content->isAncestorOf(QApplication::focusWidget()));

  scan.gate->release(1);
  ASSERT_TRUE(waitUntil([&] { return !controller.deferredLoadPending(); }));
  auto* editor = content->pageAs<NotesDocumentEditorPane>();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == editor->editor()->textEdit(); }));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed at start "));
  shell->flushPendingEdits();
  NotesModuleStorage::waitForAllQueuedWrites();
  const QString stored = readText(started.dir.file("root") + "/notes/A.note");
  EXPECT_TRUE(stored.contains(QStringLiteral("typed at start"))) << stored.toStdString();
  EXPECT_TRUE(stored.contains(QStringLiteral("alpha"))) << stored.toStdString();
}

namespace {

// A data root saved on the notes route with several notes in 收集箱, the
// active folder.
void inboxRoot(const QString& root, const QString& route) {
  for (int i = 0; i < 12; ++i) {
    writeText(root + QStringLiteral("/notes/收集箱/n%1.md").arg(i), QStringLiteral("note %1").arg(i));
  }
  writeText(root + "/settings/ui_state.json",
            QStringLiteral("{\"route\": \"%1\", \"activeFolderId\": \"notes/收集箱\", \"activeNoteId\": \"\", "
                           "\"openFolders\": [\"notes/收集箱\"]}")
                .arg(route));
}

// Answers the name dialog of a new note.
class NamingPrompts final : public NotesExplorerPrompts {
 public:
  void chooseMenu(QWidget*, const std::vector<NotesMenuEntry>&, const QPoint&,
                  std::function<void(std::optional<QString>)> done) override {
    done(std::nullopt);
  }
  void askName(QWidget*, const NotesNameDialog&, std::function<void(std::optional<QString>)> done) override {
    done(QStringLiteral("快建"));
  }
  void confirm(QWidget*, const NotesConfirmDialog&, std::function<void(bool)> done) override { done(false); }
};

}  // namespace

// Started on the notes route: keys typed as soon as the window shows,
// after a click in the content pane that says "正在读取…" or in the search
// field, go nowhere while the notes are read; none becomes a filter, and
// the tree shows every note once they are read.
TEST(StartupNotesScan, KeysTypedWhileTheNotesAreReadBecomeNoFilter) {
  GatedNotesScan scan;
  StartedShell started(scan.registry, [](const QString& root) { inboxRoot(root, QStringLiteral("notes")); });
  ASSERT_TRUE(waitUntil([&] { return started.shell() != nullptr; }));
  DesktopShellState* shell = started.shell();
  shell->activateWindow();
  WorkspaceController& controller = shell->controller();
  ASSERT_TRUE(controller.deferredLoadPending(QStringLiteral("notes")));
  NotesRouteSession* session = NotesRouteSession::of(*shell);
  ASSERT_TRUE(waitUntil([&] { return session->page() != nullptr && session->explorer() != nullptr; }));
  NotesContentPane* content = session->page()->content();
  ASSERT_EQ(content->pageKind(), NotesContentPane::PageKind::loading);

  QTest::mouseClick(content->page(), Qt::LeftButton);
  QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : shell->window();
  QTest::keyClicks(focused, QStringLiteral("note"));
  QTest::mouseClick(shell->searchField(), Qt::LeftButton);
  QTest::keyClicks(shell->searchField(), QStringLiteral("abc"));
  EXPECT_EQ(shell->searchField()->text(), QString());

  scan.gate->release(1);
  ASSERT_TRUE(waitUntil([&] { return !controller.deferredLoadPending(); }));
  QCoreApplication::processEvents();
  NotesExplorerPane* explorer = session->explorer();
  EXPECT_EQ(shell->searchField()->text(), QString());
  EXPECT_EQ(explorer->currentBody(), explorer->treeView());
  int noteRows = 0;
  for (const ExplorerRow& row : explorer->treeView()->rows()) noteRows += row.kind == ExplorerRow::Kind::note;
  EXPECT_EQ(noteRows, 12);
  // Read: the field takes typing again.
  QTest::keyClicks(shell->searchField(), QStringLiteral("n1"));
  EXPECT_EQ(shell->searchField()->text(), QStringLiteral("n1"));
}

// The quick-create sheet opened while the notes are read names the folder
// the new note goes to (the active folder 收集箱, not yet listed), and the
// note is made there once they are read.
TEST(StartupNotesScan, TheNewNoteTileNamesTheFolderTheNoteGoesToWhileTheNotesAreRead) {
  GatedNotesScan scan;
  StartedShell started(scan.registry, [](const QString& root) { inboxRoot(root, QStringLiteral("overview")); });
  ASSERT_TRUE(waitUntil([&] { return started.shell() != nullptr; }));
  DesktopShellState* shell = started.shell();
  WorkspaceController& controller = shell->controller();
  ASSERT_TRUE(controller.deferredLoadPending(QStringLiteral("notes")));
  ASSERT_EQ(controller.state().route, WorkspaceRoute::overview);
  NotesRouteSession::of(*shell)->setPrompts(std::make_shared<NamingPrompts>());

  QString noteSubtitle;
  QString folderSubtitle;
  QTimer::singleShot(0, [&] {
    auto* sheet = qobject_cast<QuickCreateSheet*>(QApplication::activeModalWidget());
    ASSERT_NE(sheet, nullptr);
    for (auto* tile : sheet->findChildren<QPushButton*>(QStringLiteral("quickCreateTile"))) {
      auto* subtitle = tile->findChild<QLabel*>(QStringLiteral("tileSubtitle"));
      if (tile->accessibleName() == QStringLiteral("新建目录") && subtitle) folderSubtitle = subtitle->text();
      if (tile->accessibleName() != QStringLiteral("新建笔记")) continue;
      if (subtitle) noteSubtitle = subtitle->text();
      tile->click();
    }
  });
  shell->header()->quickCreateButton()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(noteSubtitle, QStringLiteral("收集箱"));
  EXPECT_EQ(folderSubtitle, QStringLiteral("收集箱"));

  scan.gate->release(1);
  ASSERT_TRUE(waitUntil([&] { return !controller.deferredLoadPending(); }));
  ASSERT_TRUE(waitUntil([&] { return controller.state().activeNoteId == QStringLiteral("notes/收集箱/快建.note"); }));
  EXPECT_TRUE(QFileInfo::exists(started.dir.file("root") + QStringLiteral("/notes/收集箱/快建.note")));
}
