#pragma once

#include <QString>
#include <optional>

// Which view and which preview a file of the notes tree gets, and the texts
// of those views that do not depend on widgets.

// True when the extension, trimmed and lower-cased, is ".pdf".
bool isPdfFileExtension(const QString& extension);

// True when the extension, lower-cased, is a picture format the file view
// shows: ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp".
bool isImageFileExtension(const QString& extension);

// True when the extension, lower-cased, is a video the note editor shows as
// a video card: ".mp4", ".mov", ".avi", ".mkv", ".webm", ".wmv".
bool isVideoFileExtension(const QString& extension);
// True when the extension, lower-cased, is audio: ".mp3", ".wav", ".m4a",
// ".aac", ".ogg", ".flac".
bool isAudioFileExtension(const QString& extension);

// The rendered preview of a text file, chosen by its lower-cased extension.
enum class NoteTextPreviewKind {
  none,       // no preview: the source editor only
  csv,        // ".csv": a table
  json,       // ".json": pretty printed
  markdown,   // ".md", ".markdown"
  html,       // ".html"
  monospace,  // ".yaml", ".yml", ".xml": the text as is, monospace
};
NoteTextPreviewKind noteTextPreviewKind(const QString& extension);

// The text parsed as JSON and written out again in the stored-file form
// (two-space indent, keys in their order); none when it does not parse.
std::optional<QString> prettyJsonPreview(const QString& text);

// The message shown for a PDF that cannot be opened, chosen from the
// lower-cased error text.
QString friendlyPdfError(const QString& error);

namespace NotePreviewTexts {
inline const QString jsonParseFailed = QStringLiteral("JSON 解析失败");
inline const QString csvEmpty = QStringLiteral("CSV 为空");
inline const QString pdfMissingTitle = QStringLiteral("PDF 文件不存在");
inline const QString pdfMissingMessage = QStringLiteral("文件可能已被移动、重命名或删除。");
inline const QString pdfErrorTitle = QStringLiteral("无法预览 PDF");
inline const QString pdfLoading = QStringLiteral("正在读取...");
inline const QString pdfPasswordError = QStringLiteral("该 PDF 可能受密码保护，当前无法直接预览。");
inline const QString pdfFormatError = QStringLiteral("文件格式无效或 PDF 已损坏。");
inline const QString pdfReadError = QStringLiteral("读取文件失败，可以重试或使用系统 PDF 阅读器打开。");
}  // namespace NotePreviewTexts
