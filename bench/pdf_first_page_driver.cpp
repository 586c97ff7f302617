// The first page of a PDF on screen in the notes PDF preview, for
// bench/pdf_first_page.sh. Every mode builds a fresh NotePdfPreview of FILE,
// shows it, and times from the preview's construction until page 1 is
// painted with its content; it prints milliseconds, one line per preview.
// Before that, as in a running session, the program's theme is applied and
// a window of ordinary widgets (text, tool buttons with their icons, a busy
// bar) has been shown and painted: only the PDF side starts cold.
//   cold FILE       the first preview of a fresh process: nothing of the
//                   PDF engine started yet
//   warm FILE N     N previews after a first one in the same process
//   engine FILE N   the bare engine, warm: load FILE and render page 1 at
//                   96 dpi, N times after a first one (what pdftoppm does,
//                   without its process start and file write)
//   write FILE      writes the 100-page test document

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "features/notes/presentation/pdf_engine/note_pdf_preview.h"
#include "shell/api/app_theme.h"

namespace {

void writeBenchPdf(const QString& path, int pages) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter painter(&writer);
  QFont font = painter.font();
  font.setPointSize(10);
  painter.setFont(font);
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) writer.newPage();
    painter.setPen(Qt::black);
    painter.drawText(QPointF(40, 50), QStringLiteral("Page %1 of %2").arg(page).arg(pages));
    for (int line = 0; line < 50; ++line) {
      painter.drawText(QPointF(40, 80 + line * 14),
                       QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog 0123456789").arg(line));
    }
    painter.setPen(QPen(Qt::darkBlue, 2));
    painter.drawRect(QRectF(30, 30, 535, 780));
  }
}

// The session's ordinary widgets, shown and painted once.
void showSessionWidgets() {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  for (const auto icon : {QStyle::SP_ArrowLeft, QStyle::SP_ArrowRight, QStyle::SP_BrowserReload,
                          QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogListView, QStyle::SP_FileIcon}) {
    auto* button = new QToolButton(&window);
    button->setIcon(window.style()->standardIcon(icon));
    layout->addWidget(button);
  }
  auto* label = new QLabel(QStringLiteral("笔记 · Notes 1 / 3"), &window);
  label->setStyleSheet(QStringLiteral("color: gray; font-size: 11px;"));
  layout->addWidget(label);
  auto* busy = new QProgressBar(&window);
  busy->setRange(0, 0);
  layout->addWidget(busy);
  window.resize(900, 100);
  window.show();
  window.repaint();
  QCoreApplication::processEvents();
}

// Milliseconds from the preview's construction to page 1 painted; -1 after 10 s.
double showFirstPage(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  auto preview = std::make_unique<NotePdfPreview>(path);
  preview->resize(900, 700);
  preview->show();
  QEventLoop loop;
  bool shown = false;
  QObject::connect(preview.get(), &NotePdfPreview::documentSettled, &loop, [&] {
    if (!preview->view()) return;
    QObject::connect(preview->view(), &SelectablePdfView::firstPageShown, &loop, [&] {
      shown = true;
      loop.quit();
    });
  });
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  return shown ? timer.nsecsElapsed() / 1e6 : -1;
}

double renderWithEngine(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  QPdfDocument document;
  if (document.load(path) != QPdfDocument::Error::None) return -1;
  const QImage page = document.render(0, (document.pagePointSize(0) * 96.0 / 72.0).toSize());
  return page.isNull() ? -1 : timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s cold|warm|engine|write FILE [N]\n", argv[0]);
    return 2;
  }
  applyAppTheme(app);
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString path = QString::fromLocal8Bit(argv[2]);
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  if (mode == QStringLiteral("write")) {
    writeBenchPdf(path, 100);
    return 0;
  }
  showSessionWidgets();
  if (mode == QStringLiteral("engine")) {
    renderWithEngine(path);
    for (int i = 0; i < runs; ++i) std::printf("%.2f\n", renderWithEngine(path));
    return 0;
  }
  if (mode == QStringLiteral("warm")) showFirstPage(path);
  const int count = mode == QStringLiteral("warm") ? runs : 1;
  for (int i = 0; i < count; ++i) {
    const double ms = showFirstPage(path);
    if (ms < 0) {
      std::fprintf(stderr, "page 1 was not shown\n");
      return 1;
    }
    std::printf("%.2f\n", ms);
  }
  return 0;
}
