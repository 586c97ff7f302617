/*
 * Reads and writes the domain layout of a note, turning JSON into typed blocks and back.
 * NoteDocument::fromJson hands each block map to NoteBlock::fromJson, which picks the class by the
 * type text and fills it through the NoteJson readers; toJson runs the other way and asks each
 * block for its own data map. The readers share one lookup that treats null like a missing key,
 * which is why the writers may put null for an absent optional. An exception from any field leaves
 * through NoteDocument::fromJson, so a caller gets a whole document or none.
 */
#include "features/notes/domain/note_document.h"

#include <array>

#include "core/storage/path_utils.h"

namespace {

struct TypeName {
  NoteBlockType type;
  const char* json;
};

// The one table behind both directions of the type mapping. A new enumerator needs a row here and
// the array size raised with it; without a row its blocks would be written as "unknown" and its
// text would read back as an unknown block.
constexpr std::array<TypeName, 17> kTypeNames{{
    {NoteBlockType::paragraph, "paragraph"},
    {NoteBlockType::heading, "heading"},
    {NoteBlockType::bulletList, "bullet_list"},
    {NoteBlockType::numberedList, "numbered_list"},
    {NoteBlockType::checkList, "check_list"},
    {NoteBlockType::quote, "quote"},
    {NoteBlockType::divider, "divider"},
    {NoteBlockType::image, "image"},
    {NoteBlockType::file, "file"},
    {NoteBlockType::linkCard, "link_card"},
    {NoteBlockType::callout, "callout"},
    {NoteBlockType::audio, "audio"},
    {NoteBlockType::video, "video"},
    {NoteBlockType::codeBlock, "code_block"},
    {NoteBlockType::table, "table"},
    {NoteBlockType::bookmarkEmbed, "bookmark_embed"},
    {NoteBlockType::unknown, "unknown"},
}};

// Builds the message from the JSON type found and the type wanted. A level stored as the string
// "2" gives: type 'string' is not a subtype of type 'int?' for 'level'.
[[noreturn]] void typeError(const Json& value, const char* key, const char* expected) {
  throw JsonTypeError(std::string("type '") + value.type_name() + "' is not a subtype of type '" + expected +
                      "' for '" + key + "'");
}

// The shared lookup of the readers. A map that is not an object, a missing key and a null value
// all give nullptr, so the callers need one check for their fallback. The pointer refers into the
// map and must not outlive it.
const Json* find(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

Json itemsJson(const std::vector<NoteListItem>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(item.toJson());
  return out;
}

// Goes through objectElements, so entries that are not objects are dropped and a missing or
// non-list "items" gives an empty list rather than an exception.
std::vector<NoteListItem> listItems(const Json& data) {
  std::vector<NoteListItem> items;
  for (const auto& element : NoteJson::objectElements(data, "items")) items.push_back(NoteListItem::fromJson(element));
  return items;
}

}  // namespace

namespace NoteJson {

QString text(const Json& map, const char* key, const QString& fallback) {
  const Json* v = find(map, key);
  if (!v) return fallback;
  if (!v->is_string()) typeError(*v, key, "String");
  return fromStd(v->get<std::string>());
}

std::optional<QString> optionalText(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) typeError(*v, key, "String?");
  return fromStd(v->get<std::string>());
}

// Wraps optionalInteger, so a wrong type is reported as "int?" here too. A stored 0 is a value and
// is returned; the fallback is only for a missing or null key.
std::int64_t integer(const Json& map, const char* key, std::int64_t fallback) {
  const auto v = optionalInteger(map, key);
  return v ? *v : fallback;
}

std::optional<std::int64_t> optionalInteger(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v) return std::nullopt;
  // The test is on the stored number kind, not on its value: 2 passes, while 2.0 is a
  // floating-point number and throws.
  if (!v->is_number_integer()) typeError(*v, key, "int?");
  return v->get<std::int64_t>();
}

bool boolean(const Json& map, const char* key, bool fallback) {
  const Json* v = find(map, key);
  if (!v) return fallback;
  if (!v->is_boolean()) typeError(*v, key, "bool?");
  return v->get<bool>();
}

// Returns a copy, so the result stays valid after the source map is gone, unlike the pointer from
// find.
Json object(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v) return Json::object();
  if (!v->is_object()) typeError(*v, key, "Map<String, dynamic>?");
  return *v;
}

// More lenient than its neighbours: a value that is not a list gives no elements instead of
// throwing. A reader that must reject such a value has to check it itself, as
// NoteDocument::fromJson does for "blocks".
std::vector<Json> objectElements(const Json& map, const char* key) {
  std::vector<Json> out;
  const Json* v = find(map, key);
  if (!v || !v->is_array()) return out;
  for (const auto& element : *v) {
    if (element.is_object()) out.push_back(element);
  }
  return out;
}

// An absent value is written as an explicit null, not left out. The readers take null as missing,
// so it comes back as an empty optional.
Json optionalTextJson(const std::optional<QString>& value) { return value ? jsonText(*value) : Json(nullptr); }
Json optionalIntegerJson(const std::optional<std::int64_t>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace NoteJson

// The final return serves an enumerator that has no row in the table.
QString noteBlockTypeJsonValue(NoteBlockType type) {
  for (const auto& entry : kTypeNames) {
    if (entry.type == type) return QString::fromLatin1(entry.json);
  }
  return QStringLiteral("unknown");
}

// The stored text "unknown" and a text the table lacks give the same result, so a caller that
// needs to tell them apart must keep the text itself.
NoteBlockType noteBlockTypeFromJsonValue(const QString& text) {
  for (const auto& entry : kTypeNames) {
    if (text == QLatin1String(entry.json)) return entry.type;
  }
  return NoteBlockType::unknown;
}

// Checks only that each element is an object. What the operations hold is not looked at, so later
// users must test "insert" themselves, as deltaToPlainText does.
NoteDelta parseRichTextDelta(const Json& value) {
  NoteDelta out = NoteDelta::array();
  if (!value.is_array()) return out;
  for (const auto& element : value) {
    if (element.is_object()) out.push_back(element);
  }
  return out;
}

// Gives a single insert operation. "a\r\nb" becomes "a\nb\n", and "a\n" stays as it is because the
// newline is already there. A CR without an LF after it is left in place.
NoteDelta plainTextDelta(const QString& text) {
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (normalized.isEmpty()) {
    normalized = QStringLiteral("\n");
  } else if (!normalized.endsWith(QLatin1Char('\n'))) {
    normalized += QLatin1Char('\n');
  }
  NoteDelta out = NoteDelta::array();
  Json op = Json::object();
  op["insert"] = toStd(normalized);
  out.push_back(std::move(op));
  return out;
}

// Takes the name as stored and does not derive it from the path, unlike attachmentFromInput.
AttachmentRef AttachmentRef::fromJson(const Json& map) {
  AttachmentRef ref;
  ref.path = NoteJson::text(map, "path");
  ref.name = NoteJson::text(map, "name");
  ref.mime = NoteJson::text(map, "mime", QStringLiteral("application/octet-stream"));
  ref.size = NoteJson::optionalInteger(map, "size");
  return ref;
}

Json AttachmentRef::toJson() const {
  Json out = Json::object();
  out["path"] = toStd(path);
  out["name"] = toStd(name);
  out["mime"] = toStd(mime);
  out["size"] = NoteJson::optionalIntegerJson(size);
  return out;
}

AttachmentRef attachmentFromInput(const QString& mime, const QString& fallbackName, const QString& path) {
  AttachmentRef ref;
  ref.path = path.trimmed();
  // Split at every separator: an empty last segment ("dir/") falls back.
  const QString slashed = PathUtils::toSlashes(ref.path);
  // Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole path is the name. For
  // "img/a.png" the slash is at 3 and mid(4) gives "a.png". Only this copy has its separators
  // changed; the path in the reference keeps its own.
  const QString last = slashed.mid(slashed.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
  ref.name = last.isEmpty() ? fallbackName : last;
  ref.mime = mime;
  return ref;
}

NoteListItem NoteListItem::fromJson(const Json& map) {
  NoteListItem item;
  // The key must be tested before the lookup: on a const JSON object, operator[] with a missing
  // key is undefined behaviour. The empty Json passed instead is null, which gives an empty delta.
  item.delta = parseRichTextDelta(map.is_object() && map.contains("delta") ? map["delta"] : Json());
  return item;
}

Json NoteListItem::toJson() const {
  Json out = Json::object();
  out["delta"] = delta;
  return out;
}

NoteChecklistItem NoteChecklistItem::fromJson(const Json& map) {
  NoteChecklistItem item;
  // A missing "checked" reads as unchecked, but a value such as 1 or "true" throws instead of
  // being converted.
  item.checked = NoteJson::boolean(map, "checked", false);
  item.delta = parseRichTextDelta(map.is_object() && map.contains("delta") ? map["delta"] : Json());
  return item;
}

Json NoteChecklistItem::toJson() const {
  Json out = Json::object();
  out["checked"] = checked;
  out["delta"] = delta;
  return out;
}

Json NoteBlock::toJson() const {
  Json out = Json::object();
  out["id"] = toStd(id);
  // Uses the virtual typeText rather than the enum, so an unknown block writes back the type text
  // it was read with.
  out["type"] = toStd(typeText());
  out["data"] = dataJson();
  return out;
}

// The JSON library reads an inner pair that starts with a string as a key and its value, so this
// makes an object with one member, not an array.
Json ParagraphBlock::dataJson() const { return Json{{"delta", delta}}; }

Json HeadingBlock::dataJson() const {
  Json out = Json::object();
  out["level"] = level;
  out["text"] = toStd(text);
  return out;
}

Json BulletListBlock::dataJson() const { return Json{{"items", itemsJson(items)}}; }
Json NumberedListBlock::dataJson() const { return Json{{"items", itemsJson(items)}}; }

Json CheckListBlock::dataJson() const {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(item.toJson());
  return Json{{"items", list}};
}

Json QuoteBlock::dataJson() const { return Json{{"delta", delta}}; }

Json ImageBlock::dataJson() const {
  Json out = Json::object();
  out["attachment"] = attachment.toJson();
  out["caption"] = toStd(caption);
  out["width"] = NoteJson::optionalIntegerJson(width);
  out["height"] = NoteJson::optionalIntegerJson(height);
  return out;
}

Json FileBlock::dataJson() const { return Json{{"attachment", attachment.toJson()}}; }

Json LinkCardBlock::dataJson() const {
  Json out = Json::object();
  out["url"] = toStd(url);
  out["title"] = toStd(title);
  out["description"] = toStd(description);
  out["icon"] = toStd(icon);
  out["coverPath"] = NoteJson::optionalTextJson(coverPath);
  return out;
}

Json CalloutBlock::dataJson() const {
  Json out = Json::object();
  out["icon"] = toStd(icon);
  out["tone"] = toStd(tone);
  out["delta"] = delta;
  return out;
}

Json AudioBlock::dataJson() const {
  Json out = Json::object();
  out["attachment"] = attachment.toJson();
  out["title"] = toStd(title);
  out["durationMs"] = NoteJson::optionalIntegerJson(durationMs);
  return out;
}

Json VideoBlock::dataJson() const {
  Json out = Json::object();
  out["attachment"] = attachment.toJson();
  out["posterPath"] = NoteJson::optionalTextJson(posterPath);
  out["durationMs"] = NoteJson::optionalIntegerJson(durationMs);
  return out;
}

Json CodeBlock::dataJson() const {
  Json out = Json::object();
  out["code"] = toStd(code);
  out["language"] = toStd(language);
  return out;
}

Json TableBlock::dataJson() const {
  Json list = Json::array();
  // Rows are put out as the objects they were read as, so their values need no conversion.
  for (const auto& row : rows) list.push_back(row);
  return Json{{"rows", list}};
}

Json BookmarkEmbedBlock::dataJson() const {
  Json out = Json::object();
  out["url"] = toStd(url);
  out["title"] = toStd(title);
  return out;
}

// Reads the common fields first, then builds the class that belongs to the type. Each case must
// construct the class whose constructor sets that same enumerator, because users switch on the
// type and then cast with as() without checking for null.
NoteBlockPtr NoteBlock::fromJson(const Json& map) {
  const QString typeText = NoteJson::text(map, "type", QStringLiteral("unknown"));
  const QString id = NoteJson::text(map, "id");
  // Must be an object when present: a list or a string here throws even for a divider, which reads
  // nothing from it. The two lambdas below refer to this local copy and are called only before the
  // function returns.
  const Json data = NoteJson::object(map, "data");
  const auto delta = [&data]() { return parseRichTextDelta(data.contains("delta") ? data["delta"] : Json()); };
  const auto attachment = [&data]() { return AttachmentRef::fromJson(NoteJson::object(data, "attachment")); };
  switch (noteBlockTypeFromJsonValue(typeText)) {
    case NoteBlockType::paragraph:
      return std::make_shared<ParagraphBlock>(id, delta());
    case NoteBlockType::heading:
      return std::make_shared<HeadingBlock>(id, static_cast<int>(NoteJson::integer(data, "level", 1)),
                                            NoteJson::text(data, "text"));
    case NoteBlockType::bulletList:
      return std::make_shared<BulletListBlock>(id, listItems(data));
    case NoteBlockType::numberedList:
      return std::make_shared<NumberedListBlock>(id, listItems(data));
    case NoteBlockType::checkList: {
      std::vector<NoteChecklistItem> items;
      for (const auto& element : NoteJson::objectElements(data, "items")) {
        items.push_back(NoteChecklistItem::fromJson(element));
      }
      return std::make_shared<CheckListBlock>(id, std::move(items));
    }
    case NoteBlockType::quote:
      return std::make_shared<QuoteBlock>(id, delta());
    case NoteBlockType::divider:
      return std::make_shared<DividerBlock>(id);
    case NoteBlockType::image:
      return std::make_shared<ImageBlock>(id, attachment(), NoteJson::text(data, "caption"),
                                          NoteJson::optionalInteger(data, "width"),
                                          NoteJson::optionalInteger(data, "height"));
    case NoteBlockType::file:
      return std::make_shared<FileBlock>(id, attachment());
    case NoteBlockType::linkCard:
      return std::make_shared<LinkCardBlock>(id, NoteJson::text(data, "url"), NoteJson::text(data, "title"),
                                             NoteJson::text(data, "description"),
                                             NoteJson::text(data, "icon", QStringLiteral("globe")),
                                             NoteJson::optionalText(data, "coverPath"));
    case NoteBlockType::callout:
      return std::make_shared<CalloutBlock>(id, NoteJson::text(data, "icon", QStringLiteral("lightbulb")),
                                            NoteJson::text(data, "tone", QStringLiteral("info")), delta());
    case NoteBlockType::audio:
      return std::make_shared<AudioBlock>(id, attachment(), NoteJson::text(data, "title"),
                                          NoteJson::optionalInteger(data, "durationMs"));
    case NoteBlockType::video:
      return std::make_shared<VideoBlock>(id, attachment(), NoteJson::optionalText(data, "posterPath"),
                                          NoteJson::optionalInteger(data, "durationMs"));
    case NoteBlockType::codeBlock:
      return std::make_shared<CodeBlock>(id, NoteJson::text(data, "code"), NoteJson::text(data, "language"));
    case NoteBlockType::table:
      return std::make_shared<TableBlock>(id, NoteJson::objectElements(data, "rows"));
    case NoteBlockType::bookmarkEmbed:
      return std::make_shared<BookmarkEmbedBlock>(id, NoteJson::text(data, "url"), NoteJson::text(data, "title"));
    case NoteBlockType::unknown:
      break;
  }
  // Keeps the raw type text and the whole data map, so toJson can write both back unchanged. A
  // block without a type also ends here, with "unknown" as its raw type and its id empty if that
  // is missing too.
  return std::make_shared<UnknownBlock>(id, typeText, data);
}

NoteDocument NoteDocument::fromJson(const Json& map) {
  NoteDocument doc;
  doc.schemaVersion = static_cast<int>(NoteJson::integer(map, "schemaVersion", 1));
  // Uses find directly because objectElements would turn a wrongly typed "blocks" into an empty
  // document without a word. Here that throws, while missing or null still gives no blocks.
  const Json* blocks = find(map, "blocks");
  if (blocks) {
    if (!blocks->is_array()) typeError(*blocks, "blocks", "List<dynamic>?");
    for (const auto& element : *blocks) {
      // Elements that are not objects are skipped, and the remaining blocks keep their order.
      if (element.is_object()) doc.blocks.push_back(NoteBlock::fromJson(element));
    }
  }
  return doc;
}

Json NoteDocument::toJson() const {
  Json out = Json::object();
  out["schemaVersion"] = schemaVersion;
  Json list = Json::array();
  // Each pointer is dereferenced without a test, so a document must not hold a null block.
  for (const auto& block : blocks) list.push_back(block->toJson());
  out["blocks"] = list;
  return out;
}
