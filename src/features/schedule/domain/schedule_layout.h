#pragma once

// The geometry and slot rules of the schedule's calendars, free of widgets:
// overlap columns and offsets of the day timeline, the slot under a click,
// a day's free slots and the quick-add proposal, how many previews a day
// cell holds, which edges a grid cell draws, and the summary line of a day
// list row.

#include <QString>
#include <optional>
#include <vector>

#include "features/schedule/domain/schedule_event.h"

// Minutes since midnight, [start, end).
struct ScheduleMinuteInterval {
  int start = 0;
  int end = 0;
  bool operator==(const ScheduleMinuteInterval&) const = default;
};

// The timeline shows 06:00 to 23:00 over the row's height minus 12 px.
inline constexpr int kScheduleTimelineFirstMinute = 360;
inline constexpr int kScheduleTimelineLastMinute = 1380;
inline constexpr int kScheduleTimelineSpan = 1020;
inline constexpr int kScheduleTimelineMarks = 35;
inline constexpr double kScheduleTimelineMinBlock = 30;

struct ScheduleTimedLayout {
  int column = 0;
  ScheduleEvent event;
  int totalColumns = 1;
};

// Overlap columns: events by start then end (stable), each in the lowest
// column free of the still-running ones; the column count of an event is
// 1 + the largest column among it and the events that overlap it (touching
// ones do not).
std::vector<ScheduleTimedLayout> buildScheduleDayTimedLayouts(const std::vector<ScheduleEvent>& timed);

// The offset of a minute (clamped to 06:00..23:00) in a timeline row of
// height `rowHeight`; 0 when the row is 12 px tall or less.
double scheduleTimelineTopForMinutes(int minutes, double rowHeight);
// At least 30 minutes' worth and at least 30 px.
double scheduleTimelineEventHeight(const ScheduleEvent& event, double rowHeight);
// The one-hour slot under a vertical position, snapped to 15 minutes and
// ending by 23:00 (a slot shorter than 30 minutes becomes 22:00-23:00);
// none when the row is 12 px tall or less (no timeline to point into).
std::optional<ScheduleMinuteInterval> scheduleTimelineSlotForOffset(double offset, double rowHeight);

struct ScheduleBlockGeometry {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};
// Where a layout's block stands in a grid panel `width` wide.
ScheduleBlockGeometry scheduleTimelineBlockGeometry(const ScheduleTimedLayout& layout, double rowHeight, double width);
// The compact time text of a block with `available` px for it.
QString scheduleCompactTimelineTimeLabel(const ScheduleEvent& event, double available);

// The gaps of at least 30 minutes between 08:00 and 21:00; none on a day
// with an all-day event; the whole window on an empty day.
std::vector<ScheduleMinuteInterval> scheduleFreeSlotsForDay(const std::vector<ScheduleEvent>& events);
// The first free slot, or 09:00-10:00 when there is none.
ScheduleMinuteInterval scheduleQuickAddSlot(const std::vector<ScheduleEvent>& events);

// What a day cell's body shows: `shown` previews and, when `overflow` > 0,
// the line "还有" + overflow + "项目...".
struct ScheduleCellBodyPlan {
  int shown = 0;
  int overflow = 0;
  bool operator==(const ScheduleCellBodyPlan&) const = default;
};
inline constexpr double kSchedulePreviewRowHeight = 18;
ScheduleCellBodyPlan scheduleCellBodyPlan(int eventCount, double bodyHeight);
QString scheduleOverflowText(int hidden);

// The edges a grid cell draws so neighbours share single lines: right and
// bottom always, top in the first row, left in the first column.
struct ScheduleGridEdges {
  bool top = false;
  bool left = false;
  bool right = true;
  bool bottom = true;
  bool operator==(const ScheduleGridEdges&) const = default;
};
ScheduleGridEdges scheduleGridEdges(int columns, int index);

// The second line of a day list row: time label, the owner of a task-due
// item, "提醒 " + reminder time, repeat label, joined by " / ".
QString scheduleListSummary(const ScheduleEvent& event);
