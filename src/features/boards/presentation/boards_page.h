#pragma once

// The boards route's page: the current workspace's name and description,
// the toolbar (view switch, completed and scope toggles, "新建看板",
// "新建任务"), and below a divider the empty-workspace card, the quadrant
// view or the lanes of board cards. Widgets are kept by id across redraws:
// a redraw updates what changed and builds only what is new.

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "features/boards/domain/boards_page_rules.h"
#include "features/boards/presentation/boards_cards.h"
#include "features/boards/presentation/boards_route_session.h"
#include "shell/api/module_registry.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class BoardsQuadrantView;
class BoardsRouteSession;
class BoardLanesView;

class BoardsPage : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  BoardsPage(BoardsRouteSession* session, QWidget* parent);
  void syncWithState(const WorkspaceState& state) override;

  QLabel* titleLabel() const { return title_; }
  QLabel* descriptionLabel() const { return description_; }
  QPushButton* boardsViewButton() const { return boardsView_; }
  QPushButton* quadrantViewButton() const { return quadrantView_; }
  QPushButton* completedToggle() const { return completedToggle_; }
  QPushButton* scopeToggle() const { return scopeToggle_; }
  QPushButton* createBoardButton() const { return createBoard_; }
  QPushButton* createTaskButton() const { return createTask_; }
  // Which body shows: "empty", "noWorkspace", "quadrant" or "lanes".
  QString bodyKind() const;
  QWidget* emptyWorkspaceCard() const { return emptyCard_; }
  QWidget* noWorkspaceCard() const { return noWorkspaceCard_; }
  BoardLanesView* lanes() const { return lanes_; }
  // Made the first time the quadrant view shows.
  BoardsQuadrantView* quadrants() const { return quadrants_; }

 private:
  QWidget* buildEmptyCard(const QString& title, const QString& hint, const QString& button,
                          std::function<void(QWidget*)> action);

  QPointer<BoardsRouteSession> session_;
  QLabel* title_ = nullptr;
  QLabel* description_ = nullptr;
  QPushButton* boardsView_ = nullptr;
  QPushButton* quadrantView_ = nullptr;
  QPushButton* completedToggle_ = nullptr;
  QPushButton* scopeToggle_ = nullptr;
  QPushButton* createBoard_ = nullptr;
  QPushButton* createTask_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QWidget* emptyCard_ = nullptr;
  QWidget* noWorkspaceCard_ = nullptr;
  BoardLanesView* lanes_ = nullptr;
  BoardsQuadrantView* quadrants_ = nullptr;
};

class BoardCardWidget;

// What a board card shows. The board is the state's own (shared with the
// state's workspace list, not copied); two models are equal when they show
// the same.
struct BoardCardModel {
  QString workspaceId;
  std::shared_ptr<const TaskBoard> board;
  bool active = false;
  bool showCompletedTasks = true;
  std::optional<QString> highlightedTaskId;
  bool operator==(const BoardCardModel& other) const {
    return workspaceId == other.workspaceId && active == other.active &&
           showCompletedTasks == other.showCompletedTasks && highlightedTaskId == other.highlightedTaskId &&
           (board == other.board || (board && other.board && *board == *other.board));
  }
};

// One board card in its lane, with the drop target around it: a board held
// over it lands before, after, or in a new lane left or right of its lane.
// The card itself is made once the slot lies in or near what the lanes
// show: until then the slot keeps the card's model and stands at the
// height the card will have (a workspace of many long boards makes the
// cards of the lanes in view only).
class BoardCardSlot : public QWidget {
  Q_OBJECT
 public:
  BoardCardSlot(BoardsRouteSession* session, BoardLanesView* lanes, QWidget* parent);
  // The card, made now if it was not made yet.
  BoardCardWidget* card() const;
  bool cardMade() const { return card_ != nullptr; }
  void setModel(BoardCardModel model);
  // Makes the card when the slot is shown in or near the lanes' view.
  void reveal();
  // Lane and position of the card (set by the lane).
  int laneIndex = 0;
  int position = 0;
  QString workspaceId;
  // `dragPosition` in card coordinates; false when the data is no board.
  bool handleDrop(const QMimeData* mime, const QPointF& dragPosition);
  std::optional<boards_page::BoardDropPlacement> hoverPlacement() const { return placement_; }

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void makeCard();
  static QMargins placementMargins(std::optional<boards_page::BoardDropPlacement> placement);
  void setPlacement(std::optional<boards_page::BoardDropPlacement> placement);
  QPointer<BoardsRouteSession> session_;
  QPointer<BoardLanesView> lanes_;
  BoardCardWidget* card_ = nullptr;
  // The model while the card is not made.
  std::optional<BoardCardModel> model_;
  // Heights of the card not made, by width.
  mutable QHash<int, int> heights_;
  std::optional<boards_page::BoardDropPlacement> placement_;
};

// A board card: name and meta line, the add and menu buttons, the focus,
// the shown task cards, the hidden-completed hint and the task drop area.
class BoardCardWidget : public QWidget {
  Q_OBJECT
 public:
  BoardCardWidget(BoardsRouteSession* session, QWidget* parent);
  void setModel(BoardCardModel model);
  // The height this card would have at `width` showing `model`, its task
  // column counted at `columnHeight(column width)`: the texts are set and
  // laid out, no task card or row is made. For a hidden card kept for
  // measuring only (its shown model is not kept).
  int measureHeight(const BoardCardModel& model, int width, const std::function<int(int)>& columnHeight);
  const BoardCardModel& model() const { return model_; }

  QLabel* nameLabel() const { return name_; }
  QLabel* metaLabel() const { return meta_; }
  QLabel* focusLabel() const { return focus_; }
  QLabel* hiddenHint() const { return hidden_; }
  QToolButton* addButton() const { return add_; }
  QToolButton* menuButton() const { return menu_; }
  TaskDropArea* dropArea() const { return dropArea_; }
  // The task cards made so far: those in and near the view, in order.
  std::vector<TaskCardWidget*> taskCards() const;
  TaskCardColumn* taskColumn() const { return tasks_; }
  // The board menu's entries: "重命名", "清空已完成" (with completed
  // tasks), "删除"; runs one as the menu does.
  QStringList menuLabels() const;
  void chooseMenuEntry(BoardMenuAction action);
  void setDragPlaceholder(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void dropTaskAt(const boards_drag::DraggedTask& task, int shownPosition);
  void startDrag(const QPointF& grabOffset);
  // The texts, looks and visibilities of `model` with `shown` task rows
  // and `hidden` completed tasks left out.
  void showTexts(const BoardCardModel& model, int shown, int hidden);

  QPointer<BoardsRouteSession> session_;
  BoardCardModel model_;
  bool hasModel_ = false;
  QLabel* name_;
  QLabel* meta_;
  QLabel* focus_;
  QLabel* hidden_;
  boards_ui::SquareButton* add_;
  boards_ui::SquareButton* menu_;
  TaskCardColumn* tasks_;
  TaskDropArea* dropArea_;
  std::optional<QPointF> pressAt_;
};

// An occupied lane: its board cards top to bottom, and the drop target of
// the free space around them (a board lands at the insert index).
class BoardLaneWidget : public QWidget {
  Q_OBJECT
 public:
  BoardLaneWidget(BoardsRouteSession* session, QWidget* parent);
  int laneIndex = 0;
  QString workspaceId;
  void setSlots(const std::vector<BoardCardSlot*>& cards);
  const std::vector<BoardCardSlot*>& cardSlots() const { return slots_; }
  void setLeastHeight(int height);
  QSize sizeHint() const override;
  // `dragPosition` in lane coordinates.
  bool handleDrop(const QMimeData* mime, const QPointF& dragPosition);
  std::optional<int> insertIndex() const { return insertIndex_; }

 protected:
  void moveEvent(QMoveEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  int computeInsertIndex(const QPointF& dragPosition) const;
  void setInsertIndex(std::optional<int> index);
  QPointer<BoardsRouteSession> session_;
  QVBoxLayout* layout_;
  std::vector<BoardCardSlot*> slots_;
  std::optional<int> insertIndex_;
};

// An empty lane: invisible until a board is held over it; a drop opens a
// new lane there.
class EmptyBoardLaneWidget : public QWidget {
  Q_OBJECT
 public:
  EmptyBoardLaneWidget(BoardsRouteSession* session, QWidget* parent);
  int laneIndex = 0;
  QString workspaceId;
  bool handleDrop(const QMimeData* mime);
  bool isHovering() const { return hovering_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QPointer<BoardsRouteSession> session_;
  bool hovering_ = false;
};

// The lanes body: one scroll area (both directions, as needed) around a
// row of lanes sized by the lane geometry.
class BoardLanesView : public QScrollArea {
  Q_OBJECT
 public:
  BoardLanesView(BoardsRouteSession* session, QWidget* parent);
  void sync(const TaskWorkspace& workspace, const WorkspaceState& state, const BoardsPageState& page);
  const std::vector<BoardLaneWidget*>& occupiedLanes() const { return lanes_; }
  const std::vector<EmptyBoardLaneWidget*>& emptyLanes() const { return emptyLanes_; }
  // The card of a board (the first when a lane lists it twice).
  BoardCardWidget* cardOf(const QString& boardId) const;
  BoardCardSlot* slotOf(const QString& boardId) const;
  boards_page::LaneGeometry geometry() const { return geometry_; }
  // The height of the card of `model` at `width`, without making it (for
  // the slots whose card is not made yet).
  int cardHeight(const BoardCardModel& model, int width);
  // Makes the cards of the slots in or near the view.
  void revealCards();
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Keyboard focus moves through every card: the cards not made yet are
  // made before it moves on.
  bool focusNextPrevChild(bool next) override;

 private:
  void applyGeometry();
  void makeCardsInView();

  QPointer<BoardsRouteSession> session_;
  QWidget* row_;
  std::vector<BoardLaneWidget*> lanes_;
  std::vector<EmptyBoardLaneWidget*> emptyLanes_;
  QHash<QString, BoardCardSlot*> cards_;
  // A hidden card that measures the cards not made yet, and the task
  // heights of their columns.
  BoardCardWidget* stamp_ = nullptr;
  std::shared_ptr<TaskCardMeasure> measure_;
  int resolvedLanes_ = 0;
  boards_page::LaneGeometry geometry_;
};
