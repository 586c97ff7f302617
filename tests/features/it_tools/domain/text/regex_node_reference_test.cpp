// The regular-expression listing against node's RegExp (ECMAScript, flag
// "g" only) on a corpus of patterns, and the differences that remain, in a
// table of their own. The suites start node ("External").
#include <gtest/gtest.h>

#include "features/it_tools/domain/text/reference_programs.h"
#include "features/it_tools/domain/text/regex_tool.h"

namespace {

using text_reference::text;

// node builds the same listing; texts travel as UTF-16 hexadecimal so that
// lone surrogates (a "." on an astral character) survive the pipe. null
// when the pattern does not compile.
const QString kNodeListing = QStringLiteral(R"JS(
const cases = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const hex = s => Buffer.from(s, 'utf16le').toString('hex');
const unhex = h => Buffer.from(h, 'hex').toString('utf16le');
console.log(JSON.stringify(cases.map(([p, s]) => {
  p = unhex(p); s = unhex(s);
  let re;
  try { re = new RegExp(p, 'g'); } catch (e) { return null; }
  const ms = [...s.matchAll(re)];
  const lines = ['命中数：' + ms.length];
  ms.forEach((m, i) => {
    lines.push('#' + (i + 1) + ' [' + m.index + ', ' + (m.index + m[0].length) + ') ' + m[0]);
    for (let j = 1; j < m.length; j++) lines.push('  分组 ' + j + '：' + (m[j] === undefined ? '' : m[j]));
  });
  return hex(lines.join('\n').trimEnd());
})));
)JS");

Json hexText(const QString& s) {
  return Json(QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2).toHex().toStdString());
}

QString fromHex(const Json& j) {
  const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(j.get<std::string>()));
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

struct Case {
  QString pattern;
  QString sample;
};

// node's listing, or nothing when node refuses the pattern.
std::vector<std::optional<QString>> nodeListings(const std::vector<Case>& cases) {
  Json input = Json::array();
  for (const Case& c : cases) input.push_back(Json::array({hexText(c.pattern), hexText(c.sample)}));
  const Json out = text_reference::node(kNodeListing, input);
  std::vector<std::optional<QString>> listings;
  for (const Json& j : out) listings.push_back(j.is_null() ? std::nullopt : std::optional<QString>(fromHex(j)));
  return listings;
}

// Ours: the listing, or nothing when the pattern does not compile.
std::optional<QString> ourListing(const Case& c) {
  const RegexTool::Preview p = RegexTool::preview(c.pattern, c.sample, false);
  if (p.kind == RegexTool::Preview::Kind::Failed) return std::nullopt;
  return p.output;
}

TEST(RegexNodeParityExternal, IdenticalListingsOnTheCorpus) {
  const QString ls(QChar(0x2028));
  std::vector<Case> cases{
      // look-behind
      {"(?<=\\$)\\d+(\\.\\d\\d)?", "$42.50 and $7"},
      {"(?<![a-z])\\d+", "a1 22 b333"},
      {"(?<=(a))b", "ab cb"},
      {"(?<=(\\d)(\\d))x", "12x 3x"},
      // named groups
      {"(?<y>\\d{4})-(?<m>\\d\\d)", "2026-04 1999-12"},
      {"(?<q>['\"]).*?\\k<q>", "say \"hi\" and 'yo'"},
      {"(?<$a>x)(?<_b>y)?", "xyx"},
      // anchors and line terminators
      {"a$", "a\n"},
      {"a$", "ba"},
      {"^a", "\na"},
      {".+", "ab" + ls + "cd\ne\rf"},
      {"[^]+", "a\nb"},
      // white space
      {"\\s+", QStringLiteral("a\u00a0b\u3000c\u2029d\ufeffe\u000bf")},
      {"\\S+", QStringLiteral("a\u00a0b\u1680c")},
      {"[^\\s]+", QStringLiteral("x\u00a0y")},
      {"[\\s\\d]+", QStringLiteral("1 \u00a02x")},
      {"\\v", QStringLiteral("v\u000b")},
      // code units
      {".", QStringLiteral("😀x")},
      {"😀+", QStringLiteral("😀😀")},
      {"[😀]", QStringLiteral("a😀")},
      {"\\ud83d", QStringLiteral("😀")},
      {"\\w+", QStringLiteral("naïve 中文 snake_case")},
      {"\\d+", QStringLiteral("\u0661\u06623 45")},
      {"\\bé\\b|\\bx\\b", "é x éx"},
      // empty matches
      {"x*", "ab"},
      {"a*?", "aa"},
      {"(?:)", "ab"},
      {"\\b", "ab cd"},
      {"\\B", "ab"},
      {"|a", "ba"},
      // groups
      {"(a)|(b)", "ab"},
      {"(a)?b\\1", "b ab"},
      {"\\1(a)", "aa"},
      {"(a)|\\1b", "b"},
      {"(?=(a))a", "aa"},
      {"(ab)+", "ababab"},
      {"(a|b)*c", "abac"},
      {"<.+?>", "<a><b>"},
      {"a{2,3}", "aaaaaaa"},
      {"(x)(y)?(z)?", "xz"},
      // Annex B escapes and literals
      {"\\A\\h\\R\\e\\z\\Q\\E\\G\\K\\N\\X", "AhRezQEGKNX"},
      {"\\8\\9", "89"},
      {"(a)\\2", QStringLiteral("a\u0002")},
      {"(a)\\12", "a\n"},
      {"\\01\\0 \\08", QStringLiteral("\u0001") + QChar(0) + " " + QChar(0) + "8"},
      {"\\c1|\\cj|\\c", "\\c1 \n \\c"},
      {"[\\c1\\c_]+", QStringLiteral("\u0011\u001f")},
      {"[\\c*]+", "\\c*"},
      {"\\x4g\\x41\\u00e9\\u12", "x4gAéu12"},
      {"\\u{2}", "uu"},
      {"a{,2}|{|}|]", "a{,2} { } ]"},
      {"\\k<x>", "k<x>"},
      {"[\\b]", QStringLiteral("b\u0008")},
      {"[\\B\\-]+", "B-"},
      {"[\\d-z]+", "1-z"},
      {"\\p{L}", "p{L}"},
      {"[[:alpha:]]", "a]"},
      {"\\/\\-\\.", "/-."},
      {"[^a-c]+", "abcdef"},
      {"[\\]]", "]"},
      {"[a\\-z]+", "a-z"},
      {"a", "A"},
      {" a", "x a"},
      {"(?=a)*a", "a"},
      // refused by both
      {"(", "a"},
      {")", "a"},
      {"[a", "a"},
      {"a**", "a"},
      {"a++", "a"},
      {"(?i)a", "a"},
      {"(?>a)", "a"},
      {"(*ACCEPT)", "a"},
      {"(?<n>a)(?<n>b)", "ab"},
      {"[b-a]", "a"},
      {"x{2,1}", "x"},
      {"\\", "a"},
      {"(?<=a)*", "a"},
      {"{1}", "a"},
      {"(?P<x>a)", "a"},
      {"(?<x>a)\\k<y>", "a"},
      {"^*", "a"},
  };
  // The six examples of the card.
  for (const RegexTool::Example& e : RegexTool::examples()) cases.push_back({e.pattern, e.sample});
  const std::vector<std::optional<QString>> theirs = nodeListings(cases);
  ASSERT_EQ(theirs.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::optional<QString> ours = ourListing(cases[i]);
    EXPECT_EQ(ours.has_value(), theirs[i].has_value()) << cases[i].pattern.toStdString();
    if (ours && theirs[i]) {
      EXPECT_EQ(*ours, *theirs[i]) << cases[i].pattern.toStdString();
    }
  }
}

TEST(RegexNodeResidualExternal, KnownDifferences) {
  struct Residual {
    Case c;
    std::optional<QString> ours;
    std::optional<QString> node;
  };
  const std::vector<Residual> residuals{
      // PCRE2 10.42 refuses look-behinds of variable length.
      {{"(?<=a+)b", "aab"}, std::nullopt, QStringLiteral("命中数：1\n#1 [2, 3) b")},
      // A group inside a repeated group keeps the last value it took;
      // ECMAScript clears it at every iteration.
      {{"(?:(a)|b)+", "ab"}, QStringLiteral("命中数：1\n#1 [0, 2) ab\n  分组 1：a"), QStringLiteral("命中数：1\n#1 [0, 2) ab\n  分组 1：")},
      {{"(?:(a)|(b))+", "ab"},
       QStringLiteral("命中数：1\n#1 [0, 2) ab\n  分组 1：a\n  分组 2：b"),
       QStringLiteral("命中数：1\n#1 [0, 2) ab\n  分组 1：\n  分组 2：b")},
      // Quantifiers stop at 65,535; parentheses nest at most 250 deep.
      {{"a{0,70000}", "aa"}, std::nullopt, QStringLiteral("命中数：2\n#1 [0, 2) aa\n#2 [2, 2)")},
      {{QString(260, u'(') + "a" + QString(260, u')'), "a"}, std::nullopt, std::nullopt},
  };
  std::vector<Case> cases;
  for (const Residual& r : residuals) cases.push_back(r.c);
  const std::vector<std::optional<QString>> theirs = nodeListings(cases);
  ASSERT_EQ(theirs.size(), residuals.size());
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    const Residual& r = residuals[i];
    EXPECT_EQ(ourListing(r.c), r.ours) << r.c.pattern.toStdString();
    if (r.node) {
      EXPECT_EQ(theirs[i], r.node) << r.c.pattern.toStdString();
    }
    else EXPECT_TRUE(theirs[i].has_value()) << r.c.pattern.toStdString();
    EXPECT_NE(ourListing(r.c), theirs[i]) << r.c.pattern.toStdString();
  }
}

}  // namespace
