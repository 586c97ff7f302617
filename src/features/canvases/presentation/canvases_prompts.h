#pragma once

// The dialogs of the canvases route behind one small interface: the desktop
// form opens them through the shell (so the editor's web view hides while
// they are open); tests answer at once.

#include <QString>
#include <functional>
#include <optional>

class QWidget;
class ShellContext;

struct CanvasTextDialog {
  QString title;
  QString label;
  QString initialText;
  QString confirmText;
};

struct CanvasConfirmDialog {
  QString title;
  QString text;
};

class CanvasesPrompts {
 public:
  virtual ~CanvasesPrompts() = default;
  // The trimmed, non-blank text, or none for "取消" and any other close.
  virtual void askText(ShellContext& shell, QWidget* context, const CanvasTextDialog& dialog,
                       std::function<void(std::optional<QString>)> done) = 0;
  // True for "删除"; "取消" and any other close answer false.
  virtual void confirm(ShellContext& shell, QWidget* context, const CanvasConfirmDialog& dialog,
                       std::function<void(bool)> done) = 0;
};

class DesktopCanvasesPrompts final : public CanvasesPrompts {
 public:
  void askText(ShellContext& shell, QWidget* context, const CanvasTextDialog& dialog,
               std::function<void(std::optional<QString>)> done) override;
  void confirm(ShellContext& shell, QWidget* context, const CanvasConfirmDialog& dialog,
               std::function<void(bool)> done) override;
};
