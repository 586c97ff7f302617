/*
 * Holds the entries and wording of the explorer's menus and dialogs, and shows them with Qt
 * widgets. The factories only fill plain structs; the prompts turn such a struct into a popup menu
 * or a dialog, return at once and answer later through the callback. Menu entries carry a value
 * next to their label, and the pane compares that value to choose its action. Dismissing a menu or
 * dialog is answered too, with none or false, so a caller can always end what it started.
 */
#include "features/notes/presentation/notes_explorer_dialogs.h"

#include "shell/api/dialog_frame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "shell/api/dialog_submit_on_enter.h"
#include "features/notes/application/notes_trash_model.h"

// The pane matches these values as literal strings, so a changed value must be changed there as
// well; labels can change freely. An empty value would turn an entry into a divider.
std::vector<NotesMenuEntry> NotesExplorerMenus::background() {
  return {{"new-note", QStringLiteral("新建笔记")},
          {"new-folder", QStringLiteral("新建目录")},
          {"paste-files", QStringLiteral("粘贴文件")}};
}

std::vector<NotesMenuEntry> NotesExplorerMenus::noteRow() {
  return {{"rename", QStringLiteral("重命名")},
          {"delete", QStringLiteral("删除")},
          NotesMenuEntry::divider(),
          {"open-location", QStringLiteral("打开所在位置")}};
}

std::vector<NotesMenuEntry> NotesExplorerMenus::folderRow() {
  return {{"new-note", QStringLiteral("新建笔记")},
          {"new-folder", QStringLiteral("新建目录")},
          {"paste-files", QStringLiteral("粘贴文件")},
          NotesMenuEntry::divider(),
          {"open-location", QStringLiteral("打开所在位置")},
          {"rename", QStringLiteral("重命名")},
          {"delete", QStringLiteral("删除")}};
}

// The value "delete" also occurs in the note and folder menus, but the trash has its own handler,
// which deletes for good.
std::vector<NotesMenuEntry> NotesExplorerMenus::trashRow() {
  return {{"restore", NotesTrashTexts::restore}, {"delete", NotesTrashTexts::deleteForGood}};
}

NotesNameDialog NotesNameDialog::createFolder() {
  return {QStringLiteral("新建目录"), QStringLiteral("目录名称"), QString(), QStringLiteral("创建"), false};
}
NotesNameDialog NotesNameDialog::createNote() {
  return {QStringLiteral("新建笔记"), QStringLiteral("笔记标题"), QString(), QStringLiteral("创建"), false};
}
NotesNameDialog NotesNameDialog::renameNote(const QString& titleLabel) {
  return {QStringLiteral("重命名笔记"), QStringLiteral("笔记标题"), titleLabel, QStringLiteral("保存"), false};
}
// The only form that sets blankKeepsOpen. In the others a blank name closes the dialog, and the
// pane then treats it like a cancel.
NotesNameDialog NotesNameDialog::renameFolder(const QString& name) {
  return {QStringLiteral("重命名目录"), QStringLiteral("目录名称"), name, QStringLiteral("保存"), true};
}

// The label is put in once, so a title "A" asks 删除“A”？ and a "%1" inside a title stays as typed.
NotesConfirmDialog NotesConfirmDialog::deleteNote(const QString& titleLabel) {
  return {QStringLiteral("删除笔记"), QStringLiteral("删除“%1”？").arg(titleLabel), QStringLiteral("删除"), true};
}
NotesConfirmDialog NotesConfirmDialog::deleteFolder(const QString& name) {
  return {QStringLiteral("删除目录"), QStringLiteral("删除“%1”以及其下所有目录和笔记？").arg(name),
          QStringLiteral("删除"), true};
}
NotesConfirmDialog NotesConfirmDialog::deleteTrashFolder(const QString& name) {
  return {NotesTrashTexts::deleteFolderTitle, NotesTrashTexts::deleteQuestion(name), NotesTrashTexts::deleteForGood,
          true};
}
NotesConfirmDialog NotesConfirmDialog::deleteTrashNote(const QString& titleLabel) {
  return {NotesTrashTexts::deleteNoteTitle, NotesTrashTexts::deleteQuestion(titleLabel),
          NotesTrashTexts::deleteForGood, true};
}
NotesConfirmDialog NotesConfirmDialog::emptyTrash(int folders, int files) {
  return {NotesTrashTexts::emptyTitle, NotesTrashTexts::emptyQuestion(folders, files), NotesTrashTexts::emptyButton,
          true};
}


void DesktopNotesExplorerPrompts::chooseMenu(QWidget* anchor, const std::vector<NotesMenuEntry>& entries,
                                             const QPoint& globalPos, std::function<void(std::optional<QString>)> done) {
  auto* menu = new QMenu(anchor);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Shared by the entries' handlers and the late answer, because the menu may already be deleted
  // when the answer is given. It stays empty when the menu is dismissed.
  auto chosen = std::make_shared<std::optional<QString>>();
  for (const auto& entry : entries) {
    if (entry.isDivider()) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(entry.label);
    const QString value = entry.value;
    QObject::connect(action, &QAction::triggered, menu, [chosen, value] { *chosen = value; });
  }
  // aboutToHide comes before the triggered action; answer on the next turn.
  QObject::connect(menu, &QMenu::aboutToHide, menu, [chosen, done] {
    // The timer has no context object on purpose: tied to the menu, it would be dropped with the
    // menu and the caller would get no answer.
    QTimer::singleShot(0, [chosen, done] { done(*chosen); });
  });
  menu->popup(globalPos);
}


void DesktopNotesExplorerPrompts::askName(QWidget* parent, const NotesNameDialog& form,
                                          std::function<void(std::optional<QString>)> done) {
  auto [dialog, layout] = dialog_frame::open(parent, form.title);
  auto* label = new QLabel(form.fieldLabel, dialog);
  layout->addWidget(label);
  auto* field = new QLineEdit(dialog);
  field->setObjectName(QStringLiteral("notesNameField"));
  field->setText(form.initialText);
  // Typing replaces the old name at once when renaming; with an empty start text this does
  // nothing.
  field->selectAll();
  layout->addWidget(field);
  auto [cancel, confirm] = dialog_frame::addButtonRow(dialog, layout, form.confirmText);
  // Keeps the callback to a single call even if finished is emitted again.
  auto answered = std::make_shared<bool>(false);
  // Shared by the button and the Enter key, so the blank check holds for both. With blankKeepsOpen
  // a text of only spaces leaves the dialog open.
  auto submit = [dialog, field, form] {
    if (form.blankKeepsOpen && field->text().trimmed().isEmpty()) return;
    dialog->accept();
  };
  QObject::connect(confirm, &QPushButton::clicked, dialog, submit);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  new DialogSubmitOnEnter(dialog, submit, field);
  QObject::connect(dialog, &QDialog::finished, dialog, [field, done, answered](int result) {
    if (*answered) return;
    *answered = true;
    // Gives the text as typed; trimming is left to the caller. Escape or closing the window ends
    // in a rejected result and so in none.
    done(result == QDialog::Accepted ? std::optional<QString>(field->text()) : std::nullopt);
  });
  dialog->open();
  // Waits one turn of the event loop, so the focus is set after the dialog has opened; with the
  // field as context, it is dropped if the field is gone.
  QTimer::singleShot(0, field, [field] { field->setFocus(); });
}

void DesktopNotesExplorerPrompts::confirm(QWidget* parent, const NotesConfirmDialog& form,
                                          std::function<void(bool)> done) {
  auto [dialog, layout] = dialog_frame::open(parent, form.title);
  auto* text = new QLabel(form.text, dialog);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto [cancel, ok] = dialog_frame::addButtonRow(dialog, layout, form.confirmText,
                                              form.danger ? dialog_frame::kDangerFill : dialog_frame::kAccentFill);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // The one place that answers: both buttons only close the dialog, and closing it another way
  // counts as false.
  QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) { done(result == QDialog::Accepted); });
  dialog->open();
}
