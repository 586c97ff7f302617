/*
 * Turns the content of a note file into a NoteDocument and back, and derives a document's plain
 * text. noteDocumentForContent chooses between the blocks_v1 storage layout, the older domain
 * layout and a single plain-text paragraph; content that fits neither layout, or holds a wrongly
 * typed value, ends as that paragraph. Saving uses only the storage layout, in which the block
 * fields lie beside "id" and "type" with no "data" map. The plain text also serves the writer,
 * which stores blocks that have no storage form as text. The reader and writer of the storage
 * layout must agree on every key and type text.
 */
#include "features/notes/domain/note_file_codec.h"

#include <QStringList>

#include "core/time/clock.h"

namespace NoteFileCodec {

namespace {

// Tests the key before the lookup, since operator[] on a const object needs it to exist. A missing
// or wrongly shaped delta comes back empty and does not throw.
NoteDelta deltaOf(const Json& object) {
  return parseRichTextDelta(object.is_object() && object.contains("delta") ? object["delta"] : Json());
}

// The delta of a paragraph, quote or callout; an empty delta falls back to
// the plain "text" value.
NoteDelta deltaWithTextFallback(const Json& object) {
  NoteDelta delta = deltaOf(object);
  // "text" is read only when the delta has no operations, so a wrongly typed "text" beside a
  // filled delta goes unnoticed. With neither present the result is a single newline, so a block
  // read this way never has an empty delta.
  if (delta.empty()) delta = plainTextDelta(NoteJson::text(object, "text"));
  return delta;
}

// List items have no "text" fallback: an item without a usable delta stays in the list with an
// empty one, so the item count is kept.
std::vector<NoteListItem> listItems(const Json& object) {
  std::vector<NoteListItem> items;
  for (const auto& element : NoteJson::objectElements(object, "items")) items.push_back(NoteListItem{deltaOf(element)});
  return items;
}

Json listItemsJson(const std::vector<NoteListItem>& items) {
  Json out = Json::array();
  for (const auto& item : items) {
    Json entry = Json::object();
    entry["delta"] = item.delta;
    out.push_back(std::move(entry));
  }
  return out;
}

// A string is taken as its bare text; compactJson would give it with quotes and escapes. Other
// values, nested ones too, go out as JSON.
QString jsonValueText(const Json& value) {
  if (value.is_string()) return fromStd(value.get<std::string>());
  return compactJson(value);
}

// Ends the line even when it is empty, so an empty field still leaves a blank line between its
// neighbours.
void appendLine(QString& out, const QString& line) {
  out += line;
  out += QLatin1Char('\n');
}

}  // namespace

// The number comes from the id source and not from the block's content, so an id made here says
// nothing about what the block holds.
QString nextNoteBlockId() { return QStringLiteral("block-") + QString::number(MicrosIdSource::next()); }

// The text is trimmed before plainTextDelta adds its newline: "  a\r\nb \n" becomes "a\nb\n".
// Blank content still gives one paragraph holding a newline, so the document always has a block.
NoteDocument legacyNoteDocument(const QString& content) {
  QString text = content;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text = text.trimmed();
  NoteDocument doc;
  doc.schemaVersion = 1;
  doc.blocks.push_back(std::make_shared<ParagraphBlock>(nextNoteBlockId(), plainTextDelta(text)));
  return doc;
}

NoteDocument noteDocumentFor(const NoteEntry& entry) {
  // The text is fetched before noteDocumentForContent starts, so an exception from that fetch is
  // not caught by the plain-text fallback and reaches the caller.
  return noteDocumentForContent(entry.kind == NoteEntryKind::nativeNote, entry.text());
}

NoteDocument noteDocumentForContent(bool nativeNote, const QString& content) {
  if (!nativeNote) return legacyNoteDocument(content);
  const QString trimmed = content.trimmed();
  if (trimmed.isEmpty()) return legacyNoteDocument(content);
  try {
    // With exceptions turned off, malformed JSON gives a discarded value, which the next test
    // sends to the plain-text path. The catch below is for the typed readers.
    const Json parsed = Json::parse(trimmed.toStdString(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
      const auto blocks = parsed.find("blocks");
      // Any JSON object without a "blocks" list is shown as its own text, so a note that merely
      // contains some JSON is not taken for an empty document.
      if (blocks != parsed.end() && blocks->is_array()) {
        const auto format = parsed.find("format");
        const bool blocksV1 = format != parsed.end() && format->is_string() && format->get<std::string>() == "blocks_v1";
        const auto version = parsed.find("version");
        const bool versioned = version != parsed.end() && !version->is_null();
        // Either mark is enough for the storage layout. {"version":1,"blocks":[]} goes there
        // without a format, while {"schemaVersion":1,"blocks":[]} has neither mark and is read in
        // the domain layout. A null version counts as missing.
        if (blocksV1 || versioned) return noteDocumentFromStorageJson(parsed);
        return NoteDocument::fromJson(parsed);
      }
    }
  } catch (const std::exception&) {
    // Any wrongly typed value: the file opens as its plain text.
  }
  // Reached when parsing fails, when the shape does not fit and after an exception. Blocks read
  // before the exception are discarded with their document, so the result is never a mix of blocks
  // and raw text.
  return legacyNoteDocument(content);
}

NoteDocument noteDocumentFromStorageJson(const Json& object) {
  NoteDocument doc;
  doc.schemaVersion = static_cast<int>(NoteJson::integer(object, "version", 1));
  // Entries that are not objects are skipped. A wrongly typed field inside an entry throws and
  // ends the reading of the whole document.
  for (const auto& element : NoteJson::objectElements(object, "blocks")) {
    doc.blocks.push_back(noteBlockFromStorageJson(element));
  }
  return doc;
}

// Differs from the domain reader in its defaults: a missing id gets a new one here instead of
// staying empty, and a missing type means a paragraph instead of an unknown block.
NoteBlockPtr noteBlockFromStorageJson(const Json& o) {
  const auto idText = NoteJson::optionalText(o, "id");
  // Only a missing or null id is replaced; an id stored as an empty string is kept.
  const QString id = idText ? *idText : nextNoteBlockId();
  const QString type = NoteJson::text(o, "type", QStringLiteral("paragraph"));
  // Read on demand, so a wrongly typed "path" matters only for the attachment types that call
  // this.
  const auto path = [&o]() { return NoteJson::text(o, "path"); };
  if (type == QLatin1String("heading")) {
    return std::make_shared<HeadingBlock>(id, static_cast<int>(NoteJson::integer(o, "level", 1)), NoteJson::text(o, "text"));
  }
  if (type == QLatin1String("bullet_list")) return std::make_shared<BulletListBlock>(id, listItems(o));
  if (type == QLatin1String("numbered_list")) return std::make_shared<NumberedListBlock>(id, listItems(o));
  if (type == QLatin1String("check_list")) {
    std::vector<NoteChecklistItem> items;
    for (const auto& element : NoteJson::objectElements(o, "items")) {
      items.push_back(NoteChecklistItem{NoteJson::boolean(element, "checked", false), deltaOf(element)});
    }
    return std::make_shared<CheckListBlock>(id, std::move(items));
  }
  if (type == QLatin1String("callout")) {
    const QString icon = NoteJson::text(o, "icon", QStringLiteral("lightbulb"));
    const QString tone = NoteJson::text(o, "tone", QStringLiteral("info"));
    return std::make_shared<CalloutBlock>(id, icon, tone, deltaWithTextFallback(o));
  }
  if (type == QLatin1String("quote")) return std::make_shared<QuoteBlock>(id, deltaWithTextFallback(o));
  if (type == QLatin1String("divider")) return std::make_shared<DividerBlock>(id);
  if (type == QLatin1String("image")) {
    // The storage layout keeps no name, size or MIME type for an image, so the name is rebuilt
    // from the path and the type is a wildcard. "img/a.png" gives the name "a.png", and an empty
    // path gives "image".
    const AttachmentRef ref = attachmentFromInput(QStringLiteral("image/*"), QStringLiteral("image"), path());
    const QString caption = NoteJson::text(o, "caption");
    const auto width = NoteJson::optionalInteger(o, "width");
    const auto height = NoteJson::optionalInteger(o, "height");
    return std::make_shared<ImageBlock>(id, ref, caption, width, height);
  }
  if (type == QLatin1String("file")) {
    // Unlike the media blocks, a file block has its MIME type stored, because its type text does
    // not tell what kind of data it holds.
    const QString mime = NoteJson::text(o, "mime", QStringLiteral("application/octet-stream"));
    return std::make_shared<FileBlock>(id, attachmentFromInput(mime, QStringLiteral("file"), path()));
  }
  if (type == QLatin1String("audio")) {
    const AttachmentRef ref = attachmentFromInput(QStringLiteral("audio/*"), QStringLiteral("audio"), path());
    const QString title = NoteJson::text(o, "title");
    return std::make_shared<AudioBlock>(id, ref, title, NoteJson::optionalInteger(o, "durationMs"));
  }
  if (type == QLatin1String("video")) {
    const AttachmentRef ref = attachmentFromInput(QStringLiteral("video/*"), QStringLiteral("video"), path());
    const auto poster = NoteJson::optionalText(o, "posterPath");
    return std::make_shared<VideoBlock>(id, ref, poster, NoteJson::optionalInteger(o, "durationMs"));
  }
  if (type == QLatin1String("link_card")) {
    const QString url = NoteJson::text(o, "url");
    const QString title = NoteJson::text(o, "title");
    const QString description = NoteJson::text(o, "description");
    const QString icon = NoteJson::text(o, "icon", QStringLiteral("globe"));
    return std::make_shared<LinkCardBlock>(id, url, title, description, icon, NoteJson::optionalText(o, "coverPath"));
  }
  // Paragraphs and every type text not matched above end here. Such a block shows its delta or
  // "text", and its own type text is not kept, so it is written as a paragraph from then on.
  return std::make_shared<ParagraphBlock>(id, deltaWithTextFallback(o));
}

// The casts with as() are used without a null test. They rely on each block class passing its own
// enumerator to the base constructor, so the type always names the real class.
Json noteBlockToStorageJson(const NoteBlock& block) {
  Json out = Json::object();
  out["id"] = toStd(block.id);
  switch (block.type) {
    case NoteBlockType::paragraph:
      out["type"] = "paragraph";
      out["delta"] = block.as<ParagraphBlock>()->delta;
      return out;
    case NoteBlockType::heading: {
      const auto* b = block.as<HeadingBlock>();
      out["type"] = "heading";
      out["level"] = b->level;
      out["text"] = toStd(b->text);
      return out;
    }
    case NoteBlockType::bulletList:
      out["type"] = "bullet_list";
      out["items"] = listItemsJson(block.as<BulletListBlock>()->items);
      return out;
    case NoteBlockType::numberedList:
      out["type"] = "numbered_list";
      out["items"] = listItemsJson(block.as<NumberedListBlock>()->items);
      return out;
    case NoteBlockType::checkList: {
      Json items = Json::array();
      for (const auto& item : block.as<CheckListBlock>()->items) {
        Json entry = Json::object();
        entry["checked"] = item.checked;
        entry["delta"] = item.delta;
        items.push_back(std::move(entry));
      }
      out["type"] = "check_list";
      out["items"] = std::move(items);
      return out;
    }
    case NoteBlockType::quote:
      out["type"] = "quote";
      out["delta"] = block.as<QuoteBlock>()->delta;
      return out;
    case NoteBlockType::callout: {
      const auto* b = block.as<CalloutBlock>();
      out["type"] = "callout";
      out["icon"] = toStd(b->icon);
      out["tone"] = toStd(b->tone);
      out["delta"] = b->delta;
      return out;
    }
    case NoteBlockType::divider:
      out["type"] = "divider";
      return out;
    case NoteBlockType::image: {
      const auto* b = block.as<ImageBlock>();
      out["type"] = "image";
      // Only the path of the attachment is written. A name that differs from the last path segment
      // does not survive a save and reload, since the reader derives it again.
      out["path"] = toStd(b->attachment.path);
      out["caption"] = toStd(b->caption);
      out["width"] = NoteJson::optionalIntegerJson(b->width);
      out["height"] = NoteJson::optionalIntegerJson(b->height);
      return out;
    }
    case NoteBlockType::file: {
      const auto* b = block.as<FileBlock>();
      out["type"] = "file";
      out["path"] = toStd(b->attachment.path);
      out["mime"] = toStd(b->attachment.mime);
      return out;
    }
    case NoteBlockType::audio: {
      const auto* b = block.as<AudioBlock>();
      out["type"] = "audio";
      out["path"] = toStd(b->attachment.path);
      out["title"] = toStd(b->title);
      out["durationMs"] = NoteJson::optionalIntegerJson(b->durationMs);
      return out;
    }
    case NoteBlockType::video: {
      const auto* b = block.as<VideoBlock>();
      out["type"] = "video";
      out["path"] = toStd(b->attachment.path);
      out["posterPath"] = NoteJson::optionalTextJson(b->posterPath);
      out["durationMs"] = NoteJson::optionalIntegerJson(b->durationMs);
      return out;
    }
    case NoteBlockType::linkCard: {
      const auto* b = block.as<LinkCardBlock>();
      out["type"] = "link_card";
      out["url"] = toStd(b->url);
      out["title"] = toStd(b->title);
      out["description"] = toStd(b->description);
      out["icon"] = toStd(b->icon);
      out["coverPath"] = NoteJson::optionalTextJson(b->coverPath);
      return out;
    }
    case NoteBlockType::codeBlock:
    case NoteBlockType::table:
    case NoteBlockType::bookmarkEmbed:
    case NoteBlockType::unknown:
      // Leaving the switch leads to the paragraph form below; every case above returns its
      // finished object.
      break;
  }
  // Blocks without a blocks_v1 form keep their plain text as a paragraph.
  NoteDocument single;
  // Builds a pointer that owns nothing and merely points at the block, so the caller's object is
  // neither copied nor deleted. It is valid only while the block lives, which covers this call
  // because the document is local.
  single.blocks.push_back(std::shared_ptr<const NoteBlock>(std::shared_ptr<const NoteBlock>{}, &block));
  out["type"] = "paragraph";
  // Written as "text" without a delta, which deltaWithTextFallback turns into one on reading. A
  // bookmark with title "T" and URL "u" is stored as "T\nu" and comes back as a paragraph with the
  // delta text "T\nu\n".
  out["text"] = toStd(noteDocumentPlainText(single));
  return out;
}

QString serializeNoteDocument(const NoteDocument& document) {
  Json out = Json::object();
  // This mark makes noteDocumentForContent choose the storage reader. A document read in the
  // domain layout therefore changes layout at its first save, and its schemaVersion is carried
  // over as "version".
  out["format"] = "blocks_v1";
  out["version"] = document.schemaVersion;
  Json blocks = Json::array();
  for (const auto& block : document.blocks) blocks.push_back(noteBlockToStorageJson(*block));
  out["blocks"] = std::move(blocks);
  return prettyJson(out);
}

// Joins the string inserts and drops the formatting. Embedded objects are skipped: "a", an image
// object and "b\n" give "ab\n".
QString deltaToPlainText(const NoteDelta& delta) {
  QString out;
  if (!delta.is_array()) return out;
  for (const auto& op : delta) {
    if (!op.is_object()) continue;
    const auto insert = op.find("insert");
    if (insert != op.end() && insert->is_string()) out += fromStd(insert->get<std::string>());
  }
  return out;
}

// Gives each block its lines in document order, with no list markers or heading signs. A heading
// "A", a divider and a paragraph "b" give "A\n\nb". An enumerator added later needs a case here,
// or its blocks add nothing to the text.
QString noteDocumentPlainText(const NoteDocument& document) {
  QString out;
  for (const auto& ptr : document.blocks) {
    const NoteBlock& block = *ptr;
    switch (block.type) {
      case NoteBlockType::paragraph:
        appendLine(out, deltaToPlainText(block.as<ParagraphBlock>()->delta).trimmed());
        break;
      case NoteBlockType::quote:
        appendLine(out, deltaToPlainText(block.as<QuoteBlock>()->delta).trimmed());
        break;
      case NoteBlockType::callout:
        appendLine(out, deltaToPlainText(block.as<CalloutBlock>()->delta).trimmed());
        break;
      case NoteBlockType::heading:
        appendLine(out, block.as<HeadingBlock>()->text.trimmed());
        break;
      case NoteBlockType::bulletList:
        for (const auto& item : block.as<BulletListBlock>()->items) appendLine(out, deltaToPlainText(item.delta).trimmed());
        break;
      case NoteBlockType::numberedList:
        for (const auto& item : block.as<NumberedListBlock>()->items) appendLine(out, deltaToPlainText(item.delta).trimmed());
        break;
      case NoteBlockType::checkList:
        // The checked state is not part of the text, so ticking an item leaves the plain text
        // unchanged.
        for (const auto& item : block.as<CheckListBlock>()->items) appendLine(out, deltaToPlainText(item.delta).trimmed());
        break;
      case NoteBlockType::divider:
        appendLine(out, QString());
        break;
      case NoteBlockType::image: {
        const auto* b = block.as<ImageBlock>();
        appendLine(out, b->caption.trimmed());
        // The name is added whether or not there is a caption. Without one, the caption's line
        // stays empty in front of it.
        appendLine(out, b->attachment.name.trimmed());
        break;
      }
      case NoteBlockType::file:
        appendLine(out, block.as<FileBlock>()->attachment.name.trimmed());
        break;
      case NoteBlockType::video:
        appendLine(out, block.as<VideoBlock>()->attachment.name.trimmed());
        break;
      case NoteBlockType::audio: {
        const auto* b = block.as<AudioBlock>();
        appendLine(out, b->title.trimmed());
        appendLine(out, b->attachment.name.trimmed());
        break;
      }
      case NoteBlockType::linkCard: {
        const auto* b = block.as<LinkCardBlock>();
        appendLine(out, b->title.trimmed());
        appendLine(out, b->description.trimmed());
        appendLine(out, b->url.trimmed());
        break;
      }
      case NoteBlockType::codeBlock:
        appendLine(out, block.as<CodeBlock>()->code.trimmed());
        break;
      case NoteBlockType::table:
        for (const auto& row : block.as<TableBlock>()->rows) {
          QStringList cells;
          // Only the values are used, in the object's own order; the column keys do not appear.
          // The row {"a":"x","b":2} gives "x 2", and a row without cells gives an empty line.
          for (const auto& [key, value] : row.items()) cells << jsonValueText(value);
          appendLine(out, cells.join(QLatin1Char(' ')));
        }
        break;
      case NoteBlockType::bookmarkEmbed: {
        const auto* b = block.as<BookmarkEmbedBlock>();
        appendLine(out, b->title.trimmed());
        appendLine(out, b->url.trimmed());
        break;
      }
      case NoteBlockType::unknown:
        // The data of an unknown block is not searched for text; its raw type stands in as the one
        // line.
        appendLine(out, block.as<UnknownBlock>()->rawType);
        break;
    }
  }
  // Removes the newline after the last line and blank lines at either end, so a document of
  // dividers alone gives an empty text. Blank lines in the middle stay.
  return out.trimmed();
}

}  // namespace NoteFileCodec
