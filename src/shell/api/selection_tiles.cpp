/*
 * A clickable tile with a title, a subtitle and a menu button, whose colours fade between a plain
 * and a selected look. A single progress value from 0 to 1 drives the fade: applyLook turns it
 * into colours and remembers it, and setSelected animates it from where it stands. Taps and menu
 * choices leave through the two callbacks given at construction; a tap doesn't select the tile by
 * itself, the owner calls setSelected.
 */
#include "shell/api/selection_tiles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

QString workspaceMenuActionLabel(WorkspaceMenuAction action) {
  return action == WorkspaceMenuAction::rename ? QStringLiteral("编辑") : QStringLiteral("删除");
}

WorkspaceSelectionTile::WorkspaceSelectionTile(const QString& title, const QString& subtitle, bool selected,
                                               std::function<void()> onTap,
                                               std::function<void(WorkspaceMenuAction)> onMenu, QWidget* dragHandle,
                                               QWidget* parent)
    : QFrame(parent), selected_(selected), onTap_(std::move(onTap)), onMenu_(std::move(onMenu)) {
  setObjectName(QStringLiteral("WorkspaceSelectionTile"));
  setCursor(Qt::PointingHandCursor);
  // Shows the first look without animation and gives a later fade its starting point.
  applyLook(selected ? 1.0 : 0.0);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  // The layout makes the tile the handle's parent, so the handle is destroyed with the tile.
  if (dragHandle) row->addWidget(dragHandle);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* titleLabel = new QLabel(this);
  titleLabel->setObjectName(QStringLiteral("tileTitle"));
  titleLabel->setStyleSheet(QStringLiteral("font-weight:600;border:none;background:transparent;"));
  // Cut once, to 150 pixels, and not again when the tile is resized; the tooltip keeps the full
  // title.
  titleLabel->setText(titleLabel->fontMetrics().elidedText(title, Qt::ElideRight, 150));
  titleLabel->setToolTip(title);
  auto* subtitleLabel = new QLabel(this);
  subtitleLabel->setObjectName(QStringLiteral("tileSubtitle"));
  subtitleLabel->setStyleSheet(QStringLiteral("color:#6F7882;border:none;background:transparent;"));
  subtitleLabel->setText(subtitleLabel->fontMetrics().elidedText(subtitle, Qt::ElideRight, 150));
  texts->addWidget(titleLabel);
  texts->addWidget(subtitleLabel);
  row->addLayout(texts, 1);
  menuButton_ = new QToolButton(this);
  menuButton_->setObjectName(QStringLiteral("workspaceMenuButton"));
  menuButton_->setText(QString::fromUtf16(u"\u22EF"));
  menuButton_->setToolTip(QStringLiteral("工作区操作"));
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  menuButton_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"
                                            "QToolButton::menu-indicator{image:none;}"));
  auto* menu = new QMenu(menuButton_);
  for (WorkspaceMenuAction action : {WorkspaceMenuAction::rename, WorkspaceMenuAction::del}) {
    menu->addAction(workspaceMenuActionLabel(action), this, [this, action] { chooseMenuAction(action); });
  }
  menuButton_->setMenu(menu);
  row->addWidget(menuButton_);
}

namespace {
// Linear in each channel: red from 221 to 45 gives 133 at t = 0.5.
QColor mixed(const QColor& from, const QColor& to, double t) {
  return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                          from.blueF() + (to.blueF() - from.blueF()) * t);
}
}  // namespace

void WorkspaceSelectionTile::applyLook(double progress) {
  lookProgress_ = progress;
  const QColor fill = mixed(QColor(0xFF, 0xFF, 0xFF), QColor(0xE8, 0xF0, 0xFC), progress);
  const QColor border = mixed(QColor(0xDD, 0xE3, 0xEA), QColor(0x2D, 0x68, 0xC4), progress);
  // The object name in the selector keeps this background and border off the labels, which are
  // QFrames too.
  setStyleSheet(QStringLiteral("QFrame#WorkspaceSelectionTile{background:%1;border:1px solid %2;border-radius:10px;}")
                    .arg(fill.name(), border.name()));
}

void WorkspaceSelectionTile::setSelected(bool selected) {
  // A repeated call with the same state must not restart a running fade.
  if (selected == selected_) return;
  selected_ = selected;
  if (!lookAnimation_) {
    lookAnimation_ = new QVariantAnimation(this);
    lookAnimation_->setDuration(kLookAnimationMs);
    lookAnimation_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(lookAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyLook(value.toDouble()); });
  }
  lookAnimation_->stop();
  // Starts from the look now on screen, so a change in mid-fade doesn't jump: deselected at 0.6,
  // the tile runs from 0.6 to 0, again over the full duration.
  lookAnimation_->setStartValue(lookProgress_);
  lookAnimation_->setEndValue(selected ? 1.0 : 0.0);
  lookAnimation_->start();
}

void WorkspaceSelectionTile::chooseMenuAction(WorkspaceMenuAction action) {
  if (onMenu_) onMenu_(action);
}

void WorkspaceSelectionTile::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // The release must still be inside the tile, so pressing and then dragging off cancels the tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}
