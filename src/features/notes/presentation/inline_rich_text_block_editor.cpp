/*
 * Edits one rich text block: a delta is loaded into a QTextDocument, changed there by keys, mouse,
 * toolbar and clipboard, and handed back as a delta through onChanged. The text box deals with raw
 * events and passes the rest to hooks that the editor sets in its constructor. Every document
 * change arrives in two steps: onContentsChange notes what changed and updates the line cache,
 * then onContentsChanged reports once the edit is complete. Until the first real change the loaded
 * delta stands for the document; after it the line cache does, and the JSON form is built only
 * when asked for. Loading mutes both steps, so code that replaces the content and wants listeners
 * told must report it itself.
 */
#include "features/notes/presentation/inline_rich_text_block_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QUrl>
#include <QHBoxLayout>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QMenu>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextList>
#include <QTimer>
#include <QVBoxLayout>

#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_codec.h"
#include "features/notes/presentation/notes_editor_clipboard.h"
#include "features/notes/presentation/notes_editor_image_sources.h"
#include "features/notes/presentation/notes_editor_paste.h"
#include "features/notes/presentation/notes_inline_image_interaction.h"
#include "features/notes/presentation/rich_text_document.h"

namespace {

// Only a JSON boolean true counts; a missing key, a null, a number or the string "true" is false.
bool hasTrue(const Json& attributes, const std::string& key) {
  if (!attributes.is_object()) return false;
  const auto it = attributes.find(key);
  return it != attributes.end() && it->is_boolean() && it->get<bool>();
}

bool hasKey(const Json& attributes, const char* key) { return attributes.is_object() && attributes.contains(key); }

// A letter that makes Qt lay its line out right to left when the line's
// direction is chosen automatically (the first strong letter decides; only
// these two classes choose right to left).
bool hasRightToLeftLetter(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (c < 0x0590) continue;  // Latin, Greek, Cyrillic...: never right to left
    // Letters beyond U+FFFF take two UTF-16 units and only the joined code point has a useful
    // direction. The extra step skips the second unit.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    const QChar::Direction direction = QChar::direction(c);
    if (direction == QChar::DirR || direction == QChar::DirAL) return true;
  }
  return false;
}

}  // namespace

// --- the text box ---

NoteTextEdit::NoteTextEdit(QWidget* parent) : QTextEdit(parent) {
  // Keeps Qt from inserting formatted content by itself; formatted paste goes through the
  // onPasteClipboard hook instead.
  setAcceptRichText(false);
  setTabChangesFocus(false);
  // The viewport paints its own white (see paintEvent): a key repaints the
  // text alone, not the frame and the page behind it.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

namespace {

// Web addresses are left out, so a dropped link is not taken for a file. Null data gives an empty
// list.
QStringList localFilesOf(const QMimeData* source) {
  QStringList paths;
  if (!source || !source->hasUrls()) return paths;
  for (const QUrl& url : source->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

}  // namespace

bool NoteTextEdit::canInsertFromMimeData(const QMimeData* source) const {
  // Images and HTML are the paste hook's business even though the text box
  // itself takes plain text only.
  return (source && (source->hasImage() || source->hasHtml())) || !localFilesOf(source).isEmpty() ||
         QTextEdit::canInsertFromMimeData(source);
}

void NoteTextEdit::dropEvent(QDropEvent* event) {
  // The image interaction is asked first, then the file hook, then Qt. A file drop that the hook
  // declines, or one on a read-only box, still reaches Qt's own handling.
  if (images && images->drop(event)) return;
  // Dropped files land at the caret, wherever the pointer is.
  const QStringList files = localFilesOf(event->mimeData());
  if (!files.isEmpty() && !isReadOnly() && onDropLocalFiles && onDropLocalFiles(files)) {
    event->acceptProposedAction();
    return;
  }
  QTextEdit::dropEvent(event);
}

void NoteTextEdit::insertFromMimeData(const QMimeData* source) {
  // Drops reach this method too. Only data that is the clipboard's own object goes to the paste
  // hook; anything else, or a paste the hook declines, is inserted as plain text.
  if (source && source == QGuiApplication::clipboard()->mimeData() && onPasteClipboard && onPasteClipboard()) return;
  if (!source || !source->hasText()) return;
  useTextFormatAfterEmbed();
  textCursor().insertText(source->text());
}

void NoteTextEdit::useTextFormatAfterEmbed() {
  // Typed text takes the format of the character before the caret; next to
  // an embed that would be the embed's properties and attributes.
  const QTextCursor cursor = textCursor();
  // With a selection nothing is changed here. Otherwise the current format is reset to plain text
  // that keeps the attributes of the caret's line, so typing beside an image in a heading still
  // looks like the heading.
  if (cursor.hasSelection() || !cursor.charFormat().hasProperty(RichTextDocument::kEmbedProperty)) return;
  setCurrentCharFormat(RichTextDocument::textFormat(Json(), RichTextDocument::lineAttributes(cursor.block()),
                                                    document()->defaultFont()));
}

void NoteTextEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Text composed by an input method does not come through keyPressEvent's text branch, so the
  // embed format has to be dropped here as well.
  if (!isReadOnly()) useTextFormatAfterEmbed();
  QTextEdit::inputMethodEvent(event);
}

void NoteTextEdit::mousePressEvent(QMouseEvent* event) {
  if (images && images->mousePress(event)) {
    setFocus(Qt::MouseFocusReason);
    event->accept();
    return;
  }
  if (toggleChecklistBoxAt(event)) return;
  QTextEdit::mousePressEvent(event);
}

bool NoteTextEdit::toggleChecklistBoxAt(QMouseEvent* event) {
  // A click on a checklist line's box checks or unchecks that line alone.
  if (isReadOnly() || event->button() != Qt::LeftButton) return false;
  // The event is in viewport coordinates and the layout works in document coordinates. With the
  // text scrolled down by 200, a click at y 50 is looked up at y 250.
  const QPointF at = event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
  const QTextBlock block = document()->documentLayout()->blockWithMarkerAt(at);
  const QString value = block.isValid() ? RichTextDocument::listValue(block) : QString();
  // Bullets and numbers have markers too; for those the press goes on to Qt as a normal click.
  if (value != QLatin1String("checked") && value != QLatin1String("unchecked")) return false;
  RichTextDocument::formatLines(document(), block.position(), block.position(), "list",
                                value == QLatin1String("checked") ? "unchecked" : "checked");
  // Qt's text control toggles a box on the release that follows (it saw
  // the box under the pointer while hovering) and gives the caret's line
  // the box's whole block format; that release is this click's, so it
  // never reaches the control.
  checkboxPress_ = true;
  event->accept();
  return true;
}

void NoteTextEdit::mouseMoveEvent(QMouseEvent* event) {
  if (images && images->mouseMove(event)) {
    event->accept();
    return;
  }
  QTextEdit::mouseMoveEvent(event);
  // Linked text shows the hand.
  if (event->buttons() == Qt::NoButton) {
    // Done only while no button is held, so that the pointer does not flicker between shapes
    // during a drag selection.
    viewport()->setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
  }
}

void NoteTextEdit::mouseReleaseEvent(QMouseEvent* event) {
  // The flag is set by toggleChecklistBoxAt() and swallows exactly one left release. It is tested
  // before the images, since the matching press never reached them or Qt.
  if (checkboxPress_ && event->button() == Qt::LeftButton) {
    checkboxPress_ = false;
    event->accept();
    return;
  }
  if (images && images->mouseRelease(event)) {
    event->accept();
    return;
  }
  QTextEdit::mouseReleaseEvent(event);
}

void NoteTextEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  // A quick second click on a box is a second toggle, not a word selection.
  if (toggleChecklistBoxAt(event)) return;
  if (images && images->mouseDoubleClick(event)) {
    event->accept();
    return;
  }
  QTextEdit::mouseDoubleClickEvent(event);
}

void NoteTextEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (images && images->dragEnter(event)) return;
  QTextEdit::dragEnterEvent(event);
}

void NoteTextEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (images && images->dragMove(event)) return;
  QTextEdit::dragMoveEvent(event);
}

void NoteTextEdit::contextMenuEvent(QContextMenuEvent* event) {
  if (!onContextMenu) {
    QTextEdit::contextMenuEvent(event);
    return;
  }
  onContextMenu(event->pos(), event->globalPos());
  event->accept();
}

void NoteTextEdit::paintEvent(QPaintEvent* event) {
  {
    // The text box's background (its style sheet's white) under the text.
    QPainter painter(viewport());
    // The viewport is marked opaque, so Qt does not clear it first and the whole exposed rectangle
    // must be filled here. The enclosing braces end this painter before QTextEdit opens its own on
    // the same viewport; two painters cannot be active on it at once.
    painter.fillRect(event->rect(), Qt::white);
  }
  QTextEdit::paintEvent(event);
  // Where the images were drawn, for the drop target.
  if (images) images->updateLayoutCache();
  if (afterPaint) afterPaint();
}

void NoteTextEdit::keyPressEvent(QKeyEvent* event) {
  // The hook comes before everything else, so the editor's clipboard shortcuts and its checklist
  // Backspace win over Qt's versions.
  if (onKeyHook && onKeyHook(event)) {
    event->accept();
    return;
  }
  if (!isReadOnly() && onFormatKey) {
    for (const auto& [key, attribute] : {std::pair{QKeySequence::Bold, "bold"}, std::pair{QKeySequence::Italic, "italic"},
                                         std::pair{QKeySequence::Underline, "underline"}}) {
      if (event->matches(key)) {
        onFormatKey(attribute);
        event->accept();
        return;
      }
    }
  }
  // Keys without text, such as the arrows, must not touch the format; only keys that may type
  // something do.
  if (!isReadOnly() && !event->text().isEmpty()) useTextFormatAfterEmbed();
  // Enter with Shift, Ctrl or Alt is left to Qt. The keypad modifier is not excluded, so the
  // keypad's Enter counts as a plain one.
  const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                     !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
  if (!enter || isReadOnly()) {
    QTextEdit::keyPressEvent(event);
    return;
  }
  QTextCursor cursor = textCursor();
  const QTextBlock block = cursor.block();
  // Enter on an empty list line ends the list instead of adding a line.
  if (!cursor.hasSelection() && block.textList() && block.length() == 1) {
    RichTextDocument::formatLines(document(), block.position(), block.position(), "list", Json());
    return;
  }
  // These facts are read before Qt handles the key, because afterwards the caret is in the new
  // line. Enter in the middle of a heading, as in "Ti|tle", is not at the block's end, so both
  // halves stay headings.
  const Json before = RichTextDocument::lineAttributes(block);
  const bool endOfHeading = hasKey(before, "header") && cursor.atBlockEnd();
  const bool fromChecked = RichTextDocument::listValue(block) == QLatin1String("checked");
  QTextEdit::keyPressEvent(event);
  // The new line after a heading is body text; a new checklist line starts
  // unchecked. Both join the Enter's undo step.
  const QTextBlock created = textCursor().block();
  if (created == block) return;
  QTextCursor edit(document());
  edit.joinPreviousEditBlock();
  // The length test limits this to a new line that is really empty.
  if (endOfHeading && created.length() == 1) {
    RichTextDocument::formatLines(document(), created.position(), created.position(), "header", Json());
  }
  if (fromChecked && RichTextDocument::listValue(created) == QLatin1String("checked")) {
    RichTextDocument::formatLines(document(), created.position(), created.position(), "list", "unchecked");
  }
  edit.endEditBlock();
}

// --- the editor ---

const QStringList& InlineRichTextBlockEditor::toolbarButtonNames() {
  // These are the object names that buildToolbar() gives its buttons, in the same order;
  // toolbarButton() looks them up. They are not always the attribute: the "strikethrough" button
  // sets "strike".
  static const QStringList names{"undo",          "redo",        "bold",       "italic",    "underline",
                                 "strikethrough", "ordered_list", "bullet_list", "check_list", "link"};
  return names;
}

InlineRichTextBlockEditor::InlineRichTextBlockEditor(const InlineRichTextBlockEditorConfig& config, QWidget* parent)
    : QWidget(parent), config_(config) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);

  buildToolbar();
  layout->addWidget(toolbar_);

  edit_ = new NoteTextEdit(this);
  edit_->setObjectName(QStringLiteral("note-editor-text"));
  edit_->setPlaceholderText(config_.placeholder);
  edit_->setStyleSheet(QStringLiteral(
      "QTextEdit#note-editor-text { background: #ffffff; color: #334155; border: 1px solid #e5e7eb;"
      " border-radius: 8px; padding: 6px; }"));
  edit_->document()->setDocumentMargin(10);
  layout->addWidget(edit_, 1);

  embeds_ = new NotesEmbedObjectHandler(this);
  // Must come before loadDelta(), so that the layout already knows how to measure and draw embeds
  // when the document is filled.
  edit_->document()->documentLayout()->registerHandler(RichTextDocument::kEmbedObjectType, embeds_);
  NotesEmbedContext context;
  context.assetDirectory = config_.assetDirectory;
  context.blockId = config_.blockId;
  context.blockType = config_.blockType;
  context.readOnly = config_.readOnly;
  images_ = new NotesInlineImageInteraction(*this);
  // Reads images_ through this object each time an image is drawn. The destructor therefore
  // replaces the context before it deletes images_.
  context.imageState = [this](const NotesInlineImageInfo& image) { return images_->drawState(image); };
  embeds_->setContext(context);
  edit_->images = images_;
  edit_->onContextMenu = [this](const QPoint& at, const QPoint& global) { showEditorContextMenu(at, global); };

  edit_->setReadOnly(config_.readOnly);
  if (config_.readOnly) {
    edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                   Qt::LinksAccessibleByMouse);
  }
  toolbar_->setVisible(!config_.readOnly);

  // The usual formatting keys act like their toolbar buttons.
  edit_->onFormatKey = [this](const std::string& attribute) { toggleInline(attribute); };
  // The copy memories are asked whatever hooks are set: a pasted embed is
  // never the plain text of its path.
  edit_->onPasteClipboard = [this] {
    // Both callbacks are looked up when a paste happens, so they may be set after construction. An
    // unset onInsertFiles counts as "not handled", and an unset importer yields no image.
    return notesEditorHandleRichTextClipboardPaste(
        *this, [this](const QStringList& paths) { return onInsertFiles && onInsertFiles(paths); },
        [this](const QByteArray& bytes) {
          return onImportClipboardImage ? onImportClipboardImage(bytes) : std::optional<QString>();
        });
  };
  edit_->onKeyHook = [this](QKeyEvent* event) {
    // The Backspace rule is tried first; the clipboard shortcuts see the key only if that rule did
    // not apply.
    return handleChecklistEmptyLineBackspace(event) || notesEditorHandleEditorClipboardShortcut(event, *this);
  };
  edit_->onDropLocalFiles = [this](const QStringList& paths) {
    if (!onDropFiles) return false;
    // The files go to the selection's anchor, which without a selection is the caret. The drop
    // counts as handled as soon as a handler is set.
    onDropFiles(paths, selectionBase());
    return true;
  };

  // A web image that finished loading gets its real size and is drawn.
  connect(&NotesWebImageCache::instance(), &NotesWebImageCache::imageReady, this, [this] {
    // A new image size can move every line below it, so the whole document is laid out again, not
    // just repainted.
    edit_->document()->markContentsDirty(0, edit_->document()->characterCount());
    edit_->viewport()->update();
  });

  // The lines of a loaded document are read once it is on screen, off the
  // path of its first paint and before the first key needs them.
  edit_->afterPaint = [this] {
    // Every paint ends up here. The flag keeps several paints before the timer fires from queueing
    // several reads, and a ready line cache ends the matter until the next load clears it.
    if (lines_.isReady() || linesScheduled_) return;
    linesScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
      linesScheduled_ = false;
      ensureLines();
    });
  };

  // Connected only after the first load, so that building the editor reports no change. Later
  // loads rely on the loading_ flag for the same effect.
  loadDelta(config_.delta);
  connect(edit_->document(), &QTextDocument::contentsChange, this, &InlineRichTextBlockEditor::onContentsChange);
  connect(edit_->document(), &QTextDocument::contentsChanged, this, &InlineRichTextBlockEditor::onContentsChanged);
}

InlineRichTextBlockEditor::~InlineRichTextBlockEditor() {
  // No change notification while the widgets go away.
  onChanged = nullptr;
  onEdited = nullptr;
  // The hooks in the text box capture this editor. They are cleared while edit_ still exists,
  // because it outlives this body as a child widget.
  if (edit_) edit_->afterPaint = nullptr;
  if (edit_) edit_->images = nullptr;
  if (edit_) edit_->document()->disconnect(this);
  // The child widgets are destroyed after this body, when this object is no
  // longer an editor; a focus-out relayout then must not reach it through
  // the embed context or the image interaction.
  if (embeds_) embeds_->setContext(NotesEmbedContext{});
  delete images_;
  images_ = nullptr;
}

// Needs toolbarRow_ and its layout to exist already. The focus connection is made before the
// caller adds its own, and Qt runs slots in connection order, so the text has the focus back
// before the button's action starts.
QToolButton* InlineRichTextBlockEditor::addToolButton(const QString& name, const QString& text, const QString& tip) {
  auto* button = new QToolButton(toolbarRow_);
  button->setObjectName(name);
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setMinimumSize(30, 28);
  toolbarRow_->layout()->addWidget(button);
  // After a toolbar action typing goes on in the text.
  connect(button, &QToolButton::clicked, this, [this] { edit_->setFocus(Qt::OtherFocusReason); });
  return button;
}

void InlineRichTextBlockEditor::buildToolbar() {
  toolbar_ = new QWidget(this);
  toolbar_->setObjectName(QStringLiteral("note-editor-toolbar"));
  auto* outer = new QHBoxLayout(toolbar_);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  scrollLeft_ = new QToolButton(toolbar_);
  scrollLeft_->setArrowType(Qt::LeftArrow);
  scrollLeft_->setAutoRaise(true);
  scrollRight_ = new QToolButton(toolbar_);
  scrollRight_->setArrowType(Qt::RightArrow);
  scrollRight_->setAutoRaise(true);
  toolbarScroll_ = new QScrollArea(toolbar_);
  // No part of the toolbar takes the keyboard focus from the text: a click
  // on a button would otherwise give it to the scroll area.
  toolbarScroll_->setFocusPolicy(Qt::NoFocus);
  scrollLeft_->setFocusPolicy(Qt::NoFocus);
  scrollRight_->setFocusPolicy(Qt::NoFocus);
  toolbarScroll_->setFrameShape(QFrame::NoFrame);
  toolbarScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  toolbarScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  toolbarScroll_->setWidgetResizable(true);
  toolbarRow_ = new QWidget(toolbarScroll_);
  auto* row = new QHBoxLayout(toolbarRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);

  connect(addToolButton("undo", QStringLiteral("↶"), QStringLiteral("撤销")), &QToolButton::clicked, this,
          [this] { edit_->undo(); });
  connect(addToolButton("redo", QStringLiteral("↷"), QStringLiteral("重做")), &QToolButton::clicked, this,
          [this] { edit_->redo(); });
  connect(addToolButton("bold", QStringLiteral("B"), QStringLiteral("粗体")), &QToolButton::clicked, this,
          [this] { toggleInline("bold"); });
  connect(addToolButton("italic", QStringLiteral("I"), QStringLiteral("斜体")), &QToolButton::clicked, this,
          [this] { toggleInline("italic"); });
  connect(addToolButton("underline", QStringLiteral("U"), QStringLiteral("下划线")), &QToolButton::clicked, this,
          [this] { toggleInline("underline"); });
  connect(addToolButton("strikethrough", QStringLiteral("S"), QStringLiteral("删除线")), &QToolButton::clicked,
          this, [this] { toggleInline("strike"); });
  connect(addToolButton("ordered_list", QStringLiteral("1."), QStringLiteral("有序列表")), &QToolButton::clicked,
          this, [this] { toggleList(QStringLiteral("ordered")); });
  connect(addToolButton("bullet_list", QStringLiteral("•"), QStringLiteral("无序列表")), &QToolButton::clicked,
          this, [this] { toggleList(QStringLiteral("bullet")); });
  // New checklist lines start unchecked; toggleList() also accepts checked lines as a match for
  // this value.
  connect(addToolButton("check_list", QStringLiteral("☑"), QStringLiteral("清单")), &QToolButton::clicked, this,
          [this] { toggleList(QStringLiteral("unchecked")); });
  connect(addToolButton("link", QStringLiteral("链"), QStringLiteral("链接")), &QToolButton::clicked, this, [this] {
    const QTextCursor cursor = edit_->textCursor();
    const Json current = RichTextDocument::inlineAttributes(cursor.charFormat());
    // The current link is offered for editing only if it is stored as a string; otherwise the
    // field starts empty.
    const QString currentUrl = current.is_object() && current.contains("link") && current["link"].is_string()
                                   ? fromStd(current["link"].get<std::string>())
                                   : QString();
    std::optional<QString> url;
    // When set, this hook takes the place of the modal dialog. Either way, no value means the user
    // cancelled.
    if (askLinkAddress) {
      url = askLinkAddress(currentUrl);
    } else {
      bool ok = false;
      const QString typed = QInputDialog::getText(this, QStringLiteral("链接"), QStringLiteral("链接地址"),
                                                  QLineEdit::Normal, currentUrl, &ok);
      if (ok) url = typed;
    }
    // Cancelling leaves the text alone, while confirming an empty address reaches setLink(), which
    // removes the link from a selection.
    if (url) setLink(url->trimmed());
  });
  row->addStretch(1);
  toolbarScroll_->setWidget(toolbarRow_);
  toolbarScroll_->setFixedHeight(toolbarRow_->sizeHint().height());
  outer->addWidget(scrollLeft_);
  outer->addWidget(toolbarScroll_, 1);
  outer->addWidget(scrollRight_);
  connect(scrollLeft_, &QToolButton::clicked, this, [this] {
    // The scroll bar is hidden but still does the scrolling. It limits the value to its range, so
    // the 80-pixel steps need no check at either end.
    toolbarScroll_->horizontalScrollBar()->setValue(toolbarScroll_->horizontalScrollBar()->value() - 80);
  });
  connect(scrollRight_, &QToolButton::clicked, this, [this] {
    toolbarScroll_->horizontalScrollBar()->setValue(toolbarScroll_->horizontalScrollBar()->value() + 80);
  });
  connect(toolbarScroll_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateScrollArrows(); });
  updateScrollArrows();
}

void InlineRichTextBlockEditor::updateScrollArrows() {
  // The maximum is above zero exactly when the row is wider than the visible area; this is run
  // again whenever the range changes, for instance on a resize.
  const bool overflow = toolbarScroll_->horizontalScrollBar()->maximum() > 0;
  scrollLeft_->setVisible(overflow);
  scrollRight_->setVisible(overflow);
}

QToolButton* InlineRichTextBlockEditor::toolbarButton(const QString& name) const {
  return toolbarRow_->findChild<QToolButton*>(name);
}

void InlineRichTextBlockEditor::loadDelta(const Json& value) {
  // Anything that is not a filled array opens as a single empty line, since the document needs a
  // final newline.
  const Json source = value.is_array() && !value.empty() ? value : Json::array({Json{{"insert", "\n"}}});
  auto content = NoteEditorDelta::loadEditorDelta(source);
  if (!content || !content->endsWithNewline()) {
    // A list the document cannot hold opens as its plain text.
    content = delta::Delta();
    content->insert(NoteFileCodec::deltaToPlainText(NoteEditorDelta::deltaJsonFromDelta(source)));
    if (!content->endsWithNewline()) content->insert(QStringLiteral("\n"));
  }
  bool rightToLeft = false;
  // One right-to-left letter anywhere in the text turns automatic direction on for the whole
  // document. Text without any gets a fixed left-to-right layout.
  for (const auto& op : content->ops()) {
    if (!op.isEmbed() && hasRightToLeftLetter(op.text)) {
      rightToLeft = true;
      break;
    }
  }
  rightToLeftArrived_ = false;
  fixLeftToRight(!rightToLeft);
  // Makes both change slots return at once, so filling the document neither touches the caches nor
  // calls the listeners.
  loading_ = true;
  QTextDocument* document = edit_->document();
  // Switching undo off empties its history, and switching it on again starts a new one. Undo can
  // therefore never go back past a load.
  document->setUndoRedoEnabled(false);
  RichTextDocument::load(document, *content);
  document->setUndoRedoEnabled(true);
  // All caches of the former content go together. From here loaded_ stands for the document, which
  // is why it is the one that gets filled.
  lines_.clear();
  currentDelta_.reset();
  loaded_ = std::move(content);
  loadedCounts_.reset();
  redoSteps_ = document->availableRedoSteps();
  changeSeen_ = false;
  changed_ = false;
  loading_ = false;
}

// Returns true only if the document was loaded again. Unlike replaceDocument(), it does not report
// a change, because the new content came from the caller.
bool InlineRichTextBlockEditor::configure(const InlineRichTextBlockEditorConfig& config) {
  // Structural equality of the ordered values: what comparing their compact
  // JSON texts decides, without writing them out.
  const bool sameDelta = config.delta == config_.delta || config.delta == currentDelta();
  const bool readOnlyChanged = config.readOnly != config_.readOnly;
  config_ = config;
  // Starts from the present context rather than a blank one, so that the imageState callback set
  // in the constructor survives.
  NotesEmbedContext context = embeds_->context();
  context.assetDirectory = config.assetDirectory;
  context.blockId = config.blockId;
  context.readOnly = config.readOnly;
  embeds_->setContext(context);
  edit_->setPlaceholderText(config.placeholder);
  if (readOnlyChanged) {
    edit_->setReadOnly(config.readOnly);
    toolbar_->setVisible(!config.readOnly);
  }
  if (sameDelta) return false;
  // The caret is saved as plain offsets, because loading replaces the text under it.
  // setSelection() fits them to the new length.
  const int base = selectionBase();
  const int extent = selectionExtent();
  loadDelta(config.delta);
  setSelection(base, extent);
  return true;
}

int InlineRichTextBlockEditor::documentLength() const { return RichTextDocument::length(edit_->document()); }

void InlineRichTextBlockEditor::setSelection(int base, int extent) {
  // Positions run from 0 to the document's length minus one: with a length of 4, a request for 99
  // ends up at 3.
  const int last = std::max(0, documentLength() - 1);
  QTextCursor cursor(edit_->document());
  // The base becomes the anchor and the extent the moving end. A base greater than the extent is
  // valid and gives a backward selection, so callers that need ordered ends must sort them.
  cursor.setPosition(std::clamp(base, 0, last));
  cursor.setPosition(std::clamp(extent, 0, last), QTextCursor::KeepAnchor);
  edit_->setTextCursor(cursor);
}

int InlineRichTextBlockEditor::selectionBase() const { return edit_->textCursor().anchor(); }
int InlineRichTextBlockEditor::selectionExtent() const { return edit_->textCursor().position(); }

// Returns a reference into a cache that the next change or load resets or overwrites. Take a copy
// if the value must outlive an edit, as rereadWholeDocument() does.
const Json& InlineRichTextBlockEditor::currentDelta() const {
  if (!currentDelta_) {
    // While loaded_ is set it equals the document, so the text need not be read. Each place that
    // drops loaded_ does so with the line cache ready, so one of the two sources is there at any
    // time.
    if (loaded_) {
      currentDelta_ = loaded_->toJson();
    } else {
      ensureLines();
      currentDelta_ = lines_.toDelta().toJson();
    }
  }
  return *currentDelta_;
}

// Const because it only fills a cache. It reads the whole document, which is why the constructor
// schedules it after the first paint.
void InlineRichTextBlockEditor::ensureLines() const {
  if (!lines_.isReady()) lines_.reset(edit_->document());
}

const std::pair<int, int>& InlineRichTextBlockEditor::loadedCounts() const {
  // Until the lines are read, the counts of the delta as loaded: its plain
  // text is at hand, the document need not be read for them.
  if (!loadedCounts_) {
    // May be called only while loaded_ is set. Embeds add nothing to the text, a CR LF pair
    // becomes one newline, and one closing newline is dropped: "one\r\ntwo\n" is counted as
    // "one\ntwo".
    QString text;
    for (const auto& op : loaded_->ops()) {
      if (!op.isEmbed()) text += op.text;
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    loadedCounts_ = std::pair(noteWordCount(text), noteLineCount(text));
  }
  return *loadedCounts_;
}

int InlineRichTextBlockEditor::wordCount() const {
  // Answers from the loaded delta as long as the lines have not been read, so that asking for a
  // count does not force a full read.
  if (!lines_.isReady() && loaded_) return loadedCounts().first;
  ensureLines();
  return lines_.wordCount();
}

int InlineRichTextBlockEditor::lineCount() const {
  if (!lines_.isReady() && loaded_) return loadedCounts().second;
  ensureLines();
  return lines_.lineCount();
}

void InlineRichTextBlockEditor::rereadWholeDocument() {
  // Has to be copied before the reset: the caches still describe the content from before the
  // change, and afterwards only the new content is available.
  const Json before = currentDelta();
  lines_.reset(edit_->document());
  Json now = lines_.toDelta().toJson();
  // A change that leaves the delta the same, such as a pure layout change, keeps the caches and is
  // not reported.
  if (now == before) return;
  loaded_.reset();
  currentDelta_ = std::move(now);
  changed_ = true;
}

void InlineRichTextBlockEditor::fixLeftToRight(bool fixed) {
  // Setting the option lays the whole document out again, so an unchanged value is skipped.
  if (fixed == leftToRightFixed_) return;
  leftToRightFixed_ = fixed;
  QTextOption option = edit_->document()->defaultTextOption();
  option.setTextDirection(fixed ? Qt::LeftToRight : Qt::LayoutDirectionAuto);
  edit_->document()->setDefaultTextOption(option);
}

void InlineRichTextBlockEditor::onContentsChange(int position, int /*charsRemoved*/, int charsAdded) {
  if (loading_) return;
  changeSeen_ = true;
  // Scanning is needed only while the direction is fixed and no right-to-left letter has been seen
  // in this edit. Edits only ever switch to automatic; going back to fixed happens in loadDelta().
  if (leftToRightFixed_ && charsAdded > 0 && !rightToLeftArrived_) {
    QTextCursor added(edit_->document());
    added.setPosition(position);
    // Qt's count of added characters can include the final block separator, behind which no cursor
    // can stand, so the end is held at the last valid position.
    added.setPosition(std::min(position + charsAdded, edit_->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    // The lines go back to the automatic choice once the edit is complete.
    rightToLeftArrived_ = hasRightToLeftLetter(added.selectedText());
  }
  if (!lines_.isReady()) {
    // The first change before the lines were read: the document now
    // against the delta it was loaded with.
    rereadWholeDocument();
    return;
  }
  // Undo and redo replay whole edit groups, and the range Qt reports for
  // them does not always cover every line they touched: read everything
  // again for them (they move the redo count; typing leaves it at zero).
  const int redoSteps = edit_->document()->availableRedoSteps();
  // One undo moves the count from 0 to 1 and a redo moves it back, and both differ from the stored
  // value. Typing after an undo empties the redo stack, 1 to 0, so it causes one full read as
  // well.
  const bool undoOrRedo = redoSteps != redoSteps_;
  redoSteps_ = redoSteps;
  if (undoOrRedo) {
    rereadWholeDocument();
    return;
  }
  // The usual path for typing: only the reported range is read. The JSON cache is dropped here and
  // rebuilt when somebody next asks for it.
  if (lines_.update(edit_->document(), position, charsAdded)) {
    loaded_.reset();
    currentDelta_.reset();
    changed_ = true;
  }
}

void InlineRichTextBlockEditor::onContentsChanged() {
  if (loading_) return;
  if (rightToLeftArrived_) {
    // After this the direction is automatic, so later edits skip the letter scan until the next
    // load.
    rightToLeftArrived_ = false;
    fixLeftToRight(false);
  }
  if (!changeSeen_) {
    // A change without its range (Qt reports ranges only for a laid-out
    // document): compare the whole document.
    const Json before = currentDelta();
    lines_.reset(edit_->document());
    Json now = lines_.toDelta().toJson();
    if (now != before) {
      loaded_.reset();
      currentDelta_ = std::move(now);
      changed_ = true;
    }
  }
  // Both flags are cleared before the listeners run, so that an edit made from inside a callback
  // starts with a clean state.
  changeSeen_ = false;
  if (!changed_) return;
  changed_ = false;
  reportChange();
}

void InlineRichTextBlockEditor::reportChange() {
  // onEdited runs first and gets no content. The delta is built only if onChanged is set, which
  // spares the conversion when nobody wants it.
  if (onEdited) onEdited();
  if (onChanged) onChanged(currentDelta());
}

void InlineRichTextBlockEditor::toggleInline(const std::string& key) {
  QTextCursor cursor = edit_->textCursor();
  // Without a selection the document stays as it is; only the format for the next typed text
  // changes. Next to an embed it starts from no attributes, so the embed's own do not leak into
  // the text.
  if (!cursor.hasSelection()) {
    QTextCharFormat format = cursor.charFormat();
    Json attributes = format.hasProperty(RichTextDocument::kEmbedProperty) ? Json()
                                                                            : RichTextDocument::inlineAttributes(format);
    if (!attributes.is_object()) attributes = Json::object();
    if (hasTrue(attributes, key)) {
      attributes.erase(key);
    } else {
      attributes[key] = true;
    }
    edit_->setCurrentCharFormat(RichTextDocument::textFormat(delta::cleanAttributes(attributes),
                                                             RichTextDocument::lineAttributes(cursor.block()),
                                                             edit_->document()->defaultFont()));
    return;
  }
  const int from = cursor.selectionStart();
  const int to = cursor.selectionEnd();
  // The key is removed only if all selected text has it. With "ab" bold and "cd" plain, the first
  // press makes all four letters bold and the second clears them.
  bool all = true;
  bool anyText = false;
  for (QTextBlock block = edit_->document()->findBlock(from); block.isValid() && block.position() < to;
       block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Fragments that merely touch the selection do not count. For a selection from 5 to 8, a
      // fragment at 2 with length 3 ends at 5 and is skipped.
      if (fragment.position() + fragment.length() <= from || fragment.position() >= to) continue;
      if (RichTextDocument::isEmbed(fragment.charFormat())) continue;
      anyText = true;
      if (!hasTrue(RichTextDocument::inlineAttributes(fragment.charFormat()), key)) all = false;
    }
  }
  // A null value removes the attribute. A selection of nothing but embeds leaves anyText false and
  // so sets the key instead of removing it.
  RichTextDocument::formatText(edit_->document(), from, to, key, anyText && all ? Json() : Json(true));
}

void InlineRichTextBlockEditor::toggleList(const QString& value) {
  const QTextCursor cursor = edit_->textCursor();
  const int from = cursor.selectionStart();
  const int to = cursor.selectionEnd();
  const auto matches = [&](const QString& current) {
    // The checklist button treats ticked and open lines alike, so pressing it on a mix of both
    // ends the checklist rather than unticking lines.
    if (value == QLatin1String("unchecked")) {
      return current == QLatin1String("checked") || current == QLatin1String("unchecked");
    }
    return current == value;
  };
  bool all = true;
  // The end is included here, unlike in toggleInline(). With only a caret at 10 in a line that
  // starts at 10, a strict comparison would visit no line, leave all true and remove a list
  // instead of making one.
  for (QTextBlock block = edit_->document()->findBlock(from); block.isValid() && block.position() <= to;
       block = block.next()) {
    if (!matches(RichTextDocument::listValue(block))) all = false;
  }
  RichTextDocument::formatLines(edit_->document(), from, to, "list", all ? Json() : Json(value.toStdString()));
}

void InlineRichTextBlockEditor::setLink(const QString& url) {
  QTextCursor cursor = edit_->textCursor();
  if (cursor.hasSelection()) {
    // An empty address becomes null, which takes the link off the selected text.
    RichTextDocument::formatText(edit_->document(), cursor.selectionStart(), cursor.selectionEnd(), "link",
                                 url.isEmpty() ? Json() : Json(url.toStdString()));
    return;
  }
  if (url.isEmpty()) return;
  // Without a selection the address itself is inserted as the link text.
  const QTextCharFormat format = RichTextDocument::textFormat(
      Json{{"link", url.toStdString()}}, RichTextDocument::lineAttributes(cursor.block()), edit_->document()->defaultFont());
  cursor.insertText(url, format);
  // The cursor is a copy of the widget's; setting it puts the caret behind the inserted address.
  edit_->setTextCursor(cursor);
}

bool InlineRichTextBlockEditor::handleChecklistEmptyLineBackspace(QKeyEvent* event) {
  // A held key's repeats are not handled here, so deleting text with Backspace held down does not
  // go on to remove the box by this route.
  if (edit_->isReadOnly() || event->type() != QEvent::KeyPress || event->key() != Qt::Key_Backspace ||
      event->isAutoRepeat()) {
    return false;
  }
  const QTextCursor cursor = edit_->textCursor();
  if (cursor.hasSelection()) return false;
  const QTextBlock block = cursor.block();
  const QString value = RichTextDocument::listValue(block);
  if (value != QLatin1String("checked") && value != QLatin1String("unchecked")) return false;
  // The caret must be at the line's very start. A line that holds only spaces counts as empty.
  if (cursor.position() != block.position() || !block.text().remove(QLatin1Char('\n')).trimmed().isEmpty()) {
    return false;
  }
  // Only the box goes; the line and any spaces in it stay. Returning true keeps Qt from handling
  // the key, which could otherwise join the line with the one above.
  RichTextDocument::formatLines(edit_->document(), block.position(), block.position(), "list", Json());
  setSelection(block.position(), block.position());
  return true;
}

// Swaps in a whole new document, which also ends the undo history. Loading is silent, so the
// change is reported by hand at the end, after the selection has been restored.
void InlineRichTextBlockEditor::replaceDocument(const Json& delta) {
  const int base = selectionBase();
  const int extent = selectionExtent();
  loadDelta(delta);
  const int last = std::max(0, documentLength() - 1);
  setSelection(std::clamp(base, 0, last), std::clamp(extent, 0, last));
  reportChange();
}

void InlineRichTextBlockEditor::replaceWithEmbed(int from, int length, const Json& embed) {
  QTextCursor cursor(edit_->document());
  const int last = std::max(0, documentLength() - 1);
  cursor.setPosition(std::clamp(from, 0, last));
  // Both ends are clamped separately: with a document length of 10, from 8 and length 5, the end
  // 13 becomes 9. A length of 0 replaces nothing and just inserts.
  cursor.setPosition(std::clamp(from + length, 0, last), QTextCursor::KeepAnchor);
  // An embed takes one character, U+FFFC, and its content travels in that character's format. This
  // is an ordinary edit, so it can be undone and is reported through the document's signals.
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), RichTextDocument::embedFormat(embed, Json()));
  edit_->setTextCursor(cursor);
}

void InlineRichTextBlockEditor::replaceWithText(int from, int length, const QString& text) {
  QTextCursor cursor(edit_->document());
  const int last = std::max(0, documentLength() - 1);
  cursor.setPosition(std::clamp(from, 0, last));
  cursor.setPosition(std::clamp(from + length, 0, last), QTextCursor::KeepAnchor);
  // The new text takes the line attributes of the line where the range ends, and no inline
  // attributes such as bold or a link.
  cursor.insertText(text, RichTextDocument::textFormat(Json(), RichTextDocument::lineAttributes(cursor.block()),
                                                       edit_->document()->defaultFont()));
  edit_->setTextCursor(cursor);
}


// --- context menu ---

std::vector<InlineRichTextBlockEditor::ContextMenuEntry> InlineRichTextBlockEditor::contextMenuEntries(
    const QPointF& viewportPoint) {
  std::vector<ContextMenuEntry> entries;
  const bool readOnly = config_.readOnly;
  // The entries may run after the menu's own event loop, during which the editor could be
  // destroyed. The guarded pointer turns null then, where a plain one would dangle.
  QPointer<InlineRichTextBlockEditor> self(this);
  const int offset = edit_->cursorForPosition(viewportPoint.toPoint()).position();
  // An embed under the pointer takes precedence over the selection, so copy and cut then act on
  // that embed alone. With neither an embed nor a selection, both entries are left out.
  if (const auto embed = notesEditorEmbedInfoAtOffset(*this, offset)) {
    const Json insertMap = embed->first;
    const int at = embed->second;
    entries.push_back({QStringLiteral("copy"), QStringLiteral("复制"), [self, insertMap] {
                         notesEditorCopyEmbedInsertMapToClipboard(insertMap, self.data());
                       }});
    if (!readOnly) {
      entries.push_back({QStringLiteral("cut"), QStringLiteral("剪切"), [self, insertMap, at] {
                           notesEditorCopyEmbedInsertMapToClipboard(insertMap, self.data());
                           if (self) notesEditorCutEmbedAtOffset(*self, at);
                         }});
    }
  } else if (selectionBase() != selectionExtent()) {
    entries.push_back({QStringLiteral("copy"), QStringLiteral("复制"), [self] {
                         if (self) notesEditorCopySelectionToClipboard(*self, false);
                       }});
    if (!readOnly) {
      entries.push_back({QStringLiteral("cut"), QStringLiteral("剪切"), [self] {
                           if (self) notesEditorCopySelectionToClipboard(*self, true);
                         }});
    }
  }
  // Read-only blocks offer no entry that would change the text: cut and paste are missing, copy
  // and select all remain.
  if (!readOnly) {
    entries.push_back({QStringLiteral("paste"), QStringLiteral("粘贴"), [self] {
                         if (self) self->pasteClipboardIntoSelection();
                       }});
  }
  entries.push_back({QStringLiteral("select_all"), QStringLiteral("全选"), [self] {
                       if (!self) return;
                       self->setSelection(0, std::max(0, self->documentLength() - 1));
                       self->edit_->setFocus();
                     }});
  return entries;
}

void InlineRichTextBlockEditor::showEditorContextMenu(const QPoint& viewportPoint, const QPoint& globalPoint) {
  lastSecondaryPress_ = globalPoint;
  const auto entries = contextMenuEntries(viewportPoint);
  QMenu menu(edit_);
  menu.setObjectName(QStringLiteral("note-editor-context-menu"));
  for (const auto& entry : entries) {
    QAction* action = menu.addAction(entry.label);
    // The id is stored as the object name, which is how the chosen action is matched to its entry
    // below. That needs ids to be unique within one menu; the embed and selection branches exclude
    // each other, so "copy" and "cut" appear at most once.
    action->setObjectName(entry.id);
    if (entry.id == QLatin1String("copy")) action->setShortcut(QKeySequence::Copy);
    if (entry.id == QLatin1String("cut")) action->setShortcut(QKeySequence::Cut);
    if (entry.id == QLatin1String("paste")) action->setShortcut(QKeySequence::Paste);
    if (entry.id == QLatin1String("select_all")) action->setShortcut(QKeySequence::SelectAll);
  }
  // The menu closes before the chosen entry acts.
  QAction* chosen = menu.exec(globalPoint);
  // Dismissing the menu without a choice gives null, and nothing runs.
  if (!chosen) return;
  for (const auto& entry : entries) {
    if (entry.id == chosen->objectName()) {
      entry.run();
      return;
    }
  }
}

bool InlineRichTextBlockEditor::pasteClipboardIntoSelection() {
  // This can be called from outside the menu, so the read-only rule is checked here and not left
  // to the missing paste entry.
  if (config_.readOnly) return false;
  return notesEditorPasteClipboardIntoSelection(
      *this, [this](const QStringList& paths) { return onInsertFiles && onInsertFiles(paths); },
      [this](const QByteArray& bytes) {
        return onImportClipboardImage ? onImportClipboardImage(bytes) : std::optional<QString>();
      });
}
