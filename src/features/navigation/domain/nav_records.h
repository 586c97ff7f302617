#pragma once

// Bookmark records: spaces, categories and links. Ids are paths relative to
// the data root ("/" separators), except the default space. The JSON form
// only serves the workspace state's in-memory round trip.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/storage/json.h"

inline const QString kDefaultNavSpaceId = QStringLiteral("nav-space-default");
inline const QString kDefaultNavSpaceName = QStringLiteral("默认");
inline const QString kDefaultNavSpaceDescription = QStringLiteral("默认导航空间");

struct NavItem {
  QString id;
  QString title;
  QString url;
  QString description;
  bool favorite = false;
  QString lastVisit;
  QStringList tags;
  std::optional<QString> emoji;
  std::optional<QString> iconPath;

  Json toJson() const;
  static NavItem fromJson(const Json& map);

  bool operator==(const NavItem&) const = default;
};

struct NavCategory {
  QString id;
  QString name;
  QString description;
  std::vector<NavItem> items;

  Json toJson() const;
  static NavCategory fromJson(const Json& map);

  bool operator==(const NavCategory&) const = default;
};

struct NavSpace {
  QString id;
  QString name;
  QString description;
  QStringList categoryIds;

  NavSpace copyWith(const QStringList& newCategoryIds) const;

  Json toJson() const;
  static NavSpace fromJson(const Json& map);

  bool operator==(const NavSpace&) const = default;
};

// Favourites first, then by lower-case title, then by id.
std::vector<NavItem> sortNavItems(const std::vector<NavItem>& items);
