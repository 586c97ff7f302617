/*
 * Builds the two allocation forms on top of ResourceDialog. Each keeps the chosen ids and the
 * strategy in members, and redraw rebuilds the drop-downs, hints and visible lines from those
 * members and the controller's current state. A user's choice runs a choose method, which changes
 * a member and then calls redraw; typing a number calls redraw directly. submit reads the number
 * field, marks the dialog busy and hands the request to the controller's actions. The answer comes
 * back in a continuation that either shows the refusal or closes the dialog and reports the number
 * on the shell's bar.
 */
#include "features/resources/presentation/resource_allocation_dialogs.h"

#include <QComboBox>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTimer>

#include "core/threads/ui_thread.h"
#include "features/resources/application/workspace_controller_resources.h"
#include "features/resources/domain/resource_form_rules.h"
#include "features/resources/presentation/resource_edit_dialogs.h"
#include "shell/api/shell_context.h"
#include "workspace/workspace_controller.h"

namespace texts = resource_allocation_dialog_texts;

namespace resource_allocation_dialog_texts {
// The text for the window's bar after success: port 8080 gives "已分配端口 8080".
QString portAllocated(std::int64_t port) { return QStringLiteral("已分配端口 ") + QString::number(port); }
QString databaseAllocated(std::int64_t database) {
  return QStringLiteral("已分配 Redis DB ") + QString::number(database);
}
}  // namespace resource_allocation_dialog_texts

namespace {

// The item order is a contract: strategyAt and indexOf work with positions 0 and 1, not with the
// item data, so a new or moved entry means changing both of them too.
QComboBox* strategyCombo(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QStringLiteral("allocationStrategyField"));
  combo->addItem(QStringLiteral("顺序分配"), QStringLiteral("sequential"));
  combo->addItem(QStringLiteral("随机分配"), QStringLiteral("random"));
  return combo;
}

// Position 1 is random; every other index, including the -1 of an empty selection, falls back to
// sequential.
ResourcePortAllocationStrategy strategyAt(int index) {
  return index == 1 ? ResourcePortAllocationStrategy::random : ResourcePortAllocationStrategy::sequential;
}

// The inverse of strategyAt, used by redraw to put the stored strategy back into the drop-down.
int indexOf(ResourcePortAllocationStrategy strategy) { return strategy == ResourcePortAllocationStrategy::random ? 1 : 0; }

// Both ends are printed as they are stored: 10100 and 10199 give "规划范围：10100-10199". Shared by
// port plans and Redis plans.
QString planRangeText(std::int64_t start, std::int64_t end) {
  return QStringLiteral("规划范围：") + QString::number(start) + QLatin1Char('-') + QString::number(end);
}

// A secondary line at nine tenths of the label's own font size, so 10 points become 9. It scales
// the inherited font instead of fixing a size.
QLabel* smallLine(QWidget* parent, const QString& name) {
  auto* line = new QLabel(parent);
  line->setObjectName(name);
  line->setProperty("muted", true);
  QFont font = line->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  line->setFont(font);
  return line;
}

}  // namespace

// --- port ---

ResourcePortAllocationDialog::ResourcePortAllocationDialog(ShellContext& shell, WorkspaceControllerResources& actions,
                                                           std::optional<ResourcePortPlan> plan,
                                                           const QString& initialHostId, QWidget* parent)
    : ResourceDialog(shell, actions, QStringLiteral("分配端口"), 540, QStringLiteral("分配"), parent),
      planId_(plan ? plan->id : QString()),
      hostId_(initialHostId) {
  setObjectName(QStringLiteral("ResourcePortAllocationDialog"));
  // The drop-downs are created empty. Their entries come from the redraw at the end of the
  // constructor, which needs all the widgets below to exist already.
  planCombo_ = new QComboBox(formBody());
  planCombo_->setObjectName(QStringLiteral("allocationPlanField"));
  addField(QStringLiteral("端口规划（可选）"), planCombo_);
  hostCombo_ = new QComboBox(formBody());
  hostCombo_->setObjectName(QStringLiteral("allocationHostField"));
  addField(QStringLiteral("主机（默认首台）"), hostCombo_);
  port_ = new QLineEdit(formBody());
  port_->setObjectName(QStringLiteral("allocationPortField"));
  port_->setInputMethodHints(Qt::ImhDigitsOnly);
  addField(QStringLiteral("指定端口（可选）"), port_);
  range_ = smallLine(formBody(), QStringLiteral("allocationRangeLine"));
  form()->addWidget(range_);
  strategyLabel_ = new QLabel(QStringLiteral("自动分配策略"), formBody());
  form()->addWidget(strategyLabel_);
  strategyCombo_ = strategyCombo(formBody());
  form()->addWidget(strategyCombo_);
  form()->addSpacing(6);
  note_ = makeResourceNoteField(formBody());
  addField(QStringLiteral("备注"), note_);
  form()->addStretch();
  // activated fires for a user's choice only, not for setCurrentIndex, so the refilling in redraw
  // does not lead back into these slots.
  connect(planCombo_, &QComboBox::activated, this, &ResourcePortAllocationDialog::choosePlan);
  connect(hostCombo_, &QComboBox::activated, this, &ResourcePortAllocationDialog::chooseHost);
  connect(strategyCombo_, &QComboBox::activated, this, &ResourcePortAllocationDialog::chooseStrategy);
  // Typing decides whether the strategy row shows. redraw changes the placeholder of this field
  // but never its text, so it cannot trigger itself here.
  connect(port_, &QLineEdit::textChanged, this, [this] { redraw(); });
  submitOnEnter(port_);
  redraw();
  // The focus waits until control is back in the event loop, after construction. With the field as
  // context, the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, port_, [field = port_] { field->setFocus(); });
}

void ResourcePortAllocationDialog::choosePlan(int index) {
  // The "no plan" entry carries an empty string as its data, so choosing it clears planId_ and
  // needs no case of its own.
  planId_ = planCombo_->itemData(index).toString();
  // The host correction then picks the first host of the plan's namespace.
  hostId_.clear();
  redraw();
}

void ResourcePortAllocationDialog::chooseHost(int index) {
  // The id is stored rather than the position, because redraw refills the list and positions may
  // shift. redraw may also correct the id if the host is not eligible.
  hostId_ = hostCombo_->itemData(index).toString();
  redraw();
}

void ResourcePortAllocationDialog::chooseStrategy(int index) {
  strategy_ = strategyAt(index);
  redraw();
}

// Asks for isHidden, not isVisible: redraw sets the flag explicitly, so the answer holds even
// while the dialog itself is not on screen, where isVisible would be false.
bool ResourcePortAllocationDialog::strategyShown() const { return !strategyCombo_->isHidden(); }

QString ResourcePortAllocationDialog::rangeText() const { return range_->isHidden() ? QString() : range_->text(); }

// Recomputes everything shown from planId_, hostId_, strategy_ and the port text. The order
// matters: the plan is found first, it limits the hosts, the host id is corrected against them,
// and only then is the host drop-down filled.
void ResourcePortAllocationDialog::redraw() {
  const WorkspaceState& state = resourceActions_.controller().state();
  const ResourcePortPlan* plan = nullptr;
  std::vector<std::pair<QString, QString>> plans{{resource_form_texts::noPortPlan, QString()}};
  for (const ResourcePortPlan& candidate : *state.resourcePortPlans) {
    plans.emplace_back(portPlanOptionText(candidate), candidate.id);
    // The first plan with the id wins. An empty planId_ means "no plan" and is kept from matching
    // a record. The pointer refers into the state's list and is used only within this call.
    if (!plan && !planId_.isEmpty() && candidate.id == planId_) plan = &candidate;
  }
  fillResourceCombo(planCombo_, plans, planId_);
  // With no plan the rule gets a null pointer. The corrected id is written back to hostId_, so
  // submit sends the host that the drop-down is filled with.
  const std::vector<ResourceHost> eligible = eligibleAllocationHosts(*state.resourceHosts, plan);
  hostId_ = correctedAllocationHostId(eligible, hostId_);
  std::vector<std::pair<QString, QString>> hosts;
  for (const ResourceHost& host : eligible) hosts.emplace_back(host.name, host.id);
  fillResourceCombo(hostCombo_, hosts, hostId_);
  port_->setPlaceholderText(plan ? QStringLiteral("留空则按规划自动分配，例如 10108")
                                 : QStringLiteral("未选择规划时必须填写，例如 8080"));
  range_->setVisible(plan != nullptr);
  if (plan) range_->setText(planRangeText(plan->startPort, plan->endPort));
  // A strategy matters only when the number is left to the engine: a plan is chosen and the field
  // is blank. Typing "8080" hides the row, while a field holding only spaces still counts as
  // blank.
  const bool showStrategy = plan && port_->text().trimmed().isEmpty();
  strategyLabel_->setVisible(showStrategy);
  strategyCombo_->setVisible(showStrategy);
  const QSignalBlocker block(strategyCombo_);
  // Hiding the row does not reset strategy_, so a random choice made before typing a number is
  // back when the field is emptied.
  strategyCombo_->setCurrentIndex(indexOf(strategy_));
}

void ResourcePortAllocationDialog::submit() {
  // No eligible host: nothing to allocate for, and nothing to say.
  if (busy() || closed() || hostId_.isEmpty()) return;
  // A blank field leaves requested unset, which asks for automatic allocation. Text that does not
  // parse stops here, before the dialog turns busy, so the user can correct it at once.
  const QString text = port_->text().trimmed();
  std::optional<std::int64_t> requested;
  if (!text.isEmpty()) {
    requested = parseResourceInteger(text);
    if (!requested) {
      showMessage(texts::portNotANumber);
      return;
    }
  }
  // Busy comes before the call, so a second Enter is turned away by the check at the top while the
  // request is running. The strategy is passed even when a number was named.
  setBusy(true);
  ui_thread::after(resourceActions_.allocatePort(hostId_, note_->toPlainText(), planId_, requested, strategy_))
      .then(this, [this](const ResourcePortAllocationResult& result) {
        setBusy(false);
        // A result without a port is a refusal. Its own error text is preferred, with portFailed
        // as the fallback, and the form keeps its entries for another try.
        if (!result.port) {
          showMessage(result.error.value_or(texts::portFailed));
          return;
        }
        // The dialog's own bar goes away with accept, so the success text goes to the shell's bar,
        // and only while the shell is still mounted.
        const std::int64_t number = result.port->port;
        accept();
        if (shell_.isMounted()) shell_.showMessageBar(texts::portAllocated(number));
      });
}

// --- Redis ---

ResourceRedisDatabaseAllocationDialog::ResourceRedisDatabaseAllocationDialog(
    ShellContext& shell, WorkspaceControllerResources& actions, std::optional<ResourceRedisDatabasePlan> plan,
    QWidget* parent)
    : ResourceDialog(shell, actions, QStringLiteral("从规划分配Redis DB"), 540, QStringLiteral("分配"), parent) {
  setObjectName(QStringLiteral("ResourceRedisDatabaseAllocationDialog"));
  const WorkspaceState& state = resourceActions_.controller().state();
  // Without a given plan the form starts on the first one, unlike the port form, which can start
  // with none. An empty list leaves the id empty.
  planId_ = plan ? plan->id
                 : (state.resourceRedisDatabasePlans->empty() ? QString() : state.resourceRedisDatabasePlans->front().id);
  planCombo_ = new QComboBox(formBody());
  planCombo_->setObjectName(QStringLiteral("allocationRedisPlanField"));
  addField(QStringLiteral("Redis DB规划 *"), planCombo_);
  // The host is a plain label, not a choice: it follows from the selected plan and is refreshed in
  // redraw.
  host_ = new QLabel(formBody());
  host_->setObjectName(QStringLiteral("allocationHostLine"));
  form()->addWidget(host_);
  form()->addSpacing(6);
  number_ = new QLineEdit(formBody());
  number_->setObjectName(QStringLiteral("allocationDatabaseField"));
  number_->setInputMethodHints(Qt::ImhDigitsOnly);
  addField(QStringLiteral("指定 DB 编号（可选）"), number_);
  range_ = smallLine(formBody(), QStringLiteral("allocationRangeLine"));
  form()->addWidget(range_);
  strategyLabel_ = new QLabel(QStringLiteral("自动分配策略"), formBody());
  form()->addWidget(strategyLabel_);
  strategyCombo_ = strategyCombo(formBody());
  form()->addWidget(strategyCombo_);
  form()->addSpacing(6);
  note_ = makeResourceNoteField(formBody());
  addField(QStringLiteral("备注"), note_);
  form()->addStretch();
  connect(planCombo_, &QComboBox::activated, this, &ResourceRedisDatabaseAllocationDialog::choosePlan);
  connect(strategyCombo_, &QComboBox::activated, this, &ResourceRedisDatabaseAllocationDialog::chooseStrategy);
  connect(number_, &QLineEdit::textChanged, this, [this] { redraw(); });
  submitOnEnter(number_);
  redraw();
  QTimer::singleShot(0, number_, [field = number_] { field->setFocus(); });
}

// There is no host id to clear here as in the port form, since the host is looked up from the plan
// on each redraw.
void ResourceRedisDatabaseAllocationDialog::choosePlan(int index) {
  planId_ = planCombo_->itemData(index).toString();
  redraw();
}

void ResourceRedisDatabaseAllocationDialog::chooseStrategy(int index) {
  strategy_ = strategyAt(index);
  redraw();
}

QString ResourceRedisDatabaseAllocationDialog::hostLine() const { return host_->text(); }

bool ResourceRedisDatabaseAllocationDialog::strategyShown() const { return !strategyCombo_->isHidden(); }

// Works like the port form's redraw, but offers no "no plan" entry and leaves planId_ uncorrected:
// an id that no longer matches shows as no selection.
void ResourceRedisDatabaseAllocationDialog::redraw() {
  const WorkspaceState& state = resourceActions_.controller().state();
  const ResourceRedisDatabasePlan* plan = nullptr;
  std::vector<std::pair<QString, QString>> plans;
  for (const ResourceRedisDatabasePlan& candidate : *state.resourceRedisDatabasePlans) {
    plans.emplace_back(redisPlanOptionText(*state.resourceHosts, candidate), candidate.id);
    if (!plan && candidate.id == planId_) plan = &candidate;
  }
  fillResourceCombo(planCombo_, plans, planId_);
  // A plan that vanished leaves the lines empty; allocating then gets the
  // engine's refusal.
  host_->setText(QStringLiteral("绑定主机：") + (plan ? redisPlanHostName(*state.resourceHosts, *plan) : QString()));
  // The hint uses the plan's lower end as its example, so a plan from 3 to 7 suggests 3.
  number_->setPlaceholderText(plan ? QStringLiteral("留空则按规划自动分配，例如 ") + QString::number(plan->startDatabase)
                                   : QString());
  range_->setVisible(plan != nullptr);
  if (plan) range_->setText(planRangeText(plan->startDatabase, plan->endDatabase));
  // Only the text counts here. The port form also asks for a plan, because it can work without
  // one.
  const bool showStrategy = number_->text().trimmed().isEmpty();
  strategyLabel_->setVisible(showStrategy);
  strategyCombo_->setVisible(showStrategy);
  const QSignalBlocker block(strategyCombo_);
  strategyCombo_->setCurrentIndex(indexOf(strategy_));
}

// There is no check for an empty plan id: the request goes out and the answer's error is shown,
// unlike the port form, which stops silently without a host.
void ResourceRedisDatabaseAllocationDialog::submit() {
  if (busy() || closed()) return;
  const QString text = number_->text().trimmed();
  std::optional<std::int64_t> requested;
  if (!text.isEmpty()) {
    requested = parseResourceInteger(text);
    if (!requested) {
      showMessage(texts::databaseNotANumber);
      return;
    }
  }
  setBusy(true);
  // No host id is passed along; the plan id is the only thing that ties the request to a host.
  ui_thread::after(resourceActions_.allocateRedisDatabase(note_->toPlainText(), planId_, requested, strategy_))
      .then(this, [this](const ResourceRedisDatabaseAllocationResult& result) {
        setBusy(false);
        // A missing usage means refusal, handled as in the port form: the buttons are enabled
        // again and the entries stay.
        if (!result.usage) {
          showMessage(result.error.value_or(texts::databaseFailed));
          return;
        }
        const std::int64_t number = result.usage->database;
        accept();
        if (shell_.isMounted()) shell_.showMessageBar(texts::databaseAllocated(number));
      });
}
