/*
 * Asks the user through blocking dialogs and popup menus and returns each answer by value, with an
 * empty optional or false standing for a dismissal. The four dialogs that collect passwords or
 * records share one template: it gives the shell a factory and copies the answer out at the moment
 * of acceptance, because the shell, not this code, deletes the dialog. The confirmation and the
 * menu own their widgets and run them directly. Control returns to the caller after a nested event
 * loop, so a caller has to check again whatever may have changed meanwhile.
 */
#include "features/passwords/presentation/passwords_prompts.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/api/dialog_frame.h"
#include "shell/api/shell_context.h"

namespace {

// Runs a dialog of type D through the shell's managed dialog and reads its
// answer before the shell deletes it.
template <class D, class Read>
auto runManaged(ShellContext& shell, QWidget* context, std::function<D*(QWidget*)> make, Read read)
    -> std::optional<decltype(read(std::declval<D&>()))> {
  // Guarded pointer: it turns null once the dialog is deleted, so neither lambda below is left
  // with a dangling one.
  QPointer<D> dialog;
  std::optional<decltype(read(std::declval<D&>()))> answer;
  const int code = shell.showDialogWithManagedTextControllers(context, [&](QWidget* parent) -> QDialog* {
    dialog = make(parent);
    // The answer is read while the dialog still exists.
    QObject::connect(dialog, &QDialog::accepted, dialog, [&answer, &dialog, read] {
      if (dialog) answer = read(*dialog);
    });
    return dialog;
  });
  // Closing or rejecting the dialog gives a code other than Accepted, which is reported as no
  // answer.
  if (code != QDialog::Accepted) return std::nullopt;
  return answer;
}

}  // namespace

std::optional<QString> DesktopPasswordsPrompts::askPassword(QWidget* context, const QString& title,
                                                            const QString& fieldLabel, const QString& confirmLabel) {
  return runManaged<SinglePasswordDialog>(
      shell_, context,
      [&](QWidget* parent) { return new SinglePasswordDialog(title, fieldLabel, confirmLabel, parent); },
      [](SinglePasswordDialog& d) { return d.password(); });
}

std::optional<QString> DesktopPasswordsPrompts::askNewMasterPassword(QWidget* context) {
  return runManaged<MasterPasswordSetupDialog>(
      shell_, context, [](QWidget* parent) { return new MasterPasswordSetupDialog(parent); },
      [](MasterPasswordSetupDialog& d) { return d.password(); });
}

std::optional<PasswordVaultEditorResult> DesktopPasswordsPrompts::editVault(QWidget* context,
                                                                            const std::optional<PasswordVault>& initial) {
  return runManaged<PasswordVaultDialog>(
      shell_, context, [&](QWidget* parent) { return new PasswordVaultDialog(initial, parent); },
      [](PasswordVaultDialog& d) { return d.editorResult(); });
}

std::optional<PasswordEntryEditorResult> DesktopPasswordsPrompts::editEntry(QWidget* context, const QString& vaultId,
                                                                            const std::vector<PasswordVault>& vaults,
                                                                            const std::optional<PasswordEntry>& initial) {
  return runManaged<PasswordEntryDialog>(
      shell_, context, [&](QWidget* parent) { return new PasswordEntryDialog(vaultId, vaults, initial, parent); },
      [](PasswordEntryDialog& d) { return d.editorResult(); });
}

bool DesktopPasswordsPrompts::confirm(QWidget* context, const QString& title, const QString& text,
                                      const QString& confirmLabel) {
  // Without a context the dialog goes over the window that holds the shell's own widget.
  QWidget* parent = context ? context->window() : shell_.widget()->window();
  auto [dialog, layout] = dialog_frame::open(parent, title);
  // Deleted here, not on close: the answer is read after exec returns.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setMinimumWidth(380);
  auto* body = new QLabel(text, dialog);
  body->setWordWrap(true);
  layout->addWidget(body);
  auto [cancel, ok] = dialog_frame::addButtonRow(dialog, layout, confirmLabel, dialog_frame::kDangerFill);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  const bool confirmed = dialog->exec() == QDialog::Accepted;
  // Closing does not delete the dialog, since delete-on-close is off, so without this line it
  // would outlive the call.
  delete dialog;
  return confirmed;
}

std::optional<QString> DesktopPasswordsPrompts::chooseMenu(QWidget* anchor, const QPoint& globalPos,
                                                           const std::vector<PasswordsMenuEntry>& entries) {
  QMenu menu(anchor);
  // The label is what the user sees, while the value travels as the action's data: picking an
  // entry labelled "编辑" with the value "edit" returns "edit".
  for (const PasswordsMenuEntry& entry : entries) menu.addAction(entry.label)->setData(entry.value);
  QAction* chosen = menu.exec(globalPos);
  // exec gives a null action when the menu is closed without a choice.
  if (!chosen) return std::nullopt;
  return chosen->data().toString();
}
