/*
 * Shows password entries and vaults as scrolling lists of painted cards, and turns clicks and
 * drags into signals. A view creates its model and its delegate; the delegate fetches a prepared
 * row from the model and paints it. The delegate's static rectangle functions serve both painting
 * and hit tests, so a button is clicked where it is drawn. Entry rows are made on demand from a
 * shared listing and an order of indices, while vault rows are handed over complete. The views do
 * not change the data themselves: they emit a request, and new content arrives through
 * setListing() or setRows().
 */
#include "features/passwords/presentation/password_lists.h"

#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "features/passwords/application/passwords_queries.h"
#include "shell/api/app_theme.h"

namespace {

const QColor kBorder(0xDD, 0xE3, 0xEA);
const QColor kAccent = QColor::fromRgba(app_theme::kAccent);
const QColor kSelectedFill(0xEE, 0xF4, 0xFD);
const QColor kText = QColor::fromRgba(app_theme::kDefaultText);
const QColor kMuted = QColor::fromRgba(app_theme::kMutedText);
const QColor kChipFill(0xEE, 0xF3, 0xF9);

// Works on a copy and needs a base font sized in points, since pointSizeF() is -1 for one sized in
// pixels. A 10 pt base with factor 0.9 gives 9 pt; bold is set either way, so false also removes
// it from a bold base.
QFont scaled(const QFont& base, double factor, bool bold) {
  QFont font = base;
  font.setPointSizeF(base.pointSizeF() * factor);
  font.setBold(bold);
  return font;
}

void drawCard(QPainter* painter, const QRect& rect, bool selected) {
  QPainterPath path;
  // The half-pixel inset centres a pen of width 1 on whole pixels: for a rectangle from 0 to 100
  // the line runs at 0.5 and covers 0 to 1. The pen of 1.5 reaches a quarter pixel beyond the
  // rectangle, which the callers' one-pixel card inset leaves room for.
  path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter->fillPath(path, selected ? kSelectedFill : QColor(Qt::white));
  painter->setPen(QPen(selected ? kAccent : kBorder, selected ? 1.5 : 1.0));
  painter->drawPath(path);
}

// A rounded chip at (x, y) of the text; answers its width.
int drawChip(QPainter* painter, int x, int y, int height, const QString& text, const QFont& font, const QColor& fill,
             const QColor& color, int maxWidth) {
  const QFontMetrics metrics(font);
  const int padding = 6;
  // The text gets what the padding leaves: a maxWidth of 42 leaves 30. max() keeps a narrow chip
  // from passing a negative width.
  const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0, maxWidth - 2 * padding));
  const int width = std::min(maxWidth, metrics.horizontalAdvance(shown) + 2 * padding);
  // An empty text gives 0 + 12 = 12, which means there is nothing to show: no chip is painted and
  // the answer is 0.
  if (width <= 2 * padding) return 0;
  const QRect chip(x, y, width, height);
  QPainterPath path;
  path.addRoundedRect(QRectF(chip), 6, 6);
  painter->fillPath(path, fill);
  painter->setFont(font);
  painter->setPen(color);
  painter->drawText(chip, Qt::AlignCenter, shown);
  return width;
}

void drawMenuButton(QPainter* painter, const QRect& rect, bool selected) {
  QPainterPath path;
  path.addRoundedRect(QRectF(rect), 8, 8);
  painter->fillPath(path, selected ? QColor(0xDC, 0xE7, 0xFA) : QColor(0xF1, 0xF4, 0xF8));
  painter->setPen(kMuted);
  const int cy = rect.center().y();
  painter->setBrush(kMuted);
  // Three dots, 5 apart: with the centre at x = 20 they sit at 15.5, 20.5 and 25.5, in the middle
  // of a pixel.
  for (int i = -1; i <= 1; ++i) painter->drawEllipse(QPointF(rect.center().x() + i * 5 + 0.5, cy + 0.5), 1.6, 1.6);
  // Without this reset, a later drawPath() on the same painter would fill its shape with the dot
  // colour.
  painter->setBrush(Qt::NoBrush);
}

}  // namespace

// --- entries ---

int PasswordEntryListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: an item has no children. Before the first setListing() there is no order and the
  // list counts as empty.
  return parent.isValid() || !order_ ? 0 : static_cast<int>(order_->size());
}

QVariant PasswordEntryListModel::data(const QModelIndex& index, int role) const {
  // The range test also catches an invalid index, whose row is -1.
  if (!order_ || index.row() < 0 || index.row() >= static_cast<int>(order_->size())) return {};
  // The order holds positions in the listing: with an order of {4, 0}, row 0 shows the listing's
  // entry 4.
  const PasswordEntry& entry = listing_->entry((*order_)[static_cast<std::size_t>(index.row())]).entry;
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return entry.title;
  if (role == Qt::UserRole) return entry.id;
  return {};
}

void PasswordEntryListModel::setListing(std::shared_ptr<const passwords_queries::PasswordsListing> listing,
                                        std::shared_ptr<const std::vector<std::uint32_t>> order,
                                        const QString& selectedId) {
  // Finds out whether the same ids stand in the same order. If so, a repaint is enough and the
  // view is spared a full reset. A missing order on either side counts as different, so the first
  // call resets.
  bool sameIds = order_ && order && order_->size() == order->size();
  for (std::size_t i = 0; sameIds && i < order->size(); ++i) {
    // Needs the old listing and order, so this loop must run before the members are replaced. A
    // non-null order must come with a non-null listing, which is used here without a check.
    const auto& was = listing_->entry((*order_)[i]);
    const auto& now = listing->entry((*order)[i]);
    // The address test skips the string comparison when both listings share the entry object.
    sameIds = &was == &now || was.entry.id == now.entry.id;
  }
  // Cached rows hold copies of the entry, its health and the selected flag. They are stale in both
  // branches, even when only the selection moved.
  made_.clear();
  if (!sameIds) {
    beginResetModel();
    listing_ = std::move(listing);
    order_ = std::move(order);
    selectedId_ = selectedId;
    endResetModel();
    return;
  }
  listing_ = std::move(listing);
  order_ = std::move(order);
  selectedId_ = selectedId;
  // An empty list has no last row to name, so nothing is emitted for it. Three rows report 0 to 2.
  if (!order_->empty()) emit dataChanged(index(0), index(static_cast<int>(order_->size()) - 1));
}

PasswordEntryRow PasswordEntryListModel::makeRow(std::size_t at) const {
  const std::size_t index = (*order_)[at];
  PasswordEntryRow row;
  // The listing keeps no password: a row paints none, and its actions read
  // the entry by id.
  row.entry = listing_->entry(index).entry;
  // healthAt() is asked with the listing index, like entry(), and not with the row number.
  const password_rules::PasswordHealth& health = listing_->healthAt(index);
  row.healthLabel = health.label;
  row.healthTone = health.tone;
  row.selected = row.entry.id == selectedId_;
  return row;
}

const PasswordEntryRow* PasswordEntryListModel::row(int i) const {
  // The pointer is for immediate use: setListing() drops the cached rows, and so does a later call
  // that finds the cache full.
  if (!order_ || i < 0 || i >= static_cast<int>(order_->size())) return nullptr;
  const auto found = made_.find(i);
  if (found != made_.end()) return &found->second;
  // Rows scrolled past are made again when they come back.
  constexpr std::size_t kKept = 512;
  // Empties the whole cache rather than the oldest row: asking for a 513th distinct row leaves
  // that row alone in it. The rows still on screen are made again at their next paint.
  if (made_.size() >= kKept) made_.clear();
  return &made_.emplace(i, makeRow(static_cast<std::size_t>(i))).first->second;
}

std::vector<PasswordEntryRow> PasswordEntryListModel::rows() const {
  // Builds copies of the complete list and bypasses the cache, so it neither evicts rows nor
  // returns pointers into it.
  std::vector<PasswordEntryRow> out;
  if (!order_) return out;
  out.reserve(order_->size());
  for (std::size_t i = 0; i < order_->size(); ++i) out.push_back(makeRow(i));
  return out;
}

QSize PasswordEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Falls back to 300 while the option carries no width yet. The height must stay the same for all
  // rows, because the view sets uniform item sizes.
  return {option.rect.width() > 0 ? option.rect.width() : 300, kRowHeight};
}

QRect PasswordEntryDelegate::menuButtonRect(const QRect& item) {
  // Expects the card, that is the item rectangle already inset by one pixel; painting and hit
  // tests both pass that. right() is the last pixel inside: a card 300 wide from 0 has right()
  // 299, so the button starts at 257 and ends at 284.
  return {item.right() - 14 - 28, item.top() + (item.height() - 28) / 2, 28, 28};
}

void PasswordEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The row comes from this exact model class. Through a proxy model the cast would give null and
  // nothing would be painted.
  const auto* model = qobject_cast<const PasswordEntryListModel*>(index.model());
  const PasswordEntryRow* row = model ? model->row(index.row()) : nullptr;
  if (!row) return;
  // Pen, brush, font and render hints change below. The early return comes before save(), so
  // save() and restore() stay paired.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect card = option.rect.adjusted(1, 1, -1, -1);
  drawCard(painter, card, row->selected);
  const QRect menu = menuButtonRect(card);
  drawMenuButton(painter, menu, row->selected);

  // The three lines sit at fixed offsets from the card's top: 12 to 34, 37 to 55 and 60 to 82. A
  // change to a line height or to kRowHeight must keep the last one inside the card.
  const int left = card.left() + 14;
  const int right = menu.left() - 10;
  const QFont base = option.font;
  // Line 1: title and the health pill.
  const QFont pillFont = scaled(base, 0.9, true);
  const QFontMetrics pillMetrics(pillFont);
  // Allows 16 beyond the text while drawChip() needs 12 for its padding, so the label is not
  // elided.
  const int pillWidth = pillMetrics.horizontalAdvance(row->healthLabel) + 16;
  const QRect pill(right - pillWidth, card.top() + 12, pillWidth, 22);
  const QColor tone = QColor::fromRgba(row->healthTone);
  QColor toneFill = tone;
  // A light tint of the label's own colour: 31 of 255 is about 12 percent opacity.
  toneFill.setAlpha(31);
  drawChip(painter, pill.left(), pill.top(), pill.height(), row->healthLabel, pillFont, toneFill, tone, pillWidth);
  const QFont titleFont = scaled(base, 1.05, true);
  painter->setFont(titleFont);
  painter->setPen(kText);
  // The title ends 8 pixels before the pill. In a very narrow list the difference turns negative,
  // and max() makes it 0.
  const QRect titleRect(left, card.top() + 12, std::max(0, pill.left() - 8 - left), 22);
  painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(titleFont).elidedText(row->entry.title, Qt::ElideRight, titleRect.width()));
  // Line 2: the account.
  const QFont small = scaled(base, 0.9, false);
  painter->setFont(small);
  painter->setPen(kMuted);
  const QString account =
      row->entry.account.trimmed().isEmpty() ? QStringLiteral("未填写账号") : row->entry.account;
  const QRect accountRect(left, card.top() + 37, std::max(0, right - left), 18);
  painter->drawText(accountRect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(small).elidedText(account, Qt::ElideRight, accountRect.width()));
  // Line 3: the chips (made for the painted rows only).
  int x = left;
  for (const QString& chip : passwords_queries::passwordEntryChips(row->entry)) {
    // The room shrinks from chip to chip: with 100 left, a chip of 52 plus the gap of 6 leaves 42,
    // and the next one is elided to fit. Below 24 the remaining chips are dropped.
    const int room = right - x;
    if (room < 24) break;
    x += drawChip(painter, x, card.top() + 60, 22, chip, small, kChipFill, kText, room) + 6;
  }
  painter->restore();
}

PasswordEntryListView::PasswordEntryListView(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("passwordEntryList"));
  model_ = new PasswordEntryListModel(this);
  setModel(model_);
  setItemDelegate(new PasswordEntryDelegate(this));
  // Lets the view measure one item for all of them, which holds because sizeHint() returns one
  // fixed height.
  setUniformItemSizes(true);
  setSpacing(5);
  // The highlighted card comes from the selectedId given to setListing(), so Qt's own selection
  // stays off and cannot disagree with it.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;}"));
}

// In viewport coordinates, so it moves with scrolling. It includes the one-pixel margin that
// painting takes off the card.
QRect PasswordEntryListView::rowRect(int row) const { return visualRect(model_->index(row)); }

void PasswordEntryListView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // The position at release decides which row is meant.
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  // The same inset as in paint(); without it the clickable button would be a pixel off the painted
  // one.
  const QRect item = visualRect(index).adjusted(1, 1, -1, -1);
  // The menu button is tested first and returns, so opening the menu does not also activate the
  // row. The point sent along is the button's bottom left corner on the screen, where a menu can
  // open beneath it.
  if (PasswordEntryDelegate::menuButtonRect(item).contains(event->position().toPoint())) {
    const QRect button = PasswordEntryDelegate::menuButtonRect(item);
    emit menuRequested(index.row(), viewport()->mapToGlobal(button.bottomLeft()));
    return;
  }
  emit rowActivated(index.row());
}

bool PasswordEntryListView::viewportEvent(QEvent* event) {
  // The button is painted and not a widget, so its tooltip has to be worked out from the position.
  // Returning true keeps the base class from handling the event too, and hideText() removes the
  // tip once the pointer rests elsewhere.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid() &&
        PasswordEntryDelegate::menuButtonRect(visualRect(index).adjusted(1, 1, -1, -1)).contains(help->pos())) {
      QToolTip::showText(help->globalPos(), QStringLiteral("条目操作"), viewport());
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QListView::viewportEvent(event);
}

// --- vaults ---

int PasswordVaultListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PasswordVaultListModel::data(const QModelIndex& index, int role) const {
  // row() does the range check, so an invalid index ends as an empty value.
  const PasswordVaultRow* r = row(index.row());
  if (!r) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return r->vault.name;
  if (role == Qt::UserRole) return r->vault.id;
  return {};
}

void PasswordVaultListModel::setRows(std::vector<PasswordVaultRow> rows) {
  // Replaces everything with a reset, without comparing ids as the entry model does. Pointers from
  // row() become invalid here, since they point into rows_.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

const PasswordVaultRow* PasswordVaultListModel::row(int i) const {
  return i >= 0 && i < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(i)] : nullptr;
}

QSize PasswordVaultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width() > 0 ? option.rect.width() : 200, kRowHeight};
}

QRect PasswordVaultDelegate::handleRect(const QRect& item) {
  // For a card 200 wide from 0, the handle covers 10 to 37 and the menu button 161 to 188. Like
  // the entry list's button, both expect the inset card.
  return {item.left() + 10, item.top() + (item.height() - 28) / 2, 28, 28};
}

QRect PasswordVaultDelegate::menuButtonRect(const QRect& item) {
  return {item.right() - 10 - 28, item.top() + (item.height() - 28) / 2, 28, 28};
}

void PasswordVaultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const PasswordVaultListModel*>(index.model());
  const PasswordVaultRow* row = model ? model->row(index.row()) : nullptr;
  if (!row) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect card = option.rect.adjusted(1, 1, -1, -1);
  drawCard(painter, card, row->selected);
  // The drag handle: a rounded square with a grip.
  const QRect handle = handleRect(card);
  QPainterPath handlePath;
  handlePath.addRoundedRect(QRectF(handle), 8, 8);
  QColor handleFill = kAccent;
  // The handle of the selected card gets more than twice the opacity, 46 against 20 of 255.
  handleFill.setAlpha(row->selected ? 46 : 20);
  painter->fillPath(handlePath, handleFill);
  painter->setPen(Qt::NoPen);
  painter->setBrush(row->selected ? kAccent : kMuted);
  // Draws the grip as three rows of two dots: with the centre at (24, 30) they fall at x = 22 and
  // 27 and at y = 25.5, 30.5 and 35.5.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 2; ++j) {
      painter->drawEllipse(QPointF(handle.center().x() - 2.5 + j * 5 + 0.5, handle.center().y() - 5 + i * 5 + 0.5), 1.4,
                           1.4);
    }
  }
  painter->setBrush(Qt::NoBrush);
  const QRect menu = menuButtonRect(card);
  drawMenuButton(painter, menu, row->selected);

  const int left = handle.right() + 10;
  const int width = std::max(0, menu.left() - 8 - left);
  const QFont base = option.font;
  const QFont nameFont = scaled(base, 1.0, true);
  const QFont small = scaled(base, 0.88, false);
  // A description of nothing but blanks counts as none, so it does not leave an empty line.
  const bool withDescription = !row->vault.description.trimmed().isEmpty();
  const int lineCount = withDescription ? 3 : 2;
  const int lineHeight = 18;
  // Centres the text block: in a card 70 high, three lines of 18 start 8 below the top and two
  // lines start 17 below it.
  int y = card.top() + (card.height() - lineCount * lineHeight) / 2;
  painter->setFont(nameFont);
  painter->setPen(kText);
  painter->drawText(QRect(left, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(nameFont).elidedText(row->vault.name, Qt::ElideRight, width));
  y += lineHeight;
  painter->setFont(small);
  painter->setPen(kMuted);
  if (withDescription) {
    // simplified() folds line breaks and runs of blanks into single spaces, so a description of
    // several lines fits on one.
    painter->drawText(QRect(left, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(row->vault.description.simplified(), Qt::ElideRight, width));
    y += lineHeight;
  }
  painter->drawText(QRect(left, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(small).elidedText(row->summary, Qt::ElideRight, width));
  painter->restore();
}

PasswordVaultListView::PasswordVaultListView(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("passwordVaultList"));
  model_ = new PasswordVaultListModel(this);
  setModel(model_);
  setItemDelegate(new PasswordVaultDelegate(this));
  setUniformItemSizes(true);
  setSpacing(4);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // Turns off the view's built-in item dragging; startRowDrag() starts the drags instead.
  setDragEnabled(false);
  setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;}"));
}

QRect PasswordVaultListView::rowRect(int row) const { return visualRect(model_->index(row)); }

int PasswordVaultListView::dropPositionAt(const QPoint& pos) const {
  // Answers a gap between rows, from 0 to count, not a row. With rows at y 4 to 53 and 62 to 111,
  // a y of 20 gives 0, 40 gives 1 because it is below the centre at 28, 57 between the rows gives
  // 1, and 200 gives 2. An empty list gives 0.
  const int count = model_->rowCount();
  for (int row = 0; row < count; ++row) {
    const QRect rect = rowRect(row);
    if (pos.y() < rect.top()) return row;
    if (pos.y() <= rect.bottom()) return pos.y() > rect.center().y() ? row + 1 : row;
  }
  return count;
}

void PasswordVaultListView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  // Cleared at each press, so a flag left over from an earlier drag cannot swallow the next
  // release.
  pressedOnHandle_ = false;
  if (event->button() == Qt::LeftButton && index.isValid() && dragAllowed_ &&
      PasswordVaultDelegate::handleRect(visualRect(index).adjusted(1, 1, -1, -1)).contains(pos)) {
    // The handle drags at once, without a hold or a distance.
    pressedOnHandle_ = true;
    // Does not return until the drag has ended, so the flag has to be set first. The base class
    // does not see this press.
    startRowDrag(index.row());
    return;
  }
  QListView::mousePressEvent(event);
}

void PasswordVaultListView::startRowDrag(int row) {
  auto* payload = new QMimeData();
  // Carries the row number as decimal text, "3" for row 3, which dropEvent() parses again. The
  // QDrag takes ownership of the payload.
  payload->setData(kDragMimeType, QByteArray::number(row));
  auto* drag = new QDrag(this);
  drag->setMimeData(payload);
  const QRect rect = rowRect(row);
  // The dragged row on a transparent surface, without its outer spacing.
  QPixmap image(rect.size() * devicePixelRatioF());
  // The image is sized in device pixels, and the ratio lets the delegate keep painting in logical
  // ones: at ratio 2 a row of 300 by 70 gets 600 by 140.
  image.setDevicePixelRatio(devicePixelRatioF());
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the finished image is handed to the drag.
    QPainter painter(&image);
    QStyleOptionViewItem option;
    // Fills in the font and palette the view would use, so the dragged picture matches the row.
    // The rectangle then moves to (0, 0), because the image has its own origin.
    initViewItemOption(&option);
    option.rect = QRect(QPoint(0, 0), rect.size());
    itemDelegate()->paint(&painter, option, model_->index(row));
  }
  drag->setPixmap(image);
  // Puts the pointer on the handle, where the drag began, so the picture does not jump.
  drag->setHotSpot(QPoint(PasswordVaultDelegate::handleRect(QRect(QPoint(0, 0), rect.size())).center()));
  draggedRow_ = row;
  // Runs its own event loop: the move and drop events, and with them reorderRequested, are handled
  // before it returns. The rows may have been replaced by then, so row and rect should not be used
  // below.
  drag->exec(Qt::MoveAction);
  draggedRow_.reset();
  // A cancelled drag may end without a drop on this view, so the line is cleared here as well.
  dropIndicator_.reset();
  viewport()->update();
}

void PasswordVaultListView::mouseReleaseEvent(QMouseEvent* event) {
  // Belongs to a press on the handle; passed on, it could activate the row or open its menu.
  if (pressedOnHandle_) {
    pressedOnHandle_ = false;
    return;
  }
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return;
  const QRect item = visualRect(index).adjusted(1, 1, -1, -1);
  const QRect button = PasswordVaultDelegate::menuButtonRect(item);
  if (button.contains(pos)) {
    emit menuRequested(index.row(), viewport()->mapToGlobal(button.bottomLeft()));
    return;
  }
  emit rowActivated(index.row());
}

void PasswordVaultListView::dragEnterEvent(QDragEnterEvent* event) {
  // Takes this view's own rows only. A drag from another widget or program has a different source,
  // and its row number would mean nothing here.
  if (event->source() == this && event->mimeData()->hasFormat(kDragMimeType)) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return;
  }
  event->ignore();
}

void PasswordVaultListView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() != this || !event->mimeData()->hasFormat(kDragMimeType)) {
    event->ignore();
    return;
  }
  // Recomputed on every move, and paintEvent() draws the line from it, hence the update().
  dropIndicator_ = dropPositionAt(event->position().toPoint());
  viewport()->update();
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void PasswordVaultListView::dragLeaveEvent(QDragLeaveEvent* event) {
  dropIndicator_.reset();
  viewport()->update();
  event->accept();
}

void PasswordVaultListView::dropEvent(QDropEvent* event) {
  // Cleared before the checks, so the refused drops below do not leave the line behind either.
  dropIndicator_.reset();
  viewport()->update();
  if (event->source() != this || !event->mimeData()->hasFormat(kDragMimeType)) {
    event->ignore();
    return;
  }
  bool ok = false;
  const int oldPosition = event->mimeData()->data(kDragMimeType).toInt(&ok);
  // A payload that is not a number is refused rather than read as row 0.
  if (!ok) {
    event->ignore();
    return;
  }
  const int dropPosition = dropPositionAt(event->position().toPoint());
  // Nothing moves in the model here: the state's new order redraws the list.
  event->setDropAction(Qt::MoveAction);
  event->accept();
  // The gap is counted with the dragged row still in place: of three rows, moving the first to the
  // end emits (3, 0). A drop on the row's own place is emitted too, as (0, 0) or (1, 0) for row 0.
  emit reorderRequested(dropPosition, oldPosition);
}

void PasswordVaultListView::paintEvent(QPaintEvent* event) {
  // The rows go first, so that the line lies on top of them.
  QListView::paintEvent(event);
  if (!dropIndicator_) return;
  const int count = model_->rowCount();
  int y = 2;
  if (count > 0) {
    // The line sits 2 pixels above the row that follows the gap, so a row top of 62 gives y = 60.
    // The gap after the last row has no such row and uses the last bottom plus 2. An empty list
    // keeps y = 2.
    y = *dropIndicator_ < count ? rowRect(*dropIndicator_).top() - 2 : rowRect(count - 1).bottom() + 2;
  }
  QPainter painter(viewport());
  painter.setPen(QPen(kAccent, 2));
  painter.drawLine(8, y, viewport()->width() - 8, y);
}

bool PasswordVaultListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    // Tests the inset card, as the click handling does, so the tip appears exactly where a click
    // would open the menu.
    if (index.isValid() &&
        PasswordVaultDelegate::menuButtonRect(visualRect(index).adjusted(1, 1, -1, -1)).contains(help->pos())) {
      QToolTip::showText(help->globalPos(), QStringLiteral("密码库操作"), viewport());
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QListView::viewportEvent(event);
}
