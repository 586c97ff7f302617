/*
 * Exercises BoardsModuleStorage against a real directory tree: lists of workspaces, boards and
 * tasks are written below a temporary root, the files are checked byte by byte or changed behind
 * the storage's back, and the tree is read again. Identity lies in the ids, so many tests put a
 * foreign file into a folder and look for it after a rename or move, which tells a moved folder
 * from a newly made one. The later tests run the same steps on two roots, one where the storage
 * still knows the tree and one where forgetWrittenState has dropped that knowledge, and demand
 * equal results. Comparisons of whole lists go through their JSON text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <map>

#include "core/storage/storage_fs.h"
#include "core/storage/unreadable_file.h"
#include "features/boards/infrastructure/boards_module_storage.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Fills each header field with a valid value, so that a written task reads back unchanged unless a
// test alters it. The colour is the one a read gives a planned task without a content file, and
// createdAt stays empty, which leaves it out of meta.json.
TaskItem makeTask(const QString& id, const QString& title, const QString& description = QString()) {
  TaskItem t;
  t.id = id;
  t.title = title;
  t.description = description;
  t.status = QStringLiteral("planned");
  t.priority = QStringLiteral("medium");
  t.importance = QStringLiteral("high");
  t.urgency = QStringLiteral("low");
  t.completed = false;
  t.colorHex = QStringLiteral("#6F95E8");
  return t;
}

TaskBoard makeBoard(const QString& id, const QString& name, std::vector<TaskItem> tasks = {}) {
  TaskBoard b;
  b.id = id;
  b.name = name;
  b.tasks = std::move(tasks);
  return b;
}

// Derives boardColumns from the boards given, so the result is a consistent list to compare a read
// with. A test that changes boards afterwards has to adjust boardColumns itself.
TaskWorkspace makeWorkspace(const QString& id, const QString& name, std::vector<TaskBoard> boards) {
  TaskWorkspace w;
  w.id = id;
  w.name = name;
  w.boards = std::move(boards);
  QStringList ids;
  // The ids come from w.boards, since the parameter has been moved from by now.
  for (const auto& b : w.boards) ids.push_back(b.id);
  w.boardColumns = normalizeBoardColumns({}, ids);
  return w;
}

// Turns a list into one text, so that a single EXPECT_EQ covers whatever toJson emits and a
// failure prints both sides.
QString json(const std::vector<TaskWorkspace>& list) {
  Json out = Json::array();
  for (const auto& w : list) out.push_back(w.toJson());
  return prettyJson(out);
}

// The storage is handed the root and puts its tree in the boards folder below it, so at() adds
// that prefix while root() and dir.file() do not. Each test gets a fixture object of its own and
// with it a new directory.
class BoardsStorageTest : public ::testing::Test {
 protected:
  QString root() const { return dir.path(); }
  QString at(const QString& relative) const { return dir.file(QStringLiteral("boards/") + relative); }
  TempDir dir;
};

}  // namespace

// Pins the file format literally, down to the missing newline at the end. The input is chosen so
// that values change on the way: padding around createdAt, an eight-digit colour, blank lines at
// the end of the description and a slash in the workspace name.
TEST_F(BoardsStorageTest, WritesTheExactTreeAndReadsItBack) {
  TaskItem task = makeTask(QStringLiteral("task-1"), QStringLiteral("Write plan"),
                           QStringLiteral("first line\n---\nkey: value\n\n  "));
  task.priority = QStringLiteral("high");
  task.importance = QStringLiteral("high");
  task.urgency = QStringLiteral("high");
  // Zero is a real position and gets its own header line; a task without a value has no such line.
  task.quadrantOrder = 0;
  task.createdAt = QStringLiteral(" 2026-01-02 09:30 ");
  task.due = QStringLiteral("2026-02-01");
  // Eight hex digits carry an alpha part in front: of 80a1b2c3 the leading 80 is dropped and the
  // rest is written as #A1B2C3.
  task.colorHex = QStringLiteral("80a1b2c3");
  TaskBoard board = makeBoard(QStringLiteral("board-1"), QStringLiteral("Plan"), {task});
  board.focus = QStringLiteral("ship");
  TaskWorkspace ws = makeWorkspace(QStringLiteral("ws-1"), QStringLiteral("a/b"), {board});
  ws.description = QStringLiteral("desc");
  BoardsModuleStorage::write(root(), {ws});

  EXPECT_EQ(readText(at("meta.json")), "{\n  \"workspaceOrder\": [\n    \"ws-1\"\n  ]\n}");
  // The slash cannot be part of a folder name, so the folder is a_b while meta.json keeps the real
  // name a/b.
  EXPECT_EQ(readText(at("a_b/meta.json")),
            "{\n  \"id\": \"ws-1\",\n  \"name\": \"a/b\",\n  \"description\": \"desc\",\n"
            "  \"boardColumns\": [\n    [\n      \"board-1\"\n    ]\n  ]\n}");
  EXPECT_EQ(readText(at("a_b/Plan/meta.json")),
            "{\n  \"id\": \"board-1\",\n  \"name\": \"Plan\",\n  \"focus\": \"ship\",\n  \"team\": \"\",\n"
            "  \"taskOrder\": [\n    \"task-1\"\n  ]\n}");
  EXPECT_EQ(readText(at("a_b/Plan/Write plan/meta.json")),
            "{\n  \"id\": \"task-1\",\n  \"createdAt\": \"2026-01-02 09:30\"\n}");
  // The first line of three dashes ends the header. The second one belongs to the description and
  // must survive, as must the text "key: value" below it.
  EXPECT_EQ(readBytes(at("a_b/Plan/Write plan/content.txt")),
            QByteArray("title: Write plan\nstatus: planned\npriority: high\nimportance: high\nurgency: high\n"
                       "quadrantOrder: 0\ndue: 2026-02-01\ncolor: #A1B2C3\n---\nfirst line\n---\nkey: value"));

  const auto read = BoardsModuleStorage::read(root());
  ASSERT_EQ(read.size(), 1u);
  // What comes back is the input except for the three values that writing normalises, so these are
  // replaced in the expectation and the rest is compared as it was given.
  TaskWorkspace expected = ws;
  TaskItem& t = expected.boards[0].tasks[0];
  t.description = QStringLiteral("first line\n---\nkey: value");
  t.createdAt = QStringLiteral("2026-01-02 09:30");
  t.colorHex = QStringLiteral("#A1B2C3");
  EXPECT_EQ(json(read), json({expected}));
}

TEST_F(BoardsStorageTest, ContentWithoutDescriptionOrOrderHasNoSuchLines) {
  TaskItem t = makeTask(QStringLiteral("t"), QStringLiteral("  "));
  t.status = QString();
  t.completed = true;  // completion wins over the status text
  t.priority = QStringLiteral("low");
  t.colorHex = QString();
  // The title is two blanks, which after "title: " gives three blanks in a row: the title is not
  // trimmed here. The missing colour becomes one that depends on the task being done, and there is
  // neither a quadrantOrder line nor a separator.
  EXPECT_EQ(BoardsModuleStorage::buildTaskContent(t),
            "title:   \nstatus: done\npriority: low\nimportance: high\nurgency: low\ndue: \ncolor: #68BFA1");
  t.completed.reset();
  // With completed unset and an empty status there is nothing left to go by, and the status falls
  // back to planned. section with 1, 1 picks the second line.
  EXPECT_EQ(BoardsModuleStorage::buildTaskContent(t).section('\n', 1, 1), "status: planned");
}

// A line break inside a value would start a new header line or end the header early. Each carriage
// return and each line feed becomes one blank, so "one\r\ntwo" turns into "one", two blanks and
// "two".
TEST_F(BoardsStorageTest, HeaderValuesStayOnOneLine) {
  TaskItem t = makeTask(QStringLiteral("t"), QStringLiteral("one\r\ntwo\nthree"));
  t.due = QStringLiteral("2026\n-01");
  BoardsModuleStorage::write(root(), {makeWorkspace("w", "W", {makeBoard("b", "B", {t})})});
  // The folder name goes further than the header and folds the run of blanks into one, which is
  // why the path has single blanks and the title below does not.
  const QString content = readText(at("W/B/one two three/content.txt"));
  EXPECT_TRUE(content.startsWith("title: one  two three\nstatus: planned\n")) << content.toStdString();
  EXPECT_TRUE(content.contains("\ndue: 2026 -01\n"));
  EXPECT_EQ(BoardsModuleStorage::read(root())[0].boards[0].tasks[0].title, "one  two three");
}

TEST_F(BoardsStorageTest, ParsesContentFiles) {
  struct Case {
    const char* text;
    std::map<QString, QString> header;
    const char* description;
  };
  // The cases fix these rules: keys are trimmed and lowercased, a value runs from the first colon
  // to the end of the line, and a later line with the same key wins. Blank lines in the header are
  // skipped. A line without a key, be it "plain line" or ":no key", ends the header and is itself
  // the start of the description, so a "status: done" below it is plain text. The description
  // loses blanks at its end but keeps a blank line at its start.
  const std::vector<Case> cases = {
      {"title: A\r\nDue : 2026-01-05\r\n---\r\nx\r\n", {{"title", "A"}, {"due", "2026-01-05"}}, "x"},
      {"\xEF\xBB\xBFtitle: BOM", {{"title", "BOM"}}, ""},
      {"title: A\nplain line\nstatus: done", {{"title", "A"}}, "plain line\nstatus: done"},
      {"title: A\n\nstatus: x\n", {{"title", "A"}, {"status", "x"}}, ""},
      {"title: A\n---\n\nsecond\n---\n  \n", {{"title", "A"}}, "\nsecond\n---"},
      {":no key\ntitle: A", {}, ":no key\ntitle: A"},
      {"title: a: b\ntitle: c", {{"title", "c"}}, ""},
  };
  for (const auto& c : cases) {
    const ParsedTaskContent parsed = BoardsModuleStorage::parseTaskContent(QString::fromUtf8(c.text));
    const std::map<QString, QString> header = parsed.header.toStdMap();
    EXPECT_EQ(header, c.header) << c.text;
    EXPECT_EQ(parsed.description, QString::fromUtf8(c.description)) << c.text;
  }
}

TEST_F(BoardsStorageTest, SameTitlesGetNumberedFoldersAndAnUnchangedWriteTouchesNothing) {
  // Both tasks want the folder T. The first in the list gets it and the second gets T 2.
  auto ws = makeWorkspace("w", "W", {makeBoard("b", "B", {makeTask("t1", "T"), makeTask("t2", "T")})});
  BoardsModuleStorage::write(root(), {ws});
  EXPECT_EQ(entries(at("W/B")), QStringList({"T", "T 2", "meta.json"}));

  QStringList files;
  for (const char* f : {"meta.json", "W/meta.json", "W/B/meta.json", "W/B/T/content.txt", "W/B/T/meta.json",
                           "W/B/T 2/content.txt", "W/B/T 2/meta.json"}) {
    files << at(f);
  }
  // The times are taken in nanoseconds and the write below comes 20 ms later, so even a rewrite
  // with identical bytes would show as a different time.
  std::vector<qint64> before;
  for (const auto& f : files) before.push_back(mtimeNs(f));
  ::usleep(20000);
  const BoardsWriteStats again = BoardsModuleStorage::write(root(), {ws});
  EXPECT_EQ(again.filesWritten, 0);
  EXPECT_EQ(again.directoriesRenamed + again.directoriesCreated + again.directoriesDeleted, 0);
  for (int i = 0; i < files.size(); ++i) EXPECT_EQ(mtimeNs(files[i]), before[i]) << files[i].toStdString();

  // With the first gone, the second takes the plain name back.
  writeText(at("W/B/T 2/notes.md"), "mine");
  // Task t1 is left out, so its folder T has to go before T 2 can take that name.
  auto second = makeWorkspace("w", "W", {makeBoard("b", "B", {makeTask("t2", "T")})});
  BoardsModuleStorage::write(root(), {second});
  EXPECT_EQ(entries(at("W/B")), QStringList({"T", "meta.json"}));
  // The notes lay in T 2, so finding them in T shows that the folder of t2 was renamed and not
  // created again from the list.
  EXPECT_EQ(readText(at("W/B/T/notes.md")), "mine");
  EXPECT_EQ(readText(at("W/B/T/meta.json")), "{\n  \"id\": \"t2\"\n}");
}

// Follows one attachment through a task move with a new title, a board move into a workspace that
// is renamed in the same write, and the removal of a workspace. Each step writes the whole new
// list; the storage finds out by id which folder went where.
TEST_F(BoardsStorageTest, RenamesAndMovesKeepTheUsersFiles) {
  auto t1 = makeTask("t1", "Task");
  auto list = std::vector<TaskWorkspace>{
      makeWorkspace("w1", "One", {makeBoard("b1", "Alpha", {t1}), makeBoard("b2", "Beta")}),
      makeWorkspace("w2", "Two", {makeBoard("b3", "Gamma")})};
  BoardsModuleStorage::write(root(), list);
  writeText(at("One/Alpha/Task/attachment.txt"), "keep me");
  writeText(at("One/Alpha/extra.txt"), "board file");

  // The task moves to Beta and is renamed.
  list[0].boards[0].tasks.clear();
  // Only the title differs, the id stays t1. That id is what ties the new place to the old folder.
  list[0].boards[1].tasks.push_back(t1.copyWith({.title = QStringLiteral("Renamed")}));
  BoardsModuleStorage::write(root(), list);
  EXPECT_FALSE(QFileInfo::exists(at("One/Alpha/Task")));
  EXPECT_EQ(readText(at("One/Beta/Renamed/attachment.txt")), "keep me");

  // The board Beta moves to workspace Two, whose own old board Gamma is removed.
  TaskWorkspace one = list[0];
  one.boards = {list[0].boards[0]};
  // The columns must name exactly the boards that are left, because the read at the end is
  // compared with such a list in full.
  one.boardColumns = {{"b1"}};
  TaskWorkspace two = list[1];
  two.boards = {list[0].boards[1]};
  two.boardColumns = {{"b2"}};
  two.name = QStringLiteral("Zwei");
  // One write has to do three things that touch each other: bring Beta over from One, drop Gamma
  // and rename Two to Zwei. Beta must come out below the new name with its contents intact.
  BoardsModuleStorage::write(root(), {one, two});
  EXPECT_EQ(readText(at("Zwei/Beta/Renamed/attachment.txt")), "keep me");
  EXPECT_FALSE(QFileInfo::exists(at("Zwei/Gamma")));
  EXPECT_FALSE(QFileInfo::exists(at("Two")));

  // Removing workspace One deletes its folder, files the system did not write included.
  // Moving its last board out first keeps that board.
  two.boards.push_back(one.boards[0]);
  two.boardColumns = {{"b2"}, {"b1"}};
  // Workspace One is missing from the list, yet its board b1 is now in Two. The board has to be
  // taken out before One is deleted, or extra.txt would be lost with it.
  BoardsModuleStorage::write(root(), {two});
  EXPECT_FALSE(QFileInfo::exists(at("One")));
  EXPECT_EQ(readText(at("Zwei/Alpha/extra.txt")), "board file");
  const auto read = BoardsModuleStorage::read(root());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(json(read), json({two}));
}

TEST_F(BoardsStorageTest, RemovedBoardFolderGoesWithEverythingInIt) {
  auto list = std::vector<TaskWorkspace>{makeWorkspace("w", "W", {makeBoard("b1", "B1", {makeTask("t", "T")})})};
  BoardsModuleStorage::write(root(), list);
  writeText(at("W/B1/T/sub/deep.txt"), "x");
  // The workspace stays while its boards go, so the folder W must remain with nothing but its own
  // meta.json.
  list[0].boards.clear();
  list[0].boardColumns.clear();
  BoardsModuleStorage::write(root(), list);
  EXPECT_EQ(entries(at("W")), QStringList({"meta.json"}));
}

// The links sit at three places: inside a task folder, where a task would be and where a workspace
// would be. Each points at a real folder outside the root, so following one would show up as an
// extra entity or as a lost file.
TEST_F(BoardsStorageTest, SymbolicLinksAreNotEntitiesAndAreNotFollowedWhenDeleting) {
  TempDir outside;
  writeText(outside.file("precious/file.txt"), "outside");
  auto list = std::vector<TaskWorkspace>{makeWorkspace("w", "W", {makeBoard("b", "B", {makeTask("t", "T")})})};
  BoardsModuleStorage::write(root(), list);
  ASSERT_EQ(::symlink(QFile::encodeName(outside.file("precious")).constData(),
                      QFile::encodeName(at("W/B/T/link")).constData()),
            0);
  ASSERT_EQ(::symlink(QFile::encodeName(outside.file("precious")).constData(),
                      QFile::encodeName(at("W/B/Linked")).constData()),
            0);
  ASSERT_EQ(::symlink(QFile::encodeName(outside.file("precious")).constData(),
                      QFile::encodeName(at("LinkedWs")).constData()),
            0);
  const auto read = BoardsModuleStorage::read(root());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].boards[0].tasks.size(), 1u);

  // An empty list removes each workspace folder the storage knows. The deletion of W meets two of
  // the links on its way down and may remove only the links, not what they lead to.
  BoardsModuleStorage::write(root(), {});
  EXPECT_FALSE(QFileInfo::exists(at("W")));
  EXPECT_EQ(readText(outside.file("precious/file.txt")), "outside");
}

// File systems commonly limit a name to 255 bytes, not characters. The title has 200 characters of
// three bytes plus "end", 603 bytes in all, and at most 85 such characters fit. Both tasks are cut
// from the same text, so their folder names also collide.
TEST_F(BoardsStorageTest, LongTitlesAreCutToFitTheNameLimit) {
  const QString longTitle = QString(200, QChar(0x4EFB)) + QStringLiteral("end");  // 600+ bytes of UTF-8
  auto list = std::vector<TaskWorkspace>{
      makeWorkspace("w", "W", {makeBoard("b", "B", {makeTask("t1", longTitle), makeTask("t2", longTitle)})})};
  BoardsModuleStorage::write(root(), list);
  const QStringList names = entries(at("W/B"));
  // Two task folders and the meta.json of the board.
  ASSERT_EQ(names.size(), 3);
  for (const auto& name : names) {
    EXPECT_LE(name.toUtf8().size(), 255);
    // A cut in the middle of a three-byte character would decode to the replacement character.
    EXPECT_FALSE(name.contains(QChar(QChar::ReplacementCharacter)));
  }
  // The number has to be added within the limit; if it were appended first and cut off with the
  // rest, both tasks would end up with the same name.
  EXPECT_EQ(names.filter(QRegularExpression(" 2$")).size(), 1);
  const auto read = BoardsModuleStorage::read(root());
  // The full title comes from content.txt, so shortening the folder name costs nothing on a read.
  EXPECT_EQ(read[0].boards[0].tasks[0].title, longTitle);
  EXPECT_EQ(read[0].boards[0].tasks[1].title, longTitle);
  // Later persists keep working.
  list[0].boards[0].tasks[0].description = QStringLiteral("more");
  // One file written means that the cut names are matched to the same folders again; otherwise the
  // edit would rename or rewrite more.
  EXPECT_EQ(BoardsModuleStorage::write(root(), list).filesWritten, 1);
  // As a folder name ".." would lead out of the parent folder, so it is replaced altogether. In
  // the next line the outer blanks go and each of the three forbidden characters becomes an
  // underscore.
  EXPECT_EQ(BoardsModuleStorage::directoryNameFor(".."), "untitled");
  EXPECT_EQ(BoardsModuleStorage::directoryNameFor(" <a>:b "), "_a__b");
}

// A read of an empty root also writes: without a fallback it leaves a meta.json with an empty
// order, with one it stores the fallback and returns it as the files give it back.
TEST_F(BoardsStorageTest, EmptyTreeTakesTheFallbackOrAnEmptyOrder) {
  EXPECT_TRUE(BoardsModuleStorage::read(root()).empty());
  EXPECT_EQ(readText(at("meta.json")), "{\n  \"workspaceOrder\": []\n}");

  // The read above has already put a meta.json into the first root, so the fallback is tried on an
  // untouched directory.
  TempDir other;
  TaskItem t = makeTask("t", "");
  t.assignee = QStringLiteral("someone");
  t.tags = {QStringLiteral("tag")};
  t.status = QStringLiteral("done");
  t.completed.reset();
  const auto fallback = std::vector<TaskWorkspace>{makeWorkspace("w", "W", {makeBoard("b", " B ", {t})})};
  const auto read = BoardsModuleStorage::read(other.path(), fallback);
  ASSERT_EQ(read.size(), 1u);
  const TaskItem& back = read[0].boards[0].tasks[0];
  // The returned task shows the trip through the files: the empty title has become untitled,
  // assignee and tags are gone, and completed is filled in from the status done. The board name
  // has lost its outer blanks.
  EXPECT_EQ(back.title, "untitled");
  EXPECT_TRUE(back.assignee.isEmpty());
  EXPECT_TRUE(back.tags.isEmpty());
  EXPECT_EQ(back.completed, std::optional<bool>(true));
  EXPECT_EQ(read[0].boards[0].name, "B");
  EXPECT_TRUE(QFileInfo(other.file("boards/W/B/untitled/content.txt")).isFile());
}

TEST_F(BoardsStorageTest, HandEditedTreesReadLeniently) {
  // No meta files at all: ids from the place in the tree, names from folders.
  writeText(at("Space/Board/Task A/content.txt"), "status: doing\npriority: urgent\nquadrantOrder: 99999999999999999999");
  // A folder without a single file still counts as a task; its values below are all defaults.
  QDir().mkpath(at("Space/Board/Task B"));
  writeText(at("Space/stray.txt"), "not a board");
  const auto read = BoardsModuleStorage::read(root());
  ASSERT_EQ(read.size(), 1u);
  // An id made up for a folder is its path from the root, with the boards folder included. It
  // therefore lasts only as long as the folder keeps its name and place.
  EXPECT_EQ(read[0].id, "boards/Space");
  ASSERT_EQ(read[0].boards.size(), 1u);
  const auto& tasks = read[0].boards[0].tasks;
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].id, "boards/Space/Board/Task A");
  EXPECT_EQ(tasks[0].title, "Task A");
  EXPECT_EQ(tasks[0].status, "doing");
  // The word urgent is not a known priority and falls back to medium, while the status doing is
  // taken as it stands.
  EXPECT_EQ(tasks[0].priority, "medium");
  EXPECT_FALSE(tasks[0].quadrantOrder.has_value());  // overflow is no number
  EXPECT_EQ(tasks[1].status, "planned");
  EXPECT_EQ(tasks[1].colorHex, "#6F95E8");
  EXPECT_TRUE(tasks[1].createdAt.isEmpty());
}

// Every folder is an entity, hidden ones too; files, named pipes and links
// (to folders or to nothing) are not, at every level of the tree.
TEST_F(BoardsStorageTest, FoldersHiddenOrNotAreReadAndNothingElseIs) {
  TempDir outside;
  QDir().mkpath(outside.file("elsewhere"));
  // Task B is created before Task A on purpose: without any meta.json the order below has to come
  // from sorting the names, not from the order of creation.
  for (const char* task : {"Space/Board/Task B", "Space/Board/.Hidden", "Space/Board/Task A", "Space/.Board 2/X"}) {
    QDir().mkpath(at(task));
  }
  writeText(at("Space/Board/notes.txt"), "a file");
  // Opening a pipe that has no writer blocks, so a read that took it for a file would hang here
  // and not merely fail.
  ASSERT_EQ(::mkfifo(QFile::encodeName(at("Space/Board/pipe")).constData(), 0600), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(outside.file("elsewhere")).constData(),
                      QFile::encodeName(at("Space/Board/Linked")).constData()),
            0);
  ASSERT_EQ(::symlink("nowhere", QFile::encodeName(at("Space/Dangling")).constData()), 0);
  const auto read = BoardsModuleStorage::read(root());
  ASSERT_EQ(read.size(), 1u);
  QStringList boards;
  for (const auto& board : read[0].boards) boards << board.id;
  // A dot sorts before a letter, which puts the hidden board first and makes Board the one at
  // index 1 below.
  EXPECT_EQ(boards, QStringList({"boards/Space/.Board 2", "boards/Space/Board"}));
  QStringList tasks;
  for (const auto& task : read[0].boards[1].tasks) tasks << task.title;
  EXPECT_EQ(tasks, QStringList({".Hidden", "Task A", "Task B"}));
}

TEST_F(BoardsStorageTest, RepeatedIdsAreReadOnce) {
  // The id x has no folder. An order can arrange what exists but does not bring a workspace into
  // being.
  writeText(at("meta.json"), R"({"workspaceOrder": ["w", "w", "x"]})");
  // All three mentions of b shrink to one, and the second column, empty after that, is dropped:
  // the result is a single column with b.
  writeText(at("A/meta.json"), R"({"id": "w", "name": "First", "boardColumns": [["b", "b"], ["b"]]})");
  writeText(at("B/meta.json"), R"({"id": "w", "name": "Second"})");
  writeText(at("A/Board/meta.json"), R"({"id": "b", "taskOrder": ["t", "t"]})");
  writeText(at("A/Board/T1/meta.json"), R"({"id": "t"})");
  writeText(at("A/Board/T1/content.txt"), "title: one");
  writeText(at("A/Board/T2/meta.json"), R"({"id": "t"})");
  writeText(at("A/Board/T2/content.txt"), "title: two");
  const auto read = BoardsModuleStorage::read(root());
  ASSERT_EQ(read.size(), 1u);
  // Folders A and B both claim the id w. A comes first in path order and wins, and the same rule
  // picks T1 over T2 further down.
  EXPECT_EQ(read[0].name, "First");
  ASSERT_EQ(read[0].boards.size(), 1u);
  EXPECT_EQ(read[0].boardColumns, std::vector<QStringList>({{"b"}}));
  ASSERT_EQ(read[0].boards[0].tasks.size(), 1u);
  EXPECT_EQ(read[0].boards[0].tasks[0].title, "one");
}

// The board folders are read side by side; what the read keeps aside is
// told as one read after another tells it: a file once, in the order it
// was first kept (the metas of the whole tree before the task texts), two
// wrong values of one file as one entry. A board whose id an earlier board
// has is not read, so nothing of it is kept aside.
TEST_F(BoardsStorageTest, WhatTheReadKeepsAsideIsToldInTheOrderOfOneReadAfterAnother) {
  // The byte E9 is an accented letter in Latin-1, but in UTF-8 it opens a three-byte sequence that
  // never comes, so the file is not valid UTF-8.
  const QByteArray latin1("title: caf\xE9");
  writeText(at("A/meta.json"), R"({"id": "w", "name": "A"})");
  // Nine boards with damage spread over B2, B5, B7 and B9 give parallel reads room to finish out
  // of order.
  for (int i = 1; i <= 9; ++i) {
    const QString board = QStringLiteral("A/B%1/").arg(i);
    writeText(at(board + "meta.json"), QStringLiteral(R"({"id": "b%1"})").arg(i));
    writeText(at(board + "T/meta.json"), QStringLiteral(R"({"id": "t%1"})").arg(i));
    writeText(at(board + "T/content.txt"), QStringLiteral("title: T%1").arg(i));
  }
  // B2: its id and its name of the wrong type (read by the two passes).
  writeText(at("A/B2/meta.json"), R"({"id": 7, "name": 8})");
  writeBytes(at("A/B2/T/content.txt"), latin1);
  // This is no JSON at all, so the file as a whole is given up. In B2 the JSON is sound and just
  // two of its values are reset.
  writeText(at("A/B5/T/meta.json"), "not json");
  writeBytes(at("A/B7/T/content.txt"), latin1);
  // B9 repeats B4's id: the first in path order is the one read.
  writeText(at("A/B9/meta.json"), R"({"id": "b4"})");
  writeBytes(at("A/B9/T/content.txt"), latin1);

  // The collector has to exist before the read starts, as it gathers what is kept aside during its
  // lifetime.
  unreadable_file::Collector collector;
  const auto read = BoardsModuleStorage::read(root());
  const std::vector<unreadable_file::KeptCopy> told = collector.take();
  ASSERT_EQ(read.size(), 1u);
  QStringList titles;
  // Two characters are enough to tell the boards apart and stop short of the undecodable byte in
  // the two damaged titles. There are eight titles since B9 is left out.
  for (const auto& b : read[0].boards) titles << b.tasks.at(0).title.left(2);
  EXPECT_EQ(titles, QStringList({"T1", "ca", "T3", "T4", "T5", "T6", "ca", "T8"}));
  const QStringList expected{at("A/B2/meta.json"), at("A/B5/T/meta.json"), at("A/B2/T/content.txt"),
                             at("A/B7/T/content.txt")};
  QStringList paths;
  for (const auto& copy : told) paths << copy.path;
  EXPECT_EQ(paths, expected);
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told[0].resetValues, 2);
  EXPECT_FALSE(told[0].wholeFile);
  EXPECT_TRUE(told[1].wholeFile);
  // A copy kept aside would lie next to the original as a third entry. B9 has the same bad text as
  // B2 and B7, so its absence shows that the folder was skipped.
  EXPECT_EQ(entries(at("A/B9/T")), QStringList({"content.txt", "meta.json"}));
}

TEST_F(BoardsStorageTest, UnreadableTextIsKeptAsideBeforeItIsReplaced) {
  auto list = std::vector<TaskWorkspace>{makeWorkspace("w", "W", {makeBoard("b", "B", {makeTask("t", "T")})})};
  BoardsModuleStorage::write(root(), list);
  const QByteArray latin1("title: caf\xE9\nstatus: planned");
  writeBytes(at("W/B/T/content.txt"), latin1);
  const auto read = BoardsModuleStorage::read(root());
  EXPECT_TRUE(read[0].boards[0].tasks[0].title.startsWith("caf"));
  // The list still has the title T, so this write replaces the damaged text; the original bytes
  // must be on disk under another name by the end of it.
  BoardsModuleStorage::write(root(), list);
  const QStringList names = entries(at("W/B/T"));
  ASSERT_EQ(names.size(), 3) << names.join(",").toStdString();
  // In sorted order the copy comes right after content.txt, hence index 1.
  EXPECT_TRUE(names[1].startsWith("content.txt.unreadable-"));
  EXPECT_EQ(readBytes(at("W/B/T/" + names[1])), latin1);
}

// The two old workspace ids are folded into workspace-default, which takes the place of the first
// of them and collects their boards in order. Other workspaces such as x pass through untouched.
TEST_F(BoardsStorageTest, LegacyWorkspacesAreMergedAndWrittenBack) {
  auto p = makeWorkspace("workspace-product", "Product", {makeBoard("p1", "P1")});
  auto x = makeWorkspace("x", "X", {});
  auto q = makeWorkspace("workspace-personal", "Personal", {makeBoard("q1", "Q1")});
  BoardsModuleStorage::write(root(), {p, x, q});
  const auto read = BoardsModuleStorage::read(root());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].id, "workspace-default");
  EXPECT_EQ(read[0].name, "默认");
  EXPECT_EQ(read[0].description, "用于集中整理当前空间下的看板与任务。");
  EXPECT_EQ(read[0].boardColumns, std::vector<QStringList>({{"p1"}, {"q1"}}));
  EXPECT_EQ(read[1].id, "x");
  // A second read giving the same list, together with the folder checks below, shows that the
  // merge reached the disk during the first read.
  EXPECT_EQ(json(BoardsModuleStorage::read(root())), json(read));  // written back at once
  EXPECT_FALSE(QFileInfo::exists(at("Product")));
  EXPECT_TRUE(QFileInfo::exists(at("默认/P1/meta.json")));

  // Here a default workspace exists already. It keeps its own name and its place after x, and q1
  // is appended. The second d1 is dropped, so the board with that id is still called D1, not Dup.
  auto d = makeWorkspace("workspace-default", "Mine", {makeBoard("d1", "D1")});
  auto q2 = makeWorkspace("workspace-personal", "Personal", {makeBoard("q1", "Q1"), makeBoard("d1", "Dup")});
  const auto merged = BoardsModuleStorage::migrateLegacyDefaultWorkspaces({x, d, q2});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].id, "x");
  EXPECT_EQ(merged[1].name, "Mine");
  ASSERT_EQ(merged[1].boards.size(), 2u);
  EXPECT_EQ(merged[1].boards[0].name, "D1");
  EXPECT_EQ(merged[1].boards[1].id, "q1");
}

namespace {

// Every file below `folder`: relative path -> bytes. The stamp in the name
// of a copy kept aside is left out.
std::map<QString, QByteArray> treeFiles(const QString& folder) {
  // The stamp has to go because two roots written at different moments would otherwise never
  // compare equal. As a consequence several copies of one file fall onto the same key, and the map
  // holds just one of them.
  std::map<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  static const QRegularExpression stamp(QStringLiteral("\\.unreadable-[0-9]+$"));
  while (it.hasNext()) {
    const QString path = it.next();
    QString relative = QDir(folder).relativeFilePath(path);
    relative.replace(stamp, QStringLiteral(".unreadable-N"));
    files[relative] = readBytes(path);
  }
  return files;
}

// The cases below rely on these positions: T1 to T4 are tasks 0 to 3 of board B, and board C
// exists to receive a moved task.
std::vector<TaskWorkspace> twoBoards() {
  std::vector<TaskItem> tasks;
  for (int i = 1; i <= 4; ++i) tasks.push_back(makeTask(QStringLiteral("t%1").arg(i), QStringLiteral("T%1").arg(i)));
  return {makeWorkspace("w", "W", {makeBoard("b", "B", tasks), makeBoard("c", "C", {makeTask("t9", "T9")})})};
}

}  // namespace

// A write after an earlier write of this process works from what that write
// left; whatever anyone else changed on disk meanwhile must end exactly as a
// write that scans the whole tree leaves it (the other root here).
TEST_F(BoardsStorageTest, ChangesOnDiskBetweenWritesEndAsAfterAFullScan) {
  using List = std::vector<TaskWorkspace>;
  // onDisk plays someone else changing the files, edit plays the user changing the list. onDisk
  // gets a path function because it runs once for each of the two roots.
  struct Case {
    const char* name;
    std::function<void(const std::function<QString(const char*)>& at)> onDisk;  // none: nothing changed
    std::function<void(List&)> edit;
    // Whether the write must notice the change (a file of a task folder
    // that the tree does not consist of needs no scan).
    bool noticed = true;
  };
  auto editDescription = [](List& l) { l[0].boards[0].tasks[0].description = QStringLiteral("new text"); };
  const std::vector<Case> cases = {
      {"one task edited", nullptr, editDescription},
      {"one task deleted", nullptr, [](List& l) { l[0].boards[0].tasks.erase(l[0].boards[0].tasks.begin() + 1); }},
      {"one task renamed", nullptr, [](List& l) { l[0].boards[0].tasks[2].title = QStringLiteral("Renamed"); }},
      {"a task moved to the other board", nullptr,
       [](List& l) {
         // The task is copied before pop_back destroys the original.
         l[0].boards[1].tasks.push_back(l[0].boards[0].tasks[3]);
         l[0].boards[0].tasks.pop_back();
       }},
      {"same-size edit of another task at once",
       [](const auto& at) {
         const QString path = at("W/B/T2/content.txt");
         QByteArray bytes = readBytes(path);
         bytes[7] = 'X';  // "title: X2": in place, same size, same instant
         QFile file(path);
         // ReadWrite leaves the contents in place, whereas WriteOnly alone would empty the file
         // first. The edit must keep the size, so that neither size nor a coarse time gives it
         // away.
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         file.write(bytes);
       },
       editDescription},
      {"folder added by hand", [](const auto& at) { writeText(at("W/B/Stray/meta.json"), R"({"id": "stray"})"); },
       editDescription},
      {"file of another task deleted", [](const auto& at) { QFile::remove(at("W/B/T3/content.txt")); }, nullptr},
      {"task folder renamed by hand", [](const auto& at) { QDir().rename(at("W/B/T2"), at("W/B/Other")); }, nullptr},
      {"board order edited by hand",
       [](const auto& at) { writeText(at("W/B/meta.json"), R"({"id": "b", "taskOrder": ["t4"]})"); }, nullptr},
      {"attachment added to a task",
       [](const auto& at) { writeText(at("W/B/T1/notes.md"), QStringLiteral("mine")); }, editDescription, false},
      {"meta.json of another task deleted", [](const auto& at) { QFile::remove(at("W/B/T3/meta.json")); }, nullptr},
      {"text in another encoding over a task that then changes",
       [](const auto& at) { writeBytes(at("W/B/T1/content.txt"), QByteArray("title: caf\xE9")); }, editDescription},
      {"the boards folder removed", [](const auto& at) { QDir(at("")).removeRecursively(); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir viaMemory;
    TempDir viaScan;
    List list = twoBoards();
    BoardsModuleStorage::write(viaMemory.path(), list);
    BoardsModuleStorage::write(viaScan.path(), list);
    if (c.onDisk) {
      // Both roots get the same change, so that a difference at the end can come only from how the
      // write learned about the tree.
      for (const TempDir* d : {&viaMemory, &viaScan}) {
        c.onDisk([d](const char* relative) { return d->file(QStringLiteral("boards/") + QString::fromUtf8(relative)); });
      }
    }
    if (c.edit) c.edit(list);
    const BoardsWriteStats fromMemory = BoardsModuleStorage::write(viaMemory.path(), list);
    // This has to come directly before the second write. The first write on this root left its
    // state in memory, and without the call the reference would take the same short way as the one
    // it is compared with.
    BoardsModuleStorage::forgetWrittenState(viaScan.path());
    const BoardsWriteStats scanned = BoardsModuleStorage::write(viaScan.path(), list);
    EXPECT_TRUE(scanned.scannedTree);
    // Only a change made by someone else sends the write back to the disk.
    EXPECT_EQ(fromMemory.scannedTree, c.onDisk != nullptr && c.noticed);
    EXPECT_EQ(fromMemory.filesWritten, scanned.filesWritten);
    EXPECT_EQ(treeFiles(viaMemory.path()), treeFiles(viaScan.path()));
    // The list wins over foreign changes: a stray folder, an edited order or a changed title is
    // gone after the write.
    EXPECT_EQ(json(BoardsModuleStorage::read(viaMemory.path())), json(list));
  }
}

// A read records the files it read without their digests; the first write
// after it compares by reading them again. Whatever changed on disk between
// the read and that write must end as a write that scans the whole tree
// ends (the other root).
TEST_F(BoardsStorageTest, ChangesOnDiskBetweenAReadAndTheNextWriteEndAsAfterAFullScan) {
  using List = std::vector<TaskWorkspace>;
  struct Case {
    const char* name;
    std::function<void(const std::function<QString(const char*)>& at)> onDisk;
    std::function<void(List&)> edit;
  };
  auto editDescription = [](List& l) { l[0].boards[0].tasks[0].description = QStringLiteral("new text"); };
  // Builds an onDisk step for the given file. The pointer is captured by value and outlives the
  // call because the cases pass string literals. Index 7 is the first character after "title: ",
  // so T1 becomes X1 with the size unchanged.
  auto sameSizeEdit = [](const char* relative) {
    return [relative](const std::function<QString(const char*)>& at) {
      QByteArray bytes = readBytes(at(relative));
      bytes[7] = 'X';
      QFile file(at(relative));
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      file.write(bytes);
    };
  };
  const std::vector<Case> cases = {
      {"nothing", nullptr, editDescription},
      {"nothing, nothing edited", nullptr, nullptr},
      {"same-size edit of the edited task", sameSizeEdit("W/B/T1/content.txt"), editDescription},
      {"same-size edit of another task", sameSizeEdit("W/B/T2/content.txt"), editDescription},
      {"meta.json of another task rewritten", [](const auto& at) { writeText(at("W/B/T3/meta.json"), "{}"); },
       nullptr},
      {"file of the edited task deleted", [](const auto& at) { QFile::remove(at("W/B/T1/content.txt")); },
       editDescription},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir viaRead;
    TempDir viaScan;
    List list = twoBoards();
    // Forgetting on both roots puts them in the state of a fresh process, so what is known about
    // viaRead afterwards stems from the read alone.
    for (const TempDir* d : {&viaRead, &viaScan}) {
      BoardsModuleStorage::write(d->path(), list);
      BoardsModuleStorage::forgetWrittenState(d->path());
    }
    ::usleep(20000);
    // This read is the step under test and not just a check: without it the write below would have
    // nothing recorded to work from.
    ASSERT_EQ(json(BoardsModuleStorage::read(viaRead.path())), json(list));
    if (c.onDisk) {
      for (const TempDir* d : {&viaRead, &viaScan}) {
        c.onDisk([d](const char* relative) { return d->file(QStringLiteral("boards/") + QString::fromUtf8(relative)); });
      }
    }
    if (c.edit) c.edit(list);
    const BoardsWriteStats afterRead = BoardsModuleStorage::write(viaRead.path(), list);
    BoardsModuleStorage::forgetWrittenState(viaScan.path());
    const BoardsWriteStats scanned = BoardsModuleStorage::write(viaScan.path(), list);
    // Equal counts show that the shorter way neither misses a changed file nor rewrites one that
    // is still right.
    EXPECT_EQ(afterRead.filesWritten, scanned.filesWritten);
    EXPECT_EQ(treeFiles(viaRead.path()), treeFiles(viaScan.path()));
    EXPECT_EQ(json(BoardsModuleStorage::read(viaRead.path())), json(list));
  }
}

TEST_F(BoardsStorageTest, AnEditRewritesOnlyItsOwnFileAndAnUnchangedWriteNothing) {
  auto list = twoBoards();
  BoardsModuleStorage::write(root(), list);
  std::map<QString, qint64> before;
  // The keys are relative to the root and so start with boards/, which is why they are resolved
  // with dir.file and not with at().
  for (const auto& [relative, bytes] : treeFiles(root())) before[relative] = mtimeNs(dir.file(relative));
  ::usleep(20000);
  // The due date is stored in content.txt only; the meta.json of the task holds the id and
  // createdAt and must stay untouched.
  list[0].boards[0].tasks[1].due = QStringLiteral("2026-03-01");
  const BoardsWriteStats stats = BoardsModuleStorage::write(root(), list);
  EXPECT_EQ(stats.filesWritten, 1);
  EXPECT_FALSE(stats.scannedTree);
  QStringList changed;
  for (const auto& [relative, mtime] : before) {
    if (mtimeNs(dir.file(relative)) != mtime) changed << relative;
  }
  EXPECT_EQ(changed, QStringList({"boards/W/B/T2/content.txt"}));
  EXPECT_EQ(BoardsModuleStorage::write(root(), list).filesWritten, 0);
  // A read leaves the tree known as well: the next write needs no scan.
  EXPECT_EQ(json(BoardsModuleStorage::read(root())), json(list));
  list[0].boards[1].tasks[0].title = QStringLiteral("T9 renamed");
  const BoardsWriteStats afterRead = BoardsModuleStorage::write(root(), list);
  EXPECT_FALSE(afterRead.scannedTree);
  // A new title renames the folder as well as changing the content, and both work from what the
  // read has recorded.
  EXPECT_EQ(afterRead.directoriesRenamed, 1);
  EXPECT_EQ(readText(at("W/C/T9 renamed/content.txt")).section('\n', 0, 0), "title: T9 renamed");
}

// A write that fails leaves nothing in memory claiming the disk holds what
// it was to write: the next write writes it, also when the failure left no
// trace on disk at all (the first round), and when it failed halfway after
// a folder was renamed (the second).
TEST_F(BoardsStorageTest, AFailedWriteIsWrittenByTheNextOne) {
  auto list = twoBoards();
  BoardsModuleStorage::write(root(), list);
  // The hook is global and would outlive this test. The destructor clears it even when an
  // assertion or an exception leaves the test early, so later tests can write again.
  struct HookGuard {
    ~HookGuard() { StorageFs::setBeforeWriteHook(nullptr); }
  } guard;
  struct Round {
    const char* failing;
    std::function<void(TaskItem&)> edit;
  };
  // The edits build on each other: the second round starts from the saved result of the first and
  // gives the same task a new title. Its folder is renamed before the content is written, so the
  // failing path already has the new name.
  const std::vector<Round> rounds = {
      {"/T1/content.txt", [](TaskItem& t) { t.description = QStringLiteral("first"); }},
      {"/T1 new/content.txt",
       [](TaskItem& t) {
         t.title = QStringLiteral("T1 new");
         t.description = QStringLiteral("second");
       }},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.failing);
    const QString failing = QString::fromUtf8(round.failing);
    StorageFs::setBeforeWriteHook([failing](const QString& target) {
      // Throws before the target is touched, as a full disk would, and lets the other files
      // through.
      if (target.endsWith(failing)) throw FileSystemError(QStringLiteral("disk full"), target, ENOSPC);
    });
    round.edit(list[0].boards[0].tasks[0]);
    EXPECT_THROW(BoardsModuleStorage::write(root(), list), FileSystemError);
    StorageFs::setBeforeWriteHook(nullptr);
    // The list is the same as in the failed call. Had that call marked the content as written,
    // this one would find no difference and write nothing.
    EXPECT_GE(BoardsModuleStorage::write(root(), list).filesWritten, 1);
    EXPECT_EQ(readBytes(dir.file(QStringLiteral("boards/W/B") + failing)),
              BoardsModuleStorage::buildTaskContent(list[0].boards[0].tasks[0]).toUtf8());
  }
  EXPECT_EQ(json(BoardsModuleStorage::read(root())), json(list));
  // The rename from the failed second round must be carried to its end, without a leftover folder
  // under the old name.
  EXPECT_FALSE(QFileInfo::exists(at("W/B/T1")));
}
