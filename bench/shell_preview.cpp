// Shows the desktop shell on the seed workspace with an in-memory gateway,
// for looking at the layout under a virtual display (bench/shell_preview.sh).
// Usage: shell_preview <route name> [width height [toast]]
// PREVIEW_SCROLL=bottom scrolls the page down; on the schedule route
// PREVIEW_SCHEDULE_VIEW=year|month|week|day picks the calendar and
// PREVIEW_SCHEDULE_DIALOG=editor|categories|daylist|reminder opens one of its dialogs.

#include <QApplication>
#include <QMainWindow>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "workspace/workspace_state_gateway.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "shell/api/app_theme.h"
#include "shell/app_modules.h"
#include "core/time/clock.h"
#include "features/schedule/domain/schedule_queries.h"
#include "features/schedule/presentation/schedule_prompts.h"
#include "features/schedule/presentation/schedule_reminder_center.h"
#include "features/schedule/presentation/schedule_route_session.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  applyAppTheme(app);
  registerAppModules(ModuleRegistry::global());
  const QString routeName = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("overview");
  const int width = argc > 3 ? QString::fromLocal8Bit(argv[2]).toInt() : 1280;
  const int height = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 720;
  WorkspaceController controller(std::make_shared<NullStateGateway>());
  WorkspaceState state = WorkspaceSeed::build();
  state = state.copyWith({.route = workspaceRouteFromStorageName(routeName).value_or(WorkspaceRoute::overview)});
  controller.apply(state, ApplyMode::silent);
  DesktopShell config;
  config.controller = &controller;
  config.onSwitchDataRoot = [](const QString&, const std::optional<QString>&, bool) { return QFuture<void>(); };
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Orvelle"));
  auto* shell = new DesktopShellState(config, &window);
  window.setCentralWidget(shell);
  window.setGeometry(10, 10, width, height);
  shell->start();
  window.show();
  if (qEnvironmentVariable("PREVIEW_SCROLL") == QStringLiteral("bottom")) {
    QTimer::singleShot(300, shell, [shell] {
      if (auto* scroll = shell->currentRouteContent()->findChild<QScrollArea*>(QStringLiteral("ShellScroll"))) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      }
    });
  }
  const QString scheduleView = qEnvironmentVariable("PREVIEW_SCHEDULE_VIEW");
  const QString scheduleDialog = qEnvironmentVariable("PREVIEW_SCHEDULE_DIALOG");
  if (!scheduleView.isEmpty() || !scheduleDialog.isEmpty()) {
    QTimer::singleShot(100, shell, [shell, scheduleView, scheduleDialog] {
      ScheduleRouteSession* session = ScheduleRouteSession::of(*shell);
      const ScheduleViewMode modes[] = {ScheduleViewMode::year, ScheduleViewMode::month, ScheduleViewMode::week,
                                        ScheduleViewMode::day};
      const QStringList names = {"year", "month", "week", "day"};
      if (names.contains(scheduleView)) session->setViewMode(modes[names.indexOf(scheduleView)]);
      DesktopSchedulePrompts prompts;
      const WorkspaceState& current = shell->controller().state();
      if (scheduleDialog == QStringLiteral("editor")) {
        ScheduleEditorRequest request;
        request.categories = QStringList(current.scheduleCategories->begin(), current.scheduleCategories->end());
        request.initialDate = session->selectedDate();
        request.initialReminderAt = QDateTime(session->selectedDate(), QTime(8, 45));
        request.initialTitle = QStringLiteral("产品周会");
        request.confirmLabel = QStringLiteral("创建");
        request.dialogTitle = QStringLiteral("新建日程");
        prompts.editEvent(shell, request, [](std::optional<ScheduleEditorResult>) {});
      } else if (scheduleDialog == QStringLiteral("categories")) {
        prompts.editCategory(shell, {QStringLiteral("保存"), QStringLiteral("编辑分类"), QStringLiteral("紧急"),
                                     QStringLiteral("#C63B3B")},
                             [](std::optional<ScheduleCategoryEditorResult>) {});
      } else if (scheduleDialog == QStringLiteral("daylist")) {
        ScheduleVisibility visibility = session->visibility(true);
        const QDate today = Clock::current().nowLocal().date();
        prompts.showDayList(shell, today,
                            scheduleEventsForDate(*current.events, *current.workspaces, today, visibility,
                                                  Clock::current().nowLocal()),
                            Clock::current().nowLocal(), [](const ScheduleEvent&, bool) {},
                            [](std::optional<ScheduleEvent>) {});
      } else if (scheduleDialog == QStringLiteral("reminder")) {
        // Refused by the (absent) host: the reminders become cards.
        ScheduleReminderCenter* center = ScheduleReminderCenter::of(*shell);
        center->setSender([](const QString&, const QString&, const QString&) { return QtFuture::makeReadyFuture(false); });
        std::vector<ScheduleEvent> events = *current.events;
        for (ScheduleEvent& event : events) {
          if (event.date == formatScheduleDate(Clock::current().nowLocal().date()) && !event.allDay) {
            event.reminderAt = event.date + QStringLiteral("T00:00:00.000");
          }
        }
        shell->controller().apply(current.copyWith({.events = makeSharedList(events)}), ApplyMode::notify);
        center->checkScheduleReminders();
      }
    });
  }
  if (argc > 4) {
    const QString toast = QString::fromLocal8Bit(argv[4]);
    QTimer::singleShot(200, shell, [shell, toast] { shell->showPlanMessage(shell, toast, 60000); });
  }
  return app.exec();
}
