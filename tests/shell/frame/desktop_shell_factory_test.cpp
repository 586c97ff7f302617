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
#include <QPlainTextEdit>
#include <QPushButton>
#include <cerrno>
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
#include "core/text/user_messages.h"
#include "workspace/workspace_write_scope.h"

using namespace testing_support;

namespace {

// A valid root reads as the seed state of that root; writes succeed without
// touching the disk, except into the roots listed in `failingRoots`, whose
// every module is written to its files (and fails where they cannot be).
class SeedRootGateway final : public WorkspaceStateGateway {
 public:
  // The list is a function-local static, so every gateway in the process shares it, also gateways
  // made before or after a test changes it. It is returned by reference, which lets a test assign
  // to it or clear it. write() looks its root up by exact string, so an entry must be spelled as
  // the path the gateway was built with.
  static QStringList& failingRoots() {
    static QStringList roots;
    return roots;
  }
  explicit SeedRootGateway(QString root) : root_(std::move(root)) {}
  // The promise is finished before the future is returned, so the caller gets a result that is
  // ready at once. A root without a valid structure gives an empty optional, not an exception.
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
  // Like read(), this returns a future that is already finished. For a root not in the failing
  // list it reports success and stores nothing, so a later read() still gives the seed state.
  QFuture<void> write(const WorkspaceState& state, const WorkspaceWriteScope&) override {
    QPromise<void> promise;
    promise.start();
    if (failingRoots().contains(root_)) {
      // Such a root's saves go to its files through the real store.
      try {
        // The caller's scope is ignored and all modules are written. The set of modules named in a
        // failure then depends on which folders are blocked, not on what the caller had changed.
        WorkspaceStore::writeRoot(root_, state, WorkspaceWriteScope::all());
      } catch (...) {
        // The exception travels in the future, as it would from an asynchronous save, and is not
        // thrown at the caller of write(). finish() below still has to run, since a future that
        // holds an exception must also be finished.
        promise.setException(std::current_exception());
      }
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
  // Declared after the registry, so it is destroyed first and the registry outlives it.
  ChannelRegistryGuard guard(&registry);
  const QString first = dir.file("first");
  // This path is named but not created. The structure check on it near the end can therefore pass
  // only if the switch itself made the folders. The space in the name takes such a path through
  // the dialog as well.
  const QString second = dir.file("second root");
  WorkspaceStore::ensureRootStructure(first);
  WorkspaceStore::configureRoot(first);

  OmbrixBootstrap::Options options;
  options.gatewayFactory = [](const QString& root) { return std::make_shared<SeedRootGateway>(root); };
  // The bootstrap takes the shell factory in its options, so the factory has to exist before the
  // bootstrap does. The shared holder closes that circle: it is empty here and gets the pointer
  // right after construction, before show(). Being a QPointer, it turns null again when the
  // bootstrap is destroyed.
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

  // Queued before the click, because a modal dialog running its own event loop keeps click() from
  // returning; the timer then fires inside that loop and answers the dialog. A failed ASSERT_NE in
  // here leaves the lambda, not the test.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<SwitchRootDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(second);
    dialog->findChild<QPushButton*>("confirmButton")->click();
  });
  page->findChild<QPushButton*>("switchDataRootButton")->click();

  // The old shell is read after the click, so the test relies on the replacement happening in a
  // later turn of the event loop. The QPointer turns null when the shell is destroyed. The
  // controller's address is kept for comparison and must not be dereferenced later.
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
  // Objects released with deleteLater() would otherwise wait for an event loop. Running their
  // deletion now lets them go while the temporary folder, the environment and the registry still
  // exist.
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
  // confirmSwitch below uses this same pointer for both attempts, the second after the route has
  // gone to notes and back, so the test needs the shell to keep the page alive across route
  // changes.
  auto* page = qobject_cast<SettingsPage*>(shell->currentRouteContent());
  ASSERT_NE(page, nullptr);
  // From now on the root's saves fail: the stickies' and the settings'
  // folders are files (as root, what blocks a write).
  const QString root = WorkspaceStore::normalizeRootPath(first);
  // For example, root/stickies becomes root/stickies.away and a plain file takes its name.
  // Creating the folder then fails because the name exists, which stops the root user too, whom
  // permission bits would not.
  for (const char* folder : {"stickies", "settings"}) {
    ASSERT_TRUE(QDir(root).rename(QLatin1String(folder), QLatin1String(folder) + QStringLiteral(".away")));
    writeText(root + QLatin1Char('/') + QLatin1String(folder), QStringLiteral("in the way"));
  }
  // Set once the folders are blocked; until here, saves of this root succeeded without touching
  // the disk.
  SeedRootGateway::failingRoots() = {root};
  // Two blocked folders give three module names: the stickies, then the preferences and the
  // interface state, which both live under settings. The dialog and the later toast must both
  // carry this same text.
  const QString reason = QStringLiteral("便签、偏好设置、界面状态：") + writeFailureReason(EEXIST);

  auto confirmSwitch = [&] {
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<SwitchRootDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->field()->setText(second);
      dialog->findChild<QPushButton*>("confirmButton")->click();
    });
    page->findChild<QPushButton*>("switchDataRootButton")->click();
  };
  // The question asked when the save failed: the modules and the reason in
  // Chinese, the files and the system's text behind "详情".
  auto question = [&]() -> QDialog* {
    QDialog* found = nullptr;
    // EXPECT_TRUE is used because ASSERT_TRUE returns without a value, which a lambda returning a
    // pointer cannot do. On a timeout the result is null, so each caller asserts on it before use.
    EXPECT_TRUE(waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->isVisible() && dialog->findChild<QLabel*>("switchWithoutSavingText")) found = dialog;
      }
      return found != nullptr;
    }));
    return found;
  };

  // The save fails and the user keeps the current root: the same shell
  // still works (routes, timers, toast) on the first root.
  confirmSwitch();
  QDialog* asked = question();
  ASSERT_NE(asked, nullptr);
  const QString text = asked->findChild<QLabel*>("switchWithoutSavingText")->text();
  EXPECT_TRUE(text.contains(QStringLiteral("最近的更改没有保存：\n") + reason + QStringLiteral("\n"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("errno"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("stickies"))) << text.toStdString();
  auto* details = asked->findChild<QPlainTextEdit*>("switchWithoutSavingDetails");
  ASSERT_NE(details, nullptr);
  EXPECT_FALSE(details->isVisible());
  QTest::mouseClick(asked->findChild<QPushButton*>("switchWithoutSavingDetailsButton"), Qt::LeftButton);
  EXPECT_TRUE(details->isVisible());
  const QString shownDetails = details->toPlainText();
  EXPECT_TRUE(shownDetails.contains(QDir::toNativeSeparators(root + QStringLiteral("/settings/ui_state.json"))))
      << shownDetails.toStdString();
  EXPECT_TRUE(shownDetails.contains(QDir::toNativeSeparators(root + QStringLiteral("/stickies"))))
      << shownDetails.toStdString();
  // The system's own text, as the storage gave it.
  EXPECT_TRUE(shownDetails.contains(QStringLiteral("Creation failed"))) << shownDetails.toStdString();
  QTest::mouseClick(asked->findChild<QPushButton*>("switchWithoutSavingCancel"), Qt::LeftButton);
  // The QPointer is tested first, since it would be null if the cancelled switch had replaced the
  // shell after all.
  ASSERT_TRUE(waitUntil([&] { return shell && !shell->visiblePlanMessage().isEmpty(); }));
  EXPECT_EQ(bootstrap->shell(), shell.data());
  EXPECT_TRUE(shell->isMounted());
  EXPECT_EQ(shell->visiblePlanMessage(), QStringLiteral("已保留当前数据根目录：") + reason) << shell->visiblePlanMessage().toStdString();
  shell->controller().setRoute(WorkspaceRoute::notes);
  EXPECT_EQ(shell->currentRouteContent()->objectName(), "notesRoutePage");
  // A clock value that moves on shows that the shell's timers still run after the cancelled
  // switch.
  const QDateTime before = shell->clockNotifier()->value();
  ASSERT_TRUE(waitUntil([&] { return shell->clockNotifier()->value() != before; }, 3000));
  // Cancelling leaves no trace of the new root: its folder must not be created before the question
  // is answered.
  EXPECT_FALSE(QFileInfo::exists(second));

  // Asked again, the user switches without saving: the new root opens.
  shell->controller().setRoute(WorkspaceRoute::settings);
  // The first root is still listed as failing, so the save fails again and the same question
  // returns.
  confirmSwitch();
  asked = question();
  ASSERT_NE(asked, nullptr);
  QTest::mouseClick(asked->findChild<QPushButton*>("switchWithoutSavingConfirm"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    auto* next = qobject_cast<DesktopShellState*>(bootstrap->shell());
    return !shell && next && bootstrap->stage() == BootstrapStage::ready;
  }));
  EXPECT_TRUE(WorkspaceStore::isRootStructurallyValid(second));
  // The static list outlives this test, so it is emptied for the gateways of later tests.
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
  // This test looks at files on disk, so it needs the real gateway; SeedRootGateway would drop the
  // saves.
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
  // This wait has to stay shorter than the draft timer's delay. Otherwise the timer would save the
  // text and the test would no longer show that closing does.
  QTest::qWait(50);
  bootstrap.reset();  // the window closes: no draft timer has fired yet

  const QString notePath = root + QLatin1Char('/') + noteId;
  // The test turns no event loop between the reset and this read, so the draft must be on disk
  // when the bootstrap's destructor returns. The note's id doubles as its path below the root.
  EXPECT_TRUE(readText(notePath).contains(QStringLiteral("typed just before closing")));
  QStringList temporary;
  // Hidden files are included so that a temporary file whose name starts with a dot is found too.
  QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    if (file.endsWith(QStringLiteral(".tmp"))) temporary << file;
  }
  EXPECT_TRUE(temporary.isEmpty()) << temporary.join(' ').toStdString();
  // Deferred deletions run after the file checks, so the saved draft cannot be owed to them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
