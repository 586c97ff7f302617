/*
 * Checks the functions that ask for, read, save and delete a quick unlock password through a host
 * method channel. They take no registry as an argument, so each test builds one and puts it in
 * place with a ChannelRegistryGuard. The tests go from canned answers, through inputs that must
 * not reach the channel and an answer asked for ahead on pool threads, to the real host handler on
 * top of a recording credential store. The guard is declared after the registry it points to and
 * so is gone before it.
 */
#include "features/passwords/infrastructure/password_quick_unlock.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <memory>
#include <mutex>

#include "host/host_channels.h"
#include "support/platform_fakes.h"

using testing_support::ChannelRegistryGuard;
using testing_support::RecordingCredentialStore;

namespace {

const QString kChannel = QString::fromLatin1(channel_names::kPasswordSecureStore);

// The channel answers every method with `answer`, recording the calls.
struct AnsweringChannel {
  // The handler set below captures `this`, so the object has to stay where it was built for as
  // long as the registry is in use.
  MethodChannelRegistry registry;
  // Filled without a lock, unlike the list in the asked-ahead test, whose questions come from pool
  // threads.
  QStringList calls;
  QVariantList arguments;
  explicit AnsweringChannel(MethodResult answer) {
    registry.setHostHandler(kChannel, [this, answer](const QString& method, const QVariant& args) {
      calls << method;
      arguments << args;
      return answer;
    });
  }
};

// Runs the same four calls against each kind of answer. Errors and a missing handler must come out
// as plain "no" results and not as exceptions.
TEST(PasswordQuickUnlockTest, WrapperTable) {
  struct Case {
    const char* name;
    std::optional<MethodResult> answer;  // none: no handler at all
    // True for the boolean answer true alone; a text does not count as a yes.
    bool available;
    // Text is trimmed on reading, and blank text counts as no password: "  secret pw \n" gives
    // "secret pw", "   " gives nothing.
    std::optional<QString> read;
    // Follows whether the call succeeded and not what it answered: even success(false) counts as
    // saved.
    bool saved;
  };
  const std::vector<Case> cases = {
      {"no handler", std::nullopt, false, std::nullopt, false},
      {"error answer", MethodResult::error("failed", "store locked"), false, std::nullopt, false},
      {"not implemented", MethodResult::notImplemented(), false, std::nullopt, false},
      {"null answer", MethodResult::success(), false, std::nullopt, true},
      {"false", MethodResult::success(false), false, std::nullopt, true},
      {"true", MethodResult::success(true), true, std::nullopt, true},
      {"blank text", MethodResult::success(QStringLiteral("   ")), false, std::nullopt, true},
      {"padded text", MethodResult::success(QStringLiteral("  secret pw \n")), false, QString("secret pw"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweringChannel channel(c.answer.value_or(MethodResult::success()));
    MethodChannelRegistry empty;
    // Without an answer the empty registry is put in place, and `channel` stays unused although it
    // was built.
    ChannelRegistryGuard guard(c.answer ? &channel.registry : &empty);
    EXPECT_EQ(passwordQuickUnlockAvailable("  /data/root "), c.available);
    EXPECT_EQ(readPasswordQuickUnlock("/data/root"), c.read);
    EXPECT_EQ(savePasswordQuickUnlock("/data/root", "pw"), c.saved);
    // Returns nothing to compare, so all there is to check is that an error answer does not escape
    // as an exception.
    EXPECT_NO_THROW(clearPasswordQuickUnlock("/data/root"));
    if (c.answer) {
      // Compares the whole list: each function sends exactly one call, in the order used above.
      EXPECT_EQ(channel.calls, (QStringList{"hasPassword", "readPassword", "savePassword", "deletePassword"}));
      // The root is trimmed before it is sent.
      EXPECT_EQ(channel.arguments.front().toMap().value("storageRootPath").toString(), "/data/root");
    }
  }
}

TEST(PasswordQuickUnlockTest, EmptyRootsAndPasswordsSendNothing) {
  // The channel would say yes to anything, so a "no" below has to come from the functions
  // themselves.
  AnsweringChannel channel(MethodResult::success(true));
  ChannelRegistryGuard guard(&channel.registry);
  EXPECT_FALSE(passwordQuickUnlockAvailable("   "));
  EXPECT_EQ(readPasswordQuickUnlock(""), std::nullopt);
  EXPECT_FALSE(savePasswordQuickUnlock(" ", "pw"));
  EXPECT_FALSE(savePasswordQuickUnlock("/root", ""));
  clearPasswordQuickUnlock("  ");
  EXPECT_TRUE(channel.calls.isEmpty());
  // A password with blanks around it is sent as it is.
  EXPECT_TRUE(savePasswordQuickUnlock("/root", " pw "));
  EXPECT_EQ(channel.arguments.back().toMap().value("password").toString(), " pw ");
}

// At most one answer is kept, together with its root. Taking it, asking for another root, or
// saving or clearing that root's password empties the place.
TEST(PasswordQuickUnlockTest, AnAnswerAskedAheadIsHandedOutOnceForItsRootUntilTheRootsPasswordChanges) {
  // The questions come from pool threads.
  std::mutex mutex;
  QStringList asked;
  MethodChannelRegistry registry;
  registry.setHostHandler(kChannel, [&](const QString& method, const QVariant& args) {
    const std::lock_guard lock(mutex);
    asked << method + QLatin1Char(' ') + args.toMap().value("storageRootPath").toString();
    return MethodResult::success(true);
  });
  ChannelRegistryGuard guard(&registry);
  // Returns a copy made under the lock, so a check never reads the list while a pool thread
  // appends to it.
  auto askedSoFar = [&] {
    const std::lock_guard lock(mutex);
    return asked;
  };

  askPasswordQuickUnlockAhead(" /data/a ");
  EXPECT_FALSE(takePasswordQuickUnlockAskedAhead("/data/b").has_value()) << "another root's";
  // The take for the other root just before must have left the kept answer in place. The root was
  // trimmed when asked, so the tidy path matches.
  std::optional<QFuture<bool>> answer = takePasswordQuickUnlockAskedAhead("/data/a");
  ASSERT_TRUE(answer.has_value());
  // result() blocks until the pool thread has answered; after that the list can be compared
  // without a race.
  EXPECT_TRUE(answer->result());
  EXPECT_FALSE(takePasswordQuickUnlockAskedAhead("/data/a").has_value()) << "handed out once";
  EXPECT_EQ(askedSoFar(), QStringList{"hasPassword /data/a"});

  // A question for another root replaces the kept one.
  askPasswordQuickUnlockAhead("/data/a");
  askPasswordQuickUnlockAhead("/data/b");
  EXPECT_FALSE(takePasswordQuickUnlockAskedAhead("/data/a").has_value());
  answer = takePasswordQuickUnlockAskedAhead("/data/b");
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->result());

  // Saving or clearing the root's password drops the answer; another
  // root's password leaves it.
  askPasswordQuickUnlockAhead("/data/a");
  EXPECT_TRUE(savePasswordQuickUnlock("/data/a", "pw"));
  EXPECT_FALSE(takePasswordQuickUnlockAskedAhead("/data/a").has_value());
  askPasswordQuickUnlockAhead("/data/a");
  clearPasswordQuickUnlock("/data/a");
  EXPECT_FALSE(takePasswordQuickUnlockAskedAhead("/data/a").has_value());
  askPasswordQuickUnlockAhead("/data/a");
  clearPasswordQuickUnlock("/data/b");
  answer = takePasswordQuickUnlockAskedAhead("/data/a");
  ASSERT_TRUE(answer.has_value());
  answer->waitForFinished();

  // An empty root asks nothing.
  askPasswordQuickUnlockAhead("  ");
  EXPECT_FALSE(takePasswordQuickUnlockAskedAhead("").has_value());
  // Questions whose answers were dropped or replaced still run to their end. They have to be
  // finished before counting, and before the locals that the handler refers to go away.
  QThreadPool::globalInstance()->waitForDone();
  // Five times a question for /data/a was asked ahead: once at the start, once before the
  // replacement, then before the save and before each of the two clears.
  EXPECT_EQ(askedSoFar().count(QStringLiteral("hasPassword /data/a")), 5);
}

TEST(PasswordQuickUnlockTest, ThroughTheHostChannelIntoACredentialStore) {
  // Shared with the handler, so that the test can look at the recorded calls and switch on failing
  // writes later.
  auto store = std::make_shared<RecordingCredentialStore>();
  MethodChannelRegistry registry;
  registerHostChannels(registry, {nullptr, nullptr, store});
  ChannelRegistryGuard guard(&registry);
  EXPECT_FALSE(passwordQuickUnlockAvailable("/root"));
  EXPECT_FALSE(savePasswordQuickUnlock("/root", ""));
  EXPECT_TRUE(store->calls.filter("write").isEmpty());  // nothing for an empty password
  // Saved under a padded root and found under the tidy one below, so both must lead to the same
  // stored item.
  EXPECT_TRUE(savePasswordQuickUnlock(" /root ", "master pw"));
  EXPECT_TRUE(passwordQuickUnlockAvailable("/root"));
  EXPECT_EQ(readPasswordQuickUnlock("/root"), QString("master pw"));
  // Passwords are kept per root: one saved for /root does not show up for another.
  EXPECT_EQ(readPasswordQuickUnlock("/other"), std::nullopt);
  clearPasswordQuickUnlock("/root");
  EXPECT_FALSE(passwordQuickUnlockAvailable("/root"));
  // A store that refuses the write: the save still answers true.
  store->failWrites = true;
  EXPECT_TRUE(savePasswordQuickUnlock("/root", "again"));
  // The true from the save does not prove that anything was stored; asking again does, and here it
  // says no.
  EXPECT_FALSE(passwordQuickUnlockAvailable("/root"));
}

}  // namespace
