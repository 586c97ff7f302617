/*
 * Builds the calendar page once and then redraws it from the route session. Clicks and typing
 * write the mode, date and search text to the session; syncWithState reads them back, sets the
 * controls, collects the events the active mode needs and hands them to one of four stacked
 * calendars. Each completed redraw queues a fill-in of recurring events for the visible range,
 * which goes through the workspace controller on a later event-loop turn. The toolbar has no
 * layout manager, so layoutToolbar places its children from its current width.
 */
#include "features/schedule/presentation/schedule_page.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/diagnostics/diagnostic_log.h"
#include "core/time/clock.h"
#include "features/schedule/domain/schedule_layout.h"
#include "features/schedule/application/workspace_controller_schedule.h"
#include "features/schedule/presentation/schedule_calendar_views.h"
#include "features/schedule/presentation/schedule_day_view.h"
#include "features/schedule/presentation/schedule_route_session.h"
#include "features/schedule/presentation/schedule_style.h"
#include "shell/api/shell_context.h"

namespace {

constexpr int kWideToolbar = 980;
constexpr int kBandHeight = 48;
constexpr int kSearchWidth = 240;
constexpr int kSearchHeight = 36;
constexpr int kChipGap = 8;

// The position is shared with chipButtons_: kModes[i] belongs to the chip at index i. The array
// there has four slots and the loops count to 4, so a new mode means changing all of these
// together.
const ScheduleViewMode kModes[] = {ScheduleViewMode::year, ScheduleViewMode::month, ScheduleViewMode::week,
                                   ScheduleViewMode::day};

QString chipLabel(ScheduleViewMode mode) {
  // Without a default case a compiler can warn when an enumerator has no label; the empty string
  // after the switch covers a value outside the enumeration.
  switch (mode) {
    case ScheduleViewMode::year: return QStringLiteral("年");
    case ScheduleViewMode::month: return QStringLiteral("月");
    case ScheduleViewMode::week: return QStringLiteral("周");
    case ScheduleViewMode::day: return QStringLiteral("日");
  }
  return QString();
}

// Gives the language-independent ending of a chip's object name, such as scheduleViewChip_week, so
// that a lookup by name does not depend on the visible label.
QString modeName(ScheduleViewMode mode) {
  switch (mode) {
    case ScheduleViewMode::year: return QStringLiteral("year");
    case ScheduleViewMode::month: return QStringLiteral("month");
    case ScheduleViewMode::week: return QStringLiteral("week");
    case ScheduleViewMode::day: return QStringLiteral("day");
  }
  return QString();
}

}  // namespace

// Creates widgets and connections but loads no events: the range label, the checked chip and the
// calendar contents arrive with the first syncWithState. The widgets belong to their Qt parents,
// while the session is kept as a plain pointer and has to outlive the page's use of it.
SchedulePage::SchedulePage(ScheduleRouteSession* session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("schedulePage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("scheduleCard"));
  card->setStyleSheet(QStringLiteral("QFrame#scheduleCard{background:#FFFFFF;border:none;}"));
  outer->addWidget(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(0);

  // The header block: toolbar, 8 px, title row.
  toolbar_ = new QWidget(card);
  toolbar_->setObjectName(QStringLiteral("schedule-toolbar-region"));
  // The toolbar's arrangement follows its own width (the card's layout
  // gives it after the page itself was resized).
  toolbar_->installEventFilter(this);
  chips_ = new QWidget(toolbar_);
  chips_->setObjectName(QStringLiteral("schedule-toolbar-view-switches"));
  auto* chipRow = new QHBoxLayout(chips_);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(kChipGap);
  for (std::size_t i = 0; i < 4; ++i) {
    const ScheduleViewMode mode = kModes[i];
    auto* chip = new QPushButton(chipLabel(mode), chips_);
    chip->setObjectName(QStringLiteral("scheduleViewChip_") + modeName(mode));
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral(
        "QPushButton{border:1px solid #D8E1EC;border-radius:8px;padding:5px 16px;background:#FFFFFF;color:#1F2933;}"
        "QPushButton:checked{background:#E8F0FC;border-color:#2D68C4;color:#2D68C4;font-weight:600;}"));
    chipRow->addWidget(chip);
    chipButtons_[i] = chip;
    connect(chip, &QPushButton::clicked, this, [this, mode, chip] {
      // A checkable button has toggled itself before clicked is emitted. This puts it back to what
      // the session says: in week mode a click on the week chip would uncheck it, and here it is
      // checked again. A chip for another mode stays unchecked until the redraw that follows the
      // session's change.
      chip->setChecked(session_->viewMode() == mode);
      session_->setViewMode(mode);
    });
  }
  search_ = new QLineEdit(toolbar_);
  search_->setObjectName(QStringLiteral("scheduleSearchField"));
  search_->setPlaceholderText(QStringLiteral("搜索日程"));
  search_->setAccessibleName(QStringLiteral("schedule-toolbar-search"));
  search_->addAction(schedule_style::icon(schedule_style::Icon::search), QLineEdit::LeadingPosition);
  clearSearch_ = search_->addAction(schedule_style::icon(schedule_style::Icon::close), QLineEdit::TrailingPosition);
  clearSearch_->setObjectName(QStringLiteral("scheduleSearchClear"));
  clearSearch_->setVisible(false);
  // Clearing the field emits textChanged, so the session's query is emptied by the same connection
  // that handles typing.
  connect(clearSearch_, &QAction::triggered, search_, &QLineEdit::clear);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { session_->setSearchQuery(text); });
  column->addWidget(toolbar_);
  column->addSpacing(8);

  auto* titleRow = new QHBoxLayout();
  auto* titles = new QVBoxLayout();
  titles->setSpacing(6);
  title_ = new QLabel(QStringLiteral("日历"), card);
  title_->setObjectName(QStringLiteral("scheduleTitle"));
  QFont headline = title_->font();
  headline.setPixelSize(24);
  headline.setBold(true);
  title_->setFont(headline);
  range_ = new QLabel(card);
  range_->setObjectName(QStringLiteral("scheduleRangeLabel"));
  range_->setStyleSheet(QStringLiteral("color:#5A6978;"));
  titles->addWidget(title_);
  titles->addWidget(range_);
  titleRow->addLayout(titles, 1);
  auto* nav = new QWidget(card);
  nav->setObjectName(QStringLiteral("schedule-toolbar-nav"));
  auto* navRow = new QHBoxLayout(nav);
  navRow->setContentsMargins(0, 0, 0, 0);
  navRow->setSpacing(6);
  previous_ = new QToolButton(nav);
  previous_->setObjectName(QStringLiteral("schedulePrevious"));
  previous_->setIcon(schedule_style::icon(schedule_style::Icon::chevronLeft));
  previous_->setAutoRaise(true);
  today_ = new QPushButton(QStringLiteral("今天"), nav);
  today_->setObjectName(QStringLiteral("scheduleToday"));
  next_ = new QToolButton(nav);
  next_->setObjectName(QStringLiteral("scheduleNext"));
  next_->setIcon(schedule_style::icon(schedule_style::Icon::chevronRight));
  next_->setAutoRaise(true);
  navRow->addWidget(previous_);
  navRow->addWidget(today_);
  navRow->addWidget(next_);
  titleRow->addWidget(nav, 0, Qt::AlignVCenter);
  column->addLayout(titleRow);
  column->addSpacing(8);
  connect(previous_, &QToolButton::clicked, this, [this] {
    // Date and mode are read at the click, so one connection serves all four views and the step
    // follows whichever mode is active then.
    session_->setSelectedDate(shiftScheduleSelectedDate(session_->selectedDate(), session_->viewMode(), -1));
  });
  connect(next_, &QToolButton::clicked, this, [this] {
    session_->setSelectedDate(shiftScheduleSelectedDate(session_->selectedDate(), session_->viewMode(), 1));
  });
  connect(today_, &QPushButton::clicked, this,
          [this] { session_->setSelectedDate(Clock::current().nowLocal().date()); });

  const ScheduleViewHost host{session_, this};
  stack_ = new QStackedWidget(card);
  stack_->setObjectName(QStringLiteral("scheduleCalendar"));
  year_ = new ScheduleYearGrid(host, stack_);
  month_ = new ScheduleMonthGrid(host, stack_);
  week_ = new ScheduleWeekView(host, stack_);
  day_ = new ScheduleDayView(host, stack_);
  stack_->addWidget(year_);
  stack_->addWidget(month_);
  stack_->addWidget(week_);
  stack_->addWidget(day_);
  column->addWidget(stack_, 1);
  // Gives the toolbar its first height and positions before any resize event arrives; it needs the
  // chips and the search field to exist.
  layoutToolbar();
}

// Finds the chip by its position in kModes; a mode not listed there gives nullptr.
QPushButton* SchedulePage::viewChip(ScheduleViewMode mode) const {
  for (std::size_t i = 0; i < 4; ++i) {
    if (kModes[i] == mode) return chipButtons_[i];
  }
  return nullptr;
}

QWidget* SchedulePage::activeView() const { return stack_->currentWidget(); }

bool SchedulePage::toolbarInOneBand() const { return toolbar_->width() >= kWideToolbar; }

// Returns the base class's answer, so the toolbar still handles its own resize after its children
// have been placed.
bool SchedulePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == toolbar_ && event->type() == QEvent::Resize) layoutToolbar();
  return QWidget::eventFilter(watched, event);
}

// Sets the toolbar's height as well as its children's places. A changed height brings another
// Resize event through the filter, but the height depends on the width and the chips' size hint
// alone, so that second pass arrives at the same height and the cycle ends.
void SchedulePage::layoutToolbar() {
  const int width = std::max(toolbar_->width(), 1);
  const QSize chips = chips_->sizeHint();
  // In one band the chips are centred and the search field is flush right. At 980 px the field
  // starts at 980 - 240 = 740 and the chips are centred on 490, so a chip row up to 500 px wide
  // stays clear of it.
  if (width >= kWideToolbar) {
    toolbar_->setFixedHeight(kBandHeight);
    chips_->setGeometry((width - chips.width()) / 2, (kBandHeight - chips.height()) / 2, chips.width(), chips.height());
    search_->setGeometry(width - kSearchWidth, (kBandHeight - kSearchHeight) / 2, kSearchWidth, kSearchHeight);
  } else {
    // The narrow form stacks the full-width search field, a 12 px gap and the chips; chips 32 px
    // high give 36 + 12 + 32 = 80 px.
    toolbar_->setFixedHeight(kSearchHeight + 12 + chips.height());
    search_->setGeometry(0, 0, width, kSearchHeight);
    chips_->setGeometry(0, kSearchHeight + 12, std::min(chips.width(), width), chips.height());
  }
}

// Redraws the page from the session and the given state. A standard exception on the way is logged
// and goes no further; the steps after it, including the fill-in request, are then skipped until
// the next redraw.
void SchedulePage::syncWithState(const WorkspaceState& state) {
  try {
    const QDateTime now = Clock::current().nowLocal();
    const QDate selected = session_->selectedDate();
    const ScheduleViewMode mode = session_->viewMode();
    // setChecked does not emit clicked, so marking the active chip does not write the mode back to
    // the session.
    for (std::size_t i = 0; i < 4; ++i) chipButtons_[i]->setChecked(kModes[i] == mode);
    // The field is compared without its outer spaces. If it holds "a " and the session "a", they
    // count as equal and the text stays as typed; a plain comparison would rewrite it, taking away
    // the space and moving the cursor. When they do differ, setText emits textChanged and the
    // session receives the query it already holds.
    if (search_->text().trimmed() != session_->searchQuery()) search_->setText(session_->searchQuery());
    clearSearch_->setVisible(!session_->searchQuery().isEmpty());
    range_->setText(scheduleActiveRangeLabel(selected, mode));
    previous_->setToolTip(schedulePreviousTooltip(mode));
    next_->setToolTip(scheduleNextTooltip(mode));

    // The redraw's view lives for the redraw only: the calendars keep what
    // they show, and the buckets (up to the whole year's events) go.
    ScheduleViewData view;
    view.selectedDate = selected;
    view.today = now.date();
    view.now = now;
    // The year grid counts and marks the whole year; the day view buckets
    // its day; the month and week cells keep per day the count, the load
    // and only the first events a cell can show.
    const ScheduleVisibility visibility = session_->visibility(state.preferences.scheduleShowTaskDueItems);
    // Year and day fill view.buckets, month and week fill view.days. The other member stays empty,
    // so a calendar must read the one filled for its mode.
    switch (mode) {
      case ScheduleViewMode::year:
        view.buckets = scheduleEventsByDate(visibleScheduleEvents(*state.events, *state.workspaces, visibility, now));
        break;
      case ScheduleViewMode::month:
        view.days = scheduleDaySummariesOn(*state.events, *state.workspaces, scheduleCalendarDays(selected),
                                           visibility, now, cellEventsKept(6));
        break;
      case ScheduleViewMode::week:
        view.days = scheduleDaySummariesOn(*state.events, *state.workspaces, scheduleWeekDays(selected), visibility,
                                           now, cellEventsKept(1));
        break;
      case ScheduleViewMode::day:
        view.buckets = scheduleEventsByDateOn(*state.events, *state.workspaces, {selected}, visibility, now);
        break;
    }
    // The calendar is switched after its data is complete, so an exception while collecting events
    // leaves the previous calendar and its contents on screen.
    switch (mode) {
      case ScheduleViewMode::year:
        stack_->setCurrentWidget(year_);
        year_->showData(view);
        break;
      case ScheduleViewMode::month:
        stack_->setCurrentWidget(month_);
        month_->showData(view);
        break;
      case ScheduleViewMode::week:
        stack_->setCurrentWidget(week_);
        week_->showData(view);
        break;
      case ScheduleViewMode::day:
        stack_->setCurrentWidget(day_);
        day_->showData(view);
        break;
    }
    // Repeated here because a change in the chips' size hint alone sends the toolbar no Resize
    // event.
    layoutToolbar();
    scheduleRangeFillIn();
  } catch (const std::exception& error) {
    DiagnosticLog::error(QStringLiteral("schedule.page_redraw_failed"), error.what());
  }
}

// Sets an upper bound for the events kept per cell, not the number that will fit. A tallest height
// of 1440 px gives 240 px per cell with 6 rows and 1440 px with 1 row; that is divided by the
// height of a preview row, and the added 1 makes up for the fraction cut off. rows must not be
// zero.
int SchedulePage::cellEventsKept(int rows) const {
  // No calendar is taller than the window or the tallest screen; its cells
  // share that height among their rows (six in the month grid).
  int tallest = window()->height();
  for (const QScreen* screen : QGuiApplication::screens()) tallest = std::max(tallest, screen->geometry().height());
  return static_cast<int>(tallest / rows / kSchedulePreviewRowHeight) + 1;
}

void SchedulePage::scheduleRangeFillIn() {
  // Several redraws before the timer fires share one fill-in. The callback reads date and mode
  // when it runs, so the shared request covers the range shown last.
  if (fillInPending_) return;
  fillInPending_ = true;
  QPointer<SchedulePage> self(this);
  // Once the frame is drawn, and only while the page is still the route's.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // Cleared before the early return and before the apply. Otherwise leaving the route would
    // block later requests for good, and a redraw caused by the apply could not queue its own.
    self->fillInPending_ = false;
    ShellContext& shell = self->session_->shell();
    // The user may have left the schedule, or the shell may have been unmounted, between the
    // redraw and this turn; the request is then dropped.
    if (!shell.isMounted() || shell.controller().state().route != WorkspaceRoute::schedule) return;
    const auto [start, end] = scheduleVisibleRange(self->session_->selectedDate(), self->session_->viewMode());
    WorkspaceControllerScheduleActions::apply(
        shell.controller(),
        WorkspaceControllerScheduleActions::ensureRecurringEventsForRange(shell.controller().state(), start, end));
  });
}
