/*
 * Lays out and paints the week, month and year views of the schedule, and turns clicks, menus and
 * drags on them into calls on the route session. A view's showData gives each date to a day cell
 * or each month to a card; day cells build child widgets for their events, while cards paint their
 * days directly and work out the clicked day from geometry. A dragged preview carries just its
 * event's id, and the cell that takes the drop passes that id and its own date to the session. A
 * drag-in-progress flag, shared by previews and cells, holds back the rebuilding of previews until
 * the drag ends and a redraw is queued.
 */
#include "features/schedule/presentation/schedule_calendar_views.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/time/clock.h"
#include "features/schedule/domain/schedule_layout.h"
#include "features/schedule/domain/schedule_queries.h"
#include "features/schedule/presentation/schedule_route_session.h"
#include "features/schedule/presentation/schedule_style.h"
#include "shell/api/app_theme.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

const QColor kLine(0xD8, 0xE1, 0xEC);
// A preview and its gap take 16 + 2 = 18 px of a cell's body. ScheduleEventPreview::sizeHint in
// the header repeats the 16, so the two change together.
constexpr int kPreviewHeight = 16;
constexpr int kPreviewGap = 2;
constexpr int kTodayTagTop = 4;
constexpr int kMonthHeaderHeight = 28;

QFont smallBold(const QFont& base, int pixelSize) {
  QFont font = base;
  font.setPixelSize(pixelSize);
  font.setBold(true);
  return font;
}

// Right and bottom edges always, top in the first row, left in the first
// column: neighbours share single lines.
void paintGridEdges(QPainter& p, const QRectF& rect, int columns, int index, const QColor& color, double width) {
  const ScheduleGridEdges edges = scheduleGridEdges(columns, index);
  QPen pen(color, width);
  // Qt's default square cap would run each line half a pen width past its end, into the
  // neighbouring cell.
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  // A pen paints to both sides of its line, so lines are moved inwards by half the width: a 2 px
  // border runs 1 px inside the edge and covers exactly the outer 2 px. On the edge itself, half
  // of it would be clipped by the widget.
  const double half = width / 2;
  const double left = rect.left();
  const double top = rect.top();
  const double right = rect.left() + rect.width();
  const double bottom = rect.top() + rect.height();
  if (edges.top) p.drawLine(QPointF(left, top + half), QPointF(right, top + half));
  if (edges.left) p.drawLine(QPointF(left + half, top), QPointF(left + half, bottom));
  if (edges.right) p.drawLine(QPointF(right - half, top), QPointF(right - half, bottom));
  if (edges.bottom) p.drawLine(QPointF(left, bottom - half), QPointF(right, bottom - half));
}

QString eventIdOf(const QMimeData* mime) {
  // Null data, a foreign format and an empty id all give an empty string, which the cells' drag
  // handlers take as "not one of ours" and ignore.
  if (!mime || !mime->hasFormat(kScheduleEventMimeType)) return QString();
  return QString::fromUtf8(mime->data(kScheduleEventMimeType));
}

}  // namespace

// --- preview ---

ScheduleEventPreview::ScheduleEventPreview(const ScheduleEvent& event, bool completed, ScheduleViewHost host,
                                           QWidget* parent)
    : ScheduleClickable(parent), event_(event), completed_(completed), host_(host) {
  setObjectName(QStringLiteral("schedule-preview-") + event.id);
  setToolTip(event.title);
  ScheduleRouteSession* session = host.session;
  QWidget* page = host.page;
  // The handlers hold the session, the page and this copy of the event instead of `this`, so they
  // don't depend on the preview's own members.
  const ScheduleEvent copy = event;
  onClick = [session, page, copy] { session->showScheduleEventDetailPopover(page, copy); };
  // A task-due item opens its details on both a click and a double click, and gets no context
  // menu. Other events open the editor on a double click.
  if (isScheduleTaskDueEvent(event)) {
    onDoubleClick = [session, page, copy](const QPoint&) { session->showScheduleEventDetailPopover(page, copy); };
  } else {
    onDoubleClick = [session, page, copy](const QPoint&) { session->promptEditScheduleEvent(page, copy); };
    onMenu = [session, page, copy](const QPoint& global, const QPoint&) {
      session->showScheduleEventContextMenu(page, copy, global);
    };
  }
}

// Draws for both the widget and the drag pixmap, so it is static and takes its state as arguments.
// With no widget at hand, the font comes from the application. The painter is saved and restored,
// so the caller's settings survive.
void ScheduleEventPreview::paintSurface(QPainter& p, const QRect& rect, const ScheduleEvent& event, bool completed,
                                        bool dragFeedback) {
  const QString tone = scheduleEventTone(event.type);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (dragFeedback) p.setOpacity(0.96);
  p.setPen(dragFeedback ? QPen(schedule_style::withAlpha(tone, 0.35), 1) : Qt::NoPen);
  p.setBrush(schedule_style::withAlpha(tone, dragFeedback ? 0.16 : 0.08));
  // The half-pixel inset centres the 1 px drag border on the outer pixels, which keeps it sharp
  // and inside the rect.
  p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  QFont font = smallBold(QApplication::font(), 11);
  font.setStrikeOut(completed);
  p.setFont(font);
  const QFontMetrics metrics(font);
  const QString right = event.allDay ? QStringLiteral("全天") : event.time;
  const int rightWidth = metrics.horizontalAdvance(right);
  const QRect inner = rect.adjusted(6, 0, -6, 0);
  p.setPen(completed ? QColor(0x6C, 0x7C, 0x8F) : QColor(tone));
  p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, right);
  p.setPen(completed ? QColor(0x6C, 0x7C, 0x8F) : QColor(0x31, 0x43, 0x54));
  // The time or all-day label keeps its full width and the title is elided to the rest. In a 120
  // px preview the inner width is 108; a 30 px label and the 4 px gap leave 74 for the title. The
  // floor of 0 covers previews narrower than the label.
  const int titleWidth = std::max(inner.width() - rightWidth - 4, 0);
  p.drawText(QRect(inner.left(), inner.top(), titleWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
             metrics.elidedText(event.title, Qt::ElideRight, titleWidth));
  p.restore();
}

void ScheduleEventPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintSurface(p, rect(), event_, completed_, false);
}

void ScheduleEventPreview::mousePressEvent(QMouseEvent* event) {
  // The press position serves twice: mouseMoveEvent measures the drag distance from it, and
  // startDrag makes it the hot spot.
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    pressPos_ = event->position().toPoint();
  }
  ScheduleClickable::mousePressEvent(event);
}

void ScheduleEventPreview::mouseMoveEvent(QMouseEvent* event) {
  // Task-due items have no day of their own to change here, so they don't start a drag. The last
  // test keeps a second drag from starting while one is running.
  if (!pressed_ || !(event->buttons() & Qt::LeftButton) || isScheduleTaskDueEvent(event_) || scheduleDragInProgress()) {
    return;
  }
  // Small jitters during a click stay below the platform's drag distance and leave the click
  // intact.
  if ((event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared before startDrag, which blocks until the drop: later moves then need a new press to
  // start another drag.
  pressed_ = false;
  cancelClick();
  startDrag();
}

void ScheduleEventPreview::startDrag() {
  auto* drag = new QDrag(this);
  auto* mime = new QMimeData;
  mime->setData(kScheduleEventMimeType, event_.id.toUtf8());
  // The drag takes ownership of the mime data.
  drag->setMimeData(mime);
  const int width = std::clamp(this->width(), 1, 180);
  const qreal ratio = devicePixelRatioF();
  // The pixmap is made in device pixels and tagged with the ratio, so painting below still uses
  // logical sizes. At a ratio of 2, a 180 x 16 preview gets a 360 x 32 pixmap and stays sharp.
  QPixmap pixmap(QSize(width, height()) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  {
    QPainter p(&pixmap);
    paintSurface(p, QRect(0, 0, width, height()), event_, completed_, true);
  }
  drag->setPixmap(pixmap);
  // The pixmap may be narrower than the preview, so the hot spot is kept inside it: a press at x =
  // 250 on a 300 px wide preview becomes 179 on the 180 px pixmap.
  drag->setHotSpot(QPoint(std::clamp(pressPos_.x(), 0, width - 1), pressPos_.y()));
  // Fades the preview left in the cell while its copy follows the pointer. The widget owns the
  // effect, and setting a null effect later deletes it.
  auto* effect = new QGraphicsOpacityEffect(this);
  effect->setOpacity(0.32);
  setGraphicsEffect(effect);
  // exec below runs its own event loop, in which the preview or the page can be destroyed. Guarded
  // pointers and a local copy of the session are taken now, because host_ must not be read
  // afterwards unless the preview still exists.
  QPointer<ScheduleEventPreview> self(this);
  QPointer<QWidget> page(host_.page);
  ScheduleRouteSession* session = host_.session;
  // Must be set before exec: while it is on, relayoutBody leaves the previews alone, so the source
  // of the drag is not removed by a redraw or resize during it.
  setScheduleDragInProgress(true);
  drag->exec(Qt::MoveAction);
  setScheduleDragInProgress(false);
  if (self) setGraphicsEffect(nullptr);
  // The calendars kept their previews while the drag ran; draw them anew.
  if (page) {
    // Queued after the flag is cleared, since relayoutBody would otherwise return early again.
    // With the page as context, the call is dropped if the page goes first.
    QTimer::singleShot(0, page, [session] {
      if (session->shell().isMounted()) session->shell().redraw();
    });
  }
}

// --- day cell ---

ScheduleDayCell::ScheduleDayCell(Kind kind, int index, ScheduleViewHost host, QWidget* parent)
    : ScheduleClickable(parent), kind_(kind), index_(index), host_(host) {
  setAcceptDrops(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  todayTag_ = new MiniTag(QStringLiteral("今天"), false, this);
  todayTag_->setObjectName(QStringLiteral("scheduleTodayTag"));
  todayTag_->hide();
  ScheduleRouteSession* session = host.session;
  QWidget* page = host.page;
  onClick = [this, session, page] {
    // Copied before the session is called, because a setDay in between would change date_.
    const QDate day = date_;
    // The cell holds the first events only: the list reads the whole day
    // as the cell's redraw saw it.
    std::vector<ScheduleEvent> events;
    if (count_ > 0) {
      const WorkspaceState& state = session->shell().controller().state();
      events = scheduleEventsByDateOn(*state.events, *state.workspaces, {day},
                                      session->visibility(session->scheduleShowTaskDueItems()), now_)
                   .value(formatScheduleDate(day));
    }
    session->setSelectedDate(day);
    if (!events.empty()) session->showScheduleDayListPopover(page, day, events);
  };
  onDoubleClick = [this, session, page](const QPoint&) {
    const QDate day = date_;
    session->setSelectedDate(day);
    session->quickAddScheduleEventForDate(page, day);
  };
  onMenu = [this, session, page](const QPoint& global, const QPoint&) {
    session->showScheduleDayContextMenu(page, date_, global);
  };
}

void ScheduleDayCell::setDay(const QDate& date, const ScheduleDaySummary& day, const ScheduleViewData& view) {
  // Compared before the fields are overwritten. The time counts as a change too, because whether
  // an event is drawn as completed depends on it; a new `now` therefore rebuilds the previews even
  // when the events are the same.
  const bool changed = date != date_ || day.count != count_ || day.first != events_ || now_ != view.now;
  date_ = date;
  count_ = day.count;
  events_ = day.first;
  now_ = view.now;
  // New data has arrived, so relayoutBody may ask for one more redraw if the cell still holds too
  // few events.
  moreAsked_ = false;
  setObjectName(QStringLiteral("schedule-day-cell-") + formatScheduleDate(date));
  selected_ = date == view.selectedDate;
  today_ = date == view.today;
  // Week cells always count as in the month, so days of a week that crosses a month's end are not
  // marked as outside. Month cells compare the year as well as the month.
  inMonth_ = kind_ == Kind::week ||
             (date.month() == view.selectedDate.month() && date.year() == view.selectedDate.year());
  loadColor_ = day.loadColor;
  if (changed) bodyDirty_ = true;
  placeTodayTag();
  todayTag_->setVisible(today_);
  // Returns early when neither the body nor its height changed. The update after it is still
  // needed, as selection, today and load colour affect the painting alone.
  relayoutBody();
  update();
}

void ScheduleDayCell::placeTodayTag() {
  const QSize tag = todayTag_->sizeHint();
  todayTag_->setGeometry(width() - tag.width() - 6, kTodayTagTop, tag.width(), tag.height());
}

// The month head holds the day's number; on today it also holds the tag,
// so the previews start below it.
int ScheduleDayCell::headHeight() const {
  if (kind_ == Kind::week) return 58;
  // With a tag 24 px high, today's head is max(26, 4 + 24 + 2) = 30 px; a tag of up to 20 px
  // leaves it at 26. Since today_ feeds into this, it must be set before relayoutBody runs.
  return today_ ? std::max(26, kTodayTagTop + todayTag_->sizeHint().height() + 2) : 26;
}

std::vector<ScheduleEventPreview*> ScheduleDayCell::previews() const {
  std::vector<ScheduleEventPreview*> out;
  for (const auto& preview : previews_) {
    // The entries are guarded pointers, so a preview destroyed elsewhere shows up as null and is
    // left out.
    if (preview) out.push_back(preview);
  }
  return out;
}

QString ScheduleDayCell::overflowText() const { return overflowText_; }

// Gives the fill as text, in the same order of precedence as paintEvent: drop hover, selection,
// load tint, white. The colours are written out in both places, so a change to one needs the
// other.
QString ScheduleDayCell::backgroundColor() const {
  if (dropHover_) return QStringLiteral("#E6F0FF");
  if (selected_) return QStringLiteral("#E8F0FC");
  if (count_ > 0) return schedule_style::rgba(loadColor_, 0.10);
  return QStringLiteral("#FFFFFF");
}

void ScheduleDayCell::relayoutBody() {
  // The preview being dragged stays until the drag ends.
  if (scheduleDragInProgress()) return;
  // A month cell 100 px high with a 26 px head has 100 - 26 - 4 = 70 px for previews; the 4 is the
  // bottom margin. A cell lower than its head gets 0 instead of a negative height.
  const int bodyHeight = std::max(height() - headHeight() - 4, 0);
  if (!bodyDirty_ && bodyHeight == laidOutHeight_) return;
  bodyDirty_ = false;
  laidOutHeight_ = bodyHeight;
  for (auto& preview : previews_) retireScheduleWidget(preview);
  previews_.clear();
  overflowText_.clear();
  const ScheduleCellBodyPlan plan = scheduleCellBodyPlan(count_, bodyHeight);
  // A cell taller than the page was when it redrew shows what it holds and
  // asks for a redraw, which keeps enough for its height.
  const int shown = std::min(plan.shown, static_cast<int>(events_.size()));
  // Counted from the day's full total, not from the events held. With 9 events, room for 4 and 3
  // held, 3 are shown and the overflow is 6 until the redraw brings more.
  const int overflow = count_ - shown;
  if (shown < plan.shown && !moreAsked_) {
    // Set before queuing, so repeated resizes don't pile up redraws; setDay resets it.
    moreAsked_ = true;
    ScheduleRouteSession* session = host_.session;
    // This method runs inside resize events and setDay itself, so the redraw waits for the next
    // turn of the event loop instead of nesting. It is dropped if the cell is destroyed first.
    QTimer::singleShot(0, this, [session] {
      if (session->shell().isMounted()) session->shell().redraw();
    });
  }
  const int left = 4;
  const int width = std::max(this->width() - 8, 1);
  int y = headHeight();
  for (int i = 0; i < shown; ++i) {
    const ScheduleEvent& event = events_[static_cast<std::size_t>(i)];
    auto* preview = new ScheduleEventPreview(event, scheduleEventIsCompleted(event, now_), host_, this);
    preview->setGeometry(left, y, width, kPreviewHeight);
    preview->show();
    previews_.emplace_back(preview);
    y += kPreviewHeight + kPreviewGap;
  }
  // The overflow line is drawn with the cell (it takes no clicks).
  if (overflow > 0) {
    overflowText_ = scheduleOverflowText(overflow);
    // The line takes the slot after the last preview: with a 26 px head and 3 previews, y is 26 +
    // 3 * 18 = 80.
    overflowRect_ = QRect(left + 2, y, width - 2, kPreviewHeight);
  }
  update();
}

void ScheduleDayCell::resizeEvent(QResizeEvent* event) {
  ScheduleClickable::resizeEvent(event);
  placeTodayTag();
  relayoutBody();
}

void ScheduleDayCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // White goes first because the load tint is mostly transparent and needs a solid ground.
  p.fillRect(rect(), Qt::white);
  if (dropHover_) {
    p.fillRect(rect(), QColor(0xE6, 0xF0, 0xFF));
  } else if (selected_) {
    p.fillRect(rect(), QColor(0xE8, 0xF0, 0xFC));
  } else if (count_ > 0) {
    p.fillRect(rect(), schedule_style::withAlpha(loadColor_, 0.10));
  }
  QColor border = kLine;
  double borderWidth = 1;
  // Hover and selection win over today's border, and hover gets the thicker line, so a drop target
  // stands out even when it is the selected day.
  if (dropHover_ || selected_) {
    border = QColor(app_theme::kAccent);
    borderWidth = dropHover_ ? 2 : 1.5;
  } else if (today_) {
    border = QColor(0x7E, 0xA2, 0xD8);
  }
  paintGridEdges(p, QRectF(rect()), 7, index_, border, borderWidth);
  const QString day = QString::number(date_.day());
  if (kind_ == Kind::month) {
    p.setFont(smallBold(font(), 13));
    p.setPen(inMonth_ ? QColor(0x1B, 0x2A, 0x3B) : QColor(0x98, 0xA4, 0xB0));
    p.drawText(QRect(8, 4, width() - 16, 20), Qt::AlignLeft | Qt::AlignVCenter, day);
  } else {
    p.setFont(smallBold(font(), 12));
    p.setPen(QColor(0x7A, 0x88, 0x96));
    p.drawText(QRect(8, 4, width() - 16, 20), Qt::AlignLeft | Qt::AlignVCenter, scheduleWeekdayLabel(date_));
    p.setFont(smallBold(font(), 24));
    p.setPen(QColor(0x1B, 0x2A, 0x3B));
    p.drawText(QRect(8, 24, width() - 16, 32), Qt::AlignLeft | Qt::AlignVCenter, day);
  }
  if (!overflowText_.isEmpty()) {
    QFont overflow = font();
    overflow.setPixelSize(11);
    overflow.setWeight(QFont::DemiBold);
    p.setFont(overflow);
    p.setPen(QColor(0x7A, 0x88, 0x96));
    p.drawText(overflowRect_, Qt::AlignLeft | Qt::AlignVCenter, overflowText_);
  }
}

void ScheduleDayCell::dragEnterEvent(QDragEnterEvent* event) {
  const QString id = eventIdOf(event->mimeData());
  // Task-due items are never moved; the cell stays as it is.
  if (id.isEmpty() || id.startsWith(QStringLiteral("task_due::"))) {
    event->ignore();
    return;
  }
  // Qt sends move and drop events to a widget that has accepted the enter.
  event->acceptProposedAction();
  const auto dragged = host_.session->findEvent(id);
  // An event dragged over its own day, or one the session no longer finds, gets no highlight,
  // though the drag itself is still accepted.
  dropHover_ = dragged && dragged->date != formatScheduleDate(date_);
  update();
}

void ScheduleDayCell::dragMoveEvent(QDragMoveEvent* event) {
  if (eventIdOf(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void ScheduleDayCell::dragLeaveEvent(QDragLeaveEvent* event) {
  dropHover_ = false;
  update();
  ScheduleClickable::dragLeaveEvent(event);
}

void ScheduleDayCell::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the highlight is cleared here, before the payload is
  // checked.
  dropHover_ = false;
  update();
  const QString id = eventIdOf(event->mimeData());
  if (id.isEmpty() || id.startsWith(QStringLiteral("task_due::"))) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  host_.session->handleScheduleEventDrop(id, date_);
}

// --- week ---

ScheduleWeekView::ScheduleWeekView(ScheduleViewHost host, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("scheduleWeekView"));
  for (int i = 0; i < 7; ++i) cells_.push_back(new ScheduleDayCell(ScheduleDayCell::Kind::week, i, host, this));
}

void ScheduleWeekView::showData(const ScheduleViewData& view) {
  // Cells are filled by position: the list must hold a date for each of the seven, in column
  // order, as it is indexed without a check.
  const std::vector<QDate> days = scheduleWeekDays(view.selectedDate);
  for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i]->setDay(days[i], view.dayOn(days[i]), view);
}

ScheduleDayCell* ScheduleWeekView::cellFor(const QDate& date) const {
  for (ScheduleDayCell* cell : cells_) {
    if (cell->date() == date) return cell;
  }
  return nullptr;
}

void ScheduleWeekView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutCells();
}

void ScheduleWeekView::layoutCells() {
  const double cellWidth = width() / 7.0;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    // Both edges are rounded from the exact position, instead of rounding one width, so cells meet
    // without gaps and fill the view. At 1000 px the edges are 0, 143, 286, 429, 571, 714, 857 and
    // 1000, which makes the fourth cell 142 px and the others 143.
    const int x = static_cast<int>(std::round(i * cellWidth));
    const int next = static_cast<int>(std::round((i + 1) * cellWidth));
    cells_[i]->setGeometry(x, 0, next - x, std::max(height(), 1));
  }
}

// --- month ---

ScheduleMonthGrid::ScheduleMonthGrid(ScheduleViewHost host, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("scheduleMonthGrid"));
  const QStringList labels = {QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                              QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
                              QStringLiteral("周日")};
  for (const QString& label : labels) {
    auto* header = new QLabel(label, this);
    header->setAlignment(Qt::AlignCenter);
    header->setStyleSheet(QStringLiteral("color:#5A6978;font-weight:600;"));
    headers_.push_back(header);
  }
  // Six rows of seven hold any month: with Monday first, 31 days starting on a Sunday need 6 + 31
  // = 37 places.
  for (int i = 0; i < 42; ++i) cells_.push_back(new ScheduleDayCell(ScheduleDayCell::Kind::month, i, host, this));
}

void ScheduleMonthGrid::showData(const ScheduleViewData& view) {
  const std::vector<QDate> days = scheduleCalendarDays(view.selectedDate);
  for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i]->setDay(days[i], view.dayOn(days[i]), view);
}

ScheduleDayCell* ScheduleMonthGrid::cellFor(const QDate& date) const {
  for (ScheduleDayCell* cell : cells_) {
    if (cell->date() == date) return cell;
  }
  return nullptr;
}

void ScheduleMonthGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutCells();
}

void ScheduleMonthGrid::layoutCells() {
  const double cellWidth = width() / 7.0;
  // The weekday header is taken off first: a height of 628 leaves 600, or 100 px a row. The floor
  // keeps rows from collapsing or turning negative when the grid is lower than its header.
  const double cellHeight = std::max((height() - kMonthHeaderHeight) / 6.0, 1.0);
  // Headers and cells share this rounding, so each weekday label lines up with its column.
  auto column = [cellWidth](int c) { return static_cast<int>(std::round(c * cellWidth)); };
  for (int c = 0; c < 7; ++c) {
    headers_[static_cast<std::size_t>(c)]->setGeometry(column(c), 0, column(c + 1) - column(c), kMonthHeaderHeight);
  }
  for (int i = 0; i < 42; ++i) {
    const int r = i / 7;
    const int c = i % 7;
    const int top = kMonthHeaderHeight + static_cast<int>(std::round(r * cellHeight));
    const int bottom = kMonthHeaderHeight + static_cast<int>(std::round((r + 1) * cellHeight));
    cells_[static_cast<std::size_t>(i)]->setGeometry(column(c), top, column(c + 1) - column(c), std::max(bottom - top, 1));
  }
}

// --- year ---

ScheduleYearMonthCard::ScheduleYearMonthCard(int month, int index, ScheduleViewHost host, QWidget* parent)
    : QWidget(parent), month_(month), index_(index), host_(host) {
  setObjectName(QStringLiteral("schedule-year-month-") + QString::number(month));
  setCursor(Qt::PointingHandCursor);
}

void ScheduleYearMonthCard::setMonth(int year, int count, const ScheduleViewData& view) {
  year_ = year;
  count_ = count;
  today_ = view.today;
  days_ = scheduleCalendarDays(QDate(year, month_, 1));
  hasEvents_.assign(days_.size(), false);
  for (std::size_t i = 0; i < days_.size(); ++i) {
    // Marks any listed day whose date is a key in the buckets, including days of neighbouring
    // months, while count_ covers this month alone.
    hasEvents_[i] = view.buckets.contains(formatScheduleDate(days_[i]));
  }
  update();
}

QString ScheduleYearMonthCard::headText() const { return QString::number(month_) + QStringLiteral("月"); }

QString ScheduleYearMonthCard::countText() const {
  return count_ > 0 ? QString::number(count_) + QStringLiteral(" 项") : QString();
}

namespace {
constexpr int kCardHead = 28;
constexpr int kCardWeekdays = 18;
constexpr int kCardPadding = 8;
}  // namespace

// The one source of day geometry: painting, hit testing and hasDot all use it, so a click lands on
// the day drawn there. In a card of 156 x 234, cells are (156 - 16) / 7 = 20 wide and (234 - 46 -
// 8) / 6 = 30 high; index 9 is row 1, column 2, at x = 8 + 40 = 48 and y = 46 + 30 = 76.
QRect ScheduleYearMonthCard::dayRect(int index) const {
  const int top = kCardHead + kCardWeekdays;
  const double cellWidth = (width() - 2 * kCardPadding) / 7.0;
  const double cellHeight = std::max((height() - top - kCardPadding) / 6.0, 1.0);
  const int r = index / 7;
  const int c = index % 7;
  const int x = kCardPadding + static_cast<int>(std::round(c * cellWidth));
  const int y = top + static_cast<int>(std::round(r * cellHeight));
  const int x2 = kCardPadding + static_cast<int>(std::round((c + 1) * cellWidth));
  const int y2 = top + static_cast<int>(std::round((r + 1) * cellHeight));
  return QRect(x, y, std::max(x2 - x, 1), std::max(y2 - y, 1));
}

QDate ScheduleYearMonthCard::dayAt(const QPoint& pos) const {
  for (int i = 0; i < static_cast<int>(days_.size()); ++i) {
    if (dayRect(i).contains(pos)) return days_[static_cast<std::size_t>(i)];
  }
  // Points on the head, the weekday letters or the padding end here, and clickDay ignores the
  // invalid date.
  return QDate();
}

bool ScheduleYearMonthCard::hasDot(const QDate& date) const {
  for (std::size_t i = 0; i < days_.size(); ++i) {
    // The same limit of 15 px decides in paintEvent whether the dot is drawn; the two must stay
    // equal for this to report what is on screen.
    if (days_[i] == date) return hasEvents_[i] && dayRect(static_cast<int>(i)).height() >= 15;
  }
  return false;
}

void ScheduleYearMonthCard::clickDay(const QDate& date) {
  if (!date.isValid()) return;
  ScheduleRouteSession* session = host_.session;
  session->setSelectedDate(date);
  const WorkspaceState& state = session->shell().controller().state();
  // Asks for the events at the current time, whereas a day cell uses the time of its last redraw.
  const auto events = scheduleEventsForDate(*state.events, *state.workspaces, date,
                                            session->visibility(session->scheduleShowTaskDueItems()),
                                            Clock::current().nowLocal());
  session->showScheduleDayListPopover(host_.page, date, events);
}

void ScheduleYearMonthCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  clickDay(dayAt(event->position().toPoint()));
}

void ScheduleYearMonthCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::white);
  // The 4 is the number of columns in ScheduleYearGrid, which index_ counts through; a different
  // grid shape needs both changed.
  paintGridEdges(p, QRectF(rect()), 4, index_, kLine, 1);
  p.setFont(smallBold(font(), 14));
  p.setPen(QColor(0x1B, 0x2A, 0x3B));
  const QRect head(kCardPadding + 2, 4, width() - 2 * kCardPadding - 4, kCardHead - 4);
  p.drawText(head, Qt::AlignLeft | Qt::AlignVCenter, headText());
  if (count_ > 0) {
    p.setFont(smallBold(font(), 11));
    p.setPen(QColor(0x5A, 0x69, 0x78));
    p.drawText(head, Qt::AlignRight | Qt::AlignVCenter, countText());
  }
  static const char16_t* const letters[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
  QFont letterFont = font();
  letterFont.setPixelSize(10);
  p.setFont(letterFont);
  p.setPen(QColor(0x9A, 0xA7, 0xB4));
  for (int c = 0; c < 7; ++c) {
    // The first row's day cells supply the x and width, so the letters stay centred over their
    // columns.
    const QRect cell = dayRect(c);
    p.drawText(QRect(cell.left(), kCardHead, cell.width(), kCardWeekdays), Qt::AlignCenter,
               QString::fromUtf16(letters[c]));
  }
  for (int i = 0; i < static_cast<int>(days_.size()); ++i) {
    const QDate& day = days_[static_cast<std::size_t>(i)];
    const QRect cell = dayRect(i);
    const int h = cell.height();
    // The month alone is enough: six weeks cannot reach the same month of another year.
    const bool inMonth = day.month() == month_;
    const bool isToday = day == today_;
    const bool dot = hasEvents_[static_cast<std::size_t>(i)] && h >= 15;
    QRectF textBox(cell);
    // Lifts the number to make room for the dot: by 0.15 * 20 / 2 = 1.5 px in a cell 20 px high.
    if (dot) textBox.translate(0, -0.15 * h / 2);
    if (isToday) {
      const double size = h >= 16 ? 20 : 18;
      QRectF circle(0, 0, size, size);
      // Centred on the shifted text box, so the circle moves up with the number when there is a
      // dot.
      circle.moveCenter(textBox.center());
      p.setPen(QPen(QColor(0xC6, 0x3B, 0x3B), 1.5));
      p.setBrush(QColor(0xFF, 0xF1, 0xF1));
      p.drawEllipse(circle);
    }
    QFont number = smallBold(font(), h >= 14 ? 12 : 11);
    p.setFont(number);
    // Set anew for each day, as the circle and the dot change the pen. Today's red wins over the
    // in-month and outside colours.
    p.setPen(isToday ? QColor(0xC6, 0x3B, 0x3B) : inMonth ? QColor(0x31, 0x43, 0x54) : QColor(0x9A, 0xA7, 0xB4));
    p.drawText(textBox, Qt::AlignCenter, QString::number(day.day()));
    if (dot) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xC6, 0x3B, 0x3B));
      // QRect::bottom() is the last pixel row inside the cell. For a cell at y = 46 and 30 px high
      // it is 75, so the 3 px dot spans 71 to 74 and stays within the cell.
      p.drawEllipse(QRectF(cell.center().x() - 1.5, cell.bottom() - 4, 3, 3));
    }
  }
}

ScheduleYearGrid::ScheduleYearGrid(ScheduleViewHost host, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("scheduleYearGrid"));
  // A plain QWidget subclass paints its style sheet background just when this attribute is set.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#scheduleYearGrid{background:#FFFFFF;}"));
  for (int m = 1; m <= 12; ++m) cards_.push_back(new ScheduleYearMonthCard(m, m - 1, host, this));
}

void ScheduleYearGrid::showData(const ScheduleViewData& view) {
  const int year = view.selectedDate.year();
  // Indexed directly by month, 1 to 12; slot 0 stays unused.
  int counts[13] = {};
  for (auto it = view.buckets.constBegin(); it != view.buckets.constEnd(); ++it) {
    const auto date = scheduleDateFromString(it.key());
    // Keys that don't parse as a date are skipped, as are other years. Two days in March with 2
    // and 3 events give counts[3] = 5.
    if (date && date->year() == year) counts[date->month()] += static_cast<int>(it->size());
  }
  for (int m = 1; m <= 12; ++m) cards_[static_cast<std::size_t>(m - 1)]->setMonth(year, counts[m], view);
}

void ScheduleYearGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Four columns by three rows, with edges rounded as in the other grids: at 1002 px they fall at
  // 0, 251, 501, 752 and 1002, so neighbouring cards share an edge and the row is filled.
  const double cellWidth = width() / 4.0;
  const double cellHeight = std::max(height() / 3.0, 1.0);
  for (int i = 0; i < 12; ++i) {
    const int r = i / 4;
    const int c = i % 4;
    const int x = static_cast<int>(std::round(c * cellWidth));
    const int y = static_cast<int>(std::round(r * cellHeight));
    const int x2 = static_cast<int>(std::round((c + 1) * cellWidth));
    const int y2 = static_cast<int>(std::round((r + 1) * cellHeight));
    cards_[static_cast<std::size_t>(i)]->setGeometry(x, y, x2 - x, std::max(y2 - y, 1));
  }
}
