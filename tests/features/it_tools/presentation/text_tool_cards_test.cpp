// The text tool cards on the IT tools route of the real shell: each card's
// main path through its buttons and fields, down to the tab's session and
// the runtime file.

#include <QClipboard>
#include <QLineEdit>
#include <QRegularExpression>

#include "features/it_tools/domain/text/jwt_tool.h"
#include "features/it_tools/domain/text/regex_tool.h"
#include "it_tools_shell_fixture.h"

namespace {

using namespace it_tools_testing;

class TextToolCardsTest : public ItToolsShellTest {
 protected:
  QWidget* card() { return page()->currentCard(); }
  QPlainTextEdit* editor(const QString& name) { return card()->findChild<QPlainTextEdit*>(name); }
  QLineEdit* line(const QString& name) { return card()->findChild<QLineEdit*>(name); }
  void click(const QString& text) {
    QPushButton* b = button(card(), text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Writes the runtime file now and answers its text.
  QString writtenFile() {
    persistTimer()->fire();
    waitUntil([this] { return files->writes > 0 && !readFile(runtimePath()).isEmpty(); });
    const int before = files->writes;
    waitUntil([&] { return files->writes == before; });
    return readFile(runtimePath());
  }
};

TEST_F(TextToolCardsTest, UrlAndBase64CardsEncodeDecodeAndReportFailures) {
  open("tool-url-encode");
  editor("urlInputField")->setPlainText(QStringLiteral("a b&c=ü"));
  click("编码");
  EXPECT_EQ(editor("urlOutputField")->toPlainText(), "a%20b%26c%3D%C3%BC");
  const UrlToolTabState* url = session()->currentRecord<UrlToolTabState>();
  EXPECT_EQ(url->runs.front().detail, "URL 组件 · 18 chars");
  click("交换");
  click("解码");
  EXPECT_EQ(editor("urlOutputField")->toPlainText(), QStringLiteral("a b&c=ü"));
  editor("urlInputField")->setPlainText("%G1");
  click("解码");
  EXPECT_EQ(url->resultLabel, "解码失败");
  EXPECT_TRUE(card()->findChild<QLabel*>("itToolError")->isVisible());

  const ITToolItem base64 = *WorkspaceControllerItToolsActions::itToolDefinitionById(harness->state(), "tool-base64");
  session()->openTab(harness->state(), base64, false);
  editor("base64InputField")->setPlainText(QStringLiteral("中"));
  click("编码");
  EXPECT_EQ(editor("base64OutputField")->toPlainText(), "5Lit");
  editor("base64InputField")->setPlainText("YQ");
  click("解码");
  EXPECT_EQ(session()->currentRecord<Base64ToolTabState>()->resultLabel, "解码失败");
  EXPECT_EQ(editor("base64OutputField")->toPlainText(), "5Lit");  // kept
}

TEST_F(TextToolCardsTest, RegexExampleListsOnAWorkerAndRunRecords) {
  open("tool-regex");
  ASSERT_EQ(card()->objectName(), "regexToolCard");
  QPushButton* example = nullptr;
  for (QPushButton* b : card()->findChildren<QPushButton*>()) {
    if (b->property("regexExample").toString() == "时间") example = b;
  }
  ASSERT_NE(example, nullptr);
  QTest::mouseClick(example, Qt::LeftButton);
  const RegexToolTabState* record = session()->currentRecord<RegexToolTabState>();
  ASSERT_TRUE(waitUntil([&] { return record->resultLabel == "3 个命中"; }));
  EXPECT_EQ(editor("regexOutputField")->toPlainText(),
            "命中数：3\n#1 [0, 10) 2026-04-11\n#2 [11, 30) 2026-04-11 09:30:45\n#3 [31, 50) 2026-04-11T11:20:30");
  EXPECT_TRUE(record->runs.empty());
  click("运行");
  ASSERT_TRUE(waitUntil([&] { return !record->runs.empty(); }));
  EXPECT_EQ(record->runs.front().detail, "3 matches");
  // Typing a broken pattern: the failure, then an edit that compiles again.
  line("regexPatternField")->setText("(");
  ASSERT_TRUE(waitUntil([&] { return record->resultLabel == "匹配失败"; }));
  EXPECT_TRUE(record->error);
  EXPECT_EQ(editor("regexOutputField")->toPlainText(), "");
  line("regexPatternField")->setText("x*");
  editor("regexInputField")->setPlainText("ab");
  ASSERT_TRUE(waitUntil([&] { return record->resultLabel == "3 个命中"; }));
  EXPECT_FALSE(record->error);
}

// Typed into the card: a look-behind of variable length and a loop whose
// body can match the empty string list as an ECMAScript engine lists them.
TEST_F(TextToolCardsTest, TypedPatternsListAsAnEcmaScriptEngineLists) {
  open("tool-regex");
  const RegexToolTabState* record = session()->currentRecord<RegexToolTabState>();
  struct Typed {
    QString sample;
    QString pattern;
    QString listing;
  };
  for (const Typed& t : {Typed{"$10.50 $3.25", "(?<=\\$\\d+\\.)\\d\\d", "命中数：2\n#1 [4, 6) 50\n#2 [10, 12) 25"},
                         Typed{"aa", "(|a)+", "命中数：2\n#1 [0, 2) aa\n  分组 1：a\n#2 [2, 2) \n  分组 1："}}) {
    click("清空");
    QTest::keyClicks(editor("regexInputField"), t.sample);
    QTest::keyClicks(line("regexPatternField"), t.pattern);
    ASSERT_TRUE(waitUntil([&] { return editor("regexOutputField")->toPlainText() == t.listing; }))
        << t.pattern.toStdString() << ": " << editor("regexOutputField")->toPlainText().toStdString();
    EXPECT_EQ(record->pattern, t.pattern);
    EXPECT_EQ(record->output, t.listing);
    EXPECT_FALSE(record->error);
    EXPECT_FALSE(card()->findChild<QLabel*>("itToolError")->isVisible());
  }
}

// A pattern longer than a line edit's default limit (32,767 characters),
// pasted with Ctrl+V: the whole of it is listed, stored and restored; the
// cut pattern would have matched less of the sample.
TEST_F(TextToolCardsTest, APastedPatternLongerThanTheDefaultLimitRunsWhole) {
  open("tool-regex");
  const QString sample(39998, QLatin1Char('x'));
  const QString pattern = QLatin1Char('^') + sample + QLatin1Char('$');
  ASSERT_EQ(pattern.size(), 40000);
  editor("regexInputField")->setPlainText(sample);
  QApplication::clipboard()->setText(pattern);
  line("regexPatternField")->setFocus();
  QTest::keyClick(line("regexPatternField"), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(line("regexPatternField")->text(), pattern);
  const RegexToolTabState* record = session()->currentRecord<RegexToolTabState>();
  ASSERT_TRUE(waitUntil([&] { return record->resultLabel == "1 个命中"; })) << record->resultLabel.toStdString();
  EXPECT_EQ(record->pattern, pattern);
  EXPECT_TRUE(record->output.startsWith("命中数：1\n#1 [0, 39998) xxx")) << record->output.left(40).toStdString();
  EXPECT_FALSE(record->error);

  // Through the runtime file into a new shell: the field holds all of it.
  persistTimer()->fire();
  ASSERT_TRUE(waitUntil([this] { return !session()->writing(); }));
  open("tool-regex");
  ASSERT_TRUE(waitUntil([this] { return session()->restoredRoot() == root.path(); }));
  ASSERT_TRUE(waitUntil([this] { return line("regexPatternField")->text().size() == 40000; }))
      << line("regexPatternField")->text().size();
  EXPECT_EQ(line("regexPatternField")->text(), pattern);
  EXPECT_EQ(session()->currentRecord<RegexToolTabState>()->pattern, pattern);
}

TEST_F(TextToolCardsTest, ACatastrophicPatternStopsAtItsBoundsAndTheWindowStaysFree) {
  open();
  EcmaRegexLimits limits;
  limits.matchLimit = 20000;
  session()->regexLimits = limits;
  const ITToolItem regex = *WorkspaceControllerItToolsActions::itToolDefinitionById(harness->state(), "tool-regex");
  session()->openTab(harness->state(), regex, false);
  ASSERT_EQ(card()->objectName(), "regexToolCard");
  editor("regexInputField")->setPlainText(QString(40, QLatin1Char('a')) + "b");
  line("regexPatternField")->setText("(a|aa)+$");
  const RegexToolTabState* record = session()->currentRecord<RegexToolTabState>();
  ASSERT_TRUE(waitUntil([&] { return record->resultLabel == "匹配失败"; }));
  EXPECT_EQ(*record->error, RegexTool::timeoutText());
  EXPECT_TRUE(card()->findChild<QLabel*>("itToolError")->isVisible());
  // The pattern and sample are stored for the runtime file all the same.
  EXPECT_EQ(record->pattern, "(a|aa)+$");
}

TEST_F(TextToolCardsTest, CronCardParsesExamplesAndKeepsOutputOnFailure) {
  open("tool-cron");
  click("工作日9点");
  const CronToolTabState* record = session()->currentRecord<CronToolTabState>();
  EXPECT_EQ(record->resultLabel, "解析完成");
  EXPECT_TRUE(editor("cronOutputField")->toPlainText().startsWith("Cron 表达式有效\n原始输入：0 9 * * 1-5"));
  ASSERT_EQ(record->runs.size(), 1u);
  EXPECT_EQ(record->runs.front().detail, "0 9 * * 1-5");
  const QString output = editor("cronOutputField")->toPlainText();
  editor("cronInputField")->setPlainText("60 * * * *");
  click("解析");
  EXPECT_EQ(record->resultLabel, "解析失败");
  EXPECT_EQ(*record->error, QStringLiteral("FormatException: 字段 \"60\" 超出范围。"));
  EXPECT_EQ(editor("cronOutputField")->toPlainText(), output);
  click("清空");
  EXPECT_EQ(record->resultLabel, "已清空");
  EXPECT_FALSE(record->error);
}

TEST_F(TextToolCardsTest, DigestCaseSwitchAndBcryptOnAWorkerWithoutStoringThePassword) {
  open("tool-hash");
  editor("hashInputField")->setPlainText("abc");
  click("生成摘要");
  EXPECT_EQ(editor("hashOutputField")->toPlainText(), "900150983cd24fb0d6963f7d28e17f72");
  HashToolTabState* record = session()->currentRecord<HashToolTabState>();
  EXPECT_EQ(record->runs.front().detail, "3 bytes");
  QTest::mouseClick(card()->findChild<QPushButton*>("hashCaseChip"), Qt::LeftButton);
  EXPECT_EQ(editor("hashOutputField")->toPlainText(), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(record->resultLabel, "已切换为大写");
  EXPECT_EQ(record->runs.size(), 1u);

  click("bcrypt 哈希");
  click("8");
  EXPECT_EQ(record->bcryptCost, 8);
  editor("hashInputField")->setPlainText("hunter2");
  QPushButton* run = card()->findChild<QPushButton*>("hashRunButton");
  EXPECT_EQ(run->text(), "生成哈希");
  QTest::mouseClick(run, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return record->resultLabel == "bcrypt 已生成"; }));
  EXPECT_TRUE(run->isEnabled());
  const QString hash = editor("hashOutputField")->toPlainText();
  EXPECT_EQ(hash.size(), 60);
  EXPECT_TRUE(hash.startsWith("$2b$08$"));
  EXPECT_FALSE(writtenFile().contains("hunter2"));

  click("bcrypt 校验");
  editor("hashCompareField")->setPlainText(hash);
  click("校验");
  ASSERT_TRUE(waitUntil([&] { return record->resultLabel == "校验匹配"; }))
      << record->resultLabel.toStdString() << " " << record->error.value_or("").toStdString();
  EXPECT_EQ(editor("hashOutputField")->toPlainText(), "校验结果：匹配\n哈希前缀：$2b\n成本因子：8");
}

TEST_F(TextToolCardsTest, JwtGeneratesAndParsesBackWithoutWritingTheSecret) {
  open("tool-jwt");
  ASSERT_EQ(card()->objectName(), "jwtToolCard");
  click("生成 Token");
  EXPECT_EQ(card()->findChild<QPushButton*>("jwtRunButton")->text(), "生成");
  EXPECT_EQ(session()->field("jwtHeaderField")->text(), JwtTool::defaultHeader());
  session()->field("jwtSecretField")->setText("s3cret-value");
  // The header's editor is named by its field's generation.
  const auto headerEditors = [&] {
    QStringList names;
    for (const QPlainTextEdit* e : card()->findChildren<QPlainTextEdit*>(QRegularExpression("^jwt-header-\\d+$"))) {
      names << e->objectName();
    }
    return names;
  };
  ASSERT_EQ(headerEditors().size(), 1);
  const int before = headerEditors().front().mid(QStringLiteral("jwt-header-").size()).toInt();
  click("生成");
  const JwtToolTabState* record = session()->currentRecord<JwtToolTabState>();
  ASSERT_EQ(record->resultLabel, "生成完成");
  EXPECT_EQ(record->runs.front().detail, "alg=HS256");
  EXPECT_EQ(record->input.count('.'), 2);
  EXPECT_EQ(headerEditors(), QStringList{QStringLiteral("jwt-header-%1").arg(before + 1)});  // recreated
  click("解析 Token");
  click("解析");
  EXPECT_EQ(record->resultLabel, "解析完成");
  EXPECT_TRUE(session()->field("jwtOutputField")->text().contains("\"sub\": \"demo-user\""));
  EXPECT_TRUE(session()->field("jwtOutputField")->text().endsWith("exp(local): n/a"));
  EXPECT_FALSE(writtenFile().contains("s3cret-value"));
}

TEST_F(TextToolCardsTest, TimeInputFillsTheEditorsAndAnEditorEditRebuildsTheOutput) {
  open("tool-time");
  ASSERT_EQ(card()->objectName(), "timeToolCard");
  line("timeInputField")->setText("20260413153045");
  const TimeToolTabState* record = session()->currentRecord<TimeToolTabState>();
  EXPECT_EQ(record->resultLabel, "已自动解析");
  EXPECT_EQ(line("timeYearField")->text(), "2026");
  EXPECT_EQ(line("timeSecondField")->text(), "45");
  EXPECT_TRUE(editor("timeOutputField")->toPlainText().startsWith("本地时间：2026-04-13 15:30:45"));
  line("timeMonthField")->setText("02");
  line("timeDayField")->setText("30");
  EXPECT_EQ(record->resultLabel, "解析失败");
  EXPECT_TRUE(editor("timeOutputField")->toPlainText().startsWith("本地时间：2026-02-13"));  // kept
  line("timeDayField")->setText("28");
  EXPECT_EQ(record->resultLabel, "已按调整更新");
  EXPECT_FALSE(record->error);
  EXPECT_TRUE(editor("timeOutputField")->toPlainText().startsWith("本地时间：2026-02-28 15:30:45"));
  EXPECT_EQ(record->day, "28");
  EXPECT_TRUE(record->runs.empty());
}

}  // namespace
