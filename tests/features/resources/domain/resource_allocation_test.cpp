/*
 * Runs allocateResourcePort and allocateResourceRedisDatabase against small in-memory inventories
 * and checks which number they pick, which strategy they record and which message they refuse
 * with. Each call gets the existing records, the hosts, the plans, a request, a stamp and a random
 * source, and returns an outcome: the new record or an error, plus the full list with the new
 * record added. The stamp supplies the id and time, and the random source can be scripted, so
 * exact results can be compared. The refusal texts are matched literally, so rewording one in the
 * allocator breaks these tests.
 */
#include "features/resources/domain/resource_allocation.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Plan 10000-10002 in prod; hosts A and B in prod, C in dev; 10000 on A,
// 10001 on B, 8080 on B; a Redis plan 0-3 on A and another plan's usage of
// DB 0 on A.
struct Inventory {
  // host-c exists so that a prod plan can be requested for a host in the wrong namespace.
  std::vector<ResourceHost> hosts{{"host-a", "prod", "A", {}, "", "", ""},
                                  {"host-b", "prod", "B", {}, "", "", ""},
                                  {"host-c", "dev", "C", {}, "", "", ""}};
  // Three numbers wide, with 10000 and 10001 taken by p1 and p2 below, so 10002 is the one answer
  // for both strategies. Widening the range would make the random case unpredictable.
  std::vector<ResourcePortPlan> plans{{"plan-1", "prod", "web", 10000, 10002, "TCP", "", "", ""}};
  std::vector<ResourcePort> ports{port("p1", "host-a", 10000, "plan-1"), port("p2", "host-b", 10001, "plan-1"),
                                  port("p3", "host-b", 8080, "")};
  // rplan-gone points at host-x, which is absent from hosts, to reach the missing-host refusal.
  std::vector<ResourceRedisDatabasePlan> redisPlans{{"rplan-1", "host-a", "cache", 0, 3, "", "", ""},
                                                    {"rplan-2", "host-a", "queue", 4, 7, "", "", ""},
                                                    {"rplan-gone", "host-x", "orphan", 0, 3, "", "", ""}};
  // DB 0 lies outside rplan-2's own range 4-7 but inside rplan-1's 0-3, so it shows that occupancy
  // is judged by host and not by plan.
  std::vector<ResourceRedisDatabaseUsage> usages{{"u1", "rplan-2", "host-a", 0, "sequential", "", ""}};

  // Sets just the fields that decide occupancy and plan membership; the others keep ResourcePort's
  // defaults.
  static ResourcePort port(const char* id, const char* host, std::int64_t number, const char* plan) {
    ResourcePort p;
    p.id = id;
    p.hostId = host;
    p.port = number;
    p.planId = plan;
    return p;
  }
};

// Shared by every port allocation here, so each new port gets this same id and time, and whole
// records can be compared.
const ResourceAllocationStamp kStamp{QStringLiteral("resource-port-7"), QStringLiteral("2026-03-01 09:30")};

// Tests that need a predictable draw pass their own source; the others use the real one.
ResourcePortAllocationOutcome allocate(const Inventory& inv, ResourcePortAllocationRequest request,
                                       const ResourceRandomSource& random = freshResourceRandomSource()) {
  return allocateResourcePort(inv.ports, inv.hosts, inv.plans, request, kStamp, random);
}

using Strategy = ResourcePortAllocationStrategy;

}  // namespace

TEST(ResourceAllocation, PortAllocationsFromTheEdgeCases) {
  // A case expects either a port or an error. For refusals the strategy stays blank and is not
  // compared, because the loop moves on first.
  struct Case {
    const char* what;
    ResourcePortAllocationRequest request;
    std::optional<std::int64_t> port;
    std::optional<QString> error;
    QString strategy;
  };
  // With a plan, a number is taken if any host of the namespace uses it: 10001 sits on host-b yet
  // is refused for host-a. Without a plan only the chosen host counts, so 8080 is free on host-a
  // and taken on host-b. An explicit number is recorded as "specified" whatever strategy was asked
  // for. Port 65536 with plan-1 gets the 1-65535 message, so that check comes before the plan
  // range check.
  const std::vector<Case> cases{
      {"sequential takes the lowest free", {"host-a", "n", "plan-1", {}, Strategy::sequential}, 10002, {}, "sequential"},
      {"random has one candidate", {"host-a", "n", "plan-1", {}, Strategy::random}, 10002, {}, "random"},
      {"taken in the namespace", {"host-a", "", "plan-1", 10001, Strategy::sequential}, {},
       QStringLiteral("该命名空间中的 10001 已被占用。"), ""},
      {"requested is specified", {"host-a", "", "plan-1", 10002, Strategy::random}, 10002, {}, "specified"},
      {"outside the plan", {"host-a", "", "plan-1", 9999, Strategy::sequential}, {},
       QStringLiteral("指定端口必须位于规划范围 10000-10002 内。"), ""},
      {"free on A although B uses it", {"host-a", "", "", 8080, Strategy::sequential}, 8080, {}, "specified"},
      {"taken on the host", {"host-b", "", "", 8080, Strategy::sequential}, {},
       QStringLiteral("该主机上的 8080 已被占用。"), ""},
      {"blank plan id is no plan", {"host-a", "", "   ", 8080, Strategy::sequential}, 8080, {}, "specified"},
      {"blank plan id without a port", {"host-a", "", "  ", {}, Strategy::sequential}, {},
       QStringLiteral("未选择端口规划时，请指定端口。"), ""},
      {"unknown plan", {"host-a", "", "plan-x", {}, Strategy::sequential}, {}, QStringLiteral("请选择有效的端口规划。"), ""},
      {"unknown host", {"host-x", "", "plan-1", {}, Strategy::sequential}, {}, QStringLiteral("请选择一台已登记的主机。"), ""},
      {"host id is not trimmed", {" host-a", "", "", 80, Strategy::sequential}, {}, QStringLiteral("请选择一台已登记的主机。"), ""},
      {"host of another namespace", {"host-c", "", "plan-1", {}, Strategy::sequential}, {},
       QStringLiteral("主机必须属于端口规划所在的命名空间。"), ""},
      {"port 0", {"host-a", "", "", 0, Strategy::sequential}, {}, QStringLiteral("指定端口必须在 1-65535 之间。"), ""},
      {"port 65536", {"host-a", "", "plan-1", 65536, Strategy::sequential}, {}, QStringLiteral("指定端口必须在 1-65535 之间。"), ""},
  };
  // Const and shared by all cases: allocation returns a new list and leaves this one alone, so the
  // order of cases does not matter.
  const Inventory inv;
  for (const Case& c : cases) {
    const ResourcePortAllocationOutcome out = allocate(inv, c.request);
    EXPECT_EQ(out.result.error, c.error) << c.what;
    // A refusal returns an empty list, not a copy of the existing ports, so callers must look at
    // the result before storing the list.
    if (!c.port) {
      EXPECT_FALSE(out.result.port) << c.what;
      EXPECT_TRUE(out.ports.empty()) << c.what;
      continue;
    }
    ASSERT_TRUE(out.result.port) << c.what;
    const ResourcePort& p = *out.result.port;
    EXPECT_EQ(p.port, *c.port) << c.what;
    EXPECT_EQ(p.allocationStrategy, c.strategy) << c.what;
    // Three existing ports plus the new one, which is appended last.
    ASSERT_EQ(out.ports.size(), inv.ports.size() + 1) << c.what;
    EXPECT_EQ(out.ports.back(), p) << c.what;
  }
}

TEST(ResourceAllocation, TheNewPortRecordCarriesStampPlanAndUntrimmedNote) {
  const Inventory inv;
  const ResourcePort p = *allocate(inv, {"host-a", "  note  ", "plan-1", {}, Strategy::sequential}).result.port;
  EXPECT_EQ(p, (ResourcePort{"resource-port-7", "host-a", "TCP", 10002, "", "", "", "plan-1", "sequential",
                             "2026-03-01 09:30", "", "  note  "}));
  // Random is requested, but the explicit 443 wins and no plan is recorded.
  const ResourcePort manual = *allocate(inv, {"host-a", "", "", 443, Strategy::random}).result.port;
  EXPECT_EQ(manual.planId, QString());
  EXPECT_EQ(manual.allocationStrategy, QStringLiteral("specified"));
}

TEST(ResourceAllocation, AnExhaustedPlanRefuses) {
  Inventory inv;
  inv.ports.push_back(Inventory::port("p4", "host-b", 10002, ""));  // entered by hand, still taken
  // 10000, 10001 and 10002 are now all in use within prod, so neither strategy has a candidate
  // left.
  EXPECT_EQ(allocate(inv, {"host-a", "", "plan-1", {}, Strategy::sequential}).result.error,
            QStringLiteral("该命名空间在此端口规划内没有可分配端口。"));
  EXPECT_EQ(allocate(inv, {"host-a", "", "plan-1", {}, Strategy::random}).result.error,
            QStringLiteral("该命名空间在此端口规划内没有可分配端口。"));
}

TEST(ResourceAllocation, RandomDrawsAnIndexOverTheAscendingFreeNumbers) {
  Inventory inv;
  inv.plans = {{"wide", "prod", "wide", 20000, 20009, "TCP", "", "", ""}};
  // Taken in the namespace: 20001, 20004 (host B) and 20007 (host A); 20002
  // is used on host C of another namespace and so stays free here.
  inv.ports = {Inventory::port("a", "host-b", 20001, ""), Inventory::port("b", "host-b", 20004, "wide"),
               Inventory::port("c", "host-a", 20007, ""), Inventory::port("d", "host-c", 20002, "")};
  const std::vector<std::int64_t> free{20000, 20002, 20003, 20005, 20006, 20008, 20009};
  // The scripted source returns i, so each pass must yield the i-th free number. For i = 1 that is
  // 20002, since 20001 is skipped, and the source is told a highest index of 6 for the seven
  // candidates.
  for (std::size_t i = 0; i < free.size(); ++i) {
    std::vector<std::size_t> draws;
    const ResourceRandomSource source = [&](std::size_t maxIndex) {
      draws.push_back(maxIndex);
      return i;
    };
    const auto out = allocate(inv, {"host-a", "", "wide", {}, Strategy::random}, source);
    ASSERT_TRUE(out.result.port);
    EXPECT_EQ(out.result.port->port, free[i]);
    EXPECT_EQ(draws, std::vector<std::size_t>{free.size() - 1});  // one draw over 0..count-1
  }
  // The real source: always a free number, and over many draws every one.
  std::set<std::int64_t> seen;
  // With seven candidates, 400 even draws miss one with negligible probability, so the full-set
  // comparison below is stable in practice.
  for (int n = 0; n < 400; ++n) {
    const auto out = allocate(inv, {"host-a", "", "wide", {}, Strategy::random});
    ASSERT_TRUE(out.result.port);
    seen.insert(out.result.port->port);
  }
  EXPECT_EQ(seen, std::set<std::int64_t>(free.begin(), free.end()));
}

TEST(ResourceAllocation, APlanReachingOutsideThePortRangeHandsOutOnlyValidPorts) {
  // Kept on read (ranges are not checked there); port 0 would be dropped by
  // the next read, so it is never handed out.
  Inventory inv;
  // The plan covers 0 and 1; the lowest number in it, 0, is passed over and 1 is returned.
  inv.plans = {{"old", "prod", "old", 0, 1, "TCP", "", "", ""}};
  inv.ports.clear();
  EXPECT_EQ(allocate(inv, {"host-a", "", "old", {}, Strategy::sequential}).result.port->port, 1);
  // With 1 taken, just 0 remains in the plan, and that counts as exhausted.
  inv.ports = {Inventory::port("x", "host-a", 1, "old")};
  EXPECT_EQ(allocate(inv, {"host-a", "", "old", {}, Strategy::random}).result.error,
            QStringLiteral("该命名空间在此端口规划内没有可分配端口。"));
}

TEST(ResourceAllocation, RedisNumbersFromThePlansHost) {
  const Inventory inv;
  const ResourceAllocationStamp stamp{QStringLiteral("redis-db-9"), QStringLiteral("2026-03-01 09:30")};
  // The usages are a parameter so that the last check can pass a fuller list; hosts and plans stay
  // fixed.
  auto allocateDb = [&](ResourceRedisDatabaseAllocationRequest request, const std::vector<ResourceRedisDatabaseUsage>& usages) {
    return allocateResourceRedisDatabase(usages, inv.hosts, inv.redisPlans, request, stamp, freshResourceRandomSource());
  };
  // DB 0 is held by the other plan's usage on the same host.
  const auto first = allocateDb({"n", "rplan-1", {}, Strategy::sequential}, inv.usages);
  // The request names no host. The expected record takes host-a from rplan-1, and gets DB 1
  // because 0 is occupied.
  ASSERT_TRUE(first.result.usage);
  EXPECT_EQ(*first.result.usage,
            (ResourceRedisDatabaseUsage{"redis-db-9", "rplan-1", "host-a", 1, "sequential", "2026-03-01 09:30", "n"}));
  EXPECT_EQ(first.usages.size(), 2u);
  EXPECT_EQ(allocateDb({"", "rplan-1", 3, Strategy::random}, inv.usages).result.usage->allocationStrategy,
            QStringLiteral("specified"));

  struct Case {
    ResourceRedisDatabaseAllocationRequest request;
    QString error;
  };
  // Asking rplan-2 for DB 0 gives the range message even though 0 is also occupied on host-a, so
  // the range check comes before the occupancy check. The last case asks rplan-1 for the same
  // number, which is in range there, and gets the occupied message.
  const std::vector<Case> cases{
      {{"", "nope", {}, Strategy::sequential}, QStringLiteral("请选择有效的 Redis DB 规划。")},
      {{"", "rplan-gone", {}, Strategy::sequential}, QStringLiteral("规划关联的主机不存在。")},
      {{"", "rplan-1", 4, Strategy::sequential}, QStringLiteral("指定 DB 编号必须位于规划范围 0-3 内。")},
      {{"", "rplan-2", 0, Strategy::sequential}, QStringLiteral("指定 DB 编号必须位于规划范围 4-7 内。")},
      {{"", "rplan-1", 0, Strategy::sequential}, QStringLiteral("该主机上的 Redis DB 0 已被占用。")},
  };
  for (const Case& c : cases) {
    const auto out = allocateDb(c.request, inv.usages);
    EXPECT_EQ(out.result.error, c.error);
    EXPECT_FALSE(out.result.usage);
  }
  std::vector<ResourceRedisDatabaseUsage> full = inv.usages;
  // u1 already holds 0, so adding 1 to 3 fills the whole range of rplan-1.
  for (int db = 1; db <= 3; ++db) full.push_back({"x" + QString::number(db), "rplan-1", "host-a", db, "", "", ""});
  EXPECT_EQ(allocateDb({"", "rplan-1", {}, Strategy::random}, full).result.error,
            QStringLiteral("该主机在此 Redis DB 规划内没有可分配编号。"));
}
