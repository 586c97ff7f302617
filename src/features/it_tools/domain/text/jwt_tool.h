#pragma once

// The JWT tool's engine: parse a token into its header and payload (the
// signature is not checked) and generate an HS256 or unsigned token.
// Messages of the tool's own checks are shown as they stand.

#include <QByteArray>
#include <QString>
#include <QTimeZone>

#include "core/storage/json.h"
#include "features/it_tools/domain/text/text_tool_outcome.h"

namespace JwtTool {

// The texts a new session starts with (two-space indented, four lines).
QString defaultHeader();
QString defaultPayload();
// "generate" stays, anything else acts as "parse".
QString normaliseMode(const QString& mode);

struct Outcome : TextToolOutcome {
  // On success: the session's new `mode`, `input` (the trimmed token or the
  // generated one), and the pretty `header` and `payload`, which also go
  // into the header and payload fields.
  QString mode;
  QString input;
  QString header;
  QString payload;
  // On success the header and payload fields are recreated; a generated
  // token also recreates the token field.
  bool recreateTokenField = false;
};

// "解析" in parse mode. `zone` gives the local time of exp.
Outcome parse(const QString& tokenField, const QTimeZone& zone);
// "生成" in generate mode; the secret is taken as typed.
Outcome generate(const QString& headerField, const QString& payloadField, const QString& secret);
// The filled button: parse or generate by the shown mode.
Outcome run(const QString& shownMode, const QString& tokenField, const QString& headerField, const QString& payloadField,
            const QString& secret, const QTimeZone& zone);

// A token segment (base64url, padding optional, the standard alphabet
// accepted) as a JSON object; `name` ("Header", "Payload") names it in
// failures.
Json decodeSegment(const QString& segment, const QString& name);
// JSON text that must hold an object: "<name> 必须是 JSON 对象。" otherwise.
Json decodeJsonObject(const QString& text, const QString& name);
// Compact JSON, UTF-8, base64url without padding.
QString encodeSegment(const Json& object);
// base64url (RFC 4648, section 5) with every "=" removed.
QString base64UrlEncodeBytes(const QByteArray& bytes);
// "2026-04-12 10:40:00.000" of the payload's exp in `zone`, or "n/a" when
// exp is missing or not a number. Throws TextToolError beyond the range of
// dates.
QString expiryText(const Json& payload, const QTimeZone& zone);

}  // namespace JwtTool
