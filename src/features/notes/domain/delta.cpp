/*
 * Builds, cuts and compares rich-text documents held as a list of insert operations. Text and
 * embeds enter through push, which cleans the attributes and merges equal neighbours; parsing,
 * insertion and deletion rebuild their result through it, so their output is merged too. append is
 * the shortcut: it sends one operation through push and copies the rest, relying on the other
 * document being merged already. The editing methods return a new document and leave their own as
 * it was.
 */
#include "features/notes/domain/delta.h"

namespace delta {

namespace {

// Value equality that ignores the member order of maps.
bool sameValue(const Json& a, const Json& b) {
  if (a.is_object() && b.is_object()) {
    // With equal sizes, finding every member of a in b is enough: b has no room for a further one.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !sameValue(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!sameValue(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace

// Nulls are looked for on the top level alone: {"bold": null} comes out as null, {"bold": true,
// "link": null} as {"bold": true}. Anything but an object counts as no attributes.
Json cleanAttributes(const Json& attributes) {
  if (!attributes.is_object() || attributes.empty()) return Json();
  bool hasNull = false;
  for (const auto& [key, value] : attributes.items()) {
    if (value.is_null()) hasNull = true;
  }
  if (!hasNull) return attributes;
  Json out = Json::object();
  for (const auto& [key, value] : attributes.items()) {
    if (!value.is_null()) out[key] = value;
  }
  return out.empty() ? Json() : out;
}

bool sameAttributes(const Json& a, const Json& b) {
  // Expects cleaned input: null and an empty object do not match here, though both mean no
  // attributes.
  if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
  return sameValue(a, b);
}

Json Op::toJson() const {
  Json out = Json::object();
  out["insert"] = isEmbed() ? embed : jsonText(text);
  if (!attributes.is_null()) out["attributes"] = attributes;
  return out;
}

std::optional<Delta> Delta::fromJson(const Json& ops) {
  if (!ops.is_array()) return std::nullopt;
  Delta out;
  for (const auto& element : ops) {
    if (!element.is_object()) return std::nullopt;
    const auto insert = element.find("insert");
    if (insert == element.end()) return std::nullopt;
    Json attributes;
    // A null "attributes" is read as a missing one; any other non-object fails the whole parse.
    if (const auto attrs = element.find("attributes"); attrs != element.end() && !attrs->is_null()) {
      if (!attrs->is_object()) return std::nullopt;
      attributes = *attrs;
    }
    if (insert->is_string()) {
      out.insert(fromStd(insert->get<std::string>()), attributes);
    } else if (insert->is_object() && !insert->empty()) {
      out.insertEmbed(*insert, attributes);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

void Delta::insert(const QString& text, const Json& attributes) {
  if (text.isEmpty()) return;
  push(Op{text, Json(), cleanAttributes(attributes)});
}

void Delta::insertEmbed(const Json& embed, const Json& attributes) {
  push(Op{QString(), embed, cleanAttributes(attributes)});
}

void Delta::push(Op op) {
  op.attributes = cleanAttributes(op.attributes);
  // Dropping empty texts here lets the editing methods push both halves of a cut without checking
  // them.
  if (!op.isEmbed() && op.text.isEmpty()) return;
  if (!op.isEmbed() && !ops_.empty()) {
    Op& last = ops_.back();
    if (!last.isEmbed() && sameAttributes(last.attributes, op.attributes)) {
      last.text += op.text;
      return;
    }
  }
  ops_.push_back(std::move(op));
}

void Delta::append(const Delta& other) {
  if (other.ops_.empty()) return;
  ops_.reserve(ops_.size() + other.ops_.size());
  push(other.ops_.front());
  ops_.insert(ops_.end(), other.ops_.begin() + 1, other.ops_.end());
}

int Delta::length() const {
  int total = 0;
  for (const auto& op : ops_) total += op.length();
  return total;
}

bool Delta::endsWithNewline() const {
  return !ops_.empty() && !ops_.back().isEmbed() && ops_.back().text.endsWith(QLatin1Char('\n'));
}

Json Delta::toJson() const {
  Json out = Json::array();
  for (const auto& op : ops_) out.push_back(op.toJson());
  return out;
}

Delta Delta::withEmbedInserted(int offset, const Json& embed, const Json& attributes) const {
  Delta out;
  int position = 0;
  bool inserted = false;
  for (const auto& op : ops_) {
    const int len = op.length();
    // The split also covers an offset right at the end of a text: the right half is then empty and
    // push drops it. In "ab\n", offset 2 gives "ab", the embed, "\n".
    if (!inserted && offset <= position + len && !op.isEmbed() && offset > position) {
      const int cut = offset - position;
      out.push(Op{op.text.left(cut), Json(), op.attributes});
      out.insertEmbed(embed, attributes);
      out.push(Op{op.text.mid(cut), Json(), op.attributes});
      inserted = true;
    } else {
      // Reached for offset 0 and for an offset just behind an embed, where there is no text to
      // cut.
      if (!inserted && offset <= position) {
        out.insertEmbed(embed, attributes);
        inserted = true;
      }
      out.push(op);
    }
    position += len;
  }
  if (!inserted) out.insertEmbed(embed, attributes);
  return out;
}

Delta Delta::withRangeDeleted(int offset, int count) const {
  Delta out;
  const int end = offset + count;
  int position = 0;
  for (const auto& op : ops_) {
    const int len = op.length();
    const int start = position;
    position += len;
    if (position <= offset || start >= end) {
      out.push(op);
      continue;
    }
    if (op.isEmbed()) continue;  // inside the range
    // For "abcd" with offset 1 and count 2, end is 3: the left part is "a", the right part starts
    // at 3 with "d", and push joins them to "ad".
    const int keepBefore = std::max(0, offset - start);
    const int keepAfterFrom = std::min(len, end - start);
    out.push(Op{op.text.left(keepBefore), Json(), op.attributes});
    out.push(Op{op.text.mid(keepAfterFrom), Json(), op.attributes});
  }
  return out;
}

std::optional<Op> Delta::characterAt(int offset) const {
  if (offset < 0) return std::nullopt;
  int position = 0;
  for (const auto& op : ops_) {
    const int len = op.length();
    // The first operation that ends beyond the offset holds the character, so an offset equal to
    // length() finds none.
    if (offset < position + len) {
      if (op.isEmbed()) return op;
      return Op{op.text.mid(offset - position, 1), Json(), op.attributes};
    }
    position += len;
  }
  return std::nullopt;
}

}  // namespace delta
