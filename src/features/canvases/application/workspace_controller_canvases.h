#pragma once

// The canvas actions: the only code that changes the canvas workspaces and
// the two canvas selections of the workspace state.
//
// Structural actions (create, duplicate, rename, reorder, delete) put their
// new list into the state and publish it for the persist
// (workspace_module_storages::publishCanvases), then write the canvases tree
// and read it back in one job on the root's I/O queue; the read is adopted
// on the UI thread (scenes saved meanwhile are kept). A failed write or read
// puts the list back. Opening a canvas and saving its scene change the state,
// notify, and write that one canvas's files on the same queue; none of the
// actions persists the state (the selections reach ui_state.json with the
// next persist another action causes).
//
// Every function is called on the UI thread; the returned futures finish on
// it and carry the storage's failure.

#include <QFuture>
#include <QString>
#include <optional>

#include "core/storage/json.h"
#include "features/canvases/domain/canvas_records.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_state.h"

struct CanvasLocation {
  CanvasFile canvas;
  QString workspaceId;
};

struct CanvasReloadOptions {
  std::optional<QString> preferredCanvasWorkspaceId;
  std::optional<QString> preferredCanvasId;
  bool notify = true;
};

class WorkspaceControllerCanvasesActions {
 public:
  // --- pure steps ---
  // The first canvas with the id (workspaces in order, canvases in order).
  static std::optional<CanvasLocation> findCanvasLocation(const WorkspaceState& state, const QString& canvasId);
  // The list with the canvas of the same id in that workspace replaced.
  static SharedList<CanvasWorkspace> replaceCanvasInState(const SharedList<CanvasWorkspace>& workspaces,
                                                          const CanvasFile& canvas, const QString& workspaceId);
  static Json cloneCanvasScene(const Json& scene);
  // Empty without workspaces; else the preferred id when a workspace has
  // it; else the state's active one when still present; else the first.
  static QString resolveNextActiveCanvasWorkspaceId(const WorkspaceState& state,
                                                    const std::vector<CanvasWorkspace>& workspaces,
                                                    const std::optional<QString>& preferred);
  // In the chosen workspace (else the first): the preferred canvas, else
  // the state's active one, else its first canvas; empty when it has none.
  static QString resolveNextActiveCanvasId(const WorkspaceState& state, const std::vector<CanvasWorkspace>& workspaces,
                                           const std::optional<QString>& preferred, const QString& workspaceId);
  // Moves the canvas at oldIndex to newIndex, or newIndex - 1 when
  // oldIndex < newIndex (the list reports positions before the row is taken
  // out). Throws std::out_of_range for a position outside the canvases.
  static CanvasWorkspace reorderedWorkspace(const CanvasWorkspace& workspace, int oldIndex, int newIndex);

  // --- actions ---
  static QFuture<void> reloadCanvasesFromStorage(WorkspaceController& controller,
                                                 const CanvasReloadOptions& options = {});
  // The created canvas as read back (with its file name), or none for a
  // blank name or an unknown workspace.
  static QFuture<std::optional<CanvasFile>> createCanvas(WorkspaceController& controller, const QString& name,
                                                         const QString& workspaceId);
  static QFuture<std::optional<CanvasWorkspace>> createCanvasWorkspace(WorkspaceController& controller,
                                                                       const QString& name);
  static QFuture<void> duplicateCanvas(WorkspaceController& controller, const QString& canvasId);
  static QFuture<void> renameCanvas(WorkspaceController& controller, const QString& canvasId, const QString& name);
  static QFuture<void> reorderCanvases(WorkspaceController& controller, const QString& workspaceId, int oldIndex,
                                       int newIndex);
  static QFuture<void> deleteCanvas(WorkspaceController& controller, const QString& canvasId);
  // False (nothing written) while one workspace or none is left.
  static QFuture<bool> deleteCanvasWorkspace(WorkspaceController& controller, const QString& workspaceId);
  static QFuture<void> renameCanvasWorkspace(WorkspaceController& controller, const QString& workspaceId,
                                             const QString& name);
  // Both select at once and start markCanvasOpened without waiting for it;
  // a failure of that write reaches only the diagnostics log.
  static void selectCanvas(WorkspaceController& controller, const QString& canvasId);
  static void selectCanvasWorkspace(WorkspaceController& controller, const QString& workspaceId);
  static QFuture<void> markCanvasOpened(WorkspaceController& controller, const QString& canvasId);
  // Stores the scene (named after the canvas) and writes the canvas's files;
  // a scene equal to the stored one changes and writes nothing. A file that
  // vanished is written again by a tree write.
  static QFuture<void> saveCanvasScene(WorkspaceController& controller, const QString& canvasId, const Json& scene);
};
