#pragma once

// The IT tools route in the real shell with the program's modules, on a
// data root in a temporary folder, with the runtime file's reads and
// writes counted (and, where a test asks, held open or failed).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <atomic>
#include <memory>

#include "features/it_tools/application/workspace_controller_it_tools.h"
#include "features/it_tools/presentation/it_tool_fallback_card.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tools_page.h"
#include "features/it_tools/presentation/it_tools_pane.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/problem_bar.h"
#include "support/shell_test_support.h"

namespace it_tools_testing {

using testing_support::ShellHarness;


// Runs events until `done` holds (work handed to a worker comes back
// through the event loop); bounded by a deadline on a loaded machine, not by
// a count of loop turns, which an idle loop spends in no time.
template <class F>
bool waitUntil(F done) {
  return QTest::qWaitFor([&] { return done(); }, 60000);
}

// Lets queued work run for a moment, for checks that something did NOT
// happen (a write held back stays held back).
inline void drainEvents() { QTest::qWait(100); }

// Occupies every thread of the global pool until released, so work a card
// hands to it waits in the queue: the card's busy state can be checked for
// sure (on a loaded machine a small job may otherwise finish before its
// continuation is attached, which then runs at once).
class GlobalPoolHold {
 public:
  GlobalPoolHold() : threads_(QThreadPool::globalInstance()->maxThreadCount()) {
    for (int i = 0; i < threads_; ++i) {
      // The semaphores are shared: a held thread may still be waking up in
      // `acquire` after this object is gone.
      QThreadPool::globalInstance()->start([gates = gates_] {
        gates->started.release();
        gates->gate.acquire();
      });
    }
    gates_->started.acquire(threads_);
  }
  ~GlobalPoolHold() { release(); }
  GlobalPoolHold(const GlobalPoolHold&) = delete;
  GlobalPoolHold& operator=(const GlobalPoolHold&) = delete;
  void release() {
    if (released_) return;
    released_ = true;
    gates_->gate.release(threads_);
  }

 private:
  struct Gates {
    QSemaphore started;
    QSemaphore gate;
  };
  const int threads_;
  std::shared_ptr<Gates> gates_ = std::make_shared<Gates>();
  bool released_ = false;
};

inline QString readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

inline void writeFile(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.toUtf8());
}

// The real files, with counted writes, a read that a test may hold open
// and a write that may be made to fail.
class CountingFiles : public ItToolRuntimeFiles {
 public:
  QFuture<ItToolRuntimeReadResult> read(const QString& path, const QSet<QString>& known) override {
    if (!holdReads) return ItToolRuntimeFiles::read(path, known);
    held = std::make_shared<QPromise<ItToolRuntimeReadResult>>();
    held->start();
    return held->future();
  }
  QFuture<void> write(const QString& path, const ItToolWorkbenchState& snapshot) override {
    ++writes;
    paths << path;
    if (failWrites) {
      QPromise<void> p;
      p.start();
      p.setException(std::make_exception_ptr(std::runtime_error("disk full")));
      p.finish();
      return p.future();
    }
    return ItToolRuntimeFiles::write(path, snapshot);
  }
  bool holdReads = false;
  bool failWrites = false;
  std::shared_ptr<QPromise<ItToolRuntimeReadResult>> held;
  std::atomic_int writes = 0;
  QStringList paths;
};

class ItToolsShellTest : public ::testing::Test {
 protected:
  // The tools' run folders live below the temporary folder: each test gets
  // its own, so tests running side by side never sweep or pick up each
  // other's folders.
  ItToolsShellTest() { tempEnv_.set("TMPDIR", privateTemp_.path()); }
  void open(const QString& toolId = QStringLiteral("tool-json"), WorkspaceState state = WorkspaceSeed::build()) {
    StorageProfile storage = state.storage;
    storage.path = root.path();
    state = WorkspaceControllerItToolsActions::selectItTool(state, toolId).state.copyWith(
        {.route = WorkspaceRoute::itTools, .storage = storage});
    harness.reset();  // one shell at a time
    harness = std::make_unique<ShellHarness>(state);
    shell().show();
    ASSERT_TRUE(waitUntil([this] { return !session()->restoring(); }));
    session()->setRuntimeFiles(files);
    session()->copyText = [this](const QString& text) { clipboard = text; };
    harness->controller().notify();
  }
  void TearDown() override {
    harness.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  DesktopShellState& shell() { return harness->shell(); }
  ItToolsRouteSession* session() { return ItToolsRouteSession::of(shell()); }
  ItToolsPage* page() { return qobject_cast<ItToolsPage*>(shell().currentRouteContent()); }
  ItToolsPane* pane() { return qobject_cast<ItToolsPane*>(shell().currentMiddlePane()); }
  QString runtimePath() const { return root.file(QStringLiteral("settings/it_tool_runtime.json")); }
  testing_support::FakeShellTimer* persistTimer() {
    return harness->timers.lastWithInterval(ItToolsRouteSession::kPersistDelayMs);
  }
  // Fires the debounced write and waits until it ended.
  void firePersist() {
    ASSERT_NE(persistTimer(), nullptr);
    persistTimer()->fire();
    ASSERT_TRUE(waitUntil([this] { return !session()->writing(); }));
  }
  QPushButton* button(QWidget* in, const QString& text) {
    for (QPushButton* b : in->findChildren<QPushButton*>()) {
      if (b->text() == text && b->isVisible()) return b;
    }
    return nullptr;
  }

  testing_support::TempDir privateTemp_;
  testing_support::EnvGuard tempEnv_;
  testing_support::TempDir root;
  std::shared_ptr<CountingFiles> files = std::make_shared<CountingFiles>();
  std::unique_ptr<ShellHarness> harness;
  QString clipboard;
};


}  // namespace it_tools_testing
