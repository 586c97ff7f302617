// The reader on files made by other KDBX programs during the test run, on
// every setting combination of our own writer, on damaged input and on
// round trips of awkward content.

#include <gtest/gtest.h>

#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"
#include "features/passwords/infrastructure/kdbx/kdbx_format.h"
#include "features/passwords/infrastructure/kdbx/kdbx_test_tools.h"
#include "features/passwords/infrastructure/kdbx/kdbx_time.h"
#include "support/test_support.h"

using namespace kdbx_test;
using testing_support::TempDir;

namespace {

// The macro must expand to a string literal, because adjacent literals are joined at compile time.
// The script is then found whatever directory the test runs from.
const QString kFixtureScript =
    QStringLiteral(ORVELLE_SOURCE_DIR "/tests/features/passwords/infrastructure/kdbx/make_pykeepass_fixture.py");

// Reads the whole file into memory and hands the bytes to the reader. Callers that want to check
// header fields such as version, cipher or KDF pass info; the others leave it null.
KdbxDatabase openFile(const QString& path, const QString& password, KdbxFileInfo* info = nullptr) {
  return KdbxReader::open(testing_support::readBytes(path), password, info);
}

// Titles come out in the order of allEntries(), which lists a group's own entries before those of
// its subgroups. The settings test relies on that order.
QStringList titlesOf(const KdbxDatabase& db) {
  QStringList out;
  for (KdbxEntry* e : db.rootGroup()->allEntries()) out << e->string(KdbxEntry::kTitle);
  return out;
}

// A KDBX 4 inner payload: the inner stream's algorithm (2 Salsa20, 3
// ChaCha20) and key, one attachment body when given (flags byte first),
// then the XML document.
QByteArray innerPayload(std::uint32_t stream, const QByteArray& key, const QByteArray& xml,
                        const QByteArray& attachment = {}) {
  // Each item is a type byte, a 32-bit little-endian length and the body. For stream 3 the first
  // item is 01, 04 00 00 00, 03 00 00 00, and a 64-byte key follows as 02, 40 00 00 00 and the key
  // itself.
  QByteArray payload;
  payload.append(char(1));
  kdbx::appendLe32(payload, 4);
  kdbx::appendLe32(payload, stream);
  payload.append(char(2));
  kdbx::appendLe32(payload, static_cast<std::uint32_t>(key.size()));
  payload.append(key);
  // An empty attachment writes no item at all, so a document built this way has no body for a Ref
  // to find here. A given body is the first one and therefore answers to Ref="0".
  if (!attachment.isEmpty()) {
    payload.append(char(3));
    kdbx::appendLe32(payload, static_cast<std::uint32_t>(attachment.size()));
    payload.append(attachment);
  }
  // An item of type 0 and length 0 ends the list. The XML follows directly with no length of its
  // own and runs to the end of the payload.
  payload.append(char(0));
  kdbx::appendLe32(payload, 0);
  payload.append(xml);
  return payload;
}

// Two entries at different depths, both with protected passwords, so reading the second password
// also depends on the inner stream having advanced correctly past the first. "One" is created
// first but sits in group G, so it is listed after "Two", which sits in the root.
KdbxDatabase smallDatabase() {
  const QDateTime now = at("2026-03-05T08:00:00Z");
  KdbxDatabase db = KdbxDatabase::create(QStringLiteral("Small"), now);
  KdbxEntry* e = db.createEntry(db.ensureGroupPath(QStringLiteral("G"), now), now);
  e->setString(KdbxEntry::kTitle, QStringLiteral("One"));
  e->setString(KdbxEntry::kPassword, QStringLiteral("secret one"), true);
  KdbxEntry* f = db.createEntry(db.rootGroup(), now);
  f->setString(KdbxEntry::kTitle, QStringLiteral("Two"));
  f->setString(KdbxEntry::kPassword, QStringLiteral("secret two"), true);
  return db;
}

}  // namespace

TEST(KdbxReader, ReadsKeepassxcFileWithGroupsRecycleBinAndHistory) {
  TempDir dir;
  const QString path = dir.file("kx.kdbx");
  const QString pw = QStringLiteral("kx password");
  // db-create asks twice; the others once for the database password and,
  // with -p, once more for the entry password.
  ASSERT_EQ(run("keepassxc-cli", {"db-create", "-q", "-p", "-t", "100", path}, (pw + "\n" + pw + "\n").toUtf8()).exitCode, 0);
  // The parent group has to exist before "Work/Mail" can be made inside it, so these two calls
  // can't be swapped.
  ASSERT_EQ(keepassxc({"mkdir", "-q", path, "Work"}, pw).exitCode, 0);
  ASSERT_EQ(keepassxc({"mkdir", "-q", path, "Work/Mail"}, pw).exitCode, 0);
  // The password is piped in with two blanks on each side, and the notes hold a real line break.
  // Both must come back untouched, which a reader that trims element text would fail.
  ASSERT_EQ(run("keepassxc-cli", {"add", "-q", "-u", "alice", "--url", "https://x.example", "--notes", "l1\nl2", "-p", path,
                                  QStringLiteral("Work/Mail/邮箱")},
                (pw + "\n  entry pw  \n").toUtf8()).exitCode, 0);
  ASSERT_EQ(run("keepassxc-cli", {"add", "-q", "-u", "bob", "-p", path, "Trash me"}, (pw + "\nsecond\n").toUtf8()).exitCode, 0);
  // With the recycle bin on, rm moves the entry there instead of deleting it. The checks at the
  // end need the entry to be still readable and reported as recycled.
  ASSERT_EQ(keepassxc({"rm", "-q", path, "Trash me"}, pw).exitCode, 0);
  // Editing the password makes keepassxc-cli keep the previous state as a history item. That gives
  // the entry "newpw" as its current password and the padded one as its only history password.
  ASSERT_EQ(run("keepassxc-cli", {"edit", "-q", "-p", path, QStringLiteral("Work/Mail/邮箱")}, (pw + "\nnewpw\n").toUtf8()).exitCode, 0);
  ASSERT_EQ(run("keepassxc-cli", {"add", "-q", "-u", "carol", "-p", path, "Last"}, (pw + "\nthird\n").toUtf8()).exitCode, 0);

  KdbxFileInfo info;
  const KdbxDatabase db = openFile(path, pw, &info);
  EXPECT_EQ(info.versionMajor, 4);
  ASSERT_NE(db.rootGroup(), nullptr);

  const KdbxEntry* mail = entryByTitle(db, QStringLiteral("邮箱"));
  ASSERT_NE(mail, nullptr);
  EXPECT_EQ(groupPathOf(*mail), "Work/Mail");
  EXPECT_EQ(mail->string(KdbxEntry::kUserName), "alice");
  EXPECT_EQ(mail->string(KdbxEntry::kPassword), "newpw");
  // The protected flag is checked apart from the value, since a reader could decode the text
  // correctly and still lose the flag, and a later save would then write the password unprotected.
  EXPECT_TRUE(mail->findString(KdbxEntry::kPassword)->isProtected);
  EXPECT_EQ(mail->string(KdbxEntry::kUrl), "https://x.example");
  EXPECT_EQ(mail->string(KdbxEntry::kNotes), "l1\nl2");
  ASSERT_EQ(mail->history.size(), 1u);
  EXPECT_EQ(mail->history[0].string(KdbxEntry::kPassword), "  entry pw  ");

  // Values after a history decode right only when the stream stayed in order.
  const KdbxEntry* last = entryByTitle(db, "Last");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->string(KdbxEntry::kPassword), "third");

  const KdbxEntry* trashed = entryByTitle(db, "Trash me");
  ASSERT_NE(trashed, nullptr);
  EXPECT_EQ(trashed->string(KdbxEntry::kPassword), "second");
  EXPECT_TRUE(db.isRecycled(*trashed));
  EXPECT_FALSE(db.isRecycled(*mail));
  ASSERT_NE(db.recycleBin(), nullptr);
  EXPECT_EQ(db.recycleBin()->name, "Recycle Bin");
}

// The parameter is a mode name that does two jobs: it goes to the Python script as its last
// argument and it selects the header values the test expects.
class KdbxReaderPykeepass : public ::testing::TestWithParam<const char*> {};

TEST_P(KdbxReaderPykeepass, ReadsNestedGroupsTagsHistoryAndRecycleBin) {
  TempDir dir;
  const QString path = dir.file("py.kdbx");
  const QString mode = QString::fromLatin1(GetParam());
  // The file is created afresh in the temporary directory for each mode. When the script fails,
  // its error output becomes the assertion message, so a missing Python module shows up as such
  // and not as a reader error.
  const ProcessResult made = run("/usr/bin/python3", {kFixtureScript, path, "py pw", mode});
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

  KdbxFileInfo info;
  const KdbxDatabase db = openFile(path, "py pw", &info);
  // Any mode other than this one falls into the AES branch, so a new mode in the instantiation
  // below needs its own branch here.
  if (mode == "argon2id-chacha20") {
    EXPECT_EQ(info.cipherId, kdbx::cipherChaCha20Id());
    EXPECT_EQ(info.kdfId, kdbx::kdfArgon2idId());
  } else {
    EXPECT_EQ(info.cipherId, kdbx::cipherAes256Id());
    EXPECT_EQ(info.kdfId, kdbx::kdfAesId());
    EXPECT_EQ(info.aesKdfRounds, 1000u);
  }

  const KdbxEntry* one = entryByTitle(db, QStringLiteral("条目一"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(groupPathOf(*one), QStringLiteral("Outer/内层"));
  EXPECT_EQ(one->string(KdbxEntry::kPassword), " pw one ");
  EXPECT_EQ(one->string(KdbxEntry::kNotes), "n1\nn2");
  EXPECT_EQ(one->string(KdbxEntry::kUrl), "https://one.example");
  EXPECT_EQ(one->tags, (QStringList{"a", "b"}));

  const KdbxEntry* top = entryByTitle(db, "Top");
  ASSERT_NE(top, nullptr);
  // The path leaves out the root group's own name, so an entry directly in the root has an empty
  // path.
  EXPECT_EQ(groupPathOf(*top), "");
  EXPECT_EQ(top->string(KdbxEntry::kPassword), "pw-two-new");
  EXPECT_EQ(top->tags, (QStringList{"solo"}));
  ASSERT_EQ(top->history.size(), 1u);
  EXPECT_EQ(top->history[0].string(KdbxEntry::kPassword), "pw-two");

  const KdbxEntry* trashed = entryByTitle(db, "Trashed");
  ASSERT_NE(trashed, nullptr);
  EXPECT_TRUE(db.isRecycled(*trashed));
  EXPECT_EQ(trashed->string(KdbxEntry::kPassword), "pw-three");
  // This entry is looked up in addition to the trashed one to show that its protected password
  // decodes as well and that being recycled does not spread to entries outside the bin.
  const KdbxEntry* after = entryByTitle(db, "After");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->string(KdbxEntry::kPassword), "pw-four");
  EXPECT_FALSE(db.isRecycled(*after));
}

INSTANTIATE_TEST_SUITE_P(Modes, KdbxReaderPykeepass, ::testing::Values("argon2id-chacha20", "aeskdf"));

// One writer configuration for the parameterized test. The name becomes the test's suffix, so it
// has to be unique and made of letters, digits or underscores, as GoogleTest requires.
struct WriterCase {
  const char* name;
  KdbxWriterSettings::Cipher cipher;
  KdbxWriterSettings::Kdf kdf;
  bool gzip;
  kdbx::InnerRandomStream::Algorithm stream;
};

class KdbxReaderSettings : public ::testing::TestWithParam<WriterCase> {};

// Every combination our reader accepts, written by our writer, opens in
// keepassxc-cli too: the ciphers, KDFs and inner streams agree with another
// implementation and not only with themselves.
TEST_P(KdbxReaderSettings, OurFileOpensHereAndInKeepassxc) {
  const WriterCase c = GetParam();
  KdbxWriterSettings s;
  s.cipher = c.cipher;
  s.kdf = c.kdf;
  s.gzip = c.gzip;
  s.innerStream = c.stream;
  s.aesKdfRounds = 2000;
  // The same bytes are checked twice, first by our reader and then, written to disk, by
  // keepassxc-cli. A mistake that writer and reader share would pass the first check but not the
  // second.
  const QByteArray bytes = KdbxWriter::save(smallDatabase(), "pw", s);
  KdbxFileInfo info;
  const KdbxDatabase db = KdbxReader::open(bytes, "pw", &info);
  // The header stores compression as a number: 1 for gzip, 0 for none.
  EXPECT_EQ(info.compressionFlags, c.gzip ? 1u : 0u);
  EXPECT_EQ(info.innerRandomStreamId, static_cast<std::uint32_t>(c.stream));
  // "Two" is in the root and "One" in group G, so the root's entry comes first although it was
  // created second.
  EXPECT_EQ(titlesOf(db), (QStringList{"Two", "One"}));
  EXPECT_EQ(entryByTitle(db, "One")->string(KdbxEntry::kPassword), "secret one");
  EXPECT_EQ(entryByTitle(db, "Two")->string(KdbxEntry::kPassword), "secret two");

  TempDir dir;
  testing_support::writeBytes(dir.file("s.kdbx"), bytes);
  // With -s the protected value is printed in clear, and -a limits the output to that one
  // attribute, so the whole output is the password and a line break.
  const ProcessResult show = keepassxc({"show", "-q", "-s", "-a", "Password", dir.file("s.kdbx"), "G/One"}, "pw");
  ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
  EXPECT_EQ(show.out, "secret one\n");
}

// Four of the 24 possible mixes of these two ciphers, three KDFs, gzip on or off and two inner
// streams. Each single choice appears at least once. "Plain" in a name means no gzip.
INSTANTIATE_TEST_SUITE_P(
    Combinations, KdbxReaderSettings,
    ::testing::Values(
        WriterCase{"AesArgon2dGzipChaCha", KdbxWriterSettings::Cipher::Aes256, KdbxWriterSettings::Kdf::Argon2d, true,
                   kdbx::InnerRandomStream::Algorithm::ChaCha20},
        WriterCase{"ChaChaArgon2idPlainSalsa", KdbxWriterSettings::Cipher::ChaCha20, KdbxWriterSettings::Kdf::Argon2id,
                   false, kdbx::InnerRandomStream::Algorithm::Salsa20},
        WriterCase{"AesAesKdfGzipSalsa", KdbxWriterSettings::Cipher::Aes256, KdbxWriterSettings::Kdf::AesKdf, true,
                   kdbx::InnerRandomStream::Algorithm::Salsa20},
        WriterCase{"ChaChaAesKdfPlainChaCha", KdbxWriterSettings::Cipher::ChaCha20, KdbxWriterSettings::Kdf::AesKdf,
                   false, kdbx::InnerRandomStream::Algorithm::ChaCha20}),
    [](const ::testing::TestParamInfo<WriterCase>& i) { return std::string(i.param.name); });

TEST(KdbxReader, RoundTripKeepsAwkwardContentExactly) {
  const QDateTime now = at("2026-03-05T08:00:00Z");
  KdbxDatabase db = KdbxDatabase::create(QStringLiteral("往返"), now);
  db.meta.databaseDescription = QStringLiteral("多行\n描述");
  KdbxEntry* e = db.createEntry(db.ensureGroupPath(QStringLiteral("中文/分组"), now), now);
  e->setString(KdbxEntry::kTitle, QStringLiteral("中文标题 😀"));
  // Set to empty on purpose: the field must come back as present and empty, which is different
  // from not being there.
  e->setString(KdbxEntry::kUserName, QString());
  e->setString(KdbxEntry::kPassword, QStringLiteral("  blanks around  "), true);
  e->setString(KdbxEntry::kUrl, QString());
  // XML parsers turn a literal CR LF into a single LF, so the carriage return survives only if the
  // writer stores it in a form that escapes this. The markup characters and the trailing line
  // breaks test escaping and trimming in the same value.
  e->setString(KdbxEntry::kNotes, QStringLiteral("first line\nsecond line\r\nthird <&> \"quoted\"\n\n"));
  e->tags = {QStringLiteral("标签"), QStringLiteral("two words")};
  e->customData.set("ombrix.favorite", "true", at("2026-03-05T08:00:01Z"));
  e->customData.set("ombrix.updatedAt", "2026-03-01 09:05", at("2026-03-05T08:00:02Z"));
  e->customData.set("ombrix.lastUsedAt", "", at("2026-03-05T08:00:03Z"));
  // Differs from the creation time, so the checks below would notice if the two times were swapped
  // or if saving stamped a new modification time.
  e->times.lastModificationTime = at("2025-12-31T23:59:59Z");
  // An empty protected value takes no bytes from the inner stream. The next entry's password,
  // "after empty", decodes only if writer and reader agree on that.
  KdbxEntry* empty = db.createEntry(db.rootGroup(), now);
  empty->setString(KdbxEntry::kTitle, QString());
  empty->setString(KdbxEntry::kPassword, QString(), true);
  KdbxEntry* after = db.createEntry(db.rootGroup(), now);
  after->setString(KdbxEntry::kPassword, QStringLiteral("after empty"), true);

  // The master password has non-ASCII characters and a trailing blank. Writer and reader must
  // derive the same key from it.
  const KdbxDatabase back = KdbxReader::open(KdbxWriter::save(db, QStringLiteral("密码 with blanks ")),
                                             QStringLiteral("密码 with blanks "));
  EXPECT_EQ(back.meta.databaseName, QStringLiteral("往返"));
  EXPECT_EQ(back.meta.databaseDescription, QStringLiteral("多行\n描述"));
  const auto entries = back.rootGroup()->allEntries();
  ASSERT_EQ(entries.size(), 3u);
  // Index 2, although this entry was created first: the two root entries are listed before those
  // in subgroups.
  const KdbxEntry& r = *entries[2];
  EXPECT_EQ(groupPathOf(r), QStringLiteral("中文/分组"));
  EXPECT_EQ(r.string(KdbxEntry::kTitle), QStringLiteral("中文标题 😀"));
  EXPECT_EQ(r.string(KdbxEntry::kPassword), QStringLiteral("  blanks around  "));
  EXPECT_EQ(r.string(KdbxEntry::kNotes), e->string(KdbxEntry::kNotes));
  // string() also gives an empty result for a missing key, so only findString() can show that the
  // empty user name was really stored.
  ASSERT_NE(r.findString(KdbxEntry::kUserName), nullptr);
  EXPECT_EQ(r.string(KdbxEntry::kUserName), QString());
  EXPECT_EQ(r.tags, e->tags);
  EXPECT_EQ(r.uuid, e->uuid);
  EXPECT_EQ(r.times.lastModificationTime, at("2025-12-31T23:59:59Z"));
  EXPECT_EQ(r.times.creationTime, now);
  ASSERT_EQ(r.customData.items().size(), 3u);
  EXPECT_EQ(r.customData.value("ombrix.updatedAt"), "2026-03-01 09:05");
  EXPECT_EQ(r.customData.value("ombrix.lastUsedAt"), "");
  EXPECT_EQ(r.customData.find("ombrix.lastUsedAt")->lastModificationTime, at("2026-03-05T08:00:03Z"));
  EXPECT_EQ(entries[0]->string(KdbxEntry::kPassword), QString());
  EXPECT_EQ(entries[1]->string(KdbxEntry::kPassword), "after empty");
  EXPECT_EQ(back.recycleBin()->uuid, db.recycleBin()->uuid);
}

TEST(KdbxReader, ControlCharactersAreDroppedInsteadOfBreakingTheFile) {
  const QDateTime now = at("2026-03-05T08:00:00Z");
  KdbxDatabase db = KdbxDatabase::create(QStringLiteral("v"), now);
  KdbxEntry* e = db.createEntry(db.rootGroup(), now);
  // The literal is split because a hex escape swallows all hex digits after it: "\x01b" would be
  // one character, not U+0001 followed by "b".
  e->setString(KdbxEntry::kTitle, QStringLiteral("a\x01" "b\x1f" "c"));
  // XML 1.0 can't hold U+0002 even as a character reference. In a protected value it would be
  // hidden by Base64, yet it is expected to be dropped there too, giving "pq".
  e->setString(KdbxEntry::kPassword, QStringLiteral("p\x02q"), true);
  const KdbxDatabase back = KdbxReader::open(KdbxWriter::save(db, "pw"), "pw");
  EXPECT_EQ(back.rootGroup()->allEntries()[0]->string(KdbxEntry::kTitle), "abc");
  EXPECT_EQ(back.rootGroup()->allEntries()[0]->string(KdbxEntry::kPassword), "pq");
}

TEST(KdbxReader, PayloadWithIsoTimesCommaTagsAndUnknownProtectedElements) {
  // Protected values are XOR-ed with one keystream in document order; the
  // value inside an element the reader does not know still uses its share.
  const QByteArray innerKey(64, '\x07');
  kdbx::InnerRandomStream stream(kdbx::InnerRandomStream::Algorithm::ChaCha20, innerKey);
  // The stream is captured by reference and keeps its position, so each call encrypts with the
  // bytes after those of the call before. Calls must therefore follow the order of the values in
  // the document.
  const auto protect = [&stream](const QString& v) {
    QByteArray b = v.toUtf8();
    stream.apply(reinterpret_cast<unsigned char*>(b.data()), static_cast<std::size_t>(b.size()));
    return b.toBase64();
  };
  // The three values take 14, 10 and 10 bytes of the keystream: 0 to 13, 14 to 23 and 24 to 33. A
  // reader that skipped the unknown element would decode "history pw" with bytes 0 to 9 and get
  // garbage.
  const QByteArray first = protect(QStringLiteral("unknown secret"));
  const QByteArray second = protect(QStringLiteral("history pw"));
  const QByteArray third = protect(QStringLiteral("current pw"));
  // The history stands before the entry's own strings, so its password is the second to use the
  // stream. The Plugin element is the one the reader does not know.
  const QByteArray xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KeePassFile><Meta><DatabaseName>D</DatabaseName>"
      "<RecycleBinEnabled>False</RecycleBinEnabled><Plugin><Secret Protected=\"True\">" + first +
      "</Secret></Plugin></Meta><Root><Group><UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID><Name>R</Name><Entry>"
      "<UUID>AAAAAAAAAAAAAAAAAAAAAg==</UUID><Tags>a, b;c,,</Tags>"
      "<Times><LastModificationTime>2024-05-06T07:08:09Z</LastModificationTime></Times>"
      "<CustomData><Item><Key>k</Key><Value>v</Value></Item></CustomData>"
      "<History><Entry><String><Key>Password</Key><Value Protected=\"True\">" + second +
      "</Value></String></Entry></History>"
      "<String><Key>Password</Key><Value Protected=\"True\">" + third + "</Value></String>"
      "<Binary><Key>a.txt</Key><Value Ref=\"0\"/></Binary><Binary><Key>gone.txt</Key><Value Ref=\"7\"/></Binary>"
      "</Entry></Group></Root></KeePassFile>";
  // An attachment body, protected.
  const QByteArray payload = innerPayload(3, innerKey, xml, QByteArray("\x01" "abc", 4));

  // parsePayload() starts from the already decrypted and decompressed payload, so the test needs
  // no password, header or KDF and can hold XML our own writer would not produce.
  const KdbxDatabase db = KdbxReader::parsePayload(payload);
  EXPECT_FALSE(db.meta.recycleBinEnabled);
  const KdbxEntry* e = db.rootGroup()->entries().at(0).get();
  // The reference becomes the attachment with its body; one to no body is dropped.
  ASSERT_EQ(e->attachments.size(), 1u);
  // The four bytes passed in are the flags byte 01, which makes the attachment protected, and the
  // body "abc".
  EXPECT_EQ(e->attachments[0], (KdbxAttachment{"a.txt", "abc", true}));
  // Both commas and semicolons separate tags, blanks around a tag are trimmed and the empty pieces
  // left by ",," vanish.
  EXPECT_EQ(e->tags, (QStringList{"a", "b", "c"}));
  EXPECT_EQ(e->times.lastModificationTime, at("2024-05-06T07:08:09Z"));
  EXPECT_EQ(e->customData.value("k"), "v");
  ASSERT_EQ(e->history.size(), 1u);
  EXPECT_EQ(e->history[0].string(KdbxEntry::kPassword), "history pw");
  EXPECT_EQ(e->string(KdbxEntry::kPassword), "current pw");
}

// UUIDs and times in every form a file may write them read as the general
// Base64 and ISO reading reads them (the usual 24 and 12 characters are
// decoded in place; anything else, stray bits and the URL alphabet too,
// the general way), and the keys that repeat in every entry, shared per
// document, still read exactly, a protected one in its stream order too.
TEST(KdbxReader, UuidsTimesAndRepeatedKeysReadInEveryForm) {
  // Row i is used together with row i of the times below. The third value differs from the second
  // only in bits that the padding discards, and the sixth has 24 characters but no padding, so it
  // decodes to 18 bytes and not 16.
  const QStringList uuids = {
      "AAAAAAAAAAAAAAAAAAAAAg==",        "  AQIDBAUGBwgJCgsMDQ4PEA==\n\t", "AQIDBAUGBwgJCgsMDQ4PEB==",
      "-_-_AAAAAAAAAAAAAAAAAA==",        "AQIDBAUGBwgJCgsMDQ4PEA",         "AAAAAAAAAAAAAAAAAAAAAAAA",
      "AAAAAAAAAAAAAAAAAAAA=A==",        "AAAAAAAAAAAAAAAAAAAAAA=",        "",
      "AQIDBAUGBwgJCgsMDQ4PEBES",
  };
  // The first value decodes to 55 6b b6 e2 0e 00 00 00, which is 63933147989 seconds read as
  // little-endian.
  const QStringList times = {
      "VWu24g4AAAA=", " VWu24g4AAAA=\n", "VWu24g4AAAB=", "VWu24g4AAAA", "2024-05-06T07:08:09Z",
      "VWu24g4A-AA=", "VWu24g4AAA==", "AAAAAAAAAAA=", "////////////", "",
  };
  ASSERT_EQ(uuids.size(), times.size());
  // As a general reader takes them: Base64 of the whole text, the ISO form.
  const auto generalUuid = [](const QString& text) {
    // Without the abort option Qt skips characters outside the alphabet. With it, "-" and "_" make
    // the whole decoding fail, since the standard alphabet is the one in use.
    const auto bytes = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Text that does not decode, or whose bytes fromBytes() refuses, becomes a default KdbxUuid,
    // so bad input gives a comparable value and not an error.
    return bytes ? KdbxUuid::fromBytes(*bytes).value_or(KdbxUuid()) : KdbxUuid();
  };
  const auto generalTime = [](const QString& text) {
    const QString t = text.trimmed();
    // Twelve characters are what eight bytes take in Base64, and a hyphen marks the text as a
    // date. "VWu24g4AAA==" gives seven bytes and "////////////" nine, so both pass this test but
    // fail the size check and go on to the text form.
    if (t.size() == 12 && !t.contains('-')) {
      const auto bytes = QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      if (bytes && (*bytes).size() == 8) {
        return kdbxTimeFromSeconds(static_cast<qint64>(kdbx::readLe64(reinterpret_cast<const unsigned char*>((*bytes).constData()))));
      }
    }
    return kdbxTimeFromText(t);
  };

  const QByteArray innerKey(64, '\x05');
  kdbx::InnerRandomStream stream(kdbx::InnerRandomStream::Algorithm::ChaCha20, innerKey);
  const auto protect = [&stream](const QString& v) {
    QByteArray b = v.toUtf8();
    stream.apply(reinterpret_cast<unsigned char*>(b.data()), static_cast<std::size_t>(b.size()));
    return b.toBase64();
  };
  QByteArray xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KeePassFile><Meta><DatabaseName>D</DatabaseName></Meta>"
      "<Root><Group><UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID><Name>R</Name>";
  for (qsizetype i = 0; i < uuids.size(); ++i) {
    xml += "<Entry><UUID>" + uuids[i].toUtf8() + "</UUID><Times><LastModificationTime>" + times[i].toUtf8() +
           "</LastModificationTime></Times>";
    // The same keys in every entry; every third one's custom key protected.
    xml += "<String><Key>Title</Key><Value>t" + QByteArray::number(i) + "</Value></String>";
    // The key is escaped in the XML and must be read as "Field & more", in the first entry and in
    // the later ones that repeat it.
    xml += "<String><Key>Field &amp; more</Key><Value>f" + QByteArray::number(i) + "</Value></String>";
    // (Protected values are made in document order: one keystream.)
    if (i % 3 == 0) {
      // Key and value are encrypted in two separate statements because C++ does not fix the order
      // in which operands of + are evaluated. In row 0 the key takes stream bytes 0 to 9, the
      // value 10 to 17 and the password 18 to 21.
      const QByteArray key = protect(QStringLiteral("Hidden key"));
      const QByteArray value = protect(QStringLiteral("hidden %1").arg(i));
      xml += "<String><Key Protected=\"True\">" + key + "</Key><Value Protected=\"True\">" + value + "</Value></String>";
    }
    const QByteArray password = protect(QStringLiteral("pw %1").arg(i));
    xml += "<String><Key>Password</Key><Value Protected=\"True\">" + password + "</Value></String>";
    // The same time text is used again here, so custom data times are tested with the same ten
    // forms as entry times.
    xml += "<CustomData><Item><Key>ombrix.favorite</Key><Value>v" + QByteArray::number(i) +
           "</Value><LastModificationTime>" + times[i].toUtf8() + "</LastModificationTime></Item></CustomData></Entry>";
  }
  xml += "</Group></Root></KeePassFile>";
  const QByteArray payload = innerPayload(3, innerKey, xml);

  const KdbxDatabase db = KdbxReader::parsePayload(payload);
  const auto& read = db.rootGroup()->entries();
  ASSERT_EQ(read.size(), static_cast<std::size_t>(uuids.size()));
  for (qsizetype i = 0; i < uuids.size(); ++i) {
    const KdbxEntry& e = *read[static_cast<std::size_t>(i)];
    EXPECT_EQ(e.uuid, generalUuid(uuids[i])) << uuids[i].toStdString();
    EXPECT_EQ(e.times.lastModificationTime, generalTime(times[i])) << times[i].toStdString();
    ASSERT_NE(e.customData.find("ombrix.favorite"), nullptr);
    EXPECT_EQ(e.customData.find("ombrix.favorite")->lastModificationTime, generalTime(times[i])) << times[i].toStdString();
    EXPECT_EQ(e.customData.value("ombrix.favorite"), QStringLiteral("v%1").arg(i));
    EXPECT_EQ(e.string(KdbxEntry::kTitle), QStringLiteral("t%1").arg(i));
    EXPECT_EQ(e.string("Field & more"), QStringLiteral("f%1").arg(i));
    EXPECT_EQ(e.string("Hidden key"), i % 3 == 0 ? QStringLiteral("hidden %1").arg(i) : QString());
    EXPECT_EQ(e.string(KdbxEntry::kPassword), QStringLiteral("pw %1").arg(i));
    EXPECT_TRUE(e.findString(KdbxEntry::kPassword)->isProtected);
    // Rows 0, 3, 6 and 9 have the extra protected key and so four strings; the rest have three.
    // This catches a shared key leaking into an entry that does not have it.
    EXPECT_EQ(e.strings().size(), i % 3 == 0 ? 4u : 3u);
  }
  // The canonical rows are the values they spell.
  EXPECT_EQ(read[1]->uuid.toBase64(), "AQIDBAUGBwgJCgsMDQ4PEA==");
  EXPECT_EQ(read[0]->times.lastModificationTime, generalTime("VWu24g4AAAA="));
  // Two invalid times compare equal, so the check above could pass with nothing decoded. This one
  // rules that out.
  EXPECT_TRUE(read[0]->times.lastModificationTime.isValid());
}

TEST(KdbxReader, MetadataBinariesOfKdbx31DocumentsDecodeInStreamOrder) {
  // KDBX 3.1 keeps attachment bodies in the metadata: gzip-compressed, or
  // XOR-ed with the inner stream when protected (their share of the stream
  // comes before the values that follow them).
  const QByteArray innerKey(64, '\x05');
  kdbx::InnerRandomStream stream(kdbx::InnerRandomStream::Algorithm::Salsa20, innerKey);
  // Takes raw bytes instead of a QString, because one body ends in byte ff, which is not valid
  // UTF-8.
  const auto protect = [&stream](QByteArray b) {
    stream.apply(reinterpret_cast<unsigned char*>(b.data()), static_cast<std::size_t>(b.size()));
    return b.toBase64();
  };
  // The length is given because the body contains a zero byte, at which a plain C string would
  // end. This body is only compressed, so it uses none of the keystream.
  const QByteArray zipped = kdbx::gzipCompress(QByteArray("compressed body \x00\x01", 18)).toBase64();
  // Takes stream bytes 0 to 15, which leaves 16 to 23 for the entry password. The password would
  // come out wrong if the reader left the metadata bodies for later.
  const QByteArray secretBody = protect(QByteArray("protected body \xff", 16));
  const QByteArray password = protect("entry pw");
  const QByteArray xml =
      "<KeePassFile><Meta><HeaderHash>AAAA</HeaderHash><Binaries>"
      "<Binary ID=\"0\" Compressed=\"True\">" + zipped + "</Binary>"
      "<Binary ID=\"1\" Protected=\"True\">" + secretBody + "</Binary></Binaries></Meta>"
      "<Root><Group><Name>R</Name><Entry>"
      "<String><Key>Password</Key><Value Protected=\"True\">" + password + "</Value></String>"
      "<Binary><Key>a.bin</Key><Value Ref=\"0\"/></Binary><Binary><Key>b.bin</Key><Value Ref=\"1\"/></Binary>"
      "</Entry></Group></Root></KeePassFile>";
  // No attachment is passed, so both references can only be resolved through the IDs in the
  // metadata.
  const QByteArray payload = innerPayload(2, innerKey, xml);

  // (A KDBX 4 document's HeaderHash is not checked: the header HMAC covers it.)
  const KdbxDatabase db = KdbxReader::parsePayload(payload);
  const KdbxEntry* e = db.rootGroup()->entries().at(0).get();
  EXPECT_EQ(e->string(KdbxEntry::kPassword), "entry pw");
  ASSERT_EQ(e->attachments.size(), 2u);
  EXPECT_EQ(e->attachments[0], (KdbxAttachment{"a.bin", QByteArray("compressed body \x00\x01", 18), false}));
  EXPECT_EQ(e->attachments[1], (KdbxAttachment{"b.bin", QByteArray("protected body \xff", 16), true}));
}

TEST(KdbxReader, WriterStoresEachAttachmentBodyOnceAndKeepsEveryReference) {
  const QDateTime now = at("2026-03-05T08:00:00Z");
  KdbxDatabase db = KdbxDatabase::create(QStringLiteral("A"), now);
  KdbxEntry* e = db.createEntry(db.rootGroup(), now);
  const QByteArray big(200000, 'b');
  // The first two share one stored body. The third has the same bytes but is protected, so it
  // needs its own. The last has no bytes and must still keep its name.
  e->attachments = {{"one.bin", big, false}, {"copy.bin", big, false}, {"secret.bin", big, true}, {"empty", {}, false}};
  // Copied before anything is added to the history, so the old version carries no history of its
  // own.
  KdbxEntry old = *e;
  old.attachments = {{"old.bin", big, false}};
  e->history.push_back(old);
  KdbxWriterSettings plain;
  // Gzip would shrink 200000 equal bytes to almost nothing and hide any duplicate body.
  // Uncompressed, two bodies take about 400000 bytes, and a third would push the file past the
  // limit of 600000.
  plain.gzip = false;
  const QByteArray bytes = KdbxWriter::save(db, "pw", plain);
  // Two bodies of 200000 bytes (plain and protected), not four.
  EXPECT_LT(bytes.size(), 3 * 200000);
  const KdbxDatabase back = KdbxReader::open(bytes, "pw");
  const KdbxEntry* r = back.rootGroup()->entries().at(0).get();
  EXPECT_EQ(r->attachments, e->attachments);
  ASSERT_EQ(r->history.size(), 1u);
  // The history item's "old.bin" refers to the same body as "one.bin" and "copy.bin", so sharing
  // has to work across versions of an entry and not only within one.
  EXPECT_EQ(r->history[0].attachments, old.attachments);
}
