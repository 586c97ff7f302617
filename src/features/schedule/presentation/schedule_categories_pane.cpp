/*
 * Shows the event categories as clickable tiles with counts, plus two display switches and a
 * button for creating a category. The fixed widgets are built once in the pane's constructor,
 * while the tiles are thrown away and built again whenever syncWithState runs. Clicks and toggles
 * change nothing here directly: they call the route session, and the pane shows a new value once
 * syncWithState is called with the resulting state. The type filter is read back from the session,
 * whereas categories, events and switch values come from the workspace state. The category menu
 * answers through a callback, so that path guards against the pane having gone in the meantime.
 */
#include "features/schedule/presentation/schedule_categories_pane.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/time/clock.h"
#include "features/schedule/domain/schedule_queries.h"
#include "features/schedule/presentation/schedule_prompts.h"
#include "features/schedule/presentation/schedule_route_session.h"
#include "features/schedule/presentation/schedule_style.h"
#include "features/schedule/presentation/schedule_view_support.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

// Serves both as the key of the first tile and as the filter value for no category restriction, so
// the selected test and the click handler can compare and pass the same string.
const QString kAll = QStringLiteral("all");

// Looks the normalized type up among the configured entries first, because an entry can yield its
// own colour. A type without an entry gets its colour from the type string itself.
QString colorForType(const QStringList& categories, const QString& type) {
  if (const auto entry = scheduleCategoryEntryForName(categories, normalizeScheduleEventType(type))) {
    return scheduleCategoryEntryColorHex(*entry);
  }
  return scheduleCategoryEntryColorHex(type);
}

}  // namespace

// Selection, count and colour are fixed at construction. There are no setters, so a changed state
// is shown by replacing the tile.
ScheduleCategoryTile::ScheduleCategoryTile(const QString& key, const QString& label, int count, const QString& colorHex,
                                           bool selected, bool withMenu, QWidget* parent)
    : QFrame(parent), key_(key), selected_(selected) {
  setObjectName(QStringLiteral("schedule-category-tile-") + key);
  setCursor(Qt::PointingHandCursor);
  // The rule is tied to this object's name because QLabel derives from QFrame: a plain QFrame rule
  // would also draw the border and background on the labels inside the tile.
  setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:10px;}")
                    .arg(objectName(), selected ? QStringLiteral("#E8F0FC") : QStringLiteral("#FFFFFF"),
                         selected ? QStringLiteral("#2D68C4") : QStringLiteral("#D8E1EC")));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 8, 6, 8);
  row->setSpacing(8);
  // An empty colour means no dot, which is how the "all" tile is built. An 8 px square with a 4 px
  // radius gives a round dot.
  if (!colorHex.isEmpty()) {
    auto* dot = new QLabel(this);
    dot->setObjectName(QStringLiteral("scheduleCategoryDot"));
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;border:none;").arg(colorHex));
    row->addWidget(dot);
  }
  label_ = new QLabel(label, this);
  label_->setStyleSheet(QStringLiteral("font-weight:600;border:none;background:transparent;"));
  row->addWidget(label_, 1);
  count_ = new MiniTag(QString::number(count) + QStringLiteral(" 项"), false, this);
  row->addWidget(count_);
  // Without a menu, menu_ stays null and menuButton() returns null, so callers must only connect
  // to it on tiles built with withMenu.
  if (withMenu) {
    menu_ = new QToolButton(this);
    menu_->setObjectName(QStringLiteral("scheduleCategoryMenu"));
    menu_->setText(QStringLiteral("···"));
    menu_->setAutoRaise(true);
    menu_->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
    row->addWidget(menu_);
  }
}

QString ScheduleCategoryTile::label() const { return label_->text(); }

QString ScheduleCategoryTile::countText() const { return count_->text(); }

void ScheduleCategoryTile::mouseReleaseEvent(QMouseEvent* event) {
  // The click counts on release and only inside the tile, so dragging off before letting go
  // cancels it. The base handler still runs on this object afterwards, so onClick must not delete
  // the tile synchronously.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
  QFrame::mouseReleaseEvent(event);
}

// The session is kept as a plain pointer and used by the handlers and by syncWithState, so it has
// to outlive the pane's use of it.
ScheduleCategoriesPane::ScheduleCategoriesPane(ScheduleRouteSession* session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("scheduleCategoriesPane"));
  // A QWidget subclass does not paint a style sheet background by itself; this attribute makes the
  // gradient below appear.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral(
      "QWidget#scheduleCategoriesPane{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #F7F9FC,stop:1 #EFF3F8);}"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("schedule-menu-top-region"));
  body->setStyleSheet(QStringLiteral("QWidget#schedule-menu-top-region{background:transparent;}"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);

  auto* header = new QWidget(body);
  header->setObjectName(QStringLiteral("schedule-menu-header-region"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(QStringLiteral("日程分类"), header);
  title->setObjectName(QStringLiteral("scheduleCategoriesTitle"));
  title->setStyleSheet(QStringLiteral("font-weight:700;font-size:15px;"));
  headerRow->addWidget(title, 1);
  create_ = new QToolButton(header);
  create_->setObjectName(QStringLiteral("schedule-menu-create-category"));
  create_->setToolTip(QStringLiteral("新建分类"));
  create_->setIcon(schedule_style::icon(schedule_style::Icon::plus, QColor(0x2D, 0x68, 0xC4)));
  create_->setAutoRaise(true);
  headerRow->addWidget(create_);
  column->addWidget(header);
  auto* hint = new QLabel(QStringLiteral("点击分类筛选"), body);
  hint->setObjectName(QStringLiteral("scheduleCategoriesHint"));
  hint->setStyleSheet(QStringLiteral("color:#7A8896;"));
  column->addWidget(hint);

  auto* filters = new QWidget(body);
  filters->setObjectName(QStringLiteral("schedule-menu-filters-region"));
  auto* filterColumn = new QVBoxLayout(filters);
  filterColumn->setContentsMargins(0, 0, 0, 0);
  taskDue_ = new QCheckBox(QStringLiteral("显示任务截止项"), filters);
  taskDue_->setObjectName(QStringLiteral("scheduleShowTaskDueItems"));
  completed_ = new QCheckBox(QStringLiteral("显示已完成日程"), filters);
  completed_->setObjectName(QStringLiteral("scheduleShowCompletedEvents"));
  filterColumn->addWidget(taskDue_);
  filterColumn->addWidget(completed_);
  column->addWidget(filters);

  list_ = new QWidget(body);
  list_->setObjectName(QStringLiteral("scheduleCategoryList"));
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(8);
  column->addWidget(list_);
  // The stretch takes the spare height, which keeps a short list of tiles at the top instead of
  // spreading the rows apart.
  column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll);

  connect(create_, &QToolButton::clicked, this, [this] { session_->promptCreateScheduleCategory(this); });
  connect(taskDue_, &QCheckBox::toggled, this, [this](bool on) { session_->setScheduleShowTaskDueItems(on); });
  connect(completed_, &QCheckBox::toggled, this, [this](bool on) { session_->setScheduleShowCompletedEvents(on); });
}

void ScheduleCategoriesPane::syncWithState(const WorkspaceState& state) {
  {
    // setChecked emits toggled when the value changes. Unblocked, that would send the state's own
    // value back to the session as if the user had clicked the switch.
    const QSignalBlocker blockTaskDue(taskDue_);
    const QSignalBlocker blockCompleted(completed_);
    taskDue_->setChecked(state.preferences.scheduleShowTaskDueItems);
    completed_->setChecked(state.preferences.scheduleShowCompletedEvents);
  }
  // Counted as if "全部" were selected: the search and the switches count,
  // the selected category does not.
  ScheduleVisibility visibility = session_->visibility(state.preferences.scheduleShowTaskDueItems);
  visibility.typeFilter = kAll;
  // One counting pass serves the whole list: the total goes to the "all" tile and the per-type
  // numbers to the categories.
  const ScheduleVisibleCounts counts =
      countVisibleScheduleEvents(*state.events, *state.workspaces, visibility, Clock::current().nowLocal());
  const QStringList categories(state.scheduleCategories->begin(), state.scheduleCategories->end());
  const QString filter = session_->typeFilter();

  // The old tiles have to leave before the new ones are added, otherwise both sets would stand in
  // the layout. Pointers from tile() or tiles() should therefore not be kept across a sync.
  for (auto& tile : tiles_) retireScheduleWidget(tile);
  tiles_.clear();
  auto addTile = [this](ScheduleCategoryTile* tile) {
    listLayout_->addWidget(tile);
    tiles_.emplace_back(tile);
  };
  auto* all = new ScheduleCategoryTile(kAll, QStringLiteral("全部"), counts.total, QString(), filter == kAll, false,
                                       list_);
  all->onClick = [this] { session_->setTypeFilter(kAll); };
  addTile(all);
  for (const QString& entry : categories) {
    const QString name = scheduleCategoryEntryName(entry);
    // A category whose name equals the "all" key takes the total, since clicking it sets the
    // unrestricted filter and its number should match that.
    const int count = name == kAll ? counts.total : counts.ofNormalizedType(normalizeScheduleCategoryName(name));
    auto* tile = new ScheduleCategoryTile(name, scheduleEventTypeLabel(name), count, colorForType(categories, name),
                                          filter == name, true, list_);
    // The name is captured by value because the loop variable is gone by the time the tile is
    // clicked.
    tile->onClick = [this, name] { session_->setTypeFilter(name); };
    connect(tile->menuButton(), &QToolButton::clicked, this, [this, name] { openCategoryMenu(name, QCursor::pos()); });
    addTile(tile);
  }
}

// Returns the first match in display order and skips tiles already destroyed, whose QPointer reads
// as null.
ScheduleCategoryTile* ScheduleCategoriesPane::tile(const QString& key) const {
  for (const auto& tile : tiles_) {
    if (tile && tile->key() == key) return tile;
  }
  return nullptr;
}

std::vector<ScheduleCategoryTile*> ScheduleCategoriesPane::tiles() const {
  std::vector<ScheduleCategoryTile*> out;
  for (const auto& tile : tiles_) {
    if (tile) out.push_back(tile);
  }
  return out;
}

void ScheduleCategoriesPane::openCategoryMenu(const QString& name, const QPoint& globalPos) {
  const WorkspaceState& state = session_->shell().controller().state();
  const QStringList categories(state.scheduleCategories->begin(), state.scheduleCategories->end());
  const auto entry = scheduleCategoryEntryForName(categories, name);
  // If the category has no entry in the list, the colour is derived from its bare name.
  const QString color = scheduleCategoryEntryColorHex(entry.value_or(name));
  // Every event of the type, completed, cancelled and generated ones too.
  const int count = static_cast<int>(std::count_if(state.events->begin(), state.events->end(), [&](const ScheduleEvent& e) {
    // Only the event's type is normalized here, so name must already be in normalized form for
    // anything to be counted.
    return normalizeScheduleEventType(e.type) == name;
  }));
  // The answer may arrive after the pane is destroyed, hence the guarded pointer. Colour and count
  // are captured as they stood when the menu was opened.
  QPointer<ScheduleCategoriesPane> self(this);
  session_->prompts().chooseMenu(this, ScheduleMenus::categoryMenu(), globalPos,
                                 [self, name, color, count](std::optional<QString> value) {
                                   if (!value || !self) return;
                                   self->session_->handleScheduleCategoryMenuAction(self, *value, name, color, count);
                                 });
}
