/*
 * Turns the modules' quick-create descriptors into plain tiles and offers them in a modal dialog.
 * The dialog answers with an index into the vector it was built from, so the caller has to keep
 * that order to find the tile's action. Dismissing it leaves the answer empty.
 */
#include "shell/frame/quick_create_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/api/flow_layout.h"
#include "shell/api/shell_elements.h"

// No descriptor is skipped, so tile i belongs to the registry's descriptor i. A descriptor without
// a subtitle function gets an empty subtitle.
std::vector<QuickCreateTile> quickCreateTiles(const ModuleRegistry& registry, const WorkspaceState& state) {
  std::vector<QuickCreateTile> tiles;
  for (const QuickCreateTileDescriptor& descriptor : registry.quickCreateTiles()) {
    tiles.push_back({descriptor.icon, descriptor.title, descriptor.subtitle ? descriptor.subtitle(state) : QString()});
  }
  return tiles;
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
    // The text is cut as one line of 280 px and then wrapped. The tile's 168 px less two margins
    // of 12 leave 144 per line, just over the 140 counted for each.
    subtitle->setText(elided);
    subtitle->setToolTip(tile.subtitle);
    subtitle->setProperty("fullText", tile.subtitle);
    // The labels cover the button; letting the mouse through makes the whole tile press and hover
    // as one.
    for (QLabel* label : {icon, tileTitle, subtitle}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(icon);
    inner->addWidget(tileTitle);
    inner->addWidget(subtitle);
    inner->addStretch(1);
    // `tile` refers into the vector's contiguous storage, so its distance from the start is its
    // index: 2 for the third tile. A loop by value would break this. The click handler captures
    // the number, as the vector may be gone by then.
    const int index = static_cast<int>(&tile - tiles.data());
    connect(button, &QPushButton::clicked, this, [this, index] {
      // Set before accept, so whoever reacts to the dialog's end can already read the choice.
      chosen_ = index;
      accept();
    });
    flow->addWidget(button);
  }
  layout->addWidget(grid);
  // Four tiles per row; tall enough for every row of tiles (the layout
  // answers the height for that width), so none is cut off.
  const int width = 4 * 168 + 3 * 12 + 48;
  // The width is 672 for tiles, 36 for gaps and 48 for the side margins, 756 in all; 340 is the
  // least height, kept when few tiles need less.
  resize(width, std::max(340, layout->totalHeightForWidth(width)));
}
