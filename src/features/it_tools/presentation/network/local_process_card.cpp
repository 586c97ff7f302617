// The local process inspection card: processes found by pid or by a
// fragment of their name, path or command line, with their sockets and a
// masked command line. The query runs on a worker and is stopped after its
// time limit.

#include <QHBoxLayout>
#include <QPlainTextEdit>

#include "core/time/date_time_format.h"
#include "features/it_tools/infrastructure/process/local_process_query.h"
#include "features/it_tools/presentation/it_tool_async_run.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "features/it_tools/presentation/network/network_card_support.h"
#include "features/it_tools/presentation/network/network_tool_cards.h"
#include "features/it_tools/presentation/text/text_tool_card_support.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_elements.h"

namespace {

// Runs a process query for the shown tab and puts the report into the tab that asked. `run` passes
// two callbacks to the slot: the first puts the tab into its running state, the second hands the
// outcome to `landProcessRun`. Starting a run empties the previous report, and each way a run can
// land either replaces the output or clears it, so an old report does not stand beside a new
// query. Record, shared field and card copies are updated together, the last two only for a loaded
// tab once the run lands.
const QString kToolId = QString::fromLatin1(LocalPortToolTabState::kToolId);
const QString kQueryField = QStringLiteral("localPortQueryField");
const QString kOutputField = QStringLiteral("localPortOutputField");

using Landing = ItToolAsyncRun::Landing;
using namespace network_cards;

// Handles three outcomes in a fixed order: landed at once, succeeded, failed. `atOnce` is tested
// first, because such a landing also carries an error and would otherwise be treated as a failed
// run and change the shown label.
void landProcessRun(ItToolsRouteSession& session, const NetworkToolOutcome& outcome, const Landing& landing) {
  LocalPortToolTabState& record = session.recordFor<LocalPortToolTabState>(landing.tabId);
  if (landing.atOnce) {
    // A blank query: nothing ran; the runs and the shown label stay.
    record.output.clear();
    record.error = outcome.error;
    record.resultLabel = outcome.resultLabel;
    setLoadedField(session, landing, kOutputField, QString());
    setLoadedCopies(session, landing, kToolId, record.error, std::nullopt);
  } else if (outcome.succeeded) {
    // The query is stored in the form the outcome reports, which replaces the one stored when the
    // run began.
    record.query = outcome.storedValue(QStringLiteral("query"));
    record.output = outcome.output;
    record.error.reset();
    record.resultLabel = outcome.resultLabel;
    if (outcome.run) it_tool_session::prependRun(record.runs, outcome.run->stamped(currentTimestamp()));
    setLoadedField(session, landing, kOutputField, record.output);
    setLoadedCopies(session, landing, kToolId, std::nullopt, record.resultLabel);
  } else {
    // A failure may come without a query. An empty value must not wipe the record, which then
    // keeps the query written by the start callback in `run`.
    if (const QString query = outcome.storedValue(QStringLiteral("query")); !query.isEmpty()) record.query = query;
    record.output.clear();
    record.error = outcome.error;
    record.resultLabel = outcome.resultLabel;
    setLoadedField(session, landing, kOutputField, QString());
    // Here the label is passed on, because the start callback has set the shown one to `分析中`, and
    // it would stay there after the failure.
    setLoadedCopies(session, landing, kToolId, record.error, record.resultLabel);
  }
  session.schedulePersist();
  // A toast needs success as well as the outcome's own `toast` flag, so failures appear only in
  // the error box and the label.
  if (outcome.succeeded && outcome.toast) toastIfLoadedAndShown(session, landing, kToolId, outcome.resultLabel);
}

class LocalProcessToolCard : public ItToolFramedCard {
 public:
  LocalProcessToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("localProcessToolCard"));
    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 10);
    flow->addWidget(labelledLine(session.field(kQueryField), QStringLiteral("PID / 进程名 / 应用名"),
                                 QStringLiteral("1380 / Code / node / kavren"), 260, row));
    run_ = itToolButton(QStringLiteral("分析"), ItToolButtonStyle::filled, row);
    run_->setObjectName(QStringLiteral("localProcessRunButton"));
    // The box adds an empty caption above the button, which brings it level with the query's edit
    // instead of its caption.
    flow->addWidget(besideLabelledLines(run_, row));
    body()->addWidget(row);
    auto* hint = mutedLabel(QStringLiteral("支持按 PID、进程名或应用名模糊匹配；命令行展示会默认做敏感参数脱敏。"), this);
    hint->setWordWrap(true);
    body()->addWidget(hint);
    body()->addWidget(errorBox());
    output_ = textToolEditor(session.field(kOutputField), QString(), true, this);
    body()->addWidget(new SectionCard(QStringLiteral("分析结果"), output_, true, this), 1);
    connect(run_, &QPushButton::clicked, this, [this] { run(); });
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry& tab) override {
    session_.recordFor<LocalPortToolTabState>(tab.id);
    showRunButton(run_, ItToolAsyncRun::of(session_, kToolId).busy(), QStringLiteral("分析"), QStringLiteral("分析中"));
    showError(session_.shownError(kToolId));
    // The output is empty during a run, so the placeholder is what shows `分析中` in the result area.
    output_->setPlaceholderText(session_.shownResultLabel(kToolId));
  }

 private:
  void run() {
    const QString tabId = tabId_;
    ItToolAsyncRun& slot = ItToolAsyncRun::of(session_, kToolId);
    if (slot.busy()) return;
    session_.recordFor<LocalPortToolTabState>(tabId);
    // Trimmed once and then captured by value, so the query that runs and the query stored in the
    // record are the same text, whatever is typed afterwards.
    const QString query = session_.field(kQueryField)->text().trimmed();
    ItToolsRouteSession* session = &session_;
    // The first callback sets the shared field and the card copies without a loaded check, unlike
    // the landing. That is right only while the starting tab is still the loaded one, so it must
    // not be put off until after a tab switch.
    slot.start(
        tabId, local_process_query::run(query, session_.processLimits), QStringLiteral("分析失败"),
        [session, tabId, query] {
          LocalPortToolTabState& r = session->recordFor<LocalPortToolTabState>(tabId);
          r.query = query;
          r.output.clear();
          r.error.reset();
          // Goes into the record first and from there to the shown copy, so both carry the same
          // running label.
          r.resultLabel = QStringLiteral("分析中");
          session->field(kOutputField)->setText(QString());
          session->setShownError(kToolId, std::nullopt);
          session->setShownResultLabel(kToolId, r.resultLabel);
          session->schedulePersist();
        },
        [session](const NetworkToolOutcome& outcome, const Landing& landing) {
          landProcessRun(*session, outcome, landing);
        });
  }

  QPushButton* run_;
  QPlainTextEdit* output_;
};

}  // namespace

ItToolCard* makeLocalProcessToolCard(ItToolsRouteSession& session, QWidget* parent) {
  return new LocalProcessToolCard(session, parent);
}
