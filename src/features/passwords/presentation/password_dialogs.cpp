/*
 * Builds four window-modal password dialogs from shared helpers for the title, the labels, the
 * masked fields, the error line and the confirm button's style. A constructor lays its widgets out
 * from top to bottom, then ties both the confirm button and the Enter key to submit(). submit()
 * tests the fields in a fixed order, shows the first failure and leaves the dialog open, or clears
 * the error and calls accept(). The results are not stored: password() and editorResult() read the
 * live widgets, so call them after acceptance and before the dialog is destroyed.
 */
#include "features/passwords/presentation/password_dialogs.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

#include "features/passwords/domain/password_rules.h"
#include "features/passwords/presentation/passwords_icons.h"
#include "shell/api/dialog_frame.h"
#include "shell/api/dialog_submit_on_enter.h"
#include "shell/api/shell_elements.h"

namespace {

// Masked fields show a bullet per character.
const QString kPasswordFieldStyle = QStringLiteral("QLineEdit{lineedit-password-character:8226;}");

// The frame's look on a dialog of our own class: bold title at the top.
QVBoxLayout* frame(QDialog* dialog, const QString& title, int width) {
  dialog->setWindowTitle(title);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setFixedWidth(width);
  // Constructing the layout with the dialog installs it there, so callers add their rows to the
  // returned layout and must not set a second one.
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(8);
  auto* heading = new QLabel(title, dialog);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  QFont bold = heading->font();
  bold.setBold(true);
  // Scales the label's own size, so a 10 pt font gives an 11.5 pt heading.
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  heading->setFont(bold);
  layout->addWidget(heading);
  return layout;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setProperty("muted", true);
  return label;
}

QLineEdit* maskedField(QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setEchoMode(QLineEdit::Password);
  field->setStyleSheet(kPasswordFieldStyle);
  // The fixed font keeps look-alike characters (l, 1, I, O, 0) apart when
  // the password is shown, and draws the mask as plain bullets.
  field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // As tall as the dialog's other one-line fields, whose font is taller.
  QLineEdit probe(parent);
  // Polishing applies style and font now, before either widget is shown; without it sizeHint()
  // could measure the unstyled fields. The probe lives on the stack, so it leaves the parent again
  // when this function returns.
  probe.ensurePolished();
  field->ensurePolished();
  // The larger hint wins: with 24 for the fixed font and 27 for the probe, the minimum becomes 27.
  field->setMinimumHeight(std::max(field->sizeHint().height(), probe.sizeHint().height()));
  // These are requests to the input method not to predict, capitalise or store the text; the field
  // itself enforces none of them.
  field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                             Qt::ImhSensitiveData);
  return field;
}

QLabel* errorLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("dialogError"));
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("QLabel{color:#C0392B;font-size:9pt;}"));
  // Starts hidden, because the errorText() methods take a hidden label to mean that there is no
  // error.
  label->hide();
  return label;
}

void showError(QLabel* label, const QString& text) {
  label->setText(text);
  // Empty text hides the label, which is how a successful submit() clears the previous error.
  label->setVisible(!text.isEmpty());
}

// A "显示密码" switch with its label.
ToggleSwitch* revealSwitch(QVBoxLayout* layout, QWidget* parent) {
  // Builds the row but connects nothing: the caller knows which fields the switch has to unmask.
  // Two dialogs use this helper, so a lookup by object name should start from one dialog.
  auto* row = new QHBoxLayout();
  auto* toggle = new ToggleSwitch(parent);
  toggle->setObjectName(QStringLiteral("showPasswordSwitch"));
  row->addWidget(toggle);
  row->addWidget(new QLabel(QStringLiteral("显示密码"), parent));
  row->addStretch(1);
  layout->addLayout(row);
  return toggle;
}

void styleConfirm(QPushButton* confirm) {
  confirm->setStyleSheet(QString());
  confirm->setProperty("filled", true);
  // With both flags off, QDialog does not click this button by itself on Enter. The key reaches
  // submit() through the DialogSubmitOnEnter that the constructors create.
  confirm->setDefault(false);
  confirm->setAutoDefault(false);
}

// A plain text field of three to five lines.
QPlainTextEdit* multiLine(QWidget* parent) {
  auto* field = new QPlainTextEdit(parent);
  // Heights follow the font: a line spacing of 16 gives a minimum of 62 and a maximum of 94, where
  // 14 is the allowance around the text.
  const int line = field->fontMetrics().lineSpacing();
  field->setMinimumHeight(line * 3 + 14);
  field->setMaximumHeight(line * 5 + 14);
  // Tab moves on to the next field here instead of inserting a tab character.
  field->setTabChangesFocus(true);
  return field;
}

}  // namespace

// --- one password ---

SinglePasswordDialog::SinglePasswordDialog(const QString& title, const QString& fieldLabelText,
                                           const QString& confirmLabel, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("singlePasswordDialog"));
  QVBoxLayout* layout = frame(this, title, 420);
  // A parameter named fieldLabel, as in the header, would hide the helper called on this line.
  layout->addWidget(fieldLabel(fieldLabelText, this));
  field_ = maskedField(this);
  field_->setObjectName(QStringLiteral("passwordField"));
  layout->addWidget(field_);
  show_ = revealSwitch(layout, this);
  // Only the display changes. text() returns the real characters in both echo modes, so password()
  // does not depend on the switch.
  connect(show_, &QAbstractButton::toggled, this, [this](bool on) {
    field_->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
  });
  error_ = errorLabel(this);
  layout->addWidget(error_);
  auto [cancel, confirm] = dialog_frame::addButtonRow(this, layout, confirmLabel);
  confirm_ = confirm;
  styleConfirm(confirm);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, &SinglePasswordDialog::submit);
  // Enter takes the same route as the confirm button, so both run the same checks.
  new DialogSubmitOnEnter(this, [this] { submit(); }, field_);
  field_->setFocus(Qt::OtherFocusReason);
}

void SinglePasswordDialog::submit() {
  // Trimming serves the test alone: three spaces are refused, while " ab " passes and keeps its
  // spaces in password().
  if (field_->text().trimmed().isEmpty()) {
    showError(error_, QStringLiteral("密码不能为空。"));
    return;
  }
  // Clear the error before accepting, or errorText() would still report the failure of an earlier
  // attempt.
  showError(error_, QString());
  accept();
}

QString SinglePasswordDialog::password() const { return field_->text(); }
// isHidden() reflects an explicit hide() and not whether the dialog is on screen, so this also
// answers correctly before the dialog is shown.
QString SinglePasswordDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

// --- new master password ---

MasterPasswordSetupDialog::MasterPasswordSetupDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("masterPasswordSetupDialog"));
  QVBoxLayout* layout = frame(this, QStringLiteral("设置主密码"), 420);
  layout->addWidget(fieldLabel(QStringLiteral("主密码"), this));
  password_ = maskedField(this);
  password_->setObjectName(QStringLiteral("masterPasswordField"));
  layout->addWidget(password_);
  layout->addWidget(fieldLabel(QStringLiteral("确认主密码"), this));
  // In this class confirm_ is the second password field. In SinglePasswordDialog the same name
  // holds the confirm button, which is the local variable confirm below.
  confirm_ = maskedField(this);
  confirm_->setObjectName(QStringLiteral("confirmPasswordField"));
  layout->addWidget(confirm_);
  show_ = revealSwitch(layout, this);
  // Both fields switch together, so the two entries can be compared by eye.
  connect(show_, &QAbstractButton::toggled, this, [this](bool on) {
    password_->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    confirm_->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
  });
  error_ = errorLabel(this);
  layout->addWidget(error_);
  auto [cancel, confirm] = dialog_frame::addButtonRow(this, layout, QStringLiteral("确认"));
  styleConfirm(confirm);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, &MasterPasswordSetupDialog::submit);
  new DialogSubmitOnEnter(this, [this] { submit(); });
  password_->setFocus(Qt::OtherFocusReason);
}

void MasterPasswordSetupDialog::submit() {
  const QString text = password_->text();
  if (text.trimmed().isEmpty()) {
    showError(error_, QStringLiteral("主密码不能为空。"));
    return;
  }
  // Counts the untrimmed text: seven letters and a space pass. A character outside the basic plane
  // takes two units, so four emoji also reach 8.
  if (text.size() < 8) {
    showError(error_, QStringLiteral("主密码至少需要 8 位。"));
    return;
  }
  // Compares untrimmed text, so a trailing space in one field alone is a mismatch. An empty
  // confirmation also ends here, since text has at least 8 units by now.
  if (confirm_->text() != text) {
    showError(error_, QStringLiteral("两次输入的主密码不一致。"));
    return;
  }
  showError(error_, QString());
  accept();
}

QString MasterPasswordSetupDialog::password() const { return password_->text(); }
QString MasterPasswordSetupDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

// --- vault ---

PasswordVaultDialog::PasswordVaultDialog(const std::optional<PasswordVault>& initial, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("passwordVaultDialog"));
  // The optional vault picks the title and fills the fields, but no copy of it is kept. The result
  // carries no id either, so the caller has to remember which vault is being edited.
  QVBoxLayout* layout = frame(this, initial ? QStringLiteral("编辑密码库") : QStringLiteral("新建密码库"), 420);
  layout->addWidget(fieldLabel(QStringLiteral("名称"), this));
  name_ = new QLineEdit(initial ? initial->name : QString(), this);
  name_->setObjectName(QStringLiteral("vaultNameField"));
  layout->addWidget(name_);
  layout->addWidget(fieldLabel(QStringLiteral("说明"), this));
  description_ = multiLine(this);
  description_->setObjectName(QStringLiteral("vaultDescriptionField"));
  description_->setPlainText(initial ? initial->description : QString());
  layout->addWidget(description_);
  error_ = errorLabel(this);
  layout->addWidget(error_);
  auto [cancel, confirm] = dialog_frame::addButtonRow(this, layout, QStringLiteral("保存"));
  styleConfirm(confirm);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, &PasswordVaultDialog::submit);
  new DialogSubmitOnEnter(this, [this] { submit(); });
  name_->setFocus(Qt::OtherFocusReason);
}

void PasswordVaultDialog::submit() {
  // Uses the same trimming as editorResult(), so a name accepted here does not come back empty.
  if (name_->text().trimmed().isEmpty()) {
    showError(error_, QStringLiteral("名称不能为空。"));
    return;
  }
  showError(error_, QString());
  accept();
}

PasswordVaultEditorResult PasswordVaultDialog::editorResult() const {
  // Trims at the time of reading and leaves the widgets as typed. Line breaks inside the
  // description survive; those at its ends do not.
  return {name_->text().trimmed(), description_->toPlainText().trimmed()};
}

QString PasswordVaultDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

// --- entry ---

PasswordEntryDialog::PasswordEntryDialog(const QString& vaultId, const std::vector<PasswordVault>& vaults,
                                         const std::optional<PasswordEntry>& initial, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("passwordEntryDialog"));
  QVBoxLayout* layout = frame(this, initial ? QStringLiteral("编辑密码条目") : QStringLiteral("新建密码条目"), 480);

  layout->addWidget(fieldLabel(QStringLiteral("所属密码库"), this));
  vault_ = new QComboBox(this);
  vault_->setObjectName(QStringLiteral("entryVaultField"));
  // The id travels as item data. Preselection and result both use it, so two vaults with the same
  // name stay distinct.
  for (const PasswordVault& v : vaults) vault_->addItem(v.name, v.id);
  // findData() answers -1 for an unknown id, and max() turns that into 0, the first vault. With no
  // vaults the box has no current item.
  vault_->setCurrentIndex(std::max(0, vault_->findData(vaultId)));
  layout->addWidget(vault_);

  // Appends a label and a field at the current end of the layout, so the order of the calls is the
  // order on screen. It captures locals by reference and must not outlive the constructor.
  const auto line = [&](const QString& label, const QString& name, const QString& text) {
    layout->addWidget(fieldLabel(label, this));
    auto* field = new QLineEdit(text, this);
    field->setObjectName(name);
    layout->addWidget(field);
    return field;
  };
  title_ = line(QStringLiteral("标题"), QStringLiteral("entryTitleField"), initial ? initial->title : QString());
  account_ = line(QStringLiteral("账号"), QStringLiteral("entryAccountField"), initial ? initial->account : QString());

  layout->addWidget(fieldLabel(QStringLiteral("密码"), this));
  auto* passwordRow = new QHBoxLayout();
  password_ = maskedField(this);
  password_->setObjectName(QStringLiteral("entryPasswordField"));
  // Filled before textChanged is connected further down. With the connection made first,
  // updateStrength() would run while strength_ is not yet created.
  password_->setText(initial ? initial->password : QString());
  passwordRow->addWidget(password_, 1);
  reveal_ = new QPushButton(this);
  reveal_->setObjectName(QStringLiteral("revealPasswordButton"));
  reveal_->setFlat(true);
  reveal_->setFixedWidth(36);
  passwordRow->addWidget(reveal_);
  layout->addLayout(passwordRow);
  connect(reveal_, &QPushButton::clicked, this, [this] { setRevealed(!revealed_); });
  // Sets the first echo mode, tooltip and icon in one go. It uses both password_ and reveal_, so
  // it has to come after their creation.
  setRevealed(false);

  auto* strengthRow = new QHBoxLayout();
  strength_ = new QLabel(this);
  strength_->setObjectName(QStringLiteral("strengthLabel"));
  strengthRow->addWidget(strength_);
  strengthRow->addStretch(1);
  generate_ = new QPushButton(QStringLiteral("生成强密码"), this);
  generate_->setIcon(passwords_icons::icon(passwords_icons::Glyph::wand, QColor(0x2D, 0x68, 0xC4)));
  generate_->setObjectName(QStringLiteral("generatePasswordButton"));
  generate_->setFlat(true);
  strengthRow->addWidget(generate_);
  layout->addLayout(strengthRow);
  connect(generate_, &QPushButton::clicked, this, &PasswordEntryDialog::generatePassword);
  // Typed and generated passwords both arrive through this signal, so one connection keeps the
  // strength line current.
  connect(password_, &QLineEdit::textChanged, this, [this] { updateStrength(); });
  // The initial text was set before the connection existed, so the first label needs this explicit
  // call.
  updateStrength();

  // This is fixed text, while the password itself comes from
  // password_rules::generateStrongPassword(). A change to the rule there needs a change to this
  // sentence.
  auto* policy = new QLabel(QStringLiteral("固定策略：16 位，包含大小写字母、数字和符号；当前不开放参数配置。"), this);
  policy->setWordWrap(true);
  policy->setStyleSheet(QStringLiteral("QLabel{color:#6F7882;font-size:9pt;}"));
  layout->addWidget(policy);

  website_ = line(QStringLiteral("网址"), QStringLiteral("entryWebsiteField"), initial ? initial->website : QString());
  website_->setPlaceholderText(QStringLiteral("https://example.com/login"));
  // The separator matches splitTags(), which cuts at the comma and trims the space: "work, mail"
  // comes back as the same two tags. A tag that itself contained a comma would come back as two.
  tags_ = line(QStringLiteral("标签"), QStringLiteral("entryTagsField"),
               initial ? initial->tags.join(QStringLiteral(", ")) : QString());
  tags_->setPlaceholderText(QStringLiteral("工作, 邮箱, 购物"));
  layout->addWidget(fieldLabel(QStringLiteral("备注"), this));
  notes_ = multiLine(this);
  notes_->setObjectName(QStringLiteral("entryNotesField"));
  notes_->setPlainText(initial ? initial->notes : QString());
  layout->addWidget(notes_);

  auto* favoriteRow = new QHBoxLayout();
  favorite_ = new ToggleSwitch(this);
  favorite_->setObjectName(QStringLiteral("favoriteSwitch"));
  favorite_->setChecked(initial && initial->favorite);
  favoriteRow->addWidget(favorite_);
  favoriteRow->addWidget(new QLabel(QStringLiteral("收藏"), this));
  favoriteRow->addStretch(1);
  layout->addLayout(favoriteRow);

  error_ = errorLabel(this);
  layout->addWidget(error_);
  auto [cancel, confirm] = dialog_frame::addButtonRow(this, layout, QStringLiteral("保存"));
  styleConfirm(confirm);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, &PasswordEntryDialog::submit);
  new DialogSubmitOnEnter(this, [this] { submit(); });
  title_->setFocus(Qt::OtherFocusReason);
}

void PasswordEntryDialog::setRevealed(bool revealed) {
  // The flag, the echo mode, the tooltip and the icon change together here, so other code should
  // not set the echo mode directly. Tooltip and icon describe what the next click does, not the
  // present state: a revealed password shows the crossed-out eye's "hide" action.
  revealed_ = revealed;
  password_->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
  reveal_->setToolTip(revealed ? QStringLiteral("隐藏密码") : QStringLiteral("显示密码"));
  reveal_->setIcon(passwords_icons::icon(revealed ? passwords_icons::Glyph::eyeOff : passwords_icons::Glyph::eye,
                                         QColor(0x6F, 0x78, 0x82)));
}

void PasswordEntryDialog::updateStrength() {
  // Rates the raw text, spaces included, because that is what editorResult() returns.
  const QString text = password_->text();
  strength_->setText(QStringLiteral("强度：") + password_rules::passwordInputStrengthLabel(text));
  // name() gives #rrggbb, so an alpha value in the tone has no effect on the label.
  strength_->setStyleSheet(QStringLiteral("QLabel{font-size:9pt;font-weight:700;color:%1;}")
                               .arg(QColor::fromRgba(password_rules::passwordInputStrengthTone(text)).name()));
}

// setText() emits textChanged, which refreshes the strength line. The echo mode stays as it was,
// so a masked field keeps the new password masked.
void PasswordEntryDialog::generatePassword() { password_->setText(password_rules::generateStrongPassword()); }

// Keeps the first occurrence and the typed order: "work,, mail,work" gives "work" and "mail". The
// comparison is case-sensitive, so "Work" and "work" both stay, and a full-width comma remains
// part of the tag.
QStringList PasswordEntryDialog::splitTags(const QString& text) {
  QStringList out;
  QSet<QString> seen;
  for (const QString& piece : text.split(QLatin1Char(','))) {
    const QString tag = piece.trimmed();
    if (tag.isEmpty() || seen.contains(tag)) continue;
    seen.insert(tag);
    out.push_back(tag);
  }
  return out;
}

void PasswordEntryDialog::submit() {
  if (title_->text().trimmed().isEmpty()) {
    showError(error_, QStringLiteral("标题不能为空。"));
    return;
  }
  // The password is trimmed for this test alone.
  if (password_->text().trimmed().isEmpty()) {
    showError(error_, QStringLiteral("密码不能为空。"));
    return;
  }
  showError(error_, QString());
  accept();
}

PasswordEntryEditorResult PasswordEntryDialog::editorResult() const {
  // Gathers the fields afresh on each call. The text fields are trimmed except the password, whose
  // outer spaces may be meant.
  PasswordEntryEditorResult r;
  // Reads the id stored as item data, not the name on display; without a current item this is an
  // empty string.
  r.vaultId = vault_->currentData().toString();
  r.title = title_->text().trimmed();
  r.account = account_->text().trimmed();
  r.password = password_->text();
  r.website = website_->text().trimmed();
  r.notes = notes_->toPlainText().trimmed();
  r.tags = splitTags(tags_->text());
  r.favorite = favorite_->isChecked();
  return r;
}

QString PasswordEntryDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }
