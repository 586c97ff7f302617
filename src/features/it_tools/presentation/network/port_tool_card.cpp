// The port probe card: TCP connect or one UDP datagram to a host and port,
// with the report of the last run of the tab.

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/time/date_time_format.h"
#include "features/it_tools/domain/generators/generator_tools.h"
#include "features/it_tools/infrastructure/network/network_tool_runs.h"
#include "features/it_tools/presentation/it_tool_async_run.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "features/it_tools/presentation/network/network_card_support.h"
#include "features/it_tools/presentation/network/network_tool_cards.h"
#include "features/it_tools/presentation/text/text_tool_card_support.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_elements.h"

namespace {

// Probes a port over TCP or UDP for the shown tab and keeps the report with that tab. The protocol
// lives in the tab's record and is chosen with two chips, while host and port are read from shared
// fields on a click. `run` stores the request and a running label through its first callback, and
// the second passes the outcome to `landPortRun`, which finds the record again by tab id.
// `showSession` redraws chips, button, error and placeholder from the record and the session.
const QString kToolId = QString::fromLatin1(PortToolTabState::kToolId);
const QString kOutputField = QStringLiteral("portOutputField");

using Landing = ItToolAsyncRun::Landing;
using namespace network_cards;

// The protocol, host and port as the run uses them.
void storeRequest(PortToolTabState& record, const NetworkToolOutcome& outcome) {
  // Called for a success and for an ordinary failure, but not for an `atOnce` landing, where the
  // record keeps the request it has.
  record.protocol = outcome.storedValue(QStringLiteral("protocol"));
  record.host = outcome.storedValue(QStringLiteral("host"));
  record.port = outcome.storedValue(QStringLiteral("port"));
}

// `atOnce` has to be tested before `succeeded`: a rejected port would otherwise reach the last
// branch, which overwrites the stored request and the shown label.
void landPortRun(ItToolsRouteSession& session, const NetworkToolOutcome& outcome, const Landing& landing) {
  PortToolTabState& record = session.recordFor<PortToolTabState>(landing.tabId);
  if (landing.atOnce) {
    // A port that is no port: nothing was sent; the request fields, the runs
    // and the shown label stay.
    record.error = outcome.error;
    // The record gets the new label while the unset argument below leaves the shown one alone.
    record.resultLabel = outcome.resultLabel;
    record.output.clear();
    setLoadedField(session, landing, kOutputField, QString());
    setLoadedCopies(session, landing, kToolId, record.error, std::nullopt);
  } else if (outcome.succeeded) {
    storeRequest(record, outcome);
    record.output = outcome.output;
    record.error.reset();
    record.resultLabel = outcome.resultLabel;
    if (outcome.run) it_tool_session::prependRun(record.runs, outcome.run->stamped(currentTimestamp()));
    // The record is filled before the field is set. The field's listener then writes the same text
    // into the same record, so the two agree.
    setLoadedField(session, landing, kOutputField, record.output);
    setLoadedCopies(session, landing, kToolId, std::nullopt, record.resultLabel);
  } else {
    storeRequest(record, outcome);
    record.output.clear();
    record.error = outcome.error;
    record.resultLabel = outcome.resultLabel;
    setLoadedField(session, landing, kOutputField, QString());
    // The label is passed on because the shown one still reads `查询中` from the start of the run.
    setLoadedCopies(session, landing, kToolId, record.error, record.resultLabel);
  }
  session.schedulePersist();
  if (outcome.succeeded && outcome.toast) toastIfLoadedAndShown(session, landing, kToolId, outcome.resultLabel);
}

class PortToolCard : public ItToolFramedCard {
 public:
  PortToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("portToolCard"));
    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 10);
    // The chips belong to no exclusive group. That exactly one is checked comes from
    // `showSession`, which sets both from the record.
    tcp_ = protocolChip(QStringLiteral("TCP"), QStringLiteral("tcp"), row);
    udp_ = protocolChip(QStringLiteral("UDP"), QStringLiteral("udp"), row);
    flow->addWidget(besideLabelledLines(tcp_, row));
    flow->addWidget(besideLabelledLines(udp_, row));
    flow->addWidget(labelledLine(session.field(QStringLiteral("portHostField")), QStringLiteral("Host（默认本机）"),
                                 QStringLiteral("127.0.0.1"), 240, row));
    flow->addWidget(labelledLine(session.field(QStringLiteral("portNumberField")), QStringLiteral("Port"),
                                 QStringLiteral("3000"), 120, row));
    run_ = itToolButton(QStringLiteral("查询"), ItToolButtonStyle::filled, row);
    run_->setObjectName(QStringLiteral("portRunButton"));
    flow->addWidget(besideLabelledLines(run_, row));
    body()->addWidget(row);
    auto* hint = mutedLabel(
        QStringLiteral("Host 为空时默认使用 127.0.0.1。UDP 为尽力探测模式，未收到响应不等于端口关闭。"), this);
    hint->setWordWrap(true);
    body()->addWidget(hint);
    body()->addWidget(errorBox());
    output_ = textToolEditor(session.field(kOutputField), QString(), true, this);
    body()->addWidget(new SectionCard(QStringLiteral("结果"), output_, true, this), 1);
    connect(run_, &QPushButton::clicked, this, [this] { run(); });
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry& tab) override {
    const PortToolTabState& record = session_.recordFor<PortToolTabState>(tab.id);
    // Anything but `udp` counts as TCP, including an empty or unknown stored value. `setProtocol`
    // and `run` use the same rule, so the checked chip matches the protocol that is sent.
    const bool udp = record.protocol == QLatin1String("udp");
    tcp_->setChecked(!udp);
    udp_->setChecked(udp);
    showRunButton(run_, ItToolAsyncRun::of(session_, kToolId).busy(), QStringLiteral("查询"), QStringLiteral("查询中"));
    showError(session_.shownError(kToolId));
    output_->setPlaceholderText(session_.shownResultLabel(kToolId));
  }

 private:
  QPushButton* protocolChip(const QString& text, const QString& protocol, QWidget* parent) {
    QPushButton* chip = itToolButton(text, ItToolButtonStyle::outlined, parent);
    // A checkable button flips its own state on each click, before `clicked` reaches
    // `setProtocol`; the record and not the chip decides what is shown afterwards.
    chip->setCheckable(true);
    chip->setObjectName(QStringLiteral("portProtocol") + text);
    connect(chip, &QPushButton::clicked, this, [this, protocol] { setProtocol(protocol); });
    return chip;
  }

  void setProtocol(const QString& requested) {
    const QString protocol = requested == QLatin1String("udp") ? QStringLiteral("udp") : QStringLiteral("tcp");
    PortToolTabState& record = session_.recordFor<PortToolTabState>(tabId_);
    // A click on the chip that is already checked unchecks it although the protocol stays the
    // same. So only the save is skipped for an equal value, and the signal after this block is
    // emitted in both cases.
    if (record.protocol != protocol) {
      record.protocol = protocol;
      session_.schedulePersist();
    }
    emit session_.viewChanged();  // the chips show the protocol again
  }

  void run() {
    const QString tabId = tabId_;
    ItToolAsyncRun& slot = ItToolAsyncRun::of(session_, kToolId);
    if (slot.busy()) return;
    const PortToolTabState& record = session_.recordFor<PortToolTabState>(tabId);
    // Copied out as a value, because the start callback stores it later and looks the record up
    // again by tab id instead of holding this reference.
    const QString protocol = record.protocol == QLatin1String("udp") ? QStringLiteral("udp") : QStringLiteral("tcp");
    const QString hostText = session_.field(QStringLiteral("portHostField"))->text().trimmed();
    const QString portText = session_.field(QStringLiteral("portNumberField"))->text().trimmed();
    ItToolsRouteSession* session = &session_;
    // The probe gets the host and port as trimmed text, with no check made here; a port it rejects
    // comes back as an `atOnce` landing. The start callback captures the same values, so the
    // record describes the request that was sent and not a later edit.
    slot.start(
        tabId, network_tool_runs::probePort(hostText, portText, protocol, session_.networkLimits),
        QStringLiteral("查询失败"),
        [session, tabId, protocol, hostText, portText] {
          PortToolTabState& r = session->recordFor<PortToolTabState>(tabId);
          r.protocol = protocol;
          // The default goes into the record for an empty host; this callback does not write the
          // host field.
          r.host = hostText.isEmpty() ? QStringLiteral("127.0.0.1") : hostText;
          // A port that parses is stored as a plain decimal number, and other text, such as
          // `http`, stays as typed. There is no range check at this point: `70000` is stored as
          // `70000`.
          const std::optional<std::int64_t> port = generator_fields::parseInteger(portText);
          r.port = port ? QString::number(*port) : portText;
          r.output.clear();
          r.error.reset();
          r.resultLabel = QStringLiteral("查询中");
          // Emptying the output lets the placeholder show through, which carries the running label
          // until the report lands.
          session->field(kOutputField)->setText(QString());
          session->setShownError(kToolId, std::nullopt);
          session->setShownResultLabel(kToolId, r.resultLabel);
          session->schedulePersist();
        },
        [session](const NetworkToolOutcome& outcome, const Landing& landing) {
          landPortRun(*session, outcome, landing);
        });
  }

  QPushButton* tcp_;
  QPushButton* udp_;
  QPushButton* run_;
  QPlainTextEdit* output_;
};

}  // namespace

ItToolCard* makePortToolCard(ItToolsRouteSession& session, QWidget* parent) { return new PortToolCard(session, parent); }
