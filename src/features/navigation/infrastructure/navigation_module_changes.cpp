// The change operations of the bookmarks tree: links, categories and
// spaces on disk, and the edits of meta.json that follow them. Ids are
// paths, so every rename or move re-keys the metadata that names the old
// path. Each operation reads meta.json (the map kept from the last read or
// write while the file is as it was) and writes it back once, at its end;
// callers run them one at a time on the data root's queue.

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/storage/file_batch.h"
#include "core/storage/json_fields.h"
#include "core/storage/path_utils.h"
#include "core/storage/serial_queue.h"
#include "core/storage/storage_fs.h"
#include "features/navigation/infrastructure/navigation_json_sections.h"
#include "features/navigation/infrastructure/navigation_metadata_text.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"

using namespace json_fields;
using Storage = NavigationModuleStorage;

namespace {

// The first segment of every stored id that names a place on disk; idSegments refuses an id that
// starts with anything else.
const QString kNavigationFolder = QStringLiteral("navigation");
const QString kDefaultSpaceFolder = QStringLiteral("navigation/默认");
// Looked at only while the folder above does not exist, so a data root that has just this one goes
// on using it.
const QString kOlderDefaultSpaceFolder = QStringLiteral("navigation/导航");

QString slashes(const QString& text) { return PathUtils::toSlashes(text); }
QString root(const QString& dataRoot) { return PathUtils::trimTrailingSeparators(dataRoot); }

// The segments of an id when it is a plain relative path of `depth`
// segments below the data root starting with "navigation", without "." or
// ".." segments; nothing otherwise.
std::optional<QStringList> idSegments(const QString& id, int depth) {
  // An absolute path would leave the data root when joined to it, so it is refused before its
  // segments are looked at.
  if (id.trimmed().isEmpty() || PathUtils::isAbsolute(id)) return std::nullopt;
  const QStringList parts = PathUtils::segments(id);
  // The depth tells the kinds of id apart: 2 for a space, 3 for a category, 4 for a link.
  // "navigation/Work/Dev/Docs.txt" has four segments, so it passes as a link and fails as a
  // category.
  if (parts.size() != depth || parts.front() != kNavigationFolder) return std::nullopt;
  for (const QString& part : parts) {
    // Without this, "navigation/../x" would have the right depth and still point outside the
    // navigation folder.
    if (part == QStringLiteral(".") || part == QStringLiteral("..") || part.trimmed().isEmpty()) return std::nullopt;
  }
  return parts;
}

// The id in its stored form: "/" separators, no empty segments.
QString normalizedId(const QString& id) { return PathUtils::segments(id).join(QLatin1Char('/')); }

// The lenient reader: anything but an array gives an empty list. The edits below rely on this,
// because metadata["spaceOrder"] on a map without that key inserts a null, which is then read as
// an empty list.
QStringList textList(const Json& list) {
  QStringList out;
  if (!list.is_array()) return out;
  for (const auto& item : list) out.push_back(slashes(valueText(item)));
  return out;
}

// The value of `key` in an entry when present and not null.
Json* presentIn(Json& entry, const char* key) {
  if (!entry.is_object()) return nullptr;
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return nullptr;
  // The pointer leads into `entry` itself, so that strictTextList can move the list out instead of
  // copying it.
  return &*it;
}

// The elements of a stored list, moved out of it; a non-text element fails
// the write.
Json strictTextList(Json* list, const char* what) {
  // A missing list counts as an empty one; only a value that is present with the wrong type
  // throws.
  if (!list || list->is_null()) return Json::array();
  if (!list->is_array()) throwTypeError(what, list, "List");
  for (const auto& item : *list) {
    if (!item.is_string()) throwTypeError(what, &item, "String");
  }
  // The entry's own list is left moved-from, so the caller must not read it from the entry again.
  return std::move(*list);
}

// Whether QString::trimmed leaves a UTF-8 text as it is: neither its first
// nor its last character is white space.
bool trimmedAlready(const std::string& text) {
  if (text.empty()) return true;
  // An ASCII byte is judged as it stands. A longer character is decoded from its lead byte first,
  // since white space such as U+3000 takes several bytes in UTF-8.
  auto isSpaceAt = [&](std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return QChar::isSpace(char32_t(lead));
    const QString one = QString::fromUtf8(text.data() + at, qsizetype(text.size() - at)).left(1);
    return !one.isEmpty() && one.front().isSpace();
  };
  // Steps back over continuation bytes (binary 10xxxxxx) to the lead byte of the last character.
  // In a text ending with "é" (C3 A9), A9 & C0 is 80, so `last` moves from A9 to C3.
  std::size_t last = text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  return !isSpaceAt(0) && !isSpaceAt(last);
}

// Whether `value` is a non-empty text that trimming leaves as it is.
bool isTrimmedText(const Json& value) {
  return value.is_string() && !value.get_ref<const std::string&>().empty() &&
         trimmedAlready(value.get_ref<const std::string&>());
}

bool isNonEmptyTextList(const Json& value) {
  // An empty list does not pass, because the writer leaves such a list out of category and link
  // entries; an entry that has one must be rebuilt.
  if (!value.is_array() || value.empty()) return false;
  for (const Json& item : value) {
    if (!item.is_string()) return false;
  }
  return true;
}

// Whether an entry is already as writeMetadata writes it: an object of
// some of `keys`, in their order, each a trimmed non-empty text (a list of
// texts for the keys in `lists`).
bool isWrittenForm(const Json& entry, std::initializer_list<const char*> keys,
                   std::initializer_list<const char*> lists) {
  // An entry without fields is one the writer drops, so it must not pass as already written.
  if (!entry.is_object() || entry.empty()) return false;
  // `key` only moves forward, which checks names and order in one pass. With lastVisit, tags,
  // emoji expected, an entry of tags then emoji passes; emoji then tags runs `key` to the end and
  // fails, as does an unknown name.
  auto key = keys.begin();
  for (const auto& item : entry.items()) {
    while (key != keys.end() && item.key() != *key) ++key;
    if (key == keys.end()) return false;
    // The names are compared by content: they are C strings from separate literals, whose
    // addresses need not be equal.
    const bool list = std::find_if(lists.begin(), lists.end(), [&](const char* name) {
                        return std::strcmp(name, *key) == 0;
                      }) != lists.end();
    if (list ? !isNonEmptyTextList(item.value()) : !isTrimmedText(item.value())) return false;
    ++key;
  }
  return true;
}

// Whether every entry of a section is already in its written form.
bool sectionWritten(const Json& section, std::initializer_list<const char*> keys,
                    std::initializer_list<const char*> lists) {
  for (const auto& item : section.items()) {
    // One entry out of form is enough to send the whole section through the rebuild in
    // writeMetadata.
    if (!isWrittenForm(item.value(), keys, lists)) return false;
  }
  return true;
}

// trimmedText's result as UTF-8, without a round trip through QString for
// a text with nothing to trim (meta.json holds an entry per link).
std::string storedTrimmedText(const Json& entry, const char* key) {
  if (!entry.is_object()) return {};
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return {};
  if (!it->is_string()) throwTypeError(key, &*it, "String");
  const std::string& text = it->get_ref<const std::string&>();
  // The usual way out: the stored bytes are returned without being decoded.
  if (trimmedAlready(text)) return text;
  return toStd(fromStd(text).trimmed());
}

// Missing and null both give an empty text; a value of another type throws rather than being taken
// as empty, so it is not lost at the next write.
QString trimmedText(const Json& entry, const char* key) {
  if (!entry.is_object()) return QString();
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return QString();
  if (!it->is_string()) throwTypeError(key, &*it, "String");
  return fromStd(it->get<std::string>()).trimmed();
}

// Edits are made on this copy and take effect when the caller stores it back. A missing entry and
// one that is not an object both come back as an empty object, which callers test with empty().
Json entryCopy(const Json& section, const QString& id) {
  const auto it = section.find(toStd(id));
  if (it == section.end() || !it->is_object()) return Json::object();
  return *it;
}

QStringList storedList(const Json& entry, const char* key) {
  if (!entry.is_object()) return {};
  const auto it = entry.find(key);
  if (it == entry.end()) return {};
  return textList(*it);
}

void setList(Json& entry, const char* key, const QStringList& list) { entry[key] = jsonTextList(list); }

// The slash is part of the test so that "navigation/Work/Dev2" does not count as lying under
// "navigation/Work/Dev".
bool isUnder(const QString& id, const QString& folder) {
  return id == folder || id.startsWith(folder + QLatin1Char('/'));
}

// Replaces one occurrence, the first from the left, and returns the text unchanged when there is
// none. Later path segments that happen to repeat the old name keep it.
QString replaceFirst(const QString& text, const QString& from, const QString& to) {
  const qsizetype at = text.indexOf(from);
  if (at < 0) return text;
  return text.left(at) + to + text.mid(at + from.size());
}

// A map whose keys pass through `rename`, in their order.
Json rekeyed(const Json& section, const std::function<QString(const QString&)>& rename) {
  Json out = Json::object();
  // If `rename` gives two keys the same new name, the later value replaces the earlier one.
  for (const auto& item : section.items()) out[toStd(rename(fromStd(item.key())))] = item.value();
  return out;
}

void makeFolder(const QString& path) {
  // An existing folder is fine, so callers can ask for one without checking first; mkpath also
  // creates the missing parents.
  if (QFileInfo(path).isDir()) return;
  // EIO is reported when errno holds no code, so the error does not carry 0, which means success.
  if (!QDir().mkpath(path)) StorageFs::throwOsError(QStringLiteral("Creation failed"), path, errno ? errno : EIO);
}

// rename replaces a file already at `to` without asking, which is why the new link and folder
// names are taken from nextAvailableName before they get here.
void renamePath(const QString& from, const QString& to) {
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    StorageFs::throwOsError(QStringLiteral("Rename failed"), from, errno);
  }
}

void removeFile(const QString& path) {
  const QFileInfo info(path);
  // exists() follows a link, so a link whose target is gone looks missing; the second test lets
  // such a link be removed too.
  if (!info.exists() && !info.isSymLink()) return;
  // A file that vanished between the check and the unlink is as good as deleted, so ENOENT is not
  // an error.
  if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
    StorageFs::throwOsError(QStringLiteral("Deletion failed"), path, errno);
  }
}

// Removes a folder with everything in it. A folder link is removed as a
// link: what it points at is never touched.
void removeFolder(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink()) {
    removeFile(path);
    return;
  }
  // A folder that is not there is no error, so a delete can go on to clear the metadata of
  // something already gone from disk.
  if (!info.isDir()) return;
  if (!QDir(path).removeRecursively()) {
    StorageFs::throwOsError(QStringLiteral("Deletion failed"), path, errno ? errno : EIO);
  }
}

void copyFile(const QString& from, const QString& to) {
  // QFile::copy refuses to overwrite, so whatever holds the target name has to go first.
  removeFile(to);
  QFile source(from);
  if (!source.copy(to)) {
    throw FileSystemError(QStringLiteral("Cannot copy file: ") + source.errorString(), from, EIO);
  }
}

const Json& itemEntry(const Json& metadata, const QString& id) {
  // Static because the function returns a reference: the empty entry must outlive the call. In the
  // other case the reference leads into `metadata`, so callers take what they need from it before
  // they change the items section.
  static const Json empty = Json::object();
  const auto items = metadata.find("items");
  if (items == metadata.end() || !items->is_object()) return empty;
  const auto it = items->find(toStd(id));
  if (it == items->end() || !it->is_object()) return empty;
  return *it;
}

std::optional<QStringList> entryTags(const Json& entry) {
  return optTextListStrict(entry, "tags");
}

}  // namespace

// --- path rules ---

QString Storage::categoryIdForItemId(const QString& itemId) {
  // Cuts the last segment: "navigation/Work/Dev/Docs.txt" gives "navigation/Work/Dev". The
  // category operations use it one level higher, to get the space part of a category id. An id
  // without a slash comes back whole.
  const QString id = slashes(itemId);
  const qsizetype cut = id.lastIndexOf(QLatin1Char('/'));
  return cut < 0 ? id : id.left(cut);
}

QString Storage::spaceDirectoryRelativePath(const QString& spaceId) {
  const QString id = slashes(spaceId).trimmed();
  // The default space has a fixed id that is not a path, so it is mapped to its folder here; a
  // blank id means the default space too.
  if (id.isEmpty() || id == kDefaultNavSpaceId) return kDefaultSpaceFolder;
  return id;
}

// Resolves a space to its folder without creating it. The default space always gets a path; any
// other id gives nothing unless it has the two-segment form and pathForId accepts it.
std::optional<QString> Storage::spaceDirectoryPath(const QString& dataRoot, const QString& spaceId) {
  const QString r = root(dataRoot);
  if (slashes(spaceId).trimmed() == kDefaultNavSpaceId || spaceId.trimmed().isEmpty()) {
    const QString current = PathUtils::join(r, kDefaultSpaceFolder);
    const QString older = PathUtils::join(r, kOlderDefaultSpaceFolder);
    if (QFileInfo(current).isDir()) return current;
    if (QFileInfo(older).isDir()) return older;
    // With neither folder on disk the current name is returned, so that is the one a caller such
    // as createCategory will create.
    return current;
  }
  const auto parts = idSegments(spaceDirectoryRelativePath(spaceId), 2);
  if (!parts) return std::nullopt;
  // The result of pathForId serves only as a second check on the id; the returned path is built
  // from the checked segments.
  const auto path = pathForId(r, parts->join(QLatin1Char('/')));
  if (!path) return std::nullopt;
  return PathUtils::join(r, parts->join(QLatin1Char('/')));
}

// Checks the form of the id, not whether the folder exists: createItem makes the folder when it is
// missing, while updateCategory and duplicateCategory test for it themselves.
std::optional<QString> Storage::categoryPathForId(const QString& dataRoot, const QString& categoryId) {
  const auto parts = idSegments(categoryId, 3);
  if (!parts || !pathForId(dataRoot, parts->join(QLatin1Char('/')))) return std::nullopt;
  return PathUtils::join(root(dataRoot), parts->join(QLatin1Char('/')));
}

std::optional<QString> Storage::itemPathForId(const QString& dataRoot, const QString& itemId) {
  const auto parts = idSegments(itemId, 4);
  if (!parts || !pathForId(dataRoot, parts->join(QLatin1Char('/')))) return std::nullopt;
  return PathUtils::join(root(dataRoot), parts->join(QLatin1Char('/')));
}

// --- writers ---

QString Storage::itemFileText(const QString& description, bool favorite, const QString& url) {
  // The head holds one field per line and ends at "---"; the description follows. A favorite
  // described as "Note" gives four lines: the url, "favorite: true", "---" and "Note".
  QString text = QStringLiteral("url: ") + url.trimmed() + QLatin1Char('\n');
  // A link that is not a favorite has no such line at all, rather than one saying false.
  if (favorite) text += QStringLiteral("favorite: true\n");
  text += QStringLiteral("---\n");
  const QString body = description.trimmed();
  if (!body.isEmpty()) text += body + QLatin1Char('\n');
  return text;
}

// Waits for the write to finish, so a failure reaches the caller before it goes on to edit and
// write the metadata.
void Storage::writeItemFile(const QString& path, const QString& description, bool favorite, const QString& url) {
  awaitFuture(StorageFs::atomicWriteText(path, itemFileText(description, favorite, url)));
}

// For callers that keep their map: the other overload moves the entries out of the one it is
// given, so it gets a copy.
void Storage::writeMetadata(const QString& dataRoot, const Json& metadata) { writeMetadata(dataRoot, Json(metadata)); }

// Brings the map into its stored form, writes it and hands the result on as the kept map. A field
// of the wrong type throws on the way, before anything is written, so meta.json stays as it was.
// The caller's map is used up either way.
void Storage::writeMetadata(const QString& dataRoot, Json&& metadata) {
  // The orders first: the sections' entries are moved out below.
  Json spaceOrder = jsonTextList(normalizedSpaceOrder(metadata));
  Json categoryOrder = jsonTextList(normalizedCategoryOrder(metadata, dataRoot));
  // Spaces are rebuilt on each write. Their stored form keeps an empty categoryIds, which
  // isWrittenForm would turn down, so the shortcut used for the other two sections does not apply.
  JsonSectionBuilder spaces;
  if (const auto it = metadata.find("spaces"); it != metadata.end() && it->is_object()) {
    for (auto& item : it->items()) {
      Json& entry = item.value();
      std::string name = storedTrimmedText(entry, "name");
      std::string description = storedTrimmedText(entry, "description");
      // Read before the name is tested, so a broken list is reported even for an entry that would
      // be dropped.
      Json ids = strictTextList(presentIn(entry, "categoryIds"), "categoryIds");
      // A space without a name is left out of the file, whatever else its entry holds.
      if (name.empty()) continue;
      Json out = Json::object();
      out["name"] = std::move(name);
      if (!description.empty()) out["description"] = std::move(description);
      out["categoryIds"] = std::move(ids);
      spaces.set(item.key(), std::move(out));
    }
  }
  // A section whose entries are all in their written form (the usual case:
  // the map came from a read and a change set a few entries) is taken as
  // it is; the others are built entry by entry.
  std::optional<Json> categoriesAsIs;
  JsonSectionBuilder categories;
  // `it` stays in scope in the else branch, which is why the rebuild below can use it without
  // looking the section up again.
  if (const auto it = metadata.find("categories"); it != metadata.end() && it->is_object() &&
                                                   sectionWritten(*it, {"description", "itemOrder"}, {"itemOrder"})) {
    categoriesAsIs = std::move(*it);
  } else if (it != metadata.end() && it->is_object()) {
    for (auto& item : it->items()) {
      Json& entry = item.value();
      std::string description = storedTrimmedText(entry, "description");
      Json order = strictTextList(presentIn(entry, "itemOrder"), "itemOrder");
      // An entry with neither field says nothing and is dropped, so a category with no description
      // and no order takes no room in the file.
      if (description.empty() && order.empty()) continue;
      Json out = Json::object();
      if (!description.empty()) out["description"] = std::move(description);
      if (!order.empty()) out["itemOrder"] = std::move(order);
      categories.set(item.key(), std::move(out));
    }
  }
  std::optional<Json> itemsAsIs;
  JsonSectionBuilder items;
  if (const auto it = metadata.find("items"); it != metadata.end() && it->is_object() &&
                                              sectionWritten(*it, {"lastVisit", "tags", "emoji"}, {"tags"})) {
    itemsAsIs = std::move(*it);
  } else if (it != metadata.end() && it->is_object()) {
    for (auto& item : it->items()) {
      Json& entry = item.value();
      std::string lastVisit = storedTrimmedText(entry, "lastVisit");
      Json tags = strictTextList(presentIn(entry, "tags"), "tags");
      std::string emoji = storedTrimmedText(entry, "emoji");
      // The same rule for links: one without a visit, tags or an emoji has no entry, and is known
      // from its file and its category's order.
      if (lastVisit.empty() && tags.empty() && emoji.empty()) continue;
      Json out = Json::object();
      if (!lastVisit.empty()) out["lastVisit"] = std::move(lastVisit);
      if (!tags.empty()) out["tags"] = std::move(tags);
      if (!emoji.empty()) out["emoji"] = std::move(emoji);
      items.set(item.key(), std::move(out));
    }
  }
  Json document = Json::object();
  document["schemaVersion"] = 1;
  document["spaceOrder"] = std::move(spaceOrder);
  document["categoryOrder"] = std::move(categoryOrder);
  document["spaces"] = spaces.take();
  // Exactly one of the two was filled: the section taken whole, or the builder, which stays empty
  // when the map has no such section.
  document["categories"] = categoriesAsIs ? std::move(*categoriesAsIs) : categories.take();
  document["items"] = itemsAsIs ? std::move(*itemsAsIs) : items.take();
  // The pretty form (prettyJson's), made from the parts printed for the
  // last read or write: only the entries the change touched are printed.
  navigation_metadata_file::write(metadataFile(dataRoot), document);
  // Written in the form a read gives: the read that follows takes it.
  noteWrittenMetadata(dataRoot, std::move(document));
}

// --- metadata edits ---

void Storage::appendSpaceToOrder(Json& metadata, const QString& spaceId) {
  // The lookup adds a null under a missing key; that is harmless here, because the key gets its
  // list two lines down.
  QStringList order = textList(metadata["spaceOrder"]);
  // An id already listed keeps its place, so calling this again changes nothing.
  if (!order.contains(spaceId)) order.push_back(spaceId);
  metadata["spaceOrder"] = jsonTextList(order);
}

void Storage::appendCategoryToOrder(Json& metadata, const QString& categoryId) {
  // Works as appendSpaceToOrder does, on the order that runs across all spaces.
  QStringList order = textList(metadata["categoryOrder"]);
  if (!order.contains(categoryId)) order.push_back(categoryId);
  metadata["categoryOrder"] = jsonTextList(order);
}

namespace {

// A copy of a space entry; a missing or empty one starts with the default
// space's texts or the generic name.
Json spaceEntryStart(Json& metadata, const QString& spaceId) {
  Json entry = entryCopy(Storage::spaceMetadataMap(metadata), spaceId);
  // Also true for a stored entry that is not an object, since entryCopy gives an empty one for it.
  if (entry.empty()) {
    const bool isDefault = spaceId == kDefaultNavSpaceId;
    entry["name"] = jsonText(isDefault ? kDefaultNavSpaceName : QStringLiteral("空间"));
    entry["description"] = jsonText(isDefault ? kDefaultNavSpaceDescription : QString());
  }
  return entry;
}

}  // namespace

// Adds one category at the end of a space's list and makes sure that the space has an entry and a
// place in the space order. The stored list is added to, not rebuilt; setSpaceCategoryIds is the
// one that replaces it.
void Storage::appendCategoryToSpace(Json& metadata, const QString& spaceId, const QString& categoryId) {
  Json entry = spaceEntryStart(metadata, spaceId);
  QStringList ids = storedList(entry, "categoryIds");
  if (!ids.contains(categoryId)) {
    // push_back works on an array, so a missing list or one of another type is replaced by an
    // empty array first.
    if (!entry.contains("categoryIds") || !entry["categoryIds"].is_array()) entry["categoryIds"] = Json::array();
    entry["categoryIds"].push_back(toStd(categoryId));
  }
  // Stored even when the id was already listed, so a space without an entry gets one here.
  spaceMetadataMap(metadata)[toStd(spaceId)] = std::move(entry);
  appendSpaceToOrder(metadata, spaceId);
}

void Storage::setSpaceCategoryIds(Json& metadata, const QString& spaceId, const QStringList& ids) {
  Json entry = spaceEntryStart(metadata, spaceId);
  QStringList clean;
  for (const QString& id : ids) {
    const QString s = slashes(id);
    // Blank ids are dropped; the others are kept in the given order, with "/" as separator.
    if (!s.trimmed().isEmpty()) clean.push_back(s);
  }
  setList(entry, "categoryIds", clean);
  spaceMetadataMap(metadata)[toStd(spaceId)] = std::move(entry);
  appendSpaceToOrder(metadata, spaceId);
}

// Puts one space's categories into the order of `ids` without moving those of other spaces: the
// places its categories hold are refilled in turn. Order A X B Y C with ids C A B becomes C X A Y
// B.
void Storage::setGlobalCategoryOrderForSpace(Json& metadata, const QStringList& ids) {
  QStringList order = textList(metadata["categoryOrder"]);
  int next = 0;
  for (QString& element : order) {
    // The test looks at the old element, so it finds the places that belong to this space; the
    // bound on `next` covers an order that lists an id twice.
    if (next < ids.size() && ids.contains(element)) element = ids.at(next++);
  }
  // Ids that found no place go to the end: order A X with ids B A first becomes B X, then A is
  // appended.
  for (; next < ids.size(); ++next) order.push_back(ids.at(next));
  metadata["categoryOrder"] = jsonTextList(order);
}

// Sets or clears the description and leaves the entry's other fields, such as itemOrder, alone. A
// blank description removes the field, and an entry left without fields is removed too.
void Storage::upsertCategoryMetadata(Json& metadata, const QString& categoryId, const QString& description) {
  Json& section = categoryMetadataMap(metadata);
  Json entry = entryCopy(section, categoryId);
  const QString text = description.trimmed();
  if (text.isEmpty()) {
    entry.erase("description");
  } else {
    entry["description"] = jsonText(text);
  }
  if (entry.empty()) {
    section.erase(toStd(categoryId));
  } else {
    section[toStd(categoryId)] = std::move(entry);
  }
}

// Carries a renamed category through all five places that name it: its own entry, the link ids in
// that entry's order, the spaces' lists, the global order and the keys of its links. One left out
// would go on pointing at a path that no longer exists.
void Storage::moveCategoryMetadata(Json& metadata, const QString& oldId, const QString& newId) {
  if (oldId == newId) return;
  Json& categories = categoryMetadataMap(metadata);
  if (categories.contains(toStd(oldId))) {
    Json entry = entryCopy(categories, oldId);
    if (entry.contains("itemOrder") && entry["itemOrder"].is_array()) {
      for (auto& element : entry["itemOrder"]) {
        // Link ids contain the category id, so they change with it: "navigation/Work/Dev/Docs.txt"
        // becomes "navigation/Work/Tools/Docs.txt" when Dev is renamed to Tools.
        if (element.is_string()) element = toStd(replaceFirst(fromStd(element.get<std::string>()), oldId, newId));
      }
    }
    categories.erase(toStd(oldId));
    categories[toStd(newId)] = std::move(entry);
  }
  for (auto& item : spaceMetadataMap(metadata).items()) {
    // Indexing a missing key inserts a null, which is taken out again below so that the space does
    // not gain an empty field.
    Json& ids = item.value()["categoryIds"];
    if (!ids.is_array()) {
      if (ids.is_null()) item.value().erase("categoryIds");
      continue;
    }
    for (auto& element : ids) {
      if (element.is_string() && fromStd(element.get<std::string>()) == oldId) {
        element = toStd(newId);
        // One match per space is replaced; the search then goes on with the next space.
        break;
      }
    }
  }
  QStringList order = textList(metadata["categoryOrder"]);
  for (QString& element : order) {
    if (element == oldId) element = newId;
  }
  metadata["categoryOrder"] = jsonTextList(order);
  Json& items = itemMetadataMap(metadata);
  // isUnder keeps replaceFirst away from links of other categories, whose keys pass through
  // unchanged.
  items = rekeyed(items, [&](const QString& key) { return isUnder(key, oldId) ? replaceFirst(key, oldId, newId) : key; });
}

// Takes the category out of the categories section, the global order and the spaces' lists,
// together with the entries of all links below it. It does not touch the disk; the callers remove
// the folder.
void Storage::removeCategoryMetadata(Json& metadata, const QString& categoryId) {
  categoryMetadataMap(metadata).erase(toStd(categoryId));
  QStringList order = textList(metadata["categoryOrder"]);
  order.removeAll(categoryId);
  metadata["categoryOrder"] = jsonTextList(order);
  Json& items = itemMetadataMap(metadata);
  Json kept = Json::object();
  for (const auto& item : items.items()) {
    if (!isUnder(fromStd(item.key()), categoryId)) kept[item.key()] = item.value();
  }
  items = std::move(kept);
  for (auto& item : spaceMetadataMap(metadata).items()) {
    const auto ids = item.value().find("categoryIds");
    if (ids == item.value().end() || !ids->is_array()) continue;
    Json left = Json::array();
    for (const auto& element : *ids) {
      // An element that is not text is kept, so a broken list still fails at the write instead of
      // being quietly repaired here.
      if (!(element.is_string() && fromStd(element.get<std::string>()) == categoryId)) left.push_back(element);
    }
    *ids = std::move(left);
  }
}

void Storage::appendItemToCategoryOrder(Json& metadata, const QString& categoryId, const QString& itemId) {
  QStringList order = storedList(entryCopy(categoryMetadataMap(metadata), categoryId), "itemOrder");
  if (!order.contains(itemId)) order.push_back(itemId);
  setCategoryItemOrder(metadata, categoryId, order);
}

// Replaces the category's link order and keeps its description. Blank ids are dropped; an empty
// result removes the field, and the entry with it when nothing else is left.
void Storage::setCategoryItemOrder(Json& metadata, const QString& categoryId, const QStringList& order) {
  Json& section = categoryMetadataMap(metadata);
  Json entry = entryCopy(section, categoryId);
  QStringList clean;
  for (const QString& id : order) {
    const QString s = slashes(id);
    if (!s.trimmed().isEmpty()) clean.push_back(s);
  }
  if (clean.isEmpty()) {
    entry.erase("itemOrder");
  } else {
    setList(entry, "itemOrder", clean);
  }
  if (entry.empty()) {
    section.erase(toStd(categoryId));
  } else {
    section[toStd(categoryId)] = std::move(entry);
  }
}

void Storage::removeItemFromCategoryOrder(Json& metadata, const QString& categoryId, const QString& itemId) {
  QStringList order = storedList(entryCopy(categoryMetadataMap(metadata), categoryId), "itemOrder");
  order.removeAll(itemId);
  setCategoryItemOrder(metadata, categoryId, order);
}

// Within one category the link keeps its position under its new id: a b c with b renamed to d
// gives a d c. In another category it goes to the end.
void Storage::moveItemOrderMetadata(Json& metadata, const QString& oldCategoryId, const QString& oldItemId,
                                   const QString& newCategoryId, const QString& newItemId) {
  if (oldCategoryId == newCategoryId) {
    QStringList order = storedList(entryCopy(categoryMetadataMap(metadata), oldCategoryId), "itemOrder");
    const qsizetype at = order.indexOf(oldItemId);
    // A link that the stored order does not list stays unlisted; its rename alone does not add it.
    if (at < 0) return;
    order[at] = newItemId;
    setCategoryItemOrder(metadata, oldCategoryId, order);
    return;
  }
  removeItemFromCategoryOrder(metadata, oldCategoryId, oldItemId);
  appendItemToCategoryOrder(metadata, newCategoryId, newItemId);
}

// Replaces the three fields as a set: an empty argument clears its field rather than keeping the
// stored value. Callers that want to keep the last visit or the emoji read it first and pass it
// back in.
void Storage::upsertItemMetadata(Json& metadata, const std::optional<QString>& emoji, const QString& itemId,
                                 const QString& timestamp, const QStringList& tags) {
  Json& section = itemMetadataMap(metadata);
  Json entry = entryCopy(section, itemId);
  const QString visit = timestamp.trimmed();
  const QString symbol = emoji.value_or(QString()).trimmed();
  QStringList cleanTags;
  for (const QString& tag : tags) {
    const QString t = tag.trimmed();
    if (!t.isEmpty()) cleanTags.push_back(t);
  }
  // With nothing to store the whole entry goes, so links without metadata leave nothing behind.
  if (visit.isEmpty() && symbol.isEmpty() && cleanTags.isEmpty()) {
    section.erase(toStd(itemId));
    return;
  }
  // Erased and then added again in the order that isWrittenForm expects, so that writeMetadata can
  // still take the whole section as it is after the change.
  entry.erase("lastVisit");
  entry.erase("tags");
  entry.erase("emoji");
  if (!visit.isEmpty()) entry["lastVisit"] = jsonText(visit);
  if (!cleanTags.isEmpty()) entry["tags"] = jsonTextList(cleanTags);
  if (!symbol.isEmpty()) entry["emoji"] = jsonText(symbol);
  section[toStd(itemId)] = std::move(entry);
}

// The entry moves as a whole, and one already stored under the new id is replaced. A link without
// an entry is left without one.
void Storage::moveItemMetadata(Json& metadata, const QString& oldId, const QString& newId) {
  if (oldId == newId) return;
  Json& section = itemMetadataMap(metadata);
  if (!section.contains(toStd(oldId))) return;
  Json entry = section[toStd(oldId)];
  section.erase(toStd(oldId));
  section[toStd(newId)] = std::move(entry);
}

void Storage::removeItemMetadata(Json& metadata, const QString& itemId) { itemMetadataMap(metadata).erase(toStd(itemId)); }

// --- links ---

std::optional<QString> Storage::createItem(const QString& dataRoot, const QString& categoryId,
                                           const QString& description, const std::optional<QString>& emoji,
                                           bool favorite, const QStringList& tags, const QString& title,
                                           const QString& url) {
  const QString cleanTitle = title.trimmed();
  const QString cleanUrl = url.trimmed();
  // Both are needed, the title for the file name and the url for the content; nothing on disk has
  // been touched when this returns.
  if (cleanTitle.isEmpty() || cleanUrl.isEmpty()) return std::nullopt;
  const auto folder = categoryPathForId(dataRoot, categoryId);
  if (!folder) return std::nullopt;
  const QString category = normalizedId(categoryId);
  // Read before the folder and the file are made, so a read that throws leaves no link on disk
  // without its metadata.
  Json metadata = readMetadata(dataRoot);
  makeFolder(*folder);
  const QString fileName =
      StorageFs::nextAvailableName(*folder, StorageFs::sanitizeFileSystemName(cleanTitle) + QStringLiteral(".txt"), false);
  // The file comes before the metadata: if this write fails, meta.json does not yet name the link.
  writeItemFile(PathUtils::join(*folder, fileName), description, favorite, cleanUrl);
  const QString id = category + QLatin1Char('/') + fileName;
  appendCategoryToOrder(metadata, category);
  appendItemToCategoryOrder(metadata, category, id);
  // A new link has no last visit. Without an emoji or tags this stores no entry, and the link is
  // then named in the category's order alone.
  upsertItemMetadata(metadata, emoji, id, QString(), tags);
  writeMetadata(dataRoot, std::move(metadata));
  return id;
}

// The free link names of an import's category folder: the names in use,
// listed once, and the names handed out from them by the rule of
// StorageFs::nextAvailableName ("Docs.txt", "Docs 2.txt", ...), remembering
// where each desired name's numbering stands, so a long run of equal titles
// does not test its numbers again. Listed again when the folder changed
// since the import's last batch (another action wrote into it).
class Storage::ImportNames {
 public:
  explicit ImportNames(const QString& folder) : folder_(folder) { list(); }
  // Before a batch: lists the folder again when it changed since `noteDone`.
  void refresh() {
    if (stamp() != doneStamp_) list();
  }
  // After a batch: the folder as it is now is what the names know.
  void noteDone() { doneStamp_ = stamp(); }
  const QString& folder() const { return folder_; }
  QString take(const QString& desiredName) {
    // The number goes in front of the extension, so the desired name is split first: "Docs.txt"
    // becomes "Docs" and ".txt".
    const QString extension = StorageFs::extensionOf(desiredName);
    const QString stem = desiredName.left(desiredName.size() - extension.size());
    // A reference into the table, so the steps below also store where the next search for this
    // name begins.
    int& n = next_[desiredName];
    // A new name starts at 0 and is raised to 1, which stands for the name without a number. With
    // "Docs.txt" taken, the first call returns "Docs 2.txt" and leaves 3, so the next call starts
    // with "Docs 3.txt".
    for (n = std::max(n, 1);; ++n) {
      const QString candidate = n == 1 ? desiredName : stem + QLatin1Char(' ') + QString::number(n) + extension;
      if (taken_.contains(candidate)) continue;
      // Marked as taken at once, before the file exists, so two links of one batch cannot get the
      // same name, even when another title asks for "Docs 2.txt" directly.
      taken_.insert(candidate);
      ++n;
      return candidate;
    }
  }

 private:
  void list() {
    taken_.clear();
    // The numbers belong to the old listing: names may have become free since, so counting starts
    // again.
    next_.clear();
    // Hidden and system entries are listed too, because they occupy their names like any other.
    QDirIterator it(folder_, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) taken_.insert(it.nextFileInfo().fileName());
  }
  // The folder's modification time in nanoseconds, which changes when an entry is added, removed
  // or renamed: 2 s and 5 ns give 2000000005. A folder that cannot be read gives -1.
  qint64 stamp() const {
    struct stat st;
    if (::stat(QFile::encodeName(folder_).constData(), &st) != 0) return -1;
    return static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }

  QString folder_;
  QSet<QString> taken_;
  QHash<QString, int> next_;
  qint64 doneStamp_ = -1;
};

namespace {

// Link files are flushed together in chunks of this many.
constexpr std::size_t kImportChunk = 256;

}  // namespace

// Writes one timed batch of an import's link files, starting with draft `from`, and returns where
// to go on. It does not touch meta.json: the ids and tags it returns, which match by position, go
// to recordCreatedItems. Errors come back in batch.failure instead of being thrown, so the links
// written before them are not lost.
Storage::ItemsBatch Storage::createItemFiles(const QString& dataRoot, const QString& categoryId,
                                             const std::vector<NavItemDraft>& drafts, std::size_t from,
                                             qint64 budgetMs, std::shared_ptr<ImportNames>& names) {
  ItemsBatch batch;
  // A start past the end is cut to the end, so the loop below has nothing to do.
  batch.next = std::min(from, drafts.size());
  const auto folder = categoryPathForId(dataRoot, categoryId);
  if (!folder) {
    // An unusable category counts as finished, so a caller that loops until all drafts are done
    // does not come back to it forever.
    batch.next = drafts.size();
    return batch;
  }
  try {
    const QString category = normalizedId(categoryId);
    makeFolder(*folder);
    // The names hold for one folder; the first batch, or one for another category, starts a new
    // listing.
    if (!names || names->folder() != *folder) {
      names = std::make_shared<ImportNames>(*folder);
    } else {
      names->refresh();
    }
    QElapsedTimer clock;
    clock.start();
    // The time is checked between chunks, so a batch can overrun its budget by one chunk. The test
    // for empty ids makes a batch go on until it has placed a link, so even a budget of 0 makes
    // progress.
    while (batch.next < drafts.size() && (batch.ids.isEmpty() || clock.elapsed() < budgetMs)) {
      std::vector<FileBatchEntry> chunk;
      QStringList chunkIds;
      std::vector<QStringList> chunkTags;
      // Counts collected links, not drafts: those skipped for a blank title or url move batch.next
      // on without filling the chunk. 300 usable drafts give chunks of 256 and 44.
      for (; batch.next < drafts.size() && chunk.size() < kImportChunk; ++batch.next) {
        const NavItemDraft& draft = drafts[batch.next];
        const QString title = draft.title.trimmed();
        const QString url = draft.url.trimmed();
        if (title.isEmpty() || url.isEmpty()) continue;
        const QString name = names->take(StorageFs::sanitizeFileSystemName(title) + QStringLiteral(".txt"));
        chunk.push_back({PathUtils::join(*folder, name), itemFileText(QString(), false, url).toUtf8()});
        chunkIds.push_back(category + QLatin1Char('/') + name);
        chunkTags.push_back(draft.tags);
      }
      const FileBatchOutcome written = file_batch::writeDurably(chunk);
      // Files placed before a failure are real links and must be reported: with 10 of 256 placed,
      // 10 ids are added before the error is raised.
      for (std::size_t i = 0; i < written.placed; ++i) {
        batch.ids.push_back(chunkIds[static_cast<qsizetype>(i)]);
        batch.tags.push_back(chunkTags[i]);
      }
      // Thrown into the handler below, which stores it in the batch next to the ids gathered so
      // far.
      if (written.failure) std::rethrow_exception(written.failure);
    }
    // Taken after the last write, so the import's own files do not make the next refresh list the
    // folder again.
    names->noteDone();
  } catch (...) {
    batch.failure = std::current_exception();
    // What this import wrote is known again at its next batch.
    names.reset();
  }
  return batch;
}

// Records a batch's links with a single read and write of the metadata, however many there are.
// `tags` must be as long as `ids`, since the two are matched by position.
void Storage::recordCreatedItems(const QString& dataRoot, const QString& categoryId, const QStringList& ids,
                                 const std::vector<QStringList>& tags) {
  if (ids.isEmpty()) return;
  const QString category = normalizedId(categoryId);
  Json metadata = readMetadata(dataRoot);
  appendCategoryToOrder(metadata, category);
  QStringList order = storedList(entryCopy(categoryMetadataMap(metadata), category), "itemOrder");
  // The set answers whether an id is listed without a search through the list for each new link,
  // which would grow with the square of an import's size.
  QSet<QString> ordered(order.begin(), order.end());
  for (const QString& id : ids) {
    if (!ordered.contains(id)) {
      ordered.insert(id);
      order.push_back(id);
    }
  }
  setCategoryItemOrder(metadata, category, order);
  // A new link's entry holds only its tags; an entry left by a link of the
  // same name that is gone (rare) is updated the usual way.
  JsonSectionBuilder items(std::move(itemMetadataMap(metadata)));
  std::vector<qsizetype> stale;
  for (qsizetype i = 0; i < ids.size(); ++i) {
    const std::string key = toStd(ids[i]);
    if (items.contains(key)) {
      // Put off until the section is back in `metadata`: upsertItemMetadata works on the map,
      // whose items are in the builder during this loop.
      stale.push_back(i);
      continue;
    }
    QStringList clean;
    for (const QString& tag : tags[static_cast<std::size_t>(i)]) {
      if (!tag.trimmed().isEmpty()) clean.push_back(tag.trimmed());
    }
    // A link without tags gets no entry, as upsertItemMetadata would have it.
    if (!clean.isEmpty()) items.set(key, Json{{"tags", jsonTextList(clean)}});
  }
  itemMetadataMap(metadata) = items.take();
  for (const qsizetype i : stale) {
    // The empty emoji and timestamp clear what the earlier link of that name left behind.
    upsertItemMetadata(metadata, std::nullopt, ids[i], QString(), tags[static_cast<std::size_t>(i)]);
  }
  writeMetadata(dataRoot, std::move(metadata));
}

// Changes a link's title, content, category or all of them. The id is its path, so a new title or
// category gives a new id, which is returned; callers must use it from then on.
std::optional<QString> Storage::updateItem(const QString& dataRoot, const QString& categoryId,
                                           const QString& description, const std::optional<QString>& emoji,
                                           bool favorite, const QString& itemId, const QStringList& tags,
                                           const QString& title, const QString& url) {
  const QString cleanTitle = title.trimmed();
  const QString cleanUrl = url.trimmed();
  if (cleanTitle.isEmpty() || cleanUrl.isEmpty()) return std::nullopt;
  const auto current = itemPathForId(dataRoot, itemId);
  if (!current || !QFileInfo(*current).isFile()) return std::nullopt;
  const auto folder = categoryPathForId(dataRoot, categoryId);
  if (!folder) return std::nullopt;
  Json metadata = readMetadata(dataRoot);
  const QString oldId = normalizedId(itemId);
  const QString category = normalizedId(categoryId);
  makeFolder(*folder);
  const QFileInfo currentInfo(*current);
  const bool sameFolder = QDir::cleanPath(currentInfo.path()) == QDir::cleanPath(*folder);
  // In its own folder the link's present name is passed along, so its own file does not count as a
  // clash and an unchanged title keeps its name. In another folder a file of that name is a
  // different link, so nothing is passed.
  const QString fileName = StorageFs::nextAvailableName(
      *folder, StorageFs::sanitizeFileSystemName(cleanTitle) + QStringLiteral(".txt"), false,
      sameFolder ? std::optional<QString>(currentInfo.fileName()) : std::nullopt);
  const QString target = PathUtils::join(*folder, fileName);
  // The file is renamed first and then rewritten in its new place, so the link does not exist
  // twice at any moment.
  if (QDir::cleanPath(target) != QDir::cleanPath(*current)) {
    renamePath(*current, target);
    const QString icon = itemIconPathFor(*current);
    // The icon's path is derived from the link's path, so it would no longer be found if it stayed
    // behind.
    if (QFileInfo(icon).isFile()) renamePath(icon, itemIconPathFor(target));
  }
  writeItemFile(target, description, favorite, cleanUrl);
  const QString id = category + QLatin1Char('/') + fileName;
  // Read under the old id before the entry moves, and handed on below because upsertItemMetadata
  // would otherwise clear it.
  const QString lastVisit = trimmedText(itemEntry(metadata, oldId), "lastVisit");
  appendCategoryToOrder(metadata, category);
  moveItemOrderMetadata(metadata, categoryIdForItemId(oldId), oldId, category, id);
  // Must come before the upsert, which works on the new id alone: without the move the entry under
  // the old id would stay behind.
  moveItemMetadata(metadata, oldId, id);
  upsertItemMetadata(metadata, emoji, id, lastVisit, tags);
  writeMetadata(dataRoot, std::move(metadata));
  return id;
}

// A file that is already gone is no error, so deleting such a link still clears its metadata. The
// icon goes with it, since it is found through the link's path.
void Storage::deleteItem(const QString& dataRoot, const QString& itemId) {
  const auto path = itemPathForId(dataRoot, itemId);
  if (!path) return;
  Json metadata = readMetadata(dataRoot);
  const QString id = normalizedId(itemId);
  removeFile(*path);
  removeFile(itemIconPathFor(*path));
  removeItemFromCategoryOrder(metadata, categoryIdForItemId(id), id);
  removeItemMetadata(metadata, id);
  writeMetadata(dataRoot, std::move(metadata));
}

std::optional<QString> Storage::duplicateItem(const QString& dataRoot, const QString& itemId) {
  const auto path = itemPathForId(dataRoot, itemId);
  if (!path || !QFileInfo(*path).isFile()) return std::nullopt;
  Json metadata = readMetadata(dataRoot);
  const QString id = normalizedId(itemId);
  const QString category = categoryIdForItemId(id);
  const QString folder = QFileInfo(*path).path();
  makeFolder(folder);
  // The title is the file name without its extension, so "Docs.txt" is copied to "Docs Copy.txt",
  // or to the next free name.
  const QString title = fileStem(lastPathSegment(id));
  const QString fileName = StorageFs::nextAvailableName(
      folder, StorageFs::sanitizeFileSystemName(title) + QStringLiteral(" Copy.txt"), false);
  const QString copy = PathUtils::join(folder, fileName);
  // The whole file is copied, so the url, the description and the favorite mark carry over without
  // being parsed.
  copyFile(*path, copy);
  const QString icon = itemIconPathFor(*path);
  if (QFileInfo(icon).isFile()) copyFile(icon, itemIconPathFor(copy));
  const QString copyId = category + QLatin1Char('/') + fileName;
  // Leads into `metadata`, so the emoji and the tags are copied out before the edits below change
  // that section.
  const Json& source = itemEntry(metadata, id);
  const QString emoji = trimmedText(source, "emoji");
  const QStringList tags = entryTags(source).value_or(QStringList());
  appendCategoryToOrder(metadata, category);
  appendItemToCategoryOrder(metadata, category, copyId);
  // The copy counts as not visited yet.
  upsertItemMetadata(metadata, emoji, copyId, QString(), tags);
  writeMetadata(dataRoot, std::move(metadata));
  return copyId;
}

void Storage::moveItem(const QString& dataRoot, const QString& categoryId, int step, const QString& itemId) {
  if (step == 0 || !categoryPathForId(dataRoot, categoryId)) return;
  Json metadata = readMetadata(dataRoot);
  const QString category = normalizedId(categoryId);
  QStringList order = normalizedItemOrderForCategory(metadata, dataRoot, category);
  const qsizetype at = order.indexOf(normalizedId(itemId));
  // An unknown link or a step past either end changes nothing, and the file is not written.
  if (at < 0 || at + step < 0 || at + step >= order.size()) return;
  const QString moved = order.takeAt(at);
  // After the removal `at + step` is the final position: in a b c d, moving a by 2 leaves b c d,
  // and inserting at 2 gives b c a d.
  order.insert(at + step, moved);
  setCategoryItemOrder(metadata, category, order);
  writeMetadata(dataRoot, std::move(metadata));
}

// Sets the visit and replaces the tags with the given ones. The stored emoji is read and passed
// back, since the upsert would clear it.
void Storage::updateItemLastVisit(const QString& dataRoot, const QString& itemId, const QString& timestamp,
                                  const QStringList& tags) {
  if (!itemPathForId(dataRoot, itemId)) return;
  Json metadata = readMetadata(dataRoot);
  const QString id = normalizedId(itemId);
  const QString emoji = trimmedText(itemEntry(metadata, id), "emoji");
  upsertItemMetadata(metadata, emoji, id, timestamp, tags);
  writeMetadata(dataRoot, std::move(metadata));
}

// Flips the mark by sending the link through updateItem with its other values unchanged:
// description and url from the file, title from the file name, emoji and tags from the metadata.
std::optional<QString> Storage::toggleItemFavorite(const QString& dataRoot, const QString& itemId) {
  const auto path = itemPathForId(dataRoot, itemId);
  if (!path || !QFileInfo(*path).isFile()) return std::nullopt;
  const std::optional<QString> text = StorageFs::readTextFile(*path);
  if (!text) return std::nullopt;
  const NavigationParsedItemContent content = parseItemContent(*text);
  const QString id = normalizedId(itemId);
  StampedMetadata read = readStampedMetadata(dataRoot);
  const Json& entry = itemEntry(read.metadata, id);
  // Copied out here because `entry` leads into the map that is moved away below.
  const QString emoji = trimmedText(entry, "emoji");
  const QStringList tags = entryTags(entry).value_or(QStringList());
  // Only looked at: the change below takes it.
  keepMetadata(dataRoot, std::move(read));
  return updateItem(dataRoot, categoryIdForItemId(id), content.description,
                    emoji.isEmpty() ? std::nullopt : std::optional<QString>(emoji), !content.favorite, id, tags,
                    fileStem(lastPathSegment(id)), content.url);
}

// --- categories ---

std::optional<QString> Storage::createCategory(const QString& dataRoot, const QString& description,
                                               const QString& name, const QString& spaceId) {
  const QString cleanName = name.trimmed();
  if (cleanName.isEmpty()) return std::nullopt;
  const auto spaceFolder = spaceDirectoryPath(dataRoot, spaceId);
  if (!spaceFolder) return std::nullopt;
  Json metadata = readMetadata(dataRoot);
  // The default space has a path before it has a folder, so the first category may have to create
  // it.
  makeFolder(*spaceFolder);
  const QString folderName =
      StorageFs::nextAvailableName(*spaceFolder, StorageFs::sanitizeFileSystemName(cleanName), true);
  makeFolder(PathUtils::join(*spaceFolder, folderName));
  // Taken from the real path and not from spaceId: the default space's id is not a path, and its
  // folder can have either of two names.
  const QString id = StorageFs::relativePathFromRoot(root(dataRoot), PathUtils::join(*spaceFolder, folderName));
  upsertCategoryMetadata(metadata, id, description);
  appendCategoryToOrder(metadata, id);
  // The space's list is kept under the id the caller gave, which for the default space differs
  // from the start of the category's id.
  appendCategoryToSpace(metadata, spaceId, id);
  writeMetadata(dataRoot, std::move(metadata));
  return id;
}

std::optional<QString> Storage::updateCategory(const QString& dataRoot, const QString& categoryId,
                                               const QString& description, const QString& name) {
  const QString cleanName = name.trimmed();
  if (cleanName.isEmpty()) return std::nullopt;
  const auto current = categoryPathForId(dataRoot, categoryId);
  if (!current || !QFileInfo(*current).isDir()) return std::nullopt;
  Json metadata = readMetadata(dataRoot);
  const QString oldId = normalizedId(categoryId);
  const QFileInfo info(*current);
  const QString parent = info.path();
  // The present name is passed along so that saving only a new description does not make the
  // folder clash with itself and get a number.
  const QString folderName = StorageFs::nextAvailableName(parent, StorageFs::sanitizeFileSystemName(cleanName), true,
                                                          info.fileName());
  const QString target = PathUtils::join(parent, folderName);
  if (QDir::cleanPath(target) != QDir::cleanPath(*current)) renamePath(*current, target);
  // The space part of the old id plus the new folder name: "navigation/Work/Dev" renamed to Tools
  // gives "navigation/Work/Tools".
  const QString id = categoryIdForItemId(oldId) + QLatin1Char('/') + folderName;
  // The move comes first: it stores the old entry under the new id and would overwrite a
  // description set there before.
  moveCategoryMetadata(metadata, oldId, id);
  upsertCategoryMetadata(metadata, id, description);
  writeMetadata(dataRoot, std::move(metadata));
  return id;
}

void Storage::deleteCategory(const QString& dataRoot, const QString& categoryId) {
  const auto path = categoryPathForId(dataRoot, categoryId);
  if (!path) return;
  Json metadata = readMetadata(dataRoot);
  // If the removal throws, the metadata has not been written yet, so the category stays listed and
  // the delete can be tried again.
  removeFolder(*path);
  removeCategoryMetadata(metadata, normalizedId(categoryId));
  writeMetadata(dataRoot, std::move(metadata));
}

std::optional<QString> Storage::duplicateCategory(const QString& dataRoot, const QString& categoryId) {
  const auto source = categoryPathForId(dataRoot, categoryId);
  if (!source || !QFileInfo(*source).isDir()) return std::nullopt;
  Json metadata = readMetadata(dataRoot);
  const QString sourceId = normalizedId(categoryId);
  const QString parent = QFileInfo(*source).path();
  const QString folderName = StorageFs::nextAvailableName(
      parent, StorageFs::sanitizeFileSystemName(lastPathSegment(sourceId)) + QStringLiteral(" Copy"), true);
  const QString target = PathUtils::join(parent, folderName);
  makeFolder(target);
  // Every plain file directly inside: links, icons and anything else. File
  // links are not followed out of the tree.
  const QFileInfoList files = QDir(*source).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& file : files) {
    if (file.isSymLink()) continue;
    copyFile(file.filePath(), PathUtils::join(target, file.fileName()));
  }
  const QString id = categoryIdForItemId(sourceId) + QLatin1Char('/') + folderName;
  const QString sourceDescription = trimmedText(entryCopy(categoryMetadataMap(metadata), sourceId), "description");
  upsertCategoryMetadata(metadata, id, sourceDescription);
  appendCategoryToOrder(metadata, id);
  // The copy joins the space that the source belongs to, at the end of its list.
  appendCategoryToSpace(metadata, spaceIdForCategory(metadata, sourceId), id);
  QStringList order;
  for (const QString& linkId : normalizedItemOrderForCategory(metadata, dataRoot, sourceId)) {
    // The copied files keep their names, so the last segment is enough:
    // "navigation/Work/Dev/Docs.txt" becomes "navigation/Work/Dev Copy/Docs.txt".
    const QString copyId = id + QLatin1Char('/') + lastPathSegment(linkId);
    order.push_back(copyId);
    // Read in full before the upsert below changes the section it leads into; the last visit is
    // not carried over.
    const Json& entry = itemEntry(metadata, linkId);
    const QString emoji = trimmedText(entry, "emoji");
    const QStringList tags = entryTags(entry).value_or(QStringList());
    upsertItemMetadata(metadata, emoji, copyId, QString(), tags);
  }
  setCategoryItemOrder(metadata, id, order);
  writeMetadata(dataRoot, std::move(metadata));
  return id;
}

void Storage::moveCategory(const QString& dataRoot, const QString& categoryId, int step, const QString& spaceId) {
  if (step == 0) return;
  Json metadata = readMetadata(dataRoot);
  const QString id = normalizedId(categoryId);
  // The first try uses the stored metadata alone, with no categories passed in from disk.
  QStringList ids = normalizedCategoryIdsForSpace(metadata, {}, spaceId);
  if (!ids.contains(id)) {
    // A space known only from its folders (no stored list yet): its
    // categories as the read lists them.
    std::vector<NavCategory> existing;
    for (const QString& folder : normalizedCategoryOrder(metadata, dataRoot)) existing.push_back(NavCategory{folder, {}, {}, {}});
    ids = normalizedCategoryIdsForSpace(metadata, existing, spaceId);
    const QStringList onDisk = normalizedCategoryOrder(metadata, dataRoot);
    QStringList kept;
    for (const QString& candidate : ids) {
      // Keeps the categories that the folder-based order knows, so that a step counts over entries
      // that exist there.
      if (onDisk.contains(candidate)) kept.push_back(candidate);
    }
    ids = kept;
  }
  const qsizetype at = ids.indexOf(id);
  // Covers an id that neither list has, as well as a step past either end.
  if (at < 0 || at + step < 0 || at + step >= ids.size()) return;
  const QString moved = ids.takeAt(at);
  ids.insert(at + step, moved);
  setSpaceCategoryIds(metadata, spaceId, ids);
  // The global order follows the space's new order, while the categories of other spaces keep
  // their places.
  setGlobalCategoryOrderForSpace(metadata, ids);
  writeMetadata(dataRoot, std::move(metadata));
}

// --- spaces ---

std::optional<QString> Storage::createSpace(const QString& dataRoot, const QString& description, const QString& name) {
  const QString cleanName = name.trimmed();
  if (cleanName.isEmpty()) return std::nullopt;
  const QString navigation = navigationRootPath(dataRoot);
  makeFolder(navigation);
  Json metadata = readMetadata(dataRoot);
  const QString folderName =
      StorageFs::nextAvailableName(navigation, StorageFs::sanitizeFileSystemName(cleanName), true);
  makeFolder(PathUtils::join(navigation, folderName));
  const QString id = kNavigationFolder + QLatin1Char('/') + folderName;
  Json entry = Json::object();
  // The name is stored as typed, apart from trimming; the folder's name may differ when it had to
  // be adapted or numbered.
  entry["name"] = jsonText(cleanName);
  entry["description"] = jsonText(description.trimmed());
  // An empty list is stored from the start, and the writer keeps it for spaces.
  entry["categoryIds"] = Json::array();
  spaceMetadataMap(metadata)[toStd(id)] = std::move(entry);
  appendSpaceToOrder(metadata, id);
  writeMetadata(dataRoot, std::move(metadata));
  return id;
}

std::optional<QString> Storage::updateSpace(const QString& dataRoot, const QString& description, const QString& name,
                                            const QString& spaceId) {
  const QString cleanName = name.trimmed();
  if (cleanName.isEmpty()) return std::nullopt;
  const auto current = spaceDirectoryPath(dataRoot, spaceId);
  if (!current || !QFileInfo(*current).isDir()) return std::nullopt;
  Json metadata = readMetadata(dataRoot);
  const QString navigation = navigationRootPath(dataRoot);
  // Taken from the folder on disk, because the default space's id does not say which of its two
  // folders is in use.
  const QString currentName = QFileInfo(*current).fileName();
  const QString folderName =
      StorageFs::nextAvailableName(navigation, StorageFs::sanitizeFileSystemName(cleanName), true, currentName);
  const QString target = PathUtils::join(navigation, folderName);
  if (QDir::cleanPath(target) != QDir::cleanPath(*current)) renamePath(*current, target);
  // The category and link ids start with this path, while the space's own entry and its place in
  // the order go by spaceId. The two differ for the default space, so both are needed; after this
  // call the space goes by its path.
  const QString oldFolder = kNavigationFolder + QLatin1Char('/') + currentName;
  const QString id = kNavigationFolder + QLatin1Char('/') + folderName;
  // A space known only from its folder gets its entry now, so the rename
  // (already done on disk) is reported and shown.
  Json& spaces = spaceMetadataMap(metadata);
  Json entry = entryCopy(spaces, spaceId);
  QStringList ids = storedList(entry, "categoryIds");
  for (QString& element : ids) element = replaceFirst(element, oldFolder, id);
  entry["name"] = jsonText(cleanName);
  entry["description"] = jsonText(description.trimmed());
  setList(entry, "categoryIds", ids);
  // Erased before the new entry is stored: with an unchanged folder name both ids can be equal,
  // and the other order would delete what was just written.
  spaces.erase(toStd(spaceId));
  spaces[toStd(id)] = std::move(entry);
  // Exchanges only the leading folder: with Work renamed to Jobs, "navigation/Work/Dev" becomes
  // "navigation/Jobs/Dev", while "navigation/Workshop/Dev" stays as it is.
  auto follow = [&](const QString& key) { return isUnder(key, oldFolder) ? id + key.mid(oldFolder.size()) : key; };
  Json& categories = categoryMetadataMap(metadata);
  categories = rekeyed(categories, follow);
  for (auto& item : categories.items()) {
    // Indexing adds a null where there is no order; it is removed again below.
    Json& order = item.value()["itemOrder"];
    if (!order.is_array()) {
      if (order.is_null()) item.value().erase("itemOrder");
      continue;
    }
    for (auto& element : order) {
      if (element.is_string()) element = toStd(follow(fromStd(element.get<std::string>())));
    }
  }
  QStringList categoryOrder = textList(metadata["categoryOrder"]);
  for (QString& element : categoryOrder) element = follow(element);
  metadata["categoryOrder"] = jsonTextList(categoryOrder);
  Json& items = itemMetadataMap(metadata);
  items = rekeyed(items, follow);
  QStringList spaceOrder = textList(metadata["spaceOrder"]);
  for (QString& element : spaceOrder) {
    // Replaced in place, so the space keeps its position.
    if (element == spaceId) element = id;
  }
  metadata["spaceOrder"] = jsonTextList(spaceOrder);
  // Has an effect only when the space was not in the order before.
  appendSpaceToOrder(metadata, id);
  writeMetadata(dataRoot, std::move(metadata));
  return id;
}

void Storage::deleteSpace(const QString& dataRoot, const QString& spaceId) {
  const auto folder = spaceDirectoryPath(dataRoot, spaceId);
  if (!folder) return;
  removeFolder(*folder);
  Json metadata = readMetadata(dataRoot);
  bool known = false;
  for (const NavSpace& space : normalizedSpaces(metadata, {})) known = known || space.id == spaceId;
  // A space that the metadata does not know loses its folder and nothing else; meta.json is not
  // written.
  if (!known) return;
  // The categories the space listed lose their metadata; their folders went
  // with the space folder (a listed folder elsewhere is left in place).
  for (const QString& categoryId : normalizedCategoryIdsForSpace(metadata, {}, spaceId)) {
    removeCategoryMetadata(metadata, categoryId);
  }
  spaceMetadataMap(metadata).erase(toStd(spaceId));
  QStringList order = textList(metadata["spaceOrder"]);
  order.removeAll(spaceId);
  metadata["spaceOrder"] = jsonTextList(order);
  writeMetadata(dataRoot, std::move(metadata));
}

void Storage::reorderSpaces(const QString& dataRoot, int newPosition, int oldPosition) {
  Json metadata = readMetadata(dataRoot);
  QStringList order = normalizedSpaceOrder(metadata);
  const int length = static_cast<int>(order.size());
  // `newPosition` names a gap between spaces, so it may equal the length, which means behind the
  // last one; `oldPosition` must name a space.
  if (oldPosition < 0 || oldPosition >= length || newPosition < 0 || newPosition > length) return;
  const QString moved = order.takeAt(oldPosition);
  // Taking the space out moves the later gaps down by one. In a b c d, 0 to 3 inserts at 2 and
  // gives b c a d; 3 to 1 needs no shift and gives a d b c.
  order.insert(oldPosition < newPosition ? newPosition - 1 : newPosition, moved);
  metadata["spaceOrder"] = jsonTextList(order);
  writeMetadata(dataRoot, std::move(metadata));
}
