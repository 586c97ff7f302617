// The UUID, random number, dice and password cards on the IT tools route
// of the real shell: their controls, the numbered result lists and their
// copy buttons, the failures byte for byte, the tab's session and what the
// runtime file receives.

#include <QDirIterator>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <chrono>

#include "core/storage/json.h"
#include "features/it_tools/presentation/generators/generator_card_support.h"
#include "features/it_tools/presentation/it_tool_stepper_field.h"
#include "it_tools_shell_fixture.h"

namespace {

using namespace it_tools_testing;

// Drives the generator cards through real mouse and key events, then checks the outcome in the
// widgets, in the current tab's record from session(), and in the copied text or the written
// runtime file. The helpers find widgets by object name or caption under card() at each call, so
// they follow whichever tool is current after showTool() or a reopened shell. A shell with a
// framed card showing must exist before they are used. Generated values are random, so the tests
// compare patterns, ranges, or inputs that leave just one possible result.
class GeneratorToolCardsTest : public ItToolsShellTest {
 protected:
  // The cast gives null when the current card is of another type. The lookups below dereference
  // the result unchecked, so they need a framed card on the page.
  ItToolFramedCard* card() { return qobject_cast<ItToolFramedCard*>(page()->currentCard()); }
  QLineEdit* line(const QString& name) { return card()->findChild<QLineEdit*>(name); }
  // A stepper is identified by the object name of the edit inside it, not by its own name. The
  // answer is null when no edit matches.
  ItToolStepperField* stepper(const QString& fieldName) {
    for (auto* s : card()->findChildren<ItToolStepperField*>()) {
      if (s->edit()->objectName() == fieldName) return s;
    }
    return nullptr;
  }
  QPushButton* chip(const QString& name) { return card()->findChild<QPushButton*>(name); }
  // A fatal assertion leaves only this helper, not the calling test. After a missing button the
  // test is marked failed but its next lines still run.
  void click(QPushButton* b) {
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
  }
  void click(const QString& text) {
    QPushButton* b = button(card(), text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Sends the text key by key over a full selection, so the card's handling of changes runs after
  // each character. setText() instead delivers the whole value as one change, and the two can end
  // in different values where a field clamps while typing.
  void type(const QString& fieldName, const QString& text) {
    QLineEdit* edit = line(fieldName);
    ASSERT_NE(edit, nullptr) << fieldName.toStdString();
    edit->selectAll();
    if (text.isEmpty()) {
      // Typing an empty string sends no keys and would leave the old text selected, so the
      // selection is deleted instead.
      edit->del();
    } else {
      QTest::keyClicks(edit, text);
    }
  }
  GeneratorResultList* list() { return card()->findChild<GeneratorResultList*>(); }
  // Each shown row: "N. value" or the bare value.
  QStringList rows() {
    QStringList shown;
    for (QWidget* row : list()->findChildren<QWidget*>(QStringLiteral("generatorResultRow"))) {
      // Rows can exist while hidden, and those must not count. Visibility is asked relative to the
      // list, so the answer does not depend on whether the window itself is on screen.
      if (!row->isVisibleTo(list())) continue;
      auto* position = row->findChild<QLabel*>(QStringLiteral("generatorResultPosition"));
      const QString value = row->findChild<QLabel*>(QStringLiteral("generatorResultValue"))->text();
      shown << (position ? position->text() + QLatin1Char(' ') + value : value);
    }
    return shown;
  }
  QString errorText() {
    // Only a box that is really on screen counts, so text left in a hidden box reads as no error.
    // This needs the shell to be shown, unlike the isVisibleTo() checks elsewhere.
    QLabel* error = card()->errorBox();
    return error->isVisible() ? error->text() : QString();
  }
  QString toast() { return shell().visiblePlanMessage(); }
  QString hint() { return card()->findChild<QLabel*>(QStringLiteral("generatorHint"))->text(); }
  // The looked-up definition is dereferenced without a check, so toolId must be one the harness
  // state knows.
  void showTool(const QString& toolId) {
    session()->openTab(harness->state(),
                       *WorkspaceControllerItToolsActions::itToolDefinitionById(harness->state(), toolId), false);
  }
  // Writes the runtime file now and answers its text.
  QString writtenFile() {
    firePersist();
    return readFile(runtimePath());
  }
};

// Runs one tab from first display to reset. The steps build on each other: the v7 list from the
// first run is the one later converted in case, kept through a version change and kept again
// through a failed run.
TEST_F(GeneratorToolCardsTest, UuidCardGeneratesListsCopiesSwitchesCaseAndResets) {
  open("tool-uuid");
  ASSERT_EQ(card()->objectName(), "uuidToolCard");
  // The card offers no way to add a tab, while the password card below does show its add button.
  EXPECT_FALSE(card()->tabBar()->addButton()->isVisibleTo(card()));
  EXPECT_EQ(line("uuidCountField")->text(), "1");
  EXPECT_TRUE(chip("uuidV4Chip")->isChecked());
  EXPECT_EQ(list()->emptyLabel()->text(), "未运行");

  // The clamp while typing.
  const std::pair<const char*, const char*> clamps[] = {{"0", "1"}, {"250", "100"}, {"abc", "1"}, {" 7 ", "7"}};
  // Each value arrives as one change: 0 rises to 1, 250 drops to 100, text without a number
  // becomes 1, and surrounding spaces are cut.
  for (const auto& [typed, shown] : clamps) {
    line("uuidCountField")->setText(QString::fromUtf8(typed));
    EXPECT_EQ(line("uuidCountField")->text(), shown) << typed;
  }
  line("uuidCountField")->setText("3");
  click(chip("uuidV7Chip"));
  EXPECT_TRUE(chip("uuidV7Chip")->isChecked());
  EXPECT_FALSE(chip("uuidV4Chip")->isChecked());
  EXPECT_EQ(hint(), "v7 带时间有序特性，更适合日志链路和数据库主键场景；数量支持 1 到 100。");
  click(chip("uuidCaseChip"));
  EXPECT_EQ(chip("uuidCaseChip")->text(), "大写");
  // Whole milliseconds, the unit of the time stored in a v7 UUID. Taken on both sides of the
  // click, the two readings bound each stamp inclusively.
  const auto now = [] {
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  const qint64 before = now();
  click("生成 UUID");
  const qint64 after = now();
  EXPECT_EQ(toast(), "已生成 3 个");
  const QStringList shown = rows();
  ASSERT_EQ(shown.size(), 3);
  // The first two groups capture 8 + 4 hex digits, the 48-bit time at the head of a v7 UUID. Only
  // capitals match, so the pattern also proves the case chip took effect.
  const QRegularExpression v7(QStringLiteral("^([0-9A-F]{8})-([0-9A-F]{4})-7[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(shown[i].startsWith(QStringLiteral("%1. ").arg(i + 1))) << shown[i].toStdString();
    // mid(3) cuts a prefix such as "1. ", which is three characters only for positions 1 to 9.
    const QRegularExpressionMatch m = v7.match(shown[i].mid(3));
    ASSERT_TRUE(m.hasMatch()) << shown[i].toStdString();
    const qint64 stamp = (m.captured(1) + m.captured(2)).toLongLong(nullptr, 16);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
  }
  // The pointer is used until the end of the test, so it relies on the session keeping this same
  // record through later runs, the switch to another tool and the reset.
  UuidToolTabState* record = session()->currentRecord<UuidToolTabState>();
  ASSERT_EQ(record->runs.size(), 1u);
  EXPECT_EQ(record->runs.front().result, "generated");
  EXPECT_EQ(record->runs.front().detail, "v7 / count=3");
  EXPECT_EQ(record->version, "v7");
  EXPECT_TRUE(record->uppercase);

  // One row copies its UUID; the whole list copies trimmed.
  QTest::mouseClick(list()->copyButtons()[1], Qt::LeftButton);
  // copyButtons() counts from 0 while the message counts from 1: index 1 is row 2, and its text is
  // copied without the position.
  EXPECT_EQ(clipboard, shown[1].mid(3));
  EXPECT_EQ(toast(), "第 2 个 UUID 已复制。");
  click("复制全部");
  EXPECT_EQ(clipboard, record->output);
  EXPECT_EQ(toast(), "UUID 列表已复制。");

  // Case switch converts the list; v4 chosen keeps the v7 list until the next run.
  click(chip("uuidCaseChip"));
  EXPECT_EQ(record->output, record->output.toLower());
  EXPECT_EQ(record->resultLabel, "已切换为小写");
  click(chip("uuidV4Chip"));
  // Index 14 is the version digit: 8 hex digits, a hyphen at index 8, 4 digits at 9 to 12, a
  // hyphen at 13. It still reads 7 although v4 is now chosen.
  EXPECT_EQ(rows()[0].mid(3).at(14), QLatin1Char('7'));
  EXPECT_EQ(hint(), "v4 是纯随机 UUID，适合测试数据、临时 ID 和大多数联调场景；数量支持 1 到 100。");

  // An empty count fails, keeps the list and is refilled at the next draw.
  type("uuidCountField", QString());
  // Clearing the field is not clamped to 1, so the empty text lasts until the click and reaches
  // the run's own check.
  click("生成 UUID");
  EXPECT_EQ(errorText(), "生成数量至少为 1。");
  EXPECT_EQ(record->resultLabel, "未运行");
  EXPECT_EQ(rows().size(), 3);
  // A failed run adds no entry to the history, though it does reset the result label.
  EXPECT_EQ(record->runs.size(), 1u);
  // The 1 is back in the field after the failure, so the next click succeeds without retyping and
  // makes a single UUID.
  EXPECT_EQ(line("uuidCountField")->text(), "1");

  // One UUID: no position.
  click("生成 UUID");
  EXPECT_EQ(errorText(), "");
  ASSERT_EQ(rows().size(), 1);
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                  .match(rows()[0])
                  .hasMatch())
      << rows()[0].toStdString();
  EXPECT_EQ(toast(), "已生成 1 个");
  // New runs go to the front of the history, so front() is the v4 run and no longer the v7 one.
  EXPECT_EQ(record->runs.front().detail, "v4 / count=1");
  QTest::mouseClick(list()->copyButtons()[0], Qt::LeftButton);
  EXPECT_EQ(toast(), "第 1 个 UUID 已复制。");

  // Another tool and back: the tab's list is still there.
  showTool("tool-dice");
  ASSERT_EQ(card()->objectName(), "diceToolCard");
  showTool("tool-uuid");
  EXPECT_EQ(rows().size(), 1);

  click("恢复默认");
  EXPECT_EQ(rows().size(), 0);
  EXPECT_EQ(list()->emptyLabel()->text(), "未运行");
  EXPECT_EQ(line("uuidCountField")->text(), "1");
  // The reset clears the list and the fields but keeps the history: the v7 run and the v4 run are
  // still there.
  EXPECT_EQ(record->runs.size(), 2u);
  click("复制全部");
  EXPECT_EQ(toast(), "当前没有可复制的 UUID。");
  // The session reaches the runtime file.
  EXPECT_NE(writtenFile().indexOf("\"uuidTabs\""), -1);
}

// Covers the arrows and the clamp while typing, with no run at all. It shows that the password
// length is limited during typing, while the random card's bounds are limited only by the arrows.
TEST_F(GeneratorToolCardsTest, SteppersStepFromTheFallbackAndStopAtTheirBounds) {
  open("tool-password-generator");
  ItToolStepperField* length = stepper("passwordGeneratorLengthField");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length->width(), 156);
  EXPECT_EQ(length->label()->text(), "长度");
  EXPECT_EQ(length->edit()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  // The typed clamp: 3 -> 6, 500 -> 128; "1" then "2" -> 62.
  type("passwordGeneratorLengthField", "3");
  EXPECT_EQ(length->edit()->text(), "6");
  // Clamped after each key: "5" becomes 6, the next 0 makes 60, which is in range, and the last 0
  // makes 600, which drops to 128.
  type("passwordGeneratorLengthField", "500");
  EXPECT_EQ(length->edit()->text(), "128");
  type("passwordGeneratorLengthField", "12");
  EXPECT_EQ(length->edit()->text(), "62");
  QTest::mouseClick(length->upButton(), Qt::LeftButton);
  EXPECT_EQ(length->edit()->text(), "63");
  // Position 2 is the end of "63", so typing after an arrow click appends to the number.
  EXPECT_EQ(length->edit()->cursorPosition(), 2);
  // An empty field steps from 20.
  type("passwordGeneratorLengthField", QString());
  EXPECT_EQ(length->edit()->text(), "");
  QTest::mouseClick(length->upButton(), Qt::LeftButton);
  EXPECT_EQ(length->edit()->text(), "21");
  type("passwordGeneratorLengthField", QString());
  QTest::mouseClick(length->downButton(), Qt::LeftButton);
  EXPECT_EQ(length->edit()->text(), "19");
  length->edit()->setText("128");
  QTest::mouseClick(length->upButton(), Qt::LeftButton);
  EXPECT_EQ(length->edit()->text(), "128");
  // The length reaches the session's record without a run. The random card differs: its typed text
  // is stored only by a run, as the next test shows.
  EXPECT_EQ(session()->currentRecord<PasswordGeneratorToolTabState>()->length, "128");

  // The random card's bounds: arrows read an integer or the fallback.
  showTool("tool-random");
  ItToolStepperField* lower = stepper("randomMinField");
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->width(), 148);
  // "1.5" is not an integer, so the arrow starts from the fallback 1 and steps to 2.
  lower->edit()->setText("1.5");
  QTest::mouseClick(lower->upButton(), Qt::LeftButton);
  EXPECT_EQ(lower->edit()->text(), "2");
  lower->edit()->setText("5000000");  // typed values are free
  EXPECT_EQ(lower->edit()->text(), "5000000");
  // One step up from 5000000 is beyond the arrow's limit, so the result is cut to 1000000 and the
  // up arrow lowers the value here.
  QTest::mouseClick(lower->upButton(), Qt::LeftButton);
  EXPECT_EQ(lower->edit()->text(), "1000000");
  ItToolStepperField* decimals = stepper("randomDecimalsField");
  // The decimals stepper exists in integer mode too, only hidden, which is why it can be looked up
  // before the mode changes.
  EXPECT_FALSE(decimals->isVisibleTo(card()));
}

// The record is followed through failing and successful runs. The unique and sort chips switched
// on for the integer run stay on for the decimal runs, and the expected rows depend on that.
TEST_F(GeneratorToolCardsTest, RandomCardChecksInputDrawsUniqueSortedValuesAndForgetsUnrunText) {
  open("tool-random");
  ASSERT_EQ(card()->objectName(), "randomToolCard");
  EXPECT_EQ(line("randomMinField")->text(), "1");
  EXPECT_EQ(line("randomMaxField")->text(), "100");
  EXPECT_EQ(line("randomCountField")->text(), "5");
  RandomToolTabState* record = session()->currentRecord<RandomToolTabState>();

  const std::tuple<const char*, const char*, const char*, const char*> failures[] = {
      {"inf", "10", "5", "上下界需要填写有效数字。"},
      {"9", "3", "5", "下界不能大于上界。"},
      {"1", "10", "0", "生成个数至少为 1。"},
      {"1", "10", "101", "生成个数需在 1 到 100 之间。"},
      {"1.5", "1.8", "5", "该区间内没有可用整数。"},
  };
  // This card does not correct the fields while typing, so values such as 0 and 101 reach the
  // check at the click. For 1.5 to 1.8 the first integer at or above the lower bound is 2 and the
  // last at or below the upper is 1, so nothing can be drawn.
  for (const auto& [lo, hi, count, message] : failures) {
    line("randomMinField")->setText(lo);
    line("randomMaxField")->setText(hi);
    line("randomCountField")->setText(count);
    click("生成");
    EXPECT_EQ(errorText(), QString::fromUtf8(message)) << lo << " " << hi << " " << count;
    EXPECT_EQ(*record->error, QString::fromUtf8(message));
    EXPECT_EQ(record->resultLabel, "未运行");
  }
  EXPECT_TRUE(record->runs.empty());

  // The range chip fills both bounds and clears the error of the last failure, but draws nothing.
  click("1-6");
  EXPECT_EQ(errorText(), "");
  EXPECT_EQ(line("randomMinField")->text(), "1");
  EXPECT_EQ(line("randomMaxField")->text(), "6");
  click(chip("randomUniqueChip"));
  EXPECT_TRUE(chip("randomUniqueChip")->isChecked());
  // The range 1 to 6 holds six integers, so seven distinct ones are refused before drawing, unlike
  // decimal mode below, which stops short instead.
  line("randomCountField")->setText("7");
  click("生成");
  EXPECT_EQ(errorText(), "不允许重复时，区间内整数不足 7 个。");
  line("randomCountField")->setText("6");
  click(chip("randomSortChip"));
  click("生成");
  // Six distinct values out of six, sorted, leave one possible outcome, so a random draw can be
  // compared exactly.
  EXPECT_EQ(rows(), QStringList({"1. 1", "2. 2", "3. 3", "4. 4", "5. 5", "6. 6"}));
  EXPECT_EQ(toast(), "已生成 6 个");
  EXPECT_EQ(record->runs.front().detail, "整数 / 1~6 / count=6");
  QTest::mouseClick(list()->copyButtons()[2], Qt::LeftButton);
  EXPECT_EQ(clipboard, "3");
  EXPECT_EQ(toast(), "第 3 个结果已复制。");

  // Decimal mode: only two distinct texts exist, the run stops short without an error.
  click(chip("randomDecimalChip"));
  ASSERT_TRUE(stepper("randomDecimalsField")->isVisibleTo(card()));
  click("0-1");
  // With 0 decimals a value between 0 and 1 can only read "0" or "1". Since the unique chip is
  // still on, the run ends after two of the five requested values.
  line("randomDecimalsField")->setText("0");
  line("randomCountField")->setText("5");
  click("生成");
  EXPECT_EQ(errorText(), "");
  EXPECT_EQ(rows(), QStringList({"1. 0", "2. 1"}));
  EXPECT_EQ(record->resultLabel, "已生成 2 个");
  // The history keeps the requested count of 5, while the result label counts the 2 values really
  // drawn.
  EXPECT_EQ(record->runs.front().detail, "小数 / 0~1 / count=5");
  EXPECT_EQ(record->decimals, "0");
  line("randomDecimalsField")->setText("7");
  click("生成");
  EXPECT_EQ(errorText(), "小数位数需在 0 到 6 之间。");
  EXPECT_EQ(rows().size(), 2);  // kept
  // One value is numbered too.
  line("randomCountField")->setText("1");
  // Text that is no number is not an error here: the run falls back to 2 decimals and stores that,
  // whereas the number 7 was refused for its range.
  line("randomDecimalsField")->setText("x");
  click("生成");
  ASSERT_EQ(rows().size(), 1);
  // Two decimals between 0 and 1, both ends included: 1.00 is a fair draw too.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^1\\. (0\\.\\d\\d|1\\.00)$")).match(rows()[0]).hasMatch())
      << rows()[0].toStdString();
  EXPECT_EQ(record->decimals, "2");

  // Text typed and not run is replaced by the session's when the tab shows again.
  line("randomMinField")->setText("42");
  showTool("tool-uuid");
  showTool("tool-random");
  // The 0 comes from the last run, which used the 0-1 preset. The typed 42 was not run, so it
  // never reached the record.
  EXPECT_EQ(line("randomMinField")->text(), "0");
  EXPECT_TRUE(chip("randomDecimalChip")->isChecked());

  click("恢复默认");
  EXPECT_TRUE(chip("randomIntegerChip")->isChecked());
  EXPECT_FALSE(chip("randomUniqueChip")->isChecked());
  EXPECT_EQ(line("randomMaxField")->text(), "100");
  EXPECT_EQ(line("randomDecimalsField")->text(), "2");
  EXPECT_EQ(rows().size(), 0);
  // Three runs succeeded: the sorted integers, the short decimal run and the single decimal.
  // Failures added nothing and the reset removed nothing.
  EXPECT_EQ(record->runs.size(), 3u);
  click("复制全部");
  EXPECT_EQ(toast(), "当前没有可复制的结果。");
}

// The random dice are read back from the output and the total is worked out again from them, so
// sums can be checked exactly without a fixed seed.
TEST_F(GeneratorToolCardsTest, DiceCardRollsWithPresetsAndModifiersAndReportsBadInput) {
  open("tool-dice");
  ASSERT_EQ(card()->objectName(), "diceToolCard");
  auto presetChip = [this](const QString& text) { return button(card(), text); };
  EXPECT_TRUE(presetChip("D6")->isChecked());
  click(presetChip("D20"));
  EXPECT_TRUE(presetChip("D20")->isChecked());
  EXPECT_FALSE(presetChip("D6")->isChecked());
  EXPECT_EQ(line("diceSidesField")->text(), "20");
  line("diceCountField")->setText("3");
  line("diceModifierField")->setText("-3");
  click("掷骰");
  DiceToolTabState* record = session()->currentRecord<DiceToolTabState>();
  // The output is two lines: the dice joined by plus signs with any modifier behind them, then the
  // total.
  const QStringList lines = record->output.split('\n');
  ASSERT_EQ(lines.size(), 2);
  const QRegularExpression first(QStringLiteral("^(\\d+) \\+ (\\d+) \\+ (\\d+) 修正 -3$"));
  const QRegularExpressionMatch m = first.match(lines[0]);
  ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
  int sum = 0;
  for (int i = 1; i <= 3; ++i) {
    const int die = m.captured(i).toInt();
    EXPECT_GE(die, 1);
    EXPECT_LE(die, 20);
    sum += die;
  }
  // For example, dice 4, 11 and 20 with modifier -3 must give 35 - 3 = 32, both in the total line
  // and in the label.
  EXPECT_EQ(lines[1], QStringLiteral("总计 %1").arg(sum - 3));
  EXPECT_EQ(record->resultLabel, QStringLiteral("3d20 = %1").arg(sum - 3));
  EXPECT_EQ(toast(), record->resultLabel);
  ASSERT_EQ(record->runs.size(), 1u);
  EXPECT_EQ(record->runs.front().result, "3d20");
  EXPECT_EQ(record->runs.front().detail, QStringLiteral("明细 ") + lines[0] + QStringLiteral(" → %1").arg(sum - 3));
  // The lines on the card: the dice, then the total in bold.
  QList<QLabel*> shown = card()->findChildren<QLabel*>(QStringLiteral("diceResultLine"));
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0]->text(), lines[0]);
  EXPECT_FALSE(shown[0]->font().bold());
  EXPECT_EQ(shown[1]->text(), lines[1]);
  EXPECT_TRUE(shown[1]->font().bold());
  click("复制此次结果");
  EXPECT_EQ(clipboard, record->output);
  EXPECT_EQ(toast(), "结果已复制。");

  // No preset for 7 sides; an empty modifier rolls with 0 and is stored as "0".
  line("diceSidesField")->setText("7");
  line("diceCountField")->setText("1");
  line("diceModifierField")->setText("");
  click("掷骰");
  // The presets follow the sides field, so a value that matches none of them leaves every chip
  // unchecked.
  for (const char* text : {"D4", "D6", "D8", "D10", "D12", "D20", "D100"}) EXPECT_FALSE(presetChip(text)->isChecked());
  EXPECT_EQ(record->modifier, "0");
  // With modifier 0 the dice line has no modifier part, so a single die stands alone and the total
  // repeats it.
  EXPECT_TRUE(QRegularExpression("^[1-7]\n总计 [1-7]$").match(record->output).hasMatch()) << record->output.toStdString();
  line("diceModifierField")->setText("500");
  click("掷骰");
  // Sides and count are still 7 and 1, so the total lies between 501 and 507 and must begin with
  // 50.
  EXPECT_TRUE(record->output.contains(" 修正 +500\n总计 50")) << record->output.toStdString();

  const QString kept = record->output;
  const std::tuple<const char*, const char*, const char*, const char*> failures[] = {
      {"1", "2", "0", "骰子面数至少为 2。"},
      {"1001", "2", "0", "骰子面数不要超过 1000。"},
      {"6", "21", "0", "骰子个数需在 1 到 20 之间。"},
      {"6", "0", "0", "骰子个数至少为 1。"},
      {"6", "2", "2.5", "修正值需要是整数。"},
      {"6", "2", "99999999999999999999", "修正值需要是整数。"},
  };
  // Each case breaks one field and leaves the others valid, so the message can only come from that
  // field. The last modifier is made of digits but exceeds 64 bits, and is reported just like a
  // fraction.
  for (const auto& [sides, count, modifier, message] : failures) {
    line("diceSidesField")->setText(sides);
    line("diceCountField")->setText(count);
    line("diceModifierField")->setText(modifier);
    click("掷骰");
    EXPECT_EQ(errorText(), QString::fromUtf8(message)) << sides << " " << count << " " << modifier;
    EXPECT_EQ(record->resultLabel, "未运行");
  }
  EXPECT_EQ(record->output, kept);
  // Three successful rolls are counted: the 3d20 and the two with seven sides. The six failures
  // left both the output and the history as they were.
  EXPECT_EQ(record->runs.size(), 3u);
  // A preset clears the error and rolls nothing.
  click(presetChip("D8"));
  EXPECT_EQ(errorText(), "");
  EXPECT_EQ(record->output, kept);

  click("恢复默认");
  EXPECT_EQ(line("diceSidesField")->text(), "6");
  EXPECT_EQ(line("diceCountField")->text(), "2");
  EXPECT_EQ(line("diceModifierField")->text(), "0");
  EXPECT_EQ(card()->findChildren<QLabel*>(QStringLiteral("diceResultLine")).size(), 0);
  // The button beside a result goes away with the result, while the general copy button stays and
  // answers that nothing can be copied.
  EXPECT_FALSE(button(card(), "复制此次结果"));
  click("复制结果");
  EXPECT_EQ(toast(), "当前没有可复制的结果。");
}

// Collects every password shown in two tabs, then searches the files on disk for each of them. The
// tabs must be filled before the file is written, or the search would prove nothing.
TEST_F(GeneratorToolCardsTest, PasswordCardGeneratesPerTabAndNeverWritesThePasswords) {
  open("tool-password-generator");
  ASSERT_EQ(card()->objectName(), "passwordGeneratorToolCard");
  EXPECT_EQ(line("passwordGeneratorLengthField")->text(), "16");
  EXPECT_EQ(line("passwordGeneratorCountField")->text(), "10");
  click("生成密码");
  EXPECT_EQ(toast(), "已生成 10 条");
  const QStringList shown = rows();
  ASSERT_EQ(shown.size(), 10);
  QStringList passwords;
  for (int i = 0; i < 10; ++i) {
    const QString prefix = QStringLiteral("%1. ").arg(i + 1);
    ASSERT_TRUE(shown[i].startsWith(prefix)) << shown[i].toStdString();
    // The prefix is cut by its own length because row 10 starts with "10. ", four characters
    // instead of three.
    const QString pw = shown[i].mid(prefix.size());
    passwords << pw;
    EXPECT_EQ(pw.size(), 16);
    // Each password must contain all four classes. Random picks alone could miss one in 16
    // characters, so this check relies on the rule recorded as "each>=1" in the run's detail.
    EXPECT_TRUE(pw.contains(QRegularExpression("[a-z]")) && pw.contains(QRegularExpression("[A-Z]")) &&
                pw.contains(QRegularExpression("[0-9]")) &&
                pw.contains(QRegularExpression("[!@#$%^&*()\\-_=+\\[\\]{};:,.?/]")))
        << pw.toStdString();
  }
  const QList<QPushButton*> copies = list()->copyButtons();
  // The first, a middle and the last row, the last being the one with a two-digit position.
  for (int i : {0, 6, 9}) {
    QTest::mouseClick(copies[i], Qt::LeftButton);
    EXPECT_EQ(clipboard, passwords[i]);
    EXPECT_EQ(toast(), QStringLiteral("第 %1 条密码已复制。").arg(i + 1));
  }
  click("复制结果");
  EXPECT_EQ(toast(), "密码已复制。");
  // Copying the whole list keeps the positions and puts a blank line between passwords, unlike the
  // row buttons, which copy the bare password.
  EXPECT_TRUE(clipboard.startsWith("1. " + passwords[0] + "\n\n2. "));
  PasswordGeneratorToolTabState* first = session()->currentRecord<PasswordGeneratorToolTabState>();
  ASSERT_EQ(first->runs.size(), 1u);
  EXPECT_EQ(first->runs.front().result, "generated");
  EXPECT_EQ(first->runs.front().detail, "len=16 / count=10 / lower / upper / digit / symbol / each>=1");

  // All classes off: the failure's text, the label "生成失败", the list kept.
  for (const char* name : {"passwordLowercaseChip", "passwordUppercaseChip", "passwordDigitsChip", "passwordSymbolsChip"}) {
    // The chips toggle and all four start checked, so one click on each turns every class off.
    click(chip(name));
  }
  click("生成密码");
  EXPECT_EQ(errorText(), "FormatException: 至少需要选择一种字符类别。");
  // A failure of the generator itself gets its own label, while refused input, such as the empty
  // length below, goes back to "未运行".
  EXPECT_EQ(first->resultLabel, "生成失败");
  EXPECT_EQ(rows(), shown);
  // A chip clears the error and keeps the list.
  click(chip("passwordDigitsChip"));
  EXPECT_EQ(errorText(), "");
  EXPECT_EQ(rows(), shown);
  // Only digits without ambiguous ones; one password is listed bare.
  click(chip("passwordExcludeAmbiguousChip"));
  line("passwordGeneratorCountField")->setText("1");
  click("生成密码");
  ASSERT_EQ(rows().size(), 1);
  // The pattern leaves out 0 and 1, the digits dropped as ambiguous, and fixes the length at 16.
  EXPECT_TRUE(QRegularExpression("^[2-9]{16}$").match(rows()[0]).hasMatch()) << rows()[0].toStdString();
  EXPECT_EQ(toast(), "已生成 1 条");
  EXPECT_EQ(first->runs.front().detail, "len=16 / count=1 / digit / each>=1 / no-ambiguous");
  const QString single = rows()[0];
  type("passwordGeneratorLengthField", QString());
  click("生成密码");
  EXPECT_EQ(errorText(), "请输入有效长度。");
  EXPECT_EQ(first->resultLabel, "未运行");
  EXPECT_EQ(rows(), QStringList{single});

  // A second tab keeps its own options and passwords.
  ItToolTabBar* bar = card()->tabBar();
  ASSERT_TRUE(bar->addButton()->isVisibleTo(card()));
  QTest::mouseClick(bar->addButton(), Qt::LeftButton);
  ASSERT_EQ(bar->chipButtons().size(), 2u);
  EXPECT_EQ(rows().size(), 0);
  // The new tab starts from the defaults and does not inherit the first tab's options, which are
  // digits only and no ambiguous characters.
  EXPECT_TRUE(chip("passwordLowercaseChip")->isChecked());
  EXPECT_FALSE(chip("passwordExcludeAmbiguousChip")->isChecked());
  line("passwordGeneratorCountField")->setText("3");
  click("生成密码");
  const QStringList second = rows();
  ASSERT_EQ(second.size(), 3);
  QTest::mouseClick(bar->chipButtons()[0], Qt::LeftButton);
  EXPECT_EQ(rows(), QStringList{single});
  EXPECT_FALSE(chip("passwordLowercaseChip")->isChecked());
  EXPECT_TRUE(chip("passwordExcludeAmbiguousChip")->isChecked());
  QTest::mouseClick(card()->tabBar()->chipButtons()[1], Qt::LeftButton);
  EXPECT_EQ(rows(), second);

  // The runtime file holds options, labels and runs, never a password.
  const QString file = writtenFile();
  ASSERT_NE(file.indexOf("\"passwordGeneratorTabs\""), -1);
  EXPECT_NE(file.indexOf("len=16 / count=3"), -1);
  QStringList all = passwords;
  all << single;
  // Tab two's rows carry "1. " to "3. ", which is cut here. The single password was listed bare,
  // so it went in unchanged: 10 + 1 + 3 = 14 texts to look for.
  for (const QString& row : second) all << row.mid(3);
  // No file under the data root holds one, and the catalogue's run history is untouched.
  QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  int scanned = 0;
  // Hidden files and subfolders are included, so a copy left beside the runtime file would be
  // found too.
  while (it.hasNext()) {
    const QString text = readFile(it.next());
    ++scanned;
    for (const QString& pw : all) EXPECT_EQ(text.indexOf(pw), -1) << pw.toStdString() << " in " << it.filePath().toStdString();
  }
  // Without at least one file read, the search above would pass without having checked anything.
  EXPECT_GE(scanned, 1);
  EXPECT_TRUE(WorkspaceControllerItToolsActions::itToolDefinitionById(harness->state(), "tool-password-generator")
                  ->recentRuns.empty());
  const Json stored = parseJson(file);
  ASSERT_EQ(stored["passwordGeneratorTabs"].size(), 2u);
  QStringList counts;
  for (const auto& [tabId, tab] : stored["passwordGeneratorTabs"].items()) {
    EXPECT_EQ(tab["output"], "") << tabId;
    counts << QString::fromStdString(tab["count"].get<std::string>());
  }
  // Sorted so that the check does not depend on the order of the tabs in the file. The counts 1
  // and 3 show that each tab's own options were written.
  counts.sort();
  EXPECT_EQ(counts, QStringList({"1", "3"}));

  click("恢复默认");
  EXPECT_EQ(rows().size(), 0);
  EXPECT_EQ(line("passwordGeneratorLengthField")->text(), "16");
  EXPECT_EQ(line("passwordGeneratorCountField")->text(), "10");
  click("复制结果");
  EXPECT_EQ(toast(), "当前没有可复制的密码。");
}

// The passwords are never written, so after a restart a tab lists none: its
// label must not count passwords that are not there. A tab run in this
// version, a file written before with the count label over an empty output,
// and a file that still holds passwords (listed, with their label).
TEST_F(GeneratorToolCardsTest, AfterARestartTheLabelMatchesTheListShown) {
  open("tool-password-generator");
  type("passwordGeneratorCountField", "3");
  click(chip("passwordExcludeAmbiguousChip"));
  click("生成密码");
  ASSERT_EQ(rows().size(), 3);
  EXPECT_EQ(toast(), "已生成 3 条");
  const Json written = parseJson(writtenFile());
  ASSERT_EQ(written["passwordGeneratorTabs"].size(), 1u);
  const Json& tab = written["passwordGeneratorTabs"].begin().value();
  EXPECT_EQ(tab["output"], "");
  // The label is written to match the empty output, although three passwords are on screen. The
  // run stays in the history because its detail holds options, not passwords.
  EXPECT_EQ(tab["resultLabel"], "未运行");
  EXPECT_EQ(tab["runs"].size(), 1u);

  // The restart: the options come back, no password and no count label.
  open("tool-password-generator");
  // Restoring ends some time after the shell opens, so the fields are read only once the session
  // reports this root as restored.
  ASSERT_TRUE(waitUntil([this] { return session()->restoredRoot() == root.path(); }));
  EXPECT_EQ(line("passwordGeneratorCountField")->text(), "3");
  EXPECT_TRUE(chip("passwordExcludeAmbiguousChip")->isChecked());
  EXPECT_EQ(rows().size(), 0);
  EXPECT_TRUE(list()->emptyLabel()->isVisibleTo(card()));
  EXPECT_EQ(list()->emptyLabel()->text(), "未运行");

  // rows is the expected number of listed passwords. A null shownLabel means the list is not
  // empty, so there is no empty label to compare.
  struct Case {
    const char* output;
    const char* label;
    int rows;
    const char* shownLabel;
  };
  // A count label over an empty output is replaced, but a failure label stays because it counts
  // nothing. In the last case the doubled backslashes put \n escapes into the JSON text, which
  // parse into the blank line separating two passwords.
  const Case cases[] = {
      {"", "已生成 10 条", 0, "未运行"},
      {"", "生成失败", 0, "生成失败"},
      {"1. Kept#Pass2026a\\n\\n2. Kept#Pass2026b", "已生成 2 条", 2, nullptr},
  };
  for (const Case& c : cases) {
    // The old shell must be gone before the file is replaced, or it could still write its own
    // session over the new content.
    harness.reset();
    writeFile(runtimePath(), QStringLiteral(R"({"tabs": [{"id": "it-tool-tab-4", "toolId": "tool-password-generator",
        "title": "标签1"}], "activeTabIds": {"tool-password-generator": "it-tool-tab-4"},
        "passwordGeneratorTabs": {"it-tool-tab-4": {"count": "7", "output": "%1", "resultLabel": "%2"}}})")
                                     .arg(QString::fromUtf8(c.output), QString::fromUtf8(c.label)));
    open("tool-password-generator");
    ASSERT_TRUE(waitUntil([this] { return session()->restoredRoot() == root.path(); })) << c.label;
    // The 7 can only come from the file, as the default is 10. Waiting for it ensures that the
    // card itself, not just the session, has taken in the restored tab.
    ASSERT_TRUE(waitUntil([this] { return line("passwordGeneratorCountField")->text() == "7"; })) << c.label;
    EXPECT_EQ(rows().size(), c.rows) << c.label;
    if (c.shownLabel) {
      EXPECT_TRUE(list()->emptyLabel()->isVisibleTo(card())) << c.label;
      EXPECT_EQ(list()->emptyLabel()->text(), QString::fromUtf8(c.shownLabel)) << c.label;
    }
  }
}

// A restored runtime file without a tab of the current tool: the redraw
// that applies it opens a fresh tab and loads it at once, so passwords
// generated before any further redraw are listed beside their label and
// copied, never a label over an empty list.
TEST_F(GeneratorToolCardsTest, PasswordsGeneratedRightAfterARestoreAreListedAndCopied) {
  writeFile(runtimePath(), R"({"tabs": [{"id": "it-tool-tab-5", "toolId": "tool-json", "title": "标签1"}],
                              "activeTabIds": {"tool-json": "it-tool-tab-5"}})");
  // The state is built by hand so that the password tool is already selected and the storage path
  // already points at the prepared file when the shell starts.
  WorkspaceState state = WorkspaceSeed::build();
  StorageProfile storage = state.storage;
  storage.path = root.path();
  state = WorkspaceControllerItToolsActions::selectItTool(state, "tool-password-generator")
              .state.copyWith({.route = WorkspaceRoute::itTools, .storage = storage});
  harness = std::make_unique<ShellHarness>(state);
  shell().show();
  // Both conditions are needed: the restore must have finished, and it must have been the one for
  // this root.
  ASSERT_TRUE(waitUntil([this] { return !session()->restoring() && session()->restoredRoot() == root.path(); }));
  // This test creates its own harness, so it also directs copied text into clipboard itself,
  // before the copy button is clicked.
  session()->copyText = [this](const QString& text) { clipboard = text; };
  ASSERT_EQ(card()->objectName(), "passwordGeneratorToolCard");
  // One tab is the restored JSON tab, the other the fresh one opened for the password tool.
  ASSERT_EQ(session()->workbench().tabs.size(), 2u);
  // Clicked straight after the restore, with no tool switch in between, because a further redraw
  // could load the new tab and hide the case under test.
  click("生成密码");
  EXPECT_EQ(toast(), "已生成 10 条");
  EXPECT_EQ(rows().size(), 10);
  click("复制结果");
  EXPECT_EQ(toast(), "密码已复制。");
  EXPECT_TRUE(clipboard.startsWith("1. ")) << clipboard.toStdString();
}

}  // namespace
