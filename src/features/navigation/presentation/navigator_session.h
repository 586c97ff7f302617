#pragma once

// The per-shell glue of the navigator route (a child of the shell widget):
// the page state (favourites only, tag filter, collapsed sections, focused
// category, section anchors), the action group, the icon service, the
// prompts, and every flow the page, the pane and the quick-create tile
// start. Flows that wait for a dialog or an action check afterwards that
// the shell is still mounted before they touch the page or show a message.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "features/navigation/application/workspace_controller_navigation.h"
#include "features/navigation/domain/navigator_model.h"
#include "features/navigation/presentation/navigator_icons.h"
#include "features/navigation/presentation/navigator_prompts.h"

class ShellContext;
class NavigatorPage;
class NavigatorPane;

class NavigatorRouteSession : public QObject {
  Q_OBJECT
 public:
  // The session of `shell`, made on first use.
  static NavigatorRouteSession* of(ShellContext& shell);

  ShellContext& shell() const { return shell_; }
  WorkspaceControllerNavigationActions& actions() const { return *actions_; }
  NavIconService& icons() const { return *icons_; }
  NavigatorPrompts& prompts() const { return *prompts_; }
  void setPrompts(std::shared_ptr<NavigatorPrompts> prompts) { prompts_ = std::move(prompts); }
  // Puts text on the clipboard; true when it took it.
  void setClipboardWriter(std::function<bool(const QString&)> writer) { clipboardWriter_ = std::move(writer); }

  QWidget* buildPage(QWidget* parent);
  QWidget* buildPane(QWidget* parent);
  NavigatorPage* page() const;
  NavigatorPane* pane() const;

  // --- page state ---
  const NavigatorPageState& pageState() const { return pageState_; }
  // The per-redraw upkeep: the page state made consistent with the state.
  void syncWithShell(const WorkspaceState& state);
  void setFavoritesOnly(bool on);
  // The chip of `tag` chosen: the selected one clears the filter.
  void chooseTag(const std::optional<QString>& tag);
  void toggleCollapsed(const QString& categoryId);
  // "清除筛选": the search text and favourites only; the tag stays.
  void clearFilters();
  // Focuses the category and brings its section into view after the next
  // frame (when it is built).
  void scrollToNavigatorCategory(const QString& categoryId);
  // The section anchor of a category (made on first request).
  void noteSectionAnchor(const QString& categoryId);

  // --- links ---
  void promptCreateNavItem(QWidget* context, const std::optional<QString>& initialCategoryId);
  void promptEditNavItem(QWidget* context, const NavCategory& category, const NavItem& item);
  void promptDeleteNavItem(QWidget* context, const NavItem& item);
  void duplicateNavItem(QWidget* context, const QString& categoryId, const NavItem& item);
  void moveNavItem(const QString& categoryId, int step, const QString& itemId);
  void toggleNavItemFavorite(const NavItem& item);
  void openNavItem(QWidget* context, const NavItem& item);
  void revealNavItemFile(QWidget* context, const NavItem& item);
  void copyNavItemLink(QWidget* context, const NavItem& item);
  void promptImportNavItems(QWidget* context);

  // --- categories ---
  void promptCreateNavCategory(QWidget* context);
  void promptEditNavCategory(QWidget* context, const NavCategory& category);
  void promptDeleteNavCategory(QWidget* context, const NavCategory& category);
  void duplicateNavCategory(QWidget* context, const NavCategory& category);
  void moveNavCategory(const QString& categoryId, int step);
  void openNavCategoryFolder(QWidget* context, const NavCategory& category);

  // --- spaces ---
  void promptCreateNavSpace(QWidget* context);
  void promptRenameNavSpace(QWidget* context, const NavSpace& space);
  void promptDeleteNavSpace(QWidget* context, const NavSpace& space);
  void showNavigatorExportDialog(QWidget* context);
  void exportNavigatorAsHtml(QWidget* context, const QStringList& chosenIds);

  // The current space's categories, in its order.
  std::vector<NavCategory> currentCategories() const;

  // A running bulk import: the drafts handled so far and their number.
  struct ImportProgress {
    int handled = 0;
    int total = 0;
    bool cancelling = false;
  };
  const std::optional<ImportProgress>& importProgress() const { return import_; }
  // Stops the running import after the batch being written; what was
  // written stays.
  void cancelImport();
  // The file work of each import batch (none: the actions' own pacing).
  void setImportBatchMs(std::optional<qint64> ms) { importBatchMs_ = ms; }

 signals:
  // The page state changed: the page redraws.
  void pageStateChanged();
  // An import started, moved on or ended.
  void importProgressChanged();

 private:
  explicit NavigatorRouteSession(ShellContext& shell);
  void showMessage(QWidget* context, const QString& text);
  void reportFailure(const std::exception_ptr& failure);
  void clearSearch();
  void focusAndScroll(const QString& categoryId);
  template <class T, class F>
  void whenDone(QFuture<T> future, F onValue);

  ShellContext& shell_;
  WorkspaceControllerNavigationActions* actions_;
  NavIconService* icons_;
  std::shared_ptr<NavigatorPrompts> prompts_;
  std::function<bool(const QString&)> clipboardWriter_;
  NavigatorPageState pageState_;
  QPointer<NavigatorPage> page_;
  QPointer<NavigatorPane> pane_;
  std::optional<ImportProgress> import_;
  std::optional<qint64> importBatchMs_;
};
