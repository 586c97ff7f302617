#pragma once

#include <QLineEdit>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "shell/api/module_registry.h"
#include "shell/api/shell_context.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;
class AppUpdateBadgeReader;
class NavigationRailPane;
class ProblemBar;
class WorkspaceHeader;

// The main window's content for one loaded data root: rail, middle pane,
// workspace column, the timers, the shortcuts and the helpers every page
// shares. It knows the modules only through their descriptors: pages and
// panes, tiles, shortcuts and the per-redraw, flush, teardown and tick
// steps all come from the module registry.
class DesktopShellState : public QWidget, public ShellContext {
  Q_OBJECT

 public:
  static constexpr double kDefaultNotesPaneWidth = 248;
  static constexpr double kMinNotesPaneWidth = 160;
  static constexpr double kMaxNotesPaneWidth = 480;
  // The problem-bar key of the files kept aside because they did not wholly read.
  static constexpr const char* kKeptCopiesProblemKey = "files.kept_aside";
  static constexpr int kToastMaxWidth = 420;

  explicit DesktopShellState(DesktopShell shell, QWidget* parent = nullptr);
  ~DesktopShellState() override;

  // The start-up step; runs once (the constructor does not run it). Later
  // calls do nothing.
  void start();
  // The teardown, in order; runs once (also from the destructor).
  void teardown();
  // Called by the bootstrap before it removes the shell (a root switch
  // writes what the shell holds before its final persist): the teardown.
  Q_INVOKABLE void prepareForDisposal() { teardown(); }
  // Called by the bootstrap before a root switch persists: every module
  // writes its pending edits, the shell stays up.
  Q_INVOKABLE void flushPendingEdits() { flushModules(); }

  const ModuleRegistry& modules() const override;

  // --- ShellContext ---
  QWidget* widget() override { return this; }
  WorkspaceController& controller() const override { return *shell_.controller; }
  const DesktopShell& shellConfig() const override { return shell_; }
  bool isMounted() const override { return started_ && !tornDown_; }
  // The modules' steps after the first frame have run.
  bool firstFrameStepsRan() const { return firstFrameStepsRan_; }
  void redraw() override;
  void showPlanMessage(QWidget* context, const QString& message, int durationMs = kDefaultToastMs) override;
  void showMessageBar(const QString& text, int durationMs = 4000) override;
  void reportProblem(const QString& key, const QString& summary, const QString& details) override;
  void resolveProblem(const QString& key) override;
  void onProblemClosed(const QString& key, std::function<void()> closed) override;
  void reportWriteFailure(const QString& key, const WriteFailure& failure,
                          std::function<void()> retry = {}) override;
  void openPathInSystem(const QString& path, OpenPathOrigin origin = OpenPathOrigin::general) override;
  void revealPathInSystem(const QString& path) override;
  QMargins menuPosition(QWidget* context, const QPoint& windowPosition) const override;
  int showDialogWithManagedTextControllers(QWidget* context,
                                           const std::function<QDialog*(QWidget* parent)>& builder) override;
  QString storageAbsolutePath(const QString& relativePath) const override;
  std::unique_ptr<ShellTimer> makeTimer() override;
  ShellClockNotifier* clockNotifier() const override { return clockNotifier_; }
  QLineEdit* searchField() const override { return searchField_; }
  QString searchQuery() const override { return searchQuery_; }
  AppUpdateController* appUpdateController() const override { return appUpdateController_.get(); }
  bool switchRootPromptOpen() const override { return switchRootPromptOpen_; }
  void setSwitchRootPromptOpen(bool open) override;
  void flushModules() override;
  std::optional<QVariant> runModuleCommand(const QString& name, QWidget* context,
                                           const QVariantMap& arguments = {}) override;

  // The per-redraw sync step: every module's sync, whatever the route.
  void syncControllers(const WorkspaceState& state);

  // The shared middle-pane width (notes, schedule, navigator, passwords),
  // dragged on the notes route.
  double notesPaneWidth() const { return notesPaneWidth_; }
  // Adds a horizontal drag delta, clamped to 160..480, and redraws.
  void dragNotesPane(double delta);
  // The width of the middle pane for a route, or none without one.
  std::optional<int> middlePaneWidth(WorkspaceRoute route) const;

  // --- shortcuts of the frame ---
  void closeMainWindowIntent();
  void openSettingsIntent();

  // --- the toast and the message bar ---
  void hidePlanMessageToast();
  QString visiblePlanMessage() const;
  bool isPlanMessageVisible() const { return planMessageEntry_ != nullptr; }
  void hideMessageBar();
  QString visibleMessageBarText() const;
  // The problem bar's text while it shows ("" otherwise).
  QString visibleProblemText() const;
  ProblemBar* problemBar() const { return problemBar_; }

  // Starts a program for the navigator's program items (the program and its
  // arguments, no shell); replaceable in tests. Throws when it cannot start.
  using ProgramStarter = std::function<void(const QString& program, const QStringList& arguments)>;
  void setProgramStarter(ProgramStarter starter) { programStarter_ = std::move(starter); }
  // The program that launches a desktop entry ("gio", found on the path at
  // construction); empty hands desktop entries to the desktop's handler.
  void setDesktopEntryLauncher(const QString& program) { desktopEntryLauncher_ = program; }

  void showQuickCreateSheet(QWidget* context);
  // An overview card's navigation: every module's pending edits first.
  void prepareForOverviewNavigation() { flushModules(); }

  NavigationRailPane* rail() const { return rail_; }
  WorkspaceHeader* header() const { return header_; }
  // The widget shown for the current route, and the middle pane (or null).
  QWidget* currentRouteContent() const;
  QWidget* currentMiddlePane() const;

 signals:
  // After every redraw.
  void redrawn();

 protected:
  // Keeps the toast centred when the window changes size.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void redrawOnce();
  QWidget* routeContent(WorkspaceRoute route);
  QWidget* middlePane(WorkspaceRoute route);
  QWidget* buildPlaceholderPage(WorkspaceRoute route);
  QWidget* buildPlaceholderPane(WorkspaceRoute route);
  void scheduleUpdateBadgeRead();
  void applyShortcutMap();
  void positionOverlays();
  void showKeptCopies();
  // Runs, once, the retry of every failed write still open.
  void scheduleWriteRetries();
  void runModuleSteps(const char* what, const std::function<void(const ModuleDescriptor&)>& step);

  DesktopShell shell_;
  ProgramStarter programStarter_;
  QString desktopEntryLauncher_;
  bool started_ = false;
  bool tornDown_ = false;
  bool firstFrameStepsRan_ = false;
  // The load notices of the controller's state already told.
  SharedList<unreadable_file::KeptCopy> toldLoadNotices_;
  // Every file kept aside this session, as the problem bar lists them.
  QStringList keptCopyLines_;
  std::vector<std::pair<QString, std::function<void()>>> problemClosedHandlers_;
  bool redrawing_ = false;
  bool redrawAgain_ = false;

  std::unique_ptr<AppUpdateController> appUpdateController_;
  bool switchRootPromptOpen_ = false;
  double notesPaneWidth_ = kDefaultNotesPaneWidth;
  ShellClockNotifier* clockNotifier_;
  std::unique_ptr<ShellTimer> clockTimer_;
  std::vector<std::unique_ptr<ShellTimer>> moduleTimers_;
  QLabel* planMessageEntry_ = nullptr;
  std::unique_ptr<ShellTimer> planMessageTimer_;
  AppUpdateBadgeReader* updateBadgeReader_ = nullptr;
  QString searchQuery_;

  NavigationRailPane* rail_ = nullptr;
  QStackedWidget* paneStack_ = nullptr;
  QWidget* dragHandle_ = nullptr;
  QWidget* workspaceColumn_ = nullptr;
  WorkspaceHeader* header_ = nullptr;
  QWidget* headerDivider_ = nullptr;
  QStackedWidget* contentStack_ = nullptr;
  QPointer<QLineEdit> searchField_;
  QLabel* messageBar_ = nullptr;
  ProblemBar* problemBar_ = nullptr;
  std::map<QString, std::function<void()>> writeRetries_;
  bool writeRetriesScheduled_ = false;
  std::unique_ptr<ShellTimer> messageBarTimer_;
  std::map<WorkspaceRoute, QWidget*> pages_;
  std::map<WorkspaceRoute, QWidget*> panes_;
  std::vector<QShortcut*> shortcuts_;
};
