#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The in-memory form of a KDBX database: metadata, a tree of groups and
// their entries. Widget-free; the reader fills it, the writer saves it. It
// holds everything the writer writes back, so that reading a file and saving
// the database again keeps attachments, custom icons, history, auto-type
// settings and deleted-object records.

// A 16-byte KDBX UUID.
class KdbxUuid {
 public:
  KdbxUuid() { bytes_.fill(0); }
  // Nothing when `bytes` is not 16 bytes long.
  static std::optional<KdbxUuid> fromBytes(const QByteArray& bytes);
  // Nothing when the text is not Base64 of 16 bytes.
  static std::optional<KdbxUuid> fromBase64(const QString& text);
  static KdbxUuid random();
  bool isNull() const;
  QByteArray toBytes() const;
  // 24 characters.
  QString toBase64() const;
  bool operator==(const KdbxUuid& other) const { return bytes_ == other.bytes_; }
  bool operator!=(const KdbxUuid& other) const { return bytes_ != other.bytes_; }
  bool operator<(const KdbxUuid& other) const { return bytes_ < other.bytes_; }

 private:
  std::array<unsigned char, 16> bytes_;
};

// Times of a group or an entry, all UTC; an invalid QDateTime means absent.
struct KdbxTimes {
  QDateTime creationTime;
  QDateTime lastModificationTime;
  QDateTime lastAccessTime;
  QDateTime expiryTime;
  bool expires = false;
  qint64 usageCount = 0;
  QDateTime locationChanged;

  // Every time set to `at` (expiry too), no expiry, usage 0.
  static KdbxTimes allAt(const QDateTime& at);
};

struct KdbxCustomDataItem {
  QString key;
  QString value;
  QDateTime lastModificationTime;  // invalid when absent
};

// An ordered key/value list: item order is kept as read or inserted.
class KdbxCustomData {
 public:
  const std::vector<KdbxCustomDataItem>& items() const { return items_; }
  const KdbxCustomDataItem* find(const QString& key) const;
  std::optional<QString> value(const QString& key) const;
  // Replaces the item with the same key in place or appends a new one.
  void set(const QString& key, const QString& value, const QDateTime& lastModificationTime = QDateTime());
  bool isEmpty() const { return items_.empty(); }

 private:
  std::vector<KdbxCustomDataItem> items_;
};

struct KdbxStringField {
  QString key;
  QString value;
  bool isProtected = false;
};

// An attachment of an entry with its body. The file stores each distinct
// body once (inner header or, in KDBX 3.1, the metadata); entries and their
// history refer to it by index.
struct KdbxAttachment {
  QString name;
  QByteArray data;
  bool isProtected = false;  // the file asks readers to keep it protected in memory
  bool operator==(const KdbxAttachment&) const = default;
};

// One window association of an entry's auto-type settings.
struct KdbxAutoTypeAssociation {
  QString window;
  QString sequence;
  bool operator==(const KdbxAutoTypeAssociation&) const = default;
};

struct KdbxAutoType {
  bool enabled = true;
  int dataTransferObfuscation = 0;
  QString defaultSequence;
  std::vector<KdbxAutoTypeAssociation> associations;
  bool operator==(const KdbxAutoType&) const = default;
};

// An image of the metadata's icon list, referred to by UUID.
struct KdbxCustomIcon {
  KdbxUuid uuid;
  QByteArray data;  // PNG as stored
  QString name;
  QDateTime lastModificationTime;  // invalid when absent
};

// A record that an item with this UUID was deleted (used by merging programs).
struct KdbxDeletedObject {
  KdbxUuid uuid;
  QDateTime deletionTime;
};

class KdbxGroup;

class KdbxEntry {
 public:
  static inline const QString kTitle = QStringLiteral("Title");
  static inline const QString kUserName = QStringLiteral("UserName");
  static inline const QString kPassword = QStringLiteral("Password");
  static inline const QString kUrl = QStringLiteral("URL");
  static inline const QString kNotes = QStringLiteral("Notes");

  KdbxUuid uuid;
  int iconId = 0;
  KdbxUuid customIconUuid;  // null: the standard icon
  QString foregroundColor;
  QString backgroundColor;
  QString overrideUrl;
  QStringList tags;
  KdbxTimes times;
  KdbxCustomData customData;
  KdbxAutoType autoType;
  std::optional<bool> qualityCheck;  // none: not stored (checked)
  KdbxUuid previousParentGroup;
  std::vector<KdbxAttachment> attachments;
  // Earlier versions of this entry, oldest first; their parent is unset.
  std::vector<KdbxEntry> history;

  const std::vector<KdbxStringField>& strings() const { return strings_; }
  // The value of a string field; empty when the field is absent.
  QString string(const QString& key) const;
  const KdbxStringField* findString(const QString& key) const;
  void setString(const QString& key, const QString& value, bool isProtected = false);
  // Room for `count` string fields, so that a reader adding them one by one
  // allocates once.
  void reserveStrings(std::size_t count) { strings_.reserve(count); }

  // Drops the oldest history items until at most `maxItems` remain and
  // their size (string fields and each distinct attachment body once) is at
  // most `maxSize` bytes; a negative limit is no limit.
  void truncateHistory(int maxItems, qint64 maxSize);

  // The group holding this entry, or none for history items and detached
  // entries. A copy of an entry is detached.
  KdbxGroup* parent() const { return parent_.group; }

 private:
  friend class KdbxGroup;
  // A link that copies as empty.
  struct ParentLink {
    KdbxGroup* group = nullptr;
    ParentLink() = default;
    ParentLink(const ParentLink&) {}
    ParentLink& operator=(const ParentLink&) { return *this; }
  };
  std::vector<KdbxStringField> strings_;
  ParentLink parent_;
};

// What a group holds besides its place in the tree.
struct KdbxGroupFields {
  // Standard icon numbers used by the module.
  static constexpr int kKeyIcon = 0;
  static constexpr int kTrashIcon = 43;
  static constexpr int kFolderIcon = 48;
  static constexpr int kOpenFolderIcon = 49;

  KdbxUuid uuid;
  QString name;
  QString notes;
  int iconId = kFolderIcon;
  KdbxUuid customIconUuid;  // null: the standard icon
  KdbxTimes times;
  bool isExpanded = true;
  QString defaultAutoTypeSequence;
  std::optional<bool> enableAutoType;   // none: inherit ("null")
  std::optional<bool> enableSearching;  // none: inherit ("null")
  KdbxUuid lastTopVisibleEntry;
  KdbxCustomData customData;
  QStringList tags;
  KdbxUuid previousParentGroup;
};

class KdbxGroup : public KdbxGroupFields {
 public:
  KdbxGroup* parent() const { return parent_; }
  const std::vector<std::unique_ptr<KdbxGroup>>& groups() const { return groups_; }
  const std::vector<std::unique_ptr<KdbxEntry>>& entries() const { return entries_; }

  // Appends and returns a child; the child's parent becomes this group.
  KdbxGroup* addGroup(std::unique_ptr<KdbxGroup> group);
  KdbxEntry* addEntry(std::unique_ptr<KdbxEntry> entry);
  // Removes this group's own entries (not its subgroups') and hands them
  // over detached, in their order.
  std::vector<std::unique_ptr<KdbxEntry>> takeEntries();
  // The same for this group's subgroups (with everything below them).
  std::vector<std::unique_ptr<KdbxGroup>> takeGroups();
  // A deep copy of this group, its entries and its subgroups, detached.
  std::unique_ptr<KdbxGroup> clone() const;

  // This group's own entries, then each subgroup's in order, recursively.
  std::vector<KdbxEntry*> allEntries() const;
  // This group and every group below it, depth first, parents before children.
  std::vector<KdbxGroup*> allGroups();
  // True when `group` is this group or lies below it.
  bool contains(const KdbxGroup* group) const;

 private:
  KdbxGroup* parent_ = nullptr;
  std::vector<std::unique_ptr<KdbxGroup>> groups_;
  std::vector<std::unique_ptr<KdbxEntry>> entries_;
};

struct KdbxMemoryProtection {
  bool protectTitle = false;
  bool protectUserName = false;
  bool protectPassword = true;
  bool protectUrl = false;
  bool protectNotes = false;
};

struct KdbxMeta {
  QString generator;
  QString databaseName;
  QDateTime databaseNameChanged;
  QString databaseDescription;
  QDateTime databaseDescriptionChanged;
  QString defaultUserName;
  QDateTime defaultUserNameChanged;
  int maintenanceHistoryDays = 365;
  QString color;
  QDateTime masterKeyChanged;
  qint64 masterKeyChangeRec = -1;
  qint64 masterKeyChangeForce = -1;
  KdbxMemoryProtection memoryProtection;
  std::vector<KdbxCustomIcon> customIcons;
  bool recycleBinEnabled = true;
  KdbxUuid recycleBinUuid;
  QDateTime recycleBinChanged;
  KdbxUuid entryTemplatesGroup;
  QDateTime entryTemplatesGroupChanged;
  int historyMaxItems = 10;
  qint64 historyMaxSize = 6291456;
  KdbxUuid lastSelectedGroup;
  KdbxUuid lastTopVisibleGroup;
  QDateTime settingsChanged;  // invalid when absent
  KdbxCustomData customData;
};

class KdbxDatabase {
 public:
  KdbxDatabase();
  KdbxDatabase(KdbxDatabase&&) noexcept;
  KdbxDatabase& operator=(KdbxDatabase&&) noexcept;
  ~KdbxDatabase();

  // A new database named `name` at time `now`: a root group of that name
  // (open-folder icon) holding an empty recycle bin, and the metadata the
  // module's vault files carry (recycle bin on, history 10 items / 6 MiB,
  // root group last selected and last top visible).
  static KdbxDatabase create(const QString& name, const QDateTime& now);
  // A deep copy: metadata, deleted objects and the whole tree.
  KdbxDatabase clone() const;

  KdbxMeta meta;
  std::vector<KdbxDeletedObject> deletedObjects;

  // The root group, or none (a read file may lack one).
  KdbxGroup* rootGroup() const { return root_.get(); }
  void setRootGroup(std::unique_ptr<KdbxGroup> root);

  KdbxGroup* findGroup(const KdbxUuid& uuid) const;
  // The recycle bin group named by the metadata, when it exists.
  KdbxGroup* recycleBin() const;
  // Creates the "Recycle Bin" group directly under the root group (trash
  // icon, auto-type and searching off) and records it in the metadata.
  KdbxGroup* createRecycleBin(const QDateTime& now);

  // A random UUID used by no group or entry of the database (history included).
  KdbxUuid newUuid() const;
  // Creates a group under `parent` with a fresh UUID.
  KdbxGroup* createGroup(KdbxGroup* parent, const QString& name, int iconId, const QDateTime& now);
  // The group for a path such as "Work/Mail": split at "/", parts trimmed,
  // empty parts dropped; from the root group down, the first child with
  // exactly that name, else a new group (folder icon) appended to the
  // children. The root group for an empty path. Throws KdbxError when the
  // database has no root group.
  KdbxGroup* ensureGroupPath(const QString& path, const QDateTime& now);
  // Creates an empty entry (key icon) under `parent` with a fresh UUID.
  KdbxEntry* createEntry(KdbxGroup* parent, const QDateTime& now);

  // True when the recycle bin is enabled and `entry` lies in it or below it.
  bool isRecycled(const KdbxEntry& entry) const;

 private:
  std::unique_ptr<KdbxGroup> root_;
};
