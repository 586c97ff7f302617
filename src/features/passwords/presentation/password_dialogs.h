#pragma once

// The password module's dialogs: one password, a new master password with
// its confirmation, a vault, an entry. Each checks its fields on submit and
// keeps itself open with the error in small red text; the error stays until
// the next submit replaces it. Closing any other way than by submitting
// gives no result. Plain Enter in a text field submits (not while an input
// method composes).

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "features/passwords/domain/password_records.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ToggleSwitch;

struct PasswordVaultEditorResult {
  QString name;
  QString description;
};

struct PasswordEntryEditorResult {
  QString vaultId;
  QString title;
  QString account;
  QString password;
  QString website;
  QString notes;
  QStringList tags;
  bool favorite = false;
};

// 420 wide: a masked password field (focused), the switch "显示密码", the
// error, "取消" and the confirm button. A blank entry is refused with
// "密码不能为空。"; otherwise the text is returned exactly as typed.
class SinglePasswordDialog : public QDialog {
  Q_OBJECT
 public:
  SinglePasswordDialog(const QString& title, const QString& fieldLabel, const QString& confirmLabel,
                       QWidget* parent = nullptr);
  // Checks and, when the entry is acceptable, accepts.
  void submit();
  QString password() const;
  QLineEdit* field() const { return field_; }
  ToggleSwitch* showSwitch() const { return show_; }
  QString errorText() const;
  QPushButton* confirmButton() const { return confirm_; }

 private:
  QLineEdit* field_;
  ToggleSwitch* show_;
  QLabel* error_;
  QPushButton* confirm_;
};

// "设置主密码": "主密码" (focused) and "确认主密码". Checks in this order:
// blank -> "主密码不能为空。"; fewer than 8 UTF-16 units as typed (blanks
// count) -> "主密码至少需要 8 位。"; a confirmation not exactly equal ->
// "两次输入的主密码不一致。". Returns the password as typed.
class MasterPasswordSetupDialog : public QDialog {
  Q_OBJECT
 public:
  explicit MasterPasswordSetupDialog(QWidget* parent = nullptr);
  void submit();
  QString password() const;
  QLineEdit* passwordField() const { return password_; }
  QLineEdit* confirmField() const { return confirm_; }
  ToggleSwitch* showSwitch() const { return show_; }
  QString errorText() const;

 private:
  QLineEdit* password_;
  QLineEdit* confirm_;
  ToggleSwitch* show_;
  QLabel* error_;
};

// "新建密码库" / "编辑密码库": "名称" (focused) and "说明" (three to five
// lines). A blank name is refused with "名称不能为空。"; both come back trimmed.
class PasswordVaultDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PasswordVaultDialog(const std::optional<PasswordVault>& initial, QWidget* parent = nullptr);
  void submit();
  PasswordVaultEditorResult editorResult() const;
  QLineEdit* nameField() const { return name_; }
  QPlainTextEdit* descriptionField() const { return description_; }
  QString errorText() const;

 private:
  QLineEdit* name_;
  QPlainTextEdit* description_;
  QLabel* error_;
};

// "新建密码条目" / "编辑密码条目", 480 wide: the vault drop-down, title
// (focused), account, password (masked, eye button, strength line with
// "生成强密码"), the fixed-policy note, website, tags, notes, "收藏".
// Refuses a blank title ("标题不能为空。") before a blank password
// ("密码不能为空。"). Tags are split at the ASCII comma only.
class PasswordEntryDialog : public QDialog {
  Q_OBJECT
 public:
  PasswordEntryDialog(const QString& vaultId, const std::vector<PasswordVault>& vaults,
                      const std::optional<PasswordEntry>& initial, QWidget* parent = nullptr);
  void submit();
  PasswordEntryEditorResult editorResult() const;
  // Fills the password field with a generated strong password.
  void generatePassword();

  QComboBox* vaultField() const { return vault_; }
  QLineEdit* titleField() const { return title_; }
  QLineEdit* accountField() const { return account_; }
  QLineEdit* passwordField() const { return password_; }
  QPushButton* revealButton() const { return reveal_; }
  QLabel* strengthLabel() const { return strength_; }
  QPushButton* generateButton() const { return generate_; }
  QLineEdit* websiteField() const { return website_; }
  QLineEdit* tagsField() const { return tags_; }
  QPlainTextEdit* notesField() const { return notes_; }
  ToggleSwitch* favoriteSwitch() const { return favorite_; }
  QString errorText() const;

  // Splits at "," (ASCII only), trims, drops empty pieces and repeats.
  static QStringList splitTags(const QString& text);

 private:
  void updateStrength();
  void setRevealed(bool revealed);

  QComboBox* vault_;
  QLineEdit* title_;
  QLineEdit* account_;
  QLineEdit* password_;
  QPushButton* reveal_;
  QLabel* strength_;
  QPushButton* generate_;
  QLineEdit* website_;
  QLineEdit* tags_;
  QPlainTextEdit* notes_;
  ToggleSwitch* favorite_;
  QLabel* error_;
  bool revealed_ = false;
};
