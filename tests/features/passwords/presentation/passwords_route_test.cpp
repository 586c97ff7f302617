// The passwords route in the program's shell on real data roots: the gate
// flows with answered dialogs and a recording credential store, the vault
// pane, the entries page, the clipboard with a fake timer.

#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <QTimer>

#include <ctime>
#include <deque>

#include <QPromise>

#include "core/time/clock.h"
#include "features/passwords/application/passwords_queries.h"
#include "features/passwords/application/workspace_controller_passwords.h"
#include "core/storage/json.h"
#include "features/passwords/infrastructure/kdbx/kdbx_reader.h"
#include "features/passwords/infrastructure/kdbx/kdbx_test_tools.h"
#include "features/passwords/infrastructure/password_secure_session.h"
#include "features/passwords/passwords_test_support.h"
#include "features/passwords/presentation/password_lists.h"
#include "features/passwords/presentation/passwords_entries_page.h"
#include "features/passwords/presentation/passwords_page.h"
#include "features/passwords/presentation/passwords_pane.h"
#include "features/passwords/presentation/passwords_prompts.h"
#include "features/passwords/presentation/passwords_route_session.h"
#include "host/host_channels.h"
#include "shell/api/directory_picker.h"
#include "shell/api/focus_ring.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/navigation_rail_pane.h"
#include "support/program_support.h"

using namespace passwords_test;
using testing_support::RecordingCredentialStore;
using testing_support::RecordingFileLauncher;
using testing_support::RecordingPicker;
using testing_support::ShellHarness;
using testing_support::TempDir;
using Actions = WorkspaceControllerPasswordsActions;

namespace {

// Answers the dialogs from queues (none when a queue is empty: cancelled)
// and records what was asked.
class AnsweringPrompts final : public PasswordsPrompts {
 public:
  std::optional<QString> askPassword(QWidget*, const QString& title, const QString&, const QString&) override {
    asked << title;
    return next(passwords);
  }
  std::optional<QString> askNewMasterPassword(QWidget*) override {
    asked << QStringLiteral("设置主密码");
    return next(masters);
  }
  std::optional<PasswordVaultEditorResult> editVault(QWidget*, const std::optional<PasswordVault>& initial) override {
    asked << (initial ? QStringLiteral("编辑密码库") : QStringLiteral("新建密码库"));
    return next(vaults);
  }
  std::optional<PasswordEntryEditorResult> editEntry(QWidget*, const QString& vaultId, const std::vector<PasswordVault>&,
                                                     const std::optional<PasswordEntry>& initial) override {
    asked << (initial ? QStringLiteral("编辑密码条目") : QStringLiteral("新建密码条目"));
    entryDialogVault = vaultId;
    return next(entries);
  }
  bool confirm(QWidget*, const QString& title, const QString& text, const QString&) override {
    asked << title;
    confirmTexts << text;
    return next(confirms).value_or(false);
  }
  std::optional<QString> chooseMenu(QWidget*, const QPoint&, const std::vector<PasswordsMenuEntry>& offered) override {
    menus.push_back(offered);
    return next(menuChoices);
  }

  template <class T>
  static std::optional<T> next(std::deque<std::optional<T>>& queue) {
    if (queue.empty()) return std::nullopt;
    auto value = queue.front();
    queue.pop_front();
    return value;
  }

  std::deque<std::optional<QString>> passwords;
  std::deque<std::optional<QString>> masters;
  std::deque<std::optional<PasswordVaultEditorResult>> vaults;
  std::deque<std::optional<PasswordEntryEditorResult>> entries;
  std::deque<std::optional<bool>> confirms;
  std::deque<std::optional<QString>> menuChoices;
  QStringList asked;
  QStringList confirmTexts;
  QString entryDialogVault;
  std::vector<std::vector<PasswordsMenuEntry>> menus;
};

// A clipboard in memory that can be busy for a number of attempts.
struct FakeClipboard {
  QString text;
  bool secret = false;
  int busyAttempts = 0;
  int writes = 0;
  PasswordsClipboard seam(const std::shared_ptr<FakeClipboard>& self) {
    PasswordsClipboard c;
    c.write = [self](const QString& value, bool isSecret) {
      ++self->writes;
      if (self->busyAttempts > 0) {
        --self->busyAttempts;
        return false;
      }
      self->text = value;
      self->secret = isSecret;
      return true;
    };
    c.read = [self] { return std::optional<QString>(self->text); };
    c.sleep = [](int) {};
    return c;
  }
};

QStringList vaultNames(const WorkspaceState& state) {
  QStringList out;
  for (const auto& v : *state.passwordVaults) out << v.name;
  return out;
}


// A root set up under kMaster whose vault Work holds `count` entries (some
// weak, some sharing a password, a third not updated for over a year,
// every thirteenth a favourite) and whose vault Home holds one; locked.
void makeManyEntryRoot(const QString& root, int count) {
  QDir().mkpath(root);
  PasswordsModuleStorage::initializeSecureStore(root, kMaster);
  const PasswordsSnapshot loaded = PasswordsModuleStorage::read(root, {}, {});
  std::vector<PasswordEntry> list;
  for (int i = 0; i < count; ++i) {
    PasswordEntry e = entry(QStringLiteral("password-entry-%1").arg(i), "password-vault-1", QStringLiteral("Entry %1").arg(i));
    e.account = QStringLiteral("user%1@example.com").arg(i);
    e.password = i % 50 == 0  ? QStringLiteral("Shared#Pass2026")
                 : i % 7 == 0 ? QStringLiteral("pw%1").arg(i)
                              : QStringLiteral("P4ss-%1-%2!x").arg(i).arg(i * 7919);
    e.notes = QStringLiteral("note for %1").arg(i);
    e.tags = {QStringLiteral("tag%1").arg(i % 10)};
    e.favorite = i % 13 == 0;
    e.updatedAt = i % 3 == 0 ? QStringLiteral("2025-01-05 09:00") : QStringLiteral("2026-03-01 09:05");
    list.push_back(e);
  }
  list.push_back(entry("password-entry-home", "password-vault-2", "Router"));
  PasswordsModuleStorage::write(root, {vault("password-vault-1", "Work"), vault("password-vault-2", "Home")}, list,
                                loaded.entriesOrigin);
  PasswordsModuleStorage::lock();
}

// The entries of a vault under a search as the rules say they are listed:
// favourites first, then by title without regard to case.
QStringList expectedListing(const WorkspaceState& state, const QString& vaultId, const QString& query) {
  std::vector<PasswordEntry> out;
  for (const PasswordEntry& e : *state.passwordEntries) {
    const QString text = (QStringList{e.title, e.account, e.website, e.notes} + e.tags).join(' ').toLower();
    if (e.vaultId == vaultId && text.contains(query.trimmed().toLower())) out.push_back(e);
  }
  std::stable_sort(out.begin(), out.end(), [](const PasswordEntry& a, const PasswordEntry& b) {
    if (a.favorite != b.favorite) return a.favorite;
    return a.title.toLower() < b.title.toLower();
  });
  QStringList ids;
  for (const PasswordEntry& e : out) ids << e.id;
  return ids;
}

// The summary card's counts of a vault as the rules judge its entries now.
QStringList expectedCounts(const WorkspaceState& state, const QString& vaultId) {
  const auto reused = password_rules::reusedPasswordEntryIds(*state.passwordEntries);
  const std::int64_t now = Clock::current().nowMicros();
  int entries = 0, favorites = 0, weak = 0, shared = 0, stale = 0;
  for (const PasswordEntry& e : *state.passwordEntries) {
    if (e.vaultId != vaultId) continue;
    const password_rules::PasswordHealth h = password_rules::passwordHealth(e, reused, now);
    ++entries;
    favorites += e.favorite;
    weak += h.weak;
    shared += h.reused;
    stale += h.stale;
  }
  return {QString::number(entries) + " 条目", QString::number(favorites) + " 收藏", QString::number(weak) + " 弱密码",
          QString::number(shared) + " 重复使用", QString::number(stale) + " 久未更新"};
}

class PasswordsRouteTest : public ::testing::Test {
 public:
  void SetUp() override {
    PasswordsModuleStorage::lock();
    root = dir.file("data");
    QDir().mkpath(root);
    FileSystemPicker::setCurrent(picker);
    SystemFileLauncher::setCurrent(launcher);
  }
  void TearDown() override {
    harness.reset();
    passwords_test::waitForRootQueue();
    FileSystemPicker::setCurrent(nullptr);
    SystemFileLauncher::setCurrent(nullptr);
    PasswordsModuleStorage::lock();
  }

  // The shell on the passwords route of `root`, the module read as the load
  // reads it, the status known.
  void open() {
    harness = shellOnRoot(root, WorkspaceRoute::passwords, store);
    session()->setPrompts(prompts);
    session()->setClipboard(clipboard->seam(clipboard));
    harness->shell().show();
    // The first frame starts a status check of its own (at the latest a
    // second after the show); every check has answered before a test goes on.
    ASSERT_TRUE(spinUntil([&] { return harness->shell().firstFrameStepsRan(); }));
    waitFor(session()->refreshStatus());
    ASSERT_TRUE(spinUntil([&] { return !session()->statusCheckRunning(); }));
  }

  PasswordsRouteSession* session() { return PasswordsRouteSession::of(harness->shell()); }
  PasswordsPage* page() { return qobject_cast<PasswordsPage*>(harness->shell().currentRouteContent()); }
  PasswordsPane* pane() { return qobject_cast<PasswordsPane*>(harness->shell().currentMiddlePane()); }
  PasswordsEntriesPage* entries() { return page()->entriesPage(); }
  const WorkspaceState& state() { return harness->state(); }
  QString toast() { return harness->shell().visiblePlanMessage(); }
  QString gateMessage() { return session()->gateMessage().value_or(QString()); }
  bool storedCredential() { return store->entries.count(quickUnlockTarget(root)) > 0; }
  void unlock() {
    prompts->passwords.push_back(kMaster);
    waitFor(session()->promptUnlock(page()));
    ASSERT_EQ(session()->gateView(), PasswordGateView::entries) << gateMessage().toStdString();
  }
  void settle() {
    harness->controller().persistChain().waitForFinished();
    passwords_test::waitForRootQueue();
    QCoreApplication::processEvents();
  }
  const PasswordEntry& entryTitled(const QString& title) {
    for (const auto& e : *state().passwordEntries) {
      if (e.title == title) return e;
    }
    throw std::runtime_error("no entry " + title.toStdString());
  }
  // The entry list's row of the entry with that title.
  QRect rowOf(const QString& title) {
    auto* list = entries()->list();
    for (int i = 0; i < list->entries()->rowCount(); ++i) {
      if (list->entries()->row(i)->entry.title == title) return list->rowRect(i);
    }
    throw std::runtime_error("no row " + title.toStdString());
  }
  void clickRow(const QString& title) {
    QTest::mouseClick(entries()->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      rowOf(title).center() - QPoint(60, 0));
  }
  // A click on the row's menu button; the menu is answered from the queue.
  void clickRowMenu(const QString& title, const QString& choice) {
    prompts->menuChoices.push_back(choice);
    QTest::mouseClick(entries()->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      PasswordEntryDelegate::menuButtonRect(rowOf(title).adjusted(1, 1, -1, -1)).center());
  }

  TempDir dir;
  QString root;
  std::shared_ptr<RecordingPicker> picker = std::make_shared<RecordingPicker>();
  std::shared_ptr<RecordingFileLauncher> launcher = std::make_shared<RecordingFileLauncher>();
  std::shared_ptr<RecordingCredentialStore> store = std::make_shared<RecordingCredentialStore>();
  std::shared_ptr<AnsweringPrompts> prompts = std::make_shared<AnsweringPrompts>();
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  std::unique_ptr<ShellHarness> harness;
};

}  // namespace

TEST_F(PasswordsRouteTest, TheRouteShowsTheGateThenTheEntriesAndThePane) {
  makeFixtureRoot(root);
  const WorkspaceState seed = WorkspaceSeed::build().copyWith({.route = WorkspaceRoute::passwords,
                                                               .storage = WorkspaceStore::defaultStorageProfile(root)});
  const WorkspaceState loaded = WorkspaceController::reloadPasswordsFromStorage(seed);
  // The root queue is held, so the first check cannot end yet.
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  QFuture<void> released = gate->future();
  WorkspaceStore::enqueueRootIo([released]() mutable { released.waitForFinished(); });
  harness = std::make_unique<ShellHarness>(loaded, nullptr, std::make_shared<StoreStateGateway>(root));
  // Before the first check: the progress indicator only.
  ASSERT_NE(page(), nullptr);
  ASSERT_NE(pane(), nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(page()->currentView(), page()->checkingView());
  gate->finish();
  EXPECT_EQ(harness->shell().currentMiddlePane()->parentWidget()->width(),
            static_cast<int>(DesktopShellState::kDefaultNotesPaneWidth));
  ASSERT_TRUE(spinUntil([&] { return session()->status().has_value(); }));
  EXPECT_EQ(page()->currentView(), page()->unlockGate().page);
  EXPECT_EQ(pane()->countLabel()->text(), "2 个密码库");
  session()->setPrompts(prompts);
  unlock();
  EXPECT_EQ(page()->currentView(), page()->entriesPage());
  EXPECT_EQ(entries()->countLabel()->text(), "2 条");
  // The route switch selects the first vault and no entry; the vault card shows.
  harness->controller().setRoute(WorkspaceRoute::overview);
  harness->controller().setRoute(WorkspaceRoute::passwords);
  EXPECT_EQ(state().activePasswordVaultId, "password-vault-1");
  EXPECT_NE(qobject_cast<PasswordVaultInfoCard*>(entries()->sideCard()), nullptr);
  // The session survives the route switch: still unlocked.
  EXPECT_EQ(page()->currentView(), page()->entriesPage());
}

TEST_F(PasswordsRouteTest, LegacyFilesWithoutAnIndexShowTheMigrationGateFirst) {
  testing_support::writeText(root + "/passwords/Personal/Mail.tpass", "title: Mail\npassword: old secret\n");
  open();
  EXPECT_EQ(session()->gateView(), PasswordGateView::migration);
  EXPECT_EQ(page()->currentView(), page()->migrationGate().page);
  // A vault may be added (it becomes another folder to migrate), none deleted.
  EXPECT_TRUE(pane()->createButton()->isEnabled());
  EXPECT_FALSE(session()->canDeleteVault());
  page()->migrationGate().secondary->click();
  EXPECT_EQ(launcher->opened, (std::vector<QString>{root + "/passwords"}));

  prompts->masters.push_back(QStringLiteral("migrate master 1"));
  waitFor(session()->promptMigrate(page()));
  EXPECT_EQ(toast(), "旧明文密码已迁移到 KDBX。");
  EXPECT_EQ(session()->gateView(), PasswordGateView::entries);
  EXPECT_EQ(titles(*state().passwordEntries), QStringList{"Mail"});
  EXPECT_EQ(store->entries[quickUnlockTarget(root)], "migrate master 1");
  EXPECT_FALSE(QFileInfo::exists(root + "/passwords/Personal/Mail.tpass"));
}

TEST_F(PasswordsRouteTest, GateFlows) {
  makeFixtureRoot(root);
  open();
  EXPECT_EQ(session()->gateView(), PasswordGateView::locked);
  // No credential yet: no quick unlock button.
  EXPECT_FALSE(page()->unlockGate().secondary->isVisible());

  // Cancelling the dialog changes nothing.
  waitFor(session()->promptUnlock(page()));
  EXPECT_FALSE(session()->gateBusy());
  EXPECT_EQ(gateMessage(), "");

  // A wrong password: the message below the buttons; nothing stored.
  prompts->passwords.push_back(QStringLiteral("wrong master"));
  waitFor(session()->promptUnlock(page()));
  EXPECT_EQ(gateMessage(), "主密码错误。");
  EXPECT_TRUE(page()->unlockGate().message->isVisible());
  EXPECT_EQ(page()->unlockGate().message->text(), "主密码错误。");
  EXPECT_FALSE(storedCredential());
  // A cancelled dialog leaves the message, the busy flag and the status.
  waitFor(session()->promptUnlock(page()));
  EXPECT_EQ(gateMessage(), "主密码错误。");
  EXPECT_EQ(session()->gateView(), PasswordGateView::locked);

  // The right one unlocks and stores the credential; no toast.
  unlock();
  EXPECT_EQ(store->entries[quickUnlockTarget(root)], kMaster);
  EXPECT_EQ(gateMessage(), "");

  // Lock: back to the lock gate, now with quick unlock offered.
  waitFor(session()->lock(entries()));
  EXPECT_EQ(session()->gateView(), PasswordGateView::locked);
  EXPECT_TRUE(state().passwordEntries->empty());
  EXPECT_TRUE(page()->unlockGate().secondary->isVisible());
  waitFor(session()->quickUnlock(page()));
  EXPECT_EQ(session()->gateView(), PasswordGateView::entries);
  EXPECT_EQ(toast(), "已通过系统安全存储快速解锁。");

  // A credential that no longer matches is deleted; the button goes.
  waitFor(session()->lock(entries()));
  store->entries[quickUnlockTarget(root)] = QStringLiteral("stale password");
  waitFor(session()->quickUnlock(page()));
  EXPECT_EQ(gateMessage(), "快速解锁凭据已失效，请手动输入主密码。");
  EXPECT_FALSE(storedCredential());
  EXPECT_FALSE(session()->quickUnlockOffered());
  EXPECT_FALSE(page()->unlockGate().secondary->isVisible());
  // Without any credential.
  waitFor(session()->quickUnlock(page()));
  EXPECT_EQ(gateMessage(), "当前设备没有可用的快速解锁凭据。");
}

// 锁定 and 快速解锁 pressed with the pointer: the focus goes to the page that
// comes (the lock gate's button, the unlocked page's search field), never
// out to the rail, and no keyboard ring shows.
TEST_F(PasswordsRouteTest, LockAndQuickUnlockLeaveTheFocusOnThePageThatComes) {
  makeFixtureRoot(root);
  open();
  harness->shell().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&harness->shell()));
  unlock();
  QWidget* rail = harness->shell().rail();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QTest::mouseClick(entries()->findChild<QPushButton*>(QStringLiteral("lockButton")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return session()->gateView() == PasswordGateView::locked && !session()->gateBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(page()->currentView(), page()->unlockGate().page);
    EXPECT_EQ(QApplication::focusWidget(), page()->unlockGate().primary);
    EXPECT_FALSE(rail->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(FocusRing::frame(), nullptr);

    ASSERT_TRUE(page()->unlockGate().secondary->isVisible());
    QTest::mouseClick(page()->unlockGate().secondary, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return session()->gateView() == PasswordGateView::entries && !session()->gateBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(page()->currentView(), page()->entriesPage());
    EXPECT_EQ(QApplication::focusWidget(), entries()->searchField());
    EXPECT_FALSE(rail->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(FocusRing::frame(), nullptr);
  }
  // Unlocked while no one holds the focus (the unlock dialog has just
  // closed): the unlocked page takes it.
  QTest::mouseClick(entries()->findChild<QPushButton*>(QStringLiteral("lockButton")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return session()->gateView() == PasswordGateView::locked && !session()->gateBusy(); }));
  QApplication::focusWidget()->clearFocus();
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  unlock();
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), entries()->searchField());
}

// The status check asks the keyring off the window's thread: while the store
// takes its time the window keeps handling events, and the offer appears
// once it answered.
TEST_F(PasswordsRouteTest, TheStatusCheckDoesNotHoldTheWindowWhileTheKeyringAnswers) {
  makeFixtureRoot(root);
  open();
  EXPECT_FALSE(session()->quickUnlockOffered());
  store->entries[quickUnlockTarget(root)] = kMaster;
  store->holdHas = std::make_shared<QSemaphore>(0);
  const qsizetype asked = store->callsSoFar().filter("has").size();
  const QFuture<void> checked = session()->refreshStatus();
  ASSERT_TRUE(spinUntil([&] { return store->callsSoFar().filter("has").size() > asked; }));
  // The store is answering now; the window still handles what comes.
  bool timerRan = false;
  QTimer::singleShot(0, [&] { timerRan = true; });
  EXPECT_TRUE(spinUntil([&] { return timerRan; }));
  EXPECT_FALSE(checked.isFinished());
  EXPECT_FALSE(session()->quickUnlockOffered());
  store->holdHas->release(1);
  waitFor(checked);
  EXPECT_TRUE(session()->quickUnlockOffered());
  EXPECT_TRUE(page()->unlockGate().secondary->isVisible());
  store->holdHas.reset();
}

// Checks end in the order their keyring answers come: an older check whose
// answer lands last does not put back what a newer one found.
TEST_F(PasswordsRouteTest, AnOlderStatusCheckAnsweringLastLeavesTheNewerAnswer) {
  makeFixtureRoot(root);
  open();
  ASSERT_FALSE(session()->quickUnlockOffered());
  auto olderHold = std::make_shared<QSemaphore>(0);
  auto newerHold = std::make_shared<QSemaphore>(0);
  store->holdNextHas(olderHold);
  store->holdNextHas(newerHold);
  store->entries[quickUnlockTarget(root)] = kMaster;
  const qsizetype asked = store->callsSoFar().filter("has").size();
  const QFuture<void> older = session()->refreshStatus();
  ASSERT_TRUE(spinUntil([&] { return store->callsSoFar().filter("has").size() > asked; }));
  // The credential is gone by the time the newer check asks.
  store->entries.erase(quickUnlockTarget(root));
  const QFuture<void> newer = session()->refreshStatus();
  ASSERT_TRUE(spinUntil([&] { return store->callsSoFar().filter("has").size() > asked + 1; }));
  newerHold->release(1);
  waitFor(newer);
  EXPECT_FALSE(session()->quickUnlockOffered());
  olderHold->release(1);
  waitFor(older);
  EXPECT_FALSE(session()->quickUnlockOffered());
  EXPECT_FALSE(page()->unlockGate().secondary->isVisible());
}

// The keyring is asked for the secret only when "快速解锁" is pressed, and
// while any flow waits for it the gate's button says so.
TEST_F(PasswordsRouteTest, TheKeyringIsReadOnlyOnQuickUnlockAndTheGateSaysItWaits) {
  makeFixtureRoot(root);
  store->entries[quickUnlockTarget(root)] = kMaster;
  store->refuseReads = true;
  open();
  EXPECT_EQ(session()->gateView(), PasswordGateView::locked);
  EXPECT_TRUE(page()->unlockGate().secondary->isVisible());
  EXPECT_EQ(store->calls.filter("read"), QStringList{});

  QStringList shown;
  store->onCall = [&](const QString& call) {
    shown << call.section(' ', 0, 0) + "|" + page()->unlockGate().primary->text() + "|" +
                 (page()->unlockGate().primary->isEnabled() ? "enabled" : "disabled");
    // The keyring's window has its own cancel.
    if (!call.startsWith("has")) {
      EXPECT_FALSE(page()->unlockGate().cancel->isVisible()) << call.toStdString();
    }
  };
  const auto settled = [&] { return spinUntil([&] { return !session()->gateBusy(); }); };
  // The keyring's unlock was cancelled: nothing read, the offer stays.
  QTest::mouseClick(page()->unlockGate().secondary, Qt::LeftButton);
  ASSERT_TRUE(settled());
  EXPECT_EQ(shown, (QStringList{"read|等待系统密钥环…|disabled", "has|解锁中...|disabled"}));
  EXPECT_EQ(gateMessage(), "未能从系统密钥环读取快速解锁凭据，请重试或手动输入主密码。");
  EXPECT_TRUE(page()->unlockGate().secondary->isVisible());
  EXPECT_EQ(page()->unlockGate().primary->text(), "解锁密码模块");
  EXPECT_TRUE(storedCredential());

  // Unlocked this time.
  shown.clear();
  store->refuseReads = false;
  QTest::mouseClick(page()->unlockGate().secondary, Qt::LeftButton);
  ASSERT_TRUE(settled());
  EXPECT_EQ(session()->gateView(), PasswordGateView::entries);
  EXPECT_EQ(shown.filter("read"), QStringList{"read|等待系统密钥环…|disabled"});

  // A typed unlock stores the credential, with the gate saying so.
  waitFor(session()->lock(entries()));
  shown.clear();
  prompts->passwords.push_back(kMaster);
  QTest::mouseClick(page()->unlockGate().primary, Qt::LeftButton);
  ASSERT_TRUE(settled());
  EXPECT_EQ(shown.filter("write"), QStringList{"write|等待系统密钥环…|disabled"});
  EXPECT_EQ(session()->gateView(), PasswordGateView::entries);

  // A stale credential is removed, with the gate saying so.
  waitFor(session()->lock(entries()));
  store->entries[quickUnlockTarget(root)] = QStringLiteral("stale password");
  shown.clear();
  QTest::mouseClick(page()->unlockGate().secondary, Qt::LeftButton);
  ASSERT_TRUE(settled());
  EXPECT_EQ(shown.filter("remove"), QStringList{"remove|等待系统密钥环…|disabled"});
  EXPECT_EQ(gateMessage(), "快速解锁凭据已失效，请手动输入主密码。");
  EXPECT_EQ(page()->unlockGate().primary->text(), "解锁密码模块");
}

TEST_F(PasswordsRouteTest, ASecondClickWhileBusyStartsNothing) {
  makeFixtureRoot(root);
  open();
  prompts->passwords.push_back(kMaster);
  prompts->passwords.push_back(kMaster);
  QFuture<void> first = session()->promptUnlock(page());
  EXPECT_TRUE(session()->gateBusy());
  EXPECT_EQ(page()->unlockGate().primary->text(), "解锁中...");
  EXPECT_FALSE(page()->unlockGate().primary->isEnabled());
  EXPECT_TRUE(page()->unlockGate().cancel->isVisible());
  QFuture<void> second = session()->promptUnlock(page());
  EXPECT_TRUE(second.isFinished());
  EXPECT_TRUE(session()->lock(page()).isFinished());
  EXPECT_EQ(prompts->asked, QStringList{"解锁密码模块"});
  waitFor(first);
  EXPECT_FALSE(session()->gateBusy());
  EXPECT_EQ(session()->gateView(), PasswordGateView::entries);
}

TEST_F(PasswordsRouteTest, ACancelledUnlockLeavesTheGateLocked) {
  makeFixtureRoot(root);
  open();
  prompts->passwords.push_back(kMaster);
  QFuture<void> running = session()->promptUnlock(page());
  page()->unlockGate().cancel->click();
  waitFor(running);
  EXPECT_EQ(session()->gateView(), PasswordGateView::locked);
  EXPECT_FALSE(PasswordSecureSession::instance().unlocked());
  EXPECT_EQ(toast(), "已取消解锁。");
  EXPECT_EQ(gateMessage(), "");
}

TEST_F(PasswordsRouteTest, SetUpAndImport) {
  open();
  EXPECT_EQ(session()->gateView(), PasswordGateView::setup);
  // The setup gate offers no new vault (a folder would need a migration).
  EXPECT_FALSE(pane()->createButton()->isEnabled());
  prompts->masters.push_back(QStringLiteral("  eight!  "));
  waitFor(session()->promptInitialize(page()));
  EXPECT_EQ(toast(), "密码模块已初始化。");
  EXPECT_EQ(session()->gateView(), PasswordGateView::entries);
  EXPECT_EQ(store->entries[quickUnlockTarget(root)], "  eight!  ");
  EXPECT_TRUE(entries()->showsNoVaultCard());
  // The card's hint shows all its lines.
  auto* hint = entries()->findChild<QLabel*>(QStringLiteral("passwordsNoVaultHint"));
  ASSERT_NE(hint, nullptr);
  QCoreApplication::processEvents();
  EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));

  // Import with a mistyped module master password: refused, credential kept.
  const QString source = dir.file("in/source.kdbx");
  writeSourceKdbx(source, "source pw", "Imported");
  picker->nextFile = " " + source + " ";
  prompts->passwords = {QStringLiteral("source pw"), QStringLiteral("not the master")};
  waitFor(session()->promptImport(entries()));
  EXPECT_EQ(gateMessage(), "导入失败：当前模块主密码错误。");
  EXPECT_EQ(toast(), "导入失败：当前模块主密码错误。");
  EXPECT_EQ(store->entries[quickUnlockTarget(root)], "  eight!  ");
  ASSERT_EQ(picker->requests.size(), 1u);
  EXPECT_EQ(picker->requests[0].confirmButtonText, "选择 KDBX 文件");
  EXPECT_EQ(picker->requests[0].initialDirectory, root + "/passwords");
  EXPECT_EQ(prompts->asked.mid(1), (QStringList{"导入 KDBX", "确认模块主密码"}));

  picker->nextFile = source;
  prompts->passwords = {QStringLiteral("source pw"), QStringLiteral("  eight!  ")};
  waitFor(session()->promptImport(entries()));
  EXPECT_EQ(toast(), "KDBX 密码库已导入。");
  EXPECT_EQ(vaultNames(state()), QStringList{"Imported"});
  EXPECT_EQ(entries()->countLabel()->text(), "2 条");

  // No file picked: nothing asked.
  const int asked = prompts->asked.size();
  waitFor(session()->promptImport(entries()));
  EXPECT_EQ(prompts->asked.size(), asked);
}

TEST_F(PasswordsRouteTest, PaneListsSelectsReordersAndGuardsDeletion) {
  open();
  EXPECT_EQ(pane()->countLabel()->text(), "0 个密码库");
  EXPECT_TRUE(pane()->showsEmptyText());
  prompts->masters.push_back(kMaster);
  waitFor(session()->promptInitialize(page()));
  for (const QString name : {"Alpha", "Beta", "Gamma"}) {
    prompts->vaults.push_back(PasswordVaultEditorResult{name, QString()});
    session()->promptCreateVault(pane());
  }
  EXPECT_EQ(toast(), "已创建密码库：Gamma");
  EXPECT_EQ(vaultNames(state()), (QStringList{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(pane()->countLabel()->text(), "3 个密码库");
  // An unknown active id shows the first row selected.
  testing_support::setControllerState(harness->controller(),
                                      state().copyWith({.activePasswordVaultId = QStringLiteral("gone")}));
  harness->shell().redraw();
  auto* list = pane()->list();
  EXPECT_TRUE(list->vaults()->row(0)->selected);
  EXPECT_FALSE(list->vaults()->row(2)->selected);
  // A click selects.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->rowRect(1).center());
  EXPECT_EQ(state().activePasswordVaultId, state().passwordVaults->at(1).id);

  // Dragging the first row below the last: drop position 3, old position 0.
  const QPoint belowLast = list->rowRect(2).bottomLeft() + QPoint(20, 30);
  EXPECT_EQ(list->dropPositionAt(belowLast), 3);
  EXPECT_EQ(list->dropPositionAt(list->rowRect(1).topLeft() + QPoint(20, 2)), 1);
  EXPECT_EQ(list->dropPositionAt(list->rowRect(1).bottomLeft() + QPoint(20, -2)), 2);
  emit list->reorderRequested(list->dropPositionAt(belowLast), 0);
  EXPECT_EQ(vaultNames(state()), (QStringList{"Beta", "Gamma", "Alpha"}));
  EXPECT_EQ(list->vaults()->row(2)->vault.name, "Alpha");

  // The row menu: delete asks with the entry count, then removes.
  prompts->menuChoices.push_back(QStringLiteral("delete"));
  prompts->confirms.push_back(true);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    PasswordVaultDelegate::menuButtonRect(list->rowRect(2).adjusted(1, 1, -1, -1)).center());
  ASSERT_EQ(prompts->menus.size(), 1u);
  EXPECT_EQ(prompts->menus[0].size(), 2u);
  EXPECT_EQ(prompts->confirmTexts.last(), "“Alpha”下当前有 0 个条目。删除后会一起移除这些条目，且不会自动迁移到其他密码库。");
  EXPECT_EQ(vaultNames(state()), (QStringList{"Beta", "Gamma"}));
  EXPECT_EQ(toast(), "已删除密码库：Alpha");

  // Locked: no "删除" in the menu, and the session refuses it.
  waitFor(session()->lock(entries()));
  prompts->menuChoices.push_back(std::nullopt);
  session()->showVaultMenu(list, QPoint(), state().passwordVaults->front());
  EXPECT_EQ(prompts->menus.back().size(), 1u);
  EXPECT_EQ(prompts->menus.back().front().label, "编辑");
  prompts->confirms.push_back(true);
  session()->promptDeleteVault(list, state().passwordVaults->front());
  EXPECT_EQ(vaultNames(state()), (QStringList{"Beta", "Gamma"}));
  // Editing and reordering stay.
  prompts->vaults.push_back(PasswordVaultEditorResult{"Beta 2", "d"});
  session()->promptEditVault(list, state().passwordVaults->front());
  EXPECT_EQ(vaultNames(state()), (QStringList{"Beta 2", "Gamma"}));
  session()->reorderVaults(2, 0);
  EXPECT_EQ(vaultNames(state()), (QStringList{"Gamma", "Beta 2"}));
}

TEST_F(PasswordsRouteTest, EntriesSearchSelectionAndCards) {
  // The fixture's entries were updated 2026-03-21: fresh on this day.
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(9, 0))));
  makeFixtureRoot(root);
  open();
  unlock();
  // Entries of the first vault (Work): Bank and Mailbox; add two more.
  auto add = [&](const QString& title, const QString& account, const QString& website, const QString& notes,
                 const QStringList& tags, bool favorite, const QString& password) {
    prompts->entries.push_back(
        PasswordEntryEditorResult{"password-vault-1", title, account, password, website, notes, tags, favorite});
    session()->promptCreateEntry(entries(), "password-vault-1");
  };
  add("zeta", "zed@corp.example", "https://portal.example/login", "vpn token", {"Corp"}, true, "Zeta#Pass2026");
  add("alpha", "", "", "", {}, false, "secret-in-password-only");
  EXPECT_EQ(prompts->entryDialogVault, "password-vault-1");
  EXPECT_EQ(toast(), "已创建密码条目：alpha");
  auto listed = [&] {
    QStringList out;
    for (const auto& row : entries()->list()->entries()->rows()) out << row.entry.title;
    return out;
  };
  // Favourites first, then titles without regard to case.
  EXPECT_EQ(listed(), (QStringList{"zeta", "alpha", "Bank", "Mailbox"}));

  struct Case {
    QString query;
    QStringList titles;
  };
  const std::vector<Case> cases = {
      {"", {"zeta", "alpha", "Bank", "Mailbox"}},
      {"ZED@", {"zeta"}},              // account, any case
      {"portal.EXAMPLE", {"zeta"}},    // website
      {"VPN", {"zeta"}},               // notes
      {"corp", {"zeta"}},              // tags (and account)
      {"mailbox@", {"Mailbox"}},
      {"secret-in-password", {}},      // never the password
      {"Mail", {"Mailbox"}},           // not the group path alone
      {"  bank  ", {"Bank"}},
  };
  for (const Case& c : cases) {
    entries()->searchField()->setText(c.query);
    EXPECT_EQ(listed(), c.titles) << c.query.toStdString();
    EXPECT_EQ(entries()->countLabel()->text(), QString::number(c.titles.size()) + " 条") << c.query.toStdString();
    EXPECT_EQ(entries()->showsEmptyListText(), c.titles.isEmpty());
  }
  entries()->searchField()->clear();

  // A click on a row selects it and shows its detail card.
  auto* list = entries()->list();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->rowRect(0).center() - QPoint(60, 0));
  EXPECT_EQ(state().activePasswordEntryId, entryTitled("zeta").id);
  auto* detail = qobject_cast<PasswordDetailCard*>(entries()->sideCard());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->lineValue("密码"), QString("••••••••••••"));
  EXPECT_EQ(detail->lineValue("标签"), QString("Corp"));
  EXPECT_EQ(detail->lineValue("最近使用"), QString("未记录"));
  EXPECT_EQ(detail->lineValue("安全评分"), QString("100 / 100"));
  EXPECT_EQ(detail->lineValue("备注"), QString("vpn token"));
  EXPECT_TRUE(detail->openWebsiteButton()->isEnabled());
  // A narrow window stacks the card's buttons inside the side column; a wide
  // one puts them side by side.
  for (const int width : {900, 1400}) {
    harness->shell().resize(width, 760);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    auto* column = entries()->findChild<QWidget*>(QStringLiteral("passwordSideScroll"));
    ASSERT_NE(column, nullptr);
    EXPECT_LE(detail->width(), column->width()) << width;
    EXPECT_LE(detail->openWebsiteButton()->geometry().right(), detail->width()) << width;
    EXPECT_EQ(detail->buttonsStacked(), width == 900) << width;
  }
  // The row shows the host only.
  EXPECT_EQ(passwords_queries::passwordEntryChips(list->entries()->row(0)->entry),
            (QStringList{"收藏", "portal.example", "Corp"}));
  // A search that hides the selection shows the vault card; clearing brings the detail back.
  entries()->searchField()->setText("bank");
  auto* vaultCard = qobject_cast<PasswordVaultInfoCard*>(entries()->sideCard());
  ASSERT_NE(vaultCard, nullptr);
  // The summary counts all of the vault's entries, whatever the search.
  EXPECT_EQ(vaultCard->tagTexts(), (QStringList{"4 条目", "1 收藏", "1 弱密码", "0 重复使用", "0 久未更新"}));
  entries()->searchField()->clear();
  EXPECT_NE(qobject_cast<PasswordDetailCard*>(entries()->sideCard()), nullptr);

  // An entry without a website cannot open one; its line says so.
  session()->selectEntry(entryTitled("alpha").id);
  detail = qobject_cast<PasswordDetailCard*>(entries()->sideCard());
  ASSERT_NE(detail, nullptr);
  EXPECT_FALSE(detail->openWebsiteButton()->isEnabled());
  EXPECT_EQ(detail->lineValue("账号"), QString("未填写"));

  // Edit through the row menu; delete through it with the confirmation.
  prompts->menuChoices.push_back(QStringLiteral("edit"));
  prompts->entries.push_back(PasswordEntryEditorResult{"password-vault-2", "alpha moved", "", "Pw#Moved2026x", "", "",
                                                       {}, false});
  emit list->menuRequested(1, QPoint());
  EXPECT_EQ(toast(), "已更新密码条目：alpha moved");
  EXPECT_EQ(entryTitled("alpha moved").vaultId, "password-vault-2");
  EXPECT_EQ(state().activePasswordVaultId, "password-vault-2");
  prompts->menuChoices.push_back(QStringLiteral("delete"));
  prompts->confirms.push_back(true);
  emit list->menuRequested(0, QPoint());
  EXPECT_EQ(prompts->confirmTexts.last(), "确认删除“alpha moved”吗？这个条目会从当前密码库中移除。");
  EXPECT_EQ(toast(), "已删除密码条目：alpha moved");
}

// A vault of many entries: the list makes only the rows it paints; a search
// typed into the field, a click on a row and an edit through the row menu
// show what the rules say, and the summary counts every entry.
TEST_F(PasswordsRouteTest, AVaultOfManyEntriesListsSearchesAndEditsThroughThePage) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(9, 0))));
  makeManyEntryRoot(root, 1500);
  open();
  unlock();
  auto* list = entries()->list();
  auto listedIds = [&] {
    QStringList out;
    for (const auto& row : list->entries()->rows()) out << row.entry.id;
    return out;
  };
  EXPECT_EQ(entries()->countLabel()->text(), "1500 条");
  EXPECT_EQ(listedIds(), expectedListing(state(), "password-vault-1", ""));
  list->viewport()->repaint();
  EXPECT_GT(list->entries()->madeRowCount(), 0u);
  EXPECT_LT(list->entries()->madeRowCount(), 40u);
  auto* vaultCard = qobject_cast<PasswordVaultInfoCard*>(entries()->sideCard());
  ASSERT_NE(vaultCard, nullptr);
  EXPECT_EQ(vaultCard->tagTexts(), expectedCounts(state(), "password-vault-1"));
  EXPECT_EQ(pane()->list()->vaults()->row(0)->summary, "1500 条目 / 116 收藏");

  // A search typed into the field.
  entries()->searchField()->setFocus();
  QTest::keyClicks(entries()->searchField(), "entry 120");
  const QStringList found = expectedListing(state(), "password-vault-1", "entry 120");
  EXPECT_EQ(found.size(), 1 + 10);  // 120, 1200-1209
  EXPECT_EQ(listedIds(), found);
  EXPECT_EQ(entries()->countLabel()->text(), QString::number(found.size()) + " 条");

  // A click on a row shows it; an edit through its menu gives it a password
  // other entries use, and its row and the summary say so.
  clickRow("Entry 1201");
  const PasswordEntry picked = entryTitled("Entry 1201");
  ASSERT_EQ(state().activePasswordEntryId, picked.id);
  auto* detail = qobject_cast<PasswordDetailCard*>(entries()->sideCard());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->lineValue("备注"), QString("note for 1201"));
  prompts->entries.push_back(PasswordEntryEditorResult{picked.vaultId, picked.title, picked.account, "Shared#Pass2026",
                                                       picked.website, "changed here", picked.tags, picked.favorite});
  clickRowMenu("Entry 1201", QStringLiteral("edit"));
  EXPECT_EQ(toast(), "已更新密码条目：Entry 1201");
  EXPECT_EQ(entryTitled("Entry 1201").notes, "changed here");
  detail = qobject_cast<PasswordDetailCard*>(entries()->sideCard());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->lineValue("备注"), QString("changed here"));
  EXPECT_EQ(detail->lineValue("安全评分"), QString("75 / 100"));  // reused, updated now
  const int row = static_cast<int>(listedIds().indexOf(picked.id));
  ASSERT_GE(row, 0);
  EXPECT_EQ(list->entries()->row(row)->healthLabel, "重复使用");
  EXPECT_EQ(listedIds(), expectedListing(state(), "password-vault-1", "entry 120"));

  // The whole vault again, with the summary of every entry.
  entries()->searchField()->clear();
  session()->selectVault("password-vault-1");
  EXPECT_EQ(entries()->countLabel()->text(), "1500 条");
  vaultCard = qobject_cast<PasswordVaultInfoCard*>(entries()->sideCard());
  ASSERT_NE(vaultCard, nullptr);
  EXPECT_EQ(vaultCard->tagTexts(), expectedCounts(state(), "password-vault-1"));
}

// Another KDBX program stores an entry's times in UTC; the detail card shows
// them in local time and to the minute, like the module's own times.
TEST_F(PasswordsRouteTest, TimesFromAnotherProgramShowInLocalTime) {
  // Declared first, so that it runs after the guard put TZ back.
  struct ZoneReset {
    ~ZoneReset() { tzset(); }
  } zoneReset;
  testing_support::EnvGuard env;
  env.set("TZ", QStringLiteral("Asia/Shanghai"));
  tzset();
  makeFixtureRoot(root);
  const QString work = root + "/passwords/secure/Work-password-vault-1.kdbx";
  KdbxDatabase other = KdbxReader::open(testing_support::readBytes(work), kMaster);
  const QDateTime created = QDateTime(QDate(2024, 12, 31), QTime(20, 0), Qt::UTC);
  KdbxEntry* portal = other.createEntry(other.rootGroup(), created);
  portal->setString(KdbxEntry::kTitle, QStringLiteral("Portal"));
  portal->setString(KdbxEntry::kPassword, QStringLiteral("Portal#Pass2024"), true);
  portal->times.lastAccessTime = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
  testing_support::writeBytes(work, KdbxWriter::save(other, kMaster));

  open();
  unlock();
  clickRow("Portal");
  auto* detail = qobject_cast<PasswordDetailCard*>(entries()->sideCard());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->lineValue("最近使用"), QString("2025-01-02 11:04"));
  EXPECT_EQ(detail->lineValue("最近更新"), QString("2025-01-01 04:00"));
  // The module's own times are local already and show as they are.
  clickRow("Bank");
  detail = qobject_cast<PasswordDetailCard*>(entries()->sideCard());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->lineValue("最近更新"), QString("2026-03-21 10:32"));
  // A copy records the module's local minute.
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(9, 30))));
  clickRow("Portal");
  detail = qobject_cast<PasswordDetailCard*>(entries()->sideCard());
  ASSERT_NE(detail, nullptr);
  QTest::mouseClick(detail->copyButton(), Qt::LeftButton);
  EXPECT_EQ(clipboard->text, "Portal#Pass2024");
  detail = qobject_cast<PasswordDetailCard*>(entries()->sideCard());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->lineValue("最近使用"), QString("2026-04-01 09:30"));
}

// "Bank Login", never copied, reads "未记录" after every restart, also after
// saves of other edits and under another time zone; those saves leave the
// times of what the user did not touch as they were, to the second. A copy
// then shows its minute, also after a restart.
TEST_F(PasswordsRouteTest, ANeverUsedEntryReadsUnrecordedAcrossRestartsZonesAndSaves) {
  ProcessZone zone("UTC");
  auto clock = std::make_shared<ManualClock>(kdbx_test::at("2026-03-21T10:32:40Z"));
  ScopedClock scoped(clock);
  makeFixtureRoot(root);
  const auto clickUnlock = [&] {
    prompts->passwords.push_back(kMaster);
    QTest::mouseClick(page()->unlockGate().primary, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return session()->gateView() == PasswordGateView::entries; })) << gateMessage().toStdString();
  };
  // Quit, start (the new process's session is locked) in `zoneName`, unlock.
  const auto restart = [&](const char* zoneName) {
    harness.reset();
    passwords_test::waitForRootQueue();
    PasswordsModuleStorage::lock();
    zone.set(zoneName);
    open();
    clickUnlock();
  };
  const auto lastUsedShown = [&](const QString& title) {
    clickRow(title);
    auto* detail = qobject_cast<PasswordDetailCard*>(entries()->sideCard());
    return detail ? detail->lineValue("最近使用") : QStringLiteral("(no detail card)");
  };
  const QString work = root + "/passwords/secure/Work-password-vault-1.kdbx";
  open();
  clickUnlock();
  prompts->entries.push_back(PasswordEntryEditorResult{"password-vault-1", "Bank Login", "me", "Bank#Login2026",
                                                       "https://bank.example", "", {}, false});
  QTest::mouseClick(entries()->newEntryButton(), Qt::LeftButton);
  EXPECT_EQ(toast(), "已创建密码条目：Bank Login");
  EXPECT_EQ(lastUsedShown("Bank Login"), "未记录");
  settle();
  const QMap<QString, QString> created = timesByTitle(work);

  restart("Asia/Shanghai");
  EXPECT_EQ(lastUsedShown("Bank Login"), "未记录");
  // An edit of another entry a day later: a save.
  clock->set(kdbx_test::at("2026-03-22T04:05:06Z"));
  const PasswordEntry mailbox = entryTitled("Mailbox");
  prompts->entries.push_back(PasswordEntryEditorResult{mailbox.vaultId, mailbox.title, mailbox.account,
                                                       mailbox.password, mailbox.website, "new notes", mailbox.tags,
                                                       mailbox.favorite});
  clickRowMenu("Mailbox", QStringLiteral("edit"));
  EXPECT_EQ(toast(), "已更新密码条目：Mailbox");
  EXPECT_EQ(lastUsedShown("Bank Login"), "未记录");
  settle();
  const QMap<QString, QString> edited = timesByTitle(work);
  EXPECT_EQ(edited.value("Bank Login"), created.value("Bank Login"));
  EXPECT_EQ(edited.value("Bank"), created.value("Bank"));
  EXPECT_EQ(edited.value("Mailbox").section(" | ", 1, 1), "2026-03-22T04:05:00.000Z");
  EXPECT_EQ(edited.value("Mailbox").section(" | ", 0, 0), created.value("Mailbox").section(" | ", 0, 0));

  restart("UTC");
  EXPECT_EQ(lastUsedShown("Bank Login"), "未记录");
  const KdbxDatabase stored = KdbxReader::open(testing_support::readBytes(work), kMaster);
  ASSERT_NE(kdbx_test::entryByTitle(stored, "Bank Login"), nullptr);
  EXPECT_EQ(kdbx_test::entryByTitle(stored, "Bank Login")->customData.value("ombrix.lastUsedAt"), "");

  // A copy records its minute; the next start shows it.
  auto* detail = qobject_cast<PasswordDetailCard*>(entries()->sideCard());
  ASSERT_NE(detail, nullptr);
  QTest::mouseClick(detail->copyButton(), Qt::LeftButton);
  EXPECT_EQ(clipboard->text, "Bank#Login2026");
  EXPECT_EQ(lastUsedShown("Bank Login"), "2026-03-22 04:05");
  settle();
  restart("UTC");
  EXPECT_EQ(lastUsedShown("Bank Login"), "2026-03-22 04:05");
  EXPECT_EQ(timesByTitle(work).value("Bank Login").section(" | ", 2, 2), "2026-03-22T04:05:00.000Z");
}

TEST_F(PasswordsRouteTest, CopyAndTheTimedClear) {
  makeFixtureRoot(root);
  open();
  unlock();
  const PasswordEntry bank = entryTitled("Bank");
  session()->copyPassword(entries(), bank);
  EXPECT_EQ(clipboard->text, bank.password);
  EXPECT_TRUE(clipboard->secret);
  EXPECT_EQ(toast(), "密码已复制到剪贴板，将在 30 秒后自动清空。");
  EXPECT_FALSE(entryTitled("Bank").lastUsedAt.isEmpty());
  EXPECT_NE(entryTitled("Bank").lastUsedAt, bank.lastUsedAt);
  auto* timer = harness->timers.lastWithInterval(30000);
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(timer->isActive());
  // Text the user copied meanwhile survives the clear.
  clipboard->text = "user text";
  timer->fire();
  EXPECT_EQ(clipboard->text, "user text");
  EXPECT_FALSE(session()->clipboardClearPending());

  // A second copy 20 s after the first clears 30 s after the second.
  const PasswordEntry mailbox = entryTitled("Mailbox");
  session()->copyPassword(entries(), bank);
  timer = harness->timers.lastWithInterval(30000);
  timer->advance(20000);
  session()->copyPassword(entries(), mailbox);
  timer = harness->timers.lastWithInterval(30000);
  timer->advance(10000);
  EXPECT_EQ(clipboard->text, mailbox.password);
  timer->advance(20000);
  EXPECT_EQ(clipboard->text, "");

  // A writer busy four times: nothing marked used, no clear pending.
  clipboard->busyAttempts = 4;
  const QString usedBefore = entryTitled("Mailbox").lastUsedAt;
  session()->copyPassword(entries(), entryTitled("Mailbox"));
  EXPECT_EQ(clipboard->text, "");
  EXPECT_EQ(entryTitled("Mailbox").lastUsedAt, usedBefore);
  EXPECT_FALSE(session()->clipboardClearPending());
  EXPECT_EQ(toast(), "复制失败：剪贴板暂时被占用，请稍后再试。");

  // A blank password copies nothing.
  PasswordEntry blank = bank;
  blank.password = "   ";
  const int writes = clipboard->writes;
  session()->copyPassword(entries(), blank);
  EXPECT_EQ(clipboard->writes, writes);
  EXPECT_EQ(toast(), "当前没有可复制的密码。");
}

// Two edits of the selected entry within the same second leave the card's
// texts as they were (the password shows masked, the time to the minute),
// yet its buttons act on the entry as it is now.
TEST_F(PasswordsRouteTest, TheDetailCardActsOnTheEntryAsItIsNow) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(9, 0, 12))));
  makeFixtureRoot(root);
  open();
  unlock();
  clickRow("Bank");
  const PasswordEntry bank = entryTitled("Bank");
  ASSERT_EQ(state().activePasswordEntryId, bank.id);
  for (const QString password : {"Rotated#2026-aa", "Rotated#2026-bb"}) {
    prompts->entries.push_back(PasswordEntryEditorResult{bank.vaultId, bank.title, bank.account, password,
                                                         bank.website, bank.notes, bank.tags, bank.favorite});
    clickRowMenu("Bank", QStringLiteral("edit"));
    EXPECT_EQ(toast(), "已更新密码条目：Bank");
  }
  EXPECT_EQ(entryTitled("Bank").password, "Rotated#2026-bb");
  // The list keeps no password.
  for (const auto& row : entries()->list()->entries()->rows()) {
    EXPECT_TRUE(row.entry.password.isEmpty()) << row.entry.title.toStdString();
  }

  auto* detail = qobject_cast<PasswordDetailCard*>(entries()->sideCard());
  ASSERT_NE(detail, nullptr);
  QTest::mouseClick(detail->copyButton(), Qt::LeftButton);
  EXPECT_EQ(clipboard->text, "Rotated#2026-bb");
  EXPECT_EQ(toast(), "密码已复制到剪贴板，将在 30 秒后自动清空。");
  detail = qobject_cast<PasswordDetailCard*>(entries()->sideCard());
  ASSERT_NE(detail, nullptr);
  QTest::mouseClick(detail->openWebsiteButton(), Qt::LeftButton);
  EXPECT_EQ(launcher->opened, std::vector<QString>{"https://bank.example"});

  // The vault file holds the same password the card copied.
  settle();
  const QString file = root + "/passwords/secure/" + state().passwordVaults->front().storageFileName;
  const KdbxDatabase db = KdbxReader::open(testing_support::readBytes(file), kMaster);
  const KdbxEntry* stored = nullptr;
  for (const KdbxEntry* e : db.rootGroup()->allEntries()) {
    if (e->string(KdbxEntry::kTitle) == "Bank") stored = e;
  }
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->string(KdbxEntry::kPassword), "Rotated#2026-bb");
}

TEST_F(PasswordsRouteTest, ClosingTheShellRunsAPendingClearAtOnce) {
  makeFixtureRoot(root);
  open();
  unlock();
  session()->copyPassword(entries(), entryTitled("Bank"));
  ASSERT_EQ(clipboard->text, entryTitled("Bank").password);
  harness.reset();
  EXPECT_EQ(clipboard->text, "");

  // Text copied by the user after the copy stays.
  open();
  unlock();
  session()->copyPassword(entries(), entryTitled("Bank"));
  clipboard->text = "mine";
  harness.reset();
  EXPECT_EQ(clipboard->text, "mine");
}

TEST_F(PasswordsRouteTest, OnlyWebAddressesOpen) {
  open();
  struct Case {
    QString website;
    std::optional<QString> opened;
  };
  const std::vector<Case> cases = {
      {"example.com", QString("https://example.com")},
      {"https://a.example/x", QString("https://a.example/x")},
      {" http://b.example:8080/p?q=1 ", QString("http://b.example:8080/p?q=1")},
      {"localhost:8080/admin", QString("https://localhost:8080/admin")},
      {"/usr/bin/xterm", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"cmd://calc", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"C:\\Windows\\system32\\calc.exe", std::nullopt},
      {"smb://server/share", std::nullopt},
      {"two words", std::nullopt},
  };
  for (const Case& c : cases) {
    launcher->opened.clear();
    harness->shell().hidePlanMessageToast();
    session()->openWebsite(page(), c.website);
    if (c.opened) {
      EXPECT_EQ(launcher->opened, std::vector<QString>{*c.opened}) << c.website.toStdString();
      EXPECT_EQ(toast(), "") << c.website.toStdString();
    } else {
      EXPECT_TRUE(launcher->opened.empty()) << c.website.toStdString();
      EXPECT_EQ(toast(), "无法打开这个链接。") << c.website.toStdString();
    }
  }
}

namespace {

// The same route with another KDBX program (pykeepass, keepassxc-cli)
// changing and reading the vault files.
class PasswordsRouteExternal : public PasswordsRouteTest {
 protected:
  static void mustRun(const kdbx_test::ProcessResult& r) {
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
  }
  // What outside_kdbx_data.py shows of a vault file.
  static Json shown(const QString& file) {
    const kdbx_test::ProcessResult r = kdbx_test::run(
        "/usr/bin/python3",
        {QStringLiteral(ORVELLE_SOURCE_DIR "/tests/features/passwords/infrastructure/kdbx/outside_kdbx_data.py"),
         "show", file, kMaster});
    if (r.exitCode != 0) throw std::runtime_error(r.err.toStdString());
    return parseJson(r.out);
  }
};

}  // namespace

// Another program keeps groups without entries, group notes, icons and custom
// data, database settings and a recycled entry in a vault. An edit and a
// deletion in the app keep all of it, and the only deleted-object record the
// file gains is the deleted entry's (a program that synchronises another copy
// with the file deletes what the file records as deleted).
TEST_F(PasswordsRouteExternal, AnEditKeepsWhatAnotherProgramStoredAndRecordsOnlyTheDeletedEntry) {
  makeFixtureRoot(root);
  const QString work = root + "/passwords/secure/Work-password-vault-1.kdbx";
  ASSERT_TRUE(QFileInfo::exists(work));
  mustRun(kdbx_test::run(
      "/usr/bin/python3",
      {QStringLiteral(ORVELLE_SOURCE_DIR "/tests/features/passwords/infrastructure/kdbx/outside_kdbx_data.py"), "add",
       work, kMaster}));
  const Json before = shown(work);

  // In the app: Bank gets a new password, Mailbox is deleted.
  open();
  unlock();
  const PasswordEntry bank = entryTitled("Bank");
  prompts->entries.push_back(PasswordEntryEditorResult{bank.vaultId, bank.title, bank.account, "Bank#Changed2026",
                                                       bank.website, bank.notes, bank.tags, bank.favorite});
  clickRowMenu("Bank", QStringLiteral("edit"));
  EXPECT_EQ(toast(), "已更新密码条目：Bank");
  prompts->confirms.push_back(true);
  clickRowMenu("Mailbox", QStringLiteral("delete"));
  EXPECT_EQ(toast(), "已删除密码条目：Mailbox");
  waitFor(session()->lock(entries()));
  settle();

  // pykeepass reads everything back as it was.
  const Json after = shown(work);
  for (const char* key : {"groups", "defaultUserName", "metaCustomData", "recycled"}) {
    EXPECT_EQ(after[key], before[key]) << key << "\n" << after[key].dump() << "\n" << before[key].dump();
  }
  EXPECT_EQ(before["defaultUserName"], "alice");
  EXPECT_EQ(before["recycled"], Json::array({"Old login"}));
  Json deleted = before["deleted"];
  deleted.push_back(before["entries"]["Mailbox"]["uuid"]);
  EXPECT_EQ(after["deleted"], deleted);
  EXPECT_FALSE(after["entries"].contains("Mailbox"));
  EXPECT_EQ(after["entries"]["Bank"]["uuid"], before["entries"]["Bank"]["uuid"]);
  EXPECT_EQ(after["entries"]["Bank"]["password"], "Bank#Changed2026");

  // keepassxc-cli reads the same.
  const kdbx_test::ProcessResult listed = kdbx_test::keepassxc({"ls", "-q", "-R", "-f", work}, kMaster);
  mustRun(listed);
  const QStringList lines = listed.out.split('\n', Qt::SkipEmptyParts);
  for (const QString line : {"Bank", "Mail/", "Archive/", "Archive/2019/", "Recycle Bin/Old login"}) {
    EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << listed.out.toStdString();
  }
  EXPECT_FALSE(listed.out.contains("Mailbox")) << listed.out.toStdString();
  const kdbx_test::ProcessResult xml = kdbx_test::keepassxc({"export", "-q", "-f", "xml", work}, kMaster);
  mustRun(xml);
  for (const QString text : {"<DefaultUserName>alice</DefaultUserName>", "<Notes>kept for 2019</Notes>",
                             "<Notes>mail accounts</Notes>", "<Key>OtherProgram.DatabaseSetting</Key>"}) {
    EXPECT_TRUE(xml.out.contains(text)) << text.toStdString();
  }
}

// A description another program gave a vault stays through the app's saves
// until the user changes the vault's description in the app, also when that
// change is made while the module is locked.
TEST_F(PasswordsRouteExternal, TheDescriptionAnotherProgramWroteStaysUntilTheUserChangesIt) {
  makeFixtureRoot(root);
  const QString work = root + "/passwords/secure/Work-password-vault-1.kdbx";
  mustRun(kdbx_test::run(
      "/usr/bin/python3",
      {QStringLiteral(ORVELLE_SOURCE_DIR "/tests/features/passwords/infrastructure/kdbx/outside_kdbx_data.py"),
       "describe", work, kMaster, QStringLiteral("家里共用的登录")}));
  const auto description = [&] {
    const kdbx_test::ProcessResult info = kdbx_test::keepassxc({"db-info", "-q", work}, kMaster);
    if (info.exitCode != 0) throw std::runtime_error(info.err.toStdString());
    for (const QString& line : info.out.split('\n')) {
      if (line.startsWith("Description: ")) return line.mid(13);
    }
    return QStringLiteral("(none)");
  };
  ASSERT_EQ(description(), "家里共用的登录");
  const auto changeBank = [&](const QString& password) {
    const PasswordEntry bank = entryTitled("Bank");
    prompts->entries.push_back(PasswordEntryEditorResult{bank.vaultId, bank.title, bank.account, password,
                                                         bank.website, bank.notes, bank.tags, bank.favorite});
    clickRowMenu("Bank", QStringLiteral("edit"));
    EXPECT_EQ(toast(), "已更新密码条目：Bank");
  };

  // An edit in the app rewrites the file and keeps the description.
  open();
  unlock();
  changeBank("Bank#Changed2026");
  waitFor(session()->lock(entries()));
  settle();
  EXPECT_EQ(description(), "家里共用的登录");

  // Locked, the user describes the vault in the pane; the next save
  // (after an unlock) writes that description.
  auto* list = pane()->list();
  prompts->menuChoices.push_back(QStringLiteral("edit"));
  prompts->vaults.push_back(PasswordVaultEditorResult{"Work", QStringLiteral("工作账号")});
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    PasswordVaultDelegate::menuButtonRect(list->rowRect(0).adjusted(1, 1, -1, -1)).center());
  EXPECT_EQ(toast(), "已更新密码库：Work");
  settle();
  EXPECT_EQ(description(), "家里共用的登录");
  unlock();
  changeBank("Bank#Again2026");
  waitFor(session()->lock(entries()));
  settle();
  EXPECT_EQ(description(), "工作账号");
}

// A vault of many entries edited and trimmed through the page reads back
// in keepassxc-cli with every other entry as it was.
TEST_F(PasswordsRouteExternal, AVaultOfManyEntriesEditedOnThePageReadsBackInKeepassxc) {
  makeManyEntryRoot(root, 1500);
  open();
  unlock();
  QTest::keyClicks(entries()->searchField(), "entry 777");
  const PasswordEntry picked = entryTitled("Entry 777");
  prompts->entries.push_back(PasswordEntryEditorResult{picked.vaultId, "Entry 777 renamed", picked.account,
                                                       "Renamed#Pass2026", picked.website, picked.notes, picked.tags,
                                                       picked.favorite});
  clickRowMenu("Entry 777", QStringLiteral("edit"));
  EXPECT_EQ(toast(), "已更新密码条目：Entry 777 renamed");
  entries()->searchField()->clear();
  QTest::keyClicks(entries()->searchField(), "entry 1499");
  prompts->confirms.push_back(true);
  clickRowMenu("Entry 1499", QStringLiteral("delete"));
  EXPECT_EQ(toast(), "已删除密码条目：Entry 1499");
  waitFor(session()->lock(entries()));
  settle();

  const QString work = root + "/passwords/secure/" + state().passwordVaults->front().storageFileName;
  const kdbx_test::ProcessResult listed = kdbx_test::keepassxc({"ls", "-q", "-R", "-f", work}, kMaster);
  mustRun(listed);
  QStringList titles;
  for (const QString& line : listed.out.split('\n', Qt::SkipEmptyParts)) {
    if (!line.contains('/')) titles << line;  // the groups, and the empty recycle bin's line
  }
  EXPECT_EQ(titles.size(), 1499) << titles.filter(QRegularExpression("^(?!Entry \\d+$)")).join("|").toStdString();
  EXPECT_TRUE(titles.contains("Entry 777 renamed"));
  EXPECT_FALSE(titles.contains("Entry 777"));
  EXPECT_FALSE(titles.contains("Entry 1499"));
  EXPECT_TRUE(titles.contains("Entry 0"));
  EXPECT_TRUE(titles.contains("Entry 1498"));
  const kdbx_test::ProcessResult shown =
      kdbx_test::keepassxc({"show", "-q", "-s", work, "Entry 777 renamed"}, kMaster);
  mustRun(shown);
  EXPECT_TRUE(shown.out.contains("Password: Renamed#Pass2026")) << shown.out.toStdString();
  EXPECT_TRUE(shown.out.contains("UserName: user777@example.com")) << shown.out.toStdString();
  const kdbx_test::ProcessResult other = kdbx_test::keepassxc({"show", "-q", "-s", work, "Entry 778"}, kMaster);
  mustRun(other);
  EXPECT_TRUE(other.out.contains("Notes: note for 778")) << other.out.toStdString();
}

// The program on a root whose vault was written locked: 密码 on the rail,
// 解锁密码模块, the master password typed into the dialog and Enter. The
// vault's text comes back as written, the XML's special characters, other
// scripts and line breaks included, and the list shows every entry.
TEST(PasswordsProgramUnlock, TheTypedMasterPasswordOpensTheVaultWithItsTextAsWritten) {
  using testing_support::ProgramUnderTest;
  using testing_support::waitUntil;
  ProgramUnderTest program;
  const QString root = program.dir.file("root");
  makeManyEntryRoot(root, 200);
  PasswordsSnapshot unlocked;
  ASSERT_TRUE(PasswordsModuleStorage::unlock(root, kMaster, nullptr, &unlocked));
  PasswordEntry odd = entry("password-entry-odd", "password-vault-1", "A&B <c> \"d\" 'e' ]]> 密码 🔑");
  odd.account = QStringLiteral("x&amp;y");
  odd.notes = QStringLiteral("line one\nline two\r\n\ttabbed &#65; <!-- -->");
  odd.password = QStringLiteral("<&>\"'");
  std::vector<PasswordEntry> entries = unlocked.entries;
  entries.push_back(odd);
  PasswordsModuleStorage::write(root, unlocked.vaults, entries, unlocked.entriesOrigin);
  PasswordsModuleStorage::lock();
  WorkspaceStore::configureRoot(root);

  program.open();
  ASSERT_TRUE(waitUntil([&] { return program.showsWorkspace(); }));
  DesktopShellState* shell = program.shell();
  QTest::mouseClick(shell->rail()->buttonFor(WorkspaceRoute::passwords), Qt::LeftButton);
  auto* page = qobject_cast<PasswordsPage*>(shell->currentRouteContent());
  ASSERT_NE(page, nullptr);
  PasswordsRouteSession* session = PasswordsRouteSession::of(*shell);
  ASSERT_TRUE(waitUntil([&] { return !session->statusCheckRunning() && page->unlockGate().primary->isVisible(); }));

  bool typed = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<SinglePasswordDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->field(), kMaster);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    typed = true;
  });
  QTest::mouseClick(page->unlockGate().primary, Qt::LeftButton);
  ASSERT_TRUE(typed);
  ASSERT_TRUE(waitUntil([&] { return session->gateView() == PasswordGateView::entries; }, 20000))
      << session->gateMessage().value_or(QString()).toStdString();

  const WorkspaceState& state = shell->controller().state();
  EXPECT_EQ(state.passwordEntries->size(), 202u);
  const PasswordEntry* back = nullptr;
  for (const PasswordEntry& e : *state.passwordEntries) {
    if (e.password == odd.password) back = &e;
  }
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->title, odd.title);
  EXPECT_EQ(back->account, odd.account);
  EXPECT_EQ(back->notes, odd.notes);
  EXPECT_EQ(back->password, odd.password);
  EXPECT_EQ(expectedListing(state, "password-vault-1", QString()).size(), 201);
}
