#pragma once

// The week view, the month grid and the year grid of the schedule page:
// fixed grids that fill their space and never scroll. Day cells of the
// week and month views hold the previews they show (drag sources), count
// the rest and accept dropped events; the year grid paints its 504 day
// cells from the date buckets of the redraw.

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "features/schedule/presentation/schedule_view_support.h"

class QLabel;
class MiniTag;

// One event in a day cell: title on the left, "全天" or the time on the
// right in the type's tone; a real event can be dragged to another day.
class ScheduleEventPreview : public ScheduleClickable {
  Q_OBJECT
 public:
  ScheduleEventPreview(const ScheduleEvent& event, bool completed, ScheduleViewHost host, QWidget* parent);
  const ScheduleEvent& event() const { return event_; }
  bool completed() const { return completed_; }
  // The drawn surface (drag feedback: stronger tint, a border, 96 %).
  static void paintSurface(QPainter& painter, const QRect& rect, const ScheduleEvent& event, bool completed,
                           bool dragFeedback);
  QSize sizeHint() const override { return {120, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void startDrag();
  ScheduleEvent event_;
  bool completed_ = false;
  ScheduleViewHost host_;
  QPoint pressPos_;
  bool pressed_ = false;
};

// A day of the week view or of the month grid.
class ScheduleDayCell : public ScheduleClickable {
  Q_OBJECT
 public:
  enum class Kind { week, month };
  ScheduleDayCell(Kind kind, int index, ScheduleViewHost host, QWidget* parent);

  // The day's count and load, and its first events (as many as the
  // tallest cell shows); the day list reads the whole day when clicked.
  void setDay(const QDate& date, const ScheduleDaySummary& day, const ScheduleViewData& data);
  QDate date() const { return date_; }
  bool isSelected() const { return selected_; }
  bool isToday() const { return today_; }
  bool isInMonth() const { return inMonth_; }
  bool dropHover() const { return dropHover_; }
  // The previews shown and the overflow line (empty without one).
  std::vector<ScheduleEventPreview*> previews() const;
  QString overflowText() const;
  QString backgroundColor() const;
  // Rebuilds the previews for the body's current height.
  void relayoutBody();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  int headHeight() const;
  void placeTodayTag();
  Kind kind_;
  int index_;
  ScheduleViewHost host_;
  QDate date_;
  int count_ = 0;
  std::vector<ScheduleEvent> events_;
  QDateTime now_;
  bool selected_ = false;
  bool today_ = false;
  bool inMonth_ = true;
  bool dropHover_ = false;
  QString loadColor_;
  bool bodyDirty_ = true;
  int laidOutHeight_ = -1;
  bool moreAsked_ = false;
  std::vector<QPointer<ScheduleEventPreview>> previews_;
  QString overflowText_;
  QRect overflowRect_;
  MiniTag* todayTag_ = nullptr;
};

// Seven day cells, Monday to Sunday of the selected date's week.
class ScheduleWeekView : public QWidget {
  Q_OBJECT
 public:
  ScheduleWeekView(ScheduleViewHost host, QWidget* parent);
  void showData(const ScheduleViewData& data);
  ScheduleDayCell* cellFor(const QDate& date) const;
  const std::vector<ScheduleDayCell*>& cells() const { return cells_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutCells();
  std::vector<ScheduleDayCell*> cells_;
};

// The weekday header and 42 day cells of the selected date's month.
class ScheduleMonthGrid : public QWidget {
  Q_OBJECT
 public:
  ScheduleMonthGrid(ScheduleViewHost host, QWidget* parent);
  void showData(const ScheduleViewData& data);
  ScheduleDayCell* cellFor(const QDate& date) const;
  const std::vector<ScheduleDayCell*>& cells() const { return cells_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutCells();
  std::vector<QLabel*> headers_;
  std::vector<ScheduleDayCell*> cells_;
};

// One month of the year grid: its head with the count and 42 painted days.
class ScheduleYearMonthCard : public QWidget {
  Q_OBJECT
 public:
  ScheduleYearMonthCard(int month, int index, ScheduleViewHost host, QWidget* parent);
  void setMonth(int year, int count, const ScheduleViewData& data);
  int count() const { return count_; }
  QString headText() const;
  QString countText() const;
  // The day under a point, or an invalid date.
  QDate dayAt(const QPoint& pos) const;
  QRect dayRect(int index) const;
  // As a click on that day.
  void clickDay(const QDate& date);
  // A day cell's marks as drawn: the day has events and a dot.
  bool hasDot(const QDate& date) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int month_;
  int index_;
  int year_ = 2000;
  int count_ = 0;
  ScheduleViewHost host_;
  std::vector<QDate> days_;
  std::vector<bool> hasEvents_;
  QDate today_;
};

// The twelve months of the selected date's year, 4 x 3.
class ScheduleYearGrid : public QWidget {
  Q_OBJECT
 public:
  ScheduleYearGrid(ScheduleViewHost host, QWidget* parent);
  void showData(const ScheduleViewData& data);
  ScheduleYearMonthCard* card(int month) const { return cards_.at(static_cast<std::size_t>(month - 1)); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<ScheduleYearMonthCard*> cards_;
};
