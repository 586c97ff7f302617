#pragma once

// The session records of the workbench's sixteen session tools: one record
// per tab, kept in the workbench's map of its tool (tab id -> record) and
// saved in the tool-session runtime file.
//
// Every record has an output (the HTTP record's `response`), an error (none
// or a trimmed, non-blank text), a result label ("未运行" for a new session)
// and its runs (newest first, at most 8 after a run; a file's longer list is
// kept until the next run). `fromTool` gives a new session, `toJson` the
// file form (keys in the file's order; secrets left out), `fromJson` reads
// a file's object leniently: missing or null keys take their defaults, a
// value of another JSON type throws JsonTypeError.
//
// Each record names its tool and its map's key in the file (`kToolId`,
// `kMapKey`); the workbench walks the sixteen maps generically through them.

#include <QString>
#include <optional>
#include <vector>

#include "core/storage/json.h"
#include "features/it_tools/domain/it_tool_catalogue.h"

namespace it_tool_session {

// The label of a session that has not run yet.
QString idleLabel();
// Runs kept in a session after a run.
inline constexpr std::size_t kMaxSessionRuns = 8;
// Puts `run` before `runs` and keeps the newest eight.
void prependRun(std::vector<ITToolRunRecord>& runs, ITToolRunRecord run);

// Readers shared by the records (missing or null -> fallback; another type
// throws JsonTypeError).
QString readText(const Json& map, const char* key, const QString& fallback = QString());
bool readBool(const Json& map, const char* key, bool fallback);
// Missing, null or blank -> none; otherwise the trimmed text.
std::optional<QString> readError(const Json& map);
// Missing or null -> empty; elements that are not objects are skipped.
std::vector<ITToolRunRecord> readRuns(const Json& map);
Json errorJson(const std::optional<QString>& error);
Json runsJson(const std::vector<ITToolRunRecord>& runs);

// The HTTP tool's sensitive header names ("authorization", "cookie",
// "set-cookie", "proxy-authorization", "x-api-key", or containing "token",
// "secret" or "api-key"; trimmed, any case).
bool isSensitiveHttpHeader(const QString& name);
// Header lines with the values of sensitive headers removed: a line read as
// "name: value" (first colon after the first character) whose name is
// sensitive and whose value is not blank becomes "name:"; other lines stay.
QString stripSensitiveHttpHeaderValues(const QString& headers);
// A query or fragment key whose value is a credential: it contains "token",
// "key", "secret", "pass", "pwd", "auth", "sig", "session" or "credential"
// (percent-decoded, any case).
bool isSensitiveUrlParameter(const QString& key);
// The address as typed, without the password of its user info
// ("user:pw@host" becomes "user@host") and without the values of sensitive
// query and fragment parameters ("token=abc" becomes "token="); everything
// else keeps its characters.
QString stripHttpUrlCredentials(const QString& url);

}  // namespace it_tool_session

struct JsonToolTabState {
  static constexpr const char* kToolId = "tool-json";
  static constexpr const char* kMapKey = "jsonTabs";
  QString input;
  QString output;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  QString structureLabel = QStringLiteral("等待输入");
  std::vector<ITToolRunRecord> runs;

  static JsonToolTabState fromTool();
  Json toJson() const;
  static JsonToolTabState fromJson(const Json& map);
  bool operator==(const JsonToolTabState&) const = default;
};

struct UrlToolTabState {
  static constexpr const char* kToolId = "tool-url-encode";
  static constexpr const char* kMapKey = "urlTabs";
  QString input;
  QString output;
  QString mode = QStringLiteral("component");
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static UrlToolTabState fromTool();
  Json toJson() const;
  static UrlToolTabState fromJson(const Json& map);
  bool operator==(const UrlToolTabState&) const = default;
};

struct RegexToolTabState {
  static constexpr const char* kToolId = "tool-regex";
  static constexpr const char* kMapKey = "regexTabs";
  QString pattern;
  QString input;
  QString output;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static RegexToolTabState fromTool();
  Json toJson() const;
  static RegexToolTabState fromJson(const Json& map);
  bool operator==(const RegexToolTabState&) const = default;
};

struct TimeToolTabState {
  static constexpr const char* kToolId = "tool-time";
  static constexpr const char* kMapKey = "timeTabs";
  QString input;
  QString output;
  QString year;
  QString month;
  QString day;
  QString hour;
  QString minute;
  QString second;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static TimeToolTabState fromTool();
  Json toJson() const;
  static TimeToolTabState fromJson(const Json& map);
  bool operator==(const TimeToolTabState&) const = default;
};

struct CronToolTabState {
  static constexpr const char* kToolId = "tool-cron";
  static constexpr const char* kMapKey = "cronTabs";
  QString input;
  QString output;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static CronToolTabState fromTool();
  Json toJson() const;
  static CronToolTabState fromJson(const Json& map);
  bool operator==(const CronToolTabState&) const = default;
};

struct LocalPortToolTabState {
  static constexpr const char* kToolId = "tool-local-port";
  static constexpr const char* kMapKey = "localPortTabs";
  QString query;
  QString output;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static LocalPortToolTabState fromTool();
  Json toJson() const;
  // `query` falls back to the older key `port`.
  static LocalPortToolTabState fromJson(const Json& map);
  bool operator==(const LocalPortToolTabState&) const = default;
};

struct HttpToolTabState {
  static constexpr const char* kToolId = "tool-http";
  static constexpr const char* kMapKey = "httpTabs";
  QString method = QStringLiteral("GET");
  QString url;
  QString headers;
  QString body;
  QString response;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static HttpToolTabState fromTool();
  // The header lines go without the values of sensitive headers.
  Json toJson() const;
  static HttpToolTabState fromJson(const Json& map);
  bool operator==(const HttpToolTabState&) const = default;
};

struct DnsToolTabState {
  static constexpr const char* kToolId = "tool-dns";
  static constexpr const char* kMapKey = "dnsTabs";
  QString host;
  QString output;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static DnsToolTabState fromTool();
  Json toJson() const;
  static DnsToolTabState fromJson(const Json& map);
  bool operator==(const DnsToolTabState&) const = default;
};

struct PortToolTabState {
  static constexpr const char* kToolId = "tool-port";
  static constexpr const char* kMapKey = "portTabs";
  QString protocol = QStringLiteral("tcp");
  QString host;
  QString port;
  QString output;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static PortToolTabState fromTool();
  Json toJson() const;
  // "udp" in any case reads as "udp" (not trimmed), anything else "tcp".
  static PortToolTabState fromJson(const Json& map);
  bool operator==(const PortToolTabState&) const = default;
};

struct HashToolTabState {
  static constexpr const char* kToolId = "tool-hash";
  static constexpr const char* kMapKey = "hashTabs";
  QString mode = QStringLiteral("md5");
  bool uppercase = false;
  QString input;
  QString compare;
  QString output;
  int bcryptCost = 10;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static HashToolTabState fromTool();
  // In a bcrypt mode the input (a password) is written empty.
  Json toJson() const;
  // The cost: a number cut to its integer part and brought into 4..15.
  static HashToolTabState fromJson(const Json& map);
  bool operator==(const HashToolTabState&) const = default;
};

struct Base64ToolTabState {
  static constexpr const char* kToolId = "tool-base64";
  static constexpr const char* kMapKey = "base64Tabs";
  QString input;
  QString output;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static Base64ToolTabState fromTool();
  Json toJson() const;
  static Base64ToolTabState fromJson(const Json& map);
  bool operator==(const Base64ToolTabState&) const = default;
};

struct JwtToolTabState {
  static constexpr const char* kToolId = "tool-jwt";
  static constexpr const char* kMapKey = "jwtTabs";
  QString mode = QStringLiteral("parse");
  QString input;
  QString header;
  QString payload;
  QString secret;
  QString output;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  // The default header and payload texts.
  static JwtToolTabState fromTool();
  // Never writes the signing secret.
  Json toJson() const;
  // Reads a `secret` a file still holds.
  static JwtToolTabState fromJson(const Json& map);
  bool operator==(const JwtToolTabState&) const = default;
};

struct PasswordGeneratorToolTabState {
  static constexpr const char* kToolId = "tool-password-generator";
  static constexpr const char* kMapKey = "passwordGeneratorTabs";
  QString length = QStringLiteral("16");
  QString count = QStringLiteral("10");
  bool includeLowercase = true;
  bool includeUppercase = true;
  bool includeDigits = true;
  bool includeSymbols = true;
  bool requireEachCategory = true;
  bool excludeAmbiguous = false;
  QString output;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static PasswordGeneratorToolTabState fromTool();
  // The generated passwords are never written (output empty).
  Json toJson() const;
  static PasswordGeneratorToolTabState fromJson(const Json& map);
  bool operator==(const PasswordGeneratorToolTabState&) const = default;
};

struct UuidToolTabState {
  static constexpr const char* kToolId = "tool-uuid";
  static constexpr const char* kMapKey = "uuidTabs";
  QString version = QStringLiteral("v4");
  QString count = QStringLiteral("1");
  bool uppercase = false;
  QString output;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static UuidToolTabState fromTool();
  Json toJson() const;
  // "v7" only when the trimmed text is exactly "v7"; anything else "v4".
  static UuidToolTabState fromJson(const Json& map);
  bool operator==(const UuidToolTabState&) const = default;
};

struct RandomToolTabState {
  static constexpr const char* kToolId = "tool-random";
  static constexpr const char* kMapKey = "randomTabs";
  QString min = QStringLiteral("1");
  QString max = QStringLiteral("100");
  QString count = QStringLiteral("5");
  bool integerMode = true;
  QString decimals = QStringLiteral("2");
  bool unique = false;
  bool sort = false;
  QString output;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static RandomToolTabState fromTool();
  Json toJson() const;
  static RandomToolTabState fromJson(const Json& map);
  bool operator==(const RandomToolTabState&) const = default;
};

struct DiceToolTabState {
  static constexpr const char* kToolId = "tool-dice";
  static constexpr const char* kMapKey = "diceTabs";
  QString sides = QStringLiteral("6");
  QString count = QStringLiteral("2");
  QString modifier = QStringLiteral("0");
  QString output;
  std::optional<QString> error;
  QString resultLabel = it_tool_session::idleLabel();
  std::vector<ITToolRunRecord> runs;

  static DiceToolTabState fromTool();
  Json toJson() const;
  static DiceToolTabState fromJson(const Json& map);
  bool operator==(const DiceToolTabState&) const = default;
};
