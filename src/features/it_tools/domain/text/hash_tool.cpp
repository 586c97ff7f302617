/*
 * Computes digests and runs bcrypt hashing or checking for one request, and packs the result,
 * labels and history entry into an outcome. run() turns away empty input first, then either
 * digests the text directly or goes through the bcrypt object it is given. Refusals on the bcrypt
 * path are thrown as TextToolError and turned into a failed outcome in one place. The remaining
 * functions interpret mode names, read the fields of a bcrypt hash and change the letter case of a
 * finished digest.
 */
#include "features/it_tools/domain/text/hash_tool.h"

#include <QRegularExpression>
#include <algorithm>

#include "features/it_tools/domain/text/digest.h"
#include "features/it_tools/domain/text/utf8_text.h"

namespace HashTool {

namespace {

const QString kMd5 = QStringLiteral("md5");
const QString kSha1 = QStringLiteral("sha1");
const QString kSha256 = QStringLiteral("sha256");
const QString kSha512 = QStringLiteral("sha512");
const QString kBcryptHash = QStringLiteral("bcrypt-hash");
const QString kBcryptVerify = QStringLiteral("bcrypt-verify");

// The 64 characters of bcrypt's own Base64 alphabet.
bool isBcryptSaltChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'/';
}

// A well-formed bcrypt hash: "$2", an optional a, b or y, "$", a cost from
// 04 to 31, "$", 22 salt characters; at least 28 characters in all.
// Returns the cost, or nothing.
std::optional<int> wellFormedCost(const QString& hash) {
  // The length check also makes the fixed indexing below valid. 28 is the shortest form, without a
  // variant letter: "$2$", two cost digits, "$" and 22 salt characters.
  if (hash.size() < 28 || !hash.startsWith(QLatin1String("$2"))) return std::nullopt;
  qsizetype i = 2;
  if (hash[i] == u'a' || hash[i] == u'b' || hash[i] == u'y') ++i;
  if (hash[i] != u'$') return std::nullopt;
  ++i;
  if (i + 3 > hash.size() || !hash[i].isDigit() || !hash[i + 1].isDigit() || hash[i + 2] != u'$') return std::nullopt;
  // isDigit() also accepts digits of other scripts, whose codes lie above "9"; they would break
  // the subtraction below.
  if (hash[i].unicode() > u'9' || hash[i + 1].unicode() > u'9') return std::nullopt;
  const int cost = (hash[i].unicode() - u'0') * 10 + (hash[i + 1].unicode() - u'0');
  if (cost < 4 || cost > 31) return std::nullopt;
  i += 3;
  // With a variant letter the salt ends at character 29, so a hash of 28 characters can still fail
  // here.
  if (i + 22 > hash.size()) return std::nullopt;
  for (qsizetype k = i; k < i + 22; ++k) {
    if (!isBcryptSaltChar(hash[k])) return std::nullopt;
  }
  return cost;
}

QString digestLabel(const QString& mode) { return modeLabel(mode) + QStringLiteral(" 已生成"); }

}  // namespace

QString modeLabel(const QString& mode) {
  if (mode == kSha1) return QStringLiteral("SHA1");
  if (mode == kSha256) return QStringLiteral("SHA256");
  if (mode == kSha512) return QStringLiteral("SHA512");
  if (mode == kBcryptHash) return QStringLiteral("bcrypt 哈希");
  if (mode == kBcryptVerify) return QStringLiteral("bcrypt 校验");
  return QStringLiteral("MD5");
}

bool usesBcrypt(const QString& mode) { return mode == kBcryptHash || mode == kBcryptVerify; }

bool requiresCompare(const QString& mode) { return mode == kBcryptVerify; }

// The comparison is exact and case-sensitive, so "SHA256" falls back to "md5".
QString normaliseMode(const QString& mode) {
  for (const QString* known : {&kMd5, &kSha1, &kSha256, &kSha512, &kBcryptHash, &kBcryptVerify}) {
    if (mode == *known) return mode;
  }
  return kMd5;
}

// The upper limit lies below kMaxCheckedCost, so the cost of a hash made here does not stop it
// from being checked here later.
int clampCost(int cost) { return std::clamp(cost, 4, 15); }

QString formatOutput(const QString& text, const QString& mode, bool upper) {
  // The letters of a bcrypt hash are case-sensitive, so changing them would give a different hash.
  if (usesBcrypt(mode)) return text;
  return upper ? text.toUpper() : text.toLower();
}

QString extractBcryptPrefix(const QString& hash) {
  static const QRegularExpression prefix(QStringLiteral("^(\\$2[aby])\\$"));
  const QRegularExpressionMatch m = prefix.match(hash.trimmed());
  return m.hasMatch() ? m.captured(1) : QStringLiteral("未知");
}

std::optional<int> extractBcryptCost(const QString& hash) {
  static const QRegularExpression cost(QStringLiteral("^\\$2[aby]\\$([0-9]{2})\\$"));
  const QRegularExpressionMatch m = cost.match(hash.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1).toInt();
}

QString digestHex(const QString& text, const QString& mode) {
  DigestAlgorithm algorithm = DigestAlgorithm::Md5;
  if (mode == kSha1) algorithm = DigestAlgorithm::Sha1;
  else if (mode == kSha256) algorithm = DigestAlgorithm::Sha256;
  else if (mode == kSha512) algorithm = DigestAlgorithm::Sha512;
  return QString::fromLatin1(digestBytes(algorithm, utf8Bytes(text)).toHex());
}

Outcome run(const Request& request, const HashToolBcrypt& bcrypt) {
  Outcome o;
  // Set before the early returns, so the trimmed text is kept even when the request is refused.
  o.compare = request.compare.trimmed();
  const QString& mode = request.mode;
  // Not trimmed: a single space is valid input and is hashed as it stands.
  if (request.input.isEmpty()) {
    o.error = QStringLiteral("请输入要处理的文本或密码。");
    o.resultLabel = textToolIdleLabel();
    return o;
  }
  if (requiresCompare(mode) && o.compare.isEmpty()) {
    o.error = QStringLiteral("请输入要校验的 bcrypt 哈希。");
    o.resultLabel = textToolIdleLabel();
    return o;
  }
  const qsizetype inputBytes = utf8Bytes(request.input).size();
  if (!usesBcrypt(mode)) {
    const bool known = mode == kMd5 || mode == kSha1 || mode == kSha256 || mode == kSha512;
    const QString hex = digestHex(request.input, mode);
    o.succeeded = true;
    o.toast = true;
    // An unknown mode gets the MD5 digest in lower case, whatever the uppercase setting.
    o.output = known ? formatOutput(hex, mode, request.uppercase) : hex;
    o.resultLabel = digestLabel(mode);
    o.run = TextToolRun{known ? mode : kMd5, QStringLiteral("%1 bytes").arg(inputBytes)};
    return o;
  }
  try {
    // Counts UTF-8 bytes, not characters: 25 characters of three bytes each make 75 and are
    // refused.
    if (inputBytes > kMaxBcryptInputBytes) {
      throw TextToolError(QStringLiteral("bcrypt 最多只能处理 72 字节（UTF-8）的输入，请缩短后再试。"));
    }
    if (mode == kBcryptHash) {
      const int cost = clampCost(request.cost);
      o.output = bcrypt.hash(request.input, cost);
      o.resultLabel = QStringLiteral("bcrypt 已生成");
      o.run = TextToolRun{kBcryptHash, QStringLiteral("cost=%1").arg(cost)};
    } else {
      const std::optional<int> cost = wellFormedCost(o.compare);
      if (!cost) throw TextToolError(QStringLiteral("bcrypt 哈希格式无效。"));
      // Has to come before check(), which would otherwise spend the time that the cost demands.
      if (*cost > kMaxCheckedCost) throw TextToolError(QStringLiteral("bcrypt 成本因子超过 16，未校验。"));
      // A mismatch is still a successful run; only its label, output and history entry differ.
      const bool matched = bcrypt.check(request.input, o.compare);
      QStringList lines{QStringLiteral("校验结果：") + (matched ? QStringLiteral("匹配") : QStringLiteral("不匹配")),
                        QStringLiteral("哈希前缀：") + extractBcryptPrefix(o.compare)};
      // These readers require a variant letter, which wellFormedCost() does not. For a "$2$" hash
      // the prefix is shown as unknown, the cost line is left out and the history entry reads
      // "verify".
      const std::optional<int> shownCost = extractBcryptCost(o.compare);
      if (shownCost) lines << QStringLiteral("成本因子：%1").arg(*shownCost);
      o.output = lines.join(u'\n');
      o.resultLabel = matched ? QStringLiteral("校验匹配") : QStringLiteral("校验不匹配");
      o.run = TextToolRun{matched ? QStringLiteral("bcrypt-match") : QStringLiteral("bcrypt-mismatch"),
                          shownCost ? QStringLiteral("cost=%1").arg(*shownCost) : QStringLiteral("verify")};
    }
    o.succeeded = true;
    o.toast = true;
  } catch (const TextToolError& e) {
    // Puts the outcome in one consistent failed state, wherever the exception came from; the
    // compare text is kept.
    o.succeeded = false;
    o.toast = false;
    o.output.clear();
    o.run.reset();
    o.error = e.text();
    o.resultLabel = QStringLiteral("处理失败");
  }
  return o;
}

// Rewrites the text already shown, so no digest is computed again.
std::optional<CaseSwitch> switchCase(const QString& resultText, const QString& mode, bool upper) {
  if (resultText.trimmed().isEmpty() || usesBcrypt(mode)) return std::nullopt;
  return CaseSwitch{formatOutput(resultText, mode, upper),
                    upper ? QStringLiteral("已切换为大写") : QStringLiteral("已切换为小写")};
}

}  // namespace HashTool
