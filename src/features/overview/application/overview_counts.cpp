/*
 * Turns the workspace state into the numbers and texts of the dashboard's cards, and filters cards
 * by a search text. Each module has one counting helper that fills its own fields of an
 * OverviewCounts: computeOverviewCounts runs all four, overviewCardFor the one its route needs.
 * overviewCards then words a filled OverviewCounts as cards. The state's lists are dereferenced
 * without a check, so they must be set before a call.
 */
#include "features/overview/application/overview_counts.h"

// countSchedule compares event dates with this text for equality, so the padding matters:
// "2026-3-7" would match no event stored as "2026-03-07".
QString overviewFormatDate(const QDate& date) {
  return QStringLiteral("%1-%2-%3")
      .arg(date.year())
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

namespace {

// The counts of one module's card; the others stay 0.
void countBoards(const WorkspaceState& state, OverviewCounts& counts) {
  counts.taskWorkspaces = static_cast<int>(state.workspaces->size());
  // Boards and open tasks are added up over all workspaces, so the counts passed in must start at
  // 0.
  for (const TaskWorkspace& workspace : *state.workspaces) {
    counts.boards += static_cast<int>(workspace.boards.size());
    for (const TaskBoard& board : workspace.boards) {
      for (const TaskItem& task : board.tasks) {
        if (!isTaskCompleted(task)) ++counts.openTasks;
      }
    }
  }
}

void countNotes(const WorkspaceState& state, OverviewCounts& counts) {
  counts.folders = static_cast<int>(state.folders->size());
  counts.notes = static_cast<int>(state.notes->size());
}

void countSchedule(const WorkspaceState& state, const QDate& today, OverviewCounts& counts) {
  const QString todayText = overviewFormatDate(today);
  counts.allEvents = static_cast<int>(state.events->size());
  for (const ScheduleEvent& event : *state.events) {
    // The dates are compared as text: an event whose date is written in any other form counts in
    // allEvents alone.
    if (event.date == todayText) ++counts.todayEvents;
  }
}

void countNavigator(const WorkspaceState& state, OverviewCounts& counts) {
  counts.navSpaces = static_cast<int>(state.navSpaces->size());
  for (const NavCategory& category : *state.navCategories) counts.links += static_cast<int>(category.items.size());
}

}  // namespace

OverviewCounts computeOverviewCounts(const WorkspaceState& state, const QDate& today) {
  OverviewCounts counts;
  countBoards(state, counts);
  countNotes(state, counts);
  countSchedule(state, today, counts);
  countNavigator(state, counts);
  return counts;
}

// The numbers go into the search text too: 2 spaces, 5 boards and 7 open tasks give "看板 任务 2 5 7",
// which the queries "5" and "5 7" both find.
std::vector<OverviewCard> overviewCards(const OverviewCounts& c) {
  auto n = [](int value) { return QString::number(value); };
  return {
      {QStringLiteral("看板"),
       QStringLiteral("任务推进、看板分布与进行中工作。"),
       {n(c.taskWorkspaces) + QStringLiteral(" 个空间"), n(c.boards) + QStringLiteral(" 个看板"),
        n(c.openTasks) + QStringLiteral(" 个进行中任务")},
       QStringList{QStringLiteral("看板"), QStringLiteral("任务"), n(c.taskWorkspaces), n(c.boards), n(c.openTasks)}.join(
           QLatin1Char(' ')),
       WorkspaceRoute::boards},
      {QStringLiteral("笔记"),
       QStringLiteral("目录结构与内容沉淀。"),
       {n(c.folders) + QStringLiteral(" 个目录"), n(c.notes) + QStringLiteral(" 条内容")},
       QStringList{QStringLiteral("笔记"), QStringLiteral("目录"), n(c.folders), n(c.notes)}.join(QLatin1Char(' ')),
       WorkspaceRoute::notes},
      {QStringLiteral("日程"),
       QStringLiteral("今日安排与全部日程记录。"),
       {n(c.todayEvents) + QStringLiteral(" 条今日日程"), n(c.allEvents) + QStringLiteral(" 条总记录")},
       QStringList{QStringLiteral("日程"), QStringLiteral("安排"), n(c.todayEvents), n(c.allEvents)}.join(QLatin1Char(' ')),
       WorkspaceRoute::schedule},
      {QStringLiteral("导航"),
       QStringLiteral("导航空间与链接入口。"),
       {n(c.navSpaces) + QStringLiteral(" 个空间"), n(c.links) + QStringLiteral(" 个链接")},
       QStringList{QStringLiteral("导航"), QStringLiteral("链接"), n(c.navSpaces), n(c.links)}.join(QLatin1Char(' ')),
       WorkspaceRoute::navigator},
  };
}

std::optional<OverviewCard> overviewCardFor(WorkspaceRoute route, const WorkspaceState& state, const QDate& today) {
  // Each module's card counts only its own part: a redraw of the overview
  // asks every module for its card, and counting the whole state for each
  // went over the tasks and events once per card.
  OverviewCounts counts;
  switch (route) {
    case WorkspaceRoute::boards:
      countBoards(state, counts);
      break;
    case WorkspaceRoute::notes:
      countNotes(state, counts);
      break;
    case WorkspaceRoute::schedule:
      countSchedule(state, today, counts);
      break;
    case WorkspaceRoute::navigator:
      countNavigator(state, counts);
      break;
    default:
      return std::nullopt;
  }
  // All four cards are built, but just the one for this route had its counts filled; the others,
  // still at 0, are dropped here.
  for (const OverviewCard& card : overviewCards(counts)) {
    if (card.target == route) return card;
  }
  return std::nullopt;
}

std::vector<OverviewCard> matchingOverviewCards(const std::vector<OverviewCard>& cards, const QString& query) {
  const QString needle = query.trimmed().toLower();
  if (needle.isEmpty()) return cards;
  std::vector<OverviewCard> matching;
  for (const OverviewCard& card : cards) {
    // The needle is looked for as one piece, inner spaces included, not word by word; the cards
    // found keep their order.
    if (card.searchText.toLower().contains(needle)) matching.push_back(card);
  }
  return matching;
}
