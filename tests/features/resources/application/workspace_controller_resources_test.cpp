/*
 * Checks the rules for managing namespaces, hosts, ports, port plans and Redis database plans
 * through a workspace controller. Most tests install a small known inventory, call an action, and
 * compare the returned message, the resulting state, the change signal and the number of writes.
 * List pointers are compared as well as contents, which tells an untouched collection from an
 * equal copy. Writes finish in the background on the controller's persist chain, so a test has to
 * wait for that chain before it counts writes or reads files. The last test replaces the in-memory
 * gateway with a real data directory.
 */
#include "features/resources/application/workspace_controller_resources.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "features/resources/infrastructure/resources_module_storage.h"
#include "support/shell_test_support.h"
#include "support/test_support.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

using Actions = WorkspaceControllerResourcesActions;
using Strategy = ResourcePortAllocationStrategy;

// Leaves the tag list and the remaining text fields empty, so a test can compare a whole host
// against a short literal.
ResourceHost host(const char* id, const char* ns, const char* name) { return {id, ns, name, {}, "", "", ""}; }

// An empty planId marks a port entered by hand. Fields not set here, such as protocol and
// resourceId, keep the defaults of ResourcePort, and a test that needs another value changes the
// result.
ResourcePort port(const char* id, const char* hostId, std::int64_t number, const char* planId = "") {
  ResourcePort p;
  p.id = id;
  p.hostId = hostId;
  p.port = number;
  p.planId = planId;
  return p;
}

// Namespaces prod and dev; hosts A and B in prod and C in dev; plan
// 10000-10002 in prod with port 10000 on A; 8080 entered by hand on A; a
// Redis plan 0-3 on A whose DB 0 is taken; a legacy entry on B; positions of
// A's nodes.
WorkspaceState fixture() {
  // copyWith replaces just the members named here and keeps the rest of the seed. The numbers are
  // tied to the tests: port 10000 is taken, so the next sequential pick from plan-1 is 10001, and
  // DB 0 is taken, so the next pick from rplan-1 is 1. The positions of host-b and ns-dev are
  // there to show that deleting host-a leaves them alone.
  return WorkspaceSeed::build().copyWith({
      .resourceNamespaces = makeSharedList<ResourceNamespace>({{"ns-prod", "prod", "", ""}, {"ns-dev", "dev", "", ""}}),
      .resourceHosts = makeSharedList<ResourceHost>({host("host-a", "prod", "A"), host("host-b", "prod", "B"),
                                                     host("host-c", "dev", "C")}),
      .resources = makeSharedList<ResourceEntry>(
          {{"r-a", "host-a", "api", ResourceType::service, "", "", "", "", {}, "", ""},
           {"r-b", "host-b", "redis", ResourceType::middleware, "", "", "", "", {}, "", ""}}),
      .resourcePorts = makeSharedList<ResourcePort>({port("p-plan", "host-a", 10000, "plan-1"), port("p-8080", "host-a", 8080)}),
      .resourcePortPlans =
          makeSharedList<ResourcePortPlan>({{"plan-1", "prod", "web", 10000, 10002, "TCP", "", "", ""}}),
      .resourceRedisDatabasePlans =
          makeSharedList<ResourceRedisDatabasePlan>({{"rplan-1", "host-a", "cache", 0, 3, "", "", ""}}),
      .resourceRedisDatabaseUsages =
          makeSharedList<ResourceRedisDatabaseUsage>({{"u-1", "rplan-1", "host-a", 0, "sequential", "", ""}}),
      .resourceTopologyPositions = makeSharedList<ResourceTopologyPositionEntry>(
          {{"host:host-a", {1, 1}}, {"port:p-8080", {2, 2}}, {"resource:r-a", {3, 3}}, {"host:host-b", {4, 4}},
           {"namespace:ns-dev", {5, 5}}}),
      .resourceNamespace = QStringLiteral("prod"),
  });
}

// The eight collections by identity.
std::vector<const void*> lists(const WorkspaceState& s) {
  // A rebuilt list with equal contents has another address and so counts as a change. The raw
  // pointers own nothing: the state they came from must stay alive during the comparison, or a
  // freed address could be reused and match by accident.
  return {s.resourceNamespaces.get(), s.resourceHosts.get(), s.resources.get(), s.resourcePorts.get(),
          s.resourcePortPlans.get(), s.resourceRedisDatabasePlans.get(), s.resourceRedisDatabaseUsages.get(),
          s.resourceTopologyPositions.get()};
}

// Keeps the list order, because the reorder tests compare it as well as the names.
QStringList namesOf(const WorkspaceState& s) {
  QStringList names;
  for (const auto& n : *s.resourceNamespaces) names << n.name;
  return names;
}

// Keys have the form kind:id, for example port:p-8080, and come back in stored order.
QStringList topologyKeys(const WorkspaceState& s) {
  QStringList keys;
  for (const auto& [key, position] : *s.resourceTopologyPositions) keys << key;
  return keys;
}

// A controller over an in-memory gateway that counts writes.
class ResourceActionsTest : public ::testing::Test {
 protected:
  // The fixture is installed before the signal is connected, so the notification counter starts at
  // zero for each test. The actions object comes last because it is built on the finished
  // controller.
  void SetUp() override {
    controller = std::make_unique<WorkspaceController>(gateway);
    setControllerState(*controller, fixture());
    QObject::connect(controller.get(), &WorkspaceController::changed, [this] { ++notifications; });
    actions = std::make_unique<WorkspaceControllerResources>(*controller);
  }
  // Lets queued writes end before the controller and the gateway are destroyed.
  void TearDown() override { controller->persistChain().waitForFinished(); }
  // Waits for the persist chain first, so a write still in the queue is included in the count. The
  // counter is shared with the code that writes, hence the lock. The value is a running total, so
  // tests compare it with an earlier reading.
  int writes() {
    controller->persistChain().waitForFinished();
    std::lock_guard lock(gateway->mutex);
    return gateway->writes;
  }
  // Returns a reference that follows the controller. A test that needs the state from before a
  // call must copy it.
  const WorkspaceState& state() const { return controller->state(); }

  // Shared between the fixture and the controller, which lets a test read the write counter while
  // the controller uses the gateway. Members are destroyed in reverse order, so the actions go
  // before the controller they refer to.
  std::shared_ptr<MemoryGateway> gateway = std::make_shared<MemoryGateway>();
  std::unique_ptr<WorkspaceController> controller;
  std::unique_ptr<WorkspaceControllerResources> actions;
  int notifications = 0;
};

}  // namespace

// Each row starts from a freshly installed state, so rows don't depend on one another and can be
// added or moved freely. The expected text also fixes the order of the checks wherever an input
// breaks more than one rule.
TEST_F(ResourceActionsTest, EveryRefusalTextLeavesTheStateAndDiskAlone) {
  using R = WorkspaceControllerResources;
  struct Row {
    // Used only in failure messages, to show which row failed.
    const char* operation;
    // Returns the refusal text, or nullopt on success. Allocation rows return the error member of
    // their result so that they fit the same shape.
    std::function<std::optional<QString>(R&)> run;
    QString text;
    // Changes the fixture before the call (a row that needs another inventory).
    std::function<WorkspaceState(const WorkspaceState&)> setUp = nullptr;
  };
  // Must match plan-1 in the fixture. Each row then changes only the fields it is about, and the
  // other values stay valid.
  const ResourcePortPlan plan1{"plan-1", "prod", "web", 10000, 10002, "TCP", "", "", ""};
  const ResourceRedisDatabasePlan rplan1{"rplan-1", "host-a", "cache", 0, 3, "", "", ""};
  // Takes the plan by value, so a change made for one row can't leak into the next.
  auto withPortPlan = [](ResourcePortPlan p, auto change) {
    change(p);
    return p;
  };
  auto withRedisPlan = [](ResourceRedisDatabasePlan p, auto change) {
    change(p);
    return p;
  };
  // Needed for the resourceId rows, since port() has no argument for it: r-x doesn't exist, while
  // r-b exists but sits on host-b.
  auto withPort = [](ResourcePort p, auto change) {
    change(p);
    return p;
  };
  // Lambdas with [&] refer to the plans and helpers above, which outlive the loop that runs them.
  // Some inputs avoid an earlier refusal on purpose: the duplicate plan-1 is created in dev, where
  // its range overlaps nothing, so the ID check is the one that answers.
  const std::vector<Row> rows{
      // namespaces
      {"createNamespace", [](R& r) { return r.createNamespaceNow({" ", "qa", "", ""}); }, "命名空间 ID 不能为空。"},
      {"createNamespace", [](R& r) { return r.createNamespaceNow({"n3", " Prod ", "", ""}); }, "命名空间名称已存在。"},
      {"updateNamespace", [](R& r) { return r.updateNamespaceNow("nope", {"nope", "x", "", ""}); },
       "命名空间不存在或已被删除。"},
      {"updateNamespace", [](R& r) { return r.updateNamespaceNow("ns-prod", {"ns-dev", "x", "", ""}); },
       "命名空间 ID 不匹配。"},
      {"updateNamespace", [](R& r) { return r.updateNamespaceNow("ns-prod", {"ns-prod", "DEV", "", ""}); },
       "命名空间名称已存在。"},
      {"deleteNamespace", [](R& r) { return r.deleteNamespaceNow("nope"); }, "命名空间不存在或已被删除。"},
      {"deleteNamespace", [](R& r) { return r.deleteNamespaceNow("ns-prod"); }, "至少需要保留一个命名空间。",
       [](const WorkspaceState& s) {
         // Prod still has hosts A and B here, so the row also shows that the check for the last
         // namespace comes before the check for hosts.
         return s.copyWith({.resourceNamespaces = makeSharedList<ResourceNamespace>({{"ns-prod", "prod", "", ""}})});
       }},
      {"deleteNamespace", [](R& r) { return r.deleteNamespaceNow("ns-prod"); },
       "命名空间下仍有 2 台主机，请先移动或删除这些主机。"},
      {"deleteNamespace", [](R& r) { return r.deleteNamespaceNow("ns-dev"); },
       "命名空间下仍有端口规划，请先删除或迁移端口规划。",
       [](const WorkspaceState& s) {
         // Host C has to go, because a host in dev would be refused first with the host message.
         // Two namespaces remain, so the check for the last one passes too.
         return s.copyWith(
             {.resourceHosts = makeSharedList<ResourceHost>({host("host-a", "prod", "A")}),
              .resourcePortPlans = makeSharedList<ResourcePortPlan>({{"plan-d", "dev", "d", 1, 2, "TCP", "", "", ""}})});
       }},
      {"reorderNamespaces", [](R& r) { return r.reorderNamespacesNow({"twin", "ns-dev"}); }, "命名空间排序数据无效。",
       [](const WorkspaceState& s) {
         // Two namespaces share the ID twin, so a list of IDs can't say which one is meant. The
         // order is refused, whereas an unknown or repeated ID in the request is merely skipped.
         return s.copyWith({.resourceNamespaces = makeSharedList<ResourceNamespace>(
                                {{"twin", "prod", "", ""}, {"twin", "dev", "", ""}, {"ns-dev", "qa", "", ""}})});
       }},
      // hosts
      {"createHost", [](R& r) { return r.createHostNow(host("  ", "prod", "D")); }, "主机 ID 不能为空。"},
      {"createHost", [](R& r) { return r.createHostNow(host("host-d", "prod", " \u3000 ")); }, "请填写主机显示名。"},
      {"createHost", [](R& r) { return r.createHostNow(host("host-d", "qa", "D")); }, "请选择一个已管理的命名空间。"},
      {"createHost", [](R& r) { return r.createHostNow(host("host-a", "prod", "D")); }, "主机 ID 已存在。"},
      {"updateHost", [](R& r) { return r.updateHostNow("nope", host("nope", "prod", "D")); }, "主机不存在或已被删除。"},
      {"updateHost", [](R& r) { return r.updateHostNow("host-a", host("host-b", "prod", "D")); }, "主机 ID 不匹配。"},
      {"updateHost", [](R& r) { return r.updateHostNow("host-a", host("host-a", "prod", "")); }, "请填写主机显示名。"},
      {"updateHost", [](R& r) { return r.updateHostNow("host-a", host("host-a", "qa", "A")); },
       "请选择一个已管理的命名空间。"},
      {"deleteHost", [](R& r) { return r.deleteHostNow("nope"); }, "主机不存在或已被删除。"},
      // ports
      {"createPort", [](R& r) { return r.createPortNow(port("", "host-a", 80)); }, "端口 ID 不能为空。"},
      {"createPort", [](R& r) { return r.createPortNow(port("p9", "host-a", 0)); }, "端口必须在 1 到 65535 之间。"},
      {"createPort", [](R& r) { return r.createPortNow(port("p9", "host-a", 65536)); }, "端口必须在 1 到 65535 之间。"},
      {"createPort", [](R& r) { return r.createPortNow(port("p9", "host-x", 80)); }, "请选择一台已登记的主机。"},
      {"createPort", [&](R& r) { return r.createPortNow(withPort(port("p9", "host-a", 80), [](auto& p) { p.resourceId = "r-x"; })); },
       "关联的资源不存在。"},
      {"createPort", [&](R& r) { return r.createPortNow(withPort(port("p9", "host-a", 80), [](auto& p) { p.resourceId = "r-b"; })); },
       "端口只能关联同一主机上的资源。"},
      {"createPort", [](R& r) { return r.createPortNow(port("p9", "host-a", 80, "plan-x")); }, "关联的端口规划或主机不存在。"},
      {"createPort", [](R& r) { return r.createPortNow(port("p9", "host-a", 9999, "plan-1")); },
       "规划分配的端口必须保留在原规划的命名空间、协议和范围内。"},
      {"createPort", [](R& r) { return r.createPortNow(port("p9", "host-c", 10001, "plan-1")); },
       "规划分配的端口必须保留在原规划的命名空间、协议和范围内。"},
      {"createPort", [](R& r) { return r.createPortNow(port("p9", "host-a", 8080)); }, "该主机上的 8080 已登记。"},
      {"createPort", [](R& r) { return r.createPortNow(port("p-8080", "host-a", 81)); }, "端口 ID 已存在。"},
      {"updatePort", [](R& r) { return r.updatePortNow("nope", port("nope", "host-a", 81)); }, "端口不存在或已被删除。"},
      {"updatePort", [](R& r) { return r.updatePortNow("p-8080", port("p-9", "host-a", 81)); }, "端口 ID 不匹配。"},
      {"updatePort", [](R& r) { return r.updatePortNow("p-8080", port("p-8080", "host-a", 10000)); },
       "该主机上的 10000 已登记。"},
      {"deletePort", [](R& r) { return r.deletePortNow("nope"); }, "端口不存在或已被删除。"},
      // port plans
      {"createPortPlan", [&](R& r) { return r.createPortPlanNow(withPortPlan(plan1, [](auto& p) { p.id = " "; })); },
       "端口规划 ID 不能为空。"},
      {"createPortPlan", [&](R& r) { return r.createPortPlanNow(withPortPlan(plan1, [](auto& p) { p.id = "x"; p.name = ""; })); },
       "请填写端口规划名称。"},
      {"createPortPlan",
       [&](R& r) { return r.createPortPlanNow(withPortPlan(plan1, [](auto& p) { p.id = "x"; p.namespace_ = "Prod"; })); },
       "请选择一个已管理的命名空间。"},
      {"createPortPlan",
       [&](R& r) { return r.createPortPlanNow(withPortPlan(plan1, [](auto& p) { p.id = "x"; p.startPort = 0; })); },
       "端口范围必须在 1-65535 内，且起始端口不能大于结束端口。"},
      {"createPortPlan",
       [&](R& r) {
         // Both ends of a range are inclusive: 10002-10100 shares the single port 10002 with
         // 10000-10002, and that is enough to overlap.
         return r.createPortPlanNow(withPortPlan(plan1, [](auto& p) { p.id = "x"; p.startPort = 10002; p.endPort = 10100; }));
       },
       "同一命名空间下的端口规划不能重叠。"},
      {"createPortPlan",
       [&](R& r) { return r.createPortPlanNow(withPortPlan(plan1, [](auto& p) { p.namespace_ = "dev"; })); },
       "端口规划 ID 已存在。"},
      {"updatePortPlan", [&](R& r) { return r.updatePortPlanNow("nope", withPortPlan(plan1, [](auto& p) { p.id = "nope"; })); },
       "端口规划不存在或已被删除。"},
      {"updatePortPlan", [&](R& r) { return r.updatePortPlanNow("plan-1", withPortPlan(plan1, [](auto& p) { p.id = "x"; })); },
       "端口规划 ID 不匹配。"},
      {"updatePortPlan",
       [&](R& r) { return r.updatePortPlanNow("plan-1", withPortPlan(plan1, [](auto& p) { p.namespace_ = "dev"; })); },
       "规划中已有端口分配到其他命名空间的主机，不能直接修改命名空间。"},
      {"updatePortPlan",
       [&](R& r) { return r.updatePortPlanNow("plan-1", withPortPlan(plan1, [](auto& p) { p.startPort = 10001; })); },
       "规划中已有已分配端口，不能将范围或协议改到不包含它们的状态。"},
      {"deletePortPlan", [](R& r) { return r.deletePortPlanNow("nope"); }, "端口规划不存在或已被删除。"},
      {"deletePortPlan", [](R& r) { return r.deletePortPlanNow("plan-1"); },
       "该规划已有 1 个已分配端口，请先释放或改为手工端口。"},
      // Redis plans
      {"createRedisDatabasePlan",
       [&](R& r) { return r.createRedisDatabasePlanNow(withRedisPlan(rplan1, [](auto& p) { p.id = ""; })); },
       "Redis DB 规划 ID 不能为空。"},
      {"createRedisDatabasePlan",
       [&](R& r) { return r.createRedisDatabasePlanNow(withRedisPlan(rplan1, [](auto& p) { p.id = "x"; p.name = " "; })); },
       "请填写 Redis DB 规划名称。"},
      {"createRedisDatabasePlan",
       [&](R& r) { return r.createRedisDatabasePlanNow(withRedisPlan(rplan1, [](auto& p) { p.id = "x"; p.hostId = "host-x"; })); },
       "请选择一台已登记的主机。"},
      {"createRedisDatabasePlan",
       [&](R& r) {
         // 5 and 4 are both within 0-1023, so only their order is wrong.
         return r.createRedisDatabasePlanNow(withRedisPlan(rplan1, [](auto& p) { p.id = "x"; p.startDatabase = 5; p.endDatabase = 4; }));
       },
       "Redis DB 范围必须在 0-1023 内，且起始编号不能大于结束编号。"},
      {"createRedisDatabasePlan",
       [&](R& r) {
         // 3-9 meets the existing 0-3 in DB 3 alone, the smallest possible overlap.
         return r.createRedisDatabasePlanNow(withRedisPlan(rplan1, [](auto& p) { p.id = "x"; p.startDatabase = 3; p.endDatabase = 9; }));
       },
       "同一主机上的 Redis DB 规划不能重叠。"},
      {"createRedisDatabasePlan",
       [&](R& r) { return r.createRedisDatabasePlanNow(withRedisPlan(rplan1, [](auto& p) { p.hostId = "host-b"; })); },
       "Redis DB 规划 ID 已存在。"},
      {"updateRedisDatabasePlan",
       [&](R& r) { return r.updateRedisDatabasePlanNow("nope", withRedisPlan(rplan1, [](auto& p) { p.id = "nope"; })); },
       "Redis DB 规划不存在或已被删除。"},
      {"updateRedisDatabasePlan",
       [&](R& r) { return r.updateRedisDatabasePlanNow("rplan-1", withRedisPlan(rplan1, [](auto& p) { p.id = "x"; })); },
       "Redis DB 规划 ID 不匹配。"},
      {"updateRedisDatabasePlan",
       [&](R& r) { return r.updateRedisDatabasePlanNow("rplan-1", withRedisPlan(rplan1, [](auto& p) { p.hostId = "host-b"; })); },
       "规划中已有已分配 Redis DB，不能将主机或范围改到不包含它们的状态。"},
      {"updateRedisDatabasePlan",
       [&](R& r) { return r.updateRedisDatabasePlanNow("rplan-1", withRedisPlan(rplan1, [](auto& p) { p.startDatabase = 1; })); },
       "规划中已有已分配 Redis DB，不能将主机或范围改到不包含它们的状态。"},
      {"deleteRedisDatabasePlan", [](R& r) { return r.deleteRedisDatabasePlanNow("nope"); }, "Redis DB 规划不存在或已被删除。"},
      {"deleteRedisDatabasePlan", [](R& r) { return r.deleteRedisDatabasePlanNow("rplan-1"); },
       "该规划已有 1 个已分配 Redis DB，请先释放。"},
      // allocation
      {"allocatePort", [](R& r) { return r.allocatePortNow("host-a", "", "plan-x", {}, Strategy::sequential).error; },
       "请选择有效的端口规划。"},
      {"allocatePort", [](R& r) { return r.allocatePortNow("host-x", "", "", 80, Strategy::sequential).error; },
       "请选择一台已登记的主机。"},
      {"allocatePort", [](R& r) { return r.allocatePortNow("host-c", "", "plan-1", {}, Strategy::sequential).error; },
       "主机必须属于端口规划所在的命名空间。"},
      {"allocatePort", [](R& r) { return r.allocatePortNow("host-a", "", "", 65536, Strategy::sequential).error; },
       "指定端口必须在 1-65535 之间。"},
      {"allocatePort", [](R& r) { return r.allocatePortNow("host-a", "", "", {}, Strategy::sequential).error; },
       "未选择端口规划时，请指定端口。"},
      {"allocatePort", [](R& r) { return r.allocatePortNow("host-a", "", "plan-1", 10003, Strategy::sequential).error; },
       "指定端口必须位于规划范围 10000-10002 内。"},
      {"allocatePort", [](R& r) { return r.allocatePortNow("host-b", "", "plan-1", {}, Strategy::random).error; },
       "该命名空间在此端口规划内没有可分配端口。",
       [](const WorkspaceState& s) {
         // Host B itself holds only 10001, yet the plan is full for it: a port from a plan must be
         // free in the whole namespace, and A holds 10000 and 10002. These ports have no planId,
         // so ports entered by hand count as taken too.
         return s.copyWith({.resourcePorts = makeSharedList<ResourcePort>(
                                {port("1", "host-a", 10000), port("2", "host-b", 10001), port("3", "host-a", 10002)})});
       }},
      {"allocatePort", [](R& r) { return r.allocatePortNow("host-a", "", "", 8080, Strategy::sequential).error; },
       "该主机上的 8080 已被占用。"},
      {"allocatePort", [](R& r) { return r.allocatePortNow("host-b", "", "plan-1", 10000, Strategy::sequential).error; },
       "该命名空间中的 10000 已被占用。"},
      {"allocateRedisDatabase", [](R& r) { return r.allocateRedisDatabaseNow("", "nope", {}, Strategy::sequential).error; },
       "请选择有效的 Redis DB 规划。"},
      {"allocateRedisDatabase", [](R& r) { return r.allocateRedisDatabaseNow("", "orphan", {}, Strategy::sequential).error; },
       "规划关联的主机不存在。",
       [](const WorkspaceState& s) {
         // Replaces the plans with one whose host isn't registered, a state that
         // createRedisDatabasePlan refuses to create.
         return s.copyWith({.resourceRedisDatabasePlans = makeSharedList<ResourceRedisDatabasePlan>(
                                {{"orphan", "host-gone", "o", 0, 3, "", "", ""}})});
       }},
      {"allocateRedisDatabase", [](R& r) { return r.allocateRedisDatabaseNow("", "rplan-1", 4, Strategy::sequential).error; },
       "指定 DB 编号必须位于规划范围 0-3 内。"},
      {"allocateRedisDatabase", [](R& r) { return r.allocateRedisDatabaseNow("", "rplan-1", 0, Strategy::sequential).error; },
       "该主机上的 Redis DB 0 已被占用。"},
      {"allocateRedisDatabase", [](R& r) { return r.allocateRedisDatabaseNow("", "rplan-1", {}, Strategy::random).error; },
       "该主机在此 Redis DB 规划内没有可分配编号。",
       [](const WorkspaceState& s) {
         // DBs 0 and 1 belong to another plan but are on the same host. Numbers are counted as
         // taken per host, not per plan, so all of 0-3 is used up.
         return s.copyWith({.resourceRedisDatabaseUsages = makeSharedList<ResourceRedisDatabaseUsage>(
                                {{"1", "other", "host-a", 0, "", "", ""}, {"2", "other", "host-a", 1, "", "", ""},
                                 {"3", "rplan-1", "host-a", 2, "", "", ""}, {"4", "rplan-1", "host-a", 3, "", "", ""}})});
       }},
      {"releaseRedisDatabase", [](R& r) { return r.releaseRedisDatabaseNow("nope"); },
       "Redis DB 使用记录不存在或已被释放。"},
  };
  for (const Row& row : rows) {
    // This copy shares its lists with the installed state, which keeps their addresses valid for
    // the identity check below.
    const WorkspaceState start = row.setUp ? row.setUp(fixture()) : fixture();
    setControllerState(*controller, start);
    // Read after the fixture is installed, so nothing the installation causes is charged to the
    // refused call.
    const int writesBefore = writes();
    const int notificationsBefore = notifications;
    // A call that succeeds returns nullopt, which never equals a text, so an accepted input fails
    // here as well.
    EXPECT_EQ(row.run(*actions), row.text) << row.operation << " " << row.text.toStdString();
    EXPECT_EQ(lists(state()), lists(start)) << row.operation;
    // The filter is a plain string outside the compared lists, so it needs its own check.
    EXPECT_EQ(state().resourceNamespace, start.resourceNamespace) << row.operation;
    EXPECT_EQ(notifications, notificationsBefore) << row.operation;
    // Waits for the chain again, so a write that was merely queued by the refused call would still
    // be noticed.
    EXPECT_EQ(writes(), writesBefore) << row.operation;
  }
}

// The steps build on each other: every block starts from the names and the filter that the one
// before left behind.
TEST_F(ResourceActionsTest, NamespaceRenamesCreatesDeletesAndReorders) {
  // Renaming prod to Prod (a change of case) rewrites hosts and plans that
  // name "prod" exactly, keeps their other fields and moves the filter.
  ASSERT_EQ(actions->updateNamespaceNow("ns-prod", {"ns-prod", "Prod", "", "2026-03-01 10:00"}), std::nullopt);
  EXPECT_EQ(namesOf(state()), (QStringList{"Prod", "dev"}));
  EXPECT_EQ((*state().resourceHosts)[0], (ResourceHost{"host-a", "Prod", "A", {}, "", "", ""}));
  // Host C names dev, so the rename must pass it by.
  EXPECT_EQ((*state().resourceHosts)[2].namespace_, QStringLiteral("dev"));
  EXPECT_EQ((*state().resourcePortPlans)[0].namespace_, QStringLiteral("Prod"));
  EXPECT_EQ(state().resourceNamespace, QStringLiteral("Prod"));
  // The namespace, its hosts, its plans and the filter reach the disk in one write, so no
  // half-renamed state is stored between them.
  EXPECT_EQ(writes(), 1);

  // Saving the unchanged name keeps hosts and plans as the same lists.
  const WorkspaceState before = state();
  ASSERT_EQ(actions->updateNamespaceNow("ns-prod", {"ns-prod", "Prod", "", ""}), std::nullopt);
  // Compares addresses, not contents: with no rename to carry over, the hosts and plans aren't
  // rebuilt, while the namespace list is, because its entry was saved.
  EXPECT_EQ(state().resourceHosts.get(), before.resourceHosts.get());
  EXPECT_EQ(state().resourcePortPlans.get(), before.resourcePortPlans.get());
  EXPECT_NE(state().resourceNamespaces.get(), before.resourceNamespaces.get());

  // "prod" is now taken in any case; a blank name is "默认" and becomes the filter.
  EXPECT_EQ(actions->createNamespaceNow({"ns-x", "prod", "", ""}), QStringLiteral("命名空间名称已存在。"));
  ASSERT_EQ(actions->createNamespaceNow({"ns-def", "   ", "c", "c"}), std::nullopt);
  EXPECT_EQ(namesOf(state()), (QStringList{"Prod", "dev", "默认"}));
  EXPECT_EQ(state().resourceNamespace, QStringLiteral("默认"));
  // The empty name also turns into 默认, so it collides with the namespace created just above.
  EXPECT_EQ(actions->createNamespaceNow({"ns-def2", "", "", ""}), QStringLiteral("命名空间名称已存在。"));

  // Deleting the filtered namespace moves the filter to the first one left;
  // deleting another keeps it; the namespace's position goes.
  ASSERT_EQ(actions->deleteNamespaceNow("ns-def"), std::nullopt);
  EXPECT_EQ(state().resourceNamespace, QStringLiteral("Prod"));
  actions->setResourceNamespace(QStringLiteral("Prod"));
  ASSERT_EQ(actions->createNamespaceNow({"ns-qa", "qa", "", ""}), std::nullopt);
  // Creating qa moved the filter to it. The filter is set back so that the next deletion removes a
  // namespace that isn't the filtered one.
  actions->setResourceNamespace(QStringLiteral("Prod"));
  ASSERT_EQ(actions->deleteNamespaceNow("ns-qa"), std::nullopt);
  EXPECT_EQ(state().resourceNamespace, QStringLiteral("Prod"));
  // Removes host C, because dev can't be deleted while a host names it. The remaining host uses
  // the new spelling Prod.
  setControllerState(*controller, state().copyWith({.resourceHosts = makeSharedList<ResourceHost>({host("host-a", "Prod", "A")})}));
  actions->setResourceNamespace(QStringLiteral("dev"));
  ASSERT_EQ(actions->deleteNamespaceNow("ns-dev"), std::nullopt);
  EXPECT_EQ(state().resourceNamespace, QStringLiteral("Prod"));
  EXPECT_FALSE(topologyKeys(state()).contains("namespace:ns-dev"));
}

TEST_F(ResourceActionsTest, ReorderKeepsEveryNamespace) {
  setControllerState(*controller, fixture().copyWith({.resourceNamespaces = makeSharedList<ResourceNamespace>(
                                                          {{"a", "A", "", ""}, {"b", "B", "", ""}, {"c", "C", "", ""}})}));
  struct Case {
    QStringList ids;
    QStringList order;
  };
  // IDs found in the request come first in the order given, and namespaces not mentioned follow in
  // their current order, so no request can lose one.
  const std::vector<Case> cases{
      {{"b", "c", "a"}, {"B", "C", "A"}},
      {{"x", "c"}, {"C", "A", "B"}},          // unknown id skipped, rest in old order
      {{"b", "b", "a"}, {"B", "A", "C"}},     // repeated id skipped
      {{}, {"A", "B", "C"}},                  // empty list: old order
  };
  for (const Case& c : cases) {
    // Restores A, B, C before each case. Without it the second case would start from B, C, A and
    // give C, B, A instead of the expected C, A, B.
    setControllerState(*controller, state().copyWith({.resourceNamespaces = makeSharedList<ResourceNamespace>(
                                                          {{"a", "A", "", ""}, {"b", "B", "", ""}, {"c", "C", "", ""}})}));
    ASSERT_EQ(actions->reorderNamespacesNow(c.ids), std::nullopt) << c.ids.join(',').toStdString();
    EXPECT_EQ(namesOf(state()), c.order) << c.ids.join(',').toStdString();
  }
}

// Host-a owns entries in several collections, so its deletion has to remove all of them while the
// entries of the other hosts stay.
TEST_F(ResourceActionsTest, HostsKeepTheirSpellingAndTheirDeleteCascades) {
  // A host may name "PROD" while the managed namespace is "prod".
  ASSERT_EQ(actions->createHostNow({" host-d ", "PROD", "  db \u3000 01 ", {"a", " a ", "", "b"}, " n ", "c", "u"}),
            std::nullopt);
  // Shows the clean-up of input: ends are trimmed, a run of spaces inside the name, the wide
  // U+3000 included, becomes one space, and tags are trimmed, then empty and repeated ones
  // dropped. The namespace keeps its capitals.
  EXPECT_EQ(state().resourceHosts->back(), (ResourceHost{"host-d", "PROD", "db 01", {"a", "b"}, "n", "c", "u"}));
  // An update keeps the ports the host holds from plans of its old namespace.
  ASSERT_EQ(actions->updateHostNow("host-a", host("host-a", "dev", "A")), std::nullopt);
  // Port 10000 stays tied to plan-1 in prod although its host is now in dev. Creating a port in
  // that combination would be refused, so moving a host is the case where the two may differ.
  EXPECT_EQ((*state().resourcePorts)[0].planId, QStringLiteral("plan-1"));

  const WorkspaceState before = state();
  ASSERT_EQ(actions->deleteHostNow("host-a"), std::nullopt);
  // A reference to the live state, while before is a copy that keeps the old lists for the
  // identity checks.
  const WorkspaceState& after = state();
  // Four hosts after host-d was added, less host-a.
  EXPECT_EQ(after.resourceHosts->size(), 3u);
  // Both fixture ports were on host-a, the one from the plan as well as the one entered by hand.
  EXPECT_TRUE(after.resourcePorts->empty());
  EXPECT_TRUE(after.resourceRedisDatabasePlans->empty());
  EXPECT_TRUE(after.resourceRedisDatabaseUsages->empty());
  ASSERT_EQ(after.resources->size(), 1u);
  EXPECT_EQ(after.resources->front().id, QStringLiteral("r-b"));
  // The positions of the deleted port and resource go along with that of the host itself;
  // otherwise they would refer to nodes that no longer exist.
  EXPECT_EQ(topologyKeys(after), (QStringList{"host:host-b", "namespace:ns-dev"}));
  EXPECT_EQ(after.resourcePortPlans.get(), before.resourcePortPlans.get());  // plans are kept
  EXPECT_EQ(after.resourceNamespaces.get(), before.resourceNamespaces.get());
}

TEST_F(ResourceActionsTest, PortsPlansAndTheirUpdates) {
  // 8080 on another host is fine; a plan may widen but not shrink past its ports.
  ASSERT_EQ(actions->createPortNow(port("p-b", "host-b", 8080)), std::nullopt);
  // The port() helper sets no protocol, and the stored port still has one.
  EXPECT_EQ(state().resourcePorts->back().protocol, QStringLiteral("TCP"));
  // The range 9000-10099 still contains the allocated port 10000, so the update is accepted. The
  // requested UDP isn't kept: the stored plan says TCP.
  ResourcePortPlan plan{"plan-1", "prod", "web", 9000, 10099, "UDP", "", "", ""};
  ASSERT_EQ(actions->updatePortPlanNow("plan-1", plan), std::nullopt);
  EXPECT_EQ(state().resourcePortPlans->front().protocol, QStringLiteral("TCP"));
  // 9000-9999 would leave out port 10000, which p-plan still holds.
  plan.endPort = 9999;
  EXPECT_EQ(actions->updatePortPlanNow("plan-1", plan),
            QStringLiteral("规划中已有已分配端口，不能将范围或协议改到不包含它们的状态。"));
  // The plan can be deleted only after its allocated port is gone, so this step has to come before
  // deletePortPlanNow.
  ASSERT_EQ(actions->deletePortNow("p-plan"), std::nullopt);
  ASSERT_EQ(actions->deletePortNow("p-8080"), std::nullopt);
  EXPECT_FALSE(topologyKeys(state()).contains("port:p-8080"));
  ASSERT_EQ(actions->deletePortPlanNow("plan-1"), std::nullopt);
  EXPECT_TRUE(state().resourcePortPlans->empty());
  // The same order holds for Redis: release the usage first, then delete its plan.
  ASSERT_EQ(actions->releaseRedisDatabaseNow("u-1"), std::nullopt);
  EXPECT_EQ(actions->releaseRedisDatabaseNow("u-1"), QStringLiteral("Redis DB 使用记录不存在或已被释放。"));
  ASSERT_EQ(actions->deleteRedisDatabasePlanNow("rplan-1"), std::nullopt);
}

TEST_F(ResourceActionsTest, FilterAlwaysPersistsSectionOnlyWhenItChanges) {
  const WorkspaceState before = state();
  int w = writes();
  // After trimming, the value equals the current filter, and a write is still expected.
  actions->setResourceNamespace(QStringLiteral(" prod "));
  EXPECT_EQ(writes(), w + 1);
  EXPECT_EQ(state().resourceNamespace, QStringLiteral("prod"));
  EXPECT_EQ(lists(state()), lists(before));
  // The filter must match a managed name exactly. PROD doesn't match prod, so it falls back to 全部,
  // even though the check for duplicate names ignores case.
  actions->setResourceNamespace(QStringLiteral("PROD"));
  EXPECT_EQ(state().resourceNamespace, QStringLiteral("全部"));

  // Read again, because the calls above have added writes of their own.
  w = writes();
  // A padded name and a blank one are both expected to cause no write. The count is a total, so
  // one check after the two calls covers both.
  actions->setManagementSection(QStringLiteral(" hosts "));
  actions->setManagementSection(QStringLiteral("  "));
  EXPECT_EQ(writes(), w);
  // The section name isn't held against a list of known ones: an arbitrary word is stored once
  // trimmed.
  actions->setResourceManagementSection(QStringLiteral(" whatever "));
  EXPECT_EQ(state().resourceManagementSection, QStringLiteral("whatever"));
  EXPECT_EQ(writes(), w + 1);
}

TEST_F(ResourceActionsTest, AnAllocationIsStoredInTheStepThatChoseIt) {
  // A listener that allocates again while the first allocation is being
  // applied (as a redraw could) sees the first one's port.
  std::vector<std::int64_t> nested;
  // The nested allocation signals a change too. The flag is set before that call, so the listener
  // returns at once the second time instead of calling itself again.
  bool once = false;
  QObject::connect(controller.get(), &WorkspaceController::changed, [&] {
    if (once) return;
    once = true;
    // Asks for another host on purpose. Plan ports are unique across the namespace, so host-b must
    // still skip the port just given to host-a.
    const auto r = actions->allocatePortNow("host-b", "", "plan-1", {}, Strategy::sequential);
    // Inside a lambda this returns from the lambda only. The list then stays empty, and the
    // comparison after the outer call fails.
    ASSERT_TRUE(r.port);
    nested.push_back(r.port->port);
  });
  const auto first = actions->allocatePortNow("host-a", "", "plan-1", {}, Strategy::sequential);
  ASSERT_TRUE(first.port);
  // 10000 is taken by the fixture, so the first call gets 10001, and the nested call must not
  // alter the result it returns.
  EXPECT_EQ(first.port->port, 10001);
  // If the signal came before the first port was stored, the nested call would find 10001 free and
  // pick it too.
  EXPECT_EQ(nested, std::vector<std::int64_t>{10002});
  EXPECT_TRUE(first.port->id.startsWith("resource-port-"));
  // The two fixture ports plus the outer and the nested allocation.
  EXPECT_EQ(state().resourcePorts->size(), 4u);

  // This variant returns a future, and result() waits for it. DB 0 is in use, so the sequential
  // choice is 1.
  const auto db = actions->allocateRedisDatabase("note", "rplan-1", {}, Strategy::sequential).result();
  ASSERT_TRUE(db.usage);
  EXPECT_EQ(db.usage->database, 1);
  EXPECT_TRUE(db.usage->id.startsWith("redis-db-"));
}

// Two allocations started back to back on a real data root: different
// numbers, both in resources.json; the filter alone never rewrites it.
TEST(ResourceActionsOnDisk, AllocationsAndTheFilterReachTheRightFiles) {
  // Declared first so that it is destroyed last, after the controller that works inside the
  // directory.
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const QString root = dir.file("data");
  // The store and the gateway are given the same root, before anything is loaded from it.
  WorkspaceStore::configureRoot(root);
  WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
  QFuture<void> load = controller.load();
  // Limits the wait for loading to 30 seconds. Events are processed meanwhile, in slices of up to
  // 20 ms, so work that load() hands to this thread can run; a plain blocking wait would hold it
  // up.
  QElapsedTimer timer;
  timer.start();
  while (!load.isFinished() && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(controller.loadSucceeded());
  WorkspaceControllerResources actions(controller);
  // Takes the name from the loaded state instead of assuming one, since the host and the plan must
  // name a managed namespace. Needs at least one namespace after loading.
  const QString nsName = controller.state().resourceNamespaces->front().name;
  ASSERT_EQ(actions.createHostNow({"host-a", nsName, "A", {}, "", "", ""}), std::nullopt);
  ASSERT_EQ(actions.createPortPlanNow({"plan-1", nsName, "web", 20000, 20009, "TCP", "", "", ""}), std::nullopt);

  // Both calls are made before either result is read, so the second choice from 20000-20009 has to
  // take the first into account without the caller waiting in between.
  QFuture<ResourcePortAllocationResult> one = actions.allocatePort("host-a", "", "plan-1", {}, Strategy::random);
  QFuture<ResourcePortAllocationResult> two = actions.allocatePort("host-a", "", "plan-1", {}, Strategy::random);
  ASSERT_TRUE(one.result().port && two.result().port);
  EXPECT_NE(one.result().port->port, two.result().port->port);
  // The file can be compared only once the queued writes are done.
  controller.persistChain().waitForFinished();
  const QString file = ResourcesModuleStorage::resourcesFile(root);
  // Reads the file directly, without the controller, so the checks below see what was stored and
  // not what is in memory. The ports are expected in the order of allocation.
  const ResourceCollections stored = ResourcesModuleStorage::read(root, {});
  ASSERT_EQ(stored.ports.size(), 2u);
  EXPECT_EQ(stored.ports[0].port, one.result().port->port);
  EXPECT_EQ(stored.ports[1].port, two.result().port->port);

  // Taken once the chain is empty, so a late write from the allocations can't change it
  // afterwards.
  const qint64 mtime = mtimeNs(file);
  // Puts some distance between the earlier write and any later one, so that a rewrite would show
  // as a different time even where file times are coarse.
  QThread::msleep(20);
  actions.setResourceNamespace(nsName);
  actions.setResourceNamespace(nsName);  // the same value persists again
  controller.persistChain().waitForFinished();
  // Searches the raw text, so the test depends on the JSON layout with one space after the colon.
  EXPECT_TRUE(readText(root + "/settings/ui_state.json").contains("\"resourceNamespace\": \"" + nsName + "\""));
  // The filter was written twice, yet the inventory file keeps its time, which shows that the two
  // are stored separately.
  EXPECT_EQ(mtimeNs(file), mtime);
}
