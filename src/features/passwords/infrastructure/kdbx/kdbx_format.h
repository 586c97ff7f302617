#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"

// The binary layers of a KDBX 4 file: outer header, KDF parameters, key
// schedule and the HMAC block stream. The XML layer is in the reader and
// the writer.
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
  QByteArray kdfParameters;      // serialized variant dictionary
  QByteArray publicCustomData;   // serialized variant dictionary, may be empty
  // Filled by parseOuterHeader: the header bytes the hashes cover and the
  // offset where the stored hash and HMAC start.
  QByteArray rawBytes;
  std::size_t endOffset = 0;
};

// Parses the signatures, the version and the header fields. Checks neither
// hash nor HMAC. Throws KdbxError: Empty, NotKdbx, UnsupportedVersion,
// Truncated, HeaderCorrupt.
OuterHeader parseOuterHeader(const QByteArray& file);
// The header bytes, signatures through the end field.
QByteArray serializeOuterHeader(const OuterHeader& header);

// The KDF named by the parameters, applied to the composite key. Throws
// UnsupportedKdf or HeaderCorrupt.
SecureBytes transformKey(const SecureBytes& compositeKey, const VariantDictionary& kdf);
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
SecureBytes readHmacBlocks(const QByteArray& file, std::size_t offset, const SecureBytes& hmacKey);

}  // namespace kdbx
