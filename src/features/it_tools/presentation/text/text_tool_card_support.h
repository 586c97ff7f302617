#pragma once

// Pieces the text tool cards share: the editor panels and how an engine's
// outcome lands in a tab's session.

#include <QPlainTextEdit>
#include <QString>

#include "core/time/date_time_format.h"
#include "features/it_tools/domain/it_tool_session_records.h"
#include "features/it_tools/domain/text/text_tool_outcome.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tool_field_binding.h"
#include "features/it_tools/presentation/it_tools_session.h"

// A multi-line monospaced editor bound to the session field.
QPlainTextEdit* textToolEditor(ItToolTextField* field, const QString& hint, bool readOnly, QWidget* parent);
// A framed panel: the bold title above the editor.
QWidget* textToolPanel(const QString& title, QWidget* editor, QWidget* parent);

// Applies an outcome to the record of `tabId` in R's map and to the card
// copies: on success the output field takes the output (which the field
// listener copies into the record), the error clears and the run is
// prepended; on failure the error shows and the output stays. Schedules the
// runtime write; answers whether a toast of the label is due.
template <class R>
bool applyTextToolOutcome(ItToolsRouteSession& session, const QString& tabId, const TextToolOutcome& outcome,
                          const QString& outputFieldName) {
  R& record = session.recordFor<R>(tabId);
  const QString toolId = QString::fromLatin1(R::kToolId);
  if (outcome.succeeded) {
    record.error.reset();
    record.resultLabel = outcome.resultLabel;
    if (outcome.run) it_tool_session::prependRun(record.runs, outcome.run->stamped(currentTimestamp()));
    session.setShownError(toolId, std::nullopt);
    session.setShownResultLabel(toolId, outcome.resultLabel);
    record.output = outcome.output;
    // The field follows only while this tab is the loaded one.
    if (session.workbench().loadedTabId == tabId) session.field(outputFieldName)->setText(outcome.output);
  } else {
    record.error = outcome.error;
    record.resultLabel = outcome.resultLabel;
    session.setShownError(toolId, outcome.error);
    session.setShownResultLabel(toolId, outcome.resultLabel);
  }
  session.schedulePersist();
  emit session.viewChanged();
  return outcome.succeeded && outcome.toast;
}
