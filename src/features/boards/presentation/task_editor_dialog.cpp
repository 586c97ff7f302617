/*
 * Edits one task through a single state object that the widgets merely mirror. The constructor
 * builds the form and connects the fields, whose handlers pass input to the task_editor functions
 * or write it straight into the state. After most changes showState copies the state back into the
 * widgets, with showing_ set so that the signals this causes are not taken for user input. Saving
 * either stores a result and accepts the dialog, or keeps it open and shows the state again with
 * its errors. Due dates come from the picker function given to the constructor.
 */
#include "features/boards/presentation/task_editor_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/boards/presentation/boards_dialogs.h"
#include "shell/api/dialog_frame.h"
#include "shell/api/dialog_submit_on_enter.h"
#include "shell/api/flow_layout.h"

namespace {

QColor opaque(const QString& hex, const QString& priority) { return QColor(normalizeTaskColorHex(hex, priority)); }

// A round colour swatch: a thick dark ring when it is the current colour,
// a thin light one otherwise.
class ColorSwatch : public QAbstractButton {
 public:
  ColorSwatch(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
  }
  // Sets what the swatch displays and does not make it visible. It hides QWidget::show(), so a
  // call without arguments does not compile on a ColorSwatch pointer.
  void show(const QString& color, const QColor& fill, bool current) {
    color_ = color;
    fill_ = fill;
    current_ = current;
    setToolTip(color);
    // The class is local to this file; the properties let other code read the colour and the mark
    // through a plain widget pointer.
    setProperty("swatchColor", color);
    setProperty("current", current);
    update();
  }
  QString color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The thick ring's 3 pixel pen reaches 1.5 pixels beyond the circle's edge, which the inset of
    // 2 keeps inside the widget.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setBrush(fill_);
    p.setPen(current_ ? QPen(QColor(0x18, 0x24, 0x30), 3) : QPen(QColor(0xD9, 0xE1, 0xEB), 1));
    p.drawEllipse(box);
  }

 private:
  QString color_;
  QColor fill_;
  bool current_ = false;
};

// The preview's dot in the task's colour; showState sets the colour before the dialog is first
// seen.
class ColorDot : public QWidget {
 public:
  explicit ColorDot(QWidget* parent) : QWidget(parent) { setFixedSize(12, 12); }
  void setColor(const QColor& color) {
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(rect());
  }

 private:
  QColor color_;
};

QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color:#4A5766;"));
  return label;
}

// Starts hidden, and takes no room in the layout until showState finds an error to put in it.
QLabel* errorLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setStyleSheet(QStringLiteral("color:#C0392B;font-size:12px;"));
  label->hide();
  return label;
}

void addChoices(QComboBox* combo, const std::vector<std::pair<QString, QString>>& choices) {
  // The label is only shown; the value travels as item data, which selectValue searches and the
  // change handlers read.
  for (const auto& [label, value] : choices) combo->addItem(label, value);
}

void selectValue(QComboBox* combo, const QString& value) {
  // A value that is not in the list gives -1, which leaves the combo box with nothing selected
  // instead of a wrong entry.
  const int index = combo->findData(value);
  combo->setCurrentIndex(index);
}

}  // namespace

TaskEditorDialog::TaskEditorDialog(const TaskEditorRequest& request, DuePicker picker, QWidget* parent)
    : QDialog(parent), state_(task_editor::open(request)), picker_(std::move(picker)) {
  setObjectName(QStringLiteral("taskEditorDialog"));
  QVBoxLayout* outer = boardsDialogFrame(this, request.title);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* form = new QWidget(scroll);
  form->setFixedWidth(420);
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  column->addWidget(caption(QStringLiteral("所属空间"), form));
  workspaceCombo_ = new QComboBox(form);
  workspaceCombo_->setObjectName(QStringLiteral("taskWorkspaceCombo"));
  // The candidates are listed once, here. The boards depend on the chosen workspace, so showState
  // fills their combo box.
  for (const TaskWorkspace& workspace : state_.candidates) workspaceCombo_->addItem(workspace.name, workspace.id);
  column->addWidget(workspaceCombo_);

  column->addWidget(caption(QStringLiteral("所属看板"), form));
  boardCombo_ = new QComboBox(form);
  boardCombo_->setObjectName(QStringLiteral("taskBoardCombo"));
  column->addWidget(boardCombo_);
  noBoardHint_ = new QLabel(task_editor::kNoBoardHint, form);
  noBoardHint_->setStyleSheet(QStringLiteral("color:#8A94A0;font-size:12px;"));
  column->addWidget(noBoardHint_);

  column->addWidget(caption(QStringLiteral("任务标题"), form));
  title_ = new QLineEdit(state_.titleText, form);
  title_->setObjectName(QStringLiteral("taskTitleField"));
  title_->setPlaceholderText(QStringLiteral("任务标题"));
  column->addWidget(title_);
  titleError_ = errorLabel(form);
  titleError_->setObjectName(QStringLiteral("taskTitleError"));
  column->addWidget(titleError_);

  column->addWidget(caption(QStringLiteral("任务描述"), form));
  description_ = new QPlainTextEdit(form);
  description_->setObjectName(QStringLiteral("taskDescriptionField"));
  description_->setPlaceholderText(QStringLiteral("任务描述"));
  description_->setPlainText(state_.descriptionText);
  // Tab moves on to the next field instead of typing a tab into the description.
  description_->setTabChangesFocus(true);
  const int line = description_->fontMetrics().lineSpacing();
  // Between three and five lines tall, with 14 pixels for frame and margins: a line spacing of 16
  // gives 62 to 94 pixels. Longer text scrolls inside the field.
  description_->setMinimumHeight(line * 3 + 14);
  description_->setMaximumHeight(line * 5 + 14);
  column->addWidget(description_);

  column->addWidget(caption(QStringLiteral("截止时间"), form));
  auto* dueRow = new QHBoxLayout();
  due_ = new QLineEdit(form);
  due_->setObjectName(QStringLiteral("taskDueField"));
  due_->setReadOnly(true);
  due_->setPlaceholderText(task_editor::kDueHint);
  due_->setCursor(Qt::PointingHandCursor);
  // The field is read-only, so a click on it opens the picker instead; eventFilter catches that
  // click.
  due_->installEventFilter(this);
  dueRow->addWidget(due_, 1);
  clearDue_ = new QToolButton(form);
  clearDue_->setObjectName(QStringLiteral("taskDueClear"));
  clearDue_->setText(QString::fromUtf16(u"\u2715"));
  clearDue_->setToolTip(QStringLiteral("清空日期"));
  dueRow->addWidget(clearDue_);
  pickDue_ = new QToolButton(form);
  pickDue_->setObjectName(QStringLiteral("taskDuePick"));
  pickDue_->setText(QString::fromUtf16(u"\U0001F4C5"));
  pickDue_->setToolTip(QStringLiteral("选择日期"));
  dueRow->addWidget(pickDue_);
  column->addLayout(dueRow);
  dueError_ = errorLabel(form);
  dueError_->setObjectName(QStringLiteral("taskDueError"));
  column->addWidget(dueError_);
  auto* note = new QLabel(task_editor::kDueNote, form);
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("color:#8A94A0;font-size:11px;"));
  column->addWidget(note);

  auto* choices = new QHBoxLayout();
  auto addCombo = [&](const QString& label, const QString& name,
                      const std::vector<std::pair<QString, QString>>& values) {
    auto* box = new QVBoxLayout();
    box->addWidget(caption(label, form));
    auto* combo = new QComboBox(form);
    combo->setObjectName(name);
    addChoices(combo, values);
    box->addWidget(combo);
    choices->addLayout(box);
    return combo;
  };
  // The choices differ in order as well as in wording: priority rises from low to high, while
  // importance and urgency list high first and store their ordinary choice as low.
  priority_ = addCombo(QStringLiteral("优先级"), QStringLiteral("taskPriorityCombo"),
                       {{QStringLiteral("低"), QStringLiteral("low")},
                        {QStringLiteral("中"), QStringLiteral("medium")},
                        {QStringLiteral("高"), QStringLiteral("high")}});
  importance_ = addCombo(QStringLiteral("重要性"), QStringLiteral("taskImportanceCombo"),
                         {{QStringLiteral("重要"), QStringLiteral("high")}, {QStringLiteral("普通"), QStringLiteral("low")}});
  urgency_ = addCombo(QStringLiteral("紧急性"), QStringLiteral("taskUrgencyCombo"),
                      {{QStringLiteral("紧急"), QStringLiteral("high")}, {QStringLiteral("不紧急"), QStringLiteral("low")}});
  column->addLayout(choices);

  column->addWidget(caption(QStringLiteral("颜色"), form));
  color_ = new QLineEdit(state_.colorText, form);
  color_->setObjectName(QStringLiteral("taskColorField"));
  color_->setPlaceholderText(QStringLiteral("#6F95E8"));
  column->addWidget(color_);
  swatchRow_ = new QWidget(form);
  auto* swatchLayout = new FlowLayout(swatchRow_, 8);
  swatchLayout->setContentsMargins(0, 2, 0, 2);
  // The swatches are made without a colour. showState gives them the presets of the current
  // priority, and gives them new ones when the priority changes.
  for (int i = 0; i < 8; ++i) {
    auto* swatch = new ColorSwatch(swatchRow_);
    swatch->setObjectName(QStringLiteral("taskColorSwatch%1").arg(i));
    swatchLayout->addWidget(swatch);
    swatches_ << swatch;
    connect(swatch, &QAbstractButton::clicked, this, [this, swatch] {
      // The colour is read at the click, not captured, because the same swatch shows another
      // preset after a change of priority.
      task_editor::chooseSwatch(state_, static_cast<ColorSwatch*>(swatch)->color());
      showState();
    });
  }
  column->addWidget(swatchRow_);

  previewBox_ = new QFrame(form);
  previewBox_->setObjectName(QStringLiteral("taskPreviewBox"));
  auto* previewRow = new QHBoxLayout(previewBox_);
  previewRow->setContentsMargins(12, 10, 12, 10);
  auto* dot = new ColorDot(previewBox_);
  previewDot_ = dot;
  previewRow->addWidget(dot);
  preview_ = new QLabel(previewBox_);
  preview_->setObjectName(QStringLiteral("taskPreviewText"));
  QFont bold = preview_->font();
  bold.setBold(true);
  preview_->setFont(bold);
  previewRow->addWidget(preview_, 1);
  column->addWidget(previewBox_);
  column->addStretch(1);
  // Given to the scroll area only after its layout is filled, so that the size hint used below
  // covers the whole form.
  scroll->setWidget(form);
  // The form is 420 wide and horizontal scrolling is off, so the 20 pixels more leave room for a
  // vertical scroll bar.
  scroll->setMinimumWidth(440);
  // The dialog asks for the form's full height up to 620: a hint of 500 gives 504, a hint of 700
  // gives 620 and scrolling.
  scroll->setMinimumHeight(qMin(620, form->sizeHint().height() + 4));
  outer->addWidget(scroll, 1);

  auto [cancel, confirm] = dialog_frame::addButtonRow(this, outer, request.confirmText);
  confirm_ = confirm;
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, &TaskEditorDialog::save);
  // Plain Enter in any text field saves (the description's too).
  new DialogSubmitOnEnter(this, [this] { save(); });

  // The change handlers are connected after the widgets were filled, since adding the first item
  // to a combo box already emits this signal. From then on showing_ filters out the changes
  // showState makes, and a negative index means that nothing is selected.
  connect(workspaceCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_ || index < 0) return;
    task_editor::chooseWorkspace(state_, workspaceCombo_->itemData(index).toString());
    showState();
  });
  connect(boardCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_ || index < 0) return;
    task_editor::chooseBoard(state_, boardCombo_->itemData(index).toString());
    showState();
  });
  connect(title_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (showing_) return;
    task_editor::typeTitle(state_, text);
    showState();
  });
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    // No showState here: no other widget depends on the description, and showState never writes it
    // back, so the cursor and the undo history are left alone.
    if (!showing_) state_.descriptionText = description_->toPlainText();
  });
  connect(clearDue_, &QToolButton::clicked, this, [this] {
    task_editor::clearDue(state_);
    showState();
  });
  connect(pickDue_, &QToolButton::clicked, this, &TaskEditorDialog::pickDue);
  connect(priority_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_ || index < 0) return;
    // Priority also decides the preset colours, so the state after this call can differ in more
    // than one field, and the full refresh brings the swatches and the preview along.
    task_editor::choosePriority(state_, priority_->itemData(index).toString());
    showState();
  });
  connect(importance_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_ || index < 0) return;
    // Written directly; the refresh that follows is needed for the preview text, which names
    // importance and urgency.
    state_.importance = importance_->itemData(index).toString();
    showState();
  });
  connect(urgency_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_ || index < 0) return;
    state_.urgency = urgency_->itemData(index).toString();
    showState();
  });
  connect(color_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (showing_) return;
    task_editor::typeColor(state_, text);
    showState();
  });
  showState();
  // Deferred until the event loop runs, when the dialog is normally on screen. The title field is
  // the timer's context, so nothing happens if it is destroyed first.
  QTimer::singleShot(0, title_, [field = title_] { field->setFocus(); });
}

void TaskEditorDialog::showState() {
  // Without this flag, refilling the boards would damage the state: the first item added becomes
  // current, its signal would call chooseBoard, and state_.boardId would be replaced before it is
  // selected below.
  showing_ = true;
  selectValue(workspaceCombo_, state_.workspaceId);
  const std::vector<TaskBoard> boards = task_editor::boardsOf(state_);
  // Refilled on each call, because the boards belong to the workspace that is now chosen.
  boardCombo_->clear();
  for (const TaskBoard& board : boards) boardCombo_->addItem(board.name, board.id);
  selectValue(boardCombo_, state_.boardId);
  // A workspace without boards leaves the combo box empty and disabled, with the hint below it
  // explaining why.
  boardCombo_->setEnabled(!boards.empty());
  noBoardHint_->setVisible(boards.empty());
  // Set only when different: this runs on each keystroke, and setText would move the cursor to the
  // end while the user edits in the middle. The colour field below is treated the same way.
  if (title_->text() != state_.titleText) title_->setText(state_.titleText);
  titleError_->setText(state_.titleError.value_or(QString()));
  titleError_->setVisible(state_.titleError.has_value());
  due_->setText(state_.dueText);
  clearDue_->setVisible(!state_.dueText.trimmed().isEmpty());
  dueError_->setText(state_.dueError.value_or(QString()));
  dueError_->setVisible(state_.dueError.has_value());
  selectValue(priority_, state_.priority);
  selectValue(importance_, state_.importance);
  selectValue(urgency_, state_.urgency);
  if (color_->text() != state_.colorText) color_->setText(state_.colorText);
  const QStringList presets = task_editor::colorPresets(state_.priority);
  for (int i = 0; i < swatches_.size() && i < presets.size(); ++i) {
    // The ring needs an exact match between preset and current colour, so a colour typed by hand
    // that is no preset marks no swatch.
    static_cast<ColorSwatch*>(swatches_[i])
        ->show(presets[i], opaque(presets[i], state_.priority), presets[i] == state_.color);
  }
  const QColor current = opaque(state_.color, state_.priority);
  static_cast<ColorDot*>(previewDot_)->setColor(current);
  QColor fill = current;
  fill.setAlphaF(0.12);
  QColor border = current;
  border.setAlphaF(0.55);
  // The names must be written with alpha (HexArgb): the plain form would drop it and paint the box
  // in the full colour instead of a 12 percent tint with a 55 percent border.
  previewBox_->setStyleSheet(QStringLiteral("QFrame#taskPreviewBox{background:%1;border:1px solid %2;border-radius:10px;}")
                                 .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
  preview_->setText(task_editor::previewText(state_.priority, state_.importance, state_.urgency));
  showing_ = false;
}

void TaskEditorDialog::save() {
  // An empty result means the state cannot be saved yet; the dialog then stays open, and showState
  // displays the title and due errors the state holds.
  result_ = task_editor::save(state_);
  if (result_) {
    accept();
    return;
  }
  showState();
}

void TaskEditorDialog::pickDue() {
  // Without a picker the date button and the field do nothing. A picker closed without a date
  // leaves the due date as it was.
  if (!picker_) return;
  const std::optional<QDate> picked = picker_(this, state_.dueText);
  if (!picked) return;
  task_editor::pickDue(state_, *picked);
  showState();
}

bool TaskEditorDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == due_ && event->type() == QEvent::MouseButtonRelease) {
    // The picker is started from the event loop, after this release has been fully handled,
    // because it may run a loop of its own while it is open. Returning true keeps the release from
    // the field.
    QTimer::singleShot(0, this, &TaskEditorDialog::pickDue);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
