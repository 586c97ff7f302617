#include "features/notes/domain/note_csv.h"

#include <gtest/gtest.h>

namespace {

TEST(NoteCsv, ParseCsvLineFollowsTheQuotingRules) {
  struct Case {
    const char* line;
    QStringList values;
  };
  const Case cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"  a  ,\tb ,c", {"a", "b", "c"}},                        // unquoted values are trimmed
      {"\" x \"\"q\"\" y \",z", {" x \"q\" y ", "z"}},          // doubled quotes, blanks kept
      {"a,b,", {"a", "b"}},                                     // trailing comma adds nothing
      {",a", {"", "a"}},                                        // leading comma: empty value
      {"a,,b", {"a", "", "b"}},                                 // two commas: empty value
      {"a,\"b\"c,d", {"a", "b", "c", "d"}},                     // text after a closing quote
      {"\"open,never closed", {"open,never closed"}},           // the line's end ends the value
      {"x,\"last\"\r", {"x", "last", ""}},                      // CR after a quoted last value
      {"x,last\r", {"x", "last"}},                              // CR of an unquoted value trimmed
      {"\"\"", {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseCsvLine(QString::fromUtf8(c.line)), c.values) << c.line;
  }
}

TEST(NoteCsv, ParseCsvSplitsAtLineFeedsAndSkipsBlankLines) {
  const QList<QStringList> rows = parseCsv(QStringLiteral("name,age\r\n\r\n  \n\"李, 雷\",30\r\nHan,\"25\"\r\n"));
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0], (QStringList{"name", "age"}));
  EXPECT_EQ(rows[1], (QStringList{QStringLiteral("李, 雷"), "30"}));
  EXPECT_EQ(rows[2], (QStringList{"Han", "25", ""}));
  EXPECT_TRUE(parseCsv(QStringLiteral("\n \r\n\t\n")).isEmpty());
  EXPECT_TRUE(parseCsv(QString()).isEmpty());
}

}  // namespace
