#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "workspace/workspace_state.h"

// What the overview dashboard counts, straight from the state.
struct OverviewCounts {
  int taskWorkspaces = 0;
  int boards = 0;
  int openTasks = 0;
  int folders = 0;
  int notes = 0;
  int todayEvents = 0;
  int allEvents = 0;
  int navSpaces = 0;
  int links = 0;
};

// `today` decides which events are today's (their `date` equals it as
// yyyy-MM-dd); trashed notes and folders are in other lists and not counted.
OverviewCounts computeOverviewCounts(const WorkspaceState& state, const QDate& today);

// The year unpadded, then two-digit month and day: "2026-03-07".
QString overviewFormatDate(const QDate& date);

// One dashboard card: its title, description, stat lines, search string
// and the route its button opens, in card order.
struct OverviewCard {
  QString title;
  QString description;
  QStringList statLines;
  QString searchText;  // joined with single spaces, not yet lower-cased
  WorkspaceRoute target;
  bool operator==(const OverviewCard&) const = default;
};

std::vector<OverviewCard> overviewCards(const OverviewCounts& counts);
// The card of one route's module (boards, notes, schedule, navigator), or
// none for a module without a card.
std::optional<OverviewCard> overviewCardFor(WorkspaceRoute route, const WorkspaceState& state, const QDate& today);
// The cards that match the trimmed, lower-cased query (all when empty).
std::vector<OverviewCard> matchingOverviewCards(const std::vector<OverviewCard>& cards, const QString& query);

// A card's only stat line while its module's data is still being read.
inline const QString kOverviewLoadingText = QStringLiteral("正在读取…");
inline const QString kOverviewNoMatchText = QStringLiteral("当前搜索没有匹配到看板、笔记、日程或导航。");
