#pragma once

// The digest and bcrypt tool's engine: MD5, SHA-1, SHA-256 and SHA-512 of a
// text's UTF-8 bytes, bcrypt hashing ("$2b$" hashes) and bcrypt checks.
//
// bcrypt is slow by design: the card runs `run` on a worker for the bcrypt
// modes. Checks refuse hashes whose cost is above 16 (each step doubles the
// time; cost 31 takes days), and inputs longer than 72 UTF-8 bytes, which
// bcrypt would cut silently.

#include <QString>
#include <optional>

#include "features/it_tools/domain/text/text_tool_outcome.h"

// bcrypt itself, supplied by the infrastructure layer.
class HashToolBcrypt {
 public:
  virtual ~HashToolBcrypt() = default;
  // A "$2b$" hash of `password` with `cost` and a fresh random salt.
  // Throws TextToolError when the system cannot make one.
  virtual QString hash(const QString& password, int cost) const = 0;
  // `password` hashed again with the salt, cost and variant of `hash`,
  // compared with `hash` as a whole. Throws TextToolError when the system
  // cannot hash with that setting.
  virtual bool check(const QString& password, const QString& hash) const = 0;
};

namespace HashTool {

// "MD5", "SHA1", "SHA256", "SHA512", "bcrypt 哈希", "bcrypt 校验"; any other
// mode text is named "MD5".
QString modeLabel(const QString& mode);
bool usesBcrypt(const QString& mode);
bool requiresCompare(const QString& mode);
// One of the six modes, else "md5" (the mode switch).
QString normaliseMode(const QString& mode);
// Costs the card offers and stores: 4 to 15.
int clampCost(int cost);

// The text unchanged for a bcrypt mode, else all upper or lower case.
QString formatOutput(const QString& text, const QString& mode, bool upper);
// "$2a", "$2b" or "$2y" from the start of the trimmed hash, else "未知".
QString extractBcryptPrefix(const QString& hash);
// The two cost digits after the prefix, or nothing.
std::optional<int> extractBcryptCost(const QString& hash);

// Lower-case hexadecimal digest of the text's UTF-8 bytes for a digest mode;
// any other mode text gives MD5.
QString digestHex(const QString& text, const QString& mode);

struct Request {
  QString mode;      // the shown mode
  bool uppercase = false;
  QString input;     // as typed
  QString compare;   // as typed; trimmed here
  int cost = 10;     // the shown cost
};

struct Outcome : TextToolOutcome {
  // The trimmed compare text the session keeps.
  QString compare;
};

// One press of "生成摘要", "生成哈希" or "校验".
Outcome run(const Request& request, const HashToolBcrypt& bcrypt);

// The case chip on a shown result: the rewritten result and its label
// ("已切换为大写"/"已切换为小写") when the result is not blank and the mode is
// not a bcrypt mode; nothing otherwise.
struct CaseSwitch {
  QString output;
  QString resultLabel;
};
std::optional<CaseSwitch> switchCase(const QString& resultText, const QString& mode, bool upper);

// Refusals of the bcrypt modes.
constexpr int kMaxBcryptInputBytes = 72;
constexpr int kMaxCheckedCost = 16;

}  // namespace HashTool
