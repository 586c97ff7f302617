// Stopping an open in progress: a cancelled open ends with
// KdbxCancelledError, never with a database or a file error.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "features/passwords/infrastructure/kdbx/kdbx_cancellation.h"
#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"
#include "features/passwords/infrastructure/kdbx/kdbx_format.h"
#include "features/passwords/infrastructure/kdbx/kdbx_test_tools.h"

using namespace kdbx_test;

namespace {

const QByteArray& smallFile() {
  static const QByteArray bytes = [] {
    const QDateTime now = at("2026-03-05T08:00:00Z");
    KdbxDatabase db = KdbxDatabase::create(QStringLiteral("v"), now);
    db.createEntry(db.rootGroup(), now)->setString(KdbxEntry::kTitle, QStringLiteral("entry"));
    return KdbxWriter::save(db, QStringLiteral("pw"));
  }();
  return bytes;
}

// The small file with other KDF settings and a repaired header hash. Its
// header HMAC no longer fits, so an open that is not cancelled ends with
// WrongPassword after the whole derivation.
QByteArray withKdf(const kdbx::VariantDictionary& kdf) {
  kdbx::OuterHeader h = kdbx::parseOuterHeader(smallFile());
  h.kdfParameters = kdf.serialize();
  const QByteArray header = kdbx::serializeOuterHeader(h);
  return header + kdbx::sha256({header}).toByteArray() + smallFile().mid(static_cast<qsizetype>(h.endOffset) + 32);
}

// Opens `bytes` on another thread, cancels after `delay` and returns what
// the open threw ("cancelled", "file error", or "opened").
std::string openAndCancel(const QByteArray& bytes, std::chrono::milliseconds delay) {
  KdbxCancellation cancel;
  auto result = std::async(std::launch::async, [&bytes, &cancel]() -> std::string {
    try {
      KdbxReader::open(bytes, QStringLiteral("pw"), nullptr, &cancel);
      return "opened";
    } catch (const KdbxCancelledError&) {
      return "cancelled";
    } catch (const KdbxError& e) {
      return "file error: " + e.message().toStdString();
    }
  });
  std::this_thread::sleep_for(delay);
  cancel.cancel();
  // A generous bound only keeps a broken cancel from hanging the run; the
  // uncancelled derivations below take far longer.
  if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return "still running";
  return result.get();
}

}  // namespace

TEST(KdbxReaderCancel, ACancelledOpenNeverStarts) {
  KdbxCancellation cancel;
  cancel.cancel();
  EXPECT_THROW(KdbxReader::open(smallFile(), QStringLiteral("pw"), nullptr, &cancel), KdbxCancelledError);
  // The same file opens without the cancel; the error text is ours.
  EXPECT_EQ(KdbxReader::open(smallFile(), QStringLiteral("pw")).rootGroup()->allEntries().size(), 1u);
  EXPECT_EQ(KdbxCancelledError().message(), QStringLiteral("已取消打开 KDBX 文件。"));
}

TEST(KdbxReaderCancel, AesKdfRoundsStopMidway) {
  // The most rounds the reader accepts: half a minute and more of work.
  kdbx::VariantDictionary kdf;
  kdf.setBytes("$UUID", kdbx::kdfAesId());
  kdf.setUInt64("R", kdbx::KdfLimits::kMaxAesKdfRounds);
  kdf.setBytes("S", QByteArray(32, 's'));
  EXPECT_EQ(openAndCancel(withKdf(kdf), std::chrono::milliseconds(300)), "cancelled");
}

TEST(KdbxReaderCancel, Argon2IsFollowedByACheck) {
  // One Argon2 run cannot be stopped; the open stops right after it instead
  // of going on to the payload.
  kdbx::VariantDictionary kdf;
  kdf.setBytes("$UUID", kdbx::kdfArgon2dId());
  kdf.setBytes("S", QByteArray(32, 's'));
  kdf.setUInt32("P", 1);
  kdf.setUInt64("M", 64ull << 20);
  kdf.setUInt64("I", 20);
  kdf.setUInt32("V", 0x13);
  EXPECT_EQ(openAndCancel(withKdf(kdf), std::chrono::milliseconds(100)), "cancelled");
}
