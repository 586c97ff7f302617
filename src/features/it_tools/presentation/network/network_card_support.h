#pragma once

// Pieces the network and process cards share: a labelled one-line field
// bound to a session field, the run button's busy form, and what a landing
// run may change of the shared fields and card copies.

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <optional>

#include "features/it_tools/presentation/it_tool_async_run.h"

class ItToolsRouteSession;
class ItToolTextField;

namespace network_cards {

// A small caption above a line edit bound to `field` (the edit is named
// after the field). `width` 0 lets it take the free width.
QWidget* labelledLine(ItToolTextField* field, const QString& label, const QString& hint, int width, QWidget* parent,
                      QLineEdit** edit = nullptr);

// `widget` lowered by a caption's height, so that it lines up with the
// fields of `labelledLine` in the same row.
QWidget* besideLabelledLines(QWidget* widget, QWidget* parent);

// "查询" / "查询中": disabled while the tool is busy.
void showRunButton(QPushButton* button, bool busy, const QString& idleText, const QString& busyText);

// The shared field of the loaded tab takes `text`, the caret at its start
// (its listener copies it into the same record); a tab that is not loaded
// leaves it alone.
void setLoadedField(ItToolsRouteSession& session, const ItToolAsyncRun::Landing& landing, const QString& field,
                    const QString& text);
// The card copies (error box, result label) of the tool follow the tab
// only while it is loaded. `label` unset keeps the shown label.
void setLoadedCopies(ItToolsRouteSession& session, const ItToolAsyncRun::Landing& landing, const QString& toolId,
                     const std::optional<QString>& error, const std::optional<QString>& label);
// The label as a toast, only while the tab is loaded and its card shown.
void toastIfLoadedAndShown(ItToolsRouteSession& session, const ItToolAsyncRun::Landing& landing,
                           const QString& toolId, const QString& message);

}  // namespace network_cards
