/*
 * Chooses how a file is shown from its extension alone, dot included, and prepares preview texts
 * that need no widget. The extension tests share no state and never look at the file's content.
 * The two remaining helpers turn failure into something a view can use: nullopt for text that does
 * not parse, a fixed message for a PDF error.
 */
#include "features/notes/domain/note_file_preview.h"

#include "core/storage/json.h"

// Unlike the other extension tests here, this one also trims: " .PDF " matches, while " .png" is
// no image.
bool isPdfFileExtension(const QString& extension) {
  return extension.trimmed().toLower() == QStringLiteral(".pdf");
}

bool isImageFileExtension(const QString& extension) {
  const QString lower = extension.toLower();
  for (const char* known : {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp"}) {
    if (lower == QLatin1String(known)) return true;
  }
  return false;
}

bool isVideoFileExtension(const QString& extension) {
  const QString lower = extension.toLower();
  for (const char* known : {".mp4", ".mov", ".avi", ".mkv", ".webm", ".wmv"}) {
    if (lower == QLatin1String(known)) return true;
  }
  return false;
}

bool isAudioFileExtension(const QString& extension) {
  const QString lower = extension.toLower();
  for (const char* known : {".mp3", ".wav", ".m4a", ".aac", ".ogg", ".flac"}) {
    if (lower == QLatin1String(known)) return true;
  }
  return false;
}

NoteTextPreviewKind noteTextPreviewKind(const QString& extension) {
  const QString lower = extension.toLower();
  if (lower == QStringLiteral(".csv")) return NoteTextPreviewKind::csv;
  if (lower == QStringLiteral(".json")) return NoteTextPreviewKind::json;
  if (lower == QStringLiteral(".md") || lower == QStringLiteral(".markdown")) return NoteTextPreviewKind::markdown;
  if (lower == QStringLiteral(".html")) return NoteTextPreviewKind::html;
  // These have no rendered form of their own, so they share the plain monospace view.
  if (lower == QStringLiteral(".yaml") || lower == QStringLiteral(".yml") || lower == QStringLiteral(".xml")) {
    return NoteTextPreviewKind::monospace;
  }
  return NoteTextPreviewKind::none;
}

std::optional<QString> prettyJsonPreview(const QString& text) {
  try {
    return prettyJson(parseJson(text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The password test comes first and wins: "Invalid password" also contains "invalid", but gives
// the password message. Text matching neither test falls through to the general read error.
QString friendlyPdfError(const QString& error) {
  const QString lower = error.toLower();
  if (lower.contains(QStringLiteral("password")) || lower.contains(QStringLiteral("encrypted"))) {
    return NotePreviewTexts::pdfPasswordError;
  }
  if (lower.contains(QStringLiteral("format")) || lower.contains(QStringLiteral("invalid"))) {
    return NotePreviewTexts::pdfFormatError;
  }
  return NotePreviewTexts::pdfReadError;
}
