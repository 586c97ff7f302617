#include "shell/api/dialog_submit_on_enter.h"

#include <QApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMetaObject>

DialogSubmitOnEnter::DialogSubmitOnEnter(QDialog* dialog, std::function<void()> submit, QWidget* field)
    : QObject(dialog), dialog_(dialog), submit_(std::move(submit)), field_(field) {
  // Key events go to the focused widget first, so the filter sits on the
  // application and picks out the events of widgets inside the dialog.
  qApp->installEventFilter(this);
}

DialogSubmitOnEnter::~DialogSubmitOnEnter() {
  if (qApp) qApp->removeEventFilter(this);
}

void DialogSubmitOnEnter::setField(QWidget* field) {
  if (field == field_) return;
  field_ = field;
  composing_ = false;
  resetPending_ = false;
  ++generation_;
}

bool DialogSubmitOnEnter::isInsideDialog(const QWidget* widget) const {
  if (!dialog_ || !widget) return false;
  // isAncestorOf stays within one window: a message box opened from the
  // dialog is not part of it.
  return widget == dialog_ || dialog_->isAncestorOf(widget);
}

bool DialogSubmitOnEnter::isPlainEnter(const QEvent* event) {
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  const Qt::KeyboardModifiers held =
      key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return held == Qt::NoModifier;
}

void DialogSubmitOnEnter::trackInputMethod(bool preeditActive) {
  if (preeditActive) {
    composing_ = true;
    resetPending_ = false;
    ++generation_;
    return;
  }
  if (!composing_ || resetPending_) return;
  resetPending_ = true;
  const quint64 generation = generation_;
  // Posted behind every event already queued: an Enter that arrives in the
  // same turn as the commit still sees the composition.
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (generation != generation_) return;
        composing_ = false;
        resetPending_ = false;
      },
      Qt::QueuedConnection);
}

bool DialogSubmitOnEnter::textInputHasFocus(QWidget* receiver) const {
  if (field_) return true;
  QWidget* focus = QApplication::focusWidget();
  if (!isInsideDialog(focus)) focus = receiver;
  if (!isInsideDialog(focus)) return false;
  return focus->testAttribute(Qt::WA_InputMethodEnabled) && focus->inputMethodQuery(Qt::ImEnabled).toBool();
}

bool DialogSubmitOnEnter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::InputMethod) return false;
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (!isInsideDialog(widget)) return false;

  if (type == QEvent::InputMethod) {
    if (field_ && widget != field_) return false;
    const auto* ime = static_cast<QInputMethodEvent*>(event);
    trackInputMethod(!ime->preeditString().isEmpty());
    return false;
  }
  if (!isPlainEnter(event)) return false;
  if (type == QEvent::ShortcutOverride) {
    // Claim the key so no shortcut of the window takes it first.
    event->accept();
    return true;
  }
  if (textInputHasFocus(widget) && !composing_ && submit_) {
    // The action may close and delete the dialog: keep nothing of `this`
    // in use afterwards.
    const std::function<void()> submit = submit_;
    submit();
  }
  return true;
}
