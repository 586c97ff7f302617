#include "shell/api/choice_box.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {}

void ChoiceBox::showPopup() {
  // The list's frame is the view's parent; a style change makes it take its
  // margins from the box as it is now.
  if (QWidget* frame = view()->parentWidget()) {
    QEvent restyled(QEvent::StyleChange);
    QCoreApplication::sendEvent(frame, &restyled);
  }
  QComboBox::showPopup();
}
