/*
 * Shows one day either as a panel with all-day chips and a timeline, or as an empty panel when the
 * day has no events. ScheduleDayView::showData picks the panel, splits the events into all-day and
 * timed ones, and hands the timed ones to the timeline through setDay. The timeline turns them
 * into block widgets, places them from its own size, and places them again on each resize. Time
 * labels, grid lines and the current-time line take their heights from the same minute-to-offset
 * function, which keeps them aligned. Blocks, chips and panels only forward clicks to the route
 * session, so an edit becomes visible here with the next showData call.
 */
#include "features/schedule/presentation/schedule_day_view.h"

#include <algorithm>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/schedule/domain/schedule_queries.h"
#include "features/schedule/presentation/schedule_route_session.h"
#include "features/schedule/presentation/schedule_style.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_elements.h"

namespace {

// Sizes are set in pixels because the callers draw into boxes and thresholds that are also given
// in pixels.
QFont pixelFont(const QFont& base, int size, bool bold) {
  QFont font = base;
  font.setPixelSize(size);
  font.setBold(bold);
  return font;
}

// The time-label column: the time of each mark beside its line.
class TimeLabelColumn : public QWidget {
 public:
  explicit TimeLabelColumn(QWidget* parent) : QWidget(parent) {
    setFixedWidth(64);
    setObjectName(QStringLiteral("scheduleTimeLabels"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFont font = pixelFont(this->font(), 10, false);
    font.setStyleHint(QFont::Monospace);
    p.setFont(font);
    p.setPen(QColor(0x7A, 0x88, 0x96));
    // Labels are 14 px boxes centred on their lines. Where the half-hour
    // lines are closer than that, only the full hours are labelled so the
    // texts never run into each other; the first label stays inside the
    // column instead of being cut at its top edge, and a label that would
    // then touch the one above it is left out.
    const double step = scheduleTimelineTopForMinutes(kScheduleTimelineFirstMinute + 30, height()) -
                        scheduleTimelineTopForMinutes(kScheduleTimelineFirstMinute, height());
    // The step is the distance between the 06:00 and 06:30 lines. At 14 px or more each half hour
    // can have its own label box; at 12 px, for example, 06:30 and 07:30 are dropped and the full
    // hours stay.
    const bool halfHours = step >= 14;
    const double textHeight = QFontMetricsF(font).height();
    double previousBottom = -1;
    for (int i = 0; i < kScheduleTimelineMarks; ++i) {
      // Marks are 30 minutes apart: counted from 06:00, which is minute 360, i = 3 gives 450 and
      // is written as 07:30.
      const int minute = kScheduleTimelineFirstMinute + i * 30;
      if (!halfHours && minute % 60 != 0) continue;
      // Taking 7 off centres the 14 px box on its line, so a line at 100 gets a box from 93 to
      // 107. A line at 0 would start at -7 and is held at 0.
      const double top = std::max(0.0, scheduleTimelineTopForMinutes(minute, height()) - 7);
      // The overlap test uses the real text height, centred in the box. Text 12 px high in a box
      // starting at 93 begins at 94.
      const double textTop = top + (14 - textHeight) / 2;
      // A skipped label leaves previousBottom alone, so the next one is compared with the last
      // label actually drawn. With 12 px text and lines at 0, 14 and 28, the first text spans 1 to
      // 13, the second would begin at 8 and is skipped, and the third begins at 22 and is drawn.
      if (textTop < previousBottom) continue;
      p.drawText(QRectF(0, top, width() - 8, 14), Qt::AlignRight | Qt::AlignVCenter,
                 formatTimeOfDay24(QTime(minute / 60, minute % 60)));
      previousBottom = textTop + textHeight;
    }
  }
};

QLabel* titleLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("scheduleDayTitle"));
  label->setFont(pixelFont(label->font(), 17, true));
  return label;
}

QPushButton* makeCreateButton(QWidget* parent) {
  auto* button = new QPushButton(schedule_style::icon(schedule_style::Icon::plus, QColor(0x2D, 0x68, 0xC4)),
                                 QStringLiteral("新建日程"), parent);
  button->setObjectName(QStringLiteral("scheduleDayCreate"));
  button->setProperty("tonal", true);
  return button;
}

}  // namespace

// --- block ---

ScheduleTimelineBlock::ScheduleTimelineBlock(const ScheduleTimedLayout& layout, bool completed, ScheduleViewHost host,
                                             QWidget* parent)
    : ScheduleClickable(parent), layout_(layout), completed_(completed) {
  setObjectName(QStringLiteral("schedule-block-") + layout.event.id);
  setToolTip(layout.event.title);
  ScheduleRouteSession* session = host.session;
  QWidget* page = host.page;
  // The handlers below keep their own copy of the event, so they do not depend on the layout
  // reference passed to this constructor.
  const ScheduleEvent event = layout.event;
  onClick = [session, page, event] { session->showScheduleEventDetailPopover(page, event); };
  // Task due items are not edited from here: a double click opens the same details as a single
  // click, and onMenu stays unset.
  if (isScheduleTaskDueEvent(event)) {
    onDoubleClick = [session, page, event](const QPoint&) { session->showScheduleEventDetailPopover(page, event); };
  } else {
    onDoubleClick = [session, page, event](const QPoint&) { session->promptEditScheduleEvent(page, event); };
    onMenu = [session, page, event](const QPoint& global, const QPoint&) {
      session->showScheduleEventContextMenu(page, event, global);
    };
  }
}

QString ScheduleTimelineBlock::timeText() const {
  // This is the same limit as in paintEvent, where the 1 px border on each side is taken off
  // first. A block 46 px high has 44 inside and gives no time; one of 47 px does. Change both
  // places together.
  if (height() - 2 <= 44) return QString();
  // The label is chosen for the width left after the borders and 12 px of padding, so a block 162
  // px wide asks for a text that fits 148 px.
  return scheduleCompactTimelineTimeLabel(layout_.event, width() - 2 - 12);
}

void ScheduleTimelineBlock::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QString tone = scheduleEventTone(layout_.event.type);
  if (completed_) {
    p.setPen(QPen(QColor(0xD8, 0xE1, 0xEC), 1));
    p.setBrush(QColor(0xF4, 0xF6, 0xF8));
  } else {
    p.setPen(QPen(schedule_style::withAlpha(tone, 0.32), 1));
    p.setBrush(schedule_style::withAlpha(tone, 0.12));
  }
  // The half-pixel inset puts the centre of the 1 px pen on pixel centres. On whole coordinates
  // the antialiased outline would smear over two pixels and be cut at the widget's edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  const QColor grey(0x6C, 0x7C, 0x8F);
  // Taller blocks get a time line with the title below it; lower ones show only the title, in a
  // smaller font with tighter padding.
  if (inner.height() > 44) {
    const QRect content = inner.adjusted(8, 8, -8, -8);
    QFont timeFont = pixelFont(font(), 11, true);
    timeFont.setStyleHint(QFont::Monospace);
    timeFont.setStrikeOut(completed_);
    p.setFont(timeFont);
    p.setPen(completed_ ? grey : QColor(tone));
    const QFontMetrics timeMetrics(timeFont);
    p.drawText(QRect(content.left(), content.top(), content.width(), timeMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               timeMetrics.elidedText(timeText(), Qt::ElideRight, content.width()));
    QFont titleFont = pixelFont(font(), 13, true);
    titleFont.setStrikeOut(completed_);
    p.setFont(titleFont);
    p.setPen(completed_ ? grey : QColor(0x1B, 0x2A, 0x3B));
    const QFontMetrics titleMetrics(titleFont);
    // The title starts 4 px below the time line. With a time font 13 px high, the content begins
    // at 9 and the title at 9 + 13 + 4 = 26.
    p.drawText(QRect(content.left(), content.top() + timeMetrics.height() + 4, content.width(), titleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(layout_.event.title, Qt::ElideRight, content.width()));
  } else {
    QFont titleFont = pixelFont(font(), 11, true);
    titleFont.setStrikeOut(completed_);
    p.setFont(titleFont);
    p.setPen(completed_ ? grey : QColor(0x1B, 0x2A, 0x3B));
    const QRect content = inner.adjusted(6, 4, -6, -4);
    p.drawText(content, Qt::AlignLeft | Qt::AlignTop,
               QFontMetrics(titleFont).elidedText(layout_.event.title, Qt::ElideRight, content.width()));
  }
}

// --- chip ---

ScheduleAllDayChip::ScheduleAllDayChip(const ScheduleEvent& event, ScheduleViewHost host, QWidget* parent)
    : ScheduleClickable(parent), event_(event) {
  setObjectName(QStringLiteral("schedule-allday-") + event.id);
  // Setting the font on the widget, not just in the painter, makes sizeHint measure with the same
  // font that paintEvent draws with.
  setFont(pixelFont(font(), 12, true));
  ScheduleRouteSession* session = host.session;
  QWidget* page = host.page;
  onClick = [session, page, event] { session->showScheduleEventDetailPopover(page, event); };
  // As with timeline blocks, a task due item offers its details on double click and has no context
  // menu.
  if (isScheduleTaskDueEvent(event)) {
    onDoubleClick = [session, page, event](const QPoint&) { session->showScheduleEventDetailPopover(page, event); };
  } else {
    onDoubleClick = [session, page, event](const QPoint&) { session->promptEditScheduleEvent(page, event); };
    onMenu = [session, page, event](const QPoint& global, const QPoint&) {
      session->showScheduleEventContextMenu(page, event, global);
    };
  }
}

QString ScheduleAllDayChip::text() const { return QStringLiteral("全天 · ") + event_.title; }

QSize ScheduleAllDayChip::sizeHint() const {
  const QFontMetrics metrics(font());
  // The extra 20 and 16 px match the 10 and 8 px margins that paintEvent takes off each side. The
  // width stops at 480, so a 600 px text gets a 480 px chip and is elided to the 460 px inside.
  return {std::min(metrics.horizontalAdvance(text()) + 20, 480), metrics.height() + 16};
}

void ScheduleAllDayChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QString tone = scheduleEventTone(event_.type);
  p.setPen(QPen(schedule_style::withAlpha(tone, 0.30), 1));
  p.setBrush(schedule_style::withAlpha(tone, 0.12));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.setPen(QColor(tone));
  const QRect content = rect().adjusted(10, 8, -10, -8);
  p.drawText(content, Qt::AlignLeft | Qt::AlignVCenter,
             fontMetrics().elidedText(text(), Qt::ElideRight, content.width()));
}

// --- timeline panel ---

ScheduleTimelinePanel::ScheduleTimelinePanel(ScheduleViewHost host, QWidget* parent)
    : ScheduleClickable(parent), host_(host) {
  setObjectName(QStringLiteral("scheduleTimeline"));
  // Only the vertical position matters, because the slot is worked out from the height alone.
  onDoubleClick = [this](const QPoint& local) { doubleClickAt(local.y()); };
  // The handler reads date_ when the menu is requested, so it follows later setDay calls without
  // being set again.
  onMenu = [this](const QPoint& global, const QPoint&) {
    host_.session->showScheduleDayContextMenu(host_.page, date_, global);
  };
}

// Replaces the whole content of the timeline; blocks are not reused between calls, even for the
// same day.
void ScheduleTimelinePanel::setDay(const QDate& date, const std::vector<ScheduleEvent>& timed,
                                   const ScheduleViewData& view) {
  date_ = date;
  // The time is a snapshot from the view data. The completed look of the blocks and the
  // current-time line both use it, so they agree, and both move on only with the next setDay.
  now_ = view.now;
  showNow_ = date == view.today;
  layouts_ = buildScheduleDayTimedLayouts(timed);
  for (auto& block : blocks_) retireScheduleWidget(block);
  blocks_.clear();
  for (const ScheduleTimedLayout& layout : layouts_) {
    auto* block = new ScheduleTimelineBlock(layout, scheduleEventIsCompleted(layout.event, now_), host_, this);
    // A child created after its parent is already on screen stays hidden until it is shown
    // explicitly.
    block->show();
    blocks_.emplace_back(block);
  }
  // New blocks have no geometry yet, and without a size change no resize event would come to place
  // them.
  layoutBlocks();
  // The blocks are separate widgets, but the current-time line is painted by the panel, so moving
  // to or from today needs a repaint.
  update();
}

void ScheduleTimelinePanel::doubleClickAt(int y) {
  const auto slot = scheduleTimelineSlotForOffset(y, height());
  // No slot comes back when the offset cannot be turned into a time, and the double click then
  // does nothing.
  if (!slot) return;
  host_.session->promptCreateScheduleEventAtSlot(host_.page, date_, slot->start, slot->end);
}

void ScheduleTimelinePanel::resizeEvent(QResizeEvent* event) {
  ScheduleClickable::resizeEvent(event);
  layoutBlocks();
}

void ScheduleTimelinePanel::layoutBlocks() {
  const double rowHeight = height();
  // One pixel on each side is reserved for the panel's border. The matching 1 is added to the left
  // position below, so a block with left 0 starts at x = 1.
  const double innerWidth = width() - 2;
  for (auto& block : blocks_) {
    if (!block) continue;
    const ScheduleBlockGeometry g = scheduleTimelineBlockGeometry(block->layout(), rowHeight, innerWidth);
    // Casting drops the fraction, so a very narrow column of 0.4 px would become 0; the lower
    // bound keeps the block at least 1 px wide.
    block->setGeometry(static_cast<int>(1 + g.left), static_cast<int>(g.top), std::max(static_cast<int>(g.width), 1),
                       static_cast<int>(g.height));
  }
}

void ScheduleTimelinePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xD8, 0xE1, 0xEC), 1));
  p.setBrush(QColor(0xF8, 0xFA, 0xFD));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  // Clipping starts only after the frame is drawn, so the grid and the current-time line cannot
  // paint over the outermost pixels.
  p.setClipRect(rect().adjusted(1, 1, -1, -1));
  // Antialiasing is off for the horizontal grid lines to keep them sharp, and is switched on again
  // for the round dot.
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i < kScheduleTimelineMarks; ++i) {
    const int minute = kScheduleTimelineFirstMinute + i * 30;
    const int y = static_cast<int>(scheduleTimelineTopForMinutes(minute, height()));
    p.setPen(minute % 60 == 0 ? QColor(0xD8, 0xE1, 0xEC) : QColor(0xEB, 0xF0, 0xF5));
    p.drawLine(1, y, width() - 2, y);
  }
  if (showNow_) {
    const QColor red(0xC1, 0x64, 0x55);
    const double y = scheduleTimelineTopForMinutes(currentTimeMinutes(now_), height());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    // The 8 px dot is centred on the line's height: for y = 100 it spans 96 to 104. It ends at x =
    // 18 and the line begins at 24, leaving a 6 px gap.
    p.drawEllipse(QRectF(10, y - 4, 8, 8));
    p.setPen(QPen(red, 1));
    p.drawLine(QPointF(24, y), QPointF(width() - 1, y));
  }
}

// --- day view ---

ScheduleDayView::ScheduleDayView(ScheduleViewHost host, QWidget* parent) : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("scheduleDayView"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  ScheduleRouteSession* session = host.session;
  QWidget* page = host.page;

  panel_ = new QFrame(this);
  panel_->setObjectName(QStringLiteral("scheduleDayPanel"));
  panel_->setStyleSheet(
      QStringLiteral("QFrame#scheduleDayPanel{background:#FFFFFF;border:1px solid #D8E1EC;border-radius:16px;}"));
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  auto* header = new QHBoxLayout();
  header->setSpacing(0);
  date_ = titleLabel(panel_);
  header->addWidget(date_, 1);
  count_ = new MiniTag(QString(), false, panel_);
  count_->setObjectName(QStringLiteral("scheduleDayCount"));
  header->addWidget(count_);
  header->addSpacing(8);
  today_ = new MiniTag(QStringLiteral("今天"), false, panel_);
  today_->setObjectName(QStringLiteral("scheduleTodayTag"));
  header->addWidget(today_);
  header->addSpacing(8);
  create_ = makeCreateButton(panel_);
  header->addWidget(create_);
  column->addLayout(header);
  // The gap above the chips is a widget and not layout spacing, because it has to be hidden
  // together with the chip area.
  chipSpacer_ = new QWidget(panel_);
  chipSpacer_->setFixedHeight(14);
  column->addWidget(chipSpacer_);
  chipArea_ = new QWidget(panel_);
  chipArea_->setObjectName(QStringLiteral("scheduleAllDayChips"));
  auto* flow = new FlowLayout(chipArea_, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  column->addWidget(chipArea_);
  column->addSpacing(16);
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  // Labels and timeline share one row and so get the same height. Both compute their offsets from
  // their own height, so extra margins on just one of them would shift the times away from the
  // lines.
  labels_ = new TimeLabelColumn(panel_);
  row->addWidget(labels_);
  timeline_ = new ScheduleTimelinePanel(host, panel_);
  row->addWidget(timeline_, 1);
  column->addLayout(row, 1);
  outer->addWidget(panel_);

  empty_ = new ScheduleClickable(this);
  empty_->setObjectName(QStringLiteral("scheduleDayEmpty"));
  empty_->setAttribute(Qt::WA_StyledBackground);
  empty_->setStyleSheet(
      QStringLiteral("QWidget#scheduleDayEmpty{background:#FFFFFF;border:1px solid #D8E1EC;border-radius:16px;}"));
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setContentsMargins(24, 24, 24, 24);
  auto* emptyHeader = new QHBoxLayout();
  emptyHeader->setSpacing(0);
  emptyDate_ = titleLabel(empty_);
  emptyHeader->addWidget(emptyDate_, 1);
  emptyToday_ = new MiniTag(QStringLiteral("今天"), false, empty_);
  emptyToday_->setObjectName(QStringLiteral("scheduleTodayTag"));
  emptyHeader->addWidget(emptyToday_);
  emptyHeader->addSpacing(8);
  emptyCreate_ = makeCreateButton(empty_);
  emptyHeader->addWidget(emptyCreate_);
  emptyColumn->addLayout(emptyHeader);
  emptyColumn->addStretch(1);
  auto* emptyText = new QLabel(QStringLiteral("当天没有匹配的日程"), empty_);
  emptyText->setObjectName(QStringLiteral("scheduleDayEmptyText"));
  emptyText->setAlignment(Qt::AlignCenter);
  emptyText->setStyleSheet(QStringLiteral("color:#5A6978;border:none;"));
  emptyColumn->addWidget(emptyText);
  emptyColumn->addSpacing(10);
  auto* emptyHint = new QLabel(QStringLiteral("双击空白处或右键可以直接新建"), empty_);
  emptyHint->setObjectName(QStringLiteral("scheduleDayEmptyHint"));
  emptyHint->setAlignment(Qt::AlignCenter);
  emptyHint->setStyleSheet(QStringLiteral("color:#7A8896;font-size:12px;border:none;"));
  emptyColumn->addWidget(emptyHint);
  emptyColumn->addStretch(1);
  outer->addWidget(empty_);
  // Mouse events over these texts go through to the panel behind them, so double click and right
  // click work there as on the blank area.
  for (QLabel* label : {emptyText, emptyHint, emptyDate_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The date is read from selected_ at the moment of the click. Both handlers are set once and
  // still act on the day shown last.
  empty_->onDoubleClick = [this, session, page](const QPoint&) { session->quickAddScheduleEventForDate(page, selected_); };
  empty_->onMenu = [this, session, page](const QPoint& global, const QPoint&) {
    session->showScheduleDayContextMenu(page, selected_, global);
  };
  // The two buttons share one handler, which asks the session for the selected date when clicked
  // and not when connected.
  for (QPushButton* button : {create_, emptyCreate_}) {
    connect(button, &QPushButton::clicked, this,
            [session, page] { session->promptCreateScheduleEvent(page, session->selectedDate()); });
  }
}

void ScheduleDayView::showData(const ScheduleViewData& view) {
  selected_ = view.selectedDate;
  // This refers to a list owned elsewhere and is used only during this call; chips and blocks keep
  // their own copies of the events.
  const std::vector<ScheduleEvent>& events = view.eventsOn(view.selectedDate);
  const bool isToday = view.selectedDate == view.today;
  const QString label = selectedScheduleDateLabel(view.selectedDate);
  if (events.empty()) {
    panel_->hide();
    empty_->show();
    emptyDate_->setText(label);
    emptyToday_->setVisible(isToday);
    // Chips of the previous day must go here too, or chips() would still report them while the
    // empty panel is showing.
    for (auto& chip : chips_) retireScheduleWidget(chip);
    chips_.clear();
    // The hidden timeline is cleared as well, so blocks() holds nothing from the previous day and
    // its date matches the selection.
    timeline_->setDay(view.selectedDate, {}, view);
    return;
  }
  empty_->hide();
  panel_->show();
  date_->setText(label);
  count_->setText(QString::number(events.size()) + QStringLiteral(" 项"));
  today_->setVisible(isToday);
  std::vector<ScheduleEvent> timed;
  std::vector<ScheduleEvent> allDay;
  // Each event goes to exactly one of the two lists and keeps its relative order; the count tag
  // above covers both lists together.
  for (const ScheduleEvent& event : events) (event.allDay ? allDay : timed).push_back(event);
  for (auto& chip : chips_) retireScheduleWidget(chip);
  chips_.clear();
  for (const ScheduleEvent& event : allDay) {
    auto* chip = new ScheduleAllDayChip(event, host_, chipArea_);
    chipArea_->layout()->addWidget(chip);
    chips_.emplace_back(chip);
  }
  // Without all-day events the spacer is hidden along with the chip area; otherwise its 14 px
  // would remain as an empty strip.
  chipArea_->setVisible(!allDay.empty());
  chipSpacer_->setVisible(!allDay.empty());
  timeline_->setDay(view.selectedDate, timed, view);
}

// isHidden reports the explicit hide() from showData. isVisible would also be false while the
// whole view is off screen, and the accessors below would then pick the wrong panel.
bool ScheduleDayView::showsEmptyPanel() const { return !empty_->isHidden(); }

// The date, today tag and create button exist once in each panel, so these accessors return the
// one belonging to the panel in use.
QLabel* ScheduleDayView::dateLabel() const { return showsEmptyPanel() ? emptyDate_ : date_; }

bool ScheduleDayView::showsTodayTag() const { return showsEmptyPanel() ? !emptyToday_->isHidden() : !today_->isHidden(); }

QPushButton* ScheduleDayView::createButton() const { return showsEmptyPanel() ? emptyCreate_ : create_; }

std::vector<ScheduleAllDayChip*> ScheduleDayView::chips() const {
  std::vector<ScheduleAllDayChip*> out;
  for (const auto& chip : chips_) {
    if (chip) out.push_back(chip);
  }
  return out;
}
