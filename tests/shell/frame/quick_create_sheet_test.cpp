/*
 * Checks how quick-create tiles get their text from the workspace state, what choosing a tile sets
 * off, and whether the tiles fit in the sheet; a separate test covers the workspace tile's tap and
 * menu. The text test needs no window: it passes a hand-built WorkspaceState and the module
 * registry to quickCreateTiles. The click test uses a whole shell, where a header button opens the
 * sheet, a queued timer plays the user, and the chosen tile's action runs on a later turn of the
 * event loop.
 */
#include "shell/frame/quick_create_sheet.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "workspace/workspace_seed.h"
#include "shell/api/selection_tiles.h"
#include "shell/frame/workspace_header.h"
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include "features/overview/presentation/overview_module.h"
#include "shell/api/shell_context.h"
#include "support/shell_test_support.h"

using namespace testing_support;

namespace {

// Keeps the tile order, so comparing the result with a list checks position as well as wording.
QStringList subtitles(const std::vector<QuickCreateTile>& tiles) {
  QStringList out;
  for (const auto& tile : tiles) out.append(tile.subtitle);
  return out;
}

}  // namespace

TEST(QuickCreateSheet, SubtitlesFollowTheResolvedContext) {
  TaskWorkspace empty{.id = "w-empty", .name = "空的空间"};
  TaskWorkspace full{.id = "w-full", .name = "项目空间", .boards = {TaskBoard{.id = "b", .name = "B"}}};
  CanvasWorkspace canvases{.id = "c1", .name = "白板空间"};
  NavSpace space{.id = "s1", .name = "常用"};
  NoteFolder work;
  work.id = QStringLiteral("notes/work");
  work.name = QStringLiteral("work");
  WorkspaceStateChanges changes;
  // The order matters: the unknown workspace id used later must resolve to the first entry, and
  // only w-full expects 项目空间.
  changes.workspaces = makeSharedList<TaskWorkspace>({full, empty});
  changes.canvasWorkspaces = makeSharedList<CanvasWorkspace>({canvases});
  changes.navSpaces = makeSharedList<NavSpace>({space});
  changes.folders = makeSharedList<NoteFolder>({work});
  // w-empty has no boards, so the task tile expects 当前空间还没有看板 while the board tile still expects
  // the space's name, 空的空间.
  changes.activeWorkspaceId = QStringLiteral("w-empty");
  changes.activeFolderId = QStringLiteral("  ");
  const WorkspaceState base = WorkspaceState().copyWith(changes);
  const ModuleRegistry& modules = appModuleRegistry();

  // A blank active folder targets the notes root.
  EXPECT_EQ(subtitles(quickCreateTiles(modules, base)),
            (QStringList{"当前空间还没有看板", "空的空间", "全部笔记", "根目录下", "默认从今天开始", "白板空间", "常用"}));

  // Only the fields set here differ from base; the workspaces, folders and navigation spaces carry
  // over, which is why work and 常用 can still be expected below.
  WorkspaceStateChanges second;
  second.activeWorkspaceId = QStringLiteral("unknown");  // falls back to the first
  second.activeFolderId = QStringLiteral("notes/work");
  // With no canvas space to name, the canvas tile's subtitle changes from 白板空间 to 新建画布空间.
  second.canvasWorkspaces = makeSharedList<CanvasWorkspace>();
  const auto tiles = quickCreateTiles(modules, base.copyWith(second));
  ASSERT_EQ(tiles.size(), 7u);
  EXPECT_EQ(subtitles(tiles), (QStringList{"项目空间", "项目空间", "work", "work", "默认从今天开始", "新建画布空间", "常用"}));
  QStringList titles;
  for (const auto& tile : tiles) titles.append(tile.title);
  EXPECT_EQ(titles, (QStringList{"新建任务", "新建看板", "新建笔记", "新建目录", "新建日程", "新建画布", "新建导航链接"}));
}

TEST(QuickCreateSheet, TappingATileRunsItsPromptAfterTheSheetClosed) {
  std::vector<QString> calls;
  // The shell is given a pointer to this registry, and a prompt captures calls by reference, so
  // both are declared before the harness and outlive it.
  ModuleRegistry modules;
  modules.add(overviewModule());
  ModuleDescriptor boards;
  boards.name = QStringLiteral("test-boards");
  boards.quickCreateTiles.push_back(
      {2, QString(), QStringLiteral("新建看板"), [](const WorkspaceState&) { return QString(); },
       [&](ShellContext&, QWidget* context, const WorkspaceState& state) {
         EXPECT_NE(context, nullptr);
         EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the sheet is gone
         calls.push_back(state.workspaces->front().id);
       }});
  modules.add(boards);
  // A module whose prompt is not built yet: its tile opens its route.
  ModuleDescriptor placeholder;
  placeholder.name = QStringLiteral("test-schedule");
  placeholder.quickCreateTiles.push_back({5, QString(), QStringLiteral("新建日程"),
                                          [](const WorkspaceState&) { return QString(); },
                                          [](ShellContext& shell, QWidget*, const WorkspaceState&) {
                                            shell.controller().setRoute(WorkspaceRoute::schedule);
                                          }});
  modules.add(placeholder);
  ShellHarness h(WorkspaceSeed::build(), [&](DesktopShell& config) { config.modules = &modules; });
  h.shell().show();
  // Queued before the button is clicked, because a sheet that runs its own event loop holds that
  // click until it closes. A failed ASSERT in here leaves only the lambda; the checks on calls
  // below then catch the missing prompt.
  QTimer::singleShot(0, [] {
    auto* sheet = qobject_cast<QuickCreateSheet*>(QApplication::activeModalWidget());
    ASSERT_NE(sheet, nullptr);
    for (auto* tile : sheet->findChildren<QPushButton*>("quickCreateTile")) {
      if (tile->accessibleName() == "新建看板") tile->click();
    }
  });
  h.shell().header()->quickCreateButton()->click();
  EXPECT_TRUE(calls.empty());  // one turn of the event loop first
  QCoreApplication::processEvents();
  ASSERT_EQ(calls.size(), 1u);
  // The prompt recorded the id from the state it was handed, so a match shows it received the
  // shell's workspaces.
  EXPECT_EQ(calls[0], h.state().workspaces->front().id);

  // A module whose prompt is not built yet opens its route.
  QTimer::singleShot(0, [] {
    auto* sheet = qobject_cast<QuickCreateSheet*>(QApplication::activeModalWidget());
    ASSERT_NE(sheet, nullptr);
    for (auto* tile : sheet->findChildren<QPushButton*>("quickCreateTile")) {
      if (tile->accessibleName() == "新建日程") tile->click();
    }
  });
  h.shell().header()->quickCreateButton()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(h.state().route, WorkspaceRoute::schedule);

  // Dismissing the sheet changes nothing.
  h.controller().setRoute(WorkspaceRoute::overview);
  // Closes the sheet without choosing a tile. The route was first moved off schedule, where the
  // previous step left it, so a prompt run by mistake would show.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  h.shell().header()->quickCreateButton()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(h.state().route, WorkspaceRoute::overview);
}

TEST(WorkspaceSelectionTile, TapAndMenuReachTheirCallbacks) {
  int taps = 0;
  std::vector<WorkspaceMenuAction> actions;
  WorkspaceSelectionTile tile(QStringLiteral("个人空间"), QStringLiteral("3 个看板"), true, [&] { ++taps; },
                              [&](WorkspaceMenuAction a) { actions.push_back(a); }, new QLabel(QStringLiteral("≡")));
  EXPECT_TRUE(tile.isSelected());
  EXPECT_EQ(tile.menuButton()->toolTip(), "工作区操作");
  ASSERT_NE(tile.menuButton()->menu(), nullptr);
  const auto menuActions = tile.menuButton()->menu()->actions();
  ASSERT_EQ(menuActions.size(), 2);
  EXPECT_EQ(menuActions[0]->text(), "编辑");
  EXPECT_EQ(menuActions[1]->text(), "删除");
  // Triggering the action directly runs its callback without opening the menu popup.
  menuActions[1]->trigger();
  EXPECT_EQ(actions, std::vector<WorkspaceMenuAction>{WorkspaceMenuAction::del});
  // The tile is never shown, so it gets a size by hand; the point (60, 20) used below then lies
  // inside its 240 by 56 area.
  tile.resize(240, 56);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, 20), QPointF(60, 20), Qt::LeftButton, Qt::LeftButton, {});
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 20), QPointF(60, 20), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(&tile, &press);
  QApplication::sendEvent(&tile, &release);
  // Checked after both the menu action and the click, so it also proves that choosing 删除 did not
  // count as a tap.
  EXPECT_EQ(taps, 1);
}

TEST(QuickCreateSheet, EveryTileFitsInsideTheSheet) {
  std::vector<QuickCreateTile> tiles;
  // Gives titles 新建0 to 新建6; no action is supplied because nothing is clicked here.
  for (int i = 0; i < 7; ++i) tiles.push_back({QStringLiteral("+"), QStringLiteral("新建%1").arg(i), QStringLiteral("副标题")});
  QuickCreateSheet sheet(tiles);
  sheet.show();
  // Lets pending show and layout events run before positions are read.
  QApplication::processEvents();
  const QList<QPushButton*> buttons = sheet.findChildren<QPushButton*>(QStringLiteral("quickCreateTile"));
  ASSERT_EQ(buttons.size(), 7);
  for (QPushButton* button : buttons) {
    // A button's own position is relative to its parent, which need not be the sheet, so its
    // corner is mapped to sheet coordinates before the comparison.
    const QRect inSheet(button->mapTo(&sheet, QPoint(0, 0)), button->size());
    EXPECT_TRUE(sheet.rect().contains(inSheet)) << button->accessibleName().toStdString();
  }
}
