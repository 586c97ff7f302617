#include "shell/api/shell_elements.h"

#include <QVBoxLayout>

void markAsCard(QFrame* frame) {
  frame->setProperty("card", true);
  frame->setFrameShape(QFrame::NoFrame);
}

QLabel* mutedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setProperty("muted", true);
  label->setWordWrap(true);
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
  const double knob = track.height() - 4;
  const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
