/*
 * Keeps two process-wide pieces of state, the selected image key and the table of image boxes, and
 * computes drop positions from the table. A drop is narrowed to one editor's images near the
 * point's height, these are put in reading order, and the horizontal position then picks an offset
 * before or after one of them.
 */
#include "features/notes/presentation/notes_editor_image_layouts.h"

#include <algorithm>
#include <vector>

void NotesEditorSelectedImage::setKey(const std::optional<QString>& key) {
  // Setting the same key again emits nothing. The key is stored before the signal, so listeners
  // that call key() see the new value.
  if (key == key_) return;
  key_ = key;
  emit changed();
}

NotesEditorSelectedImage& notesEditorSelectedImageEmbedId() {
  static NotesEditorSelectedImage* selected = new NotesEditorSelectedImage;  // lives as long as the process
  return *selected;
}

NotesEditorInlineImageLayouts& notesEditorInlineImageLayouts() {
  static NotesEditorInlineImageLayouts layouts;
  return layouts;
}

QString notesEditorInlineImageSelectionKey(qint64 editorIdentity, const std::optional<QString>& embedId,
                                           const QString& path) {
  return QString::number(editorIdentity) + QLatin1Char(':') + (embedId ? *embedId : path);
}

std::optional<int> notesEditorDropOffsetFromInlineImageLayouts(const NotesEditorInlineImageLayouts& layouts,
                                                               qint64 editorIdentity, const QPointF& point) {
  std::vector<NotesEditorInlineImageLayout> near;
  for (const auto& layout : layouts) {
    if (layout.editorIdentity != editorIdentity) continue;
    const QRectF& rect = layout.globalRect;
    // A 20 high image from y 100 to 120 has a band of 18 and accepts y from 82 to 138.
    const qreal band = std::max<qreal>(18, rect.height() / 2);
    if (point.y() >= rect.top() - band && point.y() <= rect.bottom() + band) near.push_back(layout);
  }
  if (near.empty()) return std::nullopt;
  // QHash iterates in no fixed order, so the walk below depends on this sort.
  std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) {
    if (a.globalRect.top() != b.globalRect.top()) return a.globalRect.top() < b.globalRect.top();
    return a.globalRect.left() < b.globalRect.left();
  });
  const qreal x = point.x();
  if (x <= near.front().globalRect.left()) return near.front().documentOffset;
  const NotesEditorInlineImageLayout* previous = nullptr;
  // With offset 5 at x 0 to 100 and offset 6 at x 110 to 210, x 30 gives 5, x 80 gives 6, x 105 in
  // the gap gives 6 and x 300 gives 7.
  for (const auto& layout : near) {
    const QRectF& rect = layout.globalRect;
    if (x < rect.left()) return previous ? previous->documentOffset + 1 : layout.documentOffset;
    if (x <= rect.center().x()) return layout.documentOffset;
    if (x <= rect.right()) return layout.documentOffset + 1;
    previous = &layout;
  }
  return near.back().documentOffset + 1;
}

std::optional<int> notesEditorDropOffsetFromInlineImageLayouts(qint64 editorIdentity, const QPointF& globalPoint) {
  return notesEditorDropOffsetFromInlineImageLayouts(notesEditorInlineImageLayouts(), editorIdentity, globalPoint);
}
