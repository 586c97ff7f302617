#pragma once

// The IT tool catalogue: categories of tools with favourites and run
// history. It lives only in memory (never written to a file); its JSON form
// serves the workspace state's in-memory round trip.
//
// Copies follow the state's pattern: `copyWith` takes a `...Changes` struct
// of optional fields or the one replaced field.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "core/storage/json.h"

struct ITToolRunRecord {
  QString time;    // "yyyy-MM-dd HH:mm" local
  QString result;  // short result word
  QString detail;

  Json toJson() const;
  static ITToolRunRecord fromJson(const Json& map);
  bool operator==(const ITToolRunRecord&) const = default;
};

struct ITToolItemChanges;

struct ITToolItem {
  QString id;
  QString title;
  QString summary;
  QString status = QStringLiteral("draft");
  bool favorite = false;
  QString platform;
  QString runMode;
  QStringList tags;
  QString templateLabel;
  QString templateText;  // JSON key "template"
  QString outputPreview;
  QString safeInputHint;
  QString lastRunAt;
  QString lastEditedAt;
  QString owner;
  QStringList notes;
  std::vector<ITToolRunRecord> recentRuns;  // newest first

  ITToolItem copyWith(const ITToolItemChanges& changes) const;
  Json toJson() const;
  static ITToolItem fromJson(const Json& map);
  bool operator==(const ITToolItem&) const = default;
};

struct ITToolItemChanges {
  std::optional<bool> favorite;
  std::optional<QString> lastRunAt;
  std::optional<QString> lastEditedAt;
  std::optional<std::vector<ITToolRunRecord>> recentRuns;
};

struct ITToolCategory {
  QString id;
  QString name;
  QString description;
  QString focus;
  std::vector<ITToolItem> tools;

  ITToolCategory copyWith(const std::vector<ITToolItem>& newTools) const;
  Json toJson() const;
  static ITToolCategory fromJson(const Json& map);
  bool operator==(const ITToolCategory&) const = default;
};

using ITToolCategoryList = std::vector<ITToolCategory>;

// The constant default catalogue: 4 categories, 24 tools. Every call gives
// the same shared list.
std::shared_ptr<const ITToolCategoryList> buildDefaultITToolCategories();
// Stored categories in order, each with the default tools it lacks appended
// (its own fields kept), then every default category the stored list lacks.
ITToolCategoryList mergeMissingDefaultItTools(const ITToolCategoryList& stored);
// The first tool of that id, walking categories and tools in order.
const ITToolItem* findItTool(const ITToolCategoryList& categories, const QString& toolId);
