/*
 * Supplies schedule tests with fixed input data and with a prompt object that needs no user.
 * Events and tasks from the builders go into `stateWith`, which lays them over the seed state,
 * while `find` and `ids` read events back out of a state. `FakeSchedulePrompts` calls `done`
 * before the prompt method returns, so the asking code continues inside its own call and answers
 * must be in place beforehand. The event editor, category editor and day list hand a test hook the
 * real object and pass on what came of it.
 */
#pragma once

// Builders and doubles of the schedule's tests: events and states, a time
// zone for one test, and prompts the test answers.

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "features/schedule/domain/schedule_event.h"
#include "features/schedule/presentation/schedule_dialogs.h"
#include "features/schedule/presentation/schedule_prompts.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_state.h"

// Readable values in failure messages.
inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
// The overloads sit in the global namespace because gtest finds `PrintTo` through the argument's
// own namespace, which for these Qt types is the global one. An empty list prints nothing.
inline void PrintTo(const QStringList& value, std::ostream* os) { *os << value.join(" | ").toStdString(); }
// An invalid date prints as empty text, since `toString` gives an empty string for it.
inline void PrintTo(const QDate& value, std::ostream* os) { *os << value.toString(Qt::ISODate).toStdString(); }

namespace schedule_test {

// `date` serves as both start and end day, so a test that needs an event across midnight must
// change `endDate` itself. Both timestamps are derived from it: "2025-03-04" gives "2025-03-04
// 08:00".
inline ScheduleEvent timed(const QString& id, const QString& date, const QString& time, const QString& endTime,
                           const QString& title = QStringLiteral("E"), const QString& type = QStringLiteral("待办")) {
  ScheduleEvent e;
  e.id = id;
  e.date = date;
  e.time = time;
  e.endDate = date;
  e.endTime = endTime;
  e.title = title;
  e.type = type;
  e.createdAt = date + QStringLiteral(" 08:00");
  e.updatedAt = e.createdAt;
  return e;
}

// Start and end time are null strings here; `type` keeps the default of `timed`.
inline ScheduleEvent allDay(const QString& id, const QString& date, const QString& title = QStringLiteral("A")) {
  ScheduleEvent e = timed(id, date, QString(), QString(), title);
  e.allDay = true;
  return e;
}

// Each entry is a name, "::" and a colour. The first name equals the default `type` of `timed`, so
// default events fall in a listed category.
inline QStringList defaultCategories() {
  return {QStringLiteral("待办::#2D68C4"), QStringLiteral("重要::#C48A2D"), QStringLiteral("紧急::#C63B3B")};
}

// The seed with these events, these categories and one workspace
// "默认" whose board "MVP" holds `tasks`.
inline WorkspaceState stateWith(std::vector<ScheduleEvent> events, const QStringList& categories = defaultCategories(),
                                std::vector<TaskItem> tasks = {}) {
  TaskWorkspace workspace{.id = QStringLiteral("w1"), .name = QStringLiteral("默认"),
                          .boards = {TaskBoard{.id = QStringLiteral("b1"), .name = QStringLiteral("MVP"),
                                               .tasks = std::move(tasks)}}};
  WorkspaceStateChanges changes;
  // The state holds the events in the order `sortScheduleEvents` gives, which may differ from the
  // order the test passed them in.
  changes.events = makeSharedList(sortScheduleEvents(events));
  changes.scheduleCategories = makeSharedList<QString>({categories.begin(), categories.end()});
  changes.workspaces = makeSharedList<TaskWorkspace>({workspace});
  // Both active ids must match the workspace and board built above; change them together.
  changes.activeWorkspaceId = QStringLiteral("w1");
  changes.activeBoardId = QStringLiteral("b1");
  return WorkspaceSeed::build().copyWith(changes);
}

// `status` and `completed` are both derived from `done`, so the two cannot disagree in a fresh
// task.
inline TaskItem task(const QString& id, const QString& title, const QString& due, bool done = false) {
  TaskItem t;
  t.id = id;
  t.title = title;
  t.due = due;
  t.status = done ? QStringLiteral("done") : QStringLiteral("planned");
  t.completed = done;
  t.createdAt = QStringLiteral("2025-01-01 08:00");
  return t;
}

// The pointer leads into the state's own event list and must not be used after that list is gone.
// With duplicate ids the first event wins; an unknown id gives null.
inline const ScheduleEvent* find(const WorkspaceState& state, const QString& id) {
  for (const ScheduleEvent& e : *state.events) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

// Keeps the list order and any duplicates, so a comparison checks order as well as content.
inline QStringList ids(const WorkspaceState& state) {
  QStringList out;
  for (const ScheduleEvent& e : *state.events) out << e.id;
  return out;
}

// The local time zone of the process for the test's lifetime.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The old value is copied into a string because `setenv` may invalidate the pointer `getenv`
    // returned. No value means TZ was not set at all, which differs from set but empty.
    if (const char* old = std::getenv("TZ")) previous_ = std::string(old);
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Puts back the earlier zone, or removes TZ if there was none. `tzset` makes the C library read
  // the variable again. TZ belongs to the whole process, so nested guards must end in reverse
  // order.
  ~ScopedTimeZone() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

// Prompts the test answers at once. Each kind records what it was asked;
// without an answer set, a prompt is dismissed.
class FakeSchedulePrompts final : public SchedulePrompts {
 public:
  std::vector<ScheduleMenu> menus;
  // Stays set after use: every later menu gets the same answer until the test changes it.
  std::optional<QString> menuAnswer;

  std::vector<ScheduleEditorRequest> editorRequests;
  // Works on the real editor state made from the request (as the user in
  // the dialog); none cancels.
  std::function<std::optional<ScheduleEditorResult>(ScheduleEditorState&)> editor;

  int editScopeAsks = 0;
  std::optional<ScheduleRecurringEditScope> editScope;
  int deleteScopeAsks = 0;
  std::optional<ScheduleRecurringDeleteScope> deleteScope;

  std::vector<ScheduleConfirmDialog> confirms;
  bool confirmAnswer = false;

  std::vector<ScheduleCategoryEditorRequest> categoryRequests;
  // Works on the real category editor; its result is the answer.
  std::function<void(ScheduleCategoryEditorDialog&)> categoryEditor;

  std::vector<ScheduleEvent> detailEvents;
  bool detailOpensTask = false;

  // Only the day of each list is recorded, not its events.
  std::vector<QDate> dayLists;
  // Works on the real day list while it is "open"; the row it activates is
  // the answer.
  std::function<void(ScheduleDayListPanel&)> dayList;

  void chooseMenu(QWidget*, const ScheduleMenu& menu, const QPoint&,
                  std::function<void(std::optional<QString>)> done) override {
    // Recorded before `done` runs, because `done` may itself open another prompt; the records then
    // stay in the order of asking.
    menus.push_back(menu);
    done(menuAnswer);
  }
  void editEvent(QWidget*, const ScheduleEditorRequest& request,
                 std::function<void(std::optional<ScheduleEditorResult>)> done) override {
    editorRequests.push_back(request);
    if (!editor) {
      done(std::nullopt);
      return;
    }
    // The state lives only for this call, so the hook must not keep the reference it is given.
    ScheduleEditorState state(request);
    done(editor(state));
  }
  void chooseEditScope(QWidget*, std::function<void(std::optional<ScheduleRecurringEditScope>)> done) override {
    ++editScopeAsks;
    done(editScope);
  }
  void chooseDeleteScope(QWidget*, std::function<void(std::optional<ScheduleRecurringDeleteScope>)> done) override {
    ++deleteScopeAsks;
    done(deleteScope);
  }
  void confirm(QWidget*, const ScheduleConfirmDialog& dialog, std::function<void(bool)> done) override {
    confirms.push_back(dialog);
    done(confirmAnswer);
  }
  void editCategory(QWidget*, const ScheduleCategoryEditorRequest& request,
                    std::function<void(std::optional<ScheduleCategoryEditorResult>)> done) override {
    categoryRequests.push_back(request);
    // The dialog is built even without a hook; the answer is then whatever result an untouched
    // dialog holds.
    ScheduleCategoryEditorDialog dialog(request);
    if (categoryEditor) categoryEditor(dialog);
    done(dialog.result());
  }
  void showEventDetail(QWidget*, const ScheduleEvent& event, const QDateTime&,
                       std::function<void(bool)> done) override {
    detailEvents.push_back(event);
    done(detailOpensTask);
  }
  void showDayList(QWidget*, const QDate& date, const std::vector<ScheduleEvent>& events, const QDateTime& now,
                   std::function<void(const ScheduleEvent&, bool)> toggle,
                   std::function<void(std::optional<ScheduleEvent>)> done) override {
    dayLists.push_back(date);
    ScheduleDayListPanel panel(date, events, now);
    // Activating several rows leaves the last one as the answer; activating none gives no event.
    std::optional<ScheduleEvent> chosen;
    // Toggles reach the caller at once, while the hook is still working on the panel and before
    // `done`.
    QObject::connect(&panel, &ScheduleDayListPanel::toggled, &panel, toggle);
    QObject::connect(&panel, &ScheduleDayListPanel::rowActivated, &panel,
                     [&chosen](const ScheduleEvent& event) { chosen = event; });
    if (dayList) dayList(panel);
    done(chosen);
  }
  // Takes answers from the front of `dates`, one per call. With two dates queued, the first two
  // calls get them in order and the third is dismissed.
  void pickDate(QWidget*, const QDate&, std::function<void(std::optional<QDate>)> done) override {
    std::optional<QDate> answer;
    if (!dates.empty()) {
      answer = dates.front();
      dates.erase(dates.begin());
    }
    done(answer);
  }
  // Works like `pickDate` on a queue of its own, so dates and times can be filled independently.
  void pickTime(QWidget*, const QTime&, std::function<void(std::optional<QTime>)> done) override {
    std::optional<QTime> answer;
    if (!times.empty()) {
      answer = times.front();
      times.erase(times.begin());
    }
    done(answer);
  }
  std::vector<QDate> dates;
  std::vector<QTime> times;
};

}  // namespace schedule_test
