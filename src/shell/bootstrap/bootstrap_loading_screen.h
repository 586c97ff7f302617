#pragma once

#include <QWidget>

class QProgressBar;

// Shown while a data root is read or configured: a centred column, 320
// wide, with a busy indicator, 16 of space and one line of text. No
// controls. The indicator is an empty track for the first kBusyAfterMs and
// moves from then on: a short read shows no animation.
class BootstrapLoadingScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBusyAfterMs = 500;

  explicit BootstrapLoadingScreen(QWidget* parent = nullptr);

  static const QString& text();
  // Whether the indicator moves (the wait has lasted kBusyAfterMs).
  bool isBusyShown() const;

 private:
  QProgressBar* spinner_;
};
