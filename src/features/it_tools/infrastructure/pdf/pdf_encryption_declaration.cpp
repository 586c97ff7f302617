/*
 * Decides whether a PDF declares encryption by looking for an `/Encrypt` key in its
 * cross-reference dictionaries, without decoding streams. The file is mapped, then `followChain`
 * starts at the last `startxref` and walks back through `/Prev`, reading each section with
 * `sectionAt`. If that gives no answer, `scanEverySection` searches the whole file for trailers
 * and cross-reference stream objects. Both ways use `Reader`, a cursor that skips objects without
 * building them and notes a few keys in `TopDictionary`. Readers point into the mapping, so they
 * must be done before it is released.
 */
#include "features/it_tools/infrastructure/pdf/pdf_encryption_declaration.h"

#include <QByteArrayView>
#include <QFile>
#include <cstring>
#include <optional>
#include <set>

namespace {

// PDF counts the zero byte as white space too.
bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool isDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

// An empty `prev` means that no earlier section is named, which ends the chain.
struct TopDictionary {
  bool encrypt = false;
  bool xrefType = false;
  std::optional<qint64> prev;
};

// A reader of PDF objects over the mapped bytes, bounded by the file and by
// nesting depth.
class Reader {
 public:
  Reader(const char* data, qint64 size, qint64 pos) : data_(data), size_(size), pos_(pos) {}

  qint64 pos() const { return pos_; }

  void skipWhite() {
    while (pos_ < size_) {
      const char c = data_[pos_];
      if (isWhite(c)) {
        ++pos_;
      } else if (c == '%') {
        while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  // The length is checked first so that the comparison cannot read past the mapping.
  bool startsWith(const char* text) const {
    const qint64 n = static_cast<qint64>(std::strlen(text));
    return pos_ + n <= size_ && std::memcmp(data_ + pos_, text, static_cast<size_t>(n)) == 0;
  }

  QByteArray token() {
    const qint64 start = pos_;
    while (pos_ < size_ && !isWhite(data_[pos_]) && !isDelimiter(data_[pos_])) ++pos_;
    return QByteArray(data_ + start, pos_ - start);
  }

  QByteArray name() {  // at '/'
    ++pos_;
    return QByteArrayLiteral("/") + token();
  }

  // Moves past the token even when it is not a number; a caller that wants another reading must
  // restore the position.
  std::optional<qint64> integer() {
    skipWhite();
    const QByteArray text = token();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
  }

  // Skips one object; false on malformed or truncated input.
  bool skipObject(int depth = 0) {
    // Arrays and dictionaries recurse, so the limit keeps deeply nested input from exhausting the
    // stack.
    if (depth > 64) return false;
    skipWhite();
    if (pos_ >= size_) return false;
    const char c = data_[pos_];
    // Tested before the single `<`, or a dictionary would be taken for a hex string ending at the
    // first `>`.
    if (startsWith("<<")) return skipDictionary(depth, nullptr);
    if (c == '<') {
      const void* end = std::memchr(data_ + pos_, '>', static_cast<size_t>(size_ - pos_));
      if (end == nullptr) return false;
      pos_ = static_cast<const char*>(end) - data_ + 1;
      return true;
    }
    if (c == '(') return skipLiteralString();
    if (c == '[') {
      ++pos_;
      for (;;) {
        skipWhite();
        if (pos_ >= size_) return false;
        if (data_[pos_] == ']') {
          ++pos_;
          return true;
        }
        if (!skipObject(depth + 1)) return false;
      }
    }
    if (c == '/') {
      name();
      return true;
    }
    // These cannot begin an object. What remains is a number or a keyword, whose token has at
    // least one character, so the calling loops always advance.
    if (c == ')' || c == '>' || c == ']' || c == '{' || c == '}') return false;
    return !token().isEmpty();
  }

  // At "<<": reads the dictionary, noting the keys of its top level.
  bool skipDictionary(int depth, TopDictionary* top) {
    pos_ += 2;
    for (;;) {
      skipWhite();
      if (pos_ >= size_) return false;
      if (startsWith(">>")) {
        pos_ += 2;
        return true;
      }
      if (data_[pos_] != '/') {
        // The "0 R" of a reference value, or junk: one object at a time.
        if (!skipObject(depth + 1)) return false;
        continue;
      }
      const QByteArray key = name();
      // The key alone decides. For `/Encrypt 5 0 R` the skip below takes the 5, and the next
      // rounds take 0 and R.
      if (top != nullptr && key == "/Encrypt") top->encrypt = true;
      if (top != nullptr && key == "/Prev") {
        const qint64 before = pos_;
        if (const auto value = integer()) {
          top->prev = *value;
          continue;
        }
        // Back to the start of the value, so that it is skipped as whatever object it is.
        pos_ = before;
      }
      if (top != nullptr && key == "/Type") {
        skipWhite();
        if (pos_ < size_ && data_[pos_] == '/') {
          top->xrefType = name() == "/XRef";
          continue;
        }
      }
      if (!skipObject(depth + 1)) return false;
    }
  }

  std::optional<TopDictionary> topDictionary() {
    skipWhite();
    if (!startsWith("<<")) return std::nullopt;
    TopDictionary top;
    if (!skipDictionary(0, &top)) return std::nullopt;
    return top;
  }

 private:
  bool skipLiteralString() {
    ++pos_;
    // Parentheses may nest: in `(a(b)c)` the count goes 1, 2, 1, 0 and only the last one closes. A
    // backslash hides the next character, so `\)` does not count.
    int nesting = 1;
    while (pos_ < size_) {
      const char c = data_[pos_++];
      if (c == '\\') {
        ++pos_;
      } else if (c == '(') {
        ++nesting;
      } else if (c == ')' && --nesting == 0) {
        return true;
      }
    }
    return false;
  }

  const char* data_;
  qint64 size_;
  qint64 pos_;
};

qint64 lastIndexOf(const char* data, qint64 size, QByteArrayView needle, qint64 from) {
  return QByteArrayView(data, size).lastIndexOf(needle, from);
}

// The dictionary of the cross-reference section at `offset`: the trailer of
// a classic table or the dictionary of a cross-reference stream object.
std::optional<TopDictionary> sectionAt(const char* data, qint64 size, qint64 offset) {
  if (offset < 0 || offset >= size) return std::nullopt;
  Reader reader(data, size, offset);
  reader.skipWhite();
  if (reader.startsWith("xref")) {
    const qint64 trailer = QByteArrayView(data, size).indexOf(QByteArrayView("trailer"), reader.pos());
    if (trailer < 0) return std::nullopt;
    // 7 is the length of "trailer".
    Reader dictionary(data, size, trailer + 7);
    return dictionary.topDictionary();
  }
  // A stream section opens like `12 0 obj`: object number, generation, keyword.
  if (!reader.integer() || !reader.integer()) return std::nullopt;
  reader.skipWhite();
  if (!reader.startsWith("obj")) return std::nullopt;
  Reader dictionary(data, size, reader.pos() + 3);
  auto top = dictionary.topDictionary();
  // An object of another type means that the offset does not lead to a section; refusing it lets
  // the full scan decide.
  if (!top || !top->xrefType) return std::nullopt;
  return top;
}

std::optional<bool> followChain(const char* data, qint64 size) {
  const qint64 startxref = lastIndexOf(data, size, "startxref", size - 1);
  if (startxref < 0) return std::nullopt;
  Reader reader(data, size, startxref + 9);
  std::optional<qint64> offset = reader.integer();
  std::set<qint64> seen;
  while (offset) {
    // An offset seen before means a loop in the chain, which would otherwise never end.
    if (!seen.insert(*offset).second || seen.size() > 10000) return std::nullopt;
    const auto section = sectionAt(data, size, *offset);
    if (!section) return std::nullopt;
    // One section with the key is enough, so older ones are not read.
    if (section->encrypt) return true;
    offset = section->prev;
  }
  return false;
}

bool scanEverySection(const char* data, qint64 size) {
  const QByteArrayView all(data, size);
  for (qint64 at = all.indexOf(QByteArrayView("trailer")); at >= 0; at = all.indexOf(QByteArrayView("trailer"), at + 7)) {
    Reader reader(data, size, at + 7);
    if (const auto top = reader.topDictionary(); top && top->encrypt) return true;
  }
  // This also finds the end of `endobj`, where normally no `<<` follows. Requiring `/XRef` keeps
  // an `/Encrypt` key in an ordinary object from counting.
  for (qint64 at = all.indexOf(QByteArrayView("obj")); at >= 0; at = all.indexOf(QByteArrayView("obj"), at + 3)) {
    Reader reader(data, size, at + 3);
    reader.skipWhite();
    if (!reader.startsWith("<<")) continue;
    if (const auto top = reader.topDictionary(); top && top->xrefType && top->encrypt) return true;
  }
  return false;
}

}  // namespace

// False also covers a file that cannot be opened or mapped, or is empty.
bool pdfDeclaresEncryption(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() <= 0) return false;
  const qint64 size = file.size();
  const uchar* mapped = file.map(0, size);
  if (mapped == nullptr) return false;
  const char* data = reinterpret_cast<const char*>(mapped);
  bool encrypted = false;
  // Tests whether there is an answer, not what it is: a chain that ends in false is final and
  // skips the scan.
  if (const auto chained = followChain(data, size)) {
    encrypted = *chained;
  } else {
    encrypted = scanEverySection(data, size);
  }
  file.unmap(const_cast<uchar*>(mapped));
  return encrypted;
}
