// Through the real bootstrap on a real data root: the modules'
// after-first-frame steps (the reminder scan, the password status check)
// run once the shown shell's first frame is painted (not after a later
// paint), so they never hold that frame back; that frame shows the
// overview's cards and its header as they stay, and the whole window is
// painted once while it settles. A shell that is never shown still runs
// the steps. After the first frame the shell also loads the theme's image
// plugins on a pool thread.

#include <gtest/gtest.h>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include <memory>

#include "shell/api/module_registry.h"
#include "shell/bootstrap/bootstrap_loading_screen.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/workspace_header.h"
#include "support/platform_fakes.h"
#include "support/shell_test_support.h"
#include "support/test_support.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

// A rectangle as "x,y w×h", for comparisons that show the two rectangles.
std::string rectText(const QRect& rect) {
  return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

// What the probe module saw: paints of the shell before its step ran,
// and the overview cards shown when the first frame was painted.
struct Seen {
  int paints = 0;
  // Paints of the shell's whole area: its first frame, then none while
  // the window settles.
  int wholePaints = 0;
  int paintsWhenStepRan = -1;
  // Paint the window as an X server's expose does, once the shell is shown.
  bool exposeOnShow = false;
  QStringList cardsInFirstFrame;
  // The header's parts where the first frame drew them.
  QRect headerInFirstFrame, titleInFirstFrame, descriptionInFirstFrame, quickCreateInFirstFrame;
};

class PaintCounter final : public QObject {
 public:
  PaintCounter(QWidget* widget, std::shared_ptr<Seen> seen) : QObject(widget), seen_(std::move(seen)) {
    widget->installEventFilter(this);
  }

 protected:
  // The window's frame as an X server asks for it: an expose comes between
  // two turns of posted events and paints the whole window at once. Posted
  // ahead of everything as the shell is shown, this paints the window
  // first thing in the next turn, before what that turn brings.
  void customEvent(QEvent* event) override {
    if (event->type() == QEvent::User) static_cast<QWidget*>(parent())->window()->repaint();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* shell = static_cast<QWidget*>(parent());
    if (event->type() == QEvent::Show && seen_->exposeOnShow && !exposed_) {
      exposed_ = true;
      QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
    }
    if (event->type() == QEvent::Paint &&
        QRegion(shell->rect()).subtracted(static_cast<QPaintEvent*>(event)->region()).isEmpty()) {
      ++seen_->wholePaints;
    }
    if (event->type() == QEvent::Paint && seen_->paints++ == 0) {
      // Something on the screen changes right after the first frame: the
      // steps still follow that first frame, not the next paint.
      QTimer::singleShot(0, shell, [shell] { shell->update(0, 0, 8, 8); });
      for (QWidget* card : shell->findChildren<QWidget*>()) {
        if (card->objectName().startsWith(QStringLiteral("overviewCard_")) && card->isVisible()) {
          seen_->cardsInFirstFrame << card->objectName();
        }
      }
      if (auto* header = shell->findChild<WorkspaceHeader*>()) {
        seen_->headerInFirstFrame = header->geometry();
        seen_->titleInFirstFrame = header->titleLabel()->geometry();
        seen_->descriptionInFirstFrame = header->descriptionLabel()->geometry();
        seen_->quickCreateInFirstFrame = header->quickCreateButton()->geometry();
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::shared_ptr<Seen> seen_;
  bool exposed_ = false;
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

// A fresh root opened through the program's bootstrap, in a 1280×720
// window under the program's theme; its shells take the probed modules.
class OpenedRoot {
 public:
  explicit OpenedRoot(ProbedModules& modules) {
    isolateProfile(env_, dir_.path());
    WorkspaceStore::resetLastRootPath();
    WorkspaceStore::configureRoot(dir_.file("root"));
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
    bootstrap_ = std::make_unique<OmbrixBootstrap>(std::move(options));
    bootstrap_->resize(1280, 720);
    bootstrap_->show();
  }
  ~OpenedRoot() {
    if (auto* shell = qobject_cast<DesktopShellState*>(bootstrap_->shell())) {
      waitUntil([&] { return !shell->controller().deferredLoadPending(); });
      shell->controller().persistChain().waitForFinished();
    }
    bootstrap_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  OpenedRoot(const OpenedRoot&) = delete;
  OpenedRoot& operator=(const OpenedRoot&) = delete;

  OmbrixBootstrap& bootstrap() { return *bootstrap_; }

  // The shell in place, its deferred reads merged, the loading screen gone
  // and the events that followed taken.
  bool settle() {
    DesktopShellState* shell = nullptr;
    if (!waitUntil([&] { return (shell = qobject_cast<DesktopShellState*>(bootstrap_->shell())) != nullptr; })) {
      return false;
    }
    if (!waitUntil([&] { return !shell->controller().deferredLoadPending(); })) return false;
    if (!waitUntil([&] { return !bootstrap_->findChild<BootstrapLoadingScreen*>(); })) return false;
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
    return true;
  }

 private:
  ThemeGuard theme_;
  TempDir dir_;
  EnvGuard env_;
  MethodChannelRegistry channels_;
  ChannelRegistryGuard guard_{&channels_};
  std::unique_ptr<OmbrixBootstrap> bootstrap_;
};

TEST(AfterFirstFrame, TheStepsOfAShownShellRunAfterItsFirstPaintWhichShowsTheOverviewAsItStays) {
  ProbedModules modules;
  OpenedRoot opened(modules);

  ASSERT_TRUE(waitUntil([&] { return modules.seen->paintsWhenStepRan >= 0; }));
  EXPECT_EQ(modules.seen->paintsWhenStepRan, 1);
  // The first frame of a fresh root's overview already holds its cards.
  modules.seen->cardsInFirstFrame.sort();
  EXPECT_EQ(modules.seen->cardsInFirstFrame,
            (QStringList{"overviewCard_boards", "overviewCard_navigator", "overviewCard_notes", "overviewCard_schedule"}));
  // That frame lays the header out as it stays: the button already beside
  // the texts at this width, nothing moves once the frame is up.
  ASSERT_TRUE(opened.settle());
  auto* header = opened.bootstrap().findChild<WorkspaceHeader*>();
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(header->isWideLayout());
  EXPECT_EQ(rectText(modules.seen->headerInFirstFrame), rectText(header->geometry()));
  EXPECT_EQ(rectText(modules.seen->titleInFirstFrame), rectText(header->titleLabel()->geometry()));
  EXPECT_EQ(rectText(modules.seen->descriptionInFirstFrame), rectText(header->descriptionLabel()->geometry()));
  EXPECT_EQ(rectText(modules.seen->quickCreateInFirstFrame), rectText(header->quickCreateButton()->geometry()));
  // The description is as tall as its lines at its width: no height is
  // left over from a narrower width the header had before.
  const QLabel* description = header->descriptionLabel();
  EXPECT_EQ(description->contentsRect().height(), wrappedTextHeight(*description));
  // The SVG icon engine and image reader the style sheet's tick and
  // arrow need were loaded off the UI thread once the frame was painted
  // (nothing on the overview draws them).
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_TRUE(libraryMapped(QStringLiteral("iconengines/libqsvgicon")));
  EXPECT_TRUE(libraryMapped(QStringLiteral("imageformats/libqsvg")));
}

// The shell takes the loading screen's place and the window shows it in
// one frame: neither the updates its widgets post as they are shown nor
// the loading screen's deletion paint the whole window again after it.
TEST(AfterFirstFrame, OpeningARootPaintsTheWholeWindowOnce) {
  ProbedModules modules;
  modules.seen->exposeOnShow = true;
  OpenedRoot opened(modules);
  ASSERT_TRUE(opened.settle());
  EXPECT_GE(modules.seen->paints, 1);
  EXPECT_EQ(modules.seen->wholePaints, 1);
}

TEST(AfterFirstFrame, AShellNeverShownStillRunsTheSteps) {
  ProbedModules modules;
  ShellHarness harness(WorkspaceSeed::build(), [&](DesktopShell& config) { config.modules = &modules.registry; });
  ASSERT_TRUE(waitUntil([&] { return modules.seen->paintsWhenStepRan >= 0; }));
  EXPECT_EQ(modules.seen->paintsWhenStepRan, 0);
}
