/*
 * Draws the tool list as a header with counts, an optional favourites box and one card per
 * category, with tool rows under the expanded ones. syncWithState() compares the state with what
 * was last shown and, on a difference, calls rebuild(), which replaces the whole content instead
 * of patching it. Clicks don't alter the widgets directly: they go to the session or the
 * controller, and the pane redraws when a changed state or viewChanged comes back. Because the
 * widgets are thrown away, rebuild() carries scroll positions and focus over from the old content
 * to the new.
 */
#include "features/it_tools/presentation/it_tools_pane.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>
#include <utility>

#include "features/it_tools/application/workspace_controller_it_tools.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "shell/api/app_theme.h"
#include "shell/api/shell_context.h"

namespace {

using Actions = WorkspaceControllerItToolsActions;

// A frame that reports a click anywhere on it.
class ClickableFrame : public QFrame {
 public:
  ClickableFrame(std::function<void()> onClick, QWidget* parent) : QFrame(parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    // A click keeps the focus on the row it picked (not on the list).
    setFocusPolicy(Qt::ClickFocus);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release outside the frame cancels the click. The callback may rebuild the pane, yet the
    // base handler still runs on this frame afterwards, so the frame has to outlive the callback;
    // rebuild() ensures this with deleteLater().
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onClick_();
    QFrame::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> onClick_;
};

QLabel* boldLine(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  // The format is set before the text, so a title containing something like "<b>" shows as typed
  // instead of being read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

// Draws the given state and nothing more. The caller connects the click, and a changed favourite
// shows once the pane is rebuilt with new stars.
QToolButton* starButton(bool favorite, QWidget* parent) {
  auto* star = new QToolButton(parent);
  star->setObjectName(QStringLiteral("itToolStar"));
  star->setAutoRaise(true);
  star->setText(favorite ? QStringLiteral("★") : QStringLiteral("☆"));
  star->setToolTip(favorite ? QStringLiteral("取消收藏") : QStringLiteral("收藏"));
  star->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: 15px; }")
                          .arg(favorite ? QStringLiteral("#D9901A") : QStringLiteral("#6F7882")));
  return star;
}

QString elided(const QFontMetrics& metrics, const QString& text, int width, int lines) {
  // Cuts the text so that it fills at most `lines` lines of `width`.
  QString rest = text;
  QStringList out;
  for (int i = 0; i < lines && !rest.isEmpty(); ++i) {
    if (i == lines - 1) {
      // The last allowed line takes all the remaining text and ends in an ellipsis if that is too
      // wide. If ten characters fit on a line, a text of 25 in two lines becomes its first ten,
      // then the other 15 cut down with an ellipsis. A text that fits on the first line returns
      // without a line break.
      out << metrics.elidedText(rest, Qt::ElideRight, width);
      break;
    }
    int n = 0;
    while (n < rest.size() && metrics.horizontalAdvance(rest.left(n + 1)) <= width) ++n;
    // If even one character is wider than the line, it is taken anyway; otherwise an empty line
    // would use up one of the allowed lines.
    if (n == 0) n = 1;
    out << rest.left(n);
    rest = rest.mid(n);
  }
  return out.join(QLatin1Char('\n'));
}

constexpr const char* kKeptScroll = "keptScrollValue";

// Where a list is scrolled to, or is being held at: a list rebuilt again
// before its layout ran still holds the position it is to take.
int scrollValue(const QPointer<QScrollArea>& area) {
  // Null before the first build, and for favourites also when the last build had none: the new
  // list then starts at the top.
  if (!area) return 0;
  const QVariant kept = area->property(kKeptScroll);
  // The held value wins over the bar's own, which may still be clamped to a range that hasn't
  // grown yet.
  return kept.isValid() ? kept.toInt() : area->verticalScrollBar()->value();
}

// Puts a rebuilt list where the list it replaces was scrolled to, and holds
// it there while its layout settles (each new range clamps the position
// again) until the user scrolls it.
void keepScrollPosition(QScrollArea* area, int value) {
  // A new list already starts at 0, so there is nothing to hold.
  if (value <= 0) return;
  area->setProperty(kKeptScroll, value);
  QScrollBar* bar = area->verticalScrollBar();
  // For a held value of 300 and a maximum still at 0, this sets 0; when the layout raises the
  // maximum to 500, the rangeChanged handler sets 300.
  bar->setValue(std::min(value, bar->maximum()));
  // Shared because the second handler has to disconnect itself too, and its own connection is
  // added to the list only after the handler has been created.
  auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
  connections->push_back(QObject::connect(bar, &QScrollBar::rangeChanged, bar,
                                          [bar, value](int, int max) { bar->setValue(std::min(value, max)); }));
  // setValue() doesn't emit actionTriggered, so the corrections above don't end the hold, while
  // the user's wheel, keys or dragging do. Clearing the property makes scrollValue() read the bar
  // again.
  connections->push_back(QObject::connect(bar, &QScrollBar::actionTriggered, bar, [connections, area](int) {
    area->setProperty(kKeptScroll, QVariant());
    for (const QMetaObject::Connection& c : *connections) QObject::disconnect(c);
  }));
}

}  // namespace

// Lists favourites in catalogue order, category by category. The pointers lead into the state's
// catalogue, so they are good only while that catalogue lives unchanged.
std::vector<const ITToolItem*> favoriteItTools(const WorkspaceState& state) {
  std::vector<const ITToolItem*> out;
  for (const ITToolCategory& c : *state.itToolCategories) {
    for (const ITToolItem& t : c.tools) {
      if (t.favorite) out.push_back(&t);
    }
  }
  return out;
}

ItToolsPane::ItToolsPane(ItToolsRouteSession& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("itToolsPane"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(12, 8, 12, 12);
  layout_->setSpacing(0);
  connect(&session_, &ItToolsRouteSession::viewChanged, this, [this] {
    // Until the first syncWithState() has built the content, a view change has nothing to refresh.
    if (built_) syncWithState(session_.shell().controller().state());
  });
}

void ItToolsPane::syncWithState(const WorkspaceState& state) {
  // The catalogue is compared by address, not by content: a change to a tool, such as its
  // favourite mark, shows here only if it arrives as a new catalogue object. Anything else the
  // rows come to depend on must be added to this test and recorded in rebuild().
  if (built_ && shownCatalogue_ == state.itToolCategories.get() && shownCategoryId_ == state.activeItToolCategoryId &&
      shownToolId_ == state.activeItToolId && shownExpanded_ == session_.expandedCategoryIds()) {
    return;
  }
  rebuild(state);
}

// Rows pass an id, not a pointer, so the tool is looked up in the state at the time of the click.
// An id no longer in the catalogue does nothing.
void ItToolsPane::openTool(const QString& toolId) {
  const WorkspaceState state = session_.shell().controller().state();
  if (const ITToolItem* tool = Actions::itToolDefinitionById(state, toolId)) {
    const ITToolItem copy = *tool;
    session_.openTab(state, copy, false);
  }
}

void ItToolsPane::rebuild(const WorkspaceState& state) {
  // Must come before built_ and shownToolId_ are overwritten below. The first build, and rebuilds
  // that keep the same tool, for example after a category is folded, draw the highlight at once.
  animateHighlight_ = built_ && shownToolId_ != state.activeItToolId;
  built_ = true;
  shownCatalogue_ = state.itToolCategories.get();
  shownCategoryId_ = state.activeItToolCategoryId;
  shownToolId_ = state.activeItToolId;
  shownExpanded_ = session_.expandedCategoryIds();
  // Choosing a tool low in the list rebuilds the pane: the lists keep their
  // scroll positions instead of jumping back to the top.
  const int categoriesScrolled = scrollValue(categoryList_);
  const int favoritesScrolled = scrollValue(favoriteList_);
  // Cleared so that a build without favourites or categories leaves null here. The old lists live
  // on until the event loop deletes them, and would otherwise be taken for the new ones further
  // down.
  categoryList_ = nullptr;
  favoriteList_ = nullptr;
  // The focus in the old content (the row just clicked) stays in the pane:
  // the pane holds it while the content is replaced (Qt would pass it along
  // the chain, out to the rail) and gives it to the same row after.
  std::optional<std::pair<QString, QVariant>> focusedRow;
  bool focusInside = false;
  if (QWidget* focus = QApplication::focusWidget(); content_ && focus && content_->isAncestorOf(focus)) {
    focusInside = true;
    // Climbs from the focused widget to the nearest one carrying an id: a star has none, so its
    // row is found. The object name is kept with the id because a favourite tool can have two
    // rows, one in the favourites and one in its category.
    for (QWidget* w = focus; w && w != content_; w = w->parentWidget()) {
      const QVariant key = w->property("toolId").isValid() ? w->property("toolId") : w->property("categoryId");
      if (key.isValid()) {
        focusedRow = std::make_pair(w->objectName(), key);
        break;
      }
    }
    setFocus(Qt::OtherFocusReason);
  }
  if (content_) {
    // The button whose click led here may still be on the stack: the old
    // content leaves the pane now and is deleted from the event loop.
    layout_->removeWidget(content_);
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  auto* v = new QVBoxLayout(content_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(10);
  v->addSpacing(8);

  const ITToolCategoryList& catalogue = *state.itToolCategories;
  int toolCount = 0;
  for (const ITToolCategory& c : catalogue) toolCount += static_cast<int>(c.tools.size());
  auto* header = new QWidget(content_);
  auto* hv = new QVBoxLayout(header);
  hv->setContentsMargins(4, 0, 4, 0);
  hv->setSpacing(2);
  hv->addWidget(boldLine(QStringLiteral("工具分类"), header));
  auto* count = new QLabel(QString::number(catalogue.size()) + QStringLiteral(" 个分类 / ") +
                               QString::number(toolCount) + QStringLiteral(" 个工具"),
                           header);
  count->setObjectName(QStringLiteral("itToolsPaneCount"));
  count->setStyleSheet(QStringLiteral("color: #6F7882;"));
  hv->addWidget(count);
  v->addWidget(header);

  const std::vector<const ITToolItem*> favorites = favoriteItTools(state);
  // The favourites sit outside the category scroll area, so they stay in view while the categories
  // scroll.
  if (!favorites.empty()) v->addWidget(buildFavorites(state, favorites));

  if (catalogue.empty()) {
    auto* empty = new QLabel(QStringLiteral("没有匹配的分类或工具。"), content_);
    empty->setObjectName(QStringLiteral("itToolsPaneEmpty"));
    empty->setStyleSheet(QStringLiteral("color: #6F7882;"));
    v->addWidget(empty);
    v->addStretch(1);
  } else {
    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("itToolsCategoryList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(8);
    for (const ITToolCategory& c : catalogue) lv->addWidget(buildCategory(state, c));
    // Takes up the spare height, so a few folded cards stay together at the top instead of
    // spreading out.
    lv->addStretch(1);
    scroll->setWidget(list);
    v->addWidget(scroll, 1);
    categoryList_ = scroll;
    keepScrollPosition(scroll, categoriesScrolled);
  }
  if (favoriteList_) keepScrollPosition(favoriteList_, favoritesScrolled);
  layout_->addWidget(content_);
  if (focusInside) {
    QWidget* row = nullptr;
    if (focusedRow) {
      for (QWidget* candidate : content_->findChildren<QWidget*>(focusedRow->first)) {
        const QVariant key = candidate->property("toolId").isValid() ? candidate->property("toolId")
                                                                      : candidate->property("categoryId");
        if (key == focusedRow->second) {
          row = candidate;
          break;
        }
      }
    }
    if (row) {
      row->setFocus(Qt::OtherFocusReason);
    } else if (categoryList_) {
      categoryList_->setFocus(Qt::OtherFocusReason);
    }
  }
}

QWidget* ItToolsPane::buildFavorites(const WorkspaceState& state, const std::vector<const ITToolItem*>& favorites) {
  auto* card = new QFrame(content_);
  card->setObjectName(QStringLiteral("itToolsFavorites"));
  card->setStyleSheet(QStringLiteral("QFrame#itToolsFavorites { background: white; border: 1px solid #DDE3EA;"
                                     " border-radius: 8px; }"));
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(10, 8, 10, 8);
  v->setSpacing(6);
  auto* title = new QHBoxLayout();
  auto* star = new QLabel(QStringLiteral("★"), card);
  star->setStyleSheet(QStringLiteral("color: #D9901A;"));
  title->addWidget(star);
  title->addWidget(boldLine(QStringLiteral("收藏工具"), card));
  title->addStretch(1);
  title->addWidget(new QLabel(QString::number(favorites.size()), card));
  v->addLayout(title);
  auto* scroll = new QScrollArea(card);
  scroll->setObjectName(QStringLiteral("itToolsFavoritesList"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMaximumHeight(216);
  auto* list = new QWidget(scroll);
  auto* lv = new QVBoxLayout(list);
  lv->setContentsMargins(0, 0, 0, 0);
  lv->setSpacing(2);
  for (const ITToolItem* tool : favorites) {
    // Copied for the handlers below, which can run after the catalogue this pointer leads into has
    // been replaced.
    const QString id = tool->id;
    auto* row = new ClickableFrame([this, id] { openTool(id); }, list);
    row->setObjectName(QStringLiteral("itToolsFavoriteRow"));
    row->setProperty("toolId", id);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 2, 0, 2);
    auto* name = new QLabel(row);
    name->setText(name->fontMetrics().elidedText(tool->title, Qt::ElideRight, 180));
    if (tool->id == state.activeItToolId) {
      QFont f = name->font();
      f.setBold(true);
      name->setFont(f);
      name->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(app_theme::kAccent).name()));
    }
    h->addWidget(name, 1);
    auto* unstar = starButton(true, row);
    // The button handles its own mouse events, so a click on the star doesn't also reach the row
    // and open the tool.
    connect(unstar, &QToolButton::clicked, this, [this, id] {
      // Read at the click, not captured when the row was built, so that the toggle starts from the
      // current state and keeps changes made since.
      const WorkspaceState s = session_.shell().controller().state();
      Actions::apply(session_.shell().controller(), Actions::toggleItToolFavorite(s, id));
    });
    h->addWidget(unstar);
    lv->addWidget(row);
  }
  lv->addStretch(1);
  scroll->setWidget(list);
  const int rowHeight = 30;
  // Three favourites give 3 * 30 + 4 = 94 and seven give 214; eight would need 244, so from there
  // on the box stays at 216 and scrolls.
  scroll->setFixedHeight(std::min(216, rowHeight * static_cast<int>(favorites.size()) + 4));
  v->addWidget(scroll);
  // Handed to rebuild(), which restores the scroll position once the rest of the content is in
  // place.
  favoriteList_ = scroll;
  return card;
}

QWidget* ItToolsPane::buildCategory(const WorkspaceState& state, const ITToolCategory& category) {
  const bool active = category.id == state.activeItToolCategoryId;
  // Being expanded comes from the session and being active from the state, so a category can be
  // active yet folded, or expanded without being active.
  const bool expanded = session_.expandedCategoryIds().contains(category.id);
  auto* card = new QFrame(content_);
  card->setObjectName(QStringLiteral("itToolsCategory"));
  card->setProperty("categoryId", category.id);
  card->setStyleSheet(QStringLiteral("QFrame#itToolsCategory { background: white; border: 1px solid %1;"
                                     " border-radius: 8px; }")
                          .arg(active ? QColor(app_theme::kAccent).name() : QColor(app_theme::kCardBorder).name()));
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(6, 6, 8, 6);
  v->setSpacing(4);
  auto* top = new QHBoxLayout();
  top->setSpacing(4);
  auto* chevron = new QToolButton(card);
  chevron->setObjectName(QStringLiteral("itToolsChevron"));
  chevron->setAutoRaise(true);
  chevron->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
  chevron->setToolTip(expanded ? QStringLiteral("折叠分类") : QStringLiteral("展开分类"));
  const QString id = category.id;
  // The chevron folds or unfolds the category without selecting it, unlike the block beside it.
  connect(chevron, &QToolButton::clicked, this, [this, id] { session_.toggleCategoryCollapsed(id); });
  top->addWidget(chevron, 0, Qt::AlignTop);
  auto* block = new ClickableFrame(
      [this, id] {
        const bool wasExpanded = session_.expandedCategoryIds().contains(id);
        const WorkspaceState s = session_.shell().controller().state();
        // A click on the block opens a folded category but doesn't fold an open one. The pane may
        // be rebuilt during this call; the handler can still go on to the selection because the
        // old block is deleted later.
        if (!wasExpanded) session_.expandCategory(id);
        Actions::apply(session_.shell().controller(), Actions::selectItToolCategory(s, id));
      },
      card);
  block->setObjectName(QStringLiteral("itToolsCategoryBlock"));
  // The card around it carries the same id, so restoring the focus depends on the two having
  // different object names.
  block->setProperty("categoryId", category.id);
  auto* bv = new QVBoxLayout(block);
  bv->setContentsMargins(0, 0, 0, 0);
  bv->setSpacing(2);
  bv->addWidget(boldLine(category.name, block));
  auto* count = new QLabel(QString::number(category.tools.size()) + QStringLiteral(" 个工具"), block);
  count->setStyleSheet(QStringLiteral("color: #6F7882;"));
  bv->addWidget(count);
  // The trimming serves the test alone: a focus text of nothing but spaces falls back to the
  // description, and any other is shown as it stands.
  auto* focus = new QLabel(category.focus.trimmed().isEmpty() ? category.description : category.focus, block);
  focus->setObjectName(QStringLiteral("itToolsCategoryFocus"));
  focus->setWordWrap(true);
  focus->setStyleSheet(QStringLiteral("color: #6F7882;"));
  bv->addWidget(focus);
  top->addWidget(block, 1);
  v->addLayout(top);
  // A folded category gets no tool rows at all, so its active tool has no highlighted row until it
  // is expanded.
  if (expanded) {
    for (const ITToolItem& tool : category.tools) v->addWidget(buildToolItem(state, tool));
  }
  return card;
}

QWidget* ItToolsPane::buildToolItem(const WorkspaceState& state, const ITToolItem& tool) {
  const bool active = tool.id == state.activeItToolId;
  const QString id = tool.id;
  auto* item = new ClickableFrame([this, id] { openTool(id); }, content_);
  item->setObjectName(QStringLiteral("itToolsToolItem"));
  item->setProperty("toolId", id);
  item->setProperty("active", active);
  // The border stays one pixel wide at t = 0 and is merely transparent, so the row keeps its size
  // as the highlight fades in. At t = 0.5 both colours are about half opaque. The selector names
  // the row, which keeps the border off the labels inside it.
  const auto paint = [item](double t) {
    // t = 0: plain; t = 1: the accent border on the tinted background.
    const QColor accent(app_theme::kAccent);
    QColor tint(0xE8, 0xEF, 0xFA);
    tint.setAlphaF(static_cast<float>(t));
    QColor border = accent;
    border.setAlphaF(static_cast<float>(t));
    item->setStyleSheet(QStringLiteral("QFrame#itToolsToolItem { background: %1; border: 1px solid %2;"
                                       " border-radius: 6px; }")
                            .arg(tint.name(QColor::HexArgb), border.name(QColor::HexArgb)));
  };
  if (active && animateHighlight_) {
    // The highlight moves to a newly active tool over 140 ms.
    auto* animation = new QVariantAnimation(item);
    animation->setDuration(140);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, item, [paint](const QVariant& v) { paint(v.toDouble()); });
    // Gives the row its plain look before the first animation step.
    paint(0.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  } else {
    paint(active ? 1.0 : 0.0);
  }
  auto* h = new QHBoxLayout(item);
  h->setContentsMargins(8, 6, 4, 6);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  texts->addWidget(boldLine(tool.title, item));
  auto* summary = new QLabel(item);
  summary->setStyleSheet(QStringLiteral("color: #6F7882;"));
  // Cut to two lines of 170 pixels, measured with the label's own font; the tooltip keeps the
  // whole summary.
  summary->setText(elided(summary->fontMetrics(), tool.summary, 170, 2));
  summary->setToolTip(tool.summary);
  texts->addWidget(summary);
  h->addLayout(texts, 1);
  auto* star = starButton(tool.favorite, item);
  // Captures the id, not the tool reference, which belongs to the catalogue of this build. The new
  // mark appears when the changed catalogue leads to a rebuild.
  connect(star, &QToolButton::clicked, this, [this, id] {
    const WorkspaceState s = session_.shell().controller().state();
    Actions::apply(session_.shell().controller(), Actions::toggleItToolFavorite(s, id));
  });
  h->addWidget(star, 0, Qt::AlignTop);
  return item;
}
