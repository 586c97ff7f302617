/*
 * Checks which exceptions count as ignorable clipboard failures and that an installed guard claims
 * just those. The first test feeds the predicate pairs of code and message, then whole exceptions.
 * The second sends exceptions through the uncaught error report, first with the guard in place and
 * then after removing it. The guard is process-wide state, so the order of install, report and
 * removal matters.
 */
#include "shell/bootstrap/clipboard_error_guard.h"

#include <gtest/gtest.h>

#include "core/diagnostics/init_diagnostics.h"
#include "core/platform/method_channel.h"

TEST(ClipboardErrorGuardTest, OnlyTheTwoClipboardFailuresAreIgnorable) {
  struct Case {
    QString code;
    std::optional<QString> message;
    bool ignorable;
  };
  // The code is compared as a whole after trimming and ignoring case, so clipboard_error fails;
  // the message only has to contain one of the two phrases, so the padded text ending in (busy)
  // passes.
  const std::vector<Case> cases = {
      {"Clipboard error", QString("Unable to get clipboard data"), true},
      {"  CLIPBOARD ERROR ", QString("  failed: unable to set clipboard data (busy)  "), true},
      {"clipboard error", std::nullopt, false},
      {"clipboard error", QString("unable to open clipboard"), false},
      {"clipboard_error", QString("unable to get clipboard data"), false},
      {"other", QString("unable to get clipboard data"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isIgnorableClipboardException(c.code, c.message), c.ignorable) << c.code.toStdString();
  }
  auto channelError = [](MethodResult::Kind kind, const QString& code, const QString& message) {
    return std::make_exception_ptr(MethodChannelError(kind, "ombrix.clipboard", "getData", code, message));
  };
  EXPECT_TRUE(isIgnorableClipboardException(
      channelError(MethodResult::Kind::Error, "Clipboard error", "Unable to get clipboard data")));
  EXPECT_FALSE(isIgnorableClipboardException(
      channelError(MethodResult::Kind::NotImplemented, "Clipboard error", "Unable to get clipboard data")));
  // Matching words are not enough: the exception has to be a MethodChannelError.
  EXPECT_FALSE(isIgnorableClipboardException(
      std::make_exception_ptr(std::runtime_error("Clipboard error: Unable to get clipboard data"))));
  EXPECT_FALSE(isIgnorableClipboardException(std::exception_ptr()));
}

TEST(ClipboardErrorGuardTest, TheInstalledGuardClaimsOnlyClipboardFailures) {
  installClipboardErrorGuard();
  const auto clipboard = std::make_exception_ptr(MethodChannelError(
      MethodResult::Kind::Error, "ombrix.clipboard", "setData", "clipboard error", "Unable to set clipboard data"));
  EXPECT_TRUE(reportUncaughtPlatformError(clipboard));
  EXPECT_FALSE(reportUncaughtPlatformError(std::make_exception_ptr(std::runtime_error("boom"))));
  setUncaughtErrorGuard(nullptr);
  EXPECT_FALSE(reportUncaughtPlatformError(clipboard));
}
