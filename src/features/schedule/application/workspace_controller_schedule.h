#pragma once

// The schedule actions: creating, editing and deleting events with the
// scopes of a repeating series, the recurrence engine, moving an event,
// the done toggle (which completes or reopens a linked board task), the
// reminder mark, the fill-in of a visible range and the categories.
//
// Pure like every action group: each takes the workspace state and returns
// the next one with `changed` (false: nothing to apply, notify or persist).
// `apply` hands a result to the controller. Dates step by calendar days
// (QDate), never by multiples of 86,400 s, so a daylight-saving change
// cannot move an occurrence or a reminder.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>
#include <vector>

#include "features/schedule/domain/schedule_editor.h"
#include "features/schedule/domain/schedule_event.h"
#include "features/schedule/domain/schedule_queries.h"
#include "workspace/workspace_state.h"

class WorkspaceController;

enum class ScheduleRecurringEditScope { thisOccurrence, thisAndFuture, all };
enum class ScheduleRecurringDeleteScope { thisOccurrence, thisAndFuture, all };

// The fields of an event as the editor flows pass them.
struct ScheduleEventInput {
  QString title;
  QString date;
  QString time;
  QString endDate;
  QString endTime;
  bool allDay = false;
  bool autoCompleteWhenPastEnd = false;
  QString description;
  QString repeat;
  QString reminderAt;
  QString type;
  // Create only (an edit keeps the event's link).
  QString linkedTaskId;
  QString owner;
  // Edit only.
  bool done = false;
};

// The fields of an editor's answer as the flows pass them on (the link,
// the owner and the done flag are the caller's to add).
ScheduleEventInput scheduleEventInputFromFields(const ScheduleEventFields& fields);

struct ScheduleActionResult {
  WorkspaceState state;
  // False when the action found nothing to do: nothing to notify or persist.
  bool changed = false;
  // The new event's id (createEvent).
  std::optional<QString> value;
};

class WorkspaceControllerScheduleActions {
 public:
  // Puts a changed result in place: notify and persist.
  static void apply(WorkspaceController& controller, const ScheduleActionResult& result);

  // A master (or single event) with id and seriesId "event-" + microseconds
  // and, for a daily or weekly one, its first 6 or 4 occurrences.
  static ScheduleActionResult createEvent(const WorkspaceState& state, const ScheduleEventInput& input);
  // An edit from the event editor. An edit of a repeating series as a
  // whole ("修改全部" from any of its dates, or the master with "修改这次及
  // 以后") changes only what the user changed in the editor opened on that
  // date (`editorFieldsOf`): the series keeps its other values, its dates
  // and the dates the user edited, deleted or ticked alone; each of those
  // takes a changed field it still holds as the series did, and keeps the
  // fields the user changed on it; a moved start or end moves every date
  // of the series by as much.
  static ScheduleActionResult updateEvent(const WorkspaceState& state, const QString& id,
                                          ScheduleRecurringEditScope scope, const ScheduleEventInput& input);
  static ScheduleActionResult deleteEvent(const WorkspaceState& state, const QString& id,
                                          ScheduleRecurringDeleteScope scope = ScheduleRecurringDeleteScope::all);
  // Moves the event with its end date and reminder; an occurrence becomes
  // an exception. A repeating series' first date (its master) moves the
  // series' start: every date the user deleted, edited or ticked alone,
  // and the series' end, move by as much (as "修改全部" with a moved date),
  // and the plain dates are made again from the new start.
  static ScheduleActionResult moveEventToDate(const WorkspaceState& state, const QString& id, const QString& date);
  // Also when no event has the id (the state is persisted unchanged).
  static ScheduleActionResult toggleEventDone(const WorkspaceState& state, const QString& id, bool done);
  static ScheduleActionResult markEventReminderNotified(const WorkspaceState& state, const QString& id,
                                                        const QString& instant);
  // Adds the missing occurrences dated in [rangeStart, rangeEnd]; known ids
  // are never generated again; unchanged when nothing was missing.
  static ScheduleActionResult ensureRecurringEventsForRange(const WorkspaceState& state, const QDate& rangeStart,
                                                            const QDate& rangeEnd);
  static ScheduleActionResult createCategory(const WorkspaceState& state, const QString& name, const QString& colorHex);
  static ScheduleActionResult updateCategory(const WorkspaceState& state, const QString& previousName,
                                             const QString& newName, const QString& colorHex);
  static ScheduleActionResult deleteCategory(const WorkspaceState& state, const QString& name);
  // The board task behind a task-due item done or not done (with its
  // linked events), its workspace and board selected.
  static ScheduleActionResult toggleTaskDueEventCompleted(const WorkspaceState& state, const ScheduleEvent& event,
                                                          bool completed);

  // The recurrence engine: occurrences n = first..last of a master, without
  // a range its first 6 (daily) or 4 (weekly), with one those dated inside
  // it, never past repeatUntil. An occurrence whose reminder passed before
  // the start of `now`'s local day is born delivered (reminderNotifiedAt =
  // now), so filling in a past range sends nothing; one that fell due
  // earlier today is delivered late by the next scan.
  static std::vector<ScheduleEvent> buildGeneratedRecurringEvents(const ScheduleEvent& master,
                                                                  const std::optional<QDate>& rangeStart,
                                                                  const std::optional<QDate>& rangeEnd,
                                                                  const QDateTime& now);
  static std::vector<ScheduleEvent> buildGeneratedRecurringEvents(const ScheduleEvent& master);

  // --- pure helpers ---
  // ISO-8601 back out: local "yyyy-MM-ddTHH:mm:ss.mmm" (three more digits
  // for microseconds), UTC with "Z" for an input that named a zone; empty
  // when blank or unreadable.
  static QString normalizeReminderAt(const QString& text);
  static QString normalizeOwner(const QString& text);
  static QTime timePartsFromString(const QString& text);
  // The event's date at its start time (00:00 all-day), local; none when
  // the date does not read.
  static std::optional<QDateTime> eventStartDateTime(const ScheduleEvent& event);
  // The reminder moved with the event to `newDate` at `newTime`: the same
  // wall-clock distance before (or after) the start, counted in calendar
  // days and clock time, so it keeps its time of day across a
  // daylight-saving change. Empty when the reminder, the start or the new
  // date does not read.
  static QString shiftReminderAt(const ScheduleEvent& event, const QString& newDate, const QString& newTime);
  // The end date keeping the event's length in days.
  static QString shiftEventEndDate(const ScheduleEvent& event, const QString& newDate);
  // The end date of an event as its editor shows it. A generated occurrence
  // stores its master's end date; it ends as many days after its own date
  // as the master does (a plain one always, an exception while it keeps
  // the master's end date). Any other event: its end date, never before
  // its date.
  static QString occurrenceEndDate(const std::vector<ScheduleEvent>& events, const ScheduleEvent& event);
  // What the event editor opens with for `event` (`fallback`: the date for
  // one whose date does not read): its own values, its own end, and for an
  // occurrence the repeat of its series (a date edited alone stores
  // "none", yet it belongs to the series).
  static ScheduleEditorRequest editorRequestFor(const WorkspaceState& state, const ScheduleEvent& event,
                                                const QDate& fallback);
  // The fields that editor hands back when the user changes nothing.
  static ScheduleEventInput editorFieldsOf(const WorkspaceState& state, const ScheduleEvent& event);
};
