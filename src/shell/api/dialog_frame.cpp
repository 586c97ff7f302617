/*
 * Builds the shared parts of a dialog without showing it or connecting its buttons; both are left
 * to the caller. Call open first, add the content to the returned layout, then addButtonRow, since
 * the layout appends downwards.
 */
#include "shell/api/dialog_frame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dialog_frame {

std::pair<QDialog*, QVBoxLayout*> open(QWidget* parent, const QString& titleText) {
  auto* dialog = new QDialog(parent);
  // Closing deletes the dialog, so callers must not use the returned pointers after that.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(titleText);
  dialog->setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(dialog);
  auto* title = new QLabel(titleText, dialog);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  return {dialog, layout};
}

std::pair<QPushButton*, QPushButton*> addButtonRow(QDialog* dialog, QVBoxLayout* layout, const QString& confirmText,
                                                   const QColor& confirmFill) {
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
  cancel->setFlat(true);
  auto* confirm = new QPushButton(confirmText, dialog);
  // name() yields "#rrggbb" without alpha; kDangerFill becomes "#c0392b".
  confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 6px 14px; }")
                             .arg(confirmFill.name()));
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  layout->addLayout(buttons);
  return {cancel, confirm};
}

}  // namespace dialog_frame
