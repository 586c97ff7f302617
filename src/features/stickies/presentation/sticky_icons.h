#pragma once

// The small line icons of the sticky board (toolbar and card header),
// drawn here so they need no image files.

#include <QColor>
#include <QIcon>

enum class StickyIconKind { plus, minus, sweep, centerFocus, openFull, closeFull, deleteOutline };

// An icon of `size` logical pixels, stroked in `color`.
QIcon stickyIcon(StickyIconKind kind, const QColor& color, int size);
