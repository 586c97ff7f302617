#pragma once

// The digests of one file as the checksum card lists them.

#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

struct FileChecksumResult {
  QString path;  // trimmed
  qint64 size = 0;
  // "SHA-256", "SHA-1", "MD5" in this order; lower-case hexadecimal.
  std::vector<std::pair<QString, QString>> digests;

  QString digest(const QString& algorithm) const;

  // The first algorithm whose digest equals `expected` once it is trimmed,
  // lower-cased and stripped of white space, ":" and "-"; nothing when none
  // does or nothing is left. A prefix never matches.
  std::optional<QString> matchingAlgorithm(const QString& expected) const;
};
