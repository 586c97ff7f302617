// Texts that carry a name the user typed (or a host, or a path) show it as
// typed, even when it holds "%1" or "%2": a name is never read as a
// placeholder of the text around it.

#include <gtest/gtest.h>

#include <QDir>
#include <cerrno>
#include <cstring>
#include <functional>

#include "core/storage/storage_fs.h"
#include "features/it_tools/domain/network/network_tool_text.h"
#include "features/navigation/presentation/navigator_texts.h"
#include "support/test_support.h"

namespace {

// Holds both markers because chained arg calls would fill them: "%1:%2" given this name and then
// 80 would become "a80b%2:%2".
const QString kName = QStringLiteral("a%1b%2");

// The text is a function, so it is built only when the loop reaches its case, while the expected
// string is built with the table.
struct Case {
  const char* what;
  std::function<QString()> text;
  QString expected;
};

// Turns a thrown std::exception into its message so that a failure can be compared like the other
// texts. A run that throws nothing yields a fixed string, which fails the comparison instead of
// passing unnoticed.
QString failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return QStringLiteral("(no failure)");
}

}  // namespace

TEST(UserTextPlaceholders, ANameWithPlaceholdersShowsAsTyped) {
  testing_support::TempDir dir;
  // The path itself holds the markers. Nothing here creates "gone.tmp", so renaming it onto this
  // path fails with ENOENT, and the expected text passes all four values to one arg call, which
  // leaves markers inside them alone.
  const QString target = dir.file(kName);
  const std::vector<Case> cases{
      {"deleting a category with links", [] { return NavigatorTexts::deleteCategoryQuestion(kName, 3); },
       QStringLiteral("删除“a%1b%2”以及其中的 3 个链接？")},
      {"deleting an empty category", [] { return NavigatorTexts::deleteCategoryQuestion(kName, 0); },
       QStringLiteral("删除“a%1b%2”？")},
      {"the TCP probe's run",
       [] { return network_tool_text::tcpReport({kName, 80, {}, QString(), QString(), 5}).run->detail; },
       QStringLiteral("tcp a%1b%2:80 / 5 ms")},
      {"the UDP probe's run",
       [] { return network_tool_text::udpReport({kName, 53, {}, 4, QString(), 0, 5, false, QString()}).run->detail; },
       QStringLiteral("udp a%1b%2:53 / 5 ms / sent=4")},
      {"the UDP probe's local address",
       [] {
         const QString report = network_tool_text::udpReport({"h", 53, {}, 4, kName, 5353, 5, false, QString()}).output;
         // Keeps just the lines with the local address label, so the case does not depend on the
         // rest of the report.
         return report.split('\n').filter(QStringLiteral("本地出口")).join(QString());
       },
       QStringLiteral("本地出口：a%1b%2:5353")},
      {"the DNS lookup's run", [] { return network_tool_text::dnsReport(kName, {{"ipv4", "10.0.0.1"}}).run->detail; },
       QStringLiteral("a%1b%2 / 1 results")},
      {"a failed rename onto the name",
       [&] { return failureOf([&] { StorageFs::replaceFileWithRetries(target, dir.file("gone.tmp")); }); },
       QStringLiteral("Cannot rename file to '%1' (OS Error: %2, errno = %3), path = '%4'")
           .arg(target, QString::fromLocal8Bit(std::strerror(ENOENT)), QString::number(ENOENT), dir.file("gone.tmp"))},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text(), c.expected) << c.what;
}
