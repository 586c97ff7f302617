/*
 * Lays out the settings cards, switches the data root, exports diagnostics and supplies the
 * descriptor of the settings module. syncWithState turns the workspace state into rows for the
 * route list; a drag or a row's switch just calls the controller, and the rows follow once a new
 * state is synced. The handle in each row drives the list through beginDrag, dragTo and endDrag.
 * Changing the root is first tried with saving; if that save fails, the user is asked, and a yes
 * repeats it without saving. These callbacks can outlive the page, so they check a QPointer first.
 */
#include "features/settings/presentation/settings_page.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDir>
#include <QUnhandledException>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include <QPointer>

#include "core/diagnostics/diagnostic_exporter.h"
#include "core/storage/write_failure.h"
#include "core/text/user_messages.h"
#include "features/settings/presentation/switch_root_dialog.h"
#include "shell/api/dialog_frame.h"
#include "shell/api/shell_context.h"
#include "shell/api/data_root_switch_error.h"
#include "workspace/workspace_store.h"
#include "core/platform/system_file_launcher.h"
#include "shell/api/route_meta.h"
#include "shell/api/shell_elements.h"
#include "features/settings/presentation/app_update_card.h"

namespace {

// The grip of a row: pressing and moving it drags the row.
class RouteDragHandle : public QLabel {
 public:
  // The index is the row's place in the list, fixed for the handle's life; setItems puts other
  // items into the rows but does not move the rows themselves.
  RouteDragHandle(SettingsRouteOrderList* list, int index, QWidget* parent)
      : QLabel(QString::fromUtf16(u"\u2807"), parent), list_(list), index_(index) {
    setObjectName(QStringLiteral("dragHandle"));
    setCursor(Qt::OpenHandCursor);
    setFixedWidth(20);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("color:#9AA5B1;font-size:14pt;"));
  }

 protected:
  // The base handler is not called: QLabel would ignore the press, and the moves and the release
  // would then go to the row instead of the handle.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) pressed_ = true;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!pressed_) return;
    // Rows are compared in the list's coordinates, while the event's own position is relative to
    // the handle, hence the way through global coordinates.
    const int y = list_->mapFromGlobal(event->globalPosition().toPoint()).y();
    // The first move starts the drag, so a press and release in place never lifts the row.
    if (!list_->isDragging()) list_->beginDrag(index_);
    list_->dragTo(y);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!pressed_) return;
    pressed_ = false;
    if (list_->isDragging()) list_->endDrag(list_->mapFromGlobal(event->globalPosition().toPoint()).y());
  }

 private:
  SettingsRouteOrderList* list_;
  int index_;
  bool pressed_ = false;
};

// The problem a switch that could not open its root leaves on the bar.
QString switchProblemKey() { return QStringLiteral("settings.switch_root"); }

struct SaveFailureText {
  QString reason;
  QString details;
};

// A failed save of the current root in the user's words: the modules that
// failed by their Chinese names and the Chinese reason of the system's
// error ("密码、便签：数据目录只读"); the files and the system's text for
// "详情".
SaveFailureText saveFailureText(const std::exception& error) {
  // A worker's failure arrives wrapped; what counts is the original.
  if (const auto* wrapped = dynamic_cast<const QUnhandledException*>(&error); wrapped && wrapped->exception()) {
    // Rethrowing is how the type inside the exception_ptr is recovered. The call recurses, so a
    // wrapper within a wrapper is opened too; a content that is no std::exception falls out of the
    // catch and the wrapper itself is described.
    try {
      std::rethrow_exception(wrapped->exception());
    } catch (const std::exception& inner) {
      return saveFailureText(inner);
    } catch (...) {
    }
  }
  const WriteFailure failure = WriteFailure::of(error);
  SaveFailureText text;
  text.reason = writeFailureReason(failure.osCode);
  if (const auto* moduleError = dynamic_cast<const WorkspaceModuleError*>(&error)) {
    text.reason = workspaceModuleNames(moduleError->module()) + QStringLiteral("：") + text.reason;
  }
  QStringList lines;
  if (!failure.paths.isEmpty()) {
    lines << QStringLiteral("文件：");
    for (const QString& path : failure.paths) lines << QDir::toNativeSeparators(path);
    lines << QString();
  }
  lines << QStringLiteral("系统信息：") << cleanedDetail(failure.detail);
  text.details = lines.join(QLatin1Char('\n'));
  return text;
}

}  // namespace

SettingsRouteOrderTile::SettingsRouteOrderTile(const SettingsRouteOrderItem& item, SettingsRouteOrderList* list,
                                               int index, QWidget* parent)
    : QFrame(parent), index_(index) {
  // QLabel derives from QFrame, so the first rule would put a border and background on the labels
  // in the row; the second takes them off again.
  setStyleSheet(QStringLiteral("QFrame{background:#F7F9FC;border:1px solid #E3E8EE;border-radius:10px;}"
                               "QLabel{border:none;background:transparent;}"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 8, 14, 8);
  row->setSpacing(10);
  handle_ = new RouteDragHandle(list, index, this);
  row->addWidget(handle_);
  icon_ = new QLabel(this);
  icon_->setFixedWidth(22);
  icon_->setAlignment(Qt::AlignCenter);
  row->addWidget(icon_);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("routeLabel"));
  row->addWidget(label_, 1);
  state_ = new QLabel(this);
  state_->setObjectName(QStringLiteral("routeState"));
  row->addWidget(state_);
  switch_ = new ToggleSwitch(this);
  switch_->setObjectName(QStringLiteral("visibilitySwitch"));
  // Connected once for the row's life; the lambda looks up onVisibilityChanged_ at the moment of
  // the press, so it follows whatever item setItem put in.
  connect(switch_, &ToggleSwitch::toggled, this, [this](bool on) {
    // The row may show another item by the time the callback returns.
    const auto callback = onVisibilityChanged_;
    if (callback) callback(on);
  });
  row->addWidget(switch_);
  setItem(item);
}

void SettingsRouteOrderTile::setItem(const SettingsRouteOrderItem& item) {
  setObjectName(QStringLiteral("SettingsRouteOrderTile_") + item.name);
  icon_->setText(item.icon);
  label_->setText(item.label);
  const QString tone = item.visible ? QStringLiteral("color:#1F2933;") : QStringLiteral("color:#9AA5B1;");
  // Icon and label get the same tone together, so the label's check covers both. Equal styles are
  // skipped because setting a style sheet makes Qt restyle the widget.
  if (label_->styleSheet() != tone) {
    label_->setStyleSheet(tone);
    icon_->setStyleSheet(tone);
  }
  state_->setText(item.visible ? QStringLiteral("显示") : QStringLiteral("隐藏"));
  const QString stateTone = item.visible ? QStringLiteral("color:#2D68C4;") : QStringLiteral("color:#9AA5B1;");
  if (state_->styleSheet() != stateTone) state_->setStyleSheet(stateTone);
  {
    // Drawing the state is no user action. Unblocked, a toggled signal here would run the callback
    // still held from the row's former item, since onVisibilityChanged_ is replaced only at the
    // end.
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(item.visible);
  }
  switch_->setToolTip(item.visible ? QStringLiteral("隐藏该入口") : QStringLiteral("显示该入口"));
  switch_->setAccessibleName(item.label);
  onVisibilityChanged_ = item.onVisibilityChanged;
}

SettingsRouteOrderList::SettingsRouteOrderList(Reorder onReorder, QWidget* parent)
    : QWidget(parent), onReorder_(std::move(onReorder)) {
  setObjectName(QStringLiteral("SettingsRouteOrderList"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(8);
  // The drop line is a child of the list but not in its layout, so dragTo can place it freely
  // between the rows.
  indicator_ = new QFrame(this);
  indicator_->setFixedHeight(2);
  indicator_->setStyleSheet(QStringLiteral("background:#2D68C4;"));
  indicator_->hide();
}

// Reuses rows from the front, removes the surplus from the back and appends what is missing: going
// from 6 items to 5 refills rows 0 to 4 and retires row 5. Position and index of a row thus stay
// equal. A drag in progress is given up, as its index may now mean another item.
void SettingsRouteOrderList::setItems(const std::vector<SettingsRouteOrderItem>& items) {
  dragIndex_.reset();
  indicator_->hide();
  const std::size_t kept = std::min(tiles_.size(), items.size());
  for (std::size_t i = 0; i < kept; ++i) tiles_[i]->setItem(items[i]);
  while (tiles_.size() > items.size()) {
    // A row's switch may be running the change that led here.
    SettingsRouteOrderTile* tile = tiles_.back();
    tiles_.pop_back();
    tile->hide();
    // Detaching takes the row out of the layout and the list at once, while the deletion waits for
    // the event loop.
    tile->setParent(nullptr);
    tile->deleteLater();
  }
  for (std::size_t i = tiles_.size(); i < items.size(); ++i) {
    auto* tile = new SettingsRouteOrderTile(items[i], this, static_cast<int>(i), this);
    layout_->addWidget(tile);
    tiles_.push_back(tile);
  }
}

// Returns a slot from 0 to the number of rows, counting the rows whose centre lies above y, the
// dragged one included. With centres at 20, 68 and 116, y = 70 gives 2, the slot before the third
// row.
int SettingsRouteOrderList::dropIndexAt(int y) const {
  int index = 0;
  for (SettingsRouteOrderTile* tile : tiles_) {
    if (tile->geometry().center().y() < y) ++index;
  }
  return index;
}

void SettingsRouteOrderList::beginDrag(int index) {
  if (index < 0 || index >= static_cast<int>(tiles_.size())) return;
  // Drop positions are read from the rows' geometry: make it current.
  layout_->activate();
  dragIndex_ = index;
  // The lifted row: a shadow and a slightly raised look while it moves.
  auto* shadow = new QGraphicsDropShadowEffect(tiles_[index]);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, 70));
  tiles_[index]->setGraphicsEffect(shadow);
}

void SettingsRouteOrderList::dragTo(int y) {
  if (!dragIndex_) return;
  const int drop = dropIndexAt(y);
  int lineY = 0;
  if (tiles_.empty()) return;
  // Past the last row the line sits under it, otherwise in the 8 px gap above the row at the slot:
  // with rows 40 px high the second one starts at 48 and the line at 43. Slot 0 gives -5, which is
  // raised to 0 below.
  if (drop >= static_cast<int>(tiles_.size())) {
    lineY = tiles_.back()->geometry().bottom() + 3;
  } else {
    lineY = tiles_[drop]->geometry().top() - 5;
  }
  indicator_->setGeometry(0, std::max(0, lineY), width(), 2);
  indicator_->show();
  indicator_->raise();
}

// Clears the drag state before calling out, because onReorder_ may lead straight back into
// setItems.
void SettingsRouteOrderList::endDrag(int y) {
  if (!dragIndex_) return;
  const int oldIndex = *dragIndex_;
  dragIndex_.reset();
  indicator_->hide();
  if (oldIndex < static_cast<int>(tiles_.size())) tiles_[oldIndex]->setGraphicsEffect(nullptr);
  const int newIndex = dropIndexAt(y);
  // Slots count the dragged row, so the one before it and the one after it both leave it in place:
  // for row 1 these are 1 and 2. Slot 3 is reported as (1, 3) without adjustment, meaning before
  // row 3 and not a final index of 3.
  if (newIndex == oldIndex || newIndex == oldIndex + 1) return;  // dropped where it was
  if (onReorder_) onReorder_(oldIndex, newIndex);
}

// Builds the widgets without any workspace state; the root path and the route rows stay empty
// until syncWithState runs.
SettingsPage::SettingsPage(ShellContext& shell, QWidget* parent) : QWidget(parent), shell_(shell) {
  setObjectName(QStringLiteral("SettingsPage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("ShellScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("ShellScrollBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(28, 24, 28, 28);
  column->setSpacing(16);

  // The question is kept in a function member, and promptSwitchDataRoot calls it through that
  // member. Whatever stands there must call done with the user's choice, as the switch goes on
  // only from that callback.
  askSwitchWithoutSaving = [](QWidget* context, const QString& reason, const QString& details,
                              std::function<void(bool)> done) {
    auto [dialog, layout] = dialog_frame::open(context, QStringLiteral("无法保存当前数据"));
    auto* text = new QLabel(QStringLiteral("当前数据根目录无法写入，最近的更改没有保存：\n") + reason +
                                QStringLiteral("\n\n仍要切换到新的数据根目录吗？这些更改无法写入，切换后会丢失。"),
                            dialog);
    text->setObjectName(QStringLiteral("switchWithoutSavingText"));
    text->setWordWrap(true);
    layout->addWidget(text);
    // The files and the system's own text wait behind "详情".
    auto* detailsButton = new QPushButton(QStringLiteral("详情"), dialog);
    detailsButton->setObjectName(QStringLiteral("switchWithoutSavingDetailsButton"));
    detailsButton->setCheckable(true);
    layout->addWidget(detailsButton, 0, Qt::AlignLeft);
    auto* detailsView = new QPlainTextEdit(details, dialog);
    detailsView->setObjectName(QStringLiteral("switchWithoutSavingDetails"));
    detailsView->setReadOnly(true);
    detailsView->setMinimumHeight(120);
    detailsView->hide();
    layout->addWidget(detailsView);
    QObject::connect(detailsButton, &QPushButton::toggled, detailsView, &QWidget::setVisible);
    auto [cancel, confirm] = dialog_frame::addButtonRow(dialog, layout, QStringLiteral("不保存并切换"),
                                                        dialog_frame::kDangerFill);
    cancel->setObjectName(QStringLiteral("switchWithoutSavingCancel"));
    confirm->setObjectName(QStringLiteral("switchWithoutSavingConfirm"));
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // finished follows each way of closing, so Esc or the window's close button reports false like
    // the cancel button. done is copied, since the dialog outlasts this call: open() returns at
    // once.
    QObject::connect(dialog, &QDialog::finished, dialog, [done](int code) { done(code == QDialog::Accepted); });
    dialog->open();
  };

  // 1. Version update.
  updateCard_ = new AppUpdateCard(body);
  markAsCard(updateCard_);
  if (AppUpdateController* controller = shell.appUpdateController()) {
    // When the host has no callback, a store that does nothing is passed instead of an empty
    // function: bindController connects the save handler only for a non-empty one, and without it
    // a save would never end.
    updateCard_->bindController(controller, shell.shellConfig().onUpdateManifestUrlChanged
                                                ? AppUpdateCard::StoreManifestUrl(shell.shellConfig().onUpdateManifestUrlChanged)
                                                : AppUpdateCard::StoreManifestUrl([](const std::optional<QString>&) {}));
  }
  connect(updateCard_, &AppUpdateCard::messageRequested, this,
          [this](const QString& text) { shell_.showPlanMessage(this, text); });
  connect(updateCard_, &AppUpdateCard::messageBarRequested, this,
          [this](const QString& text, int durationMs) { shell_.showMessageBar(text, durationMs); });
  column->addWidget(updateCard_);

  // 2. Data root.
  auto* rootContent = new QWidget(body);
  auto* rootLayout = new QVBoxLayout(rootContent);
  rootLayout->setContentsMargins(0, 0, 0, 0);
  rootLayout->setSpacing(10);
  rootLayout->addWidget(
      mutedLabel(QStringLiteral("当前工作区使用一个本地数据根目录。切换后会直接打开另一份数据，不会自动迁移或合并现有内容。"), rootContent));
  rootPath_ = new QLabel(rootContent);
  rootPath_->setObjectName(QStringLiteral("dataRootPath"));
  rootPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  rootPath_->setStyleSheet(QStringLiteral("font-family:monospace;background:#F3F6FA;border-radius:6px;padding:6px 8px;"));
  rootLayout->addWidget(rootPath_);
  auto* rootButtons = new QHBoxLayout();
  auto* open = new QPushButton(QStringLiteral("打开目录"), rootContent);
  open->setObjectName(QStringLiteral("openDataRootButton"));
  auto* change = new QPushButton(QStringLiteral("设置数据根目录"), rootContent);
  change->setObjectName(QStringLiteral("switchDataRootButton"));
  change->setProperty("filled", true);
  rootButtons->addWidget(open);
  rootButtons->addWidget(change);
  rootButtons->addStretch(1);
  rootLayout->addLayout(rootButtons);
  connect(open, &QPushButton::clicked, this, [this] {
    if (const auto failure = openSystemPath(shell_.controller().state().storage.path)) {
      shell_.showPlanMessage(this, *failure, 4000);
    }
  });
  connect(change, &QPushButton::clicked, this, [this] { promptSwitchDataRoot(); });
  auto* rootCard = new SectionCard(QStringLiteral("数据根目录"), rootContent, false, body);
  rootCard->setObjectName(QStringLiteral("SettingsSectionCard_root"));
  column->addWidget(rootCard);

  // 3. Diagnostics.
  auto* diagContent = new QWidget(body);
  auto* diagLayout = new QVBoxLayout(diagContent);
  diagLayout->setContentsMargins(0, 0, 0, 0);
  diagLayout->setSpacing(10);
  diagLayout->addWidget(mutedLabel(
      QStringLiteral("诊断日志记录操作耗时、数据规模与异常，用于排查卡顿或异常。只保存数量与耗时这类元数据，不包含笔记正文、密码等内容；它属于本机信息，不放在数据目录里，也不会随数据目录一起同步。"),
      diagContent));
  auto* exportButton = new QPushButton(QStringLiteral("导出诊断日志"), diagContent);
  exportButton->setObjectName(QStringLiteral("exportDiagnosticsButton"));
  diagLayout->addWidget(exportButton, 0, Qt::AlignLeft);
  connect(exportButton, &QPushButton::clicked, this, [this] { exportDiagnostics(); });
  auto* diagCard = new SectionCard(QStringLiteral("诊断日志"), diagContent, false, body);
  diagCard->setObjectName(QStringLiteral("SettingsSectionCard_diagnostics"));
  column->addWidget(diagCard);

  // 4. Route order.
  auto* orderContent = new QWidget(body);
  auto* orderLayout = new QVBoxLayout(orderContent);
  orderLayout->setContentsMargins(0, 0, 0, 0);
  orderLayout->setSpacing(12);
  orderLayout->addWidget(
      mutedLabel(QStringLiteral("拖动调整左侧导航入口顺序，也可以按需隐藏入口。设置固定在底部，不参与排序。"), orderContent));
  // The list reports a drop and leaves its rows alone; they change when syncWithState hands over
  // the new order.
  routeList_ = new SettingsRouteOrderList(
      [this](int oldIndex, int newIndex) { shell_.controller().reorderPrimaryRoutes(oldIndex, newIndex); }, orderContent);
  orderLayout->addWidget(routeList_);
  auto* orderCard = new SectionCard(QStringLiteral("导航入口顺序"), orderContent, false, body);
  orderCard->setObjectName(QStringLiteral("SettingsSectionCard_routes"));
  column->addWidget(orderCard);
  column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll);
}

void SettingsPage::syncWithState(const WorkspaceState& state) {
  rootPath_->setText(state.storage.path);
  const std::vector<WorkspaceRoute> visible = buildVisiblePrimaryRoutes(*state.routeOrder, *state.hiddenPrimaryRoutes);
  std::vector<SettingsRouteOrderItem> items;
  // Hidden routes keep their row, as its switch is the way to show them again here. Settings has
  // none, so the indexes a drag reports count the rows without it.
  for (WorkspaceRoute route : *state.routeOrder) {
    if (route == WorkspaceRoute::settings) continue;
    const RouteMeta& meta = routeMetaFor(route);
    const bool isVisible = std::find(visible.begin(), visible.end(), route) != visible.end();
    items.push_back({route, workspaceRouteName(route), meta.icon, meta.label, isVisible, [this, route](bool on) {
                       shell_.controller().setPrimaryRouteVisibility(route, on);
                     }});
  }
  routeList_->setItems(items);
}

// Asks for a folder, then starts a switch whose result arrives later. Cancelling, an empty path or
// a host without the callback ends it with nothing switched.
void SettingsPage::promptSwitchDataRoot() {
  const QString initial = WorkspaceStore::sanitizeRootPathForPrompt(shell_.controller().state().storage.path);
  shell_.setSwitchRootPromptOpen(true);
  // The page can go away while the dialog is open. shell_ is a member, so after the dialog nothing
  // of the page may be touched before self is checked.
  QPointer<SettingsPage> self(this);
  QString path;
  std::optional<QString> bookmark;
  const int result = shell_.showDialogWithManagedTextControllers(this, [&](QWidget* parent) {
    auto* dialog = new SwitchRootDialog(initial, parent);
    // Copies the input out while the dialog still exists. The locals captured by reference are
    // alive, as the surrounding call returns only with the dialog's result.
    connect(dialog, &QDialog::finished, dialog, [dialog, &path, &bookmark] {
      path = dialog->field()->text().trimmed();
      bookmark = dialog->selectedBookmarkForCurrentInput();
    });
    return dialog;
  });
  if (!self) return;
  shell_.setSwitchRootPromptOpen(false);
  if (result != QDialog::Accepted || path.isEmpty()) return;
  const auto& switchRoot = shell_.shellConfig().onSwitchDataRoot;
  if (!switchRoot) return;
  // The new root could not be opened: the current root was saved (or the
  // user chose to go without saving) and stays open.
  // The reason in Chinese on the problem bar, the folder and the system's
  // text behind its "详情".
  auto tellNotOpened = [self](const DataRootSwitchError& error) {
    if (self && self->shell_.isMounted()) {
      self->shell_.reportProblem(switchProblemKey(), error.message(), error.details());
    }
  };
  shell_.resolveProblem(switchProblemKey());
  // Posted to the application and checked here: the switch replaces the
  // shell, this page with it.
  switchRoot(path, bookmark, true)
      .onFailed(qApp, tellNotOpened)
      .onFailed(qApp, [self, path, bookmark, tellNotOpened](const std::exception& error) {
        if (!self || !self->shell_.isMounted()) return;
        const SaveFailureText text = saveFailureText(error);
        const QString reason = text.reason;
        self->askSwitchWithoutSaving(self, reason, text.details,
                                     [self, path, bookmark, reason, tellNotOpened](bool switchAnyway) {
          // Checked anew, since the page or the shell may have gone while the question was open.
          if (!self || !self->shell_.isMounted()) return;
          if (!switchAnyway) {
            self->shell_.showPlanMessage(self, QStringLiteral("已保留当前数据根目录：") + reason, 4000);
            return;
          }
          const auto& again = self->shell_.shellConfig().onSwitchDataRoot;
          // False goes without the save that failed. The handler that asks is not attached this
          // time, so the question cannot come up a second time.
          if (again) again(path, bookmark, false).onFailed(qApp, tellNotOpened);
        });
      });
}

void SettingsPage::exportDiagnostics() {
  // The page may be gone when the export returns, so it is checked before shell_ is used.
  QPointer<SettingsPage> self(this);
  const DiagnosticExportResult result = DiagnosticExporter::exportLogs(SystemFileLauncher::current());
  if (self && shell_.isMounted()) shell_.showMessageBar(result.message);
}

// Describes the module with its one route; the page is built only when the factory is called, with
// the caller's parent as its owner.
ModuleDescriptor settingsModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("settings");
  RouteDescriptor route;
  route.route = WorkspaceRoute::settings;
  route.page = [](ShellContext& shell, QWidget* parent) -> QWidget* { return new SettingsPage(shell, parent); };
  route.showsHeader = true;
  module.routes.push_back(route);
  return module;
}
