/*
 * Checks the sticky actions from the state they return down to the file on disk. An action takes a
 * workspace state and returns a new state, a flag telling whether anything changed, and an
 * optional value such as a created id. The fixture applies that result to a real controller and
 * waits for its persist chain, so both the controller's state and the stored file can be read
 * straight afterwards. Prepared stickies carry January timestamps while the clock stands in April,
 * which makes visible which stickies an action touched.
 */
#include "features/stickies/application/workspace_controller_stickies.h"

#include <gtest/gtest.h>

#include <QThread>
#include <limits>

#include "core/time/clock.h"
#include "features/stickies/infrastructure/stickies_module_storage.h"
#include "support/test_support.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"

using namespace testing_support;
using Actions = WorkspaceControllerStickiesActions;

namespace {

// The largest stacking value a sticky can hold, 9223372036854775807; adding one to it would
// overflow.
constexpr std::int64_t kMaxZ = std::numeric_limits<std::int64_t>::max();

// Width and height stay at the record's defaults. Both timestamps are older than the fixture's
// clock, so an updated sticky can be told from an untouched one.
StickyNote sticky(const QString& id, double x, double y, std::int64_t z) {
  StickyNote n;
  n.id = id;
  n.x = x;
  n.y = y;
  n.zIndex = z;
  n.createdAt = n.updatedAt = QStringLiteral("2026-01-01 09:00");
  return n;
}

// A controller on a real data root written by the real store, with the
// clock at 2026-04-01 10:00.
class StickiesActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, so that the store calls below already run against the isolated profile; the
    // last root is then reset so none carries over from an earlier test.
    isolateProfile(env, dir.path());
    WorkspaceStore::resetLastRootPath();
    WorkspaceStore::ensureRootStructure(root());
    WorkspaceStore::configureRoot(root());
    controller = std::make_unique<WorkspaceController>(std::make_shared<StoreStateGateway>(root()));
    // The seed's storage profile is replaced by the one for this test's root, so that the state
    // and the gateway agree on the directory.
    controller->apply(WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root())}),
                      ApplyMode::silent);
  }
  void TearDown() override {
    // A persist may still be running when the test body ends. It has to finish before the
    // controller goes, and before the temporary directory is removed with the fixture.
    controller->persistChain().waitForFinished();
    controller.reset();
  }
  QString root() const { return dir.file("root"); }
  QString file() const { return StickiesModuleStorage::stateFile(root()); }
  // Runs an action through the controller and waits for its persist.
  StickiesActionResult run(const std::function<StickiesActionResult(const WorkspaceState&)>& action) {
    StickiesActionResult result = action(controller->state());
    Actions::apply(*controller, result);
    // Without this wait the file could still hold the previous text when a test reads it or its
    // modification time.
    controller->persistChain().waitForFinished();
    return result;
  }
  // Replaces the whole list as one hand-made change. The vector is moved out inside the action,
  // which works because `run` calls the action exactly once.
  void setNotes(std::vector<StickyNote> notes) {
    run([&](const WorkspaceState& s) {
      return StickiesActionResult{s.copyWith({.stickyNotes = makeSharedList<StickyNote>(std::move(notes))}), true,
                                  std::nullopt};
    });
  }
  // The reference points into the list the current state holds, so it should not be kept across a
  // later `run`, which may replace that list.
  const StickyNote& only(const QString& id) const {
    for (const StickyNote& n : *controller->state().stickyNotes) {
      if (n.id == id) return n;
    }
    // There is no sticky to refer to for an unknown id; the exception ends the test as failed.
    throw std::runtime_error("no sticky " + id.toStdString());
  }

  // Declared first and therefore destroyed last, after the controller, the clock and the
  // environment guard.
  TempDir dir;
  EnvGuard env;
  ScopedClock clock{std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(10, 0)))};
  std::unique_ptr<WorkspaceController> controller;
};

}  // namespace

TEST_F(StickiesActionsTest, CreateWritesTheStickyInTheFileFormAndStacksTheNextOneAbove) {
  int notifications = 0;
  QObject::connect(controller.get(), &WorkspaceController::changed, [&] { ++notifications; });
  const auto first = run([](const WorkspaceState& s) { return Actions::createStickyNote(s, 100, 50); });
  ASSERT_TRUE(first.value);
  EXPECT_TRUE(first.value->startsWith(QStringLiteral("sticky-")));
  // Counted after the persist has finished, so writing the file must not announce a second change.
  EXPECT_EQ(notifications, 1);
  // The list holds this one sticky with zIndex 1, because the seed brings none. Whole coordinates
  // are printed with a decimal part, while zIndex stays an integer.
  EXPECT_EQ(readText(file()),
            "{\n  \"schemaVersion\": 1,\n  \"viewport\": {\n    \"scale\": 1.0,\n    \"offsetX\": 0.0,\n"
            "    \"offsetY\": 0.0\n  },\n  \"notes\": [\n    {\n      \"id\": \"" +
                *first.value +
                "\",\n      \"title\": \"\",\n      \"text\": \"\",\n      \"x\": 100.0,\n      \"y\": 50.0,\n"
                "      \"width\": 240.0,\n      \"height\": 180.0,\n      \"zIndex\": 1,\n      \"checked\": false,\n"
                "      \"createdAt\": \"2026-04-01 10:00\",\n      \"updatedAt\": \"2026-04-01 10:00\"\n    }\n  ]\n}");
  const auto second = run([](const WorkspaceState& s) { return Actions::createStickyNote(s, 0, 0); });
  EXPECT_NE(*second.value, *first.value);
  EXPECT_EQ(only(*second.value).zIndex, 2);
  EXPECT_EQ(controller->state().stickyNotes->back().id, *second.value);  // appended
}

TEST_F(StickiesActionsTest, NextZIndexIsNeverBelowOneAndSaturatesAtTheLargestValue) {
  EXPECT_EQ(Actions::nextStickyZIndex({}), 1);
  // The highest value is -2, and one more would be -1; the floor lifts the result to 1.
  EXPECT_EQ(Actions::nextStickyZIndex({sticky("a", 0, 0, -5), sticky("b", 0, 0, -2)}), 1);
  // The highest value counts, wherever it stands in the list: 7 gives 8.
  EXPECT_EQ(Actions::nextStickyZIndex({sticky("a", 0, 0, 7), sticky("b", 0, 0, 3)}), 8);
  EXPECT_EQ(Actions::nextStickyZIndex({sticky("a", 0, 0, kMaxZ)}), kMaxZ);

  // A stored file may hold the largest zIndex: creating and raising do not
  // overflow, and the sticky holding it counts as on top.
  setNotes({sticky("top", 0, 0, kMaxZ), sticky("low", 0, 0, 4)});
  const auto created = run([](const WorkspaceState& s) { return Actions::createStickyNote(s, 0, 0); });
  EXPECT_EQ(only(*created.value).zIndex, kMaxZ);
  // Nothing can be higher than the largest value, so raising its holder is no change even though
  // the new sticky now shares it.
  EXPECT_FALSE(Actions::bringStickyToFront(controller->state(), QStringLiteral("top")).changed);
  run([](const WorkspaceState& s) { return Actions::bringStickyToFront(s, QStringLiteral("low")); });
  // Raised from 4 to the capped value, so three stickies now tie at the top.
  EXPECT_EQ(only(QStringLiteral("low")).zIndex, kMaxZ);
  // All 19 digits must survive; a detour through a double would round the number.
  EXPECT_TRUE(readText(file()).contains(QStringLiteral("\"zIndex\": 9223372036854775807")));
}

TEST_F(StickiesActionsTest, ResizeClampsToTheMinimumAndTheSceneEdge) {
  struct Case {
    double x, y, width, height;
    double wantWidth, wantHeight;
  };
  // The minimum of 180 by 130 wins over the scene edge. At x 3000 a width of 5000 is cut to 600,
  // which puts the right edge at 3600; at x 3500 only 100 would be left, so the width becomes 180
  // and the sticky reaches past the edge.
  const Case cases[] = {
      {0, 0, 100, 50, 180, 130},       // below the minimum
      {3000, 0, 5000, 200, 600, 200},  // up to the right edge
      {3500, 0, 400, 200, 180, 200},   // beyond the edge: the minimum
      {0, 2300, 300, 900, 300, 130},   // bottom edge closer than the minimum
      {10, 20, 250.5, 140.25, 250.5, 140.25},
  };
  for (const Case& c : cases) {
    // Starts each case from a fresh sticky with the January timestamp, so neither the size nor the
    // update time of the previous case can satisfy the checks.
    setNotes({sticky("s", c.x, c.y, 1)});
    run([&](const WorkspaceState& s) { return Actions::resizeStickyNote(s, QStringLiteral("s"), c.width, c.height); });
    EXPECT_EQ(only("s").width, c.wantWidth) << c.x << " " << c.width;
    EXPECT_EQ(only("s").height, c.wantHeight) << c.y << " " << c.height;
    EXPECT_EQ(only("s").updatedAt, "2026-04-01 10:00");
  }
}

TEST_F(StickiesActionsTest, MoveTextTitleAndCheckedStoreTheValuesAsGiven) {
  setNotes({sticky("s", 10, 10, 1), sticky("other", 0, 0, 2)});
  // Unlike a resize, a move is not clamped: a negative x and a y far outside the scene are stored
  // as they come.
  run([](const WorkspaceState& s) { return Actions::moveStickyNote(s, QStringLiteral("s"), -50, 9000); });
  run([](const WorkspaceState& s) { return Actions::updateStickyText(s, QStringLiteral("s"), QStringLiteral(" a\nb ")); });
  run([](const WorkspaceState& s) { return Actions::updateStickyTitle(s, QStringLiteral("s"), QStringLiteral("  ")); });
  run([](const WorkspaceState& s) { return Actions::setStickyChecked(s, QStringLiteral("s"), true); });
  const StickyNote& s = only("s");
  EXPECT_EQ(s.x, -50);
  EXPECT_EQ(s.y, 9000);
  EXPECT_EQ(s.text, " a\nb ");
  EXPECT_EQ(s.title, "  ");
  EXPECT_TRUE(s.checked);
  EXPECT_EQ(s.createdAt, "2026-01-01 09:00");
  EXPECT_EQ(s.updatedAt, "2026-04-01 10:00");
  EXPECT_EQ(only("other").updatedAt, "2026-01-01 09:00");
  // The fallbacks are empty, so the two stickies found here can only come from the file.
  const auto back = StickiesModuleStorage::read(root(), {}, {});
  ASSERT_EQ(back.notes.size(), 2u);
  EXPECT_EQ(back.notes[0], s);
}

TEST_F(StickiesActionsTest, RaisingTheStickyOnTopAndDeletingAnUnknownIdLeaveTheFileAlone) {
  setNotes({sticky("low", 0, 0, 1), sticky("top", 0, 0, 2)});
  const qint64 written = mtimeNs(file());
  // Leaves a gap before the next actions, so that a rewrite of the file would get a different
  // modification time.
  QThread::msleep(20);

  const auto alone = Actions::bringStickyToFront(controller->state(), QStringLiteral("top"));
  EXPECT_FALSE(alone.changed);
  EXPECT_FALSE(Actions::bringStickyToFront(controller->state(), QStringLiteral("nobody")).changed);
  // An unchanged result is still handed to the controller here, which must then not touch the
  // file.
  run([](const WorkspaceState& s) { return Actions::bringStickyToFront(s, QStringLiteral("top")); });
  run([](const WorkspaceState& s) { return Actions::deleteStickyNote(s, QStringLiteral("nobody")); });
  EXPECT_EQ(mtimeNs(file()), written);
  EXPECT_EQ(only("top").updatedAt, "2026-01-01 09:00");

  run([](const WorkspaceState& s) { return Actions::bringStickyToFront(s, QStringLiteral("low")); });
  // One above the highest value in the list: 2 gives 3.
  EXPECT_EQ(only("low").zIndex, 3);
  EXPECT_EQ(only("low").updatedAt, "2026-04-01 10:00");
  // The counterpart of the unchanged time above: it shows that a real change does move the
  // modification time.
  EXPECT_NE(mtimeNs(file()), written);

  run([](const WorkspaceState& s) { return Actions::deleteStickyNote(s, QStringLiteral("low")); });
  ASSERT_EQ(controller->state().stickyNotes->size(), 1u);
  EXPECT_FALSE(readText(file()).contains(QStringLiteral("\"low\"")));
}

TEST_F(StickiesActionsTest, ClearNeedsStickiesAndTheViewportIsStoredUnchecked) {
  EXPECT_FALSE(Actions::clearStickyNotes(controller->state()).changed);
  setNotes({sticky("a", 0, 0, 1), sticky("b", 0, 0, 2)});
  run([](const WorkspaceState& s) { return Actions::clearStickyNotes(s); });
  EXPECT_TRUE(controller->state().stickyNotes->empty());
  run([](const WorkspaceState& s) { return Actions::updateStickyViewport(s, {2.5, -1234.5, 80}); });
  // A non-empty fallback tells the two cases apart: a stored empty list stays empty and does not
  // bring the fallback sticky back.
  const auto back = StickiesModuleStorage::read(root(), {sticky("fallback", 0, 0, 1)}, {});
  EXPECT_TRUE(back.notes.empty());
  EXPECT_EQ(back.viewport, (StickyViewport{2.5, -1234.5, 80}));
}
