// The question a data-root switch asks when the current root could not be
// saved names only the modules whose changes could not be written: on a
// root that takes no writes, a module with nothing to write is not among
// them, the passwords module included (its folders and index already have
// the owner-only modes it keeps them at, so it changes nothing on disk).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>

#include "core/storage/storage_fs.h"
#include "core/text/user_messages.h"
#include "features/passwords/infrastructure/password_secure_session.h"
#include "features/passwords/infrastructure/passwords_module_storage.h"
#include "features/settings/presentation/settings_page.h"
#include "features/settings/presentation/switch_root_dialog.h"
#include "shell/bootstrap/default_state_gateway.h"
#include "shell/frame/desktop_shell_factory.h"
#include "shell/frame/desktop_shell_state.h"
#include "support/platform_fakes.h"
#include "support/test_support.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

// Every write under `root` is refused as a read-only file system refuses
// it, a change of a file's or folder's mode included; taken away at the end.
class ReadOnlyRoot {
 public:
  explicit ReadOnlyRoot(const QString& root) {
    StorageFs::setBeforeWriteHook([root](const QString& target) {
      if (target.startsWith(root)) StorageFs::throwOsError(QStringLiteral("Cannot open file"), target, EROFS);
    });
  }
  ~ReadOnlyRoot() { StorageFs::setBeforeWriteHook(nullptr); }
  ReadOnlyRoot(const ReadOnlyRoot&) = delete;
  ReadOnlyRoot& operator=(const ReadOnlyRoot&) = delete;
};

QDialog* shownQuestion() {
  QDialog* found = nullptr;
  waitUntil([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (dialog && dialog->isVisible() && dialog->findChild<QLabel*>(QStringLiteral("switchWithoutSavingText"))) {
        found = dialog;
      }
    }
    return found != nullptr;
  });
  return found;
}

}  // namespace

TEST(SaveBeforeSwitchTest, OnARootThatTakesNoWritesOnlyModulesWithUnwrittenChangesAreNamed) {
  struct Case {
    const char* name;
    bool passwordsSetUp;
  };
  for (const Case& c : {Case{"passwords not set up", false}, Case{"passwords set up and locked", true}}) {
    SCOPED_TRACE(c.name);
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
    const QString root = WorkspaceStore::normalizeRootPath(first);
    if (c.passwordsSetUp) {
      PasswordsModuleStorage::initializeSecureStore(root, QStringLiteral("a long master password"));
      PasswordSecureSession::instance().clear();
    }

    OmbrixBootstrap::Options options;
    options.gatewayFactory = defaultStateGatewayFactory();
    auto holder = std::make_shared<QPointer<OmbrixBootstrap>>();
    options.shellFactory = desktopShellFactory(holder);
    auto bootstrap = std::make_unique<OmbrixBootstrap>(std::move(options));
    *holder = bootstrap.get();
    bootstrap->resize(1280, 720);
    bootstrap->show();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DesktopShellState*>(bootstrap->shell()) != nullptr; }));
    QPointer<DesktopShellState> shell = qobject_cast<DesktopShellState*>(bootstrap->shell());
    ASSERT_TRUE(waitUntil([&] { return !shell->controller().deferredLoadPending(); }));
    // Everything the load has to write is on disk (the first start writes
    // the seed), so the next saves have only the user's changes to write.
    QFuture<void> settled = shell->controller().persist();
    ASSERT_TRUE(waitUntil([&] { return settled.isFinished(); }));
    ASSERT_NO_THROW(settled.waitForFinished());
    ASSERT_TRUE(QFileInfo(PasswordsModuleStorage::secureRootPath(root)).isDir());

    {
      const ReadOnlyRoot readOnly(root);
      // The user's change: the route, kept in the interface state.
      shell->controller().setRoute(WorkspaceRoute::settings);
      auto* page = qobject_cast<SettingsPage*>(shell->currentRouteContent());
      ASSERT_NE(page, nullptr);
      QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<SwitchRootDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->field()->setText(second);
        dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
      });
      page->findChild<QPushButton*>(QStringLiteral("switchDataRootButton"))->click();

      QDialog* asked = shownQuestion();
      ASSERT_NE(asked, nullptr);
      const QString text = asked->findChild<QLabel*>(QStringLiteral("switchWithoutSavingText"))->text();
      EXPECT_TRUE(text.contains(QStringLiteral("最近的更改没有保存：\n界面状态：") + writeFailureReason(EROFS) +
                                QStringLiteral("\n")))
          << text.toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("密码"))) << text.toStdString();
      const QString details =
          asked->findChild<QPlainTextEdit*>(QStringLiteral("switchWithoutSavingDetails"))->toPlainText();
      EXPECT_FALSE(details.contains(QStringLiteral("passwords"))) << details.toStdString();
      QTest::mouseClick(asked->findChild<QPushButton*>(QStringLiteral("switchWithoutSavingCancel")), Qt::LeftButton);
      ASSERT_TRUE(waitUntil([&] { return shell && !shell->visiblePlanMessage().isEmpty(); }));
      EXPECT_EQ(bootstrap->shell(), shell.data());
    }
    EXPECT_FALSE(QFileInfo::exists(second));
    bootstrap.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PasswordSecureSession::instance().clear();
  }
}
