#pragma once

// The program's root widget as the application entry builds it (the real
// store, the desktop shell, the given modules), and lock files of data roots
// as other programs leave them.

#include <gtest/gtest.h>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <memory>

#include "features/settings/presentation/settings_page.h"
#include "features/settings/presentation/switch_root_dialog.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/frame/desktop_shell_factory.h"
#include "shell/frame/desktop_shell_state.h"
#include "support/platform_fakes.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"
#include "workspace/data_root_lock.h"
#include "workspace/store_state_gateway.h"
#include "core/storage/json.h"
#include "support/test_support.h"

namespace testing_support {

// A bootstrap on the root launcher.json names, shown at 1280x720.
inline std::unique_ptr<OmbrixBootstrap> startProgramBootstrap(const ModuleRegistry& modules) {
  OmbrixBootstrap::Options options;
  options.gatewayFactory = [](const QString& root) { return std::make_shared<StoreStateGateway>(root); };
  auto holder = std::make_shared<QPointer<OmbrixBootstrap>>();
  options.shellFactory = desktopShellFactory(holder);
  options.modules = &modules;
  auto bootstrap = std::make_unique<OmbrixBootstrap>(std::move(options));
  *holder = bootstrap.get();
  bootstrap->resize(1280, 720);
  bootstrap->show();
  return bootstrap;
}

// The program as a user starts it, in a profile of its own: the bootstrap
// and shell on the store of the root launcher.json names, with the method
// channels in place. `open` starts it, `close` is the window closing; it may
// be opened again after.
struct ProgramUnderTest {
  TempDir dir;
  EnvGuard env;
  MethodChannelRegistry channels;
  std::unique_ptr<ChannelRegistryGuard> guard;
  std::unique_ptr<OmbrixBootstrap> bootstrap;

  ProgramUnderTest() {
    isolateProfile(env, dir.path());
    WorkspaceStore::resetLastRootPath();
    guard = std::make_unique<ChannelRegistryGuard>(&channels);
  }
  ~ProgramUnderTest() { close(); }
  ProgramUnderTest(const ProgramUnderTest&) = delete;
  ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

  void open(const ModuleRegistry& modules = ModuleRegistry::global()) { bootstrap = startProgramBootstrap(modules); }
  void close() {
    bootstrap.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  DesktopShellState* shell() const { return bootstrap ? qobject_cast<DesktopShellState*>(bootstrap->shell()) : nullptr; }
  bool showsWorkspace() const { return bootstrap && bootstrap->stage() == BootstrapStage::ready && shell(); }
  QString rootPath() const { return shell()->controller().state().storage.path; }

  // Opens the settings page and confirms a switch to `path` in its dialog.
  void switchFromSettings(const QString& path) {
    shell()->controller().setRoute(WorkspaceRoute::settings);
    auto* page = qobject_cast<SettingsPage*>(shell()->currentRouteContent());
    ASSERT_NE(page, nullptr);
    QTimer::singleShot(0, [path] {
      auto* dialog = qobject_cast<SwitchRootDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->field()->setText(path);
      dialog->findChild<QPushButton*>("confirmButton")->click();
    });
    page->findChild<QPushButton*>("switchDataRootButton")->click();
  }
};

// The lock file another program holding `root` wrote, last touched
// `ageSecs` ago.
inline void placeDataRootLock(const QString& root, const QByteArray& content, qint64 ageSecs = 0) {
  writeBytes(DataRootLock::filePath(root), content);
  QFile file(DataRootLock::filePath(root));
  if (!file.open(QIODevice::ReadWrite) ||
      !file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs), QFileDevice::FileModificationTime)) {
    qFatal("cannot date the lock file of %s", qPrintable(root));
  }
}

inline QByteArray dataRootLockContent(const QString& host, const QString& user, qint64 pid) {
  Json holder = Json::object();
  holder["host"] = host.toStdString();
  holder["user"] = user.toStdString();
  holder["pid"] = pid;
  holder["startedAt"] = "2026-03-01T08:00:00";
  return prettyJson(holder).toUtf8();
}

}  // namespace testing_support
