/*
 * Holds the rules that keep a workspace state consistent, and the ways to copy, write and read
 * one. A state is a value made largely of shared lists: copyWith exchanges single fields, toJson
 * writes it out, and fromJson builds one from stored JSON. withSettings aims at the result of a
 * trip through JSON with the settings laid over it, without converting the large lists that need
 * no change. Both readers use the same helper functions, which look at lists already set in the
 * state, so those lists have to be filled before the selections that depend on them.
 */
#include "workspace/workspace_state.h"

#include <QSet>
#include <algorithm>
#include <thread>

#include "core/storage/json_fields.h"
#include "core/storage/parallel_reads.h"
#include "core/time/clock.h"
#include "core/time/local_zone.h"

using namespace json_fields;

// --- routes ---

namespace {

struct RouteName {
  WorkspaceRoute route;
  const char* name;
};

// The one table for writing and reading. The names end up in stored data, so a renamed entry would
// make stored routes unknown, and the list readers drop unknown ones.
constexpr RouteName kRouteNames[] = {
    {WorkspaceRoute::overview, "overview"},   {WorkspaceRoute::boards, "boards"},
    {WorkspaceRoute::notes, "notes"},         {WorkspaceRoute::stickies, "stickies"},
    {WorkspaceRoute::schedule, "schedule"},   {WorkspaceRoute::navigator, "navigator"},
    {WorkspaceRoute::itTools, "itTools"},     {WorkspaceRoute::passwords, "passwords"},
    {WorkspaceRoute::canvases, "canvases"},   {WorkspaceRoute::resources, "resources"},
    {WorkspaceRoute::settings, "settings"},
};

bool containsRoute(const std::vector<WorkspaceRoute>& list, WorkspaceRoute r) {
  return std::find(list.begin(), list.end(), r) != list.end();
}

}  // namespace

QString workspaceRouteName(WorkspaceRoute route) {
  for (const auto& r : kRouteNames) {
    if (r.route == route) return QString::fromLatin1(r.name);
  }
  return QStringLiteral("overview");
}

QString workspaceRouteText(WorkspaceRoute route) {
  return QStringLiteral("WorkspaceRoute.") + workspaceRouteName(route);
}

const std::vector<WorkspaceRoute>& primaryWorkspaceRoutes() {
  static const std::vector<WorkspaceRoute> routes{
      WorkspaceRoute::overview,  WorkspaceRoute::boards,  WorkspaceRoute::notes,     WorkspaceRoute::stickies,
      WorkspaceRoute::schedule,  WorkspaceRoute::navigator, WorkspaceRoute::itTools, WorkspaceRoute::passwords,
      WorkspaceRoute::canvases,  WorkspaceRoute::resources};
  return routes;
}

// Matches the trimmed name exactly, including case. Nothing, blank text and unknown names give
// nullopt, which the list readers skip and setRoutes turns into overview.
std::optional<WorkspaceRoute> workspaceRouteFromStorageName(const std::optional<QString>& name) {
  const QString t = name.value_or(QString()).trimmed();
  if (t.isEmpty()) return std::nullopt;
  // A second stored name for settings; it is read but not written, since the table holds just
  // "settings".
  if (t == QLatin1String("account")) return WorkspaceRoute::settings;
  for (const auto& r : kRouteNames) {
    if (t == QLatin1String(r.name)) return r.route;
  }
  return std::nullopt;
}

// Keeps the given order, drops settings and repeats, then appends the primary routes that are
// missing, in their default order. The result therefore holds each primary route once, even for
// empty input. For example notes, settings, notes, boards becomes notes, boards, overview,
// stickies, schedule and so on up to resources.
std::vector<WorkspaceRoute> normalizePrimaryRouteOrder(const std::vector<WorkspaceRoute>& routes) {
  std::vector<WorkspaceRoute> out;
  for (const auto r : routes) {
    if (r == WorkspaceRoute::settings || containsRoute(out, r)) continue;
    out.push_back(r);
  }
  for (const auto r : primaryWorkspaceRoutes()) {
    if (!containsRoute(out, r)) out.push_back(r);
  }
  return out;
}

// Keeps the hidden routes in the order given, without settings and repeats. It normalises the
// route order itself, so a caller may pass a raw one.
std::vector<WorkspaceRoute> normalizeHiddenPrimaryRoutes(const std::vector<WorkspaceRoute>& hidden,
                                                         const std::vector<WorkspaceRoute>& order) {
  const std::vector<WorkspaceRoute> normalizedOrder = normalizePrimaryRouteOrder(order);
  std::vector<WorkspaceRoute> out;
  for (const auto r : hidden) {
    if (r == WorkspaceRoute::settings || containsRoute(out, r) || !containsRoute(normalizedOrder, r)) continue;
    out.push_back(r);
  }
  return out;
}

// Returns an empty list when every primary route is hidden; settings isn't part of the result
// either way.
std::vector<WorkspaceRoute> buildVisiblePrimaryRoutes(const std::vector<WorkspaceRoute>& order,
                                                      const std::vector<WorkspaceRoute>& hidden) {
  const auto normalizedOrder = normalizePrimaryRouteOrder(order);
  const auto normalizedHidden = normalizeHiddenPrimaryRoutes(hidden, normalizedOrder);
  std::vector<WorkspaceRoute> out;
  for (const auto r : normalizedOrder) {
    if (!containsRoute(normalizedHidden, r)) out.push_back(r);
  }
  return out;
}

// Settings passes even though it isn't in the visible list. A hidden route moves to the first
// visible one: with boards hidden and the default order, boards becomes overview. With nothing
// visible only settings remains.
WorkspaceRoute normalizeVisibleWorkspaceRoute(WorkspaceRoute route, const std::vector<WorkspaceRoute>& visible) {
  if (route == WorkspaceRoute::settings) return route;
  if (containsRoute(visible, route)) return route;
  return visible.empty() ? WorkspaceRoute::settings : visible.front();
}

QString layoutModeName(LayoutMode mode) {
  return mode == LayoutMode::twoColumn ? QStringLiteral("twoColumn") : QStringLiteral("threeColumn");
}

QString layoutModeText(LayoutMode mode) { return QStringLiteral("LayoutMode.") + layoutModeName(mode); }

// --- envelope ---

std::vector<std::string> WorkspaceStateJson::keys() const {
  std::vector<std::string> out;
  for (const auto& item : map_.items()) out.push_back(item.key());
  return out;
}

// A missing key and a stored null look alike to the caller. The null lives in a static because a
// reference is returned; a reference to a stored value is good only while the envelope keeps that
// value.
const Json& WorkspaceStateJson::value(const char* key) const {
  static const Json null;
  const auto it = map_.find(key);
  return it == map_.end() ? null : *it;
}

void WorkspaceStateJson::set(const std::string& key, Json value) { map_[key] = std::move(value); }

// Replaces whole values key by key and doesn't merge below the top level: an overlay whose storage
// object has one key leaves storage with that one key. A null in the overlay replaces too.
void WorkspaceStateJson::overlay(const Json& object) {
  if (!object.is_object()) return;
  for (const auto& item : object.items()) map_[item.key()] = item.value();
}

// --- copy and getters ---

namespace {

// A null pointer means unchanged, so clearing a list takes an empty list and not null.
template <class L>
void take(std::shared_ptr<const L>& field, const std::shared_ptr<const L>& given) {
  if (given) field = given;
}

// An absent optional means unchanged; an empty text is a value and does clear the field, which is
// how a selection is set to none.
template <class T>
void take(T& field, const std::optional<T>& given) {
  if (given) field = *given;
}

}  // namespace

// Copying the state copies the list pointers, not their records, so unchanged lists stay the same
// objects. A field added to WorkspaceStateChanges needs its line here, or a change to it would be
// dropped silently. User profile, security, sessions and activities have no line and carry over
// from this state.
WorkspaceState WorkspaceState::copyWith(const WorkspaceStateChanges& c) const {
  WorkspaceState s = *this;
  take(s.route, c.route);
  take(s.routeOrder, c.routeOrder);
  take(s.hiddenPrimaryRoutes, c.hiddenPrimaryRoutes);
  take(s.activeWorkspaceId, c.activeWorkspaceId);
  take(s.activeBoardId, c.activeBoardId);
  take(s.activeItToolCategoryId, c.activeItToolCategoryId);
  take(s.activeItToolId, c.activeItToolId);
  take(s.activeCanvasWorkspaceId, c.activeCanvasWorkspaceId);
  take(s.activeCanvasId, c.activeCanvasId);
  take(s.activeNavSpaceId, c.activeNavSpaceId);
  take(s.activePasswordVaultId, c.activePasswordVaultId);
  take(s.activePasswordEntryId, c.activePasswordEntryId);
  take(s.activeNoteId, c.activeNoteId);
  take(s.activeFolderId, c.activeFolderId);
  take(s.openFolders, c.openFolders);
  take(s.storage, c.storage);
  take(s.preferences, c.preferences);
  take(s.workspaces, c.workspaces);
  take(s.navSpaces, c.navSpaces);
  take(s.passwordVaults, c.passwordVaults);
  take(s.folders, c.folders);
  take(s.notes, c.notes);
  take(s.trashFolders, c.trashFolders);
  take(s.trashNotes, c.trashNotes);
  take(s.events, c.events);
  take(s.scheduleCategories, c.scheduleCategories);
  take(s.navCategories, c.navCategories);
  take(s.itToolCategories, c.itToolCategories);
  take(s.passwordEntries, c.passwordEntries);
  take(s.canvasWorkspaces, c.canvasWorkspaces);
  take(s.stickyNotes, c.stickyNotes);
  take(s.stickyViewport, c.stickyViewport);
  take(s.resourceNamespaces, c.resourceNamespaces);
  take(s.resourceHosts, c.resourceHosts);
  take(s.resources, c.resources);
  take(s.resourcePorts, c.resourcePorts);
  take(s.resourcePortPlans, c.resourcePortPlans);
  take(s.resourceRedisDatabasePlans, c.resourceRedisDatabasePlans);
  take(s.resourceRedisDatabaseUsages, c.resourceRedisDatabaseUsages);
  take(s.resourceTopologyPositions, c.resourceTopologyPositions);
  take(s.resourceNamespace, c.resourceNamespace);
  take(s.resourceManagementSection, c.resourceManagementSection);
  take(s.passwordEntriesOrigin, c.passwordEntriesOrigin);
  take(s.loadNotices, c.loadNotices);
  return s;
}

std::vector<TaskBoard> WorkspaceState::boards() const {
  std::vector<TaskBoard> out;
  for (const auto& w : *workspaces) out.insert(out.end(), w.boards.begin(), w.boards.end());
  return out;
}

std::vector<WorkspaceRoute> WorkspaceState::visibleRouteOrder() const {
  return buildVisiblePrimaryRoutes(*routeOrder, *hiddenPrimaryRoutes);
}

// --- writing ---

namespace {

template <class L>
Json listJson(const std::shared_ptr<const L>& list) {
  Json out = Json::array();
  // Expects a non-null list; an empty one gives an empty array and not null, which matters for the
  // keys that fromJson requires as arrays.
  for (const auto& item : *list) out.push_back(item.toJson());
  return out;
}

Json textListJson(const SharedList<QString>& list) {
  Json out = Json::array();
  for (const auto& t : *list) out.push_back(toStd(t));
  return out;
}

}  // namespace

// The keys have to match those fromJson asks for, and the ones it requires must not be left out.
// passwordEntriesOrigin and loadNotices are not written, so they don't survive a round trip.
WorkspaceStateJson WorkspaceState::toJson() const {
  Json m = Json::object();
  m["route"] = jsonText(workspaceRouteName(route));
  Json order = Json::array();
  for (const auto r : *routeOrder) order.push_back(toStd(workspaceRouteName(r)));
  m["routeOrder"] = std::move(order);
  Json hidden = Json::array();
  // Walks the order and not the hidden list, so the output follows the route order: with the order
  // boards, notes and the hidden list notes, boards it writes boards, notes. A hidden route
  // missing from the order isn't written.
  for (const auto r : *routeOrder) {
    if (containsRoute(*hiddenPrimaryRoutes, r)) hidden.push_back(toStd(workspaceRouteName(r)));
  }
  m["hiddenPrimaryRoutes"] = std::move(hidden);
  m["activeWorkspaceId"] = jsonText(activeWorkspaceId);
  m["activeBoardId"] = jsonText(activeBoardId);
  m["activeItToolCategoryId"] = jsonText(activeItToolCategoryId);
  m["activeItToolId"] = jsonText(activeItToolId);
  m["activeCanvasWorkspaceId"] = jsonText(activeCanvasWorkspaceId);
  m["activeCanvasId"] = jsonText(activeCanvasId);
  m["activeNavSpaceId"] = jsonText(activeNavSpaceId);
  m["activePasswordVaultId"] = jsonText(activePasswordVaultId);
  m["activePasswordEntryId"] = jsonText(activePasswordEntryId);
  m["activeNoteId"] = jsonText(activeNoteId);
  m["activeFolderId"] = jsonText(activeFolderId);
  m["openFolders"] = textListJson(openFolders);
  m["storage"] = storage.toJson();
  m["profile"] = profile.toJson();
  m["security"] = security.toJson();
  m["preferences"] = preferences.toJson();
  m["sessions"] = listJson(sessions);
  m["activities"] = listJson(activities);
  m["workspaces"] = listJson(workspaces);
  m["navSpaces"] = listJson(navSpaces);
  m["passwordVaults"] = listJson(passwordVaults);
  m["folders"] = listJson(folders);
  m["notes"] = listJson(notes);
  m["trashFolders"] = listJson(trashFolders);
  m["trashNotes"] = listJson(trashNotes);
  m["events"] = listJson(events);
  m["scheduleCategories"] = textListJson(scheduleCategories);
  m["navCategories"] = listJson(navCategories);
  m["itToolCategories"] = listJson(itToolCategories);
  m["passwordEntries"] = listJson(passwordEntries);
  m["canvasWorkspaces"] = listJson(canvasWorkspaces);
  m["stickyNotes"] = listJson(stickyNotes);
  m["stickyViewport"] = stickyViewport.toJson();
  m["resourceNamespaces"] = listJson(resourceNamespaces);
  m["resourceHosts"] = listJson(resourceHosts);
  m["resources"] = listJson(resources);
  m["resourcePorts"] = listJson(resourcePorts);
  m["resourcePortPlans"] = listJson(resourcePortPlans);
  m["resourceRedisDatabasePlans"] = listJson(resourceRedisDatabasePlans);
  m["resourceRedisDatabaseUsages"] = listJson(resourceRedisDatabaseUsages);
  Json positions = Json::object();
  // Stored as an object keyed by id, unlike the other lists, so of two entries with the same id
  // the later one wins.
  for (const auto& [id, position] : *resourceTopologyPositions) positions[toStd(id)] = position.toJson();
  m["resourceTopologyPositions"] = std::move(positions);
  m["resourceNamespace"] = jsonText(resourceNamespace);
  m["resourceManagementSection"] = jsonText(resourceManagementSection);
  return WorkspaceStateJson(std::move(m));
}

// --- reading ---

namespace {

// Every element must be an object; each is read with T::fromJson.
template <class T>
std::vector<T> readRecords(const Json& map, const char* key, bool required) {
  const Json* list = required ? &requireArray(map, key) : optArrayStrict(map, key);
  std::vector<T> out;
  if (!list) return out;
  for (const auto& item : *list) {
    // One element of the wrong kind ends the whole read with an error; readValidRecords below
    // skips it instead.
    if (!item.is_object()) throwTypeError(key, &item, "object");
    out.push_back(T::fromJson(item));
  }
  return out;
}

// Elements that are not objects are skipped; rows failing `valid` dropped.
template <class T>
std::vector<T> readValidRecords(const Json& map, const char* key, bool (*valid)(const T&)) {
  std::vector<T> out;
  const Json* list = optArrayStrict(map, key);
  if (!list) return out;
  for (const auto& item : *list) {
    if (!item.is_object()) continue;
    T record = T::fromJson(item);
    if (valid(record)) out.push_back(std::move(record));
  }
  return out;
}

std::vector<WorkspaceRoute> readRoutes(const Json& map, const char* key) {
  std::vector<WorkspaceRoute> out;
  const Json* list = optArrayStrict(map, key);
  if (!list) return out;
  for (const auto& item : *list) {
    // Unknown names are left out without an error; setRoutes later puts missing primary routes
    // back.
    if (const auto r = workspaceRouteFromStorageName(valueText(item))) out.push_back(*r);
  }
  return out;
}

std::vector<WorkspaceRoute> routesNamed(const QStringList& names) {
  std::vector<WorkspaceRoute> out;
  for (const QString& name : names) {
    if (const auto r = workspaceRouteFromStorageName(name)) out.push_back(*r);
  }
  return out;
}

// The trimmed text when it is not blank after trimming.
std::optional<QString> trimmedNonBlank(const std::optional<QString>& value) {
  if (!value) return std::nullopt;
  const QString t = value->trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

// --- the normalisations of a read state, shared by fromJson and
// withSettings (which start from stored values of different forms) ---

void setRoutes(WorkspaceState& s, const std::vector<WorkspaceRoute>& storedOrder,
               const std::vector<WorkspaceRoute>& storedHidden, std::optional<WorkspaceRoute> storedRoute) {
  // Each step needs the one before: the hidden routes are checked against the normalised order,
  // the visible ones follow from both, and the route is checked against the visible ones. No
  // stored route means overview, which itself gives way when it is hidden.
  const auto order = normalizePrimaryRouteOrder(storedOrder);
  const auto hidden = normalizeHiddenPrimaryRoutes(storedHidden, order);
  const auto visible = buildVisiblePrimaryRoutes(order, hidden);
  s.routeOrder = makeSharedList(order);
  s.hiddenPrimaryRoutes = makeSharedList(hidden);
  s.route = normalizeVisibleWorkspaceRoute(storedRoute.value_or(WorkspaceRoute::overview), visible);
}

// The IT tool catalogue from the stored one (the defaults when it is empty,
// the missing default tools added otherwise) and its selection.
void setItTools(WorkspaceState& s, const std::vector<ITToolCategory>& storedCategories,
                const std::optional<QString>& storedCategoryId, const std::optional<QString>& storedToolId) {
  s.itToolCategories = storedCategories.empty() ? buildDefaultITToolCategories()
                                                : makeSharedList(mergeMissingDefaultItTools(storedCategories));
  const auto& categories = *s.itToolCategories;
  const auto categoryId = trimmedNonBlank(storedCategoryId);
  // Points into the list held by s.itToolCategories, so that field must not be replaced until the
  // selection is done.
  const ITToolCategory* category = nullptr;
  if (categoryId) {
    for (const auto& c : categories) {
      if (c.id == *categoryId) {
        category = &c;
        break;
      }
    }
  }
  // An absent or unknown category falls back to the first one; with no categories at all both ids
  // end up empty.
  if (!category && !categories.empty()) category = &categories.front();
  const QString firstTool = (category && !category->tools.empty()) ? category->tools.front().id : QString();
  QString toolId = trimmedNonBlank(storedToolId).value_or(firstTool);
  bool found = false;
  if (category) {
    // The tool has to belong to the chosen category. If the stored category is gone and the first
    // one takes its place, a stored tool that this one lacks gives way to its first tool.
    for (const auto& t : category->tools) found = found || t.id == toolId;
  }
  if (!found) toolId = firstTool;
  s.activeItToolCategoryId = category ? category->id : QString();
  s.activeItToolId = toolId;
}

// The bookmark spaces (one default space holding every category when none
// is stored) and the selected one; s.navCategories is set.
void setNavSpaces(WorkspaceState& s, std::vector<NavSpace> navSpaces, const std::optional<QString>& storedSpaceId) {
  if (navSpaces.empty()) {
    NavSpace space{kDefaultNavSpaceId, kDefaultNavSpaceName, kDefaultNavSpaceDescription, {}};
    // The default space takes in every category there is, so s.navCategories must already be set,
    // otherwise the space would miss them.
    for (const auto& c : *s.navCategories) space.categoryIds.push_back(c.id);
    navSpaces.push_back(space);
  }
  s.navSpaces = makeSharedList(std::move(navSpaces));
  // front() is valid because the list has at least one space by now. A stored id is used after
  // trimming and isn't looked up in the list.
  s.activeNavSpaceId = trimmedNonBlank(storedSpaceId).value_or(s.navSpaces->front().id);
}

// The vault and entry selection; s.passwordVaults and s.passwordEntries
// are set.
void setPasswordSelection(WorkspaceState& s, const std::optional<QString>& storedVaultId,
                          const std::optional<QString>& storedEntryId) {
  // The stored vault id is likewise used without a lookup; an absent or blank one selects the
  // first vault, or none when there are no vaults.
  s.activePasswordVaultId = trimmedNonBlank(storedVaultId)
                                .value_or(s.passwordVaults->empty() ? QString() : s.passwordVaults->front().id);
  // withSettings passes a copy that still carries the old selection, so it is cleared first. An
  // entry is selected again only if it belongs to the active vault; there is no fallback to the
  // first entry.
  s.activePasswordEntryId.clear();
  if (storedEntryId && !storedEntryId->trimmed().isEmpty()) {
    for (const auto& e : *s.passwordEntries) {
      if (e.vaultId == s.activePasswordVaultId && e.id == *storedEntryId) {
        s.activePasswordEntryId = storedEntryId->trimmed();
        break;
      }
    }
  }
}

// The canvas workspace and canvas selection; s.canvasWorkspaces is set.
void setCanvasSelection(WorkspaceState& s, const std::optional<QString>& storedWorkspaceId,
                        const std::optional<QString>& storedCanvasId) {
  // Works like setItTools: an unknown workspace gives way to the first, and a canvas that isn't in
  // the chosen workspace to that workspace's first canvas. If workspace B is stored with a canvas
  // that only workspace A has, B stays and its own first canvas is selected.
  const auto& workspaces = *s.canvasWorkspaces;
  const QString wanted =
      trimmedNonBlank(storedWorkspaceId).value_or(workspaces.empty() ? QString() : workspaces.front().id);
  const CanvasWorkspace* workspace = nullptr;
  for (const auto& w : workspaces) {
    if (w.id == wanted) {
      workspace = &w;
      break;
    }
  }
  if (!workspace && !workspaces.empty()) workspace = &workspaces.front();
  const QString firstCanvas = (workspace && !workspace->canvases.empty()) ? workspace->canvases.front().id : QString();
  QString canvasId = trimmedNonBlank(storedCanvasId).value_or(firstCanvas);
  bool found = false;
  if (workspace) {
    for (const auto& c : workspace->canvases) found = found || c.id == canvasId;
  }
  if (!found) canvasId = firstCanvas;
  s.activeCanvasWorkspaceId = workspace ? workspace->id : QString();
  s.activeCanvasId = canvasId;
}

// Keeps the first of equal ids in its place: a, b, a becomes a, b.
std::vector<QString> withoutRepeats(const QStringList& ids) {
  std::vector<QString> out;
  QSet<QString> seen;
  for (const auto& id : ids) {
    if (seen.contains(id)) continue;
    seen.insert(id);
    out.push_back(id);
  }
  return out;
}

std::vector<QString> normalizedCategories(const QStringList& texts) {
  const QStringList normalized = normalizeScheduleCategories(texts);
  return std::vector<QString>(normalized.begin(), normalized.end());
}

// One workspace made of the legacy flat canvas list; none when it is empty.
std::optional<CanvasWorkspace> migrateLegacyCanvases(const Json& map) {
  const Json* legacy = optArray(map, "canvases");
  if (!legacy) return std::nullopt;
  CanvasWorkspace w;
  w.id = kMigratedCanvasWorkspaceId;
  w.name = QStringLiteral("Migrated Canvases");
  w.description = QStringLiteral("Migrated legacy canvases");
  for (const auto& item : *legacy) {
    if (!item.is_object()) continue;
    const QString storedId = optText(item, "id").value_or(QString());
    const QString name = optText(item, "name").value_or(QStringLiteral("Canvas"));
    CanvasFile c;
    // Only an absent id gets a new one; a stored id is kept as it is.
    c.id = optText(item, "id").has_value() ? storedId : MicrosIdSource::nextId(QStringLiteral("canvas"));
    c.name = name;
    c.updatedAt = optText(item, "updatedAt").value_or(QString());
    const Json* nodes = optArray(item, "nodes");
    // Taken from the length of the stored node list: three nodes give 3, no list gives 0.
    c.elementCount = nodes ? static_cast<std::int64_t>(nodes->size()) : 0;
    c.scene = createEmptyCanvasScene(name);
    w.canvases.push_back(std::move(c));
    if (!storedId.trimmed().isEmpty()) w.canvasOrder.push_back(storedId);
  }
  // A list without a single object in it counts as no list, so no empty workspace is made.
  if (w.canvases.empty()) return std::nullopt;
  return w;
}

}  // namespace

WorkspaceState WorkspaceState::fromJson(const WorkspaceStateJson& json) { return fromJson(json.map_); }

// Fills a local state, so when a required part is missing or has the wrong type the exception
// leaves no half-read state behind. Some steps depend on earlier ones: categories come before
// bookmark spaces, vaults and entries before their selection, and resource namespaces before the
// selected namespace.
WorkspaceState WorkspaceState::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("workspace state: expected an object");
  WorkspaceState s;

  // 1-2. Routes.
  setRoutes(s, readRoutes(map, "routeOrder"), readRoutes(map, "hiddenPrimaryRoutes"),
            workspaceRouteFromStorageName(optTextStrict(map, "route")));

  // 3. Record lists read element by element.
  s.workspaces = makeSharedList(readRecords<TaskWorkspace>(map, "workspaces", false));
  s.navCategories = makeSharedList(readRecords<NavCategory>(map, "navCategories", false));
  s.passwordVaults = makeSharedList(readRecords<PasswordVault>(map, "passwordVaults", false));
  s.passwordEntries = makeSharedList(readRecords<PasswordEntry>(map, "passwordEntries", false));
  // Not shared yet, since the migrated workspace may still be added and a shared list is
  // read-only.
  auto canvasWorkspaces = readRecords<CanvasWorkspace>(map, "canvasWorkspaces", false);
  s.stickyNotes = makeSharedList(readRecords<StickyNote>(map, "stickyNotes", false));
  s.resources = makeSharedList(readRecords<ResourceEntry>(map, "resources", false));
  s.trashFolders = makeSharedList(readRecords<NoteFolder>(map, "trashFolders", false));
  s.trashNotes = makeSharedList(readRecords<NoteEntry>(map, "trashNotes", false));

  // 4-5. IT tool catalogue and its selection.
  setItTools(s, readRecords<ITToolCategory>(map, "itToolCategories", false),
             optTextStrict(map, "activeItToolCategoryId"), optTextStrict(map, "activeItToolId"));

  // 6. Bookmark spaces.
  setNavSpaces(s, readRecords<NavSpace>(map, "navSpaces", false), optTextStrict(map, "activeNavSpaceId"));

  // 7. Vault and entry selection.
  setPasswordSelection(s, optTextStrict(map, "activePasswordVaultId"), optTextStrict(map, "activePasswordEntryId"));

  // 8-9. Canvas workspaces (with the legacy list) and their selection.
  if (canvasWorkspaces.empty()) {
    // The flat list is used only when no canvas workspace was read, so its canvases can't appear a
    // second time next to stored workspaces.
    if (auto migrated = migrateLegacyCanvases(map)) canvasWorkspaces.push_back(std::move(*migrated));
  }
  s.canvasWorkspaces = makeSharedList(std::move(canvasWorkspaces));
  setCanvasSelection(s, optTextStrict(map, "activeCanvasWorkspaceId"), optTextStrict(map, "activeCanvasId"));

  // 10. Resource lists keep valid rows only.
  s.resourceNamespaces =
      makeSharedList(readValidRecords<ResourceNamespace>(map, "resourceNamespaces", isValidResourceNamespace));
  s.resourceHosts = makeSharedList(readValidRecords<ResourceHost>(map, "resourceHosts", isValidResourceHost));
  s.resourcePorts = makeSharedList(readValidRecords<ResourcePort>(map, "resourcePorts", isValidResourcePort));
  s.resourcePortPlans =
      makeSharedList(readValidRecords<ResourcePortPlan>(map, "resourcePortPlans", isValidResourcePortPlan));
  s.resourceRedisDatabasePlans = makeSharedList(readValidRecords<ResourceRedisDatabasePlan>(
      map, "resourceRedisDatabasePlans", isValidResourceRedisDatabasePlan));
  s.resourceRedisDatabaseUsages = makeSharedList(readValidRecords<ResourceRedisDatabaseUsage>(
      map, "resourceRedisDatabaseUsages", isValidResourceRedisDatabaseUsage));
  {
    std::vector<ResourceTopologyPositionEntry> positions;
    if (const Json* stored = optObjectStrict(map, "resourceTopologyPositions")) {
      for (const auto& item : stored->items()) {
        // An id whose value isn't an object stays in the list at the default position.
        const ResourceTopologyPosition p =
            item.value().is_object() ? ResourceTopologyPosition::fromJson(item.value()) : ResourceTopologyPosition{};
        positions.emplace_back(fromStd(item.key()), p);
      }
    }
    s.resourceTopologyPositions = makeSharedList(std::move(positions));
  }

  // 11. Sticky viewport: only an object is read.
  const auto viewport = map.find("stickyViewport");
  s.stickyViewport = (viewport != map.end() && viewport->is_object()) ? StickyViewport::fromJson(*viewport)
                                                                      : StickyViewport{};

  // 12. Task, board, note and folder selections, unchanged.
  s.activeWorkspaceId = optTextStrict(map, "activeWorkspaceId")
                            .value_or(s.workspaces->empty() ? QString() : s.workspaces->front().id);
  // Unlike the tool and canvas selections, these ids are neither trimmed nor looked up. The board
  // may be absent and is then empty, while the next two keys are required.
  s.activeBoardId = optTextStrict(map, "activeBoardId").value_or(QString());
  s.activeNoteId = requireText(map, "activeNoteId");
  s.activeFolderId = requireText(map, "activeFolderId");

  // 13. Required parts.
  s.openFolders = makeSharedList(withoutRepeats(requireTextList(map, "openFolders")));
  s.storage = StorageProfile::fromJson(requireObject(map, "storage"));
  s.profile = UserProfile::fromJson(requireObject(map, "profile"));
  s.security = SecurityProfile::fromJson(requireObject(map, "security"));
  s.preferences = PreferenceProfile::fromJson(requireObject(map, "preferences"));
  // The last argument makes these five keys required: a missing one fails the read, whereas the
  // lists of step 3 come out empty.
  s.sessions = makeSharedList(readRecords<DeviceSession>(map, "sessions", true));
  s.activities = makeSharedList(readRecords<ActivityEntry>(map, "activities", true));
  s.folders = makeSharedList(readRecords<NoteFolder>(map, "folders", true));
  s.notes = makeSharedList(readRecords<NoteEntry>(map, "notes", true));
  s.events = makeSharedList(readRecords<ScheduleEvent>(map, "events", true));

  // 14. Schedule categories.
  {
    QStringList texts;
    if (const Json* stored = optArrayStrict(map, "scheduleCategories")) {
      for (const auto& item : *stored) texts.push_back(valueText(item));
    }
    s.scheduleCategories = makeSharedList(normalizedCategories(texts));
  }

  // 15. Resource page.
  s.resourceNamespace = resolveResourceNamespaceSelection(
      *s.resourceNamespaces, optTextStrict(map, "resourceNamespace").value_or(kAllResourceNamespaces));
  s.resourceManagementSection = optTextStrict(map, "resourceManagementSection").value_or(QStringLiteral("hosts"));
  return s;
}

// --- the settings laid over a state ---

namespace {

// Each record as its JSON form reads back (for the lists the settings
// merge does not keep as they are: small ones, or kinds whose reader
// normalises what a state may hold).
template <class L, class T = typename L::value_type>
std::vector<T> readBackEach(const std::shared_ptr<const L>& list) {
  std::vector<T> out;
  out.reserve(list->size());
  // Converts and reads each record, so the result is a new list even when nothing changed.
  for (const auto& item : *list) out.push_back(T::fromJson(item.toJson()));
  return out;
}

// The rows the reader keeps (valid ones); the same list when that is all.
template <class L, class T = typename L::value_type>
std::shared_ptr<const L> validRows(const std::shared_ptr<const L>& list, bool (*valid)(const T&)) {
  // When every row is valid nothing is copied and the list stays the same object; an empty list
  // passes too.
  if (std::all_of(list->begin(), list->end(), valid)) return list;
  std::vector<T> out;
  std::copy_if(list->begin(), list->end(), std::back_inserter(out), valid);
  return makeSharedList(std::move(out));
}

// Tasks read back with their reader's normalisations (a creation time
// inferred where none is stored); the same list when nothing changes.
// Tasks read from their files nearly always read back as they are, so the
// boards are first only compared with their reading back, side by side,
// and the workspaces are copied only when something changes. This runs
// alone, after the modules' reads, on the load's path to the first screen:
// 2,000 tasks took 4-6 ms on one thread, 1.4 ms on four (eight threads took
// longer again, their start costing more than they shared). A few boards
// with a few tasks (a fresh root) are compared on the calling thread: a
// helper's start would cost more than their comparison.
SharedList<TaskWorkspace> readBackWorkspaces(const SharedList<TaskWorkspace>& list) {
  constexpr std::size_t kSpreadFromTasks = 256;
  // A workspace reads back as it is when its columns are normal and every
  // task of every board reads back as it is (TaskWorkspace::readBack
  // changes nothing else).
  std::vector<const TaskBoard*> boards;
  std::size_t taskCount = 0;
  bool columnsChange = false;
  for (const auto& w : *list) {
    QStringList boardIds;
    for (const auto& b : w.boards) {
      boards.push_back(&b);
      boardIds.push_back(b.id);
      taskCount += b.tasks.size();
    }
    columnsChange = columnsChange || normalizeBoardColumns(w.boardColumns, boardIds) != w.boardColumns;
  }
  // With changed columns a copy is needed anyway, so the comparison is skipped.
  if (!columnsChange) {
    // Half the hardware threads, at least one and at most four: 2 give 1, 6 give 3, 16 give 4.
    // hardware_concurrency may return 0 when the number is unknown, and the lower bound turns that
    // into 1.
    const std::size_t threads =
        taskCount < kSpreadFromTasks ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
    // One char per board, because std::vector<bool> packs its elements into bits, and threads
    // can't write neighbouring bits independently. The callback only reads the boards, whose
    // pointers stay valid as long as the caller's list exists.
    const std::vector<char> changes = parallel_reads::byIndex(boards.size(), threads, [&boards](std::size_t i) -> char {
      const LocalZoneCache::Scope zone;
      const auto& tasks = boards[i]->tasks;
      return std::any_of(tasks.begin(), tasks.end(), [](const TaskItem& t) { return !(t.readBack() == t); }) ? 1 : 0;
    });
    if (std::none_of(changes.begin(), changes.end(), [](char changed) { return changed != 0; })) return list;
  }
  const LocalZoneCache::Scope zone;
  std::vector<TaskWorkspace> out;
  out.reserve(list->size());
  bool changed = false;
  for (const auto& w : *list) {
    out.push_back(w.readBack());
    // Compared once more, so the original list is still returned if the rebuilt workspaces turn
    // out equal.
    changed = changed || !(out.back() == w);
  }
  return changed ? makeSharedList(std::move(out)) : list;
}

}  // namespace

SharedList<ScheduleEvent> WorkspaceState::readBackEvents(const SharedList<ScheduleEvent>& list) {
  // Events as read from their file nearly always read back as they are:
  // the list is first only compared with its reading back, in a few runs
  // side by side (thousands of events), and copied from the first event
  // that changes only when one does.
  const std::vector<ScheduleEvent>& events = *list;
  constexpr std::size_t kPerRun = 1024;
  // Rounded up: 2,500 events make three runs, 0 to 1023, 1024 to 2047 and 2048 to 2499. An empty
  // list makes no run, and the list itself is returned below.
  const std::size_t runs = (events.size() + kPerRun - 1) / kPerRun;
  const std::vector<std::size_t> firstChanged =
      parallel_reads::byIndex(runs, parallel_reads::threadsForOneRead(), [&events](std::size_t run) {
        const LocalZoneCache::Scope zone;
        const std::size_t last = std::min(events.size(), (run + 1) * kPerRun);
        for (std::size_t i = run * kPerRun; i < last; ++i) {
          if (!(events[i].readBack() == events[i])) return i;
        }
        // The end of the run stands for "nothing in it changed".
        return last;
      });
  std::size_t first = events.size();
  // Runs are looked at in order, so the first result below its run's end is the lowest changed
  // index. If events 1500 and 2100 of 2,500 change, the results are 1024, 1500 and 2100; run 0
  // reports its end and run 1 settles it at 1500.
  for (std::size_t run = 0; run < runs; ++run) {
    if (firstChanged[run] < std::min(events.size(), (run + 1) * kPerRun)) {
      first = firstChanged[run];
      break;
    }
  }
  if (first == events.size()) return list;
  const LocalZoneCache::Scope zone;
  // Events before the first change are known to read back equal and are copied as they are. The
  // rest is read back one by one, because each run stopped looking at its first change.
  std::vector<ScheduleEvent> out(events.begin(), events.begin() + std::ptrdiff_t(first));
  out.reserve(events.size());
  for (std::size_t i = first; i < events.size(); ++i) out.push_back(events[i].readBack());
  return makeSharedList(std::move(out));
}

// Names without "s." mean this state, which stays as it was, so a step can read an original value
// after s has got the new one. Resources, topology positions, storage, profile, security, sessions
// and activities aren't touched and come from the copy, as do passwordEntriesOrigin and
// loadNotices, which a trip through JSON would lose.
WorkspaceState WorkspaceState::withSettings(const WorkspaceSettingsOverlay& o,
                                            const WorkspaceReadBackLists& readBack) const {
  // What fromJson(toJson()) gives for each field, the settings' values
  // taking the place of the state's own. Lists whose records read back as
  // they are (resources, profiles; tasks and events that need no change)
  // are kept as the same objects.
  WorkspaceState s = *this;

  std::vector<WorkspaceRoute> storedHidden;
  if (o.hiddenPrimaryRoutes) {
    storedHidden = routesNamed(*o.hiddenPrimaryRoutes);
  } else {
    // The JSON form lists the hidden routes in route order.
    for (const auto r : *routeOrder) {
      if (containsRoute(*hiddenPrimaryRoutes, r)) storedHidden.push_back(r);
    }
  }
  // An unknown route name in the overlay gives no route and so overview, not the state's current
  // route; that one is used only if the overlay has none.
  setRoutes(s, o.routeOrder ? routesNamed(*o.routeOrder) : *routeOrder, storedHidden,
            o.route ? workspaceRouteFromStorageName(*o.route) : std::optional(route));

  s.workspaces = readBackWorkspaces(workspaces);
  // Has to precede setNavSpaces, which may fill a default space from s.navCategories.
  s.navCategories = makeSharedList(readBackEach(navCategories));
  s.passwordVaults = makeSharedList(readBackEach(passwordVaults));
  s.passwordEntries = makeSharedList(readBackEach(passwordEntries));
  s.stickyNotes = makeSharedList(readBackEach(stickyNotes));
  s.trashFolders = makeSharedList(readBackEach(trashFolders));
  s.trashNotes = makeSharedList(readBackEach(trashNotes));

  setItTools(s, readBackEach(itToolCategories), o.activeItToolCategoryId.value_or(activeItToolCategoryId),
             o.activeItToolId.value_or(activeItToolId));
  setNavSpaces(s, readBackEach(navSpaces), o.activeNavSpaceId.value_or(activeNavSpaceId));
  // No entry id is taken from the overlay: the state's own entry is tried, and it stays selected
  // only if the chosen vault holds it.
  setPasswordSelection(s, o.activePasswordVaultId.value_or(activePasswordVaultId), activePasswordEntryId);
  // The JSON form has no legacy canvas list: an empty list stays empty.
  s.canvasWorkspaces = makeSharedList(readBackEach(canvasWorkspaces));
  setCanvasSelection(s, o.activeCanvasWorkspaceId.value_or(activeCanvasWorkspaceId),
                     o.activeCanvasId.value_or(activeCanvasId));

  // The same checks as in fromJson; with different ones the two readers would keep different rows.
  s.resourceNamespaces = validRows(resourceNamespaces, isValidResourceNamespace);
  s.resourceHosts = validRows(resourceHosts, isValidResourceHost);
  s.resourcePorts = validRows(resourcePorts, isValidResourcePort);
  s.resourcePortPlans = validRows(resourcePortPlans, isValidResourcePortPlan);
  s.resourceRedisDatabasePlans = validRows(resourceRedisDatabasePlans, isValidResourceRedisDatabasePlan);
  s.resourceRedisDatabaseUsages = validRows(resourceRedisDatabaseUsages, isValidResourceRedisDatabaseUsage);
  s.stickyViewport = StickyViewport::fromJson(stickyViewport.toJson());

  // value_or asks whether the overlay has the field, not whether it is blank: an empty text in the
  // overlay replaces the state's id.
  s.activeWorkspaceId = o.activeWorkspaceId.value_or(activeWorkspaceId);
  s.activeBoardId = o.activeBoardId.value_or(activeBoardId);
  s.activeNoteId = o.activeNoteId.value_or(activeNoteId);
  s.activeFolderId = o.activeFolderId.value_or(activeFolderId);

  s.openFolders = makeSharedList(
      withoutRepeats(o.openFolders ? *o.openFolders : QStringList(openFolders->begin(), openFolders->end())));
  s.preferences = o.preferences.value_or(preferences);
  s.folders = makeSharedList(readBackEach(folders));
  // A caller that has already read the events back hands the list in, which saves doing it here.
  // It is used as given, so it must stem from this state's events.
  s.events = readBack.events ? *readBack.events : readBackEvents(events);
  s.notes = makeSharedList(readBackEach(notes));
  s.scheduleCategories =
      makeSharedList(normalizedCategories(QStringList(scheduleCategories->begin(), scheduleCategories->end())));

  // Resolved against the list in s and not this state's, since the selected namespace may be a row
  // that validRows has just dropped.
  s.resourceNamespace = resolveResourceNamespaceSelection(*s.resourceNamespaces,
                                                          o.resourceNamespace.value_or(resourceNamespace));
  s.resourceManagementSection = o.resourceManagementSection.value_or(resourceManagementSection);
  return s;
}
