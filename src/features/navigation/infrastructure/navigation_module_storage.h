#pragma once

// The bookmarks tree under a data root, and its reading:
//
//   navigation/meta.json                     orders, descriptions, tags, emoji, visits
//   navigation/<space>/<category>/<title>.txt        one link
//   navigation/<space>/<category>/<title>.icon.png   its cached icon
//
// Ids are paths relative to the data root with "/" separators (the default
// space is "nav-space-default"). Stateless and synchronous; every call runs
// inside the caller's serial queue of the data root. The changes to the tree
// live with the navigation actions; they use the helpers below, and
// `pathForId` to refuse ids that resolve outside the navigation folder.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/storage/json.h"
#include "features/navigation/domain/nav_records.h"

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

  // The normalised metadata: schemaVersion, spaceOrder, categoryOrder,
  // spaces, categories, items (keys with "/" separators).
  static Json readMetadata(const QString& dataRoot);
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
};
