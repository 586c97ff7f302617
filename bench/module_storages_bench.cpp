// What one persist costs the always-written module storages: the password
// write unlocked (every vault file rebuilt, one Argon2d derivation each) and
// locked (index comparison only), and the canvases write of an unchanged tree.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "features/canvases/infrastructure/canvases_module_storage.h"
#include "features/passwords/infrastructure/passwords_module_storage.h"

namespace {

// Each benchmark fills a fresh temporary data root outside its loop and times nothing but repeated
// writes of the same content. The password benchmarks share a fixture that creates the secure
// store, but whether the store is unlocked is state of PasswordsModuleStorage itself and outlives
// the fixture. Both therefore call lock: one after its loop, the other before it, to reach the
// state it measures.
const QString kMaster = QStringLiteral("bench master password");

struct PasswordFixture {
  QTemporaryDir dir;
  std::vector<PasswordVault> vaults;
  std::vector<PasswordEntry> entries;
  PasswordEntriesOrigin origin;

  PasswordFixture(int vaultCount, int entriesPerVault) {
    PasswordsModuleStorage::initializeSecureStore(dir.path(), kMaster);
    // The origin comes from reading the new store and is handed back with each unlocked write.
    origin = PasswordsModuleStorage::read(dir.path(), {}, {}).entriesOrigin;
    for (int v = 0; v < vaultCount; ++v) {
      PasswordVault vault;
      vault.id = QStringLiteral("password-vault-%1").arg(v);
      vault.name = QStringLiteral("Vault %1").arg(v);
      vaults.push_back(vault);
      for (int i = 0; i < entriesPerVault; ++i) {
        PasswordEntry e;
        e.id = QStringLiteral("password-entry-%1-%2").arg(v).arg(i);
        // Entries of all vaults sit in one flat list, so this id ties an entry to its vault; 3
        // vaults of 100 give 300 entries.
        e.vaultId = vault.id;
        // Odd entries go to a nested group and even ones get an empty path, half and half.
        e.groupPath = i % 2 ? QStringLiteral("Work/Mail") : QString();
        e.title = QStringLiteral("条目 %1").arg(i);
        e.account = QStringLiteral("user%1@example.com").arg(i);
        e.password = QStringLiteral("p4ss-%1").arg(i * 7919);
        e.updatedAt = QStringLiteral("2026-03-01 09:05");
        entries.push_back(e);
      }
    }
  }
};

void BM_PasswordsWriteUnlocked(benchmark::State& state) {
  // The argument is the number of vaults, so the runs cover 100 and 300 entries and show how the
  // cost grows per vault.
  PasswordFixture fixture(static_cast<int>(state.range(0)), 100);
  for (auto _ : state) {
    PasswordsModuleStorage::write(fixture.dir.path(), fixture.vaults, fixture.entries, fixture.origin);
  }
  PasswordsModuleStorage::lock();
}
BENCHMARK(BM_PasswordsWriteUnlocked)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_PasswordsWriteLocked(benchmark::State& state) {
  PasswordFixture fixture(3, 100);
  // This write has to come before lock: it stores the vaults that the locked writes are then
  // compared with.
  PasswordsModuleStorage::write(fixture.dir.path(), fixture.vaults, fixture.entries, fixture.origin);
  PasswordsModuleStorage::lock();
  for (auto _ : state) {
    // The vault list stays the same, while entries and origin are passed empty.
    PasswordsModuleStorage::write(fixture.dir.path(), fixture.vaults, {}, {});
  }
}
BENCHMARK(BM_PasswordsWriteLocked)->Unit(benchmark::kMicrosecond);

void BM_CanvasesWriteUnchanged(benchmark::State& state) {
  QTemporaryDir dir;
  std::vector<CanvasWorkspace> workspaces;
  // Builds 5 workspaces of 20 canvases with 50 elements each, 5000 elements in all.
  for (int w = 0; w < 5; ++w) {
    CanvasWorkspace ws;
    ws.id = QStringLiteral("canvas-workspace-%1").arg(w);
    ws.name = QStringLiteral("Space %1").arg(w);
    for (int c = 0; c < 20; ++c) {
      CanvasFile canvas;
      canvas.id = QStringLiteral("canvas-%1-%2").arg(w).arg(c);
      canvas.name = QStringLiteral("Canvas %1").arg(c);
      canvas.updatedAt = QStringLiteral("2026-03-01 09:05");
      canvas.scene = createEmptyCanvasScene(canvas.name);
      for (int e = 0; e < 50; ++e) canvas.scene["elements"].push_back(Json{{"id", e}, {"x", e * 1.5}, {"y", 2.0}});
      ws.canvases.push_back(canvas);
      // Keeps the order list in step with the canvases, one id for each.
      ws.canvasOrder.push_back(canvas.id);
    }
    workspaces.push_back(ws);
  }
  CanvasesModuleStorage::write(dir.path(), workspaces);
  // The loop writes back what storage itself returned, so its input matches the tree on disk.
  const auto read = CanvasesModuleStorage::read(dir.path());
  for (auto _ : state) CanvasesModuleStorage::write(dir.path(), read);
  // The known ids are kept by root path, so they are dropped before the temporary directory goes
  // away.
  CanvasesModuleStorage::forgetKnownIds(dir.path());
}
BENCHMARK(BM_CanvasesWriteUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
