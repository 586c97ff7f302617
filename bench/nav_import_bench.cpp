// A bulk link import of 10,000 and 100,000 lines (every link tagged, as an
// import with shared tags makes them) into one category of a fresh data
// root, through NavigationModuleStorage::createItemFiles batch after batch
// with the actions' pacing and recordCreatedItems once, beside a plain loop that writes the same link files
// (open, write, close: no flush) and then meta.json once. Both sides start
// from an empty root each run; runs alternate; medians. The import's
// longest job (a batch, or the meta.json write at its end) is what a save
// queued behind it waits at most.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <QSet>

#include "core/storage/storage_fs.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"
#include "median_runner.h"

namespace {

using Storage = NavigationModuleStorage;

const QString kCategory = QStringLiteral("navigation/默认/导入");

std::vector<NavItemDraft> drafts(int count) {
  QString text;
  for (int i = 0; i < count; ++i) {
    text += i % 3 == 0 ? QStringLiteral("https://www.site%1.example/path\n").arg(i)
                       : QStringLiteral("站点 %1 | https://site%1.example/\n").arg(i);
  }
  return parseNavImportDrafts(text, {QStringLiteral("导入"), QStringLiteral("书签")});
}

const std::vector<NavItemDraft>& draftsFor(int count) {
  static std::map<int, std::vector<NavItemDraft>> cache;
  auto it = cache.find(count);
  if (it == cache.end()) it = cache.emplace(count, drafts(count)).first;
  return it->second;
}

void importInBatches(benchmark::State& state, int count) {
  const std::vector<NavItemDraft>& list = draftsFor(count);
  double batches = 0;
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir root;
    batches = 0;
    longest = 0;
    state.ResumeTiming();
    std::shared_ptr<Storage::ImportNames> names;
    QStringList ids;
    std::vector<QStringList> tags;
    for (std::size_t next = 0; next < list.size(); ++batches) {
      QElapsedTimer clock;
      clock.start();
      const Storage::ItemsBatch batch = Storage::createItemFiles(root.path(), kCategory, list, next, 150, names);
      longest = std::max(longest, static_cast<double>(clock.elapsed()));
      ids += batch.ids;
      tags.insert(tags.end(), batch.tags.begin(), batch.tags.end());
      next = batch.next;
    }
    // The last job: meta.json once.
    QElapsedTimer clock;
    clock.start();
    Storage::recordCreatedItems(root.path(), kCategory, ids, tags);
    longest = std::max(longest, static_cast<double>(clock.elapsed()));
    state.PauseTiming();
    root.remove();
    state.ResumeTiming();
  }
  state.counters["batches"] = batches;
  state.counters["longest_batch_ms"] = longest;
}

// The floor: the same files and one meta.json, written with no care.
void plainLoop(benchmark::State& state, int count) {
  const std::vector<NavItemDraft>& list = draftsFor(count);
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir root;
    state.ResumeTiming();
    const QString folder = root.filePath(kCategory);
    QDir().mkpath(folder);
    QSet<QString> taken;
    Json order = Json::array();
    Json items = Json::object();
    auto& entries = static_cast<Json::object_t::Container&>(items.get_ref<Json::object_t&>());
    for (const NavItemDraft& draft : list) {
      QString name = StorageFs::sanitizeFileSystemName(draft.title) + QStringLiteral(".txt");
      for (int n = 2; taken.contains(name); ++n) name = draft.title + QStringLiteral(" %1.txt").arg(n);
      taken.insert(name);
      QFile file(folder + QLatin1Char('/') + name);
      file.open(QIODevice::WriteOnly);
      file.write(Storage::itemFileText(QString(), false, draft.url).toUtf8());
      file.close();
      const std::string id = (kCategory + QLatin1Char('/') + name).toStdString();
      order.push_back(id);
      entries.emplace_back(id, Json{{"tags", jsonTextList(draft.tags)}});
    }
    Json document = {{"schemaVersion", 1},
                     {"spaceOrder", Json::array()},
                     {"categoryOrder", Json::array({kCategory.toStdString()})},
                     {"spaces", Json::object()},
                     {"categories", {{kCategory.toStdString(), {{"itemOrder", order}}}}},
                     {"items", items}};
    QFile meta(root.filePath(QStringLiteral("navigation/meta.json")));
    meta.open(QIODevice::WriteOnly);
    meta.write(prettyJson(document).toUtf8());
    meta.close();
    state.PauseTiming();
    root.remove();
    state.ResumeTiming();
  }
}

}  // namespace


int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (const int count : {10000, 100000}) {
    const std::string size = std::to_string(count);
    benchmark::RegisterBenchmark(("BM_ImportInBatches_" + size).c_str(), importInBatches, count)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(("BM_PlainLoop_" + size).c_str(), plainLoop, count)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  const auto medians = bench_medians::run(argc, argv, 5);
  std::printf("\nmedians (import in batches beside the plain loop):\n");
  for (const char* size : {"10000", "100000"}) {
    const std::string batched = std::string("BM_ImportInBatches_") + size;
    const std::string plain = std::string("BM_PlainLoop_") + size;
    if (!medians.count(batched) || !medians.count(plain)) continue;
    const auto& counters = medians.at(batched).counters;
    std::printf("  %6s lines: import %8.0f ms (%2.0f batches, longest %4.0f ms), plain loop %8.0f ms, ratio %.2f\n",
                size, medians.at(batched).ms, counters.at("batches"), counters.at("longest_batch_ms"),
                medians.at(plain).ms, medians.at(batched).ms / medians.at(plain).ms);
  }
  return 0;
}
