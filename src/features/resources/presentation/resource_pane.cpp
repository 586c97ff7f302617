/*
 * Builds the pane that chooses what the resources page shows: a namespace filter button above a
 * list of section buttons. A click only calls the session's actions; the button text and the
 * highlighted section change when syncWithState brings the new state back. Section items draw
 * themselves from one animated highlight value, and the filter text is cut again whenever the
 * available width changes.
 */
#include "features/resources/presentation/resource_pane.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "features/resources/presentation/resources_module.h"
#include "shell/api/shell_context.h"
#include "workspace/workspace_controller.h"

namespace {

// The prefix keeps filter choices apart from commands in the menu's values: a namespace called
// "manage" becomes "namespace:manage" and cannot be taken for kManageValue.
const QString kNamespacePrefix = QStringLiteral("namespace:");
const QString kManageValue = QStringLiteral("manage");

// One button of the list. The id is passed to setManagementSection on a click and compared with
// the state's section in syncWithState, so it must be spelled as the state spells it; glyph and
// label are only for display.
struct SectionEntry {
  QString id;
  QString glyph;
  QString label;
};

// Pane order (port plans and Redis plans before the port usage).
const std::vector<SectionEntry>& sectionEntries() {
  // Built on the first call and kept for the whole run, so returning a reference is fine.
  static const std::vector<SectionEntry> entries{
      {QStringLiteral("hosts"), QStringLiteral("▤"), QStringLiteral("主机管理")},
      {QStringLiteral("portPlans"), QStringLiteral("☷"), QStringLiteral("端口规划")},
      {QStringLiteral("redisDatabasePlans"), QStringLiteral("⛁"), QStringLiteral("Redis DB规划")},
      {QStringLiteral("ports"), QStringLiteral("⇄"), QStringLiteral("端口使用")},
      {QStringLiteral("redisDatabaseUsages"), QStringLiteral("◈"), QStringLiteral("Redis DB使用")},
  };
  return entries;
}

// Blends each colour channel in a straight line: t = 0 gives a, t = 1 gives b. Red 250 towards 232
// at t = 0.5 gives 241. Alpha is not carried over, so the result is opaque.
QColor mix(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

ResourceSectionItem::ResourceSectionItem(const QString& id, const QString& glyph, const QString& label,
                                         QWidget* parent)
    : QAbstractButton(parent), id_(id), glyph_(glyph), animation_(new QVariantAnimation(this)) {
  // The id makes the name unique within the list, for example resourceSection_hosts.
  setObjectName(QStringLiteral("resourceSection_") + id);
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(40);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  animation_->setDuration(kHighlightMs);
  // Each animation step stores the new value and asks for a repaint; paintEvent reads nothing else
  // from the animation.
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    highlight_ = value.toReal();
    update();
  });
}

void ResourceSectionItem::setSelected(bool selected) {
  // Every sync calls this for each item, so an unchanged value must return here, or each redraw
  // would restart a running fade.
  if (selected == selected_) return;
  selected_ = selected;
  animation_->stop();
  // Starts from the value now on screen. An item deselected while at 0.4 fades from 0.4 to 0
  // instead of jumping to 1 first.
  animation_->setStartValue(highlight_);
  animation_->setEndValue(selected ? 1.0 : 0.0);
  animation_->start();
}

void ResourceSectionItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps its straight
  // edges sharp under antialiasing and inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QColor accent(0x2D, 0x68, 0xC4);
  // Hover changes only the unselected end of the blend, so it has no effect on the fill once the
  // highlight reaches 1.
  const QColor plainFill = underMouse() ? QColor(0xF0, 0xF3, 0xF7) : QColor(0xFA, 0xFB, 0xFD);
  painter.setBrush(mix(plainFill, QColor(0xE8, 0xF0, 0xFC), highlight_));
  // The outline starts from the idle fill colour, so it grows out of the background; at exactly 0
  // none is drawn.
  painter.setPen(highlight_ > 0 ? QPen(mix(QColor(0xFA, 0xFB, 0xFD), accent, highlight_), 1) : Qt::NoPen);
  painter.drawRoundedRect(box, 10, 10);
  painter.setPen(mix(QColor(0x1F, 0x29, 0x33), accent, highlight_));
  QFont face = font();
  painter.setFont(face);
  painter.drawText(QRect(12, 0, 22, height()), Qt::AlignCenter, glyph_);
  // A font weight is not blended here, so it switches halfway through the fade. The glyph above
  // was drawn before this and keeps its normal weight.
  face.setBold(highlight_ > 0.5);
  painter.setFont(face);
  // Starts at 42, right of the glyph, and leaves 8 pixels at the end: in an item 200 wide the
  // label spans 42 to 192.
  painter.drawText(QRect(42, 0, width() - 50, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

ResourceManagementPane::ResourceManagementPane(ResourcesRouteSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("ResourceManagementPane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 0, 12, 12);
  layout->setSpacing(10);
  // Title-bar regions of the window frame (named by their object names): an
  // empty strip above the title, the title itself, and the pop-up button
  // kept out of the title bar's double-click.
  auto* topRegion = new QWidget(this);
  topRegion->setObjectName(QStringLiteral("resource-management-menu-top-region"));
  topRegion->setFixedHeight(8);
  layout->addWidget(topRegion);
  auto* title = new QLabel(QStringLiteral("资源管理"), this);
  title->setObjectName(QStringLiteral("resource-management-menu-header-region"));
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.25);
  title->setFont(bold);
  layout->addWidget(title);

  namespaceButton_ = new QToolButton(this);
  namespaceButton_->setObjectName(QStringLiteral("resourceNamespacePopup"));
  namespaceButton_->setToolTip(QStringLiteral("命名空间管理"));
  namespaceButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  namespaceButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  namespaceButton_->setMinimumHeight(34);
  namespaceButton_->setCursor(Qt::PointingHandCursor);
  namespaceButton_->setStyleSheet(QStringLiteral(
      "QToolButton { background: #FFFFFF; border: 1px solid #D3DAE2; border-radius: 8px; padding: 4px 10px;"
      " text-align: left; }"
      "QToolButton:hover { background: #F0F4FA; }"));
  connect(namespaceButton_, &QToolButton::clicked, this, &ResourceManagementPane::openNamespaceMenu);
  // Lets the pane see the button's own resizes, after which its text must be cut to the new width.
  namespaceButton_->installEventFilter(this);
  // A widget has a single object name and the button already uses its own, so a wrapper without
  // margins carries the region's name.
  auto* popupRegion = new QWidget(this);
  popupRegion->setObjectName(QStringLiteral("resource-management-namespace-popup"));
  auto* popupLayout = new QVBoxLayout(popupRegion);
  popupLayout->setContentsMargins(0, 0, 0, 0);
  popupLayout->addWidget(namespaceButton_);
  layout->addWidget(popupRegion);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget(scroll);
  list->setObjectName(QStringLiteral("resourceSectionList"));
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(6);
  for (const SectionEntry& section : sectionEntries()) {
    auto* item = new ResourceSectionItem(section.id, section.glyph, section.label, list);
    const QString id = section.id;
    // Does not highlight the item: that follows from the state in syncWithState, so the list
    // cannot show a section the state does not hold.
    connect(item, &QAbstractButton::clicked, this, [this, id] { session_.actions().setManagementSection(id); });
    listLayout->addWidget(item);
    items_.push_back(item);
  }
  listLayout->addStretch();
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);
}

// Lists all namespaces first, then the single ones, a divider and the manage command. The flag
// marks the entry equal to the current filter: with filter "dev", the entry "namespace:dev" is
// flagged. A filter that matches no entry leaves them all unflagged.
std::vector<ResourceMenuEntry> ResourceManagementPane::namespaceMenuEntries(const WorkspaceState& state) {
  std::vector<ResourceMenuEntry> entries;
  entries.push_back({kNamespacePrefix + kAllResourceNamespaces, QStringLiteral("全部命名空间"),
                     state.resourceNamespace == kAllResourceNamespaces});
  for (const ResourceNamespace& entry : *state.resourceNamespaces) {
    entries.push_back({kNamespacePrefix + entry.name, entry.name, state.resourceNamespace == entry.name});
  }
  entries.push_back(ResourceMenuEntry::divider());
  entries.push_back({kManageValue, QStringLiteral("管理命名空间…")});
  return entries;
}

void ResourceManagementPane::syncWithState(const WorkspaceState& state) {
  const QString filter = state.resourceNamespace;
  const QString face = filter == kAllResourceNamespaces ? QStringLiteral("全部命名空间") : filter;
  // Keeps the full text apart from the button's visible text, which may be shortened and has
  // symbols added; cutting that one again would lose more letters each time.
  namespaceButton_->setProperty("filterText", face);
  drawNamespaceFace();
  for (ResourceSectionItem* item : items_) item->setSelected(item->sectionId() == state.resourceManagementSection);
}

void ResourceManagementPane::drawNamespaceFace() {
  // One line, cut with an ellipsis to the room the button has.
  const QString face = namespaceButton_->property("filterText").toString();
  const QFontMetrics metrics(namespaceButton_->font());
  // Without a width of its own yet, the button is taken to be as wide as the pane less its two 12
  // pixel side margins.
  const int width = namespaceButton_->width() > 0 ? namespaceButton_->width() : this->width() - 24;
  // Holds back 64 pixels for what surrounds the name, but allows it at least 48: a width of 236
  // leaves 172, while 100 would leave 36 and is raised to 48.
  const int room = std::max(48, width - 64);
  namespaceButton_->setText(QStringLiteral("☰  ") + metrics.elidedText(face, Qt::ElideRight, room) +
                            QStringLiteral("  ▾"));
}

void ResourceManagementPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  drawNamespaceFace();
}

bool ResourceManagementPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == namespaceButton_ && event->type() == QEvent::Resize) drawNamespaceFace();
  // The event is only observed; passing it to the base class lets the button still handle its
  // resize.
  return QWidget::eventFilter(watched, event);
}

void ResourceManagementPane::openNamespaceMenu() {
  const WorkspaceState& state = session_.actions().controller().state();
  QPointer<ResourceManagementPane> self(this);
  // The button's lower left corner in screen coordinates, so the menu opens directly beneath it.
  const QPoint at = namespaceButton_->mapToGlobal(QPoint(0, namespaceButton_->height()));
  session_.prompts().chooseMenu(namespaceButton_, namespaceMenuEntries(state), at,
                                [self](std::optional<QString> value) {
                                  // The pane may have gone by the time the menu answers, and a
                                  // menu closed without a choice gives no value.
                                  if (self && value) self->chooseNamespaceMenuValue(*value);
                                });
}

void ResourceManagementPane::chooseNamespaceMenuValue(const QString& value) {
  if (value.startsWith(kNamespacePrefix)) {
    // Removes only the leading prefix, so a name that contains a colon stays whole:
    // "namespace:a:b" sets the filter to "a:b". A value that is neither a namespace nor the manage
    // command is ignored.
    session_.actions().setResourceNamespace(value.mid(kNamespacePrefix.size()));
  } else if (value == kManageValue) {
    session_.openNamespaceManager(this);
  }
}
