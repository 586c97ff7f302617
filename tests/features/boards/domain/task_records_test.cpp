/*
 * Checks how task, board and workspace records are written to JSON, read back and normalised, and
 * how task fields are derived from one another. The reader throws on missing or wrongly typed
 * values, but repairs values that have the right type and an unusable content. Priority is the
 * fallback source for colour, importance and urgency, while the due date can raise urgency. Tests
 * that depend on today install a manual clock first.
 */
#include "features/boards/domain/task_records.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"

namespace {

// Has a value in each field the writer emits, including a line break and non-ASCII text, so a
// field lost on the way shows up in the round trip.
TaskItem sampleTask() {
  TaskItem t;
  t.id = QStringLiteral("task-proto");
  t.title = QStringLiteral("完成桌面端 HTML 原型");
  t.description = QStringLiteral("两行\n描述");
  t.status = QStringLiteral("doing");
  t.priority = QStringLiteral("high");
  t.importance = QStringLiteral("high");
  t.urgency = QStringLiteral("low");
  t.quadrantOrder = 2;
  t.completed = false;
  t.createdAt = QStringLiteral("2026-03-21 10:58");
  t.due = QStringLiteral("2026-03-23");
  t.assignee = QStringLiteral("QEV");
  t.tags = {QStringLiteral("原型"), QStringLiteral("HTML")};
  t.colorHex = QStringLiteral("#E78B7D");
  return t;
}

// Holds just enough for the reader to accept it. Tests change one key at a time, so a failure or a
// derived value can be traced to that key.
Json minimalTask() {
  return Json{{"id", "task-x"}, {"title", "t"}, {"description", ""}, {"status", "planned"}};
}

TEST(TaskRecordsJson, WriterReaderRoundTrip) {
  TaskWorkspace w;
  w.id = QStringLiteral("workspace-default");
  w.name = QStringLiteral("默认");
  w.description = QStringLiteral("说明");
  TaskBoard b1{QStringLiteral("b1"), QStringLiteral("MVP"), QStringLiteral("focus"), QStringLiteral("team"),
               {sampleTask()}};
  TaskItem done = sampleTask();
  done.id = QStringLiteral("task-2");
  // The status is still "doing", so this also shows that a stored completed flag survives a status
  // that disagrees with it.
  done.completed = true;
  done.quadrantOrder = std::nullopt;
  TaskBoard b2{QStringLiteral("b2"), QStringLiteral("二"), QString(), QString(), {done}};
  w.boards = {b1, b2};
  // Both boards are listed because the reader adds a lane for a board it doesn't find here, and
  // the JSON would then differ.
  w.boardColumns = {{QStringLiteral("b2"), QStringLiteral("b1")}};
  const Json json = w.toJson();
  EXPECT_EQ(TaskWorkspace::fromJson(json).toJson(), json);

  std::vector<std::string> keys;
  for (const auto& item : json["boards"][0]["tasks"][0].items()) keys.push_back(item.key());
  // The order isn't alphabetical, so it also requires Json to keep keys in the order they were
  // inserted.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "description", "status", "priority", "importance",
                                            "urgency", "quadrantOrder", "completed", "createdAt", "due", "assignee",
                                            "tags", "colorHex"}));
  EXPECT_TRUE(json["boards"][1]["tasks"][0]["quadrantOrder"].is_null());
}

TEST(TaskRecordsJson, StrictReaderFailures) {
  // A null value in this table means that the key is removed, not that null is stored. The other
  // rows store a value of the wrong type, and for tags a single wrong element is enough.
  const std::pair<const char*, Json> cases[] = {
      {"id", Json()},         {"title", 3},          {"status", Json()},  {"description", false},
      {"priority", 1},        {"due", 20260301},     {"completed", "yes"}, {"tags", Json::array({"a", 2})},
      {"colorHex", 0xffffff}, {"importance", true},  {"assignee", 1}};
  for (const auto& [key, value] : cases) {
    Json map = minimalTask();
    if (value.is_null()) {
      map.erase(key);
    } else {
      map[key] = value;
    }
    EXPECT_THROW(TaskItem::fromJson(map), JsonTypeError) << key;
  }
  EXPECT_THROW(TaskBoard::fromJson(Json{{"id", "b"}, {"name", "n"}, {"focus", ""}, {"team", ""}}), JsonTypeError);
  EXPECT_THROW(TaskBoard::fromJson(Json{{"id", "b"}, {"name", "n"}, {"focus", ""}, {"team", ""},
                                        {"tasks", Json::array({1})}}),
               JsonTypeError);
  EXPECT_THROW(TaskWorkspace::fromJson(Json{{"id", "w"}, {"name", "n"}, {"boards", Json::array()}}), JsonTypeError);
  EXPECT_THROW(TaskWorkspace::fromJson(Json{{"id", "w"}, {"name", "n"}, {"description", ""},
                                            {"boards", Json::array()}, {"boardColumns", Json::array({"b1"})}}),
               JsonTypeError);
}

TEST(TaskRecordsJson, ReaderNormalisesValues) {
  Json high = minimalTask();
  // Priority is matched with its case, so "HIGH" becomes medium. The other fields are derived
  // after that: medium gives high importance, low urgency and its own colour, whereas a real high
  // would have made the urgency high.
  high["priority"] = "HIGH";
  const TaskItem t = TaskItem::fromJson(high);
  EXPECT_EQ(t.priority, QStringLiteral("medium"));
  EXPECT_EQ(t.importance, QStringLiteral("high"));
  EXPECT_EQ(t.urgency, QStringLiteral("low"));
  EXPECT_EQ(t.colorHex, QStringLiteral("#6F95E8"));
  EXPECT_EQ(t.completed, std::optional<bool>(false));

  Json done = minimalTask();
  done["status"] = "done";
  EXPECT_EQ(TaskItem::fromJson(done).completed, std::optional<bool>(true));

  Json quadrant = minimalTask();
  // Numbers are rounded before the sign is checked, so 2.5 gives 3 and -0.4 gives 0, but -1 gives
  // no number. Strings must hold a whole number: "3" is read and "2.5" is not.
  const std::pair<Json, std::optional<std::int64_t>> orders[] = {
      {3, 3}, {-1, std::nullopt}, {2.5, 3}, {-0.4, 0}, {"3", 3}, {"2.5", std::nullopt}, {"-1", std::nullopt},
      {"", std::nullopt}, {Json(), std::nullopt}, {true, std::nullopt}};
  for (const auto& [value, expected] : orders) {
    quadrant["quadrantOrder"] = value;
    EXPECT_EQ(TaskItem::fromJson(quadrant).quadrantOrder, expected) << value.dump();
  }
}

TEST(TaskRecordsJson, BoardColumnsNormalisedAgainstBoards) {
  Json map{{"id", "w"}, {"name", "n"}, {"description", ""}, {"boards", Json::array()}};
  for (const char* id : {"b1", "b2", "b3"}) {
    map["boards"].push_back(Json{{"id", id}, {"name", id}, {"focus", ""}, {"team", ""}, {"tasks", Json::array()}});
  }
  // The unknown zz and the empty lane go, and the unlisted b3 gets a lane at the end. Without the
  // key each board has its own lane, in board order.
  map["boardColumns"] = Json::array({Json::array({"b2", "zz"}), Json::array(), Json::array({"b1"})});
  const TaskWorkspace w = TaskWorkspace::fromJson(map);
  EXPECT_EQ(w.boardColumns, (std::vector<QStringList>{{"b2"}, {"b1"}, {"b3"}}));
  map.erase("boardColumns");
  EXPECT_EQ(TaskWorkspace::fromJson(map).boardColumns, (std::vector<QStringList>{{"b1"}, {"b2"}, {"b3"}}));
}

TEST(TaskRules, ColorImportanceUrgency) {
  EXPECT_EQ(normalizeTaskColorHex(QString(), QStringLiteral("high")), QStringLiteral("#E78B7D"));
  EXPECT_EQ(normalizeTaskColorHex(QStringLiteral("  #a1b2c3 "), QStringLiteral("low")), QStringLiteral("#A1B2C3"));
  // Of eight digits the first two are dropped. Shorter forms and non-hex digits fall back to the
  // colour of the given priority.
  EXPECT_EQ(normalizeTaskColorHex(QStringLiteral("80A1B2C3"), QStringLiteral("low")), QStringLiteral("#A1B2C3"));
  EXPECT_EQ(normalizeTaskColorHex(QStringLiteral("#ABC"), QStringLiteral("medium")), QStringLiteral("#6F95E8"));
  EXPECT_EQ(normalizeTaskColorHex(QStringLiteral("GGGGGG"), QStringLiteral("low")), QStringLiteral("#68BFA1"));
  EXPECT_EQ(normalizeTaskImportance(QString(), QStringLiteral("medium")), QStringLiteral("high"));
  EXPECT_EQ(normalizeTaskImportance(QString(), QStringLiteral("low")), QStringLiteral("low"));
  EXPECT_EQ(normalizeTaskImportance(QStringLiteral(" High "), QStringLiteral("low")), QStringLiteral("high"));
  EXPECT_EQ(normalizeTaskUrgency(QString(), QStringLiteral("medium")), QStringLiteral("low"));
  EXPECT_EQ(normalizeTaskUrgency(QString(), QStringLiteral("high")), QStringLiteral("high"));
  EXPECT_EQ(normalizeTaskUrgency(QStringLiteral("LOW"), QStringLiteral("high")), QStringLiteral("low"));
  TaskItem medium;
  // Emptying both fields forces them to be derived from the untouched priority, which gives high
  // importance and low urgency.
  medium.importance.clear();
  medium.urgency.clear();
  EXPECT_EQ(taskQuadrantId(medium), QStringLiteral("importantNotUrgent"));
}

TEST(TaskRules, DueDatesAgainstToday) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(15, 0))));
  EXPECT_EQ(todayTaskDate(), QStringLiteral("2026-03-10"));
  // From the 10th, the 13th is the last day that raises urgency, and past dates raise it too.
  // "2026-3-1" is also past but stays low, because dates without padding aren't parsed.
  const std::pair<const char*, const char*> cases[] = {{"2026-03-10", "high"}, {"2026-03-13", "high"},
                                                      {"2026-03-14", "low"},  {"2026-03-09", "high"},
                                                      {"", "low"},            {"2026-3-1", "low"}};
  for (const auto& [due, expected] : cases) {
    EXPECT_EQ(promoteTaskUrgencyByDue(QStringLiteral("low"), QString::fromUtf8(due)), QString::fromUtf8(expected))
        << due;
  }
  EXPECT_FALSE(parseTaskDueDate(QStringLiteral("2025-2-3")).has_value());
  EXPECT_EQ(parseTaskDueDate(QStringLiteral(" 2025-03-01 ")), QDate(2025, 3, 1));
  // Days and months out of range roll over. February 2025 has 28 days, so day 30 becomes March 2;
  // month 13 is January 2026, and its day 0 is the last day of 2025.
  EXPECT_EQ(parseTaskDueDate(QStringLiteral("2025-02-30")), QDate(2025, 3, 2));
  EXPECT_EQ(parseTaskDueDate(QStringLiteral("2025-13-00")), QDate(2025, 12, 31));
}

TEST(TaskRules, CreatedAtResolution) {
  // "abc" is no number, so the due date at midnight is the next source. With neither, the result
  // is empty.
  EXPECT_EQ(resolveTaskCreatedAt(Json{{"id", "task-abc"}, {"due", "2025-01-02"}}), QStringLiteral("2025-01-02 00:00"));
  EXPECT_EQ(resolveTaskCreatedAt(Json{{"id", "board-1"}}), QString());
  // The id carries microseconds since the epoch. Building them from local time keeps the expected
  // text independent of the machine's zone.
  const qint64 micros = QDateTime(QDate(2026, 3, 1), QTime(9, 5)).toMSecsSinceEpoch() * 1000;
  EXPECT_EQ(resolveTaskCreatedAt(Json{{"id", "task-" + std::to_string(micros)}}), QStringLiteral("2026-03-01 09:05"));
  // A stored creation time is trimmed and wins over the id.
  EXPECT_EQ(resolveTaskCreatedAt(Json{{"id", "task-1"}, {"createdAt", " 2026-01-01 08:00 "}}),
            QStringLiteral("2026-01-01 08:00"));
  // Twenty digits don't fit in 64 bits, so the id yields no time.
  EXPECT_FALSE(inferTaskCreatedAtFromId(QStringLiteral("task-99999999999999999999")).has_value());
}

TEST(TaskRules, SortAndCopy) {
  auto task = [](const char* id, const char* priority, bool done) {
    TaskItem t;
    t.id = QString::fromUtf8(id);
    t.priority = QString::fromUtf8(priority);
    t.completed = done;
    return t;
  };
  // Completion is compared before priority, which puts the finished high task behind the open low
  // one.
  const auto sorted = sortTaskItems({task("low", "low", false), task("doneHigh", "high", true),
                                     task("high", "high", false), task("medium", "medium", false)});
  QStringList ids;
  for (const auto& t : sorted) ids << t.id;
  EXPECT_EQ(ids, (QStringList{"high", "medium", "low", "doneHigh"}));
  EXPECT_TRUE(sortTaskItems({}).empty());

  const TaskItem t = sampleTask();
  // Fields left out are copied and not derived again: the result has low priority but keeps the
  // high importance and the old colour.
  const TaskItem lowered = t.copyWith({.priority = QStringLiteral("low")});
  EXPECT_EQ(lowered.priority, QStringLiteral("low"));
  EXPECT_EQ(lowered.importance, t.importance);
  EXPECT_EQ(lowered.urgency, t.urgency);
  EXPECT_EQ(lowered.colorHex, t.colorHex);
  // An empty colour is different from one left out: it asks for the default of the new priority.
  const TaskItem recoloured = t.copyWith({.priority = QStringLiteral("low"), .colorHex = QString()});
  EXPECT_EQ(recoloured.colorHex, QStringLiteral("#68BFA1"));
  EXPECT_EQ(recoloured.id, t.id);
  EXPECT_EQ(recoloured.tags, t.tags);
}

}  // namespace
