#include "features/overview/presentation/overview_module.h"

#include "core/time/clock.h"
#include "features/overview/presentation/overview_dashboard.h"
#include "shell/api/shell_context.h"

namespace {

// The dashboard as the route's page: the cards of the shell's modules, in
// module order, redrawn with the shared search text.
class OverviewPage : public OverviewDashboard, public ShellRouteView {
 public:
  OverviewPage(ShellContext& shell, QWidget* parent)
      : OverviewDashboard(
            [&shell](WorkspaceRoute target) {
              // A card's button writes pending edits before it leaves.
              shell.flushModules();
              shell.controller().setRoute(target);
            },
            parent),
        shell_(shell) {}

  void syncWithState(const WorkspaceState& state) override {
    const QDate today = Clock::current().nowLocal().date();
    std::vector<OverviewCard> cards;
    for (const ModuleDescriptor& module : shell_.modules().modules()) {
      if (!module.overviewCard) continue;
      std::optional<OverviewCard> card = module.overviewCard(state, today);
      if (!card) continue;
      // A module still being read has no counts yet: the card says so
      // rather than showing the empty lists that stand in meanwhile.
      if (shell_.controller().deferredLoadPending(module.name)) {
        card->statLines = QStringList{kOverviewLoadingText};
        card->searchText = card->title;
      }
      cards.push_back(std::move(*card));
    }
    show(cards, shell_.searchQuery());
  }

 private:
  ShellContext& shell_;
};

}  // namespace

ModuleDescriptor overviewModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("overview");
  RouteDescriptor route;
  route.route = WorkspaceRoute::overview;
  route.page = [](ShellContext& shell, QWidget* parent) -> QWidget* { return new OverviewPage(shell, parent); };
  route.showsHeader = true;
  module.routes.push_back(route);
  return module;
}
