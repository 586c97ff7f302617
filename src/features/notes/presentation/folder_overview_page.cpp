/*
 * Builds a folder's page once, in the constructor: a fixed header, then a scroll area that holds
 * either one clickable row per entry or a box with the empty-folder text. A click travels from the
 * row through the closure it was given to one of the page's two open callbacks, chosen by whether
 * the row is a folder. Code can trigger the same path by id, because each row carries its id as a
 * dynamic property. The page keeps its own copy of the content and does not rebuild itself when
 * the folder changes.
 */
#include "features/notes/presentation/folder_overview_page.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "features/notes/presentation/notes_content_widgets.h"

namespace {

// One row: the whole frame is the click target.
class OverviewRow : public QFrame {
 public:
  OverviewRow(const FolderOverviewRow& row, std::function<void()> onClick, QWidget* parent)
      : QFrame(parent), onClick_(std::move(onClick)) {
    // activateRow() finds rows by this object name and by the rowId property, so both must stay in
    // step with it.
    setObjectName(QStringLiteral("notesOverviewRow"));
    setProperty("rowId", row.id);
    setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    auto* icon = new QLabel(this);
    QStyle::StandardPixmap pixmap = QStyle::SP_FileIcon;
    switch (row.icon) {
      case FolderOverviewRow::Icon::folder: pixmap = QStyle::SP_DirIcon; break;
      case FolderOverviewRow::Icon::nativeNote: pixmap = QStyle::SP_FileDialogDetailedView; break;
      case FolderOverviewRow::Icon::textFile: pixmap = QStyle::SP_FileDialogContentsView; break;
      case FolderOverviewRow::Icon::otherFile: pixmap = QStyle::SP_FileIcon; break;
    }
    icon->setPixmap(style()->standardIcon(pixmap).pixmap(22, 22));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(row.title, this);
    title->setObjectName(QStringLiteral("notesOverviewRowTitle"));
    // Plain text keeps a name such as "<b>x</b>" literal; a label would otherwise detect markup
    // and render it.
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* subtitle = new QLabel(row.subtitle, this);
    subtitle->setObjectName(QStringLiteral("notesOverviewRowSubtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setStyleSheet(QStringLiteral("color: gray;"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
  }

  void click() {
    if (onClick_) onClick_();
  }

 protected:
  // Qt sends the release to the widget that got the press, even when the pointer has left it. The
  // rect check therefore lets the user cancel by dragging off the row before letting go.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      click();
      return;
    }
    QFrame::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

FolderOverviewPage::FolderOverviewPage(FolderOverviewContent content, OpenId openFolder, OpenId openNote,
                                       QWidget* parent)
    : QWidget(parent), content_(std::move(content)), openFolder_(std::move(openFolder)), openNote_(std::move(openNote)) {
  using namespace notes_content_widgets;
  setObjectName(QStringLiteral("notesFolderOverview"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 12);
  layout->setSpacing(8);

  auto* topLine = new QLabel(this);
  topLine->setObjectName(QStringLiteral("notesOverviewTopLine"));
  topLine->setTextFormat(Qt::PlainText);
  topLine->setStyleSheet(QStringLiteral("color: gray; font-weight: bold; font-size: 11px;"));
  // The text is cut to 800 pixels, measured with the page's font, so that a long line does not
  // force the page wide. The tooltip keeps the full text.
  topLine->setText(fontMetrics().elidedText(content_.topLine, Qt::ElideRight, 800));
  topLine->setToolTip(content_.topLine);
  layout->addWidget(topLine);

  auto* title = pageTitle(content_.title, this);
  title->setObjectName(QStringLiteral("notesOverviewTitle"));
  layout->addWidget(title);
  layout->addWidget(tagRow(content_.tags, QStringLiteral("notesOverviewTags"), this));

  auto* location = new QLabel(content_.location, this);
  location->setObjectName(QStringLiteral("notesOverviewLocation"));
  location->setTextFormat(Qt::PlainText);
  location->setTextInteractionFlags(Qt::TextSelectableByMouse);
  location->setStyleSheet(QStringLiteral("color: gray; font-size: 11px;"));
  layout->addWidget(location);
  layout->addWidget(divider(this));

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget(scroll);
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(6);
  if (content_.rows.empty()) {
    auto* box = new QFrame(list);
    box->setFrameShape(QFrame::StyledPanel);
    auto* boxLayout = new QVBoxLayout(box);
    auto* empty = new QLabel(NotesContentTexts::emptyFolder, box);
    empty->setObjectName(QStringLiteral("notesOverviewEmpty"));
    empty->setTextFormat(Qt::PlainText);
    empty->setStyleSheet(QStringLiteral("color: gray;"));
    boxLayout->addWidget(empty);
    listLayout->addWidget(box);
  } else {
    for (const FolderOverviewRow& row : content_.rows) {
      // The id and the kind are copied into the closure, so a click depends on no reference into
      // the row list.
      const QString id = row.id;
      const bool isFolder = row.isFolder;
      listLayout->addWidget(new OverviewRow(
          row,
          [this, id, isFolder] {
            // The callback is picked at click time. An empty one makes the click do nothing.
            const OpenId& open = isFolder ? openFolder_ : openNote_;
            if (open) open(id);
          },
          list));
    }
  }
  // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
  listLayout->addStretch(1);
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);
}

// Returns true once a row with this id was found and clicked, even if its open callback is empty.
// An unknown id or an empty folder gives false.
bool FolderOverviewPage::activateRow(const QString& id) {
  for (QFrame* frame : findChildren<QFrame*>(QStringLiteral("notesOverviewRow"))) {
    if (frame->property("rowId").toString() == id) {
      // OverviewRow has no Q_OBJECT, so the search runs over QFrame. The cast holds because only
      // OverviewRow gets this object name here; giving it to another frame on the page would break
      // it.
      static_cast<OverviewRow*>(frame)->click();
      return true;
    }
  }
  return false;
}
