#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "workspace/workspace_state_gateway.h"

class PlatformCapabilities;
class ModuleRegistry;
class RootSelectionScreen;
class WorkspaceController;

enum class BootstrapStage { loading, selectRoot, ready };

// The root widget of the application: shows the loading screen, the root
// selection screen when no usable data root is configured, or the desktop
// shell once a WorkspaceController has loaded the configured root. It owns
// the one live controller and creates a new one for every root it loads.
// Everything runs on the UI thread; the launcher operations of the store are
// synchronous, the controller's load and persist are futures.
class OmbrixBootstrap : public QWidget {
  Q_OBJECT

 public:
  // The state gateway of a controller, bound to the (normalised) root.
  using GatewayFactory = std::function<std::shared_ptr<WorkspaceStateGateway>(const QString& root)>;
  // Builds the ready stage's widget for a loaded controller. The shell finds
  // its callbacks with OmbrixBootstrap::of(widget). A widget with a
  // `prepareForDisposal()` slot or invokable has it called once before it is
  // removed: at the start of a root switch (before the final persist), else
  // at removal. The shell writes its pending note draft there.
  using ShellFactory = std::function<QWidget*(WorkspaceController*)>;

  struct Options {
    GatewayFactory gatewayFactory;
    // Default: a placeholder that shows the current route's name.
    ShellFactory shellFactory;
    // Default: DesktopPlatformCapabilities.
    std::shared_ptr<PlatformCapabilities> capabilities;
    // Whose load reloads each controller runs; null takes the registry of
    // the running program (ModuleRegistry::global()).
    const ModuleRegistry* modules = nullptr;
  };

  // How long closing waits for queued writes.
  static constexpr int kCloseWaitMs = 10000;
  // Waits, without spinning, for every queued write and diagnostics line,
  // for at most `timeout`; logs and answers the write queues left busy.
  static QStringList waitForPendingWrites(std::chrono::milliseconds timeout);

  // Handed to the shell's update controller.
  static constexpr int kFirstUpdateCheckDelaySeconds = 15;
  static constexpr int kUpdateCheckIntervalSeconds = 86400;

  // Starts the bootstrap at once: the launcher is read before the
  // constructor returns, so the first frame already shows the root selection
  // screen or the loading screen of the root being loaded.
  explicit OmbrixBootstrap(Options options, QWidget* parent = nullptr);
  ~OmbrixBootstrap() override;

  // The nearest bootstrap at or above `widget`, or nullptr.
  static OmbrixBootstrap* of(const QWidget* widget);

  BootstrapStage stage() const { return stage_; }
  WorkspaceController* controller() const { return controller_.get(); }
  QString rootPathText() const { return rootPathText_; }
  std::optional<QString> message() const { return message_; }
  std::optional<QString> updateManifestUrl() const { return updateManifestUrl_; }
  std::optional<std::int64_t> lastUpdateCheckAt() const { return lastUpdateCheckAt_; }
  // The widget of the current stage.
  QWidget* currentScreen() const { return screen_; }
  RootSelectionScreen* rootSelectionScreen() const;
  // The shell of the ready stage, or nullptr.
  QWidget* shell() const;

  // Reads the launcher and decides the first stage (see the constructor).
  void bootstrap();
  // The root selection screen's confirm action and the second half of a
  // switch. Completes when the load ended, on either stage.
  QFuture<void> configureAndLoadRoot(const QString& path, const std::optional<QString>& rootBookmarkBase64 = {});
  // Creates and loads a controller for the root; completes when it ended.
  QFuture<void> loadWorkspaceForRoot(const QString& path);
  // Whether a switch first saves the current root.
  enum class SwitchSave { saveFirst, withoutSaving };
  // Has the shell write its pending edits, persists the held controller and
  // waits for every earlier persist (a failure goes back to the caller and
  // nothing else happens: the shell keeps working on the current root);
  // then the shell is taken down, the old controller frozen (nothing it
  // persists later reaches any root) and the new root configured and
  // loaded. `withoutSaving` skips the persist (the user chose to switch
  // after it failed). The old controller is disposed once a new one has
  // loaded.
  QFuture<void> switchDataRoot(const QString& path, const std::optional<QString>& rootBookmarkBase64 = {},
                               SwitchSave save = SwitchSave::saveFirst);
  // Store the launcher values and hand them to the shell; failures of the
  // launcher write are thrown to the caller.
  void configureUpdateManifestUrl(const std::optional<QString>& url);
  void recordAppUpdateCheckAt(std::int64_t micros);

  // Turns a stored folder bookmark into a usable folder; folder bookmarks
  // do not exist on this platform, so nothing is ever restored.
  static std::optional<QString> restoreMacOSRootAccess(const std::optional<QString>& bookmark);

  // The notices of the root selection screen.
  static const QString& firstOpenNotice();
  static const QString& unusableRootNotice();
  static QString configureFailedNotice(const QString& error);
  static QString loadFailedNotice(const QString& error);
  static QString brokenLauncherNotice(const QString& file, const QString& error);
  static QString launcherReadFailedNotice(const QString& error);

 signals:
  void stageChanged(BootstrapStage stage);
  // updateManifestUrl or lastUpdateCheckAt changed.
  void updateSettingsChanged();

 private:
  void showSelectRoot(const QString& pathText, const QString& notice);
  void setLoading();
  void render();
  void replaceScreen(QWidget* next);
  void disposeShell(QWidget* shell, bool immediately = false);
  std::unique_ptr<WorkspaceController> createController(const QString& root);
  static void disposeController(std::unique_ptr<WorkspaceController> controller);

  Options options_;
  BootstrapStage stage_ = BootstrapStage::loading;
  std::unique_ptr<WorkspaceController> controller_;
  // The controller being loaded, owned here until it replaces controller_.
  std::unique_ptr<WorkspaceController> loading_;
  QString rootPathText_;
  std::optional<QString> updateManifestUrl_;
  std::optional<std::int64_t> lastUpdateCheckAt_;
  std::optional<QString> message_;
  QPointer<QWidget> screen_;
  // The controller the shown shell was built for.
  WorkspaceController* shellController_ = nullptr;
  // The shown shell has written what it holds at the start of a switch.
  bool shellPrepared_ = false;
};
