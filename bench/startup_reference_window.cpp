// The reference for the start-up benchmark: the smallest Qt Widgets program
// that opens a window of the main window's size. It marks its start the way
// the program does, through the same two environment variables:
//   OMBRIX_STARTUP_READY_FILE   the first painted frame (the time written
//                               by a zero-delay shot after the first paint)
//   OMBRIX_SETTLED_SCREEN_FILE  painted and the UI thread quiet, by the
//                               program's own rule (UiSettleWatch): the
//                               moment it went quiet, in microseconds
// It links no application library (the watch is header-only).
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include "core/diagnostics/ui_settle_watch.h"

namespace {

void writeFile(const QString& file, const QByteArray& text) {
  const QString temporary = file + QStringLiteral(".tmp");
  QFile out(temporary);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  out.write(text);
  out.close();
  QFile::remove(file);
  QFile::rename(temporary, file);
}

class FramePainted final : public QObject {
 public:
  FramePainted(QWidget* window, QString readyFile) : QObject(window), window_(window), readyFile_(std::move(readyFile)) {
    window->installEventFilter(this);
  }
  bool painted() const { return painted_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      if (!readyFile_.isEmpty()) {
        const QString file = readyFile_;
        QTimer::singleShot(0, [file] { writeFile(file, QByteArray::number(QDateTime::currentMSecsSinceEpoch())); });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* window_;
  QString readyFile_;
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("OrvelleReference"));
  window.setGeometry(10, 10, 1280, 720);
  auto* frame = new FramePainted(&window, qEnvironmentVariable("OMBRIX_STARTUP_READY_FILE"));
  const QString settledFile = qEnvironmentVariable("OMBRIX_SETTLED_SCREEN_FILE");
  if (!settledFile.isEmpty()) {
    new UiSettleWatch([frame] { return frame->painted(); },
                      [settledFile](UiSettleWatch::Clock::time_point at) {
                        writeFile(settledFile, QByteArray::number(static_cast<qint64>(UiSettleWatch::epochMicros(at))));
                      },
                      UiSettleWatch::kDefaultQuiet, &window);
  }
  window.show();
  return app.exec();
}
