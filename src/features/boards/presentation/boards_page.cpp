/*
 * Draws the boards page: a toolbar above a stacked body that shows the lanes, the quadrants or one
 * of two empty cards. State flows down from syncWithState through BoardLanesView::sync into the
 * slots and their cards, while clicks and drops go up to the session. A slot stands for its card
 * with a measured height until the card comes near the view or is asked for. Board drops are
 * handed to the session as closures that read the state when they run, so they hold ids and
 * indexes by value.
 */
#include "features/boards/presentation/boards_page.h"

#include <algorithm>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "features/boards/application/boards_queries.h"
#include "features/boards/presentation/boards_quadrant_view.h"
#include "shell/api/shell_context.h"

namespace {

using Actions = WorkspaceControllerBoardsActions;
using boards_page::BoardDropPlacement;

// A label that shows its text on one line, cut with an ellipsis.
class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // The text stays in full_ and is not passed to QLabel::setText, so the base label supplies the
  // height of its hints and the width comes from full_. The tooltip carries the whole text for
  // when it is cut.
  void setFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    setToolTip(text);
    updateGeometry();
    update();
  }
  QString fullText() const { return full_; }
  // Twenty pixels are enough, so a narrow toolbar squeezes the label and cuts its text instead of
  // forcing the window wider.
  QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }
  QSize sizeHint() const override {
    // Four spare pixels beyond the text's advance, so a label at its preferred width has room
    // before the text has to be cut.
    return {fontMetrics().horizontalAdvance(full_) + 4, QLabel::sizeHint().height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    // The cut is worked out at each paint from the current width, so a resize needs no
    // bookkeeping.
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }

 private:
  QString full_;
};

// A word-wrapped label that keeps its size answers for its text. Layouts
// ask a label for its hints and heights again and again (a board card is
// measured at several widths, the lanes' stamp card once per board), and
// QLabel lays a wrapped text out anew for each answer: up to six times for
// its two hints (one of them at width 0, a line per character), once for
// every height asked. Here each answer is laid out once. The label prefers
// its text at one width, not QLabel's search for a pleasing shape (the
// card gives it the card's width), and needs one line at least.
class WrappedTextLabel : public QLabel {
 public:
  explicit WrappedTextLabel(QWidget* parent) : QLabel(parent) { setWordWrap(true); }

  // The kept heights are keyed by width alone, so the text is compared first. QLabel::setText is
  // not virtual and cannot be hooked, which leaves this query as the place to notice a new text.
  int heightForWidth(int width) const override {
    forgetIfChanged();
    auto known = heights_.constFind(width);
    if (known == heights_.constEnd()) {
      // A window resized by dragging passes many widths: past sixteen
      // the kept heights start over.
      if (heights_.size() >= 16) heights_.clear();
      known = heights_.insert(width, QLabel::heightForWidth(width));
    }
    return *known;
  }
  QSize sizeHint() const override {
    // With an average character width of 7 the label prefers 560 pixels, or its maximum width if
    // that is smaller.
    const int width = std::min(fontMetrics().averageCharWidth() * 80, maximumWidth());
    return {width, heightForWidth(width)};
  }
  QSize minimumSizeHint() const override {
    const QMargins margins = contentsMargins();
    // One line with its margins, used below as a cap: a text whose whole height is smaller is not
    // held to the larger value.
    const int line = fontMetrics().height() + 2 * margin() + margins.top() + margins.bottom();
    return {0, std::min(sizeHint().height(), line)};
  }

 protected:
  // Font, style and contents rectangle change the wrapped height while the text stays the same,
  // which forgetIfChanged cannot notice.
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ContentsRectChange) {
      heights_.clear();
    }
    QLabel::changeEvent(event);
  }

 private:
  void forgetIfChanged() const {
    if (text() == text_) return;
    text_ = text();
    heights_.clear();
  }

  // Mutable because the const size queries fill them. text_ is the text that heights_ was measured
  // for, so the two have to change together.
  mutable QString text_;
  mutable QHash<int, int> heights_;
};

// A menu row drawn in its own colour; a click runs the action and closes
// the menu.
class MenuLabelRow : public QLabel {
 public:
  MenuLabelRow(QAction* action, const QColor& color, QMenu* menu)
      : QLabel(action->text(), menu), action_(action), menu_(menu) {
    setStyleSheet(QStringLiteral("QLabel{color:%1;padding:5px 24px;}QLabel:hover{background:#F6ECEA;}")
                      .arg(color.name()));
    // Has the row repainted when the pointer enters or leaves, so the hover background follows it.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // What the action triggers might take the menu away, so a guarded pointer is tested before
    // closing it.
    QPointer<QMenu> menu(menu_);
    action_->trigger();
    if (menu) menu->close();
  }

 private:
  QAction* action_;
  QMenu* menu_;
};

// Sets both roles because labels paint with WindowText and other text widgets with Text.
void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

// The font comes in by value, so the caller's own font is left unchanged.
QFont sized(QFont font, int pixelSize, QFont::Weight weight) {
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

// An eye (open, or crossed out) for the completed-tasks toggle.
QIcon eyeIcon(bool open) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(0x4A, 0x57, 0x66), 2.4);
  p.setPen(pen);
  // Two curves between (3, 16) and (29, 16) make the lids. Their control points at y 3 and y 29
  // pull the middles to 9.5 and 22.5, so the pupil, which spans 11.5 to 20.5, fits between them.
  QPainterPath eye;
  eye.moveTo(3, 16);
  eye.quadTo(16, 3, 29, 16);
  eye.quadTo(16, 29, 3, 16);
  p.drawPath(eye);
  p.drawEllipse(QPointF(16, 16), 4.5, 4.5);
  if (!open) p.drawLine(QPointF(6, 27), QPointF(26, 5));
  return QIcon(pixmap);
}

// Set on the container of the toolbar buttons, so it cascades to them; a button's own sheet then
// overrides single properties, such as the colours of the create button.
QString toolbarButtonStyle() {
  return QStringLiteral(
      "QPushButton{background:#FFFFFF;border:1px solid #D7DFEA;border-radius:8px;padding:5px 12px;color:#253242;}"
      "QPushButton:hover{background:#F2F6FB;}"
      "QPushButton:checked{background:#2D68C4;border-color:#2D68C4;color:#FFFFFF;}"
      "QPushButton:disabled{color:#A6B0BC;background:#F5F7FA;}");
}

}  // namespace

// --- page ---

BoardsPage::BoardsPage(BoardsRouteSession* session, QWidget* parent) : QWidget(parent), session_(session) {
  // Builds the lasting widgets once. Texts, check marks, enabled states and the choice of body
  // page stay as built until syncWithState fills them in.
  setObjectName(QStringLiteral("boardsPage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 14, 20, 10);
  outer->setSpacing(10);

  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("boards-toolbar-region"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(10);
  auto* titleLabel = new ElidedLabel(header);
  // syncWithState casts title_ and description_ back to ElidedLabel without a check, so what is
  // stored in them has to be one.
  title_ = titleLabel;
  title_->setObjectName(QStringLiteral("boardsPageTitle"));
  title_->setFont(sized(font(), 22, QFont::Bold));
  setTextColor(title_, QColor(0x18, 0x24, 0x30));
  headerRow->addWidget(title_, 0, Qt::AlignVCenter);
  auto* descriptionLabel = new ElidedLabel(header);
  description_ = descriptionLabel;
  description_->setObjectName(QStringLiteral("boardsPageDescription"));
  description_->setFont(sized(font(), 13, QFont::Normal));
  setTextColor(description_, QColor(0x58, 0x67, 0x76));
  // The stretch of 1 against the title's 0 gives spare width to the description.
  headerRow->addWidget(description_, 1, Qt::AlignVCenter);

  auto* actions = new QWidget(header);
  actions->setObjectName(QStringLiteral("boards-toolbar-actions"));
  actions->setStyleSheet(toolbarButtonStyle());
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(8);
  auto makeButton = [&](const QString& text, const QString& name) {
    auto* button = new QPushButton(text, actions);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    actionRow->addWidget(button);
    return button;
  };
  auto* segment = new QWidget(actions);
  auto* segmentRow = new QHBoxLayout(segment);
  segmentRow->setContentsMargins(0, 0, 0, 0);
  // No gap here and squared inner corners below make the two buttons read as one switch.
  segmentRow->setSpacing(0);
  boardsView_ = new QPushButton(QStringLiteral("看板"), segment);
  boardsView_->setObjectName(QStringLiteral("boardsViewSwitchBoards"));
  quadrantView_ = new QPushButton(QStringLiteral("四象限"), segment);
  quadrantView_->setObjectName(QStringLiteral("boardsViewSwitchQuadrant"));
  for (QPushButton* button : {boardsView_, quadrantView_}) {
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    segmentRow->addWidget(button);
  }
  boardsView_->setStyleSheet(QStringLiteral("QPushButton{border-top-right-radius:0;border-bottom-right-radius:0;}"));
  quadrantView_->setStyleSheet(
      QStringLiteral("QPushButton{border-top-left-radius:0;border-bottom-left-radius:0;border-left:none;}"));
  actionRow->addWidget(segment);
  completedToggle_ = makeButton(QString(), QStringLiteral("boardsCompletedToggle"));
  scopeToggle_ = makeButton(QString(), QStringLiteral("boardsScopeToggle"));
  createBoard_ = makeButton(QStringLiteral("新建看板"), QStringLiteral("boardsCreateBoard"));
  createTask_ = makeButton(QStringLiteral("新建任务"), QStringLiteral("boardsCreateTask"));
  // Buttons that create take no focus from a click (Tab still reaches them).
  for (QPushButton* create : {createBoard_, createTask_}) create->setFocusPolicy(Qt::TabFocus);
  createTask_->setStyleSheet(QStringLiteral("QPushButton{background:#2D68C4;border-color:#2D68C4;color:#FFFFFF;}"
                                            "QPushButton:disabled{background:#C9D6EA;border-color:#C9D6EA;}"));
  headerRow->addWidget(actions, 0, Qt::AlignVCenter | Qt::AlignRight);
  outer->addWidget(header);

  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:#D7DFEA;border:none;"));
  outer->addWidget(divider);

  body_ = new QStackedWidget(this);
  body_->setObjectName(QStringLiteral("boardsBody"));
  emptyCard_ = buildEmptyCard(boards_page::kEmptyWorkspaceTitle, boards_page::kEmptyWorkspaceHint,
                              QStringLiteral("新建看板"), [this](QWidget* context) {
                                if (!session_) return;
                                // Looked up at the click and not captured, since the current
                                // workspace can change while this card stays in the stack.
                                const auto workspace = currentWorkspace(session_->controller().state());
                                session_->promptCreateBoard(context, workspace ? std::optional(workspace->id)
                                                                               : std::nullopt);
                              });
  emptyCard_->setObjectName(QStringLiteral("boardsEmptyWorkspace"));
  noWorkspaceCard_ = buildEmptyCard(boards_page::kNoWorkspaceTitle, QString(), QStringLiteral("新建空间"),
                                    [this](QWidget* context) {
                                      if (session_) session_->promptCreateWorkspace(context);
                                    });
  noWorkspaceCard_->setObjectName(QStringLiteral("boardsNoWorkspace"));
  lanes_ = new BoardLanesView(session, body_);
  body_->addWidget(emptyCard_);
  body_->addWidget(noWorkspaceCard_);
  body_->addWidget(lanes_);
  outer->addWidget(body_, 1);

  // A click on the shown segment changes nothing but would uncheck it: the
  // segments always show the session's mode afterwards.
  auto choose = [this](BoardsPageViewMode mode) {
    // Guards against the page going away during setViewMode: the members are read again
    // afterwards, which needs a living page.
    QPointer<BoardsPage> self(this);
    if (session_) session_->setViewMode(this, mode);
    if (!self || !session_) return;
    boardsView_->setChecked(session_->pageState().viewMode == BoardsPageViewMode::boards);
    quadrantView_->setChecked(session_->pageState().viewMode == BoardsPageViewMode::quadrant);
  };
  connect(boardsView_, &QPushButton::clicked, this, [choose] { choose(BoardsPageViewMode::boards); });
  connect(quadrantView_, &QPushButton::clicked, this, [choose] { choose(BoardsPageViewMode::quadrant); });
  connect(completedToggle_, &QPushButton::clicked, this, [this] {
    if (session_) session_->toggleShowCompletedTasks();
  });
  connect(scopeToggle_, &QPushButton::clicked, this, [this] {
    if (session_) session_->toggleShowAllTaskWorkspaces();
  });
  connect(createBoard_, &QPushButton::clicked, this, [this] {
    if (!session_) return;
    const auto workspace = currentWorkspace(session_->controller().state());
    session_->promptCreateBoard(this, workspace ? std::optional(workspace->id) : std::nullopt);
  });
  connect(createTask_, &QPushButton::clicked, this, [this] {
    if (session_) session_->promptCreateTask(this, currentWorkspace(session_->controller().state()));
  });
}

// Returns a holder that centres the card between two stretches, ready to be a page of body_. An
// empty hint adds no label at all. The action is called with the card's button as its context
// widget.
QWidget* BoardsPage::buildEmptyCard(const QString& title, const QString& hint, const QString& button,
                                    std::function<void(QWidget*)> action) {
  auto* holder = new QWidget(this);
  auto* center = new QVBoxLayout(holder);
  center->addStretch(1);
  auto* card = new QFrame(holder);
  card->setObjectName(QStringLiteral("boardsEmptyCard"));
  card->setMaximumWidth(360);
  // The id in the selector keeps the border off the labels inside, which are QFrames too.
  card->setStyleSheet(QStringLiteral("QFrame#boardsEmptyCard{background:#FFFFFF;border:1px solid #D9E1EB;"
                                     "border-radius:14px;}"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(10);
  auto* icon = new QLabel(QString::fromUtf16(u"\u25A6"), card);
  icon->setAlignment(Qt::AlignCenter);
  icon->setFont(sized(font(), 34, QFont::Normal));
  setTextColor(icon, QColor(0x2D, 0x68, 0xC4));
  icon->setStyleSheet(QStringLiteral("border:none;"));
  column->addWidget(icon);
  auto* heading = new QLabel(title, card);
  heading->setObjectName(QStringLiteral("emptyTitle"));
  heading->setAlignment(Qt::AlignCenter);
  heading->setFont(sized(font(), 15, QFont::Bold));
  heading->setStyleSheet(QStringLiteral("border:none;"));
  column->addWidget(heading);
  if (!hint.isEmpty()) {
    auto* line = new ElidedLabel(card);
    line->setObjectName(QStringLiteral("emptyHint"));
    line->setFullText(hint);
    line->setAlignment(Qt::AlignCenter);
    setTextColor(line, QColor(0x6F, 0x78, 0x82));
    line->setStyleSheet(QStringLiteral("border:none;"));
    column->addWidget(line);
  }
  auto* open = new QPushButton(button, card);
  open->setObjectName(QStringLiteral("emptyAction"));
  open->setCursor(Qt::PointingHandCursor);
  open->setStyleSheet(QStringLiteral("QPushButton{background:#2D68C4;color:#FFFFFF;border:none;border-radius:8px;"
                                     "padding:7px 16px;}"));
  // The holder is the context of the connection, so the lambda and its copy of the action go when
  // the card goes.
  connect(open, &QPushButton::clicked, holder, [open, action] { action(open); });
  column->addWidget(open, 0, Qt::AlignHCenter);
  center->addWidget(card, 0, Qt::AlignHCenter);
  center->addStretch(1);
  return holder;
}

// Names the shown page by comparing widget pointers. quadrants_ is null until the first visit to
// that view, hence its extra test, and whatever matches nothing counts as the lanes.
QString BoardsPage::bodyKind() const {
  QWidget* current = body_->currentWidget();
  if (current == emptyCard_) return QStringLiteral("empty");
  if (current == noWorkspaceCard_) return QStringLiteral("noWorkspace");
  if (quadrants_ && current == quadrants_) return QStringLiteral("quadrant");
  return QStringLiteral("lanes");
}

// The first match decides the body: no workspace, a workspace without boards, quadrant mode, else
// the lanes. Both board views are synced before they become current, so they do not come up with
// old content.
void BoardsPage::syncWithState(const WorkspaceState& state) {
  if (!session_) return;
  const BoardsPageState& page = session_->pageState();
  // A pointer and not a copy, because BoardLanesView::sync compares addresses to find out whether
  // it can share the state's boards.
  const TaskWorkspace* workspace = currentWorkspaceIn(state);
  auto* title = static_cast<ElidedLabel*>(title_);
  auto* description = static_cast<ElidedLabel*>(description_);
  boardsView_->setChecked(page.viewMode == BoardsPageViewMode::boards);
  quadrantView_->setChecked(page.viewMode == BoardsPageViewMode::quadrant);
  // Text and eye tell the present setting, not what a click would do.
  completedToggle_->setText(page.showCompletedTasks ? QStringLiteral("显示已完成") : QStringLiteral("隐藏已完成"));
  completedToggle_->setIcon(eyeIcon(page.showCompletedTasks));
  scopeToggle_->setText(page.showAllTaskWorkspaces ? QStringLiteral("全部空间") : QStringLiteral("当前空间"));
  if (!workspace) {
    // No task workspace at all: nothing to show but the way to make one.
    title->setFullText(QStringLiteral("看板"));
    description->setFullText(QString());
    description->hide();
    createBoard_->setEnabled(false);
    createTask_->setEnabled(false);
    body_->setCurrentWidget(noWorkspaceCard_);
    return;
  }
  title->setFullText(workspace->name);
  const std::optional<QString> visible = boards_page::visibleWorkspaceDescription(*workspace);
  description->setFullText(visible.value_or(QString()));
  description->setVisible(visible.has_value());
  createBoard_->setEnabled(true);
  // A task needs a board to go into, so an empty workspace offers just the creation of boards.
  createTask_->setEnabled(!workspace->boards.empty());
  if (workspace->boards.empty()) {
    body_->setCurrentWidget(emptyCard_);
    return;
  }
  if (page.viewMode == BoardsPageViewMode::quadrant) {
    std::vector<TaskWorkspace> covered;
    if (page.showAllTaskWorkspaces) {
      // The quadrant view takes a list in both scopes: the whole set of workspaces here, or a list
      // of one below.
      covered = *state.workspaces;
    } else {
      covered.push_back(*workspace);
    }
    // Made on first use: the lanes are what most visits show.
    if (!quadrants_) {
      quadrants_ = new BoardsQuadrantView(session_, body_);
      body_->addWidget(quadrants_);
      // The sync below runs before the stack has laid out its new page, so the view is given the
      // body's size by hand.
      quadrants_->resize(body_->size());
    }
    quadrants_->sync(covered, *workspace, page);
    body_->setCurrentWidget(quadrants_);
    return;
  }
  lanes_->sync(*workspace, state, page);
  body_->setCurrentWidget(lanes_);
}

// --- board card slot (drop target around a card) ---

// Cards this near the view (beside or below it) are made before they
// scroll in.
constexpr int kCardRevealMargin = 64;

// A slot lives in two phases. Until makeCard runs, model_ and heights_ answer for the card;
// afterwards the card holds the model and the slot's layout answers the size queries. There is no
// way back to the first phase.
BoardCardSlot::BoardCardSlot(BoardsRouteSession* session, BoardLanesView* lanes, QWidget* parent)
    : QWidget(parent), session_(session), lanes_(lanes) {
  setObjectName(QStringLiteral("boardCardSlot"));
  setAcceptDrops(true);
  // No layout before the card: a layout's answers would stand for the
  // slot's own (its height while the card is not made).
}

// Asking for the card makes it, hence the const_cast in a const getter. Code that must not cause
// that tests cardMade() first, as computeInsertIndex does.
BoardCardWidget* BoardCardSlot::card() const {
  if (!card_) const_cast<BoardCardSlot*>(this)->makeCard();
  return card_;
}

// Hands the waiting model to a new card and drops the estimates. The layout is added here, and
// from then on the size queries go to the base class.
void BoardCardSlot::makeCard() {
  card_ = new BoardCardWidget(session_, this);
  if (model_) card_->setModel(std::move(*model_));
  model_.reset();
  heights_.clear();
  auto* layout = new QVBoxLayout(this);
  // A placement may have been set while there was no layout, when setPlacement could not apply its
  // margins, so they are applied here.
  layout->setContentsMargins(placementMargins(placement_));
  layout->addWidget(card_);
  // A child added to a parent that already shows stays hidden until it is shown itself.
  if (isVisible()) card_->show();
  updateGeometry();
}

void BoardCardSlot::setModel(BoardCardModel model) {
  if (card_) {
    card_->setModel(std::move(model));
    return;
  }
  // Compared before the move below replaces the old model. An equal model causes no new layout,
  // since the estimates still hold.
  const bool same = model_ && *model_ == model;
  // The newer state's board is kept even when it shows the same: the
  // older state's lists are not held.
  model_ = std::move(model);
  if (same) return;
  heights_.clear();
  updateGeometry();
}

// Makes the card once the slot shows and lies near enough to the viewport. Show, move, resize and
// scrolling all lead here, as any of them can bring a slot near; a slot that has its card returns
// at once.
void BoardCardSlot::reveal() {
  if (card_ || !isVisible() || !lanes_) return;
  QWidget* viewport = lanes_->viewport();
  // The viewport in the slot's own coordinates. For a slot 500 below the viewport's top and a
  // viewport 440 high, this spans -500 to -60; the margin of 64 carries it past 0, so the slot
  // counts as near.
  const QRect view(mapFrom(viewport, QPoint(0, 0)), viewport->size());
  if (view.adjusted(-kCardRevealMargin, -kCardRevealMargin, kCardRevealMargin, kCardRevealMargin).intersects(rect())) {
    makeCard();
  }
}

// True while the card is missing, so that layouts ask heightForWidth for the estimate; later the
// slot's layout decides.
bool BoardCardSlot::hasHeightForWidth() const { return card_ ? QWidget::hasHeightForWidth() : true; }

int BoardCardSlot::heightForWidth(int width) const {
  if (card_) return QWidget::heightForWidth(width);
  // With no model or no lanes view there is nothing to measure, and the slot takes no height.
  if (!model_ || !lanes_) return 0;
  auto known = heights_.constFind(width);
  // Estimates are kept per width. setModel clears them when the model differs, makeCard when the
  // card takes over.
  if (known == heights_.constEnd()) known = heights_.insert(width, lanes_->cardHeight(*model_, width));
  return *known;
}

QSize BoardCardSlot::sizeHint() const {
  if (card_) return QWidget::sizeHint();
  // Lanes have a fixed width, so the hint is measured at the width the slot is going to get.
  const int width = lanes_ ? static_cast<int>(lanes_->geometry().laneWidth) : 0;
  return {width, heightForWidth(width)};
}

// Zero while the card is missing, so a query for the minimum measures nothing.
QSize BoardCardSlot::minimumSizeHint() const { return card_ ? QWidget::minimumSizeHint() : QSize(0, 0); }

void BoardCardSlot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reveal();
}

void BoardCardSlot::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  reveal();
}

void BoardCardSlot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  reveal();
}

// Room beside the card for the insert mark of a held board.
QMargins BoardCardSlot::placementMargins(std::optional<BoardDropPlacement> placement) {
  QMargins margins;
  if (!placement) return margins;
  // Above and below open 20 pixels, at the sides 18. The margins move the card inside its slot,
  // which is why the drop code takes positions relative to card()->pos().
  switch (*placement) {
    case BoardDropPlacement::before:
      margins.setTop(20);
      break;
    case BoardDropPlacement::after:
      margins.setBottom(20);
      break;
    case BoardDropPlacement::left:
      margins.setLeft(18);
      break;
    case BoardDropPlacement::right:
      margins.setRight(18);
      break;
  }
  return margins;
}

void BoardCardSlot::setPlacement(std::optional<BoardDropPlacement> placement) {
  // Drag moves arrive in quick succession; an unchanged placement causes neither a new layout nor
  // a repaint.
  if (placement == placement_) return;
  placement_ = placement;
  if (layout()) layout()->setContentsMargins(placementMargins(placement));
  update();
}

void BoardCardSlot::paintEvent(QPaintEvent*) {
  // Without a card there is no rectangle to draw the mark around.
  if (!placement_ || !card_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = card_->geometry();
  // A soft blue glow around the card.
  for (int i = 1; i <= 4; ++i) {
    // The rings grow by 1.5 pixels a step and fade with it: alpha 0.10 at 1.5 pixels outside the
    // card, down to 0.025 at 6.
    QColor glow = boards_ui::kAccent;
    glow.setAlphaF(0.10 / i);
    p.setPen(QPen(glow, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card.adjusted(-i * 1.5, -i * 1.5, i * 1.5, i * 1.5), 10 + i, 10 + i);
  }
  // The marks are 8 thick with their middle 6 pixels outside the card's edge; the 4 taken off is
  // half the thickness. They span 2 to 10 pixels from the card and so fit the 20 or 18 pixels that
  // placementMargins opens.
  switch (*placement_) {
    case BoardDropPlacement::before:
      boards_ui::paintInsertIndicator(p, QRectF(card.left() + 12, card.top() - 6 - 4, card.width() - 24, 8),
                                      Qt::Horizontal);
      break;
    case BoardDropPlacement::after:
      boards_ui::paintInsertIndicator(p, QRectF(card.left() + 12, card.bottom() + 6 - 4, card.width() - 24, 8),
                                      Qt::Horizontal);
      break;
    case BoardDropPlacement::left:
      boards_ui::paintInsertIndicator(p, QRectF(card.left() - 6 - 4, card.top() + 10, 8, card.height() - 20),
                                      Qt::Vertical);
      break;
    case BoardDropPlacement::right:
      boards_ui::paintInsertIndicator(p, QRectF(card.right() + 6 - 4, card.top() + 10, 8, card.height() - 20),
                                      Qt::Vertical);
      break;
  }
}

void BoardCardSlot::dragEnterEvent(QDragEnterEvent* event) {
  if (!boards_drag::acceptsBoard(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Shows the mark on entering, before the first move event. The cast holds because
  // QDragEnterEvent derives from QDragMoveEvent.
  dragMoveEvent(static_cast<QDragMoveEvent*>(event));
}

void BoardCardSlot::dragMoveEvent(QDragMoveEvent* event) {
  const auto board = boards_drag::decodeBoard(event->mimeData());
  if (!board || !boards_drag::acceptsBoard(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The top left corner of the held card, relative to this card. A pointer at (150, 90) with a
  // grab offset of (30, 20) over a card at (0, 20) gives (120, 50).
  const QPointF at = event->position() - board->grabOffset - card()->pos();
  // Not laid out yet: the stored placement stays.
  if (const auto placement = boards_page::boardDropPlacement(card()->size(), at)) setPlacement(placement);
}

void BoardCardSlot::dragLeaveEvent(QDragLeaveEvent*) { setPlacement(std::nullopt); }

void BoardCardSlot::dropEvent(QDropEvent* event) {
  const auto board = boards_drag::decodeBoard(event->mimeData());
  // Without a decoded board the point does not matter, as handleDrop refuses such data.
  const QPointF at = board ? event->position() - board->grabOffset - card()->pos() : QPointF();
  if (handleDrop(event->mimeData(), at)) event->acceptProposedAction();
}

// Clears the mark, settles the placement and hands the move to the session. The result tells
// whether the data was taken, not whether the move changed anything.
bool BoardCardSlot::handleDrop(const QMimeData* mime, const QPointF& dragPosition) {
  // Saved before the mark is cleared, which resets placement_. It serves when boardDropPlacement
  // gives no answer, and before is used when there is no stored one either.
  const std::optional<BoardDropPlacement> stored = placement_;
  setPlacement(std::nullopt);
  if (!boards_drag::acceptsBoard(mime) || !session_) return false;
  const auto board = boards_drag::decodeBoard(mime);
  std::optional<BoardDropPlacement> placement = boards_page::boardDropPlacement(card()->size(), dragPosition);
  if (!placement) placement = stored.value_or(BoardDropPlacement::before);
  // Copied by value so the closure does not depend on this slot, which a sync can renumber or
  // delete.
  const QString workspace = workspaceId;
  const QString boardId = board->boardId;
  const int lane = laneIndex;
  const int at = position;
  QPointer<BoardsRouteSession> session = session_;
  session->drop([session, workspace, boardId, lane, at, placement] {
    if (!session) return;
    const WorkspaceState& state = session->controller().state();
    // For a card at lane 1, position 2: before passes position 2 and after position 3, both in
    // lane 1 with the flag false. Left passes lane 1 and right lane 2 with the flag true and no
    // position.
    switch (*placement) {
      case BoardDropPlacement::before:
        session->run(Actions::moveBoard(state, workspace, boardId, lane, false, at));
        break;
      case BoardDropPlacement::after:
        session->run(Actions::moveBoard(state, workspace, boardId, lane, false, at + 1));
        break;
      case BoardDropPlacement::left:
        session->run(Actions::moveBoard(state, workspace, boardId, lane, true));
        break;
      case BoardDropPlacement::right:
        session->run(Actions::moveBoard(state, workspace, boardId, lane + 1, true));
        break;
    }
  });
  return true;
}

// --- board card ---

BoardCardWidget::BoardCardWidget(BoardsRouteSession* session, QWidget* parent) : QWidget(parent), session_(session) {
  // The column runs from the header over the focus line and the task rows to the hidden hint and
  // the drop area. The texts that depend on a board stay blank until showTexts fills them.
  setObjectName(QStringLiteral("boardCard"));
  // The rounded face does not cover the corners, so what lies behind the card has to be painted
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  auto* header = new QHBoxLayout();
  header->setSpacing(6);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* name = new ElidedLabel(this);
  name_ = name;
  name_->setObjectName(QStringLiteral("boardName"));
  name_->setFont(sized(font(), 16, QFont::Bold));
  setTextColor(name_, QColor(0x18, 0x24, 0x30));
  name_->setCursor(Qt::OpenHandCursor);
  meta_ = new QLabel(this);
  meta_->setObjectName(QStringLiteral("boardMeta"));
  meta_->setFont(sized(font(), 12, QFont::Normal));
  setTextColor(meta_, QColor(0x6F, 0x78, 0x82));
  meta_->setCursor(Qt::OpenHandCursor);
  texts->addWidget(name_);
  texts->addWidget(meta_);
  header->addLayout(texts, 1);
  auto squareButton = [this](const QString& text, const QString& objectName, const QString& tip) {
    auto* button = new boards_ui::SquareButton(this);
    button->setObjectName(objectName);
    button->setText(text);
    button->setToolTip(tip);
    button->setFixedSize(26, 26);
    return button;
  };
  add_ = squareButton(QStringLiteral("+"), QStringLiteral("boardAddTask"), QStringLiteral("新建任务"));
  add_->setFocusPolicy(Qt::TabFocus);  // a click leaves the focus where it was
  add_->setLook(Qt::transparent, QColor(0xEE, 0xF3, 0xF9), boards_ui::kAccent, true);
  menu_ = squareButton(QString::fromUtf16(u"\u22EF"), QStringLiteral("boardMenuButton"), QStringLiteral("看板操作"));
  header->addWidget(add_, 0, Qt::AlignTop);
  header->addWidget(menu_, 0, Qt::AlignTop);
  column->addLayout(header);
  focus_ = new WrappedTextLabel(this);
  focus_->setObjectName(QStringLiteral("boardFocus"));
  focus_->setFont(sized(font(), 12, QFont::Normal));
  setTextColor(focus_, QColor(0x6F, 0x78, 0x82));
  column->addWidget(focus_);
  tasks_ = new TaskCardColumn(TaskCardWidget::Kind::lane, 4, session, this);
  tasks_->hoverText = [this](int row) {
    const TaskItem& task = tasks_->rowModel(row).task;
    return boards_page::boardTaskTooltipMessage(task, boards_page::boardTaskDescriptionText(task));
  };
  tasks_->onCardMade = [this](TaskCardWidget* card) {
    // Wired in the column's hook, so that a card made later gets the tap handler as well.
    card->onTap = [this](TaskCardWidget* tapped) {
      if (session_) session_->highlightTask(tapped->model().task.id);
    };
  };
  // Both ways to drop a task meet in dropTaskAt with a position among the shown rows: the column
  // passes the row, the drop area below it the row count, which means the end.
  tasks_->onDropAt = [this](const boards_drag::DraggedTask& dragged, int row) { dropTaskAt(dragged, row); };
  column->addWidget(tasks_);
  hidden_ = new QLabel(this);
  hidden_->setObjectName(QStringLiteral("boardHiddenHint"));
  hidden_->setAlignment(Qt::AlignCenter);
  hidden_->setFont(sized(font(), 12, QFont::DemiBold));
  setTextColor(hidden_, QColor(0x6F, 0x78, 0x82));
  column->addWidget(hidden_);
  dropArea_ = new TaskDropArea(this);
  column->addWidget(dropArea_);
  dropArea_->onDrop = [this](const boards_drag::DraggedTask& task) { dropTaskAt(task, tasks_->rowCount()); };

  connect(add_, &QToolButton::clicked, this, [this] {
    // Guard and model are copied to the stack first. A sync during the prompt can replace model_,
    // and the copy keeps the board, whose id is passed on, alive through its shared pointer.
    QPointer<BoardsRouteSession> owner = session_;
    const BoardCardModel model = model_;
    if (owner) owner->promptCreateTaskForBoard(this, model.workspaceId, model.board->id);
  });
  connect(menu_, &QToolButton::clicked, this, [this] {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("boardMenu"));
    // The entries just record a choice. It is carried out after exec returns, so the rename prompt
    // and the confirmations do not open while the menu is still up.
    std::optional<BoardMenuAction> chosen;
    menu.addAction(QStringLiteral("重命名"), &menu, [&chosen] { chosen = BoardMenuAction::rename; });
    // Asking menuLabels keeps the menu and the list of its labels in step.
    if (menuLabels().contains(QStringLiteral("清空已完成"))) {
      // The one red entry: a label row that runs its action on a click.
      auto* clear = new QWidgetAction(&menu);
      clear->setText(QStringLiteral("清空已完成"));
      clear->setDefaultWidget(new MenuLabelRow(clear, QColor(0xC1, 0x64, 0x55), &menu));
      connect(clear, &QAction::triggered, &menu, [&chosen] { chosen = BoardMenuAction::clearCompleted; });
      menu.addAction(clear);
    }
    menu.addAction(QStringLiteral("删除"), &menu, [&chosen] { chosen = BoardMenuAction::del; });
    QPointer<BoardCardWidget> self(this);
    menu.exec(menu_->mapToGlobal(QPoint(0, menu_->height())));
    if (self && chosen) chooseMenuEntry(*chosen);
  });
}

std::vector<TaskCardWidget*> BoardCardWidget::taskCards() const { return tasks_->cards(); }

// One completed task is enough for the clear entry, whether completed tasks are shown or hidden,
// so the search stops at the first.
QStringList BoardCardWidget::menuLabels() const {
  QStringList labels{QStringLiteral("重命名")};
  for (const TaskItem& task : model_.board->tasks) {
    if (isTaskCompleted(task)) {
      labels << QStringLiteral("清空已完成");
      break;
    }
  }
  labels << QStringLiteral("删除");
  return labels;
}

void BoardCardWidget::chooseMenuEntry(BoardMenuAction action) {
  QPointer<BoardsRouteSession> session = session_;
  // The prompts get references into the copied model, which therefore has to last for the whole
  // call even if setModel runs meanwhile.
  const BoardCardModel model = model_;
  if (!session) return;
  switch (action) {
    case BoardMenuAction::rename:
      session->promptRenameBoard(this, model.workspaceId, *model.board);
      break;
    case BoardMenuAction::clearCompleted:
      session->confirmClearCompletedTasks(this, model.workspaceId, *model.board);
      break;
    case BoardMenuAction::del:
      session->confirmDeleteBoard(this, model.workspaceId, *model.board);
      break;
  }
}

void BoardCardWidget::setModel(BoardCardModel model) {
  // hasModel_ keeps a first model that happens to equal the default one from being skipped, which
  // would leave the card blank.
  if (hasModel_ && model == model_) {
    // The same to show: the newer state's board is kept, the older
    // state's lists are not held.
    model_ = std::move(model);
    return;
  }
  model_ = std::move(model);
  hasModel_ = true;
  const TaskBoard& board = *model_.board;
  // The shown tasks in stored order (keyed by id; a repeated id gets its
  // own key).
  std::vector<TaskCardColumn::Row> rows;
  rows.reserve(board.tasks.size());
  QHash<QString, int> seen;
  int hiddenCount = 0;
  for (const TaskItem& task : board.tasks) {
    if (!model_.showCompletedTasks && isTaskCompleted(task)) {
      // Counted because showTexts needs the number for the hint that stands in when nothing is
      // shown.
      ++hiddenCount;
      continue;
    }
    // Three tasks with the id a get the keys a, a#1 and a#2. The count covers shown tasks alone,
    // as hidden ones have left the loop already.
    const int repeat = seen[task.id]++;
    TaskCardModel cardModel;
    cardModel.workspaceId = model_.workspaceId;
    cardModel.boardId = board.id;
    cardModel.task = task;
    cardModel.highlighted = model_.highlightedTaskId && *model_.highlightedTaskId == task.id;
    rows.push_back(
        {repeat == 0 ? task.id : task.id + QLatin1Char('#') + QString::number(repeat), std::move(cardModel)});
  }
  // Taken before rows is moved from on the next line.
  const int shown = static_cast<int>(rows.size());
  tasks_->setRows(std::move(rows));
  showTexts(model_, shown, hiddenCount);
  update();
}

// Fills in what the card shows apart from its task rows. Model and counts come as arguments and
// model_ is not read, so measureHeight can call this on a card that was given no model.
void BoardCardWidget::showTexts(const BoardCardModel& model, int shown, int hidden) {
  const TaskBoard& board = *model.board;
  static_cast<ElidedLabel*>(name_)->setFullText(board.name);
  meta_->setText(boards_page::boardMetaLine(board));
  const std::optional<QString> focus = boards_page::visibleBoardFocus(board);
  focus_->setText(focus.value_or(QString()));
  focus_->setVisible(focus.has_value());
  menu_->setLook(model.active ? QColor(0xDC, 0xE8, 0xFB) : QColor(0xF2, 0xF5, 0xF9),
                 model.active ? QColor(0xDC, 0xE8, 0xFB) : QColor(0xF2, 0xF5, 0xF9), QColor(), false);
  const bool none = shown == 0;
  tasks_->setVisible(!none);
  hidden_->setText(boards_page::hiddenCompletedHint(hidden));
  // The hint is for a board whose tasks are all completed and hidden. A board without tasks has a
  // hidden count of 0 and shows no hint.
  hidden_->setVisible(!model.showCompletedTasks && none && hidden > 0);
  dropArea_->setEmpty(none);
}

namespace {

// Walks the layout tree and invalidates it from the top down. itemAt returns null past the last
// index, which ends the loop, and items that are not layouts end the recursion.
void forgetLayoutSizes(QLayoutItem* item) {
  item->invalidate();
  if (QLayout* layout = item->layout()) {
    for (int i = 0; QLayoutItem* child = layout->itemAt(i); ++i) forgetLayoutSizes(child);
  }
}

}  // namespace

// Measures a model without making its task cards: the texts are laid out for real and columnHeight
// supplies the rows. It is meant for a card whose own column is empty, like the stamp in
// BoardLanesView, since rows in the column would be counted twice.
int BoardCardWidget::measureHeight(const BoardCardModel& model, int width,
                                   const std::function<int(int)>& columnHeight) {
  int shown = 0;
  int hidden = 0;
  for (const TaskItem& task : model.board->tasks) {
    // The same test as in setModel, so the estimate and the finished card agree on which tasks are
    // shown.
    if (!model.showCompletedTasks && isTaskCompleted(task)) {
      ++hidden;
    } else {
      ++shown;
    }
  }
  // The column holds no rows here: it adds its own height to the texts'.
  showTexts(model, shown, hidden);
  // Hidden, nothing lays it out: the sizes every layout of the card keeps
  // go now (a text's widget only tells the card's own layout).
  forgetLayoutSizes(layout());
  const int texts = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
  if (shown == 0) return texts;
  const QMargins margins = layout()->contentsMargins() + contentsMargins();
  // The rows get the card's width less its margins: with 12 on either side and no widget margins,
  // a card 312 wide leaves 288.
  return texts + columnHeight(width - margins.left() - margins.right());
}

// Turns a position among the shown rows into an index in the stored list and passes the drop on.
// The two differ when completed tasks are hidden: in a list of A, a completed B, and C, task C is
// shown row 1 but stored index 2.
void BoardCardWidget::dropTaskAt(const boards_drag::DraggedTask& task, int shownPosition) {
  if (!session_) return;
  // The board as it is now, not as it was drawn.
  const WorkspaceState& state = session_->controller().state();
  const TaskBoard* board = nullptr;
  for (const TaskWorkspace& workspace : *state.workspaces) {
    if (workspace.id != model_.workspaceId) continue;
    for (const TaskBoard& candidate : workspace.boards) {
      if (candidate.id == model_.board->id) board = &candidate;
    }
  }
  // If the board has gone from the state there is no list to translate against, and the shown
  // position is passed on unchanged.
  const int actual = board ? boards_page::resolveActualTaskIndex(board->tasks, model_.showCompletedTasks, shownPosition)
                           : shownPosition;
  session_->dropTaskOnBoard(task.workspaceId, task.boardId, task.taskId, model_.board->id, actual);
}

// Fades the card to 35 percent while it is dragged. The widget owns its effect and deletes it when
// another is set, so passing null both removes and frees it.
void BoardCardWidget::setDragPlaceholder(bool on) {
  if (on) {
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.35);
    setGraphicsEffect(effect);
  } else {
    setGraphicsEffect(nullptr);
  }
}

void BoardCardWidget::paintEvent(QPaintEvent*) {
  // A board card is as tall as its tasks: its face is drawn from the kept
  // corners and edges, so only the parts in the painted area cost.
  QPainter p(this);
  boards_ui::paintKeptCardFace(p, size(), boards_ui::boardCardFace(model_.active));
}

// The press point is kept as the start of either a tap or a drag. mouseMoveEvent clears it when a
// drag begins, mouseReleaseEvent when the press ends.
void BoardCardWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressAt_ = event->position();
  event->accept();
}

void BoardCardWidget::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!pressAt_ || !(event->buttons() & Qt::LeftButton)) return;
  // The distance is the sum of both axes: 4 across and 5 down count as 9, which is still a press
  // where the platform's threshold is 10.
  if ((event->position() - *pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
  const QPointF grab = *pressAt_;
  // Cleared before the drag runs, so later moves do not start a second drag and a release after it
  // is not taken for a tap.
  pressAt_.reset();
  startDrag(grab);
}

void BoardCardWidget::mouseReleaseEvent(QMouseEvent* event) {
  // Worked out before pressAt_ is cleared. A release beyond the card's edge selects nothing.
  const bool tap = pressAt_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressAt_.reset();
  event->accept();
  if (tap && session_) session_->selectBoard(model_.board->id);
}

// Runs a whole drag from start to end and returns when it is over. A session that already has a
// drag in progress starts no other.
void BoardCardWidget::startDrag(const QPointF& grabOffset) {
  QPointer<BoardsRouteSession> session = session_;
  if (!session || session->dragInProgress()) return;
  // Taken before setDragPlaceholder fades the card, so the fade is not in the picture.
  const QPixmap image = boards_ui::dragImage(this, 312, 0.96);
  auto* drag = new QDrag(this);
  drag->setMimeData(boards_drag::encode(boards_drag::DraggedBoard{model_.workspaceId, model_.board->id, grabOffset}));
  drag->setPixmap(image);
  // The hot spot has to follow the scaling of the picture to 312 pixels: on a card 260 wide the
  // factor is 1.2, and a grab at (50, 10) becomes (60, 12). The payload keeps the unscaled offset,
  // because drop targets reckon in card coordinates.
  const qreal scale = width() > 0 ? 312.0 / width() : 1.0;
  drag->setHotSpot((grabOffset * scale).toPoint());
  setDragPlaceholder(true);
  QPointer<BoardCardWidget> self(this);
  session->beginDrag();
  // Blocks until the drop or a cancel while events go on being handled, so card and session are
  // tested through their guards afterwards.
  drag->exec(Qt::MoveAction);
  if (self) self->setDragPlaceholder(false);
  // Called even when the card has gone, to match beginDrag.
  if (session) session->endDrag();
}

// --- lanes ---

BoardLaneWidget::BoardLaneWidget(BoardsRouteSession* session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("boardLane"));
  setAcceptDrops(true);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(8);
  // The stretch at the end keeps the slots at the top of a lane that is taller than its cards.
  // setSlots counts its insert positions from 0 and so stays ahead of it.
  layout_->addStretch(1);
}

// Puts the given slots into the lane in order. A slot may come from another lane and is reparented
// here. One that is no longer listed just leaves the layout; deleting it is up to
// BoardLanesView::sync.
void BoardLaneWidget::setSlots(const std::vector<BoardCardSlot*>& cards) {
  // The same slots in the same order need no new layout, which is the case when a sync changed
  // nothing but their models.
  if (cards == slots_) return;
  for (BoardCardSlot* slot : slots_) layout_->removeWidget(slot);
  int index = 0;
  for (BoardCardSlot* slot : cards) {
    slot->setParent(this);
    layout_->insertWidget(index++, slot);
    // Changing its parent hides a widget, so a slot that came from another lane has to be shown
    // again.
    slot->show();
  }
  slots_ = cards;
}

void BoardLaneWidget::setLeastHeight(int height) { setMinimumHeight(height); }

// A lane moves when lanes before it come or go: its slots may now be in
// view.
void BoardLaneWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  for (BoardCardSlot* slot : slots_) slot->reveal();
}

// A lane is exactly its lane width wide: its preferred height is what its
// cards need at that width (a word-wrapped focus line is taller there than
// at the layout's own preferred width).
QSize BoardLaneWidget::sizeHint() const {
  QSize hint = QWidget::sizeHint();
  // Equal minimum and maximum widths are the trace of setFixedWidth in applyGeometry. Until that
  // has run, the layout's plain hint stands.
  if (minimumWidth() == maximumWidth() && hasHeightForWidth()) hint.setHeight(heightForWidth(minimumWidth()));
  return hint;
}

// Collects the vertical middles of the cards in lane coordinates and lets laneInsertIndex choose.
// A slot that is hidden or has no height gives nullopt but keeps its entry, so the indexes still
// match slots_.
int BoardLaneWidget::computeInsertIndex(const QPointF& dragPosition) const {
  std::vector<std::optional<double>> middles;
  for (BoardCardSlot* slot : slots_) {
    if (slot->height() <= 0 || !slot->isVisible()) {
      middles.push_back(std::nullopt);
      continue;
    }
    // The card's own rectangle leaves out the room a drop mark opened beside it. Where no card is
    // made yet the slot's rectangle serves, so a drag over the lane does not create cards.
    const QRect card = slot->cardMade() ? slot->card()->geometry().translated(slot->pos()) : slot->geometry();
    middles.push_back(card.center().y());
  }
  return boards_page::laneInsertIndex(middles, dragPosition.y());
}

void BoardLaneWidget::setInsertIndex(std::optional<int> index) {
  if (index == insertIndex_) return;
  insertIndex_ = index;
  // Index 0 has no gap above it to hold a mark, so 28 pixels are opened there; paintEvent draws
  // the mark at their middle, y 14.
  layout_->setContentsMargins(0, index && *index == 0 ? 28 : 0, 0, 0);
  update();
}

void BoardLaneWidget::paintEvent(QPaintEvent*) {
  if (!insertIndex_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = boards_ui::kDropFill;
  fill.setAlphaF(0.18);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), 14, 14);
  const int m = *insertIndex_;
  const int n = static_cast<int>(slots_.size());
  // The middle of the mark: 14 for index 0 or an empty lane, 4 above slot m in between, which is
  // half of the spacing of 8, and 12 below the last slot for the end of the lane.
  qreal y = 14;
  if (m > 0 && m < n) {
    y = slots_[static_cast<std::size_t>(m)]->geometry().top() - 4;
  } else if (m >= n && n > 0) {
    y = slots_.back()->geometry().bottom() + 8 + 4;
  }
  boards_ui::paintInsertIndicator(p, QRectF(12, y - 4, width() - 24, 8), Qt::Horizontal);
}

void BoardLaneWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!boards_drag::acceptsBoard(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  dragMoveEvent(static_cast<QDragMoveEvent*>(event));
}

void BoardLaneWidget::dragMoveEvent(QDragMoveEvent* event) {
  const auto board = boards_drag::decodeBoard(event->mimeData());
  if (!board || !boards_drag::acceptsBoard(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The held card's top left corner in lane coordinates. No card position is taken off, unlike in
  // BoardCardSlot, since the middles are in lane coordinates too.
  setInsertIndex(computeInsertIndex(event->position() - board->grabOffset));
}

void BoardLaneWidget::dragLeaveEvent(QDragLeaveEvent*) { setInsertIndex(std::nullopt); }

void BoardLaneWidget::dropEvent(QDropEvent* event) {
  const auto board = boards_drag::decodeBoard(event->mimeData());
  const QPointF at = board ? event->position() - board->grabOffset : event->position();
  if (handleDrop(event->mimeData(), at)) event->acceptProposedAction();
}

bool BoardLaneWidget::handleDrop(const QMimeData* mime, const QPointF& dragPosition) {
  const std::optional<int> stored = insertIndex_;
  setInsertIndex(std::nullopt);
  if (!boards_drag::acceptsBoard(mime) || !session_) return false;
  const auto board = boards_drag::decodeBoard(mime);
  // The index that was marked during the drag wins over a new one: the board goes where the mark
  // was, even though clearing the mark can shift the slots.
  const int index = stored ? *stored : computeInsertIndex(dragPosition);
  QPointer<BoardsRouteSession> session = session_;
  const QString workspace = workspaceId;
  const QString boardId = board->boardId;
  const int lane = laneIndex;
  session->drop([session, workspace, boardId, lane, index] {
    if (session) session->run(Actions::moveBoard(session->controller().state(), workspace, boardId, lane, false, index));
  });
  return true;
}

// A lane with no boards behind it, to the right of the real ones. A drop moves the board to
// laneIndex with the flag true and no position, as the left and right placements of a card slot
// do.
EmptyBoardLaneWidget::EmptyBoardLaneWidget(BoardsRouteSession* session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("emptyBoardLane"));
  setAcceptDrops(true);
}

void EmptyBoardLaneWidget::paintEvent(QPaintEvent*) {
  if (!hovering_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = boards_ui::kDropFill;
  fill.setAlphaF(0.72);
  QColor outline = boards_ui::kAccent;
  outline.setAlphaF(0.85);
  p.setBrush(fill);
  p.setPen(QPen(outline, 1));
  // Half a pixel inward, so the outline of one pixel is not cut off at the widget's edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  const QPointF center = QRectF(rect()).center();
  QColor shadow = boards_ui::kAccent;
  shadow.setAlphaF(0.12);
  p.setPen(Qt::NoPen);
  p.setBrush(shadow);
  // The shadow has radius 22 and sits 4 lower than the disc of radius 20 drawn over it, so it
  // shows 6 pixels below the disc and none above.
  p.drawEllipse(center + QPointF(0, 4), 22, 22);
  p.setBrush(QColor(255, 255, 255, 235));
  p.drawEllipse(center, 20, 20);
  p.setPen(QPen(boards_ui::kAccent, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(center + QPointF(-7, 0), center + QPointF(7, 0));
  p.drawLine(center + QPointF(0, -7), center + QPointF(0, 7));
}

void EmptyBoardLaneWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!boards_drag::acceptsBoard(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The whole lane is one target, so hovering is all there is to track and no position is
  // computed.
  hovering_ = true;
  update();
}

void EmptyBoardLaneWidget::dragLeaveEvent(QDragLeaveEvent*) {
  hovering_ = false;
  update();
}

void EmptyBoardLaneWidget::dropEvent(QDropEvent* event) {
  if (handleDrop(event->mimeData())) event->acceptProposedAction();
}

bool EmptyBoardLaneWidget::handleDrop(const QMimeData* mime) {
  // Cleared for refused data as well, because Qt sends no leave event after a drop.
  hovering_ = false;
  update();
  if (!boards_drag::acceptsBoard(mime) || !session_) return false;
  const auto board = boards_drag::decodeBoard(mime);
  QPointer<BoardsRouteSession> session = session_;
  const QString workspace = workspaceId;
  const QString boardId = board->boardId;
  const int lane = laneIndex;
  session->drop([session, workspace, boardId, lane] {
    if (session) session->run(Actions::moveBoard(session->controller().state(), workspace, boardId, lane, true));
  });
  return true;
}

BoardLanesView::BoardLanesView(BoardsRouteSession* session, QWidget* parent) : QScrollArea(parent), session_(session) {
  setObjectName(QStringLiteral("boardsLanes"));
  setFrameShape(QFrame::NoFrame);
  // The row grows with the viewport but not below the minimum width that applyGeometry sets; past
  // that point the horizontal bar appears.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  row_ = new QWidget(this);
  row_->setObjectName(QStringLiteral("boardsLaneRow"));
  auto* layout = new QHBoxLayout(row_);
  layout->setContentsMargins(0, 0, 8, 4);
  layout->setSpacing(static_cast<int>(boards_page::kLaneGap));
  layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWidget(row_);
  viewport()->setAutoFillBackground(false);
  row_->setAutoFillBackground(false);
  // Scrolling moves row_ as a whole. The slots keep their places inside their lanes and get no
  // move event, so they have to be asked.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &BoardLanesView::revealCards);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &BoardLanesView::revealCards);
}

// sync keys the slots by board id and repeat number, so #0 is the first board with that id. An
// unknown id gives null.
BoardCardSlot* BoardLanesView::slotOf(const QString& boardId) const {
  return cards_.value(boardId + QStringLiteral("#0"));
}

// Goes through card(), so looking up a card that is still waiting makes it.
BoardCardWidget* BoardLanesView::cardOf(const QString& boardId) const {
  BoardCardSlot* slot = slotOf(boardId);
  return slot ? slot->card() : nullptr;
}

// Tells how tall a card would be without making it. One hidden card, the stamp, is filled again
// and again for the texts, and TaskCardMeasure supplies the task rows, so a long board costs no
// task widgets.
int BoardLanesView::cardHeight(const BoardCardModel& model, int width) {
  if (!stamp_) {
    stamp_ = new BoardCardWidget(session_, this);
    stamp_->setObjectName(QStringLiteral("boardCardStamp"));
    stamp_->hide();
    // A widget that has not been shown may not have its style and font applied yet, and the font
    // is read just below.
    stamp_->ensurePolished();
    const QFont font = stamp_->taskColumn()->font();
    measure_ = session_ ? session_->cardMeasure(TaskCardWidget::Kind::lane, font)
                        : std::make_shared<TaskCardMeasure>(TaskCardWidget::Kind::lane, font);
  }
  const int gap = stamp_->taskColumn()->gap();
  return stamp_->measureHeight(model, width, [this, &model, gap](int columnWidth) {
    // The heights the card's column gives its rows (see setModel): lane
    // cards of the usual shape.
    const TaskCardModel shape;
    int total = 0;
    int rows = 0;
    for (const TaskItem& task : model.board->tasks) {
      // Has to be the filter BoardCardWidget::setModel uses, or a slot would change its height
      // when the card replaces the estimate.
      if (!model.showCompletedTasks && isTaskCompleted(task)) continue;
      TaskCardMeasure::Facts facts = measure_->facts(task);
      total += measure_->height(task, shape, facts, columnWidth);
      ++rows;
    }
    // Gaps lie between rows: three rows of 60 with a gap of 8 make 180 + 16 = 196. No rows give 0,
    // without a negative gap.
    return rows == 0 ? 0 : total + (rows - 1) * gap;
  });
}

void BoardLanesView::revealCards() {
  for (BoardCardSlot* slot : std::as_const(cards_)) slot->reveal();
}

bool BoardLanesView::focusNextPrevChild(bool next) {
  // Tab moves among widgets that exist, so the missing cards are made first; otherwise the focus
  // would pass over boards that have not come into view.
  for (BoardCardSlot* slot : std::as_const(cards_)) slot->card();
  return QScrollArea::focusNextPrevChild(next);
}

// Fits lanes and slots to the workspace and reuses the widgets it can. Lanes are added or removed
// at the end, slots are taken from cards_ by key, and what then remains in cards_ belongs to
// boards that are gone. applyGeometry comes last because it works from resolvedLanes_ and the
// finished lanes.
void BoardLanesView::sync(const TaskWorkspace& workspace, const WorkspaceState& state, const BoardsPageState& page) {
  auto* layout = static_cast<QHBoxLayout*>(row_->layout());
  const auto resolved = boards_page::resolveBoardColumnIndexes(workspace);
  resolvedLanes_ = static_cast<int>(resolved.size());
  while (static_cast<int>(lanes_.size()) < resolvedLanes_) {
    auto* lane = new BoardLaneWidget(session_, row_);
    // Inserted behind the lanes with boards and so ahead of the empty lanes, which applyGeometry
    // appends to the same layout.
    layout->insertWidget(static_cast<int>(lanes_.size()), lane, 0, Qt::AlignTop);
    lanes_.push_back(lane);
  }
  while (static_cast<int>(lanes_.size()) > resolvedLanes_) {
    BoardLaneWidget* lane = lanes_.back();
    lanes_.pop_back();
    // The slots leave the layout but remain children of the lane. Those still needed are
    // reparented by setSlots further down, before the deferred deletion takes the lane with
    // whatever it still holds.
    lane->setSlots({});
    layout->removeWidget(lane);
    lane->hide();
    lane->deleteLater();
  }
  // The cards share the state's boards: the workspace is the state's own
  // (a workspace from elsewhere is copied).
  const bool stateOwned =
      state.workspaces && std::any_of(state.workspaces->begin(), state.workspaces->end(),
                                      [&workspace](const TaskWorkspace& each) { return &each == &workspace; });
  auto shared = [&state, stateOwned](const TaskBoard& board) {
    // The aliasing constructor of shared_ptr: the pointer names one board but shares ownership of
    // the whole workspace list, which a card thereby keeps alive without a copy. That is right
    // just for boards inside that list, hence the test of stateOwned.
    return stateOwned ? std::shared_ptr<const TaskBoard>(state.workspaces, &board)
                      : std::make_shared<const TaskBoard>(board);
  };
  QHash<QString, BoardCardSlot*> kept;
  QHash<QString, int> seen;
  for (std::size_t i = 0; i < resolved.size(); ++i) {
    std::vector<BoardCardSlot*> laneSlots;
    for (std::size_t k = 0; k < resolved[i].size(); ++k) {
      const TaskBoard& board = workspace.boards[resolved[i][k]];
      // Two boards with the id b get the keys b#0 and b#1, counted lane by lane and then
      // downwards, so either has a slot of its own.
      const QString key = board.id + QLatin1Char('#') + QString::number(seen[board.id]++);
      // take also removes the entry, which leaves cards_ with the slots that no board claimed.
      BoardCardSlot* slot = cards_.take(key);
      if (!slot) slot = new BoardCardSlot(session_, this, lanes_[i]);
      // Set again for reused slots too, because the drop handlers read lane, position and
      // workspace from the slot.
      slot->laneIndex = static_cast<int>(i);
      slot->position = static_cast<int>(k);
      slot->workspaceId = workspace.id;
      slot->setModel(BoardCardModel{workspace.id, shared(board), board.id == state.activeBoardId,
                                    page.showCompletedTasks, page.highlightedTaskId});
      kept.insert(key, slot);
      laneSlots.push_back(slot);
    }
    lanes_[i]->laneIndex = static_cast<int>(i);
    lanes_[i]->workspaceId = workspace.id;
    lanes_[i]->setSlots(laneSlots);
  }
  for (BoardCardSlot* gone : std::as_const(cards_)) {
    // Hidden right away, since the deletion waits for the event loop.
    gone->hide();
    gone->deleteLater();
  }
  cards_ = kept;
  // Brings the empty lanes that stay up to date; the ones applyGeometry adds take the id from the
  // first real lane.
  for (EmptyBoardLaneWidget* empty : emptyLanes_) empty->workspaceId = workspace.id;
  applyGeometry();
}

// Works out the lane sizes from the viewport, fits the number of empty lanes to them and then
// makes the cards in view. Runs after a sync and after a resize, as either can change the result.
void BoardLanesView::applyGeometry() {
  geometry_ = boards_page::laneGeometry(viewport()->width(), viewport()->height(), resolvedLanes_);
  auto* layout = static_cast<QHBoxLayout*>(row_->layout());
  // Two lanes with boards and a laneCount of 4 leave two empty lanes, which get the lane indexes 2
  // and 3 below.
  const int emptyCount = geometry_.laneCount - resolvedLanes_;
  // sync gives its lanes one workspace id, so the first can speak for all. With no lanes the id is
  // empty.
  const QString workspace = lanes_.empty() ? QString() : lanes_.front()->workspaceId;
  while (static_cast<int>(emptyLanes_.size()) < emptyCount) {
    auto* empty = new EmptyBoardLaneWidget(session_, row_);
    empty->workspaceId = workspace;
    layout->addWidget(empty, 0, Qt::AlignTop);
    emptyLanes_.push_back(empty);
  }
  while (static_cast<int>(emptyLanes_.size()) > emptyCount) {
    EmptyBoardLaneWidget* empty = emptyLanes_.back();
    emptyLanes_.pop_back();
    layout->removeWidget(empty);
    empty->hide();
    empty->deleteLater();
  }
  const int laneWidth = static_cast<int>(geometry_.laneWidth);
  const int laneHeight = static_cast<int>(geometry_.laneHeight);
  for (std::size_t i = 0; i < lanes_.size(); ++i) {
    // The width is fixed, which BoardLaneWidget::sizeHint looks for; the height is a minimum, so a
    // long lane can grow and scroll.
    lanes_[i]->setFixedWidth(laneWidth);
    lanes_[i]->setLeastHeight(laneHeight);
  }
  for (std::size_t j = 0; j < emptyLanes_.size(); ++j) {
    emptyLanes_[j]->laneIndex = resolvedLanes_ + static_cast<int>(j);
    emptyLanes_[j]->setFixedWidth(laneWidth);
    emptyLanes_[j]->setMinimumHeight(laneHeight);
  }
  // The 8 is the right margin of the row's layout.
  row_->setMinimumWidth(static_cast<int>(geometry_.rowWidth) + 8);
  // makeCardsInView reckons from lane widths and does not depend on finished positions.
  // revealCards then goes by where the slots really are.
  makeCardsInView();
  revealCards();
}

// The lanes in view get their cards before they show: a card made while
// its lane shows lays the lanes out once more. A view not laid out yet
// has no size of its own: its cards are made once it has (its resize
// comes before its lanes show).
void BoardLanesView::makeCardsInView() {
  if (!testAttribute(Qt::WA_Resized)) return;
  const int laneWidth = static_cast<int>(geometry_.laneWidth);
  const int step = laneWidth + static_cast<int>(boards_page::kLaneGap);
  const int viewLeft = horizontalScrollBar()->value() - kCardRevealMargin;
  const int viewRight = horizontalScrollBar()->value() + viewport()->width() + kCardRevealMargin;
  for (std::size_t i = 0; i < lanes_.size(); ++i) {
    // With a lane width of 300 and a gap of 16, lane 2 spans 632 to 932. Its cards are made if
    // that overlaps the view widened by 64 on either side.
    const int left = static_cast<int>(i) * step;
    if (left >= viewRight || left + laneWidth <= viewLeft) continue;
    // Called for its effect of making the card. Vertical position is not looked at, so the cards
    // far down in such a lane are made as well.
    for (BoardCardSlot* slot : lanes_[i]->cardSlots()) slot->card();
  }
}

// A scroll area asks for its content's hint up to 36 by 24 lines; the
// lanes always fill that (they are as wide and high as the view), and
// asking them would measure every card before the view has its size.
QSize BoardLanesView::sizeHint() const {
  const int line = fontMetrics().height();
  return {36 * line, 24 * line};
}

void BoardLanesView::resizeEvent(QResizeEvent* event) {
  // The scroll area measures its lanes here: the cards now in view are
  // made first, so it measures them rather than estimates of them.
  geometry_ = boards_page::laneGeometry(viewport()->width(), viewport()->height(), resolvedLanes_);
  makeCardsInView();
  // The lanes still have their former widths while the base class lays them out. applyGeometry
  // sets the new ones afterwards and computes geometry_ afresh, since scroll bars that came or
  // went have changed the viewport.
  QScrollArea::resizeEvent(event);
  applyGeometry();
}
