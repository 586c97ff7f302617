#include "shell/frame/desktop_shell_state.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <stdexcept>

#include "core/diagnostics/diagnostic_log.h"
#include "core/platform/heap_release.h"
#include "core/platform/system_file_launcher.h"
#include "core/platform/system_notifications.h"
#include "core/platform/window_control.h"
#include "core/storage/unreadable_file.h"
#include "core/text/user_messages.h"
#include "core/time/clock.h"
#include "features/update/application/app_update_badge_reader.h"
#include "shell/api/app_theme.h"
#include "shell/api/focus_ring.h"
#include "shell/api/route_meta.h"
#include "shell/api/shell_elements.h"
#include "shell/frame/navigation_rail_pane.h"
#include "shell/frame/problem_bar.h"
#include "shell/frame/quick_create_sheet.h"
#include "shell/frame/workspace_header.h"

namespace {

// Runs `then` from the event loop after `widget`'s first paint from now on,
// or after kFirstPaintWaitMs when no paint comes (a minimised window), or
// at once when asked (fireNow), once.
constexpr int kFirstPaintWaitMs = 1000;
class FirstPaintWatch final : public QObject {
 public:
  FirstPaintWatch(QWidget* widget, std::function<void()> then) : QObject(widget), then_(std::move(then)) {
    widget->installEventFilter(this);
    fallback_.setSingleShot(true);
    connect(&fallback_, &QTimer::timeout, this, &FirstPaintWatch::fire);
    fallback_.start(kFirstPaintWaitMs);
  }
  void fireNow() { fire(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) QTimer::singleShot(0, this, &FirstPaintWatch::fire);
    return QObject::eventFilter(watched, event);
  }

 private:
  void fire() {
    if (fired_) return;
    fired_ = true;
    fallback_.stop();
    parent()->removeEventFilter(this);
    auto then = std::move(then_);
    deleteLater();
    then();
  }
  std::function<void()> then_;
  QTimer fallback_;
  bool fired_ = false;
};

// The 1 px line right of the notes pane that drags its width.
class PaneDragHandle : public QWidget {
 public:
  explicit PaneDragHandle(std::function<void(double)> onDrag, QWidget* parent)
      : QWidget(parent), onDrag_(std::move(onDrag)) {
    setObjectName(QStringLiteral("notesPaneDragHandle"));
    setFixedWidth(1);
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background:#E3E8EE;"));
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { lastX_ = event->globalPosition().x(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!lastX_) return;
    const double x = event->globalPosition().x();
    const double delta = x - *lastX_;
    lastX_ = x;
    onDrag_(delta);
  }
  void mouseReleaseEvent(QMouseEvent*) override { lastX_.reset(); }

 private:
  std::function<void(double)> onDrag_;
  std::optional<double> lastX_;
};

// The stack of the route pages in the workspace column. A window's minimum
// size is what its content asks for at least, and a stack asks for what
// its most demanding page asks for, at the window's narrowest width: a
// page whose text wraps into more lines there (the time tool) made the
// window grow past its size, past the bottom of a 768-pixel screen, and
// kept it so on every route. Pages fit themselves into the room the window
// gives them (scrolling where they need more): the stack never asks for
// more than the room it has, and its height never follows a page's height
// for a width.
class RoutePageStack final : public QStackedWidget {
 public:
  using QStackedWidget::QStackedWidget;
  bool hasHeightForWidth() const override { return false; }
  QSize minimumSizeHint() const override { return QStackedWidget::minimumSizeHint().boundedTo(size()); }
};

}  // namespace

DesktopShellState::DesktopShellState(DesktopShell shell, QWidget* parent)
    : QWidget(parent), shell_(std::move(shell)) {
  if (!shell_.controller) throw std::invalid_argument("DesktopShellState needs a controller");
  setObjectName(QStringLiteral("DesktopShell"));
  setAttribute(Qt::WA_StyledBackground);
  programStarter_ = [](const QString& program, const QStringList& arguments) {
    if (!QProcess::startDetached(program, arguments)) {
      throw std::runtime_error("could not start " + program.toStdString());
    }
  };
  desktopEntryLauncher_ = QStandardPaths::findExecutable(QStringLiteral("gio"));
  clockNotifier_ = new ShellClockNotifier(this);
  clockNotifier_->setValue(Clock::current().nowLocal());

  // The search field shared by the notes pane, the navigator and the
  // overview; a module's pane shows it, otherwise it stays hidden.
  searchField_ = new QLineEdit(this);
  searchField_->setObjectName(QStringLiteral("notesSearchField"));
  searchField_->hide();
  connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == searchQuery_) return;
    searchQuery_ = trimmed;
    redraw();
  });

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  outer->addLayout(row, 1);

  rail_ = new NavigationRailPane([this](WorkspaceRoute route) { controller().setRoute(route); }, this);
  row->addWidget(rail_);
  paneStack_ = new QStackedWidget(this);
  paneStack_->setObjectName(QStringLiteral("middlePane"));
  paneStack_->setAttribute(Qt::WA_StyledBackground);
  paneStack_->setStyleSheet(QStringLiteral("QStackedWidget#middlePane{background:#FAFBFD;border-right:1px solid #E3E8EE;}"));
  row->addWidget(paneStack_);
  dragHandle_ = new PaneDragHandle([this](double delta) { dragNotesPane(delta); }, this);
  row->addWidget(dragHandle_);

  workspaceColumn_ = new QWidget(this);
  workspaceColumn_->setObjectName(QStringLiteral("ShellContent"));
  auto* column = new QVBoxLayout(workspaceColumn_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new WorkspaceHeader([this](QWidget* context) { showQuickCreateSheet(context); }, workspaceColumn_);
  column->addWidget(header_);
  headerDivider_ = new QFrame(workspaceColumn_);
  headerDivider_->setObjectName(QStringLiteral("headerDivider"));
  headerDivider_->setFixedHeight(1);
  headerDivider_->setStyleSheet(QStringLiteral("background:#E3E8EE;"));
  column->addWidget(headerDivider_);
  contentStack_ = new RoutePageStack(workspaceColumn_);
  contentStack_->setObjectName(QStringLiteral("routeContent"));
  column->addWidget(contentStack_, 1);
  row->addWidget(workspaceColumn_, 1);

  // Both bars take their room from the page above them, never from the
  // rail: the rail keeps the window's full height.
  problemBar_ = new ProblemBar(workspaceColumn_);
  column->addWidget(problemBar_);
  connect(problemBar_, &ProblemBar::closedByUser, this, [this] {
    // A handler may resolve its problem: look each key up as it comes.
    const auto handlers = problemClosedHandlers_;
    for (const auto& [key, closed] : handlers) {
      if (problemBar_->hasProblem(key) && closed) closed();
    }
  });
  messageBar_ = new QLabel(workspaceColumn_);
  messageBar_->setObjectName(QStringLiteral("messageBar"));
  messageBar_->setWordWrap(true);
  messageBar_->setStyleSheet(QStringLiteral("QLabel{background:#323A45;color:#FFFFFF;padding:12px 18px;}"));
  messageBar_->hide();
  column->addWidget(messageBar_);

  // The shortcut map: the frame's own bindings, then the modules'; each
  // binding needs exactly its modifier.
  auto bind = [this](const QKeySequence& keys, std::function<void()> handler) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(true);
    connect(shortcut, &QShortcut::activated, this, [this, handler] {
      if (!switchRootPromptOpen_) handler();
    });
    shortcuts_.push_back(shortcut);
  };
  bind(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { closeMainWindowIntent(); });
  bind(QKeySequence(Qt::META | Qt::Key_W), [this] { closeMainWindowIntent(); });
  bind(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { openSettingsIntent(); });
  bind(QKeySequence(Qt::META | Qt::Key_Comma), [this] { openSettingsIntent(); });
  for (const ModuleDescriptor& module : modules().modules()) {
    for (const ShortcutDescriptor& shortcut : module.shortcuts) {
      auto activated = shortcut.activated;
      bind(shortcut.keys, [this, activated] {
        if (activated && isMounted()) activated(*this);
      });
    }
  }

  connect(shell_.controller, &WorkspaceController::changed, this, [this] { redraw(); });
  // A failed save stays on the problem bar until a later write of the same
  // thing succeeds; what was typed stays in the state meanwhile and goes
  // out with that write.
  connect(shell_.controller, &WorkspaceController::writeFailed, this,
          [this](const QString& key, const WriteFailure& failure) {
            std::function<void()> retry;
            // A failed persist is written again by any later one.
            if (key == WorkspaceController::kPersistWriteKey) retry = [this] { controller().persistInBackground(); };
            reportWriteFailure(key, failure, std::move(retry));
          });
  connect(shell_.controller, &WorkspaceController::writeSucceeded, this,
          [this](const QString& key) { resolveProblem(key); });
  // Files a reader could not wholly use were kept aside before defaults
  // replaced them (at load, or by a save on a worker): say which, once per
  // file, and what was left out.
  connect(&unreadable_file::Notices::instance(), &unreadable_file::Notices::copiesPending, this,
          [this] { showKeptCopies(); }, Qt::QueuedConnection);
}

void DesktopShellState::showKeptCopies() {
  if (tornDown_) return;
  // What the load of the shown state could not use (told once), then the
  // copies kept since by saves and later reads.
  std::vector<unreadable_file::KeptCopy> copies;
  const auto& loadNotices = shell_.controller->state().loadNotices;
  if (loadNotices && loadNotices != toldLoadNotices_) {
    toldLoadNotices_ = loadNotices;
    copies = *loadNotices;
  }
  for (auto& copy : unreadable_file::takeNewCopies()) copies.push_back(std::move(copy));
  if (copies.empty()) return;
  // A lasting report: the user closes it once read. Files kept later join
  // the ones already listed.
  for (const auto& copy : copies) keptCopyLines_.append(keptCopyLine(copy));
  reportProblem(QString::fromLatin1(kKeptCopiesProblemKey), keptCopiesMessage(keptCopyLines_), QString());
}

DesktopShellState::~DesktopShellState() { teardown(); }

const ModuleRegistry& DesktopShellState::modules() const {
  return shell_.modules ? *shell_.modules : ModuleRegistry::global();
}

std::unique_ptr<ShellTimer> DesktopShellState::makeTimer() {
  return shell_.timerFactory ? shell_.timerFactory() : makeQtShellTimer();
}

void DesktopShellState::runModuleSteps(const char* what, const std::function<void(const ModuleDescriptor&)>& step) {
  for (const ModuleDescriptor& module : modules().modules()) {
    try {
      step(module);
    } catch (const std::exception& error) {
      DiagnosticLog::error(QStringLiteral("shell.module_step_failed"),
                           module.name + QStringLiteral(" ") + QString::fromLatin1(what) + QStringLiteral(": ") +
                               QString::fromUtf8(error.what()));
    }
  }
}

void DesktopShellState::start() {
  if (started_ || tornDown_) return;
  started_ = true;
  // The modules' sessions and listeners, before anything can call them.
  runModuleSteps("setUp", [this](const ModuleDescriptor& module) {
    if (module.setUp) module.setUp(*this);
  });
  // The bootstrap installs the theme; a shell started without it (a tool or
  // a test window) installs it itself so every widget and dialog takes it.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()); app && app->styleSheet().isEmpty()) {
    applyAppTheme(*app);
  }
  FocusRing::install();
  // 1. The update controller.
  AppUpdateControllerOptions options = shell_.updateOptions;
  options.firstCheckDelayMs = shell_.firstUpdateCheckDelayMs;
  options.checkIntervalMs = shell_.updateCheckIntervalMs;
  auto record = shell_.onUpdateCheckRecorded;
  appUpdateController_ = std::make_unique<AppUpdateController>(
      shell_.lastUpdateCheckAt, shell_.updateManifestUrl,
      [record](std::int64_t micros) {
        if (record) record(micros);
      },
      options);
  updateBadgeReader_ = new AppUpdateBadgeReader(
      appUpdateController_.get(),
      [this] { return isMounted() && controller().state().route == WorkspaceRoute::settings; }, this);
  appUpdateController_->start();
  // The status the start set is drawn by the redraw that ends the start;
  // later changes redraw as they come.
  connect(appUpdateController_.get(), &AppUpdateController::snapshotChanged, this, [this] { redraw(); });
  // 2. Notification permission (the answer is not used).
  requestSystemNotificationPermission();
  // 3. The notification tap handler: every module that handles taps.
  QPointer<DesktopShellState> self(this);
  registerSystemNotificationTapHandler([self](const QString& id) {
    if (!self || !self->isMounted()) return;
    self->runModuleSteps("notificationActivated", [&](const ModuleDescriptor& module) {
      if (module.notificationActivated) module.notificationActivated(*self, id);
    });
  });
  // 4. The clock.
  clockTimer_ = makeTimer();
  clockTimer_->start(1000, true, [this] { clockNotifier_->setValue(Clock::current().nowLocal()); });
  // 5. The modules' periodic ticks (the reminder scan among them).
  for (const ModuleDescriptor& module : modules().modules()) {
    for (const TickDescriptor& tick : module.ticks) {
      auto timer = makeTimer();
      auto fire = tick.fire;
      const QString name = module.name;
      timer->start(tick.intervalMs, true, [this, fire, name] {
        if (!isMounted() || !fire) return;
        try {
          fire(*this);
        } catch (const std::exception& error) {
          DiagnosticLog::error(QStringLiteral("shell.module_step_failed"),
                               name + QStringLiteral(" tick: ") + QString::fromUtf8(error.what()));
        }
      });
      moduleTimers_.push_back(std::move(timer));
    }
  }
  // 6. After the first frame: a shown shell runs these steps once its
  // first frame is painted, so they never hold that frame back; a shell
  // not shown (a tool, a test) runs them from the event loop.
  auto afterFirstFrame = [self] {
    if (!self || !self->isMounted()) return;
    heap_release::releaseMainHeapHold();
    preloadAppThemeImagePlugins();
    self->runModuleSteps("afterFirstFrame", [&](const ModuleDescriptor& module) {
      if (module.afterFirstFrame) module.afterFirstFrame(*self);
    });
    self->firstFrameStepsRan_ = true;
  };
  // The watch is set now, so that it sees the first paint even when the
  // window's first expose paints the shell before the event loop turns
  // again (set from the event loop, it waited for a later paint, tens of ms
  // on, or for its fallback when nothing painted again).
  QPointer<FirstPaintWatch> watch = new FirstPaintWatch(this, afterFirstFrame);
  QTimer::singleShot(0, this, [self, watch] {
    if (self && watch && !self->isVisible()) watch->fireNow();
  });
  redraw();
  showKeptCopies();
}

void DesktopShellState::teardown() {
  if (tornDown_) return;
  tornDown_ = true;
  if (clockTimer_) clockTimer_->stop();
  for (auto& timer : moduleTimers_) timer->stop();
  if (searchField_) searchField_->clear();
  if (planMessageTimer_) planMessageTimer_->stop();
  if (messageBarTimer_) messageBarTimer_->stop();
  runModuleSteps("tearDown", [this](const ModuleDescriptor& module) {
    if (module.tearDown) module.tearDown(*this);
  });
  if (planMessageEntry_) {
    planMessageEntry_->hide();
    planMessageEntry_->deleteLater();
    planMessageEntry_ = nullptr;
  }
  // Pending edits are written last; a failure here is logged and dropped,
  // the pages reported earlier failures themselves.
  runModuleSteps("flush", [this](const ModuleDescriptor& module) {
    if (module.flush) module.flush(*this);
  });
  if (updateBadgeReader_) {
    delete updateBadgeReader_;
    updateBadgeReader_ = nullptr;
  }
  if (appUpdateController_) {
    disconnect(appUpdateController_.get(), nullptr, this, nullptr);
    appUpdateController_->dispose();
    appUpdateController_.reset();
  }
  disconnect(shell_.controller, nullptr, this, nullptr);
}

void DesktopShellState::flushModules() {
  for (const ModuleDescriptor& module : modules().modules()) {
    if (!module.flush) continue;
    try {
      module.flush(*this);
    } catch (const std::exception& error) {
      DiagnosticLog::error(QStringLiteral("shell.flush_failed"),
                           module.name + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
  }
}

std::optional<QVariant> DesktopShellState::runModuleCommand(const QString& name, QWidget* context,
                                                            const QVariantMap& arguments) {
  const ModuleCommand* command = modules().command(name);
  if (!command || !*command) return std::nullopt;
  return (*command)(*this, context, arguments);
}

std::optional<int> DesktopShellState::middlePaneWidth(WorkspaceRoute route) const {
  const RouteDescriptor* descriptor = modules().route(route);
  if (!descriptor || !descriptor->hasPane) return std::nullopt;
  return descriptor->paneWidth ? *descriptor->paneWidth : static_cast<int>(notesPaneWidth_);
}

void DesktopShellState::syncControllers(const WorkspaceState& state) {
  runModuleSteps("sync", [&](const ModuleDescriptor& module) {
    if (module.sync) module.sync(*this, state);
  });
}

void DesktopShellState::redraw() {
  if (tornDown_) return;
  if (redrawing_) {
    // A change raised while drawing (a draft written on a page switch) is
    // drawn by exactly one more pass once this one ends.
    redrawAgain_ = true;
    return;
  }
  redrawing_ = true;
  do {
    redrawAgain_ = false;
    redrawOnce();
  } while (redrawAgain_ && !tornDown_);
  redrawing_ = false;
  emit redrawn();
}

void DesktopShellState::redrawOnce() {
  // A copy: a change raised during the pass replaces the controller's state.
  const WorkspaceState state = controller().state();
  syncControllers(state);
  scheduleUpdateBadgeRead();
  applyShortcutMap();
  const WorkspaceRoute route = state.route;
  rail_->show(route, state.visibleRouteOrder(),
              appUpdateController_ ? appUpdateController_->hasUnreadUpdate() : false);
  const RouteDescriptor* descriptor = modules().route(route);
  if (const std::optional<int> width = middlePaneWidth(route)) {
    QWidget* pane = middlePane(route);
    paneStack_->setCurrentWidget(pane);
    paneStack_->setFixedWidth(*width);
    paneStack_->show();
    if (auto* view = dynamic_cast<ShellRouteView*>(pane)) view->syncWithState(state);
  } else {
    paneStack_->hide();
  }
  dragHandle_->setVisible(descriptor && descriptor->hasPane && descriptor->paneResizable);
  const bool withHeader = descriptor && descriptor->showsHeader;
  header_->setVisible(withHeader);
  headerDivider_->setVisible(withHeader);
  if (withHeader) header_->show(route);
  // The page is brought up to date before it is shown: what the sync makes
  // under a page not yet shown is shown with it, in one pass, instead of
  // the page being shown as it was and then every new widget shown (and
  // laid out) on its own.
  QWidget* content = routeContent(route);
  if (auto* view = dynamic_cast<ShellRouteView*>(content)) view->syncWithState(state);
  contentStack_->setCurrentWidget(content);
}

QWidget* DesktopShellState::routeContent(WorkspaceRoute route) {
  auto it = pages_.find(route);
  if (it != pages_.end()) return it->second;
  QWidget* page = nullptr;
  const RouteDescriptor* descriptor = modules().route(route);
  if (descriptor && descriptor->page) page = descriptor->page(*this, contentStack_);
  if (!page) page = buildPlaceholderPage(route);
  contentStack_->addWidget(page);
  pages_[route] = page;
  return page;
}

QWidget* DesktopShellState::middlePane(WorkspaceRoute route) {
  auto it = panes_.find(route);
  if (it != panes_.end()) return it->second;
  QWidget* pane = nullptr;
  const RouteDescriptor* descriptor = modules().route(route);
  if (descriptor && descriptor->pane) pane = descriptor->pane(*this, paneStack_);
  if (!pane) pane = buildPlaceholderPane(route);
  paneStack_->addWidget(pane);
  panes_[route] = pane;
  return pane;
}

QWidget* DesktopShellState::buildPlaceholderPage(WorkspaceRoute route) {
  auto* page = new QWidget(contentStack_);
  page->setObjectName(QStringLiteral("placeholder_") + workspaceRouteName(route));
  auto* layout = new QVBoxLayout(page);
  auto* label = new QLabel(routeMetaFor(route).label, page);
  label->setObjectName(QStringLiteral("placeholderLabel"));
  label->setAlignment(Qt::AlignCenter);
  label->setProperty("headline", true);
  layout->addWidget(label);
  return page;
}

QWidget* DesktopShellState::buildPlaceholderPane(WorkspaceRoute route) {
  auto* pane = new QWidget(paneStack_);
  pane->setObjectName(QStringLiteral("placeholderPane_") + workspaceRouteName(route));
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(12, 14, 12, 12);
  layout->addStretch(1);
  return pane;
}

QWidget* DesktopShellState::currentRouteContent() const { return contentStack_->currentWidget(); }

QWidget* DesktopShellState::currentMiddlePane() const {
  return paneStack_->isVisibleTo(const_cast<DesktopShellState*>(this)) ? paneStack_->currentWidget() : nullptr;
}

void DesktopShellState::scheduleUpdateBadgeRead() {
  if (updateBadgeReader_) updateBadgeReader_->scheduleRead(controller().state().route == WorkspaceRoute::settings);
}

void DesktopShellState::applyShortcutMap() {
  for (QShortcut* shortcut : shortcuts_) shortcut->setEnabled(!switchRootPromptOpen_);
}

void DesktopShellState::setSwitchRootPromptOpen(bool open) {
  switchRootPromptOpen_ = open;
  if (isMounted()) redraw();
  applyShortcutMap();
}

void DesktopShellState::dragNotesPane(double delta) {
  notesPaneWidth_ = std::clamp(notesPaneWidth_ + delta, kMinNotesPaneWidth, kMaxNotesPaneWidth);
  redraw();
}

// --- shortcuts ---

void DesktopShellState::closeMainWindowIntent() {
  if (switchRootPromptOpen_) return;
  try {
    closeMainWindow();
  } catch (const std::exception& error) {
    DiagnosticLog::error(QStringLiteral("window.close_failed"), error.what());
  }
}

void DesktopShellState::openSettingsIntent() {
  if (switchRootPromptOpen_) return;
  controller().setRoute(WorkspaceRoute::settings);
}

// --- helpers ---

void DesktopShellState::showPlanMessage(QWidget* context, const QString& message, int durationMs) {
  if (!isMounted() || !context) return;
  const QString text = message.trimmed();
  if (text.isEmpty()) return;
  hideMessageBar();
  hidePlanMessageToast();
  QWidget* overlay = window();
  if (!overlay) return;
  auto* entry = new QLabel(text, overlay);
  entry->setObjectName(QStringLiteral("planMessageToast"));
  entry->setAttribute(Qt::WA_TransparentForMouseEvents);
  entry->setAlignment(Qt::AlignCenter);
  entry->setStyleSheet(
      QStringLiteral("QLabel{background:rgba(31,41,51,235);color:#FFFFFF;border-radius:12px;padding:12px 18px;}"));
  entry->ensurePolished();
  // One line as wide as the text needs; only a text wider than the toast's
  // maximum wraps, at that width, with the height of all its lines.
  QSize size = entry->sizeHint();
  if (size.width() > kToastMaxWidth || text.contains(QLatin1Char('\n'))) {
    entry->setWordWrap(true);
    size.setWidth(std::min(size.width(), kToastMaxWidth));
    size.setHeight(entry->heightForWidth(size.width()));
  }
  entry->setFixedSize(size);
  planMessageEntry_ = entry;
  positionOverlays();
  entry->show();
  entry->raise();
  if (!planMessageTimer_) planMessageTimer_ = makeTimer();
  QPointer<QLabel> mine(entry);
  planMessageTimer_->start(durationMs, false, [this, mine] {
    // Only the toast this timer was started for may be ended by it.
    if (mine && planMessageEntry_ == mine) hidePlanMessageToast();
  });
}

void DesktopShellState::hidePlanMessageToast() {
  if (planMessageTimer_) planMessageTimer_->stop();
  if (planMessageEntry_) {
    planMessageEntry_->hide();
    planMessageEntry_->deleteLater();
    planMessageEntry_ = nullptr;
  }
}

QString DesktopShellState::visiblePlanMessage() const {
  return planMessageEntry_ ? planMessageEntry_->text() : QString();
}

void DesktopShellState::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  positionOverlays();
}

void DesktopShellState::positionOverlays() {
  if (!planMessageEntry_) return;
  QWidget* overlay = planMessageEntry_->parentWidget();
  const QSize size = planMessageEntry_->size();
  planMessageEntry_->move((overlay->width() - size.width()) / 2, (overlay->height() - size.height()) / 2);
}

void DesktopShellState::showMessageBar(const QString& text, int durationMs) {
  if (tornDown_) return;
  messageBar_->setText(text);
  messageBar_->show();
  if (!messageBarTimer_) messageBarTimer_ = makeTimer();
  messageBarTimer_->start(durationMs, false, [this] { hideMessageBar(); });
}

void DesktopShellState::hideMessageBar() {
  if (messageBarTimer_) messageBarTimer_->stop();
  messageBar_->hide();
}

void DesktopShellState::reportProblem(const QString& key, const QString& summary, const QString& details) {
  if (tornDown_) return;
  problemBar_->report(key, summary, details);
}

void DesktopShellState::resolveProblem(const QString& key) {
  if (tornDown_) return;
  problemBar_->resolve(key);
  writeRetries_.erase(key);
  // Something was written: the writes still failing may go through now.
  if (!writeRetries_.empty()) scheduleWriteRetries();
}

void DesktopShellState::onProblemClosed(const QString& key, std::function<void()> closed) {
  for (auto& [held, handler] : problemClosedHandlers_) {
    if (held == key) {
      handler = std::move(closed);
      return;
    }
  }
  problemClosedHandlers_.emplace_back(key, std::move(closed));
}

void DesktopShellState::reportWriteFailure(const QString& key, const WriteFailure& failure,
                                           std::function<void()> retry) {
  if (tornDown_) return;
  if (retry) writeRetries_[key] = std::move(retry);
  reportProblem(key, ProblemBar::writeFailureSummary(failure), ProblemBar::writeFailureDetails(failure));
}

void DesktopShellState::scheduleWriteRetries() {
  if (writeRetriesScheduled_) return;
  writeRetriesScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    writeRetriesScheduled_ = false;
    if (!isMounted()) return;
    // A copy: a retry that fails at once reports again meanwhile.
    const auto retries = writeRetries_;
    for (const auto& [key, retry] : retries) {
      if (retry) retry();
    }
  });
}

QString DesktopShellState::visibleProblemText() const { return problemBar_->shownText(); }

QString DesktopShellState::visibleMessageBarText() const {
  return messageBar_->isVisibleTo(const_cast<DesktopShellState*>(this)) ? messageBar_->text() : QString();
}

void DesktopShellState::openPathInSystem(const QString& path, OpenPathOrigin origin) {
  const QString text = path.trimmed();
  if (text.isEmpty()) return;
  const QFileInfo info(text);
  if (origin == OpenPathOrigin::navigatorProgramItem && info.isFile()) {
    // A desktop entry starts its program through gio (the entry is one
    // argument); an executable file starts directly, without arguments.
    if (info.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0) {
      if (!desktopEntryLauncher_.isEmpty()) {
        programStarter_(desktopEntryLauncher_, {QStringLiteral("launch"), info.absoluteFilePath()});
        return;
      }
    } else if (info.isExecutable()) {
      programStarter_(info.absoluteFilePath(), {});
      return;
    }
  }
  // Everything else, a program file included, goes to the desktop's
  // handler as one argument: nothing is executed here.
  SystemFileLauncher::current().openPath(text);
}

void DesktopShellState::revealPathInSystem(const QString& path) {
  if (path.trimmed().isEmpty()) return;
  SystemFileLauncher::current().revealPath(path);
}

QMargins DesktopShellState::menuPosition(QWidget* context, const QPoint& windowPosition) const {
  QWidget* overlay = context ? context->window() : window();
  const int x = windowPosition.x();
  const int y = windowPosition.y();
  return QMargins(x, y, overlay->width() - (x + 1), overlay->height() - (y + 1));
}

int DesktopShellState::showDialogWithManagedTextControllers(QWidget* context,
                                                            const std::function<QDialog*(QWidget*)>& builder) {
  QWidget* parent = context ? context->window() : window();
  QDialog* dialog = builder(parent);
  if (!dialog) return QDialog::Rejected;
  runModuleSteps("aroundModalDialog", [this](const ModuleDescriptor& module) {
    if (module.aroundModalDialog) module.aroundModalDialog(*this, true);
  });
  const int result = dialog->exec();
  runModuleSteps("aroundModalDialog", [this](const ModuleDescriptor& module) {
    if (module.aroundModalDialog) module.aroundModalDialog(*this, false);
  });
  // The dialog and everything it drew are gone before the caller releases
  // its fields.
  delete dialog;
  return result;
}

QString DesktopShellState::storageAbsolutePath(const QString& relativePath) const {
  QString relative = relativePath;
  relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return controller().state().storage.path + QLatin1Char('/') + relative;
}

// --- shell pieces ---

void DesktopShellState::showQuickCreateSheet(QWidget* context) {
  const WorkspaceState state = controller().state();
  const std::vector<QuickCreateTileDescriptor> descriptors = modules().quickCreateTiles();
  QuickCreateSheet sheet(quickCreateTiles(modules(), state), window());
  sheet.exec();
  const std::optional<int> chosen = sheet.chosen();
  if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(descriptors.size())) return;
  auto action = descriptors[static_cast<std::size_t>(*chosen)].action;
  if (!action) return;
  QPointer<DesktopShellState> self(this);
  QPointer<QWidget> opener(context);
  // The tile's prompt opens after the sheet has closed, only while the
  // shell and the opener are still on screen.
  QTimer::singleShot(0, this, [self, opener, action, state] {
    if (!self || !self->isMounted() || !opener) return;
    action(*self, opener, state);
  });
}
