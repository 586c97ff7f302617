/*
 * Shows the resource menus and small dialogs without blocking: a call builds the widget, opens it
 * and returns, and the answer reaches the done callback later from the event loop. The build
 * functions wire a dialog completely but leave it closed; confirm and askNamespaceName only add
 * the open() call. Each dialog answers from its finished signal, so its buttons and Escape end in
 * one place.
 */
#include "features/resources/presentation/resource_prompts.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "shell/api/dialog_frame.h"
#include "shell/api/dialog_submit_on_enter.h"

void DesktopResourcePrompts::chooseMenu(QWidget* anchor, const std::vector<ResourceMenuEntry>& entries,
                                        const QPoint& globalPos, std::function<void(std::optional<QString>)> done) {
  auto* menu = new QMenu(anchor);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto chosen = std::make_shared<std::optional<QString>>();
  for (const ResourceMenuEntry& entry : entries) {
    if (entry.isDivider()) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(entry.label);
    if (entry.checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    // Copied because the menu is still open after this call returns, when the caller's entries may
    // be gone. The shared chosen slot stays empty unless an action fires, which is how a dismissed
    // menu reports none.
    const QString value = entry.value;
    QObject::connect(action, &QAction::triggered, menu, [chosen, value] { *chosen = value; });
  }
  // aboutToHide comes before the triggered action; answer on the next turn.
  QObject::connect(menu, &QMenu::aboutToHide, menu, [chosen, done] {
    // The timer's lambda holds its own copies of chosen and done and names no receiver, so the
    // answer still arrives after the menu has deleted itself.
    QTimer::singleShot(0, [chosen, done] { done(*chosen); });
  });
  menu->popup(globalPos);
}

QDialog* DesktopResourcePrompts::buildConfirmDialog(QWidget* parent, const QString& title, const QString& message,
                                                    std::function<void(bool)> done) {
  auto [dialog, layout] = dialog_frame::open(parent, title);
  dialog->setObjectName(QStringLiteral("resourceConfirmDialog"));
  auto* text = new QLabel(message, dialog);
  text->setObjectName(QStringLiteral("resourceConfirmMessage"));
  text->setWordWrap(true);
  text->setMinimumWidth(320);
  layout->addWidget(text);
  auto [cancel, ok] = dialog_frame::addButtonRow(dialog, layout, QStringLiteral("确认删除"), dialog_frame::kDangerFill);
  ok->setObjectName(QStringLiteral("resourceConfirmYes"));
  cancel->setObjectName(QStringLiteral("resourceConfirmNo"));
  // Neither button takes a plain Enter: the dialog has no text field, so
  // Enter answers nothing (the submit wrapper swallows it).
  cancel->setAutoDefault(false);
  ok->setAutoDefault(false);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  new DialogSubmitOnEnter(dialog, [dialog] { dialog->accept(); });
  QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) { done(result == QDialog::Accepted); });
  return dialog;
}

void DesktopResourcePrompts::confirm(QWidget* parent, const QString& title, const QString& message,
                                     std::function<void(bool)> done) {
  buildConfirmDialog(parent, title, message, std::move(done))->open();
}

QDialog* DesktopResourcePrompts::buildNamespaceNameDialog(QWidget* parent, const QString& current,
                                                          std::function<void(std::optional<QString>)> done) {
  auto [dialog, layout] = dialog_frame::open(parent, QStringLiteral("重命名命名空间"));
  dialog->setObjectName(QStringLiteral("resourceNamespaceRenameDialog"));
  layout->addWidget(new QLabel(QStringLiteral("名称 *"), dialog));
  auto* field = new QLineEdit(current, dialog);
  field->setObjectName(QStringLiteral("resourceNamespaceNameField"));
  field->setMinimumWidth(320);
  layout->addWidget(field);
  auto [cancel, save] = dialog_frame::addButtonRow(dialog, layout, QStringLiteral("保存"));
  // Buttons in a QDialog are auto-default unless told otherwise, so a plain Enter in the field
  // could press one of them; with both off, Enter is left to DialogSubmitOnEnter.
  cancel->setAutoDefault(false);
  save->setAutoDefault(false);
  QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  new DialogSubmitOnEnter(dialog, [dialog] { dialog->accept(); }, field);
  // Held by pointer so the const lambda can set it: the first finished signal answers and later
  // ones are ignored.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QDialog::finished, dialog, [field, done, answered](int result) {
    if (*answered) return;
    *answered = true;
    // Accepting an emptied field yields an empty string, while cancelling yields none; the text is
    // neither trimmed nor checked here.
    done(result == QDialog::Accepted ? std::optional<QString>(field->text()) : std::nullopt);
  });
  // Waits for the event loop, by which time askNamespaceName has opened the dialog. With the field
  // as context, the call is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, field, [field] {
    field->setFocus();
    field->selectAll();
  });
  return dialog;
}

void DesktopResourcePrompts::askNamespaceName(QWidget* parent, const QString& current,
                                              std::function<void(std::optional<QString>)> done) {
  buildNamespaceNameDialog(parent, current, std::move(done))->open();
}

void DesktopResourcePrompts::showDialog(QDialog* dialog) { dialog->open(); }
