#pragma once

// The password module's in-memory records. Their JSON form serves only the
// workspace state's in-memory round trip; nothing writes it to disk (entries
// live only in the encrypted vault files).
//
// Copies follow the state's pattern: `copyWith` takes a `...Changes` struct
// of optional fields; a field left empty keeps its value.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/storage/json.h"

struct PasswordEntryChanges;

struct PasswordEntry {
  QString id;
  QString vaultId;
  QString groupPath;
  QString title;
  QString account;
  QString password;
  QString website;
  QString notes;
  QStringList tags;
  bool favorite = false;
  QString updatedAt;
  QString lastUsedAt;

  // id and groupPath are always kept.
  PasswordEntry copyWith(const PasswordEntryChanges& changes) const;

  Json toJson() const;
  static PasswordEntry fromJson(const Json& map);

  bool operator==(const PasswordEntry&) const = default;
};

struct PasswordEntryChanges {
  std::optional<QString> vaultId;
  std::optional<QString> title;
  std::optional<QString> account;
  std::optional<QString> password;
  std::optional<QString> website;
  std::optional<QString> notes;
  std::optional<QStringList> tags;
  std::optional<bool> favorite;
  std::optional<QString> updatedAt;
  std::optional<QString> lastUsedAt;
};

struct PasswordVault {
  QString id;
  QString name;
  QString description;
  QString format = QStringLiteral("kdbx");
  QString storageFileName;

  // New name and description; id, format and storageFileName kept.
  PasswordVault copyWith(const QString& newName, const QString& newDescription) const;

  Json toJson() const;
  static PasswordVault fromJson(const Json& map);

  bool operator==(const PasswordVault&) const = default;
};

enum class PasswordStorageMode { kdbxVaults, none };

struct PasswordModuleStatus {
  PasswordStorageMode storageMode = PasswordStorageMode::none;
  bool needsMigration = false;
  bool unlocked = false;
};

// Where a list of entries came from: the data root and the generation of the
// master-password session it was decrypted under. Vault files are rebuilt
// only from entries whose origin matches the current unlock of that root;
// generation 0 means "not loaded from vault files" (locked, legacy, seed).
struct PasswordEntriesOrigin {
  QString root;
  std::uint64_t generation = 0;

  bool operator==(const PasswordEntriesOrigin&) const = default;
};

struct PasswordsSnapshot {
  std::vector<PasswordVault> vaults;
  std::vector<PasswordEntry> entries;
  PasswordEntriesOrigin entriesOrigin;
};
