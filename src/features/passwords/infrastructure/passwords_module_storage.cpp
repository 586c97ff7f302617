#include "features/passwords/infrastructure/passwords_module_storage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/storage/path_utils.h"
#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "core/storage/file_mode.h"
#include "core/storage/json_fields.h"
#include "core/storage/path_utils.h"
#include "core/storage/serial_queue.h"
#include "core/storage/storage_fs.h"
#include "core/storage/unreadable_file.h"
#include "core/crypto/bcrypt_hasher.h"
#include "features/passwords/infrastructure/kdbx/kdbx_database.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"
#include "features/passwords/infrastructure/kdbx/kdbx_reader.h"
#include "features/passwords/infrastructure/kdbx/kdbx_writer.h"
#include "features/passwords/infrastructure/password_secure_session.h"

using namespace json_fields;

namespace {

const QString kSecureFolderName = QStringLiteral("secure");
const QString kMetaFileName = QStringLiteral("meta.json");
const QString kFavoriteKey = QStringLiteral("ombrix.favorite");
const QString kUpdatedAtKey = QStringLiteral("ombrix.updatedAt");
const QString kLastUsedAtKey = QStringLiteral("ombrix.lastUsedAt");
// Metadata item of a vault file: the vault's description as the module last
// wrote the file, so that a save can tell a description the user changed in
// the app from one another program wrote into the file.
const QString kDescriptionKey = QStringLiteral("ombrix.description");

QString rootOf(const QString& dataRoot) { return PathUtils::trimTrailingSeparators(dataRoot); }

void ensureFolder(const QString& path) {
  if (QFileInfo(path).isDir()) return;
  if (!QDir().mkpath(path)) throw FileSystemError(QStringLiteral("Creation failed"), path, errno ? errno : EIO);
}

// Creates `path` (and its missing parents) when it is missing; `path` itself
// is made with mode 0700 from the start, so it is never listable by others,
// not even for a moment. An existing folder keeps its mode.
void ensureFolderCreatedPrivate(const QString& path) {
  if (QFileInfo(path).isDir()) return;
  const QString parent = QFileInfo(path).absolutePath();
  if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent)) {
    throw FileSystemError(QStringLiteral("Creation failed"), parent, errno ? errno : EIO);
  }
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), S_IRWXU) != 0) {
    if (errno == EEXIST && QFileInfo(path).isDir()) return;
    StorageFs::throwOsError(QStringLiteral("Creation failed"), path, errno);
  }
  // The umask may have narrowed it further; set it exactly.
  ensureFileMode(path, S_IRWXU, QStringLiteral("Cannot restrict folder"));
}

// The passwords folder: made 0700 when this program creates it.
void ensurePasswordsFolder(const QString& passwords) { ensureFolderCreatedPrivate(passwords); }

// The secure folder holds the bcrypt hash and the vault files: only the
// user may list or enter it (0700), also when an older version made it
// world-readable. A folder that is 0700 already is left alone, so a save
// that writes nothing else does not fail on a read-only root.
void ensurePrivateFolder(const QString& path) {
  ensurePasswordsFolder(QFileInfo(path).absolutePath());
  ensureFolderCreatedPrivate(path);
  ensureFileMode(path, S_IRWXU, QStringLiteral("Cannot restrict folder"));
}

// Writes `bytes` to a new temporary file readable by the user only (0600
// from its creation on), flushes it and renames it over `target`, which so
// takes that mode. On failure the temporary file goes and the target stays.
void writePrivateFileAtomically(const QString& target, const QByteArray& bytes) {
  const QString temp = StorageFs::temporaryPathFor(target);
  const QByteArray native = QFile::encodeName(temp);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) StorageFs::throwOsError(QStringLiteral("Cannot open file"), temp, errno);
  const auto fail = [&](const QString& what, int code) {
    ::close(fd);
    ::unlink(native.constData());
    StorageFs::throwOsError(what, temp, code);
  };
  // The umask may only narrow the mode; it is set exactly.
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) fail(QStringLiteral("Cannot restrict file"), errno);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(QStringLiteral("Cannot write file"), errno);
    }
    done += n;
  }
  if (::fsync(fd) != 0) fail(QStringLiteral("Cannot flush file"), errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(native.constData());
    StorageFs::throwOsError(QStringLiteral("Cannot close file"), temp, code);
  }
  if (::rename(native.constData(), QFile::encodeName(target).constData()) != 0) {
    const int code = errno;
    ::unlink(native.constData());
    StorageFs::throwOsError(QStringLiteral("Cannot rename file to '%1'").arg(target), temp, code);
  }
}

QFileInfoList listFolder(const QString& folder, QDir::Filters filters) {
  QDir dir(folder);
  if (!dir.exists()) return {};
  return dir.entryInfoList(filters | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}

QDateTime nowUtc() { return Clock::current().nowUtc(); }

QString isoUtc(const QDateTime& time) { return isoUtcFromMicros(time.toUTC().toMSecsSinceEpoch() * 1000); }

// The module's own time form ("2026-03-21 10:32") or any ISO-8601 text.
std::optional<QDateTime> parseModuleTime(const QString& text) {
  QString iso = text;
  const int blank = iso.indexOf(QLatin1Char(' '));
  if (blank >= 0) iso[blank] = QLatin1Char('T');
  const auto micros = parseIsoDateTimeMicros(iso);
  if (!micros) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*micros / 1000, Qt::UTC);
}

bool originMatches(const QString& root, const PasswordEntriesOrigin& origin) {
  const auto& session = PasswordSecureSession::instance();
  return origin.generation != 0 && origin.generation == session.generation() &&
         PasswordSecureSession::rootKey(origin.root) == PasswordSecureSession::rootKey(root) &&
         session.isUnlockedFor(root);
}

PasswordStorageMode modeOf(const QString& text) {
  return text.trimmed() == PasswordsModuleStorage::kStorageModeKdbx ? PasswordStorageMode::kdbxVaults
                                                                    : PasswordStorageMode::none;
}

PasswordVaultIndexRecord recordFromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("a vault record is not an object");
  PasswordVaultIndexRecord r;
  r.id = StorageFs::readString(map, "id");
  r.name = StorageFs::readString(map, "name");
  r.description = StorageFs::readString(map, "description");
  r.fileName = StorageFs::readString(map, "fileName");
  r.format = StorageFs::readString(map, "format", QStringLiteral("kdbx"));
  return r;
}

Json metadataJson(const PasswordsStorageMetadata& m) {
  Json out = Json::object();
  out["schemaVersion"] = 2;
  out["storageMode"] = toStd(PasswordsModuleStorage::kStorageModeKdbx);
  out["masterPasswordHash"] = jsonText(m.masterPasswordHash);
  out["vaultOrder"] = jsonTextList(m.vaultOrder);
  Json vaults = Json::array();
  for (const auto& r : m.vaults) vaults.push_back(r.toJson());
  out["vaults"] = vaults;
  return out;
}

QString secureFile(const QString& root, const QString& fileName) {
  return PathUtils::join(PasswordsModuleStorage::secureRootPath(root), fileName);
}

// Chooses the file name of every vault of one secure write. A vault keeps
// the name the previous index gave it; any other wanted name is used only
// when no index record claims it, no file of the folder has it and no other
// vault of this write took it; otherwise " 2", " 3", ... is tried before the
// extension.
class VaultFileNames {
 public:
  VaultFileNames(const QString& root, const PasswordsStorageMetadata& previous) : root_(root) {
    for (const auto& r : previous.vaults) {
      if (PasswordsModuleStorage::isPlainFileName(r.fileName) && !listed_.contains(r.fileName)) {
        listed_.insert(r.fileName, r.id);
      }
    }
  }

  QString take(const PasswordVault& vault) {
    const QString stored = vault.storageFileName.trimmed();
    const QString wanted = PasswordsModuleStorage::isPlainFileName(stored)
                               ? stored
                               : PasswordsModuleStorage::vaultFileNameFor(vault);
    QString extension = StorageFs::extensionOf(wanted);
    const QString stem = wanted.left(wanted.size() - extension.size());
    for (long long n = 1;; ++n) {
      const QString candidate = n == 1 ? wanted : stem + QLatin1Char(' ') + QString::number(n) + extension;
      if (isFreeFor(candidate, vault.id)) {
        claimed_.insert(candidate);
        return candidate;
      }
    }
  }

  // Names of files the previous index listed (the only ones a write may delete).
  QSet<QString> listedNames() const {
    QSet<QString> out;
    for (auto it = listed_.cbegin(); it != listed_.cend(); ++it) out.insert(it.key());
    return out;
  }

 private:
  bool isFreeFor(const QString& name, const QString& vaultId) const {
    if (!PasswordsModuleStorage::isPlainFileName(name) || claimed_.contains(name)) return false;
    if (listed_.contains(name)) return listed_.value(name) == vaultId;
    return !QFileInfo::exists(secureFile(root_, name)) && !QFileInfo(secureFile(root_, name)).isSymLink();
  }

  QString root_;
  QHash<QString, QString> listed_;
  QSet<QString> claimed_;
};

}  // namespace

// What the vault files of the unlocked root held when last read or written:
// per vault id the database, and its entries by the module entry id they
// were read as (the UUID) or written from. A rebuild takes from it what the
// module does not model, so that another KDBX program's additions survive.
struct PasswordVaultFilesMemory {
  struct Vault {
    std::shared_ptr<const KdbxDatabase> db;
    QHash<QString, const KdbxEntry*> entries;
  };
  QHash<QString, Vault> vaults;

  void add(const QString& vaultId, std::shared_ptr<const KdbxDatabase> db, bool skipRecycled) {
    Vault v;
    if (db->rootGroup()) {
      for (const KdbxEntry* e : db->rootGroup()->allEntries()) {
        if (skipRecycled && db->isRecycled(*e)) continue;
        const QString id = e->uuid.toBase64();
        if (!v.entries.contains(id)) v.entries.insert(id, e);
      }
    }
    v.db = std::move(db);
    vaults.insert(vaultId, std::move(v));
  }

  // As add(vaultId, db, true), and the module's entries of the file (those
  // outside an enabled recycle bin, in file order) appended to `out`, in
  // one pass: each entry's id is made once for both, each group's path
  // once for its entries.
  void addRead(const QString& vaultId, std::shared_ptr<const KdbxDatabase> db, std::vector<PasswordEntry>& out);
};

namespace {

// The entry of the last read or written files that a module entry came
// from: first in its own vault, then (after a move) in any other; each file
// entry serves one module entry per write.
class EntrySources {
 public:
  explicit EntrySources(const PasswordVaultFilesMemory* memory) : memory_(memory) {}

  struct Source {
    const KdbxEntry* entry = nullptr;
    const KdbxDatabase* db = nullptr;
  };

  Source take(const PasswordEntry& e) {
    if (!memory_) return {};
    const auto own = memory_->vaults.constFind(e.vaultId);
    if (own != memory_->vaults.cend()) {
      if (const Source s = claim(*own, e.id); s.entry) return s;
    }
    for (auto it = memory_->vaults.cbegin(); it != memory_->vaults.cend(); ++it) {
      if (it == own) continue;
      if (const Source s = claim(*it, e.id); s.entry) return s;
    }
    return {};
  }

  const PasswordVaultFilesMemory::Vault* previousFile(const QString& vaultId) const {
    if (!memory_) return nullptr;
    const auto it = memory_->vaults.constFind(vaultId);
    return it == memory_->vaults.cend() ? nullptr : &*it;
  }

 private:
  Source claim(const PasswordVaultFilesMemory::Vault& v, const QString& id) {
    const KdbxEntry* found = v.entries.value(id, nullptr);
    if (!found || claimed_.contains(found)) return {};
    claimed_.insert(found);
    return {found, v.db.get()};
  }

  const PasswordVaultFilesMemory* memory_;
  QSet<const KdbxEntry*> claimed_;
};

bool sameModuleContent(const KdbxEntry& old, const PasswordEntry& e) {
  return old.string(KdbxEntry::kTitle) == e.title && old.string(KdbxEntry::kUserName) == e.account &&
         old.string(KdbxEntry::kPassword) == e.password && old.string(KdbxEntry::kUrl) == e.website &&
         old.string(KdbxEntry::kNotes) == e.notes && old.tags == e.tags;
}

struct BuiltVault {
  QByteArray bytes;
  std::shared_ptr<const KdbxDatabase> db;
  QHash<QString, const KdbxEntry*> entries;  // module entry id -> written entry
};

// The module's entries of a vault file (those outside an enabled recycle
// bin), taken out of their groups: the rest of the tree stays as it is.
class DetachedEntries {
 public:
  explicit DetachedEntries(KdbxDatabase& db) {
    const KdbxGroup* bin = db.meta.recycleBinEnabled ? db.recycleBin() : nullptr;
    for (KdbxGroup* g : db.rootGroup()->allGroups()) {
      if (bin && bin->contains(g)) continue;
      for (auto& e : g->takeEntries()) {
        const QString id = e->uuid.toBase64();
        if (!index_.contains(id)) index_.insert(id, items_.size());
        items_.push_back({std::move(e), g});
      }
    }
  }

  struct Item {
    std::unique_ptr<KdbxEntry> entry;
    KdbxGroup* group = nullptr;
  };

  // The entry the file held under this UUID (the first, when several
  // share it), once; none afterwards.
  Item* find(const KdbxUuid& uuid) {
    const auto it = index_.constFind(uuid.toBase64());
    if (it == index_.cend() || !items_[*it].entry) return nullptr;
    return &items_[*it];
  }

  // The UUIDs of the entries no module entry took back.
  std::vector<KdbxUuid> left() const {
    std::vector<KdbxUuid> out;
    for (const Item& item : items_) {
      if (item.entry) out.push_back(item.entry->uuid);
    }
    return out;
  }

 private:
  std::vector<Item> items_;
  QHash<QString, std::size_t> index_;
};

// The group names between the root group and `g` (trimmed, blank ones
// skipped), joined by "/": an entry's group path as the module reads it.
QString moduleGroupPath(const KdbxGroup* g) {
  QStringList groups;
  for (; g && g->parent(); g = g->parent()) {
    const QString name = g->name.trimmed();
    if (!name.isEmpty()) groups.prepend(name);
  }
  return groups.join(QLatin1Char('/'));
}

// The update time the module reads from a file entry: its own record, else
// the entry's modification time (the current time when it has none).
QString storedUpdatedAt(const KdbxEntry& entry) {
  const QString updated = entry.customData.value(kUpdatedAtKey).value_or(QString()).trimmed();
  if (!updated.isEmpty()) return updated;
  return isoUtc(entry.times.lastModificationTime.isValid() ? entry.times.lastModificationTime : nowUtc());
}

// The last use the module reads from a file entry; empty for one never
// used. The access time tells a use only when it is later than the entry's
// last change (its creation when it has no modification time): a KDBX
// program, this one included, sets it no later than that change when it
// creates or changes an entry. And only when it is later than the time of
// the module's own record of uses, which is written with the record, never
// before the access time the module set with it: a later access time is a
// use in another program since. Such a use is read as the access time;
// otherwise the record tells. A UTC record equal to the modification time
// is what an earlier version saved for an entry never used (it read back
// its own access time, the update time, as a use), and reads as none.
QString storedLastUsedAt(const KdbxEntry& entry) {
  const KdbxCustomDataItem* item = entry.customData.find(kLastUsedAtKey);
  const QDateTime& access = entry.times.lastAccessTime;
  const QDateTime& changed =
      entry.times.lastModificationTime.isValid() ? entry.times.lastModificationTime : entry.times.creationTime;
  const bool usedElsewhere = access.isValid() && changed.isValid() && access > changed &&
                             !(item && item->lastModificationTime.isValid() && access <= item->lastModificationTime);
  if (usedElsewhere) return isoUtc(access);
  const QString recorded = item ? item->value.trimmed() : QString();
  if (recorded.isEmpty()) return {};
  // Those records are UTC texts ("...Z"); the module's own uses are local
  // texts without a zone, never compared (nor converted) here.
  if (recorded.endsWith(QLatin1Char('Z'), Qt::CaseInsensitive) && changed.isValid()) {
    const auto instant = parseIsoInstant(recorded);
    if (instant && instant->micros == changed.toMSecsSinceEpoch() * 1000) return {};
  }
  return recorded;
}

// The times of an entry taken from a file, after the module's fields were
// applied: what the module did not change keeps its time exactly as read
// (`before`, the instants of the file, whatever the local zone is now): the
// creation time always, the modification time while the update time is the
// one read from `read`, the access time while the last use is. Only an edit
// or a use in the module moves them. Texts of the module's own form are
// local times, so re-reading them under another zone would move instants
// nobody changed.
void keepTimesOfWhatStayed(KdbxEntry& e, const KdbxTimes& before, const KdbxEntry& read, const PasswordEntry& entry) {
  if (before.creationTime.isValid()) e.times.creationTime = before.creationTime;
  if (entry.updatedAt == storedUpdatedAt(read)) e.times.lastModificationTime = before.lastModificationTime;
  if (entry.lastUsedAt == storedLastUsedAt(read)) e.times.lastAccessTime = before.lastAccessTime;
}

// One vault file from the module's entries. A vault whose file was read or
// written before starts from that database, so what the module does not own
// stays as it was: groups (also empty ones) with their notes, icons, custom
// data and times, the metadata (default user name, colour, custom data,
// settings), custom icons, the recycle bin's content and the deleted-object
// records. The database description follows the vault's only when the user
// changed that in the app since the module last wrote the file (the
// description recorded in the file, else the one `indexedDescription`, the
// previous index, holds); otherwise the file's own stays, whichever program
// wrote it.
// The module owns its entries: one that came from the file keeps its UUID,
// its place and everything the module does not show (attachments, other
// string fields, history, icons, auto-type, other custom data, creation
// time); a change of what the module shows adds the old version to its
// history. An entry the file held that the module no longer has (the user
// deleted or moved it) is the only thing recorded as deleted. Without an
// earlier file the database is new.
BuiltVault buildVaultFile(const PasswordVault& vault, const std::optional<QString>& indexedDescription,
                          const std::vector<PasswordEntry>& entries, const QString& password, const QDateTime& now,
                          EntrySources& sources) {
  const QDateTime utc = now.toUTC();
  const PasswordVaultFilesMemory::Vault* previous = sources.previousFile(vault.id);
  const KdbxDatabase* previousDb = previous && previous->db && previous->db->rootGroup() ? previous->db.get() : nullptr;
  std::shared_ptr<KdbxDatabase> db;
  if (previousDb) {
    db = std::make_shared<KdbxDatabase>(previousDb->clone());
    // This program writes the file.
    db->meta.generator.clear();
    if (db->meta.databaseName != vault.name) {
      db->meta.databaseName = vault.name;
      db->meta.databaseNameChanged = utc;
      db->rootGroup()->name = vault.name;
      db->rootGroup()->times.lastModificationTime = utc;
    }
    const std::optional<QString> recorded = db->meta.customData.value(kDescriptionKey);
    const std::optional<QString> base = recorded ? recorded : indexedDescription;
    const bool changedInApp = base && *base != vault.description;
    if (changedInApp && db->meta.databaseDescription != vault.description) {
      db->meta.databaseDescription = vault.description;
      db->meta.databaseDescriptionChanged = utc;
    }
  } else {
    db = std::make_shared<KdbxDatabase>(KdbxDatabase::create(vault.name, now));
    db->meta.databaseDescription = vault.description;
    db->meta.databaseDescriptionChanged = utc;
  }
  if (db->meta.customData.value(kDescriptionKey) != vault.description) {
    db->meta.customData.set(kDescriptionKey, vault.description, utc);
  }
  DetachedEntries own(*db);

  // Where each entry comes from, first, so that the entries taken back from
  // this file keep their UUIDs before any other entry is given one.
  struct Planned {
    const PasswordEntry* entry;
    EntrySources::Source source;
    DetachedEntries::Item* own = nullptr;
  };
  std::vector<Planned> plan;
  std::set<KdbxUuid> used;
  for (const KdbxGroup* g : db->rootGroup()->allGroups()) {
    used.insert(g->uuid);
    for (const auto& e : g->entries()) used.insert(e->uuid);
  }
  for (const auto& entry : entries) {
    if (entry.vaultId != vault.id) continue;
    Planned p{&entry, sources.take(entry)};
    if (p.source.entry && p.source.db == previousDb) p.own = own.find(p.source.entry->uuid);
    if (p.own) used.insert(p.own->entry->uuid);
    plan.push_back(p);
  }

  QSet<QByteArray> iconIds;
  for (const auto& icon : db->meta.customIcons) iconIds.insert(icon.uuid.toBytes());
  // An entry moved in from another vault brings the icons it uses.
  const auto carryIcon = [&](const KdbxUuid& id, const KdbxDatabase& from) {
    if (id.isNull() || iconIds.contains(id.toBytes())) return;
    for (const auto& icon : from.meta.customIcons) {
      if (icon.uuid != id) continue;
      db->meta.customIcons.push_back(icon);
      iconIds.insert(id.toBytes());
      return;
    }
  };
  const auto freshUuid = [&used] {
    KdbxUuid u = KdbxUuid::random();
    while (u.isNull() || used.count(u)) u = KdbxUuid::random();
    used.insert(u);
    return u;
  };

  BuiltVault out;
  for (Planned& p : plan) {
    const PasswordEntry& entry = *p.entry;
    std::unique_ptr<KdbxEntry> e;
    KdbxGroup* group = nullptr;
    if (p.own) {
      e = std::move(p.own->entry);
      // It stays in its group unless the module moved it elsewhere.
      if (moduleGroupPath(p.own->group) == entry.groupPath) group = p.own->group;
    } else if (p.source.entry) {
      e = std::make_unique<KdbxEntry>(*p.source.entry);
      if (used.count(e->uuid)) {
        e->uuid = freshUuid();
      } else {
        used.insert(e->uuid);
      }
      carryIcon(e->customIconUuid, *p.source.db);
      for (const KdbxEntry& h : e->history) carryIcon(h.customIconUuid, *p.source.db);
    } else {
      e = std::make_unique<KdbxEntry>();
      e->uuid = freshUuid();
      e->iconId = KdbxGroup::kKeyIcon;
      e->times = KdbxTimes::allAt(now);
    }
    if (!group) {
      group = PasswordsModuleStorage::ensureKdbxGroupPath(*db, entry.groupPath, now);
      if (p.source.entry) e->times.locationChanged = utc;
    }
    if (p.source.entry && !sameModuleContent(*p.source.entry, entry)) {
      KdbxEntry before = *p.source.entry;
      before.history.clear();
      e->history.push_back(std::move(before));
      e->truncateHistory(db->meta.historyMaxItems, db->meta.historyMaxSize);
    }
    const KdbxTimes before = e->times;
    PasswordsModuleStorage::applyPasswordEntryToKdbxEntry(*e, entry, now);
    if (p.source.entry) keepTimesOfWhatStayed(*e, before, *p.source.entry, entry);
    KdbxEntry* added = group->addEntry(std::move(e));
    if (!out.entries.contains(entry.id)) out.entries.insert(entry.id, added);
  }

  // What the user deleted (or moved to another vault) here.
  std::set<KdbxUuid> recorded;
  for (const auto& d : db->deletedObjects) recorded.insert(d.uuid);
  std::set<KdbxUuid> present;
  for (const KdbxGroup* g : db->rootGroup()->allGroups()) {
    present.insert(g->uuid);
    for (const auto& e : g->entries()) present.insert(e->uuid);
  }
  for (const KdbxUuid& id : own.left()) {
    if (id.isNull() || present.count(id) || recorded.count(id)) continue;
    db->deletedObjects.push_back({id, utc});
    recorded.insert(id);
  }

  out.bytes = KdbxWriter::save(*db, password);
  out.db = std::move(db);
  return out;
}

// The secure write. With a password the vault files are rebuilt; without,
// only the index is written. Returns the paths of the vault files written.
// `memory`: the files as last read or written (may be null); `written`
// receives what this write put in the files.
QStringList writeSecure(const QString& root, const std::vector<PasswordEntry>& entries,
                        const PasswordsStorageMetadata& previous, const std::vector<PasswordVault>& vaults,
                        const std::optional<QString>& password, const QString& hash, bool deleteStale,
                        QStringList* writtenOut = nullptr, const PasswordVaultFilesMemory* memory = nullptr,
                        PasswordVaultFilesMemory* written = nullptr) {
  const QString secure = PasswordsModuleStorage::secureRootPath(root);
  ensurePrivateFolder(secure);
  VaultFileNames names(root, previous);
  PasswordsStorageMetadata index;
  index.storageMode = PasswordStorageMode::kdbxVaults;
  index.masterPasswordHash = hash;
  QStringList writtenPaths;
  QSet<QString> writtenNames;
  const QDateTime now = nowUtc();
  EntrySources sources(memory);
  for (const auto& vault : vaults) {
    const QString fileName = names.take(vault);
    const QString path = secureFile(root, fileName);
    if (!PathUtils::isInside(secure, path)) throw FileSystemError(QStringLiteral("Path outside the secure folder"), path);
    if (password) {
      std::optional<QString> indexedDescription;
      for (const auto& r : previous.vaults) {
        if (r.id != vault.id) continue;
        indexedDescription = r.description;
        break;
      }
      BuiltVault built = buildVaultFile(vault, indexedDescription, entries, *password, now, sources);
      PasswordsModuleStorage::atomicWriteBytes(path, built.bytes);
      writtenPaths.push_back(path);
      if (writtenOut) writtenOut->push_back(path);
      writtenNames.insert(fileName);
      if (written) written->vaults.insert(vault.id, {std::move(built.db), std::move(built.entries)});
    }
    index.vaultOrder.push_back(vault.id);
    index.vaults.push_back({vault.id, vault.name, vault.description, fileName,
                            password ? QStringLiteral("kdbx") : vault.format});
  }
  if (password && deleteStale) {
    const QSet<QString> listed = names.listedNames();
    for (const QFileInfo& info : listFolder(secure, QDir::Files)) {
      const QString name = info.fileName();
      if (!name.toLower().endsWith(QStringLiteral(".kdbx"))) continue;
      if (!listed.contains(name) || writtenNames.contains(name)) continue;
      QFile::remove(secureFile(root, name));
    }
  }
  PasswordsModuleStorage::writeSecureMetadata(root, index);
  return writtenPaths;
}

// Legacy vault ids of the last legacy read or write per root: only their
// folders may be deleted by a later legacy write.
std::mutex& legacyKnownMutex() {
  static std::mutex m;
  return m;
}
std::map<QString, QSet<QString>>& legacyKnown() {
  static std::map<QString, QSet<QString>> map;
  return map;
}
void rememberLegacy(const QString& root, const std::vector<PasswordVault>& vaults) {
  QSet<QString> ids;
  for (const auto& v : vaults) ids.insert(v.id);
  std::lock_guard lock(legacyKnownMutex());
  legacyKnown()[PasswordSecureSession::rootKey(root)] = ids;
}
QSet<QString> legacyKnownFor(const QString& root) {
  std::lock_guard lock(legacyKnownMutex());
  const auto it = legacyKnown().find(PasswordSecureSession::rootKey(root));
  return it == legacyKnown().end() ? QSet<QString>() : it->second;
}

QFileInfoList legacyVaultFolders(const QString& passwords) {
  QFileInfoList out;
  for (const QFileInfo& info : listFolder(passwords, QDir::Dirs)) {
    if (info.fileName() != kSecureFolderName) out.push_back(info);
  }
  return out;
}

QString legacyVaultId(const QString& root, const QString& folder, const Json& meta) {
  return StorageFs::readId(meta, StorageFs::relativePathFromRoot(root, folder));
}

}  // namespace

// --- records ---

PasswordVault PasswordVaultIndexRecord::toVault() const {
  PasswordVault v;
  v.id = id;
  v.name = name;
  v.description = description;
  v.format = format;
  v.storageFileName = fileName;
  return v;
}

Json PasswordVaultIndexRecord::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["name"] = jsonText(name);
  m["description"] = jsonText(description);
  m["fileName"] = jsonText(fileName);
  m["format"] = jsonText(format);
  return m;
}

// --- paths and names ---

QString PasswordsModuleStorage::passwordsRootPath(const QString& dataRoot) {
  return PathUtils::join(rootOf(dataRoot), QStringLiteral("passwords"));
}

QString PasswordsModuleStorage::secureRootPath(const QString& dataRoot) {
  return PathUtils::join(passwordsRootPath(dataRoot), kSecureFolderName);
}

QString PasswordsModuleStorage::secureMetadataFile(const QString& dataRoot) {
  return PathUtils::join(secureRootPath(dataRoot), kMetaFileName);
}

bool PasswordsModuleStorage::isPlainFileName(const QString& name) {
  if (name.trimmed().isEmpty() || name != name.trimmed()) return false;
  if (name == QStringLiteral(".") || name == QStringLiteral("..")) return false;
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20) return false;
  }
  return name != kMetaFileName;
}

QString PasswordsModuleStorage::vaultFileNameFor(const PasswordVault& vault) {
  QString id = StorageFs::sanitizeFileSystemName(vault.id, QStringLiteral("id"), 64);
  id.replace(QLatin1Char(' '), QLatin1Char('_'));
  const QString suffix = QLatin1Char('-') + id + QStringLiteral(".kdbx");
  return StorageFs::sanitizeFileSystemName(vault.name, QStringLiteral("vault"),
                                           static_cast<int>(suffix.toUtf8().size())) +
         suffix;
}

QString PasswordsModuleStorage::fileStem(const QString& fileName) {
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? fileName : fileName.left(dot);
}

QString PasswordsModuleStorage::extensionOf(const QString& fileName) {
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : fileName.mid(dot);
}

void PasswordsModuleStorage::atomicWriteBytes(const QString& file, const QByteArray& bytes) {
  ensureFolder(QFileInfo(file).absolutePath());
  writePrivateFileAtomically(file, bytes);
}

// --- index ---

PasswordsStorageMetadata PasswordsModuleStorage::readSecureMetadata(const QString& dataRoot) {
  const QString path = secureMetadataFile(dataRoot);
  Json map = StorageFs::readJsonIfExists(path);
  // The mode and the master password's hash decide how everything else is
  // read: of the wrong type, the index is used like one that does not parse
  // (kept aside, the module as if not set up).
  for (const char* key : {"storageMode", "masterPasswordHash"}) {
    const Json* value = present(map, key);
    if (value && !value->is_string()) {
      unreadable_file::preserve(path, QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
      map = Json::object();
      break;
    }
  }
  PasswordsStorageMetadata m;
  m.storageMode = modeOf(StorageFs::readString(map, "storageMode"));
  m.masterPasswordHash = StorageFs::readString(map, "masterPasswordHash");
  if (const Json* order = StorageFs::readListKeeping(map, "vaultOrder", path)) {
    for (const auto& item : *order) {
      const QString id = valueText(item).trimmed();
      if (!id.isEmpty()) m.vaultOrder.push_back(id);
    }
  }
  // A vault record that does not read is left out (its file is then listed
  // by no record, so no write deletes or overwrites it); the index is kept
  // aside first, since the next write leaves the record out.
  int skipped = 0;
  if (const Json* vaults = StorageFs::readListKeeping(map, "vaults", path)) {
    for (const auto& item : *vaults) {
      try {
        m.vaults.push_back(recordFromJson(item));
      } catch (const std::exception&) {
        ++skipped;
      }
    }
  }
  if (skipped > 0) {
    unreadable_file::preserveSkippedRecords(path, skipped, QStringLiteral("%1 vault records left out").arg(skipped));
  }
  return m;
}

void PasswordsModuleStorage::writeSecureMetadata(const QString& dataRoot, const PasswordsStorageMetadata& metadata) {
  ensurePrivateFolder(secureRootPath(dataRoot));
  // Written only when its text changes; an unchanged file is only narrowed
  // to 0600 when an older version left it wider.
  const QString file = secureMetadataFile(dataRoot);
  const QByteArray text = prettyJson(metadataJson(metadata)).toUtf8();
  QFile current(file);
  if (current.open(QIODevice::ReadOnly) && current.readAll() == text) {
    current.close();
    ensureFileMode(file, S_IRUSR | S_IWUSR, QStringLiteral("Cannot restrict file"));
    return;
  }
  current.close();
  writePrivateFileAtomically(file, text);
}

// --- KDBX mapping ---

KdbxGroup* PasswordsModuleStorage::ensureKdbxGroupPath(KdbxDatabase& db, const QString& groupPath,
                                                       const QDateTime& now) {
  return db.ensureGroupPath(groupPath, now);
}

namespace {

// The module's entry of a file entry whose id (its UUID in Base64) and group
// path the caller made.
PasswordEntry moduleEntryOf(const KdbxEntry& entry, const QString& vaultId, QString id, QString groupPath) {
  PasswordEntry e;
  e.id = std::move(id);
  e.vaultId = vaultId;
  e.groupPath = std::move(groupPath);
  e.title = entry.string(KdbxEntry::kTitle);
  e.account = entry.string(KdbxEntry::kUserName);
  e.password = entry.string(KdbxEntry::kPassword);
  e.website = entry.string(KdbxEntry::kUrl);
  e.notes = entry.string(KdbxEntry::kNotes);
  e.tags = entry.tags;
  e.favorite = entry.customData.value(kFavoriteKey).value_or(QString()).trimmed().toLower() == QStringLiteral("true");
  e.updatedAt = storedUpdatedAt(entry);
  e.lastUsedAt = storedLastUsedAt(entry);
  return e;
}

}  // namespace

PasswordEntry PasswordsModuleStorage::passwordEntryFromKdbxEntry(const KdbxEntry& entry, const QString& vaultId) {
  return moduleEntryOf(entry, vaultId, entry.uuid.toBase64(), moduleGroupPath(entry.parent()));
}

void PasswordVaultFilesMemory::addRead(const QString& vaultId, std::shared_ptr<const KdbxDatabase> db,
                                       std::vector<PasswordEntry>& out) {
  Vault v;
  if (db->rootGroup()) {
    const std::vector<KdbxEntry*> all = db->rootGroup()->allEntries();
    // Sized once per file; growth stays geometric over many vault files.
    if (const std::size_t needed = out.size() + all.size(); out.capacity() < needed) {
      out.reserve(std::max(needed, out.capacity() * 2));
    }
    v.entries.reserve(static_cast<qsizetype>(all.size()));
    const KdbxGroup* bin = db->meta.recycleBinEnabled ? db->recycleBin() : nullptr;
    const KdbxGroup* group = nullptr;
    QString groupPath;
    for (const KdbxEntry* e : all) {
      // As KdbxDatabase::isRecycled, with the bin looked up once.
      if (bin && e->parent() && bin->contains(e->parent())) continue;
      if (e->parent() != group || !group) {
        group = e->parent();
        groupPath = moduleGroupPath(group);
      }
      QString id = e->uuid.toBase64();
      if (!v.entries.contains(id)) v.entries.insert(id, e);
      out.push_back(moduleEntryOf(*e, vaultId, std::move(id), groupPath));
    }
  }
  v.db = std::move(db);
  vaults.insert(vaultId, std::move(v));
}

void PasswordsModuleStorage::applyPasswordEntryToKdbxEntry(KdbxEntry& entry, const PasswordEntry& source,
                                                           const QDateTime& now) {
  entry.setString(KdbxEntry::kTitle, source.title);
  entry.setString(KdbxEntry::kUserName, source.account);
  entry.setString(KdbxEntry::kPassword, source.password, true);
  entry.setString(KdbxEntry::kUrl, source.website);
  entry.setString(KdbxEntry::kNotes, source.notes);
  entry.tags = source.tags;
  // An item whose value stays keeps its time: the time tells when the
  // value changed (and the reader compares the access time with it).
  const auto setItem = [&entry, &now](const QString& key, const QString& value) {
    const KdbxCustomDataItem* item = entry.customData.find(key);
    if (!item || item->value != value) entry.customData.set(key, value, now);
  };
  setItem(kFavoriteKey, source.favorite ? QStringLiteral("true") : QStringLiteral("false"));
  setItem(kUpdatedAtKey, source.updatedAt);
  setItem(kLastUsedAtKey, source.lastUsedAt);
  const QDateTime at = parseModuleTime(source.updatedAt).value_or(now);
  entry.times.creationTime = at;
  entry.times.lastModificationTime = at;
  entry.times.lastAccessTime = at;
  if (const auto used = parseModuleTime(source.lastUsedAt)) entry.times.lastAccessTime = *used;
}

// --- secure snapshot ---

namespace {

// What tells a rewritten file from the one read: inode, size and
// modification time (a rewrite renames a new file over the old one).
QByteArray fileStamp(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  QByteArray out;
  for (const long long v : {static_cast<long long>(info.st_ino), static_cast<long long>(info.st_size),
                            static_cast<long long>(info.st_mtim.tv_sec), static_cast<long long>(info.st_mtim.tv_nsec)}) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  return out;
}

// The vault file `record` names, opened with `password` (or taken from
// `ahead` when it is still the file read there).
std::shared_ptr<KdbxDatabase> openVaultFile(const QString& path, const QString& fileName, const QString& password,
                                            const KdbxCancellation* cancel, const PasswordVaultsReadAhead* ahead) {
  if (ahead) {
    for (const auto& file : ahead->files) {
      if (file.fileName != fileName || !file.db) continue;
      if (!file.stamp.isEmpty() && file.stamp == fileStamp(path)) return file.db;
      break;
    }
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileSystemError(QStringLiteral("Cannot open file: ") + file.errorString(), path, EACCES);
  }
  return std::make_shared<KdbxDatabase>(KdbxReader::open(file.readAll(), password, nullptr, cancel));
}

}  // namespace

std::shared_ptr<const PasswordVaultsReadAhead> PasswordsModuleStorage::readVaultsAhead(const QString& dataRoot,
                                                                                      const QString& password,
                                                                                      const KdbxCancellation* cancel) {
  try {
    // The index as it is now, read without the side effects of the
    // unlock's own read (an index that does not read is left to it).
    const auto text = StorageFs::readTextFile(secureMetadataFile(dataRoot));
    const std::optional<Json> map = text ? parseJsonText(text->toStdString()) : std::nullopt;
    if (!map || !map->is_object()) return nullptr;
    const Json* mode = present(*map, "storageMode");
    const Json* hash = present(*map, "masterPasswordHash");
    const Json* vaults = present(*map, "vaults");
    if (!mode || !mode->is_string() || !hash || !hash->is_string() || !vaults || !vaults->is_array()) return nullptr;
    PasswordsStorageMetadata metadata;
    metadata.storageMode = modeOf(valueText(*mode));
    metadata.masterPasswordHash = valueText(*hash);
    for (const auto& item : *vaults) metadata.vaults.push_back(recordFromJson(item));
    if (metadata.storageMode != PasswordStorageMode::kdbxVaults || metadata.masterPasswordHash.trimmed().isEmpty() ||
        !BcryptHasher::verify(password, metadata.masterPasswordHash)) {
      return nullptr;
    }
    auto out = std::make_shared<PasswordVaultsReadAhead>();
    out->masterPasswordHash = metadata.masterPasswordHash;
    const QString secure = secureRootPath(dataRoot);
    for (const auto& record : metadata.vaults) {
      if (!isPlainFileName(record.fileName)) continue;
      const QString path = secureFile(dataRoot, record.fileName);
      if (!PathUtils::isInside(secure, path) || !QFileInfo(path).isFile()) continue;
      PasswordVaultsReadAhead::File file;
      file.fileName = record.fileName;
      file.stamp = fileStamp(path);
      file.db = openVaultFile(path, record.fileName, password, cancel, nullptr);
      // A file changed while it was read is read again by the unlock.
      if (file.stamp != fileStamp(path)) file.stamp.clear();
      out->files.push_back(std::move(file));
    }
    return out;
  } catch (...) {
    return nullptr;
  }
}

PasswordsSnapshot PasswordsModuleStorage::readSecureSnapshot(const QString& dataRoot,
                                                             const PasswordsStorageMetadata& metadata,
                                                             const KdbxCancellation* cancel,
                                                             const PasswordVaultsReadAhead* ahead) {
  PasswordsSnapshot snapshot;
  for (const auto& record : metadata.vaults) snapshot.vaults.push_back(record.toVault());
  auto& session = PasswordSecureSession::instance();
  const std::uint64_t generation = session.generation();
  const auto password = session.passwordFor(dataRoot);
  if (!password) return snapshot;
  const QString secure = secureRootPath(dataRoot);
  auto memory = std::make_shared<PasswordVaultFilesMemory>();
  for (const auto& record : metadata.vaults) {
    // A name that would lead out of the secure folder is never opened.
    if (!isPlainFileName(record.fileName)) continue;
    const QString path = secureFile(dataRoot, record.fileName);
    if (!PathUtils::isInside(secure, path) || !QFileInfo(path).isFile()) continue;
    auto db = openVaultFile(path, record.fileName, *password, cancel, ahead);
    if (!db->rootGroup()) throw KdbxError(KdbxError::Kind::PayloadCorrupt, QStringLiteral("Vault file has no root group"));
    memory->addRead(record.id, std::move(db), snapshot.entries);
  }
  snapshot.entriesOrigin = {PasswordSecureSession::rootKey(dataRoot), generation};
  session.setVaultFilesMemory(generation, std::move(memory));
  return snapshot;
}

void PasswordsModuleStorage::writeSecureSnapshot(const QString& dataRoot, const std::vector<PasswordEntry>& entries,
                                                 const PasswordsStorageMetadata& metadata,
                                                 const std::vector<PasswordVault>& vaults,
                                                 const PasswordEntriesOrigin& origin) {
  const QString root = rootOf(dataRoot);
  auto& session = PasswordSecureSession::instance();
  std::optional<QString> password;
  std::shared_ptr<const PasswordVaultFilesMemory> memory;
  if (originMatches(root, origin)) {
    password = session.passwordFor(root);
    memory = session.vaultFilesMemory(origin.generation);
  }
  auto written = std::make_shared<PasswordVaultFilesMemory>();
  try {
    writeSecure(root, entries, metadata, vaults, password, metadata.masterPasswordHash, true, nullptr, memory.get(),
                written.get());
  } catch (...) {
    // The files written before the failure hold the new content; the
    // others still hold what was known before.
    if (password && memory) {
      auto merged = std::make_shared<PasswordVaultFilesMemory>(*memory);
      for (auto it = written->vaults.cbegin(); it != written->vaults.cend(); ++it) merged->vaults.insert(it.key(), *it);
      session.setVaultFilesMemory(origin.generation, std::move(merged));
    }
    throw;
  }
  if (password) session.setVaultFilesMemory(origin.generation, std::move(written));
}

// --- module level ---

PasswordsSnapshot PasswordsModuleStorage::read(const QString& dataRoot,
                                               const std::vector<PasswordEntry>& fallbackEntries,
                                               const std::vector<PasswordVault>& fallbackVaults) {
  const QString root = rootOf(dataRoot);
  const PasswordsStorageMetadata metadata = readSecureMetadata(root);
  if (metadata.storageMode == PasswordStorageMode::kdbxVaults) return readSecureSnapshot(root, metadata);
  return readLegacySnapshot(root, fallbackEntries, fallbackVaults);
}

void PasswordsModuleStorage::write(const QString& dataRoot, const std::vector<PasswordVault>& vaults,
                                   const std::vector<PasswordEntry>& entries, const PasswordEntriesOrigin& origin) {
  const QString root = rootOf(dataRoot);
  const PasswordsStorageMetadata metadata = readSecureMetadata(root);
  if (metadata.storageMode == PasswordStorageMode::kdbxVaults) {
    writeSecureSnapshot(root, entries, metadata, vaults, origin);
  } else {
    writeLegacySnapshot(root, vaults, entries);
  }
}

// --- gate operations ---

PasswordModuleStatus PasswordsModuleStorage::inspect(const QString& dataRoot) {
  PasswordModuleStatus status;
  status.storageMode = readSecureMetadata(dataRoot).storageMode;
  status.needsMigration = status.storageMode != PasswordStorageMode::kdbxVaults && hasLegacyPlaintext(dataRoot);
  status.unlocked = PasswordSecureSession::instance().isUnlockedFor(dataRoot);
  return status;
}

void PasswordsModuleStorage::initializeSecureStore(const QString& dataRoot, const QString& password) {
  ensurePrivateFolder(secureRootPath(dataRoot));
  PasswordsStorageMetadata index;
  index.storageMode = PasswordStorageMode::kdbxVaults;
  index.masterPasswordHash = BcryptHasher::hash(password);
  writeSecureMetadata(dataRoot, index);
  PasswordSecureSession::instance().open(dataRoot, password);
}

bool PasswordsModuleStorage::unlock(const QString& dataRoot, const QString& password, const KdbxCancellation* cancel,
                                    PasswordsSnapshot* snapshot, const PasswordVaultsReadAhead* ahead) {
  const PasswordsStorageMetadata metadata = readSecureMetadata(dataRoot);
  if (metadata.storageMode != PasswordStorageMode::kdbxVaults || metadata.masterPasswordHash.trimmed().isEmpty()) {
    return false;
  }
  // The read ahead checked the password against this very hash.
  if (ahead && ahead->masterPasswordHash != metadata.masterPasswordHash) ahead = nullptr;
  if (!ahead && !BcryptHasher::verify(password, metadata.masterPasswordHash)) return false;
  auto& session = PasswordSecureSession::instance();
  session.open(dataRoot, password);
  try {
    PasswordsSnapshot read = readSecureSnapshot(dataRoot, metadata, cancel, ahead);
    if (snapshot) *snapshot = std::move(read);
  } catch (...) {
    // An unlocked session without its entries would let the next persist
    // rebuild the vault files empty.
    session.clear();
    throw;
  }
  return true;
}

void PasswordsModuleStorage::lock() { PasswordSecureSession::instance().clear(); }

PasswordVault PasswordsModuleStorage::importKdbxVault(const QString& dataRoot, const QString& masterPassword,
                                                      const QString& sourcePassword, const QString& sourcePath,
                                                      const KdbxCancellation* cancel) {
  const QString root = rootOf(dataRoot);
  if (!QFileInfo(sourcePath).isFile()) {
    throw FileSystemError(QStringLiteral("源 KDBX 文件不存在。"), sourcePath, ENOENT);
  }
  QFile source(sourcePath);
  if (!source.open(QIODevice::ReadOnly)) {
    throw FileSystemError(QStringLiteral("Cannot open file: ") + source.errorString(), sourcePath, EACCES);
  }
  auto sourceDb = std::make_shared<KdbxDatabase>(KdbxReader::open(source.readAll(), sourcePassword, nullptr, cancel));
  source.close();

  auto& session = PasswordSecureSession::instance();
  const PasswordsStorageMetadata before = readSecureMetadata(root);
  bool openedHere = false;
  if (before.storageMode == PasswordStorageMode::kdbxVaults) {
    if (masterPassword.isEmpty() || before.masterPasswordHash.trimmed().isEmpty() ||
        !BcryptHasher::verify(masterPassword, before.masterPasswordHash)) {
      throw PasswordStateError(QStringLiteral("当前模块主密码错误。"));
    }
    if (!session.isUnlockedFor(root)) {
      session.open(root, masterPassword);
      openedHere = true;
    }
  } else {
    if (masterPassword.size() < 8) throw PasswordStateError(QStringLiteral("请先设置至少 8 位的模块主密码。"));
    initializeSecureStore(root, masterPassword);
  }
  try {
    if (!sourceDb->rootGroup()) {
      throw KdbxError(KdbxError::Kind::PayloadCorrupt, QStringLiteral("Vault file has no root group"));
    }
    const PasswordsStorageMetadata metadata = readSecureMetadata(root);
    PasswordsSnapshot current = readSecureSnapshot(root, metadata, cancel);
    kdbx::throwIfCancelled(cancel);
    PasswordVault vault;
    vault.id = MicrosIdSource::nextId(QStringLiteral("password-vault"));
    vault.name = sourceDb->meta.databaseName.trimmed();
    if (vault.name.isEmpty()) vault.name = fileStem(QFileInfo(sourcePath).fileName());
    vault.description = sourceDb->meta.databaseDescription.trimmed();
    vault.format = QStringLiteral("kdbx");
    vault.storageFileName = StorageFs::sanitizeFileSystemName(vault.name, QStringLiteral("untitled"), 5) +
                            QStringLiteral(".kdbx");
    for (const KdbxEntry* entry : sourceDb->rootGroup()->allEntries()) {
      if (sourceDb->isRecycled(*entry)) continue;
      current.entries.push_back(passwordEntryFromKdbxEntry(*entry, vault.id));
    }
    current.vaults.push_back(vault);
    // The new vault file starts from the source as it was read: groups,
    // history, attachments and other fields come along; what the source had
    // thrown away (its recycle bin's content) does not.
    if (KdbxGroup* bin = sourceDb->meta.recycleBinEnabled ? sourceDb->recycleBin() : nullptr) {
      bin->takeEntries();
      bin->takeGroups();
    }
    auto memory = std::make_shared<PasswordVaultFilesMemory>();
    if (const auto known = session.vaultFilesMemory(current.entriesOrigin.generation)) *memory = *known;
    memory->add(vault.id, sourceDb, true);
    session.setVaultFilesMemory(current.entriesOrigin.generation, std::move(memory));
    write(root, current.vaults, current.entries, current.entriesOrigin);
    return vault;
  } catch (...) {
    // A session this import opened never outlives a failed import: without
    // its entries loaded, the next persist would rebuild the vaults empty.
    if (openedHere) session.clear();
    throw;
  }
}

// --- legacy layout ---

bool PasswordsModuleStorage::isLegacyEntryFile(const QString& file) {
  return file.toLower().endsWith(QStringLiteral(".tpass"));
}

ParsedPasswordEntryContent PasswordsModuleStorage::parseEntryContent(const QString& text) {
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ParsedPasswordEntryContent out;
  QStringList body;
  bool header = true;
  for (const QString& line : normalized.split(QLatin1Char('\n'))) {
    if (!header) {
      body.push_back(line);
      continue;
    }
    if (line.trimmed() == QStringLiteral("---")) {
      header = false;
      continue;
    }
    const int colon = line.indexOf(QLatin1Char(':'));
    if (colon > 0) {
      out.header.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
      continue;
    }
    if (line.trimmed().isEmpty()) continue;
    header = false;
    body.push_back(line);
  }
  QString joined = body.join(QLatin1Char('\n'));
  while (!joined.isEmpty() && joined.back().isSpace()) joined.chop(1);
  out.body = joined;
  return out;
}

ParsedPasswordEntryContent PasswordsModuleStorage::readEntryContent(const QString& file) {
  const auto text = StorageFs::readTextFile(file);
  if (!text) return {};
  return parseEntryContent(*text);
}

QStringList PasswordsModuleStorage::normalizedVaultOrder(const Json& legacyMetadata) {
  QStringList out;
  const auto it = legacyMetadata.find("vaultOrder");
  if (it == legacyMetadata.end() || !it->is_array()) return out;
  for (const auto& item : *it) {
    QString id = valueText(item);
    id.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!id.trimmed().isEmpty()) out.push_back(id);
  }
  return out;
}

Json PasswordsModuleStorage::readLegacyMetadata(const QString& dataRoot) {
  const Json stored =
      StorageFs::readJsonIfExists(PathUtils::join(passwordsRootPath(dataRoot), kMetaFileName));
  Json out = Json::object();
  out["schemaVersion"] = intOr(stored, "schemaVersion", 1);
  out["vaultOrder"] = jsonTextList(normalizedVaultOrder(stored));
  return out;
}

void PasswordsModuleStorage::writeLegacyMetadata(const QString& dataRoot, const std::vector<PasswordVault>& vaults) {
  QStringList order;
  for (const auto& v : vaults) {
    QString id = v.id;
    id.replace(QLatin1Char('\\'), QLatin1Char('/'));
    id = id.trimmed();
    if (!id.isEmpty()) order.push_back(id);
  }
  Json meta = Json::object();
  meta["schemaVersion"] = 1;
  meta["vaultOrder"] = jsonTextList(order);
  StorageFs::writeJsonIfChanged(PathUtils::join(passwordsRootPath(dataRoot), kMetaFileName), meta, prettyJson);
}

void PasswordsModuleStorage::writeVaultMeta(const QString& vaultFolder, const PasswordVault& vault) {
  Json meta = Json::object();
  meta["id"] = jsonText(vault.id);
  meta["name"] = jsonText(vault.name);
  meta["description"] = jsonText(vault.description);
  awaitFuture(StorageFs::atomicWriteText(PathUtils::join(vaultFolder, kMetaFileName), prettyJson(meta)));
}

PasswordsSnapshot PasswordsModuleStorage::readLegacySnapshot(const QString& dataRoot,
                                                             const std::vector<PasswordEntry>& fallbackEntries,
                                                             const std::vector<PasswordVault>& fallbackVaults) {
  const QString root = rootOf(dataRoot);
  const QString passwords = passwordsRootPath(root);
  ensurePasswordsFolder(passwords);
  const QStringList order = normalizedVaultOrder(readLegacyMetadata(root));
  const QFileInfoList folders = legacyVaultFolders(passwords);
  if (folders.isEmpty()) {
    if (!fallbackVaults.empty() || !fallbackEntries.empty()) {
      writeLegacySnapshot(root, fallbackVaults, fallbackEntries);
      return readLegacySnapshot(root);
    }
    rememberLegacy(root, {});
    return {};
  }
  struct VaultRead {
    PasswordVault vault;
    std::vector<PasswordEntry> entries;
  };
  std::vector<VaultRead> reads;
  for (const QFileInfo& info : folders) {
    const QString folder = PathUtils::join(passwords, info.fileName());
    const Json meta = StorageFs::readJsonIfExists(PathUtils::join(folder, kMetaFileName));
    VaultRead read;
    read.vault.id = legacyVaultId(root, folder, meta);
    read.vault.name = StorageFs::readString(meta, "name", info.fileName());
    read.vault.description = StorageFs::readString(meta, "description");
    read.vault.format = QStringLiteral("plaintext");
    for (const QFileInfo& fileInfo : listFolder(folder, QDir::Files)) {
      if (!isLegacyEntryFile(fileInfo.fileName())) continue;
      const QString file = PathUtils::join(folder, fileInfo.fileName());
      const ParsedPasswordEntryContent content = readEntryContent(file);
      const auto header = [&content](const char* key) {
        return content.header.value(QString::fromLatin1(key)).trimmed();
      };
      PasswordEntry e;
      e.id = header("id").isEmpty() ? StorageFs::relativePathFromRoot(root, file) : header("id");
      e.vaultId = read.vault.id;
      e.title = header("title").isEmpty() ? fileStem(fileInfo.fileName()) : header("title");
      e.account = header("account");
      e.password = header("password");
      e.website = header("website");
      e.notes = content.body;
      for (const QString& tag : header("tags").split(QLatin1Char(','))) {
        if (!tag.trimmed().isEmpty()) e.tags.push_back(tag.trimmed());
      }
      e.favorite = header("favorite").toLower() == QStringLiteral("true");
      e.updatedAt = header("updatedat");
      e.lastUsedAt = header("lastusedat");
      read.entries.push_back(std::move(e));
    }
    std::stable_sort(read.entries.begin(), read.entries.end(), [](const PasswordEntry& a, const PasswordEntry& b) {
      return a.title.toLower() < b.title.toLower();
    });
    reads.push_back(std::move(read));
  }
  std::stable_sort(reads.begin(), reads.end(), [&order](const VaultRead& a, const VaultRead& b) {
    const int ia = order.indexOf(a.vault.id);
    const int ib = order.indexOf(b.vault.id);
    if (ia >= 0 && ib >= 0) return ia < ib;
    if (ia >= 0 || ib >= 0) return ia >= 0;
    return a.vault.name.toLower() < b.vault.name.toLower();
  });
  PasswordsSnapshot snapshot;
  for (auto& read : reads) {
    snapshot.vaults.push_back(read.vault);
    for (auto& e : read.entries) snapshot.entries.push_back(std::move(e));
  }
  rememberLegacy(root, snapshot.vaults);
  return snapshot;
}

void PasswordsModuleStorage::writeLegacySnapshot(const QString& dataRoot, const std::vector<PasswordVault>& vaults,
                                                 const std::vector<PasswordEntry>& /*entries: never written*/) {
  const QString root = rootOf(dataRoot);
  const QString passwords = passwordsRootPath(root);
  ensurePasswordsFolder(passwords);
  // With the secure folder in place, a vault named "secure" takes "secure 2".
  ensurePrivateFolder(secureRootPath(root));
  std::vector<std::pair<QString, QString>> existing;  // id, folder
  for (const QFileInfo& info : legacyVaultFolders(passwords)) {
    const QString folder = PathUtils::join(passwords, info.fileName());
    existing.emplace_back(legacyVaultId(root, folder, StorageFs::readJsonIfExists(PathUtils::join(folder, kMetaFileName))),
                          folder);
  }
  QSet<QString> used;
  for (const auto& vault : vaults) {
    std::optional<QString> found;
    for (const auto& [id, folder] : existing) {
      if (id == vault.id && !used.contains(folder)) {
        found = folder;
        break;
      }
    }
    const QString folder = StorageFs::ensureNamedDirectory(vault.name, found, passwords);
    if (!PathUtils::isInside(passwords, folder) || StorageFs::entityName(folder) == kSecureFolderName) {
      throw FileSystemError(QStringLiteral("Path outside the passwords folder"), folder);
    }
    if (found) used.insert(*found);
    used.insert(folder);
    writeVaultMeta(folder, vault);
  }
  const QSet<QString> known = legacyKnownFor(root);
  for (const auto& [id, folder] : existing) {
    if (used.contains(folder) || !known.contains(id)) continue;
    if (!PathUtils::isInside(passwords, folder)) continue;
    if (QFileInfo(folder).isDir() && !QDir(folder).removeRecursively()) {
      throw FileSystemError(QStringLiteral("Deletion failed"), folder, errno ? errno : EIO);
    }
  }
  writeLegacyMetadata(root, vaults);
  rememberLegacy(root, vaults);
}

bool PasswordsModuleStorage::hasLegacyPlaintext(const QString& dataRoot) {
  const QString passwords = passwordsRootPath(dataRoot);
  if (!QFileInfo(passwords).isDir()) return false;
  for (const QFileInfo& info : listFolder(passwords, QDir::Dirs | QDir::Files)) {
    if (info.isDir()) {
      if (info.fileName() == kSecureFolderName) continue;
      return true;
    }
    if (isLegacyEntryFile(info.fileName())) return true;
  }
  return false;
}

void PasswordsModuleStorage::migrateLegacyToKdbx(const QString& dataRoot, const QString& masterPassword) {
  const QString root = rootOf(dataRoot);
  const PasswordsSnapshot legacy = readLegacySnapshot(root);
  if (!hasLegacyPlaintext(root)) {
    if (readSecureMetadata(root).storageMode != PasswordStorageMode::kdbxVaults) {
      initializeSecureStore(root, masterPassword);
    }
    return;
  }
  ensurePrivateFolder(secureRootPath(root));
  const QString hash = BcryptHasher::hash(masterPassword);
  std::vector<PasswordVault> vaults;
  for (const auto& v : legacy.vaults) {
    PasswordVault vault = v;
    vault.format = QStringLiteral("kdbx");
    vault.storageFileName.clear();
    vaults.push_back(vault);
  }
  // Nothing in the folder is known to this migration: existing .kdbx files
  // are neither overwritten nor deleted. The index is written last, so a
  // failure leaves the legacy layout offered again.
  QStringList written;
  try {
    writeSecure(root, legacy.entries, PasswordsStorageMetadata{}, vaults, masterPassword, hash, false, &written);
  } catch (...) {
    // The files this migration created before the failure go again.
    for (const QString& path : written) QFile::remove(path);
    throw;
  }
  PasswordSecureSession::instance().open(root, masterPassword);
  deleteLegacyPlaintext(root);
}

void PasswordsModuleStorage::deleteLegacyPlaintext(const QString& dataRoot) {
  const QString passwords = passwordsRootPath(dataRoot);
  if (!QFileInfo(passwords).isDir()) return;
  for (const QFileInfo& info : listFolder(passwords, QDir::Dirs | QDir::Files)) {
    const QString name = info.fileName();
    if ((info.isDir() && name == kSecureFolderName) || (!info.isDir() && name == kMetaFileName)) continue;
    const QString path = PathUtils::join(passwords, name);
    if (info.isDir() && !info.isSymLink()) {
      QDir(path).removeRecursively();
    } else {
      QFile::remove(path);
    }
  }
}
