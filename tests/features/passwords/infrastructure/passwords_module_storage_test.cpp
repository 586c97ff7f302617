/*
 * Drives the static functions of PasswordsModuleStorage against real files in temporary folders,
 * checking both what lies on disk and the snapshot read back. The usual path is to set a store up
 * with a master password, read vaults, entries and an entriesOrigin, and hand those three to
 * write, where the origin decides whether vault files may be rebuilt. The unlocked session is
 * shared by the whole process, so the fixture locks it around each test. Tests that imitate
 * another program lock first, rewrite the vault file through KdbxWriter, and unlock again so that
 * the module loads the changed file. Further tests cover the plaintext folder layout and its
 * migration, imports, cancelled opens, and how entry times survive saves.
 */
#include "features/passwords/infrastructure/passwords_module_storage.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

#include "core/storage/storage_fs.h"
#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "core/crypto/bcrypt_hasher.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"
#include "features/passwords/infrastructure/kdbx/kdbx_database.h"
#include "features/passwords/infrastructure/kdbx/kdbx_writer.h"
#include "features/passwords/infrastructure/kdbx/kdbx_reader.h"
#include "features/passwords/infrastructure/kdbx/kdbx_test_tools.h"
#include "features/passwords/infrastructure/password_secure_session.h"
#include "features/passwords/passwords_test_support.h"
#include "support/test_support.h"

using testing_support::entries;
using testing_support::readBytes;
using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeBytes;
using testing_support::writeText;

namespace {

// Fifteen characters, so it passes the eight-character minimum that an import applies when it sets
// the module up. openVaultFile below opens with this same password, so a vault file rewritten by a
// test has to be saved under it.
const QString kMaster = QStringLiteral("correct horse 8");

// Locking at both ends matters because the session outlives the fixture: one left open by an
// earlier test would make a store look unlocked, or let a write rebuild files that the test
// expects to stay untouched.
class PasswordsStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { PasswordsModuleStorage::lock(); }
  void TearDown() override { PasswordsModuleStorage::lock(); }

  QString root() const { return dir.path(); }
  QString file(const QString& relative) const { return dir.file(relative); }

  // Sets the module up and reads it back as the controller would.
  PasswordsSnapshot setUpModule() {
    // Setting up also opens the session, so the read that follows returns an origin which write
    // accepts for building vault files. Reading after a lock instead would give an origin that
    // changes the index alone.
    PasswordsModuleStorage::initializeSecureStore(root(), kMaster);
    return PasswordsModuleStorage::read(root(), {}, {});
  }

  // GoogleTest builds a new fixture object for each test, so each one starts in a folder of its
  // own. The folder outlives TearDown, which means the session is closed before its files
  // disappear.
  TempDir dir;
};

// With fileName left empty the storage picks the name from the vault's name and id: "Work" and
// "password-vault-1" give "Work-password-vault-1.kdbx". Tests pass a name only to see how a given
// one is checked.
PasswordVault vault(const QString& id, const QString& name, const QString& fileName = QString()) {
  PasswordVault v;
  v.id = id;
  v.name = name;
  v.storageFileName = fileName;
  return v;
}

// The id is the same fixed text on each call, so a test that puts a second entry into the same
// vault sets another id first. It is not a KDBX UUID: the storage assigns one on the first write,
// and the entry reads back under that.
PasswordEntry entry(const QString& vaultId, const QString& title, const QString& group = QString()) {
  PasswordEntry e;
  e.id = QStringLiteral("password-entry-1");
  e.vaultId = vaultId;
  e.groupPath = group;
  e.title = title;
  e.account = QStringLiteral("me@example.com");
  e.password = QStringLiteral("s3cret pass");
  e.website = QStringLiteral("https://mail.example.com");
  e.notes = QStringLiteral("two\nlines");
  e.tags = QStringList{"mail", "work"};
  e.favorite = true;
  // A local time to the minute without a zone, the form the module writes itself. The instant it
  // stands for depends on the zone of the process, which is why the KDBX check below converts it
  // before comparing.
  e.updatedAt = QStringLiteral("2026-03-21 10:32");
  return e;
}

// Maps file name to full content, so comparing two of these maps catches a file added, removed,
// renamed or rewritten. A rebuild shows even if the entries are the same, because saving encrypts
// the file anew and changes its bytes.
QMap<QString, QByteArray> kdbxFiles(const QString& folder) {
  QMap<QString, QByteArray> out;
  for (const QString& name : entries(folder)) {
    // The ending is compared in lower case, so "X.KDBX" would count too. The index meta.json is
    // left out, which lets a test expect the vault files to be unchanged while the index is not.
    if (name.toLower().endsWith(".kdbx")) out.insert(name, readBytes(folder + "/" + name));
  }
  return out;
}

}  // namespace

TEST_F(PasswordsStorageTest, SetUpWritesTheIndexExactlyAndOpensTheSession) {
  PasswordsModuleStorage::initializeSecureStore(root(), kMaster);
  const QString text = readText(file("passwords/secure/meta.json"));
  // Pins key order, indentation and the two empty lists, and leaves only the hash free: the 7
  // characters of "$2a$10$" plus 53 more make the 60 of a bcrypt hash. The hash alone is captured,
  // without its quotes.
  const QRegularExpression shape(QStringLiteral(
      "^\\{\n  \"schemaVersion\": 2,\n  \"storageMode\": \"kdbx-vaults\",\n  \"masterPasswordHash\": "
      "\"(\\$2a\\$10\\$[./A-Za-z0-9]{53})\",\n  \"vaultOrder\": \\[\\],\n  \"vaults\": \\[\\]\n\\}$"));
  const auto match = shape.match(text);
  ASSERT_TRUE(match.hasMatch()) << text.toStdString();
  // Bcrypt salts each hash, so the text differs from run to run and can only be verified against
  // the password, not compared with a fixed value.
  EXPECT_TRUE(BcryptHasher::verify(kMaster, match.captured(1)));
  EXPECT_FALSE(text.contains(kMaster));

  // No unlock call comes before this: setting the store up must leave it in vault mode, with
  // nothing to migrate and the session already open.
  const auto status = PasswordsModuleStorage::inspect(root());
  EXPECT_EQ(status.storageMode, PasswordStorageMode::kdbxVaults);
  EXPECT_FALSE(status.needsMigration);
  EXPECT_TRUE(status.unlocked);
}

TEST_F(PasswordsStorageTest, UnlockedWriteCreatesAVaultFileThatKeepassxcOpens) {
  const auto loaded = setUpModule();
  // The nonzero generation marks a state read with the session open. The write below hands this
  // origin back, and without that link it would record the vault in the index but build no file.
  ASSERT_NE(loaded.entriesOrigin.generation, 0u);
  const PasswordVault work = vault("password-vault-1", "Work");
  // The blanks in the group path are deliberate. Each part is trimmed on the way into the file, so
  // " Work / Mail " becomes the groups Work and Mail, and the lookup of "Work/Mail/Mailbox" below
  // finds the entry.
  PasswordsModuleStorage::write(root(), {work}, {entry(work.id, "Mailbox", " Work / Mail ")}, loaded.entriesOrigin);

  const QString vaultFile = file("passwords/secure/Work-password-vault-1.kdbx");
  ASSERT_TRUE(QFileInfo::exists(vaultFile));
  // An independent program opens the file, so the test does not rest on the module's own writer
  // and reader merely agreeing with each other. The -s option makes it print protected fields,
  // which the password check needs.
  const auto shown = kdbx_test::keepassxc({"show", "-s", "-q", vaultFile, "Work/Mail/Mailbox"}, kMaster);
  ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
  EXPECT_TRUE(shown.out.contains("UserName: me@example.com")) << shown.out.toStdString();
  EXPECT_TRUE(shown.out.contains("Password: s3cret pass"));
  EXPECT_TRUE(shown.out.contains("URL: https://mail.example.com"));
  // Both separators are accepted, since what counts is that the two tags arrive in order and not
  // how the client joins them.
  EXPECT_TRUE(shown.out.contains("Tags: mail,work") || shown.out.contains("Tags: mail;work")) << shown.out.toStdString();
  // The counter-check: a wrong password has to give a nonzero exit code, otherwise the zero above
  // would prove little about the file being encrypted under the master password.
  EXPECT_NE(kdbx_test::keepassxc({"ls", "-q", vaultFile}, QStringLiteral("wrong password")).exitCode, 0);

  // Compared as raw text so that key order and indentation are held too. The empty description is
  // still written, and fileName is a bare name relative to the secure folder, not a path.
  EXPECT_TRUE(readText(file("passwords/secure/meta.json"))
                  .contains("\"vaults\": [\n    {\n      \"id\": \"password-vault-1\",\n      \"name\": \"Work\",\n"
                            "      \"description\": \"\",\n      \"fileName\": \"Work-password-vault-1.kdbx\",\n"
                            "      \"format\": \"kdbx\"\n    }\n  ]"));

  // The file as the KDBX reader sees it: settings, empty recycle bin, times of
  // the module's local minute, module custom data.
  KdbxFileInfo info;
  const KdbxDatabase db = KdbxReader::open(readBytes(vaultFile), kMaster, &info);
  EXPECT_EQ(info.versionMajor, 4);
  EXPECT_EQ(info.versionMinor, 1);
  EXPECT_EQ(info.argon2Memory, 1048576u);
  EXPECT_EQ(info.argon2Iterations, 2u);
  EXPECT_EQ(db.meta.databaseName, "Work");
  EXPECT_EQ(db.rootGroup()->name, "Work");
  ASSERT_NE(db.recycleBin(), nullptr);
  EXPECT_TRUE(db.recycleBin()->entries().empty());
  const KdbxEntry* stored = kdbx_test::entryByTitle(db, "Mailbox");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(kdbx_test::groupPathOf(*stored), "Work/Mail");
  // The entry's "2026-03-21 10:32" is local time while the file stores an instant. In a zone eight
  // hours ahead of UTC the stored value would be 02:32Z, so the expectation is built from local
  // time and then converted.
  EXPECT_EQ(stored->times.lastModificationTime, QDateTime(QDate(2026, 3, 21), QTime(10, 32)).toUTC());
  EXPECT_EQ(stored->customData.value("ombrix.favorite"), QStringLiteral("true"));
  // Qt treats a null and an empty QString as equal, so this holds both for an item stored with
  // empty text and for one that is absent.
  EXPECT_EQ(stored->customData.value("ombrix.lastUsedAt"), QString());
  EXPECT_TRUE(stored->findString(KdbxEntry::kPassword)->isProtected);

  // Read back: the entry with its group path and module fields.
  const auto read = PasswordsModuleStorage::read(root(), {}, {});
  ASSERT_EQ(read.vaults.size(), 1u);
  EXPECT_EQ(read.vaults[0].storageFileName, "Work-password-vault-1.kdbx");
  ASSERT_EQ(read.entries.size(), 1u);
  // The expected entry carries the trimmed group path. Its id is taken from the entry read,
  // because the storage replaced "password-entry-1" with a UUID, and the comparison at the end
  // then covers the other fields.
  PasswordEntry expected = entry(work.id, "Mailbox", "Work/Mail");
  expected.id = read.entries[0].id;
  // The id is the Base64 form of the 16-byte entry UUID: 16 bytes need six groups of four
  // characters, 24 in all, with the padding.
  EXPECT_EQ(read.entries[0].id.size(), 24);
  // Never used: the access time written with the entry is no use.
  EXPECT_EQ(read.entries[0].lastUsedAt, "");
  EXPECT_EQ(read.entries[0], expected);
}

TEST_F(PasswordsStorageTest, WritesWhileLockedOrFromAnOlderUnlockLeaveEveryVaultFileAlone) {
  const auto loaded = setUpModule();
  const PasswordVault work = vault("password-vault-1", "Work");
  const PasswordVault home = vault("password-vault-2", "Home");
  // Two vaults with one entry each, so that a write wrongly let through would show in a file
  // whichever vault it touched.
  PasswordsModuleStorage::write(root(), {work, home}, {entry(work.id, "A"), entry(home.id, "B")}, loaded.entriesOrigin);
  const auto before = kdbxFiles(file("passwords/secure"));
  ASSERT_EQ(before.size(), 2);

  // Locked: the state holds no entries; the write renames a vault in the index only.
  PasswordsModuleStorage::lock();
  // Locked, the vault list still comes from the index but the entries cannot be read. This empty
  // entry list means "unknown", not "delete them", and the origin that travels with it tells write
  // the difference.
  const auto locked = PasswordsModuleStorage::read(root(), {}, {});
  EXPECT_TRUE(locked.entries.empty());
  std::vector<PasswordVault> renamed = locked.vaults;
  renamed[0] = renamed[0].copyWith("Work renamed", "");
  // Only the index may take the new name. The encrypted files cannot be rebuilt without their
  // entries, so they have to match the earlier bytes exactly.
  PasswordsModuleStorage::write(root(), renamed, locked.entries, locked.entriesOrigin);
  EXPECT_EQ(kdbxFiles(file("passwords/secure")), before);
  EXPECT_TRUE(readText(file("passwords/secure/meta.json")).contains("Work renamed"));

  // Unlocked again: a persist captured before (locked, or under the earlier
  // unlock) still touches no vault file.
  ASSERT_TRUE(PasswordsModuleStorage::unlock(root(), kMaster));
  PasswordsModuleStorage::write(root(), renamed, locked.entries, locked.entriesOrigin);
  // The more dangerous of the two stale writes: its origin was valid under the first unlock and
  // its entry list is empty. If the origin were accepted after the lock and the new unlock, both
  // vaults would be rewritten without their entries.
  PasswordsModuleStorage::write(root(), {work, home}, {}, loaded.entriesOrigin);
  EXPECT_EQ(kdbxFiles(file("passwords/secure")), before);

  // A state loaded under this unlock rebuilds them.
  const auto fresh = PasswordsModuleStorage::read(root(), {}, {});
  ASSERT_EQ(fresh.entries.size(), 2u);
  // The entries are the same as before, so changed bytes are the only sign that the files were
  // rebuilt. The read after it confirms that both entries came through.
  PasswordsModuleStorage::write(root(), fresh.vaults, fresh.entries, fresh.entriesOrigin);
  EXPECT_NE(kdbxFiles(file("passwords/secure")), before);
  EXPECT_EQ(PasswordsModuleStorage::read(root(), {}, {}).entries.size(), 2u);
}

TEST_F(PasswordsStorageTest, TheSessionBelongsToItsRoot) {
  const auto loaded = setUpModule();
  TempDir other;
  // Opens the session for the second root, and the unlock that follows brings it back to the
  // first. There is one session for the process, so the second root must then report as locked
  // although its store was just set up.
  PasswordsModuleStorage::initializeSecureStore(other.path(), QStringLiteral("other master"));
  PasswordsModuleStorage::unlock(root(), kMaster);
  EXPECT_FALSE(PasswordsModuleStorage::inspect(other.path()).unlocked);
  // Entries of this root never reach the other root's vault files.
  PasswordsModuleStorage::write(other.path(), {vault("v", "V")}, {entry("v", "x")}, loaded.entriesOrigin);
  EXPECT_TRUE(kdbxFiles(other.file("passwords/secure")).isEmpty());
}

// Sets three traps at once: a derived name that is already taken, a vault whose given name leads
// out of the folder, and a vault that claims an existing file the index does not list.
TEST_F(PasswordsStorageTest, UnknownVaultFilesAreNeverDeletedOrOverwritten) {
  const auto loaded = setUpModule();
  writeBytes(file("passwords/secure/x.kdbx"), "foreign");
  // Takes the very name the storage would derive for the vault "Work" below, which forces it to
  // look for another.
  writeBytes(file("passwords/secure/Work-password-vault-1.kdbx"), "also foreign");
  writeBytes(file("outside.kdbx"), "outside");
  writeBytes(file("passwords/x.kdbx"), "beside");
  const PasswordVault work = vault("password-vault-1", "Work");
  // From passwords/secure this path resolves to passwords/x.kdbx, the file holding "beside". The
  // name has to be dropped rather than followed.
  const PasswordVault evil = vault("password-vault-2", "Evil", "../x.kdbx");
  // The file x.kdbx is there, but the index never listed it, so it does not count as this vault's
  // file and must not be written over.
  const PasswordVault imported = vault("password-vault-3", "x", "x.kdbx");
  PasswordsModuleStorage::write(root(), {work, evil, imported},
                                {entry(work.id, "A"), entry(evil.id, "B"), entry(imported.id, "C")},
                                loaded.entriesOrigin);
  EXPECT_EQ(readBytes(file("passwords/secure/x.kdbx")), "foreign");
  EXPECT_EQ(readBytes(file("passwords/secure/Work-password-vault-1.kdbx")), "also foreign");
  EXPECT_EQ(readBytes(file("outside.kdbx")), "outside");
  EXPECT_EQ(readBytes(file("passwords/x.kdbx")), "beside");

  const auto meta = PasswordsModuleStorage::readSecureMetadata(root());
  ASSERT_EQ(meta.vaults.size(), 3u);
  // A taken name gets a number before the extension: "Work-password-vault-1.kdbx" becomes
  // "Work-password-vault-1 2.kdbx". The vault with the outside path falls back to its derived
  // name, while the third keeps its stem "x" and gets the number.
  EXPECT_EQ(meta.vaults[0].fileName, "Work-password-vault-1 2.kdbx");
  EXPECT_EQ(meta.vaults[1].fileName, "Evil-password-vault-2.kdbx");
  EXPECT_EQ(meta.vaults[2].fileName, "x 2.kdbx");

  // Dropping every vault deletes only the files the index listed.
  const auto read = PasswordsModuleStorage::read(root(), {}, {});
  // All three entries read back, so each vault was written under its replacement name and not
  // skipped.
  EXPECT_EQ(read.entries.size(), 3u);
  PasswordsModuleStorage::write(root(), {}, {}, read.entriesOrigin);
  // The three numbered or derived files are gone. The two files the test planted inside the folder
  // remain next to the index, since the storage deletes by the index and not by file ending.
  EXPECT_EQ(entries(file("passwords/secure")),
            (QStringList{"Work-password-vault-1.kdbx", "meta.json", "x.kdbx"}));
}

TEST_F(PasswordsStorageTest, AnIndexFileNameLeadingOutsideIsNeitherReadNorWritten) {
  setUpModule();
  // A hand-edited index naming a file outside the folder.
  writeBytes(file("passwords/x.kdbx"), "beside");
  QString index = readText(file("passwords/secure/meta.json"));
  // The replacements rely on the exact text of a fresh index. If its layout changed, they would
  // match nothing, and the check for one vault after the read would fail.
  index.replace("\"vaultOrder\": []", "\"vaultOrder\": [\"v1\"]");
  index.replace("\"vaults\": []", "\"vaults\": [{\"id\": \"v1\", \"name\": \"V\", \"fileName\": \"../x.kdbx\"}]");
  writeText(file("passwords/secure/meta.json"), index);
  const auto read = PasswordsModuleStorage::read(root(), {}, {});
  ASSERT_EQ(read.vaults.size(), 1u);
  // The session is open, so the vault file would be read if its name were accepted. The vault
  // stays in the list without entries, and the read does not fail on "beside", which is no KDBX
  // file.
  EXPECT_TRUE(read.entries.empty());
  // The entry must land in a file all the same. The storage replaces the refused name with the
  // derived "V-v1.kdbx" inside the secure folder and leaves the outside file as it was.
  PasswordsModuleStorage::write(root(), read.vaults, {entry("v1", "A")}, read.entriesOrigin);
  EXPECT_EQ(readBytes(file("passwords/x.kdbx")), "beside");
  EXPECT_TRUE(QFileInfo::exists(file("passwords/secure/V-v1.kdbx")));
}

TEST_F(PasswordsStorageTest, UnlockChecksTheHashAndEveryVaultFile) {
  const auto loaded = setUpModule();
  PasswordsModuleStorage::write(root(), {vault("v1", "V")}, {entry("v1", "A")}, loaded.entriesOrigin);
  PasswordsModuleStorage::lock();
  // A wrong master password is an ordinary result and returns false. The damaged file further down
  // is reported by an exception, so callers have to handle both.
  EXPECT_FALSE(PasswordsModuleStorage::unlock(root(), "wrong one"));
  EXPECT_FALSE(PasswordsModuleStorage::inspect(root()).unlocked);

  writeBytes(file("passwords/secure/V-v1.kdbx"), "damaged");
  // The password is right and matches the hash, but the vault file does not open. The session must
  // stay closed then, so no write can follow on the strength of an unlock that never loaded its
  // entries.
  EXPECT_ANY_THROW(PasswordsModuleStorage::unlock(root(), kMaster));
  EXPECT_FALSE(PasswordSecureSession::instance().unlocked());
}

// Vault files read ahead of the unlock (beside earlier writes) serve it
// only while they are the files read: a file rewritten meanwhile, a new
// master password or a wrong one are read and judged by the unlock itself.
TEST_F(PasswordsStorageTest, AnUnlockTakesFilesReadAheadOnlyWhileTheyStillHold) {
  const auto loaded = setUpModule();
  PasswordsModuleStorage::write(root(), {vault("v1", "V")}, {entry("v1", "A")}, loaded.entriesOrigin);
  PasswordsModuleStorage::lock();
  const QString path = file("passwords/secure/V-v1.kdbx");
  // Keeps the order of the snapshot, so the cases compare the order of the entries as well as
  // their titles.
  auto titles = [](const PasswordsSnapshot& read) {
    QStringList out;
    for (const auto& e : read.entries) out << e.title;
    return out;
  };
  // A wrong password yields null rather than an exception, and reading ahead never counts as an
  // unlock: the session is still closed afterwards.
  EXPECT_EQ(PasswordsModuleStorage::readVaultsAhead(root(), "wrong one"), nullptr);
  EXPECT_FALSE(PasswordSecureSession::instance().unlocked());

  // One change made to the file between reading ahead and unlocking. An empty title list means
  // that the unlock is expected to throw.
  struct Case {
    const char* what;
    std::function<void()> between;  // after the read ahead, before the unlock
    QStringList titles;
  };
  const std::vector<Case> cases = {
      {"unchanged", [] {}, {"A"}},
      {"another program added an entry",
       [&] {
         // Works as another program would: it opens the file, adds an entry and saves under the
         // same password. The new entry is created in the root group after "A", hence the expected
         // order.
         KdbxDatabase db = KdbxReader::open(readBytes(path), kMaster);
         KdbxEntry* added = db.createEntry(db.rootGroup(), QDateTime::currentDateTimeUtc());
         added->setString(KdbxEntry::kTitle, QStringLiteral("Added elsewhere"));
         writeBytes(path, KdbxWriter::save(db, kMaster));
       },
       {"A", "Added elsewhere"}},
      {"the file is damaged", [&] { writeBytes(path, "damaged"); }, {}},
  };
  // The cases build on each other: the entry added by the second is still in the file when the
  // third begins. The third therefore reads ahead a good file with two entries before damaging it.
  for (const Case& c : cases) {
    const auto ahead = PasswordsModuleStorage::readVaultsAhead(root(), kMaster);
    ASSERT_NE(ahead, nullptr) << c.what;
    ASSERT_EQ(ahead->files.size(), 1u) << c.what;
    // Having decrypted the vaults is not enough to open the session. Only the unlock below may do
    // that, after it has checked that the files are still the ones read.
    EXPECT_FALSE(PasswordSecureSession::instance().unlocked()) << c.what;
    const QByteArray before = readBytes(path);
    c.between();
    PasswordsSnapshot read;
    if (c.titles.isEmpty()) {
      // The read ahead still holds a good copy of the vault, so the exception shows that the
      // unlock noticed the changed file instead of serving the old copy.
      EXPECT_ANY_THROW(PasswordsModuleStorage::unlock(root(), kMaster, nullptr, &read, ahead.get())) << c.what;
      EXPECT_FALSE(PasswordSecureSession::instance().unlocked()) << c.what;
      // Puts the good file back, because the read ahead after the loop has to open it again.
      writeBytes(path, before);
      continue;
    }
    ASSERT_TRUE(PasswordsModuleStorage::unlock(root(), kMaster, nullptr, &read, ahead.get())) << c.what;
    EXPECT_EQ(titles(read), c.titles) << c.what;
    PasswordsModuleStorage::lock();
  }
  // A read ahead under another master password's index serves nothing.
  const auto ahead = PasswordsModuleStorage::readVaultsAhead(root(), kMaster);
  ASSERT_NE(ahead, nullptr);
  PasswordsStorageMetadata index = PasswordsModuleStorage::readSecureMetadata(root());
  // Only the hash in the index changes, and the vault file still opens with the first password.
  // The unlock must go by the index as it is now: it returns false although the files read ahead
  // were decrypted with the password given.
  index.masterPasswordHash = BcryptHasher::hash(QStringLiteral("another master"));
  PasswordsModuleStorage::writeSecureMetadata(root(), index);
  EXPECT_FALSE(PasswordsModuleStorage::unlock(root(), kMaster, nullptr, nullptr, ahead.get()));
  EXPECT_FALSE(PasswordSecureSession::instance().unlocked());
}

TEST_F(PasswordsStorageTest, StorageModeIsReadStrictlyFromTheIndex) {
  struct Case {
    const char* text;
    PasswordStorageMode mode;
  };
  // Blanks around the mode are trimmed but its case counts, so "KDBX-VAULTS" is no known mode.
  // Text that is not JSON, and JSON that is not an object, also read as no mode instead of
  // throwing.
  for (const Case& c : {Case{"{\"storageMode\": \"  kdbx-vaults \"}", PasswordStorageMode::kdbxVaults},
                        Case{"{\"storageMode\": \"KDBX-VAULTS\"}", PasswordStorageMode::none},
                        Case{"not json", PasswordStorageMode::none}, Case{"[]", PasswordStorageMode::none}}) {
    writeText(file("passwords/secure/meta.json"), c.text);
    EXPECT_EQ(PasswordsModuleStorage::readSecureMetadata(root()).storageMode, c.mode) << c.text;
  }
  // The mode or the hash of the wrong type: read like an index that does
  // not parse. A vault record of the wrong type: left out, the others read.
  struct Damaged {
    const char* text;
    PasswordStorageMode mode;
    QStringList vaultIds;
  };
  // In the first case the numeric hash discards the whole index, so even the well-formed vault v1
  // is missing. In the second only the vault list is lost. In the third, v2 has a number as its
  // name and 7 is no record at all, while v1 and v3 stay although they have no name: a missing
  // field is accepted, one of the wrong type is not.
  for (const Damaged& c :
       {Damaged{R"({"storageMode": "kdbx-vaults", "masterPasswordHash": 5, "vaults": [{"id": "v1"}]})",
                PasswordStorageMode::none, {}},
        Damaged{R"({"storageMode": "kdbx-vaults", "vaults": {"id": "v1"}})", PasswordStorageMode::kdbxVaults, {}},
        Damaged{R"({"storageMode": "kdbx-vaults", "vaults": [{"id": "v1"}, {"id": "v2", "name": 5}, 7, {"id": "v3"}]})",
                PasswordStorageMode::kdbxVaults, {"v1", "v3"}}}) {
    SCOPED_TRACE(c.text);
    // A folder for each case keeps the count of saved copies below at one; in a shared folder the
    // copies of earlier cases would add up.
    TempDir caseDir;
    const QString path = PasswordsModuleStorage::secureMetadataFile(caseDir.path());
    writeText(path, c.text);
    PasswordsStorageMetadata read;
    ASSERT_NO_THROW(read = PasswordsModuleStorage::readSecureMetadata(caseDir.path()));
    EXPECT_EQ(read.storageMode, c.mode);
    QStringList ids;
    for (const auto& vault : read.vaults) ids << vault.id;
    EXPECT_EQ(ids, c.vaultIds);
    // Whatever part was unreadable, the original text is kept beside the index under a name of its
    // own, even where just one vault record was left out. A later write of the index therefore
    // does not destroy the only copy.
    const QStringList kept = QDir(QFileInfo(path).absolutePath()).entryList({"meta.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readText(QFileInfo(path).absolutePath() + "/" + kept.front()), c.text);
  }
  // The slash and the colon cannot stay in a file name and become underscores while the blank
  // remains: "a/b: c" turns into "a_b_ c", and the id follows after a hyphen.
  EXPECT_EQ(PasswordsModuleStorage::vaultFileNameFor(vault("password-vault-1", "a/b: c")),
            "a_b_ c-password-vault-1.kdbx");
}

// Needs no fixture: parsing works on text alone and touches neither files nor the session.
TEST(PasswordsLegacyParse, TpassContentTable) {
  struct Case {
    const char* name;
    const char* text;
    QMap<QString, QString> header;
    const char* body;
  };
  const std::vector<Case> cases = {
      {"plain", "title: Mail\npassword:  p w  \n---\nnote 1\nnote 2\n",
       {{"title", "Mail"}, {"password", "p w"}}, "note 1\nnote 2"},
      {"no separator", "title: A\n\nfree text\nkey: value\n", {{"title", "A"}}, "free text\nkey: value"},
      {"later key wins, any case", "Title: first\nTITLE: second\n---\n", {{"title", "second"}}, ""},
      {"CRLF", "id: x\r\naccount: me\r\n---\r\nline\r\n", {{"id", "x"}, {"account", "me"}}, "line"},
      {"trailing blanks trimmed, leading kept", "title: t\n---\n\n  body  \n\n \n", {{"title", "t"}}, "\n  body"},
      {"address is a header line", "https://example.com\n---\n", {{"https", "//example.com"}}, ""},
      {"leading colon starts the body", ":x\ntitle: y\n", {}, ":x\ntitle: y"},
      {"separator inside the body", "title: t\n---\na\n---\nb: c", {{"title", "t"}}, "a\n---\nb: c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = PasswordsModuleStorage::parseEntryContent(QString::fromUtf8(c.text));
    EXPECT_EQ(parsed.header, c.header);
    EXPECT_EQ(parsed.body, QString::fromUtf8(c.body));
  }
}

TEST_F(PasswordsStorageTest, LegacyLayoutReadsAndKeepsItsFoldersInStep) {
  // The order file names one vault of three. Bravo therefore comes first, and the two it does not
  // mention follow, so an incomplete order loses no vault.
  writeText(file("passwords/meta.json"), "{\"vaultOrder\": [\"vault-b\"]}");
  writeText(file("passwords/Alpha/meta.json"), "{\"id\": \"vault-a\", \"name\": \" Alpha \"}");
  writeText(file("passwords/Alpha/zeta.tpass"), "title: zeta\npassword: z\n");
  // Has no title and an upper-case ending. It still counts as an entry, its title comes from the
  // file name, and the blank item between the two commas is dropped from the tags.
  writeText(file("passwords/Alpha/Beta.TPASS"), "password: b\ntags: x, , y\nfavorite: TRUE\nupdatedAt: 2026-01-01 10:00\n");
  // Gives an id but no name, so the vault is named after its folder, "Bravo".
  writeText(file("passwords/Bravo/meta.json"), "{\"id\": \"vault-b\"}");
  // A folder without a meta.json is a vault too, and its path relative to the root,
  // "passwords/Plain", serves as its id.
  QDir().mkpath(file("passwords/Plain"));
  // The secure folder is reserved for the encrypted store and must not be listed as a fourth
  // vault. Being empty, it does not hide that the plain files still wait for migration.
  QDir().mkpath(file("passwords/secure"));

  EXPECT_TRUE(PasswordsModuleStorage::hasLegacyPlaintext(root()));
  EXPECT_TRUE(PasswordsModuleStorage::inspect(root()).needsMigration);
  const auto read = PasswordsModuleStorage::read(root(), {}, {});
  ASSERT_EQ(read.vaults.size(), 3u);
  EXPECT_EQ(read.vaults[0].id, "vault-b");
  EXPECT_EQ(read.vaults[0].name, "Bravo");
  EXPECT_EQ(read.vaults[1].id, "vault-a");
  EXPECT_EQ(read.vaults[1].format, "plaintext");
  EXPECT_EQ(read.vaults[2].id, "passwords/Plain");
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].title, "Beta");
  // Without an id in its header an entry is known by its relative path, with the case of the file
  // name kept.
  EXPECT_EQ(read.entries[0].id, "passwords/Alpha/Beta.TPASS");
  EXPECT_EQ(read.entries[0].tags, (QStringList{"x", "y"}));
  EXPECT_TRUE(read.entries[0].favorite);
  EXPECT_EQ(read.entries[0].updatedAt, "2026-01-01 10:00");
  EXPECT_EQ(read.entries[1].title, "zeta");

  // A persist renames and drops folders but never writes an entry file.
  const QByteArray zeta = readBytes(file("passwords/Alpha/zeta.tpass"));
  // Vault order and content change in one write: Alpha is renamed, Bravo and Plain are left out
  // and so dropped, and two vaults are new. One of those asks for the reserved folder name
  // "secure".
  std::vector<PasswordVault> vaults = {read.vaults[1].copyWith("Renamed", ""), vault("new-vault", "New"),
                                       vault("secure-vault", "secure")};
  QDir(file("passwords/secure")).removeRecursively();
  // The origin is empty here, since the plain layout has no session behind it. Passing the entries
  // changes nothing: their files move with the renamed folder, byte for byte.
  PasswordsModuleStorage::write(root(), vaults, read.entries, {});
  // The vault called "secure" gets the folder "secure 2", so it cannot mix with the encrypted
  // store. The folders of the two vaults left out are gone.
  EXPECT_EQ(entries(file("passwords")), (QStringList{"New", "Renamed", "meta.json", "secure", "secure 2"}));
  EXPECT_EQ(readBytes(file("passwords/Renamed/zeta.tpass")), zeta);
  EXPECT_EQ(entries(file("passwords/Renamed")), (QStringList{"Beta.TPASS", "meta.json", "zeta.tpass"}));
  EXPECT_EQ(readText(file("passwords/New/meta.json")),
            "{\n  \"id\": \"new-vault\",\n  \"name\": \"New\",\n  \"description\": \"\"\n}");
  // The order is the one handed to write, so vault-a leads now and the dropped vault-b is no
  // longer mentioned.
  EXPECT_EQ(readText(file("passwords/meta.json")),
            "{\n  \"schemaVersion\": 1,\n  \"vaultOrder\": [\n    \"vault-a\",\n    \"new-vault\",\n"
            "    \"secure-vault\"\n  ]\n}");
  EXPECT_EQ(PasswordsModuleStorage::readLegacySnapshot(root()).vaults.size(), 3u);
}

TEST_F(PasswordsStorageTest, MigrationWritesVaultFilesInVaultOrderThenTheIndexAndDropsPlainFiles) {
  // Puts Personal first, a vault without a meta.json that is known by its path. The order of vault
  // files, index and entries checked below all follow from this line.
  writeText(file("passwords/meta.json"), "{\"vaultOrder\": [\"passwords/Personal\", \"vault-work\"]}");
  writeText(file("passwords/Work/meta.json"), "{\"id\": \"vault-work\", \"name\": \"Work\"}");
  writeText(file("passwords/Work/mail.tpass"), "title: Mail\naccount: me\npassword: pw1\n---\nnote");
  writeText(file("passwords/Personal/bank.tpass"), "title: Bank\npassword: pw2\n");
  // Stands at the name the migration would derive for Personal, whose id "passwords/Personal" has
  // its slash turned into an underscore. The migration has to go round it to
  // "Personal-passwords_Personal 2.kdbx".
  writeBytes(file("passwords/secure/Personal-passwords_Personal.kdbx"), "someone else's");

  PasswordsModuleStorage::migrateLegacyToKdbx(root(), kMaster);

  const auto meta = PasswordsModuleStorage::readSecureMetadata(root());
  EXPECT_EQ(meta.storageMode, PasswordStorageMode::kdbxVaults);
  EXPECT_TRUE(BcryptHasher::verify(kMaster, meta.masterPasswordHash));
  EXPECT_EQ(meta.vaultOrder, (QStringList{"passwords/Personal", "vault-work"}));
  ASSERT_EQ(meta.vaults.size(), 2u);
  EXPECT_EQ(meta.vaults[0].fileName, "Personal-passwords_Personal 2.kdbx");
  EXPECT_EQ(meta.vaults[1].fileName, "Work-vault-work.kdbx");
  EXPECT_EQ(readBytes(file("passwords/secure/Personal-passwords_Personal.kdbx")), "someone else's");
  // The plain vault folders are gone once their entries are encrypted. Only the order file and the
  // secure folder are left, which is why the module no longer asks for a migration.
  EXPECT_EQ(entries(file("passwords")), (QStringList{"meta.json", "secure"}));
  EXPECT_FALSE(PasswordsModuleStorage::inspect(root()).needsMigration);
  EXPECT_TRUE(PasswordsModuleStorage::inspect(root()).unlocked);

  // The plain entry had no group, so it sits in the root group and its title alone is its path.
  // The text after its "---" has become the Notes field.
  const auto shown = kdbx_test::keepassxc(
      {"show", "-s", "-q", file("passwords/secure/Work-vault-work.kdbx"), "Mail"}, kMaster);
  ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
  EXPECT_TRUE(shown.out.contains("Password: pw1"));
  EXPECT_TRUE(shown.out.contains("Notes: note"));

  const auto read = PasswordsModuleStorage::read(root(), {}, {});
  ASSERT_EQ(read.entries.size(), 2u);
  // Entries come in vault order, so Bank from Personal leads although Work's files were written
  // first by the test.
  EXPECT_EQ(read.entries[0].title, "Bank");
  EXPECT_EQ(read.entries[0].vaultId, "passwords/Personal");
}

TEST_F(PasswordsStorageTest, AFailedMigrationLeavesTheLegacyLayoutOffered) {
  writeText(file("passwords/Work/mail.tpass"), "title: Mail\npassword: pw1\n");
  // The index cannot be written: its path is taken by a folder.
  QDir().mkpath(file("passwords/secure/meta.json"));
  // The index comes last, after the vault files, so its failure is the latest moment at which the
  // migration has to undo its work.
  EXPECT_ANY_THROW(PasswordsModuleStorage::migrateLegacyToKdbx(root(), kMaster));
  EXPECT_TRUE(PasswordsModuleStorage::inspect(root()).needsMigration);
  EXPECT_FALSE(PasswordsModuleStorage::inspect(root()).unlocked);
  // The vault files written before the failure are removed again. Together with the plain file
  // checked below, this leaves the user with a single copy that still works and can be migrated
  // once more.
  EXPECT_TRUE(kdbxFiles(file("passwords/secure")).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(file("passwords/Work/mail.tpass")));
}

namespace {

// A KDBX file made by the library: one entry in Work/Mail, one in the bin.
void writeSourceVault(const QString& path, const QString& name, const QString& password) {
  const QDateTime now = kdbx_test::at("2026-02-03T04:05:06");
  KdbxDatabase db = KdbxDatabase::create(name, now);
  KdbxEntry* kept = db.createEntry(db.ensureGroupPath("Work/Mail", now), now);
  kept->setString(KdbxEntry::kTitle, "Kept");
  kept->setString(KdbxEntry::kPassword, "pw", true);
  // Goes into the recycle bin to show that an import does not list deleted entries: each import of
  // this file adds one entry, not two.
  KdbxEntry* binned = db.createEntry(db.recycleBin(), now);
  binned->setString(KdbxEntry::kTitle, "Binned");
  writeBytes(path, KdbxWriter::save(db, password));
}

}  // namespace

TEST_F(PasswordsStorageTest, ImportAddsAVaultUnderAFreeFileName) {
  const auto loaded = setUpModule();
  // Takes the name the import would choose first. The name comes from the database name "  Shared
  // " after trimming and not from the file "shared.kdbx", as the capital letter in the results
  // shows.
  writeBytes(file("passwords/secure/Shared.kdbx"), "foreign");
  writeSourceVault(file("in/shared.kdbx"), "  Shared ", "source pw");
  const QByteArray indexBefore = readBytes(file("passwords/secure/meta.json"));

  // The try block is there to look at the exception itself, its message and below its path, and
  // FAIL covers the case that nothing is thrown.
  try {
    PasswordsModuleStorage::importKdbxVault(root(), "wrong master", "source pw", file("in/shared.kdbx"));
    FAIL() << "a wrong master password must be refused";
  } catch (const PasswordStateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("当前模块主密码错误。"));
  }
  // The refusal comes before anything is recorded: the index is the same byte for byte.
  EXPECT_EQ(readBytes(file("passwords/secure/meta.json")), indexBefore);
  try {
    PasswordsModuleStorage::importKdbxVault(root(), kMaster, "source pw", file("in/missing.kdbx"));
    FAIL() << "a missing source must be refused";
  } catch (const FileSystemError& e) {
    // Only the beginning is compared, because the message may carry details after it. The path is
    // checked on its own.
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("源 KDBX 文件不存在。")));
    EXPECT_EQ(e.path(), file("in/missing.kdbx"));
  }

  // Importing the same file twice makes two separate vaults, each with its own id and file. With
  // "Shared.kdbx" occupied they become "Shared 2.kdbx" and "Shared 3.kdbx".
  const PasswordVault first = PasswordsModuleStorage::importKdbxVault(root(), kMaster, "source pw", file("in/shared.kdbx"));
  const PasswordVault second = PasswordsModuleStorage::importKdbxVault(root(), kMaster, "source pw", file("in/shared.kdbx"));
  EXPECT_EQ(first.name, "Shared");
  EXPECT_NE(first.id, second.id);
  const auto meta = PasswordsModuleStorage::readSecureMetadata(root());
  ASSERT_EQ(meta.vaults.size(), 2u);
  EXPECT_EQ(meta.vaults[0].fileName, "Shared 2.kdbx");
  EXPECT_EQ(meta.vaults[1].fileName, "Shared 3.kdbx");
  EXPECT_EQ(readBytes(file("passwords/secure/Shared.kdbx")), "foreign");

  const auto read = PasswordsModuleStorage::read(root(), {}, {});
  // One entry named "Kept" from each of the two vaults; the binned ones do not appear.
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].title, "Kept");
  EXPECT_EQ(read.entries[0].groupPath, "Work/Mail");
  // The source holds no update time recorded by the module, so the entry's modification time is
  // given as UTC text with milliseconds instead of the module's local minute form.
  EXPECT_EQ(read.entries[0].updatedAt, "2026-02-03T04:05:06.000Z");
  Q_UNUSED(loaded);
}

TEST_F(PasswordsStorageTest, ImportSetsTheModuleUpWithALongEnoughMasterPassword) {
  // An empty database name makes the import fall back to the file name, so both the vault and its
  // file are called "home".
  writeSourceVault(file("in/home.kdbx"), "", "source pw");
  try {
    // Exactly seven characters, one short of the limit, and "8 chars!" below meets it exactly. No
    // index may exist after the refusal, or the module would count as set up with the rejected
    // password.
    PasswordsModuleStorage::importKdbxVault(root(), "7 chars", "source pw", file("in/home.kdbx"));
    FAIL();
  } catch (const PasswordStateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("请先设置至少 8 位的模块主密码。"));
  }
  EXPECT_FALSE(QFileInfo::exists(file("passwords/secure/meta.json")));
  // On a root without an index, an import also sets the module up: it takes the given password as
  // the master password, writes the index and leaves the session open.
  const PasswordVault v = PasswordsModuleStorage::importKdbxVault(root(), "8 chars!", "source pw", file("in/home.kdbx"));
  EXPECT_EQ(v.name, "home");
  EXPECT_TRUE(QFileInfo::exists(file("passwords/secure/home.kdbx")));
  EXPECT_TRUE(PasswordsModuleStorage::inspect(root()).unlocked);
}

namespace {

// Reads from disk on each call and bypasses the session, so it shows what a save really wrote and
// not what the module holds in memory.
KdbxDatabase openVaultFile(const QString& path) { return KdbxReader::open(readBytes(path), kMaster); }

// Looks through the recycle bin as well, because allEntries includes it. A null result therefore
// means that the entry is gone from the file, not merely binned.
const KdbxEntry* entryWithUuid(const KdbxDatabase& db, const KdbxUuid& uuid) {
  for (const KdbxEntry* e : db.rootGroup()->allEntries()) {
    if (e->uuid == uuid) return e;
  }
  return nullptr;
}

}  // namespace

// An unlock lists a file's entries in one pass (each id and group path made
// once): every vault below reads as its entries do one by one (the module's
// form of each file entry outside the recycle bin, in file order), whatever
// else the file holds, and a save right after the unlock keeps the rest.
TEST_F(PasswordsStorageTest, AnUnlockListsEveryEntryAsItsFileEntryReadsAlone) {
  const auto loaded = setUpModule();
  PasswordsModuleStorage::write(root(), {vault("v1", "V")}, {entry("v1", "A")}, loaded.entriesOrigin);
  PasswordsModuleStorage::lock();
  const QString path = file("passwords/secure/V-v1.kdbx");
  const QDateTime now = kdbx_test::at("2026-03-05T08:00:00Z");
  // An empty group path means the root group. The returned pointer belongs to the database passed
  // in and lets a case add more to the entry.
  const auto add = [&now](KdbxDatabase& db, const QString& group, const QString& title) {
    KdbxEntry* e = db.createEntry(db.ensureGroupPath(group, now), now);
    e->setString(KdbxEntry::kTitle, title);
    e->setString(KdbxEntry::kUserName, title + QStringLiteral("@example.com"));
    e->setString(KdbxEntry::kPassword, QStringLiteral("pw ") + title, true);
    return e;
  };
  // The two lists run in parallel: the entry at a given place in titles is expected to have the
  // group path at the same place in groupPaths.
  struct Case {
    const char* what;
    std::function<void(KdbxDatabase&)> fill;
    QStringList titles;
    QStringList groupPaths;
  };
  const std::vector<Case> cases = {
      {"groups nested, interleaved and blank-named",
       [&](KdbxDatabase& db) {
         // Entries read group by group and not in the order of creation: a group's own entries
         // come first, then its subgroups. "work", added fourth, therefore precedes "mail", and
         // "bank" moves behind everything under Work.
         add(db, "", "top");
         add(db, "Work/Mail", "mail");
         add(db, "Personal", "bank");
         add(db, "Work", "work");
         add(db, "Work/Mail", "mail two");
         // A group whose name is blank adds nothing to the path and " Deep " is trimmed, so the
         // entry inside reads as "Work/Deep" although the file has three levels.
         KdbxGroup* blank = db.createGroup(db.ensureGroupPath("Work", now), "  ", KdbxGroup::kFolderIcon, now);
         db.createEntry(db.createGroup(blank, " Deep ", KdbxGroup::kFolderIcon, now), now)
             ->setString(KdbxEntry::kTitle, "deep");
       },
       {"top", "work", "mail", "mail two", "deep", "bank"},
       {"", "Work", "Work/Mail", "Work/Mail", "Work/Deep", "Personal"}},
      {"history, attachments and protected extra fields",
       [&](KdbxDatabase& db) {
         KdbxEntry* e = add(db, "Work", "with extras");
         // Copied before the extras are added, so the history item differs from its entry and
         // holds just the older password besides the common fields.
         KdbxEntry earlier = *e;
         earlier.setString(KdbxEntry::kPassword, "older", true);
         e->history.push_back(earlier);
         e->setString("PIN", "4321", true);
         e->setString("Recovery", "codes");
         // The length 6 is given because the data contains a zero byte: four letters and two
         // binary bytes. Without it the array would end after "body".
         e->attachments.push_back({"scan.pdf", QByteArray("body\x00\xff", 6), true});
         e->tags = QStringList{"a", "b"};
         add(db, "Work", "plain");
       },
       {"with extras", "plain"},
       {"Work", "Work"}},
      {"a recycle bin holding entries and a group",
       [&](KdbxDatabase& db) {
         add(db, "", "kept");
         KdbxGroup* bin = db.recycleBin() ? db.recycleBin() : db.createRecycleBin(now);
         db.createEntry(bin, now)->setString(KdbxEntry::kTitle, "binned");
         // An entry in a subgroup of the bin counts as deleted too, while the group created after
         // the bin shows that listing goes on behind it.
         db.createEntry(db.createGroup(bin, "Old", KdbxGroup::kFolderIcon, now), now)
             ->setString(KdbxEntry::kTitle, "binned deeper");
         add(db, "Later", "after the bin");
       },
       {"kept", "after the bin"},
       {"", "Later"}},
      {"other scripts, the module's custom data and times only",
       [&](KdbxDatabase& db) {
         KdbxEntry* e = add(db, "银行/日本", "銀行 口座");
         e->setString(KdbxEntry::kNotes, "مرحبا\nзаметка 🙂");
         e->setString(KdbxEntry::kUrl, "https://例子.测试/登录");
         // Written with blanks and in upper case to see that the listing treats the value just as
         // the conversion of a single entry does.
         e->customData.set("ombrix.favorite", " TRUE ", now);
         e->customData.set("ombrix.updatedAt", "2026-03-01 09:05", now);
         e->customData.set("ombrix.lastUsedAt", "2026-03-02 10:00", now);
         // Has none of the module's custom data, so its times can only come from the file's own
         // fields. It is listed before the entry in 日本 though added later, because its group is
         // the parent.
         KdbxEntry* bare = add(db, "银行", "times only");
         bare->times.lastModificationTime = kdbx_test::at("2024-05-06T07:08:09Z");
         bare->times.lastAccessTime = kdbx_test::at("2024-06-07T08:09:10Z");
       },
       {"times only", "銀行 口座"},
       {"银行", "银行/日本"}},
  };
  for (const Case& c : cases) {
    // Each case replaces the whole database under the same file name. The index still lists that
    // name, and the session is locked at this point, so the next unlock loads the new content.
    KdbxDatabase db = KdbxDatabase::create(QStringLiteral("V"), now);
    c.fill(db);
    writeBytes(path, KdbxWriter::save(db, kMaster));
    PasswordsSnapshot read;
    ASSERT_TRUE(PasswordsModuleStorage::unlock(root(), kMaster, nullptr, &read)) << c.what;
    // Hides the fixture's file() for the rest of the loop body, which is why the path was worked
    // out beforehand. This copy is also the reference for the comparison after the save.
    const KdbxDatabase file = openVaultFile(path);
    std::vector<PasswordEntry> alone;
    for (const KdbxEntry* e : file.rootGroup()->allEntries()) {
      // Builds the expected list the slow way, converting each entry by itself and leaving out the
      // recycled ones. The listing made by the unlock has to equal it in content and order.
      if (!file.isRecycled(*e)) alone.push_back(PasswordsModuleStorage::passwordEntryFromKdbxEntry(*e, "v1"));
    }
    EXPECT_EQ(read.entries, alone) << c.what;
    QStringList titles, groupPaths;
    for (const PasswordEntry& e : read.entries) {
      titles << e.title;
      groupPaths << e.groupPath;
    }
    EXPECT_EQ(titles, c.titles) << c.what;
    EXPECT_EQ(groupPaths, c.groupPaths) << c.what;

    // A save of what was read writes the same entries back, extras and bin included.
    PasswordsModuleStorage::write(root(), read.vaults, read.entries, read.entriesOrigin);
    const KdbxDatabase saved = openVaultFile(path);
    // Counts the binned entries as well. The module never listed them, so a save that rebuilt the
    // file from its own list would lose them here.
    ASSERT_EQ(saved.rootGroup()->allEntries().size(), file.rootGroup()->allEntries().size()) << c.what;
    for (const KdbxEntry* e : file.rootGroup()->allEntries()) {
      const KdbxEntry* back = entryWithUuid(saved, e->uuid);
      ASSERT_NE(back, nullptr) << c.what;
      for (const KdbxStringField& f : e->strings()) EXPECT_EQ(back->string(f.key), f.value) << c.what;
      EXPECT_EQ(back->attachments, e->attachments) << c.what;
      EXPECT_EQ(back->history.size(), e->history.size()) << c.what;
    }
    // Closes the session so that the next case is loaded from its new file and not from what this
    // one left in memory.
    PasswordsModuleStorage::lock();
  }
}

TEST_F(PasswordsStorageTest, RebuildsKeepWhatOtherProgramsStoredInAnEntry) {
  const auto loaded = setUpModule();
  const PasswordVault work = vault("password-vault-1", "Work");
  PasswordsModuleStorage::write(root(), {work}, {entry(work.id, "Mailbox", "Work/Mail")}, loaded.entriesOrigin);
  const QString path = file("passwords/secure/Work-password-vault-1.kdbx");

  // Another KDBX program edits the file while the module is locked.
  PasswordsModuleStorage::lock();
  KdbxDatabase other = openVaultFile(path);
  KdbxEntry* mailbox = kdbx_test::entryByTitle(other, "Mailbox");
  ASSERT_NE(mailbox, nullptr);
  // The UUIDs of the entry and its group are copied now, as they are the only way to recognise
  // both in later copies of the file, after the title has changed.
  const KdbxUuid uuid = mailbox->uuid;
  const KdbxUuid mailGroup = mailbox->parent()->uuid;
  KdbxEntry earlier = *mailbox;
  earlier.setString(KdbxEntry::kPassword, "older pass", true);
  mailbox->history.push_back(earlier);
  mailbox->iconId = 12;
  mailbox->setString("PIN", "4321", true);
  // The literal is 18 bytes long including its zero byte, and a thousand repeats make 18,000
  // bytes, so the comparison covers binary data of some size.
  const QByteArray body = QByteArray("attachment body \x00\xff", 18).repeated(1000);
  mailbox->attachments.push_back({"scan.pdf", body, false});
  const KdbxUuid iconId = KdbxUuid::random();
  // The image lies in the database settings and the entry holds only its UUID. A save has to keep
  // both, or the entry would point to an icon that no longer exists.
  other.meta.customIcons.push_back({iconId, QByteArray("png bytes"), QStringLiteral("icon"), QDateTime()});
  mailbox->customIconUuid = iconId;
  mailbox->autoType.defaultSequence = "{PASSWORD}{ENTER}";
  mailbox->autoType.associations.push_back({"Mail*", "{USERNAME}{TAB}{PASSWORD}"});
  mailbox->customData.set("Other.Program", "setting");
  mailbox->times.expires = true;
  mailbox->times.expiryTime = kdbx_test::at("2030-01-01T00:00:00Z");
  mailbox->times.creationTime = kdbx_test::at("2020-05-06T07:08:09Z");
  // A record of something deleted by the other program. The module knows nothing of this UUID and
  // still has to carry the record along.
  const KdbxUuid deletedElsewhere = KdbxUuid::random();
  other.deletedObjects.push_back({deletedElsewhere, kdbx_test::at("2025-01-01T00:00:00Z")});
  writeBytes(path, KdbxWriter::save(other, kMaster));

  // The module renames the entry and adds one; a second persist changes nothing more.
  ASSERT_TRUE(PasswordsModuleStorage::unlock(root(), kMaster));
  auto state = PasswordsModuleStorage::read(root(), {}, {});
  ASSERT_EQ(state.entries.size(), 1u);
  // The UUID in Base64 is what ties the module's entry to its counterpart in the file. The rename
  // below changes the title, so a match by title could not find it.
  EXPECT_EQ(state.entries[0].id, uuid.toBase64());
  state.entries[0] = state.entries[0].copyWith({.title = QStringLiteral("Mailbox renamed")});
  PasswordEntry added = entry(work.id, "New one");
  // Not a UUID, and the state keeps this id across both writes. The storage has to map it to the
  // same file entry the second time instead of creating another one.
  added.id = QStringLiteral("password-entry-2");
  state.entries.push_back(added);
  PasswordsModuleStorage::write(root(), state.vaults, state.entries, state.entriesOrigin);
  const KdbxDatabase once = openVaultFile(path);
  // The same state and origin are written again: a save does not make the origin stale. The copies
  // before and after it are compared below.
  PasswordsModuleStorage::write(root(), state.vaults, state.entries, state.entriesOrigin);
  const KdbxDatabase db = openVaultFile(path);

  const KdbxEntry* kept = entryWithUuid(db, uuid);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->string(KdbxEntry::kTitle), "Mailbox renamed");
  EXPECT_EQ(kdbx_test::groupPathOf(*kept), "Work/Mail");
  EXPECT_EQ(kept->parent()->uuid, mailGroup);
  EXPECT_EQ(kept->iconId, 12);
  EXPECT_EQ(kept->string("PIN"), "4321");
  EXPECT_TRUE(kept->findString("PIN")->isProtected);
  ASSERT_EQ(kept->attachments.size(), 1u);
  EXPECT_EQ(kept->attachments[0], (KdbxAttachment{"scan.pdf", body, false}));
  EXPECT_EQ(kept->customIconUuid, iconId);
  ASSERT_EQ(db.meta.customIcons.size(), 1u);
  EXPECT_EQ(db.meta.customIcons[0].data, "png bytes");
  // The mailbox pointer still leads into the database the other program saved, which has not
  // changed since, so it can serve as the expected value.
  EXPECT_EQ(kept->autoType, mailbox->autoType);
  EXPECT_EQ(kept->customData.value("Other.Program"), "setting");
  EXPECT_EQ(kept->customData.value("ombrix.favorite"), "true");
  EXPECT_TRUE(kept->times.expires);
  EXPECT_EQ(kept->times.expiryTime, kdbx_test::at("2030-01-01T00:00:00Z"));
  EXPECT_EQ(kept->times.creationTime, kdbx_test::at("2020-05-06T07:08:09Z"));
  // The earlier history, then the version before the rename, once.
  ASSERT_EQ(kept->history.size(), 2u);
  EXPECT_EQ(kept->history[0].string(KdbxEntry::kPassword), "older pass");
  EXPECT_EQ(kept->history[1].string(KdbxEntry::kTitle), "Mailbox");
  EXPECT_EQ(kept->history[1].attachments.size(), 1u);
  // A version put into the history carries no history of its own; otherwise each edit would nest
  // all the earlier ones once more.
  EXPECT_TRUE(kept->history[1].history.empty());

  // The new entry got a UUID of its own at the first persist and kept it.
  const KdbxEntry* fresh = kdbx_test::entryByTitle(db, "New one");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->uuid, uuid);
  EXPECT_EQ(fresh->uuid, kdbx_test::entryByTitle(once, "New one")->uuid);
  EXPECT_EQ(fresh->iconId, KdbxGroup::kKeyIcon);
  EXPECT_TRUE(fresh->history.empty());
  ASSERT_EQ(db.deletedObjects.size(), 1u);
  EXPECT_EQ(db.deletedObjects[0].uuid, deletedElsewhere);

  // An entry the module drops is recorded as deleted; its groups (Work,
  // Work/Mail), now empty, stay as they are and are not recorded.
  PasswordsModuleStorage::write(root(), state.vaults, {state.entries[1]}, state.entriesOrigin);
  const KdbxDatabase dropped = openVaultFile(path);
  EXPECT_EQ(entryWithUuid(dropped, uuid), nullptr);
  ASSERT_EQ(dropped.deletedObjects.size(), 2u);
  EXPECT_EQ(dropped.deletedObjects[0].uuid, deletedElsewhere);
  EXPECT_EQ(dropped.deletedObjects[1].uuid, uuid);
  const KdbxGroup* stillThere = dropped.findGroup(mailGroup);
  ASSERT_NE(stillThere, nullptr);
  EXPECT_EQ(stillThere->name, "Mail");
  EXPECT_TRUE(stillThere->entries().empty());
}

// What another KDBX program keeps beside the module's entries (groups without
// entries, group notes, icons, custom data and times, the database's settings,
// the recycle bin's content) stays through the module's saves; the module
// changes its entries and the vault's name and description, and records as
// deleted only the entry deleted here.
TEST_F(PasswordsStorageTest, ASaveChangesOnlyWhatTheModuleOwns) {
  const auto loaded = setUpModule();
  const PasswordVault work = vault("password-vault-1", "Work");
  PasswordEntry bank = entry(work.id, "Bank");
  // Needs an id of its own, as both entries belong to the same vault.
  bank.id = QStringLiteral("password-entry-2");
  PasswordsModuleStorage::write(root(), {work}, {entry(work.id, "Mailbox", "Mail"), bank}, loaded.entriesOrigin);
  const QString path = file("passwords/secure/Work-password-vault-1.kdbx");

  PasswordsModuleStorage::lock();
  KdbxDatabase other = openVaultFile(path);
  const QDateTime then = kdbx_test::at("2024-05-06T07:08:09Z");
  // Every time set here is from 2024, far from the present, so a save that merely touched the
  // group would show up in its modification time below.
  KdbxGroup* archive = other.createGroup(other.rootGroup(), "Archive", 12, then);
  archive->notes = "kept for 2019";
  archive->customData.set("Other.Group", "folded", then);
  const KdbxUuid archiveId = archive->uuid;
  // A group with no entries at all, nested in another that has none. A save that built groups only
  // from the paths of entries would drop both.
  const KdbxUuid innerId = other.createGroup(archive, "2019", 1, then)->uuid;
  KdbxGroup* mail = kdbx_test::entryByTitle(other, "Mailbox")->parent();
  mail->notes = "mail accounts";
  const KdbxUuid mailId = mail->uuid;
  other.meta.defaultUserName = "alice";
  other.meta.customData.set("Other.Database", "on", then);
  other.meta.lastSelectedGroup = archiveId;
  KdbxEntry* old = other.createEntry(other.recycleBin(), then);
  old->setString(KdbxEntry::kTitle, "Old login");
  const KdbxUuid oldId = old->uuid;
  const KdbxUuid bankId = kdbx_test::entryByTitle(other, "Bank")->uuid;
  writeBytes(path, KdbxWriter::save(other, kMaster));

  // Unlocked: Bank is deleted, the vault renamed and described.
  ASSERT_TRUE(PasswordsModuleStorage::unlock(root(), kMaster));
  auto state = PasswordsModuleStorage::read(root(), {}, {});
  ASSERT_EQ(state.entries.size(), 2u);
  // Name and description are the two settings of the database that the vault owns. The name has to
  // reach both the database name and its root group.
  state.vaults[0] = state.vaults[0].copyWith("Work 2", "shared logins");
  std::vector<PasswordEntry> kept;
  for (const auto& e : state.entries) {
    // Leaving Bank out of the list is how a deletion reaches the storage; there is no separate
    // call for it.
    if (e.title != "Bank") kept.push_back(e);
  }
  PasswordsModuleStorage::write(root(), state.vaults, kept, state.entriesOrigin);
  const KdbxDatabase db = openVaultFile(path);

  const KdbxGroup* archiveAfter = db.findGroup(archiveId);
  ASSERT_NE(archiveAfter, nullptr);
  EXPECT_EQ(archiveAfter->name, "Archive");
  EXPECT_EQ(archiveAfter->notes, "kept for 2019");
  EXPECT_EQ(archiveAfter->iconId, 12);
  EXPECT_EQ(archiveAfter->customData.value("Other.Group"), "folded");
  EXPECT_EQ(archiveAfter->times.creationTime, then);
  EXPECT_EQ(archiveAfter->times.lastModificationTime, then);
  ASSERT_NE(db.findGroup(innerId), nullptr);
  // Both pointers come from the same database, so comparing them tells whether the inner group
  // still hangs under its parent.
  EXPECT_EQ(db.findGroup(innerId)->parent(), archiveAfter);
  ASSERT_NE(db.findGroup(mailId), nullptr);
  EXPECT_EQ(db.findGroup(mailId)->notes, "mail accounts");
  EXPECT_EQ(kdbx_test::entryByTitle(db, "Mailbox")->parent()->uuid, mailId);
  EXPECT_EQ(db.meta.defaultUserName, "alice");
  EXPECT_EQ(db.meta.customData.value("Other.Database"), "on");
  EXPECT_EQ(db.meta.lastSelectedGroup, archiveId);
  ASSERT_NE(db.recycleBin(), nullptr);
  // The bin holds only what the other program put there. Bank was not moved into it but removed,
  // and its UUID is the one deletion recorded.
  ASSERT_EQ(db.recycleBin()->entries().size(), 1u);
  EXPECT_EQ(db.recycleBin()->entries()[0]->uuid, oldId);
  ASSERT_EQ(db.deletedObjects.size(), 1u);
  EXPECT_EQ(db.deletedObjects[0].uuid, bankId);
  EXPECT_EQ(db.meta.databaseName, "Work 2");
  EXPECT_EQ(db.rootGroup()->name, "Work 2");
  EXPECT_EQ(db.meta.databaseDescription, "shared logins");
  // The module reads the same two lists back.
  const auto reread = PasswordsModuleStorage::read(root(), {}, {});
  ASSERT_EQ(reread.entries.size(), 1u);
  EXPECT_EQ(reread.entries[0].title, "Mailbox");
  EXPECT_EQ(reread.entries[0].groupPath, "Mail");
}

// The database description another program wrote stays through the
// module's saves; the vault's description replaces it only once the user
// changed that in the app (unlocked, or while locked: the index alone took
// the change). A file an older version wrote lacks the module's record of
// the description it wrote; the previous index stands in for it.
TEST_F(PasswordsStorageTest, AFilesDescriptionStaysUntilTheUserChangesTheVaultsInTheApp) {
  // The flags pick where the app's change happens and whether the module's own items are stripped
  // from the file. A null changedTo means the user changed nothing, and then the other program's
  // text must win.
  struct Case {
    const char* name;
    bool olderFile;
    bool changedWhileLocked;
    const char* changedTo;  // none: no change in the app
    const char* expected;
  };
  const Case cases[] = {
      {"unchanged", false, false, nullptr, "Family logins"},
      {"changed", false, false, "mine", "mine"},
      {"changed while locked", false, true, "mine", "mine"},
      {"older file, unchanged", true, false, nullptr, "Family logins"},
      {"older file, changed", true, false, "mine", "mine"},
  };
  const QDateTime then = kdbx_test::at("2025-01-02T03:04:05Z");
  for (const Case& c : cases) {
    PasswordsModuleStorage::lock();
    TempDir caseRoot;
    const QString r = caseRoot.path();
    PasswordsModuleStorage::initializeSecureStore(r, kMaster);
    const auto loaded = PasswordsModuleStorage::read(r, {}, {});
    // The module writes "first" into both index and file. That gives three texts to tell apart:
    // "first" from the module, "Family logins" from the other program and "mine" from the user.
    const PasswordVault work = vault("password-vault-1", "Work").copyWith("Work", "first");
    PasswordsModuleStorage::write(r, {work}, {entry(work.id, "Mailbox")}, loaded.entriesOrigin);
    const QString path = caseRoot.file("passwords/secure/Work-password-vault-1.kdbx");
    PasswordsModuleStorage::lock();

    // Another program describes the database.
    KdbxDatabase other = openVaultFile(path);
    other.meta.databaseDescription = "Family logins";
    other.meta.databaseDescriptionChanged = then;
    if (c.olderFile) {
      // Copies the custom data without the module's items and keeps the times of the rest, so the
      // file looks as if the module had never recorded the description it wrote.
      KdbxCustomData without;
      for (const auto& item : other.meta.customData.items()) {
        if (!item.key.startsWith("ombrix.")) without.set(item.key, item.value, item.lastModificationTime);
      }
      // Makes sure that something was really taken out; with nothing removed, these cases would
      // only repeat the ones above.
      ASSERT_NE(without.items().size(), other.meta.customData.items().size()) << c.name;
      other.meta.customData = without;
    }
    writeBytes(path, KdbxWriter::save(other, kMaster));

    if (c.changedWhileLocked) {
      auto locked = PasswordsModuleStorage::read(r, {}, {});
      locked.vaults[0] = locked.vaults[0].copyWith("Work", c.changedTo);
      PasswordsModuleStorage::write(r, locked.vaults, locked.entries, locked.entriesOrigin);
      // The change made while locked has reached the index alone. The file follows at the first
      // save after the unlock, which is what the loop below checks.
      EXPECT_EQ(openVaultFile(path).meta.databaseDescription, "Family logins") << c.name;
    }
    ASSERT_TRUE(PasswordsModuleStorage::unlock(r, kMaster));
    auto state = PasswordsModuleStorage::read(r, {}, {});
    if (c.changedTo && !c.changedWhileLocked) state.vaults[0] = state.vaults[0].copyWith("Work", c.changedTo);
    // Two saves: the second (nothing changed in between) keeps what the first wrote.
    for (int save = 1; save <= 2; ++save) {
      PasswordsModuleStorage::write(r, state.vaults, state.entries, state.entriesOrigin);
      const KdbxDatabase db = openVaultFile(path);
      EXPECT_EQ(db.meta.databaseDescription, c.expected) << c.name << ", save " << save;
      if (!c.changedTo) {
        // An unchanged time shows that the description was left alone and not replaced by the same
        // text with a new date.
        EXPECT_EQ(db.meta.databaseDescriptionChanged, then) << c.name << ", save " << save;
      }
      EXPECT_EQ(db.meta.databaseName, "Work") << c.name;
    }
  }
}

TEST_F(PasswordsStorageTest, AnEntryMovedToAnotherVaultTakesItsExtrasAlong) {
  const auto loaded = setUpModule();
  const PasswordVault work = vault("password-vault-1", "Work");
  const PasswordVault home = vault("password-vault-2", "Home");
  PasswordsModuleStorage::write(root(), {work, home}, {entry(work.id, "Moving")}, loaded.entriesOrigin);
  const QString workPath = file("passwords/secure/Work-password-vault-1.kdbx");
  PasswordsModuleStorage::lock();
  KdbxDatabase other = openVaultFile(workPath);
  // The attachment exists only in the Work file. The module's entry does not show it, so the
  // storage has to fetch it from there while it writes Home.
  kdbx_test::entryByTitle(other, "Moving")->attachments.push_back({"a.txt", "body", true});
  writeBytes(workPath, KdbxWriter::save(other, kMaster));

  ASSERT_TRUE(PasswordsModuleStorage::unlock(root(), kMaster));
  auto state = PasswordsModuleStorage::read(root(), {}, {});
  ASSERT_EQ(state.entries.size(), 1u);
  // Only the vault changes and the id stays, so the storage can recognise the entry as moved and
  // not as one deleted and another created.
  state.entries[0] = state.entries[0].copyWith({.vaultId = home.id});
  PasswordsModuleStorage::write(root(), state.vaults, state.entries, state.entriesOrigin);
  const KdbxDatabase moved = openVaultFile(file("passwords/secure/Home-password-vault-2.kdbx"));
  const KdbxEntry* e = kdbx_test::entryByTitle(moved, "Moving");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->uuid.toBase64(), state.entries[0].id);
  ASSERT_EQ(e->attachments.size(), 1u);
  EXPECT_EQ(e->attachments[0], (KdbxAttachment{"a.txt", "body", true}));
  // The entry is gone from Work altogether: the count includes the recycle bin, so it was not
  // binned there either.
  EXPECT_TRUE(openVaultFile(workPath).rootGroup()->allEntries().empty());
}

TEST_F(PasswordsStorageTest, ImportKeepsTheHistoryAttachmentsAndFieldsOfTheSource) {
  setUpModule();
  const QDateTime now = kdbx_test::at("2026-02-03T04:05:06Z");
  KdbxDatabase source = KdbxDatabase::create("Source", now);
  KdbxEntry* e = source.createEntry(source.ensureGroupPath("Team", now), now);
  e->setString(KdbxEntry::kTitle, "Shared login");
  e->setString(KdbxEntry::kPassword, "current", true);
  // Taken before the recovery code and the attachment are added, so the history item holds only
  // the earlier password with the common fields.
  KdbxEntry before = *e;
  before.setString(KdbxEntry::kPassword, "previous", true);
  e->history.push_back(before);
  e->setString("Recovery code", "r-1", true);
  e->attachments.push_back({"key.txt", "key body", false});
  writeBytes(file("in/source.kdbx"), KdbxWriter::save(source, "source pw"));

  const PasswordVault v = PasswordsModuleStorage::importKdbxVault(root(), kMaster, "source pw", file("in/source.kdbx"));
  const KdbxDatabase db = openVaultFile(file("passwords/secure/" + v.storageFileName));
  const KdbxEntry* kept = kdbx_test::entryByTitle(db, "Shared login");
  ASSERT_NE(kept, nullptr);
  // The import keeps the entry's UUID, while the vault itself gets a new id. The pointer on the
  // right leads into the source database, which is still in memory.
  EXPECT_EQ(kept->uuid, e->uuid);
  EXPECT_EQ(kdbx_test::groupPathOf(*kept), "Team");
  EXPECT_EQ(kept->string("Recovery code"), "r-1");
  ASSERT_EQ(kept->history.size(), 1u);
  EXPECT_EQ(kept->history[0].string(KdbxEntry::kPassword), "previous");
  ASSERT_EQ(kept->attachments.size(), 1u);
  EXPECT_EQ(kept->attachments[0].data, "key body");
}

TEST_F(PasswordsStorageTest, CancelledOrFailedOpensLeaveTheModuleLockedAndTheFilesAlone) {
  const auto loaded = setUpModule();
  PasswordsModuleStorage::write(root(), {vault("v1", "V")}, {entry("v1", "A")}, loaded.entriesOrigin);
  writeSourceVault(file("in/source.kdbx"), "Source", "source pw");
  PasswordsModuleStorage::lock();
  const auto files = kdbxFiles(file("passwords/secure"));
  const QByteArray index = readBytes(file("passwords/secure/meta.json"));
  // Run after each cancelled open: the session must be closed, and the vault files and the index
  // must match the bytes taken before.
  const auto unchanged = [&] {
    EXPECT_FALSE(PasswordsModuleStorage::inspect(root()).unlocked);
    EXPECT_EQ(kdbxFiles(file("passwords/secure")), files);
    EXPECT_EQ(readBytes(file("passwords/secure/meta.json")), index);
  };

  KdbxCancellation cancel;
  // Cancelled before the first call and never reset, so both the unlock and the import meet it.
  // The password is right in both cases, which leaves the cancellation as the only cause of the
  // exception.
  cancel.cancel();
  EXPECT_THROW(PasswordsModuleStorage::unlock(root(), kMaster, &cancel), KdbxCancelledError);
  unchanged();
  EXPECT_THROW(PasswordsModuleStorage::importKdbxVault(root(), kMaster, "source pw", file("in/source.kdbx"), &cancel),
               KdbxCancelledError);
  unchanged();

  // A locked import opens the session to read the current vaults; a vault
  // that does not open ends the import and the session with it.
  writeBytes(file("passwords/secure/V-v1.kdbx"), "damaged");
  const auto damaged = kdbxFiles(file("passwords/secure"));
  EXPECT_THROW(PasswordsModuleStorage::importKdbxVault(root(), kMaster, "source pw", file("in/source.kdbx")), KdbxError);
  EXPECT_FALSE(PasswordsModuleStorage::inspect(root()).unlocked);
  EXPECT_EQ(kdbxFiles(file("passwords/secure")), damaged);
  EXPECT_EQ(readBytes(file("passwords/secure/meta.json")), index);
}

namespace {

// Throws when no entry has the title, so a missing entry ends the test with its name. The
// reference points into the vector passed in and is valid as long as that is.
const PasswordEntry& titled(const std::vector<PasswordEntry>& entries, const QString& title) {
  for (const PasswordEntry& e : entries) {
    if (e.title == title) return e;
  }
  throw std::runtime_error("no entry " + title.toStdString());
}

}  // namespace

// An entry's last use is read from a use: the module's own record, or an
// access time that another program set after the entry's last change and
// after the module last recorded a use. The access time this program or
// another wrote when it created or changed an entry is no use, and neither
// is the update time an earlier version recorded as one. What reads as a
// use (or none) reads the same after saves and unlocks, and the times stay.
TEST_F(PasswordsStorageTest, TheLastUseIsReadOnlyFromAUseAndStaysThroughSaves) {
  // The clock stands still for the whole test, so a timestamp taken when the use is recorded
  // equals the one taken later for the comparison.
  ScopedClock clock(std::make_shared<ManualClock>(kdbx_test::at("2026-03-10T12:00:00Z")));
  const auto loaded = setUpModule();
  PasswordsModuleStorage::write(root(), {vault("v1", "V")}, {}, loaded.entriesOrigin);
  PasswordsModuleStorage::lock();
  const QString path = file("passwords/secure/V-v1.kdbx");
  const QDateTime created = kdbx_test::at("2026-03-01T08:00:00Z");
  const QDateTime changed = kdbx_test::at("2026-03-04T09:10:11Z");
  const QDateTime usedElsewhere = kdbx_test::at("2026-03-02T03:04:05Z");
  const QDateTime usedHere = kdbx_test::at("2026-03-02T02:00:00Z");
  // Holds what the file stores and what has to be read from it. An absent record differs from an
  // empty one: absent means that the module never wrote the item, empty that it noted no use.
  struct Case {
    const char* title;
    QDateTime modified;
    QDateTime accessed;
    std::optional<QString> record;  // the module's "ombrix.lastUsedAt"
    QDateTime recordTime;           // that item's time
    QString lastUsedAt;             // as read
  };
  // Equal access and modification times mean no use. In "used here" the record was written seven
  // seconds after the access, so the access is not a newer use and the recorded text is returned.
  // In the case after it the access falls on 3 March, later than the record, and wins. In the last
  // case the record names the very instant of the modification, so it does not count.
  const std::vector<Case> cases = {
      {"created here, never used", created, created, "", created.addSecs(1), ""},
      {"saved many times, never used", created, created, "", kdbx_test::at("2026-03-09T00:00:00Z"), ""},
      {"made by another program, never used", created, created, std::nullopt, {}, ""},
      {"changed in another program", changed, changed, std::nullopt, {}, ""},
      {"used in another program", created, usedElsewhere, std::nullopt, {}, "2026-03-02T03:04:05.000Z"},
      {"used here", created, usedHere, "2026-03-02 10:00", usedHere.addSecs(7), "2026-03-02 10:00"},
      {"used here, then in another program", created, kdbx_test::at("2026-03-03T05:06:07Z"), "2026-03-02 10:00",
       usedHere.addSecs(7), "2026-03-03T05:06:07.000Z"},
      {"used in another program, recorded here", created, usedElsewhere, "2026-03-02T03:04:05.000Z",
       kdbx_test::at("2026-03-05T00:00:00Z"), "2026-03-02T03:04:05.000Z"},
      {"an earlier version recorded the update time as a use", created, created, "2026-03-01T08:00:00.000Z",
       kdbx_test::at("2026-03-05T00:00:00Z"), ""},
  };
  KdbxDatabase db = KdbxDatabase::create(QStringLiteral("V"), created);
  for (const Case& c : cases) {
    KdbxEntry* e = db.createEntry(db.rootGroup(), created);
    e->setString(KdbxEntry::kTitle, c.title);
    e->times.lastModificationTime = c.modified;
    e->times.lastAccessTime = c.accessed;
    if (c.record) e->customData.set("ombrix.lastUsedAt", *c.record, c.recordTime);
  }
  writeBytes(path, KdbxWriter::save(db, kMaster));
  // Taken from the saved file, so the later comparisons use times that have already been through
  // the file format once.
  const QMap<QString, QString> times = passwords_test::timesByTitle(path, kMaster);

  // Read, then saved untouched and read again (a restart) twice.
  for (int round = 0; round < 3; ++round) {
    // Round 0 reads the file as the test built it, and rounds 1 and 2 read what the module saved.
    // A small shift on each save would show by the last one.
    PasswordsSnapshot read;
    ASSERT_TRUE(PasswordsModuleStorage::unlock(root(), kMaster, nullptr, &read));
    ASSERT_EQ(read.entries.size(), cases.size());
    const KdbxDatabase file = openVaultFile(path);
    for (const Case& c : cases) {
      EXPECT_EQ(titled(read.entries, c.title).lastUsedAt, c.lastUsedAt) << c.title << " round " << round;
      const KdbxEntry* stored = kdbx_test::entryByTitle(file, c.title);
      ASSERT_NE(stored, nullptr) << c.title;
      EXPECT_EQ(passwords_test::timesText(*stored), times.value(c.title)) << c.title << " round " << round;
      // From the first save on, the module's own record agrees with what was read. The use seen in
      // another program is now recorded, and the record that merely repeated the modification time
      // has become empty.
      if (round > 0) {
        EXPECT_EQ(stored->customData.value("ombrix.lastUsedAt"), c.lastUsedAt) << c.title;
      }
    }
    PasswordsModuleStorage::write(root(), read.vaults, read.entries, read.entriesOrigin);
    PasswordsModuleStorage::lock();
  }

  // A use here moves the access time to it; the read then tells that use.
  PasswordsSnapshot read;
  ASSERT_TRUE(PasswordsModuleStorage::unlock(root(), kMaster, nullptr, &read));
  for (PasswordEntry& e : read.entries) {
    if (e.title == QStringLiteral("used in another program")) e = e.copyWith({.lastUsedAt = currentTimestamp()});
  }
  PasswordsModuleStorage::write(root(), read.vaults, read.entries, read.entriesOrigin);
  PasswordsModuleStorage::lock();
  ASSERT_TRUE(PasswordsModuleStorage::unlock(root(), kMaster, nullptr, &read));
  EXPECT_EQ(titled(read.entries, "used in another program").lastUsedAt, currentTimestamp());
  const KdbxEntry* used = kdbx_test::entryByTitle(openVaultFile(path), "used in another program");
  ASSERT_NE(used, nullptr);
  EXPECT_EQ(used->times.lastAccessTime, kdbx_test::at("2026-03-10T12:00:00Z"));
  EXPECT_EQ(used->times.lastModificationTime, created);
}

// A save writes the times of every entry the user did not touch exactly as
// they were read, whatever zone the process runs in now: the module's own
// update and use times are local texts, and the instants they were written
// as stay. An edit sets the modification time, a use the access time, each
// to the instant it happened.
TEST_F(PasswordsStorageTest, UntouchedEntriesKeepTheirTimesWhateverTheZone) {
  // Zone and clock are both set by hand, since the test is about the same local text being read
  // under two different zones.
  passwords_test::ProcessZone zone("UTC");
  auto clock = std::make_shared<ManualClock>(kdbx_test::at("2026-03-21T10:32:40Z"));
  ScopedClock scoped(clock);
  const auto loaded = setUpModule();
  const PasswordVault work = vault("password-vault-1", "Work");
  std::vector<PasswordEntry> entries;
  for (const char* title : {"Mailbox", "Bank Login", "Router"}) {
    PasswordEntry e = entry(work.id, title);
    e.id = QStringLiteral("password-entry-") + title;
    // Cut to the minute: the clock stands at 10:32:40 and the text says 10:32.
    e.updatedAt = currentTimestamp();
    entries.push_back(e);
  }
  entries[2].lastUsedAt = currentTimestamp();
  PasswordsModuleStorage::write(root(), {work}, entries, loaded.entriesOrigin);
  PasswordsModuleStorage::lock();
  // Another program adds an entry with times to the second.
  const QString path = file("passwords/secure/Work-password-vault-1.kdbx");
  KdbxDatabase other = openVaultFile(path);
  KdbxEntry* portal = other.createEntry(other.rootGroup(), kdbx_test::at("2025-11-02T01:02:03Z"));
  // Portal has times to the second and none of the module's records. A save that sent times
  // through the module's minute texts would lose its seconds.
  portal->setString(KdbxEntry::kTitle, "Portal");
  portal->times.lastModificationTime = kdbx_test::at("2025-12-24T23:59:58Z");
  portal->times.lastAccessTime = kdbx_test::at("2026-01-05T06:07:08Z");
  writeBytes(path, KdbxWriter::save(other, kMaster));
  const auto timesByTitle = [&] { return passwords_test::timesByTitle(path, kMaster); };
  const QMap<QString, QString> first = timesByTitle();
  // The three entries of the module and Portal. Their times are the baseline for the rest of the
  // test.
  ASSERT_EQ(first.size(), 4);

  // A restart eight hours east, a day later: one entry edited, one used.
  zone.set("Asia/Shanghai");
  clock->set(kdbx_test::at("2026-03-22T04:05:06Z"));
  PasswordsSnapshot read;
  ASSERT_TRUE(PasswordsModuleStorage::unlock(root(), kMaster, nullptr, &read));
  // The recorded text returns as it was written. If it were worked out again from the stored
  // instant, it would read 18:32 in this zone.
  EXPECT_EQ(titled(read.entries, "Router").updatedAt, "2026-03-21 10:32");
  EXPECT_EQ(titled(read.entries, "Router").lastUsedAt, "2026-03-21 10:32");
  EXPECT_EQ(titled(read.entries, "Bank Login").lastUsedAt, "");
  for (PasswordEntry& e : read.entries) {
    if (e.title == "Mailbox") e = e.copyWith({.notes = QStringLiteral("new notes"), .updatedAt = currentTimestamp()});
    if (e.title == "Bank Login") e = e.copyWith({.lastUsedAt = currentTimestamp()});
  }
  // 04:05:06 in UTC is 12:05 local time in a zone eight hours ahead, and this is the text the edit
  // and the use above were given.
  EXPECT_EQ(currentTimestamp(), "2026-03-22 12:05");
  PasswordsModuleStorage::write(root(), read.vaults, read.entries, read.entriesOrigin);
  PasswordsModuleStorage::lock();

  QMap<QString, QString> expected = first;
  // Replaces one part of an entry's line of times. As used below, part 1 is the modification time
  // and part 2 the access time; the other parts keep their baseline values.
  const auto withTime = [&](const QString& title, int index, const char* instant) {
    QStringList parts = expected.value(title).split(" | ");
    parts[index] = kdbx_test::at(instant).toString(Qt::ISODateWithMs);
    expected[title] = parts.join(" | ");
  };
  // Seconds are zero although the clock stood at 04:05:06, because the time went through the local
  // text "12:05". The edit moves only Mailbox's modification time, and the use only Bank Login's
  // access time.
  withTime("Mailbox", 1, "2026-03-22T04:05:00Z");
  withTime("Bank Login", 2, "2026-03-22T04:05:00Z");
  const QMap<QString, QString> second = timesByTitle();
  // Compared title by title first, so a failure names the entry. Router and Portal were not
  // touched and have to match the baseline in full.
  for (const QString& title : expected.keys()) EXPECT_EQ(second.value(title), expected.value(title)) << title.toStdString();

  // Back in UTC: a save of what was read changes no time.
  zone.set("UTC");
  ASSERT_TRUE(PasswordsModuleStorage::unlock(root(), kMaster, nullptr, &read));
  // The text was written in the other zone and stays as it is. Taking "12:05" for UTC on the next
  // save would move the access time by eight hours, which the last comparison rules out.
  EXPECT_EQ(titled(read.entries, "Bank Login").lastUsedAt, "2026-03-22 12:05");
  PasswordsModuleStorage::write(root(), read.vaults, read.entries, read.entriesOrigin);
  EXPECT_EQ(timesByTitle(), expected);
}
