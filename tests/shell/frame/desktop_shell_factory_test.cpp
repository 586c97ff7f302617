// The shell inside the real bootstrap: a confirmed data-root switch from the
// settings page creates the new root and the new shell shows it.

#include "shell/frame/desktop_shell_factory.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QTest>
#include <QTextEdit>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <QPromise>

#include "workspace/workspace_seed.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_store.h"
#include "features/settings/presentation/settings_page.h"
#include "features/settings/presentation/switch_root_dialog.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_content_pane.h"
#include "features/notes/presentation/notes_document_editor_pane.h"
#include "features/notes/presentation/notes_route.h"
#include "shell/bootstrap/default_state_gateway.h"
#include "support/platform_fakes.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// A valid root reads as the seed state of that root; writes succeed, except
// into the roots listed in `failingRoots`.
class SeedRootGateway final : public WorkspaceStateGateway {
 public:
  static QStringList& failingRoots() {
    static QStringList roots;
    return roots;
  }
  explicit SeedRootGateway(QString root) : root_(std::move(root)) {}
  QFuture<std::optional<WorkspaceState>> read() override {
    QPromise<std::optional<WorkspaceState>> promise;
    promise.start();
    std::optional<WorkspaceState> state;
    if (WorkspaceStore::isRootStructurallyValid(root_)) {
      state = WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root_)});
    }
    promise.addResult(std::move(state));
    promise.finish();
    return promise.future();
  }
  QFuture<void> write(const WorkspaceState&, const WorkspaceWriteScope&) override {
    QPromise<void> promise;
    promise.start();
    if (failingRoots().contains(root_)) {
      promise.setException(std::make_exception_ptr(std::runtime_error("boards: Permission denied")));
    }
    promise.finish();
    return promise.future();
  }

 private:
  QString root_;
};

}  // namespace

TEST(DesktopShellFactory, ConfirmedSwitchCreatesTheRootAndTheNewShellShowsIt) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  WorkspaceStore::resetLastRootPath();
  MethodChannelRegistry registry;
  ChannelRegistryGuard guard(&registry);
  const QString first = dir.file("first");
  const QString second = dir.file("second root");
  WorkspaceStore::ensureRootStructure(first);
  WorkspaceStore::configureRoot(first);

  OmbrixBootstrap::Options options;
  options.gatewayFactory = [](const QString& root) { return std::make_shared<SeedRootGateway>(root); };
  auto holder = std::make_shared<QPointer<OmbrixBootstrap>>();
  options.shellFactory = desktopShellFactory(holder);
  auto bootstrap = std::make_unique<OmbrixBootstrap>(std::move(options));
  *holder = bootstrap.get();
  bootstrap->resize(1280, 720);
  bootstrap->show();
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<DesktopShellState*>(bootstrap->shell()) != nullptr; }));
  auto* shell = qobject_cast<DesktopShellState*>(bootstrap->shell());
  ASSERT_TRUE(static_cast<bool>(shell->shellConfig().onSwitchDataRoot));
  shell->controller().setRoute(WorkspaceRoute::settings);
  auto* page = qobject_cast<SettingsPage*>(shell->currentRouteContent());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(QDir(page->rootPathLabel()->text()).canonicalPath(), QDir(first).canonicalPath());

  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<SwitchRootDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(second);
    dialog->findChild<QPushButton*>("confirmButton")->click();
  });
  page->findChild<QPushButton*>("switchDataRootButton")->click();

  QPointer<DesktopShellState> old(shell);
  WorkspaceController* oldController = &shell->controller();
  ASSERT_TRUE(waitUntil([&] {
    auto* next = qobject_cast<DesktopShellState*>(bootstrap->shell());
    return !old && next && bootstrap->controller() != oldController && bootstrap->stage() == BootstrapStage::ready;
  })) << static_cast<int>(bootstrap->stage()) << " " << bootstrap->message().value_or(QString()).toStdString()
      << " old alive: " << !old.isNull();
  EXPECT_TRUE(WorkspaceStore::isRootStructurallyValid(second));
  auto* next = qobject_cast<DesktopShellState*>(bootstrap->shell());
  // A new shell starts from its construction values on the route stored
  // for the new root.
  EXPECT_DOUBLE_EQ(next->notesPaneWidth(), DesktopShellState::kDefaultNotesPaneWidth);
  next->controller().setRoute(WorkspaceRoute::settings);
  auto* nextPage = qobject_cast<SettingsPage*>(next->currentRouteContent());
  ASSERT_NE(nextPage, nullptr);
  EXPECT_EQ(nextPage->rootPathLabel()->text(), WorkspaceStore::normalizeRootPath(second));
  bootstrap.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(DesktopShellFactory, AFailedSaveOfTheOldRootKeepsAWorkingShellUntilTheUserSwitchesWithoutSaving) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  WorkspaceStore::resetLastRootPath();
  MethodChannelRegistry registry;
  ChannelRegistryGuard guard(&registry);
  const QString first = dir.file("first");
  const QString second = dir.file("second");
  WorkspaceStore::ensureRootStructure(first);
  WorkspaceStore::configureRoot(first);
  SeedRootGateway::failingRoots() = {WorkspaceStore::normalizeRootPath(first)};

  OmbrixBootstrap::Options options;
  options.gatewayFactory = [](const QString& root) { return std::make_shared<SeedRootGateway>(root); };
  auto holder = std::make_shared<QPointer<OmbrixBootstrap>>();
  options.shellFactory = desktopShellFactory(holder);
  auto bootstrap = std::make_unique<OmbrixBootstrap>(std::move(options));
  *holder = bootstrap.get();
  bootstrap->resize(1280, 720);
  bootstrap->show();
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<DesktopShellState*>(bootstrap->shell()) != nullptr; }));
  QPointer<DesktopShellState> shell = qobject_cast<DesktopShellState*>(bootstrap->shell());
  shell->controller().setRoute(WorkspaceRoute::notes);
  shell->controller().setRoute(WorkspaceRoute::settings);
  auto* page = qobject_cast<SettingsPage*>(shell->currentRouteContent());
  ASSERT_NE(page, nullptr);
  std::vector<bool> answers = {false, true};
  QStringList reasons;
  page->askSwitchWithoutSaving = [&](QWidget*, const QString& reason, std::function<void(bool)> done) {
    reasons << reason;
    const bool answer = answers.front();
    answers.erase(answers.begin());
    done(answer);
  };
  auto confirmSwitch = [&] {
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<SwitchRootDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->field()->setText(second);
      dialog->findChild<QPushButton*>("confirmButton")->click();
    });
    page->findChild<QPushButton*>("switchDataRootButton")->click();
  };

  // The save fails and the user keeps the current root: the same shell
  // still works (routes, timers, toast) on the first root.
  confirmSwitch();
  ASSERT_TRUE(waitUntil([&] { return reasons.size() == 1; }));
  EXPECT_TRUE(reasons.front().contains("Permission denied"));
  ASSERT_TRUE(shell);
  EXPECT_EQ(bootstrap->shell(), shell.data());
  EXPECT_TRUE(shell->isMounted());
  EXPECT_TRUE(shell->visiblePlanMessage().startsWith(QStringLiteral("已保留当前数据根目录：")));
  shell->controller().setRoute(WorkspaceRoute::notes);
  EXPECT_EQ(shell->currentRouteContent()->objectName(), "notesRoutePage");
  const QDateTime before = shell->clockNotifier()->value();
  ASSERT_TRUE(waitUntil([&] { return shell->clockNotifier()->value() != before; }, 3000));
  EXPECT_FALSE(QFileInfo::exists(second));

  // Asked again, the user switches without saving: the new root opens.
  shell->controller().setRoute(WorkspaceRoute::settings);
  confirmSwitch();
  ASSERT_TRUE(waitUntil([&] {
    auto* next = qobject_cast<DesktopShellState*>(bootstrap->shell());
    return !shell && next && bootstrap->stage() == BootstrapStage::ready;
  }));
  EXPECT_EQ(reasons.size(), 2);
  EXPECT_TRUE(WorkspaceStore::isRootStructurallyValid(second));
  SeedRootGateway::failingRoots().clear();
  bootstrap.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(DesktopShellFactory, ClosingRightAfterTypingKeepsTheDraftAndLeavesNoTemporaryFile) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  WorkspaceStore::resetLastRootPath();
  MethodChannelRegistry registry;
  ChannelRegistryGuard guard(&registry);
  const QString root = dir.file("root");
  WorkspaceStore::ensureRootStructure(root);
  WorkspaceStore::configureRoot(root);

  OmbrixBootstrap::Options options;
  options.gatewayFactory = defaultStateGatewayFactory();
  auto holder = std::make_shared<QPointer<OmbrixBootstrap>>();
  options.shellFactory = desktopShellFactory(holder);
  auto bootstrap = std::make_unique<OmbrixBootstrap>(std::move(options));
  *holder = bootstrap.get();
  bootstrap->resize(1280, 720);
  bootstrap->show();
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<DesktopShellState*>(bootstrap->shell()) != nullptr; }));
  auto* shell = qobject_cast<DesktopShellState*>(bootstrap->shell());
  // The shell shows before the notes scan ends; the note opens after it.
  ASSERT_TRUE(waitUntil([&] { return !shell->controller().deferredLoadPending(); }));
  shell->controller().setRoute(WorkspaceRoute::notes);
  const QString noteId = shell->controller().state().activeNoteId;
  ASSERT_FALSE(noteId.isEmpty());
  auto* page = qobject_cast<NotesRoutePage*>(shell->currentRouteContent());
  ASSERT_NE(page, nullptr);
  auto* editor = page->content()->pageAs<NotesDocumentEditorPane>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor->editor()->textEdit(), QStringLiteral("typed just before closing"));
  QTest::qWait(50);
  bootstrap.reset();  // the window closes: no draft timer has fired yet

  const QString notePath = root + QLatin1Char('/') + noteId;
  EXPECT_TRUE(readText(notePath).contains(QStringLiteral("typed just before closing")));
  QStringList temporary;
  QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    if (file.endsWith(QStringLiteral(".tmp"))) temporary << file;
  }
  EXPECT_TRUE(temporary.isEmpty()) << temporary.join(' ').toStdString();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
