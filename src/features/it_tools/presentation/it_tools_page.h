#pragma once

// The workbench page: the card of the current tool in its current tab (one
// card per tool id, kept while the page lives), or the empty prompt.

#include <QHash>
#include <QWidget>

#include "shell/api/module_registry.h"

class QStackedWidget;
class ItToolCard;
class ItToolCardRegistry;
class ItToolsRouteSession;

class ItToolsPage : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  ItToolsPage(ItToolsRouteSession& session, const ItToolCardRegistry& cards, QWidget* parent = nullptr);
  void syncWithState(const WorkspaceState& state) override;
  // The card shown now, or null with the empty prompt.
  ItToolCard* currentCard() const;
  ItToolCard* cardFor(const QString& toolId) const { return cards_.value(toolId); }

 private:
  ItToolsRouteSession& session_;
  const ItToolCardRegistry& registry_;
  QStackedWidget* stack_;
  QWidget* empty_;
  QHash<QString, ItToolCard*> cards_;
};
