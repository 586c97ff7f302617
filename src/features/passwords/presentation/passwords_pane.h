#pragma once

// The middle pane of the passwords route, whatever the gate shows: the
// vaults in the user's order with their entry and favourite counts, the
// current one marked; a click selects, the handle drags to reorder, the row
// menu edits or deletes; "新建密码库" in the header.

#include <QWidget>

#include "shell/api/module_registry.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class PasswordVaultListView;
class PasswordsRouteSession;

class PasswordsPane : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  PasswordsPane(PasswordsRouteSession* session, QWidget* parent);
  void syncWithState(const WorkspaceState& state) override;

  QPushButton* createButton() const { return create_; }
  QLabel* countLabel() const { return count_; }
  PasswordVaultListView* list() const { return list_; }
  bool showsEmptyText() const;

 private:
  PasswordsRouteSession* session_;
  QPushButton* create_;
  QLabel* count_;
  QStackedWidget* stack_;
  PasswordVaultListView* list_;
  QLabel* empty_;
};
