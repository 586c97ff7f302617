/*
 * Builds the light theme as plain values (font, palette, style sheet) and installs them on the
 * application. The palette colours whatever the sheet has no rule for, so the two have to agree.
 * The image helpers read the same sheet text that gets installed, so an image added to a rule is
 * preloaded without being listed elsewhere. buildAppTheme changes nothing on the application;
 * applyAppTheme does.
 */
#include "shell/api/app_theme.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QRegularExpression>
#include <QThreadPool>
#include <atomic>

#include "shell/api/focus_ring.h"

namespace app_theme {

QFont defaultFont() {
  QFont font;
  // Families are tried in order, also for single characters the earlier ones lack, so the generic
  // sans-serif has to stay last.
  font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                    QStringLiteral("Noto Sans"), QStringLiteral("sans-serif")});
  font.setPointSizeF(10);
  return font;
}

}  // namespace app_theme

namespace {

// The sheet spells its colours out instead of using the header's constants: #2D68C4 is kAccent,
// #F3F6FA kWindowBackground, #1F2933 kDefaultText. Changing a constant means changing it here too.
// Input fields keep their size on focus because border and padding add up alike: 1 + 4 = 2 + 3 px
// vertically, 1 + 8 = 2 + 7 px horizontally. Rules such as [card="true"] match dynamic properties,
// which Qt evaluates when it polishes a widget; a property set later needs a repolish to show.
QString styleSheetText() {
  return QStringLiteral(R"(
QWidget#DesktopShell, QWidget#ShellContent, QScrollArea#ShellScroll, QWidget#ShellScrollBody { background: #F3F6FA; }
QFrame[card="true"] { background: #FFFFFF; border: 1px solid #DDE3EA; border-radius: 12px; }
QFrame[card="true"] QLabel { border: none; background: transparent; }
QLabel[muted="true"] { color: #6F7882; }
QLabel[cardTitle="true"] { font-weight: 600; font-size: 11pt; }
QLabel[headline="true"] { font-size: 20pt; font-weight: 600; color: #1F2933; }
QLabel[eyebrow="true"] { color: #2D68C4; font-weight: 600; }
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox {
  background: #FFFFFF; border: 1px solid #D3DAE2; border-radius: 8px; padding: 4px 8px;
  selection-background-color: #2D68C4; selection-color: #FFFFFF; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus {
  border: 2px solid #2D68C4; padding: 3px 7px; }
QLineEdit { lineedit-password-character: 8226; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 20px; border: none; }
QComboBox::down-arrow { image: url(:/theme/combo_arrow.svg); width: 10px; height: 6px; }
QPushButton { background: #FFFFFF; border: 1px solid #D3DAE2; border-radius: 8px; padding: 6px 14px; color: #1F2933; }
QPushButton:hover { background: #F0F4FA; }
QPushButton:disabled { color: #A0A8B0; background: #F5F7F9; }
QPushButton[filled="true"] { background: #2D68C4; border: 1px solid #2D68C4; color: #FFFFFF; }
QPushButton[filled="true"]:hover { background: #2A5FB2; }
QPushButton[filled="true"]:disabled { background: #9DB5DD; border-color: #9DB5DD; }
QPushButton[tonal="true"] { background: #E8F0FC; border: none; color: #2D68C4; font-weight: 600; }
QPushButton[tonal="true"]:hover { background: #DCE7FA; }
QCheckBox::indicator:checked { background: #2D68C4; border: 1px solid #2D68C4; border-radius: 3px; image: url(:/theme/check.svg); }
QProgressBar { border: none; background: #E4EAF2; border-radius: 3px; height: 6px; text-align: center; }
QProgressBar::chunk { background: #2D68C4; border-radius: 3px; }
QToolTip { color: #FFFFFF; background: #1F2933; border: none; padding: 4px 6px; }
QScrollArea { border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: #C9D1DB; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:vertical:hover { background: #AEB8C4; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: #C9D1DB; border-radius: 3px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QMenu { background: #FFFFFF; border: 1px solid #DDE3EA; }
QMenu::item:selected { background: #E8F0FC; color: #1F2933; }
QDialog { background: #FFFFFF; }
)");
}

}  // namespace

AppTheme buildAppTheme() {
  using namespace app_theme;
  AppTheme theme;
  theme.font = defaultFont();
  QPalette& p = theme.palette;
  // setColor without a group fills the active, inactive and disabled groups alike.
  p.setColor(QPalette::Window, QColor(kWindowBackground));
  p.setColor(QPalette::WindowText, QColor(kDefaultText));
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, QColor(0xFFF7F9FC));
  p.setColor(QPalette::Text, QColor(kDefaultText));
  p.setColor(QPalette::Button, Qt::white);
  p.setColor(QPalette::ButtonText, QColor(kDefaultText));
  p.setColor(QPalette::Highlight, QColor(kAccent));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(kAccent));
  p.setColor(QPalette::PlaceholderText, QColor(0xFF9AA5B1));
  p.setColor(QPalette::ToolTipBase, QColor(0xFF1F2933));
  p.setColor(QPalette::ToolTipText, Qt::white);
  // These have to follow the general calls above, which would otherwise overwrite the disabled
  // group with the normal text colour.
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(0xFFA0A8B0));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xFFA0A8B0));
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xFFA0A8B0));

  theme.styleSheet = styleSheetText();
  return theme;
}

void applyAppTheme(QApplication& app) {
  const AppTheme theme = buildAppTheme();
  app.setFont(theme.font);
  app.setPalette(theme.palette);
  app.setStyleSheet(theme.styleSheet);
  FocusRing::install();
}

QStringList appThemeStyleSheetImages(const QString& styleSheet) {
  // A function-local static is compiled once, and its initialisation is thread-safe, which matters
  // because the preload calls this from a pool thread.
  static const QRegularExpression url(QStringLiteral(R"(url\(\s*([^)\s]+)\s*\))"));
  QStringList images;
  // The loop header has no step: next() in the body advances the iterator.
  for (auto match = url.globalMatch(styleSheet); match.hasNext();) {
    const QString image = match.next().captured(1);
    if (!images.contains(image)) images.append(image);
  }
  return images;
}

bool preloadAppThemeImagePlugins() {
  static std::atomic<bool> started{false};
  // exchange sets the flag and returns the old value in one step, so of two threads calling at the
  // same moment only one sees false and goes on.
  if (started.exchange(true)) return false;
  // The style draws such an image as an icon and asks an image reader for
  // its size: both go through the plugin loaders, which are shared by all
  // threads and keep what they loaded. Neither makes a pixmap here, so the
  // work (the sheet's images listed too) is safe off the UI thread.
  QThreadPool::globalInstance()->start([] {
    for (const QString& image : appThemeStyleSheetImages(styleSheetText())) {
      // The icon and the size are thrown away; creating them is what makes Qt look up and load the
      // plugins.
      const QIcon icon(image);
      QImageReader reader(image);
      (void)reader.size();
    }
  });
  // True means the work was queued, not that the plugins are loaded already.
  return true;
}
