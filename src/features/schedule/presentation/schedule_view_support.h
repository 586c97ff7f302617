#pragma once

// What the schedule's calendars share: the data of one redraw (the visible
// events bucketed by date once, or summed up per day for the cells), a widget base for click, double click and
// secondary click, and the retiring of rebuilt children.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "features/schedule/domain/schedule_event.h"
#include "features/schedule/domain/schedule_queries.h"

class ScheduleRouteSession;

// One redraw's view of the state.
struct ScheduleViewData {
  QDate selectedDate;
  QDate today;
  QDateTime now;
  // The visible events (task-due items while their switch is on) of the
  // days the calendar shows, by date text, each day in schedule order.
  QHash<QString, std::vector<ScheduleEvent>> buckets;
  const std::vector<ScheduleEvent>& eventsOn(const QDate& date) const;
  // The month and week cells' days instead: the count, the load and the
  // first events only (a busy month holds thousands a cell never shows).
  QHash<QString, ScheduleDaySummary> days;
  const ScheduleDaySummary& dayOn(const QDate& date) const;
};

// Who the calendars act through: the session, and the page as the context
// of every dialog they open (the page outlives the rebuilt cells).
struct ScheduleViewHost {
  ScheduleRouteSession* session = nullptr;
  QWidget* page = nullptr;
};

// A widget that tells a click, a double click and a secondary click apart.
// With a double-click action the single click waits for the double-click
// interval, so a double click does not run the click first.
class ScheduleClickable : public QWidget {
  Q_OBJECT
 public:
  explicit ScheduleClickable(QWidget* parent = nullptr);
  std::function<void()> onClick;
  std::function<void(const QPoint& local)> onDoubleClick;
  std::function<void(const QPoint& global, const QPoint& local)> onMenu;

  // As the pointer would, without the wait (tests and keyboard use).
  void click();
  void doubleClick(const QPoint& local = QPoint());
  void requestMenu(const QPoint& local = QPoint());

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // A press that began a drag is no click.
  void cancelClick();

 private:
  QTimer clickTimer_;
  bool pressed_ = false;
  bool afterDoubleClick_ = false;
};

// Hides a rebuilt child, drops its name and deletes it once control is back
// in the event loop: it may be the widget whose handler is running.
void retireScheduleWidget(QWidget* widget);

// True while an event is being dragged: the calendars keep their previews
// (one of them runs the drag) until it ends.
bool scheduleDragInProgress();
void setScheduleDragInProgress(bool active);
