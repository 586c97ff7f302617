#include "features/it_tools/domain/text/ecma_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>

#include "features/it_tools/domain/text/text_tool_outcome.h"

namespace {

// ECMAScript's white space and line terminators (\s), and the rest of the
// code units (\S), as PCRE2 class items. Code units are written as \uHHHH,
// which PCRE2_ALT_BSUX reads.
const QString kSpaceItems = QStringLiteral(
    "\\u0009-\\u000d\\u0020\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff");
const QString kNonSpaceItems = QStringLiteral(
    "\\u0000-\\u0008\\u000e-\\u001f\\u0021-\\u009f\\u00a1-\\u167f\\u1681-\\u1fff\\u200b-\\u2027"
    "\\u202a-\\u202e\\u2030-\\u205e\\u2060-\\u2fff\\u3001-\\ufefe\\uff00-\\uffff");
// "." : anything but a line terminator.
const QString kDot = QStringLiteral("[^\\u000a\\u000d\\u2028\\u2029]");
const QString kAnything = QStringLiteral("[\\u0000-\\uffff]");
const QString kNothing = QStringLiteral("[^\\u0000-\\uffff]");

constexpr qint64 kMaxQuantifier = 65535;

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

QString codeUnit(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return QString(QChar(c));
  return QStringLiteral("\\u%1").arg(static_cast<unsigned>(c), 4, 16, QLatin1Char('0'));
}

bool isNameStart(QChar c) { return c == u'$' || c == u'_' || isAsciiLetter(c) || (c.unicode() > 0x7F && c.isLetter()); }
bool isNamePart(QChar c) {
  return isNameStart(c) || isDecimal(c) || c.unicode() == 0x200C || c.unicode() == 0x200D ||
         (c.unicode() > 0x7F && (c.isLetterOrNumber() || c.isMark()));
}

[[noreturn]] void refuse(const QString& reason, qsizetype position) {
  throw TextToolError(QStringLiteral("正则表达式无效：%1（位置 %2）").arg(reason).arg(position + 1));
}

class Translator {
 public:
  explicit Translator(const QString& pattern) : p_(pattern), n_(pattern.size()) {}

  EcmaRegexTranslation run() {
    scanGroups();
    while (i_ < n_) term();
    if (!open_.empty()) refuse(QStringLiteral("缺少右括号 )"), n_ - 1 < 0 ? 0 : n_ - 1);
    EcmaRegexTranslation t;
    t.pattern = out_;
    t.groupCount = groupCount_;
    t.groupNames = names_;
    return t;
  }

 private:
  enum class Group { Capture, NonCapture, Lookahead, Lookbehind };

  struct ClassAtom {
    bool isSet = false;
    char16_t code = 0;
    QString items;  // a set's class items
  };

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
        } else if (i + 2 < n_ && p_[i + 2] == u'<' && i + 3 < n_ && p_[i + 3] != u'=' && p_[i + 3] != u'!') {
          ++groupCount_;
          const qsizetype close = p_.indexOf(u'>', i + 3);
          names_ << (close < 0 ? QString() : p_.mid(i + 3, close - i - 3));
        }
      }
    }
  }

  void emitQuantifiable(const QString& text) {
    out_ += text;
    quantifiable_ = true;
  }

  void term() {
    const QChar c = p_[i_];
    switch (c.unicode()) {
      case u'\\': atomEscape(); return;
      case u'.': ++i_; emitQuantifiable(kDot); return;
      case u'^':
      case u'$':
      case u'|':
        ++i_;
        out_ += c;
        quantifiable_ = false;
        return;
      case u'(': openGroup(); return;
      case u')': closeGroup(); return;
      case u'[': characterClass(); return;
      case u'*':
      case u'+':
      case u'?': quantifier(QString(c), 1); return;
      case u'{': brace(); return;
      default: ++i_; emitQuantifiable(codeUnit(c.unicode())); return;
    }
  }

  void quantifier(const QString& text, qsizetype length) {
    if (!quantifiable_) refuse(QStringLiteral("量词前没有可重复的内容"), i_);
    out_ += text;
    i_ += length;
    if (i_ < n_ && p_[i_] == u'?') {
      out_ += u'?';
      ++i_;
    }
    quantifiable_ = false;
  }

  // {n}, {n,} or {n,m}; anything else is a literal "{" (Annex B).
  void brace() {
    qsizetype j = i_ + 1;
    auto number = [&](qint64& value) {
      const qsizetype from = j;
      value = 0;
      while (j < n_ && isDecimal(p_[j])) {
        value = std::min<qint64>(value * 10 + (p_[j].unicode() - u'0'), qint64{1} << 40);
        ++j;
      }
      return j > from;
    };
    qint64 low = 0;
    qint64 high = -1;
    bool valid = number(low);
    if (valid && j < n_ && p_[j] == u',') {
      ++j;
      if (!number(high)) high = -1;  // {n,}
    } else {
      high = low;
    }
    valid = valid && j < n_ && p_[j] == u'}';
    if (!valid) {
      ++i_;
      emitQuantifiable(codeUnit(u'{'));
      return;
    }
    if (high >= 0 && high < low) refuse(QStringLiteral("量词的次数范围顺序颠倒"), i_);
    if (low > kMaxQuantifier || high > kMaxQuantifier) refuse(QStringLiteral("量词次数超过 65535"), i_);
    QString text = QStringLiteral("{%1").arg(low);
    if (high != low) text += high < 0 ? QStringLiteral(",") : QStringLiteral(",%1").arg(high);
    text += u'}';
    quantifier(text, j + 1 - i_);
  }

  void openGroup() {
    const qsizetype at = i_;
    if (i_ + 1 < n_ && p_[i_ + 1] == u'?') {
      const QStringView rest = QStringView(p_).mid(i_ + 2);
      if (rest.startsWith(u':')) {
        open_.push_back(Group::NonCapture);
        out_ += QStringLiteral("(?:");
        i_ += 3;
      } else if (rest.startsWith(u'=') || rest.startsWith(u'!')) {
        open_.push_back(Group::Lookahead);
        out_ += QStringLiteral("(?") + rest[0];
        i_ += 3;
      } else if (rest.startsWith(u"<=") || rest.startsWith(u"<!")) {
        open_.push_back(Group::Lookbehind);
        out_ += QStringLiteral("(?<") + rest[1];
        i_ += 4;
      } else if (rest.startsWith(u'<')) {
        const qsizetype close = p_.indexOf(u'>', i_ + 3);
        const QString name = close < 0 ? QString() : p_.mid(i_ + 3, close - i_ - 3);
        if (!validName(name)) refuse(QStringLiteral("分组名无效"), at);
        if (names_.count(name) > 1) refuse(QStringLiteral("分组名重复：") + name, at);
        open_.push_back(Group::Capture);
        out_ += QStringLiteral("(?<g%1>").arg(names_.indexOf(name) + 1);
        i_ = close + 1;
      } else {
        refuse(QStringLiteral("不支持的分组写法（内联标志、原子组等）"), at);
      }
    } else {
      open_.push_back(Group::Capture);
      out_ += u'(';
      ++i_;
    }
    quantifiable_ = false;
  }

  void closeGroup() {
    if (open_.empty()) refuse(QStringLiteral("多余的右括号 )"), i_);
    const Group kind = open_.back();
    open_.pop_back();
    out_ += u')';
    ++i_;
    // Look-aheads may be repeated (Annex B); look-behinds may not.
    quantifiable_ = kind != Group::Lookbehind;
  }

  static bool validName(const QString& name) {
    if (name.isEmpty() || !isNameStart(name[0])) return false;
    for (const QChar c : name) {
      if (!isNamePart(c)) return false;
    }
    return true;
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

  void atomEscape() {
    if (i_ + 1 >= n_) refuse(QStringLiteral("模式末尾是单独的反斜杠 \\"), i_);
    const QChar e = p_[i_ + 1];
    switch (e.unicode()) {
      case u'b':
      case u'B':
        out_ += QStringLiteral("\\") + e;
        i_ += 2;
        quantifiable_ = false;
        return;
      case u'd':
      case u'D':
      case u'w':
      case u'W':
        i_ += 2;
        emitQuantifiable(QStringLiteral("\\") + e);
        return;
      case u's': i_ += 2; emitQuantifiable(QStringLiteral("[") + kSpaceItems + u']'); return;
      case u'S': i_ += 2; emitQuantifiable(QStringLiteral("[") + kNonSpaceItems + u']'); return;
      case u'k':
        if (!names_.isEmpty()) {
          const qsizetype close = i_ + 2 < n_ && p_[i_ + 2] == u'<' ? p_.indexOf(u'>', i_ + 3) : -1;
          const QString name = close < 0 ? QString() : p_.mid(i_ + 3, close - i_ - 3);
          const qsizetype index = names_.indexOf(name);
          if (close < 0 || index < 0) refuse(QStringLiteral("\\k 引用了不存在的分组名"), i_);
          i_ = close + 1;
          emitQuantifiable(QStringLiteral("\\k<g%1>").arg(index + 1));
          return;
        }
        break;
      default: break;
    }
    if (e.unicode() >= u'1' && e.unicode() <= u'9') {
      qsizetype j = i_ + 1;
      qint64 number = 0;
      while (j < n_ && isDecimal(p_[j])) {
        number = std::min<qint64>(number * 10 + (p_[j].unicode() - u'0'), qint64{1} << 40);
        ++j;
      }
      if (number <= groupCount_) {
        i_ = j;
        emitQuantifiable(QStringLiteral("\\g{%1}").arg(number));
        return;
      }
    }
    ClassAtom atom = escapeAtom(false);
    emitQuantifiable(atom.isSet ? QStringLiteral("[") + atom.items + u']' : codeUnit(atom.code));
  }

  // A character escape at `i_` (the backslash), as a code unit; advances.
  // Inside a class \b is a backspace and \c also takes digits and "_".
  ClassAtom escapeAtom(bool inClass) {
    if (i_ + 1 >= n_) refuse(QStringLiteral("模式末尾是单独的反斜杠 \\"), i_);
    const QChar e = p_[i_ + 1];
    ClassAtom a;
    auto code = [&](char16_t c, qsizetype length) {
      a.code = c;
      i_ += length;
      return a;
    };
    switch (e.unicode()) {
      case u'f': return code(0x0C, 2);
      case u'n': return code(0x0A, 2);
      case u'r': return code(0x0D, 2);
      case u't': return code(0x09, 2);
      case u'v': return code(0x0B, 2);
      case u'b': return code(inClass ? 0x08 : u'b', 2);
      case u'c': {
        if (i_ + 2 < n_) {
          const QChar x = p_[i_ + 2];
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
        if (!names_.isEmpty()) refuse(QStringLiteral("无效的转义 \\k"), i_);
        return code(u'k', 2);
      default: break;
    }
    if (isOctal(e)) {
      qsizetype length = 0;
      const char16_t v = legacyOctal(i_ + 1, length);
      return code(v, 1 + length);
    }
    // Any other escaped character stands for itself (\8, \A, \h, \R, \-, ...).
    return code(e.unicode(), 2);
  }

  ClassAtom classAtom() {
    if (p_[i_] != u'\\') {
      ClassAtom a;
      a.code = p_[i_].unicode();
      ++i_;
      return a;
    }
    if (i_ + 1 < n_) {
      const QChar e = p_[i_ + 1];
      ClassAtom a;
      a.isSet = true;
      switch (e.unicode()) {
        case u'd':
        case u'D':
        case u'w':
        case u'W':
          a.items = QStringLiteral("\\") + e;
          i_ += 2;
          return a;
        case u's': a.items = kSpaceItems; i_ += 2; return a;
        case u'S': a.items = kNonSpaceItems; i_ += 2; return a;
        default: break;
      }
    }
    return escapeAtom(true);
  }

  static QString classItem(const ClassAtom& a) { return a.isSet ? a.items : codeUnit(a.code); }

  void characterClass() {
    const qsizetype at = i_;
    ++i_;
    bool negated = false;
    if (i_ < n_ && p_[i_] == u'^') {
      negated = true;
      ++i_;
    }
    if (i_ < n_ && p_[i_] == u']') {
      ++i_;
      emitQuantifiable(negated ? kAnything : kNothing);
      return;
    }
    QString items;
    while (true) {
      if (i_ >= n_) refuse(QStringLiteral("字符类缺少 ]"), at);
      if (p_[i_] == u']') {
        ++i_;
        break;
      }
      const ClassAtom first = classAtom();
      if (i_ + 1 < n_ && p_[i_] == u'-' && p_[i_ + 1] != u']') {
        const qsizetype dash = i_;
        ++i_;
        const ClassAtom last = classAtom();
        if (first.isSet || last.isSet) {
          // A class escape at either end: both ends and the "-" count alone.
          items += classItem(first) + codeUnit(u'-') + classItem(last);
        } else {
          if (first.code > last.code) refuse(QStringLiteral("字符类范围顺序颠倒"), dash);
          items += codeUnit(first.code) + u'-' + codeUnit(last.code);
        }
      } else {
        items += classItem(first);
      }
    }
    emitQuantifiable(QStringLiteral("[") + (negated ? QStringLiteral("^") : QString()) + items + u']');
  }

  const QString& p_;
  const qsizetype n_;
  qsizetype i_ = 0;
  QString out_;
  int groupCount_ = 0;
  QStringList names_;
  std::vector<Group> open_;
  bool quantifiable_ = false;
};

QString pcreMessage(int code) {
  PCRE2_UCHAR16 buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof(buffer) / sizeof(buffer[0]));
  return length < 0 ? QStringLiteral("error %1").arg(code)
                    : QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

}  // namespace

EcmaRegexTranslation translateEcmaPattern(const QString& pattern) { return Translator(pattern).run(); }

EcmaRegex EcmaRegex::compile(const QString& pattern) {
  const EcmaRegexTranslation translation = translateEcmaPattern(pattern);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  const uint32_t options = PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_UTF |
                           PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C;
  pcre2_code_16* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(translation.pattern.utf16()),
                                      static_cast<PCRE2_SIZE>(translation.pattern.size()), options, &errorCode,
                                      &errorOffset, nullptr);
  if (!code) throw TextToolError(QStringLiteral("正则表达式无效：") + pcreMessage(errorCode));
  EcmaRegex regex;
  regex.code_ = std::shared_ptr<pcre2_real_code_16>(code, [](pcre2_code_16* c) { pcre2_code_free(c); });
  uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  regex.groupCount_ = static_cast<int>(captures);
  regex.translated_ = translation.pattern;
  return regex;
}

EcmaRegexSearch EcmaRegex::findAll(const QString& subject, const EcmaRegexLimits& limits,
                                   const std::atomic_bool* cancel) const {
  EcmaRegexSearch search;
  search.matches.groupCount = groupCount_;
  if (!code_) return search;
  using MatchData = std::unique_ptr<pcre2_match_data_16, decltype(&pcre2_match_data_free_16)>;
  using MatchContext = std::unique_ptr<pcre2_match_context_16, decltype(&pcre2_match_context_free_16)>;
  MatchData data(pcre2_match_data_create_from_pattern(code_.get(), nullptr), &pcre2_match_data_free_16);
  MatchContext context(pcre2_match_context_create(nullptr), &pcre2_match_context_free_16);
  if (!data || !context) {
    search.status = EcmaRegexSearch::Status::Failed;
    search.error = QStringLiteral("内存不足，无法匹配。");
    return search;
  }
  pcre2_set_match_limit(context.get(), limits.matchLimit);
  pcre2_set_depth_limit(context.get(), limits.depthLimit);
  pcre2_set_heap_limit(context.get(), limits.heapLimitKiB);
  const auto deadline = std::chrono::steady_clock::now() + limits.timeLimit;
  const auto* units = reinterpret_cast<PCRE2_SPTR16>(subject.utf16());
  const auto length = static_cast<PCRE2_SIZE>(subject.size());
  const std::size_t stride = search.matches.stride();
  PCRE2_SIZE start = 0;
  while (start <= length) {
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      search.status = EcmaRegexSearch::Status::Cancelled;
      return search;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      search.status = EcmaRegexSearch::Status::LimitExceeded;
      return search;
    }
    const int rc = pcre2_match(code_.get(), units, length, start, 0, data.get(), context.get());
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
        rc == PCRE2_ERROR_NOMEMORY) {
      search.status = EcmaRegexSearch::Status::LimitExceeded;
      return search;
    }
    if (rc < 0) {
      search.status = EcmaRegexSearch::Status::Failed;
      search.error = pcreMessage(rc);
      return search;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const std::size_t pairs = pcre2_get_ovector_count(data.get());
    for (std::size_t k = 0; k < stride; ++k) {
      const PCRE2_SIZE v = k / 2 < pairs && (k / 2) < static_cast<std::size_t>(rc) ? ovector[k] : PCRE2_UNSET;
      search.matches.offsets.push_back(v == PCRE2_UNSET ? -1 : static_cast<qsizetype>(v));
    }
    const PCRE2_SIZE matchStart = ovector[0];
    const PCRE2_SIZE matchEnd = ovector[1];
    start = matchEnd > matchStart ? matchEnd : matchStart + 1;
  }
  return search;
}
