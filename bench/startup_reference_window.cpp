// The reference for the start-up benchmark: the smallest Qt Widgets program
// that opens a window of the main window's size.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("OrvelleReference"));
  window.setGeometry(10, 10, 1280, 720);
  window.show();
  return app.exec();
}
