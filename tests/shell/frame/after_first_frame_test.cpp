// The modules' after-first-frame steps (the reminder scan, the password
// status check) run once the shown shell's first frame is painted (not
// after a later paint), through
// the real bootstrap on a real data root, so they never hold that frame
// back, and that frame shows the overview's cards; a shell that is never
// shown still runs them. After the first frame the shell also loads the
// theme's image plugins on a pool thread.

#include <gtest/gtest.h>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <memory>

#include "shell/api/module_registry.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_store.h"
#include "support/platform_fakes.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "support/shell_test_support.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// What the probe module saw: paints of the shell before its step ran,
// and the overview cards shown when the first frame was painted.
struct Seen {
  int paints = 0;
  int paintsWhenStepRan = -1;
  QStringList cardsInFirstFrame;
};

class PaintCounter final : public QObject {
 public:
  PaintCounter(QWidget* widget, std::shared_ptr<Seen> seen) : QObject(widget), seen_(std::move(seen)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && seen_->paints++ == 0) {
      // Something on the screen changes right after the first frame: the
      // steps still follow that first frame, not the next paint.
      QTimer::singleShot(0, static_cast<QWidget*>(parent()), qOverload<>(&QWidget::update));
      for (QWidget* card : static_cast<QWidget*>(parent())->findChildren<QWidget*>()) {
        if (card->objectName().startsWith(QStringLiteral("overviewCard_")) && card->isVisible()) {
          seen_->cardsInFirstFrame << card->objectName();
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::shared_ptr<Seen> seen_;
};

// The program's modules and one that counts the shell's paints from its
// set-up on and notes how many there were when its step ran.
struct ProbedModules {
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  ModuleRegistry registry;
  ProbedModules() {
    for (const ModuleDescriptor& module : ModuleRegistry::global().modules()) registry.add(module);
    ModuleDescriptor probe;
    probe.name = QStringLiteral("probe");
    probe.setUp = [seen = seen](ShellContext& shell) { new PaintCounter(shell.widget(), seen); };
    probe.afterFirstFrame = [seen = seen](ShellContext&) { seen->paintsWhenStepRan = seen->paints; };
    registry.add(probe);
  }
};

// Whether a library whose path contains `part` is mapped in this process.
bool libraryMapped(const QString& part) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return QString::fromUtf8(maps.readAll()).contains(part);
}

}  // namespace

TEST(AfterFirstFrame, TheStepsOfAShownShellRunAfterItsFirstPaintWhichShowsTheOverviewsCards) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  WorkspaceStore::resetLastRootPath();
  MethodChannelRegistry channels;
  ChannelRegistryGuard guard(&channels);
  WorkspaceStore::configureRoot(dir.file("root"));
  ProbedModules modules;
  // The program's bootstrap; its shells take the probed modules.
  OmbrixBootstrap::Options options;
  options.gatewayFactory = [](const QString& root) { return std::make_shared<StoreStateGateway>(root); };
  options.modules = &modules.registry;
  options.shellFactory = [&modules](WorkspaceController* controller) -> QWidget* {
    DesktopShell config;
    config.controller = controller;
    config.modules = &modules.registry;
    auto* shell = new DesktopShellState(std::move(config));
    shell->start();
    return shell;
  };
  auto bootstrap = std::make_unique<OmbrixBootstrap>(std::move(options));
  bootstrap->resize(1280, 720);
  bootstrap->show();

  ASSERT_TRUE(waitUntil([&] { return modules.seen->paintsWhenStepRan >= 0; }));
  EXPECT_EQ(modules.seen->paintsWhenStepRan, 1);
  // The first frame of a fresh root's overview already holds its cards.
  modules.seen->cardsInFirstFrame.sort();
  EXPECT_EQ(modules.seen->cardsInFirstFrame,
            (QStringList{"overviewCard_boards", "overviewCard_navigator", "overviewCard_notes", "overviewCard_schedule"}));
  // The SVG icon engine and image reader the style sheet's tick and
  // arrow need were loaded off the UI thread once the frame was painted
  // (nothing on the overview draws them).
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_TRUE(libraryMapped(QStringLiteral("iconengines/libqsvgicon")));
  EXPECT_TRUE(libraryMapped(QStringLiteral("imageformats/libqsvg")));
  auto* shell = qobject_cast<DesktopShellState*>(bootstrap->shell());
  ASSERT_NE(shell, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !shell->controller().deferredLoadPending(); }));
  shell->controller().persistChain().waitForFinished();
  bootstrap.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(AfterFirstFrame, AShellNeverShownStillRunsTheSteps) {
  ProbedModules modules;
  ShellHarness harness(WorkspaceSeed::build(), [&](DesktopShell& config) { config.modules = &modules.registry; });
  ASSERT_TRUE(waitUntil([&] { return modules.seen->paintsWhenStepRan >= 0; }));
  EXPECT_EQ(modules.seen->paintsWhenStepRan, 0);
}
