// Scan of a large notes tree. The tree comes from ORVELLE_NOTES_BENCH_ROOT
// (a data root whose notes folder is already filled, see notes_scan.sh) or
// is generated once into a temporary folder: 10,000 native notes of about
// 4 KB with their sidecars in 200 folders.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "features/notes/infrastructure/notes_module_storage.h"

namespace {

// Times NotesModuleStorage::read twice over one notes tree: as a blocking call, then from a pool
// thread while the caller pumps events. Both benchmarks ask benchRoot for the data root before
// their timed loops, so building the tree never counts, and the second one reuses the same files.
// The counters they report come from the snapshots and the loop's clock.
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

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // Stops the process rather than time an incomplete tree.
  if (!f.open(QIODevice::WriteOnly)) abort();
  f.write(bytes);
}

QString generateTree(const QString& root) {
  for (int folder = 0; folder < kFolders; ++folder) {
    const QString dir = QStringLiteral("%1/notes/目录%2").arg(root).arg(folder, 3, 10, QLatin1Char('0'));
    QDir().mkpath(dir);
    writeFile(dir + QStringLiteral("/meta.json"), "{\n  \"createdAt\": \"2026-03-01T10:00:00.000\"\n}");
  }
  for (int n = 0; n < kNotes; ++n) {
    // The remainder spreads the notes evenly, 50 to a folder: note 457 goes into folder 057. These
    // folders must already exist, since QFile doesn't create them.
    const QString file = QStringLiteral("%1/notes/目录%2/笔记%3.note").arg(root).arg(n % kFolders, 3, 10, QLatin1Char('0')).arg(n);
    writeFile(file, noteText(n).toUtf8());
    writeFile(file + QStringLiteral(".meta.json"),
              "{\n  \"starred\": false,\n  \"createdAt\": \"2026-03-01T10:00:00.000\",\n"
              "  \"updatedAt\": \"2026-03-02T10:00:00.000\"\n}");
  }
  return root;
}

const QString& benchRoot() {
  // Static, so the generated folder lasts until the process exits, when QTemporaryDir deletes it.
  // A root given by the environment is left in place.
  static std::unique_ptr<QTemporaryDir> temp;
  static const QString root = [] {
    const QByteArray given = qgetenv("ORVELLE_NOTES_BENCH_ROOT");
    if (!given.isEmpty()) return QString::fromLocal8Bit(given);
    temp = std::make_unique<QTemporaryDir>();
    return generateTree(temp->path());
  }();
  return root;
}

void BM_NotesScan(benchmark::State& state) {
  const QString root = benchRoot();
  std::size_t notes = 0;
  for (auto _ : state) {
    const NotesSnapshot snapshot = NotesModuleStorage::read(root);
    notes = snapshot.notes.size();
    benchmark::DoNotOptimize(notes);
  }
  state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_NotesScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The scan runs on a worker while this thread keeps serving its event loop:
// the counter is the longest gap between two turns of the loop.
void BM_NotesScanUiThreadGap(benchmark::State& state) {
  const QString root = benchRoot();
  double worstGapMs = 0;
  for (auto _ : state) {
    // The root is captured by value, so the worker has its own copy.
    QFuture<NotesSnapshot> scan = QtConcurrent::run([root] { return NotesModuleStorage::read(root); });
    QElapsedTimer timer;
    timer.start();
    qint64 last = 0;
    while (!scan.isFinished()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      const qint64 now = timer.nsecsElapsed();
      // With turns ending at 4 ms and 9 ms the second gap is 5 ms. The maximum is kept across
      // iterations.
      worstGapMs = std::max(worstGapMs, (now - last) / 1e6);
      last = now;
    }
    benchmark::DoNotOptimize(scan.result().notes.size());
  }
  state.counters["worst_ui_gap_ms"] = worstGapMs;
}
BENCHMARK(BM_NotesScanUiThreadGap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // A mistyped flag ends the run before any tree is generated.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
