#pragma once

// The schedule route's page: the toolbar with the view switch and the
// search field, the title row with the range label and previous / "今天" /
// next, and the calendar of the active view. Each redraw takes "now" once,
// buckets the visible events of the shown days by date once, and then asks
// for the occurrences of the visible range once the frame is drawn.

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <array>

#include "features/schedule/domain/schedule_queries.h"
#include "features/schedule/presentation/schedule_view_support.h"
#include "shell/api/module_registry.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ScheduleRouteSession;
class ScheduleDayView;
class ScheduleWeekView;
class ScheduleMonthGrid;
class ScheduleYearGrid;

class SchedulePage : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  SchedulePage(ScheduleRouteSession* session, QWidget* parent);
  void syncWithState(const WorkspaceState& state) override;

  QPushButton* viewChip(ScheduleViewMode mode) const;
  QLineEdit* searchField() const { return search_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* rangeLabel() const { return range_; }
  QToolButton* previousButton() const { return previous_; }
  QToolButton* nextButton() const { return next_; }
  QPushButton* todayButton() const { return today_; }
  ScheduleDayView* dayView() const { return day_; }
  ScheduleWeekView* weekView() const { return week_; }
  ScheduleMonthGrid* monthGrid() const { return month_; }
  ScheduleYearGrid* yearGrid() const { return year_; }
  QWidget* activeView() const;
  // The toolbar stands in one 48 px band (at 980 px and wider).
  bool toolbarInOneBand() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutToolbar();
  void scheduleRangeFillIn();
  // How many events a day cell of a calendar with `rows` rows of cells
  // may show at most.
  int cellEventsKept(int rows) const;

  ScheduleRouteSession* session_;
  QWidget* toolbar_ = nullptr;
  QWidget* chips_ = nullptr;
  std::array<QPushButton*, 4> chipButtons_{};
  QLineEdit* search_ = nullptr;
  QAction* clearSearch_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* range_ = nullptr;
  QToolButton* previous_ = nullptr;
  QToolButton* next_ = nullptr;
  QPushButton* today_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  ScheduleDayView* day_ = nullptr;
  ScheduleWeekView* week_ = nullptr;
  ScheduleMonthGrid* month_ = nullptr;
  ScheduleYearGrid* year_ = nullptr;
  bool fillInPending_ = false;
};
