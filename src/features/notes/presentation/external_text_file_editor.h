#pragma once

#include <QTextBrowser>
#include <QWidget>
#include <functional>

#include "features/notes/domain/note_file_preview.h"
#include "features/notes/domain/note_tree_entities.h"

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The Markdown and HTML preview: a read-only rich-text view that follows no
// link and loads nothing from the network. A file from the notes tree must
// never reach out on its own, so every resource other than a local file
// inside `allowedRoot` is refused.
class NotePreviewBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  // `baseDirectory` resolves relative resource names; `allowedRoot` bounds
  // the local files that may be loaded (empty: none).
  NotePreviewBrowser(const QString& baseDirectory, const QString& allowedRoot, QWidget* parent = nullptr);

  QVariant loadResource(int type, const QUrl& name) override;

 private:
  QString baseDirectory_;
  QString allowedRoot_;
};

// What the text-file editor shows on one redraw.
struct ExternalTextFileInput {
  NoteEntry entry;
  QString text;  // the entry's text, read by the caller
  QString folderLabel;
  int wordCount = 0;
  int lineCount = 0;
  bool readOnly = false;
  QString absolutePath;  // the file itself
  QString notesRoot;     // the notes folder (bounds what previews may load)
};

// A text file of the notes tree: its name, the source/preview switch for the
// previewable extensions, the tags, the open and reveal buttons, and the
// body: the source editor (every change is handed to `changed` at once) or
// the rendered preview of the field's current text. Its only own state is
// whether the preview is shown.
class ExternalTextFileEditor : public QWidget {
  Q_OBJECT

 public:
  struct Callbacks {
    std::function<void()> open;
    std::function<void()> reveal;
    std::function<void(const QString& text)> changed;
  };

  explicit ExternalTextFileEditor(Callbacks callbacks, QWidget* parent = nullptr);
  void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

  // Redraws with the given entry. The content field takes the entry's text
  // when another entry becomes current, or when it is not focused and
  // differs from it.
  void setInput(const ExternalTextFileInput& input);

  bool showPreview() const { return showPreview_; }
  void setShowPreview(bool show);
  bool canPreview() const { return previewKind_ != NoteTextPreviewKind::none; }

  QPlainTextEdit* contentField() const { return field_; }
  // The preview now shown, or nullptr while the source editor is shown.
  QWidget* previewWidget() const;
  QStringList tags() const;

 private:
  void rebuildTags();
  void refreshBody();
  QWidget* buildPreview(const QString& text);
  QString fieldText() const;

  Callbacks callbacks_;
  ExternalTextFileInput input_;
  bool hasInput_ = false;
  bool showPreview_ = false;
  bool syncing_ = false;
  NoteTextPreviewKind previewKind_ = NoteTextPreviewKind::none;

  QLabel* title_ = nullptr;
  QWidget* switchBox_ = nullptr;
  QToolButton* sourceButton_ = nullptr;
  QToolButton* previewButton_ = nullptr;
  QButtonGroup* switchGroup_ = nullptr;
  QVBoxLayout* tagsHolder_ = nullptr;
  QWidget* tagsRow_ = nullptr;
  QStringList tagTexts_;
  QStackedWidget* body_ = nullptr;
  QPlainTextEdit* field_ = nullptr;
  QWidget* preview_ = nullptr;
  QString previewText_;
  NoteTextPreviewKind previewBuiltFor_ = NoteTextPreviewKind::none;
};
