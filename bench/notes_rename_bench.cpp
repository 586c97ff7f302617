// The worker's part of a note's rename at 10,000 and 100,000 notes, the two
// ways the notes list can be made: through a notes state copied from the
// workspace state (the record erased, the renamed one inserted at the
// front, the result moved into shared lists) and in one pass over the
// state's shared lists. One real note file is renamed back and forth in a
// temporary root; the other records are held in memory only (a rename
// never touches their files). Same work both sides, alternating
// repetitions, medians.
//   bin/bench_notes_rename_bench [--benchmark_filter=...]

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>

#include "median_runner.h"
#include "core/storage/storage_fs.h"
#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/domain/note_file_codec.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"

namespace {

using Actions = WorkspaceControllerNotesActions;

// A state of `count` notes in 100 folders (texts not held, as after a
// scan), the real note "notes/A.note" first.
WorkspaceState stateWith(const QString& root, int count) {
  std::vector<NoteFolder> folders;
  for (int f = 0; f < 100; ++f) {
    NoteFolder folder;
    folder.id = QStringLiteral("notes/f%1").arg(f);
    folder.name = QStringLiteral("f%1").arg(f);
    folder.createdAt = QStringLiteral("2026-12-01 09:%1").arg(f % 60, 2, 10, QLatin1Char('0'));
    folders.push_back(folder);
  }
  std::vector<NoteEntry> notes;
  notes.reserve(count);
  const auto real = NotesModuleStorage::readNoteEntry(root, QStringLiteral("notes/A.note"), kNotesRootId);
  if (real) notes.push_back(*real);
  for (int i = 0; notes.size() < static_cast<std::size_t>(count); ++i) {
    NoteEntry n;
    n.folderId = folders[i % folders.size()].id;
    n.title = QStringLiteral("note %1").arg(i);
    n.fileName = n.title + QStringLiteral(".note");
    n.extension = QStringLiteral(".note");
    n.id = n.folderId + QLatin1Char('/') + n.fileName;
    n.relativePath = n.id;
    n.createdAt = QStringLiteral("2026-12-%1 10:00").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    n.updatedAt = QStringLiteral("2026-12-%1 11:%2").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
    notes.push_back(std::move(n));
  }
  WorkspaceStateChanges changes;
  changes.storage = WorkspaceStore::defaultStorageProfile(root);
  changes.folders = makeSharedList(std::move(folders));
  changes.notes = makeSharedList(std::move(notes));
  return WorkspaceSeed::build().copyWith(changes);
}

struct Root {
  QTemporaryDir dir;
  WorkspaceState state;
  bool atA = true;
  explicit Root(int count) {
    QDir().mkpath(dir.path() + QStringLiteral("/notes"));
    StorageFs::writeTextIfChanged(dir.path() + QStringLiteral("/notes/A.note"),
                               NoteFileCodec::serializeNoteDocument(NoteDocument{}));
    state = stateWith(dir.path(), count);
  }
  QString current() const { return atA ? QStringLiteral("notes/A.note") : QStringLiteral("notes/B.note"); }
  QString nextTitle() const { return atA ? QStringLiteral("B") : QStringLiteral("A"); }
  void take(const NotesSharedLists& lists) {
    WorkspaceStateChanges changes;
    changes.notes = lists.notes;
    changes.folders = lists.folders;
    state = state.copyWith(changes);
    atA = !atA;
  }
};

Root& rootOf(int count) {
  static std::map<int, std::unique_ptr<Root>> roots;
  auto& root = roots[count];
  if (!root) root = std::make_unique<Root>(count);
  return *root;
}

void copiedNotesState(benchmark::State& bench) {
  Root& root = rootOf(static_cast<int>(bench.range(0)));
  for (auto _ : bench) {
    const WorkspaceState started = root.state;
    NotesActionResult result = Actions::renameNote(Actions::notesStateOf(started), root.current(), root.nextTitle());
    const NotesSharedLists lists = Actions::shareNotesLists(started, std::move(result.state.lists));
    root.take(lists);
  }
}

void sharedLists(benchmark::State& bench) {
  Root& root = rootOf(static_cast<int>(bench.range(0)));
  for (auto _ : bench) {
    const WorkspaceState started = root.state;
    NotesSharedLists lists;
    const NotesActionResult result = Actions::renameNote(started, root.current(), root.nextTitle(), lists);
    root.take(lists);
  }
}

BENCHMARK(copiedNotesState)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(sharedLists)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bench_medians::run(argc, argv, 9);
  return 0;
}
