// The state read and write of WorkspaceStore: the module storages in their
// fixed order, the two settings files and the root I/O queue.

#include <QDir>
#include <QThreadPool>
#include <QTimer>
#include <exception>
#include <future>
#include <mutex>

#include "core/diagnostics/diagnostic_log.h"
#include "core/platform/heap_release.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_module_storages.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_state.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_write_scope.h"
#include "features/schedule/infrastructure/schedule_module_storage.h"
#include "core/storage/known_files.h"
#include "core/storage/storage_fs.h"
#include "core/storage/unreadable_file.h"
#include "features/boards/infrastructure/boards_module_storage.h"
#include "features/stickies/infrastructure/stickies_module_storage.h"

namespace {

// Runs one module step; a failure is rethrown naming the module.
template <class F>
auto inModule(const char* module, F&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const WorkspaceModuleError&) {
    throw;
  } catch (const std::exception& e) {
    throw WorkspaceModuleError(QString::fromLatin1(module), QString::fromUtf8(e.what()), WriteFailure::of(e));
  }
}

// A module's read started on a thread of its own, with what it kept aside.
template <class F>
auto inParallel(const char* module, F&& read) {
  using T = decltype(read());
  return std::async(std::launch::async, [module, read = std::forward<F>(read)] {
    heap_release::useLargePagesOnThisThread();
    unreadable_file::Collector collector;
    T value = inModule(module, read);
    return std::make_pair(std::move(value), collector.take());
  });
}

Json routeNames(const std::vector<WorkspaceRoute>& routes) {
  Json out = Json::array();
  for (const auto r : routes) out.push_back(toStd(workspaceRouteName(r)));
  return out;
}

bool isEmptyMap(const Json& map) { return !map.is_object() || map.empty(); }

QString wrongTypeReason(const std::string& key, const char* expected) {
  return QStringLiteral("\"%1\" is not %2").arg(fromStd(key), QLatin1String(expected));
}

// preferences.json with every present value of the wrong type replaced by
// the state's own value; the file is kept aside first (the next persist
// writes over it) and each such key is told.
Json checkedPreferences(const QString& path, const Json& stored, const PreferenceProfile& current) {
  if (isEmptyMap(stored)) return stored;
  Json out = stored;
  const Json defaults = current.toJson();
  for (const auto& item : defaults.items()) {
    const auto it = out.find(item.key());
    if (it == out.end() || it->is_boolean()) continue;
    unreadable_file::preserveResetValue(path, wrongTypeReason(item.key(), "a boolean"));
    *it = item.value();
  }
  return out;
}

// Values of ui_state.json that the merge leaves out because of their type
// (the state keeps its own value and the next persist writes it): the file
// is kept aside and each such key is told.
void keepWronglyTypedUiState(const QString& path, const Json& ui) {
  if (isEmptyMap(ui)) return;
  for (const auto& item : ui.items()) {
    const std::string& key = item.key();
    const bool isList = key == "routeOrder" || key == "hiddenPrimaryRoutes" || key == "openFolders";
    const bool isText = key == "route" || (key.rfind("active", 0) == 0 && key != "activePasswordEntryId") ||
                        key == "resourceNamespace" || key == "resourceManagementSection";
    if (isList && !item.value().is_array()) {
      unreadable_file::preserveResetValue(path, wrongTypeReason(key, "a list"));
    } else if (isText && !item.value().is_string()) {
      unreadable_file::preserveResetValue(path, wrongTypeReason(key, "text"));
    }
  }
}

// The settings files as last written or confirmed by a persist: an unchanged
// file is neither read nor written again.
void writeSettingsFile(const QString& path, const Json& object) {
  static std::mutex mutex;
  static KnownEntries known;
  std::lock_guard lock(mutex);
  writeKnownFile(known, path, prettyJson(object).toUtf8());
}

}  // namespace

QString workspaceModuleNames(const QString& modules) {
  static const std::pair<const char*, const char16_t*> names[] = {
      {"boards", u"看板"},    {"schedule", u"日程"},  {"passwords", u"密码"},       {"canvases", u"画布"},
      {"stickies", u"便签"},  {"resources", u"资源"}, {"preferences", u"偏好设置"}, {"uiState", u"界面状态"},
      {"notes", u"笔记"},     {"navigation", u"导航"}, {"it_tools", u"工具"},
  };
  QStringList out;
  for (const QString& key : modules.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString trimmed = key.trimmed();
    QString name = trimmed;
    for (const auto& [k, label] : names) {
      if (trimmed == QLatin1String(k)) name = QString::fromUtf16(label);
    }
    out << name;
  }
  return out.join(QStringLiteral("、"));
}


QString WorkspaceStore::preferencesFile(const QString& root) {
  return join(join(root, QStringLiteral("settings")), QStringLiteral("preferences.json"));
}

QString WorkspaceStore::uiStateFile(const QString& root) {
  return join(join(root, QStringLiteral("settings")), QStringLiteral("ui_state.json"));
}

Json WorkspaceStore::preferencesJson(const WorkspaceState& state) { return state.preferences.toJson(); }

Json WorkspaceStore::uiStateJson(const WorkspaceState& s) {
  Json m = Json::object();
  m["route"] = toStd(workspaceRouteName(s.route));
  m["routeOrder"] = routeNames(*s.routeOrder);
  std::vector<WorkspaceRoute> hidden;
  for (const auto r : *s.routeOrder) {
    if (std::find(s.hiddenPrimaryRoutes->begin(), s.hiddenPrimaryRoutes->end(), r) != s.hiddenPrimaryRoutes->end()) {
      hidden.push_back(r);
    }
  }
  m["hiddenPrimaryRoutes"] = routeNames(hidden);
  m["activeWorkspaceId"] = toStd(s.activeWorkspaceId);
  m["activeBoardId"] = toStd(s.activeBoardId);
  m["activeItToolCategoryId"] = toStd(s.activeItToolCategoryId);
  m["activeItToolId"] = toStd(s.activeItToolId);
  m["activeCanvasWorkspaceId"] = toStd(s.activeCanvasWorkspaceId);
  m["activeCanvasId"] = toStd(s.activeCanvasId);
  m["activeNavSpaceId"] = toStd(s.activeNavSpaceId);
  m["activePasswordVaultId"] = toStd(s.activePasswordVaultId);
  m["activeNoteId"] = toStd(s.activeNoteId);
  m["activeFolderId"] = toStd(s.activeFolderId);
  m["resourceNamespace"] = toStd(s.resourceNamespace);
  Json open = Json::array();
  for (const auto& id : *s.openFolders) open.push_back(toStd(id));
  m["openFolders"] = open;
  return m;
}

WorkspaceSettingsOverlay WorkspaceStore::settingsOverlay(const Json& preferences, const Json& ui) {
  WorkspaceSettingsOverlay o;
  if (!isEmptyMap(preferences)) o.preferences = PreferenceProfile::fromJson(preferences);
  if (isEmptyMap(ui)) return o;
  // "route": only the exact name of a route (the older "account" is not one).
  if (const auto it = ui.find("route"); it != ui.end() && it->is_string()) {
    const QString name = fromStd(it->get<std::string>());
    std::vector<WorkspaceRoute> all = primaryWorkspaceRoutes();
    all.push_back(WorkspaceRoute::settings);
    for (const auto r : all) {
      if (workspaceRouteName(r) == name) {
        o.route = name;
        break;
      }
    }
  }
  using Lists = std::optional<QStringList> WorkspaceSettingsOverlay::*;
  const std::pair<const char*, Lists> lists[] = {{"routeOrder", &WorkspaceSettingsOverlay::routeOrder},
                                                 {"hiddenPrimaryRoutes", &WorkspaceSettingsOverlay::hiddenPrimaryRoutes},
                                                 {"openFolders", &WorkspaceSettingsOverlay::openFolders}};
  for (const auto& [key, field] : lists) {
    const auto it = ui.find(key);
    if (it == ui.end() || !it->is_array()) continue;
    QStringList texts;
    for (const Json& item : *it) {
      if (item.is_string()) texts.push_back(fromStd(item.get<std::string>()));
    }
    o.*field = texts;
  }
  // Blank texts are taken too; activePasswordEntryId is not.
  using Text = std::optional<QString> WorkspaceSettingsOverlay::*;
  const std::pair<const char*, Text> texts[] = {
      {"activeWorkspaceId", &WorkspaceSettingsOverlay::activeWorkspaceId},
      {"activeBoardId", &WorkspaceSettingsOverlay::activeBoardId},
      {"activeItToolCategoryId", &WorkspaceSettingsOverlay::activeItToolCategoryId},
      {"activeItToolId", &WorkspaceSettingsOverlay::activeItToolId},
      {"activeCanvasWorkspaceId", &WorkspaceSettingsOverlay::activeCanvasWorkspaceId},
      {"activeCanvasId", &WorkspaceSettingsOverlay::activeCanvasId},
      {"activeNavSpaceId", &WorkspaceSettingsOverlay::activeNavSpaceId},
      {"activePasswordVaultId", &WorkspaceSettingsOverlay::activePasswordVaultId},
      {"activeNoteId", &WorkspaceSettingsOverlay::activeNoteId},
      {"activeFolderId", &WorkspaceSettingsOverlay::activeFolderId},
      {"resourceNamespace", &WorkspaceSettingsOverlay::resourceNamespace},
      {"resourceManagementSection", &WorkspaceSettingsOverlay::resourceManagementSection},
  };
  for (const auto& [key, field] : texts) {
    if (const auto it = ui.find(key); it != ui.end() && it->is_string()) o.*field = fromStd(it->get<std::string>());
  }
  return o;
}

WorkspaceState WorkspaceStore::restoreSettingsState(const WorkspaceState& state, const Json& preferences,
                                                    const Json& ui) {
  return restoreSettingsState(state, preferences, ui, {});
}

WorkspaceState WorkspaceStore::restoreSettingsState(const WorkspaceState& state, const Json& preferences,
                                                    const Json& ui, const WorkspaceReadBackLists& readBack) {
  if (isEmptyMap(preferences) && isEmptyMap(ui)) return state;
  try {
    WorkspaceState restored = state.withSettings(settingsOverlay(preferences, ui), readBack);
    restored.resourceNamespace = resolveResourceNamespaceSelection(*restored.resourceNamespaces,
                                                                   restored.resourceNamespace);
    return restored;
  } catch (const std::exception& e) {
    // Neither settings file takes effect; the module data stays.
    DiagnosticLog::error(QStringLiteral("workspace.settings"), QString::fromUtf8(e.what()));
    return state;
  }
}

WorkspaceState WorkspaceStore::readRoot(const QString& root) {
  // What the module readers keep aside goes with the state they read.
  unreadable_file::Collector collector;
  WorkspaceState seed = WorkspaceSeed::build();
  const StorageProfile storage = defaultStorageProfile(root);
  seed = seed.copyWith({.storage = storage});

  // The modules share no file and each reader falls back only on the seed's
  // own lists, so they read side by side, one thread each (the root's queue
  // is held by this job meanwhile: no write comes between). Their results
  // and what each kept aside are laid over the state in the fixed module
  // order, so the state and its notices are those of one read after another.
  auto workspaces = inParallel("boards", [&] { return BoardsModuleStorage::read(root, *seed.workspaces); });
  // The events' read-back form (what laying the settings over the state
  // gives them) is made here too, beside the other reads instead of after
  // them all; it is the same list when the read needs no change.
  struct ReadEvents {
    SharedList<ScheduleEvent> list;
    SharedList<ScheduleEvent> readBack;
    QStringList categories;
  };
  auto events = inParallel("schedule", [&] {
    ReadEvents out;
    ScheduleModuleStorage::StoredEvents read = ScheduleModuleStorage::readStored(root, *seed.events);
    out.list = makeSharedList(std::move(read.events));
    // Events read whole are what the file holds: the first persist after
    // the load writes them only once they changed.
    if (read.whole) ScheduleModuleStorage::noteReadList(root, out.list);
    out.readBack = WorkspaceState::readBackEvents(out.list);
    const QStringList fallback(seed.scheduleCategories->begin(), seed.scheduleCategories->end());
    out.categories = ScheduleModuleStorage::readCategories(root, fallback);
    return out;
  });
  auto passwords = inParallel("passwords", [&] { return workspace_module_storages::readPasswords(root, seed); });
  auto canvases = inParallel("canvases", [&] { return workspace_module_storages::readCanvases(root, seed); });
  auto stickies = inParallel("stickies", [&] {
    return StickiesModuleStorage::read(root, *seed.stickyNotes, seed.stickyViewport);
  });
  auto resources = inParallel("resources", [&] {
    return ResourcesModuleStorage::read(root, workspace_module_storages::resourceCollectionsOf(seed));
  });

  std::vector<unreadable_file::KeptCopy> notices;
  auto take = [&notices](auto& parallelRead) {
    auto [value, kept] = parallelRead.get();
    for (auto& notice : kept) notices.push_back(std::move(notice));
    return std::move(value);
  };
  // Every read is waited for before the first failure is rethrown (the
  // futures' own destructors wait too), so none outlives this job.
  auto readWorkspaces = take(workspaces);
  ReadEvents readEvents = take(events);
  const WorkspaceState readPasswords = take(passwords);
  const WorkspaceState readCanvases = take(canvases);
  auto readStickies = take(stickies);
  ResourceCollections readResources = take(resources);
  WorkspaceStateChanges changes{
      .workspaces = makeSharedList(std::move(readWorkspaces)),
      .passwordVaults = readPasswords.passwordVaults,
      .events = readEvents.list,
      .scheduleCategories =
          makeSharedList(std::vector<QString>(readEvents.categories.begin(), readEvents.categories.end())),
      .passwordEntries = readPasswords.passwordEntries,
      .canvasWorkspaces = readCanvases.canvasWorkspaces,
      .stickyNotes = makeSharedList(std::move(readStickies.notes)),
      .stickyViewport = readStickies.viewport,
      .passwordEntriesOrigin = readPasswords.passwordEntriesOrigin,
  };
  const WorkspaceState loaded =
      workspace_module_storages::withResources(seed.copyWith(changes), std::move(readResources));

  const QString preferencesPath = preferencesFile(root);
  const Json preferences =
      checkedPreferences(preferencesPath, StorageFs::readJsonIfExists(preferencesPath), loaded.preferences);
  const QString uiPath = uiStateFile(root);
  const Json ui = StorageFs::readJsonIfExists(uiPath);
  keepWronglyTypedUiState(uiPath, ui);
  for (auto& notice : collector.take()) notices.push_back(std::move(notice));
  return withLoadNotices(
      restoreSettingsState(loaded, preferences, ui, WorkspaceReadBackLists{.events = readEvents.readBack}),
      std::move(notices));
}

std::optional<WorkspaceState> WorkspaceStore::settingsStateOf(const QString& root) {
  auto quietly = [](const QString& path) -> std::optional<Json> {
    try {
      const auto text = StorageFs::readTextFile(path);
      if (!text || text->trimmed().isEmpty()) return Json::object();
      std::optional<Json> parsed = parseJsonText(text->toStdString());
      if (parsed && parsed->is_object()) return parsed;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  };
  const WorkspaceState seed = WorkspaceSeed::build().copyWith({.storage = defaultStorageProfile(root)});
  const std::optional<Json> preferences = quietly(preferencesFile(root));
  const std::optional<Json> ui = quietly(uiStateFile(root));
  if (!preferences || !ui) return std::nullopt;
  // A value of the wrong type is replaced (and told) by readRoot alone.
  const Json defaults = seed.preferences.toJson();
  for (const auto& item : defaults.items()) {
    const auto it = preferences->find(item.key());
    if (it != preferences->end() && !it->is_boolean()) return std::nullopt;
  }
  return restoreSettingsState(seed, *preferences, *ui);
}

WorkspaceState WorkspaceStore::withLoadNotices(const WorkspaceState& state,
                                               std::vector<unreadable_file::KeptCopy> notices) {
  if (notices.empty()) return state;
  std::vector<unreadable_file::KeptCopy> all = *state.loadNotices;
  for (auto& notice : notices) all.push_back(std::move(notice));
  return state.copyWith({.loadNotices = makeSharedList(std::move(all))});
}

std::optional<WorkspaceState> WorkspaceStore::read() {
  const auto root = validConfiguredRootPath();
  if (!root) return std::nullopt;
  return readRoot(*root);
}

void WorkspaceStore::writeRoot(const QString& root, const WorkspaceState& state, const WorkspaceWriteScope& scope) {
  // Every module is written even when an earlier one fails: one bad module
  // must not stop the others from saving. The failures are reported
  // together afterwards, each under its module's name.
  QStringList failedModules;
  QStringList causes;
  std::vector<WriteFailure> failures;
  auto step = [&](const char* module, auto&& write) {
    try {
      inModule(module, write);
    } catch (const WorkspaceModuleError& error) {
      failedModules << error.module();
      causes << QString::fromUtf8(error.what());
      failures.push_back(error.writeFailure());
    }
  };
  if (scope.boards) step("boards", [&] { BoardsModuleStorage::write(root, *state.workspaces); });
  if (scope.schedule) {
    step("schedule", [&] {
      ScheduleModuleStorage::writeShared(root, state.events);
      ScheduleModuleStorage::writeCategories(
          root, QStringList(state.scheduleCategories->begin(), state.scheduleCategories->end()));
    });
  }
  if (scope.passwords) {
    step("passwords", [&] { workspace_module_storages::writePasswords(root, state, scope.passwordVaultFiles); });
  }
  if (scope.canvases) step("canvases", [&] { workspace_module_storages::writeCanvases(root, state); });
  if (scope.stickies) {
    step("stickies", [&] { StickiesModuleStorage::writeShared(root, state.stickyNotes, state.stickyViewport); });
  }
  if (scope.resources) step("resources", [&] { workspace_module_storages::writeResources(root, state); });
  if (scope.preferences) step("preferences", [&] { writeSettingsFile(preferencesFile(root), preferencesJson(state)); });
  if (scope.uiState) step("uiState", [&] { writeSettingsFile(uiStateFile(root), uiStateJson(state)); });
  if (failedModules.size() == 1) {
    const QString prefix = failedModules.front() + QStringLiteral(": ");
    throw WorkspaceModuleError(failedModules.front(), causes.front().mid(prefix.size()), failures.front());
  }
  if (!failedModules.isEmpty()) {
    const QString joined = causes.join(QStringLiteral("; "));
    throw WorkspaceModuleError(failedModules.join(QLatin1Char(',')), joined, combinedWriteFailure(failures, joined));
  }
}

void WorkspaceStore::write(const WorkspaceState& state) { write(state, WorkspaceWriteScope::all()); }

void WorkspaceStore::write(const WorkspaceState& state, const WorkspaceWriteScope& scope) {
  const auto root = configuredRootPath();
  if (!root) return;
  writeRoot(*root, state, scope);
}

QFuture<std::optional<WorkspaceState>> WorkspaceStore::readQueued() {
  return enqueueRootIo([]() -> std::optional<WorkspaceState> { return read(); });
}

QFuture<void> WorkspaceStore::writeQueued(const std::optional<QString>& root, const WorkspaceState& state,
                                          const WorkspaceWriteScope& scope) {
  return enqueueRootIo([root, state, scope] {
    if (root) writeRoot(*root, state, scope);
  });
}

// --- StoreStateGateway ---

struct StoreStateGateway::Binding {
  mutable std::mutex mutex;
  bool bound = false;
  std::optional<QString> root;
};

StoreStateGateway::StoreStateGateway() : binding_(std::make_shared<Binding>()) {}

StoreStateGateway::StoreStateGateway(const QString& root) : StoreStateGateway() {
  binding_->bound = true;
  binding_->root = root;
}

std::optional<QString> StoreStateGateway::boundRoot() const {
  std::lock_guard lock(binding_->mutex);
  return binding_->root;
}

QFuture<std::optional<WorkspaceState>> StoreStateGateway::read() {
  return WorkspaceStore::enqueueRootIo([binding = binding_]() -> std::optional<WorkspaceState> {
    std::optional<QString> root;
    {
      std::lock_guard lock(binding->mutex);
      if (binding->bound) root = binding->root;
    }
    if (!root) {
      root = WorkspaceStore::validConfiguredRootPath();
      // No valid root: the seed state is written into the configured path.
      const std::optional<QString> target = root ? root : WorkspaceStore::configuredRootPath();
      std::lock_guard lock(binding->mutex);
      binding->bound = true;
      binding->root = target;
    }
    if (!root || !WorkspaceStore::isRootStructurallyValid(*root)) return std::nullopt;
    return WorkspaceStore::readRoot(*root);
  });
}

std::optional<WorkspaceState> StoreStateGateway::settingsState() {
  const std::optional<QString> root = boundRoot();
  if (!root || !WorkspaceStore::isRootStructurallyValid(*root)) return std::nullopt;
  return WorkspaceStore::settingsStateOf(*root);
}

void StoreStateGateway::loaded(const WorkspaceState& state) {
  const std::optional<QString> root = boundRoot();
  if (!root || state.storage.path != *root) return;
  // The events file's written form is noted at once, beside the root's
  // queue rather than on it (a later save of unchanged events then writes
  // nothing, and the first screen's reads on the queue do not wait for
  // it): it builds the events text, and notes it only while the file's
  // stamp is still the one it compared. Then the heaps are trimmed. (The
  // pool's thread keeps its priority: it serves other work afterwards.)
  QThreadPool::globalInstance()->start([root = *root, events = state.events] {
    ScheduleModuleStorage::primeWrittenList(root, events);
    heap_release::releaseFreePagesSoon();
  });
  // Temporary files a crash left behind in an earlier run go a moment
  // after the load (never files of this run: they are newer). The walk
  // visits the whole root, so it gives way on the root's queue to every
  // other job.
  QTimer::singleShot(kUpkeepDelayMs, [root = *root] {
    WorkspaceStore::enqueueRootUpkeep(
        [root] { StorageFs::removeStaleTemporaryFiles(root, StorageFs::processStartMsecs()); });
  });
}

QFuture<void> StoreStateGateway::write(const WorkspaceState& state, const WorkspaceWriteScope& scope) {
  std::optional<QString> root;
  bool bound = false;
  {
    std::lock_guard lock(binding_->mutex);
    bound = binding_->bound;
    root = binding_->root;
  }
  if (!bound) {
    // Not read yet: bind the write to the root configured now, not to the
    // one configured when the queue reaches it.
    try {
      root = WorkspaceStore::configuredRootPath();
    } catch (...) {
      return WorkspaceStore::enqueueRootIo([error = std::current_exception()] { std::rethrow_exception(error); });
    }
  }
  return WorkspaceStore::writeQueued(root, state, scope);
}
