/*
 * Builds the JSON, URL and Base64 cards, along with the editor and panel helpers that other text
 * cards can share. A button click reads the input text from a session field, passes it to the
 * tool's engine and hands the outcome to applyTextToolOutcome, which updates the tab's record, the
 * shown copies and the output field. showSession goes the other way and takes the shown error and
 * labels from the session. The texts are kept in the session fields, to which the editors are
 * bound, so the handlers read and write the fields and not the editors.
 */
#include "features/it_tools/presentation/text/text_tool_cards.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "features/it_tools/domain/text/base64_tool.h"
#include "features/it_tools/domain/text/json_tool.h"
#include "features/it_tools/domain/text/url_tool.h"
#include "features/it_tools/presentation/text/text_tool_card_support.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

QPlainTextEdit* textToolEditor(ItToolTextField* field, const QString& hint, bool readOnly, QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setObjectName(field->objectName());
  edit->setPlaceholderText(hint);
  edit->setReadOnly(readOnly);
  QFont mono(QStringLiteral("monospace"));
  // The family name may match no installed font; the style hint then makes Qt pick a fixed-width
  // substitute.
  mono.setStyleHint(QFont::Monospace);
  edit->setFont(mono);
  bindItToolField(field, edit);
  return edit;
}

QWidget* textToolPanel(const QString& title, QWidget* editor, QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QStringLiteral("itToolSection"));
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(10, 8, 10, 10);
  v->setSpacing(6);
  auto* label = new QLabel(title, panel);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  v->addWidget(label);
  // The editor alone has a stretch, so spare height goes to it and the title keeps its own. Adding
  // it to the layout also makes it a child of the panel, whatever parent it was built with.
  v->addWidget(editor, 1);
  return panel;
}

namespace {

const QString kEmptyCopy = QStringLiteral("当前没有可复制的输出。");
const QString kCopied = QStringLiteral("输出结果已复制。");

// A wrapping row of buttons.
QWidget* buttonRow(QWidget* parent, std::initializer_list<QPushButton*> buttons) {
  auto* row = new QWidget(parent);
  auto* flow = new FlowLayout(row, 8);
  for (QPushButton* b : buttons) {
    // The buttons are built without a parent; from here on the row owns them and deletes them with
    // itself.
    b->setParent(row);
    flow->addWidget(b);
  }
  return row;
}

// --- JSON ---

class JsonToolCard : public ItToolFramedCard {
 public:
  // The body stacks the buttons, the error box and the panels, and of these the panels take the
  // spare height. The click handlers read the session fields when they run, so they see the text
  // as it is at the click.
  JsonToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("jsonToolCard"));
    auto* format = itToolButton(QStringLiteral("格式化"), ItToolButtonStyle::filled);
    auto* minify = itToolButton(QStringLiteral("压缩"), ItToolButtonStyle::outlined);
    auto* validate = itToolButton(QStringLiteral("校验"), ItToolButtonStyle::outlined);
    auto* copy = itToolButton(QStringLiteral("复制输出"), ItToolButtonStyle::outlined);
    auto* escape = itToolButton(QStringLiteral("转义"), ItToolButtonStyle::outlined);
    auto* unescape = itToolButton(QStringLiteral("去转义"), ItToolButtonStyle::outlined);
    auto* clear = itToolButton(QStringLiteral("清空"), ItToolButtonStyle::text);
    body()->addWidget(buttonRow(this, {format, minify, validate, copy, escape, unescape, clear}));
    body()->addWidget(errorBox());
    input_ = textToolEditor(session.field("jsonInputField"), QStringLiteral("{\n  \"hello\": \"world\"\n}"), false,
                            this);
    output_ = textToolEditor(session.field("jsonOutputField"), QStringLiteral("格式化或压缩结果显示在这里"), true,
                             this);
    // The width is measured on the panels themselves: at 920 pixels they stand side by side, at
    // 919 one under the other.
    panels_ = new TextToolPanels(textToolPanel(QStringLiteral("输入 JSON"), input_, this),
                            textToolPanel(QStringLiteral("输出结果"), output_, this), 920, this);
    body()->addWidget(panels_, 1);
    connect(format, &QPushButton::clicked, this, [this] { run(JsonTool::Action::Format); });
    connect(minify, &QPushButton::clicked, this, [this] { run(JsonTool::Action::Minify); });
    connect(validate, &QPushButton::clicked, this, [this] { run(JsonTool::Action::Validate); });
    // Escaping has its own engine call and so skips run(); the flag picks the direction, false to
    // escape and true to undo it. Both outcomes still go through land().
    connect(escape, &QPushButton::clicked, this, [this] { land(JsonTool::runEscape(inputText(), false)); });
    connect(unescape, &QPushButton::clicked, this, [this] { land(JsonTool::runEscape(inputText(), true)); });
    connect(copy, &QPushButton::clicked, this,
            [this] { copyOutput(session_.field("jsonOutputField")->text(), kEmptyCopy, kCopied); });
    connect(clear, &QPushButton::clicked, this, [this] {
      session_.field("jsonInputField")->setText(QString());
      session_.field("jsonOutputField")->setText(QString());
      // The error is held twice, in the record and in the session's shown copy. Resetting the
      // record alone would let the next showSession bring the old message back. Without a current
      // record there is just the shown copy to reset.
      if (JsonToolTabState* record = session_.currentRecord<JsonToolTabState>()) record->error.reset();
      session_.setShownError(toolId_, std::nullopt);
      session_.schedulePersist();
      emit session_.viewChanged();
    });
  }

 protected:
  // Nothing is copied into the editors here, since their texts come through the field bindings.
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry&) override {
    showError(session_.shownError(toolId_));
  }

 private:
  QString inputText() const { return session_.field("jsonInputField")->text(); }
  void run(JsonTool::Action action) { land(JsonTool::run(inputText(), action)); }
  void land(const JsonTool::Outcome& outcome) {
    // A copy, because applyTextToolOutcome takes the id by reference: should tabId_ change while a
    // signal is handled, the rest of the work still goes to the tab the run began in.
    const QString tabId = tabId_;
    JsonToolTabState& record = session_.recordFor<JsonToolTabState>(tabId);
    // The input and the structure label go into the record first, because applyTextToolOutcome
    // schedules the write and emits viewChanged, and both should find the record complete. They
    // are stored for a failed run as well.
    record.input = inputText();
    record.structureLabel = outcome.structureLabel;
    // A failed run answers false here and is told through the error box, without a toast.
    if (applyTextToolOutcome<JsonToolTabState>(session_, tabId, outcome, QStringLiteral("jsonOutputField"))) {
      toast(outcome.resultLabel);
    }
  }

  QPlainTextEdit* input_;
  QPlainTextEdit* output_;
  TextToolPanels* panels_;
};

// --- URL ---

class UrlToolCard : public ItToolFramedCard {
 public:
  UrlToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("urlToolCard"));
    auto* encode = itToolButton(QStringLiteral("编码"), ItToolButtonStyle::filled);
    auto* decode = itToolButton(QStringLiteral("解码"), ItToolButtonStyle::outlined);
    auto* swap = itToolButton(QStringLiteral("交换"), ItToolButtonStyle::outlined);
    auto* copy = itToolButton(QStringLiteral("复制输出"), ItToolButtonStyle::outlined);
    auto* clear = itToolButton(QStringLiteral("清空"), ItToolButtonStyle::text);
    body()->addWidget(buttonRow(this, {encode, decode, swap, copy, clear}));
    body()->addWidget(errorBox());
    input_ = textToolEditor(session.field("urlInputField"), QString(), false, this);
    auto* output = textToolEditor(session.field("urlOutputField"), QStringLiteral("编码或解码结果会显示在这里"), true,
                                  this);
    auto* panels = new TextToolPanels(new SectionCard(QStringLiteral("输入"), input_, true, this),
                                 new SectionCard(QStringLiteral("输出"), output, true, this), 860, this);
    // The panels and the help card share the spare height five to one.
    body()->addWidget(panels, 5);
    auto* help = new QWidget(this);
    auto* hv = new QVBoxLayout(help);
    hv->setContentsMargins(0, 0, 0, 0);
    mode_ = new QLabel(help);
    status_ = new QLabel(help);
    status_->setObjectName(QStringLiteral("urlToolStatus"));
    hv->addWidget(mode_);
    hv->addWidget(
        new QLabel(QStringLiteral("组件模式适合处理单个参数；完整 URL 模式适合整体地址；Query 模式适合查询串。"), help));
    hv->addWidget(status_);
    body()->addWidget(new SectionCard(QStringLiteral("使用说明"), help, false, this), 1);
    connect(encode, &QPushButton::clicked, this, [this] { run(false); });
    connect(decode, &QPushButton::clicked, this, [this] { run(true); });
    connect(swap, &QPushButton::clicked, this, [this] {
      ItToolTextField* in = session_.field("urlInputField");
      ItToolTextField* out = session_.field("urlOutputField");
      // Both texts are read before either field is written; otherwise the first write would
      // replace a text that is still needed. With "a b" in the input and "a%20b" in the output,
      // the two end up exchanged and nothing is encoded or decoded.
      const QString a = in->text();
      const QString b = out->text();
      in->setText(b);
      out->setText(a);
      session_.schedulePersist();
    });
    connect(copy, &QPushButton::clicked, this,
            [this] { copyOutput(session_.field("urlOutputField")->text(), kEmptyCopy, kCopied); });
    connect(clear, &QPushButton::clicked, this, [this] {
      session_.field("urlInputField")->setText(QString());
      session_.field("urlOutputField")->setText(QString());
      if (UrlToolTabState* record = session_.currentRecord<UrlToolTabState>()) {
        record->error.reset();
        // The label, like the error, is set in the record and in the shown copy; the status line
        // is built from the shown copy.
        record->resultLabel = QStringLiteral("已清空");
      }
      session_.setShownError(toolId_, std::nullopt);
      session_.setShownResultLabel(toolId_, QStringLiteral("已清空"));
      session_.schedulePersist();
      emit session_.viewChanged();
    });
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem& tool, const ItToolTabEntry& tab) override {
    // The hint depends on the tool item, which is not known when the card is built, so the
    // constructor leaves it empty.
    input_->setPlaceholderText(tool.templateText);
    showError(session_.shownError(toolId_));
    const UrlToolTabState& record = session_.recordFor<UrlToolTabState>(tab.id);
    // The mode belongs to the tab's record, and this card has no control for it, so the label is
    // written anew whenever a session is shown.
    mode_->setText(QStringLiteral("当前模式：") + UrlTool::modeName(record.mode));
    status_->setText(QStringLiteral("当前状态：") + session_.shownResultLabel(toolId_));
  }

 private:
  void run(bool decode) {
    const QString tabId = tabId_;
    const QString text = session_.field("urlInputField")->text();
    UrlToolTabState& record = session_.recordFor<UrlToolTabState>(tabId);
    const TextToolOutcome outcome = UrlTool::run(text, record.mode, decode);
    // Input of nothing but white space is still given to the engine, but this line does not put it
    // into the record: with "  " the trimmed text is empty and record.input is left alone.
    if (!text.trimmed().isEmpty()) record.input = text;
    if (applyTextToolOutcome<UrlToolTabState>(session_, tabId, outcome, QStringLiteral("urlOutputField"))) {
      toast(outcome.resultLabel);
    }
  }

  QPlainTextEdit* input_;
  QLabel* mode_;
  QLabel* status_;
};

// --- Base64 ---

class Base64ToolCard : public ItToolFramedCard {
 public:
  Base64ToolCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("base64ToolCard"));
    auto* encode = itToolButton(QStringLiteral("编码"), ItToolButtonStyle::filled);
    auto* decode = itToolButton(QStringLiteral("解码"), ItToolButtonStyle::outlined);
    auto* copy = itToolButton(QStringLiteral("复制输出"), ItToolButtonStyle::outlined);
    body()->addWidget(buttonRow(this, {encode, decode, copy}));
    body()->addWidget(errorBox());
    auto* input = textToolEditor(session.field("base64InputField"), QStringLiteral("输入待编码或解码文本"), false, this);
    output_ = textToolEditor(session.field("base64OutputField"), QString(), true, this);
    // A break width of 0 turns the width test off: TextToolPanels then keeps the two side by side
    // however narrow it gets.
    body()->addWidget(new TextToolPanels(new SectionCard(QStringLiteral("输入"), input, true, this),
                                    new SectionCard(QStringLiteral("输出"), output_, true, this), 0, this),
                      1);
    // The flag means the opposite of the one in UrlToolCard::run: true encodes here, while there
    // it decodes.
    connect(encode, &QPushButton::clicked, this, [this] { run(true); });
    connect(decode, &QPushButton::clicked, this, [this] { run(false); });
    connect(copy, &QPushButton::clicked, this,
            [this] { copyOutput(session_.field("base64OutputField")->text(), kEmptyCopy, kCopied); });
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry&) override {
    showError(session_.shownError(toolId_));
    // The result label serves as the output's placeholder, so it can be read while the output is
    // empty and gives way to the first text.
    output_->setPlaceholderText(session_.shownResultLabel(toolId_));
  }

 private:
  void run(bool encode) {
    const QString tabId = tabId_;
    const QString text = session_.field("base64InputField")->text();
    const TextToolOutcome outcome = Base64Tool::run(text, encode);
    // Unlike the JSON card, which stores the input of every run, this one stores it after a
    // success, so a failed run leaves record.input as it was.
    if (outcome.succeeded) session_.recordFor<Base64ToolTabState>(tabId).input = text;
    if (applyTextToolOutcome<Base64ToolTabState>(session_, tabId, outcome, QStringLiteral("base64OutputField"))) {
      toast(outcome.resultLabel);
    }
  }

  QPlainTextEdit* output_;
};

}  // namespace

// The cards keep using the session after they are built, so it has to outlive them.
ItToolCard* makeJsonToolCard(ItToolsRouteSession& session, QWidget* parent) { return new JsonToolCard(session, parent); }
ItToolCard* makeUrlToolCard(ItToolsRouteSession& session, QWidget* parent) { return new UrlToolCard(session, parent); }
ItToolCard* makeBase64ToolCard(ItToolsRouteSession& session, QWidget* parent) {
  return new Base64ToolCard(session, parent);
}
