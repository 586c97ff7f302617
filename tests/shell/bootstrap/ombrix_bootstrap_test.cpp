// The bootstrap's stages against real launcher files and roots in a temporary
// profile; the state read and write go through a recording gateway.

#include "shell/bootstrap/ombrix_bootstrap.h"

#include <gtest/gtest.h>

#include "support/shell_test_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <mutex>

#include "shell/bootstrap/bootstrap_loading_screen.h"
#include "shell/bootstrap/default_state_gateway.h"
#include "shell/bootstrap/root_selection_screen.h"
#include "shell/api/app_theme.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"
#include "core/storage/json.h"
#include "support/platform_fakes.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// What every gateway of one test did, in order ("read <root>", "write <root>").
struct GatewayLog {
  std::mutex mutex;
  QStringList events;
  // Roots whose read gives nothing / fails / waits for `release`.
  QStringList readNothing;
  QStringList readFails;
  QStringList writeFails;
  std::shared_ptr<QPromise<void>> gate;

  void add(const QString& event) {
    std::lock_guard lock(mutex);
    events << event;
  }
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
    log_->add(QStringLiteral("read ") + root_);
    std::shared_ptr<QPromise<void>> gate;
    {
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
        return readyValue(std::optional<WorkspaceState>());
      }
    }
    if (gate) gate->future().waitForFinished();
    return readyValue(std::optional<WorkspaceState>(
        WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root_)})));
  }

  QFuture<void> write(const WorkspaceState& state, const WorkspaceWriteScope&) override {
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
  Q_INVOKABLE void flushPendingEdits() { log_->add(QStringLiteral("shell flush")); }
  Q_INVOKABLE void prepareForDisposal() { log_->add(QStringLiteral("shell teardown")); }

 private:
  std::shared_ptr<GatewayLog> log_;
};

class BootstrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isolateProfile(env, dir.path());
    WorkspaceStore::resetLastRootPath();
    FileSystemPicker::setCurrent(picker);
  }
  void TearDown() override {
    bootstrap.reset();
    // Deferred deletions of screens and controllers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FileSystemPicker::setCurrent(nullptr);
  }

  OmbrixBootstrap::Options options(bool flushingShell = false) {
    OmbrixBootstrap::Options o;
    auto shared = log;
    o.gatewayFactory = [shared](const QString& root) { return std::make_shared<RecordingGateway>(root, shared); };
    if (flushingShell) o.shellFactory = [shared](WorkspaceController*) { return new FlushingShell(shared); };
    return o;
  }
  OmbrixBootstrap& start(bool flushingShell = false) {
    bootstrap = std::make_unique<OmbrixBootstrap>(options(flushingShell));
    bootstrap->resize(1000, 700);
    bootstrap->show();
    return *bootstrap;
  }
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

QStringList labelTexts(QWidget* widget) {
  QStringList texts;
  for (auto* label : widget->findChildren<QLabel*>()) {
    if (!label->isHidden()) texts << label->text();
  }
  return texts;
}

}  // namespace

TEST_F(BootstrapTest, FirstStartAsksForARootAndCreatesTheSuggestedOne) {
  auto& b = start();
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
  EXPECT_TRUE(screen->pathField()->hasFocus() || !QApplication::activeWindow());
  EXPECT_FALSE(QFileInfo::exists(launcherPath()));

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
    EXPECT_FALSE(QFileInfo::exists(root + "/root.meta.json") && c.name == std::string("no root.meta.json"));
  }
}

TEST_F(BootstrapTest, ARootThatTurnsInvalidBeforeTheReadEndsOnTheScreenUnwritten) {
  const QString root = dir.file("vanishing");
  WorkspaceStore::configureRoot(root);
  log->readNothing << root;
  auto& b = start();
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  EXPECT_EQ(b.stage(), BootstrapStage::selectRoot);
  EXPECT_EQ(b.message(), OmbrixBootstrap::unusableRootNotice());
  EXPECT_EQ(b.rootSelectionScreen()->pathText(), root);
  EXPECT_EQ(b.controller(), nullptr);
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
  b.rootSelectionScreen()->pathField()->setText(QStringLiteral("  ") + root + QStringLiteral("  "));
  QTest::mouseClick(b.rootSelectionScreen()->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  ASSERT_EQ(b.stage(), BootstrapStage::ready) << b.message().value_or("").toStdString();
  EXPECT_EQ(launcher()["rootPath"], root.toStdString());
  const QStringList aside = QDir(QFileInfo(launcherPath()).absolutePath())
                                .entryList({QStringLiteral("launcher.json.broken-*")}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(readText(QFileInfo(launcherPath()).absolutePath() + "/" + aside[0]), "{\"rootPath\": ");
}

TEST_F(BootstrapTest, ARootThatCannotBeCreatedShowsTheConfigureNotice) {
  writeText(dir.file("a file"), "x");
  auto& b = start();
  const QString impossible = dir.file("a file/root");
  b.configureAndLoadRoot(impossible);
  ASSERT_EQ(b.stage(), BootstrapStage::selectRoot);
  EXPECT_TRUE(b.message()->startsWith(QStringLiteral("无法初始化该数据根目录："))) << b.message()->toStdString();
  EXPECT_GT(b.message()->size(), QStringLiteral("无法初始化该数据根目录：").size());
  EXPECT_EQ(b.rootSelectionScreen()->pathText(), impossible);
  EXPECT_FALSE(QFileInfo::exists(launcherPath()));
}

TEST_F(BootstrapTest, SwitchPersistsFirstThenFreezesTheOldController) {
  const QString first = dir.file("first");
  const QString second = dir.file("second");
  WorkspaceStore::configureRoot(first);
  auto& b = start(/*flushingShell=*/true);
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  ASSERT_EQ(b.stage(), BootstrapStage::ready);
  QPointer<WorkspaceController> old = b.controller();
  testing_support::setControllerState(*old, old->state().copyWith({.route = WorkspaceRoute::stickies}));

  // Hold the new root's read so the moment between the switch and the new
  // load can be inspected.
  log->gate = std::make_shared<QPromise<void>>();
  log->gate->start();
  auto switched = b.switchDataRoot(second);
  ASSERT_TRUE(waitUntil([&] { return log->snapshot().contains(QStringLiteral("read ") + second); }));
  EXPECT_EQ(b.stage(), BootstrapStage::loading);
  EXPECT_EQ(b.shell(), nullptr);
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->isFrozen());
  // A change the old controller persists now reaches no root.
  old->setRoute(WorkspaceRoute::notes);
  old->persistChain().waitForFinished();
  log->gate->finish();
  ASSERT_TRUE(waitUntil([&] { return switched.isFinished(); }));
  EXPECT_EQ(b.stage(), BootstrapStage::ready);
  EXPECT_EQ(launcher()["rootPath"], second.toStdString());
  // Edits are flushed and saved before the shell is taken down, so a
  // failed save leaves a working shell.
  EXPECT_EQ(log->snapshot(), (QStringList{QStringLiteral("read ") + first, QStringLiteral("shell flush"),
                                          QStringLiteral("write ") + first + QStringLiteral(" stickies"),
                                          QStringLiteral("shell teardown"), QStringLiteral("read ") + second}));
  EXPECT_NE(b.controller(), old.data());
  ASSERT_TRUE(waitUntil([&] { return old.isNull(); }));
}

TEST_F(BootstrapTest, AFailedPersistKeepsTheCurrentRootOpen) {
  const QString first = dir.file("first");
  WorkspaceStore::configureRoot(first);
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
  EXPECT_FALSE(QFileInfo::exists(dir.file("second")));
}

TEST_F(BootstrapTest, ASwitchToAnUncreatableRootKeepsTheOldControllerHeldButHidden) {
  const QString first = dir.file("first");
  WorkspaceStore::configureRoot(first);
  writeText(dir.file("blocker"), "x");
  auto& b = start();
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  QPointer<WorkspaceController> old = b.controller();
  auto switched = b.switchDataRoot(dir.file("blocker/root"));
  ASSERT_TRUE(waitUntil([&] { return switched.isFinished(); }));
  EXPECT_EQ(b.stage(), BootstrapStage::selectRoot);
  EXPECT_TRUE(b.message()->startsWith(QStringLiteral("无法初始化该数据根目录：")));
  EXPECT_EQ(b.shell(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(old);
  EXPECT_EQ(b.controller(), old.data());
  EXPECT_TRUE(old->isFrozen());
  // A later successful load disposes it.
  b.configureAndLoadRoot(dir.file("third"));
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  EXPECT_EQ(b.stage(), BootstrapStage::ready);
  ASSERT_TRUE(waitUntil([&] { return old.isNull(); }));
}

TEST_F(BootstrapTest, RemovingTheBootstrapDuringALoadShowsNothingAndDisposesTheController) {
  const QString root = dir.file("slow");
  WorkspaceStore::configureRoot(root);
  log->gate = std::make_shared<QPromise<void>>();
  log->gate->start();
  start();
  ASSERT_TRUE(waitUntil([&] { return log->snapshot().size() == 1; }));
  bootstrap.reset();
  log->gate->finish();
  // The load finishes on its worker with nobody left to show it.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(log->snapshot(), QStringList{QStringLiteral("read ") + root});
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
  b.configureUpdateManifestUrl(QStringLiteral("   "));
  EXPECT_FALSE(b.updateManifestUrl().has_value());
  EXPECT_FALSE(launcher().contains("updateManifestUrl"));
  b.recordAppUpdateCheckAt(1'700'000'000'123'000);
  EXPECT_EQ(b.lastUpdateCheckAt(), 1'700'000'000'123'000);
  EXPECT_EQ(WorkspaceStore::configuredLastUpdateCheckAt(), 1'700'000'000'123'000);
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
  screen.refresh(QStringLiteral("/initial"), QStringLiteral("notice"));
  EXPECT_EQ(screen.pathText(), QStringLiteral("/mine"));
  EXPECT_TRUE(screen.noticeShown());
  EXPECT_EQ(screen.notice(), QStringLiteral("notice"));
  screen.refresh(QStringLiteral("/other"), QString());
  EXPECT_EQ(screen.pathText(), QStringLiteral("/other"));
  EXPECT_FALSE(screen.noticeShown());

  screen.pathField()->setText(QStringLiteral("  /chosen\t"));
  QTest::mouseClick(screen.confirmButton(), Qt::LeftButton);
  EXPECT_EQ(confirmed, QStringLiteral("/chosen"));
  confirmed.clear();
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
  QApplication::processEvents();
  EXPECT_GT(confirm->y(), screen.pickButton()->y());  // wrapped below
  EXPECT_LE(confirm->mapTo(&screen, QPoint(confirm->width(), 0)).x(), screen.width());
}
