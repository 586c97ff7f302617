#pragma once

#include <QString>

#include "workspace/workspace_state.h"

// The constant texts and icon of one route. The rail uses `label` and
// `icon`; the header uses `eyebrow`, `title` and `description` (only the
// settings entry fills them). `icon` is a glyph drawn in the icon font.
struct RouteMeta {
  QString eyebrow;
  QString title;
  QString label;
  QString description;
  QString icon;
};

const RouteMeta& routeMetaFor(WorkspaceRoute route);
