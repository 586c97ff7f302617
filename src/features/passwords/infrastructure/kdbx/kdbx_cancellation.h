#pragma once

#include <QString>
#include <atomic>
#include <stdexcept>

// Lets another thread stop an open in progress. The reader checks it before
// and after key derivation, while it runs the AES-KDF rounds, between
// payload blocks and while it parses the document; a single Argon2 run
// cannot be interrupted, which the reader's limits on the Argon2 settings
// keep short.
class KdbxCancellation {
 public:
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> cancelled_{false};
};

// Thrown instead of a result when an open was cancelled. Not a KdbxError:
// nothing is wrong with the file, the user stopped the open.
class KdbxCancelledError : public std::runtime_error {
 public:
  KdbxCancelledError() : std::runtime_error(QStringLiteral("已取消打开 KDBX 文件。").toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};

namespace kdbx {
inline void throwIfCancelled(const KdbxCancellation* cancel) {
  if (cancel && cancel->isCancelled()) throw KdbxCancelledError();
}
}  // namespace kdbx
