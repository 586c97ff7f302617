#include "features/resources/infrastructure/resources_module_storage.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::mtimeNs;
using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeText;

namespace {

ResourceCollections seedFallback() {
  ResourceCollections c;
  c.namespaces.push_back({QStringLiteral("resource-namespace-default"), QStringLiteral("默认"), {}, {}});
  return c;
}

}  // namespace

TEST(ResourcesModuleStorage, NewRootGivesTheFallbackAndWritesNothing) {
  TempDir dir;
  const auto read = ResourcesModuleStorage::read(dir.path(), seedFallback());
  EXPECT_EQ(read, seedFallback());
  EXPECT_TRUE(QFileInfo(dir.file("resources")).isDir());
  EXPECT_FALSE(QFileInfo::exists(dir.file("resources/resources.json")));
}

TEST(ResourcesModuleStorage, WritesASmallInventoryExactlyAndOnlyWhenItChanged) {
  TempDir dir;
  ResourceCollections c = seedFallback();
  ResourceHost host;
  host.id = "resource-host-1";
  host.namespace_ = QStringLiteral("默认");
  host.name = "db1";
  c.hosts.push_back(host);
  ResourcePort port;
  port.id = "resource-port-1";
  port.hostId = "resource-host-1";
  port.port = 5432;
  c.ports.push_back(port);
  c.topologyPositions.emplace_back("resource-host-1", ResourceTopologyPosition{12.5, 3});
  ResourcesModuleStorage::write(dir.path(), c);

  const QString expected = QStringLiteral(
      "{\n"
      "  \"schemaVersion\": 6,\n"
      "  \"namespaces\": [\n"
      "    {\n"
      "      \"id\": \"resource-namespace-default\",\n"
      "      \"name\": \"默认\",\n"
      "      \"createdAt\": \"\",\n"
      "      \"updatedAt\": \"\"\n"
      "    }\n"
      "  ],\n"
      "  \"hosts\": [\n"
      "    {\n"
      "      \"id\": \"resource-host-1\",\n"
      "      \"namespace\": \"默认\",\n"
      "      \"name\": \"db1\",\n"
      "      \"aliases\": [],\n"
      "      \"note\": \"\",\n"
      "      \"createdAt\": \"\",\n"
      "      \"updatedAt\": \"\"\n"
      "    }\n"
      "  ],\n"
      "  \"resources\": [],\n"
      "  \"ports\": [\n"
      "    {\n"
      "      \"id\": \"resource-port-1\",\n"
      "      \"hostId\": \"resource-host-1\",\n"
      "      \"protocol\": \"TCP\",\n"
      "      \"port\": 5432,\n"
      "      \"label\": \"\",\n"
      "      \"resourceId\": \"\",\n"
      "      \"softwareName\": \"\",\n"
      "      \"planId\": \"\",\n"
      "      \"allocationStrategy\": \"\",\n"
      "      \"allocatedAt\": \"\",\n"
      "      \"credentialReference\": \"\",\n"
      "      \"note\": \"\"\n"
      "    }\n"
      "  ],\n"
      "  \"portPlans\": [],\n"
      "  \"redisDatabasePlans\": [],\n"
      "  \"redisDatabaseUsages\": [],\n"
      "  \"topologyPositions\": {\n"
      "    \"resource-host-1\": {\n"
      "      \"x\": 12.5,\n"
      "      \"y\": 3.0\n"
      "    }\n"
      "  }\n"
      "}");
  EXPECT_EQ(readText(dir.file("resources/resources.json")), expected);
  EXPECT_EQ(ResourcesModuleStorage::read(dir.path(), {}), c);

  const qint64 before = mtimeNs(dir.file("resources/resources.json"));
  QThread::msleep(20);
  ResourcesModuleStorage::write(dir.path(), c);
  EXPECT_EQ(mtimeNs(dir.file("resources/resources.json")), before);
}

TEST(ResourcesModuleStorage, ReadRulesOfTheFile) {
  struct Case {
    const char* name;
    const char* text;
    std::function<void(const ResourceCollections&)> check;
  };
  const std::vector<Case> cases = {
      {"only schemaVersion", "{\"schemaVersion\": 6}",
       [](const ResourceCollections& r) { EXPECT_EQ(r, seedFallback()); }},
      {"only portPlans", "{\"portPlans\": [{\"id\": \"p\", \"name\": \"n\"}]}",
       [](const ResourceCollections& r) { EXPECT_EQ(r, seedFallback()); }},
      {"not json", "{oops", [](const ResourceCollections& r) { EXPECT_EQ(r, seedFallback()); }},
      {"ports outside 1..65535 dropped",
       "{\"ports\": [{\"id\": \"a\", \"hostId\": \"h\", \"port\": 70000}, {\"id\": \"b\", \"hostId\": \"h\", "
       "\"port\": 0}, {\"id\": \"c\", \"hostId\": \"h\", \"port\": 65535}, 7]}",
       [](const ResourceCollections& r) {
         ASSERT_EQ(r.ports.size(), 1u);
         EXPECT_EQ(r.ports[0].id, "c");
         EXPECT_TRUE(r.redisDatabaseUsages.empty());
         EXPECT_EQ(r.namespaces, seedFallback().namespaces);  // no hosts to derive from
       }},
      {"namespaces derived from hosts",
       "{\"hosts\": [{\"id\": \"1\", \"name\": \"a\", \"namespace\": \"prod\"}, {\"id\": \"2\", \"name\": \"b\", "
       "\"namespace\": \"dev\"}, {\"id\": \"3\", \"name\": \"c\", \"namespace\": \"prod\"}], \"topologyPositions\": "
       "{\"n1\": 5, \"n2\": {\"x\": 1, \"y\": 2}}}",
       [](const ResourceCollections& r) {
         ASSERT_EQ(r.namespaces.size(), 2u);
         EXPECT_EQ(r.namespaces[0].id, "resource-namespace-legacy-0");
         EXPECT_EQ(r.namespaces[0].name, "prod");
         EXPECT_EQ(r.namespaces[1].id, "resource-namespace-legacy-1");
         EXPECT_EQ(r.namespaces[1].name, "dev");
         ASSERT_EQ(r.topologyPositions.size(), 2u);
         EXPECT_EQ(r.topologyPositions[0].second, (ResourceTopologyPosition{0, 0}));
         EXPECT_EQ(r.topologyPositions[1].second, (ResourceTopologyPosition{1, 2}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeText(dir.file("resources/resources.json"), QString::fromUtf8(c.text));
    c.check(ResourcesModuleStorage::read(dir.path(), seedFallback()));
  }
}

TEST(ResourcesModuleStorage, WronglyTypedRowsAndListsCostOnlyThemselves) {
  TempDir dir;
  const QString path = dir.file("resources/resources.json");
  const QString text = R"({"hosts": [{"id": "h1", "name": "a", "namespace": "prod"},
                                      {"id": "h2", "name": 5, "namespace": "prod"},
                                      {"id": "h3", "name": "c", "namespace": "prod"}],
                           "ports": {"id": "p"}})";
  writeText(path, text);
  ResourceCollections read;
  ASSERT_NO_THROW(read = ResourcesModuleStorage::read(dir.path(), seedFallback()));
  ASSERT_EQ(read.hosts.size(), 2u);
  EXPECT_EQ(read.hosts[0].id, "h1");
  EXPECT_EQ(read.hosts[1].id, "h3");
  EXPECT_TRUE(read.ports.empty());
  // The next write leaves the row and the list out: the file lies beside it.
  ResourcesModuleStorage::write(dir.path(), read);
  const QStringList copies = QDir(dir.file("resources")).entryList({"resources.json.unreadable-*"}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readText(dir.file("resources/" + copies.front())), text);
  EXPECT_FALSE(readText(path).contains("h2"));
}
