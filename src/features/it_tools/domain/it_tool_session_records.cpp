/*
 * Converts the state of the tool tabs to JSON and back, and removes credentials on the way out. A
 * tab's toJson writes its own fields and then the error, result label and runs; its fromJson
 * rejects a non-object, reads the fields with fallbacks and ends with the same three. Key names
 * must agree on both sides, because a key that is not found quietly turns into its fallback. Some
 * values are left out when writing and exist only in the live object: URL passwords, sensitive
 * header and parameter values, bcrypt input, the JWT secret and generated passwords.
 */
#include "features/it_tools/domain/it_tool_session_records.h"

#include <algorithm>
#include <QRegularExpression>
#include <QUrl>

#include "core/storage/json_fields.h"
#include "features/it_tools/domain/text/hash_tool.h"
#include "features/it_tools/domain/text/jwt_tool.h"

namespace it_tool_session {

QString idleLabel() { return QStringLiteral("未运行"); }

// Puts the new run first and keeps the newest ones up to kMaxSessionRuns. Were the limit 3, adding
// d to [c, b, a] would give [d, c, b]. The list is rebuilt aside and moved in at the end, so the
// old entries stay readable while they are copied.
void prependRun(std::vector<ITToolRunRecord>& runs, ITToolRunRecord run) {
  std::vector<ITToolRunRecord> next;
  next.reserve(std::min(runs.size() + 1, kMaxSessionRuns));
  next.push_back(std::move(run));
  for (const ITToolRunRecord& old : runs) {
    if (next.size() >= kMaxSessionRuns) break;
    next.push_back(old);
  }
  runs = std::move(next);
}

// The fallback applies only when the lookup yields no value; text that is found is returned
// untrimmed, so callers that need trimming do it themselves.
QString readText(const Json& map, const char* key, const QString& fallback) {
  return json_fields::optTextStrict(map, key).value_or(fallback);
}

bool readBool(const Json& map, const char* key, bool fallback) {
  return json_fields::optBoolStrict(map, key).value_or(fallback);
}

// Returns trimmed text, and treats a blank message as no error, so that "has an error" can be
// tested on the optional alone.
std::optional<QString> readError(const Json& map) {
  const std::optional<QString> text = json_fields::optTextStrict(map, "error");
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// Entries that are not objects are skipped here, whereas ITToolItem::fromJson raises an exception
// for them. The list is not cut to kMaxSessionRuns; a longer one shrinks at the next prependRun.
std::vector<ITToolRunRecord> readRuns(const Json& map) {
  std::vector<ITToolRunRecord> runs;
  if (const Json* list = json_fields::optArrayStrict(map, "runs")) {
    for (const Json& item : *list) {
      if (!item.is_object()) continue;
      runs.push_back(ITToolRunRecord::fromJson(item));
    }
  }
  return runs;
}

// No error is written as null, so the key is present in every record.
Json errorJson(const std::optional<QString>& error) { return error ? jsonText(*error) : Json(nullptr); }

Json runsJson(const std::vector<ITToolRunRecord>& runs) {
  Json list = Json::array();
  for (const ITToolRunRecord& run : runs) list.push_back(run.toJson());
  return list;
}

// Compares the trimmed name without regard to case. The exact list covers names that the word
// tests would miss, such as "Cookie"; the word tests catch variants such as "X-Auth-Token" or
// "Client-Secret".
bool isSensitiveHttpHeader(const QString& name) {
  const QString n = name.trimmed().toLower();
  static const QStringList exact{QStringLiteral("authorization"), QStringLiteral("cookie"),
                                 QStringLiteral("set-cookie"), QStringLiteral("proxy-authorization"),
                                 QStringLiteral("x-api-key")};
  if (exact.contains(n)) return true;
  return n.contains(QLatin1String("token")) || n.contains(QLatin1String("secret")) ||
         n.contains(QLatin1String("api-key"));
}

// Works line by line and keeps the header names, so "Authorization: abc" becomes "Authorization:"
// and the user can see which value to enter again. The number and order of lines do not change.
QString stripSensitiveHttpHeaderValues(const QString& headers) {
  QStringList lines = headers.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    const QString piece = line.trimmed();
    const qsizetype colon = piece.indexOf(QLatin1Char(':'));
    // Lines without a colon, or with nothing before it, have no header name to judge and stay as
    // they are.
    if (colon <= 0) continue;
    const QString name = piece.left(colon).trimmed();
    const QString value = piece.mid(colon + 1).trimmed();
    // Lines that are not sensitive or already have no value keep their exact text, indentation
    // included. A second pass over the result therefore changes nothing.
    if (value.isEmpty() || !isSensitiveHttpHeader(name)) continue;
    line = name + QLatin1Char(':');
  }
  return lines.join(QLatin1Char('\n'));
}

// Judges the decoded name, so "%74oken" counts as "token". The match is by substring and
// deliberately wide: "access_token" and "signature" are caught, but so are "monkey" (key) and
// "design" (sig). A new entry in the list widens it in the same way.
bool isSensitiveUrlParameter(const QString& key) {
  QByteArray raw = key.toUtf8();
  // Done before percent decoding, so that only a literal plus becomes a space and one written as
  // %2B stays a plus.
  raw.replace('+', ' ');
  const QString name = QUrl::fromPercentEncoding(raw).trimmed().toLower();
  static const char* const parts[] = {"token", "key", "secret", "pass", "pwd", "auth", "sig", "session", "credential"};
  for (const char* part : parts) {
    if (name.contains(QLatin1String(part))) return true;
  }
  return false;
}

namespace {

// "a=1&token=x" -> "a=1&token=": the values of sensitive parameters go.
QString stripSensitiveParameters(const QString& parameters) {
  QStringList pairs = parameters.split(QLatin1Char('&'));
  for (QString& pair : pairs) {
    const qsizetype equals = pair.indexOf(QLatin1Char('='));
    // The first "=" ends the name, so further "=" signs in the value go with it. The sign itself
    // stays, and pairs with no "=" or no name are left alone.
    if (equals > 0 && isSensitiveUrlParameter(pair.left(equals))) pair.truncate(equals + 1);
  }
  return pairs.join(QLatin1Char('&'));
}

}  // namespace

QString stripHttpUrlCredentials(const QString& url) {
  QString out = url;
  // The authority runs from "//" to the first "/", "?" or "#"; its user
  // info ends at its last "@".
  const qsizetype schemeEnd = out.indexOf(QStringLiteral("://"));
  // Stays 0 when there is no scheme, and the searches for "#" and "?" then cover the whole text.
  qsizetype authorityEnd = 0;
  if (schemeEnd > 0) {
    const qsizetype start = schemeEnd + 3;
    authorityEnd = start;
    while (authorityEnd < out.size() && !QStringLiteral("/?#").contains(out.at(authorityEnd))) ++authorityEnd;
    const qsizetype at = out.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    const qsizetype colon = out.indexOf(QLatin1Char(':'), start);
    // The user info runs to the last "@" and the password starts at the first colon, so a password
    // that contains "@" goes completely: "u:a@b@h" becomes "u@h". In "u@h:80" the colon comes
    // after the "@" and marks a port, so nothing is removed.
    if (at >= start && colon >= start && colon < at) {
      out.remove(colon, at - colon);
      // The text after the password has moved left by the removed length. Without this the
      // searches below would start too late and could pass over the "?".
      authorityEnd -= at - colon;
    }
  }
  const qsizetype hash = out.indexOf(QLatin1Char('#'), authorityEnd);
  const qsizetype end = hash < 0 ? out.size() : hash;
  // The fragment goes first because it changes only text behind the "#", which leaves `end` valid
  // for the query step. Stripping the query first would shorten the text and make `end` wrong.
  if (hash >= 0) out = out.left(hash + 1) + stripSensitiveParameters(out.mid(hash + 1));
  const qsizetype query = out.indexOf(QLatin1Char('?'), authorityEnd);
  // A "?" behind the "#" belongs to the fragment and does not start a query.
  if (query >= 0 && query < end) {
    out = out.left(query + 1) + stripSensitiveParameters(out.mid(query + 1, end - query - 1)) + out.mid(end);
  }
  return out;
}

}  // namespace it_tool_session

using namespace it_tool_session;

namespace {

// The three keys every record ends with.
void writeTail(Json& m, const std::optional<QString>& error, const QString& resultLabel,
               const std::vector<ITToolRunRecord>& runs) {
  m["error"] = errorJson(error);
  m["resultLabel"] = jsonText(resultLabel);
  m["runs"] = runsJson(runs);
}

// The fields every record ends with: error, result label (the idle label
// when missing) and runs.
void readTail(const Json& map, std::optional<QString>& error, QString& resultLabel,
              std::vector<ITToolRunRecord>& runs) {
  error = readError(map);
  resultLabel = readText(map, "resultLabel", idleLabel());
  runs = readRuns(map);
}

// `what` is the name of the tab group and opens the message, as in "dnsTabs: expected an object".
void requireObject(const Json& map, const char* what) {
  if (!map.is_object()) throw JsonTypeError(std::string(what) + ": expected an object");
}

}  // namespace

// --- JSON ---

JsonToolTabState JsonToolTabState::fromTool() { return {}; }

// Writes the three closing keys itself instead of calling writeTail; a key added to writeTail has
// to be added here too.
Json JsonToolTabState::toJson() const {
  Json m = Json::object();
  m["input"] = jsonText(input);
  m["output"] = jsonText(output);
  m["error"] = errorJson(error);
  m["resultLabel"] = jsonText(resultLabel);
  m["structureLabel"] = jsonText(structureLabel);
  m["runs"] = runsJson(runs);
  return m;
}

JsonToolTabState JsonToolTabState::fromJson(const Json& map) {
  requireObject(map, "jsonTabs");
  JsonToolTabState s;
  s.input = readText(map, "input");
  s.output = readText(map, "output");
  s.error = readError(map);
  // This tab has its own waiting text in place of the idle label, which is why readTail is not
  // used here.
  s.resultLabel = readText(map, "resultLabel", QStringLiteral("等待操作"));
  s.structureLabel = readText(map, "structureLabel", QStringLiteral("使用示例后可直接格式化或校验"));
  s.runs = readRuns(map);
  return s;
}

// --- URL ---

UrlToolTabState UrlToolTabState::fromTool() { return {}; }

Json UrlToolTabState::toJson() const {
  Json m = Json::object();
  m["input"] = jsonText(input);
  m["output"] = jsonText(output);
  m["mode"] = jsonText(mode);
  writeTail(m, error, resultLabel, runs);
  return m;
}

UrlToolTabState UrlToolTabState::fromJson(const Json& map) {
  requireObject(map, "urlTabs");
  UrlToolTabState s;
  s.input = readText(map, "input");
  s.output = readText(map, "output");
  // The mode is not checked against known names; other text passes through unchanged.
  s.mode = readText(map, "mode", QStringLiteral("component"));
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}

// --- regex ---

RegexToolTabState RegexToolTabState::fromTool() { return {}; }

Json RegexToolTabState::toJson() const {
  Json m = Json::object();
  m["pattern"] = jsonText(pattern);
  m["input"] = jsonText(input);
  m["output"] = jsonText(output);
  writeTail(m, error, resultLabel, runs);
  return m;
}

// The pattern is restored as text and not compiled here, so an invalid one survives a round trip
// and loading does not fail on it.
RegexToolTabState RegexToolTabState::fromJson(const Json& map) {
  requireObject(map, "regexTabs");
  RegexToolTabState s;
  s.pattern = readText(map, "pattern");
  s.input = readText(map, "input");
  s.output = readText(map, "output");
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}

// --- time ---

TimeToolTabState TimeToolTabState::fromTool() { return {}; }

Json TimeToolTabState::toJson() const {
  Json m = Json::object();
  m["input"] = jsonText(input);
  m["output"] = jsonText(output);
  // The date parts are kept as text, so a half-typed or out-of-range entry comes back just as the
  // user left it.
  m["year"] = jsonText(year);
  m["month"] = jsonText(month);
  m["day"] = jsonText(day);
  m["hour"] = jsonText(hour);
  m["minute"] = jsonText(minute);
  m["second"] = jsonText(second);
  writeTail(m, error, resultLabel, runs);
  return m;
}

TimeToolTabState TimeToolTabState::fromJson(const Json& map) {
  requireObject(map, "timeTabs");
  TimeToolTabState s;
  s.input = readText(map, "input");
  s.output = readText(map, "output");
  s.year = readText(map, "year");
  s.month = readText(map, "month");
  s.day = readText(map, "day");
  s.hour = readText(map, "hour");
  s.minute = readText(map, "minute");
  s.second = readText(map, "second");
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}

// --- cron ---

CronToolTabState CronToolTabState::fromTool() { return {}; }

Json CronToolTabState::toJson() const {
  Json m = Json::object();
  m["input"] = jsonText(input);
  m["output"] = jsonText(output);
  writeTail(m, error, resultLabel, runs);
  return m;
}

CronToolTabState CronToolTabState::fromJson(const Json& map) {
  requireObject(map, "cronTabs");
  CronToolTabState s;
  s.input = readText(map, "input");
  // The saved output is restored, not worked out again from the expression, so it shows the result
  // as of the last run.
  s.output = readText(map, "output");
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}

// --- local process ---

LocalPortToolTabState LocalPortToolTabState::fromTool() { return {}; }

Json LocalPortToolTabState::toJson() const {
  Json m = Json::object();
  m["query"] = jsonText(query);
  m["output"] = jsonText(output);
  writeTail(m, error, resultLabel, runs);
  return m;
}

LocalPortToolTabState LocalPortToolTabState::fromJson(const Json& map) {
  requireObject(map, "localPortTabs");
  LocalPortToolTabState s;
  // "query" wins, and "port" is read only when "query" gives no text. toJson writes only "query",
  // so a record read through "port" is written back under the new key.
  if (const std::optional<QString> query = json_fields::optTextStrict(map, "query")) {
    s.query = *query;
  } else {
    s.query = readText(map, "port");
  }
  s.output = readText(map, "output");
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}

// --- HTTP ---

HttpToolTabState HttpToolTabState::fromTool() { return {}; }

Json HttpToolTabState::toJson() const {
  Json m = Json::object();
  m["method"] = jsonText(method);
  // Cleaning works on the copy being written; the members keep the full URL and headers, so the
  // open tab can still send them. A tab that has been through JSON needs those values entered
  // again.
  m["url"] = jsonText(stripHttpUrlCredentials(url));
  m["headers"] = jsonText(stripSensitiveHttpHeaderValues(headers));
  m["body"] = jsonText(body);
  m["response"] = jsonText(response);
  writeTail(m, error, resultLabel, runs);
  return m;
}

HttpToolTabState HttpToolTabState::fromJson(const Json& map) {
  requireObject(map, "httpTabs");
  HttpToolTabState s;
  // The method is taken as stored, with no check and no change of case.
  s.method = readText(map, "method", QStringLiteral("GET"));
  s.url = readText(map, "url");
  s.headers = readText(map, "headers");
  s.body = readText(map, "body");
  s.response = readText(map, "response");
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}

// --- DNS ---

DnsToolTabState DnsToolTabState::fromTool() { return {}; }

Json DnsToolTabState::toJson() const {
  Json m = Json::object();
  m["host"] = jsonText(host);
  m["output"] = jsonText(output);
  writeTail(m, error, resultLabel, runs);
  return m;
}

DnsToolTabState DnsToolTabState::fromJson(const Json& map) {
  requireObject(map, "dnsTabs");
  DnsToolTabState s;
  s.host = readText(map, "host");
  s.output = readText(map, "output");
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}

// --- port probe ---

PortToolTabState PortToolTabState::fromTool() { return {}; }

Json PortToolTabState::toJson() const {
  Json m = Json::object();
  m["protocol"] = jsonText(protocol);
  m["host"] = jsonText(host);
  m["port"] = jsonText(port);
  m["output"] = jsonText(output);
  writeTail(m, error, resultLabel, runs);
  return m;
}

PortToolTabState PortToolTabState::fromJson(const Json& map) {
  requireObject(map, "portTabs");
  PortToolTabState s;
  const std::optional<QString> protocol = json_fields::optTextStrict(map, "protocol");
  // Folds the stored text to one of two values: "UDP" gives "udp", while a missing or unknown
  // protocol gives "tcp". Code working on a loaded tab need not handle a third case.
  s.protocol = protocol && protocol->toLower() == QLatin1String("udp") ? QStringLiteral("udp") : QStringLiteral("tcp");
  s.host = readText(map, "host");
  // Kept as text and not range-checked here.
  s.port = readText(map, "port");
  s.output = readText(map, "output");
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}

// --- digest and bcrypt ---

HashToolTabState HashToolTabState::fromTool() { return {}; }

Json HashToolTabState::toJson() const {
  Json m = Json::object();
  m["mode"] = jsonText(mode);
  m["uppercase"] = uppercase;
  // A password typed in a bcrypt mode lives in memory only.
  m["input"] = jsonText(HashTool::usesBcrypt(mode) ? QString() : input);
  m["compare"] = jsonText(compare);
  m["output"] = jsonText(output);
  m["bcryptCost"] = bcryptCost;
  writeTail(m, error, resultLabel, runs);
  return m;
}

HashToolTabState HashToolTabState::fromJson(const Json& map) {
  requireObject(map, "hashTabs");
  HashToolTabState s;
  // Trimmed before use because toJson passes the mode to HashTool::usesBcrypt to decide whether
  // the input is written. A blank mode becomes "md5".
  const QString mode = readText(map, "mode").trimmed();
  s.mode = mode.isEmpty() ? QStringLiteral("md5") : mode;
  s.uppercase = readBool(map, "uppercase", false);
  s.input = readText(map, "input");
  s.compare = readText(map, "compare");
  s.output = readText(map, "output");
  if (const std::optional<std::int64_t> cost = json_fields::optTruncatedIntStrict(map, "bcryptCost")) {
    // Clamped while still 64 bits wide: 20 gives 15 and 0 gives 4. Casting first could wrap a huge
    // number into the valid range. If the key gives no number, the member keeps its default.
    s.bcryptCost = static_cast<int>(std::clamp<std::int64_t>(*cost, 4, 15));
  }
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}

// --- Base64 ---

Base64ToolTabState Base64ToolTabState::fromTool() { return {}; }

Json Base64ToolTabState::toJson() const {
  Json m = Json::object();
  m["input"] = jsonText(input);
  m["output"] = jsonText(output);
  writeTail(m, error, resultLabel, runs);
  return m;
}

Base64ToolTabState Base64ToolTabState::fromJson(const Json& map) {
  requireObject(map, "base64Tabs");
  Base64ToolTabState s;
  s.input = readText(map, "input");
  s.output = readText(map, "output");
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}

// --- JWT ---

JwtToolTabState JwtToolTabState::fromTool() {
  // Header and payload start from the JwtTool defaults, the same texts that fromJson falls back
  // to, so a new tab and a record without these keys begin alike.
  JwtToolTabState s;
  s.header = JwtTool::defaultHeader();
  s.payload = JwtTool::defaultPayload();
  return s;
}

Json JwtToolTabState::toJson() const {
  Json m = Json::object();
  m["mode"] = jsonText(mode);
  m["input"] = jsonText(input);
  m["header"] = jsonText(header);
  m["payload"] = jsonText(payload);
  // The signing secret is never written.
  m["output"] = jsonText(output);
  writeTail(m, error, resultLabel, runs);
  return m;
}

JwtToolTabState JwtToolTabState::fromJson(const Json& map) {
  requireObject(map, "jwtTabs");
  JwtToolTabState s;
  const QString mode = readText(map, "mode").trimmed();
  s.mode = mode.isEmpty() ? QStringLiteral("parse") : mode;
  s.input = readText(map, "input");
  s.header = readText(map, "header", JwtTool::defaultHeader());
  s.payload = readText(map, "payload", JwtTool::defaultPayload());
  // Taken from a map that has the key; records written by toJson do not, so the secret is lost in
  // a round trip.
  s.secret = readText(map, "secret");
  s.output = readText(map, "output");
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}

// --- password generator ---

PasswordGeneratorToolTabState PasswordGeneratorToolTabState::fromTool() { return {}; }

namespace {

// The label of a record whose passwords are not there (never written, so
// gone after a restart): a label that counts generated passwords
// ("已生成 10 条") would stand over an empty list, so such a record shows
// the idle label instead.
QString labelWithoutPasswords(const QString& label) {
  // Anchored at both ends so that only the plain count label is replaced: "已生成 10 条" becomes the
  // idle label, while a longer text containing it stays.
  static const QRegularExpression generated(QStringLiteral("^已生成 \\d+ 条$"));
  return generated.match(label).hasMatch() ? it_tool_session::idleLabel() : label;
}

}  // namespace

Json PasswordGeneratorToolTabState::toJson() const {
  Json m = Json::object();
  m["length"] = jsonText(length);
  m["count"] = jsonText(count);
  m["includeLowercase"] = includeLowercase;
  m["includeUppercase"] = includeUppercase;
  m["includeDigits"] = includeDigits;
  m["includeSymbols"] = includeSymbols;
  m["requireEachCategory"] = requireEachCategory;
  m["excludeAmbiguous"] = excludeAmbiguous;
  // Generated passwords stay in memory.
  m["output"] = jsonText(QString());
  // Only the written label is swapped; the member still counts the passwords that the live tab
  // holds. The runs are written in full.
  writeTail(m, error, labelWithoutPasswords(resultLabel), runs);
  return m;
}

PasswordGeneratorToolTabState PasswordGeneratorToolTabState::fromJson(const Json& map) {
  requireObject(map, "passwordGeneratorTabs");
  PasswordGeneratorToolTabState s;
  // Length and count are texts from input fields and are not validated here.
  s.length = readText(map, "length", QStringLiteral("16"));
  s.count = readText(map, "count", QStringLiteral("10"));
  s.includeLowercase = readBool(map, "includeLowercase", true);
  s.includeUppercase = readBool(map, "includeUppercase", true);
  s.includeDigits = readBool(map, "includeDigits", true);
  s.includeSymbols = readBool(map, "includeSymbols", true);
  s.requireEachCategory = readBool(map, "requireEachCategory", true);
  s.excludeAmbiguous = readBool(map, "excludeAmbiguous", false);
  s.output = readText(map, "output");
  readTail(map, s.error, s.resultLabel, s.runs);
  // Has to come after readTail, which sets the label. A record that does carry passwords keeps its
  // count label, since the list it counts is there.
  if (s.output.trimmed().isEmpty()) s.resultLabel = labelWithoutPasswords(s.resultLabel);
  return s;
}

// --- UUID ---

UuidToolTabState UuidToolTabState::fromTool() { return {}; }

Json UuidToolTabState::toJson() const {
  Json m = Json::object();
  m["version"] = jsonText(version);
  m["count"] = jsonText(count);
  m["uppercase"] = uppercase;
  m["output"] = jsonText(output);
  writeTail(m, error, resultLabel, runs);
  return m;
}

UuidToolTabState UuidToolTabState::fromJson(const Json& map) {
  requireObject(map, "uuidTabs");
  UuidToolTabState s;
  const std::optional<QString> version = json_fields::optTextStrict(map, "version");
  // Only "v7" selects version 7, ignoring surrounding blanks but not case, so "V7" falls to "v4"
  // like a missing version.
  s.version = version && version->trimmed() == QLatin1String("v7") ? QStringLiteral("v7") : QStringLiteral("v4");
  s.count = readText(map, "count", QStringLiteral("1"));
  s.uppercase = readBool(map, "uppercase", false);
  s.output = readText(map, "output");
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}

// --- random numbers ---

RandomToolTabState RandomToolTabState::fromTool() { return {}; }

Json RandomToolTabState::toJson() const {
  Json m = Json::object();
  m["min"] = jsonText(min);
  m["max"] = jsonText(max);
  m["count"] = jsonText(count);
  m["integerMode"] = integerMode;
  // Written in integer mode too, so the chosen number of decimals is still there when the user
  // switches back.
  m["decimals"] = jsonText(decimals);
  m["unique"] = unique;
  m["sort"] = sort;
  m["output"] = jsonText(output);
  writeTail(m, error, resultLabel, runs);
  return m;
}

RandomToolTabState RandomToolTabState::fromJson(const Json& map) {
  requireObject(map, "randomTabs");
  RandomToolTabState s;
  // The bounds stay as typed and are not compared, so a minimum above the maximum passes through
  // loading.
  s.min = readText(map, "min", QStringLiteral("1"));
  s.max = readText(map, "max", QStringLiteral("100"));
  s.count = readText(map, "count", QStringLiteral("5"));
  s.integerMode = readBool(map, "integerMode", true);
  s.decimals = readText(map, "decimals", QStringLiteral("2"));
  s.unique = readBool(map, "unique", false);
  s.sort = readBool(map, "sort", false);
  s.output = readText(map, "output");
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}

// --- dice ---

DiceToolTabState DiceToolTabState::fromTool() { return {}; }

Json DiceToolTabState::toJson() const {
  Json m = Json::object();
  m["sides"] = jsonText(sides);
  m["count"] = jsonText(count);
  m["modifier"] = jsonText(modifier);
  m["output"] = jsonText(output);
  writeTail(m, error, resultLabel, runs);
  return m;
}

DiceToolTabState DiceToolTabState::fromJson(const Json& map) {
  requireObject(map, "diceTabs");
  DiceToolTabState s;
  // An empty object loads as two six-sided dice with no modifier.
  s.sides = readText(map, "sides", QStringLiteral("6"));
  s.count = readText(map, "count", QStringLiteral("2"));
  s.modifier = readText(map, "modifier", QStringLiteral("0"));
  s.output = readText(map, "output");
  readTail(map, s.error, s.resultLabel, s.runs);
  return s;
}
