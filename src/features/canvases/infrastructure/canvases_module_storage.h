#pragma once

// The canvases tree under a data root:
//
//   canvases/meta.json                      {"workspaceOrder": [...]}
//   canvases/<workspace>/meta.json          {"id", "name", "description", "canvasOrder"}
//   canvases/<workspace>/<name>.excalidraw  the normalised scene
//   canvases/<workspace>/<name>.excalidraw.meta.json
//                                           {"id", "updatedAt", "lastOpenedAt", "elementCount"}
//
// Static and synchronous: every operation runs inside the caller's serial
// queue of the data root (the store's persist, the structural canvas actions
// and the scene saves must all go through that one queue, so that no older
// list can overwrite a newer tree). Every JSON file is written only when its
// text changed.
//
// Two guards against data loss:
// - a write deletes a workspace folder (or a scene file) only when its id was
//   among the ids this process last read from or wrote to the root: a folder
//   or file that appeared on disk since then is left alone;
// - a scene file that exists but could not be loaded (unreadable, not JSON,
//   not an object) is never replaced by an empty scene.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/storage/json.h"
#include "features/canvases/domain/canvas_records.h"

class CanvasesModuleStorage {
 public:
  // The workspaces of the tree in display order. When the tree holds no
  // workspace folder, a non-empty fallback is written and read back; else
  // an empty order is written and the result is empty. Throws JsonTypeError
  // for wrongly typed stored values and FileSystemError for file failures.
  static std::vector<CanvasWorkspace> read(
      const QString& dataRoot, const std::optional<std::vector<CanvasWorkspace>>& fallbackWorkspaces = std::nullopt);
  // Makes the tree match the list (folders, scene files, sidecars, metas).
  static void write(const QString& dataRoot, const std::vector<CanvasWorkspace>& workspaces);
  // Rewrites one canvas's scene and sidecar at its relative path; nothing
  // when the path is blank or no file is there. A path outside the canvases
  // folder throws FileSystemError.
  static void writeCanvasFile(const QString& dataRoot, const CanvasFile& canvas);

  static Json normalizeScene(const Json& scene, const QString& name) { return normalizeCanvasScene(scene, name); }
  static std::int64_t countElementsInScene(const Json& scene) { return countCanvasSceneElements(scene); }

  static QString canvasesRootPath(const QString& dataRoot);
  // The file name without a final ".excalidraw" (any letter case).
  static QString canvasNameFromFile(const QString& fileName);
  // Listed ids trimmed, blank/unknown/repeated ones skipped, then every
  // available id not yet taken.
  static QStringList normalizedCanvasOrder(const QStringList& listed, const QStringList& available);

  // Forgets what this process knows of a root's ids (tests).
  static void forgetKnownIds(const QString& dataRoot);
};
