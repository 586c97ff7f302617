// A sticky dragged by its header in the program on a real root: the real
// bootstrap, store, modules and shell, the stickies route opened from the
// rail. After each drag the board file holds the whole board printed at
// once (the save reuses the printed text of the stickies that did not
// move), and it reads back as the board the page shows.

#include <gtest/gtest.h>

#include <QGraphicsProxyWidget>
#include <QTest>

#include "core/storage/json.h"
#include "features/stickies/infrastructure/stickies_module_storage.h"
#include "features/stickies/presentation/stickies_module.h"
#include "features/stickies/presentation/stickies_page.h"
#include "features/stickies/stickies_test_support.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/navigation_rail_pane.h"
#include "support/program_support.h"
#include "support/test_support.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_write_scope.h"

using namespace testing_support;

namespace {

using stickies_test::printedAtOnce;

TEST(StickiesSavedDrag, EachDragSavesTheWholeBoardAsPrintedAtOnce) {
  ProgramUnderTest program;
  const QString root = program.dir.file("root");
  WorkspaceStore::ensureRootStructure(root);
  // Forty stickies, overlapping in rows, texts with quotes, line breaks
  // and characters beyond the basic plane.
  std::vector<StickyNote> board;
  for (int i = 0; i < 40; ++i) {
    StickyNote n;
    n.id = QStringLiteral("s-%1").arg(i);
    n.title = QStringLiteral("便签 %1").arg(i);
    n.text = QStringLiteral("第 %1 行\n\"引号\" \\ 😀").arg(i);
    n.x = 20 + (i % 8) * 110;
    n.y = 20 + (i / 8) * 90;
    n.zIndex = i + 1;
    n.createdAt = n.updatedAt = QStringLiteral("2026-01-01 09:00");
    board.push_back(n);
  }
  WorkspaceStore::writeRoot(root,
                            WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root),
                                                             .stickyNotes = makeSharedList(board)}),
                            WorkspaceWriteScope::all());

  WorkspaceStore::configureRoot(root);
  program.open();
  const auto shell = [&] { return program.shell(); };
  ASSERT_TRUE(waitUntil([&] { return shell() && !shell()->controller().deferredLoadPending(); }));
  WorkspaceController& controller = shell()->controller();
  QTest::mouseClick(shell()->rail()->buttonFor(WorkspaceRoute::stickies), Qt::LeftButton);
  ASSERT_EQ(controller.state().route, WorkspaceRoute::stickies);
  StickiesPageContent* page = StickiesRouteSession::of(*shell())->page();
  ASSERT_NE(page, nullptr);
  QWidget* viewport = page->boardView()->viewport();

  struct Drag {
    const char* id;
    QPoint by;
  };
  // The top one, one in the middle of the pile, the first one (at the
  // bottom), and the top one again.
  for (const Drag& drag :
       {Drag{"s-39", {60, 30}}, Drag{"s-17", {-40, 25}}, Drag{"s-0", {300, 200}}, Drag{"s-39", {-15, -10}}}) {
    SCOPED_TRACE(drag.id);
    const QString id = QString::fromLatin1(drag.id);
    QGraphicsProxyWidget* proxy = page->proxyFor(id);
    ASSERT_NE(proxy, nullptr);
    const QPointF from = proxy->pos();
    const QPoint grab = page->boardView()->mapFromScene(proxy->mapToScene(QPointF(3, 17)));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(viewport, grab + drag.by / 2);
    QTest::mouseMove(viewport, grab + drag.by);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, grab + drag.by);
    controller.persistChain().waitForFinished();

    const WorkspaceState& state = controller.state();
    const auto moved = std::find_if(state.stickyNotes->begin(), state.stickyNotes->end(),
                                    [&](const StickyNote& n) { return n.id == id; });
    ASSERT_NE(moved, state.stickyNotes->end());
    EXPECT_EQ(QPointF(moved->x, moved->y), from + QPointF(drag.by));
    const QString file = StickiesModuleStorage::stateFile(root);
    EXPECT_EQ(readBytes(file), printedAtOnce(*state.stickyNotes, state.stickyViewport));
    EXPECT_EQ(StickiesModuleStorage::read(root, {}, {}).notes, *state.stickyNotes);
  }
}

}  // namespace
