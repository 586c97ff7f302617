// Shows the desktop shell on the seed workspace with an in-memory gateway,
// for looking at the layout under a virtual display (bench/shell_preview.sh).
// Usage: shell_preview <route name> [width height [toast]]
// PREVIEW_SCROLL=bottom scrolls the page down; on the schedule route
// PREVIEW_SCHEDULE_VIEW=year|month|week|day picks the calendar and
// PREVIEW_SCHEDULE_DIALOG=editor|categories|daylist|reminder opens one of its dialogs.
// PREVIEW_TOOL_FILE / PREVIEW_TOOL_TEXT run a file tool card on files (several
// joined by ':') or a text; PREVIEW_TOOL_OPEN=<object name> then clicks that
// widget of the card once the run had time to end (e.g. a result preview);
// PREVIEW_FIXTURE=stickies adds stickies (one of them checked) to the seed;
// PREVIEW_FIXTURE=stickies-enlarged also shows one of them enlarged.
// PREVIEW_FIXTURE=navigator loads the bookmarks of a small navigation tree
// with icons (written to a temporary data root) instead of the seed's;
// PREVIEW_NAV_DIALOG=link|import|category|export opens that navigator dialog.
// PREVIEW_FIXTURE=resources fills the resource inventory with a sample;
// PREVIEW_SECTION names the resource section shown; PREVIEW_OPEN opens
// "allocate-port", "allocate-port-refused", "allocate-redis", "manager",
// "host", "port-plan" or "redis-plan" on the resources route.
// The passwords route has fixtures of its own: "passwords-setup",
// "passwords-locked" (with a quick-unlock credential), "passwords-entries"
// (an entry selected) and "passwords-dialog" (the entry dialog open).

#include "features/canvases/presentation/canvases_module.h"
#include <QAbstractButton>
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
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QMouseEvent>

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
#include "features/canvases/presentation/canvases_module.h"
#include "features/resources/presentation/resource_allocation_dialogs.h"
#include "features/resources/presentation/resource_page.h"
#include "features/resources/presentation/resources_module.h"
#include "core/platform/method_channel.h"
#include "features/passwords/infrastructure/passwords_module_storage.h"
#include "features/passwords/presentation/password_dialogs.h"
#include "workspace/workspace_store.h"

#include <QDir>
#include <QTemporaryDir>

#include "features/stickies/presentation/stickies_module.h"
#include "features/navigation/application/workspace_controller_navigation.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"
#include "features/navigation/presentation/navigator_session.h"
#include "workspace/workspace_store.h"
#include "features/it_tools/application/workspace_controller_it_tools.h"
#include "features/it_tools/presentation/files/it_tool_file_support.h"
#include "features/it_tools/presentation/it_tools_session.h"

namespace {

// Builds one entry in memory only; passwordsPreview writes the list to the store and reads it
// back.
PasswordEntry previewEntry(int i, const QString& vault, const QString& title, const QString& account,
                           const QString& password, const QString& website, const QStringList& tags, bool favorite,
                           const QString& updatedAt) {
  PasswordEntry e;
  e.id = QStringLiteral("password-entry-%1").arg(i);
  e.vaultId = vault;
  e.title = title;
  e.account = account;
  e.password = password;
  e.website = website;
  e.tags = tags;
  e.favorite = favorite;
  e.updatedAt = updatedAt;
  // Only entry 1 has notes, on two lines; it is also the one passwordsPreview selects.
  e.notes = i == 1 ? QStringLiteral("二次验证绑定在手机上。\n备用码放在保险柜。") : QString();
  return e;
}

// The passwords fixtures: a data root in `dir` and the state to show.
WorkspaceState passwordsPreview(const QString& variant, const QString& root, WorkspaceState state) {
  // Sets the route itself, because a name such as "passwords-entries" is a fixture name and main
  // may have fallen back to the overview for it. The setup variant returns with a root in which no
  // store was created.
  state = state.copyWith({.route = WorkspaceRoute::passwords, .storage = WorkspaceStore::defaultStorageProfile(root)});
  if (variant == QStringLiteral("passwords-setup")) return state;
  // The remaining variants need a store on disk before vaults and entries can be written to it.
  PasswordsModuleStorage::initializeSecureStore(root, QStringLiteral("preview master 8"));
  std::vector<PasswordVault> vaults;
  for (const auto& [id, name, description] :
       std::vector<std::tuple<QString, QString, QString>>{{"password-vault-1", "工作", "公司系统与邮箱"},
                                                          {"password-vault-2", "个人", ""},
                                                          {"password-vault-3", "家庭网络", "路由器与 NAS"}}) {
    PasswordVault v;
    v.id = id;
    v.name = name;
    v.description = description;
    vaults.push_back(v);
  }
  // The samples cover differing cases: entries 2 and 4 have the same password, entry 3 has no
  // tags, entry 4 no website, and vault 3 has no entry at all.
  std::vector<PasswordEntry> entries = {
      previewEntry(1, "password-vault-1", "企业邮箱", "li.wei@corp.example", "Mail#Secure2026!", "https://mail.corp.example",
                   {"工作", "邮箱"}, true, "2026-03-21 10:32"),
      previewEntry(2, "password-vault-1", "GitLab", "liwei", "shared-pass", "gitlab.corp.example", {"开发"}, false,
                   "2026-02-11 09:00"),
      previewEntry(3, "password-vault-1", "VPN", "liwei", "Vpn#Token2024x", "https://vpn.corp.example", {}, false,
                   "2025-05-02 18:20"),
      previewEntry(4, "password-vault-1", "Jira", "liwei", "shared-pass", "", {"开发", "工单"}, false, "2026-03-01 08:15"),
      previewEntry(5, "password-vault-2", "网上银行", "6222 **** 1024", "Bank#Pass2026$", "https://bank.example", {"金融"},
                   true, "2026-01-09 20:00"),
  };
  // write() is given the entriesOrigin of a read, so this read must come before it even though its
  // lists are not used.
  PasswordsSnapshot read = PasswordsModuleStorage::read(root, {}, {});
  PasswordsModuleStorage::write(root, vaults, entries, read.entriesOrigin);
  // Locks only after the data is written, then reads again, so the state holds what a locked store
  // gives back rather than the lists above. No entry is selected in this variant.
  if (variant == QStringLiteral("passwords-locked")) {
    PasswordsModuleStorage::lock();
    read = PasswordsModuleStorage::read(root, {}, {});
    return state.copyWith({.activePasswordVaultId = vaults.front().id,
                           .passwordVaults = makeSharedList(read.vaults),
                           .passwordEntries = makeSharedList(read.entries)});
  }
  // Reached by "passwords-entries", "passwords-dialog" and any other suffix. Reading back after
  // the write makes the lists and their entriesOrigin match what is on disk.
  read = PasswordsModuleStorage::read(root, {}, {});
  QString selected;
  // Looks the entry up by title in the list read back, so the selection does not depend on the ids
  // given above. With no match it stays empty.
  for (const auto& e : read.entries) {
    if (e.title == QStringLiteral("企业邮箱")) selected = e.id;
  }
  return state.copyWith({.activePasswordVaultId = vaults.front().id,
                         .activePasswordEntryId = selected,
                         .passwordVaults = makeSharedList(read.vaults),
                         .passwordEntries = makeSharedList(read.entries),
                         .passwordEntriesOrigin = read.entriesOrigin});
}

// Position and size are in scene coordinates, not window pixels.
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
  // sticky-3 covers x 1620 to 1920 and y 1180 to 1400, sticky-1 x 1430 to 1690 and y 1000 to 1200,
  // so they overlap by 70 by 20 and their zIndex matters. sticky-2 has no title and sticky-4 no
  // text. The id "sticky-3" is also used in main for the enlarged fixture; keep the two in step.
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

// A round coloured badge with a letter, as a site icon.
void writeIcon(const QString& path, QColor color, const QString& letter) {
  QImage image(64, 64, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so the area outside the badge must be cleared to
  // transparent first.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(color);
  painter.setPen(Qt::NoPen);
  // A circle of 56 in the 64 pixel image leaves a margin of 4 on each side. It is filled without
  // an outline; the pen is switched on afterwards for the letter.
  painter.drawEllipse(QRectF(4, 4, 56, 56));
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPixelSize(30);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, letter);
  // Ends painting before the image is saved, so the painter no longer holds it.
  painter.end();
  image.save(path, "PNG");
}

// Writes a small tree through the storage class itself; main then reads it back as a snapshot. The
// returned ids are dereferenced unchecked, so root has to be an existing, writable directory. Two
// of the categories, one of them in the second space, get no links and show the empty case.
void makeNavigatorFixture(const QString& root) {
  using Storage = NavigationModuleStorage;
  const QString dev = *Storage::createCategory(root, QStringLiteral("代码托管、文档与日常工具"), QStringLiteral("开发"), kDefaultNavSpaceId);
  const QString design = *Storage::createCategory(root, QString(), QStringLiteral("设计"), kDefaultNavSpaceId);
  Storage::createCategory(root, QStringLiteral("团队周会与评审"), QStringLiteral("会议"), kDefaultNavSpaceId);
  const QString work = *Storage::createSpace(root, QStringLiteral("工作相关"), QStringLiteral("工作"));
  Storage::createCategory(root, QString(), QStringLiteral("客户"), work);
  // An empty emoji means none, and a default QColor, which is invalid, means no icon file. The
  // list thus has links with an icon, with an emoji, and with neither.
  struct Link { QString category; QString title; QString url; bool favorite; QStringList tags; QString emoji; QColor icon; };
  const std::vector<Link> links = {
      {dev, "GitHub", "https://github.com", true, {"code"}, "", QColor(0x24, 0x29, 0x2F)},
      {dev, "Qt 文档", "https://doc.qt.io/qt-6/", false, {"docs", "qt"}, "", QColor(0x41, 0xCD, 0x52)},
      {dev, "本地终端", "/usr/bin/env", false, {}, "", QColor()},
      {dev, "内部 Wiki", "wiki.intra.example", false, {"docs"}, "📚", QColor()},
      {dev, "CI 面板", "localhost:8080", false, {"ops"}, "", QColor()},
      {dev, "一个标题很长很长的链接名称会被截成两行", "https://example.org/long", false, {}, "", QColor(0xD9, 0x90, 0x1A)},
      {design, "Figma", "https://figma.com", true, {"ui"}, "🎨", QColor()},
      {design, "配色参考", "https://colors.example", false, {"ui"}, "", QColor(0x7A, 0x4F, 0xD0)},
  };
  for (const Link& link : links) {
    // An empty emoji is passed as nullopt, so the item is created without one instead of with an
    // empty string.
    const auto id = Storage::createItem(root, link.category, QStringLiteral("常用链接"),
                                        link.emoji.isEmpty() ? std::nullopt : std::optional<QString>(link.emoji),
                                        link.favorite, link.tags, link.title, link.url);
    // The item has to exist first, since the icon's path is derived from its id, which is relative
    // to root. An item that could not be created is skipped. The badge shows the first character
    // of the title: "GitHub" gives "G".
    if (id && link.icon.isValid()) {
      writeIcon(Storage::itemIconPathFor(root + QLatin1Char('/') + *id), link.icon, link.title.left(1));
    }
  }
}

// An empty plan or strategy stands for a port recorded without one, as p3 has below.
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

// The records refer to each other by id, apart from the namespace of a host or plan, which is
// given by name; change both ends together. Some records show edge cases: p6 names the plan
// "gone", which is not in the list, h4 has no address, and the third namespace has no host.
WorkspaceState withResourceSample(const WorkspaceState& state) {
  // The numbers fit their plans: ports 10100, 10101 and 10102 lie in plan-1's 10100 to 10199,
  // databases 0 and 7 in r1's 0 to 15, and database 16 is the first of r2's 16 to 31. Without
  // PREVIEW_SECTION the hosts section is shown.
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

// Works in two stages. First the whole state is composed from the route and the fixtures and
// applied to the controller before a shell exists. Then the shell starts, and whatever needs a
// live page is queued on single-shot timers, which fire inside app.exec(). Their delays set the
// order: schedule 100 ms, toast 200, scrolling and first click 300, dialogs 400 to 600, tool run
// 1000, tool result 3000.
int main(int argc, char** argv) {
  // The canvas editor's web engine (loaded later, with its library) shares
  // OpenGL contexts with the window; this must be set before the application.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  applyAppTheme(app);
  registerAppModules(ModuleRegistry::global());
  const QString routeName = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("overview");
  // Both sizes are needed: with a width alone argc is 3, and the window stays at 1280 by 720.
  const int width = argc > 3 ? QString::fromLocal8Bit(argv[2]).toInt() : 1280;
  const int height = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 720;
  // Declared before the window, so it outlives the shell, which keeps a pointer to it.
  WorkspaceController controller(std::make_shared<NullStateGateway>());
  WorkspaceState state = WorkspaceSeed::build();
  // An unknown route name falls back to the overview instead of failing.
  state = state.copyWith({.route = workspaceRouteFromStorageName(routeName).value_or(WorkspaceRoute::overview)});
  // The directory is deleted with this object, so it has to live in main, past app.exec(), and not
  // inside the branch that fills it.
  QTemporaryDir passwordsRoot;
  MethodChannelRegistry channels;
  // The hyphen matters: plain "passwords" shows the seed's own state without a store.
  if (routeName.startsWith(QStringLiteral("passwords-"))) {
    state = passwordsPreview(routeName, passwordsRoot.path(), state);
    // A quick-unlock credential is present.
    channels.setHostHandler(QString::fromLatin1(channel_names::kPasswordSecureStore),
                            [](const QString& method, const QVariant&) {
                              // Every method is answered with success, but the value is true for
                              // hasPassword alone; any other call gets false.
                              return MethodResult::success(method == QStringLiteral("hasPassword"));
                            });
    // Only the address is handed over, so channels must stay alive as long as the shell may call
    // it.
    method_channels::setCurrent(&channels);
  }
  const QString fixture = qEnvironmentVariable("PREVIEW_FIXTURE");
  // The prefix also matches "stickies-enlarged", which needs the same notes. The fixture does not
  // change the route; that still comes from the command line.
  if (fixture.startsWith(QStringLiteral("stickies"))) state = withPreviewStickies(state);
  QTemporaryDir navigationRoot;
  if (fixture == QStringLiteral("navigator")) {
    // The order counts: the tree is written, the storage profile is pointed at the same root, and
    // only then is the snapshot read and merged into the state.
    makeNavigatorFixture(navigationRoot.path());
    state = state.copyWith({.storage = WorkspaceStore::defaultStorageProfile(navigationRoot.path())});
    state = WorkspaceControllerNavigationActions::withNavigationSnapshot(
        state, NavigationModuleStorage::read(navigationRoot.path()), std::nullopt);
  }
  if (fixture == QStringLiteral("resources")) state = withResourceSample(state);
  // PREVIEW_TOOL=<tool id>: the IT tools route on that tool, its category
  // expanded in the pane; PREVIEW_FIXTURE=it-tools-empty: no catalogue.
  const QString previewTool = qEnvironmentVariable("PREVIEW_TOOL");
  if (!previewTool.isEmpty()) {
    // Done before the state is applied, since the category expanded in the pane further down is
    // taken from this result.
    state = WorkspaceControllerItToolsActions::selectItTool(state, previewTool).state;
  }
  if (fixture == QStringLiteral("it-tools-empty")) {
    state = state.copyWith({.itToolCategories = makeSharedList<ITToolCategory>(ITToolCategoryList{})});
  }
  // Applied before the shell is built, so its first layout already shows the chosen route and
  // fixture.
  controller.apply(state, ApplyMode::silent);
  DesktopShell config;
  config.controller = &controller;
  // Switching the data root does nothing here; the shell just gets an empty future back.
  config.onSwitchDataRoot = [](const QString&, const std::optional<QString>&, bool) { return QFuture<void>(); };
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Orvelle"));
  // Owned by the window through its parent, so it is not deleted by hand. It is also the context
  // object of the timers below, which are dropped if it goes away.
  auto* shell = new DesktopShellState(config, &window);
  window.setCentralWidget(shell);
  window.setGeometry(10, 10, width, height);
  // Comes before start(), so the pane is first built with the category already open.
  if (!previewTool.isEmpty()) ItToolsRouteSession::of(*shell)->expandCategory(state.activeItToolCategoryId);
  shell->start();
  window.show();
  if (qEnvironmentVariable("PREVIEW_SCROLL") == QStringLiteral("bottom")) {
    // The wait gives the page time to be laid out; before that the scroll bar's maximum is not
    // known and the jump would go nowhere.
    QTimer::singleShot(300, shell, [shell] {
      if (auto* scroll = shell->currentRouteContent()->findChild<QScrollArea*>(QStringLiteral("ShellScroll"))) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      }
    });
  }
  // PREVIEW_CLICK=name,name: clicks these buttons (by object name) in turn,
  // for a page's other views or an open dialog.
  const QStringList clicks = qEnvironmentVariable("PREVIEW_CLICK").split(QLatin1Char(','), Qt::SkipEmptyParts);
  // Each name gets its own timer 300 ms after the one before, so "a,b,c" clicks at 300, 600 and
  // 900 ms and a click can open the view or dialog that holds the next button.
  int delay = 300;
  for (const QString& name : clicks) {
    QTimer::singleShot(delay, shell, [name] {
      // Dialogs are top-level widgets of their own, so searching the shell alone would miss their
      // buttons. The return limits each name to one click; a name that is not found is passed over
      // and the later clicks keep their times.
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* button = top->findChild<QAbstractButton*>(name); button && button->isVisible()) {
          button->click();
          return;
        }
      }
    });
    delay += 300;
  }
  const QString scheduleView = qEnvironmentVariable("PREVIEW_SCHEDULE_VIEW");
  const QString scheduleDialog = qEnvironmentVariable("PREVIEW_SCHEDULE_DIALOG");
  if (!scheduleView.isEmpty() || !scheduleDialog.isEmpty()) {
    // The view is switched before the dialog is opened, so one run can combine both variables.
    QTimer::singleShot(100, shell, [shell, scheduleView, scheduleDialog] {
      ScheduleRouteSession* session = ScheduleRouteSession::of(*shell);
      const ScheduleViewMode modes[] = {ScheduleViewMode::year, ScheduleViewMode::month, ScheduleViewMode::week,
                                        ScheduleViewMode::day};
      // Parallel to modes: the index of a name picks the mode, so "week" at 2 gives modes[2]. Keep
      // the two in the same order. An unknown name leaves the view as it is.
      const QStringList names = {"year", "month", "week", "day"};
      if (names.contains(scheduleView)) session->setViewMode(modes[names.indexOf(scheduleView)]);
      DesktopSchedulePrompts prompts;
      const WorkspaceState& current = shell->controller().state();
      if (scheduleDialog == QStringLiteral("editor")) {
        ScheduleEditorRequest request;
        request.categories = QStringList(current.scheduleCategories->begin(), current.scheduleCategories->end());
        request.initialDate = session->selectedDate();
        // Fills in a reminder at 08:45 on the selected day, so the reminder fields are seen with a
        // value.
        request.initialReminderAt = QDateTime(session->selectedDate(), QTime(8, 45));
        request.initialTitle = QStringLiteral("产品周会");
        request.confirmLabel = QStringLiteral("创建");
        request.dialogTitle = QStringLiteral("新建日程");
        // The result is dropped, so confirming the dialog does not create an event.
        prompts.editEvent(shell, request, [](std::optional<ScheduleEditorResult>) {});
      } else if (scheduleDialog == QStringLiteral("categories")) {
        prompts.editCategory(shell, {QStringLiteral("保存"), QStringLiteral("编辑分类"), QStringLiteral("紧急"),
                                     QStringLiteral("#C63B3B")},
                             [](std::optional<ScheduleCategoryEditorResult>) {});
      } else if (scheduleDialog == QStringLiteral("daylist")) {
        ScheduleVisibility visibility = session->visibility(true);
        // Uses the clock's today, not the date selected in the session; the list is empty if
        // nothing visible falls on it.
        const QDate today = Clock::current().nowLocal().date();
        prompts.showDayList(shell, today,
                            scheduleEventsForDate(*current.events, *current.workspaces, today, visibility,
                                                  Clock::current().nowLocal()),
                            Clock::current().nowLocal(), [](const ScheduleEvent&, bool) {},
                            [](std::optional<ScheduleEvent>) {});
      } else if (scheduleDialog == QStringLiteral("reminder")) {
        // Refused by the (absent) host: the reminders become cards.
        ScheduleReminderCenter* center = ScheduleReminderCenter::of(*shell);
        // Has to be in place before the check below, so that the check meets the refusal and not a
        // real notification.
        center->setSender([](const QString&, const QString&, const QString&) { return QtFuture::makeReadyFuture(false); });
        // The state's list is shared, so a copy is edited and then applied as a new list.
        std::vector<ScheduleEvent> events = *current.events;
        for (ScheduleEvent& event : events) {
          // Midnight of today has already passed whatever the hour, so every timed event of today
          // becomes due. All-day events keep their reminder, and if today has no timed event
          // nothing is changed.
          if (event.date == formatScheduleDate(Clock::current().nowLocal().date()) && !event.allDay) {
            event.reminderAt = event.date + QStringLiteral("T00:00:00.000");
          }
        }
        // Applied before the check so that it works on the changed reminders. This time the mode
        // is notify, since the shell is already running. current refers into the controller's
        // state and should not be used after this.
        shell->controller().apply(current.copyWith({.events = makeSharedList(events)}), ApplyMode::notify);
        center->checkScheduleReminders();
      }
    });
  }
  if (routeName == QStringLiteral("passwords-dialog")) {
    // Captures the state by value and takes its first entry, so the list must not be empty;
    // passwordsPreview fills it for this route name.
    QTimer::singleShot(400, shell, [shell, state] {
      auto* dialog = new PasswordEntryDialog(state.activePasswordVaultId, *state.passwordVaults,
                                             *state.passwordEntries->begin(), shell->window());
      // Shown without blocking, so the timer callback returns and the other timers go on. The
      // window is the parent and owns the dialog.
      dialog->setModal(false);
      dialog->show();
    });
  }
  if (fixture == QStringLiteral("stickies-enlarged")) {
    QTimer::singleShot(300, shell, [shell] {
      // page() is null when the stickies page is not showing, and then nothing is enlarged. The id
      // must match one in withPreviewStickies.
      if (auto* page = StickiesRouteSession::of(*shell)->page()) page->boardState().focusSticky(QStringLiteral("sticky-3"));
    });
  }
  const QString navDialog = qEnvironmentVariable("PREVIEW_NAV_DIALOG");
  if (!navDialog.isEmpty()) {
    // Later than the clicks' first step and the other dialogs, so the navigator page is up when
    // its session is asked. A value other than the four names opens nothing.
    QTimer::singleShot(600, shell, [shell, navDialog] {
      NavigatorRouteSession* session = NavigatorRouteSession::of(*shell);
      if (navDialog == QStringLiteral("link")) session->promptCreateNavItem(shell, std::nullopt);
      if (navDialog == QStringLiteral("import")) session->promptImportNavItems(shell);
      if (navDialog == QStringLiteral("category")) session->promptCreateNavCategory(shell);
      if (navDialog == QStringLiteral("export")) session->showNavigatorExportDialog(shell);
    });
  }
  // The canvases route with the editor open, or with a dialog open over it.
  if (fixture == QStringLiteral("canvases-editor") || fixture == QStringLiteral("canvases-dialog")) {
    QTimer::singleShot(300, shell, [shell, fixture] {
      // The editor is shown first; the second call tells the session that a modal dialog is up,
      // without creating a dialog widget here.
      CanvasesRouteSession* session = CanvasesRouteSession::of(*shell);
      session->showEditor();
      if (fixture == QStringLiteral("canvases-dialog")) session->aroundModalDialog(true);
    });
  }
  if (const QString what = qEnvironmentVariable("PREVIEW_OPEN"); !what.isEmpty()) {
    // Holding the controller by reference is fine because it lives in main until after app.exec().
    // The state is read when the timer fires, so it includes changes made since the start.
    QTimer::singleShot(400, shell, [shell, what, &controller] {
      ResourcesRouteSession* session = ResourcesRouteSession::of(*shell);
      ResourcePageContent* page = session->page();
      // Without the resources page nothing is opened, not even the namespace manager, which goes
      // through the session.
      if (!page) return;
      const WorkspaceState& now = controller.state();
      if (what == QStringLiteral("allocate-port")) {
        // Opens for the first plan, which is plan-1 with the resources fixture, or without a plan
        // when there are none.
        page->showPortAllocationDialog(now.resourcePortPlans->empty() ? std::nullopt
                                                                      : std::optional(now.resourcePortPlans->front()));
      } else if (what == QStringLiteral("allocate-port-refused")) {
        // Without a plan and without a port: the engine's refusal in the
        // dialog's own message bar.
        page->showPortAllocationDialog(std::nullopt);
        // The page does not hand back the dialog it opened, so it is found among the top-level
        // widgets and submitted as it stands.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          if (auto* dialog = qobject_cast<ResourcePortAllocationDialog*>(widget)) dialog->submit();
        }
      } else if (what == QStringLiteral("allocate-redis")) {
        page->showRedisDatabaseAllocationDialog(std::nullopt);
      } else if (what == QStringLiteral("manager")) {
        session->openNamespaceManager(shell);
      } else if (what == QStringLiteral("host")) {
        // Passes the first host, h1 in the fixture, to edit; an empty list opens the dialog
        // without one.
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
    // One callback does drop, typing and press in that order, so the run sees all its input. The
    // second's delay lets the tool card appear first.
    QTimer::singleShot(1000, shell, [shell, toolFile, toolText] {
      QWidget* page = shell;
      if (auto* zone = page->findChild<ItToolDropZone*>(); zone && !toolFile.isEmpty() && zone->isVisible()) {
        // Can live on the stack, because sendEvent() delivers synchronously and both events are
        // done before the block ends.
        QMimeData data;
        QList<QUrl> urls;
        // A colon separates paths, so "/tmp/a.png:/tmp/b.png" drops two files and a path must not
        // contain one itself.
        for (const QString& path : toolFile.split(QLatin1Char(':'), Qt::SkipEmptyParts)) urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        // The events are sent by hand, without a real drag, so the enter that normally comes
        // before a drop has to be sent too; the zone may decide there whether it accepts the data.
        QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &enter);
        QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &drop);
      }
      if (!toolText.isEmpty()) {
        for (QLineEdit* line : page->findChildren<QLineEdit*>()) {
          // Hidden fields belong to parts of the page not in view, so the text goes into the first
          // visible one only.
          if (!line->isVisible()) continue;
          line->setText(toolText);
          // setText() emits textChanged but not textEdited, which Qt keeps for typing by the user;
          // emitting it makes handlers of that signal run as well.
          emit line->textEdited(toolText);
          break;
        }
      }
      for (QPushButton* button : page->findChildren<QPushButton*>()) {
        // The run button is recognised by its style property, not by name or label. It must also
        // be enabled, and since it is looked for after the input was given, a button that this
        // input enables is found. The break keeps it to one press.
        if (button->property("itToolStyle").toString() == QStringLiteral("filled") && button->isVisible() &&
            button->isEnabled()) {
          button->click();
          break;
        }
      }
    });
    // Read only inside this block, so it has no effect without a tool file or text.
    if (const QString open = qEnvironmentVariable("PREVIEW_TOOL_OPEN"); !open.isEmpty()) {
      // Counted from start-up like the run itself, which leaves about 2000 ms between the press at
      // 1000 and this click.
      QTimer::singleShot(3000, shell, [shell, open] {
        if (auto* target = shell->findChild<QWidget*>(open)) {
          const QPointF at = target->rect().center();
          // Press and release are both sent, since many widgets act on the release. The buttons
          // argument is the state after each event: left held for the press, none for the release.
          QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
          QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                              Qt::NoButton, Qt::NoModifier);
          QCoreApplication::sendEvent(target, &press);
          QCoreApplication::sendEvent(target, &release);
        }
      });
    }
  }
  // The toast is the fourth argument, so it can only be given together with a width and a height.
  if (argc > 4) {
    const QString toast = QString::fromLocal8Bit(argv[4]);
    QTimer::singleShot(200, shell, [shell, toast] { shell->showPlanMessage(shell, toast, 60000); });
  }
  // On return the locals go in reverse order: the window with its shell first, then the temporary
  // roots and the channels, and the controller after them.
  return app.exec();
}
