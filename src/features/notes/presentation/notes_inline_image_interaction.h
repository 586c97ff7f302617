#pragma once

// What the pointer does with the inline images of one note editor: a press
// selects an image (the selection is process-wide, one image at a time),
// the four corner handles of the selected image resize it, a drag moves it
// elsewhere in the note, a double click opens it zoomed. The images are the
// embed characters of the editor's text box that the embed builders draw as
// inline images; their boxes come from the text layout, so hit-testing sees
// exactly what is drawn.
//
// Every paint of the text box also records where its visible images lie on
// screen (notesEditorInlineImageLayouts), which the drop target reads to
// place a dragged image between images.

#include <QMimeData>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/storage/json.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/presentation/notes_embed_builders.h"

class InlineRichTextBlockEditor;
class QDrag;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMouseEvent;

// One inline image of the document as laid out now.
struct NotesInlineImageHit {
  int position = 0;  // its offset in the document
  NotesInlineImageInfo image;
  Json insertMap;  // the embed's insert map as the document holds it
  QRectF outer;    // the element's box (image and margins), document coordinates

  QRectF box() const { return InteractiveImageEmbed::imageBox(outer); }
};

// The drag payload's MIME type and its encoding.
inline const QString kNotesInlineImageMimeType = QStringLiteral("application/x-orvelle-inline-image");
QMimeData* notesInlineImageMimeData(const DraggedInlineImage& image);
std::optional<DraggedInlineImage> notesInlineImageFromMimeData(const QMimeData* data);

class NotesInlineImageInteraction : public QObject {
  Q_OBJECT
 public:
  explicit NotesInlineImageInteraction(InlineRichTextBlockEditor& editor);
  ~NotesInlineImageInteraction() override;

  // Unique to this editor for the life of the process.
  qint64 identity() const { return identity_; }
  QString selectionKey(const NotesInlineImageInfo& image) const;
  // How the embed builders draw an image of this editor now.
  NotesInlineImageDrawState drawState(const NotesInlineImageInfo& image) const;

  // Every inline image of the document with its box.
  std::vector<NotesInlineImageHit> images() const;
  // The images whose boxes meet a document rectangle (only the lines
  // around it are looked at).
  std::vector<NotesInlineImageHit> imagesIn(const std::optional<QRectF>& documentArea) const;
  // The image whose box holds a point of the text box's viewport.
  std::optional<NotesInlineImageHit> imageAt(const QPointF& viewportPoint) const;
  // The handle (0..3, see InteractiveImageEmbed::handleRects) of the
  // selected image of this editor under a viewport point; none in a
  // read-only editor.
  std::optional<std::pair<NotesInlineImageHit, int>> handleAt(const QPointF& viewportPoint) const;
  // A document rectangle in viewport and in global coordinates.
  QRectF toViewport(const QRectF& documentRect) const;
  QRectF toGlobal(const QRectF& documentRect) const;
  QRectF toDocument(const QRectF& viewportRect) const;

  // The drag payload for an image: its insert map, its offset now and the
  // width being dragged (else the stored one).
  DraggedInlineImage draggedImageFor(const NotesInlineImageHit& hit) const;

  // Pointer events of the text box's viewport (viewport coordinates); true
  // when the event was taken.
  bool mousePress(QMouseEvent* event);
  bool mouseMove(QMouseEvent* event);
  bool mouseRelease(QMouseEvent* event);
  bool mouseDoubleClick(QMouseEvent* event);

  // The drop target for dragged inline images.
  bool dragEnter(QDragEnterEvent* event);
  bool dragMove(QDragMoveEvent* event);
  bool drop(QDropEvent* event);
  // Where a drop at a global point lands: between the images of this
  // editor near the point, else the text position under it, else the caret.
  int dropOffsetForGlobalPosition(const QPointF& globalPoint) const;

  // Replaces this editor's records in notesEditorInlineImageLayouts with its
  // images visible now.
  void updateLayoutCache();
  // The width the handles are setting for an image (none when not resizing).
  std::optional<qreal> dragWidth(const QString& key) const;

  // Opens the zoom view of an image; the default shows the zoom dialog.
  std::function<void(const QString& path, const QString& assetDirectory)> showZoomedImage;
  // Runs a started drag; the default execs it (tests record it instead).
  std::function<void(QDrag* drag)> runDrag;

 private:
  struct Resize {
    QString key;
    NotesInlineImageHit hit;
    int direction = 1;
    qreal lastX = 0;
  };
  void startDrag(const NotesInlineImageHit& hit);
  void relayout(int position);

  InlineRichTextBlockEditor& editor_;
  qint64 identity_ = 0;
  std::optional<Resize> resize_;
  std::optional<qreal> resizeWidth_;
  std::optional<NotesInlineImageHit> pressed_;
  QPointF pressPoint_;
  std::optional<QString> draggingKey_;
};
