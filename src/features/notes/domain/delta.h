#pragma once

// A rich-text document as a list of insert operations. Each operation inserts
// either a text or an embed (a JSON object such as {"image": path}) and may
// carry attributes. Line attributes ("header", "list", ...) sit on the "\n"
// that ends the line; inline attributes on the text itself.
//
// Offsets and lengths count UTF-16 code units of the texts, each embed
// counting one; the length of a document includes its final "\n". Appending
// an insert merges it into the previous one when both are texts with equal
// attributes, so a document read back from anywhere has one canonical form.

#include <QString>
#include <optional>
#include <vector>

#include "core/storage/json.h"

namespace delta {

struct Op {
  // Exactly one of the two is used: `embed` is an object for an embed,
  // null for a text insert.
  QString text;
  Json embed;
  Json attributes;  // an object without null members, or null for none

  bool isEmbed() const { return !embed.is_null(); }
  int length() const { return isEmbed() ? 1 : static_cast<int>(text.size()); }
  // {"insert": ..., "attributes": ...}; no "attributes" key when there are none.
  Json toJson() const;
};

// Attributes in canonical form: null members dropped, an empty map as null.
Json cleanAttributes(const Json& attributes);
bool sameAttributes(const Json& a, const Json& b);

class Delta {
 public:
  Delta() = default;

  // Parses a list of operation maps. Fails (nullopt) on what a document
  // cannot hold: a non-list, an element that is not a map, an operation
  // without a text or object "insert" (retain and delete included), an empty
  // embed object, or attributes that are not a map. Empty texts are skipped.
  static std::optional<Delta> fromJson(const Json& ops);

  void insert(const QString& text, const Json& attributes = Json());
  void insertEmbed(const Json& embed, const Json& attributes = Json());
  // Appends one operation with the merge rule above.
  void push(Op op);
  // Appends every operation of `other`; only the seam can merge.
  void append(const Delta& other);

  const std::vector<Op>& ops() const { return ops_; }
  bool isEmpty() const { return ops_.empty(); }
  int length() const;
  // True when the last operation is a text ending in "\n".
  bool endsWithNewline() const;
  // The list of operation maps.
  Json toJson() const;

  // A new delta with `embed` inserted at `offset` (0..length()).
  Delta withEmbedInserted(int offset, const Json& embed, const Json& attributes = Json()) const;
  // A new delta without the `count` characters from `offset`.
  Delta withRangeDeleted(int offset, int count) const;
  // The single operation covering the character at `offset`, cut to it.
  std::optional<Op> characterAt(int offset) const;

 private:
  std::vector<Op> ops_;
};

}  // namespace delta
