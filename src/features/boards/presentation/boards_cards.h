#pragma once

// The task card of the boards page and of the quadrant view, and the small
// pieces around it: the hover preview that shows a card's text after the
// pointer rested on it, the insert marker, and the drop area at the foot
// of a board card. Cards are painted (no style sheet per card), and a
// column of them makes card widgets only where the scroll area shows it: a
// page may list thousands of tasks.

#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "features/boards/domain/boards_page_rules.h"
#include "features/boards/presentation/boards_drag.h"

class QAbstractScrollArea;
class QCheckBox;
class QStyleOptionButton;
class QMenu;
class QMimeData;
class ShellContext;
class ShellTimer;

namespace boards_ui {

// Colours of the boards pages.
inline const QColor kAccent{0x2D, 0x68, 0xC4};
inline const QColor kTitleText{0x18, 0x24, 0x30};
inline const QColor kDoneText{0x6B, 0x75, 0x80};
inline const QColor kCardOutline{0xD9, 0xE1, 0xEB};
inline const QColor kDropFill{0xE6, 0xF0, 0xFE};
// A task card's room above and below its face (the drop marker, the shadow).
inline constexpr int kTaskCardPadTop = 4;
inline constexpr int kTaskCardPadBottom = 4;

// A horizontal (or vertical) line, a dot and a second line in the accent.
void paintInsertIndicator(class QPainter& painter, const QRectF& box, Qt::Orientation orientation);
// A rounded label: the text in small bold type in the tone, on the tone at
// 12 %. Returns its width.
qreal paintPill(class QPainter& painter, const QPointF& topLeft, const QString& text, const QColor& tone,
                const QFont& font);
qreal pillWidth(const QString& text, const QFont& font);
// The face of a card: a soft shadow 1.5 lower and a rounded face in
// `fill` outlined in `outline`, inset from the card's rectangle.
struct CardFace {
  QColor fill;
  QColor outline;
  int shadowAlpha = 14;
  qreal radius = 8;
  qreal insetTop = 0;     // beyond the half pixel that aligns the outline
  qreal insetBottom = 0;  // to the pixels
  // The face's rectangle in a card of `size`.
  QRectF rectIn(const QSize& size) const;
};
// A task card's face (its shadow fainter on a placeholder).
CardFace taskCardFace(const QColor& fill, const QColor& outline, bool placeholder);
// A board card's face, outlined in the accent while it is the active board.
CardFace boardCardFace(bool active);
void paintCardFace(class QPainter& painter, const QSize& size, const CardFace& face);
// The same face from a small image kept per look: its corners as drawn,
// its straight edges and middle stretched, since they are the same all
// along. Antialiased rounded outlines are slow to draw and a page shows
// many cards. Drawn directly at sizes below the image's and at fractional
// pixel ratios.
void paintKeptCardFace(class QPainter& painter, const QSize& size, const CardFace& face);
// The widget drawn at `width` with the given opacity, for a drag image.
QPixmap dragImage(QWidget* widget, int width, qreal opacity);

// A small rounded square button (the "+" and "…" of the cards) painted in
// its own colours: no style sheet per button.
class SquareButton : public QToolButton {
  Q_OBJECT
 public:
  explicit SquareButton(QWidget* parent = nullptr);
  // The fill (transparent for none), the fill under the pointer (invalid:
  // the same), the text colour (invalid: the palette's) and its weight.
  void setLook(const QColor& fill, const QColor& hoverFill, const QColor& text, bool bold);
  QColor fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QColor fill_{Qt::transparent};
  QColor hoverFill_;
  QColor text_;
  bool bold_ = false;
};

}  // namespace boards_ui

// Shows a card's text in a dark box below it once the pointer has rested
// on the card for `delayMs`; leaving cancels the timer and removes the box.
// Over the parts `keepAway` names (the card's own buttons, which have
// tooltips of their own) there is no box: moving onto one removes it, and
// moving off it waits again. Timers come from the shell, so tests fire them
// by hand.
class PassiveHoverPreview : public QObject {
  Q_OBJECT
 public:
  PassiveHoverPreview(ShellContext& shell, QWidget* card, int delayMs = 120);
  ~PassiveHoverPreview() override;
  void setMessage(const QString& message);
  // True where (card coordinates) the box keeps away.
  std::function<bool(const QPoint&)> keepAway;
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
  // The pointer moved to `at` on the card: wait for rest there, or keep away.
  void pointerAt(const QPoint& at);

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

// The fonts of a task card, from the font it inherits.
struct TaskCardFonts {
  explicit TaskCardFonts(const QFont& base);
  QFont title;
  QFont pill;
  QFont tag;
};

// A task card: checkbox, bold title (2 lines, or 4 when narrow), the
// priority pill on lane cards, and the "…" task menu, all drawn by the card. It starts a drag on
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
  // Where the checkbox and the "…" menu button are drawn (card
  // coordinates): a click there ticks the task or opens the task menu.
  QRect checkBoxRect() const;
  QRect menuButtonRect() const;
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
  // The usual width of a card of `kind` (lane 264, quadrant 220).
  static int usualWidth(Kind kind) { return kind == Kind::lane ? 264 : 220; }
  // The height of a card of `kind` showing `model` at `width`.
  static int heightFor(Kind kind, const TaskCardModel& model, int width, const TaskCardFonts& fonts);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  enum class Part { checkBox, menu, body };
  static constexpr int kPadTop = boards_ui::kTaskCardPadTop;
  static constexpr int kPadBottom = boards_ui::kTaskCardPadBottom;
  friend class TaskCardMeasure;
  QRectF faceRect() const;
  // The width left for the title; `pillWidth` is the width of the card's
  // pill (lane cards).
  static int titleWidth(Kind kind, const TaskCardModel& model, int width, qreal pillWidth);
  static int maxTitleLines(Kind kind, const TaskCardModel& model);
  // The height for `titleLines` lines of `task`'s title on a card shaped
  // as `shape` (its compact flag), with the title font's line spacing and
  // the tag font's height.
  static int heightForLines(Kind kind, const TaskCardModel& shape, const TaskItem& task, int titleLines,
                            int lineSpacing, int tagHeight);
  std::optional<Part> partAt(const QPoint& pos) const;
  // The hidden checkbox whose looks the card draws (its column's).
  QCheckBox* checkBoxLook() const;
  void paintButtons(QPainter& painter) const;
  void openMenu();
  void startDrag(const QPointF& grabOffset);
  void setPlacement(std::optional<boards_page::TaskDropPlacement> placement);

  Kind kind_;
  QPointer<BoardsRouteSession> session_;
  TaskCardModel model_;
  bool hasModel_ = false;
  mutable QCheckBox* ownLook_ = nullptr;
  PassiveHoverPreview* hover_ = nullptr;
  std::optional<QPointF> pressAt_;
  std::optional<Part> pressedPart_;
  bool pressInside_ = false;
  bool placeholder_ = false;
  std::optional<boards_page::TaskDropPlacement> hoverPlacement_;
  TaskCardFonts fonts_;
};

// Card heights for many cards of one kind: what does not depend on the
// width (the title's natural width, the pill's width) is worked out once
// per card (`facts`) and kept by the column, so a new
// width costs arithmetic; a title is laid out into lines only where it may
// not fit on one.
class TaskCardMeasure {
 public:
  struct Facts {
    qreal pill = 0;
    // The title's natural width, or an upper bound of it (`bound`) taken
    // from its characters' advances: enough to tell that it fits where
    // there is room to spare; closer to the edge the exact width is taken.
    qreal natural = 0;
    bool bound = false;
  };
  TaskCardMeasure(TaskCardWidget::Kind kind, const QFont& base);
  Facts facts(const TaskCardModel& model);
  int height(const TaskCardModel& model, Facts& facts, int width);
  // The same for `task` on a card shaped as `shape` (its narrow and compact
  // flags; its own task is not read): no card model is made per task.
  Facts facts(const TaskItem& task);
  int height(const TaskItem& task, const TaskCardModel& shape, Facts& facts, int width);

  // An upper bound of the width `metrics` shapes `text` to, from the
  // advances of its characters (kept per character), for text whose
  // characters shape one by one: no marks, surrogates, controls or
  // formatting characters, and only scripts that join no glyphs. None
  // otherwise.
  static std::optional<qreal> boundWidth(const QString& text, const QFontMetricsF& metrics,
                                         QHash<char16_t, qreal>& advances);

 private:
  qreal naturalWidth(const QString& title);

  TaskCardWidget::Kind kind_;
  TaskCardFonts fonts_;
  QFontMetricsF titleMetrics_;
  int lineSpacing_;
  int tagHeight_;
  QHash<QString, qreal> pillWidths_;
  QHash<QString, qreal> titleWidths_;
  QHash<char16_t, qreal> advances_;
  // Laid-out line counts by title and (width, line limit).
  QHash<std::pair<QString, int>, int> titleLines_;
};

// The task cards of a board card or of a quadrant section, top to bottom
// `gap` apart. Every card has its height and place, but a card widget is
// made only while its place lies in or near what the surrounding scroll
// area shows (made as it scrolls into view, dropped once far out of it);
// the places without one are drawn from a hidden card of the same kind,
// so a grab of the column shows every card. While a drag runs no card is
// dropped (one of them may be its source).
class TaskCardColumn : public QWidget {
  Q_OBJECT
 public:
  struct Row {
    QString key;  // unique in the column
    TaskCardModel model;
  };
  TaskCardColumn(TaskCardWidget::Kind kind, int gap, BoardsRouteSession* session, QWidget* parent);

  // The rows in order: made cards are kept by key and updated.
  void setRows(std::vector<Row> rows);
  int rowCount() const { return static_cast<int>(rows_.size()); }
  // The space between two rows.
  int gap() const { return gap_; }
  const TaskCardModel& rowModel(int row) const { return rows_.at(static_cast<std::size_t>(row)).model; }
  // The made cards, in row order.
  std::vector<TaskCardWidget*> cards() const;
  // The row of a made card.
  std::optional<int> rowOf(const TaskCardWidget* card) const;
  // The top of a row and its height at the current width.
  QRect rowRect(int row) const;

  // Gives every made card its handlers.
  std::function<void(TaskCardWidget* card)> onCardMade;
  // A task dropped on a made card: the row it lands at (before or after
  // that card's row, by the drop's placement).
  std::function<void(const boards_drag::DraggedTask& task, int row)> onDropAt;
  // The hover text of a row, asked when its card is made or updated.
  std::function<QString(int row)> hoverText;

  // Makes the cards in and near the view, drops the far ones.
  void reveal();
  // A hidden checkbox the cards draw theirs like.
  QCheckBox* checkBoxLook();
  // The checkbox of `option` (its state and size; drawn at the origin) as
  // the hidden checkbox draws it, kept per state and size: the style
  // sheet's style is slow to draw, and every card shows one.
  QPixmap checkBoxImage(const QStyleOptionButton& option, qreal devicePixelRatio);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Heights and tops of every row at `width` (cached per width).
  void measure(int width) const;
  int rowHeight(std::size_t row, int width) const;
  // The height of all rows at `width`.
  int heightAt(int width) const;
  TaskCardModel shownModel(int row) const;
  void watchScrollArea();
  // The rows [first, last) within `margin` of the view, and within an
  // area of the column.
  std::pair<int, int> rowsInView(int margin) const;
  std::pair<int, int> rowsIn(const QRect& area) const;

  TaskCardWidget::Kind kind_;
  int gap_;
  QPointer<BoardsRouteSession> session_;
  std::vector<Row> rows_;
  QHash<QString, TaskCardWidget*> made_;
  QPointer<QAbstractScrollArea> scrollArea_;
  TaskCardWidget* stamp_ = nullptr;
  QCheckBox* checkBoxLook_ = nullptr;
  QHash<QString, QPixmap> checkBoxImages_;
  // The session's shared measure, or the column's own without a session.
  std::shared_ptr<TaskCardMeasure> measure_;
  // Per row, what its height needs beside the width (made on the first
  // measure after the rows changed).
  mutable std::vector<TaskCardMeasure::Facts> facts_;
  mutable int measuredWidth_ = -1;
  mutable std::vector<int> tops_;
  mutable std::vector<int> heights_;
  mutable int total_ = 0;
  mutable QHash<int, int> otherTotals_;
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
