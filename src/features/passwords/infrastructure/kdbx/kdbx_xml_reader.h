#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kdbx {

// A pull reader of the vault's inner XML document, read in place from the
// decrypted UTF-8 bytes (no copy, no conversion of the whole document).
// It checks well-formedness as a general XML reader does (one root, names,
// quoted attributes without duplicates, end tags matching, the predefined
// and numeric entities, XML characters, valid UTF-8) and reports any fault
// through hasError(). A document type declaration is skipped; its entities
// are not expanded. Names, attribute values and texts are views valid until
// the next call that moves the reader.
class XmlPullReader {
 public:
  enum class Token { StartElement, EndElement, Characters, EndDocument, Invalid };
  enum class TextMode { ErrorOnChildElements, SkipChildElements };

  XmlPullReader(const char* data, std::size_t size);
  ~XmlPullReader();
  XmlPullReader(const XmlPullReader&) = delete;
  XmlPullReader& operator=(const XmlPullReader&) = delete;

  // The next start element, end element or text (comments and processing
  // instructions are passed over).
  Token readNext();
  // Moves to the next start element inside the current element: true there,
  // false at the current element's end (or on an error).
  bool readNextStartElement();
  // Reads to the end of the current start element and returns its text (the
  // reader then stands on its end element). A child element is an error, or
  // is skipped with SkipChildElements.
  std::string_view readElementText(TextMode mode = TextMode::ErrorOnChildElements);

  bool atEnd() const { return token_ == Token::EndDocument || error_; }
  bool hasError() const { return error_; }
  // The current start or end element's name.
  std::string_view name() const { return name_; }
  // The current start element's attribute value, entities decoded.
  std::optional<std::string_view> attribute(std::string_view name) const;

 private:
  struct Attribute {
    std::string_view name;
    std::string_view value;
    std::string decoded;
    bool isDecoded = false;
  };

  Token fail();
  std::optional<Token> readMarkup();
  bool readName(std::string_view& out);
  bool readAttributes(bool& selfClosing);
  bool readXmlDeclaration(std::string_view body);
  // Checks the characters of [from, to) and, when `out`, appends them with
  // entities decoded and line ends normalized. `attribute`: white space
  // becomes a space. False on a fault.
  bool scanText(const char* from, const char* to, std::string* out, bool attribute);
  bool popEnd(std::string_view endName);

  const char* begin_;
  const char* cur_;
  const char* end_;
  Token token_ = Token::Invalid;
  bool error_ = false;
  bool sawRoot_ = false;
  bool pendingEnd_ = false;
  std::string_view name_;
  // The last text read: its span, whether it is a CDATA section, and
  // whether entities or line ends make it differ from its bytes.
  const char* textFrom_ = nullptr;
  const char* textTo_ = nullptr;
  bool textIsCdata_ = false;
  bool textNeedsCopy_ = false;
  std::vector<std::string_view> open_;
  std::vector<Attribute> attributes_;
  std::string text_;
};

}  // namespace kdbx
