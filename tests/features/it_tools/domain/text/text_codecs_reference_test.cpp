// The JSON, URL, Base64, digest, JWT and bcrypt engines against reference
// programs on generated inputs: python3 (json, urllib, base64, hashlib,
// PyJWT, bcrypt), node (encodeURIComponent, encodeURI), base64, openssl and
// htpasswd. These tests start outside programs (suites named "External").
#include <QByteArray>
#include <gtest/gtest.h>
#include <random>

#include "features/it_tools/domain/text/base64_tool.h"
#include "features/it_tools/domain/text/hash_tool.h"
#include "features/it_tools/domain/text/json_tool.h"
#include "features/it_tools/domain/text/jwt_tool.h"
#include "features/it_tools/domain/text/url_tool.h"
#include "features/it_tools/domain/text/reference_programs.h"
#include "features/it_tools/infrastructure/hash_tool_bcrypt.h"

namespace {

using text_reference::qtext;
using text_reference::text;

// Characters that exercise the codecs: ASCII, escapes, controls, Latin-1,
// CJK, an astral character, U+2028, no-break space.
QString randomText(std::mt19937& rng, int maxLength) {
  // The pool is indexed by UTF-16 code unit, so it may hold only characters that fit in one unit.
  // A surrogate pair placed here would be picked apart into lone halves, which have no valid UTF-8
  // form.
  static const QString pool = QStringLiteral("abcXYZ019 -_.!~*'()#$&+,/:;=?@%\"\\\t\n\r\u0001\u001f\u007féüß中文\u2028\u00a0€");
  std::uniform_int_distribution<int> length(0, maxLength);
  // The upper bound is inclusive, so k can equal pool.size(), one past the last index. That extra
  // value stands for the emoji, which takes two units, so n picks can give a string of up to 2n
  // units.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(pool.size()));
  QString out;
  const int n = length(rng);
  for (int i = 0; i < n; ++i) {
    const int k = pick(rng);
    if (k == pool.size()) out += QStringLiteral("😀");
    else out += pool[k];
  }
  return out;
}

// JSON text with random layout, escapes, numbers and repeated keys.
class JsonTextGenerator {
 public:
  // A fixed seed repeats the same documents on each run of one build. The standard leaves the
  // algorithm of uniform_int_distribution open, so another standard library may draw different
  // ones.
  explicit JsonTextGenerator(unsigned seed) : rng_(seed) {}

  // Depth bounds the recursion. Choices 0 to 4 are scalars; 5 and 6 are containers, can be drawn
  // only while depth is above 0, and pass on depth - 1. value(4) therefore nests at most four
  // containers, and value(0) always ends in a scalar.
  QString value(int depth) {
    switch (dist(0, depth <= 0 ? 4 : 6)) {
      case 0: return number();
      case 1: return string();
      case 2: return QStringList{"true", "false", "null"}[dist(0, 2)];
      case 3: return integer();
      case 4: return string();
      case 5: return array(depth - 1);
      default: return object(depth - 1);
    }
  }

 private:
  // Both bounds are inclusive: dist(0, 2) picks among three items, so code that indexes a list
  // must pass its size minus one.
  int dist(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // JSON accepts space, tab, CR and LF as whitespace and nothing else. The empty string is listed
  // twice, so a third of the draws add no whitespace.
  QString ws() { return QStringList{"", "", " ", "\n  ", "\t", "\r\n"}[dist(0, 5)]; }

  // The two 64-bit cases together span INT64_MIN to UINT64_MAX, so values beyond the signed range
  // must keep all their digits too. Python reads the integer -0 as 0, which makes "0" the expected
  // output of the last case.
  QString integer() {
    switch (dist(0, 3)) {
      case 0: return QString::number(dist(-1000, 1000));
      case 1: return QString::number(std::uniform_int_distribution<qint64>(INT64_MIN, INT64_MAX)(rng_));
      case 2: return QString::number(std::uniform_int_distribution<quint64>(0, UINT64_MAX)(rng_));
      default: return QStringLiteral("-0");
    }
  }

  QString number() {
    // Mantissa and exponent kept below 10^15, where both writers use the
    // plain decimal form.
    QString digits = QString::number(dist(0, 999999));
    // QString::number writes no leading zeros, which JSON forbids in the integer part. If neither
    // optional part below is added, the result is an integer token, possibly "-0".
    QString out = (dist(0, 1) ? QStringLiteral("-") : QString()) + digits;
    if (dist(0, 1)) out += QStringLiteral(".") + QString::number(dist(0, 99999));
    // The largest magnitude is 999999.99999e8, just under 10^14 and so inside the limit named
    // above.
    if (dist(0, 1)) out += QStringList{"e", "E", "e+", "e-", "E-"}[dist(0, 4)] + QString::number(dist(0, 8));
    return out;
  }

  // Turns random text into a JSON string token. Quotes, backslashes and controls below 0x20 have
  // to be escaped for the token to be valid; other characters are escaped about one time in six,
  // so raw and escaped spellings both occur.
  QString string() {
    QString out = QStringLiteral("\"");
    for (const QChar c : randomText(rng_, 12)) {
      const char16_t u = c.unicode();
      if (u == u'"') out += QStringLiteral("\\\"");
      else if (u == u'\\') out += QStringLiteral("\\\\");
      else if (u < 0x20) out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
      else if (!c.isSurrogate() && dist(0, 5) == 0) out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("\\U"), QStringLiteral("\\u"));
      else out += c;
    }
    if (dist(0, 6) == 0) out += QStringLiteral("\\/\\b\\f\\ud83d\\ude00");
    return out + u'"';
  }

  // The depth received is already reduced by value(), so it goes to the items unchanged. With n =
  // 0 the last ws() still yields forms such as "[ ]", which must print as an empty array.
  QString array(int depth) {
    QStringList items;
    const int n = dist(0, 4);
    for (int i = 0; i < n; ++i) items << ws() + value(depth) + ws();
    return QStringLiteral("[") + items.join(u',') + ws() + u']';
  }

  QString object(int depth) {
    QStringList keys;
    QStringList members;
    const int n = dist(0, 4);
    for (int i = 0; i < n; ++i) {
      // After the first member, one key in four repeats an earlier one, copied with its escapes.
      // Python keeps the first position and the last value: {"a":1,"b":2,"a":3} becomes
      // {"a":3,"b":2}, and the tool has to print the same.
      const QString key = !keys.isEmpty() && dist(0, 3) == 0 ? keys[dist(0, static_cast<int>(keys.size()) - 1)] : string();
      keys << key;
      members << ws() + key + ws() + u':' + ws() + value(depth) + ws();
    }
    return QStringLiteral("{") + members.join(u',') + ws() + u'}';
  }

  // One engine feeds all the methods and randomText, so adding or removing a draw anywhere changes
  // everything generated after it.
  std::mt19937 rng_;
};

// Documents travel to python in one batch, each as a JSON string, so its own layout, escapes and
// repeated keys reach json.loads untouched. The answers come back in input order as [pretty,
// compact] pairs.
TEST(JsonPythonParityExternal, PrettyAndCompactOnGeneratedDocuments) {
  JsonTextGenerator generator(20260413);
  Json cases = Json::array();
  std::vector<QString> inputs;
  for (int i = 0; i < 400; ++i) {
    inputs.push_back(generator.value(4));
    cases.push_back(text(inputs.back()));
  }
  // ensure_ascii=False keeps characters such as ü raw in the expected text. The outer json.dumps
  // escapes them again, so the pipe carries plain ASCII and python's output encoding does not
  // matter.
  const Json answers = text_reference::python(QStringLiteral(
      "import json, sys\n"
      "out = []\n"
      "for s in json.load(sys.stdin):\n"
      "    v = json.loads(s)\n"
      "    out.append([json.dumps(v, indent=2, ensure_ascii=False), json.dumps(v, separators=(',', ':'), ensure_ascii=False)])\n"
      "print(json.dumps(out))\n"),
                                              cases);
  // The loop pairs answers with inputs by index, so a size mismatch has to end the test here.
  ASSERT_EQ(answers.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const JsonTool::Outcome pretty = JsonTool::run(inputs[i], JsonTool::Action::Format);
    ASSERT_TRUE(pretty.succeeded) << inputs[i].toStdString() << pretty.error.toStdString();
    EXPECT_EQ(pretty.output, qtext(answers[i][0])) << inputs[i].toStdString();
    EXPECT_EQ(JsonTool::run(inputs[i], JsonTool::Action::Minify).output, qtext(answers[i][1])) << inputs[i].toStdString();
  }
}

TEST(UrlReferenceParityExternal, EncodeAgainstNodeAndPython) {
  std::mt19937 rng(7);
  Json cases = Json::array();
  std::vector<QString> inputs;
  for (int i = 0; i < 500; ++i) {
    // Both node functions throw on a lone surrogate and the script catches nothing, so the inputs
    // must consist of whole characters, which randomText provides.
    inputs.push_back(randomText(rng, 24));
    cases.push_back(text(inputs.back()));
  }
  const Json fromNode = text_reference::node(QStringLiteral(
      "const cases = JSON.parse(require('fs').readFileSync(0, 'utf8'));\n"
      "console.log(JSON.stringify(cases.map(s => [encodeURIComponent(s), encodeURI(s)])));\n"),
                                             cases);
  // For "a b*" node gives a%20b* in both forms, while quote_plus with this safe set gives a+b%2A:
  // the space becomes a plus and the star is escaped.
  const Json fromPython = text_reference::python(QStringLiteral(
      "import json, sys\n"
      "from urllib.parse import quote_plus, unquote_plus\n"
      "print(json.dumps([quote_plus(s, safe='-._~') for s in json.load(sys.stdin)]))\n"),
                                                 cases);
  ASSERT_EQ(fromNode.size(), inputs.size());
  ASSERT_EQ(fromPython.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const QString& s = inputs[i];
    const QString component = UrlTool::encode(s, QStringLiteral("component"));
    const QString full = UrlTool::encode(s, QStringLiteral("full"));
    const QString query = UrlTool::encode(s, QStringLiteral("query"));
    EXPECT_EQ(component, qtext(fromNode[i][0])) << s.toStdString();
    EXPECT_EQ(full, qtext(fromNode[i][1])) << s.toStdString();
    EXPECT_EQ(query, qtext(fromPython[i])) << s.toStdString();
    // Each form must be decoded in its own mode. The full form leaves "+" as it is, whereas the
    // query form uses it for a space, so the modes read the same character differently. A literal
    // "%" is encoded as %25, which keeps the way back unambiguous.
    EXPECT_EQ(UrlTool::decode(component, QStringLiteral("component")), s);
    EXPECT_EQ(UrlTool::decode(full, QStringLiteral("full")), s);
    EXPECT_EQ(UrlTool::decode(query, QStringLiteral("query")), s);
  }
}

TEST(UrlReferenceParityExternal, StrictDecodeAgainstNode) {
  // ASCII texts with well-formed, truncated and malformed escapes.
  std::mt19937 rng(11);
  // Joining pieces makes further cases: "%2" before "a" becomes the valid escape %2a, while "%2"
  // before "%20" is malformed. Some escapes are well formed but not valid UTF-8: %FF, the lone
  // lead byte %C3, the encoded surrogate %ED%A0%80 and the overlong %c0%af.
  const QStringList pieces{"a", "+", " ", "%", "%2", "%20", "%2f", "%C3%BC", "%C3", "%FF", "%E4%B8%AD", "%ED%A0%80",
                           "%G1", "%%", "%F0%9F%98%80", "%c0%af", "/"};
  Json cases = Json::array();
  std::vector<QString> inputs;
  for (int i = 0; i < 400; ++i) {
    QString s;
    const int n = std::uniform_int_distribution<int>(1, 5)(rng);
    for (int k = 0; k < n; ++k) s += pieces[std::uniform_int_distribution<int>(0, static_cast<int>(pieces.size()) - 1)(rng)];
    inputs.push_back(s);
    cases.push_back(text(s));
  }
  // A URIError becomes null, which cannot be confused with a decoded string, so refusals and
  // results share one array.
  const Json fromNode = text_reference::node(QStringLiteral(
      "const cases = JSON.parse(require('fs').readFileSync(0, 'utf8'));\n"
      "console.log(JSON.stringify(cases.map(s => { try { return decodeURIComponent(s); } catch (e) { return null; } })));\n"),
                                             cases);
  ASSERT_EQ(fromNode.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Stays empty when the tool refuses the input. Only TextToolError counts as a refusal; another
    // exception type escapes and fails the test.
    std::optional<QString> ours;
    try {
      ours = UrlTool::decode(inputs[i], QStringLiteral("component"));
    } catch (const TextToolError&) {
    }
    if (fromNode[i].is_null()) {
      EXPECT_FALSE(ours) << inputs[i].toStdString();
    } else {
      ASSERT_TRUE(ours) << inputs[i].toStdString();
      EXPECT_EQ(*ours, qtext(fromNode[i])) << inputs[i].toStdString();
    }
  }
}

// Starts one base64 process per text instead of sending a batch, so the cost grows with the count.
// -w0 turns off the line breaks after 76 characters and the final newline, which lets the output
// be compared without trimming. Forty picks can reach 160 bytes, or 216 characters, enough to wrap
// otherwise.
TEST(Base64ReferenceParityExternal, EncodeAgainstCoreutils) {
  std::mt19937 rng(3);
  for (int i = 0; i < 12; ++i) {
    const QString s = randomText(rng, 40);
    const text_reference::ProcessResult r = text_reference::run(QStringLiteral("base64"), {QStringLiteral("-w0")}, s.toUtf8());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Base64Tool::encode(s), QString::fromLatin1(r.out)) << s.toStdString();
  }
}

TEST(Base64ReferenceParityExternal, StrictDecodeAgainstPython) {
  std::mt19937 rng(5);
  // Mixes characters of the standard and the URL-safe alphabet with padding, whitespace and a star
  // that belongs to neither, so most kinds of malformed input can turn up.
  const QString alphabet = QStringLiteral("AQgw/+_-=Zz09 \n*");
  Json cases = Json::array();
  std::vector<QString> inputs;
  for (int i = 0; i < 600; ++i) {
    QString s;
    if (i % 3 == 0) {
      // A third of the inputs are real encodings, since random characters seldom decode. The first
      // flag alternates among them: i = 0, 3, 6 gives true, false, true.
      s = Base64Tool::encodeBytes(randomText(rng, 20).toUtf8(), i % 2 == 0, true);
    } else {
      // n may be 0. Python decodes the empty string to an empty text, so the tool must succeed on
      // it too and not report an error.
      const int n = std::uniform_int_distribution<int>(0, 12)(rng);
      for (int k = 0; k < n; ++k) s += alphabet[std::uniform_int_distribution<int>(0, static_cast<int>(alphabet.size()) - 1)(rng)];
    }
    inputs.push_back(s);
    cases.push_back(text(s));
  }
  // The URL-safe characters are mapped to the standard ones first; python
  // then checks the alphabet, the padding and UTF-8.
  const Json fromPython = text_reference::python(QStringLiteral(
      "import base64, binascii, json, sys\n"
      "out = []\n"
      "for s in json.load(sys.stdin):\n"
      "    try:\n"
      "        out.append(base64.b64decode(s.replace('-', '+').replace('_', '/'), validate=True).decode('utf-8'))\n"
      "    except (binascii.Error, ValueError):\n"
      "        out.append(None)\n"
      "print(json.dumps(out))\n"),
                                                 cases);
  ASSERT_EQ(fromPython.size(), inputs.size());
  int decoded = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::optional<QString> ours;
    try {
      ours = Base64Tool::decode(inputs[i]);
    } catch (const TextToolError&) {
    }
    // Valid Base64 is refused as well if its bytes are not UTF-8: "gw==" gives the single byte
    // 0x83, whose UnicodeDecodeError is a ValueError and so ends up as null.
    if (fromPython[i].is_null()) {
      EXPECT_FALSE(ours) << inputs[i].toStdString();
    } else {
      ASSERT_TRUE(ours) << inputs[i].toStdString();
      EXPECT_EQ(*ours, qtext(fromPython[i]));
      ++decoded;
    }
  }
  // Guards against a run in which nearly everything is refused and the comparison of decoded text
  // hardly happens. The 200 real encodings leave room above this floor.
  EXPECT_GT(decoded, 150);
}

TEST(DigestPythonParityExternal, FourDigestsOnGeneratedTexts) {
  std::mt19937 rng(17);
  Json cases = Json::array();
  std::vector<QString> inputs;
  for (int i = 0; i < 200; ++i) {
    // Up to 64 picks give between 0 and 256 UTF-8 bytes, so the texts include lengths beyond the
    // 64-byte block of MD5, SHA-1 and SHA-256 and the 128-byte block of SHA-512.
    inputs.push_back(randomText(rng, 64));
    cases.push_back(text(inputs.back()));
  }
  const Json fromPython = text_reference::python(QStringLiteral(
      "import hashlib, json, sys\n"
      "print(json.dumps([[hashlib.new(a, s.encode()).hexdigest() for a in ('md5', 'sha1', 'sha256', 'sha512')]\n"
      "                  for s in json.load(sys.stdin)]))\n"),
                                                 cases);
  ASSERT_EQ(fromPython.size(), inputs.size());
  // The order must match the tuple in the python script, because m selects both the mode and the
  // expected digest.
  const QStringList modes{"md5", "sha1", "sha256", "sha512"};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (int m = 0; m < 4; ++m) EXPECT_EQ(HashTool::digestHex(inputs[i], modes[m]), qtext(fromPython[i][m]));
  }
}

TEST(JwtPyJwtParityExternal, Hs256TokensAreAcceptedAndMatchOpenssl) {
  // The default header and payload with a one-space secret, then random ones.
  std::mt19937 rng(23);
  struct Made {
    QString token;
    QString secret;
  };
  std::vector<Made> made;
  // ASSERT_TRUE returns from the lambda alone, so after a failure the test goes on without that
  // token. The finished token is read from the outcome's input field.
  const auto generate = [&made](const QString& header, const QString& payload, const QString& secret) {
    const JwtTool::Outcome o = JwtTool::generate(header, payload, secret);
    ASSERT_TRUE(o.succeeded) << o.error.toStdString();
    made.push_back({o.input, secret});
  };
  // Has to be the first call: the openssl check at the end takes made[0] and passes a single space
  // as the key.
  generate(JwtTool::defaultHeader(), JwtTool::defaultPayload(), QStringLiteral(" "));
  for (int i = 0; i < 30; ++i) {
    const Json payload{{"sub", randomText(rng, 10).toStdString()}, {"n", i}, {"名", "值"}};
    QString secret = randomText(rng, 16);
    if (secret.isEmpty()) secret = QStringLiteral("k");
    generate(QStringLiteral("{\"alg\":\"HS256\"}"), QString::fromStdString(payload.dump()), secret);
  }
  Json cases = Json::array();
  for (const Made& m : made) cases.push_back(Json::array({text(m.token), text(m.secret)}));
  // jwt.decode verifies the signature and raises if it does not match; nothing catches that, so
  // one bad token ends the whole script. Turning verify_iat off keeps an iat claim from being
  // judged against the clock.
  const Json fromPython = text_reference::python(QStringLiteral(
      "import json, sys, jwt\n"
      "out = []\n"
      "for token, secret in json.load(sys.stdin):\n"
      "    out.append(jwt.decode(token, secret, algorithms=['HS256'], options={'verify_iat': False}))\n"
      "print(json.dumps(out))\n"),
                                                 cases);
  ASSERT_EQ(fromPython.size(), made.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    const QStringList parts = made[i].token.split(u'.');
    EXPECT_EQ(fromPython[i], JwtTool::decodeSegment(parts[1], QStringLiteral("Payload")));
  }
  // The signature equals openssl's HMAC of the signing input.
  const QStringList parts = made[0].token.split(u'.');
  // The signing input is the first two segments with the dot between them. -binary makes openssl
  // print the raw 32 bytes rather than hex, and their base64url form is the third segment.
  const text_reference::ProcessResult r =
      text_reference::run(QStringLiteral("openssl"), {"dgst", "-sha256", "-hmac", " ", "-binary"}, (parts[0] + u'.' + parts[1]).toUtf8());
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(parts[2], JwtTool::base64UrlEncodeBytes(r.out));
}

TEST(JwtPyJwtParityExternal, PyJwtTokensParseHere) {
  // The expected header text is printed from the header read back out of the token, so it includes
  // what PyJWT adds beside kid.
  const Json fromPython = text_reference::python(QStringLiteral(
      "import json, sys, jwt\n"
      "out = []\n"
      "for payload in json.load(sys.stdin):\n"
      "    token = jwt.encode(payload, 'secret', algorithm='HS256', headers={'kid': 'k1'})\n"
      "    out.append([token, json.dumps(jwt.get_unverified_header(token), indent=2, ensure_ascii=False),\n"
      "                json.dumps(payload, indent=2, ensure_ascii=False)])\n"
      "print(json.dumps(out))\n"),
                                                 Json::array({Json{{"sub", "u"}, {"exp", 1776000000}},
                                                              Json{{"中", Json::array({1, 2.5, nullptr})}}}));
  ASSERT_EQ(fromPython.size(), 2u);
  for (const Json& row : fromPython) {
    const JwtTool::Outcome o = JwtTool::parse(qtext(row[0]), QTimeZone::utc());
    ASSERT_TRUE(o.succeeded) << o.error.toStdString();
    EXPECT_EQ(o.header, qtext(row[1]));
    EXPECT_EQ(o.payload, qtext(row[2]));
  }
  // 1776000000 is 2026-04-12 13:20:00 UTC. Passing UTC keeps the machine's own zone out of the
  // result, and endsWith requires the expiry to be the last line of the output.
  EXPECT_TRUE(JwtTool::parse(qtext(fromPython[0][0]), QTimeZone::utc()).output.endsWith("exp(local): 2026-04-12 13:20:00.000"));
}

TEST(BcryptPythonParityExternal, BothWaysAndHtpasswd) {
  const LibcryptHashToolBcrypt bcrypt;
  // The outer spaces and the non-ASCII letters make the check fail if a password is trimmed or
  // encoded as anything but UTF-8.
  const QStringList passwords{QStringLiteral("pw"), QStringLiteral("主密码 ünïcode"), QStringLiteral(" spaced ")};
  Json ours = Json::array();
  for (const QString& pw : passwords) {
    const HashTool::Outcome o =
        HashTool::run(HashTool::Request{QStringLiteral("bcrypt-hash"), false, pw, QString(), 4}, bcrypt);
    ASSERT_TRUE(o.succeeded);
    ours.push_back(Json::array({text(pw), text(o.output)}));
  }
  // Bcrypt hashes carry a random salt, so they are checked with checkpw and not compared as text.
  // The added "x" must break the match; the passwords are far shorter than the 72 bytes bcrypt
  // uses, so it does count.
  const Json checked = text_reference::python(QStringLiteral(
      "import bcrypt, json, sys\n"
      "out = []\n"
      "for pw, h in json.load(sys.stdin):\n"
      "    out.append([bcrypt.checkpw(pw.encode(), h.encode()), bcrypt.checkpw((pw + 'x').encode(), h.encode())])\n"
      "print(json.dumps(out))\n"),
                                              ours);
  ASSERT_EQ(checked.size(), 3u);
  for (const Json& row : checked) {
    EXPECT_TRUE(row[0].get<bool>());
    EXPECT_FALSE(row[1].get<bool>());
  }

  Json pws = Json::array();
  for (const QString& pw : passwords) pws.push_back(text(pw));
  const Json theirs = text_reference::python(QStringLiteral(
      "import bcrypt, json, sys\n"
      "out = []\n"
      "for pw in json.load(sys.stdin):\n"
      "    for prefix in (b'2b', b'2a'):\n"
      "        out.append([pw, bcrypt.hashpw(pw.encode(), bcrypt.gensalt(4, prefix=prefix)).decode()])\n"
      "print(json.dumps(out))\n"),
                                             pws);
  // Three passwords times two prefixes.
  ASSERT_EQ(theirs.size(), 6u);
  for (const Json& row : theirs) {
    const QString hash = qtext(row[1]);
    // The request carries 10 while these hashes were made with cost 4. The expected output says 4,
    // so the cost must be read from the hash: "$2b$04$..." gives the prefix $2b and the factor 4
    // without its leading zero.
    const HashTool::Outcome match =
        HashTool::run(HashTool::Request{QStringLiteral("bcrypt-verify"), false, qtext(row[0]), hash, 10}, bcrypt);
    EXPECT_EQ(match.resultLabel, QStringLiteral("校验匹配")) << hash.toStdString();
    EXPECT_EQ(match.output, QStringLiteral("校验结果：匹配\n哈希前缀：") + hash.left(3) + QStringLiteral("\n成本因子：4"));
    const HashTool::Outcome mismatch =
        HashTool::run(HashTool::Request{QStringLiteral("bcrypt-verify"), false, qtext(row[0]) + u'x', hash, 10}, bcrypt);
    EXPECT_EQ(mismatch.resultLabel, QStringLiteral("校验不匹配"));
  }

  // Covers the third prefix, $2y. -n prints the entry instead of writing a file, -b takes the
  // password from the arguments, -B selects bcrypt and -C sets the cost to 10.
  const text_reference::ProcessResult htpasswd =
      text_reference::run(QStringLiteral("htpasswd"), {"-nbBC", "10", "user", "s3cret pw"});
  ASSERT_EQ(htpasswd.exitCode, 0) << htpasswd.err.toStdString();
  const QString line = QString::fromUtf8(htpasswd.out).trimmed();
  ASSERT_TRUE(line.startsWith(QStringLiteral("user:$2y$10$"))) << line.toStdString();
  // Drops the five characters of "user:"; the check above has made sure that they are there.
  const QString hash = line.mid(5);
  const HashTool::Outcome y =
      HashTool::run(HashTool::Request{QStringLiteral("bcrypt-verify"), false, QStringLiteral("s3cret pw"), hash, 10}, bcrypt);
  EXPECT_EQ(y.output, QStringLiteral("校验结果：匹配\n哈希前缀：$2y\n成本因子：10"));
  EXPECT_EQ(y.run, (TextToolRun{QStringLiteral("bcrypt-match"), QStringLiteral("cost=10")}));
  // The same password cut at its space must not match, which shows that the part after the space
  // is used.
  EXPECT_EQ(HashTool::run(HashTool::Request{QStringLiteral("bcrypt-verify"), false, QStringLiteral("s3cret"), hash, 10}, bcrypt)
                .resultLabel,
            QStringLiteral("校验不匹配"));
}

}  // namespace
