/*
 * Shows one section of the resource records at a time as a toolbar plus a table or an empty state,
 * and starts the create, edit, allocate, delete and release flows on them. syncWithState compares
 * the state with the last one drawn and, on a difference, refreshes the table, and the toolbar too
 * if the section changed. Clicks enter through the toolbar buttons or runRowAction, which finds
 * the clicked record again in the current state. Menus, dialogs and confirmations go through the
 * session's prompts, and their answers may arrive after the page has gone, so the callbacks hold
 * guarded pointers. Changes are made through the session's actions and appear here with the next
 * syncWithState.
 */
#include "features/resources/presentation/resource_page.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "features/resources/domain/resource_rules.h"
#include "features/resources/presentation/resource_allocation_dialogs.h"
#include "features/resources/presentation/resource_dialog.h"
#include "features/resources/presentation/resource_edit_dialogs.h"
#include "features/resources/presentation/resource_pane.h"
#include "features/resources/presentation/resource_prompts.h"
#include "features/resources/presentation/resource_table_view.h"
#include "features/resources/presentation/resources_module.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"
#include "workspace/workspace_controller.h"

namespace texts = resource_page_texts;

namespace {

// Finds the record a table row stands for. The remembered index is tried first and accepted only
// if the id matches; otherwise the list is searched by id. Say a row holds index 2 and the list
// has since lost its first item: the record now sits at index 1, slot 2 fails the test and the
// loop finds it. The result is a copy, so it outlives the list, and nullopt means the record is
// gone.
template <class T>
std::optional<T> recordAt(const std::vector<T>& list, const ResourceTableRow& row) {
  // The bounds test must come first: after deletions the remembered index can lie past the end of
  // the list.
  if (row.index < list.size() && list[row.index].id == row.id) return list[row.index];
  for (const T& item : list) {
    if (item.id == row.id) return item;
  }
  return std::nullopt;
}

}  // namespace

// Creates the widgets once; later syncs only change their content. No data is read here, and the
// toolbar stays without buttons until the first syncWithState, because toolbarSection_ is still
// unset.
ResourcePageContent::ResourcePageContent(ResourcesRouteSession& session, LayoutMode layout, QWidget* parent)
    : QWidget(parent), session_(session), layout_(layout) {
  setObjectName(QStringLiteral("ResourcePageContent"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 20);
  outer->setSpacing(14);

  toolbar_ = new QWidget(this);
  toolbar_->setObjectName(QStringLiteral("resourceToolbar"));
  toolbarLayout_ = new FlowLayout(toolbar_, 10);
  outer->addWidget(toolbar_);

  stack_ = new QStackedWidget(this);
  outer->addWidget(stack_, 1);

  empty_ = new QWidget(stack_);
  empty_->setObjectName(QStringLiteral("resourceEmptyState"));
  auto* emptyLayout = new QVBoxLayout(empty_);
  // This stretch and the one after the hint share the spare height, which keeps the icon and the
  // two texts in the vertical middle.
  emptyLayout->addStretch();
  auto* icon = new QLabel(QStringLiteral("▦"), empty_);
  icon->setAlignment(Qt::AlignCenter);
  QFont iconFont = icon->font();
  iconFont.setPixelSize(40);
  icon->setFont(iconFont);
  icon->setStyleSheet(QStringLiteral("color:#9AA5B1;"));
  emptyLayout->addWidget(icon);
  emptyTitle_ = new QLabel(empty_);
  emptyTitle_->setObjectName(QStringLiteral("resourceEmptyTitle"));
  emptyTitle_->setAlignment(Qt::AlignCenter);
  emptyTitle_->setProperty("cardTitle", true);
  emptyLayout->addWidget(emptyTitle_);
  emptyHint_ = mutedLabel(QString(), empty_);
  emptyHint_->setObjectName(QStringLiteral("resourceEmptyHint"));
  emptyHint_->setAlignment(Qt::AlignCenter);
  emptyHint_->setMaximumWidth(430);
  // With an alignment the layout gives the label its preferred width instead of the full row, so
  // it stays centred within its 430 pixel limit.
  emptyLayout->addWidget(emptyHint_, 0, Qt::AlignHCenter);
  emptyLayout->addStretch();
  stack_->addWidget(empty_);

  auto* card = new QFrame(stack_);
  card->setObjectName(QStringLiteral("managementTable"));
  markAsCard(card);
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(1, 1, 1, 1);
  table_ = new ResourceTableView(card);
  cardLayout->addWidget(table_);
  card_ = card;
  stack_->addWidget(card_);
  // The table reports only a row number and a position; finding the record and choosing the flow
  // is left to runRowAction.
  connect(table_, &ResourceTableView::rowActionRequested, this, &ResourcePageContent::runRowAction);
}

// Builds the value that decides whether a redraw is needed. It takes the addresses of the lists,
// not their contents, so the comparison costs the same however long they are. A list that
// buildResourceTable reads has to be in here, or a change to that list alone would leave the old
// table on screen.
ResourcePageContent::ShownKey ResourcePageContent::keyOf(const WorkspaceState& state) {
  ShownKey key;
  // The length has to agree with ShownKey::lists, because the copy below writes as many entries as
  // this array has, without a bounds check.
  const void* lists[8] = {state.resourceNamespaces.get(),          state.resourceHosts.get(),
                          state.resources.get(),                   state.resourcePorts.get(),
                          state.resourcePortPlans.get(),           state.resourceRedisDatabasePlans.get(),
                          state.resourceRedisDatabaseUsages.get(), state.resourceTopologyPositions.get()};
  std::copy(std::begin(lists), std::end(lists), std::begin(key.lists));
  key.filter = state.resourceNamespace;
  key.section = state.resourceManagementSection;
  return key;
}

void ResourcePageContent::syncWithState(const WorkspaceState& state) {
  // The lists are immutable values: the same lists, filter and section
  // show the same page, so redraws of other changes cost nothing here.
  const ShownKey key = keyOf(state);
  // shown_ is unset before the first call, so that call gets past this test and draws.
  if (shown_ && *shown_ == key) return;
  shown_ = key;
  // Must be set before the toolbar and the table are built, as both depend on it; runRowAction
  // later uses the same value to tell what kind of record a row is.
  section_ = activeManagementSection(state.resourceManagementSection);
  // The buttons depend on the section alone, so a change of data or filter keeps the existing
  // ones, along with any keyboard focus on them.
  if (toolbarSection_ != section_) rebuildToolbar();
  ResourceTable table = buildResourceTable(state, section_);
  emptyTitle_->setText(table.emptyTitle);
  emptyHint_->setText(table.emptyHint);
  // Read before the table is moved into the view, after which its rows can no longer be relied on
  // here.
  const bool empty = table.rows.empty();
  table_->showTable(std::move(table));
  stack_->setCurrentWidget(empty ? empty_ : card_);
}

// Asks the stack itself, so no separate flag can drift from what is on screen. It is also true
// before the first sync, since a stacked widget starts on the first page added, which is empty_.
bool ResourcePageContent::showsEmptyState() const { return stack_->currentWidget() == empty_; }
QString ResourcePageContent::emptyTitle() const { return emptyTitle_->text(); }
QString ResourcePageContent::emptyHint() const { return emptyHint_->text(); }

// Walks the layout instead of the children of toolbar_: replaced buttons remain children until
// their delayed deletion, but have already left the layout.
QList<QPushButton*> ResourcePageContent::toolbarButtons() const {
  QList<QPushButton*> buttons;
  for (int i = 0; i < toolbarLayout_->count(); ++i) {
    if (auto* button = qobject_cast<QPushButton*>(toolbarLayout_->itemAt(i)->widget())) buttons << button;
  }
  return buttons;
}

// Empties the toolbar and fills it for section_. Recording the section in toolbarSection_ is what
// stops syncWithState from rebuilding again until the section changes.
void ResourcePageContent::rebuildToolbar() {
  toolbarSection_ = section_;
  while (QLayoutItem* item = toolbarLayout_->takeAt(0)) {
    // The layout item does not own its widget, so both must be released. The button goes through
    // deleteLater because it may still be handling the click that led here.
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  // Adds one button. The filled style marks the main action of a section and gets a white glyph; a
  // plain button gets a blue one. With the page as context object, the connection ends when the
  // page is destroyed.
  auto add = [this](const QString& name, const QString& label, const QString& glyph, bool filled, auto onClick) {
    auto* button = new QPushButton(label, toolbar_);
    button->setObjectName(name);
    button->setProperty("filled", filled);
    button->setIcon(resourceGlyphIcon(glyph, filled ? QColor(Qt::white) : QColor(0x2D, 0x68, 0xC4)));
    button->setCursor(Qt::PointingHandCursor);
    // Buttons that create take no focus from a click (Tab still reaches them).
    button->setFocusPolicy(Qt::TabFocus);
    connect(button, &QPushButton::clicked, this, onClick);
    toolbarLayout_->addWidget(button);
  };
  const QString addGlyph = QStringLiteral("+");
  const QString wandGlyph = QStringLiteral("✦");
  // The empty braces passed to the openers are empty optionals: no existing record to edit, or no
  // plan chosen in advance. Row menus call the same openers with a record.
  switch (section_) {
    case ResourceManagementSection::hosts:
      add(QStringLiteral("createHostButton"), QStringLiteral("新建主机"), addGlyph, true, [this] { showHostDialog({}); });
      break;
    case ResourceManagementSection::ports:
      add(QStringLiteral("createPortButton"), QStringLiteral("手工登记端口"), addGlyph, false,
          [this] { showPortDialog({}); });
      add(QStringLiteral("allocatePortButton"), QStringLiteral("申请端口"), wandGlyph, true,
          [this] { showPortAllocationDialog({}); });
      break;
    case ResourceManagementSection::portPlans:
      add(QStringLiteral("createPortPlanButton"), QStringLiteral("新建端口规划"), addGlyph, true,
          [this] { showPortPlanDialog({}); });
      break;
    case ResourceManagementSection::redisDatabasePlans:
      add(QStringLiteral("createRedisPlanButton"), QStringLiteral("新建Redis DB规划"), addGlyph, true,
          [this] { showRedisDatabasePlanDialog({}); });
      break;
    // Usages come only from an allocation here, so unlike ports there is no button for entering
    // one by hand.
    case ResourceManagementSection::redisDatabaseUsages:
      add(QStringLiteral("allocateRedisButton"), QStringLiteral("申请Redis DB"), wandGlyph, true,
          [this] { showRedisDatabaseAllocationDialog({}); });
      break;
  }
}

QWidget* ResourcePageContent::dialogParent() const {
  // Owned by the shell: a dialog never outlives the session whose actions
  // it calls.
  return session_.shell().widget();
}

// isVisibleTo asks whether the page would be visible if the shell's widget were, so a minimised or
// hidden window does not make the page count as left.
bool ResourcePageContent::stillShown() const {
  // The shell keeps the pages of routes it has shown; only the current
  // route's page counts as shown.
  return session_.shell().isMounted() && isVisibleTo(session_.shell().widget());
}

void ResourcePageContent::showMessage(const QString& text) { session_.showMessage(text); }

std::function<void(bool)> ResourcePageContent::afterConfirm(
    std::function<std::optional<QString>(WorkspaceControllerResources&)> action) {
  // The action runs once confirmed even when the page has gone meanwhile
  // (the session lives as long as the shell); its refusal shows only while
  // this page is still shown.
  QPointer<ResourcePageContent> self(this);
  // Guarded separately from the page, because the two can end at different times: without the
  // session nothing can run, without the page only the message is dropped.
  QPointer<ResourcesRouteSession> session(&session_);
  return [self, session, action = std::move(action)](bool yes) {
    if (!yes || !session) return;
    // A returned text is the refusal to show; nullopt means there is nothing to report. The page
    // does not redraw here, since the changed state reaches it through syncWithState.
    const std::optional<QString> error = action(session->actions());
    if (error && self && self->stillShown()) self->showMessage(*error);
  };
}

// --- openers ---

void ResourcePageContent::showHostDialog(const std::optional<ResourceHost>& host) {
  const WorkspaceState& state = session_.actions().controller().state();
  // Stops an edit as well as a new host, since both come through this opener.
  if (state.resourceNamespaces->empty()) return showMessage(texts::needNamespaceForHost);
  session_.prompts().showDialog(new ResourceHostEditDialog(session_.shell(), session_.actions(), host, dialogParent()));
}

void ResourcePageContent::showPortDialog(const std::optional<ResourcePort>& port) {
  const WorkspaceState& state = session_.actions().controller().state();
  if (state.resourceHosts->empty()) return showMessage(texts::needHostForPort);
  session_.prompts().showDialog(new ResourcePortEditDialog(session_.shell(), session_.actions(), port, dialogParent()));
}

void ResourcePageContent::showPortPlanDialog(const std::optional<ResourcePortPlan>& plan) {
  // The one opener without a list check: a port plan can be entered while there are no hosts or
  // namespaces.
  session_.prompts().showDialog(new ResourcePortPlanEditDialog(session_.shell(), session_.actions(), plan, dialogParent()));
}

void ResourcePageContent::showRedisDatabasePlanDialog(const std::optional<ResourceRedisDatabasePlan>& plan) {
  const WorkspaceState& state = session_.actions().controller().state();
  if (state.resourceHosts->empty()) return showMessage(texts::needHostForRedisPlan);
  session_.prompts().showDialog(
      new ResourceRedisDatabasePlanEditDialog(session_.shell(), session_.actions(), plan, dialogParent()));
}

void ResourcePageContent::showPortAllocationDialog(const std::optional<ResourcePortPlan>& plan) {
  const WorkspaceState& state = session_.actions().controller().state();
  // Only hosts are required. The plan may be absent, as it is when the toolbar button is used.
  if (state.resourceHosts->empty()) return showMessage(texts::needHostForAllocation);
  session_.prompts().showDialog(
      new ResourcePortAllocationDialog(session_.shell(), session_.actions(), plan, QString(), dialogParent()));
}

void ResourcePageContent::showRedisDatabaseAllocationDialog(const std::optional<ResourceRedisDatabasePlan>& plan) {
  const WorkspaceState& state = session_.actions().controller().state();
  // Here a plan is required to exist even if none was passed in; the hosts are not checked.
  if (state.resourceRedisDatabasePlans->empty()) return showMessage(texts::needRedisPlan);
  session_.prompts().showDialog(
      new ResourceRedisDatabaseAllocationDialog(session_.shell(), session_.actions(), plan, dialogParent()));
}

// --- flows ---

void ResourcePageContent::deleteHost(const ResourceHost& host) {
  const WorkspaceState& state = session_.actions().controller().state();
  // The text is put together before the question is asked, so it describes the host's resources
  // and ports as they are at that moment.
  const QString message = texts::deleteHostMessage(host.name, resourcesFor(state, host.id), portsFor(state, host.id));
  session_.prompts().confirm(dialogParent(), QStringLiteral("删除主机？"), message,
                             afterConfirm([id = host.id](WorkspaceControllerResources& actions) {
                               // Only the id is captured, here and in the flows below, so the
                               // action does not depend on the caller's record still existing when
                               // the answer comes.
                               return actions.deleteHostNow(id);
                             }));
}

void ResourcePageContent::deletePort(const ResourcePort& port) {
  session_.prompts().confirm(dialogParent(), QStringLiteral("删除端口？"), texts::deletePortMessage(port.port),
                             afterConfirm([id = port.id](WorkspaceControllerResources& actions) {
                               return actions.deletePortNow(id);
                             }));
}

void ResourcePageContent::deletePortPlan(const ResourcePortPlan& plan) {
  const WorkspaceState& state = session_.actions().controller().state();
  // Counts over the state's whole port list, whatever the namespace filter. With three ports
  // carrying this plan's id the count is 3, and the flow ends in the message without asking.
  const auto count = std::count_if(state.resourcePorts->begin(), state.resourcePorts->end(),
                                   [&](const ResourcePort& port) { return port.planId == plan.id; });
  if (count > 0) return showMessage(resource_texts::portPlanHasPorts(count));
  session_.prompts().confirm(dialogParent(), QStringLiteral("删除端口规划？"), texts::deletePlanMessage(plan.name),
                             afterConfirm([id = plan.id](WorkspaceControllerResources& actions) {
                               return actions.deletePortPlanNow(id);
                             }));
}

void ResourcePageContent::deleteRedisDatabasePlan(const ResourceRedisDatabasePlan& plan) {
  const WorkspaceState& state = session_.actions().controller().state();
  // The same rule as for port plans, applied to the usages: one usage with this plan's id is
  // enough to refuse.
  const auto count = std::count_if(state.resourceRedisDatabaseUsages->begin(), state.resourceRedisDatabaseUsages->end(),
                                   [&](const ResourceRedisDatabaseUsage& usage) { return usage.planId == plan.id; });
  if (count > 0) return showMessage(resource_texts::redisPlanHasUsages(count));
  session_.prompts().confirm(dialogParent(), QStringLiteral("删除Redis DB规划？"), texts::deletePlanMessage(plan.name),
                             afterConfirm([id = plan.id](WorkspaceControllerResources& actions) {
                               return actions.deleteRedisDatabasePlanNow(id);
                             }));
}

void ResourcePageContent::releaseRedisDatabase(const ResourceRedisDatabaseUsage& usage) {
  // Nothing is checked beforehand; a refusal by the action after a yes is shown through
  // afterConfirm.
  session_.prompts().confirm(dialogParent(), QStringLiteral("释放Redis DB？"), texts::releaseDatabaseMessage(usage.database),
                             afterConfirm([id = usage.id](WorkspaceControllerResources& actions) {
                               return actions.releaseRedisDatabaseNow(id);
                             }));
}

// Turns a click on a table row into a flow for its record. The row number refers to the table as
// drawn, which may lag behind the state, so the record is looked up again through recordAt; if it
// no longer exists the click does nothing.
void ResourcePageContent::runRowAction(int row, const QPoint& globalPos) {
  const ResourceTable& table = table_->tableModel()->table();
  // The negative test has to precede the cast to size_t, which would turn -1 into a huge index.
  if (row < 0 || row >= static_cast<int>(table.rows.size())) return;
  const ResourceTableRow shownRow = table.rows[static_cast<std::size_t>(row)];
  // A copy, where the openers take a reference: it holds on to the lists read below even if the
  // controller moves to a new state while a menu is open.
  const WorkspaceState state = session_.actions().controller().state();
  QPointer<ResourcePageContent> self(this);
  // Shared by four sections. Hosts and ports use it as it is, while the two plan sections put
  // their allocate entry in front of it.
  const std::vector<ResourceMenuEntry> entityMenu{{QStringLiteral("edit"), QStringLiteral("编辑")},
                                                  {QStringLiteral("delete"), QStringLiteral("删除")}};
  switch (section_) {
    case ResourceManagementSection::hosts: {
      const std::optional<ResourceHost> host = recordAt(*state.resourceHosts, shownRow);
      if (!host) return;
      session_.prompts().chooseMenu(table_, entityMenu, globalPos, [self, host](std::optional<QString> value) {
        // An absent value means nothing was chosen. The record was captured by value at the click,
        // so the chosen flow works with the host as it was then.
        if (!self || !value) return;
        if (*value == QLatin1String("edit")) self->showHostDialog(host);
        if (*value == QLatin1String("delete")) self->deleteHost(*host);
      });
      return;
    }
    case ResourceManagementSection::ports: {
      const std::optional<ResourcePort> port = recordAt(*state.resourcePorts, shownRow);
      if (!port) return;
      session_.prompts().chooseMenu(table_, entityMenu, globalPos, [self, port](std::optional<QString> value) {
        if (!self || !value) return;
        if (*value == QLatin1String("edit")) self->showPortDialog(port);
        if (*value == QLatin1String("delete")) self->deletePort(*port);
      });
      return;
    }
    case ResourceManagementSection::portPlans: {
      const std::optional<ResourcePortPlan> plan = recordAt(*state.resourcePortPlans, shownRow);
      if (!plan) return;
      session_.prompts().chooseMenu(
          table_,
          {{QStringLiteral("allocate"), QStringLiteral("分配端口")}, entityMenu[0], entityMenu[1]}, globalPos,
          [self, plan](std::optional<QString> value) {
            if (!self || !value) return;
            // Passes the plan on, so the allocation starts from this row's plan, unlike the
            // toolbar button.
            if (*value == QLatin1String("allocate")) self->showPortAllocationDialog(plan);
            if (*value == QLatin1String("edit")) self->showPortPlanDialog(plan);
            if (*value == QLatin1String("delete")) self->deletePortPlan(*plan);
          });
      return;
    }
    case ResourceManagementSection::redisDatabasePlans: {
      const std::optional<ResourceRedisDatabasePlan> plan = recordAt(*state.resourceRedisDatabasePlans, shownRow);
      if (!plan) return;
      session_.prompts().chooseMenu(
          table_,
          {{QStringLiteral("allocate"), QStringLiteral("分配Redis DB")}, entityMenu[0], entityMenu[1]}, globalPos,
          [self, plan](std::optional<QString> value) {
            if (!self || !value) return;
            if (*value == QLatin1String("allocate")) self->showRedisDatabaseAllocationDialog(plan);
            if (*value == QLatin1String("edit")) self->showRedisDatabasePlanDialog(plan);
            if (*value == QLatin1String("delete")) self->deleteRedisDatabasePlan(*plan);
          });
      return;
    }
    case ResourceManagementSection::redisDatabaseUsages: {
      const std::optional<ResourceRedisDatabaseUsage> usage = recordAt(*state.resourceRedisDatabaseUsages, shownRow);
      // Release is the only action on a usage, so no menu opens and the confirmation comes at
      // once.
      if (usage) releaseRedisDatabase(*usage);
      return;
    }
  }
}
