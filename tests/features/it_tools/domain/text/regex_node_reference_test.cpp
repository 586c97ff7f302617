// The regular-expression listing against node's RegExp (ECMAScript, flag
// "g" only) on a corpus of patterns, on the table of ECMAScript corners, on
// generated patterns, and the one difference that remains. The suites start
// node ("External").
#include <gtest/gtest.h>

#include <random>

#include "features/it_tools/domain/text/reference_programs.h"
#include "features/it_tools/domain/text/regex_reference_listings.h"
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

// A listing for the failure message: its text, or "(refused)".
std::string shown(const std::optional<QString>& listing) {
  return listing ? listing->toStdString() : std::string("(refused)");
}

// Both sides list alike (or both refuse) on every case.
void expectParity(const std::vector<Case>& cases) {
  const std::vector<std::optional<QString>> theirs = nodeListings(cases);
  ASSERT_EQ(theirs.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(shown(ourListing(cases[i])), shown(theirs[i]))
        << cases[i].pattern.toStdString() << " on \"" << cases[i].sample.toStdString() << '"';
  }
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
      // once different: variable-length look-behind, groups inside repeated
      // groups, counts beyond 65,535, deep nesting
      {"(?<=a+)b", "aab"},
      {"(?:(a)|b)+", "ab"},
      {"(?:(a)|(b))+", "ab"},
      {"a{0,70000}", "aa"},
      {QString(260, u'(') + "a" + QString(260, u')'), "a"},
  };
  // The six examples of the card.
  for (const RegexTool::Example& e : RegexTool::examples()) cases.push_back({e.pattern, e.sample});
  expectParity(cases);
}

// The table the listing tests use is node's own listing.
TEST(RegexNodeParityExternal, TheCornerTableIsNodesListing) {
  const std::vector<regex_reference::Listing>& table = regex_reference::ecmaScriptCorners();
  std::vector<Case> cases;
  for (const regex_reference::Listing& l : table) cases.push_back({l.pattern, l.sample});
  const std::vector<std::optional<QString>> theirs = nodeListings(cases);
  ASSERT_EQ(theirs.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(theirs[i], std::optional<QString>(table[i].listing)) << table[i].pattern.toStdString();
  }
}

// Patterns drawn from the constructs whose combinations go wrong most
// easily (loops of groups that can match empty, groups in loops,
// back-references, look-arounds in both directions, lazy and counted
// quantifiers), on short samples over the same letters.
class PatternGenerator {
 public:
  explicit PatternGenerator(std::uint32_t seed) : random_(seed) {}

  QString pattern() {
    return disjunction(0);
  }

  QString sample() {
    static const QString letters = QStringLiteral("aab b");
    QString s;
    for (int n = pick(8); n > 0; --n) s += letters[pick(letters.size())];
    return s;
  }

 private:
  int pick(qsizetype n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }

  QString disjunction(int depth) {
    QString out = alternative(depth);
    for (int n = pick(depth == 0 ? 3 : 2); n > 0; --n) out += u'|' + alternative(depth);
    return out;
  }

  QString alternative(int depth) {
    QString out;
    for (int n = pick(4); n > 0; --n) out += term(depth);
    return out;
  }

  QString term(int depth) {
    static const QStringList leaves{"a", "b", "a", "b", ".", "[ab]", "[^a]", " ", "^", "$", "\\b", "\\B"};
    static const QStringList groups{"(", "(?:", "(?=", "(?!", "(?<=", "(?<!", "(", "(?:"};
    static const QStringList quantifiers{"*", "+", "?", "{0,2}", "{2}", "{1,}", "{0}", "{1,3}"};
    const int kind = pick(depth >= 3 ? 3 : 6);
    QString atom;
    bool quantifiable = true;
    if (kind <= 1) {
      atom = leaves[pick(leaves.size())];
      quantifiable = atom.size() == 1 ? atom != u'^' && atom != u'$' : !atom.startsWith(u'\\');
    } else if (kind == 2) {
      atom = QStringLiteral("\\%1").arg(1 + pick(3));
    } else {
      const QString open = groups[pick(groups.size())];
      atom = open + disjunction(depth + 1) + u')';
      quantifiable = !open.startsWith(QStringLiteral("(?<"));
    }
    if (quantifiable && pick(2) == 0) {
      atom += quantifiers[pick(quantifiers.size())];
      if (pick(3) == 0) atom += u'?';
    }
    return atom;
  }

  std::mt19937 random_;
};

TEST(RegexNodeParityExternal, GeneratedPatternsListAlike) {
  PatternGenerator generator(49);
  std::vector<Case> cases;
  while (cases.size() < 6000) {
    // (A blank pattern waits for one instead of listing.)
    const QString pattern = generator.pattern();
    if (pattern.trimmed().isEmpty()) continue;
    cases.push_back({pattern, generator.sample()});
    cases.push_back({pattern, generator.sample()});
  }
  expectParity(cases);
}

// What remains different: parentheses nested deeper than 1,000 are refused
// with a message that says so (node takes them).
TEST(RegexNodeResidualExternal, KnownDifferences) {
  const QString deep = QString(1001, u'(') + "a" + QString(1001, u')');
  const std::vector<std::optional<QString>> theirs = nodeListings({{deep, "a"}});
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_TRUE(theirs[0].has_value());
  const RegexTool::Preview ours = RegexTool::preview(deep, "a", false);
  EXPECT_EQ(ours.kind, RegexTool::Preview::Kind::Failed);
  EXPECT_EQ(ours.error, QStringLiteral("正则表达式无效：括号嵌套超过 1000 层（位置 1001）"));
}

}  // namespace
