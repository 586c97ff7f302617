/*
 * Checks the JSON form of the resource records: what toJson writes, how fromJson normalises loose
 * input, and which wrong types it rejects with JsonTypeError. Validity is a separate step, since
 * fromJson accepts out-of-range ports that isValidResourcePort then refuses. The last test covers
 * resolving a namespace selection against the known namespaces.
 */
#include "features/resources/domain/resource_records.h"

#include <gtest/gtest.h>

namespace {

// The value must already be in normalised form, or reading it back would change it and the first
// comparison would fail. The second comparison shows that writing again gives the same JSON.
template <class T>
void expectRoundTrip(const T& value) {
  const Json json = value.toJson();
  EXPECT_EQ(T::fromJson(json), value) << json.dump();
  EXPECT_EQ(T::fromJson(json).toJson(), json);
}

TEST(ResourceRecordsJson, WriterReaderRoundTrip) {
  expectRoundTrip(ResourceNamespace{"resource-namespace-1", "生产", "2026-03-01 10:00", ""});
  expectRoundTrip(ResourceHost{"resource-host-1", "生产", "db 01", {"a", "b"}, "note", "c", "u"});
  expectRoundTrip(ResourceEntry{"r1", "h1", "redis", ResourceType::middleware, "Redis 7", "p", "docker", "n", {"t"}, "", ""});
  expectRoundTrip(ResourcePort{"resource-port-1", "h1", "TCP", 6379, "redis", "r1", "redis", "plan", "sequential",
                               "2026-03-01 10:00", "vault:redis", "n"});
  expectRoundTrip(ResourcePortPlan{"resource-plan-1", "生产", "web", 8000, 8100, "TCP", "n", "c", "u"});
  expectRoundTrip(ResourceRedisDatabasePlan{"redis-db-plan-1", "h1", "cache", 0, 15, "n", "c", "u"});
  // The padded id, plan id and note must survive unchanged; host ids, by contrast, are trimmed on
  // read.
  expectRoundTrip(ResourceRedisDatabaseUsage{" redis-db-1 ", " plan ", "h1", 3, "random", "", " n "});
  expectRoundTrip(ResourceTopologyPosition{12.5, -3});
  std::vector<std::string> keys;
  const Json portJson = ResourcePort{}.toJson();
  for (const auto& item : portJson.items()) keys.push_back(item.key());
  // Compares the order as well as the names, so the fields must be written in this sequence and
  // not sorted.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "hostId", "protocol", "port", "label", "resourceId", "softwareName",
                                            "planId", "allocationStrategy", "allocatedAt", "credentialReference", "note"}));
  // Whole coordinates are still written as floating-point numbers, 1.0 and not 1.
  EXPECT_EQ(prettyJson(ResourceTopologyPosition{1, 2}.toJson()), QStringLiteral("{\n  \"x\": 1.0,\n  \"y\": 2.0\n}"));
}

TEST(ResourceRecordsJson, ReaderNormalises) {
  // The name loses its outer spaces, and the inner run, including the full-width space U+3000,
  // shrinks to one space. Among the aliases, " a " trims to a duplicate, while the number 3 and
  // the empty string are dropped.
  const ResourceHost h = ResourceHost::fromJson(
      Json{{"id", "  h1 "}, {"name", " db \u3000  01 "}, {"namespace", "  "}, {"aliases", Json::array({"a", " a ", 3, "", "b"})}});
  EXPECT_EQ(h.id, QStringLiteral("h1"));
  EXPECT_EQ(h.name, QStringLiteral("db 01"));
  EXPECT_EQ(h.namespace_, QStringLiteral("默认"));
  EXPECT_EQ(h.aliases, (QStringList{"a", "b"}));

  // The fraction is cut off, not rounded: 8080.9 reads as 8080.
  const ResourcePort p = ResourcePort::fromJson(Json{{"id", "p"}, {"hostId", "h"}, {"protocol", "UDP"}, {"port", 8080.9}});
  EXPECT_EQ(p.protocol, QStringLiteral("TCP"));
  EXPECT_EQ(p.toJson()["protocol"], "TCP");
  EXPECT_EQ(p.port, 8080);
  EXPECT_EQ(ResourcePortPlan::fromJson(Json{{"protocol", "udp"}}).protocol, QStringLiteral("TCP"));
  // A missing number reads as -1 because 0 is a real database number.
  EXPECT_EQ(ResourceRedisDatabasePlan::fromJson(Json::object()).startDatabase, -1);
  EXPECT_EQ(ResourceRedisDatabaseUsage::fromJson(Json::object()).database, -1);
  // Type names match case-sensitively, and an unknown or missing one becomes other without an
  // error.
  EXPECT_EQ(ResourceEntry::fromJson(Json{{"type", "Database"}}).type, ResourceType::other);
  EXPECT_EQ(ResourceEntry::fromJson(Json::object()).type, ResourceType::other);
  EXPECT_EQ(ResourceEntry::fromJson(Json{{"type", "database"}}).type, ResourceType::database);
  EXPECT_EQ(ResourceNamespace::fromJson(Json{{"name", " "}}).name, QStringLiteral("默认"));
  const ResourceRedisDatabaseUsage blankId = ResourceRedisDatabaseUsage::fromJson(Json{{"id", " "}, {"hostId", "h"}});
  // A blank usage id is kept as it is, and the record still counts as valid.
  EXPECT_EQ(blankId.id, QStringLiteral(" "));
  EXPECT_TRUE(isValidResourceRedisDatabaseUsage(blankId));
}

TEST(ResourceRecordsJson, PortValidityAndTypeErrors) {
  // Both ends of 1-65535 are inclusive.
  const std::pair<int, bool> ports[] = {{0, false}, {1, true}, {65535, true}, {65536, false}};
  for (const auto& [port, valid] : ports) {
    EXPECT_EQ(isValidResourcePort(ResourcePort::fromJson(Json{{"id", "p"}, {"hostId", "h"}, {"port", port}})), valid)
        << port;
  }
  EXPECT_FALSE(isValidResourcePort(ResourcePort::fromJson(Json{{"id", "p"}, {"hostId", " "}, {"port", 80}})));
  // A present field of the wrong JSON type throws and is not converted: "80" is no port and true
  // is no database number. Aliases that are not an array throw too, whereas a stray number inside
  // the array is merely skipped.
  EXPECT_THROW(ResourcePort::fromJson(Json{{"port", "80"}}), JsonTypeError);
  EXPECT_THROW(ResourceHost::fromJson(Json{{"name", 5}}), JsonTypeError);
  EXPECT_THROW(ResourceHost::fromJson(Json{{"aliases", "a"}}), JsonTypeError);
  EXPECT_THROW(ResourceEntry::fromJson(Json{{"tags", Json::object()}}), JsonTypeError);
  EXPECT_THROW(ResourceTopologyPosition::fromJson(Json{{"x", "1"}}), JsonTypeError);
  EXPECT_THROW(ResourceRedisDatabaseUsage::fromJson(Json{{"database", true}}), JsonTypeError);
}

TEST(ResourceNamespaceSelection, Resolves) {
  const std::vector<ResourceNamespace> namespaces{{"n1", "生产", "", ""}};
  // The selection is trimmed before matching; a name not in the list falls back to 全部.
  EXPECT_EQ(resolveResourceNamespaceSelection(namespaces, QStringLiteral(" 生产 ")), QStringLiteral("生产"));
  EXPECT_EQ(resolveResourceNamespaceSelection(namespaces, QStringLiteral("测试")), QStringLiteral("全部"));
}

}  // namespace
