/*
 * Describes the schedule feature to the shell as plain data plus callbacks: one route with a page
 * and a pane, a quick-create tile, a timed scan, lifecycle hooks and two named commands. The
 * callbacks capture nothing; those that act on the feature look up the route session or the
 * reminder center through the ShellContext passed in, so the descriptor holds no pointer to
 * either. Page, pane, tile, flush and commands go to the session, while timer, notification tap
 * and teardown go to the reminder center.
 */
#include "features/schedule/presentation/schedule_module.h"

#include "core/time/clock.h"
#include "features/schedule/domain/schedule_event.h"
#include "features/schedule/presentation/schedule_categories_pane.h"
#include "features/schedule/presentation/schedule_page.h"
#include "features/schedule/presentation/schedule_reminder_center.h"
#include "features/schedule/presentation/schedule_route_session.h"
#include "shell/api/shell_context.h"

ModuleDescriptor scheduleModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("schedule");
  RouteDescriptor route;
  route.route = WorkspaceRoute::schedule;
  route.hasPane = true;
  route.page = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return ScheduleRouteSession::of(shell)->buildPage(parent);
  };
  route.pane = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return ScheduleRouteSession::of(shell)->buildCategoriesPane(parent);
  };
  module.routes.push_back(route);
  module.quickCreateTiles.push_back(
      {5, QString::fromUtf16(u"\u25A6"), QStringLiteral("新建日程"),
       [](const WorkspaceState&) { return QStringLiteral("默认从今天开始"); },
       [](ShellContext& shell, QWidget* context, const WorkspaceState&) {
         ScheduleRouteSession* session = ScheduleRouteSession::of(shell);
         session->promptCreateScheduleEvent(context, session->selectedDate());
       }});
  // The page state and the reminders live from the start, whatever the route.
  module.setUp = [](ShellContext& shell) {
    ScheduleRouteSession::of(shell);
    ScheduleReminderCenter::of(shell);
  };
  module.ticks.push_back({15000, [](ShellContext& shell) { ScheduleReminderCenter::of(shell)->checkScheduleReminders(); }});
  // Runs the same scan at once, so that a reminder already due at the start does not wait for the
  // first 15000 ms tick.
  module.afterFirstFrame = [](ShellContext& shell) { ScheduleReminderCenter::of(shell)->checkScheduleReminders(); };
  module.notificationActivated = [](ShellContext& shell, const QString& id) {
    ScheduleReminderCenter::of(shell)->handleSystemNotificationActivated(id);
  };
  module.tearDown = [](ShellContext& shell) { ScheduleReminderCenter::of(shell)->tearDown(); };
  // A move or a done tick still on its worker is put in place before the
  // shell's last persist.
  module.flush = [](ShellContext& shell) { ScheduleRouteSession::of(shell)->finishPendingEdits(); };
  module.commands.emplace(QStringLiteral("schedule.promptScheduleTask"),
                          [](ShellContext& shell, QWidget* context, const QVariantMap& arguments) -> QVariant {
                            // A key absent from the map reads as an invalid QVariant, whose
                            // toString() is an empty string, so a missing id reaches the session
                            // as an empty id and raises no error here.
                            return ScheduleRouteSession::of(shell)->promptScheduleTask(
                                context, arguments.value(QStringLiteral("workspaceId")).toString(),
                                arguments.value(QStringLiteral("boardId")).toString(),
                                arguments.value(QStringLiteral("taskId")).toString());
                          });
  module.commands.emplace(QStringLiteral("schedule.openEventDate"),
                          [](ShellContext& shell, QWidget*, const QVariantMap& arguments) -> QVariant {
                            const QDate date = scheduleDateFromString(arguments.value(QStringLiteral("date")).toString())
                                                   .value_or(Clock::current().nowLocal().date());
                            // The date goes into the session before the route changes, so a page
                            // drawn by the route change already reads the requested day.
                            ScheduleRouteSession::of(shell)->setSelectedDate(date);
                            shell.controller().setRoute(WorkspaceRoute::schedule);
                            // Answers true for the fallback day as well, so the caller cannot tell
                            // from it whether its date was read.
                            return true;
                          });
  module.overviewCard = [](const WorkspaceState& state, const QDate& today) {
    return overviewCardFor(WorkspaceRoute::schedule, state, today);
  };
  return module;
}
