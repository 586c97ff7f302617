// The title bar follows the settings portal's colour scheme.

#include "host/title_bar_theme.h"

#include <gtest/gtest.h>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>

#include "support/private_session_bus.h"

using testing_support::PrivateSessionBus;

namespace {

TEST(TitleBarThemeTest, SchemeValues) {
  struct Row {
    const char* label;
    QVariant value;
    std::optional<bool> expected;
  };
  // 0 is an answer, not a gap: no preference counts as not dark, while a value of the wrong type
  // gives nullopt. The text "1" is rejected although QVariant could convert it to a number.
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
// an older portal, only Read does). A held portal keeps its answers until
// released, as one the bus is still starting.
class FakePortal : public QDBusVirtualObject {
 public:
  FakePortal(uint scheme, bool hasReadOne, bool hold) : scheme_(scheme), hasReadOne_(hasReadOne), hold_(hold) {}

  QString introspect(const QString&) const override { return QString(); }
  // Runs on the thread the portal was moved to. False leaves the message to QtDBus; true means the
  // reply is sent from here, now or after release().
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QLatin1String("org.freedesktop.portal.Settings")) return false;
    if (hold_) {
      held_.append({message, connection});
      return true;
    }
    answer(message, connection);
    return true;
  }
  // From any thread: answers what was held, and every later call at once.
  void release() {
    // Runs the answers on the portal's thread, so once the portal is served hold_ and held_ are
    // used by that thread alone and need no lock.
    QMetaObject::invokeMethod(this, [this] {
      hold_ = false;
      for (const auto& [message, connection] : held_) answer(message, connection);
      held_.clear();
    });
  }

 private:
  void answer(const QDBusMessage& message, const QDBusConnection& connection) {
    const bool readOne = message.member() == QLatin1String("ReadOne");
    const bool read = message.member() == QLatin1String("Read");
    // An older portal does not know ReadOne; after this error the client is expected to ask again
    // with Read.
    if ((!readOne && !read) || (readOne && !hasReadOne_)) {
      connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
      return;
    }
    const QList<QVariant> a = message.arguments();
    if (a.size() != 2 || a[0].toString() != QLatin1String("org.freedesktop.appearance") ||
        a[1].toString() != QLatin1String("color-scheme")) {
      connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                               QStringLiteral("not found")));
      return;
    }
    // ReadOne wraps the value in one variant, Read in two: scheme 1 goes out as variant(1) or as
    // variant(variant(1)).
    const QVariant value = readOne ? QVariant::fromValue(QDBusVariant(scheme_))
                                   : QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_))));
    connection.send(message.createReply(value));
  }

  uint scheme_;
  bool hasReadOne_;
  bool hold_;
  QList<std::pair<QDBusMessage, QDBusConnection>> held_;
};

// A served portal and the theme use separate connections to one private bus. The portal answers on
// its own thread, so it does not depend on events being processed on the test's thread. The bus is
// declared first and so is destroyed last, after the portal.
class TitleBarPortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon not available";
    thread.start();
  }
  void TearDown() override {
    // Also runs after a skipped SetUp, where the thread never started and both calls return at
    // once. Otherwise the thread has to end before the portal that lives on it is destroyed from
    // this one.
    thread.quit();
    thread.wait();
  }
  QDBusConnection serve(uint scheme, bool hasReadOne, bool hold = false) {
    portal = std::make_unique<FakePortal>(scheme, hasReadOne, hold);
    portal->moveToThread(&thread);
    QDBusConnection connection = bus.connect(QStringLiteral("portal"));
    EXPECT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal.get()));
    // The name comes last, so whoever finds the service on the bus also finds its object.
    EXPECT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    return connection;
  }
  // Starts the theme's read and waits until it has ended.
  static void applyAndWait(TitleBarTheme& theme) {
    // The spy is attached before apply(), so an end reported inside the call counts too; wait()
    // alone would only see a later one.
    QSignalSpy ended(&theme, &TitleBarTheme::readEnded);
    theme.apply();
    ASSERT_TRUE(ended.count() == 1 || ended.wait(5000));
  }
  static void sendChange(QDBusConnection& portalConnection, const QString& key, uint value) {
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                   QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << key << QVariant::fromValue(QDBusVariant(value));
    ASSERT_TRUE(portalConnection.send(signal));
  }

  PrivateSessionBus bus;
  QThread thread;
  std::unique_ptr<FakePortal> portal;
  QWidget window;
};

TEST_F(TitleBarPortalTest, ReadsTheSchemeFromNewAndOlderPortals) {
  serve(1, true);
  TitleBarTheme theme(&window, bus.connect(QStringLiteral("client")));
  applyAndWait(theme);
  EXPECT_EQ(theme.lastApplied(), std::optional<bool>(true));
}

TEST_F(TitleBarPortalTest, FallsBackToReadOnOlderPortals) {
  serve(2, false);
  TitleBarTheme theme(&window, bus.connect(QStringLiteral("client")));
  applyAndWait(theme);
  EXPECT_EQ(theme.lastApplied(), std::optional<bool>(false));
}

TEST_F(TitleBarPortalTest, WithoutAPortalNothingIsApplied) {
  // No one owns the portal's name on this bus. The read must still end, and nullopt keeps "nothing
  // applied" apart from light.
  TitleBarTheme theme(&window, bus.connect(QStringLiteral("client")));
  QSignalSpy applied(&theme, &TitleBarTheme::schemeApplied);
  applyAndWait(theme);
  EXPECT_EQ(applied.count(), 0);
  EXPECT_EQ(theme.lastApplied(), std::nullopt);
}

// The start does not wait for a portal that has not answered yet: apply()
// returns with nothing applied, and the answer is applied when it comes.
TEST_F(TitleBarPortalTest, ASlowPortalsAnswerIsAppliedWhenItComes) {
  serve(1, true, /*hold=*/true);
  TitleBarTheme theme(&window, bus.connect(QStringLiteral("client")));
  QSignalSpy ended(&theme, &TitleBarTheme::readEnded);
  theme.apply();
  // The answer is held until release() below, so an apply() that waited for it could not have got
  // it before this line.
  EXPECT_EQ(theme.lastApplied(), std::nullopt);
  EXPECT_EQ(ended.count(), 0);
  portal->release();
  ASSERT_TRUE(ended.wait(5000));
  EXPECT_EQ(theme.lastApplied(), std::optional<bool>(true));
}

// A change the portal reports while the start's read is unanswered is
// newer than that answer, which then changes nothing.
TEST_F(TitleBarPortalTest, AChangeReportedBeforeTheAnswerWins) {
  QDBusConnection portalConnection = serve(2, true, /*hold=*/true);
  TitleBarTheme theme(&window, bus.connect(QStringLiteral("client")));
  QSignalSpy applied(&theme, &TitleBarTheme::schemeApplied);
  QSignalSpy ended(&theme, &TitleBarTheme::readEnded);
  theme.apply();
  sendChange(portalConnection, QStringLiteral("color-scheme"), 1);
  // The change has to be applied before the held answer is let go; otherwise the answer could come
  // first and the order under test would be lost.
  ASSERT_TRUE(applied.wait(5000));
  portal->release();
  ASSERT_TRUE(ended.wait(5000));
  // The late answer is 2, light: had it been applied, the count would be 2 and the last value
  // false.
  EXPECT_EQ(applied.count(), 1);
  EXPECT_EQ(theme.lastApplied(), std::optional<bool>(true));
}

TEST_F(TitleBarPortalTest, FollowsChangesOfTheScheme) {
  QDBusConnection portalConnection = serve(2, true);
  TitleBarTheme theme(&window, bus.connect(QStringLiteral("client")));
  applyAndWait(theme);
  ASSERT_EQ(theme.lastApplied(), std::optional<bool>(false));
  QSignalSpy applied(&theme, &TitleBarTheme::schemeApplied);
  // Another setting first: ignored.
  sendChange(portalConnection, QStringLiteral("accent-color"), 1);
  sendChange(portalConnection, QStringLiteral("color-scheme"), 1);
  ASSERT_TRUE(applied.wait(5000));
  // Messages from one connection arrive in the order sent, so the accent colour has been handled
  // by now; a count of 1 shows that it was ignored.
  EXPECT_EQ(applied.count(), 1);
  EXPECT_EQ(applied.at(0).at(0).toBool(), true);
  EXPECT_EQ(theme.lastApplied(), std::optional<bool>(true));
}

}  // namespace
