#pragma once

// Small drawing helpers of the schedule's pages: tone colours with an
// opacity, the line icons of the toolbar, editor and cards, and a label
// that cuts its text with an ellipsis.

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QString>

namespace schedule_style {

enum class Icon { chevronLeft, chevronRight, search, close, plus, clock, bell, openInNew };

// A 16 px line icon in `color`.
QIcon icon(Icon kind, const QColor& color = QColor(0x5A, 0x69, 0x78));
// "#RRGGBB" at `alpha` (0..1) as a style-sheet colour.
QString rgba(const QString& hex, double alpha);
QColor withAlpha(const QString& hex, double alpha);

}  // namespace schedule_style

// One line of text cut with "…" to the label's width.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  QString full_;
};
