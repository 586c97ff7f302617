/*
 * Checks how a workspace state is written to JSON, read back and copied. Most tests take the seed
 * as a plain map, damage or replace a few keys, and pass it to fromJson to see whether the reader
 * repairs the value, drops it, keeps it or throws. The others cover copyWith, the envelope overlay
 * and the read-back paths that work without JSON. List fields are shared pointers: comparing them
 * directly tests identity, comparing them dereferenced tests content.
 */
#include "workspace/workspace_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "workspace/workspace_seed.h"
#include "core/time/clock.h"

namespace {

// The envelope as a plain map, for inspecting and editing in tests.
Json plain(const WorkspaceStateJson& envelope) {
  Json out = Json::object();
  // The map serves for looking at content; the order of the fields is tested on keys() itself.
  for (const auto& key : envelope.keys()) out[key] = envelope.value(key.c_str());
  return out;
}

// Builds a new seed on each call, so edits to one map cannot reach another case.
Json seedMap() { return plain(WorkspaceSeed::build().toJson()); }

// Turns routes into text so that they can be compared with literals and appear readably in failure
// messages.
std::vector<std::string> routeNames(const std::vector<WorkspaceRoute>& routes) {
  std::vector<std::string> out;
  for (const auto r : routes) out.push_back(workspaceRouteName(r).toStdString());
  return out;
}

// The exact key sequence of the JSON form. The comparison covers order as well as content, so
// adding, removing or moving a field requires the same change here and in the count of 46.
const std::vector<std::string> kFieldOrder{
    "route", "routeOrder", "hiddenPrimaryRoutes", "activeWorkspaceId", "activeBoardId", "activeItToolCategoryId",
    "activeItToolId", "activeCanvasWorkspaceId", "activeCanvasId", "activeNavSpaceId", "activePasswordVaultId",
    "activePasswordEntryId", "activeNoteId", "activeFolderId", "openFolders", "storage", "profile", "security",
    "preferences", "sessions", "activities", "workspaces", "navSpaces", "passwordVaults", "folders", "notes",
    "trashFolders", "trashNotes", "events", "scheduleCategories", "navCategories", "itToolCategories",
    "passwordEntries", "canvasWorkspaces", "stickyNotes", "stickyViewport", "resourceNamespaces", "resourceHosts",
    "resources", "resourcePorts", "resourcePortPlans", "resourceRedisDatabasePlans", "resourceRedisDatabaseUsages",
    "resourceTopologyPositions", "resourceNamespace", "resourceManagementSection"};

// Holds the clock at 2026-03-01 10:00 for the whole of each test. GoogleTest creates a new fixture
// per test, so the clock is installed before the body runs, and seeds built at different points of
// a body agree.
class WorkspaceStateTest : public ::testing::Test {
 protected:
  ScopedClock clock{std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0)))};
};

TEST_F(WorkspaceStateTest, JsonOfSeedHasTheFieldsInOrder) {
  EXPECT_EQ(kFieldOrder.size(), 46u);
  EXPECT_EQ(WorkspaceSeed::build().toJson().keys(), kFieldOrder);
}

TEST_F(WorkspaceStateTest, RoundTripOfSeedGivesTheSeed) {
  const WorkspaceState seed = WorkspaceSeed::build();
  const Json written = plain(seed.toJson());
  const WorkspaceState back = WorkspaceState::fromJson(seed.toJson());
  // The expectation is the written form with the reader's completions applied by hand, so a
  // further, unlisted normalisation would make the comparison fail.
  Json expected = written;
  // The readers complete what the seed leaves open: an unset completion flag
  // reads as its status, an empty end date as the start date, an empty end
  // time of a timed event as one hour after its start.
  for (auto& board : expected["workspaces"][0]["boards"]) {
    for (auto& task : board["tasks"]) task["completed"] = task["status"] == "done";
  }
  for (auto& event : expected["events"]) event["endDate"] = event["date"];
  // Index 7 is event-1, the last seeded event. Its expected end of 10:30 follows from a start at
  // 09:30.
  expected["events"][7]["endTime"] = "10:30";
  EXPECT_EQ(plain(back.toJson()), expected);
  // Everything the readers do not normalise comes back identical.
  Json normalisedSeed = written;
  // With these two keys removed, the remaining 44 of the 46 fields must match without any
  // adjustment.
  normalisedSeed.erase("workspaces");
  normalisedSeed.erase("events");
  Json backWithout = plain(back.toJson());
  backWithout.erase("workspaces");
  backWithout.erase("events");
  EXPECT_EQ(backWithout, normalisedSeed);
  // A second round trip changes nothing.
  EXPECT_EQ(plain(WorkspaceState::fromJson(back.toJson()).toJson()), plain(back.toJson()));
  // The stored catalogue already holds every default tool: the merge keeps it.
  EXPECT_TRUE(*back.itToolCategories == *seed.itToolCategories);
}

// Each case edits a new seed map and checks three results: the selected route, the full order
// including hidden routes, and the order left visible. A selected route that is hidden or unknown
// gives way to the first visible one; with none visible, settings is the fallback.
TEST_F(WorkspaceStateTest, RouteNormalisation) {
  struct Case {
    const char* name;
    Json route;
    Json order;
    Json hidden;
    std::string expectedRoute;
    std::vector<std::string> expectedOrder;
    std::vector<std::string> expectedVisible;
  };
  // The ten routes that can be ordered and hidden. Settings is not among them, which is why it
  // remains reachable when all of these are hidden.
  const std::vector<std::string> all{"overview", "boards",   "notes",     "stickies", "schedule",
                                     "navigator", "itTools", "passwords", "canvases", "resources"};
  std::vector<std::string> allButBoards = all;
  allButBoards.erase(allButBoards.begin() + 1);
  // The result for the stored order notes, settings, notes, bogus: the first notes is kept, the
  // other three entries are dropped, and the nine missing routes follow in their default order.
  const std::vector<std::string> reordered{"notes", "overview", "boards", "stickies", "schedule",
                                           "navigator", "itTools", "passwords", "canvases", "resources"};
  // A null Json has a different meaning per column: for the route the key is removed, for the
  // order the seed's own order stays, and for the hidden list an empty array is stored. For
  // instance, "nowhere" with overview hidden gives boards, the first route still visible, while "
  // notes " is trimmed and accepted.
  const Case cases[] = {
      {"older name", "account", Json(), Json(), "settings", all, all},
      {"wrong case", "Boards", Json(), Json(), "overview", all, all},
      {"unknown", "nowhere", Json(), Json(), "overview", all, all},
      {"absent", Json(), Json(), Json(), "overview", all, all},
      {"hidden overview", "nowhere", Json(), Json::array({"overview"}), "boards", all,
       std::vector<std::string>(all.begin() + 1, all.end())},
      {"order with repeats", " notes ", Json::array({"notes", "settings", "notes", "bogus"}), Json(), "notes", reordered,
       reordered},
      {"hidden repeats", "boards", Json(), Json::array({"settings", "boards", "boards"}), "overview", all, allButBoards},
      {"all hidden", "boards", Json(), Json(all), "settings", all, {}},
      {"all hidden, settings", "settings", Json(), Json(all), "settings", all, {}},
  };
  for (const auto& c : cases) {
    Json map = seedMap();
    if (c.route.is_null()) {
      map.erase("route");
    } else {
      map["route"] = c.route;
    }
    if (!c.order.is_null()) map["routeOrder"] = c.order;
    map["hiddenPrimaryRoutes"] = c.hidden.is_null() ? Json::array() : c.hidden;
    const WorkspaceState s = WorkspaceState::fromJson(map);
    EXPECT_EQ(workspaceRouteName(s.route).toStdString(), c.expectedRoute) << c.name;
    EXPECT_EQ(routeNames(*s.routeOrder), c.expectedOrder) << c.name;
    EXPECT_EQ(routeNames(s.visibleRouteOrder()), c.expectedVisible) << c.name;
  }
  Json map = seedMap();
  map["hiddenPrimaryRoutes"] = Json::array({"settings", "boards", "boards"});
  // Settings cannot be hidden, and a repeated entry counts once, so three stored names leave just
  // boards.
  EXPECT_EQ(routeNames(*WorkspaceState::fromJson(map).hiddenPrimaryRoutes), std::vector<std::string>{"boards"});
  EXPECT_EQ(workspaceRouteText(WorkspaceRoute::itTools), QStringLiteral("WorkspaceRoute.itTools"));
  EXPECT_EQ(normalizeVisibleWorkspaceRoute(WorkspaceRoute::notes, {}), WorkspaceRoute::settings);
}

// One map collects several broken selections at once, then is edited further step by step. Later
// reads therefore still carry the earlier edits, such as the empty list of navigation spaces.
TEST_F(WorkspaceStateTest, CatalogueBookmarkAndVaultFallbacks) {
  Json map = seedMap();
  map["itToolCategories"] = Json::array();
  map["activeItToolCategoryId"] = "tool-category-network";
  map["activeItToolId"] = "tool-json";  // not in that category
  map["navSpaces"] = Json::array();
  map["activeNavSpaceId"] = "nav-space-gone";
  map["passwordVaults"] = Json::array({PasswordVault{"v1", "一", "", "kdbx", ""}.toJson(),
                                       PasswordVault{"v2", "二", "", "kdbx", ""}.toJson()});
  // This entry lives in v2, while v1 is selected first, so the selection of entry and vault
  // disagree.
  PasswordEntry other;
  other.id = QStringLiteral("e-other");
  other.vaultId = QStringLiteral("v2");
  map["passwordEntries"] = Json::array({other.toJson()});
  map["activePasswordVaultId"] = " v1 ";
  map["activePasswordEntryId"] = "e-other";
  const WorkspaceState s = WorkspaceState::fromJson(map);
  // Compares pointers: an empty stored catalogue is replaced by the shared default list itself,
  // not by a copy.
  EXPECT_EQ(s.itToolCategories, WorkspaceSeed::buildDefaultITToolCategories());
  EXPECT_EQ(s.activeItToolCategoryId, QStringLiteral("tool-category-network"));
  EXPECT_EQ(s.activeItToolId, QStringLiteral("tool-http"));
  // With no stored space, one default space is created that takes in the seed's navigation
  // categories, so they stay reachable.
  ASSERT_EQ(s.navSpaces->size(), 1u);
  EXPECT_EQ(s.navSpaces->front().id, QStringLiteral("nav-space-default"));
  EXPECT_EQ(s.navSpaces->front().name, QStringLiteral("默认"));
  EXPECT_EQ(s.navSpaces->front().description, QStringLiteral("默认导航空间"));
  EXPECT_EQ(s.navSpaces->front().categoryIds, (QStringList{"cat-design", "cat-dev"}));
  // Unlike the tool and password selections, this id is kept as stored even though no such space
  // exists.
  EXPECT_EQ(s.activeNavSpaceId, QStringLiteral("nav-space-gone"));
  EXPECT_EQ(s.activePasswordVaultId, QStringLiteral("v1"));
  // The vault id is trimmed to v1 and accepted, but the entry belongs to v2, so its selection is
  // cleared.
  EXPECT_EQ(s.activePasswordEntryId, QString());

  // With the matching vault selected, the same entry id is now valid and survives.
  map["activePasswordVaultId"] = "v2";
  map["activePasswordEntryId"] = "e-other";
  EXPECT_EQ(WorkspaceState::fromJson(map).activePasswordEntryId, QStringLiteral("e-other"));
  // Without a stored vault id the first vault in the list is selected.
  map.erase("activePasswordVaultId");
  EXPECT_EQ(WorkspaceState::fromJson(map).activePasswordVaultId, QStringLiteral("v1"));

  // A stored general category lacking two tools gets them appended; the
  // other three default categories follow it.
  Json general = seedMap()["itToolCategories"][0];
  // The higher index goes first. Removing index 1 beforehand would shift tool-cron from 4 to 3,
  // and the second call would remove another tool.
  general["tools"].erase(4);  // tool-cron
  general["tools"].erase(1);  // tool-url-encode
  map["itToolCategories"] = Json::array({general});
  const WorkspaceState merged = WorkspaceState::fromJson(map);
  ASSERT_EQ(merged.itToolCategories->size(), 4u);
  const auto& tools = merged.itToolCategories->front().tools;
  // Missing tools are added at the end in their default order, not at their old positions:
  // tool-url-encode came from index 1 and tool-cron from index 4.
  EXPECT_EQ(tools[tools.size() - 2].id, QStringLiteral("tool-url-encode"));
  EXPECT_EQ(tools.back().id, QStringLiteral("tool-cron"));
}

// A map without canvas workspaces but with the older flat canvases list gets one workspace that
// holds those canvases. The selections are repaired to point into it.
TEST_F(WorkspaceStateTest, LegacyCanvasListMigrates) {
  Json map = seedMap();
  map["canvasWorkspaces"] = Json::array();
  // The first canvas has an id, a name and three nodes. The second has a null name and no id, so
  // both must be supplied by the reader.
  map["canvases"] = Json::array({Json{{"id", "legacy-1"}, {"name", "旧画布"}, {"updatedAt", "2025-01-01 10:00"},
                                      {"nodes", Json::array({1, 2, 3})}},
                                 Json{{"name", Json()}}});
  map["activeCanvasWorkspaceId"] = "";
  map["activeCanvasId"] = "missing";
  const WorkspaceState s = WorkspaceState::fromJson(map);
  ASSERT_EQ(s.canvasWorkspaces->size(), 1u);
  const CanvasWorkspace& w = s.canvasWorkspaces->front();
  EXPECT_EQ(w.id, QStringLiteral("canvas-workspace-migrated"));
  EXPECT_EQ(w.name, QStringLiteral("Migrated Canvases"));
  EXPECT_EQ(w.description, QStringLiteral("Migrated legacy canvases"));
  EXPECT_EQ(w.relativePath, QString());
  ASSERT_EQ(w.canvases.size(), 2u);
  // Both canvases are kept, but the order lists just the id that was stored; the generated id of
  // the second is not in it.
  EXPECT_EQ(w.canvasOrder, QStringList{QStringLiteral("legacy-1")});
  // The count is the length of the old nodes array. The nodes themselves are not carried over: the
  // scene below is an empty one titled with the canvas name.
  EXPECT_EQ(w.canvases[0].elementCount, 3);
  EXPECT_EQ(w.canvases[0].updatedAt, QStringLiteral("2025-01-01 10:00"));
  EXPECT_EQ(w.canvases[0].scene, createEmptyCanvasScene(QStringLiteral("旧画布")));
  EXPECT_TRUE(w.canvases[1].id.startsWith(QStringLiteral("canvas-")));
  EXPECT_EQ(w.canvases[1].name, QStringLiteral("Canvas"));
  EXPECT_EQ(w.canvases[1].scene, createEmptyCanvasScene(QStringLiteral("Canvas")));
  // The empty workspace id moves to the migrated workspace, and the unknown canvas id to its first
  // canvas.
  EXPECT_EQ(s.activeCanvasWorkspaceId, QStringLiteral("canvas-workspace-migrated"));
  EXPECT_EQ(s.activeCanvasId, QStringLiteral("legacy-1"));

  // With neither form of the list present nothing is invented: the list is empty and both
  // selections are cleared.
  map.erase("canvases");
  const WorkspaceState none = WorkspaceState::fromJson(map);
  EXPECT_TRUE(none.canvasWorkspaces->empty());
  EXPECT_EQ(none.activeCanvasWorkspaceId, QString());
  EXPECT_EQ(none.activeCanvasId, QString());
}

// Unusable resource rows are dropped one by one while the good rows beside them are kept, so a
// single damaged row does not make the whole state unreadable.
TEST_F(WorkspaceStateTest, ResourceRowsAndStickyViewport) {
  Json map = seedMap();
  auto port = [](const char* id, int number) {
    return Json{{"id", id}, {"hostId", "h1"}, {"port", number}};
  };
  // Valid ports run from 1 to 65535, so the rows 0 and 65536 just outside both ends are dropped,
  // as is the bare number 7, which is no object.
  map["resourcePorts"] = Json::array({port("p0", 0), port("p1", 1), port("p65535", 65535), port("p65536", 65536), 7});
  // The second host has a name of blanks and the third is a string; neither becomes a host.
  map["resourceHosts"] = Json::array({Json{{"id", "h1"}, {"name", "db"}}, Json{{"id", "h2"}, {"name", "  "}}, "x"});
  map["resourceNamespaces"] = Json::array({Json{{"id", ""}, {"name", "a"}}, Json{{"id", "n1"}, {"name", "生产"}}});
  // The selection names a namespace by its name, not its id. It is trimmed first and then matches
  // the row n1.
  map["resourceNamespace"] = " 生产 ";
  map["resourceTopologyPositions"] = Json{{"host:h1", Json{{"x", 3}, {"y", 4.5}}}, {"port:p1", 12}};
  map["stickyViewport"] = 5;
  const WorkspaceState s = WorkspaceState::fromJson(map);
  QStringList ports;
  for (const auto& p : *s.resourcePorts) ports << p.id;
  EXPECT_EQ(ports, (QStringList{"p1", "p65535"}));
  EXPECT_EQ(s.resourceHosts->size(), 1u);
  EXPECT_EQ(s.resourceNamespaces->size(), 1u);
  EXPECT_EQ(s.resourceNamespace, QStringLiteral("生产"));
  ASSERT_EQ(s.resourceTopologyPositions->size(), 2u);
  EXPECT_EQ((*s.resourceTopologyPositions)[0].second, (ResourceTopologyPosition{3, 4.5}));
  // A position that is no object keeps its key but falls back to the origin, in contrast to the
  // rows above, which vanish.
  EXPECT_EQ((*s.resourceTopologyPositions)[1].second, (ResourceTopologyPosition{0, 0}));
  EXPECT_EQ(s.stickyViewport, (StickyViewport{1, 0, 0}));
  map["stickyViewport"] = Json{{"scale", 2.5}, {"offsetX", -10}};
  // The missing offsetY reads as 0. The number stored before, which is no object, gave the
  // complete default with scale 1.
  EXPECT_EQ(WorkspaceState::fromJson(map).stickyViewport, (StickyViewport{2.5, -10, 0}));
  map["resourceNamespace"] = "测试";
  // An unknown namespace name falls back to the one that stands for all of them.
  EXPECT_EQ(WorkspaceState::fromJson(map).resourceNamespace, QStringLiteral("全部"));
}

// The counterpart to the lenient resource rows: for these keys a missing or wrongly typed value
// raises JsonTypeError. A session given as the number 1 throws, for example, where a host given as
// a string is merely dropped.
TEST_F(WorkspaceStateTest, RequiredKeysAndTypeErrors) {
  // Each pair is a path into the seed map and the value to put there; a null value means that the
  // key is removed. Digits in a path are array indexes, so the last path leads to recentRuns of
  // the first tool in the first category.
  const std::vector<std::pair<std::vector<std::string>, Json>> failing{
      {{"activeNoteId"}, Json()},
      {{"openFolders"}, Json()},
      {{"storage"}, Json()},
      {{"events"}, Json()},
      {{"sessions"}, Json::array({1})},
      {{"preferences", "compactSidebar"}, Json()},
      {{"security", "mfaEnabled"}, "no"},
      {{"route"}, 3},
      {{"workspaces"}, "x"},
      {{"navCategories"}, Json::array({"x"})},
      {{"itToolCategories", "0", "tools", "0", "recentRuns"}, Json::array({"x"})},
  };
  for (const auto& [path, value] : failing) {
    Json map = seedMap();
    Json* target = &map;
    // Stops one step early, so target ends as the container of the last key. Removing a key needs
    // that container, not the value itself.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      target = target->is_array() ? &(*target)[std::stoul(path[i])] : &(*target)[path[i]];
    }
    if (value.is_null()) {
      target->erase(path.back());
    } else if (target->is_array()) {
      (*target)[std::stoul(path.back())] = value;
    } else {
      (*target)[path.back()] = value;
    }
    EXPECT_THROW(WorkspaceState::fromJson(map), JsonTypeError) << path.back();
  }
  Json map = seedMap();
  // Two preferences are exempt from the strict rule: one is removed, the other set to null, and
  // both read as true. Removing compactSidebar above throws.
  map["preferences"].erase("scheduleShowTaskDueItems");
  map["preferences"]["scheduleShowCompletedEvents"] = nullptr;
  const WorkspaceState s = WorkspaceState::fromJson(map);
  EXPECT_TRUE(s.preferences.scheduleShowTaskDueItems);
  EXPECT_TRUE(s.preferences.scheduleShowCompletedEvents);
}

TEST_F(WorkspaceStateTest, SelectionsAndCategoriesAsStored) {
  Json map = seedMap();
  // This id is stored with blanks and names no workspace, yet it comes back unchanged: the reader
  // neither trims nor checks it.
  map["activeWorkspaceId"] = " nowhere ";
  // Covers four forms. The first has its colour put in capitals, "work" gets the default colour,
  // "Work::#123456" is dropped because it equals "work" apart from case and the earlier one wins,
  // and the number 5 becomes the name "5".
  map["scheduleCategories"] = Json::array({"重要::#c48a2d", "work", "Work::#123456", 5});
  const WorkspaceState s = WorkspaceState::fromJson(map);
  EXPECT_EQ(s.activeWorkspaceId, QStringLiteral(" nowhere "));
  EXPECT_EQ(*s.scheduleCategories, (std::vector<QString>{"重要::#C48A2D", "work::#2D68C4", "5::#2D68C4"}));
  map.erase("activeWorkspaceId");
  map.erase("activeBoardId");
  EXPECT_EQ(WorkspaceState::fromJson(map).activeWorkspaceId, QStringLiteral("workspace-default"));
  // An absent workspace id falls back to the default workspace, but an absent board id is left
  // empty.
  EXPECT_EQ(WorkspaceState::fromJson(map).activeBoardId, QString());
}

TEST_F(WorkspaceStateTest, CopyWithKeepsUntouchedListsIdentical) {
  const WorkspaceState seed = WorkspaceSeed::build();
  const auto notes = makeSharedList<NoteEntry>();
  // Designated initialisers must follow the order in which the fields are declared, and fields not
  // named here are taken over from the seed.
  const WorkspaceState next = seed.copyWith({.route = WorkspaceRoute::notes, .activeNoteId = QString(), .notes = notes});
  EXPECT_EQ(next.route, WorkspaceRoute::notes);
  EXPECT_EQ(next.notes, notes);
  EXPECT_NE(next.notes, seed.notes);
  // Pointer comparisons: an untouched list is shared with the source state, so a copy costs little
  // and an unchanged list can be recognised by its address.
  EXPECT_EQ(next.events, seed.events);
  EXPECT_EQ(next.workspaces, seed.workspaces);
  EXPECT_EQ(next.folders, seed.folders);
  EXPECT_EQ(next.canvasWorkspaces, seed.canvasWorkspaces);
  EXPECT_EQ(next.resourcePorts, seed.resourcePorts);
  EXPECT_EQ(next.sessions, seed.sessions);
  EXPECT_EQ(next.activeFolderId, seed.activeFolderId);
  // A null list is not a value: it leaves the field as it was.
  EXPECT_EQ(seed.copyWith({.events = nullptr}).events, seed.events);
  EXPECT_EQ(seed.boards().size(), 3u);
}

TEST_F(WorkspaceStateTest, EnvelopeOverlayReplacesInPlace) {
  WorkspaceStateJson envelope = WorkspaceSeed::build().toJson();
  // An existing key is overwritten where it stands, so route stays in front, while a new key is
  // added at the end. The reader tolerates the unknown extra key.
  envelope.overlay(Json{{"route", "notes"}, {"extra", 1}});
  const auto keys = envelope.keys();
  EXPECT_EQ(keys.front(), "route");
  EXPECT_EQ(keys.back(), "extra");
  EXPECT_EQ(WorkspaceState::fromJson(envelope).route, WorkspaceRoute::notes);
  // Overlaying something that is no object has no effect: the count stays at the 46 fields plus
  // extra.
  envelope.overlay(Json::array());
  EXPECT_EQ(envelope.keys().size(), 47u);
}

// Events read back as their JSON form reads back: the very list when none
// changes, wherever in a long list (read in runs) the changes lie.
TEST_F(WorkspaceStateTest, EventsReadBackAsTheirJsonFormWithTheListKeptWhenNoneChanges) {
  std::vector<ScheduleEvent> events;
  for (int i = 0; i < 3000; ++i) {
    ScheduleEvent e;
    e.id = QStringLiteral("e%1").arg(i);
    e.title = QStringLiteral("event %1").arg(i);
    // The days run from 01 to 28 and then start again, padded to two digits, so each date is a
    // real one.
    e.date = QStringLiteral("2026-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    e.time = QStringLiteral("09:30");
    // Each event is normalised before it is stored, and the next line confirms that a second pass
    // changes nothing. Without this the unchanged list would not be recognised as unchanged.
    events.push_back(e.readBack());
    ASSERT_EQ(events.back().readBack(), events.back());
  }
  const auto unchanged = makeSharedList(events);
  EXPECT_EQ(WorkspaceState::readBackEvents(unchanged), unchanged);

  // The edits lie at the very start, at two places far apart, and at the very end, so that a
  // change in any of these positions must be noticed and merged in order.
  for (const std::vector<std::size_t>& changedAt :
       {std::vector<std::size_t>{0}, std::vector<std::size_t>{1500, 2900}, std::vector<std::size_t>{2999}}) {
    std::vector<ScheduleEvent> edited = events;
    // A series id with blanks around it reads back trimmed.
    for (const std::size_t i : changedAt) edited[i].seriesId = QStringLiteral("  series  ");
    const auto list = makeSharedList(edited);
    const auto readBack = WorkspaceState::readBackEvents(list);
    // Compares pointers: one changed event is enough to require a new list.
    ASSERT_NE(readBack, list);
    ASSERT_EQ(readBack->size(), edited.size());
    for (std::size_t i = 0; i < edited.size(); ++i) {
      // Unedited events must come through in place as well. The assertion stops at the first
      // difference rather than reporting up to 3000 of them.
      ASSERT_EQ((*readBack)[i], edited[i].readBack()) << i;
    }
    for (const std::size_t i : changedAt) EXPECT_EQ((*readBack)[i].seriesId, QStringLiteral("series"));
  }
}

// Task workspaces laid under the settings read back as their JSON form
// reads back: the very list when nothing changes, and the reader's form
// wherever a task (in any board of any workspace) or a workspace's lanes
// need it.
TEST_F(WorkspaceStateTest, TaskWorkspacesReadBackWithTheListKeptWhenNothingChanges) {
  // Two workspaces of 12 boards with 40 tasks give 960 tasks, each normalised on its own.
  std::vector<TaskWorkspace> workspaces;
  for (int w = 0; w < 2; ++w) {
    TaskWorkspace workspace;
    workspace.id = QStringLiteral("workspace-%1").arg(w);
    workspace.name = QStringLiteral("空间 %1").arg(w);
    for (int b = 0; b < 12; ++b) {
      TaskBoard board;
      board.id = QStringLiteral("board-%1-%2").arg(w).arg(b);
      board.name = QStringLiteral("看板 %1").arg(b);
      for (int t = 0; t < 40; ++t) {
        TaskItem task;
        task.id = QStringLiteral("task-%1-%2-%3").arg(w).arg(b).arg(t);
        task.title = QStringLiteral("任务 %1").arg(t);
        task.status = t % 3 == 0 ? QStringLiteral("done") : QStringLiteral("planned");
        task.createdAt = QStringLiteral("2026-03-01 09:30");
        task.due = QStringLiteral("2026-04-%1").arg(1 + t % 28, 2, 10, QLatin1Char('0'));
        board.tasks.push_back(task.readBack());
      }
      workspace.boards.push_back(board);
    }
    // The tasks are already normalised, but the workspace has its own parts to settle, such as the
    // board lanes, so it goes through the reader's form too.
    workspaces.push_back(workspace.readBack());
    ASSERT_EQ(workspaces.back().readBack(), workspaces.back());
  }
  WorkspaceState state = WorkspaceSeed::build();
  state.workspaces = makeSharedList(workspaces);
  // With empty arguments there is nothing to merge in, which leaves the read-back alone to decide
  // whether the same list pointer is returned.
  EXPECT_EQ(state.withSettings({}, {}).workspaces, state.workspaces);

  struct Case {
    const char* what;
    // Changes a copy of the normalised workspaces in a single spot that the reader would rewrite.
    std::function<void(std::vector<TaskWorkspace>&)> edit;
  };
  // The indexes 1, 11 and 39 are the last workspace, board and task, and 0 the first of each, so a
  // scan that ended early or started late would miss an edit. The last case touches no task, just
  // the lanes.
  const std::vector<Case> cases{
      {"a due day with blanks, last board of the last workspace",
       [](auto& list) { list[1].boards[11].tasks[39].due = QStringLiteral(" 2026-05-01 "); }},
      {"a priority in capitals, first board",
       [](auto& list) { list[0].boards[0].tasks[0].priority = QStringLiteral("HIGH"); }},
      {"no creation time, inferred from the due day",
       [](auto& list) { list[0].boards[6].tasks[17].createdAt.clear(); }},
      {"lanes naming a board that does not exist",
       [](auto& list) { list[1].boardColumns = {QStringList{QStringLiteral("board-gone")}}; }},
  };
  for (const Case& c : cases) {
    // Each case starts from the normalised list, so that its own edit is the sole reason for a new
    // list.
    std::vector<TaskWorkspace> edited = workspaces;
    c.edit(edited);
    state.workspaces = makeSharedList(edited);
    const auto readBack = state.withSettings({}, {}).workspaces;
    EXPECT_NE(readBack, state.workspaces) << c.what;
    ASSERT_EQ(readBack->size(), edited.size()) << c.what;
    for (std::size_t i = 0; i < edited.size(); ++i) EXPECT_EQ((*readBack)[i], edited[i].readBack()) << c.what;
    // Guards the case itself: if the edit were already in the reader's form, the content would be
    // equal and the case would prove nothing.
    EXPECT_NE(*readBack, edited) << c.what;
  }
}

}  // namespace
