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
  NoteBlock(QString id_, NoteBlockType type_) : id(std::move(id_)), type(type_) {}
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
  ParagraphBlock(QString id_, NoteDelta delta_) : NoteBlock(std::move(id_), NoteBlockType::paragraph), delta(std::move(delta_)) {}
  const NoteDelta delta;
  Json dataJson() const override;
};

class HeadingBlock final : public NoteBlock {
 public:
  HeadingBlock(QString id_, int level_, QString text_)
      : NoteBlock(std::move(id_), NoteBlockType::heading), level(level_), text(std::move(text_)) {}
  const int level;
  const QString text;
  Json dataJson() const override;
};

class BulletListBlock final : public NoteBlock {
 public:
  BulletListBlock(QString id_, std::vector<NoteListItem> items_)
      : NoteBlock(std::move(id_), NoteBlockType::bulletList), items(std::move(items_)) {}
  const std::vector<NoteListItem> items;
  Json dataJson() const override;
};

class NumberedListBlock final : public NoteBlock {
 public:
  NumberedListBlock(QString id_, std::vector<NoteListItem> items_)
      : NoteBlock(std::move(id_), NoteBlockType::numberedList), items(std::move(items_)) {}
  const std::vector<NoteListItem> items;
  Json dataJson() const override;
};

class CheckListBlock final : public NoteBlock {
 public:
  CheckListBlock(QString id_, std::vector<NoteChecklistItem> items_)
      : NoteBlock(std::move(id_), NoteBlockType::checkList), items(std::move(items_)) {}
  const std::vector<NoteChecklistItem> items;
  Json dataJson() const override;
};

class QuoteBlock final : public NoteBlock {
 public:
  QuoteBlock(QString id_, NoteDelta delta_) : NoteBlock(std::move(id_), NoteBlockType::quote), delta(std::move(delta_)) {}
  const NoteDelta delta;
  Json dataJson() const override;
};

class DividerBlock final : public NoteBlock {
 public:
  explicit DividerBlock(QString id_) : NoteBlock(std::move(id_), NoteBlockType::divider) {}
  Json dataJson() const override { return Json::object(); }
};

class ImageBlock final : public NoteBlock {
 public:
  ImageBlock(QString id_, AttachmentRef attachment_, QString caption_, std::optional<std::int64_t> width_,
             std::optional<std::int64_t> height_)
      : NoteBlock(std::move(id_), NoteBlockType::image),
        attachment(std::move(attachment_)),
        caption(std::move(caption_)),
        width(width_),
        height(height_) {}
  const AttachmentRef attachment;
  const QString caption;
  const std::optional<std::int64_t> width;
  const std::optional<std::int64_t> height;
  Json dataJson() const override;
};

class FileBlock final : public NoteBlock {
 public:
  FileBlock(QString id_, AttachmentRef attachment_)
      : NoteBlock(std::move(id_), NoteBlockType::file), attachment(std::move(attachment_)) {}
  const AttachmentRef attachment;
  Json dataJson() const override;
};

class LinkCardBlock final : public NoteBlock {
 public:
  LinkCardBlock(QString id_, QString url_, QString title_, QString description_, QString icon_,
                std::optional<QString> coverPath_)
      : NoteBlock(std::move(id_), NoteBlockType::linkCard),
        url(std::move(url_)),
        title(std::move(title_)),
        description(std::move(description_)),
        icon(std::move(icon_)),
        coverPath(std::move(coverPath_)) {}
  const QString url;
  const QString title;
  const QString description;
  const QString icon;
  const std::optional<QString> coverPath;
  Json dataJson() const override;
};

class CalloutBlock final : public NoteBlock {
 public:
  CalloutBlock(QString id_, QString icon_, QString tone_, NoteDelta delta_)
      : NoteBlock(std::move(id_), NoteBlockType::callout),
        icon(std::move(icon_)),
        tone(std::move(tone_)),
        delta(std::move(delta_)) {}
  const QString icon;
  const QString tone;
  const NoteDelta delta;
  Json dataJson() const override;
};

class AudioBlock final : public NoteBlock {
 public:
  AudioBlock(QString id_, AttachmentRef attachment_, QString title_, std::optional<std::int64_t> durationMs_)
      : NoteBlock(std::move(id_), NoteBlockType::audio),
        attachment(std::move(attachment_)),
        title(std::move(title_)),
        durationMs(durationMs_) {}
  const AttachmentRef attachment;
  const QString title;
  const std::optional<std::int64_t> durationMs;
  Json dataJson() const override;
};

class VideoBlock final : public NoteBlock {
 public:
  VideoBlock(QString id_, AttachmentRef attachment_, std::optional<QString> posterPath_,
             std::optional<std::int64_t> durationMs_)
      : NoteBlock(std::move(id_), NoteBlockType::video),
        attachment(std::move(attachment_)),
        posterPath(std::move(posterPath_)),
        durationMs(durationMs_) {}
  const AttachmentRef attachment;
  const std::optional<QString> posterPath;
  const std::optional<std::int64_t> durationMs;
  Json dataJson() const override;
};

class CodeBlock final : public NoteBlock {
 public:
  CodeBlock(QString id_, QString code_, QString language_)
      : NoteBlock(std::move(id_), NoteBlockType::codeBlock), code(std::move(code_)), language(std::move(language_)) {}
  const QString code;
  const QString language;
  Json dataJson() const override;
};

class TableBlock final : public NoteBlock {
 public:
  TableBlock(QString id_, std::vector<Json> rows_) : NoteBlock(std::move(id_), NoteBlockType::table), rows(std::move(rows_)) {}
  const std::vector<Json> rows;  // each an object, keys in stored order
  Json dataJson() const override;
};

class BookmarkEmbedBlock final : public NoteBlock {
 public:
  BookmarkEmbedBlock(QString id_, QString url_, QString title_)
      : NoteBlock(std::move(id_), NoteBlockType::bookmarkEmbed), url(std::move(url_)), title(std::move(title_)) {}
  const QString url;
  const QString title;
  Json dataJson() const override;
};

class UnknownBlock final : public NoteBlock {
 public:
  UnknownBlock(QString id_, QString rawType_, Json data_)
      : NoteBlock(std::move(id_), NoteBlockType::unknown), rawType(std::move(rawType_)), data(std::move(data_)) {}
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
