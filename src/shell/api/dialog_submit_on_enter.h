#pragma once

// Lets the plain Enter key submit a dialog. While attached, a plain Enter or
// keypad Enter (no Shift, Ctrl, Alt or Meta; auto-repeats included) pressed
// anywhere inside the dialog is taken by this object, whether or not it
// submits. It runs the submit action once per key press when a text input
// has focus and no input-method composition is active. A composition counts
// as active from the first pre-edit text until the event-loop turn after the
// one in which it ended, so the Enter that commits a candidate (and an Enter
// delivered in the same turn) does not submit.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QDialog;

class DialogSubmitOnEnter : public QObject {
  Q_OBJECT
 public:
  // Attaches to `dialog` (and is deleted with it). `field`, when given, is the
  // dialog's main text field: a text input then always counts as focused.
  DialogSubmitOnEnter(QDialog* dialog, std::function<void()> submit, QWidget* field = nullptr);
  ~DialogSubmitOnEnter() override;

  // Replaces the main text field; clears the composition state first.
  void setField(QWidget* field);
  QWidget* field() const { return field_; }

  // A composition was seen and its end has not yet been followed by a new
  // event-loop turn.
  bool composing() const { return composing_; }
  // The clearing of `composing` is scheduled for the next turn.
  bool resetPending() const { return resetPending_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isInsideDialog(const QWidget* widget) const;
  void trackInputMethod(bool preeditActive);
  bool textInputHasFocus(QWidget* receiver) const;
  static bool isPlainEnter(const QEvent* event);

  QPointer<QDialog> dialog_;
  std::function<void()> submit_;
  QPointer<QWidget> field_;
  bool composing_ = false;
  bool resetPending_ = false;
  // Bumped when the state is cleared, so a stale scheduled reset does nothing.
  quint64 generation_ = 0;
};
