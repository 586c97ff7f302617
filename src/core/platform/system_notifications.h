#pragma once

// The application side of the system-notification channel
// (ombrix.systemNotifications). Every call writes one line beginning with
// "[system_notifications] " to the debug console naming the method and the
// result or the kind of failure (and, for toasts and taps, the id).

#include <QString>
#include <functional>

// "requestPermission": the host's boolean. No answer, a missing handler or an
// error answer give false; an exception thrown on the way is passed on.
bool requestSystemNotificationPermission();

// "showReminderNotification" with the map {id, title, body}: true when the
// host showed the notification. Failures as above give false, and the caller
// shows its in-app reminder card instead.
bool showSystemReminderNotification(const QString& id, const QString& title, const QString& body);

// Stores the callback (replacing any earlier one) that an incoming
// "notificationActivated" {id} calls with the trimmed id; a blank or missing
// id, another method or a non-map argument calls nothing. The incoming-call
// handler is installed on the current registry by the first registration.
// An exception thrown by the callback becomes an error answer to the host.
void registerSystemNotificationTapHandler(std::function<void(const QString& id)> callback);
