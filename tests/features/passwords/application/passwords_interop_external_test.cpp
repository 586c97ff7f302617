// The module's vaults exchanged with keepassxc-cli (and pykeepass) through
// the controller's real path: gate operations and persists on a data root.
// These tests start outside programs.

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "features/passwords/application/workspace_controller_passwords.h"
#include "features/passwords/infrastructure/kdbx/kdbx_test_tools.h"
#include "features/passwords/passwords_test_support.h"

using namespace passwords_test;
using kdbx_test::keepassxc;
using kdbx_test::ProcessResult;
using kdbx_test::run;
using Actions = WorkspaceControllerPasswordsActions;

namespace {

const QString kScripts = QStringLiteral(ORVELLE_SOURCE_DIR "/tests/features/passwords/infrastructure/kdbx/");

void mustRun(const ProcessResult& r) { ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString(); }

QString uuidShownBy(const QString& path, const QString& entryPath) {
  const ProcessResult shown = keepassxc({"show", "-q", "--all", path, entryPath}, kMaster);
  return QRegularExpression("Uuid: \\{([0-9a-f-]+)\\}").match(shown.out).captured(1);
}

class PasswordsInteropExternal : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::isolateProfile(env, dir.path());
    PasswordsModuleStorage::lock();
    root = dir.file("data");
    QDir().mkpath(root);
    controller = controllerOn(root);
  }
  void TearDown() override {
    settle();
    PasswordsModuleStorage::lock();
  }
  void settle() {
    controller->persistChain().waitForFinished();
    passwords_test::waitForRootQueue();
  }
  const WorkspaceState& state() const { return controller->state(); }
  const PasswordEntry& entryTitled(const QString& title) const {
    for (const auto& e : *state().passwordEntries) {
      if (e.title == title) return e;
    }
    throw std::runtime_error("no entry " + title.toStdString());
  }
  QString vaultFile(const PasswordVault& vault) const { return root + "/passwords/secure/" + vault.storageFileName; }

  testing_support::TempDir dir;
  testing_support::EnvGuard env;
  QString root;
  std::unique_ptr<WorkspaceController> controller;
};

}  // namespace

TEST_F(PasswordsInteropExternal, WhatAnotherProgramAddsSurvivesAModuleRename) {
  waitFor(Actions::initializePasswordModule(*controller, kMaster));
  Actions::apply(*controller, Actions::createPasswordVault(state(), "", "Work"));
  Actions::apply(*controller, Actions::createPasswordEntry(state(), "me", false, "", "Mail#Secret2026", {}, "Mailbox",
                                                           state().activePasswordVaultId, "https://mail.example"));
  waitFor(Actions::lockPasswordModule(*controller));
  settle();
  ASSERT_EQ(state().passwordVaults->size(), 1u);
  const QString file = vaultFile(state().passwordVaults->front());
  ASSERT_TRUE(QFileInfo::exists(file));

  // While the module is locked, keepassxc-cli attaches a 1 MB file; a
  // pykeepass user adds a custom field (keepassxc-cli has no option for one).
  QByteArray body(1 << 20, '\0');
  for (int i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131 + (i >> 11)) & 0xFF);
  testing_support::writeBytes(dir.file("big.bin"), body);
  mustRun(keepassxc({"attachment-import", "-q", file, "Mailbox", "big.bin", dir.file("big.bin")}, kMaster));
  mustRun(run("/usr/bin/python3", {kScripts + "add_kdbx_extras.py", file, kMaster, "Mailbox"}));
  const QString uuid = uuidShownBy(file, "Mailbox");
  ASSERT_FALSE(uuid.isEmpty());

  // The module unlocks, renames the entry, persists and locks.
  ASSERT_TRUE(waitFor(Actions::unlockPasswordModule(*controller, kMaster)));
  const PasswordEntry mailbox = entryTitled("Mailbox");
  Actions::apply(*controller, Actions::updatePasswordEntry(state(), mailbox.account, mailbox.id, mailbox.favorite,
                                                           mailbox.notes, mailbox.password, mailbox.tags,
                                                           "Mailbox (work)", mailbox.vaultId, mailbox.website));
  waitFor(Actions::lockPasswordModule(*controller));
  settle();

  mustRun(keepassxc({"attachment-export", "-q", file, "Mailbox (work)", "big.bin", dir.file("out.bin")}, kMaster));
  EXPECT_EQ(testing_support::readBytes(dir.file("out.bin")), body);
  const ProcessResult extra = keepassxc({"show", "-q", "-a", "Extra field", file, "Mailbox (work)"}, kMaster);
  mustRun(extra);
  EXPECT_EQ(extra.out, "extra value\n");
  EXPECT_EQ(uuidShownBy(file, "Mailbox (work)"), uuid);
  const ProcessResult xml = keepassxc({"export", "-q", "-f", "xml", file}, kMaster);
  mustRun(xml);
  const QString history = xml.out.section("<History>", 1).section("</History>", 0, 0);
  EXPECT_TRUE(history.contains(QRegularExpression("<Key>Title</Key>\\s*<Value>Mailbox</Value>"))) << history.toStdString();
}

TEST_F(PasswordsInteropExternal, KeepassxcSourceImportsAndTheVaultsStayReadableBothWays) {
  // A source made by keepassxc-cli: a Chinese title in Work/Mail and one
  // entry in the recycle bin.
  const QString source = dir.file("in/source.kdbx");
  QDir().mkpath(dir.file("in"));
  const QString sourcePw = QStringLiteral("源密码 pw");
  mustRun(run("keepassxc-cli", {"db-create", "-q", "-p", source}, (sourcePw + "\n" + sourcePw + "\n").toUtf8()));
  mustRun(keepassxc({"mkdir", "-q", source, "Work"}, sourcePw));
  mustRun(keepassxc({"mkdir", "-q", source, "Work/Mail"}, sourcePw));
  mustRun(run("keepassxc-cli", {"add", "-q", "-u", "me", "--url", "https://mail.example", "-p", source,
                                QStringLiteral("Work/Mail/邮箱")},
              (sourcePw + "\nMail#Entry2026\n").toUtf8()));
  mustRun(run("keepassxc-cli", {"add", "-q", "-p", source, "Trash me"}, (sourcePw + "\nx\n").toUtf8()));
  mustRun(keepassxc({"rm", "-q", source, "Trash me"}, sourcePw));

  // Imported into a root that is not set up yet (eight characters set it up).
  waitFor(Actions::importKdbxPasswordVault(*controller, kMaster, sourcePw, source));
  settle();
  QStringList imported;
  for (const auto& e : *state().passwordEntries) imported << e.groupPath + "|" + e.title + "|" + e.password;
  EXPECT_EQ(imported, QStringList{QStringLiteral("Work/Mail|邮箱|Mail#Entry2026")});
  // A module vault beside it.
  Actions::apply(*controller, Actions::createPasswordVault(state(), "", "Home"));
  Actions::apply(*controller, Actions::createPasswordEntry(state(), "admin", false, "", "Router#2026x", {}, "Router",
                                                           state().activePasswordVaultId, ""));
  waitFor(Actions::lockPasswordModule(*controller));
  settle();

  // Every vault file lists under the master password.
  ASSERT_EQ(state().passwordVaults->size(), 2u);
  for (const PasswordVault& vault : *state().passwordVaults) {
    const ProcessResult listed = keepassxc({"ls", "-q", "-R", vaultFile(vault)}, kMaster);
    mustRun(listed);
    EXPECT_TRUE(listed.out.contains(vault.name == "Home" ? "Router" : QStringLiteral("邮箱"))) << listed.out.toStdString();
  }

  // An entry keepassxc-cli adds to a module vault appears after an unlock.
  const QString home = vaultFile(state().passwordVaults->back());
  mustRun(run("keepassxc-cli", {"add", "-q", "-u", "guest", "-p", home, "Guest WiFi"}, (kMaster + "\nGuest#Wifi2026\n").toUtf8()));
  ASSERT_TRUE(waitFor(Actions::unlockPasswordModule(*controller, kMaster)));
  EXPECT_EQ(entryTitled("Guest WiFi").password, "Guest#Wifi2026");
  EXPECT_EQ(entryTitled("Guest WiFi").vaultId, state().passwordVaults->back().id);
  EXPECT_EQ(entryTitled("Router").account, "admin");
}
