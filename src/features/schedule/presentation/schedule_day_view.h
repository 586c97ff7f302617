#pragma once

// The day view: the selected date's all-day events as chips above a
// timeline from 06:00 to 23:00 on which timed events stand as blocks, side
// by side where they overlap. Without matching events an empty panel
// offers quick add by double click and the day menu by right click.

#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QPointer>
#include <vector>

#include "features/schedule/domain/schedule_layout.h"
#include "features/schedule/presentation/schedule_view_support.h"

class QLabel;
class QPushButton;
class MiniTag;

// One timed event on the timeline.
class ScheduleTimelineBlock : public ScheduleClickable {
  Q_OBJECT
 public:
  ScheduleTimelineBlock(const ScheduleTimedLayout& layout, bool completed, ScheduleViewHost host, QWidget* parent);
  const ScheduleTimedLayout& layout() const { return layout_; }
  bool completed() const { return completed_; }
  // The compact time text for the block's current width ("" when only the
  // title fits).
  QString timeText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ScheduleTimedLayout layout_;
  bool completed_;
};

// One all-day event: "全天 · " and its title in the type's tone.
class ScheduleAllDayChip : public ScheduleClickable {
  Q_OBJECT
 public:
  ScheduleAllDayChip(const ScheduleEvent& event, ScheduleViewHost host, QWidget* parent);
  QString text() const;
  const ScheduleEvent& event() const { return event_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ScheduleEvent event_;
};

// The grid panel of the timeline: hour and half-hour lines, the current
// time on today, and the blocks.
class ScheduleTimelinePanel : public ScheduleClickable {
  Q_OBJECT
 public:
  ScheduleTimelinePanel(ScheduleViewHost host, QWidget* parent);
  void setDay(const QDate& date, const std::vector<ScheduleEvent>& timed, const ScheduleViewData& data);
  const std::vector<QPointer<ScheduleTimelineBlock>>& blocks() const { return blocks_; }
  bool showsNowLine() const { return showNow_; }
  // As a double click at that height: the slot editor, or nothing when the
  // panel has no room for a timeline.
  void doubleClickAt(int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutBlocks();
  ScheduleViewHost host_;
  QDate date_;
  std::vector<ScheduleTimedLayout> layouts_;
  std::vector<QPointer<ScheduleTimelineBlock>> blocks_;
  QDateTime now_;
  bool showNow_ = false;
};

class ScheduleDayView : public QWidget {
  Q_OBJECT
 public:
  ScheduleDayView(ScheduleViewHost host, QWidget* parent);
  void showData(const ScheduleViewData& data);

  bool showsEmptyPanel() const;
  QLabel* dateLabel() const;
  MiniTag* countTag() const { return count_; }
  bool showsTodayTag() const;
  QPushButton* createButton() const;
  std::vector<ScheduleAllDayChip*> chips() const;
  ScheduleTimelinePanel* timeline() const { return timeline_; }
  ScheduleClickable* emptyPanel() const { return empty_; }

 private:
  ScheduleViewHost host_;
  QFrame* panel_ = nullptr;
  QLabel* date_ = nullptr;
  MiniTag* count_ = nullptr;
  MiniTag* today_ = nullptr;
  QPushButton* create_ = nullptr;
  QWidget* chipArea_ = nullptr;
  QWidget* chipSpacer_ = nullptr;
  std::vector<QPointer<ScheduleAllDayChip>> chips_;
  QWidget* labels_ = nullptr;
  ScheduleTimelinePanel* timeline_ = nullptr;
  ScheduleClickable* empty_ = nullptr;
  QLabel* emptyDate_ = nullptr;
  MiniTag* emptyToday_ = nullptr;
  QPushButton* emptyCreate_ = nullptr;
  QDate selected_;
};
