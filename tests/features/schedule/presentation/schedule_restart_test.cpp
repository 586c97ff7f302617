// Repeating events that last more than a day, through a restart of the
// program on a real data root: the occurrences show and their editors open
// on their own end after the restart, and a save that touched only another module
// leaves events.json as the previous start wrote it.

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/time/clock.h"
#include "features/boards/infrastructure/boards_module_storage.h"
#include "features/schedule/application/workspace_controller_schedule.h"
#include "features/schedule/infrastructure/schedule_module_storage.h"
#include "features/schedule/presentation/schedule_calendar_views.h"
#include "features/schedule/presentation/schedule_dialogs.h"
#include "features/schedule/presentation/schedule_page.h"
#include "features/schedule/presentation/schedule_reminder_center.h"
#include "features/schedule/presentation/schedule_route_session.h"
#include "shell/api/module_registry.h"
#include "support/schedule_test_support.h"
#include "support/shell_test_support.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"

using namespace schedule_test;
using namespace testing_support;
using Actions = WorkspaceControllerScheduleActions;

namespace {

struct Series {
  const char* title;
  const char* repeat;
  const char* date;
  const char* time;
  const char* endDate;
  const char* endTime;
};

// Daily and weekly series of one to two days; in Europe/Berlin the clocks
// go back on 2026-10-25 and forward on 2027-03-28.
const Series kSeries[] = {
    {"周会", "weekly", "2026-12-15", "09:00", "2026-12-16", "10:00"},
    {"轮值", "daily", "2026-11-28", "20:00", "2026-11-29", "21:00"},
    {"巡检", "daily", "2026-10-23", "20:00", "2026-10-25", "21:00"},
    {"值守", "weekly", "2027-03-20", "22:00", "2027-03-21", "23:00"},
    {"夜班", "weekly", "2026-12-18", "22:00", "2026-12-19", "02:00"},
};

struct Occurrence {
  const char* title;
  int number;
  const char* start;
  const char* end;
};

// What each occurrence's editor shows: the master's length laid onto the
// occurrence's own date, across a month's end, a year's end and both
// clock changes; an overnight end keeps its time.
const Occurrence kOccurrences[] = {
    {"周会", 1, "开始：2026-12-22 09:00", "结束：2026-12-23 10:00"},
    {"周会", 2, "开始：2026-12-29 09:00", "结束：2026-12-30 10:00"},
    {"周会", 3, "开始：2027-01-05 09:00", "结束：2027-01-06 10:00"},
    {"轮值", 2, "开始：2026-11-30 20:00", "结束：2026-12-01 21:00"},
    {"轮值", 33, "开始：2026-12-31 20:00", "结束：2027-01-01 21:00"},
    {"巡检", 1, "开始：2026-10-24 20:00", "结束：2026-10-26 21:00"},
    {"巡检", 2, "开始：2026-10-25 20:00", "结束：2026-10-27 21:00"},
    {"巡检", 5, "开始：2026-10-28 20:00", "结束：2026-10-30 21:00"},
    {"值守", 1, "开始：2027-03-27 22:00", "结束：2027-03-28 23:00"},
    {"夜班", 1, "开始：2026-12-25 22:00", "结束：2026-12-26 02:00"},
    {"夜班", 2, "开始：2027-01-01 22:00", "结束：2027-01-02 02:00"},
};

TEST(ScheduleRestart, MultiDayOccurrencesKeepTheirLengthAndAnUntouchedEventsFileStays) {
  ScopedTimeZone berlin("Europe/Berlin");
  auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 10, 1), QTime(8, 0)));
  ScopedClock scopedClock(clock);
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  WorkspaceStore::resetLastRootPath();
  const QString root = dir.file("root");
  WorkspaceStore::configureRoot(root);

  // First start: the series, filled in for every month shown below.
  startOnce(root, [](const WorkspaceState& loaded) {
    WorkspaceState state = loaded.copyWith({.events = makeSharedList<ScheduleEvent>({})});
    for (const Series& series : kSeries) {
      ScheduleEventInput in;
      in.title = QString::fromUtf8(series.title);
      in.repeat = QString::fromLatin1(series.repeat);
      in.date = QString::fromLatin1(series.date);
      in.time = QString::fromLatin1(series.time);
      in.endDate = QString::fromLatin1(series.endDate);
      in.endTime = QString::fromLatin1(series.endTime);
      in.type = QStringLiteral("待办");
      state = Actions::createEvent(state, in).state;
    }
    return Actions::ensureRecurringEventsForRange(state, QDate(2026, 9, 1), QDate(2027, 5, 31)).state;
  });
  const QString eventsFile = ScheduleModuleStorage::eventsFile(root);
  const QByteArray written = readBytes(eventsFile);
  ASSERT_TRUE(written.contains("\"endDate\": \"2026-12-16\""));
  const qint64 writtenAt = mtimeNs(eventsFile);
  ::usleep(20000);

  // The next start reads the root through the real store.
  std::optional<WorkspaceState> loaded;
  {
    WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
    ModuleRegistry::global().installLoadReloaders(controller);
    controller.load();
    ASSERT_TRUE(waitUntil([&] { return controller.loadSucceeded() && !controller.deferredLoadPending(); }));
    loaded = controller.state().copyWith({.route = WorkspaceRoute::schedule});
  }
  QHash<QString, QString> masters;
  for (const ScheduleEvent& e : *loaded->events) {
    if (!e.generated) masters.insert(e.title, e.id);
  }
  ASSERT_EQ(masters.size(), static_cast<qsizetype>(std::size(kSeries)));
  ShellHarness harness(*loaded, nullptr, std::make_shared<StoreStateGateway>(root));
  auto prompts = std::make_shared<FakeSchedulePrompts>();
  ScheduleRouteSession* session = ScheduleRouteSession::of(harness.shell());
  ASSERT_NE(session, nullptr);
  session->setPrompts(prompts);
  ScheduleReminderCenter::of(harness.shell())->setSender(
      [](const QString&, const QString&, const QString&) { return QtFuture::makeReadyFuture(true); });
  harness.shell().show();
  const auto settle = [&] {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    harness.controller().persistChain().waitForFinished();
  };
  settle();

  // A double click on each occurrence opens its editor on its own end.
  for (const Occurrence& o : kOccurrences) {
    const QString id = masters.value(QString::fromUtf8(o.title)) + QStringLiteral("-r") + QString::number(o.number);
    const ScheduleEvent* event = find(harness.state(), id);
    ASSERT_NE(event, nullptr) << id.toStdString();
    const QDate date = *scheduleDateFromString(event->date);
    session->setSelectedDate(date);
    settle();
    auto* page = qobject_cast<SchedulePage*>(harness.shell().currentRouteContent());
    ASSERT_NE(page, nullptr);
    ScheduleEventPreview* preview = nullptr;
    for (ScheduleEventPreview* candidate : page->monthGrid()->cellFor(date)->previews()) {
      if (candidate->event().id == id) preview = candidate;
    }
    ASSERT_NE(preview, nullptr) << id.toStdString();
    // The calendar shows the same span.
    const QString start = QString::fromUtf8(o.start).mid(3);
    const QString end = QString::fromUtf8(o.end).mid(3);
    EXPECT_EQ(scheduleEventTimeLabel(preview->event()), start + " - " + end) << id.toStdString();
    prompts->editorRequests.clear();
    QTest::mouseDClick(preview, Qt::LeftButton);
    ASSERT_EQ(prompts->editorRequests.size(), 1u) << id.toStdString();
    ScheduleEventEditorDialog editor(prompts->editorRequests[0], prompts, page);
    EXPECT_EQ(editor.startButton()->text(), QString::fromUtf8(o.start)) << id.toStdString();
    EXPECT_EQ(editor.endButton()->text(), QString::fromUtf8(o.end)) << id.toStdString();
  }

  // A save that touched only a board leaves events.json as it was.
  std::vector<TaskWorkspace> workspaces = *harness.state().workspaces;
  ASSERT_FALSE(workspaces.empty());
  ASSERT_FALSE(workspaces.front().boards.empty());
  workspaces.front().boards.front().name = QStringLiteral("改过的看板");
  harness.controller().apply(harness.state().copyWith({.workspaces = makeSharedList(std::move(workspaces))}));
  settle();
  EXPECT_EQ(BoardsModuleStorage::read(root).front().boards.front().name, "改过的看板");
  EXPECT_EQ(readBytes(eventsFile), written);
  EXPECT_EQ(mtimeNs(eventsFile), writtenAt);
}

}  // namespace
