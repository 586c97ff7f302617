#pragma once

#include <QDate>
#include <QWidget>
#include <functional>

#include "workspace/workspace_state.h"

class QVBoxLayout;

// The overview route's content: one card per module (boards, notes,
// schedule, navigation) with its counts and an "进入…" button, filtered by
// the shared search text; a full-width grey box when nothing matches.
// Holds no state: `show` rebuilds it from the state.
class OverviewDashboard : public QWidget {
  Q_OBJECT
 public:
  using EnterRoute = std::function<void(WorkspaceRoute)>;
  explicit OverviewDashboard(EnterRoute onEnter, QWidget* parent = nullptr);

  void show(const WorkspaceState& state, const QDate& today, const QString& searchQuery);
  using QWidget::show;

 private:
  EnterRoute onEnter_;
  QWidget* body_;
  QVBoxLayout* bodyLayout_;
  QWidget* content_ = nullptr;
};
