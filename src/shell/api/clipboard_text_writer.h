#pragma once

// Writing plain text to the system clipboard with retries (another program
// may hold the clipboard for a moment), shared by the note editor and the
// password pages, and reading it back.

#include <QString>
#include <functional>
#include <optional>

// One attempt to put text on the clipboard: true on success, false when
// the clipboard was busy (the next attempt may succeed). Other failures throw.
using ClipboardTextWriter = std::function<bool(const QString& text)>;
// Waits the given milliseconds (0 included) before an attempt.
using ClipboardSleeper = std::function<void(int milliseconds)>;

// The waits before the four attempts, 400 ms in all.
inline constexpr int kClipboardRetryWaitsMs[] = {0, 40, 120, 240};

// Up to four attempts, waiting 0, 40, 120 and 240 ms before them; true at
// the first success, false after four busy clipboards. Writing the empty
// text empties the clipboard.
bool setClipboardTextWithRetry(const QString& text, const ClipboardTextWriter& write, const ClipboardSleeper& sleep);

// One attempt with the application's clipboard: sets the text and reads it
// back (the desktop may refuse ownership). A `secret` (a password) also
// carries "x-kde-passwordManagerHint" = "secret", so clipboard managers that
// honour it keep no copy in their history.
bool writeApplicationClipboardText(const QString& text, bool secret = false);
// Waits with the event loop running.
void sleepWithEventLoop(int milliseconds);
// The same retries with the application's clipboard.
bool setClipboardTextWithRetry(const QString& text);
// The clipboard's plain text; none when there is no clipboard.
std::optional<QString> readApplicationClipboardText();
