// The DNS lookup card: every address the system resolver gives for a host,
// with its family. The previous list stays on screen during a lookup and
// after a failed one.

#include <QHBoxLayout>
#include <QPlainTextEdit>

#include "core/time/date_time_format.h"
#include "features/it_tools/infrastructure/network/network_tool_runs.h"
#include "features/it_tools/presentation/it_tool_async_run.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "features/it_tools/presentation/network/network_card_support.h"
#include "features/it_tools/presentation/network/network_tool_cards.h"
#include "features/it_tools/presentation/text/text_tool_card_support.h"
#include "shell/api/shell_elements.h"

namespace {

// Looks up a host for the shown tab and writes the answer into the record of the tab that asked. A
// click reads the host field, starts a run in the tool's `ItToolAsyncRun` slot, and the landing
// callback hands the outcome to `landDnsRun`. That function updates the tab's record first, then
// the shared field and card copies, which change only while that tab is loaded. `showSession`
// draws the button, the error box and the placeholder from the session, so the card holds no
// result of its own.
const QString kToolId = QString::fromLatin1(DnsToolTabState::kToolId);
const QString kOutputField = QStringLiteral("dnsOutputField");

using Landing = ItToolAsyncRun::Landing;
using namespace network_cards;

// The record is found by `landing.tabId` and not by the shown tab, because the user may have
// switched tabs while the lookup ran.
void landDnsRun(ItToolsRouteSession& session, const NetworkToolOutcome& outcome, const Landing& landing) {
  DnsToolTabState& record = session.recordFor<DnsToolTabState>(landing.tabId);
  if (outcome.succeeded) {
    record.host = outcome.storedValue(QStringLiteral("host"));
    record.output = outcome.output;
    record.error.reset();
    record.resultLabel = outcome.resultLabel;
    // The time is taken when the answer lands, not when the button was clicked.
    if (outcome.run) it_tool_session::prependRun(record.runs, outcome.run->stamped(currentTimestamp()));
    setLoadedField(session, landing, kOutputField, record.output);
    setLoadedCopies(session, landing, kToolId, std::nullopt, record.resultLabel);
  } else {
    // The host and the list stay, and so does the shown label.
    record.error = outcome.error;
    // Only the record takes the failure label. The unset last argument below keeps the shown one,
    // so the two can differ after a failed lookup.
    record.resultLabel = outcome.resultLabel;
    setLoadedCopies(session, landing, kToolId, record.error, std::nullopt);
  }
  // Outside any loaded check, since the record has changed even when its tab is not loaded.
  session.schedulePersist();
  if (outcome.succeeded && outcome.toast) toastIfLoadedAndShown(session, landing, kToolId, outcome.resultLabel);
}

class DnsToolCard : public ItToolFramedCard {
 public:
  DnsToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("dnsToolCard"));
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(labelledLine(session.field(QStringLiteral("dnsHostField")), QStringLiteral("Host"),
                              QStringLiteral("example.com"), 0, row),
                 1);
    run_ = itToolButton(QStringLiteral("查询"), ItToolButtonStyle::filled, row);
    run_->setObjectName(QStringLiteral("dnsRunButton"));
    h->addWidget(run_, 0, Qt::AlignBottom);
    body()->addWidget(row);
    body()->addWidget(errorBox());
    output_ = textToolEditor(session.field(kOutputField), QString(), true, this);
    body()->addWidget(new SectionCard(QStringLiteral("结果"), output_, true, this), 1);
    connect(run_, &QPushButton::clicked, this, [this] { run(); });
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry& tab) override {
    session_.recordFor<DnsToolTabState>(tab.id);
    showRunButton(run_, ItToolAsyncRun::of(session_, kToolId).busy(), QStringLiteral("查询"), QStringLiteral("查询中"));
    showError(session_.shownError(kToolId));
    // A placeholder is visible only while the editor is empty, so the label gives way to the list
    // as soon as there is one.
    output_->setPlaceholderText(session_.shownResultLabel(kToolId));
  }

 private:
  void run() {
    const QString tabId = tabId_;
    ItToolAsyncRun& slot = ItToolAsyncRun::of(session_, kToolId);
    // The button is disabled only when `showSession` next draws it, so the click itself has to
    // check the slot as well.
    if (slot.busy()) return;
    session_.recordFor<DnsToolTabState>(tabId);
    const QString host = session_.field(QStringLiteral("dnsHostField"))->text().trimmed();
    // The callbacks capture the session and not `this`, so a late answer does not reach into the
    // card. The session has to outlive the run.
    ItToolsRouteSession* session = &session_;
    slot.start(
        tabId, network_tool_runs::lookupDns(host, session_.networkLimits), QStringLiteral("查询失败"),
        // The session and the shown list are left alone until the answer.
        [session] { session->setShownError(kToolId, std::nullopt); },
        [session](const NetworkToolOutcome& outcome, const Landing& landing) {
          landDnsRun(*session, outcome, landing);
        });
  }

  QPushButton* run_;
  QPlainTextEdit* output_;
};

}  // namespace

ItToolCard* makeDnsToolCard(ItToolsRouteSession& session, QWidget* parent) { return new DnsToolCard(session, parent); }
