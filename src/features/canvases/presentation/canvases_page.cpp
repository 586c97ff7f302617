/*
 * Draws the canvases route: a content page that shows a notice, a card or the live editor, and a
 * middle pane with a workspace menu and a sortable canvas list. Both are filled by syncWithState
 * and change nothing in the state themselves; clicks and drops go to the session, and the result
 * comes back with a later sync. The page creates and deletes the editor host as the session's
 * flags and the current canvas change. The pane keeps a copy of the last state for its click
 * handlers and rebuilds its rows only when their content differs.
 */
#include "features/canvases/presentation/canvases_page.h"

#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "features/canvases/application/canvases_queries.h"
#include "features/canvases/presentation/canvas_editor_host.h"
#include "features/canvases/presentation/canvases_module.h"

namespace {

QLabel* centredText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

QLabel* boldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// The filled accent buttons of the page and the pane.
void fill(QPushButton* button) {
  button->setStyleSheet(QStringLiteral(
      "QPushButton { background: #2F6FED; color: white; border: none; border-radius: 6px; padding: 6px 14px; }"
      "QPushButton:disabled { background: #A9B8D6; }"));
}

// The page's small line icons: a plus ("新建画布") and a crossed eye ("Hide").
enum class PageGlyph { add, eyeOff };

// Draws on a 32 by 32 pixmap that the button scales to its icon size. At the 14 pixels of the Hide
// button the pen of 3 comes out about 1.3 pixels wide, so thinner strokes would nearly vanish.
QIcon glyphIcon(PageGlyph glyph, const QColor& color) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (glyph == PageGlyph::add) {
    painter.drawLine(QPointF(16, 8), QPointF(16, 24));
    painter.drawLine(QPointF(8, 16), QPointF(24, 16));
  } else {
    // Two curves from corner to corner form the eye. Each passes halfway to its control point: the
    // upper one, with its control at y 5, peaks at 10.5, and the lower one, with its control at
    // 27, reaches 21.5, which leaves room for the pupil around y 16.
    QPainterPath lid;
    lid.moveTo(4, 16);
    lid.quadTo(16, 5, 28, 16);
    lid.quadTo(16, 27, 4, 16);
    painter.drawPath(lid);
    painter.drawEllipse(QPointF(16, 16), 3.5, 3.5);
    painter.drawLine(QPointF(6, 27), QPointF(26, 5));
  }
  // The painter must let go of the pixmap before the icon takes its copy.
  painter.end();
  return QIcon(pixmap);
}

// "新建画布" with its add icon, filled.
QPushButton* createCanvasButton(QWidget* parent) {
  auto* button = new QPushButton(glyphIcon(PageGlyph::add, Qt::white), QStringLiteral("新建画布"), parent);
  fill(button);
  return button;
}

// A canvas without an update time shows just its count, such as "12 elements", so no dangling
// slash appears.
QString rowSubtitle(const CanvasFile& canvas) {
  const QString count = QString::number(canvas.elementCount);
  if (canvas.updatedAt.isEmpty()) return count + QStringLiteral(" elements");
  return count + QStringLiteral(" elements / ") + canvas.updatedAt;
}

}  // namespace

// --- content area ---

CanvasesPage::CanvasesPage(CanvasesRouteSession& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("canvasesPage"));
  // Holds three pages, the notice, the card and the editor area, of which one shows at a time;
  // syncWithState chooses it.
  stack_ = new QStackedLayout(this);
  notice_ = centredText(QString(), this);
  notice_->setObjectName(QStringLiteral("canvasesNotice"));
  stack_->addWidget(notice_);

  card_ = new QWidget(this);
  auto* cardOuter = new QVBoxLayout(card_);
  auto* frame = new QFrame(card_);
  frame->setObjectName(QStringLiteral("canvasCard"));
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setMinimumWidth(440);
  frame->setMaximumWidth(520);
  auto* cardLayout = new QVBoxLayout(frame);
  cardLayout->setContentsMargins(28, 24, 28, 24);
  cardLayout->setSpacing(12);
  auto* icon = new QLabel(QString::fromUtf16(u"\U0001F5BC"), frame);
  QFont iconFont = icon->font();
  iconFont.setPointSize(iconFont.pointSize() * 2);
  icon->setFont(iconFont);
  cardTitle_ = boldLabel(QString(), frame);
  cardTitle_->setObjectName(QStringLiteral("canvasCardTitle"));
  cardTitle_->setWordWrap(true);
  auto* line = new QLabel(QStringLiteral("画布编辑器可以在这里直接打开，随时进入或隐藏。"), frame);
  line->setWordWrap(true);
  auto* open = new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("打开画布编辑器"),
                               frame);
  open->setObjectName(QStringLiteral("canvasOpenEditor"));
  fill(open);
  // Sets the session's flag only. The session then calls syncWithState, which swaps the card for
  // the editor, so the page never switches by itself.
  connect(open, &QPushButton::clicked, this, [this] { session_.showEditor(); });
  cardLayout->addWidget(icon);
  cardLayout->addWidget(cardTitle_);
  cardLayout->addWidget(line);
  cardLayout->addWidget(open, 0, Qt::AlignLeft);
  cardOuter->addStretch();
  cardOuter->addWidget(frame, 0, Qt::AlignCenter);
  cardOuter->addStretch();
  stack_->addWidget(card_);

  editorArea_ = new QWidget(this);
  editorArea_->setObjectName(QStringLiteral("canvasEditorArea"));
  // The editor host goes into cell (0, 0) of this grid. syncWithState casts the area's layout back
  // to QGridLayout, so the two places must change together.
  auto* editorLayout = new QGridLayout(editorArea_);
  editorLayout->setContentsMargins(0, 0, 0, 0);
  // The pill floats over the editor, inside its right edge (not in the
  // layout, which gives the whole area to the editor).
  auto* hide = new QPushButton(glyphIcon(PageGlyph::eyeOff, QColor(0x33, 0x3D, 0x4A)), QStringLiteral("Hide"), editorArea_);
  hide->setObjectName(QStringLiteral("canvasHideEditor"));
  hide->setCursor(Qt::PointingHandCursor);
  hide->setIconSize(QSize(14, 14));
  hide->setStyleSheet(QStringLiteral(
      "QPushButton#canvasHideEditor { background: #FFFFFF; color: #333D4A; border: 1px solid #C9D3DF;"
      " border-radius: 14px; padding: 0 12px; min-height: 26px; max-height: 26px; }"
      "QPushButton#canvasHideEditor:hover { background: #F1F5FA; }"));
  hide->adjustSize();
  connect(hide, &QPushButton::clicked, this, [this] { session_.hideEditorIfNeeded(); });
  hide_ = hide;
  // The Hide button is in no layout, so nothing moves it when the area changes size; the filter
  // watches for that.
  editorArea_->installEventFilter(this);
  stack_->addWidget(editorArea_);
}

// Empty while the card or the editor is showing, even if the label still holds an older notice.
QString CanvasesPage::noticeText() const { return stack_->currentWidget() == notice_ ? notice_->text() : QString(); }

// Decides what the page shows, in order of precedence: no workspace, an open dialog, no canvas,
// then the editor or the card. It runs at every state change and every flag change, so repeating
// it with the same input must leave a running editor alone.
void CanvasesPage::syncWithState(const WorkspaceState& state) {
  std::optional<QString> notice;
  const std::optional<CanvasFile> canvas = currentCanvas(state);
  if (!currentCanvasWorkspace(state)) {
    notice = QStringLiteral("暂无画布空间");
  } else if (session_.dialogOpen()) {
    notice = QStringLiteral("A dialog is open, so the canvas editor is hidden temporarily.");
  } else if (!canvas) {
    notice = QStringLiteral("请先在左侧选择一个画布。");
  }
  // An open dialog produces a notice and so switches the editor off here, while the session's
  // editorVisible flag stays set. That is how the editor returns by itself after the last dialog
  // closes.
  const bool editor = !notice && session_.editorVisible();
  // Deleted at once and not with deleteLater, because the session counts on the host being gone
  // when this call returns, before a dialog appears on top.
  if (!editor && host_) delete host_.data();
  if (notice) {
    notice_->setText(*notice);
    stack_->setCurrentWidget(notice_);
    return;
  }
  // From here on the canvas has a value: a missing canvas would have set a notice and returned
  // above.
  if (!editor) {
    cardTitle_->setText(QStringLiteral("当前画布：") + canvas->name);
    stack_->setCurrentWidget(card_);
    return;
  }
  stack_->setCurrentWidget(editorArea_);
  // The same canvas keeps its host and only receives the scene. Making a new host at each state
  // change, including those caused by its own saves, would restart the editor while the user
  // draws.
  if (host_ && host_->canvasId() == canvas->id) {
    host_->setScene(canvas->scene);
    return;
  }
  // Another canvas gets a host of its own.
  if (host_) delete host_.data();
  // The id is copied into the callback, since the canvas is a local of this call. A scene is
  // thereby saved to the canvas its host was made for, whichever canvas is current when it
  // arrives.
  const QString canvasId = canvas->id;
  CanvasesRouteSession* session = &session_;
  host_ = new CanvasEditorHost(
      canvasId, canvas->scene, [session, canvasId](const Json& scene) { session->saveScene(canvasId, scene); },
      editorArea_);
  // The cast relies on the constructor having given this area a QGridLayout.
  auto* grid = static_cast<QGridLayout*>(editorArea_->layout());
  grid->addWidget(host_, 0, 0);
  // A newly added host lies above the older button, so the button has to be raised again.
  placeHideButton();
}

// Watches without consuming: the event goes on to the base class, so the area still handles its
// own resize and show.
bool CanvasesPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editorArea_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) placeHideButton();
  return QWidget::eventFilter(watched, event);
}

void CanvasesPage::placeHideButton() {
  // Near the editor's right edge, vertically centred, above the editor.
  const QSize size = hide_->sizeHint();
  // Placed from the right edge inwards, so the gap to that edge stays the same at any width.
  // Vertically, a button 28 high in an area 600 high sits at (600 - 28) / 2 = 286.
  hide_->setGeometry(editorArea_->width() - size.width() - kHideButtonInset, (editorArea_->height() - size.height()) / 2,
                     size.width(), size.height());
  hide_->raise();
}

// --- canvas list ---

void CanvasListWidget::dropEvent(QDropEvent* event) {
  // The dragged row is taken to be the current one, which fits because the list allows a single
  // selection and moves only its own rows.
  const int oldIndex = currentRow();
  const QModelIndex at = indexAt(event->position().toPoint());
  // The target is a gap between rows, counted before anything is moved. A drop that hits no row
  // means the end, so with three rows it is 3; a drop on a row means the gap above it, or the gap
  // below when the indicator is under the row.
  int newIndex = count();
  if (at.isValid()) {
    newIndex = at.row();
    if (dropIndicatorPosition() == QAbstractItemView::BelowItem) newIndex += 1;
  }
  // The list is rebuilt from the state once the action has run.
  event->setDropAction(Qt::IgnoreAction);
  // Accepting ends the drop here, while the ignore action tells the view that nothing was moved,
  // so it does not remove the source row itself. Otherwise the list would no longer match the
  // state.
  event->accept();
  // Both gaps beside the dragged row leave the order as it is. With rows A, B, C, dropping A above
  // B gives 0 to 1 and is skipped, while dropping it below B gives 0 to 2 and is reported.
  if (oldIndex >= 0 && reordered && newIndex != oldIndex && newIndex != oldIndex + 1) reordered(oldIndex, newIndex);
}

// --- workspace menu row ---

CanvasWorkspaceMenuRow::CanvasWorkspaceMenuRow(QAction* action, const QString& name, const QString& detail,
                                               bool current, QWidget* parent)
    : QWidget(parent), action_(action), current_(current) {
  setObjectName(QStringLiteral("canvasWorkspaceMenuRow"));
  // Both attributes serve the style sheet: a plain QWidget subclass does not paint a styled
  // background without the second, and the first makes it repaint when the pointer enters or
  // leaves.
  setAttribute(Qt::WA_Hover);
  setAttribute(Qt::WA_StyledBackground);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("#canvasWorkspaceMenuRow { background: transparent; }"
                               "#canvasWorkspaceMenuRow:hover { background: #E8F0FC; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 5, 18, 5);
  row->setSpacing(8);
  auto* tick = new QLabel(current ? QString::fromUtf16(u"\u2713") : QString(), this);
  tick->setObjectName(QStringLiteral("canvasWorkspaceMenuTick"));
  // The width is fixed so that names line up whether or not the row has a tick.
  tick->setFixedWidth(14);
  tick->setStyleSheet(QStringLiteral("color: #2F6FED; font-weight: bold;"));
  row->addWidget(tick, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(1);
  name_ = new QLabel(this);
  name_->setObjectName(QStringLiteral("canvasWorkspaceMenuName"));
  // Cut to 240 pixels so that a long name cannot stretch the menu; the tooltip keeps the full
  // name.
  name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideRight, 240));
  name_->setToolTip(name);
  detail_ = new QLabel(detail, this);
  detail_->setObjectName(QStringLiteral("canvasWorkspaceMenuDetail"));
  detail_->setStyleSheet(QStringLiteral("color: #6F7882; font-size: 9pt;"));
  texts->addWidget(name_);
  texts->addWidget(detail_);
  row->addLayout(texts, 1);
}

// Fires on release inside the row, so pressing and then dragging off cancels the choice. It
// returns straight after the trigger because the connected handler closes the menu this row
// belongs to.
void CanvasWorkspaceMenuRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    action_->trigger();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// --- middle pane ---

CanvasPane::CanvasPane(CanvasesRouteSession& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("canvasPane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(8);

  auto* header = new QHBoxLayout();
  header->addWidget(boldLabel(QStringLiteral("画布空间"), this));
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("canvasWorkspaceCount"));
  header->addWidget(count_);
  header->addStretch();
  layout->addLayout(header);

  picker_ = new QToolButton(this);
  picker_->setObjectName(QStringLiteral("canvasWorkspacePicker"));
  picker_->setToolTip(QStringLiteral("画布空间"));
  picker_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  picker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The menu is built anew at each click from the last synced state. The choice is only noted
  // while the menu runs and handled after exec returns, so a dialog it opens does not appear while
  // the popup is still up. Dismissing the menu leaves chosen empty.
  connect(picker_, &QToolButton::clicked, this, [this] {
    QMenu menu(this);
    std::optional<QString> chosen;
    fillWorkspaceMenu(&menu, [&chosen](const QString& value) { chosen = value; });
    menu.exec(picker_->mapToGlobal(QPoint(0, picker_->height())));
    if (chosen) session_.handleWorkspaceMenuValue(this, *chosen);
  });
  layout->addWidget(picker_);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  layout->addWidget(divider);

  auto* listHeader = new QHBoxLayout();
  listHeader->addWidget(boldLabel(QStringLiteral("画布列表"), this));
  listHeader->addStretch();
  create_ = createCanvasButton(this);
  create_->setObjectName(QStringLiteral("canvasCreate"));
  connect(create_, &QPushButton::clicked, this, [this] {
    // The workspace is looked up at the click, not when the button is built, so the canvas goes to
    // the one then current.
    if (const auto workspace = currentCanvasWorkspace(state_)) session_.promptCreateCanvas(this, workspace->id);
  });
  listHeader->addWidget(create_);
  layout->addLayout(listHeader);

  auto* bodyHost = new QWidget(this);
  body_ = new QStackedLayout(bodyHost);
  noWorkspace_ = centredText(QStringLiteral("先创建或选择画布空间"), bodyHost);
  body_->addWidget(noWorkspace_);
  emptyWorkspace_ = new QWidget(bodyHost);
  auto* emptyLayout = new QVBoxLayout(emptyWorkspace_);
  emptyLayout->addStretch();
  auto* drawing = centredText(QString::fromUtf16(u"\u270E"), emptyWorkspace_);
  emptyLayout->addWidget(drawing);
  auto* emptyText = boldLabel(QStringLiteral("当前空间还没有画布"), emptyWorkspace_);
  emptyText->setAlignment(Qt::AlignCenter);
  emptyLayout->addWidget(emptyText);
  auto* emptyCreate = createCanvasButton(emptyWorkspace_);
  emptyCreate->setObjectName(QStringLiteral("canvasCreateInEmpty"));
  // Reuses the other button's handler. A click on a disabled button would do nothing, but this
  // page is shown only with a current workspace, and then syncWithState has enabled create_.
  connect(emptyCreate, &QPushButton::clicked, create_, &QPushButton::click);
  emptyLayout->addWidget(emptyCreate, 0, Qt::AlignCenter);
  emptyLayout->addStretch();
  body_->addWidget(emptyWorkspace_);
  list_ = new CanvasListWidget(bodyHost);
  list_->setObjectName(QStringLiteral("canvasList"));
  list_->setDragDropMode(QAbstractItemView::InternalMove);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSpacing(3);
  // Rows draw their own highlight (accent border, tinted background).
  list_->setStyleSheet(QStringLiteral("QListWidget { border: none; background: transparent; }"
                                      "QListWidget::item:selected, QListWidget::item:hover { background: transparent; }"));
  // Reports the move without reordering the rows here; the new order appears when the changed
  // state is synced.
  list_->reordered = [this](int oldIndex, int newIndex) {
    if (const auto workspace = currentCanvasWorkspace(state_)) {
      session_.reorderCanvases(this, workspace->id, oldIndex, newIndex);
    }
  };
  // The id was stored on the item by rebuildRows, so the click does not depend on the row's
  // position.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    session_.selectCanvas(item->data(Qt::UserRole).toString());
  });
  body_->addWidget(list_);
  layout->addWidget(bodyHost, 1);
}

// Lists the workspaces, then a separator, then four commands; two workspaces give 2 + 1 + 4 = 7
// entries. The values are the strings handleWorkspaceMenuValue understands, so a change to one
// needs the same change there.
std::vector<CanvasPane::MenuEntry> CanvasPane::workspaceMenuEntries() const {
  std::vector<MenuEntry> entries;
  const std::optional<CanvasWorkspace> current = currentCanvasWorkspace(state_);
  for (const CanvasWorkspace& workspace : *state_.canvasWorkspaces) {
    entries.push_back({workspace.name, QStringLiteral("workspace:") + workspace.id, true,
                       current && current->id == workspace.id,
                       QString::number(workspace.canvases.size()) + QStringLiteral(" 个画布")});
  }
  // An entry with an empty value stands for the separator. It is left out when no workspace comes
  // before it.
  if (!state_.canvasWorkspaces->empty()) entries.push_back({QString(), QString(), false});
  // Commands on the current workspace stay in the menu but are disabled without one; creating is
  // possible in either case.
  const bool has = current.has_value();
  entries.push_back({QStringLiteral("新建空间"), QStringLiteral("canvas-workspace:create"), true});
  entries.push_back({QStringLiteral("编辑当前空间"), QStringLiteral("canvas-workspace:rename"), has});
  entries.push_back({QStringLiteral("打开所在目录"), QStringLiteral("canvas-workspace:open-directory"), has});
  entries.push_back({QStringLiteral("删除当前空间"), QStringLiteral("canvas-workspace:delete"), has});
  return entries;
}

// Turns the entries into menu actions and reports the value of the one triggered through choose.
// Each action keeps its own copy of choose, but whatever choose refers to must live as long as the
// menu does.
void CanvasPane::fillWorkspaceMenu(QMenu* menu, const std::function<void(const QString& value)>& choose) const {
  for (const MenuEntry& entry : workspaceMenuEntries()) {
    if (entry.value.isEmpty()) {
      menu->addSeparator();
      continue;
    }
    const QString value = entry.value;
    if (!value.startsWith(QStringLiteral("workspace:"))) {
      QAction* action = menu->addAction(entry.text);
      action->setEnabled(entry.enabled);
      connect(action, &QAction::triggered, menu, [choose, value] { choose(value); });
      continue;
    }
    // A workspace: its name, and below it the number of its canvases.
    auto* action = new QWidgetAction(menu);
    action->setData(value);
    auto* row = new CanvasWorkspaceMenuRow(action, entry.text, entry.detail, entry.checked, menu);
    // The action takes ownership of the row widget.
    action->setDefaultWidget(row);
    // The row triggers its action itself, so the menu does not see a click on an item and would
    // stay open; it is closed by hand. The value is passed on first, so it is already recorded
    // when exec returns.
    connect(action, &QAction::triggered, menu, [choose, value, menu] {
      choose(value);
      menu->close();
    });
    menu->addAction(action);
  }
}

void CanvasPane::syncWithState(const WorkspaceState& state) {
  // Kept because the menu, the create button and the drop handler need the state later, outside
  // this call.
  state_ = state;
  count_->setText(QString::number(state.canvasWorkspaces->size()) + QStringLiteral(" 个空间"));
  const std::optional<CanvasWorkspace> workspace = currentCanvasWorkspace(state);
  const QString pickerText = workspace ? workspace->name : QStringLiteral("选择画布空间");
  // The name is cut to 220 pixels before the arrow is added, so a long name cannot push the arrow
  // out of the text.
  picker_->setText(picker_->fontMetrics().elidedText(pickerText, Qt::ElideRight, 220) + QStringLiteral("  \u25BE"));
  create_->setEnabled(workspace.has_value());
  if (!workspace) {
    body_->setCurrentWidget(noWorkspace_);
    return;
  }
  // The list is not cleared when another page covers it. Its rows and key stay together, so coming
  // back to the same content needs no rebuild.
  if (workspace->canvases.empty()) {
    body_->setCurrentWidget(emptyWorkspace_);
    return;
  }
  body_->setCurrentWidget(list_);
  rebuildRows(state);
}

// Needs a current workspace, which it uses unchecked; syncWithState returns earlier when there is
// none.
void CanvasPane::rebuildRows(const WorkspaceState& state) {
  const std::optional<CanvasWorkspace> workspace = currentCanvasWorkspace(state);
  const std::optional<CanvasFile> current = currentCanvas(state);
  // Rows are rebuilt only when what they show changed (not at every save's
  // redraw), so a drag or the scroll position survives.
  QString key = workspace->id + QLatin1Char('\n') + (current ? current->id : QString());
  for (const CanvasFile& canvas : workspace->canvases) {
    key += QLatin1Char('\n') + canvas.id + QLatin1Char('\t') + canvas.name + QLatin1Char('\t') +
           QString::number(canvas.elementCount) + QLatin1Char('\t') + canvas.updatedAt;
  }
  // The key covers the workspace, the current canvas and the order, name, count and time of each
  // row, so a change in one of them rebuilds the list. The row count is compared as well, in case
  // the widget's rows no longer agree with the remembered key.
  if (key == shownKey_ && list_->count() == static_cast<int>(workspace->canvases.size())) return;
  shownKey_ = key;
  list_->clear();
  for (const CanvasFile& canvas : workspace->canvases) {
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, canvas.id);
    const bool selected = current && current->id == canvas.id;
    // Created without a parent, because setItemWidget below hands the row over to the list, which
    // deletes it when the rows are cleared.
    auto* row = new QFrame();
    row->setObjectName(QStringLiteral("canvasRow"));
    row->setProperty("canvasId", canvas.id);
    row->setProperty("current", selected);
    row->setStyleSheet(selected ? QStringLiteral("#canvasRow { border: 1px solid #2F6FED; border-radius: 8px; "
                                                 "background: rgba(47, 111, 237, 0.08); }")
                                : QStringLiteral("#canvasRow { border: 1px solid transparent; border-radius: 8px; }"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(6, 4, 4, 4);
    auto* handle = new QLabel(QString::fromUtf16(u"\u2807"), row);
    handle->setToolTip(QStringLiteral("拖动排序"));
    rowLayout->addWidget(handle);
    auto* texts = new QVBoxLayout();
    auto* name = boldLabel(QString(), row);
    name->setObjectName(QStringLiteral("canvasRowName"));
    name->setText(name->fontMetrics().elidedText(canvas.name, Qt::ElideRight, 170));
    name->setToolTip(canvas.name);
    auto* subtitle = new QLabel(rowSubtitle(canvas), row);
    subtitle->setObjectName(QStringLiteral("canvasRowSubtitle"));
    texts->addWidget(name);
    texts->addWidget(subtitle);
    rowLayout->addLayout(texts, 1);
    auto* more = new QToolButton(row);
    more->setObjectName(QStringLiteral("canvasRowMore"));
    more->setText(QString::fromUtf16(u"\u22EF"));
    more->setToolTip(QStringLiteral("Canvas actions"));
    more->setAutoRaise(true);
    // Copied because the canvas belongs to a local of this call, while the handler runs at a later
    // click.
    const QString id = canvas.id;
    connect(more, &QToolButton::clicked, this, [this, more, id] {
      QMenu menu(more);
      QAction* rename = menu.addAction(QStringLiteral("重命名"));
      QAction* duplicate = menu.addAction(QStringLiteral("复制"));
      QAction* remove = menu.addAction(QStringLiteral("删除"));
      // Dismissing the menu returns null, which equals none of the three actions, so nothing
      // happens.
      QAction* chosen = menu.exec(more->mapToGlobal(QPoint(0, more->height())));
      if (chosen == rename) session_.promptRenameCanvas(this, id);
      if (chosen == duplicate) session_.duplicateCanvas(this, id);
      if (chosen == remove) session_.promptDeleteCanvas(this, id);
    });
    rowLayout->addWidget(more);
    // An item does not take its size from the widget set on it, so the row's size is passed on
    // explicitly; without it the row could be cut off.
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
    // Makes the list's current row agree with the state. This does not emit itemClicked, so
    // selectCanvas is not called again from here.
    if (selected) list_->setCurrentItem(item);
  }
}
