#pragma once

// The tab state of the IT tools workbench, without widgets: every tab of
// every tool, each tool's current tab, the current and the loaded tab, the
// tab counter and the sixteen session maps (tab id -> session record of a
// session tool). Also the rules that work on it (opening, numbering and
// closing tabs, which tab is current, pruning) and the runtime file's
// encoding and decoding.
//
// Adding a session tool means adding its record to
// it_tool_session_records.h and to `ItToolSessionMaps::Maps` below; every
// generic step (create on open, drop on close and prune, encode, decode)
// then covers it.

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/storage/json.h"
#include "features/it_tools/domain/it_tool_catalogue.h"
#include "features/it_tools/domain/it_tool_session_records.h"

// One tab of the workbench; never changes once made.
struct ItToolTabEntry {
  QString id;      // "it-tool-tab-" + counter
  QString toolId;  // catalogue id
  QString title;   // "标签N" for a session tool, else the tool's title

  Json toJson() const;
  // Each key as text (missing or null: empty); another type throws.
  static ItToolTabEntry fromJson(const Json& map);
  bool operator==(const ItToolTabEntry&) const = default;
};

// A map that keeps its insertion order (the file writes entries in that
// order). Small: lookups walk the entries.
template <class V>
class ItToolOrderedMap {
 public:
  using Entry = std::pair<QString, V>;

  V* find(const QString& key) {
    for (Entry& e : entries_) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
  const V* find(const QString& key) const {
    for (const Entry& e : entries_) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
  bool contains(const QString& key) const { return find(key) != nullptr; }
  // Sets the value; a new key goes to the end, an existing one keeps its place.
  V& set(const QString& key, V value) {
    if (V* existing = find(key)) {
      *existing = std::move(value);
      return *existing;
    }
    entries_.emplace_back(key, std::move(value));
    return entries_.back().second;
  }
  bool erase(const QString& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == key) {
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }
  // Drops every entry whose key `keep` refuses.
  template <class Pred>
  void retainKeys(Pred keep) {
    std::erase_if(entries_, [&keep](const Entry& e) { return !keep(e.first); });
  }
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  bool operator==(const ItToolOrderedMap&) const = default;

 private:
  std::vector<Entry> entries_;
};

// The sixteen session maps, in the runtime file's key order.
struct ItToolSessionMaps {
  using Maps = std::tuple<ItToolOrderedMap<JsonToolTabState>, ItToolOrderedMap<UrlToolTabState>,
                          ItToolOrderedMap<RegexToolTabState>, ItToolOrderedMap<TimeToolTabState>,
                          ItToolOrderedMap<CronToolTabState>, ItToolOrderedMap<LocalPortToolTabState>,
                          ItToolOrderedMap<HttpToolTabState>, ItToolOrderedMap<DnsToolTabState>,
                          ItToolOrderedMap<PortToolTabState>, ItToolOrderedMap<HashToolTabState>,
                          ItToolOrderedMap<Base64ToolTabState>, ItToolOrderedMap<JwtToolTabState>,
                          ItToolOrderedMap<PasswordGeneratorToolTabState>, ItToolOrderedMap<UuidToolTabState>,
                          ItToolOrderedMap<RandomToolTabState>, ItToolOrderedMap<DiceToolTabState>>;
  Maps maps;

  template <class R>
  ItToolOrderedMap<R>& of() {
    return std::get<ItToolOrderedMap<R>>(maps);
  }
  template <class R>
  const ItToolOrderedMap<R>& of() const {
    return std::get<ItToolOrderedMap<R>>(maps);
  }
  // Calls `f(map)` for each of the sixteen maps, in file order; the map's
  // record type is `ItToolRecordOf<decltype(map)>`.
  template <class F>
  void forEach(F&& f) {
    std::apply([&f](auto&... m) { (f(m), ...); }, maps);
  }
  template <class F>
  void forEach(F&& f) const {
    std::apply([&f](const auto&... m) { (f(m), ...); }, maps);
  }

  // Removes the tab's record from every map.
  void eraseTab(const QString& tabId);
  // Keeps only records of the given tab ids.
  void retainTabs(const QSet<QString>& tabIds);
  // Adds a new session of the tool under the tab id when the tool is a
  // session tool and has none there. True when one was added.
  bool ensureRecord(const QString& toolId, const QString& tabId);
  bool hasRecord(const QString& toolId, const QString& tabId) const;
  std::size_t recordCount() const;
  bool operator==(const ItToolSessionMaps&) const = default;
};

template <class M>
struct ItToolRecordOfMap;
template <class R>
struct ItToolRecordOfMap<ItToolOrderedMap<R>> {
  using type = R;
};
// The record type of a session map (for generic walks).
template <class M>
using ItToolRecordOf = typename ItToolRecordOfMap<std::decay_t<M>>::type;

// The sixteen session tools and the thirteen whose strip has a "+".
const QStringList& sessionItToolIds();
const QStringList& newTabItToolIds();
bool isSessionItTool(const QString& toolId);
bool opensNewItToolTabs(const QString& toolId);

struct ItToolWorkbenchState {
  std::vector<ItToolTabEntry> tabs;
  // Tool id -> its current tab, in the order tools first got an entry.
  ItToolOrderedMap<QString> activeTabIds;
  std::optional<QString> currentTabId;
  std::optional<QString> loadedTabId;
  std::int64_t counter = 1;
  ItToolSessionMaps sessions;

  const ItToolTabEntry* tab(const QString& tabId) const;
  // The tool's tabs in strip order.
  std::vector<const ItToolTabEntry*> tabsOf(const QString& toolId) const;
  bool operator==(const ItToolWorkbenchState&) const = default;
};

// The number of a new tab's label: the highest N of the tool's titles that
// read "标签N" after trimming, plus one; 1 when none does.
std::int64_t nextItToolTabLabelIndex(const ItToolWorkbenchState& workbench, const QString& toolId);

// Finds the tool's first tab (unless a duplicate of a session tool is asked
// for) or creates one: id from the counter, title "标签N" or the tool's
// title, appended, with a new session record for a session tool. Changes
// neither the current tab nor anything else.
ItToolTabEntry openItToolTabInternal(ItToolWorkbenchState& workbench, const ITToolItem& tool, bool duplicate);

// Closes a tab unless it is the last of the whole workbench or unknown. The
// next current tab is the active tool's tab at the closed position minus
// one (clamped), else the whole list's; it becomes current, its tool's
// active tab, and the loaded tab is cleared. Answers the next tab.
std::optional<ItToolTabEntry> closeItToolTab(ItToolWorkbenchState& workbench, const QString& tabId,
                                             const QString& activeItToolId);

// The current category (the active one, else the first), the current tool
// (the active tool of that category, else its first) and its current tab
// (the tool's remembered tab, else the current tab id when it is the
// tool's, else its first tab).
const ITToolCategory* currentItToolCategory(const ITToolCategoryList& catalogue, const QString& activeCategoryId);
const ITToolItem* currentItTool(const ITToolCategoryList& catalogue, const QString& activeCategoryId,
                                const QString& activeToolId);
const ItToolTabEntry* currentItToolTab(const ItToolWorkbenchState& workbench, const QString& toolId);

// Drops tabs whose tool the catalogue lacks and every record whose tab is
// gone. True when anything went.
bool pruneItToolTabs(ItToolWorkbenchState& workbench, const QSet<QString>& knownToolIds);
QSet<QString> itToolIdsOf(const ITToolCategoryList& catalogue);

// --- the runtime file ---

// The runtime file's object: the eighteen keys in order.
Json encodeItToolRuntime(const ItToolWorkbenchState& workbench);
// Its text (two-space indentation, characters as they are).
QString encodeItToolRuntimeText(const ItToolWorkbenchState& workbench);

// What a readable file restores: tabs of known tools, the active tab ids
// naming kept tabs of their tools, the records of kept tabs and the counter
// (1 + the highest tab number, "it-tool-tab-" taken off once; 0 for ids
// that are not numbers).
struct ItToolRuntimeContent {
  std::vector<ItToolTabEntry> tabs;
  ItToolOrderedMap<QString> activeTabIds;
  ItToolSessionMaps sessions;
  std::int64_t counter = 1;
  // What could not be read: tabs and session records left out (a record
  // that is not an object or holds a value of the wrong type), and the keys
  // whose value had the wrong type and read as absent (one reason each).
  int skippedRecords = 0;
  QStringList resetValues;
};
// Throws (JsonTypeError, JsonParseError) for a document that is not an
// object; anything inside that does not read is left out and counted.
ItToolRuntimeContent decodeItToolRuntime(const Json& document, const QSet<QString>& knownToolIds);
ItToolRuntimeContent decodeItToolRuntimeText(const QString& text, const QSet<QString>& knownToolIds);

// The number a tab id counts for: the id with its first "it-tool-tab-"
// removed, read as an integer (sign, decimal or 0x hexadecimal); 0 when it
// is none.
std::int64_t itToolTabNumber(const QString& tabId);

// The numeric clamp of the generator fields: nothing for a blank text;
// otherwise the decimal form of the trimmed text read as an integer (the
// fallback when it is none) limited to [minimum, maximum], returned only
// when it differs from `text`.
std::optional<QString> clampItToolNumericText(const QString& text, std::int64_t fallback, std::int64_t maximum,
                                              std::int64_t minimum);
