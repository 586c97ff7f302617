#include "features/it_tools/presentation/network/network_card_support.h"

#include <QLabel>
#include <QVBoxLayout>

#include "features/it_tools/presentation/files/it_tool_file_support.h"
#include "features/it_tools/presentation/it_tool_field_binding.h"
#include "features/it_tools/presentation/it_tools_session.h"

namespace network_cards {

QWidget* labelledLine(ItToolTextField* field, const QString& label, const QString& hint, int width, QWidget* parent,
                      QLineEdit** edit) {
  auto* box = new QWidget(parent);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  auto* caption = new QLabel(label, box);
  caption->setStyleSheet(QStringLiteral("color: #6F7882; font-size: small;"));
  v->addWidget(caption);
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

void showRunButton(QPushButton* button, bool busy, const QString& idleText, const QString& busyText) {
  button->setText(busy ? busyText : idleText);
  button->setEnabled(!busy);
}

void setLoadedField(ItToolsRouteSession& session, const ItToolAsyncRun::Landing& landing, const QString& field,
                    const QString& text) {
  if (landing.loaded) session.field(field)->setText(text);
}

void setLoadedCopies(ItToolsRouteSession& session, const ItToolAsyncRun::Landing& landing, const QString& toolId,
                     const std::optional<QString>& error, const std::optional<QString>& label) {
  if (!landing.loaded) return;
  session.setShownError(toolId, error);
  if (label) session.setShownResultLabel(toolId, *label);
}

void toastIfLoadedAndShown(ItToolsRouteSession& session, const ItToolAsyncRun::Landing& landing,
                           const QString& toolId, const QString& message) {
  if (landing.loaded) it_tool_files::toastIfShown(session, toolId, message);
}

}  // namespace network_cards
