/*
 * Puts text on the clipboard by waiting, writing and reading back until an attempt holds or the
 * waits run out. The retry loop knows only the two functions it is given; the one-argument
 * overload plugs in the real clipboard and an event-loop wait.
 */
#include "shell/api/clipboard_text_writer.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

bool setClipboardTextWithRetry(const QString& text, const ClipboardTextWriter& write, const ClipboardSleeper& sleep) {
  for (const int wait : kClipboardRetryWaitsMs) {
    sleep(wait);
    if (write(text)) return true;
  }
  return false;
}

bool writeApplicationClipboardText(const QString& text, bool secret) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  if (secret) {
    auto* data = new QMimeData();
    data->setText(text);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of the data, so it is not deleted here.
    clipboard->setMimeData(data);
  } else {
    clipboard->setText(text);
  }
  // The desktop may refuse ownership; reading back tells whether it took.
  return clipboard->text() == text;
}

void sleepWithEventLoop(int milliseconds) {
  if (milliseconds <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  // Other events, user input included, are handled during the wait, so callers may find their
  // state changed afterwards.
  loop.exec();
}

bool setClipboardTextWithRetry(const QString& text) {
  return setClipboardTextWithRetry(
      text, [](const QString& value) { return writeApplicationClipboardText(value); }, &sleepWithEventLoop);
}

std::optional<QString> readApplicationClipboardText() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return std::nullopt;
  return clipboard->text();
}
