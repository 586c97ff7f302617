#pragma once

// The frame every module's small dialogs share: a window-modal dialog that
// deletes itself when closed, its title repeated in bold at the top, and a
// right-aligned "取消" and confirm button row at the bottom.

#include <QColor>
#include <QString>
#include <utility>

class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace dialog_frame {

// Fill colours of the confirm button.
inline const QColor kAccentFill = QColor(0x2F, 0x6F, 0xED);
inline const QColor kDangerFill = QColor(0xC0, 0x39, 0x2B);

std::pair<QDialog*, QVBoxLayout*> open(QWidget* parent, const QString& titleText);
// Adds "取消" and the confirm button (white text on `confirmFill`).
std::pair<QPushButton*, QPushButton*> addButtonRow(QDialog* dialog, QVBoxLayout* layout, const QString& confirmText,
                                                   const QColor& confirmFill = kAccentFill);

}  // namespace dialog_frame
