#pragma once

// How a text file of the notes tree spells its text on disk, besides the
// characters: a UTF-8 byte order mark in front, and the line ending it
// uses. The reader drops the mark and the text field shows every line
// ending as LF, so a save writes the text back in the file's own form
// (an edit of one line must not rewrite every line ending of the file),
// and two spellings of one text count as the same text: a file is not
// "changed by another program" because it starts with a byte order mark
// or ends its lines with CR LF.

#include <QByteArray>
#include <QString>

struct NoteTextForm {
  enum class LineEnding { lf, crlf, cr };
  bool byteOrderMark = false;
  LineEnding lineEnding = LineEnding::lf;
  bool operator==(const NoteTextForm&) const = default;
};

// The form of a file's bytes: the mark when they start with EF BB BF; the
// line ending used most (CR LF, lone LF or lone CR; LF on a tie or when
// there is none).
NoteTextForm noteTextFormOf(const QByteArray& bytes);
// The same for a text as the reader gave it (no mark).
NoteTextForm noteTextFormOf(const QString& text);

// The bytes of `text` in `form`: every line break (LF, CR LF or lone CR)
// written as the form's ending, the mark in front when the form has one.
QByteArray encodeNoteText(const QString& text, const NoteTextForm& form);

// The text without a leading byte order mark and with every line break as
// LF: what the text field shows.
QString normalizedNoteText(const QString& text);

// Whether `bytes` spell `text` (UTF-8, in any form). Bytes that are not
// UTF-8 spell no text.
bool bytesSpellNoteText(const QByteArray& bytes, const QString& text);
