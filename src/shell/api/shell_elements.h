#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>

class QVBoxLayout;

// A white card with the title in bold above its child, 12 px inside and
// 10 px between title and child; with `expand` the child takes the
// remaining height.
class SectionCard : public QFrame {
  Q_OBJECT
 public:
  SectionCard(const QString& title, QWidget* child, bool expand = false, QWidget* parent = nullptr);
  QLabel* titleLabel() const { return title_; }

 private:
  QLabel* title_;
};

// A small chip: 10 pt text, 6 px corners, 6 x 3 px padding. Normal: pale
// blue-grey (#EEF3F9) with the default text colour; muted: grey (#E7EAEE)
// with grey text (#6F7882).
class MiniTag : public QLabel {
  Q_OBJECT
 public:
  MiniTag(const QString& label, bool muted = false, QWidget* parent = nullptr);
  bool isMuted() const { return muted_; }

 private:
  bool muted_;
};

// A chip showing a state: 11 pt bold text in the tone on the tone at 12 %.
class StatusPill : public QLabel {
  Q_OBJECT
 public:
  StatusPill(const QString& label, const QColor& tone, QWidget* parent = nullptr);
  QColor tone() const { return tone_; }

 private:
  QColor tone_;
};

// Marks a frame as a card of the theme (white, thin border, rounded).
void markAsCard(QFrame* frame);
// A word-wrapped label kept whole (below) that, when its width is capped
// (setMaximumWidth), asks for one line up to the cap and wraps beyond it.
class WrappedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit WrappedLabel(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;
};

// A WrappedLabel in the theme's grey.
QLabel* mutedLabel(const QString& text, QWidget* parent = nullptr);
// Word-wraps the label and keeps its minimum height at the height of all
// its lines for the width it was given: a layout that sized it for a wider
// box (a centred card, a stacked page) would otherwise cut lines off.
void keepWrappedLabelWhole(QLabel* label);

#include <QAbstractButton>

// An on/off switch: a rounded track (accent when on, grey when off) with a
// white knob on the side of its state.
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {38, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};
