/*
 * Converts stickies and the board viewport to and from JSON, and derives a sticky's display title.
 * Reading replaces missing or non-finite numbers with defaults, so a loaded record holds only
 * finite coordinates and sizes, while a value that is not an object throws JsonTypeError. Edits go
 * through copyWith, which leaves the source record untouched.
 */
#include "features/stickies/domain/sticky_records.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdint>

#include "core/time/date_time_format.h"
#include "core/storage/json_fields.h"

using namespace json_fields;

namespace {

// A JSON number written from a double: always a real (240.0, not 240).
Json real(double v) { return Json(static_cast<double>(v)); }

// A stored number that is not finite (beyond the double range) reads as
// the field's default: it could be neither shown nor written back.
double finiteOr(const std::optional<double>& v, double fallback) {
  return v && std::isfinite(*v) ? *v : fallback;
}

// zIndex: a number outside the 64-bit range (or not finite) reads as 0
// rather than saturating, so it cannot pin a card in front for good.
std::int64_t zIndexOf(const Json& map) {
  const auto z = optNumberStrict(map, "zIndex");
  if (!z) return 0;
  const Json& v = map.at("zIndex");
  // Must precede the integer branch, since is_number_integer is also true for unsigned values.
  // 9223372036854775808, one above the signed maximum, reads as 0 here.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return 0;
  if (v.is_number_integer()) return optTruncatedIntStrict(map, "zIndex").value_or(0);
  // The bound is 2^63. The largest signed value has no exact double and would round up to it, so
  // equality has to be refused before the conversion.
  if (!std::isfinite(*z) || *z >= 9.2233720368547758e18 || *z <= -9.2233720368547758e18) return 0;
  return truncateToInt(*z);
}

}  // namespace

// Each test asks whether a change is present, not what it holds: checked = false, x = 0 and an
// empty title are all applied. The id and createdAt carry over.
StickyNote StickyNote::copyWith(const QString& newUpdatedAt, const StickyNoteChanges& c) const {
  StickyNote n = *this;
  if (c.title) n.title = *c.title;
  if (c.text) n.text = *c.text;
  if (c.x) n.x = *c.x;
  if (c.y) n.y = *c.y;
  if (c.width) n.width = *c.width;
  if (c.height) n.height = *c.height;
  if (c.zIndex) n.zIndex = *c.zIndex;
  if (c.checked) n.checked = *c.checked;
  n.updatedAt = newUpdatedAt;
  return n;
}

Json StickyNote::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["title"] = jsonText(title);
  m["text"] = jsonText(text);
  m["x"] = real(x);
  m["y"] = real(y);
  m["width"] = real(width);
  m["height"] = real(height);
  m["zIndex"] = zIndex;
  m["checked"] = checked;
  m["createdAt"] = jsonText(createdAt);
  m["updatedAt"] = jsonText(updatedAt);
  return m;
}

StickyNote StickyNote::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("sticky: expected an object");
  StickyNote n;
  n.id = optTextStrict(map, "id").value_or(QString()).trimmed();
  n.title = optTextStrict(map, "title").value_or(QString());
  n.text = optTextStrict(map, "text").value_or(QString());
  n.x = finiteOr(optNumberStrict(map, "x"), 0);
  n.y = finiteOr(optNumberStrict(map, "y"), 0);
  n.width = finiteOr(optNumberStrict(map, "width"), 240);
  n.height = finiteOr(optNumberStrict(map, "height"), 180);
  n.zIndex = zIndexOf(map);
  n.checked = optBoolStrict(map, "checked").value_or(false);
  const auto createdAt = optTextStrict(map, "createdAt");
  // Only an absent timestamp becomes the time of reading; a blank one stays as an empty string.
  n.createdAt = createdAt ? createdAt->trimmed() : currentTimestamp();
  const auto updatedAt = optTextStrict(map, "updatedAt");
  n.updatedAt = updatedAt ? updatedAt->trimmed() : currentTimestamp();
  return n;
}

Json StickyViewport::toJson() const {
  Json m = Json::object();
  m["scale"] = real(scale);
  m["offsetX"] = real(offsetX);
  m["offsetY"] = real(offsetY);
  return m;
}

StickyViewport StickyViewport::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("sticky viewport: expected an object");
  StickyViewport v;
  const auto scale = optNumberStrict(map, "scale");
  // Not-a-number and infinite scales cannot be shown; they count as absent.
  v.scale = (scale && std::isfinite(*scale) && *scale > 0) ? *scale : 1.0;
  const auto ox = optNumberStrict(map, "offsetX");
  const auto oy = optNumberStrict(map, "offsetY");
  v.offsetX = (ox && std::isfinite(*ox)) ? *ox : 0.0;
  v.offsetY = (oy && std::isfinite(*oy)) ? *oy : 0.0;
  return v;
}

// Prefers the trimmed title, then the first non-blank line of the text, cut to 12 characters.
// Gives an empty string when both are blank, so the caller has to handle that.
QString stickyResolvedTitle(const StickyNote& note) {
  const QString title = note.title.trimmed();
  if (!title.isEmpty()) return title;
  QString text = note.text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    // The Unicode option lets \s match blanks such as the ideographic space. Runs are folded
    // before counting, so "a   b" counts as 3.
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString folded = line;
    folded.replace(spaces, QStringLiteral(" "));
    // Counted in code points, because cutting the UTF-16 string could split a surrogate pair, for
    // instance in an emoji.
    const QList<uint> codePoints = folded.toUcs4();
    if (codePoints.size() <= 12) return folded;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), 12);
  }
  return QString();
}
