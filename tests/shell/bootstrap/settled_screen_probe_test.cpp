// The settled-screen marker of the start-up benchmark. Through the program's
// entry on a configured root with notes (whose scan is merged after the
// workspace is shown): when the marker appears, every count of the first
// screen is final, and the moment it names lies after the shell's first
// paint and at least one quiet stretch before the marker was written. With
// a deferred module read held back: a shown, painted and idle shell gets no
// marker until that read was merged.

#include "shell/bootstrap/settled_screen_probe.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <chrono>
#include <future>

#include "core/diagnostics/ui_settle_watch.h"
#include "core/platform/method_channel.h"
#include "core/storage/read_cancellation.h"
#include "features/notes/infrastructure/notes_scan_index.h"
#include "host/host_channels.h"
#include "shell/api/module_registry.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/desktop_app.h"
#include "support/platform_fakes.h"
#include "support/test_support.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

std::int64_t wallMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The wall-clock moment of the first paint of the bootstrap's shell.
class ShellPaintRecorder final : public QObject {
 public:
  explicit ShellPaintRecorder(OmbrixBootstrap* bootstrap) : bootstrap_(bootstrap) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~ShellPaintRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }
  std::optional<std::int64_t> firstPaint;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!firstPaint && event->type() == QEvent::Paint && bootstrap_->shell() && watched == bootstrap_->shell()) {
      firstPaint = wallMicros();
    }
    return false;
  }

 private:
  OmbrixBootstrap* bootstrap_;
};

void writeNotes(const QString& root, int folders, int notes) {
  const QString side = QStringLiteral(
      "{\n  \"starred\": false,\n  \"createdAt\": \"2026-03-01T10:00:00.000\",\n  \"updatedAt\": "
      "\"2026-03-02T10:00:00.000\"\n}");
  for (int f = 0; f < folders; ++f) {
    writeText(QStringLiteral("%1/notes/目录%2/meta.json").arg(root).arg(f),
              QStringLiteral("{\n  \"createdAt\": \"2026-03-01T10:00:00.000\"\n}"));
  }
  for (int n = 0; n < notes; ++n) {
    const QString path = QStringLiteral("%1/notes/目录%2/笔记%3.note").arg(root).arg(n % folders).arg(n);
    writeText(path, QStringLiteral("{\n  \"format\": \"blocks_v1\",\n  \"version\": 1,\n  \"blocks\": []\n}"));
    writeText(path + QStringLiteral(".meta.json"), side);
  }
}

TEST(SettledScreenProbeTest, TheMarkerComesOnceEveryCountIsInAndNamesTheQuietMoment) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const QString root = dir.path() + QStringLiteral("/root");
  WorkspaceStore::configureRoot(root);
  writeNotes(root, 12, 600);
  const QString markerFolder = dir.path() + QStringLiteral("/marker");
  QDir().mkpath(markerFolder);
  const QString marker = markerFolder + QStringLiteral("/settled");
  env.set(kSettledScreenFileVariable, marker);

  ChannelRegistryGuard restore(nullptr);
  WindowHost host;
  registerHostChannels(host.channels, {&host.window, nullptr, nullptr});
  host.window.resize(1280, 720);
  host.window.show();
  ASSERT_EQ(ombrix_app_main(&host), 0);
  auto* bootstrap = qobject_cast<OmbrixBootstrap*>(host.window.centralWidget());
  ASSERT_NE(bootstrap, nullptr);
  ShellPaintRecorder paints(bootstrap);

  // What the screen holds at the moment the marker is in place (no timer
  // polls for it: a ticking timer would keep the UI thread from settling).
  struct Seen {
    std::int64_t at = 0;
    bool ready = false;
    bool loaded = false;
    bool pending = true;
    QStringList texts;
  };
  std::optional<Seen> seen;
  QEventLoop loop;
  QFileSystemWatcher watcher({markerFolder});
  QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
    if (seen || !QFileInfo::exists(marker)) return;
    Seen now;
    now.at = wallMicros();
    now.ready = bootstrap->stage() == BootstrapStage::ready && bootstrap->shell();
    if (WorkspaceController* controller = bootstrap->controller()) {
      now.loaded = controller->loadSucceeded();
      now.pending = controller->deferredLoadPending();
    }
    if (QWidget* shell = bootstrap->shell()) {
      for (QLabel* label : shell->findChildren<QLabel*>()) {
        if (label->isVisible()) now.texts << label->text();
      }
    }
    seen = now;
    loop.quit();
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();

  ASSERT_TRUE(seen) << "no marker within 60 s";
  EXPECT_TRUE(seen->ready);
  EXPECT_TRUE(seen->loaded);
  EXPECT_FALSE(seen->pending);
  // The overview's notes card counts the scanned notes, not the placeholder.
  EXPECT_TRUE(seen->texts.contains(QStringLiteral("600 条内容"))) << seen->texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(seen->texts.contains(QStringLiteral("12 个目录"))) << seen->texts.join(QLatin1Char('|')).toStdString();
  bool ok = false;
  const std::int64_t stamp = readText(marker).toLongLong(&ok);
  ASSERT_TRUE(ok) << readText(marker).toStdString();
  ASSERT_TRUE(paints.firstPaint);
  EXPECT_GE(stamp, *paints.firstPaint);
  const std::int64_t quietMicros =
      std::chrono::duration_cast<std::chrono::microseconds>(UiSettleWatch::kDefaultQuiet).count();
  EXPECT_LE(stamp + quietMicros, seen->at);
  // The scan kept its index in the user's cache, outside the root.
  NotesScanIndex::waitForSaves();
  EXPECT_EQ(NotesScanIndex::folder(), dir.path() + QStringLiteral("/home/.cache/Ombrix/notes-index"));
  EXPECT_TRUE(QFileInfo::exists(NotesScanIndex::fileFor(NotesScanIndex::folder(), root)));
}

TEST(SettledScreenProbeTest, NoMarkerWhileADeferredModuleReadIsOutstanding) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  WorkspaceStore::resetLastRootPath();
  const QString root = dir.path() + QStringLiteral("/root");
  WorkspaceStore::configureRoot(root);
  const QString markerFolder = dir.path() + QStringLiteral("/marker");
  QDir().mkpath(markerFolder);
  const QString marker = markerFolder + QStringLiteral("/settled");
  env.set(kSettledScreenFileVariable, marker);

  // One module whose deferred read waits until the test lets it go (or the
  // load is cancelled, so a failing test never leaves a worker blocked).
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  ModuleRegistry modules;
  ModuleDescriptor held;
  held.name = QStringLiteral("held");
  held.deferredLoadReload = {[](const WorkspaceState& state) { return state; },
                             [gate](const WorkspaceState& state, const ReadCancellation& cancel) {
                               while (gate.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
                                 cancel.throwIfCancelled();
                               }
                               return state;
                             },
                             [](const WorkspaceState& current, const WorkspaceState&) { return current; }};
  modules.add(held);
  OmbrixBootstrap::Options options;
  options.gatewayFactory = [](const QString& path) { return std::make_shared<StoreStateGateway>(path); };
  options.modules = &modules;
  auto bootstrap = std::make_unique<OmbrixBootstrap>(options);
  bootstrap->resize(1000, 700);
  bootstrap->show();
  ASSERT_NE(armSettledScreenProbe(bootstrap.get()), nullptr);
  ShellPaintRecorder paints(bootstrap.get());
  // Let go of the read whatever happens below, so no worker stays blocked.
  struct Releaser {
    std::promise<void>& promise;
    bool done = false;
    void operator()() {
      if (!done) promise.set_value();
      done = true;
    }
    ~Releaser() { (*this)(); }
  } releaser{release};

  ASSERT_TRUE(waitUntil([&] { return paints.firstPaint.has_value(); }));
  ASSERT_TRUE(bootstrap->controller()->deferredLoadPending());
  // The shell is shown, painted and idle for four quiet stretches.
  QEventLoop loop;
  QTimer::singleShot(4 * UiSettleWatch::kDefaultQuiet, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_FALSE(QFileInfo::exists(marker));

  const std::int64_t released = wallMicros();
  releaser();
  QFileSystemWatcher watcher({markerFolder});
  QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
    if (QFileInfo::exists(marker)) loop.quit();
  });
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  ASSERT_TRUE(QFileInfo::exists(marker));
  EXPECT_FALSE(bootstrap->controller()->deferredLoadPending());
  EXPECT_GE(readText(marker).toLongLong(), released);
  bootstrap.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
