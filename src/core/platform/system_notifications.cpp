/*
 * Sends notification requests to the host over a method channel and receives the taps that come
 * back. Outgoing calls share one helper that reduces the host's answer to a boolean, while
 * incoming calls pass through a handler that extracts the id and runs the stored callback.
 * Registration and handler meet in one mutex-guarded state for the whole process, so a replaced
 * callback takes effect without installing the handler again.
 */
#include "core/platform/system_notifications.h"

#include <QDebug>
#include <QVariantMap>
#include <exception>
#include <mutex>

#include "core/platform/method_channel.h"

namespace {

const QString kChannel = QString::fromLatin1(channel_names::kSystemNotifications);

void consoleLine(const QString& text) { qDebug().noquote() << QStringLiteral("[system_notifications] ") + text; }

// Expects a result that is not a success: whatever is not a missing handler is worded as an error
// with its code.
QString describeFailure(const MethodResult& result) {
  if (result.isNotImplemented()) return QStringLiteral("missing handler");
  return QStringLiteral("platform error ") + result.errorCode();
}

// Calls the host and turns the answer into a boolean: only a success carrying
// true is true.
bool invokeBoolean(const QString& method, const QVariant& arguments, const QString& idPart) {
  MethodResult result = MethodResult::notImplemented();
  try {
    result = method_channels::invoke(kChannel, method, arguments);
  } catch (const std::exception& error) {
    consoleLine(method + idPart + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
    throw;
  }
  if (!result.isSuccess()) {
    consoleLine(method + idPart + QStringLiteral(" -> false (") + describeFailure(result) + QLatin1Char(')'));
    return false;
  }
  const QVariant& value = result.value();
  // The type is checked before toBool() because QVariant converts other types as well: the text
  // "true" or the number 1 would otherwise count as true.
  if (value.typeId() != QMetaType::Bool) {
    consoleLine(method + idPart + QStringLiteral(" -> false (no answer)"));
    return false;
  }
  consoleLine(method + idPart + (value.toBool() ? QStringLiteral(" -> true") : QStringLiteral(" -> false")));
  return value.toBool();
}

struct TapState {
  std::mutex mutex;
  std::function<void(const QString&)> callback;
};

// Built on first use, so it is ready however early a registration comes.
TapState& tapState() {
  static TapState state;
  return state;
}

// Null and invalid values give an empty text, which the handler below treats like a missing id; a
// numeric id 42 gives "42".
QString anyValueAsText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QString();
  if (value.typeId() == QMetaType::Bool) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return value.toString();
}

MethodResult handleIncoming(const QString& method, const QVariant& arguments) {
  if (method != QLatin1String("notificationActivated") || !channel_values::isMap(arguments)) {
    return MethodResult::success();
  }
  const QString id = anyValueAsText(arguments.toMap().value(QStringLiteral("id"))).trimmed();
  if (id.isEmpty()) return MethodResult::success();
  consoleLine(QStringLiteral("notificationActivated id=") + id);
  std::function<void(const QString&)> callback;
  {
    // The callback is copied under the lock but run after its release, so it may itself register a
    // replacement without deadlocking on this non-recursive mutex.
    std::lock_guard lock(tapState().mutex);
    callback = tapState().callback;
  }
  if (!callback) return MethodResult::success();
  try {
    callback(id);
  } catch (const std::exception& error) {
    return MethodResult::error(QStringLiteral("callback_failed"), QString::fromUtf8(error.what()));
  } catch (...) {
    return MethodResult::error(QStringLiteral("callback_failed"));
  }
  return MethodResult::success();
}

}  // namespace

bool requestSystemNotificationPermission() {
  return invokeBoolean(QStringLiteral("requestPermission"), QVariant(), QString());
}

bool showSystemReminderNotification(const QString& id, const QString& title, const QString& body) {
  QVariantMap arguments;
  arguments.insert(QStringLiteral("id"), id);
  arguments.insert(QStringLiteral("title"), title);
  arguments.insert(QStringLiteral("body"), body);
  return invokeBoolean(QStringLiteral("showReminderNotification"), arguments, QStringLiteral(" id=") + id);
}

void registerSystemNotificationTapHandler(std::function<void(const QString& id)> callback) {
  MethodChannelRegistry* registry = method_channels::current();
  bool install = false;
  {
    std::lock_guard lock(tapState().mutex);
    tapState().callback = std::move(callback);
    // One incoming-call handler per registry; in the program there is one
    // registry for the whole process, so this happens once.
    install = registry && !registry->hasAppHandler(kChannel);
  }
  // Runs after the lock is released. With no current registry the callback is only stored, and a
  // later registration can still install the handler.
  if (install) registry->setAppHandler(kChannel, handleIncoming);
  consoleLine(QStringLiteral("registerTapHandler"));
}
