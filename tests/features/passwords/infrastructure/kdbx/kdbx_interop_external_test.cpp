// Files made during the test by keepassxc-cli and pykeepass: KDBX 3.1 read
// with every field, group, attachment and history item, damaged 3.1 files
// refused, and a read-then-write round trip through our library that loses
// nothing another program stored. These tests start outside programs.

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"
#include "features/passwords/infrastructure/kdbx/kdbx_format.h"
#include "features/passwords/infrastructure/kdbx/kdbx_test_tools.h"
#include "support/test_support.h"

using namespace kdbx_test;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;
using Kind = KdbxError::Kind;

namespace {

// Built from the source directory, so the Python scripts are found whatever directory the tests
// run in.
const QString kScripts = QStringLiteral(ORVELLE_SOURCE_DIR "/tests/features/passwords/infrastructure/kdbx/");
// The blank and the non-ASCII characters make sure that the programs agree on the password's exact
// UTF-8 bytes.
const QString kPw = QStringLiteral("kx 密码");

// Bytes with every value, zeros included.
QByteArray attachmentBytes(int size) {
  QByteArray b(size, '\0');
  // Since 7 is odd, each full run of 256 bytes holds every value once. Adding i / 256 shifts each
  // run by one, so runs differ: byte 0 is 0, and byte 256 is (1792 + 1) & 0xFF = 1. A swapped or
  // repeated piece would therefore show.
  for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return b;
}

// ASSERT needs a function returning void, and it leaves only this helper: the calling test carries
// on after a failure. Both output streams are printed because a tool may explain itself on either.
void mustRun(const ProcessResult& r) { ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString(); }

// keepassxc-cli db-create: KDBX 3.1 with AES-KDF until a KDBX 4 feature is used.
void createKeepassxcFile(const QString& path) {
  // The password goes in twice because the tool asks for it and then for its repetition. "-t 100"
  // aims at 100 ms of key derivation, which keeps later opens quick.
  mustRun(run("keepassxc-cli", {"db-create", "-q", "-p", "-t", "100", path}, (kPw + "\n" + kPw + "\n").toUtf8()));
}

// The offset of a field's data in a KDBX 3.1 header (two-byte sizes).
qsizetype kdbx31FieldData(const QByteArray& file, int wanted) {
  // The fields start after two 4-byte signatures and the 4-byte version.
  qsizetype pos = 12;
  while (pos + 3 <= file.size()) {
    const int id = static_cast<unsigned char>(file[pos]);
    // The size is little-endian. The casts to unsigned char keep bytes from 0x80 up from turning
    // negative and spoiling the sum.
    const int size = static_cast<unsigned char>(file[pos + 1]) | (static_cast<unsigned char>(file[pos + 2]) << 8);
    // Compared before the end field stops the loop, so the end field (id 0) can be looked up as
    // well.
    if (id == wanted) return pos + 3;
    if (id == 0) break;
    pos += 3 + size;
  }
  return -1;
}

}  // namespace

TEST(Kdbx31InteropExternal, KeepassxcFileWithGroupsAttachmentHistoryAndDamage) {
  TempDir dir;
  const QString path = dir.file("kx31.kdbx");
  createKeepassxcFile(path);
  // The parent group has to exist before "Work/Mail" can be made in it.
  mustRun(keepassxc({"mkdir", "-q", path, "Work"}, kPw));
  mustRun(keepassxc({"mkdir", "-q", path, "Work/Mail"}, kPw));
  // The first input line unlocks the file and the second is the entry's password. The blanks
  // around it must survive the whole way into the history item checked below.
  mustRun(run("keepassxc-cli",
              {"add", "-q", "-u", "alice", "--url", "https://x.example", "--notes", "l1\nl2", "-p", path, "Work/Mail/邮箱"},
              (kPw + "\n  entry pw  \n").toUtf8()));
  // Changing the password moves the earlier state into the entry's history.
  mustRun(run("keepassxc-cli", {"edit", "-q", "-p", path, "Work/Mail/邮箱"}, (kPw + "\nnew pw\n").toUtf8()));
  const QByteArray body = attachmentBytes(5000);
  writeBytes(dir.file("a.bin"), body);
  mustRun(keepassxc({"attachment-import", "-q", path, "Work/Mail/邮箱", "a.bin", dir.file("a.bin")}, kPw));
  mustRun(run("keepassxc-cli", {"add", "-q", "-u", "carol", "-p", path, "Last"}, (kPw + "\nthird\n").toUtf8()));
  const ProcessResult shown = keepassxc({"show", "-q", "--all", path, "Work/Mail/邮箱"}, kPw);
  mustRun(shown);
  // keepassxc prints the id with dashes; they are removed before the comparison with the hex of
  // the raw bytes, so the string cannot be const.
  QString uuidText = QRegularExpression("Uuid: \\{([0-9a-f-]+)\\}").match(shown.out).captured(1);

  const QByteArray bytes = readBytes(path);
  KdbxFileInfo info;
  const KdbxDatabase db = KdbxReader::open(bytes, kPw, &info);
  EXPECT_EQ(info.versionMajor, 3);
  EXPECT_EQ(info.versionMinor, 1);
  EXPECT_EQ(info.kdfId, kdbx::kdfAesId());
  // The tool picks the round count by timing this machine, so no exact number can be expected.
  EXPECT_GT(info.aesKdfRounds, 0u);
  EXPECT_EQ(info.cipherId, kdbx::cipherAes256Id());
  EXPECT_EQ(info.innerRandomStreamId, 2u);  // Salsa20

  const KdbxEntry* mail = entryByTitle(db, QStringLiteral("邮箱"));
  ASSERT_NE(mail, nullptr);
  EXPECT_EQ(groupPathOf(*mail), "Work/Mail");
  EXPECT_EQ(mail->uuid.toBytes().toHex(), uuidText.remove('-').toLatin1());
  EXPECT_EQ(mail->string(KdbxEntry::kUserName), "alice");
  EXPECT_EQ(mail->string(KdbxEntry::kPassword), "new pw");
  EXPECT_TRUE(mail->findString(KdbxEntry::kPassword)->isProtected);
  EXPECT_EQ(mail->string(KdbxEntry::kUrl), "https://x.example");
  EXPECT_EQ(mail->string(KdbxEntry::kNotes), "l1\nl2");
  ASSERT_EQ(mail->attachments.size(), 1u);
  EXPECT_EQ(mail->attachments[0].name, "a.bin");
  EXPECT_EQ(mail->attachments[0].data, body);
  // Guards front() on the next line. Only the oldest item is pinned down; the number of items is
  // left open.
  ASSERT_FALSE(mail->history.empty());
  EXPECT_EQ(mail->history.front().string(KdbxEntry::kPassword), "  entry pw  ");
  EXPECT_TRUE(mail->times.creationTime.isValid());
  // Values after the history decode right only when the stream stayed in order.
  ASSERT_NE(entryByTitle(db, "Last"), nullptr);
  EXPECT_EQ(entryByTitle(db, "Last")->string(KdbxEntry::kPassword), "third");

  // Damage a KDBX 3.1 reader must notice without an HMAC.
  struct Damage {
    const char* name;
    QByteArray bytes;
    Kind kind;
    const char* password;
  };
  QByteArray otherStream = bytes;
  // The stream id is a little-endian number, so its first byte is the low one and the value
  // becomes 3.
  otherStream[kdbx31FieldData(bytes, 10)] = 3;  // Salsa20 -> ChaCha20: the header hash no longer fits
  QByteArray flippedPayload = bytes;
  // The end field carries 4 bytes of data, and the encrypted payload begins right after them.
  const qsizetype header = kdbx31FieldData(bytes, 0) + 4;
  const qsizetype middle = header + (bytes.size() - header) / 2;
  // A bit in the middle leaves the start of the payload intact. The password check there still
  // passes, and the damage shows up only in a block's hash.
  flippedPayload[middle] = static_cast<char>(flippedPayload[middle] ^ 0x20);
  QByteArray hostileRounds = bytes;
  const qsizetype rounds = kdbx31FieldData(bytes, 6);
  // Eight 0xFF bytes are 18446744073709551615 rounds. This breaks the header hash too, but in KDBX
  // 3.1 that hash lies inside the encrypted payload, so the limit on rounds has to be checked
  // first, before anything is derived.
  hostileRounds.replace(rounds, 8, QByteArray(8, '\xff'));
  const std::vector<Damage> damages = {
      {"wrong password", bytes, Kind::WrongPassword, "wrong"},
      {"header changed", otherStream, Kind::HeaderCorrupt, nullptr},
      {"payload byte flipped", flippedPayload, Kind::BlockCorrupt, nullptr},
      {"cut by one byte", bytes.chopped(1), Kind::Truncated, nullptr},
      {"endless rounds", hostileRounds, Kind::UnsupportedKdf, nullptr},
  };
  for (const Damage& d : damages) {
    try {
      // A null password in the table stands for the right one, so only the first row fails because
      // of its password.
      KdbxReader::open(d.bytes, d.password ? QString::fromUtf8(d.password) : kPw);
      ADD_FAILURE() << d.name << " opened";
    } catch (const KdbxError& e) {
      EXPECT_EQ(e.kind(), d.kind) << d.name << ": " << e.message().toStdString();
    }
  }
}

class Kdbx31PykeepassExternal : public ::testing::TestWithParam<const char*> {};

TEST_P(Kdbx31PykeepassExternal, EveryFieldGroupAttachmentAndHistoryItem) {
  TempDir dir;
  const QString path = dir.file("py31.kdbx");
  const QString mode = QString::fromLatin1(GetParam());
  createKeepassxcFile(path);
  // The script works on the file that keepassxc-cli just made, so the order of these two steps
  // matters.
  mustRun(run("/usr/bin/python3", {kScripts + "make_kdbx31_fixture.py", path, kPw, mode}));

  KdbxFileInfo info;
  const KdbxDatabase db = KdbxReader::open(readBytes(path), kPw, &info);
  EXPECT_EQ(info.versionMajor, 3);
  EXPECT_EQ(info.versionMinor, 1);
  EXPECT_EQ(info.cipherId, mode == "aes" ? kdbx::cipherAes256Id() : kdbx::cipherChaCha20Id());
  // Stream 2 is Salsa20 and 3 is ChaCha20, so the two modes together cover both inner streams as
  // well as both ciphers.
  EXPECT_EQ(info.innerRandomStreamId, mode == "aes" ? 2u : 3u);
  // The tool chooses rounds by timing, so this fixed count must come from the script.
  EXPECT_EQ(info.aesKdfRounds, 6000u);

  const KdbxEntry* one = entryByTitle(db, QStringLiteral("条目一"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(groupPathOf(*one), QStringLiteral("Outer/内层"));
  EXPECT_EQ(one->string(KdbxEntry::kUserName), "user1");
  EXPECT_EQ(one->string(KdbxEntry::kPassword), " pw one ");
  EXPECT_EQ(one->string(KdbxEntry::kUrl), "https://one.example");
  EXPECT_EQ(one->string(KdbxEntry::kNotes), "n1\nn2");
  EXPECT_EQ(one->tags, (QStringList{"a", "b"}));
  EXPECT_EQ(one->string("Extra field"), "extra value");
  EXPECT_EQ(one->string("PIN"), "1234");
  ASSERT_EQ(one->attachments.size(), 1u);
  EXPECT_EQ(one->attachments[0].name, "note.bin");
  // The length 20 (11 + 3 + 6) is given because the literal holds a zero byte; without it the
  // array would end after "attachment ". Fifty repeats make 1000 bytes.
  EXPECT_EQ(one->attachments[0].data, QByteArray("attachment \x00\x01\x02 bytes", 20).repeated(50));

  const KdbxEntry* top = entryByTitle(db, "Top renamed");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->string(KdbxEntry::kPassword), "pw-two-new");
  // History runs from oldest to newest, and each item is the state before a change: first the
  // password changed, then the title. The second item therefore already has the new password but
  // still the old title.
  ASSERT_EQ(top->history.size(), 2u);
  EXPECT_EQ(top->history[0].string(KdbxEntry::kTitle), "Top");
  EXPECT_EQ(top->history[0].string(KdbxEntry::kPassword), "pw-two");
  EXPECT_EQ(top->history[1].string(KdbxEntry::kTitle), "Top");
  EXPECT_EQ(top->history[1].string(KdbxEntry::kPassword), "pw-two-new");

  const KdbxEntry* trashed = entryByTitle(db, "Trashed");
  ASSERT_NE(trashed, nullptr);
  // The lookup by title also finds entries in the recycle bin; only isRecycled tells them apart.
  EXPECT_TRUE(db.isRecycled(*trashed));
  const KdbxEntry* after = entryByTitle(db, "After");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->string(KdbxEntry::kPassword), "pw-four");
  EXPECT_FALSE(db.isRecycled(*after));
}

INSTANTIATE_TEST_SUITE_P(Modes, Kdbx31PykeepassExternal, ::testing::Values("aes", "chacha20"));

TEST(KdbxRoundTripExternal, ReadThenWriteKeepsWhatOtherProgramsStored) {
  // An empty KDBX 4 file (Argon2, quick for pykeepass) filled with what
  // keepassxc-cli and a pykeepass user add: a history, an attachment twice,
  // a recycled entry, a deleted one, a custom field, a custom icon,
  // auto-type settings and custom data.
  TempDir dir;
  const QString path = dir.file("kx4.kdbx");
  writeBytes(path, KdbxWriter::save(KdbxDatabase::create(QStringLiteral("RT"), at("2026-03-05T08:00:00Z")), kPw));
  mustRun(run("keepassxc-cli", {"add", "-q", "-u", "bob", "-p", path, "Gone"}, (kPw + "\ngone\n").toUtf8()));
  mustRun(keepassxc({"rm", "-q", path, "Gone"}, kPw));  // recycled
  mustRun(run("keepassxc-cli", {"add", "-q", "-u", "eve", "-p", path, "Deleted"}, (kPw + "\nx\n").toUtf8()));
  mustRun(keepassxc({"rm", "-q", path, "Deleted"}, kPw));
  // The first rm only moved the entry to the bin. Removing it from there leaves a <DeletedObject>
  // record, which is looked for below.
  mustRun(keepassxc({"rm", "-q", path, "Recycle Bin/Deleted"}, kPw));  // deleted for good
  mustRun(run("keepassxc-cli", {"add", "-q", "-u", "alice", "-p", path, "Mail"}, (kPw + "\nfirst\n").toUtf8()));
  mustRun(run("keepassxc-cli", {"edit", "-q", "-p", path, "Mail"}, (kPw + "\nsecond\n").toUtf8()));
  const QByteArray body = attachmentBytes(300000);
  writeBytes(dir.file("doc.bin"), body);
  mustRun(keepassxc({"attachment-import", "-q", path, "Mail", "doc.bin", dir.file("doc.bin")}, kPw));
  // The same content under a second name: both names must still lead to it after our save.
  mustRun(keepassxc({"attachment-import", "-q", path, "Mail", "same.bin", dir.file("doc.bin")}, kPw));
  mustRun(run("/usr/bin/python3", {kScripts + "add_kdbx_extras.py", path, kPw, "Mail"}));
  // Taken from the original before our library reads it, so it shows purely what the other
  // programs stored.
  const QString before = keepassxc({"export", "-q", "-f", "xml", path}, kPw).out;

  const KdbxDatabase db = KdbxReader::open(readBytes(path), kPw);
  const QString copy = dir.file("copy.kdbx");
  writeBytes(copy, KdbxWriter::save(db, kPw));

  const ProcessResult exported = keepassxc({"attachment-export", "-q", copy, "Mail", "doc.bin", dir.file("out.bin")}, kPw);
  mustRun(exported);
  EXPECT_EQ(readBytes(dir.file("out.bin")), body);
  const ProcessResult extra = keepassxc({"show", "-q", "-a", "Extra field", copy, "Mail"}, kPw);
  mustRun(extra);
  EXPECT_EQ(extra.out, "extra value\n");

  // The whole document as keepassxc exports it, minus what a save restamps
  // (the generator and keepassxc's own modification stamp, which it places
  // anywhere among the custom data).
  const QString after = keepassxc({"export", "-q", "-f", "xml", copy}, kPw).out;
  const auto normalized = [](QString xml) {
    xml.remove(QRegularExpression("<Generator>[^<]*</Generator>"));
    xml.remove(QRegularExpression("<Item>\\s*<Key>_LAST_MODIFIED</Key>\\s*<Value>[^<]*</Value>\\s*</Item>"));
    // Whitespace between tags goes last, because removing an item leaves its surrounding line
    // breaks behind.
    xml.replace(QRegularExpression(">\\s+<"), "><");
    return xml;
  };
  // Two failed exports would both be empty and compare as equal.
  ASSERT_FALSE(before.isEmpty());
  // Shows that the setup really stored each of these things; otherwise the comparison below could
  // pass with nothing there to lose.
  for (const char* part : {"<CustomIconUUID>ERERESIiQzOERFVVVVVVVQ==</CustomIconUUID>", "<Window>Mail - Browser</Window>",
                           "<Key>OtherProgram.Setting</Key>", "<DeletedObject>", "<Value ProtectInMemory=\"True\">first</Value>",
                           "<Key>same.bin</Key>", "<Name>Recycle Bin</Name>"}) {
    EXPECT_TRUE(before.contains(QString::fromUtf8(part))) << part;
  }
  EXPECT_EQ(normalized(after).toStdString(), normalized(before).toStdString());
}
