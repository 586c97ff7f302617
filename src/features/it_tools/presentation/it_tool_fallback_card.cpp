/*
 * Shows a tool from its catalogue entry alone: tags, template, output preview and notes.
 * showSession copies the entry into tool_, and the two buttons work from that copy when clicked.
 * The constructor builds the three sections once, and arrange moves them between a stacked and a
 * two-column grid as resizeEvent reports the width.
 */
#include "features/it_tools/presentation/it_tool_fallback_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "features/it_tools/application/workspace_controller_it_tools.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

using Actions = WorkspaceControllerItToolsActions;

QPlainTextEdit* monoBox(QWidget* parent) {
  auto* box = new QPlainTextEdit(parent);
  box->setReadOnly(true);
  // Has to follow setReadOnly, which resets these flags and would drop selection by keyboard.
  box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont mono(QStringLiteral("monospace"));
  // The hint makes Qt pick a fixed-width font on systems that have no family called "monospace".
  mono.setStyleHint(QFont::Monospace);
  box->setFont(mono);
  return box;
}

// Stacks a bold caption over a box that takes the spare height. The layout makes both widgets
// children of the returned one, whatever parent they had before.
QWidget* captioned(QLabel* caption, QWidget* box, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  QFont f = caption->font();
  f.setBold(true);
  caption->setFont(f);
  v->addWidget(caption);
  v->addWidget(box, 1);
  return w;
}

}  // namespace

ItToolFallbackCard::ItToolFallbackCard(ItToolsRouteSession& session, QWidget* parent)
    : ItToolFramedCard(session, parent) {
  setObjectName(QStringLiteral("itToolFallbackCard"));
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  auto* copy = itToolButton(QStringLiteral("复制模板"), ItToolButtonStyle::outlined, this);
  copy->setObjectName(QStringLiteral("itToolCopyTemplate"));
  auto* run = itToolButton(QStringLiteral("模拟运行"), ItToolButtonStyle::filled, this);
  run->setObjectName(QStringLiteral("itToolSimulateRun"));
  copy->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  run->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  buttons->addWidget(copy);
  buttons->addWidget(run);
  buttons->addStretch(1);
  body()->addLayout(buttons);
  connect(copy, &QPushButton::clicked, this, [this] {
    session_.copyText(tool_.templateText);
    toast(QStringLiteral("工具模板已复制。"));
  });
  connect(run, &QPushButton::clicked, this, [this] {
    // A copy, because recording the run changes the state and a redraw may assign tool_ again
    // before the message below uses the title.
    const ITToolItem tool = tool_;
    const QString detail = tool.templateLabel + QStringLiteral(" · 本地工作台回放");
    const QString result = tool.status == QLatin1String("draft") ? QStringLiteral("draft run") : QStringLiteral("simulated");
    WorkspaceController& controller = session_.shell().controller();
    Actions::apply(controller, Actions::recordItToolRun(controller.state(), tool.id, detail, result));
    toast(QStringLiteral("已模拟运行「") + tool.title + QStringLiteral("」。"));
  });
  tags_ = new QWidget(this);
  // The layout installs itself on tags_, and showSession gets it back through tags_->layout().
  new FlowLayout(tags_, 6);
  body()->addWidget(tags_);

  templateLabel_ = new QLabel(this);
  template_ = monoBox(this);
  input_ = new SectionCard(QStringLiteral("输入草稿"), captioned(templateLabel_, template_, this), true, this);
  runMode_ = new QLabel(this);
  preview_ = monoBox(this);
  output_ = new SectionCard(QStringLiteral("输出预览"), captioned(runMode_, preview_, this), true, this);
  notes_ = new QListWidget(this);
  notes_->setFrameShape(QFrame::NoFrame);
  notesCard_ = new SectionCard(QStringLiteral("后续说明"), notes_, true, this);
  sections_ = new QWidget(this);
  grid_ = new QGridLayout(sections_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(10);
  body()->addWidget(sections_, 1);
  // Gives the sections a place before any size is known; the first resize corrects it if there is
  // room for two columns.
  arrange(false);
}

// Does nothing when the wanted arrangement is already in place. arranged_ is needed for the first
// call: sideBySide_ starts as false, so arrange(false) would otherwise return with an empty grid.
void ItToolFallbackCard::arrange(bool sideBySide) {
  if (arranged_ && sideBySide == sideBySide_) return;
  arranged_ = true;
  sideBySide_ = sideBySide;
  for (QWidget* w : {input_, output_, notesCard_}) grid_->removeWidget(w);
  // A grid keeps the stretch of rows that have become empty. Without this reset, going from
  // stacked to two columns would leave row 2 its stretch of 2, and 2 of 7 parts of the height
  // would stay blank.
  for (int i = 0; i < 3; ++i) {
    grid_->setRowStretch(i, 0);
    grid_->setColumnStretch(i, 0);
  }
  if (sideBySide) {
    grid_->addWidget(input_, 0, 0);
    grid_->addWidget(output_, 0, 1);
    grid_->addWidget(notesCard_, 1, 0, 1, 2);
    grid_->setRowStretch(0, 3);
    grid_->setRowStretch(1, 2);
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
  } else {
    grid_->addWidget(input_, 0, 0);
    grid_->addWidget(output_, 1, 0);
    grid_->addWidget(notesCard_, 2, 0);
    grid_->setRowStretch(0, 3);
    grid_->setRowStretch(1, 3);
    grid_->setRowStretch(2, 2);
    grid_->setColumnStretch(0, 1);
  }
}

void ItToolFallbackCard::resizeEvent(QResizeEvent* event) {
  ItToolFramedCard::resizeEvent(event);
  // Measures the section area, not the card. The frame's side margins take 16 + 16 pixels, so a
  // card 880 wide has 848 here and stays stacked.
  arrange(sections_->width() >= kSideBySideWidth);
}

void ItToolFallbackCard::showSession(const WorkspaceState&, const ITToolItem& tool, const ItToolTabEntry&) {
  tool_ = tool;
  auto* flow = tags_->layout();
  // takeAt hands over the layout item but does not delete its widget, so both are deleted here
  // before the new tags go in.
  while (QLayoutItem* item = flow->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const QString& tag : tool.tags) flow->addWidget(new MiniTag(tag, false, tags_));
  tags_->setVisible(!tool.tags.isEmpty());
  templateLabel_->setText(tool.templateLabel);
  // Setting the text again would reset selection and scroll position, so a redraw with the same
  // template leaves them alone. The preview below follows the same rule.
  if (template_->toPlainText() != tool.templateText) template_->setPlainText(tool.templateText);
  runMode_->setText(tool.runMode);
  if (preview_->toPlainText() != tool.outputPreview) preview_->setPlainText(tool.outputPreview);
  notes_->clear();
  notes_->addItems(tool.notes);
}
