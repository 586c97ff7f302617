#pragma once

// The resource inventory's records: namespaces, hosts, legacy resource
// entries, ports, port plans, Redis database plans and usages, topology
// positions. Readers normalise (see each normaliser); `is...Valid` are the
// row filters every reader of lists applies.
//
// Copies follow the state's pattern: `copyWith` takes a `...Changes` struct
// of optional fields or the one replaced field.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "core/storage/json.h"

inline const QString kAllResourceNamespaces = QStringLiteral("全部");

enum class ResourceType { service, database, middleware, application, other };
QString resourceTypeName(ResourceType type);
// Exact, case-sensitive names; anything else `other`.
ResourceType toResourceType(const QString& name);

enum class ResourcePortAllocationStrategy { sequential, random };
QString resourcePortAllocationStrategyName(ResourcePortAllocationStrategy strategy);

// Trim, then fold every run of white space to one blank.
QString normalizeResourceText(const QString& text);
// normalizeResourceText; empty gives "默认".
QString normalizeResourceNamespace(const QString& text);
// Texts only, collapsed, empty and later duplicates dropped.
QStringList normalizeResourceTextList(const Json& list);
QStringList normalizeResourceTextList(const QStringList& list);

struct ResourceNamespace {
  QString id;
  QString name;
  QString createdAt;
  QString updatedAt;

  ResourceNamespace copyWith(const QString& newName, const QString& newUpdatedAt) const;
  Json toJson() const;
  static ResourceNamespace fromJson(const Json& map);
  bool operator==(const ResourceNamespace&) const = default;
};

struct ResourceHost {
  QString id;
  QString namespace_;  // JSON key "namespace"
  QString name;
  QStringList aliases;
  QString note;
  QString createdAt;
  QString updatedAt;

  ResourceHost copyWith(const QString& newNamespace) const;
  Json toJson() const;
  static ResourceHost fromJson(const Json& map);
  bool operator==(const ResourceHost&) const = default;
};

struct ResourceEntry {
  QString id;
  QString hostId;
  QString name;
  ResourceType type = ResourceType::other;
  QString technology;
  QString project;
  QString deploy;
  QString note;
  QStringList tags;
  QString createdAt;
  QString updatedAt;

  Json toJson() const;
  static ResourceEntry fromJson(const Json& map);
  bool operator==(const ResourceEntry&) const = default;
};

struct ResourcePort {
  QString id;
  QString hostId;
  QString protocol = QStringLiteral("TCP");
  std::int64_t port = 0;
  QString label;
  QString resourceId;
  QString softwareName;
  QString planId;
  QString allocationStrategy;
  QString allocatedAt;
  QString credentialReference;
  QString note;

  Json toJson() const;
  static ResourcePort fromJson(const Json& map);
  bool operator==(const ResourcePort&) const = default;
};

struct ResourcePortPlan {
  QString id;
  QString namespace_;  // JSON key "namespace"
  QString name;
  std::int64_t startPort = 0;
  std::int64_t endPort = 0;
  QString protocol = QStringLiteral("TCP");
  QString note;
  QString createdAt;
  QString updatedAt;

  ResourcePortPlan copyWith(const QString& newNamespace) const;
  Json toJson() const;
  static ResourcePortPlan fromJson(const Json& map);
  bool operator==(const ResourcePortPlan&) const = default;
};

struct ResourceRedisDatabasePlan {
  QString id;
  QString hostId;
  QString name;
  std::int64_t startDatabase = -1;
  std::int64_t endDatabase = -1;
  QString note;
  QString createdAt;
  QString updatedAt;

  Json toJson() const;
  static ResourceRedisDatabasePlan fromJson(const Json& map);
  bool operator==(const ResourceRedisDatabasePlan&) const = default;
};

// Kept exactly as read (no normaliser).
struct ResourceRedisDatabaseUsage {
  QString id;
  QString planId;
  QString hostId;
  std::int64_t database = -1;
  QString allocationStrategy;
  QString allocatedAt;
  QString note;

  Json toJson() const;
  static ResourceRedisDatabaseUsage fromJson(const Json& map);
  bool operator==(const ResourceRedisDatabaseUsage&) const = default;
};

struct ResourceTopologyPosition {
  double x = 0;
  double y = 0;

  Json toJson() const;
  static ResourceTopologyPosition fromJson(const Json& map);
  bool operator==(const ResourceTopologyPosition&) const = default;
};

ResourceNamespace normalizeResourceNamespaceEntry(const ResourceNamespace& value);
ResourceHost normalizeResourceHost(const ResourceHost& value);
ResourceEntry normalizeResourceEntry(const ResourceEntry& value);
ResourcePort normalizeResourcePort(const ResourcePort& value);
ResourcePortPlan normalizeResourcePortPlan(const ResourcePortPlan& value);
ResourceRedisDatabasePlan normalizeResourceRedisDatabasePlan(const ResourceRedisDatabasePlan& value);

// Row filters of every list reader (tested after normalisation).
bool isValidResourceNamespace(const ResourceNamespace& value);
bool isValidResourceHost(const ResourceHost& value);
bool isValidResourceEntry(const ResourceEntry& value);
bool isValidResourcePort(const ResourcePort& value);
bool isValidResourcePortPlan(const ResourcePortPlan& value);
bool isValidResourceRedisDatabasePlan(const ResourceRedisDatabasePlan& value);
bool isValidResourceRedisDatabaseUsage(const ResourceRedisDatabaseUsage& value);

// The trimmed text when a namespace of that name exists, else "全部".
QString resolveResourceNamespaceSelection(const std::vector<ResourceNamespace>& namespaces, const QString& text);
QStringList collectResourceNamespaces(const std::vector<ResourceNamespace>& namespaces);
