/*
 * Detects how a text file is spelled on disk and converts between that spelling and the LF-only
 * text used in memory. A form taken from the old bytes by noteTextFormOf is handed to
 * encodeNoteText, which normalizes the text before applying it. bytesSpellNoteText goes the other
 * way and compares both sides in normalized form, so the mark and the line endings never count as
 * a difference.
 */
#include "features/notes/domain/note_text_form.h"

#include <QStringDecoder>

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF", 3);

struct LineEndingCounts {
  qsizetype lf = 0;
  qsizetype crlf = 0;
  qsizetype cr = 0;
};

// Works on raw UTF-8 bytes as well as on QString, because no byte of a multi-byte UTF-8 sequence
// equals CR or LF.
template <class Text>
LineEndingCounts countLineEndings(const Text& text) {
  LineEndingCounts counts;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const auto c = text.at(i);
    if (c == u'\n') {
      ++counts.lf;
    } else if (c == u'\r') {
      if (i + 1 < size && text.at(i + 1) == u'\n') {
        ++counts.crlf;
        // Skips the LF of the pair so that it is not counted again: "a\r\nb\n" gives crlf 1, lf 1.
        ++i;
      } else {
        ++counts.cr;
      }
    }
  }
  return counts;
}

// A tie with LF goes to LF. CR LF and CR tied above LF give CR LF: lf 0, crlf 1, cr 1 returns
// crlf.
NoteTextForm::LineEnding dominant(const LineEndingCounts& counts) {
  if (counts.crlf > counts.lf && counts.crlf >= counts.cr) return NoteTextForm::LineEnding::crlf;
  if (counts.cr > counts.lf && counts.cr > counts.crlf) return NoteTextForm::LineEnding::cr;
  return NoteTextForm::LineEnding::lf;
}

}  // namespace

NoteTextForm noteTextFormOf(const QByteArray& bytes) {
  NoteTextForm form;
  form.byteOrderMark = bytes.startsWith(kByteOrderMark);
  form.lineEnding = dominant(countLineEndings(bytes));
  return form;
}

NoteTextForm noteTextFormOf(const QString& text) {
  NoteTextForm form;
  form.byteOrderMark = text.startsWith(QChar(0xFEFF));
  form.lineEnding = dominant(countLineEndings(text));
  return form;
}

QString normalizedNoteText(const QString& text) {
  QString out = text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
  if (!out.contains(QLatin1Char('\r'))) return out;
  // Pairs must go before lone CRs; the other way round, "\r\n" would become two line breaks.
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

QByteArray encodeNoteText(const QString& text, const NoteTextForm& form) {
  // Starting from LF only keeps an existing CR LF from growing into CR CR LF, and a mark in the
  // text from being written twice.
  QString lines = normalizedNoteText(text);
  switch (form.lineEnding) {
    case NoteTextForm::LineEnding::lf:
      break;
    case NoteTextForm::LineEnding::crlf:
      lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
      break;
    case NoteTextForm::LineEnding::cr:
      lines.replace(QLatin1Char('\n'), QLatin1Char('\r'));
      break;
  }
  QByteArray bytes = lines.toUtf8();
  if (form.byteOrderMark) bytes.prepend(kByteOrderMark);
  return bytes;
}

bool bytesSpellNoteText(const QByteArray& bytes, const QString& text) {
  // The common case costs one comparison: the file holds exactly the text.
  if (bytes == text.toUtf8()) return true;
  // Stateless makes a sequence cut off at the end an error instead of input held back for a later
  // call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  // Decoding happens in this conversion to QString, so hasError() has to be asked afterwards.
  const QString decoded = decoder.decode(bytes);
  if (decoder.hasError()) return false;
  return normalizedNoteText(decoded) == normalizedNoteText(text);
}
