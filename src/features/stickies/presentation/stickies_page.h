#pragma once

// The stickies route's page: a toolbar above a zoomable board on which the
// stickies lie as cards on a 3600 x 2400 scene with a 40-unit grid. The
// board is a graphics view whose root item carries the board transform
// (scale and offsets); cards are proxies of StickyCard widgets. Cards and
// editors are kept per sticky id across redraws, so caret, selection and
// input-method composition survive them. The rules live in
// StickiesPageContentState; finished changes leave through its callbacks.

#include <QFrame>
#include <QGraphicsView>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "features/stickies/presentation/sticky_card.h"
#include "features/stickies/presentation/sticky_sketch.h"
#include "features/stickies/presentation/stickies_board_state.h"
#include "shell/api/module_registry.h"

class QGraphicsItem;
class QGraphicsProxyWidget;
class QGraphicsScene;
class QLabel;
class QPushButton;
class QToolButton;

// 新建, 清空, 缩小, 放大, 100%, 居中 and the count of stickies.
class StickyToolbar : public QWidget {
  Q_OBJECT
 public:
  explicit StickyToolbar(QWidget* parent = nullptr);
  // The count; "清空" is enabled only above 0.
  void setCount(int count);
  QPushButton* createButton() const { return create_; }
  QPushButton* clearButton() const { return clear_; }
  QToolButton* zoomOutButton() const { return zoomOut_; }
  QToolButton* zoomInButton() const { return zoomIn_; }
  QPushButton* resetButton() const { return reset_; }
  QPushButton* centerButton() const { return center_; }
  QLabel* countLabel() const { return count_; }

 private:
  QPushButton* create_;
  QPushButton* clear_;
  QToolButton* zoomOut_;
  QToolButton* zoomIn_;
  QPushButton* reset_;
  QPushButton* center_;
  QLabel* count_;
};

// The zoom view: scene coordinates are the view's pixels, the board lies
// under a root item that carries the board transform.
class StickyBoardView : public QGraphicsView {
  Q_OBJECT
 public:
  StickyBoardView(StickiesPageContentState& state, QWidget* parent = nullptr);
  QGraphicsItem* root() const { return root_; }
  // Shows the rules' current transform.
  void applyTransform();
  // The sticky id of the card (full or drawn) under a view point, if any.
  std::optional<QString> cardAt(const QPoint& viewPoint) const;
  // The sticky id under a view point when a drawn card shows it there.
  std::optional<QString> sketchAt(const QPoint& viewPoint) const;
  // Called with the sticky of a drawn card the pointer reaches (a hover, a
  // press, a wheel step, a context menu) before the view handles the
  // event, so the full card made for it takes the event.
  void setTouchHandler(std::function<void(const QString& id)> handler) { touched_ = std::move(handler); }
  // The scene point (board units) under a view point.
  QPointF boardPointAt(const QPoint& viewPoint) const;

 signals:
  // The visible board area changed size.
  void resized();

 protected:
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  StickiesPageContentState& state_;
  std::function<void(const QString& id)> touched_;
  QGraphicsScene* scene_;
  QGraphicsItem* root_;
  bool panning_ = false;
  bool panned_ = false;
  QPointF lastPan_;
};

class StickiesPageContent : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  StickiesPageContent(StickiesPageCallbacks callbacks, StickiesPageContentState::TimerFactory timers,
                      QWidget* parent = nullptr);
  ~StickiesPageContent() override;

  void syncWithState(const WorkspaceState& state) override;
  // The stickies of the last redraw (what the confirmations look at).
  const SharedList<StickyNote>& shownNotes() const { return state_.notes(); }
  // Writes every pending title, text and viewport save now.
  void flushPendingSaves() { state_.flushPendingSaves(); }

  StickiesPageContentState& boardState() { return state_; }
  StickyToolbar* toolbar() const { return toolbar_; }
  StickyBoardView* boardView() const { return view_; }
  QWidget* boardBox() const { return box_; }
  // The board card of a sticky (hidden while it is enlarged), or null for
  // a sticky the board does not hold. The stickies in view are drawn
  // (StickySketch); a full card with its editors is made for the one the
  // pointer reaches, and asking for a sticky's card or editors makes them.
  StickyCard* cardFor(const QString& id);
  QGraphicsProxyWidget* proxyFor(const QString& id);
  // The enlarged card and the layer that holds it, or null.
  StickyCard* focusedCard() const { return focusedCard_; }
  QWidget* focusedLayer() const { return focusLayer_; }
  StickyEmptyHint* emptyHint() const { return hint_; }
  QGraphicsProxyWidget* emptyHintProxy() const { return hintProxy_; }
  StickyTitleEditor* titleEditor(const QString& id);
  StickyTextEditor* textEditor(const QString& id);
  // How many stickies have a card on the board, drawn or full.
  std::size_t madeCardCount() const { return cards_.size() + sketches_.size(); }
  // How many of them are full cards.
  std::size_t fullCardCount() const { return cards_.size(); }
  // The drawn card of a sticky, or null (it has a full card, or none).
  StickySketch* sketchFor(const QString& id) const;
  // Full cards kept once the pointer moved on (the least recently touched
  // go back to being drawn unless they are in use).
  static constexpr std::size_t kKeptFullCards = 6;

 private:
  static StickiesPageCallbacks focusingCreated(StickiesPageCallbacks callbacks, StickiesPageContent* page);
  struct CardEntry {
    QGraphicsProxyWidget* proxy = nullptr;
    StickyCard* card = nullptr;
    class StickyCardShadow* shadow = nullptr;
  };
  struct SketchEntry {
    StickySketch* sketch = nullptr;
    class StickyCardShadow* shadow = nullptr;
  };
  // Redraws the page for the stickies set by the last input; `previous`
  // is the list of the redraw before, `viewChanged` whether the input
  // moved the board.
  void syncBoard(const std::vector<StickyNote>& previous, bool viewChanged);
  // Redraws only the stickies whose records changed since `previous`
  // (same ids in the same places); false, having done nothing, when the
  // stacking order may have changed.
  bool redrawChanged(const std::vector<StickyNote>& previous);
  // Moves the sticky at `listIndex` of the list to the top of the drawing
  // order when it now sorts after every other; false, having done nothing,
  // otherwise.
  bool raiseToTop(std::size_t listIndex);
  // Puts every sticky in its drawing order and redraws what changed.
  void redrawAll();
  static QRectF sketchRect(const SketchEntry& entry);
  // Where a sticky's card (full or drawn) stands; empty when it has none.
  QRectF madeRect(const QString& id) const;
  // The board's part on screen (the cards coming into view are made in
  // the same step that moves the board, before it is drawn).
  QRectF boardAreaInView() const;
  // Draws the stickies that came into view.
  void makeCardsInView();
  SketchEntry& makeSketch(const StickyNote& note, std::size_t drawingIndex);
  void placeSketch(SketchEntry& entry, const StickyNote& note);
  // Hides the drawn cards the cards above cover whole, and lets a drawn
  // card skip its body while that is covered. With `touched`, only the
  // drawn cards meeting one of those rects (where cards came, went or
  // changed) are checked again.
  void refreshCover(const std::vector<QRectF>* touched);
  // The pointer reached a drawn card: it becomes a full card.
  void touch(const QString& id);
  // Draws again the least recently touched full cards not in use, keeping
  // at most kKeptFullCards.
  void trimFullCards(const QString& keep);
  bool inUse(const QString& id) const;
  std::size_t drawingIndexOf(const QString& id) const;
  // The card of the sticky, made (with its editors, placed and stacked at
  // its place in the drawing order) when missing; null for no such sticky.
  CardEntry* madeCard(const QString& id);
  CardEntry& makeCard(const StickyNote& note, std::size_t drawingIndex);
  void ensureEditors(const StickyNote& note);
  CardEntry& ensureCard(const StickyNote& note);
  void placeCard(const QString& id);
  void release(const QString& id);
  void syncFocusLayer();
  void layoutOverlay();
  void placeEmptyHint();

  StickiesPageCallbacks callbacks_;
  StickiesPageContentState state_;
  StickyToolbar* toolbar_ = nullptr;
  QWidget* box_ = nullptr;
  StickyBoardView* view_ = nullptr;
  QWidget* focusLayer_ = nullptr;
  QPointer<StickyCard> focusedCard_;
  QString focusedCardId_;
  StickyEmptyHint* hint_ = nullptr;
  QGraphicsProxyWidget* hintProxy_ = nullptr;
  std::map<QString, CardEntry> cards_;
  std::map<QString, SketchEntry> sketches_;
  std::unique_ptr<StickySketchStyle> sketchStyle_;
  // The full cards by their last touch, the latest last.
  std::vector<QString> touchOrder_;
  std::map<QString, StickyTitleEditor*> titleEditors_;
  std::map<QString, StickyTextEditor*> textEditors_;
  // The ids in drawing order of the last redraw, and their places in the
  // stickies list.
  std::vector<QString> order_;
  std::vector<std::size_t> orderIndex_;
  bool syncing_ = false;

  friend class StickyBoardBox;
};
