/*
 * Rewrites JSON text in indented or compact form with a short structure label, and escapes or
 * unescapes text for a JSON string. run trims the input and calls format, which measures the
 * nesting and then lets the reader drive StreamWriter, so the output grows while the text is read.
 * A repeated key makes the writer throw RepeatedKey, and format starts again with a whole parsed
 * value and its dump. The two paths must agree in spelling and label, so a change to one has to be
 * made in the other. Bad text travels as TextToolError, which run turns into an error outcome.
 */
#include "features/it_tools/domain/text/json_tool.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace JsonTool {

namespace {

// nlohmann's messages start with "[json.exception.parse_error.101] ".
QString readerMessage(const std::string& what) {
  // Text without the bracketed prefix, or with no "] " in it, is passed on whole.
  std::string text = what;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  return QString::fromStdString(text);
}

// The deepest nesting of arrays and objects, strings skipped; stops
// counting once past the limit.
int nestingDepth(std::string_view text) {
  // Only brackets are counted, not matched: "]]" takes depth below zero and an unclosed string
  // hides the rest. That is enough here, because the reader refuses such text afterwards.
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // The character after a backslash is skipped, so the quote in "a\"[" does not end the string
      // and the bracket is not counted.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // The result is then kMaxDepth + 1, which the callers' "> kMaxDepth" test refuses; exactly
      // kMaxDepth levels still pass.
      if (deepest > kMaxDepth) return deepest;
    } else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

// A key met twice in one object: the stream cannot place its last value at
// its first position, the document is read whole instead.
struct RepeatedKey {};

// The UTF-16 length of UTF-8 text (four-byte sequences take two units).
qsizetype utf16Length(std::string_view utf8) {
  // Continuation bytes (10xxxxxx) add nothing, so each character counts once at its lead byte. "é"
  // (C3 A9) gives 1, and a character that starts with F0 gives 2, as QString::size() would count
  // it.
  qsizetype units = 0;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Writes the parsed document while the reader goes through the text, in
// the form the JSON library's writer gives its parsed value: the same
// indentation, escapes and number spellings, without building the value.
class StreamWriter {
 public:
  // The public methods from null to parse_error are the callbacks sax_parse calls in document
  // order; returning true lets it go on. The output string is held by reference and must outlive
  // the writer, and one writer serves one document.
  StreamWriter(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

  bool null() { return scalar("null"); }
  bool boolean(bool value) { return scalar(value ? "true" : "false"); }
  bool number_integer(Json::number_integer_t value) { return integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return integer(value); }
  bool number_float(Json::number_float_t value, const std::string&) {
    beforeValue();
    // JSON has no spelling for infinity or NaN, so such a value becomes null, as it does in the
    // library's dump.
    if (!std::isfinite(value)) {
      out_ += "null";
    } else {
      char buffer[64];
      const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
      out_.append(buffer, static_cast<std::size_t>(end - buffer));
    }
    return noteTop(Kind::number);
  }
  bool string(std::string& value) {
    beforeValue();
    quoted(value);
    // Measured on the unescaped value, not on the written form, so that the label agrees with
    // describeStructure.
    if (depth_ == 0) topStringUnits_ = utf16Length(value);
    return noteTop(Kind::string);
  }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(true, '{'); }
  bool key(std::string& key) {
    Level& level = levels_[depth_ - 1];
    // This must come before separator: remember takes level.members as the number of keys already
    // seen, and separator raises it.
    level.remember(key);
    separator(level);
    quoted(key);
    out_ += pretty_ ? ": " : ":";
    return true;
  }
  bool end_object() { return close('}'); }
  bool start_array(std::size_t) { return open(false, '['); }
  bool end_array() { return close(']'); }
  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    // Throwing instead of returning false carries the reader's message out through sax_parse,
    // which is why format does not look at that call's result.
    throw TextToolError(readerMessage(error.what()));
  }

  // Meaningful only after the whole document has been read, since the member count is set when the
  // outermost bracket closes.
  QString structure() const {
    switch (topKind_) {
      case Kind::object: return QStringLiteral("对象 / %1 个键").arg(topMembers_);
      case Kind::array: return QStringLiteral("数组 / %1 项").arg(topMembers_);
      case Kind::string: return QStringLiteral("字符串 / %1 个字符").arg(topStringUnits_);
      case Kind::number: return QStringLiteral("数字");
      case Kind::boolean: return QStringLiteral("布尔值");
      case Kind::null: break;
    }
    return QStringLiteral("null");
  }

 private:
  enum class Kind { null, boolean, number, string, array, object };

  // One open object or array. The keys of an object are kept to find a
  // repeated one: a short list while it is small, a set beyond.
  struct Level {
    // Levels stay in levels_ after they close and are reused by the next container at the same
    // depth, so their strings keep their memory.
    bool object = false;
    std::size_t members = 0;
    std::vector<std::string> keys;
    std::unordered_set<std::string> many;

    void reset(bool isObject) {
      // keys is left filled on purpose: entries at index members and above are leftovers of an
      // earlier container, and remember overwrites them before they are compared.
      object = isObject;
      members = 0;
      many.clear();
    }
    void remember(const std::string& key) {
      constexpr std::size_t listed = 16;
      // Keys 1 to 16 are compared one by one with those before them. Adding the 16th copies all
      // sixteen into the set, so from the 17th on the set alone finds a repeat of any earlier key.
      if (members < listed) {
        for (std::size_t i = 0; i < members; ++i) {
          if (keys[i] == key) throw RepeatedKey{};
        }
        if (members < keys.size()) {
          keys[members].assign(key);
        } else {
          keys.push_back(key);
        }
        if (members + 1 == listed) many.insert(keys.begin(), keys.begin() + listed);
      } else if (!many.insert(key).second) {
        throw RepeatedKey{};
      }
    }
  };

  bool scalar(const char* text) {
    beforeValue();
    out_ += text;
    // The callers pass "null", "true" or "false", so the first letter tells null from a boolean.
    return noteTop(text[0] == 'n' ? Kind::null : Kind::boolean);
  }
  template <typename Integer>
  bool integer(Integer value) {
    beforeValue();
    // The longest 64-bit integer takes 20 characters, sign included, so to_chars cannot run out of
    // room and its error code is not checked.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out_.append(buffer, static_cast<std::size_t>(end - buffer));
    return noteTop(Kind::number);
  }
  bool noteTop(Kind kind) {
    // Depth zero means the value is the document itself; nested values leave the label's kind
    // alone.
    if (depth_ == 0) topKind_ = kind;
    return true;
  }

  void newLine(std::size_t depth) {
    out_ += '\n';
    out_.append(2 * depth, ' ');
  }
  // The comma and line break before a member or element.
  void separator(Level& level) {
    // The count goes up here for keys and array elements alike, so each member must pass through
    // exactly once; close later reads it to tell whether the container was empty.
    if (level.members++ > 0) out_ += ',';
    if (pretty_) newLine(depth_);
  }
  // An object's values follow their keys; an array's need the separator.
  void beforeValue() {
    if (depth_ > 0 && !levels_[depth_ - 1].object) separator(levels_[depth_ - 1]);
  }
  bool open(bool object, char bracket) {
    // The separator belongs to the enclosing level, so it is written before depth_ changes.
    beforeValue();
    if (depth_ == 0) topKind_ = object ? Kind::object : Kind::array;
    out_ += bracket;
    // Growing the vector may move its levels, so no Level reference may be held across this line.
    if (depth_ == levels_.size()) levels_.emplace_back();
    levels_[depth_++].reset(object);
    return true;
  }
  bool close(char bracket) {
    const std::size_t members = levels_[--depth_].members;
    // depth_ is already lowered here, which puts the closing bracket at the indentation of the
    // line that opened the container. An empty one gets no line break and stays {} or [].
    if (pretty_ && members > 0) newLine(depth_);
    out_ += bracket;
    if (depth_ == 0) topMembers_ = members;
    return true;
  }

  void quoted(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out_ += '"';
    // run marks the start of the text not yet copied. Ordinary characters are appended in one
    // piece when an escape interrupts them or the text ends; bytes of 0x80 and above count as
    // ordinary, so UTF-8 passes unchanged.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out_.append(text.data() + run, i - run);
      run = i + 1;
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default: {
          const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
          out_.append(escaped, sizeof escaped);
        }
      }
    }
    out_.append(text.data() + run, text.size() - run);
    out_ += '"';
  }

  std::string& out_;
  const bool pretty_;
  std::vector<Level> levels_;
  std::size_t depth_ = 0;
  Kind topKind_ = Kind::null;
  std::size_t topMembers_ = 0;
  qsizetype topStringUnits_ = 0;
};

}  // namespace

Json parse(const QString& text) {
  const std::string utf8 = text.toStdString();
  // The depth is checked before the library builds a value, so that a value returned here can
  // later be dumped, which recurses once per level.
  if (nestingDepth(utf8) > kMaxDepth) {
    throw TextToolError(QStringLiteral("JSON 嵌套超过 %1 层，无法处理。").arg(kMaxDepth));
  }
  try {
    return Json::parse(utf8);
  } catch (const Json::exception& e) {
    throw TextToolError(readerMessage(e.what()));
  }
}

Formatted format(std::string_view utf8, bool minify) {
  if (nestingDepth(utf8) > kMaxDepth) {
    throw TextToolError(QStringLiteral("JSON 嵌套超过 %1 层，无法处理。").arg(kMaxDepth));
  }
  Formatted result;
  // An estimate to spare reallocations, half as much again for the indentation; the string still
  // grows if it falls short.
  result.text.reserve(minify ? utf8.size() : utf8.size() + utf8.size() / 2);
  try {
    StreamWriter writer(result.text, !minify);
    Json::sax_parse(utf8.begin(), utf8.end(), &writer);
    result.structure = writer.structure();
    return result;
  } catch (const RepeatedKey&) {
  }
  // A key repeated in an object: its first place and its last value, as
  // the whole parsed value keeps them.
  Json value;
  try {
    // For {"a":1,"b":2,"a":3} the result is {"a":3,"b":2}. Text with a syntax error after the
    // repeated key fails only here, because the first pass stopped at the key.
    value = Json::parse(utf8);
  } catch (const Json::exception& e) {
    throw TextToolError(readerMessage(e.what()));
  }
  // The assignment discards what the first pass had written before it threw. Indent -1 is the
  // library's compact form.
  result.text = value.dump(minify ? -1 : 2, ' ', false, Json::error_handler_t::replace);
  result.structure = describeStructure(value);
  return result;
}

QString describeStructure(const Json& value) {
  if (value.is_object()) return QStringLiteral("对象 / %1 个键").arg(value.size());
  if (value.is_array()) return QStringLiteral("数组 / %1 项").arg(value.size());
  if (value.is_string()) {
    // Converted to QString so that the size is in UTF-16 units, the measure StreamWriter uses for
    // its label.
    return QStringLiteral("字符串 / %1 个字符").arg(QString::fromStdString(value.get<std::string>()).size());
  }
  if (value.is_number()) return QStringLiteral("数字");
  if (value.is_boolean()) return QStringLiteral("布尔值");
  return QStringLiteral("null");
}

QString pretty(const Json& value) {
  return QString::fromStdString(value.dump(2, ' ', false, Json::error_handler_t::replace));
}

QString compact(const Json& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Outcome run(const QString& input, Action action) {
  Outcome o;
  if (input.trimmed().isEmpty()) {
    o.error = QStringLiteral("请输入 JSON 内容。");
    o.resultLabel = QStringLiteral("输入为空");
    o.structureLabel = QStringLiteral("尚未解析");
    return o;
  }
  Formatted formatted;
  try {
    // The byte array must stay alive through the call, as format receives only a view of it.
    const QByteArray utf8 = input.trimmed().toUtf8();
    formatted = format(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), action == Action::Minify);
  } catch (const TextToolError& e) {
    o.error = e.text();
    o.resultLabel = QStringLiteral("JSON 无效");
    o.structureLabel = QStringLiteral("请修正语法后重试");
    return o;
  }
  const bool minify = action == Action::Minify;
  const QString structure = formatted.structure;
  o.succeeded = true;
  o.output = QString::fromStdString(formatted.text);
  o.structureLabel = structure;
  o.toast = true;
  switch (action) {
    case Action::Validate:
      o.resultLabel = QStringLiteral("JSON 有效");
      o.run = TextToolRun{QStringLiteral("validated"), {}};
      break;
    case Action::Minify:
      o.resultLabel = QStringLiteral("压缩完成");
      o.run = TextToolRun{QStringLiteral("minified"), {}};
      break;
    case Action::Format:
      o.resultLabel = QStringLiteral("格式化完成");
      o.run = TextToolRun{QStringLiteral("formatted"), {}};
      break;
  }
  // Each case above has filled o.run, which the dereference relies on; a new Action needs a case
  // that does the same.
  o.run->detail = structure + QStringLiteral(" · ") + (minify ? QStringLiteral("compact") : QStringLiteral("pretty")) +
                  QStringLiteral(" output");
  return o;
}

QString escape(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  // Each source character is handled once, so the backslashes added here are not escaped again.
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'\\': out += QStringLiteral("\\\\"); break;
      case u'"': out += QStringLiteral("\\\""); break;
      case u'\n': out += QStringLiteral("\\n"); break;
      case u'\r': out += QStringLiteral("\\r"); break;
      case u'\t': out += QStringLiteral("\\t"); break;
      default: out += c;
    }
  }
  return out;
}

QString unescape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A lone backslash at the very end has nothing to pair with and is kept.
    if (c != u'\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    switch (text[i + 1].unicode()) {
      case u'\\': out += u'\\'; break;
      case u'"': out += u'"'; break;
      case u'n': out += u'\n'; break;
      case u'r': out += u'\r'; break;
      case u't': out += u'\t'; break;
      default:
        // Not one of ours: the backslash stays, the next character is read
        // on its own (it may start an escape itself).
        out += c;
        // Skips the extra step below, so the next character gets its own turn: in \x the x is
        // simply copied.
        continue;
    }
    // Steps over the second character of the pair. Thus an escaped backslash followed by n gives a
    // backslash and n, not a line feed.
    ++i;
  }
  return out;
}

Outcome runEscape(const QString& input, bool unescapeText) {
  Outcome o;
  // Not trimmed, unlike run: white space is text worth escaping, so a single line feed is valid
  // input.
  if (input.isEmpty()) {
    o.error = QStringLiteral("请输入需要转义的文本。");
    o.resultLabel = QStringLiteral("输入为空");
    o.structureLabel = QStringLiteral("尚未处理");
    return o;
  }
  o.succeeded = true;
  o.toast = true;
  o.output = unescapeText ? unescape(input) : escape(input);
  o.resultLabel = unescapeText ? QStringLiteral("去转义完成") : QStringLiteral("转义完成");
  o.structureLabel = unescapeText ? QStringLiteral("JSON 转义序列已还原") : QStringLiteral("已转为 JSON 安全字符串");
  o.run = TextToolRun{unescapeText ? QStringLiteral("unescaped") : QStringLiteral("escaped"),
                      QStringLiteral("%1 个字符 · %2处理")
                          .arg(input.size())
                          .arg(unescapeText ? QStringLiteral("去转义") : QStringLiteral("转义"))};
  return o;
}

}  // namespace JsonTool
