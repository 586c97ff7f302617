// The dice card: presets D4 to D100, the sides, count and modifier
// steppers, the roll and the two result lines.

#include <QLabel>
#include <QVBoxLayout>

#include "features/it_tools/presentation/generators/generator_card_support.h"
#include "features/it_tools/presentation/generators/generator_tool_cards.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tool_stepper_field.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_elements.h"

namespace {

// Rolls dice from three text fields and shows the outcome line by line. The fields and the output
// text belong to the session, while a DiceToolTabState record per tab keeps the values to be
// persisted, so setSides and resetTool write to both. rollDice passes the field texts to
// DiceTool::run and lands the outcome in the session. showSession fills missing defaults first,
// then marks the matching preset and rebuilds the result lines from the output field.
const QString kSidesField = QStringLiteral("diceSidesField");
const QString kCountField = QStringLiteral("diceCountField");
const QString kModifierField = QStringLiteral("diceModifierField");
const QString kOutputField = QStringLiteral("diceOutputField");

// Keeps no roll of its own: the result labels are derived from the session's output field, and
// shownLines_ only remembers what was last drawn.
class DiceToolCard : public ItToolFramedCard {
 public:
  DiceToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("diceToolCard"));
    auto* presets = new QWidget(this);
    auto* presetFlow = new FlowLayout(presets, 8);
    // Each chip captures its own number and is also stored with it in presets_, so showSession can
    // mark the matching one. A further preset needs only another number here.
    for (int sides : {4, 6, 8, 10, 12, 20, 100}) {
      QPushButton* chip = generatorChip(QStringLiteral("D%1").arg(sides), QStringLiteral("dicePresetChip"), presets);
      connect(chip, &QPushButton::clicked, this, [this, sides] { setSides(sides); });
      presetFlow->addWidget(chip);
      presets_.push_back({sides, chip});
    }
    body()->addWidget(presets);

    auto* controls = new QWidget(this);
    auto* flow = new FlowLayout(controls, 8);
    // The first number of each triple equals the fallback for the same field in ensureDefaults (6,
    // 2 and 0), so change them together.
    auto* sides = new ItToolStepperField(session.field(kSidesField), QStringLiteral("面数"), {6, 2, 1000}, 148, controls);
    auto* count = new ItToolStepperField(session.field(kCountField), QStringLiteral("个数"), {2, 1, 20}, 148, controls);
    auto* modifier =
        new ItToolStepperField(session.field(kModifierField), QStringLiteral("修正值"), {0, -100, 100}, 148, controls);
    auto* roll = itToolButton(QStringLiteral("掷骰"), ItToolButtonStyle::filled, controls);
    auto* copy = itToolButton(QStringLiteral("复制结果"), ItToolButtonStyle::outlined, controls);
    auto* reset = itToolButton(QStringLiteral("恢复默认"), ItToolButtonStyle::outlined, controls);
    for (QWidget* w : std::initializer_list<QWidget*>{sides, count, modifier, roll, copy, reset}) flow->addWidget(w);
    body()->addWidget(controls);
    auto* hint = mutedLabel(QStringLiteral("输出每个骰子的点数明细与总和，修正值会直接计入总计。"), this);
    hint->setWordWrap(true);
    body()->addWidget(hint);
    body()->addWidget(errorBox());

    auto* result = new QWidget(this);
    auto* rv = new QVBoxLayout(result);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(8);
    lines_ = new QWidget(result);
    linesLayout_ = new QVBoxLayout(lines_);
    linesLayout_->setContentsMargins(0, 0, 0, 0);
    linesLayout_->setSpacing(6);
    rv->addWidget(lines_);
    copyRoll_ = itToolButton(QStringLiteral("复制此次结果"), ItToolButtonStyle::outlined, result);
    copyRoll_->setObjectName(QStringLiteral("diceCopyRoll"));
    rv->addWidget(copyRoll_, 0, Qt::AlignLeft);
    empty_ = mutedLabel(QString(), result);
    empty_->setObjectName(QStringLiteral("generatorResultLabel"));
    rv->addWidget(empty_);
    rv->addStretch(1);
    body()->addWidget(new SectionCard(QStringLiteral("掷骰结果"), result, true, this), 1);

    connect(roll, &QPushButton::clicked, this, [this] { rollDice(); });
    // Both copy buttons read the output field and not the labels, so they yield the same text
    // however the lines are styled.
    const auto copyAll = [this] {
      copyOutput(session_.field(kOutputField)->text(), QStringLiteral("当前没有可复制的结果。"),
                 QStringLiteral("结果已复制。"));
    };
    connect(copy, &QPushButton::clicked, this, copyAll);
    connect(copyRoll_, &QPushButton::clicked, this, copyAll);
    connect(reset, &QPushButton::clicked, this, [this] { resetTool(); });
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry& tab) override {
    // Has to run before the sides are read below; otherwise a new tab with a blank field would
    // mark no preset.
    ensureDefaults(tab.id);
    const std::optional<std::int64_t> sides =
        generator_fields::parseInteger(session_.field(kSidesField)->text().trimmed());
    // With 20 in the field only the D20 chip is checked. With 7, or with text that does not parse,
    // none is, because the optional is tested before its value is compared.
    for (const auto& [value, chip] : presets_) chip->setChecked(sides && *sides == value);
    showError(session_.shownError(toolId_));
    showLines(generator_fields::outputEntries(session_.field(kOutputField)->text()));
  }

 private:
  DiceToolTabState& record() { return session_.recordFor<DiceToolTabState>(tabId_); }

  // Shows either the result label, when there are no entries, or the lines with their copy button.
  // These visibilities are set before the early return, so they are refreshed even when the lines
  // stay.
  void showLines(const QStringList& entries) {
    empty_->setText(session_.shownResultLabel(toolId_));
    empty_->setVisible(entries.isEmpty());
    copyRoll_->setVisible(!entries.isEmpty());
    // Unchanged lines keep their labels, so text selected with the mouse survives a refresh. The
    // count check forces a rebuild if the layout does not match the remembered list.
    if (entries == shownLines_ && linesLayout_->count() == entries.size()) return;
    shownLines_ = entries;
    // takeAt removes the item from the layout and hands it over, but deletes neither the item nor
    // its widget, so both are deleted here. It returns null once the layout is empty, which ends
    // the loop.
    while (QLayoutItem* item = linesLayout_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (int i = 0; i < entries.size(); ++i) {
      auto* line = new QLabel(entries[i], lines_);
      line->setObjectName(QStringLiteral("diceResultLine"));
      line->setTextFormat(Qt::PlainText);
      line->setTextInteractionFlags(Qt::TextSelectableByMouse);
      line->setWordWrap(true);
      // The first entry keeps the normal font; later ones are bold and 1.4 times as large, so 10
      // pt becomes 14 pt.
      if (i > 0) {
        QFont font = line->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.4);
        line->setFont(font);
      }
      linesLayout_->addWidget(line);
      // A child created after its parent became visible starts hidden, so it is shown explicitly.
      line->show();
    }
  }

  // Works in two passes: first blank record values get their fallback, then each field is handled
  // with its record member, which by then has a value. Sides of only spaces become "6", while a
  // stored "20" is kept. Saving is scheduled only if the record itself changed, so ordinary
  // refreshes cause none.
  void ensureDefaults(const QString& tabId) {
    DiceToolTabState& r = session_.recordFor<DiceToolTabState>(tabId);
    const std::tuple<const QString*, QString DiceToolTabState::*, const char*> bindings[] = {
        {&kSidesField, &DiceToolTabState::sides, "6"},
        {&kCountField, &DiceToolTabState::count, "2"},
        {&kModifierField, &DiceToolTabState::modifier, "0"}};
    bool changed = false;
    for (const auto& [name, member, fallback] : bindings) {
      if ((r.*member).trimmed().isEmpty()) {
        r.*member = QString::fromLatin1(fallback);
        changed = true;
      }
    }
    for (const auto& [name, member, fallback] : bindings) refillBlankGeneratorField(session_, tabId, *name, member);
    if (changed) session_.schedulePersist();
  }

  // Writes the number to the record and the field so the two agree, and clears the error in both
  // the record and the session. The output of the last roll is left alone.
  void setSides(int sides) {
    DiceToolTabState& r = record();
    r.sides = QString::number(sides);
    session_.field(kSidesField)->setText(r.sides);
    r.error.reset();
    session_.setShownError(toolId_, std::nullopt);
    session_.schedulePersist();
    emit session_.viewChanged();
  }

  void rollDice() {
    const QString tabId = tabId_;
    // A new generator is seeded for each roll, so no random state is carried over between rolls.
    std::mt19937_64 generator = seededGenerator();
    const GeneratorOutcome outcome = DiceTool::run(session_.field(kSidesField)->text(), session_.field(kCountField)->text(),
                                                   session_.field(kModifierField)->text(), generator);
    // The pairs tie the input names of the outcome to record members, so a renamed input must be
    // changed here too. The toast appears only when landing returns true.
    if (landGeneratorOutcome<DiceToolTabState>(session_, tabId, outcome, kOutputField,
                                               {{"sides", &DiceToolTabState::sides},
                                                {"count", &DiceToolTabState::count},
                                                {"modifier", &DiceToolTabState::modifier}})) {
      toast(outcome.resultLabel);
    }
  }

  void resetTool() {
    DiceToolTabState& r = record();
    // The run history is copied out first because the next line replaces the whole record; it is
    // then put back, so a reset clears inputs and result but not the history.
    const std::vector<ITToolRunRecord> runs = r.runs;
    r = DiceToolTabState::fromTool();
    r.runs = runs;
    // Replacing the record does not change the session's fields, so each is set from the fresh
    // values. The emptied output makes showLines fall back to the result label set below.
    session_.field(kSidesField)->setText(r.sides);
    session_.field(kCountField)->setText(r.count);
    session_.field(kModifierField)->setText(r.modifier);
    session_.field(kOutputField)->setText(QString());
    session_.setShownError(toolId_, std::nullopt);
    session_.setShownResultLabel(toolId_, r.resultLabel);
    session_.schedulePersist();
    emit session_.viewChanged();
  }

  std::vector<std::pair<int, QPushButton*>> presets_;
  QWidget* lines_;
  QVBoxLayout* linesLayout_;
  QPushButton* copyRoll_;
  QLabel* empty_;
  QStringList shownLines_;
};

}  // namespace

// Ownership goes to parent through Qt; with a null parent the caller must delete the card.
ItToolCard* makeDiceToolCard(ItToolsRouteSession& session, QWidget* parent) { return new DiceToolCard(session, parent); }
