#pragma once

// Recording fakes of the platform layer and of the host's desktop services.

#include <QMainWindow>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "shell/api/directory_picker.h"
#include "core/platform/host_services.h"
#include "core/platform/method_channel.h"
#include "host/quick_unlock_credential_store.h"
#include "host/reminder_toast.h"

namespace testing_support {

// Installs a registry as the application's current one for the life of the
// guard. Guards may end in any order (a test that builds a new shell before
// the old one is gone): the current registry is always that of the newest
// guard still alive, or the one found before the first guard.
class ChannelRegistryGuard {
 public:
  explicit ChannelRegistryGuard(MethodChannelRegistry* registry);
  ~ChannelRegistryGuard();
  ChannelRegistryGuard(const ChannelRegistryGuard&) = delete;
  ChannelRegistryGuard& operator=(const ChannelRegistryGuard&) = delete;

 private:
  MethodChannelRegistry* registry_;
};

// What the program hands the application's entry: a main window of its own
// and a channel registry (fill it with registerHostChannels as needed).
class WindowHost final : public HostServices {
 public:
  QMainWindow* mainWindow() override { return &window; }
  QStringList arguments() const override { return {}; }
  void setUncaughtErrorHandler(std::function<bool(const std::exception_ptr&)>) override {}
  MethodChannelRegistry* methodChannels() override { return &channels; }
  QMainWindow window;
  MethodChannelRegistry channels;
};

// A credential store in memory, keyed by the full target name, that records
// every call. `failWrites`/`failDeletes` make the store refuse.
class RecordingCredentialStore final : public QuickUnlockCredentialStore {
 public:
  QString read(const QString& rootPath) override;
  // Answers from `entries` without reading (as a keyring that lists items
  // without unlocking them).
  bool has(const QString& rootPath) override;
  bool write(const QString& rootPath, const QString& password) override;
  bool remove(const QString& rootPath) override;

  std::map<QString, QString> entries;  // target -> password
  // Reads answer nothing (the keyring's own unlock was cancelled).
  bool refuseReads = false;
  QStringList calls;                   // "has <root>", "read <root>", "write <root>", "remove <root>"
  // Runs inside each call made on the UI thread, after it was recorded
  // (what the caller shows while the store works). The status check asks
  // `has` from a worker.
  std::function<void(const QString& call)> onCall;
  // While set, `has` waits for one of its permits (at most 10 s): a store
  // that takes its time to answer. The answer is what `entries` held when
  // the call was recorded, so a test may change them once it sees the call.
  std::shared_ptr<QSemaphore> holdHas;
  // The next `has` call waits on this semaphore instead (one per call, in
  // the order given): answers delivered in an order the test chooses.
  void holdNextHas(std::shared_ptr<QSemaphore> hold);
  // `calls` as of now, while calls may come from a worker.
  QStringList callsSoFar();
  bool failWrites = false;
  bool failDeletes = false;

 private:
  void record(const QString& call);
  std::mutex callsMutex_;
  std::deque<std::shared_ptr<QSemaphore>> nextHasHolds_;
};

class RecordingReminderNotifier final : public ReminderNotifier {
 public:
  bool notify(const QString& title, const QString& body) override;
  std::vector<std::pair<QString, QString>> shown;
  bool answer = true;
  bool throwOnNotify = false;
};

// Answers picks from queues; records every request.
class RecordingPicker final : public FileSystemPicker {
 public:
  std::optional<QString> pickDirectory(const QString& confirmButtonText, const QString& initialDirectory) override;
  std::optional<QString> pickFile(const QString& confirmButtonText, const QString& initialDirectory) override;

  std::optional<QString> nextDirectory;
  std::optional<QString> nextFile;
  struct Request {
    QString kind;  // "directory" or "file"
    QString confirmButtonText;
    QString initialDirectory;
  };
  std::vector<Request> requests;
};

}  // namespace testing_support
