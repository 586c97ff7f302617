/*
 * Shows the categories of the current space as sections of link tiles and builds just the sections
 * and tiles near the scrolled view. refresh() hands the state to syncWithState(), which skips
 * equal inputs; rebuild() then filters the links, updates the sections and ends in
 * buildSectionsInView(). Sections hold raw pointers into the category list and share its
 * ownership, so the two must be replaced together. Sections not yet built report estimated
 * heights, and scrolling relies on these being close to the built ones. Clicks travel from tile to
 * section to session, hovers from tile to section to page.
 */
#include "features/navigation/presentation/navigator_page.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "core/diagnostics/diagnostic_log.h"
#include "features/navigation/infrastructure/navigation_target_icons.h"
#include "features/navigation/presentation/navigator_session.h"
#include "features/navigation/presentation/navigator_texts.h"
#include "shell/api/app_theme.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

constexpr int kTileWidth = 132;
constexpr int kTileHeight = 128;
// How far below (and above) the view sections are built ahead of a scroll.
constexpr int kBuildAhead = 64;

// The width of a section's title block: the section's margins and its
// buttons take 192 px.
int titleBlockWidth(int sectionWidth) { return std::max(0, sectionWidth - 32 - 160); }
// The name, description and badges share a row from 560 px of title block;
// narrower they stack.
bool titleBlockInOneRow(int sectionWidth) { return titleBlockWidth(sectionWidth) >= 560; }
// These boxes assume the fixed tile size: 48 + 36 + 48 and 8 + 116 + 8 both give the 132 px of
// kTileWidth. The title ends at y 90, above the row of buttons that starts at 96.
const QRect kIconBox(48, 12, 36, 36);
const QRect kTitleBox(8, 54, 116, 36);

QIcon searchIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(app_theme::kMutedText), 3));
  painter.drawEllipse(QRectF(5, 5, 16, 16));
  painter.drawLine(QPointF(19, 19), QPointF(27, 27));
  return QIcon(pixmap);
}

// The page's own rules: the badges, the sections' icon buttons and the tag
// chips, parsed once for the page rather than once per widget.
const QString kPageStyle = QStringLiteral(
    "QLabel#navigatorBadge{background:#EEF3F9;color:#4A5561;border-radius:8px;padding:1px 8px;font-size:9pt;}"
    "QToolButton[navIcon=\"true\"]{border:none;border-radius:8px;padding:2px 6px;font-size:12pt;color:#4A5561;}"
    "QToolButton[navIcon=\"true\"]:hover{background:#EEF3F9;}"
    "QToolButton[navIcon=\"true\"]::menu-indicator{image:none;}"
    "QPushButton#navTagChip{border-radius:12px;padding:3px 10px;font-size:9pt;}"
    "QPushButton#navTagChip:checked{background:#E8F0FC;border:1px solid #2D68C4;color:#2D68C4;}");

QLabel* badge(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("navigatorBadge"));
  return label;
}

QToolButton* iconButton(const QString& text, const QString& tooltip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tooltip);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  // The page's style sheet selects these buttons by this property, so a button without it would
  // lose the borderless look and the hover colour.
  button->setProperty("navIcon", true);
  return button;
}

// The first line of `text` broken at `width`, and the rest elided into
// the second line.
std::pair<QString, QString> twoLines(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  // Breaks between words where it can and inside a word where it must, so a long title without
  // spaces still gives a first line that fits the width.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  if (!first.isValid()) {
    layout.endLayout();
    return {};
  }
  first.setLineWidth(width);
  // The line has its length only once setLineWidth has laid it out, so the cut must be read after
  // that call.
  const int cut = first.textStart() + first.textLength();
  layout.endLayout();
  const QString head = text.left(cut).trimmed();
  const QString rest = text.mid(cut).trimmed();
  if (rest.isEmpty()) return {head, QString()};
  return {head, QFontMetrics(font).elidedText(rest, Qt::ElideRight, width)};
}

void paintStar(QPainter& painter, const QRectF& box, bool filled) {
  QPainterPath star;
  const QPointF c = box.center();
  const qreal outer = 7.5;
  const qreal inner = 3.3;
  // Ten corners 36 degrees apart alternate between the outer and the inner radius. The first is at
  // -90 degrees, which puts a point of the star at the top; the next is an inner corner at -54
  // degrees.
  for (int i = 0; i < 10; ++i) {
    const qreal r = i % 2 == 0 ? outer : inner;
    const qreal angle = -M_PI / 2 + i * M_PI / 5;
    const QPointF p(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
    if (i == 0) {
      star.moveTo(p);
    } else {
      star.lineTo(p);
    }
  }
  star.closeSubpath();
  const QColor gold(0xE0, 0xA1, 0x00);
  painter.setPen(QPen(filled ? gold : QColor(app_theme::kMutedText), 1.3));
  painter.setBrush(filled ? gold : Qt::transparent);
  painter.drawPath(star);
}

void paintCopy(QPainter& painter, const QRectF& box) {
  painter.setPen(QPen(QColor(app_theme::kMutedText), 1.3));
  painter.setBrush(Qt::NoBrush);
  const QPointF c = box.center();
  painter.drawRoundedRect(QRectF(c.x() - 5, c.y() - 3, 8, 9), 1.5, 1.5);
  painter.drawRoundedRect(QRectF(c.x() - 2, c.y() - 6, 8, 9), 1.5, 1.5);
}

void paintMore(QPainter& painter, const QRectF& box) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(app_theme::kMutedText));
  const QPointF c = box.center();
  for (int i = -1; i <= 1; ++i) painter.drawEllipse(QPointF(c.x() + i * 5, c.y()), 1.6, 1.6);
}

}  // namespace

// --- tile ---

NavTile::NavTile(NavigatorRouteSession* session, Actions actions, QWidget* parent)
    : QWidget(parent), session_(session), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("navTile"));
  setFixedSize(kTileWidth, kTileHeight);
  // Without tracking, move events would arrive only while a button is held, and the highlight of
  // the small buttons would not follow the pointer.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

// Answers false and repaints nothing when all the data is the same, which keeps a scroll cheap, as
// placeTiles() calls this for every tile in range. A spare tile receives its new link here. The
// icon may be asked for again only when the address or the icon path changed, so a new title alone
// starts nothing.
bool NavTile::setData(const NavItem& item, const QString& iconPath, bool canMoveEarlier, bool canMoveLater) {
  if (item == item_ && iconPath == iconPath_ && canMoveEarlier == canMoveEarlier_ && canMoveLater == canMoveLater_) {
    return false;
  }
  if (item.url != item_.url || iconPath != iconPath_) fetchAsked_ = false;
  item_ = item;
  iconPath_ = iconPath;
  canMoveEarlier_ = canMoveEarlier;
  canMoveLater_ = canMoveLater;
  setAccessibleName(item.title);
  QWidget::update();
  return true;
}

// Painting, hit testing, tooltips and the place of the menu all use these rectangles, so a button
// moved here moves everywhere. The row is centred: 22 + 24 + 8 + 24 + 8 + 24 + 22 = 132.
QRect NavTile::partRect(Part part) const {
  switch (part) {
    case Part::star: return {22, 96, 24, 24};
    case Part::copy: return {54, 96, 24, 24};
    case Part::more: return {86, 96, 24, 24};
    case Part::body: return rect();
  }
  return rect();
}

// The buttons are tested before the body because they lie inside it. The point (30, 100) is the
// star, while (50, 100) falls in the gap between star and copy and counts as the body. Outside the
// tile the answer is empty.
std::optional<NavTile::Part> NavTile::partAt(const QPoint& pos) const {
  for (Part part : {Part::star, Part::copy, Part::more}) {
    if (partRect(part).contains(pos)) return part;
  }
  if (rect().contains(pos)) return Part::body;
  return std::nullopt;
}

// Follows the same order of choice as paintEvent(), but never asks for a fetch; a change to one
// needs the same change in the other.
QString NavTile::iconKind() {
  if (!item_.emoji.value_or(QString()).trimmed().isEmpty()) return QStringLiteral("emoji");
  if (!session_->icons().pixmapFor(iconPath_).isNull()) return QStringLiteral("image");
  return QStringLiteral("fallback");
}

void NavTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half pixel on each side puts the 1 px outline on whole pixels and keeps it inside the
  // widget.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(hover_ ? QColor(app_theme::kAccent) : QColor(app_theme::kCardBorder), 1));
  painter.setBrush(hover_ ? QColor(0xF7, 0xFA, 0xFF) : QColor(Qt::white));
  painter.drawRoundedRect(card, 12, 12);

  // The icon box: the emoji chosen for the link, else the cached icon,
  // else the fallback symbol (and one fetch of the icon).
  QPainterPath box;
  box.addRoundedRect(QRectF(kIconBox), 9, 9);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xE8, 0xF0, 0xFC));
  painter.drawPath(box);
  const QString emoji = item_.emoji.value_or(QString()).trimmed();
  if (!emoji.isEmpty()) {
    QFont emojiFont = font();
    emojiFont.setPixelSize(18);
    painter.setFont(emojiFont);
    painter.setPen(QColor(app_theme::kDefaultText));
    painter.drawText(kIconBox, Qt::AlignCenter, emoji);
  } else {
    const QPixmap pixmap = session_->icons().pixmapFor(iconPath_);
    if (!pixmap.isNull()) {
      painter.save();
      painter.setClipPath(box);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawPixmap(kIconBox, pixmap);
      painter.restore();
    } else {
      // Only a painted tile asks, so links outside the view cause no fetch. The flag spares a
      // queued call on each repaint; the icon service itself refuses a repeat of the same target
      // and path.
      if (!fetchAsked_) {
        // One fetch for this target and path, asked after the paint.
        fetchAsked_ = true;
        QPointer<NavTile> self(this);
        // The address and path are read when the call runs, so a tile that was given another link
        // in the meantime asks for the one it shows now.
        QMetaObject::invokeMethod(
            this, [self] {
              if (self) self->session_->icons().ensure(self->item_.url, self->iconPath_);
            },
            Qt::QueuedConnection);
      }
      paintNavFallbackSymbol(painter, QRectF(kIconBox), isLikelyLocalNavTarget(item_.url));
    }
  }

  painter.setFont(font());
  painter.setPen(QColor(app_theme::kDefaultText));
  const auto [first, second] = twoLines(item_.title, font(), kTitleBox.width());
  const int lineHeight = fontMetrics().lineSpacing();
  painter.drawText(QRect(kTitleBox.left(), kTitleBox.top(), kTitleBox.width(), lineHeight), Qt::AlignHCenter, first);
  if (!second.isEmpty()) {
    painter.drawText(QRect(kTitleBox.left(), kTitleBox.top() + lineHeight, kTitleBox.width(), lineHeight),
                     Qt::AlignHCenter, second);
  }

  for (Part part : {Part::star, Part::copy, Part::more}) {
    const QRectF area(partRect(part));
    if (hoverPart_ == part) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0xEE, 0xF3, 0xF9));
      painter.drawRoundedRect(area, 6, 6);
    }
    if (part == Part::star) paintStar(painter, area, item_.favorite);
    if (part == Part::copy) paintCopy(painter, area);
    if (part == Part::more) paintMore(painter, area);
  }
}

void NavTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto part = partAt(event->position().toPoint());
  // Must stay the last step: the callback may open a menu and wait, and a redraw during that wait
  // can delete this tile. A release outside the tile has no part, so a press can be taken back by
  // dragging off.
  if (part && actions_.activated) actions_.activated(this, *part);
}

// Used when a section takes the tile out of view, where no leave event need have come yet. The
// page hears of it only if the tile was hovered, and drops the waiting tooltip; a reused tile then
// starts without a highlight.
void NavTile::clearHover() {
  const bool was = hover_;
  hover_ = false;
  hoverPart_.reset();
  if (was && actions_.hovered) actions_.hovered(this, false);
}

void NavTile::mouseMoveEvent(QMouseEvent* event) {
  auto part = partAt(event->position().toPoint());
  // The body counts as no part, so hoverPart_ holds one of the three buttons or nothing, and
  // moving about on the body causes no repaint.
  if (part == Part::body) part.reset();
  if (part != hoverPart_) {
    hoverPart_ = part;
    QWidget::update();
  }
}

void NavTile::enterEvent(QEnterEvent*) {
  hover_ = true;
  QWidget::update();
  if (actions_.hovered) actions_.hovered(this, true);
}

void NavTile::leaveEvent(QEvent*) {
  hover_ = false;
  hoverPart_.reset();
  QWidget::update();
  if (actions_.hovered) actions_.hovered(this, false);
}

bool NavTile::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const auto part = partAt(help->pos());
    QString text;
    if (part == Part::star) text = item_.favorite ? NavigatorTexts::unstar : NavigatorTexts::star;
    if (part == Part::copy) text = NavigatorTexts::copyLink;
    if (part == Part::more) text = NavigatorTexts::linkActions;
    // The tile's own text comes from the page after its 250 ms delay.
    if (!text.isEmpty()) QToolTip::showText(help->globalPos(), text, this, partRect(*part));
    // Handled for the body as well, otherwise the request would pass on to the parent widgets. A
    // tip shown above is tied to its button's rectangle and closes when the pointer leaves it.
    return true;
  }
  return QWidget::event(event);
}

// --- section ---

// The box of a section's tiles: rows of 132 x 128 tiles with 12 px gaps
// (the flow layout's arithmetic), its height from the number of links
// alone. It holds only the tiles the section placed in it; a move or a new
// size places them again.
class NavTileGrid : public QWidget {
 public:
  static constexpr int kGap = 12;
  NavTileGrid(NavCategorySection* section, QWidget* parent) : QWidget(parent), section_(section) {
    setObjectName(QStringLiteral("navTileGrid"));
  }
  void setCount(int count) {
    if (count == count_) return;
    count_ = count;
    updateGeometry();
  }
  int count() const { return count_; }
  // A row of n tiles needs n * 132 + (n - 1) * 12 px, so one gap is added to the width before
  // dividing by 144. At 564 px that is 576 / 144 = 4 tiles. A width too small for one tile still
  // gives 1, which keeps the divisions by this value valid.
  static int perRow(int width) { return std::max(1, (width + kGap) / (kTileWidth + kGap)); }
  // Rounds up to whole rows and puts gaps only between them: 9 links at 564 px make 3 rows, 3 *
  // 128 + 2 * 12 = 408 px. No links take no height.
  static int heightFor(int count, int width) {
    if (count <= 0) return 0;
    const int rows = (count + perRow(width) - 1) / perRow(width);
    return rows * kTileHeight + (rows - 1) * kGap;
  }
  // With 4 tiles to a row, index 5 is column 1 of row 1, so its corner is (144, 140).
  QRect tileRect(int index) const {
    const int per = perRow(width());
    return {(index % per) * (kTileWidth + kGap), (index / per) * (kTileHeight + kGap), kTileWidth, kTileHeight};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return heightFor(count_, width); }
  QSize sizeHint() const override { return minimumSizeHint(); }
  // Asks for one tile or one row at least; the full height comes from heightForWidth, which the
  // layout asks for once it knows the width.
  QSize minimumSizeHint() const override { return {kTileWidth, count_ > 0 ? kTileHeight : 0}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    section_->placeTiles();
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    section_->placeTiles();
  }

 private:
  NavCategorySection* section_;
  int count_ = 0;
};

NavCategorySection::NavCategorySection(NavigatorRouteSession* session, NavigatorPage* page, QWidget* parent)
    : QFrame(parent), session_(session), page_(page) {
  setObjectName(QStringLiteral("navCategorySection"));
  markAsCard(this);
}

NavCategorySection::~NavCategorySection() = default;

// Needs an earlier update(), because apply() reads full_. Later calls return at once, so callers
// can ask for a built section without checking.
void NavCategorySection::ensureBuilt() {
  if (built_) return;
  build();
  // Set before apply(), whose placeTiles() does nothing in a section that is not built.
  built_ = true;
  apply();
  // Widgets made under a shown section stay hidden until shown (a layout
  // would show them one event later, after a frame without them).
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // A child that apply() showed or hid on purpose is skipped, so a body text or tile box hidden
    // there is not brought back.
    if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide)) child->show();
  }
  updateGeometry();
  // The tiles go where this section's layout puts its box now, not a pass
  // later.
  if (isVisible()) {
    // The tile box has no valid place until the layout has run, and placeTiles() computes the rows
    // in view from that place.
    layout()->activate();
    placeTiles();
  }
}

void NavCategorySection::build() {
  auto* layout = new QVBoxLayout(this);
  // The 16 px on the left and right are the 32 px taken off in titleBlockWidth(),
  // bodyHeightForWidth() and minimumSizeHint(). A change here must be made there too, or the
  // sections will misjudge their height.
  layout->setContentsMargins(16, 14, 16, 16);
  layout->setSpacing(10);
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  auto* titleHost = new QWidget(this);
  // The direction is only a start; applyWidth() turns it to a column when the section is narrow.
  titleBlock_ = new QBoxLayout(QBoxLayout::LeftToRight, titleHost);
  titleBlock_->setContentsMargins(0, 0, 0, 0);
  titleBlock_->setSpacing(8);
  name_ = new QLabel(titleHost);
  name_->setObjectName(QStringLiteral("navSectionName"));
  QFont bold = name_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() + 1.5);
  name_->setFont(bold);
  description_ = new QLabel(titleHost);
  description_->setObjectName(QStringLiteral("navSectionDescription"));
  description_->setProperty("muted", true);
  badges_ = new QWidget(titleHost);
  auto* badgeRow = new QHBoxLayout(badges_);
  badgeRow->setContentsMargins(0, 0, 0, 0);
  badgeRow->setSpacing(6);
  linkBadge_ = badge(badges_);
  favoriteBadge_ = badge(badges_);
  badgeRow->addWidget(linkBadge_);
  badgeRow->addWidget(favoriteBadge_);
  badgeRow->addStretch(1);
  titleBlock_->addWidget(name_);
  titleBlock_->addWidget(description_);
  titleBlock_->addWidget(badges_);
  titleBlock_->addStretch(1);
  header->addWidget(titleHost, 1);
  collapse_ = iconButton(QString::fromUtf16(u"\u25BE"), NavigatorTexts::collapse, this);
  collapse_->setObjectName(QStringLiteral("navSectionCollapse"));
  add_ = new QPushButton(QStringLiteral("+ ") + NavigatorTexts::addLink, this);
  add_->setObjectName(QStringLiteral("navSectionAdd"));
  add_->setProperty("tonal", true);
  add_->setCursor(Qt::PointingHandCursor);
  menu_ = iconButton(QString::fromUtf16(u"\u22EF"), NavigatorTexts::categoryActions, this);
  menu_->setObjectName(QStringLiteral("navSectionMenu"));
  header->addWidget(collapse_, 0, Qt::AlignTop);
  header->addWidget(add_, 0, Qt::AlignTop);
  header->addWidget(menu_, 0, Qt::AlignTop);
  layout->addLayout(header);
  bodyText_ = new QLabel(this);
  bodyText_->setObjectName(QStringLiteral("navSectionBodyText"));
  bodyText_->setProperty("muted", true);
  bodyText_->setWordWrap(true);
  layout->addWidget(bodyText_);
  grid_ = new NavTileGrid(this, this);
  layout->addWidget(grid_);

  // The id is read at the click, not when connecting, so the buttons act on the category of the
  // latest update().
  connect(collapse_, &QToolButton::clicked, this, [this] { session_->toggleCollapsed(id_); });
  connect(add_, &QPushButton::clicked, this, [this] { session_->promptCreateNavItem(add_, id_); });
  connect(menu_, &QToolButton::clicked, this, &NavCategorySection::openMenu);
}

void NavCategorySection::update(std::shared_ptr<const std::vector<NavCategory>> list, const NavCategory* full,
                                std::vector<int> shown, bool canMoveUp, bool canMoveDown, bool collapsed,
                                const QString& dataRoot) {
  // Comparing the addresses of the categories is enough to see a change: list_ still holds the old
  // list at this point, so a category of a new list cannot sit at the old address. A new list
  // therefore redraws the section even when its content is equal.
  const bool same = full == full_ && shown == shown_ && canMoveUp == canMoveUp_ && canMoveDown == canMoveDown_ &&
                    collapsed == collapsed_ && dataRoot == dataRoot_;
  // The list is taken before the old one goes: `full` points into it.
  list_ = std::move(list);
  if (same) return;
  id_ = full->id;
  full_ = full;
  shown_ = std::move(shown);
  canMoveUp_ = canMoveUp;
  canMoveDown_ = canMoveDown;
  collapsed_ = collapsed;
  dataRoot_ = dataRoot;
  // An unbuilt section has no widgets to fill, but its estimated height depends on the number of
  // links and on the collapsed state, so the layout has to ask for it again.
  if (built_) {
    apply();
  } else {
    updateGeometry();
  }
}

std::vector<NavItem> NavCategorySection::shownItems() const {
  std::vector<NavItem> out;
  out.reserve(shown_.size());
  for (int i = 0; i < shownCount(); ++i) out.push_back(shownItem(i));
  return out;
}

// Fills the widgets from the fields that update() stored. The order matters towards the end: the
// count and the visibility of the tile box must be set before placeTiles(), which reads both.
void NavCategorySection::apply() {
  const NavCategory& full = *full_;
  const int shown = shownCount();
  const bool collapsed = collapsed_;
  name_->setText(full.name);
  name_->setToolTip(full.name);
  const QString description =
      full.description.trimmed().isEmpty() ? NavigatorTexts::categoryFallbackDescription : full.description.trimmed();
  // Keeps the whole text beside the label, as applyWidth() may show a shortened one; widening the
  // section then brings the missing words back.
  description_->setProperty("fullText", description);
  int favorites = 0;
  // shown_ holds places in the full category. With shown_ = {0, 2, 5} only these three links are
  // looked at, so the badge counts the favorites that pass the filter and not those of the whole
  // category.
  for (const int place : shown_) {
    if (full.items[static_cast<std::size_t>(place)].favorite) ++favorites;
  }
  linkBadge_->setText(NavigatorTexts::linkCount(shown));
  favoriteBadge_->setText(NavigatorTexts::favoriteCount(favorites));
  favoriteBadge_->setVisible(favorites > 0);
  collapse_->setText(collapsed ? QString::fromUtf16(u"\u25B8") : QString::fromUtf16(u"\u25BE"));
  collapse_->setToolTip(collapsed ? NavigatorTexts::expand : NavigatorTexts::collapse);
  applyWidth();

  if (collapsed) {
    bodyText_->setText(NavigatorTexts::collapsedText(shown));
  } else if (shown == 0) {
    bodyText_->setText(NavigatorTexts::emptyCategory);
  }
  bodyText_->setVisible(collapsed || shown == 0);
  grid_->setCount(shown);
  grid_->setVisible(!collapsed && shown > 0);
  placeTiles();
}

void NavCategorySection::releaseTile(NavTile* tile, bool keep) {
  // Done before the tile is hidden or deleted, so the page does not hold on to a tile that has
  // left the view.
  tile->clearHover();
  tile->hide();
  // A section still in view keeps a screenful or so for the rows a scroll
  // brings in; one scrolled away keeps none.
  if (keep && spare_.size() < 96) {
    spare_.push_back(tile);
  } else {
    tile->deleteLater();
  }
}

// Makes the tiles match the rows near the view: it works out the range, keeps the tiles whose
// links are still in it, releases the others and fills the gaps from spare_ or with new tiles. It
// runs after each scroll, move, resize and data change, so it must stay cheap when nothing has
// changed.
void NavCategorySection::placeTiles() {
  // Placing tiles can raise events that lead back here. A nested run would see tiles_ half
  // emptied, so placing_ turns it away.
  if (!built_ || placing_) return;
  const QScopedValueRollback guard(placing_, true);
  // The rows of the box that lie in (or just beside) the scrolled view.
  int first = 0;
  // A last below first stands for an empty range: the loops over the range do nothing and every
  // tile is released.
  int last = -1;
  QWidget* viewport = page_->scrollArea()->viewport();
  const int count = collapsed_ ? 0 : shownCount();
  if (!grid_->isHidden() && isVisibleTo(page_) && count > 0) {
    // The top is negative once the box has scrolled past the view's upper edge. With top -1000 and
    // a view 600 px high, from is 936 and to is 1664; at 140 px a row these are rows 6 to 11, so
    // with 4 tiles to a row the range is 24 to 47.
    const int top = grid_->mapTo(viewport, QPoint(0, 0)).y();
    const int from = -top - kBuildAhead;
    const int to = -top + viewport->height() + kBuildAhead;
    const int rowStride = kTileHeight + NavTileGrid::kGap;
    const int perRow = NavTileGrid::perRow(grid_->width());
    const int rows = (count + perRow - 1) / perRow;
    if (to >= 0 && from < rows * rowStride) {
      first = std::max(0, from / rowStride) * perRow;
      last = std::min(count - 1, (to / rowStride + 1) * perRow - 1);
    }
  }
  // Tiles of links that left the range are kept aside for reuse.
  QHash<QString, NavTile*> kept;
  std::vector<NavTile*> order;
  order.reserve(static_cast<std::size_t>(std::max(0, last - first + 1)));
  for (int i = first; i <= last; ++i) {
    const QString& id = shownItem(i).id;
    // take() moves the tile out of tiles_, so after the loop tiles_ holds just the tiles whose
    // links left the range. A link that stays keeps its widget, and with it the hover state.
    if (NavTile* tile = tiles_.take(id)) kept.insert(id, tile);
  }
  const bool inView = last >= first;
  for (NavTile* tile : std::as_const(tiles_)) releaseTile(tile, inView);
  tiles_ = std::move(kept);
  // With no row in view the spare tiles go as well, so a section scrolled far away costs no tile
  // widgets.
  if (!inView) {
    for (NavTile* tile : spare_) tile->deleteLater();
    spare_.clear();
  }
  const int lastPlace = static_cast<int>(full_ ? full_->items.size() : 0) - 1;
  for (int i = first; i <= last; ++i) {
    const NavItem& item = shownItem(i);
    NavTile* tile = tiles_.value(item.id);
    if (!tile) {
      if (!spare_.empty()) {
        tile = spare_.back();
        spare_.pop_back();
      } else {
        NavTile::Actions actions;
        // The callbacks are tied to this section. Spare tiles never pass to another section, so a
        // reused tile keeps them and needs only new data.
        actions.activated = [this](NavTile* t, NavTile::Part part) { activate(t, part); };
        actions.hovered = [this](NavTile* t, bool inside) { page_->tileHovered(t, inside); };
        tile = new NavTile(session_, std::move(actions), grid_);
      }
      tiles_.insert(item.id, tile);
    }
    // The place in the full category, not among the shown links, decides where a link can move. If
    // a filter leaves places 2 and 5 of six links, the first can still move earlier, and the
    // second cannot move later.
    const int place = shown_[static_cast<std::size_t>(i)];
    tile->setData(item, absoluteNavItemIconPath(dataRoot_, item), place > 0, place < lastPlace);
    // The geometry is set before the tile is shown, so a reused tile does not flash at its former
    // place.
    tile->setGeometry(grid_->tileRect(i));
    if (tile->isHidden()) tile->show();
    order.push_back(tile);
  }
  // tiles_ is a hash without order, so the display order that builtTiles() answers is kept
  // separately.
  order_ = std::move(order);
}

void NavCategorySection::moveEvent(QMoveEvent* event) {
  QFrame::moveEvent(event);
  // When the section moves, its tile box keeps its place inside it and gets no move event, yet
  // other rows may have come into view.
  placeTiles();
}

// Builds the section but does not scroll: a link outside the rows near the view has no tile and
// gives null. scrollToItem() is the call that brings one in.
NavTile* NavCategorySection::tileFor(const QString& itemId) {
  ensureBuilt();
  return tiles_.value(itemId);
}

// Gives null when the section is collapsed or the link is not among the shown ones, so a filtered
// link cannot be scrolled to.
NavTile* NavCategorySection::scrollToItem(const QString& itemId) {
  ensureBuilt();
  if (collapsed_) return nullptr;
  int index = -1;
  for (int i = 0; i < shownCount(); ++i) {
    if (shownItem(i).id == itemId) {
      index = i;
      break;
    }
  }
  if (index < 0) return nullptr;
  // A tile that is visible as a whole is returned without moving the view; one that is partly cut
  // off is scrolled to.
  if (NavTile* tile = tiles_.value(itemId); tile && tile->visibleRegion().boundingRect() == tile->rect()) return tile;
  // The sections above are built, so the place scrolled to is where it
  // stays.
  page_->buildSectionsUpTo(this);
  QScrollArea* scroll = page_->scrollArea();
  const int y = grid_->mapTo(scroll->widget(), grid_->tileRect(index).topLeft()).y();
  QScrollBar* bar = scroll->verticalScrollBar();
  // Leaves 64 px above the tile: a tile at y 1000 gives the value 936, kept within the range of
  // the scroll bar.
  bar->setValue(std::clamp(y - kBuildAhead, bar->minimum(), bar->maximum()));
  // If the bar already stood at this value it sends no signal and nothing has placed the tiles, so
  // this is done directly.
  placeTiles();
  return tiles_.value(itemId);
}

std::vector<NavTile*> NavCategorySection::shownTiles() {
  ensureBuilt();
  return builtTiles();
}

// Unlike shownTiles() this never builds the section, so a repaint after an icon arrives does not
// create widgets. A collapsed or empty section answers no tiles.
std::vector<NavTile*> NavCategorySection::builtTiles() const {
  if (!built_ || !grid_->isVisibleTo(this)) return {};
  return order_;
}

// Tiles sit in rows of fixed-size tiles; a collapsed or empty section's
// text wraps as its label does.
int NavCategorySection::bodyHeightForWidth(int width) const {
  if (built_) {
    if (!grid_->isHidden()) return grid_->heightForWidth(std::max(0, width - 32));
    return bodyText_->heightForWidth(std::max(0, width - 32));
  }
  // There is no label to ask yet, so the text is measured with the section's own font at the width
  // between the margins.
  if (collapsed_ || shown_.empty()) {
    const QString text = collapsed_ ? NavigatorTexts::collapsedText(shownCount()) : NavigatorTexts::emptyCategory;
    const QRect area(0, 0, std::max(1, width - 32), QWIDGETSIZE_MAX);
    return fontMetrics().boundingRect(area, Qt::AlignLeft | Qt::TextWordWrap, text).height();
  }
  // Uses the arithmetic of the tile box itself, so building the section does not change this part
  // of its height. A section 596 px wide has 564 px for tiles, which is 4 to a row.
  return NavTileGrid::heightFor(shownCount(), width - 32);
}

// The height of everything but the body: header, margins and spacing. Zero means the section
// cannot be measured yet, and the page ignores that answer.
int NavCategorySection::chromeHeightForWidth(int width) const {
  if (!built_) return 0;
  return QFrame::heightForWidth(width) - bodyHeightForWidth(width);
}

// Before it is built, the section hints what a built one does: its header
// and one row of tiles (or the text line); its height at a width comes from
// heightForWidth.
QSize NavCategorySection::sizeHint() const {
  if (built_) return QFrame::sizeHint();
  return minimumSizeHint();
}

QSize NavCategorySection::minimumSizeHint() const {
  if (built_) return QFrame::minimumSizeHint();
  // A built section's header keeps the direction its width gave it.
  const bool tiles = !collapsed_ && !shown_.empty();
  return {kTileWidth + 32, page_->sectionChromeHeight(width()) + (tiles ? kTileHeight : fontMetrics().height())};
}

bool NavCategorySection::hasHeightForWidth() const { return built_ ? QFrame::hasHeightForWidth() : true; }

int NavCategorySection::heightForWidth(int width) const {
  if (built_) return QFrame::heightForWidth(width);
  return page_->sectionChromeHeight(width) + bodyHeightForWidth(width);
}

void NavCategorySection::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  if (built_) applyWidth();
}

// Works from the stored full texts each time, so repeated resizing never shortens an already
// shortened text. A section 752 px wide has a title block of 560 px, the narrowest single row: the
// description gets 268 px and the name 186. From a block of 750 px on, the description stays at
// 360.
void NavCategorySection::applyWidth() {
  const int width = titleBlockWidth(this->width());
  const bool wide = titleBlockInOneRow(this->width());
  titleBlock_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  const QString text = description_->property("fullText").toString();
  if (wide) {
    const int limit = std::min(360, static_cast<int>(width * 0.48));
    description_->setWordWrap(false);
    description_->setMaximumWidth(limit);
    description_->setText(description_->fontMetrics().elidedText(text, Qt::ElideRight, limit));
    name_->setText(name_->fontMetrics().elidedText(full_->name, Qt::ElideRight, std::max(80, width / 3)));
  } else {
    description_->setWordWrap(true);
    // Lifts the limit the wide form set, or the wrapped text would stay as narrow as it was in the
    // row.
    description_->setMaximumWidth(QWIDGETSIZE_MAX);
    description_->setText(text);
    name_->setText(full_->name);
  }
}

void NavCategorySection::openMenu() {
  // The menu answers an index into this list, and the switch below relies on the same order, so an
  // entry added here shifts the cases.
  const std::vector<NavMenuEntry> entries = {{QStringLiteral("上移"), canMoveUp_},   {QStringLiteral("下移"), canMoveDown_},
                                             {QStringLiteral("打开文件夹"), true},   {QStringLiteral("复制分组"), true},
                                             {QStringLiteral("编辑分组"), true},     {QStringLiteral("删除分组"), true}};
  // The category as it is now, whatever redraw comes during the menu's
  // wait (the list holding it stays alive).
  const std::shared_ptr<const std::vector<NavCategory>> list = list_;
  const NavCategory& category = *full_;
  QPointer<NavCategorySection> self(this);
  const std::optional<int> chosen = session_->prompts().chooseMenu(menu_, menu_->rect(), entries);
  // A redraw during the wait may have removed this section, for instance when its category was
  // deleted. The members must not be used after that, so the pointer is tested before the switch.
  if (!chosen || !self || !entries[static_cast<std::size_t>(*chosen)].enabled) return;
  switch (*chosen) {
    case 0: session_->moveNavCategory(category.id, -1); break;
    case 1: session_->moveNavCategory(category.id, 1); break;
    case 2: session_->openNavCategoryFolder(menu_, category); break;
    case 3: session_->duplicateNavCategory(menu_, category); break;
    case 4: session_->promptEditNavCategory(menu_, category); break;
    case 5: session_->promptDeleteNavCategory(menu_, category); break;
    default: break;
  }
}

void NavCategorySection::activate(NavTile* tile, NavTile::Part part) {
  // A copy, because the tile may be given another link while the menu waits.
  const NavItem item = tile->item();
  // The lists stay alive through the menu's wait, whatever redraw comes.
  const std::shared_ptr<const std::vector<NavCategory>> list = list_;
  const NavCategory& category = *full_;
  switch (part) {
    case NavTile::Part::body: session_->openNavItem(tile, item); return;
    case NavTile::Part::star: session_->toggleNavItemFavorite(item); return;
    case NavTile::Part::copy: session_->copyNavItemLink(tile, item); return;
    case NavTile::Part::more: break;
  }
  // The order must match the cases of the switch below. Whether the two move entries are enabled
  // is read here, before the wait.
  const std::vector<NavMenuEntry> entries = {
      {QStringLiteral("上移"), tile->canMoveEarlier()}, {QStringLiteral("下移"), tile->canMoveLater()},
      {QStringLiteral("打开链接"), true},               {QStringLiteral("定位文件"), true},
      {QStringLiteral("复制一份"), true},               {QStringLiteral("复制链接"), true},
      {QStringLiteral("编辑"), true},                   {QStringLiteral("删除"), true}};
  QPointer<NavTile> guard(tile);
  const std::optional<int> chosen =
      session_->prompts().chooseMenu(tile, tile->partRect(NavTile::Part::more), entries);
  if (!chosen || !entries[static_cast<std::size_t>(*chosen)].enabled) return;
  QWidget* context = guard ? static_cast<QWidget*>(guard.data()) : static_cast<QWidget*>(this);
  switch (*chosen) {
    case 0: session_->moveNavItem(category.id, -1, item.id); break;
    case 1: session_->moveNavItem(category.id, 1, item.id); break;
    case 2: session_->openNavItem(context, item); break;
    case 3: session_->revealNavItemFile(context, item); break;
    case 4: session_->duplicateNavItem(context, category.id, item); break;
    case 5: session_->copyNavItemLink(context, item); break;
    case 6: session_->promptEditNavItem(context, category, item); break;
    case 7: session_->promptDeleteNavItem(context, item); break;
    default: break;
  }
}

// --- page ---

NavigatorPage::NavigatorPage(NavigatorRouteSession* session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("navigatorPage"));
  setStyleSheet(kPageStyle);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 12, 0);
  layout->setSpacing(10);

  auto* toolbar = new QWidget(this);
  toolbar->setObjectName(QStringLiteral("navigator-toolbar-region"));
  toolbarLayout_ = new QBoxLayout(QBoxLayout::TopToBottom, toolbar);
  toolbarLayout_->setContentsMargins(0, 0, 8, 0);
  toolbarLayout_->setSpacing(10);
  search_ = new QLineEdit(toolbar);
  search_->setObjectName(QStringLiteral("navigator-toolbar-search"));
  search_->setPlaceholderText(NavigatorTexts::searchHint);
  search_->setClearButtonEnabled(true);
  search_->addAction(searchIcon(), QLineEdit::LeadingPosition);
  search_->setMinimumHeight(34);
  auto* actions = new QWidget(toolbar);
  actions->setObjectName(QStringLiteral("navigator-toolbar-actions"));
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(8);
  favoritesChip_ = new QPushButton(NavigatorTexts::favoritesOnly, actions);
  favoritesChip_->setObjectName(QStringLiteral("navFavoritesChip"));
  favoritesChip_->setCheckable(true);
  favoritesChip_->setStyleSheet(QStringLiteral("QPushButton{border-radius:14px;padding:5px 12px;}"
                                               "QPushButton:checked{background:#E8F0FC;border:1px solid #2D68C4;color:#2D68C4;}"));
  newLink_ = new QPushButton(QStringLiteral("+ ") + NavigatorTexts::newLink, actions);
  newLink_->setObjectName(QStringLiteral("navNewLink"));
  newLink_->setProperty("filled", true);
  newCategory_ = new QPushButton(NavigatorTexts::newCategory, actions);
  newCategory_->setObjectName(QStringLiteral("navNewCategory"));
  import_ = new QPushButton(NavigatorTexts::importLinks, actions);
  import_->setObjectName(QStringLiteral("navImport"));
  for (QPushButton* b : {favoritesChip_, newLink_, newCategory_, import_}) b->setCursor(Qt::PointingHandCursor);
  actionRow->addWidget(favoritesChip_);
  actionRow->addWidget(newLink_);
  actionRow->addWidget(newCategory_);
  actionRow->addWidget(import_);
  actionRow->addStretch(1);
  toolbarLayout_->addWidget(search_, 1);
  toolbarLayout_->addWidget(actions);
  layout->addWidget(toolbar);

  importBar_ = new QFrame(this);
  importBar_->setObjectName(QStringLiteral("navImportProgress"));
  importBar_->setStyleSheet(QStringLiteral(
      "QFrame#navImportProgress{background:#F3F7FD;border:1px solid #C9D8EE;border-radius:8px;}"
      "QFrame#navImportProgress QLabel{border:none;background:transparent;}"));
  auto* importRow = new QHBoxLayout(importBar_);
  importRow->setContentsMargins(12, 6, 8, 6);
  importRow->setSpacing(10);
  importLabel_ = new QLabel(importBar_);
  importLabel_->setObjectName(QStringLiteral("navImportProgressText"));
  importProgress_ = new QProgressBar(importBar_);
  importProgress_->setTextVisible(false);
  importProgress_->setFixedHeight(6);
  importCancel_ = new QPushButton(NavigatorTexts::cancelImport, importBar_);
  importCancel_->setObjectName(QStringLiteral("navImportCancel"));
  importCancel_->setCursor(Qt::PointingHandCursor);
  importRow->addWidget(importLabel_);
  importRow->addWidget(importProgress_, 1);
  importRow->addWidget(importCancel_);
  importBar_->hide();
  layout->addWidget(importBar_);

  tagRow_ = new QWidget(this);
  tagRow_->setObjectName(QStringLiteral("navTagRow"));
  tagFlow_ = new FlowLayout(tagRow_, 8);
  tagRow_->hide();
  layout->addWidget(tagRow_);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("navigatorScroll"));
  // The body takes the width of the view, so sections wrap their tiles to it and no horizontal
  // scrolling is needed.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body_ = new QWidget(scroll_);
  body_->setObjectName(QStringLiteral("navigatorBody"));
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(0, 0, 8, 20);
  bodyLayout_->setSpacing(14);
  emptyCard_ = new QFrame(body_);
  emptyCard_->setObjectName(QStringLiteral("navEmptyCard"));
  markAsCard(emptyCard_);
  auto* emptyLayout = new QVBoxLayout(emptyCard_);
  emptyLayout->setContentsMargins(24, 24, 24, 24);
  emptyLayout->setSpacing(8);
  emptyTitle_ = new QLabel(emptyCard_);
  emptyTitle_->setProperty("cardTitle", true);
  emptyMessage_ = new QLabel(emptyCard_);
  emptyMessage_->setProperty("muted", true);
  emptyMessage_->setWordWrap(true);
  emptyButton_ = new QPushButton(emptyCard_);
  emptyButton_->setObjectName(QStringLiteral("navEmptyButton"));
  emptyButton_->setProperty("filled", true);
  emptyLayout->addWidget(emptyTitle_);
  emptyLayout->addWidget(emptyMessage_);
  emptyLayout->addWidget(emptyButton_, 0, Qt::AlignLeft);
  emptyCard_->hide();
  bodyLayout_->addWidget(emptyCard_);
  // Takes up the space left over, so a few short sections stay at the top rather than being
  // stretched. rebuild() inserts the sections ahead of it and of the empty card.
  bodyLayout_->addStretch(1);
  scroll_->setWidget(body_);
  layout->addWidget(scroll_, 1);
  // Sections are built as they come into view: on a scroll, and when the
  // view or the body changes size.
  body_->installEventFilter(this);
  scroll_->viewport()->installEventFilter(this);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &NavigatorPage::buildSectionsInView);

  hoverTimer_ = session_->shell().makeTimer();

  // The field edits the shell's shared search: the redraw that follows
  // filters this page (and the other pages that use the query).
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Writes only a different text, which ends the round trip when rebuild() copies the shared
    // text back into this field.
    if (QLineEdit* shared = session_->shell().searchField(); shared && shared->text() != text) shared->setText(text);
  });
  connect(favoritesChip_, &QPushButton::toggled, this, [this](bool on) {
    // The test skips a toggle that already agrees with the session's state, so it does not set the
    // same value again.
    if (on != session_->pageState().favoritesOnly) session_->setFavoritesOnly(on);
  });
  connect(newLink_, &QPushButton::clicked, this, [this] { session_->promptCreateNavItem(newLink_, std::nullopt); });
  connect(newCategory_, &QPushButton::clicked, this, [this] { session_->promptCreateNavCategory(newCategory_); });
  connect(import_, &QPushButton::clicked, this, [this] { session_->promptImportNavItems(import_); });
  connect(importCancel_, &QPushButton::clicked, session_, &NavigatorRouteSession::cancelImport);
  connect(session_, &NavigatorRouteSession::importProgressChanged, this, &NavigatorPage::showImportProgress);
  connect(emptyButton_, &QPushButton::clicked, this, [this] {
    if (emptyIsNoCategories_) {
      session_->promptCreateNavCategory(emptyButton_);
    } else {
      session_->clearFilters();
    }
  });
  connect(&session_->icons(), &NavIconService::iconCached, this, [this](const QString& path) {
    // Several links can share one icon path, so the search goes on after a match. A tile not yet
    // built needs no repaint, as it reads the file when it is first painted.
    for (NavCategorySection* section : sectionOrder_) {
      for (NavTile* tile : section->builtTiles()) {
        if (tile->iconPath() == path) tile->update();
      }
    }
  });
  applyToolbarWidth();
  showImportProgress();
}

NavigatorPage::~NavigatorPage() = default;

// Without progress the bar is hidden and the import button enabled; during an import the button is
// disabled, so a second one cannot be started from it.
void NavigatorPage::showImportProgress() {
  const std::optional<NavigatorRouteSession::ImportProgress>& progress = session_->importProgress();
  import_->setEnabled(!progress);
  importBar_->setVisible(progress.has_value());
  if (!progress) return;
  importLabel_->setText(NavigatorTexts::importProgress(progress->handled, progress->total));
  // A range of 0 to 0 would turn the bar into a moving busy indicator, so an import with a total
  // of 0 uses 0 to 1.
  importProgress_->setRange(0, std::max(1, progress->total));
  importProgress_->setValue(progress->handled);
  importCancel_->setEnabled(!progress->cancelling);
}

void NavigatorPage::refresh() { syncWithState(session_->shell().controller().state()); }

void NavigatorPage::syncWithState(const WorkspaceState& state) {
  // The lists are compared by address and the rest by value, which makes the test cheap however
  // many links there are.
  Inputs inputs{state.navSpaces.get(), state.navCategories.get(), state.activeNavSpaceId,
                session_->shell().searchQuery(), state.storage.path, session_->pageState()};
  if (lastInputs_ && *lastInputs_ == inputs) return;
  // The inputs are remembered below even when the redraw throws, so a state that fails is logged
  // once and not tried again until something in it changes.
  try {
    rebuild(state);
  } catch (const std::exception& error) {
    DiagnosticLog::error(QStringLiteral("navigation.page_redraw_failed"), QString::fromUtf8(error.what()));
  }
  // The build asks for section anchors: what it leaves is what the next
  // redraw compares with.
  inputs.pageState = session_->pageState();
  lastInputs_ = inputs;
}

void NavigatorPage::rebuild(const WorkspaceState& state) {
  // Comes first, so that the tiles painted after this redraw check their icon files on disk again.
  session_->icons().newGeneration();
  const NavigatorPageState& page = session_->pageState();
  if (QLineEdit* shared = session_->shell().searchField(); shared && search_->text() != shared->text()) {
    // Blocked because this text comes from the shared field and must not be sent back to it as if
    // the user had typed it.
    const QSignalBlocker block(search_);
    search_->setText(shared->text());
  }
  if (favoritesChip_->isChecked() != page.favoritesOnly) {
    const QSignalBlocker block(favoritesChip_);
    favoritesChip_->setChecked(page.favoritesOnly);
  }

  const NavSpace* space = currentNavSpaceIn(*state.navSpaces, state.activeNavSpaceId);
  // The sections point into this list (and keep it alive): no link is
  // copied for the page.
  const std::shared_ptr<const std::vector<NavCategory>> list = state.navCategories;
  const std::vector<const NavCategory*> spaceCategories =
      space ? categoryPointersForNavSpace(*list, *space) : std::vector<const NavCategory*>();
  // The tags come from all categories of the space before filtering, so choosing one tag does not
  // make the other chips disappear.
  rebuildTags(availableNavigatorTags(spaceCategories));
  NavigatorFilter filter{session_->shell().searchQuery(), page.favoritesOnly, page.tagFilter};
  std::vector<NavVisibleCategory> visible = visibleNavigatorPlaces(spaceCategories, filter);

  // The empty cards.
  if (spaceCategories.empty()) {
    emptyIsNoCategories_ = true;
    emptyTitle_->setText(NavigatorTexts::noCategoriesTitle);
    emptyMessage_->setText(NavigatorTexts::noCategoriesMessage);
    emptyButton_->setText(NavigatorTexts::newCategory);
  } else {
    emptyIsNoCategories_ = false;
    emptyTitle_->setText(NavigatorTexts::noMatchesTitle);
    emptyMessage_->setText(NavigatorTexts::noMatchesMessage);
    emptyButton_->setText(NavigatorTexts::clearFilters);
  }
  // One card serves both cases, a space without categories and a filter without matches;
  // emptyIsNoCategories_ tells its button which action to take.
  emptyCard_->setVisible(visible.empty());

  // Sections by category id.
  QSet<QString> inSpace;
  for (const NavCategory* category : spaceCategories) inSpace.insert(category->id);
  // Only sections whose category has left the space are deleted. A section that is merely filtered
  // out stays in sections_, so it returns with its widgets. deleteLater() keeps a removed one
  // alive until control is back in the event loop, which the loop over the old sectionOrder_ below
  // depends on.
  for (auto it = sections_.begin(); it != sections_.end();) {
    if (!inSpace.contains(it.key())) {
      it.value()->hide();
      it.value()->deleteLater();
      it = sections_.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<NavCategorySection*> order;
  const int lastPlace = static_cast<int>(spaceCategories.size()) - 1;
  for (NavVisibleCategory& shown : visible) {
    const NavCategory* category = spaceCategories[static_cast<std::size_t>(shown.place)];
    NavCategorySection* section = sections_.value(category->id);
    if (!section) {
      section = new NavCategorySection(session_, this, body_);
      section->hide();
      sections_.insert(category->id, section);
    }
    session_->noteSectionAnchor(category->id);
    // The places count all categories of the space, so with a filter on, the first visible section
    // can still move up if a hidden one stands before it.
    section->update(list, category, std::move(shown.items), shown.place > 0, shown.place < lastPlace,
                    page.collapsedCategoryIds.contains(category->id), state.storage.path);
    order.push_back(section);
  }
  // An unchanged order leaves the layout alone, so a new title or a toggled star does not take
  // every section out and put it back.
  if (order != sectionOrder_) {
    for (NavCategorySection* section : sectionOrder_) {
      bodyLayout_->removeWidget(section);
      section->hide();
    }
    int at = 0;
    for (NavCategorySection* section : order) {
      // Counting from 0 places the sections ahead of the empty card and the stretch, which stay at
      // the end of the layout.
      bodyLayout_->insertWidget(at++, section);
      section->show();
    }
    sectionOrder_ = order;
  }
  // Needed even when the order is the same, since new link counts or a collapsed section change
  // the heights and can bring others into view.
  buildSectionsInView();
}

bool NavigatorPage::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == body_ || watched == scroll_->viewport()) && event->type() == QEvent::Resize) buildSectionsInView();
  return QWidget::eventFilter(watched, event);
}

int NavigatorPage::sectionChromeHeight(int width) const {
  const bool wide = titleBlockInOneRow(width);
  // Indexed by the form of the header, 0 for stacked and 1 for one row, because the two differ in
  // height. A height of 0 means that form has not been measured.
  if (chrome_[wide].height > 0) return chrome_[wide].height;
  // Before any section was measured: margins, spacing and the buttons' row
  // (wide), or the name, description and badges stacked (narrow).
  const int line = fontMetrics().lineSpacing();
  // The 40 px are the section's margins, 14 and 16, and the spacing of 10 between header and body.
  // With a text line of 16 px the estimate is 40 + 32 = 72 for one row and 40 + 48 + 24 = 112
  // stacked.
  return wide ? 40 + std::max(32, line + 8) : 40 + 3 * line + 24;
}

void NavigatorPage::buildSectionsInView() {
  // Building a section can resize the body, and the event filter would then call this again in the
  // middle of the loops below.
  if (buildingSections_ || sectionOrder_.empty()) return;
  const QScopedValueRollback guard(buildingSections_, true);
  const int top = scroll_->verticalScrollBar()->value();
  const int bottom = top + scroll_->viewport()->height();
  const QMargins margins = bodyLayout_->contentsMargins();
  const int width = std::max(0, body_->width() - margins.left() - margins.right());
  // A built section measures the header the others are estimated with, at
  // this width (a narrow header wraps with the width).
  const bool wide = titleBlockInOneRow(width);
  auto measure = [&](NavCategorySection* section) {
    const int chrome = section->chromeHeightForWidth(width);
    if (chrome <= 0) return;
    const bool changed = chrome != chrome_[wide].height;
    chrome_[wide] = {width, chrome};
    // The unbuilt sections are asked for their size again only when the measured height differs,
    // so measuring an equal header causes no further layout work.
    if (!changed) return;
    for (NavCategorySection* other : sectionOrder_) {
      if (!other->isBuilt()) other->updateGeometry();
    }
  };
  // A height measured at another width may be out of date, so the first built and visible section
  // is measured again before any estimate is used.
  if (chrome_[wide].width != width) {
    for (NavCategorySection* section : sectionOrder_) {
      if (section->isBuilt() && !section->isHidden()) {
        measure(section);
        break;
      }
    }
  }
  // The sections' places follow from their heights at the body's width
  // (the layout itself catches up only after the next layout pass).
  int y = margins.top();
  for (NavCategorySection* section : sectionOrder_) {
    if (section->isHidden()) continue;
    // The sections lie one below the other, so once one starts past the lower limit, all that
    // follow do too.
    if (y > bottom + kBuildAhead) break;
    // Builds a section when any part of it comes within 64 px of the view. Scrolled to 1000 in a
    // view of 600 px, these are the sections that end at 936 or below and start no lower than
    // 1664.
    if (!section->isBuilt() && y + section->heightForWidth(width) >= top - kBuildAhead) {
      section->ensureBuilt();
      measure(section);
    }
    // The height is asked for again after building, as the real one may differ from the estimate
    // that led here and moves all the sections below.
    y += section->heightForWidth(width) + bodyLayout_->spacing();
  }
  // The tiles follow the view in every built section (those scrolled away
  // give theirs back).
  for (NavCategorySection* section : sectionOrder_) {
    if (section->isBuilt()) section->placeTiles();
  }
}

void NavigatorPage::rebuildTags(const QStringList& tags) {
  const std::optional<QString> filter = session_->pageState().tagFilter;
  // Leaves the row alone when the tags and the chosen one are the same. The last test makes sure
  // that an empty list is skipped only if the row is already hidden.
  if (tags == shownTags_ && filter == shownTagFilter_ && (!tags.isEmpty() || tagRow_->isHidden())) return;
  shownTags_ = tags;
  shownTagFilter_ = filter;
  // The chips are made while the row is hidden and shown with it, in this
  // redraw: one layout pass for the row rather than one per chip (a chip
  // shown on its own in a shown row also asks the pointer's place). A
  // chip that had the focus loses it as a deleted one would, without it
  // moving on to the next widget.
  if (QWidget* focused = QApplication::focusWidget(); focused && tagRow_->isAncestorOf(focused)) {
    focused->clearFocus();
  }
  tagRow_->hide();
  while (QLayoutItem* item = tagFlow_->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      // Not deleted at once, because the click on one of these chips may be what led to this
      // redraw, and the chip is then still sending its signal. The layout item itself belongs to
      // the caller after takeAt().
      old->deleteLater();
    }
    delete item;
  }
  if (tags.isEmpty()) return;
  auto chip = [this](const QString& label, bool selected, std::optional<QString> tag) {
    auto* button = new QPushButton(label, tagRow_);
    button->setObjectName(QStringLiteral("navTagChip"));
    button->setCheckable(true);
    button->setChecked(selected);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [this, tag] { session_->chooseTag(tag); });
    tagFlow_->addWidget(button);
  };
  // This chip stands for no tag filter: it is checked when no tag is chosen, and a click on it
  // clears the choice.
  chip(NavigatorTexts::allTags, !filter.has_value(), std::nullopt);
  for (const QString& tag : tags) chip(QStringLiteral("#") + tag, filter == tag, tag);
  tagRow_->show();
}

QStringList NavigatorPage::tagChipLabels() const {
  QStringList out;
  if (tagRow_->isHidden()) return out;
  for (int i = 0; i < tagFlow_->count(); ++i) {
    if (auto* button = qobject_cast<QPushButton*>(tagFlow_->itemAt(i)->widget())) {
      // A checked chip is given in brackets, so with the tag "work" chosen the list holds
      // "[#work]".
      out.push_back(button->isChecked() ? QStringLiteral("[") + button->text() + QStringLiteral("]") : button->text());
    }
  }
  return out;
}

// The label must be the whole text of the chip, with the leading "#" for a tag; an unknown label
// gives null.
QPushButton* NavigatorPage::tagChip(const QString& label) const {
  for (int i = 0; i < tagFlow_->count(); ++i) {
    if (auto* button = qobject_cast<QPushButton*>(tagFlow_->itemAt(i)->widget()); button && button->text() == label) {
      return button;
    }
  }
  return nullptr;
}

std::vector<NavCategorySection*> NavigatorPage::shownSections() const { return sectionOrder_; }

bool NavigatorPage::toolbarIsWide() const { return toolbarLayout_->direction() == QBoxLayout::LeftToRight; }

void NavigatorPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyToolbarWidth();
}

void NavigatorPage::applyToolbarWidth() {
  // From 1040 px the search field and the buttons share a row; below that the buttons go under the
  // field.
  const bool wide = width() >= 1040;
  toolbarLayout_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// Answers false when the category has no section or a filter hides it, and the view then stays
// where it is.
bool NavigatorPage::scrollToSection(const QString& categoryId) {
  NavCategorySection* section = sections_.value(categoryId);
  if (!section || section->isHidden()) return false;
  buildSectionsUpTo(section);
  QScrollBar* bar = scroll_->verticalScrollBar();
  const int y = section->mapTo(body_, QPoint(0, 0)).y();
  const int target =
      std::clamp(y - static_cast<int>(scroll_->viewport()->height() * 0.04), bar->minimum(), bar->maximum());
  auto* animation = new QPropertyAnimation(bar, "value", this);
  animation->setDuration(240);
  animation->setEasingCurve(QEasingCurve::InOutCubic);
  animation->setStartValue(bar->value());
  animation->setEndValue(target);
  // The animation deletes itself when it ends. Each step changes the bar's value, so the sections
  // passed on the way are built and their tiles placed as in any scroll.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return true;
}

void NavigatorPage::buildSectionsUpTo(NavCategorySection* section) {
  // The sections above it are built, so the place scrolled to is where it
  // stays.
  for (NavCategorySection* each : sectionOrder_) {
    each->ensureBuilt();
    if (each == section) break;
  }
  // Building changes the sections' heights, and the callers read positions right after this, so
  // the layout is brought up to date here rather than in the next event.
  body_->layout()->activate();
}

void NavigatorPage::tileHovered(NavTile* tile, bool inside) {
  if (!inside) {
    // A leave counts only for the tile that is being tracked, so a late one from a former tile
    // does not cancel the tooltip of the current one.
    if (hoverTile_ == tile) {
      hoverTimer_->stop();
      hoverTile_ = nullptr;
      pendingTooltip_.clear();
      QToolTip::hideText();
    }
    return;
  }
  hoverTile_ = tile;
  pendingTooltip_ = tile->tooltipText();
  QPointer<NavTile> target(tile);
  hoverTimer_->start(250, false, [this, target] {
    // Within the 250 ms the tile may have been deleted or the pointer may have moved to another
    // one, so both are checked before the text is shown under the middle of the tile.
    if (!target || target != hoverTile_ || pendingTooltip_.isEmpty()) return;
    QToolTip::showText(target->mapToGlobal(QPoint(target->width() / 2, target->height())), pendingTooltip_, target);
  });
}

QString NavigatorPage::pendingTooltip() const { return hoverTile_ ? pendingTooltip_ : QString(); }
