#pragma once

// Where the inline images of the open editors lie on screen. Every shown
// image records its outer box in window coordinates, its document offset
// and the identity of the editor holding it; an editor's drop target reads
// its own records to place a dropped image between images.

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

struct NotesEditorInlineImageLayout {
  QRectF globalRect;
  int documentOffset = 0;
  qint64 editorIdentity = 0;
};

using NotesEditorInlineImageLayouts = QHash<QString, NotesEditorInlineImageLayout>;

// The selection key of the one selected inline image of the process, or
// none. Every editor listens and redraws its images when it changes.
class NotesEditorSelectedImage : public QObject {
  Q_OBJECT
 public:
  const std::optional<QString>& key() const { return key_; }
  void setKey(const std::optional<QString>& key);

 signals:
  void changed();

 private:
  std::optional<QString> key_;
};
NotesEditorSelectedImage& notesEditorSelectedImageEmbedId();

// The process-wide records, keyed by "<editor identity>:<embed id or path>".
NotesEditorInlineImageLayouts& notesEditorInlineImageLayouts();
QString notesEditorInlineImageSelectionKey(qint64 editorIdentity, const std::optional<QString>& embedId,
                                           const QString& path);

// The document offset a drop at `globalPoint` lands on, judged by the images
// of this editor whose vertical band (top - m .. bottom + m with
// m = max(18, height / 2)) holds the point: before an image when the point
// is in its left half, after it in its right half, after the previous image
// in a gap, after the last one beyond them. None when no image is near.
std::optional<int> notesEditorDropOffsetFromInlineImageLayouts(const NotesEditorInlineImageLayouts& layouts,
                                                               qint64 editorIdentity, const QPointF& globalPoint);
std::optional<int> notesEditorDropOffsetFromInlineImageLayouts(qint64 editorIdentity, const QPointF& globalPoint);
