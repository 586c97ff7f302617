/*
 * Checks the free functions behind the navigator page: filtering, tag lists, space lookup, open
 * targets, icon paths, tooltips, import lines, dialog helpers and the repair of page state.
 * Several tests keep a table of inputs with expected results and walk it in one loop, printing the
 * input or the row's name so that a failing row can be found. Data flows one way, from hand-built
 * NavItem, NavCategory and NavSpace values into a function and on to a comparison. Tests that need
 * files make them in a TempDir, and one of them also changes the process's working directory and
 * must put it back.
 */
#include "features/navigation/domain/navigator_model.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::TempDir;
using testing_support::writeText;

namespace {

// The defaults let a row spell out just the fields it tests. Fields not set here, such as
// iconPath, keep what NavItem gives them, which the icon path test builds on when it sets iconPath
// later.
NavItem item(const QString& id, const QString& title, const QString& url, bool favorite = false,
             QStringList tags = {}, const QString& description = {}) {
  NavItem i;
  i.id = id;
  i.title = title;
  i.url = url;
  i.favorite = favorite;
  i.tags = tags;
  i.description = description;
  return i;
}

// Flattens each category to "name:title,title", so that one list comparison checks which sections
// show, in what order and with which links. A section kept without links reads as "设计:", which
// differs from a section that is absent.
QStringList names(const std::vector<NavCategory>& categories) {
  QStringList out;
  for (const auto& c : categories) {
    QStringList titles;
    for (const auto& i : c.items) titles.push_back(i.title);
    out.push_back(c.name + ":" + titles.join(","));
  }
  return out;
}

// 工具 (Git favourite, Docs tagged go) and 设计 ("界面" description; Figma).
std::vector<NavCategory> sample() {
  // The braces fill NavCategory in the order id, name, description, items, so a change to that
  // field order changes what these rows mean.
  return {
      {"c/tools", "工具", "", {item("a", "Git", "https://github.com/ORG", true, {"code"}), item("b", "Docs", "https://docs.example", false, {"go"}, "手册")}},
      {"c/design", "设计", "界面 素材", {item("c", "Figma", "https://figma.com")}},
  };
}

}  // namespace

// A query that matches a category's name or description keeps the links that pass the other
// filters; otherwise the links are searched one by one. A section emptied by the query or by the
// favourites switch is dropped, while one emptied by the tag filter alone stays, with no links.
TEST(NavigatorModel, FilteringFollowsSearchFavouritesAndTag) {
  struct Case {
    const char* name;
    // Filled in the order query, favourites switch, tag. Later values may be left out, so {"设计"}
    // sets just the query.
    NavigatorFilter filter;
    QStringList expected;
  };
  // Query and tag filter compare differently: the query "od" finds Git through its tag "code", and
  // "GITHUB" finds a lower-case address, but the tag filter "Go" misses the tag "go" and leaves
  // both sections empty.
  const std::vector<Case> cases = {
      {"no filter keeps all", {}, {"工具:Git,Docs", "设计:Figma"}},
      {"a name match keeps every passing link", {"设计"}, {"设计:Figma"}},
      {"a description match counts as the name", {"素材"}, {"设计:Figma"}},
      {"a capital query finds a lower-case url", {"GITHUB"}, {"工具:Git"}},
      {"tags and descriptions are searched", {"手册"}, {"工具:Docs"}},
      {"a tag substring matches", {"od"}, {"工具:Git"}},
      {"favourites only drops a matching category without favourites", {"设计", true}, {}},
      {"favourites only alone", {"", true}, {"工具:Git"}},
      {"a tag filter alone never hides a section", {"", false, QStringLiteral("go")}, {"工具:Docs", "设计:"}},
      {"a tag filter is exact", {"", false, QStringLiteral("Go")}, {"工具:", "设计:"}},
      {"nothing matches", {"zzz"}, {}},
      {"a category match with the tag filter keeps it empty", {"设计", false, QStringLiteral("go")}, {"设计:"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names(visibleNavigatorCategories(sample(), c.filter)), c.expected) << c.name;
  }
}

// Six non-blank tags go in across two categories. " Go" is trimmed and merges with the later "Go",
// "go" stays a tag of its own, and the blank ones fall out, which leaves Alpha, Go, go and rust.
TEST(NavigatorModel, TagListTrimsMergesExactDuplicatesAndSortsWithoutCase) {
  std::vector<NavCategory> categories = {
      {"c1", "A", "", {item("1", "x", "u", false, {" Go", "rust", ""}), item("2", "y", "u", false, {"go", "  "})}},
      {"c2", "B", "", {item("3", "z", "u", false, {"Go", "Alpha"})}}};
  const QStringList tags = availableNavigatorTags(categories);
  ASSERT_EQ(tags.size(), 4);
  EXPECT_EQ(tags[0], "Alpha");
  // "Go" and "go" are equal once case is ignored, so their order between themselves is left open
  // and the pair is compared as a set.
  EXPECT_EQ((QSet<QString>{tags[1], tags[2]}), (QSet<QString>{"Go", "go"}));
  EXPECT_EQ(tags[3], "rust");
}

TEST(NavigatorModel, SpacesAndTheirCategories) {
  const std::vector<NavSpace> spaces = {{"s1", "一", "", {"c2", "missing", "c1"}}, {"s2", "二", "", {}}};
  EXPECT_EQ(currentNavSpaceIn(spaces, "s2")->id, "s2");
  // An unknown id falls back to the first space; nullptr comes back just when there is no space at
  // all, as the next line shows.
  EXPECT_EQ(currentNavSpaceIn(spaces, "gone")->id, "s1");
  EXPECT_EQ(currentNavSpaceIn({}, "s1"), nullptr);
  const std::vector<NavCategory> categories = {{"c1", "A", "", {}}, {"c2", "B", "", {}}};
  // The order comes from the space's own id list, not from the order of the categories: {"c2",
  // "missing", "c1"} gives c2 then c1, and the id without a category is skipped.
  const auto ordered = categoriesForNavSpace(categories, spaces[0]);
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered[0].id, "c2");
  EXPECT_EQ(ordered[1].id, "c1");
}

TEST(NavigatorModel, OpenTargets) {
  TempDir dir;
  writeText(dir.file("notes.txt"), "x");
  // The working directory belongs to the whole process, so the old one is remembered here and set
  // again at the end, or later tests would run in this test's folder.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const std::vector<std::pair<QString, QString>> cases = {
      {"example.com/a", "https://example.com/a"},
      {"  example.com  ", "https://example.com"},
      {"10.0.0.1/x", "https://10.0.0.1/x"},
      {"10.0.0.1:8080", "https://10.0.0.1:8080"},
      {"localhost:8080", "https://localhost:8080"},
      {"example.com:8080/x", "https://example.com:8080/x"},
      {"LOCALHOST", "https://LOCALHOST"},
      {"mailto:x", "mailto:x"},
      {"ssh://h", "ssh://h"},
      {"https://a.b/c", "https://a.b/c"},
      {"/usr/bin/env", "/usr/bin/env"},
      {"./a", "./a"},
      {"..\\b", "..\\b"},
      {"C:\\x", "C:\\x"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"word", "word"},
      {"notes.txt", "notes.txt"},
      {"", ""},
  };
  // EXPECT and not ASSERT, so that a wrong row does not leave the function before the working
  // directory is restored.
  for (const auto& [text, expected] : cases) EXPECT_EQ(navigatorOpenTarget(text), expected) << text.toStdString();
  QDir::setCurrent(previous);
}

TEST(NavigatorModel, PathsOfLinksAndIcons) {
  // Backslashes in the id become slashes below the data root. A blank id gives the root back as it
  // was passed, trailing slash included.
  EXPECT_EQ(absoluteNavPath("/data", "navigation\\默认\\a.txt"), "/data/navigation/默认/a.txt");
  EXPECT_EQ(absoluteNavPath("/data/", "  "), "/data/");
  // Just the last extension gives way to ".icon.png", so "Docs.v2.txt" keeps its ".v2".
  NavItem link = item("navigation/默认/开发/Docs.v2.txt", "Docs.v2", "u");
  EXPECT_EQ(absoluteNavItemIconPath("/data", link), "/data/navigation/默认/开发/Docs.v2.icon.png");
  // The dot in the folder "v.1" must not be taken for the start of an extension; the name "noext"
  // has none, so the suffix is simply added.
  link.id = "navigation/v.1/noext";
  EXPECT_EQ(absoluteNavItemIconPath("/data", link), "/data/navigation/v.1/noext.icon.png");
  // A stored icon path, once trimmed, wins over the one derived from the id.
  link.iconPath = QStringLiteral("  /cache/x.icon.png ");
  EXPECT_EQ(absoluteNavItemIconPath("/data", link), "/cache/x.icon.png");
  // The tilde stands for the home folder at the start of the text; in "a~/b" it is an ordinary
  // character.
  EXPECT_EQ(expandHomePath("~/bin/x"), QDir::homePath() + "/bin/x");
  EXPECT_EQ(expandHomePath("a~/b"), "a~/b");
}

// The lines are the url, the description and the tags, trimmed and with blank parts left out; the
// title does not appear. The tags " x ", "" and "y" become "x、y".
TEST(NavigatorModel, TileTooltipLines) {
  EXPECT_EQ(navTileTooltip(item("i", "t", " https://a ", false, {" x ", "", "y"}, " d ")),
            QStringLiteral("https://a\nd\n标签：x、y"));
  EXPECT_EQ(navTileTooltip(item("i", "t", "u")), "u");
}

TEST(NavigatorModel, ImportLines) {
  struct Case {
    QString text;
    std::vector<std::pair<QString, QString>> drafts;  // title, url
  };
  const std::vector<Case> cases = {
      {"A | https://a.com\r\nB | https://b.com\r\n\r\n   \n", {{"A", "https://a.com"}, {"B", "https://b.com"}}},
      {"x | y | https://z.com", {{"x | y", "https://z.com"}}},
      {"| https://lead.com", {{"|", "https://lead.com"}}},
      {"Docs   https://docs.io/p |", {{"Docs   https://docs.io/p |", "Docs   https://docs.io/p |"}}},
      {"Title    https://t.com/x", {{"Title", "https://t.com/x"}}},
      {"Title HTTPS://T.COM", {{"Title HTTPS://T.COM", "Title HTTPS://T.COM"}}},
      {"https://www.a.com/x", {{"a.com", "https://www.a.com/x"}}},
      {"a.com", {{"a.com", "a.com"}}},
      {"title |   ", {{"title |", "title |"}}},
  };
  for (const Case& c : cases) {
    // The tags passed in apply to the whole import and are trimmed and merged first: "t", " t ",
    // "" and "u" leave "t" and "u".
    const auto drafts = parseNavImportDrafts(c.text, {"t", " t ", "", "u"});
    std::vector<std::pair<QString, QString>> got;
    for (const auto& d : drafts) {
      got.emplace_back(d.title, d.url);
      EXPECT_EQ(d.tags, (QStringList{"t", "u"}));
      EXPECT_FALSE(d.favorite);
      EXPECT_TRUE(d.description.isEmpty());
    }
    EXPECT_EQ(got, c.drafts) << c.text.toStdString();
  }
}

TEST(NavigatorModel, DialogHelpers) {
  // The ASCII comma separates tags and the full-width one does not, so "c，d" stays one tag. The
  // second "a" is dropped.
  EXPECT_EQ(splitNavTags(" a, b ,a,, c，d "), (QStringList{"a", "b", "c，d"}));
  // Valid here means no more than not blank; the form of the address is not looked at.
  EXPECT_FALSE(isNavigatorUrlValid("  "));
  EXPECT_TRUE(isNavigatorUrlValid(" x "));
  // The title is the last path part without its last extension: "gimp-2.10" gives "gimp-2". The
  // leading dot of ".bashrc" starts no extension, and a path ending in a slash has no last part
  // and comes back whole.
  const std::vector<std::pair<QString, QString>> titles = {
      {"/usr/bin/gimp-2.10", "gimp-2"}, {"/home/u/.bashrc", ".bashrc"}, {"/usr/bin/", "/usr/bin/"},
      {"C:\\Tools\\app.exe", "app"},    {"  ", ""},                        {"plain", "plain"}};
  for (const auto& [path, title] : titles) EXPECT_EQ(navigatorTitleFromLocalPath(path), title) << path.toStdString();

  TempDir dir;
  writeText(dir.file("bin/tool"), "x");
  // A file leads to its folder and a folder to itself. For an absolute path that does not exist,
  // the parent is taken from the text alone, even if that folder is missing too; a relative path
  // that does not exist gives nothing.
  EXPECT_EQ(initialDirectoryForLocalAppPicker(dir.file("bin/tool")), dir.file("bin"));
  EXPECT_EQ(initialDirectoryForLocalAppPicker(" " + dir.file("bin") + " "), dir.file("bin"));
  EXPECT_EQ(initialDirectoryForLocalAppPicker(dir.file("missing/app")), dir.file("missing"));
  EXPECT_EQ(initialDirectoryForLocalAppPicker("/app"), "/");
  EXPECT_EQ(initialDirectoryForLocalAppPicker("D:\\Apps\\x.exe"), "D:\\Apps");
  EXPECT_EQ(initialDirectoryForLocalAppPicker("relative/missing"), std::nullopt);
  EXPECT_EQ(initialDirectoryForLocalAppPicker(""), std::nullopt);

  const QStringList presets = navEmojiPresets();
  // ASSERT, because the lines below index into the list.
  ASSERT_EQ(presets.size(), 22);
  EXPECT_EQ(presets.front(), QString::fromUcs4(U"\U0001F517"));
  EXPECT_EQ(presets[7], QString::fromUcs4(U"\U0001F5BC\uFE0F"));
  EXPECT_EQ(presets[14], QString::fromUcs4(U"\u2699\uFE0F"));
  EXPECT_EQ(presets.back(), QString::fromUcs4(U"\u2B50"));
  // U+FE0F asks for the colourful form of the character before it and is easy to lose when the
  // list is edited, so the presets that carry it are counted.
  int withSelector = 0;
  for (const QString& p : presets) withSelector += p.endsWith(QChar(0xFE0F)) ? 1 : 0;
  EXPECT_EQ(withSelector, 2);
}

// After a reload, ids of vanished categories leave the page state, the focus must lie in the
// active space, and the tag filter must still occur there.
TEST(NavigatorModel, PageStateUpkeepAfterAReload) {
  const std::vector<NavCategory> categories = {{"c1", "A", "", {item("i", "t", "u", false, {"go"})}},
                                               {"c2", "B", "", {}},
                                               {"d1", "C", "", {item("j", "t", "u", false, {"rust"})}}};
  const std::vector<NavSpace> spaces = {{"s1", "一", "", {"c1", "c2"}}, {"s2", "二", "", {"d1"}}, {"s3", "三", "", {}}};
  struct Case {
    const char* name;
    NavigatorPageState before;
    QString active;
    NavigatorPageState after;
  };
  // Each id set holds one living category and one called "gone", so a single repair shows both
  // what stays and what is dropped.
  NavigatorPageState full;
  full.favoritesOnly = true;
  full.tagFilter = QStringLiteral("go");
  full.collapsedCategoryIds = {"c1", "gone"};
  full.anchoredCategoryIds = {"c2", "gone"};
  full.focusedCategoryId = QStringLiteral("c2");
  NavigatorPageState kept = full;
  // Collapsed and anchored ids are held against the categories of the whole module, not of the
  // active space: c1 and c2 stay in the state even when s2, which lists just d1, is active.
  kept.collapsedCategoryIds = {"c1"};
  kept.anchoredCategoryIds = {"c2"};
  NavigatorPageState otherSpace = kept;
  // In s2 the one link is tagged "rust", so the filter "go" would find nothing and is cleared; the
  // focus moves from c2 to d1, the first category there.
  otherSpace.tagFilter.reset();
  otherSpace.focusedCategoryId = QStringLiteral("d1");
  NavigatorPageState empty = otherSpace;
  empty.focusedCategoryId.reset();
  // A default state with the unknown space "unknown": the lookup falls back to the first space,
  // s1, so the focus lands on c1.
  NavigatorPageState unfocused;
  NavigatorPageState firstFocused;
  firstFocused.focusedCategoryId = QStringLiteral("c1");
  const std::vector<Case> cases = {
      {"vanished ids dropped, focus and tag kept", full, "s1", kept},
      {"another space: focus to its first, tag cleared", full, "s2", otherSpace},
      {"a space without categories: no focus", full, "s3", empty},
      {"no focus yet: the first category", unfocused, "unknown", firstFocused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repairNavigatorPageState(c.before, spaces, categories, c.active), c.after) << c.name;
  }
}
