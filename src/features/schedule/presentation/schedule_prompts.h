#pragma once

// The schedule's menus, dialogs, popovers and pickers behind one interface,
// so no view runs a nested event loop of its own: each call answers through
// its callback once the user has chosen (the desktop implementation opens a
// window-modal dialog or a popup menu and returns at once; tests answer at
// once). A caller checks that its page and the shell are still there before
// it acts on an answer.

#include <QDate>
#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>
#include <vector>

#include "features/schedule/application/workspace_controller_schedule.h"
#include "features/schedule/domain/schedule_editor.h"
#include "features/schedule/domain/schedule_event.h"

class QWidget;

struct ScheduleMenuEntry {
  QString value;
  QString label;
};

// A popup menu at a window position.
struct ScheduleMenu {
  std::vector<ScheduleMenuEntry> entries;
  int itemHeight = 48;
  int minWidth = 0;
  int maxWidth = 0;  // 0: as wide as the entries need
};

namespace ScheduleMenus {
// The day's menu: "新建日程".
ScheduleMenu dayMenu();
// An event's menu: the completion entry, "编辑日程", "删除日程".
ScheduleMenu eventMenu(bool completed);
// A category tile's "···" menu: "编辑分类", "删除分类".
ScheduleMenu categoryMenu();
}  // namespace ScheduleMenus

// A confirmation: a "取消" button answering no (dismissal too) and a filled
// confirm button answering yes.
struct ScheduleConfirmDialog {
  QString title;
  QString text;
  QString confirmText;
};

struct ScheduleCategoryEditorRequest {
  QString confirmText;
  QString title;
  QString initialName;
  std::optional<QString> initialColorHex;
};

struct ScheduleCategoryEditorResult {
  QString colorHex;
  QString name;  // trimmed, not empty
};

// The category editor's colours, in this order.
const QStringList& scheduleCategoryColorChoices();

class SchedulePrompts {
 public:
  virtual ~SchedulePrompts() = default;
  // The chosen entry's value, or none when closed without a choice.
  virtual void chooseMenu(QWidget* anchor, const ScheduleMenu& menu, const QPoint& globalPos,
                          std::function<void(std::optional<QString>)> done) = 0;
  // The event editor: its answer, or none when cancelled.
  virtual void editEvent(QWidget* parent, const ScheduleEditorRequest& request,
                         std::function<void(std::optional<ScheduleEditorResult>)> done) = 0;
  // "应用到重复日程": the chosen scope, none when dismissed.
  virtual void chooseEditScope(QWidget* parent, std::function<void(std::optional<ScheduleRecurringEditScope>)> done) = 0;
  // "删除重复日程": the chosen scope, none when dismissed.
  virtual void chooseDeleteScope(QWidget* parent,
                                 std::function<void(std::optional<ScheduleRecurringDeleteScope>)> done) = 0;
  virtual void confirm(QWidget* parent, const ScheduleConfirmDialog& dialog, std::function<void(bool)> done) = 0;
  virtual void editCategory(QWidget* parent, const ScheduleCategoryEditorRequest& request,
                            std::function<void(std::optional<ScheduleCategoryEditorResult>)> done) = 0;
  // The detail popover of a real event; true when "打开任务" closed it.
  virtual void showEventDetail(QWidget* parent, const ScheduleEvent& event, const QDateTime& now,
                               std::function<void(bool openTask)> done) = 0;
  // The day list: `toggle` runs for each tick while it is open; `done`
  // gets the clicked row's event, or none.
  virtual void showDayList(QWidget* parent, const QDate& date, const std::vector<ScheduleEvent>& events,
                           const QDateTime& now, std::function<void(const ScheduleEvent&, bool)> toggle,
                           std::function<void(std::optional<ScheduleEvent>)> done) = 0;
  // Pickers: dates from 2020-01-01 to 2100-12-31, opened on `initial` (on
  // the nearest end when it lies outside); none when cancelled.
  virtual void pickDate(QWidget* parent, const QDate& initial, std::function<void(std::optional<QDate>)> done) = 0;
  virtual void pickTime(QWidget* parent, const QTime& initial, std::function<void(std::optional<QTime>)> done) = 0;
};

// Popup menus, window-modal dialogs and popovers.
class DesktopSchedulePrompts final : public SchedulePrompts {
 public:
  void chooseMenu(QWidget* anchor, const ScheduleMenu& menu, const QPoint& globalPos,
                  std::function<void(std::optional<QString>)> done) override;
  void editEvent(QWidget* parent, const ScheduleEditorRequest& request,
                 std::function<void(std::optional<ScheduleEditorResult>)> done) override;
  void chooseEditScope(QWidget* parent, std::function<void(std::optional<ScheduleRecurringEditScope>)> done) override;
  void chooseDeleteScope(QWidget* parent,
                         std::function<void(std::optional<ScheduleRecurringDeleteScope>)> done) override;
  void confirm(QWidget* parent, const ScheduleConfirmDialog& dialog, std::function<void(bool)> done) override;
  void editCategory(QWidget* parent, const ScheduleCategoryEditorRequest& request,
                    std::function<void(std::optional<ScheduleCategoryEditorResult>)> done) override;
  void showEventDetail(QWidget* parent, const ScheduleEvent& event, const QDateTime& now,
                       std::function<void(bool openTask)> done) override;
  void showDayList(QWidget* parent, const QDate& date, const std::vector<ScheduleEvent>& events, const QDateTime& now,
                   std::function<void(const ScheduleEvent&, bool)> toggle,
                   std::function<void(std::optional<ScheduleEvent>)> done) override;
  void pickDate(QWidget* parent, const QDate& initial, std::function<void(std::optional<QDate>)> done) override;
  void pickTime(QWidget* parent, const QTime& initial, std::function<void(std::optional<QTime>)> done) override;
};
