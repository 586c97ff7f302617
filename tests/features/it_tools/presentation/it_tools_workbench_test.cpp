// The IT tools route in the real shell with the program's modules: the
// tools pane, the page and its cards, the tab strip, the field binding and
// the runtime file (its restore and its debounced write, fired by hand).

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "it_tools_shell_fixture.h"
#include "shell/api/focus_ring.h"
#include "shell/frame/navigation_rail_pane.h"

namespace {

using namespace it_tools_testing;
using ItToolsWorkbenchTest = ItToolsShellTest;

// Timers in the harness are fakes that run out only when the test calls `fire`, so the whole round
// happens step by step: opening the tool makes tab 1, typing schedules a write, firing the timer
// lets it through.
TEST_F(ItToolsWorkbenchTest, FirstRedrawOpensTab1AndTheDebouncedWriteStoresItOnce) {
  open();
  const ItToolWorkbenchState& w = session()->workbench();
  ASSERT_EQ(w.tabs.size(), 1u);
  EXPECT_EQ(w.tabs.front(), (ItToolTabEntry{"it-tool-tab-1", "tool-json", "标签1"}));
  EXPECT_EQ(w.loadedTabId, "it-tool-tab-1");
  // Ten keystrokes in the JSON input: one write 220 ms after the last.
  auto* input = page()->findChild<QPlainTextEdit*>(QStringLiteral("jsonInputField"));
  ASSERT_NE(input, nullptr);
  input->setFocus();
  QTest::keyClicks(input, "[1,2,3,45]");
  EXPECT_EQ(persistTimer()->interval, 220);
  // Ten characters were typed, yet the counter is still zero: an edit only schedules, and nothing
  // reaches the runtime files until the timer fires.
  EXPECT_EQ(files->writes, 0);
  persistTimer()->fire();
  // Waits for the text in the file and not for the counter, because `CountingFiles::write` counts
  // before it hands the snapshot to the real write.
  ASSERT_TRUE(waitUntil([this] { return readFile(runtimePath()).contains("[1,2,3,45]"); }));
  EXPECT_EQ(files->writes, 1);
  // The whole text is compared, so key order, the two-space indent, unescaped Chinese titles and
  // the missing newline at the end are all part of the format. A tool kind without sessions is
  // still written, as an empty object. A new kind of session changes this text.
  const QString expected = QStringLiteral(R"({
  "tabs": [
    {
      "id": "it-tool-tab-1",
      "toolId": "tool-json",
      "title": "标签1"
    }
  ],
  "activeTabIds": {
    "tool-json": "it-tool-tab-1"
  },
  "jsonTabs": {
    "it-tool-tab-1": {
      "input": "[1,2,3,45]",
      "output": "",
      "error": null,
      "resultLabel": "未运行",
      "structureLabel": "等待输入",
      "runs": []
    }
  },
  "urlTabs": {},
  "regexTabs": {},
  "timeTabs": {},
  "cronTabs": {},
  "localPortTabs": {},
  "httpTabs": {},
  "dnsTabs": {},
  "portTabs": {},
  "hashTabs": {},
  "base64Tabs": {},
  "jwtTabs": {},
  "passwordGeneratorTabs": {},
  "uuidTabs": {},
  "randomTabs": {},
  "diceTabs": {}
})");
  EXPECT_EQ(readFile(runtimePath()), expected);
}

// `open` is not used here because it would select the IT tools route. The shell starts on the
// overview instead, and the session still restores, opens its first tab and schedules the write.
TEST_F(ItToolsWorkbenchTest, TheFileIsWrittenWithoutThePageEverShown) {
  WorkspaceState state = WorkspaceSeed::build();
  StorageProfile storage = state.storage;
  storage.path = root.path();
  // The counting files are not installed in this harness, so the check further down reads the file
  // on disk and leaves `files->writes` alone.
  harness = std::make_unique<ShellHarness>(state.copyWith({.route = WorkspaceRoute::overview, .storage = storage}));
  ASSERT_TRUE(waitUntil([this] { return !session()->restoring(); }));
  EXPECT_EQ(page(), nullptr);
  EXPECT_EQ(session()->workbench().tabs.size(), 1u);
  ASSERT_NE(persistTimer(), nullptr);
  persistTimer()->fire();
  ASSERT_TRUE(waitUntil([this] { return readFile(runtimePath()).contains("it-tool-tab-1"); }));
}

// Both starts share `root`, and the second `open` destroys the first shell before it builds its
// own, so the file is the only thing carried from one to the other.
TEST_F(ItToolsWorkbenchTest, AStartWhoseFileHoldsTheToolsTabWritesNothingBack) {
  // A first start writes the tab it opened.
  open();
  firePersist();
  ASSERT_TRUE(waitUntil([this] { return readFile(runtimePath()).contains("it-tool-tab-1"); }));
  const QString stored = readFile(runtimePath());
  // The time is taken in nanoseconds because a rewrite with the same bytes would pass a comparison
  // of the content alone.
  const qint64 storedAt = testing_support::mtimeNs(runtimePath());
  // The next start restores that tab: no write is due, not even at its end.
  open();
  EXPECT_EQ(session()->workbench().tabs.size(), 1u);
  // The second harness has its own timers. A null result means no write was ever scheduled there,
  // an inactive timer that none is pending; both count as nothing due.
  const testing_support::FakeShellTimer* timer = persistTimer();
  EXPECT_TRUE(!timer || !timer->isActive());
  // Disposal writes a pending change at once (see `TeardownWritesAPendingChangeToItsRoot`), so a
  // wrongly scheduled write would show up here even though no timer is fired.
  shell().prepareForDisposal();
  drainEvents();
  EXPECT_EQ(testing_support::mtimeNs(runtimePath()), storedAt);
  EXPECT_EQ(readFile(runtimePath()), stored);
}

TEST_F(ItToolsWorkbenchTest, JsonCardFormatsRecordsARunAndAnEditClearsItsError) {
  open();
  auto* card = page()->currentCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->objectName(), "jsonToolCard");
  auto* input = card->findChild<QPlainTextEdit*>(QStringLiteral("jsonInputField"));
  auto* output = card->findChild<QPlainTextEdit*>(QStringLiteral("jsonOutputField"));
  // The key `a` comes twice: the later value wins and the key keeps one place. The output
  // therefore has `a` as 2 plus the empty list, and the run's detail counts 2 keys, not 3.
  input->setPlainText(R"({"a":1,"a":2,"b":[]})");
  QTest::mouseClick(button(card, "格式化"), Qt::LeftButton);
  EXPECT_EQ(output->toPlainText(), "{\n  \"a\": 2,\n  \"b\": []\n}");
  // This pointer is read again after the next edits and the failed run, so the test also relies on
  // the session changing the record in place while the tab stays current.
  const JsonToolTabState* record = session()->currentRecord<JsonToolTabState>();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->output, output->toPlainText());
  EXPECT_EQ(record->resultLabel, "格式化完成");
  ASSERT_EQ(record->runs.size(), 1u);
  EXPECT_EQ(record->runs.front().detail, "对象 / 2 个键 · pretty output");

  // A comma without a member is not valid JSON. The failed run sets the label and the error but
  // leaves the last good output in the field.
  input->setPlainText("{,}");
  QTest::mouseClick(button(card, "压缩"), Qt::LeftButton);
  auto* error = card->findChild<QLabel*>(QStringLiteral("itToolError"));
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(record->resultLabel, "JSON 无效");
  EXPECT_EQ(output->toPlainText(), "{\n  \"a\": 2,\n  \"b\": []\n}");  // kept
  // A caret move alone clears the stored error.
  QTextCursor c = input->textCursor();
  c.setPosition(1);
  input->setTextCursor(c);
  EXPECT_FALSE(record->error);
  EXPECT_FALSE(error->isVisible());

  // The button goes through the session's `copyText`, which `open` has pointed at the `clipboard`
  // member, so the system clipboard is not touched. The text arrives trimmed.
  QTest::mouseClick(button(card, "复制输出"), Qt::LeftButton);
  EXPECT_EQ(clipboard, output->toPlainText().trimmed());
}

// Tabs of one tool share one card and one set of fields; switching tabs swaps the text in them.
// That is why `input` stays usable across the first switches, while a change of tool calls for a
// new lookup of the card.
TEST_F(ItToolsWorkbenchTest, TabStripAddsSelectsAndClosesAndFieldsFollowTheCurrentTab) {
  open();
  auto* card = qobject_cast<ItToolFramedCard*>(page()->currentCard());
  ItToolTabBar* bar = card->tabBar();
  auto* input = card->findChild<QPlainTextEdit*>(QStringLiteral("jsonInputField"));
  input->setPlainText("first");
  ASSERT_TRUE(bar->addButton()->isVisible());
  EXPECT_EQ(bar->addButton()->toolTip(), "新建标签页");
  QTest::mouseClick(bar->addButton(), Qt::LeftButton);
  ASSERT_EQ(bar->chipButtons().size(), 2u);
  EXPECT_EQ(bar->chipButtons()[1]->text(), "标签2");
  EXPECT_TRUE(bar->chipButtons()[1]->isChecked());
  // The new tab became current and has an empty session, so the same input widget that held
  // "first" a moment ago is now blank.
  EXPECT_EQ(input->toPlainText(), "");
  input->setPlainText("second");
  QTest::mouseClick(bar->chipButtons()[0], Qt::LeftButton);
  EXPECT_EQ(input->toPlainText(), "first");
  // Tab 2 is no longer current, so its text is looked up by id in the stored sessions, not read
  // from the field.
  EXPECT_EQ(session()->workbench().sessions.of<JsonToolTabState>().find("it-tool-tab-2")->input, "second");
  // A URL tab is current: JSON field edits write nothing.
  const int startsBefore = persistTimer()->starts;
  const ITToolItem url = *WorkspaceControllerItToolsActions::itToolDefinitionById(harness->state(), "tool-url-encode");
  // With `false` a tab the tool already has is used again, and a new one is made only when there
  // is none, as here for the URL tool. With `true` another tab is always added.
  session()->openTab(harness->state(), url, false);
  // The field object belongs to the session and outlives the card that shows it, so it can be set
  // while another tool is current. Such a text must not end up in a JSON tab.
  session()->field("jsonInputField")->setText("ignored");
  EXPECT_EQ(session()->workbench().sessions.of<JsonToolTabState>().find("it-tool-tab-1")->input, "first");
  EXPECT_EQ(persistTimer()->starts, startsBefore + 1);  // the open only
  // Closing: back on JSON, close 标签1; the last tab of the tool shows no delete icon.
  const ITToolItem json = *WorkspaceControllerItToolsActions::itToolDefinitionById(harness->state(), "tool-json");
  session()->openTab(harness->state(), json, false);
  // The URL tool put its own card on the page, so the JSON card is fetched anew along with its bar
  // and buttons.
  card = qobject_cast<ItToolFramedCard*>(page()->currentCard());
  auto closers = card->tabBar()->findChildren<QToolButton*>(QStringLiteral("itToolChipClose"));
  ASSERT_EQ(closers.size(), 2);
  // Tab 1 is closed while tab 2 remains. The neighbour becomes current and its text is loaded into
  // the field, and with only one tab left the close buttons go away.
  QTest::mouseClick(closers.front(), Qt::LeftButton);
  EXPECT_EQ(session()->workbench().currentTabId, "it-tool-tab-2");
  EXPECT_EQ(card->findChild<QPlainTextEdit*>(QStringLiteral("jsonInputField"))->toPlainText(), "second");
  EXPECT_TRUE(card->tabBar()->findChildren<QToolButton*>(QStringLiteral("itToolChipClose")).isEmpty());
}

TEST_F(ItToolsWorkbenchTest, PaneListsFavouritesCollapsedCategoriesAndOpensToolsWithTheirStrip) {
  open();
  ASSERT_NE(pane(), nullptr);
  // The counts here and below (4 categories, 24 tools, 3 favourites, 4 tools in the third
  // category) come from the seed catalogue; a change to the seed has to be followed here.
  EXPECT_EQ(pane()->findChild<QLabel*>(QStringLiteral("itToolsPaneCount"))->text(), "4 个分类 / 24 个工具");
  EXPECT_EQ(pane()->findChildren<QWidget*>(QStringLiteral("itToolsFavoriteRow")).size(), 3);
  auto chevrons = pane()->findChildren<QToolButton*>(QStringLiteral("itToolsChevron"));
  ASSERT_EQ(chevrons.size(), 4);
  for (QToolButton* c : chevrons) EXPECT_EQ(c->toolTip(), "展开分类");
  EXPECT_TRUE(pane()->findChildren<QWidget*>(QStringLiteral("itToolsToolItem")).isEmpty());
  // Expanding the security category lists its four tools; every tool id
  // reaches a card, with "+" only where more tabs may open.
  QTest::mouseClick(chevrons[2], Qt::LeftButton);
  EXPECT_EQ(pane()->findChildren<QWidget*>(QStringLiteral("itToolsToolItem")).size(), 4);
  // The chevrons are searched again after the click, since the pane is rebuilt and the earlier
  // list may point at widgets that were replaced.
  EXPECT_EQ(pane()->findChildren<QToolButton*>(QStringLiteral("itToolsChevron"))[2]->toolTip(), "折叠分类");
  for (const ITToolCategory& category : *harness->state().itToolCategories) {
    for (const ITToolItem& tool : category.tools) {
      const WorkspaceState s = harness->state();
      session()->openTab(s, tool, false);
      auto* card = qobject_cast<ItToolFramedCard*>(page()->currentCard());
      ASSERT_NE(card, nullptr) << tool.id.toStdString();
      EXPECT_EQ(card->property("toolId").toString(), tool.id);
      // `isVisibleTo` asks whether the button would show if the card did, so the result does not
      // depend on whether the window has been laid out or exposed yet.
      EXPECT_EQ(card->tabBar()->addButton()->isVisibleTo(card), opensNewItToolTabs(tool.id)) << tool.id.toStdString();
      // Each tool ends up with exactly one tab: `false` opens the first one and, for the JSON
      // tool, takes the tab that `open` already made.
      ASSERT_EQ(card->tabBar()->chipButtons().size(), 1u);
      // Tools with sessions number their tabs, the others put the tool's own title on the single
      // chip.
      EXPECT_EQ(card->tabBar()->chipButtons()[0]->text(),
                isSessionItTool(tool.id) ? QStringLiteral("标签1") : tool.title);
    }
  }
  // Unstarring a favourite from the group.
  auto* row = pane()->findChildren<QWidget*>(QStringLiteral("itToolsFavoriteRow")).front();
  QTest::mouseClick(row->findChild<QToolButton*>(QStringLiteral("itToolStar")), Qt::LeftButton);
  EXPECT_EQ(pane()->findChildren<QWidget*>(QStringLiteral("itToolsFavoriteRow")).size(), 2);
}

// Choosing a tool low in the list rebuilds the pane; the list stays where
// the wheel took it instead of jumping back to the top.
TEST_F(ItToolsWorkbenchTest, ThePaneKeepsItsScrollPositionWhenAToolLowInTheListIsChosen) {
  open();
  for (int i = 0; i < 4; ++i) {
    // Each click rebuilds the pane, so the chevrons are looked up again on every pass instead of
    // being kept from the first.
    QTest::mouseClick(pane()->findChildren<QToolButton*>(QStringLiteral("itToolsChevron"))[i], Qt::LeftButton);
  }
  const auto bar = [this] { return pane()->findChild<QScrollArea*>(QStringLiteral("itToolsCategoryList"))->verticalScrollBar(); };
  // The scroll range grows only once the layout has run over the expanded categories. Without this
  // wait the wheel loop could find a maximum of 0 and end at once.
  ASSERT_TRUE(waitUntil([&] { return bar()->maximum() > 200; }));
  QWidget* viewport = pane()->findChild<QScrollArea*>(QStringLiteral("itToolsCategoryList"))->viewport();
  // One notch down per turn until the end of the list is reached; the bound of 200 turns keeps the
  // test from hanging if the wheel has no effect.
  for (int turn = 0; turn < 200 && bar()->value() < bar()->maximum(); ++turn) {
    const QPointF at = QRectF(viewport->rect()).center();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
  }
  const int scrolled = bar()->value();
  ASSERT_GT(scrolled, 0);
  // The list now stands at its end, so the last tool row is the one in view. Its id is read before
  // the click, because the click replaces the row.
  QWidget* last = pane()->findChildren<QWidget*>(QStringLiteral("itToolsToolItem")).last();
  const QString toolId = last->property("toolId").toString();
  QTest::mouseClick(last, Qt::LeftButton);
  ASSERT_EQ(harness->state().activeItToolId, toolId);
  // The rebuilt list: once its layout has given it the room, it stands
  // where the old one stood.
  ASSERT_TRUE(waitUntil([&] { return bar()->maximum() >= scrolled; }));
  EXPECT_EQ(bar()->value(), scrolled);
  // From there the wheel scrolls it as before.
  const QPointF at = QRectF(viewport->rect()).center();
  viewport = pane()->findChild<QScrollArea*>(QStringLiteral("itToolsCategoryList"))->viewport();
  QWheelEvent up(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                 false);
  QApplication::sendEvent(viewport, &up);
  EXPECT_LT(bar()->value(), scrolled);
}

// A pick in the tools pane rebuilds the pane; the focus stays on the row of
// the tool picked (the same row again in the new pane), never out on the
// rail, and a click shows no keyboard ring. Picks of a row, a category's
// block and a favourite, one after the other.
TEST_F(ItToolsWorkbenchTest, APickKeepsTheFocusOnThePickedRow) {
  WorkspaceState state = WorkspaceSeed::build();
  ITToolCategoryList catalogue = *state.itToolCategories;
  // The second tool of the first category becomes a favourite, so it has two rows with the same
  // `toolId`: one in the favourites and one in its category. The focus has to land on the kind of
  // row that was clicked.
  catalogue[0].tools[1].favorite = true;
  open("tool-json", state.copyWith({.itToolCategories = makeSharedList<ITToolCategory>(std::move(catalogue))}));
  shell().activateWindow();
  // Qt reports a focus widget only for an active window; without this wait `focusWidget` could be
  // null and the checks would fail for the wrong reason.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shell()));
  const QString favorite = (*harness->state().itToolCategories)[0].tools[1].id;
  const QString network = (*harness->state().itToolCategories)[1].id;
  // Finds a row by its kind (object name) and its id (property), not by pointer, so the same call
  // finds the matching row before and after a rebuild. Hidden rows do not count.
  auto shown = [this](const char* name, const char* key, const QString& value) -> QWidget* {
    for (QWidget* row : pane()->findChildren<QWidget*>(QLatin1String(name))) {
      if (row->isVisible() && row->property(key).toString() == value) return row;
    }
    return nullptr;
  };
  struct Pick {
    const char* row;
    const char* key;
    QString value;
  };
  const QString general = (*harness->state().itToolCategories)[0].id;
  // The first category's block opens it; then four of its tools, another
  // category's block, a favourite and the first tool again.
  std::vector<Pick> picks{{"itToolsCategoryBlock", "categoryId", general}};
  // The limit of 5 includes the category block already in the list, so tools 0 to 3 are added. The
  // assertion after the loop catches a catalogue with fewer than four.
  for (const ITToolItem& tool : (*harness->state().itToolCategories)[0].tools) {
    if (picks.size() < 5) picks.push_back({"itToolsToolItem", "toolId", tool.id});
  }
  ASSERT_EQ(picks.size(), 5u);
  picks.push_back({"itToolsCategoryBlock", "categoryId", network});
  picks.push_back({"itToolsFavoriteRow", "toolId", favorite});
  // `picks[1]` is the first tool, since index 0 holds the block. Its row must still be visible, so
  // choosing the network category may not fold the first one. That makes eight picks in all.
  picks.push_back(picks[1]);
  for (const Pick& pick : picks) {
    SCOPED_TRACE((QLatin1String(pick.row) + QLatin1Char(' ') + pick.value).toStdString());
    QWidget* row = shown(pick.row, pick.key, pick.value);
    ASSERT_NE(row, nullptr);
    // Where a user clicks: on the row's title, the child under the pointer.
    const QPoint at(14, 10);
    // `childAt` gives null where no child covers the point; the row itself is then clicked. The
    // position is mapped into the target, because `mouseClick` takes coordinates of the widget it
    // is given.
    QWidget* target = row->childAt(at) ? row->childAt(at) : row;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(row, at));
    // Runs the deferred deletions first, so that the old pane's widgets are gone and any focus Qt
    // moves as they die has already moved. `row` and `target` must not be used from here on.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    if (QLatin1String(pick.key) == QLatin1String("toolId")) {
      EXPECT_EQ(harness->state().activeItToolId, pick.value);
    } else {
      EXPECT_EQ(harness->state().activeItToolCategoryId, pick.value);
    }
    // The row is looked up anew: the focus must be on the one now on screen, not on the one that
    // took the click.
    QWidget* now = shown(pick.row, pick.key, pick.value);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), now);
    EXPECT_FALSE(shell().rail()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(FocusRing::frame(), nullptr);
  }
}

TEST_F(ItToolsWorkbenchTest, CategoryBlockSelectsAndExpandsWhileTheChevronOnlyFolds) {
  WorkspaceState state = WorkspaceSeed::build();
  ITToolCategoryList catalogue = *state.itToolCategories;
  catalogue[3].focus = "   ";  // blank focus: the description shows
  open("tool-json", state.copyWith({.itToolCategories = makeSharedList<ITToolCategory>(std::move(catalogue))}));
  // Looks the block up at every call, as each click below may have rebuilt the pane.
  auto block = [this](int i) { return pane()->findChildren<QWidget*>(QStringLiteral("itToolsCategoryBlock"))[i]; };
  auto focus = pane()->findChildren<QLabel*>(QStringLiteral("itToolsCategoryFocus"));
  ASSERT_EQ(focus.size(), 4);
  EXPECT_EQ(focus[3]->text(), (*harness->state().itToolCategories)[3].description);
  QTest::mouseClick(block(1), Qt::LeftButton);
  EXPECT_EQ(harness->state().activeItToolCategoryId, "tool-category-network");
  // Selecting a category also selects a tool in it, so the page changes too and does not stay on
  // the JSON tool.
  EXPECT_EQ(harness->state().activeItToolId, "tool-http");
  EXPECT_TRUE(session()->expandedCategoryIds().contains("tool-category-network"));
  QTest::mouseClick(block(1), Qt::LeftButton);  // never folds
  EXPECT_TRUE(session()->expandedCategoryIds().contains("tool-category-network"));
  // Folding touches only the set of expanded ids; the folded category stays the selected one.
  QTest::mouseClick(pane()->findChildren<QToolButton*>(QStringLiteral("itToolsChevron"))[1], Qt::LeftButton);
  EXPECT_FALSE(session()->expandedCategoryIds().contains("tool-category-network"));
  EXPECT_EQ(harness->state().activeItToolCategoryId, "tool-category-network");
}

TEST_F(ItToolsWorkbenchTest, ThePlusFollowsTheChipsWhileTheyFitElseStandsAtTheRightEnd) {
  open();
  auto* card = qobject_cast<ItToolFramedCard*>(page()->currentCard());
  ItToolTabBar* bar = card->tabBar();
  bar->resize(600, bar->height());
  EXPECT_TRUE(bar->addButtonInsideRow());
  const ITToolItem json = *WorkspaceControllerItToolsActions::itToolDefinitionById(harness->state(), "tool-json");
  // Passing `true` adds a tab each time: 12 here and the one from `open` make the 13 chips checked
  // below.
  for (int i = 0; i < 12; ++i) session()->openTab(harness->state(), json, true);
  // The width is set again so that both placements are judged at 600 pixels, whatever the layout
  // did while the tabs were added.
  bar->resize(600, bar->height());
  EXPECT_FALSE(bar->addButtonInsideRow());
  EXPECT_TRUE(bar->addButton()->isVisibleTo(bar));
  const int chips = static_cast<int>(bar->chipButtons().size());
  EXPECT_EQ(chips, 13);
  const QFontMetrics metrics = bar->chipButtons().front()->fontMetrics();
  // The estimate is the text's width plus a fixed part, which the flag raises from 36 to 52. A
  // title 40 pixels wide gives 92 with the flag and 76 without. The real font metrics are used, so
  // the check holds for any font.
  EXPECT_EQ(estimateItToolTabChipWidth(metrics, "标签1", true), metrics.horizontalAdvance("标签1") + 52);
  EXPECT_EQ(estimateItToolTabChipWidth(metrics, "标签1", false), metrics.horizontalAdvance("标签1") + 36);
}

TEST_F(ItToolsWorkbenchTest, AToolWithoutACardShowsTheFallbackAndRecordsASimulatedRun) {
  WorkspaceState state = WorkspaceSeed::build();
  ITToolCategoryList catalogue = *state.itToolCategories;
  ITToolItem extra;
  // No card is registered for this id, which is what leads the page to the fallback. The other
  // values are chosen to be found again in the copied template and in the recorded run.
  extra.id = "tool-extra";
  extra.title = "Extra";
  extra.status = "draft";
  extra.templateLabel = "extra.txt";
  extra.templateText = "sample";
  extra.tags = QStringList{"A", "B"};
  catalogue[1].tools.push_back(extra);
  open("tool-extra", state.copyWith({.itToolCategories = makeSharedList<ITToolCategory>(std::move(catalogue))}));
  auto* card = qobject_cast<ItToolFallbackCard*>(page()->currentCard());
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->headerLabel()->text().contains("Extra"));
  QTest::mouseClick(button(card, "复制模板"), Qt::LeftButton);
  EXPECT_EQ(clipboard, "sample");
  QTest::mouseClick(button(card, "模拟运行"), Qt::LeftButton);
  // The definition is looked up after the run, from the current state, because the local `extra`
  // is only a copy and never receives the run.
  const ITToolItem* tool = WorkspaceControllerItToolsActions::itToolDefinitionById(harness->state(), "tool-extra");
  ASSERT_EQ(tool->recentRuns.size(), 1u);
  EXPECT_EQ(tool->recentRuns.front().result, "draft run");
  EXPECT_EQ(tool->recentRuns.front().detail, "extra.txt · 本地工作台回放");
  card->resize(900, 700);
  EXPECT_TRUE(card->sideBySide());
}

// With no categories there is no tool to open, so the page has no card at all, not even the
// fallback, and the pane holds its empty label.
TEST_F(ItToolsWorkbenchTest, AnEmptyCatalogueShowsThePrompt) {
  open("tool-json", WorkspaceSeed::build().copyWith({.itToolCategories = makeSharedList<ITToolCategory>(
                                                         ITToolCategoryList{})}));
  EXPECT_EQ(page()->currentCard(), nullptr);
  EXPECT_NE(pane()->findChild<QLabel*>(QStringLiteral("itToolsPaneEmpty")), nullptr);
}

TEST_F(ItToolsWorkbenchTest, RestoreReplacesTheFreshTabsAndCountsOn) {
  // The file must exist before `open`, since the restore begins with the shell. Tab 5 belongs to a
  // tool the catalogue lacks, so both the tab and its session are dropped, which leaves tabs 3 and
  // 9.
  writeFile(runtimePath(), QStringLiteral(R"({
    "tabs": [{"id": "it-tool-tab-3", "toolId": "tool-json", "title": "标签1"},
             {"id": "it-tool-tab-9", "toolId": "tool-json", "title": "标签2"},
             {"id": "it-tool-tab-5", "toolId": "tool-gone", "title": "x"}],
    "activeTabIds": {"tool-json": "it-tool-tab-9"},
    "jsonTabs": {"it-tool-tab-9": {"input": "kept", "error": "bad"}, "it-tool-tab-5": {"input": "x"}}
  })"));
  open();
  const ItToolWorkbenchState& w = session()->workbench();
  ASSERT_EQ(w.tabs.size(), 2u);
  EXPECT_EQ(w.currentTabId, "it-tool-tab-9");
  EXPECT_EQ(session()->field("jsonInputField")->text(), "kept");
  // The load's copy listener cleared the restored error.
  EXPECT_FALSE(w.sessions.of<JsonToolTabState>().find("it-tool-tab-9")->error);
  EXPECT_EQ(w.sessions.of<JsonToolTabState>().size(), 1u);  // tab 3 gets one when loaded
  const ITToolItem json = *WorkspaceControllerItToolsActions::itToolDefinitionById(harness->state(), "tool-json");
  session()->openTab(harness->state(), json, true);
  // Ids go on from the highest number in the file, so 9 leads to 10 and no restored id is used
  // twice. Titles have their own numbering and continue with 3 after the two kept tabs.
  EXPECT_EQ(w.tabs.back().id, "it-tool-tab-10");
  EXPECT_EQ(w.tabs.back().title, "标签3");
}

TEST_F(ItToolsWorkbenchTest, AFileThatFailsToRestoreIsKeptAsideThenRewritten) {
  // The top level is a list where an object is expected, so nothing is taken from it. Its tab
  // names the dice tool, which makes it plain below that the JSON tab is a fresh one.
  const QString broken = QStringLiteral(R"([{"id": "it-tool-tab-1", "toolId": "tool-dice", "title": "标签1"}])");
  writeFile(runtimePath(), broken);
  // The runtime file is its owner's only, and so is the copy kept of it.
  ASSERT_TRUE(QFile::setPermissions(runtimePath(), QFile::ReadOwner | QFile::WriteOwner));
  open();
  EXPECT_EQ(session()->workbench().tabs.front().toolId, "tool-json");  // fresh tabs
  const QStringList kept = QDir(root.file("settings")).entryList({"it_tool_runtime.json.unreadable-*"}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(readFile(root.file("settings/" + kept.front())), broken);
  // Qt reports the owner's rights a second time as those of the current user, who owns the copy
  // here, hence four flags for a file set with two.
  EXPECT_EQ(QFile::permissions(root.file("settings/" + kept.front())),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  session()->field("jsonInputField")->setText("new");
  persistTimer()->fire();
  ASSERT_TRUE(waitUntil([this] { return readFile(runtimePath()).contains("\"new\""); }));
}

TEST_F(ItToolsWorkbenchTest, ASessionThatDoesNotReadCostsOnlyItselfAndTheFileIsNamed) {
  // Tab 2's input is a list instead of text. Only that session is lost: both tabs, the choice of
  // the active one and the first session are restored.
  const QString damaged = QStringLiteral(R"({
    "tabs": [{"id": "it-tool-tab-1", "toolId": "tool-json", "title": "标签1"},
             {"id": "it-tool-tab-2", "toolId": "tool-json", "title": "标签2"}],
    "activeTabIds": {"tool-json": "it-tool-tab-2"},
    "jsonTabs": {"it-tool-tab-1": {"input": "first"}, "it-tool-tab-2": {"input": ["not", "text"]}}})");
  writeFile(runtimePath(), damaged);
  open();
  const ItToolWorkbenchState& w = session()->workbench();
  ASSERT_EQ(w.tabs.size(), 2u);
  EXPECT_EQ(w.sessions.of<JsonToolTabState>().find("it-tool-tab-1")->input, "first");
  // The tab whose session did not read opens fresh; the file is named.
  EXPECT_EQ(w.currentTabId, "it-tool-tab-2");
  EXPECT_EQ(session()->field("jsonInputField")->text(), "");
  ASSERT_TRUE(waitUntil([this] { return shell().problemBar()->shownText().contains("it_tool_runtime.json"); }));
  EXPECT_TRUE(shell().problemBar()->shownText().contains(QStringLiteral("已跳过 1 条无法读取的记录")))
      << shell().problemBar()->shownText().toStdString();
  const QStringList kept = QDir(root.file("settings")).entryList({"it_tool_runtime.json.unreadable-*"}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  // The copy holds the file as it was, damaged session included, because the next write replaces
  // that session with what the tab holds then.
  EXPECT_EQ(readFile(root.file("settings/" + kept.front())), damaged);
  // The next write keeps the good session and the typing.
  session()->field("jsonInputField")->setText("second");
  firePersist();
  const QString written = readFile(runtimePath());
  EXPECT_TRUE(written.contains("\"first\"")) << written.toStdString();
  EXPECT_TRUE(written.contains("\"second\"")) << written.toStdString();
}

TEST_F(ItToolsWorkbenchTest, WritesWaitForTheirRootsRestoreAndGoToTheRootTheyWereScheduledFor) {
  open();
  testing_support::TempDir second;
  // Set only after `open`, which waits for its own restore to end. From here a read returns a
  // future that stays unfinished until the test completes it.
  files->holdReads = true;
  StorageProfile storage = harness->state().storage;
  storage.path = second.path();
  // Changing the storage path starts a restore from the new root at once, so `restoring` is
  // already true on return without any events being run.
  harness->controller().apply(harness->state().copyWith({.storage = storage}), ApplyMode::notify);
  ASSERT_TRUE(session()->restoring());
  session()->field("jsonInputField")->setText("while reading");
  // The timer runs out while the read is still held. The write must be put off, not dropped:
  // written now, it could overwrite a file whose content has not been read yet.
  persistTimer()->fire();
  drainEvents();
  EXPECT_EQ(files->writes, 0);
  // The read ends (no file): the waiting write goes to the second root.
  ItToolRuntimeReadResult missing;
  files->held->addResult(missing);
  files->held->finish();
  ASSERT_TRUE(waitUntil([this] { return files->writes == 1; }));
  EXPECT_EQ(files->paths.front(), QDir(second.path()).filePath("settings/it_tool_runtime.json"));
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(QDir(second.path()).filePath("settings/it_tool_runtime.json")); }));
  EXPECT_FALSE(QFile::exists(runtimePath()));
}

TEST_F(ItToolsWorkbenchTest, AFailedWriteKeepsTheOldFileAndTheNextChangeTriesAgain) {
  // The file already holds the tool's tab, so opening schedules no write and the first one counted
  // below is the one that fails.
  writeFile(runtimePath(), QStringLiteral(R"({"tabs": [{"id": "it-tool-tab-1", "toolId": "tool-json", "title": "标签1"}]})"));
  open();
  const QString before = readFile(runtimePath());
  files->failWrites = true;
  session()->field("jsonInputField")->setText("lost?");
  persistTimer()->fire();
  ASSERT_TRUE(waitUntil([this] { return files->writes == 1; }));
  // The counter rises before the failure is reported, and the report comes back through the event
  // loop. These events let the session deal with it before the file is checked.
  drainEvents();
  EXPECT_EQ(readFile(runtimePath()), before);
  files->failWrites = false;
  // No retry happens by itself in this test; the new edit starts the timer again, and the snapshot
  // then written is the current one.
  session()->field("jsonInputField")->setText("kept");
  persistTimer()->fire();
  ASSERT_TRUE(waitUntil([this] { return readFile(runtimePath()).contains("\"kept\""); }));
}

TEST_F(ItToolsWorkbenchTest, TeardownWritesAPendingChangeToItsRoot) {
  open();
  session()->field("jsonInputField")->setText("last words");
  ASSERT_TRUE(persistTimer()->isActive());
  // The timer is pending and never fired. The file is read straight after this call without
  // running events, so disposal has to finish the write before it returns.
  shell().prepareForDisposal();
  EXPECT_TRUE(readFile(runtimePath()).contains("\"last words\""));
}

TEST_F(ItToolsWorkbenchTest, GeneratorFieldsClampAndStoreTheClampedText) {
  open("tool-uuid");
  ItToolTextField* count = session()->field("uuidCountField");
  struct Case {
    QString typed;
    QString shown;
  };
  // The count is held to 1 through 100: 0 rises to 1, 500 falls to 100, text that is no number
  // becomes 1 and spaces are cut off. An empty text stays empty and is not turned into 1.
  for (const Case& c : std::vector<Case>{{"0", "1"}, {"500", "100"}, {"abc", "1"}, {" 7 ", "7"}, {"", ""}}) {
    count->setText(c.typed);
    EXPECT_EQ(count->text(), c.shown) << c.typed.toStdString();
    // The record must hold the corrected text as well, or the field and the stored session would
    // differ after the next restore.
    EXPECT_EQ(session()->currentRecord<UuidToolTabState>()->count, c.shown) << c.typed.toStdString();
  }
}

}  // namespace
