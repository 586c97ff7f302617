#pragma once

// Reads a JSON object whose member values are all texts, booleans or null
// straight from its UTF-8 text, member by member, without building a
// document: the fast path of files made of many such records (the schedule's
// events). Only what is plainly valid JSON of that shape is read; for
// anything else (numbers, nested values, `\u` escapes, text that is not
// valid JSON) it says no, and the caller parses the text as usual, which
// reads it or names its fault. So a text it reads gives what the parsed
// document gives: the same members in the same order, with the same values.

#include <cstddef>
#include <string>
#include <string_view>

namespace plain_json {

enum class Kind { text, boolean, null };

// One member's value. `text` is valid only during the member call.
struct Value {
  Kind kind = Kind::null;
  std::string_view text;
  bool boolean = false;
};

namespace detail {

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline const char* skipSpace(const char* p, const char* end) {
  while (p != end && isSpace(*p)) ++p;
  return p;
}

// The length of the well-formed UTF-8 sequence (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF) starting at a byte >= 0x80,
// or 0 when there is none.
inline std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  const auto in = [](unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; };
  const std::size_t left = static_cast<std::size_t>(end - p);
  const unsigned char lead = p[0];
  if (in(lead, 0xC2, 0xDF)) return left >= 2 && in(p[1], 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3) return 0;
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return in(p[1], low, high) && in(p[2], 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return in(p[1], low, high) && in(p[2], 0x80, 0xBF) && in(p[3], 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// Reads a string from just after its opening quote. Its text is a view of
// the source when it holds no escape, else of `scratch`. Returns the
// position after the closing quote, or nullptr when the string is not
// plainly valid (a control character, a malformed UTF-8 sequence, an
// unknown escape) or uses a `\u` escape.
inline const char* readString(const char* p, const char* end, std::string& scratch, std::string_view& out) {
  const char* start = p;
  bool escaped = false;
  while (p != end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      if (escaped) {
        scratch.append(start, p);
        out = scratch;
      } else {
        out = std::string_view(start, static_cast<std::size_t>(p - start));
      }
      return p + 1;
    }
    if (c < 0x20) return nullptr;
    if (c < 0x80 && c != '\\') {
      ++p;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t length =
          utf8SequenceLength(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end));
      if (length == 0) return nullptr;
      p += length;
      continue;
    }
    // A backslash: what came before it goes to the scratch text, then the
    // character it stands for.
    if (!escaped) {
      scratch.clear();
      escaped = true;
    }
    scratch.append(start, p);
    if (++p == end) return nullptr;
    switch (*p) {
      case '"':
      case '\\':
      case '/':
        scratch.push_back(*p);
        break;
      case 'b':
        scratch.push_back('\b');
        break;
      case 'f':
        scratch.push_back('\f');
        break;
      case 'n':
        scratch.push_back('\n');
        break;
      case 'r':
        scratch.push_back('\r');
        break;
      case 't':
        scratch.push_back('\t');
        break;
      default:
        return nullptr;
    }
    start = ++p;
  }
  return nullptr;
}

inline bool startsWith(const char* p, const char* end, std::string_view word) {
  return static_cast<std::size_t>(end - p) >= word.size() && std::string_view(p, word.size()) == word;
}

}  // namespace detail

// Calls `member(std::string_view key, const Value& value)` for each member
// of the object `text` holds (white space around it allowed), in order, and
// returns true. Returns false when `text` is not such an object; `member`
// may have been called for the members before the point where that showed.
template <class Member>
bool readObject(std::string_view text, Member&& member) {
  using namespace detail;
  const char* p = text.data();
  const char* const end = p + text.size();
  std::string keyScratch;
  std::string valueScratch;
  p = skipSpace(p, end);
  if (p == end || *p != '{') return false;
  p = skipSpace(p + 1, end);
  if (p != end && *p == '}') {
    ++p;
  } else {
    for (;;) {
      if (p == end || *p != '"') return false;
      std::string_view key;
      p = readString(p + 1, end, keyScratch, key);
      if (!p) return false;
      p = skipSpace(p, end);
      if (p == end || *p != ':') return false;
      p = skipSpace(p + 1, end);
      if (p == end) return false;
      Value value;
      if (*p == '"') {
        value.kind = Kind::text;
        p = readString(p + 1, end, valueScratch, value.text);
        if (!p) return false;
      } else if (startsWith(p, end, "true")) {
        value.kind = Kind::boolean;
        value.boolean = true;
        p += 4;
      } else if (startsWith(p, end, "false")) {
        value.kind = Kind::boolean;
        p += 5;
      } else if (startsWith(p, end, "null")) {
        p += 4;
      } else {
        return false;
      }
      member(key, value);
      p = skipSpace(p, end);
      if (p == end) return false;
      if (*p == ',') {
        p = skipSpace(p + 1, end);
        continue;
      }
      if (*p != '}') return false;
      ++p;
      break;
    }
  }
  return skipSpace(p, end) == end;
}

}  // namespace plain_json
