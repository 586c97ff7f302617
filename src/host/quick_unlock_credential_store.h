#pragma once

// The per-data-root quick-unlock password in the desktop's credential store.
// The credential is named by the target "Ombrix.PasswordSecureStore::"
// followed by the data-root path exactly as received, with the user name
// "ombrix-password-module". There is no plain-text fallback: without a
// working credential store every operation fails.

#include <QDBusConnection>
#include <QString>
#include <optional>

inline const QString kQuickUnlockTargetPrefix = QStringLiteral("Ombrix.PasswordSecureStore::");
inline const QString kQuickUnlockUserName = QStringLiteral("ombrix-password-module");

inline QString quickUnlockTarget(const QString& rootPath) { return kQuickUnlockTargetPrefix + rootPath; }

class QuickUnlockCredentialStore {
 public:
  virtual ~QuickUnlockCredentialStore() = default;
  // The stored password; the empty text when none is stored or reading fails.
  // May make the store ask the user to unlock it first.
  virtual QString read(const QString& rootPath) = 0;
  // Whether a password is stored for the root. A store that can tell
  // without handing the secret out (and so without asking to be unlocked)
  // answers so; this default reads it.
  virtual bool has(const QString& rootPath) { return !read(rootPath).isEmpty(); }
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
  // `bus`: where the Secret Service is asked directly (by default the
  // session bus); qtkeychain finds its own.
  explicit SecretServiceCredentialStore(std::optional<QDBusConnection> bus = std::nullopt);
  QString read(const QString& rootPath) override;
  // An item search by attributes over D-Bus, which reports items of locked
  // collections too and never prompts. Only when the Secret Service does not
  // answer, or knows no such item on a KDE desktop (where qtkeychain may
  // keep it in KWallet), is the password read instead.
  bool has(const QString& rootPath) override;
  bool write(const QString& rootPath, const QString& password) override;
  bool remove(const QString& rootPath) override;

 private:
  // True when the Secret Service holds an item for the root (locked or
  // not); none when it could not be asked.
  std::optional<bool> secretServiceHasItem(const QString& rootPath);
  std::optional<QDBusConnection> bus_;
};
