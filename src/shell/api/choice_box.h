#pragma once

// A drop-down whose list opens with every choice in view.
//
// Under the program's style sheet the list's frame takes its top and bottom
// margins from the box's padding, which the box's focus border changes
// (4 px unfocused, 3 px focused). The frame reads them when its style last
// changed (with a style sheet on the dialog or any widget above it, while
// the box had no focus), while the list's height is worked out from the box
// as it is when it opens (focused by the click): the rows then lack two
// pixels, a scroll arrow takes the room of one and a choice is cut off.
// ChoiceBox has the frame read its margins again as the box opens.

#include <QComboBox>

class ChoiceBox : public QComboBox {
  Q_OBJECT
 public:
  explicit ChoiceBox(QWidget* parent = nullptr);
  void showPopup() override;
};
