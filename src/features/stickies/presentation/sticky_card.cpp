/*
 * Draws a sticky as a rounded card and turns pointer input on it into signals. The painter
 * functions need just a painter and a size, so the face and the grip can also be drawn without a
 * card widget. A StickyCard puts a header above a text field and, unless enlarged, a resize grip
 * in the corner; its editors come from outside through adoptEditors, which may run before or after
 * setSticky. Header and grip keep the gesture state and report moves as deltas between successive
 * events.
 */
#include "features/stickies/presentation/sticky_card.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "features/stickies/presentation/sticky_icons.h"

namespace {

const QColor kBorder(0xD8, 0xDD, 0xE6);
const QColor kHeaderFill(0xFF, 0xF7, 0xD6);
const QColor kHeaderFillChecked(0xF1, 0xF3, 0xF6);
const QColor kBodyFill(0xEA, 0xF3, 0xFF);
const QColor kBodyFillChecked(0xEF, 0xF4, 0xFA);
const QColor kIconColor(0x5B, 0x67, 0x75);

// The buttons take no focus, so a click leaves the caret in the field being edited. Without an
// arrow cursor of their own they would show the header's open hand.
QToolButton* headerButton(StickyIconKind kind, int iconSize, const QString& tooltip, const QString& name,
                          QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setIcon(stickyIcon(kind, kIconColor, iconSize));
  button->setIconSize(QSize(iconSize, iconSize));
  button->setToolTip(tooltip);
  button->setCursor(Qt::ArrowCursor);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(26, 26);
  button->setStyleSheet(QStringLiteral(
      "QToolButton{border:none;background:transparent;border-radius:6px;}"
      "QToolButton:hover{background:rgba(0,0,0,18);}"));
  return button;
}

// The movement of a mouse event since `last`, in screen pixels.
QPointF screenPosition(const QMouseEvent* event) { return event->globalPosition(); }

}  // namespace

// --- painters ---

std::vector<QLineF> stickyGripStrokes(const QSizeF& size) {
  std::vector<QLineF> strokes;
  // On the 22 x 22 grip the strokes run (4,19)-(19,4), (9,19)-(19,9) and (14,19)-(19,14), getting
  // shorter towards the corner.
  for (const double v : {4.0, 9.0, 14.0}) {
    strokes.emplace_back(QPointF(v, size.height() - 3), QPointF(size.width() - 3, v));
  }
  return strokes;
}

void paintStickyGrip(QPainter& painter, const QSizeF& size) {
  QPen pen(QColor(0x9A, 0xA7, 0xB5), 1.25);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  for (const QLineF& line : stickyGripStrokes(size)) painter.drawLine(line);
}

QPainterPath stickyEditorClipPath(const QSizeF& size, double radius) {
  const double w = size.width();
  const double h = size.height();
  QPainterPath path;
  path.moveTo(0, 0);
  path.lineTo(w, 0);
  path.lineTo(w, h - radius);
  path.quadTo(w, h, w - radius, h);
  path.lineTo(radius, h);
  path.quadTo(0, h, 0, h - radius);
  path.closeSubpath();
  return path;
}

std::vector<QLineF> stickyGridLines(const QSizeF& size, double spacing) {
  std::vector<QLineF> lines;
  // Both ends count: 100 x 80 at spacing 40 gives x = 0, 40, 80 and y = 0, 40, 80, so six lines.
  // The spacing must be above zero, or the loops don't advance.
  for (double x = 0; x <= size.width(); x += spacing) lines.emplace_back(x, 0, x, size.height());
  for (double y = 0; y <= size.height(); y += spacing) lines.emplace_back(0, y, size.width(), y);
  return lines;
}

void paintStickyGrid(QPainter& painter, const QSizeF& size) {
  QPen pen(QColor(0xE9, 0xEE, 0xF5), 0);  // the thinnest (cosmetic) stroke
  painter.setPen(pen);
  const std::vector<QLineF> lines = stickyGridLines(size);
  painter.drawLines(lines.data(), static_cast<int>(lines.size()));
}

void paintStickyCardFace(QPainter& p, const QSizeF& size, bool checked) {
  const double radius = StickyCard::kRadius;
  const double headerHeight = StickyCard::kHeaderHeight;
  // The half-pixel inset centres the 1 wide outline on pixels and keeps it inside the widget. A
  // 200 x 150 card gets a box from 0.5 to 199.5 across and from 0.5 to 149.5 down.
  const QRectF box = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(box, radius, radius);
  // Header: the top of the rounded outline.
  p.save();
  p.setClipRect(QRectF(0, 0, size.width(), headerHeight), Qt::IntersectClip);
  p.fillPath(outline, checked ? kHeaderFillChecked : kHeaderFill);
  p.restore();
  // Body, clipped to the card's curved bottom corners.
  const QRectF body(0.5, headerHeight, box.width(), box.bottom() - headerHeight);
  p.fillPath(stickyEditorClipPath(body.size(), radius).translated(body.topLeft()),
             checked ? kBodyFillChecked : kBodyFill);
  // The lines go on after both fills, which would otherwise cover the inner half of the outline.
  // The brush is cleared because drawPath fills with it too.
  p.save();
  p.setPen(QPen(kBorder, 1));
  p.drawLine(QPointF(box.left(), headerHeight - 0.5), QPointF(box.right(), headerHeight - 0.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline);
  p.restore();
}

// --- editors ---

StickyTitleEditor::StickyTitleEditor(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("stickyTitleEditor"));
  setFrame(false);
  setPlaceholderText(QStringLiteral("标题"));
  setTextMargins(0, 0, 0, 0);
  setChecked(false);
}

void StickyTitleEditor::setChecked(bool checked) {
  QFont f = font();
  f.setPixelSize(13);
  f.setBold(true);
  f.setStrikeOut(checked);
  setFont(f);
  setStyleSheet(QStringLiteral("QLineEdit{border:none;background:transparent;padding:0;margin:0;color:%1;}")
                    .arg(checked ? QStringLiteral("#687686") : QStringLiteral("#253241")));
}

void StickyTitleEditor::replaceText(const QString& value) {
  if (text() == value) return;
  const int caret = cursorPosition();
  const QSignalBlocker block(this);
  setText(value);
  // setText moves the caret to the end, so the earlier place is restored within the new length:
  // caret 8 in a text of 5 ends at 5, in an empty one at 0.
  setCursorPosition(std::clamp(caret, 0, static_cast<int>(value.size())));
}

StickyTextEditor::StickyTextEditor(QWidget* parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("stickyTextEditor"));
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setViewportMargins(kMarginLeft, kMarginTop, kMarginRight, kMarginBottom);
  // With no document margin the text starts exactly at the viewport margins; StickySketchStyle
  // derives its text area from the same constants.
  document()->setDocumentMargin(0);
  setPlaceholderText(QStringLiteral("临时记一笔..."));
  setChecked(false);
  applyLineHeight();
  // First connection: the cache is current before anyone else hears.
  connect(this, &QTextEdit::textChanged, this, [this] { text_ = toPlainText(); });
}

void StickyTextEditor::setChecked(bool checked) {
  QFont f = font();
  f.setPixelSize(14);
  f.setStrikeOut(checked);
  setFont(f);
  // StickySketch copies its body font from this document, so it has to follow the editor's.
  document()->setDefaultFont(f);
  setStyleSheet(QStringLiteral("QTextEdit{border:none;background:transparent;padding:0;margin:0;color:%1;}")
                    .arg(checked ? QStringLiteral("#6C7885") : QStringLiteral("#1C2530")));
}

void StickyTextEditor::applyLineHeight() {
  // A format change counts as a document change, so without the blocker the editor would emit
  // textChanged although no character changed.
  const QSignalBlocker block(this);
  QTextCursor cursor(document());
  cursor.select(QTextCursor::Document);
  QTextBlockFormat format;
  format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
  cursor.mergeBlockFormat(format);
}

void StickyTextEditor::replaceText(const QString& value) {
  if (text_ == value) return;
  const int caret = textCursor().position();
  {
    const QSignalBlocker block(this);
    setPlainText(value);
  }
  // The blocked signal also kept the constructor's lambda from refreshing the cache, so it is done
  // here; the caret limit below relies on it.
  text_ = toPlainText();
  // setPlainText starts with fresh blocks that lack the line height.
  applyLineHeight();
  QTextCursor cursor = textCursor();
  cursor.setPosition(std::clamp(caret, 0, static_cast<int>(text_.size())));
  setTextCursor(cursor);
}

// --- header ---

StickyCardHeader::StickyCardHeader(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("stickyHeader"));
  setFixedHeight(StickyCard::kHeaderHeight);
  setDraggable(true);
}

void StickyCardHeader::setDraggable(bool draggable) {
  draggable_ = draggable;
  setCursor(draggable ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void StickyCardHeader::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base class, which ignores them, so the press travels on to the card
  // and is reported there as a tap.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  dragging_ = false;
  // Global coordinates stay meaningful while the card moves under the pointer; local ones would
  // shift with it.
  pressAt_ = lastAt_ = screenPosition(event);
  event->accept();
}

void StickyCardHeader::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return QWidget::mouseMoveEvent(event);
  const QPointF at = screenPosition(event);
  // Without dragging, dragging_ stays false, so the release counts as a tap however far the
  // pointer went.
  if (!draggable_) return;
  if (!dragging_) {
    // A pan starts once the pointer has left the press point.
    if ((at - pressAt_).manhattanLength() < 2) return;
    // From here the gesture stays a drag, even back at the press point. A move of (1,0) is still a
    // tap, while (1,1) reaches the limit of 2. lastAt_ still holds the press point, so the first
    // delta includes the distance used up by the threshold.
    dragging_ = true;
    emit dragStarted();
  }
  const QPointF delta = at - lastAt_;
  lastAt_ = at;
  emit dragUpdated(delta);
}

void StickyCardHeader::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  if (dragging_) {
    dragging_ = false;
    emit dragEnded();
  } else {
    emit tapped();
  }
}

// --- grip ---

StickyResizeGrip::StickyResizeGrip(QWidget* parent) : QWidget(parent) {
  setFixedSize(kSize, kSize);
  setCursor(Qt::SizeFDiagCursor);
}

void StickyResizeGrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintStickyGrip(painter, size());
}

void StickyResizeGrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  active_ = true;
  lastAt_ = screenPosition(event);
  event->accept();
  // Unlike the header, the grip has no threshold: a click without movement gives resizeStarted and
  // resizeEnded with no update between them.
  emit resizeStarted();
}

void StickyResizeGrip::mouseMoveEvent(QMouseEvent* event) {
  if (!active_) return QWidget::mouseMoveEvent(event);
  const QPointF at = screenPosition(event);
  const QPointF delta = at - lastAt_;
  lastAt_ = at;
  emit resizeUpdated(delta);
}

void StickyResizeGrip::mouseReleaseEvent(QMouseEvent* event) {
  if (!active_) return QWidget::mouseReleaseEvent(event);
  finish();
}

void StickyResizeGrip::hideEvent(QHideEvent* event) {
  // A gesture cut short ends like a finished one.
  finish();
  QWidget::hideEvent(event);
}

void StickyResizeGrip::finish() {
  if (!active_) return;
  // Cleared before the signal: if a slot hides the grip, hideEvent calls finish again, and the
  // guard above keeps it from emitting resizeEnded twice.
  active_ = false;
  emit resizeEnded();
}

// --- card ---

StickyCard::StickyCard(bool enlarged, bool withExpand, QWidget* parent) : QWidget(parent), enlarged_(enlarged) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_StyledBackground, false);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(1, 1, 1, 1);
  layout_->setSpacing(0);

  header_ = new StickyCardHeader(this);
  header_->setDraggable(!enlarged);
  headerLayout_ = new QHBoxLayout(header_);
  headerLayout_->setContentsMargins(6, 0, 4, 1);
  headerLayout_->setSpacing(0);
  checkBox_ = new QCheckBox(header_);
  checkBox_->setObjectName(QStringLiteral("stickyCheckBox"));
  checkBox_->setCursor(Qt::ArrowCursor);
  checkBox_->setFocusPolicy(Qt::NoFocus);
  headerLayout_->addWidget(checkBox_);
  headerLayout_->addSpacing(4);
  // The title field goes here (index 2), then a gap of 6 and the buttons.
  headerLayout_->addSpacing(6);
  // An enlarged card ignores withExpand. A button that isn't created stays null, and so does grip_
  // on an enlarged card.
  if (enlarged) {
    collapseButton_ = headerButton(StickyIconKind::closeFull, 17, QStringLiteral("收起"),
                                   QStringLiteral("stickyCollapseButton"), header_);
    headerLayout_->addWidget(collapseButton_);
    connect(collapseButton_, &QToolButton::clicked, this, &StickyCard::collapseRequested);
  } else if (withExpand) {
    expandButton_ = headerButton(StickyIconKind::openFull, 17, QStringLiteral("放大编辑"),
                                 QStringLiteral("stickyExpandButton"), header_);
    headerLayout_->addWidget(expandButton_);
    connect(expandButton_, &QToolButton::clicked, this, &StickyCard::expandRequested);
  }
  deleteButton_ = headerButton(StickyIconKind::deleteOutline, 18, QStringLiteral("删除便签"),
                               QStringLiteral("stickyDeleteButton"), header_);
  headerLayout_->addWidget(deleteButton_);
  layout_->addWidget(header_);
  connect(header_, &StickyCardHeader::tapped, this, &StickyCard::tapped);
  // setChecked doesn't emit clicked, whereas toggled would also fire when setSticky sets the box
  // and would send the shown state back as a change.
  connect(checkBox_, &QCheckBox::clicked, this, [this](bool checked) { emit checkedChanged(checked); });
  connect(deleteButton_, &QToolButton::clicked, this, &StickyCard::deleteRequested);

  if (!enlarged) {
    // The grip floats outside the layout: resizeEvent places it, and raising keeps it above its
    // siblings.
    grip_ = new StickyResizeGrip(this);
    grip_->raise();
  }
}

void StickyCard::setSticky(const StickyNote& note) {
  // shown_ makes the first call apply everything, even when the note equals the default one. The
  // editors' texts aren't touched here, just their look.
  const bool checkedChanged = !shown_ || note.checked != sticky_.checked;
  const bool idChanged = !shown_ || note.id != sticky_.id;
  sticky_ = note;
  shown_ = true;
  if (idChanged) {
    setObjectName((enlarged_ ? QStringLiteral("sticky-focused-") : QStringLiteral("sticky-card-")) + note.id);
    if (grip_) grip_->setObjectName(QStringLiteral("sticky-resize-") + note.id);
  }
  if (checkBox_->isChecked() != note.checked) checkBox_->setChecked(note.checked);
  if (checkedChanged) {
    if (title_) title_->setChecked(note.checked);
    if (text_) text_->setChecked(note.checked);
    update();
  }
}

void StickyCard::adoptEditors(StickyTitleEditor* title, StickyTextEditor* text) {
  if (title_ && title_ != title) title_->removeEventFilter(this);
  if (text_ && text_ != text) text_->viewport()->removeEventFilter(this);
  title_ = title;
  text_ = text;
  headerLayout_->insertWidget(2, title_, 1);
  layout_->addWidget(text_, 1);
  title_->installEventFilter(this);
  // A text edit gets its mouse presses through its viewport, so the filter goes there.
  text_->viewport()->installEventFilter(this);
  // Applied here too, since setSticky skips the editors while they are null or when the checked
  // state hasn't changed.
  title_->setChecked(sticky_.checked);
  text_->setChecked(sticky_.checked);
  // A widget that moves to a new parent is hidden, so both are shown again. It also lands on top
  // of its siblings, hence the raise of the grip.
  title_->show();
  text_->show();
  if (grip_) grip_->raise();
}

void StickyCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintStickyCardFace(p, QSizeF(size()), sticky_.checked);
}

void StickyCard::mousePressEvent(QMouseEvent* event) {
  emit tapped();
  event->accept();
}

void StickyCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Leaves one pixel for the outline: on a 200 x 150 card the grip goes to (177, 127) and ends at
  // 199 and 149.
  if (grip_) grip_->move(width() - 1 - StickyResizeGrip::kSize, height() - 1 - StickyResizeGrip::kSize);
}

bool StickyCard::eventFilter(QObject* watched, QEvent* event) {
  // Tapping into a field taps the card; the field keeps the press.
  if (event->type() == QEvent::MouseButtonPress &&
      (watched == title_ || (text_ && watched == text_->viewport()))) {
    emit tapped();
  }
  return QWidget::eventFilter(watched, event);
}

// --- empty hint ---

StickyEmptyHint::StickyEmptyHint(QWidget* parent) : QLabel(QStringLiteral("点击上方“新建”开始记录便签"), parent) {
  setObjectName(QStringLiteral("stickyEmptyHint"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setStyleSheet(QStringLiteral(
      "QLabel#stickyEmptyHint{background:#FDFEFF;border:1px solid #D9E1EC;border-radius:12px;"
      "padding:14px 18px;color:#66788A;font-weight:bold;}"));
  // Runs after the style sheet, whose padding and border count towards the size.
  adjustSize();
}
