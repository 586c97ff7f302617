// The JWT card: parse a token or generate one. Each of the token, header,
// payload and secret fields carries a generation number; a new number
// creates its editor afresh (no caret, selection, scroll or undo history
// carried over), as after a result replaced the text.

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QTimeZone>
#include <QVBoxLayout>

#include "features/it_tools/domain/text/jwt_tool.h"
#include "features/it_tools/presentation/text/text_tool_card_support.h"
#include "features/it_tools/presentation/text/text_tool_cards.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

// One editor slot whose widget is replaced when its generation changes.
class JwtEditorSlot : public QWidget {
 public:
  // The layout has to exist before recreate(), which adds the editor to it. The count starts at 0,
  // so the first token editor is named jwt-input-0.
  JwtEditorSlot(ItToolTextField* field, const QString& prefix, const QString& hint, QWidget* parent)
      : QWidget(parent), field_(field), prefix_(prefix), hint_(hint) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    recreate();
  }
  // Counting up comes first because recreate() builds the object name from the number: after one
  // bump jwt-header-0 is gone and jwt-header-1 stands in its place.
  void bump() {
    ++generation_;
    recreate();
  }
  // Valid only until the next bump(), so callers should fetch it anew rather than store it.
  QPlainTextEdit* editor() const { return editor_; }
  int generation() const { return generation_; }

 private:
  void recreate() {
    // Null on the call from the constructor, when there is nothing to take down yet.
    if (editor_) {
      layout_->removeWidget(editor_);
      // Hidden before it loses its parent, because a widget without a parent counts as a window of
      // its own.
      editor_->hide();
      editor_->setParent(nullptr);
      // Deletion waits for the event loop, so a bump reached from one of the old editor's own
      // signals does not destroy it in the middle of the call.
      editor_->deleteLater();
    }
    // The new editor is tied to the same field as the old one; the slot itself keeps no copy of
    // the text.
    editor_ = textToolEditor(field_, hint_, false, this);
    editor_->setObjectName(prefix_ + QString::number(generation_));
    layout_->addWidget(editor_);
  }

  ItToolTextField* field_;
  QString prefix_;
  QString hint_;
  QVBoxLayout* layout_;
  // The null start value matters: recreate() tests it during construction.
  QPlainTextEdit* editor_ = nullptr;
  int generation_ = 0;
};

// Shows one of two input panels, token or generation parameters, next to a shared output panel.
// The record holds the mode, showSession() turns it into visible panels, and run() works
// synchronously, so its result always belongs to the tab that was shown at the click.
class JwtToolCard : public ItToolFramedCard {
 public:
  JwtToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("jwtToolCard"));
    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 8);
    parseChip_ = itToolButton(QStringLiteral("解析 Token"), ItToolButtonStyle::outlined, row);
    generateChip_ = itToolButton(QStringLiteral("生成 Token"), ItToolButtonStyle::outlined, row);
    parseChip_->setCheckable(true);
    generateChip_->setCheckable(true);
    run_ = itToolButton(QStringLiteral("解析"), ItToolButtonStyle::filled, row);
    run_->setObjectName(QStringLiteral("jwtRunButton"));
    auto* copy = itToolButton(QStringLiteral("复制输出"), ItToolButtonStyle::outlined, row);
    for (QPushButton* b : {parseChip_, generateChip_, run_, copy}) flow->addWidget(b);
    body()->addWidget(row);
    body()->addWidget(errorBox());

    token_ = new JwtEditorSlot(session.field("jwtInputField"), QStringLiteral("jwt-input-"),
                               QStringLiteral("eyJhbGciOi..."), this);
    tokenSection_ = new SectionCard(QStringLiteral("Token 输入"), token_, true, this);
    auto* params = new QWidget(this);
    auto* pv = new QVBoxLayout(params);
    pv->setContentsMargins(0, 0, 0, 0);
    header_ = new JwtEditorSlot(session.field("jwtHeaderField"), QStringLiteral("jwt-header-"),
                                QStringLiteral("{\"alg\":\"HS256\",\"typ\":\"JWT\"}"), params);
    payload_ = new JwtEditorSlot(session.field("jwtPayloadField"), QStringLiteral("jwt-payload-"),
                                 QStringLiteral("{\"sub\":\"demo-user\"}"), params);
    secret_ = new JwtEditorSlot(session.field("jwtSecretField"), QStringLiteral("jwt-secret-"),
                                QStringLiteral("HS256 需要 secret"), params);
    // With its height fixed, the secret editor leaves the remaining space to header and payload,
    // which share it equally by their stretch of 1.
    secret_->setFixedHeight(92);
    pv->addWidget(new QLabel(QStringLiteral("Header JSON"), params));
    pv->addWidget(header_, 1);
    pv->addWidget(new QLabel(QStringLiteral("Payload JSON"), params));
    pv->addWidget(payload_, 1);
    pv->addWidget(new QLabel(QStringLiteral("Secret（alg=none 时可留空）"), params));
    pv->addWidget(secret_);
    paramsSection_ = new SectionCard(QStringLiteral("生成参数"), params, true, this);
    output_ = textToolEditor(session.field("jwtOutputField"), QString(), true, this);
    output_->setReadOnly(true);
    outputSection_ = new SectionCard(QStringLiteral("解析结果"), output_, true, this);
    panels_ = new QWidget(this);
    grid_ = new QGridLayout(panels_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(8);
    body()->addWidget(panels_, 1);
    // A provisional stacked layout, as no useful width is known yet. showSession() and
    // resizeEvent() arrange the panels again from the measured width.
    arrange(false);

    connect(parseChip_, &QPushButton::clicked, this, [this] { setMode(QStringLiteral("parse")); });
    connect(generateChip_, &QPushButton::clicked, this, [this] { setMode(QStringLiteral("generate")); });
    connect(run_, &QPushButton::clicked, this, [this] { run(); });
    connect(copy, &QPushButton::clicked, this, [this] {
      copyOutput(session_.field("jwtOutputField")->text(), QStringLiteral("当前没有可复制的输出。"),
                 QStringLiteral("输出结果已复制。"));
    });
    QPointer<JwtToolCard> self(this);
    // The session keeps this callback and may outlive the card, hence the guarded pointer. Both
    // arguments are ignored: each call renews all four editors.
    session.bumpJwtFieldEpochs = [self](const QString&, const QString&) {
      if (!self) return;
      for (JwtEditorSlot* slot : {self->token_, self->header_, self->payload_, self->secret_}) slot->bump();
    };
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry& tab) override {
    // Anything that does not normalise to "generate" is shown as parsing.
    const bool generate = JwtTool::normaliseMode(session_.recordFor<JwtToolTabState>(tab.id).mode) ==
                          QLatin1String("generate");
    parseChip_->setChecked(!generate);
    generateChip_->setChecked(generate);
    run_->setText(generate ? QStringLiteral("生成") : QStringLiteral("解析"));
    tokenSection_->setVisible(!generate);
    paramsSection_->setVisible(generate);
    outputSection_->titleLabel()->setText(generate ? QStringLiteral("生成结果") : QStringLiteral("解析结果"));
    output_->setPlaceholderText(session_.shownResultLabel(toolId_));
    showError(session_.shownError(toolId_));
    // Must be set before arrange(), which picks the first panel by it.
    generate_ = generate;
    // The switch depends on the width of the panel area, not of the card: 980 puts the panels side
    // by side, 979 stacks them.
    arrange(panels_->width() >= 980);
  }
  void resizeEvent(QResizeEvent* event) override {
    ItToolFramedCard::resizeEvent(event);
    arrange(panels_->width() >= 980);
  }

 private:
  // Rebuilds the grid from nothing, so it can be called repeatedly and from any earlier
  // arrangement. The first panel takes cell (0, 0); the output goes to (0, 1) when side by side
  // and to (1, 0) when stacked.
  void arrange(bool sideBySide) {
    QWidget* first = generate_ ? paramsSection_ : tokenSection_;
    for (QWidget* w : {static_cast<QWidget*>(tokenSection_), static_cast<QWidget*>(paramsSection_),
                       static_cast<QWidget*>(outputSection_)}) {
      grid_->removeWidget(w);
    }
    // Stretch factors belong to the grid and survive the removal of widgets. Without this reset,
    // column 1 could go on claiming width after a change from side by side to stacked.
    for (int i = 0; i < 2; ++i) {
      grid_->setRowStretch(i, 0);
      grid_->setColumnStretch(i, 0);
    }
    grid_->addWidget(first, 0, 0);
    grid_->addWidget(outputSection_, sideBySide ? 0 : 1, sideBySide ? 1 : 0);
    grid_->setRowStretch(0, 1);
    grid_->setColumnStretch(0, 1);
    if (sideBySide) {
      grid_->setColumnStretch(1, 1);
    } else {
      grid_->setRowStretch(1, 1);
    }
  }

  void setMode(const QString& requested) {
    // Only the exact word "generate" is kept, so the record receives one of two values.
    const QString mode = requested == QLatin1String("generate") ? requested : QStringLiteral("parse");
    JwtToolTabState& r = session_.recordFor<JwtToolTabState>(tabId_);
    if (r.mode != mode) {
      r.mode = mode;
      r.error.reset();
      session_.setShownError(toolId_, std::nullopt);
      session_.schedulePersist();
    }
    // Also emitted without a change of mode, because the click has already toggled the chip and
    // showSession() must set both again.
    emit session_.viewChanged();
  }

  void run() {
    const QString tabId = tabId_;
    JwtToolTabState& r = session_.recordFor<JwtToolTabState>(tabId);
    const QString header = session_.field("jwtHeaderField")->text();
    const QString payload = session_.field("jwtPayloadField")->text();
    const QString secret = session_.field("jwtSecretField")->text();
    const JwtTool::Outcome outcome = JwtTool::run(r.mode, session_.field("jwtInputField")->text(), header, payload,
                                                  secret, QTimeZone::systemTimeZone());
    // On success the record takes the texts the tool returned, which may differ from the typed
    // ones. The secret is taken from the field as read above.
    if (outcome.succeeded) {
      r.mode = outcome.mode;
      r.input = outcome.input;
      r.header = outcome.header;
      r.payload = outcome.payload;
      r.secret = secret;
      // Editors are replaced before the fields receive their new texts below, so the result
      // arrives in editors without an old caret or undo history. The token editor is replaced only
      // on request, and the secret editor stays.
      header_->bump();
      payload_->bump();
      if (outcome.recreateTokenField) {
        token_->bump();
        session_.field("jwtInputField")->setText(outcome.input);
      }
      session_.field("jwtHeaderField")->setText(outcome.header);
      session_.field("jwtPayloadField")->setText(outcome.payload);
    } else if (!outcome.resultLabel.isEmpty() && outcome.resultLabel != it_tool_session::idleLabel()) {
      r.header = header;
      r.payload = payload;
      r.secret = secret;
    }
    if (applyTextToolOutcome<JwtToolTabState>(session_, tabId, outcome, QStringLiteral("jwtOutputField"))) {
      toast(outcome.resultLabel);
    }
  }

  QPushButton* parseChip_;
  QPushButton* generateChip_;
  QPushButton* run_;
  // Slots are held instead of editors, since a bump replaces the editor while the slot keeps its
  // place in the layout.
  JwtEditorSlot* token_;
  JwtEditorSlot* header_;
  JwtEditorSlot* payload_;
  JwtEditorSlot* secret_;
  SectionCard* tokenSection_;
  SectionCard* paramsSection_;
  SectionCard* outputSection_;
  QPlainTextEdit* output_;
  QWidget* panels_;
  QGridLayout* grid_;
  // Copy of the last shown mode for resizeEvent(), which is given no tab to read it from.
  bool generate_ = false;
};

}  // namespace

ItToolCard* makeJwtToolCard(ItToolsRouteSession& session, QWidget* parent) { return new JwtToolCard(session, parent); }
