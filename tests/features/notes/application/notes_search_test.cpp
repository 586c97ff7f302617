/*
 * Checks the notes search: ranking of folder and note hits, snippets, highlighted runs, keyboard
 * handling, and the cache that keeps searchable texts between searches. Builders make a
 * WorkspaceState from literal records, which is then searched with a query, a sort mode and, for
 * notes, an optional cache and cancel flag. The cache can be filled in bulk with prepare, and a
 * later search brings it in line with the notes it is given. The last two tests run prepare on its
 * own thread and use semaphores or a foreground scope to fix the order of events.
 */
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "core/threads/foreground_work.h"
#include "features/notes/domain/note_file_codec.h"
#include "features/notes/application/notes_search.h"

namespace {

// Content is stored as given, so a native note needs its text wrapped by nativeText first, while a
// text file takes the plain string.
NoteEntry entry(const QString& id, const QString& folderId, NoteEntryKind kind, const QString& content) {
  NoteEntry e;
  e.id = id;
  e.folderId = folderId;
  e.fileName = id.section('/', -1);
  e.title = e.fileName.section('.', 0, 0);
  e.relativePath = id;
  e.kind = kind;
  e.content = content;
  return e;
}

WorkspaceState state(std::vector<NoteFolder> folders, std::vector<NoteEntry> notes) {
  return WorkspaceState{}.copyWith({.folders = makeSharedList(folders), .notes = makeSharedList(notes)});
}

// Native notes hold a serialized document rather than plain words, so a hit on such a note shows
// that the search reads the text out of the document.
QString nativeText(const QString& text) {
  return NoteFileCodec::serializeNoteDocument(NoteFileCodec::legacyNoteDocument(text));
}

TEST(NotesSearch, RanksFolderAndNoteHits) {
  const auto s = state({NoteFolder{"notes/项目", "项目", std::nullopt, "", ""},
                        NoteFolder{"notes/项目/规划", "规划", "notes/项目", "", ""},
                        NoteFolder{"notes/Plans", "Plans", std::nullopt, "", ""}},
                       {entry("notes/周报.note", kNotesRootId, NoteEntryKind::nativeNote, nativeText("本周")),
                        entry("notes/项目/plan-b.md", "notes/项目", NoteEntryKind::textFile, "x"),
                        entry("notes/项目/data.bin", "notes/项目", NoteEntryKind::binaryFile, "")});
  // Gives the rank of one id within the combined results, or -1 when the query does not find it.
  // Folders and notes are searched alike, which works because their ids differ here.
  auto rankOf = [&](const QString& query, const QString& id) {
    for (const auto& hit : combinedNotesSearchResults(s, query, NotesTreeSortMode::nameAsc)) {
      if (hit.id == id) return hit.matchRank;
    }
    return -1;
  };
  // In these cases 0 is a match at the start of the name, 1 one further inside it, 2 and 3 matches
  // in the folder path, and 4 a match in the note's text. A lower rank is the better hit.
  EXPECT_EQ(rankOf("规划", "notes/项目/规划"), 0);
  EXPECT_EQ(rankOf("项目", "notes/项目/规划"), 2);
  EXPECT_EQ(rankOf("目 / 规", "notes/项目/规划"), 3);
  EXPECT_EQ(rankOf("笔记根目录", "notes/周报.note"), 3);
  // Blanks around the query are trimmed before matching, and a query of blanks alone finds
  // nothing.
  EXPECT_EQ(rankOf("  本周 ", "notes/周报.note"), 4);
  EXPECT_EQ(rankOf("PLAN", "notes/Plans"), 0);
  EXPECT_EQ(rankOf("plan", "notes/项目/plan-b.md"), 0);
  EXPECT_EQ(rankOf("-b", "notes/项目/plan-b.md"), 1);
  EXPECT_EQ(rankOf("项目", "notes/项目/data.bin"), 3);
  EXPECT_EQ(rankOf("本", "notes/项目/data.bin"), -1);
  EXPECT_TRUE(combinedNotesSearchResults(s, "   ", NotesTreeSortMode::nameAsc).empty());

  // Folders first, then notes; each by rank then name.
  const auto hits = combinedNotesSearchResults(s, "项目", NotesTreeSortMode::nameAsc);
  // The size is asserted, not just expected, because the lines below index into the list.
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].id, "notes/项目");
  EXPECT_EQ(hits[1].id, "notes/项目/规划");
  EXPECT_EQ(hits[1].pathLabel, "项目 / 规划");
  EXPECT_EQ(hits[2].kind, NotesSearchResult::Kind::note);
  EXPECT_EQ(hits[2].name, "data.bin");
  // A binary file has no text to quote, so its hit carries no snippet.
  EXPECT_FALSE(hits[2].snippet.has_value());
  EXPECT_EQ(hits[3].key(), "note:notes/项目/plan-b.md");
}

TEST(NotesSearch, SnippetTable) {
  // Here the match starts at index 200 with 100 characters after it. The snippet keeps 24
  // characters before the match and 48 after, and each cut end gets three dots.
  const QString filler200 = QString(200, QChar('a'));
  const QString tail = QString(100, QChar('b'));
  // Longer than the 96 characters kept from the start when the query is not in the text, so the
  // dots appear only at the end.
  const QString long150 = QString(150, QChar('c'));
  struct Case {
    QString text;
    QString query;
    // Empty when the text is nothing but white space. Otherwise runs of blanks, tabs and line
    // breaks each become a single blank.
    std::optional<QString> snippet;
  } cases[] = {
      {filler200 + "key" + tail, "key", "..." + QString(24, 'a') + "key" + QString(48, 'b') + "..."},
      {"short key here", "key", "short key here"},
      {QString(10, 'a') + "key" + QString(10, 'b'), "key", QString(10, 'a') + "key" + QString(10, 'b')},
      {long150, "zzz", QString(96, 'c') + "..."},
      {"line one\r\n\r\n  line\ttwo", "zzz", "line one line two"},
      {" \n\t ", "x", std::nullopt},
      {"Alpha KEY", "key", "Alpha KEY"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(searchSnippet(c.text, c.query), c.snippet) << c.text.left(30).toStdString();
  }
}

TEST(NotesSearch, HighlightedRunsKeepTheTextsCase) {
  // The match ignores case but the runs are cut from the original text, so joining them gives
  // Retire.md back unchanged.
  const std::vector<HighlightRun> expected{{"Re", true}, {"ti", false}, {"re", true}, {".md", false}};
  EXPECT_EQ(highlightedSpan("Retire.md", "re"), expected);
  EXPECT_EQ(highlightedSpan("abc", ""), (std::vector<HighlightRun>{{"abc", false}}));
  // Matches do not overlap: after the one at 0 the scan goes on at 2, which leaves a single plain
  // a.
  EXPECT_EQ(highlightedSpan("aaa", "aa"), (std::vector<HighlightRun>{{"aa", true}, {"a", false}}));
}

TEST(NotesSearch, KeyboardMovesWithinTheResults) {
  int index = 0;
  // Four presses with three results move the index 1, 2, 2, 2. It stops at the last result, and
  // the key still counts as moved.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(notesSearchKey(Qt::Key_Down, false, 3, index), NotesSearchKeyAction::moved);
  EXPECT_EQ(index, 2);
  index = 0;
  EXPECT_EQ(notesSearchKey(Qt::Key_Up, false, 3, index), NotesSearchKeyAction::moved);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(notesSearchKey(Qt::Key_Return, false, 3, index), NotesSearchKeyAction::activate);
  EXPECT_EQ(notesSearchKey(Qt::Key_Escape, false, 3, index), NotesSearchKeyAction::clear);
  // With the flag set and no results, Escape is left unhandled, so the caller can give it another
  // meaning.
  EXPECT_EQ(notesSearchKey(Qt::Key_Escape, true, 0, index), NotesSearchKeyAction::notHandled);
  EXPECT_EQ(notesSearchKey(Qt::Key_A, false, 3, index), NotesSearchKeyAction::notHandled);
}

TEST(NotesSearch, CacheFollowsChangedContent) {
  NotesSearchCache cache;
  auto s = state({}, {entry("notes/a.note", kNotesRootId, NoteEntryKind::nativeNote, nativeText("old words"))});
  EXPECT_EQ(noteSearchResults(s, "old", NotesTreeSortMode::nameAsc, &cache).size(), 1u);
  // Same id with new content: an entry looked up by id alone would still answer with the old
  // words.
  s = state({}, {entry("notes/a.note", kNotesRootId, NoteEntryKind::nativeNote, nativeText("new words"))});
  EXPECT_TRUE(noteSearchResults(s, "old", NotesTreeSortMode::nameAsc, &cache).empty());
  EXPECT_EQ(noteSearchResults(s, "new", NotesTreeSortMode::nameAsc, &cache).size(), 1u);
  s = state({}, {});
  // Called only for its effect on the cache; searching an empty list must drop the entry of the
  // note that is gone.
  noteSearchResults(s, "new", NotesTreeSortMode::nameAsc, &cache);
  EXPECT_EQ(cache.size(), 0);
}

// What the search finds, asked without a cache and through a cache filled in
// bulk (more notes than the cache fills one by one) and then kept while notes
// are added, changed and deleted: the same hits, ranks and snippets.
TEST(NotesSearch, FindsTheSameThroughTheIndexAsItChanges) {
  using K = NoteEntryKind;
  const std::vector<NoteFolder> folders{NoteFolder{"notes/Projects", "Projects", std::nullopt, "", ""},
                                        NoteFolder{"notes/项目", "项目", std::nullopt, "", ""},
                                        NoteFolder{"notes/filler", "filler", std::nullopt, "", ""}};
  std::vector<NoteEntry> notes{
      entry("notes/Projects/Plan-A.md", "notes/Projects", K::textFile,
            "Budget review, Q3: numbers (draft)\r\nsecond line"),
      entry("notes/项目/周报.note", "notes/项目", K::nativeNote,
            QString::fromUtf8(R"({"format":"blocks_v1","version":1,"blocks":[)"
                              R"({"id":"h","type":"heading","level":1,"text":"本周进展"},)"
                              R"({"id":"p","type":"paragraph","delta":[{"insert":"完成了第9999篇的整理。\n"}]}]})")),
      entry("notes/readme.txt", kNotesRootId, K::textFile, "Hello WORLD\nsplit  line"),
      entry("notes/data.bin", kNotesRootId, K::binaryFile, ""),
  };
  // These bring the list to 104 notes. None of the queries below matches them, so they add bulk
  // without changing the expected hits.
  for (int i = 0; i < 100; ++i) {
    notes.push_back(entry(QString("notes/filler/f%1.txt").arg(i), "notes/filler", K::textFile, "zzz"));
  }
  using Hits = std::vector<std::pair<QString, int>>;
  struct Case {
    QString query;
    Hits expected;  // id and rank, in result order
  };
  // Besides the ranks, the queries cover case, punctuation, digits among Chinese characters, and
  // blanks, which must match the text exactly.
  const std::vector<Case> cases{
      {"budget", {{"notes/Projects/Plan-A.md", 4}}},
      {"BUDGET", {{"notes/Projects/Plan-A.md", 4}}},
      {"q3:", {{"notes/Projects/Plan-A.md", 4}}},
      {"(draft)", {{"notes/Projects/Plan-A.md", 4}}},
      {"(draft) second", {}},  // a line break is not a blank
      {"hello world", {{"notes/readme.txt", 4}}},
      {"split line", {}},  // two blanks in the text
      {"split  line", {{"notes/readme.txt", 4}}},
      {"第9999篇", {{"notes/项目/周报.note", 4}}},
      {"进展", {{"notes/项目/周报.note", 4}}},
      {"周报", {{"notes/项目/周报.note", 0}}},
      {"项目", {{"notes/项目/周报.note", 3}}},
      {"plan", {{"notes/Projects/Plan-A.md", 0}}},
      {"A.MD", {{"notes/Projects/Plan-A.md", 1}}},
      {"bin", {{"notes/data.bin", 1}}},
      {"。", {{"notes/项目/周报.note", 4}}},
  };
  const auto run = [](const WorkspaceState& s, const QString& query, NotesSearchCache* cache) {
    return noteSearchResults(s, query, NotesTreeSortMode::nameAsc, cache);
  };
  // Order counts, since the lists are compared position by position.
  const auto same = [](const std::vector<NotesSearchResult>& a, const std::vector<NotesSearchResult>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].id != b[i].id || a[i].matchRank != b[i].matchRank || a[i].snippet != b[i].snippet) return false;
    }
    return true;
  };
  NotesSearchCache cache;
  auto s = state(folders, notes);
  // Filling the cache before any search makes the queries below run against texts built in bulk.
  cache.prepare(*s.notes);
  EXPECT_EQ(cache.size(), static_cast<int>(notes.size()));
  for (const Case& c : cases) {
    // The search without a cache is the reference: it is checked against the literal hits, and the
    // cached search is then checked against it, snippets included.
    const auto plain = run(s, c.query, nullptr);
    Hits got;
    for (const auto& hit : plain) got.emplace_back(hit.id, hit.matchRank);
    EXPECT_EQ(got, c.expected) << c.query.toStdString();
    EXPECT_TRUE(same(run(s, c.query, &cache), plain)) << c.query.toStdString();
  }
  // Reads s and the cache by reference, so it asks the state current at the time of the call. The
  // two marker strings tell no hit apart from a hit without a snippet.
  const auto snippetOf = [&](const QString& query) {
    const auto hits = run(s, query, &cache);
    return hits.empty() ? QString("<none>") : hits[0].snippet.value_or(QString("<no snippet>"));
  };
  // The heading and the paragraph are joined by one blank, and the line break that ends the
  // paragraph is gone.
  EXPECT_EQ(snippetOf("第9999篇"), "本周进展 完成了第9999篇的整理。");
  // The line break shows as a blank here, although the query "(draft) second" finds nothing: only
  // the snippet has its white space folded, not the text that is matched.
  EXPECT_EQ(snippetOf("budget"), "Budget review, Q3: numbers (draft) second line");

  // Changed after the index was built: one note edited, one added at the
  // end of the list, one deleted.
  notes[0].content = "nothing about money";
  // Erasing from the middle moves every later note one place down, so cached texts tied to list
  // positions would now belong to the wrong notes.
  notes.erase(notes.begin() + 2);  // readme.txt
  notes.push_back(entry("notes/late.txt", kNotesRootId, K::textFile, "Budget, late"));
  s = state(folders, notes);
  // prepare is not called again; the search itself has to notice the edit, the new note and the
  // deletion.
  EXPECT_EQ(run(s, "budget", &cache).size(), 1u);
  EXPECT_EQ(run(s, "budget", &cache)[0].id, "notes/late.txt");
  EXPECT_TRUE(run(s, "hello world", &cache).empty());
  // The literal hits no longer hold after the edits, so the cached search is compared with the
  // uncached one alone.
  for (const Case& c : cases) EXPECT_TRUE(same(run(s, c.query, &cache), run(s, c.query, nullptr))) << c.query.toStdString();
  // One note removed and one added leaves 104, so an entry kept for the deleted note would show as
  // 105.
  EXPECT_EQ(cache.size(), static_cast<int>(notes.size()));
}

// A search whose query was replaced stops and gives nothing.
TEST(NotesSearch, ACancelledSearchGivesNoHits) {
  std::vector<NoteEntry> notes;
  for (int i = 0; i < 600; ++i) notes.push_back(entry(QString("notes/n%1.txt").arg(i), kNotesRootId, NoteEntryKind::textFile, "word"));
  const auto s = state({}, notes);
  std::atomic_bool cancelled{false};
  // Passing a flag that is not set must not change the result: all 600 notes are found.
  EXPECT_EQ(noteSearchResults(s, "word", NotesTreeSortMode::nameAsc, nullptr, &cancelled).size(), 600u);
  cancelled = true;
  // The flag is already set when the search starts, and the result is empty rather than a partial
  // list.
  EXPECT_TRUE(noteSearchResults(s, "word", NotesTreeSortMode::nameAsc, nullptr, &cancelled).empty());
}

}  // namespace

TEST(NotesSearch, PreparingALargeFolderLeavesTheGlobalPoolToPainting) {
  // Every thread of the global pool is taken (the toolkit's painting hands
  // its larger fills there and waits for them, so the build must not fill
  // it, nor wait for it): the texts of a large folder are still built. Each
  // blocker waits for the release below; one that gave up first means the
  // build waited for the global pool.
  std::vector<NoteEntry> notes;
  for (int i = 0; i < 300; ++i) {
    notes.push_back(entry(QStringLiteral("notes/n%1.note").arg(i), kNotesRootId, NoteEntryKind::nativeNote,
                          nativeText(QStringLiteral("正文 %1").arg(i))));
  }
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  // Two gates: each blocker signals started once it holds a pool thread, then waits on release.
  QSemaphore started;
  QSemaphore release;
  std::atomic<int> gaveUp{0};
  for (int i = 0; i < threads; ++i) {
    pool->start([&] {
      started.release();
      // The wait ends after 20 seconds, so a build that depends on the pool makes the test fail
      // instead of hanging for good.
      if (!release.tryAcquire(1, 20000)) ++gaveUp;
    });
  }
  // Waits until every pool thread is held; starting the build earlier could let it slip onto a
  // free one.
  started.acquire(threads);
  NotesSearchCache cache;
  std::thread build([&] { cache.prepare(notes); });
  // Joining before the release is the point of the test: the build has to finish while the pool is
  // still full.
  build.join();
  release.release(threads);
  // The blockers use this function's locals by reference, so they must all be done before it
  // returns, and before gaveUp is read.
  pool->waitForDone();
  EXPECT_EQ(gaveUp.load(), 0);
  EXPECT_TRUE(cache.entryFor(notes[123]).flat.contains(QStringLiteral("正文 123")));
}

TEST(NotesSearch, TheTextsOfALargeFolderWaitForAnEditsStepAndAreAllBuiltAfterIt) {
  // An edit's step on a worker (a rename) runs while the texts are built:
  // the build's threads wait for it, and the build ends with every text
  // once the step is done.
  std::vector<NoteEntry> notes;
  for (int i = 0; i < 300; ++i) {
    notes.push_back(entry(QStringLiteral("notes/n%1.note").arg(i), kNotesRootId, NoteEntryKind::nativeNote,
                          nativeText(QStringLiteral("正文 %1").arg(i))));
  }
  // The limit outlives this test, so the usual value is kept and put back at the end.
  const std::chrono::milliseconds usualLimit = foreground_work::holdLimit();
  // Far longer than the 10-second wait below, so the limit does not end the hold while the test is
  // still checking it.
  foreground_work::setHoldLimit(std::chrono::minutes(5));
  NotesSearchCache cache;
  std::atomic<bool> built{false};
  // Held in an optional so that reset can end the step at a chosen point rather than at the end of
  // the function.
  std::optional<foreground_work::Scope> edit(std::in_place);
  std::thread build([&] {
    cache.prepare(notes);
    built = true;
  });
  // Waits until a build thread is really held up; without this, built could be false merely
  // because the build had not begun. It is an EXPECT because leaving early would destroy a thread
  // that has not been joined, which ends the program.
  EXPECT_TRUE(QTest::qWaitFor([] { return foreground_work::waitingThreads() > 0; }, 10000));
  EXPECT_FALSE(built.load());
  // The step must end before the join, or this thread would wait for a build that is itself
  // waiting for the step.
  edit.reset();
  build.join();
  foreground_work::setHoldLimit(usualLimit);
  EXPECT_EQ(foreground_work::waitingThreads(), 0);
  EXPECT_EQ(cache.size(), 300);
  // Samples the first, a middle and the last note, since the size alone does not show that the
  // texts are right.
  for (int i : {0, 123, 299}) {
    EXPECT_TRUE(cache.entryFor(notes[i]).flat.contains(QStringLiteral("正文 %1").arg(i))) << i;
  }
}
