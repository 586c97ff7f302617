#pragma once

// Reminder notifications of the host: freedesktop desktop notifications over
// the session bus (org.freedesktop.Notifications).

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Replaces & < > " ' by their XML entities and nothing else.
QString escapeXml(const QString& text);

// Delivers one notification; answers whether it was shown.
class ReminderNotifier {
 public:
  virtual ~ReminderNotifier() = default;
  virtual bool notify(const QString& title, const QString& body) = 0;
};

// org.freedesktop.Notifications.Notify with the hints desktop-entry "ombrix"
// and category "reminder". The title is the summary (plain text); the body
// is escaped for the server's markup when the server announces body markup.
// Answers false when no notification service answers.
class FreedesktopReminderNotifier final : public ReminderNotifier {
 public:
  // The session bus by default, connected at the first notification (not
  // while the program starts); tests hand in a private bus.
  explicit FreedesktopReminderNotifier(std::optional<QDBusConnection> connection = std::nullopt, int timeoutMs = 5000);
  bool notify(const QString& title, const QString& body) override;

 private:
  std::optional<QDBusConnection> connection_;
  int timeoutMs_;
};

// Shows a reminder: an empty title answers false and touches nothing;
// otherwise the desktop entry is ensured (its result ignored) and the
// notifier's answer is returned. A thrown failure answers false.
// The application calls it from worker threads (the bus call blocks): one
// reminder is shown at a time.
class ReminderToast {
 public:
  ReminderToast(std::shared_ptr<ReminderNotifier> notifier, std::function<bool()> ensureShortcut);
  bool show(const QString& title, const QString& body);

 private:
  std::shared_ptr<ReminderNotifier> notifier_;
  std::function<bool()> ensureShortcut_;
  std::mutex mutex_;
};
