#include "features/navigation/infrastructure/navigation_module_storage.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::TempDir;
using testing_support::writeBytes;
using testing_support::writeText;

TEST(NavigationModuleStorage, EmptyFolderReadsAsTheDefaultSpace) {
  TempDir dir;
  const auto snapshot = NavigationModuleStorage::read(dir.path());
  EXPECT_TRUE(QFileInfo(dir.file("navigation")).isDir());
  EXPECT_TRUE(snapshot.categories.empty());
  ASSERT_EQ(snapshot.spaces.size(), 1u);
  EXPECT_EQ(snapshot.spaces[0], (NavSpace{"nav-space-default", QStringLiteral("默认"), QStringLiteral("默认导航空间"), {}}));
}

TEST(NavigationModuleStorage, OneSpaceOneCategoryOneLinkReadIntoExactRecords) {
  TempDir dir;
  writeText(dir.file(QStringLiteral("navigation/工作/设计/Figma.txt")),
            "URL :  https://figma.com  \r\nFavorite: TRUE\r\n---\r\n\r\nline one\r\n\r\n---\r\nline two\r\n\r\n");
  writeBytes(dir.file(QStringLiteral("navigation/工作/设计/Figma.icon.png")), "png");
  writeText(dir.file(QStringLiteral("navigation/工作/设计/empty.txt")), "");
  writeText(dir.file(QStringLiteral("navigation/工作/设计/bare.txt")), "https://no-key.example\n");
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
  expected.iconPath = dir.file(QStringLiteral("navigation/工作/设计/Figma.icon.png"));
  EXPECT_EQ(category.items[0], expected);
}

TEST(NavigationModuleStorage, DefaultSpaceFoldersAndOrders) {
  TempDir dir;
  writeText(dir.file(QStringLiteral("navigation/导航/工具/b.txt")), "url: b");
  writeText(dir.file(QStringLiteral("navigation/导航/工具/a.TXT")), "url: a");
  writeText(dir.file(QStringLiteral("navigation/默认/Alpha/x.txt")), "url: x\nfavorite: yes");
  writeText(dir.file("navigation/meta.json"),
            QStringLiteral("{\"categoryOrder\": [\"navigation/gone\", \"navigation/导航/工具\"],"
                           " \"categories\": {\"navigation/导航/工具\": {\"itemOrder\": [\"navigation/导航/工具/b.txt\", \"x\"]}}}"));
  const auto snapshot = NavigationModuleStorage::read(dir.path());
  ASSERT_EQ(snapshot.spaces.size(), 1u);
  EXPECT_EQ(snapshot.spaces[0].id, "nav-space-default");
  EXPECT_EQ(snapshot.spaces[0].categoryIds,
            (QStringList{QStringLiteral("navigation/导航/工具"), QStringLiteral("navigation/默认/Alpha")}));
  ASSERT_EQ(snapshot.categories.size(), 2u);
  ASSERT_EQ(snapshot.categories[0].items.size(), 2u);
  EXPECT_EQ(snapshot.categories[0].items[0].title, "b");
  EXPECT_EQ(snapshot.categories[0].items[1].title, "a");
  EXPECT_FALSE(snapshot.categories[1].items[0].favorite);
}

TEST(NavigationModuleStorage, WronglyTypedMetadataFailsTheRead) {
  TempDir dir;
  writeText(dir.file("navigation/meta.json"), "{\"spaces\": {\"navigation/a\": \"text\"}}");
  EXPECT_THROW(NavigationModuleStorage::read(dir.path()), JsonTypeError);
  writeText(dir.file("navigation/meta.json"), "{\"schemaVersion\": \"1\"}");
  EXPECT_THROW(NavigationModuleStorage::read(dir.path()), JsonTypeError);
}

TEST(NavigationModuleStorage, IdsOutsideTheNavigationFolderAreRefused) {
  TempDir dir;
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
