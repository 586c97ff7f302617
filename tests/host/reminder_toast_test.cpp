// Reminder notifications: escaping, the empty-title rule, and the
// freedesktop Notify call against a notification service on a private bus.

#include "host/reminder_toast.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QDBusMessage>
#include <QMutex>
#include <QThread>
#include <gtest/gtest.h>

#include "support/platform_fakes.h"
#include "support/private_session_bus.h"

using testing_support::PrivateSessionBus;
using testing_support::RecordingReminderNotifier;

namespace {

TEST(EscapeXmlTest, ReplacesTheFiveCharactersAndNothingElse) {
  // The first row shows that inserted entities are not escaped again: "<" gives "&lt;", not
  // "&amp;lt;". An implementation replacing one character after another would therefore have to
  // handle "&" first. The third row shows that text which already looks escaped gets no special
  // treatment, so "&amp;" becomes "&amp;amp;".
  const std::pair<QString, QString> rows[] = {
      {QStringLiteral("A & B <1>"), QStringLiteral("A &amp; B &lt;1&gt;")},
      {QStringLiteral("it's \"x\""), QStringLiteral("it&apos;s &quot;x&quot;")},
      {QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
      {QStringLiteral("会议\n😀\t/"), QStringLiteral("会议\n😀\t/")},
      {QString(), QString()},
  };
  for (const auto& [input, expected] : rows) EXPECT_EQ(escapeXml(input), expected) << input.toStdString();
}

TEST(ReminderToastTest, EmptyTitleTouchesNothing) {
  auto notifier = std::make_shared<RecordingReminderNotifier>();
  int shortcutCalls = 0;
  ReminderToast toast(notifier, [&] {
    ++shortcutCalls;
    return true;
  });
  // The empty title is refused before the desktop entry callback and the notifier, so both records
  // stay empty.
  EXPECT_FALSE(toast.show(QString(), QStringLiteral("body")));
  EXPECT_EQ(shortcutCalls, 0);
  EXPECT_TRUE(notifier->shown.empty());

  // A failing desktop entry does not stop the notification.
  ReminderToast withoutEntry(notifier, [&] {
    ++shortcutCalls;
    return false;
  });
  EXPECT_TRUE(withoutEntry.show(QStringLiteral("T"), QString()));
  // The counter and the notifier are shared with the first toast. As that one left both untouched,
  // the single call and the single notification belong to the second.
  EXPECT_EQ(shortcutCalls, 1);
  ASSERT_EQ(notifier->shown.size(), 1u);
  EXPECT_EQ(notifier->shown[0].second, QString());
}

// A notification service on the private bus that records Notify calls. It
// lives on its own thread so the blocking client call can be answered.
class FakeNotificationService : public QDBusVirtualObject {
 public:
  // The capabilities are not changed after construction, so handleMessage reads them without the
  // mutex.
  explicit FakeNotificationService(QStringList capabilities) : capabilities_(std::move(capabilities)) {}

  // Keeps six of the eight Notify arguments; the replaced id and the icon at positions 1 and 2 are
  // dropped.
  struct Call {
    QString appName;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
  };
  // Returns a copy made under the lock, because the test thread reads while the service thread may
  // append.
  std::vector<Call> calls() {
    QMutexLocker lock(&mutex_);
    return calls_;
  }

  QString introspect(const QString&) const override { return QString(); }
  // Returning true tells Qt the message was dealt with, so each such branch sends its own reply
  // first. On false, Qt answers the caller with an error.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QLatin1String("org.freedesktop.Notifications")) return false;
    if (message.member() == QLatin1String("GetCapabilities")) {
      connection.send(message.createReply(QVariant::fromValue(capabilities_)));
      return true;
    }
    if (message.member() == QLatin1String("Notify")) {
      const QList<QVariant> a = message.arguments();
      if (a.size() != 8) {
        connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("8 arguments expected")));
        return true;
      }
      QMutexLocker lock(&mutex_);
      // The hints arrive as a still packed QDBusArgument, which is why they need qdbus_cast where
      // the other arguments convert directly.
      calls_.push_back({a[0].toString(), a[3].toString(), a[4].toString(), a[5].toStringList(),
                        qdbus_cast<QVariantMap>(a[6]), a[7].toInt()});
      // The new size serves as notification id, so the first is 1; zero is not a valid id in the
      // protocol. The call is recorded before the reply goes out, so a test finds it as soon as
      // notify() has returned.
      connection.send(message.createReply(QVariant::fromValue(uint(calls_.size()))));
      return true;
    }
    return false;
  }

 private:
  QStringList capabilities_;
  QMutex mutex_;
  std::vector<Call> calls_;
};

class FreedesktopNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here keeps the test body from running, but TearDown still runs. Quitting and
    // waiting on a thread that was not started returns at once.
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon not available";
    thread.start();
  }
  void TearDown() override {
    // The thread must have ended before the members are destroyed: the service object living on it
    // is deleted first, and destroying a running QThread aborts the program.
    thread.quit();
    thread.wait();
  }

  // Serves a fake service with the given capabilities; answers its object.
  FakeNotificationService* serve(const QStringList& capabilities) {
    service = std::make_unique<FakeNotificationService>(capabilities);
    // Moved before it is registered, so that its messages are handled on the other thread. On the
    // test thread, notify() would block while waiting for a reply that same thread has to give.
    service->moveToThread(&thread);
    QDBusConnection connection = bus.connect(QStringLiteral("service"));
    // The object goes up before the name, so a client that finds the name also finds something
    // behind it.
    EXPECT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), service.get()));
    EXPECT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
    // The fixture keeps ownership. Another serve() call would destroy this object and leave the
    // pointer dangling.
    return service.get();
  }

  PrivateSessionBus bus;
  QThread thread;
  std::unique_ptr<FakeNotificationService> service;
};

TEST_F(FreedesktopNotifierTest, SendsTheReminderWithItsHintsAndEscapesMarkupBodies) {
  // Announcing "body-markup" is what makes the notifier escape the body; the next test leaves it
  // out and expects the text untouched.
  FakeNotificationService* fake = serve({QStringLiteral("body"), QStringLiteral("body-markup")});
  FreedesktopReminderNotifier notifier(bus.connect(QStringLiteral("client")));
  EXPECT_TRUE(notifier.notify(QStringLiteral("评审 A & B"), QStringLiteral("<b>10:00</b> 'x'")));
  const auto calls = fake->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].appName, QStringLiteral("Ombrix"));
  // The summary is plain text and stays as it is.
  EXPECT_EQ(calls[0].summary, QStringLiteral("评审 A & B"));
  EXPECT_EQ(calls[0].body, QStringLiteral("&lt;b&gt;10:00&lt;/b&gt; &apos;x&apos;"));
  EXPECT_TRUE(calls[0].actions.isEmpty());
  EXPECT_EQ(calls[0].hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("ombrix"));
  EXPECT_EQ(calls[0].hints.value(QStringLiteral("category")).toString(), QStringLiteral("reminder"));
  // In the protocol, -1 leaves the display time to the notification service.
  EXPECT_EQ(calls[0].timeout, -1);
}

TEST_F(FreedesktopNotifierTest, PlainBodyForServersWithoutMarkup) {
  FakeNotificationService* fake = serve({QStringLiteral("body")});
  FreedesktopReminderNotifier notifier(bus.connect(QStringLiteral("client")));
  EXPECT_TRUE(notifier.notify(QStringLiteral("T"), QStringLiteral("a < b & c")));
  const auto calls = fake->calls();
  ASSERT_EQ(calls.size(), 1u);
  // A service without markup shows the body literally, so escaping would put "a &lt; b" in front
  // of the user.
  EXPECT_EQ(calls[0].body, QStringLiteral("a < b & c"));
}

TEST_F(FreedesktopNotifierTest, NoServiceAnswersFalse) {
  // The bus itself is running, but serve() was not called, so the notification name has no owner.
  FreedesktopReminderNotifier notifier(bus.connect(QStringLiteral("client")), 2000);
  EXPECT_FALSE(notifier.notify(QStringLiteral("T"), QStringLiteral("B")));
}

TEST(FreedesktopNotifierNoBusTest, DisconnectedBusAnswersFalse) {
  // Uses no fixture because it needs no bus daemon, so it also runs where the tests above are
  // skipped.
  FreedesktopReminderNotifier notifier(
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/orvelle-bus"), QStringLiteral("nowhere")));
  EXPECT_FALSE(notifier.notify(QStringLiteral("T"), QStringLiteral("B")));
  // Qt keeps connections by name for the whole process, so the name is released again here.
  QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

}  // namespace
