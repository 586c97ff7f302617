#pragma once

// The clipboard guard of the application entry: the two clipboard failures
// that a platform channel reports while another program holds the clipboard
// are swallowed; every other uncaught error goes on to the diagnostics log
// and the default reporting.

#include <QString>
#include <exception>
#include <optional>

// True only for a channel error whose code, trimmed and lower-cased, is
// "clipboard error" and whose message, trimmed and lower-cased (absent counts
// as empty), contains "unable to get clipboard data" or "unable to set
// clipboard data".
bool isIgnorableClipboardException(const QString& code, const std::optional<QString>& message);
// The same test for an escaped exception: only a MethodChannelError carrying
// an error answer can match.
bool isIgnorableClipboardException(const std::exception_ptr& error);

// Installs the test above as the guard that the uncaught-error handler asks
// first.
void installClipboardErrorGuard();
