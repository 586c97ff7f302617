// The regular-expression and cron cards.

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimeZone>
#include <QVBoxLayout>

#include "core/time/clock.h"
#include "features/it_tools/domain/text/cron_tool.h"
#include "features/it_tools/domain/text/regex_tool.h"
#include "features/it_tools/infrastructure/regex_preview_runner.h"
#include "features/it_tools/presentation/text/text_tool_card_support.h"
#include "features/it_tools/presentation/text/text_tool_cards.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

// Two independent cards that read their text from the session's fields and keep results in a
// record for each tab. The regex card works asynchronously: refresh() records the texts and starts
// the runner, and its finished signal leads to land(), perhaps after the user has moved to another
// tab. The cron card computes within the click in run(). Both leave the error and result label in
// the session, from where showSession() puts them on screen.
const QString kEmptyCopy = QStringLiteral("当前没有可复制的输出。");
const QString kCopied = QStringLiteral("输出结果已复制。");
const QString kCleared = QStringLiteral("已清空");

// Takes over buttons created without a parent: each becomes a child of the row and is deleted with
// it.
QWidget* flowRow(QWidget* parent, const std::vector<QPushButton*>& buttons) {
  auto* row = new QWidget(parent);
  auto* flow = new FlowLayout(row, 8);
  for (QPushButton* b : buttons) {
    b->setParent(row);
    flow->addWidget(b);
  }
  return row;
}

// Equal stretch gives both widgets half the width. Adding them to the layout also makes them
// children of the new container.
QWidget* sideBySide(QWidget* first, QWidget* second, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  h->addWidget(first, 1);
  h->addWidget(second, 1);
  return w;
}

// --- regular expressions ---

class RegexToolCard : public ItToolFramedCard {
 public:
  // The runner is a child of the card and is created before the body, so it exists when its
  // finished signal is connected below.
  RegexToolCard(ItToolsRouteSession& session, QWidget* parent)
      : ItToolFramedCard(session, parent), runner_(new RegexPreviewRunner(this, session.regexLimits)) {
    setObjectName(QStringLiteral("regexToolCard"));
    auto* run = itToolButton(QStringLiteral("运行"), ItToolButtonStyle::filled);
    auto* copy = itToolButton(QStringLiteral("复制输出"), ItToolButtonStyle::outlined);
    auto* clear = itToolButton(QStringLiteral("清空"), ItToolButtonStyle::text);
    body()->addWidget(flowRow(this, {run, copy, clear}));
    std::vector<QPushButton*> chips;
    for (const RegexTool::Example& example : RegexTool::examples()) {
      auto* chip = itToolButton(example.label, ItToolButtonStyle::outlined);
      chip->setProperty("regexExample", example.label);
      // The example is captured by value, so the handler does not depend on the list it came from.
      connect(chip, &QPushButton::clicked, this, [this, example] { applyExample(example); });
      chips.push_back(chip);
    }
    body()->addWidget(flowRow(this, chips));
    body()->addWidget(errorBox());
    auto* patternRow = new QHBoxLayout();
    auto* patternLabel = new QLabel(QStringLiteral("Pattern"), this);
    QFont bold = patternLabel->font();
    bold.setBold(true);
    patternLabel->setFont(bold);
    pattern_ = new QLineEdit(this);
    pattern_->setObjectName(QStringLiteral("regexPatternField"));
    pattern_->setPlaceholderText(QStringLiteral("(?<=.{3}).(?=.*@)"));
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    pattern_->setFont(mono);
    // Ties the line edit to the session field. refresh() and clearAll() go through the field and
    // never through the widget.
    bindItToolField(session.field("regexPatternField"), pattern_);
    patternRow->addWidget(patternLabel);
    patternRow->addWidget(pattern_, 1);
    body()->addLayout(patternRow);
    auto* sample = textToolEditor(session.field("regexInputField"), QStringLiteral("输入待匹配文本"), false, this);
    output_ = textToolEditor(session.field("regexOutputField"), QString(), true, this);
    body()->addWidget(sideBySide(new SectionCard(QStringLiteral("测试文本"), sample, true, this),
                                 new SectionCard(QStringLiteral("匹配结果"), output_, true, this), this),
                      1);

    // An explicit run is the only call that asks for a history entry and a message. Refreshes
    // through the session callback or an example pass false for both.
    connect(run, &QPushButton::clicked, this, [this] { refresh(tabId_, true, true); });
    connect(copy, &QPushButton::clicked, this,
            [this] { copyOutput(session_.field("regexOutputField")->text(), kEmptyCopy, kCopied); });
    connect(clear, &QPushButton::clicked, this, [this] { clearAll(); });
    connect(runner_, &RegexPreviewRunner::finished, this,
            [this](const RegexPreviewRequest& request, const RegexTool::Preview& preview) { land(request, preview); });
    QPointer<RegexToolCard> self(this);
    // The session keeps this callback and can call it after the card is gone, which the guarded
    // pointer turns into a no-op.
    session.refreshRegexToolPreview = [self](const QString& tabId) {
      if (self) self->refresh(tabId, false, false);
    };
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry&) override {
    showError(session_.shownError(toolId_));
    output_->setPlaceholderText(session_.shownResultLabel(toolId_));
  }

 private:
  // Starts the listing of the tab's pattern and sample (an edit cancels the
  // listing still running for the tab).
  void refresh(const QString& tabId, bool recordRun, bool showMessage) {
    const ItToolTabEntry* tab = session_.workbench().tab(tabId);
    // The id comes from outside through the callback, so the tab may have been closed or may
    // belong to another tool. Fetching a regex record for it would then be wrong.
    if (!tab || tab->toolId != QLatin1String(RegexToolTabState::kToolId)) return;
    RegexPreviewRequest request;
    // The request carries its own copies of the texts, so land() knows exactly which pattern and
    // sample a result answers, whatever the fields hold by then.
    request.tabId = tabId;
    request.pattern = session_.field("regexPatternField")->text();
    request.sample = session_.field("regexInputField")->text();
    request.recordRun = recordRun;
    request.showMessage = showMessage;
    RegexToolTabState& record = session_.recordFor<RegexToolTabState>(tabId);
    // Recorded before the listing starts, so the typed texts are kept even if that listing is
    // cancelled and land() ignores it.
    record.pattern = request.pattern;
    record.input = request.sample;
    session_.schedulePersist();
    runner_->start(request);
  }

  void land(const RegexPreviewRequest& request, const RegexTool::Preview& preview) {
    // A cancelled listing has been superseded by an edit or a clear. Writing it would put an
    // outdated result over the newer state.
    if (preview.kind == RegexTool::Preview::Kind::Cancelled) return;
    if (!session_.workbench().tab(request.tabId)) return;  // closed meanwhile
    RegexToolTabState& record = session_.recordFor<RegexToolTabState>(request.tabId);
    // Written again from the request so that output, label and error are stored together with the
    // texts that produced them.
    record.pattern = request.pattern;
    record.input = request.sample;
    record.output = preview.output;
    record.resultLabel = preview.resultLabel;
    if (preview.kind == RegexTool::Preview::Kind::Failed) {
      record.error = preview.error;
    } else {
      record.error.reset();
    }
    // The history entry is optional. Its timestamp is the moment the result lands, not the moment
    // the run was started.
    if (preview.run) it_tool_session::prependRun(record.runs, preview.run->stamped(currentTimestamp()));
    // The result lands in its own tab; the fields follow only while that
    // tab is the loaded one.
    if (session_.workbench().loadedTabId == request.tabId) {
      session_.setShownError(toolId_, record.error);
      session_.setShownResultLabel(toolId_, record.resultLabel);
      ItToolTextField* out = session_.field("regexOutputField");
      // An identical listing is not written again, so the field sees no needless change.
      if (out->text() != preview.output) out->setText(preview.output);
    }
    session_.schedulePersist();
    emit session_.viewChanged();
    // A failure raises no message here; its error is stored in the record and shown by the card.
    if (request.showMessage && preview.kind == RegexTool::Preview::Kind::Listed) toast(preview.resultLabel);
  }

  void applyExample(const RegexTool::Example& example) {
    const QString tabId = tabId_;
    // The flag spans both assignments, because between them the new pattern stands beside the old
    // sample. The refresh further down starts from the complete pair.
    session_.regexFieldsLoading = true;
    session_.field("regexPatternField")->setText(example.pattern);
    session_.field("regexInputField")->setText(example.sample);
    session_.regexFieldsLoading = false;
    // Null when the current tab has no regex record, in which case there is no error to drop.
    if (RegexToolTabState* record = session_.currentRecord<RegexToolTabState>()) record->error.reset();
    refresh(tabId, false, false);
    toast(RegexTool::exampleToast(example.label));
  }

  void clearAll() {
    session_.regexFieldsLoading = true;
    for (const char* name : {"regexPatternField", "regexInputField", "regexOutputField"}) {
      session_.field(QString::fromLatin1(name))->setText(QString());
    }
    session_.regexFieldsLoading = false;
    // A listing still running would otherwise land later and fill the cleared output again.
    runner_->cancel(tabId_);
    if (RegexToolTabState* record = session_.currentRecord<RegexToolTabState>()) {
      record->pattern.clear();
      record->input.clear();
      record->output.clear();
      record->error.reset();
      // The label is stored in the record and also set as the shown one below, so the two agree
      // when the card is next drawn.
      record->resultLabel = kCleared;
    }
    session_.setShownError(toolId_, std::nullopt);
    session_.setShownResultLabel(toolId_, kCleared);
    session_.schedulePersist();
    emit session_.viewChanged();
  }

  RegexPreviewRunner* runner_;
  QLineEdit* pattern_;
  QPlainTextEdit* output_;
};

// --- cron ---

class CronToolCard : public ItToolFramedCard {
 public:
  // Builds buttons, examples and the two panels. No runner and no guarded callback are needed, as
  // nothing here outlasts a click.
  CronToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("cronToolCard"));
    auto* parse = itToolButton(QStringLiteral("解析"), ItToolButtonStyle::filled);
    auto* copy = itToolButton(QStringLiteral("复制输出"), ItToolButtonStyle::outlined);
    auto* clear = itToolButton(QStringLiteral("清空"), ItToolButtonStyle::text);
    body()->addWidget(flowRow(this, {parse, copy, clear}));
    std::vector<QPushButton*> chips;
    for (const CronTool::Example& example : CronTool::examples()) {
      auto* chip = itToolButton(example.label, ItToolButtonStyle::outlined);
      connect(chip, &QPushButton::clicked, this, [this, example] {
        session_.field("cronInputField")->setText(example.expression);
        // The check for a cron record comes before currentTabId is dereferenced. Without such a
        // record the click only fills the field.
        if (session_.currentRecord<CronToolTabState>()) run(*session_.workbench().currentTabId);
      });
      chips.push_back(chip);
    }
    body()->addWidget(flowRow(this, chips));
    body()->addWidget(errorBox());
    // The placeholder shows two notations: the first fires every 15 minutes from 9:00 to 18:45,
    // Monday to Friday, and @daily stands for midnight each day.
    auto* input = textToolEditor(session.field("cronInputField"), QStringLiteral("*/15 9-18 * * 1-5\n@daily"), false,
                                 this);
    output_ = textToolEditor(session.field("cronOutputField"), QString(), true, this);
    body()->addWidget(sideBySide(new SectionCard(QStringLiteral("Cron 表达式"), input, true, this),
                                 new SectionCard(QStringLiteral("解析结果"), output_, true, this), this),
                      1);
    connect(parse, &QPushButton::clicked, this, [this] { run(tabId_); });
    connect(copy, &QPushButton::clicked, this,
            [this] { copyOutput(session_.field("cronOutputField")->text(), kEmptyCopy, kCopied); });
    // There is no job to cancel, since run() finishes before another click can be handled. The
    // fields are emptied first, then the error and label are reset in both the record and the
    // session.
    connect(clear, &QPushButton::clicked, this, [this] {
      session_.field("cronInputField")->setText(QString());
      session_.field("cronOutputField")->setText(QString());
      if (CronToolTabState* record = session_.currentRecord<CronToolTabState>()) {
        record->error.reset();
        record->resultLabel = kCleared;
      }
      session_.setShownError(toolId_, std::nullopt);
      session_.setShownResultLabel(toolId_, kCleared);
      session_.schedulePersist();
      emit session_.viewChanged();
    });
  }

 protected:
  // Sets only the error and the output placeholder. The texts reach their editors through the
  // session fields.
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry&) override {
    showError(session_.shownError(toolId_));
    output_->setPlaceholderText(session_.shownResultLabel(toolId_));
  }

 private:
  void run(const QString& tabId) {
    const QString text = session_.field("cronInputField")->text();
    // Current time and time zone are passed in, so upcoming times are reckoned from the app's
    // clock, in microseconds, and in the system's zone.
    const TextToolOutcome outcome = CronTool::run(text, Clock::current().nowMicros(), QTimeZone::systemTimeZone());
    CronToolTabState& record = session_.recordFor<CronToolTabState>(tabId);
    // Blank input keeps the last recorded expression. Otherwise the trimmed text is stored: "
    // @daily " becomes "@daily" in the record, while the field keeps what was typed.
    if (!text.trimmed().isEmpty()) record.input = text.trimmed();
    // The helper brings the outcome into the tab and the output field; the message appears only if
    // it returns true.
    if (applyTextToolOutcome<CronToolTabState>(session_, tabId, outcome, QStringLiteral("cronOutputField"))) {
      toast(outcome.resultLabel);
    }
  }

  QPlainTextEdit* output_;
};

}  // namespace

// The card classes are local to this translation unit, so these two functions are the only way to
// create them, and callers see just the ItToolCard base.
ItToolCard* makeRegexToolCard(ItToolsRouteSession& session, QWidget* parent) {
  return new RegexToolCard(session, parent);
}
ItToolCard* makeCronToolCard(ItToolsRouteSession& session, QWidget* parent) { return new CronToolCard(session, parent); }
