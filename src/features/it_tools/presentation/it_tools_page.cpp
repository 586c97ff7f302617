/*
 * Shows one card at a time in a stacked widget, with a prompt as the page for when nothing can be
 * shown. syncWithState() looks up the category, tool and tab, builds the tool's card on first use,
 * lets it draw and then brings it to the front. It runs when called with a state and again on the
 * session's viewChanged, with the controller's state at that moment.
 */
#include "features/it_tools/presentation/it_tools_page.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "features/it_tools/presentation/it_tool_card.h"
#include "features/it_tools/presentation/it_tool_fallback_card.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "shell/api/shell_context.h"

ItToolsPage::ItToolsPage(ItToolsRouteSession& session, const ItToolCardRegistry& cards, QWidget* parent)
    : QWidget(parent), session_(session), registry_(cards) {
  setObjectName(QStringLiteral("itToolsPage"));
  setStyleSheet(itToolDenseStyleSheet());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  empty_ = new QWidget(stack_);
  auto* ev = new QVBoxLayout(empty_);
  auto* card = new QFrame(empty_);
  card->setObjectName(QStringLiteral("itToolsEmptyPrompt"));
  card->setFixedWidth(360);
  card->setStyleSheet(QStringLiteral("QFrame#itToolsEmptyPrompt { background: white; border: 1px solid #DDE3EA;"
                                     " border-radius: 8px; }"));
  auto* cv = new QVBoxLayout(card);
  cv->setContentsMargins(24, 24, 24, 24);
  cv->setSpacing(8);
  auto* icon = new QLabel(QStringLiteral("🛠"), card);
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("font-size: 28px;"));
  cv->addWidget(icon);
  auto* title = new QLabel(QStringLiteral("请先从左侧选择一个工具。"), card);
  QFont f = title->font();
  f.setBold(true);
  title->setFont(f);
  title->setAlignment(Qt::AlignCenter);
  cv->addWidget(title);
  auto* hint = new QLabel(
      QStringLiteral("菜单区现在按“工具分类 -> 工具”组织内容，点击后会在这里打开该工具工作台。"), card);
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignCenter);
  hint->setStyleSheet(QStringLiteral("color: #6F7882;"));
  cv->addWidget(hint);
  ev->addStretch(1);
  ev->addWidget(card, 0, Qt::AlignHCenter);
  ev->addStretch(1);
  stack_->addWidget(empty_);

  connect(&session_, &ItToolsRouteSession::viewChanged, this,
          [this] { syncWithState(session_.shell().controller().state()); });
}

ItToolCard* ItToolsPage::currentCard() const {
  QWidget* w = stack_->currentWidget();
  // The cast holds because empty_ is the one stack page that isn't an ItToolCard; the others are
  // added in syncWithState().
  return w == empty_ ? nullptr : static_cast<ItToolCard*>(w);
}

void ItToolsPage::syncWithState(const WorkspaceState& state) {
  const ITToolCategoryList& catalogue = *state.itToolCategories;
  const ITToolCategory* category = currentItToolCategory(catalogue, state.activeItToolCategoryId);
  const ITToolItem* tool = currentItTool(catalogue, state.activeItToolCategoryId, state.activeItToolId);
  const ItToolTabEntry* tab = tool ? currentItToolTab(session_.workbench(), tool->id) : nullptr;
  if (!category || !tool || !tab) {
    // Cards already built stay in the stack and in cards_, so they come back with their widgets
    // intact.
    stack_->setCurrentWidget(empty_);
    return;
  }
  ItToolCard* card = cards_.value(tool->id);
  if (!card) {
    if (const ItToolCardFactory* factory = registry_.find(tool->id)) {
      card = (*factory)(session_, stack_);
    } else {
      // A tool id without a factory gets the fallback card, which is cached under that id like the
      // others.
      card = new ItToolFallbackCard(session_, stack_);
    }
    card->setProperty("toolId", tool->id);
    // The card is registered before showTool() runs, so a nested sync set off while it draws finds
    // this card instead of building a second one.
    cards_.insert(tool->id, card);
    stack_->addWidget(card);
  }
  // Copies: the card may change the state (and so the catalogue) while it
  // draws.
  const ITToolCategory categoryCopy = *category;
  const ITToolItem toolCopy = *tool;
  const ItToolTabEntry tabCopy = *tab;
  // Drawing comes before the switch, so the stack doesn't bring up a card still holding its
  // previous content.
  card->showTool(state, categoryCopy, toolCopy, tabCopy);
  stack_->setCurrentWidget(card);
}
