#pragma once

// The navigator page: a toolbar (search, favourites only, new link, new
// category, import), the tag row, and one card per visible category of the
// current space with its link tiles. Redraws keep the section widgets
// (keyed by id) and only change what the new state changed. A section's
// tiles are made only for the rows in (or just beside) the scrolled view,
// and reused as it scrolls: counts, heights and the search come from the
// link lists, so a category of 100,000 links costs a screenful of tiles.

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shell/api/module_registry.h"
#include "features/navigation/domain/navigator_model.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class FlowLayout;
class NavigatorRouteSession;
class NavCategorySection;
class NavTileGrid;
class ShellTimer;

// One link: its icon box (icon file, emoji or fallback symbol), the title
// in two lines at most, and the star, copy and menu buttons. Painted as one
// widget.
class NavTile : public QWidget {
  Q_OBJECT
 public:
  enum class Part { body, star, copy, more };
  struct Actions {
    std::function<void(NavTile* tile, Part part)> activated;
    std::function<void(NavTile* tile, bool inside)> hovered;
  };
  NavTile(NavigatorRouteSession* session, Actions actions, QWidget* parent);

  // True when something shown changed.
  bool setData(const NavItem& item, const QString& iconPath, bool canMoveEarlier, bool canMoveLater);
  const NavItem& item() const { return item_; }
  QString iconPath() const { return iconPath_; }
  bool canMoveEarlier() const { return canMoveEarlier_; }
  bool canMoveLater() const { return canMoveLater_; }
  QString tooltipText() const { return navTileTooltip(item_); }
  QRect partRect(Part part) const;
  // What the icon box shows: "image", "emoji" or "fallback".
  QString iconKind();
  // Forgets the pointer's presence (a tile taken away from under it).
  void clearHover();

  QSize sizeHint() const override { return {132, 128}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::optional<Part> partAt(const QPoint& pos) const;

  NavigatorRouteSession* session_;
  Actions actions_;
  NavItem item_;
  QString iconPath_;
  bool canMoveEarlier_ = false;
  bool canMoveLater_ = false;
  bool hover_ = false;
  std::optional<Part> hoverPart_;
  bool fetchAsked_ = false;
};

// The card of one category. A section has its full height from the start,
// but makes its labels and buttons only when it first comes near the view
// (or something asks for them), and its tiles only for the rows near the
// view: a space of hundreds of categories builds a screenful on open, a
// category of 100,000 links a screenful of tiles, and the rest follows the
// scroll.
class NavCategorySection : public QFrame {
  Q_OBJECT
 public:
  NavCategorySection(NavigatorRouteSession* session, class NavigatorPage* page, QWidget* parent);
  ~NavCategorySection() override;
  // `full` is the category with all its links (held by `list`), `shown`
  // the places in it of the links passing the filters.
  void update(std::shared_ptr<const std::vector<NavCategory>> list, const NavCategory* full, std::vector<int> shown,
              bool canMoveUp, bool canMoveDown, bool collapsed, const QString& dataRoot);
  const QString& categoryId() const { return id_; }
  bool isBuilt() const { return built_; }
  // Makes the section's widgets (once) and shows what `update` gave.
  void ensureBuilt();
  // The parts below are made on first use.
  QLabel* nameLabel() { return built(name_); }
  QLabel* descriptionLabel() { return built(description_); }
  QLabel* linkBadge() { return built(linkBadge_); }
  QLabel* favoriteBadge() { return built(favoriteBadge_); }
  QLabel* bodyText() { return built(bodyText_); }
  QToolButton* collapseButton() { return built(collapse_); }
  QPushButton* addButton() { return built(add_); }
  QToolButton* menuButton() { return built(menu_); }
  // The links passing the filters, in order, whether in view or not.
  int shownCount() const { return static_cast<int>(shown_.size()); }
  std::vector<NavItem> shownItems() const;
  // The tiles in (or near) the view, in order: the section built first.
  std::vector<NavTile*> shownTiles();
  // The tiles made so far: none before the section is built.
  std::vector<NavTile*> builtTiles() const;
  // The link's tile when it is near the view.
  NavTile* tileFor(const QString& itemId);
  // Scrolls the page until the link's tile is in view; its tile, or null
  // when the section does not show that link.
  NavTile* scrollToItem(const QString& itemId);
  // Makes, reuses, moves and drops tiles so that the rows near the view,
  // and only they, have one.
  void placeTiles();
  void openMenu();
  // The height of everything but the tiles or the body text, at `width`
  // (built sections only): what the page estimates the others with.
  int chromeHeightForWidth(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  template <class Part>
  Part* built(Part* const& part) {
    ensureBuilt();
    return part;
  }
  void build();
  void apply();
  void applyWidth();
  void activate(NavTile* tile, NavTile::Part part);
  int bodyHeightForWidth(int width) const;
  const NavItem& shownItem(int index) const { return full_->items[static_cast<std::size_t>(shown_[static_cast<std::size_t>(index)])]; }
  void releaseTile(NavTile* tile, bool keep);

  NavigatorRouteSession* session_;
  class NavigatorPage* page_;
  bool built_ = false;
  QString id_;
  std::shared_ptr<const std::vector<NavCategory>> list_;
  const NavCategory* full_ = nullptr;
  std::vector<int> shown_;
  bool canMoveUp_ = false;
  bool canMoveDown_ = false;
  bool collapsed_ = false;
  QString dataRoot_;
  QBoxLayout* titleBlock_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* description_ = nullptr;
  QWidget* badges_ = nullptr;
  QLabel* linkBadge_ = nullptr;
  QLabel* favoriteBadge_ = nullptr;
  QToolButton* collapse_ = nullptr;
  QPushButton* add_ = nullptr;
  QToolButton* menu_ = nullptr;
  QLabel* bodyText_ = nullptr;
  NavTileGrid* grid_ = nullptr;
  // The tiles made, by link id, and in order with the place of the first.
  QHash<QString, NavTile*> tiles_;
  std::vector<NavTile*> order_;
  // Hidden tiles kept for reuse.
  std::vector<NavTile*> spare_;
  bool placing_ = false;
};

class NavigatorPage : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  NavigatorPage(NavigatorRouteSession* session, QWidget* parent);
  ~NavigatorPage() override;
  void syncWithState(const WorkspaceState& state) override;
  // Redraws from the controller's current state.
  void refresh();

  QLineEdit* searchField() const { return search_; }
  QPushButton* favoritesChip() const { return favoritesChip_; }
  QPushButton* newLinkButton() const { return newLink_; }
  QPushButton* newCategoryButton() const { return newCategory_; }
  QPushButton* importButton() const { return import_; }
  // The strip under the toolbar while an import runs: "正在导入 N / M…",
  // a progress bar and "取消导入".
  QFrame* importBar() const { return importBar_; }
  QLabel* importLabel() const { return importLabel_; }
  QPushButton* importCancelButton() const { return importCancel_; }
  QWidget* tagRow() const { return tagRow_; }
  // The tag chips' labels and the selected one.
  QStringList tagChipLabels() const;
  QPushButton* tagChip(const QString& label) const;
  QFrame* emptyCard() const { return emptyCard_; }
  QLabel* emptyTitle() const { return emptyTitle_; }
  QPushButton* emptyButton() const { return emptyButton_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The visible sections, in order.
  std::vector<NavCategorySection*> shownSections() const;
  // Builds the sections that lie in (or just below) the scrolled view.
  void buildSectionsInView();
  // What a section's header, margins and spacing take at a section width,
  // as the last built section measured it (an estimate before any).
  int sectionChromeHeight(int width) const;
  NavCategorySection* sectionFor(const QString& categoryId) const { return sections_.value(categoryId); }
  // Toolbar in one row (wide) or search above the actions.
  bool toolbarIsWide() const;
  // Scrolls the category's section into view (4 % down the viewport over
  // 240 ms); false when it is not on the page.
  bool scrollToSection(const QString& categoryId);
  // Builds the sections down to `section` and lays the page out, so that
  // places in it are where they stay.
  void buildSectionsUpTo(NavCategorySection* section);

  // The hovered tile's hover text after 250 ms.
  void tileHovered(NavTile* tile, bool inside);
  QString pendingTooltip() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Inputs {
    const void* spaces = nullptr;
    const void* categories = nullptr;
    QString activeSpaceId;
    QString query;
    QString dataRoot;
    NavigatorPageState pageState;
    bool operator==(const Inputs&) const = default;
  };
  void rebuild(const WorkspaceState& state);
  void rebuildTags(const QStringList& tags);
  void applyToolbarWidth();
  void showImportProgress();

  NavigatorRouteSession* session_;
  std::optional<Inputs> lastInputs_;
  QBoxLayout* toolbarLayout_;
  QLineEdit* search_;
  QPushButton* favoritesChip_;
  QPushButton* newLink_;
  QPushButton* newCategory_;
  QPushButton* import_;
  QFrame* importBar_;
  QLabel* importLabel_;
  QProgressBar* importProgress_;
  QPushButton* importCancel_;
  QWidget* tagRow_;
  FlowLayout* tagFlow_;
  QStringList shownTags_;
  std::optional<QString> shownTagFilter_;
  QScrollArea* scroll_;
  QWidget* body_;
  QVBoxLayout* bodyLayout_;
  QFrame* emptyCard_;
  QLabel* emptyTitle_;
  QLabel* emptyMessage_;
  QPushButton* emptyButton_;
  bool emptyIsNoCategories_ = false;
  QHash<QString, NavCategorySection*> sections_;
  std::vector<NavCategorySection*> sectionOrder_;
  // A built section's chrome height, narrow [0] and wide [1], and the
  // section width it was measured at (a narrow header wraps with it).
  struct Chrome {
    int width = -1;
    int height = 0;
  };
  Chrome chrome_[2];
  bool buildingSections_ = false;
  std::unique_ptr<ShellTimer> hoverTimer_;
  QPointer<NavTile> hoverTile_;
  QString pendingTooltip_;
};
