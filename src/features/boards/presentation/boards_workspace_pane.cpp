/*
 * Shows the task workspaces as a column of rows and turns clicks, menu choices and drops on them
 * into session actions. BoardsWorkspacePane::syncWithState is the way in for data: it matches
 * workspaces to existing row widgets by id, refreshes them and gives the list their order. Two
 * kinds of drag meet here: a row takes a dragged board, while the list around the rows takes a
 * dragged row. Both drop handlers copy what they need into a closure for the session's drop(), and
 * that closure reads the state only when it runs. Nothing here edits the state itself.
 */
#include "features/boards/presentation/boards_workspace_pane.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/boards/application/boards_queries.h"
#include "features/boards/domain/boards_page_rules.h"
#include "features/boards/presentation/boards_cards.h"
#include "features/boards/presentation/boards_drag.h"
#include "features/boards/presentation/boards_route_session.h"
#include "shell/api/selection_tiles.h"
#include "shell/api/shell_context.h"

namespace {

using Actions = WorkspaceControllerBoardsActions;

// The grip a row is reordered by: pressing it and moving drags the row.
class RowDragHandle : public QWidget {
 public:
  RowDragHandle(WorkspaceRowWidget* row, bool selected, QWidget* parent)
      : QWidget(parent), row_(row), selected_(selected) {
    setObjectName(QStringLiteral("workspaceDragHandle"));
    setFixedSize(26, 26);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("拖动排序"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(selected_ ? QColor(0xDC, 0xE8, 0xFB) : QColor(0xF1, 0xF5, 0xFA));
    p.drawRoundedRect(QRectF(rect()), 7, 7);
    p.setBrush(QColor(0x70, 0x81, 0x93));
    for (int r = 0; r < 3; ++r) {
      // Two columns at x 10 and 16 and three lines at y 7, 13 and 19 centre the dots on (13, 13),
      // the middle of the 26 by 26 handle.
      for (int c = 0; c < 2; ++c) p.drawEllipse(QPointF(10 + c * 6, 7 + r * 6), 1.4, 1.4);
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) pressAt_ = event->position();
    // Accepted so that the press does not travel on to the parent widgets, where it could count as
    // a click on the tile.
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    event->accept();
    // Without a remembered left press, or while the pointer is still within the platform's drag
    // distance, the move is swallowed and no drag starts.
    if (!pressAt_ || (event->position() - *pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
    // Forgotten before exec(), which runs its own event loop: the release that ends the drag may
    // never reach this widget, and a press left over would let a later move start another drag.
    pressAt_.reset();
    QPointer<WorkspaceRowWidget> row(row_);
    auto* drag = new QDrag(this);
    // The payload is the row's position at this moment; the list's handleDrop reads it back as the
    // old index.
    drag->setMimeData(boards_drag::encodeWorkspaceRow(row_->index()));
    // The moving copy is drawn flat, without a lifted shadow.
    drag->setPixmap(row_->grab());
    // The pointer's place in the handle, converted to row coordinates, keeps the image under the
    // pointer where the row was gripped. With the handle at (200, 10) in the row and the pointer
    // at (13, 13) in the handle, the hot spot is (213, 23). mapTo needs the row to be an ancestor
    // of the handle.
    drag->setHotSpot(mapTo(row_, QPoint(0, 0)) + event->position().toPoint());
    drag->exec(Qt::MoveAction);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    pressAt_.reset();
    event->accept();
  }

 private:
  WorkspaceRowWidget* row_;
  bool selected_;
  std::optional<QPointF> pressAt_;
};

}  // namespace

// --- row ---

WorkspaceRowWidget::WorkspaceRowWidget(BoardsRouteSession* session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("workspaceRow"));
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

// The id is not part of the comparison, yet the select callback captures it when the tile is
// built. A row must therefore keep the id it was first shown with, which syncWithState ensures by
// looking rows up by id.
void WorkspaceRowWidget::showWorkspace(const TaskWorkspace& workspace, int index, bool selected) {
  // Stored even when the tile is kept, because the drag handle asks for index() when a drag
  // starts.
  index_ = index;
  // Has to be worked out before the fields below are overwritten, or the new values would be
  // compared with themselves.
  const bool same =
      built_ && workspace.name == name_ && workspace.boards.size() == boardCount_ && selected == selected_;
  workspaceId_ = workspace.id;
  name_ = workspace.name;
  boardCount_ = workspace.boards.size();
  selected_ = selected;
  setProperty("workspaceId", workspace.id);
  if (same) return;
  built_ = true;
  if (tile_) {
    layout()->removeWidget(tile_);
    tile_->hide();
    // Deleted later rather than at once, since a rebuild may be reached from one of this tile's
    // own callbacks, which would then still be running.
    tile_->deleteLater();
  }
  auto* handle = new RowDragHandle(this, selected, nullptr);
  handle_ = handle;
  QPointer<BoardsRouteSession> session = session_;
  const QString id = workspace.id;
  tile_ = new WorkspaceSelectionTile(
      workspace.name, boards_page::boardCountLabel(static_cast<int>(workspace.boards.size())), selected,
      [session, id] {
        if (session) session->selectWorkspace(id);
      },
      [this, session](WorkspaceMenuAction action) {
        // A copy: the prompts run while the state may be replaced.
        if (!session) return;
        // Looked up by id when the menu is used; if the workspace is gone by then, the choice does
        // nothing.
        if (const auto chosen = session->workspaceById(workspaceId_)) {
          session->handleWorkspaceMenuAction(this, *chosen, action);
        }
      },
      handle, this);
  layout()->addWidget(tile_);
}

bool WorkspaceRowWidget::accepts(const QMimeData* mime) const {
  if (!boards_drag::acceptsBoard(mime)) return false;
  // Decoding is dereferenced without a check because acceptsBoard passed just before. A board
  // already in this workspace is refused, as moving it here would change nothing.
  return boards_drag::decodeBoard(mime)->workspaceId != workspaceId_;
}

void WorkspaceRowWidget::setHovering(bool hovering) {
  if (hovering == hovering_) return;
  hovering_ = hovering;
  // The tile shrinks by 2 pixels on each side so that the outline painted on the row beneath it
  // can be seen.
  layout()->setContentsMargins(hovering ? QMargins(2, 2, 2, 2) : QMargins());
  update();
}

void WorkspaceRowWidget::paintEvent(QPaintEvent*) {
  if (!hovering_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0xE8, 0xF0, 0xFC));
  p.setPen(QPen(boards_ui::kAccent, 1.5));
  // The inset of 0.75 is half the 1.5 pen width, so the whole stroke stays inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
}

void WorkspaceRowWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!accepts(event->mimeData())) {
    // An ignored drag enter is offered to the parent widget next. This is how a dragged row,
    // passing over the other rows, reaches the list.
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setHovering(true);
}

void WorkspaceRowWidget::dragLeaveEvent(QDragLeaveEvent*) { setHovering(false); }

void WorkspaceRowWidget::dropEvent(QDropEvent* event) {
  if (handleDrop(event->mimeData())) event->acceptProposedAction();
}

bool WorkspaceRowWidget::handleDrop(const QMimeData* mime) {
  // Comes before the checks so that a refused drop clears the highlight too; Qt sends no leave
  // event after a drop.
  setHovering(false);
  if (!accepts(mime) || !session_) return false;
  const auto board = boards_drag::decodeBoard(mime);
  QPointer<BoardsRouteSession> session = session_;
  const QString target = workspaceId_;
  // Holds copies and a guarded session pointer, not the row, because the row may have been deleted
  // by the time the closure runs.
  session->drop([session, board, target] {
    if (session) {
      session->run(
          Actions::moveBoardToWorkspace(session->controller().state(), board->boardId, board->workspaceId, target));
    }
  });
  return true;
}

// --- list ---

WorkspaceRowList::WorkspaceRowList(BoardsRouteSession* session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("workspaceRowList"));
  setAcceptDrops(true);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 4, 0, 4);
  layout_->setSpacing(8);
  // The trailing stretch keeps the rows at the top; setRows inserts from index 0, so it stays
  // last.
  layout_->addStretch(1);
}

void WorkspaceRowList::setRows(const std::vector<WorkspaceRowWidget*>& rows) {
  // Compares the widgets only: when a sync changed just names or counts, the layout is left alone.
  if (rows == rows_) return;
  for (WorkspaceRowWidget* row : rows_) layout_->removeWidget(row);
  int at = 0;
  for (WorkspaceRowWidget* row : rows) {
    layout_->insertWidget(at++, row);
    row->show();
  }
  rows_ = rows;
}

// The insertion index is the first row whose middle lies below the position. With rows 60 high,
// the centres are at 33, 101 and 169: y 50 gives 1, y 101 gives 2, and y 180 gives 3, the end of
// the list. An empty list gives 0.
int WorkspaceRowList::indexAt(const QPointF& position) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (position.y() < rows_[i]->geometry().center().y()) return static_cast<int>(i);
  }
  return static_cast<int>(rows_.size());
}

void WorkspaceRowList::paintEvent(QPaintEvent*) {
  if (!insert_ || rows_.empty()) return;
  QPainter p(this);
  const int index = *insert_;
  // The line lies in the middle of the 8 pixel gap: above the row at the index, or below the last
  // row when the index is the end. A row whose top is 72 puts it at 68.
  const qreal y = index < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(index)]->geometry().top() - 4
                                                         : rows_.back()->geometry().bottom() + 4;
  boards_ui::paintInsertIndicator(p, QRectF(8, y - 4, width() - 16, 8), Qt::Horizontal);
}

void WorkspaceRowList::dragEnterEvent(QDragEnterEvent* event) {
  if (!boards_drag::decodeWorkspaceRow(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void WorkspaceRowList::dragMoveEvent(QDragMoveEvent* event) {
  if (!boards_drag::decodeWorkspaceRow(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  const int index = indexAt(event->position());
  // An unset insert_ differs from any index, so the first move after entering draws the line;
  // later ones repaint only when the index changes.
  if (insert_ != index) {
    insert_ = index;
    update();
  }
}

void WorkspaceRowList::dragLeaveEvent(QDragLeaveEvent*) {
  insert_.reset();
  update();
}

void WorkspaceRowList::dropEvent(QDropEvent* event) {
  if (handleDrop(event->mimeData(), event->position())) event->acceptProposedAction();
}

bool WorkspaceRowList::handleDrop(const QMimeData* mime, const QPointF& position) {
  insert_.reset();
  update();
  const std::optional<int> oldIndex = boards_drag::decodeWorkspaceRow(mime);
  if (!oldIndex || !session_) return false;
  const int newIndex = indexAt(position);
  QPointer<BoardsRouteSession> session = session_;
  const int from = *oldIndex;
  // Passes the index with the dragged row still counted: taking row 0 of three to the gap between
  // rows 1 and 2 sends 0 and 2.
  session->drop([session, from, newIndex] {
    if (session) session->run(Actions::reorderWorkspaces(session->controller().state(), from, newIndex));
  });
  return true;
}

// --- pane ---

BoardsWorkspacePane::BoardsWorkspacePane(BoardsRouteSession* session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("boardsWorkspacePane"));
  auto* column = new QVBoxLayout(this);
  // The right margin is one pixel wider than the left, for the divider that paintEvent draws along
  // the right edge.
  column->setContentsMargins(12, 0, 13, 12);
  column->setSpacing(0);
  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("boards-menu-top-region"));
  top->setFixedHeight(8);
  column->addWidget(top);
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("boards-menu-header-region"));
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(0, 8, 0, 10);
  headerColumn->setSpacing(4);
  auto* titleRow = new QHBoxLayout();
  auto* title = new QLabel(QStringLiteral("看板空间"), header);
  title->setObjectName(QStringLiteral("boardsPaneTitle"));
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPixelSize(16);
  title->setFont(bold);
  titleRow->addWidget(title, 1);
  create_ = new QPushButton(QStringLiteral("+ 新建空间"), header);
  create_->setObjectName(QStringLiteral("boards-menu-create-workspace"));
  create_->setCursor(Qt::PointingHandCursor);
  create_->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:1px solid #C5D3E6;border-radius:8px;"
                                        "padding:4px 10px;color:#2D68C4;}QPushButton:hover{background:#EEF3FB;}"));
  titleRow->addWidget(create_);
  headerColumn->addLayout(titleRow);
  count_ = new QLabel(header);
  count_->setObjectName(QStringLiteral("boardsPaneCount"));
  QFont small = count_->font();
  small.setPixelSize(11);
  small.setWeight(QFont::DemiBold);
  count_->setFont(small);
  count_->setStyleSheet(QStringLiteral("color:#647487;"));
  headerColumn->addWidget(count_);
  column->addWidget(header);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Stretches the list to fill the viewport, so a row can also be dropped in the empty space below
  // the last one.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new WorkspaceRowList(session, scroll_);
  scroll_->setWidget(list_);
  scroll_->viewport()->setAutoFillBackground(false);
  // Must follow setWidget, which turns the background fill on; otherwise the list would cover the
  // pane's gradient.
  list_->setAutoFillBackground(false);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  column->addWidget(scroll_, 1);

  connect(create_, &QPushButton::clicked, this, [this] {
    if (session_) session_->promptCreateWorkspace(this);
  });
}

void BoardsWorkspacePane::syncWithState(const WorkspaceState& state) {
  // Only its id is needed: the workspace itself (every board and task) is
  // not copied.
  const TaskWorkspace* current = currentWorkspaceIn(state);
  count_->setText(boards_page::workspaceCountLabel(static_cast<int>(state.workspaces->size())));
  std::vector<WorkspaceRowWidget*> next;
  QHash<QString, WorkspaceRowWidget*> kept;
  int index = 0;
  for (const TaskWorkspace& workspace : *state.workspaces) {
    // take() removes a reused row from rows_, so what remains after the loop belongs to workspaces
    // that no longer exist; for an unknown id it returns null and a new row is made.
    WorkspaceRowWidget* row = kept.contains(workspace.id) ? nullptr : rows_.take(workspace.id);
    if (!row) row = new WorkspaceRowWidget(session_, list_);
    row->showWorkspace(workspace, index++, current && current->id == workspace.id);
    kept.insert(workspace.id, row);
    next.push_back(row);
  }
  // Hidden at once but deleted later, so the pointers are still valid when setRows takes these
  // rows out of the layout.
  for (WorkspaceRowWidget* gone : std::as_const(rows_)) {
    gone->hide();
    gone->deleteLater();
  }
  rows_ = kept;
  list_->setRows(next);
  order_ = next;
}

void BoardsWorkspacePane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, QColor(0xF5, 0xF8, 0xFC));
  gradient.setColorAt(1, QColor(0xEF, 0xF3, 0xF8));
  p.fillRect(rect(), gradient);
  p.fillRect(QRect(width() - 1, 0, 1, height()), QColor(0xD7, 0xDF, 0xEA));
}
