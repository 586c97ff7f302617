#pragma once

// Pieces the four generator cards share: the chips, the list of result
// entries with a copy button per entry, and how a run's outcome lands in
// the tab's session and the card copies.

#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <initializer_list>
#include <utility>

#include "core/time/date_time_format.h"
#include "features/it_tools/application/it_tool_text_field.h"
#include "features/it_tools/domain/generators/generator_tools.h"
#include "features/it_tools/domain/it_tool_session_records.h"
#include "features/it_tools/presentation/it_tools_session.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// A checkable chip in the page's outlined style.
QPushButton* generatorChip(const QString& text, const QString& objectName, QWidget* parent);

// The results of a generator: a scrolling list, 8 px between rows, each
// row the 1-based position and "." (always, or only from two entries on),
// the value and a "复制" button; without entries the idle label in grey.
class GeneratorResultList : public QWidget {
  Q_OBJECT
 public:
  enum class Numbering { always, fromTwoEntries };
  GeneratorResultList(Numbering numbering, QWidget* parent = nullptr);
  // Rebuilds the rows only when the entries changed.
  void showEntries(const QStringList& entries, const QString& emptyLabel);
  const QStringList& entries() const { return entries_; }
  QLabel* emptyLabel() const { return empty_; }
  // The copy buttons in row order (tests).
  QList<QPushButton*> copyButtons() const;

 signals:
  // `position` is 1-based.
  void copyRequested(int position, const QString& value);

 private:
  Numbering numbering_;
  QStackedWidget* stack_;
  QScrollArea* scroll_;
  QWidget* rows_;
  QVBoxLayout* rowsLayout_;
  QLabel* empty_;
  QStringList entries_;
  bool built_ = false;
};

// The defaults step's refill of a blank field from the tab's session. The
// workbench clears a tab's error on every change of its count and length
// fields, as it does for typing; a refill is no typing, so an error the run
// has just shown (for that blank field) stays on screen.
template <class R>
void refillBlankGeneratorField(ItToolsRouteSession& session, const QString& tabId, const QString& fieldName,
                               QString R::* member) {
  ItToolTextField* field = session.field(fieldName);
  if (!field->text().trimmed().isEmpty()) return;
  R& record = session.recordFor<R>(tabId);
  const QString toolId = QString::fromLatin1(R::kToolId);
  const std::optional<QString> error = record.error;
  const std::optional<QString> shown = session.shownError(toolId);
  field->setText(record.*member);
  record.error = error;
  session.setShownError(toolId, shown);
}

// Lands a generator run in the record of `tabId` and, while that tab is the
// loaded one, in the card copies.
// Success: the stored texts, the output (through the output field, whose
// listener copies it into the record), no error, the label, the run in
// front of the runs. Failure: the error and the label in the record, the
// error on screen; output, runs and the on-screen label stay. Schedules the
// runtime write and answers whether the label is due as a toast.
template <class R>
bool landGeneratorOutcome(ItToolsRouteSession& session, const QString& tabId, const GeneratorOutcome& outcome,
                          const QString& outputFieldName,
                          std::initializer_list<std::pair<const char*, QString R::*>> storedMembers) {
  R& record = session.recordFor<R>(tabId);
  const QString toolId = QString::fromLatin1(R::kToolId);
  for (const auto& [key, member] : storedMembers) {
    const auto it = outcome.stored.constFind(QString::fromLatin1(key));
    if (it != outcome.stored.cend()) record.*member = *it;
  }
  record.resultLabel = outcome.resultLabel;
  // The card copies and the output field show the loaded tab: a run of
  // another tab changes its record only, never the label beside another
  // tab's list.
  const bool shown = session.workbench().loadedTabId == tabId;
  if (outcome.succeeded) {
    record.error.reset();
    record.output = outcome.output;
    if (outcome.run) it_tool_session::prependRun(record.runs, outcome.run->stamped(currentTimestamp()));
    if (shown) {
      session.field(outputFieldName)->setText(outcome.output);
      session.setShownError(toolId, std::nullopt);
      session.setShownResultLabel(toolId, outcome.resultLabel);
    }
  } else {
    record.error = outcome.error;
    if (shown) session.setShownError(toolId, outcome.error);
  }
  session.schedulePersist();
  emit session.viewChanged();
  return outcome.succeeded && outcome.toast;
}
