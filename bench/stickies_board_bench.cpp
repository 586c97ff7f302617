// The sticky board with 300 stickies, through the real shell and route:
//   first build  - the first switch to the stickies route builds the page
//                  (300 cards with their editors) in a fresh shell;
//   text save    - one sticky's debounced text save fires: the action, the
//                  controller's notification and the shell's redraw of the
//                  page (every card is reused, one editor already holds the
//                  text);
//   drag move    - one pointer move of a header drag (one card moves; the
//                  state is not touched until the drag ends); the median of
//                  20 moves of the round.
// Each is measured without painting ("sync") and with the event-loop turn
// that follows it, which lays out and repaints what changed ("+paint"). Rounds alternate the three (a new
// shell per round); medians are reported with the ratios to the first
// build. Usage: bench_stickies_board_bench [rounds]
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "features/stickies/presentation/stickies_module.h"
#include "features/stickies/presentation/stickies_page.h"
#include "shell/api/app_theme.h"
#include "shell/app_modules.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_state_gateway.h"

namespace {

// Timers fired by the benchmark, as the event loop would once their
// interval passed.
class ManualTimer final : public ShellTimer {
 public:
  void start(int intervalMs, bool, std::function<void()> onFire) override {
    interval_ = intervalMs;
    active_ = true;
    fire_ = std::move(onFire);
  }
  void stop() override { active_ = false; }
  bool isActive() const override { return active_; }
  int intervalMs() const override { return interval_; }
  void fire() {
    if (!active_) return;
    active_ = false;
    auto copy = fire_;
    copy();
  }

 private:
  int interval_ = 0;
  bool active_ = false;
  std::function<void()> fire_;
};

struct Timers {
  std::vector<ManualTimer*> all;
  ShellTimerFactory factory() {
    return [this]() -> std::unique_ptr<ShellTimer> {
      auto timer = std::make_unique<ManualTimer>();
      all.push_back(timer.get());
      return timer;
    };
  }
  ManualTimer* activeWith(int ms) {
    for (ManualTimer* t : all) {
      if (t->isActive() && t->intervalMs() == ms) return t;
    }
    return nullptr;
  }
};

std::vector<StickyNote> board(int count) {
  std::vector<StickyNote> notes;
  for (int i = 0; i < count; ++i) {
    StickyNote n;
    n.id = QStringLiteral("sticky-%1").arg(i);
    n.title = i % 3 == 0 ? QString() : QStringLiteral("便签 %1").arg(i);
    n.text = QStringLiteral("第 %1 张便签\n记一笔：周会要点、待办和想法。\nLine three of %1").arg(i);
    n.x = (i % 20) * 175.0;
    n.y = (i / 20) * 150.0;
    n.zIndex = i + 1;
    n.checked = i % 7 == 0;
    n.createdAt = n.updatedAt = QStringLiteral("2026-04-01 10:00");
    notes.push_back(n);
  }
  return notes;
}

double msSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The event-loop turn after an action: layout and the repaint of what
// changed (the offscreen platform paints into its backing store).
void paintBoard() {
  QApplication::sendPostedEvents();
  QApplication::processEvents();
}

struct Round {
  double buildSync, buildPaint, saveSync, savePaint, dragSync, dragPaint;
};

Round runRound(const std::vector<StickyNote>& notes) {
  Round r{};
  Timers timers;
  WorkspaceController controller(std::make_shared<NullStateGateway>());
  const QSize box(1100, 620);
  controller.apply(WorkspaceSeed::build().copyWith(
                       {.route = WorkspaceRoute::overview,
                        .stickyNotes = makeSharedList<StickyNote>(notes),
                        .stickyViewport = StickyViewport{1, box.width() / 2.0 - 1800, box.height() / 2.0 - 1200}}),
                   ApplyMode::silent);
  DesktopShell config;
  config.controller = &controller;
  config.onSwitchDataRoot = [](const QString&, const std::optional<QString>&, bool) { return QFuture<void>(); };
  config.timerFactory = timers.factory();
  config.updateOptions.defaultManifestUrl = QString();
  auto shell = std::make_unique<DesktopShellState>(config);
  shell->resize(1400, 860);
  shell->show();
  shell->start();
  QApplication::processEvents();

  // First build.
  QElapsedTimer t;
  t.start();
  controller.setRoute(WorkspaceRoute::stickies);
  r.buildSync = msSince(t);
  auto* page = StickiesRouteSession::of(*shell)->page();
  t.restart();
  paintBoard();
  r.buildPaint = r.buildSync + msSince(t);

  // One text save: a keystroke in a sticky's body, then its timer fires.
  const QString id = notes[150].id;
  StickyTextEditor* editor = page->textEditor(id);
  editor->moveCursor(QTextCursor::End);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(editor, &press);
  ManualTimer* save = timers.activeWith(StickiesPageContentState::kEditSaveDelayMs);
  t.restart();
  save->fire();
  r.saveSync = msSince(t);
  t.restart();
  paintBoard();
  r.savePaint = r.saveSync + msSince(t);
  if (!controller.state().stickyNotes->at(150).text.endsWith(QLatin1Char('a'))) std::fprintf(stderr, "save lost\n");

  // One move of a header drag.
  StickyCardHeader* header = page->cardFor(id)->header();
  const QPointF at(3, 17);
  QMouseEvent down(QEvent::MouseButtonPress, at, at, QPointF(500, 300), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(header, &down);
  QMouseEvent start(QEvent::MouseMove, at, at, QPointF(510, 300), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(header, &start);
  paintBoard();  // the drag's start raised the card
  std::vector<double> syncs, paints;
  for (int k = 1; k <= 21; ++k) {
    QMouseEvent move(QEvent::MouseMove, at, at, QPointF(510 + 2 * k, 300 + k), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    t.restart();
    QApplication::sendEvent(header, &move);
    syncs.push_back(msSince(t));
    t.restart();
    paintBoard();
    paints.push_back(syncs.back() + msSince(t));
  }
  r.dragSync = median(syncs);
  r.dragPaint = median(paints);
  if (page->proxyFor(id)->pos() != QPointF(notes[150].x + 52, notes[150].y + 21)) std::fprintf(stderr, "no drag\n");
  QMouseEvent up(QEvent::MouseButtonRelease, at, at, QPointF(552, 321), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(header, &up);

  shell->prepareForDisposal();
  shell.reset();
  controller.persistChain().waitForFinished();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applyAppTheme(app);
  registerAppModules(ModuleRegistry::global());
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::vector<StickyNote> notes = board(300);
  runRound(notes);  // warm-up: fonts, styles, caches
  std::vector<Round> results;
  for (int i = 0; i < rounds; ++i) results.push_back(runRound(notes));
  auto med = [&results](double Round::*field) {
    std::vector<double> v;
    for (const Round& r : results) v.push_back(r.*field);
    return median(v);
  };
  const double buildSync = med(&Round::buildSync);
  const double buildPaint = med(&Round::buildPaint);
  std::printf("300 stickies, %d rounds, medians in ms (share of the first build)\n", rounds);
  std::printf("%-12s %10s %10s\n", "", "sync", "+paint");
  std::printf("%-12s %10.3f %10.3f\n", "first build", buildSync, buildPaint);
  std::printf("%-12s %10.3f %10.3f   (%.2f %% / %.2f %%)\n", "text save", med(&Round::saveSync),
              med(&Round::savePaint), 100 * med(&Round::saveSync) / buildSync,
              100 * med(&Round::savePaint) / buildPaint);
  std::printf("%-12s %10.3f %10.3f   (%.3f %% / %.2f %%)\n", "drag move", med(&Round::dragSync),
              med(&Round::dragPaint), 100 * med(&Round::dragSync) / buildSync,
              100 * med(&Round::dragPaint) / buildPaint);
  return 0;
}
