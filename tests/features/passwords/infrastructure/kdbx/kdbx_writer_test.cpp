// The writer's output: the vault file settings, and that other KDBX programs
// (keepassxc-cli, pykeepass) open it and see what was written.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"
#include "features/passwords/infrastructure/kdbx/kdbx_format.h"
#include "features/passwords/infrastructure/kdbx/kdbx_time.h"
#include "features/passwords/infrastructure/kdbx/kdbx_test_tools.h"
#include "support/test_support.h"

using namespace kdbx_test;
using testing_support::TempDir;

namespace {

// The blank and the two non-ASCII characters make the key depend on text encoding: a peer program
// opens the vault only if it turns this password into the same bytes as the writer does.
const QString kMaster = QStringLiteral("correct horse 电池");

// Filled by position in makeVault, so the field order is part of the table there: `favorite` sits
// between the tags and the two time texts.
struct VaultItem {
  QString groupPath, title, user, password, url, notes;
  QStringList tags;
  bool favorite;
  // Kept as free text and stored as it stands, which is why the items can hold "not a time" or an
  // empty string.
  QString updatedAt, lastUsedAt;
};

// A vault the way the password module builds one: named root, recycle bin,
// groups by path in first-need order, the five strings, tags and the three
// custom data items stamped with the save time.
KdbxDatabase makeVault(const QDateTime& now) {
  // The new database already holds the recycle bin as its first group, so the groups made below
  // come after it.
  KdbxDatabase db = KdbxDatabase::create(QStringLiteral("Work 工作"), now);
  db.meta.databaseDescription = QStringLiteral("vault description");
  // Each item covers a case: blanks at the ends of a password, blanks around path parts, non-ASCII
  // titles, an empty password, a time text that is no time. " Work / Mail " comes before "Work" on
  // purpose: it creates both groups, and the third item must then reuse Work instead of adding a
  // second one.
  const std::vector<VaultItem> items = {
      {"", "Root entry", "alice", "  pass with blanks  ", "https://a.example", "line 1\nline 2", {"x", "y"}, true,
       "2026-03-01 09:05", ""},
      {" Work / Mail ", "邮箱", "bob", "p@ss;word", "", "", {"mail"}, false, "2026-03-02 10:00", "2026-03-03 11:00"},
      {"Work", "Work entry", "carol", "w", "", "", {}, false, "2026-03-04 12:00", ""},
      {"Personal", "Personal entry", "dave", "", "", "", {}, false, "not a time", ""},
  };
  for (const auto& it : items) {
    // An empty path gives the root group, so "Root entry" lands directly below the root.
    KdbxGroup* g = db.ensureGroupPath(it.groupPath, now);
    KdbxEntry* e = db.createEntry(g, now);
    e->setString(KdbxEntry::kTitle, it.title);
    e->setString(KdbxEntry::kUserName, it.user);
    // The last argument marks the string as protected. The password is the one string set this
    // way, and it shows up as ProtectInMemory="True" in the keepassxc export.
    e->setString(KdbxEntry::kPassword, it.password, true);
    e->setString(KdbxEntry::kUrl, it.url);
    e->setString(KdbxEntry::kNotes, it.notes);
    e->tags = it.tags;
    e->customData.set(QStringLiteral("ombrix.favorite"), it.favorite ? QStringLiteral("true") : QStringLiteral("false"), now);
    e->customData.set(QStringLiteral("ombrix.updatedAt"), it.updatedAt, now);
    e->customData.set(QStringLiteral("ombrix.lastUsedAt"), it.lastUsedAt, now);
  }
  return db;
}

// Comparing rows as one-line JSON makes a failed check print both rows in full, nested tag list
// included.
std::string compact(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString(); }

// Saves with the writer's default settings and returns a path, because the peer programs open the
// vault from disk. The fixed save time keeps the time stamps the same from run to run.
QString saveVault(const TempDir& dir, const QString& name = QStringLiteral("vault.kdbx")) {
  const QByteArray bytes = KdbxWriter::save(makeVault(at("2026-03-05T08:00:00Z")), kMaster);
  const QString path = dir.file(name);
  testing_support::writeBytes(path, bytes);
  return path;
}

}  // namespace

// Checks the header in two steps: the outer header is parsed straight from the bytes without a
// password, while the inner header is encrypted and needs a full open.
TEST(KdbxWriter, HeaderCarriesTheVaultSettings) {
  const QByteArray bytes = KdbxWriter::save(makeVault(at("2026-03-05T08:00:00Z")), kMaster);
  // Raw layout: signatures, version 4.1 (minor 1, major 4).
  ASSERT_GT(bytes.size(), 12);
  // The numbers are little-endian: the last four bytes 01 00 04 00 read as minor 1, then major 4.
  EXPECT_EQ(bytes.left(12).toHex(), QByteArray("03d9a29a67fb4bb501000400"));

  const kdbx::OuterHeader h = kdbx::parseOuterHeader(bytes);
  // The id of AES-256; the peer tests below see the same setting as "AES 256-bit" and "aes256".
  EXPECT_EQ(h.cipherId.toHex(), QByteArray("31c1f2e6bf714350be5805216afc5aff"));
  // 1 stands for gzip, the default that the next test switches off.
  EXPECT_EQ(h.compressionFlags, 1u);
  EXPECT_EQ(h.masterSeed.size(), 32);
  // One AES block, the size its initialization vector must have.
  EXPECT_EQ(h.encryptionIv.size(), 16);
  const auto kdf = kdbx::VariantDictionary::parse(h.kdfParameters);
  // The id of Argon2d. A missing key becomes an empty array through value_or, so it fails the
  // comparison instead of reading an empty optional.
  EXPECT_EQ(kdf.bytes("$UUID").value_or(QByteArray()).toHex(), QByteArray("ef636ddf8c29444b91f7a9a403e30a0c"));
  EXPECT_EQ(kdf.bytes("S").value_or(QByteArray()).size(), 32);
  EXPECT_EQ(kdf.unsignedValue("P"), 1u);
  // Counted in bytes: 1048576 / 1024 = 1024, the "1024 KB" that keepassxc-cli reports.
  EXPECT_EQ(kdf.unsignedValue("M"), 1048576u);
  EXPECT_EQ(kdf.unsignedValue("I"), 2u);
  // Argon2 version 0x13 is decimal 19, the number the pykeepass test expects.
  EXPECT_EQ(kdf.unsignedValue("V"), 0x13u);
  // Stored header hash right after the header.
  EXPECT_EQ(bytes.mid(static_cast<qsizetype>(h.endOffset), 32), kdbx::sha256({h.rawBytes}).toByteArray());

  // Opening with the password fills `info` from the decrypted inner header. It also proves that
  // the reader accepts the file as a whole.
  KdbxFileInfo info;
  KdbxReader::open(bytes, kMaster, &info);
  // Stream 3 is ChaCha20, which pykeepass reports by name; its key material is 64 bytes long.
  EXPECT_EQ(info.innerRandomStreamId, 3u);
  EXPECT_EQ(info.innerRandomStreamKeySize, 64);

  // Fresh randomness every save.
  const QByteArray again = KdbxWriter::save(makeVault(at("2026-03-05T08:00:00Z")), kMaster);
  // Both vaults are built alike and saved with the same password, so a seed, IV or salt that is
  // fixed or derived from these inputs would come out equal here.
  const kdbx::OuterHeader h2 = kdbx::parseOuterHeader(again);
  EXPECT_NE(h.masterSeed, h2.masterSeed);
  EXPECT_NE(h.encryptionIv, h2.encryptionIv);
  EXPECT_NE(kdf.bytes("S"), kdbx::VariantDictionary::parse(h2.kdfParameters).bytes("S"));
}

TEST(KdbxWriter, PasswordIsNeverInTheClearInsideTheXml) {
  // The payload as the reader sees it after decryption: the password only
  // appears XOR-ed and Base64-encoded.
  KdbxDatabase db = makeVault(at("2026-03-05T08:00:00Z"));
  const QByteArray bytes = KdbxWriter::save(db, kMaster);
  // The search text leaves out the blanks at both ends of the stored password, so it would match
  // even if these had been trimmed.
  EXPECT_FALSE(bytes.contains("pass with blanks"));
  // With gzip on, compression alone could hide a text from the search. The second save goes
  // without it, so that encryption is what has to hide the texts.
  KdbxWriterSettings plain;
  plain.gzip = false;
  const QByteArray uncompressed = KdbxWriter::save(db, kMaster, plain);
  EXPECT_FALSE(uncompressed.contains("pass with blanks"));
  EXPECT_FALSE(uncompressed.contains("Root entry"));  // the whole payload is encrypted
}

// Covers the tree, the stored values, the settings and the refusal of a wrong password, each with
// its own run of keepassxc-cli on the same file.
TEST(KdbxWriter, KeepassxcListsAndExportsWhatWasWritten) {
  TempDir dir;
  const QString path = saveVault(dir);

  // `-R` walks into the subgroups and `-q` keeps the password prompt out of the way, so the
  // listing can be compared as a whole.
  const ProcessResult ls = keepassxc({"ls", "-q", "-R", path}, kMaster);
  ASSERT_EQ(ls.exitCode, 0) << ls.err.toStdString();
  // A group's own entries come before its subgroups, and each level is indented by two blanks. The
  // groups stand in creation order: the bin from the database's creation, then Work and Personal
  // as the items first needed them.
  const QString expected = QStringLiteral(
      "Root entry\n"
      "Recycle Bin/\n"
      "  [empty]\n"
      "Work/\n"
      "  Work entry\n"
      "  Mail/\n"
      "    邮箱\n"
      "Personal/\n"
      "  Personal entry\n");
  EXPECT_EQ(ls.out, expected) << ls.out.toStdString();

  // The export holds decrypted values, so a protected password is readable here and carries just
  // the ProtectInMemory mark. The blanks at its ends must have survived.
  const ProcessResult xml = keepassxc({"export", "-q", "-f", "xml", path}, kMaster);
  ASSERT_EQ(xml.exitCode, 0) << xml.err.toStdString();
  const QString& x = xml.out;
  EXPECT_TRUE(x.contains(QStringLiteral("<Value ProtectInMemory=\"True\">  pass with blanks  </Value>"))) << x.toStdString();
  EXPECT_TRUE(x.contains(QStringLiteral("<Value ProtectInMemory=\"True\">p@ss;word</Value>")));
  // keepassxc re-joins tags with its own separator.
  EXPECT_TRUE(x.contains(QRegularExpression(QStringLiteral("<Tags>x[;,]y</Tags>"))));
  EXPECT_TRUE(x.contains(QStringLiteral("<Tags>mail</Tags>")));
  EXPECT_TRUE(x.contains(QStringLiteral("<Key>ombrix.favorite</Key>")));
  EXPECT_TRUE(x.contains(QStringLiteral("<Value>2026-03-02 10:00</Value>")));
  EXPECT_TRUE(x.contains(QStringLiteral("<Key>ombrix.lastUsedAt</Key>")));
  // makeVault sets neither limit, so these two are defaults: ten history items and 6 * 1024 * 1024
  // = 6291456 bytes.
  EXPECT_TRUE(x.contains(QStringLiteral("<HistoryMaxItems>10</HistoryMaxItems>")));
  EXPECT_TRUE(x.contains(QStringLiteral("<HistoryMaxSize>6291456</HistoryMaxSize>")));
  EXPECT_TRUE(x.contains(QStringLiteral("<RecycleBinEnabled>True</RecycleBinEnabled>")));
  EXPECT_TRUE(x.contains(QStringLiteral("<DatabaseName>Work 工作</DatabaseName>")));
  EXPECT_TRUE(x.contains(QStringLiteral("<DatabaseDescription>vault description</DatabaseDescription>")));
  EXPECT_TRUE(x.contains(QStringLiteral("<Value>line 1\nline 2</Value>")));

  const ProcessResult info = keepassxc({"db-info", "-q", path}, kMaster);
  ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
  EXPECT_TRUE(info.out.contains(QStringLiteral("Cipher: AES 256-bit"))) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains(QStringLiteral("KDF: Argon2d (2 rounds, 1024 KB)"))) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains(QStringLiteral("Recycle bin is enabled.")));

  // The counterpart to the runs above: their exit code 0 means something only if a wrong password
  // gives another code.
  const ProcessResult wrong = keepassxc({"ls", "-q", path}, QStringLiteral("not the password"));
  EXPECT_NE(wrong.exitCode, 0);
}

// Has a second, independent implementation read the file. The script prints one JSON object and
// the checks below compare its members.
TEST(KdbxWriter, PykeepassReadsEntriesGroupsAndHeader) {
  TempDir dir;
  const QString path = saveVault(dir);
  // Missing texts come back as None in Python, so `or ""` maps them to empty strings. The rows are
  // sorted by title to make their order independent of the group tree, and ensure_ascii=False
  // leaves the Chinese texts as they are.
  const QString script = QStringLiteral(R"PY(
import json, sys
from pykeepass import PyKeePass
kp = PyKeePass(sys.argv[1], password=sys.argv[2])
dh = kp.kdbx.header.value.dynamic_header
kdf = dh.kdf_parameters.data.dict
out = {
  "version": [kp.kdbx.header.value.major_version, kp.kdbx.header.value.minor_version],
  "cipher": dh.cipher_id.data, "compression": bool(dh.compression_flags.data.compression),
  "kdf": kdf["$UUID"].value.hex(), "M": kdf["M"].value, "I": kdf["I"].value, "P": kdf["P"].value, "V": kdf["V"].value,
  "stream": kp.kdbx.body.payload.inner_header.protected_stream_id.data,
  "name": kp.root_group.name, "recycle": kp.recyclebin_group.name if kp.recyclebin_group else None,
  "entries": sorted([[ "/".join(e.group.path), e.title or "", e.username or "", e.password or "", e.url or "", e.notes or "", e.tags or []]
                     for e in kp.entries], key=lambda r: r[1]),
}
print(json.dumps(out, ensure_ascii=False))
)PY");
  // With `-c`, sys.argv[0] is "-c" itself, so the path arrives as argv[1] and the password as
  // argv[2].
  const ProcessResult r = python(script, {path, kMaster});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Output that is not valid JSON gives an empty object, and the checks below then fail on missing
  // members.
  const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
  EXPECT_EQ(o["version"].toArray(), (QJsonArray{4, 1}));
  EXPECT_EQ(o["cipher"].toString(), "aes256");
  EXPECT_TRUE(o["compression"].toBool());
  EXPECT_EQ(o["kdf"].toString(), "ef636ddf8c29444b91f7a9a403e30a0c");
  EXPECT_EQ(o["M"].toInt(), 1048576);
  EXPECT_EQ(o["I"].toInt(), 2);
  EXPECT_EQ(o["P"].toInt(), 1);
  EXPECT_EQ(o["V"].toInt(), 19);
  EXPECT_EQ(o["stream"].toString(), "chacha20");
  EXPECT_EQ(o["name"].toString(), QStringLiteral("Work 工作"));
  EXPECT_EQ(o["recycle"].toString(), "Recycle Bin");
  const QJsonArray entries = o["entries"].toArray();
  // Has to stop the test on another count, since the rows are read by index below.
  ASSERT_EQ(entries.size(), 4) << r.out.toStdString();
  // Sorted by code point the titles run Personal entry, Root entry, Work entry, 邮箱, which is why
  // the rows differ from the order in makeVault.
  EXPECT_EQ(compact(entries[0].toArray()), compact(QJsonArray{"Personal", "Personal entry", "dave", "", "", "", QJsonArray{}}));
  EXPECT_EQ(compact(entries[1].toArray()), compact(QJsonArray{"", "Root entry", "alice", "  pass with blanks  ", "https://a.example",
                                              "line 1\nline 2", QJsonArray{"x", "y"}}));
  EXPECT_EQ(compact(entries[2].toArray()), compact(QJsonArray{"Work", "Work entry", "carol", "w", "", "", QJsonArray{}}));
  EXPECT_EQ(compact(entries[3].toArray()), compact(QJsonArray{"Work/Mail", QStringLiteral("邮箱"), "bob", "p@ss;word", "", "",
                                              QJsonArray{"mail"}}));
}

TEST(KdbxWriter, GroupPathsAreCreatedOnceInFirstNeedOrder) {
  const QDateTime now = at("2026-03-05T08:00:00Z");
  KdbxDatabase db = KdbxDatabase::create(QStringLiteral("v"), now);
  // Blanks around each part are dropped, so this creates Work and, inside it, Mail. The tidy
  // spelling on the next line must give the same pointer.
  KdbxGroup* mail = db.ensureGroupPath(QStringLiteral(" Work / Mail "), now);
  EXPECT_EQ(db.ensureGroupPath(QStringLiteral("Work/Mail"), now), mail);
  // Both parts are blank and drop out, which leaves an empty path and so the root itself.
  EXPECT_EQ(db.ensureGroupPath(QStringLiteral("  /  "), now), db.rootGroup());
  KdbxGroup* other = db.ensureGroupPath(QStringLiteral("work"), now);  // case-sensitive: a new group
  // The bin, Work and work. Mail is not counted because it sits below Work, and the check must
  // stop the test before the indexes are used.
  ASSERT_EQ(db.rootGroup()->groups().size(), 3u);
  EXPECT_EQ(db.rootGroup()->groups()[0]->name, "Recycle Bin");
  EXPECT_EQ(db.rootGroup()->groups()[1]->name, "Work");
  EXPECT_EQ(db.rootGroup()->groups()[2].get(), other);
  EXPECT_EQ(mail->parent()->name, "Work");
  EXPECT_EQ(mail->iconId, KdbxGroup::kFolderIcon);
  EXPECT_EQ(db.rootGroup()->iconId, KdbxGroup::kOpenFolderIcon);
  const KdbxGroup* bin = db.recycleBin();
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(bin->iconId, KdbxGroup::kTrashIcon);
  EXPECT_EQ(bin->enableAutoType, false);
  EXPECT_EQ(bin->enableSearching, false);
  // A new database points both remembered groups at the root, so they name a group that exists.
  EXPECT_EQ(db.meta.lastSelectedGroup, db.rootGroup()->uuid);
  EXPECT_EQ(db.meta.lastTopVisibleGroup, db.rootGroup()->uuid);

  // An entry copied into a history list is detached from the group.
  KdbxEntry* e = db.createEntry(mail, now);
  EXPECT_EQ(e->parent(), mail);
  // The history holds entries by value, so this stores a copy. The copy belongs to no group, and
  // its parent must not carry over from the original.
  e->history.push_back(*e);
  EXPECT_EQ(e->history[0].parent(), nullptr);
  EXPECT_NE(db.newUuid(), e->uuid);
}

// The number is stored as eight little-endian bytes. For 1970 these are 00 F7 91 77 0E 00 00 00,
// that is 0x0E7791F700 = 62135596800.
TEST(KdbxWriter, TimesAreBase64SecondsSinceYearOne) {
  // 1970-01-01T00:00:00Z is 62135596800 seconds after 0001-01-01.
  EXPECT_EQ(kdbxTimeToText(at("1970-01-01T00:00:00Z")), QStringLiteral("APeRdw4AAAA="));
  // A time in whole seconds, the unit of the stored number, so the round trip can be exact.
  const QDateTime t = at("2026-03-05T08:09:10Z");
  EXPECT_EQ(kdbxTimeFromText(kdbxTimeToText(t)), t);
  // The reading side takes plain ISO text as well as the Base64 form and must reach the same
  // moment.
  EXPECT_EQ(kdbxTimeFromText(QStringLiteral("2026-03-05T08:09:10Z")), t);
  EXPECT_FALSE(kdbxTimeFromText(QStringLiteral("garbage")).isValid());
}
