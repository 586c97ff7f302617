// The module's vault files exchanged with keepassxc-cli and pykeepass: what
// another program adds to a module entry survives the module's next save,
// and a KDBX 3.1 vault imports with its fields, groups and history. These
// tests start outside programs.

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "features/passwords/infrastructure/kdbx/kdbx_test_tools.h"
#include "features/passwords/infrastructure/passwords_module_storage.h"
#include "support/test_support.h"

using namespace kdbx_test;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

namespace {

const QString kMaster = QStringLiteral("module master 8");
const QString kScripts = QStringLiteral(ORVELLE_SOURCE_DIR "/tests/features/passwords/infrastructure/kdbx/");

// ASSERT_EQ needs a function returning void, and its failure leaves only this helper: the test is
// marked failed and the caller carries on. Both output streams are printed with the failure.
void mustRun(const ProcessResult& r) { ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString(); }

// Takes the UUID from the CLI's text output. The exit code is not checked, so a failed command or
// a missing entry yields an empty string; a caller must rule that out before comparing two
// results, as two empty strings would match.
QString uuidShownBy(const QString& path, const QString& entryPath) {
  const ProcessResult shown = keepassxc({"show", "-q", "--all", path, entryPath}, kMaster);
  return QRegularExpression("Uuid: \\{([0-9a-f-]+)\\}").match(shown.out).captured(1);
}

class PasswordsVaultRoundTripExternal : public ::testing::Test {
 protected:
  // The storage is used through static calls, so its unlocked state could outlive a test. Locking
  // on both sides keeps tests independent of their order.
  void SetUp() override { PasswordsModuleStorage::lock(); }
  void TearDown() override { PasswordsModuleStorage::lock(); }
  TempDir dir;
};

}  // namespace

TEST_F(PasswordsVaultRoundTripExternal, AttachmentFieldAndUuidFromAnotherProgramSurviveAModuleEdit) {
  PasswordsModuleStorage::initializeSecureStore(dir.path(), kMaster);
  const auto loaded = PasswordsModuleStorage::read(dir.path(), {}, {});
  PasswordVault work;
  work.id = QStringLiteral("password-vault-1");
  work.name = QStringLiteral("Work");
  PasswordEntry mailbox;
  mailbox.id = QStringLiteral("password-entry-1");
  mailbox.vaultId = work.id;
  mailbox.groupPath = QStringLiteral("Mail");
  mailbox.title = QStringLiteral("Mailbox");
  mailbox.password = QStringLiteral("s3cret");
  mailbox.updatedAt = QStringLiteral("2026-03-21 10:32");
  PasswordsModuleStorage::write(dir.path(), {work}, {mailbox}, loaded.entriesOrigin);
  PasswordsModuleStorage::lock();
  // The file name joins the vault's name and id with a hyphen: "Work" and "password-vault-1".
  const QString vaultFile = dir.file("passwords/secure/Work-password-vault-1.kdbx");

  // While the module is locked, keepassxc-cli attaches a 1 MB file and a
  // pykeepass user adds a custom field (keepassxc-cli has no option for one).
  QByteArray body(1 << 20, '\0');
  // The pattern repeats every 256 bytes within a 512-byte block, and i >> 9 shifts it by one per
  // block: byte 0 is 0, byte 1 is 31, byte 512 is 1. Neighbouring blocks therefore differ, so a
  // lost or swapped one shows up in the comparison.
  for (int i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 31 + (i >> 9)) & 0xFF);
  writeBytes(dir.file("big.bin"), body);
  mustRun(keepassxc({"attachment-import", "-q", vaultFile, "Mail/Mailbox", "big.bin", dir.file("big.bin")}, kMaster));
  mustRun(run("/usr/bin/python3", {kScripts + "add_kdbx_extras.py", vaultFile, kMaster, "Mailbox"}));
  const QString uuid = uuidShownBy(vaultFile, "Mail/Mailbox");
  ASSERT_FALSE(uuid.isEmpty());

  // The module unlocks, renames the entry, persists and locks.
  ASSERT_TRUE(PasswordsModuleStorage::unlock(dir.path(), kMaster));
  // Reads again because the file has changed since the first read; the write below passes the
  // origin that belongs to this state.
  auto state = PasswordsModuleStorage::read(dir.path(), {}, {});
  ASSERT_EQ(state.entries.size(), 1u);
  // The new title also changes the path the CLI needs, from Mail/Mailbox to Mail/Mailbox (work).
  // The file name depends on the vault, so vaultFile stays valid.
  state.entries[0] = state.entries[0].copyWith({.title = QStringLiteral("Mailbox (work)")});
  PasswordsModuleStorage::write(dir.path(), state.vaults, state.entries, state.entriesOrigin);
  PasswordsModuleStorage::lock();

  mustRun(keepassxc({"attachment-export", "-q", vaultFile, "Mail/Mailbox (work)", "big.bin", dir.file("out.bin")}, kMaster));
  EXPECT_EQ(readBytes(dir.file("out.bin")), body);
  const ProcessResult extra = keepassxc({"show", "-q", "-a", "Extra field", vaultFile, "Mail/Mailbox (work)"}, kMaster);
  mustRun(extra);
  EXPECT_EQ(extra.out, "extra value\n");
  EXPECT_EQ(uuidShownBy(vaultFile, "Mail/Mailbox (work)"), uuid);
  const ProcessResult xml = keepassxc({"export", "-q", "-f", "xml", vaultFile}, kMaster);
  mustRun(xml);
  // Cuts out the text between the first History tags; without any history this is empty and the
  // next check fails.
  const QString history = xml.out.section("<History>", 1).section("</History>", 0, 0);
  EXPECT_TRUE(history.contains(QRegularExpression("<Key>Title</Key>\\s*<Value>Mailbox</Value>"))) << history.toStdString();
  EXPECT_TRUE(xml.out.contains("<Window>Mail - Browser</Window>"));
  EXPECT_TRUE(xml.out.contains("<Key>OtherProgram.Setting</Key>"));
}

TEST_F(PasswordsVaultRoundTripExternal, Kdbx31ImportKeepsFieldsGroupsAttachmentsAndHistory) {
  const QString source = dir.file("in/kx31.kdbx");
  QDir().mkpath(dir.file("in"));
  const QString sourcePw = QStringLiteral("source 密码");
  // The password goes in twice, as entry and confirmation, encoded as UTF-8 because it is not
  // plain ASCII.
  mustRun(run("keepassxc-cli", {"db-create", "-q", "-p", "-t", "100", source}, (sourcePw + "\n" + sourcePw + "\n").toUtf8()));
  mustRun(run("/usr/bin/python3", {kScripts + "make_kdbx31_fixture.py", source, sourcePw, "aes"}));
  KdbxFileInfo info;
  KdbxReader::open(readBytes(source), sourcePw, &info);
  // Guards the test's premise: with a version 4 source the import would pass without touching the
  // older format.
  ASSERT_EQ(info.versionMajor, 3);

  // kMaster opens the module's store, sourcePw only the imported file.
  const PasswordVault v = PasswordsModuleStorage::importKdbxVault(dir.path(), kMaster, sourcePw, source);
  const auto state = PasswordsModuleStorage::read(dir.path(), {}, {});
  QStringList seen;
  for (const auto& e : state.entries) seen << e.groupPath + "|" + e.title + "|" + e.password;
  // The comparison covers order too. An entry in the root group has an empty path, hence the
  // leading bar, and the spaces around "pw one" must survive.
  EXPECT_EQ(seen, (QStringList{"|Top renamed|pw-two-new", QStringLiteral("Outer|After|pw-four"),
                               QStringLiteral("Outer/内层|条目一| pw one ")}));

  // The module's vault file (KDBX 4.1) carries what the module does not show.
  const QString vaultFile = dir.file("passwords/secure/" + v.storageFileName);
  const ProcessResult pin = keepassxc({"show", "-q", "-s", "-a", "PIN", vaultFile, QStringLiteral("Outer/内层/条目一")}, kMaster);
  mustRun(pin);
  EXPECT_EQ(pin.out, "1234\n");
  mustRun(keepassxc({"attachment-export", "-q", vaultFile, QStringLiteral("Outer/内层/条目一"), "note.bin", dir.file("note.bin")},
                    kMaster));
  // The explicit length 20 is needed because the text contains a zero byte; without it the array
  // would end after 11 bytes. Fifty repeats make 1000 bytes.
  EXPECT_EQ(readBytes(dir.file("note.bin")), QByteArray("attachment \x00\x01\x02 bytes", 20).repeated(50));
  const KdbxDatabase db = KdbxReader::open(readBytes(vaultFile), kMaster);
  const KdbxEntry* top = entryByTitle(db, "Top renamed");
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->history.size(), 2u);
  // The oldest-first index 0 holds the password from before "pw-two-new", which is the current one
  // in the list above.
  EXPECT_EQ(top->history[0].string(KdbxEntry::kPassword), "pw-two");
  EXPECT_EQ(entryByTitle(db, "Trashed"), nullptr);
}
