// Runs one text tool engine on the contents of files and prints what the
// tool's output field would show (nothing when the run fails; the error goes
// to standard error). The engine call's time goes to standard error as
// "elapsed_us N". Used by bench/it_tools_text.sh beside python3 and node.
//
//   it_tools_driver json [--minify|--validate|--escape|--unescape] FILE
//   it_tools_driver url [--mode component|query|full] [--decode] FILE
//   it_tools_driver base64 [--decode] FILE
//   it_tools_driver regex [--match-limit N] [--time-limit-ms N] PATTERN_FILE SAMPLE_FILE
//   it_tools_driver jwt TOKEN_FILE
//   it_tools_driver jwt --generate HEADER_FILE PAYLOAD_FILE SECRET_FILE
//   it_tools_driver digest [--mode md5|sha1|sha256|sha512] [--upper] FILE
//   it_tools_driver bcrypt [--cost N] FILE
//   it_tools_driver bcrypt --verify HASH_FILE FILE
//   it_tools_driver time FILE
//   it_tools_driver cron --now MICROS FILE
// Every command takes --tz ZONE (default: the system zone) and --repeat N:
// the engine runs N times in the process; "elapsed_us" is the first (cold)
// run, "warm_us" the median of the others.

#include <QFile>
#include <QStringList>
#include <QTimeZone>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <vector>

#include "features/it_tools/domain/text/base64_tool.h"
#include "features/it_tools/domain/text/cron_tool.h"
#include "features/it_tools/domain/text/hash_tool.h"
#include "features/it_tools/domain/text/json_tool.h"
#include "features/it_tools/domain/text/jwt_tool.h"
#include "features/it_tools/domain/text/regex_tool.h"
#include "features/it_tools/domain/text/time_tool.h"
#include "features/it_tools/domain/text/url_tool.h"
#include "features/it_tools/infrastructure/hash_tool_bcrypt.h"

namespace {

// Picks one text tool engine from the command line, runs it on the contents of files, and reports
// the result and its timing. Arguments are first sorted into flags, options with values and file
// names; the command and the number of files then choose a branch. That branch reads its input and
// stores the engine call in a closure, so a single loop can time every tool in the same way. Each
// engine's own result type is reduced to one common record, from which the printed text, the label
// and the exit code are taken. Commands of the file tools leave for their own entry point before
// any of this.
struct Shown {
  bool ok = false;
  QString output;
  QString error;
  QString label;
};

int usage() {
  std::fputs("usage: it_tools_driver json|url|base64|regex|jwt|digest|bcrypt|time|cron [options] FILE...\n", stderr);
  return 2;
}

// Ends the process with code 2 when the file can't be opened, so callers use the result without a
// check. The text is passed on untrimmed: a final newline in a password or token file is part of
// the engine's input. Bytes that aren't valid UTF-8 become replacement characters.
QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    std::exit(2);
  }
  return QString::fromUtf8(file.readAll());
}

// The values are matched to the fields by position. Output, error and label are all strings, so a
// changed order would still compile and print the wrong one.
Shown shownOf(const TextToolOutcome& o) { return {o.succeeded, o.output, o.error, o.resultLabel}; }

}  // namespace

// The file tools' commands (it_tools_driver_files.cpp).
bool isFileToolCommand(const char* command);
int fileToolMain(int argc, char** argv);

int main(int argc, char** argv) {
  // Tested before the options are parsed, because the file tools take positional arguments and get
  // argc and argv untouched.
  if (argc > 1 && isFileToolCommand(argv[1])) return fileToolMain(argc, argv);
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  if (args.isEmpty()) return usage();
  const QString command = args.takeFirst();
  QStringList files;
  QStringList flags;
  QHash<QString, QString> values;
  // Options and files may come in any order. For example, "digest --upper a.txt --mode sha1" gives
  // the flag "--upper", the file "a.txt" and the value "sha1" under "--mode".
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--mode") || a == QLatin1String("--cost") || a == QLatin1String("--now") ||
        a == QLatin1String("--tz") || a == QLatin1String("--repeat") || a == QLatin1String("--match-limit") || a == QLatin1String("--time-limit-ms")) {
      if (i + 1 >= args.size()) return usage();
      // Takes the next argument whatever it looks like and steps over it, so it isn't also counted
      // as a file. A repeated option keeps its last value.
      values.insert(a, args[++i]);
    } else if (a.startsWith(QLatin1String("--"))) {
      flags << a;
    } else {
      files << a;
    }
  }
  const QTimeZone zone = values.contains(QStringLiteral("--tz")) ? QTimeZone(values.value(QStringLiteral("--tz")).toUtf8())
                                                                  : QTimeZone::systemTimeZone();
  const auto has = [&flags](const char* flag) { return flags.contains(QLatin1String(flag)); };

  // Closures assigned here capture their inputs by value, since the strings read inside a branch
  // are gone by the time the loop calls them. Reading files in the branch also keeps disk time out
  // of the measurement.
  std::function<Shown()> work;
  if (command == QLatin1String("json") && files.size() == 1) {
    const QString input = readText(files[0]);
    // Escaping takes precedence over the other JSON flags, and "--unescape" wins when both are
    // given.
    if (has("--escape") || has("--unescape")) {
      work = [input, unescape = has("--unescape")] { return shownOf(JsonTool::runEscape(input, unescape)); };
    } else {
      // With several flags, minify comes before validate; with neither, the text is formatted.
      const JsonTool::Action action =
          has("--minify") ? JsonTool::Action::Minify : has("--validate") ? JsonTool::Action::Validate : JsonTool::Action::Format;
      work = [input, action] { return shownOf(JsonTool::run(input, action)); };
    }
  } else if (command == QLatin1String("url") && files.size() == 1) {
    const QString input = readText(files[0]);
    const QString mode = values.value(QStringLiteral("--mode"), QStringLiteral("component"));
    work = [input, mode, decode = has("--decode")] { return shownOf(UrlTool::run(input, mode, decode)); };
  } else if (command == QLatin1String("base64") && files.size() == 1) {
    const QString input = readText(files[0]);
    // The engine's second argument asks for encoding, hence the negation.
    work = [input, decode = has("--decode")] { return shownOf(Base64Tool::run(input, !decode)); };
  } else if (command == QLatin1String("regex") && files.size() == 2) {
    const QString pattern = readText(files[0]);
    const QString sample = readText(files[1]);
    EcmaRegexLimits limits;
    // Limits that aren't given on the command line keep the defaults of EcmaRegexLimits.
    if (values.contains(QStringLiteral("--match-limit"))) limits.matchLimit = values.value(QStringLiteral("--match-limit")).toUInt();
    if (values.contains(QStringLiteral("--time-limit-ms"))) {
      limits.timeLimit = std::chrono::milliseconds(values.value(QStringLiteral("--time-limit-ms")).toLongLong());
    }
    work = [pattern, sample, limits] {
      const RegexTool::Preview p = RegexTool::preview(pattern, sample, true, limits);
      // Waiting counts as success too, so such a preview prints its output and exits with 0.
      return Shown{p.kind == RegexTool::Preview::Kind::Listed || p.kind == RegexTool::Preview::Kind::Waiting, p.output,
                   p.error, p.resultLabel};
    };
  } else if (command == QLatin1String("jwt") && has("--generate") && files.size() == 3) {
    const QString header = readText(files[0]);
    const QString payload = readText(files[1]);
    const QString secret = readText(files[2]);
    work = [header, payload, secret] { return shownOf(JwtTool::generate(header, payload, secret)); };
  } else if (command == QLatin1String("jwt") && files.size() == 1) {
    const QString token = readText(files[0]);
    work = [token, zone] { return shownOf(JwtTool::parse(token, zone)); };
  } else if (command == QLatin1String("digest") && files.size() == 1) {
    const QString input = readText(files[0]);
    const QString mode = values.value(QStringLiteral("--mode"), QStringLiteral("md5"));
    work = [input, mode, upper = has("--upper")] {
      // The empty string and the 10 fill the places that the bcrypt commands use for the stored
      // hash and the cost.
      return shownOf(HashTool::run(HashTool::Request{mode, upper, input, QString(), 10}, LibcryptHashToolBcrypt()));
    };
  } else if (command == QLatin1String("bcrypt") && has("--verify") && files.size() == 2) {
    const QString hash = readText(files[0]);
    const QString input = readText(files[1]);
    work = [hash, input] {
      return shownOf(HashTool::run(HashTool::Request{QStringLiteral("bcrypt-verify"), false, input, hash, 10},
                                   LibcryptHashToolBcrypt()));
    };
  } else if (command == QLatin1String("bcrypt") && files.size() == 1) {
    const QString input = readText(files[0]);
    const int cost = values.value(QStringLiteral("--cost"), QStringLiteral("10")).toInt();
    work = [input, cost] {
      return shownOf(HashTool::run(HashTool::Request{QStringLiteral("bcrypt-hash"), false, input, QString(), cost},
                                   LibcryptHashToolBcrypt()));
    };
  } else if (command == QLatin1String("time") && files.size() == 1) {
    const QString input = readText(files[0]);
    work = [input, zone] {
      const TimeTool::Refresh r = TimeTool::refresh(TimeTool::Source::Input, input, {}, zone);
      return Shown{r.kind != TimeTool::Refresh::Kind::Failed, r.output, r.error, r.resultLabel};
    };
  } else if (command == QLatin1String("cron") && files.size() == 1 && values.contains(QStringLiteral("--now"))) {
    const QString input = readText(files[0]);
    const std::int64_t now = values.value(QStringLiteral("--now")).toLongLong();
    work = [input, now, zone] { return shownOf(CronTool::run(input, now, zone)); };
  } else {
    return usage();
  }

  // Zero, negative and unreadable counts all become one run, which guarantees that the first
  // timing exists below.
  const int repeat = std::max(1, values.value(QStringLiteral("--repeat"), QStringLiteral("1")).toInt());
  Shown shown;
  std::vector<long long> runs;
  for (int i = 0; i < repeat; ++i) {
    const auto started = std::chrono::steady_clock::now();
    // Each run replaces the previous result, so what gets printed comes from the last one. The
    // timing includes the conversion to the common record.
    shown = work();
    runs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
  }
  if (shown.ok) {
    const QByteArray out = shown.output.toUtf8();
    // Written by length and without an added newline, so embedded null characters survive and the
    // bytes can be compared exactly.
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
  } else {
    std::fprintf(stderr, "error: %s\n", shown.error.toUtf8().constData());
  }
  std::fprintf(stderr, "label: %s\n", shown.label.toUtf8().constData());
  std::fprintf(stderr, "elapsed_us %lld\n", runs.front());
  if (runs.size() > 1) {
    std::vector<long long> warm(runs.begin() + 1, runs.end());
    std::sort(warm.begin(), warm.end());
    // For an even count this is the upper of the two middle values: "--repeat 5" leaves four warm
    // runs, and 10, 12, 15, 40 give index 2, which is 15.
    std::fprintf(stderr, "warm_us %lld\n", warm[warm.size() / 2]);
  }
  // A failed engine run exits with 1, distinct from the 2 used for wrong usage and unreadable
  // files.
  return shown.ok ? 0 : 1;
}
