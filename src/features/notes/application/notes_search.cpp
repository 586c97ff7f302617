/*
 * Finds the folders and notes that match a typed query, ranks them and cuts a snippet from each
 * note's body. A query is trimmed and lower-cased first, then tested against names, titles, path
 * labels and flattened body text. NotesSearchCache keeps the lowered texts between searches:
 * prepare builds many missing entries in parallel, entryFor fetches or builds one and stamps it as
 * used, and prune then drops what the search did not touch. The remaining functions split text
 * into highlighted runs and translate key presses into actions on the result list.
 */
#include "features/notes/application/notes_search.h"

#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>

#include "core/threads/foreground_work.h"
#include "features/notes/domain/note_file_codec.h"

QString NotesSearchTexts::noMatch(const QString& query) {
  return QStringLiteral("没有匹配“%1”的目录或文件。").arg(query);
}
QString NotesSearchTexts::folderHeading(int count) { return QStringLiteral("目录 (%1)").arg(count); }
QString NotesSearchTexts::noteHeading(int count) { return QStringLiteral("文件与笔记 (%1)").arg(count); }

// White space inside the query is kept: "  Foo  Bar " becomes "foo  bar". Blank input becomes
// empty, which the result functions answer with no results.
QString normalizedNotesSearch(const QString& query) { return query.trimmed().toLower(); }

// Native notes are decoded to their plain text, so that a query does not match the storage format.
// Binary files have no body text and can be found only by name, title or path.
QString noteSearchText(const NoteEntry& note) {
  switch (note.kind) {
    case NoteEntryKind::nativeNote:
      return NoteFileCodec::noteDocumentPlainText(NoteFileCodec::noteDocumentForContent(true, note.passingText()));
    case NoteEntryKind::textFile:
      return note.passingText();
    case NoteEntryKind::binaryFile:
      return {};
  }
  return {};
}

std::optional<QString> searchSnippet(const QString& text, const QString& normalizedQuery) {
  QString s = text;
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s = s.simplified();
  return searchSnippetOfFlat(s, s.toLower(), normalizedQuery);
}

// s must already have its white space collapsed, and lower must be its lower-cased form, because
// positions found in lower are used to cut s.
std::optional<QString> searchSnippetOfFlat(const QString& s, const QString& lower, const QString& normalizedQuery) {
  if (s.isEmpty()) return std::nullopt;
  const qsizetype a = normalizedQuery.isEmpty() ? -1 : lower.indexOf(normalizedQuery);
  // No match is normal here: the note may have been found by its name, title or path. The snippet
  // then shows the start of the body, at most 96 characters plus dots.
  if (a < 0) {
    if (s.size() <= 96) return s;
    return s.left(96) + QStringLiteral("...");
  }
  // Keeps up to 24 characters before the match and 48 after it. A match of length 5 at 100 in a
  // text of 300 gives the range 76 to 153, with dots on both sides; a match at 10 starts at 0 and
  // has no leading dots.
  const qsizetype start = std::max<qsizetype>(0, a - 24);
  const qsizetype end = std::min<qsizetype>(s.size(), a + normalizedQuery.size() + 48);
  const QString excerpt = s.mid(start, end - start).trimmed();
  if (excerpt.isEmpty()) return std::nullopt;
  QString snippet;
  if (start > 0) snippet += QStringLiteral("...");
  snippet += excerpt;
  if (end < s.size()) snippet += QStringLiteral("...");
  return snippet;
}

// Splits the text into runs that, joined in order, give the text back: "Abcab" with the query "ab"
// gives "Ab" marked, "c" plain, "ab" marked. The query is not trimmed here.
std::vector<HighlightRun> highlightedSpan(const QString& text, const QString& query) {
  // Also protects the loop below: an empty query would match everywhere with length 0 and never
  // advance.
  if (query.isEmpty()) return {HighlightRun{text, false}};
  const QString lowerText = text.toLower();
  const QString lowerQuery = query.toLower();
  std::vector<HighlightRun> runs;
  qsizetype c = 0;
  while (c < text.size()) {
    const qsizetype at = lowerText.indexOf(lowerQuery, c);
    if (at < 0) {
      runs.push_back({text.mid(c), false});
      break;
    }
    if (at > c) runs.push_back({text.mid(c, at - c), false});
    runs.push_back({text.mid(at, lowerQuery.size()), true});
    c = at + lowerQuery.size();
  }
  return runs;
}

// --- cache ---

namespace {

// Compares every note field that makeEntry reads. A field added there must be added here too, or
// edits to it would leave stale texts in use. The folder is left out because paths are looked up
// anew in each search.
bool freshFor(const NotesSearchCache::Entry& e, const NoteEntry& note) {
  return e.content.sameAs(note.content) && e.kind == note.kind && e.fileName == note.fileName && e.title == note.title;
}

NotesSearchCache::Entry makeEntry(const NoteEntry& note) {
  NotesSearchCache::Entry e;
  e.fileName = note.fileName;
  e.title = note.title;
  e.content = note.content;
  e.kind = note.kind;
  // Decoding leaves room for every byte of the source: keep only the text.
  e.flat = noteSearchText(note).simplified();
  e.flat.squeeze();
  e.lowerFlat = e.flat.toLower();  // shares e.flat when nothing changes
  // Names and titles are lowered once here, so that each new query only has to compare.
  e.lowerName = note.fileName.toLower();
  e.lowerTitle = note.title.toLower();
  return e;
}

// The threads that build the search texts: a pool of their own. Spread
// over the global pool, the build took every one of its threads for
// seconds on a large folder, and the toolkit's painting hands its larger
// fills to that pool and waits for them: any page drawn meanwhile (the
// stickies board opened next) stalled until the build ended. Never
// destroyed; idle threads end after the pool's expiry.
QThreadPool& searchTextPool() {
  static QThreadPool* const pool = [] {
    auto* created = new QThreadPool();
    // idealThreadCount can be 1, so the lower bound keeps at least two workers.
    created->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    return created;
  }();
  return *pool;
}

}  // namespace

// Collects notes that have no entry or an outdated one. The pointers refer to the caller's
// container, which has to stay unchanged until prepareMissing returns.
template <class Notes>
std::vector<const NoteEntry*> NotesSearchCache::missingOf(const Notes& notes) const {
  std::vector<const NoteEntry*> missing;
  for (const auto& note : notes) {
    auto old = entries_.constFind(note.id);
    if (old == entries_.constEnd() || !freshFor(*old, note)) missing.push_back(&note);
  }
  return missing;
}

void NotesSearchCache::prepare(const std::vector<NoteEntry>& notes, const std::atomic_bool* cancelled) {
  prepareMissing(missingOf(notes), cancelled);
}

void NotesSearchCache::prepare(const NoteList& notes, const std::atomic_bool* cancelled) {
  prepareMissing(missingOf(notes), cancelled);
}

void NotesSearchCache::prepareMissing(std::vector<const NoteEntry*> missing, const std::atomic_bool* cancelled) {
  if (missing.size() < 64) return;  // not worth the threads; entryFor fills them
  // Parsing and flattening documents dominates a cold search: spread it.
  const QList<Entry> made = QtConcurrent::blockingMapped<QList<Entry>>(
      &searchTextPool(), missing, [cancelled](const NoteEntry* note) {
        // Once cancelled, the remaining notes yield blank entries so that the blocking call ends
        // soon.
        if (cancelled && cancelled->load()) return Entry{};
        // An edit's worker step goes first (see foreground_work).
        foreground_work::yieldToForeground();
        return makeEntry(*note);
      });
  // Drops the whole batch on cancellation, since it may hold blank entries that must not reach the
  // cache.
  if (cancelled && cancelled->load()) return;
  // Results come back in input order, so index i belongs to missing[i]. Only the calling thread
  // writes to entries_; the workers just return values.
  for (qsizetype i = 0; i < made.size(); ++i) entries_.insert(missing[i]->id, made[i]);
}

const NotesSearchCache::Entry& NotesSearchCache::entryFor(const NoteEntry& note) {
  auto it = entries_.find(note.id);
  if (it == entries_.end() || !freshFor(*it, note)) it = entries_.insert(note.id, makeEntry(note));
  // Marks the entry as used in the current round, which is what keeps it through the next prune.
  it->generation = generation_;
  return *it;
}

// Erases entries not fetched since the previous prune, such as those of deleted notes. With the
// counter at 5, entries stamped 5 stay and older ones go; the counter then becomes 6, so each must
// be fetched again to survive the next round.
void NotesSearchCache::prune() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = it->generation == generation_ ? std::next(it) : entries_.erase(it);
  }
  ++generation_;
}

// --- results ---

namespace {

// Lower-cased path labels of the folders, computed once per search.
class PathLabels {
 public:
  explicit PathLabels(const WorkspaceState& state) {
    for (const auto& folder : *state.folders) byId_.insert(folder.id, &folder);
  }
  // Labels keep their original case; callers lower them for matching. The returned reference
  // points into labels_, so use or copy it before the next call, which may insert and move the
  // stored values.
  const QString& label(const QString& folderId) {
    auto it = labels_.find(folderId);
    if (it != labels_.end()) return *it;
    QString label;
    if (folderId == kNotesRootId || !byId_.contains(folderId)) {
      label = NotesExplorerTexts::rootPathLabel;
    } else {
      QStringList names;
      const NoteFolder* current = byId_.value(folderId);
      // The bound ends the walk when parent records form a loop: with 3 folders it takes at most 4
      // steps.
      for (int guard = 0; current && guard <= byId_.size(); ++guard) {
        names.prepend(current->name);
        current = current->parentId ? byId_.value(*current->parentId) : nullptr;
      }
      label = names.join(QStringLiteral(" / "));
    }
    return *labels_.insert(folderId, label);
  }

 private:
  QHash<QString, const NoteFolder*> byId_;
  QHash<QString, QString> labels_;
};

// Smaller ranks come first, then names without regard to case. The stable sort leaves full ties in
// the order they were found.
void rankSort(std::vector<NotesSearchResult>& results) {
  std::stable_sort(results.begin(), results.end(), [](const NotesSearchResult& a, const NotesSearchResult& b) {
    if (a.matchRank != b.matchRank) return a.matchRank < b.matchRank;
    return compareNames(a.name, b.name) < 0;
  });
}

}  // namespace

std::vector<NotesSearchResult> folderSearchResults(const WorkspaceState& state, const QString& query) {
  const QString q = normalizedNotesSearch(query);
  std::vector<NotesSearchResult> results;
  if (q.isEmpty()) return results;
  PathLabels paths(state);
  for (const auto& folder : *state.folders) {
    const QString name = folder.name.toLower();
    const QString& pathLabel = paths.label(folder.id);
    const QString path = pathLabel.toLower();
    if (!name.contains(q) && !path.contains(q)) continue;
    NotesSearchResult hit;
    hit.kind = NotesSearchResult::Kind::folder;
    hit.id = folder.id;
    hit.name = folder.name;
    hit.pathLabel = pathLabel;
    // A path label ends with the folder's own name, so a folder also matches through its parents.
    // For "Plans" inside "Work", "plan" ranks 0, "lan" 1, "work" 2 and "ork" 3.
    hit.matchRank = name.startsWith(q) ? 0 : name.contains(q) ? 1 : path.startsWith(q) ? 2 : 3;
    results.push_back(std::move(hit));
  }
  rankSort(results);
  return results;
}

std::vector<NotesSearchResult> noteSearchResults(const WorkspaceState& state, const QString& query,
                                                 NotesTreeSortMode mode, NotesSearchCache* cache,
                                                 const std::atomic_bool* cancelled) {
  const QString q = normalizedNotesSearch(query);
  std::vector<NotesSearchResult> results;
  if (q.isEmpty()) return results;
  PathLabels paths(state);
  QHash<QString, QString> lowerPaths;
  NotesSearchCache local;
  // Without a caller's cache a temporary one is filled, so the code below is the same in both
  // cases, but nothing is kept for the next search.
  NotesSearchCache& texts = cache ? *cache : local;
  texts.prepare(*state.notes);
  // A query with white space inside matches the text as stored (a line
  // break is not a blank). Where it does, the collapsed text holds the
  // collapsed query: only those notes are flattened again.
  const bool spaced = std::any_of(q.begin(), q.end(), [](QChar c) { return c.isSpace(); });
  const QString collapsedQuery = spaced ? q.simplified() : q;
  std::size_t seen = 0;
  struct Hit {
    const NoteEntry* note;
    const NotesSearchCache::Entry* texts;
    int rank;
  };
  std::vector<Hit> hits;
  for (const NoteEntry& note : *state.notes) {
    // The flag is read once per 256 notes to keep the loop cheap. A cancelled search returns an
    // empty list, so the caller has to look at the flag to tell it from a search without hits. It
    // also leaves before prune and thus discards no cache entries.
    if (cancelled && (++seen % 256) == 0 && cancelled->load(std::memory_order_relaxed)) return {};
    const NotesSearchCache::Entry& e = texts.entryFor(note);
    // Notes of one folder share a path, so its label is lowered only once per search.
    auto lp = lowerPaths.find(note.folderId);
    if (lp == lowerPaths.end()) lp = lowerPaths.insert(note.folderId, paths.label(note.folderId).toLower());
    // The first test that succeeds sets the rank, so the better kinds of match come first and the
    // costly body test last. For "report.note", "rep" ranks 0 and "port" ranks 1.
    int rank = -1;
    if (e.lowerName.startsWith(q)) {
      rank = 0;
    } else if (e.lowerName.contains(q)) {
      rank = 1;
    } else if (e.lowerTitle.contains(q)) {
      rank = 2;
    } else if (lp->contains(q)) {
      rank = 3;
    } else if (e.lowerFlat.contains(collapsedQuery) && (!spaced || noteSearchText(note).toLower().contains(q))) {
      rank = 4;
    }
    if (rank >= 0) hits.push_back({&note, &e, rank});
  }
  // Rank, then name lower-cased; hits equal in both follow the explorer's order.
  std::sort(hits.begin(), hits.end(), [mode](const Hit& a, const Hit& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    // Compares the cached lowered names, which gives the same order as compareNames without
    // lowering both names at each step.
    const int byName = a.texts->lowerName.compare(b.texts->lowerName);
    if (byName != 0) return byName < 0;
    return compareNoteEntries(mode, *a.note, *b.note) < 0;
  });
  if (cancelled && cancelled->load(std::memory_order_relaxed)) return {};
  results.reserve(hits.size());
  for (const Hit& hit : hits) {
    NotesSearchResult result;
    result.kind = NotesSearchResult::Kind::note;
    result.id = hit.note->id;
    result.name = hit.note->fileName;
    result.pathLabel = paths.label(hit.note->folderId);
    result.matchRank = hit.rank;
    // The body is searched for the query as typed. If the collapsed text lacks it, as with two
    // blanks in a row, the snippet falls back to the start of the body.
    result.snippet = searchSnippetOfFlat(hit.texts->flat, hit.texts->lowerFlat, q);
    results.push_back(std::move(result));
  }
  // Has to come after the loop above, which still reads cache entries through the hits.
  if (cache) cache->prune();
  return results;
}

// Folders always precede notes; the two lists keep their own ranking and are not merged by rank.
std::vector<NotesSearchResult> combinedNotesSearchResults(const WorkspaceState& state, const QString& query,
                                                          NotesTreeSortMode mode, NotesSearchCache* cache) {
  std::vector<NotesSearchResult> all = folderSearchResults(state, query);
  std::vector<NotesSearchResult> notes = noteSearchResults(state, query, mode, cache);
  all.insert(all.end(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
  return all;
}

// Changes selectedIndex only for the arrow keys and stops at both ends without wrapping: with 3
// results, Down at 2 stays at 2. From -1, both Down and Up lead to 0.
NotesSearchKeyAction notesSearchKey(int key, bool queryEmpty, int resultCount, int& selectedIndex) {
  // With no query or no results even Enter and Escape are reported as not handled, leaving them to
  // the caller.
  if (queryEmpty || resultCount <= 0) return NotesSearchKeyAction::notHandled;
  switch (key) {
    case Qt::Key_Down:
      selectedIndex = std::min(selectedIndex + 1, resultCount - 1);
      return NotesSearchKeyAction::moved;
    case Qt::Key_Up:
      selectedIndex = std::max(selectedIndex - 1, 0);
      return NotesSearchKeyAction::moved;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return NotesSearchKeyAction::activate;
    case Qt::Key_Escape:
      return NotesSearchKeyAction::clear;
    default:
      return NotesSearchKeyAction::notHandled;
  }
}
