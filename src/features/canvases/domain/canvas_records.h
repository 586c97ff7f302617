#pragma once

// Canvas workspaces and canvases (whiteboard scenes in the Excalidraw scene
// format), the empty scene, scene normalisation and element count, and the
// built-in sample workspace.
//
// Copies follow the state's pattern: `copyWith` takes a `...Changes` struct
// of optional fields; a field left empty keeps its value.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/storage/json.h"

// The `source` of a scene that names none.
inline const QString kDefaultCanvasSceneSource = QStringLiteral("https://github.com/excalidraw/excalidraw");
inline const QString kDefaultCanvasWorkspaceId = QStringLiteral("canvas-workspace-default");
inline const QString kMigratedCanvasWorkspaceId = QStringLiteral("canvas-workspace-migrated");

struct CanvasFileChanges;

struct CanvasFile {
  QString id;
  QString name;
  QString relativePath;
  QString fileName;
  QString updatedAt;
  QString lastOpenedAt;
  std::int64_t elementCount = 0;
  Json scene = Json::object();

  CanvasFile copyWith(const CanvasFileChanges& changes) const;

  Json toJson() const;
  // Lenient about absent and null values, strict about wrong types.
  static CanvasFile fromJson(const Json& map);

  bool operator==(const CanvasFile&) const = default;
};

struct CanvasFileChanges {
  std::optional<QString> name;
  std::optional<QString> relativePath;
  std::optional<QString> fileName;
  std::optional<QString> updatedAt;
  std::optional<QString> lastOpenedAt;
  std::optional<std::int64_t> elementCount;
  std::optional<Json> scene;
};

struct CanvasWorkspaceChanges;

struct CanvasWorkspace {
  QString id;
  QString name;
  QString description;
  QString relativePath;
  std::vector<CanvasFile> canvases;
  QStringList canvasOrder;

  CanvasWorkspace copyWith(const CanvasWorkspaceChanges& changes) const;

  Json toJson() const;
  static CanvasWorkspace fromJson(const Json& map);

  bool operator==(const CanvasWorkspace&) const = default;
};

struct CanvasWorkspaceChanges {
  std::optional<QString> name;
  std::optional<QString> description;
  std::optional<std::vector<CanvasFile>> canvases;
  std::optional<QStringList> canvasOrder;
};

// "默认" and "默认画布空间" in canonical form when the trimmed text equals
// one of them; any other text unchanged.
QString normalizeCanvasWorkspaceText(const QString& text);
Json createEmptyCanvasScene(const QString& name);
// A new normalised scene; throws JsonTypeError when version is not a
// number, source not text or elements not a list.
Json normalizeCanvasScene(const Json& scene, const QString& name);
// Elements that are objects and whose isDeleted is not the boolean true.
std::int64_t countCanvasSceneElements(const Json& scene);
std::vector<CanvasWorkspace> buildCanvasSeedWorkspaces();
