/*
 * Exercises reading and writing resources.json below a temporary data root. Read and write both
 * handle one whole ResourceCollections value, so a round trip can be checked by comparing two
 * values. Read also takes a fallback that stands in when the file is absent or holds nothing
 * usable, while a partly damaged file loses just the damaged pieces. Write leaves an unchanged
 * file alone and, after a damaged read, keeps a copy of the old file beside the new one. The last
 * test looks below the values, at whether equal strings of a read share one buffer.
 */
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

// Built anew on each call, so it can serve as the argument of a read and as the expected result
// without one affecting the other.
ResourceCollections seedFallback() {
  ResourceCollections c;
  c.namespaces.push_back({QStringLiteral("resource-namespace-default"), QStringLiteral("默认"), {}, {}});
  return c;
}

}  // namespace

TEST(ResourcesModuleStorage, NewRootGivesTheFallbackAndWritesNothing) {
  TempDir dir;
  const auto read = ResourcesModuleStorage::read(dir.path(), seedFallback());
  // A missing file is no error: the fallback comes back whole, and the checks below make sure that
  // it was not stored on the way.
  EXPECT_EQ(read, seedFallback());
  EXPECT_TRUE(QFileInfo(dir.file("resources")).isDir());
  EXPECT_FALSE(QFileInfo::exists(dir.file("resources/resources.json")));
}

TEST(ResourcesModuleStorage, WritesASmallInventoryExactlyAndOnlyWhenItChanged) {
  TempDir dir;
  ResourceCollections c = seedFallback();
  ResourceHost host;
  host.id = "resource-host-1";
  // A host refers to its namespace by name, not by id.
  host.namespace_ = QStringLiteral("默认");
  host.name = "db1";
  c.hosts.push_back(host);
  ResourcePort port;
  port.id = "resource-port-1";
  port.hostId = "resource-host-1";
  port.port = 5432;
  c.ports.push_back(port);
  // The whole number 3 is stored as 3.0, as the expected text below shows; coordinates keep a
  // decimal point.
  c.topologyPositions.emplace_back("resource-host-1", ResourceTopologyPosition{12.5, 3});
  ResourcesModuleStorage::write(dir.path(), c);

  // The text is compared character by character: field order, two-space indent, empty lists as []
  // and no line feed after the last brace are all part of the format. The port's "TCP" was not set
  // above, so it comes from the record's default. A new field or another order of fields has to be
  // matched here.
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
  // The fallback is empty here, so whatever the result holds must have come from the file.
  EXPECT_EQ(ResourcesModuleStorage::read(dir.path(), {}), c);

  const qint64 before = mtimeNs(dir.file("resources/resources.json"));
  // Puts enough time between the two writes for a rewritten file to get a different modification
  // time; without the pause a needless rewrite could go unnoticed.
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
  // The first three rows give the fallback whole: a version number or a port plan list alone does
  // not make the file count as an inventory. A ports list or a hosts list does, and from there the
  // rules for single rows apply.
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
         // Of four entries one survives: 70000 and 0 lie outside the port range, and 7 is not an
         // object.
         ASSERT_EQ(r.ports.size(), 1u);
         EXPECT_EQ(r.ports[0].id, "c");
         // Once the file counts, a list missing from it is read as empty; the namespaces still
         // come from the fallback.
         EXPECT_TRUE(r.redisDatabaseUsages.empty());
         EXPECT_EQ(r.namespaces, seedFallback().namespaces);  // no hosts to derive from
       }},
      {"namespaces derived from hosts",
       "{\"hosts\": [{\"id\": \"1\", \"name\": \"a\", \"namespace\": \"prod\"}, {\"id\": \"2\", \"name\": \"b\", "
       "\"namespace\": \"dev\"}, {\"id\": \"3\", \"name\": \"c\", \"namespace\": \"prod\"}], \"topologyPositions\": "
       "{\"n1\": 5, \"n2\": {\"x\": 1, \"y\": 2}}}",
       [](const ResourceCollections& r) {
         // The hosts name prod, dev, prod. Repeats are folded and the order of first appearance
         // decides the number in the made-up id, so prod gets 0 and dev gets 1.
         ASSERT_EQ(r.namespaces.size(), 2u);
         EXPECT_EQ(r.namespaces[0].id, "resource-namespace-legacy-0");
         EXPECT_EQ(r.namespaces[0].name, "prod");
         EXPECT_EQ(r.namespaces[1].id, "resource-namespace-legacy-1");
         EXPECT_EQ(r.namespaces[1].name, "dev");
         ASSERT_EQ(r.topologyPositions.size(), 2u);
         // n1 holds the number 5 instead of an object; the node is kept and lands at the origin.
         EXPECT_EQ(r.topologyPositions[0].second, (ResourceTopologyPosition{0, 0}));
         EXPECT_EQ(r.topologyPositions[1].second, (ResourceTopologyPosition{1, 2}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per row, so no row can read the file of the one before.
    TempDir dir;
    writeText(dir.file("resources/resources.json"), QString::fromUtf8(c.text));
    c.check(ResourcesModuleStorage::read(dir.path(), seedFallback()));
  }
}

TEST(ResourcesModuleStorage, WronglyTypedRowsAndListsCostOnlyThemselves) {
  TempDir dir;
  const QString path = dir.file("resources/resources.json");
  // Two kinds of damage: h2 has a number for a name, which costs that row, and ports is an object
  // where a list belongs, which costs the whole list.
  const QString text = R"({"hosts": [{"id": "h1", "name": "a", "namespace": "prod"},
                                      {"id": "h2", "name": 5, "namespace": "prod"},
                                      {"id": "h3", "name": "c", "namespace": "prod"}],
                           "ports": {"id": "p"}})";
  writeText(path, text);
  ResourceCollections read;
  // Declared outside the macro and assigned inside it, so the result can still be used after the
  // check that nothing was thrown.
  ASSERT_NO_THROW(read = ResourcesModuleStorage::read(dir.path(), seedFallback()));
  ASSERT_EQ(read.hosts.size(), 2u);
  EXPECT_EQ(read.hosts[0].id, "h1");
  EXPECT_EQ(read.hosts[1].id, "h3");
  EXPECT_TRUE(read.ports.empty());
  // The next write leaves the row and the list out: the file lies beside it.
  ResourcesModuleStorage::write(dir.path(), read);
  const QStringList copies = QDir(dir.file("resources")).entryList({"resources.json.unreadable-*"}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  // The copy holds the complete old text, including the row and the object that the read skipped.
  EXPECT_EQ(readText(dir.file("resources/" + copies.front())), text);
  EXPECT_FALSE(readText(path).contains("h2"));
}

// Rows that repeat a value (the host they lie on, a technology, a date) or
// refer to another row's id hold one string between them after a read;
// every value reads as stored, a change to one row stays in that row, and
// what is written back is what the same records built apart write.
TEST(ResourcesModuleStorage, RepeatedValuesOfARead) {
  // Builds the same records on each call. The technology of the middle resource is a parameter so
  // that the edited inventory can also be built directly, without a read, for the comparison at
  // the end.
  const auto inventory = [](const QString& secondTechnology) {
    ResourceCollections c = seedFallback();
    for (const char* id : {"resource-host-1", "resource-host-2"}) {
      ResourceHost host;
      host.id = QString::fromLatin1(id);
      host.namespace_ = QStringLiteral("默认");
      host.name = host.id + QStringLiteral("-name");
      host.createdAt = QStringLiteral("2026-11-17 10:00");
      host.updatedAt = QStringLiteral("2026-11-17 10:00");
      c.hosts.push_back(host);
    }
    for (int i = 0; i < 3; ++i) {
      ResourceEntry e;
      e.id = QStringLiteral("resource-%1").arg(i);
      e.hostId = QStringLiteral("resource-host-1");
      e.name = QStringLiteral("db-%1").arg(i);
      e.type = ResourceType::database;
      e.technology = i == 1 ? secondTechnology : QStringLiteral("PostgreSQL");
      e.project = QStringLiteral("预算项目");
      e.deploy = QStringLiteral("容器");
      e.tags = {QStringLiteral("核心"), QStringLiteral("备份")};
      e.createdAt = QStringLiteral("2026-11-17 10:00");
      e.updatedAt = QStringLiteral("2026-11-17 10:00");
      c.resources.push_back(e);
      ResourcePort p;
      p.id = QStringLiteral("resource-port-%1").arg(i);
      p.hostId = e.hostId;
      p.port = 5432 + i;
      p.resourceId = e.id;
      p.softwareName = QStringLiteral("PostgreSQL");
      p.allocatedAt = QStringLiteral("2026-11-17 10:00");
      c.ports.push_back(p);
    }
    return c;
  };
  TempDir dir;
  const ResourceCollections stored = inventory(QStringLiteral("PostgreSQL"));
  ResourcesModuleStorage::write(dir.path(), stored);
  ResourceCollections read = ResourcesModuleStorage::read(dir.path(), {});
  ASSERT_EQ(read, stored);

  // Compares buffer addresses, not text: QString copies share their buffer until one of them is
  // changed. constData() must be used here because the non-const data() would detach and so
  // destroy what is being tested.
  const auto same = [](const QString& a, const QString& b) { return a.constData() == b.constData(); };
  const ResourceEntry& first = read.resources[0];
  for (const ResourceEntry& e : read.resources) {
    EXPECT_TRUE(same(e.hostId, read.hosts[0].id));
    EXPECT_TRUE(same(e.technology, first.technology));
    EXPECT_TRUE(same(e.project, first.project));
    EXPECT_TRUE(same(e.tags[1], first.tags[1]));
    // Sharing goes across kinds of rows: a resource's date and a host's date are one string.
    EXPECT_TRUE(same(e.updatedAt, read.hosts[1].createdAt));
  }
  for (std::size_t i = 0; i < read.ports.size(); ++i) {
    EXPECT_TRUE(same(read.ports[i].resourceId, read.resources[i].id));
    EXPECT_TRUE(same(read.ports[i].softwareName, first.technology));
  }

  // Changing a shared QString in place first gives that row its own buffer. The checks below make
  // sure that neighbours holding the same text keep the old value.
  read.resources[1].technology.replace(QStringLiteral("PostgreSQL"), QStringLiteral("Redis"));
  read.resources[1].tags[1] += QStringLiteral("中");
  EXPECT_EQ(read.resources[0].technology, QStringLiteral("PostgreSQL"));
  EXPECT_EQ(read.resources[2].technology, QStringLiteral("PostgreSQL"));
  EXPECT_EQ(read.ports[1].softwareName, QStringLiteral("PostgreSQL"));
  EXPECT_EQ(read.resources[0].tags[1], QStringLiteral("备份"));
  ResourcesModuleStorage::write(dir.path(), read);
  const QString written = readText(dir.file("resources/resources.json"));

  // A second root gets the same content from records that were built directly and did not pass
  // through a read. Equal files show that sharing strings leaves no trace in what is stored.
  TempDir apart;
  ResourceCollections expected = inventory(QStringLiteral("Redis"));
  expected.resources[1].tags[1] = QStringLiteral("备份中");
  ResourcesModuleStorage::write(apart.path(), expected);
  EXPECT_EQ(written, readText(apart.file("resources/resources.json")));
  EXPECT_EQ(ResourcesModuleStorage::read(dir.path(), {}), expected);
}
