/*
 * Decides which uncaught errors count as harmless clipboard failures and installs that test as the
 * guard, which unwraps the exception and matches its code and message.
 */
#include "shell/bootstrap/clipboard_error_guard.h"

#include "core/diagnostics/init_diagnostics.h"
#include "core/platform/method_channel.h"

bool isIgnorableClipboardException(const QString& code, const std::optional<QString>& message) {
  // The code must match whole, the message only in part; a missing message becomes empty and never
  // matches.
  if (code.trimmed().toLower() != QStringLiteral("clipboard error")) return false;
  const QString text = message.value_or(QString()).trimmed().toLower();
  return text.contains(QStringLiteral("unable to get clipboard data")) ||
         text.contains(QStringLiteral("unable to set clipboard data"));
}

bool isIgnorableClipboardException(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    // Rethrowing is how the stored exception's type is found.
    std::rethrow_exception(error);
  } catch (const MethodChannelError& e) {
    if (e.kind() != MethodResult::Kind::Error) return false;
    return isIgnorableClipboardException(e.code(), e.message());
  } catch (...) {
    return false;
  }
}

void installClipboardErrorGuard() {
  setUncaughtErrorGuard([](const std::exception_ptr& error) { return isIgnorableClipboardException(error); });
}
