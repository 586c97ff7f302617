/*
 * Answers method calls for hiding the window, showing reminders and storing the quick-unlock
 * password. systemHostServices() gathers the real services, and registerHostChannels() wraps each
 * in a channel object and registers a handler that forwards calls to it. A handler picks its
 * action by method name and returns the result directly. A missing service leads to a plain
 * answer, such as false or no value, and not to an error.
 */
#include "host/host_channels.h"

#include "host/start_menu_shortcut.h"

using channel_values::isMap;
using channel_values::stringArgument;

MethodResult WindowControlChannel::handle(const QString& method, const QVariant&) {
  if (method != QLatin1String("closeMainWindow")) return MethodResult::notImplemented();
  // Hidden, not closed or minimised: the process and its timers go on.
  if (window_) window_->hide();
  // The answer is the same when the window is already gone.
  return MethodResult::success();
}

void revealMainWindow(QWidget* window) {
  if (!window) return;
  // show() would leave a minimised window minimised. showNormal() restores it but would also undo
  // a maximised state, so it is used only here.
  if (window->isMinimized()) {
    window->showNormal();
  } else {
    window->show();
  }
  // raise() only changes the stacking order; activateWindow() asks for the keyboard focus.
  window->raise();
  window->activateWindow();
}

MethodResult SystemNotificationChannel::handle(const QString& method, const QVariant& arguments) {
  if (method == QLatin1String("requestPermission")) return MethodResult::success(true);
  if (method == QLatin1String("showReminderNotification")) {
    if (!isMap(arguments)) return MethodResult::success(false);
    const QString title = stringArgument(arguments, QStringLiteral("title"));
    const QString body = stringArgument(arguments, QStringLiteral("body"));
    return MethodResult::success(toast_ ? toast_->show(title, body) : false);
  }
  return MethodResult::notImplemented();
}

MethodResult PasswordSecureStoreChannel::handle(const QString& method, const QVariant& arguments) {
  const QString root = stringArgument(arguments, QStringLiteral("storageRootPath"));
  if (!isMap(arguments) || root.isEmpty()) return MethodResult::success(false);
  if (method == QLatin1String("hasPassword")) {
    // Asked at every status check: answered without reading the secret where
    // the store can, so a locked keyring does not prompt.
    return MethodResult::success(store_ ? store_->has(root) : false);
  }
  if (method == QLatin1String("readPassword")) {
    const QString password = store_ ? store_->read(root) : QString();
    // An empty text counts as no password, so a missing store, an unset entry and an empty secret
    // all answer without a value.
    if (password.isEmpty()) return MethodResult::success();
    return MethodResult::success(password);
  }
  if (method == QLatin1String("savePassword")) {
    const QString password = stringArgument(arguments, QStringLiteral("password"));
    return MethodResult::success(store_ ? store_->write(root, password) : false);
  }
  if (method == QLatin1String("deletePassword")) {
    return MethodResult::success(store_ ? store_->remove(root) : false);
  }
  return MethodResult::notImplemented();
}

void registerHostChannels(MethodChannelRegistry& registry, const HostChannelServices& services) {
  // The lambda's copy of the shared pointer keeps the channel alive after this function returns;
  // the same holds for the two below.
  auto windowControl = std::make_shared<WindowControlChannel>(services.window);
  registry.setHostHandler(QString::fromLatin1(channel_names::kWindowControl),
                          [windowControl](const QString& method, const QVariant& arguments) {
                            return windowControl->handle(method, arguments);
                          });
  auto notifications = std::make_shared<SystemNotificationChannel>(services.toast);
  registry.setHostHandler(QString::fromLatin1(channel_names::kSystemNotifications),
                          [notifications](const QString& method, const QVariant& arguments) {
                            return notifications->handle(method, arguments);
                          });
  auto secureStore = std::make_shared<PasswordSecureStoreChannel>(services.credentialStore);
  registry.setHostHandler(QString::fromLatin1(channel_names::kPasswordSecureStore),
                          [secureStore](const QString& method, const QVariant& arguments) {
                            return secureStore->handle(method, arguments);
                          });
}

HostChannelServices systemHostServices(QWidget* window) {
  HostChannelServices services;
  services.window = window;
  // The shortcut step is passed as a function, so this call does not run it itself.
  services.toast = std::make_shared<ReminderToast>(std::make_shared<FreedesktopReminderNotifier>(),
                                                   [] { return ensureStartMenuShortcut(); });
  services.credentialStore = std::make_shared<SecretServiceCredentialStore>();
  return services;
}
