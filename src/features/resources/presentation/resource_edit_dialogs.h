/*
 * Declares four form dialogs over a shared ResourceDialog base, for hosts, ports, port plans and
 * Redis database plans. A constructor takes the record to edit as an optional, which is empty when
 * a new one is being made, and the dialog keeps its own copy beside the input widgets. The chosen
 * namespace or host is held as a string next to its combo box. Saving goes through the submit()
 * override, and the accessors hand out the live widgets, the message texts and, in some dialogs,
 * the current choice.
 */
#pragma once

// The four dialogs that create and edit resource records. Each builds a
// whole record from its form and hands it to the matching create or update
// action; validators run only when saving and show under their field; an
// action's refusal shows in the dialog's own message bar and the dialog
// stays open with everything as entered; success closes it.

#include <QString>
#include <optional>

#include "features/resources/domain/resource_records.h"
#include "features/resources/presentation/resource_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// A text field of three lines for notes.
QPlainTextEdit* makeResourceNoteField(QWidget* parent);

class ResourceHostEditDialog : public ResourceDialog {
  Q_OBJECT
 public:
  ResourceHostEditDialog(ShellContext& shell, WorkspaceControllerResources& actions,
                         std::optional<ResourceHost> host, QWidget* parent);
  void submit() override;

  QLineEdit* nameField() const { return name_; }
  QComboBox* namespaceField() const { return namespaceCombo_; }
  QLineEdit* aliasesField() const { return aliases_; }
  QPlainTextEdit* noteField() const { return note_; }
  QString nameMessage() const;
  QString chosenNamespace() const { return namespaceName_; }

 private:
  void redraw();

  // Held by value, so later changes to the caller's record do not reach an open form. An empty
  // value means there is no existing record to update.
  std::optional<ResourceHost> host_;
  // The choice is stored as the namespace's name, not an id, because hosts refer to their
  // namespace by name.
  QString namespaceName_;
  // These pointers have no initialiser here, so the constructor must assign them before an
  // accessor or redraw() reads one.
  QLineEdit* name_;
  QComboBox* namespaceCombo_;
  QLineEdit* aliases_;
  QPlainTextEdit* note_;
  QLabel* nameMessage_;
};

class ResourcePortEditDialog : public ResourceDialog {
  Q_OBJECT
 public:
  ResourcePortEditDialog(ShellContext& shell, WorkspaceControllerResources& actions, std::optional<ResourcePort> port,
                         QWidget* parent);
  void submit() override;

  QComboBox* hostField() const { return hostCombo_; }
  QLineEdit* portField() const { return port_; }
  QPlainTextEdit* noteField() const { return note_; }
  QString portMessage() const;

 private:
  void redraw();

  std::optional<ResourcePort> record_;
  // Here the link is an id: a port belongs to a host by id, whereas a host belongs to a namespace
  // by name.
  QString hostId_;
  QComboBox* hostCombo_;
  QLineEdit* port_;
  QPlainTextEdit* note_;
  QLabel* portMessage_;
};

class ResourcePortPlanEditDialog : public ResourceDialog {
  Q_OBJECT
 public:
  ResourcePortPlanEditDialog(ShellContext& shell, WorkspaceControllerResources& actions,
                             std::optional<ResourcePortPlan> plan, QWidget* parent);
  void submit() override;

  QComboBox* namespaceField() const { return namespaceCombo_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* startField() const { return start_; }
  QLineEdit* endField() const { return end_; }
  QPlainTextEdit* noteField() const { return note_; }
  QString chosenNamespace() const { return namespace_; }
  // A list and not a single text, because the name, start and end fields have separate message
  // labels and can be wrong at the same time.
  QStringList fieldMessages() const;

 private:
  void redraw();

  std::optional<ResourcePortPlan> plan_;
  QString namespace_;
  QComboBox* namespaceCombo_;
  QLineEdit* name_;
  QLineEdit* start_;
  QLineEdit* end_;
  QPlainTextEdit* note_;
  QLabel* nameMessage_;
  QLabel* startMessage_;
  QLabel* endMessage_;
};

class ResourceRedisDatabasePlanEditDialog : public ResourceDialog {
  Q_OBJECT
 public:
  ResourceRedisDatabasePlanEditDialog(ShellContext& shell, WorkspaceControllerResources& actions,
                                      std::optional<ResourceRedisDatabasePlan> plan, QWidget* parent);
  void submit() override;

  QComboBox* hostField() const { return hostCombo_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* startField() const { return start_; }
  QLineEdit* endField() const { return end_; }
  QPlainTextEdit* noteField() const { return note_; }
  QString chosenHostId() const { return hostId_; }
  QStringList fieldMessages() const;

 private:
  void redraw();

  std::optional<ResourceRedisDatabasePlan> plan_;
  // Kept apart from the combo box, so chosenHostId() can answer without reading the widget.
  QString hostId_;
  QComboBox* hostCombo_;
  QLineEdit* name_;
  QLineEdit* start_;
  QLineEdit* end_;
  QPlainTextEdit* note_;
  QLabel* nameMessage_;
  QLabel* startMessage_;
  QLabel* endMessage_;
};
