#pragma once

// The tool cards of the workbench page and the one place that lists them.
// A card is built once per tool id and shown again for every tab of its
// tool; `showTool` hands it the state, the tool's category and item and the
// current tab at every redraw. A tool id without a registered card shows
// the fallback card built from its catalogue entry.

#include <QString>
#include <QWidget>
#include <functional>
#include <map>

#include "features/it_tools/domain/it_tool_workbench.h"
#include "workspace/workspace_state.h"

class ItToolsRouteSession;

class ItToolCard : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual void showTool(const WorkspaceState& state, const ITToolCategory& category, const ITToolItem& tool,
                        const ItToolTabEntry& tab) = 0;
};

using ItToolCardFactory = std::function<ItToolCard*(ItToolsRouteSession& session, QWidget* parent)>;

class ItToolCardRegistry {
 public:
  void add(const QString& toolId, ItToolCardFactory factory) { factories_[toolId] = std::move(factory); }
  // The tool's factory, or null (the fallback card).
  const ItToolCardFactory* find(const QString& toolId) const {
    auto it = factories_.find(toolId);
    return it == factories_.end() ? nullptr : &it->second;
  }
  // Every card of the program (it_tool_cards.cpp).
  static const ItToolCardRegistry& builtIn();

 private:
  std::map<QString, ItToolCardFactory> factories_;
};

// Fills the registry with the program's cards: one line per tool.
void registerItToolCards(ItToolCardRegistry& registry);
