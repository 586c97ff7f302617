// Shows the desktop shell on the seed workspace with an in-memory gateway,
// for looking at the layout under a virtual display (bench/shell_preview.sh).
// Usage: shell_preview <route name> [width height [toast]]
// PREVIEW_TOOL_FILE / PREVIEW_TOOL_TEXT run a file tool card on a file or text;
// PREVIEW_FIXTURE=stickies adds stickies (one of them checked) to the seed;
// PREVIEW_FIXTURE=stickies-enlarged also shows one of them enlarged.
// PREVIEW_FIXTURE=resources fills the resource inventory with a sample;
// PREVIEW_SECTION names the resource section shown; PREVIEW_OPEN opens
// "allocate-port", "allocate-port-refused", "allocate-redis", "manager",
// "host", "port-plan" or "redis-plan" on the resources route.

#include "features/canvases/presentation/canvases_module.h"
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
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
#include "features/canvases/presentation/canvases_module.h"
#include "features/resources/presentation/resource_allocation_dialogs.h"
#include "features/resources/presentation/resource_page.h"
#include "features/resources/presentation/resources_module.h"
#include "features/stickies/presentation/stickies_module.h"
#include "features/it_tools/application/workspace_controller_it_tools.h"
#include "features/it_tools/presentation/files/it_tool_file_support.h"
#include "features/it_tools/presentation/it_tools_session.h"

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

ResourcePort samplePort(const char* id, const char* host, std::int64_t number, const char* plan, const char* strategy,
                        const char* note = "") {
  ResourcePort p;
  p.id = id;
  p.hostId = host;
  p.port = number;
  p.planId = plan;
  p.allocationStrategy = strategy;
  p.allocatedAt = "2026-03-01 09:30";
  p.note = note;
  return p;
}

WorkspaceState withResourceSample(const WorkspaceState& state) {
  return state.copyWith({
      .resourceNamespaces = makeSharedList<ResourceNamespace>(
          {{"ns-prod", "生产", "", ""}, {"ns-test", "测试", "", ""}, {"ns-client", "客户 A", "", ""}}),
      .resourceHosts = makeSharedList<ResourceHost>(
          {{"h1", "生产", "prod-api-01", {"10.0.8.21", "api.prod.internal"}, "主业务 API", "", ""},
           {"h2", "生产", "prod-db-01", {"10.0.8.30"}, "", "", ""},
           {"h3", "生产", "cache-01", {"10.0.8.40", "redis"}, "Redis 7，哨兵模式，内存 32G；每周日凌晨维护窗口", "", ""},
           {"h4", "测试", "test-api-01", {}, "", "", ""}}),
      .resourcePorts = makeSharedList<ResourcePort>(
          {samplePort("p1", "h1", 10100, "plan-1", "sequential", "订单服务"),
           samplePort("p2", "h1", 10101, "plan-1", "random"), samplePort("p3", "h2", 5432, "", "", "PostgreSQL 主库"),
           samplePort("p4", "h3", 6379, "", "specified"), samplePort("p5", "h4", 10102, "plan-1", "specified"),
           samplePort("p6", "h2", 10150, "gone", "random")}),
      .resourcePortPlans = makeSharedList<ResourcePortPlan>(
          {{"plan-1", "生产", "KZQ 服务端口", 10100, 10199, "TCP", "网关后的内部服务", "", ""},
           {"plan-2", "测试", "测试环境", 20000, 20099, "TCP", "", "", ""}}),
      .resourceRedisDatabasePlans = makeSharedList<ResourceRedisDatabasePlan>(
          {{"r1", "h3", "订单 Redis DB", 0, 15, "", "", ""}, {"r2", "h3", "会话", 16, 31, "按租户划分", "", ""}}),
      .resourceRedisDatabaseUsages = makeSharedList<ResourceRedisDatabaseUsage>(
          {{"u1", "r1", "h3", 0, "sequential", "2026-03-01 09:30", "订单缓存"},
           {"u2", "r1", "h3", 7, "random", "2026-03-01 09:31", ""},
           {"u3", "r2", "h3", 16, "specified", "2026-03-01 09:32", "会话"}}),
      .resourceNamespace = QStringLiteral("全部"),
      .resourceManagementSection = qEnvironmentVariable("PREVIEW_SECTION", QStringLiteral("hosts")),
  });
}

}  // namespace

int main(int argc, char** argv) {
  // The canvas editor's web engine (loaded later, with its library) shares
  // OpenGL contexts with the window; this must be set before the application.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
  if (fixture == QStringLiteral("resources")) state = withResourceSample(state);
  // PREVIEW_TOOL=<tool id>: the IT tools route on that tool, its category
  // expanded in the pane; PREVIEW_FIXTURE=it-tools-empty: no catalogue.
  const QString previewTool = qEnvironmentVariable("PREVIEW_TOOL");
  if (!previewTool.isEmpty()) {
    state = WorkspaceControllerItToolsActions::selectItTool(state, previewTool).state;
  }
  if (fixture == QStringLiteral("it-tools-empty")) {
    state = state.copyWith({.itToolCategories = makeSharedList<ITToolCategory>(ITToolCategoryList{})});
  }
  controller.apply(state, ApplyMode::silent);
  DesktopShell config;
  config.controller = &controller;
  config.onSwitchDataRoot = [](const QString&, const std::optional<QString>&, bool) { return QFuture<void>(); };
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Orvelle"));
  auto* shell = new DesktopShellState(config, &window);
  window.setCentralWidget(shell);
  window.setGeometry(10, 10, width, height);
  if (!previewTool.isEmpty()) ItToolsRouteSession::of(*shell)->expandCategory(state.activeItToolCategoryId);
  shell->start();
  window.show();
  if (qEnvironmentVariable("PREVIEW_SCROLL") == QStringLiteral("bottom")) {
    QTimer::singleShot(300, shell, [shell] {
      if (auto* scroll = shell->currentRouteContent()->findChild<QScrollArea*>(QStringLiteral("ShellScroll"))) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      }
    });
  }
  if (fixture == QStringLiteral("stickies-enlarged")) {
    QTimer::singleShot(300, shell, [shell] {
      if (auto* page = StickiesRouteSession::of(*shell)->page()) page->boardState().focusSticky(QStringLiteral("sticky-3"));
    });
  }
  // The canvases route with the editor open, or with a dialog open over it.
  if (fixture == QStringLiteral("canvases-editor") || fixture == QStringLiteral("canvases-dialog")) {
    QTimer::singleShot(300, shell, [shell, fixture] {
      CanvasesRouteSession* session = CanvasesRouteSession::of(*shell);
      session->showEditor();
      if (fixture == QStringLiteral("canvases-dialog")) session->aroundModalDialog(true);
    });
  }
  if (const QString what = qEnvironmentVariable("PREVIEW_OPEN"); !what.isEmpty()) {
    QTimer::singleShot(400, shell, [shell, what, &controller] {
      ResourcesRouteSession* session = ResourcesRouteSession::of(*shell);
      ResourcePageContent* page = session->page();
      if (!page) return;
      const WorkspaceState& now = controller.state();
      if (what == QStringLiteral("allocate-port")) {
        page->showPortAllocationDialog(now.resourcePortPlans->empty() ? std::nullopt
                                                                      : std::optional(now.resourcePortPlans->front()));
      } else if (what == QStringLiteral("allocate-port-refused")) {
        // Without a plan and without a port: the engine's refusal in the
        // dialog's own message bar.
        page->showPortAllocationDialog(std::nullopt);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          if (auto* dialog = qobject_cast<ResourcePortAllocationDialog*>(widget)) dialog->submit();
        }
      } else if (what == QStringLiteral("allocate-redis")) {
        page->showRedisDatabaseAllocationDialog(std::nullopt);
      } else if (what == QStringLiteral("manager")) {
        session->openNamespaceManager(shell);
      } else if (what == QStringLiteral("host")) {
        page->showHostDialog(now.resourceHosts->empty() ? std::nullopt : std::optional(now.resourceHosts->front()));
      } else if (what == QStringLiteral("port-plan")) {
        page->showPortPlanDialog(std::nullopt);
      } else if (what == QStringLiteral("redis-plan")) {
        page->showRedisDatabasePlanDialog(std::nullopt);
      }
    });
  }
  // PREVIEW_TOOL_FILE=<path>: drops the file on the tool card's drop zone and
  // presses its first filled button (the run); PREVIEW_TOOL_TEXT=<text>
  // types into the card's first line field before that press.
  const QString toolFile = qEnvironmentVariable("PREVIEW_TOOL_FILE");
  const QString toolText = qEnvironmentVariable("PREVIEW_TOOL_TEXT");
  if (!toolFile.isEmpty() || !toolText.isEmpty()) {
    QTimer::singleShot(1000, shell, [shell, toolFile, toolText] {
      QWidget* page = shell;
      if (auto* zone = page->findChild<ItToolDropZone*>(); zone && !toolFile.isEmpty() && zone->isVisible()) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(toolFile)});
        QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &enter);
        QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &drop);
      }
      if (!toolText.isEmpty()) {
        for (QLineEdit* line : page->findChildren<QLineEdit*>()) {
          if (!line->isVisible()) continue;
          line->setText(toolText);
          emit line->textEdited(toolText);
          break;
        }
      }
      for (QPushButton* button : page->findChildren<QPushButton*>()) {
        if (button->property("itToolStyle").toString() == QStringLiteral("filled") && button->isVisible() &&
            button->isEnabled()) {
          button->click();
          break;
        }
      }
    });
  }
  if (argc > 4) {
    const QString toast = QString::fromLocal8Bit(argv[4]);
    QTimer::singleShot(200, shell, [shell, toast] { shell->showPlanMessage(shell, toast, 60000); });
  }
  return app.exec();
}
