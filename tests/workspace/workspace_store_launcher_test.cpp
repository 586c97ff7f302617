/*
 * Checks how WorkspaceStore finds, reads and rewrites launcher.json, the file that remembers the
 * data root, and how it normalizes and validates root paths. The fixture gives a temporary profile
 * with no launcher file; tests write one by hand or through the store and compare the disk with
 * what the getters return. Writers read the file before replacing it, which is why foreign keys
 * survive and broken content stops them. The last test is separate and covers date formatting and
 * parsing.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "workspace/workspace_store.h"
#include "core/time/date_time_format.h"
#include "core/storage/json.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

class LauncherTest : public ::testing::Test {
 protected:
  // The reset matters because the last root path is kept in the process and would otherwise carry
  // over between tests.
  void SetUp() override {
    isolateProfile(env, dir.path());
    env.set("APPDATA", dir.file("roaming"));
    WorkspaceStore::resetLastRootPath();
  }
  QString launcher() const { return dir.file("roaming/Ombrix/launcher.json"); }

  TempDir dir;
  EnvGuard env;
};

}  // namespace

TEST_F(LauncherTest, LocationFollowsTheEnvironment) {
  EXPECT_EQ(WorkspaceStore::launcherFilePath(), launcher());
  env.set("APPDATA", "   ");
  EXPECT_EQ(WorkspaceStore::launcherFilePath(), dir.file("home/.config/Ombrix/launcher.json"));
  env.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(WorkspaceStore::launcherFilePath(), dir.file("home/.config/Ombrix/launcher.json"));
  env.set("XDG_CONFIG_HOME", dir.file("cfg"));
  EXPECT_EQ(WorkspaceStore::launcherFilePath(), dir.file("cfg/Ombrix/launcher.json"));
}

TEST_F(LauncherTest, ConfigureRootWritesLauncherAndCreatesTheRoot) {
  EXPECT_FALSE(WorkspaceStore::configuredRootPath().has_value());
  const QString root = dir.file("My Data");
  // Outer spaces, the quotes and the trailing slash are stripped before the path is stored; the
  // space inside My Data stays.
  WorkspaceStore::configureRoot(QStringLiteral("  \"") + root + QStringLiteral("/\"  "));

  EXPECT_EQ(readText(launcher()), QStringLiteral("{\n  \"rootPath\": \"") + root + QStringLiteral("\"\n}"));
  EXPECT_EQ(entries(root), (QStringList{"boards", "canvases", "navigation", "notes", "passwords", "resources",
                                       "root.meta.json", "schedule", "settings", "stickies"}));
  EXPECT_EQ(readText(root + "/root.meta.json"), "{\n  \"schemaVersion\": 1,\n  \"app\": \"Ombrix\"\n}");
  EXPECT_EQ(WorkspaceStore::configuredRootPath(), root);
  EXPECT_EQ(WorkspaceStore::validConfiguredRootPath(), root);
  EXPECT_EQ(WorkspaceStore::lastRootPath(), root);

  // A hand-edited marker survives a second call.
  writeText(root + "/root.meta.json", "{\"schemaVersion\": 1, \"app\": \"Ombrix\", \"note\": \"mine\"}");
  // The bookmark is trimmed to bm== before it is stored, and passing nullopt in the next call
  // removes it.
  WorkspaceStore::configureRoot(root, QStringLiteral("  bm== "));
  EXPECT_EQ(readText(root + "/root.meta.json"), "{\"schemaVersion\": 1, \"app\": \"Ombrix\", \"note\": \"mine\"}");
  EXPECT_EQ(WorkspaceStore::configuredRootBookmarkBase64(), QStringLiteral("bm=="));
  WorkspaceStore::configureRoot(root, std::nullopt);
  EXPECT_FALSE(WorkspaceStore::configuredRootBookmarkBase64().has_value());
}

TEST_F(LauncherTest, UnknownKeysSurviveEveryWriter) {
  writeText(launcher(), R"({"custom": {"a": [1, 2]}, "rootPath": "/old"})");
  WorkspaceStore::configureRoot(dir.file("r"));
  WorkspaceStore::configureUpdateManifestUrl(QStringLiteral(" https://example.test/m.json "));
  // The stamp is in microseconds since 1970: 1767225600 seconds give the start of 2026, and the
  // remaining 123456 become the fraction .123456.
  WorkspaceStore::recordLastUpdateCheckAt(1767225600123456LL);
  WorkspaceStore::saveConfiguredRootAccess(dir.file("r2"));
  const Json object = Json::parse(readText(launcher()).toStdString());
  EXPECT_EQ(object["custom"], Json::parse(R"({"a":[1,2]})"));
  EXPECT_EQ(object.begin().key(), "custom");
  EXPECT_EQ(WorkspaceStore::configuredUpdateManifestUrl(), QStringLiteral("https://example.test/m.json"));
  EXPECT_EQ(QString::fromStdString(object["lastUpdateCheckAt"].get<std::string>()),
            QStringLiteral("2026-01-01T00:00:00.123456Z"));
  EXPECT_EQ(WorkspaceStore::configuredLastUpdateCheckAt(), 1767225600123456LL);
  EXPECT_EQ(WorkspaceStore::configuredRootPath(), dir.file("r2"));
  // A blank address deletes the key instead of storing an empty text.
  WorkspaceStore::configureUpdateManifestUrl(QStringLiteral("  "));
  EXPECT_FALSE(Json::parse(readText(launcher()).toStdString()).contains("updateManifestUrl"));
}

TEST_F(LauncherTest, ReadingRulesForOddContent) {
  struct Case {
    const char* content;
    bool throws;
    std::optional<QString> root;
  };
  // Empty, blank or non-object content counts as no root, and so does a blank path. A drive root
  // keeps its separator, while /data// is cut to /data. In this table only the incomplete JSON
  // throws.
  const std::vector<Case> cases = {
      {"", false, std::nullopt},
      {"  \n", false, std::nullopt},
      {"[1,2]", false, std::nullopt},
      {"{\"rootPath\": \"   \"}", false, std::nullopt},
      {"{\"rootPath\": \"C:\\\\\"}", false, QStringLiteral("C:\\")},
      {"{\"rootPath\": \"/data//\"}", false, QStringLiteral("/data")},
      {"{\"rootPath\": ", true, std::nullopt},
  };
  for (const auto& c : cases) {
    writeText(launcher(), QString::fromUtf8(c.content));
    if (c.throws) {
      EXPECT_THROW(WorkspaceStore::configuredRootPath(), LauncherFileError) << c.content;
      EXPECT_THROW(WorkspaceStore::configureRoot(dir.file("x")), LauncherFileError) << c.content;
      // The broken file is never dropped by a writer.
      EXPECT_EQ(readText(launcher()), QString::fromUtf8(c.content));
    } else {
      EXPECT_EQ(WorkspaceStore::configuredRootPath(), c.root) << c.content;
    }
  }
  // This is well-formed JSON, so the error concerns the value's type and not the file.
  writeText(launcher(), "{\"rootPath\": 5}");
  EXPECT_THROW(WorkspaceStore::configuredRootPath(), JsonTypeError);
}

TEST_F(LauncherTest, BrokenLauncherMovesAside) {
  writeText(launcher(), "{broken");
  const auto moved = WorkspaceStore::moveBrokenLauncherAside();
  ASSERT_TRUE(moved.has_value());
  EXPECT_TRUE(moved->startsWith(launcher() + ".broken-"));
  EXPECT_EQ(readText(*moved), "{broken");
  EXPECT_FALSE(QFileInfo::exists(launcher()));
  // With the broken file renamed there is no launcher left to parse, so configureRoot can write a
  // new one.
  WorkspaceStore::configureRoot(dir.file("fresh"));
  EXPECT_EQ(WorkspaceStore::configuredRootPath(), dir.file("fresh"));
}

TEST_F(LauncherTest, StructuralValidity) {
  const QString root = dir.file("root");
  EXPECT_FALSE(WorkspaceStore::isRootStructurallyValid(root));
  // These six folders plus the marker file are the minimum for a valid root.
  for (const char* f : {"boards", "canvases", "notes", "schedule", "navigation", "settings"}) {
    QDir().mkpath(root + "/" + f);
  }
  EXPECT_FALSE(WorkspaceStore::isRootStructurallyValid(root));  // no marker yet
  writeText(root + "/root.meta.json", "{}");
  EXPECT_TRUE(WorkspaceStore::isRootStructurallyValid(root));  // stickies, passwords, resources optional
  EXPECT_TRUE(WorkspaceStore::isRootStructurallyValid("\"" + root + "/\""));
  QDir(root + "/notes").removeRecursively();
  EXPECT_FALSE(WorkspaceStore::isRootStructurallyValid(root));

  const QString folderMarker = dir.file("root2");
  // Builds a complete root first, so that the marker being a folder is the only thing that can
  // make it invalid.
  WorkspaceStore::ensureRootStructure(folderMarker);
  QFile::remove(folderMarker + "/root.meta.json");
  QDir().mkpath(folderMarker + "/root.meta.json");
  EXPECT_FALSE(WorkspaceStore::isRootStructurallyValid(folderMarker));

  // configuredRootPath reports what the launcher says, while validConfiguredRootPath also checks
  // the disk, so the two differ for this root.
  writeText(launcher(), QStringLiteral("{\"rootPath\": \"%1\"}").arg(folderMarker));
  EXPECT_FALSE(WorkspaceStore::validConfiguredRootPath().has_value());
  EXPECT_EQ(WorkspaceStore::configuredRootPath(), folderMarker);
}

TEST_F(LauncherTest, SuggestedRootAndPromptText) {
  EXPECT_EQ(WorkspaceStore::suggestedRootPath(), dir.file("home/Documents/Ombrix Vault"));
  // USERPROFILE takes precedence over HOME when both are set.
  env.set("USERPROFILE", dir.file("profile"));
  EXPECT_EQ(WorkspaceStore::suggestedRootPath(), dir.file("profile/Documents/Ombrix Vault"));
  env.set("USERPROFILE", "");
  // USERPROFILE set but empty: HOME is not consulted.
  EXPECT_EQ(WorkspaceStore::suggestedRootPath(), QDir::currentPath() + "/local_store");
  env.unset("USERPROFILE");
  EXPECT_EQ(WorkspaceStore::sanitizeRootPathForPrompt("   "), dir.file("home/Documents/Ombrix Vault"));
  EXPECT_EQ(WorkspaceStore::sanitizeRootPathForPrompt("  /x  "), "/x");
  // Nothing is left after trimming and removing the quotes, so the suggested path takes over.
  EXPECT_EQ(WorkspaceStore::normalizeRootPath(" \"\" "), dir.file("home/Documents/Ombrix Vault"));
}

TEST(DateHelpers, FormatsStampsAndInstants) {
  const QDateTime t(QDate(2026, 3, 5), QTime(9, 5, 59));
  // Seconds are cut off, not rounded: 09:05:59 gives 09:05.
  EXPECT_EQ(formatTaskTimestamp(t), "2026-03-05 09:05");
  EXPECT_EQ(formatTaskDate(QDate(2026, 3, 7)), "2026-03-07");
  EXPECT_EQ(twoDigits(7), "07");
  EXPECT_EQ(twoDigits(123), "123");
  EXPECT_EQ(isoUtcFromMicros(1767225600000000LL), "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(parseIsoDateTimeMicros("2026-01-01T00:00:00.000Z"), 1767225600000000LL);
  // Eight in the morning at +08:00 is midnight UTC, the same instant as above.
  EXPECT_EQ(parseIsoDateTimeMicros("2026-01-01T08:00:00+08:00"), 1767225600000000LL);
  EXPECT_FALSE(parseIsoDateTimeMicros("yesterday").has_value());
  // A day that does not exist is refused, not rolled over into March.
  EXPECT_FALSE(parseIsoDateTimeMicros("2026-02-30").has_value());
}
