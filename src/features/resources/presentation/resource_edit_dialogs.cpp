/*
 * Builds the create and edit forms for hosts, ports, port plans and Redis database plans, all
 * after one pattern. The constructor takes an optional record: with one the fields are prefilled,
 * without one they get defaults. A member holds the chosen namespace or host, and redraw refills
 * the drop-down around it. submit validates the fields, shows the messages under them, assembles a
 * full record and passes it through runSave to the matching create or update action. An edited
 * record keeps its id, so the action can find it.
 */
#include "features/resources/presentation/resource_edit_dialogs.h"

#include <QComboBox>
#include <QVBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTimer>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/resources/application/workspace_controller_resources.h"
#include "features/resources/domain/resource_form_rules.h"
#include "workspace/workspace_controller.h"

namespace {

// The digits hint only steers on-screen keyboards and input methods; other characters can still be
// typed. The real check is the validation in submit.
QLineEdit* numberField(QWidget* parent, const QString& placeholder = QString()) {
  auto* field = new QLineEdit(parent);
  field->setInputMethodHints(Qt::ImhDigitsOnly);
  field->setPlaceholderText(placeholder);
  return field;
}

QString numberText(std::int64_t value) { return QString::number(value); }

// Sets the focus from the event loop, once the constructor has returned. The field is also the
// context, so nothing runs if it is destroyed before that.
void focusLater(QWidget* field) {
  QTimer::singleShot(0, field, [field] { field->setFocus(); });
}

// Text that does not parse gives 0, so call this only after validation; otherwise a typing error
// would be stored as a number.
std::int64_t numberOf(const QString& text) { return parseResourceInteger(text).value_or(0); }

}  // namespace

// Tab leaves the field instead of inserting a tab, which keeps the form usable by keyboard. The
// height is three text lines plus 18 pixels: a line spacing of 16 gives 66.
QPlainTextEdit* makeResourceNoteField(QWidget* parent) {
  auto* note = new QPlainTextEdit(parent);
  note->setObjectName(QStringLiteral("resourceNoteField"));
  note->setTabChangesFocus(true);
  const int line = QFontMetrics(note->font()).lineSpacing();
  note->setFixedHeight(line * 3 + 18);
  return note;
}

// --- host ---

ResourceHostEditDialog::ResourceHostEditDialog(ShellContext& shell, WorkspaceControllerResources& actions,
                                               std::optional<ResourceHost> host, QWidget* parent)
    : ResourceDialog(shell, actions, host ? QStringLiteral("编辑主机") : QStringLiteral("新建主机"), 520,
                     QStringLiteral("保存"), parent),
      host_(std::move(host)) {
  // From here on the record is read through host_. The parameter has been moved from, after the
  // base class had used it to choose the title.
  setObjectName(QStringLiteral("ResourceHostEditDialog"));
  const WorkspaceState& state = resourceActions_.controller().state();
  // An edited host keeps its namespace; a new one starts in the first namespace, or with an empty
  // name when there is none.
  namespaceName_ = host_ ? host_->namespace_
                         : (state.resourceNamespaces->empty() ? QString() : state.resourceNamespaces->front().name);
  name_ = new QLineEdit(host_ ? host_->name : QString(), formBody());
  name_->setObjectName(QStringLiteral("hostNameField"));
  name_->setPlaceholderText(QStringLiteral("例：prod-api-01"));
  nameMessage_ = addField(QStringLiteral("主机显示名 *"), name_);
  namespaceCombo_ = new QComboBox(formBody());
  namespaceCombo_->setObjectName(QStringLiteral("hostNamespaceField"));
  addField(QStringLiteral("命名空间 *"), namespaceCombo_);
  // The aliases are joined with ", " for editing and taken apart again by splitResourceAliases in
  // submit, so a new separator has to suit both.
  aliases_ = new QLineEdit(host_ ? host_->aliases.join(QStringLiteral(", ")) : QString(), formBody());
  aliases_->setObjectName(QStringLiteral("hostAliasesField"));
  aliases_->setPlaceholderText(QStringLiteral("10.0.8.21, api.prod.internal, api-01"));
  addField(QStringLiteral("IP / 域名 / 别名"), aliases_);
  note_ = makeResourceNoteField(formBody());
  note_->setPlainText(host_ ? host_->note : QString());
  addField(QStringLiteral("备注"), note_);
  form()->addStretch();
  // Reacts to the user's choice only. The name is kept in a member because the drop-down's entries
  // are rebuilt by redraw.
  connect(namespaceCombo_, &QComboBox::activated, this, [this](int index) {
    namespaceName_ = namespaceCombo_->itemData(index).toString();
    redraw();
  });
  submitOnEnter(name_);
  redraw();
  focusLater(name_);
}

// Reads the hidden flag that setFieldMessage sets, so the result does not depend on whether the
// dialog is on screen.
QString ResourceHostEditDialog::nameMessage() const { return nameMessage_->isHidden() ? QString() : nameMessage_->text(); }

// Label and value are both the name. If namespaceName_ is not among the entries, the drop-down
// shows no selection but the member keeps its value, and submit would save that.
void ResourceHostEditDialog::redraw() {
  std::vector<std::pair<QString, QString>> entries;
  for (const QString& name : collectResourceNamespaces(*resourceActions_.controller().state().resourceNamespaces)) {
    entries.emplace_back(name, name);
  }
  fillResourceCombo(namespaceCombo_, entries, namespaceName_);
}

void ResourceHostEditDialog::submit() {
  if (busy() || closed()) return;
  const std::optional<QString> error = validateRequiredName(name_->text(), resource_form_texts::hostNameRequired);
  // Called on success too: the empty text clears a message left from an earlier attempt.
  setFieldMessage(nameMessage_, error.value_or(QString()));
  if (error) return;
  // One timestamp serves both fields, so a new host has equal creation and update times. An edited
  // host keeps its creation time and only updatedAt moves on.
  const QString now = currentTimestamp();
  ResourceHost host;
  // The id decides which record is updated, so an edit must reuse it; only a new host draws a
  // fresh one.
  host.id = host_ ? host_->id : MicrosIdSource::nextId(QStringLiteral("resource-host"));
  host.namespace_ = namespaceName_;
  host.name = name_->text();
  host.aliases = splitResourceAliases(aliases_->text());
  host.note = note_->toPlainText();
  host.createdAt = host_ ? host_->createdAt : now;
  host.updatedAt = now;
  const bool editing = host_.has_value();
  // The record is captured by value, so the call works on what was validated here and not on the
  // widgets.
  runSave([this, host, editing] {
    return editing ? resourceActions_.updateHost(host.id, host) : resourceActions_.createHost(host);
  });
}

// --- port ---

ResourcePortEditDialog::ResourcePortEditDialog(ShellContext& shell, WorkspaceControllerResources& actions,
                                               std::optional<ResourcePort> port, QWidget* parent)
    : ResourceDialog(shell, actions, port ? QStringLiteral("编辑端口") : QStringLiteral("新建端口"), 520,
                     QStringLiteral("保存"), parent),
      record_(std::move(port)) {
  // The title was chosen from the parameter before it was moved into record_, so the body uses
  // record_ alone.
  setObjectName(QStringLiteral("ResourcePortEditDialog"));
  const WorkspaceState& state = resourceActions_.controller().state();
  // A new port starts on the first host. With no hosts at all the id stays empty and the drop-down
  // has nothing to select.
  hostId_ = record_ ? record_->hostId
                    : (state.resourceHosts->empty() ? QString() : state.resourceHosts->front().id);
  hostCombo_ = new QComboBox(formBody());
  hostCombo_->setObjectName(QStringLiteral("portHostField"));
  addField(QStringLiteral("主机 *"), hostCombo_);
  port_ = numberField(formBody(), QStringLiteral("6379"));
  port_->setObjectName(QStringLiteral("portNumberField"));
  // Only an edit fills in the number; a new port shows the placeholder 6379, which is not a value
  // and fails to count as input.
  if (record_) port_->setText(numberText(record_->port));
  portMessage_ = addField(QStringLiteral("端口 *"), port_);
  note_ = makeResourceNoteField(formBody());
  note_->setPlainText(record_ ? record_->note : QString());
  addField(QStringLiteral("备注"), note_);
  form()->addStretch();
  connect(hostCombo_, &QComboBox::activated, this, [this](int index) {
    hostId_ = hostCombo_->itemData(index).toString();
    redraw();
  });
  submitOnEnter(port_);
  redraw();
  focusLater(port_);
}

QString ResourcePortEditDialog::portMessage() const { return portMessage_->isHidden() ? QString() : portMessage_->text(); }

// hostId_ is not corrected here: if the host is missing from the list, the drop-down shows no
// selection and the id stays as it was.
void ResourcePortEditDialog::redraw() {
  std::vector<std::pair<QString, QString>> entries;
  for (const ResourceHost& host : *resourceActions_.controller().state().resourceHosts) {
    entries.emplace_back(hostOptionText(host), host.id);
  }
  fillResourceCombo(hostCombo_, entries, hostId_);
}

void ResourcePortEditDialog::submit() {
  if (busy() || closed()) return;
  const std::optional<QString> error = validatePortNumber(port_->text());
  setFieldMessage(portMessage_, error.value_or(QString()));
  if (error) return;
  // Starts from an empty record rather than a copy of record_, so only the fields assigned below
  // are carried over. A field that must survive an edit has to be copied here.
  ResourcePort port;
  port.id = record_ ? record_->id : MicrosIdSource::nextId(QStringLiteral("resource-port"));
  port.hostId = hostId_;
  port.port = numberOf(port_->text());
  // The form has no protocol field: TCP is written on every save, edits included.
  port.protocol = QStringLiteral("TCP");
  // An edited port stays tied to its plan, strategy and allocation time;
  // the carried-over label, resource, software and credential go.
  if (record_) {
    port.planId = record_->planId;
    port.allocationStrategy = record_->allocationStrategy;
    port.allocatedAt = record_->allocatedAt;
  }
  port.note = note_->toPlainText();
  const bool editing = record_.has_value();
  runSave([this, port, editing] {
    return editing ? resourceActions_.updatePort(port.id, port) : resourceActions_.createPort(port);
  });
}

// --- port plan ---

ResourcePortPlanEditDialog::ResourcePortPlanEditDialog(ShellContext& shell, WorkspaceControllerResources& actions,
                                                       std::optional<ResourcePortPlan> plan, QWidget* parent)
    : ResourceDialog(shell, actions, plan ? QStringLiteral("编辑端口规划") : QStringLiteral("新建端口规划"), 540,
                     QStringLiteral("保存"), parent),
      plan_(std::move(plan)) {
  setObjectName(QStringLiteral("ResourcePortPlanEditDialog"));
  const WorkspaceState& state = resourceActions_.controller().state();
  // The starting namespace is picked in order: the edited plan's own, then the one the state is
  // filtered to, then the first in the list. The "all" filter is skipped because it does not name
  // a single namespace.
  if (plan_) {
    namespace_ = plan_->namespace_;
  } else if (state.resourceNamespace != kAllResourceNamespaces) {
    namespace_ = state.resourceNamespace;
  } else if (!state.resourceNamespaces->empty()) {
    namespace_ = state.resourceNamespaces->front().name;
  }
  // Without any namespace the drop-down stays empty and saving shows the
  // action's refusal.
  namespaceCombo_ = new QComboBox(formBody());
  namespaceCombo_->setObjectName(QStringLiteral("planNamespaceField"));
  addField(QStringLiteral("命名空间 *"), namespaceCombo_);
  name_ = new QLineEdit(plan_ ? plan_->name : QString(), formBody());
  name_->setObjectName(QStringLiteral("planNameField"));
  name_->setPlaceholderText(QStringLiteral("例：KZQ 服务端口"));
  nameMessage_ = addField(QStringLiteral("规划名称 *"), name_);
  // Both ends stay blank for a new plan, without a placeholder; an edit fills them below.
  start_ = numberField(formBody());
  start_->setObjectName(QStringLiteral("planStartField"));
  end_ = numberField(formBody());
  end_->setObjectName(QStringLiteral("planEndField"));
  if (plan_) {
    start_->setText(numberText(plan_->startPort));
    end_->setText(numberText(plan_->endPort));
  }
  // The pair comes back as left, right, which matches start and end. Swapping the fields means
  // swapping the tied pointers too, or messages would appear under the wrong field.
  std::tie(startMessage_, endMessage_) = addFieldPair(QStringLiteral("起始端口 *"), start_, QStringLiteral("结束端口 *"), end_);
  note_ = makeResourceNoteField(formBody());
  note_->setPlainText(plan_ ? plan_->note : QString());
  addField(QStringLiteral("备注"), note_);
  form()->addStretch();
  connect(namespaceCombo_, &QComboBox::activated, this, [this](int index) {
    namespace_ = namespaceCombo_->itemData(index).toString();
    redraw();
  });
  submitOnEnter(name_);
  redraw();
  focusLater(name_);
}

// The result has a fixed shape: name, start, end. A field without a message gives an empty string,
// so positions stay meaningful.
QStringList ResourcePortPlanEditDialog::fieldMessages() const {
  QStringList messages;
  for (QLabel* line : {nameMessage_, startMessage_, endMessage_}) messages << (line->isHidden() ? QString() : line->text());
  return messages;
}

// Refills around namespace_ without changing it, just as the host form does.
void ResourcePortPlanEditDialog::redraw() {
  std::vector<std::pair<QString, QString>> entries;
  for (const QString& name : collectResourceNamespaces(*resourceActions_.controller().state().resourceNamespaces)) {
    entries.emplace_back(name, name);
  }
  fillResourceCombo(namespaceCombo_, entries, namespace_);
}

void ResourcePortPlanEditDialog::submit() {
  if (busy() || closed()) return;
  // All three checks run before anything returns, so one attempt shows every wrong field. Each end
  // is checked on its own here.
  const std::optional<QString> nameError = validateRequiredName(name_->text(), resource_form_texts::planNameRequired);
  const std::optional<QString> startError = validatePortNumber(start_->text());
  const std::optional<QString> endError = validatePortNumber(end_->text());
  setFieldMessage(nameMessage_, nameError.value_or(QString()));
  setFieldMessage(startMessage_, startError.value_or(QString()));
  setFieldMessage(endMessage_, endError.value_or(QString()));
  if (nameError || startError || endError) return;
  const QString now = currentTimestamp();
  ResourcePortPlan plan;
  // An edit keeps the plan's id and creation time, while a new plan gets both now.
  plan.id = plan_ ? plan_->id : MicrosIdSource::nextId(QStringLiteral("resource-plan"));
  plan.namespace_ = namespace_;
  plan.name = name_->text();
  // numberOf can rely on the validation above; its fallback of 0 is not meant to be reached.
  plan.startPort = numberOf(start_->text());
  plan.endPort = numberOf(end_->text());
  plan.protocol = QStringLiteral("TCP");
  plan.note = note_->toPlainText();
  plan.createdAt = plan_ ? plan_->createdAt : now;
  plan.updatedAt = now;
  const bool editing = plan_.has_value();
  runSave([this, plan, editing] {
    return editing ? resourceActions_.updatePortPlan(plan.id, plan) : resourceActions_.createPortPlan(plan);
  });
}

// --- Redis database plan ---

ResourceRedisDatabasePlanEditDialog::ResourceRedisDatabasePlanEditDialog(ShellContext& shell,
                                                                         WorkspaceControllerResources& actions,
                                                                         std::optional<ResourceRedisDatabasePlan> plan,
                                                                         QWidget* parent)
    : ResourceDialog(shell, actions, plan ? QStringLiteral("编辑Redis DB规划") : QStringLiteral("新建Redis DB规划"),
                     540, QStringLiteral("保存"), parent),
      plan_(std::move(plan)) {
  setObjectName(QStringLiteral("ResourceRedisDatabasePlanEditDialog"));
  // The id is left empty for a new plan on purpose of the later redraw: an empty id matches no
  // listed host, so redraw moves on to the first one.
  hostId_ = plan_ ? plan_->hostId : QString();
  hostCombo_ = new QComboBox(formBody());
  hostCombo_->setObjectName(QStringLiteral("redisPlanHostField"));
  addField(QStringLiteral("主机 *"), hostCombo_);
  name_ = new QLineEdit(plan_ ? plan_->name : QString(), formBody());
  name_->setObjectName(QStringLiteral("redisPlanNameField"));
  name_->setPlaceholderText(QStringLiteral("例：订单 Redis DB"));
  nameMessage_ = addField(QStringLiteral("规划名称 *"), name_);
  start_ = numberField(formBody());
  start_->setObjectName(QStringLiteral("redisPlanStartField"));
  end_ = numberField(formBody());
  end_->setObjectName(QStringLiteral("redisPlanEndField"));
  if (plan_) {
    start_->setText(numberText(plan_->startDatabase));
    end_->setText(numberText(plan_->endDatabase));
  }
  // As in the port plan form, the returned lines are tied in the order start, end.
  std::tie(startMessage_, endMessage_) = addFieldPair(QStringLiteral("起始DB *"), start_, QStringLiteral("结束DB *"), end_);
  note_ = makeResourceNoteField(formBody());
  note_->setPlainText(plan_ ? plan_->note : QString());
  addField(QStringLiteral("备注"), note_);
  form()->addStretch();
  connect(hostCombo_, &QComboBox::activated, this, [this](int index) {
    hostId_ = hostCombo_->itemData(index).toString();
    redraw();
  });
  submitOnEnter(name_);
  redraw();
  focusLater(name_);
}

// Same order as the port plan form: name, start, end, with empty strings for fields that have no
// message.
QStringList ResourceRedisDatabasePlanEditDialog::fieldMessages() const {
  QStringList messages;
  for (QLabel* line : {nameMessage_, startMessage_, endMessage_}) messages << (line->isHidden() ? QString() : line->text());
  return messages;
}

void ResourceRedisDatabasePlanEditDialog::redraw() {
  const std::vector<ResourceHost>& hosts = *resourceActions_.controller().state().resourceHosts;
  // A chosen host that no longer exists gives way to the first host.
  const bool known = std::any_of(hosts.begin(), hosts.end(), [this](const ResourceHost& host) { return host.id == hostId_; });
  // The correction is stored in the member before the list is filled, so the selection and the id
  // that submit saves agree. With hosts A and B and a removed C chosen, the id becomes A; with no
  // hosts it becomes empty.
  if (!known) hostId_ = hosts.empty() ? QString() : hosts.front().id;
  std::vector<std::pair<QString, QString>> entries;
  for (const ResourceHost& host : hosts) entries.emplace_back(hostOptionText(host), host.id);
  fillResourceCombo(hostCombo_, entries, hostId_);
}

void ResourceRedisDatabasePlanEditDialog::submit() {
  if (busy() || closed()) return;
  const std::optional<QString> nameError = validateRequiredName(name_->text(), resource_form_texts::planNameRequired);
  // Database numbers have their own check instead of the port check, since Redis counts its
  // databases from 0.
  const std::optional<QString> startError = validateRedisDatabaseNumber(start_->text());
  const std::optional<QString> endError = validateRedisDatabaseNumber(end_->text());
  setFieldMessage(nameMessage_, nameError.value_or(QString()));
  setFieldMessage(startMessage_, startError.value_or(QString()));
  setFieldMessage(endMessage_, endError.value_or(QString()));
  if (nameError || startError || endError) return;
  const QString now = currentTimestamp();
  ResourceRedisDatabasePlan plan;
  plan.id = plan_ ? plan_->id : MicrosIdSource::nextId(QStringLiteral("redis-db-plan"));
  plan.hostId = hostId_;
  plan.name = name_->text();
  // The order matters more here than for ports: 0 is a real database number, so unparsed text
  // turned into 0 would look like a valid entry. The checks above have to come first.
  plan.startDatabase = numberOf(start_->text());
  plan.endDatabase = numberOf(end_->text());
  plan.note = note_->toPlainText();
  plan.createdAt = plan_ ? plan_->createdAt : now;
  plan.updatedAt = now;
  // Worked out before the lambda, which then needs only this flag and its own copy of the plan to
  // choose between update and create.
  const bool editing = plan_.has_value();
  runSave([this, plan, editing] {
    return editing ? resourceActions_.updateRedisDatabasePlan(plan.id, plan)
                   : resourceActions_.createRedisDatabasePlan(plan);
  });
}
