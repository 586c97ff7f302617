// The time tool: its refresh (from the input or the six editor fields), the
// load of a session into its fields, and its card with the current-time
// tiles that follow the shell's clock.

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QTimeZone>
#include <QVBoxLayout>

#include "core/time/clock.h"
#include "features/it_tools/domain/text/time_tool.h"
#include "features/it_tools/presentation/text/text_tool_card_support.h"
#include "features/it_tools/presentation/text/text_tool_cards.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

// The order is relied on: editorFromFields and writeEditorGuarded pair index 0 with the year
// through index 5 with the second, and the card takes its unit labels and the wider year box by
// the same index.
const char* const kEditorFields[] = {"timeYearField", "timeMonthField",  "timeDayField",
                                     "timeHourField", "timeMinuteField", "timeSecondField"};
// refreshTime can run without a card, so it cannot use a card's toolId_.
const QString kToolId = QString::fromLatin1(TimeToolTabState::kToolId);

TimeTool::EditorFields editorFromFields(const ItToolsRouteSession& s) {
  // The values fill EditorFields by position, so its members must stay in the order year, month,
  // day, hour, minute, second.
  return {s.field(kEditorFields[0])->text(), s.field(kEditorFields[1])->text(), s.field(kEditorFields[2])->text(),
          s.field(kEditorFields[3])->text(), s.field(kEditorFields[4])->text(), s.field(kEditorFields[5])->text()};
}

void storeEditor(TimeToolTabState& r, const TimeTool::EditorFields& e) {
  r.year = e.year;
  r.month = e.month;
  r.day = e.day;
  r.hour = e.hour;
  r.minute = e.minute;
  r.second = e.second;
}

// Writes the fields with the loading guard, so that they refresh nothing.
void writeGuarded(ItToolsRouteSession& s, const std::vector<std::pair<const char*, QString>>& values) {
  s.timeFieldsLoading = true;
  try {
    for (const auto& [name, value] : values) s.field(QString::fromLatin1(name))->setText(value);
  } catch (...) {
    // The flag has to fall on a throw too, or later typing would still count as loading and
    // refresh nothing. It is set to false rather than to its former value, so guarded writes must
    // not be nested.
    s.timeFieldsLoading = false;
    throw;
  }
  s.timeFieldsLoading = false;
}

void writeEditorGuarded(ItToolsRouteSession& s, const TimeTool::EditorFields& e) {
  writeGuarded(s, {{kEditorFields[0], e.year},
                   {kEditorFields[1], e.month},
                   {kEditorFields[2], e.day},
                   {kEditorFields[3], e.hour},
                   {kEditorFields[4], e.minute},
                   {kEditorFields[5], e.second}});
}

// Works out the tab's result from either the input text or the six editor fields. Both are always
// passed along, and the source tells the engine which one leads. The record is updated first, then
// the fields, then the shown copies, and viewChanged is emitted last.
void refreshTime(ItToolsRouteSession& s, const QString& tabId, bool fromEditor) {
  TimeToolTabState& r = s.recordFor<TimeToolTabState>(tabId);
  const TimeTool::Refresh result =
      TimeTool::refresh(fromEditor ? TimeTool::Source::Editor : TimeTool::Source::Input,
                        s.field("timeInputField")->text(), editorFromFields(s), QTimeZone::systemTimeZone());
  r.input = result.input;
  r.resultLabel = result.resultLabel;
  if (result.kind == TimeTool::Refresh::Kind::Failed) {
    // A failed refresh keeps what was typed, trimmed, and leaves the output in the record and in
    // its field alone, so the last good result stays next to the error.
    storeEditor(r, editorFromFields(s).trimmed());
    r.error = result.error;
  } else {
    r.error.reset();
    r.output = result.output;
    // The engine gives editor fields when the six boxes should follow its result. They are written
    // under the guard, since each of the six writes would otherwise start a refresh of its own.
    if (result.editorFields) {
      storeEditor(r, *result.editorFields);
      writeEditorGuarded(s, *result.editorFields);
    } else if (result.kind == TimeTool::Refresh::Kind::Updated) {
      // An update without editor fields stores the typed values trimmed, but does not write them
      // back into the boxes.
      storeEditor(r, editorFromFields(s).trimmed());
    }
    s.field("timeOutputField")->setText(result.output);
  }
  // After a success r.error is empty, so this same call also clears the shown error.
  s.setShownError(kToolId, r.error);
  s.setShownResultLabel(kToolId, r.resultLabel);
  s.schedulePersist();
  emit s.viewChanged();
}

QLabel* tileValue(QWidget* parent) {
  auto* value = new QLabel(parent);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont mono(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  value->setFont(mono);
  return value;
}

class TimeToolCard : public ItToolFramedCard {
 public:
  TimeToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("timeToolCard"));
    auto* now = new QWidget(this);
    auto* nowLayout = new QHBoxLayout(now);
    nowLayout->setContentsMargins(0, 0, 0, 0);
    // The order of the labels fixes the order of tiles_, which showNow fills by index: 0 local, 1
    // UTC, 2 seconds, 3 milliseconds.
    for (const QString& label : {QStringLiteral("本地时间"), QStringLiteral("UTC 时间"), QStringLiteral("Unix 秒"),
                                 QStringLiteral("Unix 毫秒")}) {
      auto* tile = new QWidget(now);
      auto* tv = new QVBoxLayout(tile);
      tv->setContentsMargins(0, 0, 0, 0);
      tv->addWidget(mutedLabel(label, tile));
      QLabel* value = tileValue(tile);
      tv->addWidget(value);
      tiles_.push_back(value);
      nowLayout->addWidget(tile, 1);
    }
    auto* useNow = itToolButton(QStringLiteral("使用当前时间"), ItToolButtonStyle::filled, now);
    nowLayout->addWidget(useNow);
    body()->addWidget(new SectionCard(QStringLiteral("当前时间"), now, false, this));
    body()->addWidget(errorBox());

    auto* parseBox = new QWidget(this);
    auto* pv = new QVBoxLayout(parseBox);
    pv->setContentsMargins(0, 0, 0, 0);
    auto* note = mutedLabel(
        QStringLiteral("支持 10/13 位时间戳、ISO、yyyy-MM-dd HH:mm:ss、yyyy/MM/dd、20260413153045 等常见格式。"), parseBox);
    note->setWordWrap(true);
    pv->addWidget(note);
    auto* input = new QLineEdit(parseBox);
    input->setObjectName(QStringLiteral("timeInputField"));
    input->setPlaceholderText(QStringLiteral("输入任意常见时间格式后会自动解析"));
    bindItToolField(session.field("timeInputField"), input);
    pv->addWidget(input);
    auto* buttons = new QHBoxLayout();
    auto* fill = itToolButton(QStringLiteral("填入当前时间"), ItToolButtonStyle::outlined, parseBox);
    auto* clear = itToolButton(QStringLiteral("清空"), ItToolButtonStyle::outlined, parseBox);
    buttons->addWidget(fill);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    pv->addLayout(buttons);

    auto* editorBox = new QWidget(this);
    auto* ev = new QVBoxLayout(editorBox);
    ev->setContentsMargins(0, 0, 0, 0);
    auto* editorNote = mutedLabel(QStringLiteral("自动解析后可以手动改年月日时分秒，结果区会立即更新。"), editorBox);
    editorNote->setWordWrap(true);
    ev->addWidget(editorNote);
    auto* editors = new QHBoxLayout();
    const QStringList units{"年", "月", "日", "时", "分", "秒"};
    for (int i = 0; i < 6; ++i) {
      auto* edit = new QLineEdit(editorBox);
      edit->setObjectName(QString::fromLatin1(kEditorFields[i]));
      edit->setPlaceholderText(units[i]);
      // This is a hint for on-screen keyboards, not a check: letters can still be typed or pasted,
      // and it is left to the refresh to deal with them.
      edit->setInputMethodHints(Qt::ImhDigitsOnly);
      edit->setFixedWidth(i == 0 ? 96 : 72);
      bindItToolField(session.field(kEditorFields[i]), edit);
      editors->addWidget(edit);
      editors->addWidget(new QLabel(units[i], editorBox));
    }
    editors->addStretch(1);
    ev->addLayout(editors);

    left_ = new QWidget(this);
    auto* lv = new QVBoxLayout(left_);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(8);
    lv->addWidget(new SectionCard(QStringLiteral("自动解析输入"), parseBox, false, left_));
    // Both cards are as tall as their contents; what the column has beyond
    // them (its share of the height beside or above the output) stays
    // below them, never as a blank band inside a card.
    lv->addWidget(new SectionCard(QStringLiteral("手动调整"), editorBox, false, left_));
    lv->addStretch(1);

    auto* outBox = new QWidget(this);
    auto* ov = new QVBoxLayout(outBox);
    ov->setContentsMargins(0, 0, 0, 0);
    auto* copy = itToolButton(QStringLiteral("复制输出"), ItToolButtonStyle::outlined, outBox);
    ov->addWidget(copy, 0, Qt::AlignLeft);
    output_ = textToolEditor(session.field("timeOutputField"), QString(), true, outBox);
    ov->addWidget(output_, 1);
    outputSection_ = new SectionCard(QStringLiteral("多格式输出"), outBox, true, this);

    panels_ = new QWidget(this);
    grid_ = new QGridLayout(panels_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(8);
    body()->addWidget(panels_, 1);
    // Puts both parts into the grid before the first resize, which then picks the arrangement that
    // fits the real width.
    arrange(false);

    // Both buttons write the input field and nothing else. The write is not guarded, so it counts
    // as an edit and not as a load.
    auto applyNow = [this] {
      session_.field("timeInputField")
          ->setText(TimeTool::currentInputText(Clock::current().nowMicros(), QTimeZone::systemTimeZone()));
    };
    connect(useNow, &QPushButton::clicked, this, applyNow);
    connect(fill, &QPushButton::clicked, this, applyNow);
    connect(clear, &QPushButton::clicked, this, [this] { clearAll(); });
    connect(copy, &QPushButton::clicked, this, [this] {
      copyOutput(session_.field("timeOutputField")->text(), QStringLiteral("当前没有可复制的输出。"),
                 QStringLiteral("输出结果已复制。"));
    });
    // The shell may have no clock notifier; the tiles are then brought up to date when the card is
    // built and when a session is shown.
    if (ShellClockNotifier* clock = session.shell().clockNotifier()) {
      connect(clock, &ShellClockNotifier::changed, this, [this] { showNow(); });
    }
    showNow();
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry&) override {
    showError(session_.shownError(toolId_));
    output_->setPlaceholderText(session_.shownResultLabel(toolId_));
    showNow();
  }
  void resizeEvent(QResizeEvent* event) override {
    ItToolFramedCard::resizeEvent(event);
    // The panels are measured, not the card, whose margins would count otherwise: from 980 pixels
    // on the two parts stand side by side.
    arrange(panels_->width() >= 980);
  }

 private:
  void showNow() {
    // One clock reading feeds all four tiles, so they show the same instant; separate readings
    // could fall on either side of a second.
    const TimeTool::CurrentTime now = TimeTool::currentTime(Clock::current().nowMicros(), QTimeZone::systemTimeZone());
    tiles_[0]->setText(now.local);
    tiles_[1]->setText(now.utc);
    tiles_[2]->setText(now.unixSeconds);
    tiles_[3]->setText(now.unixMillis);
  }

  void arrange(bool sideBySide) {
    // Without a change of arrangement the grid is left alone, so a resize by a few pixels costs
    // nothing. The first call passes false, which sideBySide_ already holds, so arranged_ is what
    // lets it through.
    if (arranged_ && sideBySide == sideBySide_) return;
    arranged_ = true;
    sideBySide_ = sideBySide;
    grid_->removeWidget(left_);
    grid_->removeWidget(outputSection_);
    for (int i = 0; i < 2; ++i) {
      // Stretches stay with the grid when its widgets go. If column 1 kept its 4, it would still
      // take up width after the output had moved below.
      grid_->setRowStretch(i, 0);
      grid_->setColumnStretch(i, 0);
    }
    grid_->addWidget(left_, 0, 0);
    if (sideBySide) {
      grid_->addWidget(outputSection_, 0, 1);
      grid_->setColumnStretch(0, 5);
      grid_->setColumnStretch(1, 4);
      grid_->setRowStretch(0, 1);
    } else {
      grid_->addWidget(outputSection_, 1, 0);
      grid_->setRowStretch(0, 6);
      grid_->setRowStretch(1, 5);
      grid_->setColumnStretch(0, 1);
    }
  }

  void clearAll() {
    TimeToolTabState& r = session_.recordFor<TimeToolTabState>(tabId_);
    // The guard keeps the emptied fields from starting a refresh in the middle of the clearing.
    writeGuarded(session_, {{"timeInputField", QString()}, {"timeOutputField", QString()}});
    // The empty braces give an EditorFields with six empty texts.
    writeEditorGuarded(session_, {});
    r = TimeToolTabState::fromTool();
    r.runs = session_.recordFor<TimeToolTabState>(tabId_).runs;
    session_.setShownError(toolId_, std::nullopt);
    session_.setShownResultLabel(toolId_, it_tool_session::idleLabel());
    session_.schedulePersist();
    emit session_.viewChanged();
  }

  std::vector<QLabel*> tiles_;
  QWidget* left_;
  SectionCard* outputSection_;
  QPlainTextEdit* output_;
  QWidget* panels_;
  QGridLayout* grid_;
  bool sideBySide_ = false;
  bool arranged_ = false;
};

}  // namespace

void installTimeToolHooks(ItToolsRouteSession& session) {
  // The hooks are stored in the session and point back to it, so it must keep its address for as
  // long as they can be called.
  ItToolsRouteSession* s = &session;
  session.refreshTimeToolPreview = [s](const QString& tabId, bool fromEditor) { refreshTime(*s, tabId, fromEditor); };
  // Goes from the fields to the record, trimmed. It neither refreshes the result nor schedules a
  // write, which is left to the caller.
  session.syncTimeToolSessionEditorFields = [s](const QString& tabId) {
    storeEditor(s->recordFor<TimeToolTabState>(tabId), editorFromFields(*s).trimmed());
  };
  // Goes from the record to the fields. Where completeSession has something to add, the record
  // takes the completed editor fields, output and label first and drops its error; otherwise it is
  // loaded as stored.
  session.syncTimeToolControllersFromSession = [s](const QString& tabId) {
    TimeToolTabState& r = s->recordFor<TimeToolTabState>(tabId);
    const TimeTool::EditorFields stored{r.year, r.month, r.day, r.hour, r.minute, r.second};
    if (const std::optional<TimeTool::SessionCompletion> done =
            TimeTool::completeSession(r.input, stored, r.output, r.resultLabel, QTimeZone::systemTimeZone())) {
      storeEditor(r, done->editorFields);
      r.output = done->output;
      r.resultLabel = done->resultLabel;
      r.error.reset();
    }
    const TimeToolTabState copy = r;
    // All eight values are gathered before the first field is written, so nothing that a write
    // sets off can mix into them.
    writeGuarded(*s, {{"timeInputField", copy.input},
                      {"timeOutputField", copy.output},
                      {kEditorFields[0], copy.year},
                      {kEditorFields[1], copy.month},
                      {kEditorFields[2], copy.day},
                      {kEditorFields[3], copy.hour},
                      {kEditorFields[4], copy.minute},
                      {kEditorFields[5], copy.second}});
  };
}

ItToolCard* makeTimeToolCard(ItToolsRouteSession& session, QWidget* parent) { return new TimeToolCard(session, parent); }
