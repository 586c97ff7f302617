// Shows the desktop shell on the seed workspace with an in-memory gateway,
// for looking at the layout under a virtual display (bench/shell_preview.sh).
// Usage: shell_preview <route name> [width height [toast]]
// PREVIEW_SCROLL=bottom scrolls the page down; on the schedule route
// PREVIEW_SCHEDULE_VIEW=year|month|week|day picks the calendar and
// PREVIEW_SCHEDULE_DIALOG=editor|categories|daylist|reminder opens one of its dialogs.
// PREVIEW_FIXTURE=stickies adds stickies (one of them checked) to the seed;
// PREVIEW_FIXTURE=stickies-enlarged also shows one of them enlarged.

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
#include "features/stickies/presentation/stickies_module.h"

namespace {

StickyNote previewSticky(const char* id, const QString& title, const QString& text, double x, double y, double w,
                         double h, std::int64_t z, bool checked) {
  StickyNote n;
  n.id = QString::fromLatin1(id);
  n.title = title;
  n.text = text;
  n.x = x;
  n.y = y;
  n.width = w;
  n.height = h;
  n.zIndex = z;
  n.checked = checked;
  n.createdAt = n.updatedAt = QStringLiteral("2026-04-01 10:00");
  return n;
}

// A few stickies around the scene centre, seen at scale 1 with the centre
// of the scene in the middle of the board.
WorkspaceState withPreviewStickies(WorkspaceState state) {
  std::vector<StickyNote> notes{
      previewSticky("sticky-1", QStringLiteral("周会要点"),
                    QStringLiteral("1. 发布节奏改为两周一次\n2. 文档站迁移\n3. 下周一前提交预算"), 1430, 1000, 260, 200, 1,
                    false),
      previewSticky("sticky-2", QString(), QStringLiteral("买牛奶、面包\n取快递"), 1730, 960, 240, 180, 2, true),
      previewSticky("sticky-3", QStringLiteral("灵感"),
                    QStringLiteral("便签板支持缩放和拖动，双击空白处即可新建。"), 1620, 1180, 300, 220, 3, false),
      previewSticky("sticky-4", QStringLiteral("待确认"), QString(), 1980, 1160, 200, 150, 4, false)};
  return state.copyWith({.stickyNotes = makeSharedList<StickyNote>(std::move(notes)),
                         .stickyViewport = StickyViewport{1, -1255, -877}});
}

}  // namespace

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
  const QString fixture = qEnvironmentVariable("PREVIEW_FIXTURE");
  if (fixture.startsWith(QStringLiteral("stickies"))) state = withPreviewStickies(state);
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
  if (fixture == QStringLiteral("stickies-enlarged")) {
    QTimer::singleShot(300, shell, [shell] {
      if (auto* page = StickiesRouteSession::of(*shell)->page()) page->boardState().focusSticky(QStringLiteral("sticky-3"));
    });
  }
  if (argc > 4) {
    const QString toast = QString::fromLocal8Bit(argv[4]);
    QTimer::singleShot(200, shell, [shell, toast] { shell->showPlanMessage(shell, toast, 60000); });
  }
  return app.exec();
}
