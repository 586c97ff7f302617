/*
 * Lists the vaults beside the gate or entries page and passes the user's actions on to the
 * session. The constructor builds the header, the count and a stack that holds either the list or
 * a text for no vaults. Clicks, menu requests and drags change nothing here; they call the
 * session, and the list follows when syncWithState rebuilds the rows from the workspace state.
 */
#include "features/passwords/presentation/passwords_pane.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "features/passwords/application/passwords_queries.h"
#include "features/passwords/presentation/password_lists.h"
#include "features/passwords/presentation/passwords_icons.h"
#include "features/passwords/presentation/passwords_route_session.h"

PasswordsPane::PasswordsPane(PasswordsRouteSession* session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("passwordsPane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 12);
  layout->setSpacing(6);
  // The 8 px strip above the header is the layout's top margin.
  auto* header = new QHBoxLayout();
  auto* title = new QLabel(QStringLiteral("密码库"), this);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.1);
  title->setFont(bold);
  header->addWidget(title);
  header->addStretch(1);
  create_ = new QPushButton(QStringLiteral("新建密码库"), this);
  create_->setIcon(passwords_icons::icon(passwords_icons::Glyph::plus));
  create_->setObjectName(QStringLiteral("createVaultButton"));
  create_->setFocusPolicy(Qt::TabFocus);  // a click leaves the focus where it was
  create_->setStyleSheet(QStringLiteral("QPushButton{padding:3px 8px;font-size:9pt;}"));
  create_->setCursor(Qt::PointingHandCursor);
  header->addWidget(create_);
  layout->addLayout(header);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("vaultCount"));
  count_->setProperty("muted", true);
  layout->addWidget(count_);

  stack_ = new QStackedWidget(this);
  list_ = new PasswordVaultListView(stack_);
  empty_ = new QLabel(QStringLiteral("还没有密码库"), stack_);
  empty_->setObjectName(QStringLiteral("vaultListEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setProperty("muted", true);
  stack_->addWidget(list_);
  stack_->addWidget(empty_);
  // The stretch gives the stack all the height left below the header and the count.
  layout->addWidget(stack_, 1);

  connect(create_, &QPushButton::clicked, this, [this] { session_->promptCreateVault(this); });
  connect(list_, &PasswordVaultListView::rowActivated, this, [this](int row) {
    // A row number with no row behind it yields null and is ignored.
    if (const PasswordVaultRow* r = list_->vaults()->row(row)) session_->selectVault(r->vault.id);
  });
  connect(list_, &PasswordVaultListView::menuRequested, this, [this](int row, const QPoint& globalPos) {
    if (const PasswordVaultRow* r = list_->vaults()->row(row)) {
      // Copied before the menu opens: a sync replaces the rows, after which a pointer to one of
      // them could no longer be relied on.
      const PasswordVault vault = r->vault;
      session_->showVaultMenu(list_, globalPos, vault);
    }
  });
  // The drop position comes first and the old position second, in the signal as in the session
  // call; swapping two ints would compile without a word.
  connect(list_, &PasswordVaultListView::reorderRequested, this,
          [this](int dropPosition, int oldPosition) { session_->reorderVaults(dropPosition, oldPosition); });
}

bool PasswordsPane::showsEmptyText() const { return stack_->currentWidget() == empty_; }

void PasswordsPane::syncWithState(const WorkspaceState& state) {
  // The pane also shows while the gate is checking: the status is asked for
  // here too, so the create button knows which gate is up.
  session_->ensureStatus(state);
  // A reference into the state, not a copy, so it is used only within this call.
  const auto& vaults = *state.passwordVaults;
  count_->setText(QString::number(vaults.size()) + QStringLiteral(" 个密码库"));
  create_->setEnabled(session_->canCreateVault());
  list_->setDragAllowed(session_->canChangeVaults());
  const std::optional<PasswordVault> current = passwords_queries::currentPasswordVault(state);
  // Fetched once before the loop and then asked for the counts of each vault by id.
  const auto listing = passwords_queries::passwordsListing(state);
  std::vector<PasswordVaultRow> rows;
  rows.reserve(vaults.size());
  for (const PasswordVault& vault : vaults) {
    const passwords_queries::PasswordVaultCounts c = listing->vaultCounts(vault.id);
    PasswordVaultRow row;
    row.vault = vault;
    // For 3 entries, 1 of them a favourite, this reads "3 条目 / 1 收藏".
    row.summary = QString::number(c.entries) + QStringLiteral(" 条目 / ") + QString::number(c.favorites) +
                  QStringLiteral(" 收藏");
    // With no current vault no row is marked.
    row.selected = current && current->id == vault.id;
    rows.push_back(std::move(row));
  }
  // The emptiness test must stay ahead of the next line, which moves the rows away. The cast gives
  // both branches of the choice one common type.
  stack_->setCurrentWidget(rows.empty() ? static_cast<QWidget*>(empty_) : list_);
  list_->vaults()->setRows(std::move(rows));
}
