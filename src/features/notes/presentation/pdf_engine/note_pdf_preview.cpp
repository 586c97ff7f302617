/*
 * Shows one PDF in a note pane, with page navigation, zoom, text selection and messages for a
 * missing or unreadable file. Each reload raises a generation number, builds a new view and loads
 * the document on a worker; the result returns to the UI thread and is dropped if a later reload
 * has begun. The view gets the document together with the page sizes the worker read, and works
 * out page rectangles from them for hit testing, selection and highlighting. That geometry has to
 * match what QPdfView paints, so zoom, margins and spacing are read from the view itself. Page
 * numbers are zero-based in the view and one-based in the preview's toolbar.
 */
#include "features/notes/presentation/pdf_engine/note_pdf_preview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfPageRenderer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "core/pdf/pdf_page_scan.h"
#include "core/threads/ui_thread.h"
#include "features/notes/domain/note_file_preview.h"
#include "features/notes/presentation/pdf_engine/pdf_document_errors.h"

// --- PdfPreviewMessage ---

PdfPreviewMessage::PdfPreviewMessage(const QIcon& icon, const QString& title, const QString& message,
                                     const QString& actionText, const QIcon& actionIcon, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("notesPdfMessage"));
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  auto* iconLabel = new QLabel(this);
  iconLabel->setPixmap(icon.pixmap(56, 56));
  iconLabel->setAlignment(Qt::AlignCenter);
  layout->addWidget(iconLabel);
  auto* titleLabel = new QLabel(title, this);
  titleLabel->setObjectName(QStringLiteral("notesPdfMessageTitle"));
  // Plain text keeps angle brackets in a title or error message from being read as rich text.
  titleLabel->setTextFormat(Qt::PlainText);
  titleLabel->setAlignment(Qt::AlignCenter);
  QFont bold = titleLabel->font();
  bold.setBold(true);
  titleLabel->setFont(bold);
  layout->addWidget(titleLabel);
  auto* messageLabel = new QLabel(message, this);
  messageLabel->setObjectName(QStringLiteral("notesPdfMessageText"));
  messageLabel->setTextFormat(Qt::PlainText);
  messageLabel->setAlignment(Qt::AlignCenter);
  messageLabel->setWordWrap(true);
  layout->addWidget(messageLabel);
  // An empty action text leaves the button out, so actionTriggered has no source here.
  if (!actionText.isEmpty()) {
    auto* button = new QPushButton(actionIcon, actionText, this);
    button->setObjectName(QStringLiteral("notesPdfMessageAction"));
    connect(button, &QPushButton::clicked, this, &PdfPreviewMessage::actionTriggered);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button);
    row->addStretch(1);
    layout->addLayout(row);
  }
  layout->addStretch(1);
}

// --- SelectablePdfView ---

SelectablePdfView::SelectablePdfView(QWidget* parent) : QPdfView(parent) {
  setPageMode(QPdfView::PageMode::MultiPage);
  // pageLayout() reproduces the custom zoom only; a fit mode would let its rectangles drift from
  // the painted pages.
  setZoomMode(QPdfView::ZoomMode::Custom);
  setPageSpacing(8);
  setDocumentMargins(QMargins(8, 8, 8, 8));
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents, true);
  // The renderer is found as a child object of QPdfView. If none is found, the connection is
  // skipped and firstPageRendered_ is not set through it, which holds back firstPageShown.
  if (auto* renderer = findChild<QPdfPageRenderer*>()) {
    connect(renderer, &QPdfPageRenderer::pageRendered, this, &SelectablePdfView::onPageRendered);
  }
  // Both flags start again with each document, so firstPageShown is announced once per document.
  connect(this, &QPdfView::documentChanged, this, [this] {
    firstPageRendered_ = false;
    firstPageAnnounced_ = false;
  });
}

void SelectablePdfView::onPageRendered(int page) {
  if (page == 0) firstPageRendered_ = true;
}

// The sizes are stored before setDocument(), because the layout and painting that follow read
// them. A document that claims 10 pages but comes with 3 sizes is shown one page at a time, so the
// view doesn't stack pages that have no size here.
void SelectablePdfView::showDocument(QPdfDocument* document, std::vector<QSizeF> pageSizes) {
  pointSizes_ = std::move(pageSizes);
  const bool partial = document != nullptr && pageCountShown() < document->pageCount();
  setPageMode(partial ? QPdfView::PageMode::SinglePage : QPdfView::PageMode::MultiPage);
  setDocument(document);
}

std::vector<std::pair<int, QRect>> SelectablePdfView::pageLayout() const {
  // The layout QPdfView uses with a custom zoom: pages of (points x logical
  // dpi / 72 x zoom) px, stacked with the page spacing inside the document
  // margins, each centred in the wider of the document and the viewport;
  // in single-page mode the current page alone.
  std::vector<std::pair<int, QRect>> pages;
  QPdfDocument* doc = document();
  if (!doc || doc->status() != QPdfDocument::Status::Ready) return pages;
  int first = 0;
  int last = pageCountShown();
  // Only the current page is laid out in this mode, and it starts at the top margin whatever its
  // index.
  if (pageMode() == QPdfView::PageMode::SinglePage) {
    first = pageNavigator()->currentPage();
    last = first + 1;
  }
  // Guards the index into pointSizes_: a current page of -1, or one past the known sizes, gives an
  // empty layout.
  if (first < 0 || last > pageCountShown()) return pages;
  // At 96 dpi the factor is 1.333, so a 595 x 842 pt page at zoom 1 becomes 793 x 1123 px. With
  // the 8 px margin and spacing the next page starts at y = 8 + 1123 + 8 = 1139.
  const qreal resolution = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0;
  const QMargins margins = documentMargins();
  int totalWidth = 0;
  int y = margins.top();
  for (int i = first; i < last; ++i) {
    const QSize size = QSizeF(pointSizes_[static_cast<std::size_t>(i)] * resolution * zoomFactor()).toSize();
    totalWidth = std::max(totalWidth, size.width());
    pages.emplace_back(i, QRect(QPoint(0, y), size));
    y += size.height() + pageSpacing();
  }
  totalWidth += margins.left() + margins.right();
  // Centring needs the widest page, so it waits for a second pass. A lone 793 px page makes
  // totalWidth 809; in a 1000 px viewport its left edge is (1000 - 793) / 2 = 103.
  for (auto& [page, rect] : pages) rect.moveLeft((std::max(totalWidth, viewport()->width()) - rect.width()) / 2);
  return pages;
}

// Shifts the laid-out rectangle by the scroll position. A page that is not laid out gives a null
// rectangle, which callers must test before scaling by it.
QRect SelectablePdfView::pageRectInViewport(int page) const {
  for (const auto& [index, rect] : pageLayout()) {
    if (index == page) return rect.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  }
  return {};
}

// Returns -1 for a point in a margin or between pages and then leaves `pagePoint` untouched. On a
// hit the pixel offset becomes PDF points: with 595 pt drawn over 793 px the scale is about 0.75,
// so 100 px from the left edge is about 75 pt.
int SelectablePdfView::pageAt(const QPoint& viewportPoint, QPointF* pagePoint) const {
  const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
  for (const auto& [page, laidOut] : pageLayout()) {
    const QRect rect = laidOut.translated(-scroll);
    if (rect.isEmpty() || !rect.contains(viewportPoint)) continue;
    if (pagePoint) {
      const QSizeF points = pointSizes_[static_cast<std::size_t>(page)];
      const qreal scale = rect.width() > 0 ? points.width() / rect.width() : 1.0;
      *pagePoint = QPointF(viewportPoint - rect.topLeft()) * scale;
    }
    return page;
  }
  return -1;
}

// Selects on one page between two positions in page points, first by PDFium's own hit test and, if
// that yields no text, by character index. Emits selectionChanged even when the result is empty.
void SelectablePdfView::selectBetween(int page, const QPointF& from, const QPointF& to) {
  QPdfDocument* doc = document();
  if (!doc || doc->status() != QPdfDocument::Status::Ready) return;
  selection_ = doc->getSelection(page, from, to);
  if (!selection_->isValid() || selection_->text().isEmpty()) {
    // PDFium only selects between points that hit a character; a drag that
    // starts or ends in the margin or between lines selects the characters
    // in reading order between the two points instead.
    const QPointF first = (from.y() < to.y() || (from.y() == to.y() && from.x() <= to.x())) ? from : to;
    // `first` is the upper point, or the left one at equal height. A drag from (50, 200) up to
    // (300, 100) therefore starts at (300, 100), and dragging backwards selects the same text.
    const QPointF last = first == from ? to : from;
    const std::vector<QRectF>& boxes = characterBoxes(page);
    const int start = characterIndexAtOrAfter(boxes, first);
    const int end = characterIndexAtOrBefore(boxes, last);
    // The last argument is a count: characters 12 to 20 are 20 - 12 + 1 = 9. If no character lies
    // between the points, the empty selection from the first attempt stays.
    if (start >= 0 && end >= start) selection_ = doc->getSelectionAtIndex(page, start, end - start + 1);
  }
  // selectionPage_ is the mark of a usable selection; selection_ may still hold an empty result
  // while it is -1.
  selectionPage_ = selection_->isValid() && !selection_->text().isEmpty() ? page : -1;
  viewport()->update();
  emit selectionChanged();
}

// Caches the boxes of one page, because a drag asks for them on many mouse moves and each box
// costs a PDFium query. A box's position in the vector is the character index
// getSelectionAtIndex() takes, so blank characters keep their empty box. The returned reference is
// refilled by a call for another page or document. Needs a non-null document.
const std::vector<QRectF>& SelectablePdfView::characterBoxes(int page) {
  if (boxesPage_ == page && boxesDocument_ == document()) return boxes_;
  boxes_.clear();
  boxesPage_ = page;
  boxesDocument_ = document();
  QPdfDocument* doc = document();
  const int length = static_cast<int>(doc->getAllText(page).text().size());
  boxes_.reserve(length);
  for (int i = 0; i < length; ++i) boxes_.push_back(doc->getSelectionAtIndex(page, i, 1).boundingRectangle());
  return boxes_;
}

// Finds the first character in text order that is on the point's line and not wholly left of it,
// or on a line below. With lines at y 100-112 and 120-132, a point at y 105 beyond the end of the
// first line yields the first character of the second. Returns -1 when nothing follows.
int SelectablePdfView::characterIndexAtOrAfter(const std::vector<QRectF>& boxes, const QPointF& point) {
  for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
    const QRectF& box = boxes[i];
    if (box.isEmpty() || box.bottom() < point.y()) continue;  // blank or a line above
    if (box.top() > point.y() || box.right() >= point.x()) return i;
  }
  return -1;
}

// The mirror search, from the end backwards. With the same two lines, a point at y 125 left of the
// second line's start yields the last character of the first line.
int SelectablePdfView::characterIndexAtOrBefore(const std::vector<QRectF>& boxes, const QPointF& point) {
  for (int i = static_cast<int>(boxes.size()) - 1; i >= 0; --i) {
    const QRectF& box = boxes[i];
    if (box.isEmpty() || box.top() > point.y()) continue;  // blank or a line below
    if (box.bottom() < point.y() || box.left() <= point.x()) return i;
  }
  return -1;
}

void SelectablePdfView::clearSelection() {
  selection_.reset();
  selectionPage_ = -1;
  viewport()->update();
  emit selectionChanged();
}

QString SelectablePdfView::selectedText() const {
  return selectionPage_ >= 0 && selection_ && selection_->isValid() ? selection_->text() : QString();
}

// Returns false without touching the clipboard when nothing is selected, so an empty copy does not
// wipe what the user copied before.
bool SelectablePdfView::copySelection() {
  const QString text = selectedText();
  if (text.isEmpty()) return false;
  QApplication::clipboard()->setText(text);
  return true;
}

// The base class paints the pages first, so the highlight lies on top of them.
void SelectablePdfView::paintEvent(QPaintEvent* event) {
  QPdfView::paintEvent(event);
  // Rendered is not yet visible: page 0 must also intersect the area being painted. The zero timer
  // emits the signal after this paint has ended, so a slot may change widgets freely.
  if (firstPageRendered_ && !firstPageAnnounced_) {
    const QRect first = pageRectInViewport(0);
    if (!first.isNull() && first.intersects(event->rect())) {
      firstPageAnnounced_ = true;
      QTimer::singleShot(0, this, &SelectablePdfView::firstPageShown);
    }
  }
  if (selectionPage_ < 0 || !selection_ || !selection_->isValid() || !document()) return;
  const QRect rect = pageRectInViewport(selectionPage_);
  if (rect.isNull()) return;
  const QSizeF points = pointSizes_[static_cast<std::size_t>(selectionPage_)];
  // Selection bounds are in page points, so the highlight follows scrolling and zooming without a
  // new selection. This is the inverse of the scale in pageAt(): 793 px / 595 pt is about 1.33.
  const qreal scale = points.width() > 0 ? rect.width() / points.width() : 1.0;
  QPainter painter(viewport());
  QColor highlight = palette().color(QPalette::Highlight);
  // 90 of 255 is about 35% opacity, which leaves the text under the highlight readable.
  highlight.setAlpha(90);
  painter.setPen(Qt::NoPen);
  painter.setBrush(highlight);
  for (const QPolygonF& polygon : selection_->bounds()) {
    QPolygonF mapped;
    for (const QPointF& point : polygon) mapped << QPointF(rect.topLeft()) + point * scale;
    painter.drawPolygon(mapped);
  }
}

void SelectablePdfView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    setFocus(Qt::MouseFocusReason);
    // The anchor is kept in page points, so it stays on the same text if the view scrolls or zooms
    // during the drag. A press outside the pages gives -1 and starts no drag, but still clears the
    // old selection.
    anchorPage_ = pageAt(event->position().toPoint(), &anchorPoint_);
    dragging_ = anchorPage_ >= 0;
    if (selectionPage_ >= 0) clearSelection();
    event->accept();
    return;
  }
  QPdfView::mousePressEvent(event);
}

void SelectablePdfView::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && anchorPage_ >= 0) {
    const QRect rect = pageRectInViewport(anchorPage_);
    if (!rect.isNull() && document()) {
      // A drag that leaves the page keeps selecting up to the page's edge.
      const QPoint clamped(std::clamp(event->position().toPoint().x(), rect.left(), rect.right()),
                           std::clamp(event->position().toPoint().y(), rect.top(), rect.bottom()));
      // The selection stays on the page where the drag began, so that page's scale applies even
      // when the pointer is over another one. The lower bound of 1 avoids a division by zero.
      const qreal scale = pointSizes_[static_cast<std::size_t>(anchorPage_)].width() / std::max(1, rect.width());
      selectBetween(anchorPage_, anchorPoint_, QPointF(clamped - rect.topLeft()) * scale);
    }
    event->accept();
    return;
  }
  QPdfView::mouseMoveEvent(event);
}

void SelectablePdfView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Ends the drag only; the selection stays for copying.
    dragging_ = false;
    event->accept();
    return;
  }
  QPdfView::mouseReleaseEvent(event);
}

void SelectablePdfView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copySelection();
    event->accept();
    return;
  }
  // Selects the current page, not the whole document, since a selection belongs to one page. The
  // count check also keeps the upper bound of the clamp below from falling under 0.
  if (event->matches(QKeySequence::SelectAll) && document() && pageCountShown() > 0) {
    const int page = std::clamp(pageNavigator()->currentPage(), 0, pageCountShown() - 1);
    selection_ = document()->getAllText(page);
    selectionPage_ = selection_->isValid() ? page : -1;
    viewport()->update();
    emit selectionChanged();
    event->accept();
    return;
  }
  QPdfView::keyPressEvent(event);
}

void SelectablePdfView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("复制"));
  copy->setEnabled(!selectedText().isEmpty());
  // exec() blocks until the menu closes and returns null when it is dismissed, which matches no
  // action.
  if (menu.exec(event->globalPos()) == copy) copySelection();
}

void SelectablePdfView::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    // Each event is one zoom step whatever its delta, and the two factors are inverses: 1.0 goes
    // to 1.1 and back to 1.0. A purely horizontal delta changes nothing but is still consumed, so
    // Ctrl+wheel does not scroll.
    const int steps = event->angleDelta().y();
    if (steps != 0) zoomBy(steps > 0 ? 1.1 : 1.0 / 1.1);
    event->accept();
    return;
  }
  QPdfView::wheelEvent(event);
}

bool SelectablePdfView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The gesture value is a relative change: 0.05 multiplies the zoom by 1.05.
      zoomBy(1.0 + gesture->value());
      return true;
    }
  }
  return QPdfView::viewportEvent(event);
}

void SelectablePdfView::zoomBy(qreal factor) {
  // The zoom stays within 25% and 600%: from 5.8, a step of 1.1 would give 6.38 and is cut to 6.0.
  setZoomFactor(std::clamp(zoomFactor() * factor, 0.25, 6.0));
  viewport()->update();
}

// --- NotePdfPreview ---

namespace {

// A document loaded on a worker, with the sizes of the pages that exist.
struct LoadedPdf {
  // Owned here until startLoad() releases it to the preview; null after a cancelled load.
  std::unique_ptr<QPdfDocument> document;
  QPdfDocument::Error error = QPdfDocument::Error::None;
  bool ready = false;
  std::vector<QSizeF> pageSizes;
};

// Runs on a worker: loads the file, reads the page sizes (stopping when
// `cancel` is set) and hands the document to the `owner` thread. A
// cancelled load deletes its document here, on its own thread.
std::shared_ptr<LoadedPdf> loadPdf(const QString& path, const std::shared_ptr<std::atomic_bool>& cancel,
                                   QThread* owner) {
  auto loaded = std::make_shared<LoadedPdf>();
  loaded->document = std::make_unique<QPdfDocument>();
  loaded->error = loaded->document->load(path);
  loaded->ready =
      loaded->error == QPdfDocument::Error::None && loaded->document->status() == QPdfDocument::Status::Ready;
  if (loaded->ready) {
    // The callback returns false once `cancel` is set, which stops the scan. A scan without a
    // result leaves pageSizes empty.
    std::optional<std::vector<QSizeF>> sizes =
        pdf_page_scan::existingPageSizes(*loaded->document, [&cancel](int, int) { return !cancel->load(); });
    if (sizes) loaded->pageSizes = std::move(*sizes);
  }
  if (cancel->load()) {
    loaded->document.reset();
    return loaded;
  }
  // A QObject can only be moved by the thread it lives in, so the worker has to do it, and must
  // not use the document afterwards.
  loaded->document->moveToThread(owner);
  return loaded;
}

QLabel* hint(QStyle::StandardPixmap icon, const QString& text, QWidget* parent, QHBoxLayout* layout) {
  auto* iconLabel = new QLabel(parent);
  iconLabel->setPixmap(parent->style()->standardIcon(icon).pixmap(14, 14));
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: gray; font-size: 11px;"));
  layout->addWidget(iconLabel);
  layout->addWidget(label);
  return label;
}

}  // namespace

NotePdfPreview::NotePdfPreview(const QString& path, const QColor& background, QWidget* parent)
    : QWidget(parent), path_(path) {
  setObjectName(QStringLiteral("notesPdfPreview"));
  // An invalid colour keeps the inherited palette. QPdfView fills the space around its pages with
  // the Dark role, so that is set along with Window.
  if (background.isValid()) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Dark, background);
    setPalette(pal);
    setAutoFillBackground(true);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  outer_ = new QStackedWidget(this);
  layout->addWidget(outer_);

  main_ = new QWidget(outer_);
  auto* mainLayout = new QVBoxLayout(main_);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->setSpacing(0);
  auto* toolbar = new QWidget(main_);
  toolbar->setObjectName(QStringLiteral("notesPdfToolbar"));
  auto* bar = new QHBoxLayout(toolbar);
  bar->setContentsMargins(8, 4, 8, 4);
  previous_ = new QToolButton(toolbar);
  previous_->setObjectName(QStringLiteral("notesPdfPrevious"));
  previous_->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
  previous_->setToolTip(QStringLiteral("上一页"));
  indicator_ = new QLabel(toolbar);
  indicator_->setObjectName(QStringLiteral("notesPdfPageIndicator"));
  next_ = new QToolButton(toolbar);
  next_->setObjectName(QStringLiteral("notesPdfNext"));
  next_->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  next_->setToolTip(QStringLiteral("下一页"));
  bar->addWidget(previous_);
  bar->addWidget(indicator_);
  bar->addWidget(next_);
  bar->addStretch(1);
  hint(QStyle::SP_FileDialogContentsView, QStringLiteral("可选中复制"), toolbar, bar);
  bar->addSpacing(8);
  hint(QStyle::SP_FileDialogListView, QStringLiteral("滚轮/双指缩放"), toolbar, bar);
  reloadButton_ = new QToolButton(toolbar);
  reloadButton_->setObjectName(QStringLiteral("notesPdfReload"));
  reloadButton_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  reloadButton_->setToolTip(QStringLiteral("重新加载"));
  bar->addWidget(reloadButton_);
  mainLayout->addWidget(toolbar);
  area_ = new QStackedWidget(main_);
  auto* progressBox = new QWidget(area_);
  auto* progressLayout = new QVBoxLayout(progressBox);
  auto* progressBar = new QProgressBar(progressBox);
  // A range of 0 to 0 makes the bar a busy indicator, as no load progress is reported.
  progressBar->setRange(0, 0);
  progressBar->setMaximumWidth(160);
  progressLayout->addStretch(1);
  progressLayout->addWidget(progressBar, 0, Qt::AlignCenter);
  progressLayout->addStretch(1);
  progress_ = progressBox;
  area_->addWidget(progress_);
  mainLayout->addWidget(area_, 1);
  outer_->addWidget(main_);

  missingMessage_ = new PdfPreviewMessage(style()->standardIcon(QStyle::SP_FileIcon), NotePreviewTexts::pdfMissingTitle,
                                          NotePreviewTexts::pdfMissingMessage, QString(), QIcon(), outer_);
  outer_->addWidget(missingMessage_);

  connect(previous_, &QToolButton::clicked, this, &NotePdfPreview::goToPreviousPage);
  connect(next_, &QToolButton::clicked, this, &NotePdfPreview::goToNextPage);
  connect(reloadButton_, &QToolButton::clicked, this, &NotePdfPreview::reload);

  missing_ = !QFileInfo(path_).isFile();
  showMissing(missing_);
  // reload() increments first, so the first load gets generation 0. It also updates the toolbar
  // and the stacked area, so those must exist by now.
  reloadGeneration_ = -1;
  reload();
}

NotePdfPreview::~NotePdfPreview() {
  // The worker holds its own reference to the flag, so it can still read it after the preview is
  // gone.
  if (loadCancel_) loadCancel_->store(true);
}

QString NotePdfPreview::pageIndicatorText() const {
  return pageCount_ > 0 ? QString::number(currentPage_) + QStringLiteral(" / ") + QString::number(pageCount_)
                        : NotePreviewTexts::pdfLoading;
}

// Changes with each reload even for the same path; reload() gives it to the new view as its object
// name.
QString NotePdfPreview::viewerIdentity() const {
  return QStringLiteral("note-pdf-view-") + path_ + QLatin1Char('-') + QString::number(reloadGeneration_);
}

void NotePdfPreview::setPath(const QString& path) {
  if (path == path_) {
    refresh();
    return;
  }
  path_ = path;
  // If the old file was missing and the new one exists, refresh() reloads once more. The
  // generation check then drops the load queued by this call.
  reload();
  refresh();
}

// Acts only when the file appears or disappears; changed contents of an existing file need
// reload().
void NotePdfPreview::refresh() {
  const bool missing = !QFileInfo(path_).isFile();
  if (missing == missing_) return;
  missing_ = missing;
  showMissing(missing_);
  if (!missing_) reload();  // the file came back: read it again
}

void NotePdfPreview::showMissing(bool missing) { outer_->setCurrentWidget(missing ? missingMessage_ : main_); }

void NotePdfPreview::reload() {
  currentPage_ = 1;
  pageCount_ = 0;
  // Makes queued starts and running loads of earlier generations stale.
  ++reloadGeneration_;
  // The view is queued for deletion ahead of the document it displays, and the replacement below
  // is a fresh view with no selection or zoom carried over.
  if (view_) {
    area_->removeWidget(view_);
    view_->deleteLater();
  }
  if (document_) document_->deleteLater();
  document_ = nullptr;
  if (loadCancel_) loadCancel_->store(true);
  // A new flag object, not a reset of the old one: an earlier worker may still be reading that and
  // must go on seeing true.
  loadCancel_ = std::make_shared<std::atomic_bool>(false);
  if (error_) {
    area_->removeWidget(error_);
    error_->deleteLater();
    error_ = nullptr;
  }
  view_ = new SelectablePdfView(area_);
  view_->setObjectName(viewerIdentity());
  area_->addWidget(view_);
  area_->setCurrentWidget(progress_);
  connect(view_->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &NotePdfPreview::onViewerPage);
  updateToolbar();
  // Read the file after this redraw, so the loading state shows first.
  const int generation = reloadGeneration_;
  QTimer::singleShot(0, this, [this, generation] { startLoad(generation); });
}

void NotePdfPreview::startLoad(int generation) {
  if (generation != reloadGeneration_) return;
  // The file may have gone since the reload was asked for. documentSettled is still emitted, so a
  // listener is not left waiting.
  if (!QFileInfo(path_).isFile()) {
    refresh();
    emit documentSettled();
    return;
  }
  // The worker gets copies of the path, the flag and the target thread, so it does not touch the
  // preview's members.
  ui_thread::after(QtConcurrent::run([path = path_, cancel = loadCancel_, owner = thread()] {
    return loadPdf(path, cancel, owner);
  })).then(this, [this, generation](std::shared_ptr<LoadedPdf> loaded) {
    // The flag may be raised after the worker's last look at it, so a finished but outdated
    // document can still arrive. It is dropped here and no signal is sent for it.
    if (generation != reloadGeneration_) return;
    if (!loaded->ready || !loaded->document) {
      // A load can report no error and still not be ready; Unknown makes sure an error is shown
      // then.
      const QPdfDocument::Error error =
          loaded->error == QPdfDocument::Error::None ? QPdfDocument::Error::Unknown : loaded->error;
      showError(pdfDocumentErrorText(error));
    } else if (loaded->pageSizes.empty() && loaded->document->pageCount() > 0) {
      // The page tree names pages, none of which exists.
      showError(pdfDocumentErrorText(QPdfDocument::Error::InvalidFileFormat));
    } else {
      // Ownership passes from the unique_ptr to the Qt parent. setParent() needs both objects in
      // the same thread, which the worker's moveToThread() arranged.
      document_ = loaded->document.release();
      document_->setParent(this);
      onDocumentReady(std::move(loaded->pageSizes));
    }
    emit documentSettled();
  });
}

void NotePdfPreview::onDocumentReady(std::vector<QSizeF> pageSizes) {
  // pageCount_ is still 0 during this call, so onViewerPage() ignores page changes the view
  // reports meanwhile; the position is read explicitly afterwards.
  view_->showDocument(document_, std::move(pageSizes));
  pageCount_ = view_->pageCountShown();
  const int reported = view_->pageNavigator()->currentPage();
  // A reported 0 becomes page 1, and -1 also gives 1. For a document without pages the upper bound
  // is raised to 1, because std::clamp needs it to be no less than the lower one.
  currentPage_ = std::clamp(reported >= 0 ? reported + 1 : 1, 1, std::max(pageCount_, 1));
  area_->setCurrentWidget(view_);
  updateToolbar();
}

void NotePdfPreview::onViewerPage(int zeroBasedPage) {
  // A count of 0 means no document is ready, so late signals from a replaced view do not move the
  // indicator.
  if (zeroBasedPage < 0 || pageCount_ == 0) return;
  const int page = zeroBasedPage + 1;
  if (page == currentPage_) return;
  currentPage_ = page;
  updateToolbar();
}

void NotePdfPreview::showError(const QString& errorText) {
  auto* message = new PdfPreviewMessage(style()->standardIcon(QStyle::SP_MessageBoxCritical),
                                        NotePreviewTexts::pdfErrorTitle, friendlyPdfError(errorText),
                                        QStringLiteral("重试"), style()->standardIcon(QStyle::SP_BrowserReload), area_);
  // Queued, because reload() takes this message out of the area and schedules its deletion; the
  // button's click handling finishes first.
  connect(message, &PdfPreviewMessage::actionTriggered, this, &NotePdfPreview::reload, Qt::QueuedConnection);
  error_ = message;
  area_->addWidget(error_);
  area_->setCurrentWidget(error_);
  updateToolbar();
}

void NotePdfPreview::updateToolbar() {
  indicator_->setText(pageIndicatorText());
  previous_->setEnabled(currentPage_ > 1);
  next_->setEnabled(pageCount_ > 0 && currentPage_ < pageCount_);
}

void NotePdfPreview::goToPreviousPage() {
  if (currentPage_ <= 1 || !view_) return;
  // jump() takes a zero-based index: from page 3 the previous page is index 1. currentPage_ is not
  // changed here but follows through onViewerPage().
  view_->pageNavigator()->jump(currentPage_ - 2, QPointF(), view_->zoomFactor());
}

void NotePdfPreview::goToNextPage() {
  if (pageCount_ == 0 || currentPage_ >= pageCount_ || !view_) return;
  // The one-based current page is already the zero-based index of the next: from page 3, index 3
  // is page 4.
  view_->pageNavigator()->jump(currentPage_, QPointF(), view_->zoomFactor());
}
