/*
 * Shows one resource table with fixed row heights and reports clicks on its action column.
 * showTable moves the table into the model, whose reset makes the view read it again, then assigns
 * the delegates and sets the column widths. The model supplies text and tooltips, while the two
 * delegates paint the note and action cells over the style's own background. A click is reported
 * as a row number and a global position, so the number only means something until the next
 * showTable.
 */
#include "features/resources/presentation/resource_table_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>

namespace {

constexpr int kRowHeight = 46;
constexpr int kNoteWidth = 260;
constexpr int kActionWidth = 84;

// The cell's background and frame as the style draws them, without text.
void paintBackground(QPainter* painter, QStyleOptionViewItem option) {
  // The option is a by-value copy, so clearing it here leaves the caller's text alone. With no
  // text or icon, the style paints just the cell's background and the style sheet's bottom border.
  option.text.clear();
  option.icon = QIcon();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
}

// At most two lines of the note, the second cut with an ellipsis.
class NoteDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Lets QTextLayout break the note at the cell's inner width, takes up to two lines as strings
  // and draws them itself, since the view has word wrap switched off.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    paintBackground(painter, opt);
    const QRect area = option.rect.adjusted(8, 4, -8, -4);
    const QFontMetrics metrics(option.font);
    QTextLayout layout(text, option.font);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    for (int n = 0; n < 2; ++n) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(area.width());
      const int start = line.textStart();
      const int length = line.textLength();
      consumed = start + length;
      lines << text.mid(start, length).trimmed();
    }
    layout.endLayout();
    // Text is left over after the second line, so that line is joined with the whole remainder and
    // elided back to the width. For example, lines of 40 and 38 characters in a 120-character note
    // leave consumed at 78, and everything from 78 on is appended before the cut.
    if (consumed < text.size() && !lines.isEmpty()) {
      lines.last() = metrics.elidedText(lines.last() + text.mid(consumed), Qt::ElideRight, area.width());
    }
    painter->save();
    painter->setPen(option.palette.color(QPalette::Text));
    const int lineHeight = metrics.lineSpacing();
    // Centres the block of lines. A 46-pixel row leaves an area 38 high, so with a line spacing of
    // 16 one line starts 11 pixels down and two lines start 3 down.
    int y = area.top() + (area.height() - lineHeight * static_cast<int>(lines.size())) / 2;
    for (const QString& line : lines) {
      painter->drawText(QRect(area.left(), y, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += lineHeight;
    }
    painter->restore();
  }
};

// The row's action: a rounded "⋯" button, or the text button of the text.
class ActionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    paintBackground(painter, opt);
    // An empty label is the model's sign for a menu action and selects the "⋯" button; other text
    // is drawn as a text button sized to fit it.
    const QString label = index.data(Qt::DisplayRole).toString();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(option.font);
    const int width = label.isEmpty() ? 30 : metrics.horizontalAdvance(label) + 20;
    const QRect button(option.rect.left() + 8, option.rect.center().y() - 14, width, 28);
    // The hover state belongs to the cell, not to the painted button, which matches the click
    // handler: it too accepts the whole cell.
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    if (label.isEmpty()) {
      painter->setPen(QColor(0xDD, 0xE3, 0xEA));
      painter->setBrush(hovered ? QColor(0xF0, 0xF4, 0xFA) : QColor(Qt::white));
      painter->drawRoundedRect(button, 6, 6);
      painter->setPen(QColor(0x1F, 0x29, 0x33));
      painter->drawText(button, Qt::AlignCenter, QStringLiteral("⋯"));
    } else {
      if (hovered) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xE8, 0xF0, 0xFC));
        painter->drawRoundedRect(button, 6, 6);
      }
      painter->setPen(QColor(0x2D, 0x68, 0xC4));
      painter->drawText(button, Qt::AlignCenter, label);
    }
    painter->restore();
  }
};

QString actionTooltip(ResourceRowAction action) {
  switch (action) {
    case ResourceRowAction::entityMenu:
      return QStringLiteral("操作");
    case ResourceRowAction::portPlanMenu:
      return QStringLiteral("端口规划操作");
    case ResourceRowAction::redisPlanMenu:
      return QStringLiteral("Redis DB规划操作");
    // No tooltip here, as the button already shows its action as text.
    case ResourceRowAction::release:
      break;
  }
  return QString();
}

}  // namespace

// The reset invalidates every index handed out before, so none may be kept across this call.
void ResourceTableModel::setTable(ResourceTable table) {
  beginResetModel();
  table_ = std::move(table);
  endResetModel();
}

// A valid parent is a cell, and cells of this flat table have no children.
int ResourceTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int ResourceTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.columns.size());
}

QVariant ResourceTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ResourceTableRow& row = table_.rows[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  if (role == Qt::DisplayRole) {
    if (column == actionColumn()) {
      return table_.action == ResourceRowAction::release ? QStringLiteral("释放") : QString();
    }
    // value() gives an empty string past the end, so a row with fewer cells than columns shows
    // blanks.
    return row.cells.value(column);
  }
  if (role == Qt::ToolTipRole) {
    if (column == table_.noteColumn && !row.note.isEmpty()) return row.note;
    if (column == actionColumn()) return actionTooltip(table_.action);
  }
  return {};
}

QVariant ResourceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return table_.columns.value(section);
  return {};
}

Qt::ItemFlags ResourceTableModel::flags(const QModelIndex& index) const {
  // Without the selectable and editable flags the cells stay read-only whatever the view's
  // settings.
  return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// The model and delegates are children of the view because setModel and setItemDelegateForColumn
// do not take ownership.
ResourceTableView::ResourceTableView(QWidget* parent)
    : QTableView(parent),
      model_(new ResourceTableModel(this)),
      noteDelegate_(new NoteDelegate(this)),
      actionDelegate_(new ActionDelegate(this)) {
  setModel(model_);
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::NoFocus);
  setShowGrid(false);
  setWordWrap(false);
  setMouseTracking(true);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  verticalHeader()->hide();
  // Fixed row heights keep a redraw of many rows from measuring each one.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setMinimumSectionSize(60);
  setStyleSheet(QStringLiteral(
      "QTableView { background: #FFFFFF; border: none; }"
      "QTableView::item { border-bottom: 1px solid #EEF1F5; padding-left: 8px; }"
      "QHeaderView::section { background: #F3F6FA; color: #4A5561; font-weight: 600; border: none;"
      " border-bottom: 1px solid #DDE3EA; padding: 8px; }"));
  connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
    if (index.column() != model_->actionColumn()) return;
    emit rowActionRequested(index.row(), actionAnchor(index.row()));
  });
}

void ResourceTableView::showTable(ResourceTable table) {
  // Compared and read before the table is moved into the model below.
  const bool sameColumns = table.columns == shownColumns_;
  const int noteColumn = table.noteColumn;
  setObjectName(table.objectName);
  model_->setTable(std::move(table));
  const int columns = model_->columnCount();
  // Delegates depend on the column titles alone, so tables with equal titles must also share the
  // same noteColumn. Clearing the new range first removes delegates left by the previous layout.
  if (!sameColumns) {
    shownColumns_ = model_->table().columns;
    for (int c = 0; c < columns; ++c) setItemDelegateForColumn(c, nullptr);
    if (noteColumn >= 0) setItemDelegateForColumn(noteColumn, noteDelegate_);
    setItemDelegateForColumn(columns - 1, actionDelegate_);
  }
  // Text columns as wide as their header and the first rows need (a
  // sample, so many rows cost no measuring), within bounds.
  const QFontMetrics body(font());
  // The style sheet draws header text at weight 600, so measuring it with the regular font would
  // come out too narrow.
  QFont bold = horizontalHeader()->font();
  bold.setBold(true);
  const QFontMetrics head(bold);
  const auto& rows = model_->table().rows;
  const std::size_t sample = std::min<std::size_t>(rows.size(), 200);
  for (int c = 0; c < columns; ++c) {
    if (c == noteColumn) {
      setColumnWidth(c, kNoteWidth);
      continue;
    }
    if (c == columns - 1) {
      setColumnWidth(c, kActionWidth);
      continue;
    }
    // The padding is added before comparing: a 50-pixel title asks for 78 and a 100-pixel cell for
    // 132, so the column gets 132. The clamp then keeps it within 90 to 280.
    int width = head.horizontalAdvance(model_->table().columns.value(c)) + 28;
    for (std::size_t r = 0; r < sample; ++r) width = std::max(width, body.horizontalAdvance(rows[r].cells.value(c)) + 32);
    setColumnWidth(c, std::clamp(width, 90, 280));
  }
}

QPoint ResourceTableView::actionAnchor(int row) const {
  // visualRect is in viewport coordinates, hence the viewport's mapping rather than the view's,
  // which would miss the header's height. The 8 is the inset ActionDelegate gives its button;
  // change both together so a menu opens under it.
  const QRect rect = visualRect(model_->index(row, model_->actionColumn()));
  return viewport()->mapToGlobal(QPoint(rect.left() + 8, rect.bottom()));
}
