/*
 * Checks the functions that choose a view for a file from its extension, lay out JSON text for
 * display and turn PDF error text into a message for the user. Extensions are passed with their
 * leading dot. Text that cannot be laid out as JSON yields no value, while a PDF error that
 * matches no keyword still gets a general message.
 */
#include "features/notes/domain/note_file_preview.h"

#include <gtest/gtest.h>

namespace {

TEST(NoteFilePreview, ExtensionsChooseTheViewAndThePreview) {
  EXPECT_TRUE(isPdfFileExtension(QStringLiteral(".pdf")));
  EXPECT_TRUE(isPdfFileExtension(QStringLiteral(".PDF")));
  // Outer space and case are ignored, but the rest must match as a whole, so ".pdfx" is refused.
  EXPECT_TRUE(isPdfFileExtension(QStringLiteral(".pdf ")));
  EXPECT_FALSE(isPdfFileExtension(QStringLiteral(".pdfx")));
  EXPECT_FALSE(isPdfFileExtension(QString()));

  EXPECT_TRUE(isImageFileExtension(QStringLiteral(".JPEG")));
  EXPECT_TRUE(isImageFileExtension(QStringLiteral(".webp")));
  EXPECT_FALSE(isImageFileExtension(QStringLiteral(".svg")));

  EXPECT_EQ(noteTextPreviewKind(QStringLiteral(".CSV")), NoteTextPreviewKind::csv);
  EXPECT_EQ(noteTextPreviewKind(QStringLiteral(".json")), NoteTextPreviewKind::json);
  EXPECT_EQ(noteTextPreviewKind(QStringLiteral(".markdown")), NoteTextPreviewKind::markdown);
  EXPECT_EQ(noteTextPreviewKind(QStringLiteral(".md")), NoteTextPreviewKind::markdown);
  EXPECT_EQ(noteTextPreviewKind(QStringLiteral(".html")), NoteTextPreviewKind::html);
  // ".htm" is not an alias of ".html", unlike ".md" and ".markdown", which share one kind.
  EXPECT_EQ(noteTextPreviewKind(QStringLiteral(".htm")), NoteTextPreviewKind::none);
  EXPECT_EQ(noteTextPreviewKind(QStringLiteral(".yml")), NoteTextPreviewKind::monospace);
  EXPECT_EQ(noteTextPreviewKind(QStringLiteral(".xml")), NoteTextPreviewKind::monospace);
  EXPECT_EQ(noteTextPreviewKind(QStringLiteral(".txt")), NoteTextPreviewKind::none);
  EXPECT_EQ(noteTextPreviewKind(QStringLiteral(".log")), NoteTextPreviewKind::none);
}

TEST(NoteFilePreview, JsonIsPrettyPrintedInItsOwnKeyOrderOrRefused) {
  EXPECT_EQ(prettyJsonPreview(QStringLiteral("{\"b\":1,\"a\":[true,null],\"c\":\"中\"}")),
            QStringLiteral("{\n  \"b\": 1,\n  \"a\": [\n    true,\n    null\n  ],\n  \"c\": \"中\"\n}"));
  EXPECT_FALSE(prettyJsonPreview(QStringLiteral("{\"a\":")).has_value());
  EXPECT_FALSE(prettyJsonPreview(QString()).has_value());
}

TEST(NoteFilePreview, FriendlyPdfErrorTestsPasswordThenFormat) {
  EXPECT_EQ(friendlyPdfError(QStringLiteral("Incorrect PASSWORD")), NotePreviewTexts::pdfPasswordError);
  EXPECT_EQ(friendlyPdfError(QStringLiteral("file is encrypted")), NotePreviewTexts::pdfPasswordError);
  // This text matches both groups of keywords. The password group has to be tested first, or an
  // encrypted file would be reported as having a bad format.
  EXPECT_EQ(friendlyPdfError(QStringLiteral("invalid format, encrypted")), NotePreviewTexts::pdfPasswordError);
  EXPECT_EQ(friendlyPdfError(QStringLiteral("Invalid file")), NotePreviewTexts::pdfFormatError);
  EXPECT_EQ(friendlyPdfError(QStringLiteral("bad Format")), NotePreviewTexts::pdfFormatError);
  EXPECT_EQ(friendlyPdfError(QStringLiteral("file not found")), NotePreviewTexts::pdfReadError);
  EXPECT_EQ(NotePreviewTexts::pdfReadError, QStringLiteral("读取文件失败，可以重试或使用系统 PDF 阅读器打开。"));
}

}  // namespace
