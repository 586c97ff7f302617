#pragma once

// The rules of the bookmark navigator that need no widgets: which space is
// shown, its categories, the filters (search, favourites, tag), the tag
// list, what opening a link opens, where a link's files lie, the bulk
// import's line parser, the link dialog's helpers and the upkeep of the
// page state after every new workspace state.

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "features/navigation/domain/nav_records.h"

// --- spaces and categories ---

// The space whose id is `activeSpaceId`, else the first; null without spaces.
const NavSpace* currentNavSpaceIn(const std::vector<NavSpace>& spaces, const QString& activeSpaceId);
// The categories a space names, in its order; ids without a category are
// skipped.
std::vector<NavCategory> categoriesForNavSpace(const std::vector<NavCategory>& categories, const NavSpace& space);
// The same categories as pointers into `categories` (nothing copied).
std::vector<const NavCategory*> categoryPointersForNavSpace(const std::vector<NavCategory>& categories,
                                                            const NavSpace& space);

// --- filters ---

struct NavigatorFilter {
  // The shell's search text (trimmed and lower-cased here).
  QString query;
  bool favoritesOnly = false;
  std::optional<QString> tagFilter;
};

// The categories that stay on the page, each with only its passing links in
// their stored order. A category whose name or description matches the
// query keeps every link that passes the favourites and tag filters; the
// tag filter alone never removes a category.
std::vector<NavCategory> visibleNavigatorCategories(const std::vector<NavCategory>& spaceCategories,
                                                    const NavigatorFilter& filter);
// The same choice without copying a link: each category that stays, by
// its place in `spaceCategories`, with the places of its passing links.
struct NavVisibleCategory {
  int place = 0;
  std::vector<int> items;
};
std::vector<NavVisibleCategory> visibleNavigatorPlaces(const std::vector<const NavCategory*>& spaceCategories,
                                                       const NavigatorFilter& filter);
// Every tag of the links, trimmed, blank ones and exact duplicates dropped,
// ordered by their lower-case forms.
QStringList availableNavigatorTags(const std::vector<NavCategory>& spaceCategories);
QStringList availableNavigatorTags(const std::vector<const NavCategory*>& spaceCategories);

// --- opening ---

// What opening a link's text opens: absolute and dotted relative paths,
// texts with a scheme, existing files and folders stay as they are; a host
// name, "localhost" or an IPv4 address (with an optional port and path)
// gets "https://" in front. A first colon followed by a digit is a port,
// not a scheme ("localhost:8080").
QString navigatorOpenTarget(const QString& text);
// "~/x" as the home folder's x; any other text unchanged.
QString expandHomePath(const QString& path);
// The data root joined with a relative id ("\\" read as "/"); the root for
// a blank id.
QString absoluteNavPath(const QString& dataRoot, const QString& relativePath);
// The link's cached icon file: its iconPath, else the link file's path with
// the extension replaced by ".icon.png".
QString absoluteNavItemIconPath(const QString& dataRoot, const NavItem& item);
// The tile's hover text: url, description, "标签：" and the tags joined by
// "、", each line only when not empty.
QString navTileTooltip(const NavItem& item);

// --- dialogs ---

// A tags text split at ",", each trimmed, blanks and repeats dropped.
QStringList splitNavTags(const QString& text);
bool isNavigatorUrlValid(const QString& text);
// The file name of a path without its extension (a leading dot stays).
QString navigatorTitleFromLocalPath(const QString& path);
// Where the program picker starts: the parent of an existing file, an
// existing folder, the parent of a missing absolute path; none otherwise.
std::optional<QString> initialDirectoryForLocalAppPicker(const QString& text);
// The 22 emoji of the link dialog, in order.
const QStringList& navEmojiPresets();

struct NavItemEditorResult {
  QString categoryId;
  QString title;
  QString url;
  QString description;
  bool favorite = false;
  QStringList tags;
  std::optional<QString> emoji;
  bool operator==(const NavItemEditorResult&) const = default;
};

struct NavCategoryEditorResult {
  QString name;
  QString description;
  bool operator==(const NavCategoryEditorResult&) const = default;
};

// --- bulk import ---

struct NavItemDraft {
  QString title;
  QString url;
  QString description;
  bool favorite = false;
  QStringList tags;
  bool operator==(const NavItemDraft&) const = default;
};

struct NavImportResult {
  QString categoryId;
  std::vector<NavItemDraft> drafts;
};

// One draft per usable line: "title | url", "title https://url" or a bare
// url titled by its host (without "www.").
std::vector<NavItemDraft> parseNavImportDrafts(const QString& text, const QStringList& tags);

// --- page state ---

// What the navigator page remembers between redraws (never stored).
struct NavigatorPageState {
  bool favoritesOnly = false;
  std::optional<QString> tagFilter;
  QSet<QString> collapsedCategoryIds;
  std::optional<QString> focusedCategoryId;
  // Categories whose section anchor was asked for.
  QSet<QString> anchoredCategoryIds;
  bool operator==(const NavigatorPageState&) const = default;
};

// The page state made consistent with new lists: anchors and collapsed ids
// of vanished categories dropped, the focus on one of the current space's
// category ids (its first when lost; none when it has none), a tag filter no
// longer among the space's tags cleared.
NavigatorPageState repairNavigatorPageState(const NavigatorPageState& state, const std::vector<NavSpace>& spaces,
                                            const std::vector<NavCategory>& categories, const QString& activeSpaceId);
