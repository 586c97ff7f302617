/*
 * Decides what the bookmark page shows and what its texts mean, without touching a widget. The
 * shown space is found by id, its categories are gathered as pointers into the caller's list, and
 * the filter answers with positions in that list, so links are copied just by the wrappers that
 * return whole records. repairNavigatorPageState reuses the same lookups to bring the remembered
 * page state in line with new lists. The remaining helpers turn typed addresses, paths, tags and
 * import lines into normalised values; the open target and the picker start also ask the file
 * system.
 */
#include "features/navigation/domain/navigator_model.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <numeric>

#include "core/storage/path_utils.h"

namespace {

// The needle must already be lower case, since just the haystack is folded here. An empty needle
// is found in every text, so the callers test for an empty query first.
bool contains(const QString& haystack, const QString& lowerNeedle) {
  return haystack.toLower().contains(lowerNeedle);
}

bool itemMatchesQuery(const NavItem& item, const QString& q) {
  if (contains(item.title, q) || contains(item.url, q) || contains(item.description, q)) return true;
  for (const QString& tag : item.tags) {
    if (contains(tag, q)) return true;
  }
  return false;
}

// Matches a whole text made of a host, an optional port and an optional rest starting with "/",
// "?" or "#". The last label of a name needs two letters or more, so "example.com:8080/x" matches
// while "readme" and "v1.2" do not.
const QRegularExpression& hostLike() {
  static const QRegularExpression re(
      QStringLiteral("^(localhost|\\d{1,3}(?:\\.\\d{1,3}){3}|(?:[A-Za-z0-9-]+\\.)+[A-Za-z]{2,})(?::\\d+)?(?:[/?#].*)?$"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

// "mailto:" matches, but so does the start of "example.com:8080", which is why navigatorOpenTarget
// looks for a port before it uses this.
const QRegularExpression& schemeLike() {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
  return re;
}

// Works on the text alone, so the path need not exist. "/x" gives "/", "/a/b" gives "/a", and a
// text without a separator gives an empty string.
QString parentFolder(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  if (cut < 0) return QString();
  if (cut == 0) return path.left(1);
  // "C:\x" keeps its drive root.
  if (cut == 2 && path.at(1) == QLatin1Char(':')) return path.left(3);
  return path.left(cut);
}

}  // namespace

// The result points into `spaces`, so it is good only while that vector is neither changed nor
// destroyed. With repeated ids the first match wins.
const NavSpace* currentNavSpaceIn(const std::vector<NavSpace>& spaces, const QString& activeSpaceId) {
  for (const NavSpace& space : spaces) {
    if (space.id == activeSpaceId) return &space;
  }
  return spaces.empty() ? nullptr : &spaces.front();
}

std::vector<const NavCategory*> categoryPointersForNavSpace(const std::vector<NavCategory>& categories,
                                                            const NavSpace& space) {
  QHash<QString, const NavCategory*> byId;
  byId.reserve(static_cast<qsizetype>(categories.size()));
  for (const NavCategory& category : categories) {
    // The first category with a repeated id is kept; a plain insert would let the last one replace
    // it.
    if (!byId.contains(category.id)) byId.insert(category.id, &category);
  }
  std::vector<const NavCategory*> out;
  out.reserve(static_cast<std::size_t>(space.categoryIds.size()));
  for (const QString& id : space.categoryIds) {
    // value() gives a null pointer for an unknown id, which is how such ids drop out. An id the
    // space names twice yields its category twice.
    if (const NavCategory* category = byId.value(id)) out.push_back(category);
  }
  return out;
}

std::vector<NavCategory> categoriesForNavSpace(const std::vector<NavCategory>& categories, const NavSpace& space) {
  std::vector<NavCategory> out;
  for (const NavCategory* category : categoryPointersForNavSpace(categories, space)) out.push_back(*category);
  return out;
}

// Collects the passing links of a category first, then decides whether the category stays. Places
// count the dropped categories too, so they index straight into `spaceCategories`. For the query
// "git", a category named "Git tools" offers its whole list, while one named "Work" keeps just the
// links with "git" in their title, url, description or a tag. The pointers must not be null.
std::vector<NavVisibleCategory> visibleNavigatorPlaces(const std::vector<const NavCategory*>& spaceCategories,
                                                       const NavigatorFilter& filter) {
  const QString q = filter.query.trimmed().toLower();
  std::vector<NavVisibleCategory> out;
  for (int place = 0; place < static_cast<int>(spaceCategories.size()); ++place) {
    const NavCategory& category = *spaceCategories[static_cast<std::size_t>(place)];
    const bool categoryMatches = !q.isEmpty() && (contains(category.name, q) || contains(category.description, q));
    NavVisibleCategory kept{place, {}};
    const int count = static_cast<int>(category.items.size());
    if (q.isEmpty() && !filter.favoritesOnly && !filter.tagFilter) {
      // No filter: every link, without a look at each.
      kept.items.resize(category.items.size());
      std::iota(kept.items.begin(), kept.items.end(), 0);
      out.push_back(std::move(kept));
      continue;
    }
    kept.items.reserve(category.items.size());
    for (int i = 0; i < count; ++i) {
      const NavItem& item = category.items[static_cast<std::size_t>(i)];
      if (filter.favoritesOnly && !item.favorite) continue;
      if (filter.tagFilter && !item.tags.contains(*filter.tagFilter)) continue;
      if (!q.isEmpty() && !categoryMatches && !itemMatchesQuery(item, q)) continue;
      kept.items.push_back(i);
    }
    const bool narrowing = !q.isEmpty() || filter.favoritesOnly;
    // With the query "docs", a category named "Docs" that has no links stays on the page, because
    // its own name was the hit. With favourites switched on as well it goes, since the page should
    // then list favourites.
    if (narrowing && kept.items.empty() && (!categoryMatches || filter.favoritesOnly)) continue;
    out.push_back(std::move(kept));
  }
  return out;
}

std::vector<NavCategory> visibleNavigatorCategories(const std::vector<NavCategory>& spaceCategories,
                                                    const NavigatorFilter& filter) {
  std::vector<const NavCategory*> pointers;
  // Filled in the same order as `spaceCategories`, so a returned place is valid for both vectors.
  for (const NavCategory& category : spaceCategories) pointers.push_back(&category);
  std::vector<NavCategory> out;
  for (const NavVisibleCategory& visible : visibleNavigatorPlaces(pointers, filter)) {
    const NavCategory& category = spaceCategories[static_cast<std::size_t>(visible.place)];
    // Built field by field with an empty list, so the links that fail the filter are not copied
    // first and removed later.
    NavCategory kept{category.id, category.name, category.description, {}};
    for (const int i : visible.items) kept.items.push_back(category.items[static_cast<std::size_t>(i)]);
    out.push_back(std::move(kept));
  }
  return out;
}

QStringList availableNavigatorTags(const std::vector<const NavCategory*>& spaceCategories) {
  QStringList tags;
  QSet<QString> seen;
  // Links read or imported together share their tag lists: a list met
  // before is not walked again.
  QSet<const void*> walked;
  for (const NavCategory* category : spaceCategories) {
    for (const NavItem& item : category->items) {
      if (item.tags.isEmpty()) continue;
      // Copies of a QStringList share one buffer until one is changed, so the data address
      // identifies a shared list. The categories keep the lists alive during the loop, so an
      // address cannot be reused by another list. Equal lists in separate buffers are both walked,
      // and `seen` drops the repeats.
      if (walked.contains(item.tags.constData())) continue;
      walked.insert(item.tags.constData());
      for (const QString& tag : item.tags) {
        const QString t = tag.trimmed();
        if (t.isEmpty() || seen.contains(t)) continue;
        seen.insert(t);
        tags.push_back(t);
      }
    }
  }
  // "Qt" and "qt" are different tags here and compare as equal, so the stable sort leaves them in
  // the order they were met.
  std::stable_sort(tags.begin(), tags.end(), [](const QString& a, const QString& b) {
    return QString::compare(a.toLower(), b.toLower(), Qt::CaseSensitive) < 0;
  });
  return tags;
}

QStringList availableNavigatorTags(const std::vector<NavCategory>& spaceCategories) {
  std::vector<const NavCategory*> pointers;
  for (const NavCategory& category : spaceCategories) pointers.push_back(&category);
  return availableNavigatorTags(pointers);
}

// The first rule that fits decides, so the order of the tests carries the meaning. The existing
// file test has to precede the last host test: a name such as "notes.md" also looks like a host,
// and would otherwise get a web address.
QString navigatorOpenTarget(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return t;
  if (PathUtils::isAbsolute(t)) return t;
  for (const char* prefix : {"./", ".\\", "../", "..\\"}) {
    if (t.startsWith(QLatin1String(prefix))) return t;
  }
  // "localhost:8080" and "example.com:8080/x" name a port, not a scheme.
  const qsizetype colon = t.indexOf(QLatin1Char(':'));
  if (colon >= 0 && colon + 1 < t.size() && t.at(colon + 1).isDigit() && hostLike().match(t).hasMatch()) {
    return QStringLiteral("https://") + t;
  }
  if (schemeLike().match(t).hasMatch()) return t;
  if (QFileInfo::exists(t)) return t;
  if (hostLike().match(t).hasMatch()) return QStringLiteral("https://") + t;
  return t;
}

QString expandHomePath(const QString& path) {
  if (path == QStringLiteral("~")) return QDir::homePath();
  // mid(1) keeps the slash after the tilde as the separator. "~other/x" does not fit and is
  // returned as it is.
  if (path.startsWith(QStringLiteral("~/"))) return QDir::homePath() + path.mid(1);
  return path;
}

QString absoluteNavPath(const QString& dataRoot, const QString& relativePath) {
  const QString relative = relativePath.trimmed();
  if (relative.isEmpty()) return dataRoot;
  return PathUtils::trimTrailingSeparators(dataRoot) + QLatin1Char('/') + PathUtils::toSlashes(relative);
}

QString absoluteNavItemIconPath(const QString& dataRoot, const NavItem& item) {
  const QString stored = item.iconPath.value_or(QString()).trimmed();
  // A stored path is returned trimmed but is not joined to the data root.
  if (!stored.isEmpty()) return stored;
  QString path = absoluteNavPath(dataRoot, item.id);
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  // A dot counts as the start of an extension only after the last slash. An id "a.b/link" ends in
  // "a.b/link.icon.png", while "work/site.md" ends in "work/site.icon.png".
  if (dot > path.lastIndexOf(QLatin1Char('/'))) path.truncate(dot);
  return path + QStringLiteral(".icon.png");
}

QString navTileTooltip(const NavItem& item) {
  QStringList lines;
  const QString url = item.url.trimmed();
  if (!url.isEmpty()) lines.push_back(url);
  const QString description = item.description.trimmed();
  if (!description.isEmpty()) lines.push_back(description);
  QStringList tags;
  for (const QString& tag : item.tags) {
    if (!tag.trimmed().isEmpty()) tags.push_back(tag.trimmed());
  }
  if (!tags.isEmpty()) lines.push_back(QStringLiteral("标签：") + tags.join(QStringLiteral("、")));
  return lines.join(QLatin1Char('\n'));
}

QStringList splitNavTags(const QString& text) {
  QStringList out;
  for (const QString& piece : text.split(QLatin1Char(','))) {
    const QString tag = piece.trimmed();
    // Repeats are compared with case, so "Qt, qt, Qt" gives "Qt" and "qt".
    if (!tag.isEmpty() && !out.contains(tag)) out.push_back(tag);
  }
  return out;
}

bool isNavigatorUrlValid(const QString& text) { return !text.trimmed().isEmpty(); }

QString navigatorTitleFromLocalPath(const QString& path) {
  const QString trimmed = path.trimmed();
  if (trimmed.isEmpty()) return QString();
  const QString slashed = PathUtils::toSlashes(trimmed);
  const QString name = slashed.mid(slashed.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
  // A path that ends in a separator has no last name, so the whole trimmed path is the title.
  if (name.isEmpty()) return trimmed;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Just the last extension goes: "tool.tar.gz" becomes "tool.tar".
  return dot > 0 ? name.left(dot) : name;
}

std::optional<QString> initialDirectoryForLocalAppPicker(const QString& text) {
  const QString path = text.trimmed();
  if (path.isEmpty()) return std::nullopt;
  const QFileInfo info(path);
  // Existing files and folders are accepted even when the text is relative; a missing path has to
  // be absolute. For a missing "/opt/app/run" the answer is "/opt/app", which is not itself
  // checked for existence.
  if (info.isFile()) return info.absolutePath();
  if (info.isDir()) return path;
  if (!PathUtils::isAbsolute(path)) return std::nullopt;
  const QString parent = parentFolder(path);
  if (parent.isEmpty()) return std::nullopt;
  return parent;
}

// Built on the first call and shared afterwards. Some entries add U+FE0F, which asks for the
// coloured form, so a preset can be more than one code point and must be handled as a string.
const QStringList& navEmojiPresets() {
  static const QStringList presets = [] {
    const std::vector<std::vector<char32_t>> codes = {
        {0x1F517}, {0x1F310}, {0x1F4CE}, {0x1F4CC}, {0x1F9ED}, {0x1F680},         {0x1F3A8}, {0x1F5BC, 0xFE0F},
        {0x1F4D8}, {0x1F4DA}, {0x1F4DD}, {0x1F4C1}, {0x1F4BC}, {0x1F9F0},         {0x2699, 0xFE0F}, {0x1F4BB},
        {0x1F9EA}, {0x1F3A7}, {0x1F3AC}, {0x1F6D2}, {0x1F3E0}, {0x2B50}};
    QStringList out;
    for (const auto& emoji : codes) out.push_back(QString::fromUcs4(emoji.data(), static_cast<qsizetype>(emoji.size())));
    return out;
  }();
  return presets;
}

std::vector<NavItemDraft> parseNavImportDrafts(const QString& text, const QStringList& tags) {
  // Cleaned once up front, so the drafts share a single tag list.
  QStringList shared;
  for (const QString& tag : tags) {
    const QString t = tag.trimmed();
    if (!t.isEmpty() && !shared.contains(t)) shared.push_back(t);
  }
  static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
  // The address must reach the end of the line, and the lazy title stops at the blanks before it.
  // With Unicode properties on, the ideographic space also separates the two.
  static const QRegularExpression titledUrl(QStringLiteral("^(.*?)\\s+(https?://\\S+)$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression leadingWww(QStringLiteral("^www\\."));
  std::vector<NavItemDraft> drafts;
  for (const QString& raw : text.split(lineBreak)) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    QString title;
    QString url;
    const qsizetype bar = line.lastIndexOf(QLatin1Char('|'));
    if (bar > 0 && bar < line.size() - 1) {
      title = line.left(bar).trimmed();
      url = line.mid(bar + 1).trimmed();
    } else if (const auto match = titledUrl.match(line); match.hasMatch()) {
      title = match.captured(1).trimmed();
      url = match.captured(2);
    } else {
      url = line;
    }
    if (url.trimmed().isEmpty()) continue;
    if (title.isEmpty()) {
      const QUrl parsed(url);
      QString host = parsed.isValid() ? parsed.host() : QString();
      host.remove(leadingWww);
      title = host.isEmpty() ? url : host;
    }
    drafts.push_back(NavItemDraft{title, url.trimmed(), QString(), false, shared});
  }
  return drafts;
}

NavigatorPageState repairNavigatorPageState(const NavigatorPageState& state, const std::vector<NavSpace>& spaces,
                                            const std::vector<NavCategory>& categories,
                                            const QString& activeSpaceId) {
  NavigatorPageState next = state;
  QSet<QString> existing;
  for (const NavCategory& category : categories) existing.insert(category.id);
  // Anchored and collapsed ids are checked against the categories of every space, not just the
  // current one, so a folded section is still folded after switching spaces and back.
  next.anchoredCategoryIds.clear();
  for (const QString& id : state.anchoredCategoryIds) {
    if (existing.contains(id)) next.anchoredCategoryIds.insert(id);
  }
  next.collapsedCategoryIds.clear();
  for (const QString& id : state.collapsedCategoryIds) {
    if (existing.contains(id)) next.collapsedCategoryIds.insert(id);
  }
  const NavSpace* space = currentNavSpaceIn(spaces, activeSpaceId);
  if (!space || space->categoryIds.isEmpty()) {
    next.focusedCategoryId.reset();
  } else if (!next.focusedCategoryId || !space->categoryIds.contains(*next.focusedCategoryId)) {
    next.focusedCategoryId = space->categoryIds.front();
  }
  // The tags are gathered just when a filter is set, because that walks the links of the space.
  // Without a space the list is empty and the filter is cleared.
  if (next.tagFilter) {
    const QStringList tags =
        space ? availableNavigatorTags(categoryPointersForNavSpace(categories, *space)) : QStringList();
    if (!tags.contains(*next.tagFilter)) next.tagFilter.reset();
  }
  return next;
}
