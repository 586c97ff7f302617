// The navigator route in the real shell: the program's modules, a data root
// in a temporary folder, the dialogs answered by a scripted prompts object
// and the desktop's launcher, picker and clipboard replaced by recorders.

#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <cerrno>
#include <map>
#include <mutex>

#include "features/navigation/infrastructure/navigation_metadata_reference.h"
#include "features/navigation/application/workspace_controller_navigation.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"
#include "features/navigation/presentation/navigator_page.h"
#include "features/navigation/presentation/navigator_pane.h"
#include "features/navigation/presentation/navigator_session.h"
#include "support/shell_test_support.h"
#include "core/storage/keyed_serial_queue.h"
#include "core/storage/storage_fs.h"
#include "workspace/workspace_store.h"

using Storage = NavigationModuleStorage;
using testing_support::RecordingFileLauncher;
using testing_support::RecordingPicker;
using testing_support::readBytes;
using testing_support::readText;
using testing_support::ShellHarness;
using testing_support::TempDir;
using testing_support::writeBytes;
using testing_support::writeText;

namespace {

// Stands in for the program's dialogs. A test sets an answer before the gesture, the session asks
// for it, and the call is logged as one line of text. Answers start out empty, which is how a
// cancelled dialog looks to the caller. Apart from the menu choice they stay set until the test
// changes them, so a second dialog of the same kind gets the same answer.
class ScriptedPrompts final : public NavigatorPrompts {
 public:
  std::optional<NavItemEditorResult> editItem(QWidget*, const std::vector<NavCategory>& categories,
                                              const QString& presetCategoryId,
                                              const std::optional<NavItem>& initial) override {
    // The log line holds the category the dialog was opened with and the id of the edited link, or
    // "-" when a new link is being made. A press on the toolbar button gives "item
    // navigation/默认/开发 -".
    calls.push_back("item " + presetCategoryId + " " + (initial ? initial->id : QStringLiteral("-")));
    offered = categories;
    return item;
  }
  std::optional<NavCategoryEditorResult> editCategory(QWidget*, const std::optional<NavCategory>& initial) override {
    calls.push_back("category " + (initial ? initial->id : QStringLiteral("-")));
    return category;
  }
  std::optional<NavCategoryEditorResult> editSpace(QWidget*, const std::optional<NavSpace>& initial) override {
    calls.push_back("space " + (initial ? initial->id : QStringLiteral("-")));
    return space;
  }
  bool confirm(QWidget*, const NavConfirm& c) override {
    // Title and text are joined with spaces, so tests compare the exact question the user would
    // read, including the link count inside it.
    calls.push_back("confirm " + c.title + " " + c.text);
    return confirmAnswer;
  }
  std::optional<NavImportResult> importItems(QWidget*, const std::vector<NavCategory>&,
                                             const QString& presetCategoryId) override {
    calls.push_back("import " + presetCategoryId);
    return import;
  }
  std::optional<QStringList> chooseExportSpaces(QWidget*, const std::vector<NavSpace>& spaces) override {
    // Only the number of offered spaces is logged; two spaces give "export 2".
    calls.push_back(QStringLiteral("export %1").arg(spaces.size()));
    return exportChoice;
  }
  std::optional<int> chooseMenu(QWidget*, const QRect&, const std::vector<NavMenuEntry>& entries) override {
    menus.push_back(entries);
    // The choice is used up by the menu that takes it. A menu opened later without a new choice
    // closes with nothing picked, so a test can read its entries without triggering an action.
    return std::exchange(menuChoice, std::nullopt);
  }

  // An empty optional makes the matching dialog return nothing, and the flow behind it then has
  // nothing to write.
  std::optional<NavItemEditorResult> item;
  std::optional<NavCategoryEditorResult> category;
  std::optional<NavCategoryEditorResult> space;
  // False by default, so a test can read a delete question without the delete taking place. Once
  // set to true it holds for each later confirm.
  bool confirmAnswer = false;
  std::optional<NavImportResult> import;
  std::optional<QStringList> exportChoice;
  // Zero-based place in the entries of the menu. For a link, 0 and 1 are the moves, 3 reveals the
  // file, 4 duplicates, 6 edits and 7 deletes; for a category, 3 duplicates, 4 edits and 5
  // deletes; for a space, 0 renames and 1 deletes.
  std::optional<int> menuChoice;
  // Menus are kept apart in their own list, so the size of this log counts dialogs only. Tests
  // compare that size to show that a gesture asked nothing.
  QStringList calls;
  // Categories handed to the latest link dialog; each new link dialog overwrites them.
  std::vector<NavCategory> offered;
  std::vector<std::vector<NavMenuEntry>> menus;
};

// Answers every web target with a small PNG and counts the asks.
class CountingFetcher final : public NavTargetIconFetcher {
 public:
  std::optional<QByteArray> fetch(const QString& target) override {
    // Fetches run on worker threads while the test reads the list on its own thread, so both sides
    // take the lock.
    std::lock_guard lock(mutex);
    targets.push_back(target);
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    // QImage::save needs a device that is open for writing, so the buffer is opened before the
    // image is encoded into the byte array under it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
  }
  QStringList asked() {
    std::lock_guard lock(mutex);
    // Returns a copy made under the lock, so the caller can walk it while workers go on adding
    // targets.
    return targets;
  }
  std::mutex mutex;
  QStringList targets;
};

// Disabled entries are put in parentheses, so one list comparison checks wording, order and
// enabled state together: a move down that is not possible reads "(下移)".
QStringList menuLabels(const std::vector<NavMenuEntry>& entries) {
  QStringList out;
  for (const auto& e : entries) out.push_back(e.enabled ? e.label : "(" + e.label + ")");
  return out;
}

// Runs the event loop until the condition holds or the time is up. The condition is tested before
// the first round of events and before each look at the clock, so one that already holds returns
// true at once. It can run many times, so it should cope with widgets that are not there yet.
bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    // Handles what is pending for at most about 5 ms and returns at once when there is nothing, so
    // the condition is polled rather than waited for in a blocking call.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Brings the program to rest after a gesture: first the storage jobs end, then their results reach
// the UI thread. Storage work that those events start in turn is not waited for; a test that
// depends on it polls with waitUntil.
void settle() {
  KeyedSerialQueue::storage().waitForAll(std::chrono::seconds(30));
  // Handling one event can post another, such as a layout followed by a paint, so a single round
  // would not be enough.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Shared setup for the route tests. SetUp writes a small data tree and swaps the launcher and
// picker, but builds no shell, so a test can add files or replace the icon fetcher first and then
// call start(), which reads the tree. TearDown ends the shell before it puts the process-wide
// objects back.
class NavigatorRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path();
    // Docs is the one favourite in the tree and the one link with a note below the "---" line; the
    // favourites filter and the hover text tests rest on that.
    writeText(dir.file("navigation/默认/开发/Docs.txt"), "url: https://docs.example\nfavorite: true\n---\n手册\n");
    writeText(dir.file("navigation/默认/开发/Wiki.txt"), "url: https://wiki.example\n---\n");
    writeText(dir.file("navigation/默认/设计/Figma.txt"), "url: https://figma.com\n---\n");
    writeText(dir.file("navigation/工作/会议/Zoom.txt"), "url: https://zoom.us\n---\n");
    // Only 开发 has a stored link order, and it puts Wiki before Docs, against the alphabet, so a
    // list showing Wiki first proves the order was read. 设计 has none, and Wiki and Zoom carry no
    // tags; later tests use both facts.
    writeText(dir.file("navigation/meta.json"), QStringLiteral(R"({
      "spaceOrder": ["nav-space-default", "navigation/工作"],
      "spaces": {"nav-space-default": {"name": "默认", "description": "默认导航空间",
                                       "categoryIds": ["navigation/默认/开发", "navigation/默认/设计"]},
                 "navigation/工作": {"name": "工作", "categoryIds": ["navigation/工作/会议"]}},
      "categories": {"navigation/默认/开发": {"description": "代码", "itemOrder": ["navigation/默认/开发/Wiki.txt", "navigation/默认/开发/Docs.txt"]}},
      "items": {"navigation/默认/开发/Docs.txt": {"tags": ["go"]}, "navigation/默认/设计/Figma.txt": {"tags": ["ui"]}}})"));
    // Kept here because some tests install their own fetcher, and TearDown has to put back the one
    // that was current before.
    previousFetcher = NavTargetIconFetcher::current();
    launcher = std::make_shared<RecordingFileLauncher>();
    SystemFileLauncher::setCurrent(launcher);
    picker = std::make_shared<RecordingPicker>();
    FileSystemPicker::setCurrent(picker);
  }
  // Builds the shell on the navigator route from what is on disk now. Files written before this
  // call are in the first state; files written later show only after a reload or an edit that
  // reads them. It can be called again in one test once the old harness is gone.
  void start() {
    WorkspaceState state =
        WorkspaceSeed::build().copyWith({.route = WorkspaceRoute::navigator,
                                         .activeNavSpaceId = kDefaultNavSpaceId,
                                         .storage = WorkspaceStore::defaultStorageProfile(root)});
    // The tree is read here on the test's own thread, so the shell starts with its spaces and
    // links in place instead of an empty page that fills up later.
    state = WorkspaceControllerNavigationActions::withNavigationSnapshot(state, Storage::read(root), std::nullopt);
    harness = std::make_unique<ShellHarness>(state);
    prompts = std::make_shared<ScriptedPrompts>();
    // Prompts and clipboard are replaced before the window shows, so no gesture can reach a real
    // modal dialog, which would block the test, or the desktop's clipboard.
    session()->setPrompts(prompts);
    session()->setClipboardWriter([this](const QString& text) {
      clipboard.push_back(text);
      return true;
    });
    // The window has to be shown: in one that never was, isVisible() is false and visibleRegion()
    // is empty for each tile, and many checks below rely on them.
    harness->shell().show();
    settle();
  }
  void TearDown() override {
    // The shell goes first so it starts no new work, then settle() lets queued storage jobs end
    // while the folder still exists, and only then are the process-wide objects restored.
    harness.reset();
    settle();
    SystemFileLauncher::setCurrent(nullptr);
    FileSystemPicker::setCurrent(nullptr);
    NavTargetIconFetcher::setCurrent(previousFetcher);
  }

  DesktopShellState& shell() { return harness->shell(); }
  const WorkspaceState& state() { return harness->state(); }
  NavigatorRouteSession* session() { return NavigatorRouteSession::of(harness->shell()); }
  // Null while another route is shown, because the cast fails for other content. The content is
  // looked up on each call, so nothing here holds on to a page across a route change.
  NavigatorPage* page() { return qobject_cast<NavigatorPage*>(shell().currentRouteContent()); }
  NavigatorPane* pane() { return qobject_cast<NavigatorPane*>(shell().currentMiddlePane()); }
  // Each section's name and the links it shows (in view or not).
  QStringList sections() {
    // Gives one string per shown section, such as "开发:Wiki,Docs". A section that is shown without
    // links reads "设计:", which is different from a section that the filter removed.
    QStringList out;
    for (NavCategorySection* s : page()->shownSections()) {
      QStringList titles;
      for (const NavItem& item : s->shownItems()) titles.push_back(item.title);
      out.push_back(s->nameLabel()->text() + ":" + titles.join(","));
    }
    return out;
  }
  // The tile of the link titled so, scrolled into view as the user would.
  NavTile* tile(const QString& title) {
    // A tile that already exists is returned as it is, without moving the scroll bar.
    for (NavCategorySection* s : page()->shownSections()) {
      for (NavTile* t : s->shownTiles()) {
        if (t->item().title == title) return t;
      }
    }
    // Otherwise the link is shown but has no tile yet, so its section scrolls to it and makes one.
    // This lookup can therefore change the scroll position and release tiles elsewhere, so an
    // older tile pointer should not be used after it.
    for (NavCategorySection* s : page()->shownSections()) {
      for (const NavItem& item : s->shownItems()) {
        if (item.title == title) return s->scrollToItem(item.id);
      }
    }
    // Null means that no shown link has this title: it is filtered out, in another space or not
    // there yet. Wait conditions test for exactly this.
    return nullptr;
  }
  // A failed ASSERT here ends only this helper; the calling test goes on and fails at its next
  // check.
  void click(NavTile* t, NavTile::Part part) {
    ASSERT_NE(t, nullptr);
    // The body is pressed at a fixed spot: the centre of this rectangle is (65, 29) in the tile's
    // own coordinates. The buttons are asked for their own rectangles.
    const QRect r = part == NavTile::Part::body ? QRect(40, 10, 52, 40) : t->partRect(part);
    QTest::mouseClick(t, Qt::LeftButton, {}, r.center());
  }
  // Reads and parses the file anew on each call, so a wait condition sees the latest write and
  // never a remembered copy.
  Json meta() { return parseJson(readText(dir.file("navigation/meta.json"))); }

  // Declared first, so it is destroyed last: members go in reverse order, and whatever still
  // refers to the folder is gone by then.
  TempDir dir;
  QString root;
  std::shared_ptr<NavTargetIconFetcher> previousFetcher;
  std::shared_ptr<RecordingFileLauncher> launcher;
  std::shared_ptr<RecordingPicker> picker;
  // Null until start(). Resetting it destroys the shell along with its page, sections and tiles,
  // so pointers to them end there.
  std::unique_ptr<ShellHarness> harness;
  // Shared with the session, so an answer set here after start() reaches the next dialog.
  std::shared_ptr<ScriptedPrompts> prompts;
  QStringList clipboard;
};

}  // namespace

// Compares the first screen with the tree on disk, then uses hover, a click in the pane and two
// page widths. These gestures act at once, so no step waits for storage.
TEST_F(NavigatorRouteTest, TheRouteShowsTheCurrentSpaceFromDiskInPageAndPane) {
  start();
  ASSERT_NE(page(), nullptr);
  ASSERT_NE(pane(), nullptr);
  EXPECT_EQ(sections(), (QStringList{"开发:Wiki,Docs", "设计:Figma"}));
  NavCategorySection* dev = page()->sectionFor("navigation/默认/开发");
  EXPECT_EQ(dev->linkBadge()->text(), "2 个链接");
  EXPECT_EQ(dev->favoriteBadge()->text(), "1 个收藏");
  EXPECT_FALSE(dev->favoriteBadge()->isHidden());
  // Figma is not a favourite, so the count for 设计 is zero and the badge is hidden instead of
  // reading zero.
  EXPECT_TRUE(page()->sectionFor("navigation/默认/设计")->favoriteBadge()->isHidden());
  // The stored metadata has no description for this category, so the section shows the standard
  // sentence.
  EXPECT_EQ(page()->sectionFor("navigation/默认/设计")->descriptionLabel()->text(),
            "把相关链接集中放在同一个分组里，方便快速访问。");
  // The selected chip is written in square brackets. With no tag filter set, that is the one for
  // all tags.
  EXPECT_EQ(page()->tagChipLabels(), (QStringList{"[全部标签]", "#go", "#ui"}));
  // The hover text has the address, the note and the tags, each on its own line. A link without
  // note and tags has the address alone.
  EXPECT_EQ(tile("Docs")->tooltipText(), "https://docs.example\n手册\n标签：go");
  // The hover text shows after 250 ms.
  QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
  // The event goes straight to the tile, so the place of the real mouse pointer has no part in the
  // result.
  QApplication::sendEvent(tile("Docs"), &enter);
  EXPECT_EQ(page()->pendingTooltip(), "https://docs.example\n手册\n标签：go");
  // The harness supplies fake timers, found by their interval and fired by hand, so the test does
  // not spend the 250 ms and cannot fail on a slow machine.
  testing_support::FakeShellTimer* hover = harness->timers.lastWithInterval(250);
  ASSERT_NE(hover, nullptr);
  EXPECT_TRUE(hover->isActive());
  hover->fire();
  EXPECT_EQ(QToolTip::text(), "https://docs.example\n手册\n标签：go");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(tile("Docs"), &leave);
  EXPECT_FALSE(hover->isActive());
  EXPECT_EQ(page()->searchField()->placeholderText(), "搜索分组和链接");
  // The pane: spaces with their statistics, the current one highlighted.
  EXPECT_EQ(pane()->countLabel()->text(), "2 个空间");
  ASSERT_EQ(pane()->rows().size(), 2u);
  // Two links in 开发 and one in 设计 make three; the links of the other space are not counted.
  EXPECT_EQ(pane()->rows()[0]->statsLabel()->text(), "2 个分组 / 3 个链接");
  EXPECT_TRUE(pane()->rows()[0]->isSelected());
  EXPECT_TRUE(pane()->exportButton()->isEnabled());
  // Choosing a row shows that space.
  QTest::mouseClick(pane()->rows()[1], Qt::LeftButton, {}, QPoint(120, 20));
  EXPECT_EQ(state().activeNavSpaceId, "navigation/工作");
  EXPECT_EQ(sections(), QStringList{"会议:Zoom"});
  // Zoom has no tags, so there is nothing to filter by and the whole row is hidden.
  EXPECT_TRUE(page()->tagRow()->isHidden());
  // The toolbar: side by side from 1040 px, stacked below.
  page()->resize(1100, 600);
  EXPECT_TRUE(page()->toolbarIsWide());
  page()->resize(900, 600);
  EXPECT_FALSE(page()->toolbarIsWide());
}

// Narrows the page by text, favourites and tag in turn and undoes each. The three differ in what
// they do to a section left without links, which the expected lists show.
TEST_F(NavigatorRouteTest, SearchFavouritesAndTagsFilterThroughTheSharedField) {
  start();
  QTest::keyClicks(page()->searchField(), "FIG");
  // Typing in the page's field is mirrored into the shell's field and query, and further down the
  // other way round; the two must stay equal.
  EXPECT_EQ(shell().searchField()->text(), "FIG");
  EXPECT_EQ(shell().searchQuery(), "FIG");
  // The search ignores case, since "FIG" finds Figma, and a section with no match disappears.
  EXPECT_EQ(sections(), QStringList{"设计:Figma"});
  // A query typed elsewhere (the shared field) filters this page too.
  shell().searchField()->setText("代码");
  EXPECT_EQ(page()->searchField()->text(), "代码");
  // 代码 occurs in neither link; it is the description of 开发. A match on the category keeps its
  // links, so both are listed.
  EXPECT_EQ(sections(), QStringList{"开发:Wiki,Docs"});
  shell().searchField()->clear();
  page()->favoritesChip()->click();
  EXPECT_TRUE(session()->pageState().favoritesOnly);
  // The favourites filter drops a section that has no favourite, so 设计 is gone here. The tag
  // filter below keeps it with an empty list.
  EXPECT_EQ(sections(), QStringList{"开发:Docs"});
  page()->favoritesChip()->click();
  page()->tagChip("#go")->click();
  EXPECT_EQ(session()->pageState().tagFilter, QStringLiteral("go"));
  EXPECT_EQ(sections(), (QStringList{"开发:Docs", "设计:"}));
  // A section emptied by the tag filter shows the same text as a category that has no links.
  EXPECT_EQ(page()->sectionFor("navigation/默认/设计")->bodyText()->text(),
            "这个分组里还没有链接，可以从上方的添加链接入口开始整理。");
  // Nothing matches: the card clears the search and favourites, not the tag.
  shell().searchField()->setText("zzz");
  EXPECT_TRUE(page()->shownSections().empty());
  EXPECT_FALSE(page()->emptyCard()->isHidden());
  EXPECT_EQ(page()->emptyTitle()->text(), "没有匹配的链接");
  page()->emptyButton()->click();
  EXPECT_EQ(shell().searchField()->text(), "");
  EXPECT_EQ(session()->pageState().tagFilter, QStringLiteral("go"));
  // The same list as before the search, because the tag filter outlived the press on the card's
  // button.
  EXPECT_EQ(sections(), (QStringList{"开发:Docs", "设计:"}));
  // The selected chip, pressed with the mouse, clears the tag filter: the
  // row is rebuilt and shown with every chip, and the focus the pressed
  // chip had goes nowhere else.
  QTest::mouseClick(page()->tagChip("#go"), Qt::LeftButton);
  EXPECT_EQ(session()->pageState().tagFilter, std::nullopt);
  EXPECT_EQ(page()->tagChipLabels(), (QStringList{"[全部标签]", "#go", "#ui"}));
  // The chips are looked up again by label after the press, since the row was rebuilt and a
  // pointer taken earlier could belong to a chip that is gone.
  for (const QString& label : {QStringLiteral("全部标签"), QStringLiteral("#go"), QStringLiteral("#ui")}) {
    EXPECT_TRUE(page()->tagChip(label)->isVisible()) << label.toStdString();
  }
  EXPECT_FALSE(page()->searchField()->hasFocus());
  // Collapsing counts shown links.
  page()->sectionFor("navigation/默认/开发")->collapseButton()->click();
  EXPECT_EQ(page()->sectionFor("navigation/默认/开发")->bodyText()->text(), "分组已折叠，当前隐藏 2 个链接。");
  EXPECT_EQ(page()->sectionFor("navigation/默认/开发")->collapseButton()->toolTip(), "展开分组");
}

// Creates a link that neither active filter would let through, since it is no favourite and does
// not contain the search text. The flow has to clear both, or the user would not see what was just
// made.
TEST_F(NavigatorRouteTest, CreatingALinkClearsTheFiltersItWouldHideBehindAndFocusesItsCategory) {
  start();
  page()->favoritesChip()->click();
  shell().searchField()->setText("something");
  // The dialog answers with 设计 although it was opened for 开发, so the checks can tell the chosen
  // category from the preset one.
  prompts->item = NavItemEditorResult{"navigation/默认/设计", "Sketch", "sketch.com", "", false, {"ui"}, QStringLiteral("🎨")};
  page()->newLinkButton()->click();
  // The toolbar button presets the first category of the current space, even though the filters
  // hide it at this moment.
  EXPECT_EQ(prompts->calls, QStringList{"item navigation/默认/开发 -"});
  // The link file is written through the storage queue and the page follows, so the tile is waited
  // for. The filter checks come after this.
  ASSERT_TRUE(waitUntil([&] { return tile("Sketch") != nullptr; }));
  EXPECT_EQ(shell().searchField()->text(), "");
  EXPECT_FALSE(session()->pageState().favoritesOnly);
  EXPECT_EQ(session()->pageState().focusedCategoryId, QStringLiteral("navigation/默认/设计"));
  // The address is stored as typed, without a scheme. Tags and emoji do not appear in the link
  // file, and a link that is no favourite has no favourite line.
  EXPECT_EQ(readText(dir.file("navigation/默认/设计/Sketch.txt")), "url: sketch.com\n---\n");
  EXPECT_EQ(tile("Sketch")->iconKind(), "emoji");
  // The section's own button presets its category.
  prompts->item.reset();
  // With the answer emptied the dialog counts as cancelled, so this press leaves nothing but a
  // line in the log.
  page()->sectionFor("navigation/默认/设计")->addButton()->click();
  EXPECT_EQ(prompts->calls.last(), "item navigation/默认/设计 -");
}

TEST_F(NavigatorRouteTest, AFlowBringsItsCategoryIntoView) {
  for (int i = 0; i < 12; ++i) {
    // The number is padded to two digits, 分组00 to 分组11, so the order by name is also the order by
    // number.
    const QString category = *Storage::createCategory(root, "", QStringLiteral("分组%1").arg(i, 2, 10, QLatin1Char('0')),
                                                      kDefaultNavSpaceId);
    for (int j = 0; j < 3; ++j) Storage::createItem(root, category, "", std::nullopt, false, {}, QString::number(j), "x.io");
  }
  start();
  QScrollBar* bar = page()->scrollArea()->verticalScrollBar();
  EXPECT_EQ(bar->value(), 0);
  // Without a page taller than the view the scroll bar could not move, and the wait at the end
  // would say nothing about the flow.
  ASSERT_GT(bar->maximum(), 0);
  prompts->item = NavItemEditorResult{"navigation/默认/分组11", "New", "n.io", "", false, {}, std::nullopt};
  page()->newLinkButton()->click();
  ASSERT_TRUE(waitUntil([&] { return tile("New") != nullptr; }));
  NavCategorySection* section = page()->sectionFor("navigation/默认/分组11");
  // The section should come to rest a little below the top edge: its y minus 4% of the view's
  // height, or the end of the bar if that is nearer. For a view 500 px high and a section at 3000
  // that is 2980. It is polled because the scroll ends some time after the tile appears.
  ASSERT_TRUE(waitUntil([&] { return bar->value() > 0 && bar->value() == std::min(bar->maximum(), section->y() - static_cast<int>(page()->scrollArea()->viewport()->height() * 0.04)); }, 3000));
}

TEST_F(NavigatorRouteTest, SectionsAreBuiltAsTheWheelBringsThemIntoViewAtTheHeightTheyHeld) {
  for (int i = 0; i < 20; ++i) {
    // Twenty categories of nine links each, on top of the two from SetUp, give a page many screens
    // long.
    const QString category = *Storage::createCategory(root, "", QStringLiteral("分组%1").arg(i, 2, 10, QLatin1Char('0')),
                                                      kDefaultNavSpaceId);
    for (int j = 0; j < 9; ++j) {
      Storage::createItem(root, category, "", std::nullopt, false, {}, QStringLiteral("L%1-%2").arg(i).arg(j), "x.io");
    }
  }
  // The last section has no links: its body is the text that says so.
  Storage::createCategory(root, "", QStringLiteral("空的"), kDefaultNavSpaceId);
  // A window where each section's title block sits in one row, and one
  // where it stacks.
  for (const int windowWidth : {1280, 900}) {
    // Both rounds use the same folder on disk and differ in window width alone. Each builds its
    // own shell, and the launcher's record carries over from one to the next.
    SCOPED_TRACE(windowWidth);
    start();
    shell().resize(windowWidth, 800);
    settle();
    // These pointers are used through the whole round, which works because scrolling builds and
    // releases tiles but keeps the sections themselves.
    const std::vector<NavCategorySection*> all = page()->shownSections();
    // Two sections from SetUp, twenty made above and the empty one: 23.
    ASSERT_EQ(all.size(), 23u);
    // A screenful is built; the sections below are cards of their height.
    EXPECT_TRUE(all.front()->isBuilt());
    EXPECT_FALSE(all.back()->isBuilt());
    // There are 183 links in this space, so fewer than 60 tiles shows that most of them have none
    // yet.
    EXPECT_LT(page()->findChildren<NavTile*>().size(), 60);
    QScrollBar* bar = page()->scrollArea()->verticalScrollBar();
    const int maximum = bar->maximum();
    // Remembered before the scroll. If a section changed height when it was built, the last one
    // would have moved by the time it comes into view.
    const QRect lastBefore = all.back()->geometry();
    // The last section must start below the first screen, or it would have been in view from the
    // beginning.
    ASSERT_GT(lastBefore.top(), page()->scrollArea()->viewport()->height());

    // The wheel scrolls to the end: each section is built as it comes in,
    // its tiles shown at once (not an event later, after a frame without
    // them), and nothing below it moves.
    QWidget* viewport = page()->scrollArea()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // One turn of -120 is a single wheel notch downwards. The limit of 400 steps ends the loop
    // even if the wheel stopped moving the page, and the check after it then fails.
    for (int step = 0; step < 400 && bar->value() < bar->maximum(); ++step) {
      QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &wheel);
      const int top = bar->value();
      for (NavCategorySection* section : all) {
        // Sections fully above or below the visible strip are skipped. Positions are in content
        // coordinates, where the strip runs from the bar's value down by the height of the view.
        if (section->geometry().bottom() < top || section->geometry().top() > top + viewport->height()) continue;
        // No events are handled between the wheel and this check, so a section that put off its
        // building to a later event would fail here.
        ASSERT_TRUE(section->isBuilt()) << section->categoryId().toStdString() << " at " << top;
        for (NavTile* t : section->builtTiles()) ASSERT_TRUE(t->isVisible()) << t->item().title.toStdString();
      }
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    settle();
    EXPECT_TRUE(all.back()->isBuilt());
    EXPECT_EQ(all.back()->geometry(), lastBefore);
    EXPECT_EQ(bar->maximum(), maximum);
    // Only the sections near the view hold tiles: those scrolled away gave
    // theirs back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LT(page()->findChildren<NavTile*>().size(), 60);
    EXPECT_TRUE(all.front()->builtTiles().empty());
    // Index 21 is 分组19: two sections come before the numbered ones, so number i sits at index i +
    // 2. It lies next to the end of the page and keeps its nine tiles.
    EXPECT_EQ(all[21]->builtTiles().size(), 9u);
    EXPECT_FALSE(all.back()->bodyText()->isHidden());
    // A built section still answers the clicks on its tiles.
    launcher->opened.clear();
    // The record was emptied just before because the launcher is shared by both rounds; in the
    // second, the address opened in the first would satisfy the wait at once.
    click(tile("L19-8"), NavTile::Part::body);
    ASSERT_TRUE(waitUntil([&] { return !launcher->opened.empty(); }));
    // The shell has to be gone before the next start(), and the section pointers of this round
    // must not be used after this line.
    harness.reset();
    settle();
  }
}

// A category of 100,000 links (written as the storage writes link files):
// the page makes tiles for the rows in view only, and the counts, the
// scroll, the tile's buttons, hover text and menu, a move, the search, the
// favourites filter, collapsing and the category's menu all work on it.
TEST_F(NavigatorRouteTest, AHundredThousandLinksShowAScreenfulOfTilesAndEveryGestureStillWorks) {
  constexpr int kLinks = 100000;
  const QString big = QStringLiteral("navigation/默认/大量");
  ASSERT_TRUE(QDir().mkpath(dir.file(big)));
  // Six digits with leading zeros, so big000002 sorts before big000010 and the order by name
  // follows the numbers.
  auto name = [](int n) { return QStringLiteral("big%1").arg(n, 6, 10, QLatin1Char('0')); };
  for (int n = 0; n < kLinks; ++n) {
    QFile file(dir.file(big + "/" + name(n) + ".txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Ten favourites, listed first in a category without a stored order.
    file.write(Storage::itemFileText(QString(), n % 10000 == 5, QStringLiteral("https://example.org/q%1").arg(n)).toUtf8());
  }
  start();
  shell().resize(1280, 800);
  settle();
  // Kept for the rest of the test: the filters, the move and the reloads below all act on this
  // same section widget.
  NavCategorySection* section = page()->sectionFor(big);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->linkBadge()->text(), "100000 个链接");
  // The favourites are the numbers that leave 5 when divided by 10,000: 5, 10005 and so on up to
  // 90005, which makes ten.
  EXPECT_EQ(section->favoriteBadge()->text(), "10 个收藏");
  // The new category joins the two from SetUp, and its 100,000 links join their three.
  EXPECT_EQ(pane()->rows()[0]->statsLabel()->text(), "3 个分组 / 100003 个链接");
  // Released tiles stay children of the page until their deferred delete is delivered, and
  // processEvents() does not deliver it when called outside a running loop. Without this flush the
  // count would include tiles already given up.
  auto tilesMade = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return page()->findChildren<NavTile*>().size();
  };
  EXPECT_LT(tilesMade(), 150);
  // The section is as tall as all its rows.
  QScrollBar* bar = page()->scrollArea()->verticalScrollBar();
  QWidget* viewport = page()->scrollArea()->viewport();
  // Tiles stand 144 px apart, as the positions checked below confirm. A section 1000 px wide gives
  // (1000 - 32 + 12) / 144 = 6 tiles in a row.
  const int perRow = (section->width() - 32 + 12) / 144;
  ASSERT_GT(perRow, 0);
  // Rows are rounded up, so a last row that is not full counts too. With 6 per row that is 100005
  // / 6 = 16667 rows, and at 140 px each at least 2,333,380 px.
  EXPECT_GE(section->height(), (kLinks + perRow - 1) / perRow * 140);
  // The bar's range is the content minus one screen, so ten rows are taken off to keep the bound
  // independent of the exact window height.
  EXPECT_GT(bar->maximum(), (kLinks / perRow - 10) * 140);

  // The wheel brings the section in: the tiles in view are shown, in order
  // and in their rows, and no more are made.
  const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
  for (int step = 0; step < 12; ++step) {
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
  }
  settle();
  ASSERT_GT(bar->value(), 0);
  std::vector<NavTile*> inView = section->builtTiles();
  ASSERT_FALSE(inView.empty());
  // Tiles may also exist a little outside the view, so the strip is widened by 220 px above and
  // below. A tile beyond that would be one the section should have released.
  const QRect nearView = QRect(QPoint(0, 0), viewport->size()).adjusted(0, -220, 0, 220);
  int seen = 0;
  for (std::size_t i = 0; i < inView.size(); ++i) {
    ASSERT_TRUE(inView[i]->isVisible());
    ASSERT_TRUE(QRect(inView[i]->mapTo(viewport, QPoint(0, 0)), inView[i]->size()).intersects(nearView)) << i;
    // A tile in the margin is visible to Qt but has no part on screen. Only those with a region
    // that can be seen count towards the full rows.
    if (!inView[i]->visibleRegion().isEmpty()) ++seen;
    if (i == 0) continue;
    const QPoint a = inView[i - 1]->pos();
    const QPoint b = inView[i]->pos();
    // The list must be in reading order: the next tile is either in a lower row or exactly one
    // step to the right in the same row. A gap or a swapped pair fails here.
    ASSERT_TRUE(b.y() > a.y() || (b.y() == a.y() && b.x() == a.x() + 144)) << i;
  }
  // Every tile of the rows in view is there: at least four full rows.
  EXPECT_GE(seen, 4 * perRow);
  EXPECT_LT(tilesMade(), 150);

  // Dragged to the end of the scroll bar: the last rows have tiles, and
  // the last link opens from its tile.
  bar->setValue(bar->maximum());
  settle();
  // tileFor() is asked by link id after the jump, so this also shows that going straight to the
  // end makes tiles without building the rows in between.
  NavTile* last = section->tileFor(big + "/" + name(kLinks - 1) + ".txt");
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->isVisible());
  EXPECT_FALSE(last->visibleRegion().isEmpty());
  EXPECT_LT(tilesMade(), 150);
  click(last, NavTile::Part::body);
  EXPECT_EQ(launcher->opened, std::vector<QString>{"https://example.org/q99999"});
  // Its menu: it cannot move later.
  click(last, NavTile::Part::more);
  ASSERT_FALSE(prompts->menus.empty());
  EXPECT_EQ(menuLabels(prompts->menus.back()).mid(0, 2), (QStringList{"上移", "(下移)"}));
  // The hover text of a tile far down the list.
  QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
  QApplication::sendEvent(last, &enter);
  // The link has neither note nor tags, so the hover text is the address alone.
  EXPECT_EQ(page()->pendingTooltip(), "https://example.org/q99999");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(last, &leave);

  // A link in the middle moves one place later through its menu.
  NavTile* middle = tile(name(50000));
  ASSERT_NE(middle, nullptr);
  EXPECT_FALSE(middle->visibleRegion().isEmpty());
  // Entry 1 is the move down. The tile was scrolled into view by the lookup, so the press lands on
  // a real widget.
  prompts->menuChoice = 1;
  click(middle, NavTile::Part::more);
  EXPECT_EQ(menuLabels(prompts->menus.back()).mid(0, 2), (QStringList{"上移", "下移"}));
  ASSERT_TRUE(waitUntil([&] {
    const std::vector<NavItem> items = section->shownItems();
    return items[50000].title == name(50001) && items[50001].title == name(50000);
  }, 60000));
  const Json order = meta()["categories"][toStd(big)]["itemOrder"];
  // The category had no stored order, and a single move writes a complete one: an entry for each
  // of the 100,000 links.
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kLinks));
  EXPECT_EQ(order[50001], toStd(big + "/" + name(50000) + ".txt"));
  // The star on a tile makes an eleventh favourite.
  click(tile(name(70000)), NavTile::Part::star);
  // Number 70000 was not among the ten favourites, so the star adds one. The long limit allows for
  // the storage work on a folder of this size.
  ASSERT_TRUE(waitUntil([&] { return section->favoriteBadge()->text() == "11 个收藏"; }, 60000));
  EXPECT_EQ(readText(dir.file(big + "/" + name(70000) + ".txt")), "url: https://example.org/q70000\nfavorite: true\n---\n");

  // The search typed into the page's field finds one link of 100,000.
  QTest::keyClicks(page()->searchField(), name(99999));
  EXPECT_EQ(sections(), QStringList{"大量:" + name(99999)});
  EXPECT_EQ(section->linkBadge()->text(), "1 个链接");
  // Once the page is laid out (before it paints), its one tile is there.
  settle();
  // The section's list is right as soon as the text is typed, but tiles are made during layout,
  // which is why events are handled before this check.
  ASSERT_EQ(section->builtTiles().size(), 1u);
  EXPECT_EQ(section->builtTiles()[0]->item().title, name(99999));
  EXPECT_FALSE(section->builtTiles()[0]->visibleRegion().isEmpty());
  page()->searchField()->clear();
  EXPECT_EQ(section->linkBadge()->text(), "100000 个链接");
  // Favourites only: the eleven.
  page()->favoritesChip()->click();
  // The badge counts the links that pass the filters, not those in the folder, so it falls to the
  // ten written above plus the one starred here.
  EXPECT_EQ(section->linkBadge()->text(), "11 个链接");
  EXPECT_EQ(section->shownCount(), 11);
  page()->favoritesChip()->click();
  // Collapsed, it holds no tile; the text counts every link.
  section->collapseButton()->click();
  EXPECT_EQ(section->bodyText()->text(), "分组已折叠，当前隐藏 100000 个链接。");
  EXPECT_TRUE(section->builtTiles().empty());
  section->collapseButton()->click();
  EXPECT_EQ(section->shownCount(), kLinks);
  // The category's menu counts every link before a delete.
  prompts->menuChoice = 5;
  section->menuButton()->click();
  // The default answer is no, so the question can be checked while the folder, tested next, stays
  // in place.
  EXPECT_EQ(prompts->calls.last(), "confirm 删除分组 删除“大量”以及其中的 100000 个链接？");
  EXPECT_TRUE(QDir(dir.file(big)).exists());
  EXPECT_LT(tilesMade(), 150);
}

TEST_F(NavigatorRouteTest, TheQuickCreateTileOpensTheLinkPromptOrAsksForACategoryFirst) {
  // This space gets no category. It is made before start(), so it is already in the first state.
  Storage::createSpace(root, "", "空");
  start();
  const auto tiles = shell().modules().quickCreateTiles();
  // The iterator points into the local list above, which has to stay alive because the tile is
  // used until the end of the test.
  auto it = std::find_if(tiles.begin(), tiles.end(), [](const auto& t) { return t.title == "新建导航链接"; });
  ASSERT_NE(it, tiles.end());
  EXPECT_EQ(it->subtitle(state()), "默认");
  shell().controller().setRoute(WorkspaceRoute::overview);
  // Called from the overview route, where the navigator page is not the current content, so the
  // action has to work without that page.
  it->action(shell(), &shell(), state());
  EXPECT_EQ(prompts->calls, QStringList{"item navigation/默认/开发 -"});
  // Just the two categories of the current space are offered; 会议 belongs to the other one.
  ASSERT_EQ(prompts->offered.size(), 2u);
  session()->actions().selectNavSpace("navigation/空");
  EXPECT_EQ(it->subtitle(state()), "空");
  it->action(shell(), &shell(), state());
  // Still the one dialog from before: without a category to put the link in, the action shows a
  // message and asks nothing.
  EXPECT_EQ(prompts->calls.size(), 1);
  EXPECT_EQ(shell().visiblePlanMessage(), "请先在当前空间里创建分组。");
  // The page of a space without categories shows its card and no tag row.
  shell().controller().setRoute(WorkspaceRoute::navigator);
  EXPECT_EQ(page()->emptyTitle()->text(), "当前空间还没有分组");
  EXPECT_FALSE(page()->emptyCard()->isHidden());
  EXPECT_TRUE(page()->tagRow()->isHidden());
  page()->importButton()->click();
  // The import button behaves the same way here and opens no dialog.
  EXPECT_EQ(prompts->calls.size(), 1);
}

// Follows each kind of target to where it ends up: the program starter, the desktop's launcher or
// the message that it cannot be opened. A visit is stored for the first two alone.
TEST_F(NavigatorRouteTest, OpeningStartsOnlyProgramItemsAndRecordsVisitsOfSuccessfulOpens) {
  const QString program = dir.file("bin/tool.sh");
  writeText(program, "#!/bin/sh\n");
  // The execute permission makes this file a program to start. The PDF below has no such
  // permission and goes to the launcher as a document.
  QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
  const QString entry = dir.file("apps/gimp.desktop");
  writeText(entry, "[Desktop Entry]\nExec=gimp\n");
  const QString document = dir.file("docs/report.pdf");
  writeText(document, "%PDF");
  const QString cat = QStringLiteral("navigation/默认/设计");
  Storage::createItem(root, cat, "", std::nullopt, false, {}, "Tool", program);
  Storage::createItem(root, cat, "", std::nullopt, false, {}, "Gimp", entry);
  Storage::createItem(root, cat, "", std::nullopt, false, {}, "Report", document);
  Storage::createItem(root, cat, "", std::nullopt, false, {}, "Gone", "/no/such/file");
  Storage::createItem(root, cat, "", std::nullopt, false, {}, "Site", "example.com:8080/x");
  Storage::createItem(root, cat, "", std::nullopt, false, {}, "Shell", "ssh://build.example");
  Storage::createItem(root, cat, "", std::nullopt, false, {}, "Word", "nosuchword");
  start();
  QStringList started;
  // The starter records the program and its arguments as one line and runs nothing.
  shell().setProgramStarter([&](const QString& p, const QStringList& args) { started.push_back((QStringList{p} + args).join(' ')); });
  shell().setDesktopEntryLauncher("/opt/gio");
  for (const char* title : {"Tool", "Gimp", "Report", "Site", "Shell"}) click(tile(title), NavTile::Part::body);
  // The executable starts directly, while the desktop entry is handed to the configured launcher
  // program together with the word launch.
  EXPECT_EQ(started, (QStringList{program, "/opt/gio launch " + entry}));
  EXPECT_EQ(launcher->opened, (std::vector<QString>{document, "https://example.com:8080/x", "ssh://build.example"}));
  // Shell is clicked last, so its entry is the one to wait for before the other four are read.
  ASSERT_TRUE(waitUntil([&] { return meta()["items"].contains(toStd(cat + "/Shell.txt")); }));
  for (const char* title : {"Tool", "Gimp", "Report", "Site", "Shell"}) {
    EXPECT_TRUE(meta()["items"][toStd(cat + "/" + title + ".txt")].contains("lastVisit")) << title;
  }
  // A missing path and a handler that fails: the message, and no visit.
  click(tile("Gone"), NavTile::Part::body);
  EXPECT_EQ(shell().visiblePlanMessage(), "无法打开这个链接。");
  // Hidden so that the same message after the next click can only come from that click.
  shell().hidePlanMessageToast();
  click(tile("Word"), NavTile::Part::body);
  EXPECT_EQ(shell().visiblePlanMessage(), "无法打开这个链接。");
  launcher->failWith = QStringLiteral("no handler");
  click(tile("Figma"), NavTile::Part::body);
  EXPECT_EQ(shell().visiblePlanMessage(), "无法打开这个链接。");
  settle();
  EXPECT_FALSE(meta()["items"].contains(toStd(cat + "/Gone.txt")));
  EXPECT_FALSE(meta()["items"].contains(toStd(cat + "/Word.txt")));
  // Still the three from the successful opens: the missing path, the bare word and the failed
  // handler added nothing to the record.
  EXPECT_EQ(launcher->opened.size(), 3u);
  // Figma has an entry already because of its tag, so the check looks for the visit inside the
  // entry and not for the entry itself.
  EXPECT_FALSE(meta()["items"][toStd(cat + "/Figma.txt")].contains("lastVisit"));
  EXPECT_EQ(started.size(), 2);
  // Copy and reveal.
  click(tile("Figma"), NavTile::Part::copy);
  EXPECT_EQ(clipboard, QStringList{"https://figma.com"});
  EXPECT_EQ(shell().visiblePlanMessage(), "链接已复制。");
  prompts->menuChoice = 3;
  click(tile("Figma"), NavTile::Part::more);
  EXPECT_EQ(launcher->revealed, std::vector<QString>{dir.file(cat + "/Figma.txt")});
  // Removed without telling the program. The tile stays because nothing reloads the page, so the
  // reveal meets a link whose file is gone.
  QFile::remove(dir.file(cat + "/Figma.txt"));
  prompts->menuChoice = 3;
  click(tile("Figma"), NavTile::Part::more);
  EXPECT_EQ(shell().visiblePlanMessage(), "这个链接文件在磁盘上不存在。");
}

TEST_F(NavigatorRouteTest, MenusEnableMovesByPlaceAmongAllLinksAndCategories) {
  start();
  // With this filter on, Docs is alone in its section, so its place on screen and its place in the
  // category differ.
  page()->favoritesChip()->click();
  // Docs is shown first under the filter but is second of its category.
  click(tile("Docs"), NavTile::Part::more);
  ASSERT_EQ(prompts->menus.size(), 1u);
  EXPECT_EQ(menuLabels(prompts->menus[0]),
            (QStringList{"上移", "(下移)", "打开链接", "定位文件", "复制一份", "复制链接", "编辑", "删除"}));
  prompts->menuChoice = 0;
  // The move passes Wiki although the filter hides it, so the stored order has to be worked out
  // from the full list of the category.
  click(tile("Docs"), NavTile::Part::more);
  ASSERT_TRUE(waitUntil([&] {
    return meta()["categories"]["navigation/默认/开发"]["itemOrder"] ==
           Json{"navigation/默认/开发/Docs.txt", "navigation/默认/开发/Wiki.txt"};
  }));
  page()->favoritesChip()->click();
  ASSERT_TRUE(waitUntil([&] { return sections().first() == "开发:Docs,Wiki"; }));
  page()->sectionFor("navigation/默认/开发")->menuButton()->click();
  page()->sectionFor("navigation/默认/设计")->menuButton()->click();
  // The first two recorded menus belong to Docs, so the two category menus are at index 2 and 3.
  EXPECT_EQ(menuLabels(prompts->menus[2]), (QStringList{"(上移)", "下移", "打开文件夹", "复制分组", "编辑分组", "删除分组"}));
  EXPECT_EQ(menuLabels(prompts->menus[3]), (QStringList{"上移", "(下移)", "打开文件夹", "复制分组", "编辑分组", "删除分组"}));
  // Un-starring under favourites only keeps the link on screen.
  page()->favoritesChip()->click();
  click(tile("Docs"), NavTile::Part::star);
  // Docs is the only favourite. If the filter stayed on, taking its star away would make it vanish
  // under the pointer.
  EXPECT_FALSE(session()->pageState().favoritesOnly);
  ASSERT_TRUE(waitUntil([&] { return tile("Docs") && !tile("Docs")->item().favorite; }));
  // The first category of the second space cannot move up.
  session()->actions().selectNavSpace("navigation/工作");
  page()->sectionFor("navigation/工作/会议")->menuButton()->click();
  // 会议 is the only category of its space, so both moves are disabled. Its place is counted within
  // the space and not in the list of categories of both spaces.
  EXPECT_EQ(menuLabels(prompts->menus.back()).mid(0, 2), (QStringList{"(上移)", "(下移)"}));
}

// Deletes, renames, duplicates and creates categories through their menus while a tag filter is
// on, and checks that the focus and the stored metadata follow the new ids.
TEST_F(NavigatorRouteTest, CategoryFlowsCountAllLinksAndKeepTheFocusAcrossARename) {
  start();
  page()->tagChip("#go")->click();
  EXPECT_EQ(sections().first(), "开发:Docs");
  prompts->menuChoice = 5;
  page()->sectionFor("navigation/默认/开发")->menuButton()->click();
  // The filter shows one link, but the question names both, since a delete takes the whole folder.
  EXPECT_EQ(prompts->calls.last(), "confirm 删除分组 删除“开发”以及其中的 2 个链接？");
  EXPECT_TRUE(QDir(dir.file("navigation/默认/开发")).exists());
  prompts->menuChoice = 4;
  prompts->category = NavCategoryEditorResult{"工具", "代码工具"};
  page()->sectionFor("navigation/默认/开发")->menuButton()->click();
  // The id of a category is its folder path, so a rename makes a new id and the section is looked
  // up under that.
  ASSERT_TRUE(waitUntil([&] { return page()->sectionFor("navigation/默认/工具") != nullptr; }));
  EXPECT_EQ(session()->pageState().focusedCategoryId, QStringLiteral("navigation/默认/工具"));
  // Link entries are stored by path, so they have to be moved with the folder. Had the old keys
  // stayed, Docs would have lost its tag.
  EXPECT_EQ(meta()["items"]["navigation/默认/工具/Docs.txt"], (Json{{"tags", {"go"}}}));
  // Duplicating tells; deleting an empty category names no count.
  prompts->menuChoice = 3;
  page()->sectionFor("navigation/默认/设计")->menuButton()->click();
  ASSERT_TRUE(waitUntil([&] { return shell().visiblePlanMessage() == "已复制分组。"; }));
  // The copy gets its own name and also the focus, so the user sees what was made and not the
  // source.
  EXPECT_EQ(session()->pageState().focusedCategoryId, QStringLiteral("navigation/默认/设计 Copy"));
  prompts->category = NavCategoryEditorResult{"空的", ""};
  page()->newCategoryButton()->click();
  ASSERT_TRUE(waitUntil([&] { return page()->sectionFor("navigation/默认/空的") != nullptr; }));
  prompts->menuChoice = 5;
  // From here on the confirm dialog says yes and the delete goes through.
  prompts->confirmAnswer = true;
  page()->sectionFor("navigation/默认/空的")->menuButton()->click();
  EXPECT_EQ(prompts->calls.last(), "confirm 删除分组 删除“空的”？");
  ASSERT_TRUE(waitUntil([&] { return page()->sectionFor("navigation/默认/空的") == nullptr; }));
  EXPECT_FALSE(QDir(dir.file("navigation/默认/空的")).exists());
}

TEST_F(NavigatorRouteTest, ThePaneDragsSpacesAndKeepsTheLastOne) {
  Storage::createSpace(root, "", "三");
  start();
  ASSERT_EQ(pane()->rows().size(), 3u);
  // The first of three dropped below the last: (3, 0).
  NavSpaceDragHandle* handle = pane()->rows()[0]->handle();
  // A point 4 px below the last row, in screen coordinates, because the press, the move and the
  // release are sent to a handle in a different row.
  const QPoint below = pane()->rows()[2]->mapToGlobal(QPoint(10, pane()->rows()[2]->height() + 4));
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 5));
  // The move is given in the handle's own coordinates even though it is far outside it; the widget
  // that took the press goes on getting the events.
  QTest::mouseMove(handle, handle->mapFromGlobal(below));
  // Positions count the gaps between rows, so with three rows 3 means after the last one.
  EXPECT_EQ(pane()->dropPositionAt(below), 3);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(below));
  ASSERT_TRUE(waitUntil([&] { return meta()["spaceOrder"] == Json{"navigation/工作", "navigation/三", "nav-space-default"}; }));
  // The new order reaches the disk before the state, so the state is given time to follow before
  // it is read.
  settle();
  QStringList ids;
  for (const NavSpace& s : *state().navSpaces) ids.push_back(s.id);
  EXPECT_EQ(ids, (QStringList{"navigation/工作", "navigation/三", "nav-space-default"}));

  // Rename selects the space under its new id; delete asks first.
  prompts->space = NavCategoryEditorResult{"学习", ""};
  prompts->menuChoice = 0;
  // After the drag the second row is 三. Its rename changes the folder and with it the space's id,
  // and the current space has to point at the new one.
  pane()->rows()[1]->menuButton()->click();
  ASSERT_TRUE(waitUntil([&] { return state().activeNavSpaceId == "navigation/学习"; }));
  prompts->menuChoice = 1;
  prompts->confirmAnswer = true;
  pane()->rows()[1]->menuButton()->click();
  EXPECT_EQ(prompts->calls.last(), "confirm 删除空间 删除“学习”后，空间里的分组和链接也会一起删除。");
  ASSERT_TRUE(waitUntil([&] { return state().navSpaces->size() == 2; }));
  prompts->menuChoice = 1;
  // The confirm answer is still yes from the delete before, so this one goes through as well.
  pane()->rows()[0]->menuButton()->click();
  ASSERT_TRUE(waitUntil([&] { return state().navSpaces->size() == 1; }));
  // With one space left: the message, and no dialog.
  const int asked = static_cast<int>(prompts->calls.size());
  prompts->menuChoice = 1;
  pane()->rows()[0]->menuButton()->click();
  EXPECT_EQ(shell().visiblePlanMessage(), "至少保留一个导航空间。");
  // The refusal comes before the question, so the number of dialogs has not changed.
  EXPECT_EQ(prompts->calls.size(), asked);
  // A new space becomes the current one.
  prompts->space = NavCategoryEditorResult{"新的", "d"};
  pane()->newSpaceButton()->click();
  ASSERT_TRUE(waitUntil([&] { return state().activeNavSpaceId == "navigation/新的"; }));
  EXPECT_EQ(pane()->countLabel()->text(), "2 个空间");
}

// Exports one of the two spaces and then cancels in two ways: at the folder choice, which is
// reported, and in the dialog before it, which is not.
TEST_F(NavigatorRouteTest, TheExportWritesThePageWhereTheUserPicks) {
  start();
  prompts->exportChoice = QStringList{"nav-space-default"};
  picker->nextDirectory = dir.file("export");
  pane()->exportButton()->click();
  EXPECT_EQ(prompts->calls, QStringList{"export 2"});
  EXPECT_EQ(shell().visibleMessageBarText(), "已导出并在浏览器中打开");
  const QStringList files = QDir(dir.file("export")).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  // The file name carries eight digits and six digits after the word 导航, which vary between runs,
  // so it is matched by pattern.
  EXPECT_TRUE(QRegularExpression("^导航-\\d{8}-\\d{6}\\.html$").match(files[0]).hasMatch());
  const QString html = readText(dir.file("export/" + files[0]));
  EXPECT_TRUE(html.contains("<title>默认</title>"));
  // With a single space in the export there is no sidebar to switch between spaces.
  EXPECT_FALSE(html.contains("class=\"sidebar\""));
  EXPECT_EQ(launcher->opened, std::vector<QString>{dir.file("export/" + files[0])});
  ASSERT_FALSE(picker->requests.empty());
  EXPECT_EQ(picker->requests.back().confirmButtonText, "选择文件夹");
  // Cancelled folder choice, and a cancelled dialog.
  pane()->exportButton()->click();
  // No next folder was set for this second export, so the picker returns none and the flow reports
  // a cancelled export.
  EXPECT_EQ(shell().visibleMessageBarText(), "已取消导出");
  prompts->exportChoice.reset();
  shell().hideMessageBar();
  pane()->exportButton()->click();
  // The bar was hidden before, so the empty text shows that closing the space dialog leaves no
  // message at all.
  EXPECT_EQ(shell().visibleMessageBarText(), "");
}

TEST_F(NavigatorRouteTest, ImportingCreatesTheDraftsInTheChosenCategory) {
  start();
  page()->favoritesChip()->click();
  prompts->import = NavImportResult{"navigation/默认/设计",
                                    parseNavImportDrafts("A | https://a.com\nhttps://www.b.com/x\n", {"t"})};
  page()->importButton()->click();
  // The dialog is opened with the first category, while the drafts go to the one its answer names.
  EXPECT_EQ(prompts->calls, QStringList{"import navigation/默认/开发"});
  ASSERT_TRUE(waitUntil([&] { return shell().visiblePlanMessage() == "已导入 2 个链接。"; }));
  EXPECT_FALSE(session()->pageState().favoritesOnly);
  EXPECT_EQ(session()->pageState().focusedCategoryId, QStringLiteral("navigation/默认/设计"));
  // A category without a stored order lists its new links first.
  EXPECT_EQ(sections().last(), "设计:A,b.com,Figma");
  // The tag passed along with the text is given to each draft and stored under the link's path,
  // which ends in the title made from its address.
  EXPECT_EQ(meta()["items"]["navigation/默认/设计/b.com.txt"], (Json{{"tags", {"t"}}}));
}

// A long import shows "正在导入 N / M…" under the toolbar while it runs and
// stops at "取消导入" after the batch being written, keeping it.
TEST_F(NavigatorRouteTest, AnImportShowsItsProgressAndStopsWhenCancelled) {
  start();
  // With no time allowed per batch the size stays at 256, so the progress steps of this test do
  // not depend on how fast the machine is.
  session()->setImportBatchMs(0);
  QString lines;
  for (int i = 0; i < 600; ++i) lines += QStringLiteral("L%1 | https://l%1.example\n").arg(i);
  prompts->import = NavImportResult{"navigation/默认/设计", parseNavImportDrafts(lines, {})};
  QStringList shown;
  bool buttonOffWhileRunning = false;
  QObject::connect(session(), &NavigatorRouteSession::importProgressChanged, page(), [&] {
    // The signal also comes at the end, when the bar is hidden again; that one is not recorded.
    if (!page()->importBar()->isVisible()) return;
    shown.push_back(page()->importLabel()->text());
    buttonOffWhileRunning = !page()->importButton()->isEnabled();
    const auto& progress = session()->importProgress();
    // Waits until a first batch has been handled, so there are links to keep. The check on the
    // button stops a second press once the import is being cancelled.
    if (progress && progress->handled > 0 && page()->importCancelButton()->isEnabled()) {
      QTest::mouseClick(page()->importCancelButton(), Qt::LeftButton);
    }
  });
  QTest::mouseClick(page()->importButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return shell().visiblePlanMessage() == "已取消导入，之前导入的 256 个链接已保留。"; }));
  // The first text appears before a link is written, the second after the first batch of 256.
  EXPECT_EQ(shown.mid(0, 2), (QStringList{"正在导入 0 / 600…", "正在导入 256 / 600…"}));
  EXPECT_TRUE(buttonOffWhileRunning);
  EXPECT_FALSE(page()->importBar()->isVisible());
  EXPECT_TRUE(page()->importButton()->isEnabled());
  // Figma was there before, and the 256 files of the finished batch stay.
  EXPECT_EQ(QDir(dir.file("navigation/默认/设计")).entryList({"*.txt"}, QDir::Files).size(), 1 + 256);
  // The message comes once the batch in progress has ended; meta.json and
  // the page follow with the reload.
  ASSERT_TRUE(waitUntil([&] { return sections().last().startsWith("设计:L0,L1,"); }));
  // The order names the imported links alone, so Figma is not in it and follows after them: 256
  // entries for 257 shown links.
  EXPECT_EQ(meta()["categories"]["navigation/默认/设计"]["itemOrder"].size(), 256u);
  EXPECT_EQ(page()->sectionFor("navigation/默认/设计")->shownCount(), 257);
  EXPECT_EQ(shell().visiblePlanMessage(), "已取消导入，之前导入的 256 个链接已保留。");
}

// The batches of an import leave the page alone; the reload at its end
// changes the lists once, and the tiles of links that did not change stay
// the same widgets.
TEST_F(NavigatorRouteTest, AnImportRedrawsThePageOnceAndKeepsTheTilesItDidNotChange) {
  start();
  session()->setImportBatchMs(0);
  QString lines;
  for (int i = 0; i < 600; ++i) lines += QStringLiteral("L%1 | https://l%1.example\n").arg(i);
  prompts->import = NavImportResult{"navigation/默认/设计", parseNavImportDrafts(lines, {})};
  NavTile* wiki = tile("Wiki");
  ASSERT_NE(wiki, nullptr);
  // The address of the shared list stands for its version: the state puts a new list in place when
  // the content changes.
  const void* lists = state().navCategories.get();
  int listChanges = 0;
  int progressShown = 0;
  NavTile* wikiAfter = nullptr;
  // Connected after the shell: the page has redrawn when this runs.
  QObject::connect(&shell().controller(), &WorkspaceController::changed, page(), [&] {
    // The controller also signals changes that have nothing to do with links, so calls where the
    // list is still the same one are left out.
    if (state().navCategories.get() == lists) return;
    ++listChanges;
    lists = state().navCategories.get();
    wikiAfter = page()->sectionFor("navigation/默认/开发")->tileFor("navigation/默认/开发/Wiki.txt");
  });
  QObject::connect(session(), &NavigatorRouteSession::importProgressChanged, page(), [&] { ++progressShown; });
  QTest::mouseClick(page()->importButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return shell().visiblePlanMessage() == "已导入 600 个链接。"; }));
  EXPECT_EQ(listChanges, 1);
  // The start, three batches and the end.
  EXPECT_EQ(progressShown, 5);
  // 600 imported links, written as 256, 256 and 88, plus Figma.
  EXPECT_EQ(page()->sectionFor("navigation/默认/设计")->shownCount(), 601);
  EXPECT_EQ(page()->sectionFor("navigation/默认/设计")->linkBadge()->text(), "601 个链接");
  // Comparing pointers shows that it is the same widget, not a new tile that looks alike.
  EXPECT_EQ(wikiAfter, wiki);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_LT(page()->findChildren<NavTile*>().size(), 150);
}

TEST_F(NavigatorRouteTest, IconsAreFetchedOncePerLinkAndNeverReplaced) {
  auto fetcher = std::make_shared<CountingFetcher>();
  // Installed before start(), because the session begins to ask for icons as soon as the page
  // shows its links.
  NavTargetIconFetcher::setCurrent(fetcher);
  const QString program = dir.file("bin/tool");
  writeText(program, "#!/bin/sh\n");
  QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
  QDir().mkpath(dir.file("folder"));
  const QString cat = QStringLiteral("navigation/工作/会议");
  // Besides the web link Zoom, the category now has a program, a folder and a relative path that
  // leads nowhere. Each gets its icon in a different way or not at all.
  Storage::createItem(root, cat, "", std::nullopt, false, {}, "Tool", program);
  Storage::createItem(root, cat, "", std::nullopt, false, {}, "Folder", dir.file("folder"));
  Storage::createItem(root, cat, "", std::nullopt, false, {}, "Relative", "./no-such-file");
  start();
  session()->actions().selectNavSpace("navigation/工作");
  // Waits for both icon files and for the last running fetch, so the checks that certain files are
  // missing are not made too early.
  ASSERT_TRUE(waitUntil([&] {
    return QFileInfo::exists(dir.file(cat + "/Zoom.icon.png")) && QFileInfo::exists(dir.file(cat + "/Tool.icon.png")) &&
           session()->icons().pendingFetches() == 0;
  }));
  EXPECT_EQ(fetcher->asked().count("https://zoom.us"), 1);
  EXPECT_TRUE(testing_support::readBytes(dir.file(cat + "/Tool.icon.png")).startsWith("\x89PNG"));
  // Only web addresses reach the fetcher; paths on disk are never passed to it.
  for (const QString& target : fetcher->asked()) EXPECT_TRUE(target.startsWith("https://")) << target.toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.file(cat + "/Folder.icon.png")));
  EXPECT_FALSE(QFileInfo::exists(dir.file(cat + "/Relative.icon.png")));
  ASSERT_TRUE(waitUntil([&] { return tile("Zoom") && tile("Zoom")->iconKind() == "image"; }));
  EXPECT_EQ(tile("Folder")->iconKind(), "fallback");
  // A new address keeps the icon file: nothing is fetched again.
  const QByteArray icon = testing_support::readBytes(dir.file(cat + "/Zoom.icon.png"));
  prompts->item = NavItemEditorResult{cat, "Zoom", "https://zoom.example", "", false, {}, std::nullopt};
  const auto meeting = std::find_if(state().navCategories->begin(), state().navCategories->end(),
                                    [&](const NavCategory& c) { return c.id == cat; });
  ASSERT_NE(meeting, state().navCategories->end());
  // The edit is called on the session directly with the category and the link as the state holds
  // them now, which is what the tile's menu would pass on.
  session()->promptEditNavItem(page(), *meeting, tile("Zoom")->item());
  ASSERT_TRUE(waitUntil([&] { return tile("Zoom") && tile("Zoom")->item().url == "https://zoom.example"; }));
  settle();
  EXPECT_EQ(fetcher->asked().count("https://zoom.us"), 1);
  // The new address was never asked for, because an icon file beside the link is enough to skip
  // the fetch.
  EXPECT_EQ(fetcher->asked().count("https://zoom.example"), 0);
  EXPECT_EQ(testing_support::readBytes(dir.file(cat + "/Zoom.icon.png")), icon);
}

// Unreachable sites (offline, no such host) bring nothing back: those
// fetches end on their worker and never wake the UI thread, so the page is
// idle as soon as it is drawn. They are not asked again in the session.
TEST_F(NavigatorRouteTest, FailedIconFetchesEndWithoutTheUiThread) {
  class FailingFetcher final : public NavTargetIconFetcher {
   public:
    std::optional<QByteArray> fetch(const QString& target) override {
      std::lock_guard lock(mutex);
      targets.push_back(target);
      // An empty result stands for a site that could not be reached.
      return std::nullopt;
    }
    QStringList asked() {
      std::lock_guard lock(mutex);
      return targets;
    }
    std::mutex mutex;
    QStringList targets;
  };
  auto fetcher = std::make_shared<FailingFetcher>();
  NavTargetIconFetcher::setCurrent(fetcher);
  start();
  // Docs, Wiki and Figma: the links of the space on screen. Zoom is in the other space and is not
  // asked for.
  ASSERT_TRUE(waitUntil([&] { return fetcher->asked().size() == 3; }));
  // No event is processed here: the fetches have to end on their own.
  QElapsedTimer waited;
  waited.start();
  while (session()->icons().pendingFetches() > 0 && waited.elapsed() < 20000) QThread::msleep(5);
  // The wait before this sleeps instead of handling events. If a failed fetch needed the UI thread
  // to finish, the count would stay above zero until the limit and fail here.
  EXPECT_EQ(session()->icons().pendingFetches(), 0);
  settle();
  EXPECT_EQ(tile("Docs")->iconKind(), "fallback");
  EXPECT_FALSE(QFileInfo::exists(dir.file("navigation/默认/开发/Docs.icon.png")));
  // A repaint asks each tile for its icon again, so it would start new fetches if the failures
  // were not remembered.
  page()->update();
  settle();
  EXPECT_EQ(fetcher->asked().size(), 3);
}

// Sets a tag filter and a collapsed section that both depend on one category, removes its folder
// from disk and reloads. The page state must not keep pointing at what no longer exists.
TEST_F(NavigatorRouteTest, TheRedrawUpkeepDropsWhatVanishedFromDisk) {
  start();
  page()->tagChip("#ui")->click();
  session()->toggleCollapsed("navigation/默认/设计");
  QDir(dir.file("navigation/默认/设计")).removeRecursively();
  session()->actions().reloadNavigationFromStorage();
  ASSERT_TRUE(waitUntil([&] { return state().navSpaces->front().categoryIds.size() == 1; }));
  // From here on this name hides the fixture's page() method within the test.
  const NavigatorPageState& page = session()->pageState();
  // Figma was the only link tagged ui. A filter left on it would hide the remaining links, with no
  // chip in the row to switch it off.
  EXPECT_FALSE(page.tagFilter.has_value());
  EXPECT_TRUE(page.collapsedCategoryIds.isEmpty());
  EXPECT_FALSE(page.anchoredCategoryIds.contains("navigation/默认/设计"));
  // The focus moves to the category that is left.
  EXPECT_EQ(page.focusedCategoryId, QStringLiteral("navigation/默认/开发"));
}

namespace {

// The link files under a category folder, by name, with their text.
std::map<QString, QString> folderFiles(const QString& folder) {
  // Keyed by file name, so two snapshots compare equal whatever order the folder lists its files
  // in. Subfolders are not entered.
  std::map<QString, QString> out;
  for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
    out[file.fileName()] = readText(file.filePath());
  }
  return out;
}

}  // namespace

TEST_F(NavigatorRouteTest, LinkEditsFromTheirTilesLeaveThePageAsTheDiskHoldsIt) {
  const QString develop = QStringLiteral("navigation/默认/开发");
  const QString design = QStringLiteral("navigation/默认/设计");
  const QString meeting = QStringLiteral("navigation/工作/会议");
  start();
  const auto meetingFiles = folderFiles(dir.file(meeting));
  // The page and the state hold exactly what a read of the whole tree
  // gives, and the category of the other space was not written.
  auto matchesDisk = [&](const QString& step) {
    // A full read made separately from the program's own update, which reads just the edited
    // category, so a difference between the two shows up here.
    const NavigationSnapshot disk = Storage::read(root);
    EXPECT_EQ(*state().navCategories, disk.categories) << step.toStdString();
    EXPECT_EQ(*state().navSpaces, disk.spaces) << step.toStdString();
    QStringList shown;
    // The expected sections follow the category order of the first space, because that is the
    // order on the page, while the snapshot's own list also holds the categories of the other
    // space.
    for (const QString& id : state().navSpaces->front().categoryIds) {
      for (const NavCategory& category : disk.categories) {
        if (category.id != id) continue;
        QStringList titles;
        for (const NavItem& item : category.items) titles.push_back(item.title);
        shown.push_back(category.name + ":" + titles.join(","));
      }
    }
    EXPECT_EQ(sections(), shown) << step.toStdString();
    EXPECT_EQ(folderFiles(dir.file(meeting)), meetingFiles) << step.toStdString();
    // meta.json holds, byte for byte, what the first writer writes for it.
    const std::string stored = readBytes(dir.file("navigation/meta.json")).toStdString();
    EXPECT_EQ(stored, navigation_reference::written(root, navigation_reference::read(stored))) << step.toStdString();
  };
  // One step of the script: which part of which tile is pressed, the menu entry to pick if there
  // is one, and the condition that tells when the result is on the page.
  struct Gesture {
    const char* name;
    const char* title;
    NavTile::Part part;
    std::optional<int> menu;
    std::function<bool()> landed;
  };
  auto order = [&](const QString& category) { return meta()["categories"][toStd(category)]["itemOrder"]; };
  // Each step starts from what the one before left. Wiki goes down and up again, Figma is starred,
  // Docs is copied and then moved to 设计 as 手册, and the delete of Wiki leaves Docs Copy alone in
  // 开发.
  const std::vector<Gesture> gestures = {
      {"下移", "Wiki", NavTile::Part::more, 1,
       [&] { return sections().first() == "开发:Docs,Wiki"; }},
      {"上移", "Wiki", NavTile::Part::more, 0,
       [&] { return sections().first() == "开发:Wiki,Docs"; }},
      {"收藏", "Figma", NavTile::Part::star, std::nullopt,
       [&] { return tile("Figma") && tile("Figma")->item().favorite; }},
      {"复制一份", "Docs", NavTile::Part::more, 4,
       [&] { return sections().first() == "开发:Wiki,Docs,Docs Copy"; }},
      {"编辑到另一分组", "Docs", NavTile::Part::more, 6,
       [&] { return sections() == QStringList{"开发:Wiki,Docs Copy", "设计:手册,Figma"}; }},
      {"删除", "Wiki", NavTile::Part::more, 7,
       [&] { return sections().first() == "开发:Docs Copy"; }},
  };
  // Used by the edit step alone; the other gestures open no link dialog. The confirm answer below
  // serves the delete.
  prompts->item = NavItemEditorResult{design, "手册", "https://docs.example", "", false, {"go"}, std::nullopt};
  prompts->confirmAnswer = true;
  for (const Gesture& g : gestures) {
    prompts->menuChoice = g.menu;
    click(tile(g.title), g.part);
    ASSERT_TRUE(waitUntil(g.landed)) << g.name << " " << sections().join(" | ").toStdString();
    // The page can show the result while storage jobs are still queued, so these end before the
    // files are compared.
    settle();
    matchesDisk(g.name);
  }
  EXPECT_EQ(order(develop), (Json{"navigation/默认/开发/Docs Copy.txt"}));
  // Only the link that was moved in is named; Figma has no place in the stored order and is listed
  // after it.
  EXPECT_EQ(order(design), (Json{"navigation/默认/设计/手册.txt"}));
  EXPECT_EQ(readText(dir.file(design + "/Figma.txt")), "url: https://figma.com\nfavorite: true\n---\n");
  // The dialog's answer replaced the whole link: Docs was a favourite with a note, the answer had
  // neither, and so both are gone from the file.
  EXPECT_EQ(readText(dir.file(design + "/手册.txt")), "url: https://docs.example\n---\n");
  EXPECT_FALSE(QFileInfo::exists(dir.file(develop + "/Wiki.txt")));
  EXPECT_FALSE(QFileInfo::exists(dir.file(develop + "/Docs.txt")));
  EXPECT_EQ(meta()["items"]["navigation/默认/设计/手册.txt"], (Json{{"tags", {"go"}}}));

  // An edit reads the links of its own category only: a link written into
  // another category behind the program's back shows with the next reload,
  // not with the move.
  writeText(dir.file(meeting + "/Teams.txt"), "url: https://teams.example\n---\n");
  prompts->menuChoice = 0;
  click(tile("Figma"), NavTile::Part::more);
  ASSERT_TRUE(waitUntil([&] { return sections().last() == "设计:Figma,手册"; }));
  settle();
  // Read from the state, because the page shows the other space and has no section for this
  // category.
  auto meetingTitles = [&] {
    QStringList titles;
    for (const NavCategory& category : *state().navCategories) {
      if (category.id != meeting) continue;
      for (const NavItem& item : category.items) titles.push_back(item.title);
    }
    return titles;
  };
  EXPECT_EQ(meetingTitles(), QStringList{"Zoom"});
  session()->actions().reloadNavigationFromStorage();
  ASSERT_TRUE(waitUntil([&] { return meetingTitles() == QStringList({"Teams", "Zoom"}); }));
}

TEST_F(NavigatorRouteTest, ALinkEditTheDiskRefusesIsToldAndThePageKeepsWhatTheDiskHolds) {
  start();
  // Taken before the hook is set, as the record that each refused edit is compared with.
  const Json before = meta();
  const auto develop = folderFiles(dir.file("navigation/默认/开发"));
  // The tests run with rights a read-only folder would not stop: every
  // write under the data root fails instead.
  struct ReadOnlyRoot {
    // The hook runs before each write and throws for paths under the data root; writes elsewhere
    // go through.
    explicit ReadOnlyRoot(const QString& root) {
      StorageFs::setBeforeWriteHook([root](const QString& target) {
        if (target.startsWith(root)) throw FileSystemError(QStringLiteral("read-only file system"), target, EROFS);
      });
    }
    // Clears the process-wide hook when the test leaves, also after a failed ASSERT. It runs
    // before TearDown, so the storage work that ends there is not refused.
    ~ReadOnlyRoot() { StorageFs::setBeforeWriteHook(nullptr); }
  } readOnly(root);
  struct Refused {
    const char* name;
    const char* title;
    NavTile::Part part;
    std::optional<int> menu;
    // The category as the disk holds it after the refusal.
    const char* shown;
  };
  // The copy's file is made before meta.json refuses to name it: it is on
  // disk, so it shows.
  for (const Refused& r : {Refused{"下移", "Wiki", NavTile::Part::more, 1, "开发:Wiki,Docs"},
                           Refused{"收藏", "Wiki", NavTile::Part::star, std::nullopt, "开发:Wiki,Docs"},
                           Refused{"复制一份", "Docs", NavTile::Part::more, 4, "开发:Wiki,Docs,Docs Copy"}}) {
    // The message of the round before would satisfy the wait at once, so it is hidden first.
    shell().hideMessageBar();
    prompts->menuChoice = r.menu;
    click(tile(r.title), r.part);
    ASSERT_TRUE(waitUntil([&] { return shell().visibleMessageBarText().startsWith("导航操作失败："); })) << r.name;
    settle();
    EXPECT_TRUE(shell().visibleMessageBarText().contains("read-only file system")) << r.name;
    EXPECT_EQ(meta(), before) << r.name;
    EXPECT_EQ(readText(dir.file("navigation/默认/开发/Wiki.txt")), develop.at("Wiki.txt")) << r.name;
    // The state must equal a fresh read and not what the user asked for, so a change shown early
    // has to be taken back after the refusal.
    EXPECT_EQ(*state().navCategories, Storage::read(root).categories) << r.name;
    EXPECT_EQ(sections().first(), r.shown) << r.name;
    // Checked in each round, but it matters most after the star: the tile must not show a
    // favourite that never reached the disk.
    EXPECT_FALSE(tile("Wiki")->item().favorite) << r.name;
  }
}
