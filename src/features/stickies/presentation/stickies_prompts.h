#pragma once

// The confirmations of the sticky board behind one small interface: the
// desktop form opens a window-modal dialog and answers once it closed;
// tests answer at once.

#include <QColor>
#include <QString>
#include <functional>

class QWidget;

struct StickyConfirmDialog {
  QString title;
  QString text;
  QString confirmText;

  // "删除便签" / "删除这张便签？删除后无法恢复。" / "删除".
  static StickyConfirmDialog deleteSticky();
  // "清空便签" / "删除当前全部 <n> 张便签？删除后无法恢复。" / "清空".
  static StickyConfirmDialog clearStickies(int count);
};

// The destructive red of the confirm buttons.
inline const QColor kStickyDangerFill = QColor(0xB5, 0x48, 0x3A);

class StickiesPrompts {
 public:
  virtual ~StickiesPrompts() = default;
  // True for the confirm button; "取消" and any other way of closing the
  // dialog answer false.
  virtual void confirm(QWidget* parent, const StickyConfirmDialog& dialog, std::function<void(bool)> done) = 0;
};

class DesktopStickiesPrompts final : public StickiesPrompts {
 public:
  void confirm(QWidget* parent, const StickyConfirmDialog& dialog, std::function<void(bool)> done) override;
};
