#pragma once

// WorkspaceState: the one immutable value holding everything the
// application shows: the route, the rail order, every module's records and
// every module's selection.
//
// How values are copied with changes (the pattern used by the state and by
// every record type):
// - Records and the state are plain structs with value semantics. Once
//   built and shared they are never edited in place.
// - `copyWith` takes a `...Changes` struct whose fields are `std::optional`
//   (in `WorkspaceStateChanges` a list field is a `SharedList`, where null
//   means "not given"), written with C++20 designated initializers in
//   field order:
//
//     const WorkspaceState next = state.copyWith({.route = WorkspaceRoute::notes,
//                                                 .activeNoteId = id});
//
//   A given field replaces its value; every other field is taken over
//   unchanged. `copyWith` normalises nothing.
// - Every collection of the state is a `SharedList<T>`
//   (`std::shared_ptr<const std::vector<T>>`; the note records are held in
//   shared chunks instead, see `SharedListStorage`). A copy shares every
//   list it does not replace, so "changed" can be told by pointer identity
//   (the persist's write scope relies on that); a replaced list is a new
//   object. Build new lists with `makeSharedList`.
//
// Safety: the JSON form of the state holds password entries. It is only an
// in-memory envelope (`WorkspaceStateJson`) for the settings merge at load;
// the envelope has no text form, and nothing writes the whole state to a
// file or a log.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "features/schedule/domain/schedule_event.h"
#include "workspace/workspace_profiles.h"
#include "core/containers/chunked_list.h"
#include "core/storage/json.h"
#include "core/storage/unreadable_file.h"
#include "features/boards/domain/task_records.h"
#include "features/canvases/domain/canvas_records.h"
#include "features/it_tools/domain/it_tool_catalogue.h"
#include "features/navigation/domain/nav_records.h"
#include "features/notes/domain/note_tree_entities.h"
#include "features/passwords/domain/password_records.h"
#include "features/resources/domain/resource_records.h"
#include "features/stickies/domain/sticky_records.h"

// How a shared list holds its elements: a vector, but for the note records
// (100,000 in a large workspace, eleven shared strings each) a ChunkedList,
// so that a list made by an edit of a few notes shares the untouched chunks
// with the list it was made from instead of copying every record. Both read
// alike (size, [], front/back, random-access const iterators).
template <class T>
struct SharedListStorage {
  using type = std::vector<T>;
};
template <>
struct SharedListStorage<NoteEntry> {
  using type = ChunkedList<NoteEntry>;
};
template <class T>
using SharedListOf = typename SharedListStorage<T>::type;
// The note records as the state holds them.
using NoteList = SharedListOf<NoteEntry>;

template <class T>
using SharedList = std::shared_ptr<const SharedListOf<T>>;

template <class T>
SharedList<T> makeSharedList(std::vector<T> items = {}) {
  return std::make_shared<const SharedListOf<T>>(std::move(items));
}
// A note list made by an edit (its chunks shared with the list it was made
// from).
inline SharedList<NoteEntry> makeSharedList(NoteList items) {
  return std::make_shared<const NoteList>(std::move(items));
}

// Topology positions by node id, in insertion order; keys are unique.
using ResourceTopologyPositionEntry = std::pair<QString, ResourceTopologyPosition>;

// --- routes ---

// The pages, in default rail order; `settings` is never ordered or hidden.
enum class WorkspaceRoute {
  overview,
  boards,
  notes,
  stickies,
  schedule,
  navigator,
  itTools,
  passwords,
  canvases,
  resources,
  settings,
};

// The stored name ("itTools").
QString workspaceRouteName(WorkspaceRoute route);
// "WorkspaceRoute.itTools".
QString workspaceRouteText(WorkspaceRoute route);
// The ten primary routes in default order.
const std::vector<WorkspaceRoute>& primaryWorkspaceRoutes();
// Trimmed; empty gives none; "account" gives settings; otherwise the route
// of exactly that name (letter case counts) or none.
std::optional<WorkspaceRoute> workspaceRouteFromStorageName(const std::optional<QString>& name);
// Every primary route exactly once: the given ones first (settings and
// repeats skipped), then the missing ones in default order.
std::vector<WorkspaceRoute> normalizePrimaryRouteOrder(const std::vector<WorkspaceRoute>& routes);
// The given routes without settings, repeats and routes outside the order;
// an insertion-ordered set.
std::vector<WorkspaceRoute> normalizeHiddenPrimaryRoutes(const std::vector<WorkspaceRoute>& hidden,
                                                         const std::vector<WorkspaceRoute>& order);
std::vector<WorkspaceRoute> buildVisiblePrimaryRoutes(const std::vector<WorkspaceRoute>& order,
                                                      const std::vector<WorkspaceRoute>& hidden);
// settings stays; a visible route stays; otherwise the first visible route,
// or settings when none is visible.
WorkspaceRoute normalizeVisibleWorkspaceRoute(WorkspaceRoute route, const std::vector<WorkspaceRoute>& visible);

enum class LayoutMode { twoColumn, threeColumn };
QString layoutModeName(LayoutMode mode);
QString layoutModeText(LayoutMode mode);  // "LayoutMode.twoColumn"

// --- the JSON envelope ---

// The state's JSON form: an insertion-ordered map that lives only in
// memory. It can be inspected key by key and settings can be laid over it,
// but it has no text form of its own, so it cannot be written out whole.
class WorkspaceStateJson {
 public:
  WorkspaceStateJson() : map_(Json::object()) {}
  // The keys in order.
  std::vector<std::string> keys() const;
  bool contains(const char* key) const { return map_.contains(key); }
  // The value of one key (null when absent).
  const Json& value(const char* key) const;
  // Replaces the key's value in place, or appends the key.
  void set(const std::string& key, Json value);
  // Lays every top-level key of `object` over the map (see `set`); a value
  // that is not an object is ignored.
  void overlay(const Json& object);

 private:
  friend struct WorkspaceState;
  explicit WorkspaceStateJson(Json map) : map_(std::move(map)) {}
  Json map_;
};

// --- the state ---

struct WorkspaceStateChanges;

// What the two settings files lay over a state at load, as typed values;
// nothing for a value the files do not give (it stays the state's own).
struct WorkspaceSettingsOverlay {
  std::optional<PreferenceProfile> preferences;
  std::optional<QString> route;  // the exact name of a route
  // Route lists as stored names; the names that are not routes are skipped.
  std::optional<QStringList> routeOrder;
  std::optional<QStringList> hiddenPrimaryRoutes;
  std::optional<QStringList> openFolders;
  std::optional<QString> activeWorkspaceId;
  std::optional<QString> activeBoardId;
  std::optional<QString> activeItToolCategoryId;
  std::optional<QString> activeItToolId;
  std::optional<QString> activeCanvasWorkspaceId;
  std::optional<QString> activeCanvasId;
  std::optional<QString> activeNavSpaceId;
  std::optional<QString> activePasswordVaultId;
  std::optional<QString> activeNoteId;
  std::optional<QString> activeFolderId;
  std::optional<QString> resourceNamespace;
  std::optional<QString> resourceManagementSection;
};

// Lists already in the form WorkspaceState::withSettings reads them back
// to, made beforehand (by a read, on its own thread).
struct WorkspaceReadBackLists {
  // What WorkspaceState::readBackEvents gives for the state's events.
  std::optional<SharedList<ScheduleEvent>> events;
};

struct WorkspaceState {
  WorkspaceRoute route = WorkspaceRoute::overview;                            // 1
  SharedList<WorkspaceRoute> routeOrder = makeSharedList(primaryWorkspaceRoutes());  // 2
  SharedList<WorkspaceRoute> hiddenPrimaryRoutes = makeSharedList<WorkspaceRoute>();  // 3 (ordered set)
  QString activeWorkspaceId;        // 4
  QString activeBoardId;            // 5
  QString activeItToolCategoryId;   // 6
  QString activeItToolId;           // 7
  QString activeCanvasWorkspaceId;  // 8
  QString activeCanvasId;           // 9
  QString activeNavSpaceId;         // 10
  QString activePasswordVaultId;    // 11
  QString activePasswordEntryId;    // 12
  QString activeNoteId;             // 13
  QString activeFolderId;           // 14
  SharedList<QString> openFolders = makeSharedList<QString>();  // 15 (ordered set)
  StorageProfile storage;                                       // 16
  UserProfile profile;                                          // 17
  SecurityProfile security;                                     // 18
  PreferenceProfile preferences;                                // 19
  SharedList<DeviceSession> sessions = makeSharedList<DeviceSession>();    // 20
  SharedList<ActivityEntry> activities = makeSharedList<ActivityEntry>();  // 21
  SharedList<TaskWorkspace> workspaces = makeSharedList<TaskWorkspace>();  // 22
  SharedList<NavSpace> navSpaces = makeSharedList<NavSpace>();             // 23
  SharedList<PasswordVault> passwordVaults = makeSharedList<PasswordVault>();  // 24
  SharedList<NoteFolder> folders = makeSharedList<NoteFolder>();           // 25
  SharedList<NoteEntry> notes = makeSharedList<NoteEntry>();               // 26
  SharedList<NoteFolder> trashFolders = makeSharedList<NoteFolder>();      // 27
  SharedList<NoteEntry> trashNotes = makeSharedList<NoteEntry>();          // 28
  SharedList<ScheduleEvent> events = makeSharedList<ScheduleEvent>();      // 29
  SharedList<QString> scheduleCategories = makeSharedList<QString>();      // 30
  SharedList<NavCategory> navCategories = makeSharedList<NavCategory>();   // 31
  SharedList<ITToolCategory> itToolCategories = makeSharedList<ITToolCategory>();  // 32
  SharedList<PasswordEntry> passwordEntries = makeSharedList<PasswordEntry>();     // 33
  SharedList<CanvasWorkspace> canvasWorkspaces = makeSharedList<CanvasWorkspace>();  // 34
  SharedList<StickyNote> stickyNotes = makeSharedList<StickyNote>();       // 35
  StickyViewport stickyViewport;                                           // 36
  SharedList<ResourceNamespace> resourceNamespaces = makeSharedList<ResourceNamespace>();  // 37
  SharedList<ResourceHost> resourceHosts = makeSharedList<ResourceHost>();                 // 38
  SharedList<ResourceEntry> resources = makeSharedList<ResourceEntry>();                   // 39
  SharedList<ResourcePort> resourcePorts = makeSharedList<ResourcePort>();                 // 40
  SharedList<ResourcePortPlan> resourcePortPlans = makeSharedList<ResourcePortPlan>();     // 41
  SharedList<ResourceRedisDatabasePlan> resourceRedisDatabasePlans =
      makeSharedList<ResourceRedisDatabasePlan>();  // 42
  SharedList<ResourceRedisDatabaseUsage> resourceRedisDatabaseUsages =
      makeSharedList<ResourceRedisDatabaseUsage>();  // 43
  SharedList<ResourceTopologyPositionEntry> resourceTopologyPositions =
      makeSharedList<ResourceTopologyPositionEntry>();  // 44
  QString resourceNamespace = kAllResourceNamespaces;                  // 45
  QString resourceManagementSection = QStringLiteral("hosts");         // 46
  // Memory only (not in the JSON form): the root and unlock generation the
  // password entries were decrypted under. Vault files are rebuilt only from
  // entries whose origin matches the current unlock; the password reload
  // sets it, every other change keeps it.
  PasswordEntriesOrigin passwordEntriesOrigin;
  // Memory only: what the load of this state could not use, one entry per
  // module file kept aside (the window tells the user once). Empty for a
  // state that was not loaded from disk.
  SharedList<unreadable_file::KeptCopy> loadNotices = makeSharedList<unreadable_file::KeptCopy>();

  // A new state with the given fields replaced (profile, security,
  // sessions and activities cannot be changed). A null list is ignored.
  WorkspaceState copyWith(const WorkspaceStateChanges& changes) const;

  // Every board of every task workspace, in order.
  std::vector<TaskBoard> boards() const;
  // The rail's primary routes: the order without the hidden routes.
  std::vector<WorkspaceRoute> visibleRouteOrder() const;

  // The state with the settings laid over it and then read back as its
  // JSON form would be (toJson, the values replaced, fromJson), without
  // building the JSON: every normalisation fromJson makes happens here as
  // well, to the same values. Memory-only fields are kept.
  // `readBack` may carry lists already in their read-back form (the read
  // making them on its own thread); they are taken as they are.
  WorkspaceState withSettings(const WorkspaceSettingsOverlay& settings,
                              const WorkspaceReadBackLists& readBack = {}) const;
  // Events as their JSON form reads back (a blank date's creation time
  // loses its leading space, a start that is not a plain date gives a plain
  // end date); the same list when nothing changes.
  static SharedList<ScheduleEvent> readBackEvents(const SharedList<ScheduleEvent>& list);

  // The 46 keys in field order, in memory only.
  WorkspaceStateJson toJson() const;
  // Builds a state with every normalisation of older or incomplete input.
  // Throws JsonTypeError at the first required key that is missing or a
  // value of the wrong type; no partial state is built.
  static WorkspaceState fromJson(const WorkspaceStateJson& json);
  static WorkspaceState fromJson(const Json& map);
};

struct WorkspaceStateChanges {
  std::optional<WorkspaceRoute> route;
  SharedList<WorkspaceRoute> routeOrder;
  SharedList<WorkspaceRoute> hiddenPrimaryRoutes;
  std::optional<QString> activeWorkspaceId;
  std::optional<QString> activeBoardId;
  std::optional<QString> activeItToolCategoryId;
  std::optional<QString> activeItToolId;
  std::optional<QString> activeCanvasWorkspaceId;
  std::optional<QString> activeCanvasId;
  std::optional<QString> activeNavSpaceId;
  std::optional<QString> activePasswordVaultId;
  std::optional<QString> activePasswordEntryId;
  std::optional<QString> activeNoteId;
  std::optional<QString> activeFolderId;
  SharedList<QString> openFolders;
  std::optional<StorageProfile> storage;
  std::optional<PreferenceProfile> preferences;
  SharedList<TaskWorkspace> workspaces;
  SharedList<NavSpace> navSpaces;
  SharedList<PasswordVault> passwordVaults;
  SharedList<NoteFolder> folders;
  SharedList<NoteEntry> notes;
  SharedList<NoteFolder> trashFolders;
  SharedList<NoteEntry> trashNotes;
  SharedList<ScheduleEvent> events;
  SharedList<QString> scheduleCategories;
  SharedList<NavCategory> navCategories;
  SharedList<ITToolCategory> itToolCategories;
  SharedList<PasswordEntry> passwordEntries;
  SharedList<CanvasWorkspace> canvasWorkspaces;
  SharedList<StickyNote> stickyNotes;
  std::optional<StickyViewport> stickyViewport;
  SharedList<ResourceNamespace> resourceNamespaces;
  SharedList<ResourceHost> resourceHosts;
  SharedList<ResourceEntry> resources;
  SharedList<ResourcePort> resourcePorts;
  SharedList<ResourcePortPlan> resourcePortPlans;
  SharedList<ResourceRedisDatabasePlan> resourceRedisDatabasePlans;
  SharedList<ResourceRedisDatabaseUsage> resourceRedisDatabaseUsages;
  SharedList<ResourceTopologyPositionEntry> resourceTopologyPositions;
  std::optional<QString> resourceNamespace;
  std::optional<QString> resourceManagementSection;
  std::optional<PasswordEntriesOrigin> passwordEntriesOrigin;
  SharedList<unreadable_file::KeptCopy> loadNotices;
};
