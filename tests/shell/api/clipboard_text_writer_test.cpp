/*
 * Checks how text gets onto the clipboard: the retry loop on its own and the real application
 * clipboard. The loop takes its write and its wait as functions, so BusyClipboard can refuse a
 * chosen number of attempts and record the waits without sleeping. The second test writes a
 * secret, the empty text and plain text in turn, each write replacing what the one before left.
 */
#include "shell/api/clipboard_text_writer.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <stdexcept>
#include <vector>

namespace {

// A clipboard that is busy `failures` times, recording the waits.
struct BusyClipboard {
  int failures = 0;
  std::vector<int> waits;
  int attempts = 0;
  QString text;
  bool run(const QString& value) {
    return setClipboardTextWithRetry(
        value,
        [this](const QString& t) {
          ++attempts;
          // Refuses the first `failures` attempts: with 1, attempt 1 fails and attempt 2 stores
          // the text.
          if (attempts <= failures) return false;
          text = t;
          return true;
        },
        [this](int ms) { waits.push_back(ms); });
  }
};

TEST(NotesEditorClipboardTest, WriterRetriesWithItsWaits) {
  BusyClipboard always{4};
  EXPECT_FALSE(always.run("x"));
  EXPECT_EQ(always.attempts, 4);
  // A wait comes before each attempt, the first of 0 ms, and after four refusals the loop gives
  // up: 0 + 40 + 120 + 240 = 400 ms in all.
  EXPECT_EQ(always.waits, (std::vector<int>{0, 40, 120, 240}));
  EXPECT_TRUE(always.text.isEmpty());

  BusyClipboard once{1};
  EXPECT_TRUE(once.run(QString::fromUtf8("第二次")));
  EXPECT_EQ(once.attempts, 2);
  EXPECT_EQ(once.waits, (std::vector<int>{0, 40}));
  EXPECT_EQ(once.text, QString::fromUtf8("第二次"));

  BusyClipboard free{0};
  EXPECT_TRUE(free.run("y"));
  EXPECT_EQ(free.waits, (std::vector<int>{0}));

  // Failures other than a busy clipboard reach the caller at once.
  int attempts = 0;
  EXPECT_THROW(setClipboardTextWithRetry(
                   "z",
                   [&](const QString&) -> bool {
                     ++attempts;
                     throw std::runtime_error("broken");
                   },
                   [](int) {}),
               std::runtime_error);
  EXPECT_EQ(attempts, 1);
}

TEST(ClipboardTextWriterTest, SecretsCarryTheManagerHintAndTheEmptyTextClears) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  ASSERT_NE(clipboard, nullptr);
  ASSERT_TRUE(writeApplicationClipboardText(QStringLiteral("s3cret"), true));
  EXPECT_EQ(readApplicationClipboardText(), QString("s3cret"));
  ASSERT_NE(clipboard->mimeData(), nullptr);
  EXPECT_EQ(clipboard->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
  ASSERT_TRUE(setClipboardTextWithRetry(QString()));
  EXPECT_EQ(readApplicationClipboardText(), QString());
  ASSERT_TRUE(writeApplicationClipboardText(QStringLiteral("plain")));
  // The hint must not outlast the secret, or plain text would go on being marked as one.
  EXPECT_FALSE(clipboard->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
}

}  // namespace
