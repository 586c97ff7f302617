#pragma once

// The tools pane of the IT tools route: the catalogue with a favourites
// group and collapsible categories. Rebuilt from the state when the
// catalogue, the selection or the expanded categories change.

#include <QPointer>
#include <QSet>
#include <QWidget>

#include "shell/api/module_registry.h"

class QScrollArea;
class QVBoxLayout;
class ItToolsRouteSession;

class ItToolsPane : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  ItToolsPane(ItToolsRouteSession& session, QWidget* parent = nullptr);
  void syncWithState(const WorkspaceState& state) override;

 private:
  void rebuild(const WorkspaceState& state);
  QWidget* buildFavorites(const WorkspaceState& state, const std::vector<const ITToolItem*>& favorites);
  QWidget* buildCategory(const WorkspaceState& state, const ITToolCategory& category);
  QWidget* buildToolItem(const WorkspaceState& state, const ITToolItem& tool);
  void openTool(const QString& toolId);

  ItToolsRouteSession& session_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  // The scrolling lists of the shown content (none while it has none).
  QPointer<QScrollArea> categoryList_;
  QPointer<QScrollArea> favoriteList_;
  // What the shown content was built from.
  const void* shownCatalogue_ = nullptr;
  QString shownCategoryId_;
  QString shownToolId_;
  QSet<QString> shownExpanded_;
  bool built_ = false;
  bool animateHighlight_ = false;
};

// Every favourite tool, catalogue order.
std::vector<const ITToolItem*> favoriteItTools(const WorkspaceState& state);
