#include "core/storage/json.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>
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

// Builds the document from the parser's events. An open object gathers its
// members aside and becomes one ordered map of exactly their number when it
// closes: growing the map member by member copies every member already in
// it (its keys are const, so the vector cannot move them), subtrees
// included. A key is looked up among the gathered ones by a linear search
// while they are few and through an index of them beyond that. The frames
// of each depth are kept for the next container at that depth, with the
// room they grew.
class OrderedDocumentBuilder {
 public:
  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
  bool number_float(Json::number_float_t value, const std::string&) { return put(Json(value)); }
  bool string(Json::string_t& value) { return put(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return put(Json(std::move(value))); }
  bool start_object(std::size_t) { return open(true); }
  bool key(Json::string_t& value) {
    Frame& frame = frames_[depth_ - 1];
    frame.slot = slotFor(frame, value);
    return true;
  }
  bool end_object() {
    Frame& frame = frames_[depth_ - 1];
    Json object(Json::value_t::object);
    auto& entries = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    entries.reserve(frame.members.size());
    for (auto& [key, value] : frame.members) entries.emplace_back(std::move(key), std::move(value));
    return close(std::move(object));
  }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() {
    Frame& frame = frames_[depth_ - 1];
    Json array(Json::value_t::array);
    auto& items = array.get_ref<Json::array_t&>();
    items.reserve(frame.items.size());
    std::move(frame.items.begin(), frame.items.end(), std::back_inserter(items));
    return close(std::move(array));
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  Json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  // Beyond this many members an object's keys are indexed.
  static constexpr std::size_t kLinearKeys = 64;

  struct Frame {
    bool object = false;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;
    std::unordered_map<std::string_view, std::size_t> index;
    // The member the next value goes to.
    std::size_t slot = 0;

    void reset(bool isObject) {
      object = isObject;
      items.clear();
      members.clear();
      index.clear();
    }
  };

  // A key given twice keeps its first place; its last value wins.
  static std::size_t slotFor(Frame& frame, Json::string_t& key) {
    auto& members = frame.members;
    if (members.size() < kLinearKeys) {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].first == key) return i;
      }
    } else {
      if (frame.index.empty()) {
        for (std::size_t i = 0; i < members.size(); ++i) frame.index.emplace(members[i].first, i);
      }
      if (const auto found = frame.index.find(key); found != frame.index.end()) return found->second;
    }
    const bool indexed = !frame.index.empty();
    // The index holds views of the keys: it is rebuilt when the members
    // move to a larger room.
    if (indexed && members.size() == members.capacity()) frame.index.clear();
    members.emplace_back(std::move(key), Json());
    if (!frame.index.empty()) frame.index.emplace(members.back().first, members.size() - 1);
    return members.size() - 1;
  }

  void place(Json value) {
    if (depth_ == 0) {
      root_ = std::move(value);
      return;
    }
    Frame& frame = frames_[depth_ - 1];
    if (frame.object) {
      frame.members[frame.slot].second = std::move(value);
    } else {
      frame.items.push_back(std::move(value));
    }
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(bool object) {
    if (depth_ == frames_.size()) frames_.emplace_back();
    frames_[depth_++].reset(object);
    return true;
  }
  bool close(Json container) {
    --depth_;
    place(std::move(container));
    return true;
  }

  Json root_;
  // Frames [0, depth_) are open; those above are kept for reuse.
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  std::string error_;
};

}  // namespace

std::optional<Json> parseJsonText(std::string_view utf8, std::string* error) {
  OrderedDocumentBuilder builder;
  if (!Json::sax_parse(utf8.begin(), utf8.end(), &builder)) {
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
      // To the closing quote: the next quote not escaped, i.e. not after an
      // odd number of backslashes inside the string.
      const std::size_t open = at;
      for (;;) {
        const void* quote = std::memchr(text.data() + at + 1, '"', n - at - 1);
        if (!quote) return std::nullopt;
        at = std::size_t(static_cast<const char*>(quote) - text.data());
        std::size_t backslashes = 0;
        while (at - backslashes - 1 > open && text[at - backslashes - 1] == '\\') ++backslashes;
        if (backslashes % 2 == 0) break;
      }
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
