/*
 * Converts between a delta (a list of text and embed ops with JSON attributes) and a
 * QTextDocument, and edits formatting in place. Each block and character format carries its
 * attributes twice: as visible styling and as compact JSON text in a custom property. Reading uses
 * the stored text, plus the block's real list, and does not infer attributes from the styling, so
 * header bold is not mistaken for a bold attribute. Loading and formatting therefore have to write
 * both together. LiveDelta keeps the per-line result of such a read and replaces just the lines an
 * edit touched.
 */
#include "features/notes/presentation/rich_text_document.h"

#include <QHash>
#include <QTextBlock>
#include <QTextList>
#include <vector>

#include "features/notes/domain/note_text_stats.h"

namespace RichTextDocument {

namespace {

// Writes JSON without whitespace for storing in a format property or using as a cache key. Invalid
// UTF-8 is replaced; the default handler would throw.
QString compact(const Json& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Attribute texts repeat a lot (every bold run holds the same text): parse
// each distinct text once.
Json parseCached(const QString& text) {
  // Holds failed parses too, as null, so a bad text is not parsed again. The cache is shared by
  // all callers without a lock, so they have to stay on one thread.
  static QHash<QString, Json> cache;
  if (text.isEmpty()) return Json();
  if (const auto it = cache.constFind(text); it != cache.constEnd()) return *it;
  // Bounds the memory: the check runs before the insert, so the cache holds at most 4097 texts
  // before it is emptied.
  if (cache.size() > 4096) cache.clear();
  Json parsed;
  try {
    parsed = Json::parse(text.toStdString());
  } catch (const std::exception&) {
    parsed = Json();
  }
  // Callers get either an object or null, so an array or a number counts as no attributes. The
  // result is a copy, which lets lineAttributes change it without touching the cache.
  if (!parsed.is_object()) parsed = Json();
  cache.insert(text, parsed);
  return parsed;
}

QString stringAttribute(const Json& attributes, const char* key) {
  if (!attributes.is_object()) return QString();
  const auto it = attributes.find(key);
  return it != attributes.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Accepts the JSON value true alone; a missing key, the number 1 or the string "true" gives false.
bool trueAttribute(const Json& attributes, const char* key) {
  if (!attributes.is_object()) return false;
  const auto it = attributes.find(key);
  return it != attributes.end() && it->is_boolean() && it->get<bool>();
}

// Returns 0 for no header, else a level from 1 to 6: 9 becomes 6. The clamp also keeps the result
// a valid index into textFormat's scale table.
int headerLevel(const Json& attributes) {
  if (!attributes.is_object()) return 0;
  const auto it = attributes.find("header");
  if (it == attributes.end() || !it->is_number()) return 0;
  return std::clamp(it->get<int>(), 1, 6);
}

QTextListFormat listFormat(bool ordered) {
  QTextListFormat format;
  format.setStyle(ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
  format.setIndent(1);
  return format;
}

// The list style is the one thing that tells ordered from unordered; bullet and check lines both
// live in disc lists and differ by block marker. A null list is not ordered.
bool orderedList(const QTextList* list) { return list && list->format().style() == QTextListFormat::ListDecimal; }

// Puts a block into a list of the right kind (ordered or not): the list of
// the line above when it is of that kind, else a new one.
void joinList(QTextDocument* document, const QTextBlock& block, bool ordered) {
  // A change between bullet, checked and unchecked stops here, as the list kind stays the same;
  // formatLines then sets the marker through the block format.
  QTextList* current = block.textList();
  if (current && orderedList(current) == ordered) return;
  if (current) current->remove(block);
  QTextList* above = block.previous().isValid() ? block.previous().textList() : nullptr;
  if (above && orderedList(above) == ordered) {
    above->add(block);
    return;
  }
  QTextCursor cursor(document);
  cursor.setPosition(block.position());
  cursor.createList(listFormat(ordered));
}

// A span of document positions, `to` exclusive, with the format it should get. Ranges are gathered
// first and applied afterwards, because setting formats can split or merge the fragments being
// iterated.
struct Range {
  int from;
  int to;
  QTextCharFormat format;
};

}  // namespace

Json inlineAttributes(const QTextCharFormat& format) {
  return parseCached(format.stringProperty(kInlineAttributesProperty));
}

Json embedOf(const QTextCharFormat& format) {
  if (!isEmbed(format)) return Json();
  return parseCached(format.stringProperty(kEmbedProperty));
}

bool isEmbed(const QTextCharFormat& format) { return format.objectType() == kEmbedObjectType; }

// Derives the list attribute from the block's actual list, not from the stored text. Order
// matters: a decimal list gives "ordered" whatever the marker, and no marker means "bullet". Empty
// means the block is in no list.
QString listValue(const QTextBlock& block) {
  const QTextList* list = block.textList();
  if (!list) return QString();
  if (orderedList(list)) return QStringLiteral("ordered");
  switch (block.blockFormat().marker()) {
    case QTextBlockFormat::MarkerType::Checked:
      return QStringLiteral("checked");
    case QTextBlockFormat::MarkerType::Unchecked:
      return QStringLiteral("unchecked");
    default:
      return QStringLiteral("bullet");
  }
}

// Corrects the stored attributes by the real list membership, which editing can change without
// rewriting the property. A block stored as "bullet" but now in a decimal list yields "ordered";
// one that left its list loses the key.
Json lineAttributes(const QTextBlock& block) {
  Json attributes = parseCached(block.blockFormat().stringProperty(kLineAttributesProperty));
  const QString list = listValue(block);
  const bool stored = attributes.is_object() && attributes.contains("list");
  if (list.isEmpty()) {
    if (stored) attributes.erase("list");
  } else if (!stored || stringAttribute(attributes, "list") != list) {
    if (!attributes.is_object()) attributes = Json::object();
    attributes["list"] = list.toStdString();  // in place when present
  }
  return delta::cleanAttributes(attributes);
}

// Builds a run's whole format from its inline attributes and those of its line. Later settings
// override earlier ones: a link in a checked quote line ends up blue and underlined, not grey, but
// keeps the strike-out.
QTextCharFormat textFormat(const Json& inlineAttrs, const Json& lineAttrs, const QFont& baseFont) {
  QTextCharFormat format;
  // pointSizeF() is -1 for a font sized in pixels, hence the fallback. With a 12 point base, a
  // level 1 header gets 12 * 1.75 = 21 points.
  const qreal base = baseFont.pointSizeF() > 0 ? baseFont.pointSizeF() : 10.5;
  static const qreal kHeaderScale[] = {1.0, 1.75, 1.5, 1.3, 1.15, 1.05, 1.0};
  const int header = headerLevel(lineAttrs);
  format.setFontPointSize(base * kHeaderScale[header]);
  format.setFontWeight(trueAttribute(inlineAttrs, "bold") || header > 0 ? QFont::Bold : QFont::Normal);
  format.setFontItalic(trueAttribute(inlineAttrs, "italic"));
  format.setFontUnderline(trueAttribute(inlineAttrs, "underline"));
  format.setFontStrikeOut(trueAttribute(inlineAttrs, "strike"));
  if (trueAttribute(lineAttrs, "code-block") || trueAttribute(inlineAttrs, "code")) {
    format.setFontFamilies({QStringLiteral("monospace")});
    format.setFontFixedPitch(true);
  }
  if (trueAttribute(lineAttrs, "blockquote")) format.setForeground(QColor(0x5b, 0x67, 0x7a));
  if (stringAttribute(lineAttrs, "list") == QLatin1String("checked")) {
    format.setForeground(QColor(0x9a, 0xa1, 0xad));
    format.setFontStrikeOut(true);
  }
  const QString link = stringAttribute(inlineAttrs, "link");
  if (!link.isEmpty()) {
    format.setAnchor(true);
    format.setAnchorHref(link);
    format.setForeground(QColor(0x25, 0x63, 0xeb));
    format.setFontUnderline(true);
  }
  // Keeps the full inline attributes, including ones with no visible effect here, so that a later
  // read returns them. Line attributes are left out, since they belong to the block.
  if (inlineAttrs.is_object() && !inlineAttrs.empty()) format.setProperty(kInlineAttributesProperty, compact(inlineAttrs));
  return format;
}

// The object type is what isEmbed tests, and the property holds the embed itself; both are needed
// for readLine to get it back. The format goes on an object replacement character.
QTextCharFormat embedFormat(const Json& embed, const Json& inlineAttrs) {
  QTextCharFormat format;
  format.setObjectType(kEmbedObjectType);
  format.setProperty(kEmbedProperty, compact(embed));
  if (inlineAttrs.is_object() && !inlineAttrs.empty()) format.setProperty(kInlineAttributesProperty, compact(inlineAttrs));
  return format;
}

// Builds a block's format from its line attributes alone. It holds no list membership, so a caller
// replacing the format of a block in a list has to carry the object index over, as formatLines
// does.
QTextBlockFormat blockFormat(const Json& lineAttrs) {
  QTextBlockFormat format;
  format.setLineHeight(7, QTextBlockFormat::LineDistanceHeight);
  const int header = headerLevel(lineAttrs);
  if (header > 0) {
    format.setHeadingLevel(header);
    format.setTopMargin(6);
  }
  if (trueAttribute(lineAttrs, "blockquote")) {
    format.setLeftMargin(14);
    format.setBackground(QColor(0xf1, 0xf4, 0xf9));
  }
  // Comes after the quote case, so a line with both attributes gets the code margin of 8 and the
  // code background.
  if (trueAttribute(lineAttrs, "code-block")) {
    format.setLeftMargin(8);
    format.setBackground(QColor(0xf3, 0xf4, 0xf6));
  }
  const QString list = stringAttribute(lineAttrs, "list");
  if (list == QLatin1String("checked")) format.setMarker(QTextBlockFormat::MarkerType::Checked);
  if (list == QLatin1String("unchecked")) format.setMarker(QTextBlockFormat::MarkerType::Unchecked);
  if (lineAttrs.is_object() && !lineAttrs.empty()) format.setProperty(kLineAttributesProperty, compact(lineAttrs));
  return format;
}

// Replaces the document's content in two passes: the ops are first cut into lines, then written as
// blocks. The split is needed because a line's attributes arrive on its closing "\n", after its
// text: for "Hi" followed by "\n" with header 1, the size of "Hi" is known only once the newline
// is read.
void load(QTextDocument* document, const delta::Delta& content) {
  struct Segment {
    QString text;
    Json embed;
    Json attributes;
  };
  struct Line {
    std::vector<Segment> segments;
    Json attributes;
  };
  std::vector<Line> lines(1);
  for (const auto& op : content.ops()) {
    if (op.isEmbed()) {
      lines.back().segments.push_back({QString(), op.embed, op.attributes});
      continue;
    }
    qsizetype start = 0;
    while (true) {
      const qsizetype newline = op.text.indexOf(QLatin1Char('\n'), start);
      // mid() with -1 takes the rest of the text. For "a\nb" the pieces are "a", which closes its
      // line, and "b", which stays in the open line for the next op to continue.
      const QString piece = op.text.mid(start, newline < 0 ? -1 : newline - start);
      if (!piece.isEmpty()) lines.back().segments.push_back({piece, Json(), op.attributes});
      if (newline < 0) break;
      lines.back().attributes = op.attributes;
      lines.emplace_back();
      start = newline + 1;
    }
  }
  // What follows the final "\n" is empty in a well-formed delta; text there
  // becomes a last line of its own.
  if (lines.size() > 1 && lines.back().segments.empty()) lines.pop_back();

  document->clear();
  const QFont base = document->defaultFont();
  QHash<QString, QTextCharFormat> formats;  // by inline + line attribute texts
  QTextCursor cursor(document);
  // One edit block makes the whole fill a single change for undo and layout.
  cursor.beginEditBlock();
  QTextList* list = nullptr;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const QString lineKey = line.attributes.is_null() ? QString() : compact(line.attributes);
    const QTextBlockFormat lineFormat = blockFormat(line.attributes);
    const QTextCharFormat lineCharFormat = textFormat(Json(), line.attributes, base);
    // A cleared document still has one empty block, so the first line restyles it; inserting would
    // leave a blank line on top.
    if (i == 0) {
      cursor.setBlockFormat(lineFormat);
      cursor.setBlockCharFormat(lineCharFormat);
    } else {
      cursor.insertBlock(lineFormat, lineCharFormat);
    }
    const QString listText = stringAttribute(line.attributes, "list");
    if (listText.isEmpty()) {
      list = nullptr;
    } else {
      const bool ordered = listText == QLatin1String("ordered");
      // Neighbouring lines of one kind share a list, which keeps ordered numbering running. A line
      // without a list resets the pointer, so numbering starts again after it.
      if (list && orderedList(list) == ordered) {
        list->add(cursor.block());
      } else {
        list = cursor.createList(listFormat(ordered));
      }
    }
    for (const auto& segment : line.segments) {
      if (!segment.embed.is_null()) {
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), embedFormat(segment.embed, segment.attributes));
        continue;
      }
      // The key joins inline and line texts because textFormat depends on both: bold text in a
      // header and in a plain line need different formats. The separator keeps the two parts
      // apart.
      const QString key = (segment.attributes.is_null() ? QString() : compact(segment.attributes)) +
                          QChar(0x1f) + lineKey;
      auto it = formats.find(key);
      if (it == formats.end()) it = formats.insert(key, textFormat(segment.attributes, line.attributes, base));
      cursor.insertText(segment.text, *it);
    }
  }
  cursor.endEditBlock();
}

// Reads one block as ops closed by a "\n" that carries the line attributes, the form load expects.
delta::Delta readLine(const QTextBlock& block) {
  delta::Delta out;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    const QTextCharFormat format = fragment.charFormat();
    const Json attributes = inlineAttributes(format);
    if (isEmbed(format)) {
      const Json embed = embedOf(format);
      const QString text = fragment.text();
      // Equal embeds side by side have equal formats and can share one fragment, so each
      // replacement character becomes its own embed. Other characters that took on the embed's
      // format are kept as text.
      for (const QChar c : text) {
        if (c == QChar::ObjectReplacementCharacter && !embed.is_null()) {
          out.insertEmbed(embed, attributes);
        } else {
          out.insert(QString(c), attributes);
        }
      }
      continue;
    }
    out.insert(fragment.text(), attributes);
  }
  out.insert(QStringLiteral("\n"), lineAttributes(block));
  return out;
}

delta::Delta read(const QTextDocument* document) {
  // Appending a line merges only at the seam, as inserting its pieces one
  // by one would.
  delta::Delta out;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) out.append(readLine(block));
  return out;
}

// characterCount() includes the separator of the last block, so an empty document has length 1,
// matching the single "\n" that read gives for it.
int length(const QTextDocument* document) { return document->characterCount(); }

// Sets one inline attribute on the text in [from, to), or removes it when the value is null.
// Embeds are skipped and other attributes are kept.
void formatText(QTextDocument* document, int from, int to, const std::string& key, const Json& value) {
  if (from >= to) return;
  const QFont base = document->defaultFont();
  std::vector<Range> ranges;
  for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
    const Json line = lineAttributes(block);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Cuts the fragment to the requested span: for a fragment at 10 to 20 and a request of 5 to
      // 15, just 10 to 15 is reformatted.
      const int start = std::max(fragment.position(), from);
      const int end = std::min(fragment.position() + fragment.length(), to);
      if (start >= end || isEmbed(fragment.charFormat())) continue;
      Json attributes = inlineAttributes(fragment.charFormat());
      if (!attributes.is_object()) attributes = Json::object();
      if (value.is_null()) {
        attributes.erase(key);
      } else {
        attributes[key] = value;
      }
      ranges.push_back({start, end, textFormat(delta::cleanAttributes(attributes), line, base)});
    }
  }
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  for (const auto& range : ranges) {
    cursor.setPosition(range.from);
    cursor.setPosition(range.to, QTextCursor::KeepAnchor);
    // setCharFormat replaces where a merge would add, so styling of a removed attribute really
    // goes away.
    cursor.setCharFormat(range.format);
  }
  cursor.endEditBlock();
}

// Rebuilds the character formats of a block after its line attributes changed, for example when it
// becomes a header. The new block format must already be set, as lineAttributes reads it. Runs
// that already match are left alone, which avoids needless document changes; the caller supplies
// the edit block.
void restyleBlock(QTextDocument* document, const QTextBlock& block) {
  const QFont base = document->defaultFont();
  const Json line = lineAttributes(block);
  std::vector<Range> ranges;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (isEmbed(fragment.charFormat())) continue;
    const QTextCharFormat wanted = textFormat(inlineAttributes(fragment.charFormat()), line, base);
    if (wanted != fragment.charFormat()) {
      ranges.push_back({fragment.position(), fragment.position() + fragment.length(), wanted});
    }
  }
  QTextCursor cursor(block);
  const QTextCharFormat blockChars = textFormat(Json(), line, base);
  // This format applies to text typed into an empty block, which has no fragments to restyle.
  if (block.charFormat() != blockChars) cursor.setBlockCharFormat(blockChars);
  for (const auto& range : ranges) {
    cursor.setPosition(range.from);
    cursor.setPosition(range.to, QTextCursor::KeepAnchor);
    cursor.setCharFormat(range.format);
  }
}

// Sets or, with null, removes a line attribute on every block touched by the span. Unlike
// formatText, `to` is inclusive, so a bare caret with from equal to to still formats its line.
void formatLines(QTextDocument* document, int from, int to, const std::string& key, const Json& value) {
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  std::vector<QTextBlock> blocks;
  for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to;
       block = block.next()) {
    blocks.push_back(block);
  }
  for (const QTextBlock& block : blocks) {
    Json attributes = lineAttributes(block);
    if (!attributes.is_object()) attributes = Json::object();
    if (value.is_null()) {
      attributes.erase(key);
    } else {
      attributes[key] = value;
    }
    attributes = delta::cleanAttributes(attributes);
    // List membership has to change before the format is built below, because the object index is
    // read from the block afterwards. Going top down lets each line join the list just made for
    // the line above.
    if (key == "list") {
      if (value.is_string()) {
        joinList(document, block, value.get<std::string>() == "ordered");
      } else if (QTextList* list = block.textList()) {
        list->remove(block);
      }
    }
    // setBlockFormat replaces the whole format: keep the list membership.
    QTextBlockFormat format = blockFormat(attributes);
    if (block.textList()) format.setObjectIndex(block.blockFormat().objectIndex());
    QTextCursor at(block);
    at.setBlockFormat(format);
    restyleBlock(document, block);
  }
  cursor.endEditBlock();
}

// --- LiveDelta ---

LiveDelta::Line LiveDelta::lineOf(const QTextBlock& block) {
  Line line;
  delta::Delta ops = readLine(block);
  QString text;
  for (const auto& op : ops.ops()) {
    if (!op.isEmbed()) text += op.text;
  }
  // The line's own "\n" ends the text: it is no word and no text unit.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  line.words = noteWordCount(text);
  // Counts UTF-16 units, so a character outside the basic plane counts as two. Embeds add none.
  line.textUnits = static_cast<int>(text.size());
  line.ops = ops.ops();
  return line;
}

bool LiveDelta::sameOps(const Line& a, const Line& b) {
  if (a.ops.size() != b.ops.size()) return false;
  for (size_t i = 0; i < a.ops.size(); ++i) {
    const delta::Op& x = a.ops[i];
    const delta::Op& y = b.ops[i];
    if (x.text != y.text || x.embed != y.embed || x.attributes != y.attributes) return false;
  }
  return true;
}

// Dropping ready_ makes the next update read the whole document.
void LiveDelta::clear() {
  lines_.clear();
  words_ = 0;
  textUnits_ = 0;
  ready_ = false;
}

void LiveDelta::reset(const QTextDocument* document) {
  clear();
  lines_.reserve(static_cast<size_t>(document->blockCount()));
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    lines_.push_back(lineOf(block));
    words_ += lines_.back().words;
    textUnits_ += lines_.back().textUnits;
  }
  ready_ = true;
}

// Brings the held lines up to date after an edit at `position` that added `charsAdded` characters;
// removed lines show up through the block count. Returns false when the touched lines read back
// with the same ops, as after a pure restyle.
bool LiveDelta::update(const QTextDocument* document, int position, int charsAdded) {
  if (!ready_) {
    reset(document);
    return true;
  }
  const int count = document->blockCount();
  const int grown = count - static_cast<int>(lines_.size());
  // The last valid position is the final block separator, one below characterCount(); clamping
  // keeps both lookups inside the document.
  const int last = std::max(0, document->characterCount() - 1);
  QTextBlock first = document->findBlock(std::clamp(position, 0, last));
  QTextBlock end = document->findBlock(std::clamp(position + std::max(0, charsAdded), 0, last));
  if (!first.isValid()) first = document->lastBlock();
  if (!end.isValid()) end = document->lastBlock();
  const int from = first.blockNumber();
  const int to = end.blockNumber();  // inclusive, in the changed document
  const int oldTo = to - grown;      // inclusive, in the lines held
  if (from < 0 || to < from || oldTo < from - 1 || oldTo >= static_cast<int>(lines_.size())) {
    // A change the notification does not describe: read everything.
    reset(document);
    return true;
  }
  std::vector<Line> fresh;
  fresh.reserve(static_cast<size_t>(to - from + 1));
  QTextBlock block = first;
  for (int i = from; i <= to && block.isValid(); ++i, block = block.next()) fresh.push_back(lineOf(block));
  bool changed = grown != 0;
  // With an unchanged line count, old and new indices match, so lines can be compared one to one.
  if (!changed) {
    for (int i = from; i <= to; ++i) {
      if (!sameOps(lines_[static_cast<size_t>(i)], fresh[static_cast<size_t>(i - from)])) {
        changed = true;
        break;
      }
    }
  }
  if (!changed) return false;
  // The old counts must be subtracted before the lines are overwritten below, as the totals are
  // kept by difference.
  for (int i = from; i <= oldTo; ++i) {
    words_ -= lines_[static_cast<size_t>(i)].words;
    textUnits_ -= lines_[static_cast<size_t>(i)].textUnits;
  }
  for (const Line& line : fresh) {
    words_ += line.words;
    textUnits_ += line.textUnits;
  }
  const auto begin = lines_.begin() + from;
  const int replaced = oldTo - from + 1;
  // Overwrites the lines both sides have, then erases the surplus or inserts the rest. For one old
  // line and two fresh ones, one is moved into place and one inserted.
  const int common = std::min(replaced, static_cast<int>(fresh.size()));
  std::move(fresh.begin(), fresh.begin() + common, begin);
  if (replaced > common) {
    lines_.erase(begin + common, begin + replaced);
  } else if (static_cast<int>(fresh.size()) > common) {
    lines_.insert(begin + common, std::make_move_iterator(fresh.begin() + common),
                  std::make_move_iterator(fresh.end()));
  }
  return true;
}

// Each line's ops already end with its "\n", so putting them one after another gives the document
// without reading it again.
delta::Delta LiveDelta::toDelta() const {
  delta::Delta out;
  for (const Line& line : lines_) {
    for (const delta::Op& op : line.ops) out.push(op);
  }
  return out;
}

int LiveDelta::lineCount() const {
  // The plain text is the lines' texts joined by "\n": empty only for one
  // line without text.
  if (lines_.empty() || (lines_.size() == 1 && textUnits_ == 0)) return 0;
  return static_cast<int>(lines_.size());
}

}  // namespace RichTextDocument
