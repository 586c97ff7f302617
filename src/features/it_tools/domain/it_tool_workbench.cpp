/*
 * Keeps the list of open tool tabs in step with the session records that belong to them, and turns
 * both into the runtime file's JSON and back. A tab gets its id from a running counter, and its
 * record sits under the same id in the map of its tool, so opening, closing and pruning touch the
 * tab list and the maps together. Lookups of the current category, tool and tab fall back to the
 * first candidate when the stored choice no longer matches. Decoding reads the tabs first, since
 * active entries and records are kept only for tabs that survived, and then sets the counter past
 * the restored ids.
 */
#include "features/it_tools/domain/it_tool_workbench.h"

#include <algorithm>
#include <limits>

#include "core/storage/json_fields.h"
#include "features/it_tools/domain/text/text_integer.h"

// --- tab entry ---

Json ItToolTabEntry::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["toolId"] = jsonText(toolId);
  m["title"] = jsonText(title);
  return m;
}

ItToolTabEntry ItToolTabEntry::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("tab: expected an object");
  // A key that yields no text becomes an empty string, so an entry can come out with an empty id
  // or title.
  return {json_fields::optTextStrict(map, "id").value_or(QString()),
          json_fields::optTextStrict(map, "toolId").value_or(QString()),
          json_fields::optTextStrict(map, "title").value_or(QString())};
}

// --- tool sets ---

const QStringList& sessionItToolIds() {
  // These ids must equal the `kToolId` of the session records: a tool listed here without a
  // matching record type would open tabs for which `ensureRecord` adds nothing. The order matters
  // too, because `newTabItToolIds` takes a prefix of this list.
  static const QStringList ids{QStringLiteral("tool-json"),        QStringLiteral("tool-url-encode"),
                               QStringLiteral("tool-regex"),       QStringLiteral("tool-time"),
                               QStringLiteral("tool-cron"),        QStringLiteral("tool-local-port"),
                               QStringLiteral("tool-http"),        QStringLiteral("tool-dns"),
                               QStringLiteral("tool-port"),        QStringLiteral("tool-hash"),
                               QStringLiteral("tool-base64"),      QStringLiteral("tool-jwt"),
                               QStringLiteral("tool-password-generator"), QStringLiteral("tool-uuid"),
                               QStringLiteral("tool-random"),      QStringLiteral("tool-dice")};
  return ids;
}

const QStringList& newTabItToolIds() {
  // The first thirteen ids, up to the password generator; the UUID, random and dice tools are left
  // out. Inserting an id earlier in the list shifts this cut.
  static const QStringList ids = sessionItToolIds().mid(0, 13);
  return ids;
}

bool isSessionItTool(const QString& toolId) { return sessionItToolIds().contains(toolId); }
bool opensNewItToolTabs(const QString& toolId) { return newTabItToolIds().contains(toolId); }

// --- session maps ---

void ItToolSessionMaps::eraseTab(const QString& tabId) {
  // The tab id alone does not tell which tool it belongs to, so every map is asked to drop it.
  forEach([&tabId](auto& map) { map.erase(tabId); });
}

void ItToolSessionMaps::retainTabs(const QSet<QString>& tabIds) {
  forEach([&tabIds](auto& map) { map.retainKeys([&tabIds](const QString& key) { return tabIds.contains(key); }); });
}

bool ItToolSessionMaps::ensureRecord(const QString& toolId, const QString& tabId) {
  bool added = false;
  forEach([&](auto& map) {
    using R = ItToolRecordOf<decltype(map)>;
    // The return leaves only this map's visit, and the walk goes on to the next one. An existing
    // record is never replaced, so a caller that wants a fresh session must erase the old one
    // first.
    if (toolId != QLatin1String(R::kToolId) || map.contains(tabId)) return;
    map.set(tabId, R::fromTool());
    added = true;
  });
  return added;
}

bool ItToolSessionMaps::hasRecord(const QString& toolId, const QString& tabId) const {
  bool found = false;
  forEach([&](const auto& map) {
    using R = ItToolRecordOf<decltype(map)>;
    if (toolId == QLatin1String(R::kToolId) && map.contains(tabId)) found = true;
  });
  return found;
}

std::size_t ItToolSessionMaps::recordCount() const {
  std::size_t n = 0;
  forEach([&n](const auto& map) { n += map.size(); });
  return n;
}

// --- workbench ---

const ItToolTabEntry* ItToolWorkbenchState::tab(const QString& tabId) const {
  // The result points into `tabs` and is valid only until that vector changes.
  for (const ItToolTabEntry& t : tabs) {
    if (t.id == tabId) return &t;
  }
  return nullptr;
}

std::vector<const ItToolTabEntry*> ItToolWorkbenchState::tabsOf(const QString& toolId) const {
  std::vector<const ItToolTabEntry*> out;
  for (const ItToolTabEntry& t : tabs) {
    if (t.toolId == toolId) out.push_back(&t);
  }
  return out;
}

namespace {

// "标签" followed by ASCII digits only.
std::optional<std::int64_t> labelNumber(const QString& title) {
  static const QString prefix = QStringLiteral("标签");
  const QString t = title.trimmed();
  // The bare prefix without a number is not a numbered label.
  if (!t.startsWith(prefix) || t.size() == prefix.size()) return std::nullopt;
  const QStringView digits = QStringView(t).mid(prefix.size());
  // Checked before parsing so that a sign or inner space disqualifies the title: "标签-3" gives
  // none, "标签3" gives 3.
  for (QChar c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  const TextInteger n = parseTextInteger(digits);
  if (n.status != TextInteger::Status::Ok) return std::nullopt;
  return n.value;
}

}  // namespace

// One more than the highest numbered label among this tool's tabs, so gaps are not refilled: with
// "标签1" and "标签3" open the result is 4. With no numbered label it is 1, and at the largest 64-bit
// value it stays there instead of overflowing.
std::int64_t nextItToolTabLabelIndex(const ItToolWorkbenchState& workbench, const QString& toolId) {
  std::int64_t highest = 0;
  for (const ItToolTabEntry& t : workbench.tabs) {
    if (t.toolId != toolId) continue;
    if (const std::optional<std::int64_t> n = labelNumber(t.title)) highest = std::max(highest, *n);
  }
  return highest == std::numeric_limits<std::int64_t>::max() ? highest : highest + 1;
}

ItToolTabEntry openItToolTabInternal(ItToolWorkbenchState& workbench, const ITToolItem& tool, bool duplicate) {
  const bool session = isSessionItTool(tool.id);
  // Only a duplicate request for a session tool skips the search; otherwise the tool's first open
  // tab is returned and nothing changes. The active and current tab are not set here in either
  // case, so selecting the returned tab is left to the caller.
  if (!(duplicate && session)) {
    for (const ItToolTabEntry& t : workbench.tabs) {
      if (t.toolId == tool.id) return t;
    }
  }
  ItToolTabEntry entry;
  entry.id = QStringLiteral("it-tool-tab-") + QString::number(workbench.counter);
  // The guard avoids signed overflow, which would be undefined behaviour.
  if (workbench.counter < std::numeric_limits<std::int64_t>::max()) ++workbench.counter;
  entry.toolId = tool.id;
  entry.title = session ? QStringLiteral("标签") + QString::number(nextItToolTabLabelIndex(workbench, tool.id))
                        : tool.title;
  workbench.tabs.push_back(entry);
  if (session) {
    // `ensureRecord` keeps a record it finds, so one left under this id must go first for the tab
    // to start with a fresh session.
    workbench.sessions.eraseTab(entry.id);
    workbench.sessions.ensureRecord(tool.id, entry.id);
  }
  return entry;
}

std::optional<ItToolTabEntry> closeItToolTab(ItToolWorkbenchState& workbench, const QString& tabId,
                                             const QString& activeItToolId) {
  // The last tab cannot be closed. This also guarantees that a tab remains after the erase below,
  // which the fallback choice of `next` relies on.
  if (workbench.tabs.size() <= 1) return std::nullopt;
  const auto it = std::find_if(workbench.tabs.begin(), workbench.tabs.end(),
                               [&tabId](const ItToolTabEntry& t) { return t.id == tabId; });
  if (it == workbench.tabs.end()) return std::nullopt;
  const auto position = static_cast<std::ptrdiff_t>(it - workbench.tabs.begin());
  workbench.tabs.erase(it);
  workbench.sessions.eraseTab(tabId);
  // The left neighbour's position in the whole list, or 0 when the first tab was closed. It is
  // then clamped to the list chosen from: closing position 3 gives 2, and if the active tool has
  // two tabs left, index 1 is taken.
  const std::ptrdiff_t q = position == 0 ? 0 : position - 1;
  // Collected after the erase, because erasing from the vector would invalidate these pointers.
  std::vector<const ItToolTabEntry*> sameTool = workbench.tabsOf(activeItToolId);
  ItToolTabEntry next;
  if (!sameTool.empty()) {
    next = *sameTool[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(q, 0, std::ssize(sameTool) - 1))];
  } else {
    next = workbench.tabs[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(q, 0, std::ssize(workbench.tabs) - 1))];
  }
  // `next` may belong to another tool than the closed tab, so the active entry is set under its
  // own tool id.
  workbench.currentTabId = next.id;
  workbench.activeTabIds.set(next.toolId, next.id);
  workbench.loadedTabId.reset();
  return next;
}

const ITToolCategory* currentItToolCategory(const ITToolCategoryList& catalogue, const QString& activeCategoryId) {
  if (catalogue.empty()) return nullptr;
  for (const ITToolCategory& c : catalogue) {
    if (c.id == activeCategoryId) return &c;
  }
  return &catalogue.front();
}

const ITToolItem* currentItTool(const ITToolCategoryList& catalogue, const QString& activeCategoryId,
                                const QString& activeToolId) {
  const ITToolCategory* category = currentItToolCategory(catalogue, activeCategoryId);
  // A category without tools gives null; an unknown tool id gives the category's first tool, even
  // if another category contains that id.
  if (!category || category->tools.empty()) return nullptr;
  for (const ITToolItem& t : category->tools) {
    if (t.id == activeToolId) return &t;
  }
  return &category->tools.front();
}

const ItToolTabEntry* currentItToolTab(const ItToolWorkbenchState& workbench, const QString& toolId) {
  const QString* entry = workbench.activeTabIds.find(toolId);
  // The tool's own active entry wins over the workbench-wide current tab. If the wanted id is no
  // longer among this tool's tabs, the loop ends with the tool's first tab, or null if it has
  // none.
  const std::optional<QString> wanted = entry ? std::optional<QString>(*entry) : workbench.currentTabId;
  const ItToolTabEntry* first = nullptr;
  for (const ItToolTabEntry& t : workbench.tabs) {
    if (t.toolId != toolId) continue;
    if (wanted && t.id == *wanted) return &t;
    if (!first) first = &t;
  }
  return first;
}

QSet<QString> itToolIdsOf(const ITToolCategoryList& catalogue) {
  QSet<QString> ids;
  for (const ITToolCategory& c : catalogue) {
    for (const ITToolItem& t : c.tools) ids.insert(t.id);
  }
  return ids;
}

bool pruneItToolTabs(ItToolWorkbenchState& workbench, const QSet<QString>& knownToolIds) {
  const std::size_t tabsBefore = workbench.tabs.size();
  std::erase_if(workbench.tabs, [&knownToolIds](const ItToolTabEntry& t) { return !knownToolIds.contains(t.toolId); });
  // Counted before any record is dropped, so that the return value can tell whether pruning
  // removed records.
  const std::size_t recordsBefore = workbench.sessions.recordCount();
  // Only when some record could be orphaned: every record's tab still there
  // is the common case, checked without building a set.
  if (recordsBefore > workbench.tabs.size() || tabsBefore != workbench.tabs.size()) {
    QSet<QString> ids;
    ids.reserve(static_cast<qsizetype>(workbench.tabs.size()));
    for (const ItToolTabEntry& t : workbench.tabs) ids.insert(t.id);
    workbench.sessions.retainTabs(ids);
  } else {
    // Counts alone do not prove that every record has a tab: with two tabs, one of them of a tool
    // without sessions, two records can still include an orphan. So each key is looked up here.
    bool orphan = false;
    workbench.sessions.forEach([&](const auto& map) {
      for (const auto& entry : map) {
        if (!orphan && !workbench.tab(entry.first)) orphan = true;
      }
    });
    if (orphan) {
      QSet<QString> ids;
      for (const ItToolTabEntry& t : workbench.tabs) ids.insert(t.id);
      workbench.sessions.retainTabs(ids);
    }
  }
  // Pruning only removes, so comparing sizes is enough to detect a change.
  return tabsBefore != workbench.tabs.size() || recordsBefore != workbench.sessions.recordCount();
}

// --- runtime file ---

Json encodeItToolRuntime(const ItToolWorkbenchState& workbench) {
  Json doc = Json::object();
  Json tabs = Json::array();
  for (const ItToolTabEntry& t : workbench.tabs) tabs.push_back(t.toJson());
  doc["tabs"] = std::move(tabs);
  Json active = Json::object();
  for (const auto& [tool, tab] : workbench.activeTabIds) active[toStd(tool)] = jsonText(tab);
  doc["activeTabIds"] = std::move(active);
  // Each map is written under its own key even when empty, as an empty object.
  workbench.sessions.forEach([&doc](const auto& map) {
    using R = ItToolRecordOf<decltype(map)>;
    Json records = Json::object();
    for (const auto& [tabId, record] : map) records[toStd(tabId)] = record.toJson();
    doc[R::kMapKey] = std::move(records);
  });
  return doc;
}

QString encodeItToolRuntimeText(const ItToolWorkbenchState& workbench) {
  return prettyJson(encodeItToolRuntime(workbench));
}

std::int64_t itToolTabNumber(const QString& tabId) {
  QString rest = tabId;
  const qsizetype at = rest.indexOf(QLatin1String("it-tool-tab-"));
  // 12 is the length of "it-tool-tab-". "it-tool-tab-7" leaves "7" and gives 7; a rest that is not
  // an integer gives 0.
  if (at >= 0) rest.remove(at, 12);
  return textIntegerValue(QStringView(rest).trimmed()).value_or(0);
}

ItToolRuntimeContent decodeItToolRuntime(const Json& document, const QSet<QString>& knownToolIds) {
  // Only a wrong root type is refused here; below it, a wrong type costs the value concerned. If
  // "tabs" itself is unusable, no tab is kept, and so no active entry or record either.
  if (!document.is_object()) throw JsonTypeError("it_tool_runtime: expected an object");
  ItToolRuntimeContent content;
  // A value of the wrong type under one of the file's keys reads as absent.
  const auto valueOf = [&](const char* key, bool (Json::*isType)() const noexcept) -> const Json* {
    const Json* value = json_fields::present(document, key);
    // Absent values pass through as null without a note; only a present value of the wrong type is
    // added to `resetValues`.
    if (!value || (value->*isType)()) return value;
    content.resetValues.push_back(QStringLiteral("\"%1\" has the wrong type").arg(QLatin1String(key)));
    return nullptr;
  };
  if (const Json* tabs = valueOf("tabs", &Json::is_array)) {
    for (const Json& item : *tabs) {
      if (!item.is_object()) {
        ++content.skippedRecords;
        continue;
      }
      const auto toolId = item.find("toolId");
      // Tabs of unknown tools, or without a text `toolId`, are dropped without counting as skipped
      // records.
      if (toolId == item.end() || !toolId->is_string() || !knownToolIds.contains(fromStd(toolId->get<std::string>()))) {
        continue;
      }
      try {
        content.tabs.push_back(ItToolTabEntry::fromJson(item));
      } catch (const std::exception&) {
        ++content.skippedRecords;
      }
    }
  }
  QSet<QString> keptIds;
  for (const ItToolTabEntry& t : content.tabs) keptIds.insert(t.id);
  const auto keptTab = [&content](const QString& toolId, const QString& tabId) {
    return std::any_of(content.tabs.begin(), content.tabs.end(),
                       [&](const ItToolTabEntry& t) { return t.toolId == toolId && t.id == tabId; });
  };
  if (const Json* active = valueOf("activeTabIds", &Json::is_object)) {
    for (auto it = active->begin(); it != active->end(); ++it) {
      const QString tool = fromStd(it.key()).trimmed();
      const QString tab = json_fields::valueText(it.value()).trimmed();
      // The tab must be kept and belong to this very tool; an id that exists under another tool is
      // not enough.
      if (tool.isEmpty() || tab.isEmpty() || !keptTab(tool, tab)) continue;
      content.activeTabIds.set(tool, tab);
    }
  }
  // A session record that does not read is left out: its tab opens with a
  // fresh session.
  content.sessions.forEach([&](auto& map) {
    using R = ItToolRecordOf<decltype(map)>;
    const Json* records = valueOf(R::kMapKey, &Json::is_object);
    if (!records) return;
    for (auto it = records->begin(); it != records->end(); ++it) {
      const QString tabId = fromStd(it.key()).trimmed();
      if (tabId.isEmpty() || !keptIds.contains(tabId)) continue;
      try {
        // Thrown inside the try so that a non-object is counted by the same handler as a record
        // whose fields have the wrong type.
        if (!it.value().is_object()) throw JsonTypeError(std::string(R::kMapKey) + ": a record is not an object");
        map.set(tabId, R::fromJson(it.value()));
      } catch (const std::exception&) {
        ++content.skippedRecords;
      }
    }
  });
  // New ids must not collide with restored ones: with "it-tool-tab-3" and "it-tool-tab-8" the
  // counter becomes 9, and with no tabs it becomes 1.
  std::int64_t highest = 0;
  for (const ItToolTabEntry& t : content.tabs) highest = std::max(highest, itToolTabNumber(t.id));
  content.counter = highest == std::numeric_limits<std::int64_t>::max() ? highest : highest + 1;
  return content;
}

ItToolRuntimeContent decodeItToolRuntimeText(const QString& text, const QSet<QString>& knownToolIds) {
  return decodeItToolRuntime(parseJsonNonFiniteAsNull(text), knownToolIds);
}

std::optional<QString> clampItToolNumericText(const QString& text, std::int64_t fallback, std::int64_t maximum,
                                              std::int64_t minimum) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // The fallback is clamped as well, so unreadable text with fallback 20 and a range of 1 to 15
  // gives "15". `minimum` must not exceed `maximum`, as `std::clamp` requires.
  const std::int64_t value = std::clamp(textIntegerValue(trimmed).value_or(fallback), minimum, maximum);
  const QString next = QString::number(value);
  // Compared with the untrimmed text, so " 7 " is still replaced by "7". No result means the field
  // can stay as typed, which includes a blank one.
  if (next == text) return std::nullopt;
  return next;
}
