/*
 * Checks two conversions of clipboard HTML, to plain text and to the address of its first image,
 * by comparing their results with literal strings.
 */
#include <gtest/gtest.h>

#include <vector>

#include "features/notes/presentation/notes_editor_clipboard.h"

namespace {

TEST(NotesEditorClipboardTest, PlainTextFromHtmlTable) {
  struct Case {
    QString html;
    QString text;
  };
  // Each pair is the input and the exact text expected. References that cannot be resolved stay as
  // written. In the indented case two breaks add up: one from the closing div and one from the
  // line end after it.
  const std::vector<Case> cases = {
      {"&lt;b&gt;", "<b>"},
      {"caf&#233;", QString::fromUtf8("café")},
      {"&#x4E2D;&#x1F600;", QString::fromUtf8("中😀")},
      {"&#X4E2D;", "&#X4E2D;"},  // only a lower-case x makes a hexadecimal reference
      {"&#99999999999;&unknown;&AMP;", "&#99999999999;&unknown;&"},
      {"a&nbsp;b&mdash;c&hellip;&ldquo;q&rdquo;&apos;", "a b-c...\"q\"'"},
      {"<ul><li>one</li><li class=\"x\">two</li></ul>", "- one\n- two"},
      {"<p>a</p><p></p><p></p><p></p><p>b</p>", "a\n\nb"},  // blank lines collapse to one
      {"a<br>b<BR/>c<br />d", "a\nb\nc\nd"},
      {"<table><tr><td>x</td><th>y</th></tr></table>", "x\ty"},
      {"<style>p{}</style><SCRIPT type=\"t\">var a = '<p>';</script>kept<!-- gone\n -->", "kept"},
      {"  <div>  indented\t </div>\r\n<div>next</div>\r", "indented\n\nnext"},
      {"<html><body><p>body only</p></body></html>", "body only"},
      {"Version:0.9\r\n<html><body>outside<!--StartFragment--><b>in</b><!--EndFragment-->out</body></html>", "in"},
  };
  // The HTML is printed on failure, since the loop alone would not tell which pair broke.
  for (const auto& c : cases) EXPECT_EQ(notesEditorPlainTextFromHtml(c.html), c.text) << c.html.toStdString();
}

TEST(NotesEditorClipboardTest, FirstImageSource) {
  // Tag and attribute names match in any case, the address is trimmed, and the first image wins
  // over the second.
  EXPECT_EQ(notesEditorExtractFirstHtmlImageSource("<p><IMG alt='x' SRC=\" a.png \"><img src='b.png'>"), "a.png");
  EXPECT_EQ(notesEditorExtractFirstHtmlImageSource("<img src='c.png'>"), "c.png");
  EXPECT_EQ(notesEditorExtractFirstHtmlImageSource("<img src=d.png>"), "d.png");
  // An address of spaces counts as no image, not as an empty one.
  EXPECT_EQ(notesEditorExtractFirstHtmlImageSource("<img src=\"  \">"), std::nullopt);
  EXPECT_EQ(notesEditorExtractFirstHtmlImageSource("<p>no image</p>"), std::nullopt);
}

}  // namespace
