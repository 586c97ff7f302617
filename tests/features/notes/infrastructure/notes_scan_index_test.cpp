// The notes scan's index: a scan with an index gives what a scan without one
// gives, whether the index is missing, fresh or damaged; a file's facts come
// from the index only while the file's stamp is the one recorded; writes
// just before a scan are not kept; the stamps follow the zone of the scan.

#include "features/notes/infrastructure/notes_scan_index.h"

#include <zlib.h>

#include <time.h>
#include <QDir>
#include <QFile>

#include "support/notes_test_fixture.h"

namespace {

using testing_support::readBytes;
using testing_support::writeBytes;

// Every field the notes list shows, in the scan's order.
QStringList describe(const NotesSnapshot& s) {
  QStringList out;
  auto folders = [&out](const std::vector<NoteFolder>& list) {
    for (const NoteFolder& f : list) {
      out << QStringLiteral("folder %1|%2|%3|%4|%5")
                 .arg(f.id, f.name, f.parentId.value_or("-"), f.createdAt, f.trashedAt);
    }
  };
  auto notes = [&out](const std::vector<NoteEntry>& list) {
    for (const NoteEntry& n : list) {
      out << QStringLiteral("note %1|%2|%3|%4|%5|%6|%7|%8|%9")
                 .arg(n.id, n.folderId, n.title, noteEntryKindName(n.kind), n.createdAt, n.updatedAt,
                      n.starred ? QStringLiteral("star") : QStringLiteral("-"), n.trashedAt, n.extension);
    }
  };
  folders(s.folders);
  notes(s.notes);
  folders(s.trashFolders);
  notes(s.trashNotes);
  return out;
}

class NotesScanIndexTest : public NotesStorageFixture {
 protected:
  NotesScanIndexTest() {
    indexFolder_ = temp_.path() + QStringLiteral("/cache/notes-index");
    // The fixture's files are written just before each scan.
    NotesScanIndex::setTrustMargin(0);
    writeTree();
  }
  ~NotesScanIndexTest() override {
    NotesScanIndex::waitForSaves();
    NotesScanIndex::setFolder(QString());
    NotesScanIndex::setTrustMargin(NotesScanIndex::kTrustMarginNs);
  }

  // Native notes with every kind of sidecar, text and other files, folder
  // records, and trash at the top and deeper down.
  void writeTree() const {
    const QString doc = QStringLiteral("{\n  \"format\": \"blocks_v1\",\n  \"version\": 1,\n  \"blocks\": []\n}");
    write("notes/a/meta.json", R"({"createdAt": "2025-12-01T08:00:00"})");
    write("notes/a/starred.note", doc);
    write("notes/a/starred.note.meta.json",
          R"({"starred": true, "createdAt": "2026-01-02T03:04:05", "updatedAt": "2026-02-03T04:05:06.5"})");
    write("notes/a/bare.note", doc);
    write("notes/a/broken.note", doc);
    write("notes/a/broken.note.meta.json", "{");
    write("notes/a/baddate.note", doc);
    write("notes/a/baddate.note.meta.json", R"({"createdAt": "2026-01-01T00:00:00", "updatedAt": "not a date"})");
    write("notes/a/badstar.note", doc);
    write("notes/a/badstar.note.meta.json", R"({"starred": "yes", "createdAt": "2026-01-01T00:00:00"})");
    write("notes/a/latin-side.note", doc);
    writeBytes(path("notes/a/latin-side.note.meta.json"), QByteArray("{\"starred\": true, \"x\": \"\xE9\"}"));
    write("notes/b/c/plain.md", "# 标题\n正文");
    writeBytes(path("notes/b/c/latin.md"), QByteArray("caf\xE9"));
    writeBytes(path("notes/b/picture.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    write("notes/b/zoned.note", doc);
    write("notes/b/zoned.note.meta.json",
          R"({"createdAt": "2026-03-01T10:00:00Z", "updatedAt": "2026-03-01T10:00:00"})");
    write("notes/.trash/old.note", doc);
    write("notes/.trash/old.note.meta.json",
          R"({"updatedAt": "2026-01-05T00:00:00", "trashedAt": "2026-03-01T09:00:00"})");
    write("notes/.trash/untimed.note", doc);
    write("notes/.trash/untimed.note.meta.json", R"({"updatedAt": "2026-01-05T00:00:00"})");
    write("notes/.trash/x.md", "x");
    write("notes/.trash/x.md.trashmeta.json", R"({"trashedAt": "2026-03-02T09:00:00"})");
    write("notes/b/.trash/deep.note", doc);
    write("notes/b/.trash/deep.note.meta.json", R"({"trashedAt": "2026-03-03T09:00:00"})");
  }

  QStringList scan() const { return describe(NotesModuleStorage::read(root_)); }
  QStringList plainScan() const {
    NotesScanIndex::setFolder(QString());
    const QStringList described = scan();
    NotesScanIndex::setFolder(indexFolder_);
    return described;
  }
  NotesScanIndex::Facts index() const {
    NotesScanIndex::waitForSaves();
    return NotesScanIndex::load(indexFolder_, root_);
  }
  QString indexFile() const { return NotesScanIndex::fileFor(indexFolder_, root_); }
  // Puts new bytes in place the way the program's writes do: a new file
  // renamed over the old one (a new inode, whatever the clock says).
  void replace(const QString& relative, const QByteArray& bytes) const {
    writeBytes(path(relative) + QStringLiteral(".new"), bytes);
    ASSERT_EQ(
        ::rename(QFile::encodeName(path(relative) + ".new").constData(), QFile::encodeName(path(relative)).constData()),
        0);
  }

  QString indexFolder_;
};

TEST_F(NotesScanIndexTest, AScanWithoutWithAFreshAndWithAKeptIndexGivesTheSame) {
  const QStringList plain = plainScan();
  ASSERT_EQ(plain.size(), 17) << plain.join('\n').toStdString();
  NotesScanIndex::setFolder(indexFolder_);
  EXPECT_FALSE(QFileInfo::exists(indexFile()));
  EXPECT_EQ(scan(), plain);  // no index yet: every file read, the index written
  const NotesScanIndex::Facts kept = index();
  // Every file but the one whose sidecar could not be read as text.
  EXPECT_EQ(kept.size(), 13);
  EXPECT_FALSE(kept.contains("notes/a/latin-side.note"));
  EXPECT_FALSE(kept.value("notes/b/c/latin.md").utf8);
  EXPECT_TRUE(kept.value("notes/a/starred.note").fields->starred);
  EXPECT_FALSE(kept.value("notes/a/broken.note").fields.has_value());
  EXPECT_FALSE(kept.value("notes/a/bare.note").sidecar.has_value());
  EXPECT_EQ(kept.value("notes/.trash/old.note").fields->trashedText, std::optional<QString>("2026-03-01T09:00:00"));
  EXPECT_EQ(QFileInfo(indexFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  EXPECT_EQ(QFileInfo(indexFolder_).permissions() & (QFile::ExeGroup | QFile::ExeOther), QFile::Permissions());

  const QByteArray bytes = readBytes(indexFile());
  EXPECT_EQ(scan(), plain);                  // from the index
  NotesScanIndex::waitForSaves();
  EXPECT_EQ(readBytes(indexFile()), bytes);  // unchanged, so not written again

  // A file added, one removed, one changed: the next index follows.
  write("notes/a/new.note", "{}");
  ASSERT_TRUE(QFile::remove(path("notes/b/picture.png")));
  replace("notes/a/bare.note.meta.json", R"({"starred": true})");
  const QStringList changed = plainScan();
  EXPECT_EQ(scan(), changed);
  const NotesScanIndex::Facts next = index();
  EXPECT_TRUE(next.contains("notes/a/new.note"));
  EXPECT_FALSE(next.contains("notes/b/picture.png"));
  EXPECT_TRUE(next.value("notes/a/bare.note").fields->starred);
  EXPECT_EQ(scan(), changed);
}

TEST_F(NotesScanIndexTest, TheIndexSpeaksForAFileOnlyWhileItsStampIsTheOneRecorded) {
  NotesScanIndex::setFolder(indexFolder_);
  const QStringList truth = scan();
  // An index whose facts disagree with the files' bytes under the same
  // stamps shows that a kept file is not read again...
  NotesScanIndex::Facts forged = index();
  forged["notes/a/starred.note"].fields->starred = false;
  forged["notes/b/c/plain.md"].utf8 = false;
  NotesScanIndex::save(indexFolder_, root_, forged);
  const NotesSnapshot fromIndex = NotesModuleStorage::read(root_);
  for (const NoteEntry& note : fromIndex.notes) {
    if (note.id == "notes/a/starred.note") {
      EXPECT_FALSE(note.starred);
    }
    if (note.id == "notes/b/c/plain.md") {
      EXPECT_EQ(note.kind, NoteEntryKind::binaryFile);
    }
  }
  // ...and a file with another stamp is read: the sidecar and the text
  // file put in place anew (same bytes) count again.
  NotesScanIndex::waitForSaves();
  NotesScanIndex::save(indexFolder_, root_, forged);
  replace("notes/a/starred.note.meta.json", readBytes(path("notes/a/starred.note.meta.json")));
  replace("notes/b/c/plain.md", readBytes(path("notes/b/c/plain.md")));
  EXPECT_EQ(scan(), truth);
  EXPECT_TRUE(index().value("notes/a/starred.note").fields->starred);
  EXPECT_TRUE(index().value("notes/b/c/plain.md").utf8);
}

TEST_F(NotesScanIndexTest, FilesWrittenJustBeforeAScanAreNotKept) {
  NotesScanIndex::setTrustMargin(NotesScanIndex::kTrustMarginNs);
  NotesScanIndex::setFolder(indexFolder_);
  const QStringList plain = plainScan();
  EXPECT_EQ(scan(), plain);
  // Every file of the fixture was written within the margin.
  NotesScanIndex::waitForSaves();
  EXPECT_TRUE(QFileInfo::exists(indexFile()));
  EXPECT_TRUE(index().isEmpty());
  EXPECT_EQ(scan(), plain);
}

TEST_F(NotesScanIndexTest, AnIndexThatCannotBeUsedIsNoIndex) {
  NotesScanIndex::setFolder(indexFolder_);
  const QStringList plain = scan();
  NotesScanIndex::waitForSaves();
  const QByteArray good = readBytes(indexFile());
  ASSERT_FALSE(NotesScanIndex::load(indexFolder_, root_).isEmpty());
  // Another format version, with a valid checksum.
  QByteArray otherVersion = good.left(good.size() - 4);
  otherVersion[4] = char(otherVersion[4] + 1);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(otherVersion.constData()),
                          static_cast<uInt>(otherVersion.size()));
  for (int i = 0; i < 4; ++i) otherVersion.append(char((crc >> (8 * i)) & 0xFF));
  QByteArray flipped = good;
  flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x40);
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"cut short", good.left(good.size() - 1)},
      {"a byte changed", flipped},
      {"another version", otherVersion},
      {"another root's index", NotesScanIndex::encode(root_ + "-other", NotesScanIndex::load(indexFolder_, root_))},
      {"not an index", QByteArray("ONSX garbage garbage garbage")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(indexFile(), c.bytes);
    EXPECT_TRUE(NotesScanIndex::load(indexFolder_, root_).isEmpty());
    EXPECT_EQ(scan(), plain);
    // The scan wrote a usable index in its place.
    EXPECT_EQ(index().size(), 13);
  }
}

TEST_F(NotesScanIndexTest, EntriesReadBackAsTheyWereWritten) {
  NotesScanIndex::Facts facts;
  NoteFileFacts bare;
  bare.file = {0, -1, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::uint64_t>::max()};
  facts.insert(QString(), bare);
  NoteFileFacts full;
  full.file = {4096, 1'700'000'000'123'456'789, 1'700'000'001'000'000'000, 42};
  full.utf8 = false;
  full.sidecar = NoteFileStamp{120, 5, 6, 7};
  full.fields = NoteSidecarFields{true, QStringLiteral("2026-01-02T03:04:05"), QString(), QStringLiteral("昨天 😀")};
  facts.insert(QStringLiteral("notes/目录/笔记 😀.note"), full);
  NoteFileFacts unparsed;
  unparsed.sidecar = NoteFileStamp{1, 2, 3, 4};
  facts.insert(QStringLiteral("notes/x.note"), unparsed);
  const QByteArray bytes = NotesScanIndex::encode(root_, facts);
  EXPECT_EQ(NotesScanIndex::decode(root_, bytes), facts);
  EXPECT_FALSE(NotesScanIndex::decode(root_ + "/", bytes).has_value());
}

TEST_F(NotesScanIndexTest, KeptFactsGiveTheStampsOfTheZoneTheScanRunsIn) {
  testing_support::EnvGuard zone;
  zone.set("TZ", QStringLiteral("Europe/Berlin"));
  tzset();
  NotesScanIndex::setFolder(indexFolder_);
  const QStringList berlin = scan();
  ASSERT_EQ(index().size(), 13);
  zone.set("TZ", QStringLiteral("Asia/Kolkata"));
  tzset();
  const QStringList kolkata = scan();
  EXPECT_EQ(kolkata, plainScan());
  EXPECT_NE(kolkata, berlin);
  zone.unset("TZ");
  tzset();
}

}  // namespace
