#include "shell/frame/quick_create_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/api/flow_layout.h"
#include "shell/api/shell_elements.h"

QuickCreateContext resolveQuickCreateContext(const WorkspaceState& state) {
  QuickCreateContext context;
  for (const TaskWorkspace& workspace : *state.workspaces) {
    if (workspace.id == state.activeWorkspaceId) context.workspace = workspace;
  }
  if (!context.workspace && !state.workspaces->empty()) context.workspace = state.workspaces->front();
  for (const CanvasWorkspace& workspace : *state.canvasWorkspaces) {
    if (workspace.id == state.activeCanvasWorkspaceId) context.canvasWorkspace = workspace;
  }
  if (!context.canvasWorkspace && !state.canvasWorkspaces->empty()) {
    context.canvasWorkspace = state.canvasWorkspaces->front();
  }
  const QString folder = state.activeFolderId.trimmed();
  context.noteFolderId = folder.isEmpty() ? kNotesRootId : state.activeFolderId;
  if (context.noteFolderId != kNotesRootId) context.folderParentId = context.noteFolderId;
  for (const NavSpace& space : *state.navSpaces) {
    if (space.id == state.activeNavSpaceId) context.navSpace = space;
  }
  if (!context.navSpace && !state.navSpaces->empty()) context.navSpace = state.navSpaces->front();
  return context;
}

std::vector<QuickCreateTile> quickCreateTiles(const QuickCreateContext& c,
                                              const std::function<QString(const QString&)>& folderPathLabel) {
  const QString workspaceName = c.workspace ? c.workspace->name : QString();
  const bool noBoards = !c.workspace || c.workspace->boards.empty();
  auto label = [&](const QString& id) { return folderPathLabel ? folderPathLabel(id) : id; };
  return {
      {QuickCreateKind::task, QString::fromUtf16(u"\u2611"), QStringLiteral("新建任务"),
       noBoards ? QStringLiteral("当前空间还没有看板") : workspaceName},
      {QuickCreateKind::board, QString::fromUtf16(u"\u25A5"), QStringLiteral("新建看板"), workspaceName},
      {QuickCreateKind::note, QString::fromUtf16(u"\u270E"), QStringLiteral("新建笔记"),
       c.noteFolderId == kNotesRootId ? QStringLiteral("全部笔记") : label(c.noteFolderId)},
      {QuickCreateKind::folder, QString::fromUtf16(u"\u25A4"), QStringLiteral("新建目录"),
       c.folderParentId ? label(*c.folderParentId) : QStringLiteral("根目录下")},
      {QuickCreateKind::event, QString::fromUtf16(u"\u25A6"), QStringLiteral("新建日程"), QStringLiteral("默认从今天开始")},
      {QuickCreateKind::canvas, QString::fromUtf16(u"\u270F"), QStringLiteral("新建画布"),
       c.canvasWorkspace ? c.canvasWorkspace->name : QStringLiteral("新建画布空间")},
      {QuickCreateKind::navItem, QString::fromUtf16(u"\u2197"), QStringLiteral("新建导航链接"),
       c.navSpace ? c.navSpace->name : QString()},
  };
}

QuickCreateSheet::QuickCreateSheet(const std::vector<QuickCreateTile>& tiles, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("QuickCreateSheet"));
  setWindowTitle(QStringLiteral("快速创建"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 12, 24, 24);
  layout->setSpacing(8);
  auto* handle = new QFrame(this);
  handle->setFixedSize(40, 4);
  handle->setStyleSheet(QStringLiteral("background:#C9D1DB;border-radius:2px;"));
  layout->addWidget(handle, 0, Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("快速创建"), this);
  title->setObjectName(QStringLiteral("sheetTitle"));
  title->setProperty("cardTitle", true);
  layout->addWidget(title);
  layout->addWidget(mutedLabel(QStringLiteral("从这里直接进入最常用的创建流程。"), this));
  auto* grid = new QWidget(this);
  auto* flow = new FlowLayout(grid, 12);
  for (const QuickCreateTile& tile : tiles) {
    auto* button = new QPushButton(grid);
    button->setObjectName(QStringLiteral("quickCreateTile"));
    button->setAccessibleName(tile.title);
    button->setFixedSize(168, 112);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{text-align:left;border:1px solid #DDE3EA;border-radius:12px;"
                                         "background:#FFFFFF;padding:10px;}QPushButton:hover{background:#F5F8FC;}"));
    auto* inner = new QVBoxLayout(button);
    inner->setContentsMargins(12, 10, 12, 10);
    inner->setSpacing(4);
    auto* icon = new QLabel(tile.icon, button);
    icon->setFixedSize(28, 28);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color:#2D68C4;background:rgba(45,104,196,31);border-radius:8px;"));
    auto* tileTitle = new QLabel(tile.title, button);
    tileTitle->setObjectName(QStringLiteral("tileTitle"));
    tileTitle->setStyleSheet(QStringLiteral("font-weight:600;"));
    auto* subtitle = new QLabel(button);
    subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    subtitle->setStyleSheet(QStringLiteral("color:#6F7882;"));
    subtitle->setWordWrap(true);
    // At most two lines, cut with an ellipsis.
    const QString elided = subtitle->fontMetrics().elidedText(tile.subtitle, Qt::ElideRight, 2 * 140);
    subtitle->setText(elided);
    subtitle->setToolTip(tile.subtitle);
    subtitle->setProperty("fullText", tile.subtitle);
    for (QLabel* label : {icon, tileTitle, subtitle}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(icon);
    inner->addWidget(tileTitle);
    inner->addWidget(subtitle);
    inner->addStretch(1);
    const QuickCreateKind kind = tile.kind;
    connect(button, &QPushButton::clicked, this, [this, kind] {
      chosen_ = kind;
      accept();
    });
    flow->addWidget(button);
  }
  layout->addWidget(grid);
  resize(4 * 168 + 3 * 12 + 48, 340);
}
