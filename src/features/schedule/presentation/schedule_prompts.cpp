/*
 * Shows the schedule's menus, dialogs and pickers, and reports each answer through a callback.
 * Nothing here waits: a window is built, its controls are connected and it is opened, after which
 * the call returns and the answer comes from a later event. A choice made inside a window is kept
 * in a shared pointer or read from its widget when the window finishes. Dismissal is an answer
 * too, passed on as an empty optional or as false.
 */
#include "features/schedule/presentation/schedule_prompts.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "features/schedule/presentation/schedule_dialogs.h"
#include "shell/api/dialog_frame.h"

namespace {

const QColor kDeleteFill(0xB5, 0x48, 0x3A);

// Answers once, on the dialog's `finished`.
template <class T>
void answerOnFinish(QDialog* dialog, std::function<void(std::optional<T>)> done, std::function<std::optional<T>()> read) {
  // The flag sits behind a shared pointer because a lambda that is not mutable cannot change its
  // own captures. It is set before done runs, so a second finished signal raised from inside the
  // callback is ignored.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QDialog::finished, dialog, [answered, done, read](int result) {
    if (*answered) return;
    *answered = true;
    // read is called for an accepted dialog and skipped otherwise, so a half-made entry in a
    // cancelled dialog does not reach the caller.
    done(result == QDialog::Accepted ? read() : std::nullopt);
  });
}

// The bare window for the event detail and the day list, which bring their own panel. It deletes
// itself on close, so callers must not keep the pointer, and its modality blocks the parent's
// window instead of the whole application.
QDialog* modalFrame(QWidget* parent, const QString& title) {
  auto* dialog = new QDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(title);
  dialog->setWindowModality(Qt::WindowModal);
  return dialog;
}

// The three-way scope dialogs: title, text and three buttons, the last one
// emphasised; dismissal answers none.
template <class Scope>
void chooseScope(QWidget* parent, const QString& title, const QString& text,
                 const std::vector<std::pair<QString, Scope>>& choices, std::function<void(std::optional<Scope>)> done) {
  auto [dialog, layout] = dialog_frame::open(parent, title);
  auto* body = new QLabel(text, dialog);
  body->setWordWrap(true);
  layout->addWidget(body);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  // Starts empty and is shared by the button handlers and the final read, which run after this
  // function has returned.
  auto chosen = std::make_shared<std::optional<Scope>>();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    auto* button = new QPushButton(choices[i].first, dialog);
    if (i + 1 == choices.size()) button->setProperty("filled", true);
    // Copied for the handler: choices refers to a list the caller may have built just for this
    // call, and it can be gone by the time a button is clicked.
    const Scope scope = choices[i].second;
    // The scope is stored before accept(), because accept() emits finished and the answer is read
    // during that call.
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, chosen, scope] {
      *chosen = scope;
      dialog->accept();
    });
    row->addWidget(button);
  }
  layout->addLayout(row);
  answerOnFinish<Scope>(dialog, std::move(done), [chosen] { return *chosen; });
  dialog->open();
}

}  // namespace

namespace ScheduleMenus {

ScheduleMenu dayMenu() { return {{{QStringLiteral("createEvent"), QStringLiteral("新建日程")}}, 48, 0, 0}; }

// The value stays "complete" whichever label is shown, so the receiver has to take the direction
// of the change from the event itself and not from the menu's answer.
ScheduleMenu eventMenu(bool completed) {
  return {{{QStringLiteral("complete"), completed ? QStringLiteral("标记为未完成") : QStringLiteral("标记为已完成")},
           {QStringLiteral("edit"), QStringLiteral("编辑日程")},
           {QStringLiteral("delete"), QStringLiteral("删除日程")}},
          48,
          0,
          0};
}

ScheduleMenu categoryMenu() {
  return {{{QStringLiteral("edit"), QStringLiteral("编辑分类")}, {QStringLiteral("delete"), QStringLiteral("删除分类")}},
          34,
          120,
          140};
}

}  // namespace ScheduleMenus

// The list is built on the first call and kept for the rest of the program, so the returned
// reference may be held.
const QStringList& scheduleCategoryColorChoices() {
  static const QStringList colors = {QStringLiteral("#2D68C4"), QStringLiteral("#1D7F88"), QStringLiteral("#C48A2D"),
                                     QStringLiteral("#C16455"), QStringLiteral("#7B61C9"), QStringLiteral("#4F7A28")};
  return colors;
}

void DesktopSchedulePrompts::chooseMenu(QWidget* anchor, const ScheduleMenu& request, const QPoint& globalPos,
                                        std::function<void(std::optional<QString>)> done) {
  auto* menu = new QMenu(anchor);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The style sheet is given 8 px less than the requested height: a request of 48 becomes
  // min-height:40px.
  QString style = QStringLiteral("QMenu::item{min-height:%1px;padding:0 18px;}").arg(request.itemHeight - 8);
  menu->setStyleSheet(style);
  // Zero stands for no limit on either width, and the menu then keeps the size Qt works out.
  if (request.minWidth > 0) menu->setMinimumWidth(request.minWidth);
  if (request.maxWidth > 0) menu->setMaximumWidth(request.maxWidth);
  // Stays empty when the menu is dismissed. The delayed answer has no context object and still
  // fires if the menu has been deleted by then, so it may use shared copies such as this one, but
  // not the menu.
  auto chosen = std::make_shared<std::optional<QString>>();
  for (const ScheduleMenuEntry& entry : request.entries) {
    QAction* action = menu->addAction(entry.label);
    // The value is copied because the request belongs to the caller and the action is triggered
    // after this function has returned.
    const QString value = entry.value;
    QObject::connect(action, &QAction::triggered, menu, [chosen, value] { *chosen = value; });
  }
  // aboutToHide comes before the triggered action: answer on the next turn.
  QObject::connect(menu, &QMenu::aboutToHide, menu,
                   [chosen, done] { QTimer::singleShot(0, [chosen, done] { done(*chosen); }); });
  menu->popup(globalPos);
}

void DesktopSchedulePrompts::editEvent(QWidget* parent, const ScheduleEditorRequest& request,
                                       std::function<void(std::optional<ScheduleEditorResult>)> done) {
  // The editor gets a separate prompts object for its own date and time pickers, so those do not
  // depend on how long the object that opened the editor lives.
  auto pickers = std::make_shared<DesktopSchedulePrompts>();
  auto* dialog = new ScheduleEventEditorDialog(request, pickers, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  QPointer<ScheduleEventEditorDialog> guard(dialog);
  // result() here is the editor's own optional result, not the integer code of QDialog. The guard
  // turns null if the dialog is destroyed, and the answer is then empty instead of a read through
  // a dead pointer.
  answerOnFinish<ScheduleEditorResult>(dialog, std::move(done), [guard]() -> std::optional<ScheduleEditorResult> {
    return guard ? guard->result() : std::nullopt;
  });
  dialog->open();
}

// The order of the choices carries meaning: they run from the narrowest scope to the widest, and
// chooseScope emphasises whichever comes last.
void DesktopSchedulePrompts::chooseEditScope(QWidget* parent,
                                             std::function<void(std::optional<ScheduleRecurringEditScope>)> done) {
  chooseScope<ScheduleRecurringEditScope>(parent, QStringLiteral("应用到重复日程"),
                                          QStringLiteral("请选择这次修改要影响的范围。"),
                                          {{QStringLiteral("只修改这一次"), ScheduleRecurringEditScope::thisOccurrence},
                                           {QStringLiteral("修改这次及以后"), ScheduleRecurringEditScope::thisAndFuture},
                                           {QStringLiteral("修改全部"), ScheduleRecurringEditScope::all}},
                                          std::move(done));
}

void DesktopSchedulePrompts::chooseDeleteScope(QWidget* parent,
                                               std::function<void(std::optional<ScheduleRecurringDeleteScope>)> done) {
  chooseScope<ScheduleRecurringDeleteScope>(parent, QStringLiteral("删除重复日程"),
                                            QStringLiteral("请选择这次删除要影响的范围。"),
                                            {{QStringLiteral("仅本次"), ScheduleRecurringDeleteScope::thisOccurrence},
                                             {QStringLiteral("本次及以后"), ScheduleRecurringDeleteScope::thisAndFuture},
                                             {QStringLiteral("全部"), ScheduleRecurringDeleteScope::all}},
                                            std::move(done));
}

// Answers with a plain bool, so cancelling, pressing Escape and closing the window all arrive as
// false and cannot be told apart. This is why it connects to finished itself instead of using
// answerOnFinish, which reports an optional.
void DesktopSchedulePrompts::confirm(QWidget* parent, const ScheduleConfirmDialog& form, std::function<void(bool)> done) {
  auto [dialog, layout] = dialog_frame::open(parent, form.title);
  auto* text = new QLabel(form.text, dialog);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto [cancel, ok] = dialog_frame::addButtonRow(dialog, layout, form.confirmText, kDeleteFill);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QDialog::finished, dialog, [answered, done](int result) {
    if (*answered) return;
    *answered = true;
    done(result == QDialog::Accepted);
  });
  dialog->open();
}

void DesktopSchedulePrompts::editCategory(QWidget* parent, const ScheduleCategoryEditorRequest& request,
                                          std::function<void(std::optional<ScheduleCategoryEditorResult>)> done) {
  auto* dialog = new ScheduleCategoryEditorDialog(request, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  // Guards the read at the end in the same way as in editEvent: a dialog that is already gone
  // gives an empty answer.
  QPointer<ScheduleCategoryEditorDialog> guard(dialog);
  answerOnFinish<ScheduleCategoryEditorResult>(
      dialog, std::move(done),
      [guard]() -> std::optional<ScheduleCategoryEditorResult> { return guard ? guard->result() : std::nullopt; });
  dialog->open();
}

// done receives true when the panel asked for the task to be opened, and false for every other way
// of closing.
void DesktopSchedulePrompts::showEventDetail(QWidget* parent, const ScheduleEvent& event, const QDateTime& now,
                                             std::function<void(bool openTask)> done) {
  auto* dialog = modalFrame(parent, event.title);
  // A popup closes on a click outside it.
  dialog->setWindowFlag(Qt::Popup);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new ScheduleEventDetailPanel(event, now, dialog);
  layout->addWidget(panel);
  auto openTask = std::make_shared<bool>(false);
  QObject::connect(panel, &ScheduleEventDetailPanel::openTaskRequested, dialog, [dialog, openTask] {
    *openTask = true;
    dialog->accept();
  });
  QObject::connect(panel, &ScheduleEventDetailPanel::closeRequested, dialog, &QDialog::reject);
  auto answered = std::make_shared<bool>(false);
  // The result code is ignored because openTask already holds the answer; it is set before
  // accept() emits finished.
  QObject::connect(dialog, &QDialog::finished, dialog, [answered, openTask, done](int) {
    if (*answered) return;
    *answered = true;
    done(*openTask);
  });
  // This size stands when there is no parent; with one, the geometry set below replaces it.
  dialog->adjustSize();
  if (parent) {
    // Centred over the window, kept 24 px from its edges.
    const QRect area = parent->window()->geometry().adjusted(24, 24, -24, -24);
    // A parent window of 1000 x 700 leaves an area of 952 x 652, so a size hint of 400 x 800 is
    // cut to 400 x 652 and then centred. Both rectangles are in screen coordinates, as a top-level
    // window expects.
    QRect frame(QPoint(0, 0), dialog->sizeHint().boundedTo(area.size()));
    frame.moveCenter(area.center());
    dialog->setGeometry(frame);
  }
  dialog->open();
}

// Has two separate outputs: toggle runs at once for each tick and leaves the list open, so it can
// be called many times, while done runs once at the end with the activated row's event or with
// nothing.
void DesktopSchedulePrompts::showDayList(QWidget* parent, const QDate& date, const std::vector<ScheduleEvent>& events,
                                         const QDateTime& now, std::function<void(const ScheduleEvent&, bool)> toggle,
                                         std::function<void(std::optional<ScheduleEvent>)> done) {
  auto* dialog = modalFrame(parent, selectedScheduleDateLabel(date));
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new ScheduleDayListPanel(date, events, now, dialog);
  layout->addWidget(panel);
  auto chosen = std::make_shared<std::optional<ScheduleEvent>>();
  QObject::connect(panel, &ScheduleDayListPanel::toggled, dialog,
                   [toggle](const ScheduleEvent& event, bool completed) { toggle(event, completed); });
  QObject::connect(panel, &ScheduleDayListPanel::rowActivated, dialog, [dialog, chosen](const ScheduleEvent& event) {
    *chosen = event;
    dialog->accept();
  });
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QDialog::finished, dialog, [answered, chosen, done](int) {
    if (*answered) return;
    *answered = true;
    done(*chosen);
  });
  // The height follows the panel plus 40 px up to a limit of 560: a hint of 300 gives 340, and
  // from 520 upwards the window stays at 560.
  dialog->resize(420, std::min(560, panel->sizeHint().height() + 40));
  dialog->open();
}

void DesktopSchedulePrompts::pickDate(QWidget* parent, const QDate& initial,
                                      std::function<void(std::optional<QDate>)> done) {
  auto [dialog, layout] = dialog_frame::open(parent, QStringLiteral("选择日期"));
  auto* calendar = new QCalendarWidget(dialog);
  calendar->setObjectName(QStringLiteral("scheduleDatePicker"));
  calendar->setFirstDayOfWeek(Qt::Monday);
  calendar->setDateRange(kScheduleEarliestPickable, kScheduleLatestPickable);
  // An invalid initial date becomes today, and the result is clamped to the pickable range, so the
  // calendar opens on a day the user may choose.
  calendar->setSelectedDate(clampSchedulePickerDate(initial.isValid() ? initial : QDate::currentDate()));
  layout->addWidget(calendar);
  auto [cancel, ok] = dialog_frame::addButtonRow(dialog, layout, QStringLiteral("确定"));
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // Activating a day, by double click or Enter, confirms it without the button.
  QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
  QPointer<QCalendarWidget> guard(calendar);
  answerOnFinish<QDate>(dialog, std::move(done), [guard]() -> std::optional<QDate> {
    return guard ? std::optional<QDate>(guard->selectedDate()) : std::nullopt;
  });
  dialog->open();
}

void DesktopSchedulePrompts::pickTime(QWidget* parent, const QTime& initial,
                                      std::function<void(std::optional<QTime>)> done) {
  auto [dialog, layout] = dialog_frame::open(parent, QStringLiteral("选择时间"));
  auto* panel = new ScheduleTimePickerPanel(initial, dialog);
  panel->setObjectName(QStringLiteral("scheduleTimePicker"));
  layout->addWidget(panel);
  auto [cancel, ok] = dialog_frame::addButtonRow(dialog, layout, QStringLiteral("确定"));
  // Enter confirms while the time is valid; a refused field keeps it open.
  cancel->setAutoDefault(false);
  ok->setDefault(true);
  // Appended to the sheet the button already has, because setStyleSheet replaces the whole text
  // and the styling from addButtonRow would be lost.
  ok->setStyleSheet(ok->styleSheet() + QStringLiteral("QPushButton:disabled { background: #A9BEE8; }"));
  QObject::connect(panel, &ScheduleTimePickerPanel::validityChanged, ok, &QPushButton::setEnabled);
  // The time is checked again at the click instead of connecting straight to accept:
  // validityChanged reports changes, so the enabled state alone is no proof that the panel holds a
  // time. With no valid time the click does nothing and the dialog stays open.
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, panel] {
    if (panel->time()) dialog->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QPointer<ScheduleTimePickerPanel> guard(panel);
  // An empty time from the panel passes through as an empty answer, the same as a cancelled
  // dialog.
  answerOnFinish<QTime>(dialog, std::move(done),
                        [guard]() -> std::optional<QTime> { return guard ? guard->time() : std::nullopt; });
  dialog->open();
}
