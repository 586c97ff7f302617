/*
 * Drives the resources route through a real shell: clicks, keys and drags go in, and the checks
 * look at the controller's state, the table cells and the message bars. The fixture opens the
 * shell on a prepared inventory and replaces the session's prompts with a scripted set that
 * answers from queues, so an answer has to be queued before the click that asks for it. Dialogs
 * are shown without a modal loop and remembered, which lets a test operate them step by step. One
 * test adds a gateway over a temporary root and reads resources.json back; the last one builds the
 * desktop prompts directly.
 */
#include "features/resources/presentation/resources_module.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <deque>

#include "features/resources/presentation/resource_allocation_dialogs.h"
#include "features/resources/presentation/resource_edit_dialogs.h"
#include "features/resources/presentation/resource_namespace_manager.h"
#include "features/resources/presentation/resource_page.h"
#include "features/resources/presentation/resource_pane.h"
#include "features/resources/presentation/resource_prompts.h"
#include "features/resources/presentation/resource_table_view.h"
#include "features/resources/infrastructure/resources_module_storage.h"
#include "support/shell_test_support.h"
#include "workspace/workspace_seed.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_store.h"

using testing_support::ShellHarness;
using testing_support::TempDir;
using testing_support::setControllerState;

namespace {

// Menus, confirmations and name prompts answered from queues (none or
// false once a queue is empty); dialogs kept and shown without a modal loop.
class ScriptedResourcePrompts final : public ResourcePrompts {
 public:
  void chooseMenu(QWidget*, const std::vector<ResourceMenuEntry>& entries, const QPoint&,
                  std::function<void(std::optional<QString>)> done) override {
    // Recorded before the answer is given, because the answer may run the rest of the flow at
    // once. By the time the triggering click returns, the chosen action and its confirmation have
    // been through here.
    menus.push_back(entries);
    done(take(menuAnswers, std::optional<QString>()));
  }
  void confirm(QWidget*, const QString& title, const QString& message, std::function<void(bool)> done) override {
    confirms.emplace_back(title, message);
    // The question is recorded either way; held ones keep their callback so that the test can
    // answer after the page has changed or gone.
    if (holdConfirms) {
      held.push_back(std::move(done));
      return;
    }
    done(take(confirmAnswers, false));
  }
  void askNamespaceName(QWidget*, const QString& current, std::function<void(std::optional<QString>)> done) override {
    // Keeps the name the prompt was opened with, which a rename should fill in for the user.
    namesAsked.push_back(current);
    done(take(nameAnswers, std::optional<QString>()));
  }
  void showDialog(QDialog* dialog) override {
    dialogs.emplace_back(dialog);
    dialog->show();
  }
  template <class T>
  T* last() const {
    // Null when no dialog was shown, when the newest one has been destroyed, or when it is of
    // another type, so a caller can check for the expected dialog with one comparison.
    return dialogs.empty() ? nullptr : qobject_cast<T*>(dialogs.back().data());
  }
  QStringList menuLabels(std::size_t i) const {
    QStringList labels;
    // Dividers appear as a dash, so a single list comparison covers labels, order and separators.
    // at() throws for a menu that was not opened.
    for (const auto& entry : menus.at(i)) labels << (entry.isDivider() ? QStringLiteral("—") : entry.label);
    return labels;
  }

  std::deque<std::optional<QString>> menuAnswers;
  std::deque<bool> confirmAnswers;
  // Confirmations kept open, to be answered by the test later.
  bool holdConfirms = false;
  std::vector<std::function<void(bool)>> held;
  std::deque<std::optional<QString>> nameAnswers;
  std::vector<std::vector<ResourceMenuEntry>> menus;
  std::vector<std::pair<QString, QString>> confirms;
  std::vector<QString> namesAsked;
  // Guarded pointers: a dialog may be destroyed before the test ends, and its entry then reads as
  // null instead of dangling.
  std::vector<QPointer<QDialog>> dialogs;

 private:
  template <class T>
  static T take(std::deque<T>& queue, T fallback) {
    // An exhausted queue means "cancelled" or "no", so a prompt the test did not expect changes
    // nothing. Otherwise the value is copied before pop_front() destroys the element.
    if (queue.empty()) return fallback;
    T value = queue.front();
    queue.pop_front();
    return value;
  }
};

// Positional initialization again; the blanks are the note and the two dates.
ResourceHost host(const char* id, const char* ns, const char* name, QStringList aliases = {}) {
  return {id, ns, name, aliases, "", "", ""};
}

ResourcePort port(const char* id, const char* hostId, std::int64_t number, const char* planId, const char* strategy,
                  const char* note = "") {
  ResourcePort p;
  p.id = id;
  p.hostId = hostId;
  p.port = number;
  p.planId = planId;
  p.allocationStrategy = strategy;
  p.note = note;
  return p;
}

// prod holds hosts b, B and a (in that list order), dev holds d; plan
// 10100-10199 of prod is named by three ports on hosts of both
// namespaces; a port names a deleted plan, another an unknown host; a
// Redis plan 0-15 on a with one usage, a plan and a usage of an unknown host.
WorkspaceState inventory() {
  // Starts from the seed and replaces the named fields. All seven ports count in portCount(), but
  // p7 lies on the unknown host-x and stays out of the table, which shows six. The strategies and
  // plan ids are mixed so that each wording of the source column occurs: a plan with its strategy,
  // a deleted plan, a typed port without a plan, and a manual entry with neither.
  return WorkspaceSeed::build().copyWith({
      .route = WorkspaceRoute::resources,
      .resourceNamespaces = makeSharedList<ResourceNamespace>({{"ns-prod", "prod", "", ""}, {"ns-dev", "dev", "", ""}}),
      .resourceHosts = makeSharedList<ResourceHost>({host("host-b", "prod", "b", {"10.0.0.2", "api"}),
                                                     host("host-B", "prod", "B"), host("host-a", "prod", "a"),
                                                     host("host-d", "dev", "d")}),
      .resources = makeSharedList<ResourceEntry>(
          {{"r-a", "host-a", "api", ResourceType::service, "", "", "", "", {}, "", ""}}),
      .resourcePorts = makeSharedList<ResourcePort>(
          {port("p1", "host-a", 10100, "plan-1", "sequential", "first line\nsecond line\nthird line"),
           port("p2", "host-b", 10101, "plan-1", "random"), port("p3", "host-d", 10102, "plan-1", "specified"),
           port("p4", "host-a", 8080, "", ""), port("p5", "host-B", 9090, "", "specified"),
           port("p6", "host-a", 7070, "gone", "random"), port("p7", "host-x", 1234, "", "")}),
      .resourcePortPlans = makeSharedList<ResourcePortPlan>(
          {{"plan-1", "prod", "KZQ 服务端口", 10100, 10199, "TCP", "", "", ""},
           {"plan-2", "dev", "dev plan", 20000, 20009, "TCP", "  ", "", ""}}),
      .resourceRedisDatabasePlans = makeSharedList<ResourceRedisDatabasePlan>(
          {{"rplan-1", "host-a", "cache", 0, 15, "", "", ""}, {"rplan-x", "host-x", "orphan", 0, 3, "", "", ""}}),
      .resourceRedisDatabaseUsages = makeSharedList<ResourceRedisDatabaseUsage>(
          {{"u1", "rplan-1", "host-a", 0, "sequential", "", "session"},
           {"u2", "gone", "host-a", 3, "random", "", ""},
           {"u3", "rplan-x", "host-x", 1, "", "", ""}}),
      .resourceNamespace = QStringLiteral("全部"),
      .resourceManagementSection = QStringLiteral("hosts"),
  });
}

class ResourcesRouteTest : public ::testing::Test {
 protected:
  // The session is found through the shell, so the harness must exist before the prompts can be
  // replaced, and both must be done before the first click. Without a gateway argument the harness
  // is given a null one.
  void open(WorkspaceState state = inventory(), std::shared_ptr<WorkspaceStateGateway> gateway = nullptr) {
    harness = std::make_unique<ShellHarness>(std::move(state), nullptr, std::move(gateway));
    session()->setPrompts(prompts);
  }
  void TearDown() override {
    // Dialogs go first, while the shell and controller they work with still exist. Deleting a null
    // pointer does nothing, so dialogs that are already gone need no check.
    for (auto& dialog : prompts->dialogs) delete dialog.data();
    harness.reset();
  }
  DesktopShellState& shell() { return harness->shell(); }
  WorkspaceController& controller() { return harness->controller(); }
  const WorkspaceState& state() { return harness->state(); }
  ResourcesRouteSession* session() { return ResourcesRouteSession::of(shell()); }
  // Null when the shell shows another route; the table helpers below go through it and so need the
  // resources route to be open.
  ResourcePageContent* page() { return qobject_cast<ResourcePageContent*>(shell().currentRouteContent()); }
  ResourceManagementPane* pane() { return qobject_cast<ResourceManagementPane*>(shell().currentMiddlePane()); }
  ResourceTableView* table() { return page()->table(); }
  int rows() { return table()->model()->rowCount(); }
  QStringList column(int c) {
    QStringList cells;
    for (int r = 0; r < rows(); ++r) cells << table()->model()->index(r, c).data().toString();
    return cells;
  }
  QStringList headers() {
    QStringList labels;
    for (int c = 0; c < table()->model()->columnCount(); ++c) {
      labels << table()->model()->headerData(c, Qt::Horizontal).toString();
    }
    return labels;
  }
  QStringList toolbar() {
    QStringList labels;
    for (QPushButton* button : page()->toolbarButtons()) labels << button->text();
    return labels;
  }
  QPushButton* toolbarButton(const QString& label) {
    for (QPushButton* button : page()->toolbarButtons()) {
      if (button->text() == label) return button;
    }
    return nullptr;
  }
  void clickSection(const QString& id) {
    for (ResourceSectionItem* item : pane()->sectionItems()) {
      if (item->sectionId() == id) QTest::mouseClick(item, Qt::LeftButton);
    }
  }
  // Clicks the action cell of a row, as the user would.
  void clickRowAction(int row) {
    // The action column is the last one in these tables. A row of -1, as rowOf() gives for a
    // missing text, has an empty rectangle and fails here instead of clicking somewhere else.
    const QRect cell = table()->visualRect(table()->model()->index(row, table()->model()->columnCount() - 1));
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.topLeft() + QPoint(20, cell.height() / 2));
  }
  // Drags card `from` of the namespace manager by its handle to `to`, as
  // the user does: press on the handle, move, release (`to` counts places
  // before the card is taken out; the number of cards drops below the last).
  void dragCard(ResourceNamespaceManagerDialog* manager, int from, int to) {
    // Positions are taken from the screen, so pending layout work has to be done before they are
    // read.
    ResourceNamespaceCardList* list = manager->cards();
    // The cards as laid out on screen.
    QCoreApplication::processEvents();
    auto* handle = list->itemWidget(list->item(from))->findChild<ResourceNamespaceHandle*>();
    ASSERT_NE(handle, nullptr);
    // `to` may equal the number of cards, which has no card of its own. With three cards and `to`
    // 3 the target is card 2 and the point lies 2 pixels below its lower edge; any smaller `to`
    // aims 3 pixels below the upper edge of that card, which counts as before it.
    QWidget* target = list->itemWidget(list->item(std::min(to, list->count() - 1)));
    const QPoint at = target->mapToGlobal(to < list->count() ? QPoint(10, 3) : QPoint(10, target->height() + 2));
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    // The handle receives the whole gesture, so the global point is translated into the handle's
    // coordinates even when it lies far outside it.
    QTest::mouseMove(handle, handle->mapFromGlobal(at));
    EXPECT_TRUE(list->dropMarker()->isVisible());
    // Checked while the button is still down: the marker shows and the list reads the point as the
    // intended place, so a wrong final order cannot be blamed on a badly aimed drop.
    EXPECT_EQ(list->dropPositionAt(at), to);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(at));
    EXPECT_FALSE(list->dropMarker()->isVisible());
    QCoreApplication::processEvents();
  }
  // The row on screen depends on sorting and filter, so tests look it up by cell text instead of
  // fixing a number.
  int rowOf(int c, const QString& text) { return static_cast<int>(column(c).indexOf(text)); }
  std::size_t portCount() { return state().resourcePorts->size(); }

  // The fixture keeps its own share, so the records and queues stay reachable whatever the session
  // does with its copy.
  std::shared_ptr<ScriptedResourcePrompts> prompts = std::make_shared<ScriptedResourcePrompts>();
  std::unique_ptr<ShellHarness> harness;
};

}  // namespace

TEST_F(ResourcesRouteTest, TheRouteShowsTheRealPageAndPaneAndEverySectionsTable) {
  open();
  ASSERT_NE(page(), nullptr);
  ASSERT_NE(pane(), nullptr);
  EXPECT_EQ(page()->layoutMode(), LayoutMode::threeColumn);
  EXPECT_EQ(shell().middlePaneWidth(WorkspaceRoute::resources), 232);

  // Hosts sorted by name in code-unit order; aliases, port counts, notes.
  EXPECT_EQ(toolbar(), QStringList{"新建主机"});
  EXPECT_EQ(headers(), (QStringList{"命名空间", "主机", "IP / 域名 / 别名", "端口", "备注", "操作"}));
  // Uppercase letters come before lowercase ones in code units, hence B before a, although the
  // list holds b, B, a, d.
  EXPECT_EQ(column(1), (QStringList{"B", "a", "b", "d"}));
  EXPECT_EQ(column(2), (QStringList{"—", "—", "10.0.0.2 · api", "—"}));
  // Host a has p1, p4 and p6, the others one port each. p7 belongs to none of the hosts.
  EXPECT_EQ(column(3), (QStringList{"1", "3", "1", "1"}));
  EXPECT_EQ(table()->model()->index(0, 5).data(Qt::ToolTipRole).toString(), QStringLiteral("操作"));

  // `column` is the index of the column whose cells tell this section from the others.
  struct Case {
    const char* section;
    QStringList toolbar;
    QStringList headers;
    int column;
    QStringList cells;
  };
  // Capacity is end minus start plus one: 10199-10100+1 = 100, 20009-20000+1 = 10 and 15-0+1 = 16.
  // Used numbers are those whose record names the plan, so u2, which names a deleted plan, does
  // not count towards "1 / 16". The Redis plan and the usage of host-x are left out of their
  // tables like p7, while rows with a deleted plan stay and say so.
  const std::vector<Case> cases{
      {"ports", {"手工登记端口", "申请端口"}, {"主机", "端口", "规划 / 来源", "备注", "操作"}, 2,
       {"KZQ 服务端口 · 顺序", "KZQ 服务端口 · 随机", "KZQ 服务端口 · 指定", "手工登记", "指定端口", "已删除规划 · 随机"}},
      {"portPlans", {"新建端口规划"}, {"命名空间", "规划", "范围", "已分配 / 容量", "备注", "操作"}, 3, {"3 / 100", "0 / 10"}},
      {"redisDatabasePlans", {"新建Redis DB规划"}, {"主机", "规划", "DB范围", "已分配 / 容量", "备注", "操作"}, 3, {"1 / 16"}},
      {"redisDatabaseUsages", {"申请Redis DB"}, {"主机", "DB", "规划", "分配方式", "备注", "操作"}, 2, {"cache", "已删除规划"}},
      {"hosts", {"新建主机"}, {"命名空间", "主机", "IP / 域名 / 别名", "端口", "备注", "操作"}, 1, {"B", "a", "b", "d"}},
  };
  for (const Case& c : cases) {
    // The click goes through the pane, so this also checks that the pane writes the section into
    // the state and that the page follows it.
    clickSection(QString::fromLatin1(c.section));
    EXPECT_EQ(state().resourceManagementSection, QString::fromLatin1(c.section));
    EXPECT_EQ(toolbar(), c.toolbar) << c.section;
    EXPECT_EQ(headers(), c.headers) << c.section;
    EXPECT_EQ(column(c.column), c.cells) << c.section;
  }
  clickSection("ports");
  // Notes: "—" when blank; the whole note as tooltip.
  EXPECT_EQ(column(3).mid(1), (QStringList{"—", "—", "—", "—", "—"}));
  // The cell can show a shortened note; the tooltip has to keep all three lines.
  EXPECT_EQ(table()->model()->index(0, 3).data(Qt::ToolTipRole).toString(), "first line\nsecond line\nthird line");
  clickSection("redisDatabaseUsages");
  EXPECT_EQ(column(3), (QStringList{"顺序", "随机"}));
  EXPECT_EQ(column(5), (QStringList{"释放", "释放"}));
  clickSection("portPlans");
  // plan-2 has a note of two blanks, which counts as empty just like the missing note of plan-1.
  EXPECT_EQ(column(4), (QStringList{"—", "—"}));
  EXPECT_EQ(table()->model()->index(0, 5).data(Qt::ToolTipRole).toString(), QStringLiteral("端口规划操作"));

  // An unknown section shows the hosts table and selects no pane item.
  controller().apply(state().copyWith({.resourceManagementSection = QStringLiteral("whatever")}));
  // The page falls back for display, while the pane marks nothing, so the two deliberately differ
  // for such a value.
  EXPECT_EQ(page()->activeSection(), ResourceManagementSection::hosts);
  EXPECT_EQ(toolbar(), QStringList{"新建主机"});
  for (ResourceSectionItem* item : pane()->sectionItems()) EXPECT_FALSE(item->isSelected()) << item->text().toStdString();
  EXPECT_EQ(shell().visiblePlanMessage(), QString());
}

TEST_F(ResourcesRouteTest, TheFilterScopesTablesAndEmptyStatesShow) {
  open(inventory().copyWith({.resourceNamespace = QStringLiteral("prod")}));
  EXPECT_EQ(column(1), (QStringList{"B", "a", "b"}));
  clickSection("ports");
  // Ports follow the namespace of their host. p3 names a prod plan but lies on host d in dev, so
  // it disappears, and p1, p2, p4, p5 and p6 remain in stored order.
  EXPECT_EQ(column(0), (QStringList{"a", "b", "a", "B", "a"}));
  clickSection("portPlans");
  EXPECT_EQ(column(1), QStringList{"KZQ 服务端口"});
  EXPECT_EQ(column(3), QStringList{"3 / 100"});  // counts ports of every namespace

  // No host at all: the host-bound tables are empty whatever else exists.
  controller().apply(inventory().copyWith({.resourceHosts = makeSharedList<ResourceHost>()}));
  struct Case {
    const char* section;
    const char* title;
    const char* hint;
  };
  // The ports, Redis plans and usages are still in the state; without a host to belong to, none of
  // them gets a row, and the section shows its title and hint instead.
  for (const Case& c : std::vector<Case>{{"hosts", "还没有主机", "先在当前命名空间中登记一台主机。"},
                                         {"ports", "还没有端口", "可手工登记端口，或从端口规划中分配。"},
                                         {"redisDatabasePlans", "还没有Redis DB规划", "Redis DB规划必须绑定一台主机，例如 DB 0-15。"},
                                         {"redisDatabaseUsages", "还没有Redis DB使用", "从Redis DB规划中分配一个编号。"}}) {
    clickSection(QString::fromLatin1(c.section));
    EXPECT_TRUE(page()->showsEmptyState()) << c.section;
    EXPECT_EQ(page()->emptyTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(page()->emptyHint(), QString::fromUtf8(c.hint));
  }
  clickSection("portPlans");
  // A port plan belongs to a namespace, not to a host, so both plans remain listed.
  EXPECT_FALSE(page()->showsEmptyState());
}

TEST_F(ResourcesRouteTest, OpenersRefuseInTheMessageBarWhenTheirListIsEmpty) {
  struct Row {
    const char* section;
    const char* button;
    // Takes the complete inventory and empties the one list that the opener depends on.
    std::function<WorkspaceState(WorkspaceState)> emptied;
    const char* text;
  };
  // The same empty host list is refused in three different wordings, so the text is checked per
  // button and not per list.
  const std::vector<Row> rows{
      {"hosts", "新建主机",
       [](WorkspaceState s) { return s.copyWith({.resourceNamespaces = makeSharedList<ResourceNamespace>()}); },
       "请先创建一个命名空间，再登记主机。"},
      {"ports", "手工登记端口",
       [](WorkspaceState s) { return s.copyWith({.resourceHosts = makeSharedList<ResourceHost>()}); },
       "请先新建一台主机，再登记端口。"},
      {"redisDatabasePlans", "新建Redis DB规划",
       [](WorkspaceState s) { return s.copyWith({.resourceHosts = makeSharedList<ResourceHost>()}); },
       "请先登记一台主机，再建立 Redis DB 规划。"},
      {"ports", "申请端口",
       [](WorkspaceState s) { return s.copyWith({.resourceHosts = makeSharedList<ResourceHost>()}); },
       "请先登记一台主机，再分配端口。"},
      {"redisDatabaseUsages", "申请Redis DB",
       [](WorkspaceState s) {
         return s.copyWith({.resourceRedisDatabasePlans = makeSharedList<ResourceRedisDatabasePlan>()});
       },
       "请先建立 Redis DB 规划。"},
  };
  open();
  for (const Row& row : rows) {
    setControllerState(controller(),
                       row.emptied(inventory()).copyWith({.resourceManagementSection = QString::fromLatin1(row.section)}));
    // The button looked up below belongs to the section just set, so the page has to be redrawn
    // first. Hiding the bar keeps the refusal of an earlier row from passing as the answer to this
    // one.
    shell().redraw();
    shell().hideMessageBar();
    QPushButton* button = toolbarButton(QString::fromUtf8(row.button));
    ASSERT_NE(button, nullptr) << row.button;
    // Taken before the click: a refusal must open no dialog in addition to showing its text.
    const std::size_t dialogs = prompts->dialogs.size();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(shell().visibleMessageBarText(), QString::fromUtf8(row.text)) << row.button;
    EXPECT_EQ(prompts->dialogs.size(), dialogs) << row.button;
  }
  // With a namespace that has no host, "申请端口" still opens the dialog.
  setControllerState(controller(), inventory().copyWith({.resourceNamespace = QStringLiteral("dev"),
                                                         .resourceManagementSection = QStringLiteral("ports")}));
  shell().redraw();
  QTest::mouseClick(toolbarButton("申请端口"), Qt::LeftButton);
  EXPECT_NE(prompts->last<ResourcePortAllocationDialog>(), nullptr);
  // The port plan dialog always opens, even without a namespace.
  setControllerState(controller(), inventory().copyWith({.resourceNamespaces = makeSharedList<ResourceNamespace>(),
                                                         .resourceManagementSection = QStringLiteral("portPlans")}));
  shell().redraw();
  QTest::mouseClick(toolbarButton("新建端口规划"), Qt::LeftButton);
  auto* planDialog = prompts->last<ResourcePortPlanEditDialog>();
  ASSERT_NE(planDialog, nullptr);
  // With no managed namespace there is nothing to choose from, yet the dialog opens.
  EXPECT_EQ(planDialog->namespaceField()->count(), 0);
  planDialog->nameField()->setText("web");
  planDialog->startField()->setText("100");
  planDialog->endField()->setText("200");
  // The name and the range 100-200 are valid, which leaves the missing namespace as the reason for
  // the refusal. It shows in the dialog's own bar, and the dialog stays open with the input.
  planDialog->submit();
  EXPECT_EQ(planDialog->messageBarText(), QStringLiteral("请选择一个已管理的命名空间。"));
  EXPECT_TRUE(planDialog->isVisible());
  EXPECT_EQ(shell().visiblePlanMessage(), QString());
}

TEST_F(ResourcesRouteTest, DeleteAndReleaseFlowsAskFirstAndPlansWithAllocationsAreRefused) {
  open();
  // A real click on the action cell of host "a" opens its menu.
  const int rowA = rowOf(1, "a");
  // Both answers are queued before the click, because the menu and the confirmation are answered
  // within it.
  prompts->menuAnswers = {QStringLiteral("delete")};
  prompts->confirmAnswers = {false};
  clickRowAction(rowA);
  ASSERT_EQ(prompts->menus.size(), 1u);
  EXPECT_EQ(prompts->menuLabels(0), (QStringList{"编辑", "删除"}));
  ASSERT_EQ(prompts->confirms.size(), 1u);
  EXPECT_EQ(prompts->confirms[0].first, QStringLiteral("删除主机？"));
  // The count matches what lies on host a: resource r-a and the ports p1, p4 and p6.
  EXPECT_EQ(prompts->confirms[0].second, QStringLiteral("将同时删除「a」下的 1 个资源和 3 个端口登记。此操作不可撤销。"));
  EXPECT_EQ(state().resourceHosts->size(), 4u);  // answered false: nothing changed

  prompts->menuAnswers = {QStringLiteral("delete")};
  prompts->confirmAnswers = {true};
  // rowA is still right, since the refused confirmation removed nothing.
  clickRowAction(rowA);
  EXPECT_EQ(state().resourceHosts->size(), 3u);
  EXPECT_EQ(column(1), (QStringList{"B", "b", "d"}));

  // A port plan with allocations: the count, and no confirmation.
  clickSection("portPlans");
  prompts->menuAnswers = {QStringLiteral("delete")};
  const std::size_t confirms = prompts->confirms.size();
  clickRowAction(0);
  EXPECT_EQ(prompts->menuLabels(prompts->menus.size() - 1), (QStringList{"分配端口", "编辑", "删除"}));
  // The count is 2, not 3: p1 went away together with host a, leaving p2 and p3 on the plan.
  EXPECT_EQ(shell().visibleMessageBarText(), QStringLiteral("该规划已有 2 个已分配端口，请先释放或改为手工端口。"));
  // The refusal comes before the question, so the number of confirmations must not have grown.
  EXPECT_EQ(prompts->confirms.size(), confirms);
  // A plan without: "将删除「X」。" and then gone.
  prompts->menuAnswers = {QStringLiteral("delete")};
  prompts->confirmAnswers = {true};
  // Row 1 is plan-2, whose range no port uses.
  clickRowAction(1);
  EXPECT_EQ(prompts->confirms.back(), (std::pair<QString, QString>{"删除端口规划？", "将删除「dev plan」。"}));
  EXPECT_EQ(state().resourcePortPlans->size(), 1u);

  // Release: its own title, "确认删除" answers it.
  controller().apply(inventory().copyWith({.resourceManagementSection = QStringLiteral("redisDatabaseUsages")}));
  // No menu answer is queued: the action cell of a usage asks directly. Row 0 is u1, which holds
  // DB 0.
  prompts->confirmAnswers = {true};
  clickRowAction(0);
  EXPECT_EQ(prompts->confirms.back(), (std::pair<QString, QString>{"释放Redis DB？", "将释放 DB 0，之后可重新分配。"}));
  EXPECT_EQ(state().resourceRedisDatabaseUsages->size(), 2u);

  // A Redis plan with a usage is refused with the count.
  clickSection("redisDatabasePlans");
  // Applies the full inventory again, because u1 was released above and the plan needs its usage
  // back to be refused.
  controller().apply(inventory().copyWith({.resourceManagementSection = QStringLiteral("redisDatabasePlans")}));
  prompts->menuAnswers = {QStringLiteral("delete")};
  clickRowAction(0);
  EXPECT_EQ(prompts->menuLabels(prompts->menus.size() - 1), (QStringList{"分配Redis DB", "编辑", "删除"}));
  EXPECT_EQ(shell().visibleMessageBarText(), QStringLiteral("该规划已有 1 个已分配 Redis DB，请先释放。"));

  // Deleting a port.
  clickSection("ports");
  prompts->menuAnswers = {QStringLiteral("delete")};
  prompts->confirmAnswers = {true};
  clickRowAction(rowOf(1, "8080"));
  EXPECT_EQ(prompts->confirms.back(), (std::pair<QString, QString>{"删除端口？", "将删除端口 8080 的登记。"}));
  // Seven ports in the fresh inventory, less 8080.
  EXPECT_EQ(portCount(), 6u);
  EXPECT_EQ(shell().visiblePlanMessage(), QString());
}

TEST_F(ResourcesRouteTest, AConfirmedFlowEndsEvenAfterThePageHasGoneAndThenSaysNothing) {
  open(inventory().copyWith({.resourceManagementSection = QStringLiteral("ports")}));
  prompts->holdConfirms = true;
  // Two confirmations left open: deleting port 8080, and port 9090.
  prompts->menuAnswers = {QStringLiteral("delete"), QStringLiteral("delete")};
  // Each click takes one menu answer and leaves its confirmation open, so held[0] belongs to 8080
  // and held[1] to 9090. Both rows are still there because nothing has been answered.
  clickRowAction(rowOf(1, "8080"));
  clickRowAction(rowOf(1, "9090"));
  ASSERT_EQ(prompts->held.size(), 2u);
  // Meanwhile 9090 goes away, and the user leaves the route.
  std::vector<ResourcePort> ports = *state().resourcePorts;
  // Works on a copy of the list; the state gets it as a new shared list together with the change
  // of route.
  std::erase_if(ports, [](const ResourcePort& p) { return p.port == 9090; });
  controller().apply(state().copyWith({.route = WorkspaceRoute::notes, .resourcePorts = makeSharedList(std::move(ports))}));
  QCoreApplication::processEvents();
  EXPECT_EQ(page(), nullptr);
  // Clears whatever the bar showed so far, so that an empty bar at the end says something about
  // the two answers.
  shell().hideMessageBar();

  // The callbacks run with the page already gone, so they must not rely on it. The deletion still
  // reaches the controller, whereas the missing 9090 has no place left to report to.
  prompts->held[0](true);
  prompts->held[1](true);
  // The first still deletes; the refusal of the second shows nowhere.
  EXPECT_EQ(portCount(), 5u);
  // Of seven ports, 9090 was removed by the test and 8080 by the first answer. Looking for 8080
  // makes sure the count of five did not come about some other way.
  EXPECT_FALSE(std::any_of(state().resourcePorts->begin(), state().resourcePorts->end(),
                           [](const ResourcePort& p) { return p.port == 8080; }));
  EXPECT_EQ(shell().visibleMessageBarText(), QString());
  EXPECT_EQ(shell().visiblePlanMessage(), QString());
}

TEST_F(ResourcesRouteTest, ThePortAllocationDialog) {
  open(inventory().copyWith({.resourceManagementSection = QStringLiteral("portPlans")}));
  // From a plan row: only that namespace's hosts, the first preselected.
  prompts->menuAnswers = {QStringLiteral("allocate")};
  clickRowAction(0);
  auto* dialog = prompts->last<ResourcePortAllocationDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), QStringLiteral("分配端口"));
  EXPECT_EQ(dialog->planField()->currentText(), QStringLiteral("prod · KZQ 服务端口 · 10100-10199"));
  EXPECT_EQ(dialog->planField()->itemText(0), QStringLiteral("不使用端口规划，直接指定端口"));
  QStringList hosts;
  for (int i = 0; i < dialog->hostField()->count(); ++i) hosts << dialog->hostField()->itemText(i);
  // The choice keeps the stored order b, B, a, unlike the table, which sorts by name. Host d is
  // missing because it lies in dev.
  EXPECT_EQ(hosts, (QStringList{"b", "B", "a"}));
  EXPECT_EQ(dialog->hostId(), QStringLiteral("host-b"));
  EXPECT_EQ(dialog->portField()->placeholderText(), QStringLiteral("留空则按规划自动分配，例如 10108"));
  EXPECT_EQ(dialog->rangeText(), QStringLiteral("规划范围：10100-10199"));
  EXPECT_TRUE(dialog->strategyShown());
  // Picks host a and the random strategy, so that the steps below can tell a kept choice from a
  // default one.
  dialog->chooseHost(2);
  dialog->chooseStrategy(1);

  // Typing a port hides the strategy; clearing brings back the choice.
  dialog->portField()->setText("10150");
  EXPECT_FALSE(dialog->strategyShown());
  dialog->portField()->clear();
  EXPECT_TRUE(dialog->strategyShown());
  // Hiding the field did not reset it; the random strategy chosen above is back.
  EXPECT_EQ(dialog->strategyField()->currentText(), QStringLiteral("随机分配"));

  // No plan: every host, the first of the whole list preselected.
  dialog->choosePlan(0);
  EXPECT_EQ(dialog->hostField()->count(), 4);
  // Host a would still be allowed, but changing the plan starts over with the first host of the
  // new list.
  EXPECT_EQ(dialog->hostId(), QStringLiteral("host-b"));
  EXPECT_EQ(dialog->portField()->placeholderText(), QStringLiteral("未选择规划时必须填写，例如 8080"));
  // A strategy picks a number out of a plan; with no plan there is nothing to pick from, and no
  // range to show.
  EXPECT_FALSE(dialog->strategyShown());
  EXPECT_EQ(dialog->rangeText(), QString());

  // "80a": the message, nothing allocated.
  dialog->portField()->setText("80a");
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  // Text that is no number is caught in the dialog with its own wording, and all seven ports are
  // still the only ones.
  EXPECT_EQ(dialog->messageBarText(), QStringLiteral("请输入有效的端口号。"));
  EXPECT_EQ(portCount(), 7u);
  // No plan and no port: the engine's refusal, the dialog stays.
  dialog->portField()->clear();
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  EXPECT_EQ(dialog->messageBarText(), QStringLiteral("未选择端口规划时，请指定端口。"));
  EXPECT_TRUE(dialog->isVisible());
  // After a refusal the dialog has to leave its busy state, or the next attempt could not start.
  EXPECT_FALSE(dialog->busy());

  // Enter twice: one allocation; while it is applied the dialog is busy and
  // a second submit starts nothing.
  dialog->portField()->setText(" 8081 ");
  // The blanks around 8081 are typed on purpose and must not reach the record. The list collects
  // the label once per state change, which makes it a counter of allocations as well.
  QStringList labelsDuringApply;
  const auto connection = QObject::connect(&controller(), &WorkspaceController::changed, [&] {
    if (!dialog) return;
    labelsDuringApply << dialog->saveButton()->text();
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    // Runs inside the change that the first submit caused, the narrowest moment for a double
    // submit. If the busy guard let it through, another change would follow and the label list
    // would grow.
    dialog->submit();
  });
  // The first Enter closes the dialog and may destroy it, so further access goes through a guarded
  // pointer.
  QPointer<ResourcePortAllocationDialog> watched(dialog);
  QTest::keyClick(dialog->portField(), Qt::Key_Return);
  if (watched) QTest::keyClick(watched->portField(), Qt::Key_Return);
  // The callback refers to local variables and to the dialog, so it must not outlive this part of
  // the test.
  QObject::disconnect(connection);
  EXPECT_EQ(labelsDuringApply, QStringList{"分配中…"});
  EXPECT_EQ(portCount(), 8u);
  EXPECT_EQ(state().resourcePorts->back().port, 8081);
  EXPECT_EQ(state().resourcePorts->back().hostId, QStringLiteral("host-b"));
  // A typed number is recorded as "specified", whatever strategy had been chosen before.
  EXPECT_EQ(state().resourcePorts->back().allocationStrategy, QStringLiteral("specified"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(!watched || !watched->isVisible());
  EXPECT_EQ(shell().visibleMessageBarText(), QStringLiteral("已分配端口 8081"));

  // A plan whose namespace has no host: "分配" does nothing.
  controller().apply(state().copyWith({.resourcePortPlans = makeSharedList<ResourcePortPlan>(
                                           {{"plan-e", "empty", "E", 1, 9, "TCP", "", "", ""}})}));
  // Opened through the page with the plan itself, without going through a row. No host lies in the
  // namespace "empty", so the host list has no entry.
  session()->page()->showPortAllocationDialog(state().resourcePortPlans->front());
  auto* lonely = prompts->last<ResourcePortAllocationDialog>();
  ASSERT_NE(lonely, nullptr);
  EXPECT_EQ(lonely->hostField()->count(), 0);
  QTest::mouseClick(lonely->saveButton(), Qt::LeftButton);
  // Nothing is reported and nothing is allocated: without a host the dialog does not even ask the
  // engine.
  EXPECT_EQ(lonely->messageBarText(), QString());
  EXPECT_EQ(portCount(), 8u);
  EXPECT_EQ(shell().visiblePlanMessage(), QString());
}

TEST_F(ResourcesRouteTest, TheRedisAllocationDialog) {
  open(inventory().copyWith({.resourceManagementSection = QStringLiteral("redisDatabaseUsages")}));
  QTest::mouseClick(toolbarButton("申请Redis DB"), Qt::LeftButton);
  auto* dialog = prompts->last<ResourceRedisDatabaseAllocationDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), QStringLiteral("从规划分配Redis DB"));
  EXPECT_EQ(dialog->planId(), QStringLiteral("rplan-1"));
  EXPECT_EQ(dialog->planField()->itemText(0), QStringLiteral("a · cache · DB 0-15"));
  // The plan of the unknown host is missing from the table but can be chosen here, with a
  // placeholder for the host's name.
  EXPECT_EQ(dialog->planField()->itemText(1), QStringLiteral("已删除主机 · orphan · DB 0-3"));
  EXPECT_EQ(dialog->hostLine(), QStringLiteral("绑定主机：a"));
  // The example in the hint is the first number of the chosen plan.
  EXPECT_EQ(dialog->numberField()->placeholderText(), QStringLiteral("留空则按规划自动分配，例如 0"));

  dialog->numberField()->setText("x1");
  QTest::keyClick(dialog->numberField(), Qt::Key_Return);
  // "x1" is turned away before the engine is asked; the dialog stays open for the next steps.
  EXPECT_EQ(dialog->messageBarText(), QStringLiteral("请输入有效的 DB 编号。"));
  dialog->choosePlan(1);
  EXPECT_EQ(dialog->hostLine(), QStringLiteral("绑定主机：已删除主机"));
  dialog->numberField()->clear();
  QTest::keyClick(dialog->numberField(), Qt::Key_Return);
  // With the number left blank the request does reach the engine, which refuses because the plan's
  // host does not exist.
  EXPECT_EQ(dialog->messageBarText(), QStringLiteral("规划关联的主机不存在。"));
  dialog->choosePlan(0);
  QTest::keyClick(dialog->numberField(), Qt::Key_Return);
  ASSERT_EQ(state().resourceRedisDatabaseUsages->size(), 4u);
  // DB 0 is held by u1, so the next number in the plan, 1, is given. The count goes from three
  // usages to four.
  EXPECT_EQ(state().resourceRedisDatabaseUsages->back().database, 1);
  EXPECT_EQ(shell().visibleMessageBarText(), QStringLiteral("已分配 Redis DB 1"));

  // A plan that vanished while the dialog was open: the engine's answer.
  session()->page()->showRedisDatabaseAllocationDialog(std::nullopt);
  auto* second = prompts->last<ResourceRedisDatabaseAllocationDialog>();
  controller().apply(state().copyWith({.resourceRedisDatabasePlans = makeSharedList<ResourceRedisDatabasePlan>()}));
  // The dialog still shows the plan it was opened with. Submitting must look at the current state
  // and refuse, instead of allocating from its old copy.
  second->submit();
  EXPECT_EQ(second->messageBarText(), QStringLiteral("请选择有效的 Redis DB 规划。"));
  EXPECT_EQ(shell().visiblePlanMessage(), QString());
}

TEST_F(ResourcesRouteTest, EditDialogsValidateOnSaveAndHandTheRecordToTheAction) {
  open(inventory().copyWith({.resourceManagementSection = QStringLiteral("ports")}));
  struct PortCase {
    const char* text;
    std::optional<std::int64_t> saved;
  };
  // An empty value means that the save is refused. "0x50" is hexadecimal for 80, and the last text
  // is too long for a 64-bit integer.
  const std::vector<PortCase> cases{{" 8080 ", 8080}, {"+80", 80},  {"0x50", 80},
                                    {"65536", {}},    {"0", {}},    {"80a", {}},
                                    {"12345678901234567890", {}}};
  for (const PortCase& c : cases) {
    // Starts each row from the same seven ports, so a port saved by one row can neither clash with
    // the next nor disturb the count.
    setControllerState(controller(), inventory().copyWith({.resourceManagementSection = QStringLiteral("ports")}));
    QTest::mouseClick(toolbarButton("手工登记端口"), Qt::LeftButton);
    auto* dialog = prompts->last<ResourcePortEditDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("新建端口"));
    // The first host of the stored list is preselected. 8080 is already registered on host a, but
    // here it goes to host b and is free.
    EXPECT_EQ(dialog->hostField()->currentText(), QStringLiteral("prod · b"));
    dialog->portField()->setText(QString::fromUtf8(c.text));
    QTest::keyClick(dialog->portField(), Qt::Key_Return);
    if (c.saved) {
      EXPECT_EQ(state().resourcePorts->back().port, *c.saved) << c.text;
      EXPECT_EQ(state().resourcePorts->back().hostId, QStringLiteral("host-b"));
      EXPECT_TRUE(state().resourcePorts->back().id.startsWith("resource-port-"));
    } else {
      // An invalid number is reported at the field itself, not in the message bar, and nothing is
      // stored.
      EXPECT_EQ(dialog->portMessage(), QStringLiteral("请输入 1-65535")) << c.text;
      EXPECT_EQ(portCount(), 7u) << c.text;
      dialog->close();
    }
  }
  // An action's refusal shows in the dialog's own bar and keeps the input.
  QTest::mouseClick(toolbarButton("手工登记端口"), Qt::LeftButton);
  auto* twice = prompts->last<ResourcePortEditDialog>();
  twice->portField()->setText("10101");  // already on host b
  // The number is valid as such, so it passes the field check and is refused by the action,
  // because p2 holds 10101 on host b.
  twice->submit();
  EXPECT_EQ(twice->messageBarText(), QStringLiteral("该主机上的 10101 已登记。"));
  EXPECT_EQ(twice->portField()->text(), QStringLiteral("10101"));
  EXPECT_TRUE(twice->saveButton()->isEnabled());
  EXPECT_EQ(twice->saveButton()->text(), QStringLiteral("保存"));
  // The shell's bar stays empty: a refusal belongs to the dialog that caused it.
  EXPECT_EQ(shell().visibleMessageBarText(), QString());

  // Editing a port keeps its plan tie and drops the carried-over fields.
  ResourcePort carried = state().resourcePorts->front();
  // These two fields are not offered for editing in this dialog; they are filled so that the save
  // can be seen to clear them.
  carried.label = "web";
  carried.softwareName = "nginx";
  controller().apply(state().copyWith({.resourcePorts = makeSharedList<ResourcePort>({carried})}));
  session()->page()->showPortDialog(carried);
  auto* edit = prompts->last<ResourcePortEditDialog>();
  EXPECT_EQ(edit->title(), QStringLiteral("编辑端口"));
  // 10111 lies within the plan's 10100-10199, so the kept plan tie still passes the range check.
  edit->portField()->setText("10111");
  edit->submit();
  EXPECT_EQ(state().resourcePorts->front().port, 10111);
  EXPECT_EQ(state().resourcePorts->front().planId, QStringLiteral("plan-1"));
  EXPECT_EQ(state().resourcePorts->front().label, QString());
  EXPECT_EQ(state().resourcePorts->front().softwareName, QString());

  // Host: aliases cut at commas, full-width commas and line feeds; the
  // saving label shows while the action runs.
  session()->page()->showHostDialog(std::nullopt);
  auto* hostDialog = prompts->last<ResourceHostEditDialog>();
  EXPECT_EQ(hostDialog->title(), QStringLiteral("新建主机"));
  EXPECT_EQ(hostDialog->chosenNamespace(), QStringLiteral("prod"));
  // The name is still blank, so this submit ends at the field message and the dialog remains
  // usable.
  hostDialog->submit();
  EXPECT_EQ(hostDialog->nameMessage(), QStringLiteral("请填写主机显示名"));
  // Blanks at the ends are cut and runs inside shrink to one, giving "web 01".
  hostDialog->nameField()->setText("  web   01 ");
  // The trailing comma yields an empty piece, which must not be stored as an alias.
  hostDialog->aliasesField()->setText(QStringLiteral("a\uFF0Cb\nc,"));
  QStringList saving;
  const auto connection = QObject::connect(&controller(), &WorkspaceController::changed, [&] {
    // Called while the save is being applied, the one moment when the saving label can be seen.
    // The single entry expected below also shows that the state changed once.
    saving << hostDialog->saveButton()->text();
    EXPECT_FALSE(hostDialog->cancelButton()->isEnabled());
  });
  hostDialog->submit();
  QObject::disconnect(connection);
  EXPECT_EQ(saving, QStringList{"保存中…"});
  EXPECT_EQ(state().resourceHosts->back().name, QStringLiteral("web 01"));
  EXPECT_EQ(state().resourceHosts->back().aliases, (QStringList{"a", "b", "c"}));

  // A host whose namespace is managed by nobody: the action refuses.
  controller().apply(state().copyWith({.resourceHosts = makeSharedList<ResourceHost>({host("host-q", "qa", "q")})}));
  session()->page()->showHostDialog(state().resourceHosts->front());
  auto* orphan = prompts->last<ResourceHostEditDialog>();
  EXPECT_EQ(orphan->title(), QStringLiteral("编辑主机"));
  // No entry is selected, so the dialog does not quietly move the host to the first managed
  // namespace; saving is refused until the user chooses.
  EXPECT_EQ(orphan->namespaceField()->currentIndex(), -1);
  orphan->submit();
  EXPECT_EQ(orphan->messageBarText(), QStringLiteral("请选择一个已管理的命名空间。"));

  // Redis plan numbers: 0 is valid, 1024 is not.
  controller().apply(inventory());
  session()->page()->showRedisDatabasePlanDialog(std::nullopt);
  auto* redis = prompts->last<ResourceRedisDatabasePlanEditDialog>();
  EXPECT_EQ(redis->chosenHostId(), QStringLiteral("host-b"));
  redis->nameField()->setText("orders");
  redis->startField()->setText("0");
  // One above the highest database number, so only the last of the three field messages is filled;
  // they come in the order name, start, end.
  redis->endField()->setText("1024");
  redis->submit();
  EXPECT_EQ(redis->fieldMessages(), (QStringList{"", "", "请输入 0-1023"}));
  redis->endField()->setText("7");
  // 0-7 also lies within the plan on host a, but this plan goes to host b, so there is no overlap.
  redis->submit();
  EXPECT_EQ(state().resourceRedisDatabasePlans->back().name, QStringLiteral("orders"));
  EXPECT_EQ(state().resourceRedisDatabasePlans->back().hostId, QStringLiteral("host-b"));

  // A new port plan takes the filter's namespace.
  controller().apply(state().copyWith({.resourceNamespace = QStringLiteral("dev")}));
  session()->page()->showPortPlanDialog(std::nullopt);
  auto* plan = prompts->last<ResourcePortPlanEditDialog>();
  // With the filter on dev the dialog starts there, although prod comes first in the list.
  EXPECT_EQ(plan->chosenNamespace(), QStringLiteral("dev"));
  plan->submit();
  // All blank fields are reported by one submit, not one after another.
  EXPECT_EQ(plan->fieldMessages(), (QStringList{"请填写规划名称", "请输入 1-65535", "请输入 1-65535"}));
  EXPECT_EQ(shell().visiblePlanMessage(), QString());
}

TEST_F(ResourcesRouteTest, ThePaneChoosesFilterAndSectionAndOpensTheManager) {
  // One namespace bears the very name that the filter uses for "no restriction", to pin down how
  // the two get on with each other.
  open(inventory().copyWith({.resourceNamespaces = makeSharedList<ResourceNamespace>(
                                 {{"ns-prod", "prod", "", ""}, {"ns-all", "全部", "", ""}})}));
  QStringList labels;
  for (ResourceSectionItem* item : pane()->sectionItems()) labels << item->text();
  EXPECT_EQ(labels, (QStringList{"主机管理", "端口规划", "Redis DB规划", "端口使用", "Redis DB使用"}));
  EXPECT_TRUE(pane()->sectionItems().front()->isSelected());
  EXPECT_EQ(ResourceSectionItem::kHighlightMs, 120);
  EXPECT_EQ(pane()->namespaceButton()->toolTip(), QStringLiteral("命名空间管理"));
  // The complete text is kept in a property, because the visible text depends on the button's
  // width.
  EXPECT_EQ(pane()->namespaceButton()->property("filterText").toString(), QStringLiteral("全部命名空间"));
  // The face is cut to the button's own width, once it is laid out.
  shell().resize(1280, 720);
  shell().show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(pane()->namespaceButton()->text().contains(QStringLiteral("全部命名空间")))
      << pane()->namespaceButton()->text().toStdString();

  // The menu: "全部命名空间" ticked, and so is a namespace named "全部".
  prompts->menuAnswers = {QStringLiteral("namespace:prod")};
  QTest::mouseClick(pane()->namespaceButton(), Qt::LeftButton);
  ASSERT_EQ(prompts->menus.size(), 1u);
  EXPECT_EQ(prompts->menuLabels(0), (QStringList{"全部命名空间", "prod", "全部", "—", "管理命名空间…"}));
  std::vector<bool> ticks;
  for (const auto& entry : prompts->menus[0]) ticks.push_back(entry.checked);
  // Both the entry for all namespaces and the one named "全部" are ticked: the filter holds a name,
  // and it is the same for both.
  EXPECT_EQ(ticks, (std::vector<bool>{true, false, true, false, false}));
  // The prefix keeps namespace names apart from commands, so a namespace called "manage" would not
  // open the manager.
  EXPECT_EQ(prompts->menus[0][1].value, QStringLiteral("namespace:prod"));
  EXPECT_EQ(prompts->menus[0][4].value, QStringLiteral("manage"));
  EXPECT_EQ(state().resourceNamespace, QStringLiteral("prod"));
  EXPECT_EQ(pane()->namespaceButton()->property("filterText").toString(), QStringLiteral("prod"));
  EXPECT_EQ(column(1), (QStringList{"B", "a", "b"}));

  prompts->menuAnswers = {QStringLiteral("namespace:全部")};
  QTest::mouseClick(pane()->namespaceButton(), Qt::LeftButton);
  // Choosing the namespace named "全部" stores the same value as choosing all of them, so the filter
  // is off again.
  EXPECT_EQ(state().resourceNamespace, QStringLiteral("全部"));

  clickSection("redisDatabasePlans");
  EXPECT_EQ(state().resourceManagementSection, QStringLiteral("redisDatabasePlans"));
  // Index 2 in the pane's order of labels checked above; the mark has left the first item.
  EXPECT_TRUE(pane()->sectionItems()[2]->isSelected());
  EXPECT_FALSE(pane()->sectionItems()[0]->isSelected());

  prompts->menuAnswers = {QStringLiteral("manage")};
  QTest::mouseClick(pane()->namespaceButton(), Qt::LeftButton);
  EXPECT_NE(prompts->last<ResourceNamespaceManagerDialog>(), nullptr);
  EXPECT_EQ(shell().visiblePlanMessage(), QString());
}

TEST_F(ResourcesRouteTest, TheNamespaceManager) {
  open(inventory().copyWith({.resourceNamespaces = makeSharedList<ResourceNamespace>(
                                 {{"ns-prod", "prod", "", ""}, {"ns-dev", "dev", "", ""}, {"ns-qa", "qa", "", ""}})}));
  session()->openNamespaceManager(pane());
  auto* manager = prompts->last<ResourceNamespaceManagerDialog>();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->findChild<QWidget*>("resourceNamespaceManagerContent")->size(), QSize(560, 410));
  EXPECT_EQ(manager->cardTitles(), (QStringList{"prod", "dev", "qa"}));
  // prod holds b, B and a, dev holds d, and the added qa holds none.
  EXPECT_EQ(manager->cardSubtitles(), (QStringList{"3 台主机", "1 台主机", "0 台主机"}));

  // Blank Enter: nothing; two Enters: one namespace, the field cleared.
  manager->newNameField()->setText("   ");
  QTest::keyClick(manager->newNameField(), Qt::Key_Return);
  EXPECT_EQ(state().resourceNamespaces->size(), 3u);
  manager->newNameField()->setText("staging");
  QTest::keyClick(manager->newNameField(), Qt::Key_Return);
  // The first Enter created the namespace and cleared the field, so the second one finds it blank
  // and creates nothing.
  QTest::keyClick(manager->newNameField(), Qt::Key_Return);
  EXPECT_EQ(manager->cardTitles(), (QStringList{"prod", "dev", "qa", "staging"}));
  EXPECT_EQ(manager->newNameField()->text(), QString());
  // The filter moves to the new namespace at once.
  EXPECT_EQ(state().resourceNamespace, QStringLiteral("staging"));
  // A taken name: the refusal, the text kept.
  manager->newNameField()->setText("PROD");
  QTest::mouseClick(manager->createButton(), Qt::LeftButton);
  // The name differs from "prod" in case alone and counts as taken. This dialog reports in the
  // shell's bar, and the typed text stays for correction.
  EXPECT_EQ(shell().visibleMessageBarText(), QStringLiteral("命名空间名称已存在。"));
  EXPECT_EQ(manager->newNameField()->text(), QStringLiteral("PROD"));

  // Deleting a namespace with hosts: the refusal, no confirmation.
  prompts->menuAnswers = {QStringLiteral("delete")};
  manager->openCardMenu(0);
  EXPECT_EQ(prompts->menuLabels(prompts->menus.size() - 1), (QStringList{"重命名", "删除"}));
  EXPECT_EQ(shell().visibleMessageBarText(), QStringLiteral("“prod”下仍有 3 台主机，请先移动或删除主机。"));
  // No confirmation has been asked in this test so far; the hosts are checked before any question.
  EXPECT_TRUE(prompts->confirms.empty());
  // An empty one: confirmed, then gone.
  prompts->menuAnswers = {QStringLiteral("delete")};
  prompts->confirmAnswers = {true};
  // Card 3 is "staging", which has no host and may go.
  manager->openCardMenu(3);
  EXPECT_EQ(prompts->confirms.back(), (std::pair<QString, QString>{"删除命名空间？", "将删除空命名空间「staging」。"}));
  EXPECT_EQ(manager->cardTitles(), (QStringList{"prod", "dev", "qa"}));

  // Dragging the first of three below the third reports (0, 3); the last
  // dragged above the first comes back.
  dragCard(manager, 0, 3);
  // Place 3 counts the dragged card too, so once prod has been taken out it ends at index 2, the
  // last of three.
  EXPECT_EQ(manager->cardTitles(), (QStringList{"dev", "qa", "prod"}));
  dragCard(manager, 2, 0);
  EXPECT_EQ(manager->cardTitles(), (QStringList{"prod", "dev", "qa"}));

  // Renaming with the unchanged name still runs the update.
  const void* before = state().resourceNamespaces.get();
  prompts->menuAnswers = {QStringLiteral("edit")};
  prompts->nameAnswers = {QStringLiteral("dev")};
  manager->openCardMenu(1);
  EXPECT_EQ(prompts->namesAsked.back(), QStringLiteral("dev"));
  // The addresses are compared, not followed: another list object means that the update ran
  // although the name is the same. The filled date confirms it.
  EXPECT_NE(state().resourceNamespaces.get(), before);
  EXPECT_FALSE(state().resourceNamespaces->at(1).updatedAt.isEmpty());
  // A rename follows into hosts.
  prompts->menuAnswers = {QStringLiteral("edit")};
  prompts->nameAnswers = {QStringLiteral("Production")};
  manager->openCardMenu(0);
  EXPECT_EQ(manager->cardTitles(), (QStringList{"Production", "dev", "qa"}));
  // Hosts hold the name of their namespace, so a rename has to rewrite them as well, or they would
  // be left with a namespace that nobody manages.
  EXPECT_EQ(state().resourceHosts->front().namespace_, QStringLiteral("Production"));
  QTest::mouseClick(manager->doneButton(), Qt::LeftButton);
  EXPECT_FALSE(manager->isVisible());
  EXPECT_EQ(shell().visiblePlanMessage(), QString());
}

// The gesture on a real data root: resources.json holds the order the drop
// gave. A drag that starts beside the handle, and a drop where the card
// already lies, move nothing.
TEST_F(ResourcesRouteTest, DraggingANamespaceByItsHandleReordersResourcesJson) {
  // Local to the test and therefore gone before TearDown runs, which is why the harness has to be
  // closed inside the body, at its end.
  TempDir dir;
  const QString root = dir.path();
  // The storage profile in the state and the gateway name the same root, so what the controller
  // persists is found where the test reads it.
  open(inventory().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root),
                             .resourceNamespaces = makeSharedList<ResourceNamespace>(
                                 {{"ns-prod", "prod", "", ""}, {"ns-dev", "dev", "", ""}, {"ns-qa", "qa", "", ""}})}),
       std::make_shared<StoreStateGateway>(root));
  shell().show();
  session()->openNamespaceManager(pane());
  auto* manager = prompts->last<ResourceNamespaceManagerDialog>();
  ASSERT_NE(manager, nullptr);
  auto storedOrder = [&] {
    // Saving runs in the background; reading without waiting could find the order from before the
    // drop. The empty fallback makes sure that the names come from the file.
    controller().persistChain().waitForFinished();
    QStringList names;
    for (const ResourceNamespace& entry : ResourcesModuleStorage::read(root, {}).namespaces) names << entry.name;
    return names;
  };

  dragCard(manager, 0, 3);
  EXPECT_EQ(manager->cardTitles(), (QStringList{"dev", "qa", "prod"}));
  EXPECT_EQ(storedOrder(), (QStringList{"dev", "qa", "prod"}));
  dragCard(manager, 2, 1);
  // From dev, qa, prod the card at index 2 goes to place 1, in front of qa.
  EXPECT_EQ(storedOrder(), (QStringList{"dev", "prod", "qa"}));

  // Dropped in its own place: the order and the state stay.
  const void* before = state().resourceNamespaces.get();
  // Place 2 is the gap right behind card 1, which is where the card already lies. The same list
  // object must still be in the state, so no update was made for it.
  dragCard(manager, 1, 2);
  EXPECT_EQ(state().resourceNamespaces.get(), before);
  // Pressed on the title, not the handle: no drag.
  ResourceNamespaceCardList* list = manager->cards();
  auto* title = list->itemWidget(list->item(0))->findChild<QLabel*>("resourceNamespaceCardTitle");
  // A point inside or below the last card's area, far enough from the title for the movement to
  // count as a drag if the title could start one.
  const QPoint below = list->itemWidget(list->item(2))->mapToGlobal(QPoint(10, 80));
  QTest::mousePress(title, Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseMove(title, title->mapFromGlobal(below));
  QTest::mouseRelease(title, Qt::LeftButton, {}, title->mapFromGlobal(below));
  QCoreApplication::processEvents();
  EXPECT_FALSE(list->dropMarker()->isVisible());
  EXPECT_EQ(manager->cardTitles(), (QStringList{"dev", "prod", "qa"}));
  // Waits for pending saves once more, so a reorder caused by the title gesture would have reached
  // the file by now.
  EXPECT_EQ(storedOrder(), (QStringList{"dev", "prod", "qa"}));
  // The shell stores its last files on the way out: while the root is there.
  harness.reset();
}

TEST(ResourcePromptsDesktop, TheConfirmationIsAnsweredOnlyByItsButtons) {
  QWidget parent;
  std::vector<bool> answers;
  // Calls the real builder instead of the scripted prompts, since the keyboard behaviour of the
  // dialog itself is under test.
  QDialog* dialog = DesktopResourcePrompts::buildConfirmDialog(&parent, QStringLiteral("删除主机？"), QStringLiteral("m"),
                                                               [&](bool yes) { answers.push_back(yes); });
  QPointer<QDialog> guard(dialog);
  dialog->show();
  QTest::keyClick(dialog, Qt::Key_Return);
  QTest::keyClick(dialog->findChild<QPushButton*>("resourceConfirmYes"), Qt::Key_Return);
  // Return has been sent to the dialog and to the confirming button itself, and neither may
  // answer: a stray Enter must not delete anything.
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(dialog->findChild<QPushButton*>("resourceConfirmYes")->text(), QStringLiteral("确认删除"));
  EXPECT_EQ(dialog->findChild<QPushButton*>("resourceConfirmNo")->text(), QStringLiteral("取消"));
  QTest::mouseClick(dialog->findChild<QPushButton*>("resourceConfirmYes"), Qt::LeftButton);
  // The click gives exactly one answer.
  EXPECT_EQ(answers, std::vector<bool>{true});

  std::vector<std::optional<QString>> names;
  QDialog* rename = DesktopResourcePrompts::buildNamespaceNameDialog(&parent, QStringLiteral("prod"),
                                                                     [&](std::optional<QString> name) { names.push_back(name); });
  rename->show();
  auto* field = rename->findChild<QLineEdit*>("resourceNamespaceNameField");
  field->setText(QStringLiteral(" Prod "));
  // Here Enter does submit, in contrast to the confirmation above, because a name has been typed
  // on purpose.
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_EQ(names.size(), 1u);
  // The text is handed on as typed, blanks and case included; tidying it is left to the receiver.
  EXPECT_EQ(names[0], QStringLiteral(" Prod "));
}
