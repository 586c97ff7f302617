/*
 * Turns an ECMAScript pattern, read without flags, into a tree of nodes plus a table of code unit
 * sets. A first pass counts the capturing groups and collects their names, because a
 * back-reference may stand before the group it names and because the meaning of \k and \12 depends
 * on those totals. A recursive descent then moves one shared cursor through the pattern, from
 * alternatives to terms to atoms, and builds the nodes on the way back. Sets are filled range by
 * range and have to be finished before they are complemented or queried. A syntax error leaves the
 * parser as an exception carrying a one-based position.
 */
#include "features/it_tools/domain/text/ecma_regex_syntax.h"

#include <algorithm>
#include <optional>

#include "features/it_tools/domain/text/text_tool_outcome.h"

namespace ecma_regex {

// Appends without sorting, so contains() and complement() give right answers only after finish().
void UnitSet::add(char16_t low, char16_t high) { ranges_.emplace_back(low, high); }

void UnitSet::add(const UnitSet& other) { ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end()); }

// Walks the gaps between the ranges, which must already be sorted and merged by finish(). For 0-9
// (0x30-0x39) it gives 0x0000-0x002F and 0x003A-0xFFFF; an empty set gives the full range.
UnitSet UnitSet::complement() const {
  UnitSet out;
  // Wider than a code unit, so that a range ending at 0xFFFF moves this to 0x10000. In 16 bits it
  // would wrap to 0 and the last step would add everything again.
  char32_t next = 0;
  for (const auto& [low, high] : ranges_) {
    if (low > next) out.add(static_cast<char16_t>(next), static_cast<char16_t>(low - 1));
    next = static_cast<char32_t>(high) + 1;
  }
  if (next <= 0xFFFF) out.add(static_cast<char16_t>(next), 0xFFFF);
  // The gaps come out in order already; this call is needed to fill the ASCII bitmap.
  out.finish();
  return out;
}

// Sorting by lower bound lets one pass merge overlapping ranges and ones that merely touch: a-c
// and d-f become a-f. isFull() relies on this, since it expects a full set to be one single range.
// The bitmap is rebuilt from zero, so calling it again after further add() calls works.
void UnitSet::finish() {
  std::sort(ranges_.begin(), ranges_.end());
  std::vector<std::pair<char16_t, char16_t>> merged;
  for (const auto& r : ranges_) {
    // The sum is taken in 32 bits, so an upper bound of 0xFFFF does not wrap to 0.
    if (!merged.empty() && static_cast<char32_t>(r.first) <= static_cast<char32_t>(merged.back().second) + 1) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  ranges_ = std::move(merged);
  ascii_ = {0, 0};
  for (const auto& [low, high] : ranges_) {
    for (char32_t c = low; c <= high && c < 128; ++c) ascii_[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
}

// upper_bound finds the first range that starts after c, so the range just before it is the one
// that can hold c. This needs sorted, disjoint ranges.
bool UnitSet::containsWide(char16_t c) const {
  const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                                   [](char16_t value, const auto& range) { return value < range.first; });
  return it != ranges_.begin() && c <= std::prev(it)->second;
}

namespace {

// Each parenthesis level adds a chain of recursive calls from group() back to group(), so this
// bounds the stack that a pattern can use.
constexpr int kMaxNesting = 1000;
// Counts beyond this are as good as unlimited: no subject is that long.
constexpr std::int64_t kCountCeiling = std::int64_t{1} << 40;

// ASCII digits only, unlike QChar::isDigit, which also accepts the digits of other scripts.
bool isDecimal(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
bool isOctal(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'7'; }
bool isAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}
int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// Unicode's ID_Start and ID_Continue, as far as Qt's character data goes.
bool isIdStart(char32_t c) {
  if (c == u'$' || c == u'_') return true;
  if (c < 128) return isAsciiLetter(QChar(static_cast<char16_t>(c)));
  // Has to come before the category switch, which would accept it as a modifier letter.
  if (c == 0x2E2F) return false;  // a modifier letter that is pattern syntax
  // Accepted one by one, because their general categories are not among those in the switch below.
  if (c == 0x1885 || c == 0x1886 || c == 0x2118 || c == 0x212E || c == 0x309B || c == 0x309C) return true;
  switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
      return true;
    default:
      return false;
  }
}
bool isIdPart(char32_t c) {
  // The two extra code points are the zero-width non-joiner and joiner, which ECMAScript allows
  // inside a name but not at its start.
  if (isIdStart(c) || c == 0x200C || c == 0x200D) return true;
  if (c < 128) return isDecimal(QChar(static_cast<char16_t>(c)));
  if (c == 0x00B7 || c == 0x0387 || (c >= 0x1369 && c <= 0x1371) || c == 0x19DA) return true;
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector:
      return true;
    default:
      return false;
  }
}

// Takes a zero-based index and reports it counted from one. Callers rely on it not returning:
// several dereference an optional right after the check that calls it.
[[noreturn]] void refuse(const QString& reason, qsizetype position) {
  throw TextToolError(QStringLiteral("正则表达式无效：%1（位置 %2）").arg(reason).arg(position + 1));
}

Node leaf(Node::Kind kind) {
  Node n;
  n.kind = kind;
  return n;
}

Node unitNode(char16_t c) {
  Node n = leaf(Node::Kind::Unit);
  n.unit = c;
  return n;
}

// Keeps the tree flat: no children give an Empty node, and a single child is returned without a
// wrapper. "ab|c" becomes an Alternation of a Sequence and a Unit, while "a" is just a Unit.
Node list(Node::Kind kind, std::vector<Node> children) {
  if (children.empty()) return leaf(Node::Kind::Empty);
  if (children.size() == 1) return std::move(children.front());
  Node n = leaf(kind);
  n.children = std::move(children);
  return n;
}

// The sets of the class escapes and of ".".
UnitSet finished(UnitSet s) {
  s.finish();
  return s;
}
// Built on the first call and finished at once, since classEscape() takes the complement of this
// set for \D.
const UnitSet& digits() {
  static const UnitSet s = [] {
    UnitSet d;
    d.add(u'0', u'9');
    return finished(d);
  }();
  return s;
}
const UnitSet& wordUnits() {
  static const UnitSet s = [] {
    UnitSet w;
    w.add(u'a', u'z');
    w.add(u'A', u'Z');
    w.add(u'0', u'9');
    w.add(u'_');
    return finished(w);
  }();
  return s;
}
// White space and line terminators.
const UnitSet& spaces() {
  static const UnitSet s = [] {
    UnitSet w;
    w.add(0x09, 0x0D);
    for (const char16_t c : {0x20, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF}) w.add(c);
    w.add(0x2000, 0x200A);
    return finished(w);
  }();
  return s;
}
const UnitSet& lineTerminators() {
  static const UnitSet s = [] {
    UnitSet t;
    for (const char16_t c : {0x0A, 0x0D, 0x2028, 0x2029}) t.add(c);
    return finished(t);
  }();
  return s;
}

// \d \D \w \W \s \S, or nothing for another letter.
std::optional<UnitSet> classEscape(QChar e) {
  switch (e.unicode()) {
    case u'd':
      return digits();
    case u'D':
      return digits().complement();
    case u'w':
      return wordUnits();
    case u'W':
      return wordUnits().complement();
    case u's':
      return spaces();
    case u'S':
      return spaces().complement();
    default:
      return std::nullopt;
  }
}

// The cursor i_ is shared by the parsing methods: each starts with it on the first character of
// its construct and leaves it just after the last. An instance is good for one run(), which moves
// the result out and leaves the cursor at the end.
class Parser {
 public:
  explicit Parser(const QString& pattern) : p_(pattern), n_(pattern.size()) {}

  Pattern run() {
    // Must come first: the parse below consults totalGroups_, names_ and named_ for groups it has
    // not reached yet.
    scanGroups();
    pattern_.root = disjunction(0);
    // disjunction() stops at the end or at a ")", so anything left over at the top level is a
    // closing parenthesis without a partner.
    if (i_ < n_) refuse(QStringLiteral("多余的右括号 )"), i_);
    pattern_.groupCount = groupCount_;
    pattern_.groupNames = names_;
    return std::move(pattern_);
  }

 private:
  // A class atom: one code unit, or a class escape's set.
  struct ClassAtom {
    std::optional<UnitSet> set;
    char16_t code = 0;
  };

  // A group name from `from` up to its ">": the name with escapes decoded,
  // and the index after the ">"; nothing when it is not a valid name.
  std::optional<std::pair<QString, qsizetype>> groupName(qsizetype from) const {
    QString name;
    qsizetype j = from;
    auto codePoint = [&]() -> std::optional<char32_t> {
      if (j >= n_) return std::nullopt;
      if (p_[j] != u'\\') {
        const char16_t c = p_[j++].unicode();
        if (QChar::isHighSurrogate(c) && j < n_ && p_[j].isLowSurrogate()) {
          return QChar::surrogateToUcs4(c, p_[j++].unicode());
        }
        return c;
      }
      const auto escaped = [&](qsizetype at, qsizetype& next) -> std::optional<char32_t> {
        if (at + 1 >= n_ || p_[at] != u'\\' || p_[at + 1] != u'u') return std::nullopt;
        if (at + 2 < n_ && p_[at + 2] == u'{') {
          char32_t value = 0;
          qsizetype k = at + 3;
          for (; k < n_ && hexDigit(p_[k]) >= 0; ++k) {
            value = value * 16 + static_cast<char32_t>(hexDigit(p_[k]));
            // Stopping here also keeps a long run of digits from overflowing the value.
            if (value > 0x10FFFF) return std::nullopt;
          }
          if (k == at + 3 || k >= n_ || p_[k] != u'}') return std::nullopt;
          next = k + 1;
          return value;
        }
        if (at + 6 > n_) return std::nullopt;
        char32_t value = 0;
        for (qsizetype k = at + 2; k < at + 6; ++k) {
          if (hexDigit(p_[k]) < 0) return std::nullopt;
          value = value * 16 + static_cast<char32_t>(hexDigit(p_[k]));
        }
        next = at + 6;
        return value;
      };
      qsizetype next = 0;
      const std::optional<char32_t> first = escaped(j, next);
      if (!first) return std::nullopt;
      j = next;
      if (QChar::isHighSurrogate(*first)) {
        // The second escape is consumed only if it is a low surrogate. Otherwise j stays put and
        // the lone high surrogate is returned, which the identifier test then rejects.
        const std::optional<char32_t> second = escaped(j, next);
        if (second && QChar::isLowSurrogate(*second)) {
          j = next;
          return QChar::surrogateToUcs4(static_cast<char16_t>(*first), static_cast<char16_t>(*second));
        }
      }
      return first;
    };
    while (j < n_ && p_[j] != u'>') {
      const std::optional<char32_t> c = codePoint();
      // The first code point must be able to start an identifier and later ones to continue it, so
      // "a1" is a name and "1a" is not.
      if (!c || !(name.isEmpty() ? isIdStart(*c) : isIdPart(*c))) return std::nullopt;
      name += QString::fromUcs4(&*c, 1);
    }
    if (j >= n_ || name.isEmpty()) return std::nullopt;
    return std::make_pair(name, j + 1);
  }

  // Capturing groups and their names, before any back-reference is read.
  void scanGroups() {
    for (qsizetype i = 0; i < n_; ++i) {
      const QChar c = p_[i];
      if (c == u'\\') {
        ++i;
      } else if (c == u'[') {
        ++i;
        if (i < n_ && p_[i] == u'^') ++i;
        while (i < n_ && p_[i] != u']') {
          if (p_[i] == u'\\') ++i;
          ++i;
        }
      } else if (c == u'(') {
        if (i + 1 >= n_ || p_[i + 1] != u'?') {
          ++groupCount_;
          names_ << QString();
        } else if (i + 2 < n_ && p_[i + 2] == u'<' && i + 3 < n_ && p_[i + 3] != u'=' && p_[i + 3] != u'!') {
          ++groupCount_;
          const auto name = groupName(i + 3);
          names_ << (name ? name->first : QString());
          if (name) named_ = true;
        }
      }
    }
    // Back to zero because group() counts again as it opens groups; the total is kept separately.
    groupCount_ = 0;
    totalGroups_ = static_cast<int>(names_.size());
  }

  // An empty alternative is valid: "a|" gives a Unit and an Empty node.
  Node disjunction(int depth) {
    std::vector<Node> alternatives;
    alternatives.push_back(alternative(depth));
    while (i_ < n_ && p_[i_] == u'|') {
      ++i_;
      alternatives.push_back(alternative(depth));
    }
    return list(Node::Kind::Alternation, std::move(alternatives));
  }

  // Stops before "|" or ")" without consuming it; disjunction(), group() or run() deals with that
  // character.
  Node alternative(int depth) {
    std::vector<Node> terms;
    while (i_ < n_ && p_[i_] != u'|' && p_[i_] != u')') terms.push_back(term(depth));
    return list(Node::Kind::Sequence, std::move(terms));
  }

  // {n}, {n,} or {n,m} at `i_`: the bounds and the index after "}".
  struct Braces {
    std::int64_t min = 0;
    std::int64_t max = -1;
    qsizetype end = 0;
  };
  // Only looks ahead and leaves i_ alone, so term() can treat a "{" that is no quantifier as a
  // literal. "{3}" gives 3 and 3, "{2,}" gives 2 and -1, and "{,5}" gives nothing.
  std::optional<Braces> braces() const {
    qsizetype j = i_ + 1;
    auto number = [&](std::int64_t& value) {
      const qsizetype from = j;
      value = 0;
      while (j < n_ && isDecimal(p_[j])) {
        // Capping at every digit keeps the multiplication within 64 bits however many digits
        // follow.
        value = std::min<std::int64_t>(value * 10 + (p_[j].unicode() - u'0'), kCountCeiling);
        ++j;
      }
      return j > from;
    };
    Braces b;
    if (!number(b.min)) return std::nullopt;
    if (j < n_ && p_[j] == u',') {
      ++j;
      // number() has already set the value to 0, so the mark for no limit must be put back.
      if (!number(b.max)) b.max = -1;  // {n,}
    } else {
      b.max = b.min;
    }
    if (j >= n_ || p_[j] != u'}') return std::nullopt;
    b.end = j + 1;
    return b;
  }

  Node term(int depth) {
    const QChar c = p_[i_];
    // Also catches a second quantifier, as in "a**", because the first one was consumed with its
    // term.
    if (c == u'*' || c == u'+' || c == u'?' || (c == u'{' && braces())) {
      refuse(QStringLiteral("量词前没有可重复的内容"), i_);
    }
    // Group numbers are handed out in opening order, so those opened while the body is parsed form
    // one consecutive run.
    const int groupsBefore = groupCount_;
    bool quantifiable = true;
    Node body = atom(depth, quantifiable);
    if (i_ >= n_) return body;
    Node repeat = leaf(Node::Kind::Repeat);
    const qsizetype at = i_;
    switch (p_[i_].unicode()) {
      case u'*':
        repeat.min = 0;
        repeat.max = -1;
        ++i_;
        break;
      case u'+':
        repeat.min = 1;
        repeat.max = -1;
        ++i_;
        break;
      case u'?':
        repeat.min = 0;
        repeat.max = 1;
        ++i_;
        break;
      case u'{': {
        const std::optional<Braces> b = braces();
        if (!b) return body;  // a literal "{" follows
        repeat.min = b->min;
        // A capped upper bound is stored as no limit. The order check below uses the parsed bounds
        // instead, where -1 marks an open end.
        repeat.max = b->max == kCountCeiling ? -1 : b->max;
        if (b->max >= 0 && b->max < b->min) refuse(QStringLiteral("量词的次数范围顺序颠倒"), i_);
        i_ = b->end;
        break;
      }
      default:
        return body;
    }
    // Reached for "^*", "\b+" or a repeated lookbehind. The position was saved beforehand because
    // i_ is already past the quantifier.
    if (!quantifiable) refuse(QStringLiteral("量词前没有可重复的内容"), at);
    if (i_ < n_ && p_[i_] == u'?') {
      repeat.greedy = false;
      ++i_;
    }
    // In "(a)(b(c))*" one group precedes the repeated body, so this is 2 and the span is 2,
    // covering groups 2 and 3. With a span of 0 the first number refers to no group inside.
    repeat.firstGroup = groupsBefore + 1;
    repeat.groupSpan = groupCount_ - groupsBefore;
    repeat.children.push_back(std::move(body));
    return repeat;
  }

  Node atom(int depth, bool& quantifiable) {
    const QChar c = p_[i_];
    switch (c.unicode()) {
      case u'\\':
        return atomEscape(quantifiable);
      case u'.':
        ++i_;
        return setNode(lineTerminators().complement());
      case u'^':
      case u'$': {
        ++i_;
        quantifiable = false;
        Node n = leaf(Node::Kind::Assertion);
        n.assertion = c == u'^' ? Node::Assertion::Start : Node::Assertion::End;
        return n;
      }
      case u'(':
        return group(depth, quantifiable);
      case u'[':
        return characterClass();
      default:
        ++i_;
        return unitNode(c.unicode());  // also a lone "]", "{" or "}"
    }
  }

  // Stores the set in the pattern's table and keeps its index in the node; equal sets are not
  // shared.
  Node setNode(UnitSet set) {
    Node n = leaf(Node::Kind::Set);
    n.set = static_cast<int>(pattern_.sets.size());
    pattern_.sets.push_back(std::move(set));
    return n;
  }

  Node group(int depth, bool& quantifiable) {
    const qsizetype at = i_;
    if (depth >= kMaxNesting) refuse(QStringLiteral("括号嵌套超过 %1 层").arg(kMaxNesting), at);
    Node n;
    if (i_ + 1 < n_ && p_[i_ + 1] == u'?') {
      const QStringView rest = QStringView(p_).mid(i_ + 2);
      if (rest.startsWith(u':')) {
        n = leaf(Node::Kind::Group);
        i_ += 3;
      } else if (rest.startsWith(u'=') || rest.startsWith(u'!')) {
        // A lookahead stays quantifiable, as Annex B allows, while the lookbehind below does not.
        n = leaf(Node::Kind::Look);
        n.negative = rest[0] == u'!';
        i_ += 3;
      } else if (rest.startsWith(u"<=") || rest.startsWith(u"<!")) {
        n = leaf(Node::Kind::Look);
        n.behind = true;
        n.negative = rest[1] == u'!';
        quantifiable = false;
        i_ += 4;
      } else if (rest.startsWith(u'<')) {
        const auto name = groupName(i_ + 3);
        if (!name) refuse(QStringLiteral("分组名无效"), at);
        // The names of the whole pattern are known by now, so the error points at the first of the
        // duplicates.
        if (names_.count(name->first) > 1) refuse(QStringLiteral("分组名重复：") + name->first, at);
        n = leaf(Node::Kind::Group);
        // Numbered before the body is parsed, so an outer group gets a lower number than the
        // groups inside it.
        n.group = ++groupCount_;
        i_ = name->second;
      } else {
        refuse(QStringLiteral("不支持的分组写法（内联标志、原子组等）"), at);
      }
    } else {
      n = leaf(Node::Kind::Group);
      n.group = ++groupCount_;
      ++i_;
    }
    n.children.push_back(disjunction(depth + 1));
    if (i_ >= n_) refuse(QStringLiteral("缺少右括号 )"), n_ - 1);
    ++i_;  // ")"
    return n;
  }

  // Up to three octal digits from `j` (Annex B's legacy octal escape).
  char16_t legacyOctal(qsizetype j, qsizetype& length) const {
    const int d0 = p_[j].unicode() - u'0';
    int value = d0;
    length = 1;
    if (j + 1 < n_ && isOctal(p_[j + 1])) {
      value = value * 8 + (p_[j + 1].unicode() - u'0');
      length = 2;
      if (d0 <= 3 && j + 2 < n_ && isOctal(p_[j + 2])) {
        value = value * 8 + (p_[j + 2].unicode() - u'0');
        length = 3;
      }
    }
    return static_cast<char16_t>(value);
  }

  // \xHH or \uHHHH after the backslash at `i_`; -1 when the digits are not there.
  int hexEscape(qsizetype digits) const {
    if (i_ + 2 + digits > n_) return -1;
    int value = 0;
    for (qsizetype k = 0; k < digits; ++k) {
      const int d = hexDigit(p_[i_ + 2 + k]);
      if (d < 0) return -1;
      value = value * 16 + d;
    }
    return value;
  }

  Node atomEscape(bool& quantifiable) {
    if (i_ + 1 >= n_) refuse(QStringLiteral("模式末尾是单独的反斜杠 \\"), i_);
    const QChar e = p_[i_ + 1];
    if (e == u'b' || e == u'B') {
      i_ += 2;
      quantifiable = false;
      Node n = leaf(Node::Kind::Assertion);
      n.assertion = e == u'b' ? Node::Assertion::WordBoundary : Node::Assertion::NotWordBoundary;
      return n;
    }
    if (std::optional<UnitSet> set = classEscape(e)) {
      i_ += 2;
      return setNode(std::move(*set));
    }
    if (e == u'k' && named_) {
      // Without any valid group name in the pattern this branch is skipped and \k is a plain "k".
      const auto name = i_ + 2 < n_ && p_[i_ + 2] == u'<' ? groupName(i_ + 3) : std::nullopt;
      // Unnamed groups have empty entries here, but groupName() does not return an empty name, so
      // they cannot be hit.
      const qsizetype index = name ? names_.indexOf(name->first) : -1;
      if (index < 0) refuse(QStringLiteral("\\k 引用了不存在的分组名"), i_);
      i_ = name->second;
      Node n = leaf(Node::Kind::BackReference);
      n.group = static_cast<int>(index) + 1;
      return n;
    }
    if (e.unicode() >= u'1' && e.unicode() <= u'9') {
      qsizetype j = i_ + 1;
      std::int64_t number = 0;
      while (j < n_ && isDecimal(p_[j])) {
        number = std::min<std::int64_t>(number * 10 + (p_[j].unicode() - u'0'), kCountCeiling);
        ++j;
      }
      // A forward reference counts too, since the total covers the whole pattern. If the number is
      // too large, i_ has not moved and the digits are read again as an escape: with two groups,
      // "\12" is octal for unit 10 and "\8" is "8".
      if (number <= totalGroups_) {
        i_ = j;
        Node n = leaf(Node::Kind::BackReference);
        n.group = static_cast<int>(number);
        return n;
      }
    }
    return unitNode(escapedUnit(false));
  }

  // A character escape at `i_` (the backslash), as a code unit; advances.
  // Inside a class \b is a backspace and \c also takes digits and "_".
  char16_t escapedUnit(bool inClass) {
    if (i_ + 1 >= n_) refuse(QStringLiteral("模式末尾是单独的反斜杠 \\"), i_);
    const QChar e = p_[i_ + 1];
    // Moves the cursor by the length of the escape, backslash included, and passes the unit
    // through.
    auto code = [&](char16_t c, qsizetype length) {
      i_ += length;
      return c;
    };
    switch (e.unicode()) {
      case u'f':
        return code(0x0C, 2);
      case u'n':
        return code(0x0A, 2);
      case u'r':
        return code(0x0D, 2);
      case u't':
        return code(0x09, 2);
      case u'v':
        return code(0x0B, 2);
      case u'b':
        return code(inClass ? 0x08 : u'b', 2);
      case u'c': {
        if (i_ + 2 < n_) {
          const QChar x = p_[i_ + 2];
          // The remainder maps both cases of a letter to the same control code: "J" (74) and "j"
          // (106) give 10.
          if (isAsciiLetter(x) || (inClass && (isDecimal(x) || x == u'_'))) return code(x.unicode() % 32, 3);
        }
        // "\c" without a control letter: the backslash stands for itself.
        return code(u'\\', 1);
      }
      case u'x': {
        const int v = hexEscape(2);
        return v < 0 ? code(u'x', 2) : code(static_cast<char16_t>(v), 4);
      }
      case u'u': {
        const int v = hexEscape(4);
        return v < 0 ? code(u'u', 2) : code(static_cast<char16_t>(v), 6);
      }
      case u'k':
        // Reached from inside a class, because atomEscape() handles \k itself outside one when the
        // pattern has names.
        if (named_) refuse(QStringLiteral("无效的转义 \\k"), i_);
        return code(u'k', 2);
      default:
        break;
    }
    // Covers \0 and, inside a class, \1 to \7, since a class has no back-references.
    if (isOctal(e)) {
      qsizetype length = 0;
      const char16_t v = legacyOctal(i_ + 1, length);
      return code(v, 1 + length);
    }
    // Any other escaped character stands for itself (\8, \A, \h, \R, \-, ...).
    return code(e.unicode(), 2);
  }

  // Needs i_ to be inside the pattern. A lone trailing backslash goes on to escapedUnit(), which
  // refuses it.
  ClassAtom classAtom() {
    ClassAtom a;
    if (p_[i_] != u'\\') {
      a.code = p_[i_].unicode();
      ++i_;
      return a;
    }
    if (i_ + 1 < n_) {
      a.set = classEscape(p_[i_ + 1]);
      if (a.set) {
        i_ += 2;
        return a;
      }
    }
    a.code = escapedUnit(true);
    return a;
  }

  static void addAtom(UnitSet& set, const ClassAtom& a) {
    if (a.set) {
      set.add(*a.set);
    } else {
      set.add(a.code);
    }
  }

  // The first unescaped "]" closes the class even straight after the opening: "[]" is an empty set
  // that matches nothing, and "[^]" is its complement, any code unit.
  Node characterClass() {
    const qsizetype at = i_;
    ++i_;
    bool negated = false;
    if (i_ < n_ && p_[i_] == u'^') {
      negated = true;
      ++i_;
    }
    UnitSet set;
    while (true) {
      if (i_ >= n_) refuse(QStringLiteral("字符类缺少 ]"), at);
      if (p_[i_] == u']') {
        ++i_;
        break;
      }
      const ClassAtom first = classAtom();
      // A "-" right before "]" starts no range; the next round reads it as a literal, as in
      // "[a-]".
      if (i_ + 1 < n_ && p_[i_] == u'-' && p_[i_ + 1] != u']') {
        const qsizetype dash = i_;
        ++i_;
        const ClassAtom last = classAtom();
        // "[\d-z]" therefore holds the digits, "-" and "z".
        if (first.set || last.set) {
          // A class escape at either end: both ends and the "-" count alone.
          addAtom(set, first);
          set.add(u'-');
          addAtom(set, last);
        } else {
          if (first.code > last.code) refuse(QStringLiteral("字符类范围顺序颠倒"), dash);
          set.add(first.code, last.code);
        }
      } else {
        addAtom(set, first);
      }
    }
    // Must precede complement(), which expects sorted ranges.
    set.finish();
    return setNode(negated ? set.complement() : std::move(set));
  }

  // A reference, so the pattern string has to outlive the parser.
  const QString& p_;
  const qsizetype n_;
  qsizetype i_ = 0;
  Pattern pattern_;
  int groupCount_ = 0;   // groups opened so far
  int totalGroups_ = 0;  // groups in the whole pattern
  QStringList names_;    // per group, empty when unnamed
  // True once any group has a valid name; it switches \k from a literal "k" to a named reference
  // throughout the pattern.
  bool named_ = false;
};

}  // namespace

Pattern parsePattern(const QString& pattern) { return Parser(pattern).run(); }

}  // namespace ecma_regex
