#pragma once

// The catalogue actions of the IT tools workbench: which category and tool
// are active, favourites and the catalogue's recent runs. Pure: each takes
// the workspace state and returns the next one; `apply` hands a changed
// result to the controller (notify and persist). An unknown tool id stops
// at the guard: nothing changes and nobody is notified.

#include <QString>
#include <optional>

#include "features/it_tools/domain/it_tool_catalogue.h"
#include "workspace/workspace_state.h"

class WorkspaceController;

struct ItToolsActionResult {
  WorkspaceState state;
  // False when the action stopped at its guard.
  bool changed = false;
};

struct ItToolLocation {
  const ITToolCategory* category = nullptr;
  const ITToolItem* tool = nullptr;
};

class WorkspaceControllerItToolsActions {
 public:
  // Catalogue run records kept per tool.
  static constexpr std::size_t kMaxCatalogueRuns = 6;

  // The category to make active: the preferred one when it exists, else the
  // state's active one when it exists, else the first; empty for none.
  static QString resolveNextActiveItToolCategoryId(const WorkspaceState& state, const ITToolCategoryList& categories,
                                                   const QString& preferredId);
  // The tool to make active within the resolved category: the preferred
  // tool, else the state's active tool, else the category's first; empty
  // when the category has none.
  static QString resolveNextActiveItToolId(const WorkspaceState& state, const ITToolCategoryList& categories,
                                           const QString& preferredCategoryId, const QString& preferredToolId);

  // The first tool of that id (categories, then tools, in order).
  static std::optional<ItToolLocation> itToolLocation(const WorkspaceState& state, const QString& toolId);
  static const ITToolItem* itToolDefinitionById(const WorkspaceState& state, const QString& toolId);

  // Makes the tool and its category active (notifies even when they were).
  static ItToolsActionResult selectItTool(const WorkspaceState& state, const QString& toolId);
  static ItToolsActionResult selectItToolCategory(const WorkspaceState& state, const QString& categoryId);
  // Flips the favourite and stamps lastEditedAt.
  static ItToolsActionResult toggleItToolFavorite(const WorkspaceState& state, const QString& toolId);
  // Prepends a run (result and detail trimmed, newest 6 kept), stamps
  // lastRunAt and makes the tool active.
  static ItToolsActionResult recordItToolRun(const WorkspaceState& state, const QString& toolId,
                                             const QString& detail, const QString& result);

  static void apply(WorkspaceController& controller, const ItToolsActionResult& result);
};
