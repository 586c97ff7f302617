#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include <functional>
#include <memory>

#include "core/storage/storage_fs.h"

#include "workspace/workspace_seed.h"
#include "features/schedule/infrastructure/schedule_module_storage.h"
#include "support/schedule_test_support.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

ScheduleEvent event(const QString& id, const QString& date, const QString& time = QStringLiteral("09:00")) {
  ScheduleEvent e;
  e.id = id;
  e.title = QStringLiteral("title ") + id;
  e.date = date;
  e.time = time;
  e.endDate = date;
  e.endTime = time;
  return e;
}

QStringList ids(const std::vector<ScheduleEvent>& events) {
  QStringList out;
  for (const auto& e : events) out << e.id;
  return out;
}

// Names of the copies kept beside `file`.
QStringList keptCopies(const QString& file) {
  QStringList out;
  const QString name = QFileInfo(file).fileName();
  for (const auto& entry : entries(QFileInfo(file).absolutePath())) {
    if (entry.startsWith(name + ".unreadable-")) out << entry;
  }
  return out;
}

class ScheduleStorageTest : public ::testing::Test {
 protected:
  QString events() const { return ScheduleModuleStorage::eventsFile(dir.path()); }
  QString categories() const { return ScheduleModuleStorage::categoriesFile(dir.path()); }
  TempDir dir;
  std::vector<ScheduleEvent> fallback{event("b", "2026-03-02"), event("a", "2026-03-01")};
};

}  // namespace

TEST_F(ScheduleStorageTest, NewRootGetsTheSeedFilesInTheirExactForm) {
  const WorkspaceState seed = WorkspaceSeed::build();
  const QStringList seedCategories(seed.scheduleCategories->begin(), seed.scheduleCategories->end());
  const auto read = ScheduleModuleStorage::read(dir.path(), *seed.events);
  const auto cats = ScheduleModuleStorage::readCategories(dir.path(), seedCategories);

  EXPECT_EQ(readText(categories()), "[\n  \"待办::#2D68C4\",\n  \"重要::#C48A2D\",\n  \"紧急::#C63B3B\"\n]");
  EXPECT_EQ(cats, QStringList({"待办::#2D68C4", "重要::#C48A2D", "紧急::#C63B3B"}));
  EXPECT_EQ(ids(read), ids(sortScheduleEvents(*seed.events)));
  const Json stored = Json::parse(readText(events()).toStdString());
  ASSERT_EQ(stored.size(), seed.events->size());
  std::vector<std::string> keys;
  for (auto it = stored[0].begin(); it != stored[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "seriesId", "linkedTaskId", "reminderAt", "reminderNotifiedAt",
                                            "date", "time", "endDate", "endTime", "repeat", "repeatUntil",
                                            "generated", "cancelled", "recurrenceException", "title", "type",
                                            "owner", "done", "autoCompleteWhenPastEnd", "description", "allDay",
                                            "createdAt", "updatedAt"}));
  EXPECT_EQ(readText(events()), ScheduleModuleStorage::eventsText(*seed.events));
  EXPECT_FALSE(readText(events()).endsWith('\n'));
}

TEST_F(ScheduleStorageTest, EventFilesReadByTheirRules) {
  struct Case {
    const char* name;
    QByteArray content;
    QStringList expected;
    bool keptAside;
  };
  const QByteArray valid = R"({"id": "v", "title": "ok", "date": "2026-01-01"})";
  const std::vector<Case> cases = {
      {"empty list", "[]", {}, false},
      {"blank", " \n ", {}, false},
      {"object", "{}", {"a", "b"}, true},
      {"not json", "[{", {"a", "b"}, true},
      {"not utf-8", "[\"\xFF\"]", {"a", "b"}, true},
      // One event that does not read costs that event only.
      {"one event without title", "[" + valid + R"(, {"id": "x"}])", {"v"}, true},
      {"one flag of the wrong type", "[" + valid + R"(, {"id": "x", "title": "t", "done": "yes"}])", {"v"}, true},
      {"every event of the wrong type", R"([{"id": "x", "title": 5}])", {}, true},
      {"mixed elements", "[5, \"text\", " + valid + "]", {"v"}, true},
  };
  for (const auto& c : cases) {
    TempDir root;
    const QString file = ScheduleModuleStorage::eventsFile(root.path());
    writeBytes(file, c.content);
    EXPECT_EQ(ids(ScheduleModuleStorage::read(root.path(), fallback)), c.expected) << c.name;
    EXPECT_EQ(readBytes(file), c.content) << c.name << ": the reader never rewrites a present file";
    EXPECT_EQ(keptCopies(file).size(), c.keptAside ? 1 : 0) << c.name;
  }
}

// A file of many events is read in runs side by side: it gives what the
// whole read gives, in order, with the same rules for elements that are no
// event (left out, file kept) and for text that is not JSON (the fallback,
// file kept).
TEST_F(ScheduleStorageTest, ALargeFileReadsAsTheWholeReadGivesIt) {
  std::vector<ScheduleEvent> many;
  for (int i = 0; i < 1500; ++i) {
    // Dates out of order, titles with brackets, commas and quotes.
    ScheduleEvent e = event(QStringLiteral("e%1").arg(i), QStringLiteral("2026-%1-%2")
                                                              .arg(1 + (i * 7) % 12, 2, 10, QLatin1Char('0'))
                                                              .arg(1 + (i * 13) % 28, 2, 10, QLatin1Char('0')));
    e.title = QStringLiteral("[%1], {\"引号\"} ]").arg(i);
    // Every part of the order's key varies: done, all-day, the time.
    e.done = i % 5 == 0;
    e.allDay = i % 7 == 0;
    e.time =
        QStringLiteral("%1:%2").arg(8 + i % 9, 2, 10, QLatin1Char('0')).arg((i * 11) % 60, 2, 10, QLatin1Char('0'));
    e.endTime = e.time;
    many.push_back(e);
  }
  const QByteArray text = ScheduleModuleStorage::eventsText(many).toUtf8();
  // The same events in the order they were made, as another program may
  // have written them: the read sorts them (ties keep the file's order).
  Json unsortedList = Json::array();
  for (const ScheduleEvent& e : many) unsortedList.push_back(e.toJson());
  const QByteArray unsorted = prettyJson(unsortedList).toUtf8();
  const std::vector<ScheduleEvent> sorted = sortScheduleEvents(many);
  const qsizetype middle = text.indexOf("\n  {", text.size() / 2);
  ASSERT_GT(middle, 0);
  struct Case {
    const char* name;
    QByteArray content;
    QStringList expected;
    bool keptAside;
  };
  QStringList withoutNone = ids(sorted);
  const std::vector<Case> cases = {
      {"as written", text, withoutNone, false},
      {"out of order", unsorted, withoutNone, false},
      {"one element that is no event", text.left(middle) + "\n  5," + text.mid(middle), withoutNone, true},
      {"one element that is not JSON", text.left(middle) + "\n  tru," + text.mid(middle), {"a", "b"}, true},
      {"not closed", text.left(text.size() - 1), {"a", "b"}, true},
  };
  for (const auto& c : cases) {
    TempDir root;
    const QString file = ScheduleModuleStorage::eventsFile(root.path());
    writeBytes(file, c.content);
    const auto read = ScheduleModuleStorage::read(root.path(), fallback);
    EXPECT_EQ(ids(read), c.expected) << c.name;
    EXPECT_EQ(keptCopies(file).size(), c.keptAside ? 1 : 0) << c.name;
    if (c.expected.size() == int(sorted.size())) {
      for (std::size_t i = 0; i < sorted.size(); ++i) {
        ASSERT_EQ(read[i].title, sorted[i].title) << c.name;
        ASSERT_EQ(read[i].date, sorted[i].date) << c.name;
      }
    }
  }
}

// A large file whose elements are partly not as the program writes them
// (a number, a nested value, a \u escape, a wrongly typed field, a key
// given twice, nulls) reads exactly as the whole document's events read.
TEST_F(ScheduleStorageTest, ALargeFileOfMixedElementsReadsAsItsDocument) {
  Json list = Json::array();
  for (int i = 0; i < 1200; ++i) {
    ScheduleEvent e = event(QStringLiteral("e%1").arg(i), QStringLiteral("2026-%1-%2")
                                                              .arg(1 + (i * 5) % 12, 2, 10, QLatin1Char('0'))
                                                              .arg(1 + (i * 11) % 28, 2, 10, QLatin1Char('0')));
    e.title = QStringLiteral("{%1} \"标题\"").arg(i);
    e.done = i % 3 == 0;
    Json item = e.toJson();
    switch (i % 50) {
      case 1:
        item["order"] = i;
        break;
      case 2:
        item["tags"] = Json::array({"a", Json::object({{"b", nullptr}})});
        break;
      case 3:
        item["done"] = "yes";  // left out
        break;
      case 4:
        item["owner"] = nullptr;
        item["repeat"] = nullptr;
        break;
      case 5:
        item["title"] = "\\u005b" + std::to_string(i) + "]";  // the escape itself, written below
        break;
      default:
        break;
    }
    list.push_back(item);
  }
  QByteArray text = prettyJson(list).toUtf8();
  // A JSON escape in a text, and a key given twice (the later value holds).
  text.replace(R"("\\u005b)", R"("\u005b)");
  text.replace(R"("id": "e7",)", R"("id": "wrong", "id": "e7",)");
  ASSERT_TRUE(text.contains(R"("\u005b5])"));

  std::vector<ScheduleEvent> expected;
  for (const Json& item : Json::parse(text.constData())) {
    try {
      expected.push_back(ScheduleEvent::fromJson(item));
    } catch (const JsonTypeError&) {
    }
  }
  expected = sortScheduleEvents(std::move(expected));
  ASSERT_EQ(expected.size(), 1200u - 24u);

  writeBytes(events(), text);
  const auto read = ScheduleModuleStorage::read(dir.path(), fallback);
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], expected[i]) << i;
  EXPECT_TRUE(ids(read).contains(QStringLiteral("e7")));
  EXPECT_FALSE(ids(read).contains(QStringLiteral("wrong")));
  // The elements left out are kept with the file.
  EXPECT_EQ(keptCopies(events()).size(), 1);
}

TEST_F(ScheduleStorageTest, UnreadableEventsSurviveTheNextPersist) {
  const QByteArray original = R"([{"id": "mine", "date": "2026-01-01"}])";
  writeBytes(events(), original);
  const auto loaded = ScheduleModuleStorage::read(dir.path(), fallback);
  EXPECT_EQ(ids(loaded), QStringList());  // never the fallback's samples
  ScheduleModuleStorage::write(dir.path(), loaded);
  const QStringList copies = keptCopies(events());
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readBytes(dir.file("schedule/" + copies[0])), original);

  // A second failed load keeps a second copy; the first is not overwritten.
  writeBytes(events(), "{}");
  ScheduleModuleStorage::read(dir.path(), fallback);
  EXPECT_EQ(keptCopies(events()).size(), 2);
  EXPECT_EQ(readBytes(dir.file("schedule/" + copies[0])), original);
}

TEST_F(ScheduleStorageTest, CategoryFilesReadByTheirRules) {
  struct Case {
    const char* name;
    QByteArray content;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {"duplicates and blanks", R"(["Work::#112233", "work::#445566", ""])", {"Work::#112233"}},
      {"a number", "[5]", {"5::#2D68C4"}},
      {"blank file", "", {}},
      {"not a list", R"({"a": 1})", {"待办::#2D68C4"}},
  };
  for (const auto& c : cases) {
    TempDir root;
    writeBytes(ScheduleModuleStorage::categoriesFile(root.path()), c.content);
    EXPECT_EQ(ScheduleModuleStorage::readCategories(root.path(), {"待办::#2D68C4"}), c.expected) << c.name;
  }
}

TEST_F(ScheduleStorageTest, WritesSortedAndIdenticalTextForTheSameState) {
  ScheduleModuleStorage::write(dir.path(), {event("late", "2026-05-01"), event("early", "2026-01-01")});
  const QString first = readText(events());
  const Json stored = Json::parse(first.toStdString());
  EXPECT_EQ(stored[0]["id"], "early");
  ScheduleModuleStorage::write(dir.path(), {event("early", "2026-01-01"), event("late", "2026-05-01")});
  EXPECT_EQ(readText(events()), first);
  ScheduleModuleStorage::write(dir.path(), {});
  EXPECT_EQ(readText(events()), "[]");
  ScheduleModuleStorage::writeCategories(dir.path(), {" A ::#aabbcc", "a::#000000"});
  EXPECT_EQ(readText(categories()), "[\n  \"A::#AABBCC\"\n]");
}

// The reader converts dates through a zone cache of its own; what it reads
// (end dates normalised against their start, the order of the list) is what
// the plain local-time conversion gives, on both sides of clock changes and
// on the days a change skips or repeats part of.
TEST_F(ScheduleStorageTest, DatesAroundClockChangesReadAsThePlainConversionGivesThem) {
  struct ZoneDates {
    const char* zone;
    QStringList dates;
  };
  const std::vector<ZoneDates> zones = {
      {"Europe/Berlin", {"2026-03-28", "2026-03-29", "2026-03-29T02:30:00", "2026-03-30", "2026-10-25T02:30:00",
                         "2026-10-25", "2026-10-26"}},
      {"America/Santiago", {"2025-04-05", "2025-04-05T23:30:00", "2025-04-06", "2025-09-06", "2025-09-07",
                            "2025-09-07T00:30:00", "2025-09-08"}},
      {"Australia/Lord_Howe", {"2026-04-04", "2026-04-05", "2026-04-05T01:45:00", "2026-10-04",
                               "2026-10-04T02:15:00", "2026-10-05"}},
      {"UTC", {"2026-03-28", "2026-03-29", "2026-03-29T02:30:00", "2026-03-30"}},
  };
  for (const ZoneDates& z : zones) {
    SCOPED_TRACE(z.zone);
    schedule_test::ScopedTimeZone zone(z.zone);
    // Every date as a start, each with every date as its end, timed and
    // all-day, written in reverse so the read has to sort.
    Json stored = Json::array();
    int n = 0;
    for (const QString& date : z.dates) {
      for (const QString& end : z.dates) {
        for (const bool allDay : {false, true}) {
          Json e = Json::object();
          e["id"] = "e" + std::to_string(n++);
          e["title"] = "t";
          e["date"] = toStd(date);
          e["endDate"] = toStd(end);
          e["time"] = "10:00";
          e["allDay"] = allDay;
          e["createdAt"] = "2026-01-01 09:00";
          stored.insert(stored.begin(), e);
        }
      }
    }
    TempDir root;
    writeBytes(ScheduleModuleStorage::eventsFile(root.path()), QByteArray::fromStdString(stored.dump(2)));
    std::vector<ScheduleEvent> plain;
    for (const Json& item : stored) plain.push_back(ScheduleEvent::fromJson(item));
    plain = sortScheduleEvents(plain);
    const auto read = ScheduleModuleStorage::read(root.path(), fallback);
    ASSERT_EQ(read.size(), plain.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i], plain[i]) << read[i].id.toStdString() << " at " << i << ": " << read[i].date.toStdString()
                                   << " to " << read[i].endDate.toStdString();
    }
  }
}

// A persist that would write the same text again writes nothing; a file
// changed on disk by someone else is written over as before, and a failed
// write is written by the next one.
TEST_F(ScheduleStorageTest, UnchangedFilesAreNotRewrittenButChangedOrFailedOnesAre) {
  const std::vector<ScheduleEvent> list = {event("a", "2026-01-01")};
  const auto loaded = ScheduleModuleStorage::read(dir.path(), list);
  ScheduleModuleStorage::readCategories(dir.path(), {"待办::#2D68C4"});
  const qint64 eventsTime = mtimeNs(events());
  const qint64 categoriesTime = mtimeNs(categories());
  ::usleep(20000);
  ScheduleModuleStorage::write(dir.path(), loaded);
  ScheduleModuleStorage::writeCategories(dir.path(), {"待办::#2D68C4"});
  EXPECT_EQ(mtimeNs(events()), eventsTime);
  EXPECT_EQ(mtimeNs(categories()), categoriesTime);

  // Edited by hand right after a write (same size, same instant).
  const QString text = readText(events());
  writeText(events(), QString(text).replace(QStringLiteral("title a"), QStringLiteral("title b")));
  ScheduleModuleStorage::write(dir.path(), loaded);
  EXPECT_EQ(readText(events()), text);

  struct HookGuard {
    ~HookGuard() { StorageFs::setBeforeWriteHook(nullptr); }
  } guard;
  StorageFs::setBeforeWriteHook([](const QString& target) {
    throw FileSystemError(QStringLiteral("disk full"), target, ENOSPC);
  });
  const std::vector<ScheduleEvent> changed = {event("a", "2026-01-01"), event("b", "2026-02-01")};
  EXPECT_THROW(ScheduleModuleStorage::write(dir.path(), changed), FileSystemError);
  StorageFs::setBeforeWriteHook(nullptr);
  ScheduleModuleStorage::write(dir.path(), changed);
  EXPECT_EQ(readText(events()), ScheduleModuleStorage::eventsText(changed));
}

// A persist hands the state's own (never changed) event list: when it is
// the list last written and the file is as that write left it, not even
// the text is built. Whatever happened to the file or the list meanwhile
// must end as a full write ends: the file holds the list's text.
TEST_F(ScheduleStorageTest, TheSameListIsNotWrittenAgainUnlessTheFileChanged) {
  using Events = std::shared_ptr<const std::vector<ScheduleEvent>>;
  const Events list = std::make_shared<const std::vector<ScheduleEvent>>(
      std::vector<ScheduleEvent>{event("a", "2026-01-01"), event("b", "2026-02-01")});
  struct HookGuard {
    ~HookGuard() { StorageFs::setBeforeWriteHook(nullptr); }
  } guard;
  struct Case {
    const char* name;
    std::function<void(const QString& root, const QString& file)> meanwhile;
    bool rewritten;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const QString&, const QString&) {}, false},
      {"edited by hand at once, same size",
       [](const QString&, const QString& file) {
         writeText(file, readText(file).replace(QStringLiteral("title a"), QStringLiteral("title c")));
       },
       true},
      {"deleted", [](const QString&, const QString& file) { QFile::remove(file); }, true},
      {"another list written", [](const QString& root, const QString&) {
         ScheduleModuleStorage::write(root, {event("z", "2026-03-01")});
       },
       true},
      {"a failed write of another list", [](const QString& root, const QString&) {
         StorageFs::setBeforeWriteHook([](const QString& target) {
           throw FileSystemError(QStringLiteral("disk full"), target, ENOSPC);
         });
         EXPECT_THROW(ScheduleModuleStorage::writeShared(
                          root, std::make_shared<const std::vector<ScheduleEvent>>(
                                    std::vector<ScheduleEvent>{event("y", "2026-04-01")})),
                      FileSystemError);
         StorageFs::setBeforeWriteHook(nullptr);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const QString file = ScheduleModuleStorage::eventsFile(root.path());
    ScheduleModuleStorage::writeShared(root.path(), list);
    ASSERT_EQ(readText(file), ScheduleModuleStorage::eventsText(*list));
    ::usleep(20000);
    c.meanwhile(root.path(), file);
    const bool present = QFileInfo::exists(file);
    const qint64 before = present ? mtimeNs(file) : 0;
    ScheduleModuleStorage::writeShared(root.path(), list);
    EXPECT_EQ(readText(file), ScheduleModuleStorage::eventsText(*list));
    EXPECT_EQ(!present || mtimeNs(file) != before, c.rewritten);
  }

  // A write of this very list that failed is written by the next one.
  TempDir root;
  const QString file = ScheduleModuleStorage::eventsFile(root.path());
  ScheduleModuleStorage::write(root.path(), {event("old", "2025-01-01")});
  StorageFs::setBeforeWriteHook([](const QString& target) {
    throw FileSystemError(QStringLiteral("disk full"), target, ENOSPC);
  });
  EXPECT_THROW(ScheduleModuleStorage::writeShared(root.path(), list), FileSystemError);
  StorageFs::setBeforeWriteHook(nullptr);
  ScheduleModuleStorage::writeShared(root.path(), list);
  EXPECT_EQ(readText(file), ScheduleModuleStorage::eventsText(*list));
}

// After a load the list read counts as the one the file was written from
// when the file holds exactly its text, so the first persist builds no
// text; a file in another form, or changed since the read, does not.
TEST_F(ScheduleStorageTest, AListReadBackCountsAsWrittenOnlyWhenTheFileHoldsItsText) {
  struct Case {
    const char* name;
    std::function<void(const QString& file, const std::vector<ScheduleEvent>& events)> store;
    std::function<void(const QString& file)> afterRead;
    bool primed;
  };
  // The events as a read gives them (normalised), so that their text is the
  // one the program writes.
  std::vector<ScheduleEvent> events;
  {
    TempDir scratch;
    ScheduleModuleStorage::write(scratch.path(), {event("a", "2026-01-01"), event("b", "2026-02-01")});
    events = ScheduleModuleStorage::read(scratch.path(), fallback);
  }
  auto asWritten = [](const QString& file, const std::vector<ScheduleEvent>& list) {
    writeText(file, ScheduleModuleStorage::eventsText(list));
  };
  const std::vector<Case> cases = {
      {"as the program writes it", asWritten, [](const QString&) {}, true},
      {"the same events in one line",
       [](const QString& file, const std::vector<ScheduleEvent>& list) {
         writeText(file, QString::fromStdString(Json::parse(ScheduleModuleStorage::eventsText(list).toStdString()).dump()));
       },
       [](const QString&) {}, false},
      {"changed after the read", asWritten,
       [](const QString& file) {
         ::usleep(20000);
         writeText(file, readText(file).replace(QStringLiteral("title a"), QStringLiteral("title c")));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const QString file = ScheduleModuleStorage::eventsFile(root.path());
    QDir().mkpath(QFileInfo(file).absolutePath());
    c.store(file, events);
    ::usleep(20000);  // older than the racy window, so the read's stamp is trusted
    const auto read = std::make_shared<const std::vector<ScheduleEvent>>(
        ScheduleModuleStorage::read(root.path(), fallback));
    ASSERT_EQ(ids(*read), QStringList({"a", "b"}));
    EXPECT_FALSE(ScheduleModuleStorage::writtenFrom(root.path(), read));
    c.afterRead(file);
    ScheduleModuleStorage::primeWrittenList(root.path(), read);
    EXPECT_EQ(ScheduleModuleStorage::writtenFrom(root.path(), read), c.primed);
  }
}
