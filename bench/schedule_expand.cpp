// Expands the repeating events of events.json files over a date range with
// the schedule's range fill-in (WorkspaceControllerScheduleActions::
// ensureRecurringEventsForRange) and prints each generated occurrence as
// "id<TAB>date<TAB>reminderAt", sorted by id. The fill-in's own time goes to
// standard error as "elapsed_us N". The local zone is the process's (TZ).
// Used by bench/schedule_expand.sh beside python3-dateutil.
//
//   schedule_expand RANGE_START RANGE_END EVENTS_JSON...

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/storage/json.h"
#include "core/time/clock.h"
#include "features/schedule/application/workspace_controller_schedule.h"
#include "workspace/workspace_seed.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: schedule_expand RANGE_START RANGE_END EVENTS_JSON...\n");
    return 2;
  }
  const QDate start = QDate::fromString(QString::fromLocal8Bit(argv[1]), Qt::ISODate);
  const QDate end = QDate::fromString(QString::fromLocal8Bit(argv[2]), Qt::ISODate);
  if (!start.isValid() || !end.isValid()) {
    std::fprintf(stderr, "schedule_expand: the range needs two yyyy-MM-dd dates\n");
    return 2;
  }
  std::vector<ScheduleEvent> events;
  for (int i = 3; i < argc; ++i) {
    QFile file(QString::fromLocal8Bit(argv[i]));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "schedule_expand: cannot read %s\n", argv[i]);
      return 1;
    }
    try {
      const Json array = parseJson(QString::fromUtf8(file.readAll()));
      for (const Json& item : array) {
        if (item.is_object()) events.push_back(ScheduleEvent::fromJson(item));
      }
    } catch (const std::exception& error) {
      std::fprintf(stderr, "schedule_expand: %s: %s\n", argv[i], error.what());
      return 1;
    }
  }
  // Before every reminder: none is born delivered, the output is the engine's.
  Clock::setCurrent(std::make_shared<ManualClock>(QDateTime(QDate(1971, 1, 1), QTime(0, 0))));
  const WorkspaceState state = WorkspaceSeed::build().copyWith({.events = makeSharedList(sortScheduleEvents(events))});
  const auto began = std::chrono::steady_clock::now();
  const ScheduleActionResult result = WorkspaceControllerScheduleActions::ensureRecurringEventsForRange(state, start, end);
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count();
  std::vector<const ScheduleEvent*> generated;
  for (const ScheduleEvent& event : *result.state.events) {
    if (event.generated) generated.push_back(&event);
  }
  std::sort(generated.begin(), generated.end(), [](const ScheduleEvent* a, const ScheduleEvent* b) { return a->id < b->id; });
  for (const ScheduleEvent* event : generated) {
    std::printf("%s\t%s\t%s\n", event->id.toUtf8().constData(), event->date.toUtf8().constData(),
                event->reminderAt.toUtf8().constData());
  }
  std::fprintf(stderr, "elapsed_us %lld\n", static_cast<long long>(elapsed));
  return 0;
}
