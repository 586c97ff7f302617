// The time and cron engines against python3: zoneinfo for local times (µs,
// clock changes included), a python minute walk for cron, and croniter on
// the subset of cron both understand. Suites named "External" start python3.
#include <gtest/gtest.h>
#include <random>

#include "features/it_tools/domain/text/cron_tool.h"
#include "features/it_tools/domain/text/reference_programs.h"
#include "features/it_tools/domain/text/time_tool.h"

namespace {

using text_reference::qtext;
using text_reference::text;

// The cron test picks a zone with i % 2, so a third entry would be used by the two time tests but
// not by that one.
const QStringList kZones{QStringLiteral("Asia/Shanghai"), QStringLiteral("Europe/Berlin")};

// Micros since the epoch from 1900 to 2100, plus instants around the
// clock changes of 2026 in Berlin.
std::vector<std::int64_t> sampleInstants(std::mt19937& rng, int count) {
  // Returns count + 16 instants: the random ones, seven around each of the two clock changes, and
  // two fixed negative ones.
  std::vector<std::int64_t> out;
  std::uniform_int_distribution<std::int64_t> any(-2208988800LL * 1'000'000, 4102444800LL * 1'000'000);
  for (int i = 0; i < count; ++i) out.push_back(any(rng));
  for (std::int64_t base : {1774746000LL, 1792890000LL}) {  // 2026-03-29 01:00 and 2026-10-25 01:00 UTC
    // Steps of half an hour from 90 minutes before the change to 90 minutes after it. The extra
    // 250 µs leave a remainder below the millisecond, so the ISO lines must show six digits, here
    // .000250.
    for (int k = -3; k <= 3; ++k) out.push_back((base + k * 1800) * 1'000'000 + 250);
  }
  // One microsecond before the epoch separates the two roundings: milliseconds round down to -1,
  // seconds are cut toward zero and give 0, while the date lines still show the last second of
  // 1969 in UTC.
  out.push_back(-1);
  // Half a second below -1,000,000,000 s: the milliseconds are -1000000000500 and the seconds, cut
  // toward zero, -1000000000.
  out.push_back(-1'000'000'000'500'000LL);
  return out;
}

TEST(TimeZoneinfoParityExternal, NineLinesOfInstants) {
  std::mt19937 rng(29);
  const std::vector<std::int64_t> instants = sampleInstants(rng, 300);
  for (const QString& zoneId : kZones) {
    Json cases = Json::array();
    for (std::int64_t us : instants) cases.push_back(us);
    // The instant is built as EPOCH plus a timedelta of whole microseconds, which avoids the
    // rounding of a float timestamp. The replace is case-sensitive, so it fills in the ZONE
    // placeholder and leaves the name ZoneInfo alone.
    const Json fromPython = text_reference::python(QStringLiteral(
        "import json, sys\n"
        "from datetime import datetime, timedelta, timezone\n"
        "from zoneinfo import ZoneInfo\n"
        "EPOCH = datetime(1970, 1, 1, tzinfo=timezone.utc)\n"
        "def dt(d): return f'{d.year:04d}-{d.month:02d}-{d.day:02d} {d.hour:02d}:{d.minute:02d}:{d.second:02d}'\n"
        "def iso(d):\n"
        "    s = f'{d.year:04d}-{d.month:02d}-{d.day:02d}T{d.hour:02d}:{d.minute:02d}:{d.second:02d}.{d.microsecond // 1000:03d}'\n"
        "    return s + (f'{d.microsecond % 1000:03d}' if d.microsecond % 1000 else '')\n"
        "out = []\n"
        "for us in json.load(sys.stdin):\n"
        "    u = EPOCH + timedelta(microseconds=us)\n"
        "    l = u.astimezone(ZoneInfo(ZONE))\n"
        "    ms = us // 1000\n"
        "    s = ms // 1000 if ms >= 0 else -((-ms) // 1000)\n"
        "    out.append('\\n'.join(['本地时间：' + dt(l), 'UTC 时间：' + dt(u), '本地 ISO：' + iso(l), 'UTC ISO：' + iso(u) + 'Z',\n"
        "        '日志格式：' + dt(l).replace('-', '/'), '日期：' + dt(l)[:10], '时间：' + dt(l)[11:],\n"
        "        f'Unix 秒（10位）：{s}', f'Unix 毫秒（13位）：{ms}']))\n"
        "print(json.dumps(out))\n")
                                                       .replace(QStringLiteral("ZONE"), QStringLiteral("'") + zoneId + u'\''),
                                                   cases);
    ASSERT_EQ(fromPython.size(), instants.size());
    const QTimeZone zone(zoneId.toUtf8());
    for (std::size_t i = 0; i < instants.size(); ++i) {
      // Compares all nine lines as one string, so their order, labels and line breaks count as
      // much as the values.
      EXPECT_EQ(TimeTool::buildOutput(instants[i], zone), qtext(fromPython[i])) << zoneId.toStdString() << " " << instants[i];
    }
  }
}

TEST(TimeZoneinfoParityExternal, WallTimesIncludingClockChanges) {
  std::mt19937 rng(31);
  std::vector<QString> walls;
  // Days stop at 28 so that each month and year gives a real date. The minute distribution also
  // supplies the seconds, as both run from 0 to 59.
  std::uniform_int_distribution<int> year(1950, 2050), month(1, 12), day(1, 28), hour(0, 23), minute(0, 59);
  for (int i = 0; i < 300; ++i) {
    walls.push_back(QStringLiteral("%1-%2-%3 %4:%5:%6")
                        .arg(year(rng))
                        .arg(month(rng), 2, 10, QLatin1Char('0'))
                        .arg(day(rng), 2, 10, QLatin1Char('0'))
                        .arg(hour(rng), 2, 10, QLatin1Char('0'))
                        .arg(minute(rng), 2, 10, QLatin1Char('0'))
                        .arg(minute(rng), 2, 10, QLatin1Char('0')));
  }
  // Skipped and doubled wall times in Berlin; Shanghai's summer times of 1986-1991.
  for (const char* w : {"2026-03-29 02:30:00", "2026-03-29 01:59:59", "2026-03-29 03:00:00", "2026-10-25 02:30:00",
                        "2026-10-25 02:59:59", "2026-10-25 03:00:00", "1990-04-15 02:30:00", "1990-09-16 01:30:00"}) {
    walls.push_back(QString::fromLatin1(w));
  }
  for (const QString& zoneId : kZones) {
    Json cases = Json::array();
    for (const QString& w : walls) cases.push_back(text(w));
    // replace(tzinfo=tz) leaves fold at 0, which settles the unclear times. The doubled 2026-10-25
    // 02:30 in Berlin is the first one, 00:30 UTC. The skipped 2026-03-29 02:30 takes the offset
    // from before the change and becomes 01:30 UTC, shown locally as 03:30. parseInput must choose
    // the same instants.
    const Json fromPython = text_reference::python(QStringLiteral(
        "import json, sys\n"
        "from datetime import datetime, timedelta, timezone\n"
        "from zoneinfo import ZoneInfo\n"
        "EPOCH = datetime(1970, 1, 1, tzinfo=timezone.utc)\n"
        "tz = ZoneInfo(ZONE)\n"
        "print(json.dumps([(datetime.fromisoformat(w).replace(tzinfo=tz) - EPOCH) // timedelta(microseconds=1)\n"
        "                  for w in json.load(sys.stdin)]))\n")
                                                       .replace(QStringLiteral("ZONE"), QStringLiteral("'") + zoneId + u'\''),
                                                   cases);
    ASSERT_EQ(fromPython.size(), walls.size());
    const QTimeZone zone(zoneId.toUtf8());
    for (std::size_t i = 0; i < walls.size(); ++i) {
      EXPECT_EQ(TimeTool::parseInput(walls[i], zone), fromPython[i].get<std::int64_t>())
          << zoneId.toStdString() << " " << walls[i].toStdString();
    }
  }
}

// A random field of the given kind, within and sometimes beyond its range.
QString randomField(std::mt19937& rng, int minimum, int maximum, const QStringList& names, bool question) {
  const auto r = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Gives a name one time in five where the field has names. About one number in 31 is drawn with
  // the upper limit raised by one, so a value just out of range, such as minute 60, turns up now
  // and then and must be refused.
  const auto value = [&]() -> QString {
    if (!names.isEmpty() && r(0, 4) == 0) return names[r(0, static_cast<int>(names.size()) - 1)];
    return QString::number(r(minimum, maximum + (r(0, 30) == 0 ? 1 : 0)));
  };
  QStringList pieces;
  // Five fields in six have a single piece; the rest are lists of two or three.
  const int count = r(0, 5) == 0 ? r(2, 3) : 1;
  for (int i = 0; i < count; ++i) {
    switch (r(0, 7)) {
      case 0:
      case 1: pieces << QStringLiteral("*"); break;
      case 2: pieces << value(); break;
      // The two ends are drawn independently, so reversed ranges such as 40-10 occur. The
      // reference rejects them instead of wrapping around.
      case 3: pieces << value() + u'-' + value(); break;
      case 4: pieces << QStringLiteral("*/%1").arg(r(1, maximum)); break;
      case 5: pieces << value() + u'-' + value() + QStringLiteral("/%1").arg(r(1, 4)); break;
      // A start with a step but no end runs to the top of the field: 5/20 in the minutes means 5,
      // 25 and 45.
      case 6: pieces << value() + QStringLiteral("/%1").arg(r(1, 10)); break;
      // "?" stands for "*" only when it is the whole field. Inside a list such as "?,3" the
      // reference finds no number in it and rejects the expression.
      default: pieces << (question && r(0, 1) ? QStringLiteral("?") : value()); break;
    }
  }
  return pieces.join(u',');
}

// The python reference: the same field rules, checked minute by minute in
// local time with zoneinfo. Prints the next five minutes or the error.
const QString kPythonCron = QStringLiteral(R"PY(
import json, re, sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo
MONTHS = ['JAN','FEB','MAR','APR','MAY','JUN','JUL','AUG','SEP','OCT','NOV','DEC']
DAYS = ['SUN','MON','TUE','WED','THU','FRI','SAT']
class Bad(Exception): pass
def num(s, fallback):
    return int(s) if re.fullmatch(r'[+-]?[0-9]+', s) else fallback
def field(text, lo, hi, names=None, base=0, question=False, sunday=False):
    t = text.strip().upper()
    for i, n in enumerate(names or []):
        t = re.sub(r'\b' + n + r'\b', str(i + base), t)
    if question and t == '?': t = '*'
    top = 6 if sunday else hi
    if t == '*': return set(range(lo, top + 1))
    vals = set()
    for piece in t.split(','):
        piece = piece.strip()
        if not piece: continue
        step, b = 1, piece
        if '/' in piece:
            parts = piece.split('/')
            if len(parts) != 2: raise Bad('step syntax')
            b, step = parts[0], num(parts[1], 0)
            if step < 1: raise Bad('step')
        if b == '*': s, e = lo, hi
        elif '-' in b:
            parts = b.split('-')
            if len(parts) != 2: raise Bad('range syntax')
            s, e = num(parts[0], lo - 1), num(parts[1], hi + 1)
        else:
            s = num(b, lo - 1); e = hi if '/' in piece else s
        if e < s or s < lo or e > hi: raise Bad('range')
        v = s
        while v <= e:
            x = 0 if sunday and v == 7 else v
            if x < lo or x > top: raise Bad('range')
            vals.add(x); v += step
    if not vals: raise Bad('empty')
    return vals
out = []
for expr, now, zone in json.load(sys.stdin):
    tz = ZoneInfo(zone)
    try:
        f = expr.split()
        if len(f) != 5: raise Bad('fields')
        mi, ho = field(f[0], 0, 59), field(f[1], 0, 23)
        dom = field(f[2], 1, 31, question=True)
        mo = field(f[3], 1, 12, MONTHS, 1)
        dow = field(f[4], 0, 7, DAYS, 0, question=True, sunday=True)
    except Bad:
        out.append(None); continue
    domw, doww = f[2].strip() in ('*', '?'), f[4].strip() in ('*', '?')
    local = datetime.fromtimestamp(now / 1e6, tz)
    t = (now // 1000000) - local.second + 60
    end = t + 31622400
    found = []
    while t <= end and len(found) < 5:
        d = datetime.fromtimestamp(t, tz)
        if d.minute in mi and d.hour in ho and d.month in mo:
            dm, dw = d.day in dom, (d.isoweekday() % 7) in dow
            ok = dw if domw and not doww else dm if doww and not domw else True if domw else (dm or dw)
            if ok: found.append(f'{d.year}-{d.month:02d}-{d.day:02d} {d.hour:02d}:{d.minute:02d}')
        t += 60
    out.append(found)
print(json.dumps(out))
)PY");

// Both sides get the same expression, instant and zone, and must agree on whether the expression
// is valid and on the next five local minutes. The reference tests each minute in turn, so it
// shares no search shortcuts with the engine.
TEST(CronReferenceParityExternal, PythonMinuteWalkOnRandomExpressions) {
  std::mt19937 rng(37);
  const QStringList months{"jan", "FEB", "Mar", "APR", "may", "JUN", "jul", "AUG", "sep", "OCT", "nov", "DEC"};
  const QStringList days{"SUN", "mon", "TUE", "wed", "THU", "fri", "SAT"};
  // Covers 2026 in microseconds, so most instants fall inside a minute. The reference starts at
  // the next whole minute, and the minute already running is not listed.
  std::uniform_int_distribution<std::int64_t> nowIn2026(1767225600LL * 1'000'000, 1798761600LL * 1'000'000);
  struct Case {
    QString expression;
    std::int64_t now;
    QString zone;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 300; ++i) {
    // A braced list evaluates its elements from left to right, which fixes the order in which the
    // fields draw from rng. The weekday range goes to 7 because 0 and 7 both mean Sunday.
    const QString e = QStringList{randomField(rng, 0, 59, {}, false), randomField(rng, 0, 23, {}, false),
                                  randomField(rng, 1, 31, {}, true), randomField(rng, 1, 12, months, false),
                                  randomField(rng, 0, 7, days, true)}
                          .join(u' ');
    cases.push_back({e, nowIn2026(rng), kZones[i % 2]});
  }
  Json input = Json::array();
  // The order must match the unpacking "expr, now, zone" in the script.
  for (const Case& c : cases) input.push_back(Json::array({text(c.expression), c.now, text(c.zone)}));
  // The script looks 366 days ahead (31622400 s). If just one of the two day fields is "*" or "?",
  // the other decides; if both are restricted, either is enough, so "0 0 13 * 5" fires on the 13th
  // and on Fridays. A list such as "*,5" covers all the days but still counts as restricted.
  const Json fromPython = text_reference::python(kPythonCron, input);
  ASSERT_EQ(fromPython.size(), cases.size());
  int listed = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const QTimeZone zone(c.zone.toUtf8());
    QStringList ours;
    bool parsed = true;
    // The try block spans parsing and searching, so a TextToolError from either counts as a
    // refusal.
    try {
      for (std::int64_t t : CronTool::nextOccurrences(CronTool::parse(c.expression), c.now, zone)) {
        ours << CronTool::formatOccurrence(LocalTime::toZone(t, zone));
      }
    } catch (const TextToolError&) {
      parsed = false;
    }
    // Null means a rejected expression, and an empty list a valid one with no match in the window.
    // "0 0 31 2 *" belongs to the second kind: it must parse and then list nothing.
    if (fromPython[i].is_null()) {
      EXPECT_FALSE(parsed) << c.expression.toStdString();
      continue;
    }
    ASSERT_TRUE(parsed) << c.expression.toStdString();
    QStringList theirs;
    for (const Json& t : fromPython[i]) theirs << qtext(t);
    // The reference steps through real time, so an hour skipped by a clock change gives no entry
    // and a doubled one gives its minutes twice. In Berlin 02:30 on 2026-10-25 appears two times
    // with the same text.
    EXPECT_EQ(ours, theirs) << c.expression.toStdString() << " at " << c.now << " in " << c.zone.toStdString();
    if (!ours.isEmpty()) ++listed;
  }
  // Matching refusals and matching empty lists pass as well, so this floor makes sure that enough
  // expressions listed real times.
  EXPECT_GT(listed, 100);
}

TEST(CronReferenceParityExternal, CroniterOnTheCommonSubset) {
  // Plain numbers, ranges, lists and steps; UTC, so no clock changes.
  std::mt19937 rng(41);
  const auto r = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Without steps the draw stops at 3 and the default case is out of reach. Day, month and weekday
  // fields are built that way.
  const auto simple = [&](int lo, int hi, bool steps) -> QString {
    switch (r(0, steps ? 4 : 3)) {
      case 0: return QStringLiteral("*");
      case 1: return QString::number(r(lo, hi));
      case 2: {
        // The upper end is drawn from a upward, so ranges here are never reversed and croniter has
        // no reason to reject one.
        const int a = r(lo, hi);
        return QStringLiteral("%1-%2").arg(a).arg(r(a, hi));
      }
      // Both values may be equal, as in "5,5"; the duplicate must not list a time twice.
      case 3: return QStringLiteral("%1,%2").arg(r(lo, hi)).arg(r(lo, hi));
      default: return QStringLiteral("*/%1").arg(r(2, 20));
    }
  };
  Json input = Json::array();
  std::vector<QString> expressions;
  // This is 2026-04-13 07:30:45 UTC, in the same minute as the start time in the script below.
  // Both sides can list 07:31 at the earliest. The two constants have to change together.
  const std::int64_t now = 1776065445LL * 1'000'000;
  for (int i = 0; i < 200; ++i) {
    // Days end at 28 so that each month has them, and weekdays end at 6, which leaves out the
    // second spelling of Sunday.
    expressions.push_back(QStringList{simple(0, 59, true), simple(0, 23, true), simple(1, 28, false),
                                      simple(1, 12, false), simple(0, 6, false)}
                              .join(u' '));
    input.push_back(text(expressions.back()));
  }
  const Json fromCroniter = text_reference::python(QStringLiteral(
      "import json, sys\n"
      "from datetime import datetime\n"
      "from croniter import croniter\n"
      "start = datetime(2026, 4, 13, 7, 30)\n"
      "out = []\n"
      "for e in json.load(sys.stdin):\n"
      "    it = croniter(e, start)\n"
      "    out.append([it.get_next(datetime).strftime('%Y-%m-%d %H:%M') for _ in range(5)])\n"
      "print(json.dumps(out))\n"),
                                                   input);
  ASSERT_EQ(fromCroniter.size(), expressions.size());
  int compared = 0;
  for (std::size_t i = 0; i < expressions.size(); ++i) {
    // Parsed outside a try block, since these expressions are all meant to be valid; an exception
    // fails the test. The mask 0x7F below has seven bits set, one for each weekday, which "0-6"
    // produces without being a wildcard.
    const CronTool::Parsed parsed = CronTool::parse(expressions[i]);
    // croniter reads a weekday field that names every day (0-6) as "*";
    // this tool applies the OR rule to it. Outside the common subset.
    if (parsed.weekdays == 0x7F && !parsed.dayOfWeekWildcard) continue;
    QStringList ours;
    for (std::int64_t t : CronTool::nextOccurrences(parsed, now, QTimeZone::utc())) {
      ours << CronTool::formatOccurrence(LocalTime::toZone(t, QTimeZone::utc()));
    }
    QStringList theirs;
    for (const Json& t : fromCroniter[i]) theirs << qtext(t);
    // croniter has no one-year window: compare what lies within it.
    const QStringList within = theirs.mid(0, ours.size());
    // If the window yields fewer than five times, only that many of croniter's are compared, and
    // with none at all two empty lists are equal. That is why the counter below takes full lists
    // of five alone.
    EXPECT_EQ(ours, within) << expressions[i].toStdString();
    if (ours.size() == 5) ++compared;
  }
  // Keeps the test from passing on short or skipped cases: more than 150 of the 200 expressions
  // must have been compared over all five times.
  EXPECT_GT(compared, 150);
}

}  // namespace
