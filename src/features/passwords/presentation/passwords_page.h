#pragma once

// The content area of the passwords route: the gate. While no status is
// known, a progress indicator; then, in this order, the migration gate, the
// setup gate, the lock gate, or (unlocked) the entries page. Every redraw
// makes sure a status check runs for the current data root.

#include <QFrame>
#include <QWidget>

#include "shell/api/module_registry.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class PasswordsEntriesPage;
class PasswordsRouteSession;
enum class PasswordGateView;

// One gate card: a title, its texts, the last failure in small red text
// and the buttons of the gate.
struct PasswordGateCard {
  QWidget* page = nullptr;  // the centred page holding the card
  QFrame* card = nullptr;
  QLabel* message = nullptr;
  QPushButton* primary = nullptr;
  QPushButton* secondary = nullptr;  // open folder / import / quick unlock
  QPushButton* cancel = nullptr;     // stops a running unlock or import
};

class PasswordsPage : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  PasswordsPage(PasswordsRouteSession* session, QWidget* parent);
  void syncWithState(const WorkspaceState& state) override;

  // What the page shows now (for tests and previews).
  QWidget* currentView() const;
  QWidget* checkingView() const { return checking_; }
  const PasswordGateCard& migrationGate() const { return migration_; }
  const PasswordGateCard& setupGate() const { return setup_; }
  const PasswordGateCard& unlockGate() const { return unlock_; }
  PasswordsEntriesPage* entriesPage() const { return entries_; }
  QLabel* statusErrorLabel() const { return statusError_; }

 private:
  PasswordGateCard buildCard(const QString& objectName, const QString& title, const QStringList& texts);
  void syncCard(PasswordGateCard& card, const QString& primaryText, const QString& busyText);
  PasswordGateCard* gateFor(PasswordGateView view);

  PasswordsRouteSession* session_;
  QStackedWidget* stack_;
  QWidget* checking_;
  QLabel* statusError_;
  PasswordGateCard migration_;
  PasswordGateCard setup_;
  PasswordGateCard unlock_;
  PasswordsEntriesPage* entries_;
};
