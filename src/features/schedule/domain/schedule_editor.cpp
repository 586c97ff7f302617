/*
 * Holds the working state of an open event editor and turns it into the texts an event is made
 * from. A request fills the state through the constructor, the setters change it, and submit
 * checks the title and hands out a result. scheduleEventFieldsFromResult then formats that result
 * as date, time and reminder texts. Type names and the repeat value go through the shared schedule
 * normalisers, so the editor offers and returns the same spellings as the event reader.
 */
#include "features/schedule/domain/schedule_editor.h"

#include <algorithm>

#include "core/time/date_time_format.h"

#include "features/schedule/domain/schedule_event.h"
#include "features/schedule/domain/schedule_queries.h"

ScheduleEventFields scheduleEventFieldsFromResult(const ScheduleEditorResult& result) {
  ScheduleEventFields fields;
  fields.title = result.title;
  fields.date = formatScheduleDate(result.start.date());
  fields.time = formatTimeOfDay24(result.start.time());
  fields.endDate = formatScheduleDate(result.end.date());
  fields.endTime = formatTimeOfDay24(result.end.time());
  if (result.reminderAt) {
    // The text carries no offset, so a reminder held in UTC has to become local time before it is
    // formatted.
    fields.reminderAt = result.reminderAt->toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  }
  fields.repeat = result.repeat;
  fields.type = result.type;
  fields.description = result.description;
  fields.allDay = result.allDay;
  fields.autoCompleteWhenPastEnd = result.autoCompleteWhenPastEnd;
  return fields;
}

QStringList scheduleEditorTypeChoices(const QStringList& categories) {
  QStringList names;
  for (const QString& entry : normalizeScheduleCategories(categories)) names << scheduleCategoryEntryName(entry);
  // Normalising drops blank entries, so the list can end up empty. This fallback keeps it filled,
  // which the constructor needs when it takes front().
  if (names.isEmpty()) names = {QStringLiteral("待办"), QStringLiteral("重要"), QStringLiteral("紧急")};
  return names;
}

QDate clampSchedulePickerDate(const QDate& date) {
  // An invalid date is handed back untouched; clamping it would turn "no date" into a real day.
  if (!date.isValid()) return date;
  return std::clamp(date, kScheduleEarliestPickable, kScheduleLatestPickable);
}

ScheduleEditorState::ScheduleEditorState(const ScheduleEditorRequest& request) {
  title = request.initialTitle;
  description = request.initialDescription;
  startDate = request.initialDate;
  endDate = request.initialEndDate.value_or(startDate);
  startTime = request.initialStartTime;
  // One hour after the start, same minute; the hour wraps after 23 on the
  // same end date (23:30 gives 00:30).
  endTime = request.initialEndTime.value_or(QTime((startTime.hour() + 1) % 24, startTime.minute()));
  repeat = normalizeScheduleEventRepeat(request.initialRepeat);
  reminderAt = request.initialReminderAt;
  allDay = request.initialAllDay;
  autoCompleteWhenPastEnd = request.initialAutoCompleteWhenPastEnd;
  typeChoices = scheduleEditorTypeChoices(request.categories);
  // The request's default "review" normalises to 待办. If the categories lack that name, the first
  // choice is taken, so the type is one on offer.
  const QString wanted = normalizeScheduleEventType(request.initialType);
  type = typeChoices.contains(wanted) ? wanted : typeChoices.front();
}

QDateTime ScheduleEditorState::start() const { return localDateTimeOf(startDate, startTime); }

QDateTime ScheduleEditorState::end() const { return localDateTimeOf(endDate, endTime); }

void ScheduleEditorState::setStart(const QDateTime& start) {
  startDate = start.date();
  // Seconds are dropped, so start and end compare by whole minutes.
  startTime = QTime(start.time().hour(), start.time().minute());
  const QDateTime newStart = this->start();
  // Moving the start to 23:30 past the old end gives 00:30 on the next day, so the end date has to
  // move along with the time.
  if (end() < newStart) {
    const QDateTime moved = newStart.addSecs(3600);
    endDate = moved.date();
    endTime = QTime(moved.time().hour(), moved.time().minute());
  }
}

void ScheduleEditorState::setEnd(const QDateTime& end) {
  endDate = end.date();
  endTime = QTime(end.time().hour(), end.time().minute());
}

void ScheduleEditorState::setTitle(const QString& text) {
  title = text;
  // Blank input leaves a shown error in place, since submit would refuse it again.
  if (!titleError_.isEmpty() && !text.trimmed().isEmpty()) titleError_.clear();
}

std::optional<ScheduleEditorResult> ScheduleEditorState::submit() {
  const QString trimmed = title.trimmed();
  if (trimmed.isEmpty()) {
    titleError_ = QStringLiteral("请输入标题。");
    return std::nullopt;
  }
  ScheduleEditorResult result;
  result.title = trimmed;
  result.start = start();
  result.end = end();
  result.reminderAt = reminderAt;
  result.repeat = repeat;
  result.type = type;
  result.description = description.trimmed();
  result.allDay = allDay;
  result.autoCompleteWhenPastEnd = autoCompleteWhenPastEnd;
  return result;
}
