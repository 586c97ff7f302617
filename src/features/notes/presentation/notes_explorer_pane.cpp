/*
 * Shows the notes tree, the search hits and the trash, and turns clicks, keys, menus and drops
 * into notes actions. The three views only lay out, paint and hit-test the rows they were given
 * and report input to the pane, which holds the selections, the query and the view mode. Disk work
 * goes through the actions object; the controller's changed signal then leads back to redraw(),
 * which rebuilds the page on show. Matching and the search texts run on a separate serial queue,
 * with cancel flags and a run number that keep old answers out. Callbacks that outlive a call
 * check a QPointer before touching the pane.
 */
#include "features/notes/presentation/notes_explorer_pane.h"

#include "core/text/user_messages.h"

#include <QtConcurrent/QtConcurrentRun>

#include "core/platform/heap_release.h"
#include "core/storage/serial_queue.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPromise>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/threads/ui_thread.h"
#include "workspace/workspace_controller.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/storage/path_utils.h"
#include "core/platform/system_file_launcher.h"
#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/presentation/notes_explorer_actions.h"

namespace {

using VoidPromise = std::shared_ptr<QPromise<void>>;

// Started here, so a callback only has to finish it. Shared because dialog callbacks are
// std::function objects, which must be copyable, while a QPromise is not.
VoidPromise newPromise() {
  auto p = std::make_shared<QPromise<void>>();
  p->start();
  return p;
}

// For paths with nothing to do: the future has already ended, so callers can attach a continuation
// the same way as to a real action.
QFuture<void> doneFuture() {
  QPromise<void> p;
  p.start();
  p.finish();
  return p.future();
}

// What a failed action tells the user: a refusal as it stands, anything
// else after `prefix` with its reason.
QString failureText(const QString& prefix, std::exception_ptr failure) {
  try {
    // Unwrapped first, because a refusal is recognised from the exception itself and not from the
    // wrapper a worker thread may have put around it.
    std::rethrow_exception(originalFailure(failure));
  } catch (const std::exception& error) {
    if (const auto refused = NotesMessages::refusal(error)) return *refused;
    return prefix + failureReason(error);
  } catch (...) {
  }
  // Reached only by something thrown that is not a std::exception, which has no text to show.
  return prefix + QStringLiteral("未知错误");
}

const QColor kAccent(0x2f, 0x6f, 0xed);
const QColor kActiveFill(0xdc, 0xe8, 0xff);
const QColor kSelectedFill(0xec, 0xf2, 0xff);
const QColor kGuideLight(0xd8, 0xdc, 0xe3);
const QColor kGuideDark(0x9a, 0xa3, 0xb2);
const QColor kGrey(0x8a, 0x91, 0x9c);
const QColor kTeal(0x14, 0x9a, 0x8c);
const QColor kBrick(0xb5, 0x4a, 0x32);

// The return after the switch serves a value outside the three kinds.
QColor kindColour(NoteEntryKind kind) {
  switch (kind) {
    case NoteEntryKind::nativeNote:
      return kAccent;
    case NoteEntryKind::textFile:
      return kTeal;
    case NoteEntryKind::binaryFile:
      return kBrick;
  }
  return kAccent;
}

// Small drawn icons: a folder, a document (lines for articles, a plain sheet
// for other files), a cross for trashed folders.
void drawFolderIcon(QPainter& p, const QRect& r, bool filled, const QColor& colour, bool cross = false) {
  // In a 16 by 16 square at the origin the body starts at (1, 4) and is 14 by 10, the tab edge
  // runs from (1, 4) to (6, 2), and the cross spans (5, 6) to (11, 12). The cross turns white on a
  // filled body, where the folder's own colour would not show.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, 1.4);
  p.setPen(pen);
  p.setBrush(filled ? QBrush(colour) : Qt::NoBrush);
  const QRectF body(r.left() + 1, r.top() + 4, r.width() - 2, r.height() - 6);
  p.drawRoundedRect(body, 2, 2);
  p.drawLine(QPointF(r.left() + 1, r.top() + 4), QPointF(r.left() + 6, r.top() + 2));
  if (cross) {
    p.setPen(QPen(filled ? Qt::white : colour, 1.4));
    p.drawLine(body.center() + QPointF(-3, -3), body.center() + QPointF(3, 3));
    p.drawLine(body.center() + QPointF(-3, 3), body.center() + QPointF(3, -3));
  }
  p.restore();
}

// In a 16 by 16 square at the origin the sheet runs from y 1 to 15, with text lines at 5, 8 and
// 11, and a fourth at 14 for a text file. A binary file gets no lines.
void drawDocumentIcon(QPainter& p, const QRect& r, NoteEntryKind kind, bool filled, const QColor& colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 1.4));
  p.setBrush(filled ? QBrush(colour) : Qt::NoBrush);
  const QRectF sheet(r.left() + 3, r.top() + 1, r.width() - 6, r.height() - 2);
  p.drawRoundedRect(sheet, 2, 2);
  if (kind != NoteEntryKind::binaryFile) {
    p.setPen(QPen(filled ? Qt::white : colour, 1.2));
    const int lines = kind == NoteEntryKind::textFile ? 4 : 3;
    for (int i = 0; i < lines; ++i) {
      const qreal y = sheet.top() + 4 + i * 3;
      p.drawLine(QPointF(sheet.left() + 2, y), QPointF(sheet.right() - 2, y));
    }
  }
  p.restore();
}

}  // namespace

// ============================================================ tree view

ExplorerTreeView::ExplorerTreeView(NotesExplorerPane* pane) : QAbstractScrollArea(pane), pane_(pane) {
  setObjectName(QStringLiteral("notesExplorerTree"));
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Always on, so the viewport keeps its width and the names are not cut differently when the rows
  // start or stop filling the height.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setMouseTracking(false);
}

// The scroll position is kept unless the new range is shorter, in which case the bar clamps it.
// Pixel positions worked out from the old rows no longer hold after this call.
void ExplorerTreeView::setRows(std::vector<ExplorerRow> rows) {
  rows_ = std::move(rows);
  updateScroll();
  viewport()->update();
}

// With rows 30 high, say, 20 rows make 600 pixels; a viewport of 400 gives the range 0 to 200.
// Fewer rows than fill the view give 0 to 0.
void ExplorerTreeView::updateScroll() {
  const int content = static_cast<int>(rows_.size()) * kRowHeight;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void ExplorerTreeView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScroll();
}

// Gives -1 above the first row, below the last and for an empty list. The check on pos.y() is
// needed besides the one on the index: at scroll 100 a point 5 pixels above the viewport would
// still give a valid index, for a row that is not visible there.
int ExplorerTreeView::rowAt(const QPoint& pos) const {
  const int index = (pos.y() + verticalScrollBar()->value()) / kRowHeight;
  if (pos.y() < 0 || index < 0 || index >= static_cast<int>(rows_.size())) return -1;
  return index;
}

// In viewport coordinates, so a row scrolled out of view has a rectangle above or below the
// viewport. An id that is not among the rows gives an empty rectangle.
QRect ExplorerTreeView::itemRect(const QString& itemId) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].itemId == itemId) {
      return QRect(0, static_cast<int>(i) * kRowHeight - verticalScrollBar()->value(), viewport()->width(), kRowHeight);
    }
  }
  return {};
}

// Only folder rows have one. At depth 2 it covers 18 pixels from x 24, the same place where
// paintEvent draws the arrow; the two must stay in step or clicks miss the arrow.
QRect ExplorerTreeView::chevronRect(const QString& itemId) const {
  const QRect row = itemRect(itemId);
  if (row.isEmpty()) return {};
  for (const auto& r : rows_) {
    if (r.itemId == itemId && r.kind == ExplorerRow::Kind::folder) {
      return QRect(r.depth * 12, row.top() + 2, 18, row.height() - 4);
    }
  }
  return {};
}

// Moves by the least amount: a row above the view goes to its top edge, one below to its bottom
// edge, and a visible row causes no scrolling. An id that is not among the rows is ignored, so the
// rows must be set first.
void ExplorerTreeView::scrollToItem(const QString& itemId) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].itemId != itemId) continue;
    const int top = static_cast<int>(i) * kRowHeight;
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) {
      bar->setValue(top);
    } else if (top + kRowHeight > bar->value() + viewport()->height()) {
      bar->setValue(top + kRowHeight - viewport()->height());
    }
    viewport()->update();
    return;
  }
}

void ExplorerTreeView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), Qt::white);
  const WorkspaceState& state = pane_->actions()->controller()->state();
  const int scroll = verticalScrollBar()->value();
  // Only the rows that touch the viewport are painted. An empty list gives last = -1 and the loop
  // does not run.
  const int first = std::max(0, scroll / kRowHeight);
  const int last = std::min<int>(static_cast<int>(rows_.size()) - 1, (scroll + viewport()->height()) / kRowHeight);
  const auto dropTarget = pane_->dropTargetFolderId();
  for (int i = first; i <= last; ++i) {
    const ExplorerRow& row = rows_[i];
    const QRect r(0, i * kRowHeight - scroll, viewport()->width(), kRowHeight);
    const bool selected = pane_->selection().contains(row.itemId);
    // While a note is open only its row counts as active, not the folder it lies in; a folder or
    // the root is active only when no note is.
    bool active = false;
    bool drop = false;
    if (row.kind == ExplorerRow::Kind::root) {
      active = state.activeFolderId == kNotesRootId && state.activeNoteId.isEmpty();
      drop = dropTarget == kNotesRootId;
    } else if (row.kind == ExplorerRow::Kind::folder) {
      active = row.id == state.activeFolderId && state.activeNoteId.isEmpty();
      drop = dropTarget == row.id;
    } else {
      active = row.id == state.activeNoteId;
    }
    const bool highlighted = selected || active || drop;
    const QRect box = r.adjusted(2, 2, -4, -2);
    p.setRenderHint(QPainter::Antialiasing);
    // The drop mark goes before the active and selected fills, so the target stays recognisable
    // when it is also the selected row. An active row in turn wins over a merely selected one.
    if (drop) {
      p.setPen(QPen(kAccent, 1));
      p.setBrush(kSelectedFill);
      p.drawRoundedRect(box, 6, 6);
    } else if (active || selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(active ? kActiveFill : kSelectedFill);
      p.drawRoundedRect(box, 6, 6);
    }
    // Guide lines.
    if (row.depth > 0) {
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(QPen(highlighted ? kGuideDark : kGuideLight, 1));
      // One vertical line per ancestor level, 12 pixels apart: a row at depth 2 gets lines at x 7
      // and 19. Rows touch each other, so the pieces join into unbroken lines.
      for (int level = 0; level < row.depth; ++level) {
        const int x = level * 12 + 7;
        p.drawLine(x, r.top(), x, r.bottom());
      }
      // The horizontal line starts at the parent's guide line. At depth 2 that is x 19, and it
      // ends at 32 for a folder, in the middle of its arrow, or at 50 for a note, which has no
      // arrow, at its icon.
      const int connector = row.kind == ExplorerRow::Kind::note ? 26 : 8;
      p.drawLine((row.depth - 1) * 12 + 7, r.center().y(), connector + row.depth * 12, r.center().y());
      if (row.kind == ExplorerRow::Kind::folder && row.open && row.hasChildren) {
        // Starts the guide line of the folder's own children from its middle; at depth 2 this is x
        // 31, where the rows at depth 3 go on with it.
        const int x = row.depth * 12 + 7;
        p.drawLine(x, r.center().y(), x, r.bottom());
      }
    }
    int x = 0;
    if (row.kind == ExplorerRow::Kind::folder) {
      x = row.depth * 12;
      p.setPen(kGrey);
      p.drawText(QRect(x, r.top(), 18, r.height()), Qt::AlignCenter, row.open ? QStringLiteral("▾") : QStringLiteral("▸"));
      x += 18;
      drawFolderIcon(p, QRect(x, r.top() + 7, 16, 16), highlighted, highlighted ? kAccent : kGrey);
    } else if (row.kind == ExplorerRow::Kind::note) {
      x = row.depth * 12 + 18;
      drawDocumentIcon(p, QRect(x, r.top() + 7, 16, 16), row.noteKind, highlighted,
                       highlighted ? kindColour(row.noteKind) : kGrey);
    } else {
      x = 4;
      drawFolderIcon(p, QRect(x, r.top() + 7, 16, 16), highlighted, highlighted ? kAccent : kGrey);
    }
    // Names at one depth line up: at depth 2 a folder gives 24 + 18 + 22 = 64, and so does a note,
    // whose indent leaves room for the missing arrow.
    x += 22;
    QFont font = p.font();
    font.setBold(row.kind == ExplorerRow::Kind::root || highlighted);
    p.setFont(font);
    p.setPen(QColor(0x22, 0x26, 0x2e));
    const int starWidth = row.starred ? 18 : 0;
    // The star's 18 pixels are taken off before the name is shortened, so a long name cannot push
    // the star out of the row.
    const QRect textRect(x, r.top(), r.right() - x - 6 - starWidth, r.height());
    // Kept copies of one note differ only at the end of their names.
    const Qt::TextElideMode elide =
        row.kind == ExplorerRow::Kind::note && isKeptAsideCopyName(row.label) ? Qt::ElideMiddle : Qt::ElideRight;
    const QString text = QFontMetrics(font).elidedText(row.label, elide, textRect.width());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
    if (row.starred) {
      // Measured on the shortened text, so the star follows the visible end of the name and is not
      // pinned to the right edge.
      const int used = QFontMetrics(font).horizontalAdvance(text);
      p.setPen(QColor(0xf2, 0xb0, 0x1e));
      p.drawText(QRect(x + used + 4, r.top(), 16, r.height()), Qt::AlignCenter, QStringLiteral("★"));
    }
    font.setBold(false);
    p.setFont(font);
    // A row being dragged shows faded.
    if (i == draggingRow_) p.fillRect(r, QColor(255, 255, 255, 140));
  }
}

// A note row counts as background, not as the folder around it. For explorer rows that means no
// drop is possible there, and desktop files go to the active folder.
ExplorerDropTarget ExplorerTreeView::targetAt(const QPoint& pos) const {
  const int index = rowAt(pos);
  if (index < 0) return ExplorerDropTarget::background();
  const ExplorerRow& row = rows_[index];
  if (row.kind == ExplorerRow::Kind::root) return ExplorerDropTarget::root();
  if (row.kind == ExplorerRow::Kind::folder) return ExplorerDropTarget::folder(row.id);
  return ExplorerDropTarget::background();
}

void ExplorerTreeView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const int index = rowAt(pos);
  // Forgets an earlier press first, so only a left press on a row outside its arrow can start a
  // drag.
  pressRow_ = -1;
  if (event->button() == Qt::RightButton) {
    const QPoint global = event->globalPosition().toPoint();
    if (index >= 0 && rows_[index].kind == ExplorerRow::Kind::folder) {
      pane_->showFolderMenu(rows_[index].id, global);
    } else if (index >= 0 && rows_[index].kind == ExplorerRow::Kind::note) {
      pane_->showNoteMenu(rows_[index].id, global);
    } else {
      pane_->showNotesBackgroundMenu(global);
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (index < 0) {
    // A click on the empty space below the rows clears the selection.
    pane_->clearExplorerSelection();
    return;
  }
  // A copy, because the calls below end in a redraw that replaces rows_, and a reference would
  // then point into freed memory.
  const ExplorerRow row = rows_[index];
  // The arrow only opens or closes the folder; it neither selects nor activates it, and no drag
  // starts from it.
  if (row.kind == ExplorerRow::Kind::folder && chevronRect(row.itemId).contains(pos)) {
    pane_->toggleFolder(row.id);
    return;
  }
  // Noted before the click is handled, for mouseMoveEvent to measure the drag distance from.
  pressRow_ = index;
  pressPos_ = pos;
  pane_->handleExplorerRowClick(row.itemId, event->modifiers());
}

void ExplorerTreeView::mouseMoveEvent(QMouseEvent* event) {
  // The rows may have been replaced by a shorter list since the press, hence the upper bound check
  // as well.
  if (!(event->buttons() & Qt::LeftButton) || pressRow_ < 0 || pressRow_ >= static_cast<int>(rows_.size())) return;
  // Small movements during a click must not turn it into a drag.
  if ((event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
  const int dragIndex = pressRow_;
  const ExplorerRow row = rows_[dragIndex];
  // Cleared before the drag runs, so further movement does not start a second one. The row was
  // copied above because the list may change while the drag is under way.
  pressRow_ = -1;
  if (row.kind == ExplorerRow::Kind::root) return;
  auto* drag = new QDrag(this);
  QMimeData* mime = pane_->dragMimeFor(row.itemId);
  const QStringList ids = pane_->dragPayloadFor(row.itemId);
  // The drag takes over the MIME data and, as a QDrag, is cleaned up by Qt after the drop, so
  // neither is deleted here.
  drag->setMimeData(mime);
  // The floating card: icon and label ("已选择 n 项" for several items).
  const QString label = ids.size() >= 2 ? NotesExplorerTexts::dragCount(static_cast<int>(ids.size())) : row.label;
  const QFontMetrics metrics(font());
  // 44 pixels are the icon, gaps and margin around the label, and the card stops growing at 260. A
  // label 100 wide gives 144; one of 300 gives 260 and is shortened to 224 when drawn.
  const int width = std::min(260, metrics.horizontalAdvance(label) + 44);
  QPixmap card(width, 32);
  card.fill(Qt::transparent);
  {
    QPainter p(&card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0, 0, 0, 30));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card.rect().adjusted(0, 0, -1, -1), 8, 8);
    if (row.kind == ExplorerRow::Kind::folder) {
      drawFolderIcon(p, QRect(8, 8, 16, 16), true, kAccent);
    } else {
      drawDocumentIcon(p, QRect(8, 8, 16, 16), row.noteKind, true, kindColour(row.noteKind));
    }
    p.setPen(QColor(0x22, 0x26, 0x2e));
    p.drawText(QRect(30, 0, width - 36, 32), Qt::AlignVCenter,
               metrics.elidedText(label, Qt::ElideRight, width - 36));
  }
  drag->setPixmap(card);
  drag->setHotSpot(QPoint(12, 16));
  // Set only around exec(), which returns when the drag has ended; the repaint before it fades the
  // row and the one after it restores it.
  draggingRow_ = dragIndex;
  viewport()->update();
  drag->exec(Qt::MoveAction);
  draggingRow_ = -1;
  viewport()->update();
}

void ExplorerTreeView::mouseReleaseEvent(QMouseEvent*) { pressRow_ = -1; }

// The press has already opened the menu. Accepting the event here keeps it from going on to the
// pane, which would open its background menu on top.
void ExplorerTreeView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void ExplorerTreeView::dragEnterEvent(QDragEnterEvent* event) {
  // Checks only the kind of data; whether a certain row takes it is decided with each move.
  if (event->mimeData()->hasFormat(kExplorerDragMimeType) || event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void ExplorerTreeView::dragMoveEvent(QDragMoveEvent* event) {
  const ExplorerDropTarget target = targetAt(event->position().toPoint());
  const bool ok = pane_->canAcceptDrop(event->mimeData(), target);
  // The background can accept desktop files but has no row to mark, so an accepted drop there
  // removes the highlight just as a refused one does.
  if (ok && target.kind != ExplorerDropTarget::Kind::background) {
    if (pane_->dropTargetFolderId() != target.folderId) pane_->setDropHighlight(target.folderId);
  } else if (pane_->dropTargetFolderId()) {
    pane_->setDropHighlight(std::nullopt);
  }
  if (ok) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void ExplorerTreeView::dragLeaveEvent(QDragLeaveEvent*) { pane_->setDropHighlight(std::nullopt); }

void ExplorerTreeView::dropEvent(QDropEvent* event) {
  const ExplorerDropTarget target = targetAt(event->position().toPoint());
  // Cleared before the check, so a refused drop does not leave the mark behind.
  pane_->setDropHighlight(std::nullopt);
  if (!pane_->canAcceptDrop(event->mimeData(), target)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  pane_->handleDrop(event->mimeData(), target);
}

// ============================================================ search results

NotesSearchResultsView::NotesSearchResultsView(NotesExplorerPane* pane) : QAbstractScrollArea(pane), pane_(pane) {
  setObjectName(QStringLiteral("notesSearchResults"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QString NotesSearchResultsView::emptyText() const { return NotesSearchTexts::noMatch(typedQuery_); }

void NotesSearchResultsView::showPending(const QString& typedQuery) {
  // Empties the old hits first; setResults clears pending_, so the flag has to be set after it.
  setResults({}, 0, QString(), typedQuery, 0);
  pending_ = true;
}

// The results must hold the folders first and then the notes, since layoutSlots splits the list at
// folderCount. `query` is what gets marked in the rows, `typedQuery` what the text for no hits
// quotes.
void NotesSearchResultsView::setResults(std::vector<NotesSearchResult> results, int folderCount, const QString& query,
                                        const QString& typedQuery, int selectedIndex) {
  pending_ = false;
  results_ = std::move(results);
  folderCount_ = folderCount;
  query_ = query;
  typedQuery_ = typedQuery;
  selectedIndex_ = selectedIndex;
  layoutSlots();
  viewport()->update();
}

// Places headings and hits from top to bottom; painting, clicks and scrolling all read these
// slots. Two folders and one note without snippets give a heading at 4, folders at 30 and 86, a
// heading at 142 and the note at 168, with a content height of 224. A group without hits gets no
// heading.
void NotesSearchResultsView::layoutSlots() {
  slots_.clear();
  int y = 4;
  const int noteCount = static_cast<int>(results_.size()) - folderCount_;
  for (int i = 0; i < static_cast<int>(results_.size()); ++i) {
    if (i == 0 && folderCount_ > 0) {
      // The -1 marks a heading, which has no result behind it and cannot be clicked.
      slots_.push_back({y, 26, -1, NotesSearchTexts::folderHeading(folderCount_)});
      y += 26;
    }
    if (i == folderCount_ && noteCount > 0) {
      slots_.push_back({y, 26, -1, NotesSearchTexts::noteHeading(noteCount)});
      y += 26;
    }
    const bool snippet = results_[i].snippet && !results_[i].snippet->isEmpty();
    const int h = rowHeight(snippet);
    slots_.push_back({y, h, i, QString()});
    y += h + 6;
  }
  contentHeight_ = y;
  verticalScrollBar()->setPageStep(viewport()->height());
  // The range follows the viewport's height, so this has to run again after each resize.
  verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
}

namespace {

// The small type of the path and snippet lines.
QFont smallFontOf(const QFont& base) {
  // A base of 10 points gives 8.5. It relies on a font sized in points; pointSizeF() gives -1 for
  // one sized in pixels.
  QFont small = base;
  small.setPointSizeF(base.pointSizeF() * 0.85);
  return small;
}

constexpr int kNameLineHeight = 22;
constexpr int kPathLineHeight = 18;
const QColor kHighlightFill(0xff, 0xe6, 0x99);

// Lays out `text` in lines of `width`, the matches of `query` bold on the
// highlight fill (their weight takes part in the line breaks).
std::unique_ptr<QTextLayout> highlightLayout(const QString& text, const QString& query, const QFont& font, int width,
                                             bool boldBase) {
  QFont base = font;
  base.setBold(boldBase);
  auto layout = std::make_unique<QTextLayout>(text, base);
  QList<QTextLayout::FormatRange> formats;
  // The format ranges need offsets into the whole text, so the lengths of the runs are added up.
  // Runs "no", "te" and "s" with "te" highlighted give a range from 2 of length 2. This holds only
  // while the runs together make up the text in order.
  int at = 0;
  for (const auto& run : highlightedSpan(text, query)) {
    if (run.highlighted) {
      QTextLayout::FormatRange range;
      range.start = at;
      range.length = static_cast<int>(run.text.size());
      range.format.setFontWeight(QFont::Bold);
      range.format.setBackground(kHighlightFill);
      formats << range;
    }
    at += static_cast<int>(run.text.size());
  }
  layout->setFormats(formats);
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  layout->beginLayout();
  for (;;) {
    QTextLine line = layout->createLine();
    if (!line.isValid()) break;
    // At least 1, because a narrow pane can make the width zero or negative.
    line.setLineWidth(std::max(1, width));
  }
  layout->endLayout();
  return layout;
}

// The text as it fits in `maxLines` lines of `width`: cut with an ellipsis
// at the end of the last line when there is more.
QString fittedText(const QString& text, const QString& query, const QFont& font, int width, int maxLines,
                   bool boldBase) {
  auto layout = highlightLayout(text, query, font, width, boldBase);
  // Text that fits is returned untouched, without an ellipsis.
  if (layout->lineCount() <= maxLines) return text;
  // The lines before the last allowed one are kept whole, so only the last line's start and what
  // follows is shortened.
  const QString kept = text.left(layout->lineAt(maxLines - 1).textStart());
  QString rest = text.mid(kept.size());
  const QString ellipsis = QStringLiteral("…");
  // Cuts an eighth of the rest each time, then single characters below 16: 100 characters become
  // 88, then 77. Each try is laid out anew, since bold matches and the ellipsis change the line
  // breaks. The limit of 512 rounds bounds the loop, after which only the ellipsis follows the
  // kept lines.
  for (int guard = 0; guard < 512 && !rest.isEmpty(); ++guard) {
    const QString candidate = kept + rest + ellipsis;
    if (highlightLayout(candidate, query, font, width, boldBase)->lineCount() <= maxLines) return candidate;
    rest.chop(std::max<qsizetype>(1, rest.size() / 8));
  }
  return kept + ellipsis;
}

// Draws the fitted text line under line from the top of `rect`, each line
// centred in a slot of `lineHeight`.
void drawHighlightedLines(QPainter& p, const QRect& rect, const QString& text, const QString& query, const QFont& font,
                          const QColor& colour, bool boldBase, int maxLines, int lineHeight) {
  // Fitted and then laid out with the same font, width and weight; a difference between the two
  // would let the drawn text break elsewhere than the fitted one.
  const QString shown = fittedText(text, query, font, rect.width(), maxLines, boldBase);
  auto layout = highlightLayout(shown, query, font, rect.width(), boldBase);
  p.save();
  p.setPen(colour);
  p.setClipRect(rect);
  for (int i = 0; i < layout->lineCount() && i < maxLines; ++i) {
    QTextLine line = layout->lineAt(i);
    line.setPosition(QPointF(0, 0));
    const qreal top = rect.top() + i * lineHeight + std::max<qreal>(0, (lineHeight - line.height()) / 2);
    line.draw(&p, QPointF(rect.left(), top));
  }
  p.restore();
}

}  // namespace

// Must match the steps in paintEvent. Without a snippet it is 4 + 22 + 18 + 6 = 50; with one and a
// small line of 14 it is 50 + 28 + 2 = 80.
int NotesSearchResultsView::rowHeight(bool withSnippet) const {
  const int base = 4 + kNameLineHeight + kPathLineHeight + 6;
  if (!withSnippet) return base;
  return base + 2 * QFontMetrics(smallFontOf(font())).lineSpacing() + 2;
}

// Goes through the same fitting and layout as the painting, in normal weight, and gives back each
// line's text, so the line breaks can be read without drawing.
QStringList NotesSearchResultsView::shownLines(const QString& text, const QString& query, const QFont& font, int width,
                                               int maxLines) {
  const QString shown = fittedText(text, query, font, width, maxLines, false);
  auto layout = highlightLayout(shown, query, font, width, false);
  QStringList lines;
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    lines << shown.mid(line.textStart(), line.textLength());
  }
  return lines;
}

void NotesSearchResultsView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layoutSlots();
}

// In viewport coordinates. Headings have the index -1 and hits start at 0, so a valid index finds
// the hit's own slot; an unknown one gives an empty rectangle.
QRect NotesSearchResultsView::resultRect(int index) const {
  for (const auto& slot : slots_) {
    if (slot.result == index) {
      return QRect(4, slot.top - verticalScrollBar()->value(), viewport()->width() - 8, slot.height);
    }
  }
  return {};
}

int NotesSearchResultsView::centredScrollValue(int index) const {
  for (const auto& slot : slots_) {
    if (slot.result == index) {
      // Puts the middle of the hit at the middle of the view, within the scroll range. A hit at
      // 168 of height 50 in a view of 120 wants 133, but with a content height of 224 the range
      // ends at 104, so 104 it is.
      const int wanted = slot.top + slot.height / 2 - viewport()->height() / 2;
      return std::clamp(wanted, verticalScrollBar()->minimum(), verticalScrollBar()->maximum());
    }
  }
  // An index without a slot keeps the current position, so nothing scrolls.
  return verticalScrollBar()->value();
}

void NotesSearchResultsView::centreOn(int index) {
  if (!scroll_) {
    scroll_ = new QPropertyAnimation(verticalScrollBar(), "value", this);
    scroll_->setDuration(kScrollMs);
    scroll_->setEasingCurve(QEasingCurve::OutCubic);
  }
  QPointer<NotesSearchResultsView> self(this);
  // Waits one turn of the event loop, because the page may only just have been shown and a resize
  // still to come changes the scroll range the target depends on.
  QTimer::singleShot(0, this, [self, index] {
    if (!self) return;
    const int target = self->centredScrollValue(index);
    // Stopped before the comparison, so an earlier animation does not carry on to an older hit
    // when the view already stands at the new target.
    self->scroll_->stop();
    if (target == self->verticalScrollBar()->value()) return;
    self->scroll_->setStartValue(self->verticalScrollBar()->value());
    self->scroll_->setEndValue(target);
    self->scroll_->start();
  });
}

void NotesSearchResultsView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), Qt::white);
  const int scroll = verticalScrollBar()->value();
  // Stays blank while a match runs; the text for no hits would be wrong before the answer is
  // known.
  if (pending_) return;
  if (results_.empty()) {
    p.setPen(kGrey);
    p.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, emptyText());
    return;
  }
  const QFont base = font();
  const QFont small = smallFontOf(base);
  const int smallLine = QFontMetrics(small).lineSpacing();
  for (const auto& slot : slots_) {
    const int top = slot.top - scroll;
    // Slots entirely above or below the viewport are skipped, which saves laying out their text.
    if (top + slot.height < 0 || top > viewport()->height()) continue;
    if (slot.result < 0) {
      QFont f = base;
      f.setBold(true);
      p.setFont(f);
      p.setPen(kGrey);
      p.drawText(QRect(8, top, viewport()->width() - 16, slot.height), Qt::AlignVCenter, slot.heading);
      continue;
    }
    const NotesSearchResult& hit = results_[slot.result];
    const QRect box(4, top, viewport()->width() - 8, slot.height);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = slot.result == selectedIndex_;
    p.setPen(QPen(selected ? kAccent : kGuideLight, 1));
    p.setBrush(selected ? kSelectedFill : QColor(Qt::white));
    p.drawRoundedRect(box, 8, 8);
    if (hit.kind == NotesSearchResult::Kind::folder) {
      drawFolderIcon(p, QRect(box.left() + 8, box.top() + 10, 16, 16), false, kGrey);
    } else {
      drawDocumentIcon(p, QRect(box.left() + 8, box.top() + 10, 16, 16), NoteEntryKind::nativeNote, false, kGrey);
    }
    const int x = box.left() + 32;
    // The name starts 32 pixels in, past the icon, and 8 are left free on the right. All three
    // texts share this width.
    const int w = box.right() - x - 8;
    int y = box.top() + 4;
    // The name (bold, one line), the path (small, one line) and the snippet
    // (small, two lines), the query's matches marked in each.
    drawHighlightedLines(p, QRect(x, y, w, kNameLineHeight), hit.name, query_, base, QColor(0x22, 0x26, 0x2e), true, 1,
                         kNameLineHeight);
    y += kNameLineHeight;
    drawHighlightedLines(p, QRect(x, y, w, kPathLineHeight), hit.pathLabel, query_, small, kGrey, false, 1,
                         kPathLineHeight);
    y += kPathLineHeight;
    if (hit.snippet && !hit.snippet->isEmpty()) {
      drawHighlightedLines(p, QRect(x, y + 2, w, 2 * smallLine), *hit.snippet, query_, small, kGrey, false, 2,
                           smallLine);
    }
  }
}

void NotesSearchResultsView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (const auto& slot : slots_) {
    // Headings are not clickable.
    if (slot.result < 0) continue;
    if (resultRect(slot.result).contains(event->position().toPoint())) {
      pane_->activateSearchResult(slot.result);
      // Returns at once, because activating a hit can redraw the pane and rebuild the slots this
      // loop walks over.
      return;
    }
  }
}

// ============================================================ trash list

NotesTrashListView::NotesTrashListView(NotesExplorerPane* pane) : QAbstractScrollArea(pane), pane_(pane) {
  setObjectName(QStringLiteral("notesTrashList"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void NotesTrashListView::setRows(std::vector<Row> rows, QStringList selected) {
  rows_ = std::move(rows);
  selected_ = std::move(selected);
  // Each row takes its height and a gap of 6, plus 8 for the margins; itemRect uses the same step
  // and a top margin of 4, so the two must change together.
  const int content = static_cast<int>(rows_.size()) * (kRowHeight + 6) + 8;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
  viewport()->update();
}

void NotesTrashListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Runs setRows again for its scroll range. The lists are passed as copies, because setRows moves
  // its arguments into the very same members.
  setRows(rows_, selected_);
}

QRect NotesTrashListView::itemRect(const QString& itemId) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].itemId == itemId) {
      return QRect(4, 4 + static_cast<int>(i) * (kRowHeight + 6) - verticalScrollBar()->value(), viewport()->width() - 8,
                   kRowHeight);
    }
  }
  return {};
}

QRect NotesTrashListView::menuButtonRect(const QString& itemId) const {
  const QRect r = itemRect(itemId);
  if (r.isEmpty()) return {};
  // A square of 28 centred in the height of the row. paintEvent ends the texts left of it and
  // mousePressEvent uses it as the click area.
  return QRect(r.right() - 32, r.top() + (r.height() - 28) / 2, 28, 28);
}

// Asks each row's rectangle, so the gaps between rows and the side margins give -1, unlike in the
// tree, where rows touch.
int NotesTrashListView::rowAt(const QPoint& pos) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (itemRect(rows_[i].itemId).contains(pos)) return static_cast<int>(i);
  }
  return -1;
}

void NotesTrashListView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), Qt::white);
  const QFont base = font();
  for (const auto& row : rows_) {
    const QRect r = itemRect(row.itemId);
    if (r.bottom() < 0 || r.top() > viewport()->height()) continue;
    const bool selected = selected_.contains(row.itemId);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kGuideLight, 1));
    p.setBrush(selected ? kSelectedFill : QColor(Qt::white));
    p.drawRoundedRect(r, 8, 8);
    const QRect icon(r.left() + 10, r.top() + (r.height() - 18) / 2, 18, 18);
    if (row.folder) {
      drawFolderIcon(p, icon, selected, selected ? kAccent : kGrey, true);
    } else {
      drawDocumentIcon(p, icon, row.kind, selected, selected ? kindColour(row.kind) : kGrey);
    }
    const int x = r.left() + 36;
    const int w = menuButtonRect(row.itemId).left() - x - 6;
    QFont bold = base;
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(QColor(0x22, 0x26, 0x2e));
    p.drawText(QRect(x, r.top() + 6, w, 20), Qt::AlignVCenter,
               QFontMetrics(bold).elidedText(row.title, Qt::ElideRight, w));
    QFont small = base;
    small.setPointSizeF(base.pointSizeF() * 0.85);
    p.setFont(small);
    p.setPen(kGrey);
    p.drawText(QRect(x, r.top() + 26, w, 20), Qt::AlignVCenter,
               QFontMetrics(small).elidedText(row.subtitle, Qt::ElideRight, w));
    p.setFont(bold);
    p.drawText(menuButtonRect(row.itemId), Qt::AlignCenter, QStringLiteral("⋯"));
  }
}

void NotesTrashListView::contextMenuEvent(QContextMenuEvent* event) {
  if (rowAt(event->pos()) >= 0) {
    // Accepted so that it does not travel up to the pane and open the background menu over a trash
    // row.
    event->accept();
  } else {
    event->ignore();  // the pane's background menu
  }
}

void NotesTrashListView::mousePressEvent(QMouseEvent* event) {
  const int index = rowAt(event->position().toPoint());
  if (index < 0 || event->button() != Qt::LeftButton) return;  // secondary clicks do nothing here
  // The id is copied, since handling the click redraws the pane and replaces the rows.
  const QString id = rows_[index].itemId;
  // The menu button is tested first: a click on it opens the menu and leaves the selection as it
  // is.
  if (menuButtonRect(id).contains(event->position().toPoint())) {
    pane_->showTrashRowMenu(id, event->globalPosition().toPoint());
    return;
  }
  pane_->handleTrashRowClick(id, event->modifiers());
}

// ============================================================ pane

NotesExplorerPane::NotesExplorerPane(WorkspaceController* controller, Host host,
                                     std::shared_ptr<NotesExplorerPrompts> prompts, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      host_(std::move(host)),
      prompts_(prompts ? std::move(prompts) : std::make_shared<DesktopNotesExplorerPrompts>()),
      actions_(new NotesExplorerActions(controller, this)),
      clipboardReader_(&readDesktopClipboardSnapshot) {
  // Has to exist before the end of this constructor: a shared search field with a query in it
  // starts a search from here.
  searchQueue_ = std::make_unique<SerialQueue>();
  setObjectName(QStringLiteral("notesExplorerPane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(6);

  auto* header = new QHBoxLayout();
  title_ = new QLabel(NotesExplorerTexts::treeTitle, this);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  badge_ = new QLabel(this);
  badge_->setObjectName(QStringLiteral("notesSelectionBadge"));
  badge_->setStyleSheet(QStringLiteral("QLabel { background: #ecf2ff; color: #2f6fed; border-radius: 8px; padding: 1px 6px; }"));
  badge_->hide();
  viewSwitch_ = new QToolButton(this);
  viewSwitch_->setObjectName(QStringLiteral("notesViewSwitch"));
  viewSwitch_->setAutoRaise(true);
  sort_ = new QToolButton(this);
  sort_->setAutoRaise(true);
  sort_->setText(QStringLiteral("⇅"));
  sort_->setToolTip(QStringLiteral("排序"));
  sort_->setPopupMode(QToolButton::InstantPopup);
  auto* sortMenu = new QMenu(sort_);
  // The menu entries follow the numeric values of the sort modes, 0 to 3, and the check marks
  // below compare an entry's position with that value. A new or reordered mode has to keep both in
  // step.
  for (int i = 0; i < 4; ++i) {
    const auto mode = static_cast<NotesTreeSortMode>(i);
    QAction* action = sortMenu->addAction(notesTreeSortModeLabel(mode));
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, mode] { setSortMode(mode); });
  }
  // The marks are set each time the menu opens, because clicking a checkable action also flips its
  // own mark.
  connect(sortMenu, &QMenu::aboutToShow, this, [this, sortMenu] {
    const auto actions = sortMenu->actions();
    for (int i = 0; i < actions.size(); ++i) actions[i]->setChecked(i == static_cast<int>(sortMode_));
  });
  sort_->setMenu(sortMenu);
  emptyTrash_ = new QPushButton(NotesTrashTexts::emptyButton, this);
  emptyTrash_->setFlat(true);
  refresh_ = new QToolButton(this);
  refresh_->setAutoRaise(true);
  refresh_->setText(QStringLiteral("⟳"));
  refresh_->setToolTip(QStringLiteral("刷新目录"));
  header->addWidget(title_);
  header->addWidget(badge_);
  header->addStretch();
  // The controls that come and go between the tree and the trash sit left
  // of the tree/trash switch, which keeps one width: the switch stays on
  // the same spot, so a second click there goes back.
  header->addWidget(sort_);
  header->addWidget(emptyTrash_);
  header->addWidget(viewSwitch_);
  header->addWidget(refresh_);
  layout->addLayout(header);

  // The host may lend its own search field; otherwise the pane makes one.
  search_ = host_.searchField ? host_.searchField : new QLineEdit(this);
  search_->setParent(this);
  // setParent() hides a widget, so a field taken over from elsewhere has to be shown again.
  search_->show();
  search_->setObjectName(QStringLiteral("notesSearchField"));
  search_->setPlaceholderText(NotesExplorerTexts::searchHint);
  search_->setClearButtonEnabled(true);
  search_->installEventFilter(this);
  layout->addWidget(search_);

  body_ = new QStackedWidget(this);
  tree_ = new ExplorerTreeView(this);
  results_ = new NotesSearchResultsView(this);
  trashPage_ = new QWidget(this);
  auto* trashLayout = new QVBoxLayout(trashPage_);
  trashLayout->setContentsMargins(0, 0, 0, 0);
  trashList_ = new NotesTrashListView(this);
  trashEmpty_ = new QLabel(NotesTrashTexts::empty, trashPage_);
  trashEmpty_->setAlignment(Qt::AlignCenter);
  trashEmpty_->setStyleSheet(QStringLiteral("color: #8a919c;"));
  trashLayout->addWidget(trashList_);
  trashLayout->addWidget(trashEmpty_);
  body_->addWidget(tree_);
  body_->addWidget(results_);
  body_->addWidget(trashPage_);
  // Shown while the workspace's notes scan still runs after the load.
  loading_ = new QLabel(NotesExplorerTexts::loading, this);
  loading_->setObjectName(QStringLiteral("notesLoadingLabel"));
  loading_->setAlignment(Qt::AlignCenter);
  loading_->setStyleSheet(QStringLiteral("color: #8a919c;"));
  body_->addWidget(loading_);
  layout->addWidget(body_, 1);

  // The row keeps the height of its tallest control in both views.
  title_->setMinimumHeight(emptyTrash_->sizeHint().height());
  {
    // Measures the button with both of its glyphs and fixes the larger width, so that switching
    // views does not shift the controls beside it.
    int width = 0;
    for (const QString& glyph : {QStringLiteral("📂"), QStringLiteral("🗑")}) {
      viewSwitch_->setText(glyph);
      width = std::max(width, viewSwitch_->sizeHint().width());
    }
    viewSwitch_->setFixedWidth(width);
  }
  connect(viewSwitch_, &QToolButton::clicked, this, &NotesExplorerPane::toggleTrashView);
  connect(emptyTrash_, &QPushButton::clicked, this, [this] { confirmEmptyTrash(); });
  connect(refresh_, &QToolButton::clicked, this, [this] { refreshNotesDirectory(); });
  connect(search_, &QLineEdit::textChanged, this, &NotesExplorerPane::applySearchText);
  // A shared field may already hold a query typed elsewhere.
  if (!search_->text().isEmpty()) applySearchText(search_->text());
  // Tied to this pane, so the controller can outlive it; a change from anywhere leads to a full
  // redraw.
  if (controller_) connect(controller_, &WorkspaceController::changed, this, &NotesExplorerPane::redraw);
  // Every rename, move, delete, restore and refresh starts from a written
  // draft: text typed just before it is in the file that moves.
  actions_->beforeDiskAction = [this] { flushDraft(); };
  // Connecting does not draw the current state, so the first picture is made here.
  redraw();
}

// Jobs still queued end on their own: they hold the index, not the pane. A
// build still running stops (the program's close waits for the queue).
NotesExplorerPane::~NotesExplorerPane() {
  // Raises the flags of the running match and the running build, so that both can stop early.
  cancelSearch();
  cancelIndexing();
  // The shared field serves other routes after this pane.
  if (search_) search_->setReadOnly(false);
}

void NotesExplorerPane::cancelIndexing() {
  // The running job holds its own reference to the flag and sees it raised. The member is dropped
  // so that the next build gets a fresh flag and is not cancelled from the start.
  if (indexCancel_) indexCancel_->store(true);
  indexCancel_.reset();
}

void NotesExplorerPane::indexNotesInBackground() {
  // A hidden pane holds no texts; showing it builds them again.
  if (!isVisible()) return;
  const SharedList<NoteEntry> notes = state().notes;
  // The same list object means the texts are built or under way. This makes the call cheap enough
  // for redraw() to repeat it; a changed notes list arrives as a new object and so gets its own
  // build.
  if (notes.get() == indexedNotes_) return;
  indexedNotes_ = notes.get();
  if (!indexCancel_) indexCancel_ = std::make_shared<std::atomic_bool>(false);
  // The job holds the index, the list and the flag itself, so none of them depends on the pane
  // staying alive. A second build queues behind the first and works on the same index.
  indexing_ = searchQueue_->enqueue([index = searchIndex_, notes, cancel = indexCancel_] {
    index->prepare(*notes, cancel.get());
    // The scan's readers and the build's threads leave freed memory in
    // their own heaps; give it back to the system once the texts are in
    // place (tens of megabytes with thousands of notes).
    heap_release::releaseFreePagesSoon();
  });
}

void NotesExplorerPane::dropSearchIndex() {
  // Nothing was built and nothing is under way, so there is no memory to give back.
  if (!indexedNotes_ && searchIndex_->size() == 0) return;
  // Without this, showing the pane again with the same list would skip the build and leave the new
  // index empty.
  indexedNotes_ = nullptr;
  // The texts being built are dropped anyway.
  cancelIndexing();
  // Freed on the queue, after the build or match that may still use it,
  // and the texts' pages handed back to the system.
  searchQueue_->enqueue([index = std::exchange(searchIndex_, std::make_shared<NotesSearchCache>())]() mutable {
    index.reset();
    heap_release::releaseFreePagesSoon();
  });
}

void NotesExplorerPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Called after the base class. redraw() already tries this while the pane is still hidden, where
  // it does nothing, so showing the pane has to ask again.
  if (!notesLoading()) indexNotesInBackground();
}

void NotesExplorerPane::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Hidden with its window (minimised) it keeps the texts: only a pane
  // that is no longer on screen (another route, a closed pane) lets them go.
  if (!event->spontaneous()) dropSearchIndex();
}

// True while the notes scan is still to come or running; without a controller nothing is loading.
bool NotesExplorerPane::notesLoading() const { return controller_ && controller_->deferredLoadPending(); }

const WorkspaceState& NotesExplorerPane::state() const {
  // Lets callers hold a reference even without a controller; it is static because a local object
  // would be gone on return.
  static const WorkspaceState empty;
  return controller_ ? controller_->state() : empty;
}

void NotesExplorerPane::showMessage(const QString& text) {
  if (host_.showMessage) host_.showMessage(text, kMessageMs);
}

void NotesExplorerPane::flushDraft() {
  if (host_.flushActiveNoteDraft) host_.flushActiveNoteDraft();
}

void NotesExplorerPane::runAfter(QFuture<void> future, std::function<void()> then) {
  // `then` takes no result and also runs when the future ended with a failure, since the
  // continuation receives the future itself. It is tied to the pane.
  ui_thread::after(future).then(this, [then](QFuture<void>) { then(); });
}

void NotesExplorerPane::focusSearch() {
  search_->setFocus(Qt::ShortcutFocusReason);
  search_->selectAll();
}

QWidget* NotesExplorerPane::currentBody() const { return body_->currentWidget(); }

void NotesExplorerPane::toggleTrashView() {
  flushDraft();
  trashView_ = !trashView_;
  // The search text goes with the view. The signal is blocked and applySearchText called by hand,
  // so the query is cleared once and in a known order, after trashView_ has changed.
  const QSignalBlocker block(search_);
  search_->clear();
  applySearchText(QString());
  // Needed even after applySearchText, which returns early when there was no query and then draws
  // nothing.
  redraw();
}

void NotesExplorerPane::setSortMode(NotesTreeSortMode mode) {
  sortMode_ = mode;
  redraw();
}

// Rebuilds the whole pane from the state: the selection first, then the header, the search texts
// and at last the page to show. It is safe to repeat, and the page is chosen in a fixed order:
// loading, trash, search hits, tree. Listeners of viewChanged run when everything is in place.
void NotesExplorerPane::redraw() {
  const WorkspaceState& s = state();
  // The selection is matched with the state before it is counted, so the badge does not count what
  // the sync takes out. Only the selection of the visible view is synced.
  if (trashView_) {
    trash_.sync(s);
  } else {
    selection_.syncWithActiveState(s);
  }
  title_->setText(trashView_ ? NotesExplorerTexts::trashTitle : NotesExplorerTexts::treeTitle);
  const int count = static_cast<int>(trashView_ ? trash_.ids.size() : selection_.ids.size());
  badge_->setText(NotesExplorerTexts::selectedBadge(count));
  // A single selected row is plain to see, so the badge starts at two.
  badge_->setVisible(count >= 2);
  viewSwitch_->setText(trashView_ ? QStringLiteral("📂") : QStringLiteral("🗑"));
  viewSwitch_->setToolTip(trashView_ ? QStringLiteral("返回目录树") : NotesExplorerTexts::trashTitle);
  sort_->setVisible(!trashView_);
  emptyTrash_->setVisible(trashView_);
  // Set from the trash's contents before the scan check below, which may still switch it off. That
  // is why the block for a finished scan leaves this button out: enabling it there would offer to
  // empty an empty trash.
  emptyTrash_->setEnabled(!s.trashFolders->empty() || !s.trashNotes->empty());
  // Until the notes scan of the load ends there is nothing to act on, and
  // nothing to search: the field takes no typing (it has the keyboard when
  // the window first shows, and keys typed then must not become a filter
  // that hides every note once they are read). It keeps the keyboard, so
  // the keys go nowhere else either.
  const bool scanning = notesLoading();
  for (QWidget* control : std::initializer_list<QWidget*>{viewSwitch_, sort_, refresh_, emptyTrash_}) {
    if (scanning) control->setEnabled(false);
  }
  if (search_->isReadOnly() != scanning) search_->setReadOnly(scanning);
  if (!scanning) {
    viewSwitch_->setEnabled(true);
    sort_->setEnabled(true);
    refresh_->setEnabled(true);
  }
  if (!scanning) indexNotesInBackground();
  if (scanning) {
    body_->setCurrentWidget(loading_);
  } else if (trashView_) {
    redrawTrash();
  } else if (!searchQuery_.isEmpty()) {
    redrawSearch();
  } else {
    redrawTree();
  }
  emit viewChanged();
}

void NotesExplorerPane::redrawTree() {
  tree_->setRows(explorerRows(state(), sortMode_));
  body_->setCurrentWidget(tree_);
}

NotesExplorerPane::ResultsKey NotesExplorerPane::currentResultsKey() const {
  const WorkspaceState& s = state();
  // The lists count by address, not by content: a replaced list makes a new key, an unchanged one
  // the same key, without comparing records. The sort mode belongs to it because it is handed to
  // the note match.
  return ResultsKey{s.folders.get(), s.notes.get(), searchQuery_, sortMode_};
}

bool NotesExplorerPane::shownResultsCurrent() const {
  // Compares the query alone, so hits over an older list or sort order still count as current
  // until the new match ends; this keeps the list from flashing empty on each change of the notes.
  return !searchQuery_.isEmpty() && resultsKey_ && resultsKey_->query == searchQuery_;
}

const std::vector<NotesSearchResult>& NotesExplorerPane::searchResults() const {
  static const std::vector<NotesSearchResult> none;
  // While a new query is being matched this gives an empty list, so Enter cannot open a hit of the
  // query before it.
  return shownResultsCurrent() ? resultsCache_ : none;
}

void NotesExplorerPane::cancelSearch() {
  if (searchCancel_) searchCancel_->store(true);
  searchCancel_.reset();
  pendingSearch_.reset();
  // Makes an answer already on its way worthless: it carries the old number. The flag only lets
  // the worker stop early; this number is what keeps its hits from being shown.
  ++searchRun_;
}

void NotesExplorerPane::startSearch(const ResultsKey& key) {
  // A redraw during a match must not start the same match again.
  if (pendingSearch_ == key) return;
  // Must come before the run number is read below. If run 4 is under way, this raises the number
  // to 5 and the new search takes 5; when the hits of run 4 arrive, 4 is not 5 and they are
  // dropped.
  cancelSearch();
  auto cancel = std::make_shared<std::atomic_bool>(false);
  searchCancel_ = cancel;
  pendingSearch_ = key;
  const quint64 run = searchRun_;
  // The lists are shared and never changed in place: the worker reads the
  // ones of this moment whatever the state becomes meanwhile.
  WorkspaceState lists;
  lists.folders = state().folders;
  lists.notes = state().notes;
  struct Found {
    std::vector<NotesSearchResult> hits;
    int folderCount = 0;
  };
  QFuture<Found> matched = searchQueue_->enqueue(
      [lists = std::move(lists), query = key.query, mode = key.mode, index = searchIndex_, cancel] {
        Found found;
        // A match may have waited behind a build of the search texts, with its query long
        // replaced. The empty answer is never shown, because cancelling also changed the run
        // number.
        if (cancel->load()) return found;
        found.hits = folderSearchResults(lists, query);
        // Counted before the notes are appended: this number is where the view splits folders from
        // notes.
        found.folderCount = static_cast<int>(found.hits.size());
        std::vector<NotesSearchResult> notes = noteSearchResults(lists, query, mode, index.get(), cancel.get());
        found.hits.insert(found.hits.end(), std::make_move_iterator(notes.begin()),
                          std::make_move_iterator(notes.end()));
        return found;
      });
  // The hits come back through a watcher the pane owns: a continuation with
  // the pane as its context is run by the matching thread, which may then
  // reach a pane already closed (Qt 6.4 does not drop it when the context
  // goes); the watcher's notice goes with the watcher.
  auto* watcher = new QFutureWatcher<Found>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run, key] {
    // Comes before the check of the run, so the watcher of an overtaken search is removed too.
    // deleteLater is used because this runs inside the watcher's own signal.
    watcher->deleteLater();
    if (run != searchRun_) return;  // a later query took over
    Found found;
    try {
      found = watcher->future().result();
    } catch (const std::exception& error) {
      // Shown as no hits rather than a list that never fills.
      DiagnosticLog::error(QStringLiteral("notes.search"), QString::fromUtf8(error.what()));
    }
    showSearchHits(key, std::move(found.hits), found.folderCount);
  });
  watcher->setFuture(matched);
}

void NotesExplorerPane::showSearchHits(const ResultsKey& key, std::vector<NotesSearchResult> hits, int folderCount) {
  // Worked out before resultsKey_ is overwritten. A match repeated over a changed list keeps the
  // scroll position; only a new query moves the view.
  const bool newQuery = !resultsKey_ || resultsKey_->query != key.query;
  pendingSearch_.reset();
  searchCancel_.reset();
  resultsKey_ = key;
  resultsCache_ = std::move(hits);
  folderHitCount_ = folderCount;
  // The hits are kept all the same: the user may have gone to another view while the match ran,
  // and redrawSearch can use them later.
  if (trashView_ || searchQuery_.isEmpty() || notesLoading()) return;
  redrawSearch();
  if (newQuery) results_->centreOn(searchSelectedIndex_);
}

void NotesExplorerPane::redrawSearch() {
  const ResultsKey key = currentResultsKey();
  // Also starts a new match when the answer just shown was made for an older list. When that key
  // is already pending, startSearch does nothing.
  if (resultsKey_ != key) startSearch(key);
  if (shownResultsCurrent()) {
    // The hits of this query; over an older notes list until the match
    // over the new one ends.
    results_->setResults(resultsCache_, folderHitCount_, normalizedNotesSearch(searchQuery_), searchQuery_,
                         searchSelectedIndex_);
  } else {
    results_->showPending(searchQuery_);
  }
  body_->setCurrentWidget(results_);
}

void NotesExplorerPane::redrawTrash() {
  const WorkspaceState& s = state();
  std::vector<NotesTrashListView::Row> rows;
  // Folders come first, then notes. The item ids carry the kind, so a folder and a note can be
  // told apart when a row is clicked.
  for (const auto& folder : trashListFolders(s)) {
    rows.push_back({ExplorerIds::folder(folder.id), folder.name, NotesTrashTexts::folderSubtitle(folder), true,
                    NoteEntryKind::nativeNote});
  }
  for (const auto& note : trashListNotes(s)) {
    rows.push_back(
        {ExplorerIds::note(note.id), noteRowLabel(note), NotesTrashTexts::noteSubtitle(note), false, note.kind});
  }
  // The list and the text for an empty trash share the page, and exactly one of them is visible.
  trashList_->setVisible(!rows.empty());
  trashEmpty_->setVisible(rows.empty());
  trashList_->setRows(std::move(rows), trash_.ids);
  body_->setCurrentWidget(trashPage_);
}

void NotesExplorerPane::applySearchText(const QString& text) {
  // Stops the case where the field reports the query already in use; a text that differs only by
  // spaces around it goes on but ends in the same query.
  if (text == searchQuery_) return;
  const QString before = searchQuery_;
  searchQuery_ = text.trimmed();
  searchSelectedIndex_ = 0;
  // Typing a space after "abc" leaves the query at "abc" and must not throw away its running
  // match, though it does set the chosen hit back to the first.
  if (searchQuery_ != before) cancelSearch();
  if (searchQuery_.isEmpty()) {
    // Results are kept while a query is shown; a cleared field drops them.
    resultsKey_.reset();
    resultsCache_.clear();
  }
  redraw();
  // Scrolls an already shown result list back to its top hit; showSearchHits does this again when
  // the new hits arrive.
  if (!searchQuery_.isEmpty() && !trashView_) results_->centreOn(0);
  // Reported after the redraw, and only for a real change, so the host is not told of added
  // spaces.
  if (before != searchQuery_ && host_.searchQueryChanged) host_.searchQueryChanged(searchQuery_);
}

bool NotesExplorerPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_) {
    // Focus changes are only reported; the event itself goes on to the field.
    if (event->type() == QEvent::FocusIn && host_.searchFocusChanged) host_.searchFocusChanged(true);
    if (event->type() == QEvent::FocusOut && host_.searchFocusChanged) host_.searchFocusChanged(false);
    if (event->type() == QEvent::KeyPress && !trashView_) {
      auto* key = static_cast<QKeyEvent*>(event);
      // A held key works once in the hit list. Its repeats go to the field as usual.
      if (key->isAutoRepeat()) return false;
      // Zero while a new query is still being matched, so the keys find nothing to move over or
      // open.
      const int count = searchQuery_.isEmpty() ? 0 : static_cast<int>(searchResults().size());
      int index = searchSelectedIndex_;
      // Works on a local copy of the index, which becomes the selected one only when the answer is
      // `moved`. Returning true keeps the key from the text field.
      switch (notesSearchKey(key->key(), searchQuery_.isEmpty(), count, index)) {
        case NotesSearchKeyAction::notHandled:
          return false;
        case NotesSearchKeyAction::moved:
          searchSelectedIndex_ = index;
          redraw();
          results_->centreOn(index);
          return true;
        case NotesSearchKeyAction::activate:
          if (index >= 0 && index < count) activateSearchResult(index);
          return true;
        case NotesSearchKeyAction::clear:
          // Sends textChanged, and applySearchText then drops the hits and brings back the tree.
          search_->clear();
          return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void NotesExplorerPane::contextMenuEvent(QContextMenuEvent* event) {
  // The layer behind the pane: a secondary click that reached it.
  showNotesBackgroundMenu(event->globalPos());
}

// --- rows ---

void NotesExplorerPane::handleExplorerRowClick(const QString& itemId, Qt::KeyboardModifiers modifiers) {
  switch (selectionGestureFor(modifiers)) {
    case SelectionGesture::range:
      // A range runs over the rows as they are visible, in the current sort order, so what lies in
      // closed folders is not part of that list.
      selection_.selectRange(visibleExplorerItemIds(state(), sortMode_), itemId);
      break;
    case SelectionGesture::toggle:
      selection_.toggle(itemId);
      break;
    case SelectionGesture::single:
      selection_.setSingle(itemId);
      break;
  }
  // Drawn before the row is activated, so the new selection shows even if activating it changes
  // nothing in the state.
  redraw();
  // The clicked row is activated after each of the three gestures, also when it was just toggled
  // off.
  if (ExplorerIds::isNote(itemId)) {
    activateNote(ExplorerIds::bareId(itemId));
  } else {
    activateFolder(ExplorerIds::bareId(itemId));
  }
}

void NotesExplorerPane::handleTrashRowClick(const QString& itemId, Qt::KeyboardModifiers modifiers) {
  // Both range and toggle need the visible order, which is read from the state before the
  // selection changes.
  const QStringList visible = visibleTrashItemIds(state());
  switch (selectionGestureFor(modifiers)) {
    case SelectionGesture::range:
      trash_.selectRange(visible, itemId);
      break;
    case SelectionGesture::toggle:
      trash_.toggle(visible, itemId);
      break;
    case SelectionGesture::single:
      trash_.setSingle(itemId);
      break;
  }
  redraw();
}

void NotesExplorerPane::activateTrashNote(const QString& noteId) {
  trash_.applyFocus(ExplorerIds::note(noteId));
  redraw();
}

void NotesExplorerPane::activateTrashFolder(const QString& folderId) {
  trash_.applyFocus(ExplorerIds::folder(folderId));
  redraw();
}

void NotesExplorerPane::clearExplorerSelection() {
  // Redraws only if there was something to clear.
  if (selection_.clear()) redraw();
}

void NotesExplorerPane::toggleFolder(const QString& folderId) { actions_->toggleFolder(folderId); }

void NotesExplorerPane::activateNote(const QString& noteId) {
  // A host that handles activation itself replaces the steps below entirely, writing the draft
  // included.
  if (host_.activateNote) {
    host_.activateNote(noteId);
    return;
  }
  // The draft is written while its note is still the active one; after toggleNote the active note
  // may be another or none.
  flushDraft();
  actions_->toggleNote(noteId);
}

void NotesExplorerPane::activateFolder(const QString& folderId) {
  if (host_.activateFolder) {
    host_.activateFolder(folderId);
    return;
  }
  flushDraft();
  actions_->setActiveFolder(folderId);
}

void NotesExplorerPane::revealInTree(const QString& itemId) {
  if (trashView_) return;
  selection_.setSingle(itemId);
  // Rebuilds the rows first: a note just created or renamed has no row before that, and
  // scrollToItem would not find it. In the trash view nothing happens at all.
  redraw();
  tree_->scrollToItem(itemId);
}

void NotesExplorerPane::activateSearchResult(int index) {
  const auto& hits = searchResults();
  if (index < 0 || index >= static_cast<int>(hits.size())) return;
  // A copy, because activating the hit can lead to a redraw that replaces the cached hits.
  const NotesSearchResult hit = hits[index];
  if (hit.kind == NotesSearchResult::Kind::folder) {
    activateFolder(hit.id);
  } else {
    activateNote(hit.id);
  }
}

QStringList NotesExplorerPane::dragPayloadFor(const QString& itemId) const {
  return normalizedDraggedSelection(state(), selection_.ids, itemId);
}

QMimeData* NotesExplorerPane::dragMimeFor(const QString& itemId) const {
  auto* mime = new QMimeData();
  // The item ids travel as UTF-8, one per line, and explorerPayload splits them again on the drop;
  // an id must therefore not contain a line break.
  mime->setData(kExplorerDragMimeType, dragPayloadFor(itemId).join(QLatin1Char('\n')).toUtf8());
  return mime;
}

// --- drops ---

namespace {

QStringList explorerPayload(const QMimeData* mime) {
  // Empty parts are skipped, so empty data gives an empty list and not a list with one empty id.
  return QString::fromUtf8(mime->data(kExplorerDragMimeType)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

bool NotesExplorerPane::canAcceptDrop(const QMimeData* mime, const ExplorerDropTarget& target) const {
  if (!mime) return false;
  // Data with the explorer's own format is judged as a move even if it carries URLs as well.
  if (mime->hasFormat(kExplorerDragMimeType)) {
    if (target.kind == ExplorerDropTarget::Kind::background) return false;
    return canDropExplorerSelection(state(), explorerPayload(mime), target.folderId);
  }
  // Desktop files: folder rows and the background; the root row takes none.
  return mime->hasUrls() && target.kind != ExplorerDropTarget::Kind::rootRow;
}

void NotesExplorerPane::setDropHighlight(const std::optional<QString>& folderId) {
  // Drag moves arrive many times over one row; only a real change repaints the tree.
  if (dropTarget_ == folderId) return;
  dropTarget_ = folderId;
  tree_->viewport()->update();
}

QFuture<void> NotesExplorerPane::handleDrop(const QMimeData* mime, const ExplorerDropTarget& target) {
  setDropHighlight(std::nullopt);
  if (!canAcceptDrop(mime, target)) return doneFuture();
  if (mime->hasFormat(kExplorerDragMimeType)) {
    return moveExplorerSelectionToFolder(explorerPayload(mime), target.folderId);
  }
  // Files dropped on the background go to the active folder, or to the root when none is active.
  const QString folder = target.kind == ExplorerDropTarget::Kind::background ? state().activeFolderId : target.folderId;
  QStringList paths;
  // A URL that is no local file becomes an empty path, which handleFolderDrop skips. A drop of
  // only such URLs ends with the message that it held nothing to import.
  for (const auto& url : mime->urls()) paths << (url.isLocalFile() ? url.toLocalFile() : QString());
  return handleFolderDrop(folder.isEmpty() ? kNotesRootId : folder, paths);
}

// Moves the folders one action each, the notes together in one, then refreshes. A failed move does
// not stop the others: the first failure is told at the end and what did move is selected.
QFuture<void> NotesExplorerPane::moveExplorerSelectionToFolder(const QStringList& itemIds, const QString& target) {
  QStringList folderIds;
  QStringList noteIds;
  for (const auto& id : itemIds) {
    if (ExplorerIds::isFolder(id)) folderIds << ExplorerIds::bareId(id);
    if (ExplorerIds::isNote(id)) noteIds << ExplorerIds::bareId(id);
  }
  if (folderIds.isEmpty() && noteIds.isEmpty()) return doneFuture();
  // The actions run in order on one queue: every move, then the refresh.
  std::vector<QFuture<NotesActionResult>> moves;
  for (const auto& id : folderIds) moves.push_back(actions_->moveFolder(id, target));
  if (!noteIds.isEmpty()) moves.push_back(actions_->moveNotesToFolder(noteIds, target));
  QFuture<NotesActionResult> refresh = actions_->refreshNotes();
  auto promise = newPromise();
  QPointer<NotesExplorerPane> self(this);
  const int folderMoves = static_cast<int>(folderIds.size());
  // Waiting for the refresh is enough. The queue ends each action's future before it starts the
  // next, so by then all moves have a result or a failure, and reading them below does not block.
  ui_thread::after(refresh)
      .then(this, [self, promise, moves, refresh, folderMoves, noteIds](QFuture<NotesActionResult>) mutable {
    std::exception_ptr failure;
    // What moved, under its new id: it is revealed and selected.
    QStringList movedItems;
    for (int i = 0; i < static_cast<int>(moves.size()); ++i) {
      try {
        const NotesActionResult result = moves[i].result();
        // The folder moves stand first in `moves`, so with 2 folders and some notes the indexes 0
        // and 1 are folders and 2 is the one action for the notes.
        if (i < folderMoves) {
          if (result.value) movedItems << ExplorerIds::folder(*result.value);
        } else {
          // In the order they were dragged.
          for (const QString& id : noteIds) {
            if (result.movedNotes.contains(id)) movedItems << ExplorerIds::note(result.movedNotes.value(id));
          }
        }
      } catch (...) {
        // Only the first failure is kept; it is the one told and passed on.
        if (!failure) failure = std::current_exception();
      }
    }
    try {
      // Rethrows a failure of the refresh, which counts only if no move failed before it.
      refresh.waitForFinished();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    if (self) {
      // Moving changes ids, so the old selection would name rows that no longer exist. It is built
      // again from the new ids.
      self->selection_.clear();
      for (const QString& item : movedItems) {
        // toggle() would take out an item that is already selected, so one that occurs twice must
        // not be toggled again.
        if (!self->selection_.contains(item)) self->selection_.toggle(item);
      }
      self->redraw();
      if (!movedItems.isEmpty()) self->tree_->scrollToItem(movedItems.front());
      if (failure) self->showMessage(failureText(QStringLiteral("移动失败："), failure));
    }
    if (failure) promise->setException(failure);
    promise->finish();
  });
  return promise->future();
}

namespace {

// What a folder drop imported before it ended, and why it stopped early.
struct FolderDropOutcome {
  int count = 0;
  std::exception_ptr failure;
};

}  // namespace

QFuture<void> NotesExplorerPane::handleFolderDrop(const QString& folderId, const QStringList& paths) {
  auto promise = newPromise();
  QPointer<NotesExplorerPane> self(this);
  using Actions = WorkspaceControllerNotesActions;
  // The imports run one after another on the worker; a failure (a folder
  // dropped into itself, a copy that fails) ends them there, and what was
  // imported before it stays.
  QFuture<FolderDropOutcome> imported = actions_->compute<FolderDropOutcome>([folderId, paths](const NotesWorkspaceState& s) {
    FolderDropOutcome outcome;
    try {
      for (const auto& raw : paths) {
        const QString path = raw.trimmed();
        // Blank paths are skipped, and so is a path that is neither a directory nor a file;
        // neither adds to the count.
        if (path.isEmpty()) continue;
        const QFileInfo info(path);
        if (info.isDir()) {
          // Counts only a directory import that gave back a value.
          if (Actions::importDirectoryIntoFolder(s, folderId, path)) ++outcome.count;
        } else if (info.isFile()) {
          Actions::importFileIntoFolder(s, folderId, path);
          ++outcome.count;
        }
      }
    } catch (...) {
      outcome.failure = std::current_exception();
    }
    return outcome;
  });
  ui_thread::after(imported).then(this, [self, promise](QFuture<FolderDropOutcome> done) {
    FolderDropOutcome outcome;
    try {
      outcome = done.result();
    } catch (...) {
      outcome.failure = std::current_exception();
    }
    // Without the pane there is no one to tell and no refresh to start, so only the promise is
    // settled.
    if (!self) {
      if (outcome.failure) promise->setException(outcome.failure);
      return promise->finish();
    }
    // The refusal or failure is told; the items imported before it show.
    if (outcome.failure) self->showMessage(failureText(QStringLiteral("导入失败："), outcome.failure));
    // Nothing new on disk means no refresh. The text about an empty drop is shown only if no
    // failure was told just before.
    if (outcome.count == 0) {
      if (!outcome.failure) self->showMessage(NotesMessages::dropHeldNothing);
      if (outcome.failure) promise->setException(outcome.failure);
      return promise->finish();
    }
    // At least one item came in, so the refresh runs even after a failure, which is then passed on
    // once the tree is up to date. If the refresh fails as well, its own failure is passed on
    // instead.
    const std::exception_ptr failure = outcome.failure;
    ui_thread::after(self->actions_->refreshNotes())
        .then(self, [promise, failure](QFuture<NotesActionResult> refreshed) {
      try {
        refreshed.waitForFinished();
      } catch (...) {
        promise->setException(std::current_exception());
        return promise->finish();
      }
      if (failure) promise->setException(failure);
      promise->finish();
    });
  });
  return promise->future();
}

// --- menus and dialogs ---

namespace {

// Ends `promise` when `future` ends, passing its failure on.
template <class T>
void settle(QObject* context, QFuture<T> future, const VoidPromise& promise) {
  ui_thread::after(future).then(context, [promise](QFuture<T> done) {
    try {
      // Rethrows what the future holds; the value itself is not needed. finish() follows on both
      // paths, so a waiting caller is released either way.
      done.waitForFinished();
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
}

// The same for an action: `onResult` sees its result, `onFailure` its
// failure (which then passes on). One continuation per future: a second
// `then` on the same future would replace the first.
void settleAction(QObject* context, QFuture<NotesActionResult> future, const VoidPromise& promise,
                  std::function<void(const NotesActionResult&)> onResult,
                  std::function<void(std::exception_ptr)> onFailure) {
  ui_thread::after(future).then(context, [promise, onResult, onFailure](QFuture<NotesActionResult> done) {
    try {
      const NotesActionResult result = done.result();
      // Inside the try, so an exception from the callback is treated like a failure of the action
      // itself.
      if (onResult) onResult(result);
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (onFailure) onFailure(failure);
      promise->setException(failure);
    }
    promise->finish();
  });
}

}  // namespace

QFuture<void> NotesExplorerPane::showNotesBackgroundMenu(const QPoint& globalPos) {
  auto promise = newPromise();
  QPointer<NotesExplorerPane> self(this);
  prompts_->chooseMenu(this, NotesExplorerMenus::background(), globalPos,
                       [self, promise](std::optional<QString> value) {
                         // Dismissing the menu ends the returned future without a failure. The
                         // same goes for a pane that was closed while the menu was open.
                         if (!self || !value) return promise->finish();
                         // Stays in place when no value matches, so an entry without a branch here
                         // ends the future quietly.
                         QFuture<void> action = doneFuture();
                         if (*value == QLatin1String("new-note")) action = self->promptCreateNote(kNotesRootId);
                         // No parent id stands for the top level here, while a new note names the
                         // root folder by its id.
                         if (*value == QLatin1String("new-folder")) action = self->promptCreateFolder(std::nullopt);
                         if (*value == QLatin1String("paste-files")) action = self->pasteClipboardIntoFolder();
                         settle(self, action, promise);
                       });
  return promise->future();
}

QFuture<void> NotesExplorerPane::showNoteMenu(const QString& noteId, const QPoint& globalPos) {
  auto promise = newPromise();
  QPointer<NotesExplorerPane> self(this);
  prompts_->chooseMenu(this, NotesExplorerMenus::noteRow(), globalPos,
                       [self, promise, noteId](std::optional<QString> value) {
                         // The menu answers later, so the pane may be gone by then; `noteId` was
                         // captured as a copy for the same reason.
                         if (!self || !value) return promise->finish();
                         QFuture<void> action = doneFuture();
                         if (*value == QLatin1String("rename")) action = self->promptRenameNote(noteId);
                         if (*value == QLatin1String("delete")) action = self->confirmDeleteNote(noteId);
                         // Opening the location is no queued action; it runs at once, and the
                         // future ends with the finished one from above.
                         if (*value == QLatin1String("open-location")) self->revealNoteLocation(noteId);
                         settle(self, action, promise);
                       });
  return promise->future();
}

QFuture<void> NotesExplorerPane::showFolderMenu(const QString& folderId, const QPoint& globalPos) {
  auto promise = newPromise();
  QPointer<NotesExplorerPane> self(this);
  prompts_->chooseMenu(this, NotesExplorerMenus::folderRow(), globalPos,
                       [self, promise, folderId](std::optional<QString> value) {
                         if (!self || !value) return promise->finish();
                         QFuture<void> action = doneFuture();
                         // The folder under the pointer is the target of new notes, new folders
                         // and pasted files, whichever folder is active.
                         if (*value == QLatin1String("new-note")) action = self->promptCreateNote(folderId);
                         if (*value == QLatin1String("new-folder")) action = self->promptCreateFolder(folderId);
                         if (*value == QLatin1String("paste-files")) action = self->pasteClipboardIntoFolder(folderId);
                         if (*value == QLatin1String("open-location")) self->openNotesFolderLocation(folderId);
                         if (*value == QLatin1String("rename")) action = self->promptRenameFolder(folderId);
                         if (*value == QLatin1String("delete")) action = self->confirmDeleteFolder(folderId);
                         settle(self, action, promise);
                       });
  return promise->future();
}

QFuture<void> NotesExplorerPane::showTrashRowMenu(const QString& itemId, const QPoint& globalPos) {
  auto promise = newPromise();
  QPointer<NotesExplorerPane> self(this);
  prompts_->chooseMenu(this, NotesExplorerMenus::trashRow(), globalPos, [self, promise,
                                                                         itemId](std::optional<QString> value) {
    if (!self || !value) return promise->finish();
    const bool folder = ExplorerIds::isFolder(itemId);
    const QString id = ExplorerIds::bareId(itemId);
    // What happened is told: a failure with its reason, a restore without a
    // recorded former place as such.
    auto afterwards = [self, promise](QFuture<NotesActionResult> done, const QString& failurePrefix) {
      if (self) {
        self->redraw();  // the repair runs with the redraw
        try {
          const NotesActionResult result = done.result();
          // A restore that succeeded without a value gets its own message; a delete without one
          // stays silent.
          if (failurePrefix == NotesTrashTexts::restoreFailed && !result.value) {
            self->showMessage(NotesTrashTexts::restoreWithoutPlace);
          }
        } catch (...) {
          self->showMessage(failureText(failurePrefix, std::current_exception()));
        }
      }
      settle(self.data(), done, promise);
    };
    if (*value == QLatin1String("restore")) {
      auto f = folder ? self->actions_->restoreTrashFolder(id) : self->actions_->restoreTrashNote(id);
      ui_thread::after(f)
          .then(self, [afterwards, f](QFuture<NotesActionResult>) { afterwards(f, NotesTrashTexts::restoreFailed); });
      return;
    }
    // Anything but a restore or a delete ends here without a question.
    if (*value != QLatin1String("delete")) return promise->finish();
    const WorkspaceState& s = self->state();
    NotesConfirmDialog dialog;
    if (folder) {
      // The record may have left the trash while the menu was open. The question then falls back
      // to the id, or for a note to the text for an untitled one.
      const NoteFolder* record = findNoteFolder(*s.trashFolders, id);
      dialog = NotesConfirmDialog::deleteTrashFolder(record ? record->name : id);
    } else {
      const NoteEntry* record = findNoteEntry(*s.trashNotes, id);
      dialog = NotesConfirmDialog::deleteTrashNote(record ? noteTitleLabel(*record) : NotesExplorerTexts::untitledNote);
    }
    self->prompts_->confirm(self, dialog, [self, promise, folder, id, afterwards](bool confirmed) {
      // The confirmation is a second wait, so the pane is checked once more. `id` and `folder`
      // were captured by value and need no record any longer.
      if (!self || !confirmed) return promise->finish();
      auto f = folder ? self->actions_->permanentlyDeleteTrashFolder(id) : self->actions_->permanentlyDeleteTrashNote(id);
      ui_thread::after(f)
          .then(self, [afterwards, f](QFuture<NotesActionResult>) { afterwards(f, NotesTrashTexts::deleteFailed); });
    });
  });
  return promise->future();
}

// Stands outside the pane class and needs only the prompts, the actions and a widget, so it can be
// used without a pane. A failure is not shown here; it is passed on through the future.
QFuture<void> notesPromptCreateFolder(NotesExplorerPrompts& prompts, NotesExplorerActions* actions, QWidget* context,
                                      const std::optional<QString>& parentId) {
  auto promise = newPromise();
  QPointer<NotesExplorerActions> target(actions);
  QPointer<QWidget> anchor(context);
  prompts.askName(context, NotesNameDialog::createFolder(), [target, anchor, promise, parentId](std::optional<QString> text) {
    const QString name = text.value_or(QString()).trimmed();
    // A cancel and a blank name end the same way. Both the actions and the widget must still exist
    // when the dialog answers.
    if (!target || !anchor || name.isEmpty()) return promise->finish();
    settle(target, target->createFolder(name, parentId), promise);
  });
  return promise->future();
}

// The callbacks let the caller show the new note or the failure; either may be left empty. A
// failure also goes on through the returned future after `failed` has run.
QFuture<void> notesPromptCreateNote(NotesExplorerPrompts& prompts, NotesExplorerActions* actions, QWidget* context,
                                    const QString& folderId, std::function<void(const QString& noteId)> created,
                                    std::function<void(std::exception_ptr)> failed) {
  auto promise = newPromise();
  QPointer<NotesExplorerActions> target(actions);
  QPointer<QWidget> anchor(context);
  prompts.askName(context, NotesNameDialog::createNote(),
                  [target, anchor, promise, folderId, created, failed](std::optional<QString> text) {
                    const QString title = text.value_or(QString()).trimmed();
                    // The trimmed title is used, so a title of only spaces creates nothing.
                    if (!target || !anchor || title.isEmpty()) return promise->finish();
                    settleAction(
                        target, target->createNote(folderId, title), promise,
                        [created](const NotesActionResult& result) {
                          if (created && result.value) created(*result.value);
                        },
                        failed);
                  });
  return promise->future();
}

QFuture<void> NotesExplorerPane::promptCreateFolder(const std::optional<QString>& parentId) {
  return notesPromptCreateFolder(*prompts_, actions_, this, parentId);
}

QFuture<void> NotesExplorerPane::promptCreateNote(const QString& folderId) {
  QPointer<NotesExplorerPane> self(this);
  return notesPromptCreateNote(
      *prompts_, actions_, this, folderId,
      [self](const QString& noteId) {
        // The future ends after the state is adopted, so the new note can be found in the rows
        // when it is revealed.
        if (self) self->revealInTree(ExplorerIds::note(noteId));
      },
      [self](std::exception_ptr failure) {
        if (self) self->showMessage(failureText(QStringLiteral("新建失败："), failure));
      });
}

QFuture<void> NotesExplorerPane::promptRenameNote(const QString& noteId) {
  const NoteEntry* note = findNoteEntry(*state().notes, noteId);
  // The note may have gone since the menu was opened; then no dialog opens. The pointer is used
  // only before the dialog starts, since the state can change while it is open.
  if (!note) return doneFuture();
  auto promise = newPromise();
  QPointer<NotesExplorerPane> self(this);
  prompts_->askName(this, NotesNameDialog::renameNote(noteTitleLabel(*note)),
                    [self, promise, noteId](std::optional<QString> text) {
                      const QString title = text.value_or(QString()).trimmed();
                      if (!self || title.isEmpty()) return promise->finish();
                      // The renamed note is the one selected row (it is also the active one).
                      settleAction(
                          self, self->actions_->renameNote(noteId, title), promise,
                          [self](const NotesActionResult& result) {
                            // The result carries the id after the rename, which may differ from
                            // `noteId`, so the row is looked up by the new one.
                            if (self && result.value) self->revealInTree(ExplorerIds::note(*result.value));
                          },
                          [self](std::exception_ptr failure) {
                            if (self) self->showMessage(failureText(QStringLiteral("重命名失败："), failure));
                          });
                    });
  return promise->future();
}

QFuture<void> NotesExplorerPane::promptRenameFolder(const QString& folderId) {
  const NoteFolder* folder = findNoteFolder(*state().folders, folderId);
  if (!folder) return doneFuture();
  auto promise = newPromise();
  QPointer<NotesExplorerPane> self(this);
  prompts_->askName(this, NotesNameDialog::renameFolder(folder->name),
                    [self, promise, folderId](std::optional<QString> text) {
                      const QString name = text.value_or(QString()).trimmed();
                      if (!self || name.isEmpty()) return promise->finish();
                      // Selected rows inside the folder keep their selection under the new name.
                      settleAction(
                          self, self->actions_->renameFolder(folderId, name), promise,
                          [self, folderId](const NotesActionResult& result) {
                            // An unchanged id needs no work: the selection still names the right
                            // rows.
                            if (!self || !result.value || *result.value == folderId) return;
                            // Rewritten before the redraw, whose sync with the new state no longer
                            // finds the old ids.
                            self->selection_.rebaseFolder(folderId, *result.value);
                            self->redraw();
                          },
                          [self](std::exception_ptr failure) {
                            if (self) self->showMessage(failureText(QStringLiteral("重命名失败："), failure));
                          });
                    });
  return promise->future();
}

QFuture<void> NotesExplorerPane::confirmDeleteNote(const QString& noteId) {
  // Looked up only to word the question; the action later works with the id alone.
  const NoteEntry* note = findNoteEntry(*state().notes, noteId);
  if (!note) return doneFuture();
  auto promise = newPromise();
  QPointer<NotesExplorerPane> self(this);
  prompts_->confirm(this, NotesConfirmDialog::deleteNote(noteTitleLabel(*note)),
                    [self, promise, noteId](bool confirmed) {
                      if (!self || !confirmed) return promise->finish();
                      // No draft is written here: beforeDiskAction does it just before the delete
                      // takes its state.
                      settleAction(self, self->actions_->deleteNote(noteId), promise, nullptr,
                                   [self](std::exception_ptr failure) {
                                     if (self) self->showMessage(failureText(QStringLiteral("删除失败："), failure));
                                   });
                    });
  return promise->future();
}

QFuture<void> NotesExplorerPane::confirmDeleteFolder(const QString& folderId) {
  const NoteFolder* folder = findNoteFolder(*state().folders, folderId);
  if (!folder) return doneFuture();
  auto promise = newPromise();
  QPointer<NotesExplorerPane> self(this);
  prompts_->confirm(this, NotesConfirmDialog::deleteFolder(folder->name), [self, promise, folderId](bool confirmed) {
    if (!self || !confirmed) return promise->finish();
    // Written here and not left to beforeDiskAction, because deleteFolder may move the selection
    // out of the folder at once, before its job starts. The draft has to be saved while its note
    // is still the active one.
    self->flushDraft();
    ui_thread::after(self->actions_->deleteFolder(folderId))
        .then(self, [self, promise](QFuture<NotesActionResult> done) {
      // Both handlers show a message and let the promise end normally, so the returned future
      // tells only that the delete is over, not whether it failed. The note delete, in contrast,
      // passes its failure on.
      try {
        done.waitForFinished();
      } catch (const std::exception& error) {
        if (self) self->showMessage(NotesMessages::folderDeleteFailure(error));
      } catch (...) {
        if (self) self->showMessage(NotesMessages::folderDeleteFailed);
      }
      promise->finish();
    });
  });
  return promise->future();
}

// Tries three sources in turn: the copied files, the image bytes, and the first image named in the
// copied HTML. The first two run in one queued step; the third needs its bytes fetched first and
// so gets a step of its own. After an import the notes are refreshed; with nothing usable a
// message is shown.
QFuture<void> NotesExplorerPane::pasteClipboardIntoFolder(const QString& folderId) {
  const std::optional<NotesClipboardSnapshot> snapshot = clipboardReader_ ? clipboardReader_() : std::nullopt;
  if (!snapshot) {
    showMessage(NotesMessages::pasteEmpty);
    return doneFuture();
  }
  // An empty id stands for the root.
  const QString folder = folderId.isEmpty() ? kNotesRootId : folderId;
  auto promise = newPromise();
  QPointer<NotesExplorerPane> self(this);
  using Actions = WorkspaceControllerNotesActions;
  // The clipboard is read once, here; the later steps use this copy, so a clipboard changed
  // meanwhile does not mix two contents.
  const NotesClipboardSnapshot snap = *snapshot;
  // Files first (folders in the list are skipped), else the image bytes.
  QFuture<bool> pasted = actions_->compute<bool>([snap, folder](const NotesWorkspaceState& s) {
    bool any = false;
    for (const auto& path : snap.files) {
      if (!QFileInfo(path).isFile()) continue;
      Actions::importFileIntoFolder(s, folder, path);
      any = true;
    }
    // The image is used only if no file was imported: a clipboard with both a file and its picture
    // must not give two entries.
    if (!any && !snap.imageBytes.isEmpty()) {
      Actions::importClipboardImageIntoFolder(s, folder, snap.imageBytes);
      any = true;
    }
    return any;
  });
  // The common end of the paths without a failure. The import does not touch the state, so the
  // refresh is what makes the new file appear, and its outcome settles the promise.
  auto finishWith = [self, promise](bool any) {
    if (!self) return promise->finish();
    if (!any) {
      self->showMessage(NotesMessages::pasteUnusable);
      return promise->finish();
    }
    settle(self.data(), self->actions_->refreshNotes(), promise);
  };
  ui_thread::after(pasted).then(this, [self, promise, snap, folder, finishWith](QFuture<bool> done) {
    bool any = false;
    try {
      any = done.result();
    } catch (...) {
      promise->setException(std::current_exception());
      return promise->finish();
    }
    if (any || !self) return finishWith(any);
    // Blank HTML is not parsed at all, and no source found leads to the message that the clipboard
    // holds nothing usable.
    const auto source = snap.html.trimmed().isEmpty() ? std::nullopt : firstHtmlImageSource(snap.html);
    if (!source) return finishWith(false);
    resolveImageBytesFromSource(*source, self, [self, promise, folder, finishWith](QByteArray bytes) {
      if (!self) return promise->finish();
      // Empty bytes mean that the source could not be turned into an image; this counts as nothing
      // usable, not as a failure.
      if (bytes.isEmpty()) return finishWith(false);
      ui_thread::after(self->actions_->importClipboardImageIntoFolder(folder, bytes))
          .then(self, [promise, finishWith](QFuture<QString> f) {
        try {
          f.waitForFinished();
        } catch (...) {
          promise->setException(std::current_exception());
          return promise->finish();
        }
        finishWith(true);
      });
    });
  });
  return promise->future();
}

QFuture<void> NotesExplorerPane::confirmEmptyTrash() {
  const WorkspaceState& s = state();
  // An empty trash asks nothing and ends at once.
  if (s.trashFolders->empty() && s.trashNotes->empty()) return doneFuture();
  auto promise = newPromise();
  QPointer<NotesExplorerPane> self(this);
  // The numbers are those of the moment the question is asked; the emptying itself works on the
  // state when its job starts.
  const auto dialog = NotesConfirmDialog::emptyTrash(static_cast<int>(s.trashFolders->size()),
                                                     static_cast<int>(s.trashNotes->size()));
  prompts_->confirm(this, dialog, [self, promise](bool confirmed) {
    if (!self || !confirmed) return promise->finish();
    ui_thread::after(self->actions_->emptyNotesTrash()).then(self, [self, promise](QFuture<NotesActionResult> done) {
      try {
        done.waitForFinished();
      } catch (...) {
        if (self) {
          // Drawn on failure as well, so the list matches the state the controller holds
          // afterwards.
          self->redraw();
          self->showMessage(failureText(QStringLiteral("清空垃圾桶失败："), std::current_exception()));
        }
        promise->setException(std::current_exception());
        return promise->finish();
      }
      if (self) {
        self->redraw();
        self->showMessage(NotesMessages::trashEmptied);
      }
      promise->finish();
    });
  });
  return promise->future();
}

QFuture<void> NotesExplorerPane::refreshNotesDirectory() {
  // Text not yet written is saved before the folder is read. The hook would do the same when the
  // job starts, but this refresh may have to wait behind other jobs.
  flushDraft();
  auto promise = newPromise();
  settle(this, actions_->refreshNotes(), promise);
  return promise->future();
}

void NotesExplorerPane::openNotesFolderLocation(const QString& folderId) {
  // Folder ids are paths relative to the storage folder, so joining the two gives the place on
  // disk. A text comes back only on failure and is shown as it is.
  if (const auto failure = openSystemPath(PathUtils::join(state().storage.path, folderId))) showMessage(*failure);
}

void NotesExplorerPane::revealNoteLocation(const QString& noteId) {
  // Shows the note's file in its folder instead of opening it; the note id is joined to the
  // storage path in the same way.
  if (const auto failure = revealSystemPath(PathUtils::join(state().storage.path, noteId))) showMessage(*failure);
}
