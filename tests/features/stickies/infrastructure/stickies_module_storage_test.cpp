/*
 * Exercises the stickies file directly, without a controller: its exact layout, when a write is
 * skipped, and what a read makes of missing, odd or damaged content. A read is handed fallback
 * notes and a fallback viewport, and the tests tell by these values which part came from the file.
 * Content that cannot be read must still be found in a second file after the next write. The last
 * two tests carry one board through a chain of steps, so the order of those steps matters.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <functional>
#include <unistd.h>

#include "core/storage/json.h"
#include "core/time/clock.h"
#include "features/stickies/infrastructure/stickies_module_storage.h"
#include "features/stickies/stickies_test_support.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Gives every field a value of its own except width and height, which keep the defaults of 240 and
// 180.
StickyNote sticky(const QString& id) {
  StickyNote n;
  n.id = id;
  n.title = QStringLiteral("标题");
  n.text = QStringLiteral("line\nline 2");
  n.x = 10;
  n.y = 20.5;
  n.zIndex = 3;
  n.checked = true;
  n.createdAt = QStringLiteral("2026-01-01 09:00");
  n.updatedAt = QStringLiteral("2026-01-02 10:00");
  return n;
}

class StickiesStorageTest : public ::testing::Test {
 protected:
  QString file() const { return StickiesModuleStorage::stateFile(dir.path()); }
  // The fallback id and the viewport {2, 5, 6} differ from what the files in these tests store, so
  // a fallback is recognisable in the result.
  StickiesSnapshot read() { return StickiesModuleStorage::read(dir.path(), {sticky("fallback")}, {2, 5, 6}); }
  TempDir dir;
};

}  // namespace

TEST_F(StickiesStorageTest, WritesTheExactLayoutOnlyWhenTheTextChanged) {
  EXPECT_TRUE(StickiesModuleStorage::write(dir.path(), {sticky("sticky-1")}, {1, 0, -12.25}));
  EXPECT_EQ(readText(file()),
            "{\n  \"schemaVersion\": 1,\n  \"viewport\": {\n    \"scale\": 1.0,\n    \"offsetX\": 0.0,\n"
            "    \"offsetY\": -12.25\n  },\n  \"notes\": [\n    {\n      \"id\": \"sticky-1\",\n"
            "      \"title\": \"标题\",\n      \"text\": \"line\\nline 2\",\n      \"x\": 10.0,\n      \"y\": 20.5,\n"
            "      \"width\": 240.0,\n      \"height\": 180.0,\n      \"zIndex\": 3,\n      \"checked\": true,\n"
            "      \"createdAt\": \"2026-01-01 09:00\",\n      \"updatedAt\": \"2026-01-02 10:00\"\n    }\n  ]\n}");
  const qint64 before = mtimeNs(file());
  ::usleep(20000);
  // The result tells whether the file was written; equal text must also leave the modification
  // time alone, which the pause above makes visible.
  EXPECT_FALSE(StickiesModuleStorage::write(dir.path(), {sticky("sticky-1")}, {1, 0, -12.25}));
  EXPECT_EQ(mtimeNs(file()), before);
  const auto back = read();
  ASSERT_EQ(back.notes.size(), 1u);
  EXPECT_EQ(back.notes[0], sticky("sticky-1"));
  EXPECT_EQ(back.viewport, (StickyViewport{1, 0, -12.25}));
}

TEST_F(StickiesStorageTest, MissingFileGivesTheFallbacksAndCreatesTheFolder) {
  const auto snapshot = read();
  ASSERT_EQ(snapshot.notes.size(), 1u);
  EXPECT_EQ(snapshot.notes[0].id, "fallback");
  EXPECT_EQ(snapshot.viewport, (StickyViewport{2, 5, 6}));
  // The read prepares the folder but leaves the file itself to the first write.
  EXPECT_TRUE(QFileInfo(dir.file("stickies")).isDir());
  EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(StickiesStorageTest, ReadsNotesAndViewportByTheirRules) {
  writeText(file(), R"({"schemaVersion": 7, "viewport": {"scale": -2, "offsetX": 1e400},
    "notes": [{"id": "  "}, {"id": " a ", "zIndex": 2.7, "x": 1e400, "width": -1e999},
              {"id": "b", "zIndex": -3}, {"id": "c", "zIndex": 1e30}, {"id": "d", "zIndex": 18446744073709551615}]})");
  // The shared pointer on the next line takes ownership, so the clock must not be deleted by hand.
  ManualClock* clock = new ManualClock(QDateTime(QDate(2026, 4, 5), QTime(7, 8)));
  ScopedClock scoped{std::shared_ptr<Clock>(clock)};
  const auto s = read();
  // Five entries are listed and four are read: the one whose id is blank after trimming is
  // dropped.
  ASSERT_EQ(s.notes.size(), 4u);
  EXPECT_EQ(s.notes[0].id, "a");
  EXPECT_EQ(s.notes[0].zIndex, 2);
  EXPECT_EQ(s.notes[0].x, 0);        // beyond the double range: the default
  EXPECT_EQ(s.notes[0].width, 240);
  EXPECT_EQ(s.notes[0].createdAt, "2026-04-05 07:08");
  EXPECT_EQ(s.notes[1].zIndex, -3);
  EXPECT_EQ(s.notes[2].zIndex, 0);   // outside the 64-bit range: the default
  // 18446744073709551615 fits an unsigned 64-bit integer but not the signed zIndex, so it takes
  // the default as well.
  EXPECT_EQ(s.notes[3].zIndex, 0);
  // The stored viewport is an object, so its bad fields get their own defaults: scale -2 becomes 1
  // and the unreadable offsets become 0. The caller's {2, 5, 6} is not used.
  EXPECT_EQ(s.viewport, (StickyViewport{1, 0, 0}));

  writeText(file(), R"({"notes": [], "viewport": []})");
  // An empty list is a valid board and stays empty, whereas a viewport that is not an object gives
  // way to the fallback.
  const auto empty = read();
  EXPECT_TRUE(empty.notes.empty());
  EXPECT_EQ(empty.viewport, (StickyViewport{2, 5, 6}));

}

TEST_F(StickiesStorageTest, AStickyThatDoesNotReadCostsOnlyItself) {
  struct Case {
    const char* name;
    QByteArray text;
    QStringList ids;
    StickyViewport viewport;
  };
  // Notes are judged one by one, the viewport as a whole. A viewport with only a scale gets
  // offsets of 0, but a missing one, or one with a wrongly typed field, yields the fallback {2, 5,
  // 6}.
  const std::vector<Case> cases = {
      {"a flag of the wrong type",
       R"({"viewport": {"scale": 2}, "notes": [{"id": "a"}, {"id": "x", "checked": "yes"}, {"id": "b"}]})",
       {"a", "b"}, {2, 0, 0}},
      {"not an object", R"({"notes": [7, {"id": "a"}]})", {"a"}, {2, 5, 6}},
      {"notes not a list", R"({"viewport": {"scale": 3}, "notes": {"id": "a"}})", {}, {3, 0, 0}},
      {"viewport of the wrong type", R"({"viewport": {"scale": "big"}, "notes": [{"id": "a"}]})", {"a"}, {2, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own root, since the number of files in the folder is counted below.
    TempDir root;
    const QString path = StickiesModuleStorage::stateFile(root.path());
    writeBytes(path, c.text);
    StickiesSnapshot s;
    ASSERT_NO_THROW(s = StickiesModuleStorage::read(root.path(), {sticky("fallback")}, {2, 5, 6}));
    QStringList ids;
    for (const auto& note : s.notes) ids << note.id;
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(s.viewport, c.viewport);
    // What was left out lies beside the file before the next save drops it.
    StickiesModuleStorage::write(root.path(), s.notes, s.viewport);
    const QStringList names = entries(QFileInfo(path).absolutePath());
    ASSERT_EQ(names.size(), 2) << names.join(",").toStdString();
    // The copy must match the original byte for byte, so the entry that was left out can still be
    // recovered from it.
    EXPECT_EQ(readBytes(QFileInfo(path).absolutePath() + "/" + names[1]), c.text);
  }
}

TEST_F(StickiesStorageTest, DamagedFileIsKeptAsideAndReadsEmpty) {
  // Three kinds of damage: JSON cut off in the middle, valid JSON whose top level is a list, and
  // bytes that are not UTF-8.
  for (const QByteArray& damaged : {QByteArray("{\"notes\": ["), QByteArray("[1]"), QByteArray("\xFF\xFE")}) {
    TempDir root;
    const QString path = StickiesModuleStorage::stateFile(root.path());
    writeBytes(path, damaged);
    const auto s = StickiesModuleStorage::read(root.path(), {sticky("fallback")}, {2, 5, 6});
    // Unlike a missing file, a damaged one does not bring the fallback notes; only the viewport
    // falls back.
    EXPECT_TRUE(s.notes.empty());
    EXPECT_EQ(s.viewport, (StickyViewport{2, 5, 6}));
    StickiesModuleStorage::write(root.path(), s.notes, s.viewport);
    const QStringList names = entries(QFileInfo(path).absolutePath());
    ASSERT_EQ(names.size(), 2) << names.join(",").toStdString();
    EXPECT_TRUE(names[1].startsWith("state.json.unreadable-"));
    EXPECT_EQ(readBytes(QFileInfo(path).absolutePath() + "/" + names[1]), damaged);
  }
  // A blank file holds nothing worth keeping.
  writeText(file(), "  ");
  EXPECT_TRUE(read().notes.empty());
  // Just the original file is left in the folder, so no copy was made of the blank one.
  EXPECT_EQ(entries(dir.file("stickies")), QStringList({"state.json"}));
}

// Each write reuses the printed text of the stickies that did not change;
// after every edit of a board the file holds exactly the whole document
// printed at once, and the file reads back as the board.
TEST_F(StickiesStorageTest, EveryWriteHoldsTheWholeBoardPrintedAtOnce) {
  using stickies_test::printedAtOnce;
  std::vector<StickyNote> board;
  for (int i = 0; i < 4; ++i) board.push_back(sticky(QStringLiteral("sticky-%1").arg(i)));
  // Quotes, a backslash, a tab, line breaks and an emoji cover the characters that need escaping
  // or take several bytes.
  board[2].text = QStringLiteral("引号 \" 反斜杠 \\ 制表\t行\n\n末行 😀");
  StickyViewport viewport{1, 0, 0};
  struct Edit {
    const char* name;
    std::function<void(std::vector<StickyNote>&, StickyViewport&)> apply;
  };
  // Each edit starts from the board the previous one left, and the indexes rely on that. The
  // second sticky goes from x 10 to 34 and back to 10, but its y stays at -7.125, so the text
  // printed first for it must not be used again. The twin shares an id with another sticky but not
  // its title, so an id alone cannot identify printed text.
  const std::vector<Edit> edits = {
      {"first write", [](auto&, auto&) {}},
      {"one sticky moved", [](auto& notes, auto&) { notes[1].x += 24;
         notes[1].y = -7.125; }},
      {"a text with line breaks", [](auto& notes, auto&) { notes[0].text = QStringLiteral("a\nb\r\nc"); }},
      {"the same sticky moved back", [](auto& notes, auto&) { notes[1].x -= 24; }},
      {"the viewport panned", [](auto&, auto& view) { view = {1.5, -30, 12.25}; }},
      {"a sticky deleted", [](auto& notes, auto&) { notes.erase(notes.begin() + 1); }},
      {"a sticky added in front", [](auto& notes, auto&) {
         StickyNote added = sticky(QStringLiteral("sticky-new"));
         added.zIndex = 9;
         added.checked = false;
         added.title.clear();
         notes.push_back(added);
       }},
      {"two stickies of one id", [](auto& notes, auto&) {
         StickyNote twin = notes[0];
         twin.title = QStringLiteral("另一个");
         notes.push_back(twin);
       }},
      {"every sticky gone", [](auto& notes, auto&) { notes.clear(); }},
      {"one back on an empty board", [](auto& notes, auto&) { notes.push_back(sticky(QStringLiteral("again"))); }},
      {"one sticky put in another's place", [](auto& notes, auto&) { notes[0] = sticky(QStringLiteral("swapped")); }},
      {"the one put aside back, moved", [](auto& notes, auto&) {
         StickyNote back = sticky(QStringLiteral("again"));
         back.x += 5;
         notes[0] = back;
       }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    edit.apply(board, viewport);
    StickiesModuleStorage::write(dir.path(), board, viewport);
    // Compares with a print of the whole board made without any reuse, so one stale piece of text
    // is enough to fail.
    EXPECT_EQ(readBytes(file()), printedAtOnce(board, viewport));
    EXPECT_EQ(StickiesModuleStorage::stateText(board, viewport).toUtf8(), printedAtOnce(board, viewport));
    const StickiesSnapshot back = read();
    EXPECT_EQ(back.notes, board);
    EXPECT_EQ(back.viewport, viewport);
  }
}

// A persist hands the board's shared list: the very list last written, with
// an equal viewport and the file untouched since, is not printed again; any
// other case writes the file when its text differs.
TEST_F(StickiesStorageTest, TheVeryListLastWrittenIsLeftAloneUntilTheFileOrTheBoardChanges) {
  // Each call makes a new shared list, so two lists can be equal in content and still be different
  // objects.
  const auto list = [](std::vector<StickyNote> notes) {
    return std::make_shared<const std::vector<StickyNote>>(std::move(notes));
  };
  const auto board = list({sticky("a"), sticky("b")});
  StickyNote movedB = sticky("b");
  // Only the second sticky differs from `board`, with x 400 instead of 10.
  movedB.x = 400;
  const auto moved = list({sticky("a"), movedB});
  struct Step {
    const char* name;
    std::function<void()> before;
    std::shared_ptr<const std::vector<StickyNote>> notes;
    StickyViewport viewport;
    bool wrote;
  };
  // The steps depend on each other, as `wrote` is relative to what the file holds by then. An
  // equal copy is a different list but prints the same text, so nothing is written. In the last
  // two steps the list is the one last shared, yet the file has changed underneath, so it must be
  // written again.
  const std::vector<Step> steps = {
      {"first write", [] {}, board, {1, 0, 0}, true},
      {"the same list again", [] {}, board, {1, 0, 0}, false},
      {"an equal copy", [] {}, list(*board), {1, 0, 0}, false},
      {"the viewport panned", [] {}, board, {1, 5, 0}, true},
      {"one sticky moved", [] {}, moved, {1, 5, 0}, true},
      {"the file changed by someone else", [this] { writeText(file(), "{}"); }, moved, {1, 5, 0}, true},
      {"another board written directly",
       [this] { StickiesModuleStorage::write(dir.path(), {sticky("c")}, {1, 5, 0}); }, moved, {1, 5, 0}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Runs ahead of the shared write, so a change to the file is already in place when the storage
    // decides whether to skip.
    step.before();
    EXPECT_EQ(StickiesModuleStorage::writeShared(dir.path(), step.notes, step.viewport), step.wrote);
    // Read back even when nothing was written, so a wrongly skipped write fails here too.
    const StickiesSnapshot back = read();
    EXPECT_EQ(back.notes, *step.notes);
    EXPECT_EQ(back.viewport, step.viewport);
  }
}
