#pragma once

// JSON conventions of every stored file: nlohmann's ordered_json keeps keys in
// insertion order; `prettyJson` is the one pretty form (two-space indent, one
// member per line, no trailing newline, whole reals as "1.0", non-ASCII kept
// as UTF-8). `compactJson` serves diagnostics lines.

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using Json = nlohmann::ordered_json;

QString prettyJson(const Json& value);
QString compactJson(const Json& value);

// Parses UTF-8 JSON text; throws JsonParseError on malformed input.
Json parseJson(const QString& text);

// Parses UTF-8 JSON text in time linear in its size; nothing when it is
// malformed. The ordered map's own insertion looks each key up by a linear
// search, so Json::parse of an object with 100,000 keys takes minutes, and
// copies the members it holds each time it grows; this gathers an object's
// members (indexing the keys of a large one) and makes its map once. A key
// given twice keeps its first place and its last value, as Json::parse
// does. The faster parse for any text.
std::optional<Json> parseJsonText(std::string_view utf8, std::string* error = nullptr);

// Where the elements of a JSON text that is one array (white space around
// it allowed) lie, as [begin, end) byte offsets: found by following strings
// and nesting only, without parsing, so that the elements can be parsed
// apart (and side by side). Nothing when the text is not shaped as one
// array (a missing bracket, an empty element, an unterminated string); an
// element's own faults show only when it is parsed.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> jsonArrayElementSpans(std::string_view text);

// Like parseJson, but a number beyond the double range (1e400), which the
// parser would reject and so fail the whole file, reads as null: the field's
// reader then takes its default.
Json parseJsonNonFiniteAsNull(const QString& text);

class JsonParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stored value of the wrong type (a number where text belongs). Strict
// readers let it propagate; lenient readers catch it and fall back.
class JsonTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// Json string value of a QString.
inline Json jsonText(const QString& s) { return Json(s.toStdString()); }
Json jsonTextList(const QStringList& list);
