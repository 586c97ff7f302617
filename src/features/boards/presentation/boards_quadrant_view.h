#pragma once

// The quadrant view of the boards page: the tasks of the covered
// workspaces in four sections by importance and urgency, side by side in
// one vertically scrolling row. Cards are dragged within and between
// sections; a drop reorders the task's own workspace (display positions are
// turned into positions among that workspace's entries first).

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <vector>

#include "features/boards/domain/boards_page_rules.h"
#include "features/boards/presentation/boards_cards.h"
#include "features/boards/presentation/boards_route_session.h"

class QLabel;
class QToolButton;
class QVBoxLayout;
class StatusPill;

// The end area of a section with cards, or the area of an empty section.
class QuadrantDropArea : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { end, empty };
  QuadrantDropArea(Kind kind, QWidget* parent);
  Kind kind() const { return kind_; }
  bool isHovering() const { return hovering_; }
  QString text() const;
  std::function<void(const boards_drag::DraggedTask& task)> onDrop;
  bool handleDrop(const QMimeData* mime);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void setHovering(bool hovering);
  Kind kind_;
  bool hovering_ = false;
};

class BoardsQuadrantView;

class QuadrantSectionCard : public QWidget {
  Q_OBJECT
 public:
  QuadrantSectionCard(BoardsRouteSession* session, const boards_page::QuadrantSection& section,
                      BoardsQuadrantView* view, QWidget* parent);
  void sync(std::vector<boards_page::QuadrantTaskEntry> entries, const boards_page::QuadrantLayout& layout,
            const std::optional<QString>& highlightedTaskId);
  const boards_page::QuadrantSection& section() const { return section_; }
  const std::vector<boards_page::QuadrantTaskEntry>& entries() const { return entries_; }
  // The cards made so far: those in and near the view, in order.
  std::vector<TaskCardWidget*> cards() const { return column_->cards(); }
  TaskCardColumn* taskColumn() const { return column_; }
  QLabel* titleLabel() const { return title_; }
  QToolButton* addButton() const { return add_; }
  StatusPill* pill() const { return pill_; }
  QuadrantDropArea* endArea() const { return end_; }
  QuadrantDropArea* emptyArea() const { return empty_; }
  // A drop at display position `position` of this section.
  void dropAt(const boards_drag::DraggedTask& task, int position);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<BoardsRouteSession> session_;
  boards_page::QuadrantSection section_;
  BoardsQuadrantView* view_;
  std::vector<boards_page::QuadrantTaskEntry> entries_;
  QLabel* title_;
  QToolButton* add_;
  StatusPill* pill_ = nullptr;
  TaskCardColumn* column_;
  QuadrantDropArea* end_;
  QuadrantDropArea* empty_;
  int pillCount_ = -1;
};

class BoardsQuadrantView : public QScrollArea {
  Q_OBJECT
 public:
  BoardsQuadrantView(BoardsRouteSession* session, QWidget* parent);
  // `covered`: the workspaces whose tasks show; `current`: the page's
  // workspace (the add buttons create there).
  void sync(const std::vector<TaskWorkspace>& covered, const TaskWorkspace& current, const BoardsPageState& page);
  const std::vector<QuadrantSectionCard*>& sections() const { return sections_; }
  QuadrantSectionCard* section(const QString& quadrantId) const;
  boards_page::QuadrantLayout layoutMetrics() const { return layout_; }
  // Where a dragged task stands now: its section and display position.
  std::optional<std::pair<QuadrantSectionCard*, int>> locate(const QString& workspaceId, const QString& taskId) const;
  const TaskWorkspace& currentWorkspace() const { return current_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyWidths();
  QPointer<BoardsRouteSession> session_;
  QWidget* row_;
  std::vector<QuadrantSectionCard*> sections_;
  std::vector<TaskWorkspace> covered_;
  TaskWorkspace current_;
  BoardsPageState page_;
  boards_page::QuadrantLayout layout_;
};
