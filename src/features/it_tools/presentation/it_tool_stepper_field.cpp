/*
 * Puts a label, a centred line edit and two stacked arrow buttons in one fixed-width row that
 * edits a session text field. The session field holds the value: the edit is bound to it, and both
 * arrows go through step(), which reads the field and writes the new text back. The result then
 * reaches the edit through the binding, so step() doesn't touch the edit.
 */
#include "features/it_tools/presentation/it_tool_stepper_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/it_tools/application/it_tool_text_field.h"
#include "features/it_tools/domain/generators/generator_tools.h"
#include "features/it_tools/presentation/it_tool_field_binding.h"

namespace {

QToolButton* arrowButton(Qt::ArrowType arrow, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setArrowType(arrow);
  button->setAutoRaise(true);
  button->setFixedSize(18, 12);
  // A click on an arrow leaves the focus where it was, for instance in the edit.
  button->setFocusPolicy(Qt::NoFocus);
  // A held arrow repeats clicked, and each repeat steps from the text the one before it wrote.
  button->setAutoRepeat(true);
  return button;
}

}  // namespace

ItToolStepperField::ItToolStepperField(ItToolTextField* field, const QString& label, Range range, int width,
                                       QWidget* parent)
    : QWidget(parent), field_(field), range_(range) {
  setObjectName(QStringLiteral("itToolStepper"));
  setFixedWidth(width);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  label_ = new QLabel(label, this);
  layout->addWidget(label_);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(field->objectName());
  edit_->setAlignment(Qt::AlignCenter);
  edit_->setMinimumWidth(0);
  layout->addWidget(edit_, 1);
  auto* arrows = new QWidget(this);
  auto* arrowLayout = new QVBoxLayout(arrows);
  arrowLayout->setContentsMargins(0, 0, 0, 0);
  arrowLayout->setSpacing(0);
  up_ = arrowButton(Qt::UpArrow, QStringLiteral("stepperUp"), arrows);
  down_ = arrowButton(Qt::DownArrow, QStringLiteral("stepperDown"), arrows);
  up_->setToolTip(QStringLiteral("加 1"));
  down_->setToolTip(QStringLiteral("减 1"));
  arrowLayout->addWidget(up_);
  arrowLayout->addWidget(down_);
  layout->addWidget(arrows);
  bindItToolField(field, edit_);
  connect(up_, &QToolButton::clicked, this, [this] { step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void ItToolStepperField::step(int delta) {
  // With a range of 1 to 5, up on "5" stays at 5.
  field_->setText(generator_fields::stepValue(field_->text(), delta, range_.fallback, range_.maximum, range_.minimum));
}
