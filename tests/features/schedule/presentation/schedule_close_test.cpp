// The schedule's move and done tick are built off the UI thread and put in
// place when the worker answers. A window closed right after the gesture,
// before that answer, still writes them: the program's last save holds the
// moved and ticked events.

#include <QCoreApplication>
#include <QMimeData>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

#include "core/storage/json.h"
#include "core/time/clock.h"
#include "features/schedule/application/workspace_controller_schedule.h"
#include "features/schedule/infrastructure/schedule_module_storage.h"
#include "features/schedule/presentation/schedule_calendar_views.h"
#include "features/schedule/presentation/schedule_page.h"
#include "features/schedule/presentation/schedule_route_session.h"
#include "shell/frame/navigation_rail_pane.h"
#include "support/program_support.h"
#include "support/schedule_test_support.h"

using namespace schedule_test;
using namespace testing_support;
using Actions = WorkspaceControllerScheduleActions;

namespace {

// The stored event of this title: its date and whether it is done.
std::string storedDay(const QString& root, const QString& title) {
  const Json events = Json::parse(readBytes(ScheduleModuleStorage::eventsFile(root)).toStdString());
  for (const Json& event : events) {
    if (event.value("title", std::string()) == title.toStdString()) {
      return event.value("date", std::string()) + (event.value("done", false) ? " done" : "");
    }
  }
  return "-";
}

}  // namespace

TEST(ScheduleClose, AMoveAndATickMadeJustBeforeTheWindowClosesAreWritten) {
  auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2025, 1, 6), QTime(10, 0)));
  ScopedClock scopedClock(clock);
  ProgramUnderTest program;
  const QString root = program.dir.file("root");
  WorkspaceStore::configureRoot(root);
  program.open();
  ASSERT_TRUE(waitUntil([&] {
    return program.showsWorkspace() && !program.shell()->controller().deferredLoadPending();
  }));
  WorkspaceController& controller = program.shell()->controller();
  WorkspaceState state = controller.state();
  for (const char* title : {"甲", "乙"}) {
    ScheduleEventInput in;
    in.title = QString::fromUtf8(title);
    in.date = QStringLiteral("2025-01-07");
    in.time = QStringLiteral("09:00");
    in.endTime = QStringLiteral("10:00");
    in.type = QStringLiteral("待办");
    state = Actions::createEvent(state, in).state;
  }
  controller.apply(state, ApplyMode::notifyAndPersist);
  controller.persistChain().waitForFinished();
  QString first, second;
  for (const ScheduleEvent& event : *controller.state().events) {
    if (event.title == QStringLiteral("甲")) first = event.id;
    if (event.title == QStringLiteral("乙")) second = event.id;
  }

  QTest::mouseClick(program.shell()->rail()->buttonFor(WorkspaceRoute::schedule), Qt::LeftButton);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  auto* page = qobject_cast<SchedulePage*>(program.shell()->currentRouteContent());
  ASSERT_NE(page, nullptr);
  ScheduleRouteSession* session = ScheduleRouteSession::of(*program.shell());
  auto prompts = std::make_shared<FakeSchedulePrompts>();
  session->setPrompts(prompts);

  // 甲 dragged onto the 9th, then 乙 ticked from its menu, and the window
  // closes before either answer came back: the workers that build them are
  // held until a moment after the close began (so a close that waited for
  // them would still end).
  QThreadPool* pool = QThreadPool::globalInstance();
  const int held = pool->maxThreadCount();
  QSemaphore started, gate;
  for (int i = 0; i < held; ++i) {
    pool->start([&] {
      started.release();
      gate.acquire();
    });
  }
  ASSERT_TRUE(started.tryAcquire(held, 10000));
  QMimeData mime;
  mime.setData(kScheduleEventMimeType, first.toUtf8());
  ScheduleDayCell* target = page->monthGrid()->cellFor(QDate(2025, 1, 9));
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  ScheduleEventPreview* preview = nullptr;
  for (auto* each : page->monthGrid()->cellFor(QDate(2025, 1, 7))->previews()) {
    if (each->objectName() == "schedule-preview-" + second) preview = each;
  }
  ASSERT_NE(preview, nullptr);
  prompts->menuAnswer = QStringLiteral("complete");
  preview->requestMenu();
  const bool pending = session->eventEditsPending();
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    gate.release(held);
  });
  program.close();
  release.join();
  pool->waitForDone(10000);
  EXPECT_TRUE(pending);

  EXPECT_EQ(storedDay(root, QStringLiteral("甲")), "2025-01-09");
  EXPECT_EQ(storedDay(root, QStringLiteral("乙")), "2025-01-07 done");
}
