#pragma once

// Dark or light title bar following the desktop's colour scheme: the
// settings portal's org.freedesktop.appearance color-scheme (1 prefers dark,
// 0 and 2 light), read at start and again whenever the portal reports a
// change. Where the scheme cannot be read, the title bar stays as the window
// manager draws it. The variant is set as _GTK_THEME_VARIANT on X11, which
// window managers that draw themed decorations honour; elsewhere nothing is
// set. The start's read does not wait for the portal: a portal that is
// still being started by the bus may take seconds to answer, and the window
// is shown meanwhile; the answer is applied when it comes.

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

  // The color-scheme value as the portal sends it (a number, possibly
  // wrapped in one or two variants) -> dark or light; nothing for another
  // type.
  static std::optional<bool> prefersDarkFromValue(const QVariant& value);

  // Asks the portal for the scheme and returns at once; the answer is
  // applied when it arrives (readEnded follows either way). A change the
  // portal reports before the answer wins over it.
  void apply();
  std::optional<bool> lastApplied() const { return lastApplied_; }

 signals:
  void schemeApplied(bool dark);
  // The read apply() started has ended: applied, or the scheme could not
  // be read (no portal, no such setting, a value of another type).
  void readEnded();

 private slots:
  void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void setVariant(bool dark);
  // One method of the portal ("ReadOne", then "Read" on older portals).
  void ask(const QString& method, quint64 changesWhenAsked);

  QPointer<QWidget> window_;
  QDBusConnection connection_;
  std::optional<bool> lastApplied_;
  // Scheme changes the portal reported so far.
  quint64 changes_ = 0;
};
