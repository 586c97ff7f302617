/*
 * Turns the blocks of a note into one rich-text delta for the editor, and wraps an edited delta
 * back into a document of a single paragraph block. Blocks are converted one by one, joined as raw
 * JSON and then normalized, which closes the text with a newline and merges neighbouring inserts
 * through delta::Delta. The second half finds, inserts, resizes and moves image embeds in such
 * deltas. Offsets count UTF-16 units with an embed as one, the same measure delta::Delta uses, so
 * an offset found by one function can be passed to another.
 */
#include "features/notes/domain/editor_delta.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "core/time/clock.h"
#include "features/notes/domain/note_file_codec.h"

namespace NoteEditorDelta {

namespace {

Json newlineOnly() { return Json::array({Json{{"insert", "\n"}}}); }

// Reduces rich text to bare text, so inline formatting inside list items, quotes and callouts does
// not reach the editor delta. Trimming also removes the closing newline, which lineDelta puts
// back.
QString itemPlainText(const NoteDelta& delta) { return NoteFileCodec::deltaToPlainText(delta).trimmed(); }

}  // namespace

QString lastPathSegment(const QString& path) {
  // Without a separator both searches give -1, so the cut is -1 and the whole path is returned.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

QString extensionOfPath(const QString& path) {
  const QString segment = lastPathSegment(path);
  // Searching the last segment alone keeps a dot in a folder name out: "dir.v1/readme" has no
  // extension, "dir.v1/Photo.PNG" gives ".png" with its dot.
  const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return QString();
  return segment.mid(dot).toLower();
}

QString compactText(const Json& value) {
  // Indent -1 keeps the text on one line; the replace handler substitutes invalid UTF-8 instead of
  // throwing, so building an embed does not fail on a damaged string.
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The embed is nested as text: type "t" with data "{}" becomes the object {"t": "{}"}, which is
// itself written out as the string under "custom". customEmbedFromText undoes the inner step.
Json CustomEmbed::toInsertMap() const {
  Json inner = Json::object();
  inner[toStd(type)] = toStd(data);
  Json out = Json::object();
  out["custom"] = toStd(compactText(inner));
  return out;
}

std::optional<CustomEmbed> customEmbedFromText(const QString& text) {
  try {
    const Json decoded = parseJson(text);
    // The type is the one member's key, so an object with several members has no type to read and
    // is refused.
    if (!decoded.is_object() || decoded.size() != 1) return std::nullopt;
    const auto it = decoded.begin();
    if (!it.value().is_string()) return std::nullopt;
    return CustomEmbed{fromStd(it.key()), fromStd(it.value().get<std::string>())};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Json customEmbedInsertMap(const QString& type, const Json& payload) {
  return CustomEmbed{type, compactText(payload)}.toInsertMap();
}

QString generatedImageEmbedId(const QString& path) {
  // A 32-bit polynomial hash of the UTF-16 units: stable across runs.
  std::int32_t hash = 0;
  // The arithmetic runs on unsigned values, where overflow wraps by definition; signed overflow
  // would be undefined. "ab" gives 31 * 97 + 98 = 3105.
  for (const QChar c : path) hash = static_cast<std::int32_t>(31u * static_cast<std::uint32_t>(hash) + c.unicode());
  // Widened to 64 bits first, because the magnitude of the smallest 32-bit value does not fit into
  // 32 bits.
  const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(hash));
  // The clock reading makes the id differ between calls for the same path, so a generated id has
  // to be stored to be found again.
  return QStringLiteral("image_%1_%2").arg(Clock::current().nowMicros()).arg(magnitude);
}

Json imageAttachmentPayload(const QString& path, const std::optional<QString>& embedId,
                            const std::optional<double>& width) {
  Json payload = Json::object();
  payload["kind"] = "image";
  payload["path"] = toStd(path);
  payload["name"] = toStd(lastPathSegment(path));
  // An id that is given is kept even when empty; a new one is made just for a missing id.
  payload["embedId"] = toStd(embedId ? *embedId : generatedImageEmbedId(path));
  // JSON has no infinity or NaN, so such a width is left out. Others are rounded to whole numbers:
  // 320.6 is stored as 321.
  if (width && std::isfinite(*width)) payload["width"] = static_cast<std::int64_t>(std::round(*width));
  return payload;
}

// An embed cannot carry a line end itself, so a newline insert follows it and closes its line.
NoteDelta embedDelta(const Json& embedMap) {
  return Json::array({Json{{"insert", embedMap}}, Json{{"insert", "\n"}}});
}

NoteDelta lineDelta(const QString& text, const Json& lineAttributes) {
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Drops one closing newline so that the split does not see an extra empty line: "a\nb\n" gives
  // two lines, not three. An empty text still gives one empty line.
  if (normalized.endsWith(QLatin1Char('\n'))) normalized.chop(1);
  delta::Delta out;
  for (const QString& line : normalized.split(QLatin1Char('\n'))) {
    out.insert(line);
    // Line attributes belong on the newline, so every line of a multi-line text gets its own:
    // "a\nb" as a heading becomes two heading lines. Without attributes the inserts merge back
    // into "a\nb\n".
    out.insert(QStringLiteral("\n"), lineAttributes);
  }
  return out.toJson();
}

NoteDelta listBlockDelta(const std::vector<NoteListItem>& items, const QString& listValue) {
  const Json attributes = Json{{"list", toStd(listValue)}};
  // A list without items still yields one empty line with the list attribute, so it stays visible
  // as a list.
  if (items.empty()) return normalizeEditorDelta(Json::array({Json{{"insert", "\n"}, {"attributes", attributes}}}));
  NoteDelta out = Json::array();
  for (const auto& item : items) out = concatenateEditorDeltas(out, lineDelta(itemPlainText(item.delta), attributes));
  return normalizeEditorDelta(out);
}

NoteDelta checkListBlockDelta(const std::vector<NoteChecklistItem>& items) {
  if (items.empty()) {
    return normalizeEditorDelta(Json::array({Json{{"insert", "\n"}, {"attributes", {{"list", "unchecked"}}}}}));
  }
  NoteDelta out = Json::array();
  for (const auto& item : items) {
    // The state is set per item, since it sits on the newline that ends the item's line;
    // neighbours with different states therefore stay separate inserts.
    const Json attributes = Json{{"list", item.checked ? "checked" : "unchecked"}};
    out = concatenateEditorDeltas(out, lineDelta(itemPlainText(item.delta), attributes));
  }
  return normalizeEditorDelta(out);
}

NoteDelta linkLikeDelta(const QString& title, const QString& url, const QString& description) {
  const QString t = title.trimmed();
  const QString d = description.trimmed();
  const QString u = url.trimmed();
  delta::Delta out;
  if (!t.isEmpty()) out.insert(t + QLatin1Char('\n'));
  if (!d.isEmpty()) out.insert(d + QLatin1Char('\n'));
  if (!u.isEmpty()) {
    // The link covers the address alone. Its newline is inserted separately without attributes, so
    // the link does not run over the line end.
    out.insert(u, Json{{"link", toStd(u)}});
    out.insert(QStringLiteral("\n"));
  }
  // When title, description and address are all blank, one empty line stands for the block.
  if (out.isEmpty()) out.insert(QStringLiteral("\n"));
  return out.toJson();
}

// Tests the block's type in turn and returns the delta of the first match. The branches end their
// text with a newline, which lets documentEditorDelta join blocks without adding separators. The
// conversion is one-way: quotes and callouts, for instance, come out alike, and a table becomes
// plain text.
NoteDelta editorDeltaForBlock(const NoteBlock& block) {
  if (const auto* b = block.as<ParagraphBlock>()) return normalizeEditorDelta(b->delta);
  if (const auto* b = block.as<HeadingBlock>()) {
    // Keeps the header attribute within 1 to 6: level 0 becomes 1 and level 9 becomes 6.
    const int level = std::clamp(b->level, 1, 6);
    return lineDelta(b->text, Json{{"header", level}});
  }
  if (const auto* b = block.as<BulletListBlock>()) return listBlockDelta(b->items, QStringLiteral("bullet"));
  if (const auto* b = block.as<NumberedListBlock>()) return listBlockDelta(b->items, QStringLiteral("ordered"));
  if (const auto* b = block.as<CheckListBlock>()) return checkListBlockDelta(b->items);
  if (const auto* b = block.as<QuoteBlock>()) return lineDelta(itemPlainText(b->delta), Json{{"blockquote", true}});
  if (const auto* b = block.as<CalloutBlock>()) return lineDelta(itemPlainText(b->delta), Json{{"blockquote", true}});
  if (const auto* b = block.as<CodeBlock>()) return lineDelta(b->code, Json{{"code-block", true}});
  if (block.as<DividerBlock>()) return lineDelta(kDividerText);
  if (const auto* b = block.as<TableBlock>()) {
    QStringList rows;
    for (const auto& row : b->rows) {
      QStringList values;
      for (const auto& [key, value] : row.items()) {
        // Cells that are not strings are written as JSON, so 3 shows as 3 and a null cell as the
        // word null. The column keys are not shown.
        values << (value.is_string() ? fromStd(value.get<std::string>()) : fromStd(value.dump()));
      }
      rows << values.join(QStringLiteral(" | "));
    }
    return lineDelta(rows.join(QLatin1Char('\n')));
  }
  if (const auto* b = block.as<LinkCardBlock>()) return linkLikeDelta(b->title, b->url, b->description);
  if (const auto* b = block.as<BookmarkEmbedBlock>()) return linkLikeDelta(b->title, b->url);
  if (const auto* b = block.as<ImageBlock>()) {
    const std::optional<double> width =
        b->width ? std::optional<double>(static_cast<double>(*b->width)) : std::nullopt;
    // The block's id becomes the embed's id, so the image can be found by that id rather than by a
    // path two images may share.
    NoteDelta out = embedDelta(notesEditorImageAttachmentInsertMap(b->attachment.path, b->id, width));
    const QString caption = b->caption.trimmed();
    // The caption turns into an ordinary text line below the image and is no longer tied to it.
    if (!caption.isEmpty()) out = concatenateEditorDeltas(out, lineDelta(caption));
    return normalizeEditorDelta(out);
  }
  if (const auto* b = block.as<FileBlock>()) {
    Json payload = Json::object();
    payload["kind"] = "file";
    payload["path"] = toStd(b->attachment.path);
    payload["name"] = toStd(b->attachment.name);
    payload["extension"] = toStd(extensionOfPath(b->attachment.path));
    return embedDelta(customEmbedInsertMap(QStringLiteral("file_attachment"), payload));
  }
  if (const auto* b = block.as<AudioBlock>()) {
    const QString title = b->title.trimmed();
    Json payload = Json::object();
    payload["kind"] = "audio";
    payload["path"] = toStd(b->attachment.path);
    // A title that is not blank takes the place of the file name as the displayed name.
    payload["name"] = toStd(title.isEmpty() ? b->attachment.name : title);
    payload["extension"] = toStd(extensionOfPath(b->attachment.path));
    return embedDelta(customEmbedInsertMap(QStringLiteral("audio_file"), payload));
  }
  if (const auto* b = block.as<VideoBlock>()) return embedDelta(Json{{"video", toStd(b->attachment.path)}});
  // Stands in for a block of unknown type with its raw type in brackets; nothing else of the block
  // enters the delta.
  if (const auto* b = block.as<UnknownBlock>()) return lineDelta(QLatin1Char('[') + b->rawType + QLatin1Char(']'));
  return newlineOnly();
}

NoteDelta documentEditorDelta(const NoteDocument& document) {
  if (document.blocks.empty()) return newlineOnly();
  NoteDelta out = Json::array();
  for (const auto& block : document.blocks) out = concatenateEditorDeltas(out, editorDeltaForBlock(*block));
  return normalizeEditorDelta(out);
}

NoteDelta deltaJsonFromDelta(const Json& value) { return parseRichTextDelta(value); }

NoteDelta ensureEditorDeltaTrailingNewline(const NoteDelta& delta) {
  // A value that is not a list, or an empty one, becomes a single empty line.
  if (!delta.is_array() || delta.empty()) return newlineOnly();
  NoteDelta out = delta;
  Json& last = out.back();
  if (!last.is_object()) return out;
  const auto insert = last.find("insert");
  if (insert == last.end()) return out;
  if (insert->is_string()) {
    const std::string text = insert->get<std::string>();
    // The newline joins the last text insert and so shares its attributes: a last insert "x" with
    // bold becomes "x\n" with bold.
    if (text.empty() || text.back() != '\n') *insert = text + "\n";
  } else if (insert->is_object()) {
    out.push_back(Json{{"insert", "\n"}});
  }
  return out;
}

std::optional<delta::Delta> loadEditorDelta(const NoteDelta& delta) {
  return delta::Delta::fromJson(ensureEditorDeltaTrailingNewline(delta));
}

// Puts a delta into the form the other functions compare and measure: closed by a newline,
// neighbours with equal attributes merged, null attributes dropped. A delta that cannot be parsed
// comes back with just the newline step applied, so its content is not lost.
NoteDelta normalizeEditorDelta(const NoteDelta& delta) {
  const NoteDelta ensured = ensureEditorDeltaTrailingNewline(delta);
  const auto loaded = delta::Delta::fromJson(ensured);
  if (!loaded || !loaded->endsWithNewline()) return ensured;
  return loaded->toJson();
}

// Joins two deltas at JSON level without adding a newline or checking the operations. A base that
// is not a list counts as empty, and an added value that is not a list leaves the base as it is.
NoteDelta concatenateEditorDeltas(const NoteDelta& base, const NoteDelta& added) {
  NoteDelta out = base.is_array() ? base : Json::array();
  if (!added.is_array() || added.empty()) return out;
  size_t start = 0;
  if (!out.empty()) {
    Json& last = out.back();
    const Json& first = added.front();
    if (last.is_object() && first.is_object() && last.contains("insert") && first.contains("insert") &&
        last["insert"].is_string() && first["insert"].is_string()) {
      // Cleaning makes a missing, null or empty "attributes" equal, so texts that differ just in
      // that spelling still merge.
      const Json lastAttributes = delta::cleanAttributes(last.value("attributes", Json()));
      const Json firstAttributes = delta::cleanAttributes(first.value("attributes", Json()));
      if (delta::sameAttributes(lastAttributes, firstAttributes)) {
        last["insert"] = last["insert"].get<std::string>() + first["insert"].get<std::string>();
        // The first added operation now lives inside the last base one, so copying starts at the
        // second. "a\n" and "b\n" become the single insert "a\nb\n".
        start = 1;
      }
    }
  }
  for (size_t i = start; i < added.size(); ++i) out.push_back(added[i]);
  return out;
}

NoteDelta appendEditorDelta(const NoteDelta& base, const NoteDelta& added) {
  const NoteDelta normalizedBase = normalizeEditorDelta(base);
  const NoteDelta normalizedAdded = normalizeEditorDelta(added);
  // An empty base is replaced, not extended; otherwise its lone newline would remain as a blank
  // line above the added content.
  if (isEffectivelyEmptyEditorDelta(normalizedBase)) return normalizedAdded;
  return normalizeEditorDelta(concatenateEditorDeltas(normalizedBase, normalizedAdded));
}

// Inserts a block of lines below the caret's line, or in place of that line when it is blank, and
// returns the new delta with the caret on the block's last newline. With base "ab\ncd\n", added
// "X\n" and caret 1, the line ends at 2, the cut is at 3, the result is "ab\nX\ncd\n" and the
// caret 3 + 2 - 1 = 4.
EditorDeltaInsertion insertEditorDeltaAtLine(const NoteDelta& base, const NoteDelta& added, int caret) {
  const NoteDelta normalizedAdded = normalizeEditorDelta(added);
  const auto block = loadEditorDelta(normalizedAdded);
  const int addedLength = block ? block->length() : 1;
  const NoteDelta normalizedBase = normalizeEditorDelta(base);
  const auto document = loadEditorDelta(normalizedBase);
  if (!document || isEffectivelyEmptyEditorDelta(normalizedBase)) {
    return {normalizedAdded, std::max(0, addedLength - 1)};
  }
  // The document as characters (an embed as one object character), to find
  // the caret's line: [start, end), its "\n" at end.
  QString characters;
  for (const auto& op : document->ops()) characters += op.isEmbed() ? QString(QChar::ObjectReplacementCharacter) : op.text;
  const int length = static_cast<int>(characters.size());
  // The last valid caret position is on the final newline, not behind it.
  const int at = std::clamp(caret, 0, std::max(0, length - 1));
  // Position 0 is handled apart because lastIndexOf reads a start of -1 as the last character and
  // would search from the end.
  const int start = at == 0 ? 0 : static_cast<int>(characters.lastIndexOf(QLatin1Char('\n'), at - 1)) + 1;
  int end = static_cast<int>(characters.indexOf(QLatin1Char('\n'), at));
  if (end < 0) end = length - 1;
  // The object character standing for an embed is not white space, so a line holding just an image
  // is not blank and is kept.
  const bool blank = characters.mid(start, end - start).trimmed().isEmpty();
  const int cutFrom = blank ? start : end + 1;
  const int cutTo = end + 1;
  // Head and tail are made by deleting the opposite part of the document, which keeps the
  // attributes of the operations cut through. For a blank line the tail starts after its newline,
  // so the line vanishes from both.
  delta::Delta out = document->withRangeDeleted(cutFrom, length - cutFrom);
  if (block) out.append(*block);
  const delta::Delta rest = document->withRangeDeleted(0, blank ? cutTo : cutFrom);
  out.append(rest);
  return {normalizeEditorDelta(out.toJson()), cutFrom + addedLength - 1};
}

NoteDocument noteDocumentFromEditorDelta(const NoteDocument& document, const NoteDelta& delta) {
  // Reuses the first block's id, so the document's block keeps its identity from one edit to the
  // next; the blocks behind it are replaced by the one paragraph.
  const QString id = document.blocks.empty() ? NoteFileCodec::nextNoteBlockId() : document.blocks.front()->id;
  NoteDocument out;
  out.schemaVersion = document.schemaVersion;
  out.blocks.push_back(std::make_shared<ParagraphBlock>(id, normalizeEditorDelta(delta)));
  return out;
}

NoteDocument noteDocumentInEditorForm(const NoteDocument& document) {
  NoteDelta delta;
  // A document that is already a single paragraph just has its delta normalized; any other is
  // converted block by block and collapses into one paragraph.
  if (document.blocks.size() == 1 && document.blocks.front()->as<ParagraphBlock>()) {
    delta = normalizeEditorDelta(document.blocks.front()->as<ParagraphBlock>()->delta);
  } else {
    delta = documentEditorDelta(document);
  }
  const QString id = document.blocks.empty() ? NoteFileCodec::nextNoteBlockId() : document.blocks.front()->id;
  NoteDocument out;
  out.schemaVersion = document.schemaVersion;
  out.blocks.push_back(std::make_shared<ParagraphBlock>(id, std::move(delta)));
  return out;
}

bool editorDeltaContainsEmbed(const NoteDelta& delta) {
  if (!delta.is_array()) return false;
  for (const auto& op : delta) {
    if (op.is_object() && op.contains("insert") && op["insert"].is_object()) return true;
  }
  return false;
}

bool isEffectivelyEmptyEditorDelta(const NoteDelta& delta) {
  // Embeds are tested apart from the text, so a note holding just an image does not count as
  // empty, while one of spaces and newlines does.
  return !editorDeltaContainsEmbed(delta) && NoteFileCodec::deltaToPlainText(delta).trimmed().isEmpty();
}

QString editorPlainText(const NoteDelta& delta) {
  QString text = NoteFileCodec::deltaToPlainText(delta);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Removes just the newline that closes the document: "a\n\n" becomes "a\n", keeping the blank
  // line typed by the user.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
}

}  // namespace NoteEditorDelta

using namespace NoteEditorDelta;

// The payload is turned into text here and wrapped again by toInsertMap. Readers have to unwrap it
// in the reverse order: customEmbedFromText on the "custom" string, then parseJson on the embed's
// data.
CustomEmbed notesEditorImageAttachmentCustomEmbed(const QString& path, const std::optional<QString>& embedId,
                                                  const std::optional<double>& width) {
  return CustomEmbed{QStringLiteral("image_attachment"), compactText(imageAttachmentPayload(path, embedId, width))};
}

Json notesEditorImageAttachmentInsertMap(const QString& path, const std::optional<QString>& embedId,
                                         const std::optional<double>& width) {
  return notesEditorImageAttachmentCustomEmbed(path, embedId, width).toInsertMap();
}

Json notesEditorImageAttachmentEmbed(const QString& path, const std::optional<QString>& embedId,
                                     const std::optional<double>& width) {
  return notesEditorImageAttachmentInsertMap(path, embedId, width);
}

std::optional<Json> notesEditorEmbedObjectFromInsertMap(const Json& insertMap) {
  if (!insertMap.is_object()) return std::nullopt;
  // The first of these keys with a string value wins and the result holds that member alone; any
  // other members of the map are left behind.
  for (const char* key : {"image", "video", "custom"}) {
    const auto it = insertMap.find(key);
    if (it != insertMap.end() && it->is_string()) return Json{{key, *it}};
  }
  return std::nullopt;
}

NoteDelta notesEditorDeltaWithInsertedEmbedAtOffset(const NoteDelta& delta, const Json& embed, int offset) {
  const auto loaded = loadEditorDelta(delta.is_array() && !delta.empty() ? delta : Json::array({{{"insert", "\n"}}}));
  if (!loaded) return delta;
  // The highest offset is the one of the final newline, so the embed lands before it. In "ab\n",
  // offset 9 is taken as 2 and the embed follows "ab".
  const int clamped = std::clamp(offset, 0, std::max(0, loaded->length() - 1));
  return loaded->withEmbedInserted(clamped, embed).toJson();
}

NoteDelta notesEditorDeltaAfterRemovingEmbedAtOffset(const NoteDelta& delta, int offset) {
  const auto loaded = loadEditorDelta(delta.is_array() && !delta.empty() ? delta : Json::array({{{"insert", "\n"}}}));
  // Refuses the final newline and everything beyond it by returning the input as it is. Within the
  // range one character is removed whatever it is, so callers must pass the offset of an embed.
  if (!loaded || offset < 0 || offset >= std::max(0, loaded->length() - 1)) return delta;
  return loaded->withRangeDeleted(offset, 1).toJson();
}

bool notesEditorMatchesImageEmbedPayload(const Json& payload, const std::optional<QString>& embedId,
                                         const QString& path) {
  if (!payload.is_object()) return false;
  const auto text = [&](const char* key) {
    const auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
  };
  if (text("kind") != QLatin1String("image")) return false;
  // When an id is given it decides alone and the path is ignored, which tells apart two embeds of
  // the same file. The contains test keeps an empty id from matching a payload without one.
  if (embedId) return payload.contains("embedId") && text("embedId") == *embedId;
  return text("path") == path;
}

NoteDelta notesEditorRewriteImageEmbedWidthInDelta(const NoteDelta& delta, const std::optional<QString>& embedId,
                                                   const QString& path, double width) {
  if (!delta.is_array()) return delta;
  NoteDelta out = NoteDelta::array();
  bool changed = false;
  for (const auto& op : delta) {
    Json copy = op;
    if (op.is_object() && op.contains("insert") && op["insert"].is_object()) {
      const Json& insert = op["insert"];
      std::optional<Json> rewritten;
      if (const auto image = insert.find("image"); image != insert.end() && image->is_string()) {
        // This plain form has no id, so the path decides even when an id is given. It is replaced
        // by the attachment form, which has a place for the width.
        if (fromStd(image->get<std::string>()) == path) {
          rewritten = notesEditorImageAttachmentInsertMap(path, embedId ? *embedId : generatedImageEmbedId(path),
                                                          width);
        }
      } else if (const auto custom = insert.find("custom"); custom != insert.end() && custom->is_string()) {
        const auto embed = customEmbedFromText(fromStd(custom->get<std::string>()));
        if (embed && embed->type == QLatin1String("image_attachment")) {
          try {
            const Json payload = parseJson(embed->data);
            if (payload.is_object() && notesEditorMatchesImageEmbedPayload(payload, embedId, path)) {
              const auto text = [&](const char* key) -> std::optional<QString> {
                const auto it = payload.find(key);
                if (it == payload.end() || !it->is_string()) return std::nullopt;
                return fromStd(it->get<std::string>());
              };
              // The stored path and id win over the arguments, so an embed matched by its id keeps
              // its own path and stays findable by the same id after the resize.
              const QString storedPath = text("path").value_or(path);
              const auto storedId = text("embedId");
              rewritten = notesEditorImageAttachmentInsertMap(
                  storedPath, storedId ? storedId : (embedId ? *embedId : generatedImageEmbedId(storedPath)), width);
            }
          } catch (const std::exception&) {
          }
        }
      }
      if (rewritten) {
        // The operation is built anew from its insert, so attributes it had are not carried over.
        copy = Json::object();
        copy["insert"] = *rewritten;
        changed = true;
      }
    }
    out.push_back(std::move(copy));
  }
  return changed ? out : delta;
}

// Walks the operations adding up their lengths and returns the sum at the first match. For "ab",
// the image and "\n" that is 2.
std::optional<int> notesEditorImageEmbedOffsetInDelta(const NoteDelta& delta, const std::optional<QString>& embedId,
                                                      const QString& path) {
  if (!delta.is_array()) return std::nullopt;
  int offset = 0;
  for (const auto& op : delta) {
    if (!op.is_object() || !op.contains("insert")) continue;
    const Json& insert = op["insert"];
    if (insert.is_string()) {
      // The JSON text is UTF-8, so it is converted before counting: "é" takes two bytes there but
      // is one unit in an offset.
      offset += static_cast<int>(fromStd(insert.get<std::string>()).size());
      continue;
    }
    if (!insert.is_object()) continue;
    if (const auto image = insert.find("image"); image != insert.end() && image->is_string() &&
                                                  fromStd(image->get<std::string>()) == path) {
      return offset;
    }
    if (const auto custom = insert.find("custom"); custom != insert.end() && custom->is_string()) {
      const auto embed = customEmbedFromText(fromStd(custom->get<std::string>()));
      if (embed && embed->type == QLatin1String("image_attachment")) {
        // A payload that cannot be parsed, or whose "path" is not a string, ends in the handler
        // below: the embed is no match but still counts as one position.
        try {
          const Json payload = parseJson(embed->data);
          if (payload.is_object()) {
            const bool found = embedId ? (payload.contains("embedId") && payload["embedId"].is_string() &&
                                          fromStd(payload["embedId"].get<std::string>()) == *embedId)
                                       : (payload.value("path", std::string()) == toStd(path));
            if (found) return offset;
          }
        } catch (const std::exception&) {
        }
      }
    }
    offset += 1;
  }
  return std::nullopt;
}

Json payloadFromNodeData(const QString& dataText) {
  try {
    const Json decoded = parseJson(dataText);
    if (decoded.is_object()) {
      // Payload keys are tested before the wrapper form, because a payload such as {"path":
      // "a.png"} also has one string member and would otherwise be read as an embed of type
      // "path".
      if (decoded.contains("path") || decoded.contains("kind") || decoded.contains("name") ||
          decoded.contains("width")) {
        return decoded;
      }
      if (decoded.size() == 1) {
        if (const auto embed = customEmbedFromText(dataText)) {
          const Json payload = parseJson(embed->data);
          if (payload.is_object()) return payload;
        }
      }
    }
  } catch (const std::exception&) {
  }
  // Thrown outside the try block, so the handler above cannot swallow it; failed parses and
  // unsuitable objects end here alike.
  throw std::runtime_error("Unsupported custom embed payload.");
}

// Takes the image out of its block, puts it into the target block and rebuilds just those blocks.
// targetOffset refers to the target as it was before the removal. Gives nothing when a block is
// missing or is neither a paragraph nor a quote, or when no image could be taken out.
std::optional<NoteDocument> noteDocumentWithMovedInlineImage(const NoteDocument& document,
                                                             const DraggedInlineImage& image,
                                                             const QString& targetBlockId, int targetOffset) {
  const auto findBlock = [&](const QString& id) -> NoteBlockPtr {
    for (const auto& block : document.blocks) {
      if (block->id == id) return block;
    }
    return nullptr;
  };
  // The returned pointer leads into the block, so it is valid while source and target below hold
  // their blocks.
  const auto editable = [](const NoteBlockPtr& block) -> const NoteDelta* {
    if (!block) return nullptr;
    if (const auto* p = block->as<ParagraphBlock>()) return &p->delta;
    if (const auto* q = block->as<QuoteBlock>()) return &q->delta;
    return nullptr;
  };
  const NoteBlockPtr source = findBlock(image.sourceBlockId);
  const NoteBlockPtr target = findBlock(targetBlockId);
  const NoteDelta* sourceDelta = editable(source);
  const NoteDelta* targetDelta = editable(target);
  if (!sourceDelta || !targetDelta) return std::nullopt;

  const NoteDelta loadedSource = normalizeEditorDelta(*sourceDelta);
  const int sourceLength = loadEditorDelta(loadedSource) ? loadEditorDelta(loadedSource)->length() : 0;
  std::optional<int> sourceOffset;
  // length - 2 is the last place before the final newline. An offset within the range is used as
  // it is; outside it the image is searched by id or path.
  if (image.sourceOffset >= 0 && image.sourceOffset <= sourceLength - 2) {
    sourceOffset = image.sourceOffset;
  } else {
    sourceOffset = notesEditorImageEmbedOffsetInDelta(loadedSource, image.embedId, image.path);
  }
  if (!sourceOffset) return std::nullopt;
  const NoteDelta removed = notesEditorDeltaAfterRemovingEmbedAtOffset(loadedSource, *sourceOffset);
  // Both sides are in normalized form, so equality means that nothing was removed; going on would
  // leave the image in two places.
  if (removed == loadedSource) return std::nullopt;

  // The dragged embed is reused as it was where possible, which keeps its id and width; otherwise
  // one is built from the image's fields.
  const Json embed = notesEditorEmbedObjectFromInsertMap(image.insertMap)
                         .value_or(notesEditorImageAttachmentEmbed(image.path, image.embedId, image.width));
  const bool sameBlock = source == target;
  const NoteDelta& into = sameBlock ? removed : *targetDelta;
  // Within one block the removal shifts everything behind the image down by one: moving from 3 to
  // 7 inserts at 6, moving from 7 to 3 inserts at 3.
  const int offset = sameBlock && *sourceOffset < targetOffset ? targetOffset - 1 : targetOffset;
  const NoteDelta inserted = notesEditorDeltaWithInsertedEmbedAtOffset(into, embed, offset);

  // Makes a new block with the same id instead of changing the shared one, so the document passed
  // in stays intact.
  const auto rebuilt = [](const NoteBlockPtr& block, const NoteDelta& delta) -> NoteBlockPtr {
    if (block->as<QuoteBlock>()) return std::make_shared<QuoteBlock>(block->id, delta);
    return std::make_shared<ParagraphBlock>(block->id, delta);
  };
  std::vector<NoteBlockPtr> blocks;
  for (const auto& block : document.blocks) {
    if (block == source) {
      // In a move within one block this branch writes the final delta, since the source test comes
      // first and the target branch is not reached.
      blocks.push_back(rebuilt(block, sameBlock ? inserted : removed));
    } else if (block == target) {
      blocks.push_back(rebuilt(block, inserted));
    } else {
      blocks.push_back(block);
    }
  }
  return document.copyWith(std::move(blocks));
}
