#include "features/notes/presentation/notes_image_zoom_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>
#include <limits>
#include <memory>

#include "support/test_support.h"

namespace {

using testing_support::TempDir;

// A window whose client area is 848 x 648, so the dialog inside is 800 x 600.
class NotesImageZoomDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.setGeometry(100, 80, 848, 648);
    window_.show();
    anchor_ = new QWidget(&window_);
    anchor_->setGeometry(10, 10, 100, 100);
    QDir().mkpath(dir_.file("n.note.assets"));
  }

  // Writes a PNG of one colour below the note's asset folder; returns the
  // path as the note stores it.
  QString writePng(const QString& name, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(dir_.file(QStringLiteral("n.note.assets/") + name), "PNG"));
    return QStringLiteral("n.note.assets\\") + name;
  }

  std::unique_ptr<NotesImageZoomDialog> dialogFor(const QString& path) {
    auto dialog = std::make_unique<NotesImageZoomDialog>(path, dir_.path(), &window_);
    dialog->show();
    return dialog;
  }

  static QImage render(QWidget& widget) {
    QImage target(widget.size(), QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    widget.render(&target);
    return target;
  }

  static void mouse(QWidget* widget, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  static void click(QWidget* widget, QPointF pos) {
    mouse(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, pos, Qt::NoButton);
  }
  static void drag(QWidget* widget, QPointF from, QPointF to) {
    mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(widget, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  static void wheel(QWidget* widget, QPointF pos, int angleDelta) {
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, angleDelta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
  }

  static void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.01) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), 0.01) << "y";
    EXPECT_NEAR(actual.width(), expected.width(), 0.01) << "width";
    EXPECT_NEAR(actual.height(), expected.height(), 0.01) << "height";
  }

  TempDir dir_;
  QWidget window_;
  QWidget* anchor_ = nullptr;
};

// The dialog opened from a widget covers that widget's window 24 px inside
// every edge, frameless and modal, and follows the window when it resizes.
TEST_F(NotesImageZoomDialogTest, CoversTheWindowTwentyFourPixelsInside) {
  const QString path = writePng("a.png", QSize(40, 30), Qt::red);
  QPointer<NotesImageZoomDialog> dialog = NotesImageZoomDialog::showZoomedImage(anchor_, path, dir_.path());
  ASSERT_TRUE(dialog);
  const QPoint origin = window_.mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(dialog->geometry(), QRect(origin + QPoint(24, 24), QSize(800, 600)));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->isModal());
  EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(dialog->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(dialog->parentWidget(), &window_);

  window_.resize(1000, 500);
  EXPECT_EQ(dialog->geometry(), QRect(window_.mapToGlobal(QPoint(0, 0)) + QPoint(24, 24), QSize(952, 452)));
  dialog->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(dialog) << "the dialog deletes itself when closed";
}

// Fitting keeps the aspect ratio and centres the image: a wide image fills
// the width, a tall one the height; a small one is enlarged to fit.
TEST_F(NotesImageZoomDialogTest, FitsWideAndTallImages) {
  const QRectF area(0, 0, 800, 600);
  struct Case {
    QSizeF image;
    QRectF fitted;
  };
  const std::vector<Case> cases = {
      {{400, 100}, {0, 200, 800, 200}},  {{100, 400}, {325, 0, 150, 600}}, {{1600, 1200}, {0, 0, 800, 600}},
      {{50, 50}, {100, 0, 600, 600}},    {{0, 10}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image.width() << "x" << c.image.height());
    expectRect(NotesImageZoomDialog::fitRect(c.image, area), c.fitted);
  }

  // Real files in a real dialog.
  auto wide = dialogFor(writePng("wide.png", QSize(1000, 250), Qt::blue));
  ASSERT_EQ(wide->size(), QSize(800, 600));
  EXPECT_EQ(wide->state(), NotesImageZoomDialog::State::shown);
  expectRect(wide->fittedImageRect(), QRectF(0, 200, 800, 200));
  expectRect(wide->imageRect(), wide->fittedImageRect());
  EXPECT_EQ(wide->zoomFactor(), 1);

  auto tall = dialogFor(writePng("tall.png", QSize(300, 1200), Qt::blue));
  expectRect(tall->fittedImageRect(), QRectF(325, 0, 150, 600));

  // A picture larger than the cap is read scaled down, aspect kept; the fit
  // is the same.
  EXPECT_EQ(NotesImageZoomDialog::readImage(dir_.file("n.note.assets/tall.png"), 600).size(), QSize(150, 600));
  EXPECT_EQ(NotesImageZoomDialog::readImage(dir_.file("n.note.assets/tall.png")).size(), QSize(300, 1200));
}

// Each wheel notch multiplies the zoom by 1.25, never beyond 0.5 .. 6.
TEST_F(NotesImageZoomDialogTest, WheelZoomIsClamped) {
  struct Case {
    qreal zoom;
    int delta;
    qreal expected;
  };
  const std::vector<Case> cases = {
      {1, 120, 1.25},  {1, -120, 0.8},  {1, 240, 1.5625}, {1, 60, std::sqrt(1.25)}, {5, 120, 6},
      {6, 120, 6},     {0.6, -120, 0.5}, {0.5, -120, 0.5}, {1, 12000, 6},            {1, -12000, 0.5},
      {1, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(NotesImageZoomDialog::zoomAfterWheel(c.zoom, c.delta), c.expected, 1e-9)
        << c.zoom << " by " << c.delta;
  }
  EXPECT_EQ(NotesImageZoomDialog::clampZoom(100), 6);
  EXPECT_EQ(NotesImageZoomDialog::clampZoom(0), 0.5);
  EXPECT_EQ(NotesImageZoomDialog::clampZoom(std::numeric_limits<qreal>::quiet_NaN()), 1);

  // Real wheel events: the zoom stops at the limits, whatever the turns.
  auto dialog = dialogFor(writePng("z.png", QSize(800, 600), Qt::green));
  for (int i = 0; i < 30; ++i) wheel(dialog.get(), QPointF(400, 300), 120);
  EXPECT_EQ(dialog->zoomFactor(), 6);
  expectRect(dialog->imageRect(), QRectF(-2000, -1500, 4800, 3600));
  for (int i = 0; i < 30; ++i) wheel(dialog.get(), QPointF(400, 300), -120);
  EXPECT_EQ(dialog->zoomFactor(), 0.5);
  expectRect(dialog->imageRect(), QRectF(200, 150, 400, 300));

  // The keys step the same way around the centre; 0 returns to the fit.
  QTest::keyClick(dialog.get(), Qt::Key_Plus);
  EXPECT_NEAR(dialog->zoomFactor(), 0.625, 1e-9);
  QTest::keyClick(dialog.get(), Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_NEAR(dialog->zoomFactor(), 0.78125, 1e-9);
  QTest::keyClick(dialog.get(), Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_NEAR(dialog->zoomFactor(), 0.625, 1e-9);
  QTest::keyClick(dialog.get(), Qt::Key_0);
  EXPECT_EQ(dialog->zoomFactor(), 1);
  expectRect(dialog->imageRect(), dialog->fittedImageRect());
}

// The wheel zooms around the pointer: the image point under it stays put.
TEST_F(NotesImageZoomDialogTest, WheelZoomKeepsThePointUnderThePointer) {
  auto dialog = dialogFor(writePng("p.png", QSize(800, 600), Qt::green));
  wheel(dialog.get(), QPointF(200, 150), 120);
  EXPECT_NEAR(dialog->zoomFactor(), 1.25, 1e-9);
  expectRect(dialog->imageRect(), QRectF(-50, -37.5, 1000, 750));
  wheel(dialog.get(), QPointF(200, 150), 120);
  // The image pixel (200, 150) is still under the pointer.
  const QRectF rect = dialog->imageRect();
  EXPECT_NEAR(rect.left() + 200 * rect.width() / 800, 200, 0.01);
  EXPECT_NEAR(rect.top() + 150 * rect.height() / 600, 150, 0.01);
}

// A drag pans the image; it cannot be dragged so far that an empty edge
// shows, and the drag does not close the dialog.
TEST_F(NotesImageZoomDialogTest, DragPansTheImage) {
  auto dialog = dialogFor(writePng("pan.png", QSize(800, 600), Qt::green));
  QTest::keyClick(dialog.get(), Qt::Key_0);
  dialog->zoomTo(2, QPointF(400, 300));
  expectRect(dialog->imageRect(), QRectF(-400, -300, 1600, 1200));

  drag(dialog.get(), QPointF(400, 300), QPointF(450, 280));
  expectRect(dialog->imageRect(), QRectF(-350, -320, 1600, 1200));

  drag(dialog.get(), QPointF(100, 100), QPointF(3000, 3000));
  expectRect(dialog->imageRect(), QRectF(0, 0, 1600, 1200));
  EXPECT_TRUE(dialog->isVisible());

  // Smaller than the dialog, the image stays inside it.
  dialog->zoomTo(0.5, QPointF(400, 300));
  drag(dialog.get(), QPointF(400, 300), QPointF(-1000, 300));
  expectRect(dialog->imageRect(), QRectF(0, 225, 400, 300));
  EXPECT_TRUE(dialog->isVisible()) << "a drag that ends beside the image is no click";
}

// A missing or unreadable local file shows the path as stored, in white;
// a web image waits for the caller's image.
TEST_F(NotesImageZoomDialogTest, MissingFileShowsTheStoredPath) {
  const QString gone = QStringLiteral("n.note.assets\\gone.png");
  auto missing = dialogFor(gone);
  EXPECT_TRUE(missing->missingTextShown());
  EXPECT_EQ(missing->path(), gone);
  EXPECT_TRUE(missing->fittedImageRect().isEmpty());
  // Zooming and panning nothing changes nothing.
  wheel(missing.get(), QPointF(400, 300), 120);
  EXPECT_EQ(missing->zoomFactor(), 1);
  const QImage shot = render(*missing);
  int white = 0;
  for (int y = 250; y < 350; ++y) {
    for (int x = 100; x < 700; ++x) white += qRed(shot.pixel(x, y)) > 200 ? 1 : 0;
  }
  EXPECT_GT(white, 20) << "the path is drawn in white in the centre";

  testing_support::writeBytes(dir_.file("n.note.assets/broken.png"), "not a picture");
  EXPECT_TRUE(dialogFor(QStringLiteral("n.note.assets\\broken.png"))->missingTextShown());
  EXPECT_TRUE(dialogFor(QStringLiteral("n.note.assets"))->missingTextShown()) << "a folder is no image";

  // Absolute and file: paths are read as they are.
  const QString absolute = dir_.file("n.note.assets/abs.png");
  writePng("abs.png", QSize(20, 10), Qt::red);
  EXPECT_EQ(dialogFor(absolute)->state(), NotesImageZoomDialog::State::shown);
  EXPECT_EQ(dialogFor(QUrl::fromLocalFile(absolute).toString())->state(), NotesImageZoomDialog::State::shown);

  // Web images: nothing yet is "loading", not "missing"; an image from the
  // loader or delivered later is shown; a failed one shows the address.
  const QString web = QStringLiteral("https://example.invalid/p.png");
  auto waiting = dialogFor(web);
  EXPECT_EQ(waiting->state(), NotesImageZoomDialog::State::loading);
  EXPECT_FALSE(waiting->missingTextShown());
  QImage arrived(200, 100, QImage::Format_RGB32);
  arrived.fill(Qt::red);
  waiting->setImage(arrived);
  EXPECT_EQ(waiting->state(), NotesImageZoomDialog::State::shown);
  expectRect(waiting->fittedImageRect(), QRectF(0, 100, 800, 400));
  waiting->setImage(QImage());
  EXPECT_TRUE(waiting->missingTextShown());

  int asked = 0;
  NotesImageZoomDialog loaded(web, dir_.path(), &window_, [&] {
    ++asked;
    return arrived;
  });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(loaded.state(), NotesImageZoomDialog::State::shown);
  QPointer<NotesImageZoomDialog> given = NotesImageZoomDialog::showZoomedImage(anchor_, web, dir_.path(), arrived);
  EXPECT_EQ(given->state(), NotesImageZoomDialog::State::shown);
  given->close();
  // A loader is never asked for a local file.
  NotesImageZoomDialog local(gone, dir_.path(), &window_, [&] {
    ++asked;
    return arrived;
  });
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(local.missingTextShown());
}

// The close icon sits 8 px from the top and right edges; it, Escape and a
// click beside the image close the dialog, a click on the image does not.
TEST_F(NotesImageZoomDialogTest, CloseButtonEscapeAndOutsideClickClose) {
  const QString path = writePng("c.png", QSize(100, 200), Qt::red);  // fitted to x 250..550
  {
    QPointer<NotesImageZoomDialog> dialog = NotesImageZoomDialog::showZoomedImage(anchor_, path, dir_.path());
    QAbstractButton* close = dialog->closeButton();
    EXPECT_EQ(close->geometry().top(), 8);
    EXPECT_EQ(dialog->width() - 1 - close->geometry().right(), 8);
    EXPECT_TRUE(close->isVisible());
    EXPECT_TRUE(close->text().isEmpty());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog ? dialog->result() : QDialog::Rejected, QDialog::Rejected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
  }
  {
    auto dialog = dialogFor(path);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
  }
  {
    auto dialog = dialogFor(path);
    click(dialog.get(), QPointF(400, 300));
    EXPECT_TRUE(dialog->isVisible()) << "a click on the image keeps it open";
    click(dialog.get(), QPointF(100, 300));
    EXPECT_FALSE(dialog->isVisible());
  }
}

// Rendered: the image's own pixels where it lies, the 92 % black elsewhere,
// and the white × in the top right corner.
TEST_F(NotesImageZoomDialogTest, RendersImageOnTranslucentBlack) {
  auto dialog = dialogFor(writePng("r.png", QSize(100, 200), QColor(255, 0, 0)));
  const QImage shot = render(*dialog);
  ASSERT_EQ(shot.size(), QSize(800, 600));
  const QRgb inside = shot.pixel(400, 300);
  EXPECT_EQ(qRed(inside), 255);
  EXPECT_EQ(qGreen(inside), 0);
  EXPECT_EQ(qAlpha(inside), 255);
  for (const QPoint at : {QPoint(100, 300), QPoint(700, 500), QPoint(2, 2)}) {
    const QRgb outside = shot.pixel(at);
    EXPECT_EQ(qAlpha(outside), NotesImageZoomDialog::kBackgroundAlpha) << at.x() << "," << at.y();
    EXPECT_EQ(qRed(outside) + qGreen(outside) + qBlue(outside), 0);
  }
  const QPoint closeCentre = dialog->closeButton()->geometry().center();
  EXPECT_GT(qRed(shot.pixel(closeCentre)), 200);
  EXPECT_GT(qBlue(shot.pixel(closeCentre)), 200);

  // Zoomed in, the image covers the whole dialog.
  dialog->zoomTo(6, QPointF(400, 300));
  const QImage zoomed = render(*dialog);
  EXPECT_EQ(qRed(zoomed.pixel(100, 300)), 255);
  EXPECT_EQ(qAlpha(zoomed.pixel(100, 300)), 255);
}

}  // namespace
