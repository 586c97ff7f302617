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

class DataRootLock;
class PlatformCapabilities;
class ModuleRegistry;
class QTimer;
class RootSelectionScreen;
class WorkspaceController;

enum class BootstrapStage { loading, selectRoot, ready };

// The root widget of the application: shows the loading screen, the root
// selection screen when no usable data root is configured, or the desktop
// shell once a WorkspaceController has loaded the configured root. It owns
// the one live controller and creates a new one for every root it loads.
// Everything runs on the UI thread; the launcher operations of the store are
// synchronous, the controller's load and persist are futures.
//
// One writer per data root: before anything is written into a root (its
// folders, the seed, launcher.json naming it) the bootstrap takes the root's
// DataRootLock, and holds it while that root is open. A root another
// program holds is not opened: the root selection screen says who holds it
// and offers another root or to quit. launcher.json names a root only once
// it has loaded, and a switch keeps the current root's shell, hidden, until
// the new root has loaded: a root that cannot be opened leaves the current
// one working.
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
    // The root selection screen's "退出". Default: closes the window the
    // bootstrap is in (the program ends with its last window).
    std::function<void()> quit;
  };

  // How long closing waits for queued writes.
  static constexpr int kCloseWaitMs = 10000;
  // A download stops within ~50 ms of being asked; this bounds the wait.
  static constexpr int kIconStopWaitMs = 2000;
  // Waits, without spinning, for every queued write and diagnostics line,
  // for at most `timeout`; logs and answers the write queues left busy.
  static QStringList waitForPendingWrites(std::chrono::milliseconds timeout);
  // Waits, without spinning, until every queue's jobs have ended (what the
  // pages left queued as they went included), for at most `timeout`; false
  // (and logged) when some still ran.
  static bool waitForQueuedWork(std::chrono::milliseconds timeout);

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
  // The controller of the root being loaded, or null.
  WorkspaceController* loadingController() const { return loading_.get(); }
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
  // The root selection screen's confirm action: locks the root, creates its
  // folders, loads it and only then records it in launcher.json. Completes
  // when the load ended, on either stage (a failure shows the screen with
  // its notice).
  QFuture<void> configureAndLoadRoot(const QString& path, const std::optional<QString>& rootBookmarkBase64 = {});
  // Locks the (existing) root, creates and loads a controller for it;
  // completes when it ended.
  QFuture<void> loadWorkspaceForRoot(const QString& path);
  // Whether a switch first saves the current root.
  enum class SwitchSave { saveFirst, withoutSaving };
  // Has the shell write its pending edits, persists the held controller and
  // waits for every earlier persist (a failure goes back to the caller and
  // nothing else happens: the shell keeps working on the current root);
  // then the new root is locked, configured and loaded while the current
  // shell waits hidden. Loaded: launcher.json names the new root, the old
  // shell is taken down, the old controller frozen (nothing it persists
  // later reaches any root) and disposed, and the old root's lock goes once
  // its queued writes ended. Not opened: the old shell comes back as it was
  // and the future fails with DataRootSwitchError. `withoutSaving` skips the
  // persist (the user chose to switch after it failed).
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

  // The root selection screen's "退出" (Options::quit).
  void quit();

 signals:
  void stageChanged(BootstrapStage stage);
  // updateManifestUrl or lastUpdateCheckAt changed.
  void updateSettingsChanged();

 private:
  // Why a root was not opened: the root selection screen's notice, and the
  // Chinese reason a switch reports with its details (the folder and the
  // system's text).
  struct OpenFailure {
    QString notice;
    QString reason;
    bool locked = false;
    QString details;
  };
  using FailureHandler = std::function<void(const OpenFailure&)>;
  // Locks the root (and with `configure`, creates its folders), loads a
  // controller for it and, with `configure`, records it in launcher.json;
  // then it becomes the open root. A failure releases what was taken and is
  // handed to `failed`. Completes, never failing, when it ended.
  QFuture<void> openRoot(const QString& path, const std::optional<QString>& bookmark, bool configure,
                         FailureHandler failed);
  void adoptLoaded(const QString& path);
  void failLoad(const OpenFailure& failure, const FailureHandler& failed);
  // The shell of the open root waits hidden while a switch loads another.
  void parkShell();
  void unparkShell();
  void showSelectRoot(const QString& pathText, const QString& notice, bool offerQuit = false);
  void setLoading();
  void render();
  void replaceScreen(QWidget* next);
  // Shows a screen put in the window while it is visible.
  void showScreen(QWidget* screen);
  void disposeShell(QWidget* shell, bool immediately = false);
  std::unique_ptr<WorkspaceController> createController(const QString& root);
  static void disposeController(std::unique_ptr<WorkspaceController> controller);
  // Stops the controller's load, disposes it, and lets the root's lock go
  // once every write queued for that root so far ended.
  static void retire(std::unique_ptr<WorkspaceController> controller, std::shared_ptr<DataRootLock> lock);

  Options options_;
  BootstrapStage stage_ = BootstrapStage::loading;
  std::unique_ptr<WorkspaceController> controller_;
  // The controller being loaded, owned here until it replaces controller_.
  std::unique_ptr<WorkspaceController> loading_;
  // The locks of controller_'s and loading_'s roots.
  std::shared_ptr<DataRootLock> rootLock_;
  std::shared_ptr<DataRootLock> loadingLock_;
  QTimer* lockHeartbeat_ = nullptr;
  // The open root's shell, hidden while a switch loads another root.
  QPointer<QWidget> parkedShell_;
  bool offerQuit_ = false;
  QString rootPathText_;
  std::optional<QString> updateManifestUrl_;
  std::optional<std::int64_t> lastUpdateCheckAt_;
  std::optional<QString> message_;
  QPointer<QWidget> screen_;
  // The controller the shown shell was built for.
  WorkspaceController* shellController_ = nullptr;
};
