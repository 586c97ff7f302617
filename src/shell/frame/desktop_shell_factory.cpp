#include "shell/frame/desktop_shell_factory.h"

#include <QPromise>
#include <QTimer>

#include "shell/frame/desktop_shell_state.h"

OmbrixBootstrap::ShellFactory desktopShellFactory(std::shared_ptr<QPointer<OmbrixBootstrap>> holder) {
  return [holder](WorkspaceController* controller) -> QWidget* {
    OmbrixBootstrap* bootstrap = holder ? holder->data() : nullptr;
    DesktopShell config;
    config.controller = controller;
    config.firstUpdateCheckDelayMs = OmbrixBootstrap::kFirstUpdateCheckDelaySeconds * 1000;
    config.updateCheckIntervalMs = OmbrixBootstrap::kUpdateCheckIntervalSeconds * 1000;
    if (bootstrap) {
      QPointer<OmbrixBootstrap> weak(bootstrap);
      config.updateManifestUrl = bootstrap->updateManifestUrl();
      config.lastUpdateCheckAt = bootstrap->lastUpdateCheckAt();
      config.onSwitchDataRoot = [weak](const QString& path, const std::optional<QString>& bookmark, bool saveFirst) {
        // The switch may remove this shell: start it once the caller (the
        // settings page's dialog handler) has returned.
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QTimer::singleShot(0, weak.data(), [weak, path, bookmark, saveFirst, promise] {
          if (!weak) {
            promise->finish();
            return;
          }
          weak->switchDataRoot(path, bookmark,
                               saveFirst ? OmbrixBootstrap::SwitchSave::saveFirst
                                         : OmbrixBootstrap::SwitchSave::withoutSaving)
              .then([promise] { promise->finish(); })
              .onFailed([promise] {
                promise->setException(std::current_exception());
                promise->finish();
              });
        });
        return promise->future();
      };
      config.onUpdateManifestUrlChanged = [weak](const std::optional<QString>& url) {
        if (!weak) throw std::runtime_error("the launcher is no longer available");
        weak->configureUpdateManifestUrl(url);
      };
      config.onUpdateCheckRecorded = [weak](std::int64_t micros) {
        if (weak) weak->recordAppUpdateCheckAt(micros);
      };
    }
    // Built inside the launcher's widget it goes into, so its widgets take
    // the style sheet once, not again when the screen is put in place.
    auto* shell = new DesktopShellState(std::move(config), bootstrap);
    shell->start();
    return shell;
  };
}
