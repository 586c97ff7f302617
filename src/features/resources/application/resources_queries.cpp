/*
 * Turns the workspace state into the plain table the resource page draws for one section, and
 * words the page's confirmations. buildResourceTable picks the builder of a section; each builder
 * sets its columns and empty texts, prepares lookups by id from the lists it joins, then adds rows
 * whose cells follow the column order. The namespace filter reaches ports, Redis plans and Redis
 * usages through their host, while port plans are matched by their own namespace. The state is
 * only read and no table is kept between calls.
 */
#include "features/resources/application/resources_queries.h"

#include <QHash>
#include <algorithm>

#include "features/resources/domain/resource_form_rules.h"

namespace {

QString number(std::int64_t n) { return QString::number(n); }

// The scoped hosts by id (the first host of an id wins, as in the lists).
QHash<QString, const ResourceHost*> hostIndex(const std::vector<ResourceHost>& hosts) {
  // The values point into `hosts`, so that vector must outlive the index and stay unmodified; the
  // table builders hold it in a local beside the index.
  QHash<QString, const ResourceHost*> index;
  index.reserve(static_cast<qsizetype>(hosts.size()));
  for (const ResourceHost& host : hosts) {
    // QHash::insert replaces the value of a key it already has, so this check is what lets the
    // first host of a repeated id win.
    if (!index.contains(host.id)) index.insert(host.id, &host);
  }
  return index;
}

template <class T>
QHash<QString, QString> nameIndex(const std::vector<T>& list) {
  // Names are copied, so unlike hostIndex the result does not depend on the list staying alive.
  // The whole list is indexed without the namespace filter: a row in scope finds its plan's name
  // wherever that plan belongs.
  QHash<QString, QString> index;
  index.reserve(static_cast<qsizetype>(list.size()));
  for (const T& item : list) {
    if (!index.contains(item.id)) index.insert(item.id, item.name);
  }
  return index;
}

// A note of nothing but whitespace gives a null string, so it has no tooltip; any other note comes
// back untrimmed.
QString noteTooltip(const QString& note) { return note.trimmed().isEmpty() ? QString() : note; }

}  // namespace

const std::vector<ResourceManagementSection>& resourceManagementSections() {
  // Built on the first call and kept until the program ends, so the reference may be held. A new
  // enum value must be listed here too, or activeManagementSection cannot find it by name.
  static const std::vector<ResourceManagementSection> all{
      ResourceManagementSection::hosts, ResourceManagementSection::ports, ResourceManagementSection::portPlans,
      ResourceManagementSection::redisDatabasePlans, ResourceManagementSection::redisDatabaseUsages};
  return all;
}

// The inverse of activeManagementSection, which compares against these exact strings. After a
// spelling is changed here, a name still held in the old spelling reads as hosts.
QString resourceManagementSectionName(ResourceManagementSection section) {
  switch (section) {
    case ResourceManagementSection::hosts:
      return QStringLiteral("hosts");
    case ResourceManagementSection::ports:
      return QStringLiteral("ports");
    case ResourceManagementSection::portPlans:
      return QStringLiteral("portPlans");
    case ResourceManagementSection::redisDatabasePlans:
      return QStringLiteral("redisDatabasePlans");
    case ResourceManagementSection::redisDatabaseUsages:
      return QStringLiteral("redisDatabaseUsages");
  }
  // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
  // about a section without a case.
  return QStringLiteral("hosts");
}

ResourceManagementSection activeManagementSection(const QString& name) {
  for (ResourceManagementSection section : resourceManagementSections()) {
    // The comparison is case-sensitive and does not trim: "ports" is found, while "Ports" or
    // "ports " falls through to hosts.
    if (resourceManagementSectionName(section) == name) return section;
  }
  return ResourceManagementSection::hosts;
}

// Returns copies, so sorting leaves the state's own order alone, but a host's place in the result
// is no longer its index in the state. Hosts of equal name keep their list order. Upper case sorts
// before lower case: "a", "B" becomes "B", "a".
std::vector<ResourceHost> namespaceHosts(const WorkspaceState& state) {
  std::vector<ResourceHost> hosts;
  const bool all = state.resourceNamespace == kAllResourceNamespaces;
  for (const ResourceHost& host : *state.resourceHosts) {
    if (all || host.namespace_ == state.resourceNamespace) hosts.push_back(host);
  }
  // QString's ordering compares UTF-16 code units.
  std::stable_sort(hosts.begin(), hosts.end(), [](const ResourceHost& a, const ResourceHost& b) { return a.name < b.name; });
  return hosts;
}

// Counts in the whole port list, whatever namespace is selected; an unknown host id gives 0.
std::int64_t portsFor(const WorkspaceState& state, const QString& hostId) {
  return std::count_if(state.resourcePorts->begin(), state.resourcePorts->end(),
                       [&](const ResourcePort& port) { return port.hostId == hostId; });
}

std::int64_t resourcesFor(const WorkspaceState& state, const QString& hostId) {
  return std::count_if(state.resources->begin(), state.resources->end(),
                       [&](const ResourceEntry& entry) { return entry.hostId == hostId; });
}

ResourceTable buildHostsTable(const WorkspaceState& state) {
  ResourceTable table;
  table.objectName = QStringLiteral("hostsTable");
  table.columns = {QStringLiteral("命名空间"), QStringLiteral("主机"), QStringLiteral("IP / 域名 / 别名"),
                   QStringLiteral("端口"), QStringLiteral("备注"), QStringLiteral("操作")};
  // Zero-based index into `columns`; it has to move along when a column is added before the note.
  table.noteColumn = 4;
  table.action = ResourceRowAction::entityMenu;
  table.emptyTitle = QStringLiteral("还没有主机");
  table.emptyHint = QStringLiteral("先在当前命名空间中登记一台主机。");
  QHash<QString, std::int64_t> portCounts;
  // The operator creates a missing count as 0 before adding, so one pass over the ports replaces a
  // portsFor call per row.
  for (const ResourcePort& port : *state.resourcePorts) ++portCounts[port.hostId];
  // namespaceHosts returns a sorted copy, so the position in the state's list is looked up by id.
  // With a repeated id the first position is kept, and the rows of that id share it.
  QHash<QString, std::size_t> positions;
  for (std::size_t i = 0; i < state.resourceHosts->size(); ++i) {
    const QString& id = (*state.resourceHosts)[i].id;
    if (!positions.contains(id)) positions.insert(id, i);
  }
  for (const ResourceHost& host : namespaceHosts(state)) {
    ResourceTableRow row;
    row.id = host.id;
    row.index = positions.value(host.id);
    // One cell per column in the same order; the last is empty because its column holds the row's
    // action.
    row.cells = {host.namespace_, host.name,
                 host.aliases.isEmpty() ? resource_form_texts::emptyNote : host.aliases.join(QStringLiteral(" · ")),
                 number(portCounts.value(host.id)), resourceNoteText(host.note), QString()};
    row.note = noteTooltip(host.note);
    table.rows.push_back(std::move(row));
  }
  return table;
}

// Rows keep the order of the state's port list; just the hosts are narrowed by the namespace
// filter.
ResourceTable buildPortsTable(const WorkspaceState& state) {
  ResourceTable table;
  table.objectName = QStringLiteral("portsTable");
  table.columns = {QStringLiteral("主机"), QStringLiteral("端口"), QStringLiteral("规划 / 来源"), QStringLiteral("备注"),
                   QStringLiteral("操作")};
  table.noteColumn = 3;
  table.action = ResourceRowAction::entityMenu;
  table.emptyTitle = QStringLiteral("还没有端口");
  table.emptyHint = QStringLiteral("可手工登记端口，或从端口规划中分配。");
  const std::vector<ResourceHost> scoped = namespaceHosts(state);
  const QHash<QString, const ResourceHost*> hosts = hostIndex(scoped);
  const QHash<QString, QString> plans = nameIndex(*state.resourcePortPlans);
  const std::vector<ResourcePort>& ports = *state.resourcePorts;
  table.rows.reserve(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const ResourcePort& port = ports[i];
    const ResourceHost* host = hosts.value(port.hostId);
    // A null pointer means the host is outside the selected namespace or no longer in the state;
    // either way the port gets no row.
    if (!host) continue;
    QString source;
    if (!port.planId.isEmpty()) {
      // A plan id with no plan behind it shows the deleted-plan text in place of the name, still
      // followed by the strategy label.
      source = plans.value(port.planId, resource_form_texts::deletedPlan) + QStringLiteral(" · ") +
               resourceStrategyLabel(port.allocationStrategy);
    } else {
      source = port.allocationStrategy == QStringLiteral("specified") ? QStringLiteral("指定端口")
                                                                      : QStringLiteral("手工登记");
    }
    // `i` is the position in the unfiltered list. If the second of three ports is skipped, the
    // rows carry 0 and 2, so a row's place in the table must not be used as an index into the
    // state.
    table.rows.push_back({port.id, i, {host->name, number(port.port), source, resourceNoteText(port.note), QString()},
                          noteTooltip(port.note)});
  }
  return table;
}

ResourceTable buildPortPlansTable(const WorkspaceState& state) {
  ResourceTable table;
  table.objectName = QStringLiteral("portPlansTable");
  table.columns = {QStringLiteral("命名空间"), QStringLiteral("规划"), QStringLiteral("范围"),
                   QStringLiteral("已分配 / 容量"), QStringLiteral("备注"), QStringLiteral("操作")};
  table.noteColumn = 4;
  table.action = ResourceRowAction::portPlanMenu;
  table.emptyTitle = QStringLiteral("还没有端口规划");
  table.emptyHint = QStringLiteral("例如：KZQ 服务端口 · 10100-10199。");
  QHash<QString, std::int64_t> allocated;
  for (const ResourcePort& port : *state.resourcePorts) {
    // Ports without a plan would otherwise be counted together under the empty id.
    if (!port.planId.isEmpty()) ++allocated[port.planId];
  }
  const bool all = state.resourceNamespace == kAllResourceNamespaces;
  const std::vector<ResourcePortPlan>& plans = *state.resourcePortPlans;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const ResourcePortPlan& plan = plans[i];
    // A port plan names its namespace itself, so no host lookup is needed here.
    if (!all && plan.namespace_ != state.resourceNamespace) continue;
    // Both ends belong to the range, hence the + 1: 10100-10199 has a capacity of 100. The
    // allocated count takes in all ports with this plan id, and is 0 for a plan without ports.
    table.rows.push_back({plan.id,
                          i,
                          {plan.namespace_, plan.name, number(plan.startPort) + QLatin1Char('-') + number(plan.endPort),
                           number(allocated.value(plan.id)) + QStringLiteral(" / ") +
                               number(plan.endPort - plan.startPort + 1),
                           resourceNoteText(plan.note), QString()},
                          noteTooltip(plan.note)});
  }
  return table;
}

ResourceTable buildRedisDatabasePlansTable(const WorkspaceState& state) {
  ResourceTable table;
  table.objectName = QStringLiteral("redisDatabasePlansTable");
  table.columns = {QStringLiteral("主机"), QStringLiteral("规划"), QStringLiteral("DB范围"),
                   QStringLiteral("已分配 / 容量"), QStringLiteral("备注"), QStringLiteral("操作")};
  table.noteColumn = 4;
  table.action = ResourceRowAction::redisPlanMenu;
  table.emptyTitle = QStringLiteral("还没有Redis DB规划");
  table.emptyHint = QStringLiteral("Redis DB规划必须绑定一台主机，例如 DB 0-15。");
  // A Redis plan has no namespace of its own here; it is in scope when its host is.
  const std::vector<ResourceHost> scoped = namespaceHosts(state);
  const QHash<QString, const ResourceHost*> hosts = hostIndex(scoped);
  QHash<QString, std::int64_t> allocated;
  for (const ResourceRedisDatabaseUsage& usage : *state.resourceRedisDatabaseUsages) ++allocated[usage.planId];
  const std::vector<ResourceRedisDatabasePlan>& plans = *state.resourceRedisDatabasePlans;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const ResourceRedisDatabasePlan& plan = plans[i];
    const ResourceHost* host = hosts.value(plan.hostId);
    if (!host) continue;
    // Capacity counts both ends, so DB 0-15 with three usages reads "3 / 16".
    table.rows.push_back(
        {plan.id,
         i,
         {host->name, plan.name, number(plan.startDatabase) + QLatin1Char('-') + number(plan.endDatabase),
          number(allocated.value(plan.id)) + QStringLiteral(" / ") + number(plan.endDatabase - plan.startDatabase + 1),
          resourceNoteText(plan.note), QString()},
         noteTooltip(plan.note)});
  }
  return table;
}

ResourceTable buildRedisDatabaseUsagesTable(const WorkspaceState& state) {
  ResourceTable table;
  table.objectName = QStringLiteral("redisDatabaseUsagesTable");
  table.columns = {QStringLiteral("主机"), QStringLiteral("DB"), QStringLiteral("规划"), QStringLiteral("分配方式"),
                   QStringLiteral("备注"), QStringLiteral("操作")};
  table.noteColumn = 4;
  table.action = ResourceRowAction::release;
  table.emptyTitle = QStringLiteral("还没有Redis DB使用");
  table.emptyHint = QStringLiteral("从Redis DB规划中分配一个编号。");
  const std::vector<ResourceHost> scoped = namespaceHosts(state);
  const QHash<QString, const ResourceHost*> hosts = hostIndex(scoped);
  const QHash<QString, QString> plans = nameIndex(*state.resourceRedisDatabasePlans);
  const std::vector<ResourceRedisDatabaseUsage>& usages = *state.resourceRedisDatabaseUsages;
  for (std::size_t i = 0; i < usages.size(); ++i) {
    const ResourceRedisDatabaseUsage& usage = usages[i];
    // Scope follows the usage's own host id, not that of its plan, so a usage whose plan is gone
    // still gets its row, with the deleted-plan text.
    const ResourceHost* host = hosts.value(usage.hostId);
    if (!host) continue;
    table.rows.push_back({usage.id,
                          i,
                          {host->name, number(usage.database), plans.value(usage.planId, resource_form_texts::deletedPlan),
                           resourceStrategyLabel(usage.allocationStrategy), resourceNoteText(usage.note), QString()},
                          noteTooltip(usage.note)});
  }
  return table;
}

ResourceTable buildResourceTable(const WorkspaceState& state, ResourceManagementSection section) {
  switch (section) {
    case ResourceManagementSection::hosts:
      return buildHostsTable(state);
    case ResourceManagementSection::ports:
      return buildPortsTable(state);
    case ResourceManagementSection::portPlans:
      return buildPortPlansTable(state);
    case ResourceManagementSection::redisDatabasePlans:
      return buildRedisDatabasePlansTable(state);
    case ResourceManagementSection::redisDatabaseUsages:
      return buildRedisDatabaseUsagesTable(state);
  }
  // Same fallback as activeManagementSection: a value outside the enum shows the hosts.
  return buildHostsTable(state);
}

namespace resource_page_texts {

// The two counts have the same type, so swapped arguments would compile: resources come first,
// ports second.
QString deleteHostMessage(const QString& name, std::int64_t resources, std::int64_t ports) {
  return QStringLiteral("将同时删除「") + name + QStringLiteral("」下的 ") + number(resources) +
         QStringLiteral(" 个资源和 ") + number(ports) + QStringLiteral(" 个端口登记。此操作不可撤销。");
}

QString deletePortMessage(std::int64_t port) {
  return QStringLiteral("将删除端口 ") + number(port) + QStringLiteral(" 的登记。");
}

QString deletePlanMessage(const QString& name) { return QStringLiteral("将删除「") + name + QStringLiteral("」。"); }

QString releaseDatabaseMessage(std::int64_t database) {
  return QStringLiteral("将释放 DB ") + number(database) + QStringLiteral("，之后可重新分配。");
}

QString namespaceHasHostsMessage(const QString& name, std::int64_t hosts) {
  return QStringLiteral("“") + name + QStringLiteral("”下仍有 ") + number(hosts) +
         QStringLiteral(" 台主机，请先移动或删除主机。");
}

QString deleteNamespaceMessage(const QString& name) {
  return QStringLiteral("将删除空命名空间「") + name + QStringLiteral("」。");
}

}  // namespace resource_page_texts
