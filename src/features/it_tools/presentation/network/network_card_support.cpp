/*
 * Builds the captioned rows of the network and process cards and carries landed results into the
 * shared session state. Both row builders use the same `caption`, which is what keeps their
 * heights equal. The landing helpers act only when `landing.loaded` is set; writing the tab's own
 * record is left to the caller.
 */
#include "features/it_tools/presentation/network/network_card_support.h"

#include <QLabel>
#include <QVBoxLayout>

#include "features/it_tools/presentation/files/it_tool_file_support.h"
#include "features/it_tools/presentation/it_tool_field_binding.h"
#include "features/it_tools/presentation/it_tools_session.h"

namespace network_cards {

namespace {

// Both builders depend on this style: a font size changed for only one of them would break the
// alignment of a row.
QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: #6F7882; font-size: small;"));
  return label;
}

}  // namespace

QWidget* labelledLine(ItToolTextField* field, const QString& label, const QString& hint, int width, QWidget* parent,
                      QLineEdit** edit) {
  auto* box = new QWidget(parent);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  v->addWidget(caption(label, box));
  auto* line = new QLineEdit(box);
  line->setObjectName(field->objectName());
  line->setPlaceholderText(hint);
  line->setAccessibleName(label);
  bindItToolField(field, line);
  v->addWidget(line);
  if (width > 0) box->setFixedWidth(width);
  if (edit) *edit = line;
  return box;
}

QWidget* besideLabelledLines(QWidget* widget, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  // Margins and spacing must equal those in `labelledLine`, or the widget sits higher or lower
  // than the edits beside it.
  v->setSpacing(2);
  // An empty caption of the same font keeps the height of the real ones.
  QLabel* spacer = caption(QStringLiteral(" "), box);
  v->addWidget(spacer);
  // The callers create the widget with the row as its parent; from here on the box owns it.
  widget->setParent(box);
  v->addWidget(widget);
  return box;
}

void showRunButton(QPushButton* button, bool busy, const QString& idleText, const QString& busyText) {
  button->setText(busy ? busyText : idleText);
  button->setEnabled(!busy);
}

void setLoadedField(ItToolsRouteSession& session, const ItToolAsyncRun::Landing& landing, const QString& field,
                    const QString& text) {
  // The caret at the start: a report is read from its first line.
  if (landing.loaded) session.field(field)->setValue({text, 0, 0});
}

void setLoadedCopies(ItToolsRouteSession& session, const ItToolAsyncRun::Landing& landing, const QString& toolId,
                     const std::optional<QString>& error, const std::optional<QString>& label) {
  if (!landing.loaded) return;
  // The two optionals differ in meaning: an unset error is passed on and clears the shown one,
  // while an unset label changes nothing.
  session.setShownError(toolId, error);
  if (label) session.setShownResultLabel(toolId, *label);
}

void toastIfLoadedAndShown(ItToolsRouteSession& session, const ItToolAsyncRun::Landing& landing,
                           const QString& toolId, const QString& message) {
  if (landing.loaded) it_tool_files::toastIfShown(session, toolId, message);
}

}  // namespace network_cards
