#pragma once

// One sticky drawn as a card, on the board or enlarged, and the small
// painters of the board: the grip strokes, the clip of the card's body,
// the grid and the empty-board hint. The card holds no state of its own:
// the page owns its title and text editors (they move between the board
// card and the enlarged one) and decides what each signal does.

#include <QLabel>
#include <QLineEdit>
#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QTextEdit>
#include <QWidget>
#include <vector>

#include "features/stickies/domain/sticky_records.h"

class QCheckBox;
class QHBoxLayout;
class QPainter;
class QToolButton;
class QVBoxLayout;

// --- painters ---

// Three parallel strokes from (v, h - 3) to (w - 3, v) for v = 4, 9, 14.
std::vector<QLineF> stickyGripStrokes(const QSizeF& size);
void paintStickyGrip(QPainter& painter, const QSizeF& size);
// The body's clip: square top corners, quadratic curves of `radius` at the
// bottom ones.
QPainterPath stickyEditorClipPath(const QSizeF& size, double radius = 10);
// Vertical lines every `spacing` from x = 0 while not beyond the width,
// then horizontal ones likewise.
std::vector<QLineF> stickyGridLines(const QSizeF& size, double spacing = 40);
void paintStickyGrid(QPainter& painter, const QSizeF& size);
// A card's face: the rounded outline, the header and body fills and the
// line between them (the card and its sketch both draw it).
void paintStickyCardFace(QPainter& painter, const QSizeF& size, bool checked);

// --- the editors the page owns ---

// The title field: one line, no frame, hint "标题".
class StickyTitleEditor : public QLineEdit {
  Q_OBJECT
 public:
  explicit StickyTitleEditor(QWidget* parent = nullptr);
  void setChecked(bool checked);
  // Replaces the text (no change signal), keeping a collapsed caret at its
  // place or at the new end.
  void replaceText(const QString& text);
};

// The body: several lines with a line height of 1.5, hint "临时记一笔...",
// no frame and no scroll bar.
class StickyTextEditor : public QTextEdit {
  Q_OBJECT
 public:
  // Where the text starts inside the editor (its viewport margins).
  static constexpr int kMarginLeft = 12;
  static constexpr int kMarginTop = 10;
  static constexpr int kMarginRight = 12;
  static constexpr int kMarginBottom = 6;
  explicit StickyTextEditor(QWidget* parent = nullptr);
  void setChecked(bool checked);
  void replaceText(const QString& text);
  // The plain text (kept as it changes, so redraws compare it cheaply).
  const QString& text() const { return text_; }

 private:
  void applyLineHeight();
  QString text_;
};

// --- the card ---

// The header: the drag handle of a board card.
class StickyCardHeader : public QWidget {
  Q_OBJECT
 public:
  explicit StickyCardHeader(QWidget* parent = nullptr);
  void setDraggable(bool draggable);

 signals:
  void tapped();
  void dragStarted();
  void dragUpdated(const QPointF& screenDelta);
  void dragEnded();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool draggable_ = true;
  bool pressed_ = false;
  bool dragging_ = false;
  QPointF pressAt_;
  QPointF lastAt_;
};

// The 22 x 22 corner grip of a board card.
class StickyResizeGrip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 22;
  explicit StickyResizeGrip(QWidget* parent = nullptr);

 signals:
  void resizeStarted();
  void resizeUpdated(const QPointF& screenDelta);
  void resizeEnded();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void finish();
  bool active_ = false;
  QPointF lastAt_;
};

class StickyCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRadius = 10;
  static constexpr int kHeaderHeight = 34;

  // `enlarged`: the collapse button, no grip, no drag. `withExpand`: the
  // expand button of a board card.
  StickyCard(bool enlarged, bool withExpand, QWidget* parent = nullptr);

  // Shows the sticky: check box, colours, struck-through texts when checked.
  void setSticky(const StickyNote& note);
  const StickyNote& sticky() const { return sticky_; }
  // Places the page's editors into the header and the body.
  void adoptEditors(StickyTitleEditor* title, StickyTextEditor* text);
  StickyTitleEditor* titleEditor() const { return title_; }
  StickyTextEditor* textEditor() const { return text_; }

  bool isEnlarged() const { return enlarged_; }
  StickyCardHeader* header() const { return header_; }
  StickyResizeGrip* grip() const { return grip_; }
  QCheckBox* checkBox() const { return checkBox_; }
  QToolButton* expandButton() const { return expandButton_; }
  QToolButton* collapseButton() const { return collapseButton_; }
  QToolButton* deleteButton() const { return deleteButton_; }

 signals:
  void tapped();
  void checkedChanged(bool checked);
  void deleteRequested();
  void expandRequested();
  void collapseRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool enlarged_;
  StickyNote sticky_;
  bool shown_ = false;
  StickyCardHeader* header_ = nullptr;
  QHBoxLayout* headerLayout_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  QCheckBox* checkBox_ = nullptr;
  QToolButton* expandButton_ = nullptr;
  QToolButton* collapseButton_ = nullptr;
  QToolButton* deleteButton_ = nullptr;
  StickyResizeGrip* grip_ = nullptr;
  StickyTitleEditor* title_ = nullptr;
  StickyTextEditor* text_ = nullptr;
};

// The hint of an empty board; takes no pointer input.
class StickyEmptyHint : public QLabel {
  Q_OBJECT
 public:
  explicit StickyEmptyHint(QWidget* parent = nullptr);
};
