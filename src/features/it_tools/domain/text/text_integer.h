#pragma once

// Integers typed into the text tools (time editor fields, cron fields): an
// optional sign, then decimal digits or "0x" and hexadecimal digits; no
// blanks (callers trim first). Values must fit a signed 64-bit integer.

#include <QStringView>
#include <cstdint>
#include <optional>

struct TextInteger {
  enum class Status { Ok, NotInteger, Overflow };
  Status status = Status::NotInteger;
  std::int64_t value = 0;
};

TextInteger parseTextInteger(QStringView text);

// The value, or nothing when the text is not an integer or overflows.
inline std::optional<std::int64_t> textIntegerValue(QStringView text) {
  const TextInteger r = parseTextInteger(text);
  if (r.status != TextInteger::Status::Ok) return std::nullopt;
  return r.value;
}
