/*
 * Paints a sticky as a graphics item that looks like a StickyCard but has no widgets of its own.
 * StickySketchStyle keeps two hidden template cards, unchecked and checked, and reads from them
 * where the parts lie at a given size; StickySketch::paint draws the parts there with the fonts,
 * palettes and icons of the matching template. Part positions are cached by size, and the body's
 * text layout is kept until its text, checked state or width changes. The style must outlive its
 * sketches, which hold a reference to it.
 */
#include "features/stickies/presentation/sticky_sketch.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QLayout>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <cmath>

#include "features/stickies/presentation/sticky_card.h"
#include "features/stickies/presentation/sticky_icons.h"

namespace {

const QColor kIconColor(0x5B, 0x67, 0x75);

// The geometry of `child` in the coordinates of `card`.
QRectF rectIn(const QWidget* card, const QWidget* child) {
  return QRectF(child->mapTo(card, QPoint(0, 0)), QSizeF(child->size()));
}

// The icon of a header button, drawn at its icon size in the button's
// centre as the button draws it.
void paintButtonIcon(QPainter& painter, const QToolButton* button, const QRectF& at) {
  if (!button) return;
  const QSize iconSize = button->iconSize();
  const QPixmap pixmap = button->icon().pixmap(iconSize, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
  // The floor keeps the icon at a whole-pixel offset: a 17 wide icon in a 26 wide button starts at
  // 4, not 4.5.
  const QRectF target(at.x() + std::floor((at.width() - iconSize.width()) / 2),
                      at.y() + std::floor((at.height() - iconSize.height()) / 2), iconSize.width(),
                      iconSize.height());
  painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

}  // namespace

// --- style ---

StickySketchStyle::StickySketchStyle() {
  for (int checked = 0; checked < 2; ++checked) {
    auto card = std::make_unique<StickyCard>(/*enlarged=*/false, /*withExpand=*/true);
    card->setAttribute(Qt::WA_DontShowOnScreen);
    card->adoptEditors(new StickyTitleEditor(card.get()), new StickyTextEditor(card.get()));
    StickyNote note;
    note.checked = checked == 1;
    // Gives the adopted editors their checked look; polishing then resolves the style, so fonts
    // and palettes can be read from a card that is never shown.
    card->setSticky(note);
    card->ensurePolished();
    cards_[checked] = std::move(card);
  }
}

StickySketchStyle::~StickySketchStyle() = default;

StickyCard* StickySketchStyle::templateCard(bool checked) const { return cards_[checked ? 1 : 0].get(); }

const StickySketchStyle::Parts& StickySketchStyle::partsFor(const QSize& size, bool checked) {
  auto& cache = parts_[checked ? 1 : 0];
  const auto key = std::make_pair(size.width(), size.height());
  // A size is laid out once for each checked state; later paints at that size reuse the rectangles
  // and leave the template alone.
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  StickyCard* card = templateCard(checked);
  // The card is never shown, so its layouts are run by hand: the card's,
  // then the header's inside the place it gave the header.
  card->resize(size);
  card->layout()->setGeometry(QRect(QPoint(0, 0), size));
  card->header()->layout()->setGeometry(card->header()->rect());
  Parts parts;
  parts.checkBox = rectIn(card, card->checkBox());
  parts.title = rectIn(card, card->titleEditor());
  if (card->expandButton()) parts.expand = rectIn(card, card->expandButton());
  parts.remove = rectIn(card, card->deleteButton());
  // The grip is in no layout, so this repeats the formula of StickyCard::resizeEvent and must
  // change with it.
  parts.grip = QRectF(size.width() - 1 - StickyResizeGrip::kSize, size.height() - 1 - StickyResizeGrip::kSize,
                      StickyResizeGrip::kSize, StickyResizeGrip::kSize);
  // The editor's viewport: inside its viewport margins (it has no frame).
  parts.textArea = rectIn(card, card->textEditor()).adjusted(StickyTextEditor::kMarginLeft, StickyTextEditor::kMarginTop,
                                                             -StickyTextEditor::kMarginRight,
                                                             -StickyTextEditor::kMarginBottom);
  return cache.emplace(key, parts).first->second;
}

// --- sketch ---

StickySketch::StickySketch(StickySketchStyle& style, QGraphicsItem* parent) : QGraphicsItem(parent), style_(style) {}

StickySketch::~StickySketch() = default;

void StickySketch::setSticky(const StickyNote& note, const QString& title, const QString& text) {
  const bool same = note.checked == note_.checked && title == title_ && text == text_ && note.id == note_.id;
  // Stored before the early return, since the note may differ in fields the comparison leaves out.
  note_ = note;
  if (same) return;
  // A new title alone keeps the text layout. The checked state matters because it picks the
  // template font, struck through or not.
  if (text != text_ || note.checked != documentChecked_) document_.reset();
  title_ = title;
  text_ = text;
  update();
}

void StickySketch::setSize(const QSizeF& size) {
  if (size == size_) return;
  // Has to come before size_ changes, while the scene can still learn the old bounds; it also
  // schedules the repaint.
  prepareGeometryChange();
  size_ = size;
}

void StickySketch::setTextShown(bool shown) {
  if (shown == textShown_) return;
  textShown_ = shown;
  update();
}

QTextDocument* StickySketch::document(const StickySketchStyle::Parts& parts) {
  // Three cases: the same width returns the layout as it is, a new width just wraps the existing
  // document again, and a missing document is first built from text_.
  if (document_ && documentWidth_ == parts.textArea.width()) return document_.get();
  // The body laid out as the text editor lays it out: its font, no margin,
  // lines 1.5 high, wrapped at the width of its viewport.
  if (!document_) {
    const StickyTextEditor* editor = style_.templateCard(note_.checked)->textEditor();
    document_ = std::make_unique<QTextDocument>();
    document_->setDocumentMargin(0);
    document_->setDefaultFont(editor->document()->defaultFont());
    document_->setPlainText(text_);
    QTextCursor cursor(document_.get());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
    documentChecked_ = note_.checked;
  }
  documentWidth_ = parts.textArea.width();
  document_->setTextWidth(documentWidth_);
  return document_.get();
}

void StickySketch::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  // Parts are cached for whole pixels, so the size is rounded first; an empty one draws nothing.
  const QSize size = size_.toSize();
  if (size.isEmpty()) return;
  const bool checked = note_.checked;
  StickyCard* card = style_.templateCard(checked);
  const StickySketchStyle::Parts& parts = style_.partsFor(size, checked);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  paintStickyCardFace(*painter, QSizeF(size), checked);

  // The check box, drawn by the style that draws the card's own.
  QCheckBox* box = card->checkBox();
  QStyleOptionButton option;
  option.initFrom(box);
  option.rect = parts.checkBox.toRect();
  option.state |= checked ? QStyle::State_On : QStyle::State_Off;
  // Focus and hover would be those of the template box, not of the sketch.
  option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
  painter->save();
  // The painter moves to the box and the option's rectangle goes back to the origin, so the style
  // draws as it would inside the box's own widget.
  painter->translate(option.rect.topLeft());
  option.rect.moveTopLeft(QPoint(0, 0));
  box->style()->drawControl(QStyle::CE_CheckBox, &option, painter, box);
  painter->restore();

  // The title as the line edit draws it: from its left margin, centred
  // vertically, clipped at its right end.
  const StickyTitleEditor* titleEditor = card->titleEditor();
  const QFontMetricsF metrics(titleEditor->font());
  const QRectF line = parts.title.adjusted(2, 1, -2, -1);
  // drawText at a point expects the baseline, so the ascent is added to this top. A 20 high line
  // and a 17 high font give floor((20 - 17 + 1) / 2) = 2 above the text.
  const double top = line.y() + std::floor((line.height() - metrics.height() + 1) / 2);
  painter->save();
  painter->setClipRect(parts.title, Qt::IntersectClip);
  painter->setFont(titleEditor->font());
  if (title_.isEmpty()) {
    // The hint is shortened with an ellipsis, while a real title is simply cut by the clip.
    painter->setPen(titleEditor->palette().color(QPalette::PlaceholderText));
    painter->drawText(QPointF(line.x(), top + metrics.ascent()),
                      metrics.elidedText(titleEditor->placeholderText(), Qt::ElideRight, line.width()));
  } else {
    painter->setPen(titleEditor->palette().color(QPalette::Text));
    painter->drawText(QPointF(line.x(), top + metrics.ascent()), title_);
  }
  painter->restore();

  paintButtonIcon(*painter, card->expandButton(), parts.expand);
  paintButtonIcon(*painter, card->deleteButton(), parts.remove);

  // The body, unless the cards above cover all of it.
  if (textShown_) {
    const StickyTextEditor* textEditor = card->textEditor();
    painter->save();
    painter->setClipRect(parts.textArea, Qt::IntersectClip);
    painter->translate(parts.textArea.topLeft());
    if (text_.isEmpty()) {
      painter->setPen(textEditor->palette().color(QPalette::PlaceholderText));
      painter->setFont(textEditor->document()->defaultFont());
      painter->drawText(QRectF(QPointF(0, 0), parts.textArea.size()), Qt::AlignTop | Qt::TextWordWrap,
                        textEditor->placeholderText());
    } else {
      QAbstractTextDocumentLayout::PaintContext context;
      context.palette = textEditor->palette();
      context.palette.setColor(QPalette::Text, textEditor->palette().color(QPalette::Text));
      // Lets the layout pass over blocks outside the text area, which matters for long texts.
      context.clip = QRectF(QPointF(0, 0), parts.textArea.size());
      document(parts)->documentLayout()->draw(painter, context);
    }
    painter->restore();
  }

  // Drawn last, as the card raises its grip above the text. The restore that follows undoes this
  // shift.
  painter->translate(parts.grip.topLeft());
  paintStickyGrip(*painter, parts.grip.size());
  painter->restore();
}
