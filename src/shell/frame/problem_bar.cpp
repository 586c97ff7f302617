/*
 * Keeps the open problems in a list, newest last, and shows the last one in a bar. Reporting and
 * resolving change the list and then call refresh, which derives the bar's text, its visibility
 * and the text of an open details window from the list and `dismissed_`. Closing the bar only sets
 * that flag, so the problems stay open and readable. The details window is made on demand, one at
 * a time. Two static helpers word a failed write for a report.
 */
#include "shell/frame/problem_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/text/user_messages.h"

ProblemBar::ProblemBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("problemBar"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral(
      "QFrame#problemBar{background:#FDECEA;border-top:1px solid #F3B7B1;}"
      "QFrame#problemBar QLabel{color:#8A1C12;background:transparent;border:none;}"
      "QFrame#problemBar QToolButton{border:none;border-radius:6px;padding:2px 6px;color:#8A1C12;}"
      "QFrame#problemBar QToolButton:hover{background:#F8D3CF;}"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 8, 10, 8);
  row->setSpacing(10);
  auto* icon = new QLabel(QStringLiteral("⚠"), this);
  row->addWidget(icon, 0, Qt::AlignTop);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("problemBarText"));
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(summary_, 1);
  detailsButton_ = new QPushButton(QStringLiteral("详情"), this);
  detailsButton_->setObjectName(QStringLiteral("problemBarDetails"));
  row->addWidget(detailsButton_, 0, Qt::AlignVCenter);
  closeButton_ = new QToolButton(this);
  closeButton_->setObjectName(QStringLiteral("problemBarClose"));
  closeButton_->setText(QStringLiteral("✕"));
  closeButton_->setToolTip(QStringLiteral("关闭"));
  closeButton_->setAccessibleName(QStringLiteral("关闭"));
  row->addWidget(closeButton_, 0, Qt::AlignVCenter);
  connect(detailsButton_, &QPushButton::clicked, this, &ProblemBar::showDetails);
  connect(closeButton_, &QToolButton::clicked, this, [this] {
    // The flag goes first because refresh reads it to hide the bar; the signal follows, so its
    // receivers find the bar already hidden.
    dismissed_ = true;
    refresh();
    emit closedByUser();
  });
  hide();
}

// The key identifies a problem: a second report under it replaces the first and moves to the end.
// With A and B open, reporting A again gives B, A, and the bar shows A.
void ProblemBar::report(const QString& key, const QString& summary, const QString& details) {
  auto it = std::find_if(problems_.begin(), problems_.end(), [&](const Problem& p) { return p.key == key; });
  // The same words again (a failing save at every keystroke) leave a
  // closed bar closed; anything new shows it.
  if (it == problems_.end() || it->summary != summary) dismissed_ = false;
  // Only now may the old entry go, since the comparison above still reads its summary. New details
  // under an unchanged summary do not reopen a closed bar.
  if (it != problems_.end()) problems_.erase(it);
  problems_.push_back({key, summary, details});
  refresh();
}

// An unknown key changes nothing. While other problems remain, a closed bar stays closed.
void ProblemBar::resolve(const QString& key) {
  auto it = std::find_if(problems_.begin(), problems_.end(), [&](const Problem& p) { return p.key == key; });
  if (it == problems_.end()) return;
  problems_.erase(it);
  refresh();
}

bool ProblemBar::hasProblem(const QString& key) const {
  return std::any_of(problems_.begin(), problems_.end(), [&](const Problem& p) { return p.key == key; });
}

// isHidden asks about the bar itself, so the text is also given while the window around it is not
// on screen yet.
QString ProblemBar::shownText() const { return isHidden() ? QString() : summary_->text(); }

QString ProblemBar::detailsText() const {
  QStringList parts;
  for (auto it = problems_.rbegin(); it != problems_.rend(); ++it) {
    parts.append(it->details.isEmpty() ? it->summary : it->summary + QStringLiteral("\n") + it->details);
  }
  return parts.join(QStringLiteral("\n\n"));
}

void ProblemBar::refresh() {
  if (problems_.empty()) {
    dismissed_ = false;
    // Closing destroys the window (WA_DeleteOnClose), and the QPointer then becomes null by
    // itself.
    if (details_) details_->close();
    hide();
    return;
  }
  const qsizetype others = static_cast<qsizetype>(problems_.size()) - 1;
  QString text = problems_.back().summary;
  // With three problems open, the newest summary is followed by a note of 2 others.
  if (others > 0) text += QStringLiteral("（另有 %1 个问题，见详情）").arg(others);
  summary_->setText(text);
  // An open details window follows the list even while the bar itself is closed.
  if (details_) {
    if (auto* view = details_->findChild<QPlainTextEdit*>()) view->setPlainText(detailsText());
  }
  setVisible(!dismissed_);
}

void ProblemBar::showDetails() {
  if (details_) {
    details_->raise();
    details_->activateWindow();
    return;
  }
  // Not modal: the user can keep working (and retry) while reading it.
  auto* dialog = new QDialog(window());
  dialog->setObjectName(QStringLiteral("problemDetailsDialog"));
  // Closing or rejecting deletes the dialog, which clears `details_`, so a later click builds a
  // fresh one.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("问题详情"));
  dialog->resize(560, 320);
  auto* layout = new QVBoxLayout(dialog);
  auto* view = new QPlainTextEdit(dialog);
  view->setObjectName(QStringLiteral("problemDetailsText"));
  view->setReadOnly(true);
  view->setPlainText(detailsText());
  layout->addWidget(view, 1);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* copy = buttons->addButton(QStringLiteral("复制"), QDialogButtonBox::ActionRole);
  QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  // The dialog is the connection's context and the view's parent, so the captured view is alive
  // whenever this runs. It copies the text as last refreshed.
  connect(copy, &QPushButton::clicked, dialog, [view] { QApplication::clipboard()->setText(view->toPlainText()); });
  connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  details_ = dialog;
  dialog->show();
}

QString ProblemBar::writeFailureSummary(const WriteFailure& failure) {
  return QStringLiteral("保存失败，更改尚未写入磁盘：") + writeFailureReason(failure.osCode);
}

// Without paths the file section is left out; a blank system text gets a placeholder, so its
// heading never stands alone.
QString ProblemBar::writeFailureDetails(const WriteFailure& failure) {
  QStringList lines;
  if (!failure.paths.isEmpty()) {
    lines.append(QStringLiteral("文件："));
    for (const QString& path : failure.paths) lines.append(QDir::toNativeSeparators(path));
    lines.append(QString());
  }
  lines.append(QStringLiteral("系统信息："));
  lines.append(failure.detail.trimmed().isEmpty() ? QStringLiteral("（无）") : failure.detail.trimmed());
  lines.append(QString());
  lines.append(QStringLiteral("更改仍保留在程序中，下一次保存成功时会一并写入。"));
  return lines.join(QLatin1Char('\n'));
}
