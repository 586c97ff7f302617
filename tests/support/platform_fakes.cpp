/*
 * Stands in for the credential store, the reminder notifier, the file picker and the current
 * channel registry, so a test can script answers and inspect the requests afterwards. The
 * credential store's operations all pass through record, which appends to the call list under a
 * mutex because `has` may come from a worker; the entries map itself is not locked. The registry
 * guards share two function-local statics: the registries of live guards, oldest first, and the
 * one that was current before them.
 */
#include "support/platform_fakes.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <stdexcept>

namespace testing_support {

void RecordingCredentialStore::record(const QString& call) {
  {
    std::lock_guard lock(callsMutex_);
    calls << call;
  }
  // The lock is already released here, so the callback may call callsSoFar or the store itself
  // without deadlocking on the non-recursive mutex.
  if (onCall && QThread::currentThread() == QCoreApplication::instance()->thread()) onCall(call);
}

QStringList RecordingCredentialStore::callsSoFar() {
  std::lock_guard lock(callsMutex_);
  return calls;
}

QString RecordingCredentialStore::read(const QString& rootPath) {
  record(QStringLiteral("read ") + rootPath);
  const auto it = entries.find(quickUnlockTarget(rootPath));
  // The lookup follows record, so a change that onCall makes to the entries shows in the result. A
  // refused read looks the same as a missing entry.
  return it == entries.end() || refuseReads ? QString() : it->second;
}

bool RecordingCredentialStore::has(const QString& rootPath) {
  const auto it = entries.find(quickUnlockTarget(rootPath));
  // Taken before record: once a test sees the call in the list, changing the entries no longer
  // affects this answer. An entry with an empty password counts as absent.
  const bool answer = it != entries.end() && !it->second.isEmpty();
  std::shared_ptr<QSemaphore> hold = holdHas;
  {
    std::lock_guard lock(callsMutex_);
    // A queued hold takes precedence over holdHas and is removed under the mutex, so two
    // concurrent calls cannot take the same one.
    if (!nextHasHolds_.empty()) {
      hold = nextHasHolds_.front();
      nextHasHolds_.pop_front();
    }
  }
  record(QStringLiteral("has ") + rootPath);
  // The outcome of the wait is ignored: after 10 s without a permit the answer is returned anyway.
  // The local shared pointer keeps the semaphore alive even if the test resets holdHas meanwhile.
  if (hold) hold->tryAcquire(1, 10000);
  return answer;
}

void RecordingCredentialStore::holdNextHas(std::shared_ptr<QSemaphore> hold) {
  std::lock_guard lock(callsMutex_);
  nextHasHolds_.push_back(std::move(hold));
}

bool RecordingCredentialStore::write(const QString& rootPath, const QString& password) {
  record(QStringLiteral("write ") + rootPath);
  // A refused write is still in the call list, but the entries stay as they were.
  if (failWrites) return false;
  entries[quickUnlockTarget(rootPath)] = password;
  return true;
}

bool RecordingCredentialStore::remove(const QString& rootPath) {
  record(QStringLiteral("remove ") + rootPath);
  if (failDeletes) return false;
  entries.erase(quickUnlockTarget(rootPath));
  return true;
}

bool RecordingReminderNotifier::notify(const QString& title, const QString& body) {
  if (throwOnNotify) throw std::runtime_error("notification service crashed");
  shown.emplace_back(title, body);
  return answer;
}

std::optional<QString> RecordingPicker::pickDirectory(const QString& confirmButtonText,
                                                      const QString& initialDirectory) {
  requests.push_back({QStringLiteral("directory"), confirmButtonText, initialDirectory});
  // The scripted answer is handed out once; a further pick returns nullopt until the test sets a
  // new one.
  return std::exchange(nextDirectory, std::nullopt);
}

std::optional<QString> RecordingPicker::pickFile(const QString& confirmButtonText, const QString& initialDirectory) {
  requests.push_back({QStringLiteral("file"), confirmButtonText, initialDirectory});
  return std::exchange(nextFile, std::nullopt);
}

namespace {
std::vector<MethodChannelRegistry*>& liveGuardRegistries() {
  static std::vector<MethodChannelRegistry*> registries;
  return registries;
}
MethodChannelRegistry*& registryBeforeGuards() {
  static MethodChannelRegistry* registry = nullptr;
  return registry;
}
}  // namespace

ChannelRegistryGuard::ChannelRegistryGuard(MethodChannelRegistry* registry) : registry_(registry) {
  // Saved only when no guard is alive; a nested guard would otherwise save another guard's
  // registry as the one to restore.
  if (liveGuardRegistries().empty()) registryBeforeGuards() = method_channels::current();
  liveGuardRegistries().push_back(registry);
  method_channels::setCurrent(registry);
}

ChannelRegistryGuard::~ChannelRegistryGuard() {
  auto& live = liveGuardRegistries();
  const auto mine = std::find(live.rbegin(), live.rend(), registry_);
  // A reverse iterator's base() points one element past its own, hence the step first: with {A, B}
  // and `mine` at B, next(mine).base() is the forward iterator to B. Searching from the back
  // removes the newest entry when a registry was installed twice.
  if (mine != live.rend()) live.erase(std::next(mine).base());
  method_channels::setCurrent(live.empty() ? registryBeforeGuards() : live.back());
}

}  // namespace testing_support
