#include "shell/frame/desktop_shell_state.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/diagnostics/diagnostic_exporter.h"
#include "core/diagnostics/diagnostic_log.h"
#include "workspace/workspace_store.h"
#include "core/time/clock.h"
#include "core/platform/system_file_launcher.h"
#include "core/platform/system_notifications.h"
#include "core/platform/window_control.h"
#include "shell/frame/navigation_rail_pane.h"
#include "features/update/application/app_update_badge_reader.h"
#include "shell/frame/quick_create_sheet.h"
#include "shell/api/route_meta.h"
#include "shell/api/shell_elements.h"
#include "shell/frame/workspace_header.h"
#include "shell/api/app_theme.h"
#include "features/overview/presentation/overview_dashboard.h"
#include "features/settings/presentation/settings_page.h"
#include "features/settings/presentation/switch_root_dialog.h"

namespace {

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

bool routeHasMiddlePane(WorkspaceRoute route) {
  return route != WorkspaceRoute::overview && route != WorkspaceRoute::stickies && route != WorkspaceRoute::settings;
}

}  // namespace

DesktopShellState::DesktopShellState(DesktopShell shell, QWidget* parent)
    : QWidget(parent), shell_(std::move(shell)) {
  if (!shell_.controller) throw std::invalid_argument("DesktopShellState needs a controller");
  setObjectName(QStringLiteral("DesktopShell"));
  setAttribute(Qt::WA_StyledBackground);
  programStarter_ = [](const QString& program) {
    if (!QProcess::startDetached(program, {})) {
      throw std::runtime_error("could not start " + program.toStdString());
    }
  };
  clockNotifier_ = new ShellClockNotifier(this);
  clockNotifier_->setValue(Clock::current().nowLocal());
  scheduleSelectedDate_ = Clock::current().nowLocal().date();

  notesSearchField_ = new QLineEdit(this);
  notesSearchField_->setObjectName(QStringLiteral("notesSearchField"));
  notesSearchField_->hide();
  connect(notesSearchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == notesSearchQuery_) return;
    notesSearchQuery_ = trimmed;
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
  contentStack_ = new QStackedWidget(workspaceColumn_);
  contentStack_->setObjectName(QStringLiteral("routeContent"));
  column->addWidget(contentStack_, 1);
  row->addWidget(workspaceColumn_, 1);

  messageBar_ = new QLabel(this);
  messageBar_->setObjectName(QStringLiteral("messageBar"));
  messageBar_->setWordWrap(true);
  messageBar_->setStyleSheet(QStringLiteral("QLabel{background:#323A45;color:#FFFFFF;padding:12px 18px;}"));
  messageBar_->hide();
  outer->addWidget(messageBar_);

  // The shortcut map: each binding needs exactly its modifier.
  const std::pair<QKeySequence, void (DesktopShellState::*)()> bindings[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_W), &DesktopShellState::closeMainWindowIntent},
      {QKeySequence(Qt::META | Qt::Key_W), &DesktopShellState::closeMainWindowIntent},
      {QKeySequence(Qt::CTRL | Qt::Key_Comma), &DesktopShellState::openSettingsIntent},
      {QKeySequence(Qt::META | Qt::Key_Comma), &DesktopShellState::openSettingsIntent},
      {QKeySequence(Qt::CTRL | Qt::Key_F), &DesktopShellState::focusNotesSearchIntent},
      {QKeySequence(Qt::META | Qt::Key_F), &DesktopShellState::focusNotesSearchIntent},
  };
  for (const auto& [keys, handler] : bindings) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(true);
    connect(shortcut, &QShortcut::activated, this, handler);
    shortcuts_.push_back(shortcut);
  }

  connect(shell_.controller, &WorkspaceController::changed, this, [this] { redraw(); });
}

DesktopShellState::~DesktopShellState() { teardown(); }

std::unique_ptr<ShellTimer> DesktopShellState::makeTimer() {
  return shell_.timerFactory ? shell_.timerFactory() : makeQtShellTimer();
}

void DesktopShellState::start() {
  if (started_ || tornDown_) return;
  started_ = true;
  {
    const ShellRouteRegistry& registry = shell_.routes ? *shell_.routes : ShellRouteRegistry::global();
    for (const auto& setup : registry.shellSetups()) setup(*this);
  }
  // The bootstrap installs the theme; a shell started without it (a tool or
  // a test window) installs it itself so every widget and dialog takes it.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()); app && app->styleSheet().isEmpty()) {
    applyAppTheme(*app);
  }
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
  connect(appUpdateController_.get(), &AppUpdateController::snapshotChanged, this, [this] { redraw(); });
  updateBadgeReader_ = new AppUpdateBadgeReader(
      appUpdateController_.get(),
      [this] { return isMounted() && controller().state().route == WorkspaceRoute::settings; }, this);
  appUpdateController_->start();
  // 2. Notification permission (the answer is not used).
  requestSystemNotificationPermission();
  // 3. The notification tap handler.
  QPointer<DesktopShellState> self(this);
  registerSystemNotificationTapHandler([self](const QString& id) {
    if (self && self->isMounted() && self->hooks_.handleSystemNotificationActivated) {
      self->hooks_.handleSystemNotificationActivated(id);
    }
  });
  // 4. The clock.
  clockTimer_ = makeTimer();
  clockTimer_->start(1000, true, [this] { clockNotifier_->setValue(Clock::current().nowLocal()); });
  // 5. The reminder scan.
  reminderTimer_ = makeTimer();
  reminderTimer_->start(15000, true, [this] {
    if (hooks_.checkScheduleReminders) hooks_.checkScheduleReminders();
  });
  // 6. After the first frame.
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->isMounted()) return;
    if (self->hooks_.checkScheduleReminders) self->hooks_.checkScheduleReminders();
    if (self->hooks_.refreshPasswordModuleStatus) self->hooks_.refreshPasswordModuleStatus();
  });
  redraw();
}

void DesktopShellState::teardown() {
  if (tornDown_) return;
  tornDown_ = true;
  if (clockTimer_) clockTimer_->stop();
  if (reminderTimer_) reminderTimer_->stop();
  notesSearchField_->clear();
  if (planMessageTimer_) planMessageTimer_->stop();
  if (messageBarTimer_) messageBarTimer_->stop();
  for (auto& step : hooks_.teardownSteps) {
    try {
      step();
    } catch (...) {
    }
  }
  if (planMessageEntry_) {
    planMessageEntry_->hide();
    planMessageEntry_->deleteLater();
    planMessageEntry_ = nullptr;
  }
  if (hooks_.flushActiveNoteDraft) {
    try {
      hooks_.flushActiveNoteDraft();
    } catch (...) {
      // A failed draft write during teardown is dropped; the page reported
      // earlier failures itself.
    }
  }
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

std::optional<int> DesktopShellState::middlePaneWidth(WorkspaceRoute route) const {
  switch (route) {
    case WorkspaceRoute::boards:
    case WorkspaceRoute::resources: return 232;
    case WorkspaceRoute::notes:
    case WorkspaceRoute::schedule:
    case WorkspaceRoute::navigator:
    case WorkspaceRoute::passwords: return static_cast<int>(notesPaneWidth_);
    case WorkspaceRoute::itTools: return 272;
    case WorkspaceRoute::canvases: return 296;
    default: return std::nullopt;
  }
}

void DesktopShellState::syncControllers(const WorkspaceState& state) {
  if (lastSyncedRoute_ && *lastSyncedRoute_ != WorkspaceRoute::notes && state.route == WorkspaceRoute::notes) {
    notesEditorFocusPending_ = true;
  }
  lastSyncedRoute_ = state.route;
}

void DesktopShellState::redraw() {
  if (tornDown_ || redrawing_) return;
  redrawing_ = true;
  const WorkspaceState& state = controller().state();
  syncControllers(state);
  scheduleUpdateBadgeRead();
  applyShortcutMap();
  const WorkspaceRoute route = state.route;
  rail_->show(route, state.visibleRouteOrder(),
              appUpdateController_ ? appUpdateController_->hasUnreadUpdate() : false);
  if (routeHasMiddlePane(route)) {
    QWidget* pane = middlePane(route);
    paneStack_->setCurrentWidget(pane);
    paneStack_->setFixedWidth(middlePaneWidth(route).value_or(232));
    paneStack_->show();
    if (auto* view = dynamic_cast<ShellRouteView*>(pane)) view->syncWithState(state);
  } else {
    paneStack_->hide();
  }
  dragHandle_->setVisible(route == WorkspaceRoute::notes);
  const bool withHeader = route == WorkspaceRoute::overview || route == WorkspaceRoute::settings;
  header_->setVisible(withHeader);
  headerDivider_->setVisible(withHeader);
  if (withHeader) header_->show(route);
  QWidget* content = routeContent(route);
  contentStack_->setCurrentWidget(content);
  if (auto* dashboard = qobject_cast<OverviewDashboard*>(content)) {
    dashboard->show(state, Clock::current().nowLocal().date(), notesSearchQuery_);
  } else if (auto* view = dynamic_cast<ShellRouteView*>(content)) {
    view->syncWithState(state);
  }
  redrawing_ = false;
  emit redrawn();
}

QWidget* DesktopShellState::routeContent(WorkspaceRoute route) {
  auto it = pages_.find(route);
  if (it != pages_.end()) return it->second;
  QWidget* page = nullptr;
  const ShellRouteRegistry& registry = shell_.routes ? *shell_.routes : ShellRouteRegistry::global();
  if (const ShellViewFactory* factory = registry.page(route)) page = (*factory)(*this, contentStack_);
  if (!page && route == WorkspaceRoute::overview) {
    page = new OverviewDashboard(
        [this](WorkspaceRoute target) {
          prepareForOverviewNavigation();
          controller().setRoute(target);
        },
        contentStack_);
  }
  if (!page && route == WorkspaceRoute::settings) page = new SettingsPage(*this, contentStack_);
  if (!page) page = buildPlaceholderPage(route);
  contentStack_->addWidget(page);
  pages_[route] = page;
  return page;
}

QWidget* DesktopShellState::middlePane(WorkspaceRoute route) {
  auto it = panes_.find(route);
  if (it != panes_.end()) return it->second;
  QWidget* pane = nullptr;
  const ShellRouteRegistry& registry = shell_.routes ? *shell_.routes : ShellRouteRegistry::global();
  if (const ShellViewFactory* factory = registry.pane(route)) pane = (*factory)(*this, paneStack_);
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
  if (route == WorkspaceRoute::notes) {
    // The shared search field lives in the notes pane.
    notesSearchField_->setParent(pane);
    notesSearchField_->show();
    layout->addWidget(notesSearchField_);
  }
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

void DesktopShellState::setScheduleSelectedDate(const QDate& date) {
  scheduleSelectedDate_ = date;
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

void DesktopShellState::focusNotesSearchIntent() {
  if (switchRootPromptOpen_ || controller().state().route != WorkspaceRoute::notes) return;
  controller().setRoute(WorkspaceRoute::notes);
  if (hooks_.focusNotesSearch) {
    hooks_.focusNotesSearch();
    return;
  }
  notesSearchField_->selectAll();
  notesSearchField_->setFocus(Qt::ShortcutFocusReason);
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
  entry->setWordWrap(true);
  entry->setAlignment(Qt::AlignCenter);
  entry->setMaximumWidth(420);
  entry->setStyleSheet(
      QStringLiteral("QLabel{background:rgba(31,41,51,235);color:#FFFFFF;border-radius:12px;padding:12px 18px;}"));
  entry->adjustSize();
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

void DesktopShellState::positionOverlays() {
  if (!planMessageEntry_) return;
  QWidget* overlay = planMessageEntry_->parentWidget();
  const QSize size = planMessageEntry_->sizeHint().boundedTo(QSize(420, 400));
  planMessageEntry_->resize(size);
  planMessageEntry_->move((overlay->width() - size.width()) / 2, (overlay->height() - size.height()) / 2);
}

bool DesktopShellState::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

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

QString DesktopShellState::visibleMessageBarText() const {
  return messageBar_->isVisibleTo(const_cast<DesktopShellState*>(this)) ? messageBar_->text() : QString();
}

void DesktopShellState::openPathInSystem(const QString& path, OpenPathOrigin origin) {
  const QString text = path.trimmed();
  if (text.isEmpty()) return;
  const QFileInfo info(text);
  if (origin == OpenPathOrigin::navigatorProgramItem && info.isFile() && info.isExecutable()) {
    programStarter_(info.absoluteFilePath());
    return;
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
  const int result = dialog->exec();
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

void DesktopShellState::prepareForOverviewNavigation() {
  if (!hooks_.flushActiveNoteDraft) return;
  try {
    hooks_.flushActiveNoteDraft();
  } catch (const std::exception& error) {
    DiagnosticLog::error(QStringLiteral("notes.draft_flush_failed"), error.what());
  }
}

void DesktopShellState::showQuickCreateSheet(QWidget* context) {
  const WorkspaceState state = controller().state();
  const QuickCreateContext sheetContext = resolveQuickCreateContext(state);
  auto labelFor = [this, &state](const QString& folderId) {
    return quickCreatePrompts_.folderPathLabel ? quickCreatePrompts_.folderPathLabel(state, folderId) : folderId;
  };
  QuickCreateSheet sheet(quickCreateTiles(sheetContext, labelFor), window());
  sheet.exec();
  const auto chosen = sheet.chosen();
  if (!chosen) return;
  QPointer<DesktopShellState> self(this);
  QPointer<QWidget> opener(context);
  QTimer::singleShot(0, this, [self, opener, chosen, sheetContext, state] {
    if (!self || !self->isMounted() || !opener) return;
    QuickCreatePrompts& p = self->quickCreatePrompts_;
    auto openRoute = [&](WorkspaceRoute route) { self->controller().setRoute(route); };
    switch (*chosen) {
      case QuickCreateKind::task:
        if (p.promptCreateTask && sheetContext.workspace) p.promptCreateTask(opener, sheetContext.workspace->id);
        else openRoute(WorkspaceRoute::boards);
        break;
      case QuickCreateKind::board:
        if (p.promptCreateBoard && sheetContext.workspace) p.promptCreateBoard(opener, sheetContext.workspace->id);
        else openRoute(WorkspaceRoute::boards);
        break;
      case QuickCreateKind::note:
        if (p.promptCreateNote) p.promptCreateNote(opener, sheetContext.noteFolderId);
        else openRoute(WorkspaceRoute::notes);
        break;
      case QuickCreateKind::folder:
        if (p.promptCreateFolder) p.promptCreateFolder(opener, sheetContext.folderParentId);
        else openRoute(WorkspaceRoute::notes);
        break;
      case QuickCreateKind::event:
        if (p.promptCreateScheduleEvent) {
          QPointer<DesktopShellState> shell = self;
          p.promptCreateScheduleEvent(opener, self->scheduleSelectedDate_, [shell](const QDate& date) {
            if (shell) shell->setScheduleSelectedDate(date);
          });
        } else {
          openRoute(WorkspaceRoute::schedule);
        }
        break;
      case QuickCreateKind::canvas:
        if (sheetContext.canvasWorkspace && p.promptCreateCanvas) {
          p.promptCreateCanvas(opener, sheetContext.canvasWorkspace->id);
        } else if (!sheetContext.canvasWorkspace && p.promptCreateCanvasWorkspace) {
          p.promptCreateCanvasWorkspace(opener);
        } else {
          openRoute(WorkspaceRoute::canvases);
        }
        break;
      case QuickCreateKind::navItem:
        if (p.promptCreateNavItem) p.promptCreateNavItem(opener, state);
        else openRoute(WorkspaceRoute::navigator);
        break;
    }
  });
}

void DesktopShellState::promptSwitchDataRoot(QWidget* context) {
  const QString initial = WorkspaceStore::sanitizeRootPathForPrompt(controller().state().storage.path);
  setSwitchRootPromptOpen(true);
  QPointer<DesktopShellState> self(this);
  QString path;
  std::optional<QString> bookmark;
  const int result = showDialogWithManagedTextControllers(context, [&](QWidget* parent) {
    auto* dialog = new SwitchRootDialog(initial, parent);
    connect(dialog, &QDialog::finished, dialog, [dialog, &path, &bookmark] {
      path = dialog->field()->text().trimmed();
      bookmark = dialog->selectedBookmarkForCurrentInput();
    });
    return dialog;
  });
  if (!self) return;
  setSwitchRootPromptOpen(false);
  if (result != QDialog::Accepted || path.isEmpty()) return;
  if (shell_.onSwitchDataRoot) shell_.onSwitchDataRoot(path, bookmark);
}

void DesktopShellState::exportDiagnostics(QWidget* context) {
  Q_UNUSED(context);
  QPointer<DesktopShellState> self(this);
  const DiagnosticExportResult result = DiagnosticExporter::exportLogs(SystemFileLauncher::current());
  if (self && isMounted()) showMessageBar(result.message);
}

void DesktopShellState::handleUpdateManifestUrlChange(QWidget* context, const std::optional<QString>& value) {
  if (shell_.onUpdateManifestUrlChanged) shell_.onUpdateManifestUrlChanged(value);
  if (!appUpdateController_) return;
  appUpdateController_->updateManifestUrl(value);
  if (!context) return;
  const bool cleared = !value || value->trimmed().isEmpty();
  QString message = QStringLiteral("升级检测地址已保存。");
  if (cleared) {
    message = appUpdateController_->defaultManifestUrl().trimmed().isEmpty()
                  ? QStringLiteral("已清空升级检测地址；当前包未内置默认升级地址。")
                  : QStringLiteral("已清空升级检测地址，恢复使用应用默认配置。");
  }
  showPlanMessage(context, message);
}
