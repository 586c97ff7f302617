// The gate operations of the password module through the controller on real
// data roots: unlock, lock, set-up, import and their order against persists.

#include <QFile>
#include <QPromise>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sys/stat.h>

#include <QThread>

#include "features/passwords/application/workspace_controller_passwords.h"
#include "features/passwords/infrastructure/kdbx/kdbx_cancellation.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"
#include "features/passwords/infrastructure/kdbx/kdbx_reader.h"
#include "features/passwords/infrastructure/password_secure_session.h"
#include "features/passwords/passwords_test_support.h"
#include "workspace/workspace_write_scope.h"

using namespace passwords_test;
using testing_support::readBytes;
using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeBytes;
using testing_support::writeText;
using Actions = WorkspaceControllerPasswordsActions;

namespace {

// The failure text of a future (empty when it succeeded).
template <class T>
QString failureOf(QFuture<T> future) {
  // waitFor hands a failed future's exception to this thread, where its what() text, read as
  // UTF-8, becomes the result; the import messages compared later are Chinese, so the encoding
  // matters. A failure with an empty text would look like a success.
  try {
    waitFor(future);
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return QString();
}

// The permission bits alone, so results compare with octal literals such as 0700 or 0600. A path
// that can't be read gives -1, which equals no mode, so a missing file fails a mode check too.
int modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

// Polls the disk (without running the event loop) until `done` holds.
template <class F>
bool pollDisk(F done) {
  // 3000 rounds of 10 ms bound the wait at roughly 30 seconds. Sleeping instead of spinning is
  // deliberate: work queued for this thread stays undelivered while the disk is watched. The
  // condition is asked once more at the end, and that answer counts.
  for (int i = 0; i < 3000 && !done(); ++i) QThread::msleep(10);
  return done();
}

// Forwards to the real gateway and records the scope of every write.
class ScopeRecordingGateway final : public WorkspaceStateGateway {
 public:
  explicit ScopeRecordingGateway(const QString& root) : inner_(root) {}
  QFuture<std::optional<WorkspaceState>> read() override { return inner_.read(); }
  QFuture<void> write(const WorkspaceState& state, const WorkspaceWriteScope& scope) override {
    {
      // The lock covers the recording alone and is gone before the real write starts. Scopes are
      // stored ahead of forwarding, so their order is that of the write calls, not of their
      // completion.
      std::lock_guard lock(mutex);
      scopes.push_back(WorkspaceWriteScope::describe(scope).join(","));
    }
    return inner_.write(state, scope);
  }
  // Public because tests take it themselves around reading or clearing the scopes. Each write adds
  // one string, its scope names joined with commas.
  std::mutex mutex;
  QStringList scopes;

 private:
  StoreStateGateway inner_;
};

// Holds the root I/O queue until released.
class RootQueueBlocker {
 public:
  // The queued job waits on a copy of the gate's future, which shares its state with gate_, so
  // finishing the promise wakes the job. The promise is started first, so the job meets a running
  // future.
  RootQueueBlocker() {
    gate_.start();
    QFuture<void> released = gate_.future();
    WorkspaceStore::enqueueRootIo([released]() mutable { released.waitForFinished(); });
  }
  // A failing ASSERT returns from the test early; without this release the queue would stay held
  // and the wait in TearDown would not end.
  ~RootQueueBlocker() { release(); }
  void release() {
    // The exchange lets the first call alone finish the promise, so an explicit release followed
    // by the destructor is fine.
    if (!released_.exchange(true)) gate_.finish();
  }

 private:
  QPromise<void> gate_;
  std::atomic<bool> released_{false};
};

// Shared ground for the gate tests: a data root inside a temporary folder, a controller on it, and
// the password session, which is one instance for the whole process. Because that session outlives
// a single test, it is locked before and after each one. Tests either call open() or build the
// controller themselves around a recording gateway.
class PasswordGateTest : public ::testing::Test {
 public:
  void SetUp() override {
    testing_support::isolateProfile(env, dir.path());
    root = dir.file("data");
    PasswordsModuleStorage::lock();
  }
  void TearDown() override {
    // A test may end before it made a controller. Where there is one, its persists have to be
    // through before the members go, since the temporary folder is removed with them.
    if (controller) {
      controller->persistChain().waitForFinished();
      passwords_test::waitForRootQueue();
    }
    PasswordsModuleStorage::lock();
  }
  // A controller on the root with the module read as the load reads it.
  WorkspaceController& open() {
    // Replaces any controller of an earlier table round. The files must already be in the state
    // the test wants, because the reload on the next line reads them.
    controller = controllerOn(root);
    waitFor(Actions::reloadPasswordsFromStorage(*controller, false));
    return *controller;
  }
  const WorkspaceState& state() const { return controller->state(); }
  // Waits in two steps: the controller's chain of persists, then the jobs on the root I/O queue.
  // Tests call it before taking snapshots and before comparing files, so that no late write slips
  // in between. It must not be called while a RootQueueBlocker still holds the queue.
  void settle() {
    controller->persistChain().waitForFinished();
    passwords_test::waitForRootQueue();
  }
  QString secure(const QString& name = QString()) const {
    return root + "/passwords/secure" + (name.isEmpty() ? QString() : "/" + name);
  }

  // Members are destroyed in reverse order, so the controller goes first and the folder it works
  // on last. Keep dir declared ahead of the others.
  TempDir dir;
  testing_support::EnvGuard env;
  QString root;
  std::unique_ptr<WorkspaceController> controller;
};

// Each row changes a fresh fixture root, unlocks it and compares the answer, the titles and the
// session. A refused password is an answer of false, not an exception; a vault file that is gone
// costs its own entries and does not stop the unlock.
TEST_F(PasswordGateTest, UnlockTable) {
  struct Case {
    const char* name;
    std::function<void(PasswordGateTest&)> prepare;
    QString password;
    bool answer;
    QStringList titles;  // after the unlock
  };
  const std::vector<Case> cases = {
      {"wrong password", [](PasswordGateTest&) {}, "not the master", false, {}},
      {"right password", [](PasswordGateTest&) {}, kMaster, true, {"Bank", "Mailbox", "Router"}},
      {"blank hash",
       [](PasswordGateTest& t) {
         QString index = readText(t.secure("meta.json"));
         // Two spaces stand in for the hash. Even the right master password must then be refused,
         // so a blank hash can't be taken as a match.
         index.replace(QRegularExpression("\"masterPasswordHash\": \"[^\"]*\""), "\"masterPasswordHash\": \"  \"");
         writeText(t.secure("meta.json"), index);
       },
       kMaster, false, {}},
      {"missing vault file",
       [](PasswordGateTest& t) { ASSERT_TRUE(QFile::remove(t.secure("Home-password-vault-2.kdbx"))); }, kMaster, true,
       {"Bank", "Mailbox"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round rebuilds the root, since the rows damage it in different ways. The preparation
    // runs after the fixture is written and before open(), so the controller loads the altered
    // files.
    QDir(dir.file("data")).removeRecursively();
    makeFixtureRoot(root);
    c.prepare(*this);
    WorkspaceController& gate = open();
    EXPECT_EQ(waitFor(Actions::unlockPasswordModule(gate, c.password)), c.answer);
    EXPECT_EQ(titles(*state().passwordEntries), c.titles);
    EXPECT_EQ(PasswordSecureSession::instance().isUnlockedFor(root), c.answer);
    // Both vaults are listed in every row, also after a refused unlock and with one file missing:
    // the list does not depend on the entries being readable.
    EXPECT_EQ(state().passwordVaults->size(), 2u);
    if (c.answer) {
      // The entries in the state carry the generation of the session that decrypted them, which
      // ties them to this very unlock.
      EXPECT_EQ(state().passwordEntriesOrigin.generation, PasswordSecureSession::instance().generation());
      EXPECT_EQ(state().activePasswordVaultId, "password-vault-1");
      // Root group entries first, then the groups'; group paths from the files.
      EXPECT_EQ(state().passwordEntries->at(1).groupPath, "Mail");
    }
    settle();
    PasswordsModuleStorage::lock();
  }
}

TEST_F(PasswordGateTest, ADamagedVaultFileLeavesTheModuleLockedAndEveryFileAsItWas) {
  makeFixtureRoot(root);
  QByteArray bytes = readBytes(secure("Work-password-vault-1.kdbx"));
  // XOR with a nonzero mask is certain to change the byte, whatever it was: 0x00 becomes 0x5A and
  // 0x5A becomes 0x00. The file keeps its length.
  bytes[bytes.size() - 40] = static_cast<char>(bytes[bytes.size() - 40] ^ 0x5A);
  writeBytes(secure("Work-password-vault-1.kdbx"), bytes);
  // Taken after the damage, so the comparison at the end is against the damaged file, which has to
  // stay exactly as it is.
  const auto before = vaultFiles(root);
  WorkspaceController& gate = open();
  // The password is right, so this is a failure with a text rather than the plain false a wrong
  // password gives.
  const QString error = failureOf(Actions::unlockPasswordModule(gate, kMaster));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(PasswordSecureSession::instance().unlocked());
  EXPECT_TRUE(state().passwordEntries->empty());
  // Three persists (a vault selection, a rename of the other vault, a route).
  Actions::apply(gate, Actions::selectPasswordVault(state(), "password-vault-2"));
  // The renamed vault is the undamaged one. Its new name must reach meta.json although no vault
  // file may be rewritten while the module is locked.
  Actions::apply(gate, Actions::updatePasswordVault(state(), "", "Home 2", "password-vault-2"));
  gate.setRoute(WorkspaceRoute::passwords);
  settle();
  EXPECT_EQ(vaultFiles(root), before);
  EXPECT_TRUE(readText(secure("meta.json")).contains("Home 2"));
}

TEST_F(PasswordGateTest, LockEmptiesTheEntriesAndKeepsTheVaultSelected) {
  makeFixtureRoot(root);
  WorkspaceController& gate = open();
  ASSERT_TRUE(waitFor(Actions::unlockPasswordModule(gate, kMaster)));
  // An unlock of the fixture selects password-vault-1 by itself, so choosing the second vault
  // shows that the selection is really kept and not just made again.
  Actions::apply(gate, Actions::selectPasswordVault(state(), "password-vault-2"));
  waitFor(Actions::lockPasswordModule(gate));
  EXPECT_TRUE(state().passwordEntries->empty());
  EXPECT_EQ(state().activePasswordVaultId, "password-vault-2");
  EXPECT_EQ(state().activePasswordEntryId, "");
  EXPECT_FALSE(PasswordSecureSession::instance().unlocked());
  // A following unlock keeps the vault and no entry (the empty active entry
  // is an explicit choice).
  ASSERT_TRUE(waitFor(Actions::unlockPasswordModule(gate, kMaster)));
  EXPECT_EQ(state().activePasswordVaultId, "password-vault-2");
  EXPECT_EQ(state().activePasswordEntryId, "");
  EXPECT_EQ(waitFor(Actions::inspectPasswordModule(gate)).unlocked, true);
}

TEST_F(PasswordGateTest, ImportTable) {
  const QString source = dir.file("in/source.kdbx");
  const QString unnamed = dir.file("in/Unnamed Export.kdbx");
  writeSourceKdbx(source, "source pw", "Imported");
  // A database name of blanks counts as no name; the last row expects the vault to be called after
  // the file, "Unnamed Export".
  writeSourceKdbx(unnamed, "source pw", "   ");
  enum class Start { fresh, locked, unlocked };
  struct Case {
    const char* name;
    Start start;
    QString master;
    QString sourcePassword;
    QString path;
    QString error;        // empty: imported
    QString vaultName;    // of the imported vault
  };
  // The rows come in two kinds. Those with an error text must leave no trace; "*" accepts any
  // failure text, other texts are compared as a prefix. On a fresh root the given master password
  // sets the module up, so the limit is tried from both sides: "1234567" has seven characters and
  // is refused, "12345678" has eight and is taken.
  const std::vector<Case> cases = {
      {"missing source", Start::locked, kMaster, "source pw", dir.file("in/none.kdbx"), "源 KDBX 文件不存在。", ""},
      {"wrong source password", Start::locked, kMaster, "nope", source, "*", ""},
      {"wrong master while unlocked", Start::unlocked, "wrong master", "source pw", source, "当前模块主密码错误。", ""},
      {"wrong master while locked", Start::locked, "wrong master", "source pw", source, "当前模块主密码错误。", ""},
      {"seven characters on a fresh root", Start::fresh, "1234567", "source pw", source,
       "请先设置至少 8 位的模块主密码。", ""},
      {"eight characters on a fresh root", Start::fresh, "12345678", "source pw", source, "", "Imported"},
      {"locked root", Start::locked, kMaster, "source pw", source, "", "Imported"},
      {"blank database name", Start::unlocked, kMaster, "source pw", unnamed, "", "Unnamed Export"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(root).removeRecursively();
    // The failing rows leave the loop body through continue, without a lock of their own, so a
    // round may begin with the session of the one before.
    PasswordsModuleStorage::lock();
    if (c.start == Start::fresh) {
      QDir().mkpath(root);
    } else {
      makeFixtureRoot(root);
    }
    WorkspaceController& gate = open();
    if (c.start == Start::unlocked) {
      ASSERT_TRUE(waitFor(Actions::unlockPasswordModule(gate, kMaster)));
    }
    // Whatever open() and the unlock have set going must be on disk before the snapshots below, or
    // a late write would be blamed on the import.
    settle();
    const auto generation = PasswordSecureSession::instance().generation();
    const auto filesBefore = vaultFiles(root);
    // A fresh root has no index. It reads as an empty string here and in the comparison after the
    // import, so an index that appears with content is noticed.
    const QString indexBefore = QFileInfo::exists(secure("meta.json")) ? readText(secure("meta.json")) : QString();

    const QString error = failureOf(Actions::importKdbxPasswordVault(gate, c.master, c.sourcePassword, c.path));
    settle();
    if (!c.error.isEmpty()) {
      if (c.error == "*") {
        EXPECT_FALSE(error.isEmpty());
      } else {
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
      }
      // Nothing written; the session as it was.
      EXPECT_EQ(vaultFiles(root), filesBefore);
      EXPECT_EQ(QFileInfo::exists(secure("meta.json")) ? readText(secure("meta.json")) : QString(), indexBefore);
      // A failed import neither unlocks a locked module nor locks an unlocked one. The generation
      // check below goes further: the session must be the same one, not a new one opened in
      // passing.
      EXPECT_EQ(PasswordSecureSession::instance().isUnlockedFor(root), c.start == Start::unlocked);
      if (c.start == Start::unlocked) {
        EXPECT_EQ(PasswordSecureSession::instance().generation(), generation);
      }
      continue;
    }
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(PasswordSecureSession::instance().isUnlockedFor(root));
    ASSERT_FALSE(state().passwordVaults->empty());
    // The imported vault is expected at the end of the list. It is copied, so it doesn't depend on
    // the state staying as it is.
    const PasswordVault imported = state().passwordVaults->back();
    EXPECT_EQ(imported.name, c.vaultName);
    QStringList importedTitles;
    for (const auto& e : *state().passwordEntries) {
      // The fixture's own entries are in the same list, so they are sorted out by vault id before
      // the comparison.
      if (e.vaultId == imported.id) importedTitles << e.groupPath + "|" + e.title;
    }
    // Sorting makes the comparison independent of the entry order. The bar has a higher code than
    // the letters, so "Web|Shop" comes before "|Forum", the entry of the root group.
    importedTitles.sort();
    EXPECT_EQ(importedTitles, (QStringList{"Web|Shop", "|Forum"}));  // the recycled entry stays behind
    EXPECT_TRUE(QFileInfo::exists(secure(imported.storageFileName)));
    // The module's own vaults are all there after the import's persist.
    if (c.start != Start::fresh) {
      // Two vaults of the fixture and the imported one.
      EXPECT_EQ(state().passwordVaults->size(), 3u);
    }
    PasswordsModuleStorage::lock();
  }
}

TEST_F(PasswordGateTest, ALockedImportMeetingADamagedVaultLeavesEverythingAlone) {
  makeFixtureRoot(root);
  const QString source = dir.file("in/source.kdbx");
  writeSourceKdbx(source, "source pw", "Imported");
  QByteArray bytes = readBytes(secure("Home-password-vault-2.kdbx"));
  // The damage is in a vault the module already has. The source file and both passwords are good,
  // so the import has to fail on the module's own vault, and do so before it writes a vault file
  // or the index.
  bytes[bytes.size() - 33] = static_cast<char>(bytes[bytes.size() - 33] ^ 0x11);
  writeBytes(secure("Home-password-vault-2.kdbx"), bytes);
  const auto before = vaultFiles(root);
  const QString index = readText(secure("meta.json"));
  WorkspaceController& gate = open();
  EXPECT_FALSE(failureOf(Actions::importKdbxPasswordVault(gate, kMaster, "source pw", source)).isEmpty());
  settle();
  EXPECT_FALSE(PasswordSecureSession::instance().unlocked());
  EXPECT_EQ(vaultFiles(root), before);
  EXPECT_EQ(readText(secure("meta.json")), index);
}

TEST_F(PasswordGateTest, SetUpGivesAnUnlockedEmptyModuleWithPrivateFiles) {
  QDir().mkpath(root);
  WorkspaceController& gate = open();
  EXPECT_EQ(waitFor(Actions::inspectPasswordModule(gate)).storageMode, PasswordStorageMode::none);
  // Nine characters with the blanks, five without. Trimming would put the password below the
  // minimum of eight as well as change it.
  waitFor(Actions::initializePasswordModule(gate, "  eight  "));
  const PasswordModuleStatus status = waitFor(Actions::inspectPasswordModule(gate));
  EXPECT_EQ(status.storageMode, PasswordStorageMode::kdbxVaults);
  EXPECT_TRUE(status.unlocked);
  // The blanks of the password belong to it.
  EXPECT_EQ(PasswordSecureSession::instance().passwordFor(root), QString("  eight  "));
  Actions::apply(gate, Actions::createPasswordVault(state(), "", "Work"));
  // The arguments read state() after the vault was applied, so the active vault id is that of the
  // new vault. Both steps can't be built from one earlier state.
  Actions::apply(gate, Actions::createPasswordEntry(state(), "me", false, "", "Pw#12345678", {}, "Mail",
                                                          state().activePasswordVaultId, ""));
  settle();
  EXPECT_EQ(modeOf(secure()), 0700);
  for (const QString& name : testing_support::entries(secure())) EXPECT_EQ(modeOf(secure(name)), 0600) << name.toStdString();
  // One vault was created, so exactly one vault file is expected.
  EXPECT_EQ(vaultFiles(root).size(), 1);
}

// The secure folder is 0700 and every file in it 0600 after each operation
// that writes it, also on a root whose files an older version left readable
// by others; a passwords folder this program creates is 0700 as well.
TEST_F(PasswordGateTest, TheSecureFolderAndItsFilesStayPrivate) {
  const QString source = dir.file("in/source.kdbx");
  writeSourceKdbx(source, "source pw", "Imported");
  struct Case {
    const char* name;
    std::function<void(PasswordGateTest&)> prepare;
    std::function<void(PasswordGateTest&, WorkspaceController&)> run;
    bool freshPasswordsFolder;
  };
  const std::vector<Case> cases = {
      {"import on a fresh root", [](PasswordGateTest& t) { QDir().mkpath(t.root); },
       [&](PasswordGateTest&, WorkspaceController& gate) {
         waitFor(Actions::importKdbxPasswordVault(gate, kMaster, "source pw", source));
       },
       true},
      {"unlock, edit and lock a root left readable",
       [](PasswordGateTest& t) {
         makeFixtureRoot(t.root);
         ::chmod(QFile::encodeName(t.secure()).constData(), 0755);
         for (const QString& name : testing_support::entries(t.secure())) {
           ::chmod(QFile::encodeName(t.secure(name)).constData(), 0644);
         }
       },
       [](PasswordGateTest& t, WorkspaceController& gate) {
         ASSERT_TRUE(waitFor(Actions::unlockPasswordModule(gate, kMaster)));
         // A copy, because the update below puts a new state in place of the one this entry comes
         // from.
         const PasswordEntry bank = t.state().passwordEntries->at(0);
         Actions::apply(gate, Actions::updatePasswordEntry(t.state(), bank.account, bank.id, true, bank.notes,
                                                           bank.password, bank.tags, "Bank 2", bank.vaultId,
                                                           bank.website));
         waitFor(Actions::lockPasswordModule(gate));
       },
       false},
      {"migration",
       [](PasswordGateTest& t) {
         // Two old-style entries in two folders under passwords, with no secure folder yet: the
         // migration has to create that one itself.
         writeText(t.root + "/passwords/Work/mail.tpass", "title: Mail\npassword: pw1\n");
         writeText(t.root + "/passwords/Home/router.tpass", "title: Router\npassword: pw2\n");
       },
       [](PasswordGateTest&, WorkspaceController& gate) {
         waitFor(Actions::migrateLegacyPasswordsToKdbx(gate, kMaster));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(root).removeRecursively();
    PasswordsModuleStorage::lock();
    c.prepare(*this);
    WorkspaceController& gate = open();
    c.run(*this, gate);
    settle();
    // Without this check a run that wrote no vault would pass the loop over the files with little
    // or nothing to look at.
    EXPECT_FALSE(vaultFiles(root).isEmpty());
    EXPECT_EQ(modeOf(secure()), 0700);
    for (const QString& name : testing_support::entries(secure())) {
      EXPECT_EQ(modeOf(secure(name)), 0600) << name.toStdString();
    }
    // Checked just where the operation itself had to create the folder; in the other rows the
    // preparation made it, with whatever mode that gave.
    if (c.freshPasswordsFolder) {
      EXPECT_EQ(modeOf(root + "/passwords"), 0700);
    }
    controller->persistChain().waitForFinished();
    // The controller goes before the next round removes the root, after its last persists are
    // through.
    controller.reset();
    PasswordsModuleStorage::lock();
  }
}

TEST_F(PasswordGateTest, AnEditFollowedAtOnceByLockReachesTheVaultFile) {
  makeFixtureRoot(root);
  WorkspaceController& gate = open();
  ASSERT_TRUE(waitFor(Actions::unlockPasswordModule(gate, kMaster)));
  // Leaves the edit below as the one change still to be written when the lock starts.
  settle();
  const PasswordEntry bank = *std::find_if(state().passwordEntries->begin(), state().passwordEntries->end(),
                                           [](const PasswordEntry& e) { return e.title == "Bank"; });
  // No wait between the edit and the lock.
  Actions::apply(gate, Actions::updatePasswordEntry(state(), bank.account, bank.id, false, "", bank.password, {},
                                                          "Bank (new)", bank.vaultId, bank.website));
  // Locking drops the master password from the session, and the vault file can't be encrypted
  // without it. The edit therefore has to be written with the password before that is gone.
  waitFor(Actions::lockPasswordModule(gate));
  settle();
  // Opened with the reader directly, not through the module, so the check sees what is stored and
  // not what the controller remembers.
  const KdbxDatabase db = KdbxReader::open(readBytes(secure("Work-password-vault-1.kdbx")), kMaster);
  QStringList stored;
  for (const KdbxEntry* e : db.rootGroup()->allEntries()) {
    if (!db.isRecycled(*e)) stored << e->string(KdbxEntry::kTitle);
  }
  stored.sort();
  EXPECT_EQ(stored, (QStringList{"Bank (new)", "Mailbox"}));
}

TEST_F(PasswordGateTest, APersistRequestedDuringAnImportLeavesTheModuleToIt) {
  makeFixtureRoot(root);
  const QString source = dir.file("in/source.kdbx");
  writeSourceKdbx(source, "source pw", "Imported");
  // Built by hand instead of with open(), because the test needs a hold on the gateway. The seed
  // state only gets its storage profile pointed at the root.
  auto gateway = std::make_shared<ScopeRecordingGateway>(root);
  controller = std::make_unique<WorkspaceController>(gateway);
  testing_support::setControllerState(
      *controller, WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root)}));
  ASSERT_TRUE(waitFor(Actions::unlockPasswordModule(*controller, kMaster)));
  settle();
  {
    std::lock_guard lock(gateway->mutex);
    // Counting starts here: the writes caused by the unlock are dropped, so the size check further
    // down covers the persist made during the import.
    gateway->scopes.clear();
  }
  // Created after settle(), which would otherwise wait on the held queue for good.
  RootQueueBlocker blocker;
  auto import = Actions::importKdbxPasswordVault(*controller, kMaster, "source pw", source);
  // A persist requested while the import waits, with the vault list it had.
  Actions::apply(*controller, Actions::selectPasswordVault(state(), "password-vault-2"));
  blocker.release();
  // The import's job and that persist's write ran; the import's own persist
  // has not (its adoption waits for this thread's event loop).
  controller->persistChain().waitForFinished();
  // The new name in the index shows that the import's job has run, while the controller still has
  // the old list of two vaults. That is the moment in which a stale persist could take the import
  // away again.
  ASSERT_TRUE(pollDisk([&] { return readText(secure("meta.json")).contains("Imported"); }));
  passwords_test::waitForRootQueue();
  {
    std::lock_guard lock(gateway->mutex);
    ASSERT_EQ(gateway->scopes.size(), 1);
    // A substring search on purpose broad: it rules out "passwords" and "passwords-index" alike,
    // so the persist touched neither the vault files nor the index.
    EXPECT_FALSE(gateway->scopes.front().contains("passwords")) << gateway->scopes.front().toStdString();
  }
  const QString index = readText(secure("meta.json"));
  EXPECT_TRUE(index.contains("\"name\": \"Imported\""));
  EXPECT_TRUE(QFileInfo::exists(secure("Imported.kdbx")));
  // From here on this thread handles its events again, so the controller can adopt the result and
  // make its own persist.
  waitFor(import);
  settle();
  EXPECT_EQ(state().passwordVaults->size(), 3u);
  EXPECT_TRUE(readText(secure("meta.json")).contains("\"name\": \"Imported\""));
  EXPECT_TRUE(QFileInfo::exists(secure("Imported.kdbx")));
  // The selection made while the import was waiting is newer than the import and must not be
  // overwritten by its result.
  EXPECT_EQ(state().activePasswordVaultId, "password-vault-2");
}

// A lock and an import started together from the entries page (neither
// waits for the other) behind the same pending persist: both run and end.
TEST_F(PasswordGateTest, TwoOperationsStartedBehindTheSamePersistBothEnd) {
  makeFixtureRoot(root);
  const QString source = dir.file("in/source.kdbx");
  writeSourceKdbx(source, "source pw", "Imported");
  WorkspaceController& gate = open();
  ASSERT_TRUE(waitFor(Actions::unlockPasswordModule(gate, kMaster)));
  settle();
  RootQueueBlocker blocker;
  // Creates the pending persist. Import and lock are both started behind it before the queue is
  // let go, so neither has finished when the other begins.
  Actions::apply(gate, Actions::selectPasswordVault(state(), "password-vault-2"));
  auto import = Actions::importKdbxPasswordVault(gate, kMaster, "source pw", source);
  auto lock = Actions::lockPasswordModule(gate);
  blocker.release();
  EXPECT_TRUE(failureOf(import).isEmpty());
  EXPECT_TRUE(failureOf(lock).isEmpty());
  settle();
  // The lock was started last and decides the session; the imported vault stays on disk all the
  // same.
  EXPECT_FALSE(PasswordSecureSession::instance().unlocked());
  EXPECT_TRUE(readText(secure("meta.json")).contains("\"name\": \"Imported\""));
}

TEST_F(PasswordGateTest, PersistsRebuildVaultFilesOnlyWhenTheirListsChanged) {
  makeFixtureRoot(root);
  auto gateway = std::make_shared<ScopeRecordingGateway>(root);
  controller = std::make_unique<WorkspaceController>(gateway);
  testing_support::setControllerState(
      *controller, WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root)}));
  ASSERT_TRUE(waitFor(Actions::unlockPasswordModule(*controller, kMaster)));
  settle();
  const auto files = vaultFiles(root);
  // A state without decrypted entries, as a locked module has. Written below with the full scope
  // and the current vault list, it must not be taken as a wish to empty the vault files.
  const WorkspaceState locked = WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root)});
  // A route change: the index only, the vault files untouched.
  controller->setRoute(WorkspaceRoute::passwords);
  settle();
  EXPECT_EQ(vaultFiles(root), files);
  // A persist captured while locked and run after the unlock changes no file.
  awaitFuture(gateway->write(locked.copyWith({.passwordVaults = state().passwordVaults}), WorkspaceWriteScope::all()));
  EXPECT_EQ(vaultFiles(root), files);
  std::lock_guard lock(gateway->mutex);
  // The last scope is that of the direct write with everything in it; the one before it belongs to
  // the route change and names the index.
  EXPECT_TRUE(gateway->scopes.last().contains("passwords"));
  EXPECT_TRUE(gateway->scopes.at(gateway->scopes.size() - 2).contains("passwords-index"));
}

TEST_F(PasswordGateTest, ACancelledUnlockLeavesTheModuleLocked) {
  makeFixtureRoot(root);
  WorkspaceController& gate = open();
  auto cancel = std::make_shared<KdbxCancellation>();
  // Cancelled before the unlock starts, so the outcome doesn't hang on timing. The password is
  // right, which leaves the cancellation as the reason for the failure.
  cancel->cancel();
  const QString error = failureOf(Actions::unlockPasswordModule(gate, kMaster, cancel));
  EXPECT_EQ(error, KdbxCancelledError().message());
  EXPECT_FALSE(PasswordSecureSession::instance().unlocked());
  EXPECT_TRUE(state().passwordEntries->empty());
}

}  // namespace

namespace {

TEST_F(PasswordGateTest, AnEditJoinedWithAPersistDuringALockStillReachesTheFile) {
  makeFixtureRoot(root);
  auto gateway = std::make_shared<ScopeRecordingGateway>(root);
  controller = std::make_unique<WorkspaceController>(gateway);
  testing_support::setControllerState(
      *controller, WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root)}));
  ASSERT_TRUE(waitFor(Actions::unlockPasswordModule(*controller, kMaster)));
  settle();
  {
    std::lock_guard lock(gateway->mutex);
    gateway->scopes.clear();
  }
  // From here to the release no root I/O gets through, so the four steps below pile up in a fixed
  // order.
  RootQueueBlocker blocker;
  // A write in flight (held up by the queue), an edit that waits for it...
  controller->setRoute(WorkspaceRoute::passwords);
  const PasswordEntry bank = *std::find_if(state().passwordEntries->begin(), state().passwordEntries->end(),
                                           [](const PasswordEntry& e) { return e.title == "Bank"; });
  Actions::apply(*controller, Actions::updatePasswordEntry(state(), bank.account, bank.id, false, "", bank.password,
                                                           {}, "Bank (joined)", bank.vaultId, bank.website));
  // ...then the lock, and a persist requested while it waits: one write of
  // the newest state covers both persists and keeps the module in.
  auto locking = Actions::lockPasswordModule(*controller);
  Actions::apply(*controller, Actions::selectPasswordVault(state(), "password-vault-2"));
  blocker.release();
  waitFor(locking);
  settle();
  {
    std::lock_guard lock(gateway->mutex);
    // Position 0 is the route change that was in flight, position 1 the joined write. Further
    // writes may follow, hence no exact count.
    ASSERT_GE(gateway->scopes.size(), 2);
    // Split into names for an exact match: a plain substring search would also accept
    // "passwords-index", which would not bring the edit into the vault file.
    EXPECT_TRUE(gateway->scopes.at(1).split(',').contains("passwords")) << gateway->scopes.at(1).toStdString();
  }
  const KdbxDatabase db = KdbxReader::open(readBytes(secure("Work-password-vault-1.kdbx")), kMaster);
  QStringList stored;
  for (const KdbxEntry* e : db.rootGroup()->allEntries()) stored << e->string(KdbxEntry::kTitle);
  EXPECT_TRUE(stored.contains("Bank (joined)")) << stored.join(",").toStdString();
  EXPECT_FALSE(PasswordSecureSession::instance().unlocked());
}

}  // namespace
