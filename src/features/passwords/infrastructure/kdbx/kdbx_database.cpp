/*
 * Builds, searches, copies and edits the in-memory tree behind a KDBX database. The database owns
 * the root group, and groups own their subgroups and entries through unique_ptr, so a raw pointer
 * handed out stays good until its object is destroyed. Parent links are set by the add methods and
 * cleared by the take methods, and ancestry checks such as the recycle bin test climb them. The
 * metadata names groups by UUID only, so such a reference is looked up by walking the tree. New
 * items get their UUID from a search of the tree, so the root must be in place before others are
 * created.
 */
#include "features/passwords/infrastructure/kdbx/kdbx_database.h"

#include <QSet>

#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"

// --- KdbxUuid ---

std::optional<KdbxUuid> KdbxUuid::fromBytes(const QByteArray& bytes) {
  if (bytes.size() != 16) return std::nullopt;
  KdbxUuid u;
  for (int i = 0; i < 16; ++i) u.bytes_[static_cast<std::size_t>(i)] = static_cast<unsigned char>(bytes[i]);
  return u;
}

std::optional<KdbxUuid> KdbxUuid::fromBase64(const QString& text) {
  // Decoding is strict: whitespace around the text is trimmed, but a stray character inside it
  // rejects the whole value. Empty text decodes to zero bytes and then fails the length check in
  // fromBytes.
  const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return fromBytes(*decoded);
}

KdbxUuid KdbxUuid::random() {
  // Version 4 UUID layout, as other KDBX programs make them.
  QByteArray b = kdbx::randomBytes(16);
  // The masks overwrite only the version and variant bits: a byte of 0xFF becomes 0x4F here and
  // 0xBF at index 8. With these bits set the result can't be the null UUID.
  b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);
  return *fromBytes(b);
}

bool KdbxUuid::isNull() const {
  for (unsigned char c : bytes_) {
    if (c) return false;
  }
  return true;
}

QByteArray KdbxUuid::toBytes() const { return QByteArray(reinterpret_cast<const char*>(bytes_.data()), 16); }
QString KdbxUuid::toBase64() const { return QString::fromLatin1(toBytes().toBase64()); }

// --- times and custom data ---

KdbxTimes KdbxTimes::allAt(const QDateTime& at) {
  KdbxTimes t;
  const QDateTime utc = at.toUTC();
  t.creationTime = utc;
  t.lastModificationTime = utc;
  t.lastAccessTime = utc;
  t.expiryTime = utc;
  t.locationChanged = utc;
  return t;
}

// The pointer refers into the list's own storage, so a later set() that appends an item may
// invalidate it. With duplicate keys the first item wins.
const KdbxCustomDataItem* KdbxCustomData::find(const QString& key) const {
  for (const auto& item : items_) {
    if (item.key == key) return &item;
  }
  return nullptr;
}

std::optional<QString> KdbxCustomData::value(const QString& key) const {
  if (const auto* item = find(key)) return item->value;
  return std::nullopt;
}

// The time is replaced along with the value, so leaving the argument out turns an existing item's
// time into an invalid one, meaning absent.
void KdbxCustomData::set(const QString& key, const QString& value, const QDateTime& lastModificationTime) {
  for (auto& item : items_) {
    if (item.key == key) {
      item.value = value;
      item.lastModificationTime = lastModificationTime;
      return;
    }
  }
  items_.push_back({key, value, lastModificationTime});
}

// --- entries and groups ---

QString KdbxEntry::string(const QString& key) const {
  // An absent field and an empty one look the same here; findString tells them apart.
  const auto* f = findString(key);
  return f ? f->value : QString();
}

const KdbxStringField* KdbxEntry::findString(const QString& key) const {
  for (const auto& f : strings_) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

// Replacing a value keeps the field's position but also overwrites its protection flag. A caller
// that omits `isProtected` therefore unprotects an existing protected field.
void KdbxEntry::setString(const QString& key, const QString& value, bool isProtected) {
  for (auto& f : strings_) {
    if (f.key == key) {
      f.value = value;
      f.isProtected = isProtected;
      return;
    }
  }
  strings_.push_back({key, value, isProtected});
}

void KdbxEntry::truncateHistory(int maxItems, qint64 maxSize) {
  // The sign is tested first because a negative limit cast to size_t would become huge. With 12
  // items and a limit of 10, the first 2 are erased.
  if (maxItems >= 0 && history.size() > static_cast<std::size_t>(maxItems)) {
    history.erase(history.begin(), history.end() - maxItems);
  }
  if (maxSize < 0) return;
  // The total is computed afresh after each removal because dropping an item frees an attachment
  // body only if no later item has the same bytes. Two versions sharing a 1000-byte body count it
  // once, so removing the older one saves just its strings. The newest item goes too if it alone
  // exceeds the limit.
  const auto totalSize = [this] {
    qint64 total = 0;
    QSet<QByteArray> bodies;
    for (const KdbxEntry& h : history) {
      for (const auto& f : h.strings_) total += f.key.toUtf8().size() + f.value.toUtf8().size();
      for (const auto& a : h.attachments) {
        if (bodies.contains(a.data)) continue;
        bodies.insert(a.data);
        total += a.data.size();
      }
    }
    return total;
  };
  while (!history.empty() && totalSize() > maxSize) history.erase(history.begin());
}

KdbxGroup* KdbxGroup::addGroup(std::unique_ptr<KdbxGroup> group) {
  group->parent_ = this;
  groups_.push_back(std::move(group));
  return groups_.back().get();
}

KdbxEntry* KdbxGroup::addEntry(std::unique_ptr<KdbxEntry> entry) {
  entry->parent_.group = this;
  entries_.push_back(std::move(entry));
  return entries_.back().get();
}

std::vector<std::unique_ptr<KdbxEntry>> KdbxGroup::takeEntries() {
  std::vector<std::unique_ptr<KdbxEntry>> out = std::move(entries_);
  entries_.clear();
  // Ownership passes to the caller, so the link is cleared; otherwise an entry could point to a
  // group that has since been destroyed.
  for (auto& e : out) e->parent_.group = nullptr;
  return out;
}

std::vector<std::unique_ptr<KdbxGroup>> KdbxGroup::takeGroups() {
  std::vector<std::unique_ptr<KdbxGroup>> out = std::move(groups_);
  groups_.clear();
  for (auto& g : out) g->parent_ = nullptr;
  return out;
}

std::unique_ptr<KdbxGroup> KdbxGroup::clone() const {
  auto copy = std::make_unique<KdbxGroup>();
  // Assigning through the base class copies the plain fields and leaves out the parent link and
  // the child lists, whose unique_ptrs can't be copied.
  static_cast<KdbxGroupFields&>(*copy) = *this;
  // Copying an entry empties its parent link, and addEntry then points it at the new group. UUIDs
  // are kept.
  for (const auto& e : entries_) copy->addEntry(std::make_unique<KdbxEntry>(*e));
  for (const auto& g : groups_) copy->addGroup(g->clone());
  return copy;
}

std::vector<KdbxEntry*> KdbxGroup::allEntries() const {
  std::vector<KdbxEntry*> out;
  std::function<void(const KdbxGroup&)> walk = [&](const KdbxGroup& g) {
    for (const auto& e : g.entries_) out.push_back(e.get());
    for (const auto& child : g.groups_) walk(*child);
  };
  walk(*this);
  return out;
}

std::vector<KdbxGroup*> KdbxGroup::allGroups() {
  std::vector<KdbxGroup*> out;
  std::function<void(KdbxGroup&)> walk = [&](KdbxGroup& g) {
    out.push_back(&g);
    for (const auto& child : g.groups_) walk(*child);
  };
  walk(*this);
  return out;
}

bool KdbxGroup::contains(const KdbxGroup* group) const {
  // Climbs from `group` towards the root, so the cost depends on depth and not on tree size. A
  // null `group` gives false.
  for (const KdbxGroup* g = group; g; g = g->parent_) {
    if (g == this) return true;
  }
  return false;
}

// --- database ---

KdbxDatabase::KdbxDatabase() = default;
// Groups hold no pointer back to the database, so moving it leaves group and entry pointers valid.
KdbxDatabase::KdbxDatabase(KdbxDatabase&&) noexcept = default;
KdbxDatabase& KdbxDatabase::operator=(KdbxDatabase&&) noexcept = default;
KdbxDatabase::~KdbxDatabase() = default;

KdbxDatabase KdbxDatabase::create(const QString& name, const QDateTime& now) {
  const QDateTime utc = now.toUTC();
  KdbxDatabase db;
  db.meta.databaseName = name;
  db.meta.databaseNameChanged = utc;
  db.meta.databaseDescriptionChanged = utc;
  db.meta.defaultUserNameChanged = utc;
  db.meta.masterKeyChanged = utc;
  db.meta.recycleBinChanged = utc;
  db.meta.entryTemplatesGroupChanged = utc;
  db.meta.historyMaxItems = 10;
  db.meta.historyMaxSize = 6291456;

  auto root = std::make_unique<KdbxGroup>();
  root->uuid = KdbxUuid::random();
  root->name = name;
  root->iconId = KdbxGroup::kOpenFolderIcon;
  root->times = KdbxTimes::allAt(utc);
  // The root must be attached before createRecycleBin, which does nothing without one.
  db.setRootGroup(std::move(root));
  db.meta.lastSelectedGroup = db.rootGroup()->uuid;
  db.meta.lastTopVisibleGroup = db.rootGroup()->uuid;
  db.createRecycleBin(utc);
  return db;
}

KdbxDatabase KdbxDatabase::clone() const {
  KdbxDatabase copy;
  copy.meta = meta;
  copy.deletedObjects = deletedObjects;
  // The copied tree keeps its UUIDs, so the recycle bin and last-selected references in the copied
  // metadata still resolve.
  if (root_) copy.root_ = root_->clone();
  return copy;
}

// The previous tree is destroyed with its groups and entries, and UUIDs in the metadata are left
// as they were.
void KdbxDatabase::setRootGroup(std::unique_ptr<KdbxGroup> root) { root_ = std::move(root); }

KdbxGroup* KdbxDatabase::findGroup(const KdbxUuid& uuid) const {
  if (!root_) return nullptr;
  for (KdbxGroup* g : root_->allGroups()) {
    if (g->uuid == uuid) return g;
  }
  return nullptr;
}

KdbxGroup* KdbxDatabase::recycleBin() const {
  // A null UUID means no bin is recorded. Without this check, a group whose own UUID was never set
  // would match.
  if (meta.recycleBinUuid.isNull()) return nullptr;
  return findGroup(meta.recycleBinUuid);
}

KdbxGroup* KdbxDatabase::createRecycleBin(const QDateTime& now) {
  if (!root_) return nullptr;
  KdbxGroup* bin = createGroup(root_.get(), QStringLiteral("Recycle Bin"), KdbxGroup::kTrashIcon, now);
  // An explicit false, unlike an unset value, doesn't inherit from the parent group.
  bin->enableAutoType = false;
  bin->enableSearching = false;
  bin->isExpanded = false;
  meta.recycleBinEnabled = true;
  meta.recycleBinUuid = bin->uuid;
  meta.recycleBinChanged = now.toUTC();
  return bin;
}

KdbxUuid KdbxDatabase::newUuid() const {
  const auto inUse = [this](const KdbxUuid& u) {
    if (!root_) return false;
    bool found = false;
    std::function<void(const KdbxGroup&)> walk = [&](const KdbxGroup& g) {
      // Once a match is found, the remaining groups are skipped.
      if (found) return;
      if (g.uuid == u) found = true;
      for (const auto& e : g.entries()) {
        if (e->uuid == u) found = true;
        for (const auto& h : e->history) {
          if (h.uuid == u) found = true;
        }
      }
      for (const auto& child : g.groups()) walk(*child);
    };
    walk(*root_);
    return found;
  };
  for (;;) {
    KdbxUuid u = KdbxUuid::random();
    if (!u.isNull() && !inUse(u)) return u;
  }
}

// `parent` must be non-null and belong to this database, since the fresh UUID is checked only
// against this tree.
KdbxGroup* KdbxDatabase::createGroup(KdbxGroup* parent, const QString& name, int iconId, const QDateTime& now) {
  auto group = std::make_unique<KdbxGroup>();
  group->uuid = newUuid();
  group->name = name;
  group->iconId = iconId;
  group->times = KdbxTimes::allAt(now);
  return parent->addGroup(std::move(group));
}

KdbxGroup* KdbxDatabase::ensureGroupPath(const QString& path, const QDateTime& now) {
  if (!root_) throw KdbxError(KdbxError::Kind::InvalidArgument, QStringLiteral("KDBX 数据库没有根分组。"));
  KdbxGroup* current = root_.get();
  // "/Work// Mail " splits into "", "Work", "" and " Mail ", which leaves the path Work, then
  // Mail.
  for (const QString& raw : path.split(QLatin1Char('/'))) {
    const QString part = raw.trimmed();
    if (part.isEmpty()) continue;
    KdbxGroup* next = nullptr;
    for (const auto& child : current->groups()) {
      // The match is case-sensitive and only the path part is trimmed, so a stored name with outer
      // spaces is not found.
      if (child->name == part) {
        next = child.get();
        break;
      }
    }
    // After the first missing part, the remaining parts are created too, since a new group has no
    // children.
    current = next ? next : createGroup(current, part, KdbxGroup::kFolderIcon, now);
  }
  return current;
}

KdbxEntry* KdbxDatabase::createEntry(KdbxGroup* parent, const QDateTime& now) {
  auto entry = std::make_unique<KdbxEntry>();
  entry->uuid = newUuid();
  entry->iconId = KdbxGroup::kKeyIcon;
  entry->times = KdbxTimes::allAt(now);
  return parent->addEntry(std::move(entry));
}

bool KdbxDatabase::isRecycled(const KdbxEntry& entry) const {
  if (!meta.recycleBinEnabled) return false;
  const KdbxGroup* bin = recycleBin();
  // Detached entries and history items have no parent and so count as not recycled.
  return bin && entry.parent() && bin->contains(entry.parent());
}
