#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "features/passwords/infrastructure/kdbx/kdbx_cancellation.h"
#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"

// The binary layers of a KDBX file: outer header, KDF parameters and their
// limits, key schedule, the HMAC block stream of KDBX 4 and the hashed block
// stream of KDBX 3.1. The XML layer is in the reader and the writer.
namespace kdbx {

inline constexpr std::uint32_t kSignature1 = 0x9AA2D903;
inline constexpr std::uint32_t kSignature2 = 0xB54BFB67;
inline constexpr std::uint32_t kSignature2Kdb1 = 0xB54BFB65;

// Cipher and KDF identifiers (16 bytes each, as stored).
QByteArray cipherAes256Id();
QByteArray cipherChaCha20Id();
QByteArray cipherTwofishId();
QByteArray cipherAes128Id();
QByteArray kdfAesId();
QByteArray kdfArgon2dId();
QByteArray kdfArgon2idId();

enum class HeaderField : std::uint8_t {
  End = 0,
  Comment = 1,
  CipherId = 2,
  CompressionFlags = 3,
  MasterSeed = 4,
  TransformSeed = 5,
  TransformRounds = 6,
  EncryptionIv = 7,
  ProtectedStreamKey = 8,
  StreamStartBytes = 9,
  InnerRandomStreamId = 10,
  KdfParameters = 11,
  PublicCustomData = 12,
};

enum class InnerHeaderField : std::uint8_t { End = 0, InnerRandomStreamId = 1, InnerRandomStreamKey = 2, Binary = 3 };

// The typed key/value map of the KDF parameters and the public custom data.
class VariantDictionary {
 public:
  enum class Type : std::uint8_t {
    UInt32 = 0x04, UInt64 = 0x05, Bool = 0x08, Int32 = 0x0C, Int64 = 0x0D, String = 0x18, Bytes = 0x42,
  };
  struct Value {
    Type type = Type::Bytes;
    QByteArray raw;  // as stored, little-endian for numbers
  };

  // Throws KdbxError (HeaderCorrupt) on malformed input.
  static VariantDictionary parse(const QByteArray& bytes);
  QByteArray serialize() const;

  void setUInt32(const QString& key, std::uint32_t v);
  void setUInt64(const QString& key, std::uint64_t v);
  void setBytes(const QString& key, const QByteArray& v);

  const Value* find(const QString& key) const;
  // A non-negative integer of any integer type; nothing when absent or not an integer.
  std::optional<std::uint64_t> unsignedValue(const QString& key) const;
  std::optional<QByteArray> bytes(const QString& key) const;

 private:
  void set(const QString& key, Type type, const QByteArray& raw);
  std::vector<std::pair<QString, Value>> items_;
};

// The outer header as read from or written to a file.
struct OuterHeader {
  std::uint16_t versionMajor = 4;
  std::uint16_t versionMinor = 1;
  QByteArray cipherId;
  std::uint32_t compressionFlags = 1;
  QByteArray masterSeed;
  QByteArray encryptionIv;
  QByteArray kdfParameters;      // KDBX 4: serialized variant dictionary
  QByteArray publicCustomData;   // KDBX 4: serialized variant dictionary, may be empty
  // KDBX 3.1 only: the AES-KDF settings and the inner stream live here.
  QByteArray transformSeed;
  std::uint64_t transformRounds = 0;
  QByteArray protectedStreamKey;
  QByteArray streamStartBytes;
  std::uint32_t innerRandomStreamId = 0;
  // Filled by parseOuterHeader: the header bytes the hashes cover and the
  // offset where the stored hash and HMAC start.
  QByteArray rawBytes;
  std::size_t endOffset = 0;
};

// Parses the signatures, the version (4.x or 3.1) and the header fields.
// Checks neither hash nor HMAC. Throws KdbxError: Empty, NotKdbx,
// UnsupportedVersion, Truncated, HeaderCorrupt.
OuterHeader parseOuterHeader(const QByteArray& file);
// The header bytes of a KDBX 4 header, signatures through the end field.
QByteArray serializeOuterHeader(const OuterHeader& header);
// The KDF parameters of a header: the stored dictionary of KDBX 4, or the
// AES-KDF settings of a KDBX 3.1 header in the same form.
VariantDictionary kdfParametersOf(const OuterHeader& header);

// The key derivation settings the reader accepts. A file past any of them is
// refused before any derivation runs, since a hostile file could otherwise
// keep a worker busy for hours. They are several times what KDBX programs
// choose for five seconds of derivation, the longest keepassxc-cli offers:
// on the machine they were measured on, five seconds were 277,777,792
// AES-KDF rounds, and 160 Argon2d passes over 64 MiB with 8 lanes (105 with
// one lane), that is about 10 GiB of memory passes.
struct KdfLimits {
  // About 38 s here; the rounds run in chunks that watch for a cancel.
  static constexpr std::uint64_t kMaxAesKdfRounds = 2000000000;
  static constexpr std::uint64_t kMaxArgon2Iterations = 100000;
  static constexpr std::uint64_t kMaxArgon2MemoryBytes = std::uint64_t(2) << 30;
  static constexpr std::uint64_t kMaxArgon2Parallelism = 1024;
  // Memory times iterations, in KiB passes (32 GiB): one Argon2 run cannot
  // be interrupted, and this bounds it to about a minute here at worst.
  static constexpr std::uint64_t kMaxArgon2WorkKiB = std::uint64_t(32) << 20;
};
// Throws UnsupportedKdf with the setting and its limit when the parameters
// ask for more than KdfLimits allows; unknown or incomplete parameters pass
// (transformKey refuses them).
void checkKdfLimits(const VariantDictionary& kdf);

// The KDF named by the parameters, applied to the composite key, after the
// limits check. Throws UnsupportedKdf or HeaderCorrupt, and
// KdbxCancelledError when `cancel` is set before, during (AES-KDF) or right
// after (Argon2) the derivation.
SecureBytes transformKey(const SecureBytes& compositeKey, const VariantDictionary& kdf,
                         const KdbxCancellation* cancel = nullptr);
// SHA-256(SHA-256(UTF-8 password)): the composite key of a password alone.
SecureBytes passwordCompositeKey(const QString& password);

// Keys derived from the master seed and the transformed key.
struct PayloadKeys {
  SecureBytes cipherKey;  // SHA-256(seed || transformed)
  SecureBytes hmacKey;    // SHA-512(seed || transformed || 0x01)
};
PayloadKeys derivePayloadKeys(const QByteArray& masterSeed, const SecureBytes& transformedKey);
// The HMAC key of one block: SHA-512(index as uint64 LE || hmacKey).
SecureBytes blockHmacKey(std::uint64_t index, const SecureBytes& hmacKey);
// The HMAC-SHA-256 stored after the header hash.
QByteArray headerHmac(const QByteArray& headerBytes, const SecureBytes& hmacKey);

// Splits `data` into HMAC blocks of `blockSize` bytes and the final empty block.
QByteArray writeHmacBlocks(const QByteArray& data, const SecureBytes& hmacKey, std::size_t blockSize = 1048576);
// Reads the block stream that starts at `offset`, verifying every block.
// Throws Truncated or BlockCorrupt.
SecureBytes readHmacBlocks(const QByteArray& file, std::size_t offset, const SecureBytes& hmacKey,
                           const KdbxCancellation* cancel = nullptr);
// Reads the hashed block stream of a decrypted KDBX 3.1 payload from
// `offset`: blocks of index, SHA-256 and size, ended by an empty block with
// a zero hash. Throws Truncated or BlockCorrupt.
SecureBytes readHashedBlocks(const SecureBytes& data, std::size_t offset, const KdbxCancellation* cancel = nullptr);

}  // namespace kdbx
