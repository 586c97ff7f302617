/*
 * Reads the sign, the base prefix and then the digits in one pass, leaving the status at
 * NotInteger on the early returns.
 */
#include "features/it_tools/domain/text/text_integer.h"

TextInteger parseTextInteger(QStringView text) {
  TextInteger r;
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int base = 10;
  if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // Covers empty text, a lone sign and a bare "0x".
  if (i >= text.size()) return r;
  // Accumulate as a negative number so that INT64_MIN is reachable.
  std::int64_t acc = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) return r;
    // Keeps scanning after an overflow so that a later bad character still gives NotInteger.
    if (overflow) continue;
    if (__builtin_mul_overflow(acc, base, &acc) || __builtin_sub_overflow(acc, digit, &acc)) overflow = true;
  }
  // Unsigned 9223372036854775808 accumulates to INT64_MIN, which cannot be negated.
  if (!overflow && !negative && acc == INT64_MIN) overflow = true;
  if (overflow) {
    r.status = TextInteger::Status::Overflow;
    return r;
  }
  r.status = TextInteger::Status::Ok;
  r.value = negative ? acc : -acc;
  return r;
}
