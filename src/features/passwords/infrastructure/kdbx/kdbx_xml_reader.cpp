/*
 * Steps through a UTF-8 XML document held in memory and hands out one token at a time, building no
 * tree. readNext drives it: markup goes to readMarkup, and text is checked by scanText, which
 * decodes into a separate string only where the text differs from the raw bytes. A stack of open
 * names pairs the tags, and the first failed check sets an error that later calls keep reporting.
 * Names and unchanged texts are views into the caller's buffer, which must outlive them.
 */
#include "features/passwords/infrastructure/kdbx/kdbx_xml_reader.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kdbx {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes from 0x80 up count as name characters, so a letter of several UTF-8 bytes passes byte by
// byte.
bool isNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(unsigned char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Leaves out the surrogates 0xD800 to 0xDFFF as well as 0xFFFE and 0xFFFF, which may not appear in
// XML even as references.
bool isXmlChar(std::uint32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Expects a code point that has already been checked. 0x20AC takes the three-byte branch and gives
// E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The code point of the reference `name` (between '&' and ';').
std::optional<std::uint32_t> entityValue(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  // Eight digits are enough for any code point and cannot overflow 32 bits: the largest hex value
  // is 0xFFFFFFFF.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t cp = 0;
  for (const char c : digits) {
    std::uint32_t d = 0;
    if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
    else return std::nullopt;
    // For "#x41" this runs 0 * 16 + 4 = 4, then 4 * 16 + 1 = 65, the letter A.
    cp = cp * (hex ? 16 : 10) + d;
  }
  if (!isXmlChar(cp)) return std::nullopt;
  return cp;
}

bool startsWith(const char* p, const char* end, std::string_view s) {
  // The length test comes first, so the comparison cannot read past the end.
  return static_cast<std::size_t>(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// Jumps between occurrences of the first character of `s`, which therefore must not be empty.
// Gives null when there is no full match.
const char* find(const char* p, const char* end, std::string_view s) {
  while (p < end) {
    const auto* hit = static_cast<const char*>(std::memchr(p, s[0], static_cast<std::size_t>(end - p)));
    if (!hit) return nullptr;
    if (startsWith(hit, end, s)) return hit;
    p = hit + 1;
  }
  return nullptr;
}

}  // namespace

XmlPullReader::XmlPullReader(const char* data, std::size_t size) : begin_(data), cur_(data), end_(data + size) {
  if (startsWith(cur_, end_, "\xEF\xBB\xBF")) cur_ += 3;
  // The document starts after a byte order mark, so an XML declaration right behind the mark still
  // counts as being at the start.
  begin_ = cur_;
}

XmlPullReader::~XmlPullReader() {
  // Decoded texts may hold entry fields.
  if (text_.capacity() > 0) OPENSSL_cleanse(text_.data(), text_.capacity());
  for (auto& a : attributes_) {
    if (a.decoded.capacity() > 0) OPENSSL_cleanse(a.decoded.data(), a.decoded.capacity());
  }
}

// The error stays: from here on readNext returns Invalid without moving.
XmlPullReader::Token XmlPullReader::fail() {
  error_ = true;
  token_ = Token::Invalid;
  return token_;
}

// Works in two ways: with `out` null it only checks the text and notes in textNeedsCopy_ whether
// decoding would change it; with a string it appends the decoded text. The caller sets
// textIsCdata_ and clears textNeedsCopy_ beforehand.
bool XmlPullReader::scanText(const char* from, const char* to, std::string* out, bool attribute) {
  // Start of the bytes not yet copied. Unchanged stretches are appended in one piece when
  // something has to be replaced.
  const char* run = from;
  const auto flush = [&](const char* upto) {
    if (out) out->append(run, static_cast<std::size_t>(upto - run));
  };
  const char* p = from;
  while (p < to) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c < 0x80 && c != '&') {
      ++p;
      continue;
    }
    if (c == '&') {
      // References have no meaning in CDATA, so '&' stays as it is.
      if (textIsCdata_) {
        ++p;
        continue;
      }
      // Limits the search for ';' to 12 bytes. The longest accepted form, "#x" with eight digits
      // and the semicolon, takes 11.
      const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(to - p - 1), 12);
      const auto* semi = static_cast<const char*>(std::memchr(p + 1, ';', room));
      if (!semi) return false;
      const auto cp = entityValue(std::string_view(p + 1, static_cast<std::size_t>(semi - p - 1)));
      if (!cp) return false;
      textNeedsCopy_ = true;
      flush(p);
      if (out) appendUtf8(*out, *cp);
      p = semi + 1;
      run = p;
      continue;
    }
    if (c == '\t' || c == '\n') {
      if (attribute) {
        textNeedsCopy_ = true;
        flush(p);
        if (out) out->push_back(' ');
        run = p + 1;
      }
      ++p;
      continue;
    }
    if (c == '\r') {
      // A line end "\r\n" or a lone "\r" reads as "\n" (a space in an
      // attribute).
      textNeedsCopy_ = true;
      flush(p);
      if (out) out->push_back(attribute ? ' ' : '\n');
      ++p;
      // Takes the second half of a CR LF pair, so "a", CR, LF, "b" yields one line feed and not
      // two.
      if (p < to && *p == '\n') ++p;
      run = p;
      continue;
    }
    if (c < 0x20) return false;
    int len = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      // 0xC0 and 0xC1 could only start overlong forms of ASCII characters.
      if (c < 0xC2) return false;
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its bytes are read.
    if (to - p < len) return false;
    for (int i = 1; i < len; ++i) {
      const auto b = static_cast<unsigned char>(p[i]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, surrogates, 0xFFFE and 0xFFFF. Two-byte forms need no such test,
    // since a lead byte from 0xC2 up gives at least 0x80.
    if (len == 3 && (cp < 0x800 || !isXmlChar(cp))) return false;
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
    p += len;
  }
  flush(to);
  return true;
}

// Leaves the position just behind the name, or unmoved when no name starts here.
bool XmlPullReader::readName(std::string_view& out) {
  const char* start = cur_;
  if (cur_ == end_ || !isNameStart(static_cast<unsigned char>(*cur_))) return false;
  ++cur_;
  while (cur_ < end_ && isNameChar(static_cast<unsigned char>(*cur_))) ++cur_;
  out = std::string_view(start, static_cast<std::size_t>(cur_ - start));
  return true;
}

// Reads up to and including the closing '>' or '/>'. The old attributes are dropped first, so
// views from attribute() end with the next start tag.
bool XmlPullReader::readAttributes(bool& selfClosing) {
  attributes_.clear();
  for (;;) {
    const char* before = cur_;
    while (cur_ < end_ && isSpace(*cur_)) ++cur_;
    if (cur_ == end_) return false;
    if (*cur_ == '>') {
      ++cur_;
      selfClosing = false;
      return true;
    }
    if (*cur_ == '/') {
      if (end_ - cur_ < 2 || cur_[1] != '>') return false;
      cur_ += 2;
      selfClosing = true;
      return true;
    }
    if (cur_ == before) return false;  // attributes are set apart by white space
    Attribute a;
    if (!readName(a.name)) return false;
    while (cur_ < end_ && isSpace(*cur_)) ++cur_;
    if (cur_ == end_ || *cur_ != '=') return false;
    ++cur_;
    while (cur_ < end_ && isSpace(*cur_)) ++cur_;
    if (cur_ == end_ || (*cur_ != '"' && *cur_ != '\'')) return false;
    const char quote = *cur_++;
    const auto* close = static_cast<const char*>(std::memchr(cur_, quote, static_cast<std::size_t>(end_ - cur_)));
    if (!close) return false;
    a.value = std::string_view(cur_, static_cast<std::size_t>(close - cur_));
    cur_ = close + 1;
    // Tested on the raw value: a literal '<' is refused, while the reference for it passes.
    if (a.value.find('<') != std::string_view::npos) return false;
    for (const auto& other : attributes_) {
      if (other.name == a.name) return false;
    }
    textIsCdata_ = false;
    textNeedsCopy_ = false;
    // The first scan checks without allocating; only a value that decoding would change is scanned
    // again into its own string.
    if (!scanText(a.value.data(), a.value.data() + a.value.size(), nullptr, true)) return false;
    if (textNeedsCopy_) {
      scanText(a.value.data(), a.value.data() + a.value.size(), &a.decoded, true);
      a.isDecoded = true;
    }
    // The attribute keeps a flag and not a view of `decoded`, because moving a short string can
    // move its characters too. attribute() makes the view on request.
    attributes_.push_back(std::move(a));
  }
}

bool XmlPullReader::readXmlDeclaration(std::string_view body) {
  // Only UTF-8 documents: what the format writes.
  const auto at = body.find("encoding");
  // Without a named encoding the document is taken as UTF-8, the XML default.
  if (at == std::string_view::npos) return true;
  auto rest = body.substr(at + 8);
  while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
  if (rest.empty() || rest.front() != '=') return false;
  rest.remove_prefix(1);
  while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
  if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return false;
  const char quote = rest.front();
  rest.remove_prefix(1);
  const auto close = rest.find(quote);
  if (close == std::string_view::npos) return false;
  std::string value(rest.substr(0, close));
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value == "utf-8" || value == "utf8";
}

// The end tag must match the innermost open element byte for byte, so crossed tags fail here.
bool XmlPullReader::popEnd(std::string_view endName) {
  if (open_.empty() || open_.back() != endName) return false;
  open_.pop_back();
  return true;
}

// At '<': a tag, a text section, or something passed over (nullopt).
std::optional<XmlPullReader::Token> XmlPullReader::readMarkup() {
  if (startsWith(cur_, end_, "<!--")) {
    // The search starts behind the opener, so its own dashes cannot count as part of the end.
    const char* close = find(cur_ + 4, end_, "-->");
    if (!close) return fail();
    cur_ = close + 3;
    return std::nullopt;
  }
  if (startsWith(cur_, end_, "<![CDATA[")) {
    // Character data is allowed only inside the root element.
    if (open_.empty()) return fail();
    const char* from = cur_ + 9;
    const char* close = find(from, end_, "]]>");
    if (!close) return fail();
    cur_ = close + 3;
    textFrom_ = from;
    textTo_ = close;
    textIsCdata_ = true;
    textNeedsCopy_ = false;
    if (!scanText(from, close, nullptr, false)) return fail();
    return token_ = Token::Characters;
  }
  // The document type is passed over and its declarations are not taken in, so only the five
  // built-in names and numeric references resolve. It has to come before the root.
  if (startsWith(cur_, end_, "<!DOCTYPE")) {
    if (sawRoot_) return fail();
    int depth = 0;
    char quote = 0;
    for (const char* p = cur_ + 9; p < end_; ++p) {
      if (quote) {
        if (*p == quote) quote = 0;
      } else if (*p == '"' || *p == '\'') {
        quote = *p;
      } else if (*p == '[') {
        ++depth;
      } else if (*p == ']') {
        // A '>' inside quotes or square brackets does not end the declaration.
        --depth;
      } else if (*p == '>' && depth <= 0) {
        cur_ = p + 1;
        return std::nullopt;
      }
    }
    return fail();
  }
  if (startsWith(cur_, end_, "<!")) return fail();
  if (startsWith(cur_, end_, "<?")) {
    const char* start = cur_;
    cur_ += 2;
    std::string_view target;
    if (!readName(target)) return fail();
    const char* close = find(cur_, end_, "?>");
    if (!close) return fail();
    const std::string_view body(cur_, static_cast<std::size_t>(close - cur_));
    cur_ = close + 2;
    // The name is compared without regard to case, so "XML" is caught too; it then fails, because
    // only lower-case "xml" at the very start is accepted.
    if (target.size() == 3 && std::tolower(static_cast<unsigned char>(target[0])) == 'x' &&
        std::tolower(static_cast<unsigned char>(target[1])) == 'm' &&
        std::tolower(static_cast<unsigned char>(target[2])) == 'l') {
      if (start != begin_ || target != "xml" || !readXmlDeclaration(body)) return fail();
    }
    return std::nullopt;
  }
  if (startsWith(cur_, end_, "</")) {
    cur_ += 2;
    std::string_view endName;
    if (!readName(endName)) return fail();
    while (cur_ < end_ && isSpace(*cur_)) ++cur_;
    if (cur_ == end_ || *cur_ != '>') return fail();
    ++cur_;
    if (!popEnd(endName)) return fail();
    name_ = endName;
    return token_ = Token::EndElement;
  }
  ++cur_;
  std::string_view startName;
  if (!readName(startName)) return fail();
  if (open_.empty() && sawRoot_) return fail();  // a second root
  bool selfClosing = false;
  if (!readAttributes(selfClosing)) return fail();
  sawRoot_ = true;
  open_.push_back(startName);
  name_ = startName;
  // A self-closing tag counts as open for now; the next readNext call delivers its end without
  // reading on.
  pendingEnd_ = selfClosing;
  return token_ = Token::StartElement;
}

XmlPullReader::Token XmlPullReader::readNext() {
  if (error_) return Token::Invalid;
  if (token_ == Token::EndDocument) return token_;
  if (pendingEnd_) {
    // name_ still holds the name from the start tag, so the end token carries the right one.
    pendingEnd_ = false;
    open_.pop_back();
    return token_ = Token::EndElement;
  }
  for (;;) {
    if (cur_ == end_) {
      // The input may end only after a root was seen and every element was closed; an empty
      // document fails.
      if (!open_.empty() || !sawRoot_) return fail();
      return token_ = Token::EndDocument;
    }
    if (*cur_ != '<') {
      const char* from = cur_;
      const auto* lt = static_cast<const char*>(std::memchr(cur_, '<', static_cast<std::size_t>(end_ - cur_)));
      // Text runs to the next '<' or to the end of the input.
      cur_ = lt ? lt : end_;
      if (open_.empty()) {
        // Outside the root only white space.
        for (const char* p = from; p < cur_; ++p) {
          if (!isSpace(*p)) return fail();
        }
        continue;
      }
      textFrom_ = from;
      textTo_ = cur_;
      textIsCdata_ = false;
      textNeedsCopy_ = false;
      if (!scanText(from, cur_, nullptr, false)) return fail();
      return token_ = Token::Characters;
    }
    // An empty result means a comment, instruction or document type was passed over, so the loop
    // reads on.
    if (const auto token = readMarkup()) return *token;
    if (error_) return Token::Invalid;
  }
}

// Moves to the next child and skips text between elements. False means the parent ended, the
// document ended or an error occurred. Each child must be read to its end before the next call, or
// the call goes down into that child.
bool XmlPullReader::readNextStartElement() {
  for (;;) {
    const Token t = readNext();
    if (t == Token::StartElement) return true;
    if (t != Token::Characters) return false;
  }
}

// Collects the text of the current element and stops on its end tag. A single unchanged piece is
// returned as a view of the input; otherwise the result lies in text_ and holds until a later call
// builds text there.
std::string_view XmlPullReader::readElementText(TextMode mode) {
  if (token_ != Token::StartElement) return {};
  std::string_view direct;
  bool copied = false;
  for (;;) {
    const Token t = readNext();
    if (t == Token::Characters) {
      const std::string_view piece(textFrom_, static_cast<std::size_t>(textTo_ - textFrom_));
      if (!copied && direct.empty() && !textNeedsCopy_) {
        direct = piece;
        continue;
      }
      if (!copied) {
        // A second piece, or one that needs decoding, forces the copy. "ab", a comment and "cd"
        // arrive as two pieces: "ab" is copied here and "cd" is appended. An empty `direct` clears
        // the text of an earlier call.
        text_.assign(direct);
        copied = true;
      }
      if (textNeedsCopy_) {
        scanText(textFrom_, textTo_, &text_, false);
      } else {
        text_.append(piece);
      }
      continue;
    }
    if (t == Token::EndElement) return copied ? std::string_view(text_) : direct;
    if (t != Token::StartElement || mode == TextMode::ErrorOnChildElements) {
      fail();
      return {};
    }
    // A child element and all inside it are passed over.
    for (int depth = 1; depth > 0;) {
      const Token inner = readNext();
      if (inner == Token::StartElement) ++depth;
      else if (inner == Token::EndElement) --depth;
      else if (inner != Token::Characters) return {};
    }
  }
}

// Gives the decoded value where one was needed and the raw view otherwise. A missing attribute
// gives nullopt, which keeps it apart from an empty one.
std::optional<std::string_view> XmlPullReader::attribute(std::string_view name) const {
  for (const auto& a : attributes_) {
    if (a.name == name) return a.isDecoded ? std::string_view(a.decoded) : a.value;
  }
  return std::nullopt;
}

}  // namespace kdbx
