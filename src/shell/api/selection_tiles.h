#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class QToolButton;

enum class WorkspaceMenuAction { rename, del };
// "编辑" for rename, "删除" for delete.
QString workspaceMenuActionLabel(WorkspaceMenuAction action);

// The boards pane's row per task workspace: a leading drag handle, the
// title above the subtitle, and a "…" menu with "编辑" and "删除".
// Selected: #E8F0FC fill with a #2D68C4 outline; otherwise white with a
// grey border (the look changes over 140 ms).
class WorkspaceSelectionTile : public QFrame {
  Q_OBJECT
 public:
  WorkspaceSelectionTile(const QString& title, const QString& subtitle, bool selected, std::function<void()> onTap,
                         std::function<void(WorkspaceMenuAction)> onMenu, QWidget* dragHandle,
                         QWidget* parent = nullptr);
  bool isSelected() const { return selected_; }
  QToolButton* menuButton() const { return menuButton_; }
  // Runs a menu choice as the menu would.
  void chooseMenuAction(WorkspaceMenuAction action);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool selected_;
  std::function<void()> onTap_;
  std::function<void(WorkspaceMenuAction)> onMenu_;
  QToolButton* menuButton_;
};
