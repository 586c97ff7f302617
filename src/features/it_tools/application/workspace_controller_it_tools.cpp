/*
 * Computes changes to the tool catalogue and its selection as new workspace states, leaving the
 * state passed in untouched. Each action pairs a state with a flag saying whether there is
 * something to apply, and an unknown tool id gives back the same state with false. Nothing reaches
 * the controller until that result is passed to apply, which notifies and persists.
 */
#include "features/it_tools/application/workspace_controller_it_tools.h"

#include <functional>

#include "core/time/date_time_format.h"
#include "workspace/workspace_controller.h"

namespace {

using Actions = WorkspaceControllerItToolsActions;

// The catalogue with every tool of that id in the location's category
// replaced by `change(tool)`; the other categories stay the same values.
ItToolsActionResult withChangedTool(const WorkspaceState& state, const ItToolLocation& location,
                                    const QString& toolId,
                                    const std::function<ITToolItem(const ITToolItem&)>& change,
                                    bool select) {
  ITToolCategoryList categories;
  categories.reserve(state.itToolCategories->size());
  for (const ITToolCategory& category : *state.itToolCategories) {
    if (category.id != location.category->id) {
      categories.push_back(category);
      continue;
    }
    std::vector<ITToolItem> tools;
    tools.reserve(category.tools.size());
    for (const ITToolItem& tool : category.tools) tools.push_back(tool.id == toolId ? change(tool) : tool);
    categories.push_back(category.copyWith(tools));
  }
  WorkspaceStateChanges changes;
  changes.itToolCategories = makeSharedList<ITToolCategory>(std::move(categories));
  // Without select, both active ids stay unset in the changes, so marking a favorite does not move
  // the user to that tool.
  if (select) {
    changes.activeItToolCategoryId = location.category->id;
    changes.activeItToolId = toolId;
  }
  return {state.copyWith(changes), true};
}

}  // namespace

// Tries the preferred id, then the active one, then the first category. With categories A and B, B
// active and an unknown X preferred, the answer is B. The result is empty only for an empty list
// or a matching empty id.
QString Actions::resolveNextActiveItToolCategoryId(const WorkspaceState& state, const ITToolCategoryList& categories,
                                                   const QString& preferredId) {
  if (categories.empty()) return QString();
  for (const ITToolCategory& c : categories) {
    if (c.id == preferredId) return preferredId;
  }
  for (const ITToolCategory& c : categories) {
    if (c.id == state.activeItToolCategoryId) return c.id;
  }
  return categories.front().id;
}

QString Actions::resolveNextActiveItToolId(const WorkspaceState& state, const ITToolCategoryList& categories,
                                           const QString& preferredCategoryId, const QString& preferredToolId) {
  if (categories.empty()) return QString();
  // The category is settled first, since a tool id only counts if it belongs to that category. The
  // preferred tool, the active tool and the first tool are then tried in that order.
  const QString categoryId = resolveNextActiveItToolCategoryId(state, categories, preferredCategoryId);
  const ITToolCategory* category = &categories.front();
  for (const ITToolCategory& c : categories) {
    if (c.id == categoryId) {
      category = &c;
      break;
    }
  }
  // An empty category is a valid selection with no tool, hence the empty id.
  if (category->tools.empty()) return QString();
  for (const ITToolItem& t : category->tools) {
    if (t.id == preferredToolId) return preferredToolId;
  }
  for (const ITToolItem& t : category->tools) {
    if (t.id == state.activeItToolId) return t.id;
  }
  return category->tools.front().id;
}

// The first match in catalogue order wins. The returned pointers refer into the state's own list,
// so they must not be used after that list is gone.
std::optional<ItToolLocation> Actions::itToolLocation(const WorkspaceState& state, const QString& toolId) {
  for (const ITToolCategory& c : *state.itToolCategories) {
    for (const ITToolItem& t : c.tools) {
      if (t.id == toolId) return ItToolLocation{&c, &t};
    }
  }
  return std::nullopt;
}

const ITToolItem* Actions::itToolDefinitionById(const WorkspaceState& state, const QString& toolId) {
  const std::optional<ItToolLocation> location = itToolLocation(state, toolId);
  return location ? location->tool : nullptr;
}

ItToolsActionResult Actions::selectItTool(const WorkspaceState& state, const QString& toolId) {
  const std::optional<ItToolLocation> location = itToolLocation(state, toolId);
  if (!location) return {state, false};
  // Category and tool are set together so that the active tool belongs to the active category.
  return {state.copyWith({.activeItToolCategoryId = location->category->id, .activeItToolId = toolId}), true};
}

ItToolsActionResult Actions::selectItToolCategory(const WorkspaceState& state, const QString& categoryId) {
  const ITToolCategoryList& catalogue = *state.itToolCategories;
  const QString c = resolveNextActiveItToolCategoryId(state, catalogue, categoryId);
  // Keeps the active tool if it is in the chosen category, otherwise takes that category's first
  // tool. The flag is true even when both ids come out unchanged.
  const QString t = resolveNextActiveItToolId(state, catalogue, c, state.activeItToolId);
  return {state.copyWith({.activeItToolCategoryId = c, .activeItToolId = t}), true};
}

ItToolsActionResult Actions::toggleItToolFavorite(const WorkspaceState& state, const QString& toolId) {
  const std::optional<ItToolLocation> location = itToolLocation(state, toolId);
  if (!location) return {state, false};
  const QString now = currentTimestamp();
  return withChangedTool(
      state, *location, toolId,
      [&now](const ITToolItem& tool) { return tool.copyWith({.favorite = !tool.favorite, .lastEditedAt = now}); },
      false);
}

ItToolsActionResult Actions::recordItToolRun(const WorkspaceState& state, const QString& toolId,
                                             const QString& detail, const QString& result) {
  const std::optional<ItToolLocation> location = itToolLocation(state, toolId);
  if (!location) return {state, false};
  const QString time = currentTimestamp();
  // Result comes before detail here, the reverse of the parameter order; both are strings, so
  // swapping them would still compile.
  const ITToolRunRecord record{time, result.trimmed(), detail.trimmed()};
  return withChangedTool(
      state, *location, toolId,
      [&](const ITToolItem& tool) {
        // The new run goes first and older ones follow until the limit. Were the limit 3, adding a
        // to b, c, d would give a, b, c and drop d.
        std::vector<ITToolRunRecord> runs{record};
        for (const ITToolRunRecord& old : tool.recentRuns) {
          if (runs.size() >= kMaxCatalogueRuns) break;
          runs.push_back(old);
        }
        return tool.copyWith({.lastRunAt = time, .recentRuns = std::move(runs)});
      },
      true);
}

void Actions::apply(WorkspaceController& controller, const ItToolsActionResult& result) {
  // Stops here for an unknown tool id, so listeners are not notified and nothing is persisted for
  // a state that did not change.
  if (!result.changed) return;
  controller.apply(result.state, ApplyMode::notifyAndPersist);
}
