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

#include "app/storage/json.h"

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
