#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "features/passwords/infrastructure/kdbx/kdbx_cancellation.h"
#include "features/passwords/infrastructure/kdbx/kdbx_database.h"

// What the reader learned about a file's settings (for checks and tests).
struct KdbxFileInfo {
  std::uint16_t versionMajor = 0;
  std::uint16_t versionMinor = 0;
  QByteArray cipherId;
  std::uint32_t compressionFlags = 0;
  QByteArray kdfId;
  std::uint64_t argon2Memory = 0;
  std::uint64_t argon2Iterations = 0;
  std::uint64_t argon2Parallelism = 0;
  std::uint64_t argon2Version = 0;
  int argon2SaltSize = 0;
  std::uint64_t aesKdfRounds = 0;
  int masterSeedSize = 0;
  int encryptionIvSize = 0;
  std::uint32_t innerRandomStreamId = 0;
  int innerRandomStreamKeySize = 0;
};

// Opens KDBX 4.x and 3.1 files with a password-only key: outer ciphers
// AES-256-CBC and ChaCha20, key derivation Argon2d, Argon2id and AES-KDF
// (KDBX 3.1: AES-KDF only), payload uncompressed or gzip, inner streams
// ChaCha20 and Salsa20. KDBX 4: the header hash, the header HMAC and every
// block HMAC are verified before any content is used. KDBX 3.1: the stream
// start bytes, every block hash and the document's header hash are verified.
// Key derivation settings past `kdbx::KdfLimits` are refused before any
// derivation. Every failure throws KdbxError and yields no database; a set
// `cancel` makes the open throw KdbxCancelledError.
class KdbxReader {
 public:
  static KdbxDatabase open(const QByteArray& bytes, const QString& password, KdbxFileInfo* info = nullptr,
                           const KdbxCancellation* cancel = nullptr);

  // The decrypted, decompressed payload (inner header, then XML) to a
  // database. Public for the fuzz harness; throws KdbxError.
  static KdbxDatabase parsePayload(const QByteArray& payload, KdbxFileInfo* info = nullptr);
};
