/*
 * Runs the navigator's user flows for one shell and holds the filter, focus and import state they
 * share. A typical flow asks a dialog through the prompts, checks that the session and shell
 * outlived it, hands the answer to the action group, and lets whenDone deliver the result or
 * report the failure. Successful flows then mostly move the focus to the affected category and
 * scroll the page there. Page state changes travel by signal to the page, which must have been
 * built by buildPage for scrolling and context-free messages to have an effect. The bulk import
 * differs: it reports through hooks while running, and import_ marks it as running.
 */
#include "features/navigation/presentation/navigator_session.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

#include "core/diagnostics/diagnostic_log.h"
#include "core/platform/system_file_launcher.h"
#include "core/storage/path_utils.h"
#include "core/threads/ui_thread.h"
#include "core/time/clock.h"
#include "features/navigation/infrastructure/navigation_export.h"
#include "features/navigation/presentation/navigator_page.h"
#include "features/navigation/presentation/navigator_pane.h"
#include "features/navigation/presentation/navigator_texts.h"
#include "shell/api/platform_capabilities.h"
#include "shell/api/shell_context.h"

// The session is a direct child of the shell widget, so looking it up by type among the direct
// children is what keeps one session per shell. No separate registry exists, and the widget
// deletes the session with its other children. The direct-children option keeps a session deeper
// in the widget tree from being taken for this shell's own.
NavigatorRouteSession* NavigatorRouteSession::of(ShellContext& shell) {
  if (auto* session = shell.widget()->findChild<NavigatorRouteSession*>(QString(), Qt::FindDirectChildrenOnly)) {
    return session;
  }
  return new NavigatorRouteSession(shell);
}

// The action group and icon service are children of the session and go with it. Prompts and
// clipboard writer start as the desktop versions and can be replaced through their setters.
NavigatorRouteSession::NavigatorRouteSession(ShellContext& shell) : QObject(shell.widget()), shell_(shell) {
  actions_ = new WorkspaceControllerNavigationActions(&shell.controller(), this);
  icons_ = new NavIconService(this);
  prompts_ = std::make_shared<DesktopNavigatorPrompts>(shell);
  // The clipboard's setText returns nothing, so this writer always answers true; the failure
  // message in copyNavItemLink is reached with a replaced or empty writer.
  clipboardWriter_ = [](const QString& text) {
    QApplication::clipboard()->setText(text);
    return true;
  };
  // Fits the default page state to the spaces and categories already loaded, before a page can
  // read it.
  pageState_ = repairNavigatorPageState(pageState_, *shell.controller().state().navSpaces,
                                        *shell.controller().state().navCategories,
                                        shell.controller().state().activeNavSpaceId);
}

// The parent given here owns the page; page_ is a QPointer and turns null when the page is
// destroyed, which is why its users test it first. Building again makes page_ point to the newer
// page.
QWidget* NavigatorRouteSession::buildPage(QWidget* parent) {
  page_ = new NavigatorPage(this, parent);
  connect(this, &NavigatorRouteSession::pageStateChanged, page_, &NavigatorPage::refresh);
  return page_;
}

QWidget* NavigatorRouteSession::buildPane(QWidget* parent) {
  pane_ = new NavigatorPane(this, parent);
  return pane_;
}

NavigatorPage* NavigatorRouteSession::page() const { return page_; }
NavigatorPane* NavigatorRouteSession::pane() const { return pane_; }

// Returns the categories by value, so a flow can keep them across an open dialog while the
// workspace state changes. Without a current space the list is empty, which callers treat like a
// space without categories.
std::vector<NavCategory> NavigatorRouteSession::currentCategories() const {
  const WorkspaceState& state = shell_.controller().state();
  const NavSpace* space = currentNavSpaceIn(*state.navSpaces, state.activeNavSpaceId);
  return space ? categoriesForNavSpace(*state.navCategories, *space) : std::vector<NavCategory>();
}

// --- page state ---

void NavigatorRouteSession::syncWithShell(const WorkspaceState& state) {
  // Emits nothing: this is part of a redraw, and pageStateChanged would ask the page for another
  // one.
  pageState_ = repairNavigatorPageState(pageState_, *state.navSpaces, *state.navCategories, state.activeNavSpaceId);
}

void NavigatorRouteSession::setFavoritesOnly(bool on) {
  if (pageState_.favoritesOnly == on) return;
  pageState_.favoritesOnly = on;
  emit pageStateChanged();
}

void NavigatorRouteSession::chooseTag(const std::optional<QString>& tag) {
  // With "a" selected, choosing "a" clears the filter and choosing "b" replaces it; an empty tag
  // clears it in either case.
  pageState_.tagFilter = tag && pageState_.tagFilter == tag ? std::nullopt : tag;
  emit pageStateChanged();
}

void NavigatorRouteSession::toggleCollapsed(const QString& categoryId) {
  if (pageState_.collapsedCategoryIds.contains(categoryId)) {
    pageState_.collapsedCategoryIds.remove(categoryId);
  } else {
    pageState_.collapsedCategoryIds.insert(categoryId);
  }
  emit pageStateChanged();
}

void NavigatorRouteSession::clearFilters() {
  clearSearch();
  pageState_.favoritesOnly = false;
  emit pageStateChanged();
}

// Records the anchor without a signal, since nothing the page draws needs to change for it.
void NavigatorRouteSession::noteSectionAnchor(const QString& categoryId) {
  pageState_.anchoredCategoryIds.insert(categoryId);
}

// The signal goes out before the scroll is queued, so the page's refresh is started first. The
// timer belongs to the session and cannot fire after it is gone; the QPointer covers a page
// destroyed in between. Without a visible page the focus is still stored, and just the scroll is
// dropped.
void NavigatorRouteSession::scrollToNavigatorCategory(const QString& categoryId) {
  if (pageState_.focusedCategoryId != categoryId) {
    pageState_.focusedCategoryId = categoryId;
    emit pageStateChanged();
  }
  QPointer<NavigatorPage> page(page_);
  // After the next frame, once the section is laid out.
  QTimer::singleShot(0, this, [page, categoryId] {
    if (page && page->isVisible()) page->scrollToSection(categoryId);
  });
}

// Sets the focus first, so the comparison in scrollToNavigatorCategory finds it equal and sends no
// pageStateChanged. What remains of that call is the delayed scroll.
void NavigatorRouteSession::focusAndScroll(const QString& categoryId) {
  pageState_.focusedCategoryId = categoryId;
  scrollToNavigatorCategory(categoryId);
}

void NavigatorRouteSession::clearSearch() {
  if (QLineEdit* field = shell_.searchField()) field->clear();
}

// Callers pass a QPointer guard or null as the context. A guard whose widget has died converts to
// null and so takes the same path as a flow that never had a context.
void NavigatorRouteSession::showMessage(QWidget* context, const QString& text) {
  // Without a context the message ends a flow that awaited an action: it
  // is shown only while the page is still on screen.
  if (!context) {
    if (!page_ || !page_->isVisible()) return;
    context = page_;
  }
  shell_.showPlanMessage(context, text);
}

// Must be given a captured exception, which is rethrown here to read its text; anything not
// derived from std::exception gets a fixed reason. The log entry is written in any case, the
// message bar needs a mounted shell.
void NavigatorRouteSession::reportFailure(const std::exception_ptr& failure) {
  QString reason;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    reason = QString::fromUtf8(error.what());
  } catch (...) {
    reason = QStringLiteral("未知错误");
  }
  DiagnosticLog::error(QStringLiteral("navigation.flow_failed"), reason);
  if (shell_.isMounted()) shell_.showMessageBar(QStringLiteral("导航操作失败：") + describeNavigationExportError(reason));
}

// Common ending of the flows that start an action. The continuation takes the finished future
// instead of its value, so it also runs when the action failed; reading the future then rethrows
// the error into reportFailure. Exceptions thrown by onValue itself end there too. onValue is
// skipped once the shell is unmounted, so callbacks need no such check of their own.
template <class T, class F>
void NavigatorRouteSession::whenDone(QFuture<T> future, F onValue) {
  QPointer<NavigatorRouteSession> self(this);
  ui_thread::after(future).then(this, [self, onValue](QFuture<T> done) {
    if (!self) return;
    try {
      // A void future has no result to read; waitForFinished is called on the already finished
      // future because it rethrows a stored exception.
      if constexpr (std::is_void_v<T>) {
        done.waitForFinished();
        if (self->shell_.isMounted()) onValue();
      } else {
        T value = done.result();
        if (self->shell_.isMounted()) onValue(value);
      }
    } catch (...) {
      self->reportFailure(std::current_exception());
    }
  });
}

// --- links ---

void NavigatorRouteSession::promptCreateNavItem(QWidget* context, const std::optional<QString>& initialCategoryId) {
  const std::vector<NavCategory> categories = currentCategories();
  if (categories.empty()) {
    showMessage(context, NavigatorTexts::createCategoryFirst);
    return;
  }
  const QString preset = initialCategoryId.value_or(pageState_.focusedCategoryId.value_or(categories.front().id));
  QPointer<NavigatorRouteSession> self(this);
  const std::optional<NavItemEditorResult> result = prompts_->editItem(context, categories, preset, std::nullopt);
  // The dialog returns after an unknown time in which the session may have been deleted. self has
  // to be tested first, because shell_ is a member and reading it through a dead session would be
  // invalid.
  if (!self || !result || !shell_.isMounted()) return;
  clearSearch();
  // A link saved without the star would be hidden while favourites only is on, so the filter is
  // lifted; a starred one leaves it on. The search text is cleared for the same reason.
  if (pageState_.favoritesOnly && !result->favorite) setFavoritesOnly(false);
  whenDone(actions_->createNavItem(result->categoryId, result->description, result->emoji, result->favorite,
                                   result->tags, result->title, result->url),
           [this, categoryId = result->categoryId](const std::optional<QString>& id) {
             if (id) focusAndScroll(categoryId);
           });
}

// Returns silently without categories, because editItem must not be called with an empty list. The
// result may name another category than the one the link came from, and the scroll goes to that
// one.
void NavigatorRouteSession::promptEditNavItem(QWidget* context, const NavCategory& category, const NavItem& item) {
  const std::vector<NavCategory> categories = currentCategories();
  if (categories.empty()) return;
  QPointer<NavigatorRouteSession> self(this);
  const std::optional<NavItemEditorResult> result = prompts_->editItem(context, categories, category.id, item);
  if (!self || !result || !shell_.isMounted()) return;
  clearSearch();
  if (pageState_.favoritesOnly && !result->favorite) setFavoritesOnly(false);
  whenDone(actions_->updateNavItem(result->categoryId, result->description, result->emoji, result->favorite, item.id,
                                   result->tags, result->title, result->url),
           [this, categoryId = result->categoryId](const std::optional<QString>& id) {
             if (id) focusAndScroll(categoryId);
           });
}

// The empty callback still has a use: whenDone reports a delete that failed.
void NavigatorRouteSession::promptDeleteNavItem(QWidget* context, const NavItem& item) {
  QPointer<NavigatorRouteSession> self(this);
  const bool yes = prompts_->confirm(context, {QStringLiteral("删除链接"), NavigatorTexts::deleteItemQuestion(item.title)});
  if (!self || !yes || !shell_.isMounted()) return;
  whenDone(actions_->deleteNavItem(item.id), [] {});
}

// The context is ignored: by the time the copy exists its widget may be gone, so the message goes
// through the page and is dropped if that is not visible. An empty id means no copy was made, and
// nothing is shown.
void NavigatorRouteSession::duplicateNavItem(QWidget*, const QString& categoryId, const NavItem& item) {
  whenDone(actions_->duplicateNavItem(item.id), [this, categoryId](const std::optional<QString>& id) {
    if (!id) return;
    scrollToNavigatorCategory(categoryId);
    showMessage(nullptr, NavigatorTexts::itemDuplicated);
  });
}

void NavigatorRouteSession::moveNavItem(const QString& categoryId, int step, const QString& itemId) {
  whenDone(actions_->moveNavItem(categoryId, step, itemId), [this, categoryId] { scrollToNavigatorCategory(categoryId); });
}

// The item carries the state from before the toggle, so a true favorite means the star is about to
// be removed.
void NavigatorRouteSession::toggleNavItemFavorite(const NavItem& item) {
  // A favourite un-starred under "favourites only" stays on screen.
  if (pageState_.favoritesOnly && item.favorite) setFavoritesOnly(false);
  whenDone(actions_->toggleNavItemFavorite(item.id), [] {});
}

// Validates, opens, then records the visit, in that order: an early return or an exception from
// the launch leaves the visit unrecorded.
void NavigatorRouteSession::openNavItem(QWidget* context, const NavItem& item) {
  const QString target = expandHomePath(navigatorOpenTarget(item.url));
  // An address has a scheme of two or more letters ("C:" is a drive); any
  // other text must name something on disk. What names nothing here would
  // only fail in the desktop's handler, out of sight: it fails now, and no
  // visit is recorded.
  const QUrl address(target);
  const bool isAddress = address.isValid() && address.scheme().size() >= 2 && !PathUtils::isAbsolute(target);
  QPointer<QWidget> guard(context);
  if (target.isEmpty() || (!isAddress && !QFileInfo::exists(target))) {
    showMessage(guard, NavigatorTexts::openFailed);
    return;
  }
  try {
    shell_.openPathInSystem(target, OpenPathOrigin::navigatorProgramItem);
  } catch (const std::exception& error) {
    DiagnosticLog::error(QStringLiteral("navigation.open_failed"), QString::fromUtf8(error.what()));
    if (shell_.isMounted()) showMessage(guard, NavigatorTexts::openFailed);
    return;
  }
  whenDone(actions_->markNavItemVisited(item.id), [] {});
}

// The link's id is resolved against the storage path to find the file that stores the link, not
// the target it points to. A folder at that path counts as missing.
void NavigatorRouteSession::revealNavItemFile(QWidget* context, const NavItem& item) {
  const QString path = absoluteNavPath(shell_.controller().state().storage.path, item.id);
  if (!QFileInfo(path).isFile()) {
    showMessage(context, NavigatorTexts::linkFileMissing);
    return;
  }
  QPointer<QWidget> guard(context);
  try {
    shell_.revealPathInSystem(path);
  } catch (const std::exception& error) {
    if (shell_.isMounted()) showMessage(guard, QString::fromUtf8(error.what()));
  }
}

// Copies the url as stored, without the home path expansion openNavItem applies. An empty writer
// is tested first because calling an empty std::function throws.
void NavigatorRouteSession::copyNavItemLink(QWidget* context, const NavItem& item) {
  QPointer<QWidget> guard(context);
  const bool copied = clipboardWriter_ && clipboardWriter_(item.url);
  if (!shell_.isMounted()) return;
  showMessage(guard, copied ? NavigatorTexts::linkCopied : QStringLiteral("无法写入剪贴板。"));
}

// Runs one import at a time, with import_ as the marker: set once the dialog is accepted, cleared
// when the import ends or its cancellation is told. The drafts go to the action group, which calls
// back through the hooks; the continuation below settles whatever the hooks have not.
void NavigatorRouteSession::promptImportNavItems(QWidget* context) {
  if (import_) {
    showMessage(context, NavigatorTexts::importRunning);
    return;
  }
  const std::vector<NavCategory> categories = currentCategories();
  if (categories.empty()) {
    showMessage(context, NavigatorTexts::createCategoryFirst);
    return;
  }
  const QString preset = pageState_.focusedCategoryId.value_or(categories.front().id);
  QPointer<NavigatorRouteSession> self(this);
  std::optional<NavImportResult> result = prompts_->importItems(context, categories, preset);
  if (!self || !result || !shell_.isMounted()) return;
  clearSearch();
  // Lifted whatever the drafts hold, unlike the single-link flows, which look at the star of the
  // one result.
  setFavoritesOnly(false);
  // The total has to be read here, since the drafts are moved away below.
  import_ = ImportProgress{0, static_cast<int>(result->drafts.size()), false};
  emit importProgressChanged();
  WorkspaceControllerNavigationActions::ImportHooks hooks;
  // The hooks hold a QPointer instead of this, because they are handed to the actions and may be
  // called when the session is gone. The second argument is ignored; the total was fixed at the
  // start.
  hooks.progress = [self](int handled, int) {
    if (!self || !self->import_) return;
    self->import_->handled = handled;
    emit self->importProgressChanged();
  };
  // Also answers true when the session or the import state is gone, so an import nobody follows
  // any more is told to stop.
  hooks.stopRequested = [self] { return !self || !self->import_ || self->import_->cancelling; };
  // A cancelled import has ended once its batch in progress has: the strip
  // goes and the message tells at once; the links show with the reload
  // that follows.
  auto toldCancelled = std::make_shared<bool>(false);
  // Acts on a cancelled import alone; an ordinary end is left to the continuation. toldCancelled
  // is shared with that continuation so the message is not shown twice.
  hooks.stopped = [self, toldCancelled](int made) {
    if (!self || !self->import_ || !self->import_->cancelling) return;
    *toldCancelled = true;
    self->import_.reset();
    emit self->importProgressChanged();
    if (self->shell_.isMounted()) self->showMessage(nullptr, NavigatorTexts::importCancelled(made));
  };
  hooks.batchMs = importBatchMs_;
  const QString categoryId = result->categoryId;
  // The drafts move on: 100,000 of them are not copied on this thread.
  ui_thread::after(actions_->createNavItems(categoryId, std::move(result->drafts), std::move(hooks)))
      .then(this, [this, categoryId, toldCancelled](QFuture<QStringList> done) {
        // Has to be read before the reset below, which discards the cancelling flag.
        const bool cancelled = *toldCancelled || (import_ && import_->cancelling);
        // If the stopped hook has already cleared import_, a newer import may have been started
        // since, and resetting here would wipe its progress.
        if (!*toldCancelled) {
          import_.reset();
          emit importProgressChanged();
        }
        QStringList ids;
        try {
          // Rethrows a failed import's error. The progress was cleared above first, so a failure
          // does not leave import_ set and block later imports.
          ids = done.result();
        } catch (...) {
          reportFailure(std::current_exception());
          return;
        }
        if (!shell_.isMounted()) return;
        // Links written before a cancellation stay, so the page scrolls to them too. If 100 ids
        // come back from a cancelled import of 300, it scrolls and then tells 100, unless the hook
        // has told it. An uncancelled import that made nothing shows no message.
        if (!ids.isEmpty()) focusAndScroll(categoryId);
        if (*toldCancelled) return;
        if (cancelled) {
          showMessage(nullptr, NavigatorTexts::importCancelled(static_cast<int>(ids.size())));
        } else if (!ids.isEmpty()) {
          showMessage(nullptr, NavigatorTexts::imported(static_cast<int>(ids.size())));
        }
      });
}

// Just raises the flag that stopRequested reads. import_ stays set until the running batch is
// done, so a new import is refused until then; repeated calls do nothing.
void NavigatorRouteSession::cancelImport() {
  if (!import_ || import_->cancelling) return;
  import_->cancelling = true;
  emit importProgressChanged();
}

// --- categories ---

void NavigatorRouteSession::promptCreateNavCategory(QWidget* context) {
  QPointer<NavigatorRouteSession> self(this);
  const std::optional<NavCategoryEditorResult> result = prompts_->editCategory(context, std::nullopt);
  if (!self || !result || !shell_.isMounted()) return;
  clearSearch();
  whenDone(actions_->createNavCategory(result->description, result->name), [this](const std::optional<QString>& id) {
    if (id) focusAndScroll(*id);
  });
}

// Focus follows the id the action answers with, not category.id, so the flow still holds if the
// update yields a different id.
void NavigatorRouteSession::promptEditNavCategory(QWidget* context, const NavCategory& category) {
  QPointer<NavigatorRouteSession> self(this);
  const std::optional<NavCategoryEditorResult> result = prompts_->editCategory(context, category);
  if (!self || !result || !shell_.isMounted()) return;
  whenDone(actions_->updateNavCategory(category.id, result->description, result->name),
           [this](const std::optional<QString>& id) {
             if (id) focusAndScroll(*id);
           });
}

void NavigatorRouteSession::promptDeleteNavCategory(QWidget* context, const NavCategory& category) {
  // Every link the category holds, whatever the page's filters show.
  int links = static_cast<int>(category.items.size());
  // The caller's copy may be filtered: if it holds 2 links and the stored category 10, the
  // question says 10. If the id is no longer stored, the caller's count stands.
  for (const NavCategory& stored : *shell_.controller().state().navCategories) {
    if (stored.id == category.id) links = static_cast<int>(stored.items.size());
  }
  QPointer<NavigatorRouteSession> self(this);
  const bool yes = prompts_->confirm(
      context, {QStringLiteral("删除分组"), NavigatorTexts::deleteCategoryQuestion(category.name, links)});
  if (!self || !yes || !shell_.isMounted()) return;
  whenDone(actions_->deleteNavCategory(category.id), [] {});
}

void NavigatorRouteSession::duplicateNavCategory(QWidget*, const NavCategory& category) {
  whenDone(actions_->duplicateNavCategory(category.id), [this](const std::optional<QString>& id) {
    if (!id) return;
    focusAndScroll(*id);
    showMessage(nullptr, NavigatorTexts::categoryDuplicated);
  });
}

// Focuses the moved category again so that it stays in view at its new place.
void NavigatorRouteSession::moveNavCategory(const QString& categoryId, int step) {
  whenDone(actions_->moveNavCategory(categoryId, step), [this, categoryId] { focusAndScroll(categoryId); });
}

// The category's id, resolved against the storage path, names its folder; a plain file at that
// path counts as missing.
void NavigatorRouteSession::openNavCategoryFolder(QWidget* context, const NavCategory& category) {
  const QString path = absoluteNavPath(shell_.controller().state().storage.path, category.id);
  if (!QFileInfo(path).isDir()) {
    showMessage(context, NavigatorTexts::categoryFolderMissing);
    return;
  }
  QPointer<QWidget> guard(context);
  try {
    shell_.openPathInSystem(path);
  } catch (const std::exception& error) {
    DiagnosticLog::error(QStringLiteral("navigation.open_failed"), QString::fromUtf8(error.what()));
    if (shell_.isMounted()) showMessage(guard, NavigatorTexts::openFailed);
  }
}

// --- spaces ---

void NavigatorRouteSession::promptCreateNavSpace(QWidget* context) {
  QPointer<NavigatorRouteSession> self(this);
  const std::optional<NavCategoryEditorResult> result = prompts_->editSpace(context, std::nullopt);
  if (!self || !result || !shell_.isMounted()) return;
  whenDone(actions_->createNavSpace(result->description, result->name), [this](const std::optional<QString>& id) {
    if (id) actions_->selectNavSpace(*id);
  });
}

// A successful rename also selects the space, so renaming one that is not current switches to it.
void NavigatorRouteSession::promptRenameNavSpace(QWidget* context, const NavSpace& space) {
  QPointer<NavigatorRouteSession> self(this);
  const std::optional<NavCategoryEditorResult> result = prompts_->editSpace(context, space);
  if (!self || !result || !shell_.isMounted()) return;
  whenDone(actions_->renameNavSpace(result->description, result->name, space.id),
           [this](const std::optional<QString>& id) {
             if (id) actions_->selectNavSpace(*id);
           });
}

void NavigatorRouteSession::promptDeleteNavSpace(QWidget* context, const NavSpace& space) {
  // Checked before asking, so the user is not asked about a delete that cannot happen. The state
  // can change while the dialog is open, so the action's own answer is checked again below.
  if (!actions_->canDeleteNavSpace()) {
    showMessage(context, NavigatorTexts::keepOneSpace);
    return;
  }
  QPointer<NavigatorRouteSession> self(this);
  const bool yes = prompts_->confirm(context, {QStringLiteral("删除空间"), NavigatorTexts::deleteSpaceQuestion(space.name)});
  if (!self || !yes || !shell_.isMounted()) return;
  whenDone(actions_->deleteNavSpace(space.id), [this](bool deleted) {
    if (!deleted) showMessage(nullptr, NavigatorTexts::keepOneSpace);
  });
}

void NavigatorRouteSession::showNavigatorExportDialog(QWidget* context) {
  // A copy, because the state may change while the dialog is open.
  const std::vector<NavSpace> spaces = *shell_.controller().state().navSpaces;
  QPointer<NavigatorRouteSession> self(this);
  QPointer<QWidget> guard(context);
  const std::optional<QStringList> chosen = prompts_->chooseExportSpaces(context, spaces);
  // Confirming with no space ticked ends the flow like a cancel.
  if (!self || !chosen || chosen->isEmpty() || !shell_.isMounted()) return;
  exportNavigatorAsHtml(guard, *chosen);
}

// The spaces come out in the workspace's order, not that of chosenIds, and ids that no longer
// exist drop out. Categories without links are left out, but a chosen space stays in the export
// even if none of its categories remain.
void NavigatorRouteSession::exportNavigatorAsHtml(QWidget* context, const QStringList& chosenIds) {
  const WorkspaceState& state = shell_.controller().state();
  std::vector<NavExportSpace> spaces;
  for (const NavSpace& space : *state.navSpaces) {
    if (!chosenIds.contains(space.id)) continue;
    NavExportSpace exported{space, {}};
    for (const NavCategory& category : categoriesForNavSpace(*state.navCategories, space)) {
      if (!category.items.empty()) exported.categories.push_back(category);
    }
    spaces.push_back(std::move(exported));
  }
  // One exported space gives the document its own name; with two or more the general title is
  // used.
  const QString title = spaces.size() == 1 ? spaces.front().space.name : QStringLiteral("导航");
  NavigationExporter::Environment environment;
  QPointer<QWidget> guard(context);
  // Prefers the directory access of the capabilities scope found from the context widget. Without
  // a scope, or when the widget has died, the desktop one serves; it is declared outside the
  // choice so that the reference stays valid during the pick. A cancelled pick returns nothing.
  environment.pickFolder = [guard]() -> std::optional<QString> {
    PlatformCapabilitiesScope* scope = guard ? PlatformCapabilitiesScope::find(guard) : nullptr;
    DesktopDirectoryAccess fallback;
    DirectoryAccess& access = scope ? scope->capabilities().directoryAccess() : fallback;
    const std::optional<DirectoryAccessSelection> picked = access.pickDataRoot();
    if (!picked) return std::nullopt;
    return picked->path;
  };
  environment.openFile = [](const QString& path) { openSystemPath(path); };
  environment.now = [] { return Clock::current().nowLocal(); };
  const NavigationExportResult result = NavigationExporter::exportSpaces(spaces, title, environment);
  if (shell_.isMounted()) shell_.showMessageBar(result.message);
}
