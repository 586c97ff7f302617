#pragma once

// A sticky the user has not touched yet, drawn on the board as a light
// graphics item that looks like its card: colours, check box, title, text,
// header buttons and grip. A full card (a proxy widget with editors) costs
// a dozen widgets to make and draw; the page makes one only for the sticky
// the pointer reaches and draws every other sticky in view as a sketch.
// The sketch copies the card's look from a pair of hidden template cards
// (one unchecked, one checked): their layout, fonts and palettes.

#include <QGraphicsItem>
#include <QSize>
#include <map>
#include <memory>

#include "features/stickies/domain/sticky_records.h"

class QTextDocument;
class StickyCard;

// Where the parts of a board card of one size lie, and how its texts look.
class StickySketchStyle {
 public:
  StickySketchStyle();
  ~StickySketchStyle();
  StickySketchStyle(const StickySketchStyle&) = delete;
  StickySketchStyle& operator=(const StickySketchStyle&) = delete;

  struct Parts {
    QRectF checkBox;
    QRectF title;
    QRectF expand;
    QRectF remove;
    QRectF grip;
    // The text editor's viewport (where its document is drawn).
    QRectF textArea;
  };
  // The parts of a board card of `size`, as its layout places them.
  const Parts& partsFor(const QSize& size, bool checked);
  StickyCard* templateCard(bool checked) const;

 private:
  std::unique_ptr<StickyCard> cards_[2];
  std::map<std::pair<int, int>, Parts> parts_[2];
};

class StickySketch final : public QGraphicsItem {
 public:
  StickySketch(StickySketchStyle& style, QGraphicsItem* parent);
  ~StickySketch() override;

  // Shows the sticky (the title and text as the editors would show them);
  // repaints only when something drawn changed.
  void setSticky(const StickyNote& note, const QString& title, const QString& text);
  const StickyNote& sticky() const { return note_; }
  void setSize(const QSizeF& size);
  // Whether any of the body text is uncovered by the cards above; a buried
  // body is not laid out or drawn.
  void setTextShown(bool shown);
  bool textShown() const { return textShown_; }
  // Whether the body has been laid out (a buried one never is).
  bool textLaidOut() const { return document_ != nullptr; }

  QRectF boundingRect() const override { return QRectF(QPointF(0, 0), size_); }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QTextDocument* document(const StickySketchStyle::Parts& parts);

  StickySketchStyle& style_;
  StickyNote note_;
  QString title_;
  QString text_;
  QSizeF size_;
  bool textShown_ = true;
  std::unique_ptr<QTextDocument> document_;
  double documentWidth_ = -1;
  bool documentChecked_ = false;
};
