// The random number card: integer or decimal mode, unique and sort, the
// bound, count and decimal-place steppers, the range presets and the
// numbered list of values.

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "features/it_tools/presentation/generators/generator_card_support.h"
#include "features/it_tools/presentation/generators/generator_tool_cards.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tool_stepper_field.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_elements.h"

namespace {

// Keys of the session's text fields. The first four belong to the steppers; the last holds the
// generated values as one text, which showSession splits into the list's entries.
const QString kMinField = QStringLiteral("randomMinField");
const QString kMaxField = QStringLiteral("randomMaxField");
const QString kCountField = QStringLiteral("randomCountField");
const QString kDecimalsField = QStringLiteral("randomDecimalsField");
const QString kOutputField = QStringLiteral("randomOutputField");

// Mode, unique and sort are kept in the tab's record, the numbers as text in the session's fields,
// and the widgets only mirror them. A click updates the record, and for presets and reset the
// fields too, then emits viewChanged; showSession paints the result.
class RandomToolCard : public ItToolFramedCard {
 public:
  RandomToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("randomToolCard"));
    auto* controls = new QWidget(this);
    auto* flow = new FlowLayout(controls, 8);
    // The first two chips stand for one flag, integerMode, and showSession gives them opposite
    // check marks.
    integer_ = generatorChip(QStringLiteral("整数"), QStringLiteral("randomIntegerChip"), controls);
    decimal_ = generatorChip(QStringLiteral("小数"), QStringLiteral("randomDecimalChip"), controls);
    unique_ = generatorChip(QStringLiteral("去重"), QStringLiteral("randomUniqueChip"), controls);
    sort_ = generatorChip(QStringLiteral("排序"), QStringLiteral("randomSortChip"), controls);
    const std::int64_t bound = 1000000;
    // The three numbers are the value an empty field steps from, the lowest and the highest the
    // arrows reach: here 1, -1000000 and 1000000. Nothing at this point ties the lower bound to
    // the upper one.
    auto* lower = new ItToolStepperField(session.field(kMinField), QStringLiteral("下界"), {1, -bound, bound}, 148, controls);
    auto* upper =
        new ItToolStepperField(session.field(kMaxField), QStringLiteral("上界"), {100, -bound, bound}, 148, controls);
    auto* count = new ItToolStepperField(session.field(kCountField), QStringLiteral("个数"), {5, 1, 100}, 148, controls);
    // Kept as a member, unlike the other steppers, because showSession hides it in integer mode.
    decimals_ = new ItToolStepperField(session.field(kDecimalsField), QStringLiteral("小数位"), {2, 0, 6}, 148, controls);
    auto* run = itToolButton(QStringLiteral("生成"), ItToolButtonStyle::filled, controls);
    auto* copy = itToolButton(QStringLiteral("复制全部"), ItToolButtonStyle::outlined, controls);
    auto* reset = itToolButton(QStringLiteral("恢复默认"), ItToolButtonStyle::outlined, controls);
    for (QWidget* w :
         std::initializer_list<QWidget*>{integer_, decimal_, unique_, sort_, lower, upper, count, decimals_, run, copy, reset}) {
      flow->addWidget(w);
    }
    body()->addWidget(controls);

    auto* presets = new QWidget(this);
    auto* presetRow = new QHBoxLayout(presets);
    presetRow->setContentsMargins(0, 0, 0, 0);
    presetRow->setSpacing(8);
    presetRow->addWidget(new QLabel(QStringLiteral("常用区间"), presets));
    // Each pair gives both the caption and the bounds: {1, 6} becomes the chip "1-6" and the call
    // setRange(1, 6).
    const std::pair<int, int> ranges[] = {{1, 6}, {1, 100}, {1, 1000}, {0, 1}};
    for (const auto& [lo, hi] : ranges) {
      auto* chip = itToolButton(QStringLiteral("%1-%2").arg(lo).arg(hi), ItToolButtonStyle::outlined, presets);
      chip->setObjectName(QStringLiteral("randomPresetChip"));
      // Written as lo = lo because C++17 does not allow a structured binding to be captured by its
      // plain name. The copies also outlive the loop.
      connect(chip, &QPushButton::clicked, this, [this, lo = lo, hi = hi] { setRange(lo, hi); });
      presetRow->addWidget(chip);
    }
    presetRow->addStretch(1);
    body()->addWidget(presets);

    // Starts empty; showSession sets the text, which depends on the mode.
    hint_ = mutedLabel(QString(), this);
    hint_->setObjectName(QStringLiteral("generatorHint"));
    hint_->setWordWrap(true);
    body()->addWidget(hint_);
    body()->addWidget(errorBox());
    // Unlike the password list, a single value is numbered here too, as "1.".
    list_ = new GeneratorResultList(GeneratorResultList::Numbering::always, this);
    body()->addWidget(new SectionCard(QStringLiteral("生成结果"), list_, true, this), 1);

    // The mode chips ignore the checked state that clicked reports and pass a fixed value. A click
    // on the chip already chosen unchecks it in Qt, but the flag stays the same and showSession
    // sets the mark again. The unique and sort chips do pass their state on.
    connect(integer_, &QPushButton::clicked, this, [this] { setFlag(&RandomToolTabState::integerMode, true); });
    connect(decimal_, &QPushButton::clicked, this, [this] { setFlag(&RandomToolTabState::integerMode, false); });
    connect(unique_, &QPushButton::clicked, this, [this](bool on) { setFlag(&RandomToolTabState::unique, on); });
    connect(sort_, &QPushButton::clicked, this, [this](bool on) { setFlag(&RandomToolTabState::sort, on); });
    connect(run, &QPushButton::clicked, this, [this] { runTool(); });
    connect(copy, &QPushButton::clicked, this, [this] {
      copyOutput(session_.field(kOutputField)->text(), QStringLiteral("当前没有可复制的结果。"),
                 QStringLiteral("结果已复制。"));
    });
    connect(reset, &QPushButton::clicked, this, [this] { resetTool(); });
    connect(list_, &GeneratorResultList::copyRequested, this, [this](int position, const QString& value) {
      session_.copyText(value);
      toast(QStringLiteral("第 %1 个结果已复制。").arg(position));
    });
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry& tab) override {
    // Runs before the record is read, so blank numbers are already replaced when the rest of the
    // card is painted.
    ensureDefaults(tab.id);
    const RandomToolTabState& r = session_.recordFor<RandomToolTabState>(tab.id);
    // setChecked emits toggled but not clicked, so painting the chips does not lead back into
    // setFlag.
    integer_->setChecked(r.integerMode);
    decimal_->setChecked(!r.integerMode);
    unique_->setChecked(r.unique);
    sort_->setChecked(r.sort);
    // Only hides the stepper. Its field keeps the text, which runTool puts into the request in
    // integer mode as well, and it is there again after a switch back to decimals.
    decimals_->setVisible(!r.integerMode);
    hint_->setText(r.integerMode
                       ? QStringLiteral("整数模式按闭区间取值；勾选去重时，若区间内可用整数数量不足会直接提示。")
                       : QStringLiteral("小数模式按指定小数位输出；去重会尽力避免重复值。"));
    showError(session_.shownError(toolId_));
    list_->showEntries(generator_fields::outputEntries(session_.field(kOutputField)->text()),
                       session_.shownResultLabel(toolId_));
  }

 private:
  RandomToolTabState& record() { return session_.recordFor<RandomToolTabState>(tabId_); }

  // Works in two passes, record first and fields second, because a blank field is refilled from
  // the record. With a blank max in both places, the record gets "100" and then the field does; a
  // field holding "50" keeps it.
  void ensureDefaults(const QString& tabId) {
    RandomToolTabState& r = session_.recordFor<RandomToolTabState>(tabId);
    const std::pair<QString RandomToolTabState::*, const char*> defaults[] = {{&RandomToolTabState::min, "1"},
                                                                              {&RandomToolTabState::max, "100"},
                                                                              {&RandomToolTabState::count, "5"},
                                                                              {&RandomToolTabState::decimals, "2"}};
    bool changed = false;
    for (const auto& [member, fallback] : defaults) {
      // Text of spaces alone counts as blank, the same test the refill applies to the fields.
      if ((r.*member).trimmed().isEmpty()) {
        r.*member = QString::fromLatin1(fallback);
        changed = true;
      }
    }
    const std::pair<const QString*, QString RandomToolTabState::*> fields[] = {{&kMinField, &RandomToolTabState::min},
                                                                               {&kMaxField, &RandomToolTabState::max},
                                                                               {&kCountField, &RandomToolTabState::count},
                                                                               {&kDecimalsField, &RandomToolTabState::decimals}};
    for (const auto& [name, member] : fields) refillBlankGeneratorField(session_, tabId, *name, member);
    // Refilling a field from a record that was complete needs no write of its own.
    if (changed) session_.schedulePersist();
  }

  // The error is held twice, in the tab's record and as the copy showSession reads. Both have to
  // go together, or the screen and the record would disagree.
  void clearErrors(RandomToolTabState& r) {
    r.error.reset();
    session_.setShownError(toolId_, std::nullopt);
  }

  // Touches the flag and the error, not the output: checking the sort chip does not reorder the
  // values already listed, it counts from the next run on.
  void setFlag(bool RandomToolTabState::* flag, bool on) {
    RandomToolTabState& r = record();
    r.*flag = on;
    clearErrors(r);
    session_.schedulePersist();
    emit session_.viewChanged();
  }

  // Writes the bounds to the record and to the fields, since runTool reads the fields and a reload
  // the record. The preset "0-1" stores "0" and "1" and leaves mode, count and decimal places as
  // they are; no run is started.
  void setRange(int lower, int upper) {
    RandomToolTabState& r = record();
    r.min = QString::number(lower);
    r.max = QString::number(upper);
    session_.field(kMinField)->setText(r.min);
    session_.field(kMaxField)->setText(r.max);
    clearErrors(r);
    session_.schedulePersist();
    emit session_.viewChanged();
  }

  void runTool() {
    // A copy that pins the run to its starting tab; landGeneratorOutcome compares it with the
    // loaded tab to decide whether the screen changes too.
    const QString tabId = tabId_;
    const RandomToolTabState& r = record();
    RandomNumberTool::Request request;
    // The numbers go in as unparsed text, so judging them is left to the tool, and a failure comes
    // back in the outcome to be shown in the error box.
    request.minText = session_.field(kMinField)->text();
    request.maxText = session_.field(kMaxField)->text();
    request.countText = session_.field(kCountField)->text();
    request.decimalsText = session_.field(kDecimalsField)->text();
    request.integerMode = r.integerMode;
    request.unique = r.unique;
    request.sort = r.sort;
    // Created anew for each run, so no generator state carries over from the one before.
    std::mt19937_64 generator = seededGenerator();
    const GeneratorOutcome outcome = RandomNumberTool::run(request, generator);
    // The strings are the keys looked up in outcome.stored, so they have to match those the tool
    // uses. A key the outcome lacks leaves its member untouched.
    if (landGeneratorOutcome<RandomToolTabState>(session_, tabId, outcome, kOutputField,
                                                 {{"min", &RandomToolTabState::min},
                                                  {"max", &RandomToolTabState::max},
                                                  {"count", &RandomToolTabState::count},
                                                  {"decimals", &RandomToolTabState::decimals}})) {
      toast(outcome.resultLabel);
    }
  }

  void resetTool() {
    RandomToolTabState& r = record();
    // Copied before the assignment below, which replaces the record as a whole, runs included.
    // Mode, unique and sort go back to the tool's defaults with it.
    const std::vector<ITToolRunRecord> runs = r.runs;
    r = RandomToolTabState::fromTool();
    r.runs = runs;
    session_.field(kMinField)->setText(r.min);
    session_.field(kMaxField)->setText(r.max);
    session_.field(kCountField)->setText(r.count);
    session_.field(kDecimalsField)->setText(r.decimals);
    // With the output text gone the list has no entries, and the label set below takes its place.
    session_.field(kOutputField)->setText(QString());
    clearErrors(r);
    session_.setShownResultLabel(toolId_, r.resultLabel);
    session_.schedulePersist();
    emit session_.viewChanged();
  }

  QPushButton* integer_;
  QPushButton* decimal_;
  QPushButton* unique_;
  QPushButton* sort_;
  ItToolStepperField* decimals_;
  QLabel* hint_;
  GeneratorResultList* list_;
};

}  // namespace

// The return type is the base class, so callers depend on ItToolCard alone and the class itself
// can stay in the unnamed namespace.
ItToolCard* makeRandomToolCard(ItToolsRouteSession& session, QWidget* parent) {
  return new RandomToolCard(session, parent);
}
