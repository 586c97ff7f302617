// The module's vaults exchanged with keepassxc-cli (and pykeepass) through
// the controller's real path: gate operations and persists on a data root.
// These tests start outside programs.

#include <QRegularExpression>
#include <QtEndian>
#include <gtest/gtest.h>

#include "core/time/clock.h"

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

// The times keepassxc-cli shows of every entry of a vault file (its XML
// export, history left out), by title, each on one line.
QMap<QString, QString> timesShownByKeepassxc(const QString& path) {
  const ProcessResult xml = keepassxc({"export", "-q", "-f", "xml", path}, kMaster);
  EXPECT_EQ(xml.exitCode, 0) << xml.err.toStdString();
  QString text = xml.out;
  text.remove(QRegularExpression("<History>.*?</History>", QRegularExpression::DotMatchesEverythingOption));
  static const QRegularExpression entry("<Entry>(.*?)</Entry>", QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression title("<Key>Title</Key>\\s*<Value>([^<]*)</Value>");
  static const QRegularExpression times("<Times>(.*?)</Times>", QRegularExpression::DotMatchesEverythingOption);
  QMap<QString, QString> out;
  for (auto it = entry.globalMatch(text); it.hasNext();) {
    const QString body = it.next().captured(1);
    out.insert(title.match(body).captured(1), times.match(body).captured(1).simplified());
  }
  return out;
}

// One time of a line of timesShownByKeepassxc: ISO-8601 text, or (KDBX 4)
// Base64 of the little-endian seconds since 0001-01-01 UTC.
QDateTime shownTime(const QString& times, const QString& name) {
  const QString text = QRegularExpression("<" + name + ">([^<]*)</" + name + ">").match(times).captured(1);
  if (text.contains(QLatin1Char(':'))) return QDateTime::fromString(text, Qt::ISODate).toUTC();
  const QByteArray raw = QByteArray::fromBase64(text.toLatin1());
  if (raw.size() != 8) return {};
  const qint64 seconds = qFromLittleEndian<qint64>(raw.constData());
  return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC).addSecs(seconds);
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

// A restart under another time zone and an edit of one entry: the save
// writes the times of the entries nobody touched exactly as keepassxc-cli
// showed them before (a merge of two copies compares them). "Bank Login",
// never copied, reads as never used through every unlock; once pykeepass
// uses it (as another KDBX program does on a copy), the module shows that
// program's time, and a later save keeps it.
TEST_F(PasswordsInteropExternal, SavesUnderAnotherZoneKeepTheTimesKeepassxcShowsOfUntouchedEntries) {
  ProcessZone zone("UTC");
  auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 21), QTime(10, 32, 40), Qt::UTC));
  ScopedClock scoped(clock);
  waitFor(Actions::initializePasswordModule(*controller, kMaster));
  Actions::apply(*controller, Actions::createPasswordVault(state(), "", "Work"));
  for (const QString title : {"Bank Login", "Mailbox", "Router"}) {
    Actions::apply(*controller, Actions::createPasswordEntry(state(), "me", false, "", title + "#Pw2026", {}, title,
                                                             state().activePasswordVaultId, ""));
  }
  waitFor(Actions::lockPasswordModule(*controller));
  settle();
  const QString file = vaultFile(state().passwordVaults->front());
  // keepassxc-cli adds an entry of its own.
  mustRun(run("keepassxc-cli", {"add", "-q", "-u", "guest", "-p", file, "Portal"}, (kMaster + "\nPortal#Pw2026\n").toUtf8()));
  const QMap<QString, QString> before = timesShownByKeepassxc(file);
  ASSERT_EQ(before.keys(), (QStringList{"Bank Login", "Mailbox", "Portal", "Router"}));

  // Quit; start eight hours east a day later; unlock; edit Mailbox; lock.
  const auto restart = [&](const char* zoneName) {
    settle();
    PasswordsModuleStorage::lock();
    zone.set(zoneName);
    controller = controllerOn(root);
    ASSERT_TRUE(waitFor(Actions::unlockPasswordModule(*controller, kMaster)));
  };
  restart("Asia/Shanghai");
  clock->set(QDateTime(QDate(2026, 3, 22), QTime(4, 5, 6), Qt::UTC));
  for (const QString title : {"Bank Login", "Mailbox", "Router", "Portal"}) {
    EXPECT_EQ(entryTitled(title).lastUsedAt, "") << title.toStdString();
  }
  const PasswordEntry mailbox = entryTitled("Mailbox");
  Actions::apply(*controller, Actions::updatePasswordEntry(state(), mailbox.account, mailbox.id, mailbox.favorite,
                                                           "new notes", mailbox.password, mailbox.tags, mailbox.title,
                                                           mailbox.vaultId, mailbox.website));
  waitFor(Actions::lockPasswordModule(*controller));
  settle();
  const QMap<QString, QString> after = timesShownByKeepassxc(file);
  for (const QString title : {"Bank Login", "Router", "Portal"}) {
    EXPECT_EQ(after.value(title), before.value(title)) << title.toStdString();
  }
  EXPECT_EQ(shownTime(after.value("Mailbox"), "LastModificationTime"),
            QDateTime(QDate(2026, 3, 22), QTime(4, 5), Qt::UTC));
  EXPECT_EQ(shownTime(after.value("Mailbox"), "CreationTime"), shownTime(before.value("Mailbox"), "CreationTime"));
  EXPECT_EQ(shownTime(after.value("Mailbox"), "LastAccessTime"), shownTime(before.value("Mailbox"), "LastAccessTime"));

  // Another program uses Bank Login.
  mustRun(kdbx_test::python("import sys\n"
                            "from pykeepass import PyKeePass\n"
                            "kp = PyKeePass(sys.argv[1], password=sys.argv[2])\n"
                            "kp.find_entries(title='Bank Login', first=True).touch()\n"
                            "kp.save()\n",
                            {file, kMaster}));
  const QMap<QString, QString> touched = timesShownByKeepassxc(file);
  const QDateTime usedElsewhere = shownTime(touched.value("Bank Login"), "LastAccessTime");
  ASSERT_GT(usedElsewhere, shownTime(before.value("Bank Login"), "LastAccessTime"));
  restart("UTC");
  EXPECT_EQ(QDateTime::fromString(entryTitled("Bank Login").lastUsedAt, Qt::ISODateWithMs), usedElsewhere);
  EXPECT_EQ(entryTitled("Router").lastUsedAt, "");
  // A save of an edit of Router keeps that use and Bank Login's times.
  const PasswordEntry router = entryTitled("Router");
  Actions::apply(*controller, Actions::updatePasswordEntry(state(), "admin", router.id, router.favorite, router.notes,
                                                           router.password, router.tags, router.title, router.vaultId,
                                                           router.website));
  waitFor(Actions::lockPasswordModule(*controller));
  EXPECT_EQ(timesShownByKeepassxc(file).value("Bank Login"), touched.value("Bank Login"));
  restart("Asia/Shanghai");
  EXPECT_EQ(QDateTime::fromString(entryTitled("Bank Login").lastUsedAt, Qt::ISODateWithMs), usedElsewhere);
  EXPECT_EQ(entryTitled("Mailbox").lastUsedAt, "");
}
