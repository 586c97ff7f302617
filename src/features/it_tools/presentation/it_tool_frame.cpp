/*
 * Provides the frame around a tool card: an inline header, a strip of tabs, an error label and a
 * body that the concrete card fills. showTool is the entry point at each redraw; it stores the
 * ids, updates header and strip, then calls the card's own showSession. The strip rebuilds its
 * chips only when its content has changed and moves the add button between the scrolling row and
 * the outer layout as space allows. Buttons get their look from a dynamic property and object
 * names that the style sheet here matches.
 */
#include "features/it_tools/presentation/it_tool_frame.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/it_tools/presentation/it_tools_session.h"
#include "shell/api/app_theme.h"
#include "shell/api/shell_context.h"

// The enum value is the index into the name table, so the table must keep the order of
// ItToolButtonStyle. The style sheet selects on the resulting property text.
QPushButton* itToolButton(const QString& text, ItToolButtonStyle style, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  static const char* names[] = {"filled", "outlined", "text"};
  button->setProperty("itToolStyle", QString::fromLatin1(names[static_cast<int>(style)]));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QString itToolDenseStyleSheet() {
  const QString accent = QColor(app_theme::kAccent).name();
  const QString border = QColor(app_theme::kCardBorder).name();
  return QStringLiteral(
             "QFrame#itToolCard { background: white; border: none; border-radius: 0px; }"
             "QFrame#itToolSection { background: white; border: 1px solid %2; border-radius: 4px; }"
             "QPushButton[itToolStyle=\"filled\"] { background: %1; color: white; border: 1px solid %1;"
             " border-radius: 4px; padding: 4px 12px; }"
             "QPushButton[itToolStyle=\"filled\"]:disabled { background: #9DB4DA; border-color: #9DB4DA; }"
             "QPushButton[itToolStyle=\"outlined\"] { background: white; color: %1; border: 1px solid %2;"
             " border-radius: 4px; padding: 4px 12px; }"
             "QPushButton[itToolStyle=\"outlined\"]:checked { background: #E8EFFA; border-color: %1; }"
             "QPushButton[itToolStyle=\"text\"] { background: transparent; color: %1; border: none;"
             " padding: 4px 8px; }"
             "QPlainTextEdit, QLineEdit { background: #F7F9FC; border: 1px solid %2; border-radius: 4px;"
             " padding: 4px; }"
             "QPlainTextEdit:focus, QLineEdit:focus { border-color: %1; }"
             "QLabel#itToolError { background: #FDECEC; color: #B42318; border: 1px solid #F5C2C0;"
             " border-radius: 4px; padding: 8px; }"
             "QFrame#itToolDivider { background: %2; max-height: 1px; min-height: 1px; border: none; }"
             "QPushButton#itToolChip { background: #EEF3F9; border: 1px solid %2; border-radius: 4px;"
             " padding: 4px 10px; }"
             "QPushButton#itToolChip:checked { background: #E8EFFA; border-color: %1; color: %1;"
             " font-weight: bold; }")
      .arg(accent, border);
}

// The header label shows rich text, so both parts are escaped: "a<b" appears as typed instead of
// opening a tag. Filling both places in a single arg call also keeps a "%2" inside the title from
// being replaced.
QString itToolInlineHeaderHtml(const QString& title, const QString& subtitle) {
  return QStringLiteral("<b>%1</b> | <span style=\"color:#6F7882; font-size:small\">%2</span>")
      .arg(title.toHtmlEscaped(), subtitle.toHtmlEscaped());
}

// Text width plus a fixed allowance, 16 pixels larger when there is a close button: a title 80
// wide counts as 116, or 132 if deletable. It is an estimate, so it is available before the chips
// have been laid out.
int estimateItToolTabChipWidth(const QFontMetrics& metrics, const QString& title, bool deletable) {
  return metrics.horizontalAdvance(title) + (deletable ? 52 : 36);
}

namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("itToolDivider"));
  line->setFixedHeight(1);
  return line;
}

}  // namespace

// --- tab strip ---

ItToolTabBar::ItToolTabBar(ItToolsRouteSession& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("itToolTabBar"));
  outerLayout_ = new QHBoxLayout(this);
  outerLayout_->setContentsMargins(0, 6, 0, 6);
  outerLayout_->setSpacing(8);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFixedHeight(44);
  row_ = new QWidget(scroll_);
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(0, 0, 0, 0);
  rowLayout_->setSpacing(8);
  // The stretch stays last in the row and pushes the chips to the left; later widgets are inserted
  // before it.
  rowLayout_->addStretch(1);
  scroll_->setWidget(row_);
  outerLayout_->addWidget(scroll_, 1);
  add_ = itToolButton(QStringLiteral("+"), ItToolButtonStyle::outlined, this);
  add_->setObjectName(QStringLiteral("itToolAddTab"));
  add_->setToolTip(QStringLiteral("新建标签页"));
  add_->setMinimumSize(36, 36);
  add_->setFixedSize(36, 36);
  connect(add_, &QPushButton::clicked, this, [this] {
    // Asks the controller for its state at the moment of the click, not the one stored at the last
    // redraw.
    session_.openTab(session_.shell().controller().state(), tool_, true);
  });
}

std::vector<QPushButton*> ItToolTabBar::chipButtons() const {
  std::vector<QPushButton*> out;
  for (QWidget* chip : chips_) out.push_back(chip->findChild<QPushButton*>(QStringLiteral("itToolChip")));
  return out;
}

void ItToolTabBar::showTabs(const WorkspaceState& state, const ItToolTabEntry& current, const ITToolItem& tool) {
  state_ = state;
  tool_ = tool;
  // The same tabs, titles and current tab as shown: nothing to rebuild.
  QStringList signature{tool.id, current.id};
  // Ids and titles both count, so a renamed tab rebuilds the strip just as an added or closed one
  // does.
  for (const ItToolTabEntry* tab : session_.workbench().tabsOf(tool.id)) signature << tab->id << tab->title;
  if (signature == shownSignature_) return;
  shownSignature_ = signature;
  // The chip whose click led here may still be on the stack: it leaves
  // the strip now and is deleted once control is back in the event loop.
  for (QWidget* chip : chips_) {
    rowLayout_->removeWidget(chip);
    chip->hide();
    chip->setParent(nullptr);
    chip->deleteLater();
  }
  chips_.clear();
  const std::vector<const ItToolTabEntry*> tabs = session_.workbench().tabsOf(tool.id);
  // The only tab of a tool gets no close button, so the strip cannot be emptied from here.
  const bool deletable = tabs.size() > 1;
  chipsWidth_ = 0;
  int at = 0;
  for (const ItToolTabEntry* tab : tabs) {
    auto* chip = new QWidget(row_);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* button = new QPushButton(tab->title, chip);
    button->setObjectName(QStringLiteral("itToolChip"));
    button->setCheckable(true);
    button->setChecked(tab->id == current.id);
    button->setProperty("tabId", tab->id);
    // The handler keeps its own copy, because the pointer leads into the workbench's list, which
    // may have changed by the time of the click.
    const ItToolTabEntry entry = *tab;
    connect(button, &QPushButton::clicked, this, [this, entry] {
      session_.selectTab(session_.shell().controller().state(), entry);
    });
    layout->addWidget(button);
    if (deletable) {
      auto* close = new QToolButton(chip);
      close->setObjectName(QStringLiteral("itToolChipClose"));
      close->setText(QStringLiteral("×"));
      close->setAutoRaise(true);
      close->setToolTip(QStringLiteral("关闭标签页"));
      const QString id = tab->id;
      connect(close, &QToolButton::clicked, this, [this, id] {
        session_.closeTab(session_.shell().controller().state(), id);
      });
      layout->addWidget(close);
    }
    // Counting up from 0 keeps the tab order and puts the chips before the stretch, and before the
    // add button if it is in the row.
    rowLayout_->insertWidget(at++, chip);
    chips_.push_back(chip);
    // The extra 8 is the row's spacing. A deletable chip with an 80 pixel title adds 132 + 8 =
    // 140.
    chipsWidth_ += estimateItToolTabChipWidth(button->fontMetrics(), tab->title, deletable) + 8;
  }
  add_->setVisible(opensNewItToolTabs(tool.id));
  placeAddButton();
}

// Puts the add button right behind the last chip while everything fits, and otherwise outside the
// scroll area, where it stays in view however far the chips are scrolled. It relies on chips_ and
// chipsWidth_, so showTabs calls it last.
void ItToolTabBar::placeAddButton() {
  // isVisible is also false while the card itself is not on screen, so the tool is asked as well.
  if (!add_->isVisible() && !opensNewItToolTabs(tool_.id)) return;
  // 36 is the button's width and 12 a tolerance: chips of 560 need 596, which passes from a strip
  // width of 584 up.
  const bool inside = chipsWidth_ + 36 <= width() + 12;
  if (inside == addInside_ && add_->parentWidget() == (inside ? row_ : this)) return;
  addInside_ = inside;
  // Only one of the layouts can hold the button; removing it from the other has no effect.
  rowLayout_->removeWidget(add_);
  outerLayout_->removeWidget(add_);
  if (inside) {
    add_->setParent(row_);
    // The number of chips is the index just after the last one, still before the stretch.
    rowLayout_->insertWidget(static_cast<int>(chips_.size()), add_);
  } else {
    add_->setParent(this);
    outerLayout_->addWidget(add_);
  }
  // Changing the parent hides a widget in Qt, so the button has to be shown again.
  add_->setVisible(opensNewItToolTabs(tool_.id));
}

void ItToolTabBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeAddButton();
}

// --- framed card ---

ItToolFramedCard::ItToolFramedCard(ItToolsRouteSession& session, QWidget* parent)
    : ItToolCard(parent), session_(session) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 10, 16, 12);
  layout->setSpacing(0);
  header_ = new QLabel(this);
  header_->setObjectName(QStringLiteral("itToolInlineHeader"));
  header_->setTextFormat(Qt::RichText);
  header_->setWordWrap(false);
  header_->setMinimumWidth(0);
  // With wrapping off, a long title would set a minimum width for the whole card. Ignoring the
  // text's width lets the label be cut instead.
  header_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(header_);
  layout->addSpacing(8);
  layout->addWidget(divider(this));
  tabBar_ = new ItToolTabBar(session, this);
  layout->addWidget(tabBar_);
  layout->addWidget(divider(this));
  layout->addSpacing(10);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("itToolError"));
  error_->setWordWrap(true);
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Starts hidden and is put in no layout here, so that a card can choose its place in the body.
  error_->hide();
  body_ = new QVBoxLayout();
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(10);
  layout->addLayout(body_, 1);
}

// The ids are stored first because showSession and the click handlers of the cards look up
// records, errors and labels by them.
void ItToolFramedCard::showTool(const WorkspaceState& state, const ITToolCategory& category, const ITToolItem& tool,
                                const ItToolTabEntry& tab) {
  toolId_ = tool.id;
  tabId_ = tab.id;
  const QString subtitle = category.name + QStringLiteral(" / ") + tool.summary;
  header_->setText(itToolInlineHeaderHtml(tool.title, subtitle));
  tabBar_->showTabs(state, tab, tool);
  showSession(state, tool, tab);
}

// No value hides the label and also empties it, so an old message cannot reappear with a later
// one.
void ItToolFramedCard::showError(const std::optional<QString>& error) {
  error_->setVisible(error.has_value());
  error_->setText(error.value_or(QString()));
}

void ItToolFramedCard::toast(const QString& message) { session_.shell().showPlanMessage(this, message); }

// Tests and copies the trimmed text: "a\n" is copied as "a", and text made only of spaces counts
// as empty, which leaves the clipboard untouched and shows emptyMessage.
void ItToolFramedCard::copyOutput(const QString& text, const QString& emptyMessage, const QString& copiedMessage) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    toast(emptyMessage);
    return;
  }
  session_.copyText(trimmed);
  toast(copiedMessage);
}
