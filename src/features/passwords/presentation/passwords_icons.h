#pragma once

// Small line icons of the password pages, drawn with the painter (the
// desktop's icon theme has no padlock or key, and the emoji font is not
// always installed).

#include <QColor>
#include <QIcon>

namespace passwords_icons {

enum class Glyph { lock, unlock, key, plus, copy, search, eye, eyeOff, upgrade, wand, folder, file, openInNew };

// A 16 px icon (drawn at twice the size for sharp scaling) in `color`.
QIcon icon(Glyph glyph, const QColor& color = QColor(0x1F, 0x29, 0x33));

}  // namespace passwords_icons
