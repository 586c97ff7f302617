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
  // Moves to the other look over 140 ms; a tile kept across redraws
  // animates, a new tile starts in its look.
  void setSelected(bool selected);
  // 0 = the unselected look, 1 = the selected look; between while animating.
  double lookProgress() const { return lookProgress_; }
  static constexpr int kLookAnimationMs = 140;
  QToolButton* menuButton() const { return menuButton_; }
  // Runs a menu choice as the menu would.
  void chooseMenuAction(WorkspaceMenuAction action);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void applyLook(double progress);

  bool selected_;
  double lookProgress_ = 0;
  class QVariantAnimation* lookAnimation_ = nullptr;
  std::function<void()> onTap_;
  std::function<void(WorkspaceMenuAction)> onMenu_;
  QToolButton* menuButton_;
};
