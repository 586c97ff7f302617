#pragma once

// Helpers of the password module's tests: fixture data roots with vault
// files, KDBX source files, waiting for futures whose continuations run on
// the UI thread, and a controller over a real data root.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFuture>
#include <QMap>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <vector>

#include "core/storage/keyed_serial_queue.h"
#include "core/storage/serial_queue.h"
#include "features/passwords/infrastructure/kdbx/kdbx_database.h"
#include "features/passwords/infrastructure/kdbx/kdbx_reader.h"
#include "features/passwords/infrastructure/kdbx/kdbx_writer.h"
#include "features/passwords/infrastructure/passwords_module_storage.h"
#include "host/host_channels.h"
#include "support/shell_test_support.h"
#include "support/test_support.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"

namespace passwords_test {

inline const QString kMaster = QStringLiteral("module master 8");

// Runs the event loop until the future is done (its continuations are queued
// to this thread), then answers its result or throws its failure.
template <class T>
T waitFor(QFuture<T> future, int timeoutMs = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!future.isFinished() && clock.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  if (!future.isFinished()) throw std::runtime_error("timed out waiting for a future");
  return awaitFuture(future);
}

// Processes events until `done` holds (or the time is up).
template <class F>
bool spinUntil(F done, int timeoutMs = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Blocks until every job queued so far on the root I/O queue ended.
inline void waitForRootQueue() {
  KeyedSerialQueue::storage()
      .whenIdle([](const QString& key) { return key == KeyedSerialQueue::kRootIoKey; })
      .waitForFinished();
}

// The process's time zone (TZ, read again by the C library) for the
// lifetime of this object; `set` moves it to another zone. The zone the
// process had comes back at the end.
class ProcessZone {
 public:
  explicit ProcessZone(const char* zone) { set(zone); }
  ProcessZone(const ProcessZone&) = delete;
  ProcessZone& operator=(const ProcessZone&) = delete;
  void set(const char* zone) {
    env_.set("TZ", QString::fromLatin1(zone));
    tzset();
  }

 private:
  // Destroyed after env_ put TZ back.
  struct Reread {
    ~Reread() { tzset(); }
  } reread_;
  testing_support::EnvGuard env_;
};

inline PasswordVault vault(const QString& id, const QString& name) {
  PasswordVault v;
  v.id = id;
  v.name = name;
  return v;
}

inline PasswordEntry entry(const QString& id, const QString& vaultId, const QString& title,
                           const QString& group = QString()) {
  PasswordEntry e;
  e.id = id;
  e.vaultId = vaultId;
  e.groupPath = group;
  e.title = title;
  e.account = title.toLower() + QStringLiteral("@example.com");
  e.password = QStringLiteral("Pw#") + title + QStringLiteral("2026");
  e.website = QStringLiteral("https://") + title.toLower() + QStringLiteral(".example");
  e.updatedAt = QStringLiteral("2026-03-21 10:32");
  return e;
}

// A root set up under kMaster with the vaults Work (Mailbox in group Mail,
// Bank) and Home (Router), locked again.
inline void makeFixtureRoot(const QString& root) {
  QDir().mkpath(root);
  PasswordsModuleStorage::initializeSecureStore(root, kMaster);
  const PasswordsSnapshot loaded = PasswordsModuleStorage::read(root, {}, {});
  PasswordsModuleStorage::write(root, {vault("password-vault-1", "Work"), vault("password-vault-2", "Home")},
                                {entry("password-entry-1", "password-vault-1", "Mailbox", "Mail"),
                                 entry("password-entry-2", "password-vault-1", "Bank"),
                                 entry("password-entry-3", "password-vault-2", "Router")},
                                loaded.entriesOrigin);
  PasswordsModuleStorage::lock();
}

// The .kdbx files of passwords/secure by name.
inline QMap<QString, QByteArray> vaultFiles(const QString& root) {
  QMap<QString, QByteArray> out;
  const QString folder = root + QStringLiteral("/passwords/secure");
  for (const QString& name : testing_support::entries(folder)) {
    if (name.toLower().endsWith(QStringLiteral(".kdbx"))) out.insert(name, testing_support::readBytes(folder + "/" + name));
  }
  return out;
}

// Every time of a KDBX entry, as instants in UTC, on one line.
inline QString timesText(const KdbxEntry& e) {
  const auto t = [](const QDateTime& d) { return d.isValid() ? d.toUTC().toString(Qt::ISODateWithMs) : QString("-"); };
  const KdbxTimes& x = e.times;
  return QStringList{t(x.creationTime), t(x.lastModificationTime), t(x.lastAccessTime), t(x.expiryTime),
                     x.expires ? "expires" : "never", QString::number(x.usageCount), t(x.locationChanged)}
      .join(QStringLiteral(" | "));
}

// The times of every entry of a vault file, by title.
inline QMap<QString, QString> timesByTitle(const QString& path, const QString& password = kMaster) {
  QMap<QString, QString> out;
  const KdbxDatabase db = KdbxReader::open(testing_support::readBytes(path), password);
  for (const KdbxEntry* e : db.rootGroup()->allEntries()) out.insert(e->string(KdbxEntry::kTitle), timesText(*e));
  return out;
}

// A KDBX source file with entries "Shop" (group Web) and "Forum", and one
// entry in the recycle bin.
inline void writeSourceKdbx(const QString& path, const QString& password, const QString& databaseName) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  KdbxDatabase db = KdbxDatabase::create(databaseName, now);
  KdbxEntry* shop = db.createEntry(db.ensureGroupPath(QStringLiteral("Web"), now), now);
  shop->setString(KdbxEntry::kTitle, QStringLiteral("Shop"));
  shop->setString(KdbxEntry::kPassword, QStringLiteral("Shop#Pass2026"), true);
  KdbxEntry* forum = db.createEntry(db.rootGroup(), now);
  forum->setString(KdbxEntry::kTitle, QStringLiteral("Forum"));
  forum->setString(KdbxEntry::kPassword, QStringLiteral("Forum#Pass2026"), true);
  KdbxEntry* trashed = db.createEntry(db.recycleBin(), now);
  trashed->setString(KdbxEntry::kTitle, QStringLiteral("Trashed"));
  QDir().mkpath(QFileInfo(path).absolutePath());
  testing_support::writeBytes(path, KdbxWriter::save(db, password));
}

// A controller on the data root `root` (a real store gateway), its state the
// seed with that root, not loaded.
inline std::unique_ptr<WorkspaceController> controllerOn(const QString& root) {
  auto controller = std::make_unique<WorkspaceController>(std::make_shared<StoreStateGateway>(root));
  testing_support::setControllerState(
      *controller, WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root)}));
  return controller;
}

// The program's shell on `root` at `route`: the module read as the load
// reads it, persists writing the root's files, the host's credential channel
// over `store`. Its first-frame steps run once events are processed.
inline std::unique_ptr<testing_support::ShellHarness> shellOnRoot(const QString& root, WorkspaceRoute route,
                                                                  std::shared_ptr<QuickUnlockCredentialStore> store) {
  WorkspaceState state =
      WorkspaceSeed::build().copyWith({.route = route, .storage = WorkspaceStore::defaultStorageProfile(root)});
  state = WorkspaceController::reloadPasswordsFromStorage(state);
  auto harness = std::make_unique<testing_support::ShellHarness>(state, nullptr, std::make_shared<StoreStateGateway>(root));
  auto channel = std::make_shared<PasswordSecureStoreChannel>(std::move(store));
  harness->registry.setHostHandler(QString::fromLatin1(channel_names::kPasswordSecureStore),
                                   [channel](const QString& method, const QVariant& arguments) {
                                     return channel->handle(method, arguments);
                                   });
  return harness;
}

inline QStringList titles(const std::vector<PasswordEntry>& entries) {
  QStringList out;
  for (const PasswordEntry& e : entries) out << e.title;
  return out;
}

}  // namespace passwords_test
