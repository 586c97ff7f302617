// The program on a data root, driven from inside for bench/full_workspace.sh.
// It starts the way vantry does (the host's window, channels and title bar,
// then the application entry ombrix_app_main, which builds the bootstrap,
// the real shell and its modules on the store) and differs only in loading
// the application library by linking instead of by QLibrary. The root is
// the one launcher.json of the current profile names (the script sets HOME
// and XDG_CONFIG_HOME). Every step ends at the settled screen: the step's
// condition holds and the UI thread went quiet (UiSettleWatch, the rule of
// the program's own settled-screen marker); the time reported is the moment
// it went quiet. Clicks are mouse clicks on the real widgets (QTest).
//
//   bench_full_workspace open ROUTE   the first screen settles, then a click
//       on ROUTE's rail button (boards, schedule, navigator, stickies...):
//       "open_ms T frame_ms F widgets W": T to the settled screen, F to the
//       end of the first frame that showed the page (the settled screen
//       comes later when answers of work the click started reach the UI
//       thread: the route's save, the navigator's icon fetches), W widgets
//       under the opened page; "ui_cpu_ms C": the UI thread's CPU time from
//       the click to the settled screen (less moved by a busy machine)
//   bench_full_workspace memory   the first screen settles ("rss_first_kb"),
//       then boards, schedule, navigator and stickies are opened one after
//       another: "rss_first_kb A rss_routes_kb B hwm_kb C", then where the
//       resident pages are (anon_kb, file_kb, shmem_kb) and the heap's
//       pages in use and held free (heap_used_kb, heap_free_kb; mallinfo2)
//   bench_full_workspace read   no window: the state read of the load as the
//       program runs it (WorkspaceController::load on the store with every
//       module's load reloads, the deferred notes scan included), for
//       profilers: "load_ms L all_reads_ms A heap_used_kb U heap_free_kb F"
//   bench_full_workspace save   boards opened and every persist ended, then a
//       click on another board's card (the selection is stored, so the state
//       persists): the CPU time of every thread but the UI thread from the
//       click until the persist ended and the screen settled, and of the UI
//       thread: "background_cpu_ms B ui_cpu_ms U"
//
// Every mode also prints "first_screen_ms F" (from main to the first
// settled screen; not comparable with bench/startup.sh, which measures
// from exec). With FULL_WORKSPACE_EXIT_NOW=1 the process ends with _exit
// right after printing (heaptrack then counts what was still held). With
// FULL_WORKSPACE_TRACE=MS every event the UI thread took at least MS
// milliseconds over is written to standard error ("trace START_MS TOOK_MS
// CPU_MS TYPE RECEIVER_CLASS OBJECT_NAME", START from main, CPU the UI
// thread's processor time in it), outermost events only: where the UI
// thread's time goes, phase by phase, and how much of it was waiting.

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QMainWindow>
#include <QMetaEnum>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

#include "core/diagnostics/ui_settle_watch.h"
#include "core/platform/host_services.h"
#include "core/platform/method_channel.h"
#include "core/time/date_time_format.h"
#include "features/boards/application/workspace_controller_boards.h"
#include "features/boards/presentation/boards_page.h"
#include "features/navigation/application/navigation_queries.h"
#include "features/navigation/application/workspace_controller_navigation.h"
#include "features/notes/presentation/notes_explorer_actions.h"
#include "features/passwords/application/workspace_controller_passwords.h"
#include "features/passwords/presentation/passwords_entries_page.h"
#include "features/passwords/presentation/passwords_page.h"
#include "features/passwords/presentation/passwords_route_session.h"
#include "features/resources/application/workspace_controller_resources.h"
#include "features/schedule/application/workspace_controller_schedule.h"
#include "features/schedule/presentation/schedule_route_session.h"
#include "features/stickies/application/workspace_controller_stickies.h"
#include "features/notes/infrastructure/notes_scan_index.h"
#include "host/host_application.h"
#include "host/host_channels.h"
#include "host/title_bar_theme.h"
#include "shell/app_modules.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/desktop_app.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/navigation_rail_pane.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"

namespace {

using Clock = UiSettleWatch::Clock;

class Host final : public HostServices {
 public:
  Host(HostApplication& app, QMainWindow& window, MethodChannelRegistry& channels)
      : app_(app), window_(window), channels_(channels) {}
  QMainWindow* mainWindow() override { return &window_; }
  QStringList arguments() const override { return {}; }
  void setUncaughtErrorHandler(std::function<bool(const std::exception_ptr&)> handler) override {
    app_.setUncaughtErrorHandler(std::move(handler));
  }
  MethodChannelRegistry* methodChannels() override { return &channels_; }

 private:
  HostApplication& app_;
  QMainWindow& window_;
  MethodChannelRegistry& channels_;
};

// Settles once `ready` holds and `target()` (or a widget inside it) has
// been painted since the watch was made. Also notes when the event loop
// was next about to wait after that first paint: the end of the first
// frame that showed the target.
class PaintedSettle final : public UiSettleWatch {
 public:
  PaintedSettle(std::function<QWidget*()> target, std::function<bool()> ready, Settled settled)
      : UiSettleWatch([this] { return painted_ && ready_(); }, std::move(settled)),
        target_(std::move(target)),
        ready_(std::move(ready)) {}
  Clock::time_point firstFrameEnd() const { return firstFrameEnd_; }

 protected:
  void observe(QObject* watched, QEvent* event) override {
    if (painted_ || event->type() != QEvent::Paint || !watched->isWidgetType()) return;
    QWidget* target = target_();
    auto* widget = static_cast<QWidget*>(watched);
    if (!target || (widget != target && !target->isAncestorOf(widget))) return;
    painted_ = true;
    auto* dispatcher = QAbstractEventDispatcher::instance(thread());
    frameEnd_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      firstFrameEnd_ = Clock::now();
      disconnect(frameEnd_);
    });
  }

 private:
  std::function<QWidget*()> target_;
  std::function<bool()> ready_;
  bool painted_ = false;
  QMetaObject::Connection frameEnd_;
  Clock::time_point firstFrameEnd_;
};

// Processor time in milliseconds: of the process (RUSAGE_SELF) or of the
// calling thread (RUSAGE_THREAD).
double cpuMs(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The host's application object, timing the outermost events when asked.
class TracingApplication final : public HostApplication {
 public:
  TracingApplication(int& argc, char** argv, Clock::time_point start) : HostApplication(argc, argv), start_(start) {
    bool ok = false;
    const double ms = qEnvironmentVariable("FULL_WORKSPACE_TRACE").toDouble(&ok);
    if (ok) threshold_ = ms;
  }
  // Called after every outermost event until it holds once: the moment
  // it first held is kept (the first screen's data all in).
  std::function<bool()> dataIn;
  Clock::time_point dataInAt;
  // The longest outermost event of the UI thread since the last reset, and
  // what it was (its type and receiver's class).
  double longestEventMs = 0;
  QString longestEvent;
  void resetLongestEvent() {
    longestEventMs = 0;
    longestEvent.clear();
  }

  // Events of other threads (the network's, the pools') pass untimed: only
  // the UI thread's are traced, and only it may look at the shell.
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_ > 0 || QThread::currentThread() != thread()) return HostApplication::notify(receiver, event);
    const bool result = traced(receiver, event);
    if (dataIn && dataInAt == Clock::time_point() && dataIn()) dataInAt = Clock::now();
    return result;
  }

 private:
  bool traced(QObject* receiver, QEvent* event) {
    if (threshold_ < 0) {
      const Clock::time_point begin = Clock::now();
      const int type = event->type();
      const char* className = receiver->metaObject()->className();
      ++depth_;
      const bool result = HostApplication::notify(receiver, event);
      --depth_;
      const double took = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      if (took > longestEventMs) {
        longestEventMs = took;
        const char* typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
        // The receiver may be gone (a deferred delete).
        longestEvent = QString::fromLatin1(typeName ? typeName : "?") + QLatin1Char('/') + QLatin1String(className);
      }
      return result;
    }
    const Clock::time_point begin = Clock::now();
    const double cpuBegin = cpuMs(RUSAGE_THREAD);
    const int type = event->type();
    const char* className = receiver->metaObject()->className();
    const QString name = receiver->objectName();
    ++depth_;
    const bool result = HostApplication::notify(receiver, event);
    --depth_;
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    if (took >= threshold_) {
      const char* typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
      std::fprintf(stderr, "trace %.1f %.1f %.1f %s %s %s\n",
                   std::chrono::duration<double, std::milli>(begin - start_).count(), took,
                   cpuMs(RUSAGE_THREAD) - cpuBegin, typeName ? typeName : "?", className,
                   name.isEmpty() ? "-" : qPrintable(name));
    }
    return result;
  }

  Clock::time_point start_;
  double threshold_ = -1;
  int depth_ = 0;
};

long statusKib(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  const std::size_t length = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, length) == 0 && line[length] == ':') {
      value = std::strtol(line + length + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return value;
}

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::optional<WorkspaceRoute> routeNamed(const QString& name) {
  for (const WorkspaceRoute route : primaryWorkspaceRoutes()) {
    if (workspaceRouteName(route) == name) return route;
  }
  return std::nullopt;
}

class Driver {
 public:
  Driver(OmbrixBootstrap* bootstrap, Clock::time_point mainStart) : bootstrap_(bootstrap), mainStart_(mainStart) {}

  DesktopShellState* shell() const { return qobject_cast<DesktopShellState*>(bootstrap_->shell()); }
  WorkspaceController& controller() const { return *bootstrap_->controller(); }

  // The first screen: the program's own rule for its settled-screen marker.
  // Whether the first screen's data is all in: the shell shown, the load
  // done and every deferred read (the notes scan) merged.
  bool dataIn() const {
    const WorkspaceController* c = bootstrap_->controller();
    return bootstrap_->stage() == BootstrapStage::ready && shell() && c && c->loadSucceeded() &&
           !c->deferredLoadPending();
  }

  // Prints the settled first screen and, beside it, the end of the event
  // after which its data was all in (the settled moment also waits for
  // late answers, such as the keyring's to the passwords page).
  void firstScreen(TracingApplication& app, std::function<void()> next) {
    app.dataIn = [this] { return dataIn(); };
    new PaintedSettle([this] { return bootstrap_->shell(); }, [this] { return dataIn(); },
                      [this, &app, next](Clock::time_point at) {
                        std::printf("first_screen_ms %.1f first_data_ms %.1f\n", msBetween(mainStart_, at),
                                    msBetween(mainStart_, app.dataInAt));
                        next();
                      });
  }

  // Clicks the route's rail button; `done` gets the click's moment, the end
  // of the first frame that showed the page and the settled moment.
  using Opened = std::function<void(Clock::time_point click, Clock::time_point frame, Clock::time_point settled)>;
  void openRoute(WorkspaceRoute route, Opened done, bool waitForPersists = false) {
    RailButton* button = shell()->rail()->buttonFor(route);
    if (!button) fail("no rail button for " + workspaceRouteName(route));
    const Clock::time_point click = Clock::now();
    auto watch = std::make_shared<PaintedSettle*>(nullptr);
    *watch = new PaintedSettle([this] { return shell() ? shell()->currentRouteContent() : nullptr; },
                               [this, route, waitForPersists] {
                                 return controller().state().route == route &&
                                        (!waitForPersists || controller().persistChain().isFinished());
                               },
                               [click, done, watch](Clock::time_point at) { done(click, (*watch)->firstFrameEnd(), at); });
    // The pointer rests where the click is, as a user's would: a page
    // that appears under a pointer left elsewhere would see it enter.
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    QTest::mouseClick(button, Qt::LeftButton);
  }

  void openRoutes(std::vector<WorkspaceRoute> routes, std::function<void()> done) {
    if (routes.empty()) {
      done();
      return;
    }
    const WorkspaceRoute route = routes.front();
    routes.erase(routes.begin());
    openRoute(route, [this, routes, done](Clock::time_point, Clock::time_point, Clock::time_point) {
      openRoutes(routes, done);
    });
  }

  void selectAnotherBoard(std::function<void()> done) {
    const QString active = controller().state().activeBoardId;
    BoardCardWidget* card = nullptr;
    for (BoardCardWidget* candidate : shell()->currentRouteContent()->findChildren<BoardCardWidget*>()) {
      if (candidate->isVisible() && candidate->model().board->id != active) {
        card = candidate;
        break;
      }
    }
    if (!card) fail("no other board card on the boards page");
    const QString target = card->model().board->id;
    const double processBefore = cpuMs(RUSAGE_SELF);
    const double uiBefore = cpuMs(RUSAGE_THREAD);
    new PaintedSettle([this] { return shell() ? shell()->currentRouteContent() : nullptr; },
                      [this, target] {
                        return controller().state().activeBoardId == target &&
                               controller().persistChain().isFinished();
                      },
                      [processBefore, uiBefore, done](Clock::time_point) {
                        const double ui = cpuMs(RUSAGE_THREAD) - uiBefore;
                        const double all = cpuMs(RUSAGE_SELF) - processBefore;
                        std::printf("background_cpu_ms %.2f ui_cpu_ms %.2f\n", all - ui, ui);
                        done();
                      });
    QTest::mouseClick(card, Qt::LeftButton);
  }

  // --- the ten times benchmark's steps (modes "route" and "every") ---

  // Starts a step's work; the step ends at the settled screen once `ready`
  // holds. Prints "NAME_ms T NAME_cpu_ms C" (the UI thread's processor time
  // from the start to the settled screen). No `ready` (the route has no such
  // step): nothing printed.
  void timedStep(const char* name, const std::function<std::function<bool()>()>& start, std::function<void()> next) {
    const double cpuBefore = cpuMs(RUSAGE_THREAD);
    const Clock::time_point begin = Clock::now();
    std::function<bool()> ready = start();
    if (!ready) {
      next();
      return;
    }
    new UiSettleWatch(ready, [name, begin, cpuBefore, next](Clock::time_point at) {
      std::printf("%s_ms %.1f %s_cpu_ms %.1f ", name, msBetween(begin, at), name, cpuMs(RUSAGE_THREAD) - cpuBefore);
      next();
    });
  }

  // The common edit of a route, through the action its page calls: a task
  // moved in its board, an event dropped on the next day, a note renamed, a
  // link moved down in its category (the tile menu's "下移"), a sticky
  // moved, an entry's notes edited, a host's note edited.
  std::function<bool()> startEdit(WorkspaceRoute route) {
    WorkspaceController& c = controller();
    const WorkspaceState& state = c.state();
    const auto settledOnce = [] { return true; };
    switch (route) {
      case WorkspaceRoute::boards:
        for (const TaskWorkspace& ws : *state.workspaces) {
          for (const TaskBoard& board : ws.boards) {
            if (board.id != state.activeBoardId || board.tasks.size() < 3) continue;
            WorkspaceControllerBoardsActions::apply(
                c, WorkspaceControllerBoardsActions::moveTask(state, ws.id, board.id, board.id, 2,
                                                              board.tasks.front().id));
            return settledOnce;
          }
        }
        fail(QStringLiteral("no task to move on the active board"));
      case WorkspaceRoute::schedule: {
        const QDate today = QDate::currentDate();
        const ScheduleEvent* chosen = nullptr;
        for (const ScheduleEvent& e : *state.events) {
          if (!e.seriesId.isEmpty()) continue;
          if (!chosen) chosen = &e;
          if (e.date == formatTaskDate(today)) {
            chosen = &e;
            break;
          }
        }
        if (!chosen) fail(QStringLiteral("no single event to move"));
        // What a drop on the next day's month cell calls: the move is built
        // off the UI thread and settled once it is in place.
        ScheduleRouteSession* session = ScheduleRouteSession::of(*shell());
        session->handleScheduleEventDrop(chosen->id, QDate::currentDate().addDays(1));
        return [session] { return !session->eventEditsPending(); };
      }
      case WorkspaceRoute::notes: {
        for (const NoteEntry& note : *state.notes) {
          if (note.kind != NoteEntryKind::nativeNote) continue;
          auto* actions = new NotesExplorerActions(&c, &c);
          QFuture<NotesActionResult> done = actions->renameNote(note.id, note.title + QStringLiteral(" 改"));
          return [done] { return done.isFinished(); };
        }
        fail(QStringLiteral("no note to rename"));
      }
      case WorkspaceRoute::navigator: {
        const std::optional<NavSpace> space = currentNavSpace(state);
        for (const NavCategory& category : *state.navCategories) {
          if (!space || !space->categoryIds.contains(category.id) || category.items.size() < 2) continue;
          auto* actions = new WorkspaceControllerNavigationActions(&c, &c);
          QFuture<void> done = actions->moveNavItem(category.id, 1, category.items.front().id);
          return [done] { return done.isFinished(); };
        }
        fail(QStringLiteral("no link to move in the current space"));
      }
      case WorkspaceRoute::stickies: {
        if (state.stickyNotes->empty()) return {};
        const StickyNote& note = state.stickyNotes->front();
        WorkspaceControllerStickiesActions::apply(
            c, WorkspaceControllerStickiesActions::moveStickyNote(state, note.id, note.x + 24, note.y + 24));
        return settledOnce;
      }
      case WorkspaceRoute::passwords: {
        if (state.passwordEntries->empty()) fail(QStringLiteral("no password entry to edit (is the vault unlocked?)"));
        const PasswordEntry& e = state.passwordEntries->front();
        WorkspaceControllerPasswordsActions::apply(
            c, WorkspaceControllerPasswordsActions::updatePasswordEntry(state, e.account, e.id, e.favorite,
                                                                        e.notes + QStringLiteral(" 改"), e.password,
                                                                        e.tags, e.title, e.vaultId, e.website));
        return settledOnce;
      }
      case WorkspaceRoute::resources: {
        if (state.resourceHosts->empty()) return {};
        ResourceHost host = state.resourceHosts->front();
        host.note += QStringLiteral(" 改");
        WorkspaceControllerResources actions(c);
        if (const std::optional<QString> refused = actions.updateHostNow(host.id, host)) fail(*refused);
        return settledOnce;
      }
      default:
        return {};
    }
  }

  // Types "12" into the page's search field (the first visible field whose
  // hint says "搜索"); no field: no step. One key an event, as a keyboard
  // delivers them: "1" now, "2" from the event loop after it.
  std::function<bool()> startSearch() {
    QWidget* page = shell()->currentRouteContent();
    for (QLineEdit* field : page->findChildren<QLineEdit*>()) {
      if (!field->isVisible() || !field->placeholderText().contains(QStringLiteral("搜索"))) continue;
      auto typed = std::make_shared<bool>(false);
      QTest::keyClick(field, '1');
      QTimer::singleShot(0, field, [field, typed] {
        QTest::keyClick(field, '2');
        *typed = true;
      });
      return [typed] { return *typed; };
    }
    return {};
  }

  // The passwords route: the unlock the gate's "解锁密码模块" runs with the
  // password its dialog takes, then the route's status check, until the
  // entries page shows. (The gate's own flow also offers the password to
  // the system keyring, whose prompt waits for a person in a bare session.)
  std::function<bool()> startUnlock() {
    auto* page = qobject_cast<PasswordsPage*>(shell()->currentRouteContent());
    auto* session = shell()->findChild<PasswordsRouteSession*>();
    if (!page || !session) fail(QStringLiteral("the passwords route shows no passwords page"));
    QPointer<PasswordsRouteSession> guardSession = session;
    WorkspaceControllerPasswordsActions::unlockPasswordModule(controller(), QStringLiteral("bench master password"))
        .then(session, [guardSession](QFuture<bool> done) {
          if (!done.result()) fail(QStringLiteral("the vault did not unlock"));
          if (guardSession) guardSession->refreshStatus();
        });
    QPointer<PasswordsPage> guard = page;
    return [guard] { return guard && guard->currentView() == static_cast<QWidget*>(guard->entriesPage()); };
  }

  [[noreturn]] static void fail(const QString& why) {
    std::fprintf(stderr, "bench_full_workspace: %s\n", qPrintable(why));
    std::_Exit(1);
  }

 private:
  QPointer<OmbrixBootstrap> bootstrap_;
  Clock::time_point mainStart_;
};

// The load alone, off any window: the controller's read on the store and
// the modules' reloads, as the bootstrap starts them.
int readOnly() {
  registerAppModules(ModuleRegistry::global());
  // As the program's entry does.
  NotesScanIndex::setFolder(NotesScanIndex::defaultFolder());
  const std::optional<QString> root = WorkspaceStore::validConfiguredRootPath();
  if (!root) Driver::fail(QStringLiteral("no valid root configured"));
  WorkspaceController controller(std::make_shared<StoreStateGateway>(*root));
  ModuleRegistry::global().installLoadReloaders(controller);
  const Clock::time_point start = Clock::now();
  Clock::time_point loaded;
  QEventLoop loop;
  auto quitWhenDone = [&] {
    if (loaded != Clock::time_point() && !controller.deferredLoadPending()) loop.quit();
  };
  QObject::connect(&controller, &WorkspaceController::changed, &loop, quitWhenDone);
  controller.load().then(&controller, [&] {
    loaded = Clock::now();
    quitWhenDone();
  });
  loop.exec();
  if (!controller.loadSucceeded()) Driver::fail(QStringLiteral("the load failed"));
  const struct mallinfo2 heap = mallinfo2();
  std::printf("load_ms %.1f all_reads_ms %.1f heap_used_kb %zu heap_free_kb %zu\n", msBetween(start, loaded),
              msBetween(start, Clock::now()), (heap.uordblks + heap.hblkhd) / 1024, heap.fordblks / 1024);
  std::fflush(stdout);
  // For heap profilers: what the load keeps shows as not freed.
  if (qEnvironmentVariable("FULL_WORKSPACE_EXIT_NOW") == QLatin1String("1")) std::_Exit(0);
  return 0;
}

void finish() {
  std::fflush(stdout);
  if (qEnvironmentVariable("FULL_WORKSPACE_EXIT_NOW") == QLatin1String("1")) std::_Exit(0);
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point mainStart = Clock::now();
  TracingApplication app(argc, argv, mainStart);
  QApplication::setApplicationName(QStringLiteral("Orvelle"));
  QApplication::setApplicationVersion(QStringLiteral(ORVELLE_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("ombrix"));
  const QStringList args = app.arguments();
  const QString mode = args.value(1);
  std::optional<WorkspaceRoute> route;
  if (mode == QLatin1String("open") || mode == QLatin1String("route")) route = routeNamed(args.value(2));
  if (mode == QLatin1String("read")) return readOnly();
  if (((mode != QLatin1String("open") && mode != QLatin1String("route")) || !route) &&
      mode != QLatin1String("memory") && mode != QLatin1String("every") && mode != QLatin1String("save")) {
    std::fprintf(stderr, "usage: bench_full_workspace open ROUTE | route ROUTE | memory | every | save | read\n");
    return 2;
  }

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Orvelle"));
  window.setGeometry(10, 10, 1280, 720);
  MethodChannelRegistry channels;
  registerHostChannels(channels, systemHostServices(&window));
  TitleBarTheme titleBar(&window);
  titleBar.apply();
  Host host(app, window, channels);
  if (ombrix_app_main(&host) != 0) Driver::fail(QStringLiteral("the application failed to start"));
  auto* bootstrap = qobject_cast<OmbrixBootstrap*>(window.centralWidget());
  if (!bootstrap) Driver::fail(QStringLiteral("no bootstrap in the window"));
  window.ensurePolished();
  if (window.layout()) window.layout()->activate();
  window.show();

  Driver driver(bootstrap, mainStart);
  driver.firstScreen(app, [&] {
    if (!driver.shell()) Driver::fail(QStringLiteral("the root did not open (check launcher.json)"));
    if (mode == QLatin1String("open")) {
      const double uiBefore = cpuMs(RUSAGE_THREAD);
      driver.openRoute(*route, [&, uiBefore](Clock::time_point click, Clock::time_point frame, Clock::time_point at) {
        QWidget* page = driver.shell()->currentRouteContent();
        std::printf("open_ms %.1f frame_ms %.1f widgets %lld ui_cpu_ms %.2f\n", msBetween(click, at),
                    msBetween(click, frame), static_cast<long long>(page->findChildren<QWidget*>().size()),
                    cpuMs(RUSAGE_THREAD) - uiBefore);
        finish();
      });
    } else if (mode == QLatin1String("route")) {
      // Open (the click on the rail to the settled screen), for the
      // passwords route the unlock, then the edit and the search; the
      // longest UI-thread event from the click on.
      std::printf("start_stall_ms %.1f ", app.longestEventMs);
      const auto openAndStep = [&] {
        app.resetLongestEvent();
        const double uiBefore = cpuMs(RUSAGE_THREAD);
        driver.openRoute(*route, [&, uiBefore](Clock::time_point click, Clock::time_point frame, Clock::time_point at) {
          std::printf("open_ms %.1f frame_ms %.1f open_cpu_ms %.1f ", msBetween(click, at), msBetween(click, frame),
                      cpuMs(RUSAGE_THREAD) - uiBefore);
          const auto editAndSearch = [&] {
            driver.timedStep("edit", [&] { return driver.startEdit(*route); }, [&] {
              driver.timedStep("search", [&] { return driver.startSearch(); }, [&] {
                std::printf("stall_ms %.1f rss_kb %ld\n", app.longestEventMs, statusKib("VmRSS"));
                std::fprintf(stderr, "longest event: %s\n", qPrintable(app.longestEvent));
                finish();
              });
            });
          };
          if (*route == WorkspaceRoute::passwords) {
            driver.timedStep("unlock", [&] { return driver.startUnlock(); }, editAndSearch);
          } else {
            editAndSearch();
          }
        });
      };
      // The first screen is the overview: its open is timed coming back
      // from the boards.
      if (*route == driver.controller().state().route) {
        driver.openRoutes({WorkspaceRoute::boards}, openAndStep);
      } else {
        openAndStep();
      }
    } else if (mode == QLatin1String("every")) {
      // Every data route opened, the vault unlocked: the resident memory.
      std::printf("start_stall_ms %.1f ", app.longestEventMs);
      const long first = statusKib("VmRSS");
      {
        const struct mallinfo2 heap = mallinfo2();
        std::printf("first_heap_used_kb %zu first_heap_free_kb %zu first_anon_kb %ld ",
                    (heap.uordblks + heap.hblkhd) / 1024, heap.fordblks / 1024, statusKib("RssAnon"));
      }
      // The heap's figures walk every arena (tens of milliseconds at ten
      // times the workspace): the routes are opened from an event of their
      // own, and the longest event is counted from there, so that the walk
      // is not taken for the first route's open.
      QTimer::singleShot(0, &app, [&, first] {
        app.resetLongestEvent();
        driver.openRoutes(
            {WorkspaceRoute::boards, WorkspaceRoute::notes, WorkspaceRoute::stickies, WorkspaceRoute::schedule,
             WorkspaceRoute::navigator, WorkspaceRoute::resources, WorkspaceRoute::passwords},
            [&, first] {
              driver.timedStep(
                  "unlock", [&] { return driver.startUnlock(); },
                  [&, first] {
                    driver.openRoutes({WorkspaceRoute::overview}, [&, first] {
                      const struct mallinfo2 heap = mallinfo2();
                      std::printf(
                          "rss_first_kb %ld rss_every_kb %ld hwm_kb %ld heap_used_kb %zu heap_free_kb %zu "
                          "anon_kb %ld file_kb %ld stall_ms %.1f\n",
                          first, statusKib("VmRSS"), statusKib("VmHWM"), (heap.uordblks + heap.hblkhd) / 1024,
                          heap.fordblks / 1024, statusKib("RssAnon"), statusKib("RssFile"), app.longestEventMs);
                      std::fprintf(stderr, "longest event: %s\n", qPrintable(app.longestEvent));
                      finish();
                    });
                  });
            });
      });
    } else if (mode == QLatin1String("memory")) {
      const long first = statusKib("VmRSS");
      driver.openRoutes(
          {WorkspaceRoute::boards, WorkspaceRoute::schedule, WorkspaceRoute::navigator, WorkspaceRoute::stickies},
          [first] {
            // Where the resident pages are: anonymous (the heap and
            // thread stacks), files (libraries, fonts), shared (X
            // images); and the heap's pages in use and held free.
            const struct mallinfo2 heap = mallinfo2();
            std::printf(
                "rss_first_kb %ld rss_routes_kb %ld hwm_kb %ld anon_kb %ld file_kb %ld shmem_kb %ld "
                "heap_used_kb %zu heap_free_kb %zu\n",
                first, statusKib("VmRSS"), statusKib("VmHWM"), statusKib("RssAnon"), statusKib("RssFile"),
                statusKib("RssShmem"), (heap.uordblks + heap.hblkhd) / 1024, heap.fordblks / 1024);
            finish();
          });
    } else {
      driver.openRoute(
          WorkspaceRoute::boards,
          [&](Clock::time_point, Clock::time_point, Clock::time_point) { driver.selectAnotherBoard(finish); },
          /*waitForPersists=*/true);
    }
  });
  return app.exec();
}
