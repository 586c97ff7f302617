/*
 * Turns links, categories and spaces into JSON objects and back, and sorts lists of links. The
 * fromJson functions reject anything but an object with JsonTypeError, then fill a fresh record
 * and put an empty or false default where a field yields no value, so a partial object still
 * loads. A category carries its links nested inside it, while a space holds just category ids. The
 * keys written by toJson are the ones fromJson reads back, so a renamed key must change on both
 * sides.
 */
#include "features/navigation/domain/nav_records.h"

#include <algorithm>

#include "core/storage/json_fields.h"

using namespace json_fields;

namespace {

// An absent value is written as null instead of being left out, so the key is still present in the
// object.
Json optionalText(const std::optional<QString>& v) { return v ? jsonText(*v) : Json(nullptr); }

// No value, an empty text and a text of blanks all come back as absent. An emoji stored as two
// blanks is therefore nullopt after a round trip, and the record no longer compares equal to the
// one written.
std::optional<QString> trimmedOrAbsent(const Json& map, const char* key) {
  const auto v = optTextStrict(map, key);
  if (!v) return std::nullopt;
  const QString t = v->trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

}  // namespace

Json NavItem::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["title"] = jsonText(title);
  m["url"] = jsonText(url);
  m["description"] = jsonText(description);
  m["favorite"] = favorite;
  m["lastVisit"] = jsonText(lastVisit);
  m["tags"] = jsonTextList(tags);
  m["emoji"] = optionalText(emoji);
  m["iconPath"] = optionalText(iconPath);
  return m;
}

NavItem NavItem::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("link: expected an object");
  NavItem i;
  i.id = optTextStrict(map, "id").value_or(QString());
  i.title = optTextStrict(map, "title").value_or(QString());
  i.url = optTextStrict(map, "url").value_or(QString());
  i.description = optTextStrict(map, "description").value_or(QString());
  i.favorite = optBoolStrict(map, "favorite").value_or(false);
  i.lastVisit = optTextStrict(map, "lastVisit").value_or(QString());
  i.tags = optTextListStrict(map, "tags").value_or(QStringList());
  i.emoji = trimmedOrAbsent(map, "emoji");
  i.iconPath = trimmedOrAbsent(map, "iconPath");
  return i;
}

Json NavCategory::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["name"] = jsonText(name);
  m["description"] = jsonText(description);
  Json list = Json::array();
  for (const auto& i : items) list.push_back(i.toJson());
  m["items"] = std::move(list);
  return m;
}

NavCategory NavCategory::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("category: expected an object");
  NavCategory c;
  c.id = optTextStrict(map, "id").value_or(QString());
  c.name = optTextStrict(map, "name").value_or(QString());
  c.description = optTextStrict(map, "description").value_or(QString());
  if (const Json* items = optArrayStrict(map, "items")) {
    for (const auto& item : *items) {
      // Checked before NavItem::fromJson runs, so the error is raised for the key "items" and not
      // with the general link message. One bad entry abandons the whole category.
      if (!item.is_object()) throwTypeError("items", &item, "object");
      c.items.push_back(NavItem::fromJson(item));
    }
  }
  return c;
}

NavSpace NavSpace::copyWith(const QStringList& newCategoryIds) const {
  NavSpace s = *this;
  s.categoryIds = newCategoryIds;
  return s;
}

Json NavSpace::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["name"] = jsonText(name);
  m["description"] = jsonText(description);
  m["categoryIds"] = jsonTextList(categoryIds);
  return m;
}

NavSpace NavSpace::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("space: expected an object");
  NavSpace s;
  s.id = optTextStrict(map, "id").value_or(QString());
  s.name = optTextStrict(map, "name").value_or(QString());
  s.description = optTextStrict(map, "description").value_or(QString());
  s.categoryIds = optTextListStrict(map, "categoryIds").value_or(QStringList());
  return s;
}

std::vector<NavItem> sortNavItems(const std::vector<NavItem>& items) {
  std::vector<NavItem> out = items;
  std::stable_sort(out.begin(), out.end(), [](const NavItem& a, const NavItem& b) {
    // When the flags differ exactly one is true, so this puts the favourite first in either
    // argument order.
    if (a.favorite != b.favorite) return a.favorite;
    const int byTitle = QString::compare(a.title.toLower(), b.title.toLower(), Qt::CaseSensitive);
    if (byTitle != 0) return byTitle < 0;
    // "Apple" and "apple" tie on title, so the id decides, this time with case. Links equal in all
    // three keep their input order.
    return QString::compare(a.id, b.id, Qt::CaseSensitive) < 0;
  });
  return out;
}
