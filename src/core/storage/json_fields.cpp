/*
 * Reads typed fields out of JSON objects under three policies for bad input. The require readers
 * throw for a missing or wrongly typed field, the plain optional ones answer nothing for both, and
 * the Strict ones answer nothing for a missing or null field but throw for a wrong type. Two
 * lookups carry the difference: one reports a stored null as a value, the other as absent. Objects
 * and arrays are returned as pointers or references into the caller's document, so they are valid
 * only while it lives unchanged.
 */
#include "core/storage/json_fields.h"

#include <string>

namespace json_fields {

namespace {

// A map that is not an object counts as lacking the key. A member holding null is found, so its
// readers see a value of type null.
const Json* find(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  if (it == map.end()) return nullptr;
  return &*it;
}

}  // namespace

QString typeName(const Json& value) { return QString::fromLatin1(value.type_name()); }

// Never returns normally: callers dereference their pointer right after the check and rely on
// that. For {"n": "x"} read as an integer the message is "'n': expected integer, found string"; a
// null pointer reads as "missing".
void throwTypeError(const char* key, const Json* value, const char* expected) {
  const std::string actual = value ? value->type_name() : "missing";
  throw JsonTypeError("'" + std::string(key) + "': expected " + expected + ", found " + actual);
}

QString requireText(const Json& map, const char* key) {
  const Json* v = find(map, key);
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
  // Goes by the stored type, not the value: 3 passes, 3.0 is a real and throws.
  if (!v || !v->is_number_integer()) throwTypeError(key, v, "integer");
  return v->get<std::int64_t>();
}

double requireNumber(const Json& map, const char* key) {
  const Json* v = find(map, key);
  // Integers pass too and are converted; beyond 2^53 a double may not hold them exactly.
  if (!v || !v->is_number()) throwTypeError(key, v, "number");
  return v->get<double>();
}

QStringList requireTextList(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_array()) throwTypeError(key, v, "list of texts");
  QStringList out;
  for (const auto& item : *v) {
    // The error carries the list's key and the item's type, not the item's position.
    if (!item.is_string()) throwTypeError(key, &item, "text item");
    out.push_back(fromStd(item.get<std::string>()));
  }
  return out;
}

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

// Skips items that are not texts, where optTextList rejects the whole list: ["a", 1, "b"] gives
// "a", "b" here and nothing there.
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

// The fallback also covers a value of the wrong type, while a stored empty text is kept as it is.
QString textOr(const Json& map, const char* key, const QString& fallback) {
  return optText(map, key).value_or(fallback);
}

std::int64_t intOr(const Json& map, const char* key, std::int64_t fallback) {
  return optInt(map, key).value_or(fallback);
}

double numberOr(const Json& map, const char* key, double fallback) {
  return optNumber(map, key).value_or(fallback);
}

bool boolOr(const Json& map, const char* key, bool fallback) { return optBool(map, key).value_or(fallback); }

// Anything but an array gives an empty list.
QStringList textListOf(const Json& array) {
  QStringList out;
  if (!array.is_array()) return out;
  for (const auto& item : array) {
    if (item.is_string()) out.push_back(fromStd(item.get<std::string>()));
  }
  return out;
}

}  // namespace json_fields

#include <cmath>
#include <limits>

namespace json_fields {

// Unlike find, treats a stored null as absent, which lets the strict readers accept null without
// throwing.
const Json* present(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<QString> optTextStrict(const Json& map, const char* key) {
  const Json* v = present(map, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throwTypeError(key, v, "text");
  return fromStd(v->get<std::string>());
}

std::optional<bool> optBoolStrict(const Json& map, const char* key) {
  const Json* v = present(map, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) throwTypeError(key, v, "boolean");
  return v->get<bool>();
}

std::optional<double> optNumberStrict(const Json& map, const char* key) {
  const Json* v = present(map, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) throwTypeError(key, v, "number");
  return v->get<double>();
}

// Drops the fraction towards zero (-2.7 gives -2) and clamps to the 64-bit range, because casting
// NaN or an out-of-range double is undefined behaviour.
std::int64_t truncateToInt(double value) {
  if (std::isnan(value)) return 0;
  // The bound is 2^63, one more than the largest int64, which a double cannot represent; hence >=
  // and not >.
  if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(value));
}

std::optional<std::int64_t> optTruncatedIntStrict(const Json& map, const char* key) {
  const Json* v = present(map, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) throwTypeError(key, v, "number");
  // Integers do not go through double, so 9007199254740993 keeps its last digit.
  if (v->is_number_integer()) {
    // The parser stores non-negative integers as unsigned, so a plain 42 comes this way. Values
    // above the signed maximum are clamped, as a direct conversion would wrap them to negative
    // numbers.
    if (v->is_number_unsigned()) {
      const auto u = v->get<std::uint64_t>();
      return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? std::numeric_limits<std::int64_t>::max()
                 : static_cast<std::int64_t>(u);
    }
    return v->get<std::int64_t>();
  }
  return truncateToInt(v->get<double>());
}

const Json* optArrayStrict(const Json& map, const char* key) {
  const Json* v = present(map, key);
  if (!v) return nullptr;
  if (!v->is_array()) throwTypeError(key, v, "list");
  return v;
}

const Json* optObjectStrict(const Json& map, const char* key) {
  const Json* v = present(map, key);
  if (!v) return nullptr;
  if (!v->is_object()) throwTypeError(key, v, "object");
  return v;
}

// Absent or null gives nothing, an empty array gives an empty list, and a single item that is not
// a text throws.
std::optional<QStringList> optTextListStrict(const Json& map, const char* key) {
  const Json* v = optArrayStrict(map, key);
  if (!v) return std::nullopt;
  QStringList out;
  for (const auto& item : *v) {
    if (!item.is_string()) throwTypeError(key, &item, "text item");
    out.push_back(fromStd(item.get<std::string>()));
  }
  return out;
}

}  // namespace json_fields

namespace json_fields {

// Texts come out without quotes, so the text "null" and a real null read the same. Numbers, arrays
// and objects take their compact JSON form, and dump() throws if a nested string is not valid
// UTF-8.
QString valueText(const Json& value) {
  if (value.is_string()) return fromStd(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.is_null()) return QStringLiteral("null");
  return fromStd(value.dump());
}

}  // namespace json_fields
