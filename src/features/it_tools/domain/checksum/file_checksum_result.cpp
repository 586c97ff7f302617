/*
 * Looks a digest up by algorithm name and, the other way round, an algorithm by its digest; both
 * scan in stored order and take the first match.
 */
#include "features/it_tools/domain/checksum/file_checksum_result.h"

QString FileChecksumResult::digest(const QString& algorithm) const {
  for (const auto& [name, value] : digests) {
    if (name == algorithm) return value;
  }
  return {};
}

std::optional<QString> FileChecksumResult::matchingAlgorithm(const QString& expected) const {
  const QString lowered = expected.trimmed().toLower();
  QString normalised;
  normalised.reserve(lowered.size());
  for (const QChar c : lowered) {
    if (c.isSpace() || c == QLatin1Char(':') || c == QLatin1Char('-')) continue;
    normalised.append(c);
  }
  // Without this guard, text such as ":-" would match an entry whose digest is empty.
  if (normalised.isEmpty()) return std::nullopt;
  for (const auto& [name, value] : digests) {
    if (value.toLower() == normalised) return name;
  }
  return std::nullopt;
}
