/*
 * Opens the real name dialog on a shown parent, works it with simulated clicks and keys, and
 * checks when it closes and what it answers. The helper struct opens the dialog and keeps the
 * answer, which the tests read after each input.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "features/notes/presentation/notes_explorer_dialogs.h"

namespace {

QPushButton* button(QDialog* dialog, const QString& text) {
  for (auto* b : dialog->findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

struct Opened {
  QWidget parent;
  // The outer optional tells whether the dialog has answered at all, the inner one whether it gave
  // a text; cancelling sets the outer and leaves the inner empty.
  std::optional<std::optional<QString>> answer;
  QDialog* dialog = nullptr;
  QLineEdit* field = nullptr;
  explicit Opened(const NotesNameDialog& form) {
    parent.show();
    // The callback writes into this object, so it must stay in place while the dialog is open.
    DesktopNotesExplorerPrompts().askName(&parent, form, [this](std::optional<QString> text) { answer = text; });
    dialog = parent.findChild<QDialog*>();
    field = dialog ? dialog->findChild<QLineEdit*>("notesNameField") : nullptr;
  }
};

TEST(NotesExplorerDialogs, RenameFolderStaysOpenOnABlankName) {
  Opened opened(NotesNameDialog::renameFolder("Beta"));
  ASSERT_NE(opened.field, nullptr);
  EXPECT_EQ(opened.dialog->windowTitle(), "重命名目录");
  EXPECT_EQ(opened.field->text(), "Beta");
  EXPECT_EQ(opened.field->selectedText(), "Beta");
  opened.field->setText("   ");
  QTest::mouseClick(button(opened.dialog, "保存"), Qt::LeftButton);
  QTest::keyClick(opened.field, Qt::Key_Return);
  EXPECT_TRUE(opened.dialog->isVisible());
  EXPECT_FALSE(opened.answer.has_value());
  opened.field->setText(" Gamma ");
  QTest::keyClick(opened.field, Qt::Key_Return);
  ASSERT_TRUE(opened.answer.has_value());
  // The text comes back with its blanks; trimming is left to the caller.
  EXPECT_EQ(*opened.answer, " Gamma ");
}

TEST(NotesExplorerDialogs, CreateNoteClosesWhateverTheTextAndCancelGivesNothing) {
  {
    Opened opened(NotesNameDialog::createNote());
    ASSERT_NE(opened.field, nullptr);
    QTest::mouseClick(button(opened.dialog, "创建"), Qt::LeftButton);
    ASSERT_TRUE(opened.answer.has_value());
    EXPECT_EQ(*opened.answer, "");
  }
  {
    Opened opened(NotesNameDialog::renameNote("未命名笔记"));
    ASSERT_NE(opened.field, nullptr);
    EXPECT_EQ(opened.field->selectedText(), "未命名笔记");
    QTest::mouseClick(button(opened.dialog, "取消"), Qt::LeftButton);
    ASSERT_TRUE(opened.answer.has_value());
    EXPECT_FALSE(opened.answer->has_value());
  }
}

}  // namespace
