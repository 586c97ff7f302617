#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "workspace/workspace_state.h"

// What the quick-create sheet works on, resolved when it opens.
struct QuickCreateContext {
  std::optional<TaskWorkspace> workspace;        // active, else the first
  std::optional<CanvasWorkspace> canvasWorkspace;  // active, else the first
  QString noteFolderId;                          // active folder or the notes root id
  std::optional<QString> folderParentId;         // none for the notes root
  std::optional<NavSpace> navSpace;              // active, else the first
};

QuickCreateContext resolveQuickCreateContext(const WorkspaceState& state);

enum class QuickCreateKind { task, board, note, folder, event, canvas, navItem };

struct QuickCreateTile {
  QuickCreateKind kind;
  QString icon;
  QString title;
  QString subtitle;
};

// The seven tiles in order. `folderPathLabel` names a note folder.
std::vector<QuickCreateTile> quickCreateTiles(const QuickCreateContext& context,
                                              const std::function<QString(const QString& folderId)>& folderPathLabel);

// The sheet: title, a grey line and the tiles in wrapping rows. It closes
// when a tile is tapped (`chosen` then names it) or when dismissed.
class QuickCreateSheet : public QDialog {
  Q_OBJECT
 public:
  QuickCreateSheet(const std::vector<QuickCreateTile>& tiles, QWidget* parent = nullptr);
  std::optional<QuickCreateKind> chosen() const { return chosen_; }

 private:
  std::optional<QuickCreateKind> chosen_;
};
