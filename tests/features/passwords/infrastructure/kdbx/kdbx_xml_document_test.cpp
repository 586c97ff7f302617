// The vault's inner XML document as the reader takes it: texts as a general
// XML reader reads them (entities, character references, CDATA, comments,
// line ends, multi-byte characters) and malformed documents refused with
// the payload's clear message. Every case is also put to Qt's own XML
// reader, so the table itself holds what XML says.

#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"
#include "features/passwords/infrastructure/kdbx/kdbx_format.h"
#include "features/passwords/infrastructure/kdbx/kdbx_reader.h"

namespace {

// A KDBX 4 payload: an inner header with a ChaCha20 stream, then `xml`.
QByteArray payloadOf(const QByteArray& xml) {
  // Each inner header field is one type byte, a 32-bit little-endian length and then the data. The
  // XML follows the last field directly, without a length of its own.
  QByteArray payload;
  // Field 1 names the stream cipher: four bytes of data holding 3, for ChaCha20.
  payload.append(char(1));
  kdbx::appendLe32(payload, 4);
  kdbx::appendLe32(payload, 3);
  payload.append(char(2));
  kdbx::appendLe32(payload, 64);
  // Fixed key bytes will do: no well-formed document here marks a value as protected, so nothing
  // has to be decrypted with them.
  payload.append(QByteArray(64, '\x07'));
  // Field 0 with length 0 ends the header; whatever comes after it is read as XML.
  payload.append(char(0));
  kdbx::appendLe32(payload, 0);
  payload.append(xml);
  return payload;
}

// Builds one group with one entry that has a title and notes. `notesElement` goes in unescaped, so
// that a case can break the document on purpose.
QByteArray documentWithNotes(const QByteArray& notesElement) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<KeePassFile><Root><Group>"
         "<UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID><Name>R</Name><Entry><UUID>AAAAAAAAAAAAAAAAAAAAAg==</UUID>"
         "<String><Key>Title</Key><Value>T</Value></String><String><Key>Notes</Key>" +
         notesElement + "</String></Entry></Group></Root></KeePassFile>";
}

// What Qt's reader makes of the Notes value in `xml` (nothing on an error).
std::optional<QString> qtNotes(const QByteArray& xml) {
  QXmlStreamReader reader(xml);
  std::optional<QString> notes;
  // Tells whether the last Key read was Notes, so that the Title's Value is passed over.
  bool inNotes = false;
  // atEnd() also turns true on a parse error, so a malformed document ends the loop too.
  while (!reader.atEnd()) {
    reader.readNext();
    if (!reader.isStartElement()) continue;
    // readElementText() reads up to the end tag and raises an error on a child element, which is
    // how "element inside a value" is refused.
    if (reader.name() == u"Key") inNotes = reader.readElementText() == u"Notes";
    else if (reader.name() == u"Value" && inNotes) notes = reader.readElementText();
  }
  // Checked after the whole document: with a second root or text after the root, the notes have
  // already been read when the error appears.
  if (reader.hasError()) return std::nullopt;
  return notes;
}

}  // namespace

TEST(KdbxXmlDocument, TextsReadAsAnXmlReaderReadsThem) {
  struct Case {
    const char* what;
    QByteArray element;
    QString notes;
  };
  // Examples of what must come out: &#20320; is 你 (U+4F60), &#x1F600; lies beyond 16 bits and
  // takes two QString units, and both "\r\n" and a lone "\r" become "\n". CDATA counts as text, a
  // comment does not, and it leaves no gap.
  const std::vector<Case> cases = {
      {"plain", "<Value>note 1</Value>", "note 1"},
      {"empty", "<Value/>", ""},
      {"empty pair", "<Value></Value>", ""},
      {"predefined entities", "<Value>a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;</Value>", "a <b> & \"c\" 'd'"},
      {"character references", "<Value>&#20320;&#x597D;&#x1F600;&#9;x</Value>",
       QString::fromUtf8("你好\xF0\x9F\x98\x80\tx")},
      {"CDATA and text", "<Value>a<![CDATA[<&>]]>b</Value>", "a<&>b"},
      {"comment inside", "<Value>a<!-- not text -->b</Value>", "ab"},
      {"line ends", "<Value>one\r\ntwo\rthree\nfour</Value>", "one\ntwo\nthree\nfour"},
      {"multi-byte", "<Value>条目 \xF0\x9F\x94\x91 é</Value>", QString::fromUtf8("条目 \xF0\x9F\x94\x91 é")},
      {"white space kept", "<Value>  padded \t </Value>", "  padded \t "},
      {"attribute with entities", "<Value Note=\"a&amp;b\r\nc\">x</Value>", "x"},
      {"single-quoted attribute", "<Value Protected='False'>y</Value>", "y"},
  };
  for (const Case& c : cases) {
    const QByteArray xml = documentWithNotes(c.element);
    // Qt's reader goes first, so a wrong expectation in the table is not mistaken for a fault of
    // the KDBX reader.
    ASSERT_EQ(qtNotes(xml), std::optional<QString>(c.notes)) << c.what;
    // Enters behind decryption and decompression, so a plain payload is enough.
    const KdbxDatabase db = KdbxReader::parsePayload(payloadOf(xml));
    ASSERT_NE(db.rootGroup(), nullptr) << c.what;
    // Must stop the test on another count, as front() needs an entry.
    ASSERT_EQ(db.rootGroup()->entries().size(), 1u) << c.what;
    const KdbxEntry& e = *db.rootGroup()->entries().front();
    EXPECT_EQ(e.string(KdbxEntry::kNotes), c.notes) << c.what;
    EXPECT_EQ(e.string(KdbxEntry::kTitle), "T") << c.what;
  }
  // A byte order mark, a document type and comments around the root.
  const QByteArray framed = "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE KeePassFile>\n<!-- c -->" +
                            documentWithNotes("<Value>z</Value>").mid(55) + "\n<!-- end -->\n";
  // The framed document brings its own declaration. The helper's one is 55 bytes long and was cut
  // off with mid(55), since XML allows a declaration only at the very start.
  ASSERT_EQ(qtNotes(framed), std::optional<QString>("z"));
  EXPECT_EQ(KdbxReader::parsePayload(payloadOf(framed)).rootGroup()->entries().front()->string(KdbxEntry::kNotes),
            "z");
}

TEST(KdbxXmlDocument, MalformedDocumentsAreRefusedAsInvalidXml) {
  const QByteArray good = documentWithNotes("<Value>ok</Value>");
  struct Case {
    const char* what;
    QByteArray xml;
  };
  // Some cases in detail: "truncated" loses 20 of the 21 closing bytes "</Root></KeePassFile>" and
  // ends in a lone "<"; C3 wants a continuation byte, which 28 is not; C0 AF spells "/" in two
  // bytes instead of one; ED A0 80 would be the surrogate U+D800.
  const std::vector<Case> cases = {
      {"end tag mismatch", documentWithNotes("<Value>x</Valu>")},
      {"unclosed element", documentWithNotes("<Value>x")},
      {"truncated", good.left(good.size() - 20)},
      {"undefined entity", documentWithNotes("<Value>&nbsp;</Value>")},
      {"bare ampersand", documentWithNotes("<Value>a & b</Value>")},
      {"reference to a non-character", documentWithNotes("<Value>&#1;</Value>")},
      {"control character", documentWithNotes("<Value>a\x01</Value>")},
      {"invalid UTF-8", documentWithNotes("<Value>\xC3\x28</Value>")},
      {"overlong UTF-8", documentWithNotes("<Value>\xC0\xAF</Value>")},
      {"UTF-8 surrogate", documentWithNotes("<Value>\xED\xA0\x80</Value>")},
      {"unquoted attribute", documentWithNotes("<Value Protected=True>x</Value>")},
      {"duplicate attribute", documentWithNotes("<Value a=\"1\" a=\"2\">x</Value>")},
      {"attributes not apart", documentWithNotes("<Value a=\"1\"b=\"2\">x</Value>")},
      {"less-than in attribute", documentWithNotes("<Value a=\"<\">x</Value>")},
      {"element inside a value", documentWithNotes("<Value>a<b/>c</Value>")},
      {"unterminated comment", documentWithNotes("<Value>a<!-- c</Value>")},
      {"unterminated CDATA", documentWithNotes("<Value><![CDATA[x</Value>")},
      {"second root", good + "<KeePassFile/>"},
      {"text after the root", good + "tail"},
      {"text before the root", "lead" + good},
      {"declaration not first", " " + good},
      {"bad name", documentWithNotes("<1Value>x</1Value>")},
  };
  for (const Case& c : cases) {
    // Makes sure that the case really is malformed by Qt's judgement before the KDBX reader is
    // held to it.
    EXPECT_EQ(qtNotes(c.xml), std::nullopt) << c.what << " reads in Qt's reader";
    // A try block instead of EXPECT_THROW, because the kind and the message are checked as well.
    try {
      KdbxReader::parsePayload(payloadOf(c.xml));
      ADD_FAILURE() << c.what << " was read";
    } catch (const KdbxError& e) {
      // Whatever is wrong with the document, the caller gets this one kind and one message.
      EXPECT_EQ(e.kind(), KdbxError::Kind::PayloadCorrupt) << c.what;
      EXPECT_EQ(e.message(), QStringLiteral("KDBX 数据已损坏：XML 无效。")) << c.what;
    }
  }
}
