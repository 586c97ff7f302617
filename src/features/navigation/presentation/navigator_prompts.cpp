/*
 * Asks the user for input through dialogs and a popup menu and returns the answer as a value. Each
 * dialog that yields data follows one pattern: a builder passed to the shell creates it and
 * connects its finished signal to a handler that copies the result into a local variable. That
 * variable is captured by reference, so the shell call must not return before the dialog has
 * finished. An empty optional means that no answer was given.
 */
#include "features/navigation/presentation/navigator_prompts.h"

#include <QMenu>

#include "shell/api/shell_context.h"

std::optional<NavItemEditorResult> DesktopNavigatorPrompts::editItem(QWidget* context,
                                                                     const std::vector<NavCategory>& categories,
                                                                     const QString& presetCategoryId,
                                                                     const std::optional<NavItem>& initial) {
  // Without a category there is nothing to file the link under, so no dialog opens and the caller
  // gets the same empty result as for no answer.
  if (categories.empty()) return std::nullopt;
  std::optional<NavItemEditorResult> result;
  shell_.showDialogWithManagedTextControllers(context, [&](QWidget* parent) -> QDialog* {
    auto* dialog = new NavItemDialog(categories, presetCategoryId, initial, parent);
    // finished comes on accept and on cancel alike and the code is not looked at, so
    // editorResult() alone decides what counts as an answer. It is read here, while the dialog
    // surely still exists.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, &result] { result = dialog->editorResult(); });
    return dialog;
  });
  return result;
}

std::optional<NavCategoryEditorResult> DesktopNavigatorPrompts::editCategory(QWidget* context,
                                                                             const std::optional<NavCategory>& initial) {
  std::optional<NavCategoryEditorResult> result;
  std::optional<NavCategoryEditorResult> start;
  // Only the name and description go into the dialog and come back; the caller has to keep the id
  // of what is being edited. Without `initial` the dialog gets no start values.
  if (initial) start = NavCategoryEditorResult{initial->name, initial->description};
  shell_.showDialogWithManagedTextControllers(context, [&](QWidget* parent) -> QDialog* {
    auto* dialog = new NavCategoryDialog(NavCategoryDialog::Kind::category, start, parent);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, &result] { result = dialog->editorResult(); });
    return dialog;
  });
  return result;
}

std::optional<NavCategoryEditorResult> DesktopNavigatorPrompts::editSpace(QWidget* context,
                                                                          const std::optional<NavSpace>& initial) {
  std::optional<NavCategoryEditorResult> result;
  std::optional<NavCategoryEditorResult> start;
  if (initial) start = NavCategoryEditorResult{initial->name, initial->description};
  shell_.showDialogWithManagedTextControllers(context, [&](QWidget* parent) -> QDialog* {
    // Spaces share the category dialog and its result type; the kind is what tells the two apart.
    auto* dialog = new NavCategoryDialog(NavCategoryDialog::Kind::space, start, parent);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, &result] { result = dialog->editorResult(); });
    return dialog;
  });
  return result;
}

bool DesktopNavigatorPrompts::confirm(QWidget* context, const NavConfirm& confirm) {
  const int answer = shell_.showDialogWithManagedTextControllers(
      context, [&](QWidget* parent) { return buildNavConfirmDialog(confirm, parent); });
  // Any result other than Accepted counts as a no.
  return answer == QDialog::Accepted;
}

std::optional<NavImportResult> DesktopNavigatorPrompts::importItems(QWidget* context,
                                                                    const std::vector<NavCategory>& categories,
                                                                    const QString& presetCategoryId) {
  std::optional<NavImportResult> result;
  shell_.showDialogWithManagedTextControllers(context, [&](QWidget* parent) -> QDialog* {
    auto* dialog = new NavImportDialog(categories, presetCategoryId, parent);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, &result] { result = dialog->importResult(); });
    return dialog;
  });
  return result;
}

std::optional<QStringList> DesktopNavigatorPrompts::chooseExportSpaces(QWidget* context,
                                                                       const std::vector<NavSpace>& spaces) {
  std::optional<QStringList> result;
  shell_.showDialogWithManagedTextControllers(context, [&](QWidget* parent) -> QDialog* {
    auto* dialog = new NavigatorExportDialog(spaces, parent);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, &result](int code) {
      // selected() is read only on accept, so a cancel returns an empty optional and not an empty
      // list.
      if (code == QDialog::Accepted) result = dialog->selected();
    });
    return dialog;
  });
  return result;
}

std::optional<int> DesktopNavigatorPrompts::chooseMenu(QWidget* anchor, const QRect& rect,
                                                       const std::vector<NavMenuEntry>& entries) {
  if (!anchor) return std::nullopt;
  QMenu menu(anchor);
  std::vector<QAction*> actions;
  for (const NavMenuEntry& entry : entries) {
    QAction* action = menu.addAction(entry.label);
    action->setEnabled(entry.enabled);
    actions.push_back(action);
  }
  // Blocks until the menu closes and returns null when it is dismissed. For an anchor 24 high, a
  // null rect opens the menu at y = 24, just under it, while the anchor's own rect gives 23, its
  // last pixel line.
  QAction* chosen = menu.exec(anchor->mapToGlobal(rect.isNull() ? QPoint(0, anchor->height()) : rect.bottomLeft()));
  // Disabled entries have an action too, so the index found is the place in `entries`: the second
  // of two gives 1. A null choice matches no action and falls through to the empty result.
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (actions[i] == chosen) return static_cast<int>(i);
  }
  return std::nullopt;
}
