#pragma once

// The bookmarks tree under a data root, and its reading:
//
//   navigation/meta.json                     orders, descriptions, tags, emoji, visits
//   navigation/<space>/<category>/<title>.txt        one link
//   navigation/<space>/<category>/<title>.icon.png   its cached icon
//
// Ids are paths relative to the data root with "/" separators (the default
// space is "nav-space-default"). Stateless and synchronous; every call runs
// inside the caller's serial queue of the data root (the change operations
// read meta.json, change it and write it back, so two of them must never
// overlap). Every path built from an id or from meta.json passes
// `pathForId` (strictly inside the navigation folder) before anything is
// written, moved, copied or deleted.

#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "core/storage/json.h"
#include "core/storage/known_files.h"
#include "features/navigation/domain/nav_records.h"
#include "features/navigation/domain/navigator_model.h"

struct NavigationSnapshot {
  std::vector<NavSpace> spaces;
  std::vector<NavCategory> categories;
};

struct NavigationParsedItemContent {
  QString url;
  bool favorite = false;
  QString description;
};

class NavigationModuleStorage {
 public:
  // Creates the navigation folder when missing and reads the tree. Throws
  // JsonTypeError for a wrongly typed metadata file, FileSystemError when a
  // folder cannot be listed.
  static NavigationSnapshot read(const QString& dataRoot);
  // The tree as `read` gives it (every space and category, in order), with
  // the link files of only the named categories read: the other categories
  // come without links. What a change to these categories left on disk,
  // at the cost of their links alone.
  static NavigationSnapshot readCategories(const QString& dataRoot, const QStringList& categoryIds);

  // The normalised metadata: schemaVersion, spaceOrder, categoryOrder,
  // spaces, categories, items (keys with "/" separators).
  static Json readMetadata(const QString& dataRoot);
  // The same, with the stamp of the file it stands for when a later change
  // of the file is sure to change the stamp (nothing otherwise). meta.json
  // is megabytes at 100,000 links: what a read parsed or a change wrote is
  // kept for the next read while the file keeps its stamp; a read that
  // only looks hands it back with `keepMetadata`.
  struct StampedMetadata {
    Json metadata;
    std::optional<EntryStamp> stamp;
  };
  static StampedMetadata readStampedMetadata(const QString& dataRoot);
  static void keepMetadata(const QString& dataRoot, StampedMetadata&& read);
  static QString metadataFile(const QString& dataRoot);
  static QString navigationRootPath(const QString& dataRoot);
  // The sections of a metadata map; an empty object is put in place when the
  // section is not an object of objects, so changes reach the map.
  static Json& spaceMetadataMap(Json& metadata);
  static Json& categoryMetadataMap(Json& metadata);
  static Json& itemMetadataMap(Json& metadata);

  // The absolute path of a stored id (a category or link id) when it lies
  // strictly inside the navigation folder; nothing otherwise.
  static std::optional<QString> pathForId(const QString& dataRoot, const QString& id);

  static std::optional<NavItem> readItem(const QString& file, const QString& id, const Json& metadata);
  // The same with the link's metadata entry already looked up (or none).
  static std::optional<NavItem> readItem(const QString& file, const QString& id, const Json* entry);
  static NavigationParsedItemContent parseItemContent(const QString& text);
  static bool isNavigationItemFile(const QString& path);
  static QString itemIconPathFor(const QString& path);
  static QString fileStem(const QString& name);
  static QString lastPathSegment(const QString& path);

  static QString spaceIdForCategoryPath(const QString& categoryId);
  static QString spaceIdForCategory(const Json& metadata, const QString& categoryId);
  static QStringList normalizedCategoryIdsForSpace(const Json& metadata, const std::vector<NavCategory>& categories,
                                                   const QString& spaceId);
  static QStringList normalizedSpaceOrder(const Json& metadata);
  static std::vector<NavSpace> normalizedSpaces(const Json& metadata, const std::vector<NavCategory>& categories);
  static QStringList normalizedCategoryOrder(const Json& metadata, const QString& dataRoot);
  static QStringList normalizedItemOrderForCategory(const Json& metadata, const QString& dataRoot,
                                                    const QString& categoryId);
  static std::vector<NavItem> sortItemsForCategory(const std::vector<NavItem>& items, const QStringList& order);

  // --- changes (navigation_module_changes.cpp) ---
  // Each reads meta.json (the kept map while the file is as it was),
  // changes the tree, and writes meta.json back only when its text changed. "Nothing" (no id) means the input was
  // refused (blank name or url, missing file or folder, an id outside the
  // navigation folder) and nothing was changed. File-system failures throw;
  // steps already done stay done.
  static std::optional<QString> createItem(const QString& dataRoot, const QString& categoryId,
                                           const QString& description, const std::optional<QString>& emoji,
                                           bool favorite, const QStringList& tags, const QString& title,
                                           const QString& url);
  // A bulk import, as createItem would make its links one after another
  // (same names, same files, the same meta.json in the end; drafts with a
  // blank title or url are skipped), in two steps: createItemFiles writes
  // link files batch by batch (in chunks of 256 with one flush each, until
  // the chunk that passes `budgetMs`), and recordCreatedItems writes what
  // meta.json holds of them once, at the end. `names` carries the category
  // folder's free names from one batch to the next (listed again when
  // something else changed the folder); start it empty.
  class ImportNames;
  struct ItemsBatch {
    QStringList ids;
    // The draft tags of each link made.
    std::vector<QStringList> tags;
    // The first draft not handled.
    std::size_t next = 0;
    // What stopped the batch (the links placed before it are in `ids`).
    std::exception_ptr failure;
  };
  static ItemsBatch createItemFiles(const QString& dataRoot, const QString& categoryId,
                                    const std::vector<NavItemDraft>& drafts, std::size_t from, qint64 budgetMs,
                                    std::shared_ptr<ImportNames>& names);
  static void recordCreatedItems(const QString& dataRoot, const QString& categoryId, const QStringList& ids,
                                 const std::vector<QStringList>& tags);
  static std::optional<QString> updateItem(const QString& dataRoot, const QString& categoryId,
                                           const QString& description, const std::optional<QString>& emoji,
                                           bool favorite, const QString& itemId, const QStringList& tags,
                                           const QString& title, const QString& url);
  static void deleteItem(const QString& dataRoot, const QString& itemId);
  static std::optional<QString> duplicateItem(const QString& dataRoot, const QString& itemId);
  static void moveItem(const QString& dataRoot, const QString& categoryId, int step, const QString& itemId);
  static void updateItemLastVisit(const QString& dataRoot, const QString& itemId, const QString& timestamp,
                                  const QStringList& tags);
  // Inverts the favourite flag the link file holds now; the link id, or
  // nothing when the file is gone.
  static std::optional<QString> toggleItemFavorite(const QString& dataRoot, const QString& itemId);

  static std::optional<QString> createCategory(const QString& dataRoot, const QString& description,
                                               const QString& name, const QString& spaceId);
  static std::optional<QString> updateCategory(const QString& dataRoot, const QString& categoryId,
                                               const QString& description, const QString& name);
  static void deleteCategory(const QString& dataRoot, const QString& categoryId);
  static std::optional<QString> duplicateCategory(const QString& dataRoot, const QString& categoryId);
  static void moveCategory(const QString& dataRoot, const QString& categoryId, int step, const QString& spaceId);

  static std::optional<QString> createSpace(const QString& dataRoot, const QString& description,
                                            const QString& name);
  static std::optional<QString> updateSpace(const QString& dataRoot, const QString& description,
                                            const QString& name, const QString& spaceId);
  static void deleteSpace(const QString& dataRoot, const QString& spaceId);
  static void reorderSpaces(const QString& dataRoot, int newPosition, int oldPosition);

  // --- metadata edits (change the map only) ---
  static void appendSpaceToOrder(Json& metadata, const QString& spaceId);
  static void appendCategoryToOrder(Json& metadata, const QString& categoryId);
  static void appendCategoryToSpace(Json& metadata, const QString& spaceId, const QString& categoryId);
  static void setSpaceCategoryIds(Json& metadata, const QString& spaceId, const QStringList& ids);
  static void setGlobalCategoryOrderForSpace(Json& metadata, const QStringList& ids);
  static void upsertCategoryMetadata(Json& metadata, const QString& categoryId, const QString& description);
  static void moveCategoryMetadata(Json& metadata, const QString& oldId, const QString& newId);
  static void removeCategoryMetadata(Json& metadata, const QString& categoryId);
  static void appendItemToCategoryOrder(Json& metadata, const QString& categoryId, const QString& itemId);
  static void setCategoryItemOrder(Json& metadata, const QString& categoryId, const QStringList& order);
  static void removeItemFromCategoryOrder(Json& metadata, const QString& categoryId, const QString& itemId);
  static void moveItemOrderMetadata(Json& metadata, const QString& oldCategoryId, const QString& oldItemId,
                                    const QString& newCategoryId, const QString& newItemId);
  static void upsertItemMetadata(Json& metadata, const std::optional<QString>& emoji, const QString& itemId,
                                 const QString& timestamp, const QStringList& tags);
  static void moveItemMetadata(Json& metadata, const QString& oldId, const QString& newId);
  static void removeItemMetadata(Json& metadata, const QString& itemId);

  // --- path rules ---
  // Everything before the last "/" of a link id ("\" read as "/").
  static QString categoryIdForItemId(const QString& itemId);
  // "navigation/默认" for the default space (or a blank id), else the id.
  static QString spaceDirectoryRelativePath(const QString& spaceId);
  // The space folder: for the default space navigation/默认, else the older
  // navigation/导航 when only that exists. Nothing for an id that does not
  // name a folder directly inside the navigation folder.
  static std::optional<QString> spaceDirectoryPath(const QString& dataRoot, const QString& spaceId);
  // The folder of a category id (two levels below the navigation folder) or
  // the file of a link id (three levels); nothing for any other id.
  static std::optional<QString> categoryPathForId(const QString& dataRoot, const QString& categoryId);
  static std::optional<QString> itemPathForId(const QString& dataRoot, const QString& itemId);

  // --- writers ---
  // "url: <url>\n", "favorite: true\n" for a favourite, "---\n", then the
  // trimmed description and "\n" when there is one; atomic, awaited.
  static void writeItemFile(const QString& path, const QString& description, bool favorite, const QString& url);
  static QString itemFileText(const QString& description, bool favorite, const QString& url);
  // Normalises the map (empty entries dropped, key orders fixed, orders
  // normalised against the disk) and writes meta.json when its text changed.
  // Throws JsonTypeError for a list element that is not text.
  static void writeMetadata(const QString& dataRoot, const Json& metadata);
  // The same, taking the map's entries instead of copying them.
  static void writeMetadata(const QString& dataRoot, Json&& metadata);
  // `metadata` is what meta.json now holds, as readMetadata gives it: the
  // next readMetadata takes it instead of parsing the file, while the file
  // is exactly as it is now.
  static void noteWrittenMetadata(const QString& dataRoot, Json metadata);

 private:
  // `only`: the categories whose links are read (all when none).
  static NavigationSnapshot readTree(const QString& dataRoot, const QSet<QString>* only);
};
