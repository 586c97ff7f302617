#pragma once

// The built-in sample workspace: the state of every new controller before
// it loads, the fallback of every module read, and what is written when no
// valid data root is configured. Fixed lists are shared constants; the
// event list, the canvas list, the open-folder set and the storage profile
// are built at each call. Event dates count calendar days from the local
// date of `Clock::current()`.

#include <memory>

#include "workspace/workspace_state.h"

class WorkspaceSeed {
 public:
  static WorkspaceState build();
  static StickyViewport buildDefaultStickyViewport();
  static std::shared_ptr<const ITToolCategoryList> buildDefaultITToolCategories();
};
