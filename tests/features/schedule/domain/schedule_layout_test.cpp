// The calendars' geometry and slot rules.

#include "features/schedule/domain/schedule_layout.h"

#include <gtest/gtest.h>

#include "support/schedule_test_support.h"

using namespace schedule_test;

namespace {

// Turns start/end pairs into events on 2025-01-06. The ids e0, e1 and so on record the order
// given, while the title repeats the start time, so a test can read the layout order from titles
// and still tell two events with the same start apart by id.
std::vector<ScheduleEvent> spans(std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<ScheduleEvent> events;
  int i = 0;
  for (const auto& [start, end] : list) {
    events.push_back(timed(QStringLiteral("e%1").arg(i++), "2025-01-06", start, end, QString::fromUtf8(start)));
  }
  return events;
}

TEST(ScheduleTimedLayouts, OverlapColumnsAndTheirCounts) {
  struct Row {
    std::vector<ScheduleEvent> events;
    QStringList order;  // titles = start times, in layout order
    std::vector<int> columns;
    std::vector<int> totals;
  };
  // Covers column reuse and counts that differ between neighbours. e1 (09:00-09:30) takes column 0
  // and e0 column 1; e1 has ended when e2 starts, so e2 goes back to column 0 and e3 needs column
  // 2. e1 only ever meets e0 and counts 2 columns, while the other three overlap one another and
  // count 3.
  auto fourth = spans({{"09:00", "12:00"}, {"09:00", "09:30"}, {"09:30", "10:00"}, {"09:30", "10:00"}});
  const Row rows[] = {
      {spans({{"09:00", "10:00"}, {"09:30", "10:30"}, {"10:00", "11:00"}}), {"09:00", "09:30", "10:00"}, {0, 1, 0}, {2, 2, 2}},
      {fourth, {"09:00", "09:00", "09:30", "09:30"}, {0, 1, 0, 2}, {2, 3, 3, 3}},
      {spans({{"09:00", "10:00"}, {"10:00", "11:00"}}), {"09:00", "10:00"}, {0, 0}, {1, 1}},
  };
  for (const Row& row : rows) {
    const auto layouts = buildScheduleDayTimedLayouts(row.events);
    ASSERT_EQ(layouts.size(), row.events.size());
    QStringList order;
    std::vector<int> columns;
    std::vector<int> totals;
    for (const auto& layout : layouts) {
      order << layout.event.title;
      columns.push_back(layout.column);
      totals.push_back(layout.totalColumns);
    }
    EXPECT_EQ(order, row.order);
    EXPECT_EQ(columns, row.columns);
    EXPECT_EQ(totals, row.totals);
  }
  // The short 09:00-09:30 event comes first among the 09:00 starts.
  const auto layouts = buildScheduleDayTimedLayouts(fourth);
  EXPECT_EQ(layouts[0].event.id, "e1");
  EXPECT_EQ(layouts[1].event.id, "e0");
}

TEST(ScheduleTimeline, SlotForOffsetAndTheLowRow) {
  // Offsets become minutes by adding 360 (06:00), so y = 990 is minute 1350. A slot lasts an hour
  // unless the day's end at 1380 cuts it short; at 1365 only 15 minutes would be left, and the
  // slot becomes the last full hour instead. Offsets outside the row are clamped to its edges.
  const double h = 1032;  // 1020 px of timeline: one px per minute
  const std::pair<double, std::optional<ScheduleMinuteInterval>> rows[] = {
      {0, ScheduleMinuteInterval{360, 420}},        // top: 06:00-07:00
      {990, ScheduleMinuteInterval{1350, 1380}},    // 22:30: half an hour left
      {1010, ScheduleMinuteInterval{1320, 1380}},   // 22:50 snaps to 22:45: too short, 22:00-23:00
      {5000, ScheduleMinuteInterval{1320, 1380}},   // the bottom edge
      {-40, ScheduleMinuteInterval{360, 420}},
  };
  for (const auto& [y, slot] : rows) EXPECT_EQ(scheduleTimelineSlotForOffset(y, h), slot) << y;
  // A row of 12 px or less has no timeline: no slot, offsets 0, blocks 30 px.
  for (const double low : {12.0, 0.0, -5.0}) {
    EXPECT_FALSE(scheduleTimelineSlotForOffset(3, low).has_value()) << low;
    EXPECT_EQ(scheduleTimelineTopForMinutes(900, low), 0);
    EXPECT_EQ(scheduleTimelineEventHeight(timed("e", "2025-01-06", "09:00", "12:00"), low), 30);
  }
}

TEST(ScheduleTimeline, OffsetsHeightsAndBlocks) {
  // The scale is half a pixel per minute, counted from 06:00: minute 870 is 510 minutes in, which
  // gives 255.
  const double h = 522;  // 510 px for 1020 minutes
  EXPECT_EQ(scheduleTimelineTopForMinutes(300, h), 0);     // before 06:00: the top edge
  EXPECT_EQ(scheduleTimelineTopForMinutes(1440, h), 510);  // after 23:00: the bottom edge
  EXPECT_EQ(scheduleTimelineTopForMinutes(870, h), 255);
  // A 10-minute event is drawn as tall as 30 minutes, never below 30 px.
  EXPECT_EQ(scheduleTimelineEventHeight(timed("e", "2025-01-06", "09:00", "09:10"), 2052), 60);
  // Both minimums apply here: 10 minutes count as 30, which is 15 px at this scale, and that is
  // raised to 30 px.
  EXPECT_EQ(scheduleTimelineEventHeight(timed("e", "2025-01-06", "09:00", "09:10"), h), 30);
  // The second of two columns. Its left edge is a 10 px inset, one 196 px column and the 8 px gap,
  // which makes 214; 12:00 is 360 minutes after 06:00, so the top is 180.
  const auto geometry = scheduleTimelineBlockGeometry({1, timed("e", "2025-01-06", "12:00", "13:00"), 2}, h, 420);
  EXPECT_DOUBLE_EQ(geometry.width, 196);  // (420 - 20 - 8) / 2
  EXPECT_DOUBLE_EQ(geometry.left, 214);
  EXPECT_DOUBLE_EQ(geometry.top, 180);
  const ScheduleEvent event = timed("e", "2025-01-06", "09:00", "10:30");
  EXPECT_EQ(scheduleCompactTimelineTimeLabel(event, 40), "...");
  // 96 px still shows the start alone; the full range needs more than that.
  EXPECT_EQ(scheduleCompactTimelineTimeLabel(event, 96), "09:00");
  EXPECT_EQ(scheduleCompactTimelineTimeLabel(event, 97), "09:00 - 10:30");
}

TEST(ScheduleFreeSlots, GapsOfHalfAnHourBetweenEightAndNine) {
  using Slots = std::vector<ScheduleMinuteInterval>;
  // Slots are cut to 480-1260 (08:00-21:00), and gaps under 30 minutes are dropped: 10:00-10:20 in
  // the third row yields nothing. Events reaching outside the window only take what lies inside
  // it, and an all-day event leaves no slot.
  const std::pair<std::vector<ScheduleEvent>, Slots> rows[] = {
      {{}, {{480, 1260}}},
      {spans({{"09:00", "10:00"}, {"12:00", "12:20"}}), {{480, 540}, {600, 720}, {740, 1260}}},
      {spans({{"09:00", "10:00"}, {"10:20", "11:00"}}), {{480, 540}, {660, 1260}}},
      {spans({{"07:00", "08:10"}}), {{490, 1260}}},
      {spans({{"07:00", "08:00"}, {"21:00", "22:00"}}), {{480, 1260}}},
      {{allDay("a", "2025-01-06")}, {}},
      {spans({{"08:00", "21:00"}}), {}},
  };
  for (const auto& [events, expected] : rows) EXPECT_EQ(scheduleFreeSlotsForDay(events), expected);
  EXPECT_EQ(scheduleQuickAddSlot({}), (ScheduleMinuteInterval{480, 1260}));
  // With no free slot left, quick add still gets an interval to offer, 09:00-10:00.
  EXPECT_EQ(scheduleQuickAddSlot({allDay("a", "2025-01-06")}), (ScheduleMinuteInterval{540, 600}));
}

TEST(ScheduleGrid, CellCapacityOverflowAndEdges) {
  // Each plan holds the events drawn, then the events hidden. A line takes 18 px, so 54 px fits
  // three. Five events give up one line to the overflow text, leaving 2 drawn and 3 hidden;
  // exactly three need no such line.
  const std::tuple<int, double, ScheduleCellBodyPlan> plans[] = {
      {5, 54, {2, 3}},  // capacity 3
      {3, 54, {3, 0}},
      {2, 18, {0, 2}},  // capacity 1: only the overflow line
      {2, 17, {0, 0}},  // capacity 0: nothing
      {0, 100, {0, 0}},
  };
  for (const auto& [count, height, plan] : plans) EXPECT_EQ(scheduleCellBodyPlan(count, height), plan) << count;
  EXPECT_EQ(scheduleOverflowText(3), "还有3项目...");
  // The index runs row by row. The first flag is set only in row 0 and the second only in column
  // 0, so with 4 columns index 5 (row 1, column 1) has neither; the last two are set in each case.
  const std::tuple<int, int, ScheduleGridEdges> edges[] = {
      {7, 0, {true, true, true, true}},
      {7, 3, {true, false, true, true}},
      {7, 7, {false, true, true, true}},
      {4, 5, {false, false, true, true}},
  };
  for (const auto& [columns, index, expected] : edges) EXPECT_EQ(scheduleGridEdges(columns, index), expected) << index;
}

TEST(ScheduleListSummary, JoinsTimeOwnerReminderAndRepeat) {
  ScheduleEvent weekly = timed("e", "2025-01-06", "09:00", "10:00");
  weekly.reminderAt = QStringLiteral("2025-01-06T08:45:00.000");
  weekly.repeat = QStringLiteral("weekly");
  weekly.owner = QStringLiteral("not shown");
  EXPECT_EQ(scheduleListSummary(weekly), "09:00 - 10:00 / 提醒 2025-01-06 08:45 / 每周");
  // With an id of the task-due form the owner is listed, trimmed at both ends, whereas the weekly
  // event's owner is left out. A reminder that can't be parsed adds no part to the summary.
  ScheduleEvent due = allDay("task_due::w::b::t", "2025-01-06");
  due.owner = QStringLiteral(" 默认 / MVP ");
  due.reminderAt = QStringLiteral("junk");
  EXPECT_EQ(scheduleListSummary(due), "全天 / 默认 / MVP");
}

}  // namespace
