/*
 * Draws the embeds of a note inside a QTextDocument. For both layout and painting, the object
 * handler rebuilds a node from the character format, looks up the builder for its type and passes
 * it a copy of the shared context with the document's font filled in. Each builder's size() and
 * paint() depend on each other: the margins and line heights that one adds up, the other takes off
 * again. Inline images, whether plain or in a custom payload, all go through
 * InteractiveImageEmbed, which keeps image sizes per path and scaled pixels in QPixmapCache.
 * Painting leaves the note as it is; only persistWidth writes to the document.
 */
#include "features/notes/presentation/notes_embed_builders.h"

#include <QApplication>
#include <QFileInfo>
#include <QDateTime>
#include <QImageReader>
#include <QPixmapCache>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyle>
#include <QTextDocument>
#include <QUrl>

#include "core/storage/path_utils.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/presentation/notes_editor_image_sources.h"
#include "features/notes/presentation/rich_text_document.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"

namespace {

const QColor kBorder(0xd9, 0xde, 0xe7);
const QColor kCardBackground(0xf8, 0xfa, 0xfc);
const QColor kGrey(0x6b, 0x72, 0x80);
constexpr qreal kCardVerticalMargin = 6;

// Strings come back without quotes, null as an empty string, and other values as their JSON text,
// so the number 320 gives "320".
QString textOf(const Json& value) {
  if (value.is_string()) return fromStd(value.get<std::string>());
  if (value.is_null()) return QString();
  return fromStd(value.dump());
}

// A path as the cards show it: joined below the asset directory unless it
// is absolute.
QString shownPath(const QString& path, const QString& assetDirectory) {
  // Only the joined form has its separators normalized; an absolute path, or one without an asset
  // directory, is shown as stored.
  if (PathUtils::isAbsolute(path) || assetDirectory.isEmpty()) return path;
  return assetDirectory + QLatin1Char('/') + PathUtils::toSlashes(path);
}

void drawCardFrame(QPainter* painter, const QRectF& rect) {
  // The half-pixel inset keeps the 1-pixel outline, which is centred on its path, inside the rect.
  // Pen and brush stay changed afterwards, so callers wrap this in save() and restore().
  painter->setPen(QPen(kBorder, 1));
  painter->setBrush(kCardBackground);
  painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void drawIcon(QPainter* painter, const QRectF& area, QStyle::StandardPixmap which) {
  const QIcon icon = QApplication::style()->standardIcon(which);
  icon.paint(painter, area.toRect());
}

// Up to two lines of text, the second cut with an ellipsis.
void drawTwoLines(QPainter* painter, const QRectF& rect, const QString& text, const QFont& font) {
  // The first line takes the longest prefix that fits, cut at any character because paths rarely
  // have spaces; the second line elides what is left. A text of 50 equal characters in a width of
  // 30 gives lines of 30 and 20. Text that fits the first line leaves the second one blank.
  const QFontMetricsF metrics(font);
  painter->setFont(font);
  QString rest = text;
  qreal y = rect.top();
  for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
    int fit = static_cast<int>(rest.size());
    if (line == 0) {
      while (fit > 1 && metrics.horizontalAdvance(rest.left(fit)) > rect.width()) --fit;
    }
    // The lower limit of one character above lets the text advance even in a rect narrower than a
    // single glyph.
    const QString shown = line == 0 ? rest.left(fit) : metrics.elidedText(rest, Qt::ElideRight, rect.width());
    painter->drawText(QRectF(rect.left(), y, rect.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, shown);
    rest = line == 0 ? rest.mid(fit) : QString();
    y += metrics.height();
  }
}

// Keeps the family and style of the base font but fixes its size in whole pixels, so card heights
// don't follow the note's own text size.
QFont smallFont(const QFont& base, qreal pixelSize) {
  QFont font = base;
  font.setPixelSize(static_cast<int>(pixelSize));
  return font;
}

}  // namespace

NotesEmbedNode NotesEmbedNode::fromEmbed(const Json& embed, const Json& attributes, int position) {
  NotesEmbedNode node;
  node.attributes = attributes;
  node.position = position;
  // "unknown" has no registered builder, so such a node ends at the fallback card instead of
  // failing.
  if (!embed.is_object() || embed.empty()) {
    node.type = QStringLiteral("unknown");
    return node;
  }
  // Only the first entry of the map counts; its key is the type and its value the data.
  const auto first = embed.begin();
  node.type = fromStd(first.key());
  node.data = textOf(first.value());
  if (node.type == QLatin1String("custom")) {
    // Unwrapping puts the inner type, such as "audio_file", where builderFor looks it up. A text
    // that can't be unwrapped stays "custom", which has no builder and therefore gets the unknown
    // card.
    if (const auto custom = NoteEditorDelta::customEmbedFromText(node.data)) {
      node.type = custom->type;
      node.data = custom->data;
    }
  }
  return node;
}

// --- inline image ---

bool InteractiveImageEmbed::isHttp(const QString& path) {
  return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
}

// The order matters: web addresses leave first with an empty result, which imageSize and
// scaledImage take as "no image", and file: addresses are converted before the path tests. With
// the asset directory "/notes", "img/a.png" becomes "/notes/img/a.png".
QString InteractiveImageEmbed::resolvedPath(const QString& path, const QString& assetDirectory) {
  if (isHttp(path)) return QString();
  if (path.startsWith(QLatin1String("file://"))) return QUrl(path).toLocalFile();
  if (PathUtils::isAbsolute(path)) return path;
  if (assetDirectory.isEmpty()) return PathUtils::toSlashes(path);
  return assetDirectory + QLatin1Char('/') + PathUtils::toSlashes(path);
}

// An available width that is zero, negative or not finite counts as 640. With no stored width, 800
// available gives 320 and 200 gives 200; a stored 900 in 500 gives 500. Raising the upper limit to
// at least kMinimumWidth keeps std::clamp valid, since its lower bound must not exceed the upper
// one: 50 available gives 120.
qreal InteractiveImageEmbed::currentWidth(std::optional<qreal> storedWidth, qreal availableWidth) {
  const qreal available = std::isfinite(availableWidth) && availableWidth > 0 ? availableWidth : 640;
  const qreal wanted = storedWidth ? *storedWidth : std::min(available, qreal(320));
  return std::clamp(wanted, kMinimumWidth, std::max(available, kMinimumWidth));
}

// The result is not limited to any range here; currentWidth does that when the image is shown.
std::optional<qreal> InteractiveImageEmbed::storedWidth(const std::optional<qreal>& payloadWidth,
                                                        const Json& attributes) {
  if (payloadWidth) return payloadWidth;
  if (attributes.is_object()) {
    if (const auto it = attributes.find("width"); it != attributes.end()) {
      bool ok = false;
      // The attribute may be a number or numeric text. `ok` is set only for text, hence the second
      // is_number() test. "320px" fails the conversion and falls through to the style.
      const double value = it->is_number() ? it->get<double>() : textOf(*it).toDouble(&ok);
      if (it->is_number() || ok) return value;
    }
    if (const auto it = attributes.find("style"); it != attributes.end() && it->is_string()) {
      // Accepts whole pixels only: "width: 240px" gives 240, while percentages and decimals don't
      // match and leave the width unset.
      static const QRegularExpression widthInStyle(QStringLiteral("width:\\s*([0-9]+)px"),
                                                   QRegularExpression::CaseInsensitiveOption);
      const auto match = widthInStyle.match(textOf(*it));
      if (match.hasMatch()) return match.captured(1).toDouble();
    }
  }
  return std::nullopt;
}

qreal InteractiveImageEmbed::resizeStartWidth(std::optional<qreal> dragWidth, std::optional<qreal> storedWidth) {
  if (dragWidth) return *dragWidth;
  if (storedWidth) return *storedWidth;
  return 320;
}

// On a left handle the sign is flipped, so pulling outwards widens the image on either side: a
// start of 300 with dx -40 gives 340 on the left and 260 on the right.
qreal InteractiveImageEmbed::resizedWidth(qreal startWidth, qreal dx, int direction) {
  return std::max(kMinimumWidth, startWidth + dx * (direction < 0 ? -1 : 1));
}

bool InteractiveImageEmbed::persistWidth(InlineRichTextBlockEditor& editor, const std::optional<QString>& embedId,
                                         const QString& path, qreal width) {
  const Json& current = editor.currentDelta();
  const Json rewritten =
      notesEditorRewriteImageEmbedWidthInDelta(current, embedId, path, std::max(kMinimumWidth, width));
  // An unchanged delta means that no image matched or that the rewrite made no difference; the
  // document is then not replaced. The comparison has to come before replaceDocument, as `current`
  // may refer to the editor's own delta.
  if (rewritten == current) return false;
  editor.replaceDocument(rewritten);
  return true;
}

std::optional<QSize> InteractiveImageEmbed::imageSize(const QString& resolved) {
  // Kept for the life of the process and without a lock, so calls must stay on one thread. An
  // unreadable file is remembered as an invalid QSize, which spares layout and painting from
  // opening it again.
  static QHash<QString, QSize> sizes;
  if (resolved.isEmpty()) return std::nullopt;
  if (const auto it = sizes.constFind(resolved); it != sizes.constEnd()) {
    return it->isValid() ? std::optional<QSize>(*it) : std::nullopt;
  }
  QImageReader reader(resolved);
  const QSize size = reader.size();
  // Sizes with a zero side are turned away too; size() divides by the pixel width and relies on
  // this.
  sizes.insert(resolved, size.isValid() && !size.isEmpty() ? size : QSize());
  return size.isValid() && !size.isEmpty() ? std::optional<QSize>(size) : std::nullopt;
}

// The side margins come off before the width is chosen and are added back at the end. An 800x600
// image with no stored width in 640 available is shown 320 wide and 240 high, so the element
// measures 334x252. Without known pixels the placeholder height is a quarter of the width, at
// least 64: here 80, or 92 with margins.
QSizeF InteractiveImageEmbed::size(const QString& path, const QString& assetDirectory, std::optional<qreal> width,
                                   qreal availableWidth) {
  const qreal shown = currentWidth(width, availableWidth - 2 * kSideMargin);
  std::optional<QSize> pixels;
  if (isHttp(path)) {
    // A web image takes its size once loaded; the placeholder stands in meanwhile.
    const QImage web = NotesWebImageCache::instance().image(path);
    if (!web.isNull()) pixels = web.size();
  } else {
    pixels = imageSize(resolvedPath(path, assetDirectory));
  }
  const qreal height = pixels ? shown * pixels->height() / pixels->width() : std::max<qreal>(64, shown * 0.25);
  return QSizeF(shown + 2 * kSideMargin, height + 2 * kVerticalMargin);
}

// Undoes exactly the margins that size() added, so the box has the image's proportions again.
QRectF InteractiveImageEmbed::imageBox(const QRectF& outer) {
  return outer.adjusted(kSideMargin, kVerticalMargin, -kSideMargin, -kVerticalMargin);
}

// Centred on a corner, a handle reaches 7 pixels past the box, which is just the side margin. The
// order left, right, left, right is what handleDirection reads from the index parity, so it must
// not change.
std::array<QRectF, 4> InteractiveImageEmbed::handleRects(const QRectF& box) {
  const qreal half = kHandleSize / 2;
  const auto at = [&](qreal x, qreal y) { return QRectF(x - half, y - half, kHandleSize, kHandleSize); };
  return {at(box.left(), box.top()), at(box.right(), box.top()), at(box.left(), box.bottom()),
          at(box.right(), box.bottom())};
}

QImage InteractiveImageEmbed::scaledImage(const QString& resolved, const QSize& size) {
  // The remembered size serves as a cheap test that stops unreadable files before any decoding.
  if (resolved.isEmpty() || size.isEmpty() || !imageSize(resolved)) return QImage();
  const QFileInfo info(resolved);
  // The four-argument arg() fills all places in one pass, so a path that itself contains "%2" is
  // not altered. The modification time gives an edited file a new key and with it a fresh decode.
  const QString key = QStringLiteral("notes-image|%1|%2x%3|%4")
                          .arg(resolved, QString::number(size.width()), QString::number(size.height()),
                               QString::number(info.lastModified().toMSecsSinceEpoch()));
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return cached.toImage();
  QImageReader reader(resolved);
  // Scales to exactly this size without keeping proportions; the caller's box already has them.
  reader.setScaledSize(size);
  const QImage image = reader.read();
  // Failed reads are not cached, so the next paint tries again.
  if (!image.isNull()) QPixmapCache::insert(key, QPixmap::fromImage(image));
  return image;
}

void InteractiveImageEmbed::paint(QPainter* painter, const QRectF& rect, const QString& path,
                                  const QString& assetDirectory, const NotesInlineImageDrawState& state) {
  const QRectF box = imageBox(rect);
  const QString resolved = resolvedPath(path, assetDirectory);
  QPainterPath clip;
  clip.addRoundedRect(box, 6, 6);
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setRenderHint(QPainter::Antialiasing);
  // Applies to everything drawn until restore(), the border and handles included.
  if (state.dragging) painter->setOpacity(0.25);
  // Local images are decoded for device pixels to stay sharp on dense screens: a 320x240 box at
  // ratio 2 asks for 640x480. Web images come as the cache holds them and are scaled while
  // drawing.
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  const QImage image = isHttp(path) ? NotesWebImageCache::instance().image(path)
                                    : scaledImage(resolved, (box.size() * ratio).toSize());
  painter->setClipPath(clip);
  if (!image.isNull()) {
    painter->drawImage(box, image);
  } else {
    painter->fillRect(box, QColor(0xf3, 0xf4, 0xf6));
    painter->setPen(kGrey);
    painter->setFont(smallFont(painter->font(), 11));
    painter->drawText(box.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWrapAnywhere, path);
  }
  // The 2-pixel border is centred on the box edge and the handles reach beyond it, so the rounded
  // clip would cut off their outer halves.
  painter->setClipping(false);
  const QColor blue(0x25, 0x63, 0xeb);
  painter->setPen(QPen(state.selected ? blue : QColor(Qt::transparent), 2));
  painter->setBrush(Qt::NoBrush);
  painter->drawRoundedRect(box, 6, 6);
  if (state.selected && state.handles) {
    painter->setPen(QPen(blue, 2));
    painter->setBrush(Qt::white);
    // The 1-pixel inset leaves room for half the pen, so the stroke ends at the full handle size.
    for (const QRectF& handle : handleRects(box)) painter->drawRoundedRect(handle.adjusted(1, 1, -1, -1), 3, 3);
  }
  painter->restore();
}

// The payload's kind decides, not the embed type: an "audio_file" of kind "image" is an image,
// while an "image_attachment" of kind "file" gets a card. NotesCustomEmbedBuilder asks this in
// both size() and paint(), which keeps the two on the same branch.
std::optional<NotesInlineImageInfo> notesInlineImageInfo(const NotesEmbedNode& node) {
  if (node.type == QLatin1String("image")) {
    return NotesInlineImageInfo{node.data, std::nullopt, InteractiveImageEmbed::storedWidth(std::nullopt, node.attributes)};
  }
  if (node.type != QLatin1String("image_attachment") && node.type != QLatin1String("audio_file") &&
      node.type != QLatin1String("file_attachment")) {
    return std::nullopt;
  }
  Json data;
  try {
    data = payloadFromNodeData(node.data);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!data.is_object()) return std::nullopt;
  const auto kind = data.find("kind");
  // A missing or null kind means "image" for "image_attachment" only; for the other two types it
  // stays empty and the node is no image.
  const QString kindText = kind != data.end() && !kind->is_null()
                               ? textOf(*kind)
                               : (node.type == QLatin1String("image_attachment") ? QStringLiteral("image") : QString());
  if (kindText != QLatin1String("image")) return std::nullopt;
  NotesInlineImageInfo info;
  info.path = data.contains("path") ? textOf(data["path"]) : QString();
  if (const auto it = data.find("embedId"); it != data.end() && it->is_string()) info.embedId = textOf(*it);
  // For payloads only a JSON number counts as a width; numeric text is ignored, and the node's
  // attributes are not consulted.
  if (const auto it = data.find("width"); it != data.end() && it->is_number()) info.width = it->get<double>();
  return info;
}

namespace {

// The callback is optional, and calling an empty std::function would throw.
NotesInlineImageDrawState drawStateFor(const NotesEmbedContext& context, const NotesInlineImageInfo& image) {
  return context.imageState ? context.imageState(image) : NotesInlineImageDrawState{};
}

QSizeF inlineImageSize(const NotesInlineImageInfo& image, const NotesEmbedContext& context, qreal availableWidth) {
  const auto state = drawStateFor(context, image);
  // During a resize the dragged width wins over the stored one, so a new layout makes room for the
  // image before anything is written to the note.
  return InteractiveImageEmbed::size(image.path, context.assetDirectory, state.dragWidth ? state.dragWidth : image.width,
                                     availableWidth);
}

void paintInlineImage(QPainter* painter, const QRectF& rect, const NotesInlineImageInfo& image,
                      const NotesEmbedContext& context) {
  InteractiveImageEmbed::paint(painter, rect, image.path, context.assetDirectory, drawStateFor(context, image));
}

}  // namespace

QSizeF NotesImageEmbedBuilder::size(const NotesEmbedNode& node, const NotesEmbedContext& context,
                                    qreal availableWidth) const {
  // Dereferenced without a test because a node of type "image" is certain to give a value.
  // Registering this builder for another type would break that.
  return inlineImageSize(*notesInlineImageInfo(node), context, availableWidth);
}

void NotesImageEmbedBuilder::paint(QPainter* painter, const QRectF& rect, const NotesEmbedNode& node,
                                   const NotesEmbedContext& context) const {
  paintInlineImage(painter, rect, *notesInlineImageInfo(node), context);
}

// --- video card ---

QSizeF NotesVideoEmbedBuilder::size(const NotesEmbedNode&, const NotesEmbedContext& context, qreal) const {
  const QFontMetricsF metrics(smallFont(context.font, 12));
  // The width is fixed whatever space there is. The 16 is the 8-pixel inset that paint() takes
  // above and below the two text lines.
  return QSizeF(kCardWidth, 2 * kCardVerticalMargin + 16 + 2 * metrics.height());
}

void NotesVideoEmbedBuilder::paint(QPainter* painter, const QRectF& rect, const NotesEmbedNode& node,
                                   const NotesEmbedContext& context) const {
  const QRectF card = rect.adjusted(0, kCardVerticalMargin, 0, -kCardVerticalMargin);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  drawCardFrame(painter, card);
  drawIcon(painter, QRectF(card.left() + 10, card.center().y() - 12, 24, 24), QStyle::SP_MediaPlay);
  painter->setPen(QColor(0x33, 0x3d, 0x4f));
  // Text starts at 44: 10 pixels of padding, the 24-pixel icon and 10 more.
  drawTwoLines(painter, card.adjusted(44, 8, -10, -8), shownPath(node.data, context.assetDirectory),
               smallFont(context.font, 12));
  painter->restore();
}

// --- custom embeds ---

std::optional<Json> NotesCustomEmbedBuilder::payload(const NotesEmbedNode& node) const {
  try {
    return payloadFromNodeData(node.data);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<NotesCustomEmbedBuilder::Card> NotesCustomEmbedBuilder::card(const NotesEmbedNode& node,
                                                                           const NotesEmbedContext& context) const {
  // A payload that can't be parsed or isn't an object gives no card; size() then answers 0x0 and
  // paint() draws nothing.
  const auto data = payload(node);
  if (!data || !data->is_object()) return std::nullopt;
  // A null field counts as missing, so the defaults below apply to it as well.
  const auto text = [&](const char* key) -> std::optional<QString> {
    const auto it = data->find(key);
    if (it == data->end() || it->is_null()) return std::nullopt;
    return textOf(*it);
  };
  Card card;
  card.kind = text("kind").value_or(type_ == QLatin1String("image_attachment") ? QStringLiteral("image")
                                                                               : QStringLiteral("file"));
  card.title = text("name").value_or(QStringLiteral("attachment"));
  const QString path = shownPath(text("path").value_or(QString()), context.assetDirectory);
  const QString extension = text("extension").value_or(QString());
  // With the extension "pdf", the path "files/a.pdf" and the directory "/notes" the line reads
  // "pdf · /notes/files/a.pdf".
  card.detail = extension.isEmpty() ? path : extension + QStringLiteral(" · ") + path;
  return card;
}

QSizeF NotesCustomEmbedBuilder::size(const NotesEmbedNode& node, const NotesEmbedContext& context,
                                     qreal availableWidth) const {
  const auto shown = card(node, context);
  if (!shown) return QSizeF(0, 0);
  // Must come after the card test and before the card measurements, in the same order as in
  // paint(); otherwise the space reserved would not fit what is drawn.
  if (const auto image = notesInlineImageInfo(node)) return inlineImageSize(*image, context, availableWidth);
  const QFontMetricsF title(smallFont(context.font, 14));
  const QFontMetricsF detail(smallFont(context.font, 12));
  // Takes the full line width, at least 160. The height is one title line, two detail lines, the
  // 8-pixel insets and the outer margins.
  return QSizeF(std::max<qreal>(availableWidth, 160), 2 * kCardVerticalMargin + 16 + title.height() + 2 * detail.height());
}

void NotesCustomEmbedBuilder::paint(QPainter* painter, const QRectF& rect, const NotesEmbedNode& node,
                                    const NotesEmbedContext& context) const {
  const auto shown = card(node, context);
  if (!shown) return;
  if (const auto image = notesInlineImageInfo(node)) {
    paintInlineImage(painter, rect, *image, context);
    return;
  }
  const QRectF box = rect.adjusted(0, kCardVerticalMargin, 0, -kCardVerticalMargin);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  drawCardFrame(painter, box);
  // The kind only chooses the icon here; anything but "audio" gets the file icon.
  drawIcon(painter, QRectF(box.left() + 12, box.center().y() - 12, 24, 24),
           shown->kind == QLatin1String("audio") ? QStyle::SP_MediaVolume : QStyle::SP_FileIcon);
  QFont titleFont = smallFont(context.font, 14);
  titleFont.setBold(true);
  const QFontMetricsF titleMetrics(titleFont);
  const QRectF textArea = box.adjusted(48, 8, -12, -8);
  painter->setFont(titleFont);
  painter->setPen(QColor(0x1f, 0x29, 0x37));
  painter->drawText(QRectF(textArea.left(), textArea.top(), textArea.width(), titleMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    titleMetrics.elidedText(shown->title, Qt::ElideRight, textArea.width()));
  painter->setPen(kGrey);
  // The detail lines begin right below the title, in the space that size() counted for two of
  // them.
  drawTwoLines(painter, textArea.adjusted(0, titleMetrics.height(), 0, 0), shown->detail, smallFont(context.font, 12));
  painter->restore();
}

// --- unknown embeds ---

QString NotesUnknownEmbedBuilder::text(const NotesEmbedNode& node) {
  return QStringLiteral("Unsupported embed content: ") + node.type;
}

QSizeF NotesUnknownEmbedBuilder::size(const NotesEmbedNode& node, const NotesEmbedContext& context, qreal) const {
  const QFontMetricsF metrics(smallFont(context.font, 12));
  // The extra 20 leaves 10 pixels on each side of the centred text; 2 * 4 is the outer margin that
  // paint() takes off again.
  return QSizeF(metrics.horizontalAdvance(text(node)) + 20, metrics.height() + 12 + 2 * 4);
}

void NotesUnknownEmbedBuilder::paint(QPainter* painter, const QRectF& rect, const NotesEmbedNode& node,
                                     const NotesEmbedContext& context) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect.adjusted(0, 4, 0, -4);
  drawCardFrame(painter, box);
  painter->setPen(kGrey);
  painter->setFont(smallFont(context.font, 12));
  painter->drawText(box, Qt::AlignCenter, text(node));
  painter->restore();
}

// --- the object handler ---

NotesEmbedObjectHandler::NotesEmbedObjectHandler(QObject* parent) : QObject(parent) {
  builders_.emplace(QStringLiteral("image"), std::make_unique<NotesImageEmbedBuilder>());
  builders_.emplace(QStringLiteral("video"), std::make_unique<NotesVideoEmbedBuilder>());
  // These types share one class but get an instance each, because the type name decides the
  // default kind in card().
  for (const char* type : {"image_attachment", "audio_file", "file_attachment"}) {
    builders_.emplace(QString::fromLatin1(type), std::make_unique<NotesCustomEmbedBuilder>(QString::fromLatin1(type)));
  }
}

const NotesEmbedBuilder& NotesEmbedObjectHandler::builderFor(const NotesEmbedNode& node) const {
  const auto it = builders_.find(node.type);
  // The cast gives both branches a common type. The reference points into this handler and is
  // valid only as long as it lives.
  return it != builders_.end() ? *it->second : static_cast<const NotesEmbedBuilder&>(unknown_);
}

qreal NotesEmbedObjectHandler::availableWidth(QTextDocument* document) const {
  const qreal width = document->textWidth();
  // QTextDocument reports -1 when no text width is set, so a document without one is measured as
  // if 640 were available.
  if (width <= 0) return 640;
  // The text width includes the document margin on both sides: 600 with a margin of 4 leaves 588
  // after the further 4 pixels.
  return std::max<qreal>(0, width - 2 * document->documentMargin() - 4);
}

// Qt asks for this during layout, not on each repaint. setContext only stores the context, so a
// change that affects sizes, such as a dragged width, needs a new layout before the space follows.
QSizeF NotesEmbedObjectHandler::intrinsicSize(QTextDocument* document, int positionInDocument,
                                              const QTextFormat& format) {
  const QTextCharFormat chars = format.toCharFormat();
  const NotesEmbedNode node = NotesEmbedNode::fromEmbed(RichTextDocument::embedOf(chars),
                                                        RichTextDocument::inlineAttributes(chars), positionInDocument);
  NotesEmbedContext context = context_;
  context.font = document->defaultFont();
  return builderFor(node).size(node, context, availableWidth(document));
}

void NotesEmbedObjectHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document,
                                         int positionInDocument, const QTextFormat& format) {
  const QTextCharFormat chars = format.toCharFormat();
  // Built the same way as in intrinsicSize, from the format alone, so the builder paints the node
  // it measured; a change to one has to be made in the other.
  const NotesEmbedNode node = NotesEmbedNode::fromEmbed(RichTextDocument::embedOf(chars),
                                                        RichTextDocument::inlineAttributes(chars), positionInDocument);
  NotesEmbedContext context = context_;
  context.font = document->defaultFont();
  builderFor(node).paint(painter, rect, node, context);
}
