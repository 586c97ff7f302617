// The settings files are laid over the state read from the module files
// field by field. What that gives must be exactly what laying them over the
// state's whole JSON form and reading it back gave (the reference below):
// every normalisation of that reader, and only when a settings file holds
// something. Compared on states read from hand-made roots and on states
// with what a root cannot hold but a state may (a catalogue missing default
// tools, no canvas workspaces), under a table of settings files.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>

#include "features/boards/infrastructure/boards_module_storage.h"
#include "features/resources/infrastructure/resources_module_storage.h"
#include "features/schedule/infrastructure/schedule_module_storage.h"
#include "features/stickies/infrastructure/stickies_module_storage.h"
#include "support/test_support.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_state.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_write_scope.h"

using namespace testing_support;

namespace {

bool isEmptyMap(const Json& map) { return !map.is_object() || map.empty(); }

// The settings merge as it was done on the JSON form of the whole state.
WorkspaceState throughJsonForm(const WorkspaceState& state, const Json& preferences, const Json& ui) {
  if (isEmptyMap(preferences) && isEmptyMap(ui)) return state;
  try {
    WorkspaceStateJson json = state.toJson();
    if (!isEmptyMap(preferences)) json.set("preferences", preferences);
    if (!isEmptyMap(ui)) {
      if (const auto it = ui.find("route"); it != ui.end() && it->is_string()) {
        std::vector<WorkspaceRoute> all = primaryWorkspaceRoutes();
        all.push_back(WorkspaceRoute::settings);
        for (const auto r : all) {
          if (workspaceRouteName(r) == fromStd(it->get<std::string>())) json.set("route", *it);
        }
      }
      for (const char* key : {"routeOrder", "hiddenPrimaryRoutes", "openFolders"}) {
        const auto it = ui.find(key);
        if (it == ui.end() || !it->is_array()) continue;
        Json texts = Json::array();
        for (const Json& item : *it) {
          if (item.is_string()) texts.push_back(item);
        }
        json.set(key, texts);
      }
      for (const char* key : {"activeWorkspaceId", "activeBoardId", "activeItToolCategoryId", "activeItToolId",
                              "activeCanvasWorkspaceId", "activeCanvasId", "activeNavSpaceId",
                              "activePasswordVaultId", "activeNoteId", "activeFolderId", "resourceNamespace",
                              "resourceManagementSection"}) {
        if (const auto it = ui.find(key); it != ui.end() && it->is_string()) json.set(key, *it);
      }
    }
    WorkspaceState restored = WorkspaceState::fromJson(json);
    restored.passwordEntriesOrigin = state.passwordEntriesOrigin;
    restored.loadNotices = state.loadNotices;
    restored.resourceNamespace =
        resolveResourceNamespaceSelection(*restored.resourceNamespaces, restored.resourceNamespace);
    return restored;
  } catch (const std::exception&) {
    return state;
  }
}

Json plain(const WorkspaceState& state) {
  const WorkspaceStateJson envelope = state.toJson();
  Json out = Json::object();
  for (const auto& key : envelope.keys()) out[key] = envelope.value(key.c_str());
  return out;
}

// Every value of the state the JSON form holds, and the memory-only ones.
void expectSameState(const WorkspaceState& actual, const WorkspaceState& expected) {
  const Json a = plain(actual);
  const Json e = plain(expected);
  for (const auto& item : e.items()) {
    EXPECT_EQ(a.value(item.key(), Json()).dump(1), item.value().dump(1)) << item.key();
  }
  EXPECT_EQ(actual.passwordEntriesOrigin.generation, expected.passwordEntriesOrigin.generation);
  EXPECT_EQ(*actual.loadNotices, *expected.loadNotices);
}

// The meta.json of every task folder below the boards folder.
QStringList taskMetaFiles(const QString& root) {
  QStringList out;
  QDirIterator it(BoardsModuleStorage::boardsFolder(root), {QStringLiteral("content.txt")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) out << QFileInfo(it.next()).path() + QStringLiteral("/meta.json");
  out.sort();
  return out;
}

// A root the seed was written to, then edited by hand where the module
// readers are lenient: tasks without a creation time (one inferable from
// its id, one from its due date, one from nothing), events with blank or
// odd values, an inventory of the older layout with a row that breaks its
// rules, a sticky note missing most values.
QString handEditedRoot(const TempDir& dir) {
  const QString root = dir.file(QStringLiteral("hand"));
  WorkspaceStore::writeRoot(root, WorkspaceSeed::build(), WorkspaceWriteScope::all());
  const QStringList metas = taskMetaFiles(root);
  EXPECT_GE(metas.size(), 3);
  writeText(metas.value(0), R"({"id": "task-1767225600000000"})");
  writeText(metas.value(1), R"({"id": "t-due", "createdAt": "  "})");
  writeText(QFileInfo(metas.value(1)).path() + "/content.txt", "title: Due\nstatus: Done\ndue: 2026-03-01 \n");
  writeText(metas.value(2), R"({"id": "t-none"})");
  writeText(ScheduleModuleStorage::eventsFile(root), R"([
    {"id": "e1", "title": "blank date", "date": "  ", "endDate": "2020-01-01", "owner": "You"},
    {"id": "e2", "title": "odd", "date": "2026-03-29", "time": "23:59", "endTime": "1:00", "type": "Sync",
     "repeat": " Weekly ", "createdAt": " 2026-01-01 09:00 "},
    {"id": "e3", "title": "all day", "date": "2026-03-29T10:00:00", "endDate": "2026-04-01", "allDay": true}])");
  writeText(ResourcesModuleStorage::resourcesFile(root), R"({
    "hosts": [{"id": "h1", "namespace": " 生产  环境 ", "name": " web  1 ", "aliases": ["a", " a ", ""]},
              {"id": "h2", "name": "db"}],
    "ports": [{"id": "p1", "hostId": "h1", "port": 8080, "label": " http "}, {"id": "p2", "hostId": "h1", "port": 0}],
    "resources": [{"id": "r1", "hostId": "h1", "name": "api", "type": "service", "tags": ["x", "x"]}],
    "topologyPositions": {"h1": {"x": 1.5, "y": -2}, "h2": 5}})");
  writeText(StickiesModuleStorage::stateFile(root), R"({"notes": [{"id": " s1 ", "text": "hi"}]})");
  return root;
}

}  // namespace

TEST(SettingsRestore, GivesWhatTheJsonFormGaveForEverySettingsFile) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const WorkspaceState handRead = WorkspaceStore::readRoot(handEditedRoot(dir));
  const WorkspaceState seed = WorkspaceSeed::build();
  ITToolCategoryList fewerTools = *seed.itToolCategories;
  ASSERT_FALSE(fewerTools.empty());
  fewerTools.front().tools.erase(fewerTools.front().tools.begin());
  fewerTools.pop_back();
  const struct {
    const char* name;
    WorkspaceState state;
  } states[] = {
      {"read from a hand-edited root", handRead},
      {"seed", seed},
      {"catalogue missing default tools, no canvas workspaces, odd route lists",
       seed.copyWith({.route = WorkspaceRoute::settings,
                      .routeOrder = makeSharedList<WorkspaceRoute>({WorkspaceRoute::notes, WorkspaceRoute::settings,
                                                                    WorkspaceRoute::notes, WorkspaceRoute::boards}),
                      .hiddenPrimaryRoutes = makeSharedList<WorkspaceRoute>(
                          {WorkspaceRoute::resources, WorkspaceRoute::boards, WorkspaceRoute::boards}),
                      .activeItToolId = QStringLiteral("  "),
                      .openFolders = makeSharedList<QString>({"a", "b", "a"}),
                      .itToolCategories = makeSharedList(std::move(fewerTools)),
                      .canvasWorkspaces = makeSharedList<CanvasWorkspace>(),
                      .resourceNamespace = QStringLiteral(" 生产 环境 ")})},
  };

  const Json fullPreferences = Json::parse(R"({"desktopNotify": false, "offlineCache": true,
      "autoOpenLastBoard": false, "compactSidebar": true, "scheduleShowTaskDueItems": false})");
  const struct {
    const char* name;
    const char* preferences;
    const char* ui;
  } files[] = {
      {"none", "{}", "{}"},
      {"preferences only", nullptr, "{}"},
      {"preferences lacking a value", R"({"desktopNotify": false})", R"({"route": "notes"})"},
      {"preferences of the wrong top-level type", "[]", R"({"route": "notes"})"},
      {"route hidden", "{}", R"({"route": "resources", "hiddenPrimaryRoutes": ["resources", 3, "settings"]})"},
      {"older route name", "{}", R"({"route": "account"})"},
      {"route in the wrong letter case", "{}", R"({"route": "Notes"})"},
      {"settings route", "{}", R"({"route": "settings"})"},
      {"every route hidden", "{}",
       R"({"route": "notes", "hiddenPrimaryRoutes": ["overview", "boards", "notes", "stickies", "schedule",
           "navigator", "itTools", "passwords", "canvases", "resources"]})"},
      {"route order with numbers, repeats, an older name and padding", "{}",
       R"({"routeOrder": ["notes", 5, " boards ", "notes", "account", "nothing"], "route": "boards"})"},
      {"lists of the wrong type", "{}", R"({"routeOrder": "notes", "hiddenPrimaryRoutes": {}, "openFolders": 1})"},
      {"legacy canvas list (not a key of this file)", "{}",
       R"({"canvases": [{"id": "c1", "name": "Old"}], "activeCanvasId": "c1"})"},
      {"selections blank, unknown and padded", nullptr,
       R"({"activeWorkspaceId": "", "activeBoardId": " b ", "activeItToolCategoryId": "nothing",
           "activeItToolId": " ", "activeCanvasWorkspaceId": "  ", "activeCanvasId": "x",
           "activeNavSpaceId": " ", "activePasswordVaultId": "", "activePasswordEntryId": "e",
           "activeNoteId": "notes/x.note", "activeFolderId": "", "openFolders": ["b", null, "a", "b"],
           "resourceNamespace": "生产 环境", "resourceManagementSection": "ports"})"},
      {"selections of the wrong type", "{}",
       R"({"activeNoteId": 5, "activeFolderId": null, "resourceNamespace": [], "route": 3})"},
      {"unknown namespace", "{}", R"({"resourceNamespace": "nowhere"})"},
  };
  for (const auto& s : states) {
    SCOPED_TRACE(s.name);
    for (const auto& f : files) {
      SCOPED_TRACE(f.name);
      const Json preferences = f.preferences ? Json::parse(f.preferences) : fullPreferences;
      const Json ui = Json::parse(f.ui);
      expectSameState(WorkspaceStore::restoreSettingsState(s.state, preferences, ui),
                      throughJsonForm(s.state, preferences, ui));
    }
  }
}

// The lists the settings do not touch stay the very lists the modules read,
// also when a settings file holds something: nothing of theirs is copied.
TEST(SettingsRestore, KeepsTheModuleListsItDoesNotChange) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const QString root = dir.file(QStringLiteral("root"));
  WorkspaceStore::writeRoot(root, WorkspaceSeed::build(), WorkspaceWriteScope::all());
  const WorkspaceState read = WorkspaceStore::readRoot(root);
  const WorkspaceState restored =
      WorkspaceStore::restoreSettingsState(read, Json::object(), Json::parse(R"({"route": "schedule"})"));
  EXPECT_EQ(restored.route, WorkspaceRoute::schedule);
  EXPECT_EQ(restored.workspaces, read.workspaces);
  EXPECT_EQ(restored.events, read.events);
  EXPECT_EQ(restored.resourcePorts, read.resourcePorts);
  EXPECT_EQ(restored.resourceHosts, read.resourceHosts);
}

// The read lays the settings over the modules' lists as the JSON form did,
// also for the events it reads back on the schedule read's own thread.
TEST(SettingsRestore, TheReadLaysTheSettingsAsTheJsonFormDid) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const QString root = handEditedRoot(dir);
  writeText(WorkspaceStore::preferencesFile(root), "{}");
  writeText(WorkspaceStore::uiStateFile(root), "{}");
  // Both files empty: the lists as the modules read them.
  const WorkspaceState asRead = WorkspaceStore::readRoot(root);
  const struct {
    const char* name;
    const char* preferences;
    const char* ui;
  } files[] = {
      {"route only", "{}", R"({"route": "schedule"})"},
      {"preferences and selections", R"({"desktopNotify": false, "offlineCache": true, "autoOpenLastBoard": false,
           "compactSidebar": true, "scheduleShowTaskDueItems": false})",
       R"({"activeBoardId": " b ", "openFolders": ["b", "a", "b"], "resourceNamespace": "生产 环境"})"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    writeText(WorkspaceStore::preferencesFile(root), f.preferences);
    writeText(WorkspaceStore::uiStateFile(root), f.ui);
    const WorkspaceState read = WorkspaceStore::readRoot(root);
    WorkspaceState expected = throughJsonForm(asRead, Json::parse(f.preferences), Json::parse(f.ui));
    // The first read alone tells of the files it kept aside.
    expected.loadNotices = read.loadNotices;
    // The hand-edited events are among what the settings' merge changes.
    EXPECT_NE(*expected.events, *asRead.events);
    expectSameState(read, expected);
  }
}
