/*
 * Checks what the navigation storage does to the disk: link files, their icons, the folders of
 * spaces and categories, and meta.json. A fixture builds a small data root in a temporary folder;
 * a test runs operations on it or on a copy, then compares exact bytes or a snapshot of the tree
 * with what it expects. The bytes of meta.json are also held against navigation_reference, which
 * builds them without the storage's own reader and writer. Several tests change the file between a
 * read and an edit, since the storage may keep what it parsed, and the last ones compare imports
 * in batches with links made one at a time.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/time.h>

#include "core/storage/storage_fs.h"
#include "features/navigation/domain/navigator_model.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"
#include "features/navigation/infrastructure/navigation_metadata_reference.h"
#include "support/test_support.h"

using Storage = NavigationModuleStorage;
using testing_support::readBytes;
using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeBytes;
using testing_support::writeText;

namespace {

// Every file under a folder: relative path -> bytes.
std::map<QString, QByteArray> tree(const QString& folder) {
  // Hidden files are included, so a left-over with a dot in front would show up as a change. Empty
  // folders are not seen, because just files are listed.
  std::map<QString, QByteArray> out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    out[QDir(folder).relativeFilePath(it.filePath())] = readBytes(it.filePath());
  }
  return out;
}

// The files that differ between two trees: added or changed, and removed.
std::map<QString, QByteArray> changed(const std::map<QString, QByteArray>& before,
                                      const std::map<QString, QByteArray>& after) {
  // A file with equal bytes on both sides is not reported, so rewriting a file with the same
  // content counts as no change here.
  std::map<QString, QByteArray> out;
  for (const auto& [path, bytes] : after) {
    auto it = before.find(path);
    if (it == before.end() || it->second != bytes) out[path] = bytes;
  }
  for (const auto& [path, bytes] : before) {
    // Removed files need a value of their own in the result; no file in these tests has this text
    // as its content.
    if (!after.count(path)) out[path] = QByteArray("<removed>");
  }
  return out;
}

// Uses the storage's own formatter, so these expectations follow its format. The bytes spelled out
// in the operations table pin that format down.
QByteArray link(const char* url, bool favorite = false, const char* description = "") {
  return Storage::itemFileText(QString::fromUtf8(description), favorite, QString::fromUtf8(url)).toUtf8();
}

// A fixture root: the default space with 开发 (Docs with icon, Wiki) and
// 设计 (Figma), and a space 工作 with 会议 (Zoom).
class NavigationChangesTest : public ::testing::Test {
 protected:
  // gtest makes a new fixture object for each test, so each one starts from its own folder with
  // this content.
  void SetUp() override {
    root = dir.path();
    writeBytes(file("navigation/默认/开发/Docs.txt"), link("https://docs.example", false, "manual"));
    // These bytes are no picture. The tests just check that they move, are copied or vanish
    // together with their link.
    writeBytes(file("navigation/默认/开发/Docs.icon.png"), "PNGDATA");
    writeBytes(file("navigation/默认/开发/Wiki.txt"), link("https://wiki.example"));
    writeBytes(file("navigation/默认/设计/Figma.txt"), link("https://figma.com", true));
    writeBytes(file("navigation/工作/会议/Zoom.txt"), link("https://zoom.us"));
    // The order lists Wiki before Docs, against the order of their names, so a test can tell the
    // stored order from a sorted one. 设计 and Figma have no entry, which gives the cases that must
    // create one.
    writeText(file("navigation/meta.json"), QStringLiteral(R"({
  "schemaVersion": 1,
  "spaceOrder": ["nav-space-default", "navigation/工作"],
  "categoryOrder": ["navigation/默认/开发", "navigation/默认/设计", "navigation/工作/会议"],
  "spaces": {
    "nav-space-default": {"name": "默认", "description": "默认导航空间",
                          "categoryIds": ["navigation/默认/开发", "navigation/默认/设计"]},
    "navigation/工作": {"name": "工作", "categoryIds": ["navigation/工作/会议"]}
  },
  "categories": {
    "navigation/默认/开发": {"description": "dev", "itemOrder": ["navigation/默认/开发/Wiki.txt", "navigation/默认/开发/Docs.txt"]},
    "navigation/工作/会议": {"description": "meet"}
  },
  "items": {
    "navigation/默认/开发/Docs.txt": {"lastVisit": "2026-01-02 03:04", "tags": ["ref", "api"], "emoji": "📘"},
    "navigation/工作/会议/Zoom.txt": {"tags": ["call"]}
  }
})"));
    // One write normalises the fixture's meta.json, so the changes below
    // show only what the operation itself did.
    Storage::writeMetadata(root, Storage::readMetadata(root));
  }
  QString file(const QString& relative) const { return dir.file(relative); }
  // Parses the file itself, so it shows what is on the disk and not what the storage may have kept
  // in memory.
  Json meta() const { return parseJson(readText(file("navigation/meta.json"))); }
  std::map<QString, QByteArray> snapshot() const { return tree(root); }

  TempDir dir;
  QString root;
};

}  // namespace

TEST_F(NavigationChangesTest, MetadataIsWrittenWithFixedKeyOrdersAndWithoutEmptyEntries) {
  Json m = Storage::readMetadata(root);
  // The three entries added here hold nothing once trimmed: a link with a blank emoji and no tags,
  // a category with an empty order and a space with a blank name. None is written, but the space's
  // id still gets its place in spaceOrder.
  Storage::itemMetadataMap(m)["navigation/默认/设计/Figma.txt"] = Json{{"emoji", "  "}, {"tags", Json::array()}};
  Storage::categoryMetadataMap(m)["navigation/默认/设计"] = Json{{"itemOrder", Json::array()}};
  Storage::spaceMetadataMap(m)["navigation/空"] = Json{{"name", " "}, {"categoryIds", Json::array()}};
  Storage::writeMetadata(root, m);
  // Keys stand in a fixed order that is not alphabetical, such as name, description, categoryIds;
  // lists have one element per line, and no newline follows the last brace.
  const QString expected = QStringLiteral(R"({
  "schemaVersion": 1,
  "spaceOrder": [
    "nav-space-default",
    "navigation/工作",
    "navigation/空"
  ],
  "categoryOrder": [
    "navigation/默认/开发",
    "navigation/默认/设计",
    "navigation/工作/会议"
  ],
  "spaces": {
    "nav-space-default": {
      "name": "默认",
      "description": "默认导航空间",
      "categoryIds": [
        "navigation/默认/开发",
        "navigation/默认/设计"
      ]
    },
    "navigation/工作": {
      "name": "工作",
      "categoryIds": [
        "navigation/工作/会议"
      ]
    }
  },
  "categories": {
    "navigation/默认/开发": {
      "description": "dev",
      "itemOrder": [
        "navigation/默认/开发/Wiki.txt",
        "navigation/默认/开发/Docs.txt"
      ]
    },
    "navigation/工作/会议": {
      "description": "meet"
    }
  },
  "items": {
    "navigation/默认/开发/Docs.txt": {
      "lastVisit": "2026-01-02 03:04",
      "tags": [
        "ref",
        "api"
      ],
      "emoji": "📘"
    },
    "navigation/工作/会议/Zoom.txt": {
      "tags": [
        "call"
      ]
    }
  }
})");
  EXPECT_EQ(readText(file("navigation/meta.json")), expected);
  // A second write of the same content leaves the file alone.
  const qint64 before = testing_support::mtimeNs(file("navigation/meta.json"));
  Storage::writeMetadata(root, Storage::readMetadata(root));
  // The time stamp in nanoseconds tells a skipped write from one that puts the same bytes down
  // again, which comparing the content could not.
  EXPECT_EQ(testing_support::mtimeNs(file("navigation/meta.json")), before);
  // A tag that is not text fails the write and keeps the file.
  Json bad = Storage::readMetadata(root);
  // A number among the tags has to be found before the file is touched; the old content must still
  // be there after the exception.
  Storage::itemMetadataMap(bad)["navigation/默认/开发/Docs.txt"]["tags"] = Json::array({1});
  EXPECT_THROW(Storage::writeMetadata(root, bad), JsonTypeError);
  EXPECT_EQ(readText(file("navigation/meta.json")), expected);
}

namespace {

// Many link entries, all in their written form or (`untrimmedAt`) one not.
QString manyLinks(int count, int untrimmedAt) {
  // Builds one category order and one item entry per link. For i = 5 the entry has the tag "t5"
  // and an emoji, since 5 can be divided by 5. With untrimmedAt at -1 no index matches, so the
  // visits are all in written form.
  QString items;
  QString order;
  for (int i = 0; i < count; ++i) {
    const QString id = QStringLiteral("navigation/默认/开发/站点 %1.txt").arg(i);
    order += (i ? QStringLiteral(", \"") : QStringLiteral("\"")) + id + QLatin1Char('"');
    // The id and the visit go in with one arg() call, which fills %1 and %2 together; the tag
    // number and the optional emoji part follow as %3 and %4.
    items += (i ? QStringLiteral(",\n") : QString()) + QStringLiteral("\"%1\": {\"lastVisit\": \"%2\", \"tags\": [\"t%3\"]%4}")
                 .arg(id, i == untrimmedAt ? QStringLiteral(" 2026-01-01 ") : QStringLiteral("2026-01-01"))
                 .arg(i % 7)
                 .arg(i % 5 == 0 ? QStringLiteral(", \"emoji\": \"🔗\"") : QString());
  }
  return QStringLiteral(R"({"schemaVersion": 1, "categories": {"navigation/默认/开发": {"itemOrder": [%1]}},
"items": {%2}})").arg(order, items);
}

}  // namespace

TEST_F(NavigationChangesTest, MetaJsonReadAndWrittenKeepsTheFirstWritersBytes) {
  struct Case {
    const char* name;
    QString text;
  };
  // The rows mix forms the writer has to change, such as blanks to trim, null entries, unknown
  // keys and a schemaVersion of 7, with forms it can leave alone. For example, an emoji of U+3000
  // is blank once trimmed, so Wiki's entry goes, while the tag " keep " stays as it is. The two
  // long rows differ in a single link, number 150, so one entry out of form among 300 must still
  // be noticed.
  const std::vector<Case> cases = {
      {"as written", readText(file("navigation/meta.json"))},
      {"unicode and escapes", QStringLiteral(R"({
  "categories": {"navigation/默认/开发": {"description": "引号\"、反斜杠\\、制表\t、换行\n、控制\u0001\u001f、删除\u007f、😀 \ud83d\ude00",
                                       "itemOrder": ["navigation/默认/开发/\"Q\".txt", "navigation/默认/开发/a\\b.txt"]}},
  "items": {"navigation/默认/开发/\"Q\".txt": {"emoji": "👩‍💻", "tags": ["中文", "é", "\u00e9", "\/"]}}
})")},
      {"untrimmed texts", QStringLiteral(R"({
  "spaces": {"navigation/工作": {"name": " 工作\u3000", "description": "\u00a0说明\t", "categoryIds": ["navigation/工作/会议"]}},
  "categories": {"navigation/默认/开发": {"description": "\u2003dev\u2028"}, "navigation/工作/会议": {"description": "\n"}},
  "items": {"navigation/默认/开发/Docs.txt": {"lastVisit": " 2026-01-02 03:04 ", "emoji": " 📘 ", "tags": [" keep "]},
            "navigation/默认/开发/Wiki.txt": {"emoji": "\u3000"}}
})")},
      {"empty things", QStringLiteral(R"({
  "spaceOrder": [], "categoryOrder": [],
  "spaces": {"navigation/空": {"name": "", "categoryIds": []}, "navigation/工作": {"name": "工作", "categoryIds": []}},
  "categories": {"navigation/默认/开发": {"itemOrder": []}, "navigation/默认/设计": {}, "navigation/工作/会议": null},
  "items": {"navigation/默认/开发/Docs.txt": {}, "navigation/默认/开发/Wiki.txt": {"tags": [], "emoji": ""},
            "navigation/默认/设计/Figma.txt": null}
})")},
      {"key orders, extra keys and numbers", QStringLiteral(R"({
  "schemaVersion": 7, "extra": {"nested": [1, 2.5, -0.0, 1e3, {"a": null, "b": [true, false]}]},
  "categories": {"navigation/默认/开发": {"more": {"x": [1, {}]}, "itemOrder": ["navigation/默认/开发/Wiki.txt"], "description": "d"}},
  "items": {"navigation/默认/开发/Docs.txt": {"emoji": "x", "extra": 1.25, "tags": ["a", "b"], "lastVisit": "t"},
            "navigation/默认/开发/Wiki.txt": {"tags": ["only"], "lastVisit": "t"}}
})")},
      {"entries that do not read and backslash ids", QStringLiteral(R"({
  "schemaVersion": "one", "spaceOrder": ["navigation\\工作", 3, " "],
  "categoryOrder": ["navigation\\默认\\设计", "navigation/默认/开发"],
  "categories": {"navigation\\默认\\开发": {"itemOrder": ["navigation\\默认\\开发\\Docs.txt"]},
                 "navigation/默认/设计": {"itemOrder": "not a list"}},
  "items": {"navigation/默认/开发/Docs.txt": {"tags": [1]}, "navigation\\默认\\开发\\Wiki.txt": {"emoji": "🐛"},
            "navigation/默认/设计/Figma.txt": "not an object"}
})")},
      {"many links in their written form", manyLinks(300, -1)},
      {"many links, one untrimmed", manyLinks(300, 150)},
  };
  for (const Case& c : cases) {
    // Replaces the whole file, while the folders stay as SetUp made them, so one row does not
    // depend on another.
    writeText(file("navigation/meta.json"), c.text);
    const std::string expected =
        navigation_reference::written(root, navigation_reference::read(c.text.toUtf8().toStdString()));
    // A bare read and write without an edit between them: whatever differs from the stored text
    // comes from the rules of reading and writing.
    Storage::writeMetadata(root, Storage::readMetadata(root));
    EXPECT_EQ(readBytes(file("navigation/meta.json")).toStdString(), expected) << c.name;
    // What the write left is what the first writer leaves for it.
    EXPECT_EQ(navigation_reference::written(root, navigation_reference::read(expected)), expected) << c.name;
  }
}

TEST_F(NavigationChangesTest, AChangeAfterAReadWorksOnMetaJsonAsTheDiskHoldsIt) {
  const QString path = file("navigation/meta.json");
  const QString develop = QStringLiteral("navigation/默认/开发");
  // The stored file changed behind the program's back after the read kept
  // what it parsed: the change sees the new file, however it was written.
  struct Case {
    const char* name;
    std::function<void(const QByteArray&)> edit;
  };
  // Changes letters without changing the length, so the size of the file cannot give the edit
  // away.
  auto sameSize = [](QByteArray bytes) { return bytes.replace("\"dev\"", "\"DEV\""); };
  const std::vector<Case> cases = {
      {"untouched", [](const QByteArray&) {}},
      {"replaced by another file", [&](const QByteArray& bytes) {
         // Puts another file under the old name, so its identity on disk changes. The old file has
         // to go first, because QFile::rename does not replace an existing one.
         writeBytes(path + ".new", sameSize(bytes));
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QFile::rename(path + ".new", path));
       }},
      {"rewritten in place at the same size", [&](const QByteArray& bytes) {
         // ReadWrite opens the file without emptying it, so writing the same number of bytes from
         // the start keeps both the file and its size; what remains to show the change is its time
         // stamp and its content.
         QFile out(path);
         ASSERT_TRUE(out.open(QIODevice::ReadWrite));
         ASSERT_EQ(out.write(sameSize(bytes)), bytes.size());
       }},
  };
  for (const Case& c : cases) {
    // Brings the file into its written form first, so that the text "dev" is there to be replaced.
    Storage::writeMetadata(root, Storage::readMetadata(root));
    // Stamped well in the past, so that the read may keep what it parsed.
    const timeval past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), past), 0);
    // Taken before the edit so that the edit works on the bytes the storage is about to read.
    const QByteArray before = readBytes(path);
    Storage::read(root);
    c.edit(before);
    // Moves Wiki from first to second place. To do so the storage must write the whole file again,
    // so a stale copy in memory would overwrite the edit made just before.
    Storage::moveItem(root, develop, 1, develop + "/Wiki.txt");
    const Json m = meta();
    EXPECT_EQ(m["categories"][toStd(develop)]["itemOrder"],
              (Json{"navigation/默认/开发/Docs.txt", "navigation/默认/开发/Wiki.txt"}))
        << c.name;
    // The description tells which version the move started from: "DEV" survives if it worked on
    // the edited file, while "dev" would mean the older parse was used.
    EXPECT_EQ(m["categories"][toStd(develop)]["description"], std::string(std::string(c.name) == "untouched" ? "dev" : "DEV"))
        << c.name;
    // Put the order back for the next case.
    Storage::moveItem(root, develop, -1, develop + "/Wiki.txt");
    // The description goes back through the storage, so the next row starts again with "dev".
    Json reset = Storage::readMetadata(root);
    Storage::categoryMetadataMap(reset)[toStd(develop)]["description"] = "dev";
    Storage::writeMetadata(root, std::move(reset));
  }
}

TEST_F(NavigationChangesTest, EveryEditWritesTheWholeDumpOfWhatTheFileHolds) {
  // meta.json is put together from the parts printed for the last read or
  // write; after every edit of this table, one after another, its bytes are
  // those of the whole document printed at once, and what the first writer
  // makes of them. Some rows change the file behind the program first.
  const QString path = file("navigation/meta.json");
  const QString develop = QStringLiteral("navigation/默认/开发");
  const QString meeting = QStringLiteral("navigation/工作/会议");
  // Rewrites the file in place. Reading leaves the position at the end, so it has to go back to
  // the start before the file is emptied and written. A failing ASSERT leaves just this lambda,
  // not the test.
  auto rewrite = [&](const std::function<QByteArray(QByteArray)>& change) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::ReadWrite));
    const QByteArray bytes = change(out.readAll());
    ASSERT_TRUE(out.seek(0));
    ASSERT_TRUE(out.resize(0));
    ASSERT_EQ(out.write(bytes), bytes.size());
  };
  // The section and the id must exist: on a const Json the index operator does not insert a
  // missing key and must not be used with one.
  auto entryOf = [](const Json& m, const char* section, const QString& id) { return m[section][toStd(id)]; };
  struct Case {
    const char* name;
    std::function<void()> behind;  // done to the file behind the program first
    std::function<void()> edit;
    // Some rows read after their edit and some do not, so that the next edit follows sometimes a
    // read and sometimes the storage's own write.
    bool readAfter;
    // Shows that the edit took place; the comparisons of bytes alone would also pass if it had
    // done nothing.
    std::function<bool(const Json&)> holds;
  };
  // The rows share one data root and build on each other: Teams has to be made before it can be
  // moved, and the renamed category comes after the last use of its old id. A new row must fit the
  // state left by those above it.
  const std::vector<Case> cases = {
      {"a link moved down", nullptr, [&] { Storage::moveItem(root, develop, 1, develop + "/Wiki.txt"); }, true,
       [&](const Json& m) {
         return entryOf(m, "categories", develop)["itemOrder"] == Json{toStd(develop + "/Docs.txt"), toStd(develop + "/Wiki.txt")};
       }},
      {"a link moved back up", nullptr, [&] { Storage::moveItem(root, develop, -1, develop + "/Wiki.txt"); }, false,
       [&](const Json& m) { return entryOf(m, "categories", develop)["itemOrder"][0] == toStd(develop + "/Wiki.txt"); }},
      {"a visit adds a link's entry", nullptr,
       [&] { Storage::updateItemLastVisit(root, "navigation/默认/设计/Figma.txt", "2026-12-18 08:00", {"设计"}); }, true,
       [&](const Json& m) { return entryOf(m, "items", "navigation/默认/设计/Figma.txt")["lastVisit"] == "2026-12-18 08:00"; }},
      {"a link's tags changed in place", nullptr,
       [&] {
         // Title and category are unchanged, so the link keeps its id and file; against the
         // fixture, the tags are what differs.
         Storage::updateItem(root, develop, "manual", QStringLiteral("📘"), false, develop + "/Docs.txt", {"引用", "api"},
                             "Docs", "https://docs.example");
       },
       false, [&](const Json& m) { return entryOf(m, "items", develop + "/Docs.txt")["tags"] == Json{"引用", "api"}; }},
      {"a link made", nullptr,
       [&] {
         Storage::createItem(root, meeting, "d", QStringLiteral("🎥"), false, {"meet"}, "Teams", "https://teams.example");
       },
       true, [&](const Json& m) { return entryOf(m, "items", meeting + "/Teams.txt")["emoji"] == "🎥"; }},
      {"a link deleted", nullptr, [&] { Storage::deleteItem(root, develop + "/Wiki.txt"); }, false,
       [&](const Json& m) { return entryOf(m, "categories", develop)["itemOrder"] == Json{toStd(develop + "/Docs.txt")}; }},
      {"rewritten behind the program at the same size, then a link moved",
       [&] { rewrite([](QByteArray bytes) { return bytes.replace("\"meet\"", "\"MEET\""); }); },
       [&] { Storage::moveItem(root, meeting, 1, meeting + "/Teams.txt"); }, false,
       [&](const Json& m) { return entryOf(m, "categories", meeting)["description"] == "MEET"; }},
      {"rewritten behind the program in another form, then an edit that changes nothing",
       [&] { rewrite([](QByteArray bytes) { return QByteArray::fromStdString(Json::parse(bytes.toStdString()).dump()); }); },
       [&] { Storage::updateItemLastVisit(root, "navigation/默认/设计/Figma.txt", "2026-12-18 08:00", {"设计"}); }, true,
       [&](const Json& m) { return entryOf(m, "categories", meeting)["description"] == "MEET"; }},
      {"a category renamed", nullptr,
       [&] { Storage::updateCategory(root, develop, "开发说明", "研发"); }, true,
       [&](const Json& m) { return entryOf(m, "categories", "navigation/默认/研发")["description"] == "开发说明"; }},
      {"a space made", nullptr, [&] { Storage::createSpace(root, "说明", "个人"); }, false,
       [&](const Json& m) { return m["spaceOrder"].size() == 3; }},
  };
  for (const Case& c : cases) {
    // An empty std::function throws when called, so rows without an outside change are skipped
    // here.
    if (c.behind) c.behind();
    c.edit();
    if (c.readAfter) Storage::read(root);
    const std::string bytes = readBytes(path).toStdString();
    const Json parsed = Json::parse(bytes);
    // Parsing the bytes and printing them whole must give the same bytes, whatever parts the file
    // was put together from. This also covers the row where the file was squeezed onto one line
    // and the edit brings no new value: the indented form has to come back.
    EXPECT_EQ(bytes, parsed.dump(2, ' ', false, Json::error_handler_t::replace)) << c.name;
    EXPECT_EQ(bytes, navigation_reference::written(root, navigation_reference::read(bytes))) << c.name;
    EXPECT_TRUE(c.holds(parsed)) << c.name;
  }
}

TEST_F(NavigationChangesTest, LinkNamesComeFromTitlesAndStayFree) {
  const QString dev = QStringLiteral("navigation/默认/开发");
  const QStringList none;
  // "Docs" is taken by the fixture, so the new link gets the next free number, starting at 2.
  EXPECT_EQ(Storage::createItem(root, dev, "", std::nullopt, false, none, "Docs", "https://d2"),
            dev + "/Docs 2.txt");
  EXPECT_EQ(Storage::createItem(root, dev, "", std::nullopt, false, none, " / ", "x"), dev + "/_.txt");
  // A character that cannot stand in a name becomes "_", and a run of blanks becomes one: "a:b  c"
  // gives "a_b c". In the check before, a title of a slash between blanks gives just "_".
  EXPECT_EQ(Storage::createItem(root, dev, "", std::nullopt, false, none, "a:b  c", "x"), dev + "/a_b c.txt");
  EXPECT_EQ(Storage::duplicateItem(root, dev + "/Docs.txt"), dev + "/Docs Copy.txt");
  // The second copy gets its number after the word Copy, giving "Docs Copy 2" and not "Docs 2
  // Copy".
  EXPECT_EQ(Storage::duplicateItem(root, dev + "/Docs.txt"), dev + "/Docs Copy 2.txt");
  const auto before = snapshot();
  // From here on come calls that must refuse: a blank title, a blank url, and ids whose file is
  // gone. They return nothing, and the snapshot shows that they also leave no file and no entry.
  EXPECT_EQ(Storage::createItem(root, dev, "", std::nullopt, false, none, "   ", "x"), std::nullopt);
  EXPECT_EQ(Storage::createItem(root, dev, "", std::nullopt, false, none, "t", "  "), std::nullopt);
  EXPECT_EQ(Storage::duplicateItem(root, dev + "/Gone.txt"), std::nullopt);
  EXPECT_EQ(Storage::updateItem(root, dev, "", std::nullopt, false, dev + "/Gone.txt", none, "t", "u"), std::nullopt);
  EXPECT_EQ(snapshot(), before);
  // The copy keeps tags and emoji, not the last visit; its icon is copied.
  EXPECT_EQ(readBytes(file("navigation/默认/开发/Docs Copy.icon.png")), QByteArray("PNGDATA"));
  EXPECT_EQ(meta()["items"]["navigation/默认/开发/Docs Copy.txt"],
            (Json{{"tags", {"ref", "api"}}, {"emoji", "📘"}}));
  // New links and copies go to the end in the order they were made. A copy is not placed beside
  // its original.
  EXPECT_EQ(meta()["categories"]["navigation/默认/开发"]["itemOrder"],
            (Json{"navigation/默认/开发/Wiki.txt", "navigation/默认/开发/Docs.txt", "navigation/默认/开发/Docs 2.txt",
                  "navigation/默认/开发/_.txt", "navigation/默认/开发/a_b c.txt", "navigation/默认/开发/Docs Copy.txt",
                  "navigation/默认/开发/Docs Copy 2.txt"}));
}

// Each operation on the fixture, and exactly the files it changes.
TEST_F(NavigationChangesTest, OperationsChangeExactlyTheirFiles) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> run;
    // Sorted by path like the result of changed(), so the two lists of paths can be compared one
    // to one.
    std::map<QString, std::function<void(const QByteArray&)>> expect;  // path -> check of new bytes
  };
  auto removed = [](const QByteArray& b) { EXPECT_EQ(b, QByteArray("<removed>")); };
  // The expected bytes are captured by value because the returned check is called long after this
  // function has ended.
  auto bytesAre = [](QByteArray expected) { return [expected](const QByteArray& b) { EXPECT_EQ(b, expected); }; };
  auto metaHas = [](std::function<void(const Json&)> check) {
    return [check](const QByteArray& b) { check(Json::parse(b.toStdString())); };
  };
  // A row names the files that may change, and the loop treats any other change as a failure. An
  // empty list therefore states that the operation writes nothing, and a row without meta.json
  // states that the metadata stays untouched.
  const std::vector<Case> cases = {
      {"edit keeps the name and toggles the favourite line",
       [](const QString& r) {
         // The second argument is the target category, and the id names the link as it is now.
         // Tags and emoji equal the stored ones, so just the link file is rewritten, with its
         // description trimmed.
         EXPECT_EQ(Storage::updateItem(r, "navigation/默认/开发", " manual ", QStringLiteral("📘"), true,
                                       "navigation/默认/开发/Docs.txt", {"ref", "api"}, "Docs", "https://docs.example"),
                   QStringLiteral("navigation/默认/开发/Docs.txt"));
       },
       {{"navigation/默认/开发/Docs.txt", bytesAre("url: https://docs.example\nfavorite: true\n---\nmanual\n")}}},
      {"a new link in a category without an item order is its only element",
       [](const QString& r) {
         // The blank tag is dropped, and the url is stored as typed, without a scheme added. With
         // no description, the file ends after the separator line.
         EXPECT_EQ(Storage::createItem(r, "navigation/默认/设计", "", std::nullopt, false, {" ", "ui"}, "Sketch",
                                       "sketch.com"),
                   QStringLiteral("navigation/默认/设计/Sketch.txt"));
       },
       {{"navigation/默认/设计/Sketch.txt", bytesAre("url: sketch.com\n---\n")},
        {"navigation/meta.json", metaHas([](const Json& m) {
           // Figma lies in this folder but was not in a stored order. It is not added now either:
           // the new order holds the new link alone.
           EXPECT_EQ(m["categories"]["navigation/默认/设计"], (Json{{"itemOrder", {"navigation/默认/设计/Sketch.txt"}}}));
           EXPECT_EQ(m["items"]["navigation/默认/设计/Sketch.txt"], (Json{{"tags", {"ui"}}}));
         })}}},
      {"moving to another category carries tags, emoji, last visit and icon",
       [](const QString& r) {
         // Giving another category moves the link. The title stays "Docs", and that name is free
         // in 会议, so the file keeps it.
         EXPECT_EQ(Storage::updateItem(r, "navigation/工作/会议", "manual", QStringLiteral("📘"), false,
                                       "navigation/默认/开发/Docs.txt", {"ref", "api"}, "Docs", "https://docs.example"),
                   QStringLiteral("navigation/工作/会议/Docs.txt"));
       },
       {{"navigation/默认/开发/Docs.txt", removed},
        {"navigation/默认/开发/Docs.icon.png", removed},
        {"navigation/工作/会议/Docs.txt", bytesAre("url: https://docs.example\n---\nmanual\n")},
        {"navigation/工作/会议/Docs.icon.png", bytesAre("PNGDATA")},
        {"navigation/meta.json", metaHas([](const Json& m) {
           EXPECT_EQ(m["categories"]["navigation/默认/开发"]["itemOrder"], (Json{"navigation/默认/开发/Wiki.txt"}));
           EXPECT_EQ(m["categories"]["navigation/工作/会议"],
                     (Json{{"description", "meet"}, {"itemOrder", {"navigation/工作/会议/Docs.txt"}}}));
           EXPECT_FALSE(m["items"].contains("navigation/默认/开发/Docs.txt"));
           // The last visit is not among the arguments, so it has to be carried over from the old
           // entry.
           EXPECT_EQ(m["items"]["navigation/工作/会议/Docs.txt"],
                     (Json{{"lastVisit", "2026-01-02 03:04"}, {"tags", {"ref", "api"}}, {"emoji", "📘"}}));
         })}}},
      {"deleting a link takes its icon and metadata",
       [](const QString& r) { Storage::deleteItem(r, "navigation/默认/开发/Docs.txt"); },
       {{"navigation/默认/开发/Docs.txt", removed},
        {"navigation/默认/开发/Docs.icon.png", removed},
        {"navigation/meta.json", metaHas([](const Json& m) {
           EXPECT_EQ(m["categories"]["navigation/默认/开发"]["itemOrder"], (Json{"navigation/默认/开发/Wiki.txt"}));
           EXPECT_FALSE(m["items"].contains("navigation/默认/开发/Docs.txt"));
         })}}},
      {"renaming a category re-keys everything",
       [](const QString& r) {
         // The id of a category is its path, so a new name means a new folder and new ids for the
         // links inside it. The links' bytes do not change.
         EXPECT_EQ(Storage::updateCategory(r, "navigation/默认/开发", " dev tools ", "工具"),
                   QStringLiteral("navigation/默认/工具"));
       },
       {{"navigation/默认/开发/Docs.txt", removed},
        {"navigation/默认/开发/Docs.icon.png", removed},
        {"navigation/默认/开发/Wiki.txt", removed},
        {"navigation/默认/工具/Docs.txt", bytesAre(link("https://docs.example", false, "manual"))},
        {"navigation/默认/工具/Docs.icon.png", bytesAre("PNGDATA")},
        {"navigation/默认/工具/Wiki.txt", bytesAre(link("https://wiki.example"))},
        {"navigation/meta.json", metaHas([](const Json& m) {
           // The new id takes the place of the old one in both orders; the renamed category does
           // not go to the end.
           EXPECT_EQ(m["categoryOrder"], (Json{"navigation/默认/工具", "navigation/默认/设计", "navigation/工作/会议"}));
           EXPECT_EQ(m["spaces"]["nav-space-default"]["categoryIds"], (Json{"navigation/默认/工具", "navigation/默认/设计"}));
           EXPECT_EQ(m["categories"]["navigation/默认/工具"],
                     (Json{{"description", "dev tools"},
                           {"itemOrder", {"navigation/默认/工具/Wiki.txt", "navigation/默认/工具/Docs.txt"}}}));
           EXPECT_FALSE(m["categories"].contains("navigation/默认/开发"));
           // The entry under its new key is still the first of the section, ahead of Zoom's, so a
           // rename does not shuffle the file.
           EXPECT_EQ(m["items"].begin().key(), "navigation/默认/工具/Docs.txt");
           EXPECT_EQ(m["items"]["navigation/默认/工具/Docs.txt"]["lastVisit"], "2026-01-02 03:04");
         })}}},
      {"renaming a space re-keys its categories and links",
       [](const QString& r) {
         // The arguments are description, name and current id. Renaming the folder changes the ids
         // two levels down, since a link's id starts with its space.
         EXPECT_EQ(Storage::updateSpace(r, " w ", "办公", "navigation/工作"), QStringLiteral("navigation/办公"));
       },
       {{"navigation/工作/会议/Zoom.txt", removed},
        {"navigation/办公/会议/Zoom.txt", bytesAre(link("https://zoom.us"))},
        {"navigation/meta.json", metaHas([](const Json& m) {
           EXPECT_EQ(m["spaceOrder"], (Json{"nav-space-default", "navigation/办公"}));
           EXPECT_EQ(m["spaces"]["navigation/办公"],
                     (Json{{"name", "办公"}, {"description", "w"}, {"categoryIds", {"navigation/办公/会议"}}}));
           EXPECT_FALSE(m["spaces"].contains("navigation/工作"));
           EXPECT_EQ(m["categories"]["navigation/办公/会议"], (Json{{"description", "meet"}}));
           EXPECT_EQ(m["items"]["navigation/办公/会议/Zoom.txt"], (Json{{"tags", {"call"}}}));
           // The category's place in the global order is kept as well, here the last one.
           EXPECT_EQ(m["categoryOrder"].back(), "navigation/办公/会议");
         })}}},
      {"deleting a space removes its folder and the metadata of its categories",
       [](const QString& r) { Storage::deleteSpace(r, "navigation/工作"); },
       {{"navigation/工作/会议/Zoom.txt", removed},
        {"navigation/meta.json", metaHas([](const Json& m) {
           // The space's id has to go from the order as well as from the sections, along with what
           // its categories and links had stored.
           EXPECT_EQ(m["spaceOrder"], (Json{"nav-space-default"}));
           EXPECT_FALSE(m["spaces"].contains("navigation/工作"));
           EXPECT_FALSE(m["categories"].contains("navigation/工作/会议"));
           EXPECT_FALSE(m["items"].contains("navigation/工作/会议/Zoom.txt"));
           EXPECT_EQ(m["categoryOrder"], (Json{"navigation/默认/开发", "navigation/默认/设计"}));
         })}}},
      {"moving the first category towards the front writes nothing",
       [](const QString& r) { Storage::moveCategory(r, "navigation/默认/开发", -1, "nav-space-default"); }, {}},
      {"moving a link past the end writes nothing",
       [](const QString& r) { Storage::moveItem(r, "navigation/默认/开发", 1, "navigation/默认/开发/Docs.txt"); }, {}},
      {"step 0 writes nothing",
       [](const QString& r) { Storage::moveItem(r, "navigation/默认/开发", 0, "navigation/默认/开发/Docs.txt"); }, {}},
      {"moving a category down reorders the space and the global order",
       [](const QString& r) { Storage::moveCategory(r, "navigation/默认/开发", 1, "nav-space-default"); },
       {{"navigation/meta.json", metaHas([](const Json& m) {
           // A move within a space is recorded twice, in the space's own list and in the global
           // order; both must agree on the new sequence.
           EXPECT_EQ(m["spaces"]["nav-space-default"]["categoryIds"], (Json{"navigation/默认/设计", "navigation/默认/开发"}));
           EXPECT_EQ(m["categoryOrder"], (Json{"navigation/默认/设计", "navigation/默认/开发", "navigation/工作/会议"}));
         })}}},
      {"moving a link up stores the folder's whole order",
       [](const QString& r) { Storage::moveItem(r, "navigation/默认/开发", -1, "navigation/默认/开发/Docs.txt"); },
       {{"navigation/meta.json", metaHas([](const Json& m) {
           // Docs was second and moves up by one. The whole sequence of the folder is stored, not
           // just the moved link.
           EXPECT_EQ(m["categories"]["navigation/默认/开发"]["itemOrder"],
                     (Json{"navigation/默认/开发/Docs.txt", "navigation/默认/开发/Wiki.txt"}));
         })}}},
      {"duplicating a category copies files, icons and tags without last visits",
       [](const QString& r) {
         EXPECT_EQ(Storage::duplicateCategory(r, "navigation/默认/开发"), QStringLiteral("navigation/默认/开发 Copy"));
       },
       {{"navigation/默认/开发 Copy/Docs.txt", bytesAre(link("https://docs.example", false, "manual"))},
        {"navigation/默认/开发 Copy/Docs.icon.png", bytesAre("PNGDATA")},
        {"navigation/默认/开发 Copy/Wiki.txt", bytesAre(link("https://wiki.example"))},
        {"navigation/meta.json", metaHas([](const Json& m) {
           EXPECT_EQ(m["spaces"]["nav-space-default"]["categoryIds"].back(), "navigation/默认/开发 Copy");
           // The copy takes over the description and the order of the links, written with the ids
           // of the new folder. Wiki stays ahead of Docs.
           EXPECT_EQ(m["categories"]["navigation/默认/开发 Copy"],
                     (Json{{"description", "dev"},
                           {"itemOrder", {"navigation/默认/开发 Copy/Wiki.txt", "navigation/默认/开发 Copy/Docs.txt"}}}));
           // The last visit belongs to the original link, so the copy starts without one.
           EXPECT_EQ(m["items"]["navigation/默认/开发 Copy/Docs.txt"], (Json{{"tags", {"ref", "api"}}, {"emoji", "📘"}}));
         })}}},
      {"a visit stamp keeps the emoji",
       [](const QString& r) {
         // The tags passed along replace the stored ones, so "api" disappears, while the emoji,
         // which is not passed, stays.
         Storage::updateItemLastVisit(r, "navigation/默认/开发/Docs.txt", "2026-05-06 07:08", {"ref"});
       },
       {{"navigation/meta.json", metaHas([](const Json& m) {
           EXPECT_EQ(m["items"]["navigation/默认/开发/Docs.txt"],
                     (Json{{"lastVisit", "2026-05-06 07:08"}, {"tags", {"ref"}}, {"emoji", "📘"}}));
         })}}},
      {"a new space gets a folder, an entry and its place in the order",
       [](const QString& r) { EXPECT_EQ(Storage::createSpace(r, "", " 学习 "), QStringLiteral("navigation/学习")); },
       {{"navigation/meta.json", metaHas([](const Json& m) {
           EXPECT_EQ(m["spaceOrder"], (Json{"nav-space-default", "navigation/工作", "navigation/学习"}));
           // The list of categories is written although it is empty. The new folder holds no file
           // yet, so it does not show among the changed paths.
           EXPECT_EQ(m["spaces"]["navigation/学习"], (Json{{"name", "学习"}, {"categoryIds", Json::array()}}));
         })}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir fresh;
    // Each row runs on its own copy of the fixture, so the rows do not see each other's changes
    // and may come in any order.
    for (const auto& [path, bytes] : snapshot()) writeBytes(fresh.file(path), bytes);
    const auto before = tree(fresh.path());
    c.run(fresh.path());
    const auto diff = changed(before, tree(fresh.path()));
    std::vector<QString> paths;
    for (const auto& entry : diff) paths.push_back(entry.first);
    std::vector<QString> expectedPaths;
    for (const auto& entry : c.expect) expectedPaths.push_back(entry.first);
    // Compares the full set of paths, so a file changed without being listed fails just like a
    // listed file that did not change.
    EXPECT_EQ(paths, expectedPaths);
    for (const auto& [path, check] : c.expect) {
      // A path missing from the changes was already reported above; without this test, at() would
      // throw and end the table early.
      if (diff.count(path)) check(diff.at(path));
    }
    // The metadata a change hands to the read after it (instead of the
    // file parsed again) is what a read of the file gives.
    const Json handed = Storage::readMetadata(fresh.path());
    EXPECT_EQ(handed, Storage::readMetadata(fresh.path()));
  }
}

// A new category also needs an entry for its space, which the storage makes if there is none;
// which folder stands for the default space depends on what is on the disk.
TEST_F(NavigationChangesTest, NewCategoriesAndSpacesGetTheirEntries) {
  // The default space's folder may be the older navigation/导航.
  TempDir older;
  writeText(older.file("navigation/导航/旧/a.txt"), "url: a");
  EXPECT_EQ(Storage::createCategory(older.path(), "d", "新", "nav-space-default"), QStringLiteral("navigation/导航/新"));
  const Json m = parseJson(readText(older.file("navigation/meta.json")));
  // The missing entry of the default space is made with its standard texts. The category 旧,
  // already in the folder, is not added to the list; just the new one is.
  EXPECT_EQ(m["spaces"]["nav-space-default"],
            (Json{{"name", "默认"}, {"description", "默认导航空间"}, {"categoryIds", {"navigation/导航/新"}}}));
  // A space known only from its folder gets the generic entry.
  EXPECT_EQ(Storage::createCategory(root, "", "新", "navigation/外部"), QStringLiteral("navigation/外部/新"));
  EXPECT_EQ(meta()["spaces"]["navigation/外部"], (Json{{"name", "空间"}, {"categoryIds", {"navigation/外部/新"}}}));
  // A blank name gives no category; the data root and the space would both have been usable.
  EXPECT_EQ(Storage::createCategory(root, "", "  ", "nav-space-default"), std::nullopt);
  // The default space of a fresh root lives in navigation/默认.
  TempDir fresh;
  EXPECT_EQ(Storage::createCategory(fresh.path(), "", "A", "nav-space-default"), QStringLiteral("navigation/默认/A"));
}

// The space exists as a folder alone, with no meta.json beside it, so the rename has to make an
// entry rather than change one.
TEST_F(NavigationChangesTest, RenamingASpaceWithoutEntryKeepsItsTextsAndReportsTheNewId) {
  TempDir bare;
  writeText(bare.file("navigation/外部/会议/Zoom.txt"), "url: z");
  EXPECT_EQ(Storage::updateSpace(bare.path(), "说明", "内部", "navigation/外部"), QStringLiteral("navigation/内部"));
  const NavigationSnapshot snapshot = Storage::read(bare.path());
  // One space and no default space: its folder does not exist here and is not made up. ASSERT
  // guards the index in the next line.
  ASSERT_EQ(snapshot.spaces.size(), 1u);
  // The category is listed under the new space id although no list of categories was stored before
  // the rename.
  EXPECT_EQ(snapshot.spaces[0], (NavSpace{"navigation/内部", "内部", "说明", {"navigation/内部/会议"}}));
}

// The caller passes no current state, so the answer has to come from the file: Figma starts as a
// favourite, the first call removes the mark and the second sets it again.
TEST_F(NavigationChangesTest, TogglingTheFavouriteInvertsWhatTheFileHoldsNow) {
  const QString id = QStringLiteral("navigation/默认/设计/Figma.txt");
  EXPECT_EQ(Storage::toggleItemFavorite(root, id), id);
  EXPECT_EQ(readBytes(file(id)), link("https://figma.com", false));
  EXPECT_EQ(Storage::toggleItemFavorite(root, id), id);
  EXPECT_EQ(readBytes(file(id)), link("https://figma.com", true));
  EXPECT_EQ(Storage::toggleItemFavorite(root, QStringLiteral("navigation/默认/设计/Gone.txt")), std::nullopt);
}

// Ids are paths below the data root, and an id with ".." parts could name a folder elsewhere. Such
// ids must be refused in the calls and also when they stand in meta.json.
TEST_F(NavigationChangesTest, IdsThatLeaveTheNavigationFolderChangeNothingOutside) {
  // A sentinel beside the data root and one in its settings folder.
  TempDir outer;
  // The data root lies one level below the temporary folder, which leaves room beside it for a
  // file that no operation may reach.
  const QString dataRoot = outer.file("root");
  writeText(outer.file("sentinel/keep.txt"), "keep");
  writeText(outer.file("root/settings/keep.txt"), "keep");
  writeText(outer.file("root/navigation/默认/开发/a.txt"), "url: a");
  // The stored lists hold such ids too. In "navigation/x/../../../sentinel" the first ".." leads
  // back to navigation, the second to the data root and the third out of it, to the folder beside
  // it.
  writeText(outer.file("root/navigation/meta.json"), QStringLiteral(R"({
  "spaces": {
    "../..": {"name": "evil", "categoryIds": ["navigation/x/../../../sentinel", "navigation/x/../../settings"]},
    "nav-space-default": {"name": "默认", "categoryIds": ["navigation/x/../../outside", "navigation/默认/开发"]}
  }
})"));
  EXPECT_EQ(Storage::spaceDirectoryPath(dataRoot, "../.."), std::nullopt);
  EXPECT_EQ(Storage::spaceDirectoryPath(dataRoot, "navigation/../settings"), std::nullopt);
  // The depth counts as well: a space is one level below navigation and a category two, so
  // "navigation/a/b" is no space and "navigation/默认" no category.
  EXPECT_EQ(Storage::spaceDirectoryPath(dataRoot, "navigation/a/b"), std::nullopt);
  EXPECT_EQ(Storage::categoryPathForId(dataRoot, "navigation/x/../../outside"), std::nullopt);
  EXPECT_EQ(Storage::categoryPathForId(dataRoot, "navigation/默认"), std::nullopt);
  EXPECT_EQ(Storage::itemPathForId(dataRoot, "navigation/默认/../../settings/keep.txt"), std::nullopt);

  // The deleting calls return nothing to check, so their effect is judged by the two kept files at
  // the end of the test.
  Storage::deleteSpace(dataRoot, "../..");
  Storage::deleteCategory(dataRoot, "navigation/x/../../../sentinel");
  Storage::deleteCategory(dataRoot, "navigation/x/../../settings");
  Storage::deleteItem(dataRoot, "navigation/默认/../../settings/keep.txt");
  // Calls that would return an id return nothing instead, so a caller can tell that nothing was
  // made or renamed.
  EXPECT_EQ(Storage::updateCategory(dataRoot, "navigation/x/../../settings", "", "y"), std::nullopt);
  EXPECT_EQ(Storage::duplicateCategory(dataRoot, "navigation/x/../../settings"), std::nullopt);
  EXPECT_EQ(Storage::createItem(dataRoot, "navigation/../settings/x", "", std::nullopt, false, {}, "t", "u"),
            std::nullopt);
  EXPECT_EQ(Storage::createCategory(dataRoot, "", "c", "../.."), std::nullopt);
  EXPECT_EQ(Storage::updateSpace(dataRoot, "", "n", "../.."), std::nullopt);
  // Deleting the default space runs through its listed categories.
  writeText(outer.file("root/navigation/二/x/b.txt"), "url: b");
  // One listed category points outside and one lies in the space. The deletion has to pass over
  // the first and still remove the second together with the folder 默认.
  Storage::deleteSpace(dataRoot, "nav-space-default");
  EXPECT_FALSE(QFileInfo::exists(outer.file("root/navigation/默认")));
  // Another space beside the deleted one keeps its links.
  EXPECT_TRUE(QFileInfo::exists(outer.file("root/navigation/二/x/b.txt")));
  EXPECT_EQ(readText(outer.file("sentinel/keep.txt")), "keep");
  EXPECT_EQ(readText(outer.file("root/settings/keep.txt")), "keep");
}

// A category folder may be a symbolic link. Deleting through it would empty a folder that belongs
// to something else, so the link itself is removed and its target stays.
TEST_F(NavigationChangesTest, AFolderLinkIsRemovedAsALinkOnly) {
  TempDir outside;
  writeText(outside.file("data/keep.txt"), "url: keep");
  ASSERT_TRUE(QFile::link(outside.file("data"), file("navigation/默认/链接")));
  Storage::deleteCategory(root, QStringLiteral("navigation/默认/链接"));
  // Asks for the link itself; exists() follows a link and would also say no if just the target
  // were gone.
  EXPECT_FALSE(QFileInfo(file("navigation/默认/链接")).isSymLink());
  EXPECT_EQ(readText(outside.file("data/keep.txt")), "url: keep");
}

TEST_F(NavigationChangesTest, SpaceReorderMovesByScreenPositions) {
  Storage::createSpace(root, "", "三");
  // The first number is the gap to drop into, counted while the space is still in the list, and
  // the second is where it is now. With three spaces, gap 3 lies after the last one, so the
  // default space moves from first to last.
  Storage::reorderSpaces(root, 3, 0);
  EXPECT_EQ(meta()["spaceOrder"], (Json{"navigation/工作", "navigation/三", "nav-space-default"}));
  const auto before = snapshot();
  // Gap 4 lies beyond the end, and in the next call there is no space at position 3; such calls
  // are ignored and not moved to the nearest valid place.
  Storage::reorderSpaces(root, 4, 0);
  Storage::reorderSpaces(root, 0, 3);
  EXPECT_EQ(snapshot(), before);
}

// A bulk import makes exactly what one createItem per draft makes: the same
// link files under the same names (numbered after files already there and
// after each other), the same meta.json bytes, the same ids; in one batch
// or in batches of one chunk each, with another link made in the folder
// between the batches.
TEST_F(NavigationChangesTest, ABulkImportWritesWhatOneLinkAtATimeWrites) {
  const QString dev = "navigation/默认/开发";
  // A stale entry under a name the import will take: it is handled as
  // createItem handles it (its visit and emoji go, the tags are set).
  Json stale = Storage::readMetadata(root);
  Storage::itemMetadataMap(stale)["navigation/默认/开发/Docs 3.txt"] = {{"lastVisit", "2026-01-01 00:00"},
                                                                      {"emoji", "x"}};
  Storage::writeMetadata(root, stale);
  std::vector<NavItemDraft> drafts;
  // The steps 7, 11, 13 and 17 mix repeated titles, a title that needs cleaning, blank urls and
  // blank titles. Draft 0 has a blank url and title and makes no link. Draft 7 becomes "Docs 2",
  // since "Docs" exists, and draft 14 "Docs 3", the name with the stale entry. The remaining
  // titles repeat after 40, so they need numbers too.
  for (int i = 0; i < 300; ++i) {
    const QString title = i % 7 == 0 ? QStringLiteral("Docs") : i % 11 == 0 ? QStringLiteral(" a/b ")
                                                                             : QStringLiteral("站点 %1").arg(i % 40);
    const QString url = i % 13 == 0 ? QStringLiteral("  ") : QStringLiteral("https://s%1.example/").arg(i);
    const QStringList tags = i % 2 ? QStringList{" t ", "", "u"} : QStringList();
    drafts.push_back({i % 17 == 0 ? QStringLiteral("   ") : title, url, QString(), false, tags});
  }
  const auto before = snapshot();

  struct Pacing {
    const char* what;
    // With a budget of 0 a batch ends after its first chunk; ten minutes are enough to take the
    // whole list in one batch.
    qint64 budgetMs;
  };
  for (const Pacing pacing : {Pacing{"one chunk a batch", 0}, Pacing{"one batch", 600000}}) {
    TempDir oneByOne;
    TempDir batched;
    for (const auto& [path, bytes] : before) {
      writeBytes(oneByOne.file(path), bytes);
      writeBytes(batched.file(path), bytes);
    }
    // One at a time. The import records its links in meta.json at its end,
    // so a link made while it runs is ordered before them.
    ASSERT_EQ(Storage::createItem(oneByOne.path(), dev, "", std::nullopt, false, {}, "Other", "https://o"),
              dev + "/Other.txt");
    QStringList expectedIds;
    for (const NavItemDraft& d : drafts) {
      // Blank drafts give no id and are left out, as they have to be in the list of the import.
      if (auto id = Storage::createItem(oneByOne.path(), dev, "", std::nullopt, false, d.tags, d.title, d.url)) {
        expectedIds.push_back(*id);
      }
    }
    QStringList ids;
    std::vector<QStringList> tags;
    // One object goes through the calls of a whole import, and a new one is used for each data
    // root, because the names taken belong to a folder.
    std::shared_ptr<Storage::ImportNames> names;
    int batches = 0;
    // The index points at the first draft not yet handled, and each call says where the next one
    // has to go on.
    for (std::size_t next = 0; next < drafts.size(); ++batches) {
      const Storage::ItemsBatch batch =
          Storage::createItemFiles(batched.path(), dev, drafts, next, pacing.budgetMs, names);
      ASSERT_FALSE(batch.failure) << pacing.what;
      // A batch that handled no draft would repeat this loop without end, so it stops the test.
      ASSERT_GT(batch.next, next) << pacing.what;
      // Ids and tags are collected side by side: the tags at one position belong to the id at the
      // same position, and both lists go to the recording call together.
      ids += batch.ids;
      tags.insert(tags.end(), batch.tags.begin(), batch.tags.end());
      next = batch.next;
      // Between batches another action writes into the folder: the import
      // takes the next free name after it.
      if (batches == 0) {
        // In the run with a single batch this link comes after the import's files but still before
        // they are recorded, so it stands ahead of them in the order, as in the root filled one by
        // one.
        ASSERT_EQ(Storage::createItem(batched.path(), dev, "", std::nullopt, false, {}, "Other", "https://o"),
                  dev + "/Other.txt");
      }
    }
    // The link files exist by now, but meta.json does not know them until this call, which has to
    // follow the last batch.
    Storage::recordCreatedItems(batched.path(), dev, ids, tags);
    // A chunk is 256 long, so 300 drafts without a time budget need two batches.
    EXPECT_EQ(batches, pacing.budgetMs == 0 ? 2 : 1) << pacing.what;
    EXPECT_EQ(ids, expectedIds) << pacing.what;
    EXPECT_TRUE(ids.contains(dev + "/Docs 3.txt") && ids.contains(dev + "/a_b 2.txt")) << pacing.what;
    // Compares whole trees, which covers file names, link contents and the bytes of meta.json at
    // once.
    EXPECT_EQ(tree(batched.path()), tree(oneByOne.path())) << pacing.what;
  }
}

// A link made in the folder between two batches of an import keeps its
// file: the import's next names come after it.
TEST_F(NavigationChangesTest, AnImportTakesNamesAfterALinkMadeBetweenItsBatches) {
  const QString dev = "navigation/默认/开发";
  const std::vector<NavItemDraft> drafts(300, NavItemDraft{"Same", "https://same.example", "", false, {}});
  std::shared_ptr<Storage::ImportNames> names;
  const Storage::ItemsBatch first = Storage::createItemFiles(root, dev, drafts, 0, 0, names);
  // A budget of 0 stops after one chunk. The first link has no number, so the 256th is called
  // "Same 256".
  ASSERT_EQ(first.ids.size(), 256);
  EXPECT_EQ(first.ids.back(), dev + "/Same 256.txt");
  // The single link takes the next free number, 257, which the import would otherwise have used
  // for its first link of the second batch.
  ASSERT_EQ(Storage::createItem(root, dev, "", std::nullopt, false, {}, "Same", "https://other.example"),
            dev + "/Same 257.txt");
  // The same names object is passed again although the folder has changed since. It must not lead
  // the import to a name that is taken by now: the 44 remaining links start at 258.
  const Storage::ItemsBatch second = Storage::createItemFiles(root, dev, drafts, first.next, 0, names);
  ASSERT_EQ(second.ids.size(), 44);
  EXPECT_EQ(second.ids.front(), dev + "/Same 258.txt");
  // Both contents are checked, since the right id alone would not show that the other link's file
  // was left alone.
  EXPECT_EQ(readBytes(file(dev + "/Same 257.txt")), link("https://other.example"));
  EXPECT_EQ(readBytes(file(dev + "/Same 258.txt")), link("https://same.example"));
}

// An import into an id outside the navigation folder makes nothing.
TEST_F(NavigationChangesTest, ABulkImportOutsideTheNavigationFolderMakesNothing) {
  const auto before = snapshot();
  const std::vector<NavItemDraft> drafts{{"t", "https://t.example", "", false, {}}};
  std::shared_ptr<Storage::ImportNames> names;
  // The id resolves to "settings/x" below the data root, which is outside the navigation folder.
  const Storage::ItemsBatch batch =
      Storage::createItemFiles(root, "navigation/../settings/x", drafts, 0, 1000, names);
  EXPECT_TRUE(batch.ids.isEmpty());
  // The batch reports the list as finished although it made nothing, so a loop that goes on until
  // the last draft ends.
  EXPECT_EQ(batch.next, drafts.size());
  EXPECT_EQ(snapshot(), before);
}
