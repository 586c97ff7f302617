/*
 * Builds the entries page of the passwords route: a toolbar, the list of entries and a side card
 * for either the current entry or the vault. The page's widgets are made once in its constructor,
 * and syncWithState then fills them from the workspace state. User actions go to the session, and
 * the page shows their effect at the next sync. Side cards are snapshots: they are not updated in
 * place but replaced when a key built from their content changes. Widths are worked out by hand on
 * resize, for the toolbar, the columns and the buttons of the entry card, while ClampedLabel wraps
 * and cuts long values.
 */
#include "features/passwords/presentation/passwords_entries_page.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "features/passwords/application/passwords_queries.h"
#include "features/passwords/presentation/password_lists.h"
#include "features/passwords/presentation/passwords_icons.h"
#include "features/passwords/presentation/passwords_route_session.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_elements.h"

using namespace passwords_queries;

namespace {

// Stands in for a blank value of a detail line; times that are missing use the other text, through
// orNotRecorded.
const QString kUnset = QStringLiteral("未填写");
const QString kNotRecorded = QStringLiteral("未记录");

// A filled button has its icon painted white; the other kind takes the icon's default colour. The
// parent owns the button.
QPushButton* toolButton(const QString& text, bool filled, passwords_icons::Glyph glyph, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setProperty("filled", filled);
  button->setIcon(filled ? passwords_icons::icon(glyph, Qt::white) : passwords_icons::icon(glyph));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// The scale multiplies the point size the label starts with, so the label's font has to be sized
// in points, not pixels.
QLabel* heading(const QString& text, double scale, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * scale);
  label->setFont(font);
  label->setWordWrap(true);
  return label;
}

// Trimming serves only the test: text that is not blank comes back with its spaces as they were.
QString orNotRecorded(const QString& text) { return text.trimmed().isEmpty() ? kNotRecorded : text; }

}  // namespace

// --- ClampedLabel ---

ClampedLabel::ClampedLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), maxLines_(maxLines) {
  // Without the height-for-width flag the layouts would not ask heightForWidth, and wrapped text
  // would get the height of the size hint whatever its real width.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Only a label with a line limit can hide text, so only that one offers the whole text as a
  // tooltip.
  setToolTip(maxLines > 0 ? text : QString());
}

// Wraps the text as paintEvent does and counts the lines, with no limit applied. The two must wrap
// alike, or the height asked for would not match what is drawn. The result is at least 1, so even
// an empty text keeps the height of a line.
int ClampedLabel::lineCountFor(int width) const {
  QString text = text_;
  // QTextLayout lays out a single paragraph and does not break at a newline character; the line
  // separator makes it start a new line there.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, font());
  layout.beginLayout();
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width has to be set before the next createLine, since it decides where this line ends
    // and the next begins. A width of 0 or less counts as 1.
    line.setLineWidth(std::max(1, width));
    ++lines;
  }
  layout.endLayout();
  return std::max(1, lines);
}

// A limit of 0 means no limit. With a limit of 2 and a line spacing of 16, a text that wraps into
// 5 lines gets 32 pixels; with a limit of 0 it gets 80.
int ClampedLabel::heightForWidth(int width) const {
  int lines = lineCountFor(width);
  if (maxLines_ > 0) lines = std::min(lines, maxLines_);
  return lines * fontMetrics().lineSpacing();
}

// Asks for the text on one line, with 2 pixels to spare, but for no more than 320. A text 500
// pixels wide gives a width of 320 and the height it needs when wrapped there.
QSize ClampedLabel::sizeHint() const {
  const int width = std::min(fontMetrics().horizontalAdvance(text_) + 2, 320);
  return {width, heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const { return {40, fontMetrics().lineSpacing()}; }

// Lays the whole text out first, since only the finished layout tells whether it exceeds the
// limit. Text that fits is drawn as it is; otherwise the last allowed line is drawn apart, with an
// ellipsis.
void ClampedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  QString text = text_;
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, font());
  const int spacing = fontMetrics().lineSpacing();
  layout.beginLayout();
  int y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width());
    // Lines are placed one line spacing apart, the same step heightForWidth multiplies by, so the
    // last line ends within the height asked for.
    line.setPosition(QPointF(0, y));
    y += spacing;
  }
  layout.endLayout();
  const int lines = layout.lineCount();
  if (maxLines_ == 0 || lines <= maxLines_) {
    layout.draw(&painter, QPointF(0, 0));
    return;
  }
  for (int i = 0; i < maxLines_ - 1; ++i) layout.lineAt(i).draw(&painter, QPointF(0, 0));
  // The rest of the text on the last line, cut with an ellipsis.
  QString rest = text.mid(layout.lineAt(maxLines_ - 1).textStart());
  // The rest may span several lines of the text; as spaces, the breaks let it run on in the one
  // row that is left.
  rest.replace(QChar::LineSeparator, QLatin1Char(' '));
  painter.drawText(QRect(0, (maxLines_ - 1) * spacing, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(rest, Qt::ElideRight, width()));
}

// --- detail line ---

PasswordDetailLine::PasswordDetailLine(const QString& label, const QString& value, bool monospace, bool multiline,
                                       QWidget* parent)
    : QWidget(parent), label_(label), monospace_(monospace) {
  // A small caption above its value. A blank value is replaced by a fixed text; a multiline value
  // has no line limit, while the others stop at 2 lines.
  setObjectName(QStringLiteral("passwordDetailLine"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* caption = new QLabel(label, this);
  QFont captionFont = caption->font();
  captionFont.setBold(true);
  captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
  caption->setFont(captionFont);
  caption->setStyleSheet(QStringLiteral("QLabel{color:#6F7882;}"));
  layout->addWidget(caption);
  value_ = new ClampedLabel(value.trimmed().isEmpty() ? kUnset : value, multiline ? 0 : 2, this);
  if (monospace) {
    // The system's fixed font, bold (Consolas is not found everywhere).
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setBold(true);
    value_->setFont(fixed);
  }
  layout->addWidget(value_);
}

// Gives the text as shown in full, before any cutting: for a blank value this is the placeholder,
// not an empty string.
QString PasswordDetailLine::value() const { return value_->text(); }

// --- detail card ---

PasswordDetailCard::PasswordDetailCard(PasswordsRouteSession* session, const PasswordEntry& entry,
                                       const password_rules::PasswordHealth& health, QWidget* parent)
    : QFrame(parent), entryId_(entry.id) {
  // Shows one entry as it was when the card was made. Only its id is kept for the actions, and the
  // password reaches the widgets only masked. The session is held as a plain pointer by the button
  // handlers, so it must outlive the card.
  setObjectName(QStringLiteral("passwordDetailCard"));
  markAsCard(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);

  auto* head = new QHBoxLayout();
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* title = heading(entry.title, 1.3, this);
  title->setObjectName(QStringLiteral("detailTitle"));
  texts->addWidget(title);
  // The full text is kept apart from the label, because resizeEvent overwrites the label's text
  // with a shortened one.
  websiteText_ = entry.website.trimmed().isEmpty() ? kNoWebsite : entry.website;
  website_ = new QLabel(websiteText_, this);
  website_->setObjectName(QStringLiteral("detailWebsite"));
  website_->setProperty("muted", true);
  // One line, cut with an ellipsis when narrow; the whole address as tooltip.
  website_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  website_->setToolTip(websiteText_);
  texts->addWidget(website_);
  head->addLayout(texts, 1);
  head->addWidget(new StatusPill(health.label, QColor::fromRgba(health.tone), this), 0, Qt::AlignTop);
  layout->addLayout(head);

  auto* buttons = new QBoxLayout(QBoxLayout::LeftToRight);
  buttons_ = buttons;
  copy_ = toolButton(QStringLiteral("复制密码"), true, passwords_icons::Glyph::copy, this);
  copy_->setObjectName(QStringLiteral("copyPasswordButton"));
  openWebsite_ = toolButton(QStringLiteral("打开网址"), false, passwords_icons::Glyph::openInNew, this);
  openWebsite_->setObjectName(QStringLiteral("openWebsiteButton"));
  // An address of nothing but spaces counts as none, in line with the text shown above.
  openWebsite_->setEnabled(!entry.website.trimmed().isEmpty());
  buttons->addWidget(copy_);
  buttons->addWidget(openWebsite_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // The handler passes the id, not the password, and leaves the copying to the session. With the
  // card as context object, the connection ends when the card is destroyed.
  connect(copy_, &QPushButton::clicked, this, [this, session] { session->copyPasswordOf(this, entryId_); });
  connect(openWebsite_, &QPushButton::clicked, this, [this, session] { session->openWebsiteOf(this, entryId_); });

  layout->addWidget(new PasswordDetailLine(QStringLiteral("账号"), entry.account, false, false, this));
  layout->addWidget(new PasswordDetailLine(QStringLiteral("密码"), maskPassword(entry.password), true, false, this));
  layout->addWidget(new PasswordDetailLine(
      QStringLiteral("标签"), entry.tags.isEmpty() ? QStringLiteral("未设置标签") : entry.tags.join(QStringLiteral(" / ")),
      false, false, this));
  layout->addWidget(new PasswordDetailLine(QStringLiteral("最近使用"), orNotRecorded(passwordTimeLabel(entry.lastUsedAt)), false, false, this));
  layout->addWidget(new PasswordDetailLine(QStringLiteral("最近更新"), orNotRecorded(passwordTimeLabel(entry.updatedAt)), false, false, this));
  layout->addWidget(new PasswordDetailLine(QStringLiteral("安全评分"),
                                           QString::number(health.score) + QStringLiteral(" / 100"), false, false, this));
  // Blank notes get no line at all, unlike the other fields, so lineValue finds nothing for that
  // label.
  if (!entry.notes.trimmed().isEmpty()) {
    layout->addWidget(new PasswordDetailLine(QStringLiteral("备注"), entry.notes, false, true, this));
  }
  layout->addStretch(1);
  // The card takes the width the page gives it; the buttons go one under
  // the other when they do not fit side by side.
  setMinimumWidth(1);
  // Sets a first direction from the width the card has now; resizeEvent decides again once the
  // layout has given the real width.
  arrangeButtons();
}

bool PasswordDetailCard::buttonsStacked() const { return buttons_->direction() == QBoxLayout::TopToBottom; }

// The website is cut anew from the full text each time, so a card that grows wider shows again
// what was cut before.
void PasswordDetailCard::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  arrangeButtons();
  website_->setText(website_->fontMetrics().elidedText(websiteText_, Qt::ElideRight, std::max(0, website_->width())));
}

// Compares the width inside the card's margins with what both buttons and the gap between them ask
// for. With hints of 100 each and a gap of 12, they need 212; a card 240 wide leaves 240 - 16 - 16
// = 208, so they are stacked, and from a width of 244 they stand side by side.
void PasswordDetailCard::arrangeButtons() {
  const QMargins margins = layout()->contentsMargins();
  const int room = width() - margins.left() - margins.right();
  const int needed = copy_->sizeHint().width() + buttons_->spacing() + openWebsite_->sizeHint().width();
  const QBoxLayout::Direction direction = room >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (buttons_->direction() != direction) buttons_->setDirection(direction);
}

// Looks among the detail lines below the card for the first with this exact caption. No value
// means there is no such line; a line with a blank value still answers with its placeholder.
std::optional<QString> PasswordDetailCard::lineValue(const QString& label) const {
  for (auto* line : findChildren<PasswordDetailLine*>()) {
    if (line->label() == label) return line->value();
  }
  return std::nullopt;
}

// --- vault card ---

PasswordVaultInfoCard::PasswordVaultInfoCard(const PasswordVault& vault, const WorkspaceState& state, QWidget* parent)
    : QFrame(parent) {
  // Shown while no entry is current. The counts are taken from the state once, here, so the page
  // has to make a new card when they change.
  setObjectName(QStringLiteral("passwordVaultInfoCard"));
  markAsCard(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);
  layout->addWidget(heading(vault.name, 1.3, this));
  auto* description =
      new QLabel(vault.description.trimmed().isEmpty() ? QStringLiteral("本地密码库条目会存放在 data root 的 passwords 目录下。")
                                                       : vault.description,
                 this);
  description->setWordWrap(true);
  description->setProperty("muted", true);
  layout->addWidget(description);
  const PasswordVaultCounts counts = passwordVaultCounts(state, vault.id);
  auto* tags = new QWidget(this);
  auto* flow = new FlowLayout(tags, 6);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->addWidget(new MiniTag(QString::number(counts.entries) + QStringLiteral(" 条目"), false, tags));
  flow->addWidget(new MiniTag(QString::number(counts.favorites) + QStringLiteral(" 收藏"), false, tags));
  flow->addWidget(new MiniTag(QString::number(counts.weak) + QStringLiteral(" 弱密码"), false, tags));
  flow->addWidget(new MiniTag(QString::number(counts.reused) + QStringLiteral(" 重复使用"), false, tags));
  flow->addWidget(new MiniTag(QString::number(counts.stale) + QStringLiteral(" 久未更新"), false, tags));
  layout->addWidget(tags);
  // Passed as multiline, so this longer hint wraps in full where other lines would stop at 2.
  layout->addWidget(new PasswordDetailLine(
      QStringLiteral("提示"), QStringLiteral("当前未选中具体密码项。点击左侧某个条目后，这里会切换为条目详情。"), false,
      true, this));
  layout->addStretch(1);
}

QStringList PasswordVaultInfoCard::tagTexts() const {
  QStringList out;
  for (auto* tag : findChildren<MiniTag*>()) out << tag->text();
  return out;
}

// --- page ---

PasswordsEntriesPage::PasswordsEntriesPage(PasswordsRouteSession* session, QWidget* parent)
    : QWidget(parent), session_(session) {
  // Builds the widgets and connections but reads no workspace state; vault, list and side card
  // stay unfilled until the first syncWithState. The session is kept as a plain pointer and must
  // outlive the page.
  setObjectName(QStringLiteral("passwordsEntriesPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 14, 20, 16);
  layout->setSpacing(12);

  // The toolbar: the search field takes the width; the actions sit at its
  // right, or below it when the page is narrow.
  toolbar_ = new QGridLayout();
  toolbar_->setHorizontalSpacing(12);
  toolbar_->setVerticalSpacing(8);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("passwordSearchField"));
  search_->setPlaceholderText(QStringLiteral("搜索条目、账号、网址或标签"));
  search_->addAction(passwords_icons::icon(passwords_icons::Glyph::search, QColor(0x6F, 0x78, 0x82)),
                     QLineEdit::LeadingPosition);
  search_->setClearButtonEnabled(true);
  search_->setMinimumWidth(180);
  // Set before textChanged is connected below, so restoring the text is not sent back to the
  // session as a new search.
  search_->setText(session->searchQuery());
  // The search field stays in this cell; layoutColumns moves only the actions, between the cell to
  // its right and the one below it.
  toolbar_->addWidget(search_, 0, 0);
  actions_ = new QWidget(this);
  actions_->setObjectName(QStringLiteral("passwordsToolbarActions"));
  auto* actions = actions_;
  auto* flow = new FlowLayout(actions, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  newEntry_ = toolButton(QStringLiteral("新建条目"), true, passwords_icons::Glyph::plus, actions);
  newEntry_->setObjectName(QStringLiteral("newEntryButton"));
  newEntry_->setFocusPolicy(Qt::TabFocus);  // a click leaves the focus where it was
  import_ = toolButton(QStringLiteral("导入 KDBX"), false, passwords_icons::Glyph::file, actions);
  import_->setObjectName(QStringLiteral("importKdbxButton"));
  lock_ = toolButton(QStringLiteral("锁定"), false, passwords_icons::Glyph::lock, actions);
  lock_->setObjectName(QStringLiteral("lockButton"));
  openFolder_ = toolButton(QStringLiteral("打开目录"), false, passwords_icons::Glyph::folder, actions);
  openFolder_->setObjectName(QStringLiteral("openFolderButton"));
  for (QPushButton* button : {newEntry_, import_, lock_, openFolder_}) flow->addWidget(button);
  toolbar_->addWidget(actions, 0, 1);
  toolbar_->setColumnStretch(0, 1);
  layout->addLayout(toolbar_);
  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:#E3E8EE;"));
  layout->addWidget(divider);

  // Typing only informs the session; the list does not change until syncWithState runs with the
  // new query.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { session_->setSearchText(text); });
  // The vault id is read at the time of the click, so it is the one from the latest sync. Without
  // a vault the button is disabled.
  connect(newEntry_, &QPushButton::clicked, this, [this] { session_->promptCreateEntry(this, currentVaultId_); });
  connect(import_, &QPushButton::clicked, this, [this] { session_->promptImport(this); });
  connect(lock_, &QPushButton::clicked, this, [this] { session_->lock(this); });
  connect(openFolder_, &QPushButton::clicked, this, [this] { session_->openPasswordsFolder(); });

  // Holds two pages, the card for no vault and the real content. The first one added is current at
  // the start, so the card for no vault shows until a sync finds a vault.
  body_ = new QStackedWidget(this);
  layout->addWidget(body_, 1);

  // Without a vault: a small centred card.
  noVault_ = new QWidget(body_);
  noVault_->setObjectName(QStringLiteral("passwordsNoVault"));
  {
    auto* outer = new QVBoxLayout(noVault_);
    outer->addStretch(1);
    auto* card = new QFrame(noVault_);
    markAsCard(card);
    card->setMaximumWidth(360);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 22, 24, 22);
    auto* icon = new QLabel(card);
    icon->setPixmap(passwords_icons::icon(passwords_icons::Glyph::key, QColor(0x2D, 0x68, 0xC4)).pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(icon);
    auto* title = heading(QStringLiteral("还没有可用的密码库。"), 1.0, card);
    title->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(title);
    auto* text = new QLabel(QStringLiteral("先创建一个密码库，再开始整理账号、网址和密码条目。"), card);
    text->setObjectName(QStringLiteral("passwordsNoVaultHint"));
    keepWrappedLabelWhole(text);
    text->setAlignment(Qt::AlignCenter);
    text->setProperty("muted", true);
    cardLayout->addWidget(text);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
  }
  body_->addWidget(noVault_);

  content_ = new QWidget(body_);
  columns_ = new QHBoxLayout(content_);
  columns_->setContentsMargins(0, 0, 0, 0);
  listCard_ = new QFrame(content_);
  listCard_->setObjectName(QStringLiteral("passwordListCard"));
  markAsCard(listCard_);
  auto* listLayout = new QVBoxLayout(listCard_);
  listLayout->setContentsMargins(14, 14, 14, 10);
  listLayout->setSpacing(8);
  auto* listHead = new QHBoxLayout();
  listHead->addWidget(heading(QStringLiteral("密码条目"), 1.05, listCard_));
  listHead->addStretch(1);
  count_ = new QLabel(listCard_);
  count_->setObjectName(QStringLiteral("passwordEntryCount"));
  count_->setProperty("muted", true);
  listHead->addWidget(count_);
  listLayout->addLayout(listHead);
  // Swaps the list for a text when nothing matches, while the heading and the count above stay in
  // place.
  listStack_ = new QStackedWidget(listCard_);
  list_ = new PasswordEntryListView(listStack_);
  emptyList_ = new QLabel(QStringLiteral("当前密码库下还没有匹配条目。"), listStack_);
  emptyList_->setObjectName(QStringLiteral("passwordEntriesEmpty"));
  emptyList_->setAlignment(Qt::AlignCenter);
  emptyList_->setProperty("muted", true);
  listStack_->addWidget(list_);
  listStack_->addWidget(emptyList_);
  listLayout->addWidget(listStack_, 1);
  columns_->addWidget(listCard_, 1);

  auto* sideScroll = new QScrollArea(content_);
  sideScroll->setObjectName(QStringLiteral("passwordSideScroll"));
  // The holder follows the width of the scroll area, which layoutColumns fixes, so a card wraps to
  // that width and scrolls only vertically.
  sideScroll->setWidgetResizable(true);
  sideScroll->setFrameShape(QFrame::NoFrame);
  sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sideScroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  sideHolder_ = new QWidget(sideScroll);
  sideHolder_->setObjectName(QStringLiteral("passwordSideHolder"));
  sideLayout_ = new QVBoxLayout(sideHolder_);
  sideLayout_->setContentsMargins(0, 0, 0, 0);
  // From here on the holder's parent is the scroll area's viewport, and that one's parent the
  // scroll area; layoutColumns climbs these two steps to find it.
  sideScroll->setWidget(sideHolder_);
  columns_->addWidget(sideScroll, 0);
  body_->addWidget(content_);

  connect(list_, &PasswordEntryListView::rowActivated, this, [this](int row) {
    // A copy: the selection redraws the list, which drops the rows made.
    if (const PasswordEntryRow* r = list_->entries()->row(row)) session_->selectEntry(QString(r->entry.id));
  });
  connect(list_, &PasswordEntryListView::menuRequested, this, [this](int row, const QPoint& globalPos) {
    if (const PasswordEntryRow* r = list_->entries()->row(row)) {
      // Copied because the row belongs to the model and is dropped with the next listing, which an
      // action of the menu may bring about. A row number outside the list gives no row, and no
      // menu opens.
      const QString entryId = r->entry.id;
      session_->showEntryMenu(list_, globalPos, entryId);
    }
  });
  layoutColumns();
}

// Both pages have to be checked: without a vault, syncWithState returns before it touches the
// inner stack, which may still stand on the empty text from earlier.
bool PasswordsEntriesPage::showsEmptyListText() const {
  return body_->currentWidget() == content_ && listStack_->currentWidget() == emptyList_;
}

bool PasswordsEntriesPage::showsNoVaultCard() const { return body_->currentWidget() == noVault_; }

void PasswordsEntriesPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutColumns();
}

// Runs at construction and on each resize. It decides where the toolbar actions go, how wide the
// gap between the columns is and how wide the side column is.
void PasswordsEntriesPage::layoutColumns() {
  // 40 is the sum of the page's left and right margins, 20 each.
  const int available = std::max(0, width() - 40);
  // The actions in one row beside the search while there is room for both.
  int actionsWidth = 0;
  for (QPushButton* button : {newEntry_, import_, lock_, openFolder_}) actionsWidth += button->sizeHint().width() + 8;
  // Room is needed for the actions, the gap of 12 and 240 for the search. If the actions take 420,
  // that makes 672: a page 720 wide has 680 available and keeps them beside the search, one 700
  // wide has 660 and puts them below.
  const bool beside = available >= actionsWidth + 12 + 240;
  const int row = beside ? 0 : 1;
  const int column = beside ? 1 : 0;
  int at = toolbar_->indexOf(actions_);
  int currentRow = 0;
  int currentColumn = 0;
  int rowSpan = 0;
  int columnSpan = 0;
  toolbar_->getItemPosition(at, &currentRow, &currentColumn, &rowSpan, &columnSpan);
  // The actions are taken out and added again only when their cell changes, so most steps of a
  // resize leave the grid alone. removeWidget takes them out of the layout only; the widget and
  // its buttons live on.
  if (currentRow != row || currentColumn != column) {
    toolbar_->removeWidget(actions_);
    toolbar_->addWidget(actions_, row, column);
  }
  // Beside the search the minimum keeps the buttons in one row, as the flow layout could otherwise
  // be squeezed and wrap. Below it the minimum is lifted, so they may wrap on a narrow page.
  actions_->setMinimumWidth(beside ? actionsWidth : 0);
  columns_->setSpacing(available >= 760 ? 12 : 8);
  // About a third of the width, kept within 240 and 360: 1000 gives 340, 600 would give 204 and
  // becomes 240, 1200 would give 408 and becomes 360.
  const int side = std::clamp(static_cast<int>(available * 0.34), 240, 360);
  if (auto* scroll = qobject_cast<QScrollArea*>(sideHolder_->parentWidget()->parentWidget())) scroll->setFixedWidth(side);
}

// Puts the card in place of the previous one and stores its key with it, so the next sync can tell
// whether it still fits. The old card is deleted later, not at once, so that a button of its own
// whose click leads here can finish its handler first.
void PasswordsEntriesPage::showSideCard(QFrame* card, const QString& key) {
  if (sideCard_) {
    sideLayout_->removeWidget(sideCard_);
    sideCard_->deleteLater();
  }
  sideCard_ = card;
  sideKey_ = key;
  sideLayout_->addWidget(card);
}

// Brings the page in line with the state and the session's query. It can be called repeatedly: a
// side card whose content is unchanged stays, and so does a search text that already matches.
void PasswordsEntriesPage::syncWithState(const WorkspaceState& state) {
  // Compared without outer spaces, so a space just typed is not wiped: "mail " still matches the
  // query "mail". When the text is replaced, textChanged fires and the session gets its own query
  // back.
  if (search_->text().trimmed() != session_->searchQuery()) search_->setText(session_->searchQuery());
  const std::optional<PasswordVault> vault = currentPasswordVault(state);
  newEntry_->setEnabled(vault.has_value());
  if (!vault) {
    // Leaves early with the id cleared. The list and the side card keep their last content, hidden
    // behind the other page.
    currentVaultId_.clear();
    body_->setCurrentWidget(noVault_);
    return;
  }
  currentVaultId_ = vault->id;
  body_->setCurrentWidget(content_);

  const QString query = session_->searchQuery();
  // The listing was made once for this entry list (on the worker that read
  // the vault); the list view makes only the rows it shows.
  const auto listing = passwordsListing(state);
  auto listed = listing->listed(vault->id, query);
  count_->setText(QString::number(listed->size()) + QStringLiteral(" 条"));
  listStack_->setCurrentWidget(listed->empty() ? static_cast<QWidget*>(emptyList_) : list_);
  // The order list is moved into the model here, so the count and the test for emptiness above
  // have to come first.
  list_->entries()->setListing(listing, std::move(listed), state.activePasswordEntryId);

  const std::optional<PasswordEntry> current = currentPasswordEntry(state, query);
  if (current) {
    const password_rules::PasswordHealth h = listing->healthOf(current->id);
    // What the card shows (the password only as blank or masked).
    const QStringList parts{current->id, current->title, current->account, current->website, current->notes,
                            current->tags.join(QChar(0x1F)), current->favorite ? "1" : "0", current->updatedAt,
                            current->lastUsedAt, maskPassword(current->password), h.label, QString::number(h.score)};
    // The tags are joined with one control character and the parts with another, so the tags "a"
    // and "b" do not give the same key as a single tag "ab". The prefix keeps entry keys apart
    // from vault keys.
    const QString key = QStringLiteral("entry|") + parts.join(QChar(0x1E));
    // A card is replaced only when its key differs, so a sync that changes nothing in it does not
    // rebuild it. Whatever a card newly shows has to go into its key as well, or the old card
    // would stay with outdated content.
    if (key != sideKey_) showSideCard(new PasswordDetailCard(session_, *current, h, sideHolder_), key);
  } else {
    const PasswordVaultCounts c = listing->vaultCounts(vault->id);
    // All values go in through one arg call, which fills the places in a single pass. With chained
    // calls, a vault named "%3" would have its own name taken for a place to fill.
    const QString key = QStringLiteral("vault|%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(vault->id, vault->name, vault->description, QString::number(c.entries),
                                 QString::number(c.favorites), QString::number(c.weak), QString::number(c.reused),
                                 QString::number(c.stale));
    if (key != sideKey_) showSideCard(new PasswordVaultInfoCard(*vault, state, sideHolder_), key);
  }
}
