/*
 * Turns clicks, drops and menu choices on the schedule into workspace edits. Most flows copy what
 * they need into a callback, hand it to the prompts and, once answered, check that the shell and
 * usually the widget remain before building a result from the controller's present state and
 * applying it. Moving an event and toggling its done flag take another path: they wait in a queue,
 * are built on a worker from a copy of the state and land one at a time. finishPendingEdits
 * empties that queue synchronously, and a round counter makes a late worker answer count for
 * nothing. Changes of page state redraw the shell.
 */
#include "features/schedule/presentation/schedule_route_session.h"

#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "core/diagnostics/diagnostic_log.h"
#include "core/threads/ui_thread.h"
#include "core/time/clock.h"
#include "features/boards/domain/task_records.h"
#include "features/schedule/domain/schedule_layout.h"
#include "features/schedule/presentation/schedule_categories_pane.h"
#include "features/schedule/presentation/schedule_page.h"
#include "features/schedule/presentation/schedule_prompts.h"
#include "shell/api/shell_context.h"

namespace {

using Actions = WorkspaceControllerScheduleActions;

// Told both when the state holds no such task and when no module could open it.
const QString kMissingTask = QStringLiteral("关联任务不存在。");

// These are the raw category entries; comparing one with a name goes through
// scheduleCategoryEntryName, as the rename flow does.
QStringList categoriesOf(const WorkspaceState& state) {
  return QStringList(state.scheduleCategories->begin(), state.scheduleCategories->end());
}

// The pointer moved 8 px right and down, kept inside the window.
QPoint menuAnchor(QWidget* context, const QPoint& globalPos) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) return globalPos + QPoint(8, 8);
  // The clamping is done in window coordinates: in a window 800 wide, a pointer at local x 795
  // moves to 803 and is pulled back to 799.
  QPoint local = window->mapFromGlobal(globalPos) + QPoint(8, 8);
  // The inner max keeps the upper bound at 0 or more, because std::clamp is undefined when its
  // upper bound lies below the lower one.
  local.setX(std::clamp(local.x(), 0, std::max(window->width() - 1, 0)));
  local.setY(std::clamp(local.y(), 0, std::max(window->height() - 1, 0)));
  return window->mapToGlobal(local);
}

}  // namespace

// Keeps one session per shell: the constructor makes the shell's widget the parent, which is what
// lets this search find the session next time and lets Qt delete it with that widget.
ScheduleRouteSession* ScheduleRouteSession::of(ShellContext& shell) {
  if (auto* session = shell.widget()->findChild<ScheduleRouteSession*>(QString(), Qt::FindDirectChildrenOnly)) {
    return session;
  }
  return new ScheduleRouteSession(shell);
}

// The selected date starts as the local day at construction and afterwards moves only through
// setSelectedDate.
ScheduleRouteSession::ScheduleRouteSession(ShellContext& shell)
    : QObject(shell.widget()),
      shell_(shell),
      prompts_(std::make_shared<DesktopSchedulePrompts>()),
      selectedDate_(Clock::current().nowLocal().date()) {
  setObjectName(QStringLiteral("scheduleRouteSession"));
}

// The session keeps just a QPointer to the page, so page() is null before the first build and
// again once the page is destroyed. The categories pane works the same way.
SchedulePage* ScheduleRouteSession::buildPage(QWidget* parent) {
  page_ = new SchedulePage(this, parent);
  return page_;
}

ScheduleCategoriesPane* ScheduleRouteSession::buildCategoriesPane(QWidget* parent) {
  pane_ = new ScheduleCategoriesPane(this, parent);
  return pane_;
}

SchedulePage* ScheduleRouteSession::page() const { return page_; }

ScheduleCategoriesPane* ScheduleRouteSession::categoriesPane() const { return pane_; }

WorkspaceController& ScheduleRouteSession::controller() const { return shell_.controller(); }

// While the shell is not mounted the changed value is kept and only the redraw is skipped.
void ScheduleRouteSession::redraw() {
  if (shell_.isMounted()) shell_.redraw();
}

// A null context counts as gone, so a flow guarded by this check does nothing with its answer when
// it was started without a widget.
bool ScheduleRouteSession::alive(const QPointer<QWidget>& context) const { return context && shell_.isMounted(); }

// Applies at once, without joining the queue of pending edits. If the result replaces the events
// or boards while a worker is busy, runNextEdit notices and builds the queued edit again.
void ScheduleRouteSession::applyResult(const ScheduleActionResult& result) { Actions::apply(controller(), result); }

// Call it on the UI thread: the queue and its flags have no lock. When an edit is already running,
// the new one just waits and is started by that edit's completion.
void ScheduleRouteSession::applyBuiltOffUiThread(EventEdit build) {
  pendingEdits_.push_back(std::move(build));
  runNextEdit();
}

void ScheduleRouteSession::runNextEdit() {
  // The running edit stays at the front of the queue until it lands, so eventEditsPending still
  // reports it and finishPendingEdits can still build it.
  if (editRunning_ || pendingEdits_.empty()) return;
  editRunning_ = true;
  // The state is shared lists: the worker reads this copy while the UI
  // thread goes on with its own.
  const WorkspaceState base = controller().state();
  // Copied, not moved out: the queued function is needed again if the state changes meanwhile or
  // finishPendingEdits takes over.
  EventEdit build = pendingEdits_.front();
  QPointer<ScheduleRouteSession> self(this);
  ui_thread::after(QtConcurrent::run([build, base] { return build(base); }))
      .then(this, [self, base, round = editRound_](QFuture<ScheduleActionResult> done) {
        // Gone, or its edit was already put in place by finishPendingEdits.
        if (!self || round != self->editRound_) return;
        self->editRunning_ = false;
        std::optional<ScheduleActionResult> result;
        try {
          // An exception thrown by the build on the worker comes out here; result then stays
          // empty, which the branches below read as failure.
          result = done.takeResult();
        } catch (const std::exception& error) {
          // Failed on the worker: nothing was put in place.
          DiagnosticLog::error(QStringLiteral("schedule.event_edit_failed"), error.what());
        }
        const WorkspaceState& current = self->controller().state();
        // A failed edit is dropped, not retried, so it cannot hold up the edits queued behind it.
        if (!result) {
          self->pendingEdits_.pop_front();
        } else if (current.events != base.events || current.workspaces != base.workspaces) {
          // Something else changed the events or boards meanwhile: built
          // again (below) from the state as it is now.
        } else {
          // Removed before apply, so code reacting to the new state does not find this edit still
          // pending and put it in place a second time.
          self->pendingEdits_.pop_front();
          if (result->changed) {
            // Starts from the current state and takes only the two lists from the result, whose
            // other fields are as old as base. A search for newer categories or preferences would
            // otherwise find them overwritten.
            self->controller().apply(
                current.copyWith({.workspaces = result->state.workspaces, .events = result->state.events}),
                ApplyMode::notifyAndPersist);
          }
        }
        // Starts the next edit, or the same one again when it was left at the front; with an empty
        // queue it returns at once.
        self->runNextEdit();
      });
}

// Runs the builds on the calling thread and returns after the last one, so the caller can persist
// straight away.
void ScheduleRouteSession::finishPendingEdits() {
  if (pendingEdits_.empty()) return;
  // Raising the round first disowns the worker still running, whose edit is about to be built
  // here; without it that edit could land twice. Clearing the flag lets edits asked for later
  // start without waiting for that worker.
  ++editRound_;
  editRunning_ = false;
  std::deque<EventEdit> edits;
  // The queue is emptied before anything is applied, so an edit asked for in reaction to an apply
  // enters a fresh queue and cannot disturb the loop over this one.
  edits.swap(pendingEdits_);
  for (const EventEdit& build : edits) {
    // Read anew on each turn, so every edit builds on the one before: after a move and then a done
    // toggle, the toggle sees the moved event.
    const WorkspaceState& current = controller().state();
    // The try is inside the loop, so one failing edit is logged and those after it still land.
    try {
      const ScheduleActionResult result = build(current);
      if (result.changed) {
        controller().apply(current.copyWith({.workspaces = result.state.workspaces, .events = result.state.events}),
                           ApplyMode::notifyAndPersist);
      }
    } catch (const std::exception& error) {
      DiagnosticLog::error(QStringLiteral("schedule.event_edit_failed"), error.what());
    }
  }
}

// --- page state ---

void ScheduleRouteSession::setSelectedDate(const QDate& date) {
  // An invalid date leaves the selection as it was, which lets the flows pass on dates they have
  // not checked.
  if (!date.isValid() || date == selectedDate_) return;
  selectedDate_ = date;
  redraw();
}

void ScheduleRouteSession::setViewMode(ScheduleViewMode mode) {
  if (mode == viewMode_) return;
  viewMode_ = mode;
  redraw();
}

void ScheduleRouteSession::setSearchQuery(const QString& text) {
  // Trimmed before comparing, so typing a space after "abc" changes nothing and causes no redraw.
  const QString trimmed = text.trimmed();
  if (trimmed == searchQuery_) return;
  searchQuery_ = trimmed;
  redraw();
}

void ScheduleRouteSession::setTypeFilter(const QString& filter) {
  if (filter == typeFilter_) return;
  typeFilter_ = filter;
  redraw();
}

// Whether task-due items are included is the caller's choice; the stored preference for them is
// not read here.
ScheduleVisibility ScheduleRouteSession::visibility(bool includeTaskDue) const {
  ScheduleVisibility visibility;
  visibility.includeTaskDue = includeTaskDue;
  visibility.search = searchQuery_;
  visibility.showCompleted = scheduleShowCompletedEvents();
  visibility.typeFilter = typeFilter_;
  return visibility;
}

// --- host ---

bool ScheduleRouteSession::scheduleShowTaskDueItems() const {
  return controller().state().preferences.scheduleShowTaskDueItems;
}

// updatePreferences takes the completed-events choice first and the task-due choice second, hence
// the empty first argument.
void ScheduleRouteSession::setScheduleShowTaskDueItems(bool value) { controller().updatePreferences(std::nullopt, value); }

bool ScheduleRouteSession::scheduleShowCompletedEvents() const {
  return controller().state().preferences.scheduleShowCompletedEvents;
}

void ScheduleRouteSession::setScheduleShowCompletedEvents(bool value) { controller().updatePreferences(value); }

void ScheduleRouteSession::scheduleShowMessage(QWidget* context, const QString& message) {
  // Falls back to the shell's own widget, so a flow without a context can still show its message.
  shell_.showPlanMessage(context ? context : shell_.widget(), message);
}

bool ScheduleRouteSession::scheduleOpenLinkedTask(QWidget* context, const QString& taskId) {
  QVariantMap arguments;
  arguments.insert(QStringLiteral("taskId"), taskId);
  const std::optional<QVariant> answer =
      shell_.runModuleCommand(QStringLiteral("boards.openLinkedTask"), context ? context : shell_.widget(), arguments);
  // No answer and an answer of false both count as not opened.
  return answer && answer->toBool();
}

bool ScheduleRouteSession::openTaskOrTell(QWidget* context, const QString& taskId) {
  if (scheduleOpenLinkedTask(context, taskId)) return true;
  scheduleShowMessage(context, kMissingTask);
  return false;
}

// --- event flows ---

void ScheduleRouteSession::openEditorForCreate(QWidget* context, const ScheduleEditorRequest& request) {
  // The answer may come after the session or the widget is gone, so the callback holds both
  // weakly. The other flows use the same pair.
  QPointer<ScheduleRouteSession> self(this);
  QPointer<QWidget> ctx(context);
  prompts_->editEvent(context, request, [self, ctx](std::optional<ScheduleEditorResult> result) {
    // self has to be tested before alive, which is called on it.
    if (!result || !self || !self->alive(ctx)) return;
    // Uses the day from the answer, which may differ from the day the editor was opened with.
    self->setSelectedDate(result->start.date());
    const ScheduleEventInput input = scheduleEventInputFromFields(scheduleEventFieldsFromResult(*result));
    // The state is read when the answer comes, not when the editor opens, so changes made in
    // between are kept.
    self->applyResult(Actions::createEvent(self->controller().state(), input));
  });
}

void ScheduleRouteSession::promptCreateScheduleEvent(QWidget* context, const QDate& date) {
  ScheduleEditorRequest request;
  request.categories = categoriesOf(controller().state());
  request.initialDate = date;
  // Only a start time is proposed here; the end is left at the request's default, unlike the slot
  // variant below.
  request.initialStartTime = QTime(9, 0);
  request.confirmLabel = QStringLiteral("创建");
  request.dialogTitle = QStringLiteral("新建日程");
  openEditorForCreate(context, request);
}

void ScheduleRouteSession::promptCreateScheduleEventAtSlot(QWidget* context, const QDate& date, int startMinutes,
                                                           int endMinutes) {
  ScheduleEditorRequest request;
  request.categories = categoriesOf(controller().state());
  request.initialDate = date;
  // Minutes count from midnight: 570 gives 9:30. The modulo turns 1440 into 0:00, since QTime has
  // no hour 24. Negative minutes would give an invalid time.
  request.initialStartTime = QTime(startMinutes / 60 % 24, startMinutes % 60);
  request.initialEndTime = QTime(endMinutes / 60 % 24, endMinutes % 60);
  request.confirmLabel = QStringLiteral("创建");
  request.dialogTitle = QStringLiteral("新建日程");
  openEditorForCreate(context, request);
}

void ScheduleRouteSession::quickAddScheduleEventForDate(QWidget* context, const QDate& date) {
  const WorkspaceState& state = controller().state();
  // The slot is worked out from the day's events under the page's present search and filters, with
  // task-due items left out.
  const auto events =
      scheduleEventsForDate(*state.events, *state.workspaces, date, visibility(false), Clock::current().nowLocal());
  const ScheduleMinuteInterval slot = scheduleQuickAddSlot(events);
  promptCreateScheduleEventAtSlot(context, date, slot.start, slot.end);
}

void ScheduleRouteSession::promptEditScheduleEvent(QWidget* context, const ScheduleEvent& event) {
  // The event's own values; an occurrence shows its own end and the repeat
  // of its series.
  const ScheduleEditorRequest request = Actions::editorRequestFor(controller().state(), event, selectedDate_);
  QPointer<ScheduleRouteSession> self(this);
  QPointer<QWidget> ctx(context);
  prompts_->editEvent(context, request, [self, ctx, event](std::optional<ScheduleEditorResult> result) {
    if (!result || !self || !self->alive(ctx)) return;
    // Shared by both branches below. It checks the session and the widget again because the scope
    // dialog opens after the editor has answered, and either may go away during it.
    auto save = [self, ctx, event, answer = *result](ScheduleRecurringEditScope scope) {
      if (!self || !self->alive(ctx)) return;
      self->setSelectedDate(answer.start.date());
      ScheduleEventInput input = scheduleEventInputFromFields(scheduleEventFieldsFromResult(answer));
      // The owner and done flag come from the event as it was when the editor opened, not from the
      // editor's answer.
      input.owner = event.owner;
      input.done = event.done;
      self->applyResult(Actions::updateEvent(self->controller().state(), event.id, scope, input));
    };
    // Only a stored event without a repeat skips the scope question. A generated occurrence is
    // asked about even if its own repeat reads "none".
    if (!event.generated && normalizeScheduleEventRepeat(event.repeat) == QLatin1String("none")) {
      save(ScheduleRecurringEditScope::all);
      return;
    }
    self->prompts_->chooseEditScope(ctx, [save](std::optional<ScheduleRecurringEditScope> scope) {
      // Dismissing the scope dialog discards the whole edit, including what was entered in the
      // editor.
      if (scope) save(*scope);
    });
  });
}

void ScheduleRouteSession::confirmDeleteScheduleEvent(QWidget* context, const ScheduleEvent& event) {
  QPointer<ScheduleRouteSession> self(this);
  QPointer<QWidget> ctx(context);
  const QString id = event.id;
  // The same test as in promptEditScheduleEvent; the two should stay in step. For a series,
  // choosing the scope takes the place of the yes/no confirmation.
  if (!event.generated && normalizeScheduleEventRepeat(event.repeat) == QLatin1String("none")) {
    ScheduleConfirmDialog dialog{QStringLiteral("删除日程"),
                                 QStringLiteral("确认从本地日程中删除“") + event.title + QStringLiteral("”吗？"),
                                 QStringLiteral("删除")};
    prompts_->confirm(context, dialog, [self, ctx, id](bool yes) {
      if (!yes || !self || !self->alive(ctx)) return;
      self->applyResult(Actions::deleteEvent(self->controller().state(), id));
    });
    return;
  }
  prompts_->chooseDeleteScope(context, [self, ctx, id](std::optional<ScheduleRecurringDeleteScope> scope) {
    if (!scope || !self || !self->alive(ctx)) return;
    self->applyResult(Actions::deleteEvent(self->controller().state(), id, *scope));
  });
}

// True means the editor was asked for, not that an event was made; the answer arrives later in the
// callback.
bool ScheduleRouteSession::promptScheduleTask(QWidget* context, const QString& workspaceId, const QString& boardId,
                                              const QString& taskId) {
  QWidget* anchor = context ? context : shell_.widget();
  const WorkspaceState& state = controller().state();
  const TaskWorkspace* workspace = nullptr;
  for (const TaskWorkspace& w : *state.workspaces) {
    // The loop has no break, so if ids were repeated the last match would win; the board and task
    // searches do the same.
    if (w.id == workspaceId) workspace = &w;
  }
  const TaskBoard* board = nullptr;
  if (workspace) {
    for (const TaskBoard& b : workspace->boards) {
      if (b.id == boardId) board = &b;
    }
  }
  if (!board) {
    scheduleShowMessage(anchor, QStringLiteral("当前任务所属看板不存在。"));
    return false;
  }
  const TaskItem* task = nullptr;
  for (const TaskItem& t : board->tasks) {
    if (t.id == taskId) task = &t;
  }
  if (!task) {
    scheduleShowMessage(anchor, kMissingTask);
    return false;
  }
  // A due text that does not parse as a date falls back to today.
  const QDate day = parseTaskDueDate(task->due.trimmed()).value_or(Clock::current().nowLocal().date());
  ScheduleEditorRequest request;
  request.categories = categoriesOf(state);
  request.initialDate = day;
  request.initialStartTime = QTime(9, 0);
  request.initialEndDate = day;
  request.initialEndTime = QTime(10, 0);
  request.initialTitle = task->title.trimmed();
  request.initialType = QStringLiteral("待办");
  request.initialDescription = task->description.trimmed();
  request.confirmLabel = QStringLiteral("创建");
  request.dialogTitle = QStringLiteral("排入日程");
  // Copied into strings because task, board and workspace point into the state's lists, which may
  // be replaced before the editor answers.
  const QString linkedTaskId = task->id;
  const QString storedTitle = task->title;
  // A workspace "Home" with a board "Garden" gives the owner "Home / Garden".
  const QString owner = workspace->name + QStringLiteral(" / ") + board->name;
  QPointer<ScheduleRouteSession> self(this);
  QPointer<QWidget> ctx(anchor);
  prompts_->editEvent(anchor, request,
                      [self, ctx, linkedTaskId, storedTitle, owner](std::optional<ScheduleEditorResult> result) {
                        // Checks the shell but not the widget: the event is created even if the
                        // widget that started the flow has gone, and only the closing message
                        // needs it.
                        if (!result || !self || !self->shell_.isMounted()) return;
                        self->setSelectedDate(result->start.date());
                        ScheduleEventInput input =
                            scheduleEventInputFromFields(scheduleEventFieldsFromResult(*result));
                        input.linkedTaskId = linkedTaskId;
                        input.owner = owner;
                        self->applyResult(Actions::createEvent(self->controller().state(), input));
                        // The message names the task's own title, not a title changed in the
                        // editor.
                        if (ctx) {
                          self->scheduleShowMessage(ctx, QStringLiteral("已将“") + storedTitle +
                                                             QStringLiteral("”排入日程。"));
                        }
                      });
  return true;
}

// --- views ---

std::optional<ScheduleEvent> ScheduleRouteSession::findEvent(const QString& id) const {
  const WorkspaceState& state = controller().state();
  for (const ScheduleEvent& event : *state.events) {
    if (event.id == id) return event;
  }
  // Task-due items are not found among the stored events; they are rebuilt from their task, with
  // the id telling which workspace, board and task to look in.
  if (id.startsWith(QStringLiteral("task_due::"))) {
    // The link is read from an event, so a probe with just its id filled in is enough.
    ScheduleEvent probe;
    probe.id = id;
    if (const auto link = scheduleTaskDueEventLink(probe)) {
      for (const TaskWorkspace& workspace : *state.workspaces) {
        if (workspace.id != link->workspaceId) continue;
        for (const TaskBoard& board : workspace.boards) {
          if (board.id != link->boardId) continue;
          for (const TaskItem& task : board.tasks) {
            if (task.id == link->taskId) return scheduleTaskDueEvent(workspace, board, task);
          }
        }
      }
    }
  }
  return std::nullopt;
}

void ScheduleRouteSession::showScheduleEventDetailPopover(QWidget* context, const ScheduleEvent& event) {
  if (isScheduleTaskDueEvent(event)) {
    openTaskFromScheduleEvent(context, event);
    return;
  }
  QPointer<ScheduleRouteSession> self(this);
  QPointer<QWidget> ctx(context);
  prompts_->showEventDetail(context, event, Clock::current().nowLocal(), [self, ctx, event](bool openTask) {
    if (!openTask || !self || !self->alive(ctx)) return;
    self->openLinkedTaskForScheduleEvent(ctx, event);
  });
}

void ScheduleRouteSession::showScheduleDayContextMenu(QWidget* context, const QDate& date, const QPoint& globalPos) {
  // Selected before the menu opens, so the day stays selected when the menu is dismissed.
  setSelectedDate(date);
  QPointer<ScheduleRouteSession> self(this);
  QPointer<QWidget> ctx(context);
  prompts_->chooseMenu(context, ScheduleMenus::dayMenu(), menuAnchor(context, globalPos),
                       [self, ctx, date](std::optional<QString> value) {
                         if (!value || *value != QLatin1String("createEvent") || !self || !self->alive(ctx)) return;
                         self->quickAddScheduleEventForDate(ctx, date);
                       });
}

void ScheduleRouteSession::showScheduleEventContextMenu(QWidget* context, const ScheduleEvent& event,
                                                        const QPoint& globalPos) {
  if (isScheduleTaskDueEvent(event)) return;
  // Taken once, as the menu opens, so the action matches the entry the user saw: a menu built for
  // an event not completed sends done = true.
  const bool completed = scheduleEventIsCompleted(event, Clock::current().nowLocal());
  // An event date that does not parse leaves the selection alone.
  if (const auto date = scheduleDateFromString(event.date)) setSelectedDate(*date);
  QPointer<ScheduleRouteSession> self(this);
  QPointer<QWidget> ctx(context);
  prompts_->chooseMenu(context, ScheduleMenus::eventMenu(completed), menuAnchor(context, globalPos),
                       [self, ctx, event, completed](std::optional<QString> value) {
                         if (!value || !self || !self->alive(ctx)) return;
                         if (*value == QLatin1String("complete")) {
                           self->toggleEventDone(event.id, !completed);
                         } else if (*value == QLatin1String("edit")) {
                           self->promptEditScheduleEvent(ctx, event);
                         } else if (*value == QLatin1String("delete")) {
                           self->confirmDeleteScheduleEvent(ctx, event);
                         }
                       });
}

void ScheduleRouteSession::showScheduleDayListPopover(QWidget* context, const QDate& date,
                                                      const std::vector<ScheduleEvent>& events) {
  QPointer<ScheduleRouteSession> self(this);
  QPointer<QWidget> ctx(context);
  prompts_->showDayList(
      context, date, events, Clock::current().nowLocal(),
      [self](const ScheduleEvent& event, bool completed) {
        // Toggling needs no widget, so the mounted shell is enough here; opening the details below
        // also needs the context.
        if (!self || !self->shell_.isMounted()) return;
        if (isScheduleTaskDueEvent(event)) {
          self->toggleTaskDueEventCompleted(event, completed);
        } else {
          self->toggleEventDone(event.id, completed);
        }
      },
      [self, ctx](std::optional<ScheduleEvent> chosen) {
        if (!chosen || !self || !self->alive(ctx)) return;
        self->showScheduleEventDetailPopover(ctx, *chosen);
      });
}

void ScheduleRouteSession::handleScheduleEventDrop(const ScheduleEvent& event, const QDate& date) {
  if (isScheduleTaskDueEvent(event) || !date.isValid()) return;
  setSelectedDate(date);
  const QString day = formatScheduleDate(date);
  // With a move still to land the event's day is told on the state the
  // move is built on: a drop back on the day it came from is a move too.
  if (event.date == day && pendingEdits_.empty()) return;
  applyBuiltOffUiThread([id = event.id, day](const WorkspaceState& state) {
    // Checked again on the state the move is built on. Say an event on Monday is dropped on
    // Tuesday and, before that lands, back on Monday: the second build finds it on Tuesday and
    // moves it. If it is already on the day, the unchanged result is dropped without a persist.
    for (const ScheduleEvent& each : *state.events) {
      if (each.id == id && each.date == day) return ScheduleActionResult{state, false, std::nullopt};
    }
    return Actions::moveEventToDate(state, id, day);
  });
}

void ScheduleRouteSession::handleScheduleEventDrop(const QString& eventId, const QDate& date) {
  // An unknown id is ignored. A task-due id is found here but then refused by the other overload.
  if (const auto event = findEvent(eventId)) handleScheduleEventDrop(*event, date);
}

void ScheduleRouteSession::toggleEventDone(const QString& eventId, bool done) {
  // Captures the id and the wanted value rather than a flip, so building it again on a newer state
  // still asks for the same outcome.
  applyBuiltOffUiThread([eventId, done](const WorkspaceState& state) {
    return Actions::toggleEventDone(state, eventId, done);
  });
}

void ScheduleRouteSession::toggleTaskDueEventCompleted(const ScheduleEvent& event, bool completed) {
  // Goes through applyResult at once instead of the queue that ordinary events use.
  applyResult(Actions::toggleTaskDueEventCompleted(controller().state(), event, completed));
}

void ScheduleRouteSession::openTaskFromScheduleEvent(QWidget* context, const ScheduleEvent& event) {
  const auto link = scheduleTaskDueEventLink(event);
  if (!link) return;
  openTaskOrTell(context, link->taskId);
}

bool ScheduleRouteSession::openLinkedTaskForScheduleEvent(QWidget* context, const ScheduleEvent& event) {
  const QString id = event.linkedTaskId.trimmed();
  if (id.isEmpty()) return false;
  // The link is only an id and its task may no longer exist, so the state is searched before the
  // boards command is run. An event without a link returns false silently; a missing task is told
  // to the user.
  bool exists = false;
  for (const TaskWorkspace& workspace : *controller().state().workspaces) {
    for (const TaskBoard& board : workspace.boards) {
      for (const TaskItem& task : board.tasks) exists = exists || task.id == id;
    }
  }
  if (!exists) {
    scheduleShowMessage(context, kMissingTask);
    return false;
  }
  return openTaskOrTell(context, id);
}

// --- categories ---

void ScheduleRouteSession::promptCreateScheduleCategory(QWidget* context) {
  ScheduleCategoryEditorRequest request{QStringLiteral("创建"), QStringLiteral("新建分类"), QString(), std::nullopt};
  QPointer<ScheduleRouteSession> self(this);
  QPointer<QWidget> ctx(context);
  prompts_->editCategory(context, request, [self, ctx](std::optional<ScheduleCategoryEditorResult> result) {
    if (!result || !self || !self->alive(ctx)) return;
    const QString name = normalizeScheduleCategoryName(result->name);
    // A name that is empty after normalizing ends the flow without a message.
    if (name.isEmpty()) return;
    if (scheduleCategoryEntryForName(categoriesOf(self->controller().state()), name)) {
      self->scheduleShowMessage(ctx, QStringLiteral("分类已存在"));
      return;
    }
    self->applyResult(Actions::createCategory(self->controller().state(), name, result->colorHex));
    // Filtering by the new name comes after the category has been created, so the redraw can
    // already show it.
    self->setTypeFilter(name);
  });
}

void ScheduleRouteSession::handleScheduleCategoryMenuAction(QWidget* context, const QString& value,
                                                            const QString& name, const QString& colorHex, int count) {
  // Any value other than "delete" opens the category editor.
  if (value == QLatin1String("delete")) {
    confirmDeleteScheduleCategory(context, name, count);
    return;
  }
  ScheduleCategoryEditorRequest request{QStringLiteral("保存"), QStringLiteral("编辑分类"), name, colorHex};
  QPointer<ScheduleRouteSession> self(this);
  QPointer<QWidget> ctx(context);
  prompts_->editCategory(context, request, [self, ctx, name](std::optional<ScheduleCategoryEditorResult> result) {
    if (!result || !self || !self->alive(ctx)) return;
    const QString renamed = normalizeScheduleCategoryName(result->name);
    if (renamed.isEmpty()) return;
    const QString editedLower = name.toLower();
    for (const QString& entry : categoriesOf(self->controller().state())) {
      const QString entryLower = scheduleCategoryEntryName(entry).toLower();
      // The edited category is skipped so that it does not clash with itself: "Work" may become
      // "work", while renaming it to "home" stops if "Home" exists.
      if (entryLower == editedLower) continue;
      if (entryLower == renamed.toLower()) {
        self->scheduleShowMessage(ctx, QStringLiteral("分类已存在"));
        return;
      }
    }
    self->applyResult(Actions::updateCategory(self->controller().state(), name, renamed, result->colorHex));
    // The filter holds a category name, so it has to follow the rename or it would keep pointing
    // at the old one.
    if (self->typeFilter_ == name) self->setTypeFilter(renamed);
  });
}

void ScheduleRouteSession::confirmDeleteScheduleCategory(QWidget* context, const QString& name, int count) {
  if (controller().state().scheduleCategories->size() <= 1) {
    scheduleShowMessage(context, QStringLiteral("至少保留一个分类"));
    return;
  }
  // The count comes from the caller and only fills the text; what is removed is decided by
  // deleteCategory on the state at the time of the answer.
  ScheduleConfirmDialog dialog{QStringLiteral("删除分类"),
                               QStringLiteral("确认删除“") + scheduleEventTypeLabel(name) +
                                   QStringLiteral("”吗？这会同时删除该分类下的 ") + QString::number(count) +
                                   QStringLiteral(" 条日程。"),
                               QStringLiteral("确认删除")};
  QPointer<ScheduleRouteSession> self(this);
  QPointer<QWidget> ctx(context);
  prompts_->confirm(context, dialog, [self, ctx, name](bool yes) {
    if (!yes || !self || !self->alive(ctx)) return;
    self->applyResult(Actions::deleteCategory(self->controller().state(), name));
    // Returns to the filter's starting value, since the category it named has been deleted.
    if (self->typeFilter_ == name) self->setTypeFilter(QStringLiteral("all"));
  });
}
