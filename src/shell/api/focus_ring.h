#pragma once

// The theme's keyboard focus ring. When the focus reaches a control from the
// keyboard (Tab, Shift+Tab, a shortcut) a ring in the accent colour, with a
// white line inside it, is drawn around the control's edge: buttons,
// switches, tiles, rail entries; in a list, table or tree the ring marks the
// current row and follows it as the arrow keys move it. A click takes the
// ring away (the pointer shows where one is), and a focus Qt passes on
// after a click (the clicked control was hidden or disabled) shows none.
// Text fields show their focus by their own border (the style sheet), so
// they get no ring.

#include <QPointer>
#include <QWidget>

class QAbstractItemView;

class FocusRing : public QObject {
  Q_OBJECT
 public:
  // Watches the application's focus changes; once per process.
  static void install();
  // The control (or the item view's viewport) the ring is drawn on now.
  static QWidget* target();
  // The ring's frame while shown (tests read its place).
  static QWidget* frame();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit FocusRing(QObject* parent);
  void showOn(QWidget* widget);
  void hideRing();
  void place();
  void schedulePlace();

  QPointer<QWidget> target_;
  QPointer<QAbstractItemView> view_;
  QPointer<QWidget> frame_;
  bool placeScheduled_ = false;
  // The last press was the pointer's, not a key's.
  bool pointerLast_ = false;
};
