// The password module's unlock through the product's real path, for
// bench/password_unlock.sh.
//
//   bench_password_unlock --make-root ROOT [--entries N]
//       sets ROOT up under the bench master password with one vault of N
//       entries (5,000 unless told; groups, tags, some reused and stale
//       passwords) written by the module, and leaves it locked; prints the
//       vault file's path.
//   bench_password_unlock ROOT [--runs N]
//       per run, on a new controller of ROOT: the unlock gate operation
//       (bcrypt check, vault read, reload adopted on the UI thread), then the
//       entries page's listing with health labels; prints one line per run:
//       "unlock_ms X listing_ms Y total_ms Z entries N", then locks.
//   bench_password_unlock --persist ROOT [--runs N]
//       alternates a persist after a route change while unlocked and while
//       locked; prints the medians and their ratio.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/crypto/bcrypt_hasher.h"
#include "core/storage/serial_queue.h"
#include "features/passwords/infrastructure/kdbx/kdbx_reader.h"
#include "features/passwords/application/passwords_queries.h"
#include "features/passwords/application/workspace_controller_passwords.h"
#include "features/passwords/infrastructure/passwords_module_storage.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"

namespace {

const QString kMaster = QStringLiteral("bench master password");
using Actions = WorkspaceControllerPasswordsActions;

template <class T>
T waitFor(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return awaitFuture(future);
}

double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

int makeRoot(const QString& root, int count) {
  QDir().mkpath(root);
  WorkspaceStore::ensureRootStructure(root);
  PasswordsModuleStorage::initializeSecureStore(root, kMaster);
  const PasswordsSnapshot loaded = PasswordsModuleStorage::read(root, {}, {});
  PasswordVault vault;
  vault.id = QStringLiteral("password-vault-1");
  vault.name = QStringLiteral("Bench");
  std::vector<PasswordEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  const QStringList groups = {QString(), QStringLiteral("Work"), QStringLiteral("Work/Mail"), QStringLiteral("Personal"),
                              QStringLiteral("Personal/银行")};
  for (int i = 0; i < count; ++i) {
    PasswordEntry e;
    e.id = QStringLiteral("password-entry-%1").arg(i);
    e.vaultId = vault.id;
    e.groupPath = groups[i % groups.size()];
    e.title = QStringLiteral("条目 %1").arg(i);
    e.account = QStringLiteral("user%1@example.com").arg(i);
    // Every 50th shares its password; every 7th is short.
    e.password = i % 50 == 0 ? QStringLiteral("Shared#Pass2026") : i % 7 == 0 ? QStringLiteral("pw%1").arg(i)
                                                                        : QStringLiteral("P4ss-%1-%2!x").arg(i).arg(i * 7919);
    e.website = QStringLiteral("https://site%1.example.com/login").arg(i);
    e.notes = QStringLiteral("note for %1").arg(i);
    e.tags = {QStringLiteral("tag%1").arg(i % 10), QStringLiteral("common")};
    e.favorite = i % 13 == 0;
    e.updatedAt = i % 3 == 0 ? QStringLiteral("2025-01-05 09:00") : QStringLiteral("2026-03-01 09:05");
    entries.push_back(std::move(e));
  }
  PasswordsModuleStorage::write(root, {vault}, entries, loaded.entriesOrigin);
  PasswordsModuleStorage::lock();
  const PasswordsStorageMetadata index = PasswordsModuleStorage::readSecureMetadata(root);
  std::printf("%s\n", qPrintable(PasswordsModuleStorage::secureRootPath(root) + QLatin1Char('/') +
                                 index.vaults.front().fileName));
  return 0;
}

std::unique_ptr<WorkspaceController> controllerOn(const QString& root) {
  auto controller = std::make_unique<WorkspaceController>(std::make_shared<StoreStateGateway>(root));
  controller->apply(WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root)}),
                    ApplyMode::silent);
  controller->apply(WorkspaceController::reloadPasswordsFromStorage(controller->state()), ApplyMode::silent);
  return controller;
}

int unlockRuns(const QString& root, int runs) {
  for (int run = 0; run < runs; ++run) {
    auto controller = controllerOn(root);
    QElapsedTimer total;
    total.start();
    if (!waitFor(Actions::unlockPasswordModule(*controller, kMaster))) {
      std::fprintf(stderr, "wrong master password\n");
      return 1;
    }
    const double unlockMs = ms(total);
    QElapsedTimer listing;
    listing.start();
    const WorkspaceState& state = controller->state();
    const auto made = passwords_queries::passwordsListing(state);
    std::size_t listed = 0;
    int weak = 0;
    for (const PasswordVault& vault : *state.passwordVaults) {
      const auto order = made->listed(vault.id, QString());
      for (const std::uint32_t index : *order) {
        ++listed;
        if (made->healthAt(index).label == password_rules::kHealthWeak) ++weak;
      }
    }
    const double listingMs = ms(listing);
    std::printf("unlock_ms %.2f listing_ms %.2f total_ms %.2f entries %zu weak %d\n", unlockMs, listingMs, ms(total),
                listed, weak);
    std::fflush(stdout);
    controller->persistChain().waitForFinished();
    waitFor(Actions::lockPasswordModule(*controller));
    controller->persistChain().waitForFinished();
  }
  return 0;
}

// The unlock's parts one by one (bcrypt check, KDBX open, the module's read).
int phases(const QString& root) {
  const PasswordsStorageMetadata index = PasswordsModuleStorage::readSecureMetadata(root);
  QElapsedTimer t;
  t.start();
  const bool match = BcryptHasher::verify(kMaster, index.masterPasswordHash);
  const double bcryptMs = ms(t);
  QFile file(PasswordsModuleStorage::secureRootPath(root) + QLatin1Char('/') + index.vaults.front().fileName);
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  t.restart();
  const KdbxDatabase db = KdbxReader::open(bytes, kMaster);
  const double openMs = ms(t);
  PasswordsModuleStorage::unlock(root, kMaster);
  t.restart();
  const PasswordsSnapshot read = PasswordsModuleStorage::read(root, {}, {});
  const double readMs = ms(t);
  PasswordsModuleStorage::lock();
  std::printf("bcrypt_ms %.2f (%s) kdbx_open_ms %.2f module_read_ms %.2f entries %zu\n", bcryptMs,
              match ? "match" : "no match", openMs, readMs, read.entries.size());
  return 0;
}

int persistRuns(const QString& root, int runs) {
  auto controller = controllerOn(root);
  std::vector<double> unlocked;
  std::vector<double> locked;
  const auto timedPersist = [&] {
    controller->persistChain().waitForFinished();
    // A route change: the lists stay the same objects.
    controller->apply(controller->state().copyWith(
                          {.route = controller->state().route == WorkspaceRoute::passwords ? WorkspaceRoute::overview
                                                                                          : WorkspaceRoute::passwords}),
                      ApplyMode::silent);
    QElapsedTimer t;
    t.start();
    awaitFuture(controller->persist());
    return ms(t);
  };
  // The first persist after the unlock writes the vault files it read.
  for (int run = 0; run < runs; ++run) {
    waitFor(Actions::unlockPasswordModule(*controller, kMaster));
    controller->persistChain().waitForFinished();
    unlocked.push_back(timedPersist());
    waitFor(Actions::lockPasswordModule(*controller));
    controller->persistChain().waitForFinished();
    locked.push_back(timedPersist());
  }
  const double u = median(unlocked);
  const double l = median(locked);
  std::printf("persist_unlocked_ms %.2f persist_locked_ms %.2f ratio %.2f\n", u, l, l > 0 ? u / l : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  auto option = [&args](const QString& name, int fallback) {
    const int at = static_cast<int>(args.indexOf(name));
    if (at < 0 || at + 1 >= args.size()) return fallback;
    const int value = args.at(at + 1).toInt();
    args.remove(at, 2);
    return value;
  };
  const int entries = option(QStringLiteral("--entries"), 5000);
  const int runs = option(QStringLiteral("--runs"), 1);
  if (args.size() == 2 && args[0] == QStringLiteral("--make-root")) return makeRoot(args[1], entries);
  if (args.size() == 2 && args[0] == QStringLiteral("--persist")) return persistRuns(args[1], runs);
  if (args.size() == 2 && args[0] == QStringLiteral("--phases")) return phases(args[1]);
  if (args.size() == 1) return unlockRuns(args[0], runs);
  std::fprintf(stderr, "usage: bench_password_unlock [--make-root|--persist] ROOT [--entries N] [--runs N]\n");
  return 2;
}
