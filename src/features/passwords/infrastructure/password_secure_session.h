#pragma once

// The master-password session of the process: the password of one data root
// while its vaults are unlocked, in memory only (never logged or written).
//
// Every open and every clear starts a new generation. A list of entries read
// under one generation carries it (`PasswordEntriesOrigin`); vault files are
// rebuilt only from entries of the current generation of the same root, so a
// persist captured while locked, before an unlock or for another root never
// rewrites a vault file. The session belongs to the root it was opened for:
// another root counts as locked.
//
// The page-level flows (quick unlock, gate pages) are built on top of it.

#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>

class PasswordSecureSession {
 public:
  static PasswordSecureSession& instance();

  // Holds `password` for `root` and starts a new generation.
  void open(const QString& root, const QString& password);
  // Forgets the password and starts a new generation.
  void clear();

  bool unlocked() const;
  bool isUnlockedFor(const QString& root) const;
  // The master password while unlocked for `root`.
  std::optional<QString> passwordFor(const QString& root) const;
  std::uint64_t generation() const;
  // The root key the session compares (cleaned, "/" separators).
  static QString rootKey(const QString& root);

 private:
  mutable std::mutex mutex_;
  QString root_;
  QString password_;
  std::uint64_t generation_ = 0;
};
