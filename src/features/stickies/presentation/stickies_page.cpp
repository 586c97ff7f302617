#include "features/stickies/presentation/stickies_page.h"

#include <algorithm>
#include <map>
#include <set>

#include <QGraphicsDropShadowEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <qdrawutil.h>
#include <cmath>

#include "features/stickies/presentation/sticky_icons.h"

namespace {

using Rules = StickiesPageContentState;

const QColor kBoardFill(0xF8, 0xF9, 0xFC);
const QColor kBoardEdge(0xD9, 0xE1, 0xEC);
const QColor kToolbarIcon(0x3B, 0x4A, 0x5A);

// Item data of a card proxy: the role and the sticky id.
constexpr int kRoleKey = 0;
constexpr int kIdKey = 1;
// Set on a drawn card.
constexpr int kSketchKey = 2;
const QString kCardRole = QStringLiteral("sticky-card");

// Pixels a board pans per wheel notch (the delta the view reports for a
// mouse wheel step).
constexpr double kWheelStepPixels = 50;

// The board's root: carries the board transform, draws nothing itself.
class BoardRoot final : public QGraphicsItem {
 public:
  BoardRoot() { setFlag(QGraphicsItem::ItemHasNoContents); }
  QRectF boundingRect() const override { return {0, 0, Rules::kSceneWidth, Rules::kSceneHeight}; }
  void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

// The whole pixels inside a rect.
QRect pixelsWithin(const QRectF& rect) {
  const QPoint topLeft(static_cast<int>(std::ceil(rect.left())), static_cast<int>(std::ceil(rect.top())));
  const QPoint bottomRight(static_cast<int>(std::floor(rect.right())) - 1,
                           static_cast<int>(std::floor(rect.bottom())) - 1);
  return QRect(topLeft, bottomRight);
}

}  // namespace

// The soft shadow under a card (black at alpha 0x14, 4 down, blur 10): a
// sibling of the card stacked right below it; it takes no pointer input.
class StickyCardShadow final : public QGraphicsItem {
 public:
  explicit StickyCardShadow(QGraphicsItem* root) : QGraphicsItem(root) {
    // No item cache: the shadows share one pixmap per card size (below),
    // and a board of stacked stickies holds more shadows than the pixmap
    // cache keeps (each repaint made and dropped them).
    setAcceptedMouseButtons(Qt::NoButton);
  }
  void setSize(const QSizeF& size) {
    if (size == size_) return;
    prepareGeometryChange();
    size_ = size;
  }
  QRectF boundingRect() const override {
    return QRectF(QPointF(0, 4), size_).adjusted(-kBlur, -kBlur, kBlur, kBlur);
  }
  QPainterPath shape() const override { return {}; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    // One whole pixmap per card size, drawn unscaled at scale 1. A shadow
    // drawn by stretching pieces, or with smooth scaling at other zooms,
    // is filled span by span, and the raster engine shares such fills out
    // to the global thread pool and waits for them: with the pool busy (the
    // notes' search texts being built) a board's first paint waited for it
    // for seconds. Without smoothing a scaled draw stays on this thread.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF bounds = boundingRect();
    painter->drawPixmap(bounds.topLeft(), shadowFor(bounds.size().toSize()));
    painter->restore();
  }

 private:
  static constexpr double kBlur = 10;
  static constexpr int kPatchEdge = 24;
  // Card sizes whose shadows are kept (a board holds a few sizes; past
  // this many the kept ones are dropped and made again as drawn).
  static constexpr std::size_t kKeptShadows = 32;
  // The whole shadow of a card of a size: the nine pieces of the patch,
  // drawn once into a pixmap of the shadow's size.
  static const QPixmap& shadowFor(const QSize& size) {
    static std::map<std::pair<int, int>, QPixmap> kept;
    const auto key = std::make_pair(size.width(), size.height());
    if (const auto it = kept.find(key); it != kept.end()) return it->second;
    if (kept.size() >= kKeptShadows) kept.clear();
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QMargins edges(kPatchEdge, kPatchEdge, kPatchEdge, kPatchEdge);
    qDrawBorderPixmap(&p, image.rect(), edges, patch());
    p.end();
    return kept.emplace(key, QPixmap::fromImage(std::move(image))).first->second;
  }
  // The shadow of a card of 2 x 24 - 2 x 10 = 28 units square: five rings,
  // each a fifth of the colour, dense under the card and fading over the
  // blur distance.
  static const QPixmap& patch() {
    static const QPixmap pixmap = [] {
      const int side = 2 * kPatchEdge + 1;
      QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      const QRectF base = QRectF(0, 0, side, side).adjusted(kBlur, kBlur, -kBlur, -kBlur);
      for (int i = 5; i >= 1; --i) {
        const double grow = kBlur * i / 5.0 - kBlur / 2;
        const double radius = 10 + std::max(0.0, grow);
        p.setBrush(QColor(0, 0, 0, 0x14 / 5 + 1));
        p.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius, radius);
      }
      p.end();
      return QPixmap::fromImage(image);
    }();
    return pixmap;
  }
  QSizeF size_;
};

namespace {

// The translucent layer over the board that holds the enlarged sticky and
// takes every pointer input, so the board beneath cannot be touched.
class StickyFocusLayer final : public QWidget {
 public:
  explicit StickyFocusLayer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stickyFocusLayer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 18);
    layout->setSpacing(0);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x40));
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
  void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
  void wheelEvent(QWheelEvent* event) override { event->accept(); }
};

}  // namespace

// The board's box: background, top edge, the view and the focus layer.
class StickyBoardBox final : public QWidget {
 public:
  explicit StickyBoardBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stickiesBoardBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(0);
  }
  QWidget* overlay = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), kBoardFill);
    painter.setPen(kBoardEdge);
    painter.drawLine(0, 0, width(), 0);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (overlay) overlay->setGeometry(rect());
  }
};

// --- toolbar ---

StickyToolbar::StickyToolbar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("stickiesToolbar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(8);
  auto pushButton = [this, row](const QString& text, const QString& name, std::optional<StickyIconKind> icon,
                                bool filled) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    if (icon) {
      button->setIcon(stickyIcon(*icon, filled ? QColor(Qt::white) : kToolbarIcon, 16));
      button->setIconSize(QSize(16, 16));
    }
    if (filled) button->setProperty("filled", true);
    button->setCursor(Qt::PointingHandCursor);
    row->addWidget(button);
    return button;
  };
  auto iconButton = [this, row](StickyIconKind icon, const QString& tooltip, const QString& name) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setIcon(stickyIcon(icon, kToolbarIcon, 18));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(32, 32);
    button->setStyleSheet(QStringLiteral(
        "QToolButton{border:none;border-radius:8px;background:transparent;}"
        "QToolButton:hover{background:#E8EDF4;}"));
    row->addWidget(button);
    return button;
  };
  create_ = pushButton(QStringLiteral("新建"), QStringLiteral("stickiesCreateButton"), StickyIconKind::plus, true);
  // A click leaves the keyboard with the new sticky (Tab still reaches it):
  // a space typed next must not press it again.
  create_->setFocusPolicy(Qt::TabFocus);
  clear_ = pushButton(QStringLiteral("清空"), QStringLiteral("stickiesClearButton"), StickyIconKind::sweep, false);
  zoomOut_ = iconButton(StickyIconKind::minus, QStringLiteral("缩小"), QStringLiteral("stickiesZoomOutButton"));
  zoomIn_ = iconButton(StickyIconKind::plus, QStringLiteral("放大"), QStringLiteral("stickiesZoomInButton"));
  reset_ = pushButton(QStringLiteral("100%"), QStringLiteral("stickiesResetButton"), std::nullopt, false);
  center_ =
      pushButton(QStringLiteral("居中"), QStringLiteral("stickiesCenterButton"), StickyIconKind::centerFocus, false);
  row->addStretch(1);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("stickiesCountLabel"));
  count_->setStyleSheet(QStringLiteral("QLabel{color:#6F7882;font-weight:bold;font-size:9pt;}"));
  row->addWidget(count_);
  setCount(0);
}

void StickyToolbar::setCount(int count) {
  count_->setText(QString::number(count) + QStringLiteral(" 张便签"));
  clear_->setEnabled(count > 0);
}

// --- board view ---

StickyBoardView::StickyBoardView(StickiesPageContentState& state, QWidget* parent)
    : QGraphicsView(parent), state_(state) {
  setObjectName(QStringLiteral("stickiesBoardView"));
  scene_ = new QGraphicsScene(this);
  setScene(scene_);
  root_ = new BoardRoot();
  scene_->addItem(root_);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTransformationAnchor(QGraphicsView::NoAnchor);
  setResizeAnchor(QGraphicsView::NoAnchor);
  setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  setBackgroundBrush(kBoardFill);
  setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
  setSceneRect(0, 0, 1, 1);
  applyTransform();
}

void StickyBoardView::applyTransform() {
  root_->setTransform(state_.transform());
  viewport()->update();
}

std::optional<QString> StickyBoardView::cardAt(const QPoint& viewPoint) const {
  for (QGraphicsItem* item : items(viewPoint)) {
    for (QGraphicsItem* at = item; at; at = at->parentItem()) {
      if (at->data(kRoleKey).toString() == kCardRole && at->isVisible()) return at->data(kIdKey).toString();
    }
  }
  return std::nullopt;
}

std::optional<QString> StickyBoardView::sketchAt(const QPoint& viewPoint) const {
  for (QGraphicsItem* item : items(viewPoint)) {
    if (item->data(kRoleKey).toString() != kCardRole || !item->isVisible()) continue;
    if (!item->data(kSketchKey).toBool()) return std::nullopt;
    return item->data(kIdKey).toString();
  }
  return std::nullopt;
}

QPointF StickyBoardView::boardPointAt(const QPoint& viewPoint) const {
  return root_->mapFromScene(mapToScene(viewPoint));
}

void StickyBoardView::drawBackground(QPainter* painter, const QRectF& rect) {
  QGraphicsView::drawBackground(painter, rect);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setTransform(root_->sceneTransform(), true);
  paintStickyGrid(*painter, QSizeF(Rules::kSceneWidth, Rules::kSceneHeight));
  painter->restore();
}

void StickyBoardView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !cardAt(event->position().toPoint())) {
    // Empty board space: the board pans.
    panning_ = true;
    panned_ = false;
    lastPan_ = event->position();
    setFocus(Qt::MouseFocusReason);
    if (scene_->focusItem()) scene_->setFocusItem(nullptr);
    event->accept();
    return;
  }
  QGraphicsView::mousePressEvent(event);
}

void StickyBoardView::mouseMoveEvent(QMouseEvent* event) {
  if (!panning_) return QGraphicsView::mouseMoveEvent(event);
  const QPointF at = event->position();
  const QPointF delta = at - lastPan_;
  lastPan_ = at;
  if (delta.isNull()) return;
  panned_ = true;
  state_.panByGesture(delta);
}

void StickyBoardView::mouseReleaseEvent(QMouseEvent* event) {
  if (!panning_) return QGraphicsView::mouseReleaseEvent(event);
  panning_ = false;
  if (panned_) state_.scheduleViewportSave();
}

void StickyBoardView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !cardAt(event->position().toPoint())) {
    state_.handleCanvasDoubleTap(boardPointAt(event->position().toPoint()));
    event->accept();
    return;
  }
  QGraphicsView::mouseDoubleClickEvent(event);
}

void StickyBoardView::wheelEvent(QWheelEvent* event) {
  // The scroll delta in pixels, positive downwards and to the right.
  QPointF delta = -QPointF(event->pixelDelta());
  if (delta.isNull()) delta = -QPointF(event->angleDelta()) / 120.0 * kWheelStepPixels;
  const bool overCard = cardAt(event->position().toPoint()).has_value();
  // Over a card the card's field scrolls; on the board the view zooms about
  // the pointer. Either way the board moves against the delta.
  if (overCard) QGraphicsView::wheelEvent(event);
  state_.wheelAt(event->position(), delta, !overCard);
  event->accept();
}

bool StickyBoardView::viewportEvent(QEvent* event) {
  if (touched_ && !panning_ && !scene_->mouseGrabberItem()) {
    // The pointer reaching a drawn card makes its full card first, which
    // then takes this very event: the first click lands in its editor.
    std::optional<QPoint> at;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        at = static_cast<QMouseEvent*>(event)->position().toPoint();
        break;
      case QEvent::Wheel:
        at = static_cast<QWheelEvent*>(event)->position().toPoint();
        break;
      case QEvent::ContextMenu:
        at = static_cast<QContextMenuEvent*>(event)->pos();
        break;
      default:
        break;
    }
    if (at) {
      if (const std::optional<QString> id = sketchAt(*at)) touched_(*id);
    }
  }
  if (event->type() == QEvent::NativeGesture) {
    // A touchpad pinch zooms about the pointer; its end saves the view.
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      state_.pinchAt(gesture->position(), 1 + gesture->value());
      return true;
    }
    if (gesture->gestureType() == Qt::EndNativeGesture) {
      state_.scheduleViewportSave();
      return true;
    }
  }
  return QGraphicsView::viewportEvent(event);
}

void StickyBoardView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  const QSize size = viewport()->size();
  setSceneRect(0, 0, size.width(), size.height());
  scene_->setSceneRect(0, 0, size.width(), size.height());
  if (!size.isEmpty()) state_.setBoardSize(QSizeF(size));
  emit resized();
}

// --- page ---

StickiesPageContent::StickiesPageContent(StickiesPageCallbacks callbacks, StickiesPageContentState::TimerFactory timers,
                                         QWidget* parent)
    : QWidget(parent), callbacks_(callbacks), state_(focusingCreated(std::move(callbacks), this), std::move(timers)) {
  setObjectName(QStringLiteral("stickiesPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  toolbar_ = new StickyToolbar(this);
  layout->addWidget(toolbar_);
  auto* box = new StickyBoardBox(this);
  box_ = box;
  layout->addWidget(box_, 1);
  view_ = new StickyBoardView(state_, box_);
  box_->layout()->addWidget(view_);
  focusLayer_ = new StickyFocusLayer(box_);
  focusLayer_->hide();
  box->overlay = focusLayer_;

  hint_ = new StickyEmptyHint();
  hintProxy_ = new QGraphicsProxyWidget(view_->root());
  hintProxy_->setWidget(hint_);
  hintProxy_->setAcceptedMouseButtons(Qt::NoButton);
  hintProxy_->setZValue(-1);
  placeEmptyHint();
  connect(view_, &StickyBoardView::resized, this, [this] {
    placeEmptyHint();
    makeCardsInView();
  });

  connect(toolbar_->createButton(), &QPushButton::clicked, this, [this] { state_.handleCreateSticky(); });
  connect(toolbar_->clearButton(), &QPushButton::clicked, this, [this] {
    if (!state_.notes()->empty() && callbacks_.clearAll) callbacks_.clearAll();
  });
  connect(toolbar_->zoomOutButton(), &QToolButton::clicked, this, [this] { state_.zoomBy(-Rules::kZoomStep); });
  connect(toolbar_->zoomInButton(), &QToolButton::clicked, this, [this] { state_.zoomBy(Rules::kZoomStep); });
  connect(toolbar_->resetButton(), &QPushButton::clicked, this, [this] { state_.resetViewport(); });
  connect(toolbar_->centerButton(), &QPushButton::clicked, this, [this] { state_.centerViewport(); });

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  escape->setAutoRepeat(true);
  connect(escape, &QShortcut::activated, this, [this] { state_.collapseFocusedSticky(); });

  StickiesPageRedraws redraws;
  redraws.viewport = [this] {
    view_->applyTransform();
    placeEmptyHint();
    makeCardsInView();
  };
  redraws.card = [this](const QString& id) {
    std::vector<QRectF> touched{madeRect(id)};
    placeCard(id);
    touched.push_back(madeRect(id));
    refreshCover(&touched);
  };
  redraws.focus = [this] { syncFocusLayer(); };
  state_.setRedraws(std::move(redraws));
  view_->setTouchHandler([this](const QString& id) { touch(id); });
}

StickiesPageCallbacks StickiesPageContent::focusingCreated(StickiesPageCallbacks callbacks, StickiesPageContent* page) {
  // The create action redraws the page before it returns: the sticky that
  // was not there before is the new one, and its title takes the keyboard.
  auto create = callbacks.create;
  callbacks.create = [create, page](double x, double y) {
    if (!create) return;
    std::set<QString> before;
    for (const StickyNote& note : *page->state_.notes()) before.insert(note.id);
    create(x, y);
    for (const StickyNote& note : *page->state_.notes()) {
      if (before.count(note.id)) continue;
      if (StickyTitleEditor* title = page->titleEditor(note.id)) {
        page->view_->setFocus(Qt::OtherFocusReason);
        title->setFocus(Qt::OtherFocusReason);
        title->selectAll();
      }
      break;
    }
  };
  return callbacks;
}

StickiesPageContent::~StickiesPageContent() {
  // The rules go before the child widgets: nothing a child still signals
  // while it is destroyed (a grip ending its gesture as it hides) may reach
  // them.
  state_.setRedraws({});
  auto cut = [this](QObject* sender) {
    if (sender) disconnect(sender, nullptr, this, nullptr);
  };
  for (auto& [id, entry] : cards_) {
    cut(entry.card);
    cut(entry.card->header());
    cut(entry.card->grip());
  }
  if (focusedCard_) cut(focusedCard_);
  for (auto& [id, editor] : titleEditors_) cut(editor);
  for (auto& [id, editor] : textEditors_) cut(editor);
}

StickySketch* StickiesPageContent::sketchFor(const QString& id) const {
  const auto it = sketches_.find(id);
  return it == sketches_.end() ? nullptr : it->second.sketch;
}

StickyCard* StickiesPageContent::cardFor(const QString& id) {
  CardEntry* entry = madeCard(id);
  return entry ? entry->card : nullptr;
}

QGraphicsProxyWidget* StickiesPageContent::proxyFor(const QString& id) {
  CardEntry* entry = madeCard(id);
  return entry ? entry->proxy : nullptr;
}

StickyTitleEditor* StickiesPageContent::titleEditor(const QString& id) {
  if (!titleEditors_.count(id) && !madeCard(id)) return nullptr;
  const auto it = titleEditors_.find(id);
  return it == titleEditors_.end() ? nullptr : it->second;
}

StickyTextEditor* StickiesPageContent::textEditor(const QString& id) {
  if (!textEditors_.count(id) && !madeCard(id)) return nullptr;
  const auto it = textEditors_.find(id);
  return it == textEditors_.end() ? nullptr : it->second;
}

void StickiesPageContent::syncWithState(const WorkspaceState& state) {
  if (syncing_) return;
  syncing_ = true;
  const SharedList<StickyNote> previous = state_.notes();
  const QTransform transform = state_.transform();
  for (const QString& id : state_.setInputs(state.stickyNotes, state.stickyViewport)) release(id);
  // A new viewport input may bring other stickies into view.
  syncBoard(*previous, state_.transform() != transform);
  syncing_ = false;
}

void StickiesPageContent::syncBoard(const std::vector<StickyNote>& previous, bool viewChanged) {
  const std::vector<StickyNote>& notes = *state_.notes();
  const bool sameBoard = order_.size() == notes.size() && Rules::sameIds(notes, previous);
  if (!sameBoard || viewChanged || !redrawChanged(previous)) redrawAll();
  hintProxy_->setVisible(notes.empty());
  if (notes.empty()) placeEmptyHint();
  toolbar_->setCount(static_cast<int>(notes.size()));
  syncFocusLayer();
}

bool StickiesPageContent::redrawChanged(const std::vector<StickyNote>& previous) {
  // The same stickies as the last redraw, in the same places of the list:
  // only those whose record changed are drawn again (a move changes one of
  // a thousand). One sticky raised above all others moves to the top of
  // the drawing order; any other change of stacking order redraws them all.
  const std::vector<StickyNote>& notes = *state_.notes();
  std::vector<std::size_t> changed;
  std::optional<std::size_t> raised;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (notes[i] == previous[i]) continue;
    if (notes[i].zIndex != previous[i].zIndex || notes[i].createdAt != previous[i].createdAt) {
      if (raised) return false;
      raised = i;
    }
    changed.push_back(i);
  }
  if (raised && !raiseToTop(*raised)) return false;
  const QRectF area = boardAreaInView();
  // Where the changed cards stood and stand: the cover check looks there.
  std::vector<QRectF> touched;
  for (const std::size_t i : changed) {
    const StickyNote& note = notes[i];
    if (const auto made = cards_.find(note.id); made != cards_.end()) {
      touched.push_back(made->second.proxy->geometry());
      ensureEditors(note);
      made->second.card->setSticky(note);
      placeCard(note.id);
      touched.push_back(made->second.proxy->geometry());
    } else if (const auto drawn = sketches_.find(note.id); drawn != sketches_.end()) {
      SketchEntry& entry = drawn->second;
      touched.push_back(sketchRect(entry));
      entry.sketch->setSticky(note, state_.wantedTitle(note), state_.wantedText(note));
      placeSketch(entry, note);
      touched.push_back(sketchRect(entry));
    } else if (state_.displayedRect(note).intersects(area)) {
      touched.push_back(sketchRect(makeSketch(note, drawingIndexOf(note.id))));
    }
  }
  if (!touched.empty()) refreshCover(&touched);
  return true;
}

bool StickiesPageContent::raiseToTop(std::size_t listIndex) {
  const std::vector<StickyNote>& notes = *state_.notes();
  const auto at = std::find(orderIndex_.begin(), orderIndex_.end(), listIndex);
  if (at == orderIndex_.end()) return false;
  const std::size_t from = static_cast<std::size_t>(at - orderIndex_.begin());
  const std::size_t count = orderIndex_.size();
  // Drawn last only when it now sorts after the last of the others (by
  // zIndex, createdAt text, then place in the list, as redrawAll sorts).
  const std::size_t other = from + 1 == count ? (count >= 2 ? orderIndex_[count - 2] : listIndex) : orderIndex_.back();
  if (other != listIndex) {
    const StickyNote& a = notes[listIndex];
    const StickyNote& b = notes[other];
    const bool after = a.zIndex != b.zIndex       ? a.zIndex > b.zIndex
                       : a.createdAt != b.createdAt ? b.createdAt < a.createdAt
                                                    : other < listIndex;
    if (!after) return false;
  }
  orderIndex_.erase(at);
  orderIndex_.push_back(listIndex);
  order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(from));
  order_.push_back(notes[listIndex].id);
  // The made cards above its old place step down one place; the others
  // keep theirs (a card's z is twice its place, its shadow's one less).
  const double old = 2.0 * static_cast<double>(from) + 1;
  const auto restack = [old](QGraphicsItem* shadow, QGraphicsItem* item) {
    if (item->zValue() <= old) return;
    shadow->setZValue(shadow->zValue() - 2);
    item->setZValue(item->zValue() - 2);
  };
  for (auto& [id, entry] : cards_) restack(entry.shadow, entry.proxy);
  for (auto& [id, entry] : sketches_) restack(entry.shadow, entry.sketch);
  const double top = 2.0 * static_cast<double>(count - 1);
  const QString& id = notes[listIndex].id;
  if (const auto card = cards_.find(id); card != cards_.end()) {
    card->second.shadow->setZValue(top);
    card->second.proxy->setZValue(top + 1);
  } else if (const auto drawn = sketches_.find(id); drawn != sketches_.end()) {
    drawn->second.shadow->setZValue(top);
    drawn->second.sketch->setZValue(top + 1);
  }
  return true;
}

void StickiesPageContent::redrawAll() {
  // Only the stickies in view (and those made before) get a card: a board
  // of a thousand stickies shows a few dozen, and a redraw touches those.
  const std::vector<StickyNote>& notes = *state_.notes();
  const QRectF area = boardAreaInView();
  // By zIndex, then createdAt text, as Rules::orderedNotes orders them
  // (without copying the records).
  std::vector<const StickyNote*> ordered;
  ordered.reserve(notes.size());
  for (const StickyNote& note : notes) ordered.push_back(&note);
  std::stable_sort(ordered.begin(), ordered.end(), [](const StickyNote* a, const StickyNote* b) {
    if (a->zIndex != b->zIndex) return a->zIndex < b->zIndex;
    return a->createdAt < b->createdAt;
  });
  std::vector<QString> order;
  order.reserve(ordered.size());
  orderIndex_.clear();
  orderIndex_.reserve(ordered.size());
  for (const StickyNote* note : ordered) orderIndex_.push_back(static_cast<std::size_t>(note - notes.data()));
  const bool reordered = order_.size() != ordered.size();
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const StickyNote& note = *ordered[i];
    order.push_back(note.id);
    const bool moved = reordered || order_[i] != note.id;
    const auto made = cards_.find(note.id);
    if (made == cards_.end()) {
      if (const auto drawn = sketches_.find(note.id); drawn != sketches_.end()) {
        SketchEntry& entry = drawn->second;
        entry.sketch->setSticky(note, state_.wantedTitle(note), state_.wantedText(note));
        placeSketch(entry, note);
        if (moved) {
          entry.shadow->setZValue(2.0 * static_cast<double>(i));
          entry.sketch->setZValue(2.0 * static_cast<double>(i) + 1);
        }
      } else if (state_.displayedRect(note).intersects(area)) {
        makeSketch(note, i);
      }
      continue;
    }
    ensureEditors(note);
    CardEntry& entry = made->second;
    entry.card->setSticky(note);
    placeCard(note.id);
    if (moved) {
      entry.shadow->setZValue(2.0 * static_cast<double>(i));
      entry.proxy->setZValue(2.0 * static_cast<double>(i) + 1);
    }
  }
  order_ = std::move(order);
  refreshCover(nullptr);
}

QRectF StickiesPageContent::boardAreaInView() const {
  const QSizeF size = state_.boardSize().value_or(QSizeF(view_->viewport()->size()));
  return state_.transform().inverted().mapRect(QRectF(QPointF(0, 0), size));
}

void StickiesPageContent::makeCardsInView() {
  if (syncing_ || madeCardCount() == order_.size()) return;
  const QRectF area = boardAreaInView();
  std::vector<QRectF> made;
  for (const StickyNote& note : *state_.notes()) {
    if (cards_.count(note.id) || sketches_.count(note.id) || !state_.displayedRect(note).intersects(area)) continue;
    made.push_back(sketchRect(makeSketch(note, drawingIndexOf(note.id))));
  }
  if (!made.empty()) refreshCover(&made);
}

std::size_t StickiesPageContent::drawingIndexOf(const QString& id) const {
  const auto at = std::find(order_.begin(), order_.end(), id);
  return static_cast<std::size_t>(at - order_.begin());
}

StickiesPageContent::SketchEntry& StickiesPageContent::makeSketch(const StickyNote& note, std::size_t drawingIndex) {
  if (!sketchStyle_) sketchStyle_ = std::make_unique<StickySketchStyle>();
  SketchEntry& entry = sketches_[note.id];
  entry.sketch = new StickySketch(*sketchStyle_, view_->root());
  entry.sketch->setData(kRoleKey, kCardRole);
  entry.sketch->setData(kIdKey, note.id);
  entry.sketch->setData(kSketchKey, true);
  entry.sketch->setSticky(note, state_.wantedTitle(note), state_.wantedText(note));
  entry.shadow = new StickyCardShadow(view_->root());
  placeSketch(entry, note);
  entry.shadow->setZValue(2.0 * static_cast<double>(drawingIndex));
  entry.sketch->setZValue(2.0 * static_cast<double>(drawingIndex) + 1);
  return entry;
}

void StickiesPageContent::placeSketch(SketchEntry& entry, const StickyNote& note) {
  const QRectF rect = state_.displayedRect(note);
  entry.sketch->setSize(rect.size());
  if (entry.sketch->pos() != rect.topLeft()) entry.sketch->setPos(rect.topLeft());
  entry.shadow->setSize(rect.size());
  if (entry.shadow->pos() != rect.topLeft()) entry.shadow->setPos(rect.topLeft());
}

QRectF StickiesPageContent::sketchRect(const SketchEntry& entry) {
  return QRectF(entry.sketch->pos(), entry.sketch->boundingRect().size());
}

QRectF StickiesPageContent::madeRect(const QString& id) const {
  if (const auto card = cards_.find(id); card != cards_.end()) return card->second.proxy->geometry();
  if (const auto drawn = sketches_.find(id); drawn != sketches_.end()) return sketchRect(drawn->second);
  return {};
}

void StickiesPageContent::refreshCover(const std::vector<QRectF>* touched) {
  if (sketches_.empty()) return;
  // What each item of the board shows, top first: a drawn card whose rect
  // lies within the cards above is hidden, and one whose body lies within
  // them does not draw its body. Only overlapping cards are compared, and
  // with `touched` (where cards changed) only the drawn cards meeting those
  // rects are looked at again: what covers the others did not change.
  struct Shown {
    QRectF rect;
    SketchEntry* sketch;
    double z;
  };
  std::vector<Shown> shown;
  shown.reserve(madeCardCount());
  for (auto& [id, card] : cards_) {
    if (card.proxy->isVisible()) shown.push_back({card.proxy->geometry(), nullptr, card.proxy->zValue()});
  }
  for (auto& [id, entry] : sketches_) shown.push_back({sketchRect(entry), &entry, entry.sketch->zValue()});
  std::sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) { return a.z > b.z; });
  const auto meetsTouched = [touched](const QRectF& rect) {
    return !touched ||
           std::any_of(touched->begin(), touched->end(), [&rect](const QRectF& at) { return at.intersects(rect); });
  };
  const std::optional<QString>& enlarged = state_.focusedId();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SketchEntry* entry = shown[i].sketch;
    if (!entry) continue;
    const QRectF rect = shown[i].rect;
    if (!meetsTouched(rect)) continue;
    QRegion left(rect.toAlignedRect());
    // The body: where its text is drawn.
    const bool checked = entry->sketch->sticky().checked;
    QRegion body(
        sketchStyle_->partsFor(rect.size().toSize(), checked).textArea.translated(rect.topLeft()).toAlignedRect());
    for (std::size_t above = 0; above < i && !left.isEmpty(); ++above) {
      const QRectF cover = shown[above].rect;
      if (!cover.intersects(rect)) continue;
      // Inside the cover's rounded corners the card beneath shows.
      const QRect inner = pixelsWithin(cover.adjusted(StickyCard::kRadius, 0, -StickyCard::kRadius, 0));
      const QRect tall = pixelsWithin(cover.adjusted(0, StickyCard::kRadius, 0, -StickyCard::kRadius));
      left -= QRegion(inner).united(QRegion(tall));
      body -= QRegion(inner).united(QRegion(tall));
    }
    const bool visible = !left.isEmpty() && !(enlarged && *enlarged == entry->sketch->sticky().id);
    if (entry->sketch->isVisible() != visible) {
      entry->sketch->setVisible(visible);
      entry->shadow->setVisible(visible);
    }
    entry->sketch->setTextShown(!body.isEmpty());
  }
}

void StickiesPageContent::touch(const QString& id) {
  if (!cards_.count(id)) madeCard(id);
  trimFullCards(id);
}

bool StickiesPageContent::inUse(const QString& id) const {
  if (state_.focusedId() && *state_.focusedId() == id) return true;
  if (state_.dragPosition(id) || state_.resizeSize(id) || state_.pendingTitle(id) || state_.pendingText(id)) return true;
  const auto title = titleEditors_.find(id);
  if (title != titleEditors_.end() && title->second->hasFocus()) return true;
  const auto text = textEditors_.find(id);
  return text != textEditors_.end() && (text->second->hasFocus() || text->second->viewport()->hasFocus());
}

void StickiesPageContent::trimFullCards(const QString& keep) {
  touchOrder_.erase(std::remove(touchOrder_.begin(), touchOrder_.end(), keep), touchOrder_.end());
  touchOrder_.push_back(keep);
  // Full cards made without a touch (asked for by id) count as the oldest.
  for (const auto& [id, entry] : cards_) {
    if (std::find(touchOrder_.begin(), touchOrder_.end(), id) == touchOrder_.end()) {
      touchOrder_.insert(touchOrder_.begin(), id);
    }
  }
  std::vector<QRectF> drawn;
  for (std::size_t i = 0; i < touchOrder_.size() && cards_.size() > kKeptFullCards;) {
    const QString id = touchOrder_[i];
    const StickyNote* note = state_.note(id);
    if (id == keep || !cards_.count(id) || (note && inUse(id))) {
      if (!cards_.count(id)) {
        touchOrder_.erase(touchOrder_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
      continue;
    }
    touchOrder_.erase(touchOrder_.begin() + static_cast<std::ptrdiff_t>(i));
    release(id);
    if (note) drawn.push_back(sketchRect(makeSketch(*note, drawingIndexOf(id))));
  }
  if (!drawn.empty()) refreshCover(&drawn);
}

StickiesPageContent::CardEntry* StickiesPageContent::madeCard(const QString& id) {
  if (const auto it = cards_.find(id); it != cards_.end()) return &it->second;
  const StickyNote* note = state_.note(id);
  if (!note) return nullptr;
  return &makeCard(*note, drawingIndexOf(id));
}

StickiesPageContent::CardEntry& StickiesPageContent::makeCard(const StickyNote& note, std::size_t drawingIndex) {
  if (const auto drawn = sketches_.find(note.id); drawn != sketches_.end()) {
    // The full card takes the drawn one's place.
    delete drawn->second.shadow;
    delete drawn->second.sketch;
    sketches_.erase(drawn);
  }
  ensureEditors(note);
  CardEntry& entry = ensureCard(note);
  placeCard(note.id);
  entry.shadow->setZValue(2.0 * static_cast<double>(drawingIndex));
  entry.proxy->setZValue(2.0 * static_cast<double>(drawingIndex) + 1);
  // Laid out now: a press that made it goes to the child under the pointer.
  entry.card->layout()->activate();
  return entry;
}

void StickiesPageContent::placeEmptyHint() {
  // Centred in the part of the board on screen: the default view shows the
  // scene's top-left part, so the scene's centre would be out of sight.
  const QPointF centre = state_.viewportCenterInScene();
  hintProxy_->setPos(centre.x() - hint_->width() / 2.0, centre.y() - hint_->height() / 2.0);
}

void StickiesPageContent::ensureEditors(const StickyNote& note) {
  const QString id = note.id;
  StickyTitleEditor*& title = titleEditors_[id];
  if (!title) {
    title = new StickyTitleEditor();
    title->setText(state_.wantedTitle(note));
    title->setCursorPosition(0);
    connect(title, &QLineEdit::textEdited, this, [this, id](const QString& text) { state_.scheduleTitleSave(id, text); });
    // Once typing in the field ends, it shows the resolved title.
    connect(title, &QLineEdit::editingFinished, this, [this, id] {
      const StickyNote* stored = state_.note(id);
      StickyTitleEditor* field = titleEditor(id);
      if (stored && field && !state_.pendingTitle(id)) field->replaceText(state_.wantedTitle(*stored));
    });
  } else {
    const QString wanted = state_.wantedTitle(note);
    // While the user types in the field, a stored title that only differs
    // from its resolved form (a trailing space, an emptied field) stays as
    // typed, so the next keystroke does not lose it.
    const bool typing = title->hasFocus() && !state_.pendingTitle(id) && title->text() == note.title;
    if (title->text() != wanted && !typing) title->replaceText(wanted);
  }
  StickyTextEditor*& text = textEditors_[id];
  if (!text) {
    text = new StickyTextEditor();
    text->replaceText(state_.wantedText(note));
    StickyTextEditor* editor = text;
    connect(text, &QTextEdit::textChanged, this, [this, id, editor] { state_.scheduleTextSave(id, editor->text()); });
  } else {
    text->replaceText(state_.wantedText(note));
  }
}

StickiesPageContent::CardEntry& StickiesPageContent::ensureCard(const StickyNote& note) {
  CardEntry& entry = cards_[note.id];
  if (entry.card) return entry;
  const QString id = note.id;
  auto* card = new StickyCard(/*enlarged=*/false, /*withExpand=*/true);
  card->setSticky(note);
  if (!(state_.focusedId() && *state_.focusedId() == id)) card->adoptEditors(titleEditors_[id], textEditors_[id]);
  connect(card, &StickyCard::tapped, this, [this, id] {
    if (callbacks_.bringToFront) callbacks_.bringToFront(id);
  });
  connect(card, &StickyCard::checkedChanged, this, [this, id](bool checked) {
    if (callbacks_.checkedChanged) callbacks_.checkedChanged(id, checked);
  });
  connect(card, &StickyCard::deleteRequested, this, [this, id] {
    if (callbacks_.deleteSticky) callbacks_.deleteSticky(id);
  });
  connect(card, &StickyCard::expandRequested, this, [this, id] { state_.focusSticky(id); });
  connect(card->header(), &StickyCardHeader::dragStarted, this, [this, id] { state_.startDragging(id); });
  connect(card->header(), &StickyCardHeader::dragUpdated, this,
          [this, id](const QPointF& delta) { state_.updateDragging(id, delta); });
  connect(card->header(), &StickyCardHeader::dragEnded, this, [this, id] { state_.endDragging(id); });
  connect(card->grip(), &StickyResizeGrip::resizeStarted, this, [this, id] { state_.startResizing(id); });
  connect(card->grip(), &StickyResizeGrip::resizeUpdated, this,
          [this, id](const QPointF& delta) { state_.updateResizing(id, delta); });
  connect(card->grip(), &StickyResizeGrip::resizeEnded, this, [this, id] { state_.endResizing(id); });

  auto* proxy = new QGraphicsProxyWidget(view_->root());
  proxy->setWidget(card);
  proxy->setMinimumSize(0, 0);
  proxy->setData(kRoleKey, kCardRole);
  proxy->setData(kIdKey, id);
  // Cards repaint from a pixmap of their last look unless they changed, so
  // moving one card over others does not draw every widget beneath again.
  proxy->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
  entry.proxy = proxy;
  entry.card = card;
  entry.shadow = new StickyCardShadow(view_->root());
  return entry;
}

void StickiesPageContent::placeCard(const QString& id) {
  const auto it = cards_.find(id);
  const StickyNote* note = state_.note(id);
  if (!note) return;
  if (it == cards_.end()) {
    if (const auto drawn = sketches_.find(id); drawn != sketches_.end()) placeSketch(drawn->second, *note);
    return;
  }
  const QRectF rect = state_.displayedRect(*note);
  CardEntry& entry = it->second;
  if (entry.proxy->geometry() != rect) entry.proxy->setGeometry(rect);
  entry.shadow->setSize(rect.size());
  if (entry.shadow->pos() != rect.topLeft()) entry.shadow->setPos(rect.topLeft());
  const bool shown = !(state_.focusedId() && *state_.focusedId() == id);
  if (entry.proxy->isVisible() != shown) {
    entry.proxy->setVisible(shown);
    entry.shadow->setVisible(shown);
  }
}

void StickiesPageContent::release(const QString& id) {
  if (auto it = sketches_.find(id); it != sketches_.end()) {
    delete it->second.shadow;
    delete it->second.sketch;
    sketches_.erase(it);
  }
  // Deferred: the sticky may go inside a signal of its own card.
  if (auto it = cards_.find(id); it != cards_.end()) {
    delete it->second.shadow;
    it->second.proxy->hide();
    it->second.proxy->deleteLater();
    cards_.erase(it);
  }
  if (auto it = titleEditors_.find(id); it != titleEditors_.end()) {
    it->second->hide();
    it->second->deleteLater();
    titleEditors_.erase(it);
  }
  if (auto it = textEditors_.find(id); it != textEditors_.end()) {
    it->second->hide();
    it->second->deleteLater();
    textEditors_.erase(it);
  }
}

void StickiesPageContent::syncFocusLayer() {
  const std::optional<StickyNote> focused = state_.focusedNoteIn(*state_.notes());
  if (focusedCard_ && (!focused || focused->id != focusedCardId_)) {
    // Collapse: the editors go back to the board card.
    const QString id = focusedCardId_;
    StickyCard* card = cardFor(id);
    StickyTitleEditor* title = titleEditor(id);
    StickyTextEditor* text = textEditor(id);
    if (card && title && text) card->adoptEditors(title, text);
    focusedCard_->hide();
    focusedCard_->deleteLater();
    focusedCard_ = nullptr;
    focusedCardId_.clear();
    placeCard(id);
  }
  if (!focused) {
    focusLayer_->hide();
    return;
  }
  const QString id = focused->id;
  if (!focusedCard_) {
    auto* card = new StickyCard(/*enlarged=*/true, /*withExpand=*/false, focusLayer_);
    card->setSticky(*focused);
    StickyTitleEditor* title = titleEditor(id);
    StickyTextEditor* text = textEditor(id);
    if (title && text) card->adoptEditors(title, text);
    connect(card, &StickyCard::tapped, this, [this, id] {
      if (callbacks_.bringToFront) callbacks_.bringToFront(id);
    });
    connect(card, &StickyCard::checkedChanged, this, [this, id](bool checked) {
      if (callbacks_.checkedChanged) callbacks_.checkedChanged(id, checked);
    });
    connect(card, &StickyCard::collapseRequested, this, [this] { state_.collapseFocusedSticky(); });
    // The confirmation shows over the normal board.
    connect(card, &StickyCard::deleteRequested, this, [this, id] {
      state_.collapseFocusedSticky();
      if (callbacks_.deleteSticky) callbacks_.deleteSticky(id);
    });
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setColor(QColor(0, 0, 0, 0x14));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(10);
    card->setGraphicsEffect(shadow);
    focusLayer_->layout()->addWidget(card);
    focusedCard_ = card;
    focusedCardId_ = id;
    placeCard(id);
    focusLayer_->setGeometry(box_->rect());
    focusLayer_->show();
    focusLayer_->raise();
    if (text) text->setFocus(Qt::OtherFocusReason);
  }
  focusedCard_->setSticky(*focused);
}
