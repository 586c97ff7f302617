/*
 * Checks how NavigationModuleStorage turns a folder tree of text files plus navigation/meta.json
 * into spaces, categories and links. The tests write a tree into a temporary directory, call read
 * and compare the snapshot with exact records; the last one calls the path and item order helpers
 * directly. Folder levels give space and category, a text file gives a link, and meta.json adds
 * names, orders, tags and visits on top. Damage in meta.json must stay local to the damaged entry,
 * and an id must not lead out of the navigation folder.
 */
#include "features/navigation/infrastructure/navigation_module_storage.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::TempDir;
using testing_support::writeBytes;
using testing_support::writeText;

TEST(NavigationModuleStorage, EmptyFolderReadsAsTheDefaultSpace) {
  TempDir dir;
  const auto snapshot = NavigationModuleStorage::read(dir.path());
  // The directory was empty before read, so the folder seen here was created by the read itself.
  EXPECT_TRUE(QFileInfo(dir.file("navigation")).isDir());
  EXPECT_TRUE(snapshot.categories.empty());
  // ASSERT ends the test here on a wrong size, before spaces[0] could index an empty vector.
  ASSERT_EQ(snapshot.spaces.size(), 1u);
  EXPECT_EQ(snapshot.spaces[0], (NavSpace{"nav-space-default", QStringLiteral("默认"), QStringLiteral("默认导航空间"), {}}));
}

TEST(NavigationModuleStorage, OneSpaceOneCategoryOneLinkReadIntoExactRecords) {
  TempDir dir;
  // This text packs several parsing rules together: CRLF line ends, keys and the value TRUE in
  // another letter case, and blanks around the address. The first "---" ends the header; the
  // second one belongs to the description, which keeps its inner blank line but loses the blank
  // lines at both ends.
  writeText(dir.file(QStringLiteral("navigation/工作/设计/Figma.txt")),
            "URL :  https://figma.com  \r\nFavorite: TRUE\r\n---\r\n\r\nline one\r\n\r\n---\r\nline two\r\n\r\n");
  writeBytes(dir.file(QStringLiteral("navigation/工作/设计/Figma.icon.png")), "png");
  // Neither this empty file nor the next one, an address without its "url:" key, becomes a link,
  // which is why the category is expected to hold one item.
  writeText(dir.file(QStringLiteral("navigation/工作/设计/empty.txt")), "");
  writeText(dir.file(QStringLiteral("navigation/工作/设计/bare.txt")), "https://no-key.example\n");
  // The category key is written with backslashes and must still match the id with forward slashes.
  // Names, descriptions, the visit time and the emoji carry outer blanks that the read trims.
  writeText(dir.file("navigation/meta.json"),
            QStringLiteral("{\"spaces\": {\"navigation/工作\": {\"name\": \" 工作区 \", \"description\": \"d\"}},"
                           " \"categories\": {\"navigation\\\\工作\\\\设计\": {\"description\": \" 设计工具 \"}},"
                           " \"items\": {\"navigation/工作/设计/Figma.txt\": {\"lastVisit\": \" 2026-01-02 03:04 \","
                           " \"tags\": [\"ui\", \"tool\"], \"emoji\": \" 🎨 \"}}}"));

  const auto snapshot = NavigationModuleStorage::read(dir.path());
  ASSERT_EQ(snapshot.spaces.size(), 1u);
  EXPECT_EQ(snapshot.spaces[0], (NavSpace{QStringLiteral("navigation/工作"), QStringLiteral("工作区"), "d",
                                          {QStringLiteral("navigation/工作/设计")}}));
  ASSERT_EQ(snapshot.categories.size(), 1u);
  const NavCategory& category = snapshot.categories[0];
  EXPECT_EQ(category.id, QStringLiteral("navigation/工作/设计"));
  EXPECT_EQ(category.name, QStringLiteral("设计"));
  EXPECT_EQ(category.description, QStringLiteral("设计工具"));
  ASSERT_EQ(category.items.size(), 1u);
  NavItem expected;
  expected.id = QStringLiteral("navigation/工作/设计/Figma.txt");
  expected.title = "Figma";
  expected.url = "https://figma.com";
  expected.description = "line one\n\n---\nline two";
  expected.favorite = true;
  expected.lastVisit = "2026-01-02 03:04";
  expected.tags = QStringList{"ui", "tool"};
  expected.emoji = QStringLiteral("🎨");
  // The icon is found by its name beside the link: Figma.txt goes with Figma.icon.png. Unlike the
  // id, this path is absolute.
  expected.iconPath = dir.file(QStringLiteral("navigation/工作/设计/Figma.icon.png"));
  EXPECT_EQ(category.items[0], expected);
}

TEST(NavigationModuleStorage, DefaultSpaceFoldersAndOrders) {
  TempDir dir;
  writeText(dir.file(QStringLiteral("navigation/导航/工具/b.txt")), "url: b");
  // The upper-case suffix still counts as a link file. The text also has no "---" line, so a
  // header alone is enough.
  writeText(dir.file(QStringLiteral("navigation/导航/工具/a.TXT")), "url: a");
  writeText(dir.file(QStringLiteral("navigation/默认/Alpha/x.txt")), "url: x\nfavorite: yes");
  // Both orders name something that does not exist, "navigation/gone" and "x"; these are skipped.
  // Entries the order leaves out follow the listed ones, so the items come out as b, then a,
  // against the alphabet.
  writeText(dir.file("navigation/meta.json"),
            QStringLiteral("{\"categoryOrder\": [\"navigation/gone\", \"navigation/导航/工具\"],"
                           " \"categories\": {\"navigation/导航/工具\": {\"itemOrder\": [\"navigation/导航/工具/b.txt\", \"x\"]}}}"));
  const auto snapshot = NavigationModuleStorage::read(dir.path());
  ASSERT_EQ(snapshot.spaces.size(), 1u);
  EXPECT_EQ(snapshot.spaces[0].id, "nav-space-default");
  // The folders 导航 and 默认 both feed the one default space, yet the category ids keep the real
  // folder they came from.
  EXPECT_EQ(snapshot.spaces[0].categoryIds,
            (QStringList{QStringLiteral("navigation/导航/工具"), QStringLiteral("navigation/默认/Alpha")}));
  ASSERT_EQ(snapshot.categories.size(), 2u);
  ASSERT_EQ(snapshot.categories[0].items.size(), 2u);
  EXPECT_EQ(snapshot.categories[0].items[0].title, "b");
  EXPECT_EQ(snapshot.categories[0].items[1].title, "a");
  // The file says "favorite: yes", which does not count as true, while TRUE in the test above
  // does.
  EXPECT_FALSE(snapshot.categories[1].items[0].favorite);
}

TEST(NavigationModuleStorage, AnEntryThatDoesNotReadCostsOnlyItsOwnMetadata) {
  // Two links; one of their entries (or a value of the file) is damaged.
  struct Case {
    const char* name;
    QByteArray meta;
    QStringList tags;  // of link a, then link b
    QStringList order;  // link titles in order
  };
  // Sound entries for both links, reused by the cases that damage something else, so lost tags
  // there would mean the damage had spread.
  const char* good = R"("navigation/s/c/a.txt": {"tags": ["ta"]}, "navigation/s/c/b.txt": {"tags": ["tb"]})";
  // In the first case the tags of a are a string instead of a list: a loses its tags, b keeps
  // "tb", and the item order still puts b first. In the second the category entry itself is a
  // string, so its order is lost and the links fall back to a, b.
  const std::vector<Case> cases = {
      {"a link entry", R"({"items": {"navigation/s/c/a.txt": {"tags": "ta"}, "navigation/s/c/b.txt": {"tags": ["tb"]}},
                          "categories": {"navigation/s/c": {"itemOrder": ["navigation/s/c/b.txt"]}}})",
       {"", "tb"}, {"b", "a"}},
      {"a category entry",
       QByteArray(R"({"items": {)") + good + R"(}, "categories": {"navigation/s/c": "b first"}})",
       {"ta", "tb"}, {"a", "b"}},
      {"a space entry", QByteArray(R"({"items": {)") + good + R"(}, "spaces": {"navigation/s": {"name": 5}}})",
       {"ta", "tb"}, {"a", "b"}},
      {"schemaVersion and an order", QByteArray(R"({"schemaVersion": "1", "spaceOrder": "s", "items": {)") + good + "}}",
       {"ta", "tb"}, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeText(dir.file("navigation/s/c/a.txt"), "url: https://a.example");
    writeText(dir.file("navigation/s/c/b.txt"), "url: https://b.example");
    const QString meta = dir.file("navigation/meta.json");
    writeText(meta, QString::fromUtf8(c.meta));
    NavigationSnapshot snapshot;
    ASSERT_NO_THROW(snapshot = NavigationModuleStorage::read(dir.path()));
    ASSERT_EQ(snapshot.categories.size(), 1u);
    QStringList titles;
    QStringList tags;
    for (const NavItem& item : snapshot.categories[0].items) titles << item.title;
    // Tags are gathered by id rather than by position, so the expected tags stay in the order a, b
    // even where the links are listed as b, a.
    for (const QString& id : {QStringLiteral("navigation/s/c/a.txt"), QStringLiteral("navigation/s/c/b.txt")}) {
      for (const NavItem& item : snapshot.categories[0].items) {
        // A link without tags adds an empty string, which keeps its place in the list: the first
        // case gives {"", "tb"}.
        if (item.id == id) tags << item.tags.join(',');
      }
    }
    EXPECT_EQ(titles, c.order);
    EXPECT_EQ(tags, c.tags);
    // Every change writes meta.json from what was read: the file lies aside.
    const QStringList kept = QDir(dir.file("navigation")).entryList({"meta.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    // The copy must hold the original text unchanged, damaged part included, so that nothing the
    // read dropped is lost.
    EXPECT_EQ(testing_support::readText(dir.file("navigation/" + kept.front())), QString::fromUtf8(c.meta));
  }
}

TEST(NavigationModuleStorage, IdsOutsideTheNavigationFolderAreRefused) {
  TempDir dir;
  // Nothing exists at this path on disk, so the check rests on the form of the id and not on the
  // file system.
  EXPECT_TRUE(NavigationModuleStorage::pathForId(dir.path(), "navigation/a/b").has_value());
  for (const char* id : {"navigation/../x", "navigation", "navigation/", "../navigation/a", "/etc/passwd",
                         "navigation/a/../../settings", "", "C:\\x", "notes/a"}) {
    EXPECT_FALSE(NavigationModuleStorage::pathForId(dir.path(), id).has_value()) << id;
  }
  // An item order naming a folder outside lists nothing from there.
  writeText(dir.file("settings/secret.txt"), "url: s");
  const Json metadata = NavigationModuleStorage::readMetadata(dir.path());
  EXPECT_TRUE(NavigationModuleStorage::normalizedItemOrderForCategory(metadata, dir.path(), "navigation/../settings")
                  .isEmpty());
}
