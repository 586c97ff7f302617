// The JSON tool's engine: structure texts, labels, run records, the strict
// reader and the escape pair.
#include "features/it_tools/domain/text/json_tool.h"

#include <gtest/gtest.h>

namespace {

using JsonTool::Action;

// The name is only printed when a row fails, to tell which one it was.
struct ActionCase {
  const char* name;
  QString input;
  Action action;
  QString output;
  QString structure;
};

TEST(JsonToolRun, EdgeCases) {
  // The structure label describes the parsed value, not the text: "中" is one UTF-16 unit and the
  // emoji two, which makes 3, and a repeated key is counted once. Empty arrays and objects stay on
  // one line even in the indented form.
  const std::vector<ActionCase> cases{
      {"number", QStringLiteral("42"), Action::Format, QStringLiteral("42"), QStringLiteral("数字")},
      {"number compact", QStringLiteral("42"), Action::Minify, QStringLiteral("42"), QStringLiteral("数字")},
      {"string of three", QStringLiteral("\"abc\""), Action::Format, QStringLiteral("\"abc\""),
       QStringLiteral("字符串 / 3 个字符")},
      {"string counts UTF-16 units", QStringLiteral("\"中😀\""), Action::Format, QStringLiteral("\"中😀\""),
       QStringLiteral("字符串 / 3 个字符")},
      {"repeated key: first place, last value", QStringLiteral("{\"a\": 1, \"b\": 0, \"a\": 2}"), Action::Minify,
       QStringLiteral("{\"a\":2,\"b\":0}"), QStringLiteral("对象 / 2 个键")},
      {"repeated key only", QStringLiteral("{\"a\":1,\"a\":2}"), Action::Format, QStringLiteral("{\n  \"a\": 2\n}"),
       QStringLiteral("对象 / 1 个键")},
      {"empty array", QStringLiteral("[]"), Action::Format, QStringLiteral("[]"), QStringLiteral("数组 / 0 项")},
      {"empty object inside", QStringLiteral(" {\"x\":{},\"y\":[1,[]]} "), Action::Format,
       QStringLiteral("{\n  \"x\": {},\n  \"y\": [\n    1,\n    []\n  ]\n}"), QStringLiteral("对象 / 2 个键")},
      {"boolean", QStringLiteral("true"), Action::Validate, QStringLiteral("true"), QStringLiteral("布尔值")},
      {"null", QStringLiteral("null"), Action::Format, QStringLiteral("null"), QStringLiteral("null")},
      {"non-ASCII kept", QStringLiteral("{\"名\":\"值\"}"), Action::Minify, QStringLiteral("{\"名\":\"值\"}"),
       QStringLiteral("对象 / 1 个键")},
  };
  for (const auto& c : cases) {
    const JsonTool::Outcome o = JsonTool::run(c.input, c.action);
    // Stops at the first failed run and prints its error, since comparing the output of a failure
    // would say nothing useful.
    ASSERT_TRUE(o.succeeded) << c.name << ": " << o.error.toStdString();
    EXPECT_EQ(o.output, c.output) << c.name;
    EXPECT_EQ(o.structureLabel, c.structure) << c.name;
    EXPECT_TRUE(o.error.isEmpty()) << c.name;
  }
}

TEST(JsonToolRun, LabelsAndRunRecords) {
  // Already in compact form, so minifying has to give back exactly this text. Only the top level
  // is counted: three keys, whatever the array inside holds.
  const QString input = QStringLiteral("{\"module\":\"it-tools\",\"enabled\":true,\"features\":[\"json\"]}");
  const JsonTool::Outcome format = JsonTool::run(input, Action::Format);
  EXPECT_EQ(format.resultLabel, QStringLiteral("格式化完成"));
  // The detail joins the structure label with the kind of output written. Validation is recorded
  // as pretty output too.
  EXPECT_EQ(format.run, (TextToolRun{QStringLiteral("formatted"), QStringLiteral("对象 / 3 个键 · pretty output")}));
  EXPECT_TRUE(format.toast);

  const JsonTool::Outcome minify = JsonTool::run(input, Action::Minify);
  EXPECT_EQ(minify.resultLabel, QStringLiteral("压缩完成"));
  EXPECT_EQ(minify.run, (TextToolRun{QStringLiteral("minified"), QStringLiteral("对象 / 3 个键 · compact output")}));
  EXPECT_EQ(minify.output, input);

  // Validation also writes the pretty form.
  const JsonTool::Outcome validate = JsonTool::run(input, Action::Validate);
  EXPECT_EQ(validate.resultLabel, QStringLiteral("JSON 有效"));
  EXPECT_EQ(validate.output, format.output);
  EXPECT_EQ(validate.run, (TextToolRun{QStringLiteral("validated"), QStringLiteral("对象 / 3 个键 · pretty output")}));
}

TEST(JsonToolRun, EmptyAndInvalidInputKeepTheOutput) {
  // White space alone counts as empty here, with its own labels, before any syntax is judged. The
  // escape functions differ: they treat spaces as text.
  for (const QString& blank : {QString(), QStringLiteral("   \n\t ")}) {
    const JsonTool::Outcome o = JsonTool::run(blank, Action::Format);
    EXPECT_FALSE(o.succeeded);
    EXPECT_EQ(o.error, QStringLiteral("请输入 JSON 内容。"));
    EXPECT_EQ(o.resultLabel, QStringLiteral("输入为空"));
    EXPECT_EQ(o.structureLabel, QStringLiteral("尚未解析"));
    EXPECT_FALSE(o.run);
    EXPECT_FALSE(o.toast);
  }
  // Each text breaks one strict rule: trailing comma, comment, single quotes, missing bracket,
  // NaN, a number too large for a double, and half of a surrogate pair.
  for (const QString& bad : {QStringLiteral("{\"a\": 1,}"), QStringLiteral("{\"a\": 1 // note\n}"),
                             QStringLiteral("{'a': 1}"), QStringLiteral("[1, 2"), QStringLiteral("NaN"),
                             QStringLiteral("1e400"), QStringLiteral("\"\\ud800\"")}) {
    const JsonTool::Outcome o = JsonTool::run(bad, Action::Validate);
    EXPECT_FALSE(o.succeeded) << bad.toStdString();
    EXPECT_EQ(o.resultLabel, QStringLiteral("JSON 无效"));
    EXPECT_EQ(o.structureLabel, QStringLiteral("请修正语法后重试"));
    EXPECT_FALSE(o.error.isEmpty());
    // nlohmann's exception texts open with a bracketed identifier. It has to be cut off so that
    // the user sees only the description.
    EXPECT_FALSE(o.error.startsWith(u'[')) << o.error.toStdString();
    EXPECT_FALSE(o.run);
    EXPECT_FALSE(o.toast);
  }
  // The reader's description carries the position.
  EXPECT_TRUE(JsonTool::run(QStringLiteral("{\"a\": 1,}"), Action::Format).error.contains(QStringLiteral("column 9")));
}

// The text written while reading equals what the parsed value's writer
// gives, in both forms, for numbers, escapes, nesting, repeated keys (small
// and large objects) and top-level scalars; failures carry the reader's
// same description.
TEST(JsonToolFormat, WritesWhatTheParsedValueDumps) {
  // The object is left open so that the next lines can both extend it. repeatedLate must be built
  // before the closing brace is added, or its extra key would land outside the object.
  std::string manyKeys = "{";
  for (int i = 0; i < 40; ++i) manyKeys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  // k3 comes back after 40 other keys with a value of another type. It must keep its early place
  // and take the late value, which a writer that streams its output can only do by replacing text
  // already written.
  const std::string repeatedLate = manyKeys + ",\"k3\":\"again\"}";
  manyKeys += "}";
  std::string generated = "[";
  for (int i = 0; i < 300; ++i) {
    // The ids run from -500 to 499; for i = 1, 7919 % 1000 - 500 is 419. Every third item gets an
    // empty array and every fifth an empty object, so empty and filled containers alternate next
    // to each other.
    generated += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i * 7919 % 1000 - 500) + ",\"r\":" +
                 std::to_string(i / 7.0) + ",\"s\":\"x\\u00e9\\t" + std::to_string(i) + "\",\"n\":[" +
                 (i % 3 ? "null,true" : "") + "],\"o\":{" + (i % 5 ? "\"deep\":{\"e\":[[]]}" : "") + "}}";
  }
  generated += "]";
  // The numbers sit at the edges of the reader's types: negative zero, the smallest signed and the
  // largest unsigned 64-bit integer, and one too long for either. They are compared with what dump
  // writes, which need not be the source spelling.
  const std::string documents[] = {
      "0", "-0", "-0.0", "3.0", "1E2", "0.1", "1e-7", "1.5e300", "12345678901234567890", "123456789012345678901234",
      "-9223372036854775808", "18446744073709551615", "true", "null", "\"\"", "\"a\\u0001\\u001f\\u007f\\/\\b\\f\\\"\\\\\"",
      "\"\\ud83d\\ude00 中\"", "[]", "{}", " [ [ ] , { } , [ { } ] ] ", "{\"a\\nb\":{\"\":[1,{\"x\":[]}]}}",
      "{\"a\":1,\"b\":{\"a\":2,\"a\":3},\"c\":[{\"z\":1,\"z\":[4]}]}", manyKeys, repeatedLate, generated,
  };
  for (const std::string& text : documents) {
    // The reference goes the long way, building the whole value and dumping it. JsonTool::format
    // has to reach the same text from the source directly.
    const Json value = Json::parse(text);
    for (const bool minify : {false, true}) {
      const JsonTool::Formatted formatted = JsonTool::format(text, minify);
      // An indent of -1 is nlohmann's compact form. The false keeps non-ASCII characters
      // unescaped, and the replace handler substitutes invalid UTF-8 instead of throwing.
      EXPECT_EQ(formatted.text, value.dump(minify ? -1 : 2, ' ', false, Json::error_handler_t::replace)) << text.substr(0, 80);
      EXPECT_EQ(formatted.structure, JsonTool::describeStructure(value)) << text.substr(0, 80);
    }
  }
  // Covers errors at the start, in the middle and after a complete value, as in "[1] x". The last
  // text fails on a repeated key whose value is missing.
  for (const std::string bad : {"{\"a\": 1,}", "[1, 2", "{\"a\" 1}", "1e400", "\"\\ud800\"", "[1] x", "\"\x01\"", "{\"a\":1,\"a\":}"}) {
    QString expected;
    try {
      JsonTool::parse(QString::fromStdString(bad));
    } catch (const TextToolError& e) {
      expected = e.text();
    }
    // An empty text here means that parse accepted the input, which would leave nothing to compare
    // with.
    ASSERT_FALSE(expected.isEmpty()) << bad;
    try {
      // format must throw. The next line is reached only if it returns, and turns that into a
      // failure.
      JsonTool::format(bad, false);
      ADD_FAILURE() << bad;
    } catch (const TextToolError& e) {
      EXPECT_EQ(e.text(), expected) << bad;
    }
  }
}

TEST(JsonToolRun, DeepNestingIsRefusedNotCrashing) {
  // One level past the limit is refused with a message of its own, while exactly kMaxDepth levels,
  // tested below, still pass. The sizes follow the constant, but the expected message spells out
  // 1000.
  const QString deep = QString(JsonTool::kMaxDepth + 1, u'[') + QString(JsonTool::kMaxDepth + 1, u']');
  const JsonTool::Outcome o = JsonTool::run(deep, Action::Format);
  EXPECT_FALSE(o.succeeded);
  EXPECT_EQ(o.error, QStringLiteral("JSON 嵌套超过 1000 层，无法处理。"));
  const QString fits = QString(JsonTool::kMaxDepth, u'[') + QString(JsonTool::kMaxDepth, u']');
  EXPECT_TRUE(JsonTool::run(fits, Action::Minify).succeeded);
  // Brackets inside strings do not count.
  EXPECT_TRUE(JsonTool::run(QStringLiteral("\"") + QString(5000, u'[') + QStringLiteral("\""), Action::Minify).succeeded);
}

TEST(JsonToolEscape, Transforms) {
  const QString raw = QStringLiteral("a\\b\"\n");
  // The five characters of raw become eight: the backslash, the quote and the line break each turn
  // into two.
  const QString escaped = QStringLiteral("a\\\\b\\\"\\n");
  EXPECT_EQ(JsonTool::escape(raw), escaped);
  EXPECT_EQ(JsonTool::unescape(escaped), raw);
  struct Case {
    QString in;
    QString out;
  };
  // Unescaping reads left to right and consumes a pair at a time. An unknown pair such as \q is
  // copied and the reading goes on, so the \n after it is still decoded; a lone backslash at the
  // end is kept.
  const std::vector<Case> unescapes{
      {QStringLiteral("\\n"), QStringLiteral("\n")},
      // One pass: an escaped backslash followed by n stays a backslash and n.
      {QStringLiteral("\\\\n"), QStringLiteral("\\n")},
      {QStringLiteral("\\t\\r\\\""), QStringLiteral("\t\r\"")},
      // Escapes that are not ours stay as written.
      {QStringLiteral("\\u0041\\/\\x"), QStringLiteral("\\u0041\\/\\x")},
      {QStringLiteral("end\\"), QStringLiteral("end\\")},
      {QStringLiteral("\\q\\n"), QStringLiteral("\\q\n")},
  };
  for (const auto& c : unescapes) EXPECT_EQ(JsonTool::unescape(c.in), c.out) << c.in.toStdString();
  // No other character is escaped and nothing is wrapped in quotes.
  EXPECT_EQ(JsonTool::escape(QStringLiteral("/\b\f中")), QStringLiteral("/\b\f中"));
}

TEST(JsonToolEscape, RoundTripsEveryText) {
  // Paths such as C:\new hold backslashes that look like escapes. Escaping doubles them, so "\new"
  // turns into "\\new" and is not read back as a line break. Replacing one sequence after another
  // over the whole text would fail here.
  const std::vector<QString> texts{QStringLiteral("C:\\new\\table"), QStringLiteral("\\\\n"), QStringLiteral("\\"),
                                   QStringLiteral("say \"hi\"\r\n\tend"), QStringLiteral("\\\"\\n\\\\")};
  for (const QString& t : texts) EXPECT_EQ(JsonTool::unescape(JsonTool::escape(t)), t) << t.toStdString();
}

TEST(JsonToolEscape, OutcomesAndEmptyInput) {
  // The flag picks the direction: false escapes, true unescapes.
  const JsonTool::Outcome spaces = JsonTool::runEscape(QStringLiteral("   "), false);
  EXPECT_TRUE(spaces.succeeded);
  EXPECT_EQ(spaces.output, QStringLiteral("   "));
  EXPECT_EQ(spaces.resultLabel, QStringLiteral("转义完成"));
  EXPECT_EQ(spaces.structureLabel, QStringLiteral("已转为 JSON 安全字符串"));

  const JsonTool::Outcome escaped = JsonTool::runEscape(QStringLiteral("hello\n\"json\""), false);
  // The count is that of the input: 5 for hello, 1 for the line break and 6 for "json" with its
  // quotes, 12 in all. The escaped text is longer.
  EXPECT_EQ(escaped.run, (TextToolRun{QStringLiteral("escaped"), QStringLiteral("12 个字符 · 转义处理")}));

  const JsonTool::Outcome unescaped = JsonTool::runEscape(QStringLiteral("a\\nb"), true);
  EXPECT_EQ(unescaped.output, QStringLiteral("a\nb"));
  EXPECT_EQ(unescaped.resultLabel, QStringLiteral("去转义完成"));
  EXPECT_EQ(unescaped.structureLabel, QStringLiteral("JSON 转义序列已还原"));
  // Again the input's length: a, backslash, n and b are 4 characters, though the result has 3.
  EXPECT_EQ(unescaped.run, (TextToolRun{QStringLiteral("unescaped"), QStringLiteral("4 个字符 · 去转义处理")}));

  // Only a text of no length at all is refused, and its structure label differs from the one run
  // gives for empty JSON.
  const JsonTool::Outcome empty = JsonTool::runEscape(QString(), true);
  EXPECT_FALSE(empty.succeeded);
  EXPECT_EQ(empty.error, QStringLiteral("请输入需要转义的文本。"));
  EXPECT_EQ(empty.resultLabel, QStringLiteral("输入为空"));
  EXPECT_EQ(empty.structureLabel, QStringLiteral("尚未处理"));
}

}  // namespace
