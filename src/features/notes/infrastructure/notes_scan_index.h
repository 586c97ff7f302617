#pragma once

// What the notes scan learned of each file from its bytes, kept between runs
// so that a start with a large tree reads only the files that changed.
//
// For every note file the scan reads the whole file (to know it is UTF-8
// text) and its sidecar (the star and the stored times). The index keeps the
// result of those reads beside each file's stamp (size, modification and
// change times in nanoseconds, inode); a later scan that finds the same
// stamp takes the result from the index and reads nothing. A file whose
// change time lies within `kTrustMarginNs` of the scan's start is not kept:
// a write in the same tick of the file system's clock could leave the stamp
// as it was.
//
// The index lives outside the data root (nothing under the root changes),
// one file per root in a private folder of the user's cache, named by a
// digest of the root's path and naming the root inside. A missing, foreign
// or damaged index (its checksum fails) is no index: the scan reads every
// file, as it does when no folder is set (tests, tools).

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

#include "features/notes/domain/note_body.h"

// The fields of a native note's sidecar that the scan uses, as text.
struct NoteSidecarFields {
  bool starred = false;
  QString createdText;                 // trimmed; "" when absent or null
  QString updatedText;                 // trimmed; "" when absent or null
  std::optional<QString> trashedText;  // trimmed "trashedAt" when it is non-empty text
  bool operator==(const NoteSidecarFields&) const = default;
};

struct NoteFileFacts {
  NoteFileStamp file;
  bool utf8 = true;  // the bytes are UTF-8 (binary files are never read)
  // A native note's sidecar: its stamp when it is a file, and its fields
  // when it parsed (nothing: a sidecar that is not the expected JSON).
  std::optional<NoteFileStamp> sidecar;
  std::optional<NoteSidecarFields> fields;
  bool operator==(const NoteFileFacts&) const = default;
};

class NotesScanIndex {
 public:
  using Facts = QHash<QString, NoteFileFacts>;  // by record id

  // Writes within this span before a scan's start are not trusted (2 s:
  // coarser than any file system clock the program meets). Tests that
  // write their files just before a scan set a margin of 0.
  static constexpr std::int64_t kTrustMarginNs = 2'000'000'000;
  static void setTrustMargin(std::int64_t ns);
  static std::int64_t trustMargin();

  // The folder that holds the index files of the process's scans; empty
  // (the default) keeps no index.
  static void setFolder(const QString& folder);
  static QString folder();
  // <user cache>/Ombrix/notes-index.
  static QString defaultFolder();
  // The index file of `root` in `folder`.
  static QString fileFor(const QString& folder, const QString& root);

  // The index of `root` kept in `folder`; empty when there is none or it
  // cannot be used (the reason goes to the log when the file is damaged).
  static Facts load(const QString& folder, const QString& root);
  // Replaces the index of `root` in `folder` (the folder made private).
  // Throws FileSystemError when it cannot be written.
  static void save(const QString& folder, const QString& root, const Facts& facts);
  // The same on a thread of its own, after the saves asked before (the
  // scan does not wait for it); a failure is logged.
  static void saveLater(const QString& folder, const QString& root, Facts facts);
  // Blocks until the saves asked so far are done.
  static void waitForSaves();

  static QByteArray encode(const QString& root, const Facts& facts);
  // Nothing when the bytes are not an index of `root` in this format.
  static std::optional<Facts> decode(const QString& root, const QByteArray& bytes);
};
