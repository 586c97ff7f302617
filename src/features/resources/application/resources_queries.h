#pragma once

// What the resource page shows, derived from the workspace state at every
// redraw: the section, the hosts in scope and the five tables with their
// columns, cells and empty states. Widget-free.

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "workspace/workspace_state.h"

enum class ResourceManagementSection { hosts, ports, portPlans, redisDatabasePlans, redisDatabaseUsages };

// The five values in declaration order.
const std::vector<ResourceManagementSection>& resourceManagementSections();
QString resourceManagementSectionName(ResourceManagementSection section);
// The section of exactly that name; anything else gives hosts.
ResourceManagementSection activeManagementSection(const QString& name);

// The hosts of the filter ("全部": every host; else the hosts whose
// namespace equals it exactly), sorted by name in code-unit order.
std::vector<ResourceHost> namespaceHosts(const WorkspaceState& state);

// Ports and legacy resource entries of one host.
std::int64_t portsFor(const WorkspaceState& state, const QString& hostId);
std::int64_t resourcesFor(const WorkspaceState& state, const QString& hostId);

// What a row's action column offers.
enum class ResourceRowAction { entityMenu, portPlanMenu, redisPlanMenu, release };

struct ResourceTableRow {
  // The record's id and its position in the state's list.
  QString id;
  std::size_t index = 0;
  QStringList cells;
  // The whole note (tooltip of the note cell); empty for a blank note.
  QString note;
};

struct ResourceTable {
  QString objectName;  // "hostsTable", ...
  QStringList columns;
  int noteColumn = -1;
  ResourceRowAction action = ResourceRowAction::entityMenu;
  QString emptyTitle;
  QString emptyHint;
  std::vector<ResourceTableRow> rows;
};

ResourceTable buildHostsTable(const WorkspaceState& state);
ResourceTable buildPortsTable(const WorkspaceState& state);
ResourceTable buildPortPlansTable(const WorkspaceState& state);
ResourceTable buildRedisDatabasePlansTable(const WorkspaceState& state);
ResourceTable buildRedisDatabaseUsagesTable(const WorkspaceState& state);
ResourceTable buildResourceTable(const WorkspaceState& state, ResourceManagementSection section);

// The texts of the page's flows.
namespace resource_page_texts {
inline const QString needNamespaceForHost = QStringLiteral("请先创建一个命名空间，再登记主机。");
inline const QString needHostForPort = QStringLiteral("请先新建一台主机，再登记端口。");
inline const QString needHostForRedisPlan = QStringLiteral("请先登记一台主机，再建立 Redis DB 规划。");
inline const QString needHostForAllocation = QStringLiteral("请先登记一台主机，再分配端口。");
inline const QString needRedisPlan = QStringLiteral("请先建立 Redis DB 规划。");
QString deleteHostMessage(const QString& name, std::int64_t resources, std::int64_t ports);
QString deletePortMessage(std::int64_t port);
QString deletePlanMessage(const QString& name);
QString releaseDatabaseMessage(std::int64_t database);
QString namespaceHasHostsMessage(const QString& name, std::int64_t hosts);
QString deleteNamespaceMessage(const QString& name);
}  // namespace resource_page_texts
