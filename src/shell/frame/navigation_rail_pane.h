#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "workspace/workspace_state.h"

class QLabel;
class QVBoxLayout;

// A small red dot with a white ring: an update waits to be seen.
class SettingsBadgeDot : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsBadgeDot(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One entry of the rail: the icon above the label, as wide as the rail.
// Selected: accent fill, white icon and label; otherwise grey, no fill.
class RailButton : public QAbstractButton {
  Q_OBJECT
 public:
  RailButton(const QString& icon, const QString& label, bool selected, bool badge, QWidget* parent = nullptr);
  QString label() const { return label_; }
  bool isSelected() const { return selected_; }
  bool hasBadge() const { return badge_ != nullptr; }
  void setSelected(bool selected);
  void setBadge(bool badge);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
  QString label_;
  bool selected_;
  SettingsBadgeDot* badge_ = nullptr;
};

// The rail at the window's left edge, 72 wide: one button per visible
// route in the user's order (scrolling when it does not fit) and, below
// the list, the settings button with the unread-update dot.
class NavigationRailPane : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 72;
  using RouteSelected = std::function<void(WorkspaceRoute)>;

  NavigationRailPane(RouteSelected onRouteSelected, QWidget* parent = nullptr);
  // Shows the routes in this order with their state; settings never
  // appears in `visibleRouteOrder`.
  void show(WorkspaceRoute currentRoute, const std::vector<WorkspaceRoute>& visibleRouteOrder, bool hasUnreadUpdate);
  using QWidget::show;

  // The labels of the scrolling list, top to bottom.
  QStringList routeLabels() const;
  RailButton* buttonFor(WorkspaceRoute route) const;
  RailButton* settingsButton() const { return settingsButton_; }

 private:
  RouteSelected onRouteSelected_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  std::vector<std::pair<WorkspaceRoute, RailButton*>> buttons_;
  RailButton* settingsButton_ = nullptr;
};
