#include "features/overview/presentation/overview_dashboard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/api/flow_layout.h"
#include "shell/api/route_meta.h"
#include "shell/api/shell_elements.h"
#include "shell/api/app_theme.h"
#include "features/overview/application/overview_counts.h"

namespace {

QColor toneFor(WorkspaceRoute route) {
  switch (route) {
    case WorkspaceRoute::boards: return QColor(app_theme::kAccent);
    case WorkspaceRoute::notes: return QColor(app_theme::kTeal);
    case WorkspaceRoute::schedule: return QColor(app_theme::kAmber);
    default: return QColor(app_theme::kViolet);
  }
}

QString enterText(const OverviewCard& card) {
  return QString::fromUtf16(u"\u2192 ") + QStringLiteral("进入") + card.title;
}

template <class Texts>
QWidget* buildCard(const OverviewCard& card, const std::function<void()>& onEnter, QWidget* parent, Texts& texts) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("overviewCard_") + workspaceRouteName(card.target));
  markAsCard(frame);
  frame->setFixedWidth(320);
  auto* layout = new QVBoxLayout(frame);
  texts.layout = layout;
  layout->setContentsMargins(18, 18, 18, 18);
  layout->setSpacing(8);
  const QColor tone = toneFor(card.target);
  auto* top = new QHBoxLayout();
  top->setSpacing(10);
  auto* icon = new QLabel(routeMetaFor(card.target).icon, frame);
  icon->setAlignment(Qt::AlignCenter);
  icon->setFixedSize(36, 36);
  icon->setStyleSheet(QStringLiteral("QLabel{color:%1;background:rgba(%2,%3,%4,31);border-radius:10px;font-size:16pt;}")
                          .arg(tone.name())
                          .arg(tone.red())
                          .arg(tone.green())
                          .arg(tone.blue()));
  top->addWidget(icon);
  auto* title = new QLabel(card.title, frame);
  texts.title = title;
  title->setObjectName(QStringLiteral("cardTitle"));
  title->setProperty("cardTitle", true);
  top->addWidget(title, 1);
  layout->addLayout(top);
  auto* description = mutedLabel(card.description, frame);
  description->setObjectName(QStringLiteral("cardDescription"));
  texts.description = description;
  layout->addWidget(description);
  for (int i = 0; i < card.statLines.size(); ++i) {
    auto* line = new QLabel(card.statLines.at(i), frame);
    line->setObjectName(QStringLiteral("stat%1").arg(i));
    texts.statLines.push_back(line);
    layout->addWidget(line);
  }
  layout->addSpacing(4);
  auto* button = new QPushButton(enterText(card), frame);
  texts.enter = button;
  button->setObjectName(QStringLiteral("enterButton"));
  button->setProperty("tonal", true);
  button->setCursor(Qt::PointingHandCursor);
  QObject::connect(button, &QPushButton::clicked, frame, onEnter);
  layout->addWidget(button, 0, Qt::AlignLeft);
  return frame;
}

}  // namespace

OverviewDashboard::OverviewDashboard(EnterRoute onEnter, QWidget* parent)
    : QWidget(parent), onEnter_(std::move(onEnter)) {
  setObjectName(QStringLiteral("OverviewDashboard"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("ShellScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  body_ = new QWidget(scroll);
  body_->setObjectName(QStringLiteral("ShellScrollBody"));
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(28, 24, 28, 24);
  bodyLayout_->addStretch(1);
  scroll->setWidget(body_);
  outer->addWidget(scroll);
}

void OverviewDashboard::show(const std::vector<OverviewCard>& allCards, const QString& searchQuery) {
  std::vector<OverviewCard> cards = matchingOverviewCards(allCards, searchQuery);
  // A redraw that changes no card keeps the cards it shows; one that only
  // changes their texts (counts filled in once read) sets them.
  if (content_ && cards == shownCards_) return;
  if (content_ && setTextsInPlace(cards)) {
    shownCards_ = cards;
    return;
  }
  shownTexts_.clear();
  if (content_) {
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  shownCards_ = cards;
  content_ = new QWidget(body_);
  content_->setObjectName(QStringLiteral("overviewContent"));
  if (cards.empty()) {
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QFrame(content_);
    markAsCard(box);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(24, 24, 24, 24);
    auto* empty = mutedLabel(kOverviewNoMatchText, box);
    empty->setObjectName(QStringLiteral("overviewEmpty"));
    boxLayout->addWidget(empty);
    layout->addWidget(box);
  } else {
    auto* flow = new FlowLayout(content_, 16);
    for (const OverviewCard& card : cards) {
      const WorkspaceRoute target = card.target;
      CardTexts texts;
      flow->addWidget(buildCard(
          card, [this, target] { onEnter_(target); }, content_, texts));
      shownTexts_.push_back(std::move(texts));
    }
  }
  bodyLayout_->insertWidget(0, content_);
  // Shown now: a layout shows a new child of a shown widget only from the
  // event loop, and a frame painted before that would show no cards.
  content_->show();
}

bool OverviewDashboard::setTextsInPlace(const std::vector<OverviewCard>& cards) {
  if (cards.empty() || cards.size() != shownCards_.size() || shownTexts_.size() != cards.size()) return false;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (cards[i].target != shownCards_[i].target) return false;
  }
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const OverviewCard& card = cards[i];
    const OverviewCard& shown = shownCards_[i];
    CardTexts& texts = shownTexts_[i];
    if (card.title != shown.title) {
      texts.title->setText(card.title);
      texts.enter->setText(enterText(card));
    }
    if (card.description != shown.description) texts.description->setText(card.description);
    const std::size_t lines = std::size_t(card.statLines.size());
    for (std::size_t k = 0; k < lines; ++k) {
      const QString& line = card.statLines.at(qsizetype(k));
      if (k < texts.statLines.size()) {
        if (texts.statLines[k]->text() != line) texts.statLines[k]->setText(line);
        continue;
      }
      // A line the card did not have (a count once known): after the
      // title row, the description and the lines before it.
      auto* label = new QLabel(line, texts.description->parentWidget());
      label->setObjectName(QStringLiteral("stat%1").arg(k));
      texts.layout->insertWidget(int(2 + k), label);
      // Shown now, as the cards are: a layout shows a new child of a shown
      // card only from the event loop, after a frame that may already be
      // on its way. Shown then, the label's show asked the display server
      // where the pointer is (for the enter and leave events of a widget
      // appearing under it), and that answer waited until the server had
      // taken the whole frame, tens of ms of the UI thread.
      label->show();
      texts.statLines.push_back(label);
    }
    while (texts.statLines.size() > lines) {
      delete texts.statLines.back();
      texts.statLines.pop_back();
    }
  }
  return true;
}
