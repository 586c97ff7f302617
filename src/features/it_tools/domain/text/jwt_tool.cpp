/*
 * Reads a JWT into indented header and payload text, and builds a token from two JSON objects. run
 * picks generate or parse by the normalised mode. Parsing takes each segment through base64url,
 * strict UTF-8 and the JSON reader in turn, then adds the local expiry time; generating goes the
 * other way and appends the signature. The helpers report trouble by throwing TextToolError, and
 * parse and generate each catch it and return a fresh outcome holding only the mode, the message
 * and a label.
 */
#include "features/it_tools/domain/text/jwt_tool.h"

#include <cmath>

#include "features/it_tools/domain/text/base64_tool.h"
#include "features/it_tools/domain/text/digest.h"
#include "features/it_tools/domain/text/json_tool.h"
#include "features/it_tools/domain/text/local_time.h"
#include "features/it_tools/domain/text/utf8_text.h"

namespace JwtTool {

QString defaultHeader() { return QStringLiteral("{\n  \"alg\": \"HS256\",\n  \"typ\": \"JWT\"\n}"); }

QString defaultPayload() { return QStringLiteral("{\n  \"sub\": \"demo-user\",\n  \"iat\": 1776000000\n}"); }

QString normaliseMode(const QString& mode) {
  return mode == QLatin1String("generate") ? QStringLiteral("generate") : QStringLiteral("parse");
}

QString base64UrlEncodeBytes(const QByteArray& bytes) { return Base64Tool::encodeBytes(bytes, true, false); }

// The compact form is what gets encoded, so white space typed between tokens in the fields does
// not reach the token.
QString encodeSegment(const Json& object) { return base64UrlEncodeBytes(utf8Bytes(JsonTool::compact(object))); }

Json decodeJsonObject(const QString& text, const QString& name) {
  Json value = JsonTool::parse(text);
  if (!value.is_object()) throw TextToolError(name + QStringLiteral(" 必须是 JSON 对象。"));
  return value;
}

Json decodeSegment(const QString& segment, const QString& name) {
  QString padded = segment;
  if (!padded.endsWith(u'=')) {
    // Four base64 characters carry three bytes, so a remainder of one cannot occur in whole data:
    // 5 characters are refused, while 6 are padded with "==" to 8. Text that already ends in "="
    // goes to the decoder as it is.
    if (padded.size() % 4 == 1) throw TextToolError(name + QStringLiteral(" 段不是有效的 base64url 文本。"));
    while (padded.size() % 4 != 0) padded += u'=';
  }
  QByteArray bytes;
  try {
    bytes = Base64Tool::decodeBytes(padded);
  } catch (const TextToolError&) {
    // The decoder's own message is replaced by one that names the segment.
    throw TextToolError(name + QStringLiteral(" 段不是有效的 base64url 文本。"));
  }
  const std::optional<QString> text = decodeUtf8Strict(bytes);
  if (!text) throw TextToolError(name + QStringLiteral(" 段不是有效的 UTF-8 文本。"));
  return decodeJsonObject(*text, name);
}

QString expiryText(const Json& payload, const QTimeZone& zone) {
  const auto exp = payload.find("exp");
  if (exp == payload.end() || !exp->is_number()) return QStringLiteral("n/a");
  // The integer part, as seconds; beyond 100,000,000 days there is no date.
  constexpr std::int64_t kMaxSeconds = LocalTime::kMaxMicros / LocalTime::kMicrosPerSecond;
  std::int64_t seconds = 0;
  bool inRange = true;
  // Asked first because is_number_integer is also true for unsigned values, and one above the
  // signed range must not be read as int64.
  if (exp->is_number_unsigned()) {
    const auto v = exp->get<std::uint64_t>();
    // Compared while still unsigned, since the cast below is only meaningful for a value in range.
    inRange = v <= static_cast<std::uint64_t>(kMaxSeconds);
    seconds = inRange ? static_cast<std::int64_t>(v) : 0;
  } else if (exp->is_number_integer()) {
    const auto v = exp->get<std::int64_t>();
    inRange = v >= -kMaxSeconds && v <= kMaxSeconds;
    seconds = v;
  } else {
    // Fractions are cut towards zero, so 1776000000.9 counts as 1776000000. The range is checked
    // on the double, because converting one that does not fit an integer is undefined.
    const double v = std::trunc(exp->get<double>());
    inRange = v >= -static_cast<double>(kMaxSeconds) && v <= static_cast<double>(kMaxSeconds);
    seconds = inRange ? static_cast<std::int64_t>(v) : 0;
  }
  if (!inRange) throw TextToolError(QStringLiteral("exp 超出可表示的日期范围。"));
  // The range check above keeps this multiplication within kMaxMicros.
  const LocalTime::Fields local = LocalTime::toZone(seconds * LocalTime::kMicrosPerSecond, zone);
  // The fraction is a constant because only whole seconds get this far.
  return LocalTime::formatDateTime(local) + QStringLiteral(".000");
}

Outcome parse(const QString& tokenField, const QTimeZone& zone) {
  Outcome o;
  o.mode = QStringLiteral("parse");
  const QString token = tokenField.trimmed();
  if (token.isEmpty()) {
    o.error = QStringLiteral("请输入 JWT。");
    o.resultLabel = textToolIdleLabel();
    return o;
  }
  try {
    // Empty parts are kept, so an unsigned token "h.p." has three and is reported as segments=3.
    // Parts after the second are counted but not decoded.
    const QStringList parts = token.split(u'.');
    if (parts.size() < 2) throw TextToolError(QStringLiteral("JWT 至少需要 header.payload 两段。"));
    const Json header = decodeSegment(parts[0], QStringLiteral("Header"));
    const Json payload = decodeSegment(parts[1], QStringLiteral("Payload"));
    o.header = JsonTool::pretty(header);
    o.payload = JsonTool::pretty(payload);
    // An exp out of range throws here and fails the whole parse, although both segments were
    // readable.
    const QString expiry = expiryText(payload, zone);
    o.succeeded = true;
    o.toast = true;
    o.input = token;
    o.output = QStringLiteral("Header\n") + o.header + QStringLiteral("\n\nPayload\n") + o.payload +
               QStringLiteral("\n\nexp(local): ") + expiry;
    o.resultLabel = QStringLiteral("解析完成");
    o.run = TextToolRun{QStringLiteral("parsed"), QStringLiteral("segments=%1").arg(parts.size())};
  } catch (const TextToolError& e) {
    // Header and payload may already be filled in when the failure comes, so the outcome starts
    // over.
    o = Outcome();
    o.mode = QStringLiteral("parse");
    o.error = e.text();
    o.resultLabel = QStringLiteral("解析失败");
  }
  return o;
}

Outcome generate(const QString& headerField, const QString& payloadField, const QString& secret) {
  Outcome o;
  o.mode = QStringLiteral("generate");
  try {
    const QString headerText = headerField.trimmed();
    const QString payloadText = payloadField.trimmed();
    if (headerText.isEmpty() || payloadText.isEmpty()) {
      throw TextToolError(QStringLiteral("请输入 Header 和 Payload JSON。"));
    }
    Json header = decodeJsonObject(headerText, QStringLiteral("Header"));
    const Json payload = decodeJsonObject(payloadText, QStringLiteral("Payload"));
    // The insertion comes before the search for alg because it may invalidate iterators into the
    // header. The added member is part of what is encoded and shown.
    if (!header.contains("typ")) header["typ"] = "JWT";
    QString algorithm = QStringLiteral("HS256");
    if (const auto alg = header.find("alg"); alg != header.end()) {
      if (!alg->is_string()) throw TextToolError(QStringLiteral("Header 的 alg 必须是字符串。"));
      // Only this copy is normalised: "hs256" selects HS256, but the token's header keeps the
      // spelling that was typed.
      algorithm = QString::fromStdString(alg->get<std::string>()).trimmed().toUpper();
    }
    const QString signingInput = encodeSegment(header) + QLatin1Char('.') + encodeSegment(payload);
    QString token;
    if (algorithm == QLatin1String("NONE")) {
      // The closing dot stays, leaving an empty third segment in place of a signature.
      token = signingInput + QLatin1Char('.');
    } else if (algorithm == QLatin1String("HS256")) {
      if (secret.isEmpty()) throw TextToolError(QStringLiteral("HS256 需要 Secret。"));
      // The HMAC covers the encoded "header.payload" text, not the JSON, so it must be computed on
      // exactly the characters that go into the token.
      const QByteArray signature = hmacBytes(DigestAlgorithm::Sha256, utf8Bytes(secret), utf8Bytes(signingInput));
      token = signingInput + QLatin1Char('.') + base64UrlEncodeBytes(signature);
    } else {
      throw TextToolError(QStringLiteral("当前仅支持 alg=HS256 或 alg=none。"));
    }
    o.succeeded = true;
    o.toast = true;
    o.recreateTokenField = true;
    o.input = token;
    // Shown from the parsed objects, so the header field also receives a typ that was added above.
    o.header = JsonTool::pretty(header);
    o.payload = JsonTool::pretty(payload);
    o.output = QStringLiteral("Token\n") + token + QStringLiteral("\n\nHeader\n") + o.header +
               QStringLiteral("\n\nPayload\n") + o.payload;
    o.resultLabel = QStringLiteral("生成完成");
    o.run = TextToolRun{QStringLiteral("generated"), QStringLiteral("alg=") + algorithm};
  } catch (const TextToolError& e) {
    o = Outcome();
    o.mode = QStringLiteral("generate");
    o.error = e.text();
    o.resultLabel = QStringLiteral("生成失败");
  }
  return o;
}

Outcome run(const QString& shownMode, const QString& tokenField, const QString& headerField, const QString& payloadField,
            const QString& secret, const QTimeZone& zone) {
  if (normaliseMode(shownMode) == QLatin1String("generate")) return generate(headerField, payloadField, secret);
  return parse(tokenField, zone);
}

}  // namespace JwtTool
