#pragma once

// The per-shell glue of the schedule route (a child of the shell): the page
// state (selected date, view mode, search, type filter), the prompts, and
// every flow the page, the category pane, the quick-create sheet and the
// other modules start: create, edit and delete events with their scopes,
// quick add, the day and event menus, the detail popover and day list,
// dropping an event on a day, the category dialogs, scheduling a task and
// opening a linked task.
//
// Every flow answers through the prompts' callbacks and acts only while
// its context widget and the shell are still there.

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "features/schedule/application/workspace_controller_schedule.h"
#include "features/schedule/domain/schedule_queries.h"
#include "features/schedule/domain/schedule_editor.h"

class QWidget;
class ShellContext;
class SchedulePage;
class SchedulePrompts;
class ScheduleCategoriesPane;
class WorkspaceController;

// What the schedule's pages use of the shell besides the controller.
class SchedulePageHost {
 public:
  virtual ~SchedulePageHost() = default;
  virtual bool scheduleShowTaskDueItems() const = 0;
  virtual void setScheduleShowTaskDueItems(bool value) = 0;
  virtual bool scheduleShowCompletedEvents() const = 0;
  virtual void setScheduleShowCompletedEvents(bool value) = 0;
  // The shell's toast with its default duration.
  virtual void scheduleShowMessage(QWidget* context, const QString& message) = 0;
  // Shows the task on the boards page (the boards module's command); false
  // when no module found it.
  virtual bool scheduleOpenLinkedTask(QWidget* context, const QString& taskId) = 0;
};

inline const QString kScheduleEventMimeType = QStringLiteral("application/x-orvelle-schedule-event");

class ScheduleRouteSession : public QObject, public SchedulePageHost {
  Q_OBJECT
 public:
  static ScheduleRouteSession* of(ShellContext& shell);

  ShellContext& shell() const { return shell_; }
  SchedulePage* buildPage(QWidget* parent);
  ScheduleCategoriesPane* buildCategoriesPane(QWidget* parent);
  SchedulePage* page() const;
  ScheduleCategoriesPane* categoriesPane() const;

  // --- page state (memory only) ---
  QDate selectedDate() const { return selectedDate_; }
  ScheduleViewMode viewMode() const { return viewMode_; }
  QString searchQuery() const { return searchQuery_; }
  QString typeFilter() const { return typeFilter_; }
  // Each redraws when the value changed.
  void setSelectedDate(const QDate& date);
  void setViewMode(ScheduleViewMode mode);
  void setSearchQuery(const QString& text);
  void setTypeFilter(const QString& filter);
  // The page's visibility filter for the current state.
  ScheduleVisibility visibility(bool includeTaskDue) const;

  // --- SchedulePageHost ---
  bool scheduleShowTaskDueItems() const override;
  void setScheduleShowTaskDueItems(bool value) override;
  bool scheduleShowCompletedEvents() const override;
  void setScheduleShowCompletedEvents(bool value) override;
  void scheduleShowMessage(QWidget* context, const QString& message) override;
  bool scheduleOpenLinkedTask(QWidget* context, const QString& taskId) override;

  // --- event flows ---
  void promptCreateScheduleEvent(QWidget* context, const QDate& date);
  void promptCreateScheduleEventAtSlot(QWidget* context, const QDate& date, int startMinutes, int endMinutes);
  void quickAddScheduleEventForDate(QWidget* context, const QDate& date);
  void promptEditScheduleEvent(QWidget* context, const ScheduleEvent& event);
  void confirmDeleteScheduleEvent(QWidget* context, const ScheduleEvent& event);
  // The "排入日程" flow of a task menu; false when it did not open the editor.
  bool promptScheduleTask(QWidget* context, const QString& workspaceId, const QString& boardId, const QString& taskId);

  // --- views ---
  // A click on an event: its detail popover; a task-due item opens its task.
  void showScheduleEventDetailPopover(QWidget* context, const ScheduleEvent& event);
  void showScheduleDayContextMenu(QWidget* context, const QDate& date, const QPoint& globalPos);
  void showScheduleEventContextMenu(QWidget* context, const ScheduleEvent& event, const QPoint& globalPos);
  void showScheduleDayListPopover(QWidget* context, const QDate& date, const std::vector<ScheduleEvent>& events);
  // Selects the day and moves the event there (task-due items refused).
  // The move and the done toggle are built off the UI thread (see
  // applyBuiltOffUiThread): they are in place once it answered.
  void handleScheduleEventDrop(const ScheduleEvent& event, const QDate& date);
  void handleScheduleEventDrop(const QString& eventId, const QDate& date);
  void toggleEventDone(const QString& eventId, bool done);
  // Whether an edit built off the UI thread is still to be put in place.
  bool eventEditsPending() const { return !pendingEdits_.empty(); }
  // Puts every edit still out in place now, in the order asked, built here
  // from the state as it is (the window closes or the root changes: the
  // persist that follows must hold them).
  void finishPendingEdits();
  void toggleTaskDueEventCompleted(const ScheduleEvent& event, bool completed);
  void openTaskFromScheduleEvent(QWidget* context, const ScheduleEvent& event);
  bool openLinkedTaskForScheduleEvent(QWidget* context, const ScheduleEvent& event);
  // The state's event (or a task-due item of the state) with this id.
  std::optional<ScheduleEvent> findEvent(const QString& id) const;

  // --- categories ---
  void promptCreateScheduleCategory(QWidget* context);
  void handleScheduleCategoryMenuAction(QWidget* context, const QString& value, const QString& name,
                                        const QString& colorHex, int count);
  void confirmDeleteScheduleCategory(QWidget* context, const QString& name, int count);

  // The dialogs of the flows (tests answer them).
  void setPrompts(std::shared_ptr<SchedulePrompts> prompts) { prompts_ = std::move(prompts); }
  SchedulePrompts& prompts() const { return *prompts_; }

 private:
  explicit ScheduleRouteSession(ShellContext& shell);
  void redraw();
  void applyResult(const ScheduleActionResult& result);
  // An edit of the events (and the boards a done toggle completes) that
  // copies the whole list: `build` runs on a worker on the state of the
  // moment, and its events and boards are put in place on the UI thread
  // only while the state still holds the lists it was built from; after any
  // other change meanwhile it is built again from the state then. Edits run
  // one after another, in the order asked.
  using EventEdit = std::function<ScheduleActionResult(const WorkspaceState&)>;
  void applyBuiltOffUiThread(EventEdit build);
  void runNextEdit();
  WorkspaceController& controller() const;
  // The context is still shown by a mounted shell.
  bool alive(const QPointer<QWidget>& context) const;
  void openEditorForCreate(QWidget* context, const ScheduleEditorRequest& request);
  // Opens the task, or tells "关联任务不存在。" when no module found it.
  bool openTaskOrTell(QWidget* context, const QString& taskId);

  ShellContext& shell_;
  std::shared_ptr<SchedulePrompts> prompts_;
  QDate selectedDate_;
  ScheduleViewMode viewMode_ = ScheduleViewMode::month;
  QString searchQuery_;
  QString typeFilter_ = QStringLiteral("all");
  QPointer<SchedulePage> page_;
  QPointer<ScheduleCategoriesPane> pane_;
  std::deque<EventEdit> pendingEdits_;
  bool editRunning_ = false;
  // Counts finishPendingEdits: a worker's answer from before it is dropped.
  quint64 editRound_ = 0;
};
