#pragma once

// The notes search: folders and files found by name, path, title and text,
// ranked, with a text excerpt around the match and the runs of a text that
// a query highlights. Works on the state in memory only; never reads files.

#include <QHash>
#include <QString>
#include <atomic>
#include <optional>
#include <vector>

#include "workspace/workspace_state.h"
#include "features/notes/application/notes_explorer_model.h"

struct NotesSearchResult {
  enum class Kind { folder, note };
  Kind kind = Kind::folder;
  QString id;
  QString name;       // folder name, or the note's file name with extension
  QString pathLabel;  // folder: its own path; note: its folder's path
  int matchRank = 0;  // 0..4, lower first
  std::optional<QString> snippet;

  // "folder:" or "note:" + id: the explorer item id of the hit.
  QString key() const { return (kind == Kind::folder ? ExplorerIds::folder(id) : ExplorerIds::note(id)); }
};

namespace NotesSearchTexts {
// "没有匹配“<query>”的目录或文件。"
QString noMatch(const QString& query);
QString folderHeading(int count);  // "目录 (<n>)"
QString noteHeading(int count);    // "文件与笔记 (<n>)"
}  // namespace NotesSearchTexts

// The query as matched: trimmed and lower-cased.
QString normalizedNotesSearch(const QString& query);

// The searchable text of a file: the plain text of a native note's document
// (one line per block), a text file's content, nothing for other files.
QString noteSearchText(const NoteEntry& note);

// An excerpt of `text` around the first match of the normalised query: 24
// characters before, 48 after, "..." where cut; the first 96 characters
// when the query is not in the text; none for a blank text.
std::optional<QString> searchSnippet(const QString& text, const QString& normalizedQuery);

// One run of a highlighted text.
struct HighlightRun {
  QString text;
  bool highlighted = false;
  bool operator==(const HighlightRun& other) const = default;
};
// The text cut into plain and highlighted runs; matches ignore letter case,
// keep the text's own case and never overlap.
std::vector<HighlightRun> highlightedSpan(const QString& text, const QString& query);

// Remembers the flattened texts of the notes between two searches, keyed by
// note id and checked against the note's content, so a keystroke does not
// parse every note again. Optional for every search call. One copy of each
// text is kept: the collapsed text, whose lower-cased form shares its
// characters unless lower-casing changes some.
class NotesSearchCache {
 public:
  struct Entry {
    QString fileName;
    QString title;
    NoteBody content;  // the note's own body (shared, not copied): freshness
    NoteEntryKind kind = NoteEntryKind::nativeNote;
    QString flat;       // the searchable text, white space collapsed, trimmed
    QString lowerFlat;  // matching: a query without white space matches
                        // the collapsed text exactly where it matches the text
    QString lowerName;
    QString lowerTitle;
    quint64 generation = 0;
  };
  // Fills the entries of changed or new notes at once, in parallel. Once
  // `cancelled` is set the rest is skipped and nothing is added.
  void prepare(const std::vector<NoteEntry>& notes, const std::atomic_bool* cancelled = nullptr);
  void prepare(const NoteList& notes, const std::atomic_bool* cancelled = nullptr);
  const Entry& entryFor(const NoteEntry& note);
  // Drops the entries of notes not asked for since the last call.
  void prune();
  int size() const { return static_cast<int>(entries_.size()); }

 private:
  void prepareMissing(std::vector<const NoteEntry*> missing, const std::atomic_bool* cancelled);
  template <class Notes>
  std::vector<const NoteEntry*> missingOf(const Notes& notes) const;
  QHash<QString, Entry> entries_;
  quint64 generation_ = 1;
};

// searchSnippet on a text already collapsed (`flat`) with its lower-cased form.
std::optional<QString> searchSnippetOfFlat(const QString& flat, const QString& lowerFlat,
                                           const QString& normalizedQuery);

std::vector<NotesSearchResult> folderSearchResults(const WorkspaceState& state, const QString& query);
// `cancelled`: checked while matching; once set, the search stops and gives
// no results (a later query replaced it).
std::vector<NotesSearchResult> noteSearchResults(const WorkspaceState& state, const QString& query,
                                                 NotesTreeSortMode mode, NotesSearchCache* cache = nullptr,
                                                 const std::atomic_bool* cancelled = nullptr);
// Folder hits, then note hits.
std::vector<NotesSearchResult> combinedNotesSearchResults(const WorkspaceState& state, const QString& query,
                                                          NotesTreeSortMode mode, NotesSearchCache* cache = nullptr);

// What a key press in the search field does (with a non-empty query and
// results): move the keyboard selection, open the selected hit, clear the
// field, or nothing (the key goes on to the field).
enum class NotesSearchKeyAction { notHandled, moved, activate, clear };
NotesSearchKeyAction notesSearchKey(int key, bool queryEmpty, int resultCount, int& selectedIndex);
