#include "features/resources/presentation/resource_namespace_manager.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/resources/application/resources_queries.h"
#include "features/resources/presentation/resource_dialog.h"
#include "features/resources/presentation/resource_pane.h"
#include "features/resources/presentation/resource_page.h"
#include "features/resources/presentation/resource_prompts.h"
#include "features/resources/presentation/resources_module.h"
#include "shell/api/dialog_submit_on_enter.h"
#include "shell/api/shell_context.h"
#include "workspace/workspace_controller.h"

namespace texts = resource_page_texts;

namespace {

QWidget* namespaceCard(const QString& title, const QString& subtitle, QWidget* parent, QToolButton** menuButton) {
  auto* card = new QFrame(parent);
  card->setObjectName(QStringLiteral("resourceNamespaceCard"));
  card->setStyleSheet(QStringLiteral(
      "QFrame#resourceNamespaceCard { background: #FFFFFF; border: 1px solid #DDE3EA; border-radius: 10px; }"
      "QFrame#resourceNamespaceCard QLabel { border: none; background: transparent; }"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(6, 6, 8, 6);
  row->setSpacing(8);
  auto* handle = new QLabel(QStringLiteral("⠿"), card);
  handle->setObjectName(QStringLiteral("resourceNamespaceHandle"));
  handle->setFixedWidth(ResourceNamespaceCardList::kHandleWidth - 8);
  handle->setAlignment(Qt::AlignCenter);
  handle->setCursor(Qt::OpenHandCursor);
  handle->setStyleSheet(QStringLiteral("color:#9AA5B1;"));
  row->addWidget(handle);
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  auto* name = new QLabel(title, card);
  name->setObjectName(QStringLiteral("resourceNamespaceCardTitle"));
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  column->addWidget(name);
  auto* count = new QLabel(subtitle, card);
  count->setObjectName(QStringLiteral("resourceNamespaceCardSubtitle"));
  count->setProperty("muted", true);
  column->addWidget(count);
  row->addLayout(column, 1);
  auto* menu = new QToolButton(card);
  menu->setObjectName(QStringLiteral("resourceNamespaceCardMenu"));
  menu->setText(QStringLiteral("⋯"));
  menu->setAutoRaise(true);
  menu->setCursor(Qt::PointingHandCursor);
  row->addWidget(menu);
  *menuButton = menu;
  return card;
}

}  // namespace

// --- card list ---

ResourceNamespaceCardList::ResourceNamespaceCardList(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("resourceNamespaceCards"));
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setSpacing(3);
  setStyleSheet(QStringLiteral("QListWidget { background: transparent; } QListWidget::item { border: none; }"));
}

void ResourceNamespaceCardList::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  pressedRow_ = index.isValid() ? index.row() : -1;
  pressOnHandle_ = index.isValid() && pos.x() - visualRect(index).left() < kHandleWidth;
  QListWidget::mousePressEvent(event);
}

void ResourceNamespaceCardList::startDrag(Qt::DropActions supportedActions) {
  // Only the handle starts a drag.
  if (!pressOnHandle_ || pressedRow_ < 0) return;
  setCurrentRow(pressedRow_);
  QListWidget::startDrag(supportedActions);
}

void ResourceNamespaceCardList::dropEvent(QDropEvent* event) {
  if (event->source() != this || pressedRow_ < 0) {
    event->ignore();
    return;
  }
  const QPoint pos = event->position().toPoint();
  const QModelIndex target = indexAt(pos);
  int newIndex = count();
  if (target.isValid()) {
    const QRect rect = visualRect(target);
    newIndex = pos.y() < rect.center().y() ? target.row() : target.row() + 1;
  }
  const int oldIndex = pressedRow_;
  // The list itself moves nothing: the new order comes back with the state.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  pressedRow_ = -1;
  emit reorderRequested(oldIndex, newIndex);
}

// --- manager ---

ResourceNamespaceManagerDialog::ResourceNamespaceManagerDialog(ResourcesRouteSession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("ResourceNamespaceManagerDialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::WindowModal);
  setWindowTitle(QStringLiteral("管理命名空间"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 18, 20, 16);
  auto* title = new QLabel(QStringLiteral("管理命名空间"), this);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  title->setFont(bold);
  outer->addWidget(title);

  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("resourceNamespaceManagerContent"));
  content->setFixedSize(560, 410);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(new QLabel(QStringLiteral("新命名空间"), content));
  auto* createRow = new QHBoxLayout();
  field_ = new QLineEdit(content);
  field_->setObjectName(QStringLiteral("resourceNewNamespaceField"));
  field_->setPlaceholderText(QStringLiteral("例：生产 / 测试 / 客户 A"));
  createRow->addWidget(field_, 1);
  createButton_ = new QPushButton(QStringLiteral("新建"), content);
  createButton_->setObjectName(QStringLiteral("resourceCreateNamespaceButton"));
  createButton_->setProperty("filled", true);
  createButton_->setIcon(resourceGlyphIcon(QStringLiteral("+"), Qt::white));
  createButton_->setAutoDefault(false);
  createRow->addWidget(createButton_);
  layout->addLayout(createRow);
  auto* hint = new QLabel(QStringLiteral("拖动排序；重命名会同步所属主机。"), content);
  hint->setProperty("muted", true);
  layout->addWidget(hint);
  auto* stack = new QStackedWidget(content);
  list_ = new ResourceNamespaceCardList(stack);
  empty_ = new QLabel(QStringLiteral("还没有命名空间"), stack);
  empty_->setObjectName(QStringLiteral("resourceNoNamespaces"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setProperty("muted", true);
  stack->addWidget(list_);
  stack->addWidget(empty_);
  layout->addWidget(stack, 1);
  outer->addWidget(content);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  doneButton_ = new QPushButton(QStringLiteral("完成"), this);
  doneButton_->setObjectName(QStringLiteral("resourceNamespaceManagerDone"));
  doneButton_->setAutoDefault(false);
  buttons->addWidget(doneButton_);
  outer->addLayout(buttons);

  connect(createButton_, &QPushButton::clicked, this, &ResourceNamespaceManagerDialog::create);
  connect(doneButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(list_, &ResourceNamespaceCardList::reorderRequested, this, &ResourceNamespaceManagerDialog::reorder);
  new DialogSubmitOnEnter(this, [this] { create(); }, field_);
  redraw();
  QTimer::singleShot(0, field_, [field = field_] { field->setFocus(); });
}

QStringList ResourceNamespaceManagerDialog::cardTitles() const {
  QStringList titles;
  for (int i = 0; i < list_->count(); ++i) {
    if (auto* label = list_->itemWidget(list_->item(i))->findChild<QLabel*>(QStringLiteral("resourceNamespaceCardTitle"))) {
      titles << label->text();
    }
  }
  return titles;
}

QStringList ResourceNamespaceManagerDialog::cardSubtitles() const {
  QStringList subtitles;
  for (int i = 0; i < list_->count(); ++i) {
    if (auto* label =
            list_->itemWidget(list_->item(i))->findChild<QLabel*>(QStringLiteral("resourceNamespaceCardSubtitle"))) {
      subtitles << label->text();
    }
  }
  return subtitles;
}

int ResourceNamespaceManagerDialog::hostCount(const ResourceNamespace& entry) const {
  const auto& hosts = *session_.actions().controller().state().resourceHosts;
  return static_cast<int>(
      std::count_if(hosts.begin(), hosts.end(), [&](const ResourceHost& host) { return host.namespace_ == entry.name; }));
}

void ResourceNamespaceManagerDialog::redraw() {
  const std::vector<ResourceNamespace>& namespaces = *session_.actions().controller().state().resourceNamespaces;
  list_->clear();
  for (std::size_t i = 0; i < namespaces.size(); ++i) {
    const ResourceNamespace& entry = namespaces[i];
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, entry.id);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    QToolButton* menu = nullptr;
    QWidget* card = namespaceCard(entry.name, QString::number(hostCount(entry)) + QStringLiteral(" 台主机"), list_, &menu);
    const int index = static_cast<int>(i);
    connect(menu, &QToolButton::clicked, this, [this, index] { openCardMenu(index); });
    item->setSizeHint(QSize(0, 58));
    list_->setItemWidget(item, card);
  }
  auto* stack = qobject_cast<QStackedWidget*>(list_->parentWidget());
  if (stack) stack->setCurrentWidget(namespaces.empty() ? static_cast<QWidget*>(empty_) : list_);
}

void ResourceNamespaceManagerDialog::showMessage(const QString& text) { session_.showMessage(text); }

void ResourceNamespaceManagerDialog::create() {
  if (busy_ || field_->text().trimmed().isEmpty()) return;
  busy_ = true;
  createButton_->setEnabled(false);
  const QString now = currentTimestamp();
  const ResourceNamespace entry{MicrosIdSource::nextId(QStringLiteral("resource-namespace")), field_->text(), now, now};
  session_.actions().createNamespace(entry).then(this, [this](std::optional<QString> error) {
    busy_ = false;
    createButton_->setEnabled(true);
    if (error) {
      showMessage(*error);
    } else {
      field_->clear();
    }
    redraw();
  });
}

void ResourceNamespaceManagerDialog::rename(const ResourceNamespace& entry) {
  QPointer<ResourceNamespaceManagerDialog> self(this);
  session_.prompts().askNamespaceName(this, entry.name, [self, entry](std::optional<QString> name) {
    if (!self || !name) return;
    const std::optional<QString> error =
        self->session_.actions().updateNamespaceNow(entry.id, entry.copyWith(*name, currentTimestamp()));
    if (!self) return;
    self->redraw();
    if (error) self->showMessage(*error);
  });
}

void ResourceNamespaceManagerDialog::remove(const ResourceNamespace& entry) {
  const int hosts = hostCount(entry);
  if (hosts > 0) return showMessage(texts::namespaceHasHostsMessage(entry.name, hosts));
  QPointer<ResourceNamespaceManagerDialog> self(this);
  const QString id = entry.id;
  session_.prompts().confirm(this, QStringLiteral("删除命名空间？"), texts::deleteNamespaceMessage(entry.name),
                             [self, id](bool yes) {
                               if (!self || !yes) return;
                               const std::optional<QString> error = self->session_.actions().deleteNamespaceNow(id);
                               if (!self) return;
                               self->redraw();
                               if (error) self->showMessage(*error);
                             });
}

void ResourceNamespaceManagerDialog::reorder(int oldIndex, int newIndex) {
  std::vector<ResourceNamespace> order = *session_.actions().controller().state().resourceNamespaces;
  if (oldIndex < 0 || oldIndex >= static_cast<int>(order.size())) return;
  const ResourceNamespace moved = order[static_cast<std::size_t>(oldIndex)];
  order.erase(order.begin() + oldIndex);
  int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
  target = std::clamp(target, 0, static_cast<int>(order.size()));
  order.insert(order.begin() + target, moved);
  QStringList ids;
  for (const ResourceNamespace& entry : order) ids << entry.id;
  const std::optional<QString> error = session_.actions().reorderNamespacesNow(ids);
  redraw();
  if (error) showMessage(*error);
}

void ResourceNamespaceManagerDialog::openCardMenu(int index) {
  const std::vector<ResourceNamespace>& namespaces = *session_.actions().controller().state().resourceNamespaces;
  if (index < 0 || index >= static_cast<int>(namespaces.size())) return;
  const ResourceNamespace entry = namespaces[static_cast<std::size_t>(index)];
  QWidget* anchor = list_->itemWidget(list_->item(index));
  const QPoint at = anchor ? anchor->mapToGlobal(QPoint(anchor->width() - 40, anchor->height())) : QCursor::pos();
  QPointer<ResourceNamespaceManagerDialog> self(this);
  session_.prompts().chooseMenu(anchor ? anchor : this,
                                {{QStringLiteral("edit"), QStringLiteral("重命名")},
                                 {QStringLiteral("delete"), QStringLiteral("删除")}},
                                at, [self, entry](std::optional<QString> value) {
                                  if (!self || !value) return;
                                  if (*value == QLatin1String("edit")) self->rename(entry);
                                  if (*value == QLatin1String("delete")) self->remove(entry);
                                });
}
