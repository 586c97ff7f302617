// The host's answers on the three channels, row by row.

#include "host/host_channels.h"

#include <QMainWindow>
#include <gtest/gtest.h>

#include "support/platform_fakes.h"

using testing_support::RecordingCredentialStore;
using testing_support::RecordingReminderNotifier;

namespace {

const QString kWindowControl = QString::fromLatin1(channel_names::kWindowControl);
const QString kNotifications = QString::fromLatin1(channel_names::kSystemNotifications);
const QString kSecureStore = QString::fromLatin1(channel_names::kPasswordSecureStore);

// Entries are inserted one at a time, so a repeated key would keep its last value. Text literals
// become QString values and true stays a bool, which the rows about wrongly typed arguments depend
// on.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries) {
  QVariantMap result;
  for (const auto& [key, value] : entries) result.insert(key, value);
  return result;
}

// An answer in a form that compares and prints well in a table:
// "true", "false", "none", "text:<t>", "not implemented", "error".
std::string describe(const MethodResult& result) {
  // The two outcomes without a usable value are sorted out first, so value() is read only for a
  // successful answer.
  if (result.isNotImplemented()) return "not implemented";
  if (result.isError()) return "error";
  const QVariant& value = result.value();
  // An invalid QVariant is a success that carries nothing. It stays distinct from "false", so a
  // row can tell "no password to read" from "refused".
  if (!value.isValid()) return "none";
  if (value.typeId() == QMetaType::Bool) return value.toBool() ? "true" : "false";
  // The prefix keeps a text apart from the other answers: a stored password "true" is described as
  // "text:true", not as the bool "true".
  if (value.typeId() == QMetaType::QString) return "text:" + value.toString().toStdString();
  // A type the channels are not expected to answer with matches no row, so it shows up as a failed
  // comparison.
  return "other";
}

// Tests go through the registry as a caller on the application side would, then look at the window
// and the recording fakes to see what the call really did. The ReminderToast in between is the
// host's own class, so its title rule and its desktop entry callback are exercised too. GoogleTest
// builds a new fixture per test, so nothing recorded leaks from one test into the next.
class HostChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A QMainWindow starts out hidden. Without this, the checks that closeMainWindow hides it
    // would pass even if the method did nothing.
    window.show();
    notifier = std::make_shared<RecordingReminderNotifier>();
    // The callback stands in for ensuring the desktop entry. It just counts its calls and reports
    // success, so no test here writes an entry.
    toast = std::make_shared<ReminderToast>(notifier, [this] {
      ++shortcutCalls;
      return true;
    });
    store = std::make_shared<RecordingCredentialStore>();
    // Registration comes last because it is handed the toast and the store, which are null
    // pointers until the lines above have run.
    registerHostChannels(registry, {&window, toast, store});
  }

  // Leaving out the third parameter passes an invalid QVariant, which is how these tests express a
  // call without arguments.
  std::string call(const QString& channel, const QString& method, const QVariant& arguments = QVariant()) {
    return describe(registry.invokeHost(channel, method, arguments));
  }

  // Declared before the registry and so destroyed after it: the registration receives the bare
  // address of this window, which must stay valid as long as the registry exists.
  QMainWindow window;
  MethodChannelRegistry registry;
  std::shared_ptr<RecordingReminderNotifier> notifier;
  std::shared_ptr<ReminderToast> toast;
  std::shared_ptr<RecordingCredentialStore> store;
  int shortcutCalls = 0;
};

TEST_F(HostChannelsTest, RegistersTheThreeChannelsInOrder) {
  // The names are spelled out instead of using the constants above, so a changed constant fails
  // here. QStringList compares by position and length, so a swapped or an additional channel fails
  // as well.
  EXPECT_EQ(registry.hostChannels(), (QStringList{QStringLiteral("ombrix.windowControl"),
                                                  QStringLiteral("ombrix.systemNotifications"),
                                                  QStringLiteral("ombrix.passwordSecureStore")}));
}

TEST_F(HostChannelsTest, CloseMainWindowHidesTheWindowAndAnswersNoValue) {
  ASSERT_TRUE(window.isVisible());
  EXPECT_EQ(call(kWindowControl, QStringLiteral("closeMainWindow")), "none");
  EXPECT_FALSE(window.isVisible());
  // Hidden, not minimised or closed.
  EXPECT_FALSE(window.isMinimized());
  // Arguments are ignored; a second call on a hidden window is fine.
  EXPECT_EQ(call(kWindowControl, QStringLiteral("closeMainWindow"), map({{"x", true}})), "none");
}

TEST_F(HostChannelsTest, AHiddenWindowComesBackWhenRevealed) {
  call(kWindowControl, QStringLiteral("closeMainWindow"));
  ASSERT_FALSE(window.isVisible());
  // Two states have to be undone: hidden by the channel, and minimised by the user. For the
  // second, isVisible() alone proves nothing, because Qt counts a minimised window as visible;
  // hence the extra isMinimized() check.
  revealMainWindow(&window);
  EXPECT_TRUE(window.isVisible());
  window.showMinimized();
  revealMainWindow(&window);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
  // There is nothing to compare here. The check is that a null window is accepted and the call
  // returns.
  revealMainWindow(nullptr);
}

TEST_F(HostChannelsTest, CloseMainWindowWithoutAWindowStillAnswersNoValue) {
  // A second registry is needed because the fixture's one is already bound to a real window.
  MethodChannelRegistry bare;
  registerHostChannels(bare, {nullptr, toast, store});
  EXPECT_EQ(describe(bare.invokeHost(kWindowControl, QStringLiteral("closeMainWindow"), QVariant())), "none");
}

TEST_F(HostChannelsTest, MethodNamesAreComparedExactly) {
  struct Row {
    QString channel;
    QString method;
  };
  // The near misses are a different first letter case, a trailing space, an unrelated name and an
  // empty name. A comparison that ignored case or trimmed its input would let some of them
  // through.
  const Row rows[] = {
      {kWindowControl, QStringLiteral("CloseMainWindow")},
      {kWindowControl, QStringLiteral("closeMainWindow ")},
      {kWindowControl, QStringLiteral("hideMainWindow")},
      {kNotifications, QStringLiteral("RequestPermission")},
      {kNotifications, QStringLiteral("notificationActivated")},
      {kNotifications, QStringLiteral("")},
      {kSecureStore, QStringLiteral("HasPassword")},
      {kSecureStore, QStringLiteral("listPasswords")},
  };
  for (const Row& row : rows) {
    // The map has both a storage root and a title, so it satisfies the argument checks of either
    // channel. That matters for the secure store, which answers "false" to bad arguments before it
    // looks at the name and would hide the answer wanted here.
    const QVariant arguments = map({{"storageRootPath", "/data/root"}, {"title", "t"}});
    EXPECT_EQ(call(row.channel, row.method, arguments), "not implemented")
        << row.channel.toStdString() << " " << row.method.toStdString();
  }
  // A refused name must also have no effect: the window is still up, and neither fake was reached.
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(notifier->shown.empty());
  EXPECT_TRUE(store->calls.isEmpty());
}

TEST_F(HostChannelsTest, UnknownChannelIsNotImplemented) {
  // The method does exist on the window channel, so the channel name alone decides this answer.
  EXPECT_EQ(call(QStringLiteral("ombrix.other"), QStringLiteral("closeMainWindow")), "not implemented");
}

TEST_F(HostChannelsTest, NotificationRows) {
  struct Row {
    const char* label;
    QString method;
    QVariant arguments;
    bool notifierAnswer;
    std::string expected;
    // Counts what reached the notifier, not what it accepted. In the "service refuses" row the
    // answer is "false" but the count is 1, while the rows with a bad title or arguments stop
    // earlier and leave it at 0.
    int expectedShown;
  };
  const Row rows[] = {
      {"permission, no arguments", QStringLiteral("requestPermission"), QVariant(), true, "true", 0},
      {"permission, arguments ignored", QStringLiteral("requestPermission"), QVariant(QStringLiteral("x")), false,
       "true", 0},
      {"shown", QStringLiteral("showReminderNotification"), map({{"id", "e1"}, {"title", "T"}, {"body", "B"}}), true,
       "true", 1},
      {"service refuses", QStringLiteral("showReminderNotification"), map({{"title", "T"}, {"body", "B"}}), false,
       "false", 1},
      {"text argument", QStringLiteral("showReminderNotification"), QVariant(QStringLiteral("T")), true, "false", 0},
      {"list argument", QStringLiteral("showReminderNotification"), QVariant(QVariantList{QStringLiteral("T")}), true,
       "false", 0},
      {"no argument", QStringLiteral("showReminderNotification"), QVariant(), true, "false", 0},
      {"empty title", QStringLiteral("showReminderNotification"), map({{"title", ""}, {"body", "B"}}), true, "false",
       0},
      {"missing title", QStringLiteral("showReminderNotification"), map({{"body", "B"}}), true, "false", 0},
      {"title not a text", QStringLiteral("showReminderNotification"), map({{"title", true}, {"body", "B"}}), true,
       "false", 0},
      {"missing body", QStringLiteral("showReminderNotification"), map({{"title", "T"}}), true, "true", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // All rows share one fixture, so the record and the counter are cleared before each call.
    // Otherwise the second shown row would count 2 instead of 1.
    notifier->shown.clear();
    notifier->answer = row.notifierAnswer;
    shortcutCalls = 0;
    EXPECT_EQ(call(kNotifications, row.method, row.arguments), row.expected);
    EXPECT_EQ(int(notifier->shown.size()), row.expectedShown);
    // The desktop entry is ensured only on the way to a shown notification.
    EXPECT_EQ(shortcutCalls, row.expectedShown);
  }
}

TEST_F(HostChannelsTest, NotificationPassesTitleAndBodyAndIgnoresId) {
  // The text reaches the notifier unescaped. Escaping depends on what the notification service can
  // do, so it belongs to the notifier; doing it here too would escape twice.
  EXPECT_EQ(call(kNotifications, QStringLiteral("showReminderNotification"),
                 map({{"id", "ignored"}, {"title", "会议 A & B"}, {"body", "<1> 'x' \"y\""}})),
            "true");
  ASSERT_EQ(notifier->shown.size(), 1u);
  EXPECT_EQ(notifier->shown[0].first, QStringLiteral("会议 A & B"));
  EXPECT_EQ(notifier->shown[0].second, QStringLiteral("<1> 'x' \"y\""));
}

TEST_F(HostChannelsTest, NotifierFailureAnswersFalse) {
  // The failure has to be turned into an ordinary "false" answer on the way back, since an
  // exception leaving invokeHost would fail this test.
  notifier->throwOnNotify = true;
  EXPECT_EQ(call(kNotifications, QStringLiteral("showReminderNotification"), map({{"title", "T"}})), "false");
}

TEST_F(HostChannelsTest, SecureStoreChecksArgumentsBeforeTheMethodName) {
  const QString methods[] = {QStringLiteral("hasPassword"),    QStringLiteral("readPassword"),
                             QStringLiteral("savePassword"),   QStringLiteral("deletePassword"),
                             QStringLiteral("unknownMethod"),  QStringLiteral("")};
  // Seven bad arguments times six method names give 42 calls, all answering "false". That includes
  // readPassword, which answers "none" for a valid root without a password, and the unknown names,
  // which are "not implemented" once the root is valid.
  const std::pair<const char*, QVariant> badArguments[] = {
      {"no argument", QVariant()},
      {"text argument", QVariant(QStringLiteral("/data/root"))},
      {"bool argument", QVariant(true)},
      {"list argument", QVariant(QVariantList{QStringLiteral("/data/root")})},
      {"empty root", map({{"storageRootPath", ""}, {"password", "pw"}})},
      {"missing root", map({{"password", "pw"}})},
      {"root not a text", map({{"storageRootPath", true}, {"password", "pw"}})},
  };
  for (const auto& [label, arguments] : badArguments) {
    for (const QString& method : methods) {
      EXPECT_EQ(call(kSecureStore, method, arguments), "false") << label << " / " << method.toStdString();
    }
  }
  // The refusal happens ahead of the store: not even a lookup is made.
  EXPECT_TRUE(store->calls.isEmpty());
  EXPECT_TRUE(store->entries.empty());
}

TEST_F(HostChannelsTest, SecureStoreRoundTripKeepsRootsApart) {
  const QString rootA = QStringLiteral("/home/u/数据 A");
  const QString rootB = QStringLiteral("/home/u/数据 B");
  const auto args = [](const QString& root) { return map({{"storageRootPath", root}}); };

  struct Step {
    const char* label;
    QString method;
    QVariant arguments;
    std::string expected;
  };
  // The steps build on each other, so their order matters: "A reads new" needs "replace A" before
  // it, and "B kept" shows that deleting A left B alone. Deleting something absent counts as
  // success.
  const Step steps[] = {
      {"nothing stored yet", QStringLiteral("hasPassword"), args(rootA), "false"},
      {"read of nothing", QStringLiteral("readPassword"), args(rootA), "none"},
      {"delete of nothing", QStringLiteral("deletePassword"), args(rootA), "true"},
      {"save A", QStringLiteral("savePassword"), map({{"storageRootPath", rootA}, {"password", "secret-a"}}), "true"},
      {"A has", QStringLiteral("hasPassword"), args(rootA), "true"},
      {"B unaffected", QStringLiteral("hasPassword"), args(rootB), "false"},
      {"B reads nothing", QStringLiteral("readPassword"), args(rootB), "none"},
      {"A reads", QStringLiteral("readPassword"), args(rootA), "text:secret-a"},
      {"save B", QStringLiteral("savePassword"), map({{"storageRootPath", rootB}, {"password", "secret-b"}}), "true"},
      {"replace A", QStringLiteral("savePassword"), map({{"storageRootPath", rootA}, {"password", "secret-a2"}}),
       "true"},
      {"A reads new", QStringLiteral("readPassword"), args(rootA), "text:secret-a2"},
      {"delete A", QStringLiteral("deletePassword"), args(rootA), "true"},
      {"A gone", QStringLiteral("hasPassword"), args(rootA), "false"},
      {"A reads none", QStringLiteral("readPassword"), args(rootA), "none"},
      {"B kept", QStringLiteral("readPassword"), args(rootB), "text:secret-b"},
      {"a root that differs only by a trailing slash is another root", QStringLiteral("hasPassword"),
       args(rootB + QLatin1Char('/')), "false"},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(call(kSecureStore, step.method, step.arguments), step.expected) << step.label;
  }
  // The credential is named by the prefix and the root exactly as received.
  ASSERT_EQ(store->entries.size(), 1u);
  // Root A was deleted above, so the one entry left is B's and begin() is sure to be it.
  EXPECT_EQ(store->entries.begin()->first, QStringLiteral("Ombrix.PasswordSecureStore::/home/u/数据 B"));
}

TEST_F(HostChannelsTest, SecureStorePasswordOutsideTheBasicPlaneRoundTrips) {
  const QString password = QStringLiteral("pw-😀-𠜎-end");
  // Guards the test data itself. The password has 12 UTF-16 units, as both special characters take
  // two; the rest is 8 units long. With one unit each it would have 10, which is not greater than
  // 8 + 2.
  ASSERT_GT(password.size(), QStringLiteral("pw---end").size() + 2);  // surrogate pairs
  const QVariantMap root = map({{"storageRootPath", "/r"}});
  EXPECT_EQ(call(kSecureStore, QStringLiteral("savePassword"), map({{"storageRootPath", "/r"}, {"password", password}})),
            "true");
  // Goes past call() because the raw value is needed for the byte comparison below, not its
  // description.
  const MethodResult read = registry.invokeHost(kSecureStore, QStringLiteral("readPassword"), root);
  ASSERT_TRUE(read.isSuccess());
  EXPECT_EQ(read.value().toString(), password);
  EXPECT_EQ(read.value().toString().toUtf8(), QByteArray("pw-\xF0\x9F\x98\x80-\xF0\xA0\x9C\x8E-end"));
}

TEST_F(HostChannelsTest, SecureStoreEmptyOrMissingPasswordReadsAsAbsent) {
  EXPECT_EQ(call(kSecureStore, QStringLiteral("savePassword"), map({{"storageRootPath", "/r"}})), "true");
  EXPECT_EQ(call(kSecureStore, QStringLiteral("hasPassword"), map({{"storageRootPath", "/r"}})), "false");
  EXPECT_EQ(call(kSecureStore, QStringLiteral("readPassword"), map({{"storageRootPath", "/r"}})), "none");
  // A password that is not a text is not converted to "true". The save still answers "true", yet
  // the root has no password afterwards, just as when the password is left out.
  EXPECT_EQ(call(kSecureStore, QStringLiteral("savePassword"),
                 map({{"storageRootPath", "/r"}, {"password", QVariant(true)}})),
            "true");
  EXPECT_EQ(call(kSecureStore, QStringLiteral("hasPassword"), map({{"storageRootPath", "/r"}})), "false");
}

TEST_F(HostChannelsTest, SecureStoreFailuresAnswerFalse) {
  store->failWrites = true;
  store->failDeletes = true;
  EXPECT_EQ(call(kSecureStore, QStringLiteral("savePassword"), map({{"storageRootPath", "/r"}, {"password", "p"}})),
            "false");
  EXPECT_EQ(call(kSecureStore, QStringLiteral("hasPassword"), map({{"storageRootPath", "/r"}})), "false");
  // With a working store, deleting from a root without a password answers "true", so this "false"
  // can come only from the failing delete.
  EXPECT_EQ(call(kSecureStore, QStringLiteral("deletePassword"), map({{"storageRootPath", "/r"}})), "false");
}

}  // namespace
