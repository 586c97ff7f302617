#pragma once

// Field readers of the in-memory record maps. Two families:
// - `require*` read a field that must be present with its type; anything
//   else throws JsonTypeError (a strict reader's failure);
// - `opt*` give the value only when present with the right type, nothing
//   otherwise (a lenient reader then falls back).
// Numbers: integers accept whole JSON numbers (an integer, or a real with no
// fraction is NOT an integer: it must be stored as an integer); reals accept
// any JSON number.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "core/storage/json.h"

namespace json_fields {

// The JSON type name used in type-error messages ("string", "number", ...).
QString typeName(const Json& value);
[[noreturn]] void throwTypeError(const char* key, const Json* value, const char* expected);

QString requireText(const Json& map, const char* key);
bool requireBool(const Json& map, const char* key);
std::int64_t requireInt(const Json& map, const char* key);
double requireNumber(const Json& map, const char* key);
// A list whose items are all texts.
QStringList requireTextList(const Json& map, const char* key);
// The value under `key`, which must be an object / a list.
const Json& requireObject(const Json& map, const char* key);
const Json& requireArray(const Json& map, const char* key);

std::optional<QString> optText(const Json& map, const char* key);
std::optional<bool> optBool(const Json& map, const char* key);
std::optional<std::int64_t> optInt(const Json& map, const char* key);
std::optional<double> optNumber(const Json& map, const char* key);
// A list of texts; non-text items are skipped.
std::optional<QStringList> optTextListLenient(const Json& map, const char* key);
// A list whose items are all texts; nothing when any item is not text.
std::optional<QStringList> optTextList(const Json& map, const char* key);
// The value under `key` when it is an object / a list.
const Json* optObject(const Json& map, const char* key);
const Json* optArray(const Json& map, const char* key);

// Text / integer / bool with a fallback for missing or wrongly typed values.
QString textOr(const Json& map, const char* key, const QString& fallback);
std::int64_t intOr(const Json& map, const char* key, std::int64_t fallback);
double numberOr(const Json& map, const char* key, double fallback);
bool boolOr(const Json& map, const char* key, bool fallback);

// Texts of a list, in order.
QStringList textListOf(const Json& array);

}  // namespace json_fields

namespace json_fields {

// Strict optional readers: absent or null gives nothing; a value of another
// JSON type throws JsonTypeError.
std::optional<QString> optTextStrict(const Json& map, const char* key);
std::optional<bool> optBoolStrict(const Json& map, const char* key);
// Any JSON number as a double.
std::optional<double> optNumberStrict(const Json& map, const char* key);
// Any JSON number truncated toward zero.
std::optional<std::int64_t> optTruncatedIntStrict(const Json& map, const char* key);
// The list under `key`, or nullptr when absent or null; throws when the
// value is of another type.
const Json* optArrayStrict(const Json& map, const char* key);
const Json* optObjectStrict(const Json& map, const char* key);
// Every item must be a text (throws otherwise); absent or null: nothing.
std::optional<QStringList> optTextListStrict(const Json& map, const char* key);
// A number truncated toward zero, saturating at the int64 range.
std::int64_t truncateToInt(double value);
// The value of `key` when present and not null, else nullptr.
const Json* present(const Json& map, const char* key);

}  // namespace json_fields

namespace json_fields {
// The text form of any JSON value: a string as it is, numbers in decimal
// (reals keep a ".0" when whole), true/false, "null", other values compact.
QString valueText(const Json& value);
}  // namespace json_fields
