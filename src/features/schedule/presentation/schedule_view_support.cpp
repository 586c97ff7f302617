/*
 * Looks up a day's events or summary by its date text, and sorts pointer events into click, double
 * click and menu callbacks. ScheduleClickable holds a left click back on a single-shot timer when
 * onDoubleClick is set; a double click, a right press or cancelClick() stops the timer before it
 * fires. The drag flag is one value for the whole process.
 */
#include "features/schedule/presentation/schedule_view_support.h"

#include <QApplication>
#include <QMouseEvent>

#include "features/schedule/domain/schedule_queries.h"

// A day without a bucket yields one shared empty vector, so the returned reference is valid even
// on a miss; on a hit it lasts only until buckets changes.
const std::vector<ScheduleEvent>& ScheduleViewData::eventsOn(const QDate& date) const {
  static const std::vector<ScheduleEvent> none;
  auto it = buckets.constFind(formatScheduleDate(date));
  return it == buckets.constEnd() ? none : *it;
}

const ScheduleDaySummary& ScheduleViewData::dayOn(const QDate& date) const {
  static const ScheduleDaySummary none{0, scheduleLoadColor({}), {}};
  auto it = days.constFind(formatScheduleDate(date));
  return it == days.constEnd() ? none : *it;
}

ScheduleClickable::ScheduleClickable(QWidget* parent) : QWidget(parent) {
  clickTimer_.setSingleShot(true);
  connect(&clickTimer_, &QTimer::timeout, this, [this] {
    if (onClick) onClick();
  });
}

void ScheduleClickable::click() {
  clickTimer_.stop();
  if (onClick) onClick();
}

void ScheduleClickable::doubleClick(const QPoint& local) {
  clickTimer_.stop();
  if (onDoubleClick) {
    onDoubleClick(local);
  } else if (onClick) {
    onClick();
  }
}

void ScheduleClickable::requestMenu(const QPoint& local) {
  if (onMenu) onMenu(mapToGlobal(local), local);
}

void ScheduleClickable::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    clickTimer_.stop();
    if (onMenu) {
      onMenu(event->globalPosition().toPoint(), event->position().toPoint());
      event->accept();
      return;
    }
  }
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void ScheduleClickable::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  pressed_ = false;
  event->accept();
  // Swallows the release that ends a double click. Qt sends press, release, double click, release;
  // without the flag the last one would start the timer again and run onClick after onDoubleClick.
  if (afterDoubleClick_) {
    afterDoubleClick_ = false;
    return;
  }
  if (!rect().contains(event->position().toPoint())) return;
  if (onDoubleClick) {
    clickTimer_.start(QApplication::doubleClickInterval());
  } else if (onClick) {
    onClick();
  }
}

void ScheduleClickable::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  // Qt sends the double click in place of a second press, so the press is noted here for the
  // release to get past its check.
  pressed_ = true;
  afterDoubleClick_ = true;
  event->accept();
  doubleClick(event->position().toPoint());
}

void ScheduleClickable::cancelClick() {
  pressed_ = false;
  clickTimer_.stop();
}

void retireScheduleWidget(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  // Without its name the dying widget cannot be found in place of its successor by an object-name
  // lookup.
  widget->setObjectName(QString());
  widget->deleteLater();
}

namespace {
bool g_dragInProgress = false;
}  // namespace

bool scheduleDragInProgress() { return g_dragInProgress; }

void setScheduleDragInProgress(bool active) { g_dragInProgress = active; }
