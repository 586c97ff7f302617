/*
 * Draws the quadrant page as a row of section cards and turns drags onto them into task moves. The
 * view pushes workspaces, page state and a layout computed from its width down through sync, and
 * each section turns its entries into rows for its card column, or shows an empty area when it has
 * none. Drops on the column, the end area and the empty area all meet in dropAt, which converts
 * display positions and hands the move to the session. Entries change only in sync, so the
 * positions used by a drop are those of the last sync.
 */
#include "features/boards/presentation/boards_quadrant_view.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

using Actions = WorkspaceControllerBoardsActions;
using boards_page::QuadrantTaskEntry;

// The newline keeps the two ids apart: without a separator, "ab" with "c" and "a" with "bc" would
// give the same key.
QString entryKey(const QuadrantTaskEntry& entry) { return entry.workspaceId + QLatin1Char('\n') + entry.task.id; }

}  // namespace

// --- drop areas ---

QuadrantDropArea::QuadrantDropArea(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  setObjectName(kind == Kind::end ? QStringLiteral("quadrantEndArea") : QStringLiteral("quadrantEmptyArea"));
  setAcceptDrops(true);
  // The fixed vertical policy makes the height from sizeHint binding, so the end area grows from
  // 18 to 32 pixels only through that hint.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// An idle end area has no text, and paintEvent stops after the box in that case.
QString QuadrantDropArea::text() const {
  if (kind_ == Kind::empty) {
    return hovering_ ? QStringLiteral("松开即可移入此象限") : QStringLiteral("拖到这里放入当前象限");
  }
  return hovering_ ? QStringLiteral("放到末尾") : QString();
}

QSize QuadrantDropArea::sizeHint() const {
  if (kind_ == Kind::empty) return {120, 52};
  return {120, hovering_ ? 32 : 18};
}

void QuadrantDropArea::setHovering(bool hovering) {
  if (hovering == hovering_) return;
  hovering_ = hovering;
  // sizeHint depends on the hover flag, so the layout has to ask for it again; update alone would
  // repaint at the old height.
  updateGeometry();
  update();
}

void QuadrantDropArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel of inset keeps the one-pixel outline inside the widget: a 120 by 18 area gets a
  // box from 0.5 to 119.5 across and 0.5 to 17.5 down.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (hovering_) {
    p.setBrush(boards_ui::kDropFill);
    p.setPen(QPen(boards_ui::kAccent, 1));
  } else {
    p.setBrush(QColor(0xF5, 0xF7, 0xFA));
    p.setPen(QPen(QColor(0xD7, 0xDF, 0xEA), 1));
  }
  p.drawRoundedRect(box, 8, 8);
  const QString label = text();
  if (label.isEmpty()) return;
  p.setPen(hovering_ ? boards_ui::kAccent : QColor(0x7A, 0x86, 0x94));
  QFont small = font();
  small.setPixelSize(12);
  p.setFont(small);
  p.drawText(box, Qt::AlignCenter, label);
}

void QuadrantDropArea::dragEnterEvent(QDragEnterEvent* event) {
  if (!boards_drag::acceptsTask(event->mimeData())) {
    event->ignore();
    return;
  }
  // Qt delivers the drop only to a widget that accepted the drag, so foreign data is turned away
  // above before any hover state shows.
  event->acceptProposedAction();
  setHovering(true);
}

void QuadrantDropArea::dragLeaveEvent(QDragLeaveEvent*) { setHovering(false); }

void QuadrantDropArea::dropEvent(QDropEvent* event) {
  if (handleDrop(event->mimeData())) event->acceptProposedAction();
}

// Takes bare mime data, so a drop can be handled without a Qt event. The result says whether the
// data was a task, even when no onDrop handler is set.
bool QuadrantDropArea::handleDrop(const QMimeData* mime) {
  // Qt sends no leave event after a drop, so the hover state has to be cleared here, also for data
  // that is then rejected.
  setHovering(false);
  if (!boards_drag::acceptsTask(mime)) return false;
  // Dereferencing the decoded task relies on the acceptsTask check just above; keep the two
  // together.
  if (onDrop) onDrop(*boards_drag::decodeTask(mime));
  return true;
}

// --- section ---

QuadrantSectionCard::QuadrantSectionCard(BoardsRouteSession* session, const boards_page::QuadrantSection& section,
                                         BoardsQuadrantView* view, QWidget* parent)
    : QWidget(parent), session_(session), section_(section), view_(view) {
  setObjectName(QStringLiteral("quadrantSection_") + section.id);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 12, 12);
  column->setSpacing(0);
  auto* header = new QHBoxLayout();
  header->setSpacing(6);
  title_ = new QLabel(section.title, this);
  title_->setObjectName(QStringLiteral("quadrantTitle"));
  QFont bold = title_->font();
  bold.setBold(true);
  bold.setPixelSize(15);
  title_->setFont(bold);
  header->addWidget(title_, 1);
  add_ = new QToolButton(this);
  add_->setObjectName(QStringLiteral("quadrantAddTask"));
  add_->setText(QStringLiteral("+"));
  add_->setToolTip(QStringLiteral("添加任务"));
  add_->setCursor(Qt::PointingHandCursor);
  add_->setFixedSize(24, 24);
  add_->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:6px;color:%1;font-weight:bold;}"
                                     "QToolButton:hover{background:#EEF3F9;}")
                          .arg(section.accentHex));
  header->addWidget(add_);
  // The pill starts with the label for zero while pillCount_ starts at -1, so the first sync sets
  // the text whatever the count is.
  pill_ = new StatusPill(boards_page::quadrantPendingLabel(0), QColor(section.accentHex), this);
  pill_->setObjectName(QStringLiteral("quadrantPill"));
  header->addWidget(pill_);
  column->addLayout(header);
  column->addSpacing(12);
  column_ = new TaskCardColumn(TaskCardWidget::Kind::quadrant, 0, session, this);
  column_->hoverText = [this](int row) {
    // Row numbers index entries_ directly, because sync makes exactly one row for each entry in
    // the same order. An out-of-range row would make at() throw.
    const QuadrantTaskEntry& entry = entries_.at(static_cast<std::size_t>(row));
    return boards_page::quadrantTaskTooltipMessage(entry, boards_page::boardTaskDescriptionText(entry.task));
  };
  column_->onCardMade = [this](TaskCardWidget* card) {
    card->onTap = [this](TaskCardWidget* tapped) {
      if (!session_) return;
      // The model is read at tap time, not when the card is made, and copied because openTask
      // redraws before it has finished with the ids passed by reference.
      const TaskCardModel model = tapped->model();
      session_->openTask(model.workspaceId, model.boardId, model.task.id);
    };
  };
  column_->onDropAt = [this](const boards_drag::DraggedTask& dragged, int row) { dropAt(dragged, row); };
  column->addWidget(column_);
  column->addSpacing(4);
  end_ = new QuadrantDropArea(QuadrantDropArea::Kind::end, this);
  empty_ = new QuadrantDropArea(QuadrantDropArea::Kind::empty, this);
  column->addWidget(end_);
  column->addWidget(empty_);
  // The size is read when the drop happens, so the position is one past the last entry of the
  // latest sync.
  end_->onDrop = [this](const boards_drag::DraggedTask& task) { dropAt(task, static_cast<int>(entries_.size())); };
  empty_->onDrop = [this](const boards_drag::DraggedTask& task) { dropAt(task, 0); };
  connect(add_, &QToolButton::clicked, this, [this] {
    QPointer<BoardsRouteSession> owner = session_;
    if (!owner) return;
    // The workspace is copied into the optional parameter, so a sync while the editor is open
    // doesn't change what the prompt works with.
    owner->promptCreateTaskForQuadrant(this, view_->currentWorkspace(), section_.id);
  });
}

void QuadrantSectionCard::sync(std::vector<QuadrantTaskEntry> entries, const boards_page::QuadrantLayout& layout,
                               const std::optional<QString>& highlightedTaskId) {
  entries_ = std::move(entries);
  const int margin = layout.compact ? 10 : 14;
  // The left margin includes 4 pixels for the accent bar painted in paintEvent. Compact layouts
  // get 14, 10, 8, 10 and others 18, 12, 12, 12 for left, top, right and bottom.
  this->layout()->setContentsMargins(margin + 4, layout.compact ? 10 : 12, margin - 2, layout.compact ? 10 : 12);
  QFont titleFont = title_->font();
  titleFont.setPixelSize(layout.compact ? 13 : 15);
  title_->setFont(titleFont);
  std::vector<TaskCardColumn::Row> rows;
  rows.reserve(entries_.size());
  QHash<QString, int> seen;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const QuadrantTaskEntry& entry = entries_[i];
    const QString key = entryKey(entry);
    // Counts earlier entries with the same key so that row keys stay distinct. The hash starts a
    // missing key at 0, so the first entry keeps the plain key, and the second and third get "#1"
    // and "#2" appended.
    const int repeat = seen[key]++;
    TaskCardModel model;
    model.workspaceId = entry.workspaceId;
    model.boardId = entry.boardId;
    model.task = entry.task;
    model.highlighted = highlightedTaskId && *highlightedTaskId == entry.task.id;
    model.sectionIndex = static_cast<int>(i);
    model.narrow = layout.narrow;
    model.compact = layout.compact;
    rows.push_back({repeat == 0 ? key : key + QLatin1Char('#') + QString::number(repeat), model});
  }
  column_->setRows(std::move(rows));
  // The card column and end area show together, and the empty area exactly when they don't, so a
  // section has somewhere to drop in either state.
  column_->setVisible(!entries_.empty());
  end_->setVisible(!entries_.empty());
  empty_->setVisible(entries_.empty());
  const int count = static_cast<int>(entries_.size());
  if (count != pillCount_) {
    pillCount_ = count;
    pill_->setText(boards_page::quadrantPendingLabel(count));
  }
}

void QuadrantSectionCard::dropAt(const boards_drag::DraggedTask& task, int position) {
  // The action below may be held until the drag ends, by which time the session can be gone, so it
  // captures a guarded pointer.
  QPointer<BoardsRouteSession> session = session_;
  if (!session) return;
  // Positions of the task's own workspace: the section may list several.
  const int targetIndex = boards_page::workspaceLocalQuadrantIndex(entries_, position, task.workspaceId);
  std::optional<int> sourceIndex;
  // The index carried by the drag only tells that there is a source position. Its value is looked
  // up afresh, since a sync may have moved the task since the drag began; a task no longer listed
  // leaves sourceIndex empty.
  if (task.sourceIndex) {
    if (const auto at = view_->locate(task.workspaceId, task.taskId)) {
      sourceIndex = boards_page::workspaceLocalQuadrantIndex(at->first->entries(), at->second, task.workspaceId);
    }
  }
  // Copied so that the held action needs neither this card nor the view. Both indexes are fixed
  // now, while the controller state is read when the action runs.
  const QString quadrant = section_.id;
  session->drop([session, task, sourceIndex, targetIndex, quadrant] {
    if (!session) return;
    session->run(Actions::moveTaskInQuadrant(session->controller().state(), task.workspaceId, task.boardId, task.taskId,
                                             sourceIndex, targetIndex, quadrant));
  });
}

void QuadrantSectionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(boards_ui::kCardOutline, 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(box, 12, 12);
  // The accent bar along the left edge.
  QPainterPath clip;
  clip.addRoundedRect(box, 12, 12);
  // Clipping to the rounded outline makes the square-cornered bar follow the card's left corners.
  p.setClipPath(clip);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(section_.accentHex));
  p.drawRect(QRectF(box.left(), box.top(), 4, box.height()));
}

// --- view ---

BoardsQuadrantView::BoardsQuadrantView(BoardsRouteSession* session, QWidget* parent)
    : QScrollArea(parent), session_(session) {
  setObjectName(QStringLiteral("boardsQuadrants"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  row_ = new QWidget(this);
  row_->setObjectName(QStringLiteral("quadrantRow"));
  auto* layout = new QHBoxLayout(row_);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->setSpacing(4);
  // Top alignment here and on each card lets sections keep their own heights instead of stretching
  // to the tallest one.
  layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The cards are made once, in the order of quadrantSections, and later syncs only refill them.
  for (const boards_page::QuadrantSection& section : boards_page::quadrantSections()) {
    auto* card = new QuadrantSectionCard(session, section, this, row_);
    layout->addWidget(card, 0, Qt::AlignTop);
    sections_.push_back(card);
  }
  setWidget(row_);
  viewport()->setAutoFillBackground(false);
  row_->setAutoFillBackground(false);
}

QuadrantSectionCard* BoardsQuadrantView::section(const QString& quadrantId) const {
  for (QuadrantSectionCard* card : sections_) {
    if (card->section().id == quadrantId) return card;
  }
  return nullptr;
}

// Searches the entries of the last sync in section order and returns the first match. Both ids
// must match, and the index refers to the entries of the returned card.
std::optional<std::pair<QuadrantSectionCard*, int>> BoardsQuadrantView::locate(const QString& workspaceId,
                                                                                const QString& taskId) const {
  for (QuadrantSectionCard* card : sections_) {
    const auto& entries = card->entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].workspaceId == workspaceId && entries[i].task.id == taskId) {
        return std::make_pair(card, static_cast<int>(i));
      }
    }
  }
  return std::nullopt;
}

void BoardsQuadrantView::sync(const std::vector<TaskWorkspace>& covered, const TaskWorkspace& current,
                              const BoardsPageState& page) {
  // Kept so that resizeEvent can repeat the sync. It passes these same members back in, so they
  // must be copied, never moved from.
  covered_ = covered;
  current_ = current;
  page_ = page;
  layout_ = boards_page::quadrantLayout(viewport()->width());
  // Widths are set before the cards get their rows, so the rows arrive in columns that already
  // have the new width.
  applyWidths();
  for (QuadrantSectionCard* card : sections_) {
    card->sync(boards_page::quadrantEntriesForWorkspaces(covered_, card->section().id, page.showCompletedTasks), layout_,
               page.highlightedTaskId);
  }
}

void BoardsQuadrantView::applyWidths() {
  const int width = static_cast<int>(layout_.columnWidth);
  // The cast drops any fraction, so columns never get wider than computed, and the clamp keeps a
  // negative width from reaching Qt.
  for (QuadrantSectionCard* card : sections_) card->setFixedWidth(std::max(0, width));
}

void BoardsQuadrantView::resizeEvent(QResizeEvent* event) {
  // The base class goes first, so the viewport width is read after the scroll area has handled the
  // resize.
  QScrollArea::resizeEvent(event);
  const boards_page::QuadrantLayout next = boards_page::quadrantLayout(viewport()->width());
  const bool restyle = next.compact != layout_.compact || next.narrow != layout_.narrow;
  layout_ = next;
  applyWidths();
  // Every resize adjusts the widths, but only a flip of compact or narrow repeats the full sync,
  // because those flags are stored in each card's model. With no covered workspaces there is
  // nothing to restyle.
  if (restyle && !covered_.empty()) sync(covered_, current_, page_);
}
