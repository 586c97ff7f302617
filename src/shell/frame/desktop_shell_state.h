#pragma once

#include <QDateTime>
#include <QDialog>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "shell/api/shell_route_registry.h"
#include "shell/api/shell_timer.h"
#include "workspace/workspace_controller.h"
#include "features/update/application/app_update_controller.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;
class AppUpdateBadgeReader;
class NavigationRailPane;
class WorkspaceHeader;

// What the bootstrap hands the shell of one loaded data root: the
// controller and the launcher-file settings with their callbacks.
struct DesktopShell {
  WorkspaceController* controller = nullptr;
  // Switches the data root (path, root bookmark or none); the bootstrap
  // persists, tears this shell down and builds a new one.
  std::function<void(const QString& path, const std::optional<QString>& rootBookmarkBase64)> onSwitchDataRoot;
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
  // Pages and panes per route; null takes ShellRouteRegistry::global().
  const ShellRouteRegistry* routes = nullptr;
  // Makes the shell's timers; empty takes Qt timers.
  ShellTimerFactory timerFactory;
};

// Who asks `openPathInSystem` to open something. Only the bookmark
// navigator's program items may start a local program.
enum class OpenPathOrigin { general, navigatorProgramItem };

// Hooks the feature modules fill in; each is optional.
struct ShellModuleHooks {
  std::function<void()> checkScheduleReminders;
  std::function<void()> refreshPasswordModuleStatus;
  std::function<void(const QString& id)> handleSystemNotificationActivated;
  // Writes the pending note draft now; may throw.
  std::function<void()> flushActiveNoteDraft;
  // Ctrl/Meta+F on the notes route: focuses the notes pane's search field
  // (the shell's own field when not given).
  std::function<void()> focusNotesSearch;
  // Run during teardown after the shell's own timers stopped.
  std::vector<std::function<void()>> teardownSteps;
};

// The quick-create prompts of the feature modules. A tile whose prompt is
// not registered opens the module's route instead.
struct QuickCreatePrompts {
  std::function<void(QWidget* context, const QString& workspaceId)> promptCreateTask;
  std::function<void(QWidget* context, const QString& workspaceId)> promptCreateBoard;
  std::function<void(QWidget* context, const QString& folderId)> promptCreateNote;
  std::function<void(QWidget* context, const std::optional<QString>& parentId)> promptCreateFolder;
  // Gets the start date and a callback for the chosen event date.
  std::function<void(QWidget* context, const QDate& start, std::function<void(const QDate&)> onDate)>
      promptCreateScheduleEvent;
  std::function<void(QWidget* context, const QString& canvasWorkspaceId)> promptCreateCanvas;
  std::function<void(QWidget* context)> promptCreateCanvasWorkspace;
  std::function<void(QWidget* context, const WorkspaceState& state)> promptCreateNavItem;
  // The path label of a note folder; empty falls back to the folder id.
  std::function<QString(const WorkspaceState& state, const QString& folderId)> folderPathLabel;
};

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

// The main window's content for one loaded data root: rail, middle pane,
// workspace column, the timers, the shortcuts and the helpers every page
// shares. Feature pages plug in through the route registry and the hooks.
class DesktopShellState : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kDefaultNotesPaneWidth = 248;
  static constexpr double kMinNotesPaneWidth = 160;
  static constexpr double kMaxNotesPaneWidth = 480;
  static constexpr int kDefaultToastMs = 1100;

  explicit DesktopShellState(DesktopShell shell, QWidget* parent = nullptr);
  ~DesktopShellState() override;

  // The start-up step; runs once (the constructor does not run it, so a
  // caller may set hooks first). Later calls do nothing.
  void start();
  // The teardown, in order; runs once (also from the destructor).
  void teardown();
  // Called by the bootstrap before it removes the shell (a root switch
  // writes what the shell holds before its final persist): the teardown.
  Q_INVOKABLE void prepareForDisposal() { teardown(); }
  bool isMounted() const { return started_ && !tornDown_; }

  WorkspaceController& controller() const { return *shell_.controller; }
  const DesktopShell& shellConfig() const { return shell_; }
  AppUpdateController* appUpdateController() const { return appUpdateController_.get(); }
  ShellModuleHooks& hooks() { return hooks_; }
  QuickCreatePrompts& quickCreatePrompts() { return quickCreatePrompts_; }

  // Rebuilds the frame and the current route's views from the state.
  void redraw();
  void syncControllers(const WorkspaceState& state);

  // --- frame fields ---
  bool switchRootPromptOpen() const { return switchRootPromptOpen_; }
  void setSwitchRootPromptOpen(bool open);
  double notesPaneWidth() const { return notesPaneWidth_; }
  // Adds a horizontal drag delta, clamped to 160..480, and redraws.
  void dragNotesPane(double delta);
  ShellClockNotifier* clockNotifier() const { return clockNotifier_; }
  bool notesEditorFocusPending() const { return notesEditorFocusPending_; }
  void clearNotesEditorFocusPending() { notesEditorFocusPending_ = false; }
  QDate scheduleSelectedDate() const { return scheduleSelectedDate_; }
  void setScheduleSelectedDate(const QDate& date);

  // The shared search field of the notes pane and its trimmed text.
  QLineEdit* notesSearchField() const { return notesSearchField_; }
  QString notesSearchQuery() const { return notesSearchQuery_; }

  // The width of the middle pane for a route, or none without one.
  std::optional<int> middlePaneWidth(WorkspaceRoute route) const;

  // --- shortcuts ---
  void closeMainWindowIntent();
  void openSettingsIntent();
  void focusNotesSearchIntent();

  // --- helpers shared by every page ---
  // The one transient toast: trimmed, blank ignored (a visible toast
  // stays), replaces the previous one; `context` is the calling widget.
  void showPlanMessage(QWidget* context, const QString& message, int durationMs = kDefaultToastMs);
  void hidePlanMessageToast();
  QString visiblePlanMessage() const;
  bool isPlanMessageVisible() const { return planMessageEntry_ != nullptr; }
  // The bottom message bar (diagnostics export results).
  void showMessageBar(const QString& text, int durationMs = 4000);
  void hideMessageBar();
  QString visibleMessageBarText() const;

  // Opens a file, folder or web address with the desktop's handler (one
  // argument, never through a shell). Only for the navigator's program
  // items is an existing executable file started directly. Start failures
  // reach the caller.
  void openPathInSystem(const QString& path, OpenPathOrigin origin = OpenPathOrigin::general);
  void revealPathInSystem(const QString& path);
  // The 1 x 1 rectangle at `windowPosition` as insets from the window's
  // overlay edges: left x, top y, right w-(x+1), bottom h-(y+1).
  QMargins menuPosition(QWidget* context, const QPoint& windowPosition) const;
  // Runs the dialog the builder makes (modal, parented to the window),
  // returns its result code once it has closed and deletes it afterwards,
  // so fields the caller created outlive every use by the dialog.
  int showDialogWithManagedTextControllers(QWidget* context, const std::function<QDialog*(QWidget* parent)>& builder);
  // The data root, "/", and the relative path with "\" turned into "/";
  // no trimming, no removal of doubled separators.
  QString storageAbsolutePath(const QString& relativePath) const;

  // Starts a program for the navigator's program items; replaceable in tests.
  using ProgramStarter = std::function<void(const QString& program)>;
  void setProgramStarter(ProgramStarter starter) { programStarter_ = std::move(starter); }

  // --- shell pieces ---
  void showQuickCreateSheet(QWidget* context);
  void promptSwitchDataRoot(QWidget* context);
  void exportDiagnostics(QWidget* context);
  void prepareForOverviewNavigation();
  void handleUpdateManifestUrlChange(QWidget* context, const std::optional<QString>& value);

  NavigationRailPane* rail() const { return rail_; }
  WorkspaceHeader* header() const { return header_; }
  // The widget shown for the current route, and the middle pane (or null).
  QWidget* currentRouteContent() const;
  QWidget* currentMiddlePane() const;

 signals:
  // After every redraw.
  void redrawn();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<ShellTimer> makeTimer();
  QWidget* routeContent(WorkspaceRoute route);
  QWidget* middlePane(WorkspaceRoute route);
  QWidget* buildPlaceholderPage(WorkspaceRoute route);
  QWidget* buildPlaceholderPane(WorkspaceRoute route);
  void scheduleUpdateBadgeRead();
  void applyShortcutMap();
  void positionOverlays();

  DesktopShell shell_;
  ShellModuleHooks hooks_;
  QuickCreatePrompts quickCreatePrompts_;
  ProgramStarter programStarter_;
  bool started_ = false;
  bool tornDown_ = false;
  bool redrawing_ = false;

  std::unique_ptr<AppUpdateController> appUpdateController_;
  bool switchRootPromptOpen_ = false;
  double notesPaneWidth_ = kDefaultNotesPaneWidth;
  ShellClockNotifier* clockNotifier_;
  std::unique_ptr<ShellTimer> clockTimer_;
  std::unique_ptr<ShellTimer> reminderTimer_;
  QLabel* planMessageEntry_ = nullptr;
  std::unique_ptr<ShellTimer> planMessageTimer_;
  AppUpdateBadgeReader* updateBadgeReader_ = nullptr;
  std::optional<WorkspaceRoute> lastSyncedRoute_;
  bool notesEditorFocusPending_ = false;
  QDate scheduleSelectedDate_;
  QString notesSearchQuery_;

  NavigationRailPane* rail_ = nullptr;
  QStackedWidget* paneStack_ = nullptr;
  QWidget* dragHandle_ = nullptr;
  QWidget* workspaceColumn_ = nullptr;
  WorkspaceHeader* header_ = nullptr;
  QWidget* headerDivider_ = nullptr;
  QStackedWidget* contentStack_ = nullptr;
  QLineEdit* notesSearchField_ = nullptr;
  QLabel* messageBar_ = nullptr;
  std::unique_ptr<ShellTimer> messageBarTimer_;
  std::map<WorkspaceRoute, QWidget*> pages_;
  std::map<WorkspaceRoute, QWidget*> panes_;
  std::vector<QShortcut*> shortcuts_;
  std::optional<double> dragStartX_;
};
