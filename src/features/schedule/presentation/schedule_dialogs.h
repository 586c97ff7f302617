#pragma once

// The schedule's dialogs and popover contents: the event editor, the
// category editor, the event detail popover and the day list. The desktop
// prompts show them; tests build them directly.

#include <QDialog>
#include <QHash>
#include <QTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "features/schedule/domain/schedule_editor.h"
#include "features/schedule/domain/schedule_event.h"
#include "features/schedule/presentation/schedule_prompts.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The event editor. Its start, end and reminder buttons open the prompts'
// date and time pickers; the answer is read with `result()` once accepted.
class ScheduleEventEditorDialog : public QDialog {
  Q_OBJECT
 public:
  ScheduleEventEditorDialog(const ScheduleEditorRequest& request, std::shared_ptr<SchedulePrompts> pickers,
                            QWidget* parent = nullptr);

  const ScheduleEditorState& state() const { return state_; }
  std::optional<ScheduleEditorResult> result() const { return result_; }

  // Confirm: closes with the answer, or shows the title error.
  void submit();
  void pickStart();
  void pickEnd();
  void pickReminder();
  void clearReminder();

  QLineEdit* titleField() const { return title_; }
  QLabel* titleErrorLabel() const { return titleError_; }
  QComboBox* typeBox() const { return type_; }
  QComboBox* repeatBox() const { return repeat_; }
  QPushButton* startButton() const { return start_; }
  QPushButton* endButton() const { return end_; }
  QAbstractButton* allDaySwitch() const { return allDay_; }
  QAbstractButton* autoCompleteSwitch() const { return autoComplete_; }
  QPushButton* reminderButton() const { return reminder_; }
  QToolButton* clearReminderButton() const { return clearReminder_; }
  QPlainTextEdit* descriptionField() const { return description_; }
  QPushButton* confirmButton() const { return confirm_; }

 private:
  void refresh();
  void pickDateTime(const QDateTime& current, bool dateOnly, std::function<void(const QDateTime&)> apply);

  ScheduleEditorState state_;
  std::shared_ptr<SchedulePrompts> pickers_;
  std::optional<ScheduleEditorResult> result_;
  QLineEdit* title_ = nullptr;
  QLabel* titleError_ = nullptr;
  QComboBox* type_ = nullptr;
  QComboBox* repeat_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* end_ = nullptr;
  QAbstractButton* allDay_ = nullptr;
  QAbstractButton* autoComplete_ = nullptr;
  QPushButton* reminder_ = nullptr;
  QToolButton* clearReminder_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QPushButton* confirm_ = nullptr;
};

// The text of the editor's start and end buttons: label, "：", the date and,
// unless all-day, the time.
QString scheduleDateTimeButtonText(const QString& label, const QDateTime& value, bool allDay);

// The time picker's content: the hour and the minute, each typed or stepped
// with its arrows (or the Up and Down keys, wrapping). A key typed into a
// field that holds two characters already starts it anew, so typing "30"
// into "00" gives 30 wherever the cursor stood. A field that is empty, not a number
// or out of range is shown in red with a message, and the picker has no
// time until it is mended.
class ScheduleTimePickerPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ScheduleTimePickerPanel(const QTime& initial, QWidget* parent = nullptr);
  QLineEdit* hourField() const { return hourField_.edit; }
  QLineEdit* minuteField() const { return minuteField_.edit; }
  // The arrows of a field (`up`: one more).
  QToolButton* stepButton(QLineEdit* field, bool up) const;
  QLabel* errorLabel() const { return error_; }
  // The time typed; none while a field is refused.
  std::optional<QTime> time() const;

 signals:
  void validityChanged(bool valid);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Field {
    QLineEdit* edit = nullptr;
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;
    int max = 0;
    QString refusal;
  };
  Field* fieldOf(const QObject* object);
  void step(Field& field, int delta);
  void revalidate();
  Field hourField_;
  Field minuteField_;
  QLabel* error_ = nullptr;
  bool valid_ = true;
};

// The category editor: a name field and six colour circles.
class ScheduleCategoryEditorDialog : public QDialog {
  Q_OBJECT
 public:
  ScheduleCategoryEditorDialog(const ScheduleCategoryEditorRequest& request, QWidget* parent = nullptr);

  QString chosenColor() const { return color_; }
  // The ringed circle's colour, none when the chosen colour is not one of them.
  std::optional<QString> ringedColor() const;
  void chooseColor(const QString& hex);
  // Closes with the answer unless the trimmed name is empty.
  void submit();
  std::optional<ScheduleCategoryEditorResult> result() const { return result_; }
  QLineEdit* nameField() const { return name_; }
  const std::vector<QAbstractButton*>& colorButtons() const { return colors_; }

 private:
  QString color_;
  QLineEdit* name_ = nullptr;
  std::vector<QAbstractButton*> colors_;
  std::optional<ScheduleCategoryEditorResult> result_;
};

// The detail popover of one real event: title and type chip, the rows that
// apply, "打开任务" for a linked event and "关闭".
class ScheduleEventDetailPanel : public QWidget {
  Q_OBJECT
 public:
  ScheduleEventDetailPanel(const ScheduleEvent& event, const QDateTime& now, QWidget* parent = nullptr);
  // The row labels shown, in order.
  QStringList rowLabels() const { return rowLabels_; }
  QString rowValue(const QString& label) const { return rowValues_.value(label); }
  QPushButton* openTaskButton() const { return openTask_; }
  QPushButton* closeButton() const { return close_; }

 signals:
  void openTaskRequested();
  void closeRequested();

 private:
  QStringList rowLabels_;
  QHash<QString, QString> rowValues_;
  QPushButton* openTask_ = nullptr;
  QPushButton* close_ = nullptr;
};

// The day list: one row per event with its summary, type chip and a
// completion checkbox; a tick is kept in the panel's own map while it is
// open (it overrides the computed completion of its row).
class ScheduleDayListPanel : public QWidget {
  Q_OBJECT
 public:
  ScheduleDayListPanel(const QDate& date, const std::vector<ScheduleEvent>& events, const QDateTime& now,
                       QWidget* parent = nullptr);
  QCheckBox* checkBoxFor(const QString& eventId) const;
  QWidget* rowFor(const QString& eventId) const;
  QLabel* countLabel() const { return count_; }
  // As a click on the row.
  void activateRow(const QString& eventId);

 signals:
  void toggled(const ScheduleEvent& event, bool completed);
  void rowActivated(const ScheduleEvent& event);

 private:
  void applyRowState(const QString& eventId);
  std::vector<ScheduleEvent> events_;
  QDateTime now_;
  QHash<QString, bool> overrides_;
  QHash<QString, QWidget*> rows_;
  QHash<QString, QCheckBox*> boxes_;
  QLabel* count_ = nullptr;
};
