#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "shell/api/module_registry.h"
#include "workspace/workspace_state.h"

struct QuickCreateTile {
  QString icon;
  QString title;
  QString subtitle;
};

// The tiles of the registry's modules in their order, their subtitles
// taken from `state`.
std::vector<QuickCreateTile> quickCreateTiles(const ModuleRegistry& registry, const WorkspaceState& state);

// The sheet: title, a grey line and the tiles in wrapping rows. It closes
// when a tile is tapped (`chosen` then gives its index) or when dismissed.
class QuickCreateSheet : public QDialog {
  Q_OBJECT
 public:
  QuickCreateSheet(const std::vector<QuickCreateTile>& tiles, QWidget* parent = nullptr);
  // The index of the tapped tile.
  std::optional<int> chosen() const { return chosen_; }

 private:
  std::optional<int> chosen_;
};
