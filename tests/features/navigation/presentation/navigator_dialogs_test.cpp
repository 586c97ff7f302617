/*
 * Drives the navigator's dialogs without a user: fields are filled through their accessors,
 * submitted by method, key or click, and the typed result is compared. A result stays empty until
 * a submit passes validation; a refused submit shows its reason in the error label instead. File
 * picker and clipboard are handed in as functions, so the tests decide what they answer. The
 * export dialog keeps a set of chosen spaces that drives its buttons, and the confirm dialog
 * answers through the ordinary dialog code.
 */
#include "features/navigation/presentation/navigator_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "shell/api/shell_elements.h"
#include "support/test_support.h"

using testing_support::TempDir;
using testing_support::writeText;

namespace {

// The ids differ from the visible names, so a test can tell whether a dialog shows the name and
// returns the id.
std::vector<NavCategory> categories() { return {{"c/a", "开发", "", {}}, {"c/b", "设计", "", {}}}; }

QString presetEmoji(int i) { return navEmojiPresets().at(i); }

}  // namespace

TEST(NavItemDialogTest, ValidationOrderAndTheResultOfTheFields) {
  // No link is passed, which makes this a new one. The given id selects the second category rather
  // than the first.
  NavItemDialog dialog(categories(), "c/b", std::nullopt);
  EXPECT_EQ(dialog.windowTitle(), "新建链接");
  EXPECT_EQ(dialog.width(), 480);
  EXPECT_EQ(dialog.categoryBox()->currentText(), "设计");
  EXPECT_FALSE(dialog.favoriteSwitch()->isChecked());
  EXPECT_EQ(dialog.emojiField()->placeholderText(), "例如：🔗");
  EXPECT_EQ(dialog.tagsField()->placeholderText(), "设计, 产品, 工具");
  EXPECT_EQ(dialog.emojiChips().size(), 22);

  // Title and address are both empty here, and the title is reported: it is checked first. The
  // address is reported once the title is filled.
  dialog.submit();
  EXPECT_EQ(dialog.errorLabel()->text(), "标题不能为空。");
  EXPECT_FALSE(dialog.errorLabel()->isHidden());
  dialog.titleField()->setText("  Docs  ");
  // Blanks alone count as empty, because the text is trimmed before the check.
  dialog.urlField()->setText("   ");
  dialog.submit();
  EXPECT_EQ(dialog.errorLabel()->text(), "链接内容不能为空。");
  EXPECT_FALSE(dialog.editorResult());

  dialog.urlField()->setText(" docs.example ");
  dialog.descriptionField()->setPlainText("\n 手册 \n");
  // Tags split at the ASCII comma but not at the full-width one. The pieces "a，b", "c", "", "c",
  // "a，b" lose the empty one and the repeats, leaving {"a，b", "c"}.
  dialog.tagsField()->setText("a，b, c , ,c, a，b");
  // A blank emoji comes back as no value instead of an empty string.
  dialog.emojiField()->setText("   ");
  dialog.categoryBox()->setCurrentIndex(0);
  dialog.favoriteSwitch()->setChecked(true);
  // Enter in the multi-line description submits too.
  dialog.show();
  // The dialog is shown and the field focused first, so the key takes the way a user's key press
  // would.
  dialog.descriptionField()->setFocus();
  QTest::keyClick(dialog.descriptionField(), Qt::Key_Return);
  ASSERT_TRUE(dialog.editorResult());
  EXPECT_EQ(*dialog.editorResult(),
            (NavItemEditorResult{"c/a", "Docs", "docs.example", "手册", true, {"a，b", "c"}, std::nullopt}));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(NavItemDialogTest, AnExistingLinkPrefillsAndTheEmojiChipsToggle) {
  NavItem link;
  link.id = "c/a/Docs.txt";
  link.title = "Docs";
  link.url = "https://d";
  link.description = "x";
  link.favorite = true;
  link.tags = {"a", "b"};
  // Taken from the preset list by index, so the chip expected to be selected is number 3 whatever
  // emoji stands there.
  link.emoji = presetEmoji(3);
  NavItemDialog dialog(categories(), "c/a", link);
  EXPECT_EQ(dialog.windowTitle(), "编辑链接");
  EXPECT_EQ(dialog.tagsField()->text(), "a, b");
  EXPECT_TRUE(dialog.favoriteSwitch()->isChecked());
  EXPECT_EQ(dialog.selectedEmojiChip(), 3);
  // Choosing the chip that is already selected takes the emoji away again, leaving no chip marked.
  dialog.chooseEmoji(3);
  EXPECT_EQ(dialog.emojiField()->text(), "");
  EXPECT_EQ(dialog.selectedEmojiChip(), -1);
  QTest::mouseClick(dialog.emojiChips()[7], Qt::LeftButton);
  // The preset consists of two code points, the picture and the variation selector U+FE0F; both
  // must reach the field or the comparison fails.
  EXPECT_EQ(dialog.emojiField()->text(), QString::fromUcs4(U"\U0001F5BC\uFE0F"));
  EXPECT_EQ(dialog.selectedEmojiChip(), 7);
  // Typed text selects a chip as well. The match ignores outer blanks, and submit trims them from
  // the result.
  dialog.emojiField()->setText(QStringLiteral(" ⚙️ "));
  EXPECT_EQ(dialog.selectedEmojiChip(), 14);
  dialog.submit();
  EXPECT_EQ(dialog.editorResult()->emoji, QStringLiteral("⚙️"));
}

TEST(NavItemDialogTest, PickingAProgramFillsTheAddressAndAnEmptyTitle) {
  TempDir dir;
  writeText(dir.file("bin/gimp-2.10"), "x");
  QStringList starts;
  std::optional<QString> answer = dir.file("bin/gimp-2.10");
  // The picker records the start folder it receives and returns the variable answer, captured by
  // reference, so the test can change the reply between picks.
  NavItemDialog dialog(categories(), "c/a", std::nullopt, nullptr, [&](const QString& start) {
    starts.push_back(start);
    return answer;
  });
  dialog.urlField()->setText(dir.file("missing/app"));
  dialog.submit();  // an error that the pick clears
  QTest::mouseClick(dialog.pickButton(), Qt::LeftButton);
  // The picker starts in the folder part of the typed path, even though neither the file nor that
  // folder exists.
  EXPECT_EQ(starts, QStringList{dir.file("missing")});
  EXPECT_EQ(dialog.urlField()->text(), dir.file("bin/gimp-2.10"));
  // The title comes from the file name up to its last dot, so "gimp-2.10" turns into "gimp-2".
  EXPECT_EQ(dialog.titleField()->text(), "gimp-2");
  EXPECT_TRUE(dialog.errorLabel()->isHidden());
  // A typed title stays; a relative text starts where the system decides.
  dialog.titleField()->setText("GIMP");
  dialog.urlField()->setText("relative");
  answer = dir.file("bin/gimp-2.10");
  dialog.pickLocalApp();
  EXPECT_EQ(starts.last(), "");
  EXPECT_EQ(dialog.titleField()->text(), "GIMP");
  // Cancelled: nothing changes.
  answer.reset();
  // An empty answer stands for a cancelled picker, and the typed address must survive it.
  dialog.urlField()->setText("kept");
  dialog.pickLocalApp();
  EXPECT_EQ(dialog.urlField()->text(), "kept");
}

TEST(NavCategoryDialogTest, NamesAreRequiredAndTrimmed) {
  // One dialog class serves groups and spaces; the kind decides the window title and the wording
  // of the error.
  NavCategoryDialog category(NavCategoryDialog::Kind::category, std::nullopt);
  EXPECT_EQ(category.windowTitle(), "新建分组");
  EXPECT_EQ(category.width(), 440);
  category.nameField()->setText("   ");
  category.submit();
  EXPECT_EQ(category.errorLabel()->text(), "分组名称不能为空。");
  EXPECT_FALSE(category.editorResult());
  category.nameField()->setText(" 工具 ");
  // A description of blanks is allowed and trimmed to an empty string, unlike the name, which is
  // required.
  category.descriptionField()->setPlainText("  ");
  category.show();
  category.nameField()->setFocus();
  // Key_Enter is the keypad key, distinct from the Key_Return used for links above; it has to
  // submit too.
  QTest::keyClick(category.nameField(), Qt::Key_Enter);
  EXPECT_EQ(category.editorResult(), (NavCategoryEditorResult{"工具", ""}));

  // Passing existing values switches the dialog to editing: the title changes and the name is
  // filled in.
  NavCategoryDialog space(NavCategoryDialog::Kind::space, NavCategoryEditorResult{"工作", "说明"});
  EXPECT_EQ(space.windowTitle(), "编辑空间");
  EXPECT_EQ(space.nameField()->text(), "工作");
  space.nameField()->clear();
  QTest::mouseClick(space.confirmButton(), Qt::LeftButton);
  EXPECT_EQ(space.errorLabel()->text(), "空间名称不能为空。");
  EXPECT_FALSE(space.editorResult());
}

TEST(NavImportDialogTest, EnterMakesANewLineAndTheListNeedsALink) {
  QString clipboard;
  NavImportDialog dialog(categories(), "c/b", nullptr, [&] { return clipboard; });
  EXPECT_EQ(dialog.windowTitle(), "导入链接");
  EXPECT_EQ(dialog.width(), 520);
  EXPECT_EQ(dialog.categoryBox()->currentData().toString(), "c/b");
  EXPECT_EQ(dialog.tagsField()->placeholderText(), "设计, 研究");
  dialog.show();
  dialog.listField()->setFocus();
  QTest::keyClicks(dialog.listField(), "https://a.com");
  QTest::keyClick(dialog.listField(), Qt::Key_Return);
  // Zero is the dialog code before any acceptance, so Return in the list has added a line without
  // submitting.
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_EQ(dialog.listField()->toPlainText(), "https://a.com\n");
  dialog.tagsField()->setFocus();
  QTest::keyClick(dialog.tagsField(), Qt::Key_Return);
  // The list already holds a valid link, so the missing result shows that Return in the tags field
  // does not submit either.
  EXPECT_FALSE(dialog.importResult());

  // A blank clipboard counts as holding no text: the error appears and the list keeps what it had.
  clipboard = "   ";
  QTest::mouseClick(dialog.pasteButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.errorLabel()->text(), "剪贴板中没有可用的纯文本内容。");
  EXPECT_EQ(dialog.listField()->toPlainText(), "https://a.com\n");
  dialog.listField()->setPlainText("  \n ");
  dialog.submit();
  EXPECT_EQ(dialog.errorLabel()->text(), "请至少输入一条非空链接，或使用“标题 | 链接”的格式。");
  // The pasted text loses its outer blanks and line breaks but keeps the break between the two
  // entries.
  clipboard = "\n  A | https://a.com\nhttps://www.b.com/x  \n";
  dialog.pasteClipboard();
  EXPECT_TRUE(dialog.errorLabel()->isHidden());
  EXPECT_EQ(dialog.listField()->toPlainText(), "A | https://a.com\nhttps://www.b.com/x");
  dialog.tagsField()->setText("t, t, u");
  QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(dialog.importResult());
  EXPECT_EQ(dialog.importResult()->categoryId, "c/b");
  EXPECT_EQ(dialog.importResult()->drafts,
            (std::vector<NavItemDraft>{{"A", "https://a.com", "", false, {"t", "u"}},
                                       {"b.com", "https://www.b.com/x", "", false, {"t", "u"}}}));
}

TEST(NavigatorExportDialogTest, EverySpaceStartsChosenAndExportNeedsOne) {
  // The group count in a row comes from the length of the space's id list, so 3 and 0 are expected
  // without any categories being passed.
  const std::vector<NavSpace> spaces = {{"s1", "默认", "", {"a", "b", "c"}}, {"s2", "工作", "", {}}};
  NavigatorExportDialog dialog(spaces);
  EXPECT_EQ(dialog.windowTitle(), "导出为网页");
  EXPECT_EQ(dialog.selected(), (QStringList{"s1", "s2"}));
  EXPECT_EQ(dialog.toggleAllButton()->text(), "取消全选");
  ASSERT_NE(dialog.findChild<QCheckBox*>("nav-export-space-s1"), nullptr);
  EXPECT_TRUE(dialog.rowFor("s1")->text().endsWith("3 个分组"));
  EXPECT_TRUE(dialog.rowFor("s2")->text().endsWith("0 个分组"));
  dialog.setChosen("s1", false);
  // One space left out is enough to turn the button from clearing into selecting all, while export
  // stays possible until none is chosen.
  EXPECT_EQ(dialog.toggleAllButton()->text(), "全选");
  EXPECT_TRUE(dialog.exportButton()->isEnabled());
  dialog.setChosen("s2", false);
  EXPECT_FALSE(dialog.exportButton()->isEnabled());
  QTest::mouseClick(dialog.toggleAllButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.selected(), (QStringList{"s1", "s2"}));
  // The same action now starts from a full choice and therefore empties it.
  dialog.toggleAll();
  EXPECT_TRUE(dialog.selected().isEmpty());
  EXPECT_EQ(dialog.toggleAllButton()->text(), "全选");

  // Without spaces there is nothing to toggle or export, so both buttons are disabled from the
  // start.
  NavigatorExportDialog none({});
  EXPECT_FALSE(none.toggleAllButton()->isEnabled());
  EXPECT_FALSE(none.exportButton()->isEnabled());
}

TEST(NavConfirmDialogTest, AnswersWithItsButtons) {
  // The parent is declared first and so destroyed last: the unique_ptr deletes the dialog, which
  // then leaves its parent's child list, and no second delete follows.
  QWidget parent;
  std::unique_ptr<QDialog> dialog(buildNavConfirmDialog({"删除分组", "删除“开发”以及其中的 2 个链接？"}, &parent));
  // The unique_ptr owns the dialog; deletion on close would free it a second time.
  EXPECT_FALSE(dialog->testAttribute(Qt::WA_DeleteOnClose));
  const auto buttons = dialog->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->text(), "取消");
  EXPECT_EQ(buttons[1]->text(), "删除");
  bool found = false;
  for (QLabel* label : dialog->findChildren<QLabel*>()) found = found || label->text() == "删除“开发”以及其中的 2 个链接？";
  EXPECT_TRUE(found);
  // exec blocks in its own event loop, so the click is queued beforehand and runs once that loop
  // has started.
  QTimer::singleShot(0, buttons[1], [b = buttons[1]] { b->click(); });
  EXPECT_EQ(dialog->exec(), QDialog::Accepted);
}
