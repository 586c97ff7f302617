#pragma once

// meta.json's text, put together from printed parts. The file holds every
// link's order (megabytes at 100,000 links) and a change touches one or two
// entries of it, so the last text is kept with the place of each part in
// it: every entry of an object member of the document (a space, a
// category, a link), beside a digest of its content, and the other members
// whole. A print
// makes again only the entries whose key or content changed and joins the
// rest: the bytes are exactly those of the whole document's pretty dump
// (two-space indent, UTF-8 kept, invalid UTF-8 replaced).
//
// Beside it, what the file on disk holds: the stamp the file had when it
// held exactly the last printed text (after a write of it, or a read that
// found it). While the file keeps that stamp (settled), a write compares
// with what it printed last instead of reading the file back.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/json.h"
#include "core/storage/known_files.h"

class NavigationMetadataText {
 public:
  // The pretty dump of `document`, made from the last print where its parts
  // still fit (kept until the next print). `unchanged`: whether it is the
  // very text the last print gave (false for a first print).
  const std::string& print(const Json& document, bool& unchanged);
  void clear();

 private:
  // An entry of a section: its key, the digest of its content and where
  // `    "key": value` stands in the text.
  struct Entry {
    std::string key;
    std::uint64_t digest = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  struct Member {
    std::string key;
    // An object with entries: printed entry by entry; anything else whole
    // (the value's text at `offset`).
    bool section = false;
    std::size_t offset = 0;
    std::size_t length = 0;
    std::vector<Entry> entries;
  };
  std::vector<Member> members_;
  // The last text: the file's bytes, when it holds them. One copy, changed
  // in place when every part stays where it was.
  std::string text_;
  bool printed_ = false;
};

namespace navigation_metadata_file {

// After a read parsed meta.json into `document` (the normalised map) from
// `bytes`, stamped `stamp` (trusted): prints it, so that the next change
// prints only what it changed, and notes that the file holds that text
// when it does.
void noteRead(const QString& path, const Json& document, const QByteArray& bytes, const EntryStamp& stamp);
// Writes `document` to meta.json (durably, through a temporary file and a
// rename) unless the file already holds its text. A file this process
// wrote or read last, still with that stamp, is not read back; any other
// is read and compared first (and kept aside when it is not UTF-8).
// Returns whether it wrote. Throws FileSystemError.
bool write(const QString& path, const Json& document);
// Whether `stamp` is the one meta.json got from this process's own last
// write or confirmed read of it, marked with a precise time: a later change
// by anyone else cannot repeat it, so it is trusted at once.
bool trustedStamp(const QString& path, const EntryStamp& stamp);

}  // namespace navigation_metadata_file
