/*
 * Turns typed settings into UUIDs, random numbers, dice rolls or passwords. Each run reads its
 * number fields with the strict parsers below, stops with a failure outcome at the first one out
 * of range, and draws from the random source the caller passes in. It then joins the values into
 * one output text with a label, a run record and the texts to store. The two entry functions go
 * the other way and cut such an output back into single values.
 */
#include "features/it_tools/domain/generators/generator_tools.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace generator_fields {

// The sign comes off before the base prefix is looked for, so "-0x10" reads as -16 while "0x-10"
// is refused. Blanks are refused too, which is why callers trim first.
std::optional<std::int64_t> parseInteger(const QString& raw) {
  QString text = raw;
  bool negative = false;
  if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
    negative = text.startsWith(QLatin1Char('-'));
    text = text.mid(1);
  }
  int base = 10;
  if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))) {
    base = 16;
    text = text.mid(2);
  }
  if (text.isEmpty()) return std::nullopt;
  // Digits only: QString's reader would also take blanks and signs here.
  for (const QChar c : text) {
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const bool hex = base == 16 && ((c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')));
    if (!digit && !hex) return std::nullopt;
  }
  bool ok = false;
  const quint64 magnitude = text.toULongLong(&ok, base);
  if (!ok) return std::nullopt;
  const quint64 limit = negative ? quint64(std::numeric_limits<std::int64_t>::max()) + 1 : quint64(std::numeric_limits<std::int64_t>::max());
  if (magnitude > limit) return std::nullopt;
  // A magnitude of 2^63 is allowed on the negative side only and does not fit the signed type, so
  // the minimum is returned directly instead of being cast and negated.
  if (negative) return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

std::optional<double> parseReal(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  if (!number.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

QString stepValue(const QString& text, int step, std::int64_t fallback, std::optional<std::int64_t> maximum,
                  std::int64_t minimum) {
  std::int64_t value = parseInteger(text.trimmed()).value_or(fallback);
  if (value > std::numeric_limits<std::int64_t>::max() - 1 && step > 0) value = std::numeric_limits<std::int64_t>::max() - 1;
  if (value < std::numeric_limits<std::int64_t>::min() + 1 && step < 0) value = std::numeric_limits<std::int64_t>::min() + 1;
  value += step;
  if (value < minimum) value = minimum;
  if (maximum && value > *maximum) value = *maximum;
  return QString::number(value);
}

std::optional<QString> clampNumeric(const QString& text, std::int64_t fallback, std::int64_t maximum,
                                    std::int64_t minimum) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const std::int64_t value = std::clamp(parseInteger(trimmed).value_or(fallback), minimum, maximum);
  const QString written = QString::number(value);
  // Compared with the untrimmed text, so " 5 " is replaced by "5" and, within the range, "0x10" by
  // "16".
  if (written == text) return std::nullopt;
  return written;
}

QStringList outputEntries(const QString& text) {
  static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
  QStringList entries;
  for (const QString& piece : text.split(lineBreak)) {
    const QString trimmed = piece.trimmed();
    if (!trimmed.isEmpty()) entries << trimmed;
  }
  return entries;
}

// Undoes the layout PasswordTool::run writes: blocks parted by a blank line, numbered when there
// are several. None of the pools holds white space, so a generated password is never split.
QStringList passwordOutputEntries(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  static const QRegularExpression blankLine(QStringLiteral("\\r?\\n\\s*\\r?\\n"));
  static const QRegularExpression position(QStringLiteral("^\\d+\\.\\s*"));
  QStringList blocks;
  for (const QString& block : trimmed.split(blankLine)) {
    if (!block.trimmed().isEmpty()) blocks << block.trimmed();
  }
  QStringList entries;
  for (QString block : blocks) {
    // A single block is a bare password and keeps its start, since a password may itself begin
    // with "7.". With several blocks just the leading number goes: "3. 7.ab" becomes "7.ab".
    if (blocks.size() >= 2) block.remove(position);
    block = block.trimmed();
    if (!block.isEmpty()) entries << block;
  }
  return entries;
}

}  // namespace generator_fields

using generator_fields::parseInteger;
using generator_fields::parseReal;

// ---- UUID ------------------------------------------------------------------

QString UuidTool::formatBytes(const std::array<std::uint8_t, 16>& bytes, bool uppercase) {
  QString hex;
  // Each byte is padded to two digits, 0x0A giving "0a"; a missing zero would shift the groups of
  // 8, 4, 4, 4 and 12 digits cut below.
  for (const std::uint8_t b : bytes) hex += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
  hex = uppercase ? hex.toUpper() : hex.toLower();
  return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') +
         hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

QString UuidTool::generateV4(SecureRandom& random, bool uppercase) {
  std::array<std::uint8_t, 16> bytes{};
  random.fill(bytes.data(), bytes.size());
  // The upper half of byte 6 becomes the version digit and the random lower half stays: 0xAB turns
  // into 0x4B.
  bytes[6] = (bytes[6] & 0x0F) | 0x40;
  // The top two bits become 10, the variant mark, so the fourth group starts with 8, 9, a or b.
  bytes[8] = (bytes[8] & 0x3F) | 0x80;
  return formatBytes(bytes, uppercase);
}

QString UuidTool::generateV7(SecureRandom& random, std::int64_t milliseconds, bool uppercase) {
  std::array<std::uint8_t, 16> bytes{};
  const std::uint64_t time = static_cast<std::uint64_t>(milliseconds) & 0xFFFFFFFFFFFFULL;
  // The highest byte goes first, with shifts from 40 down to 0, so 0x0123456789AB is stored as 01
  // 23 45 67 89 AB and UUIDs of different milliseconds sort by time as text.
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<std::uint8_t>(time >> (8 * (5 - i)));
  // Fills bytes 6 to 15 behind the timestamp. The version and variant bits have to be set after
  // this, or the random bytes would overwrite them. UUIDs made in the same millisecond have no
  // fixed order among themselves.
  random.fill(bytes.data() + 6, 10);
  bytes[6] = 0x70 | (bytes[6] & 0x0F);
  bytes[8] = 0x80 | (bytes[8] & 0x3F);
  return formatBytes(bytes, uppercase);
}

GeneratorOutcome UuidTool::run(const QString& countText, const QString& version, bool uppercase, SecureRandom& random,
                               const std::function<std::int64_t()>& clock) {
  const auto count = parseInteger(countText.trimmed());
  if (!count || *count < 1) return GeneratorOutcome::failure(QStringLiteral("生成数量至少为 1。"));
  if (*count > 100) return GeneratorOutcome::failure(QStringLiteral("生成数量需在 1 到 100 之间。"));
  const bool v7 = version == QLatin1String("v7");
  QStringList uuids;
  for (std::int64_t i = 0; i < *count; ++i) {
    uuids << (v7 ? generateV7(random, clock(), uppercase) : generateV4(random, uppercase));
  }
  GeneratorOutcome o;
  o.succeeded = true;
  o.output = uuids.join(QLatin1Char('\n'));
  o.resultLabel = QStringLiteral("已生成 %1 个").arg(*count);
  const QString versionText = v7 ? QStringLiteral("v7") : QStringLiteral("v4");
  o.run = TextToolRun{QStringLiteral("generated"), versionText + QStringLiteral(" / count=") + QString::number(*count)};
  o.stored = {{QStringLiteral("version"), versionText}, {QStringLiteral("count"), QString::number(*count)}};
  o.toast = true;
  return o;
}

// ---- random numbers ------------------------------------------------------------

QString RandomNumberTool::formatDecimal(double value, int decimals) {
  if (std::fabs(value) >= 1e21) return QString::number(value, 'g', QLocale::FloatingPointShortest);
  // Exact ties round away from zero (printf would round them to even).
  const QString exact = QString::asprintf("%.*f", decimals + 80, std::fabs(value));
  // A tie is a rest of one 5 followed by zeros. With 2 decimals, 0.125 leaves "5000..." and is
  // rounded up through 12.5 to 13, giving 0.13, while 1.005 is held as 1.00499... and takes the
  // ordinary path to 1.00.
  const int point = exact.indexOf(QLatin1Char('.'));
  const QString rest = exact.mid(point + 1 + decimals);
  const bool tie = rest.startsWith(QLatin1Char('5')) && rest.mid(1).count(QLatin1Char('0')) == rest.size() - 1;
  if (tie) {
    const double scale = std::pow(10.0, decimals);
    const double away = std::ceil(std::fabs(value) * scale) / scale;
    return QString::number(std::signbit(value) ? -away : away, 'f', decimals);
  }
  return QString::number(value, 'f', decimals);
}

GeneratorOutcome RandomNumberTool::run(const Request& r, std::mt19937_64& generator) {
  const QString minText = r.minText.trimmed();
  const QString maxText = r.maxText.trimmed();
  const auto lower = parseReal(minText);
  const auto upper = parseReal(maxText);
  // Integer bounds beyond 2^53 are no longer exact integers.
  constexpr double exactLimit = 9007199254740992.0;
  if (!lower || !upper || (r.integerMode && (std::fabs(*lower) > exactLimit || std::fabs(*upper) > exactLimit))) {
    return GeneratorOutcome::failure(QStringLiteral("上下界需要填写有效数字。"));
  }
  if (*lower > *upper) return GeneratorOutcome::failure(QStringLiteral("下界不能大于上界。"));
  const auto count = parseInteger(r.countText.trimmed());
  if (!count || *count < 1) return GeneratorOutcome::failure(QStringLiteral("生成个数至少为 1。"));
  if (*count > 100) return GeneratorOutcome::failure(QStringLiteral("生成个数需在 1 到 100 之间。"));
  const std::int64_t decimals = parseInteger(r.decimalsText.trimmed()).value_or(2);
  if (!r.integerMode && (decimals < 0 || decimals > 6)) {
    return GeneratorOutcome::failure(QStringLiteral("小数位数需在 0 到 6 之间。"));
  }
  QStringList values;
  if (r.integerMode) {
    // Bounds move inwards to whole numbers: 1.2 to 3.8 gives 2 to 3, and 1.2 to 1.8 gives 2 to 1,
    // which the next check refuses as empty.
    const auto lo = static_cast<std::int64_t>(std::ceil(*lower));
    const auto hi = static_cast<std::int64_t>(std::floor(*upper));
    if (hi < lo) return GeneratorOutcome::failure(QStringLiteral("该区间内没有可用整数。"));
    const std::uint64_t width = static_cast<std::uint64_t>(hi - lo) + 1;
    // Without this check the loop below would never end, since it draws until it has the requested
    // number of different values.
    if (r.unique && static_cast<std::uint64_t>(*count) > width) {
      return GeneratorOutcome::failure(QStringLiteral("不允许重复时，区间内整数不足 %1 个。").arg(*count));
    }
    // Draws an offset that is added to lo. The exactLimit check keeps hi - lo within 2^54, so
    // neither the width nor the sum can overflow.
    std::uniform_int_distribution<std::uint64_t> draw(0, width - 1);
    QSet<std::int64_t> seen;
    while (values.size() < *count) {
      const std::int64_t value = lo + static_cast<std::int64_t>(draw(generator));
      if (r.unique) {
        if (seen.contains(value)) continue;
        seen.insert(value);
      }
      values << QString::number(value);
    }
  } else {
    // Builds a fraction from 53 random bits, as many as a double holds exactly; dividing by 2^53
    // gives 0 up to but not including 1.
    auto drawUnit = [&generator] {
      const std::uint64_t a = generator() >> 38;  // 26 bits
      const std::uint64_t b = generator() >> 37;  // 27 bits
      return static_cast<double>((a << 27) + b) / 9007199254740992.0;
    };
    QSet<QString> seen;
    // Uniqueness is judged on the rounded text, so a range can run out of values: 0 to 1 with 0
    // decimals has just "0" and "1". A unique request for 5 of them stops after 250 draws, and the
    // label gives the number reached.
    const std::int64_t attempts = *count * 50;
    for (std::int64_t drawn = 0; values.size() < *count && (!r.unique || drawn < attempts); ++drawn) {
      const double value = *lower + drawUnit() * (*upper - *lower);
      const QString text = formatDecimal(value, static_cast<int>(decimals));
      if (r.unique) {
        if (seen.contains(text)) continue;
        seen.insert(text);
      }
      values << text;
    }
  }
  if (r.sort) {
    // Compares numbers, as text order would put "10" before "9".
    std::stable_sort(values.begin(), values.end(), [](const QString& a, const QString& b) {
      return parseReal(a).value_or(0) < parseReal(b).value_or(0);
    });
  }
  GeneratorOutcome o;
  o.succeeded = true;
  o.output = values.join(QLatin1Char('\n'));
  o.resultLabel = QStringLiteral("已生成 %1 个").arg(values.size());
  o.run = TextToolRun{QStringLiteral("generated"), (r.integerMode ? QStringLiteral("整数") : QStringLiteral("小数")) +
                                                       QStringLiteral(" / ") + minText + QLatin1Char('~') + maxText +
                                                       QStringLiteral(" / count=") + QString::number(*count)};
  o.stored = {{QStringLiteral("min"), minText},
              {QStringLiteral("max"), maxText},
              {QStringLiteral("count"), QString::number(*count)},
              {QStringLiteral("decimals"), QString::number(decimals)}};
  o.toast = true;
  return o;
}

// ---- dice ------------------------------------------------------------------------

GeneratorOutcome DiceTool::run(const QString& sidesText, const QString& countText, const QString& modifierText,
                               std::mt19937_64& generator) {
  const auto sides = parseInteger(sidesText.trimmed());
  if (!sides || *sides < 2) return GeneratorOutcome::failure(QStringLiteral("骰子面数至少为 2。"));
  if (*sides > 1000) return GeneratorOutcome::failure(QStringLiteral("骰子面数不要超过 1000。"));
  const auto count = parseInteger(countText.trimmed());
  if (!count || *count < 1) return GeneratorOutcome::failure(QStringLiteral("骰子个数至少为 1。"));
  if (*count > 20) return GeneratorOutcome::failure(QStringLiteral("骰子个数需在 1 到 20 之间。"));
  const QString modifierTrimmed = modifierText.trimmed();
  const auto modifier = modifierTrimmed.isEmpty() ? std::optional<std::int64_t>(0) : parseInteger(modifierTrimmed);
  if (!modifier) return GeneratorOutcome::failure(QStringLiteral("修正值需要是整数。"));
  std::uniform_int_distribution<std::int64_t> die(1, *sides);
  QStringList dice;
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < *count; ++i) {
    const std::int64_t value = die(generator);
    dice << QString::number(value);
    sum += value;
  }
  std::int64_t total = 0;
  // The dice add up to 20000 at most, but the modifier may be any signed 64-bit value, so the sum
  // can overflow and is checked before use.
  if (__builtin_add_overflow(sum, *modifier, &total)) return GeneratorOutcome::failure(QStringLiteral("修正值需要是整数。"));
  // Only a positive modifier needs its sign written, as a negative one brings its own. Rolls of 3
  // and 5 on 2d6 with -1 show "3 + 5 修正 -1" and a total of 7.
  const QString note = *modifier == 0 ? QString()
                       : *modifier > 0 ? QStringLiteral(" 修正 +") + QString::number(*modifier)
                                       : QStringLiteral(" 修正 ") + QString::number(*modifier);
  const QString notation = QStringLiteral("%1d%2").arg(*count).arg(*sides);
  GeneratorOutcome o;
  o.succeeded = true;
  o.output = dice.join(QStringLiteral(" + ")) + note + QStringLiteral("\n总计 ") + QString::number(total);
  o.resultLabel = notation + QStringLiteral(" = ") + QString::number(total);
  o.run = TextToolRun{notation, QStringLiteral("明细 ") + dice.join(QStringLiteral(" + ")) + note + QStringLiteral(" → ") +
                                    QString::number(total)};
  o.stored = {{QStringLiteral("sides"), QString::number(*sides)},
              {QStringLiteral("count"), QString::number(*count)},
              {QStringLiteral("modifier"), QString::number(*modifier)}};
  o.toast = true;
  return o;
}

// ---- passwords -------------------------------------------------------------------

QStringList PasswordTool::pools(const Policy& policy) {
  QStringList all;
  if (policy.includeLowercase) all << QStringLiteral("abcdefghijklmnopqrstuvwxyz");
  if (policy.includeUppercase) all << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  if (policy.includeDigits) all << QStringLiteral("0123456789");
  if (policy.includeSymbols) all << QStringLiteral("!@#$%^&*()-_=+[]{};:,.?/");
  QStringList kept;
  for (QString pool : all) {
    if (policy.excludeAmbiguous) {
      for (const QChar c : QStringLiteral("0O1lI|o")) pool.remove(c);
    }
    if (!pool.isEmpty()) kept << pool;
  }
  return kept;
}

QString PasswordTool::generate(const Policy& policy, int length, SecureRandom& random) {
  const QStringList available = pools(policy);
  if (available.isEmpty()) throw TextToolError(formatExceptionText(QStringLiteral("至少需要选择一种字符类别。")));
  // Each pool takes one place, so four pools need a length of at least 4. The run method already
  // asks for 6 or more, so this stops direct callers.
  if (policy.requireEachCategory && length < available.size()) {
    throw TextToolError(formatExceptionText(
        QStringLiteral("长度至少需要为 %1，才能保证每类至少一个。").arg(available.size())));
  }
  // The remaining places are drawn from all pools joined, so each character, not each category, is
  // equally likely and a larger pool is hit more often.
  const QString joined = available.join(QString());
  QString characters;
  if (policy.requireEachCategory) {
    for (const QString& pool : available) characters += pool.at(random.below(static_cast<std::uint32_t>(pool.size())));
  }
  while (characters.size() < length) characters += joined.at(random.below(static_cast<std::uint32_t>(joined.size())));
  // Shuffles from the end, swapping place i with one drawn from 0 to i. Without it the guaranteed
  // characters would stand at the front in pool order, the first being a lowercase letter under
  // the default policy.
  for (qsizetype i = characters.size() - 1; i >= 1; --i) {
    const qsizetype j = random.below(static_cast<std::uint32_t>(i + 1));
    std::swap(characters[i], characters[j]);
  }
  return characters;
}

QString PasswordTool::detail(int length, std::int64_t count, const Policy& policy) {
  QStringList parts{QStringLiteral("len=%1").arg(length), QStringLiteral("count=%1").arg(count)};
  if (policy.includeLowercase) parts << QStringLiteral("lower");
  if (policy.includeUppercase) parts << QStringLiteral("upper");
  if (policy.includeDigits) parts << QStringLiteral("digit");
  if (policy.includeSymbols) parts << QStringLiteral("symbol");
  if (policy.requireEachCategory) parts << QStringLiteral("each>=1");
  if (policy.excludeAmbiguous) parts << QStringLiteral("no-ambiguous");
  return parts.join(QStringLiteral(" / "));
}

GeneratorOutcome PasswordTool::run(const QString& lengthText, const QString& countText, const Policy& policy,
                                   SecureRandom& random) {
  const auto length = parseInteger(lengthText.trimmed());
  if (!length) return GeneratorOutcome::failure(QStringLiteral("请输入有效长度。"));
  if (*length < 6 || *length > 128) return GeneratorOutcome::failure(QStringLiteral("密码长度需在 6 到 128 之间。"));
  const auto count = parseInteger(countText.trimmed());
  if (!count || *count < 1) return GeneratorOutcome::failure(QStringLiteral("生成数量至少为 1。"));
  if (*count > 100) return GeneratorOutcome::failure(QStringLiteral("生成数量需在 1 到 100 之间。"));
  // Built before generating so that a failed run stores the fields too. The texts are kept as
  // typed, so "0x10" stays "0x10", unlike the count of the other tools.
  const QMap<QString, QString> stored{{QStringLiteral("length"), lengthText.trimmed()},
                                      {QStringLiteral("count"), countText.trimmed()}};
  QStringList passwords;
  try {
    for (std::int64_t i = 0; i < *count; ++i) passwords << generate(policy, static_cast<int>(*length), random);
  } catch (const TextToolError& error) {
    // Policy and length are the same in each round, so this error comes with the first password. A
    // failing default random source throws std::runtime_error, which is not caught here and passes
    // to the caller.
    GeneratorOutcome failed = GeneratorOutcome::failure(error.text(), QStringLiteral("生成失败"));
    failed.stored = stored;
    return failed;
  }
  GeneratorOutcome o;
  o.succeeded = true;
  if (passwords.size() == 1) {
    o.output = passwords.first();
  } else {
    QStringList blocks;
    // The password goes in last: a "%" followed by a digit inside it would otherwise be taken for
    // a placeholder. passwordOutputEntries relies on this number and on the blank line between
    // blocks.
    for (int i = 0; i < passwords.size(); ++i) blocks << QStringLiteral("%1. %2").arg(i + 1).arg(passwords[i]);
    o.output = blocks.join(QStringLiteral("\n\n"));
  }
  o.resultLabel = QStringLiteral("已生成 %1 条").arg(*count);
  o.run = TextToolRun{QStringLiteral("generated"), detail(static_cast<int>(*length), *count, policy)};
  o.stored = stored;
  o.toast = true;
  return o;
}
