#include "shell/api/selection_tiles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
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
  setStyleSheet(selected ? QStringLiteral("QFrame#WorkspaceSelectionTile{background:#E8F0FC;border:1px solid #2D68C4;"
                                          "border-radius:10px;}")
                         : QStringLiteral("QFrame#WorkspaceSelectionTile{background:#FFFFFF;border:1px solid #DDE3EA;"
                                          "border-radius:10px;}"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  if (dragHandle) row->addWidget(dragHandle);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* titleLabel = new QLabel(this);
  titleLabel->setObjectName(QStringLiteral("tileTitle"));
  titleLabel->setStyleSheet(QStringLiteral("font-weight:600;border:none;background:transparent;"));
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

void WorkspaceSelectionTile::chooseMenuAction(WorkspaceMenuAction action) {
  if (onMenu_) onMenu_(action);
}

void WorkspaceSelectionTile::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}
