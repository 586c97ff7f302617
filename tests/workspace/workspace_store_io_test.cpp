/*
 * Runs WorkspaceStore against real folders and checks which files a write produces, what a read
 * makes of them, and which root receives them. The fixture configures rootA; tests then build or
 * load a WorkspaceState, write it directly, through the queue or through a StoreStateGateway, and
 * inspect the disk. Failures are staged by putting a plain file where a folder belongs, which
 * surfaces as a WorkspaceModuleError naming the modules.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <future>

#include "workspace/store_state_gateway.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_state.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_write_scope.h"
#include "features/schedule/infrastructure/schedule_module_storage.h"
#include "features/boards/infrastructure/boards_module_storage.h"
#include "features/resources/infrastructure/resources_module_storage.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Turns the workspace list into one JSON text, so two states are compared by content. The list
// pointer is dereferenced unchecked, so the state must hold a list, even an empty one.
QString boardsJson(const WorkspaceState& s) {
  Json out = Json::array();
  for (const auto& w : *s.workspaces) out.push_back(w.toJson());
  return prettyJson(out);
}

class StoreIoTest : public ::testing::Test {
 protected:
  // The environment has to be redirected before configureRoot, which writes launcher.json below
  // APPDATA; in the other order the real profile would be written. resetLastRootPath drops the
  // path remembered from an earlier test in the same process.
  void SetUp() override {
    isolateProfile(env, dir.path());
    env.set("APPDATA", dir.file("roaming"));
    WorkspaceStore::resetLastRootPath();
    WorkspaceStore::configureRoot(rootA());
  }
  QString rootA() const { return dir.file("rootA"); }
  QString rootB() const { return dir.file("rootB"); }

  TempDir dir;
  EnvGuard env;
};

}  // namespace

TEST_F(StoreIoTest, SettingsFilesAreWrittenExactly) {
  // Some of these values change or disappear on the way to disk. The hidden routes go in as
  // canvases, boards and come out in route order as boards, canvases, while openFolders keeps its
  // given order z, a. activePasswordEntryId and resourceManagementSection are set here but have no
  // key in either file.
  const WorkspaceState state = WorkspaceSeed::build().copyWith({
      .route = WorkspaceRoute::notes,
      .hiddenPrimaryRoutes = makeSharedList<WorkspaceRoute>({WorkspaceRoute::canvases, WorkspaceRoute::boards}),
      .activeWorkspaceId = QStringLiteral("w"),
      .activeBoardId = QStringLiteral("b"),
      .activeItToolCategoryId = QStringLiteral("c"),
      .activeItToolId = QStringLiteral("t"),
      .activeCanvasWorkspaceId = QStringLiteral("cw"),
      .activeCanvasId = QStringLiteral("cv"),
      .activeNavSpaceId = QStringLiteral("n"),
      .activePasswordVaultId = QStringLiteral("v"),
      .activePasswordEntryId = QStringLiteral("secret-entry"),
      .activeNoteId = QStringLiteral("notes/a.note"),
      .activeFolderId = QStringLiteral("notes"),
      .openFolders = makeSharedList<QString>({QStringLiteral("z"), QStringLiteral("a")}),
      .preferences = PreferenceProfile{.compactSidebar = true, .scheduleShowTaskDueItems = false},
      .resourceNamespace = QStringLiteral("全部"),
      .resourceManagementSection = QStringLiteral("ports"),
  });
  WorkspaceStore::write(state);
  // Two of the six flags were set above; the other four show the defaults of PreferenceProfile,
  // which are written out too.
  EXPECT_EQ(readText(rootA() + "/settings/preferences.json"),
            "{\n  \"desktopNotify\": true,\n  \"offlineCache\": true,\n  \"autoOpenLastBoard\": true,\n"
            "  \"compactSidebar\": true,\n  \"scheduleShowCompletedEvents\": true,\n"
            "  \"scheduleShowTaskDueItems\": false\n}");
  EXPECT_EQ(readText(rootA() + "/settings/ui_state.json"),
            "{\n  \"route\": \"notes\",\n  \"routeOrder\": [\n    \"overview\",\n    \"boards\",\n    \"notes\",\n"
            "    \"stickies\",\n    \"schedule\",\n    \"navigator\",\n    \"itTools\",\n    \"passwords\",\n"
            "    \"canvases\",\n    \"resources\"\n  ],\n  \"hiddenPrimaryRoutes\": [\n    \"boards\",\n"
            "    \"canvases\"\n  ],\n  \"activeWorkspaceId\": \"w\",\n  \"activeBoardId\": \"b\",\n"
            "  \"activeItToolCategoryId\": \"c\",\n  \"activeItToolId\": \"t\",\n  \"activeCanvasWorkspaceId\": \"cw\",\n"
            "  \"activeCanvasId\": \"cv\",\n  \"activeNavSpaceId\": \"n\",\n  \"activePasswordVaultId\": \"v\",\n"
            "  \"activeNoteId\": \"notes/a.note\",\n  \"activeFolderId\": \"notes\",\n"
            "  \"resourceNamespace\": \"全部\",\n  \"openFolders\": [\n    \"z\",\n    \"a\"\n  ]\n}");
}

TEST_F(StoreIoTest, FirstReadOfANewRootWritesTheSeedAndReadsItBack) {
  // configureRoot has made the folders but stored no state, so this read starts from the seed and
  // saves it. That is why events.json and categories.json exist before any explicit write.
  const auto first = WorkspaceStore::read();
  ASSERT_TRUE(first.has_value());
  const WorkspaceState seed = WorkspaceSeed::build();
  EXPECT_EQ(first->workspaces->size(), seed.workspaces->size());
  EXPECT_EQ(first->storage.path, WorkspaceStore::normalizeRootPath(rootA()));
  EXPECT_EQ(first->events->size(), seed.events->size());
  EXPECT_TRUE(QFileInfo(ScheduleModuleStorage::eventsFile(rootA())).isFile());
  EXPECT_EQ(readText(rootA() + "/schedule/categories.json"),
            "[\n  \"待办::#2D68C4\",\n  \"重要::#C48A2D\",\n  \"紧急::#C63B3B\"\n]");

  WorkspaceStore::write(*first);
  const auto second = WorkspaceStore::read();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(boardsJson(*second), boardsJson(*first));
  EXPECT_EQ(second->activeWorkspaceId, first->activeWorkspaceId);
  EXPECT_TRUE(QFileInfo(rootA() + "/stickies/state.json").isFile());
}

TEST_F(StoreIoTest, NoValidRootReadsNothing) {
  // settings is one of the folders a root must have, so without it the root no longer counts as
  // valid. The read then returns nothing and must not seed either, or a damaged root would be
  // filled with seed data.
  QDir(rootA() + "/settings").removeRecursively();
  EXPECT_FALSE(WorkspaceStore::read().has_value());
  EXPECT_FALSE(QFileInfo::exists(rootA() + "/schedule/events.json"));
}

TEST_F(StoreIoTest, SettingsAreRestoredByTheirTypeRules) {
  const WorkspaceState base = WorkspaceSeed::build();
  // Both maps empty: the very same state, no JSON round trip.
  const WorkspaceState same = WorkspaceStore::restoreSettingsState(base, Json::object(), Json::object());
  EXPECT_EQ(same.workspaces, base.workspaces);

  struct Case {
    const char* name;
    const char* ui;
    WorkspaceRoute route;
    std::vector<WorkspaceRoute> orderStart;
  };
  // A route that is itself hidden gives way to overview, and the number 3 in the hidden list is
  // passed over. Route names match by exact spelling, so Notes and account leave the base route.
  // In the last case 5 is dropped, notes and boards come first, and the missing routes follow,
  // beginning with overview.
  const std::vector<Case> cases = {
      {"hidden route", R"({"route": "resources", "hiddenPrimaryRoutes": ["resources", 3]})",
       WorkspaceRoute::overview, {WorkspaceRoute::overview}},
      {"wrong letter case", R"({"route": "Notes"})", base.route, {WorkspaceRoute::overview}},
      {"older name", R"({"route": "account"})", base.route, {WorkspaceRoute::overview}},
      {"order with a number", R"({"route": "schedule", "routeOrder": ["notes", 5, "boards"]})",
       WorkspaceRoute::schedule, {WorkspaceRoute::notes, WorkspaceRoute::boards, WorkspaceRoute::overview}},
  };
  for (const auto& c : cases) {
    const WorkspaceState s = WorkspaceStore::restoreSettingsState(base, Json::object(), Json::parse(c.ui));
    EXPECT_EQ(s.route, c.route) << c.name;
    for (size_t i = 0; i < c.orderStart.size(); ++i) EXPECT_EQ((*s.routeOrder)[i], c.orderStart[i]) << c.name;
    EXPECT_EQ(s.routeOrder->size(), primaryWorkspaceRoutes().size()) << c.name;
  }

  const Json ui = Json::parse(R"({"activeBoardId": "", "activeNoteId": 5, "activePasswordEntryId": "e",
                                  "openFolders": ["x", null, "y"], "resourceManagementSection": "ports"})");
  const WorkspaceState s = WorkspaceStore::restoreSettingsState(base, Json::object(), ui);
  // An empty string is still a string and replaces the base value, while the number 5 has the
  // wrong type and leaves it. The password entry is ignored although its type fits, the null in
  // openFolders is skipped, and resourceManagementSection is read even though the settings write
  // leaves it out.
  EXPECT_EQ(s.activeBoardId, "");
  EXPECT_EQ(s.activeNoteId, base.activeNoteId);
  EXPECT_EQ(s.activePasswordEntryId, base.activePasswordEntryId);
  EXPECT_EQ(*s.openFolders, std::vector<QString>({"x", "y"}));
  EXPECT_EQ(s.resourceManagementSection, "ports");

  // A preferences file with one key fails the merge: neither file counts.
  const WorkspaceState kept =
      WorkspaceStore::restoreSettingsState(base, Json::parse(R"({"desktopNotify": false})"),
                                           Json::parse(R"({"activeBoardId": "other", "route": "notes"})"));
  EXPECT_EQ(kept.preferences, base.preferences);
  EXPECT_EQ(kept.activeBoardId, base.activeBoardId);
  EXPECT_EQ(kept.route, base.route);
  EXPECT_EQ(kept.workspaces, base.workspaces);
}

TEST_F(StoreIoTest, SettingsFilesOnDiskTakeEffectAtRead) {
  ASSERT_TRUE(WorkspaceStore::read().has_value());
  writeText(rootA() + "/settings/ui_state.json", R"({"route": "stickies", "activeBoardId": "b9"})");
  // Four keys are enough: the two schedule keys are absent and scheduleShowTaskDueItems comes back
  // as true, whereas an object with desktopNotify alone is refused.
  writeText(rootA() + "/settings/preferences.json",
            R"({"desktopNotify": false, "offlineCache": true, "autoOpenLastBoard": true, "compactSidebar": true})");
  const auto s = WorkspaceStore::read();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->route, WorkspaceRoute::stickies);
  EXPECT_EQ(s->activeBoardId, "b9");
  EXPECT_FALSE(s->preferences.desktopNotify);
  EXPECT_TRUE(s->preferences.compactSidebar);
  EXPECT_TRUE(s->preferences.scheduleShowTaskDueItems);
}

TEST_F(StoreIoTest, BoardsAreWrittenOnlyWhenTheScopeSaysSo) {
  const auto loaded = WorkspaceStore::read();
  ASSERT_TRUE(loaded.has_value());
  // The loaded state still holds boards and resources, so once their files are gone, only a write
  // of those modules can bring them back.
  QDir(BoardsModuleStorage::boardsFolder(rootA())).removeRecursively();
  QFile::remove(ResourcesModuleStorage::resourcesFile(rootA()));
  WorkspaceWriteScope scope;
  scope.boards = false;
  scope.resources = false;
  WorkspaceStore::write(*loaded, scope);
  EXPECT_FALSE(QFileInfo::exists(BoardsModuleStorage::boardsFolder(rootA())));
  EXPECT_FALSE(QFileInfo::exists(ResourcesModuleStorage::resourcesFile(rootA())));
  EXPECT_TRUE(QFileInfo::exists(rootA() + "/stickies/state.json"));
  WorkspaceStore::write(*loaded, WorkspaceWriteScope::all());
  EXPECT_TRUE(QFileInfo::exists(BoardsModuleStorage::boardsFolder(rootA()) + "/meta.json"));
  EXPECT_TRUE(QFileInfo::exists(ResourcesModuleStorage::resourcesFile(rootA())));
}

TEST_F(StoreIoTest, AFailedQueuedWriteDoesNotStopTheNext) {
  const WorkspaceState state = WorkspaceSeed::build();
  QDir(rootA() + "/settings").removeRecursively();
  writeText(rootA() + "/settings", "a file where the folder belongs");
  auto failing = WorkspaceStore::writeQueued(rootA(), state, WorkspaceWriteScope::all());
  // rootB was never configured, so this write also has to create the folders it needs.
  auto next = WorkspaceStore::writeQueued(rootB(), state, WorkspaceWriteScope::all());
  try {
    awaitFuture(failing);
    FAIL() << "the write into a settings file should fail";
  } catch (const WorkspaceModuleError& e) {
    // Both settings files fail; each is named.
    EXPECT_EQ(e.module(), "preferences,uiState");
    // The text starts with the joined module names, then gives the failures under their own names,
    // here preferences first.
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("preferences,uiState: preferences: "));
  }
  EXPECT_NO_THROW(awaitFuture(next));
  EXPECT_TRUE(QFileInfo(rootB() + "/settings/ui_state.json").isFile());
}

TEST_F(StoreIoTest, OneFailingModuleDoesNotStopTheOthers) {
  WorkspaceState state = WorkspaceSeed::build();
  WorkspaceStore::writeRoot(rootA(), state, WorkspaceWriteScope::all());
  // The canvases folder cannot be written; every later module still is.
  QDir(rootA() + "/canvases").removeRecursively();
  writeText(rootA() + "/canvases", "a file where the folder belongs");
  // These two files are removed so that their return proves the second write went on past
  // canvases.
  QFile::remove(rootA() + "/stickies/state.json");
  QFile::remove(rootA() + "/settings/preferences.json");
  state = state.copyWith({.route = WorkspaceRoute::stickies});
  try {
    WorkspaceStore::writeRoot(rootA(), state, WorkspaceWriteScope::all());
    FAIL() << "the canvases write should fail";
  } catch (const WorkspaceModuleError& e) {
    EXPECT_EQ(e.module(), "canvases");
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("canvases: "));
  }
  EXPECT_TRUE(QFileInfo(rootA() + "/stickies/state.json").isFile());
  EXPECT_TRUE(QFileInfo(rootA() + "/settings/preferences.json").isFile());
  EXPECT_TRUE(readText(rootA() + "/settings/ui_state.json").contains("stickies"));
}

TEST_F(StoreIoTest, AQueuedWriteStaysInTheRootItWasBoundTo) {
  StoreStateGateway gateway;
  const auto loaded = awaitFuture(gateway.read());
  ASSERT_TRUE(loaded.has_value());
  // By the end of its read the gateway is bound to the root configured at that time.
  EXPECT_EQ(gateway.boundRoot(), WorkspaceStore::configuredRootPath());

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // This task occupies the queue until release is set, which holds the gateway's write behind it.
  // A shared_future can be copied, so the lambda owns its own handle.
  auto blocker = WorkspaceStore::enqueueRootIo([released] { released.wait(); });
  auto write = gateway.write(*loaded, WorkspaceWriteScope::all());
  WorkspaceStore::configureRoot(rootB());  // a data-root switch while the write waits
  // Taken after configureRoot, because the switch itself creates folders in rootB; any later
  // difference must come from the queued write.
  const QStringList bBefore = entries(rootB());
  // Has to come before the waits, or the blocker would never end and awaitFuture would hang.
  release.set_value();
  awaitFuture(blocker);
  awaitFuture(write);
  EXPECT_EQ(entries(rootB()), bBefore);
  EXPECT_FALSE(QFileInfo::exists(rootB() + "/settings/ui_state.json"));
  EXPECT_TRUE(QFileInfo(rootA() + "/settings/ui_state.json").isFile());

  // A gateway given a root keeps to it as well.
  StoreStateGateway fixed(rootA());
  // rootB is the configured root by now, so a gateway that looked it up at write time would leave
  // its files there.
  awaitFuture(fixed.write(*loaded, WorkspaceWriteScope::all()));
  EXPECT_FALSE(QFileInfo::exists(rootB() + "/stickies/state.json"));
}
