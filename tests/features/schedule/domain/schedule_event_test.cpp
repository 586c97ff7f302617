#include "features/schedule/domain/schedule_event.h"

#include <gtest/gtest.h>

#include <QTime>

#include <memory>

#include "core/time/clock.h"

namespace {

Json minimalEvent() { return Json{{"id", "event-1"}, {"title", "评审"}}; }

ScheduleEvent fullEvent() {
  ScheduleEvent e;
  e.id = QStringLiteral("event-focus-r1");
  e.seriesId = QStringLiteral("event-focus");
  e.linkedTaskId = QStringLiteral("task-1");
  e.reminderAt = QStringLiteral("2026-03-08T09:15:00.000");
  e.reminderNotifiedAt = QStringLiteral("2026-03-08T09:15:03.000");
  e.date = QStringLiteral("2026-03-08");
  e.time = QStringLiteral("09:30");
  e.endDate = QStringLiteral("2026-03-09");
  e.endTime = QStringLiteral("11:00");
  e.repeat = QStringLiteral("weekly");
  e.repeatUntil = QStringLiteral("2026-04-01");
  e.generated = true;
  e.recurrenceException = true;
  e.title = QStringLiteral("上午专注时段");
  e.type = QStringLiteral("待办");
  e.owner = QStringLiteral("默认 / MVP");
  e.autoCompleteWhenPastEnd = true;
  e.description = QStringLiteral("说明");
  e.createdAt = QStringLiteral("2026-03-01 09:00");
  e.updatedAt = QStringLiteral("2026-03-02 09:00");
  return e;
}

TEST(ScheduleEventJson, RoundTripOfNormalisedEvents) {
  ScheduleEvent allDay = fullEvent();
  allDay.id = QStringLiteral("event-2");
  allDay.allDay = true;
  allDay.time.clear();
  allDay.endTime.clear();
  allDay.done = true;
  allDay.cancelled = true;
  for (const auto& e : {fullEvent(), allDay}) {
    const Json json = e.toJson();
    EXPECT_EQ(json.size(), 23u);
    EXPECT_EQ(ScheduleEvent::fromJson(json), e) << e.id.toStdString();
  }
  EXPECT_EQ(fullEvent().toJson().begin().key(), "id");
  EXPECT_EQ((--fullEvent().toJson().end()).key(), "updatedAt");
}

TEST(ScheduleEventJson, StrictTypeErrors) {
  const std::pair<const char*, Json> cases[] = {{"title", Json()}, {"id", Json()},  {"id", 4},
                                                {"allDay", "true"}, {"done", 1},     {"date", 20260301},
                                                {"owner", false},   {"time", 930}};
  for (const auto& [key, value] : cases) {
    Json map = minimalEvent();
    if (value.is_null()) {
      map.erase(key);
    } else {
      map[key] = value;
    }
    EXPECT_THROW(ScheduleEvent::fromJson(map), JsonTypeError) << key;
  }
}

// Events read straight from their text read as fromJson reads the parsed
// text; whatever that reader does not take (other value types, wrong types,
// \u escapes) is left to the parse and fromJson.
TEST(ScheduleEventJson, PlainTextReadsAsTheParsedEvent) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
  ScheduleEvent allDay = fullEvent();
  allDay.allDay = true;
  allDay.done = true;
  allDay.cancelled = true;
  allDay.title = QStringLiteral("引号 \"全天\" \\ 与\n换行\t制表");
  std::vector<std::string> read{
      prettyJson(fullEvent().toJson()).toStdString(),
      prettyJson(allDay.toJson()).toStdString(),
      minimalEvent().dump(),
      R"({"id": "e", "title": "t", "date": null, "allDay": null, "time": "7:3", "owner": " YOU "})",
      R"({"id": "first", "title": "t", "id": "last", "done": "no", "done": true, "extra": "x", "more": false})",
      R"({"id": "e", "title": "t", "type": "Sync", "repeat": " Weekly ", "endTime": "", "x": null})",
  };
  for (const std::string& text : read) {
    const std::optional<ScheduleEvent> plain = ScheduleEvent::fromPlainJsonText(text);
    ASSERT_TRUE(plain.has_value()) << text;
    EXPECT_EQ(*plain, ScheduleEvent::fromJson(Json::parse(text))) << text;
  }
  // Declined, and what fromJson then does with the parsed text.
  const std::pair<std::string, bool> declined[] = {
      {R"({"id": "e", "title": "t", "order": 3})", true},
      {R"({"id": "e", "title": "t", "tags": ["a"]})", true},
      {R"({"id": "e", "title": "\u8bc4\u5ba1"})", true},
      {R"({"id": "e"})", false},
      {R"({"id": "e", "title": null})", false},
      {R"({"id": "e", "title": "t", "allDay": "true"})", false},
      {R"({"id": "e", "title": "t", "owner": false})", false},
      {R"({"id": "e", "title": "t", "done": "yes", "done": null, "date": true})", false},
      {R"({"id": true, "title": "t", "id": "e", "id": 4})", false},
  };
  for (const auto& [text, reads] : declined) {
    EXPECT_FALSE(ScheduleEvent::fromPlainJsonText(text).has_value()) << text;
    if (reads) {
      EXPECT_NO_THROW(ScheduleEvent::fromJson(Json::parse(text))) << text;
    } else {
      EXPECT_THROW(ScheduleEvent::fromJson(Json::parse(text)), JsonTypeError) << text;
    }
  }
}

// Reading many events with one memo gives each event exactly as reading it
// alone does: the same texts and answers met again in other combinations
// (an end time after one start and before another, an end date before one
// date and after another, a time of an all-day event, blank and padded
// values, a missing date that stands for today, texts with escapes).
TEST(ScheduleEventJson, EventsReadWithAMemoReadAsEachAlone) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
  const std::vector<std::string> texts{
      R"({"id": "a", "title": "站会", "date": "2026-06-19", "time": "11:30", "endDate": "2026-06-19", "endTime": "13:00", "type": "重要", "repeat": "daily"})",
      R"({"id": "b", "title": "站会", "date": "2026-06-20", "time": "14:00", "endDate": "2026-06-19", "endTime": "13:00", "type": "Sync", "repeat": " Weekly "})",
      R"({"id": "c", "title": "站会", "date": "2026-06-18", "time": "11:30", "endDate": "2026-06-19", "endTime": "13:00", "allDay": true, "type": "重要"})",
      R"({"id": "d", "title": " 站会 ", "date": " 2026-06-19 ", "time": "7:3", "endDate": "", "endTime": "", "type": "", "repeat": "none"})",
      R"({"id": "e", "title": "t", "time": "11:30", "endDate": "2026-06-19", "endTime": "13:00", "owner": " YOU "})",
      R"({"id": "f", "title": "t", "date": "", "time": "25:00", "endDate": "2026-03-05", "endTime": "8:00", "type": "personal"})",
      R"({"id": "g", "title": "t", "date": "2026-06-19T10:00:00.000", "time": "11:30", "endDate": "2026-06-19T23:00:00Z", "endTime": "11:30", "repeat": "DAILY"})",
      R"({"id": "h", "title": "站会", "date": "2026-06-19", "time": null, "endDate": null, "endTime": null, "type": null, "repeat": null, "description": "同一段说明"})",
      R"({"id": "i", "title": "站会", "date": "2026-06-19", "time": "11:30", "endDate": "2026-06-19", "endTime": "13:00", "type": "重要", "description": "同一段说明"})",
      // The same end date and date as "b", of an occurrence: its earlier
      // end date is kept, "b"'s is not.
      R"({"id": "b-r1", "title": "站会", "date": "2026-06-20", "time": "14:00", "endDate": "2026-06-19", "endTime": "13:00", "generated": true})",
      // Texts with escapes, of one length: each is its own.
      R"({"id": "j", "title": "引号 \"甲\"", "description": "第一行\n第二行"})",
      R"({"id": "k", "title": "引号 \"乙\"", "description": "第一行\n第三行"})",
  };
  std::vector<std::string> all = texts;
  for (int n = 100; n < 400; ++n) {
    all.push_back(R"({"id": "n)" + std::to_string(n) + R"(", "title": "第 \")" + std::to_string(n) +
                  R"(\" 次：一段足够长、不在栈上的说明", "time": "9:)" + std::to_string(n % 60) + R"("})");
  }
  ScheduleEventReadMemo memo;
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& text : all) {
      const std::optional<ScheduleEvent> alone = ScheduleEvent::fromPlainJsonText(text);
      const std::optional<ScheduleEvent> withMemo = ScheduleEvent::fromPlainJsonText(text, memo);
      ASSERT_TRUE(alone.has_value()) << text;
      ASSERT_TRUE(withMemo.has_value()) << text;
      EXPECT_EQ(*withMemo, *alone) << text;
      EXPECT_EQ(*withMemo, ScheduleEvent::fromJson(Json::parse(text))) << text;
    }
  }
}

TEST(ScheduleEventJson, ReaderDefaultsAndNormalisation) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
  const ScheduleEvent bare = ScheduleEvent::fromJson(minimalEvent());
  EXPECT_EQ(bare.date, QStringLiteral("2026-03-01"));
  EXPECT_EQ(bare.time, QStringLiteral("09:00"));
  EXPECT_EQ(bare.endDate, QStringLiteral("2026-03-01"));
  EXPECT_EQ(bare.endTime, QStringLiteral("10:00"));
  EXPECT_EQ(bare.type, QStringLiteral("待办"));
  EXPECT_EQ(bare.createdAt, QStringLiteral("2026-03-01 09:00"));
  EXPECT_EQ(bare.updatedAt, bare.createdAt);

  Json blankDate = minimalEvent();
  blankDate["date"] = "  ";
  const ScheduleEvent b = ScheduleEvent::fromJson(blankDate);
  EXPECT_EQ(b.date, QString());
  EXPECT_EQ(b.endDate, QStringLiteral("2026-03-01"));

  struct Case {
    const char* key;
    Json value;
    QString (*field)(const ScheduleEvent&);
    QString expected;
  };
  auto time = [](const ScheduleEvent& e) { return e.time; };
  auto endTime = [](const ScheduleEvent& e) { return e.endTime; };
  auto type = [](const ScheduleEvent& e) { return e.type; };
  auto owner = [](const ScheduleEvent& e) { return e.owner; };
  auto repeat = [](const ScheduleEvent& e) { return e.repeat; };
  const Case cases[] = {
      {"time", "7:3", time, "07:03"},        {"time", "7:60", time, "09:00"},
      {"time", "25:00", time, "09:00"},      {"time", "07.30", time, "09:00"},
      {"type", "Sync", type, "重要"},        {"type", "FOCUS", type, "待办"},
      {"type", " ", type, "待办"},           {"type", "task_due", type, "task_due"},
      {"type", "Work", type, "Work"},        {"type", "重要::#C48A2D", type, "重要"},
      {"owner", "YOU", owner, ""},           {"owner", "  QEV ", owner, "QEV"},
      {"repeat", " Weekly ", repeat, "weekly"}, {"repeat", "monthly", repeat, "none"},
  };
  for (const auto& c : cases) {
    Json map = minimalEvent();
    map[c.key] = c.value;
    EXPECT_EQ(c.field(ScheduleEvent::fromJson(map)), c.expected) << c.key << " " << c.value.dump();
  }
  const std::tuple<const char*, const char*, const char*> ends[] = {
      {"22:30", "", "23:30"}, {"23:30", "", "23:59"}, {"10:00", "10:00", "11:00"}, {"10:00", "12:15", "12:15"}};
  for (const auto& [start, end, expected] : ends) {
    Json map = minimalEvent();
    map["time"] = start;
    map["endTime"] = end;
    EXPECT_EQ(endTime(ScheduleEvent::fromJson(map)), QString::fromUtf8(expected)) << start << " " << end;
  }
  Json allDay = minimalEvent();
  allDay["allDay"] = true;
  allDay["time"] = "10:00";
  allDay["endTime"] = "11:00";
  EXPECT_EQ(ScheduleEvent::fromJson(allDay).time, QString());
  EXPECT_EQ(ScheduleEvent::fromJson(allDay).endTime, QString());
  EXPECT_EQ(ScheduleEvent::fromJson(allDay).createdAt, QStringLiteral("2026-03-01 00:00"));

  EXPECT_EQ(normalizeScheduleEventEndDate(QStringLiteral("2026-02-01"), QStringLiteral("2026-03-01")),
            QStringLiteral("2026-03-01"));
  EXPECT_EQ(normalizeScheduleOccurrenceEndDate(QStringLiteral("2026-02-01"), QStringLiteral("2026-03-01")),
            QStringLiteral("2026-02-01"));
  EXPECT_EQ(normalizeScheduleEventEndDate(QStringLiteral("garbage"), QStringLiteral("2026-03-01")),
            QStringLiteral("2026-03-01"));
  EXPECT_EQ(normalizeScheduleEventEndDate(QStringLiteral("2026-03-05T10:00:00"), QStringLiteral("2026-03-01")),
            QStringLiteral("2026-03-05"));
}

// An occurrence stores its master's end date, which lies before its own
// date once the series has moved on: every reader keeps it as it is (so
// the occurrence keeps the master's length and reads back unchanged). Any
// other event's end before its start reads as the start; blank or
// unreadable ends read as the start for both, a date and time as its date.
TEST(ScheduleEventJson, AnOccurrenceKeepsItsMastersEarlierEndDate) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 1), QTime(10, 0))));
  struct Row {
    const char* endDate;
    bool generated;
    const char* read;
  };
  const Row rows[] = {
      {"2026-12-16", true, "2026-12-16"},          {"2026-12-16", false, "2026-12-22"},
      {" 2026-12-16 ", true, "2026-12-16"},        {"2026-12-23", true, "2026-12-23"},
      {"2026-12-16T10:00:00", true, "2026-12-16"}, {"", true, "2026-12-22"},
      {"garbage", true, "2026-12-22"},             {"2026-12-23", false, "2026-12-23"},
  };
  // The memo keeps views of the texts: they live as long as it.
  std::vector<std::string> texts;
  for (const Row& row : rows) {
    Json map = minimalEvent();
    map["date"] = "2026-12-22";
    map["endDate"] = row.endDate;
    map["generated"] = row.generated;
    texts.push_back(map.dump());
  }
  ScheduleEventReadMemo memo;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    const std::string& text = texts[i];
    const Json map = Json::parse(text);
    const ScheduleEvent parsed = ScheduleEvent::fromJson(map);
    EXPECT_EQ(parsed.endDate, row.read) << text;
    EXPECT_EQ(ScheduleEvent::fromPlainJsonText(text), parsed) << text;
    EXPECT_EQ(ScheduleEvent::fromPlainJsonText(text, memo), parsed) << text;
    EXPECT_EQ(parsed.readBack(), parsed) << text;
  }
  // As the program writes one, an occurrence reads back to the same text.
  ScheduleEvent occurrence = fullEvent();
  occurrence.date = QStringLiteral("2026-03-22");
  occurrence.endDate = QStringLiteral("2026-03-09");
  const QString written = prettyJson(occurrence.toJson());
  EXPECT_EQ(prettyJson(ScheduleEvent::fromJson(Json::parse(written.toStdString())).toJson()), written);
  EXPECT_EQ(occurrence.readBack(), occurrence);
}

// An event that ends on a later day keeps an end time before its start
// (22:00 to 02:00 the next morning); so does an occurrence, whose end time
// is its master's. On one day, such an end is an hour after the start.
TEST(ScheduleEventJson, AnOvernightEventKeepsItsEndTime) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 1), QTime(10, 0))));
  struct Row {
    const char* endDate;
    const char* endTime;
    bool generated;
    const char* read;
  };
  const Row rows[] = {
      {"2026-12-23", "02:00", false, "02:00"},  {"2026-12-23", "2:0", false, "02:00"},
      {"2026-12-23", "22:00", false, "22:00"},  {"2026-12-24", "21:59", false, "21:59"},
      {"2026-12-23T01:00:00", "02:00", false, "02:00"},
      {"2026-12-22", "02:00", false, "23:00"},  {"2026-12-20", "02:00", false, "23:00"},
      {"", "02:00", false, "23:00"},            {"2026-12-23", "garbage", false, "23:00"},
      {"2026-12-23", "", false, "23:00"},       {"2026-12-16", "02:00", true, "02:00"},
      {"2026-12-22", "02:00", true, "02:00"},   {"2026-12-16", "garbage", true, "23:00"},
  };
  std::vector<std::string> texts;
  for (const Row& row : rows) {
    Json map = minimalEvent();
    map["date"] = "2026-12-22";
    map["time"] = "22:00";
    map["endDate"] = row.endDate;
    map["endTime"] = row.endTime;
    map["generated"] = row.generated;
    texts.push_back(map.dump());
  }
  ScheduleEventReadMemo memo;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      const std::string& text = texts[i];
      const ScheduleEvent parsed = ScheduleEvent::fromJson(Json::parse(text));
      EXPECT_EQ(parsed.endTime, rows[i].read) << text;
      EXPECT_EQ(ScheduleEvent::fromPlainJsonText(text), parsed) << text;
      EXPECT_EQ(ScheduleEvent::fromPlainJsonText(text, memo), parsed) << text;
      EXPECT_EQ(parsed.readBack(), parsed) << text;
    }
  }
  EXPECT_EQ(normalizeScheduleEventEndTime(QStringLiteral("02:00"), false, QStringLiteral("22:00"), true), "02:00");
  EXPECT_EQ(normalizeScheduleEventEndTime(QStringLiteral("02:00"), true, QStringLiteral("22:00"), true), "");
}

// Start and end times read by their shape: one or two ASCII digits on either
// side of one colon, white space around allowed; anything else is 09:00.
TEST(ScheduleEventJson, TimesReadByTheirShape) {
  const std::pair<const char*, const char*> times[] = {
      {"9:5", "09:05"},   {"09:05", "09:05"}, {" 7:30 ", "07:30"},  {"7:30\n", "07:30"}, {"0:0", "00:00"},
      {"23:59", "23:59"}, {"24:00", "09:00"}, {"12:60", "09:00"},   {"123:4", "09:00"},  {"1:234", "09:00"},
      {":05", "09:00"},   {"9:", "09:00"},    {"9:05:00", "09:00"}, {"+9:05", "09:00"},  {"9 :05", "09:00"},
      {"", "09:00"},      {"  ", "09:00"},    {"9\uFF1A05", "09:00"}, {"\u0669:\u0660\u0665", "09:00"},
      {"09:5a", "09:00"}, {"x", "09:00"},
  };
  for (const auto& [text, expected] : times) {
    const QString t = QString::fromUtf8(text);
    EXPECT_EQ(normalizeScheduleEventTime(t), QString::fromUtf8(expected)) << text;
    EXPECT_EQ(normalizeScheduleEventTime(t, true), QString()) << text;
    EXPECT_EQ(scheduleMinutesFromTime(t), QTime::fromString(QString::fromUtf8(expected), "HH:mm").msecsSinceStartOfDay() / 60000) << text;
  }
  // The end: its own time when after the start, else an hour after the
  // start (at most 23:59); an end that does not read counts as 09:00.
  const std::tuple<const char*, const char*, const char*> ends[] = {
      {"9:5", "10:7", "10:07"}, {"9:5", " ", "10:05"},  {"garbage", "10:00", "10:00"}, {"10:00", "garbage", "11:00"},
      {"8:00", "garbage", "09:00"}, {"23:30", "23:31", "23:31"}, {"23:30", "23:30", "23:59"}, {"", "", "10:00"},
  };
  for (const auto& [start, end, expected] : ends) {
    EXPECT_EQ(normalizeScheduleEventEndTime(QString::fromUtf8(end), false, QString::fromUtf8(start)),
              QString::fromUtf8(expected))
        << start << " " << end;
  }
}

TEST(ScheduleCategories, Normalisation) {
  const QStringList entries = normalizeScheduleCategories(
      {QStringLiteral("重要::#c48a2d"), QStringLiteral("work"), QStringLiteral("Work::#123456"),
       QStringLiteral(" ::#FFFFFF"), QStringLiteral("focus::#12"), QStringLiteral("Personal")});
  EXPECT_EQ(entries, (QStringList{QStringLiteral("重要::#C48A2D"), QStringLiteral("work::#2D68C4"),
                                  QStringLiteral("focus::#1D7F88"), QStringLiteral("personal::#C16455")}));
  EXPECT_EQ(scheduleCategoryEntryForName({QStringLiteral("Work::#123456")}, QStringLiteral("work")),
            std::optional<QString>(QStringLiteral("Work::#123456")));
  EXPECT_FALSE(scheduleCategoryEntryForName({QStringLiteral("Work::#123456")}, QStringLiteral("play")).has_value());
  EXPECT_EQ(buildScheduleCategoryEntry(QStringLiteral(" 会议 "), QStringLiteral("#abcdef")),
            QStringLiteral("会议::#ABCDEF"));
  EXPECT_EQ(buildScheduleCategoryEntry(QStringLiteral("  "), QStringLiteral("#abcdef")), QString());
  EXPECT_EQ(scheduleCategoryEntryColorHex(QStringLiteral("紧急")), QStringLiteral("#C63B3B"));
}

TEST(ScheduleSort, OrderKeys) {
  auto ev = [](const char* id, const char* date, const char* time, bool done, bool allDay) {
    ScheduleEvent e;
    e.id = QString::fromUtf8(id);
    e.date = QString::fromUtf8(date);
    e.time = QString::fromUtf8(time);
    e.done = done;
    e.allDay = allDay;
    return e;
  };
  const std::vector<ScheduleEvent> events = {
      ev("doneTimed", "2026-03-02", "08:00", true, false), ev("timedLate", "2026-03-02", "15:00", false, false),
      ev("openAllDay", "2026-03-02", "", false, true),     ev("timedEarly", "2026-03-02", "09:00", false, false),
      ev("tie", "2026-03-02", "09:00", false, false),      ev("bad", "not a date", "10:00", false, false),
      ev("earlier", "2026-03-01", "23:00", true, false)};
  auto idsOf = [](const std::vector<ScheduleEvent>& list) {
    QStringList ids;
    for (const auto& e : list) ids << e.id;
    return ids;
  };
  const QStringList expected{"bad", "earlier", "openAllDay", "timedEarly", "tie", "timedLate", "doneTimed"};
  // Copied into order: the list itself stays as it was.
  EXPECT_EQ(idsOf(sortScheduleEvents(events)), expected);
  EXPECT_EQ(idsOf(events).front(), "doneTimed");
  // Moved into order: the same order, every field carried over.
  std::vector<ScheduleEvent> moved = events;
  const std::vector<ScheduleEvent> sorted = sortScheduleEvents(std::move(moved));
  EXPECT_EQ(idsOf(sorted), expected);
  EXPECT_EQ(sorted.back().time, "08:00");
  EXPECT_TRUE(sorted.back().done);
  EXPECT_TRUE(sorted[2].allDay);
}

// An event put into an ordered list lands where sorting the whole list
// with the event at that position puts it, for every position and among
// ties of every part of the key; the check tells an ordered list from one
// that is not, also where only a time or the done flag is out of place.
TEST(ScheduleSort, InsertingAndCheckingAgreeWithASort) {
  auto ev = [](const QString& id, const char* date, const char* time, bool done, bool allDay) {
    ScheduleEvent e;
    e.id = id;
    e.date = QString::fromUtf8(date);
    e.time = QString::fromUtf8(time);
    e.done = done;
    e.allDay = allDay;
    return e;
  };
  auto idsOf = [](const std::vector<ScheduleEvent>& list) {
    QStringList ids;
    for (const auto& e : list) ids << e.id;
    return ids;
  };
  auto inOrder = [](const std::vector<ScheduleEvent>& list) {
    ScheduleEventOrderCheck check;
    for (const auto& e : list) check.add(e);
    return check.inOrder();
  };
  struct Shape {
    const char* date;
    const char* time;
    bool done;
    bool allDay;
  };
  const std::vector<Shape> shapes = {
      {"not a date", "10:00", false, false}, {"2026-03-01", "", false, true},     {"2026-03-01", "09:00", false, false},
      {"2026-03-01", "09:00", false, false}, {"2026-03-01", "9:00", false, false}, {"2026-03-01", "x", false, false},
      {"2026-03-01", "08:00", true, false},  {"2026-03-02", "", true, true},      {"2026-03-02", "07:30", false, false},
      {"2026-3-2", "07:30", false, false},   {"2026-03-10", "00:00", false, false}};
  std::vector<ScheduleEvent> pool;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const Shape& s = shapes[i];
    pool.push_back(ev(QStringLiteral("p%1").arg(i), s.date, s.time, s.done, s.allDay));
  }
  const std::vector<ScheduleEvent> sorted = sortScheduleEvents(pool);
  EXPECT_TRUE(inOrder(sorted));
  EXPECT_TRUE(inOrder({}));
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const Shape& s = shapes[i];
    const ScheduleEvent added = ev(QStringLiteral("new%1").arg(i), s.date, s.time, s.done, s.allDay);
    for (std::size_t position = 0; position <= sorted.size(); ++position) {
      std::vector<ScheduleEvent> expected = sorted;
      expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(position), added);
      expected = sortScheduleEvents(std::move(expected));
      std::vector<ScheduleEvent> inserted = sorted;
      insertInScheduleOrder(inserted, added, position);
      EXPECT_EQ(idsOf(inserted), idsOf(expected)) << i << " at " << position;
    }
  }
  // Every neighbour swap that changes the order is told; one between equal
  // keys is no fault.
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    std::vector<ScheduleEvent> swapped = sorted;
    std::swap(swapped[i], swapped[i + 1]);
    const bool equalKeys = ScheduleEventSortKeys().of(sorted[i]) == ScheduleEventSortKeys().of(sorted[i + 1]);
    EXPECT_EQ(inOrder(swapped), equalKeys) << i;
  }
}

}  // namespace
