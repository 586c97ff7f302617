/*
 * Holds one root's password and the memory of its vault files for the whole process, each access
 * to them under one mutex. Slow work runs outside the lock: a caller notes the generation, reads
 * files, then hands the number back, and a result from an ended session is refused.
 */
#include "features/passwords/infrastructure/password_secure_session.h"

#include <QDir>

#include "core/storage/path_utils.h"
#include "core/storage/path_utils.h"

PasswordSecureSession& PasswordSecureSession::instance() {
  static PasswordSecureSession session;
  return session;
}

// Works on the text alone: "/data//a/" and "/data/a" give the same key, a symbolic link to that
// folder another one.
QString PasswordSecureSession::rootKey(const QString& root) {
  return QDir::cleanPath(PathUtils::toSlashes(PathUtils::trimTrailingSeparators(root)));
}

void PasswordSecureSession::open(const QString& root, const QString& password) {
  std::lock_guard lock(mutex_);
  root_ = rootKey(root);
  password_ = password;
  memory_.reset();
  ++generation_;
}

void PasswordSecureSession::clear() {
  std::lock_guard lock(mutex_);
  root_.clear();
  password_.fill(QChar(0));
  password_.clear();
  memory_.reset();
  ++generation_;
}

bool PasswordSecureSession::unlocked() const {
  std::lock_guard lock(mutex_);
  return !password_.isEmpty();
}

bool PasswordSecureSession::isUnlockedFor(const QString& root) const {
  std::lock_guard lock(mutex_);
  return !password_.isEmpty() && root_ == rootKey(root);
}

std::optional<QString> PasswordSecureSession::passwordFor(const QString& root) const {
  std::lock_guard lock(mutex_);
  // Tested here and not through isUnlockedFor(), which would lock the non-recursive mutex_ again.
  if (password_.isEmpty() || root_ != rootKey(root)) return std::nullopt;
  return password_;
}

std::uint64_t PasswordSecureSession::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

std::shared_ptr<const PasswordVaultFilesMemory> PasswordSecureSession::vaultFilesMemory(std::uint64_t generation) const {
  std::lock_guard lock(mutex_);
  return generation == generation_ && !password_.isEmpty() ? memory_ : nullptr;
}

void PasswordSecureSession::setVaultFilesMemory(std::uint64_t generation,
                                                std::shared_ptr<const PasswordVaultFilesMemory> memory) {
  std::lock_guard lock(mutex_);
  // After clear() moves generation 3 to 4, a store for 3 fails the first test; one for 4 fails the
  // second, since the session is locked.
  if (generation == generation_ && !password_.isEmpty()) memory_ = std::move(memory);
}
