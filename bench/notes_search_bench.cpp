// Notes search over a large tree: the time from a keystroke in the explorer's
// search field to the laid-out and painted result list. The tree comes from
// ORVELLE_NOTES_BENCH_ROOT (see notes_search.sh) or is generated once into a
// temporary folder: 10,000 native notes of about 4 KB in 200 folders.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPromise>
#include <QTemporaryDir>
#include <memory>

#include "workspace/workspace_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/notes/application/notes_search.h"
#include "features/notes/presentation/notes_explorer_pane.h"

namespace {

constexpr int kFolders = 200;
constexpr int kNotes = 10000;

QString noteText(int n) {
  QString body;
  while (body.toUtf8().size() < 3900) body += QStringLiteral("第%1篇笔记的正文，记录进度与想法。").arg(n);
  return QStringLiteral(
             "{\n  \"format\": \"blocks_v1\",\n  \"version\": 1,\n  \"blocks\": [\n    {\n      \"id\": \"b1\",\n"
             "      \"type\": \"paragraph\",\n      \"delta\": [\n        {\n          \"insert\": \"%1\\n\"\n        }\n"
             "      ]\n    }\n  ]\n}")
      .arg(body);
}

QString generateTree(const QString& root) {
  for (int folder = 0; folder < kFolders; ++folder) {
    QDir().mkpath(QStringLiteral("%1/notes/目录%2").arg(root).arg(folder, 3, 10, QLatin1Char('0')));
  }
  for (int n = 0; n < kNotes; ++n) {
    QFile f(QStringLiteral("%1/notes/目录%2/笔记%3.note").arg(root).arg(n % kFolders, 3, 10, QLatin1Char('0')).arg(n));
    if (!f.open(QIODevice::WriteOnly)) abort();
    f.write(noteText(n).toUtf8());
  }
  return root;
}


struct Fixture {
  std::unique_ptr<QTemporaryDir> temp;
  QString root;
  std::unique_ptr<WorkspaceController> controller;
  std::unique_ptr<NotesExplorerPane> pane;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture made;
    const QByteArray given = qgetenv("ORVELLE_NOTES_BENCH_ROOT");
    if (!given.isEmpty()) {
      made.root = QString::fromLocal8Bit(given);
    } else {
      made.temp = std::make_unique<QTemporaryDir>();
      made.root = generateTree(made.temp->path());
    }
    NotesWorkspaceState notes;
    notes.dataRoot = made.root;
    notes = WorkspaceControllerNotesActions::reloadNotesFromStorage(notes, std::nullopt, std::nullopt).state;
    WorkspaceState base;
    base.storage.path = made.root;
    made.controller = std::make_unique<WorkspaceController>(std::make_shared<NullStateGateway>());
    made.controller->apply(WorkspaceControllerNotesActions::adoptNotesState(base, notes), ApplyMode::silent);
    made.pane = std::make_unique<NotesExplorerPane>(made.controller.get(), NotesExplorerPane::Host{});
    made.pane->resize(360, 900);
    made.pane->show();
    return made;
  }();
  return f;
}

// One keystroke: the field's text changes, the hits are matched off the UI
// thread and arrive, the list is laid out and painted.
void typeQuery(NotesExplorerPane& pane, const QString& query) {
  pane.searchField()->setText(query);
  while (pane.searchPending()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  pane.searchResultsView()->viewport()->repaint();
}

void BM_SearchKeystroke(benchmark::State& state, const char* query) {
  Fixture& f = fixture();
  const QString q = QString::fromUtf8(query);
  typeQuery(*f.pane, q);  // the first search after the load fills the text cache
  for (auto _ : state) {
    state.PauseTiming();
    f.pane->searchField()->setText(QString());
    state.ResumeTiming();
    typeQuery(*f.pane, q);
  }
  state.counters["hits"] = static_cast<double>(f.pane->searchResultsView()->results().size());
  f.pane->searchField()->setText(QString());
}
BENCHMARK_CAPTURE(BM_SearchKeystroke, rare, "第9999篇")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SearchKeystroke, every_note, "进度")->Unit(benchmark::kMillisecond)->UseRealTime();

// The first keystroke after a load, through a new explorer pane (whose
// search cache is empty) over the loaded state: the cold search.
// `settled`: the keystroke comes once the pane's background build of the
// search index has ended (a search a moment after the load); otherwise at
// once, while that build runs.
void firstKeystroke(benchmark::State& state, const char* query, bool settled) {
  Fixture& f = fixture();
  const QString q = QString::fromUtf8(query);
  std::size_t hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto pane = std::make_unique<NotesExplorerPane>(f.controller.get(), NotesExplorerPane::Host{});
    pane->resize(360, 900);
    pane->show();
    while (settled && !pane->searchIndexReady()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    state.ResumeTiming();
    typeQuery(*pane, q);
    state.PauseTiming();
    hits = pane->searchResultsView()->results().size();
    pane.reset();
    state.ResumeTiming();
  }
  state.counters["hits"] = static_cast<double>(hits);
}
void BM_SearchFirstKeystroke(benchmark::State& state, const char* query) { firstKeystroke(state, query, false); }
void BM_SearchFirstKeystrokeIndexed(benchmark::State& state, const char* query) { firstKeystroke(state, query, true); }
BENCHMARK_CAPTURE(BM_SearchFirstKeystrokeIndexed, rare, "第9999篇")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_SearchFirstKeystrokeIndexed, every_note, "进度")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_SearchFirstKeystroke, rare, "第9999篇")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_SearchFirstKeystroke, every_note, "进度")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The first keystroke after a load: every note is flattened and lower-cased.
void BM_SearchColdCache(benchmark::State& state) {
  Fixture& f = fixture();
  const WorkspaceState& s = f.controller->state();
  for (auto _ : state) {
    NotesSearchCache cache;
    auto hits = noteSearchResults(s, QStringLiteral("第9999篇"), NotesTreeSortMode::nameAsc, &cache);
    benchmark::DoNotOptimize(hits.size());
  }
}
BENCHMARK(BM_SearchColdCache)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fixture().pane.reset();
  return 0;
}
