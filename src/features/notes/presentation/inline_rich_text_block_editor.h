#pragma once

// The rich-text editor of one note block: a toolbar (undo, redo, bold,
// italic, underline, strike-through, numbered list, bullet list, checklist,
// link) above a text box that edits the block's delta. The text box is a
// QTextEdit whose document holds the delta exactly (RichTextDocument); the
// embeds inside it are drawn by the notes embed builders.
//
// `onChanged` is called with the document's delta after every change of
// the document; a caret or selection move changes nothing and calls
// nothing. `configure` with a new delta replaces the document (and loses
// the undo history) only when the delta differs both from the previous
// configuration and from what the editor itself holds.

#include <QPointer>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/storage/json.h"
#include "features/notes/domain/delta.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/presentation/notes_embed_builders.h"
#include "features/notes/presentation/rich_text_document.h"

class QScrollArea;
class QKeyEvent;

struct InlineRichTextBlockEditorConfig {
  Json delta = Json::array();
  QString blockId;
  QString blockType = QStringLiteral("paragraph");
  QString placeholder = QStringLiteral("输入正文...");
  QString assetDirectory;
  // The note the edited block belongs to; a paste of embeds copied in
  // another note copies their files into this note.
  QString ownerId;
  bool readOnly = false;
};

class NotesInlineImageInteraction;

// The text box: a QTextEdit that pastes plain text only (rich pasting is
// the clipboard hooks' business) and keeps typed text from inheriting the
// format of an embed it follows.
class NoteTextEdit : public QTextEdit {
  Q_OBJECT
 public:
  explicit NoteTextEdit(QWidget* parent = nullptr);
  // Ctrl+B, Ctrl+I, Ctrl+U: the inline attribute to toggle.
  std::function<void(const std::string& attribute)> onFormatKey;
  // A paste from the clipboard; true when it inserted something itself.
  std::function<bool()> onPasteClipboard;
  // Offered every key press first; true when it handled the key.
  std::function<bool(QKeyEvent* event)> onKeyHook;
  // Local files dropped or inserted; true when they were taken.
  std::function<bool(const QStringList& paths)> onDropLocalFiles;
  // A secondary press at a viewport point: the editor's context menu.
  std::function<void(const QPoint& viewportPoint, const QPoint& globalPoint)> onContextMenu;
  // Pointer and drag events for the inline images; set by the editor.
  NotesInlineImageInteraction* images = nullptr;
  // After each paint of the text box.
  std::function<void()> afterPaint;

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void useTextFormatAfterEmbed();
  // Toggles the checklist box under a left press; true when there was one.
  bool toggleChecklistBoxAt(QMouseEvent* event);
  bool checkboxPress_ = false;
};

class InlineRichTextBlockEditor : public QWidget {
  Q_OBJECT
 public:
  // The toolbar buttons in their order (object names of the buttons).
  static const QStringList& toolbarButtonNames();

  explicit InlineRichTextBlockEditor(const InlineRichTextBlockEditorConfig& config, QWidget* parent = nullptr);
  ~InlineRichTextBlockEditor() override;

  // Called after each change of the document, before `onChanged`. Cheap:
  // the delta is built only when someone asks for `currentDelta()`.
  std::function<void()> onEdited;
  // Called with the delta after each change of the document (which builds
  // the whole delta: a reader that needs it at every key).
  std::function<void(const Json& delta)> onChanged;
  // Hooks for the clipboard, file drops and image moves; unset until those
  // features attach to the editor.
  std::function<std::optional<QString>(const QByteArray& imageBytes)> onImportClipboardImage;
  // Imports pasted files and inserts their embeds; true when any was a file.
  std::function<bool(const QStringList& paths)> onInsertFiles;
  std::function<void(const QStringList& paths, int offset)> onDropFiles;
  // An inline image of this note dragged to `offset` of this editor.
  std::function<void(const DraggedInlineImage& image, int offset)> onMoveInlineImage;
  // Copies a file referenced by an embed pasted from another note into
  // this note's assets; answers the stored path (none when it failed).
  std::function<std::optional<QString>(const QString& absolutePath)> onImportReferencedFile;

  // One entry of the context menu.
  struct ContextMenuEntry {
    QString id;     // "copy", "cut", "paste", "select_all"
    QString label;  // what the menu shows
    std::function<void()> run;
  };
  // The context menu's entries for a secondary press at a viewport point:
  // Copy and Cut of the embed under the point, else of the selection when
  // there is one; Paste; Select all. Read-only editors copy and select only.
  std::vector<ContextMenuEntry> contextMenuEntries(const QPointF& viewportPoint);
  // Shows the context menu of a press at this viewport point.
  void showEditorContextMenu(const QPoint& viewportPoint, const QPoint& globalPoint);
  // The position of the last secondary press (global), none before the first.
  const std::optional<QPoint>& lastSecondaryPress() const { return lastSecondaryPress_; }
  // The context menu's paste: the clipboard hooks, else the clipboard's
  // text in place of the selection. False when there was nothing to paste.
  bool pasteClipboardIntoSelection();
  NotesInlineImageInteraction* imageInteraction() const { return images_; }

  // Applies a new configuration (see the rule above). Returns true when the
  // document was replaced; the selection is then clamped into it.
  bool configure(const InlineRichTextBlockEditorConfig& config);
  const InlineRichTextBlockEditorConfig& config() const { return config_; }

  // The document's delta as held now (built from the lines when asked).
  const Json& currentDelta() const;
  // The word and line counts of the document's plain text, as
  // noteWordCount / noteLineCount of editorPlainText(currentDelta()).
  int wordCount() const;
  int lineCount() const;
  // The document's length: UTF-16 units, embeds one, final "\n" included.
  int documentLength() const;
  QTextEdit* textEdit() const { return edit_; }
  QWidget* toolbar() const { return toolbar_; }
  QToolButton* toolbarButton(const QString& name) const;
  NotesEmbedObjectHandler* embedHandler() const { return embeds_; }

  // Selection (base = anchor, extent = position), clamped to the document.
  void setSelection(int base, int extent);
  int selectionBase() const;
  int selectionExtent() const;

  // The toolbar's actions.
  void toggleInline(const std::string& key);
  void toggleList(const QString& value);
  // Sets the link on the selection, or removes it when `url` is empty.
  void setLink(const QString& url);
  // Asks for the address of a link (the link button); the default shows
  // an input dialog. Returns none when cancelled.
  std::function<std::optional<QString>(const QString& current)> askLinkAddress;

  // Makes `delta` the document (a single newline when empty), keeps the
  // selection clamped to 0..length - 1 and reports the change through
  // `onChanged`, as an edit would.
  void replaceDocument(const Json& delta);

  // Backspace at the start of an empty checklist line turns it into a
  // plain line instead of joining it to the line above. True when handled.
  bool handleChecklistEmptyLineBackspace(QKeyEvent* event);

  // Replaces [from, from + length) with an embed, the caret after it.
  void replaceWithEmbed(int from, int length, const Json& embed);
  // Replaces [from, from + length) with plain text, the caret after it.
  void replaceWithText(int from, int length, const QString& text);

 private:
  void loadDelta(const Json& delta);
  // Reads every line again and compares the whole delta (for changes whose
  // range cannot be trusted).
  void rereadWholeDocument();
  void onContentsChange(int position, int charsRemoved, int charsAdded);
  void onContentsChanged();
  // The lines of the document, read after the first paint of a loaded one.
  void ensureLines() const;
  const std::pair<int, int>& loadedCounts() const;
  void reportChange();
  void buildToolbar();
  QToolButton* addToolButton(const QString& name, const QString& text, const QString& tip);
  void updateScrollArrows();

  InlineRichTextBlockEditorConfig config_;
  NoteTextEdit* edit_ = nullptr;
  QWidget* toolbar_ = nullptr;
  QScrollArea* toolbarScroll_ = nullptr;
  QToolButton* scrollLeft_ = nullptr;
  QToolButton* scrollRight_ = nullptr;
  QWidget* toolbarRow_ = nullptr;
  NotesEmbedObjectHandler* embeds_ = nullptr;
  NotesInlineImageInteraction* images_ = nullptr;
  std::optional<QPoint> lastSecondaryPress_;
  // The document's delta: the lines kept from the document's change
  // notifications, the delta as loaded until the first change, and the
  // delta built from them on demand.
  mutable RichTextDocument::LiveDelta lines_;
  std::optional<delta::Delta> loaded_;
  mutable std::optional<Json> currentDelta_;
  mutable std::optional<std::pair<int, int>> loadedCounts_;
  // Every line is laid out left to right without a look at its text while
  // the document holds no right-to-left letter (Hebrew, Arabic, ...): the
  // automatic choice could only give that, and asking it costs each line
  // after an edit a search of its text on every key. The first such letter
  // that arrives brings the automatic choice back for the document.
  void fixLeftToRight(bool fixed);
  bool leftToRightFixed_ = false;
  bool rightToLeftArrived_ = false;
  bool loading_ = false;
  bool changeSeen_ = false;
  bool changed_ = false;
  bool linesScheduled_ = false;
  int redoSteps_ = 0;
};
