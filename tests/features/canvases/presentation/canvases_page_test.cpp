// The canvases route in the real shell with the program's modules, on a
// real data root: the pane and the content area, the dialogs (answered by a
// fake), the editor and how dialogs take it off the screen.
#include "features/canvases/presentation/canvases_page.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/storage/serial_queue.h"
#include "features/canvases/application/workspace_controller_canvases.h"
#include "features/canvases/infrastructure/canvas_host_page.h"
#include "features/canvases/infrastructure/canvases_module_storage.h"
#include "features/canvases/presentation/canvas_editor_host.h"
#include "features/canvases/presentation/canvases_module.h"
#include "shell/frame/desktop_shell_state.h"
#include "core/platform/system_file_launcher.h"
#include "core/storage/storage_fs.h"
#include "support/fake_canvas_view.h"
#include "support/shell_test_support.h"
#include "workspace/workspace_store.h"

using namespace testing_support;
using Actions = WorkspaceControllerCanvasesActions;

namespace {

// Answers both kinds of dialog at once, inside the call, and keeps each request. Since `done` runs
// before askText or confirm returns, a test sets the answers first, triggers the action, then
// reads what was asked.
class FakeCanvasesPrompts final : public CanvasesPrompts {
 public:
  void askText(ShellContext&, QWidget*, const CanvasTextDialog& dialog,
               std::function<void(std::optional<QString>)> done) override {
    // The request is recorded before `done` runs, so it is already in the list while the follow-up
    // code works.
    texts.push_back(dialog);
    done(textAnswer);
  }
  void confirm(ShellContext&, QWidget*, const CanvasConfirmDialog& dialog, std::function<void(bool)> done) override {
    confirms.push_back(dialog);
    done(confirmAnswer);
  }
  // Empty unless a test sets it, so an untouched fake answers every text dialog with nullopt,
  // which creates nothing.
  std::optional<QString> textAnswer;
  bool confirmAnswer = true;
  std::vector<CanvasTextDialog> texts;
  std::vector<CanvasConfirmDialog> confirms;
};

// Spins the event loop instead of blocking on the future, because work that must run on this
// thread could never finish otherwise. The last pass delivers events posted just as the future
// ended.
template <class T>
void settle(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();
}

// Runs the event loop until every canvas job queued so far has ended and
// its result was adopted.
void drain() {
  // The empty job goes to the end of the queue, so once it has finished, the jobs queued before it
  // have too. The extra passes let results handled on this thread post further events and have
  // those handled as well.
  settle(WorkspaceStore::enqueueRootIo([] {}));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Searches the whole tree under `root`, so comparing the result with a one-element list also
// proves that there is no second label of that name.
QStringList texts(QWidget* root, const QString& name) {
  QStringList out;
  for (QLabel* label : root->findChildren<QLabel*>(name)) out.push_back(label->text());
  return out;
}

// The named label of each row of the canvas list, in row order.
QStringList rowTexts(CanvasPane* pane, const QString& name) {
  QStringList out;
  for (int row = 0; row < pane->list()->count(); ++row) {
    QWidget* widget = pane->list()->itemWidget(pane->list()->item(row));
    // A row without a widget or without this label is skipped, so positions in the result match
    // row numbers only while every row has the label.
    if (auto* label = widget ? widget->findChild<QLabel*>(name) : nullptr) out.push_back(label->text());
  }
  return out;
}

// Builds a shell on the canvases route over a fresh temporary root for each test. Besides the
// shell, it has to set and undo process-wide state: the bundle folder, the shared editor host, the
// view factory and the known ids of the root.
class CanvasesPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, because every path below is made from this folder.
    rootDir.emplace();
    env.set("XDG_RUNTIME_DIR", rootDir->file("runtime"));
    QDir().mkpath(rootDir->file("runtime"));
    writeText(rootDir->file("bundle/host.html"), "<p>\"__OMBRIX_INITIAL_SCENE_BASE64_VALUE__\"</p>");
    canvas_host_page::setBundleFolderForTesting(rootDir->file("bundle"));
    canvas_host_page::resetForTesting();
    // Drops a host left by an earlier test before the new factory is set; a kept host would go on
    // using its old view.
    CanvasEditorHost::releaseShared();
    CanvasEditorHost::setViewFactory([this]() -> std::unique_ptr<EmbeddedCanvasView> {
      auto fake = std::make_unique<FakeCanvasView>();
      // Ownership goes to the caller with the return, so the test keeps only a plain pointer. It
      // points to the view made last and is valid only while the host keeps that view.
      view = fake.get();
      return fake;
    });
    // The folders have to exist before the state names this root as its storage and the reload
    // below reads from it.
    WorkspaceStore::ensureRootStructure(root());
    WorkspaceState state = WorkspaceSeed::build().copyWith(
        {.route = WorkspaceRoute::canvases, .storage = WorkspaceStore::defaultStorageProfile(root())});
    harness = std::make_unique<ShellHarness>(state);
    settle(Actions::reloadCanvasesFromStorage(harness->controller(), {.notify = true}));
    shell().show();
    QApplication::setActiveWindow(&shell());
    // The session belongs to a shell, so the fake can be installed only once the shell exists.
    CanvasesRouteSession::of(shell())->setPrompts(prompts);
    drain();
  }
  void TearDown() override {
    // The shell goes first, while the view factory, the bundle folder and the data root it may
    // still use are in place.
    harness.reset();
    // No event loop runs between tests, so objects waiting in deleteLater are destroyed here by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The shared host can outlive the shell and is released separately. The factory is cleared
    // next because its lambda captures this fixture, which is about to be destroyed.
    CanvasEditorHost::releaseShared();
    CanvasEditorHost::setViewFactory({});
    canvas_host_page::setBundleFolderForTesting(std::nullopt);
    canvas_host_page::resetForTesting();
    // Still needs the root path, which is available because `rootDir` lasts until the fixture
    // itself is destroyed.
    CanvasesModuleStorage::forgetKnownIds(root());
  }
  DesktopShellState& shell() { return harness->shell(); }
  QString root() const { return rootDir->file("root"); }
  // Looked up on each call, as the shell may replace its content; null when the current route
  // shows another kind of page.
  CanvasesPage* page() { return qobject_cast<CanvasesPage*>(shell().currentRouteContent()); }
  CanvasPane* pane() { return qobject_cast<CanvasPane*>(shell().currentMiddlePane()); }
  // Gives the controller's current state by reference. Tests that compare before and after
  // therefore copy the workspace or canvas they need first.
  const WorkspaceState& state() { return harness->controller().state(); }

  // Declared ahead of the guard and the harness, so it is destroyed after them and the folder
  // outlives what uses it.
  std::optional<TempDir> rootDir;
  EnvGuard env;
  std::unique_ptr<ShellHarness> harness;
  // Shared with the session, which lets a test change the answers and read the records after the
  // fake was handed over.
  std::shared_ptr<FakeCanvasesPrompts> prompts = std::make_shared<FakeCanvasesPrompts>();
  // Not owned, and null until an editor has caused the factory to run.
  FakeCanvasView* view = nullptr;
};

}  // namespace

TEST_F(CanvasesPageTest, PaneAndCardCreateOpenTheEditorAndHideItAroundDialogs) {
  ASSERT_TRUE(page());
  ASSERT_TRUE(pane());
  // A copy, so it keeps the name and canvases from before "Plan" is added.
  const CanvasWorkspace workspace = state().canvasWorkspaces->front();
  EXPECT_EQ(pane()->findChild<QLabel*>(QStringLiteral("canvasWorkspaceCount"))->text(), QStringLiteral("1 个空间"));
  EXPECT_TRUE(pane()->workspacePicker()->text().startsWith(workspace.name));
  EXPECT_EQ(texts(page(), QStringLiteral("canvasCardTitle")),
            QStringList{QStringLiteral("当前画布：") + workspace.canvases.front().name});

  // "新建画布" (with its add icon) asks for the name and selects the new canvas.
  EXPECT_EQ(pane()->createButton()->text(), QStringLiteral("新建画布"));
  EXPECT_FALSE(pane()->createButton()->icon().isNull());
  prompts->textAnswer = QStringLiteral("Plan");
  // The prompt is answered within the click, but the new canvas goes through the storage queue;
  // hence the drain before anything is checked.
  pane()->createButton()->click();
  drain();
  ASSERT_EQ(prompts->texts.size(), 1u);
  EXPECT_EQ(prompts->texts[0].title, QStringLiteral("新建画布"));
  EXPECT_EQ(prompts->texts[0].label, QStringLiteral("画布名称"));
  EXPECT_EQ(prompts->texts[0].confirmText, QStringLiteral("创建"));
  EXPECT_EQ(shell().visiblePlanMessage(), QStringLiteral("已创建画布：Plan"));
  EXPECT_EQ(texts(page(), QStringLiteral("canvasCardTitle")), QStringList{QStringLiteral("当前画布：Plan")});
  const QStringList rows = rowTexts(pane(), QStringLiteral("canvasRowName"));
  // A new canvas is appended, so it is the last row.
  EXPECT_EQ(rows.back(), QStringLiteral("Plan"));
  EXPECT_TRUE(rowTexts(pane(), QStringLiteral("canvasRowSubtitle"))
                  .back()
                  .startsWith(QStringLiteral("0 elements / ")));

  // The card's button opens the editor on the selected canvas.
  page()->findChild<QPushButton*>(QStringLiteral("canvasOpenEditor"))->click();
  ASSERT_TRUE(page()->editorHost());
  EXPECT_EQ(page()->editorHost()->canvasId(), state().activeCanvasId);
  ASSERT_TRUE(view);
  // One load is the baseline for the check after the dialog, which must still find one.
  ASSERT_EQ(view->loads.size(), 1);

  // A dialog the shell runs on this route takes the editor off the screen
  // until it has closed.
  QString noticeWhileOpen;
  // Starts as true so that the later check for false also proves that the timer body ran.
  bool hostWhileOpen = true;
  // The call returns only after the dialog has closed, so the lambdas may capture locals by
  // reference and the results can be read straight after it.
  shell().showDialogWithManagedTextControllers(page(), [&](QWidget* parent) {
    auto* dialog = new QDialog(parent);
    // The zero timer fires once the dialog's own event loop runs, which is the only moment to look
    // at the page behind it. With the dialog as context, it cannot fire after the dialog is gone.
    QTimer::singleShot(0, dialog, [&, dialog] {
      noticeWhileOpen = page()->noticeText();
      hostWhileOpen = page()->editorHost() != nullptr;
      // Ends the dialog's loop; without it the test would hang here.
      dialog->reject();
    });
    return dialog;
  });
  EXPECT_EQ(noticeWhileOpen, QStringLiteral("A dialog is open, so the canvas editor is hidden temporarily."));
  EXPECT_FALSE(hostWhileOpen);
  // The editor comes back without another click on the card's button.
  ASSERT_TRUE(page()->editorHost());
  // The page was kept: the new host did not load it again.
  EXPECT_EQ(view->loads.size(), 1);

  // A scene the page reports is saved through the module storage.
  view->post(QStringLiteral("{\"type\":\"ready\"}"));
  view->post(QStringLiteral(
      "{\"type\":\"sceneChanged\",\"scene\":{\"type\":\"excalidraw\",\"elements\":[{\"id\":\"r\",\"type\":\"rectangle\"}]}}"));
  drain();
  // Compares just the ten characters of "1 elements", since the rest of the subtitle is not fixed.
  EXPECT_EQ(rowTexts(pane(), QStringLiteral("canvasRowSubtitle")).back().left(10), QStringLiteral("1 elements"));
  // The stored path is relative to the data root, so it is joined with the root to reach the file.
  const QString planFile = QDir(root()).filePath(Actions::findCanvasLocation(state(), state().activeCanvasId)->canvas.relativePath);
  EXPECT_TRUE(readText(planFile).contains(QStringLiteral("\"rectangle\"")));

  // "Hide" floats over the editor inside its right edge, whole and with its
  // icon; a click closes the editor and the card is back.
  auto* hide = page()->findChild<QPushButton*>(QStringLiteral("canvasHideEditor"));
  QWidget* area = page()->findChild<QWidget*>(QStringLiteral("canvasEditorArea"));
  ASSERT_TRUE(hide && area);
  EXPECT_TRUE(hide->isVisible());
  EXPECT_FALSE(hide->icon().isNull());
  // A width below the size hint would mean that the button's text is cut off.
  EXPECT_GE(hide->width(), hide->sizeHint().width());
  // QRect::right() is the last column inside the rectangle, hence the minus one: in an area 800
  // wide, an inset of 10 would put the button's last column at 789.
  EXPECT_EQ(hide->geometry().right(), area->width() - 1 - CanvasesPage::kHideButtonInset);
  EXPECT_TRUE(area->rect().contains(hide->geometry()));
  // childAt returns the topmost child at a point, so this shows that the editor does not cover the
  // button.
  EXPECT_EQ(area->childAt(hide->geometry().center()), hide);
  QTest::mouseClick(hide, Qt::LeftButton);
  EXPECT_FALSE(page()->editorHost());
  EXPECT_EQ(texts(page(), QStringLiteral("canvasCardTitle")), QStringList{QStringLiteral("当前画布：Plan")});
}

TEST_F(CanvasesPageTest, WorkspaceMenuDeleteAndQuickCreate) {
  const std::vector<CanvasPane::MenuEntry> entries = pane()->workspaceMenuEntries();
  // One workspace gives six entries, against four when there is none: the workspace's own entry
  // and the one after it are the difference.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].value, QStringLiteral("workspace:") + state().canvasWorkspaces->front().id);
  EXPECT_TRUE(entries[0].checked);
  EXPECT_EQ(entries[0].text, state().canvasWorkspaces->front().name);
  EXPECT_EQ(entries[0].detail,
            QString::number(state().canvasWorkspaces->front().canvases.size()) + QStringLiteral(" 个画布"));
  EXPECT_EQ(entries[2].value, QStringLiteral("canvas-workspace:create"));
  EXPECT_EQ(entries[5].value, QStringLiteral("canvas-workspace:delete"));

  // The only workspace is kept.
  CanvasesRouteSession::of(shell())->handleWorkspaceMenuValue(pane(), QStringLiteral("canvas-workspace:delete"));
  drain();
  // The confirmation is asked even for the only workspace; the refusal comes after the yes.
  ASSERT_EQ(prompts->confirms.size(), 1u);
  EXPECT_EQ(prompts->confirms[0].text, QStringLiteral("删除“") + state().canvasWorkspaces->front().name +
                                           QStringLiteral("”后，其中的画布文件也会一起移除。"));
  EXPECT_EQ(shell().visiblePlanMessage(), QStringLiteral("至少需要保留一个画布空间。"));
  EXPECT_EQ(state().canvasWorkspaces->size(), 1u);

  // The quick-create sheet's tile asks for a canvas of the current workspace.
  prompts->textAnswer = std::nullopt;
  // The tile is found by its title and its action run directly, without opening the sheet. The
  // empty answer then cancels the creation.
  for (const QuickCreateTileDescriptor& tile : shell().modules().quickCreateTiles()) {
    if (tile.title == QStringLiteral("新建画布")) tile.action(shell(), &shell(), state());
  }
  // The count also fails if no tile has that title or if two of them do.
  ASSERT_EQ(prompts->texts.size(), 1u);
  EXPECT_EQ(prompts->texts[0].title, QStringLiteral("新建画布"));

  // Deleting a canvas names its file in the confirmation.
  const CanvasFile first = state().canvasWorkspaces->front().canvases.front();
  CanvasesRouteSession::of(shell())->promptDeleteCanvas(pane(), first.id);
  drain();
  // Takes the last request, because the first one is still the workspace deletion from above.
  EXPECT_EQ(prompts->confirms.back().text,
            QStringLiteral("删除“") + first.name + QStringLiteral("”后，对应的 `.excalidraw` 文件也会被移除。"));
  EXPECT_FALSE(Actions::findCanvasLocation(state(), first.id));
  // Holds for a workspace of any size: with canvases left the notice is empty and counts as
  // "card", and with none left the page must ask for a selection.
  EXPECT_EQ(page()->noticeText().isEmpty() ? QStringLiteral("card") : page()->noticeText(),
            state().canvasWorkspaces->front().canvases.empty() ? QStringLiteral("请先在左侧选择一个画布。")
                                                               : QStringLiteral("card"));
}

// The picker's menu as the user sees it: each workspace on two lines (name,
// then "N 个画布"), a tick on the current one; a click on another selects it.
TEST_F(CanvasesPageTest, ThePickerMenuShowsEachWorkspaceOnTwoLinesAndAClickSelectsIt) {
  const CanvasWorkspace first = state().canvasWorkspaces->front();
  settle(Actions::createCanvasWorkspace(harness->controller(), QStringLiteral("Second")));
  drain();
  ASSERT_EQ(state().canvasWorkspaces->size(), 2u);
  // Creating a workspace also makes it the current one. Without that, the click on the first row
  // below would change nothing and prove nothing.
  ASSERT_NE(state().activeCanvasWorkspaceId, first.id);

  // Plain values copied while the menu is open, so the checks after it has closed touch no row
  // widgets.
  struct Shown {
    QString name, detail;
    bool current = false, detailBelowName = false;
  };
  std::vector<Shown> shown;
  // Set before the click, so it can run while the menu is open even if the click does not return
  // until the menu closes.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // An ASSERT in a lambda leaves only the lambda. The size check on `shown` after the drain is
    // what stops the test itself.
    ASSERT_NE(menu, nullptr);
    const auto rows = menu->findChildren<CanvasWorkspaceMenuRow*>();
    for (CanvasWorkspaceMenuRow* row : rows) {
      const QRect name = row->nameLabel()->geometry();
      const QRect detail = row->detailLabel()->geometry();
      // QRect::bottom() is the last row inside: a name at top 4 with height 16 ends at 19, so a
      // detail line starting at 19 or lower passes.
      shown.push_back({row->nameLabel()->text(), row->detailLabel()->text(), row->isCurrent(),
                       detail.top() >= name.bottom() && row->isVisible()});
    }
    ASSERT_EQ(rows.size(), 2);
    // Clicks the row of the first workspace, the one that is not current, after all rows have been
    // read.
    QTest::mouseClick(rows.front(), Qt::LeftButton);
  });
  QTest::mouseClick(pane()->workspacePicker(), Qt::LeftButton);
  drain();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].name, first.name);
  EXPECT_EQ(shown[0].detail, QString::number(first.canvases.size()) + QStringLiteral(" 个画布"));
  EXPECT_FALSE(shown[0].current);
  EXPECT_TRUE(shown[0].detailBelowName);
  EXPECT_EQ(shown[1].name, QStringLiteral("Second"));
  EXPECT_EQ(shown[1].detail, QStringLiteral("0 个画布"));
  EXPECT_TRUE(shown[1].current);
  EXPECT_EQ(state().activeCanvasWorkspaceId, first.id);
  EXPECT_TRUE(pane()->workspacePicker()->text().startsWith(first.name));
}

TEST_F(CanvasesPageTest, WithoutWorkspacesThePaneOffersOnlyCreation) {
  // Both active ids are cleared along with the list, so the state names no workspace or canvas
  // that it lacks. Notifying makes the page and pane follow at once, and no drain is needed.
  harness->controller().apply(state().copyWith({.activeCanvasWorkspaceId = QString(), .activeCanvasId = QString(),
                                                .canvasWorkspaces = makeSharedList<CanvasWorkspace>()}),
                              ApplyMode::notify);
  EXPECT_EQ(page()->noticeText(), QStringLiteral("暂无画布空间"));
  EXPECT_TRUE(pane()->workspacePicker()->text().startsWith(QStringLiteral("选择画布空间")));
  EXPECT_FALSE(pane()->createButton()->isEnabled());
  const auto entries = pane()->workspaceMenuEntries();
  ASSERT_EQ(entries.size(), 4u);
  // Only the first entry works without a workspace; the other three stay in the menu but are
  // disabled.
  EXPECT_TRUE(entries[0].enabled);
  EXPECT_FALSE(entries[1].enabled);
  EXPECT_FALSE(entries[2].enabled);
  EXPECT_FALSE(entries[3].enabled);
}

TEST_F(CanvasesPageTest, DraggedRowsReorderAndTheFolderOpensThroughTheLauncher) {
  const CanvasWorkspace workspace = state().canvasWorkspaces->front();
  // With three canvases, moving the first one down by one puts it between two others instead of at
  // the end.
  ASSERT_GE(workspace.canvases.size(), 3u);
  const QString firstId = workspace.canvases[0].id;
  // The list reports the new index before the row is taken out: one place
  // down is old index + 2.
  pane()->list()->reordered(0, 2);
  drain();
  // From A, B, C, inserting A before index 2 and removing its old row gives B, A, C, so the first
  // canvas is now at index 1.
  EXPECT_EQ(state().canvasWorkspaces->front().canvases[1].id, firstId);
  EXPECT_EQ(rowTexts(pane(), QStringLiteral("canvasRowName"))[1], workspace.canvases[0].name);

  auto launcher = std::make_shared<RecordingFileLauncher>();
  SystemFileLauncher::setCurrent(launcher);
  CanvasesRouteSession::of(shell())->handleWorkspaceMenuValue(pane(), QStringLiteral("canvas-workspace:open-directory"));
  // No drain here: the launcher is asked within the call.
  ASSERT_EQ(launcher->opened.size(), 1u);
  EXPECT_TRUE(QFileInfo(launcher->opened.front()).isDir());
  EXPECT_TRUE(launcher->opened.front().endsWith(workspace.relativePath));
  // A folder gone from disk is named as such.
  QDir(launcher->opened.front()).removeRecursively();
  CanvasesRouteSession::of(shell())->handleWorkspaceMenuValue(pane(), QStringLiteral("canvas-workspace:open-directory"));
  // Still one, so a missing folder is reported without being passed to the launcher.
  EXPECT_EQ(launcher->opened.size(), 1u);
  EXPECT_EQ(shell().visiblePlanMessage(), QStringLiteral("这个画布空间目录在磁盘上不存在。"));
  // The launcher is process-wide, so the recorder is taken out before other tests run.
  SystemFileLauncher::setCurrent(nullptr);
}

// A scene the disk refuses stays on the shell's problem bar in Chinese;
// the next scene that is written takes the bar away.
TEST_F(CanvasesPageTest, AFailedSceneSaveStaysOnTheBarUntilASaveGoesThrough) {
  page()->findChild<QPushButton*>(QStringLiteral("canvasOpenEditor"))->click();
  ASSERT_TRUE(view);
  view->post(QStringLiteral("{\"type\":\"ready\"}"));
  // The hook compares this path with its target as plain text, so it has to be spelled exactly as
  // the storage code spells it.
  const QString file =
      QDir(root()).filePath(Actions::findCanvasLocation(state(), state().activeCanvasId)->canvas.relativePath);
  // Fails writes to this one canvas file with "no space left" and lets every other write through.
  StorageFs::setBeforeWriteHook([file](const QString& target) {
    if (target == file) StorageFs::throwOsError(QStringLiteral("Cannot open file"), target, ENOSPC);
  });
  view->post(QStringLiteral(
      "{\"type\":\"sceneChanged\",\"scene\":{\"type\":\"excalidraw\",\"elements\":[{\"id\":\"a\",\"type\":\"ellipse\"}]}}"));
  // The save runs from the queue, so the hook must stay set until the drain has let the write be
  // tried.
  drain();
  StorageFs::setBeforeWriteHook(nullptr);
  EXPECT_EQ(shell().visibleProblemText(), QStringLiteral("保存失败，更改尚未写入磁盘：磁盘已满"));
  // The failed scene must not have reached the file, not even in part.
  EXPECT_FALSE(readText(file).contains(QStringLiteral("\"ellipse\"")));

  // A different shape from the failed one, so finding it in the file can only come from this
  // second save.
  view->post(QStringLiteral(
      "{\"type\":\"sceneChanged\",\"scene\":{\"type\":\"excalidraw\",\"elements\":[{\"id\":\"a\",\"type\":\"diamond\"}]}}"));
  drain();
  EXPECT_TRUE(shell().visibleProblemText().isEmpty());
  EXPECT_TRUE(readText(file).contains(QStringLiteral("\"diamond\"")));
}
