/*
 * Drives the password dialogs without a modal loop: a test fills the fields, calls `submit()` and
 * then reads the error text, the dialog result and the values handed back. A refused submit leaves
 * the result at `Rejected` with a message; an accepted one turns it to `Accepted`, after which the
 * edited values are compared. The expected messages also fix the order of the checks, since one
 * submit reports a single error. Two tests show a real window, one for a key press and one for
 * painting under the application's style sheet.
 */
#include "features/passwords/presentation/password_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "shell/api/app_theme.h"
#include "shell/api/shell_elements.h"

namespace {

// Sets the id and name only; a test that needs a description assigns it afterwards.
PasswordVault vault(const QString& id, const QString& name) {
  PasswordVault v;
  v.id = id;
  v.name = name;
  return v;
}

TEST(PasswordDialogsTest, OnePasswordRefusesBlanksAndKeepsWhatWasTyped) {
  SinglePasswordDialog dialog("解锁密码模块", "主密码", "解锁");
  EXPECT_EQ(dialog.windowTitle(), "解锁密码模块");
  EXPECT_EQ(dialog.width(), 420);
  EXPECT_EQ(dialog.confirmButton()->text(), "解锁");
  EXPECT_EQ(dialog.field()->echoMode(), QLineEdit::Password);
  // Masked with one bullet per character.
  dialog.field()->setText("abc");
  EXPECT_EQ(dialog.field()->displayText(), QString(3, QChar(0x2022)));
  dialog.field()->setText("   ");
  dialog.submit();
  EXPECT_EQ(dialog.errorText(), "密码不能为空。");
  // `Rejected` is also the result a new QDialog starts with, so this shows that the refused submit
  // did not accept; the error text is what shows that it ran.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // The switch shows the text.
  dialog.showSwitch()->click();
  EXPECT_EQ(dialog.field()->echoMode(), QLineEdit::Normal);
  dialog.field()->setText("  pw  ");
  dialog.submit();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Blanks are ignored only when judging whether the field is empty; the password itself comes
  // back untrimmed.
  EXPECT_EQ(dialog.password(), "  pw  ");
}

TEST(PasswordDialogsTest, MasterPasswordChecksInOrder) {
  struct Case {
    QString password;
    QString confirmation;
    QString error;  // empty: accepted
  };
  // Each row isolates one rule or the precedence of two. Eight blanks would satisfy the length
  // rule, so their message shows that blankness is judged first. "  abcdef  " has ten characters
  // but only six when trimmed, so it passes only if the length is taken untrimmed.
  const std::vector<Case> cases = {
      {"", "", "主密码不能为空。"},
      {"        ", "        ", "主密码不能为空。"},  // eight blanks
      {"1234567", "1234567", "主密码至少需要 8 位。"},
      {" 123456", "x", "主密码至少需要 8 位。"},       // length before the confirmation
      {"12345678", "12345679", "两次输入的主密码不一致。"},
      {"12345678", "12345678 ", "两次输入的主密码不一致。"},
      {QString::fromUtf8("密码密码密码密码"), QString::fromUtf8("密码密码密码密码"), ""},
      {"  abcdef  ", "  abcdef  ", ""},  // blanks count and are kept
  };
  for (const Case& c : cases) {
    // A new dialog for each case, so that no error or result carries over from the one before.
    MasterPasswordSetupDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "设置主密码");
    dialog.passwordField()->setText(c.password);
    dialog.confirmField()->setText(c.confirmation);
    dialog.submit();
    EXPECT_EQ(dialog.errorText(), c.error) << c.password.toStdString();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.error.isEmpty()) << c.password.toStdString();
    if (c.error.isEmpty()) {
      EXPECT_EQ(dialog.password(), c.password);
    }
  }
  // An error stays until the next submit replaces it.
  MasterPasswordSetupDialog dialog;
  dialog.passwordField()->setText("short");
  dialog.submit();
  // Ten characters now pass the length check, but the confirmation is still empty, so the next
  // submit moves on to the mismatch message.
  dialog.passwordField()->setText("long enough");
  EXPECT_EQ(dialog.errorText(), "主密码至少需要 8 位。");
  dialog.submit();
  EXPECT_EQ(dialog.errorText(), "两次输入的主密码不一致。");
  dialog.showSwitch()->click();
  EXPECT_EQ(dialog.confirmField()->echoMode(), QLineEdit::Normal);
}

TEST(PasswordDialogsTest, VaultDialogTrimsAndRefusesABlankName) {
  PasswordVaultDialog create(std::nullopt);
  EXPECT_EQ(create.windowTitle(), "新建密码库");
  create.nameField()->setText("  ");
  create.submit();
  EXPECT_EQ(create.errorText(), "名称不能为空。");
  create.nameField()->setText("  工作  ");
  // Trimming touches the two ends only; the line break inside the description has to survive.
  create.descriptionField()->setPlainText("  说明\n第二行  ");
  create.submit();
  EXPECT_EQ(create.result(), QDialog::Accepted);
  EXPECT_EQ(create.editorResult().name, "工作");
  EXPECT_EQ(create.editorResult().description, "说明\n第二行");

  PasswordVault v = vault("v1", "Home");
  v.description = "router";
  PasswordVaultDialog edit(v);
  EXPECT_EQ(edit.windowTitle(), "编辑密码库");
  EXPECT_EQ(edit.nameField()->text(), "Home");
  EXPECT_EQ(edit.descriptionField()->toPlainText(), "router");
}

TEST(PasswordDialogsTest, EntryDialogChecksTitleBeforePasswordAndSplitsTagsAtAsciiCommas) {
  const std::vector<PasswordVault> vaults = {vault("v1", "Work"), vault("v2", "Home")};
  // The preselected vault is the second in the list, so a dialog that ignored the id and stayed at
  // index 0 would show "Work" and fail.
  PasswordEntryDialog dialog("v2", vaults, std::nullopt);
  EXPECT_EQ(dialog.windowTitle(), "新建密码条目");
  EXPECT_EQ(dialog.width(), 480);
  EXPECT_EQ(dialog.vaultField()->currentText(), "Home");
  EXPECT_EQ(dialog.strengthLabel()->text(), "强度：未生成");
  EXPECT_EQ(dialog.tagsField()->placeholderText(), "工作, 邮箱, 购物");
  // Title and password are both empty here, and only the title is reported.
  dialog.submit();
  EXPECT_EQ(dialog.errorText(), "标题不能为空。");
  dialog.titleField()->setText(" Mail ");
  dialog.submit();
  EXPECT_EQ(dialog.errorText(), "密码不能为空。");
  dialog.passwordField()->setText("    ");
  dialog.submit();
  EXPECT_EQ(dialog.errorText(), "密码不能为空。");
  EXPECT_EQ(dialog.result(), QDialog::Rejected);

  // Generating fills a strong 16-character password; showing stays as it was.
  EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.revealButton()->toolTip(), "显示密码");
  dialog.generateButton()->click();
  EXPECT_EQ(dialog.passwordField()->text().size(), 16);
  EXPECT_EQ(dialog.strengthLabel()->text(), "强度：强");
  EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
  dialog.revealButton()->click();
  EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(dialog.revealButton()->toolTip(), "隐藏密码");

  // The strength label follows the text as it changes, with no submit in between.
  dialog.passwordField()->setText("  pw with blanks  ");
  EXPECT_EQ(dialog.strengthLabel()->text(), "强度：中");
  dialog.accountField()->setText(" me ");
  dialog.websiteField()->setText(" https://mail.example ");
  // Split at ASCII commas this gives "a", " b", "", "a ", "工作，购物" and " b". Trimming and dropping
  // the empty part and the repeats leaves three tags in first-seen order; the full-width comma
  // stays inside its tag.
  dialog.tagsField()->setText(QString::fromUtf8("a, b,,a ,工作，购物, b"));
  dialog.notesField()->setPlainText(" note ");
  dialog.favoriteSwitch()->click();
  // Index 0 is "Work", so the result must carry "v1" from the selection and not the "v2" the
  // dialog was opened with.
  dialog.vaultField()->setCurrentIndex(0);
  dialog.submit();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  const PasswordEntryEditorResult r = dialog.editorResult();
  EXPECT_EQ(r.vaultId, "v1");
  EXPECT_EQ(r.title, "Mail");
  EXPECT_EQ(r.account, "me");
  // The password alone keeps its outer blanks; title, account, website and notes are trimmed.
  EXPECT_EQ(r.password, "  pw with blanks  ");
  EXPECT_EQ(r.website, "https://mail.example");
  EXPECT_EQ(r.notes, "note");
  EXPECT_EQ(r.tags, (QStringList{"a", "b", QString::fromUtf8("工作，购物")}));
  EXPECT_TRUE(r.favorite);
}

TEST(PasswordDialogsTest, EditingPrefillsEveryField) {
  PasswordEntry e;
  e.id = "e1";
  e.vaultId = "v1";
  e.title = "Bank";
  e.account = "me";
  e.password = "Pw#2026abcdef";
  e.website = "https://bank.example";
  e.notes = "pin";
  e.tags = {"money", "home"};
  e.favorite = true;
  PasswordEntryDialog dialog("v1", {vault("v1", "Work")}, e);
  EXPECT_EQ(dialog.windowTitle(), "编辑密码条目");
  EXPECT_EQ(dialog.titleField()->text(), "Bank");
  EXPECT_EQ(dialog.accountField()->text(), "me");
  EXPECT_EQ(dialog.passwordField()->text(), "Pw#2026abcdef");
  // "Pw#2026abcdef" has 13 characters, one bullet for each.
  EXPECT_EQ(dialog.passwordField()->displayText(), QString(13, QChar(0x2022)));
  EXPECT_EQ(dialog.websiteField()->text(), "https://bank.example");
  EXPECT_EQ(dialog.notesField()->toPlainText(), "pin");
  EXPECT_EQ(dialog.tagsField()->text(), "money, home");
  EXPECT_TRUE(dialog.favoriteSwitch()->isChecked());
  EXPECT_EQ(dialog.strengthLabel()->text(), "强度：强");
  // Submitting unchanged checks the round trip: the tags joined as "money, home" must split back
  // into the same two.
  dialog.submit();
  EXPECT_EQ(dialog.editorResult().tags, (QStringList{"money", "home"}));
}

// Return in a multi-line editor normally inserts a line break; in the notes it has to submit
// instead. Title and password are filled first because a blank one would refuse the submit.
TEST(PasswordDialogsTest, EnterInTheNotesSubmits) {
  PasswordEntryDialog dialog("v1", {vault("v1", "Work")}, std::nullopt);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.titleField()->setText("T");
  dialog.passwordField()->setText("p");
  dialog.notesField()->setFocus();
  QTest::keyClick(dialog.notesField(), Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Under the program's theme too, a masked field shows bullets.
TEST(PasswordDialogsTest, MaskedFieldsShowBulletsUnderTheAppTheme) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  // The style sheet belongs to the whole application, so it is saved here and put back at the end;
  // otherwise later tests in this process would run themed.
  const QString before = app->styleSheet();
  app->setStyleSheet(buildAppTheme().styleSheet);
  {
    // The inner block destroys both dialogs before the old style sheet returns. One stays hidden
    // and the other is shown, so masking is checked in both conditions.
    SinglePasswordDialog single("解锁密码模块", "主密码", "解锁");
    single.field()->setText("abc");
    PasswordEntryDialog entry("v1", {vault("v1", "Work")}, std::nullopt);
    entry.passwordField()->setText("abcd");
    entry.show();
    // `EXPECT` and not `ASSERT`: a failed assertion would return from the test at once and skip
    // restoring the style sheet.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&entry));
    EXPECT_EQ(single.field()->displayText(), QString(3, QChar(0x2022)));
    EXPECT_EQ(entry.passwordField()->displayText(), QString(4, QChar(0x2022)));
  }
  app->setStyleSheet(before);
}

}  // namespace
