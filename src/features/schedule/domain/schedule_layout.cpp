/*
 * Computes where a day's events sit on a timeline, which stretches of the day are free and how
 * much fits into a calendar cell, and composes the short texts shown beside them. The functions
 * keep no state; event times enter as minutes since midnight. The column layouts built from a
 * day's timed events feed the block geometry, which also takes its top and height from the
 * timeline functions here. The quick-add proposal is drawn from the free-slot search.
 */
#include "features/schedule/domain/schedule_layout.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "features/schedule/domain/schedule_queries.h"

namespace {

constexpr int kWorkStart = 480;  // 08:00
constexpr int kWorkEnd = 1260;   // 21:00
constexpr int kShortestSlot = 30;

}  // namespace

std::vector<ScheduleTimedLayout> buildScheduleDayTimedLayouts(const std::vector<ScheduleEvent>& timed) {
  struct Item {
    std::size_t index;
    int start;
    int end;
    int column = 0;
  };
  std::vector<Item> items;
  items.reserve(timed.size());
  for (std::size_t i = 0; i < timed.size(); ++i) {
    items.push_back({i, scheduleEventStartMinutes(timed[i]), scheduleEventEndMinutes(timed[i])});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return std::tie(a.start, a.end) < std::tie(b.start, b.end);
  });
  // Holds pointers into `items`, so `items` must not grow or be reordered from here on.
  std::vector<const Item*> active;
  for (Item& item : items) {
    // An event ending exactly when this one starts gives up its column: 09:00-10:00, 09:00-11:00
    // and 10:00-10:30 get columns 0, 1 and 0.
    active.erase(std::remove_if(active.begin(), active.end(), [&](const Item* a) { return a->end <= item.start; }),
                 active.end());
    int column = 0;
    while (std::any_of(active.begin(), active.end(), [column](const Item* a) { return a->column == column; })) {
      ++column;
    }
    item.column = column;
    active.push_back(&item);
  }
  std::vector<ScheduleTimedLayout> layouts;
  layouts.reserve(items.size());
  for (const Item& item : items) {
    const ScheduleEvent& event = timed[item.index];
    int widest = item.column;
    for (const Item& other : items) {
      if (timed[other.index].id == event.id) continue;
      if (item.start < other.end && other.start < item.end) widest = std::max(widest, other.column);
    }
    layouts.push_back({item.column, event, widest + 1});
  }
  return layouts;
}

double scheduleTimelineTopForMinutes(int minutes, double rowHeight) {
  const double drawn = rowHeight - 12;
  if (drawn <= 0) return 0;
  const int clamped = std::clamp(minutes, kScheduleTimelineFirstMinute, kScheduleTimelineLastMinute);
  // For a row 522 px tall, 510 px are drawn, so 14:30 (870) lands at 510 / 1020 * 510 = 255.
  return (clamped - kScheduleTimelineFirstMinute) / static_cast<double>(kScheduleTimelineSpan) * drawn;
}

double scheduleTimelineEventHeight(const ScheduleEvent& event, double rowHeight) {
  const double drawn = rowHeight - 12;
  if (drawn <= 0) return kScheduleTimelineMinBlock;
  // The floor also covers an event whose end is not after its start, where the difference would be
  // zero or negative.
  const int length = std::max(scheduleEventEndMinutes(event) - scheduleEventStartMinutes(event), 30);
  return std::max(drawn * length / kScheduleTimelineSpan, kScheduleTimelineMinBlock);
}

std::optional<ScheduleMinuteInterval> scheduleTimelineSlotForOffset(double offset, double rowHeight) {
  const double drawn = rowHeight - 12;
  // A row this low has no timeline: every offset would be 0 and the ratio
  // would divide by zero or a negative.
  if (drawn <= 0) return std::nullopt;
  const double ratio = std::clamp(offset, 0.0, drawn) / drawn;
  // Snaps to quarter hours counted from midnight: with 510 px drawn, offset 100 is minute 560,
  // which rounds to 555, giving 09:15-10:15.
  int minute = static_cast<int>(std::round((ratio * kScheduleTimelineSpan + kScheduleTimelineFirstMinute) / 15.0)) * 15;
  minute = std::clamp(minute, kScheduleTimelineFirstMinute, kScheduleTimelineLastMinute);
  const int end = std::min(minute + 60, kScheduleTimelineLastMinute);
  // Near the bottom the end is cut at 23:00: a start of 22:30 still leaves 30 minutes and is kept,
  // while 22:45 leaves 15 and falls through to the fixed slot.
  if (end - minute >= kShortestSlot) return ScheduleMinuteInterval{minute, end};
  return ScheduleMinuteInterval{1320, 1380};
}

ScheduleBlockGeometry scheduleTimelineBlockGeometry(const ScheduleTimedLayout& layout, double rowHeight, double width) {
  const int columns = std::max(layout.totalColumns, 1);
  // Leaves 10 px at either side and 8 px between columns: a width of 300 with 3 columns gives
  // blocks of 88, the last running from 202 to 290.
  const double blockWidth = (width - 20 - (columns - 1) * 8.0) / columns;
  ScheduleBlockGeometry geometry;
  geometry.width = blockWidth;
  geometry.left = 10 + layout.column * (blockWidth + 8);
  geometry.top = scheduleTimelineTopForMinutes(scheduleEventStartMinutes(layout.event), rowHeight);
  geometry.height = scheduleTimelineEventHeight(layout.event, rowHeight);
  return geometry;
}

QString scheduleCompactTimelineTimeLabel(const ScheduleEvent& event, double available) {
  if (available <= 40) return QStringLiteral("...");
  if (available > 96) return scheduleEventTimeLabel(event);
  return event.allDay ? QStringLiteral("全天") : event.time;
}

std::vector<ScheduleMinuteInterval> scheduleFreeSlotsForDay(const std::vector<ScheduleEvent>& events) {
  if (events.empty()) return {{kWorkStart, kWorkEnd}};
  if (std::any_of(events.begin(), events.end(), [](const ScheduleEvent& e) { return e.allDay; })) return {};
  std::vector<ScheduleMinuteInterval> intervals;
  for (const ScheduleEvent& event : events) {
    const int start = scheduleEventStartMinutes(event);
    const int end = scheduleEventEndMinutes(event);
    // Events wholly outside the window are dropped, including one that ends exactly at 08:00; the
    // others are clipped to it, so the sweep below stays inside the window.
    if (end > kWorkStart && start < kWorkEnd) {
      intervals.push_back({std::max(start, kWorkStart), std::min(end, kWorkEnd)});
    }
  }
  if (intervals.empty()) return {{kWorkStart, kWorkEnd}};
  std::stable_sort(intervals.begin(), intervals.end(),
                   [](const ScheduleMinuteInterval& a, const ScheduleMinuteInterval& b) { return a.start < b.start; });
  std::vector<ScheduleMinuteInterval> merged{intervals.front()};
  for (std::size_t i = 1; i < intervals.size(); ++i) {
    // Touching intervals join as well. Comparing with the last merged one is enough because the
    // intervals are sorted by start.
    if (intervals[i].start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, intervals[i].end);
    } else {
      merged.push_back(intervals[i]);
    }
  }
  std::vector<ScheduleMinuteInterval> freeSlots;
  // The cursor marks the end of the busy time seen so far, and moves on even when a gap is too
  // short to report. Busy 09:00-10:00 and 10:20-11:40 yield 08:00-09:00 and 11:40-21:00; the 20
  // minutes between are skipped.
  int cursor = kWorkStart;
  for (const ScheduleMinuteInterval& busy : merged) {
    if (busy.start - cursor >= kShortestSlot) freeSlots.push_back({cursor, busy.start});
    cursor = std::max(cursor, busy.end);
  }
  if (kWorkEnd - cursor >= kShortestSlot) freeSlots.push_back({cursor, kWorkEnd});
  return freeSlots;
}

ScheduleMinuteInterval scheduleQuickAddSlot(const std::vector<ScheduleEvent>& events) {
  const auto freeSlots = scheduleFreeSlotsForDay(events);
  if (freeSlots.empty()) return {540, 600};
  // This is the whole gap, not an hour of it: an empty day proposes 08:00-21:00.
  return freeSlots.front();
}

ScheduleCellBodyPlan scheduleCellBodyPlan(int eventCount, double bodyHeight) {
  if (eventCount <= 0) return {};
  const int capacity = static_cast<int>(std::floor(bodyHeight / kSchedulePreviewRowHeight));
  // With no room for a single row, even the overflow line is left out.
  if (capacity < 1) return {};
  if (eventCount <= capacity) return {eventCount, 0};
  // One row is given up for the overflow line: a 60 px body holds 3 rows, so 5 events show 2
  // previews and an overflow of 3.
  const int shown = std::max(capacity - 1, 0);
  return {shown, eventCount - shown};
}

QString scheduleOverflowText(int hidden) { return QStringLiteral("还有") + QString::number(hidden) + QStringLiteral("项目..."); }

ScheduleGridEdges scheduleGridEdges(int columns, int index) {
  ScheduleGridEdges edges;
  // Keeps the division and remainder below defined when no columns are given. Cells count row by
  // row: with 7 columns, index 7 starts the second row and draws left but not top.
  const int c = std::max(columns, 1);
  edges.top = index / c == 0;
  edges.left = index % c == 0;
  return edges;
}

QString scheduleListSummary(const ScheduleEvent& event) {
  QStringList parts{scheduleEventTimeLabel(event)};
  if (isScheduleTaskDueEvent(event) && !event.owner.trimmed().isEmpty()) parts << event.owner.trimmed();
  if (!event.reminderAt.trimmed().isEmpty()) {
    // A reminder text that does not read as a time is left out of the line.
    if (const auto reminder = reminderDateTimeFromString(event.reminderAt)) {
      parts << QStringLiteral("提醒 ") + formatScheduleReminderDateTime(*reminder);
    }
  }
  const QString repeat = scheduleRepeatLabel(event.repeat);
  if (!repeat.isEmpty()) parts << repeat;
  return parts.join(QStringLiteral(" / "));
}
