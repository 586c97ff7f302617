/*
 * Runs the navigation actions against a controller whose storage is a temporary data root, and
 * checks both the controller's state and the files left on disk. The fixture writes folders and
 * meta.json, points the controller at them and reloads, so a test starts from a tree read from
 * disk. Actions answer with futures; await turns the event loop until one ends, then hands over
 * its value or its exception. The notification counter follows the controller's changed signal, so
 * tests that count reloads zero it first or rely on the zero SetUp leaves. Writes go through a
 * shared serial queue, which must be drained before the directory disappears.
 */
#include "features/navigation/application/workspace_controller_navigation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <gtest/gtest.h>

#include "core/time/clock.h"
#include "support/shell_test_support.h"
#include "support/test_support.h"
#include "workspace/workspace_seed.h"
#include "core/storage/keyed_serial_queue.h"
#include "core/storage/storage_fs.h"
#include "workspace/workspace_store.h"

using Actions = WorkspaceControllerNavigationActions;
using Storage = NavigationModuleStorage;
using testing_support::MemoryGateway;
using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeText;

namespace {

// While it lives, every atomic write below `root` fails as a full disk would.
struct DiskRefusesWrites {
  // The match is a plain string prefix, so the root must be spelled the way the storage code
  // spells its targets. The root is captured by value, so the hook does not depend on the caller's
  // string.
  explicit DiskRefusesWrites(const QString& root) {
    StorageFs::setBeforeWriteHook([root](const QString& target) {
      if (target.startsWith(root)) throw FileSystemError(QStringLiteral("disk full"), target, ENOSPC);
    });
  }
  // Clears the hook instead of restoring an earlier one, so two guards must not overlap: the first
  // to end would let writes through for the other.
  ~DiskRefusesWrites() { StorageFs::setBeforeWriteHook(nullptr); }
};

// Keeps processing events while it waits, so work posted to this thread can run; a blocking wait
// would hold it up. There is no time limit: a future that never finishes hangs the test.
template <class T>
T await(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if constexpr (std::is_void_v<T>) {
    // There is no value to fetch, but the call still matters: it rethrows an exception stored in
    // the future, which would otherwise go unnoticed.
    future.waitForFinished();
  } else {
    return future.result();
  }
}

// Keeps the order of navSpaces, so comparing the result checks the order as well as the members.
QStringList spaceIds(const WorkspaceState& state) {
  QStringList out;
  for (const auto& s : *state.navSpaces) out.push_back(s.id);
  return out;
}

// A controller on a temporary data root holding two spaces, the default
// one with the category 开发 (Docs, Wiki) and 工作 with 会议.
class NavigationActionsTest : public ::testing::Test {
 protected:
  // The order matters: files first, then the storage profile that names their root, then the
  // reload that reads them. The signal is connected before that reload, so the counter is zeroed
  // after it.
  void SetUp() override {
    writeText(dir.file("navigation/默认/开发/Docs.txt"), "url: https://docs.example\n---\n");
    writeText(dir.file("navigation/默认/开发/Wiki.txt"), "url: https://wiki.example\n---\n");
    writeText(dir.file("navigation/工作/会议/Zoom.txt"), "url: https://zoom.us\n---\n");
    // The default space goes by a fixed id although its folder is 默认, while 工作 goes by its folder
    // path. The tags and emoji of Docs live here, not in its text file.
    writeText(dir.file("navigation/meta.json"),
              QStringLiteral(R"({"spaceOrder": ["nav-space-default", "navigation/工作"],
                  "spaces": {"navigation/工作": {"name": "工作", "categoryIds": ["navigation/工作/会议"]}},
                  "items": {"navigation/默认/开发/Docs.txt": {"tags": ["ref"], "emoji": "📘"}}})"));
    controller = std::make_unique<WorkspaceController>(std::make_shared<MemoryGateway>());
    WorkspaceState state = WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(dir.path())});
    testing_support::setControllerState(*controller, state);
    actions = std::make_unique<Actions>(controller.get());
    QObject::connect(controller.get(), &WorkspaceController::changed, [this] { ++notifications; });
    await(actions->reloadNavigationFromStorage());
    notifications = 0;
  }
  // Jobs may still be queued when a test ends, and they write below the temporary directory. They
  // get up to 30 seconds to finish before the members are destroyed.
  void TearDown() override { KeyedSerialQueue::storage().waitForAll(std::chrono::seconds(30)); }
  const WorkspaceState& state() const { return controller->state(); }
  // Copies the link into one static holder, so a pointer stays valid across reloads, but the next
  // successful call overwrites what it shows. Use a result before calling again. An unknown id
  // gives null.
  const NavItem* find(const QString& id) const {
    auto found = Actions::findNavItem(state(), id);
    static NavItem holder;
    if (!found) return nullptr;
    holder = found->second;
    return &holder;
  }
  // Parses the file afresh at each call, so it shows what has been written, not what the
  // controller holds.
  Json meta() const { return parseJson(readText(dir.file("navigation/meta.json"))); }

  // Declared first, so destroyed last: the actions go before the controller they point to, and the
  // directory outlives both.
  TempDir dir;
  std::unique_ptr<WorkspaceController> controller;
  std::unique_ptr<Actions> actions;
  int notifications = 0;
};

}  // namespace

TEST(NavigationActionRules, ActiveSpaceResolution) {
  const std::vector<NavSpace> spaces = {{"a", "A", "", {}}, {"b", "B", "", {}}};
  struct Case {
    std::vector<NavSpace> spaces;
    std::optional<QString> preferred;
    QString current;
    QString expected;
  };
  // A preferred id wins if it is in the list, then the current id, then the first space; an empty
  // list gives an empty id. So preferring "gone" while on "b" stays on "b", and being on "gone"
  // without a preference falls to "a".
  const std::vector<Case> cases = {
      {{}, QStringLiteral("a"), "a", ""},
      {spaces, QStringLiteral("b"), "a", "b"},
      {spaces, QStringLiteral("gone"), "b", "b"},
      {spaces, std::nullopt, "b", "b"},
      {spaces, std::nullopt, "gone", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Actions::resolveNextActiveNavSpaceId(c.spaces, c.preferred, c.current), c.expected);
  }
}

TEST_F(NavigationActionsTest, SpacesFollowTheirCreationRenameAndDeletion) {
  EXPECT_EQ(spaceIds(state()), (QStringList{"nav-space-default", "navigation/工作"}));
  EXPECT_EQ(state().activeNavSpaceId, "nav-space-default");
  const auto created = await(actions->createNavSpace("d", "学习"));
  ASSERT_EQ(created, QStringLiteral("navigation/学习"));
  EXPECT_EQ(state().activeNavSpaceId, *created);
  // The id is the folder path, so a new name means a new id, and the active id has to follow it or
  // it would point to no space.
  const auto renamed = await(actions->renameNavSpace("", "读书", *created));
  ASSERT_EQ(renamed, QStringLiteral("navigation/读书"));
  EXPECT_EQ(state().activeNavSpaceId, *renamed);
  EXPECT_EQ(await(actions->renameNavSpace("", "  ", *renamed)), std::nullopt);
  EXPECT_TRUE(await(actions->deleteNavSpace(*renamed)));
  EXPECT_EQ(state().activeNavSpaceId, "nav-space-default");
  // A space removed behind the program's back: the first becomes active.
  actions->selectNavSpace("navigation/工作");
  EXPECT_EQ(state().activeNavSpaceId, "navigation/工作");
  // An id that no space has is ignored, and the selection stays.
  actions->selectNavSpace("navigation/none");
  EXPECT_EQ(state().activeNavSpaceId, "navigation/工作");
  QDir(dir.file("navigation/工作")).removeRecursively();
  writeText(dir.file("navigation/meta.json"), "{}");
  await(actions->reloadNavigationFromStorage());
  EXPECT_EQ(spaceIds(state()), QStringList{"nav-space-default"});
  EXPECT_EQ(state().activeNavSpaceId, "nav-space-default");
  // The last space stays.
  EXPECT_FALSE(actions->canDeleteNavSpace());
  // A refused deletion must leave no trace, so the text of meta.json is compared as well as the
  // folder.
  const QString before = readText(dir.file("navigation/meta.json"));
  EXPECT_FALSE(await(actions->deleteNavSpace("nav-space-default")));
  EXPECT_TRUE(QDir(dir.file("navigation/默认/开发")).exists());
  EXPECT_EQ(readText(dir.file("navigation/meta.json")), before);
}

TEST_F(NavigationActionsTest, BulkCreateSkipsUnusableDraftsAndReloadsOnce) {
  // The second draft has only blanks for an address and is dropped; those around it are still
  // created.
  const std::vector<NavItemDraft> drafts = {{"A", "https://a.com", "", false, {"x"}},
                                            {"B", "  ", "", false, {"x"}},
                                            {"C", "https://c.com", "", false, {"x"}}};
  const QStringList ids = await(actions->createNavItems("navigation/默认/开发", drafts));
  EXPECT_EQ(ids, (QStringList{"navigation/默认/开发/A.txt", "navigation/默认/开发/C.txt"}));
  EXPECT_EQ(notifications, 1);
  ASSERT_NE(find("navigation/默认/开发/C.txt"), nullptr);
  EXPECT_EQ(find("navigation/默认/开发/C.txt")->tags, QStringList{"x"});
  // An empty list answers at once with no ids and causes no reload, so the counter stays at 1.
  EXPECT_EQ(await(actions->createNavItems("navigation/默认/开发", {})), QStringList());
  EXPECT_EQ(notifications, 1);
}

// A large import goes in batches on the root's queue: a save requested
// while it runs is written before the next batch, not after the import;
// progress is reported per batch; one reload at the end.
TEST_F(NavigationActionsTest, ABulkImportLetsASaveRequestedMeanwhileGoFirst) {
  std::vector<NavItemDraft> drafts;
  for (int i = 0; i < 600; ++i) drafts.push_back({QStringLiteral("L%1").arg(i), "https://l.example", "", false, {}});
  const QString saved = dir.file("settings/probe.json");
  std::vector<int> progress;
  QFuture<void> save;
  bool savedBeforeSecondBatchEnded = false;
  Actions::ImportHooks hooks;
  // The exact counts expected below hold for this setting: 600 links go as 256, 256 and 88.
  hooks.batchMs = 0;
  hooks.progress = [&](int handled, int total) {
    EXPECT_EQ(total, 600);
    progress.push_back(handled);
    // A save of another module, queued while the import runs.
    if (progress.size() == 1) {
      save = WorkspaceStore::enqueueRootIo([saved] { testing_support::writeText(saved, "{}"); });
    }
    // The second report comes when 512 links are handled. A save queued at the first report and
    // finished by now was therefore not held back until the import's end.
    if (progress.size() == 2) savedBeforeSecondBatchEnded = save.isFinished() && QFileInfo::exists(saved);
  };
  const QStringList ids = await(actions->createNavItems("navigation/默认/开发", drafts, hooks));
  EXPECT_EQ(progress, (std::vector<int>{256, 512, 600}));
  EXPECT_TRUE(savedBeforeSecondBatchEnded);
  EXPECT_EQ(ids.size(), 600);
  EXPECT_EQ(notifications, 1);
  // Only the 600 imported links are in the order; Docs and Wiki, which the fixture wrote without
  // one, are not added.
  EXPECT_EQ(meta()["categories"]["navigation/默认/开发"]["itemOrder"].size(), 600u);
}

// A stop keeps what the batches before it wrote, and the reload shows it.
TEST_F(NavigationActionsTest, AStoppedImportKeepsTheBatchesWrittenAndReloads) {
  std::vector<NavItemDraft> drafts;
  for (int i = 0; i < 600; ++i) drafts.push_back({QStringLiteral("L%1").arg(i), "https://l.example", "", false, {"t"}});
  bool stop = false;
  Actions::ImportHooks hooks;
  hooks.batchMs = 0;
  // The first report raises the flag, after 256 links, L0 to L255. The flag is read before the
  // next batch, so L256 is never written.
  hooks.progress = [&](int, int) { stop = true; };
  hooks.stopRequested = [&] { return stop; };
  const QStringList ids = await(actions->createNavItems("navigation/默认/开发", drafts, hooks));
  ASSERT_EQ(ids.size(), 256);
  EXPECT_EQ(ids.back(), "navigation/默认/开发/L255.txt");
  // The 2 are Docs and Wiki from the fixture.
  EXPECT_EQ(QDir(dir.file("navigation/默认/开发")).entryList(QDir::Files).size(), 2 + 256);
  ASSERT_NE(find("navigation/默认/开发/L255.txt"), nullptr);
  EXPECT_EQ(find("navigation/默认/开发/L255.txt")->tags, QStringList{"t"});
  EXPECT_EQ(find("navigation/默认/开发/L256.txt"), nullptr);
  EXPECT_EQ(notifications, 1);
}

// The shell torn down while an import runs (a quit, a root switch): the
// batch in progress ends, no other starts, and meta.json records every link
// written, with its tags.
TEST_F(NavigationActionsTest, AnImportCutShortByTeardownStillRecordsItsLinks) {
  std::vector<NavItemDraft> drafts;
  for (int i = 0; i < 900; ++i) drafts.push_back({QStringLiteral("L%1").arg(i), "https://l.example", "", false, {"t"}});
  int progress = 0;
  Actions::ImportHooks hooks;
  hooks.batchMs = 0;
  hooks.progress = [&](int, int) { ++progress; };
  QFuture<QStringList> import = actions->createNavItems("navigation/默认/开发", drafts, hooks);
  ASSERT_TRUE(testing_support::waitUntil([&] { return progress == 1; }));
  // The second batch is queued by now; the actions go with the shell.
  actions.reset();
  // An empty job on the same serial queue serves as a barrier: once it has run, the batch queued
  // before it has ended and the disk can be read.
  await(WorkspaceStore::enqueueRootIo([] {}));
  EXPECT_EQ(QDir(dir.file("navigation/默认/开发")).entryList(QDir::Files).size(), 2 + 512);
  const Json stored = meta();
  EXPECT_EQ(stored["categories"]["navigation/默认/开发"]["itemOrder"].size(), 512u);
  // Counting from zero, L511 is the last link of the second batch, so its tags show that the batch
  // was recorded to its end.
  EXPECT_EQ(stored["items"]["navigation/默认/开发/L511.txt"], (Json{{"tags", {"t"}}}));
  // The import is not awaited, since with the actions gone it may never deliver ids. The check
  // only rules out a finished future that carries a result.
  EXPECT_FALSE(import.isFinished() && import.resultCount() > 0);
}

TEST_F(NavigationActionsTest, AReorderTheDiskRefusesPutsTheOrderBack) {
  // Records the order at each change: the new order is shown before the write is known to succeed,
  // so a refusal shows up as a second change back to the old one.
  std::vector<QStringList> seen;
  QObject::connect(controller.get(), &WorkspaceController::changed, [&] { seen.push_back(spaceIds(state())); });
  // The disk refuses the write (the tests run with rights that a read-only
  // file would not stop).
  const DiskRefusesWrites refused(dir.path());
  EXPECT_ANY_THROW(await(actions->reorderNavSpaces(2, 0)));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (QStringList{"navigation/工作", "nav-space-default"}));
  EXPECT_EQ(seen[1], (QStringList{"nav-space-default", "navigation/工作"}));
  EXPECT_EQ(spaceIds(state()), (QStringList{"nav-space-default", "navigation/工作"}));
}

TEST_F(NavigationActionsTest, ReorderStoresTheMoveAndOutOfRangeDoesNothing) {
  // The first argument is the gap to insert at, counted before the space is taken out, and the
  // second is the space's index. With two spaces, (2, 0) moves the first to the end, (1, 0) leaves
  // it in place, and 3 or -1 is out of range.
  await(actions->reorderNavSpaces(2, 0));
  EXPECT_EQ(spaceIds(state()), (QStringList{"navigation/工作", "nav-space-default"}));
  EXPECT_EQ(meta()["spaceOrder"], (Json{"navigation/工作", "nav-space-default"}));
  notifications = 0;
  await(actions->reorderNavSpaces(3, 0));
  await(actions->reorderNavSpaces(0, -1));
  EXPECT_EQ(notifications, 0);
  // The same place: unchanged, but still reloaded.
  await(actions->reorderNavSpaces(1, 0));
  EXPECT_EQ(spaceIds(state()), (QStringList{"navigation/工作", "nav-space-default"}));
}

TEST_F(NavigationActionsTest, AToggleAndAVisitStartedTogetherBothLand) {
  // A fixed clock makes the stored visit exact; 05:06:07 is kept to the minute.
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))));
  const QString docs = QStringLiteral("navigation/默认/开发/Docs.txt");
  // Both start before either is awaited. The favourite goes into the link's text file and the
  // visit into meta.json, and neither may undo the other or lose the tags and emoji already there.
  auto toggle = actions->toggleNavItemFavorite(docs);
  auto visit = actions->markNavItemVisited(docs);
  await(toggle);
  await(visit);
  EXPECT_EQ(readText(dir.file(docs)), "url: https://docs.example\nfavorite: true\n---\n");
  EXPECT_EQ(meta()["items"][toStd(docs)], (Json{{"lastVisit", "2026-03-04 05:06"}, {"tags", {"ref"}}, {"emoji", "📘"}}));
  ASSERT_NE(find(docs), nullptr);
  EXPECT_TRUE(find(docs)->favorite);
  EXPECT_EQ(find(docs)->lastVisit, "2026-03-04 05:06");
  // Two quick toggles cancel out.
  auto first = actions->toggleNavItemFavorite(docs);
  // The link starts as a favourite, so the two go true, false, true. If both worked from the same
  // starting value, it would end as false.
  auto second = actions->toggleNavItemFavorite(docs);
  await(first);
  await(second);
  EXPECT_TRUE(find(docs)->favorite);
  EXPECT_EQ(readText(dir.file(docs)), "url: https://docs.example\nfavorite: true\n---\n");
  // A link the state does not hold: nothing.
  notifications = 0;
  await(actions->markNavItemVisited("navigation/默认/开发/Gone.txt"));
  await(actions->toggleNavItemFavorite("navigation/默认/开发/Gone.txt"));
  EXPECT_EQ(notifications, 0);
}

TEST_F(NavigationActionsTest, LinkAndCategoryActionsAnswerIdsAfterTheReload) {
  const auto id = await(actions->createNavItem("navigation/默认/开发", "d", QStringLiteral("🔗"), true, {"a"}, "New", "n.io"));
  ASSERT_EQ(id, QStringLiteral("navigation/默认/开发/New.txt"));
  ASSERT_NE(find(*id), nullptr);
  EXPECT_EQ(find(*id)->emoji, QStringLiteral("🔗"));
  // The id contains the category's path, so changing the category changes the id, and the old one
  // must no longer be found.
  const auto moved = await(actions->updateNavItem("navigation/工作/会议", "d", std::nullopt, false, *id, {}, "New", "n.io"));
  ASSERT_EQ(moved, QStringLiteral("navigation/工作/会议/New.txt"));
  EXPECT_NE(find(*moved), nullptr);
  EXPECT_EQ(find(*id), nullptr);
  const auto copy = await(actions->duplicateNavItem(*moved));
  EXPECT_EQ(copy, QStringLiteral("navigation/工作/会议/New Copy.txt"));
  notifications = 0;
  await(actions->moveNavItem("navigation/工作/会议", 0, *moved));
  EXPECT_EQ(notifications, 0);
  await(actions->deleteNavItem(*moved));
  EXPECT_EQ(find(*moved), nullptr);

  // Categories go into the space shown.
  actions->selectNavSpace("navigation/工作");
  const auto category = await(actions->createNavCategory("", "文档"));
  ASSERT_EQ(category, QStringLiteral("navigation/工作/文档"));
  EXPECT_EQ(state().navSpaces->at(1).categoryIds, (QStringList{"navigation/工作/会议", "navigation/工作/文档"}));
  // An offset of -1 moves the category one place up, ahead of 会议.
  await(actions->moveNavCategory(*category, -1));
  EXPECT_EQ(state().navSpaces->at(1).categoryIds, (QStringList{"navigation/工作/文档", "navigation/工作/会议"}));
  // The renamed category keeps its place in the list under its new id, as the order checked after
  // the deletion shows.
  const auto renamed = await(actions->updateNavCategory(*category, "", "资料"));
  EXPECT_EQ(renamed, QStringLiteral("navigation/工作/资料"));
  const auto duplicated = await(actions->duplicateNavCategory(*renamed));
  EXPECT_EQ(duplicated, QStringLiteral("navigation/工作/资料 Copy"));
  await(actions->deleteNavCategory(*duplicated));
  EXPECT_EQ(state().navSpaces->at(1).categoryIds, (QStringList{"navigation/工作/资料", "navigation/工作/会议"}));
  EXPECT_EQ(await(actions->createNavCategory("", "  ")), std::nullopt);
}

TEST_F(NavigationActionsTest, AStorageFailureReachesTheCallerAndKeepsTheState) {
  const auto before = state().navCategories;
  // Set up after the fixture has written and reloaded, so only the action's own writes fail.
  const DiskRefusesWrites refused(dir.path());
  EXPECT_THROW(await(actions->createNavItem("navigation/默认/开发", "", std::nullopt, false, {}, "X", "x.io")),
               FileSystemError);
  EXPECT_EQ(state().navCategories, before);
  EXPECT_FALSE(QFile::exists(dir.file("navigation/默认/开发/X.txt")));
}

TEST_F(NavigationActionsTest, ATreeReadUnderARootLeftMeanwhileIsNotShown) {
  TempDir other;
  const auto before = state().navCategories;
  // Started but not awaited, so the root can change while the action is still under way.
  QFuture<std::optional<QString>> created =
      actions->createNavItem("navigation/默认/开发", "", std::nullopt, false, {}, "New", "new.example");
  // The user switches to another data root before the write has answered.
  testing_support::setControllerState(
      *controller, state().copyWith({.storage = WorkspaceStore::defaultStorageProfile(other.path())}));
  // The write itself counts: the caller gets the id and the file is in the old root. Only the tree
  // read back is dropped, since it would show the old root's links under the new one.
  EXPECT_EQ(await(created), QStringLiteral("navigation/默认/开发/New.txt"));
  EXPECT_TRUE(QFile::exists(dir.file("navigation/默认/开发/New.txt")));
  EXPECT_EQ(state().navCategories, before);
  EXPECT_EQ(state().storage.path, WorkspaceStore::defaultStorageProfile(other.path()).path);
}
