#pragma once

// The boards route's middle pane: the task workspaces as rows that select,
// rename and delete them, reorder by their drag handle, and take boards
// dropped on them from another workspace.

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "shell/api/module_registry.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QMimeData;
class QScrollArea;
class BoardsRouteSession;
class WorkspaceSelectionTile;
class WorkspaceRowList;

// One row: the tile, wrapped in the board drop target of its workspace.
class WorkspaceRowWidget : public QWidget {
  Q_OBJECT
 public:
  WorkspaceRowWidget(BoardsRouteSession* session, QWidget* parent);
  // Rebuilds the tile only when what it shows changed.
  void showWorkspace(const TaskWorkspace& workspace, int index, bool selected);
  QString workspaceId() const { return workspaceId_; }
  int index() const { return index_; }
  WorkspaceSelectionTile* tile() const { return tile_; }
  QWidget* dragHandle() const { return handle_; }
  bool isHovering() const { return hovering_; }
  // A board of another workspace moves here; false when refused.
  bool handleDrop(const QMimeData* mime);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool accepts(const QMimeData* mime) const;
  void setHovering(bool hovering);
  QPointer<BoardsRouteSession> session_;
  // What the tile shows; the workspace itself is looked up when its menu
  // is used (a copy would hold every board and task).
  QString workspaceId_;
  QString name_;
  std::size_t boardCount_ = 0;
  int index_ = 0;
  bool selected_ = false;
  bool built_ = false;
  bool hovering_ = false;
  WorkspaceSelectionTile* tile_ = nullptr;
  QWidget* handle_ = nullptr;
};

class BoardsWorkspacePane : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  BoardsWorkspacePane(BoardsRouteSession* session, QWidget* parent);
  void syncWithState(const WorkspaceState& state) override;
  QLabel* countLabel() const { return count_; }
  QPushButton* createButton() const { return create_; }
  std::vector<WorkspaceRowWidget*> rows() const { return order_; }
  WorkspaceRowList* list() const { return list_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<BoardsRouteSession> session_;
  QLabel* count_;
  QPushButton* create_;
  QScrollArea* scroll_;
  WorkspaceRowList* list_;
  QHash<QString, WorkspaceRowWidget*> rows_;
  std::vector<WorkspaceRowWidget*> order_;
};

// The rows, and the drop target of a row dragged by its handle.
class WorkspaceRowList : public QWidget {
  Q_OBJECT
 public:
  WorkspaceRowList(BoardsRouteSession* session, QWidget* parent);
  void setRows(const std::vector<WorkspaceRowWidget*>& rows);
  // A row dropped with the top of its image at `position` (list
  // coordinates); the new index counts rows before the removal.
  bool handleDrop(const QMimeData* mime, const QPointF& position);
  std::optional<int> insertIndex() const { return insert_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  int indexAt(const QPointF& position) const;
  QPointer<BoardsRouteSession> session_;
  QVBoxLayout* layout_;
  std::vector<WorkspaceRowWidget*> rows_;
  std::optional<int> insert_;
};
