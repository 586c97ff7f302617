#pragma once

// Pieces the text tool cards share: the editor panels and how an engine's
// outcome lands in a tab's session.

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QString>

#include "core/time/date_time_format.h"
#include "features/it_tools/domain/it_tool_session_records.h"
#include "features/it_tools/domain/text/text_tool_outcome.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tool_field_binding.h"
#include "features/it_tools/presentation/it_tools_session.h"

// Two panels side by side from `breakWidth` on, else one under the other.
class TextToolPanels : public QWidget {
 public:
  TextToolPanels(QWidget* first, QWidget* second, int breakWidth, QWidget* parent, int firstStretch = 1,
            int secondStretch = 1)
      : QWidget(parent),
        first_(first),
        second_(second),
        breakWidth_(breakWidth),
        firstStretch_(firstStretch),
        secondStretch_(secondStretch) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(8);
    first->setParent(this);
    second->setParent(this);
    arrange(breakWidth_ <= 0);
  }
  bool sideBySide() const { return sideBySide_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    arrange(breakWidth_ <= 0 || event->size().width() >= breakWidth_);
  }

 private:
  void arrange(bool sideBySide) {
    if (arranged_ && sideBySide == sideBySide_) return;
    arranged_ = true;
    sideBySide_ = sideBySide;
    grid_->removeWidget(first_);
    grid_->removeWidget(second_);
    for (int i = 0; i < 2; ++i) {
      grid_->setRowStretch(i, 0);
      grid_->setColumnStretch(i, 0);
    }
    grid_->addWidget(first_, 0, 0);
    if (sideBySide) {
      grid_->addWidget(second_, 0, 1);
      grid_->setColumnStretch(0, firstStretch_);
      grid_->setColumnStretch(1, secondStretch_);
      grid_->setRowStretch(0, 1);
    } else {
      grid_->addWidget(second_, 1, 0);
      grid_->setRowStretch(0, 1);
      grid_->setRowStretch(1, 1);
      grid_->setColumnStretch(0, 1);
    }
  }

  QWidget* first_;
  QWidget* second_;
  QGridLayout* grid_;
  int breakWidth_;
  int firstStretch_;
  int secondStretch_;
  bool sideBySide_ = false;
  bool arranged_ = false;
};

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
