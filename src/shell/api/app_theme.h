#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;

// The application's light theme, built from one accent colour.
namespace app_theme {

inline constexpr QRgb kAccent = 0xFF2D68C4;
inline constexpr QRgb kWindowBackground = 0xFFF3F6FA;  // pale blue-grey
inline constexpr QRgb kCardBorder = 0xFFDDE3EA;
inline constexpr QRgb kMutedText = 0xFF6F7882;
inline constexpr QRgb kDefaultText = 0xFF1F2933;
inline constexpr QRgb kTeal = 0xFF1F9E8F;
inline constexpr QRgb kAmber = 0xFFD9901A;
inline constexpr QRgb kViolet = 0xFF7A4FD0;
inline constexpr QRgb kDanger = 0xFFD64545;

// The family list that renders the Chinese texts (Noto Sans CJK first).
QFont defaultFont();

}  // namespace app_theme

// The theme as a palette and a style sheet; the style sheet covers every
// widget kind the pages use (cards are QFrames named by their role).
struct AppTheme {
  QPalette palette;
  QString styleSheet;
  QFont font;
};

AppTheme buildAppTheme();
// Installs the theme on the application, so every widget takes it.
void applyAppTheme(QApplication& app);

// The images the style sheet names (url(...)), in the order they appear.
QStringList appThemeStyleSheetImages(const QString& styleSheet);

// Loads, on a pool thread, the image plugins the theme's style sheet images
// need (the SVG icon engine and image reader, which pull in the SVG
// library), so that the first page drawing a checked box or a combo box's
// arrow does not load them on the UI thread. Once per process; returns
// whether this call started the work.
bool preloadAppThemeImagePlugins();
