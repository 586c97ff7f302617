// The title bar follows the settings portal's colour scheme.

#include "host/title_bar_theme.h"

#include <QDBusVirtualObject>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/private_session_bus.h"

using testing_support::PrivateSessionBus;

namespace {

TEST(TitleBarThemeTest, SchemeValues) {
  struct Row {
    const char* label;
    QVariant value;
    std::optional<bool> expected;
  };
  const Row rows[] = {
      {"prefer dark", QVariant(uint(1)), true},
      {"prefer light", QVariant(uint(2)), false},
      {"no preference", QVariant(uint(0)), false},
      {"in a variant", QVariant::fromValue(QDBusVariant(uint(1))), true},
      {"in two variants", QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1))))), true},
      {"a text", QVariant(QStringLiteral("1")), std::nullopt},
      {"nothing", QVariant(), std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(TitleBarTheme::prefersDarkFromValue(row.value), row.expected) << row.label;
}

// The settings portal on a private bus: ReadOne answers the scheme (or, as
// an older portal, only Read does).
class FakePortal : public QDBusVirtualObject {
 public:
  FakePortal(uint scheme, bool hasReadOne) : scheme_(scheme), hasReadOne_(hasReadOne) {}

  QString introspect(const QString&) const override { return QString(); }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QLatin1String("org.freedesktop.portal.Settings")) return false;
    const bool readOne = message.member() == QLatin1String("ReadOne");
    const bool read = message.member() == QLatin1String("Read");
    if ((!readOne && !read) || (readOne && !hasReadOne_)) {
      connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
      return true;
    }
    const QList<QVariant> a = message.arguments();
    if (a.size() != 2 || a[0].toString() != QLatin1String("org.freedesktop.appearance") ||
        a[1].toString() != QLatin1String("color-scheme")) {
      connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                               QStringLiteral("not found")));
      return true;
    }
    const QVariant value = readOne ? QVariant::fromValue(QDBusVariant(scheme_))
                                   : QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_))));
    connection.send(message.createReply(value));
    return true;
  }

 private:
  uint scheme_;
  bool hasReadOne_;
};

class TitleBarPortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon not available";
    thread.start();
  }
  void TearDown() override {
    thread.quit();
    thread.wait();
  }
  QDBusConnection serve(uint scheme, bool hasReadOne) {
    portal = std::make_unique<FakePortal>(scheme, hasReadOne);
    portal->moveToThread(&thread);
    QDBusConnection connection = bus.connect(QStringLiteral("portal"));
    EXPECT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal.get()));
    EXPECT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    return connection;
  }

  PrivateSessionBus bus;
  QThread thread;
  std::unique_ptr<FakePortal> portal;
  QWidget window;
};

TEST_F(TitleBarPortalTest, ReadsTheSchemeFromNewAndOlderPortals) {
  serve(1, true);
  TitleBarTheme theme(&window, bus.connect(QStringLiteral("client")));
  EXPECT_EQ(theme.apply(), std::optional<bool>(true));
  EXPECT_EQ(theme.lastApplied(), std::optional<bool>(true));
}

TEST_F(TitleBarPortalTest, FallsBackToReadOnOlderPortals) {
  serve(2, false);
  TitleBarTheme theme(&window, bus.connect(QStringLiteral("client")));
  EXPECT_EQ(theme.apply(), std::optional<bool>(false));
}

TEST_F(TitleBarPortalTest, WithoutAPortalNothingIsApplied) {
  TitleBarTheme theme(&window, bus.connect(QStringLiteral("client")));
  EXPECT_EQ(theme.apply(), std::nullopt);
  EXPECT_EQ(theme.lastApplied(), std::nullopt);
}

TEST_F(TitleBarPortalTest, FollowsChangesOfTheScheme) {
  QDBusConnection portalConnection = serve(2, true);
  TitleBarTheme theme(&window, bus.connect(QStringLiteral("client")));
  ASSERT_EQ(theme.apply(), std::optional<bool>(false));
  QSignalSpy applied(&theme, &TitleBarTheme::schemeApplied);

  auto emitChange = [&](const QString& group, const QString& key, uint value) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    ASSERT_TRUE(portalConnection.send(signal));
  };
  // Another setting first: ignored.
  emitChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1);
  emitChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
  ASSERT_TRUE(applied.wait(5000));
  EXPECT_EQ(applied.count(), 1);
  EXPECT_EQ(applied.at(0).at(0).toBool(), true);
  EXPECT_EQ(theme.lastApplied(), std::optional<bool>(true));
}

}  // namespace
