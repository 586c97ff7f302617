#pragma once

#include <QWidget>

// Shown while a data root is read or configured: a centred column, 320
// wide, with a busy indicator, 16 of space and one line of text. No
// controls.
class BootstrapLoadingScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BootstrapLoadingScreen(QWidget* parent = nullptr);

  static const QString& text();
};
