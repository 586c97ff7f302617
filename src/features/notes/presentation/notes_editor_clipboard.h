#pragma once

// The clipboard layer of the note editor that needs no widget: turning
// pasted HTML into plain text.

#include <QString>
#include <functional>
#include <optional>

#include "shell/api/clipboard_text_writer.h"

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

// The clipboard writer with retries lives in the shell api (the password
// pages use it too); these are its names in the note editor.
using NotesClipboardTextWriter = ClipboardTextWriter;
using NotesClipboardSleeper = ClipboardSleeper;

inline bool notesEditorSetClipboardTextWithRetry(const QString& text, const NotesClipboardTextWriter& write,
                                                 const NotesClipboardSleeper& sleep) {
  return setClipboardTextWithRetry(text, write, sleep);
}
// The same with the application's clipboard; waits keep the event loop running.
inline bool notesEditorSetClipboardTextWithRetry(const QString& text) { return setClipboardTextWithRetry(text); }
