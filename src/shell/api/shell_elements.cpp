/*
 * Builds small widgets for the shell: cards, wrapped labels, chips and a switch. Cards and muted
 * labels only carry dynamic properties for a style sheet to match, while the chips and the switch
 * set their own colours here. Wrapped labels rely on an event filter that lives as a child of the
 * label and refits its minimum height when its width, font or style changes.
 */
#include "shell/api/shell_elements.h"

#include <QEvent>
#include <algorithm>

#include <QVBoxLayout>

void markAsCard(QFrame* frame) {
  // Qt matches property selectors when a widget is polished, so a frame marked after it was shown
  // needs polishing again.
  frame->setProperty("card", true);
  frame->setFrameShape(QFrame::NoFrame);
}

namespace {

// Follows the label's width: its minimum height is what its lines need.
class WholeWrappedText final : public QObject {
 public:
  // The label is the parent, so the filter is deleted with it and label_ cannot dangle.
  explicit WholeWrappedText(QLabel* label) : QObject(label), label_(label) { label->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_) {
      if (event->type() == QEvent::Resize) fit(false);
      // These can change the line height at an unchanged width, so the early return in fit must be
      // bypassed.
      if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fit(true);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void fit(bool force) {
    const int width = label_->width();
    // A new height alone (what the last fit asked for) changes nothing.
    if (!force && width == fittedWidth_ && label_->text() == fittedText_) return;
    // Recorded before the minimum height changes, since that can resize the label and reenter fit
    // through the filter; the nested call then finds the same width and text and returns.
    fittedWidth_ = width;
    fittedText_ = label_->text();
    // A label's height for a width is never below its minimum height: it is
    // asked with none held, or the lines of an earlier, narrower width (the
    // page laid out before its window had its size) would stay for good.
    const int held = label_->minimumHeight();
    if (held != 0) label_->setMinimumHeight(0);
    // heightForWidth answers -1 when a label has no height for a width; the clamp then leaves the
    // minimum at 0.
    const int needed = fittedText_.isEmpty() ? 0 : std::max(0, label_->heightForWidth(width));
    if (needed != 0) label_->setMinimumHeight(needed);
  }
  QLabel* label_;
  int fittedWidth_ = -1;
  QString fittedText_;
};

}  // namespace

void keepWrappedLabelWhole(QLabel* label) {
  label->setWordWrap(true);
  if (!label->findChild<WholeWrappedText*>(QString(), Qt::FindDirectChildrenOnly)) new WholeWrappedText(label);
}

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { keepWrappedLabelWhole(this); }

QSize WrappedLabel::sizeHint() const {
  const QSize hint = QLabel::sizeHint();
  if (maximumWidth() >= QWIDGETSIZE_MAX || text().isEmpty()) return hint;
  const QMargins margins = contentsMargins();
  const int oneLine = fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), 0, text()).width() +
                      margins.left() + margins.right() + 2 * margin() + 1;
  // With a cap of 300, text needing 180 on one line asks for 180; text needing 500 asks for 300
  // and the height of its wrapped lines.
  const int width = std::min(oneLine, maximumWidth());
  return {width, heightForWidth(width)};
}

QLabel* mutedLabel(const QString& text, QWidget* parent) {
  auto* label = new WrappedLabel(text, parent);
  label->setProperty("muted", true);
  return label;
}

SectionCard::SectionCard(const QString& title, QWidget* child, bool expand, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("SectionCard"));
  markAsCard(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(10);
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("sectionCardTitle"));
  title_->setProperty("cardTitle", true);
  layout->addWidget(title_);
  if (child) layout->addWidget(child, expand ? 1 : 0);
  if (!expand) layout->addStretch(0);
}

MiniTag::MiniTag(const QString& label, bool muted, QWidget* parent) : QLabel(label, parent), muted_(muted) {
  setObjectName(QStringLiteral("MiniTag"));
  setStyleSheet(muted ? QStringLiteral("QLabel{font-size:10pt;border-radius:6px;padding:3px 6px;"
                                       "background:#E7EAEE;color:#6F7882;}")
                      : QStringLiteral("QLabel{font-size:10pt;border-radius:6px;padding:3px 6px;"
                                       "background:#EEF3F9;color:#1F2933;}"));
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

StatusPill::StatusPill(const QString& label, const QColor& tone, QWidget* parent) : QLabel(label, parent), tone_(tone) {
  setObjectName(QStringLiteral("StatusPill"));
  // name() drops the tone's alpha, so the text is opaque; 31 of 255 is about 12 %.
  setStyleSheet(QStringLiteral("QLabel{font-size:11pt;font-weight:700;border-radius:6px;padding:3px 8px;"
                               "color:%1;background:rgba(%2,%3,%4,31);}")
                    .arg(tone.name())
                    .arg(tone.red())
                    .arg(tone.green())
                    .arg(tone.blue()));
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
  painter.setPen(Qt::NoPen);
  painter.setBrush(isChecked() ? QColor(0xFF2D68C4) : QColor(0xFFC9D1DB));
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  // At 38 x 22 the track is 36 x 18 from (1, 2) and the knob 14 wide: x is 3 when off and 21 when
  // on, 2 px inside the track either way.
  const double knob = track.height() - 4;
  const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
