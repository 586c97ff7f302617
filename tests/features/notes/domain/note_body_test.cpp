/*
 * Checks that a note's text is read from its file only when asked for, kept for the id it was read
 * at, and compared without reading. The fake source logs its reads, and the tests judge laziness
 * and sharing by that log. The last test goes through a record, which adds the failure reason and
 * the rule for binary files on top of the body.
 */
#include "features/notes/domain/note_body.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>
#include <mutex>
#include <stdexcept>

#include "features/notes/domain/note_tree_entities.h"

namespace {

// Files by id; counts every read.
class FakeFiles final : public NoteBodySource {
 public:
  // The id is logged before the lookup, so a failed read counts too, and a later test relies on
  // that. The method is const, hence the mutable log and mutex. The lock covers this method alone:
  // the tests change the files and look at the log directly.
  QString read(const QString& id) const override {
    const std::lock_guard lock(mutex_);
    reads << id;
    if (!files.contains(id)) throw std::runtime_error("No such file");
    return files.value(id);
  }
  QHash<QString, QString> files;
  mutable QStringList reads;
  mutable std::mutex mutex_;
};

// Equal arguments give equal stamps, and a different argument changes both time fields, which is
// how the tests stand for a file written between two scans.
NoteFileStamp stamp(std::int64_t modifiedNs) { return {4, modifiedNs, modifiedNs, 7}; }

// The body is made without an id, and the caller passes one with each request. Kept text is valid
// for that id only, so a changed file at the same id is not noticed, while a new id causes a
// second read.
TEST(NoteBodyTest, AFileIsReadWhenFirstAskedAndKeptForItsIdOnly) {
  auto files = std::make_shared<FakeFiles>();
  files->files.insert("notes/a.note", "first");
  const NoteBody body = NoteBody::onDisk(files, stamp(1));
  EXPECT_FALSE(body.isHeld());
  EXPECT_TRUE(files->reads.isEmpty());

  EXPECT_EQ(body.textAt("notes/a.note"), "first");
  files->files.insert("notes/a.note", "changed on disk");
  const NoteBody copy = body;  // copies share what was read
  EXPECT_EQ(copy.textAt("notes/a.note"), "first");
  EXPECT_EQ(files->reads, QStringList{"notes/a.note"});

  // The record moved with its file: the text is read at the new id (where a
  // move rewrote the file's references), not taken from the old one.
  files->files.insert("notes/x/a.note", "rewritten");
  EXPECT_EQ(copy.textAt("notes/x/a.note"), "rewritten");
  EXPECT_EQ(files->reads, (QStringList{"notes/a.note", "notes/x/a.note"}));
}

TEST(NoteBodyTest, AFailedReadIsNotKeptAndAPassingReadKeepsNothing) {
  auto files = std::make_shared<FakeFiles>();
  const NoteBody body = NoteBody::onDisk(files, stamp(1));
  EXPECT_THROW(body.textAt("notes/b.note"), std::runtime_error);
  files->files.insert("notes/b.note", "back");
  // Peeking returns the text without keeping it, so the second peek reads again. Only textAt
  // stores the text, and peeks after it use the stored copy.
  EXPECT_EQ(body.peekAt("notes/b.note"), "back");
  EXPECT_EQ(body.peekAt("notes/b.note"), "back");
  EXPECT_EQ(files->reads.size(), 3);  // the failure and both passes
  EXPECT_EQ(body.textAt("notes/b.note"), "back");
  EXPECT_EQ(body.peekAt("notes/b.note"), "back");  // now kept: no read
  EXPECT_EQ(files->reads.size(), 4);

  // A held text never reads.
  const NoteBody held(QStringLiteral("typed"));
  EXPECT_TRUE(held.isHeld());
  EXPECT_EQ(held.textAt("anything"), "typed");
  EXPECT_EQ(held.peekAt("anything"), "typed");
}

// Files count as the same when their stamps match, and held texts when their characters do. A held
// text against a file gives false without looking into the file, so false does not prove that the
// texts differ. Each pair is asked both ways to keep the comparison symmetric.
TEST(NoteBodyTest, SameTextIsKnownWithoutReading) {
  auto files = std::make_shared<FakeFiles>();
  const NoteBody scanned = NoteBody::onDisk(files, stamp(1));
  const NoteBody rescanned = NoteBody::onDisk(files, stamp(1));
  const NoteBody touched = NoteBody::onDisk(files, stamp(2));
  struct Case {
    const char* name;
    NoteBody a, b;
    bool same;
  };
  const Case cases[] = {
      {"one shared body", scanned, scanned, true},
      {"an unchanged file scanned twice", scanned, rescanned, true},
      {"a file written between scans", scanned, touched, false},
      {"equal held texts", NoteBody(QStringLiteral("x")), NoteBody(QStringLiteral("x")), true},
      {"different held texts", NoteBody(QStringLiteral("x")), NoteBody(QStringLiteral("y")), false},
      {"a held text and a file", NoteBody(QStringLiteral("x")), scanned, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.sameAs(c.b), c.same) << c.name;
    EXPECT_EQ(c.b.sameAs(c.a), c.same) << c.name;
  }
  EXPECT_TRUE(files->reads.isEmpty());
}

TEST(NoteBodyTest, ARecordTellsAnUnreadableFileApartFromAnEmptyOne) {
  auto files = std::make_shared<FakeFiles>();
  files->files.insert("notes/empty.md", "");
  NoteEntry entry;
  entry.kind = NoteEntryKind::textFile;
  entry.content = NoteBody::onDisk(files, stamp(1));

  entry.id = "notes/empty.md";
  ASSERT_TRUE(entry.readText().has_value());
  EXPECT_EQ(*entry.readText(), "");

  NoteEntry gone = entry;
  // A new body keeps the copied record from sharing what was read for the empty file.
  gone.content = NoteBody::onDisk(files, stamp(1));
  gone.id = "notes/gone.md";
  QString reason;
  EXPECT_FALSE(gone.readText(&reason).has_value());
  EXPECT_EQ(reason, "No such file");
  // text() turns the failure into an empty string, so a caller who must tell the two apart needs
  // readText().
  EXPECT_EQ(gone.text(), "");

  // A binary file's text is never read.
  gone.kind = NoteEntryKind::binaryFile;
  const qsizetype before = files->reads.size();
  // The result must hold an empty string. An empty optional would not compare equal, so a binary
  // file does not count as unreadable even though this one is missing.
  EXPECT_EQ(gone.readText(), QString());
  EXPECT_EQ(files->reads.size(), before);
}

}  // namespace
