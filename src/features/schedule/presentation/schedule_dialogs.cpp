/*
 * Builds the schedule's dialogs, popover contents and time picker in code and turns user input
 * into results. The two dialogs take a request, keep the edits in members and store a result just
 * before they accept, so callers read it after closing. The event editor holds its values in one
 * state object: handlers write to it, refresh() redraws the texts that depend on it, and date and
 * time choices come back through callbacks. The detail, day list and time picker panels are plain
 * widgets that report by signals and leave the reaction to their host. Signals are connected after
 * the widgets have their initial values, so filling a form does not count as an edit.
 */
#include "features/schedule/presentation/schedule_dialogs.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/time/date_time_format.h"
#include "features/schedule/domain/schedule_layout.h"
#include "features/schedule/domain/schedule_queries.h"
#include "features/schedule/presentation/schedule_style.h"
#include "shell/api/choice_box.h"
#include "shell/api/dialog_submit_on_enter.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_elements.h"

namespace {

using schedule_style::Icon;

// A pixelSize of 0 or less keeps the label's own font size and only makes it bold.
QLabel* boldLabel(const QString& text, int pixelSize, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  if (pixelSize > 0) font.setPixelSize(pixelSize);
  label->setFont(font);
  return label;
}

QLabel* smallGrey(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color:#7A8896;font-size:12px;"));
  return label;
}

// A frame that runs an action when clicked with the left button.
class ClickableFrame : public QFrame {
 public:
  explicit ClickableFrame(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }
  // May stay empty: the release handler tests it before calling, so a frame without an action
  // ignores clicks.
  std::function<void()> onClick;

 protected:
  // Acts on release, and only if the pointer is still inside, so pressing and dragging off the
  // frame cancels the click. The base class is called after the action, so the action must not
  // delete the frame directly.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
    QFrame::mouseReleaseEvent(event);
  }
};

// One of the category editor's colour circles.
class ColorCircle : public QAbstractButton {
 public:
  // The object name is the prefix plus the colour without its first character: "#AABBCC" gives
  // "scheduleCategoryColor_AABBCC". The colour is therefore expected to start with "#".
  ColorCircle(const QString& hex, QWidget* parent) : QAbstractButton(parent), hex_(hex) {
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setToolTip(hex);
    setObjectName(QStringLiteral("scheduleCategoryColor_") + hex.mid(1));
  }
  void setRinged(bool ringed) {
    ringed_ = ringed;
    update();
  }
  bool ringed() const { return ringed_; }
  const QString& hex() const { return hex_; }

 protected:
  // The 28 px widget shrinks by 1.5 px on each side to a 25 px outline. The 3 px ring pen is
  // centred on that outline and reaches 1.5 px outwards, just to the widget's edge, so it is not
  // clipped. The filled disc is inset 4 px more, 17 px across, which leaves a gap between disc and
  // ring.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(ringed_ ? QPen(QColor(0x1B, 0x2A, 0x3B), 3) : QPen(QColor(0xD8, 0xE1, 0xEC), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(outer);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(hex_));
    p.drawEllipse(outer.adjusted(4, 4, -4, -4));
  }

 private:
  QString hex_;
  bool ringed_ = false;
};

}  // namespace

QString scheduleDateTimeButtonText(const QString& label, const QDateTime& value, bool allDay) {
  QString text = label + QStringLiteral("：") + formatScheduleDate(value.date());
  if (!allDay) text += QLatin1Char(' ') + formatTimeOfDay24(value.time());
  return text;
}

// --- event editor ---

ScheduleEventEditorDialog::ScheduleEventEditorDialog(const ScheduleEditorRequest& request,
                                                     std::shared_ptr<SchedulePrompts> pickers, QWidget* parent)
    : QDialog(parent), state_(request), pickers_(std::move(pickers)) {
  setObjectName(QStringLiteral("scheduleEventEditor"));
  setWindowTitle(request.dialogTitle);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(boldLabel(request.dialogTitle, 18, this));
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("scheduleEditorBody"));
  // The selector names the body, so the white background does not cascade into the fields and
  // buttons inside it.
  body->setStyleSheet(QStringLiteral("QWidget#scheduleEditorBody{background:#FFFFFF;}"));
  scroll->viewport()->setStyleSheet(QStringLiteral("background:#FFFFFF;"));
  body->setFixedWidth(440);
  auto* form = new QVBoxLayout(body);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(10);

  form->addWidget(new QLabel(QStringLiteral("标题"), body));
  title_ = new QLineEdit(state_.title, body);
  title_->setObjectName(QStringLiteral("scheduleEditorTitle"));
  form->addWidget(title_);
  titleError_ = new QLabel(body);
  titleError_->setObjectName(QStringLiteral("scheduleEditorTitleError"));
  titleError_->setStyleSheet(QStringLiteral("color:#C63B3B;font-size:12px;"));
  titleError_->hide();
  form->addWidget(titleError_);

  form->addWidget(new QLabel(QStringLiteral("类型"), body));
  type_ = new ChoiceBox(body);
  type_->setObjectName(QStringLiteral("scheduleEditorType"));
  // Each entry shows the translated label but carries the raw type name as its data; the change
  // handler reads the data, so labels can change without touching the stored value.
  for (const QString& name : state_.typeChoices) type_->addItem(scheduleEventTypeLabel(name), name);
  // indexOf() gives -1 for a type that is not among the choices. The box then shows no selection,
  // and state_.type keeps its value until the user picks an entry.
  type_->setCurrentIndex(static_cast<int>(state_.typeChoices.indexOf(state_.type)));
  form->addWidget(type_);

  form->addWidget(new QLabel(QStringLiteral("重复"), body));
  repeat_ = new ChoiceBox(body);
  repeat_->setObjectName(QStringLiteral("scheduleEditorRepeat"));
  repeat_->addItem(QStringLiteral("不重复"), QStringLiteral("none"));
  repeat_->addItem(QStringLiteral("每天"), QStringLiteral("daily"));
  repeat_->addItem(QStringLiteral("每周"), QStringLiteral("weekly"));
  // findData() gives -1 for a value that is not in the list, and max() turns that into index 0,
  // the "none" entry.
  repeat_->setCurrentIndex(std::max(0, repeat_->findData(state_.repeat)));
  form->addWidget(repeat_);

  start_ = new QPushButton(body);
  start_->setObjectName(QStringLiteral("scheduleEditorStart"));
  end_ = new QPushButton(body);
  end_->setObjectName(QStringLiteral("scheduleEditorEnd"));
  for (QPushButton* button : {start_, end_}) {
    button->setIcon(schedule_style::icon(Icon::clock));
    button->setStyleSheet(QStringLiteral("text-align:left;"));
    form->addWidget(button);
  }

  // Adds one row, with a label over a grey explanation on the left and a switch on the right, and
  // returns the switch so that it can be kept in a member. It captures locals by reference, so it
  // must not outlive the constructor.
  auto addSwitch = [&](const QString& label, const QString& line, bool on, const QString& name) {
    auto* row = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->addWidget(new QLabel(label, body));
    texts->addWidget(smallGrey(line, body));
    row->addLayout(texts, 1);
    auto* toggle = new ToggleSwitch(body);
    toggle->setObjectName(name);
    toggle->setChecked(on);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    form->addLayout(row);
    return toggle;
  };
  allDay_ = addSwitch(QStringLiteral("全天"), QStringLiteral("隐藏具体时间，让这条日程作为全天事项显示。"), state_.allDay,
                      QStringLiteral("scheduleEditorAllDay"));
  autoComplete_ = addSwitch(QStringLiteral("到截止时间自动完成"),
                            QStringLiteral("超过结束时间后，日程会自动按已完成处理并显示划掉。"),
                            state_.autoCompleteWhenPastEnd, QStringLiteral("scheduleEditorAutoComplete"));

  auto* reminderRow = new QHBoxLayout();
  reminder_ = new QPushButton(body);
  reminder_->setObjectName(QStringLiteral("scheduleEditorReminder"));
  reminder_->setIcon(schedule_style::icon(Icon::bell));
  reminder_->setStyleSheet(QStringLiteral("text-align:left;"));
  reminderRow->addWidget(reminder_, 1);
  clearReminder_ = new QToolButton(body);
  clearReminder_->setObjectName(QStringLiteral("scheduleEditorClearReminder"));
  clearReminder_->setIcon(schedule_style::icon(Icon::close));
  clearReminder_->setToolTip(QStringLiteral("清除提醒"));
  clearReminder_->setAutoRaise(true);
  reminderRow->addWidget(clearReminder_);
  form->addLayout(reminderRow);
  form->addWidget(smallGrey(QStringLiteral("提醒只作用于真实日程事件；任务截止项本身不会直接提醒。"), body));

  form->addWidget(new QLabel(QStringLiteral("说明"), body));
  description_ = new QPlainTextEdit(state_.description, body);
  description_->setObjectName(QStringLiteral("scheduleEditorDescription"));
  const int line = description_->fontMetrics().lineSpacing();
  // The description field grows between three and five text lines, plus 16 px. With a line spacing
  // of 20 px that is 76 to 116 px; longer text scrolls inside the field.
  description_->setMinimumHeight(line * 3 + 16);
  description_->setMaximumHeight(line * 5 + 16);
  form->addWidget(description_);
  form->addStretch(1);
  scroll->setWidget(body);
  // 20 px wider than the fixed 440 px form, which leaves space beside it for a vertical scroll
  // bar.
  scroll->setMinimumWidth(460);
  outer->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setFlat(true);
  confirm_ = new QPushButton(request.confirmLabel, this);
  confirm_->setObjectName(QStringLiteral("scheduleEditorConfirm"));
  confirm_->setProperty("filled", true);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm_);
  outer->addLayout(buttons);
  // Tall enough for the whole form when the window has room; the form
  // scrolls inside a smaller window (24 px kept free above and below).
  const int chrome = outer->sizeHint().height() - scroll->sizeHint().height();
  // The full height is the form's own height plus everything around the scroll area: title,
  // buttons, margins and spacing. The scroll area's own size hint is taken out because it need not
  // match the form's height.
  const int natural = chrome + body->sizeHint().height();
  const int room = parent ? parent->window()->height() - 48 : natural;
  // The height is the natural one, capped by the room but never under 320. With a natural height
  // of 700, a 600 px window gives 552, and a 300 px window leaves 252 and so gives 320. Without a
  // parent the natural height is used.
  resize(500, std::max(320, std::min(natural, room)));

  // refresh() follows each keystroke because the title error is read from the state and may change
  // with the title. It never writes to title_, so this handler cannot trigger itself.
  connect(title_, &QLineEdit::textChanged, this, [this](const QString& text) {
    state_.setTitle(text);
    refresh();
  });
  // Needs no refresh(), as no other widget shows the description.
  connect(description_, &QPlainTextEdit::textChanged, this,
          [this] { state_.description = description_->toPlainText(); });
  connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) {
    const QString value = type_->itemData(index).toString();
    // Index -1, no selection, has no data and gives an empty string; the last valid type is kept
    // then. The repeat box below works the same way.
    if (!value.isEmpty()) state_.type = value;
  });
  connect(repeat_, &QComboBox::currentIndexChanged, this, [this](int index) {
    const QString value = repeat_->itemData(index).toString();
    if (!value.isEmpty()) state_.repeat = value;
  });
  // The start and end buttons drop or regain their time of day with this switch, so their texts
  // must be rebuilt.
  connect(allDay_, &QAbstractButton::toggled, this, [this](bool on) {
    state_.allDay = on;
    refresh();
  });
  connect(autoComplete_, &QAbstractButton::toggled, this, [this](bool on) { state_.autoCompleteWhenPastEnd = on; });
  connect(start_, &QPushButton::clicked, this, [this] { pickStart(); });
  connect(end_, &QPushButton::clicked, this, [this] { pickEnd(); });
  connect(reminder_, &QPushButton::clicked, this, [this] { pickReminder(); });
  connect(clearReminder_, &QToolButton::clicked, this, [this] { clearReminder(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, [this] { submit(); });
  new DialogSubmitOnEnter(this, [this] { submit(); }, title_);
  refresh();
  // Focus is set once control is back in the event loop, after the constructor has finished. The
  // field is also the timer's context object, so the call is dropped if the dialog is destroyed
  // first.
  QTimer::singleShot(0, title_, [field = title_] { field->setFocus(); });
}

// Rebuilds what is derived from state_: the three button texts, the clear button and the title
// error. Code that changes one of these values must call it afterwards, since the state object is
// not observed. The clear button is visible only while a reminder is set.
void ScheduleEventEditorDialog::refresh() {
  start_->setText(scheduleDateTimeButtonText(QStringLiteral("开始"), state_.start(), state_.allDay));
  end_->setText(scheduleDateTimeButtonText(QStringLiteral("结束"), state_.end(), state_.allDay));
  reminder_->setText(state_.reminderAt ? QStringLiteral("提醒：") + formatScheduleReminderDateTime(*state_.reminderAt)
                                       : QStringLiteral("提醒：不提醒"));
  clearReminder_->setVisible(state_.reminderAt.has_value());
  titleError_->setText(state_.titleError());
  titleError_->setVisible(!state_.titleError().isEmpty());
}

// Asks for a date and then, unless dateOnly is set, for a time, and hands the combined local value
// to apply. Both answers arrive through callbacks. Cancelling either step leaves the state as it
// was, because apply runs only once the answer is complete. Without pickers the call does nothing.
void ScheduleEventEditorDialog::pickDateTime(const QDateTime& current, bool dateOnly,
                                             std::function<void(const QDateTime&)> apply) {
  if (!pickers_) return;
  // The dialog may be gone by the time a picker answers. The apply functions passed in capture the
  // raw dialog pointer, so each callback must test self before it calls apply or refresh().
  QPointer<ScheduleEventEditorDialog> self(this);
  // A shared copy travels with the date callback, which keeps the prompts alive until the time
  // step has been started.
  auto pickers = pickers_;
  pickers->pickDate(this, current.date(), [self, pickers, current, dateOnly, apply](std::optional<QDate> date) {
    if (!date || !self) return;
    if (dateOnly) {
      // A date-only choice is stored as local midnight of that day, so any earlier time of day is
      // replaced by 00:00.
      apply(localDateTimeOf(*date, QTime(0, 0)));
      self->refresh();
      return;
    }
    pickers->pickTime(self, current.time(), [self, date, apply](std::optional<QTime> time) {
      if (!time || !self) return;
      // Only the hour and the minute are taken over, so seconds are zero: a picked 14:30:45 is
      // stored as 14:30:00.
      apply(localDateTimeOf(*date, QTime(time->hour(), time->minute())));
      self->refresh();
    });
  });
}

// The all-day flag is read when picking starts and decides whether a time is asked for. The value
// goes through the state's setter, and the refresh() that follows redraws both buttons, so a
// change the setter makes to the end would show too.
void ScheduleEventEditorDialog::pickStart() {
  pickDateTime(state_.start(), state_.allDay, [this](const QDateTime& value) { state_.setStart(value); });
}

void ScheduleEventEditorDialog::pickEnd() {
  pickDateTime(state_.end(), state_.allDay, [this](const QDateTime& value) { state_.setEnd(value); });
}

// Proposes the present reminder in local time, or the start if there is none. It asks for a time
// even for an all-day event, since dateOnly is false here.
void ScheduleEventEditorDialog::pickReminder() {
  const QDateTime proposal = state_.reminderAt ? state_.reminderAt->toLocalTime() : state_.start();
  pickDateTime(proposal, false, [this](const QDateTime& value) { state_.reminderAt = value; });
}

void ScheduleEventEditorDialog::clearReminder() {
  state_.reminderAt.reset();
  refresh();
}

// result_ is replaced at each attempt, so a refused one leaves it empty. refresh() comes after the
// state's submit() so that an error raised by it becomes visible, and the dialog closes only with
// a result.
void ScheduleEventEditorDialog::submit() {
  result_ = state_.submit();
  refresh();
  if (result_) accept();
}

// --- category editor ---

ScheduleCategoryEditorDialog::ScheduleCategoryEditorDialog(const ScheduleCategoryEditorRequest& request,
                                                           QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("scheduleCategoryEditor"));
  setWindowTitle(request.title);
  // Both the given colour and the name go into the normalisation. color_ must be set before the
  // circles are built, because the chooseColor() call at the end of the constructor rings the
  // match.
  color_ = normalizeScheduleCategoryColorHex(request.initialColorHex, request.initialName);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(boldLabel(request.title, 16, this));
  auto* body = new QWidget(this);
  body->setFixedWidth(360);
  auto* form = new QVBoxLayout(body);
  form->setContentsMargins(0, 0, 0, 0);
  form->addWidget(new QLabel(QStringLiteral("分类名称"), body));
  name_ = new QLineEdit(request.initialName, body);
  name_->setObjectName(QStringLiteral("scheduleCategoryName"));
  name_->setPlaceholderText(QStringLiteral("例如：会议 / 运营 / 学习"));
  form->addWidget(name_);
  auto* caption = new QLabel(QStringLiteral("分类颜色"), body);
  caption->setStyleSheet(QStringLiteral("color:#7A8896;font-size:12px;font-weight:600;"));
  form->addWidget(caption);
  auto* circles = new QWidget(body);
  auto* flow = new FlowLayout(circles, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const QString& hex : scheduleCategoryColorChoices()) {
    auto* circle = new ColorCircle(hex, circles);
    flow->addWidget(circle);
    colors_.push_back(circle);
    // hex is captured by value, as the loop's reference is gone when the click comes.
    connect(circle, &QAbstractButton::clicked, this, [this, hex] { chooseColor(hex); });
  }
  form->addWidget(circles);
  layout->addWidget(body);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setFlat(true);
  auto* confirm = new QPushButton(request.confirmText, this);
  confirm->setObjectName(QStringLiteral("scheduleCategoryConfirm"));
  confirm->setProperty("filled", true);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, [this] { submit(); });
  connect(name_, &QLineEdit::returnPressed, this, [this] { submit(); });
  new DialogSubmitOnEnter(this, [this] { submit(); }, name_);
  // Runs after all circles exist, so that the initial colour gets its ring. A colour that is not
  // among the choices rings none but stays in color_ and is returned if the user picks no other.
  chooseColor(color_);
  QTimer::singleShot(0, name_, [field = name_] { field->setFocus(); });
}

std::optional<QString> ScheduleCategoryEditorDialog::ringedColor() const {
  for (QAbstractButton* button : colors_) {
    // The cast holds because colors_ is filled only by the constructor, and only with ColorCircle
    // objects. The vector uses the base type because ColorCircle is local to the implementation.
    auto* circle = static_cast<ColorCircle*>(button);
    if (circle->ringed()) return circle->hex();
  }
  return std::nullopt;
}

// Sets the ring on the matching circle and removes it from the others in one pass. The comparison
// is exact, including letter case: "#aabbcc" does not match a circle for "#AABBCC".
void ScheduleCategoryEditorDialog::chooseColor(const QString& hex) {
  color_ = hex;
  for (QAbstractButton* button : colors_) {
    auto* circle = static_cast<ColorCircle*>(button);
    circle->setRinged(circle->hex() == hex);
  }
}

// A name of spaces only counts as empty: the dialog stays open and result_ is left alone. The
// stored name is the trimmed one.
void ScheduleCategoryEditorDialog::submit() {
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) return;
  result_ = ScheduleCategoryEditorResult{color_, name};
  accept();
}

// --- detail popover ---

ScheduleEventDetailPanel::ScheduleEventDetailPanel(const ScheduleEvent& event, const QDateTime& now, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("scheduleEventDetail"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(0);
  auto* titleRow = new QHBoxLayout();
  auto* title = boldLabel(event.title, 18, this);
  title->setWordWrap(true);
  titleRow->addWidget(title, 1);
  // Aligned to the top so that the chip stays beside the first line when a long title wraps.
  titleRow->addWidget(new StatusPill(scheduleEventTypeLabel(event.type), QColor(scheduleEventTone(event.type)), this),
                      0, Qt::AlignTop);
  layout->addLayout(titleRow);
  layout->addSpacing(12);
  // Adds a caption and value to the layout and records both in rowLabels_ and rowValues_, so the
  // accessors report just what is shown. The label is the key of the map, so each row needs a
  // label of its own.
  auto addRow = [&](const QString& label, const QString& value) {
    rowLabels_ << label;
    rowValues_.insert(label, value);
    auto* caption = new QLabel(label, this);
    caption->setStyleSheet(QStringLiteral("color:#7A8896;font-size:12px;font-weight:600;"));
    layout->addWidget(caption);
    layout->addSpacing(4);
    auto* text = new QLabel(value, this);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color:#1B2A3B;font-size:13px;"));
    layout->addWidget(text);
    layout->addSpacing(10);
  };
  addRow(QStringLiteral("日期"), event.date);
  addRow(QStringLiteral("时间"), scheduleEventTimeLabel(event));
  // The reminder row needs a text that is not blank and that also parses; a text that cannot be
  // read as a date and time gives no row.
  if (!event.reminderAt.trimmed().isEmpty()) {
    if (const auto reminder = reminderDateTimeFromString(event.reminderAt)) {
      addRow(QStringLiteral("提醒"), formatScheduleReminderDateTime(*reminder));
    }
  }
  if (const QString repeat = scheduleRepeatLabel(event.repeat); !repeat.isEmpty()) addRow(QStringLiteral("重复"), repeat);
  // Completion is judged once against the passed time, so the row does not change while the panel
  // stays open.
  addRow(QStringLiteral("状态"),
         scheduleEventIsCompleted(event, now) ? QStringLiteral("已完成") : QStringLiteral("未完成"));
  if (!event.description.trimmed().isEmpty()) addRow(QStringLiteral("说明"), event.description);
  layout->addSpacing(6);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  // Without a linked task the button is not created and openTask_ stays null, so users of
  // openTaskButton() must check it.
  if (scheduleEventHasLinkedTask(event)) {
    openTask_ = new QPushButton(schedule_style::icon(Icon::openInNew), QStringLiteral("打开任务"), this);
    openTask_->setObjectName(QStringLiteral("scheduleDetailOpenTask"));
    buttons->addWidget(openTask_);
    buttons->addSpacing(8);
    connect(openTask_, &QPushButton::clicked, this, &ScheduleEventDetailPanel::openTaskRequested);
  }
  close_ = new QPushButton(QStringLiteral("关闭"), this);
  close_->setObjectName(QStringLiteral("scheduleDetailClose"));
  close_->setFlat(true);
  buttons->addWidget(close_);
  // The panel does not close itself; whoever shows it must react to the signal.
  connect(close_, &QPushButton::clicked, this, &ScheduleEventDetailPanel::closeRequested);
  layout->addLayout(buttons);
  setMaximumWidth(420);
}

// --- day list ---

ScheduleDayListPanel::ScheduleDayListPanel(const QDate& date, const std::vector<ScheduleEvent>& events,
                                           const QDateTime& now, QWidget* parent)
    : QWidget(parent), events_(events), now_(now) {
  // events_ and now_ are copies taken at construction. The panel does not follow later changes of
  // the caller's list, and completion by passed time is judged against this fixed moment.
  setObjectName(QStringLiteral("scheduleDayList"));
  setMaximumSize(420, 560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->addWidget(boldLabel(selectedScheduleDateLabel(date), 16, this));
  count_ = new QLabel(QStringLiteral("共 ") + QString::number(events.size()) + QStringLiteral(" 条日程"), this);
  count_->setObjectName(QStringLiteral("scheduleDayListCount"));
  count_->setStyleSheet(QStringLiteral("color:#5A6978;"));
  layout->addWidget(count_);
  // An empty day shows only the notice and ends here, so no row or box is registered and lookups
  // by id return null.
  if (events.empty()) {
    auto* empty = new QLabel(QStringLiteral("当天暂无日程"), this);
    empty->setObjectName(QStringLiteral("scheduleDayListEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(QStringLiteral("color:#7A8896;"));
    empty->setMinimumHeight(80);
    layout->addWidget(empty);
    return;
  }
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setStyleSheet(QStringLiteral("background:#FFFFFF;"));
  auto* list = new QWidget(scroll);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 8, 0, 0);
  rows->setSpacing(8);
  for (const ScheduleEvent& event : events_) {
    auto* row = new ClickableFrame(list);
    row->setObjectName(QStringLiteral("scheduleDayListRow_") + event.id);
    // The rule is tied to the row's object name because QLabel is itself a QFrame: a plain QFrame
    // rule would draw the border and background around the row's labels as well.
    row->setStyleSheet(QStringLiteral("QFrame#%1{background:#F8FAFD;border:1px solid #E3E9F1;border-radius:10px;}")
                           .arg(row->objectName()));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(8, 6, 8, 6);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new ElidedLabel(event.title, row);
    // applyRowState() finds this label and the summary by these object names. If a name changes in
    // one place only, the label silently keeps its old style.
    title->setObjectName(QStringLiteral("title"));
    auto* summary = new QLabel(scheduleListSummary(event), row);
    summary->setObjectName(QStringLiteral("summary"));
    texts->addWidget(title);
    texts->addWidget(summary);
    rowLayout->addLayout(texts, 1);
    rowLayout->addWidget(new StatusPill(scheduleEventTypeLabel(event.type), QColor(scheduleEventTone(event.type)), row));
    auto* box = new QCheckBox(row);
    box->setObjectName(QStringLiteral("scheduleDayListCheck"));
    rowLayout->addWidget(box);
    rows->addWidget(row);
    // Row and box must be registered before applyRowState() is called below, since it looks them
    // up by id and returns without effect if either is missing.
    rows_.insert(event.id, row);
    boxes_.insert(event.id, box);
    const QString id = event.id;
    row->onClick = [this, id] { activateRow(id); };
    // Uses clicked, which Qt emits for user clicks but not for setChecked(). The setChecked() in
    // applyRowState() therefore cannot come back here and emit toggled again.
    connect(box, &QCheckBox::clicked, this, [this, id](bool checked) {
      // The override is stored first because applyRowState() reads it; otherwise the row would
      // fall back to the computed completion and undo the tick on screen.
      overrides_.insert(id, checked);
      applyRowState(id);
      for (const ScheduleEvent& e : events_) {
        if (e.id == id) {
          // Passes on the panel's stored copy, which the tick does not alter. Receivers must take
          // the new state from the second argument, not from the event.
          emit toggled(e, checked);
          break;
        }
      }
    });
    applyRowState(id);
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);
}

// Brings one row's checkbox, tooltip and text style in line with its completion. It is called once
// when the row is built and again after each click.
void ScheduleDayListPanel::applyRowState(const QString& eventId) {
  const ScheduleEvent* event = nullptr;
  for (const ScheduleEvent& e : events_) {
    if (e.id == eventId) event = &e;
  }
  QWidget* row = rows_.value(eventId);
  QCheckBox* box = boxes_.value(eventId);
  if (!event || !row || !box) return;
  // A tick made here wins over the computed state: an event that counts as completed by the event
  // data but was unticked in the panel is shown as open. Rows without an override are computed
  // from the event and now_.
  const bool completed = overrides_.contains(eventId) ? overrides_.value(eventId) : scheduleEventIsCompleted(*event, now_);
  box->setChecked(completed);
  box->setToolTip(completed ? QStringLiteral("标记为未完成") : QStringLiteral("标记为已完成"));
  // A real event that counts as completed only because its end passed with
  // auto-completion on cannot be unticked here.
  box->setEnabled(isScheduleTaskDueEvent(*event) || !completed || event->done);
  // Appended to both label styles, so title and summary are struck through together; it is empty
  // for an open event, which removes an earlier strike.
  const QString strike = completed ? QStringLiteral("text-decoration:line-through;") : QString();
  if (auto* title = row->findChild<QLabel*>(QStringLiteral("title"))) {
    title->setStyleSheet(QStringLiteral("font-weight:600;color:%1;%2")
                             .arg(completed ? QStringLiteral("#6C7C8F") : QStringLiteral("#1B2A3B"), strike));
  }
  if (auto* summary = row->findChild<QLabel*>(QStringLiteral("summary"))) {
    summary->setStyleSheet(QStringLiteral("font-size:12px;color:%1;%2")
                               .arg(completed ? QStringLiteral("#7A8896") : QStringLiteral("#5A6978"), strike));
  }
}

// Null for an id without a row, as QHash::value() then returns a default pointer; rowFor() behaves
// alike.
QCheckBox* ScheduleDayListPanel::checkBoxFor(const QString& eventId) const { return boxes_.value(eventId); }

QWidget* ScheduleDayListPanel::rowFor(const QString& eventId) const { return rows_.value(eventId); }

// Looks the event up by id in the panel's own list. An unknown id emits nothing.
void ScheduleDayListPanel::activateRow(const QString& eventId) {
  for (const ScheduleEvent& event : events_) {
    if (event.id == eventId) {
      emit rowActivated(event);
      return;
    }
  }
}

// --- time picker ---

namespace {

// The value of a field's text: one or two digits within 0..max.
std::optional<int> fieldValue(const QString& text, int max) {
  // The pattern is needed before toInt(), which would also accept a sign such as "+5". With a
  // maximum of 23, "7" and "07" both give 7, while "24", "+5" and an empty text give none. Two
  // digits cannot overflow. The expression is static so that it is compiled once.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,2}$"));
  if (!digits.match(text).hasMatch()) return std::nullopt;
  const int value = text.toInt();
  if (value > max) return std::nullopt;
  return value;
}

}  // namespace

ScheduleTimePickerPanel::ScheduleTimePickerPanel(const QTime& initial, QWidget* parent) : QWidget(parent) {
  // An invalid initial time falls back to 09:00, so both fields start with acceptable text.
  const QTime start = initial.isValid() ? initial : QTime(9, 0);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  // Builds one column of up arrow, field and down arrow. The Field passed in must be a member of
  // the panel: the arrow handlers keep a reference to it long after this lambda has returned.
  auto makeField = [this, row](Field& field, const QString& name, int value, int max, const QString& refusal,
                               const QString& tip) {
    field.max = max;
    field.refusal = refusal;
    auto* stack = new QVBoxLayout();
    stack->setSpacing(2);
    field.up = new QToolButton(this);
    field.up->setArrowType(Qt::UpArrow);
    field.up->setAutoRaise(true);
    field.up->setObjectName(name + QStringLiteral("Up"));
    field.up->setFixedSize(32, 18);
    field.edit = new QLineEdit(twoDigits(value), this);
    field.edit->setObjectName(name);
    field.edit->setToolTip(tip);
    // The event filter compares the text's length with this limit to tell when a field is full.
    field.edit->setMaxLength(2);
    field.edit->setAlignment(Qt::AlignCenter);
    field.edit->setFixedWidth(56);
    QFont big = field.edit->font();
    big.setPixelSize(20);
    field.edit->setFont(big);
    // Sends the field's events through eventFilter() first, which handles the Up and Down keys,
    // typing into a full field and padding on focus loss.
    field.edit->installEventFilter(this);
    field.down = new QToolButton(this);
    field.down->setArrowType(Qt::DownArrow);
    field.down->setAutoRaise(true);
    field.down->setObjectName(name + QStringLiteral("Down"));
    field.down->setFixedSize(32, 18);
    for (QWidget* widget : {static_cast<QWidget*>(field.up), static_cast<QWidget*>(field.edit),
                            static_cast<QWidget*>(field.down)}) {
      stack->addWidget(widget, 0, Qt::AlignHCenter);
    }
    row->addLayout(stack);
    connect(field.up, &QToolButton::clicked, this, [this, &field] { step(field, 1); });
    connect(field.down, &QToolButton::clicked, this, [this, &field] { step(field, -1); });
    // Connected only after the initial text is in place. revalidate() touches both fields and the
    // error label, and these do not all exist yet while the first field is being built.
    connect(field.edit, &QLineEdit::textChanged, this, [this] { revalidate(); });
  };
  makeField(hourField_, QStringLiteral("scheduleTimeHour"), start.hour(), 23,
            QStringLiteral("小时需在 0 到 23 之间。"), QStringLiteral("小时"));
  auto* colon = new QLabel(QStringLiteral(":"), this);
  QFont big = colon->font();
  big.setPixelSize(20);
  big.setBold(true);
  colon->setFont(big);
  row->addWidget(colon);
  makeField(minuteField_, QStringLiteral("scheduleTimeMinute"), start.minute(), 59,
            QStringLiteral("分钟需在 0 到 59 之间。"), QStringLiteral("分钟"));
  row->addStretch(1);
  column->addLayout(row);
  // The refusals' room is kept from the start, shown or not (one line
  // each, both at once), so that neither the fields nor their arrows move
  // under the pointer when a refusal comes or goes.
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("scheduleTimeError"));
  error_->setStyleSheet(QStringLiteral("color:#C63B3B;"));
  QFont small = error_->font();
  small.setPixelSize(12);
  error_->setFont(small);
  error_->setAlignment(Qt::AlignCenter);
  const QFontMetrics metrics(small);
  error_->setFixedHeight(2 * metrics.lineSpacing());
  // Wide enough for the longer of the two messages, measured with the same font the label uses, so
  // the panel does not widen when a message appears.
  error_->setMinimumWidth(std::max(metrics.horizontalAdvance(hourField_.refusal),
                                   metrics.horizontalAdvance(minuteField_.refusal)));
  QSizePolicy keepRoom = error_->sizePolicy();
  // By default a layout gives up the space of a hidden widget; this flag keeps it reserved.
  keepRoom.setRetainSizeWhenHidden(true);
  error_->setSizePolicy(keepRoom);
  // No first revalidate() is needed: the initial texts come from a valid time, which matches
  // valid_ starting as true.
  error_->hide();
  column->addWidget(error_);
}

// Any pointer other than the hour field's gives the minute's arrows, so pass only one of the
// panel's two fields.
QToolButton* ScheduleTimePickerPanel::stepButton(QLineEdit* field, bool up) const {
  const Field& f = field == hourField_.edit ? hourField_ : minuteField_;
  return up ? f.up : f.down;
}

ScheduleTimePickerPanel::Field* ScheduleTimePickerPanel::fieldOf(const QObject* object) {
  if (object == hourField_.edit) return &hourField_;
  if (object == minuteField_.edit) return &minuteField_;
  return nullptr;
}

// Parses the texts afresh instead of relying on valid_, so it also accepts "7" before it has been
// padded to "07". One refused field is enough to give no time.
std::optional<QTime> ScheduleTimePickerPanel::time() const {
  const auto hour = fieldValue(hourField_.edit->text(), hourField_.max);
  const auto minute = fieldValue(minuteField_.edit->text(), minuteField_.max);
  if (!hour || !minute) return std::nullopt;
  return QTime(*hour, *minute);
}

void ScheduleTimePickerPanel::step(Field& field, int delta) {
  // From a refused text, up gives 0 and down the largest value.
  const int value = fieldValue(field.edit->text(), field.max).value_or(delta > 0 ? -1 : 0);
  // Wraps around within 0..max. For hours the span is 24: 23 up gives 24 % 24 = 0. For 0 down, -1
  // % 24 stays -1 in C++, so the span is added before the second modulo, which gives 23. A refused
  // text enters as -1 for up and 0 for down, which leads to 0 and 23.
  const int span = field.max + 1;
  field.edit->setText(twoDigits(((value + delta) % span + span) % span));
}

// Runs after each text change of either field and checks both, so the message lists each refusal
// on a line of its own, the hour's first. Changes made by step() arrive here too, through
// textChanged.
void ScheduleTimePickerPanel::revalidate() {
  QStringList refusals;
  for (Field* field : {&hourField_, &minuteField_}) {
    const bool ok = fieldValue(field->edit->text(), field->max).has_value();
    // Red in the theme's border widths (a focused field's is wider), so the
    // field keeps its size.
    field->edit->setStyleSheet(ok ? QString()
                                  : QStringLiteral("QLineEdit{border:1px solid #C63B3B;color:#C63B3B;}"
                                                   "QLineEdit:focus{border:2px solid #C63B3B;}"));
    if (!ok) refusals << field->refusal;
  }
  error_->setText(refusals.join(QLatin1Char('\n')));
  error_->setVisible(!refusals.isEmpty());
  const bool valid = refusals.isEmpty();
  // The signal is sent only when the overall state flips: going from one refused field to two
  // emits nothing. valid_ and the error label are updated before it, so a receiver sees the new
  // state.
  if (valid != valid_) {
    valid_ = valid;
    emit validityChanged(valid);
  }
}

bool ScheduleTimePickerPanel::eventFilter(QObject* watched, QEvent* event) {
  Field* field = fieldOf(watched);
  // Objects other than the two fields get the default handling.
  if (!field) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      step(*field, key->key() == Qt::Key_Up ? 1 : -1);
      // The key is consumed, so the line edit does not act on it as well.
      return true;
    }
    // A full field takes a new entry: what is typed starts it anew (and is
    // then checked), instead of being dropped unseen.
    const QString text = key->text();
    // With "00" in the field, typing 3 clears it and the line edit then inserts "3"; the next 0
    // finds only one character and is appended, giving "30". Backspace and control characters are
    // not printable and pass unchanged. With a selection nothing is cleared, as the line edit
    // replaces the selected text itself.
    if (text.size() == 1 && text.at(0).isPrint() && !field->edit->hasSelectedText() &&
        field->edit->text().size() >= field->edit->maxLength()) {
      // The key event still goes on to the line edit, which inserts the character. For a moment
      // the field is empty and therefore refused, so validityChanged(false) can be emitted and
      // followed at once by true.
      field->edit->clear();
    }
  } else if (event->type() == QEvent::FocusOut) {
    // Pads an accepted entry when the field loses focus, "7" becoming "07". A refused text is left
    // as typed, so the user can see and correct it.
    if (const auto value = fieldValue(field->edit->text(), field->max)) field->edit->setText(twoDigits(*value));
  }
  return QWidget::eventFilter(watched, event);
}
