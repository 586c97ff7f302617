// One wrongly typed value costs one record, never a module or the program:
// every module file of a data root, damaged by one bad record or by a
// top-level value of the wrong type, is loaded by the real program (the
// bootstrap, the store, the modules' load reloads, the shell). The other
// records load, the message bar names the file and what was left out, and
// an edit in every module followed by the saves keeps them on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "features/it_tools/domain/it_tool_workbench.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "features/navigation/application/workspace_controller_navigation.h"
#include "features/schedule/infrastructure/schedule_module_storage.h"
#include "features/stickies/infrastructure/stickies_module_storage.h"
#include "features/stickies/presentation/stickies_module.h"
#include "features/stickies/presentation/stickies_page.h"
#include "shell/bootstrap/default_state_gateway.h"
#include "shell/frame/desktop_shell_factory.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/problem_bar.h"
#include "support/platform_fakes.h"
#include "support/test_support.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_write_scope.h"

using namespace testing_support;

namespace {

const QString kLinkA = QStringLiteral("navigation/默认/工具/Alpha.txt");
const QString kLinkB = QStringLiteral("navigation/默认/工具/Beta.txt");

Json parsed(const QString& path) { return Json::parse(readText(path).toStdString()); }
void store(const QString& path, const Json& json) { writeText(path, prettyJson(json)); }

// The first file named `name` exactly `depth` folders below `folder`.
QString fileAtDepth(const QString& folder, const QString& name, int depth) {
  QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
  QStringList found;
  while (it.hasNext()) {
    const QString path = it.next();
    if (QDir(folder).relativeFilePath(path).count(QLatin1Char('/')) == depth) found << path;
  }
  found.sort();
  return found.value(0);
}

// A root holding user records in every module file, written by the
// program's own writers where the module has one.
void buildUserRoot(const QString& root) {
  WorkspaceStore::ensureRootStructure(root);
  WorkspaceState state = WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root)});
  std::vector<ScheduleEvent> events;
  for (const QString& id : {QStringLiteral("mine-1"), QStringLiteral("mine-2")}) {
    ScheduleEvent e;
    e.id = id;
    e.title = QStringLiteral("我的日程 ") + id;
    e.date = e.endDate = QStringLiteral("2026-03-0") + id.right(1);
    e.time = e.endTime = QStringLiteral("09:00");
    events.push_back(e);
  }
  std::vector<StickyNote> stickies;
  for (const QString& id : {QStringLiteral("s-1"), QStringLiteral("s-2")}) {
    StickyNote n;
    n.id = id;
    n.text = QStringLiteral("便签 ") + id;
    n.createdAt = n.updatedAt = QStringLiteral("2026-01-01 09:00");
    stickies.push_back(n);
  }
  std::vector<ResourceHost> hosts = {{"h-1", "默认", "alpha", {}, "", "", ""}, {"h-2", "默认", "beta", {}, "", "", ""}};
  PreferenceProfile preferences = state.preferences;
  preferences.compactSidebar = !preferences.compactSidebar;
  state = state.copyWith({.route = WorkspaceRoute::stickies,
                          .preferences = preferences,
                          .events = makeSharedList(events),
                          .stickyNotes = makeSharedList(stickies),
                          .resourceHosts = makeSharedList(hosts)});
  WorkspaceStore::writeRoot(root, state, WorkspaceWriteScope::all());

  // Two drawn elements in the first scene.
  const QString scene = fileAtDepth(root + "/canvases", "*.excalidraw", 1);
  Json drawing = parsed(scene);
  drawing["elements"] = Json::parse(R"([{"id": "e1", "type": "rectangle"}, {"id": "e2", "type": "text"}])");
  store(scene, drawing);
  Json sidecar = parsed(scene + ".meta.json");
  sidecar["elementCount"] = 2;
  store(scene + ".meta.json", sidecar);

  // Two links with tags.
  writeText(root + "/" + kLinkA, "url: https://alpha.example");
  writeText(root + "/" + kLinkB, "url: https://beta.example");
  store(root + "/navigation/meta.json", Json::parse(QStringLiteral(R"({"schemaVersion": 1,
    "items": {"%1": {"tags": ["a"]}, "%2": {"tags": ["b"]}}})").arg(kLinkA, kLinkB).toStdString()));

  // A set-up password module (locked): two vaults in the index.
  writeText(root + "/passwords/secure/meta.json", R"({
  "schemaVersion": 2,
  "storageMode": "kdbx-vaults",
  "masterPasswordHash": "$2b$10$abcdefghijklmnopqrstuuAbCdEfGhIjKlMnOpQrStUvWxYz01234",
  "vaultOrder": ["v-1", "v-2"],
  "vaults": [
    {"id": "v-1", "name": "工作", "description": "", "fileName": "work.kdbx", "format": "kdbx"},
    {"id": "v-2", "name": "家庭", "description": "", "fileName": "home.kdbx", "format": "kdbx"}
  ]
})");

  // Three JSON tool tabs; the third is the current one, the edit goes there.
  writeText(root + "/settings/it_tool_runtime.json", R"({
  "tabs": [{"id": "it-tool-tab-1", "toolId": "tool-json", "title": "标签1"},
           {"id": "it-tool-tab-2", "toolId": "tool-json", "title": "标签2"},
           {"id": "it-tool-tab-3", "toolId": "tool-json", "title": "标签3"}],
  "activeTabIds": {"tool-json": "it-tool-tab-3"},
  "jsonTabs": {"it-tool-tab-1": {"input": "good one"}, "it-tool-tab-2": {"input": "good two"},
               "it-tool-tab-3": {"input": "scratch"}}
})");
}

void copyTree(const QString& from, const QString& to) {
  QDirIterator dirs(from, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  QDir().mkpath(to);
  while (dirs.hasNext()) QDir().mkpath(to + "/" + QDir(from).relativeFilePath(dirs.next()));
  QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    QFile::copy(file, to + "/" + QDir(from).relativeFilePath(file));
  }
}

// The user's records as the program holds them, one text each.
QStringList recordsOf(const WorkspaceState& s, const ItToolWorkbenchState* workbench) {
  QStringList out;
  for (const auto& w : *s.workspaces) {
    for (const auto& b : w.boards) {
      out << "board:" + b.name;
      for (const auto& t : b.tasks) out << "task:" + t.title;
    }
  }
  for (const auto& e : *s.events) out << "event:" + e.id;
  for (const auto& c : *s.scheduleCategories) out << "category:" + c;
  for (const auto& n : *s.stickyNotes) out << "sticky:" + n.id;
  for (const auto& w : *s.canvasWorkspaces) {
    out << "canvasws:" + w.name;
    for (const auto& c : w.canvases) {
      out << QStringLiteral("canvas:%1:%2").arg(c.name).arg(c.scene.value("elements", Json::array()).size());
    }
  }
  for (const auto& c : *s.navCategories) {
    for (const auto& item : c.items) {
      out << "link:" + item.title + "=" + item.tags.join(',');
      if (!item.lastVisit.isEmpty()) out << "visit:" + item.title;
    }
  }
  for (const auto& h : *s.resourceHosts) out << "host:" + h.id;
  for (const auto& v : *s.passwordVaults) out << "vault:" + v.id + "=" + v.name;
  const Json preferences = s.preferences.toJson();
  for (const auto& item : preferences.items()) {
    out << QStringLiteral("pref:%1=%2").arg(fromStd(item.key()), item.value().get<bool>() ? "true" : "false");
  }
  out << "ui:route=" + workspaceRouteName(s.route);
  out << "ui:activeBoardId=" + s.activeBoardId;
  if (workbench) {
    for (const auto& [tab, record] : workbench->sessions.of<JsonToolTabState>()) out << "tab:" + tab + "=" + record.input;
  }
  out.sort();
  return out;
}

// What `before` held that `after` lacks, leaving out records starting with
// one of `lost`.
QStringList missing(const QStringList& before, const QStringList& after, const QStringList& lost) {
  QStringList out;
  for (const QString& record : before) {
    const bool mayGo = std::any_of(lost.begin(), lost.end(), [&](const QString& p) { return record.startsWith(p); });
    if (!mayGo && !after.contains(record)) out << record;
  }
  return out;
}

// The program on one root: the bootstrap with the real store, modules and shell.
class Program {
 public:
  explicit Program(const QString& root) {
    WorkspaceStore::configureRoot(root);
    OmbrixBootstrap::Options options;
    options.gatewayFactory = defaultStateGatewayFactory();
    auto holder = std::make_shared<QPointer<OmbrixBootstrap>>();
    options.shellFactory = desktopShellFactory(holder);
    bootstrap_ = std::make_unique<OmbrixBootstrap>(std::move(options));
    *holder = bootstrap_.get();
    bootstrap_->resize(1280, 720);
    bootstrap_->show();
  }
  ~Program() {
    bootstrap_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Waits for the shell, the notes scan and the IT tools' restore.
  bool ready() {
    if (!waitUntil([&] {
          noteMessageBar();
          return shell() != nullptr || bootstrap_->stage() == BootstrapStage::selectRoot;
        })) {
      return false;
    }
    if (!shell()) return false;
    return waitUntil([&] {
      noteMessageBar();
      return !shell()->controller().deferredLoadPending() && !ItToolsRouteSession::of(*shell())->restoring();
    });
  }
  // Every text the problem bar showed while the test looked (it lists
  // every file kept aside this session until the user closes it).
  QString messageBarSeen() {
    noteMessageBar();
    return barTexts_.join('\n');
  }
  QString stageMessage() const { return bootstrap_->message().value_or(QString()); }
  DesktopShellState* shell() const { return qobject_cast<DesktopShellState*>(bootstrap_->shell()); }
  WorkspaceController& controller() const { return shell()->controller(); }
  QStringList records() const {
    return recordsOf(controller().state(), &ItToolsRouteSession::of(*shell())->workbench());
  }

 private:
  void noteMessageBar() {
    const QString text = shell() ? shell()->problemBar()->shownText() : QString();
    if (!text.isEmpty() && !barTexts_.contains(text)) barTexts_ << text;
  }

  std::unique_ptr<OmbrixBootstrap> bootstrap_;
  QStringList barTexts_;
};

// An edit in every module, through the controller and the sessions the
// pages use, then every save it causes.
void editEveryModule(Program& program) {
  WorkspaceController& controller = program.controller();
  const WorkspaceState& s = controller.state();
  std::vector<ScheduleEvent> events = *s.events;
  ScheduleEvent event;
  event.id = QStringLiteral("new-event");
  event.title = QStringLiteral("新日程");
  event.date = event.endDate = QStringLiteral("2026-04-01");
  event.time = event.endTime = QStringLiteral("10:00");
  events.push_back(event);
  std::vector<StickyNote> stickies = *s.stickyNotes;
  StickyNote sticky;
  sticky.id = QStringLiteral("new-sticky");
  sticky.createdAt = sticky.updatedAt = QStringLiteral("2026-04-01 10:00");
  stickies.push_back(sticky);
  std::vector<ResourceHost> hosts = *s.resourceHosts;
  hosts.push_back({"new-host", "默认", "gamma", {}, "", "", ""});
  std::vector<TaskWorkspace> workspaces = *s.workspaces;
  TaskItem task;
  task.id = QStringLiteral("new-task");
  task.title = QStringLiteral("新任务");
  workspaces.front().boards.front().tasks.push_back(task);
  PreferenceProfile preferences = s.preferences;
  preferences.desktopNotify = !preferences.desktopNotify;
  controller.apply(s.copyWith({.route = WorkspaceRoute::schedule,
                               .preferences = preferences,
                               .workspaces = makeSharedList(workspaces),
                               .events = makeSharedList(events),
                               .stickyNotes = makeSharedList(stickies),
                               .resourceHosts = makeSharedList(hosts)}),
                   ApplyMode::notifyAndPersist);
  WorkspaceControllerNavigationActions navigation(&controller);
  auto visited = navigation.markNavItemVisited(kLinkA);
  ItToolsRouteSession::of(*program.shell())->field(QStringLiteral("jsonInputField"))->setText(QStringLiteral("edited"));
  ASSERT_TRUE(waitUntil([&] { return visited.isFinished(); }));
  controller.persistChain().waitForFinished();
}

// A profile and a method-channel registry of the test's own.
class UnreadableRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    isolateProfile(env, dir.path());
    WorkspaceStore::resetLastRootPath();
  }
  TempDir dir;
  EnvGuard env;
  MethodChannelRegistry registry;
  ChannelRegistryGuard guard{&registry};
};

QStringList copiesBeside(const QString& path) {
  const QFileInfo info(path);
  return info.absoluteDir().entryList({info.fileName() + ".unreadable-*"}, QDir::Files | QDir::Hidden);
}

}  // namespace

TEST_F(UnreadableRecords, EveryModuleFileLosesOnlyWhatDoesNotReadAndNamesTheFile) {
  const QString base = dir.file("base");
  buildUserRoot(base);
  QStringList baseline;
  {
    Program program(base);
    ASSERT_TRUE(program.ready()) << program.stageMessage().toStdString();
    baseline = program.records();
    EXPECT_EQ(program.messageBarSeen().toStdString(), "");
  }
  // The user's records are all there to lose.
  for (const char* record : {"event:mine-1", "sticky:s-2", "host:h-1", "vault:v-2=家庭", "link:Alpha=a",
                             "tab:it-tool-tab-2=good two"}) {
    ASSERT_TRUE(baseline.contains(record)) << record << "\n" << baseline.join('\n').toStdString();
  }

  // The damages: a file (relative, or found below a folder), a change that
  // adds one bad record or value, what the message says of it, and which
  // records may go. Each file is also given a top-level value of the wrong
  // type, which costs the module its own records (they lie in the copy).
  using Damage = std::function<void(Json&)>;
  struct Case {
    const char* name;
    std::function<QString(const QString& root)> file;
    Damage badRecord;  // none: the file holds no records of its own
    const char* told;
    QStringList lostToBadRecord;
    QByteArray wrongTop;
    QStringList lostToWrongTop;
  };
  const auto at = [](const char* relative) { return [relative](const QString& r) { return r + "/" + relative; }; };
  const auto pushed = [](const char* key, const char* bad) {
    return [key, bad](Json& j) { (key[0] ? j[key] : j).push_back(Json::parse(bad)); };
  };
  const std::vector<Case> cases = {
      {"task meta", [](const QString& r) { return fileAtDepth(r + "/boards", "meta.json", 3); },
       [](Json& j) { j["createdAt"] = 7; }, "1 个值类型不符", {}, "[]", {}},
      {"board meta", [](const QString& r) { return fileAtDepth(r + "/boards", "meta.json", 2); },
       // Unusable, the board's id comes from its folder: the selection moves.
       [](Json& j) { j["taskOrder"] = "first"; }, "1 个值类型不符", {}, "\"board\"", {"ui:activeBoardId"}},
      {"events", at("schedule/events.json"), pushed("", R"({"id": "bad", "title": "坏", "done": "yes"})"),
       "已跳过 1 条无法读取的记录", {}, "{}", {"event:"}},
      {"categories", at("schedule/categories.json"), nullptr, "", {}, "{}", {"category:"}},
      {"stickies", at("stickies/state.json"), pushed("notes", R"({"id": "bad", "checked": "yes"})"),
       "已跳过 1 条无法读取的记录", {}, "[]", {"sticky:"}},
      {"canvases meta", at("canvases/meta.json"), [](Json& j) { j["workspaceOrder"] = "默认"; }, "1 个值类型不符", {},
       "[]", {}},
      {"canvas workspace meta", [](const QString& r) { return fileAtDepth(r + "/canvases", "meta.json", 1); },
       [](Json& j) { j["description"] = Json::array({"bad"}); }, "1 个值类型不符", {}, "[]", {}},
      {"scene", [](const QString& r) { return fileAtDepth(r + "/canvases", "*.excalidraw", 1); },
       pushed("elements", "5"), "已跳过 1 条无法读取的记录", {}, "[]", {"canvas:"}},
      {"scene sidecar", [](const QString& r) { return fileAtDepth(r + "/canvases", "*.excalidraw.meta.json", 1); },
       [](Json& j) { j["elementCount"] = "two"; }, "1 个值类型不符", {}, "[]", {}},
      {"navigation meta", at("navigation/meta.json"),
       [](Json& j) { j["items"][toStd(QStringLiteral("navigation/默认/工具/Gone.txt"))] = "bad"; },
       "已跳过 1 条无法读取的记录", {}, "[]", {"link:"}},
      {"resources", at("resources/resources.json"), pushed("hosts", R"({"id": "h-bad", "name": 5})"),
       "已跳过 1 条无法读取的记录", {}, "[]", {"host:"}},
      {"password index", at("passwords/secure/meta.json"), pushed("vaults", R"({"id": "v-bad", "name": ["x"]})"),
       "已跳过 1 条无法读取的记录", {}, "[]", {"vault:"}},
      {"preferences", at("settings/preferences.json"), [](Json& j) { j["compactSidebar"] = "yes"; },
       "1 个值类型不符", {"pref:compactSidebar"}, "[]", {"pref:"}},
      {"ui state", at("settings/ui_state.json"), [](Json& j) { j["activeBoardId"] = 5; }, "1 个值类型不符",
       {"ui:activeBoardId"}, "[]", {"ui:"}},
      {"IT tools runtime", at("settings/it_tool_runtime.json"),
       [](Json& j) { j["jsonTabs"]["it-tool-tab-3"] = Json::parse(R"({"input": 42})"); },
       "已跳过 1 条无法读取的记录", {"tab:it-tool-tab-3"}, "[]", {"tab:"}},
  };

  int round = 0;
  for (const Case& c : cases) {
    for (const bool wrongTop : {false, true}) {
      if (!wrongTop && !c.badRecord) continue;
      SCOPED_TRACE(std::string(c.name) + (wrongTop ? ": top level of the wrong type" : ": one bad record"));
      const QString root = dir.file(QStringLiteral("case-%1").arg(round++));
      copyTree(base, root);
      const QString path = c.file(root);
      ASSERT_FALSE(path.isEmpty());
      QByteArray damaged = c.wrongTop;
      if (!wrongTop) {
        Json json = parsed(path);
        c.badRecord(json);
        damaged = prettyJson(json).toUtf8();
      }
      writeBytes(path, damaged);
      const QStringList lost = wrongTop ? c.lostToWrongTop : c.lostToBadRecord;
      const QString told = wrongTop ? QStringLiteral("无法读取，已改用默认内容") : QString::fromUtf8(c.told);

      {
        Program program(root);
        ASSERT_TRUE(program.ready()) << program.stageMessage().toStdString();
        const QStringList loaded = program.records();
        EXPECT_EQ(missing(baseline, loaded, lost).join('\n').toStdString(), "") << loaded.join('\n').toStdString();
        // The message bar names the file and what was left out of it.
        ASSERT_TRUE(waitUntil([&] { return !program.messageBarSeen().isEmpty(); }));
        const QString bar = program.messageBarSeen();
        const QString line = QDir::toNativeSeparators(path) + QStringLiteral("：") + told;
        EXPECT_TRUE(bar.contains(line)) << bar.toStdString() << "\nwanted: " << line.toStdString();
        EXPECT_EQ(bar.count(QStringLiteral("（副本：")), 1) << bar.toStdString();
        editEveryModule(program);
      }  // the program ends: every pending save is written

      // The damaged bytes lie beside the file once; the next load finds the
      // good records and the edits, and tells nothing new.
      const QStringList copies = copiesBeside(path);
      ASSERT_EQ(copies.size(), 1);
      EXPECT_EQ(readBytes(QFileInfo(path).absoluteDir().filePath(copies.front())), damaged);
      Program again(root);
      ASSERT_TRUE(again.ready()) << again.stageMessage().toStdString();
      const QStringList reloaded = again.records();
      EXPECT_EQ(
          missing(baseline, reloaded, lost + QStringList{"pref:desktopNotify", "ui:route", "tab:it-tool-tab-3"})
              .join('\n')
              .toStdString(),
          "")
          << reloaded.join('\n').toStdString();
      for (const char* edit : {"event:new-event", "sticky:new-sticky", "host:new-host", "task:新任务", "visit:Alpha",
                               "ui:route=schedule"}) {
        EXPECT_TRUE(reloaded.contains(edit)) << edit;
      }
      EXPECT_TRUE(std::any_of(reloaded.begin(), reloaded.end(), [](const QString& r) {
        return r.startsWith("tab:") && r.endsWith("=edited");
      })) << reloaded.join('\n').toStdString();
      EXPECT_EQ(copiesBeside(path).size(), 1);
      EXPECT_FALSE(again.messageBarSeen().contains(QDir::toNativeSeparators(path))) << again.messageBarSeen().toStdString();
    }
  }
}

TEST_F(UnreadableRecords, AStickyMadeWithTheToolbarIsSavedBesideTheRecordsThatRead) {
  const QString root = dir.file("root");
  buildUserRoot(root);
  // Two stickies and two events that do not read, beside two of each that do.
  const QString stickies = StickiesModuleStorage::stateFile(root);
  Json state = parsed(stickies);
  state["notes"].push_back(Json::parse(R"({"id": "bad-1", "x": "left"})"));
  state["notes"].push_back(Json::parse(R"({"id": "bad-2", "checked": 1})"));
  store(stickies, state);
  const QString events = ScheduleModuleStorage::eventsFile(root);
  Json list = parsed(events);
  list.push_back(Json::parse(R"({"id": "bad-1", "title": "坏", "done": "yes"})"));
  list.push_back(Json::parse(R"({"id": "bad-2"})"));
  store(events, list);

  Program program(root);
  ASSERT_TRUE(program.ready()) << program.stageMessage().toStdString();
  ASSERT_TRUE(waitUntil([&] { return !program.messageBarSeen().isEmpty(); }));
  const QString bar = program.messageBarSeen();
  EXPECT_TRUE(bar.startsWith(QStringLiteral("以下文件未能完整读取，原文件已另存副本：\n"))) << bar.toStdString();
  EXPECT_TRUE(bar.contains(QDir::toNativeSeparators(stickies) + QStringLiteral("：已跳过 2 条无法读取的记录（副本：state.json.unreadable-")))
      << bar.toStdString();
  EXPECT_TRUE(bar.contains(QDir::toNativeSeparators(events) + QStringLiteral("：已跳过 2 条无法读取的记录（副本：events.json.unreadable-")))
      << bar.toStdString();

  program.controller().setRoute(WorkspaceRoute::stickies);
  StickiesPageContent* page = StickiesRouteSession::of(*program.shell())->page();
  ASSERT_NE(page, nullptr);
  QTest::mouseClick(page->toolbar()->createButton(), Qt::LeftButton);
  ASSERT_EQ(program.controller().state().stickyNotes->size(), 3u);
  const QString made = program.controller().state().stickyNotes->back().id;
  program.controller().persistChain().waitForFinished();

  QStringList saved;
  for (const auto& note : StickiesModuleStorage::read(root, {}, {}).notes) saved << note.id;
  EXPECT_EQ(saved, (QStringList{"s-1", "s-2", made}));
  QStringList savedEvents;
  for (const auto& event : ScheduleModuleStorage::read(root, {})) savedEvents << event.id;
  EXPECT_EQ(savedEvents, (QStringList{"mine-1", "mine-2"}));
  // What did not read lies beside each file, byte for byte.
  for (const QString& file : {stickies, events}) {
    const QStringList copies = copiesBeside(file);
    ASSERT_EQ(copies.size(), 1) << file.toStdString();
    EXPECT_EQ(parsed(QFileInfo(file).absoluteDir().filePath(copies.front())), file == stickies ? state : list);
  }
}

// A named pipe beside the task folders of a board is no folder: the real
// program loads every board and task, tells nothing, and an edit is saved
// with the pipe left where it was.
TEST_F(UnreadableRecords, ANamedPipeInTheBoardsTreeCostsNothing) {
  const QString root = dir.file("root");
  buildUserRoot(root);
  QStringList baseline;
  {
    Program program(root);
    ASSERT_TRUE(program.ready()) << program.stageMessage().toStdString();
    baseline = program.records();
  }
  const QString boardMeta = fileAtDepth(root + "/boards", "meta.json", 2);
  ASSERT_FALSE(boardMeta.isEmpty());
  const QString pipe = QFileInfo(boardMeta).absolutePath() + "/pipe";
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

  {
    Program program(root);
    ASSERT_TRUE(program.ready()) << program.stageMessage().toStdString();
    EXPECT_EQ(program.records(), baseline);
    EXPECT_EQ(program.messageBarSeen().toStdString(), "");
    editEveryModule(program);
  }
  Program again(root);
  ASSERT_TRUE(again.ready()) << again.stageMessage().toStdString();
  EXPECT_TRUE(again.records().contains("task:新任务"));
  EXPECT_TRUE(QFileInfo(pipe).exists());
}
