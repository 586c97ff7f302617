// The application side of the window-control and notification channels.

#include "core/platform/system_notifications.h"

#include <QMainWindow>
#include <gtest/gtest.h>
#include <stdexcept>

#include "core/platform/window_control.h"
#include "host/host_channels.h"
#include "support/platform_fakes.h"

using testing_support::ChannelRegistryGuard;

namespace {

// The fakes are registered under the names in channel_names and not under literals, so a renamed
// channel needs no edit here.
const QString kNotifications = QString::fromLatin1(channel_names::kSystemNotifications);
const QString kWindowControl = QString::fromLatin1(channel_names::kWindowControl);

// Collects the debug lines written while it lives.
class ConsoleCapture {
 public:
  // The list is static and outlives each capture, so it is emptied first; otherwise a row would
  // also see the lines of the row before it.
  ConsoleCapture() {
    lines().clear();
    // qInstallMessageHandler takes a plain function pointer, so the lambda can capture nothing and
    // has to reach its list through the static lines(). It ignores the message type, so warnings
    // land in the list as well as debug lines.
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      lines() << text;
    });
  }
  // Puts back the handler found at construction. Captures therefore have to end in the reverse
  // order of their creation, which scoped locals give.
  ~ConsoleCapture() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList collected;
    return collected;
  }

 private:
  QtMessageHandler previous_;
};

// One call as the fake host saw it. The handler gets references, so both parts are copied here to
// be checked after the call has returned.
struct Recorded {
  QString method;
  QVariant arguments;
};

// Covers two ways of having nobody to answer: no registry at all, and a registry without a handler
// for the channel. The inner block ends the first guard before the second one is made.
TEST(SystemNotificationsTest, NoHostOrNoHandlerAnswersFalse) {
  {
    ChannelRegistryGuard guard(nullptr);
    EXPECT_FALSE(requestSystemNotificationPermission());
    EXPECT_FALSE(showSystemReminderNotification(QStringLiteral("e1"), QStringLiteral("T"), QStringLiteral("B")));
  }
  MethodChannelRegistry empty;
  // The registry is declared before its guard and so is destroyed after it, which keeps the guard
  // from outliving the registry it was given.
  ChannelRegistryGuard guard(&empty);
  ConsoleCapture console;
  EXPECT_FALSE(requestSystemNotificationPermission());
  EXPECT_FALSE(showSystemReminderNotification(QStringLiteral("e1"), QStringLiteral("T"), QStringLiteral("B")));
  // An ASSERT and not an EXPECT, because the next lines index the list and must not run when it is
  // shorter.
  ASSERT_EQ(ConsoleCapture::lines().size(), 2);
  EXPECT_EQ(ConsoleCapture::lines()[0], QStringLiteral("[system_notifications] requestPermission -> false (missing handler)"));
  EXPECT_EQ(ConsoleCapture::lines()[1],
            QStringLiteral("[system_notifications] showReminderNotification id=e1 -> false (missing handler)"));
}

// Each row gives the same answer to both calls, so one expected value and one line ending serve
// for the permission request and the reminder. Only a real boolean true counts: the text "true" is
// expected to give false, although QVariant::toBool would turn it into true.
TEST(SystemNotificationsTest, AnswersOfTheHostBecomeBooleans) {
  struct Row {
    const char* label;
    MethodResult answer;
    bool expected;
    const char* consoleEnd;
  };
  const Row rows[] = {
      {"true", MethodResult::success(true), true, "-> true"},
      {"false", MethodResult::success(false), false, "-> false"},
      {"no value", MethodResult::success(), false, "-> false (no answer)"},
      {"a text", MethodResult::success(QStringLiteral("true")), false, "-> false (no answer)"},
      {"not implemented", MethodResult::notImplemented(), false, "-> false (missing handler)"},
      {"platform error", MethodResult::error(QStringLiteral("E_FAIL"), QStringLiteral("x")), false,
       "-> false (platform error E_FAIL)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    MethodChannelRegistry registry;
    std::vector<Recorded> calls;
    // The lambda holds references to row and calls, both of which live until the end of the loop
    // body, as long as the registry does.
    registry.setHostHandler(kNotifications, [&](const QString& method, const QVariant& arguments) {
      calls.push_back({method, arguments});
      return row.answer;
    });
    ChannelRegistryGuard guard(&registry);
    ConsoleCapture console;
    EXPECT_EQ(requestSystemNotificationPermission(), row.expected);
    EXPECT_EQ(showSystemReminderNotification(QStringLiteral("event-7"), QStringLiteral("站会"), QStringLiteral("10:00")),
              row.expected);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, QStringLiteral("requestPermission"));
    // The permission request carries no arguments, which shows up as an invalid QVariant and not
    // as an empty map.
    EXPECT_FALSE(calls[0].arguments.isValid());
    EXPECT_EQ(calls[1].method, QStringLiteral("showReminderNotification"));
    const QVariantMap sent = calls[1].arguments.toMap();
    // QVariantMap sorts its keys, so this order holds however the map was filled. Comparing the
    // whole list also catches an extra key.
    EXPECT_EQ(sent.keys(), (QStringList{QStringLiteral("body"), QStringLiteral("id"), QStringLiteral("title")}));
    EXPECT_EQ(sent.value(QStringLiteral("id")).toString(), QStringLiteral("event-7"));
    EXPECT_EQ(sent.value(QStringLiteral("title")).toString(), QStringLiteral("站会"));
    EXPECT_EQ(sent.value(QStringLiteral("body")).toString(), QStringLiteral("10:00"));
    ASSERT_EQ(ConsoleCapture::lines().size(), 2);
    EXPECT_EQ(ConsoleCapture::lines()[0], QStringLiteral("[system_notifications] requestPermission ") + row.consoleEnd);
    EXPECT_EQ(ConsoleCapture::lines()[1],
              QStringLiteral("[system_notifications] showReminderNotification id=event-7 ") + row.consoleEnd);
  }
}

TEST(SystemNotificationsTest, OtherFailuresArePassedOn) {
  MethodChannelRegistry registry;
  // The return type is spelled out because a body that only throws would be deduced as void.
  registry.setHostHandler(kNotifications, [](const QString&, const QVariant&) -> MethodResult {
    throw std::logic_error("broken codec");
  });
  ChannelRegistryGuard guard(&registry);
  ConsoleCapture console;
  // Only a missing handler and a platform error are turned into false. A std::logic_error from the
  // handler has to reach the caller of either function.
  EXPECT_THROW(requestSystemNotificationPermission(), std::logic_error);
  EXPECT_THROW(showSystemReminderNotification(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")),
               std::logic_error);
}

TEST(SystemNotificationsTest, TapHandlerRows) {
  MethodChannelRegistry registry;
  ChannelRegistryGuard guard(&registry);
  QStringList tapped;
  // The function takes no registry, so the guard has to be in place before this call for the
  // handler to land in the registry under test.
  registerSystemNotificationTapHandler([&](const QString& id) { tapped << id; });
  ASSERT_TRUE(registry.hasAppHandler(kNotifications));

  struct Row {
    const char* label;
    QString method;
    QVariant arguments;
    QStringList expected;
  };
  // Wraps a value as the argument map of a tap. Given QVariant(), it makes a map that has the key
  // "id" with an invalid value, which is a different case from the row with no key at all.
  auto idMap = [](const QVariant& id) {
    QVariantMap m;
    m.insert(QStringLiteral("id"), id);
    return QVariant(m);
  };
  const Row rows[] = {
      {"id", QStringLiteral("notificationActivated"), idMap(QStringLiteral("event-1")), {QStringLiteral("event-1")}},
      {"id trimmed", QStringLiteral("notificationActivated"), idMap(QStringLiteral("  event-2 \n")),
       {QStringLiteral("event-2")}},
      {"id not a text", QStringLiteral("notificationActivated"), idMap(42), {QStringLiteral("42")}},
      {"blank id", QStringLiteral("notificationActivated"), idMap(QStringLiteral("   ")), {}},
      {"missing id", QStringLiteral("notificationActivated"), QVariant(QVariantMap{}), {}},
      {"null id", QStringLiteral("notificationActivated"), idMap(QVariant()), {}},
      {"text argument", QStringLiteral("notificationActivated"), QVariant(QStringLiteral("event-3")), {}},
      {"no argument", QStringLiteral("notificationActivated"), QVariant(), {}},
      {"other method", QStringLiteral("notificationDismissed"), idMap(QStringLiteral("event-4")), {}},
      {"case differs", QStringLiteral("NotificationActivated"), idMap(QStringLiteral("event-5")), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    tapped.clear();
    // Ignored taps and unknown methods get the same reply as a delivered tap: success without a
    // value. Only the tapped list tells them apart.
    const MethodResult reply = registry.invokeApp(kNotifications, row.method, row.arguments);
    EXPECT_TRUE(reply.isSuccess());
    EXPECT_FALSE(reply.value().isValid());
    EXPECT_EQ(tapped, row.expected);
  }
}

TEST(SystemNotificationsTest, LatestTapHandlerWinsAndItsFailureBecomesAnErrorReply) {
  MethodChannelRegistry registry;
  ChannelRegistryGuard guard(&registry);
  QStringList first;
  QStringList second;
  registerSystemNotificationTapHandler([&](const QString& id) { first << id; });
  registerSystemNotificationTapHandler([&](const QString& id) { second << id; });
  QVariantMap args;
  args.insert(QStringLiteral("id"), QStringLiteral("e"));
  EXPECT_TRUE(registry.invokeApp(kNotifications, QStringLiteral("notificationActivated"), args).isSuccess());
  // Registering again replaces the earlier handler; the two are not both called.
  EXPECT_TRUE(first.isEmpty());
  EXPECT_EQ(second, QStringList{QStringLiteral("e")});

  // An exception from the tap handler does not escape invokeApp. It comes back as an error reply
  // carrying the text of what().
  registerSystemNotificationTapHandler([](const QString&) { throw std::runtime_error("task gone"); });
  const MethodResult reply = registry.invokeApp(kNotifications, QStringLiteral("notificationActivated"), args);
  EXPECT_TRUE(reply.isError());
  EXPECT_EQ(reply.errorMessage(), QStringLiteral("task gone"));
}

// Unlike the notification calls, closeMainWindow reports both a missing handler and an error
// answer by throwing MethodChannelError; isMissingHandler() tells the two apart.
TEST(WindowControlTest, CloseMainWindowPassesFailuresOn) {
  {
    ChannelRegistryGuard guard(nullptr);
    try {
      closeMainWindow();
      FAIL() << "expected a missing-handler failure";
    } catch (const MethodChannelError& error) {
      EXPECT_TRUE(error.isMissingHandler());
    }
  }
  MethodChannelRegistry registry;
  registry.setHostHandler(kWindowControl, [](const QString&, const QVariant&) {
    return MethodResult::error(QStringLiteral("busy"));
  });
  ChannelRegistryGuard guard(&registry);
  try {
    closeMainWindow();
    FAIL() << "expected an error answer";
  } catch (const MethodChannelError& error) {
    EXPECT_FALSE(error.isMissingHandler());
    EXPECT_EQ(error.code(), QStringLiteral("busy"));
  }
}

TEST(WindowControlTest, CloseMainWindowHidesTheHostWindow) {
  // Declared before the registry, so the window is still alive while handlers that were given its
  // address exist.
  QMainWindow window;
  // The window has to be visible first, or the final check would pass without closeMainWindow
  // doing anything.
  window.show();
  MethodChannelRegistry registry;
  registerHostChannels(registry, {&window, nullptr, nullptr});
  ChannelRegistryGuard guard(&registry);
  EXPECT_NO_THROW(closeMainWindow());
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
