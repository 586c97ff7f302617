#pragma once

// The host's side of the three method channels. Every call is carried out
// and answered before the handler returns; the host never answers with an
// error and never calls the application.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/platform/method_channel.h"
#include "host/quick_unlock_credential_store.h"
#include "host/reminder_toast.h"

// ombrix.windowControl: "closeMainWindow" hides the window (when it still
// exists) and answers no value; other methods are not implemented.
class WindowControlChannel {
 public:
  explicit WindowControlChannel(QWidget* window) : window_(window) {}
  MethodResult handle(const QString& method, const QVariant& arguments);

 private:
  QPointer<QWidget> window_;
};

// Shows the window again after it was hidden or minimised and brings it to
// the front (what a second start of the program asks for).
void revealMainWindow(QWidget* window);

// ombrix.systemNotifications: "requestPermission" answers true;
// "showReminderNotification" answers false for a non-map argument, else the
// toast's answer for the map's "title" and "body" texts ("id" is not read);
// other methods are not implemented.
class SystemNotificationChannel {
 public:
  explicit SystemNotificationChannel(std::shared_ptr<ReminderToast> toast) : toast_(std::move(toast)) {}
  MethodResult handle(const QString& method, const QVariant& arguments);

 private:
  std::shared_ptr<ReminderToast> toast_;
};

// ombrix.passwordSecureStore. The arguments are checked before the method
// name: a non-map argument or an empty "storageRootPath" answers false for
// every method name. Then "hasPassword", "readPassword", "savePassword" and
// "deletePassword"; other methods are not implemented.
class PasswordSecureStoreChannel {
 public:
  explicit PasswordSecureStoreChannel(std::shared_ptr<QuickUnlockCredentialStore> store) : store_(std::move(store)) {}
  MethodResult handle(const QString& method, const QVariant& arguments);

 private:
  std::shared_ptr<QuickUnlockCredentialStore> store_;
};

struct HostChannelServices {
  QWidget* window = nullptr;
  std::shared_ptr<ReminderToast> toast;
  std::shared_ptr<QuickUnlockCredentialStore> credentialStore;
};

// Registers the three channels on the registry, in this order: window
// control, system notifications, password secure store. The handlers keep
// the services alive.
void registerHostChannels(MethodChannelRegistry& registry, const HostChannelServices& services);

// The program's own services for `window`: reminders through the desktop's
// notification service (the start-menu shortcut made first), quick unlock
// through the Secret Service.
HostChannelServices systemHostServices(QWidget* window);
