#pragma once

// Dark or light title bar following the desktop's colour scheme: the
// settings portal's org.freedesktop.appearance color-scheme (1 prefers dark,
// 0 and 2 light), read at start and again whenever the portal reports a
// change. Where the scheme cannot be read, the title bar stays as the window
// manager draws it. The variant is set as _GTK_THEME_VARIANT on X11, which
// window managers that draw themed decorations honour; elsewhere nothing is
// set.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class TitleBarTheme : public QObject {
  Q_OBJECT
 public:
  explicit TitleBarTheme(QWidget* window, QDBusConnection connection = QDBusConnection::sessionBus(),
                         QObject* parent = nullptr);

  // true: dark; false: light; nothing: the scheme could not be read.
  std::optional<bool> readPrefersDark() const;
  // The color-scheme value as the portal sends it (a number, possibly
  // wrapped in one or two variants) -> dark or light; nothing for another
  // type.
  static std::optional<bool> prefersDarkFromValue(const QVariant& value);

  // Reads and applies; answers what was applied.
  std::optional<bool> apply();
  std::optional<bool> lastApplied() const { return lastApplied_; }

 signals:
  void schemeApplied(bool dark);

 private slots:
  void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void setVariant(bool dark);

  QPointer<QWidget> window_;
  QDBusConnection connection_;
  std::optional<bool> lastApplied_;
};
