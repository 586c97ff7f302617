/*
 * Draws task cards, lays them out in a column, and handles pointer work and drops on them.
 * TaskCardColumn takes rows through setRows(), asks a TaskCardMeasure for their heights, and has
 * reveal() make TaskCardWidgets for the rows near the view; its paintEvent() stamps the other rows
 * as pictures. A drag starts in a card's startDrag(), travels as mime data, and ends in
 * handleDrop() of a card or a TaskDropArea. Measuring and painting share titleWidth(),
 * maxTitleLines() and wrappedLines(), so a change to a card's layout must reach both. While the
 * session reports a drag, the column deletes no card.
 */
#include "features/boards/presentation/boards_cards.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

#include "features/boards/presentation/boards_route_session.h"
#include "shell/api/shell_context.h"

namespace boards_ui {

// Line, gap, dot, gap, line along the box's middle. The 8 is the dot's diameter and the 12 its two
// gaps of 6; the lines share the rest. In a box 256 wide each line is (256 - 20) / 2 = 118 long
// and the dot's centre is at 118 + 6 + 4 = 128. A box shorter than 20 gets lines of length 0.
void paintInsertIndicator(QPainter& painter, const QRectF& box, Qt::Orientation orientation) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kAccent);
  const bool horizontal = orientation == Qt::Horizontal;
  const qreal length = horizontal ? box.width() : box.height();
  const qreal lineLength = std::max<qreal>(0, (length - 8 - 12) / 2);
  if (horizontal) {
    const qreal y = box.center().y();
    painter.drawRoundedRect(QRectF(box.left(), y - 1, lineLength, 2), 1, 1);
    painter.drawEllipse(QPointF(box.left() + lineLength + 6 + 4, y), 4, 4);
    painter.drawRoundedRect(QRectF(box.right() - lineLength, y - 1, lineLength, 2), 1, 1);
  } else {
    const qreal x = box.center().x();
    painter.drawRoundedRect(QRectF(x - 1, box.top(), 2, lineLength), 1, 1);
    painter.drawEllipse(QPointF(x, box.top() + lineLength + 6 + 4), 4, 4);
    painter.drawRoundedRect(QRectF(x - 1, box.bottom() - lineLength, 2, lineLength), 1, 1);
  }
  painter.restore();
}

// The 14 is 7 on either side, as paintPill() centres the text. The card's title width and the
// pill's x position both build on this value, so the padding must not be changed in paintPill()
// alone.
qreal pillWidth(const QString& text, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text) + 14; }

// The half pixel on each side puts the centre of the one-pixel outline on pixel centres, so it
// stays sharp. The insets leave room above and below the face inside the widget.
QRectF CardFace::rectIn(const QSize& size) const {
  return QRectF(QPoint(0, 0), size).adjusted(0.5, insetTop + 0.5, -0.5, -insetBottom - 0.5);
}

CardFace taskCardFace(const QColor& fill, const QColor& outline, bool placeholder) {
  return {fill, outline, placeholder ? 6 : 14, 8, kTaskCardPadTop, kTaskCardPadBottom};
}

CardFace boardCardFace(bool active) {
  return {QColor(0xFF, 0xFF, 0xFF), active ? kAccent : kCardOutline, 10, 10, 0, 0};
}

// The shadow goes first, the same shape moved down by 1.5, so the face covers it except for a thin
// rim at the bottom. The caller sets antialiasing.
void paintCardFace(QPainter& p, const QSize& size, const CardFace& face) {
  const QRectF box = face.rectIn(size);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(16, 32, 56, face.shadowAlpha));
  p.drawRoundedRect(box.translated(0, 1.5), face.radius, face.radius);
  p.setBrush(face.fill);
  p.setPen(QPen(face.outline, 1));
  p.drawRoundedRect(box, face.radius, face.radius);
}

// Gives the look of paintCardFace() but draws the rounded shapes once per look and device ratio,
// then copies them. The widget's size is not in the cache key, because the kept image is stretched
// to any size from its middle row and column.
void paintKeptCardFace(QPainter& p, const QSize& size, const CardFace& face) {
  // The kept image: so many columns left and right of its one middle
  // column, so many rows above and below its middle row, that the corners
  // and the shadow's end lie within them with room to spare.
  const int side = static_cast<int>(face.radius) + 4;
  // The top takes the shadow's offset of 1.5 into account as well. For a board card (radius 10, no
  // insets) side is 14, top is 11 + 4 = 15 and bottom is 14, so the kept image is 29 by 30.
  const int top = static_cast<int>(face.insetTop + face.radius + 1.5) + 4;
  const int bottom = static_cast<int>(face.insetBottom + face.radius) + 4;
  const QSize small(2 * side + 1, top + bottom + 1);
  const qreal ratio = p.device()->devicePixelRatio();
  // A smaller target would leave the middle column or row with a width or height below 1, and at a
  // ratio such as 1.5 the parts would not fall on whole device pixels. Both cases are drawn
  // directly.
  if (size.width() < small.width() || size.height() < small.height() || ratio != std::floor(ratio)) {
    paintCardFace(p, size, face);
    return;
  }
  const int r = static_cast<int>(ratio);
  // Whatever changes the look has to be in this key. A new CardFace field that is drawn but
  // missing here would bring back an image made for another face.
  const QString key = QStringLiteral("boardCardFace %1 %2 %3 %4 %5 %6 %7")
                          .arg(face.fill.rgba(), 0, 16)
                          .arg(face.outline.rgba(), 0, 16)
                          .arg(face.shadowAlpha)
                          .arg(face.radius)
                          .arg(face.insetTop)
                          .arg(face.insetBottom)
                          .arg(r);
  QPixmap look;
  if (!QPixmapCache::find(key, &look)) {
    // The pixmap has r times the pixels and carries the ratio, so paintCardFace() can work in the
    // same logical units as on the widget.
    look = QPixmap(small * r);
    look.setDevicePixelRatio(r);
    look.fill(Qt::transparent);
    QPainter painter(&look);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardFace(painter, small, face);
    painter.end();
    QPixmapCache::insert(key, look);
  }
  // Nine parts, each copied pixel for pixel or stretched from a single
  // row or column (no filtering, so nothing of a neighbour blends in).
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Source positions count device pixels of the pixmap and so are multiplied by r; target
  // positions are logical units of the painter. The middle source part is r pixels wide or high,
  // one logical column or row.
  const int sx[4] = {0, side * r, (side + 1) * r, small.width() * r};
  const int sy[4] = {0, top * r, (top + 1) * r, small.height() * r};
  const int tx[4] = {0, side, size.width() - side, size.width()};
  const int ty[4] = {0, top, size.height() - bottom, size.height()};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      p.drawPixmap(QRect(tx[i], ty[j], tx[i + 1] - tx[i], ty[j + 1] - ty[j]), look,
                   QRect(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]));
    }
  }
  p.restore();
}

// Draws the text in the full tone over the same tone at 12 % and returns the width used. The
// painter's font, pen and brush are restored.
qreal paintPill(QPainter& painter, const QPointF& topLeft, const QString& text, const QColor& tone, const QFont& font) {
  const QFontMetricsF metrics(font);
  const QRectF box(topLeft, QSizeF(pillWidth(text, font), metrics.height() + 4));
  QColor fill = tone;
  fill.setAlphaF(0.12);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(box, 6, 6);
  painter.setFont(font);
  painter.setPen(tone);
  painter.drawText(box, Qt::AlignCenter, text);
  painter.restore();
  return box.width();
}

// grab() renders the widget at once in its present state, so a caller may change the look just for
// the image and change it back afterwards. The opacity is applied by drawing onto a transparent
// pixmap, since a grabbed picture is opaque where the widget painted.
QPixmap dragImage(QWidget* widget, int width, qreal opacity) {
  const QPixmap grabbed = widget->grab();
  const QPixmap scaled = grabbed.width() == width || grabbed.isNull()
                             ? grabbed
                             : grabbed.scaledToWidth(width, Qt::SmoothTransformation);
  QPixmap image(scaled.size());
  image.setDevicePixelRatio(scaled.devicePixelRatio());
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setOpacity(opacity);
  painter.drawPixmap(0, 0, scaled);
  return image;
}

SquareButton::SquareButton(QWidget* parent) : QToolButton(parent) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
}

// Setting the same look again returns early, so callers may do it on each refresh without causing
// a repaint.
void SquareButton::setLook(const QColor& fill, const QColor& hoverFill, const QColor& text, bool bold) {
  if (fill == fill_ && hoverFill == hoverFill_ && text == text_ && bold == bold_) return;
  fill_ = fill;
  hoverFill_ = hoverFill;
  text_ = text;
  bold_ = bold;
  update();
}

void SquareButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Without a valid hover colour the button keeps its normal fill under the pointer. The text
  // colour likewise falls back to the palette when none was set.
  const QColor fill = underMouse() && hoverFill_.isValid() ? hoverFill_ : fill_;
  if (fill.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  QFont label = font();
  label.setBold(bold_);
  p.setFont(label);
  p.setPen(text_.isValid() ? text_ : palette().color(QPalette::ButtonText));
  p.drawText(rect(), Qt::AlignCenter, text());
}

void SquareButton::enterEvent(QEnterEvent* event) {
  QToolButton::enterEvent(event);
  update();
}

void SquareButton::leaveEvent(QEvent* event) {
  QToolButton::leaveEvent(event);
  update();
}

}  // namespace boards_ui

namespace {

using boards_page::TaskDropPlacement;

// The lines of `text` wrapped at `width`, at most `maxLines`; the last one
// ends in an ellipsis when text remains.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines) {
  // An empty text or a width of zero or less gives no lines. Callers that need a height count that
  // as one line.
  QStringList lines;
  if (text.isEmpty() || width <= 0) return lines;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // The last permitted line is not taken from the layout: it gets the whole rest of the text,
    // which elidedText() cuts to the width, or leaves as it is when it fits. With maxLines 2, the
    // first pass adds a laid-out line and the second pass ends here.
    if (lines.size() + 1 == maxLines) {
      // simplified() turns line breaks and runs of blanks in the rest into single spaces, so the
      // rest stays on one line.
      const QString rest = text.mid(line.textStart());
      lines << QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width);
      break;
    }
    // Trimming takes off the blank at which the line was wrapped.
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

}  // namespace

// --- hover preview ---

PassiveHoverPreview::PassiveHoverPreview(ShellContext& shell, QWidget* card, int delayMs)
    : QObject(card), shell_(shell), card_(card), delayMs_(delayMs) {
  // The preview is a child of the card and listens to its events through this filter, so the
  // card's own handlers need to know nothing of it.
  card->installEventFilter(this);
}

// The label belongs to the window, not to the card, and would stay on the screen after the card is
// gone if it were not taken down here.
PassiveHoverPreview::~PassiveHoverPreview() {
  if (timer_) timer_->stop();
  hide();
}

// A change while the preview is showing takes effect at once: the label is refitted and placed
// again, or removed when the new message is blank. Otherwise the message waits for show().
void PassiveHoverPreview::setMessage(const QString& message) {
  if (message == message_) return;
  message_ = message;
  if (!preview_) return;
  if (message_.trimmed().isEmpty()) {
    hide();
    return;
  }
  preview_->setText(message_);
  place();
}

bool PassiveHoverPreview::timerPending() const { return timer_ && timer_->isActive(); }

// Starts the delay, or ends it together with the preview when the pointer is in the keepAway
// region. Moves while the timer runs do not restart it: with a delay of 120 ms, a move after 50 ms
// still leaves the preview due at 120.
void PassiveHoverPreview::pointerAt(const QPoint& at) {
  if (keepAway && keepAway(at)) {
    if (timer_) timer_->stop();
    hide();
    return;
  }
  if (preview_ || timerPending()) return;
  // The timer is made on first need, so a card the pointer has not reached costs none.
  if (!timer_) timer_ = shell_.makeTimer();
  // The callback holds a guarded pointer, so a tick that comes after this object's end does
  // nothing.
  QPointer<PassiveHoverPreview> self(this);
  timer_->start(delayMs_, false, [self] {
    if (self) self->show();
  });
}

bool PassiveHoverPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == card_) {
    switch (event->type()) {
      case QEvent::Enter: {
        // An enter begins afresh: a running delay or a preview left from before would otherwise
        // make pointerAt() return early.
        if (timer_) timer_->stop();
        hide();
        // An enter without a place (sent by hand) counts as on the card.
        const auto* enter = dynamic_cast<QEnterEvent*>(event);
        pointerAt(enter ? enter->position().toPoint() : QPoint(-1, -1));
        break;
      }
      case QEvent::MouseMove:
        // Moves with a button down start no preview, so none comes up because of the movement that
        // begins a drag.
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
          pointerAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        }
        break;
      case QEvent::Leave:
        if (timer_) timer_->stop();
        hide();
        break;
      case QEvent::Hide:
        // A timer may still be running at this point; show() looks at the card's visibility itself
        // and then makes no label.
        hide();
        break;
      case QEvent::Move:
      case QEvent::Resize:
        if (preview_) place();
        break;
      default:
        break;
    }
  }
  // The filter only watches. Returning true would keep these events from the card, which needs
  // them for its cursor, presses and geometry.
  return false;
}

void PassiveHoverPreview::show() {
  if (preview_ || !card_ || !card_->isVisible() || message_.trimmed().isEmpty()) return;
  QWidget* window = card_->window();
  // The window is the parent so that the label may reach beyond the card and is not clipped by the
  // scroll area around it.
  auto* label = new QLabel(message_, window);
  label->setObjectName(QStringLiteral("boardsHoverPreview"));
  // Mouse events pass through the label, so it does not take the pointer from whatever lies
  // beneath it.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setWordWrap(true);
  label->setMaximumWidth(280);
  label->setStyleSheet(QStringLiteral(
      "QLabel#boardsHoverPreview{background:rgba(24,32,44,232);color:#FFFFFF;border-radius:8px;padding:8px 10px;"
      "font-size:12px;}"));
  preview_ = label;
  place();
  label->show();
  label->raise();
}

void PassiveHoverPreview::hide() {
  if (!preview_) return;
  preview_->hide();
  preview_->deleteLater();
  // The deletion waits for the event loop, but the pointer is cleared now, so a following show()
  // can make a new label straight away.
  preview_ = nullptr;
}

// Sizes the label to its text, then puts it 8 pixels below the card, aligned with the card's left
// edge, in window coordinates.
void PassiveHoverPreview::place() {
  if (!preview_ || !card_) return;
  preview_->adjustSize();
  const QPoint at = card_->mapTo(card_->window(), QPoint(0, card_->height() + 8));
  preview_->move(at);
}

// --- task card ---

TaskCardFonts::TaskCardFonts(const QFont& base) : title(base), pill(base), tag(base) {
  title.setBold(true);
  pill.setPointSizeF(std::max<qreal>(8, pill.pointSizeF() - 1.5));
  pill.setBold(true);
  tag.setPointSizeF(std::max<qreal>(8, tag.pointSizeF() - 2));
}

TaskCardWidget::TaskCardWidget(Kind kind, BoardsRouteSession* session, QWidget* parent)
    : QWidget(parent), kind_(kind), session_(session), fonts_(font()) {
  setObjectName(kind == Kind::lane ? QStringLiteral("boardTaskCard") : QStringLiteral("quadrantTaskCard"));
  setAcceptDrops(true);
  setCursor(Qt::OpenHandCursor);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The height depends on how the title wraps, so layouts have to ask heightForWidth() instead of
  // using one fixed height.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);

  // The checkbox and the menu button are drawn and handled by the card:
  // no child widgets (a page shows many cards).
  setMouseTracking(true);
  // A card without a session only draws (the column's stamp): no preview.
  if (session) {
    hover_ = new PassiveHoverPreview(session->shell(), this, 120);
    // The menu button's tooltip ("任务操作") shows there, not the preview.
    hover_->keepAway = [this](const QPoint& at) { return menuButtonRect().contains(at); };
  }
}

TaskCardWidget::~TaskCardWidget() = default;

QStringList TaskCardWidget::menuLabels() const {
  return {QStringLiteral("排入日程"), QStringLiteral("编辑"), QStringLiteral("删除")};
}

void TaskCardWidget::chooseMenuEntry(TaskMenuAction action) {
  // The prompts may outlive this card (a redraw replaces it): keep copies.
  QPointer<BoardsRouteSession> session = session_;
  const TaskCardModel model = model_;
  if (!session) return;
  switch (action) {
    case TaskMenuAction::schedule:
      session->promptScheduleTask(this, model.workspaceId, model.boardId, model.task);
      break;
    case TaskMenuAction::edit:
      session->promptEditTask(this, model.workspaceId, model.boardId, model.task);
      break;
    case TaskMenuAction::del:
      session->confirmDeleteTask(this, model.workspaceId, model.boardId, model.task);
      break;
  }
}

// Takes over a model and does as little as the change needs: nothing for an equal one, a repaint
// for a change such as the highlight, and a new layout when one of the fields compared below
// differs. A field that comes to influence the height has to join that comparison, or the card
// keeps its old height.
void TaskCardWidget::setModel(const TaskCardModel& model) {
  if (hasModel_ && model == model_) return;
  const bool relayout = !hasModel_ || model.task.title != model_.task.title || model.task.tags != model_.task.tags ||
                        model.narrow != model_.narrow || model.compact != model_.compact ||
                        isTaskCompleted(model.task) != isTaskCompleted(model_.task) ||
                        model.task.priority != model_.task.priority;
  model_ = model;
  hasModel_ = true;
  if (hover_) hover_->setMessage(model_.hoverText);
  setProperty("taskId", model_.task.id);
  setProperty("highlighted", model_.highlighted);
  if (relayout) updateGeometry();
  update();
}

// A narrow quadrant card may use four title lines, the others two. TaskCardMeasure::height() has a
// shortcut that holds for a limit of two, and its cache key needs limits below 8.
int TaskCardWidget::maxTitleLines(Kind kind, const TaskCardModel& model) {
  if (kind == Kind::quadrant && model.narrow) return 4;
  return 2;
}

// What is left for the title after the padding, checkbox (18), gaps (8 and 6) and menu button
// (24), and on lane cards the pill with a gap of 6. A lane card 264 wide with a pill of 44.5 has
// 264 - 20 - 18 - 8 - 6 - 24 = 188, less 44 + 6, so 138. The floor of 20 keeps the text layout at
// a usable width on very narrow cards.
int TaskCardWidget::titleWidth(Kind kind, const TaskCardModel& model, int width, qreal pillWidth) {
  const int pad = model.compact ? 8 : 10;
  int available = width - 2 * pad - 18 - 8 - 6 - 24;
  if (kind == Kind::lane) available -= static_cast<int>(pillWidth) + 6;
  return std::max(20, available);
}

// The title row is at least as high as the 24-pixel menu button, and no title lines count as one.
// Two lines of 17 with tags of height 13 give 20 + 34 + 25 = 79, plus the paddings outside the
// face. Of shape only compact is read, so one shape can serve many tasks.
int TaskCardWidget::heightForLines(Kind kind, const TaskCardModel& shape, const TaskItem& task, int titleLines,
                                   int lineSpacing, int tagHeight) {
  const int pad = shape.compact ? 8 : 10;
  int height = pad * 2 + std::max(24, std::max(1, titleLines) * lineSpacing);
  // A gap of 6, then one row of chips, which paintEvent() draws 6 higher than the tag font. Tags
  // that do not fit that row are left out there, so one row is enough here.
  if (kind == Kind::lane && boards_page::boardHasVisibleTaskTags(task)) height += 6 + tagHeight + 6;
  return height + kPadTop + kPadBottom;
}

// Lays the title out on each call. TaskCardMeasure reaches the height by the same helpers but
// skips the layout where a width already decides the line count.
int TaskCardWidget::heightFor(Kind kind, const TaskCardModel& model, int width, const TaskCardFonts& fonts) {
  const qreal pill = kind == Kind::lane ? boards_ui::pillWidth(boards_page::taskPill(model.task).text, fonts.pill) : 0;
  const QStringList lines = wrappedLines(model.task.title.trimmed(), fonts.title,
                                         titleWidth(kind, model, width, pill), maxTitleLines(kind, model));
  return heightForLines(kind, model, model.task, static_cast<int>(lines.size()),
                        QFontMetrics(fonts.title).lineSpacing(), QFontMetrics(fonts.tag).height());
}

int TaskCardWidget::heightForWidth(int width) const { return heightFor(kind_, model_, width, fonts_); }

// The metrics are built from fonts_, so fonts_ has to stay declared ahead of them in the class:
// members are initialised in the order of their declaration.
TaskCardMeasure::TaskCardMeasure(TaskCardWidget::Kind kind, const QFont& base)
    : kind_(kind),
      fonts_(base),
      titleMetrics_(fonts_.title),
      lineSpacing_(QFontMetrics(fonts_.title).lineSpacing()),
      tagHeight_(QFontMetrics(fonts_.tag).height()) {}

namespace {

// Characters that a text layout shapes one by one to their own advance:
// letters, digits, punctuation, symbols and spaces of scripts that join no
// glyphs. The shared (common) characters are taken from the ranges where
// fonts draw them plainly (Latin-1 and general punctuation, CJK
// punctuation, full-width forms); emoji and the like are left to the
// layout.
bool shapesAlone(QChar ch) {
  // Half of a surrogate pair does not tell which character it belongs to.
  if (ch.isSurrogate()) return false;
  switch (ch.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
    case QChar::Separator_Space:
      break;
    // Combining marks and control characters end here, tabs and line breaks among them, because
    // their width depends on their surroundings.
    default:
      return false;
  }
  const char16_t u = ch.unicode();
  switch (ch.script()) {
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
      return true;
    case QChar::Script_Common:
      // Digits and "!" pass, and so does the full-width comma U+FF0C. An em dash, U+2014, is a
      // common character outside these ranges, so a title that contains one is measured exactly.
      return u < 0x2000 || (u >= 0x3000 && u < 0x3040) || (u >= 0xFF00 && u < 0xFFF0);
    default:
      return false;
  }
}

}  // namespace

// Adds up advances that are kept per character, so a new title made of known characters needs no
// text shaping. One character that does not shape alone makes the whole answer empty. A sum of 100
// gives a bound of 104.
std::optional<qreal> TaskCardMeasure::boundWidth(const QString& text, const QFontMetricsF& metrics,
                                                 QHash<char16_t, qreal>& advances) {
  qreal sum = 0;
  for (const QChar ch : text) {
    if (!shapesAlone(ch)) return std::nullopt;
    auto known = advances.constFind(ch.unicode());
    if (known == advances.constEnd()) known = advances.insert(ch.unicode(), metrics.horizontalAdvance(ch));
    sum += *known;
  }
  // Kerning and ligatures mostly narrow a line; the slack covers the rare
  // pair set wider and the rounding of positions.
  return sum * 1.02 + 2;
}

// The exact width of the trimmed title on one line, kept under the untrimmed one. The value -1
// marks a title with a line break, where one width says nothing about the number of lines.
qreal TaskCardMeasure::naturalWidth(const QString& title) {
  auto natural = titleWidths_.constFind(title);
  if (natural == titleWidths_.constEnd()) {
    const QString trimmed = title.trimmed();
    // A title with a line break is always laid out.
    const bool breaks = trimmed.contains(QChar::LineSeparator) || trimmed.contains(QLatin1Char('\n'));
    natural = titleWidths_.insert(title, breaks ? qreal(-1) : titleMetrics_.horizontalAdvance(trimmed));
  }
  return *natural;
}

TaskCardMeasure::Facts TaskCardMeasure::facts(const TaskCardModel& model) { return facts(model.task); }

// Collects what is known of a task before any card width is: the pill's width on lane cards, and
// the title's exact width or an upper bound for it. The result can be kept and used for several
// widths as long as the task does not change.
TaskCardMeasure::Facts TaskCardMeasure::facts(const TaskItem& task) {
  Facts facts;
  if (kind_ == TaskCardWidget::Kind::lane) {
    const QString text = boards_page::taskPill(task).text;
    auto known = pillWidths_.constFind(text);
    if (known == pillWidths_.constEnd()) known = pillWidths_.insert(text, boards_ui::pillWidth(text, fonts_.pill));
    facts.pill = *known;
  }
  const QString& title = task.title;
  // An exact width that is already known is better than a bound, as height() then has nothing left
  // to resolve. The bound comes next, and measuring the whole title is the last resort.
  if (auto exact = titleWidths_.constFind(title); exact != titleWidths_.constEnd()) {
    facts.natural = *exact;
  } else if (const auto bound = boundWidth(title.trimmed(), titleMetrics_, advances_)) {
    facts.natural = *bound;
    facts.bound = true;
  } else {
    facts.natural = naturalWidth(title);
  }
  return facts;
}

int TaskCardMeasure::height(const TaskCardModel& model, Facts& facts, int width) {
  return height(model.task, model, facts, width);
}

// Finds the line count by the cheapest test that decides it. With 138 available, a bound of 104
// means one line and a bound of 150 asks for the exact width. An exact width of 145 under a limit
// of two means two lines, while one of 138 is too close to the edge and is laid out.
int TaskCardMeasure::height(const TaskItem& task, const TaskCardModel& shape, Facts& facts, int width) {
  const int available = TaskCardWidget::titleWidth(kind_, shape, width, facts.pill);
  if (facts.bound && facts.natural >= available - 1) {
    // The bound does not tell: the exact width does.
    facts.natural = naturalWidth(task.title);
    facts.bound = false;
  }
  const int limit = TaskCardWidget::maxTitleLines(kind_, shape);
  // One line stands when neither test below applies, which is the case of a title clearly narrower
  // than the space.
  int lines = 1;
  if (facts.natural >= 0 && facts.natural > available + 1 && limit == 2) {
    // Clearly wider than the line: it wraps, and two lines are the most.
    lines = 2;
  } else if (facts.natural < 0 || facts.natural >= available - 1) {
    // Clearly narrower than the line is one line, without laying it out;
    // near the edge, or with more lines allowed, it is laid out.
    const QString& title = task.title;
    // Width and limit share one number: 138 with a limit of 2 gives 1106. As the limit stays below
    // 8, no two pairs give the same key.
    const std::pair<QString, int> key(title, available * 8 + limit);
    auto laidOut = titleLines_.constFind(key);
    if (laidOut == titleLines_.constEnd()) {
      laidOut = titleLines_.insert(
          key, static_cast<int>(wrappedLines(title.trimmed(), fonts_.title, available, limit).size()));
    }
    lines = *laidOut;
  }
  return TaskCardWidget::heightForLines(kind_, shape, task, lines, lineSpacing_, tagHeight_);
}

QSize TaskCardWidget::sizeHint() const {
  const int width = usualWidth(kind_);
  return {width, heightForWidth(width)};
}

QSize TaskCardWidget::minimumSizeHint() const { return {120, heightForWidth(120)}; }

// Only the insets matter for the rectangle, so the colours are left empty.
QRectF TaskCardWidget::faceRect() const { return boards_ui::taskCardFace({}, {}, false).rectIn(size()); }

// The box starts 2 pixels left of the padding and is 20 wide, so it ends at pad + 18, and the
// title begins 8 further on. The y offset of 2 centres it beside the 24-pixel menu button.
QRect TaskCardWidget::checkBoxRect() const {
  const int pad = model_.compact ? 8 : 10;
  const QRectF face = faceRect();
  return {static_cast<int>(face.left()) + pad - 2, static_cast<int>(face.top()) + pad + 2, 20, 20};
}

QRect TaskCardWidget::menuButtonRect() const {
  const int pad = model_.compact ? 8 : 10;
  const QRectF face = faceRect();
  return {static_cast<int>(face.right()) - pad - 24 + 2, static_cast<int>(face.top()) + pad, 24, 24};
}

// The checkbox and the menu button lie inside the card's rectangle, so they have to be tested
// before the body. The result is empty when a held pointer has left the card.
std::optional<TaskCardWidget::Part> TaskCardWidget::partAt(const QPoint& pos) const {
  if (checkBoxRect().contains(pos)) return Part::checkBox;
  if (menuButtonRect().contains(pos)) return Part::menu;
  if (rect().contains(pos)) return Part::body;
  return std::nullopt;
}

// The hidden checkbox is there to lend its style. Cards in a column share the column's; a card
// elsewhere makes its own on first use.
QCheckBox* TaskCardWidget::checkBoxLook() const {
  if (auto* column = qobject_cast<TaskCardColumn*>(parentWidget())) return column->checkBoxLook();
  if (!ownLook_) {
    ownLook_ = new QCheckBox(const_cast<TaskCardWidget*>(this));
    ownLook_->hide();
  }
  return ownLook_;
}

void TaskCardWidget::paintButtons(QPainter& p) const {
  // The checkbox as a checkbox of the page draws it (its style sheet's
  // looks included), down while it is pressed.
  QCheckBox* look = checkBoxLook();
  // A widget that was not shown has not been polished yet. Without this the style sheet might not
  // have taken effect when the option is filled from it.
  look->ensurePolished();
  QStyleOptionButton box;
  box.initFrom(look);
  box.rect = checkBoxRect();
  // Focus and hover would be those of the hidden checkbox, not of the card.
  box.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
  box.state |= isTaskCompleted(model_.task) ? QStyle::State_On : QStyle::State_Off;
  if (pressedPart_ == Part::checkBox && pressInside_) box.state |= QStyle::State_Sunken;
  if (auto* column = qobject_cast<TaskCardColumn*>(parentWidget())) {
    const QPoint at = box.rect.topLeft();
    // The cached image has its origin at the box's corner, so the option is moved to 0,0 and the
    // image is drawn at the real place. Cards at different positions can then share one image.
    box.rect.moveTopLeft(QPoint(0, 0));
    p.drawPixmap(at, column->checkBoxImage(box, p.device()->devicePixelRatio()));
  } else {
    // Clipped to its box, as the checkbox widget was: the indicator's
    // antialiased edge would bleed a pixel out of it.
    p.save();
    p.setClipRect(box.rect, Qt::IntersectClip);
    look->style()->drawControl(QStyle::CE_CheckBox, &box, &p, look);
    p.restore();
  }
  // The task menu button: a rounded square (filled on lane cards) with "…".
  const QRect menu = menuButtonRect();
  if (kind_ == Kind::lane) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(model_.highlighted ? QColor(0xDC, 0xE8, 0xFB) : QColor(0xF2, 0xF5, 0xF9));
    p.drawRoundedRect(QRectF(menu), 6, 6);
    p.restore();
  }
  p.setFont(font());
  p.setPen(palette().color(QPalette::ButtonText));
  p.drawText(menu, Qt::AlignCenter, QString::fromUtf16(u"\u22EF"));
}

void TaskCardWidget::openMenu() {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("taskMenu"));
  const std::vector<std::pair<QString, TaskMenuAction>> entries{{QStringLiteral("排入日程"), TaskMenuAction::schedule},
                                                                {QStringLiteral("编辑"), TaskMenuAction::edit},
                                                                {QStringLiteral("删除"), TaskMenuAction::del}};
  // The action merely notes the choice, which is carried out after exec() has returned and the
  // menu is closed. Closing the menu without a choice leaves this empty.
  std::optional<TaskMenuAction> chosen;
  for (const auto& [label, action] : entries) {
    const TaskMenuAction value = action;
    menu.addAction(label, &menu, [&chosen, value] { chosen = value; });
  }
  QPointer<TaskCardWidget> self(this);
  menu.exec(mapToGlobal(menuButtonRect().bottomLeft() + QPoint(0, 1)));
  if (self && chosen) chooseMenuEntry(*chosen);
}

bool TaskCardWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (menuButtonRect().contains(help->pos())) {
      QToolTip::showText(help->globalPos(), QStringLiteral("任务操作"), this, menuButtonRect());
    } else {
      QToolTip::hideText();
    }
    // The event counts as handled over the whole card, so it does not go on to the widgets around
    // it.
    return true;
  }
  return QWidget::event(event);
}

// Paints back to front: face, title, pill and tags on lane cards, then the buttons and the insert
// marker. Rows and offsets have to match heightForLines(), or the content no longer fits the
// height the layout gave.
void TaskCardWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The place a dragged card came from stays visible but faded while the drag runs. The opacity
  // holds for everything drawn after this, up to the insert marker.
  if (placeholder_) p.setOpacity(kind_ == Kind::lane ? 0.34 : 0.35);
  const bool done = isTaskCompleted(model_.task);
  const QRectF face = faceRect();
  QColor fill;
  QColor outline;
  if (kind_ == Kind::lane) {
    const QColor tint(normalizeTaskColorHex(model_.task.colorHex, model_.task.priority));
    if (done) {
      fill = model_.highlighted ? QColor(0xE2, 0xE7, 0xED) : QColor(0xF1, 0xF3, 0xF6);
      outline = QColor(0xD2, 0xD8, 0xE0);
    } else {
      fill = model_.highlighted ? QColor(0xEA, 0xF2, 0xFD) : tint;
      if (!model_.highlighted) {
        // The tint at 8 % over white.
        fill = QColor::fromRgbF(1 - 0.08 * (1 - tint.redF()), 1 - 0.08 * (1 - tint.greenF()),
                                1 - 0.08 * (1 - tint.blueF()));
      }
      outline = model_.highlighted ? boards_ui::kAccent : boards_ui::kCardOutline;
    }
  } else {
    fill = done ? QColor(0xF4, 0xF6, 0xF8) : QColor(0xFB, 0xFC, 0xFE);
    outline = QColor(0xDD, 0xE3, 0xEA);
  }
  if (placeholder_) {
    boards_ui::paintCardFace(p, size(), boards_ui::taskCardFace(fill, outline, true));
  } else {
    boards_ui::paintKeptCardFace(p, size(), boards_ui::taskCardFace(fill, outline, false));
  }

  const int pad = model_.compact ? 8 : 10;
  const qreal left = face.left() + pad + 18 + 8;
  const int available = titleWidth(
      kind_, model_, width(),
      kind_ == Kind::lane ? boards_ui::pillWidth(boards_page::taskPill(model_.task).text, fonts_.pill) : 0);
  // The struck-out copy is for drawing; wrapping below uses the plain title font, as heightFor()
  // does, so both come to the same lines.
  QFont title = fonts_.title;
  title.setStrikeOut(done);
  p.setFont(title);
  p.setPen(done ? boards_ui::kDoneText : boards_ui::kTitleText);
  const QStringList lines =
      wrappedLines(model_.task.title.trimmed(), fonts_.title, available, maxTitleLines(kind_, model_));
  const qreal lineHeight = QFontMetricsF(fonts_.title).lineSpacing();
  const qreal titleHeight = std::max<qreal>(1, lines.size()) * lineHeight;
  // A title lower than the 24-pixel button row is centred on it: one line of 18 starts 3 pixels
  // down. Two such lines, 36 high, start at the padding.
  qreal y = face.top() + pad + std::max<qreal>(0, (24 - titleHeight) / 2);
  for (const QString& line : lines) {
    p.drawText(QRectF(left, y, available, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += lineHeight;
  }
  if (kind_ == Kind::lane) {
    const boards_page::PillLook pill = boards_page::taskPill(model_.task);
    const qreal pillX = face.right() - pad - 24 - 6 - boards_ui::pillWidth(pill.text, fonts_.pill);
    boards_ui::paintPill(p, QPointF(pillX, face.top() + pad + 3), pill.text, QColor(pill.colorHex), fonts_.pill);
    const QStringList tags = boards_page::boardVisibleTaskTags(model_.task);
    if (!tags.isEmpty()) {
      const QFontMetricsF metrics(fonts_.tag);
      qreal x = left;
      const qreal top = face.top() + pad + std::max<qreal>(24, titleHeight) + 6;
      p.setFont(fonts_.tag);
      for (const QString& tag : tags) {
        const QRectF chip(x, top, metrics.horizontalAdvance(tag) + 12, metrics.height() + 6);
        // The row ends at the first chip that would pass the padding; later, shorter tags are not
        // tried.
        if (chip.right() > face.right() - pad) break;
        p.setPen(Qt::NoPen);
        p.setBrush(done ? QColor(0xE7, 0xEA, 0xEE) : QColor(0xEE, 0xF3, 0xF9));
        p.drawRoundedRect(chip, 6, 6);
        p.setPen(done ? QColor(0x6F, 0x78, 0x82) : QColor(0x1F, 0x29, 0x33));
        p.drawText(chip, Qt::AlignCenter, tag);
        x = chip.right() + 6;
      }
    }
  }
  paintButtons(p);
  // The insert marker above or below the face while a task is held over it.
  if (hoverPlacement_) {
    // The marker is drawn at full strength even on a faded card.
    p.setOpacity(1);
    // For a drop before the card, the marker's box is the strip above the face with 2 pixels more
    // on both sides, so its line runs through the middle of that strip. A drop after uses the
    // strip below the face.
    const qreal y0 = *hoverPlacement_ == TaskDropPlacement::before ? 0 : height() - kPadBottom;
    boards_ui::paintInsertIndicator(p, QRectF(12, y0 - 2, width() - 24, kPadTop + 4), Qt::Horizontal);
  }
}

// --- dragging from a card ---

// The card takes its own presses: they neither reach the board card around
// it (which would start dragging the board) nor select that board. A press
// on the checkbox or the menu button acts on release over it, as a button
// does; a press anywhere else drags on the first movement or taps.
void TaskCardWidget::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  // This point serves twice: as the start for the drag distance and as the place where the dragged
  // image is held.
  pressAt_ = event->position();
  pressedPart_ = partAt(event->position().toPoint());
  pressInside_ = true;
  if (pressedPart_ == Part::checkBox) update(checkBoxRect());
}

void TaskCardWidget::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  const QPoint at = event->position().toPoint();
  const std::optional<Part> over = partAt(at);
  // Mouse tracking is on, so this also runs without a button and keeps the cursor right for the
  // part under the pointer.
  setCursor(over == Part::checkBox || over == Part::menu ? Qt::PointingHandCursor : Qt::OpenHandCursor);
  if (!pressAt_ || !(event->buttons() & Qt::LeftButton)) return;
  if (pressedPart_ == Part::checkBox || pressedPart_ == Part::menu) {
    // A press that began on a control stays with it: leaving the control shows it released, coming
    // back shows it pressed again, and no drag starts from it.
    const bool inside = over == pressedPart_;
    if (inside != pressInside_) {
      pressInside_ = inside;
      update(checkBoxRect());
    }
    return;
  }
  if ((event->position() - *pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
  // The drag gets the point of the press, not the present one, so the image does not jump by the
  // start distance. The press is cleared first because the drag runs its own event loop, and a
  // later release must not count as a tap.
  const QPointF grab = *pressAt_;
  pressAt_.reset();
  pressedPart_.reset();
  startDrag(grab);
}

// Acts when the left button is released over the part where it was pressed. The press is cleared
// before the action, since an action may open a menu or have the card redrawn. After a drag there
// is no press left, so nothing happens.
void TaskCardWidget::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const std::optional<Part> pressed = pressAt_ ? pressedPart_ : std::nullopt;
  pressAt_.reset();
  pressedPart_.reset();
  update(checkBoxRect());
  if (!pressed || event->button() != Qt::LeftButton || partAt(event->position().toPoint()) != pressed) return;
  switch (*pressed) {
    case Part::checkBox: {
      // A copy keeps the arguments whole if the call changes or replaces this card.
      const TaskCardModel model = model_;
      if (session_) session_->toggleTaskCompleted(model.workspaceId, model.boardId, model.task.id,
                                                  !isTaskCompleted(model.task));
      break;
    }
    case Part::menu:
      openMenu();
      break;
    case Part::body:
      if (onTap) onTap(this);
      break;
  }
}

// Runs the whole drag and returns when it is over. Without a session, or while another drag is
// under way, nothing starts.
void TaskCardWidget::startDrag(const QPointF& grabOffset) {
  QPointer<BoardsRouteSession> session = session_;
  if (!session || session->dragInProgress()) return;
  boards_drag::DraggedTask payload{model_.workspaceId, model_.boardId, model_.task.id, model_.sectionIndex,
                                   grabOffset};
  // The image: the face drawn highlighted (lane cards), 264 or 220 wide.
  const TaskCardModel shown = model_;
  TaskCardModel highlighted = model_;
  highlighted.highlighted = kind_ == Kind::lane;
  // The image is grabbed before placeholder_ is set, so it shows the full card and not the faded
  // one. Changing the highlight does not affect the height, so switching the model there and back
  // moves nothing in the layout.
  setModel(highlighted);
  const int imageWidth = usualWidth(kind_);
  const QPixmap image = boards_ui::dragImage(this, imageWidth, 0.96);
  setModel(shown);
  auto* drag = new QDrag(this);
  drag->setMimeData(boards_drag::encode(payload));
  drag->setPixmap(image);
  // The image may be narrower or wider than the card, so the grab point is scaled with it. On a
  // card 330 wide with an image of 264 the factor is 0.8, and a grab at (100, 20) becomes (80,
  // 16).
  const qreal scale = width() > 0 ? static_cast<qreal>(imageWidth) / width() : 1.0;
  drag->setHotSpot((grabOffset * scale).toPoint());
  placeholder_ = true;
  update();
  QPointer<TaskCardWidget> self(this);
  // The session has to know of the drag before exec(): from then on setRows() and reveal() of the
  // columns keep their cards, the source of this drag among them. endDrag() below is the
  // counterpart.
  session->beginDrag();
  drag->exec(Qt::MoveAction);
  // exec() handles events until the drop, so the card and the session are both looked at again
  // through guarded pointers.
  if (self) {
    placeholder_ = false;
    self->update();
  }
  // Drops during the drag were held back: they act now, once the drag
  // machinery no longer uses any card.
  if (session) session->endDrag();
}

// --- dropping on a card ---

void TaskCardWidget::setPlacement(std::optional<TaskDropPlacement> placement) {
  if (placement == hoverPlacement_) return;
  hoverPlacement_ = placement;
  update();
}

void TaskCardWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!boards_drag::acceptsTask(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  const auto task = boards_drag::decodeTask(event->mimeData());
  // Subtracting the grab offset gives the dragged card's top left corner, so the side is chosen by
  // its top edge and not by the pointer. With the pointer at y 40 and a grab 30 below the top, the
  // value is 10, which is then taken relative to the face.
  const QPointF at = event->position() - task->grabOffset;
  setPlacement(boards_page::taskDropPlacement(faceRect().height(), at.y() - faceRect().top()));
}

void TaskCardWidget::dragMoveEvent(QDragMoveEvent* event) {
  const auto task = boards_drag::decodeTask(event->mimeData());
  if (!task || !boards_drag::acceptsTask(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  const QPointF at = event->position() - task->grabOffset;
  setPlacement(boards_page::taskDropPlacement(faceRect().height(), at.y() - faceRect().top()));
}

void TaskCardWidget::dragLeaveEvent(QDragLeaveEvent*) { setPlacement(std::nullopt); }

void TaskCardWidget::dropEvent(QDropEvent* event) {
  const auto task = boards_drag::decodeTask(event->mimeData());
  const QPointF at = task ? event->position() - task->grabOffset : event->position();
  if (handleDrop(event->mimeData(), at)) event->acceptProposedAction();
}

// Expects the position with the grab offset already taken off, as dropEvent() does. Returns
// whether the data was a task that is accepted, even when no onDrop is set.
bool TaskCardWidget::handleDrop(const QMimeData* mime, const QPointF& dragPosition) {
  // No leave event follows a drop, so the marker has to be taken away here, also when the data is
  // then refused.
  setPlacement(std::nullopt);
  if (!boards_drag::acceptsTask(mime)) return false;
  const auto task = boards_drag::decodeTask(mime);
  const TaskDropPlacement placement =
      boards_page::taskDropPlacement(faceRect().height(), dragPosition.y() - faceRect().top());
  if (onDrop) onDrop(this, *task, placement);
  return true;
}

// --- column of task cards ---

namespace {

// How far beyond what the view shows cards are made, and how far out they
// are dropped again (a card near the edge is not made and dropped on every
// small scroll).
constexpr int kRevealMargin = 64;
// Has to stay at least as large as kRevealMargin: reveal() places cards by looking them up among
// the rows within this margin, and a card made outside it would get no place.
constexpr int kDropMargin = 640;

}  // namespace

TaskCardColumn::TaskCardColumn(TaskCardWidget::Kind kind, int gap, BoardsRouteSession* session, QWidget* parent)
    : QWidget(parent), kind_(kind), gap_(gap), session_(session) {
  // With a session the measure comes from there; without one the column has a measure, and its
  // caches, to itself.
  measure_ = session ? session->cardMeasure(kind, font()) : std::make_shared<TaskCardMeasure>(kind, font());
  setObjectName(QStringLiteral("taskCardColumn"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QCheckBox* TaskCardColumn::checkBoxLook() {
  if (!checkBoxLook_) {
    checkBoxLook_ = new QCheckBox(this);
    checkBoxLook_->setObjectName(QStringLiteral("taskCheckBoxLook"));
    checkBoxLook_->hide();
  }
  return checkBoxLook_;
}

// Keeps one picture of the checkbox per kind, state, size and device ratio. The option's rectangle
// must start at 0,0, as its position is not part of the key. For a 20 by 20 box at ratio 2 the
// pixmap has 40 by 40 pixels.
QPixmap TaskCardColumn::checkBoxImage(const QStyleOptionButton& option, qreal devicePixelRatio) {
  const QString key = QStringLiteral("%1 %2 %3x%4 %5")
                          .arg(kind_ == TaskCardWidget::Kind::lane ? QLatin1String("lane") : QLatin1String("quadrant"))
                          .arg(static_cast<int>(option.state))
                          .arg(option.rect.width())
                          .arg(option.rect.height())
                          .arg(devicePixelRatio);
  QHash<QString, QPixmap>& images = session_ ? session_->checkBoxImages() : checkBoxImages_;
  auto kept = images.constFind(key);
  if (kept != images.constEnd()) return *kept;
  QPixmap image(option.rect.size() * devicePixelRatio);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    QCheckBox* look = checkBoxLook();
    look->style()->drawControl(QStyle::CE_CheckBox, &option, &painter, look);
  }
  images.insert(key, image);
  return image;
}

void TaskCardColumn::changeEvent(QEvent* event) {
  // A new style sheet, palette or font may draw the checkbox otherwise.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::FontChange) {
    checkBoxImages_.clear();
    if (session_) session_->checkBoxImages().clear();
  }
  QWidget::changeEvent(event);
}

// Replaces the rows while cards whose key is still there live on with their new model. Keys have
// to be unique, since one card is kept per key. What was measured for the old rows is dropped
// first, as reveal() at the end works with the new heights.
void TaskCardColumn::setRows(std::vector<Row> rows) {
  rows_ = std::move(rows);
  facts_.clear();
  measuredWidth_ = -1;
  otherTotals_.clear();
  // Cards whose row went are dropped now; the others follow their row.
  QHash<QString, int> rowByKey;
  rowByKey.reserve(static_cast<qsizetype>(rows_.size()));
  for (int i = 0; i < rowCount(); ++i) rowByKey.insert(rows_[static_cast<std::size_t>(i)].key, i);
  const bool dragging = session_ && session_->dragInProgress();
  for (auto it = made_.begin(); it != made_.end();) {
    const auto row = rowByKey.constFind(it.key());
    if (row == rowByKey.constEnd()) {
      // During a drag a card may be the drag's source, so it is hidden but stays in made_. A later
      // setRows() or reveal() without a drag deletes it if its row has not come back.
      if (dragging) {
        it.value()->hide();
        ++it;
        continue;
      }
      it.value()->hide();
      it.value()->deleteLater();
      it = made_.erase(it);
      continue;
    }
    it.value()->setModel(shownModel(*row));
    ++it;
  }
  updateGeometry();
  reveal();
  update();
}

// The hover text is worked out when a row is given to a card or the stamp, not for the whole list
// in advance.
TaskCardModel TaskCardColumn::shownModel(int row) const {
  TaskCardModel model = rows_[static_cast<std::size_t>(row)].model;
  if (hoverText) model.hoverText = hoverText(row);
  return model;
}

// The cards that exist now, from top to bottom; rows far from the view have none. The hash has no
// order, so they are sorted by row, and cards kept through a drag after their row went are left
// out.
std::vector<TaskCardWidget*> TaskCardColumn::cards() const {
  std::vector<std::pair<int, TaskCardWidget*>> byRow;
  byRow.reserve(static_cast<std::size_t>(made_.size()));
  QHash<QString, int> rowByKey;
  for (int i = 0; i < rowCount(); ++i) rowByKey.insert(rows_[static_cast<std::size_t>(i)].key, i);
  for (auto it = made_.constBegin(); it != made_.constEnd(); ++it) {
    const auto row = rowByKey.constFind(it.key());
    if (row != rowByKey.constEnd()) byRow.emplace_back(*row, it.value());
  }
  std::sort(byRow.begin(), byRow.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TaskCardWidget*> out;
  out.reserve(byRow.size());
  for (const auto& [row, card] : byRow) out.push_back(card);
  return out;
}

// Looks the row up through the card's key, so the answer fits the present rows even if they
// changed after the card was made. It is empty for a card that is not this column's or whose row
// is gone.
std::optional<int> TaskCardColumn::rowOf(const TaskCardWidget* card) const {
  for (auto it = made_.constBegin(); it != made_.constEnd(); ++it) {
    if (it.value() != card) continue;
    for (int i = 0; i < rowCount(); ++i) {
      if (rows_[static_cast<std::size_t>(i)].key == it.key()) return i;
    }
  }
  return std::nullopt;
}

// Fills the tops, heights and total for one width, and does nothing if they are already for that
// width. Heights of 60 and 80 with a gap of 8 give tops 0 and 68 and a total of 148, without a gap
// after the last row.
void TaskCardColumn::measure(int width) const {
  if (width == measuredWidth_) return;
  measuredWidth_ = width;
  const std::size_t n = rows_.size();
  tops_.resize(n);
  heights_.resize(n);
  int y = 0;
  for (std::size_t i = 0; i < n; ++i) {
    tops_[i] = y;
    heights_[i] = rowHeight(i, width);
    y += heights_[i] + gap_;
  }
  total_ = n == 0 ? 0 : y - gap_;
}

int TaskCardColumn::rowHeight(std::size_t row, int width) const {
  // The facts are gathered for the whole list on first need and then kept. Their number is the
  // sole sign that they fit, so setRows() has to clear them even when the new list is equally
  // long.
  if (facts_.size() != rows_.size()) {
    facts_.clear();
    facts_.reserve(rows_.size());
    for (const Row& each : rows_) facts_.push_back(measure_->facts(each.model));
  }
  return measure_->height(rows_[row].model, facts_[row], width);
}

// The row must lie between 0 and rowCount() - 1. It need not have a card.
QRect TaskCardColumn::rowRect(int row) const {
  measure(width());
  const auto i = static_cast<std::size_t>(row);
  return QRect(0, tops_.at(i), width(), heights_.at(i));
}

int TaskCardColumn::heightForWidth(int width) const {
  // A column not shown is laid out at widths that are not yet its own (a
  // board card made at the default size, a page before the stack sized
  // it), and every new width may mean laying out titles: it answers for
  // the width it last showed at, or the usual card width, and layouts ask
  // again once it shows (showEvent).
  if (!isVisible()) return heightAt(measuredWidth_ >= 0 ? measuredWidth_ : TaskCardWidget::usualWidth(kind_));
  return heightAt(width);
}

int TaskCardColumn::heightAt(int width) const {
  // Layouts ask at several widths: the places are kept for the column's own
  // width, the totals of the others by width.
  if (width == measuredWidth_ || measuredWidth_ < 0) {
    // If nothing was measured yet, this width becomes the measured one even if the column does not
    // get it. reveal(), rowRect() and paintEvent() measure for the real width before they use the
    // places.
    measure(width);
    return total_;
  }
  auto known = otherTotals_.constFind(width);
  if (known == otherTotals_.constEnd()) {
    int total = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) total += rowHeight(i, width) + gap_;
    known = otherTotals_.insert(width, rows_.empty() ? 0 : total - gap_);
  }
  return *known;
}

// The height is the layout's to ask for the width it gives (heightForWidth):
// the hint is taken at the usual card width, and the least height is none
// (a height measured at some passing narrow width would hold the column
// taller than its cards).
QSize TaskCardColumn::sizeHint() const {
  const int hint = TaskCardWidget::usualWidth(kind_);
  return {hint, heightAt(hint)};
}

QSize TaskCardColumn::minimumSizeHint() const {
  return {120, 0};
}

// Finds the nearest scroll area above the column and connects to it once. reveal() calls this each
// time, as the column may be put into a scroll area after it was made.
void TaskCardColumn::watchScrollArea() {
  if (scrollArea_) return;
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
      scrollArea_ = area;
      break;
    }
  }
  if (!scrollArea_) return;
  connect(scrollArea_->verticalScrollBar(), &QScrollBar::valueChanged, this, &TaskCardColumn::reveal);
  connect(scrollArea_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TaskCardColumn::reveal);
  // A resized viewport can uncover rows without moving a scroll bar or changing the column.
  scrollArea_->viewport()->installEventFilter(this);
}

bool TaskCardColumn::eventFilter(QObject* watched, QEvent* event) {
  if (scrollArea_ && watched == scrollArea_->viewport() && event->type() == QEvent::Resize) reveal();
  return QWidget::eventFilter(watched, event);
}

// The rows from first up to but not including last that touch the viewport, widened by the margin.
// Hidden or outside a scroll area the range is empty, so no cards are made and paintEvent() draws
// the rows.
std::pair<int, int> TaskCardColumn::rowsInView(int margin) const {
  if (!scrollArea_ || !isVisible() || rows_.empty()) return {0, 0};
  QWidget* viewport = scrollArea_->viewport();
  return rowsIn(QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size()).adjusted(-margin, -margin, margin, margin));
}

// Searches the tops by halving, so measure() must have run for the present width. The sideways
// part of the area counts too: a column scrolled out to the left or right has no rows in view.
std::pair<int, int> TaskCardColumn::rowsIn(const QRect& area) const {
  const QRect view = area;
  if (rows_.empty() || !view.intersects(QRect(0, 0, std::max(width(), 1), std::max(total_, 1)))) return {0, 0};
  // Finds the first row that ends below the area's top. The comparison gets a reference into
  // tops_, and the index for the matching height comes from its address, so this works only on the
  // vector itself. With rows at 0 to 60 and 68 to 148, a top of 65 gives row 1.
  const auto first = std::upper_bound(tops_.begin(), tops_.end(), view.top(), [this](int y, const int& top) {
    const auto i = static_cast<std::size_t>(&top - tops_.data());
    return y < top + heights_[i];
  });
  // QRect's bottom() is the last pixel inside, so one more is the first outside, and a row
  // starting there is no longer in view. An area from 61 to 67 in the example's gap gives first 1
  // and last 1, so no rows.
  const auto last = std::lower_bound(tops_.begin(), tops_.end(), view.bottom() + 1);
  return {static_cast<int>(first - tops_.begin()), static_cast<int>(last - tops_.begin())};
}

// Brings the cards in line with the view: drops those far outside, makes the missing ones near it
// and puts them in place. It runs after scrolling, resizing, moving, showing and new rows. Rows
// between the two margins keep a card they have but do not get a new one. A hidden column that
// still has cards drops them here, as its range is empty.
void TaskCardColumn::reveal() {
  watchScrollArea();
  // Hidden, nothing shows: cards are made once it is shown.
  if (!isVisible() && made_.isEmpty()) return;
  measure(width());
  const auto [first, last] = rowsInView(kRevealMargin);
  const auto [keepFirst, keepLast] = rowsInView(kDropMargin);
  const bool dragging = session_ && session_->dragInProgress();
  QHash<QString, int> keep;
  for (int i = keepFirst; i < keepLast; ++i) keep.insert(rows_[static_cast<std::size_t>(i)].key, i);
  if (!dragging) {
    for (auto it = made_.begin(); it != made_.end();) {
      if (keep.contains(it.key())) {
        ++it;
        continue;
      }
      it.value()->hide();
      it.value()->deleteLater();
      it = made_.erase(it);
    }
  }
  for (int i = first; i < last; ++i) {
    const Row& row = rows_[static_cast<std::size_t>(i)];
    TaskCardWidget* card = made_.value(row.key);
    if (!card) {
      card = new TaskCardWidget(kind_, session_, this);
      card->setModel(shownModel(i));
      card->onDrop = [this](TaskCardWidget* target, const boards_drag::DraggedTask& dragged,
                            TaskDropPlacement placement) {
        // The row is looked up at the time of the drop, since the rows may have changed after the
        // card was made. The result is an insertion index: after row 2 means 3, before it means 2.
        const std::optional<int> shown = rowOf(target);
        if (shown && onDropAt) onDropAt(dragged, placement == TaskDropPlacement::after ? *shown + 1 : *shown);
      };
      // The card has its model by now but is not yet in made_, so cards() does not list it during
      // this call.
      if (onCardMade) onCardMade(card);
      made_.insert(row.key, card);
    }
  }
  // Every kept card at its row's place.
  for (auto it = made_.constBegin(); it != made_.constEnd(); ++it) {
    const auto row = keep.constFind(it.key());
    if (row == keep.constEnd()) continue;
    const auto i = static_cast<std::size_t>(*row);
    TaskCardWidget* card = it.value();
    const QRect place(0, tops_[i], width(), heights_[i]);
    if (card->geometry() != place) card->setGeometry(place);
    // A child made after its parent was shown stays hidden until it is shown itself. This also
    // brings back a card that setRows() hid during a drag and whose row has returned.
    if (card->isHidden()) card->show();
  }
}

void TaskCardColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  reveal();
}

void TaskCardColumn::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // When a layout moves the column, other rows may come into view although no scroll bar changed.
  reveal();
}

void TaskCardColumn::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Heights given while hidden were for another width (heightForWidth).
  updateGeometry();
  reveal();
}

void TaskCardColumn::paintEvent(QPaintEvent* event) {
  // Places without a card (far from the view, or a grab of the whole
  // column) are drawn by a hidden card of the same kind.
  measure(width());
  QSet<QString> madeKeys;
  for (auto it = made_.constBegin(); it != made_.constEnd(); ++it) {
    // isVisibleTo() leaves the column's own state out, so a grab of a hidden column still tells
    // shown cards from hidden ones.
    if (it.value()->isVisibleTo(this)) madeKeys.insert(it.key());
  }
  QPainter painter(this);
  const auto [first, last] = rowsIn(event->rect());
  for (int i = first; i < last; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const QRect place(0, tops_[index], width(), heights_[index]);
    if (madeKeys.contains(rows_[index].key)) continue;
    if (!stamp_) {
      // Without a session the stamp has no hover preview, and it is not in made_, so cards() and
      // rowOf() do not know it. As a child of the column it uses the same checkbox look, and
      // without a name it is not found under the one the cards carry.
      stamp_ = new TaskCardWidget(kind_, nullptr, this);
      stamp_->setObjectName(QString());
      stamp_->hide();
    }
    stamp_->setModel(shownModel(i));
    stamp_->resize(place.size());
    // Through a pixmap: the painter may be a grab's, offset to this column.
    painter.drawPixmap(place.topLeft(), stamp_->grab());
  }
}

// --- task drop area ---

TaskDropArea::TaskDropArea(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("taskDropArea"));
  setAcceptDrops(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The height and the text both depend on this flag, so the layout is asked again as well as the
// paint.
void TaskDropArea::setEmpty(bool empty) {
  if (empty == empty_) return;
  empty_ = empty;
  updateGeometry();
  update();
}

QString TaskDropArea::text() const {
  if (empty_) return hovering_ ? QStringLiteral("松开即可放到这里") : QStringLiteral("把任务拖到这里，或先创建一个任务");
  return hovering_ ? QStringLiteral("放入此看板") : QString();
}

// An empty board keeps 42 pixels for its hint. With tasks in it the area has no height until
// something hovers, when it opens to 28.
QSize TaskDropArea::sizeHint() const {
  if (empty_) return {200, 42};
  return {200, hovering_ ? 28 : 0};
}

void TaskDropArea::setHovering(bool hovering) {
  if (hovering == hovering_) return;
  hovering_ = hovering;
  updateGeometry();
  update();
}

void TaskDropArea::paintEvent(QPaintEvent*) {
  if (!empty_ && !hovering_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset is half of the 1.4 pen, so the outline stays whole inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
  if (hovering_) {
    p.setBrush(boards_ui::kDropFill);
    p.setPen(QPen(boards_ui::kAccent, 1.4));
  } else {
    p.setBrush(QColor(0xF7, 0xFA, 0xFD));
    p.setPen(QPen(QColor(0xD7, 0xDF, 0xEA), 1));
  }
  p.drawRoundedRect(box, 8, 8);
  QFont label = font();
  label.setBold(true);
  if (empty_) {
    // Replaces the bold set above with a lighter weight, as setBold() and setWeight() change the
    // same value.
    label.setWeight(QFont::DemiBold);
    p.setPen(QColor(0x60, 0x70, 0x82));
  } else {
    p.setPen(boards_ui::kAccent);
  }
  p.setFont(label);
  p.drawText(box, Qt::AlignCenter, text());
}

void TaskDropArea::dragEnterEvent(QDragEnterEvent* event) {
  if (!boards_drag::acceptsTask(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setHovering(true);
}

void TaskDropArea::dragLeaveEvent(QDragLeaveEvent*) { setHovering(false); }

void TaskDropArea::dropEvent(QDropEvent* event) {
  if (handleDrop(event->mimeData())) event->acceptProposedAction();
}

// The hover look ends first, because a drop is not followed by a leave event. The task is handed
// on without a position, as the area stands for the board as a whole. Returns false for data that
// is not an accepted task.
bool TaskDropArea::handleDrop(const QMimeData* mime) {
  setHovering(false);
  if (!boards_drag::acceptsTask(mime)) return false;
  if (onDrop) onDrop(*boards_drag::decodeTask(mime));
  return true;
}
