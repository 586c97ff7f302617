/*
 * Builds the texts of the two sticky confirmations and shows one of them as a dialog with a cancel
 * and a confirm button. The buttons do no more than close the dialog with a result; its finished
 * signal then turns that result into the call of done.
 */
#include "features/stickies/presentation/stickies_prompts.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "shell/api/dialog_frame.h"

StickyConfirmDialog StickyConfirmDialog::deleteSticky() {
  return {QStringLiteral("删除便签"), QStringLiteral("删除这张便签？删除后无法恢复。"), QStringLiteral("删除")};
}

StickyConfirmDialog StickyConfirmDialog::clearStickies(int count) {
  return {QStringLiteral("清空便签"),
          QStringLiteral("删除当前全部 ") + QString::number(count) + QStringLiteral(" 张便签？删除后无法恢复。"),
          QStringLiteral("清空")};
}

void DesktopStickiesPrompts::confirm(QWidget* parent, const StickyConfirmDialog& form, std::function<void(bool)> done) {
  auto [dialog, layout] = dialog_frame::open(parent, form.title);
  dialog->setObjectName(QStringLiteral("stickyConfirmDialog"));
  auto* text = new QLabel(form.text, dialog);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto [cancel, confirm] = dialog_frame::addButtonRow(dialog, layout, form.confirmText, kStickyDangerFill);
  cancel->setObjectName(QStringLiteral("stickyConfirmCancel"));
  confirm->setObjectName(QStringLiteral("stickyConfirmButton"));
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // Shared by the copies of the lambda, so the flag outlives this call and done runs once at most,
  // even if finished is emitted again.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QDialog::finished, dialog, [done, answered](int result) {
    if (*answered) return;
    *answered = true;
    done(result == QDialog::Accepted);
  });
  // Returns without waiting for an answer, which arrives later through done.
  dialog->open();
}
