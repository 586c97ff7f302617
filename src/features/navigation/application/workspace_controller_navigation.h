#pragma once

// The bookmark actions of the workspace controller. Each action is one job
// on the data root's I/O queue: its storage operation and, when the action
// reloads, the read that follows it in the same turn. That read lists the
// tree (spaces, category folders, meta.json) but reads the link files of
// only the categories the action changed; the other categories keep the
// links the state holds (`withHeldLinks`). A category the state does not
// hold (a folder renamed, or made behind the program's back) makes it read
// the whole tree instead. The result is adopted on the UI thread (`apply`
// in notify mode: the navigation lists are never persisted, the tree on
// disk is their only record); the returned future completes after that.
// Because every job runs on the one queue, actions started together (a
// favourite toggle and a visit mark) never overlap: each reads meta.json
// after the previous one wrote it.
//
// Failures of a storage operation or of the read reach the future's
// waiter with their own type. The state keeps what it held, except after
// a link change that failed part way: its categories are read again first,
// and what it left on disk shows (a copy made before meta.json refused the
// write).

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "features/navigation/domain/navigator_model.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"
#include "workspace/workspace_controller.h"

class WorkspaceControllerNavigationActions : public QObject {
  Q_OBJECT
 public:
  explicit WorkspaceControllerNavigationActions(WorkspaceController* controller, QObject* parent = nullptr);
  // An import still running (the shell is torn down: a quit, a root
  // switch) stops after its batch in progress, and meta.json still records
  // the links it made.
  ~WorkspaceControllerNavigationActions() override;

  WorkspaceController* controller() const { return controller_; }

  // --- pure rules ---
  // Empty without spaces; else the preferred id when a space has it, else
  // the current id when a space has it, else the first space's id.
  static QString resolveNextActiveNavSpaceId(const std::vector<NavSpace>& spaces,
                                             const std::optional<QString>& preferredId, const QString& currentId);
  // The state with a read tree in place and the active space resolved.
  static WorkspaceState withNavigationSnapshot(const WorkspaceState& state, const NavigationSnapshot& snapshot,
                                              const std::optional<QString>& preferredSpaceId);
  static WorkspaceState withNavigationSnapshot(const WorkspaceState& state, NavigationSnapshot&& snapshot,
                                              const std::optional<QString>& preferredSpaceId);
  // The first link with this id, walking categories and links in order,
  // and the category holding it.
  static std::optional<std::pair<NavCategory, NavItem>> findNavItem(const WorkspaceState& state, const QString& itemId);
  // Completes a tree read with the links of only the categories in
  // `readIds` (NavigationModuleStorage::readCategories): every other
  // category takes the links of the category with its id in `held`. False
  // when one of them is not in `held` (the tree must be read whole then).
  static bool withHeldLinks(std::vector<NavCategory>& categories, const std::vector<NavCategory>& held,
                            const QStringList& readIds);

  // --- links ---
  QFuture<std::optional<QString>> createNavItem(const QString& categoryId, const QString& description,
                                                const std::optional<QString>& emoji, bool favorite,
                                                const QStringList& tags, const QString& title, const QString& url);
  // A bulk import's progress and stop, both called on the UI thread:
  // `progress` after each batch with the drafts handled so far,
  // `stopRequested` before each batch (a stop keeps what the batches before
  // it made, and the reload still runs).
  struct ImportHooks {
    std::function<void(int handled, int total)> progress;
    std::function<bool()> stopRequested;
    // Called on the UI thread when a stop request has ended the import,
    // with the number of links made: no batch follows (meta.json records
    // them and the reload shows them after this).
    std::function<void(int made)> stopped;
    // The file work of each batch (ms); none: 150 ms. 0 makes each batch
    // one chunk of links (tests).
    std::optional<qint64> batchMs;
  };
  // Ids of the links made, in draft order. The link files go in batches,
  // each one job on the root's queue (NavigationModuleStorage::
  // createItemFiles), so the saves of other modules queued meanwhile run
  // between batches rather than after the whole import; then one job
  // writes meta.json once (recordCreatedItems) and reloads. A stop or a
  // failed batch ends the import the same way (the failure after the
  // reload, to the caller).
  QFuture<QStringList> createNavItems(const QString& categoryId, std::vector<NavItemDraft> drafts,
                                      ImportHooks hooks = {});
  QFuture<std::optional<QString>> updateNavItem(const QString& categoryId, const QString& description,
                                                const std::optional<QString>& emoji, bool favorite,
                                                const QString& itemId, const QStringList& tags, const QString& title,
                                                const QString& url);
  QFuture<void> deleteNavItem(const QString& itemId);
  QFuture<std::optional<QString>> duplicateNavItem(const QString& itemId);
  QFuture<void> moveNavItem(const QString& categoryId, int step, const QString& itemId);
  // Inverts the flag the link file holds when the job's turn comes, so two
  // quick toggles cancel out. Nothing for a link the state does not hold.
  QFuture<void> toggleNavItemFavorite(const QString& itemId);
  // The last visit becomes the current minute; tags and emoji stay.
  QFuture<void> markNavItemVisited(const QString& itemId);

  // --- categories (in the current space) ---
  QFuture<std::optional<QString>> createNavCategory(const QString& description, const QString& name);
  QFuture<std::optional<QString>> updateNavCategory(const QString& categoryId, const QString& description,
                                                    const QString& name);
  QFuture<void> deleteNavCategory(const QString& categoryId);
  QFuture<std::optional<QString>> duplicateNavCategory(const QString& categoryId);
  QFuture<void> moveNavCategory(const QString& categoryId, int step);

  // --- spaces ---
  QFuture<std::optional<QString>> createNavSpace(const QString& description, const QString& name);
  QFuture<std::optional<QString>> renameNavSpace(const QString& description, const QString& name,
                                                 const QString& spaceId);
  // False at once when there is one space or none.
  QFuture<bool> deleteNavSpace(const QString& spaceId);
  bool canDeleteNavSpace() const;
  // No disk access: the active space changes and listeners redraw.
  void selectNavSpace(const QString& spaceId);
  // Positions as the space list on screen gives them (the new one counts
  // places before the moved space is taken out). The new order shows at
  // once; a failure of the stored move puts the old order back and is
  // passed on.
  QFuture<void> reorderNavSpaces(int newPosition, int oldPosition);

  QFuture<void> reloadNavigationFromStorage(const std::optional<QString>& preferredSpaceId = std::nullopt,
                                            bool notify = true);

 private:
  // A read tree, held so that the result a job hands over is not copied
  // when the future gives it out (100,000 links are a large copy): the UI
  // thread moves it into the state.
  class SnapshotSlot {
   public:
    SnapshotSlot& operator=(NavigationSnapshot&& snapshot) {
      held_ = std::make_shared<NavigationSnapshot>(std::move(snapshot));
      return *this;
    }
    SnapshotSlot() = default;
    explicit operator bool() const { return held_ != nullptr; }
    NavigationSnapshot& operator*() const { return *held_; }

   private:
    std::shared_ptr<NavigationSnapshot> held_;
  };
  struct Outcome {
    // The tree after the action, complete.
    SnapshotSlot snapshot;
    // When only some categories were read: the list the other categories'
    // links came from, and the categories read. Adopted as it is while the
    // state still holds `base`; otherwise the categories not read take
    // their links from the state's list then.
    SharedList<NavCategory> base;
    QStringList readIds;
    // A change that failed part way: handed on after what it left on disk
    // is shown.
    std::exception_ptr failure;
    std::optional<QString> value;
    QStringList values;
    bool flag = false;
    std::optional<QString> preferredSpaceId;
  };
  using Job = std::function<Outcome(const QString& dataRoot)>;

  struct ImportRun;

  // The read after a change to `categoryIds` (their links read, the
  // others' from `held`), or of the whole tree when that cannot be done.
  // `copied`: the held links of the other categories, copied beside the
  // change (see changeLinks), taken instead of copying them here.
  using CopiedLinks = QHash<QString, std::vector<NavItem>>;
  static void readBack(Outcome& out, const QString& root, const SharedList<NavCategory>& held,
                       const QStringList& categoryIds, std::future<CopiedLinks>* copied = nullptr);
  // A link change: `change` (which may set the outcome's value; a change
  // that refused its input, an empty value, reads nothing), then the read
  // of `categoryIds`. A change that throws part way still has them read,
  // so that what is shown is what it left on disk; the failure follows.
  // The other categories' links are copied from `held` on a thread of
  // their own while the change runs (they do not depend on it).
  static Outcome changeLinks(const QString& root, const SharedList<NavCategory>& held, const QStringList& categoryIds,
                             const std::function<void(Outcome&)>& change, bool readsWithoutValue);
  // The state's category list now (none without a controller).
  SharedList<NavCategory> heldCategories() const;
  // Lays a read tree over the controller's state (see Outcome); false when
  // the tree must be read whole first.
  static bool adopt(WorkspaceController& controller, NavigationSnapshot&& snapshot, const SharedList<NavCategory>& base,
                    const QStringList& readIds, const std::optional<QString>& preferredSpaceId, ApplyMode mode);

  template <class T>
  QFuture<T> run(Job job, std::function<T(const Outcome&)> value, bool notify = true);
  void runImportBatch(const std::shared_ptr<ImportRun>& import);
  void finishImport(const std::shared_ptr<ImportRun>& import, std::exception_ptr failure);
  QFuture<void> runVoid(Job job);
  QString dataRoot() const;
  QString currentSpaceId() const;

  QPointer<WorkspaceController> controller_;
  std::weak_ptr<ImportRun> runningImport_;
};
