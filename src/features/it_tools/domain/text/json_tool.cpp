#include "features/it_tools/domain/text/json_tool.h"

#include <string>

namespace JsonTool {

namespace {

// nlohmann's messages start with "[json.exception.parse_error.101] ".
QString readerMessage(const std::string& what) {
  std::string text = what;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  return QString::fromStdString(text);
}

// The deepest nesting of arrays and objects, strings skipped; stops
// counting once past the limit.
int nestingDepth(const std::string& text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > kMaxDepth) return deepest;
    } else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

}  // namespace

Json parse(const QString& text) {
  const std::string utf8 = text.toStdString();
  if (nestingDepth(utf8) > kMaxDepth) {
    throw TextToolError(QStringLiteral("JSON 嵌套超过 %1 层，无法处理。").arg(kMaxDepth));
  }
  try {
    return Json::parse(utf8);
  } catch (const Json::exception& e) {
    throw TextToolError(readerMessage(e.what()));
  }
}

QString describeStructure(const Json& value) {
  if (value.is_object()) return QStringLiteral("对象 / %1 个键").arg(value.size());
  if (value.is_array()) return QStringLiteral("数组 / %1 项").arg(value.size());
  if (value.is_string()) {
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
  Json value;
  try {
    value = parse(input.trimmed());
  } catch (const TextToolError& e) {
    o.error = e.text();
    o.resultLabel = QStringLiteral("JSON 无效");
    o.structureLabel = QStringLiteral("请修正语法后重试");
    return o;
  }
  const bool minify = action == Action::Minify;
  const QString structure = describeStructure(value);
  o.succeeded = true;
  o.output = minify ? compact(value) : pretty(value);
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
  o.run->detail = structure + QStringLiteral(" · ") + (minify ? QStringLiteral("compact") : QStringLiteral("pretty")) +
                  QStringLiteral(" output");
  return o;
}

QString escape(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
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
        continue;
    }
    ++i;
  }
  return out;
}

Outcome runEscape(const QString& input, bool unescapeText) {
  Outcome o;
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
