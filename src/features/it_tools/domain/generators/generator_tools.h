#pragma once

// The engines of the UUID, random number, dice and password cards: each
// run takes the typed texts and the card's flags and answers what the card
// shows and stores. Nothing here keeps state between runs.

#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>

#include "features/it_tools/domain/generators/generator_random.h"
#include "features/it_tools/domain/text/text_tool_outcome.h"

struct GeneratorOutcome {
  bool succeeded = false;
  QString output;       // success: the new output text
  QString error;        // failure: the error box text
  QString resultLabel;  // the label the session keeps ("未运行" after an input failure)
  std::optional<TextToolRun> run;
  // Texts the session stores after the run (key -> value), e.g. "count" -> "5".
  QMap<QString, QString> stored;
  bool toast = false;   // the label is shown as a toast

  static GeneratorOutcome failure(QString error, QString label = QStringLiteral("未运行")) {
    GeneratorOutcome o;
    o.error = std::move(error);
    o.resultLabel = std::move(label);
    return o;
  }
};

namespace generator_fields {

// An integer as the tools read typed text: optional sign, decimal digits, or
// 0x/0X and hexadecimal digits; nothing beyond the signed 64-bit range.
std::optional<std::int64_t> parseInteger(const QString& text);
// A finite real number in decimal notation (optional sign, fraction,
// exponent); "inf", "nan" and unreadable text give nothing.
std::optional<double> parseReal(const QString& text);

// The stepper arrows: the trimmed text read as an integer (else the
// fallback), plus `step`, clamped to minimum .. maximum.
QString stepValue(const QString& text, int step, std::int64_t fallback, std::optional<std::int64_t> maximum,
                  std::int64_t minimum);
// The clamp applied while typing: nothing for blank text; otherwise the
// integer (or the fallback) limited to the range, written in decimal.
// Answers the replacement text only when it differs from `text`.
std::optional<QString> clampNumeric(const QString& text, std::int64_t fallback, std::int64_t maximum,
                                    std::int64_t minimum);

// Lines of an output, trimmed, empty ones dropped (UUID, random, dice).
QStringList outputEntries(const QString& text);
// The passwords of a password output (numbered blocks or one bare password).
QStringList passwordOutputEntries(const QString& text);

}  // namespace generator_fields

class UuidTool {
 public:
  static QString formatBytes(const std::array<std::uint8_t, 16>& bytes, bool uppercase);
  static QString generateV4(SecureRandom& random, bool uppercase);
  // `milliseconds` since the epoch; its low 48 bits lead the UUID.
  static QString generateV7(SecureRandom& random, std::int64_t milliseconds, bool uppercase);
  // version "v7" or anything else (v4). `clock` answers milliseconds since
  // the epoch and is read once per UUID.
  static GeneratorOutcome run(const QString& countText, const QString& version, bool uppercase, SecureRandom& random,
                              const std::function<std::int64_t()>& clock);
};

class RandomNumberTool {
 public:
  struct Request {
    QString minText;
    QString maxText;
    QString countText;
    QString decimalsText;
    bool integerMode = true;
    bool unique = false;
    bool sort = false;
  };
  static GeneratorOutcome run(const Request& request, std::mt19937_64& generator);
  // Fixed-point with `decimals` places; exponent form from 1e21 on.
  static QString formatDecimal(double value, int decimals);
};

class DiceTool {
 public:
  static GeneratorOutcome run(const QString& sidesText, const QString& countText, const QString& modifierText,
                              std::mt19937_64& generator);
};

class PasswordTool {
 public:
  struct Policy {
    bool includeLowercase = true;
    bool includeUppercase = true;
    bool includeDigits = true;
    bool includeSymbols = true;
    bool requireEachCategory = true;
    bool excludeAmbiguous = false;
  };
  // The character pools in order, after the ambiguity rule; empty ones dropped.
  static QStringList pools(const Policy& policy);
  // One password; throws TextToolError with the error box text.
  static QString generate(const Policy& policy, int length, SecureRandom& random);
  static GeneratorOutcome run(const QString& lengthText, const QString& countText, const Policy& policy,
                              SecureRandom& random);
  // "len=16 / count=10 / lower / upper / digit / symbol / each>=1"
  static QString detail(int length, std::int64_t count, const Policy& policy);
};
