#pragma once

// The per-data-root quick-unlock password in the desktop's credential store.
// The credential is named by the target "Ombrix.PasswordSecureStore::"
// followed by the data-root path exactly as received, with the user name
// "ombrix-password-module". There is no plain-text fallback: without a
// working credential store every operation fails.

#include <QString>

inline const QString kQuickUnlockTargetPrefix = QStringLiteral("Ombrix.PasswordSecureStore::");
inline const QString kQuickUnlockUserName = QStringLiteral("ombrix-password-module");

inline QString quickUnlockTarget(const QString& rootPath) { return kQuickUnlockTargetPrefix + rootPath; }

class QuickUnlockCredentialStore {
 public:
  virtual ~QuickUnlockCredentialStore() = default;
  // The stored password; the empty text when none is stored or reading fails.
  virtual QString read(const QString& rootPath) = 0;
  // Stores (replacing) the password; answers whether the store accepted it.
  virtual bool write(const QString& rootPath, const QString& password) = 0;
  // Removes the credential; true also when there was none.
  virtual bool remove(const QString& rootPath) = 0;
};

// The Secret Service (through qtkeychain): the target is the service name
// and the user name the key. Each call blocks until the store answered,
// processing only non-input events meanwhile.
class SecretServiceCredentialStore final : public QuickUnlockCredentialStore {
 public:
  QString read(const QString& rootPath) override;
  bool write(const QString& rootPath, const QString& password) override;
  bool remove(const QString& rootPath) override;
};
