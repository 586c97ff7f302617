/*
 * Builds the views for files that are shown but not edited here: one with a picture or file icon,
 * one with the PDF engine's preview. Both get their texts and open/reveal callbacks from the
 * caller and build their child widgets in the constructor. The picture path runs from the decoder
 * through NotePictureView, where fittedRect decides both the size hint and the painted rectangle.
 * The PDF view can be redrawn in place for the same entry, and it falls back to a message when the
 * engine is unavailable.
 */
#include "features/notes/presentation/binary_file_viewer.h"

#include <QFileInfo>
#include <algorithm>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/pdf/pdf_engine.h"
#include "features/notes/domain/note_file_preview.h"
#include "features/notes/presentation/notes_content_widgets.h"

BinaryFileViewer::BinaryFileViewer(const NoteEntry& entry, const QString& folderLabel, const QString& absolutePath,
                                   NoteFileActions actions, QWidget* parent)
    : QWidget(parent) {
  using namespace notes_content_widgets;
  setObjectName(QStringLiteral("notesBinaryViewer"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(10);
  auto* title = pageTitle(entry.fileName, this);
  title->setObjectName(QStringLiteral("notesBinaryTitle"));
  layout->addWidget(title);
  layout->addWidget(tagRow({QStringLiteral("外部文件"), entry.extension, QStringLiteral("目录 ") + folderLabel,
                            QStringLiteral("更新于 ") + entry.updatedAt},
                           QStringLiteral("notesBinaryTags"), this));

  auto* buttons = new QHBoxLayout;
  auto* open = new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("打开文件"), this);
  open->setObjectName(QStringLiteral("notesOpenFile"));
  auto* reveal = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("在文件夹中显示"), this);
  reveal->setObjectName(QStringLiteral("notesRevealFile"));
  // The lambda keeps its own copy of the callback, as this class does not store the actions. An
  // empty callback makes the click do nothing.
  connect(open, &QPushButton::clicked, this, [open = actions.open] {
    if (open) open();
  });
  connect(reveal, &QPushButton::clicked, this, [reveal = actions.reveal] {
    if (reveal) reveal();
  });
  buttons->addWidget(open);
  buttons->addWidget(reveal);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  auto* box = new QFrame(this);
  box->setFrameShape(QFrame::StyledPanel);
  // The box's lines fill its width (the note wraps within it and takes the
  // height it needs), each centred; nothing is drawn over another.
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setSpacing(8);
  const bool isImage = isImageFileExtension(entry.extension);
  // The extension only decides whether a decode is tried. A missing file, a directory or data that
  // cannot be decoded leaves showsPicture_ false, and the icon below is used.
  if (isImage && QFileInfo(absolutePath).isFile()) {
    QImageReader reader(absolutePath);
    // Applies the orientation stored in the file, which the reader ignores by default.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A large picture is read at the size it is shown at.
    if (size.isValid() && size.height() > NotePictureView::kMaxHeight) {
      // Passing the picture's own width as the bound leaves the height as the only limit:
      // 2600x1300 is read as 520x260. Pictures up to 260 high, and formats that cannot tell their
      // size before decoding, are read as they are.
      reader.setScaledSize(size.scaled(QSize(size.width(), NotePictureView::kMaxHeight), Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    if (!image.isNull()) {
      auto* picture = new NotePictureView(image, box);
      picture->setObjectName(QStringLiteral("notesBinaryPicture"));
      boxLayout->addWidget(picture);
      showsPicture_ = true;
    }
  }
  if (!showsPicture_) {
    auto* icon = new QLabel(box);
    icon->setObjectName(QStringLiteral("notesBinaryVisual"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(64, 64));
    boxLayout->addWidget(icon);
  }
  // The wording follows the extension, not the result of the decode.
  auto* note = new QLabel(isImage ? QStringLiteral("这是 notes 目录中的外部图片文件，当前版本支持预览，但不会修改原文件内容。")
                                  : QStringLiteral("这个文件会按原样保留在 notes 目录树中，当前版本不直接在应用内编辑该二进制文件。"),
                          box);
  note->setObjectName(QStringLiteral("notesBinaryNote"));
  note->setTextFormat(Qt::PlainText);
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  boxLayout->addWidget(note);
  auto* relative = new QLabel(entry.relativePath, box);
  relative->setObjectName(QStringLiteral("notesBinaryRelativePath"));
  // Plain text keeps a path that happens to look like markup from being rendered as rich text.
  relative->setTextFormat(Qt::PlainText);
  relative->setWordWrap(true);
  relative->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  relative->setTextInteractionFlags(Qt::TextSelectableByMouse);
  relative->setStyleSheet(QStringLiteral("color: gray; font-size: 11px;"));
  boxLayout->addWidget(relative);
  layout->addWidget(box);
  layout->addStretch(1);
}

// --- NotePictureView ---

NotePictureView::NotePictureView(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The height is settled once, between 1 and 260, and only the width follows the layout. A
  // 520x260 picture in a 400 wide view is drawn 400x200, with 30 px left free above and below.
  setFixedHeight(std::min(NotePictureView::kMaxHeight, std::max(1, image_.height())));
}

QSize NotePictureView::sizeHint() const {
  // The area is as wide as the image, so only the height cap can shrink the hint: 100x50 stays as
  // it is, 1040x520 gives 520x260.
  return fittedRect(image_.size(), QRect(0, 0, image_.width(), kMaxHeight)).size();
}

// A minimum width of 1 lets the layout make the view narrower than its picture, which then scales
// down instead of forcing the window wider.
QSize NotePictureView::minimumSizeHint() const { return QSize(1, height()); }

QRect NotePictureView::fittedRect(const QSize& imageSize, const QRect& area) {
  // Also keeps the divisions below from dividing by zero.
  if (imageSize.isEmpty() || area.isEmpty()) return QRect();
  // The smallest of the three factors wins, and 1.0 among them rules out enlarging. For 2000x1000
  // in 500x260 they are 1.0, 0.25 and 0.26, so the result is 500x250, placed 5 px below the top of
  // the area.
  const qreal scale = std::min({1.0, static_cast<qreal>(area.width()) / imageSize.width(),
                                static_cast<qreal>(area.height()) / imageSize.height()});
  // At least one pixel a side, so a very thin picture does not round away: 3000x1 at a scale of
  // 0.1 would otherwise get height 0.
  const QSize size(std::max(1, qRound(imageSize.width() * scale)), std::max(1, qRound(imageSize.height() * scale)));
  return QRect(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
               size.width(), size.height());
}

QRect NotePictureView::pictureRect() const { return fittedRect(image_.size(), rect()); }

void NotePictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The rectangle is worked out anew on each paint, so a resize needs no cached scaled copy.
  painter.drawImage(pictureRect(), image_);
}

QStringList BinaryFileViewer::tags() const {
  // Reads the tags back from the row itself, found by the object name the constructor gave it; the
  // two names must stay equal.
  return notes_content_widgets::tagTexts(findChild<QWidget*>(QStringLiteral("notesBinaryTags")));
}

// --- PdfFileViewer ---

PdfFileViewer::PdfFileViewer(const NoteEntry& entry, const QString& folderLabel, const QString& absolutePath,
                             NoteFileActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("notesPdfViewer"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("notes-pdf-toolbar-region"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 10, 16, 10);
  auto* icon = new QLabel(header);
  icon->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(28, 28));
  row->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  name_ = new QLabel(header);
  name_->setObjectName(QStringLiteral("notesPdfName"));
  name_->setTextFormat(Qt::PlainText);
  QFont bold = name_->font();
  bold.setBold(true);
  name_->setFont(bold);
  info_ = new QLabel(header);
  info_->setObjectName(QStringLiteral("notesPdfInfo"));
  info_->setTextFormat(Qt::PlainText);
  info_->setStyleSheet(QStringLiteral("color: gray; font-size: 11px;"));
  texts->addWidget(name_);
  texts->addWidget(info_);
  // The stretch gives the texts all spare width and keeps the buttons at the right edge.
  row->addLayout(texts, 1);
  auto* group = new QWidget(header);
  group->setObjectName(QStringLiteral("notes-pdf-toolbar-actions"));
  auto* groupLayout = new QHBoxLayout(group);
  groupLayout->setContentsMargins(0, 0, 0, 0);
  auto* open = new QToolButton(group);
  open->setObjectName(QStringLiteral("notesOpenFile"));
  open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  open->setToolTip(QStringLiteral("使用系统阅读器打开"));
  auto* reveal = new QToolButton(group);
  reveal->setObjectName(QStringLiteral("notesRevealFile"));
  reveal->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  reveal->setToolTip(QStringLiteral("在文件夹中显示"));
  connect(open, &QToolButton::clicked, this, [this] {
    if (actions_.open) actions_.open();
  });
  connect(reveal, &QToolButton::clicked, this, [this] {
    if (actions_.reveal) actions_.reveal();
  });
  groupLayout->addWidget(open);
  groupLayout->addWidget(reveal);
  row->addWidget(group);
  layout->addWidget(header);
  layout->addWidget(notes_content_widgets::divider(this));
  try {
    pane_ = pdfEngine().newPreview(absolutePath, QColor(), this);
    preview_ = pane_->widget();
  } catch (const PdfEngineUnavailable& error) {
    auto* message =
        new QLabel(NotePreviewTexts::pdfErrorTitle + QLatin1Char('\n') + pdfEngineUnavailableText(error), this);
    message->setObjectName(QStringLiteral("notesPdfEngineMissing"));
    message->setTextFormat(Qt::PlainText);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    preview_ = message;
  }
  // The name is set here only; redraw does not renew it, so it keeps the identity the view was
  // built with.
  preview_->setObjectName(identityFor(entry));
  layout->addWidget(preview_, 1);
  // Comes last because it writes to name_ and info_, which are still empty, and to pane_ if there
  // is one.
  redraw(entry, folderLabel, absolutePath);
}

void PdfFileViewer::redraw(const NoteEntry& entry, const QString& folderLabel, const QString& absolutePath) {
  name_->setText(entry.fileName);
  info_->setText(QStringLiteral("目录 ") + folderLabel + QStringLiteral(" · 更新于 ") + entry.updatedAt);
  if (pane_) pane_->setPath(absolutePath);
}

QString PdfFileViewer::infoLine() const { return info_->text(); }

QString PdfFileViewer::identityFor(const NoteEntry& entry) {
  // Id n7 with update time T1 gives desktop-note-pdf-n7-T1.
  return QStringLiteral("desktop-note-pdf-") + entry.id + QLatin1Char('-') + entry.updatedAt;
}
