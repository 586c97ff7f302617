// Runs port allocations on the inventory of one resources.json through the
// product's path (the controller's resource actions on a controller whose
// persists go nowhere) and prints the allocated numbers. The time of the
// allocation calls alone goes to standard error as "elapsed_us N"; reading
// the file and building the state are outside it. Used by
// bench/resource_allocation.sh beside a python3 reference.
//
//   bench_resource_allocation <root>/resources/resources.json PLAN HOST
//                             [--strategy sequential|random] [--count N]

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <memory>

#include "features/resources/application/workspace_controller_resources.h"
#include "features/resources/infrastructure/resources_module_storage.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_state_gateway.h"

namespace {

// Returns 2, so a caller can tell a bad command line from a refused allocation, which ends with 1.
int usage() {
  std::fputs("usage: bench_resource_allocation ROOT/resources/resources.json PLAN HOST "
             "[--strategy sequential|random] [--count N]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QString strategyName = QStringLiteral("sequential");
  int count = 1;
  QStringList positional;
  // Options may stand before, between or after the positional arguments. The ++i consumes an
  // option's value along with its name; an option that comes last, with no value after it, lands
  // in the positional list instead.
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--strategy") && i + 1 < args.size()) {
      strategyName = args[++i];
    } else if (args[i] == QLatin1String("--count") && i + 1 < args.size()) {
      count = args[++i].toInt();
    } else {
      positional << args[i];
    }
  }
  // toInt gives 0 for text that isn't a number, so "--count abc" ends here just like "--count 0".
  if (positional.size() != 3 || count < 1) return usage();
  const QFileInfo file(positional[0]);
  // Only the root derived from this path reaches the storage read, so a path of another shape must
  // be turned away here.
  if (file.fileName() != QLatin1String("resources.json") || file.dir().dirName() != QLatin1String("resources")) {
    return usage();
  }
  // Two levels up from the file: /data/resources/resources.json has the directory /data/resources,
  // whose parent /data is the root.
  const QString root = QFileInfo(file.dir().absolutePath()).dir().absolutePath();
  const QString planId = positional[1];
  const QString hostId = positional[2];
  // Every name other than "random" selects sequential, misspelt ones included.
  const auto strategy = strategyName == QLatin1String("random") ? ResourcePortAllocationStrategy::random
                                                                : ResourcePortAllocationStrategy::sequential;

  ResourceCollections read = ResourcesModuleStorage::read(root, {});
  WorkspaceController controller(std::make_shared<NullStateGateway>());
  // The seed fills the rest of the state, while the resource lists are replaced by the ones read.
  // They are moved out, so read must not be used after this.
  controller.apply(WorkspaceSeed::build().copyWith(
                       {.resourceNamespaces = makeSharedList(std::move(read.namespaces)),
                        .resourceHosts = makeSharedList(std::move(read.hosts)),
                        .resources = makeSharedList(std::move(read.resources)),
                        .resourcePorts = makeSharedList(std::move(read.ports)),
                        .resourcePortPlans = makeSharedList(std::move(read.portPlans)),
                        .resourceRedisDatabasePlans = makeSharedList(std::move(read.redisDatabasePlans)),
                        .resourceRedisDatabaseUsages = makeSharedList(std::move(read.redisDatabaseUsages)),
                        .resourceTopologyPositions = makeSharedList(std::move(read.topologyPositions))}),
                   ApplyMode::silent);
  WorkspaceControllerResources actions(controller);

  std::vector<std::int64_t> numbers;
  // Reserved before the clock starts, so that push_back doesn't reallocate inside the timed loop.
  // The count is at least 1 here, which keeps the cast in range.
  numbers.reserve(static_cast<std::size_t>(count));
  QString error;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    const ResourcePortAllocationResult result = actions.allocatePortNow(hostId, QString(), planId, std::nullopt, strategy);
    // The first refusal ends the run: with --count 5 and a refusal on the third call, two numbers
    // are printed, and the elapsed time includes the refused call.
    if (!result.port) {
      error = result.error.value_or(QString());
      break;
    }
    numbers.push_back(result.port->port);
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  // Waits for outstanding persists only after the elapsed time is taken, so the wait isn't
  // counted.
  controller.persistChain().waitForFinished();
  // Standard output carries just the numbers, one per line in allocation order; the refusal and
  // the timing go to standard error, so the output can be compared directly.
  for (std::int64_t n : numbers) std::printf("%lld\n", static_cast<long long>(n));
  if (!error.isEmpty()) std::fprintf(stderr, "refused: %s\n", error.toUtf8().constData());
  std::fprintf(stderr, "elapsed_us %lld\n", static_cast<long long>(elapsed));
  return error.isEmpty() ? 0 : 1;
}
