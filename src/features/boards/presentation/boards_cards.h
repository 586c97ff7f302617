#pragma once

// The task card of the boards page and of the quadrant view, and the small
// pieces around it: the hover preview that shows a card's text after the
// pointer rested on it, the insert marker, and the drop area at the foot
// of a board card. Cards are painted (no style sheet per card): a page may
// hold thousands of them.

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "features/boards/domain/boards_page_rules.h"
#include "features/boards/presentation/boards_drag.h"

class QCheckBox;
class QMenu;
class QMimeData;
class QToolButton;
class ShellContext;
class ShellTimer;

namespace boards_ui {

// Colours of the boards pages.
inline const QColor kAccent{0x2D, 0x68, 0xC4};
inline const QColor kTitleText{0x18, 0x24, 0x30};
inline const QColor kDoneText{0x6B, 0x75, 0x80};
inline const QColor kCardOutline{0xD9, 0xE1, 0xEB};
inline const QColor kDropFill{0xE6, 0xF0, 0xFE};

// A horizontal (or vertical) line, a dot and a second line in the accent.
void paintInsertIndicator(class QPainter& painter, const QRectF& box, Qt::Orientation orientation);
// A rounded label: the text in small bold type in the tone, on the tone at
// 12 %. Returns its width.
qreal paintPill(class QPainter& painter, const QPointF& topLeft, const QString& text, const QColor& tone,
                const QFont& font);
qreal pillWidth(const QString& text, const QFont& font);
// The widget drawn at `width` with the given opacity, for a drag image.
QPixmap dragImage(QWidget* widget, int width, qreal opacity);

}  // namespace boards_ui

// Shows a card's text in a dark box below it once the pointer has rested
// on the card for `delayMs`; leaving cancels the timer and removes the box.
// Timers come from the shell, so tests fire them by hand.
class PassiveHoverPreview : public QObject {
  Q_OBJECT
 public:
  PassiveHoverPreview(ShellContext& shell, QWidget* card, int delayMs = 120);
  ~PassiveHoverPreview() override;
  void setMessage(const QString& message);
  QString message() const { return message_; }
  // The box on screen, if shown.
  QLabel* preview() const { return preview_; }
  bool timerPending() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show();
  void hide();
  void place();

  ShellContext& shell_;
  QPointer<QWidget> card_;
  int delayMs_;
  QString message_;
  std::unique_ptr<ShellTimer> timer_;
  QPointer<QLabel> preview_;
};

class BoardsRouteSession;

// What a task card shows.
struct TaskCardModel {
  QString workspaceId;
  QString boardId;
  TaskItem task;
  bool highlighted = false;
  // Quadrant cards: the position in the section list (the drag carries it).
  std::optional<int> sectionIndex;
  bool narrow = false;   // quadrant titles wrap to 4 lines
  bool compact = false;  // tighter spacing
  QString hoverText;

  bool operator==(const TaskCardModel&) const = default;
};

// A task card: checkbox, bold title (2 lines, or 4 when narrow), the
// priority pill on lane cards, and the "…" task menu. It starts a drag on
// the first movement, takes a tap (highlight on lanes, open in quadrants)
// and is the drop target around itself: a dragged task lands before or
// after it by the vertical middle.
class TaskCardWidget : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { lane, quadrant };

  TaskCardWidget(Kind kind, BoardsRouteSession* session, QWidget* parent = nullptr);
  ~TaskCardWidget() override;

  // Redraws only when something shown changed.
  void setModel(const TaskCardModel& model);
  const TaskCardModel& model() const { return model_; }
  Kind kind() const { return kind_; }

  // Called with the dropped task and the placement; the parent turns it
  // into a position.
  std::function<void(TaskCardWidget* card, const boards_drag::DraggedTask& task, boards_page::TaskDropPlacement)> onDrop;
  // A tap outside the checkbox and the menu button.
  std::function<void(TaskCardWidget* card)> onTap;

  // What a drop at `dragPosition` (card coordinates of the drag image's
  // top-left corner) does; false when the data is no task.
  bool handleDrop(const QMimeData* mime, const QPointF& dragPosition);
  QCheckBox* checkBox() const { return checkBox_; }
  QToolButton* menuButton() const { return menuButton_; }
  // The menu entries "排入日程", "编辑", "删除"; runs one as the menu does.
  QStringList menuLabels() const;
  void chooseMenuEntry(TaskMenuAction action);
  PassiveHoverPreview* hoverPreview() const { return hover_; }
  std::optional<boards_page::TaskDropPlacement> hoverPlacement() const { return hoverPlacement_; }
  bool isPlaceholder() const { return placeholder_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  static constexpr int kPadTop = 4;
  static constexpr int kPadBottom = 4;
  QRectF faceRect() const;
  int titleWidth(int width) const;
  int maxTitleLines() const;
  void placeChildren();
  void startDrag(const QPointF& grabOffset);
  void setPlacement(std::optional<boards_page::TaskDropPlacement> placement);

  Kind kind_;
  QPointer<BoardsRouteSession> session_;
  TaskCardModel model_;
  bool hasModel_ = false;
  QCheckBox* checkBox_;
  QToolButton* menuButton_;
  PassiveHoverPreview* hover_;
  std::optional<QPointF> pressAt_;
  bool placeholder_ = false;
  std::optional<boards_page::TaskDropPlacement> hoverPlacement_;
  QFont titleFont_;
  QFont pillFont_;
  QFont tagFont_;
};

// The drop area at the foot of a board card: a 42-high box while the card
// shows no task, collapsed otherwise; it opens while a task is held over it.
class TaskDropArea : public QWidget {
  Q_OBJECT
 public:
  explicit TaskDropArea(QWidget* parent = nullptr);
  void setEmpty(bool empty);
  bool isEmptyCard() const { return empty_; }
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
  bool empty_ = false;
  bool hovering_ = false;
};
