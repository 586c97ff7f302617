/*
 * Shows one of five views in a stack, chosen by the gate view the session reports. The constructor
 * builds them all and connects the buttons to the session, which runs the operations. Each
 * syncWithState then reads the session again, updates the texts and buttons of the view that is
 * due, brings it to the front and settles the keyboard focus. The page keeps no gate state of its
 * own, so the outcome of a click shows only with a later sync.
 */
#include "features/passwords/presentation/passwords_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "features/passwords/presentation/passwords_entries_page.h"
#include "features/passwords/presentation/passwords_icons.h"
#include "features/passwords/presentation/passwords_route_session.h"
#include "shell/api/shell_elements.h"

namespace {

QPushButton* gateButton(const QString& text, bool filled, passwords_icons::Glyph glyph, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setProperty("filled", filled);
  // A filled button gets a white glyph; the others use the default dark colour of icon().
  button->setIcon(filled ? passwords_icons::icon(glyph, Qt::white) : passwords_icons::icon(glyph));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// The card centred in a page of its own, at most 520 wide.
QWidget* centred(QWidget* card, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->addStretch(1);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  // The stretches 1, 10 and 1 give the card ten twelfths of the row until its maximum width stops
  // it. A page 624 wide leaves 576 inside the margins, so the card gets about 480; on wider pages
  // the side stretches share what the card cannot take.
  row->addWidget(card, 10);
  row->addStretch(1);
  // Adding the row to a layout that belongs to the page also makes the card a child of that page,
  // whatever parent it was created with.
  outer->addLayout(row);
  outer->addStretch(1);
  return page;
}

}  // namespace

// The views are built once and live as long as the page; a sync only switches between them. The
// session is held by plain pointer and not deleted here, so it must outlive the page.
PasswordsPage::PasswordsPage(PasswordsRouteSession* session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("passwordsPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  // 1. Checking: a progress indicator only (and a failed check's reason).
  checking_ = new QWidget(stack_);
  checking_->setObjectName(QStringLiteral("passwordsChecking"));
  auto* checkingLayout = new QVBoxLayout(checking_);
  checkingLayout->addStretch(1);
  auto* progress = new QProgressBar(checking_);
  // With both ends of the range at 0 the bar shows endless motion instead of a percentage.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedWidth(160);
  checkingLayout->addWidget(progress, 0, Qt::AlignHCenter);
  statusError_ = new QLabel(checking_);
  statusError_->setObjectName(QStringLiteral("passwordsStatusError"));
  statusError_->setWordWrap(true);
  statusError_->setAlignment(Qt::AlignCenter);
  statusError_->setStyleSheet(QStringLiteral("QLabel{color:#C0392B;font-size:9pt;}"));
  statusError_->hide();
  checkingLayout->addWidget(statusError_, 0, Qt::AlignHCenter);
  checkingLayout->addStretch(1);
  stack_->addWidget(checking_);

  // 2. Migration.
  migration_ = buildCard(QStringLiteral("passwordsMigrationGate"), QStringLiteral("密码模块需要迁移"),
                         {QStringLiteral("检测到旧版本明文密码文件。必须先完成迁移，才能继续使用【密码】模块。"
                                         "迁移成功后，旧明文密码文件会被删除。"),
                          QStringLiteral("如果你需要保留旧文件，请先点击“打开密码目录”手动复制备份。")});
  // Both buttons of each gate have to exist before the loop below, which uses them without a null
  // check.
  migration_.secondary = gateButton(QStringLiteral("打开密码目录"), false, passwords_icons::Glyph::folder, migration_.card);
  migration_.primary = gateButton(QStringLiteral("开始迁移"), true, passwords_icons::Glyph::upgrade, migration_.card);
  // 3. Setup.
  setup_ = buildCard(QStringLiteral("passwordsSetupGate"), QStringLiteral("初始化密码模块"),
                     {QStringLiteral("当前还没有初始化 KDBX 密码库。你可以先设置主密码，再创建新的空密码库，"
                                     "或者导入现有的 KDBX 文件。")});
  setup_.primary = gateButton(QStringLiteral("设置主密码"), true, passwords_icons::Glyph::lock, setup_.card);
  setup_.secondary = gateButton(QStringLiteral("导入 KDBX"), false, passwords_icons::Glyph::file, setup_.card);
  // 4. Lock.
  unlock_ = buildCard(QStringLiteral("passwordsUnlockGate"), QStringLiteral("密码模块已锁定"),
                      {QStringLiteral("输入主密码后才能查看密码库内容。切换到其他模块再回来，会保持当前密码模块的"
                                      "锁定/解锁状态；应用重启后默认重新锁定。")});
  unlock_.primary = gateButton(QStringLiteral("解锁密码模块"), true, passwords_icons::Glyph::unlock, unlock_.card);
  unlock_.secondary = gateButton(QStringLiteral("快速解锁"), false, passwords_icons::Glyph::key, unlock_.card);

  // The loop goes over pointers to the members, so the cancel button is stored in the real cards
  // and the comparisons with &migration_ and &unlock_ work.
  for (PasswordGateCard* card : {&migration_, &setup_, &unlock_}) {
    card->cancel = new QPushButton(QStringLiteral("取消"), card->card);
    card->cancel->setObjectName(QStringLiteral("gateCancelButton"));
    card->cancel->setFlat(true);
    card->primary->setObjectName(QStringLiteral("gatePrimaryButton"));
    card->secondary->setObjectName(QStringLiteral("gateSecondaryButton"));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    // The migration gate offers the folder (for a backup) first.
    if (card == &migration_) {
      buttons->addWidget(card->secondary);
      buttons->addWidget(card->primary);
    } else {
      buttons->addWidget(card->primary);
      buttons->addWidget(card->secondary);
    }
    buttons->addWidget(card->cancel);
    buttons->addStretch(1);
    // The cast relies on buildCard giving each card a QVBoxLayout; another layout type there would
    // break it.
    auto* cardLayout = static_cast<QVBoxLayout*>(card->card->layout());
    // The lock gate shows its message below the buttons, the others above.
    const int messageAt = cardLayout->indexOf(card->message);
    if (card == &unlock_) {
      // Inserting at the message's own index pushes the message down. The lock card has its title
      // at 0, one text at 1 and the message at 2, so the buttons take 2 and the message moves to
      // 3.
      cardLayout->insertLayout(messageAt, buttons);
    } else {
      cardLayout->addLayout(buttons);
    }
    connect(card->cancel, &QPushButton::clicked, this, [this] { session_->cancelGateOperation(); });
    // The stack becomes the parent of the page, and pages stay hidden until they are made current.
    stack_->addWidget(card->page);
  }
  // The page is the context object of these connections, so Qt drops them when it is destroyed and
  // no lambda runs with a dangling this.
  connect(migration_.secondary, &QPushButton::clicked, this, [this] { session_->openPasswordsFolder(); });
  connect(migration_.primary, &QPushButton::clicked, this, [this] { session_->promptMigrate(this); });
  connect(setup_.primary, &QPushButton::clicked, this, [this] { session_->promptInitialize(this); });
  connect(setup_.secondary, &QPushButton::clicked, this, [this] { session_->promptImport(this); });
  connect(unlock_.primary, &QPushButton::clicked, this, [this] { session_->promptUnlock(this); });
  connect(unlock_.secondary, &QPushButton::clicked, this, [this] { session_->quickUnlock(this); });

  // 5. Unlocked.
  entries_ = new PasswordsEntriesPage(session_, stack_);
  stack_->addWidget(entries_);
}

// Returns a card with page, card and message set; the three button pointers are still null and are
// filled in by the constructor. The struct holds plain pointers and may be copied, as the widgets
// belong to their Qt parents.
PasswordGateCard PasswordsPage::buildCard(const QString& objectName, const QString& title, const QStringList& texts) {
  PasswordGateCard gate;
  gate.card = new QFrame(this);
  gate.card->setObjectName(objectName);
  markAsCard(gate.card);
  gate.card->setMaximumWidth(520);
  auto* layout = new QVBoxLayout(gate.card);
  layout->setContentsMargins(28, 26, 28, 26);
  layout->setSpacing(12);
  auto* heading = new QLabel(title, gate.card);
  heading->setObjectName(QStringLiteral("gateTitle"));
  QFont font = heading->font();
  font.setBold(true);
  // Scaled from the current font rather than fixed: 10 pt becomes 14.5 pt.
  font.setPointSizeF(font.pointSizeF() * 1.45);
  heading->setFont(font);
  layout->addWidget(heading);
  for (const QString& text : texts) {
    auto* label = new QLabel(text, gate.card);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("gateText"));
    layout->addWidget(label);
  }
  gate.message = new QLabel(gate.card);
  gate.message->setObjectName(QStringLiteral("gateMessage"));
  gate.message->setWordWrap(true);
  gate.message->setStyleSheet(QStringLiteral("QLabel{color:#C0392B;font-size:9pt;}"));
  gate.message->hide();
  layout->addWidget(gate.message);
  gate.page = centred(gate.card, this);
  return gate;
}

// Updates what the three gates have in common. The secondary button is left to the caller, because
// each gate has its own rule for it.
void PasswordsPage::syncCard(PasswordGateCard& card, const QString& primaryText, const QString& busyText) {
  const bool busy = session_->gateBusy();
  const QString message = session_->gateMessage().value_or(QString());
  card.message->setText(message);
  // A message of blanks only counts as none, so it leaves no empty line in the card.
  card.message->setVisible(!message.trimmed().isEmpty());
  // The keyring may be showing its own unlock window: the button says so.
  card.primary->setText(!busy ? primaryText : session_->waitingForKeyring() ? passwords_texts::kWaitingForKeyring : busyText);
  // Disabled while an operation runs, so a second click cannot start it again.
  card.primary->setEnabled(!busy);
  // The keyring's own window has a cancel of its own; the gate's comes back
  // for the unlock that follows.
  card.cancel->setVisible(session_->gateCancellable() && !session_->waitingForKeyring());
}

QWidget* PasswordsPage::currentView() const { return stack_->currentWidget(); }

// Gives null for the checking and entries views, which have no card. Callers must handle these two
// before they use the result.
PasswordGateCard* PasswordsPage::gateFor(PasswordGateView view) {
  switch (view) {
    case PasswordGateView::migration:
      return &migration_;
    case PasswordGateView::setup:
      return &setup_;
    case PasswordGateView::locked:
      return &unlock_;
    case PasswordGateView::checking:
    case PasswordGateView::entries:
      break;
  }
  return nullptr;
}

void PasswordsPage::syncWithState(const WorkspaceState& state) {
  // This comes first, so that the busy flag and the view below are read after whatever the call
  // changes.
  session_->ensureStatus(state);
  const bool busy = session_->gateBusy();
  const PasswordGateView view = session_->gateView();
  PasswordGateCard* gate = gateFor(view);
  QWidget* shown = view == PasswordGateView::checking  ? checking_
                   : view == PasswordGateView::entries ? static_cast<QWidget*>(entries_)
                                                       : gate->page;
  // The focus stays on the page the user works on. A gate button that is
  // disabled while its operation runs, or a view that goes, would have Qt
  // pass the focus along the chain, out of the page (to the rail): the
  // stack holds it meanwhile, and a new view takes it.
  QWidget* focus = QApplication::focusWidget();
  // isAncestorOf looks only within one window, so a focused field in an open dialog does not count
  // as here, even if the dialog is a child of this page.
  const bool focusHere = focus && isAncestorOf(focus);
  // No one holds it (the unlock dialog has just closed, the keyring's own
  // window had it): the view that comes takes it too.
  const bool unheld = !focus && isVisible();
  // Worked out before the switch below, which makes the new view current and would turn this
  // false.
  const bool viewChanges = stack_->currentWidget() != shown;
  const bool buttonGoes = busy && qobject_cast<QAbstractButton*>(focus) && stack_->currentWidget() != entries_;
  // This has to happen before the cards are synced: once the focused button is disabled or its
  // view hidden, Qt has already moved the focus elsewhere.
  if (focusHere && (viewChanges || buttonGoes)) stack_->setFocus(Qt::OtherFocusReason);
  switch (view) {
    case PasswordGateView::checking: {
      const QString error = session_->statusError().value_or(QString());
      statusError_->setText(error);
      statusError_->setVisible(!error.isEmpty());
      stack_->setCurrentWidget(checking_);
      break;
    }
    case PasswordGateView::migration:
      syncCard(migration_, QStringLiteral("开始迁移"), QStringLiteral("迁移中..."));
      // Not tied to busy, unlike the secondary buttons of the other gates: the folder can still be
      // opened while the migration runs.
      migration_.secondary->setEnabled(true);
      stack_->setCurrentWidget(migration_.page);
      break;
    case PasswordGateView::setup:
      syncCard(setup_, QStringLiteral("设置主密码"), QStringLiteral("处理中..."));
      setup_.secondary->setEnabled(!busy);
      stack_->setCurrentWidget(setup_.page);
      break;
    case PasswordGateView::locked:
      syncCard(unlock_, QStringLiteral("解锁密码模块"), QStringLiteral("解锁中..."));
      unlock_.secondary->setVisible(session_->quickUnlockOffered());
      unlock_.secondary->setEnabled(!busy);
      stack_->setCurrentWidget(unlock_.page);
      break;
    case PasswordGateView::entries:
      // Refreshed before it is made current, so it appears with the present state and not with
      // that of its last sync.
      entries_->syncWithState(state);
      stack_->setCurrentWidget(entries_);
      break;
  }
  // The stack may hold the focus since an earlier sync. When an unlock starts, both buttons are
  // disabled and the stack keeps it; if the unlock fails, the next sync finds the focus on the
  // stack, the buttons enabled again, and hands it to the primary one.
  if ((focusHere && stack_->hasFocus()) || (unheld && viewChanges)) {
    // The unlocked page's search field; a gate's first button that can be
    // pressed; else the stack keeps it until the operation ends.
    QWidget* next = nullptr;
    if (view == PasswordGateView::entries) {
      next = entries_->searchField();
    } else if (gate) {
      for (QPushButton* button : {gate->primary, gate->secondary}) {
        // The first match wins, so primary goes before secondary, and a hidden quick unlock button
        // is passed over. Visibility is asked relative to the gate's page, so the answer does not
        // depend on whether the window itself is showing.
        if (!next && button && button->isVisibleTo(gate->page) && button->isEnabled()) next = button;
      }
    }
    if (next) next->setFocus(Qt::OtherFocusReason);
  }
}
