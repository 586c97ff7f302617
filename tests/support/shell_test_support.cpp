/*
 * Builds a started shell around a test's state, and runs a windowless load and save on a real data
 * root. `ShellHarness` isolates the profile first, then installs the channels, then creates the
 * controller with its state, and only then starts the shell, which relies on all of these.
 * `startOnce` uses the store gateway and returns after its writes have finished.
 */
#include "support/shell_test_support.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFontMetrics>

#include "shell/api/app_theme.h"

#include "workspace/store_state_gateway.h"
#include "workspace/workspace_store.h"

namespace testing_support {

int wrappedTextHeight(const QLabel& label) {
  // Height is left practically unlimited, so only the label's width decides where lines break.
  const QRect box(0, 0, label.contentsRect().width(), QWIDGETSIZE_MAX);
  return QFontMetrics(label.font()).boundingRect(box, Qt::TextWordWrap, label.text()).height();
}

ThemeGuard::ThemeGuard() : font_(QApplication::font()), palette_(QApplication::palette()), sheet_(qApp->styleSheet()) {
  const AppTheme theme = buildAppTheme();
  QApplication::setFont(theme.font);
  QApplication::setPalette(theme.palette);
  qApp->setStyleSheet(theme.styleSheet);
}

ThemeGuard::~ThemeGuard() {
  qApp->setStyleSheet(sheet_);
  QApplication::setPalette(palette_);
  QApplication::setFont(font_);
}

const ModuleRegistry& appModuleRegistry() { return ModuleRegistry::global(); }

void startOnce(const QString& root, const std::function<WorkspaceState(const WorkspaceState&)>& edit) {
  WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
  ModuleRegistry::global().installLoadReloaders(controller);
  controller.load();
  // Waits for the deferred reads as well, so `edit` works on the complete state.
  EXPECT_TRUE(waitUntil([&] { return controller.loadSucceeded() && !controller.deferredLoadPending(); }));
  if (edit) controller.apply(edit(controller.state()), ApplyMode::notify);
  controller.persist().waitForFinished();
  // Waits for queued writes too, so none is running when the controller goes away.
  controller.persistChain().waitForFinished();
}

ShellHarness::ShellHarness(WorkspaceState state, const std::function<void(DesktopShell&)>& configure,
                           std::shared_ptr<WorkspaceStateGateway> gateway)
    : gateway_(gateway ? std::move(gateway) : std::make_shared<MemoryGateway>()) {
  // A state seeded before the profile was isolated names the user's real
  // default data root; modules that write files of their own there (the IT
  // tools' runtime file) must write into this test's folder instead.
  const QString realDefaultRoot = WorkspaceStore::defaultStorageProfile().path;
  isolateProfile(env, dir.path());
  // A state that names some other root keeps it.
  if (state.storage.path == realDefaultRoot) state = state.copyWith({.storage = WorkspaceStore::defaultStorageProfile()});
  registry.setHostHandler(QString::fromLatin1(channel_names::kWindowControl),
                          [this](const QString& method, const QVariant&) {
                            windowControlCalls.append(method);
                            // Reports success without touching a window.
                            return MethodResult::success();
                          });
  registryGuard = std::make_unique<ChannelRegistryGuard>(&registry);
  controller_ = std::make_unique<WorkspaceController>(gateway_);
  setControllerState(*controller_, std::move(state));
  DesktopShell config;
  config.controller = controller_.get();
  config.onSwitchDataRoot = [this](const QString& path, const std::optional<QString>& bookmark, bool) {
    switchRequests.emplace_back(path, bookmark);
    // Returns an already finished future: the shell sees the switch as done, though no root
    // changes.
    QPromise<void> done;
    done.start();
    done.finish();
    return done.future();
  };
  config.updateOptions.defaultManifestUrl = QString();
  config.timerFactory = timers.factory();
  config.modules = &appModuleRegistry();
  // Runs after the defaults are filled in, so a test can override any of them.
  if (configure) configure(config);
  shell_ = std::make_unique<DesktopShellState>(std::move(config));
  shell_->resize(1400, 860);
  shell_->start();
}

ShellHarness::~ShellHarness() {
  // The shell goes first because it holds a plain pointer to the controller, which may only go
  // once its writes are finished.
  shell_.reset();
  controller_->persistChain().waitForFinished();
  controller_.reset();
}

}  // namespace testing_support
