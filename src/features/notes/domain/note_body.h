#pragma once

// The text of a note file as its record holds it. A record the scan made
// holds no text: the notes list needs names, times and stars, and ten
// thousand texts would double the memory of a full workspace. Such a body
// reads the file when its text is first asked for, at the record's id of
// that moment (a move or rename changes the id and the file together, so
// nothing here follows them), and keeps what it read for that id. A body
// whose text was set (a save, a move's rewritten references, a seed, the
// state's JSON form) holds that text.
//
// Copies share what was read. Reading is safe from any thread.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

// Reads the file of a record id for a body; throws with the reason when it
// cannot (missing, unreadable, no longer UTF-8).
class NoteBodySource {
 public:
  virtual ~NoteBodySource() = default;
  virtual QString read(const QString& id) const = 0;
};

// What the scan saw of a file: two bodies of the same id with equal stamps
// are the same text without reading either.
struct NoteFileStamp {
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  std::uint64_t inode = 0;
  bool operator==(const NoteFileStamp&) const = default;
};

class NoteBody {
 public:
  NoteBody() = default;
  NoteBody(QString text) : held_(std::move(text)) {}  // NOLINT: a text is a held body
  NoteBody(const char* text) : held_(QString::fromUtf8(text)) {}  // NOLINT
  static NoteBody onDisk(std::shared_ptr<const NoteBodySource> source, const NoteFileStamp& stamp);

  bool isHeld() const { return !lazy_; }
  // The held text; "" for a body on disk.
  const QString& heldText() const { return held_; }

  // The text of the record `id`: the held text, else the file's, read once
  // per id and kept. Throws the source's error when the file cannot be read
  // (nothing is kept then; the next call reads again).
  QString textAt(const QString& id) const;
  // The same, but a text read now is not kept (a pass over every note keeps
  // only what it derives).
  QString peekAt(const QString& id) const;

  // The text of the record `id` as far as it is known without reading: the
  // held text, or the file's text read and kept for that id.
  std::optional<QString> knownAt(const QString& id) const;

  // The same text for records of the same id, known without reading: one
  // shared body, equal held texts, or two scans of an unchanged file.
  bool sameAs(const NoteBody& other) const;

 private:
  struct OnDisk;
  QString held_;
  std::shared_ptr<OnDisk> lazy_;
};
