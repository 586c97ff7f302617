/*
 * Lets the user select, resize, zoom and drag the images embedded in a note editor's text. Pointer
 * positions become images by walking the laid-out document and building a box for each embed in
 * document coordinates, which are then shifted to viewport or global ones. A press starts either a
 * resize or a possible drag, moves continue it and a release ends it, so the pending state lives
 * between those calls. A drag carries its image as JSON, and the editor under the pointer turns
 * the drop point into a text offset and hands both to its move callback. Selection and the layout
 * map are shared between editors, so entries carry the editor's identity.
 */
#include "features/notes/presentation/notes_inline_image_interaction.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <atomic>
#include <cmath>

#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_editor_image_layouts.h"
#include "features/notes/presentation/notes_editor_image_sources.h"
#include "features/notes/presentation/notes_image_zoom_dialog.h"
#include "features/notes/presentation/rich_text_document.h"

namespace {

// The count starts at 1 and is not reused while the program runs, so entries left in the shared
// map by one editor cannot be mistaken for those of a later one.
qint64 nextEditorIdentity() {
  static std::atomic<qint64> next{1};
  return next++;
}

QString textOf(const Json& value) { return value.is_string() ? fromStd(value.get<std::string>()) : QString(); }

}  // namespace

// --- the drag payload ---

QMimeData* notesInlineImageMimeData(const DraggedInlineImage& image) {
  // An absent embed id or width is written as JSON null, which the reader below turns back into an
  // empty optional. The returned object has no parent, so the caller owns it until it is handed
  // on, as startDrag does with QDrag.
  Json payload = Json::object();
  payload["path"] = image.path.toStdString();
  payload["sourceBlockId"] = image.sourceBlockId.toStdString();
  payload["insertMap"] = image.insertMap;
  payload["sourceOffset"] = image.sourceOffset;
  payload["embedId"] = image.embedId ? Json(image.embedId->toStdString()) : Json();
  payload["width"] = image.width ? Json(*image.width) : Json();
  auto* data = new QMimeData;
  data->setData(kNotesInlineImageMimeType, QByteArray::fromStdString(payload.dump()));
  return data;
}

std::optional<DraggedInlineImage> notesInlineImageFromMimeData(const QMimeData* data) {
  if (!data || !data->hasFormat(kNotesInlineImageMimeType)) return std::nullopt;
  // With exceptions switched off, malformed JSON gives a discarded value that is not an object, so
  // it ends in nullopt like a payload without an insertMap object. The other fields are optional
  // and fall back one by one: text to an empty string, a non-integer offset to 0.
  const Json payload = Json::parse(data->data(kNotesInlineImageMimeType).toStdString(), nullptr, false);
  if (!payload.is_object() || !payload.contains("insertMap") || !payload["insertMap"].is_object()) return std::nullopt;
  DraggedInlineImage image;
  image.path = textOf(payload.value("path", Json()));
  image.sourceBlockId = textOf(payload.value("sourceBlockId", Json()));
  image.insertMap = payload["insertMap"];
  const Json offset = payload.value("sourceOffset", Json());
  image.sourceOffset = offset.is_number_integer() ? offset.get<int>() : 0;
  if (const Json id = payload.value("embedId", Json()); id.is_string()) image.embedId = textOf(id);
  if (const Json width = payload.value("width", Json()); width.is_number()) image.width = width.get<double>();
  return image;
}

// --- the interaction ---

NotesInlineImageInteraction::NotesInlineImageInteraction(InlineRichTextBlockEditor& editor)
    : QObject(&editor), editor_(editor), identity_(nextEditorIdentity()) {
  // The selection is shared, so this viewport also has to repaint when the change came from
  // another editor; otherwise the old frame would stay visible.
  connect(&notesEditorSelectedImageEmbedId(), &NotesEditorSelectedImage::changed, this,
          [this] { editor_.textEdit()->viewport()->update(); });
  // Without tracking, Qt sends move events only while a button is held, and the hover cursors in
  // mouseMove would not appear.
  editor_.textEdit()->viewport()->setMouseTracking(true);
  showZoomedImage = [this](const QString& path, const QString& assetDirectory) {
    auto& web = NotesWebImageCache::instance();
    NotesImageZoomDialog* dialog = NotesImageZoomDialog::showZoomedImage(
        editor_.textEdit(), path, assetDirectory, [&web, path] { return web.image(path); });
    if (!dialog || !InteractiveImageEmbed::isHttp(path)) return;
    // A web image still loading shows once it arrives.
    QPointer<NotesImageZoomDialog> open(dialog);
    // The cache signals arrive for other addresses too, hence the comparison with path. Using the
    // dialog as context object ends both connections when it is destroyed, so closing it during a
    // download is harmless.
    connect(&web, &NotesWebImageCache::imageReady, dialog, [open, path, &web](const QString& url) {
      if (open && url == path) open->setImage(web.image(path));
    });
    connect(&web, &NotesWebImageCache::imageFailed, dialog, [open, path](const QString& url) {
      // A null image switches the dialog from waiting to showing the stored path.
      if (open && url == path) open->setImage(QImage());
    });
  };
}

NotesInlineImageInteraction::~NotesInlineImageInteraction() {
  // The map outlives this object, so its entries are removed here; a later drop could otherwise be
  // matched against boxes of an editor that is gone.
  auto& layouts = notesEditorInlineImageLayouts();
  for (auto it = layouts.begin(); it != layouts.end();) {
    it = it->editorIdentity == identity_ ? layouts.erase(it) : std::next(it);
  }
}

QString NotesInlineImageInteraction::selectionKey(const NotesInlineImageInfo& image) const {
  return notesEditorInlineImageSelectionKey(identity_, image.embedId, image.path);
}

std::optional<qreal> NotesInlineImageInteraction::dragWidth(const QString& key) const {
  // Still empty between the press on a handle and the first move, so the stored width stays in use
  // until the pointer actually moves.
  if (resize_ && resize_->key == key) return resizeWidth_;
  return std::nullopt;
}

NotesInlineImageDrawState NotesInlineImageInteraction::drawState(const NotesInlineImageInfo& image) const {
  const QString key = selectionKey(image);
  NotesInlineImageDrawState state;
  state.dragWidth = dragWidth(key);
  state.selected = notesEditorSelectedImageEmbedId().key() == key;
  state.handles = !editor_.config().readOnly;
  state.dragging = draggingKey_ && *draggingKey_ == key;
  return state;
}

std::vector<NotesInlineImageHit> NotesInlineImageInteraction::images() const { return imagesIn(std::nullopt); }

// Walks the blocks from top to bottom and returns a hit per embedded image, with its box in
// document coordinates. With an area, only images whose outer box overlaps it are returned;
// without one, the whole document is walked.
std::vector<NotesInlineImageHit> NotesInlineImageInteraction::imagesIn(const std::optional<QRectF>& area) const {
  std::vector<NotesInlineImageHit> hits;
  QTextDocument* document = editor_.textEdit()->document();
  auto* layout = document->documentLayout();
  QTextBlock block = document->begin();
  if (area) {
    // Start at the line under the area's top instead of walking the whole
    // note: a pointer move on a long note stays cheap.
    const int first = layout->hitTest(QPointF(0, std::max<qreal>(0, area->top())), Qt::FuzzyHit);
    if (first >= 0) block = document->findBlock(first);
    // Starts one block early so that an image near the upper border of the area, belonging to the
    // block before the one hit, is still tested.
    if (block.isValid() && block.previous().isValid()) block = block.previous();
  }
  for (; block.isValid(); block = block.next()) {
    // Blocks follow each other downwards, so the first one that begins below the area ends the
    // search.
    if (area && layout->blockBoundingRect(block).top() > area->bottom()) break;
    const QTextLayout* lines = block.layout();
    if (!lines) continue;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      if (!RichTextDocument::isEmbed(format)) continue;
      const Json embed = RichTextDocument::embedOf(format);
      const NotesEmbedNode node =
          NotesEmbedNode::fromEmbed(embed, RichTextDocument::inlineAttributes(format), fragment.position());
      const auto image = notesInlineImageInfo(node);
      if (!image) continue;
      // Equal embeds next to each other share one fragment: one box each.
      for (int position = fragment.position(); position < fragment.position() + fragment.length(); ++position) {
        // Fragment positions count from the start of the document, while the block's layout counts
        // from the start of the block.
        const int inBlock = position - block.position();
        const QTextLine line = lines->lineForTextPosition(inBlock);
        if (!line.isValid()) continue;
        const QSizeF size = editor_.embedHandler()->intrinsicSize(document, position, format);
        // Objects sit on the baseline: top = line top + ascent - height.
        const QPointF origin = lines->position();
        // For example, a line at y 40 with ascent 100 and an image 90 high puts the top at 40 +
        // 100 - 90 = 50 below the layout's origin.
        const QRectF outer(origin.x() + line.cursorToX(inBlock), origin.y() + line.y() + line.ascent() - size.height(),
                           size.width(), size.height());
        if (area && !outer.intersects(*area)) continue;
        hits.push_back(NotesInlineImageHit{position, *image, embed, outer});
      }
    }
  }
  return hits;
}

QRectF NotesInlineImageInteraction::toViewport(const QRectF& documentRect) const {
  const QTextEdit* edit = editor_.textEdit();
  return documentRect.translated(-edit->horizontalScrollBar()->value(), -edit->verticalScrollBar()->value());
}

QRectF NotesInlineImageInteraction::toGlobal(const QRectF& documentRect) const {
  const QRectF local = toViewport(documentRect);
  const QPoint offset = editor_.textEdit()->viewport()->mapToGlobal(QPoint(0, 0));
  return local.translated(offset);
}

QRectF NotesInlineImageInteraction::toDocument(const QRectF& viewportRect) const {
  const QTextEdit* edit = editor_.textEdit();
  return viewportRect.translated(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
}

std::optional<NotesInlineImageHit> NotesInlineImageInteraction::imageAt(const QPointF& viewportPoint) const {
  // The point is widened to a 2 by 2 square because QRectF::intersects is false for an empty
  // rectangle. The exact test follows against box(), so a point in the margin around an image does
  // not count as a hit.
  for (const auto& hit : imagesIn(toDocument(QRectF(viewportPoint - QPointF(1, 1), QSizeF(2, 2))))) {
    if (toViewport(hit.box()).contains(viewportPoint)) return hit;
  }
  return std::nullopt;
}

std::optional<std::pair<NotesInlineImageHit, int>> NotesInlineImageInteraction::handleAt(
    const QPointF& viewportPoint) const {
  if (editor_.config().readOnly) return std::nullopt;
  const auto& selected = notesEditorSelectedImageEmbedId().key();
  if (!selected) return std::nullopt;
  const qreal reach = InteractiveImageEmbed::kHandleSize;
  // Searches a square reaching one handle size in each direction, so the selected image is found
  // even when the pointer is on a part of a handle that lies just outside its box.
  const QRectF near = toDocument(QRectF(viewportPoint - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)));
  for (const auto& hit : imagesIn(near)) {
    if (selectionKey(hit.image) != *selected) continue;
    const auto handles = InteractiveImageEmbed::handleRects(toViewport(hit.box()));
    for (int index = 0; index < 4; ++index) {
      if (handles[index].contains(viewportPoint)) return std::pair{hit, index};
    }
  }
  return std::nullopt;
}

DraggedInlineImage NotesInlineImageInteraction::draggedImageFor(const NotesInlineImageHit& hit) const {
  DraggedInlineImage dragged;
  dragged.path = hit.image.path;
  dragged.sourceBlockId = editor_.config().blockId;
  // The embed's own insert map is passed on unchanged when it has content; only an empty or
  // non-object one is replaced by a newly built attachment map.
  dragged.insertMap = hit.insertMap.is_object() && !hit.insertMap.empty()
                          ? hit.insertMap
                          : notesEditorImageAttachmentInsertMap(hit.image.path, hit.image.embedId, hit.image.width);
  dragged.sourceOffset =
      notesEditorImageEmbedOffsetInDelta(editor_.currentDelta(), hit.image.embedId, hit.image.path).value_or(0);
  dragged.embedId = hit.image.embedId;
  // A width from a resize in progress takes precedence over the stored one; with neither, the
  // width stays unset.
  const auto width = dragWidth(selectionKey(hit.image));
  if (width) {
    dragged.width = *width;
  } else if (hit.image.width) {
    dragged.width = *hit.image.width;
  }
  return dragged;
}

void NotesInlineImageInteraction::relayout(int position) {
  QTextDocument* document = editor_.textEdit()->document();
  // Marking the one character dirty makes the layout ask for the object's size again. A viewport
  // update alone would repaint it in the space of the old size.
  document->markContentsDirty(position, 1);
  editor_.textEdit()->viewport()->update();
}

bool NotesInlineImageInteraction::mousePress(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const QPointF point = event->position();
  // Handles are tested before images because they can overlap the image, where a press would
  // otherwise begin a drag.
  if (const auto handle = handleAt(point)) {
    const auto& [hit, index] = *handle;
    Resize resize;
    resize.key = selectionKey(hit.image);
    resize.hit = hit;
    resize.direction = InteractiveImageEmbed::handleDirection(index);
    resize.lastX = point.x();
    resize_ = resize;
    // Cleared so that a release without any move finds no width and leaves the document untouched.
    resizeWidth_.reset();
    return true;
  }
  const auto hit = imageAt(point);
  if (!hit) return false;
  if (!editor_.config().readOnly) notesEditorSelectedImageEmbedId().setKey(selectionKey(hit->image));
  pressed_ = hit;
  pressPoint_ = point;
  return true;
}

bool NotesInlineImageInteraction::mouseMove(QMouseEvent* event) {
  const QPointF point = event->position();
  if (resize_) {
    // Each move adds only the distance since the previous one to the width reached so far. A press
    // at x 100 followed by moves to 110 and 125 gives steps of 10 and 15.
    const qreal dx = point.x() - resize_->lastX;
    resize_->lastX = point.x();
    const qreal start = InteractiveImageEmbed::resizeStartWidth(resizeWidth_, resize_->hit.image.width);
    resizeWidth_ = InteractiveImageEmbed::resizedWidth(start, dx, resize_->direction);
    relayout(resize_->hit.position);
    return true;
  }
  if (pressed_ && (event->buttons() & Qt::LeftButton)) {
    // With a drag distance of 10, a move by (6, 5) counts 11 and starts the drag, while (5, 4)
    // counts 9 and is merely consumed, so the text box does not begin selecting text.
    if ((point - pressPoint_).manhattanLength() < QApplication::startDragDistance()) return true;
    // Copied first because the reset destroys the stored hit. The press is cleared before
    // startDrag, which blocks until the drop and may take the release event with it.
    const NotesInlineImageHit hit = *pressed_;
    pressed_.reset();
    startDrag(hit);
    return true;
  }
  if (event->buttons() != Qt::NoButton) return false;
  // Hovering: the resize cursors over the handles, the arrow over images.
  QWidget* viewport = editor_.textEdit()->viewport();
  if (const auto handle = handleAt(point)) {
    viewport->setCursor(InteractiveImageEmbed::handleDirection(handle->second) < 0 ? Qt::SizeFDiagCursor
                                                                                   : Qt::SizeBDiagCursor);
    return true;
  }
  if (imageAt(point)) {
    viewport->setCursor(Qt::ArrowCursor);
    return true;
  }
  // Elsewhere the text box sets its own cursor (text or link).
  return false;
}

bool NotesInlineImageInteraction::mouseRelease(QMouseEvent* event) {
  Q_UNUSED(event);
  if (resize_) {
    const Resize resize = *resize_;
    const std::optional<qreal> width = resizeWidth_;
    // The state is cleared before the width is stored, so from here on dragWidth no longer
    // overrides the width in the document.
    resize_.reset();
    resizeWidth_.reset();
    if (!width) return true;
    const QString oldKey = resize.key;
    InteractiveImageEmbed::persistWidth(editor_, resize.hit.image.embedId, resize.hit.image.path, *width);
    // A plain image becomes an "image_attachment" with an embed id of its
    // own: keep it selected under its new key.
    for (const auto& hit : images()) {
      // The embed is found again by its text position, since its key may have changed. The
      // selection follows only if it was still on the resized image.
      if (hit.position != resize.hit.position) continue;
      if (notesEditorSelectedImageEmbedId().key() == oldKey) {
        notesEditorSelectedImageEmbedId().setKey(selectionKey(hit.image));
      }
    }
    relayout(resize.hit.position);
    return true;
  }
  if (pressed_) {
    pressed_.reset();
    return true;
  }
  return false;
}

bool NotesInlineImageInteraction::mouseDoubleClick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const auto hit = imageAt(event->position());
  if (!hit) return false;
  pressed_.reset();
  if (showZoomedImage) showZoomedImage(hit->image.path, editor_.config().assetDirectory);
  return true;
}

void NotesInlineImageInteraction::startDrag(const NotesInlineImageHit& hit) {
  QWidget* viewport = editor_.textEdit()->viewport();
  auto* drag = new QDrag(viewport);
  drag->setMimeData(notesInlineImageMimeData(draggedImageFor(hit)));
  // A copy of the framed image follows the pointer, its top-left corner at
  // the pointer, at 85 % opacity.
  const QRectF box = hit.box();
  const qreal ratio = viewport->devicePixelRatioF();
  // The pixmap holds device pixels but is painted in logical units: a box of 200 by 100 at ratio 2
  // gives 400 by 200 pixels.
  QPixmap picture((box.size() * ratio).toSize());
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixmap is handed to the drag.
    QPainter painter(&picture);
    painter.setOpacity(0.85);
    NotesInlineImageDrawState state;
    state.selected = notesEditorSelectedImageEmbedId().key() == selectionKey(hit.image);
    // Shifting the outer box by the negative margins puts the framed image at (0, 0), and the
    // margins fall outside the pixmap.
    const QRectF outer(QPointF(-InteractiveImageEmbed::kSideMargin, -InteractiveImageEmbed::kVerticalMargin),
                       hit.outer.size());
    InteractiveImageEmbed::paint(&painter, outer, hit.image.path, editor_.config().assetDirectory, state);
  }
  drag->setPixmap(picture);
  drag->setHotSpot(QPoint(0, 0));
  draggingKey_ = selectionKey(hit.image);
  viewport->update();
  // The drag runs its own event loop, in which a drop can change the note and delete this object.
  // Members may be touched afterwards only if the pointer is still set.
  QPointer<NotesInlineImageInteraction> alive(this);
  if (runDrag) {
    runDrag(drag);
  } else {
    drag->exec(Qt::MoveAction);
  }
  if (!alive) return;
  draggingKey_.reset();
  editor_.textEdit()->viewport()->update();
}

bool NotesInlineImageInteraction::dragEnter(QDragEnterEvent* event) {
  // False means the payload is not an inline image. A refused image drag is ignored but still
  // returns true, so the two cases stay distinguishable.
  if (!notesInlineImageFromMimeData(event->mimeData())) return false;
  if (editor_.config().readOnly || !editor_.onMoveInlineImage) {
    event->ignore();
    return true;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
  return true;
}

bool NotesInlineImageInteraction::dragMove(QDragMoveEvent* event) {
  if (!notesInlineImageFromMimeData(event->mimeData())) return false;
  if (editor_.config().readOnly || !editor_.onMoveInlineImage) {
    event->ignore();
    return true;
  }
  const QPointF global = editor_.textEdit()->viewport()->mapToGlobal(event->position());
  const int offset = dropOffsetForGlobalPosition(global);
  // Clears the image selection and moves the caret to the drop offset, which shows where the image
  // would land.
  notesEditorSelectedImageEmbedId().setKey(std::nullopt);
  editor_.textEdit()->setFocus();
  editor_.setSelection(offset, offset);
  event->setDropAction(Qt::MoveAction);
  event->accept();
  return true;
}

bool NotesInlineImageInteraction::drop(QDropEvent* event) {
  const auto image = notesInlineImageFromMimeData(event->mimeData());
  if (!image) return false;
  if (editor_.config().readOnly || !editor_.onMoveInlineImage) {
    event->ignore();
    return true;
  }
  const QPointF global = editor_.textEdit()->viewport()->mapToGlobal(event->position());
  const int offset = dropOffsetForGlobalPosition(global);
  editor_.textEdit()->setFocus();
  editor_.setSelection(offset, offset);
  event->setDropAction(Qt::MoveAction);
  event->accept();
  // The offset refers to the text as it stands now; when the image comes from this same editor, it
  // is still counted at its old place.
  editor_.onMoveInlineImage(*image, offset);
  return true;
}

int NotesInlineImageInteraction::dropOffsetForGlobalPosition(const QPointF& globalPoint) const {
  const int last = std::max(0, editor_.documentLength() - 1);
  // The cached image boxes are asked first, then the text cursor nearest to the point, and last
  // the current selection start, limited to 0 up to the document length minus 1.
  if (const auto offset = notesEditorDropOffsetFromInlineImageLayouts(identity_, globalPoint)) return *offset;
  const QTextEdit* edit = editor_.textEdit();
  const QPoint local = edit->viewport()->mapFromGlobal(globalPoint.toPoint());
  const QTextCursor cursor = edit->cursorForPosition(local);
  if (!cursor.isNull()) return cursor.position();
  return std::clamp(editor_.selectionBase(), 0, last);
}

void NotesInlineImageInteraction::updateLayoutCache() {
  auto& layouts = notesEditorInlineImageLayouts();
  // Old entries go even when the editor is hidden, so a hidden editor offers no drop boxes. The
  // stored boxes are in global coordinates and hold only until the next scroll, move or relayout,
  // after which this has to run again.
  for (auto it = layouts.begin(); it != layouts.end();) {
    it = it->editorIdentity == identity_ ? layouts.erase(it) : std::next(it);
  }
  const QTextEdit* edit = editor_.textEdit();
  if (!edit->isVisible()) return;
  const QRectF visible = edit->viewport()->rect();
  for (const auto& hit : imagesIn(toDocument(visible))) {
    if (hit.outer.isEmpty() || !toViewport(hit.outer).intersects(visible)) continue;
    layouts.insert(selectionKey(hit.image), NotesEditorInlineImageLayout{toGlobal(hit.outer), hit.position, identity_});
  }
}
