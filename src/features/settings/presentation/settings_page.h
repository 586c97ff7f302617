#pragma once

#include <QFrame>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "shell/api/module_registry.h"
#include "workspace/workspace_state.h"

class AppUpdateCard;
class ShellContext;
class ToggleSwitch;
class QLabel;
class QVBoxLayout;
class SettingsRouteOrderList;

// One row of the route order card.
struct SettingsRouteOrderItem {
  WorkspaceRoute route;
  QString name;  // stored name
  QString icon;
  QString label;
  bool visible;
  std::function<void(bool)> onVisibilityChanged;
};

// A row: drag handle, icon, label, "显示"/"隐藏" and a switch.
class SettingsRouteOrderTile : public QFrame {
  Q_OBJECT
 public:
  SettingsRouteOrderTile(const SettingsRouteOrderItem& item, SettingsRouteOrderList* list, int index,
                         QWidget* parent = nullptr);
  // Shows another item (or the same one changed) in this row: the row and
  // its switch stay, so a click on the switch leaves it under the pointer
  // and keeps its focus.
  void setItem(const SettingsRouteOrderItem& item);
  QWidget* dragHandle() const { return handle_; }
  ToggleSwitch* visibilitySwitch() const { return switch_; }
  QLabel* stateLabel() const { return state_; }
  int index() const { return index_; }

 private:
  QWidget* handle_;
  QLabel* icon_;
  QLabel* label_;
  ToggleSwitch* switch_;
  QLabel* state_;
  int index_;
  std::function<void(bool)> onVisibilityChanged_;
};

// The reorderable list of route rows, 8 px apart. A row moves only by its
// handle; a drop reports (old index, new index) where the new index counts
// positions before the row is removed (one place down = old + 2). New items
// are shown in the rows already there; only a change of their number adds
// or removes rows.
class SettingsRouteOrderList : public QWidget {
  Q_OBJECT
 public:
  using Reorder = std::function<void(int oldIndex, int newIndex)>;
  SettingsRouteOrderList(Reorder onReorder, QWidget* parent = nullptr);
  void setItems(const std::vector<SettingsRouteOrderItem>& items);
  std::vector<SettingsRouteOrderTile*> tiles() const { return tiles_; }

  // Driven by the rows' handles (positions in this widget's coordinates).
  void beginDrag(int index);
  void dragTo(int y);
  void endDrag(int y);
  bool isDragging() const { return dragIndex_.has_value(); }

 private:
  int dropIndexAt(int y) const;
  Reorder onReorder_;
  QVBoxLayout* layout_;
  std::vector<SettingsRouteOrderTile*> tiles_;
  std::optional<int> dragIndex_;
  QFrame* indicator_;
};

// The settings route: update card, data-root card, diagnostics card and
// the route order card, in a scrolling column.
class SettingsPage : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  SettingsPage(ShellContext& shell, QWidget* parent = nullptr);
  void syncWithState(const WorkspaceState& state) override;

  // "设置数据根目录": the switch dialog; a confirmed path goes to the
  // bootstrap, which saves the current root and switches after this handler
  // returned. When the save fails the user is asked whether to switch
  // without saving; declining keeps the current root.
  void promptSwitchDataRoot();
  // Asks whether to switch although the current root could not be saved
  // (`reason`: the modules and the Chinese reason; `details`: the files and
  // the system's text, behind "详情"); answers through `done`. Replaceable
  // in tests.
  std::function<void(QWidget* context, const QString& reason, const QString& details, std::function<void(bool)> done)>
      askSwitchWithoutSaving;
  // "导出诊断日志": the result in the message bar.
  void exportDiagnostics();


  AppUpdateCard* updateCard() const { return updateCard_; }
  SettingsRouteOrderList* routeOrderList() const { return routeList_; }
  QLabel* rootPathLabel() const { return rootPath_; }

 private:
  ShellContext& shell_;
  AppUpdateCard* updateCard_;
  QLabel* rootPath_;
  SettingsRouteOrderList* routeList_;
};

// The settings route: the page above, with the header.
ModuleDescriptor settingsModule();
