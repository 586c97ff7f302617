/*
 * Pins down the content of the seed workspace. A fixed clock is installed before most builds,
 * because event dates and timestamps derive from the current day. The state is then examined
 * either through its fields or through its JSON form copied into a plain map. Further tests cover
 * the daylight saving change, which lists two seeds share, and the storage paths taken from the
 * environment.
 */
#include "workspace/workspace_seed.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "workspace/workspace_store.h"
#include "core/time/clock.h"
#include "support/test_support.h"

namespace {

// Copies the envelope key by key into an ordinary Json value, which can be indexed and compared as
// a whole.
Json plain(const WorkspaceStateJson& envelope) {
  Json out = Json::object();
  for (const auto& key : envelope.keys()) out[key] = envelope.value(key.c_str());
  return out;
}

// Searches linearly and throws when the id is absent, so a missing event fails the test instead of
// yielding a bad reference. The result points into the list held by s, so s must outlive it. Ids
// are compared as Latin-1 text, which suits the plain ASCII ids used here.
const ScheduleEvent& eventById(const WorkspaceState& s, const char* id) {
  for (const auto& e : *s.events) {
    if (e.id == QLatin1String(id)) return e;
  }
  throw std::runtime_error(std::string("no event ") + id);
}

TEST(WorkspaceSeed, EventDatesAreCalendarDaysOfTheBuildDate) {
  // The first of March makes the day before cross a month end: one day back is 2026-02-28, as 2026
  // is no leap year. The other offsets are 1, 7, 14 and 20 days ahead, the last giving 2026-03-21
  // for event-1.
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
  const WorkspaceState s = WorkspaceSeed::build();
  const struct {
    const char* id;
    const char* date;
    const char* createdAt;
    const char* updatedAt;
  } cases[] = {
      {"event-review", "2026-02-28", "2026-02-28 16:00", "2026-02-28 17:10"},
      {"event-focus", "2026-03-01", "2026-03-01 09:00", "2026-03-01 09:00"},
      {"event-focus-r1", "2026-03-08", "2026-03-01 09:00", "2026-03-01 09:00"},
      {"event-focus-r2", "2026-03-15", "2026-03-01 09:00", "2026-03-01 09:00"},
      {"event-sync", "2026-03-01", "2026-03-01 13:30", "2026-03-01 13:30"},
      {"event-check-in", "2026-03-01", "2026-03-01 14:00", "2026-03-01 14:00"},
      {"event-personal", "2026-03-02", "2026-03-02 00:00", "2026-03-02 00:00"},
      {"event-1", "2026-03-21", "", ""},
  };
  // Must stop the test on a mismatch, since the loop below indexes both the list and the table up
  // to 8. It also fixes the order of the events, not just their presence.
  ASSERT_EQ(s.events->size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const ScheduleEvent& e = (*s.events)[i];
    EXPECT_EQ(e.id, QString::fromUtf8(cases[i].id));
    EXPECT_EQ(e.date, QString::fromUtf8(cases[i].date)) << cases[i].id;
    EXPECT_EQ(e.createdAt, QString::fromUtf8(cases[i].createdAt)) << cases[i].id;
    EXPECT_EQ(e.updatedAt, QString::fromUtf8(cases[i].updatedAt)) << cases[i].id;
    EXPECT_EQ(e.owner, QStringLiteral("QEV"));
    EXPECT_TRUE(e.endDate.isEmpty() && e.reminderAt.isEmpty() && e.linkedTaskId.isEmpty());
  }
  EXPECT_TRUE(eventById(s, "event-personal").allDay);
  EXPECT_EQ(eventById(s, "event-focus-r2").seriesId, QStringLiteral("event-focus"));
  EXPECT_TRUE(eventById(s, "event-focus-r2").generated);
  EXPECT_EQ(eventById(s, "event-review").type, QStringLiteral("重要"));
  EXPECT_EQ(eventById(s, "event-check-in").type, QStringLiteral("紧急"));
}

TEST(WorkspaceSeed, DaylightSavingChangeDoesNotShiftDates) {
  testing_support::EnvGuard env;
  env.set("TZ", QStringLiteral("Europe/Berlin"));
  // The C library caches the zone, so it has to be told to read TZ again before local times are
  // computed.
  tzset();
  // 23:30 on the eve of the spring change: 24 hours later is already 00:30
  // two days on, but D+1 must stay the next calendar day.
  const QDateTime eve(QDate(2026, 3, 28), QTime(23, 30));
  // Berlin skips from 02:00 to 03:00 on 2026-03-29, so that day has 23 hours. Adding 24 hours to
  // 23:30 on the 28th therefore lands at 00:30 on the 30th, and a seed that added seconds would
  // miss the 29th.
  ASSERT_EQ(eve.addSecs(24 * 3600).date(), QDate(2026, 3, 30));  // the fixture crosses the change
  ScopedClock clock(std::make_shared<ManualClock>(eve));
  const WorkspaceState s = WorkspaceSeed::build();
  EXPECT_EQ(eventById(s, "event-focus").date, QStringLiteral("2026-03-28"));
  EXPECT_EQ(eventById(s, "event-personal").date, QStringLiteral("2026-03-29"));
  EXPECT_EQ(eventById(s, "event-focus-r1").date, QStringLiteral("2026-04-04"));
  // The zone is read again after the variable is gone, or Berlin time would stay in effect for
  // later tests in this process.
  env.unset("TZ");
  tzset();
}

TEST(WorkspaceSeed, TwoSeedsOfOneDayAreEqualButOwnTheirBuiltLists) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
  const WorkspaceState a = WorkspaceSeed::build();
  const WorkspaceState b = WorkspaceSeed::build();
  EXPECT_EQ(plain(a.toJson()), plain(b.toJson()));
  // These fields are shared pointers, so the comparison is of identity, not content. The JSON
  // forms above are equal, yet each seed holds its own list object.
  EXPECT_NE(a.events, b.events);
  EXPECT_NE(a.canvasWorkspaces, b.canvasWorkspaces);
  EXPECT_NE(a.openFolders, b.openFolders);
  EXPECT_EQ(a.workspaces, b.workspaces);  // fixed content is shared
  EXPECT_EQ(a.itToolCategories, b.itToolCategories);
}

TEST(WorkspaceSeed, ScalarsProfilesAndRecords) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
  const WorkspaceState s = WorkspaceSeed::build();
  const Json j = plain(s.toJson());
  EXPECT_EQ(j["route"], "overview");
  EXPECT_EQ(j["routeOrder"].size(), 10u);
  EXPECT_TRUE(j["hiddenPrimaryRoutes"].empty());
  EXPECT_EQ(j["activeWorkspaceId"], "workspace-default");
  EXPECT_EQ(j["activeBoardId"], "board-mvp");
  EXPECT_EQ(j["activeItToolCategoryId"], "tool-category-general");
  EXPECT_EQ(j["activeItToolId"], "tool-json");
  EXPECT_EQ(j["activeCanvasWorkspaceId"], "canvas-workspace-default");
  EXPECT_EQ(j["activeCanvasId"], "canvas-ia");
  EXPECT_EQ(j["activeNavSpaceId"], "nav-space-design");
  EXPECT_EQ(j["activePasswordVaultId"], "");
  EXPECT_EQ(j["activeNoteId"], "note-ia");
  EXPECT_EQ(j["activeFolderId"], "folder-product");
  EXPECT_EQ(j["openFolders"], Json::array({"folder-product", "folder-knowledge", "folder-team"}));
  EXPECT_EQ(j["resourceNamespace"], "全部");
  EXPECT_EQ(j["resourceManagementSection"], "hosts");
  // The extra parentheses are needed: the preprocessor would otherwise split the braced list at
  // its commas into several macro arguments.
  EXPECT_EQ(j["stickyViewport"], (Json{{"scale", 1.0}, {"offsetX", 0.0}, {"offsetY", 0.0}}));
  EXPECT_EQ(j["scheduleCategories"], Json::array({"待办::#2D68C4", "重要::#C48A2D", "紧急::#C63B3B"}));
  EXPECT_EQ(j["profile"]["name"], "QEV");
  EXPECT_EQ(j["security"], (Json{{"mfaEnabled", false}, {"biometricEnabled", false}, {"passwordUpdatedAt", "2026-02-14"}}));
  EXPECT_EQ(j["sessions"][0]["device"], "Windows 11 Dev Machine");
  EXPECT_EQ(j["activities"][1]["time"], "14:27");
  EXPECT_TRUE(j["resourceTopologyPositions"].empty());
  for (const char* empty : {"passwordVaults", "trashFolders", "trashNotes", "stickyNotes", "resourceHosts", "resources",
                            "resourcePorts", "resourcePortPlans", "resourceRedisDatabasePlans",
                            "resourceRedisDatabaseUsages", "passwordEntries"}) {
    EXPECT_TRUE(j[empty].empty()) << empty;
  }

  const TaskWorkspace& w = s.workspaces->front();
  // Three lanes with one board id each, in the same order as the boards that boards() returns
  // below.
  EXPECT_EQ(w.boardColumns, (std::vector<QStringList>{{"board-mvp"}, {"board-desktop"}, {"board-personal"}}));
  const auto boards = s.boards();
  ASSERT_EQ(boards.size(), 3u);
  EXPECT_EQ(boards[1].tasks[0].id, QStringLiteral("task-shell"));
  EXPECT_EQ(boards[1].tasks[0].quadrantOrder, std::optional<std::int64_t>(1));
  // The completion flag is left unset here, which differs from false: a reader can still derive it
  // from the status.
  EXPECT_FALSE(boards[0].tasks[0].completed.has_value());
  EXPECT_EQ(boards[2].tasks[0].colorHex, QStringLiteral("#6F95E8"));

  EXPECT_EQ(s.folders->size(), 7u);
  EXPECT_EQ((*s.folders)[1].parentId, std::optional<QString>(QStringLiteral("folder-product")));
  // A missing parent marks a top-level folder, whereas the folder at index 1 above hangs below
  // folder-product.
  EXPECT_FALSE((*s.folders)[3].parentId.has_value());
  EXPECT_EQ((*s.notes)[0].relativePath, QStringLiteral("notes/Product/Information Architecture/桌面工作台 IA.note"));
  EXPECT_EQ((*s.notes)[0].tags, (QStringList{"MVP", "IA", "Desktop"}));

  EXPECT_EQ(s.navCategories->front().items.front().emoji, std::optional<QString>(QStringLiteral("🎨")));
  EXPECT_FALSE(s.navCategories->front().items.front().iconPath.has_value());
  EXPECT_EQ(s.canvasWorkspaces->front().canvasOrder, (QStringList{"canvas-ia", "canvas-editor", "canvas-weekly"}));
  EXPECT_EQ(s.resourceNamespaces->front().id, QStringLiteral("resource-namespace-default"));
}

TEST(WorkspaceSeed, StorageProfileUsesTheSuggestedRoot) {
  testing_support::TempDir temp;
  testing_support::EnvGuard env;
  testing_support::isolateProfile(env, temp.path());
  env.set("USERPROFILE", temp.path() + QStringLiteral("/user"));
  // The last root is static state that outlives a single test, so it is cleared before the build
  // to let the suggested root come from the USERPROFILE set above.
  WorkspaceStore::resetLastRootPath();
  const StorageProfile storage = WorkspaceSeed::build().storage;
  const QString root = temp.path() + QStringLiteral("/user/Documents/Ombrix Vault");
  EXPECT_EQ(storage.path, root);
  EXPECT_EQ(storage.attachmentPath, root + QStringLiteral("/notes"));
  EXPECT_EQ(storage.mode, QStringLiteral("Local-first"));
  EXPECT_EQ(storage.backupMode, QStringLiteral("Manual export backup"));
  EXPECT_EQ(storage.format, QStringLiteral("Local File Vault"));
  // A trailing slash is dropped from a given root, so paths joined to it with a slash do not get
  // two.
  EXPECT_EQ(WorkspaceStore::defaultStorageProfile(QStringLiteral("/data/root/")).path, QStringLiteral("/data/root"));
}

}  // namespace
