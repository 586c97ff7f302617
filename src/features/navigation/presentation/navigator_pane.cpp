/*
 * Builds the list of spaces from the workspace state and turns clicks, menu choices and drags on
 * its rows into calls on the session. syncWithState rebuilds the rows when the lists or the
 * current space changed; a selection or a reorder does not touch them directly and shows only once
 * a new state comes back. A drag runs from the handle through beginDrag, dragTo and finishDrag,
 * which share dragging_: set on press, cleared on release. Two private widget classes cut the
 * texts to the width of the row.
 */
#include "features/navigation/presentation/navigator_pane.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/threads/ui_thread.h"
#include "features/navigation/domain/navigator_model.h"
#include "features/navigation/presentation/navigator_session.h"
#include "features/navigation/presentation/navigator_texts.h"
#include "shell/api/app_theme.h"
#include "shell/api/shell_context.h"

// --- drag handle ---

NavSpaceDragHandle::NavSpaceDragHandle(NavigatorPane* pane, int index, bool selected, QWidget* parent)
    : QWidget(parent), pane_(pane), index_(index), selected_(selected) {
  // index_ stays fixed for the handle's life. It matches the row's place in rows_ because a
  // rebuild replaces the rows together with their handles.
  setObjectName(QStringLiteral("navSpaceDragHandle"));
  setFixedSize(22, 22);
  setCursor(Qt::OpenHandCursor);
}

void NavSpaceDragHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(selected_ ? QColor(0xD5, 0xE3, 0xF8) : QColor(0xEE, 0xF3, 0xF9));
  painter.drawRoundedRect(QRectF(rect()), 6, 6);
  painter.setBrush(selected_ ? QColor(app_theme::kAccent) : QColor(app_theme::kMutedText));
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 2; ++column) {
      // The dots are centred on (11, 11), the middle of the 22 by 22 box: columns at 8.5 and 13.5,
      // rows at 6, 11 and 16. Another fixed size needs other offsets here.
      painter.drawEllipse(QPointF(8.5 + column * 5, 6 + row * 5), 1.3, 1.3);
    }
  }
}

// The event is not handed to QWidget, so it stays accepted and does not reach the row: pressing
// the handle starts a drag without selecting the space. Qt then sends the moves and the release
// here even when the pointer leaves the handle.
void NavSpaceDragHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setCursor(Qt::ClosedHandCursor);
  pane_->beginDrag(index_);
}

// Without mouse tracking, moves arrive only while a button is held. With a button other than the
// left one no drag has begun, and dragTo ignores the call.
void NavSpaceDragHandle::mouseMoveEvent(QMouseEvent* event) { pane_->dragTo(event->globalPosition().toPoint()); }

void NavSpaceDragHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setCursor(Qt::OpenHandCursor);
  pane_->finishDrag(event->globalPosition().toPoint());
}

// --- row ---

namespace {

// One line of text cut with "…" to the width the row gives it. Its minimum
// width does not follow the text, so a long name never makes the row (and
// with it every row of the list) wider than the pane.
class NavSpaceElidedLabel : public QLabel {
 public:
  NavSpaceElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
    // Preferred lets the layout shrink the label below its hint, down to the minimum width of 0;
    // the height stays at one line.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    refresh();
  }
  const QString& fullText() const { return full_; }
  // The width the whole text needs.
  int fullWidth() const {
    // Polishing applies the style sheet's font first. Measured before that, a bold name would seem
    // narrower than it is and be cut for no reason.
    ensurePolished();
    const QMargins m = contentsMargins();
    return fontMetrics().horizontalAdvance(full_) + m.left() + m.right() + 2 * margin();
  }
  int lineHeight() const {
    ensurePolished();
    const QMargins m = contentsMargins();
    return fontMetrics().height() + m.top() + m.bottom() + 2 * margin();
  }
  // Measured from full_, not from the text on show: a label cut once would otherwise ask for its
  // cut width and not grow back.
  QSize sizeHint() const override { return {fullWidth(), lineHeight()}; }
  QSize minimumSizeHint() const override { return {0, lineHeight()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    refresh();
  }
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    // The style sheet's bold weight reaches the font after construction.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refresh();
  }

 private:
  // Always cuts from full_, so widening brings the text back. Setting the text only on a
  // difference spares the layout request that QLabel::setText makes, which matters as this runs on
  // each resize.
  void refresh() {
    const QMargins m = contentsMargins();
    const int room = std::max(0, width() - m.left() - m.right() - 2 * margin());
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, room);
    if (shown != text()) setText(shown);
  }
  QString full_;
};

// The row's first line: the name, then the description after it. The name
// takes what it needs first; the description gets what is left and is cut
// (or left out when not even "…" fits).
class NavSpaceTitleLine : public QWidget {
 public:
  static constexpr int kGap = 6;
  NavSpaceTitleLine(NavSpaceElidedLabel* name, NavSpaceElidedLabel* description, QWidget* parent)
      : QWidget(parent), name_(name), description_(description) {
    // The line becomes the parent of both labels and places them by hand in arrange, since a box
    // layout would share out a shortage of width instead of serving the name first.
    name_->setParent(this);
    if (description_) description_->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    int width = name_->sizeHint().width();
    if (description_) width += kGap + description_->sizeHint().width();
    return {width, lineHeight()};
  }
  QSize minimumSizeHint() const override { return {0, lineHeight()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    arrange();
  }

 private:
  int lineHeight() const {
    int height = name_->lineHeight();
    if (description_) height = std::max(height, description_->lineHeight());
    return height;
  }
  // With 200 pixels, a name of 120 and a description of 150, the name takes 0 to 119, the
  // description starts at 126 and is cut to 74. A name wider than the line takes all of it and
  // leaves the room negative, which hides the description.
  void arrange() {
    const int total = width();
    const int nameWidth = std::min(name_->fullWidth(), total);
    const int nameHeight = name_->lineHeight();
    name_->setGeometry(0, (height() - nameHeight) / 2, nameWidth, nameHeight);
    if (!description_) return;
    const int left = nameWidth + kGap;
    const int room = std::min(description_->fullWidth(), total - left);
    const int ellipsis = description_->fontMetrics().horizontalAdvance(QString(QChar(0x2026)));
    if (room <= ellipsis) {
      description_->hide();
      return;
    }
    // Centred in the line, beside the taller name.
    const int h = description_->lineHeight();
    description_->setGeometry(left, (height() - h) / 2, room, h);
    // Needed after an earlier narrow width hid the label; a larger geometry alone would not bring
    // it back.
    description_->show();
  }
  NavSpaceElidedLabel* name_;
  NavSpaceElidedLabel* description_;
};

}  // namespace

NavSpaceSelectionTile::NavSpaceSelectionTile(NavigatorPane* pane, const NavSpace& space, int index,
                                             const QString& stats, bool selected, QWidget* parent)
    : QFrame(parent), pane_(pane), space_(space), selected_(selected) {
  setObjectName(QStringLiteral("navSpaceRow"));
  setCursor(Qt::PointingHandCursor);
  // The object name in the selector keeps the border and background on the row itself; a bare rule
  // would also pass to the widgets inside it.
  setStyleSheet(selected ? QStringLiteral("QFrame#navSpaceRow{background:#E8F0FC;border:1px solid #2D68C4;border-radius:10px;}")
                         : QStringLiteral("QFrame#navSpaceRow{background:#FFFFFF;border:1px solid #DDE3EA;border-radius:10px;}"
                                          "QFrame#navSpaceRow:hover{border-color:#B8C7DA;}"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 4, 8);
  row->setSpacing(8);
  handle_ = new NavSpaceDragHandle(pane, index, selected, this);
  row->addWidget(handle_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* name = new NavSpaceElidedLabel(space.name, this);
  name->setObjectName(QStringLiteral("navSpaceName"));
  name->setStyleSheet(QStringLiteral("font-weight:600;border:none;background:transparent;"));
  name->setToolTip(space.name);
  NavSpaceElidedLabel* description = nullptr;
  // A description of spaces only counts as none. The null pointer then tells NavSpaceTitleLine to
  // leave out both the label and its gap.
  if (!space.description.trimmed().isEmpty()) {
    description = new NavSpaceElidedLabel(space.description.trimmed(), this);
    description->setObjectName(QStringLiteral("navSpaceDescription"));
    description->setStyleSheet(QStringLiteral("color:#6F7882;font-size:9pt;border:none;background:transparent;"));
    description->setToolTip(space.description.trimmed());
  }
  texts->addWidget(new NavSpaceTitleLine(name, description, this));
  stats_ = new NavSpaceElidedLabel(stats, this);
  stats_->setObjectName(QStringLiteral("navSpaceStats"));
  stats_->setStyleSheet(QStringLiteral("color:#6F7882;font-size:9pt;border:none;background:transparent;"));
  texts->addWidget(stats_);
  row->addLayout(texts, 1);
  menu_ = new QToolButton(this);
  menu_->setObjectName(QStringLiteral("navSpaceMenu"));
  menu_->setText(QString::fromUtf16(u"\u22EF"));
  menu_->setToolTip(NavigatorTexts::spaceActions);
  menu_->setAutoRaise(true);
  menu_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;font-size:12pt;}"));
  connect(menu_, &QToolButton::clicked, this, [this] { pane_->openMenu(this); });
  row->addWidget(menu_, 0, Qt::AlignVCenter);
}

// Selects on release, and only inside the row, so moving off before letting go cancels the click.
// The handle and the menu button take their own left clicks, which therefore do not select.
void NavSpaceSelectionTile::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) pane_->select(space_.id);
}

// --- pane ---

NavigatorPane::NavigatorPane(NavigatorRouteSession* session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("navigatorPane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 0, 12, 12);
  layout->setSpacing(8);
  auto* strip = new QWidget(this);
  strip->setObjectName(QStringLiteral("navigator-menu-top-region"));
  strip->setFixedHeight(8);
  layout->addWidget(strip);
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("navigator-menu-header-region"));
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(4);
  auto* top = new QHBoxLayout();
  top->setSpacing(6);
  auto* title = new QLabel(NavigatorTexts::paneTitle, header);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() + 1);
  title->setFont(bold);
  top->addWidget(title);
  top->addStretch(1);
  export_ = new QToolButton(header);
  export_->setObjectName(QStringLiteral("navigator-menu-export"));
  export_->setText(QString::fromUtf16(u"\u21E9"));
  export_->setToolTip(NavigatorTexts::exportTooltip);
  export_->setAutoRaise(true);
  export_->setCursor(Qt::PointingHandCursor);
  export_->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:8px;padding:3px 7px;font-size:12pt;"
                                        "color:#2D68C4;}QToolButton:hover{background:#EEF3F9;}"
                                        "QToolButton:disabled{color:#A0A8B0;}"));
  top->addWidget(export_);
  newSpace_ = new QPushButton(QStringLiteral("+ ") + NavigatorTexts::newSpace, header);
  newSpace_->setObjectName(QStringLiteral("navigator-menu-create-space"));
  newSpace_->setCursor(Qt::PointingHandCursor);
  top->addWidget(newSpace_);
  headerLayout->addLayout(top);
  count_ = new QLabel(header);
  count_->setObjectName(QStringLiteral("navSpaceCount"));
  count_->setProperty("muted", true);
  headerLayout->addWidget(count_);
  layout->addWidget(header);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Rows follow the viewport's width and cut their texts, so there is nothing to scroll sideways.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new QWidget(scroll);
  list_->setObjectName(QStringLiteral("navSpaceList"));
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(8);
  // The stretch stays the last layout item and keeps a short list at the top; rebuild inserts the
  // rows before it.
  listLayout_->addStretch(1);
  scroll->setWidget(list_);
  layout->addWidget(scroll, 1);
  // A child of the list but not in its layout, so dragTo can place it freely in the same
  // coordinates as the rows, and it scrolls with them.
  dropMarker_ = new QWidget(list_);
  dropMarker_->setObjectName(QStringLiteral("navSpaceDropMarker"));
  dropMarker_->setStyleSheet(QStringLiteral("background:#2D68C4;border-radius:1px;"));
  dropMarker_->setFixedHeight(2);
  dropMarker_->hide();

  connect(export_, &QToolButton::clicked, this, [this] { session_->showNavigatorExportDialog(export_); });
  connect(newSpace_, &QPushButton::clicked, this, [this] { session_->promptCreateNavSpace(newSpace_); });
}

// Lists are compared by address, not by content: a new list redraws even if equal, while one
// changed in place would go unnoticed. Categories count as input because the rows show link
// totals.
void NavigatorPane::syncWithState(const WorkspaceState& state) {
  const Inputs inputs{state.navSpaces.get(), state.navCategories.get(), state.activeNavSpaceId};
  if (lastInputs_ && *lastInputs_ == inputs) return;
  lastInputs_ = inputs;
  rebuild(state);
}

void NavigatorPane::rebuild(const WorkspaceState& state) {
  // Rows are hidden at once but deleted later, because the redraw may come while a handler of one
  // of them is still running. Taking them out of the layout leaves only the stretch, so the new
  // rows can use their own index as layout position.
  for (NavSpaceSelectionTile* row : rows_) {
    listLayout_->removeWidget(row);
    row->hide();
    row->deleteLater();
  }
  rows_.clear();
  const std::vector<NavSpace>& spaces = *state.navSpaces;
  const NavSpace* current = currentNavSpaceIn(spaces, state.activeNavSpaceId);
  export_->setEnabled(!spaces.empty());
  count_->setText(NavigatorTexts::spaceCount(static_cast<int>(spaces.size())));
  for (std::size_t i = 0; i < spaces.size(); ++i) {
    const NavSpace& space = spaces[i];
    // Counts all links of the space's categories, whatever the page filters: categories with 3 and
    // 4 links give 7. The category figure beside it is the number of ids the space lists.
    int links = 0;
    for (const NavCategory* category : categoryPointersForNavSpace(*state.navCategories, space)) {
      links += static_cast<int>(category->items.size());
    }
    auto* row = new NavSpaceSelectionTile(this, space, static_cast<int>(i),
                                          NavigatorTexts::spaceStats(static_cast<int>(space.categoryIds.size()), links),
                                          current && current->id == space.id, list_);
    listLayout_->insertWidget(static_cast<int>(i), row);
    // Shown with this redraw, not by the layout an event later.
    row->show();
    rows_.push_back(row);
  }
}

void NavigatorPane::select(const QString& spaceId) { session_->actions().selectNavSpace(spaceId); }

void NavigatorPane::openMenu(NavSpaceSelectionTile* row) {
  // Copied so that nothing after the menu reads the row. The dialogs also get the pane as context,
  // not the row, which a redraw replaces.
  const NavSpace space = row->space();
  QToolButton* anchor = row->menuButton();
  const std::optional<int> chosen =
      session_->prompts().chooseMenu(anchor, anchor->rect(), {{QStringLiteral("编辑"), true}, {QStringLiteral("删除"), true}});
  if (!chosen) return;
  // The numbers are places in the entry list above; reordering the entries means changing them
  // too.
  if (*chosen == 0) session_->promptRenameNavSpace(this, space);
  if (*chosen == 1) session_->promptDeleteNavSpace(this, space);
}

void NavigatorPane::beginDrag(int index) { dragging_ = index; }

// Counts the rows whose middle lies above the point, the dragged one included. Rows 50 high with
// gaps of 8 have their middles at 24, 82 and 140: y = 90 gives 2, a point above the first middle
// 0, one below the last 3. Mapping into the list accounts for scrolling.
int NavigatorPane::dropPositionAt(const QPoint& globalPos) const {
  const int y = list_->mapFromGlobal(globalPos).y();
  int position = 0;
  for (NavSpaceSelectionTile* row : rows_) {
    if (row->geometry().center().y() < y) ++position;
  }
  return position;
}

void NavigatorPane::dragTo(const QPoint& globalPos) {
  if (!dragging_) return;
  const int position = dropPositionAt(globalPos);
  int y = 0;
  if (rows_.empty()) {
    y = 0;
  } else if (position < static_cast<int>(rows_.size())) {
    // Centres the 2 pixel marker in the 8 pixel gap above the row: a row starting at 58 puts it at
    // 53, with three free pixels on either side. For the first row this gives -5, which the clamp
    // below turns into 0.
    y = rows_[static_cast<std::size_t>(position)]->geometry().top() - 5;
  } else {
    y = rows_.back()->geometry().bottom() + 3;
  }
  dropMarker_->setGeometry(0, std::max(0, y), list_->width(), 2);
  dropMarker_->show();
  // Rows made by a rebuild are younger than the marker and would be stacked over it.
  dropMarker_->raise();
}

// Asks for the move even when the row has not left its place. Row 1 let go near its middle gives
// position 1 or 2, and both mean "where it was", since positions still count the dragged row.
void NavigatorPane::finishDrag(const QPoint& globalPos) {
  if (!dragging_) return;
  const int oldPosition = *dragging_;
  // Cleared before the reorder starts, so later moves cannot bring the marker back while it runs.
  dragging_.reset();
  dropMarker_->hide();
  const int newPosition = dropPositionAt(globalPos);
  QPointer<NavigatorPane> self(this);
  ui_thread::after(session_->actions().reorderNavSpaces(newPosition, oldPosition))
      .then(this, [self](QFuture<void> done) {
    try {
      // The future has already finished here, so this does not block; it rethrows a stored
      // exception, which turns a failed reorder into a message.
      done.waitForFinished();
    } catch (const std::exception& error) {
      if (self) self->session_->shell().showMessageBar(QStringLiteral("无法调整空间顺序：") + QString::fromUtf8(error.what()));
    }
  });
}
