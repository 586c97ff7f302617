#include "core/storage/json.h"

#include <cctype>
#include <charconv>
#include <system_error>
#include <unordered_map>
#include <vector>

QString prettyJson(const Json& value) {
  return QString::fromStdString(value.dump(2, ' ', false, Json::error_handler_t::replace));
}

QString compactJson(const Json& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace {

// Builds the document from the parser's events; each open object keeps an
// index of its keys beside the ordered map.
class OrderedDocumentBuilder {
 public:
  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
  bool number_float(Json::number_float_t value, const std::string&) { return put(Json(value)); }
  bool string(Json::string_t& value) { return put(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return put(Json(std::move(value))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(Json::string_t& value) {
    frames_.back().key = std::move(value);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  Json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Json* value;
    std::string key;
    std::unordered_map<std::string, std::size_t> index;
  };

  // The value's place: the root, the end of the open array, or the open
  // object's pending key.
  Json* place(Json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.value->is_array()) {
      frame.value->push_back(std::move(value));
      return &frame.value->back();
    }
    auto& entries = static_cast<Json::object_t::Container&>(frame.value->get_ref<Json::object_t&>());
    const auto found = frame.index.find(frame.key);
    if (found != frame.index.end()) {
      entries[found->second].second = std::move(value);
      return &entries[found->second].second;
    }
    entries.emplace_back(frame.key, std::move(value));
    frame.index.emplace(std::move(frame.key), entries.size() - 1);
    return &entries.back().second;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    frames_.push_back({place(std::move(container)), {}, {}});
    return true;
  }
  bool close() {
    frames_.pop_back();
    return true;
  }

  Json root_;
  std::vector<Frame> frames_;
  std::string error_;
};

}  // namespace

std::optional<Json> parseJsonText(const std::string& utf8, std::string* error) {
  OrderedDocumentBuilder builder;
  if (!Json::sax_parse(utf8, &builder)) {
    if (error) *error = builder.error();
    return std::nullopt;
  }
  return builder.take();
}

Json parseJson(const QString& text) {
  std::string error;
  std::optional<Json> parsed = parseJsonText(text.toStdString(), &error);
  if (!parsed) throw JsonParseError(error);
  return std::move(*parsed);
}

Json jsonTextList(const QStringList& list) {
  Json out = Json::array();
  for (const auto& s : list) out.push_back(s.toStdString());
  return out;
}

namespace {

// Whether a JSON number token overflows a double (as opposed to underflowing
// to zero, which the parser accepts).
bool overflowsDouble(const std::string& token) {
  double value = 0;
  const char* begin = token.data();
  const char* end = begin + token.size();
  if (*begin == '-') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc::result_out_of_range) return false;
  // Decimal magnitude of the number: position of its first significant digit
  // plus the exponent.
  const std::string body(begin, end);
  const size_t ePos = body.find_first_of("eE");
  const std::string mantissa = body.substr(0, ePos);
  long long exponent = 0;
  if (ePos != std::string::npos) {
    size_t i = ePos + 1;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
    for (; i < body.size() && exponent < 1000000; ++i) exponent = exponent * 10 + (body[i] - '0');
    if (negative) exponent = -exponent;
  }
  const size_t dot = mantissa.find('.');
  const std::string intPart = mantissa.substr(0, dot);
  const size_t firstNonZero = intPart.find_first_not_of('0');
  long long magnitude = 0;
  if (firstNonZero != std::string::npos) {
    magnitude = static_cast<long long>(intPart.size() - firstNonZero) - 1;
  } else {
    const std::string frac = dot == std::string::npos ? std::string() : mantissa.substr(dot + 1);
    const size_t nz = frac.find_first_not_of('0');
    if (nz == std::string::npos) return false;  // zero
    magnitude = -static_cast<long long>(nz) - 1;
  }
  return magnitude + exponent > 0;
}

}  // namespace

Json parseJsonNonFiniteAsNull(const QString& text) {
  const std::string in = text.toStdString();
  std::string out;
  out.reserve(in.size());
  bool inString = false;
  for (size_t i = 0; i < in.size();) {
    const char c = in[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < in.size()) {
        out += in[i + 1];
        i += 2;
        continue;
      }
      if (c == '"') inString = false;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = true;
      out += c;
      ++i;
      continue;
    }
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i + 1;
      while (j < in.size() && (std::isdigit(static_cast<unsigned char>(in[j])) || in[j] == '.' || in[j] == 'e' ||
                               in[j] == 'E' || in[j] == '+' || in[j] == '-')) {
        ++j;
      }
      const std::string token = in.substr(i, j - i);
      out += overflowsDouble(token) ? std::string("null") : token;
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  try {
    return Json::parse(out);
  } catch (const Json::exception& e) {
    throw JsonParseError(e.what());
  }
}

std::optional<std::vector<std::pair<std::size_t, std::size_t>>> jsonArrayElementSpans(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  const std::size_t n = text.size();
  std::size_t at = 0;
  while (at < n && isSpace(text[at])) ++at;
  if (at == n || text[at] != '[') return std::nullopt;
  ++at;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t start = std::string_view::npos;
  int depth = 0;
  bool closed = false;
  for (; at < n && !closed; ++at) {
    const char c = text[at];
    if (c == '"') {
      if (start == std::string_view::npos) start = at;
      // To the closing quote; a backslash takes the next byte with it.
      for (++at; at < n && text[at] != '"'; ++at) {
        if (text[at] == '\\') ++at;
      }
      if (at >= n) return std::nullopt;
      continue;
    }
    if (isSpace(c)) continue;
    if (depth == 0 && (c == ',' || c == ']')) {
      if (start == std::string_view::npos) {
        // "[]" is the empty list; any other element without text is not.
        if (c == ']' && spans.empty()) {
          closed = true;
          continue;
        }
        return std::nullopt;
      }
      std::size_t end = at;
      while (end > start && isSpace(text[end - 1])) --end;
      spans.emplace_back(start, end);
      start = std::string_view::npos;
      closed = c == ']';
      continue;
    }
    if (start == std::string_view::npos) start = at;
    if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (--depth < 0) return std::nullopt;
    }
  }
  if (!closed) return std::nullopt;
  while (at < n && isSpace(text[at])) ++at;
  if (at != n) return std::nullopt;
  return spans;
}
