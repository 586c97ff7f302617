#pragma once

// The note editor's block menu ("添加内容") and the dialogs of its
// attachment and link-card entries. Every entry builds one note block; the
// dialogs take typed paths (no picker) and give a block only when closed
// with "保存" and their required field is not blank.

#include <QDialog>
#include <QMap>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "features/notes/domain/note_document.h"

class QLineEdit;
class QPlainTextEdit;

namespace NoteBlockMenu {

// (value, text) of the 13 entries in menu order.
const std::vector<std::pair<QString, QString>>& entries();
// The block of an entry that needs no dialog (paragraph, heading, lists,
// callout, quote, divider); null for dialog entries and unknown values.
NoteBlockPtr simpleBlock(const QString& value);
// Whether the entry opens a dialog.
bool needsDialog(const QString& value);

}  // namespace NoteBlockMenu

class NoteBlockDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Kind { linkCard, video, audio, file, image };

  // The dialog of a menu value ("link_card", "video", "audio", "file",
  // "image"); none for other values.
  static std::optional<Kind> kindForValue(const QString& value);
  // The block of the typed values (by field label); null when the required
  // field is blank.
  static NoteBlockPtr blockFromInput(Kind kind, const QMap<QString, QString>& values);

  NoteBlockDialog(Kind kind, QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  // The field labels in order.
  QStringList fieldLabels() const;
  // Sets or reads a field by its label.
  void setFieldText(const QString& label, const QString& text);
  QString fieldText(const QString& label) const;
  QMap<QString, QString> values() const;
  // The block when the dialog was saved with its required field filled.
  NoteBlockPtr block() const;

 private:

  Kind kind_;
  QStringList labels_;
  QMap<QString, QLineEdit*> lines_;
  QPlainTextEdit* description_ = nullptr;
};
