#include "features/navigation/infrastructure/navigation_module_storage.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "core/storage/json_fields.h"
#include "core/storage/known_files.h"
#include "core/storage/parallel_reads.h"
#include "core/storage/path_utils.h"
#include "core/storage/storage_fs.h"
#include "core/storage/unreadable_file.h"
#include "features/navigation/infrastructure/navigation_json_sections.h"
#include "features/navigation/infrastructure/navigation_metadata_text.h"

using namespace json_fields;

namespace {

const QString kDefaultSpaceFolder = QStringLiteral("navigation/默认");
const QString kOlderDefaultSpaceFolder = QStringLiteral("navigation/导航");

QString slashes(const QString& text) { return PathUtils::toSlashes(text); }

QString root(const QString& dataRoot) { return PathUtils::trimTrailingSeparators(dataRoot); }

QFileInfoList listFolder(const QString& folder, QDir::Filters filters) {
  QDir dir(folder);
  if (!dir.exists()) return {};
  return dir.entryInfoList(filters | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Elements of a list as text with "/" separators, blank ones dropped.
QStringList orderList(const Json& map, const char* key) {
  QStringList out;
  const auto it = map.find(key);
  if (it == map.end() || !it->is_array()) return out;
  for (const auto& item : *it) {
    const QString text = slashes(valueText(item));
    if (!text.trimmed().isEmpty()) out.push_back(text);
  }
  return out;
}

// Whether the values an entry holds under `texts` and `lists` are absent,
// null or of that type (the items of `textLists` all texts).
bool entryReadable(const Json& entry, std::initializer_list<const char*> texts,
                   std::initializer_list<const char*> lists, std::initializer_list<const char*> textLists = {}) {
  if (!entry.is_object()) return false;
  try {
    for (const char* key : texts) optTextStrict(entry, key);
    for (const char* key : lists) optArrayStrict(entry, key);
    for (const char* key : textLists) optTextListStrict(entry, key);
    return true;
  } catch (const JsonTypeError&) {
    return false;
  }
}

// The same test as `entryReadable`, on the types alone (no text is made):
// meta.json holds an entry per link, so this runs 100,000 times a read.
bool entryTypesReadable(const Json& entry, std::initializer_list<const char*> texts,
                        std::initializer_list<const char*> lists,
                        std::initializer_list<const char*> textLists = {}) {
  if (!entry.is_object()) return false;
  for (const char* key : texts) {
    const Json* value = present(entry, key);
    if (value && !value->is_string()) return false;
  }
  for (const char* key : lists) {
    const Json* value = present(entry, key);
    if (value && !value->is_array()) return false;
  }
  for (const char* key : textLists) {
    const Json* value = present(entry, key);
    if (!value) continue;
    if (!value->is_array()) return false;
    for (const Json& item : *value) {
      if (!item.is_string()) return false;
    }
  }
  return true;
}

bool spaceEntryReadable(const Json& entry) { return entryReadable(entry, {"name", "description"}, {"categoryIds"}); }
bool categoryEntryReadable(const Json& entry) { return entryTypesReadable(entry, {"description"}, {"itemOrder"}); }
bool itemEntryReadable(const Json& entry) { return entryTypesReadable(entry, {"lastVisit", "emoji"}, {}, {"tags"}); }

// An id with "/" separators; an id without "\\" is its own stored form
// (the file is valid UTF-8, so a round trip through QString changes
// nothing else).
std::string slashedKey(const std::string& key) {
  if (key.find('\\') == std::string::npos) return key;
  return toStd(slashes(fromStd(key)));
}

// One section of the file (ids to entries, ids with "/" separators). An
// entry that does not read is left out and counted in `skipped`; a section
// that is not an object reads as empty (the file kept aside). The entries
// are moved out of `stored`.
Json section(Json& stored, const char* key, const QString& path, bool (*readable)(const Json&), int& skipped) {
  JsonSectionBuilder out;
  const auto it = stored.find(key);
  if (it == stored.end() || it->is_null()) return out.take();
  if (!it->is_object()) {
    unreadable_file::preserveResetValue(path, QStringLiteral("\"%1\" is not an object").arg(QLatin1String(key)));
    return out.take();
  }
  // Most often every entry reads and every id is in its stored form: the
  // section is taken as it is.
  bool asStored = true;
  for (const auto& item : it->items()) {
    const Json& value = item.value();
    if ((!value.is_null() && !readable(value)) || item.key().find('\\') != std::string::npos) {
      asStored = false;
      break;
    }
  }
  if (asStored) {
    for (auto& item : it->items()) {
      if (item.value().is_null()) item.value() = Json::object();
    }
    return std::move(*it);
  }
  for (auto& item : it->items()) {
    Json& value = item.value();
    if (!value.is_null() && !readable(value)) {
      ++skipped;
      continue;
    }
    out.set(slashedKey(item.key()), value.is_null() ? Json::object() : std::move(value));
  }
  return out.take();
}

// meta.json parsed from its bytes as they are (the file is megabytes at
// 100,000 links); anything but a readable object takes the common reader,
// which tells and keeps aside what does not read.
// `stamp`: the file's, when a later change of it is sure to show in it;
// `held` then the bytes it held.
Json storedMetadata(const QString& path, std::optional<EntryStamp>& stamp, QByteArray& held) {
  try {
    if (std::optional<known_files::ReadFile> file = known_files::readWithStamp(path)) {
      const QByteArray& bytes = file->bytes;
      if (known_files::isUtf8(bytes)) {
        std::optional<Json> parsed = parseJsonText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (parsed && parsed->is_object()) {
          if (file->trusted) {
            stamp = file->stamp;
            held = std::move(file->bytes);
          }
          return std::move(*parsed);
        }
      }
    }
  } catch (const std::exception&) {
  }
  return StorageFs::readJsonIfExists(path);
}

// The order list under `key`, with a value that is not a list read as an
// empty one (the file kept aside).
QStringList storedOrder(const Json& stored, const char* key, const QString& path) {
  StorageFs::readListKeeping(stored, key, path);
  return orderList(stored, key);
}

Json& sectionOf(Json& metadata, const char* key) {
  Json& value = metadata[key];
  bool ok = value.is_object();
  if (ok) {
    for (const auto& item : value.items()) ok = ok && item.value().is_object();
  }
  if (!ok) value = Json::object();
  return value;
}

const Json* entryOf(const Json& metadata, const char* sectionKey, const QString& id) {
  const auto sectionIt = metadata.find(sectionKey);
  if (sectionIt == metadata.end() || !sectionIt->is_object()) return nullptr;
  const auto it = sectionIt->find(toStd(id));
  if (it == sectionIt->end() || !it->is_object()) return nullptr;
  return &*it;
}

QString entryText(const Json* entry, const char* key) {
  if (!entry) return QString();
  return textOr(*entry, key, QString()).trimmed();
}

// The links of one category folder as a read meets them: one tag list per
// distinct list (an import gives thousands of links the same tags).
using SharedTagLists = QSet<QStringList>;

QStringList sharedTags(SharedTagLists* lists, QStringList tags) {
  if (!lists || tags.isEmpty()) return tags;
  const auto it = lists->constFind(tags);
  if (it != lists->constEnd()) return *it;
  lists->insert(tags);
  return tags;
}

// `hasIcon`: whether the icon file lies beside the link file, when the
// caller already listed the folder; otherwise it is asked here.
std::optional<NavItem> readItemFile(const QString& file, const QString& id, const Json* entry,
                                    std::optional<bool> hasIcon, SharedTagLists* tagLists) {
  std::optional<QString> text;
  try {
    text = StorageFs::readTextFile(file);
  } catch (const FileSystemError&) {
    return std::nullopt;
  }
  if (!text) return std::nullopt;
  const NavigationParsedItemContent content = NavigationModuleStorage::parseItemContent(*text);
  if (content.url.isEmpty()) return std::nullopt;
  try {
    NavItem item;
    item.id = id;
    item.title = NavigationModuleStorage::fileStem(NavigationModuleStorage::lastPathSegment(id));
    item.url = content.url;
    item.description = content.description;
    item.favorite = content.favorite;
    const QString icon = NavigationModuleStorage::itemIconPathFor(file);
    if (hasIcon.value_or(QFileInfo(icon).isFile())) item.iconPath = icon;
    if (entry) {
      item.lastVisit = optTextStrict(*entry, "lastVisit").value_or(QString()).trimmed();
      item.tags = sharedTags(tagLists, optTextListStrict(*entry, "tags").value_or(QStringList()));
      const QString emoji = optTextStrict(*entry, "emoji").value_or(QString()).trimmed();
      if (!emoji.isEmpty()) item.emoji = emoji;
    }
    return item;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The stored order of a category's links, then the link files not named
// in it (`files`: the folder's link files, as ids, in name order).
QStringList itemOrder(const Json& metadata, const QString& categoryId, const QStringList& files) {
  QStringList out;
  QSet<QString> listed;
  auto add = [&](const QString& id) {
    if (listed.contains(id)) return;
    listed.insert(id);
    out.push_back(id);
  };
  if (const Json* entry = entryOf(metadata, "categories", categoryId)) {
    for (const QString& id : orderList(*entry, "itemOrder")) add(id);
  }
  for (const QString& id : files) add(id);
  return out;
}

// The links in `order`, then the rest sorted (favourites first, then by
// title); the links are moved, not copied.
std::vector<NavItem> orderedItems(std::vector<NavItem> items, const QStringList& order) {
  if (order.isEmpty()) return sortNavItems(items);
  std::vector<NavItem> out;
  out.reserve(items.size());
  // The first item of each id (ids are unique on disk).
  QHash<QString, std::size_t> byId;
  byId.reserve(static_cast<qsizetype>(items.size()));
  for (auto i = items.size(); i-- > 0;) byId.insert(items[i].id, i);
  std::vector<bool> taken(items.size(), false);
  for (const QString& id : order) {
    const auto it = byId.constFind(id);
    if (it == byId.constEnd() || taken[*it]) continue;
    taken[*it] = true;
    out.push_back(std::move(items[*it]));
  }
  QSet<QString> named(order.begin(), order.end());
  std::vector<NavItem> rest;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!taken[i] && !named.contains(items[i].id)) rest.push_back(std::move(items[i]));
  }
  for (auto& item : sortNavItems(rest)) out.push_back(std::move(item));
  return out;
}

// meta.json as a read gives it (every link's order: megabytes at 100,000
// links), kept between the jobs of the data root's queue so that neither a
// change nor the read that follows it parses the file again: a change takes
// it (and writes and notes what it wrote), a read of the tree borrows it and
// hands it back. It is taken only while the file is exactly as it was when
// read or written (its stamp, settled); anything else parses the file.
struct KeptMetadata {
  QString path;
  EntryStamp stamp;
  Json metadata;
  // Marked by our own write with a precise time: no wait for it to settle.
  bool trusted = false;
};
std::mutex keptMutex;
std::optional<KeptMetadata> kept;

std::optional<NavigationModuleStorage::StampedMetadata> takeKeptMetadata(const QString& path) {
  std::optional<KeptMetadata> held;
  {
    const std::lock_guard lock(keptMutex);
    held = std::exchange(kept, std::nullopt);
  }
  if (!held || held->path != path) return std::nullopt;
  const qint64 clock = known_files::coarseNowNs();
  const std::optional<EntryStamp> stamp = known_files::stampOf(path);
  if (!stamp || *stamp != held->stamp || !(held->trusted || known_files::settled(*stamp, clock))) {
    return std::nullopt;
  }
  return NavigationModuleStorage::StampedMetadata{std::move(held->metadata), held->stamp};
}

}  // namespace

void NavigationModuleStorage::noteWrittenMetadata(const QString& dataRoot, Json metadata) {
  const QString path = metadataFile(dataRoot);
  const std::optional<EntryStamp> stamp = known_files::stampOf(path);
  const std::lock_guard lock(keptMutex);
  if (!stamp) {
    kept.reset();
    return;
  }
  kept = KeptMetadata{path, *stamp, std::move(metadata), navigation_metadata_file::trustedStamp(path, *stamp)};
}

void NavigationModuleStorage::keepMetadata(const QString& dataRoot, StampedMetadata&& read) {
  if (!read.stamp) return;
  const std::lock_guard lock(keptMutex);
  const QString path = metadataFile(dataRoot);
  const bool trusted = navigation_metadata_file::trustedStamp(path, *read.stamp);
  kept = KeptMetadata{path, *read.stamp, std::move(read.metadata), trusted};
}

QString NavigationModuleStorage::navigationRootPath(const QString& dataRoot) {
  return PathUtils::join(root(dataRoot), QStringLiteral("navigation"));
}

QString NavigationModuleStorage::metadataFile(const QString& dataRoot) {
  return PathUtils::join(navigationRootPath(dataRoot), QStringLiteral("meta.json"));
}

std::optional<QString> NavigationModuleStorage::pathForId(const QString& dataRoot, const QString& id) {
  const QString navigation = navigationRootPath(dataRoot);
  if (id.trimmed().isEmpty() || PathUtils::isAbsolute(id)) return std::nullopt;
  const QString path = PathUtils::join(root(dataRoot), slashes(id));
  if (!PathUtils::isInside(navigation, path)) return std::nullopt;
  if (QDir::cleanPath(path) == QDir::cleanPath(navigation)) return std::nullopt;
  return QDir::cleanPath(path);
}

Json NavigationModuleStorage::readMetadata(const QString& dataRoot) {
  return std::move(readStampedMetadata(dataRoot).metadata);
}

NavigationModuleStorage::StampedMetadata NavigationModuleStorage::readStampedMetadata(const QString& dataRoot) {
  const QString path = metadataFile(dataRoot);
  if (std::optional<StampedMetadata> taken = takeKeptMetadata(path)) return std::move(*taken);
  std::optional<EntryStamp> stamp;
  QByteArray bytes;
  Json stored = storedMetadata(path, stamp, bytes);
  Json out = Json::object();
  // Every change writes the file from what is read here, so whatever is
  // left out (an entry that does not read, a value of the wrong type) is
  // kept aside first and the rest goes on.
  const Json* version = present(stored, "schemaVersion");
  if (version && !version->is_number_integer()) {
    unreadable_file::preserveResetValue(path, QStringLiteral("\"schemaVersion\" is not an integer"));
    version = nullptr;
  }
  out["schemaVersion"] = version ? version->get<std::int64_t>() : 1;
  out["spaceOrder"] = jsonTextList(storedOrder(stored, "spaceOrder", path));
  out["categoryOrder"] = jsonTextList(storedOrder(stored, "categoryOrder", path));
  int skipped = 0;
  out["spaces"] = section(stored, "spaces", path, spaceEntryReadable, skipped);
  out["categories"] = section(stored, "categories", path, categoryEntryReadable, skipped);
  out["items"] = section(stored, "items", path, itemEntryReadable, skipped);
  if (skipped > 0) {
    unreadable_file::preserveSkippedRecords(path, skipped, QStringLiteral("%1 entries left out").arg(skipped));
  }
  // Printed now, on the read's thread (side by side), so that a change
  // prints only what it changed and need not read the file back.
  if (stamp) navigation_metadata_file::noteRead(path, out, bytes, *stamp);
  return StampedMetadata{std::move(out), stamp};
}

Json& NavigationModuleStorage::spaceMetadataMap(Json& metadata) { return sectionOf(metadata, "spaces"); }
Json& NavigationModuleStorage::categoryMetadataMap(Json& metadata) { return sectionOf(metadata, "categories"); }
Json& NavigationModuleStorage::itemMetadataMap(Json& metadata) { return sectionOf(metadata, "items"); }

bool NavigationModuleStorage::isNavigationItemFile(const QString& path) { return path.toLower().endsWith(".txt"); }

QString NavigationModuleStorage::fileStem(const QString& name) {
  const QString extension = StorageFs::extensionOf(name);
  return name.left(name.size() - extension.size());
}

QString NavigationModuleStorage::itemIconPathFor(const QString& path) {
  return fileStem(path) + QStringLiteral(".icon.png");
}

QString NavigationModuleStorage::lastPathSegment(const QString& path) {
  const QString converted = slashes(path);
  const QStringList parts = converted.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return parts.isEmpty() ? converted : parts.last();
}

NavigationParsedItemContent NavigationModuleStorage::parseItemContent(const QString& text) {
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList lines = normalized.split(QLatin1Char('\n'));
  QHash<QString, QString> header;
  QStringList body;
  bool separatorMet = false;
  for (const QString& line : lines) {
    if (separatorMet) {
      body.push_back(line);
      continue;
    }
    QString trimmedEnd = line;
    while (!trimmedEnd.isEmpty() && trimmedEnd.back().isSpace()) trimmedEnd.chop(1);
    if (trimmedEnd.trimmed() == QStringLiteral("---")) {
      separatorMet = true;
      continue;
    }
    const int colon = trimmedEnd.indexOf(QLatin1Char(':'));
    if (colon < 0) continue;
    const QString key = trimmedEnd.left(colon).trimmed().toLower();
    if (key.isEmpty()) continue;
    header.insert(key, trimmedEnd.mid(colon + 1).trimmed());
  }
  NavigationParsedItemContent out;
  out.url = header.value(QStringLiteral("url")).trimmed();
  out.favorite = header.value(QStringLiteral("favorite")).toLower() == QStringLiteral("true");
  out.description = body.join(QLatin1Char('\n')).trimmed();
  return out;
}

std::optional<NavItem> NavigationModuleStorage::readItem(const QString& file, const QString& id,
                                                         const Json& metadata) {
  return readItem(file, id, entryOf(metadata, "items", id));
}

std::optional<NavItem> NavigationModuleStorage::readItem(const QString& file, const QString& id, const Json* entry) {
  return readItemFile(file, id, entry, std::nullopt, nullptr);
}

QString NavigationModuleStorage::spaceIdForCategoryPath(const QString& categoryId) {
  const QStringList parts = slashes(categoryId).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.size() <= 2) return kDefaultNavSpaceId;
  const QString space = parts.mid(0, parts.size() - 1).join(QLatin1Char('/'));
  if (space == kDefaultSpaceFolder || space == kOlderDefaultSpaceFolder) return kDefaultNavSpaceId;
  return space;
}

QString NavigationModuleStorage::spaceIdForCategory(const Json& metadata, const QString& categoryId) {
  const auto spaces = metadata.find("spaces");
  if (spaces != metadata.end() && spaces->is_object()) {
    for (const auto& item : spaces->items()) {
      if (!item.value().is_object()) continue;
      const auto ids = item.value().find("categoryIds");
      if (ids == item.value().end() || !ids->is_array()) continue;
      for (const auto& id : *ids) {
        if (id.is_string() && fromStd(id.get<std::string>()) == categoryId) return fromStd(item.key());
      }
    }
  }
  return spaceIdForCategoryPath(categoryId);
}

QStringList NavigationModuleStorage::normalizedCategoryIdsForSpace(const Json& metadata,
                                                                   const std::vector<NavCategory>& categories,
                                                                   const QString& spaceId) {
  QStringList out;
  if (const Json* entry = entryOf(metadata, "spaces", spaceId)) {
    for (const QString& id : orderList(*entry, "categoryIds")) {
      if (!out.contains(id)) out.push_back(id);
    }
  }
  for (const auto& category : categories) {
    if (out.contains(category.id)) continue;
    if (spaceIdForCategory(metadata, category.id) == spaceId) out.push_back(category.id);
  }
  return out;
}

QStringList NavigationModuleStorage::normalizedSpaceOrder(const Json& metadata) {
  QStringList out;
  for (const QString& id : orderList(metadata, "spaceOrder")) {
    if (!out.contains(id)) out.push_back(id);
  }
  const auto spaces = metadata.find("spaces");
  if (spaces != metadata.end() && spaces->is_object()) {
    for (const auto& item : spaces->items()) {
      const QString id = fromStd(item.key());
      if (!out.contains(id)) out.push_back(id);
    }
  }
  return out;
}

std::vector<NavSpace> NavigationModuleStorage::normalizedSpaces(const Json& metadata,
                                                                const std::vector<NavCategory>& categories) {
  QSet<QString> known;
  for (const auto& c : categories) known.insert(c.id);
  QSet<QString> assigned;
  std::vector<NavSpace> spaces;
  QSet<QString> added;

  for (const QString& id : normalizedSpaceOrder(metadata)) {
    const Json* entry = entryOf(metadata, "spaces", id);
    const QString name = id == kDefaultNavSpaceId ? kDefaultNavSpaceName : entryText(entry, "name");
    if (name.isEmpty()) continue;
    NavSpace space{id, name, entryText(entry, "description"), {}};
    for (const QString& categoryId : normalizedCategoryIdsForSpace(metadata, categories, id)) {
      if (!known.contains(categoryId)) continue;
      space.categoryIds.push_back(categoryId);
      assigned.insert(categoryId);
    }
    spaces.push_back(space);
    added.insert(id);
  }

  QStringList pathSpaces;
  for (const auto& c : categories) {
    const QString id = spaceIdForCategoryPath(c.id);
    if (!pathSpaces.contains(id)) pathSpaces.push_back(id);
  }
  for (const QString& id : pathSpaces) {
    if (added.contains(id)) continue;
    NavSpace space;
    space.id = id;
    if (id == kDefaultNavSpaceId) {
      space.name = kDefaultNavSpaceName;
      space.description = kDefaultNavSpaceDescription;
    } else {
      space.name = lastPathSegment(id);
    }
    for (const auto& c : categories) {
      if (spaceIdForCategoryPath(c.id) != id) continue;
      space.categoryIds.push_back(c.id);
      assigned.insert(c.id);
    }
    spaces.push_back(space);
    added.insert(id);
  }

  QStringList unassigned;
  for (const auto& c : categories) {
    if (!assigned.contains(c.id)) unassigned.push_back(c.id);
  }
  if (spaces.empty()) {
    QStringList all;
    for (const auto& c : categories) all.push_back(c.id);
    return {NavSpace{kDefaultNavSpaceId, kDefaultNavSpaceName, kDefaultNavSpaceDescription, all}};
  }
  if (unassigned.isEmpty()) return spaces;
  for (auto& space : spaces) {
    if (space.id != kDefaultNavSpaceId) continue;
    QStringList ids = space.categoryIds;
    for (const QString& id : unassigned) {
      if (!ids.contains(id)) ids.push_back(id);
    }
    space = space.copyWith(ids);
    return spaces;
  }
  spaces.push_back(NavSpace{kDefaultNavSpaceId, kDefaultNavSpaceName, kDefaultNavSpaceDescription, unassigned});
  return spaces;
}

QStringList NavigationModuleStorage::normalizedCategoryOrder(const Json& metadata, const QString& dataRoot) {
  const QString r = root(dataRoot);
  QStringList existing;
  for (const QFileInfo& space : listFolder(navigationRootPath(r), QDir::Dirs)) {
    for (const QFileInfo& category : listFolder(space.filePath(), QDir::Dirs)) {
      existing.push_back(StorageFs::relativePathFromRoot(r, category.filePath()));
    }
  }
  QStringList out;
  for (const QString& id : orderList(metadata, "categoryOrder")) {
    if (existing.contains(id) && !out.contains(id)) out.push_back(id);
  }
  for (const QString& id : existing) {
    if (!out.contains(id)) out.push_back(id);
  }
  return out;
}

QStringList NavigationModuleStorage::normalizedItemOrderForCategory(const Json& metadata, const QString& dataRoot,
                                                                    const QString& categoryId) {
  QStringList files;
  const auto folder = pathForId(dataRoot, categoryId);
  if (folder && QFileInfo(*folder).isDir()) {
    for (const QFileInfo& file : listFolder(*folder, QDir::Files)) {
      if (isNavigationItemFile(file.fileName())) files.push_back(StorageFs::relativePathFromRoot(root(dataRoot), file.filePath()));
    }
  }
  return itemOrder(metadata, categoryId, files);
}

std::vector<NavItem> NavigationModuleStorage::sortItemsForCategory(const std::vector<NavItem>& items,
                                                                   const QStringList& order) {
  return orderedItems(items, order);
}

NavigationSnapshot NavigationModuleStorage::read(const QString& dataRoot) { return readTree(dataRoot, nullptr); }

NavigationSnapshot NavigationModuleStorage::readCategories(const QString& dataRoot, const QStringList& categoryIds) {
  QSet<QString> only;
  for (const QString& id : categoryIds) only.insert(PathUtils::segments(id).join(QLatin1Char('/')));
  return readTree(dataRoot, &only);
}

NavigationSnapshot NavigationModuleStorage::readTree(const QString& dataRoot, const QSet<QString>* only) {
  const QString r = root(dataRoot);
  const QString navigation = navigationRootPath(r);
  if (!QFileInfo(navigation).isDir() && !QDir().mkpath(navigation)) {
    throw FileSystemError(QStringLiteral("Creation failed"), navigation, errno ? errno : EIO);
  }
  StampedMetadata stamped = readStampedMetadata(r);
  const Json& metadata = stamped.metadata;
  // The link entries by id, looked up once per link file: those of the
  // categories read only (an edit reads one category of fifty).
  std::vector<std::string> prefixes;
  if (only) {
    for (const QString& id : *only) prefixes.push_back(toStd(id) + '/');
  }
  auto wanted = [&](const std::string& key) {
    if (!only) return true;
    for (const std::string& prefix : prefixes) {
      if (key.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
  };
  std::unordered_map<std::string_view, const Json*> itemEntries;
  if (const auto items = metadata.find("items"); items != metadata.end() && items->is_object()) {
    for (const auto& item : items->items()) {
      if (item.value().is_object() && wanted(item.key())) itemEntries.emplace(item.key(), &item.value());
    }
  }
  std::vector<QString> folders;
  for (const QFileInfo& space : listFolder(navigation, QDir::Dirs)) {
    for (const QFileInfo& folder : listFolder(space.filePath(), QDir::Dirs)) folders.push_back(folder.filePath());
  }
  // The category folders are read side by side (hundreds of small link
  // files); what they keep aside is told in folder order.
  // Each category folder listed once: the link files, and the icons
  // beside them.
  struct Listed {
    NavCategory category;
    QStringList ids;
    std::vector<QString> paths;
    std::vector<bool> icons;
  };
  auto listed = parallel_reads::byIndexHeld(folders.size(), [&](std::size_t i) {
    Listed out;
    out.category.id = StorageFs::relativePathFromRoot(r, folders[i]);
    out.category.name = lastPathSegment(out.category.id);
    out.category.description = entryText(entryOf(metadata, "categories", out.category.id), "description");
    // A category whose links are not asked for is not listed.
    if (only && !only->contains(out.category.id)) return out;
    const QFileInfoList listing = listFolder(folders[i], QDir::Files);
    QSet<QString> names;
    names.reserve(listing.size());
    for (const QFileInfo& file : listing) names.insert(file.fileName());
    for (const QFileInfo& file : listing) {
      const QString name = file.fileName();
      if (!isNavigationItemFile(name)) continue;
      out.ids.push_back(StorageFs::relativePathFromRoot(r, file.filePath()));
      out.paths.push_back(file.filePath());
      out.icons.push_back(names.contains(itemIconPathFor(name)));
    }
    return out;
  });
  // The link files read side by side in runs of up to 1,024, so that one
  // category of 100,000 links is not read by one thread alone.
  constexpr qsizetype kRun = 1024;
  struct Run {
    std::size_t folder;
    qsizetype from;
    qsizetype to;
  };
  std::vector<Run> runs;
  for (std::size_t f = 0; f < listed.size(); ++f) {
    unreadable_file::handOver(std::move(listed[f].keeps));
    const qsizetype count = listed[f].value.ids.size();
    for (qsizetype from = 0; from < count; from += kRun) runs.push_back({f, from, std::min(count, from + kRun)});
  }
  auto read = parallel_reads::byIndexHeld(runs.size(), [&](std::size_t i) {
    const Run& run = runs[i];
    const Listed& folder = listed[run.folder].value;
    std::vector<NavItem> items;
    items.reserve(static_cast<std::size_t>(run.to - run.from));
    SharedTagLists tagLists;
    for (qsizetype k = run.from; k < run.to; ++k) {
      const QString& id = folder.ids[k];
      const auto entry = itemEntries.find(toStd(id));
      if (auto item = readItemFile(folder.paths[static_cast<std::size_t>(k)], id,
                                   entry == itemEntries.end() ? nullptr : entry->second,
                                   folder.icons[static_cast<std::size_t>(k)], &tagLists)) {
        items.push_back(std::move(*item));
      }
    }
    return items;
  });
  std::vector<std::vector<NavItem>> itemsByFolder(listed.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    unreadable_file::handOver(std::move(read[i].keeps));
    std::vector<NavItem>& items = itemsByFolder[runs[i].folder];
    if (items.empty()) {
      items = std::move(read[i].value);
    } else {
      for (NavItem& item : read[i].value) items.push_back(std::move(item));
    }
  }
  // Each folder's links in their stored order, then the rest.
  auto ordered = parallel_reads::byIndexHeld(listed.size(), [&](std::size_t f) {
    Listed& folder = listed[f].value;
    NavCategory category = std::move(folder.category);
    if (!only || only->contains(category.id)) {
      category.items = orderedItems(std::move(itemsByFolder[f]), itemOrder(metadata, category.id, folder.ids));
    }
    return category;
  });
  std::vector<NavCategory> categories;
  categories.reserve(ordered.size());
  for (auto& part : ordered) {
    unreadable_file::handOver(std::move(part.keeps));
    categories.push_back(std::move(part.value));
  }
  const QStringList order = normalizedCategoryOrder(metadata, r);
  std::stable_sort(categories.begin(), categories.end(), [&order](const NavCategory& a, const NavCategory& b) {
    const int ia = order.indexOf(a.id);
    const int ib = order.indexOf(b.id);
    if (ia >= 0 && ib >= 0) return ia < ib;
    if (ia >= 0 || ib >= 0) return ia >= 0;
    return a.name.toLower() < b.name.toLower();
  });
  NavigationSnapshot snapshot;
  snapshot.spaces = normalizedSpaces(metadata, categories);
  snapshot.categories = std::move(categories);
  // For the next change (and the read after it).
  keepMetadata(r, std::move(stamped));
  return snapshot;
}
