/*
 * Shows the namespaces as a list of cards and turns drags, menu choices and the new-name field
 * into calls on the session's actions. A drag travels from a card's handle to the list, which
 * tracks it and emits reorderRequested, and from there to the dialog, which computes the new
 * order. The controller's state is the single source: the dialog keeps no copy of the namespaces
 * and rebuilds its cards from that state once an action has been tried. Cards carry the row they
 * were built for, so they are valid just until the order changes, and redraw() must follow.
 * Prompts answer through callbacks, which check that the dialog still exists.
 */
#include "features/resources/presentation/resource_namespace_manager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/threads/ui_thread.h"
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

// Builds one card: handle, title over subtitle, menu button. The row is fixed into the handle
// here, so a card cannot be moved to another row and must be rebuilt instead. The menu button goes
// back through menuButton, which must not be null, so that the caller can connect it.
QWidget* namespaceCard(ResourceNamespaceCardList* list, int row, const QString& title, const QString& subtitle,
                       QToolButton** menuButton) {
  auto* card = new QFrame(list);
  card->setObjectName(QStringLiteral("resourceNamespaceCard"));
  // The selectors use the object name because QLabel is itself a QFrame: a plain QFrame rule would
  // draw the card's border around its labels and handle too.
  card->setStyleSheet(QStringLiteral(
      "QFrame#resourceNamespaceCard { background: #FFFFFF; border: 1px solid #DDE3EA; border-radius: 10px; }"
      "QFrame#resourceNamespaceCard QLabel { border: none; background: transparent; }"));
  auto* layout = new QHBoxLayout(card);
  layout->setContentsMargins(6, 6, 8, 6);
  layout->setSpacing(8);
  layout->addWidget(new ResourceNamespaceHandle(list, row, card));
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
  // The stretch of 1 gives the text column all spare width, which pushes the menu button to the
  // card's right edge.
  layout->addLayout(column, 1);
  auto* menu = new QToolButton(card);
  menu->setObjectName(QStringLiteral("resourceNamespaceCardMenu"));
  menu->setText(QStringLiteral("⋯"));
  menu->setAutoRaise(true);
  menu->setCursor(Qt::PointingHandCursor);
  layout->addWidget(menu);
  *menuButton = menu;
  return card;
}

}  // namespace

// --- handle ---

ResourceNamespaceHandle::ResourceNamespaceHandle(ResourceNamespaceCardList* list, int row, QWidget* parent)
    : QLabel(QStringLiteral("⠿"), parent), list_(list), row_(row) {
  setObjectName(QStringLiteral("resourceNamespaceHandle"));
  // 30 - 8 = 22 pixels; with the card layout's spacing of 8 the handle takes up the full 30.
  setFixedWidth(ResourceNamespaceCardList::kHandleWidth - 8);
  setAlignment(Qt::AlignCenter);
  setCursor(Qt::OpenHandCursor);
  setToolTip(QStringLiteral("拖动排序"));
  setStyleSheet(QStringLiteral("color:#9AA5B1;"));
}

// Only the left button starts a drag. Accepting the event keeps the press from travelling on to
// the card and the list below.
void ResourceNamespaceHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
  setCursor(Qt::ClosedHandCursor);
  list_->beginDrag(row_);
  event->accept();
}

void ResourceNamespaceHandle::mouseMoveEvent(QMouseEvent* event) {
  // No button check is needed: without mouse tracking, moves arrive only while a button is held,
  // and dragTo() ignores them unless a left press has begun a drag.
  list_->dragTo(event->globalPosition().toPoint());
  event->accept();
}

void ResourceNamespaceHandle::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button in the middle of a drag leaves the drag running.
  if (event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(event);
  setCursor(Qt::OpenHandCursor);
  list_->finishDrag(event->globalPosition().toPoint());
  event->accept();
}

// --- card list ---

ResourceNamespaceCardList::ResourceNamespaceCardList(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("resourceNamespaceCards"));
  // The view's own drag and drop stays off, so that cards move only by their handles and the view
  // never reorders items behind the state's back.
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setSpacing(3);
  setStyleSheet(QStringLiteral("QListWidget { background: transparent; } QListWidget::item { border: none; }"));
  // A child of the viewport, not of an item, so it shares coordinates with visualItemRect() and
  // survives list_->clear().
  dropMarker_ = new QFrame(viewport());
  dropMarker_->setObjectName(QStringLiteral("resourceNamespaceDropMarker"));
  dropMarker_->setStyleSheet(QStringLiteral("background:#2D68C4;"));
  dropMarker_->hide();
}

void ResourceNamespaceCardList::beginDrag(int row) { dragging_ = row; }

int ResourceNamespaceCardList::dropPositionAt(const QPoint& globalPos) const {
  // Item rectangles are in viewport coordinates, so the pointer is converted first; this also
  // accounts for scrolling.
  const int y = viewport()->mapFromGlobal(globalPos).y();
  int position = 0;
  for (int row = 0; row < count(); ++row) {
    // With card middles at 30, 90 and 150, a pointer at y = 100 gives 2, the gap before the third
    // card; above 30 it gives 0 and below 150 it gives 3, which equals count().
    if (visualItemRect(item(row)).center().y() < y) ++position;
  }
  return position;
}

void ResourceNamespaceCardList::dragTo(const QPoint& globalPos) {
  if (!dragging_ || count() == 0) return;
  const int position = dropPositionAt(globalPos);
  // The line sits just above the card at the drop position. Past the last card there is no such
  // item, so it goes below the last one instead.
  const int y = position < count() ? visualItemRect(item(position)).top() - 2
                                   : visualItemRect(item(count() - 1)).bottom() + 1;
  // A first card whose top is 0 would put the line at -2, outside the viewport; the lower bound
  // keeps it visible.
  dropMarker_->setGeometry(0, std::max(0, y), viewport()->width(), 2);
  dropMarker_->show();
  // The cards are children of the viewport as well, and would otherwise cover the line.
  dropMarker_->raise();
}

void ResourceNamespaceCardList::finishDrag(const QPoint& globalPos) {
  if (!dragging_) return;
  const int oldIndex = *dragging_;
  // Cleared before anything else can return, so a drop that changes nothing still ends the drag.
  dragging_.reset();
  dropMarker_->hide();
  // The dragged card is still counted, so the gaps on both sides of it mean no change: for card 1,
  // positions 1 and 2 both leave it in place.
  const int newIndex = dropPositionAt(globalPos);
  // Dropped where it was: nothing moves.
  if (newIndex == oldIndex || newIndex == oldIndex + 1) return;
  // Queued: the redraw that follows the reorder deletes the handle whose
  // release is being handled now.
  QMetaObject::invokeMethod(
      this, [this, oldIndex, newIndex] { emit reorderRequested(oldIndex, newIndex); }, Qt::QueuedConnection);
}

// --- manager ---

ResourceNamespaceManagerDialog::ResourceNamespaceManagerDialog(ResourcesRouteSession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("ResourceNamespaceManagerDialog"));
  // Closing destroys the dialog, which is why the prompt callbacks below hold a QPointer and not a
  // bare this.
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
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the field could
  // then press one; Enter is handled by DialogSubmitOnEnter below.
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
  // Focus is set once the event loop runs again, after construction. With the field as context,
  // the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, field_, [field = field_] { field->setFocus(); });
}

QStringList ResourceNamespaceManagerDialog::cardTitles() const {
  QStringList titles;
  for (int i = 0; i < list_->count(); ++i) {
    // Labels are found by the object names given in namespaceCard(), so the names must match there
    // and here. Each item must already have its card, which redraw() sees to.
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

// Hosts are matched by the namespace's name, not its id, so the count is right only while a rename
// carries its hosts along.
int ResourceNamespaceManagerDialog::hostCount(const ResourceNamespace& entry) const {
  const auto& hosts = *session_.actions().controller().state().resourceHosts;
  return static_cast<int>(
      std::count_if(hosts.begin(), hosts.end(), [&](const ResourceHost& host) { return host.namespace_ == entry.name; }));
}

// Rebuilds all cards instead of patching them, because handles and menu connections hold row
// numbers that a reorder, insertion or deletion would make stale.
void ResourceNamespaceManagerDialog::redraw() {
  const std::vector<ResourceNamespace>& namespaces = *session_.actions().controller().state().resourceNamespaces;
  list_->clear();
  for (std::size_t i = 0; i < namespaces.size(); ++i) {
    const ResourceNamespace& entry = namespaces[i];
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, entry.id);
    // Enabled but neither selectable nor draggable; the widgets inside the card still take clicks.
    item->setFlags(Qt::ItemIsEnabled);
    QToolButton* menu = nullptr;
    const int index = static_cast<int>(i);
    QWidget* card =
        namespaceCard(list_, index, entry.name, QString::number(hostCount(entry)) + QStringLiteral(" 台主机"), &menu);
    connect(menu, &QToolButton::clicked, this, [this, index] { openCardMenu(index); });
    // The row takes its height from the item's hint, not from the card widget, so 58 must leave
    // room for both text lines.
    item->setSizeHint(QSize(0, 58));
    list_->setItemWidget(item, card);
  }
  auto* stack = qobject_cast<QStackedWidget*>(list_->parentWidget());
  // The cast gives both branches one pointer type, since a label and a card list do not convert to
  // each other.
  if (stack) stack->setCurrentWidget(namespaces.empty() ? static_cast<QWidget*>(empty_) : list_);
}

void ResourceNamespaceManagerDialog::showMessage(const QString& text) { session_.showMessage(text); }

void ResourceNamespaceManagerDialog::create() {
  // The busy flag also stops Enter, which reaches create() without the disabled button. Blank text
  // is ignored without a message; otherwise the name is passed on as typed, untrimmed.
  if (busy_ || field_->text().trimmed().isEmpty()) return;
  busy_ = true;
  createButton_->setEnabled(false);
  // Read once, so both timestamps of a new namespace are identical.
  const QString now = currentTimestamp();
  const ResourceNamespace entry{MicrosIdSource::nextId(QStringLiteral("resource-namespace")), field_->text(), now, now};
  ui_thread::after(session_.actions().createNamespace(entry)).then(this, [this](std::optional<QString> error) {
    // The controls are released on success and failure alike. The text is cleared only on success,
    // so a refused name can be corrected.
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

// Nothing happens if the prompt returns no name. The entry is captured by value because the answer
// may come after the caller's object is gone.
void ResourceNamespaceManagerDialog::rename(const ResourceNamespace& entry) {
  QPointer<ResourceNamespaceManagerDialog> self(this);
  session_.prompts().askNamespaceName(this, entry.name, [self, entry](std::optional<QString> name) {
    if (!self || !name) return;
    const std::optional<QString> error =
        self->session_.actions().updateNamespaceNow(entry.id, entry.copyWith(*name, currentTimestamp()));
    // Checked again because the dialog may have been destroyed while the update ran.
    if (!self) return;
    self->redraw();
    if (error) self->showMessage(*error);
  });
}

// A namespace that still has hosts is refused before the confirmation is shown, so the user is not
// asked about a deletion that cannot go ahead.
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

// newIndex counts positions with the moved card still in place. The row is checked again because
// the request was queued and the state may have changed since the drop.
void ResourceNamespaceManagerDialog::reorder(int oldIndex, int newIndex) {
  std::vector<ResourceNamespace> order = *session_.actions().controller().state().resourceNamespaces;
  if (oldIndex < 0 || oldIndex >= static_cast<int>(order.size())) return;
  const ResourceNamespace moved = order[static_cast<std::size_t>(oldIndex)];
  order.erase(order.begin() + oldIndex);
  // Removing a card shifts later ones up by one. In A B C D, moving 0 to 3 gives target 2 and B C
  // A D; moving 3 to 1 keeps target 1 and gives A D B C.
  int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
  // The size is taken after the removal, so the upper bound is the end of the shortened list, a
  // valid insertion point.
  target = std::clamp(target, 0, static_cast<int>(order.size()));
  order.insert(order.begin() + target, moved);
  QStringList ids;
  for (const ResourceNamespace& entry : order) ids << entry.id;
  const std::optional<QString> error = session_.actions().reorderNamespacesNow(ids);
  // Done even after a refusal, so the cards show the order the state really holds.
  redraw();
  if (error) showMessage(*error);
}

void ResourceNamespaceManagerDialog::openCardMenu(int index) {
  const std::vector<ResourceNamespace>& namespaces = *session_.actions().controller().state().resourceNamespaces;
  if (index < 0 || index >= static_cast<int>(namespaces.size())) return;
  // A copy, because the menu answers through a callback and the state's vector may have been
  // replaced by then.
  const ResourceNamespace entry = namespaces[static_cast<std::size_t>(index)];
  QWidget* anchor = list_->itemWidget(list_->item(index));
  // Opens below the card near its right end: a card 500 wide puts the menu at x = 460. Without a
  // card, the cursor position serves.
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
