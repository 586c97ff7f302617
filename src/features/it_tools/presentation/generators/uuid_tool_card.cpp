// The UUID card: version and case chips, the count stepper, the run, the
// list of UUIDs with a copy button each.

#include <QVBoxLayout>
#include <chrono>

#include "features/it_tools/presentation/generators/generator_card_support.h"
#include "features/it_tools/presentation/generators/generator_tool_cards.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tool_stepper_field.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_elements.h"

namespace {

// Builds the UUID card and keeps the settings of one tab in a UuidToolTabState record. The buttons
// write to that record and to the session's shared count and output fields, and showSession
// redraws the chips, hint, error and list from them. The output is held both in the record and in
// the shared field; the list and the copy button read the field, so code that changes one must
// change the other. The handlers work on the tab stored by the last showTool call.
const QString kCountField = QStringLiteral("uuidCountField");
const QString kOutputField = QStringLiteral("uuidOutputField");

// Milliseconds since the system clock's epoch, rounded down: 1500.9 ms gives 1500. runTool passes
// the function itself, not a reading, so the generator can ask for the time when it needs it.
std::int64_t currentEpochMilliseconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::floor<std::chrono::milliseconds>(since).count();
}

class UuidToolCard : public ItToolFramedCard {
 public:
  UuidToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("uuidToolCard"));
    auto* controls = new QWidget(this);
    auto* flow = new FlowLayout(controls, 8);
    v4_ = generatorChip(QStringLiteral("UUID v4"), QStringLiteral("uuidV4Chip"), controls);
    v7_ = generatorChip(QStringLiteral("UUID v7"), QStringLiteral("uuidV7Chip"), controls);
    case_ = generatorChip(QStringLiteral("小写"), QStringLiteral("uuidCaseChip"), controls);
    // The stepper is given the shared count field, the one runTool reads, so the card keeps no
    // pointer to the stepper.
    auto* count = new ItToolStepperField(session.field(kCountField), QStringLiteral("数量"), {1, 1, 100}, 148, controls);
    auto* run = itToolButton(QStringLiteral("生成 UUID"), ItToolButtonStyle::filled, controls);
    auto* copy = itToolButton(QStringLiteral("复制全部"), ItToolButtonStyle::outlined, controls);
    auto* reset = itToolButton(QStringLiteral("恢复默认"), ItToolButtonStyle::outlined, controls);
    // The list type is spelled out because the pointers have different classes and a bare braced
    // list would have no common type to deduce. The list order is the order on screen.
    for (QWidget* w : std::initializer_list<QWidget*>{v4_, v7_, case_, count, run, copy, reset}) flow->addWidget(w);
    body()->addWidget(controls);
    hint_ = mutedLabel(QString(), this);
    hint_->setObjectName(QStringLiteral("generatorHint"));
    hint_->setWordWrap(true);
    body()->addWidget(hint_);
    body()->addWidget(errorBox());
    list_ = new GeneratorResultList(GeneratorResultList::Numbering::fromTwoEntries, this);
    body()->addWidget(new SectionCard(QStringLiteral("生成结果"), list_, true, this), 1);

    connect(v4_, &QPushButton::clicked, this, [this] { setVersion(QStringLiteral("v4")); });
    connect(v7_, &QPushButton::clicked, this, [this] { setVersion(QStringLiteral("v7")); });
    // Qt passes the checked state after the click, so the argument is the case being asked for,
    // not the one left behind.
    connect(case_, &QPushButton::clicked, this, [this](bool upper) { setUppercase(upper); });
    connect(run, &QPushButton::clicked, this, [this] { runTool(); });
    connect(copy, &QPushButton::clicked, this, [this] {
      copyOutput(session_.field(kOutputField)->text(), QStringLiteral("当前没有可复制的 UUID。"),
                 QStringLiteral("UUID 列表已复制。"));
    });
    connect(reset, &QPushButton::clicked, this, [this] { resetTool(); });
    connect(list_, &GeneratorResultList::copyRequested, this, [this](int position, const QString& value) {
      session_.copyText(value);
      toast(QStringLiteral("第 %1 个 UUID 已复制。").arg(position));
    });
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry& tab) override {
    ensureDefaults(tab.id);
    const UuidToolTabState& r = session_.recordFor<UuidToolTabState>(tab.id);
    // Only the exact text "v7" selects v7; any other stored version shows as v4, so exactly one of
    // the two chips is set as checked.
    const bool v7 = r.version == QLatin1String("v7");
    v4_->setChecked(!v7);
    v7_->setChecked(v7);
    case_->setChecked(r.uppercase);
    case_->setText(r.uppercase ? QStringLiteral("大写") : QStringLiteral("小写"));
    hint_->setText(v7 ? QStringLiteral("v7 带时间有序特性，更适合日志链路和数据库主键场景；数量支持 1 到 100。")
                      : QStringLiteral("v4 是纯随机 UUID，适合测试数据、临时 ID 和大多数联调场景；数量支持 1 到 100。"));
    showError(session_.shownError(toolId_));
    list_->showEntries(generator_fields::outputEntries(session_.field(kOutputField)->text()),
                       session_.shownResultLabel(toolId_));
  }

 private:
  // Looked up afresh by the current tab id, so no reference is kept from one tab to the next. A
  // tab must have been shown before a handler calls this.
  UuidToolTabState& record() { return session_.recordFor<UuidToolTabState>(tabId_); }

  void ensureDefaults(const QString& tabId) {
    UuidToolTabState& r = session_.recordFor<UuidToolTabState>(tabId);
    // Must be read before the count is filled in. This runs at every redraw, and the flag limits
    // saving to the redraw that really repaired a blank count: "  " becomes "1" and is saved, "5"
    // is left alone.
    const bool changed = r.count.trimmed().isEmpty();
    if (changed) r.count = QStringLiteral("1");
    refillBlankGeneratorField(session_, tabId, kCountField, &UuidToolTabState::count);
    if (changed) session_.schedulePersist();
  }

  // The error lives in the record and as the session's shown error. showSession reads the second,
  // so clearing the record alone would leave the message on screen.
  void clearErrors(UuidToolTabState& r) {
    r.error.reset();
    session_.setShownError(toolId_, std::nullopt);
  }

  // Changes the version for the next run and leaves the UUIDs already listed as they are. The view
  // signal goes out even when the version is unchanged, because Qt flips a checkable button on
  // click and the redraw has to check the active chip again.
  void setVersion(const QString& requested) {
    const QString version = requested == QLatin1String("v7") ? QStringLiteral("v7") : QStringLiteral("v4");
    UuidToolTabState& r = record();
    if (r.version != version) {
      r.version = version;
      clearErrors(r);
      session_.schedulePersist();
    }
    emit session_.viewChanged();  // the chips show the version again
  }

  // Converts the listed UUIDs in place instead of generating new ones, so "3f2a" becomes "3F2A"
  // and the values stay the same. With no output only the flag for the next run changes and the
  // result label is left as it was.
  void setUppercase(bool upper) {
    UuidToolTabState& r = record();
    if (r.uppercase == upper) {
      emit session_.viewChanged();
      return;
    }
    r.uppercase = upper;
    ItToolTextField* output = session_.field(kOutputField);
    if (!output->text().trimmed().isEmpty()) {
      const QString converted = upper ? output->text().toUpper() : output->text().toLower();
      r.output = converted;
      output->setText(converted);
      r.resultLabel = upper ? QStringLiteral("已切换为大写") : QStringLiteral("已切换为小写");
    }
    clearErrors(r);
    if (!r.output.trimmed().isEmpty()) session_.setShownResultLabel(toolId_, r.resultLabel);
    session_.schedulePersist();
    emit session_.viewChanged();
  }

  void runTool() {
    const QString tabId = tabId_;
    const UuidToolTabState& r = record();
    SecureRandom random;
    // The count goes in as raw text, while version and case come from the record, which the chips
    // have already updated.
    const GeneratorOutcome outcome =
        UuidTool::run(session_.field(kCountField)->text(), r.version, r.uppercase, random, currentEpochMilliseconds);
    if (landGeneratorOutcome<UuidToolTabState>(session_, tabId, outcome, kOutputField,
                                               {{"version", &UuidToolTabState::version},
                                                {"count", &UuidToolTabState::count}})) {
      toast(outcome.resultLabel);
    }
  }

  // Resets the record and the shared fields together; the fields feed the stepper and the list,
  // which would otherwise go on showing the old values.
  void resetTool() {
    UuidToolTabState& r = record();
    r.version = QStringLiteral("v4");
    r.count = QStringLiteral("1");
    r.uppercase = false;
    r.output.clear();
    r.resultLabel = it_tool_session::idleLabel();
    clearErrors(r);
    session_.field(kCountField)->setText(QStringLiteral("1"));
    session_.field(kOutputField)->setText(QString());
    session_.setShownResultLabel(toolId_, r.resultLabel);
    session_.schedulePersist();
    emit session_.viewChanged();
  }

  QPushButton* v4_;
  QPushButton* v7_;
  QPushButton* case_;
  QLabel* hint_;
  GeneratorResultList* list_;
};

}  // namespace

ItToolCard* makeUuidToolCard(ItToolsRouteSession& session, QWidget* parent) { return new UuidToolCard(session, parent); }
