// The HTTP client card: method, URL, header lines and body; the response
// with sensitive header values hidden and JSON bodies pretty-printed. The
// values of sensitive request headers stay in memory (the runtime file
// keeps the header names only).

#include <QComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/time/date_time_format.h"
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

// Composes a request from the shown tab, sends it and stores the response with the tab that sent
// it. The method lives in the tab's record and changes through the selector, while URL, header
// lines and body are read from the shared session fields when a send starts. `run` gives the
// landing callback a copy of the request, and `landHttpRun` compares it with the record before it
// touches the URL. Filling the example and clearing start no run: they change the record at once,
// and `showFields` pushes it to the fields and card copies.
const QString kToolId = QString::fromLatin1(HttpToolTabState::kToolId);
const QString kUrlField = QStringLiteral("httpUrlField");
const QString kHeadersField = QStringLiteral("httpHeadersField");
const QString kBodyField = QStringLiteral("httpBodyField");
const QString kResponseField = QStringLiteral("httpResponseField");

// The selector is filled from this list in the same order, so a position here is also the entry's
// index there; `showMethod` relies on that.
const QStringList& methods() {
  static const QStringList list{"GET", "POST", "PUT", "PATCH", "DELETE"};
  return list;
}

using Landing = ItToolAsyncRun::Landing;
using namespace network_cards;

void landHttpRun(ItToolsRouteSession& session, const network_tool_runs::HttpToolRequest& request,
                 const NetworkToolOutcome& outcome, const Landing& landing) {
  HttpToolTabState& record = session.recordFor<HttpToolTabState>(landing.tabId);
  if (!outcome.succeeded) {
    // The request fields, the response and the shown label stay.
    record.error = outcome.error;
    // The failure label goes to the record alone; the older response keeps the label it is shown
    // with.
    record.resultLabel = outcome.resultLabel;
    setLoadedCopies(session, landing, kToolId, record.error, std::nullopt);
    session.schedulePersist();
    return;
  }
  // Method, header lines and body are the tab's own: what its fields hold
  // now (typing reaches the record at once). The URL is stored trimmed as
  // it was sent, unless it was edited meanwhile.
  const QString sentUrl = request.url.trimmed();
  // If the record holds `host/a ` with a trailing space, the sent form is `host/a`: the first test
  // passes, the second finds a difference, and the trimmed text is stored. If it was edited to
  // `host/b` meanwhile, the first test fails and the edit stays. When both texts are equal
  // already, the field is not set, so its caret does not jump to the start.
  if (record.url.trimmed() == sentUrl && record.url != sentUrl) {
    record.url = sentUrl;
    setLoadedField(session, landing, kUrlField, sentUrl);
  }
  record.response = outcome.output;
  record.error.reset();
  record.resultLabel = outcome.resultLabel;
  // Only a successful landing gets this far, so a failed request adds nothing to the tab's runs.
  if (outcome.run) it_tool_session::prependRun(record.runs, outcome.run->stamped(currentTimestamp()));
  setLoadedField(session, landing, kResponseField, record.response);
  setLoadedCopies(session, landing, kToolId, std::nullopt, record.resultLabel);
  session.schedulePersist();
}

class HttpToolCard : public ItToolFramedCard {
 public:
  HttpToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("httpToolCard"));
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    method_ = new QComboBox(row);
    method_->setObjectName(QStringLiteral("httpMethodSelector"));
    method_->setFixedWidth(120);
    method_->addItems(methods());
    h->addWidget(method_, 0, Qt::AlignBottom);
    h->addWidget(labelledLine(session.field(kUrlField), QStringLiteral("URL"),
                              QStringLiteral("https://api.example.com/v1/items"), 0, row),
                 1);
    send_ = itToolButton(QStringLiteral("发送"), ItToolButtonStyle::filled, row);
    send_->setObjectName(QStringLiteral("httpSendButton"));
    h->addWidget(send_, 0, Qt::AlignBottom);
    body()->addWidget(row);

    auto* actions = new QWidget(this);
    auto* flow = new FlowLayout(actions, 8);
    auto* fill = itToolButton(QStringLiteral("使用示例"), ItToolButtonStyle::outlined, actions);
    auto* clear = itToolButton(QStringLiteral("清空"), ItToolButtonStyle::text, actions);
    flow->addWidget(fill);
    flow->addWidget(clear);
    body()->addWidget(actions);
    auto* hint = mutedLabel(QStringLiteral("默认超时 8 秒，响应头里的敏感字段会自动隐藏。"), this);
    hint->setWordWrap(true);
    body()->addWidget(hint);
    body()->addWidget(errorBox());

    // These two editors need no member: their text is read and set through the session fields. The
    // response editor is kept because `showSession` changes its placeholder.
    auto* headers = textToolEditor(session.field(kHeadersField), QStringLiteral("Header-Name: value"), false, this);
    auto* requestBody = textToolEditor(session.field(kBodyField), QStringLiteral("{\"hello\":\"world\"}"), false, this);
    response_ = textToolEditor(session.field(kResponseField), QString(), true, this);
    body()->addWidget(new TextToolPanels(new SectionCard(QStringLiteral("Headers"), headers, true, this),
                                         new SectionCard(QStringLiteral("Body"), requestBody, true, this), 0, this),
                      1);
    body()->addWidget(new SectionCard(QStringLiteral("响应"), response_, true, this), 1);

    // `activated` fires only on a choice by the user. With `currentIndexChanged`, the
    // `setCurrentIndex` call in `showMethod` would come back here as if the user had picked a
    // method.
    connect(method_, &QComboBox::activated, this, [this](int index) { setMethod(method_->itemText(index)); });
    connect(send_, &QPushButton::clicked, this, [this] { run(); });
    connect(fill, &QPushButton::clicked, this, [this] {
      fillFromTemplate();
      toast(QStringLiteral("已填入示例请求。"));
    });
    connect(clear, &QPushButton::clicked, this, [this] {
      clearSession();
      toast(QStringLiteral("已清空 HTTP 工作台。"));
    });
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem& tool, const ItToolTabEntry& tab) override {
    // Kept for `fillFromTemplate`, which runs on a later click and is not given the tool.
    template_ = tool.templateText;
    const HttpToolTabState& record = session_.recordFor<HttpToolTabState>(tab.id);
    showMethod(record.method);
    showRunButton(send_, ItToolAsyncRun::of(session_, kToolId).busy(), QStringLiteral("发送"),
                  QStringLiteral("请求中"));
    showError(session_.shownError(kToolId));
    response_->setPlaceholderText(session_.shownResultLabel(kToolId));
  }

 private:
  // Looked up on each call and not cached, so it follows `tabId_` when the card shows another tab.
  HttpToolTabState& record() { return session_.recordFor<HttpToolTabState>(tabId_); }
  void setField(const QString& name, const QString& text) { session_.field(name)->setText(text); }

  // A stored method outside the five is shown as a sixth entry, so what the
  // next send uses is what the selector shows.
  void showMethod(const QString& method) {
    while (method_->count() > methods().size()) method_->removeItem(method_->count() - 1);
    // The comparison is case-sensitive, so a stored `get` does not match `GET` and counts as a
    // method outside the list. The extra entry of an earlier call is already gone here, which
    // keeps the selector at six entries or fewer.
    int index = methods().indexOf(method);
    if (index < 0) {
      // For a stored `HEAD` the count goes from 5 to 6 and the index becomes 5, the last entry.
      method_->addItem(method);
      index = method_->count() - 1;
    }
    method_->setCurrentIndex(index);
  }

  void setMethod(const QString& method) {
    HttpToolTabState& r = record();
    if (r.method != method) {
      r.method = method;
      session_.schedulePersist();
    }
    // Emitted even when the same method was picked again; only the save depends on a change.
    emit session_.viewChanged();
  }

  void run() {
    const QString tabId = tabId_;
    ItToolAsyncRun& slot = ItToolAsyncRun::of(session_, kToolId);
    if (slot.busy()) return;
    // A snapshot of the request at the time of the click. The method comes from the record and the
    // texts from the shared fields. The URL is taken untrimmed, and `landHttpRun` trims it itself
    // before comparing.
    network_tool_runs::HttpToolRequest request;
    request.method = record().method;
    request.url = session_.field(kUrlField)->text();
    request.headers = session_.field(kHeadersField)->text();
    request.body = session_.field(kBodyField)->text();
    ItToolsRouteSession* session = &session_;
    // The landing callback captures `request` by value, so typing during the run does not alter
    // the URL it compares against. Both callbacks work through the session pointer and do not need
    // the card.
    slot.start(
        tabId, network_tool_runs::sendHttp(request, session_.networkLimits), QStringLiteral("请求失败"),
        // The session and the shown response stay until the answer.
        [session] { session->setShownError(kToolId, std::nullopt); },
        [session, request](const NetworkToolOutcome& outcome, const Landing& landing) {
          landHttpRun(*session, request, outcome, landing);
        });
  }

  void fillFromTemplate() {
    HttpToolTabState& r = record();
    // Parsed before the record changes, because the current method is an input to the parser.
    // Afterwards all four request parts are replaced, even those the user had typed.
    const network_tool_text::HttpTemplateFill fill = network_tool_text::parseHttpTemplate(template_, r.method);
    r.method = fill.method;
    r.url = fill.url;
    r.headers = fill.headers;
    r.body = fill.body;
    // The old response and error belong to the request being replaced, so they go with it.
    r.response.clear();
    r.error.reset();
    r.resultLabel = QStringLiteral("已填入示例");
    showFields(r);
  }

  void clearSession() {
    HttpToolTabState& r = record();
    // The method returns to the first entry of `methods()` instead of being emptied, as an empty
    // one would show up in the selector as an extra blank entry.
    r.method = QStringLiteral("GET");
    r.url.clear();
    r.headers.clear();
    r.body.clear();
    r.response.clear();
    r.error.reset();
    r.resultLabel = QStringLiteral("已清空");
    showFields(r);
  }

  // The fields, the copies and the file follow a fill or a clear of the
  // shown tab (the record's runs stay).
  void showFields(const HttpToolTabState& r) {
    // `r` refers to the live record, and the field listeners write into that record while the
    // fields are being set. The copy keeps the values still to be pushed unchanged until all four
    // are out.
    const HttpToolTabState copy = r;
    setField(kUrlField, copy.url);
    setField(kHeadersField, copy.headers);
    setField(kBodyField, copy.body);
    setField(kResponseField, copy.response);
    // The shown copies are set directly, with no loaded check as in a landing, because the fill
    // and clear buttons act on the tab the card shows.
    session_.setShownError(kToolId, std::nullopt);
    session_.setShownResultLabel(kToolId, copy.resultLabel);
    session_.schedulePersist();
    emit session_.viewChanged();
  }

  QComboBox* method_;
  QPushButton* send_;
  QPlainTextEdit* response_;
  QString template_;
};

}  // namespace

ItToolCard* makeHttpToolCard(ItToolsRouteSession& session, QWidget* parent) { return new HttpToolCard(session, parent); }
