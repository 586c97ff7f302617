#pragma once

#include <QColor>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfView>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "core/pdf/pdf_engine.h"

class QLabel;
class QPdfDocument;
class QProgressBar;
class QStackedWidget;
class QToolButton;

// A centred message: a large icon, a bold title, the message and an optional
// action button below.
class PdfPreviewMessage : public QWidget {
  Q_OBJECT

 public:
  PdfPreviewMessage(const QIcon& icon, const QString& title, const QString& message, const QString& actionText = {},
                    const QIcon& actionIcon = {}, QWidget* parent = nullptr);

 signals:
  void actionTriggered();
};

// The paged PDF view: pages one under another with 8 px margins, Ctrl+wheel
// or pinch zoom, and text selection. QPdfView draws the pages but offers no
// selection, so this view lays the pages out the way QPdfView does, turns a
// mouse drag into page points, asks the document for the selection
// (QPdfDocument::getSelection) and draws it over the page; Ctrl+C or the
// context menu's "复制" puts its text on the clipboard.
class SelectablePdfView : public QPdfView {
  Q_OBJECT

 public:
  explicit SelectablePdfView(QWidget* parent = nullptr);

  // Shows a loaded document whose existing pages have `pageSizes` (points,
  // read off the UI thread). When its page tree claims more pages than
  // exist, the view shows one page at a time: laying out every claimed page
  // would ask the engine for each missing one.
  void showDocument(QPdfDocument* document, std::vector<QSizeF> pageSizes);
  // The pages shown (those that exist).
  int pageCountShown() const { return static_cast<int>(pointSizes_.size()); }

  // The rectangle of a page (0-based) in viewport coordinates; null when
  // the document is not ready or the page does not exist.
  QRect pageRectInViewport(int page) const;
  // The page under a viewport point and the point in page points; -1 when
  // the point lies on no page.
  int pageAt(const QPoint& viewportPoint, QPointF* pagePoint) const;

  // Selects the text between two points of one page (page points).
  void selectBetween(int page, const QPointF& from, const QPointF& to);
  void clearSelection();
  QString selectedText() const;
  // Puts the selected text on the clipboard; false when nothing is selected.
  bool copySelection();

 signals:
  void selectionChanged();
  // Page 1 of the current document was painted with its content (once per
  // document).
  void firstPageShown();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void zoomBy(qreal factor);
  // The box of every character of a page in page points (cached per page).
  const std::vector<QRectF>& characterBoxes(int page);
  static int characterIndexAtOrAfter(const std::vector<QRectF>& boxes, const QPointF& point);
  static int characterIndexAtOrBefore(const std::vector<QRectF>& boxes, const QPointF& point);

  void onPageRendered(int page);
  // The laid-out pages (the current one alone in single-page mode) in
  // document coordinates, as QPdfView places them.
  std::vector<std::pair<int, QRect>> pageLayout() const;

  // The point size of every existing page of the shown document.
  std::vector<QSizeF> pointSizes_;
  bool firstPageRendered_ = false;  // the viewer holds its render of page 1
  bool firstPageAnnounced_ = false;

  std::vector<QRectF> boxes_;
  int boxesPage_ = -1;
  QPointer<QPdfDocument> boxesDocument_;

  int anchorPage_ = -1;
  QPointF anchorPoint_;
  int selectionPage_ = -1;
  std::optional<QPdfSelection> selection_;
  bool dragging_ = false;
};

// The PDF preview of one file: a toolbar (previous page, "n / m" or
// "正在读取...", next page, the two hints, reload) over the viewer, or a
// message when the file is missing or cannot be read. A reload (or a new
// path) starts again at page 1 of 0 with a fresh document and viewer.
// Part of the PDF engine's library: the notes page makes it through
// PdfEngine::newPreview.
class NotePdfPreview : public QWidget, public PdfPreviewPane {
  Q_OBJECT

 public:
  explicit NotePdfPreview(const QString& path, const QColor& background = QColor(), QWidget* parent = nullptr);
  ~NotePdfPreview() override;

  QString path() const { return path_; }
  QWidget* widget() override { return this; }
  // A new path reloads; the same path only redraws.
  void setPath(const QString& path) override;
  // Redraw: checks the file exists again (a file that came back reloads).
  void refresh();
  void reload();

  int currentPage() const { return currentPage_; }
  int pageCount() const { return pageCount_; }
  int reloadGeneration() const { return reloadGeneration_; }
  QString pageIndicatorText() const;
  // "note-pdf-view-" + path + "-" + generation.
  QString viewerIdentity() const;
  SelectablePdfView* view() const { return view_; }
  QPdfDocument* document() const { return document_; }

  void goToPreviousPage();
  void goToNextPage();

 signals:
  // The document became ready or failed (tests and benchmarks wait for it).
  void documentSettled();

 private:
  // Loads the document and reads its page sizes on a worker; the window
  // keeps answering however long the engine takes.
  void startLoad(int generation);
  void onDocumentReady(std::vector<QSizeF> pageSizes);
  void onViewerPage(int zeroBasedPage);
  void updateToolbar();
  void showMissing(bool missing);
  void showError(const QString& errorText);

  QString path_;
  int currentPage_ = 1;
  int pageCount_ = 0;
  int reloadGeneration_ = 0;
  bool missing_ = false;

  QStackedWidget* outer_ = nullptr;  // 0: toolbar + viewer area, 1: missing message
  QWidget* main_ = nullptr;
  QWidget* missingMessage_ = nullptr;
  QStackedWidget* area_ = nullptr;  // progress, viewer, error
  QWidget* progress_ = nullptr;
  QWidget* error_ = nullptr;
  QToolButton* previous_ = nullptr;
  QToolButton* next_ = nullptr;
  QToolButton* reloadButton_ = nullptr;
  QLabel* indicator_ = nullptr;
  QPointer<QPdfDocument> document_;
  QPointer<SelectablePdfView> view_;
  // Stops the running load's page scan (a reload or the preview's end).
  std::shared_ptr<std::atomic_bool> loadCancel_;
};
