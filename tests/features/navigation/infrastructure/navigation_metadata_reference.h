/*
 * Gives tests a second way to get from a meta.json text to the bytes expected on disk: read()
 * makes a map of the entries that can be used, and written() prints such a map. A test calls
 * written(root, read(text)) and compares the result with what the storage wrote. The two orders
 * are the exception: they come from NavigationModuleStorage itself, so this code does not check
 * them independently.
 */
#pragma once

// meta.json as the first writer of this program made it, kept here as the
// measure the stored file is held to: parse the text (nlohmann's own
// parser), leave out what does not read, build every section entry by entry
// (texts trimmed through QString, fixed key orders, empty entries dropped)
// and dump with two-space indent. The program's reader and writer must give
// exactly these bytes.

#include <QString>
#include <QStringList>
#include <string>

#include "core/storage/json.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"

namespace navigation_reference {

// A missing key, null or an entry that is no object gives an empty text; another type throws
// instead of being taken for empty.
inline QString trimmedText(const Json& entry, const char* key) {
  if (!entry.is_object()) return QString();
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return QString();
  if (!it->is_string()) throw JsonTypeError(key);
  // Trimming through QString removes Unicode blanks too, such as U+3000 and U+00A0, which a trim
  // of ASCII bytes would leave.
  return QString::fromStdString(it->get<std::string>()).trimmed();
}

// Follows the same rules for lists, but the texts stay as they are: a tag " keep " keeps its
// blanks. One element that is not a text makes the call throw.
inline Json textList(const Json& entry, const char* key) {
  Json out = Json::array();
  if (!entry.is_object()) return out;
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return out;
  if (!it->is_array()) throw JsonTypeError(key);
  for (const Json& item : *it) {
    if (!item.is_string()) throw JsonTypeError(key);
    out.push_back(item);
  }
  return out;
}

// Whether an entry reads: texts are texts, lists are lists (of texts).
inline bool readable(const Json& entry, std::initializer_list<const char*> texts,
                     std::initializer_list<const char*> lists, std::initializer_list<const char*> textLists) {
  if (!entry.is_object()) return false;
  // Treats null like a missing key, so a null field does not make its entry unreadable.
  auto at = [&](const char* key) -> const Json* {
    const auto it = entry.find(key);
    return it == entry.end() || it->is_null() ? nullptr : &*it;
  };
  for (const char* key : texts) {
    if (at(key) && !at(key)->is_string()) return false;
  }
  // The elements of these lists are not looked at; a number among categoryIds passes here and
  // makes textList() throw when written() meets it.
  for (const char* key : lists) {
    if (at(key) && !at(key)->is_array()) return false;
  }
  for (const char* key : textLists) {
    if (!at(key)) continue;
    if (!at(key)->is_array()) return false;
    for (const Json& item : *at(key)) {
      if (!item.is_string()) return false;
    }
  }
  return true;
}

// Copies one section, leaving out entries that do not read and turning backslashes in ids into
// slashes. If two ids become the same that way, the later value replaces the earlier.
template <class Readable>
Json section(const Json& stored, const char* key, Readable readableEntry) {
  Json out = Json::object();
  const auto it = stored.find(key);
  if (it == stored.end() || !it->is_object()) return out;
  for (const auto& item : it->items()) {
    const Json& value = item.value();
    // Null has to be let through before the check, since readable() refuses whatever is not an
    // object; it then counts as an empty entry.
    if (!value.is_null() && !readableEntry(value)) continue;
    QString id = QString::fromStdString(item.key());
    id.replace(QLatin1Char('\\'), QLatin1Char('/'));
    out[id.toStdString()] = value.is_null() ? Json::object() : value;
  }
  return out;
}

inline Json orderList(const Json& stored, const char* key) {
  Json out = Json::array();
  const auto it = stored.find(key);
  if (it == stored.end() || !it->is_array()) return out;
  for (const Json& item : *it) {
    // Any value reads as its text (a number as its digits).
    QString text = QString::fromStdString(item.is_string() ? item.get<std::string>() : item.dump());
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Trimming serves the test for blank texts alone; the text is stored with its blanks. The list
    // ["navigation\\工作", 3, " "] gives "navigation/工作" and "3".
    if (!text.trimmed().isEmpty()) out.push_back(text.toStdString());
  }
  return out;
}

// What a read gives for meta.json's text.
inline Json read(const std::string& text) {
  // Text that is not JSON throws here, so callers pass well-formed documents.
  const Json stored = Json::parse(text);
  Json out = Json::object();
  const auto version = stored.find("schemaVersion");
  // A missing version or one that is no integer, such as "one", reads as 1. Any integer is kept in
  // the map, but written() puts 1 in its place.
  out["schemaVersion"] =
      version != stored.end() && version->is_number_integer() ? version->get<std::int64_t>() : std::int64_t(1);
  out["spaceOrder"] = orderList(stored, "spaceOrder");
  out["categoryOrder"] = orderList(stored, "categoryOrder");
  out["spaces"] = section(stored, "spaces", [](const Json& e) { return readable(e, {"name", "description"}, {"categoryIds"}, {}); });
  out["categories"] = section(stored, "categories", [](const Json& e) { return readable(e, {"description"}, {"itemOrder"}, {}); });
  out["items"] = section(stored, "items", [](const Json& e) { return readable(e, {"lastVisit", "emoji"}, {}, {"tags"}); });
  return out;
}

// The bytes the writer gives for a map (the orders normalised by the
// storage's own rules, which look at the folders under `dataRoot`).
inline std::string written(const QString& dataRoot, const Json& metadata) {
  Json spaces = Json::object();
  if (const auto it = metadata.find("spaces"); it != metadata.end() && it->is_object()) {
    for (const auto& item : it->items()) {
      // The three fields are read before the name is tested, so a field of the wrong type throws
      // even in an entry that would be dropped.
      const QString name = trimmedText(item.value(), "name");
      const QString description = trimmedText(item.value(), "description");
      const Json ids = textList(item.value(), "categoryIds");
      if (name.isEmpty()) continue;
      Json out = Json::object();
      out["name"] = name.toStdString();
      if (!description.isEmpty()) out["description"] = description.toStdString();
      // Written even when empty, unlike the optional lists of the other sections; a space is
      // dropped for its missing name alone.
      out["categoryIds"] = ids;
      spaces[item.key()] = out;
    }
  }
  Json categories = Json::object();
  if (const auto it = metadata.find("categories"); it != metadata.end() && it->is_object()) {
    for (const auto& item : it->items()) {
      const QString description = trimmedText(item.value(), "description");
      const Json order = textList(item.value(), "itemOrder");
      // An entry with neither text nor order says nothing about its category, so it is left out
      // rather than printed as {}.
      if (description.isEmpty() && order.empty()) continue;
      Json out = Json::object();
      if (!description.isEmpty()) out["description"] = description.toStdString();
      if (!order.empty()) out["itemOrder"] = order;
      categories[item.key()] = out;
    }
  }
  Json items = Json::object();
  if (const auto it = metadata.find("items"); it != metadata.end() && it->is_object()) {
    for (const auto& item : it->items()) {
      const QString lastVisit = trimmedText(item.value(), "lastVisit");
      const Json tags = textList(item.value(), "tags");
      const QString emoji = trimmedText(item.value(), "emoji");
      if (lastVisit.isEmpty() && tags.empty() && emoji.isEmpty()) continue;
      Json out = Json::object();
      if (!lastVisit.isEmpty()) out["lastVisit"] = lastVisit.toStdString();
      if (!tags.empty()) out["tags"] = tags;
      if (!emoji.isEmpty()) out["emoji"] = emoji.toStdString();
      items[item.key()] = out;
    }
  }
  Json document = Json::object();
  document["schemaVersion"] = 1;
  // The orders are worked out from the map passed in, not from the sections filtered above, so the
  // id of a dropped space can still stand in spaceOrder.
  document["spaceOrder"] = jsonTextList(NavigationModuleStorage::normalizedSpaceOrder(metadata));
  document["categoryOrder"] = jsonTextList(NavigationModuleStorage::normalizedCategoryOrder(metadata, dataRoot));
  document["spaces"] = spaces;
  document["categories"] = categories;
  document["items"] = items;
  // Non-ASCII text is printed as it is, and bytes that are not valid UTF-8 are replaced instead of
  // making the dump throw.
  return QString::fromStdString(document.dump(2, ' ', false, Json::error_handler_t::replace)).toUtf8().toStdString();
}

}  // namespace navigation_reference
