/*
 * Builds a complete sample workspace state in memory, with tasks, events, bookmarks, notes and
 * canvases. Small helpers turn literals into records, the list functions assemble them, and
 * build() puts the lists into one state together with the ids that are selected at first. Lists
 * kept in a static are made once, on the first call, and then shared by the states built later;
 * the event list depends on the current day and is made anew. Records refer to each other by plain
 * id strings, so an id changed in one list has to be changed wherever it is used, selections
 * included.
 */
#include "workspace/workspace_seed.h"

#include <QDate>

#include "workspace/workspace_store.h"
#include "core/time/clock.h"
#include "core/time/date_time_format.h"

namespace {

// Most arguments are plain C strings, so the compiler won't notice two in the wrong order. In the
// calls below, quadrantOrder counts from 0 within each pair of importance and urgency, across
// boards: task-ia and task-shell both have high importance and low urgency and carry 0 and 1,
// while the other three tasks are alone in their pair and carry 0.
TaskItem task(const char* id, const char* title, const char* description, const char* status, const char* priority,
              const char* importance, const char* urgency, std::int64_t quadrantOrder, const char* createdAt,
              const char* due, QStringList tags, const char* colorHex) {
  TaskItem t;
  // The source literals are UTF-8 and partly Chinese; fromUtf8 decodes them whatever the system's
  // locale is.
  t.id = QString::fromUtf8(id);
  t.title = QString::fromUtf8(title);
  t.description = QString::fromUtf8(description);
  t.status = QString::fromUtf8(status);
  t.priority = QString::fromUtf8(priority);
  t.importance = QString::fromUtf8(importance);
  t.urgency = QString::fromUtf8(urgency);
  t.quadrantOrder = quadrantOrder;
  t.completed = std::nullopt;
  t.createdAt = QString::fromUtf8(createdAt);
  t.due = QString::fromUtf8(due);
  t.assignee = QStringLiteral("QEV");
  t.tags = std::move(tags);
  t.colorHex = QString::fromUtf8(colorHex);
  return t;
}

SharedList<TaskWorkspace> seedWorkspaces() {
  // The lambda runs once, on the first call, even when several threads call at the same time.
  // Later calls return the same shared list.
  static const SharedList<TaskWorkspace> list = [] {
    TaskBoard mvp{QStringLiteral("board-mvp"), QStringLiteral("MVP 发布"), QStringLiteral("验证本地桌面端的核心交互模型。"),
                  QStringLiteral("核心小组"),
                  {task("task-proto", "完成桌面端 HTML 原型", "先用原型验证壳层与关键交互，再映射到 Kavren 实现。", "doing",
                        "high", "high", "high", 0, "2026-03-21 10:58", "2026-03-23", {"原型", "桌面端", "HTML"}, "#E78B7D"),
                   task("task-ia", "梳理入口信息架构", "明确工作台首页如何暴露各模块入口。", "planned", "high", "high", "low", 0,
                        "2026-03-21 11:04", "2026-03-22", {"信息架构", "体验设计"}, "#E78B7D")}};
    TaskBoard desktop{QStringLiteral("board-desktop"), QStringLiteral("桌面端界面"),
                      QStringLiteral("继续打磨桌面端壳层和标题栏细节。"), QStringLiteral("桌面端"),
                      {task("task-shell", "收紧桌面端布局密度", "压缩间距与卡片厚度，让更多信息同时保持可见。", "doing",
                            "medium", "high", "low", 1, "2026-03-21 13:27", "2026-03-24", {"桌面端", "界面"}, "#6F95E8"),
                       task("task-toolbar", "打磨标题栏与工具栏", "让窗口操作区与工具栏结构更贴合桌面端体验。", "planned",
                            "medium", "low", "high", 0, "2026-03-21 14:34", "2026-03-25", {"桌面端", "工具栏"}, "#6F95E8")}};
    TaskBoard personal{QStringLiteral("board-personal"), QStringLiteral("每周复盘"),
                       QStringLiteral("整理个人复盘和知识沉淀。"), QStringLiteral("个人"),
                       {task("task-review", "更新本周复盘笔记", "补充最近的需求分析和流程调整内容。", "planned", "medium",
                             "low", "low", 0, "2026-03-21 09:20", "2026-03-21", {"复盘", "笔记"}, "#6F95E8")}};
    TaskWorkspace w;
    w.id = QStringLiteral("workspace-default");
    w.name = QStringLiteral("默认");
    w.description = QStringLiteral("用于集中整理当前空间下的看板与任务。");
    w.boards = {mvp, desktop, personal};
    // Three columns with one board each. The ids come from the boards themselves, which were
    // copied into w.boards and not moved, so they are still filled here.
    w.boardColumns = {{mvp.id}, {desktop.id}, {personal.id}};
    return makeSharedList<TaskWorkspace>({w});
  }();
  return list;
}

ScheduleEvent event(const char* id, const char* seriesId, const QString& date, const char* time, const char* endTime,
                    const char* repeat, bool generated, const char* title, const char* type, bool done, bool allDay,
                    const char* description, const QString& createdAt, const QString& updatedAt) {
  ScheduleEvent e;
  e.id = QString::fromUtf8(id);
  e.seriesId = QString::fromUtf8(seriesId);
  e.date = date;
  e.time = QString::fromUtf8(time);
  e.endTime = QString::fromUtf8(endTime);
  e.repeat = QString::fromUtf8(repeat);
  e.generated = generated;
  e.title = QString::fromUtf8(title);
  e.type = QString::fromUtf8(type);
  e.owner = QStringLiteral("QEV");
  e.done = done;
  e.allDay = allDay;
  e.description = QString::fromUtf8(description);
  e.createdAt = createdAt;
  e.updatedAt = updatedAt;
  return e;
}

// Not kept in a static: the dates are relative to today, and a process that runs past midnight
// would otherwise hand out yesterday's samples.
SharedList<ScheduleEvent> buildSeedEvents() {
  // Calendar days of the local date, so a daylight-saving change cannot
  // move a sample event to another day.
  const QDate today = Clock::current().nowLocal().date();
  // With 21 March as today, the five dates are 21, 20, 22 and 28 March and 4 April.
  const QString d = formatTaskDate(today);
  const QString before = formatTaskDate(today.addDays(-1));
  const QString next = formatTaskDate(today.addDays(1));
  const QString week = formatTaskDate(today.addDays(7));
  const QString fortnight = formatTaskDate(today.addDays(14));
  // Joins day and time with a blank, the form the fixed task stamps above have too, such as
  // 2026-03-21 10:58.
  auto at = [](const QString& date, const char* time) { return date + QLatin1Char(' ') + QString::fromUtf8(time); };
  const char* focusText = "继续打磨日程管理流程，并优化当天视图体验。";
  // The three focus entries form one weekly series: they share the seriesId event-focus, which is
  // also the id of the first, and the two later ones, 7 and 14 days on, are marked as generated.
  // Their created and updated stamps all name today, not the day of the occurrence. The all-day
  // event has empty times, and the last event has a fixed date and null stamps.
  return makeSharedList<ScheduleEvent>({
      event("event-review", "", before, "16:00", "17:00", "none", false, "原型评审", "重要", true, false,
            "回顾上一轮桌面原型迭代结果。", at(before, "16:00"), at(before, "17:10")),
      event("event-focus", "event-focus", d, "09:30", "11:00", "weekly", false, "上午专注时段", "待办", false, false,
            focusText, at(d, "09:00"), at(d, "09:00")),
      event("event-focus-r1", "event-focus", week, "09:30", "11:00", "weekly", true, "上午专注时段", "待办", false, false,
            focusText, at(d, "09:00"), at(d, "09:00")),
      event("event-focus-r2", "event-focus", fortnight, "09:30", "11:00", "weekly", true, "上午专注时段", "待办", false,
            false, focusText, at(d, "09:00"), at(d, "09:00")),
      event("event-sync", "", d, "14:00", "15:00", "none", false, "设计同步", "重要", false, false,
            "快速对齐时间安排、标签文案和空状态表现。", at(d, "13:30"), at(d, "13:30")),
      event("event-check-in", "", d, "14:30", "15:30", "none", false, "干系人沟通", "紧急", false, false,
            "确认范围变化，并同步下一阶段交付节奏。", at(d, "14:00"), at(d, "14:00")),
      event("event-personal", "", next, "", "", "none", false, "个人规划", "待办", false, true,
            "预留时间做每周规划和后续复盘整理。", at(next, "00:00"), at(next, "00:00")),
      event("event-1", "", QStringLiteral("2026-03-21"), "09:30", "", "none", false, "Workspace IA Review", "重要", true,
            false, "", QString(), QString()),
  });
}

SharedList<NavSpace> seedNavSpaces() {
  // The last member of each space lists category ids; both ids have to exist in seedNavCategories.
  static const SharedList<NavSpace> list = makeSharedList<NavSpace>({
      {QStringLiteral("nav-space-design"), QStringLiteral("设计空间"), QStringLiteral("设计与原型相关链接"),
       {QStringLiteral("cat-design")}},
      {QStringLiteral("nav-space-dev"), QStringLiteral("开发空间"), QStringLiteral("代码仓库与工程参考链接"),
       {QStringLiteral("cat-dev")}},
  });
  return list;
}

SharedList<NavCategory> seedNavCategories() {
  static const SharedList<NavCategory> list = [] {
    NavItem figma;
    figma.id = QStringLiteral("nav-figma");
    figma.title = QStringLiteral("Figma 最近");
    figma.url = QStringLiteral("https://www.figma.com/files/recent");
    figma.description = QStringLiteral("快速进入最近编辑的设计和原型文件。");
    figma.favorite = true;
    figma.lastVisit = QStringLiteral("2 分钟前");
    figma.tags = {QStringLiteral("设计"), QStringLiteral("原型")};
    figma.emoji = QStringLiteral("🎨");
    // Leaves favorite and lastVisit unset, so NavItem's own defaults apply.
    NavItem github;
    github.id = QStringLiteral("nav-github");
    github.title = QStringLiteral("GitHub");
    github.url = QStringLiteral("https://github.com");
    github.description = QStringLiteral("代码托管和问题跟踪。");
    github.tags = {QStringLiteral("开发"), QStringLiteral("代码")};
    github.emoji = QStringLiteral("💻");
    return makeSharedList<NavCategory>({
        {QStringLiteral("cat-design"), QStringLiteral("设计资源"), QStringLiteral("视觉设计和原型相关的常用入口。"), {figma}},
        {QStringLiteral("cat-dev"), QStringLiteral("开发工具"), QStringLiteral("代码仓库和工程文档。"), {github}},
    });
  }();
  return list;
}

SharedList<NoteFolder> seedFolders() {
  auto folder = [](const char* id, const char* name, const char* parent) {
    NoteFolder f;
    f.id = QString::fromUtf8(id);
    f.name = QString::fromUtf8(name);
    // Only a nested folder gets a parentId; null marks a top-level one, whose field keeps its
    // default.
    if (parent) f.parentId = QString::fromUtf8(parent);
    return f;
  };
  // Each parent stands before its children, and three of the seven folders are top-level.
  static const SharedList<NoteFolder> list = makeSharedList<NoteFolder>({
      folder("folder-product", "Product", nullptr),
      folder("folder-ia", "Information Architecture", "folder-product"),
      folder("folder-flow", "User Flows", "folder-product"),
      folder("folder-knowledge", "Knowledge Base", nullptr),
      folder("folder-research", "Research", "folder-knowledge"),
      folder("folder-team", "Team", nullptr),
      folder("folder-meeting", "Meetings", "folder-team"),
  });
  return list;
}

SharedList<NoteEntry> seedNotes() {
  auto note = [](const char* id, const char* folderId, const char* title, const char* relativePath,
                 const char* fileName, const char* content, const char* stamp, bool starred, QStringList tags) {
    NoteEntry e;
    e.id = QString::fromUtf8(id);
    e.folderId = QString::fromUtf8(folderId);
    e.title = QString::fromUtf8(title);
    e.relativePath = QString::fromUtf8(relativePath);
    e.fileName = QString::fromUtf8(fileName);
    e.extension = QStringLiteral(".note");
    e.kind = NoteEntryKind::nativeNote;
    e.content = QString::fromUtf8(content);
    e.createdAt = QString::fromUtf8(stamp);
    // Copied from the field just set, so a sample note counts as unchanged since its creation.
    e.updatedAt = e.createdAt;
    e.starred = starred;
    e.tags = std::move(tags);
    return e;
  };
  // The relative path repeats the names of the folder chain by hand: note-ia lies in folder-ia,
  // named Information Architecture, whose parent is named Product, hence notes/Product/Information
  // Architecture/ and then the file name. Renaming a sample folder means changing these paths as
  // well.
  static const SharedList<NoteEntry> list = makeSharedList<NoteEntry>({
      note("note-ia", "folder-ia", "桌面工作台 IA", "notes/Product/Information Architecture/桌面工作台 IA.note",
           "桌面工作台 IA.note",
           "The workspace home summarizes today, recent notes, reminders, and module entry points.",
           "2026-03-21 10:46", true, {"MVP", "IA", "Desktop"}),
      note("note-editor", "folder-flow", "Editor Content Draft", "notes/Product/User Flows/Editor Content Draft.note",
           "Editor Content Draft.note", "Content blocks should support text, images, audio, video, and external links.",
           "2026-03-21 09:58", false, {"Notes", "Blocks"}),
  });
  return list;
}

SharedList<CanvasWorkspace> buildSeedCanvases() {
  std::vector<CanvasWorkspace> list = buildCanvasSeedWorkspaces();
  // By reference, so the normalised texts land in the list that is shared below.
  for (auto& w : list) {
    w.name = normalizeCanvasWorkspaceText(w.name);
    w.description = normalizeCanvasWorkspaceText(w.description);
  }
  return makeSharedList(std::move(list));
}

}  // namespace

StickyViewport WorkspaceSeed::buildDefaultStickyViewport() { return StickyViewport{1.0, 0.0, 0.0}; }

std::shared_ptr<const ITToolCategoryList> WorkspaceSeed::buildDefaultITToolCategories() {
  // The leading :: picks the free function. Without it the name would find this member first and
  // call itself without end.
  return ::buildDefaultITToolCategories();
}

// Returns a fresh state at each call. Fields not assigned below, such as the vaults, the trash and
// the resource hosts, keep the defaults of WorkspaceState.
WorkspaceState WorkspaceSeed::build() {
  // Each text joins a label and a colour with ::, and the three labels are the very types the
  // sample events use; a label changed here has to be changed there too.
  static const SharedList<QString> categories = makeSharedList<QString>(
      {QStringLiteral("待办::#2D68C4"), QStringLiteral("重要::#C48A2D"), QStringLiteral("紧急::#C63B3B")});
  static const SharedList<DeviceSession> sessions = makeSharedList<DeviceSession>(
      {{QStringLiteral("session-1"), QStringLiteral("Windows 11 Dev Machine"), QStringLiteral("Shanghai"),
        QStringLiteral("Current Device"), QStringLiteral("Active now")}});
  static const SharedList<ActivityEntry> activities = makeSharedList<ActivityEntry>({
      {QStringLiteral("Prototype shell established"),
       QStringLiteral("The desktop shell and module navigation are in place."), QStringLiteral("11:11")},
      {QStringLiteral("Local-first storage confirmed"),
       QStringLiteral("The project continues toward a file-first local workspace."), QStringLiteral("14:27")},
  });
  static const SharedList<ResourceNamespace> namespaces = makeSharedList<ResourceNamespace>(
      {{QStringLiteral("resource-namespace-default"), QStringLiteral("默认"), QString(), QString()}});
  static const SharedList<WorkspaceRoute> routeOrder = makeSharedList(primaryWorkspaceRoutes());
  static const SharedList<WorkspaceRoute> noRoutes = makeSharedList<WorkspaceRoute>();

  WorkspaceState s;
  s.route = WorkspaceRoute::overview;
  s.routeOrder = routeOrder;
  s.hiddenPrimaryRoutes = noRoutes;
  // The selections have to name existing records. board-mvp is a board of workspace-default, and
  // note-ia lies in folder-ia, a child of the selected folder-product. The tool and canvas ids
  // come from catalogues that other functions build; if fromJson or withSettings doesn't find one
  // there, it falls back to the first tool or canvas.
  s.activeWorkspaceId = QStringLiteral("workspace-default");
  s.activeBoardId = QStringLiteral("board-mvp");
  s.activeItToolCategoryId = QStringLiteral("tool-category-general");
  s.activeItToolId = QStringLiteral("tool-json");
  s.activeCanvasWorkspaceId = kDefaultCanvasWorkspaceId;
  s.activeCanvasId = QStringLiteral("canvas-ia");
  s.activeNavSpaceId = QStringLiteral("nav-space-design");
  s.activeNoteId = QStringLiteral("note-ia");
  s.activeFolderId = QStringLiteral("folder-product");
  // All three top-level folders of seedFolders start open.
  s.openFolders = makeSharedList<QString>(
      {QStringLiteral("folder-product"), QStringLiteral("folder-knowledge"), QStringLiteral("folder-team")});
  s.storage = WorkspaceStore::defaultStorageProfile();
  s.profile = {QStringLiteral("QEV"), QStringLiteral("qev@orvelle.local"), QStringLiteral("Builder / Designer / PM"),
               QStringLiteral("Solo Studio"), QStringLiteral("Workspace Local")};
  s.security = {false, false, QStringLiteral("2026-02-14")};
  // Filled by position: of the six flags only the fourth, compactSidebar, starts off.
  s.preferences = {true, true, true, false, true, true};
  s.sessions = sessions;
  s.activities = activities;
  s.workspaces = seedWorkspaces();
  s.navSpaces = seedNavSpaces();
  s.folders = seedFolders();
  s.notes = seedNotes();
  s.events = buildSeedEvents();
  s.scheduleCategories = categories;
  s.navCategories = seedNavCategories();
  // Inside the class this name means the static member, which forwards to the free function.
  s.itToolCategories = buildDefaultITToolCategories();
  s.canvasWorkspaces = buildSeedCanvases();
  s.stickyViewport = buildDefaultStickyViewport();
  s.resourceNamespaces = namespaces;
  s.resourceNamespace = kAllResourceNamespaces;
  s.resourceManagementSection = QStringLiteral("hosts");
  return s;
}
