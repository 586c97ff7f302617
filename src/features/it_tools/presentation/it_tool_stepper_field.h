#pragma once

// A short label, a one-line field with centred text and a small up arrow
// above a small down arrow, at a fixed width. The field accepts any
// typing; only the arrows (and a clamp the workbench attaches to some
// session fields) hold the number in range. The arrows read the trimmed
// text as an integer (or take the fallback), step by one, keep the result
// within minimum .. maximum and write it back with the caret at the end.
//
// Bound both ways to a session text field, so a tab load or a reset shows
// in the widget and typing reaches the field's listeners.

#include <QWidget>
#include <cstdint>
#include <optional>

class ItToolTextField;
class QLabel;
class QLineEdit;
class QToolButton;

class ItToolStepperField : public QWidget {
  Q_OBJECT
 public:
  struct Range {
    std::int64_t fallback = 0;  // what the arrows start from when the text is no integer
    std::int64_t minimum = 0;
    std::optional<std::int64_t> maximum;  // none: the arrows have no upper limit
  };

  ItToolStepperField(ItToolTextField* field, const QString& label, Range range, int width, QWidget* parent = nullptr);

  // +1 or -1, as the arrows do.
  void step(int delta);

  QLineEdit* edit() const { return edit_; }
  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }
  QLabel* label() const { return label_; }
  const Range& range() const { return range_; }

 private:
  ItToolTextField* field_;
  Range range_;
  QLabel* label_;
  QLineEdit* edit_;
  QToolButton* up_;
  QToolButton* down_;
};
