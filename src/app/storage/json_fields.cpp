/*
 * Reads typed fields from JSON maps without keeping any state. Each reader that takes a key starts
 * at find, directly or through another reader, and then checks the type of what it found. From
 * there the families part: the strict readers throw through throwTypeError, the optional ones
 * return nothing, and the fallback ones wrap an optional reader.
 */
#include "app/storage/json_fields.h"

#include <string>

namespace json_fields {

namespace {

// Returns null both for a missing key and for a map that is not an object. A key holding JSON null
// is still found, so errors report it as "null" and not "missing". The pointer refers into the map
// and must not outlive it.
const Json* find(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  if (it == map.end()) return nullptr;
  return &*it;
}

}  // namespace

QString typeName(const Json& value) { return QString::fromLatin1(value.type_name()); }

// A text under "done" where a boolean is wanted gives "'done': expected boolean, found string".
void throwTypeError(const char* key, const Json* value, const char* expected) {
  const std::string actual = value ? value->type_name() : "missing";
  throw JsonTypeError("'" + std::string(key) + "': expected " + expected + ", found " + actual);
}

QString requireText(const Json& map, const char* key) {
  const Json* v = find(map, key);
  // throwTypeError does not return, so v is non-null below; the other strict readers rely on this
  // too.
  if (!v || !v->is_string()) throwTypeError(key, v, "text");
  return fromStd(v->get<std::string>());
}

bool requireBool(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_boolean()) throwTypeError(key, v, "boolean");
  return v->get<bool>();
}

std::int64_t requireInt(const Json& map, const char* key) {
  const Json* v = find(map, key);
  // Tests how the number is stored, not its value: 3 passes and 3.0 is refused.
  if (!v || !v->is_number_integer()) throwTypeError(key, v, "integer");
  return v->get<std::int64_t>();
}

double requireNumber(const Json& map, const char* key) {
  const Json* v = find(map, key);
  // Integers pass as well, so a stored 3 is returned as 3.0.
  if (!v || !v->is_number()) throwTypeError(key, v, "number");
  return v->get<double>();
}

QStringList requireTextList(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_array()) throwTypeError(key, v, "list of texts");
  QStringList out;
  for (const auto& item : *v) {
    // The error carries the list's key but the item's type: ["a", 5] reports "found number".
    if (!item.is_string()) throwTypeError(key, &item, "text item");
    out.push_back(fromStd(item.get<std::string>()));
  }
  return out;
}

// The result is a reference into the map, so the map must stay alive and unchanged while it is
// used.
const Json& requireObject(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_object()) throwTypeError(key, v, "object");
  return *v;
}

const Json& requireArray(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_array()) throwTypeError(key, v, "list");
  return *v;
}

std::optional<QString> optText(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_string()) return std::nullopt;
  return fromStd(v->get<std::string>());
}

std::optional<bool> optBool(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::int64_t> optInt(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<std::int64_t>();
}

std::optional<double> optNumber(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<QStringList> optTextListLenient(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_array()) return std::nullopt;
  return textListOf(*v);
}

std::optional<QStringList> optTextList(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_array()) return std::nullopt;
  QStringList out;
  for (const auto& item : *v) {
    // One wrong item discards the texts gathered so far: ["a", 5] gives nothing, while the lenient
    // reader gives ["a"].
    if (!item.is_string()) return std::nullopt;
    out.push_back(fromStd(item.get<std::string>()));
  }
  return out;
}

const Json* optObject(const Json& map, const char* key) {
  const Json* v = find(map, key);
  return (v && v->is_object()) ? v : nullptr;
}

const Json* optArray(const Json& map, const char* key) {
  const Json* v = find(map, key);
  return (v && v->is_array()) ? v : nullptr;
}

QString textOr(const Json& map, const char* key, const QString& fallback) {
  // An empty text that is present counts as a value and is kept.
  return optText(map, key).value_or(fallback);
}

std::int64_t intOr(const Json& map, const char* key, std::int64_t fallback) {
  return optInt(map, key).value_or(fallback);
}

double numberOr(const Json& map, const char* key, double fallback) {
  return optNumber(map, key).value_or(fallback);
}

bool boolOr(const Json& map, const char* key, bool fallback) { return optBool(map, key).value_or(fallback); }

QStringList textListOf(const Json& array) {
  QStringList out;
  // A value that is not a list reads as an empty one.
  if (!array.is_array()) return out;
  for (const auto& item : array) {
    if (item.is_string()) out.push_back(fromStd(item.get<std::string>()));
  }
  return out;
}

}  // namespace json_fields
