#pragma once

// A small in-process method-channel layer between the host program and the
// application library. A channel is a name; a call carries a method name and
// one argument value, and is answered with success carrying a value, with
// "not implemented", or with an error.
//
// Values are QVariant holding one of: nothing (an invalid QVariant, "no
// value"), bool, QString, or QVariantMap whose values are again such values.
//
// The registry is used from both binaries: the host fills it and the
// application calls through the pointer that HostServices hands over. Its
// member functions are therefore all inline, so neither side needs the
// other's object code.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <stdexcept>
#include <utility>

// The three channels the host answers, in the order it registers them.
namespace channel_names {
inline constexpr char kWindowControl[] = "ombrix.windowControl";
inline constexpr char kSystemNotifications[] = "ombrix.systemNotifications";
inline constexpr char kPasswordSecureStore[] = "ombrix.passwordSecureStore";
}  // namespace channel_names

// The answer to one call.
class MethodResult {
 public:
  enum class Kind { Success, NotImplemented, Error };

  static MethodResult success(QVariant value = QVariant()) { return MethodResult(Kind::Success, std::move(value)); }
  static MethodResult notImplemented() { return MethodResult(Kind::NotImplemented, QVariant()); }
  static MethodResult error(QString code, QString message = QString()) {
    MethodResult result(Kind::Error, QVariant());
    result.errorCode_ = std::move(code);
    result.errorMessage_ = std::move(message);
    return result;
  }

  Kind kind() const { return kind_; }
  bool isSuccess() const { return kind_ == Kind::Success; }
  bool isNotImplemented() const { return kind_ == Kind::NotImplemented; }
  bool isError() const { return kind_ == Kind::Error; }
  // The value of a success; invalid for "no value" and for the other kinds.
  const QVariant& value() const { return value_; }
  const QString& errorCode() const { return errorCode_; }
  const QString& errorMessage() const { return errorMessage_; }

 private:
  MethodResult(Kind kind, QVariant value) : kind_(kind), value_(std::move(value)) {}
  Kind kind_;
  QVariant value_;
  QString errorCode_;
  QString errorMessage_;
};

// Answers one call on a channel: (method name, arguments) -> result.
using MethodCallHandler = std::function<MethodResult(const QString& method, const QVariant& arguments)>;

// Channel name -> handler, in both directions: `hostHandler`s are installed by
// the host and called by the application; `appHandler`s are installed by the
// application for calls that the host sends to it. Calls are answered
// synchronously on the calling (UI) thread.
class MethodChannelRegistry {
 public:
  // Installs (or, with an empty handler, removes) the host's handler of a
  // channel; a later installation replaces the earlier one.
  void setHostHandler(const QString& channel, MethodCallHandler handler) {
    set(hostHandlers_, channel, std::move(handler));
  }
  void setAppHandler(const QString& channel, MethodCallHandler handler) {
    set(appHandlers_, channel, std::move(handler));
  }
  bool hasHostHandler(const QString& channel) const { return hostHandlers_.contains(channel); }
  bool hasAppHandler(const QString& channel) const { return appHandlers_.contains(channel); }
  // A copy of the host's handler of a channel (empty without one): a call
  // answered off the UI thread keeps what answers it alive.
  MethodCallHandler hostHandler(const QString& channel) const { return hostHandlers_.value(channel); }
  // Channel names in the order the host registered them.
  QStringList hostChannels() const { return hostOrder_; }

  // A call from the application to the host. A channel without a handler
  // answers "not implemented", as a missing native handler does. Exceptions
  // thrown by a handler reach the caller.
  MethodResult invokeHost(const QString& channel, const QString& method, const QVariant& arguments) const {
    return invoke(hostHandlers_, channel, method, arguments);
  }
  // A call from the host to the application.
  MethodResult invokeApp(const QString& channel, const QString& method, const QVariant& arguments) const {
    return invoke(appHandlers_, channel, method, arguments);
  }

 private:
  void set(QHash<QString, MethodCallHandler>& map, const QString& channel, MethodCallHandler handler) {
    if (handler) {
      if (&map == &hostHandlers_ && !hostOrder_.contains(channel)) hostOrder_.append(channel);
      map.insert(channel, std::move(handler));
    } else {
      if (&map == &hostHandlers_) hostOrder_.removeAll(channel);
      map.remove(channel);
    }
  }
  static MethodResult invoke(const QHash<QString, MethodCallHandler>& map, const QString& channel,
                             const QString& method, const QVariant& arguments) {
    const auto it = map.constFind(channel);
    if (it == map.constEnd()) return MethodResult::notImplemented();
    // Copy the handler: it may replace itself while it runs.
    const MethodCallHandler handler = it.value();
    return handler(method, arguments);
  }

  QHash<QString, MethodCallHandler> hostHandlers_;
  QHash<QString, MethodCallHandler> appHandlers_;
  QStringList hostOrder_;
};

// Value helpers shared by both sides.
namespace channel_values {

inline bool isMap(const QVariant& value) { return value.typeId() == QMetaType::QVariantMap; }

// The text of `key` in a map argument; a missing key, a non-text value or a
// non-map argument reads as the empty text.
inline QString stringArgument(const QVariant& arguments, const QString& key) {
  if (!isMap(arguments)) return QString();
  const QVariantMap map = arguments.toMap();
  const auto it = map.constFind(key);
  if (it == map.constEnd() || it->typeId() != QMetaType::QString) return QString();
  return it->toString();
}

}  // namespace channel_values

// The failure that reaches a caller which passes channel failures on: a
// missing handler ("not implemented") or an error answer of the host.
class MethodChannelError : public std::runtime_error {
 public:
  MethodChannelError(MethodResult::Kind kind, const QString& channel, const QString& method, const QString& code,
                     const QString& message)
      : std::runtime_error(describe(kind, channel, method, code, message).toStdString()),
        kind_(kind),
        code_(code),
        message_(message) {}
  // NotImplemented for a missing handler, Error for an error answer.
  MethodResult::Kind kind() const { return kind_; }
  bool isMissingHandler() const { return kind_ == MethodResult::Kind::NotImplemented; }
  const QString& code() const { return code_; }
  // The host's error message (empty when it gave none).
  const QString& message() const { return message_; }

 private:
  static QString describe(MethodResult::Kind kind, const QString& channel, const QString& method,
                          const QString& code, const QString& message) {
    if (kind == MethodResult::Kind::NotImplemented) {
      return QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel);
    }
    QString text = QStringLiteral("Channel %1, method %2 failed: %3").arg(channel, method, code);
    if (!message.isEmpty()) text += QStringLiteral(" (") + message + QLatin1Char(')');
    return text;
  }
  MethodResult::Kind kind_;
  QString code_;
  QString message_;
};

// The application's access to the registry the host handed over.
namespace method_channels {

// The registry in use, or nullptr before the host installed one (every call
// then answers "not implemented").
MethodChannelRegistry* current();
// Installs the registry (nullptr removes it). The application entry installs
// the host's registry; tests install their own.
void setCurrent(MethodChannelRegistry* registry);

// A call from the application to the host through the current registry.
MethodResult invoke(const QString& channel, const QString& method, const QVariant& arguments = QVariant());

// The current registry's handler of a host channel, copied (empty without
// one): for a call that must run on a worker thread, taken on the UI thread.
MethodCallHandler hostHandler(const QString& channel);

// Like invoke, but a missing handler or an error answer throws
// MethodChannelError; answers the success value.
QVariant invokeOrThrow(const QString& channel, const QString& method, const QVariant& arguments = QVariant());

}  // namespace method_channels
