/*
 * Shows a text file as editable source or as a rendered preview, both pages of one stacked widget.
 * setInput stores the entry, brings the field up to date, then the tags, then the body, in that
 * order because the preview is built from the field's text and not from the input. Typing goes the
 * other way, from the field's change signal to the changed callback, and syncing_ keeps the two
 * directions apart. Previews are cached by text and kind, and Markdown and HTML go through a
 * browser that limits which files they can load.
 */
#include "features/notes/presentation/external_text_file_editor.h"

#include <QTextCursor>
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "features/notes/domain/note_csv.h"
#include "features/notes/domain/note_text_form.h"
#include "features/notes/presentation/notes_content_widgets.h"

// --- NotePreviewBrowser ---

NotePreviewBrowser::NotePreviewBrowser(const QString& baseDirectory, const QString& allowedRoot, QWidget* parent)
    : QTextBrowser(parent), baseDirectory_(baseDirectory), allowedRoot_(allowedRoot) {
  // With both link settings off, a click neither navigates within the view nor hands the address
  // to the desktop.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setReadOnly(true);
  // Must follow setReadOnly, which resets the interaction flags, for a text browser to a set that
  // includes links. Only selecting text is left.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

// Resolves the name to a path, then checks the path in its canonical form, with links and ".."
// already followed. With root /n and base /n/a, "../b.png" becomes /n/b.png and is loaded, while
// "../../b.png" becomes /b.png and is refused. Every refusal returns an invalid QVariant.
QVariant NotePreviewBrowser::loadResource(int type, const QUrl& name) {
  if (allowedRoot_.isEmpty()) return {};
  QString path;
  if (name.isLocalFile()) {
    path = name.toLocalFile();
  } else if (name.scheme().isEmpty() && !name.path().isEmpty()) {
    // A name that is already absolute ignores the base directory and still has to pass the root
    // check below.
    path = QDir(baseDirectory_).absoluteFilePath(name.path());
  } else {
    return {};  // http, https, ftp, data, qrc...: never loaded
  }
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  const QString root = QFileInfo(allowedRoot_).canonicalFilePath();
  // The canonical path is empty when the file or the root does not exist.
  if (canonical.isEmpty() || root.isEmpty() || !info.isFile()) return {};
  // The added slash makes the match end at a folder boundary: without it, root /notes would also
  // admit /notes2/x.png.
  if (!canonical.startsWith(root + QLatin1Char('/'))) return {};
  QFile file(canonical);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Caps the memory one resource can take at 32 MiB; a longer file is cut there, not refused.
  const QByteArray bytes = file.read(32 * 1024 * 1024);
  // Style sheets and documents are handed on as text; anything else, such as an image, goes on as
  // raw bytes for the document to decode.
  if (type == QTextDocument::StyleSheetResource || type == QTextDocument::HtmlResource ||
      type == QTextDocument::MarkdownResource) {
    return QString::fromUtf8(bytes);
  }
  return bytes;
}

// --- previews ---

namespace {

QFont monospaceFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

QPlainTextEdit* readOnlyMonospace(const QString& text, QWidget* parent) {
  auto* view = new QPlainTextEdit(parent);
  view->setReadOnly(true);
  view->setFont(monospaceFont());
  view->setPlainText(text);
  // Set after setReadOnly, which would otherwise leave selection by mouse only.
  view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return view;
}

// The CSV table: header cells as bold column labels, every further row cut
// or padded to the header's width. Cells can be selected and copied (as
// tab-separated lines) with the keyboard or the context menu.
class CsvPreviewTable : public QTableWidget {
 public:
  // Needs at least one row, since the first is taken as the header; buildPreview handles the empty
  // case before it gets here. A header alone gives a table with no rows.
  CsvPreviewTable(const QList<QStringList>& rows, QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("notesCsvTable"));
    const QStringList& header = rows.first();
    setColumnCount(static_cast<int>(header.size()));
    setRowCount(static_cast<int>(rows.size() - 1));
    setHorizontalHeaderLabels(header);
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    horizontalHeader()->setFont(bold);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int r = 1; r < rows.size(); ++r) {
      const QStringList& values = rows.at(r);
      for (int c = 0; c < header.size(); ++c) {
        // File row r lands in table row r - 1, as the header is not a table row. Under a
        // three-column header, a row of two values gets an empty third cell, and a row of four
        // loses its last.
        setItem(r - 1, c, new QTableWidgetItem(c < values.size() ? values.at(c) : QString()));
      }
    }
    verticalHeader()->setVisible(false);
    // Done after the cells are filled, because the widths are measured from their contents.
    resizeColumnsToContents();
    horizontalHeader()->setStretchLastSection(true);
    auto* copy = new QAction(QStringLiteral("复制"), this);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut fires only while the table itself has the focus, so it does not compete with
    // copying in the source field.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] { copySelection(); });
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
  }

  void copySelection() {
    const auto ranges = selectedRanges();
    if (ranges.isEmpty()) return;
    // Contiguous selection allows a single rectangle, so the first range is the whole selection.
    const QTableWidgetSelectionRange range = ranges.first();
    QStringList lines;
    for (int r = range.topRow(); r <= range.bottomRow(); ++r) {
      QStringList cells;
      for (int c = range.leftColumn(); c <= range.rightColumn(); ++c) {
        const QTableWidgetItem* cell = item(r, c);
        cells << (cell ? cell->text() : QString());
      }
      lines << cells.join(QLatin1Char('\t'));
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
  }
};

}  // namespace

// --- ExternalTextFileEditor ---

ExternalTextFileEditor::ExternalTextFileEditor(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
  using namespace notes_content_widgets;
  setObjectName(QStringLiteral("notesExternalTextEditor"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 12);
  layout->setSpacing(8);

  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("notes-external-toolbar-region"));
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(8);

  auto* titleRow = new QHBoxLayout;
  title_ = pageTitle(QString(), header);
  title_->setObjectName(QStringLiteral("notesExternalTitle"));
  titleRow->addWidget(title_, 1);
  switchBox_ = new QWidget(header);
  switchBox_->setObjectName(QStringLiteral("notes-external-toolbar-preview"));
  auto* switchLayout = new QHBoxLayout(switchBox_);
  switchLayout->setContentsMargins(0, 0, 0, 0);
  switchLayout->setSpacing(0);
  sourceButton_ = new QToolButton(switchBox_);
  sourceButton_->setObjectName(QStringLiteral("notesExternalSourceSegment"));
  sourceButton_->setText(QStringLiteral("源码"));
  sourceButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  previewButton_ = new QToolButton(switchBox_);
  previewButton_->setObjectName(QStringLiteral("notesExternalPreviewSegment"));
  previewButton_->setText(QStringLiteral("预览"));
  previewButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  switchGroup_ = new QButtonGroup(switchBox_);
  switchGroup_->setExclusive(true);
  for (QToolButton* segment : {sourceButton_, previewButton_}) {
    segment->setCheckable(true);
    segment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    switchGroup_->addButton(segment);
    switchLayout->addWidget(segment);
  }
  sourceButton_->setChecked(true);
  // Connected to clicked, which setChecked does not emit, so refreshBody can set the segments
  // without coming back here.
  connect(sourceButton_, &QToolButton::clicked, this, [this] { setShowPreview(false); });
  connect(previewButton_, &QToolButton::clicked, this, [this] { setShowPreview(true); });
  titleRow->addWidget(switchBox_);
  headerLayout->addLayout(titleRow);

  // Stays empty until the first setInput, when rebuildTags puts the row in.
  tagsHolder_ = new QVBoxLayout;
  tagsHolder_->setContentsMargins(0, 0, 0, 0);
  headerLayout->addLayout(tagsHolder_);

  auto* actions = new QWidget(header);
  actions->setObjectName(QStringLiteral("notes-external-toolbar-actions"));
  auto* actionsLayout = new QHBoxLayout(actions);
  actionsLayout->setContentsMargins(0, 0, 0, 0);
  auto* open = new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("打开文件"), actions);
  open->setObjectName(QStringLiteral("notesOpenFile"));
  auto* reveal = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("在文件夹中显示"), actions);
  reveal->setObjectName(QStringLiteral("notesRevealFile"));
  connect(open, &QPushButton::clicked, this, [this] {
    if (callbacks_.open) callbacks_.open();
  });
  connect(reveal, &QPushButton::clicked, this, [this] {
    if (callbacks_.reveal) callbacks_.reveal();
  });
  actionsLayout->addWidget(open);
  actionsLayout->addWidget(reveal);
  actionsLayout->addStretch(1);
  headerLayout->addWidget(actions);
  layout->addWidget(header);
  layout->addWidget(divider(this));

  body_ = new QStackedWidget(this);
  field_ = new QPlainTextEdit(body_);
  field_->setObjectName(QStringLiteral("notesExternalContentField"));
  field_->setFont(monospaceFont());
  body_->addWidget(field_);
  layout->addWidget(body_, 1);
  connect(field_, &QPlainTextEdit::textChanged, this, [this] {
    // Only the user's own edits are reported: not the text setInput loads, not a read-only entry,
    // and nothing before the first input.
    if (syncing_ || input_.readOnly || !hasInput_) return;
    if (callbacks_.changed) callbacks_.changed(fieldText());
  });
}

// The field's text as the file holds it. The document's plain text turns
// no-break spaces into spaces, which a save would then write over the
// user's own characters; the raw text keeps them, with its paragraph
// separators made line feeds again.
QString ExternalTextFileEditor::fieldText() const {
  // The change callback, the comparison in setInput and the preview all read the field through
  // this method, so they agree on its characters.
  QString text = field_->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

void ExternalTextFileEditor::setInput(const ExternalTextFileInput& input) {
  // Compared before input_ is overwritten below, as the old id is gone after that.
  const bool otherEntry = !hasInput_ || input.entry.id != input_.entry.id;
  input_ = input;
  hasInput_ = true;
  previewKind_ = noteTextPreviewKind(input_.entry.extension);
  title_->setText(input_.entry.fileName);
  switchBox_->setVisible(canPreview());
  field_->setReadOnly(input_.readOnly);
  // Every change of the field is saved at once, so an entry whose text was
  // not set by a save (its body is the file's) holds what the file holds:
  // a different text is the file changed by another program, shown even
  // while the field has the keyboard (the caret stays where it was). The
  // field shows every line ending as LF: a file of CR LF lines is the same
  // text.
  const bool fileText = !input_.entry.content.isHeld();
  const QString shown = normalizedNoteText(input_.text);
  // Another entry always replaces the text. For the same entry, equal text is left alone, which
  // keeps the caret and undo history; a differing text is held back only when the entry's content
  // is held and the field has the focus.
  if (otherEntry || ((fileText || !field_->hasFocus()) && fieldText() != shown)) {
    const int caret = field_->textCursor().position();
    // setPlainText emits textChanged, and without the flag the loaded text would be reported as an
    // edit.
    syncing_ = true;
    field_->setPlainText(shown);
    syncing_ = false;
    if (!otherEntry) {
      QTextCursor cursor = field_->textCursor();
      // characterCount includes the final paragraph separator, so the last valid position is one
      // less. A caret at 40 in a text that shrank to 25 characters goes to min(40, 26 - 1) = 25,
      // the end.
      cursor.setPosition(std::min(caret, static_cast<int>(field_->document()->characterCount()) - 1));
      field_->setTextCursor(cursor);
    }
  }
  rebuildTags();
  refreshBody();
}

void ExternalTextFileEditor::setShowPreview(bool show) {
  // The choice outlasts a change of entry: a file without a preview shows its source, and the next
  // one that has a preview opens in it again.
  showPreview_ = show;
  refreshBody();
}

QWidget* ExternalTextFileEditor::previewWidget() const {
  // preview_ may still hold a cached widget while the source is shown, so the current page
  // decides.
  return body_->currentWidget() == field_ ? nullptr : preview_;
}

QStringList ExternalTextFileEditor::tags() const { return notes_content_widgets::tagTexts(tagsRow_); }

void ExternalTextFileEditor::rebuildTags() {
  QStringList tags{QStringLiteral("外部文本文件")};
  if (input_.readOnly) tags << QStringLiteral("只读预览");
  tags << input_.entry.extension << QStringLiteral("目录 ") + input_.folderLabel
       << QStringLiteral("更新于 ") + input_.entry.updatedAt << QString::number(input_.wordCount) + QStringLiteral(" 字")
       << QString::number(input_.lineCount) + QStringLiteral(" 行");
  // Redraws with the same tags keep the existing row; tagTexts_ holds what that row was built
  // from.
  if (tagsRow_ && tags == tagTexts_) return;
  if (tagsRow_) {
    tagsHolder_->removeWidget(tagsRow_);
    // Deletion waits for the event loop, but tagsRow_ is replaced at once below, so tags() does
    // not read the old row.
    tagsRow_->deleteLater();
  }
  tagsRow_ = notes_content_widgets::tagRow(tags, QStringLiteral("notesExternalTags"), this);
  tagsHolder_->addWidget(tagsRow_);
  tagTexts_ = tags;
}

void ExternalTextFileEditor::refreshBody() {
  // Checking one segment unchecks the other through the exclusive group; the blockers keep both
  // from emitting signals until this method returns.
  QSignalBlocker blockSource(sourceButton_);
  QSignalBlocker blockPreview(previewButton_);
  (showPreview_ ? previewButton_ : sourceButton_)->setChecked(true);
  if (!showPreview_ || !canPreview()) {
    body_->setCurrentWidget(field_);
    return;
  }
  const QString text = fieldText();
  // Going to the source and back without an edit reuses the widget; a changed text or kind builds
  // a new one.
  if (!preview_ || previewText_ != text || previewBuiltFor_ != previewKind_) {
    if (preview_) {
      // Taking the page out of the stack does not delete it, hence the separate deleteLater.
      body_->removeWidget(preview_);
      preview_->deleteLater();
    }
    preview_ = buildPreview(text);
    preview_->setObjectName(QStringLiteral("notesExternalPreview"));
    body_->addWidget(preview_);
    previewText_ = text;
    previewBuiltFor_ = previewKind_;
  }
  body_->setCurrentWidget(preview_);
}

// Each case returns a new widget for the stack. Content that cannot be shown, such as a CSV
// without rows or JSON that does not parse, yields a grey message in place of the preview.
QWidget* ExternalTextFileEditor::buildPreview(const QString& text) {
  using notes_content_widgets::centredGreyText;
  switch (previewKind_) {
    case NoteTextPreviewKind::csv: {
      const QList<QStringList> rows = parseCsv(text);
      if (rows.isEmpty()) return centredGreyText(NotePreviewTexts::csvEmpty, body_);
      return new CsvPreviewTable(rows, body_);
    }
    case NoteTextPreviewKind::json: {
      const auto pretty = prettyJsonPreview(text);
      if (!pretty) return centredGreyText(NotePreviewTexts::jsonParseFailed, body_);
      return readOnlyMonospace(*pretty, body_);
    }
    case NoteTextPreviewKind::markdown: {
      // The file's own folder is the base, so relative image names resolve beside the file, while
      // the notes folder sets the outer limit.
      auto* browser = new NotePreviewBrowser(QFileInfo(input_.absolutePath).absolutePath(), input_.notesRoot, body_);
      browser->setMarkdown(text);
      return browser;
    }
    case NoteTextPreviewKind::html: {
      auto* browser = new NotePreviewBrowser(QFileInfo(input_.absolutePath).absolutePath(), input_.notesRoot, body_);
      browser->setHtml(text);
      return browser;
    }
    case NoteTextPreviewKind::monospace:
    // refreshBody does not ask for a preview of this kind; it shares the plain view so that the
    // switch covers it.
    case NoteTextPreviewKind::none:
      break;
  }
  return readOnlyMonospace(text, body_);
}
