#pragma once

// The dialogs and menus of the password pages behind one interface, so that
// tests answer them without a modal loop. The desktop implementation opens
// the password, vault and entry dialogs through the shell's managed dialog
// (which hides the whiteboard's web view meanwhile), the delete
// confirmations as plain modal dialogs, and the row menus as popup menus.

#include <QPoint>
#include <QString>
#include <optional>
#include <vector>

#include "features/passwords/domain/password_records.h"
#include "features/passwords/presentation/password_dialogs.h"

class QWidget;
class ShellContext;

struct PasswordsMenuEntry {
  QString value;
  QString label;
};

class PasswordsPrompts {
 public:
  virtual ~PasswordsPrompts() = default;
  // The one-password dialog: the text as typed, none when cancelled.
  virtual std::optional<QString> askPassword(QWidget* context, const QString& title, const QString& fieldLabel,
                                             const QString& confirmLabel) = 0;
  // "设置主密码": the new master password, none when cancelled.
  virtual std::optional<QString> askNewMasterPassword(QWidget* context) = 0;
  virtual std::optional<PasswordVaultEditorResult> editVault(QWidget* context,
                                                             const std::optional<PasswordVault>& initial) = 0;
  // Not called without vaults.
  virtual std::optional<PasswordEntryEditorResult> editEntry(QWidget* context, const QString& vaultId,
                                                             const std::vector<PasswordVault>& vaults,
                                                             const std::optional<PasswordEntry>& initial) = 0;
  // A plain confirmation with "取消" and the (filled) confirm button; true
  // only when confirmed.
  virtual bool confirm(QWidget* context, const QString& title, const QString& text, const QString& confirmLabel) = 0;
  // The chosen entry's value, none when dismissed.
  virtual std::optional<QString> chooseMenu(QWidget* anchor, const QPoint& globalPos,
                                            const std::vector<PasswordsMenuEntry>& entries) = 0;
};

class DesktopPasswordsPrompts final : public PasswordsPrompts {
 public:
  explicit DesktopPasswordsPrompts(ShellContext& shell) : shell_(shell) {}
  std::optional<QString> askPassword(QWidget* context, const QString& title, const QString& fieldLabel,
                                     const QString& confirmLabel) override;
  std::optional<QString> askNewMasterPassword(QWidget* context) override;
  std::optional<PasswordVaultEditorResult> editVault(QWidget* context,
                                                     const std::optional<PasswordVault>& initial) override;
  std::optional<PasswordEntryEditorResult> editEntry(QWidget* context, const QString& vaultId,
                                                     const std::vector<PasswordVault>& vaults,
                                                     const std::optional<PasswordEntry>& initial) override;
  bool confirm(QWidget* context, const QString& title, const QString& text, const QString& confirmLabel) override;
  std::optional<QString> chooseMenu(QWidget* anchor, const QPoint& globalPos,
                                    const std::vector<PasswordsMenuEntry>& entries) override;

 private:
  ShellContext& shell_;
};
