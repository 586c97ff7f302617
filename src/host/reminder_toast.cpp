/*
 * Delivers a reminder to the desktop's notification service with two blocking D-Bus calls: the
 * first asks what the server can render, the second sends the text prepared to suit. ReminderToast
 * is the entry point; it lets its callback prepare the desktop entry, then passes title and body
 * to the notifier it was given. A failed delivery comes back as a plain false, without a reason.
 */
#include "host/reminder_toast.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

#include "host/start_menu_shortcut.h"

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
}  // namespace

// Works in one pass over the input, so the ampersands it inserts are not escaped again: `Q&A`
// becomes `Q&amp;A`. Text that already holds an entity is escaped once more.
QString escapeXml(const QString& text) {
  QString out;
  out.reserve(text.size() + 16);
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QStringLiteral("&amp;"); break;
      case '<': out += QStringLiteral("&lt;"); break;
      case '>': out += QStringLiteral("&gt;"); break;
      case '"': out += QStringLiteral("&quot;"); break;
      case '\'': out += QStringLiteral("&apos;"); break;
      default: out += c; break;
    }
  }
  return out;
}

FreedesktopReminderNotifier::FreedesktopReminderNotifier(std::optional<QDBusConnection> connection, int timeoutMs)
    : connection_(std::move(connection)), timeoutMs_(timeoutMs) {}

// The time limit applies to each call separately, so with 5000 ms a slow server can hold the
// calling thread for about 10 seconds.
bool FreedesktopReminderNotifier::notify(const QString& title, const QString& body) {
  const QDBusConnection connection = connection_ ? *connection_ : QDBusConnection::sessionBus();
  if (!connection.isConnected()) return false;

  // Servers without body markup show the body as it is; escaping it there
  // would show the entities.
  bool bodyMarkup = false;
  const QDBusMessage capabilities =
      connection.call(QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")),
                      QDBus::Block, timeoutMs_);
  if (capabilities.type() != QDBusMessage::ReplyMessage) return false;
  // A reply without arguments counts as no markup support, and the body then goes out unescaped.
  if (!capabilities.arguments().isEmpty()) {
    bodyMarkup = capabilities.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
  }

  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), kDesktopEntryId);
  hints.insert(QStringLiteral("category"), QStringLiteral("reminder"));
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // The method is matched by its D-Bus signature, so the order and the exact integer types matter:
  // the casts give an unsigned id and a signed timeout. Id 0 asks for a new notification instead
  // of replacing an earlier one.
  call << QStringLiteral("Ombrix")                        // app_name
       << quint32(0)                                      // replaces_id
       << QString()                                       // app_icon
       << title                                           // summary
       << (bodyMarkup ? escapeXml(body) : body)           // body
       << QStringList()                                   // actions: none, taps are not reported
       << hints                                           // hints
       << qint32(-1);                                     // expire_timeout: the server's default
  const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMs_);
  return reply.type() == QDBusMessage::ReplyMessage;
}

ReminderToast::ReminderToast(std::shared_ptr<ReminderNotifier> notifier, std::function<bool()> ensureShortcut)
    : notifier_(std::move(notifier)), ensureShortcut_(std::move(ensureShortcut)) {}

bool ReminderToast::show(const QString& title, const QString& body) {
  if (title.isEmpty()) return false;
  const std::lock_guard lock(mutex_);
  try {
    // The lock is held across both steps. An exception here skips the notification, while a plain
    // false does not.
    if (ensureShortcut_) ensureShortcut_();
    return notifier_ && notifier_->notify(title, body);
  } catch (...) {
    return false;
  }
}
