// The navigation HTML export on a data root, for bench/nav_export.sh:
//
//   bench_nav_export <data root> <out dir>
//
// Reads the bookmark tree, builds the export spaces as the navigator pane's
// export does (every space, categories holding links), and writes the page
// into <out dir> under the name of 2026-01-01 00:00:00. The time of the
// read, the build and the write goes to standard error as "elapsed_us N";
// the written path to standard output.

#include <QCoreApplication>
#include <chrono>
#include <cstdio>

#include "features/navigation/domain/navigator_model.h"
#include "features/navigation/infrastructure/navigation_export.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fputs("usage: bench_nav_export <data root> <out dir>\n", stderr);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString out = QString::fromLocal8Bit(argv[2]);
  const auto started = std::chrono::steady_clock::now();
  const NavigationSnapshot snapshot = NavigationModuleStorage::read(root);
  std::vector<NavExportSpace> spaces;
  for (const NavSpace& space : snapshot.spaces) {
    NavExportSpace exported{space, {}};
    for (const NavCategory& category : categoriesForNavSpace(snapshot.categories, space)) {
      if (!category.items.empty()) exported.categories.push_back(category);
    }
    spaces.push_back(std::move(exported));
  }
  NavigationExporter::Environment environment;
  environment.pickFolder = [out] { return std::optional<QString>(out); };
  environment.now = [] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)); };
  const QString title = spaces.size() == 1 ? spaces.front().space.name : QStringLiteral("导航");
  const NavigationExportResult result = NavigationExporter::exportSpaces(spaces, title, environment);
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  if (!result.success) {
    std::fprintf(stderr, "%s\n", qPrintable(result.message));
    return 1;
  }
  std::fprintf(stderr, "elapsed_us %lld\n", static_cast<long long>(elapsed));
  std::printf("%s\n", qPrintable(result.path));
  return 0;
}
