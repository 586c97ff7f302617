#pragma once

// The two allocation dialogs: a port for a host (from a port plan of the
// host's namespace, or a number the user names) and a Redis database number
// from a Redis plan. They only read the state; every allocation goes
// through the engine. A refusal shows in the dialog's message bar and the
// dialog stays open; success closes it and tells the window's bar.

#include <QString>
#include <optional>

#include "features/resources/domain/resource_records.h"
#include "features/resources/presentation/resource_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace resource_allocation_dialog_texts {
inline const QString portNotANumber = QStringLiteral("请输入有效的端口号。");
inline const QString databaseNotANumber = QStringLiteral("请输入有效的 DB 编号。");
inline const QString portFailed = QStringLiteral("端口分配失败");
inline const QString databaseFailed = QStringLiteral("Redis DB 分配失败");
QString portAllocated(std::int64_t port);
QString databaseAllocated(std::int64_t database);
}  // namespace resource_allocation_dialog_texts

class ResourcePortAllocationDialog : public ResourceDialog {
  Q_OBJECT
 public:
  ResourcePortAllocationDialog(ShellContext& shell, WorkspaceControllerResources& actions,
                               std::optional<ResourcePortPlan> plan, const QString& initialHostId, QWidget* parent);
  void submit() override;

  QComboBox* planField() const { return planCombo_; }
  QComboBox* hostField() const { return hostCombo_; }
  QLineEdit* portField() const { return port_; }
  QComboBox* strategyField() const { return strategyCombo_; }
  QPlainTextEdit* noteField() const { return note_; }
  QString planId() const { return planId_; }
  QString hostId() const { return hostId_; }
  ResourcePortAllocationStrategy strategy() const { return strategy_; }
  bool strategyShown() const;
  QString rangeText() const;
  // Chooses a drop-down entry as the user would.
  void choosePlan(int index);
  void chooseHost(int index);
  void chooseStrategy(int index);

 private:
  void redraw();

  QString planId_;
  QString hostId_;
  ResourcePortAllocationStrategy strategy_ = ResourcePortAllocationStrategy::sequential;
  QComboBox* planCombo_;
  QComboBox* hostCombo_;
  QLineEdit* port_;
  QLabel* range_;
  QLabel* strategyLabel_;
  QComboBox* strategyCombo_;
  QPlainTextEdit* note_;
};

class ResourceRedisDatabaseAllocationDialog : public ResourceDialog {
  Q_OBJECT
 public:
  ResourceRedisDatabaseAllocationDialog(ShellContext& shell, WorkspaceControllerResources& actions,
                                        std::optional<ResourceRedisDatabasePlan> plan, QWidget* parent);
  void submit() override;

  QComboBox* planField() const { return planCombo_; }
  QLineEdit* numberField() const { return number_; }
  QComboBox* strategyField() const { return strategyCombo_; }
  QPlainTextEdit* noteField() const { return note_; }
  QString planId() const { return planId_; }
  QString hostLine() const;
  bool strategyShown() const;
  void choosePlan(int index);
  void chooseStrategy(int index);

 private:
  void redraw();

  QString planId_;
  ResourcePortAllocationStrategy strategy_ = ResourcePortAllocationStrategy::sequential;
  QComboBox* planCombo_;
  QLabel* host_;
  QLineEdit* number_;
  QLabel* range_;
  QLabel* strategyLabel_;
  QComboBox* strategyCombo_;
  QPlainTextEdit* note_;
};
