#pragma once

// Every dialog and menu the navigator's flows ask, behind one interface so
// tests answer them. The desktop form shows the dialogs through the shell
// (which hides a page drawn above all widgets meanwhile) and returns once
// they have closed.

#include <QRect>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "features/navigation/domain/navigator_model.h"
#include "features/navigation/presentation/navigator_dialogs.h"

class QWidget;
class ShellContext;

struct NavMenuEntry {
  QString label;
  bool enabled = true;
};

class NavigatorPrompts {
 public:
  virtual ~NavigatorPrompts() = default;
  // Nothing when cancelled; never called with no categories.
  virtual std::optional<NavItemEditorResult> editItem(QWidget* context, const std::vector<NavCategory>& categories,
                                                      const QString& presetCategoryId,
                                                      const std::optional<NavItem>& initial) = 0;
  virtual std::optional<NavCategoryEditorResult> editCategory(QWidget* context,
                                                              const std::optional<NavCategory>& initial) = 0;
  virtual std::optional<NavCategoryEditorResult> editSpace(QWidget* context, const std::optional<NavSpace>& initial) = 0;
  // True only when confirmed; dismissing counts as no.
  virtual bool confirm(QWidget* context, const NavConfirm& confirm) = 0;
  virtual std::optional<NavImportResult> importItems(QWidget* context, const std::vector<NavCategory>& categories,
                                                     const QString& presetCategoryId) = 0;
  // The chosen space ids, or nothing when cancelled.
  virtual std::optional<QStringList> chooseExportSpaces(QWidget* context, const std::vector<NavSpace>& spaces) = 0;
  // The index of the chosen entry of a menu below `rect` of `anchor`, or
  // nothing.
  virtual std::optional<int> chooseMenu(QWidget* anchor, const QRect& rect, const std::vector<NavMenuEntry>& entries) = 0;
};

class DesktopNavigatorPrompts final : public NavigatorPrompts {
 public:
  explicit DesktopNavigatorPrompts(ShellContext& shell) : shell_(shell) {}
  std::optional<NavItemEditorResult> editItem(QWidget* context, const std::vector<NavCategory>& categories,
                                              const QString& presetCategoryId,
                                              const std::optional<NavItem>& initial) override;
  std::optional<NavCategoryEditorResult> editCategory(QWidget* context,
                                                      const std::optional<NavCategory>& initial) override;
  std::optional<NavCategoryEditorResult> editSpace(QWidget* context, const std::optional<NavSpace>& initial) override;
  bool confirm(QWidget* context, const NavConfirm& confirm) override;
  std::optional<NavImportResult> importItems(QWidget* context, const std::vector<NavCategory>& categories,
                                             const QString& presetCategoryId) override;
  std::optional<QStringList> chooseExportSpaces(QWidget* context, const std::vector<NavSpace>& spaces) override;
  std::optional<int> chooseMenu(QWidget* anchor, const QRect& rect, const std::vector<NavMenuEntry>& entries) override;

 private:
  ShellContext& shell_;
};
