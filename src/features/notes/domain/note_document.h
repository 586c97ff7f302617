#pragma once

// The in-memory form of a native note: a document made of typed blocks.
// Every record is an immutable value; documents share blocks, items and
// delta lists freely. A delta is the rich-text editor's list of operation
// maps, kept exactly as read (a Json array of objects).
//
// The `fromJson` readers below read the older "domain" layout of note files
// (schemaVersion / blocks / {id, type, data}). They are strict: a value of
// the wrong JSON type throws JsonTypeError, which the note file codec turns
// into a plain-text fallback.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/storage/json.h"

enum class NoteBlockType {
  paragraph,
  heading,
  bulletList,
  numberedList,
  checkList,
  quote,
  divider,
  image,
  file,
  linkCard,
  callout,
  audio,
  video,
  codeBlock,
  table,
  bookmarkEmbed,
  unknown,
};

// The JSON type value of a block type ("bullet_list" for bulletList).
QString noteBlockTypeJsonValue(NoteBlockType type);
// The first type whose JSON value equals `text` exactly; unknown otherwise.
NoteBlockType noteBlockTypeFromJsonValue(const QString& text);

using NoteDelta = Json;  // always an array of objects

// The delta read from any JSON value: the map elements of a list, in order;
// anything else gives the empty list.
NoteDelta parseRichTextDelta(const Json& value);
// The delta of a plain text: CR LF folded to LF, a newline appended unless
// present; the empty text gives a single newline.
NoteDelta plainTextDelta(const QString& text);

struct AttachmentRef {
  QString path;
  QString name;
  QString mime;
  std::optional<std::int64_t> size;

  static AttachmentRef fromJson(const Json& map);
  Json toJson() const;
};

// A reference built from what the user or the importer gave: the path
// trimmed, the name its last segment (or `fallbackName`), size unknown.
AttachmentRef attachmentFromInput(const QString& mime, const QString& fallbackName, const QString& path);

struct NoteListItem {
  NoteDelta delta = NoteDelta::array();
  static NoteListItem fromJson(const Json& map);
  Json toJson() const;
};

struct NoteChecklistItem {
  bool checked = false;
  NoteDelta delta = NoteDelta::array();
  static NoteChecklistItem fromJson(const Json& map);
  Json toJson() const;
};

class NoteBlock;
using NoteBlockPtr = std::shared_ptr<const NoteBlock>;

class NoteBlock {
 public:
  NoteBlock(QString id, NoteBlockType type) : id(std::move(id)), type(type) {}
  virtual ~NoteBlock() = default;

  const QString id;
  const NoteBlockType type;

  // {"id", "type", "data"} in the domain layout.
  Json toJson() const;
  // The block's own fields as the domain layout's "data" map.
  virtual Json dataJson() const = 0;
  // The type text written for this block (the raw type for unknown blocks).
  virtual QString typeText() const { return noteBlockTypeJsonValue(type); }

  static NoteBlockPtr fromJson(const Json& map);

  template <class T>
  const T* as() const {
    return dynamic_cast<const T*>(this);
  }
};

class ParagraphBlock final : public NoteBlock {
 public:
  ParagraphBlock(QString id, NoteDelta delta) : NoteBlock(std::move(id), NoteBlockType::paragraph), delta(std::move(delta)) {}
  const NoteDelta delta;
  Json dataJson() const override;
};

class HeadingBlock final : public NoteBlock {
 public:
  HeadingBlock(QString id, int level, QString text)
      : NoteBlock(std::move(id), NoteBlockType::heading), level(level), text(std::move(text)) {}
  const int level;
  const QString text;
  Json dataJson() const override;
};

class BulletListBlock final : public NoteBlock {
 public:
  BulletListBlock(QString id, std::vector<NoteListItem> items)
      : NoteBlock(std::move(id), NoteBlockType::bulletList), items(std::move(items)) {}
  const std::vector<NoteListItem> items;
  Json dataJson() const override;
};

class NumberedListBlock final : public NoteBlock {
 public:
  NumberedListBlock(QString id, std::vector<NoteListItem> items)
      : NoteBlock(std::move(id), NoteBlockType::numberedList), items(std::move(items)) {}
  const std::vector<NoteListItem> items;
  Json dataJson() const override;
};

class CheckListBlock final : public NoteBlock {
 public:
  CheckListBlock(QString id, std::vector<NoteChecklistItem> items)
      : NoteBlock(std::move(id), NoteBlockType::checkList), items(std::move(items)) {}
  const std::vector<NoteChecklistItem> items;
  Json dataJson() const override;
};

class QuoteBlock final : public NoteBlock {
 public:
  QuoteBlock(QString id, NoteDelta delta) : NoteBlock(std::move(id), NoteBlockType::quote), delta(std::move(delta)) {}
  const NoteDelta delta;
  Json dataJson() const override;
};

class DividerBlock final : public NoteBlock {
 public:
  explicit DividerBlock(QString id) : NoteBlock(std::move(id), NoteBlockType::divider) {}
  Json dataJson() const override { return Json::object(); }
};

class ImageBlock final : public NoteBlock {
 public:
  ImageBlock(QString id, AttachmentRef attachment, QString caption, std::optional<std::int64_t> width,
             std::optional<std::int64_t> height)
      : NoteBlock(std::move(id), NoteBlockType::image),
        attachment(std::move(attachment)),
        caption(std::move(caption)),
        width(width),
        height(height) {}
  const AttachmentRef attachment;
  const QString caption;
  const std::optional<std::int64_t> width;
  const std::optional<std::int64_t> height;
  Json dataJson() const override;
};

class FileBlock final : public NoteBlock {
 public:
  FileBlock(QString id, AttachmentRef attachment)
      : NoteBlock(std::move(id), NoteBlockType::file), attachment(std::move(attachment)) {}
  const AttachmentRef attachment;
  Json dataJson() const override;
};

class LinkCardBlock final : public NoteBlock {
 public:
  LinkCardBlock(QString id, QString url, QString title, QString description, QString icon,
                std::optional<QString> coverPath)
      : NoteBlock(std::move(id), NoteBlockType::linkCard),
        url(std::move(url)),
        title(std::move(title)),
        description(std::move(description)),
        icon(std::move(icon)),
        coverPath(std::move(coverPath)) {}
  const QString url;
  const QString title;
  const QString description;
  const QString icon;
  const std::optional<QString> coverPath;
  Json dataJson() const override;
};

class CalloutBlock final : public NoteBlock {
 public:
  CalloutBlock(QString id, QString icon, QString tone, NoteDelta delta)
      : NoteBlock(std::move(id), NoteBlockType::callout),
        icon(std::move(icon)),
        tone(std::move(tone)),
        delta(std::move(delta)) {}
  const QString icon;
  const QString tone;
  const NoteDelta delta;
  Json dataJson() const override;
};

class AudioBlock final : public NoteBlock {
 public:
  AudioBlock(QString id, AttachmentRef attachment, QString title, std::optional<std::int64_t> durationMs)
      : NoteBlock(std::move(id), NoteBlockType::audio),
        attachment(std::move(attachment)),
        title(std::move(title)),
        durationMs(durationMs) {}
  const AttachmentRef attachment;
  const QString title;
  const std::optional<std::int64_t> durationMs;
  Json dataJson() const override;
};

class VideoBlock final : public NoteBlock {
 public:
  VideoBlock(QString id, AttachmentRef attachment, std::optional<QString> posterPath,
             std::optional<std::int64_t> durationMs)
      : NoteBlock(std::move(id), NoteBlockType::video),
        attachment(std::move(attachment)),
        posterPath(std::move(posterPath)),
        durationMs(durationMs) {}
  const AttachmentRef attachment;
  const std::optional<QString> posterPath;
  const std::optional<std::int64_t> durationMs;
  Json dataJson() const override;
};

class CodeBlock final : public NoteBlock {
 public:
  CodeBlock(QString id, QString code, QString language)
      : NoteBlock(std::move(id), NoteBlockType::codeBlock), code(std::move(code)), language(std::move(language)) {}
  const QString code;
  const QString language;
  Json dataJson() const override;
};

class TableBlock final : public NoteBlock {
 public:
  TableBlock(QString id, std::vector<Json> rows) : NoteBlock(std::move(id), NoteBlockType::table), rows(std::move(rows)) {}
  const std::vector<Json> rows;  // each an object, keys in stored order
  Json dataJson() const override;
};

class BookmarkEmbedBlock final : public NoteBlock {
 public:
  BookmarkEmbedBlock(QString id, QString url, QString title)
      : NoteBlock(std::move(id), NoteBlockType::bookmarkEmbed), url(std::move(url)), title(std::move(title)) {}
  const QString url;
  const QString title;
  Json dataJson() const override;
};

class UnknownBlock final : public NoteBlock {
 public:
  UnknownBlock(QString id, QString rawType, Json data)
      : NoteBlock(std::move(id), NoteBlockType::unknown), rawType(std::move(rawType)), data(std::move(data)) {}
  const QString rawType;
  const Json data;  // object
  Json dataJson() const override { return data; }
  QString typeText() const override { return rawType; }
};

struct NoteDocument {
  int schemaVersion = 1;
  std::vector<NoteBlockPtr> blocks;

  NoteDocument copyWith(std::vector<NoteBlockPtr> newBlocks) const { return NoteDocument{schemaVersion, std::move(newBlocks)}; }

  static NoteDocument fromJson(const Json& map);
  Json toJson() const;
};

// Strict JSON field readers shared by the note readers: a missing or null
// key gives the fallback, a value of another type throws JsonTypeError.
namespace NoteJson {
QString text(const Json& map, const char* key, const QString& fallback = QString());
std::optional<QString> optionalText(const Json& map, const char* key);
std::int64_t integer(const Json& map, const char* key, std::int64_t fallback);
std::optional<std::int64_t> optionalInteger(const Json& map, const char* key);
bool boolean(const Json& map, const char* key, bool fallback);
// A map under `key`; missing or null gives the empty object.
Json object(const Json& map, const char* key);
// The object elements of a list under `key`; a non-list gives none.
std::vector<Json> objectElements(const Json& map, const char* key);
Json optionalTextJson(const std::optional<QString>& value);
Json optionalIntegerJson(const std::optional<std::int64_t>& value);
}  // namespace NoteJson
