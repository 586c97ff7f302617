#pragma once

// The clipboard layer of the note editor that needs no widget: turning
// pasted HTML into plain text, and writing text to the clipboard with
// retries (another program may hold the clipboard for a moment).

#include <QString>
#include <functional>
#include <optional>

// The fragment between the clipboard's StartFragment/EndFragment markers,
// else the content of the body element, else the whole text.
QString notesEditorExtractHtmlClipboardFragment(const QString& html);
// Decodes "&#x..;", "&#...;" and the named references the editor knows;
// anything else stays as written.
QString notesEditorDecodeHtmlEntities(const QString& text);
// Plain text of an HTML fragment: block ends and <br> as line breaks, list
// items as "- " lines, table cells separated by tabs, tags removed,
// references decoded, lines trimmed, runs of blank lines collapsed to one.
QString notesEditorPlainTextFromHtml(const QString& html);
// The source of the first <img> element, trimmed; none when there is none.
std::optional<QString> notesEditorExtractFirstHtmlImageSource(const QString& html);

// One attempt to put text on the clipboard: true on success, false when
// the clipboard was busy (the next attempt may succeed). Other failures throw.
using NotesClipboardTextWriter = std::function<bool(const QString& text)>;
// Waits the given milliseconds (0 included) before an attempt.
using NotesClipboardSleeper = std::function<void(int milliseconds)>;

// The waits before the four attempts, 400 ms in all.
inline constexpr int kNotesClipboardRetryWaitsMs[] = {0, 40, 120, 240};

// Up to four attempts, waiting 0, 40, 120 and 240 ms before them; true at
// the first success, false after four busy clipboards.
bool notesEditorSetClipboardTextWithRetry(const QString& text, const NotesClipboardTextWriter& write,
                                          const NotesClipboardSleeper& sleep);
// The same with the application's clipboard; waits keep the event loop running.
bool notesEditorSetClipboardTextWithRetry(const QString& text);
