// Storage write paths: the atomic text write of a 4 KB file and
// writeJsonIfChanged of an unchanged 100 KB document, next to the floor of
// a plain write + fsync of the same bytes (what `dd conv=fsync` does).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

#include "workspace/workspace_store.h"
#include "core/storage/serial_queue.h"
#include "core/storage/storage_fs.h"

namespace {

// Function-local static, so the directory is made on first use and removed with its contents when
// the program exits.
QTemporaryDir& benchDir() {
  static QTemporaryDir dir;
  return dir;
}

// All ASCII, so the 4096 characters become exactly 4096 bytes of UTF-8.
QString text4k() { return QString(4096, QChar('x')); }

Json document100k() {
  Json doc = Json::object();
  Json items = Json::array();
  for (int i = 0; i < 1000; ++i) {
    items.push_back(Json{{"id", "task-" + std::to_string(1767225600000000LL + i)},
                         {"title", "任务标题 " + std::to_string(i)},
                         {"done", i % 2 == 0},
                         {"scale", 1.0}});
  }
  doc["items"] = items;
  return doc;
}

// The path and bytes are prepared before the loop, so an iteration times only open, write, fsync
// and close.
void BM_ReferencePlainWriteFsync(benchmark::State& state) {
  const QByteArray path = QFile::encodeName(benchDir().filePath("plain.txt"));
  const QByteArray bytes = text4k().toUtf8();
  for (auto _ : state) {
    // O_TRUNC empties the file left by the previous pass, so each write starts from the same
    // state.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(::write(fd, bytes.constData(), bytes.size()));
    ::fsync(fd);
    ::close(fd);
  }
}
BENCHMARK(BM_ReferencePlainWriteFsync)->Unit(benchmark::kMicrosecond);

void BM_AtomicWriteText4k(benchmark::State& state) {
  const QString path = benchDir().filePath("atomic.txt");
  const QString text = text4k();
  for (auto _ : state) {
    // The future is awaited inside the timed loop, so the figure covers a finished write and not
    // just queueing it.
    awaitFuture(StorageFs::atomicWriteText(path, text));
  }
}
BENCHMARK(BM_AtomicWriteText4k)->Unit(benchmark::kMicrosecond);

void BM_WriteJsonIfChangedUnchanged100k(benchmark::State& state) {
  const QString path = benchDir().filePath("doc.json");
  const Json doc = document100k();
  // This untimed first write puts the document on disk, so the timed calls meet content equal to
  // their own.
  StorageFs::writeJsonIfChanged(path, doc);
  state.counters["bytes"] = static_cast<double>(QFile(path).size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(StorageFs::writeJsonIfChanged(path, doc));
  }
}
BENCHMARK(BM_WriteJsonIfChangedUnchanged100k)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt event handling needs an application object, so it exists before the first benchmark runs.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
