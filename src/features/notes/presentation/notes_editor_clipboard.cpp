/*
 * Turns clipboard HTML into plain text and finds the source of its first image. The text path cuts
 * out the copied fragment, rewrites block, list and cell tags as line breaks, dashes and tabs,
 * drops the remaining tags, decodes character references and finally tidies the white space. These
 * steps depend on their order, since each works on what the one before left.
 */
#include "features/notes/presentation/notes_editor_clipboard.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Tags may be in either case, and scripts, comments or the body run over several lines, which a
// plain dot would not match.
constexpr auto kIgnoreCaseDotAll =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

QString replaced(QString text, const QString& pattern, const QString& with,
                 QRegularExpression::PatternOptions options = kIgnoreCaseDotAll) {
  return text.replace(QRegularExpression(pattern, options), with);
}

const QHash<QString, QString>& namedReferences() {
  static const QHash<QString, QString> table = {
      {"amp", "&"},   {"lt", "<"},    {"gt", ">"},     {"quot", "\""},   {"apos", "'"},   {"lsquo", "'"},
      {"rsquo", "'"}, {"ldquo", "\""}, {"rdquo", "\""}, {"nbsp", " "},    {"ensp", " "},   {"emsp", " "},
      {"ndash", "-"}, {"mdash", "-"}, {"bull", "-"},   {"middot", "-"}, {"hellip", "..."},
  };
  return table;
}

}  // namespace

QString notesEditorExtractHtmlClipboardFragment(const QString& html) {
  // The markers name the part that was copied; without them the body is used, and without a body
  // the whole input.
  static const QRegularExpression fragment(QStringLiteral("<!--StartFragment-->(.*?)<!--EndFragment-->"),
                                           kIgnoreCaseDotAll);
  if (const auto match = fragment.match(html); match.hasMatch()) return match.captured(1);
  static const QRegularExpression body(QStringLiteral("<body\\b[^>]*>(.*?)</body>"), kIgnoreCaseDotAll);
  if (const auto match = body.match(html); match.hasMatch()) return match.captured(1);
  return html;
}

QString notesEditorDecodeHtmlEntities(const QString& text) {
  static const QRegularExpression reference(QStringLiteral("&(#x[0-9A-Fa-f]+|#[0-9]+|[A-Za-z][A-Za-z0-9]+);"));
  // The text is decoded in a single pass: output is not scanned again, so a reference escaped
  // twice loses just one level.
  QString out;
  qsizetype last = 0;
  auto it = reference.globalMatch(text);
  while (it.hasNext()) {
    const auto match = it.next();
    out += QStringView(text).mid(last, match.capturedStart() - last);
    last = match.capturedEnd();
    const QString body = match.captured(1);
    // The original text is the default, so unknown names and invalid numbers stay as they were
    // written.
    QString decoded = match.captured(0);
    if (body.startsWith(QLatin1Char('#'))) {
      bool ok = false;
      const bool hex = body.startsWith(QLatin1String("#x"));
      const qulonglong code = body.mid(hex ? 2 : 1).toULongLong(&ok, hex ? 16 : 10);
      // "#x41" is read in base 16 as 65 and gives "A". Surrogates and values above the Unicode
      // range are no characters and are refused; a number too large to parse leaves ok false.
      if (ok && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
        const char32_t character = static_cast<char32_t>(code);
        decoded = QString::fromUcs4(&character, 1);
      }
    } else if (const auto named = namedReferences().constFind(body.toLower()); named != namedReferences().constEnd()) {
      // Names are looked up in lower case, so "AMP" works like "amp".
      decoded = *named;
    }
    out += decoded;
  }
  out += QStringView(text).mid(last);
  return out;
}

QString notesEditorPlainTextFromHtml(const QString& html) {
  QString text = notesEditorExtractHtmlClipboardFragment(html);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // Scripts and styles go together with their content; the general tag removal below would leave
  // their code behind as text.
  text = replaced(text, QStringLiteral("<(script|style)\\b[^>]*>.*?</\\1\\s*>"), QString());
  text = replaced(text, QStringLiteral("<!--.*?-->"), QString());
  text = replaced(text, QStringLiteral("<br\\s*/?>"), QStringLiteral("\n"));
  text = replaced(text,
                  QStringLiteral("</(p|div|section|article|header|footer|h[1-6]|blockquote|pre|tr|ul|ol)\\s*>"),
                  QStringLiteral("\n"));
  text = replaced(text, QStringLiteral("<li\\b[^>]*>"), QStringLiteral("- "));
  text = replaced(text, QStringLiteral("</li\\s*>"), QStringLiteral("\n"));
  text = replaced(text, QStringLiteral("</t[dh]\\s*>"), QStringLiteral("\t"));
  text = replaced(text, QStringLiteral("<[^>]*>"), QString());
  // Decoding comes after the tags are removed, so an escaped angle bracket stays in the text and
  // is not taken for a tag.
  text = notesEditorDecodeHtmlEntities(text);
  QStringList lines = text.split(QLatin1Char('\n'));
  static const QRegularExpression trailing(QStringLiteral("[ \\t]+$"));
  static const QRegularExpression leading(QStringLiteral("^\\s+"));
  for (QString& line : lines) {
    line.remove(trailing);
    line.remove(leading);
  }
  text = lines.join(QLatin1Char('\n'));
  // At most one empty line remains between two lines. Lines of only spaces were emptied above and
  // count as blank here.
  static const QRegularExpression blankRuns(QStringLiteral("\\n{3,}"));
  text.replace(blankRuns, QStringLiteral("\n\n"));
  return text.trimmed();
}

std::optional<QString> notesEditorExtractFirstHtmlImageSource(const QString& html) {
  static const QRegularExpression image(
      QStringLiteral("<img\\b[^>]*?\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"), kIgnoreCaseDotAll);
  const auto match = image.match(html);
  if (!match.hasMatch()) return std::nullopt;
  // Each group stands for one way of quoting the value: double, single or none. A blank source
  // gives no result, and later images are not tried.
  for (int group = 1; group <= 3; ++group) {
    const QString value = match.captured(group).trimmed();
    if (!value.isEmpty()) return value;
  }
  return std::nullopt;
}
