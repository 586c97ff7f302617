/*
 * Reads the desktop's colour scheme over D-Bus without blocking and writes the result onto the
 * window as an X11 property. Two paths lead to setVariant: the reply to a call that ask() sent,
 * and the portal's change signal arriving in onSettingChanged. Both pass the raw value through
 * prefersDarkFromValue, and the changes_ counter settles which one counts when they overlap. The
 * window is held weakly, so an answer that comes after it is gone only updates lastApplied_ and
 * the signals.
 */
#include "host/title_bar_theme.h"

#include <QtGui/qguiapplication_platform.h>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QWindow>

#ifdef ORVELLE_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// Peels one variant layer per round, whether it arrives decoded (QDBusVariant) or still marshalled
// (QDBusArgument). A 1 wrapped twice needs two rounds; the third finds a plain number and stops.
QVariant unwrap(QVariant value) {
  for (int depth = 0; depth < 3; ++depth) {
    if (value.userType() == qMetaTypeId<QDBusVariant>()) {
      value = value.value<QDBusVariant>().variant();
    } else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
      const QDBusArgument argument = value.value<QDBusArgument>();
      // Only a marshalled variant can be extracted into a QDBusVariant. Anything else stays as it
      // is and later fails the number conversion.
      if (argument.currentType() != QDBusArgument::VariantType) break;
      QDBusVariant inner;
      argument >> inner;
      value = inner.variant();
    } else {
      break;
    }
  }
  return value;
}
}  // namespace

TitleBarTheme::TitleBarTheme(QWidget* window, QDBusConnection connection, QObject* parent)
    : QObject(parent), window_(window), connection_(std::move(connection)) {
  if (connection_.isConnected()) {
    // The slot's QDBusVariant parameter is looked up by name: register it
    // first, or the connection is refused.
    qRegisterMetaType<QDBusVariant>();
    connection_.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  }
}

std::optional<bool> TitleBarTheme::prefersDarkFromValue(const QVariant& value) {
  const QVariant inner = unwrap(value);
  bool ok = false;
  const uint scheme = inner.toUInt(&ok);
  // toUInt also parses text, so the string "1" would pass as a number without the type check.
  if (!ok || inner.typeId() == QMetaType::QString) return std::nullopt;
  return scheme == 1;
}

void TitleBarTheme::apply() {
  if (!connection_.isConnected()) {
    // Without a bus this is emitted inside apply() itself, so a listener has to be connected
    // before the call.
    emit readEnded();
    return;
  }
  ask(QStringLiteral("ReadOne"), changes_);
}

// Sends one call and handles its reply later on the event loop. Each call may take up to 2000 ms,
// so a read that falls back to the second method can end about 4 seconds after apply().
void TitleBarTheme::ask(const QString& method, quint64 changesWhenAsked) {
  // ReadOne (newer portals) answers the value in one variant; Read (older
  // ones) wraps it twice.
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, method);
  call << kAppearance << kColorScheme;
  auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call, 2000), this);
  // With `this` as context and as the watcher's parent, the lambda cannot run once the object is
  // destroyed.
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, method, changesWhenAsked](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusMessage reply = finished->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
              const std::optional<bool> dark = prefersDarkFromValue(reply.arguments().first());
              // If changes_ was 0 when asked and a change signal has raised it to 1 meanwhile,
              // this answer is older than what is already applied and is dropped.
              if (dark && changes_ == changesWhenAsked) setVariant(*dark);
              emit readEnded();
              return;
            }
            // The fallback keeps the original count, so a change reported during either call wins.
            // A failed "Read" does not come back here, which limits a read to two calls.
            if (method == QLatin1String("ReadOne")) {
              ask(QStringLiteral("Read"), changesWhenAsked);
              return;
            }
            emit readEnded();
          });
}

void TitleBarTheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
  if (group != kAppearance || key != kColorScheme) return;
  const std::optional<bool> dark = prefersDarkFromValue(value.variant());
  if (!dark) return;
  // Counted only after the value proved readable: an unusable change must not make a pending
  // answer look outdated.
  ++changes_;
  setVariant(*dark);
}

void TitleBarTheme::setVariant(bool dark) {
  lastApplied_ = dark;
#ifdef ORVELLE_HAVE_XCB
  if (window_ && QGuiApplication::platformName() == QLatin1String("xcb")) {
    window_->winId();  // the native window must exist
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection() && window_->windowHandle()) {
      xcb_connection_t* connection = x11->connection();
      const QByteArray name("_GTK_THEME_VARIANT");
      const QByteArray type("UTF8_STRING");
      // The 0 (only_if_exists) has the server create an atom it does not know yet. Each reply is
      // waited for, so this costs a round trip per name.
      xcb_intern_atom_reply_t* nameAtom =
          xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
      xcb_intern_atom_reply_t* typeAtom =
          xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, type.size(), type.constData()), nullptr);
      if (nameAtom && typeAtom) {
        const QByteArray variant = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
        // Format 8 means the length counts bytes: 4 for "dark", 5 for "light". Replace mode
        // discards the previous value, so repeated changes do not add up.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window_->windowHandle()->winId()),
                            nameAtom->atom, typeAtom->atom, 8, variant.size(), variant.constData());
        // xcb buffers requests; without the flush the change could sit unsent until something else
        // writes to the connection.
        xcb_flush(connection);
      }
      // The caller owns xcb replies, and free accepts the null of a failed one.
      free(nameAtom);
      free(typeAtom);
    }
  }
#endif
  emit schemeApplied(dark);
}
