/*
 * Exercises the PDF preview through its visible surface: the tests put files on disk, show the
 * widget, then read its labels, buttons, painted pixels, selection and clipboard. Loading and page
 * changes complete through the event loop, so a check on their result follows a wait on a page
 * count, a page number or a signal, while a check on the loading state must run before such a
 * wait. Child widgets are looked up by object name, which ties these names to the widget's own.
 * The last test goes through the content pane and checks when it keeps a viewer and when it builds
 * a new one.
 */
#include "features/notes/presentation/pdf_engine/note_pdf_preview.h"

#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPdfPageNavigator>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "features/notes/presentation/binary_file_viewer.h"
#include "features/notes/presentation/notes_content_pane.h"
#include "notes_content_test_support.h"
#include "support/pdf_test_files.h"

namespace {

using testing_support::writeTestPdf;

// Needs a label with this object name in the loading state as well as the loaded one, because the
// lookup result is used directly.
QString indicator(const NotePdfPreview& preview) {
  return preview.findChild<QLabel*>(QStringLiteral("notesPdfPageIndicator"))->text();
}
// Searches the whole child tree by object name and gives null when no tool button has that name.
QToolButton* button(const NotePdfPreview& preview, const char* name) {
  return preview.findChild<QToolButton*>(QString::fromLatin1(name));
}
// The message title shown, or "" when the viewer area is shown.
QString visibleMessageTitle(const QWidget& widget) {
  // Several labels can share this object name, so visibility picks the one in use. isVisible()
  // also depends on the parents, so the result is "" as long as the widget itself has not been
  // shown.
  for (const QLabel* label : widget.findChildren<QLabel*>(QStringLiteral("notesPdfMessageTitle"))) {
    if (label->isVisible()) return label->text();
  }
  return QString();
}

// Adds no members; it gives these tests their own suite name on the shared fixture.
class NotePdfPreviewTest : public NotesContentFixture {};

TEST_F(NotePdfPreviewTest, ThreePagesLoadToPageOneOfThreeAndPageButtonsFollowTheViewer) {
  const QString file = path(QStringLiteral("notes/three.pdf"));
  writeTestPdf(file, 3);
  NotePdfPreview preview(file);
  preview.resize(700, 500);
  preview.show();
  // Before the document is read: loading text, both page buttons off.
  EXPECT_EQ(indicator(preview), QStringLiteral("正在读取..."));
  // Must stay above the first waitUntil: once the event loop runs, the load can finish and enable
  // the next button.
  EXPECT_FALSE(button(preview, "notesPdfPrevious")->isEnabled());
  EXPECT_FALSE(button(preview, "notesPdfNext")->isEnabled());
  EXPECT_EQ(preview.viewerIdentity(), QStringLiteral("note-pdf-view-") + file + QStringLiteral("-0"));

  ASSERT_TRUE(waitUntil([&] { return preview.pageCount() > 0; }));
  EXPECT_EQ(indicator(preview), QStringLiteral("1 / 3"));
  EXPECT_FALSE(button(preview, "notesPdfPrevious")->isEnabled());
  EXPECT_TRUE(button(preview, "notesPdfNext")->isEnabled());

  // The page buttons ask the viewer; the indicator moves when it reports.
  button(preview, "notesPdfNext")->click();
  // currentPage() counts from 1, unlike pageRectInViewport(), which counts from 0.
  ASSERT_TRUE(waitUntil([&] { return preview.currentPage() == 2; }));
  EXPECT_EQ(indicator(preview), QStringLiteral("2 / 3"));
  button(preview, "notesPdfNext")->click();
  ASSERT_TRUE(waitUntil([&] { return preview.currentPage() == 3; }));
  EXPECT_TRUE(button(preview, "notesPdfPrevious")->isEnabled());
  EXPECT_FALSE(button(preview, "notesPdfNext")->isEnabled());

  // Reload: back to page 1 of 0 with a new viewer, then 1 / 3 again.
  const QPdfView* before = preview.view();
  button(preview, "notesPdfReload")->click();
  EXPECT_EQ(preview.reloadGeneration(), 1);
  EXPECT_EQ(indicator(preview), QStringLiteral("正在读取..."));
  // Compares addresses only. The reload may have destroyed the old viewer, so the pointer must not
  // be dereferenced here.
  EXPECT_NE(preview.view(), before);
  ASSERT_TRUE(waitUntil([&] { return preview.pageCount() == 3; }));
  EXPECT_EQ(indicator(preview), QStringLiteral("1 / 3"));
}

TEST_F(NotePdfPreviewTest, PageOneIsAnnouncedOnceWhenItsTextIsOnScreen) {
  const QString file = path(QStringLiteral("notes/long.pdf"));
  writeTestPdf(file, 40);
  NotePdfPreview preview(file);
  preview.resize(700, 500);
  preview.show();
  SelectablePdfView* view = preview.view();
  int shown = 0;
  // Connected before the event loop first runs, so the announcement for page 1 cannot slip past
  // the counter.
  QObject::connect(view, &SelectablePdfView::firstPageShown, view, [&] { ++shown; });
  ASSERT_TRUE(waitUntil([&] { return shown > 0; }));
  EXPECT_EQ(indicator(preview), QStringLiteral("1 / 40"));

  // The page can reach beyond the viewport, and pixels may only be read inside the grabbed image,
  // hence the intersection.
  const QRect page = view->pageRectInViewport(0).intersected(view->viewport()->rect());
  ASSERT_FALSE(page.isEmpty());
  const QImage shot = view->viewport()->grab().toImage();
  bool text = false;
  // Looks at every second pixel in both directions and stops at the first one with a gray value
  // below 100. A page that was announced while still blank white would leave the flag false.
  for (int y = page.top(); y <= page.bottom() && !text; y += 2) {
    for (int x = page.left(); x <= page.right() && !text; x += 2) text = qGray(shot.pixel(x, y)) < 100;
  }
  EXPECT_TRUE(text);

  // Later paints (scrolling back to page 1) announce nothing more.
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  view->verticalScrollBar()->setValue(0);
  // repaint() paints at once and processEvents() delivers what the scrolling queued, so a second
  // announcement would be counted before the check below.
  view->viewport()->repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, 1);
}

// A page tree that claims a million pages over 20,000 listed ones: the
// preview reads the file on a worker, so events posted meanwhile run
// before it settles; it counts the pages that exist and lays out one page
// at a time, where the page rectangle and the buttons follow.
TEST_F(NotePdfPreviewTest, APdfClaimingAMillionPagesLoadsOffTheUiThreadAndShowsThePagesThatExist) {
  const QString file = path(QStringLiteral("notes/claims.pdf"));
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(testing_support::hostilePageTreePdf());
  out.close();
  NotePdfPreview preview(file);
  preview.resize(700, 500);
  preview.show();
  bool settled = false;
  // The connection comes after show(), so this works because the signal arrives through the event
  // loop, not during construction or show().
  QObject::connect(&preview, &NotePdfPreview::documentSettled, &preview, [&] { settled = true; });
  bool answered = false;
  // The zero timer fires once the event loop runs. If reading blocked this thread until the
  // document settled, the check inside would find the flag already set.
  QTimer::singleShot(0, &preview, [&] {
    answered = true;
    EXPECT_FALSE(settled);
  });
  // Allows up to 60,000 ms, since reading this page tree can take far longer than an ordinary test
  // file.
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 60000));
  EXPECT_TRUE(answered);
  EXPECT_EQ(preview.pageCount(), 20000);
  EXPECT_EQ(indicator(preview), QStringLiteral("1 / 20000"));
  SelectablePdfView* view = preview.view();
  EXPECT_EQ(view->pageMode(), QPdfView::PageMode::SinglePage);
  const QRect first = view->pageRectInViewport(0);
  ASSERT_FALSE(first.isNull());
  // 300 x 200 pt at the screen's resolution, below the top margin.
  EXPECT_EQ(first.top(), 8);
  // With one page laid out at a time, a page that is not current has a null rectangle; after the
  // step to page 2 the roles swap.
  EXPECT_TRUE(view->pageRectInViewport(1).isNull());
  button(preview, "notesPdfNext")->click();
  ASSERT_TRUE(waitUntil([&] { return preview.currentPage() == 2; }));
  EXPECT_EQ(indicator(preview), QStringLiteral("2 / 20000"));
  // The second page takes exactly the rectangle the first one had, which is why the drag below can
  // keep using it.
  EXPECT_EQ(view->pageRectInViewport(1), first);
  EXPECT_TRUE(view->pageRectInViewport(0).isNull());
  // The page's text is selected where it is drawn.
  QWidget* viewport = view->viewport();
  const QPoint from = first.topLeft() + QPoint(1, 1);
  const QPoint to = first.bottomRight() - QPoint(1, 1);
  QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  // A move event carries no button of its own; the held left button is passed as the button state,
  // which marks the move as a drag. The selection is read without a release, so it has to follow
  // the move itself.
  QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  EXPECT_EQ(view->selectedText(), QStringLiteral("Listed page"));
}

TEST_F(NotePdfPreviewTest, MissingAndBrokenFilesShowTheirMessages) {
  const QString file = path(QStringLiteral("notes/doc.pdf"));
  writeTestPdf(file, 1);
  NotePdfPreview preview(file);
  preview.resize(600, 400);
  preview.show();
  ASSERT_TRUE(waitUntil([&] { return preview.pageCount() == 1; }));
  QFile::remove(file);
  preview.refresh();  // the next redraw
  // Checked without a wait: refresh() has to notice the missing file before it returns.
  EXPECT_EQ(visibleMessageTitle(preview), QStringLiteral("PDF 文件不存在"));

  write(QStringLiteral("notes/doc.pdf"), QStringLiteral("this is not a pdf"));
  preview.refresh();  // the file is back: read again
  // The wait accepts any title, so refresh() must already have removed the missing-file message; a
  // leftover one would end the wait at once and fail the next check.
  ASSERT_TRUE(waitUntil([&] { return !visibleMessageTitle(preview).isEmpty(); }));
  EXPECT_EQ(visibleMessageTitle(preview), QStringLiteral("无法预览 PDF"));
  bool friendly = false;
  for (const QLabel* label : preview.findChildren<QLabel*>(QStringLiteral("notesPdfMessageText"))) {
    friendly = friendly || (label->isVisible() && label->text() == QStringLiteral("文件格式无效或 PDF 已损坏。"));
  }
  EXPECT_TRUE(friendly);
  QPushButton* retry = nullptr;
  // Buttons of hidden message areas can have the same name, so the visible one is taken.
  for (QPushButton* candidate : preview.findChildren<QPushButton*>(QStringLiteral("notesPdfMessageAction"))) {
    if (candidate->isVisible()) retry = candidate;
  }
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->text(), QStringLiteral("重试"));

  writeTestPdf(file, 2);
  retry->click();
  // Two pages instead of the earlier one prove that the retry read the new file and not a
  // remembered count.
  ASSERT_TRUE(waitUntil([&] { return preview.pageCount() == 2; }));
  EXPECT_EQ(visibleMessageTitle(preview), QString());
}

TEST_F(NotePdfPreviewTest, TextCanBeSelectedByDraggingAndCopied) {
  const QString file = path(QStringLiteral("notes/text.pdf"));
  writeTestPdf(file, 2);
  NotePdfPreview preview(file);
  preview.resize(700, 600);
  preview.show();
  ASSERT_TRUE(waitUntil([&] { return preview.pageCount() == 2; }));
  SelectablePdfView* view = preview.view();

  // The page rectangle matches where QPdfView paints the page: white inside,
  // the background just left of it.
  const QRect page = view->pageRectInViewport(0);
  ASSERT_FALSE(page.isNull());
  ASSERT_TRUE(waitUntil([&] {
    const QImage shot = view->viewport()->grab().toImage();
    return shot.pixelColor(page.center().x(), page.top() + 3) == QColor(Qt::white);
  }));
  const QImage shot = view->viewport()->grab().toImage();
  // The strip beside the page exists only when the page is narrower than the viewport. The guard
  // keeps the sampled x inside the image: a left edge of 3 samples x = 1.
  if (page.left() > 2) {
    EXPECT_NE(shot.pixelColor(page.left() - 2, page.center().y()), QColor(Qt::white));
  }

  // Drag across the whole first page.
  QWidget* viewport = view->viewport();
  const QPoint from = page.topLeft() + QPoint(1, 1);
  // The end point is clamped to the visible part of the page. With a page bottom of 799 and a
  // viewport height of 500, y becomes 498.
  const QPoint to(page.right() - 1, std::min(page.bottom(), viewport->height()) - 2);
  QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
  EXPECT_TRUE(view->selectedText().contains(QStringLiteral("Hello page 1"))) << view->selectedText().toStdString();

  // Emptied first, so that text found afterwards must come from this copy.
  QApplication::clipboard()->clear();
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Hello page 1")));

  // A click without a drag clears the selection; copying then copies nothing.
  QApplication::sendEvent(viewport, &press);
  EXPECT_TRUE(view->selectedText().isEmpty());
  // With no selection, copySelection() reports false.
  EXPECT_FALSE(view->copySelection());
}

TEST_F(NotePdfPreviewTest, PaneKeepsThePreviewUntilTheEntryOrItsUpdateTimeChanges) {
  writeTestPdf(path(QStringLiteral("notes/Report.PDF")), 3);
  writeTestPdf(path(QStringLiteral("notes/other.pdf")), 1);
  NotesContentPane pane({});
  pane.resize(900, 700);
  pane.show();
  WorkspaceState state = scannedState(kNotesRootId, QStringLiteral("notes/Report.PDF"));
  pane.showState(state, NotesContentView{});
  ASSERT_EQ(pane.pageKind(), NotesContentPane::PageKind::pdfFile);
  auto* viewer = pane.pageAs<PdfFileViewer>();
  // Takes the time from the first note in the list, so the name matches as long as that entry has
  // the same update time as the one shown.
  EXPECT_EQ(viewer->preview()->objectName(),
            QStringLiteral("desktop-note-pdf-notes/Report.PDF-") + state.notes->front().updatedAt);
  // The engine's library made the preview: the one this program links.
  auto* preview = qobject_cast<NotePdfPreview*>(viewer->preview());
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(viewer->infoLine().startsWith(QStringLiteral("目录 笔记根目录 · 更新于 ")));
  ASSERT_TRUE(waitUntil([&] { return preview->pageCount() == 3; }));

  pane.showState(state, NotesContentView{});
  // Pointer equality is the point: a rebuilt viewer would lose its page and start loading again.
  EXPECT_EQ(pane.pageAs<PdfFileViewer>(), viewer);  // same identity: same preview and state
  EXPECT_EQ(preview->pageCount(), 3);

  std::vector<NoteEntry> notes = state.notes->toVector();
  for (auto& note : notes) {
    // Changes the time in a copied list, leaving the file and the original state alone, so the
    // update time by itself must cause the rebuild.
    if (note.id == QStringLiteral("notes/Report.PDF")) note.updatedAt = QStringLiteral("2030-01-01 00:00");
  }
  WorkspaceStateChanges changes;
  changes.notes = makeSharedList(notes);
  pane.showState(state.copyWith(changes), NotesContentView{});
  auto* fresh = pane.pageAs<PdfFileViewer>();
  // From here the old viewer may be gone; its pointer serves for comparison and nothing else.
  EXPECT_NE(fresh, viewer);
  EXPECT_EQ(qobject_cast<NotePdfPreview*>(fresh->preview())->pageIndicatorText(), QStringLiteral("正在读取..."));

  QFile::remove(path(QStringLiteral("notes/Report.PDF")));
  // The entry and its time equal those of the previous call, so the viewer stays, yet showing the
  // state again must still make it notice that the file has vanished.
  pane.showState(state.copyWith(changes), NotesContentView{});
  EXPECT_EQ(pane.pageAs<PdfFileViewer>(), fresh);
  EXPECT_EQ(visibleMessageTitle(*fresh), QStringLiteral("PDF 文件不存在"));
}

}  // namespace
