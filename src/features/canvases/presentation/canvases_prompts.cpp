/*
 * Asks for a name or a yes/no answer through a dialog that the shell shows, then hands the answer
 * to the caller's callback. A builder lambda makes the dialog on the parent the shell supplies,
 * and the result code that comes back decides the answer. The callback runs once, after the
 * showing call has returned, so it may open something else.
 */
#include "features/canvases/presentation/canvases_prompts.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/api/dialog_frame.h"
#include "shell/api/dialog_submit_on_enter.h"
#include "shell/api/shell_context.h"

void DesktopCanvasesPrompts::askText(ShellContext& shell, QWidget* context, const CanvasTextDialog& dialogText,
                                     std::function<void(std::optional<QString>)> done) {
  // Lives outside the builder because the submit handler writes to it by reference and it is read
  // after the dialog has finished.
  QString entered;
  const int result = shell.showDialogWithManagedTextControllers(context, [&](QWidget* parent) -> QDialog* {
    auto [dialog, layout] = dialog_frame::open(parent, dialogText.title);
    // The shell deletes the dialog itself once it closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* label = new QLabel(dialogText.label, dialog);
    auto* field = new QLineEdit(dialogText.initialText, dialog);
    field->setObjectName(QStringLiteral("canvasDialogField"));
    field->selectAll();
    layout->addWidget(label);
    layout->addWidget(field);
    auto [cancel, confirm] = dialog_frame::addButtonRow(dialog, layout, dialogText.confirmText);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Only a non-blank name closes the dialog.
    auto submit = [dialog, field, &entered] {
      // For example, "  Plan " is stored as "Plan", while "   " trims to nothing and leaves the
      // dialog open.
      const QString text = field->text().trimmed();
      if (text.isEmpty()) return;
      entered = text;
      dialog->accept();
    };
    QObject::connect(confirm, &QPushButton::clicked, dialog, submit);
    // Shares the button's handler, so this route refuses blank text too.
    new DialogSubmitOnEnter(dialog, submit, field);
    field->setFocus();
    return dialog;
  });
  // Cancelling rejects without touching the text, so it ends in nullopt rather than an empty
  // string.
  if (result == QDialog::Accepted && !entered.isEmpty()) {
    done(entered);
  } else {
    done(std::nullopt);
  }
}

void DesktopCanvasesPrompts::confirm(ShellContext& shell, QWidget* context, const CanvasConfirmDialog& dialogText,
                                     std::function<void(bool)> done) {
  const int result = shell.showDialogWithManagedTextControllers(context, [&](QWidget* parent) -> QDialog* {
    auto [dialog, layout] = dialog_frame::open(parent, dialogText.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* text = new QLabel(dialogText.text, dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto [cancel, confirm] = dialog_frame::addButtonRow(dialog, layout, QStringLiteral("删除"), dialog_frame::kDangerFill);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
  });
  // Anything but an explicit accept counts as no, so dismissing the dialog cannot confirm a
  // deletion.
  done(result == QDialog::Accepted);
}
