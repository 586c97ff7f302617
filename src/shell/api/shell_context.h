#pragma once

// What a module's pages, panes, dialogs and sessions may ask of the shell
// that hosts them. The shell frame implements it; pages never see the
// frame itself, so the frame can change without touching a module.

#include <QDateTime>
#include <QDialog>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/storage/write_failure.h"
#include "features/update/application/app_update_controller.h"
#include "shell/api/shell_timer.h"
#include "workspace/workspace_controller.h"

class QLineEdit;
class QWidget;
class ModuleRegistry;

// What the bootstrap hands the shell of one loaded data root: the
// controller and the launcher-file settings with their callbacks.
struct DesktopShell {
  WorkspaceController* controller = nullptr;
  // Switches the data root (path, root bookmark or none): the bootstrap
  // saves the current root, opens the new one, then tears this shell down
  // and builds a new one. The future fails when the current root could not
  // be saved, and with DataRootSwitchError when the new root could not be
  // opened (either way this shell stays on the current root); `saveFirst`
  // false switches without that save.
  std::function<QFuture<void>(const QString& path, const std::optional<QString>& rootBookmarkBase64, bool saveFirst)>
      onSwitchDataRoot;
  std::optional<QString> updateManifestUrl;
  // Microseconds since the epoch of the last recorded update check.
  std::optional<std::int64_t> lastUpdateCheckAt;
  // Stores a new manifest address (none removes it); throws on failure.
  std::function<void(const std::optional<QString>&)> onUpdateManifestUrlChanged;
  std::function<void(std::int64_t micros)> onUpdateCheckRecorded;
  int firstUpdateCheckDelayMs = 15 * 1000;
  int updateCheckIntervalMs = 86400 * 1000;

  // --- not from the launcher file ---
  // Options of the update controller (tests give a default manifest
  // address and timeouts); the delays above take precedence.
  AppUpdateControllerOptions updateOptions;
  // The modules this shell hosts; null takes ModuleRegistry::global().
  const ModuleRegistry* modules = nullptr;
  // Makes the shell's and the modules' timers; empty takes Qt timers.
  ShellTimerFactory timerFactory;
};

// Who asks `openPathInSystem` to open something. Only the bookmark
// navigator's program items may start a local program.
enum class OpenPathOrigin { general, navigatorProgramItem };

// The observable clock of the shell: set to the local time every second.
class ShellClockNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  QDateTime value() const { return value_; }
  void setValue(const QDateTime& value) {
    if (value == value_) return;
    value_ = value;
    emit changed(value_);
  }
 signals:
  void changed(const QDateTime& value);

 private:
  QDateTime value_;
};

class ShellContext {
 public:
  static constexpr int kDefaultToastMs = 1100;

  virtual ~ShellContext() = default;

  // The shell's own widget: the parent of module sessions (found again
  // with findChild) and the fallback context of dialogs.
  virtual QWidget* widget() = 0;
  virtual WorkspaceController& controller() const = 0;
  virtual const DesktopShell& shellConfig() const = 0;
  // The modules this shell hosts.
  virtual const ModuleRegistry& modules() const = 0;
  // Started and not yet torn down.
  virtual bool isMounted() const = 0;
  // Rebuilds the frame and the current route's views from the state.
  virtual void redraw() = 0;

  // The one transient toast: trimmed, blank ignored (a visible toast
  // stays), replaces the previous one; `context` is the calling widget.
  virtual void showPlanMessage(QWidget* context, const QString& message, int durationMs = kDefaultToastMs) = 0;
  // The bottom message bar, for results the user may want to read longer.
  virtual void showMessageBar(const QString& text, int durationMs = 4000) = 0;

  // Lasting problems: a bar under the page that stays until what it reports
  // is resolved (a failed write, records skipped at load). `key` names the
  // problem ("workspace.persist", "notes.write:<note id>"); a new report
  // under a key replaces its text, resolveProblem(key) takes it away. The
  // bar shows the newest problem's Chinese summary and opens the details of
  // every open problem from its "详情" button; the user may close it until
  // a new problem comes. Toasts never hide it.
  virtual void reportProblem(const QString& key, const QString& summary, const QString& details) = 0;
  virtual void resolveProblem(const QString& key) = 0;
  // Calls `closed` each time the user closes the bar while it holds the
  // problem under `key` (a report the user has read). One handler per key;
  // it may resolve the problem.
  virtual void onProblemClosed(const QString& key, std::function<void()> closed) = 0;
  // A write that failed, worded here for every module: "保存失败，更改尚未
  // 写入磁盘：" and the Chinese reason, with the files and the system's
  // text in the details. The caller keeps what was not written and
  // resolves the key once a later write of it succeeds. `retry` (kept
  // from an earlier report when none is given) writes it again: the shell
  // calls it once after each success of another write (the disk may be
  // back), until the key is resolved.
  virtual void reportWriteFailure(const QString& key, const WriteFailure& failure,
                                  std::function<void()> retry = {}) = 0;

  // Opens a file, folder or web address with the desktop's handler (one
  // argument, never through a shell). Only for the navigator's program
  // items is an existing executable file started directly. Start failures
  // reach the caller.
  virtual void openPathInSystem(const QString& path, OpenPathOrigin origin = OpenPathOrigin::general) = 0;
  virtual void revealPathInSystem(const QString& path) = 0;
  // The 1 x 1 rectangle at `windowPosition` as insets from the window's
  // overlay edges: left x, top y, right w-(x+1), bottom h-(y+1).
  virtual QMargins menuPosition(QWidget* context, const QPoint& windowPosition) const = 0;
  // Runs the dialog the builder makes (modal, parented to the window),
  // returns its result code once it has closed and deletes it afterwards,
  // so fields the caller created outlive every use by the dialog.
  virtual int showDialogWithManagedTextControllers(QWidget* context,
                                                   const std::function<QDialog*(QWidget* parent)>& builder) = 0;
  // The data root, "/", and the relative path with "\" turned into "/".
  virtual QString storageAbsolutePath(const QString& relativePath) const = 0;

  // Timers of the modules come from here, so tests fire them by hand.
  virtual std::unique_ptr<ShellTimer> makeTimer() = 0;
  // Set to the local time every second.
  virtual ShellClockNotifier* clockNotifier() const = 0;
  // The search field shared by the notes pane, the navigator and the
  // overview, and its trimmed text.
  virtual QLineEdit* searchField() const = 0;
  virtual QString searchQuery() const = 0;

  virtual AppUpdateController* appUpdateController() const = 0;
  // While the data-root switch prompt is open no shortcut applies.
  virtual bool switchRootPromptOpen() const = 0;
  virtual void setSwitchRootPromptOpen(bool open) = 0;
  // Writes every module's pending edits now (the flush steps), reporting
  // failures; used before leaving a page from the overview.
  virtual void flushModules() = 0;
  // Runs a command another module offers; none when no module offers it.
  virtual std::optional<QVariant> runModuleCommand(const QString& name, QWidget* context,
                                                   const QVariantMap& arguments = {}) = 0;
};
