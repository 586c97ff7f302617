// The digest and bcrypt card. bcrypt runs on a worker (its button is
// disabled meanwhile); its result lands in the tab it was started for.

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/threads/ui_thread.h"
#include "features/it_tools/domain/text/hash_tool.h"
#include "features/it_tools/infrastructure/hash_tool_bcrypt.h"
#include "features/it_tools/presentation/text/text_tool_card_support.h"
#include "features/it_tools/presentation/text/text_tool_cards.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

// Keeps a hash tab's choices in its HashToolTabState and its texts in the session's fields, so the
// widgets only mirror them. Chip clicks change the record and emit viewChanged; showSession() sets
// chips, labels and visibility from that record. run() packs record and fields into one request,
// computes MD5/SHA digests directly and sends bcrypt to a worker, and both routes finish in
// land(). As a bcrypt result may arrive after a tab switch, land() works by the tab id captured at
// the start, and busyTabs_ stops a second start for the same tab.
const QStringList& hashModes() {
  static const QStringList modes{"md5", "sha1", "sha256", "sha512", "bcrypt-hash", "bcrypt-verify"};
  return modes;
}

class HashToolCard : public ItToolFramedCard {
 public:
  HashToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("hashToolCard"));
    auto* modes = new QWidget(this);
    auto* modeFlow = new FlowLayout(modes, 8);
    for (const QString& mode : hashModes()) {
      auto* chip = itToolButton(HashTool::modeLabel(mode), ItToolButtonStyle::outlined, modes);
      chip->setCheckable(true);
      // showSession() compares this property with record.mode to decide which chip is checked, so
      // it must hold the raw mode name, not the translated label.
      chip->setProperty("hashMode", mode);
      connect(chip, &QPushButton::clicked, this, [this, mode] { setMode(mode); });
      modeFlow->addWidget(chip);
      modeChips_.push_back(chip);
    }
    body()->addWidget(modes);
    costRow_ = new QWidget(this);
    auto* costLayout = new QHBoxLayout(costRow_);
    costLayout->setContentsMargins(0, 0, 0, 0);
    costLayout->addWidget(new QLabel(QStringLiteral("成本因子"), costRow_));
    // The cost is an exponent: bcrypt does 2^cost rounds, so 8 means 256 and 12 means 4096,
    // sixteen times the work.
    for (int cost : {8, 10, 12}) {
      auto* chip = itToolButton(QString::number(cost), ItToolButtonStyle::outlined, costRow_);
      chip->setCheckable(true);
      connect(chip, &QPushButton::clicked, this, [this, cost] { setCost(cost); });
      costLayout->addWidget(chip);
      // The number is kept beside its chip for the comparison in showSession(). A record with a
      // cost outside these three, such as 11, leaves all of them unchecked.
      costChips_.push_back({cost, chip});
    }
    costLayout->addStretch(1);
    body()->addWidget(costRow_);
    auto* controls = new QWidget(this);
    auto* controlFlow = new FlowLayout(controls, 8);
    case_ = itToolButton(QStringLiteral("小写"), ItToolButtonStyle::outlined, controls);
    case_->setObjectName(QStringLiteral("hashCaseChip"));
    case_->setCheckable(true);
    run_ = itToolButton(QStringLiteral("生成摘要"), ItToolButtonStyle::filled, controls);
    run_->setObjectName(QStringLiteral("hashRunButton"));
    auto* copy = itToolButton(QStringLiteral("复制结果"), ItToolButtonStyle::outlined, controls);
    auto* clear = itToolButton(QStringLiteral("清空"), ItToolButtonStyle::outlined, controls);
    for (QPushButton* b : {case_, run_, copy, clear}) controlFlow->addWidget(b);
    body()->addWidget(controls);
    note_ = mutedLabel(QString(), this);
    note_->setWordWrap(true);
    body()->addWidget(note_);
    body()->addWidget(errorBox());
    auto* inputBox = new QWidget(this);
    auto* iv = new QVBoxLayout(inputBox);
    iv->setContentsMargins(0, 0, 0, 0);
    input_ = textToolEditor(session.field("hashInputField"), QString(), false, inputBox);
    iv->addWidget(input_, 1);
    compareLabel_ = new QLabel(QStringLiteral("bcrypt 哈希"), inputBox);
    compare_ = textToolEditor(session.field("hashCompareField"), QStringLiteral("输入已有 bcrypt 哈希用于校验"), false,
                              inputBox);
    compare_->setFixedHeight(92);
    iv->addWidget(compareLabel_);
    iv->addWidget(compare_);
    inputSection_ = new SectionCard(QStringLiteral("输入"), inputBox, true, this);
    output_ = textToolEditor(session.field("hashOutputField"), QString(), true, this);
    outputSection_ = new SectionCard(QStringLiteral("结果"), output_, true, this);
    body()->addWidget(new TextToolPanels(inputSection_, outputSection_, 940, this, 5, 4), 1);

    // The button is checkable, so clicked carries its state after the click: true on the first
    // click from lower case.
    connect(case_, &QPushButton::clicked, this, [this](bool upper) { setUppercase(upper); });
    connect(run_, &QPushButton::clicked, this, [this] { run(); });
    connect(copy, &QPushButton::clicked, this, [this] {
      copyOutput(session_.field("hashOutputField")->text(), QStringLiteral("当前没有可复制的结果。"),
                 QStringLiteral("结果已复制。"));
    });
    connect(clear, &QPushButton::clicked, this, [this] { clearAll(); });
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry& tab) override {
    const HashToolTabState& record = session_.recordFor<HashToolTabState>(tab.id);
    const QString& mode = record.mode;
    const bool bcrypt = HashTool::usesBcrypt(mode);
    const bool verify = HashTool::requiresCompare(mode);
    // A checkable button toggles itself on a click and no button group links these chips, so
    // exclusive selection exists only because each chip is set here from the record.
    for (QPushButton* chip : modeChips_) chip->setChecked(chip->property("hashMode").toString() == mode);
    // Verifying needs no cost choice, because a bcrypt hash carries its cost in its own text.
    costRow_->setVisible(mode == QLatin1String("bcrypt-hash"));
    for (const auto& [cost, chip] : costChips_) chip->setChecked(cost == record.bcryptCost);
    case_->setVisible(!bcrypt);
    case_->setChecked(record.uppercase);
    case_->setText(record.uppercase ? QStringLiteral("大写") : QStringLiteral("小写"));
    // verify is tested first, so a verify mode gets its own caption even though it also uses
    // bcrypt.
    run_->setText(verify ? QStringLiteral("校验") : bcrypt ? QStringLiteral("生成哈希") : QStringLiteral("生成摘要"));
    // The lock goes by tab, not by card or mode: while tab A hashes, tab B can still run, and A
    // stays locked even if it is switched to md5.
    run_->setEnabled(!busyTabs_.contains(tab.id));
    note_->setText(bcrypt ? QStringLiteral("bcrypt 是单向密码哈希，无法解密；校验模式会比较明文和已有哈希是否匹配。")
                          : QStringLiteral("MD5 / SHA 都是单向摘要算法，仅用于本地生成与比对，不支持还原明文。"));
    showError(session_.shownError(toolId_));
    inputSection_->titleLabel()->setText(verify ? QStringLiteral("输入 / 待校验内容") : QStringLiteral("输入"));
    input_->setPlaceholderText(bcrypt ? QStringLiteral("输入密码或原文") : QStringLiteral("输入要计算摘要的文本"));
    compareLabel_->setVisible(verify);
    compare_->setVisible(verify);
    outputSection_->titleLabel()->setText(verify ? QStringLiteral("校验结果") : QStringLiteral("结果"));
    output_->setPlaceholderText(session_.shownResultLabel(toolId_));
  }

 private:
  // Resolves the tab shown at the moment of the call. Code that continues after a worker must look
  // up its record by the captured id instead.
  HashToolTabState& record() { return session_.recordFor<HashToolTabState>(tabId_); }
  void changed() {
    session_.schedulePersist();
    emit session_.viewChanged();
  }

  void setMode(const QString& requested) {
    const QString mode = HashTool::normaliseMode(requested);
    HashToolTabState& r = record();
    if (r.mode == mode) {
      emit session_.viewChanged();  // the chip keeps its selection
      return;
    }
    r.mode = mode;
    // The error came from the previous mode, so it goes from both the record and the shown state.
    // Texts and output stay.
    r.error.reset();
    session_.setShownError(toolId_, std::nullopt);
    changed();
  }

  void setCost(int cost) {
    HashToolTabState& r = record();
    const int next = HashTool::clampCost(cost);
    if (r.bcryptCost != next) {
      r.bcryptCost = next;
      session_.schedulePersist();
    }
    // Emitted even when the cost is unchanged: clicking the active chip has just unchecked it, and
    // the redraw checks it again.
    emit session_.viewChanged();
  }

  void setUppercase(bool upper) {
    HashToolTabState& r = record();
    if (r.uppercase == upper) return;
    r.uppercase = upper;
    // Converts the existing result instead of hashing again. When switchCase() yields nothing,
    // field and output stay as they are and only the preference for the next run changes.
    if (const std::optional<HashTool::CaseSwitch> s =
            HashTool::switchCase(session_.field("hashOutputField")->text(), r.mode, upper)) {
      session_.field("hashOutputField")->setText(s->output);
      r.output = s->output;
      r.resultLabel = s->resultLabel;
    }
    r.error.reset();
    session_.setShownError(toolId_, std::nullopt);
    // With blank output there is no result to describe, so the shown label is left alone.
    if (!r.output.trimmed().isEmpty()) session_.setShownResultLabel(toolId_, r.resultLabel);
    changed();
  }

  void run() {
    // Copied because tabId_ may name another tab by the time the worker finishes.
    const QString tabId = tabId_;
    if (busyTabs_.contains(tabId)) return;
    HashToolTabState& r = record();
    HashTool::Request request;
    request.mode = r.mode;
    request.uppercase = r.uppercase;
    request.input = session_.field("hashInputField")->text();
    request.compare = session_.field("hashCompareField")->text();
    request.cost = r.bcryptCost;
    if (!HashTool::usesBcrypt(request.mode)) {
      // run() takes a bcrypt backend for every mode, so one is passed for digests too. This path
      // finishes within the click and never enters busyTabs_.
      land(tabId, request, HashTool::run(request, LibcryptHashToolBcrypt()));
      return;
    }
    // Must precede viewChanged, since showSession() reads this set to disable the button.
    busyTabs_.insert(tabId);
    emit session_.viewChanged();
    QPointer<HashToolCard> self(this);
    // The worker captures only its copy of the request, so edits made meanwhile cannot alter the
    // job and it never touches the card or the session.
    ui_thread::after(QtConcurrent::run([request] { return HashTool::run(request, LibcryptHashToolBcrypt()); }))
        .then(this, [self, tabId, request](const HashTool::Outcome& outcome) {
          // The card can be destroyed while the worker runs; its result is then dropped.
          if (!self) return;
          // Released before land(), which returns early for a closed tab, and so that a redraw
          // started by landing finds the button free.
          self->busyTabs_.remove(tabId);
          self->land(tabId, request, outcome);
        });
  }

  void land(const QString& tabId, const HashTool::Request& request, const HashTool::Outcome& outcome) {
    if (!session_.workbench().tab(tabId)) return;  // closed meanwhile
    HashToolTabState& r = session_.recordFor<HashToolTabState>(tabId);
    // A failure without a label leaves the last recorded input and compare text in place; a
    // failure with a label still records what was tried. The compare text comes from the outcome,
    // not from the request.
    if (outcome.succeeded || !outcome.resultLabel.isEmpty()) {
      r.input = request.input;
      r.compare = outcome.compare;
    }
    if (applyTextToolOutcome<HashToolTabState>(session_, tabId, outcome, QStringLiteral("hashOutputField"))) {
      toast(outcome.resultLabel);
    }
  }

  // Resets texts, result and letter case, but keeps the chosen mode and cost.
  void clearAll() {
    HashToolTabState& r = record();
    r.uppercase = false;
    for (const char* name : {"hashInputField", "hashCompareField", "hashOutputField"}) {
      session_.field(QString::fromLatin1(name))->setText(QString());
    }
    r.input.clear();
    r.compare.clear();
    r.output.clear();
    r.error.reset();
    r.resultLabel = it_tool_session::idleLabel();
    session_.setShownError(toolId_, std::nullopt);
    session_.setShownResultLabel(toolId_, r.resultLabel);
    changed();
  }

  std::vector<QPushButton*> modeChips_;
  std::vector<std::pair<int, QPushButton*>> costChips_;
  QWidget* costRow_;
  QPushButton* case_;
  QPushButton* run_;
  QLabel* note_;
  SectionCard* inputSection_;
  SectionCard* outputSection_;
  QPlainTextEdit* input_;
  QLabel* compareLabel_;
  QPlainTextEdit* compare_;
  QPlainTextEdit* output_;
  // Ids of tabs whose bcrypt job is still running. It lives with the card and is not part of the
  // persisted record.
  QSet<QString> busyTabs_;
};

}  // namespace

ItToolCard* makeHashToolCard(ItToolsRouteSession& session, QWidget* parent) { return new HashToolCard(session, parent); }
