// The desktop entry that carries the notifications' application identity.

#include "host/start_menu_shortcut.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace testing_support;

namespace {

TEST(StartMenuShortcutTest, CreatedOnceAndAnExistingFileIsLeftAlone) {
  TempDir dir;
  const QString entry = dir.file(QStringLiteral("share/applications/ombrix.desktop"));
  // The test does not make share/applications itself; the call has to create the folders along
  // with the file.
  ASSERT_TRUE(ensureStartMenuShortcut(entry, QStringLiteral("/opt/orvelle/vantry")));
  EXPECT_EQ(readText(entry), QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Ombrix\n"
                                            "Comment=Ombrix\n"
                                            "Exec=\"/opt/orvelle/vantry\"\n"
                                            "Terminal=false\n"));
  // Later calls, even from a moved program, keep the first entry.
  const qint64 before = mtimeNs(entry);
  // True means that an entry is there, not that this call wrote it.
  EXPECT_TRUE(ensureStartMenuShortcut(entry, QStringLiteral("/elsewhere/vantry")));
  // Comparing modification times also catches a rewrite with the same content.
  EXPECT_EQ(mtimeNs(entry), before);
  EXPECT_TRUE(readText(entry).contains(QStringLiteral("/opt/orvelle/vantry")));

  // Whatever an existing file holds, it stays.
  writeText(entry, QStringLiteral("user's own entry"));
  EXPECT_TRUE(ensureStartMenuShortcut(entry, QStringLiteral("/opt/orvelle/vantry")));
  EXPECT_EQ(readText(entry), QStringLiteral("user's own entry"));
  // The folder holds nothing but the entry, so no temporary or backup file was left behind.
  EXPECT_EQ(entries(dir.file(QStringLiteral("share/applications"))), QStringList{QStringLiteral("ombrix.desktop")});
}

TEST(StartMenuShortcutTest, FailuresAnswerFalse) {
  TempDir dir;
  EXPECT_FALSE(ensureStartMenuShortcut(dir.file(QStringLiteral("a/ombrix.desktop")), QString()));
  // The folder cannot be made: a file stands where it should be.
  writeText(dir.file(QStringLiteral("blocked")), QStringLiteral("x"));
  EXPECT_FALSE(ensureStartMenuShortcut(dir.file(QStringLiteral("blocked/ombrix.desktop")), QStringLiteral("/p")));
}

TEST(StartMenuShortcutTest, ExecQuotesProgramPaths) {
  // Two layers of escaping add up in the expected values. Inside the quotes a double quote,
  // backtick, dollar sign or backslash gets a backslash, and the entry file's string rules then
  // double each backslash. So a\b first becomes a\\b and ends with four backslashes in the file,
  // while $HOME ends as \\$HOME. A percent sign is doubled instead, since Exec reads a single one
  // as the start of a field code; blanks and non-ASCII letters stay as they are.
  const std::pair<QString, QString> rows[] = {
      {QStringLiteral("/opt/vantry"), QStringLiteral("\"/opt/vantry\"")},
      {QStringLiteral("/home/u/My Apps/vantry"), QStringLiteral("\"/home/u/My Apps/vantry\"")},
      {QStringLiteral("/home/u/100%/vantry"), QStringLiteral("\"/home/u/100%%/vantry\"")},
      {QStringLiteral("/home/u/$HOME`x`/vantry"), QStringLiteral("\"/home/u/\\\\$HOME\\\\`x\\\\`/vantry\"")},
      {QStringLiteral("/home/u/a\"b/vantry"), QStringLiteral("\"/home/u/a\\\\\"b/vantry\"")},
      {QStringLiteral("/home/u/a\\b/vantry"), QStringLiteral("\"/home/u/a\\\\\\\\b/vantry\"")},
      {QStringLiteral("/home/u/数据/vantry"), QStringLiteral("\"/home/u/数据/vantry\"")},
  };
  for (const auto& [path, expected] : rows) EXPECT_EQ(desktopEntryExecArgument(path), expected) << path.toStdString();
}

TEST(StartMenuShortcutTest, DefaultPathFollowsXdgDataHome) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  EXPECT_EQ(userDesktopEntryPath(), dir.path() + QStringLiteral("/home/.local/share/applications/ombrix.desktop"));
  // Without the variable the path falls back to .local/share under HOME, which gives the same
  // answer as before.
  env.unset("XDG_DATA_HOME");
  EXPECT_EQ(userDesktopEntryPath(), dir.path() + QStringLiteral("/home/.local/share/applications/ombrix.desktop"));
  env.set("XDG_DATA_HOME", dir.file(QStringLiteral("data")));
  EXPECT_EQ(userDesktopEntryPath(), dir.file(QStringLiteral("data/applications/ombrix.desktop")));
}

}  // namespace
