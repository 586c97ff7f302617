#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <optional>

class QProgressBar;

// Shown while a data root is read or configured: a centred column, 320
// wide, with a busy indicator, 16 of space and one line of text. No
// controls. The indicator is an empty track for the first kBusyAfterMs and
// moves from then on: a short read shows no animation.
//
// While it is shown, the pointer's events on its window (entering it,
// moving, pressing) reach no widget: nothing here takes them, and a
// widget the pointer was last over made the screen that replaces this one
// ask the X server where the pointer is (Qt's enter and leave events for
// a widget hidden or shown under it). Just after this screen's first frame
// that answer waited until the server had taken the frame, tens of ms of
// the UI thread before the workspace could be shown. Once the screen is
// taken out, the pointer's entry is played again to the window on the next
// event turn (when it is still inside), so the widget under it in the next
// screen gets its enter event and later moves reach it as usual.
class BootstrapLoadingScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBusyAfterMs = 500;

  explicit BootstrapLoadingScreen(QWidget* parent = nullptr);

  static const QString& text();
  // Whether the indicator moves (the wait has lasted kBusyAfterMs).
  bool isBusyShown() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QProgressBar* spinner_;
  // The window whose pointer events are held back while this is shown.
  QPointer<QWindow> watchedWindow_;
  // Where the pointer last was in the window, while held back.
  std::optional<QPointF> pointerAt_;
};
