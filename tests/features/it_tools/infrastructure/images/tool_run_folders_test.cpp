// Run folders of the file-producing tools: deletes and sweeps stay inside
// their root and never follow links; exports never overwrite.
#include "features/it_tools/infrastructure/images/tool_run_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "core/storage/storage_fs.h"
#include "features/it_tools/domain/images/image_bytes_text.h"

namespace {

// Missing parent folders are made first, so a test can name a file in a folder that does not exist
// yet. The QFile destructor closes the file, so the bytes are in place on return. A failed ASSERT
// leaves this helper, not the test that called it.
void touchFile(const QString& path, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Call this after the last change inside a folder: creating an entry there sets the folder's time
// to the present and would undo the age given here.
void setModified(const QString& path, qint64 secondsSinceEpoch) {
  struct utimbuf times {};
  times.actime = static_cast<time_t>(secondsSinceEpoch);
  times.modtime = static_cast<time_t>(secondsSinceEpoch);
  ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// temp stands before folders because members are built in this order and the initialiser of
// folders reads temp.path(). The base folder is not made here, so a test can put a link in its
// place first.
struct RunFolderFixture : ::testing::Test {
  QTemporaryDir temp;
  QString base() const { return temp.path() + QStringLiteral("/base"); }
  ToolRunFolders folders{ToolRunFolders::collageRootName(), temp.path() + QStringLiteral("/base")};
};

TEST_F(RunFolderFixture, TheBaseIsAPrivateFolderOfThisUserAndRunFoldersLieBelowTheRoot) {
  const QString run = folders.createMicrosecondRunFolder();
  EXPECT_TRUE(QFileInfo(run).isDir());
  EXPECT_EQ(QFileInfo(run).absolutePath(), base() + QStringLiteral("/ombrix-image-collage"));
  struct stat info {};
  // lstat looks at the base itself, where stat would follow a link. The mask 07777 also keeps the
  // setuid, setgid and sticky bits, so 0700 means that none of them is set.
  ASSERT_EQ(::lstat(QFile::encodeName(base()).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  bool digitsOnly = false;
  QFileInfo(run).fileName().toLongLong(&digitsOnly);
  EXPECT_TRUE(digitsOnly);
  // Back-to-back runs never share a folder.
  QStringList runs;
  // These calls follow each other without a pause, so a name taken from the clock alone could
  // repeat. A repeated path would shrink the list below 20.
  for (int i = 0; i < 20; ++i) runs << folders.createMicrosecondRunFolder();
  runs.removeDuplicates();
  EXPECT_EQ(runs.size(), 20);
  EXPECT_TRUE(ToolRunFolders::defaultBaseFolder().endsWith(QStringLiteral("/ombrix-tools-") + QString::number(::getuid())));
}

TEST_F(RunFolderFixture, ABaseThatIsALinkOrBelongsToAnotherUserIsRefused) {
  const QString elsewhere = temp.path() + QStringLiteral("/elsewhere");
  QDir().mkpath(elsewhere);
  // The link has to be in place before the first call that needs the root. Afterwards the link's
  // target must still be empty, which shows that the refusal came before anything was created
  // through it.
  ASSERT_TRUE(QFile::link(elsewhere, base()));
  EXPECT_THROW(folders.temporaryOutputRoot(), FileSystemError);
  EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/ombrix-image-collage")));

  // Giving a folder to another user needs root rights, so this half runs only for uid 0 and is
  // passed over without a message otherwise.
  if (::getuid() == 0) {
    const QString foreign = temp.path() + QStringLiteral("/foreign");
    QDir().mkpath(foreign);
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    EXPECT_THROW(ToolRunFolders(ToolRunFolders::qrCodeRootName(), foreign).temporaryOutputRoot(), FileSystemError);
  }
}

TEST_F(RunFolderFixture, DeletingRemovesOnlyRunFoldersStrictlyInsideTheRoot) {
  const QString root = folders.temporaryOutputRoot();
  const QString victim = temp.path() + QStringLiteral("/victim");
  touchFile(victim + QStringLiteral("/keep.txt"));
  const QString linked = root + QStringLiteral("/link");
  ASSERT_TRUE(QFile::link(victim, linked));
  const QString run = folders.createRunFolder(QStringLiteral("123"));
  touchFile(run + QStringLiteral("/a.png"));
  // A link inside a run folder is removed, not followed.
  ASSERT_TRUE(QFile::link(victim, run + QStringLiteral("/inner-link")));

  // The root with and without a slash, a folder outside it, blank paths, a missing folder, a path
  // that begins with the root's text but climbs out through "..", and a link. The link comes a
  // second time with a trailing slash because the system then resolves it to its target, and a
  // link test on that spelling would see a plain folder.
  const QStringList refused{root,
                            root + QStringLiteral("/"),
                            victim,
                            QString(),
                            QStringLiteral("   "),
                            root + QStringLiteral("/missing"),
                            root + QStringLiteral("/x/../../victim"),
                            linked,
                            linked + QStringLiteral("/")};
  for (const QString& path : refused) {
    folders.deleteTemporaryOutput(path);
    EXPECT_TRUE(QFileInfo::exists(victim + QStringLiteral("/keep.txt"))) << path.toStdString();
    EXPECT_TRUE(QFileInfo(root).isDir()) << path.toStdString();
  }
  EXPECT_TRUE(QFileInfo(run).isDir());

  // Blanks around the path are trimmed before the checks. The run folder still holds the link to
  // the victim, so keep.txt surviving shows that the recursive delete removed the link and not
  // what it points to.
  folders.deleteTemporaryOutput(QStringLiteral("  ") + run + QStringLiteral("  "));
  EXPECT_FALSE(QFileInfo::exists(run));
  EXPECT_TRUE(QFileInfo::exists(victim + QStringLiteral("/keep.txt")));
  EXPECT_TRUE(QFileInfo(linked).isSymLink());
}

TEST_F(RunFolderFixture, TheSweepRemovesFoldersOlderThanADayAndSparesThePreservedOne) {
  const QString root = folders.temporaryOutputRoot();
  // The sweep is given this moment as its present, so the ages below are exact to the second
  // whatever the real clock says.
  const qint64 now = 1'900'000'000;
  const QDateTime nowTime = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
  struct Case {
    const char* name;
    qint64 age;
    bool survives;
  };
  // The limit is strict: 86400 seconds stays and 86401 goes. "preserved" and "Preserved2" are
  // equally old at 90000 seconds, so the first survives through the path handed to the sweep and
  // not through its age.
  const Case cases[] = {{"exactly-a-day", 86400, true}, {"a-second-more", 86401, false}, {"fresh", 10, true},
                        {"preserved", 90000, true},      {"Preserved2", 90000, false}};
  for (const Case& c : cases) {
    const QString dir = root + QLatin1Char('/') + QLatin1String(c.name);
    touchFile(dir + QStringLiteral("/f"));
    setModified(dir, now - c.age);
  }
  // Files and links directly in the root are never touched.
  touchFile(root + QStringLiteral("/stray.txt"));
  setModified(root + QStringLiteral("/stray.txt"), now - 900000);
  const QString victim = temp.path() + QStringLiteral("/victim");
  touchFile(victim + QStringLiteral("/keep.txt"));
  // The victim gets an expired time as well, so a sweep that followed the link would find an old
  // folder behind it and delete keep.txt.
  setModified(victim, now - 900000);
  ASSERT_TRUE(QFile::link(victim, root + QStringLiteral("/old-link")));

  folders.cleanupExpiredTemporaryOutputs(QStringLiteral("  ") + root + QStringLiteral("/preserved "), nowTime);
  for (const Case& c : cases) {
    EXPECT_EQ(QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(c.name)), c.survives) << c.name;
  }
  EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/stray.txt")));
  EXPECT_TRUE(QFileInfo::exists(victim + QStringLiteral("/keep.txt")));

  // A preserved path that differs (trailing slash, case) protects nothing.
  folders.cleanupExpiredTemporaryOutputs(root + QStringLiteral("/preserved/"), nowTime);
  // The folder is still 90000 seconds old at the same moment, so it goes as soon as the preserved
  // path no longer matches its own exactly.
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/preserved")));
}

// A run starts by deleting the folder of the result it replaces and
// sweeping, with nothing preserved; without a previous result only the sweep.
TEST_F(RunFolderFixture, ARunClearsThePreviousFolderAndSweepsExpiredOnes) {
  const QString root = folders.temporaryOutputRoot();
  const QString previous = folders.createRunFolder(QStringLiteral("previous"));
  const QString old = folders.createRunFolder(QStringLiteral("old"));
  const QString fresh = folders.createRunFolder(QStringLiteral("fresh"));
  // clearBeforeRun takes no time argument, so the age is counted from the real clock; two days
  // leave a wide margin over the one-day limit. The previous folder is new, so its removal is due
  // to its path and not to the sweep.
  setModified(old, QDateTime::currentSecsSinceEpoch() - 2 * 86400);
  folders.clearBeforeRun(previous);
  EXPECT_FALSE(QFileInfo::exists(previous));
  EXPECT_FALSE(QFileInfo::exists(old));
  EXPECT_TRUE(QFileInfo::exists(fresh));
  // An empty path must not be read as the root or the current folder: the fresh run and the root
  // both remain.
  folders.clearBeforeRun(QString());
  EXPECT_TRUE(QFileInfo::exists(fresh));
  EXPECT_TRUE(QFileInfo::exists(root));
}

TEST(ToolExportNames, FreeNamesNeverOverwrite) {
  QTemporaryDir temp;
  const QString dir = temp.path();
  struct Case {
    QStringList taken;
    QString name;
    QString expected;
  };
  // Numbers start at 2 and go before the last suffix: with collage.png and collage-2.png taken the
  // answer is collage-3.png, and scan.final.png becomes scan.final-2.png. A name that is nothing
  // but a suffix, or has none, gets the number at its end.
  const Case cases[] = {
      {{"collage.png", "collage-2.png"}, "collage.png", "collage-3.png"},
      {{".png"}, ".png", ".png-2"},
      {{"scan.final.png"}, "scan.final.png", "scan.final-2.png"},
      {{"README"}, "README", "README-2"},
      {{}, "photo.png", "photo.png"},
  };
  for (const Case& c : cases) {
    QTemporaryDir folder;
    for (const QString& t : c.taken) touchFile(folder.path() + QLatin1Char('/') + t);
    EXPECT_EQ(tool_export_names::nextAvailableFile(folder.path(), c.name), folder.path() + QLatin1Char('/') + c.expected)
        << c.name.toStdString();
  }
  // A folder does not take a file name; a file does not take a folder name.
  QDir().mkpath(dir + QStringLiteral("/shot.png"));
  EXPECT_EQ(tool_export_names::nextAvailableFile(dir, QStringLiteral("shot.png")), dir + QStringLiteral("/shot.png"));
  QDir().mkpath(dir + QStringLiteral("/图片处理结果"));
  EXPECT_EQ(tool_export_names::nextAvailableDirectory(dir, QStringLiteral("图片处理结果")),
            dir + QStringLiteral("/图片处理结果-2"));
  touchFile(dir + QStringLiteral("/a-images"));
  const QString held = tool_export_names::nextAvailableDirectory(dir, QStringLiteral("a-images"));
  EXPECT_EQ(held, dir + QStringLiteral("/a-images"));
  // The name search passes over the plain file, so the returned path is a proposal and not a
  // reservation. The clash surfaces when the folder is created, and callers must be ready for that
  // error.
  EXPECT_THROW(tool_export_names::createNewDirectory(held), FileSystemError);

  // Copies never replace a file or write through a link.
  touchFile(dir + QStringLiteral("/src.bin"), "new");
  touchFile(dir + QStringLiteral("/old.bin"), "old");
  EXPECT_THROW(tool_export_names::copyNewFile(dir + QStringLiteral("/src.bin"), dir + QStringLiteral("/old.bin")),
               FileSystemError);
  ASSERT_TRUE(QFile::link(dir + QStringLiteral("/old.bin"), dir + QStringLiteral("/link.bin")));
  EXPECT_THROW(tool_export_names::copyNewFile(dir + QStringLiteral("/src.bin"), dir + QStringLiteral("/link.bin")),
               FileSystemError);
  // Read after both refused copies, so one check covers the direct target and the one behind the
  // link.
  QFile old(dir + QStringLiteral("/old.bin"));
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("old"));
}

TEST(ToolExportNames, AFailingExistenceTestIsExistsFailed) {
  QTemporaryDir temp;
  // A name longer than the file system allows cannot be tested.
  try {
    // 300 characters exceed the usual limit of 255 bytes for a name, so the lookup itself fails.
    // Taking that failure for "does not exist" would hand back a path that cannot be created.
    tool_export_names::nextAvailableDirectory(temp.path(), QString(300, u'a'));
    ADD_FAILURE() << "no error";
  } catch (const FileSystemError& error) {
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("Exists failed")));
  }
}

TEST(ImageBytesText, UnitsAndRounding) {
  // The unit is chosen before rounding, so 1048575 bytes show as 1024.0 KB and not as 1.0 MB. 1280
  // / 1024 is exactly 1.25 and rounds up to 1.3. MB is the largest unit here: 5368709120 / 1048576
  // gives 5120.0 MB, and that count needs 64 bits.
  const std::pair<qint64, const char*> cases[] = {
      {0, "0 B"},          {512, "512 B"},        {1023, "1023 B"},         {1024, "1.0 KB"},
      {1280, "1.3 KB"},    {2048, "2.0 KB"},      {1048575, "1024.0 KB"},   {1048576, "1.0 MB"},
      {5368709120, "5120.0 MB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatImageBytes(bytes), QString::fromUtf8(text)) << bytes;
}

}  // namespace
