/*
 * Routes the application's channel calls through one process-wide registry pointer. With no
 * registry installed, calls are answered "not implemented" instead of failing.
 */
#include "core/platform/method_channel.h"

#include <atomic>

namespace method_channels {
namespace {
// Not owned: whoever installs a registry keeps it alive while it is in use.
std::atomic<MethodChannelRegistry*> g_registry{nullptr};
}  // namespace

MethodChannelRegistry* current() { return g_registry.load(); }

void setCurrent(MethodChannelRegistry* registry) { g_registry.store(registry); }

MethodResult invoke(const QString& channel, const QString& method, const QVariant& arguments) {
  // Read once, so the null check and the call see the same registry even if another is installed
  // meanwhile.
  MethodChannelRegistry* registry = current();
  if (!registry) return MethodResult::notImplemented();
  return registry->invokeHost(channel, method, arguments);
}

MethodCallHandler hostHandler(const QString& channel) {
  MethodChannelRegistry* registry = current();
  return registry ? registry->hostHandler(channel) : MethodCallHandler();
}

QVariant invokeOrThrow(const QString& channel, const QString& method, const QVariant& arguments) {
  const MethodResult result = invoke(channel, method, arguments);
  if (!result.isSuccess()) {
    throw MethodChannelError(result.kind(), channel, method, result.errorCode(), result.errorMessage());
  }
  return result.value();
}

}  // namespace method_channels
