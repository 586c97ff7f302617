#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"
#include "features/passwords/infrastructure/kdbx/kdbx_database.h"

// How a file is written. The defaults are the vault file settings of the
// password module: KDBX 4.1, AES-256-CBC, gzip, Argon2d (1 MiB, 2 passes,
// parallelism 1, version 0x13, 32-byte salt) and the ChaCha20 inner stream
// with a 64-byte key. The other choices exist for tests and benchmarks.
struct KdbxWriterSettings {
  enum class Cipher { Aes256, ChaCha20 };
  enum class Kdf { Argon2d, Argon2id, AesKdf };

  Cipher cipher = Cipher::Aes256;
  Kdf kdf = Kdf::Argon2d;
  std::uint64_t argon2MemoryBytes = 1048576;
  std::uint64_t argon2Iterations = 2;
  std::uint32_t argon2Parallelism = 1;
  std::uint64_t aesKdfRounds = 100000;
  bool gzip = true;
  kdbx::InnerRandomStream::Algorithm innerStream = kdbx::InnerRandomStream::Algorithm::ChaCha20;
  // Written when the database's metadata names no generator.
  QString generator = QStringLiteral("Orvelle");
};

class KdbxWriter {
 public:
  // The database as KDBX 4.1 bytes under `password` (UTF-8, the only key
  // component). Fresh master seed, IV, KDF salt and inner key every time.
  static QByteArray save(const KdbxDatabase& db, const QString& password,
                         const KdbxWriterSettings& settings = KdbxWriterSettings());
};
