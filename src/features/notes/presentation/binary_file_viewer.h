#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "features/notes/domain/note_tree_entities.h"

class PdfPreviewPane;
class QLabel;

// Open and reveal actions of a file view (bound to the file's path).
struct NoteFileActions {
  std::function<void()> open;
  std::function<void()> reveal;
};

// A picture of the file view: at most kMaxHeight high, drawn at its own
// size or scaled down to fit (never enlarged), centred.
class NotePictureView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxHeight = 260;
  explicit NotePictureView(const QImage& image, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Where the picture is drawn now.
  QRect pictureRect() const;
  // An image of `imageSize` in `area`: scaled down to fit (aspect kept),
  // never up, centred.
  static QRect fittedRect(const QSize& imageSize, const QRect& area);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

// The file view of a file that is neither a note, a text file nor a PDF:
// its name, tags, the open and reveal buttons and a framed box with the
// picture (260 px high) or a file icon, a note on how the file is kept, and
// its relative path. It keeps no state.
class BinaryFileViewer : public QWidget {
  Q_OBJECT

 public:
  BinaryFileViewer(const NoteEntry& entry, const QString& folderLabel, const QString& absolutePath,
                   NoteFileActions actions, QWidget* parent = nullptr);

  QStringList tags() const;
  // True when the picture itself is shown (not the file icon).
  bool showsPicture() const { return showsPicture_; }

 private:
  bool showsPicture_ = false;
};

// The PDF view: a header with the file's facts and the open/reveal buttons
// over the PDF engine's preview of the file (NotePdfPreview), or over the
// reason the engine could not be loaded.
class PdfFileViewer : public QWidget {
  Q_OBJECT

 public:
  PdfFileViewer(const NoteEntry& entry, const QString& folderLabel, const QString& absolutePath,
                NoteFileActions actions, QWidget* parent = nullptr);

  // Redraw with the same identity (entry id and update time): new header
  // texts, and the preview checks its file again.
  void redraw(const NoteEntry& entry, const QString& folderLabel, const QString& absolutePath);
  // The preview (a NotePdfPreview), or the message that replaces it.
  QWidget* preview() const { return preview_; }
  QString infoLine() const;

  // "desktop-note-pdf-" + id + "-" + updatedAt: a change of either needs a
  // fresh view.
  static QString identityFor(const NoteEntry& entry);

 private:
  NoteFileActions actions_;
  QLabel* name_ = nullptr;
  QLabel* info_ = nullptr;
  QWidget* preview_ = nullptr;
  PdfPreviewPane* pane_ = nullptr;  // null when the engine is missing
};
