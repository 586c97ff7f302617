#pragma once

// What the resource edit and allocation dialogs share: the frame (title,
// a scrollable form of a fixed width, labelled fields with a message line
// under each), the action row of `dialogActions` ("取消" and the filled
// save button, both disabled and the label followed by "中…" while busy),
// Enter on the first field submitting, and the dialog's own message bar at
// its bottom edge, so a message never hides behind the dialog.

#include <QDialog>
#include <QFuture>
#include <optional>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;
class ShellContext;
class ShellTimer;
class WorkspaceControllerResources;
class DialogSubmitOnEnter;

class QColor;
class QComboBox;
class QIcon;

// An icon drawn from one glyph (the add "+", the wand "✦") in `color`.
QIcon resourceGlyphIcon(const QString& glyph, const QColor& color);

// Fills a drop-down with (label, value) pairs and shows `value`, or no
// selection when no entry has it. Signals are held back while refilling.
void fillResourceCombo(QComboBox* combo, const std::vector<std::pair<QString, QString>>& entries, const QString& value);

// The dialog's two action buttons.
struct ResourceDialogActions {
  QPushButton* cancel = nullptr;
  QPushButton* save = nullptr;
  QString saveLabel;
  // Both disabled and the label followed by "中…" while busy.
  void setBusy(bool busy);
};

// Adds the action row to `layout`; `saveLabel` is "保存" or "分配".
ResourceDialogActions dialogActions(QDialog* dialog, QVBoxLayout* layout, const QString& saveLabel);

class ResourceDialog : public QDialog {
  Q_OBJECT
 public:
  ResourceDialog(ShellContext& shell, WorkspaceControllerResources& actions, const QString& title, int width,
                 const QString& saveLabel, QWidget* parent);
  ~ResourceDialog() override;

  QString title() const { return title_; }
  bool busy() const { return busy_; }
  // Closed (or closing): nothing may be submitted any more, even by an
  // Enter that was already on its way.
  bool closed() const { return closed_; }
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 public:
  QPushButton* saveButton() const { return actions_.save; }
  QPushButton* cancelButton() const { return actions_.cancel; }
  // The text of the dialog's message bar while it shows, else empty.
  QString messageBarText() const;
  // What the save button and Enter run.
  virtual void submit() = 0;

 protected:
  QVBoxLayout* form() const { return form_; }
  // The parent of the form's fields.
  QWidget* formBody() const;
  // A label above `field` and an empty message line under it; returns
  // the message line.
  QLabel* addField(const QString& label, QWidget* field);
  // Two fields side by side, each with its label and message line.
  std::pair<QLabel*, QLabel*> addFieldPair(const QString& leftLabel, QWidget* left, const QString& rightLabel,
                                           QWidget* right);
  void setFieldMessage(QLabel* line, const QString& text);
  // Enter in a text field runs `submit`; `field` is the first text field.
  void submitOnEnter(QWidget* field);
  void setBusy(bool busy);
  // Shows `text` in the message bar for a while. Showing and hiding the
  // bar never moves the buttons (keepActionRowInPlace).
  void showMessage(const QString& text);
  // Runs a create or update action: busy from before the call until it
  // answers; a refusal shows in the message bar, success closes the
  // dialog. Nothing happens when the dialog closed meanwhile.
  void runSave(const std::function<QFuture<std::optional<QString>>()>& call);

  ShellContext& shell_;
  WorkspaceControllerResources& resourceActions_;

 private:
  // Runs `change` (the message bar shown, changed or hidden) and then sets
  // the dialog's height so that the form keeps its height: the bar below
  // the buttons takes its room from the dialog, never from the form.
  void keepActionRowInPlace(const std::function<void()>& change);

  QString title_;
  QVBoxLayout* form_ = nullptr;
  class QScrollArea* scroll_ = nullptr;
  QLabel* messageBar_ = nullptr;
  std::unique_ptr<ShellTimer> messageTimer_;
  ResourceDialogActions actions_;
  bool busy_ = false;
  bool closed_ = false;
};
