#pragma once

// The navigator's middle pane: the spaces with their statistics, the
// current one highlighted; a row is chosen by a click and moved by
// dragging its handle; a menu edits or deletes it. The header holds the
// HTML export and the new-space button.

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "shell/api/module_registry.h"
#include "features/navigation/domain/nav_records.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class NavigatorRouteSession;
class NavigatorPane;

// The handle of a row: dragging starts the moment it is pressed.
class NavSpaceDragHandle : public QWidget {
  Q_OBJECT
 public:
  NavSpaceDragHandle(NavigatorPane* pane, int index, bool selected, QWidget* parent);
  QSize sizeHint() const override { return {22, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  NavigatorPane* pane_;
  int index_;
  bool selected_;
};

class NavSpaceSelectionTile : public QFrame {
  Q_OBJECT
 public:
  NavSpaceSelectionTile(NavigatorPane* pane, const NavSpace& space, int index, const QString& stats, bool selected,
                        QWidget* parent);
  const NavSpace& space() const { return space_; }
  bool isSelected() const { return selected_; }
  QLabel* statsLabel() const { return stats_; }
  QToolButton* menuButton() const { return menu_; }
  NavSpaceDragHandle* handle() const { return handle_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  NavigatorPane* pane_;
  NavSpace space_;
  bool selected_;
  QLabel* stats_;
  QToolButton* menu_;
  NavSpaceDragHandle* handle_;
};

class NavigatorPane : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  NavigatorPane(NavigatorRouteSession* session, QWidget* parent);
  void syncWithState(const WorkspaceState& state) override;

  QToolButton* exportButton() const { return export_; }
  QPushButton* newSpaceButton() const { return newSpace_; }
  QLabel* countLabel() const { return count_; }
  std::vector<NavSpaceSelectionTile*> rows() const { return rows_; }

  // --- row gestures ---
  void select(const QString& spaceId);
  void openMenu(NavSpaceSelectionTile* row);
  void beginDrag(int index);
  void dragTo(const QPoint& globalPos);
  void finishDrag(const QPoint& globalPos);
  // Where a drop at this point lands: positions before the dragged row is
  // taken out, 0 to the number of rows.
  int dropPositionAt(const QPoint& globalPos) const;

 private:
  void rebuild(const WorkspaceState& state);

  NavigatorRouteSession* session_;
  QToolButton* export_;
  QPushButton* newSpace_;
  QLabel* count_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  QWidget* dropMarker_;
  std::vector<NavSpaceSelectionTile*> rows_;
  std::optional<int> dragging_;
  struct Inputs {
    const void* spaces = nullptr;
    const void* categories = nullptr;
    QString activeSpaceId;
    bool operator==(const Inputs&) const = default;
  };
  std::optional<Inputs> lastInputs_;
};
