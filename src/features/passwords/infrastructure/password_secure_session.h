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
#include <memory>
#include <mutex>
#include <optional>

// What the vault files held when last read or written (defined by the
// storage; the session only keeps it for the generation it belongs to).
struct PasswordVaultFilesMemory;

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

  // What the vault files held when last read or written under `generation`
  // (decrypted, so it lives exactly as long as that unlock): nothing for any
  // other generation. A store for an older generation is ignored; every open
  // and clear drops it.
  std::shared_ptr<const PasswordVaultFilesMemory> vaultFilesMemory(std::uint64_t generation) const;
  void setVaultFilesMemory(std::uint64_t generation, std::shared_ptr<const PasswordVaultFilesMemory> memory);

 private:
  mutable std::mutex mutex_;
  QString root_;
  QString password_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<const PasswordVaultFilesMemory> memory_;
};
