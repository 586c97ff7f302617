#pragma once

// The renderers of the embeds inside a note's text. The editor's document
// holds every embed as one object character (RichTextDocument); the object
// handler below sizes and draws it through the builder registered for the
// embed's type: "image" and the custom "image_attachment" as an inline
// image, "video" as a video card, the custom "audio_file" and
// "file_attachment" as attachment cards, anything else as the
// unknown-embed card. A custom embed whose payload cannot be read draws
// nothing, so a damaged note never breaks the editor.

#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <QTextObjectInterface>
#include <functional>
#include <array>
#include <map>
#include <memory>
#include <optional>

#include "core/storage/json.h"

// An embed drawn as an inline image: the path as stored, the embed id of an
// "image_attachment" payload and the stored width.
struct NotesInlineImageInfo {
  QString path;
  std::optional<QString> embedId;
  std::optional<qreal> width;
};

// How the editor wants one inline image drawn right now.
struct NotesInlineImageDrawState {
  std::optional<qreal> dragWidth;  // the width a resize handle is setting
  bool selected = false;           // blue border
  bool handles = false;            // the four resize handles
  bool dragging = false;           // being dragged elsewhere: drawn faint
};

// What every renderer is given besides the embed.
struct NotesEmbedContext {
  QString assetDirectory;  // the folder holding the note file
  QString blockId;         // the edited block
  QString blockType = QStringLiteral("paragraph");
  bool readOnly = false;
  QFont font;
  // The editor's view of an image (selection, resize, drag); none draws it plain.
  std::function<NotesInlineImageDrawState(const NotesInlineImageInfo& image)> imageState;
};

// One embed as the document holds it: its type ("image", "video", the
// custom type inside a "custom" text, or any other key) and its data text
// (the path, or the custom embed's payload text).
struct NotesEmbedNode {
  QString type;
  QString data;
  Json attributes;
  int position = -1;  // offset in the document

  // The node of an embed map; a "custom" text that is no custom embed
  // keeps the type "custom".
  static NotesEmbedNode fromEmbed(const Json& embed, const Json& attributes, int position);
};

// The inline image a node is drawn as: a plain "image" embed, or a custom
// embed whose readable payload has the kind "image". None for anything else.
std::optional<NotesInlineImageInfo> notesInlineImageInfo(const NotesEmbedNode& node);

class NotesEmbedBuilder {
 public:
  virtual ~NotesEmbedBuilder() = default;
  // The embed type this builder answers ("unknown" for the fallback).
  virtual QString key() const = 0;
  virtual QSizeF size(const NotesEmbedNode& node, const NotesEmbedContext& context, qreal availableWidth) const = 0;
  virtual void paint(QPainter* painter, const QRectF& rect, const NotesEmbedNode& node,
                     const NotesEmbedContext& context) const = 0;
};

class InlineRichTextBlockEditor;

// The inline image (plain and "image_attachment" embeds): path resolution,
// the width shown and the drawing. Interaction (selection, resize, drag)
// builds on these.
class InteractiveImageEmbed {
 public:
  static constexpr qreal kSideMargin = 7;
  static constexpr qreal kVerticalMargin = 6;
  static constexpr qreal kMinimumWidth = 120;

  static bool isHttp(const QString& path);
  // The local file of a stored path: file: addresses converted, absolute
  // paths as they are, relative ones below the asset directory ("\" read
  // as a separator). Empty for web images.
  static QString resolvedPath(const QString& path, const QString& assetDirectory);
  // Stored width, else min(available, 320); limited to 120..max(available, 120).
  static qreal currentWidth(std::optional<qreal> storedWidth, qreal availableWidth);
  // The stored width of a node: the payload width, else the "width"
  // attribute, else the width in the "style" attribute.
  static std::optional<qreal> storedWidth(const std::optional<qreal>& payloadWidth, const Json& attributes);

  // Resize handles: the width a drag starts from (the width being dragged,
  // else the stored width, else 320), and the width after a horizontal
  // movement `dx` on a handle of `direction` (-1 left, +1 right), at least
  // 120 and without upper limit.
  static constexpr qreal kHandleSize = 14;
  static qreal resizeStartWidth(std::optional<qreal> dragWidth, std::optional<qreal> storedWidth);
  static qreal resizedWidth(qreal startWidth, qreal dx, int direction);
  // Writes a finished resize back into the editor's document: the image
  // (by embed id, else by path) becomes an "image_attachment" embed of
  // `width` (at least 120). False when the document holds no such image.
  static bool persistWidth(InlineRichTextBlockEditor& editor, const std::optional<QString>& embedId,
                           const QString& path, qreal width);

  static QSizeF size(const QString& path, const QString& assetDirectory, std::optional<qreal> width,
                     qreal availableWidth);
  static void paint(QPainter* painter, const QRectF& rect, const QString& path, const QString& assetDirectory,
                    const NotesInlineImageDrawState& state = {});
  // The image box inside the element's outer box (the margins removed).
  static QRectF imageBox(const QRectF& outer);
  // The four handles around an image box: top-left, top-right,
  // bottom-left, bottom-right (directions -1, +1, -1, +1).
  static std::array<QRectF, 4> handleRects(const QRectF& box);
  static int handleDirection(int index) { return index % 2 == 0 ? -1 : +1; }
  // The image scaled to `size` device pixels; none when unreadable. Cached
  // by file, size and modification time, so scrolling does not decode again.
  static QImage scaledImage(const QString& resolved, const QSize& size);
  // The image's pixel size (header read once per path), none when unreadable.
  static std::optional<QSize> imageSize(const QString& resolved);
};

class NotesImageEmbedBuilder final : public NotesEmbedBuilder {
 public:
  QString key() const override { return QStringLiteral("image"); }
  QSizeF size(const NotesEmbedNode& node, const NotesEmbedContext& context, qreal availableWidth) const override;
  void paint(QPainter* painter, const QRectF& rect, const NotesEmbedNode& node,
             const NotesEmbedContext& context) const override;
};

class NotesVideoEmbedBuilder final : public NotesEmbedBuilder {
 public:
  static constexpr qreal kCardWidth = 280;
  QString key() const override { return QStringLiteral("video"); }
  QSizeF size(const NotesEmbedNode& node, const NotesEmbedContext& context, qreal availableWidth) const override;
  void paint(QPainter* painter, const QRectF& rect, const NotesEmbedNode& node,
             const NotesEmbedContext& context) const override;
};

// One per custom type; what it draws follows the payload's "kind".
class NotesCustomEmbedBuilder final : public NotesEmbedBuilder {
 public:
  explicit NotesCustomEmbedBuilder(QString customType) : type_(std::move(customType)) {}
  QString key() const override { return type_; }
  QSizeF size(const NotesEmbedNode& node, const NotesEmbedContext& context, qreal availableWidth) const override;
  void paint(QPainter* painter, const QRectF& rect, const NotesEmbedNode& node,
             const NotesEmbedContext& context) const override;

  // What the card shows: the title and the grey line under it.
  struct Card {
    QString kind;
    QString title;
    QString detail;
  };
  // The payload as read for this builder; none when it cannot be read.
  std::optional<Json> payload(const NotesEmbedNode& node) const;
  std::optional<Card> card(const NotesEmbedNode& node, const NotesEmbedContext& context) const;

 private:
  QString type_;
};

class NotesUnknownEmbedBuilder final : public NotesEmbedBuilder {
 public:
  QString key() const override { return QStringLiteral("unknown"); }
  static QString text(const NotesEmbedNode& node);
  QSizeF size(const NotesEmbedNode& node, const NotesEmbedContext& context, qreal availableWidth) const override;
  void paint(QPainter* painter, const QRectF& rect, const NotesEmbedNode& node,
             const NotesEmbedContext& context) const override;
};

// Sizes and draws the embed characters of a QTextDocument through the
// builders. Register it on the document layout for the embed object type.
class NotesEmbedObjectHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
 public:
  explicit NotesEmbedObjectHandler(QObject* parent = nullptr);

  void setContext(const NotesEmbedContext& context) { context_ = context; }
  const NotesEmbedContext& context() const { return context_; }
  // The builder that draws a node (the unknown-embed builder as fallback).
  const NotesEmbedBuilder& builderFor(const NotesEmbedNode& node) const;

  QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
                  const QTextFormat& format) override;

 private:
  qreal availableWidth(QTextDocument* document) const;

  NotesEmbedContext context_;
  std::map<QString, std::unique_ptr<NotesEmbedBuilder>> builders_;
  NotesUnknownEmbedBuilder unknown_;
};
