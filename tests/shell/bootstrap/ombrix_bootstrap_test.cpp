// The bootstrap's stages against real launcher files and roots in a temporary
// profile; the state read and write go through a recording gateway.

#include "shell/bootstrap/ombrix_bootstrap.h"

#include <gtest/gtest.h>

#include "support/shell_test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>
#include <QThread>
#include <map>
#include <mutex>
#include <thread>

#include "core/storage/json.h"
#include "shell/api/app_theme.h"
#include "shell/api/data_root_switch_error.h"
#include "shell/api/module_registry.h"
#include "shell/bootstrap/bootstrap_loading_screen.h"
#include "shell/bootstrap/default_state_gateway.h"
#include "shell/bootstrap/root_selection_screen.h"
#include "support/platform_fakes.h"
#include "support/program_support.h"
#include "support/test_support.h"
#include "workspace/data_root_lock.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

// What every gateway of one test did, in order ("read <root>", "write <root>").
struct GatewayLog {
  // Guards the other fields against the worker that runs read(), which goes on while the test
  // thread waits and inspects the log. It is not recursive, so add() must not be called with it
  // held.
  std::mutex mutex;
  QStringList events;
  // Roots whose read gives nothing / fails / waits for `release`.
  QStringList readNothing;
  // A root listed here makes its read end in an exception instead of a result, and writeFails does
  // the same for writes. Listing goes by exact path, so other roots in the same test work
  // normally.
  QStringList readFails;
  QStringList writeFails;
  // While this is set and unfinished, a read that would succeed blocks on it; null means no wait.
  // The tests start the promise before using it, because waiting on a future needs one that is
  // running.
  std::shared_ptr<QPromise<void>> gate;

  void add(const QString& event) {
    std::lock_guard lock(mutex);
    events << event;
  }
  // Returns a copy, so the comparison runs without the lock while the worker may add more.
  QStringList snapshot() {
    std::lock_guard lock(mutex);
    return events;
  }
};

template <class T>
QFuture<T> readyValue(T value) {
  QPromise<T> p;
  p.start();
  p.addResult(std::move(value));
  p.finish();
  return p.future();
}

QFuture<void> readyVoid(std::optional<QString> failure = std::nullopt) {
  QPromise<void> p;
  p.start();
  // Waiting on the future throws the stored exception again; without a failure it just finishes.
  if (failure) p.setException(std::make_exception_ptr(std::runtime_error(failure->toStdString())));
  p.finish();
  return p.future();
}

// Reads the seed state of its root when the root is valid, as the store does
// on a fresh root; records every call.
class RecordingGateway final : public WorkspaceStateGateway {
 public:
  RecordingGateway(QString root, std::shared_ptr<GatewayLog> log) : root_(std::move(root)), log_(std::move(log)) {}

  QFuture<std::optional<WorkspaceState>> read() override {
    // Logged before anything can block or fail, so a test can wait for the entry and know that the
    // read has begun. Failure and an empty result are decided before the gate, which therefore
    // holds back only reads that will succeed.
    log_->add(QStringLiteral("read ") + root_);
    std::shared_ptr<QPromise<void>> gate;
    {
      // add() above has released the mutex; this scope takes it again to copy the gate and check
      // the lists, and ends before the wait. Waiting with the lock held would block a test that
      // calls snapshot() meanwhile.
      std::lock_guard lock(log_->mutex);
      gate = log_->gate;
      if (log_->readFails.contains(root_)) {
        QPromise<std::optional<WorkspaceState>> p;
        p.start();
        p.setException(std::make_exception_ptr(std::runtime_error("settings unreadable: disk I/O error")));
        p.finish();
        return p.future();
      }
      if (log_->readNothing.contains(root_) || !WorkspaceStore::isRootStructurallyValid(root_)) {
        // A root that is not structurally valid also gives nothing, so deleting part of it has the
        // same effect as listing it in readNothing.
        return readyValue(std::optional<WorkspaceState>());
      }
    }
    if (gate) gate->future().waitForFinished();
    return readyValue(std::optional<WorkspaceState>(
        WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root_)})));
  }

  QFuture<void> write(const WorkspaceState& state, const WorkspaceWriteScope&) override {
    // The route name tells which state was saved: two writes to one root show up as, say, stickies
    // and notes, and their order can be checked. The entry is made even when the write then fails.
    log_->add(QStringLiteral("write ") + root_ + QStringLiteral(" ") + workspaceRouteName(state.route));
    std::lock_guard lock(log_->mutex);
    if (log_->writeFails.contains(root_)) return readyVoid(QStringLiteral("disk full"));
    return readyVoid();
  }

 private:
  QString root_;
  std::shared_ptr<GatewayLog> log_;
};

// A shell that records when it is asked to write what it holds.
class FlushingShell final : public QWidget {
  Q_OBJECT
 public:
  FlushingShell(std::shared_ptr<GatewayLog> log) : log_(std::move(log)) {}
  // Both hooks are Q_INVOKABLE, so they can be called by name through the meta-object by code that
  // knows the shell only as a QWidget. Q_OBJECT needs the moc file included further down for that.
  Q_INVOKABLE void flushPendingEdits() { log_->add(QStringLiteral("shell flush")); }
  Q_INVOKABLE void prepareForDisposal() { log_->add(QStringLiteral("shell teardown")); }

 private:
  std::shared_ptr<GatewayLog> log_;
};

// Gives each test a profile below its own temporary folder, a fake folder picker and one shared
// event log. A test usually configures a root if it needs one, calls start() and waits for
// settled(); the log then shows which roots were read and written and in which order.
class BootstrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isolateProfile(env, dir.path());
    WorkspaceStore::resetLastRootPath();
    FileSystemPicker::setCurrent(picker);
  }
  void TearDown() override {
    // The bootstrap goes first, while the profile and the fake picker are still in place. What it
    // hands to deleteLater is then deleted explicitly, since no event loop runs after the test.
    bootstrap.reset();
    // Deferred deletions of screens and controllers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FileSystemPicker::setCurrent(nullptr);
  }

  // The factories capture the log's shared pointer by value, so a gateway that outlives the
  // fixture's members still has a log to write to. Without the flushing shell the bootstrap builds
  // its own placeholder, whose label shows the route.
  OmbrixBootstrap::Options options(bool flushingShell = false) {
    OmbrixBootstrap::Options o;
    auto shared = log;
    o.gatewayFactory = [shared](const QString& root) { return std::make_shared<RecordingGateway>(root, shared); };
    if (flushingShell) o.shellFactory = [shared](WorkspaceController*) { return new FlushingShell(shared); };
    return o;
  }
  // Assigning over a running bootstrap constructs the new one before the old is destroyed. A test
  // that opens the same root again resets the old one first, so that its lock is released.
  OmbrixBootstrap& start(bool flushingShell = false) {
    bootstrap = std::make_unique<OmbrixBootstrap>(options(flushingShell));
    bootstrap->resize(1000, 700);
    bootstrap->show();
    return *bootstrap;
  }
  // True for a finished load of either outcome, ready or back on the selection screen; callers
  // check which one afterwards.
  bool settled() { return bootstrap->stage() != BootstrapStage::loading; }

  QString launcherPath() const { return WorkspaceStore::launcherFilePath(); }
  Json launcher() const { return Json::parse(readText(launcherPath()).toStdString()); }
  void writeLauncherRoot(const QString& root) {
    Json j = Json::object();
    j["rootPath"] = root.toStdString();
    writeText(launcherPath(), prettyJson(j));
  }

  TempDir dir;
  EnvGuard env;
  std::shared_ptr<GatewayLog> log = std::make_shared<GatewayLog>();
  std::shared_ptr<RecordingPicker> picker = std::make_shared<RecordingPicker>();
  std::unique_ptr<OmbrixBootstrap> bootstrap;
};

// Every file below a folder (hidden ones too) with its bytes.
std::map<QString, QByteArray> filesBelow(const QString& folder) {
  // The map is ordered by relative path, so two snapshots compare equal no matter in which order
  // the folder was walked. Only files are listed, so an added empty folder goes unnoticed here.
  std::map<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[QDir(folder).relativeFilePath(path)] = readBytes(path);
  }
  return files;
}

// The id of a process that has ended.
qint64 endedProcessId() {
  QProcess ended;
  ended.start(QStringLiteral("true"), {});
  EXPECT_TRUE(ended.waitForStarted(5000));
  // Taken while the process is still known: QProcess gives 0 once it has finished. Waiting for the
  // end also reaps it, so the id no longer belongs to a live process.
  const qint64 pid = ended.processId();
  EXPECT_TRUE(ended.waitForFinished(5000));
  return pid;
}

QStringList labelTexts(QWidget* widget) {
  QStringList texts;
  for (auto* label : widget->findChildren<QLabel*>()) {
    // isHidden looks at the label itself, whereas isVisible would also depend on its parents and
    // the window.
    if (!label->isHidden()) texts << label->text();
  }
  return texts;
}

}  // namespace

TEST_F(BootstrapTest, FirstStartAsksForARootAndCreatesTheSuggestedOne) {
  auto& b = start();
  // With no launcher file there is nothing to load, so the stage is settled by the time start()
  // returns and no waiting is needed.
  ASSERT_EQ(b.stage(), BootstrapStage::selectRoot);
  RootSelectionScreen* screen = b.rootSelectionScreen();
  ASSERT_NE(screen, nullptr);
  const QString suggested = WorkspaceStore::suggestedRootPath();
  EXPECT_EQ(suggested, dir.file("home/Documents/Ombrix Vault"));
  const QStringList texts = labelTexts(screen);
  EXPECT_TRUE(texts.contains(QStringLiteral("设置数据根目录")));
  EXPECT_TRUE(texts.contains(QStringLiteral("首次打开需要先设置数据根目录。")));
  EXPECT_TRUE(texts.contains(RootSelectionScreen::explanationText()));
  EXPECT_TRUE(texts.contains(QStringLiteral("数据根目录路径")));
  EXPECT_EQ(screen->pathText(), suggested);
  EXPECT_EQ(screen->pathField()->placeholderText(), QStringLiteral("请选择本地数据存储根目录"));
  EXPECT_EQ(screen->pickButton()->text(), QStringLiteral("选择文件夹"));
  EXPECT_EQ(screen->suggestedButton()->text(), QStringLiteral("使用推荐路径"));
  EXPECT_EQ(screen->confirmButton()->text(), QStringLiteral("创建并打开"));
  // The window system may leave a test window inactive, and then no widget has the focus, so the
  // focus only has to be right when a window is active.
  EXPECT_TRUE(screen->pathField()->hasFocus() || !QApplication::activeWindow());
  // Showing the screen must not decide anything yet: the launcher file appears only after the user
  // confirms.
  EXPECT_FALSE(QFileInfo::exists(launcherPath()));

  // An emptied field is not an error: confirming it takes the suggested root, as the structure
  // check and the launcher entry below show.
  screen->pathField()->clear();
  QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  ASSERT_EQ(b.stage(), BootstrapStage::ready) << b.message().value_or("").toStdString();
  EXPECT_TRUE(WorkspaceStore::isRootStructurallyValid(suggested));
  EXPECT_EQ(launcher()["rootPath"], suggested.toStdString());
  EXPECT_FALSE(launcher().contains("rootBookmarkBase64"));
  ASSERT_NE(b.controller(), nullptr);
  EXPECT_TRUE(b.controller()->loadSucceeded());
  EXPECT_EQ(b.controller()->state().storage.path, suggested);
  ASSERT_NE(b.shell(), nullptr);
  EXPECT_EQ(b.shell()->findChild<QLabel*>()->text(), QStringLiteral("overview"));
  // The placeholder follows the controller.
  b.controller()->setRoute(WorkspaceRoute::notes);
  EXPECT_EQ(b.shell()->findChild<QLabel*>()->text(), QStringLiteral("notes"));
}

TEST_F(BootstrapTest, FirstStartWithTheRealStoreOpensAndPersistsTheSuggestedRoot) {
  OmbrixBootstrap::Options o;
  // The real store instead of the recording gateway, so the route change below can be followed to
  // the file it is saved in.
  o.gatewayFactory = defaultStateGatewayFactory();
  bootstrap = std::make_unique<OmbrixBootstrap>(std::move(o));
  auto& b = *bootstrap;
  ASSERT_EQ(b.stage(), BootstrapStage::selectRoot);
  b.rootSelectionScreen()->pathField()->clear();
  QTest::mouseClick(b.rootSelectionScreen()->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  ASSERT_EQ(b.stage(), BootstrapStage::ready) << b.message().value_or("").toStdString();
  const QString root = WorkspaceStore::suggestedRootPath();
  EXPECT_EQ(launcher()["rootPath"], root.toStdString());
  EXPECT_TRUE(QFileInfo(root + "/root.meta.json").isFile());
  b.controller()->setRoute(WorkspaceRoute::notes);
  // The save runs in the background; reading ui_state.json before the chain has ended could find
  // the old route.
  b.controller()->persistChain().waitForFinished();
  const Json ui = Json::parse(readText(root + "/settings/ui_state.json").toStdString());
  EXPECT_EQ(ui["route"], "notes");
}

TEST_F(BootstrapTest, AConfiguredValidRootOpensWithoutTheScreen) {
  const QString root = dir.file("data root");
  WorkspaceStore::configureRoot(root);
  auto& b = start();
  EXPECT_EQ(b.stage(), BootstrapStage::loading);
  EXPECT_NE(qobject_cast<BootstrapLoadingScreen*>(b.currentScreen()), nullptr);
  EXPECT_TRUE(labelTexts(b.currentScreen()).contains(QStringLiteral("正在初始化本地数据根目录...")));
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  EXPECT_EQ(b.stage(), BootstrapStage::ready);
  EXPECT_EQ(b.rootPathText(), root);
  EXPECT_EQ(log->snapshot(), QStringList{QStringLiteral("read ") + root});
}

TEST_F(BootstrapTest, TheLoadingIndicatorMovesOnlyOnceTheWaitLasts) {
  // A read held until the test lets it go.
  const QString held = dir.file("held root");
  WorkspaceStore::configureRoot(held);
  auto gate = std::make_shared<QPromise<void>>();
  // Started but not finished, so the worker blocks in read() and the stage stays loading for as
  // long as the test needs.
  gate->start();
  log->gate = gate;
  QElapsedTimer sinceStart;
  sinceStart.start();
  auto& b = start();
  auto* screen = qobject_cast<BootstrapLoadingScreen*>(b.currentScreen());
  ASSERT_NE(screen, nullptr);
  auto* bar = screen->findChild<QProgressBar*>(QStringLiteral("bootstrapSpinner"));
  ASSERT_NE(bar, nullptr);
  // An empty, still track first: a short read never animates the window.
  // (The switch is a timer of the screen, made after the clock started: it
  // cannot have fired while less than its delay has passed.)
  QCoreApplication::processEvents();
  if (sinceStart.elapsed() < BootstrapLoadingScreen::kBusyAfterMs) {
    EXPECT_FALSE(screen->isBusyShown());
    // A range of 0 to 1 at value 0 draws as an empty bar; minimum and maximum both 0, checked
    // below, is how QProgressBar shows a busy indicator.
    EXPECT_EQ(bar->maximum(), 1);
    EXPECT_EQ(bar->value(), 0);
  }
  // A wait that lasts turns it into the moving busy indicator.
  ASSERT_TRUE(waitUntil([&] { return screen->isBusyShown(); }));
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 0);
  EXPECT_EQ(b.stage(), BootstrapStage::loading);
  gate->finish();
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  EXPECT_EQ(b.stage(), BootstrapStage::ready);
}

// Counts the timer events the application delivers, to anything.
class TimerEventCounter final : public QObject {
 public:
  // A filter on the application object sees the events of each object in the main thread. It
  // returns false so that events are still delivered, and it is removed in the destructor because
  // the counter lives on the test's stack.
  TimerEventCounter() { QCoreApplication::instance()->installEventFilter(this); }
  ~TimerEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Timer) ++count;
    return false;
  }
};

TEST_F(BootstrapTest, AQuickReadLeavesNothingOfTheLoadingScreenToWakeTheWindowLater) {
  const QString root = dir.file("data root");
  WorkspaceStore::configureRoot(root);
  auto& b = start();
  // A QPointer turns null when the screen is deleted. Waiting for that as well as for the stage
  // matters, as the screen may go a little after ready is reached.
  QPointer<QWidget> screen = qobject_cast<BootstrapLoadingScreen*>(b.currentScreen());
  ASSERT_FALSE(screen.isNull());
  ASSERT_TRUE(waitUntil([&] { return settled() && screen.isNull(); }));
  ASSERT_EQ(b.stage(), BootstrapStage::ready);
  // Past the moment the indicator would have started to move, the workspace
  // shown and still: nothing fires on its behalf.
  TimerEventCounter timers;
  QElapsedTimer waited;
  waited.start();
  // The count starts later than the screen's own timer did, so waiting the full delay plus 200 ms
  // covers the moment at which that timer would have fired.
  while (waited.elapsed() < BootstrapLoadingScreen::kBusyAfterMs + 200) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(timers.count, 0);
}

TEST_F(BootstrapTest, ModulesAreToldOfALoadStillReadingWhenTheEventLoopTurnsAndNotOfOneAlreadyRead) {
  ModuleRegistry modules;
  QStringList told;
  ModuleDescriptor probe;
  probe.name = QStringLiteral("probe");
  probe.loadRunning = [&](const QString& root) {
    told << root + (bootstrap->stage() == BootstrapStage::loading ? QStringLiteral(" loading") : QString());
  };
  modules.add(probe);

  // A read held until the test lets it go.
  const QString held = dir.file("held root");
  WorkspaceStore::configureRoot(held);
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  log->gate = gate;
  OmbrixBootstrap::Options o = options();
  o.modules = &modules;
  bootstrap = std::make_unique<OmbrixBootstrap>(o);
  bootstrap->show();
  EXPECT_TRUE(told.isEmpty()) << "nothing before the event loop turns";
  // The first turn of the loop finds the read still held at the gate, so the module is told, once;
  // finishing the load does not tell it again.
  QCoreApplication::processEvents();
  EXPECT_EQ(told, QStringList{held + QStringLiteral(" loading")});
  gate->finish();
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  EXPECT_EQ(bootstrap->stage(), BootstrapStage::ready);
  EXPECT_EQ(told.size(), 1);

  // A read that has ended before the event loop turns.
  bootstrap.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  told.clear();
  log->gate.reset();
  const QString quick = dir.file("quick root");
  WorkspaceStore::configureRoot(quick);
  bootstrap = std::make_unique<OmbrixBootstrap>(o);
  bootstrap->show();
  // Without turning the event loop, until the read has ended (a read that
  // ended before its continuation was attached has been adopted already).
  if (WorkspaceController* loading = bootstrap->loadingController()) {
    // Sleeping instead of processing events keeps the loop still while the worker finishes; the 10
    // second limit only stops a hang.
    QElapsedTimer clock;
    clock.start();
    while (loading->loadReadRunning() && clock.elapsed() < 10000) QThread::msleep(1);
    EXPECT_FALSE(loading->loadReadRunning());
  }
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  EXPECT_EQ(bootstrap->stage(), BootstrapStage::ready);
  EXPECT_TRUE(told.isEmpty());
}

// The structural check runs before a load is started, so each case lands on the selection screen
// within start() and the gateway is never used.
TEST_F(BootstrapTest, UnusableConfiguredRootsShowTheirPathAndWriteNothing) {
  // Each folder lacks something the structural check requires; the user's
  // files in it must not receive the seed.
  struct Case {
    const char* name;
    std::function<void(const QString&)> damage;
  };
  const std::vector<Case> cases = {
      {"no root.meta.json", [](const QString& r) { QFile::remove(r + "/root.meta.json"); }},
      {"no settings folder", [](const QString& r) { QDir(r + "/settings").removeRecursively(); }},
      {"missing folder", [](const QString& r) { QDir(r).removeRecursively(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = dir.file(QStringLiteral("root %1").arg(c.name));
    // Builds a complete root and records it in the launcher first; the damage comes after, so the
    // launcher names a folder that no longer passes.
    WorkspaceStore::configureRoot(root);
    writeText(root + "/mine.txt", "user data");
    c.damage(root);
    auto& b = start();
    ASSERT_EQ(b.stage(), BootstrapStage::selectRoot);
    EXPECT_EQ(b.message(), QStringLiteral("当前配置的数据根目录不可用，请重新选择或修复。"));
    ASSERT_NE(b.rootSelectionScreen(), nullptr);
    EXPECT_EQ(b.rootSelectionScreen()->pathText(), root);
    EXPECT_TRUE(b.rootSelectionScreen()->noticeShown());
    EXPECT_TRUE(log->snapshot().isEmpty());
    // Checked for the first case only, where the file was removed and its return would mean that
    // the seed was written; in the second case it is still there from configureRoot.
    EXPECT_FALSE(QFileInfo::exists(root + "/root.meta.json") && c.name == std::string("no root.meta.json"));
  }
}

TEST_F(BootstrapTest, ARootThatTurnsInvalidBeforeTheReadEndsOnTheScreenUnwritten) {
  const QString root = dir.file("vanishing");
  WorkspaceStore::configureRoot(root);
  // The root on disk is complete and passes the check at start; only the read comes back empty, as
  // if the folder had changed in between.
  log->readNothing << root;
  auto& b = start();
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  EXPECT_EQ(b.stage(), BootstrapStage::selectRoot);
  EXPECT_EQ(b.message(), OmbrixBootstrap::unusableRootNotice());
  EXPECT_EQ(b.rootSelectionScreen()->pathText(), root);
  EXPECT_EQ(b.controller(), nullptr);
  // An empty read must not be answered with a save, or the seed state would land in the user's
  // folder.
  EXPECT_EQ(log->snapshot(), QStringList{QStringLiteral("read ") + root});
}

TEST_F(BootstrapTest, AFailedReadShowsTheFullErrorAndRetriesThePath) {
  const QString root = dir.file("broken");
  WorkspaceStore::configureRoot(root);
  log->readFails << root;
  auto& b = start();
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  ASSERT_EQ(b.stage(), BootstrapStage::selectRoot);
  EXPECT_EQ(b.message(), QStringLiteral("数据根目录读取失败，请确认目录结构有效：settings unreadable: disk I/O error"));
  EXPECT_EQ(b.rootSelectionScreen()->pathText(), root);
  // "创建并打开" retries the same path.
  log->readFails.clear();
  // Return in the path field confirms as the button does. The field still holds the failed path,
  // so nothing has to be typed again.
  QTest::keyClick(b.rootSelectionScreen()->pathField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  EXPECT_EQ(b.stage(), BootstrapStage::ready);
}

TEST_F(BootstrapTest, UnparsableLauncherShowsTheScreenAndIsMovedAsideOnConfirm) {
  writeText(launcherPath(), "{\"rootPath\": ");
  auto& b = start();
  ASSERT_EQ(b.stage(), BootstrapStage::selectRoot);
  const QString notice = b.message().value_or("");
  EXPECT_TRUE(notice.contains(launcherPath())) << notice.toStdString();
  EXPECT_TRUE(notice.contains("FormatException")) << notice.toStdString();
  EXPECT_EQ(b.rootSelectionScreen()->pathText(), WorkspaceStore::suggestedRootPath());

  const QString root = dir.file("fresh");
  // Padded on purpose: the launcher entry and the opened folder must use the trimmed path.
  b.rootSelectionScreen()->pathField()->setText(QStringLiteral("  ") + root + QStringLiteral("  "));
  QTest::mouseClick(b.rootSelectionScreen()->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  ASSERT_EQ(b.stage(), BootstrapStage::ready) << b.message().value_or("").toStdString();
  EXPECT_EQ(launcher()["rootPath"], root.toStdString());
  // Part of the new name varies, so the file is found by its fixed start; the content check shows
  // it was moved and not rewritten.
  const QStringList aside = QDir(QFileInfo(launcherPath()).absolutePath())
                                .entryList({QStringLiteral("launcher.json.broken-*")}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(readText(QFileInfo(launcherPath()).absolutePath() + "/" + aside[0]), "{\"rootPath\": ");
}

TEST_F(BootstrapTest, ARootThatCannotBeCreatedShowsTheConfigureNotice) {
  writeText(dir.file("a file"), "x");
  auto& b = start();
  // A path below a regular file cannot be created by any user, not even root, so the failure does
  // not depend on the rights the test runs with.
  const QString impossible = dir.file("a file/root");
  b.configureAndLoadRoot(impossible);
  ASSERT_EQ(b.stage(), BootstrapStage::selectRoot);
  EXPECT_TRUE(b.message()->startsWith(QStringLiteral("无法初始化该数据根目录："))) << b.message()->toStdString();
  EXPECT_GT(b.message()->size(), QStringLiteral("无法初始化该数据根目录：").size());
  EXPECT_EQ(b.rootSelectionScreen()->pathText(), impossible);
  // The launcher is written only for a root that could be set up; otherwise the next start would
  // try the impossible path.
  EXPECT_FALSE(QFileInfo::exists(launcherPath()));
}

TEST_F(BootstrapTest, SwitchPersistsFirstAndFreezesTheOldControllerOnceTheNewRootLoaded) {
  const QString first = dir.file("first");
  const QString second = dir.file("second");
  WorkspaceStore::configureRoot(first);
  auto& b = start(/*flushingShell=*/true);
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  ASSERT_EQ(b.stage(), BootstrapStage::ready);
  QPointer<WorkspaceController> old = b.controller();
  // Puts an unsaved state into the controller. The single write of stickies in the log below
  // therefore comes from the switch itself.
  testing_support::setControllerState(*old, old->state().copyWith({.route = WorkspaceRoute::stickies}));

  // Hold the new root's read so the moment between the switch and the new
  // load can be inspected.
  log->gate = std::make_shared<QPromise<void>>();
  log->gate->start();
  auto switched = b.switchDataRoot(second);
  // The entry is made before the gate is waited on, so from here the switch stands between saving
  // the old root and loading the new one.
  ASSERT_TRUE(waitUntil([&] { return log->snapshot().contains(QStringLiteral("read ") + second); }));
  EXPECT_EQ(b.stage(), BootstrapStage::loading);
  // The shell is no longer offered, but it still exists: its teardown is logged only at the end.
  EXPECT_EQ(b.shell(), nullptr);
  ASSERT_TRUE(old);
  // Until the new root has loaded the old one is the open root: what its
  // controller persists meanwhile reaches it, and launcher.json names it.
  EXPECT_FALSE(old->isFrozen());
  EXPECT_EQ(launcher()["rootPath"], first.toStdString());
  // This change is saved to the first root after the read of the second has begun, and the write
  // of notes appears in that place in the log.
  old->setRoute(WorkspaceRoute::notes);
  old->persistChain().waitForFinished();
  // Once the new root has loaded, the old controller is frozen: a change
  // it persists then reaches no root.
  bool frozenWhenShown = false;
  QObject::connect(&b, &OmbrixBootstrap::stageChanged, [&](BootstrapStage stage) {
    if (stage != BootstrapStage::ready || !old) return;
    frozenWhenShown = old->isFrozen();
    // Tries a save from the frozen controller. The log below has no entry with overview, so the
    // change went nowhere.
    old->setRoute(WorkspaceRoute::overview);
  });
  log->gate->finish();
  ASSERT_TRUE(waitUntil([&] { return switched.isFinished(); }));
  EXPECT_EQ(b.stage(), BootstrapStage::ready);
  EXPECT_TRUE(frozenWhenShown);
  EXPECT_EQ(launcher()["rootPath"], second.toStdString());
  // Edits are flushed and saved before anything else, so a failed save
  // leaves a working shell; the old shell goes once the new root loaded.
  EXPECT_EQ(log->snapshot(), (QStringList{QStringLiteral("read ") + first, QStringLiteral("shell flush"),
                                          QStringLiteral("write ") + first + QStringLiteral(" stickies"),
                                          QStringLiteral("read ") + second,
                                          QStringLiteral("write ") + first + QStringLiteral(" notes"),
                                          QStringLiteral("shell teardown")}));
  EXPECT_NE(b.controller(), old.data());
  ASSERT_TRUE(waitUntil([&] { return old.isNull(); }));
  // The new root is held now; the old one is let go once its writes ended.
  EXPECT_EQ(DataRootLock::readHolder(second).value_or(DataRootLockHolder{}).pid, QCoreApplication::applicationPid());
  EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(DataRootLock::filePath(first)); }));
}

TEST_F(BootstrapTest, AFailedPersistKeepsTheCurrentRootOpen) {
  const QString first = dir.file("first");
  WorkspaceStore::configureRoot(first);
  // Reads of this root still work, so the shell opens; the save at the start of the switch is what
  // fails.
  log->writeFails << first;
  auto& b = start();
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  WorkspaceController* current = b.controller();
  QWidget* shell = b.shell();
  auto switched = b.switchDataRoot(dir.file("second"));
  ASSERT_TRUE(waitUntil([&] { return switched.isFinished(); }));
  EXPECT_THROW(switched.waitForFinished(), std::exception);
  EXPECT_EQ(b.stage(), BootstrapStage::ready);
  EXPECT_EQ(b.controller(), current);
  EXPECT_EQ(b.shell(), shell);
  EXPECT_FALSE(current->isFrozen());
  EXPECT_EQ(launcher()["rootPath"], first.toStdString());
  // The save comes first, so the new folder was not even created.
  EXPECT_FALSE(QFileInfo::exists(dir.file("second")));
}

// A root the switch cannot open leaves the user where they were: the same
// shell on the same controller, still saving into the old root, which
// launcher.json still names; the switch fails with the reason in Chinese,
// the folder and the system's text in its details.
TEST_F(BootstrapTest, ASwitchToARootThatCannotBeOpenedKeepsTheOldRootWorking) {
  writeText(dir.file("blocker"), "x");
  const QString lockedRoot = dir.file("locked");
  WorkspaceStore::ensureRootStructure(lockedRoot);
  struct Case {
    const char* name;
    QString target;
    // Run just before each start, so that a lock file counts as recently touched and the lists are
    // filled before the worker reads them.
    std::function<void()> arrange;
    QString reasonStart;
    // Text that belongs in the details alone: it must be missing from the message. Empty means the
    // case has none to look for.
    QString systemText;
  };
  const std::vector<Case> cases = {
      // As root only a file in the way stops a folder from being made.
      {"cannot be created", dir.file("blocker/root"), [] {}, QStringLiteral("目标文件夹不存在或已被移走"),
       QStringLiteral("Creation failed")},
      {"read fails", dir.file("unreadable"), [&] { log->readFails << dir.file("unreadable"); },
       QStringLiteral("目录中的数据无法读取"), QStringLiteral("settings unreadable: disk I/O error")},
      {"no valid root after all", dir.file("vanishing"), [&] { log->readNothing << dir.file("vanishing"); },
       OmbrixBootstrap::unusableRootNotice(), QString()},
      {"held by another program", lockedRoot,
       // A program on another host that touched its lock a moment ago.
       [&] { placeDataRootLock(lockedRoot, dataRootLockContent("other-desk", "lin", 4242)); },
       QStringLiteral("该数据根目录正被另一个 Orvelle 窗口使用（主机 other-desk、用户 lin、进程 4242）"), QString()},
  };
  const QString first = dir.file("first");
  WorkspaceStore::configureRoot(first);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto& b = start(/*flushingShell=*/true);
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    ASSERT_EQ(b.stage(), BootstrapStage::ready);
    QPointer<WorkspaceController> old = b.controller();
    QPointer<QWidget> shell = b.shell();
    auto switched = b.switchDataRoot(c.target);
    ASSERT_TRUE(waitUntil([&] { return switched.isFinished(); }));
    try {
      switched.waitForFinished();
      ADD_FAILURE() << "the switch did not fail";
    } catch (const DataRootSwitchError& e) {
      EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法打开该数据根目录：") + c.reasonStart)) << e.message().toStdString();
      // The path is compared in its normalized, native form, because the details name the folder
      // that way and not as it was given.
      EXPECT_TRUE(e.details().contains(QDir::toNativeSeparators(WorkspaceStore::normalizeRootPath(c.target))))
          << e.details().toStdString();
      if (!c.systemText.isEmpty()) {
        EXPECT_FALSE(e.message().contains(c.systemText));
        EXPECT_TRUE(e.details().contains(c.systemText)) << e.details().toStdString();
      }
    }
    EXPECT_EQ(b.stage(), BootstrapStage::ready);
    EXPECT_EQ(b.shell(), shell.data());
    ASSERT_TRUE(shell);
    EXPECT_TRUE(shell->isVisible());
    ASSERT_TRUE(old);
    EXPECT_EQ(b.controller(), old.data());
    EXPECT_FALSE(old->isFrozen());
    EXPECT_EQ(launcher()["rootPath"], first.toStdString());
    // The old root keeps its lock and its saves; the shell was never taken down.
    EXPECT_EQ(DataRootLock::readHolder(first).value_or(DataRootLockHolder{}).pid, QCoreApplication::applicationPid());
    // The lock alone does not prove that the old root works; a new change has to reach its gateway
    // as well.
    old->setRoute(WorkspaceRoute::schedule);
    old->persistChain().waitForFinished();
    EXPECT_TRUE(log->snapshot().contains(QStringLiteral("write ") + first + QStringLiteral(" schedule")));
    EXPECT_FALSE(log->snapshot().contains(QStringLiteral("shell teardown")));
    // Lets go of the first root and its lock, since the next round opens it again with a new
    // bootstrap.
    bootstrap.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::lock_guard lock(log->mutex);
    // Otherwise the schedule write of this round would satisfy the same check in the next.
    log->events.clear();
  }
  // The other program's lock is left as it was.
  EXPECT_EQ(DataRootLock::readHolder(lockedRoot).value_or(DataRootLockHolder{}).host, QStringLiteral("other-desk"));
  // No lock file may remain in a root that was tried and given up, or it would seem to be in use.
  EXPECT_FALSE(QFileInfo::exists(DataRootLock::filePath(dir.file("unreadable"))));

  // A later switch that loads disposes the old controller.
  auto& b = start();
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  QPointer<WorkspaceController> old = b.controller();
  auto switched = b.switchDataRoot(dir.file("third"));
  ASSERT_TRUE(waitUntil([&] { return switched.isFinished(); }));
  EXPECT_EQ(b.stage(), BootstrapStage::ready);
  EXPECT_EQ(launcher()["rootPath"], dir.file("third").toStdString());
  ASSERT_TRUE(waitUntil([&] { return old.isNull(); }));
}

TEST_F(BootstrapTest, RemovingTheBootstrapDuringALoadShowsNothingAndDisposesTheController) {
  const QString root = dir.file("slow");
  WorkspaceStore::configureRoot(root);
  log->gate = std::make_shared<QPromise<void>>();
  log->gate->start();
  start();
  // One entry means the worker is inside read() and held at the gate, so the removal really meets
  // a running load.
  ASSERT_TRUE(waitUntil([&] { return log->snapshot().size() == 1; }));
  // The read ends a moment later, while the bootstrap goes: its removal
  // waits for the load's worker.
  std::thread release([gate = log->gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate->finish();
  });
  // Blocks this thread until the worker has ended, which is why the gate is finished from another
  // thread: a finish() placed after this line would never be reached.
  bootstrap.reset();
  release.join();
  // The load finishes on its worker with nobody left to show it.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Still one read: no screen started another load and nothing was saved after the removal.
  EXPECT_EQ(log->snapshot(), QStringList{QStringLiteral("read ") + root});
}

// At start the configured root's lock file decides: a lock whose holder is
// gone is taken over and the root opens; a live one shows who holds it and
// nothing is read or written there.
TEST_F(BootstrapTest, AtStartAStaleLockIsTakenOverAndALiveOneRefusesTheRoot) {
  const QString thisHost = QSysInfo::machineHostName();
  QProcess running;
  // Gives a process id that is alive but is not this program's.
  running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  ASSERT_TRUE(running.waitForStarted(5000));
  const qint64 runningPid = running.processId();
  const qint64 endedPid = endedProcessId();
  struct Case {
    const char* name;
    QByteArray content;
    // How long ago the lock file was last touched, in seconds. It decides for other hosts, whose
    // processes cannot be checked from here: 60 refuses, 7200 opens.
    qint64 ageSecs;
    // Separates two cases with the same live process id: with the advisory lock held the root is
    // refused, without it the id counts as reused and the root opens.
    bool flockHeld;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"this host, its process ended", dataRootLockContent(thisHost, "lin", endedPid), 0, false, true},
      {"this host, its id now another process's, no lock held", dataRootLockContent(thisHost, "lin", runningPid), 0, false,
       true},
      {"this host, held by its running process", dataRootLockContent(thisHost, "lin", runningPid), 0, true, false},
      {"another host, touched a minute ago", dataRootLockContent("other-desk", "wu", 4242), 60, false, false},
      {"another host, silent for two hours", dataRootLockContent("other-desk", "wu", 4242), 7200, false, true},
      {"unreadable, a minute old", QByteArray("{\"host\": "), 60, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = dir.file(QString::fromUtf8(c.name));
    WorkspaceStore::configureRoot(root);
    placeDataRootLock(root, c.content, c.ageSecs);
    // A running holder keeps an advisory lock on the file.
    int held = -1;
    if (c.flockHeld) {
      // flock belongs to the open file description, so this descriptor conflicts with one the
      // bootstrap opens, although both are in this process. A read-only descriptor is enough for
      // an exclusive flock.
      held = ::open(QFile::encodeName(DataRootLock::filePath(root)).constData(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(held, 0);
      ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    const auto before = filesBelow(root);
    const QByteArray launcherBefore = readBytes(launcherPath());
    {
      std::lock_guard lock(log->mutex);
      log->events.clear();
    }

    auto& b = start();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    if (c.opens) {
      EXPECT_EQ(b.stage(), BootstrapStage::ready) << b.message().value_or("").toStdString();
      // Opening replaces the stale holder by this process, whatever the old content was, even the
      // unreadable one.
      const auto holder = DataRootLock::readHolder(root);
      ASSERT_TRUE(holder.has_value());
      EXPECT_EQ(holder->pid, QCoreApplication::applicationPid());
      EXPECT_EQ(holder->host, thisHost);
      EXPECT_FALSE(holder->user.isEmpty());
    } else {
      ASSERT_EQ(b.stage(), BootstrapStage::selectRoot);
      const auto named = DataRootLock::readHolder(root);
      ASSERT_TRUE(named.has_value());
      EXPECT_EQ(b.message(), DataRootLockedError::messageFor(named));
      EXPECT_TRUE(b.message()->contains(QStringLiteral("（主机 %1、用户 %2、进程 %3）")
                                            .arg(named->host, named->user)
                                            .arg(named->pid)))
          << b.message()->toStdString();
      EXPECT_EQ(b.rootSelectionScreen()->pathText(), root);
      EXPECT_TRUE(b.rootSelectionScreen()->quitButton()->isVisible());
      EXPECT_EQ(b.controller(), nullptr);
      EXPECT_TRUE(log->snapshot().isEmpty());
      EXPECT_EQ(filesBelow(root), before);
      EXPECT_EQ(readBytes(launcherPath()), launcherBefore);
    }
    bootstrap.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (held >= 0) ::close(held);
    // A root that was opened is let go when the bootstrap goes.
    if (c.opens) {
      EXPECT_FALSE(QFileInfo::exists(DataRootLock::filePath(root)));
    }
  }
  running.kill();
  running.waitForFinished(5000);
}

// A root typed on the screen that another program holds gets none of the
// folders, marker or launcher entry; once that program is gone, the same
// button opens it.
TEST_F(BootstrapTest, ALockedRootTypedOnTheScreenIsNeitherCreatedNorRecordedUntilItIsFree) {
  const QString root = dir.file("shared");
  QDir().mkpath(root + "/notes");
  writeText(root + "/notes/mine.md", "mine");
  placeDataRootLock(root, dataRootLockContent("other-desk", "wu", 4242), 5);
  const auto before = filesBelow(root);
  auto& b = start();
  ASSERT_EQ(b.stage(), BootstrapStage::selectRoot);
  // The quit button belongs to the notice of a locked root; an ordinary first start does not show
  // it.
  EXPECT_FALSE(b.rootSelectionScreen()->quitButton()->isVisible());
  b.rootSelectionScreen()->pathField()->setText(root);
  QTest::mouseClick(b.rootSelectionScreen()->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  ASSERT_EQ(b.stage(), BootstrapStage::selectRoot);
  EXPECT_TRUE(b.message()->startsWith(QStringLiteral("该数据根目录正被另一个 Orvelle 窗口使用（主机 other-desk、用户 wu、进程 4242）")))
      << b.message()->toStdString();
  EXPECT_TRUE(b.rootSelectionScreen()->quitButton()->isVisible());
  EXPECT_EQ(filesBelow(root), before);
  // filesBelow sees no empty folders, so the top-level entries are compared too: only the lock and
  // notes, nothing of the root structure.
  EXPECT_EQ(entries(root), (QStringList{DataRootLock::kFileName, "notes"}));
  EXPECT_FALSE(QFileInfo::exists(launcherPath()));

  // The other program has not touched its lock for two hours: it is gone.
  placeDataRootLock(root, dataRootLockContent("other-desk", "wu", 4242), 7200);
  // The field still holds the path and the same button tries again, this time against a lock 7200
  // seconds old.
  QTest::mouseClick(b.rootSelectionScreen()->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  ASSERT_EQ(b.stage(), BootstrapStage::ready) << b.message().value_or("").toStdString();
  EXPECT_EQ(launcher()["rootPath"], root.toStdString());
  EXPECT_TRUE(WorkspaceStore::isRootStructurallyValid(root));
  EXPECT_EQ(DataRootLock::readHolder(root).value_or(DataRootLockHolder{}).pid, QCoreApplication::applicationPid());
  // Setting up the structure around existing files must leave them alone.
  EXPECT_EQ(readText(root + "/notes/mine.md"), "mine");
}

TEST_F(BootstrapTest, TheQuitButtonOfALockedRootClosesTheWindow) {
  const QString root = dir.file("shared");
  WorkspaceStore::configureRoot(root);
  placeDataRootLock(root, dataRootLockContent("other-desk", "wu", 4242), 5);
  auto& b = start();
  ASSERT_EQ(b.stage(), BootstrapStage::selectRoot);
  ASSERT_TRUE(b.isVisible());
  QPushButton* quit = b.rootSelectionScreen()->quitButton();
  ASSERT_TRUE(quit->isVisible());
  EXPECT_EQ(quit->text(), QStringLiteral("退出"));
  QTest::mouseClick(quit, Qt::LeftButton);
  EXPECT_FALSE(b.isVisible());
  // Quitting must not remove a lock that this program never held.
  EXPECT_EQ(DataRootLock::readHolder(root).value_or(DataRootLockHolder{}).host, QStringLiteral("other-desk"));
}

TEST_F(BootstrapTest, UpdateSettingsAreStoredAndHandedOn) {
  WorkspaceStore::configureRoot(dir.file("root"));
  auto& b = start();
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  int changes = 0;
  QObject::connect(&b, &OmbrixBootstrap::updateSettingsChanged, [&] { ++changes; });
  b.configureUpdateManifestUrl(QStringLiteral("  https://example.invalid/m.json "));
  EXPECT_EQ(b.updateManifestUrl(), QStringLiteral("https://example.invalid/m.json"));
  EXPECT_EQ(launcher()["updateManifestUrl"], "https://example.invalid/m.json");
  // A blank address counts as none and removes the key, rather than storing an empty string.
  b.configureUpdateManifestUrl(QStringLiteral("   "));
  EXPECT_FALSE(b.updateManifestUrl().has_value());
  EXPECT_FALSE(launcher().contains("updateManifestUrl"));
  b.recordAppUpdateCheckAt(1'700'000'000'123'000);
  EXPECT_EQ(b.lastUpdateCheckAt(), 1'700'000'000'123'000);
  EXPECT_EQ(WorkspaceStore::configuredLastUpdateCheckAt(), 1'700'000'000'123'000);
  // Setting the address, clearing it and recording a check each signal once: 1 + 1 + 1.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(OmbrixBootstrap::of(b.shell()), &b);
  // Values read at start are kept.
  bootstrap.reset();
  auto& again = start();
  EXPECT_EQ(again.lastUpdateCheckAt(), 1'700'000'000'123'000);
}

TEST_F(BootstrapTest, RootSelectionScreenPickerSuggestionAndRedraws) {
  QString confirmed = QStringLiteral("(none)");
  RootSelectionScreen screen(QStringLiteral("/initial"),
                             [&](const QString& path, const std::optional<QString>& bookmark) {
                               confirmed = path;
                               EXPECT_FALSE(bookmark.has_value());
                             },
                             QStringLiteral("   "));
  EXPECT_FALSE(screen.noticeShown());  // a blank notice is not shown
  screen.pathField()->setText(QStringLiteral("  /typed  "));
  picker->nextDirectory = QStringLiteral("  /picked/folder ");
  QTest::mouseClick(screen.pickButton(), Qt::LeftButton);
  ASSERT_EQ(picker->requests.size(), 1u);
  EXPECT_EQ(picker->requests[0].kind, "directory");
  EXPECT_EQ(picker->requests[0].confirmButtonText, QStringLiteral("选择文件夹"));
  EXPECT_EQ(picker->requests[0].initialDirectory, QStringLiteral("/typed"));
  EXPECT_EQ(screen.pathText(), QStringLiteral("/picked/folder"));
  EXPECT_EQ(screen.pathField()->cursorPosition(), screen.pathText().size());
  // Cancelling (or a blank answer) changes nothing.
  picker->nextDirectory = std::nullopt;
  QTest::mouseClick(screen.pickButton(), Qt::LeftButton);
  picker->nextDirectory = QStringLiteral("   ");
  QTest::mouseClick(screen.pickButton(), Qt::LeftButton);
  EXPECT_EQ(screen.pathText(), QStringLiteral("/picked/folder"));
  // An empty field gives the picker no initial folder.
  screen.pathField()->setText(QStringLiteral("  "));
  QTest::mouseClick(screen.pickButton(), Qt::LeftButton);
  EXPECT_EQ(picker->requests.back().initialDirectory, QString());

  QTest::mouseClick(screen.suggestedButton(), Qt::LeftButton);
  EXPECT_EQ(screen.pathText(), WorkspaceStore::suggestedRootPath());

  // Redraws keep typing unless a new, different initial path arrives.
  screen.pathField()->setText(QStringLiteral("/mine"));
  // The initial path is the one the screen was made with, so /mine stays and only the notice
  // changes.
  screen.refresh(QStringLiteral("/initial"), QStringLiteral("notice"));
  EXPECT_EQ(screen.pathText(), QStringLiteral("/mine"));
  EXPECT_TRUE(screen.noticeShown());
  EXPECT_EQ(screen.notice(), QStringLiteral("notice"));
  // The initial path now differs from the last one, so it replaces /mine; the empty text hides the
  // notice again.
  screen.refresh(QStringLiteral("/other"), QString());
  EXPECT_EQ(screen.pathText(), QStringLiteral("/other"));
  EXPECT_FALSE(screen.noticeShown());

  screen.pathField()->setText(QStringLiteral("  /chosen\t"));
  QTest::mouseClick(screen.confirmButton(), Qt::LeftButton);
  EXPECT_EQ(confirmed, QStringLiteral("/chosen"));
  confirmed.clear();
  // The keypad's Enter key confirms too; clearing the variable first shows that the callback ran
  // again.
  QTest::keyClick(screen.pathField(), Qt::Key_Enter);
  EXPECT_EQ(confirmed, QStringLiteral("/chosen"));
}

#include "ombrix_bootstrap_test.moc"

TEST_F(BootstrapTest, RootSelectionButtonsWrapWhenNarrowAndUseTheAccent) {
  RootSelectionScreen screen(QStringLiteral("/initial"), [](const QString&, const std::optional<QString>&) {}, QString());
  screen.resize(1200, 700);
  screen.show();
  QApplication::processEvents();
  auto* confirm = screen.confirmButton();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->y(), screen.pickButton()->y());  // one row when wide
  EXPECT_TRUE(confirm->styleSheet().contains(QColor(app_theme::kAccent).name()));
  screen.resize(300, 700);
  // The new size reaches the layout through events, so they are run before the positions are read.
  QApplication::processEvents();
  EXPECT_GT(confirm->y(), screen.pickButton()->y());  // wrapped below
  // The button's right edge, in the screen's coordinates, must not pass the width of 300, so
  // wrapping keeps it from being cut off.
  EXPECT_LE(confirm->mapTo(&screen, QPoint(confirm->width(), 0)).x(), screen.width());
}
