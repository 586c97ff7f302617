#pragma once

// The menus and dialogs of the notes explorer behind one small interface, so
// that the pane never runs a nested event loop of its own: each call answers
// through its callback once the user has chosen (the desktop implementation
// opens a window-modal dialog or a popup menu and returns at once; tests
// answer at once).

#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

struct NotesMenuEntry {
  QString value;  // empty for a divider
  QString label;
  static NotesMenuEntry divider() { return {}; }
  bool isDivider() const { return value.isEmpty(); }
};

namespace NotesExplorerMenus {
std::vector<NotesMenuEntry> background();
std::vector<NotesMenuEntry> noteRow();
std::vector<NotesMenuEntry> folderRow();
std::vector<NotesMenuEntry> trashRow();
}  // namespace NotesExplorerMenus

// One of the four name dialogs.
struct NotesNameDialog {
  QString title;
  QString fieldLabel;
  QString initialText;
  QString confirmText;
  // The rename-folder dialog stays open on a blank name (button and Enter).
  bool blankKeepsOpen = false;

  static NotesNameDialog createFolder();
  static NotesNameDialog createNote();
  static NotesNameDialog renameNote(const QString& titleLabel);
  static NotesNameDialog renameFolder(const QString& name);
};

struct NotesConfirmDialog {
  QString title;
  QString text;
  QString confirmText;
  bool danger = true;

  static NotesConfirmDialog deleteNote(const QString& titleLabel);
  static NotesConfirmDialog deleteFolder(const QString& name);
  static NotesConfirmDialog deleteTrashFolder(const QString& name);
  static NotesConfirmDialog deleteTrashNote(const QString& titleLabel);
  static NotesConfirmDialog emptyTrash(int folders, int files);
};

class NotesExplorerPrompts {
 public:
  virtual ~NotesExplorerPrompts() = default;
  // The chosen entry's value, or none when dismissed.
  virtual void chooseMenu(QWidget* anchor, const std::vector<NotesMenuEntry>& entries, const QPoint& globalPos,
                          std::function<void(std::optional<QString>)> done) = 0;
  // The field's text when the dialog closed with true, none when cancelled.
  virtual void askName(QWidget* parent, const NotesNameDialog& dialog,
                       std::function<void(std::optional<QString>)> done) = 0;
  // True when confirmed; dismissing counts as cancel.
  virtual void confirm(QWidget* parent, const NotesConfirmDialog& dialog, std::function<void(bool)> done) = 0;
};

// Popup menus and window-modal dialogs.
class DesktopNotesExplorerPrompts final : public NotesExplorerPrompts {
 public:
  void chooseMenu(QWidget* anchor, const std::vector<NotesMenuEntry>& entries, const QPoint& globalPos,
                  std::function<void(std::optional<QString>)> done) override;
  void askName(QWidget* parent, const NotesNameDialog& dialog,
               std::function<void(std::optional<QString>)> done) override;
  void confirm(QWidget* parent, const NotesConfirmDialog& dialog, std::function<void(bool)> done) override;
};
