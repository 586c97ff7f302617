#include "shell/frame/workspace_header.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>

#include "shell/api/route_meta.h"
#include "shell/api/shell_elements.h"

namespace {

// The add icon of the filled quick-create button: a white plus.
QIcon addIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(16, 7), QPointF(16, 25));
  painter.drawLine(QPointF(7, 16), QPointF(25, 16));
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

WorkspaceHeader::WorkspaceHeader(std::function<void(QWidget*)> onQuickCreate, QWidget* parent)
    : QWidget(parent), onQuickCreate_(std::move(onQuickCreate)) {
  // Title-bar regions of the window frame: no effect on this platform, the
  // names are kept on the widgets.
  setObjectName(QStringLiteral("workspace-header-region"));
  row_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  row_->setContentsMargins(28, 22, 28, 18);
  row_->setSpacing(16);
  auto* block = new QWidget(this);
  auto* texts = new QVBoxLayout(block);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(4);
  eyebrow_ = new QLabel(block);
  eyebrow_->setObjectName(QStringLiteral("headerEyebrow"));
  eyebrow_->setProperty("eyebrow", true);
  title_ = new QLabel(block);
  title_->setObjectName(QStringLiteral("headerTitle"));
  title_->setProperty("headline", true);
  description_ = mutedLabel(QString(), block);
  description_->setObjectName(QStringLiteral("headerDescription"));
  texts->addWidget(eyebrow_);
  texts->addWidget(title_);
  texts->addWidget(description_);
  row_->addWidget(block, 1);
  quickCreate_ = new QPushButton(QStringLiteral("快速创建"), this);
  quickCreate_->setIcon(addIcon());
  quickCreate_->setObjectName(QStringLiteral("workspace-header-quick-create"));
  quickCreate_->setAccessibleName(QStringLiteral("快速创建"));
  quickCreate_->setProperty("filled", true);
  quickCreate_->setCursor(Qt::PointingHandCursor);
  connect(quickCreate_, &QPushButton::clicked, this, [this] {
    if (onQuickCreate_) onQuickCreate_(this);
  });
  row_->addWidget(quickCreate_, 0, Qt::AlignVCenter);
}

void WorkspaceHeader::show(WorkspaceRoute route) {
  QString eyebrow;
  QString title;
  QString description;
  if (route == WorkspaceRoute::overview) {
    title = QStringLiteral("概览");
    description = QStringLiteral("聚合看板、导航、笔记、日程四类信息，作为工作区总览入口。");
  } else {
    const RouteMeta& meta = routeMetaFor(route);
    eyebrow = meta.eyebrow;
    title = meta.title;
    description = meta.description;
  }
  eyebrow_->setText(eyebrow);
  eyebrow_->setVisible(!eyebrow.isEmpty());
  title_->setText(title);
  description_->setText(description);
  description_->setVisible(!description.isEmpty());
  quickCreate_->setVisible(route == WorkspaceRoute::overview);
  applyWidth(width());
}

bool WorkspaceHeader::isWideLayout() const { return row_->direction() == QBoxLayout::LeftToRight; }

void WorkspaceHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyWidth(event->size().width());
}

void WorkspaceHeader::applyWidth(int width) {
  const bool wide = width >= kWideLayoutMinWidth;
  row_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  row_->setAlignment(quickCreate_, wide ? Qt::AlignVCenter : (Qt::AlignLeft | Qt::AlignTop));
}
