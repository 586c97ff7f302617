// The password card: length and count steppers, the six policy chips and
// the list of passwords with a copy button each. The passwords live in
// the tab's session in memory only; the runtime file stores the options,
// never the passwords.

#include <QLabel>
#include <QVBoxLayout>

#include "features/it_tools/presentation/generators/generator_card_support.h"
#include "features/it_tools/presentation/generators/generator_tool_cards.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tool_stepper_field.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_elements.h"

namespace {

using Record = PasswordGeneratorToolTabState;

// Keys of the session's text fields. The steppers edit the first two; the third holds the
// passwords as one text, from which the list is made.
const QString kLengthField = QStringLiteral("passwordGeneratorLengthField");
const QString kCountField = QStringLiteral("passwordGeneratorCountField");
const QString kOutputField = QStringLiteral("passwordGeneratorOutputField");

// Ties a chip to its record flag through a member pointer, so one loop can build the chips and
// setOption can serve them all.
struct OptionChip {
  const char* label;
  const char* name;
  bool Record::* flag;
};

// The order here is the order on screen. The captions are UTF-8 and have to go through fromUtf8;
// the object names are plain ASCII.
const OptionChip kOptionChips[] = {
    {"小写", "passwordLowercaseChip", &Record::includeLowercase},
    {"大写", "passwordUppercaseChip", &Record::includeUppercase},
    {"数字", "passwordDigitsChip", &Record::includeDigits},
    {"特殊符号", "passwordSymbolsChip", &Record::includeSymbols},
    {"每类至少一个", "passwordEachCategoryChip", &Record::requireEachCategory},
    {"排除易混淆字符", "passwordExcludeAmbiguousChip", &Record::excludeAmbiguous},
};

// Keeps no options or passwords of its own: the flags live in the tab's record, the texts in the
// session's fields. The handlers change those and emit viewChanged, and showSession brings chips,
// error box and list in line with them.
class PasswordGeneratorToolCard : public ItToolFramedCard {
 public:
  PasswordGeneratorToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("passwordGeneratorToolCard"));
    auto* controls = new QWidget(this);
    auto* flow = new FlowLayout(controls, 8);
    // An empty length field steps from 20; the count's arrows have no upper
    // limit of their own (the field's clamp holds it at 100).
    auto* length =
        new ItToolStepperField(session.field(kLengthField), QStringLiteral("长度"), {20, 6, 128}, 156, controls);
    auto* count =
        new ItToolStepperField(session.field(kCountField), QStringLiteral("数量"), {1, 1, std::nullopt}, 148, controls);
    auto* run = itToolButton(QStringLiteral("生成密码"), ItToolButtonStyle::filled, controls);
    auto* copy = itToolButton(QStringLiteral("复制结果"), ItToolButtonStyle::outlined, controls);
    auto* reset = itToolButton(QStringLiteral("恢复默认"), ItToolButtonStyle::outlined, controls);
    for (QWidget* w : std::initializer_list<QWidget*>{length, count, run, copy, reset}) flow->addWidget(w);
    body()->addWidget(controls);
    auto* range = mutedLabel(QStringLiteral("长度支持 6 到 128，数量支持 1 到 100；输入超出范围会自动修正到边界值。"), this);
    range->setWordWrap(true);
    body()->addWidget(range);

    auto* options = new QWidget(this);
    auto* optionFlow = new FlowLayout(options, 8);
    for (const OptionChip& option : kOptionChips) {
      QPushButton* chip = generatorChip(QString::fromUtf8(option.label), QString::fromLatin1(option.name), options);
      // Listens to clicked, not toggled: setChecked in showSession does not emit clicked, so a
      // refresh cannot run setOption and clear the error. The flag is captured by value because
      // option ends with the loop pass.
      connect(chip, &QPushButton::clicked, this, [this, flag = option.flag](bool on) { setOption(flag, on); });
      optionFlow->addWidget(chip);
      optionChips_.push_back({option.flag, chip});
    }
    body()->addWidget(options);
    auto* note = mutedLabel(
        QStringLiteral("这个工具只负责本地生成与复制，不会自动写入密码模块。默认策略：长度 16、数量 10、四类全开，"
                       "并保证每类至少一个。多条密码会按编号分隔，方便复制和查看。"),
        this);
    note->setWordWrap(true);
    body()->addWidget(note);
    body()->addWidget(errorBox());
    list_ = new GeneratorResultList(GeneratorResultList::Numbering::fromTwoEntries, this);
    body()->addWidget(new SectionCard(QStringLiteral("生成结果"), list_, true, this), 1);

    connect(run, &QPushButton::clicked, this, [this] { runTool(); });
    connect(copy, &QPushButton::clicked, this, [this] {
      // Passes the output text as a whole, while a button in the list hands over just its own
      // entry.
      copyOutput(session_.field(kOutputField)->text(), QStringLiteral("当前没有可复制的密码。"),
                 QStringLiteral("密码已复制。"));
    });
    connect(reset, &QPushButton::clicked, this, [this] { resetTool(); });
    connect(list_, &GeneratorResultList::copyRequested, this, [this](int position, const QString& value) {
      session_.copyText(value);
      toast(QStringLiteral("第 %1 条密码已复制。").arg(position));
    });
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry& tab) override {
    // Has to come first, so that what is read below already has its defaults. The refill inside
    // keeps the shown error, which is read afterwards.
    ensureDefaults(tab.id);
    const Record& r = session_.recordFor<Record>(tab.id);
    for (const auto& [flag, chip] : optionChips_) chip->setChecked(r.*flag);
    showError(session_.shownError(toolId_));
    // The entries are split from the output text anew on each refresh. If there are none, the list
    // shows the result label instead.
    list_->showEntries(generator_fields::passwordOutputEntries(session_.field(kOutputField)->text()),
                       session_.shownResultLabel(toolId_));
  }

 private:
  Record& record() { return session_.recordFor<Record>(tabId_); }

  // Fills the record before the fields, because the refill copies from the record and would
  // otherwise put a blank into a blank. A record length of " " becomes "16" and then lands in an
  // empty field, while a field holding "24" is left alone. A write is scheduled only if the record
  // changed.
  void ensureDefaults(const QString& tabId) {
    Record& r = session_.recordFor<Record>(tabId);
    bool changed = false;
    if (r.length.trimmed().isEmpty()) {
      r.length = QStringLiteral("16");
      changed = true;
    }
    if (r.count.trimmed().isEmpty()) {
      r.count = QStringLiteral("10");
      changed = true;
    }
    refillBlankGeneratorField(session_, tabId, kLengthField, &Record::length);
    refillBlankGeneratorField(session_, tabId, kCountField, &Record::count);
    if (changed) session_.schedulePersist();
  }

  // The on-screen flags are the session's; what remains of the sync is the
  // count as typed.
  void syncSessionFlags(Record& r) { r.count = session_.field(kCountField)->text().trimmed(); }

  // Changing an option drops the last run's error from both the record and the screen, but makes
  // no new passwords; the output stays until the next run or reset.
  void setOption(bool Record::* flag, bool on) {
    Record& r = record();
    r.*flag = on;
    r.error.reset();
    session_.setShownError(toolId_, std::nullopt);
    syncSessionFlags(r);
    session_.schedulePersist();
    emit session_.viewChanged();
  }

  void runTool() {
    // A copy, so the outcome lands in the tab the run started in even if tabId_ changes before the
    // end.
    const QString tabId = tabId_;
    Record& r = record();
    PasswordTool::Policy policy;
    policy.includeLowercase = r.includeLowercase;
    policy.includeUppercase = r.includeUppercase;
    policy.includeDigits = r.includeDigits;
    policy.includeSymbols = r.includeSymbols;
    policy.requireEachCategory = r.requireEachCategory;
    policy.excludeAmbiguous = r.excludeAmbiguous;
    SecureRandom random;
    // Length and count go in as typed, straight from the fields; the flags above come from the
    // record.
    const GeneratorOutcome outcome =
        PasswordTool::run(session_.field(kLengthField)->text(), session_.field(kCountField)->text(), policy, random);
    // Must precede the landing, which overwrites the typed count with the stored one if the
    // outcome has it. An outcome that stores nothing leaves the record's count as it was.
    if (!outcome.stored.isEmpty()) syncSessionFlags(r);
    if (landGeneratorOutcome<Record>(session_, tabId, outcome, kOutputField,
                                     {{"length", &Record::length}, {"count", &Record::count}})) {
      toast(outcome.resultLabel);
    }
  }

  void resetTool() {
    Record& r = record();
    // A copy, not a reference, since the next line replaces the whole record. The run history is
    // the one part that survives a reset.
    const std::vector<ITToolRunRecord> runs = r.runs;
    r = Record::fromTool();
    r.runs = runs;
    // The fields hold texts of their own, so replacing the record alone would leave the old values
    // on screen.
    session_.field(kLengthField)->setText(r.length);
    session_.field(kCountField)->setText(r.count);
    session_.field(kOutputField)->setText(QString());
    session_.setShownError(toolId_, std::nullopt);
    session_.setShownResultLabel(toolId_, r.resultLabel);
    session_.schedulePersist();
    emit session_.viewChanged();
  }

  // Filled once in the constructor, in the order of kOptionChips; showSession walks it to set the
  // check marks.
  std::vector<std::pair<bool Record::*, QPushButton*>> optionChips_;
  GeneratorResultList* list_;
};

}  // namespace

// The card goes on using the session on each click and refresh, so the session has to outlive it.
ItToolCard* makePasswordGeneratorToolCard(ItToolsRouteSession& session, QWidget* parent) {
  return new PasswordGeneratorToolCard(session, parent);
}
