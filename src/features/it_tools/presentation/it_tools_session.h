#pragma once

// The workbench of one shell: the tab state and the sixteen session maps,
// the session tools' text fields and their listeners, the card copies of
// the loaded sessions, the synchronisation run at every redraw and the
// runtime file's restore and debounced write. A child of the shell's
// widget, found again with `of`.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>

#include "features/it_tools/application/it_tool_text_field.h"
#include "features/it_tools/domain/it_tool_workbench.h"
#include "features/it_tools/domain/text/ecma_regex.h"
#include "features/it_tools/infrastructure/it_tool_runtime_files.h"
#include "features/it_tools/infrastructure/network/network_tool_runs.h"
#include "features/it_tools/infrastructure/process/local_process_query.h"
#include "shell/api/shell_timer.h"
#include "workspace/workspace_state.h"

class ShellContext;
class QImage;
class QWidget;

class ItToolsRouteSession : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPersistDelayMs = 220;

  static ItToolsRouteSession* of(ShellContext& shell);
  ShellContext& shell() const { return shell_; }

  // --- tab state ---
  const ItToolWorkbenchState& workbench() const { return workbench_; }
  // The record of the current tab in R's map, or null when the current tab
  // is none or another tool's.
  template <class R>
  R* currentRecord() {
    if (!workbench_.currentTabId) return nullptr;
    return workbench_.sessions.of<R>().find(*workbench_.currentTabId);
  }
  // The tab's record, created with the tool's defaults when missing.
  template <class R>
  R& recordFor(const QString& tabId) {
    auto& map = workbench_.sessions.of<R>();
    if (R* existing = map.find(tabId)) return *existing;
    return map.set(tabId, R::fromTool());
  }

  // --- text fields and card copies ---
  ItToolTextField* field(const QString& name) const;
  std::optional<QString> shownError(const QString& toolId) const { return errorCopies_.value(toolId); }
  QString shownResultLabel(const QString& toolId) const;
  void setShownError(const QString& toolId, const std::optional<QString>& error) { errorCopies_[toolId] = error; }
  void setShownResultLabel(const QString& toolId, const QString& label) { labelCopies_[toolId] = label; }
  bool regexFieldsLoading = false;
  bool timeFieldsLoading = false;

  // --- pane state ---
  const QSet<QString>& expandedCategoryIds() const { return expandedCategoryIds_; }
  void toggleCategoryCollapsed(const QString& categoryId);
  void expandCategory(const QString& categoryId);

  // --- tab operations (they notify through the catalogue actions) ---
  void openTab(const WorkspaceState& state, const ITToolItem& tool, bool duplicate);
  void selectTab(const WorkspaceState& state, const ItToolTabEntry& tab);
  void closeTab(const WorkspaceState& state, const QString& tabId);
  // Every redraw: restore once per root, prune, open or pick the current
  // tool's tab and load its session into the fields.
  void sync(const WorkspaceState& state);

  // --- runtime file ---
  // (Re)starts the 220 ms write of the current root.
  void schedulePersist();
  // The teardown: a pending write goes to its root now.
  void flushPendingWrite();
  void setRuntimeFiles(std::shared_ptr<ItToolRuntimeFiles> files) { files_ = std::move(files); }
  QString restoredRoot() const { return restoredRoot_.value_or(QString()); }
  bool restoring() const { return restoring_.has_value(); }
  // A runtime-file write is running or due behind one.
  bool writing() const { return writing_ || queuedWrite_.has_value(); }

  // Hooks the tool cards fill.
  std::function<void(const QString& tabId)> refreshRegexToolPreview;
  // `fromEditor`: the six editor fields are the source, else the input.
  std::function<void(const QString& tabId, bool fromEditor)> refreshTimeToolPreview;
  std::function<void(const QString& tabId)> syncTimeToolSessionEditorFields;
  std::function<void(const QString& tabId)> syncTimeToolControllersFromSession;
  std::function<void(const QString& input, const QString& secret)> bumpJwtFieldEpochs;
  // Bounds of the regex card's listings (tests narrow them).
  EcmaRegexLimits regexLimits;
  // Waits of the port, DNS and HTTP runs and the process query's limit
  // (tests narrow them).
  NetworkToolLimits networkLimits;
  LocalProcessQueryLimits processLimits;
  // Plain-text clipboard (tests replace it).
  std::function<void(const QString&)> copyText;
  // Image clipboard (tests replace it).
  std::function<void(const QImage&)> copyImage;

  // The state of a file card (selection, busy and export flags, result):
  // one T per shell, created on first use, never stored. It outlives the
  // card's widgets, so a run that ends after the page was left still lands.
  template <class T>
  T& cardState() {
    std::shared_ptr<void>& slot = cardStates_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 signals:
  // Card copies or the pane's expansion changed: views redraw.
  void viewChanged();

 private:
  explicit ItToolsRouteSession(ShellContext& shell);
  void createFields();
  void registerListeners();
  template <class R>
  void bindCopy(const QString& name, QString R::* member, bool clearsError);
  void bindClamp(const QString& name, std::int64_t minimum, std::int64_t maximum, std::int64_t fallback);
  void clearCurrentError(const QString& toolId);
  void loadTab(const ItToolTabEntry& tab);
  void resetCopies();
  void startRestore(const WorkspaceState& state);
  void persistRoot(const QString& root);
  void startWrite(const QString& root);

  ShellContext& shell_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> cardStates_;
  ItToolWorkbenchState workbench_;
  QHash<QString, ItToolTextField*> fields_;
  QHash<QString, std::optional<QString>> errorCopies_;
  QHash<QString, QString> labelCopies_;
  QSet<QString> expandedCategoryIds_;

  std::shared_ptr<ItToolRuntimeFiles> files_;
  std::unique_ptr<ShellTimer> persistTimer_;
  QString scheduledRoot_;
  std::optional<QString> restoredRoot_;
  std::optional<QString> restoring_;
  QSet<QString> keptRoots_;  // failed files that could not be copied aside
  QSet<QString> endedRestores_;  // roots whose restore ended (read, missing or failed)
  QSet<QString> waitingWrites_;  // due before their root's restore ended
  std::optional<QString> queuedWrite_;   // due while a write ran
  QFuture<void> runningWrite_;
  bool writing_ = false;
};
