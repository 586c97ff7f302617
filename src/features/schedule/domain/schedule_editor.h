#pragma once

// The event editor's rules, free of widgets: what it opens with, how a new
// start moves the end, the title check, its answer (`ScheduleEditorResult`)
// and how every flow turns that answer into the text fields of an event.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

// What a flow opens the editor with.
struct ScheduleEditorRequest {
  QStringList categories;
  QDate initialDate;
  QTime initialStartTime = QTime(9, 0);
  QString confirmLabel;
  QString dialogTitle;
  QString initialTitle;
  QString initialDescription;
  std::optional<QDate> initialEndDate;
  std::optional<QTime> initialEndTime;
  std::optional<QDateTime> initialReminderAt;
  QString initialRepeat = QStringLiteral("none");
  QString initialType = QStringLiteral("review");
  bool initialAllDay = false;
  bool initialAutoCompleteWhenPastEnd = false;
};

// The editor's answer; the dialog gives none when cancelled.
struct ScheduleEditorResult {
  QString title;  // trimmed, never empty
  QDateTime start;
  QDateTime end;
  std::optional<QDateTime> reminderAt;
  QString repeat;
  QString type;
  QString description;  // trimmed
  bool allDay = false;
  bool autoCompleteWhenPastEnd = false;
};

// The text fields of an event made from an answer, as every saving flow
// passes them to the actions.
struct ScheduleEventFields {
  QString title;
  QString date;
  QString time;
  QString endDate;
  QString endTime;
  QString reminderAt;  // "yyyy-MM-ddTHH:mm:ss.zzz" local, or empty
  QString repeat;
  QString type;
  QString description;
  bool allDay = false;
  bool autoCompleteWhenPastEnd = false;
};
ScheduleEventFields scheduleEventFieldsFromResult(const ScheduleEditorResult& result);

// The names of the normalised categories, or 待办, 重要, 紧急 without any.
QStringList scheduleEditorTypeChoices(const QStringList& categories);

// The picker range of the editor's dates, and where a picker opens for a
// value outside it (the nearest end).
inline const QDate kScheduleEarliestPickable(2020, 1, 1);
inline const QDate kScheduleLatestPickable(2100, 12, 31);
QDate clampSchedulePickerDate(const QDate& date);

// The working state of an open editor.
class ScheduleEditorState {
 public:
  explicit ScheduleEditorState(const ScheduleEditorRequest& request);

  QString title;
  QString description;
  QDate startDate;
  QTime startTime;
  QDate endDate;
  QTime endTime;
  QString repeat;
  std::optional<QDateTime> reminderAt;
  QString type;
  bool allDay = false;
  bool autoCompleteWhenPastEnd = false;
  QStringList typeChoices;

  QDateTime start() const;
  QDateTime end() const;
  // A new start; an end before it becomes the start plus one hour. An end
  // equal to the start stays.
  void setStart(const QDateTime& start);
  // A new end, not compared with the start.
  void setEnd(const QDateTime& end);
  // Typing a title that is not blank clears a shown title error.
  void setTitle(const QString& text);
  const QString& titleError() const { return titleError_; }
  // The answer, or none (with the title error "请输入标题。") while the
  // trimmed title is empty.
  std::optional<ScheduleEditorResult> submit();

 private:
  QString titleError_;
};
