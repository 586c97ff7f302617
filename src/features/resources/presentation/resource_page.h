#pragma once

// The content of the resources route: the toolbar of the shown section and
// its management table (or the table's empty state), derived from the
// controller's state at every redraw. The page keeps no state of its own:
// the section and the namespace filter live in the workspace state and are
// chosen in the management pane. Row menus, confirmations and dialogs go
// through the session's prompts; results go to the window's message bar.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/resources/application/resources_queries.h"
#include "shell/api/module_registry.h"
#include "workspace/workspace_state.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class FlowLayout;
class ResourcesRouteSession;
class ResourceTableView;
class WorkspaceControllerResources;

class ResourcePageContent : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  // The layout mode of the route showing the page; the resources route is
  // always three-column (the section and the filter are in the pane).
  ResourcePageContent(ResourcesRouteSession& session, LayoutMode layout, QWidget* parent);

  void syncWithState(const WorkspaceState& state) override;

  LayoutMode layoutMode() const { return layout_; }
  ResourceManagementSection activeSection() const { return section_; }
  ResourceTableView* table() const { return table_; }
  // True while the table's empty state shows.
  bool showsEmptyState() const;
  QString emptyTitle() const;
  QString emptyHint() const;
  // The toolbar's buttons in order.
  QList<QPushButton*> toolbarButtons() const;

  // Dialog openers: each refuses in the message bar when the list it needs
  // is empty, else opens its dialog.
  void showHostDialog(const std::optional<ResourceHost>& host);
  void showPortDialog(const std::optional<ResourcePort>& port);
  void showPortPlanDialog(const std::optional<ResourcePortPlan>& plan);
  void showRedisDatabasePlanDialog(const std::optional<ResourceRedisDatabasePlan>& plan);
  void showPortAllocationDialog(const std::optional<ResourcePortPlan>& plan);
  void showRedisDatabaseAllocationDialog(const std::optional<ResourceRedisDatabasePlan>& plan);

  // Delete and release flows (confirmation first; plans with allocations
  // are refused before any confirmation).
  void deleteHost(const ResourceHost& host);
  void deletePort(const ResourcePort& port);
  void deletePortPlan(const ResourcePortPlan& plan);
  void deleteRedisDatabasePlan(const ResourceRedisDatabasePlan& plan);
  void releaseRedisDatabase(const ResourceRedisDatabaseUsage& usage);

  // A click on a row's action: its menu, or the release.
  void runRowAction(int row, const QPoint& globalPos);

 private:
  struct ShownKey {
    const void* lists[8] = {};
    QString filter;
    QString section;
    bool operator==(const ShownKey&) const = default;
  };
  static ShownKey keyOf(const WorkspaceState& state);
  void rebuildToolbar();
  void showMessage(const QString& text);
  // The answer of a delete or release confirmation: on yes, runs `action`.
  std::function<void(bool)> afterConfirm(std::function<std::optional<QString>(WorkspaceControllerResources&)> action);
  QWidget* dialogParent() const;
  // The shell is still up and this page is its current route content.
  bool stillShown() const;

  ResourcesRouteSession& session_;
  LayoutMode layout_;
  ResourceManagementSection section_ = ResourceManagementSection::hosts;
  std::optional<ResourceManagementSection> toolbarSection_;
  std::optional<ShownKey> shown_;
  QWidget* toolbar_;
  FlowLayout* toolbarLayout_;
  QStackedWidget* stack_;
  QWidget* empty_;
  QLabel* emptyTitle_;
  QLabel* emptyHint_;
  QWidget* card_;
  ResourceTableView* table_;
};
