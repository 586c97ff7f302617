/*
 * Checks the resource rules as plain functions, with no widgets, storage or shell involved. A
 * validator gives std::nullopt for an acceptable record and the text to show for a refused one, so
 * the expectations compare with shared text constants or with the literal message. The lists
 * handed over beside the record stand for the stored inventory, which is why the same record can
 * pass against one list and fail against another. The second half covers the form side, where
 * typed text is parsed, cut and corrected before it becomes a record.
 */
#include "features/resources/domain/resource_rules.h"

#include <gtest/gtest.h>

#include "features/resources/domain/resource_form_rules.h"

namespace {

const std::vector<ResourceNamespace> kNamespaces{{"ns-prod", "prod", "", ""}, {"ns-dev", "dev", "", ""}};
const std::vector<ResourceHost> kHosts{{"host-a", "prod", "A", {}, "", "", ""}};

// The braces fill the struct by position, so the order here must follow the field order of
// ResourcePortPlan. Swapping two fields of the same type there would still compile and put the
// values in the wrong places.
ResourcePortPlan portPlan(const char* id, const char* ns, std::int64_t start, std::int64_t end) {
  return {id, ns, "plan", start, end, "TCP", "", "", ""};
}

ResourceRedisDatabasePlan redisPlan(const char* id, const char* host, std::int64_t start, std::int64_t end) {
  return {id, host, "plan", start, end, "", "", ""};
}

}  // namespace

TEST(ResourceRules, PortPlanRangesMeetWhenTheyShareAPortAndOnlyInOneNamespace) {
  struct Case {
    const char* what;
    ResourcePortPlan plan;
    std::optional<QString> expected;
  };
  // Occupies 10000-10099 in prod, both ends included.
  const std::vector<ResourcePortPlan> existing{portPlan("p1", "prod", 10000, 10099)};
  // Both ends belong to a range: 10099-10199 meets the stored plan in the single port 10099, while
  // 10100-10199 starts one past it. The bounds cases use dev, where nothing is stored, so an
  // overlap cannot hide the result. "PROD" carries the valid range 1-2, which leaves the
  // exact-case namespace lookup as the reason for its refusal.
  const std::vector<Case> cases{
      {"shares 10099", portPlan("p2", "prod", 10099, 10199), resource_texts::portPlansOverlap},
      {"adjacent", portPlan("p2", "prod", 10100, 10199), std::nullopt},
      {"other namespace", portPlan("p2", "dev", 10000, 10099), std::nullopt},
      {"the whole range", portPlan("p2", "dev", 1, 65535), std::nullopt},
      {"start 0", portPlan("p2", "dev", 0, 100), resource_texts::portRangeInvalid},
      {"end 65536", portPlan("p2", "dev", 1, 65536), resource_texts::portRangeInvalid},
      {"start above end", portPlan("p2", "dev", 200, 100), resource_texts::portRangeInvalid},
      {"namespace differs in case", portPlan("p2", "PROD", 1, 2), resource_texts::namespaceNotManaged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validatePortPlan(c.plan, kNamespaces, existing), c.expected) << c.what;
  }
  // The plan being edited does not overlap itself.
  EXPECT_EQ(validatePortPlan(portPlan("p1", "prod", 10000, 10199), kNamespaces, existing, QStringLiteral("p1")),
            std::nullopt);
}

TEST(ResourceRules, RedisPlanRangesMeetOnOneHostWithinZeroTo1023) {
  const std::vector<ResourceRedisDatabasePlan> existing{redisPlan("r1", "host-a", 0, 15)};
  const std::vector<ResourceHost> hosts{{"host-a", "prod", "A", {}, "", "", ""}, {"host-b", "prod", "B", {}, "", "", ""}};
  // 15-31 shares database 15 with r1; the next check starts at 16 and is free.
  EXPECT_EQ(validateRedisDatabasePlan(redisPlan("r2", "host-a", 15, 31), hosts, existing),
            resource_texts::redisPlansOverlap);
  EXPECT_EQ(validateRedisDatabasePlan(redisPlan("r2", "host-a", 16, 31), hosts, existing), std::nullopt);
  // Covers all of r1's numbers but lies on host-b, so it passes: ranges are compared per host.
  // 1023 is the highest number allowed.
  EXPECT_EQ(validateRedisDatabasePlan(redisPlan("r2", "host-b", 0, 1023), hosts, existing), std::nullopt);
  EXPECT_EQ(validateRedisDatabasePlan(redisPlan("r2", "host-b", 0, 1024), hosts, existing),
            resource_texts::redisRangeInvalid);
  EXPECT_EQ(validateRedisDatabasePlan(redisPlan("r2", "host-b", -1, 3), hosts, existing),
            resource_texts::redisRangeInvalid);
  // The range 0-3 is valid, so the unknown host is what gets refused.
  EXPECT_EQ(validateRedisDatabasePlan(redisPlan("r2", "host-x", 0, 3), hosts, existing),
            resource_texts::hostNotRegistered);
}

TEST(ResourceRules, NamespaceNamesAreTakenWithoutRegardToCase) {
  EXPECT_TRUE(hasNamespaceName(kNamespaces, QStringLiteral("  Prod ")));
  // The last argument names the record being edited; its own name does not count as taken, so a
  // change of case alone is possible.
  EXPECT_FALSE(hasNamespaceName(kNamespaces, QStringLiteral("Prod"), QStringLiteral("ns-prod")));
  EXPECT_TRUE(hasNamespaceName({{"d", "默认", "", ""}}, QStringLiteral("   ")));  // blank is "默认"
  EXPECT_FALSE(hasNamespaceName(kNamespaces, QStringLiteral("qa")));
}

TEST(ResourceRules, PortChecksInOrderAndConflictsPerHost) {
  const std::vector<ResourceHost> hosts{{"host-a", "prod", "A", {}, "", "", ""}, {"host-b", "prod", "B", {}, "", "", ""}};
  const std::vector<ResourceEntry> entries{{"r-b", "host-b", "redis", ResourceType::middleware, "", "", "", "", {}, "", ""}};
  const std::vector<ResourcePortPlan> plans{portPlan("plan", "prod", 100, 200)};
  auto port = [](const char* id, const char* host, std::int64_t number) {
    ResourcePort p;
    p.id = id;
    p.hostId = host;
    p.port = number;
    return p;
  };
  // Port 150 names resource r-b, which lies on host-b. On host-a that link is refused; moving the
  // port to host-b settles it without touching the link.
  ResourcePort linked = port("p", "host-a", 150);
  linked.resourceId = "r-b";
  EXPECT_EQ(validatePort(linked, hosts, entries, plans), resource_texts::resourceOnOtherHost);
  linked.hostId = "host-b";
  EXPECT_EQ(validatePort(linked, hosts, entries, plans), std::nullopt);
  // 201 is one above the plan's last port; 200, the end itself, is accepted below.
  ResourcePort planned = port("p", "host-a", 201);
  planned.planId = "plan";
  EXPECT_EQ(validatePort(planned, hosts, entries, plans), resource_texts::portOutsidePlan);
  planned.port = 200;
  EXPECT_EQ(validatePort(planned, hosts, entries, plans), std::nullopt);
  // An empty id wins over everything else that is wrong.
  EXPECT_EQ(validatePort(port("", "nobody", 0), hosts, entries, plans), resource_texts::portIdEmpty);

  EXPECT_EQ(portConflict({port("1", "host-a", 8080), port("2", "host-b", 8080)}), std::nullopt);
  // Ports 1 and 3 share both host and number, so they clash; port 2 has the same number on another
  // host and plays no part. The message names the number.
  EXPECT_EQ(portConflict({port("1", "host-a", 8080), port("2", "host-b", 8080), port("3", "host-a", 8080)}),
            QStringLiteral("该主机上的 8080 已登记。"));
}

TEST(ResourceRules, DroppedTopologyNodesKeepTheOthersInOrder) {
  const ResourceTopologyPositions positions{{"host:a", {1, 1}}, {"port:p", {2, 2}}, {"namespace:n", {3, 3}}};
  // Positions are an ordered list of pairs, so removing a node must not reshuffle the rest: the
  // checks below go by index.
  const ResourceTopologyPositions kept = withoutTopologyNodes(positions, {hostTopologyNodeId("a")});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].first, portTopologyNodeId("p"));
  EXPECT_EQ(kept[1].first, namespaceTopologyNodeId("n"));
  EXPECT_EQ(resourceTopologyNodeId("r"), QStringLiteral("resource:r"));
}

TEST(ResourceFormRules, NumberFieldsReadWholeIntegers) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // Surrounding blanks, a sign and a 0x prefix are accepted: 0x50 is 5*16 = 80 and 0X1f is 16+15 =
  // 31. Inner blanks, a bare sign or prefix, and non-ASCII digits give no value.
  // 0x8000000000000000 is one above INT64_MAX and is refused rather than wrapped to a negative
  // number.
  const std::vector<Case> cases{
      {" 8080 ", 8080},  {"+80", 80},      {"0x50", 80},  {"0X1f", 31},   {"-7", -7},
      {"80a", {}},       {"", {}},         {"0x", {}},    {"+", {}},      {"8 0", {}},
      {"12345678901234567890", {}},        {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN}, {"0x8000000000000000", {}},   {"٣", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseResourceInteger(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(ResourceFormRules, PortAndDatabaseValidators) {
  for (const char* valid : {" 8080 ", "+80", "0x50", "1", "65535"}) {
    EXPECT_EQ(validatePortNumber(QString::fromUtf8(valid)), std::nullopt) << valid;
  }
  for (const char* invalid : {"65536", "0", "80a", "12345678901234567890", ""}) {
    // Out of range, not a number, too large to parse and blank all end in the same message.
    EXPECT_EQ(validatePortNumber(QString::fromUtf8(invalid)), QStringLiteral("请输入 1-65535")) << invalid;
  }
  EXPECT_EQ(validateRedisDatabaseNumber(QStringLiteral("0")), std::nullopt);
  EXPECT_EQ(validateRedisDatabaseNumber(QStringLiteral("1023")), std::nullopt);
  EXPECT_EQ(validateRedisDatabaseNumber(QStringLiteral("1024")), QStringLiteral("请输入 0-1023"));
  // "-1" parses as an integer, so it is the range that turns it away.
  EXPECT_EQ(validateRedisDatabaseNumber(QStringLiteral("-1")), QStringLiteral("请输入 0-1023"));
}

TEST(ResourceFormRules, AliasesAreCutAtCommasFullWidthCommasAndLineFeeds) {
  EXPECT_EQ(splitResourceAliases(QStringLiteral("a\uFF0Cb\nc,")), (QStringList{"a", "b", "c", ""}));
  // A run of separators cuts once, so ",,\n\n" leaves no empty pieces between the entries, and
  // blanks around a piece are kept. A separator at the very end does leave an empty last piece, as
  // the line above shows; normalizing removes it.
  EXPECT_EQ(splitResourceAliases(QStringLiteral("10.0.0.1, api.internal ,,\n\nweb")),
            (QStringList{"10.0.0.1", " api.internal ", "web"}));
  EXPECT_EQ(normalizeResourceTextList(splitResourceAliases(QStringLiteral("a\uFF0Cb\nc,"))), (QStringList{"a", "b", "c"}));
}

TEST(ResourceFormRules, AllocationHostsFollowThePlansNamespace) {
  const std::vector<ResourceHost> hosts{{"h1", "dev", "D", {}, "", "", ""},
                                        {"h2", "prod", "A", {}, "", "", ""},
                                        {"h3", "prod", "B", {}, "", "", ""}};
  const ResourcePortPlan plan = portPlan("p", "prod", 1, 2);
  const std::vector<ResourceHost> eligible = eligibleAllocationHosts(hosts, &plan);
  ASSERT_EQ(eligible.size(), 2u);
  // No choice yet, so the first eligible host is taken. h1 is in dev and was filtered out, which
  // makes that h2.
  EXPECT_EQ(correctedAllocationHostId(eligible, QString()), QStringLiteral("h2"));
  EXPECT_EQ(correctedAllocationHostId(eligible, QStringLiteral("h3")), QStringLiteral("h3"));
  // A null plan means no namespace restriction.
  EXPECT_EQ(correctedAllocationHostId(eligibleAllocationHosts(hosts, nullptr), QStringLiteral("h3")),
            QStringLiteral("h3"));
  // With nothing eligible even a former choice is dropped, and the id becomes empty.
  EXPECT_EQ(correctedAllocationHostId({}, QStringLiteral("h3")), QString());
  EXPECT_EQ(portPlanOptionText(plan), QStringLiteral("prod · plan · 1-2"));
  EXPECT_EQ(redisPlanOptionText(hosts, redisPlan("r", "gone", 0, 15)), QStringLiteral("已删除主机 · plan · DB 0-15"));
  EXPECT_EQ(resourceStrategyLabel(QStringLiteral("random")), QStringLiteral("随机"));
  EXPECT_EQ(resourceStrategyLabel(QStringLiteral("specified")), QStringLiteral("指定"));
  EXPECT_EQ(resourceStrategyLabel(QString()), QStringLiteral("顺序"));
  EXPECT_EQ(resourceNoteText(QStringLiteral("  ")), QStringLiteral("—"));
}
