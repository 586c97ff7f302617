#pragma once

// The password module on disk:
//
//   passwords/secure/meta.json      the secure index (mode, bcrypt hash, vaults)
//   passwords/secure/<file>.kdbx    one KDBX 4.1 vault file per vault
//   passwords/meta.json             legacy index (vault order)
//   passwords/<vault>/meta.json     legacy vault folder
//   passwords/<vault>/*.tpass       legacy plain entries (read for migration only)
//
// Static and synchronous. Every operation that writes (the persist's write,
// set-up, unlock, migration) must run on the data root's one serial queue, so
// that no older snapshot overwrites a newer file.
//
// Safety rules of the secure side:
// - vault files are rebuilt only while the session is unlocked for this root
//   and only from entries loaded under the session's current generation
//   (`PasswordEntriesOrigin`); any other write touches the index alone;
// - a .kdbx file the previously read index does not list is never deleted or
//   overwritten: a vault whose wanted name is taken gets a free name;
// - an index fileName must be a plain file name inside passwords/secure;
// - while unlocked, what the vault files held when last read or written
//   stays with the session (dropped at lock); a rebuild starts from it and
//   changes only the module's entries and the vault's name and description,
//   so what other KDBX programs stored (in entries, groups, the database's
//   settings, the recycle bin) stays, and only what was deleted here is
//   recorded as deleted;
// - plain-text passwords of the legacy layout stay in memory; nothing here
//   logs an entry or writes an entry file.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/storage/json.h"
#include "features/passwords/domain/password_records.h"
#include "features/passwords/infrastructure/kdbx/kdbx_cancellation.h"

class KdbxDatabase;
class KdbxEntry;
class KdbxGroup;

struct PasswordVaultIndexRecord {
  QString id;
  QString name;
  QString description;
  QString fileName;
  QString format = QStringLiteral("kdbx");

  PasswordVault toVault() const;
  Json toJson() const;
  bool operator==(const PasswordVaultIndexRecord&) const = default;
};

struct PasswordsStorageMetadata {
  PasswordStorageMode storageMode = PasswordStorageMode::none;
  QStringList vaultOrder;
  std::vector<PasswordVaultIndexRecord> vaults;
  QString masterPasswordHash;
};

// A refused gate operation; the message is the user-facing text.
class PasswordStateError : public std::runtime_error {
 public:
  explicit PasswordStateError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};

struct ParsedPasswordEntryContent {
  QMap<QString, QString> header;  // keys lower-cased
  QString body;
};

// The vault files an unlock will read, decrypted ahead of it (off the root
// queue, while earlier writes of other modules still run there). The unlock
// takes a file from it only when the file is still the one read (same
// inode, size and modification time) and the index still has the same
// hash; anything else it reads itself.
struct PasswordVaultsReadAhead {
  QString masterPasswordHash;  // the hash the password was checked against
  struct File {
    QString fileName;
    QByteArray stamp;  // inode, size and modification time when read
    std::shared_ptr<KdbxDatabase> db;
  };
  std::vector<File> files;
};

class PasswordsModuleStorage {
 public:
  inline static const QString kStorageModeKdbx = QStringLiteral("kdbx-vaults");

  // --- module level ---
  // Secure index in mode kdbx-vaults: the index's vaults and, while unlocked
  // for this root, their entries (origin set). Otherwise the legacy layout.
  static PasswordsSnapshot read(const QString& dataRoot, const std::vector<PasswordEntry>& fallbackEntries,
                                const std::vector<PasswordVault>& fallbackVaults);
  // Secure index in mode kdbx-vaults: the secure write (vault files only for
  // entries of `origin` matching the current unlock). Otherwise the legacy
  // folders are kept in step with the vault list.
  static void write(const QString& dataRoot, const std::vector<PasswordVault>& vaults,
                    const std::vector<PasswordEntry>& entries, const PasswordEntriesOrigin& origin);

  // --- secure side ---
  static PasswordsStorageMetadata readSecureMetadata(const QString& dataRoot);
  static void writeSecureMetadata(const QString& dataRoot, const PasswordsStorageMetadata& metadata);
  // While unlocked, also keeps what the files held for the next rebuild
  // (see writeSecureSnapshot). A set `cancel` stops the read with
  // KdbxCancelledError.
  static PasswordsSnapshot readSecureSnapshot(const QString& dataRoot, const PasswordsStorageMetadata& metadata,
                                              const KdbxCancellation* cancel = nullptr,
                                              const PasswordVaultsReadAhead* ahead = nullptr);
  // Rebuilds the vault files from the module's entries when `origin` matches
  // the current unlock, each from the database the file held when last read
  // or written (a new one for a new vault). An entry read from or last
  // written to a vault file keeps its place and what the module does not
  // model (UUID, attachments, other string fields, history, icons,
  // auto-type, other custom data), matched by the module entry id; a change
  // of its module fields adds the old version to its history. Groups,
  // database settings and the recycle bin are left as they were.
  static void writeSecureSnapshot(const QString& dataRoot, const std::vector<PasswordEntry>& entries,
                                  const PasswordsStorageMetadata& metadata, const std::vector<PasswordVault>& vaults,
                                  const PasswordEntriesOrigin& origin);
  static QString vaultFileNameFor(const PasswordVault& vault);
  // True for a name that stays inside the secure folder: not blank, no
  // separator, not "." or "..", no control character.
  static bool isPlainFileName(const QString& name);
  static void atomicWriteBytes(const QString& file, const QByteArray& bytes);
  static PasswordEntry passwordEntryFromKdbxEntry(const KdbxEntry& entry, const QString& vaultId);
  static void applyPasswordEntryToKdbxEntry(KdbxEntry& entry, const PasswordEntry& source, const QDateTime& now);
  static KdbxGroup* ensureKdbxGroupPath(KdbxDatabase& db, const QString& groupPath, const QDateTime& now);
  static QString passwordsRootPath(const QString& dataRoot);
  static QString secureRootPath(const QString& dataRoot);
  static QString secureMetadataFile(const QString& dataRoot);

  // --- gate operations (session) ---
  static PasswordModuleStatus inspect(const QString& dataRoot);
  // Writes a new index (no vaults, a fresh bcrypt hash) and opens the session.
  static void initializeSecureStore(const QString& dataRoot, const QString& password);
  // True and the session opened when the password matches the index hash
  // and every vault file opens with it; a failing vault file clears the
  // session again and throws. A set `cancel` stops the vault reads with
  // KdbxCancelledError and leaves the module locked. `snapshot`, when
  // given, receives what the vault files were read as (the module's read
  // under the new session), so a caller's reload needs no second pass.
  // `ahead`: vault files read ahead (readVaultsAhead), taken where they still
  // hold.
  static bool unlock(const QString& dataRoot, const QString& password, const KdbxCancellation* cancel = nullptr,
                     PasswordsSnapshot* snapshot = nullptr, const PasswordVaultsReadAhead* ahead = nullptr);
  // Checks the password against the index and decrypts the vault files it
  // lists, without opening the session; none when the password does not
  // match or a file does not open (the unlock then reads and reports).
  static std::shared_ptr<const PasswordVaultsReadAhead> readVaultsAhead(const QString& dataRoot,
                                                                        const QString& password,
                                                                        const KdbxCancellation* cancel = nullptr);
  static void lock();
  // Adds the entries of the KDBX file at `sourcePath` (opened with
  // `sourcePassword`) as a new vault and rewrites every vault file under the
  // master password. The new vault's file name is unique against the index
  // and the folder; the source file is neither changed nor copied. Sets the
  // module up first when it is not (master password of 8 characters or
  // more). The new vault file keeps what the source entries hold beyond the
  // module's fields (history, attachments, other string fields...). Throws
  // FileSystemError, KdbxError or PasswordStateError; KdbxCancelledError
  // when `cancel` is set while the files are opened. A session the import
  // opened is cleared again when it fails.
  static PasswordVault importKdbxVault(const QString& dataRoot, const QString& masterPassword,
                                       const QString& sourcePassword, const QString& sourcePath,
                                       const KdbxCancellation* cancel = nullptr);

  // --- legacy plain layout ---
  static PasswordsSnapshot readLegacySnapshot(const QString& dataRoot,
                                              const std::vector<PasswordEntry>& fallbackEntries = {},
                                              const std::vector<PasswordVault>& fallbackVaults = {});
  static void writeLegacySnapshot(const QString& dataRoot, const std::vector<PasswordVault>& vaults,
                                  const std::vector<PasswordEntry>& entries);
  static Json readLegacyMetadata(const QString& dataRoot);
  static void writeLegacyMetadata(const QString& dataRoot, const std::vector<PasswordVault>& vaults);
  static void writeVaultMeta(const QString& vaultFolder, const PasswordVault& vault);
  static ParsedPasswordEntryContent readEntryContent(const QString& file);
  static ParsedPasswordEntryContent parseEntryContent(const QString& text);
  static bool isLegacyEntryFile(const QString& file);
  static bool hasLegacyPlaintext(const QString& dataRoot);
  // Vault files first, the index last, then the plain files are deleted; on
  // a failure the files written so far are removed and the legacy layout
  // stays offered.
  static void migrateLegacyToKdbx(const QString& dataRoot, const QString& masterPassword);
  static void deleteLegacyPlaintext(const QString& dataRoot);
  static QStringList normalizedVaultOrder(const Json& legacyMetadata);
  static QString fileStem(const QString& fileName);
  static QString extensionOf(const QString& fileName);
};
