#include "shell/frame/workspace_header.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "shell/api/route_meta.h"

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

// The header's row: the texts, and the quick-create button beside them from
// `wideFrom` px of width or below them when narrower. The arrangement follows
// the width the row is laid out at, in setGeometry and in heightForWidth, so
// the pass that lays the window out for its first frame already places both
// as they stay; a direction switched from the header's resize event only
// applied on the pass after, and the header jumped once the window was up.
class WorkspaceHeaderRow final : public QLayout {
 public:
  WorkspaceHeaderRow(QWidget* parent, int wideFrom) : QLayout(parent), wideFrom_(wideFrom) {}
  ~WorkspaceHeaderRow() override {
    while (QLayoutItem* item = WorkspaceHeaderRow::takeAt(0)) delete item;
  }

  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }

  // At ease: the button beside the texts.
  QSize sizeHint() const override {
    const QMargins margins = contentsMargins();
    const QSize texts = textsItem() ? textsItem()->sizeHint() : QSize();
    QSize size = texts;
    if (QLayoutItem* button = buttonItem()) {
      const QSize hint = button->sizeHint();
      size = {texts.width() + spacing() + hint.width(), std::max(texts.height(), hint.height())};
    }
    return size.grownBy(margins);
  }

  // At its narrowest: the button below the texts.
  QSize minimumSize() const override {
    const QMargins margins = contentsMargins();
    const QSize texts = textsItem() ? textsItem()->minimumSize() : QSize();
    QSize size = texts;
    if (QLayoutItem* button = buttonItem()) {
      const QSize least = button->minimumSize();
      size = {std::max(texts.width(), least.width()), texts.height() + spacing() + least.height()};
    }
    return size.grownBy(margins);
  }

  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    wide_ = rect.width() >= wideFrom_;
    arrange(rect, true);
  }

  bool isWide() const { return wide_; }

 private:
  QLayoutItem* textsItem() const { return items_.value(0); }
  // The button while it is shown (only on the overview).
  QLayoutItem* buttonItem() const {
    QLayoutItem* item = items_.value(1);
    return item && !item->isEmpty() ? item : nullptr;
  }

  // The height the row needs at rect's width; places the items in rect
  // when `place`.
  int arrange(const QRect& rect, bool place) const {
    const QMargins margins = contentsMargins();
    const QRect inner = rect.marginsRemoved(margins);
    QLayoutItem* texts = textsItem();
    QLayoutItem* button = buttonItem();
    const bool beside = rect.width() >= wideFrom_;
    const QSize buttonSize =
        button ? button->sizeHint().boundedTo(button->maximumSize()).expandedTo(button->minimumSize()) : QSize(0, 0);
    const int textsWidth = std::max(0, inner.width() - (button && beside ? spacing() + buttonSize.width() : 0));
    int textsHeight = 0;
    if (texts) {
      textsHeight = texts->hasHeightForWidth() ? texts->heightForWidth(textsWidth) : texts->sizeHint().height();
      // As box layouts do, the height for the width stands in for the
      // minimum height: the texts' minimum is their height at their
      // narrowest, several lines of description taller.
      textsHeight = std::min(textsHeight, texts->maximumSize().height());
    }
    const int below = button && !beside ? spacing() + buttonSize.height() : 0;
    const int height = std::max(textsHeight + below, button ? buttonSize.height() : 0);
    if (place) {
      if (texts)
        texts->setGeometry(QRect(inner.left(), inner.top(), textsWidth, std::max(textsHeight, inner.height() - below)));
      if (button && beside) {
        button->setGeometry(QRect(
            QPoint(inner.right() + 1 - buttonSize.width(), inner.top() + (inner.height() - buttonSize.height()) / 2),
            buttonSize));
      } else if (button) {
        button->setGeometry(QRect(QPoint(inner.left(), inner.bottom() + 1 - buttonSize.height()), buttonSize));
      }
    }
    return height + margins.top() + margins.bottom();
  }

  QList<QLayoutItem*> items_;
  int wideFrom_;
  bool wide_ = false;
};

WorkspaceHeader::WorkspaceHeader(std::function<void(QWidget*)> onQuickCreate, QWidget* parent)
    : QWidget(parent), onQuickCreate_(std::move(onQuickCreate)) {
  // Title-bar regions of the window frame: no effect on this platform, the
  // names are kept on the widgets.
  setObjectName(QStringLiteral("workspace-header-region"));
  row_ = new WorkspaceHeaderRow(this, kWideLayoutMinWidth);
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
  // Word-wrapped in the theme's grey; its height follows the row's width
  // through heightForWidth alone, so no minimum height is left from an
  // earlier, narrower width.
  description_ = new QLabel(block);
  description_->setWordWrap(true);
  description_->setProperty("muted", true);
  description_->setObjectName(QStringLiteral("headerDescription"));
  texts->addWidget(eyebrow_);
  texts->addWidget(title_);
  texts->addWidget(description_);
  row_->addWidget(block);
  quickCreate_ = new QPushButton(QStringLiteral("快速创建"), this);
  quickCreate_->setIcon(addIcon());
  quickCreate_->setObjectName(QStringLiteral("workspace-header-quick-create"));
  quickCreate_->setAccessibleName(QStringLiteral("快速创建"));
  quickCreate_->setProperty("filled", true);
  quickCreate_->setCursor(Qt::PointingHandCursor);
  connect(quickCreate_, &QPushButton::clicked, this, [this] {
    if (onQuickCreate_) onQuickCreate_(this);
  });
  row_->addWidget(quickCreate_);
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
}

bool WorkspaceHeader::isWideLayout() const { return row_->isWide(); }
