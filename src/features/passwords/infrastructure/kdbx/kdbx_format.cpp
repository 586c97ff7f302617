/*
 * Parses and writes the binary framing around a KDBX payload and derives the keys that go with it.
 * On reading, parseOuterHeader yields the header, kdfParametersOf turns its KDF settings into a
 * dictionary, transformKey applies that KDF to the composite key, and derivePayloadKeys mixes the
 * result with the master seed into a cipher key and an HMAC key. The HMAC key then serves
 * headerHmac and the KDBX 4 block stream; the KDBX 3.1 stream carries plain SHA-256 hashes
 * instead. Nothing here compares the stored header hash or HMAC, decrypts, or decompresses. The
 * functions share no mutable state, and malformed input ends in a KdbxError.
 */
#include "features/passwords/infrastructure/kdbx/kdbx_format.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "features/passwords/infrastructure/kdbx/kdbx_error.h"

namespace kdbx {

namespace {

// The 32 hex digits become 16 raw bytes in the order they are written, which is also the stored
// order, so an identifier compares directly with header or dictionary bytes.
QByteArray uuidBytes(const char* hex) { return QByteArray::fromHex(QByteArray(hex)); }

// Returns the error instead of throwing it, so that call sites keep a visible `throw` and the
// compiler sees that control ends there.
KdbxError headerCorrupt(const QString& detail) {
  return KdbxError(KdbxError::Kind::HeaderCorrupt, QStringLiteral("KDBX 文件头已损坏：%1。").arg(detail));
}

KdbxError truncated() {
  return KdbxError(KdbxError::Kind::Truncated, QStringLiteral("KDBX 文件不完整（可能已被截断）。"));
}

// Does no bounds check: callers compare their position with the size first. The pointer lasts only
// while `b` is neither changed nor destroyed.
const unsigned char* bytesAt(const QByteArray& b, std::size_t offset) {
  return reinterpret_cast<const unsigned char*>(b.constData()) + offset;
}

}  // namespace

QByteArray cipherAes256Id() { return uuidBytes("31c1f2e6bf714350be5805216afc5aff"); }
QByteArray cipherChaCha20Id() { return uuidBytes("d6038a2b8b6f4cb5a524339a31dbb59a"); }
QByteArray cipherTwofishId() { return uuidBytes("ad68f29f576f4bb9a36ad47af965346c"); }
QByteArray cipherAes128Id() { return uuidBytes("61ab05a1946441c38d743a563df8dd35"); }
QByteArray kdfAesId() { return uuidBytes("c9d9f39a628a4460bf740d08c18a4fea"); }
QByteArray kdfArgon2dId() { return uuidBytes("ef636ddf8c29444b91f7a9a403e30a0c"); }
QByteArray kdfArgon2idId() { return uuidBytes("9e298b1956db4773b23dfc3ec6f0a1e6"); }

// --- VariantDictionary ---

VariantDictionary VariantDictionary::parse(const QByteArray& bytes) {
  // Every malformed dictionary gives the same message; only the header field errors name the
  // detail.
  const auto corrupt = [] { return headerCorrupt(QStringLiteral("参数字典无效")); };
  const std::size_t n = static_cast<std::size_t>(bytes.size());
  if (n < 2) throw corrupt();
  // Byte 0 is the minor version and is accepted with any value; only the major version in byte 1
  // decides.
  const unsigned char* p = bytesAt(bytes, 0);
  // Version 1.x; a newer major version has an unknown layout.
  if (p[1] != 0x01) throw corrupt();
  std::size_t pos = 2;
  VariantDictionary dict;
  for (;;) {
    // The list must end with a zero type byte, so running out of data here is an error, not a
    // normal end. The shortest valid input is 00 01 00, an empty dictionary. Bytes after the
    // terminator are not looked at.
    if (pos >= n) throw corrupt();
    const std::uint8_t type = p[pos++];
    if (type == 0) break;
    if (n - pos < 4) throw corrupt();
    const std::uint32_t keyLen = readLe32(p + pos);
    pos += 4;
    // Compares with the bytes left instead of computing pos + keyLen, so a huge length cannot wrap
    // past the check. `pos` never exceeds `n`, which keeps the subtraction from going below zero.
    if (keyLen > n - pos) throw corrupt();
    const QString key = QString::fromUtf8(reinterpret_cast<const char*>(p + pos), static_cast<qsizetype>(keyLen));
    pos += keyLen;
    if (n - pos < 4) throw corrupt();
    const std::uint32_t valueLen = readLe32(p + pos);
    pos += 4;
    if (valueLen > n - pos) throw corrupt();
    QByteArray raw(reinterpret_cast<const char*>(p + pos), static_cast<qsizetype>(valueLen));
    pos += valueLen;
    // Fixed-width types must have exactly their width. unsignedValue relies on this, since it
    // reads 4 or 8 bytes from `raw` without looking at its length.
    std::size_t expected = 0;
    switch (static_cast<Type>(type)) {
      case Type::UInt32: case Type::Int32: expected = 4; break;
      case Type::UInt64: case Type::Int64: expected = 8; break;
      case Type::Bool: expected = 1; break;
      // Strings and byte arrays may have any length, so the expected length is the stored one and
      // the comparison below passes.
      case Type::String: case Type::Bytes: expected = valueLen; break;
      default: throw corrupt();
    }
    if (valueLen != expected) throw corrupt();
    // Goes through set, so a repeated key keeps its first position but takes the last value.
    dict.set(key, static_cast<Type>(type), raw);
  }
  return dict;
}

// Writes entries in list order, so a parsed dictionary keeps its order when written again.
// Example: "R" as a UInt64 of 6 becomes 05, 01 00 00 00, 52, 08 00 00 00, then 06 and seven zero
// bytes. That is 18 bytes, or 21 with the two version bytes and the terminator.
QByteArray VariantDictionary::serialize() const {
  QByteArray out;
  out.append('\x00');
  out.append('\x01');
  for (const auto& [key, value] : items_) {
    const QByteArray k = key.toUtf8();
    out.append(static_cast<char>(value.type));
    appendLe32(out, static_cast<std::uint32_t>(k.size()));
    out.append(k);
    appendLe32(out, static_cast<std::uint32_t>(value.raw.size()));
    out.append(value.raw);
  }
  out.append('\x00');
  return out;
}

// Keeps keys unique: an existing entry is overwritten in place, type included, and only a new key
// is appended. Lookup can therefore stop at the first match.
void VariantDictionary::set(const QString& key, Type type, const QByteArray& raw) {
  for (auto& [k, v] : items_) {
    if (k == key) {
      v = {type, raw};
      return;
    }
  }
  items_.push_back({key, {type, raw}});
}

void VariantDictionary::setUInt32(const QString& key, std::uint32_t v) {
  QByteArray raw;
  appendLe32(raw, v);
  set(key, Type::UInt32, raw);
}

void VariantDictionary::setUInt64(const QString& key, std::uint64_t v) {
  QByteArray raw;
  appendLe64(raw, v);
  set(key, Type::UInt64, raw);
}

void VariantDictionary::setBytes(const QString& key, const QByteArray& v) { set(key, Type::Bytes, v); }

// The pointer refers into `items_`. Adding a key may reallocate the vector and leave it dangling,
// so it must not be kept across a setter call.
const VariantDictionary::Value* VariantDictionary::find(const QString& key) const {
  for (const auto& [k, v] : items_) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::optional<std::uint64_t> VariantDictionary::unsignedValue(const QString& key) const {
  const Value* v = find(key);
  if (!v) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(v->raw.constData());
  // No length check is needed before these reads: parse rejects numbers of the wrong width and the
  // setters write the exact width.
  switch (v->type) {
    case Type::UInt32: return readLe32(p);
    case Type::UInt64: return readLe64(p);
    case Type::Int32: {
      const auto s = static_cast<std::int32_t>(readLe32(p));
      // A negative number is reported like a missing one. FF FF FF FF as Int32 is -1 and gives
      // nothing, so it passes checkKdfLimits and is then refused by transformKey as an invalid
      // parameter.
      if (s < 0) return std::nullopt;
      return static_cast<std::uint64_t>(s);
    }
    case Type::Int64: {
      const auto s = static_cast<std::int64_t>(readLe64(p));
      if (s < 0) return std::nullopt;
      return static_cast<std::uint64_t>(s);
    }
    default: return std::nullopt;
  }
}

std::optional<QByteArray> VariantDictionary::bytes(const QString& key) const {
  const Value* v = find(key);
  // Text entries are accepted too and come back as their stored UTF-8 bytes; number and Bool
  // entries count as absent.
  if (!v || (v->type != Type::Bytes && v->type != Type::String)) return std::nullopt;
  return v->raw;
}

// --- outer header ---

OuterHeader parseOuterHeader(const QByteArray& file) {
  const std::size_t n = static_cast<std::size_t>(file.size());
  if (n == 0) throw KdbxError(KdbxError::Kind::Empty, QStringLiteral("KDBX 文件为空。"));
  const unsigned char* p = bytesAt(file, 0);
  // Signatures: a short file that starts like a KDBX file counts as truncated.
  static const unsigned char sig[8] = {0x03, 0xD9, 0xA2, 0x9A, 0x67, 0xFB, 0x4B, 0xB5};
  const std::size_t sigCheck = std::min<std::size_t>(n, 8);
  bool prefixMatches = std::memcmp(p, sig, std::min<std::size_t>(sigCheck, 7)) == 0;
  // Twelve bytes hold both signatures and the version, so every fixed read below stays inside the
  // file once this check has passed.
  if (n < 12) {
    if (prefixMatches) throw truncated();
    throw KdbxError(KdbxError::Kind::NotKdbx, QStringLiteral("不是 KDBX 文件。"));
  }
  if (readLe32(p) != kSignature1) throw KdbxError(KdbxError::Kind::NotKdbx, QStringLiteral("不是 KDBX 文件。"));
  const std::uint32_t sig2 = readLe32(p + 4);
  if (sig2 == kSignature2Kdb1) {
    throw KdbxError(KdbxError::Kind::UnsupportedVersion, QStringLiteral("不支持 KeePass 1.x（KDB）文件，仅支持 KDBX 3.1 和 KDBX 4。"));
  }
  if (sig2 != kSignature2) throw KdbxError(KdbxError::Kind::NotKdbx, QStringLiteral("不是 KDBX 文件。"));

  OuterHeader h;
  // The version is stored minor first: 01 00 04 00 at offset 8 reads as minor 1, major 4.
  h.versionMinor = static_cast<std::uint16_t>(p[8] | (p[9] << 8));
  h.versionMajor = static_cast<std::uint16_t>(p[10] | (p[11] << 8));
  // Any minor version of 4 is accepted, but of version 3 only 3.1.
  if (h.versionMajor != 4 && !(h.versionMajor == 3 && h.versionMinor == 1)) {
    throw KdbxError(KdbxError::Kind::UnsupportedVersion,
                    QStringLiteral("不支持 KDBX %1.%2 文件，仅支持 KDBX 3.1 和 KDBX 4。")
                        .arg(h.versionMajor)
                        .arg(h.versionMinor));
  }
  const bool v4 = h.versionMajor == 4;
  // KDBX 4 stores field sizes in four bytes, KDBX 3.1 in two.
  const std::size_t sizeBytes = v4 ? 4 : 2;
  // `pos` stays at or below `n` throughout: it starts at 12 with at least 12 bytes present and
  // advances only after a check against the remaining bytes. That is why `n - pos` cannot wrap in
  // the loop.
  std::size_t pos = 12;
  // These flags record presence separately from the values, because a default such as
  // compressionFlags = 1 would otherwise hide a missing field.
  bool sawCipher = false, sawCompression = false, sawSeed = false, sawIv = false, sawKdf = false;
  bool sawTransformSeed = false, sawRounds = false, sawStreamKey = false, sawStartBytes = false, sawStreamId = false;
  for (;;) {
    if (n - pos < 1 + sizeBytes) throw truncated();
    const std::uint8_t id = p[pos];
    const std::uint32_t size = v4 ? readLe32(p + pos + 1) : static_cast<std::uint32_t>(p[pos + 1] | (p[pos + 2] << 8));
    pos += 1 + sizeBytes;
    if (size > n - pos) throw truncated();
    const QByteArray data(reinterpret_cast<const char*>(p + pos), static_cast<qsizetype>(size));
    const auto* d = reinterpret_cast<const unsigned char*>(data.constData());
    // Advances before the end test, so the data of the end field is counted in rawBytes and
    // endOffset as well.
    pos += size;
    if (id == static_cast<std::uint8_t>(HeaderField::End)) break;
    const auto field = static_cast<HeaderField>(id);
    // Fields of the other version do not belong in this header.
    const bool onlyV4 = field == HeaderField::KdfParameters || field == HeaderField::PublicCustomData;
    const bool onlyV3 = field == HeaderField::TransformSeed || field == HeaderField::TransformRounds ||
                        field == HeaderField::ProtectedStreamKey || field == HeaderField::StreamStartBytes ||
                        field == HeaderField::InnerRandomStreamId;
    // Must run before the switch, which has a case for the fields of both versions and would
    // otherwise accept, say, TransformSeed in a KDBX 4 header.
    if ((v4 && onlyV3) || (!v4 && onlyV4)) throw headerCorrupt(QStringLiteral("未知字段 %1").arg(id));
    // A field that occurs twice is not an error; the later value replaces the earlier one.
    switch (field) {
      case HeaderField::CipherId:
        // Only the length is tested here. An unknown 16-byte cipher identifier parses without
        // error.
        if (size != 16) throw headerCorrupt(QStringLiteral("加密算法标识无效"));
        h.cipherId = data;
        sawCipher = true;
        break;
      case HeaderField::CompressionFlags:
        if (size != 4) throw headerCorrupt(QStringLiteral("压缩标志无效"));
        h.compressionFlags = readLe32(d);
        sawCompression = true;
        break;
      case HeaderField::MasterSeed:
        if (size != 32) throw headerCorrupt(QStringLiteral("主种子长度无效"));
        h.masterSeed = data;
        sawSeed = true;
        break;
      case HeaderField::EncryptionIv:
        // The length is not tested here. It depends on the cipher (16 bytes for AES-CBC, 12 for
        // ChaCha20), and the cipher field may come later in the header.
        h.encryptionIv = data;
        sawIv = true;
        break;
      case HeaderField::KdfParameters:
        // Kept as raw bytes; a malformed dictionary is only noticed when kdfParametersOf parses
        // it.
        h.kdfParameters = data;
        sawKdf = true;
        break;
      case HeaderField::PublicCustomData:
        h.publicCustomData = data;
        break;
      case HeaderField::TransformSeed:
        if (size != 32) throw headerCorrupt(QStringLiteral("AES-KDF 种子长度无效"));
        h.transformSeed = data;
        sawTransformSeed = true;
        break;
      case HeaderField::TransformRounds:
        if (size != 8) throw headerCorrupt(QStringLiteral("AES-KDF 轮数无效"));
        h.transformRounds = readLe64(d);
        sawRounds = true;
        break;
      case HeaderField::ProtectedStreamKey:
        if (size == 0) throw headerCorrupt(QStringLiteral("内部流密钥无效"));
        h.protectedStreamKey = data;
        sawStreamKey = true;
        break;
      case HeaderField::StreamStartBytes:
        if (size != 32) throw headerCorrupt(QStringLiteral("起始字节长度无效"));
        h.streamStartBytes = data;
        sawStartBytes = true;
        break;
      case HeaderField::InnerRandomStreamId:
        if (size != 4) throw headerCorrupt(QStringLiteral("内部流标识无效"));
        h.innerRandomStreamId = readLe32(d);
        sawStreamId = true;
        break;
      case HeaderField::Comment:
        // The content is dropped, but the field remains part of rawBytes, so the header hashes
        // still cover it.
        break;
      default:
        throw headerCorrupt(QStringLiteral("未知字段 %1").arg(id));
    }
  }
  // Comment and PublicCustomData are optional; every other field that the version allows is
  // required.
  const bool complete = sawCipher && sawCompression && sawSeed && sawIv &&
                        (v4 ? sawKdf : sawTransformSeed && sawRounds && sawStreamKey && sawStartBytes && sawStreamId);
  if (!complete) throw headerCorrupt(QStringLiteral("缺少必需字段"));
  // Takes the bytes exactly as read rather than serializing the fields again, since field order,
  // comments and end data would not survive that and the hashes would no longer match.
  h.rawBytes = file.left(static_cast<qsizetype>(pos));
  h.endOffset = pos;
  return h;
}

// Gives both versions one form, so that checkKdfLimits and transformKey need no version test. The
// keys set for KDBX 3.1 are the ones the AES-KDF branch of transformKey looks up.
VariantDictionary kdfParametersOf(const OuterHeader& header) {
  if (header.versionMajor >= 4) return VariantDictionary::parse(header.kdfParameters);
  VariantDictionary kdf;
  kdf.setBytes(QStringLiteral("$UUID"), kdfAesId());
  kdf.setUInt64(QStringLiteral("R"), header.transformRounds);
  kdf.setBytes(QStringLiteral("S"), header.transformSeed);
  return kdf;
}

QByteArray serializeOuterHeader(const OuterHeader& h) {
  QByteArray out;
  appendLe32(out, kSignature1);
  appendLe32(out, kSignature2);
  // Major in the high half, minor in the low half: 4.1 is 0x00040001, stored as 01 00 04 00, which
  // is how parseOuterHeader reads it.
  appendLe32(out, (static_cast<std::uint32_t>(h.versionMajor) << 16) | h.versionMinor);
  // Writes four-byte sizes, the KDBX 4 layout, so versionMajor must be 4. The fields that exist
  // only in KDBX 3.1 are not written.
  const auto field = [&out](HeaderField id, const QByteArray& data) {
    out.append(static_cast<char>(id));
    appendLe32(out, static_cast<std::uint32_t>(data.size()));
    out.append(data);
  };
  field(HeaderField::CipherId, h.cipherId);
  QByteArray compression;
  appendLe32(compression, h.compressionFlags);
  field(HeaderField::CompressionFlags, compression);
  field(HeaderField::MasterSeed, h.masterSeed);
  field(HeaderField::EncryptionIv, h.encryptionIv);
  field(HeaderField::KdfParameters, h.kdfParameters);
  if (!h.publicCustomData.isEmpty()) field(HeaderField::PublicCustomData, h.publicCustomData);
  // The end field carries four bytes of data, which parseOuterHeader skips by their size without
  // checking the content.
  field(HeaderField::End, QByteArray("\r\n\r\n"));
  return out;
}

// --- keys ---

SecureBytes passwordCompositeKey(const QString& password) {
  QByteArray utf8 = password.toUtf8();
  SecureBytes component = sha256({utf8});
  // Clears the UTF-8 copy of the password, which a plain QByteArray would leave behind in freed
  // memory. It has to follow the hash that reads it.
  OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return sha256({component});
}

namespace {

// Uses the same error kind as an unknown KDF; only the message tells the two apart.
KdbxError limitExceeded(const QString& detail) {
  return KdbxError(KdbxError::Kind::UnsupportedKdf,
                   QStringLiteral("密钥派生设置超出上限（%1），为避免长时间无响应，未打开该文件。").arg(detail));
}

bool isAesKdf(const QByteArray& uuid) {
  // The second identifier is the AES-KDF of KDBX 4 files written by KeePass 2.
  return uuid == kdfAesId() || uuid == QByteArray::fromHex("7c02bb8279a74ac0927d114a00648238");
}

}  // namespace

void checkKdfLimits(const VariantDictionary& kdf) {
  const auto uuid = kdf.bytes(QStringLiteral("$UUID"));
  if (!uuid) return;  // transformKey names what is missing
  if (isAesKdf(*uuid)) {
    const auto rounds = kdf.unsignedValue(QStringLiteral("R"));
    // A value equal to the limit passes, here and in the checks below.
    if (rounds && *rounds > KdfLimits::kMaxAesKdfRounds) {
      throw limitExceeded(QStringLiteral("AES-KDF 轮数 %1，上限 %2").arg(*rounds).arg(KdfLimits::kMaxAesKdfRounds));
    }
    return;
  }
  if (*uuid != kdfArgon2dId() && *uuid != kdfArgon2idId()) return;
  const auto iterations = kdf.unsignedValue(QStringLiteral("I"));
  const auto memory = kdf.unsignedValue(QStringLiteral("M"));
  const auto parallelism = kdf.unsignedValue(QStringLiteral("P"));
  if (iterations && *iterations > KdfLimits::kMaxArgon2Iterations) {
    throw limitExceeded(
        QStringLiteral("Argon2 迭代次数 %1，上限 %2").arg(*iterations).arg(KdfLimits::kMaxArgon2Iterations));
  }
  if (memory && *memory > KdfLimits::kMaxArgon2MemoryBytes) {
    throw limitExceeded(QStringLiteral("Argon2 内存 %1 MiB，上限 %2 MiB")
                            .arg(*memory / 1048576)
                            .arg(KdfLimits::kMaxArgon2MemoryBytes / 1048576));
  }
  if (parallelism && *parallelism > KdfLimits::kMaxArgon2Parallelism) {
    throw limitExceeded(
        QStringLiteral("Argon2 并行度 %1，上限 %2").arg(*parallelism).arg(KdfLimits::kMaxArgon2Parallelism));
  }
  // The single limits still allow costly pairs, so the product is bounded too. With 1 GiB of
  // memory, 32 iterations give 1048576 * 32 = 33554432 KiB, exactly the limit, and pass; 33
  // iterations are refused.
  if (iterations && memory) {
    // Both factors are bounded above, so the product cannot overflow.
    const std::uint64_t workKiB = (*memory / 1024) * *iterations;
    if (workKiB > KdfLimits::kMaxArgon2WorkKiB) {
      throw limitExceeded(QStringLiteral("Argon2 内存 × 迭代次数为 %1 MiB，上限 %2 MiB")
                              .arg(workKiB / 1024)
                              .arg(KdfLimits::kMaxArgon2WorkKiB / 1024));
    }
  }
}

SecureBytes transformKey(const SecureBytes& compositeKey, const VariantDictionary& kdf,
                         const KdbxCancellation* cancel) {
  const auto uuid = kdf.bytes(QStringLiteral("$UUID"));
  if (!uuid || uuid->size() != 16) throw headerCorrupt(QStringLiteral("缺少密钥派生算法"));
  // Has to come before any derivation: the limits only help while the expensive work has not
  // started.
  checkKdfLimits(kdf);
  throwIfCancelled(cancel);
  if (isAesKdf(*uuid)) {
    const auto rounds = kdf.unsignedValue(QStringLiteral("R"));
    const auto seed = kdf.bytes(QStringLiteral("S"));
    if (!rounds || !seed || seed->size() != 32) throw headerCorrupt(QStringLiteral("AES-KDF 参数无效"));
    return aesKdfTransform(compositeKey, *seed, *rounds, cancel);
  }
  if (*uuid == kdfArgon2dId() || *uuid == kdfArgon2idId()) {
    Argon2Params params;
    params.type = *uuid == kdfArgon2idId() ? Argon2Type::Id : Argon2Type::D;
    const auto salt = kdf.bytes(QStringLiteral("S"));
    const auto parallelism = kdf.unsignedValue(QStringLiteral("P"));
    const auto memory = kdf.unsignedValue(QStringLiteral("M"));
    const auto iterations = kdf.unsignedValue(QStringLiteral("I"));
    const auto version = kdf.unsignedValue(QStringLiteral("V"));
    // The 32-bit bounds keep the casts below from dropping high bits: a 64-bit version of
    // 0x100000013 would otherwise turn into 0x13. All five entries are mandatory, while "K" and
    // "A" default to empty.
    if (!salt || !parallelism || !memory || !iterations || !version || *parallelism > 0xFFFFFFFFull ||
        *version > 0xFFFFFFFFull) {
      throw headerCorrupt(QStringLiteral("Argon2 参数无效"));
    }
    params.salt = *salt;
    params.parallelism = static_cast<std::uint32_t>(*parallelism);
    params.memoryBytes = *memory;
    params.iterations = *iterations;
    params.version = static_cast<std::uint32_t>(*version);
    params.secret = kdf.bytes(QStringLiteral("K")).value_or(QByteArray());
    params.associatedData = kdf.bytes(QStringLiteral("A")).value_or(QByteArray());
    SecureBytes out = argon2Transform(compositeKey, params);
    OPENSSL_cleanse(params.secret.data(), static_cast<std::size_t>(params.secret.size()));
    // argon2Transform takes no cancel token, so a cancel set while it ran is first seen here, and
    // the finished key is discarded.
    throwIfCancelled(cancel);
    return out;
  }
  throw KdbxError(KdbxError::Kind::UnsupportedKdf,
                  QStringLiteral("不支持的密钥派生算法（仅支持 Argon2d、Argon2id 和 AES-KDF）。"));
}

// Both keys come from the same two inputs; the different hash and the extra 0x01 byte keep them
// distinct. hmacKey is not used for an HMAC directly: blockHmacKey first derives a separate key
// for each block.
PayloadKeys derivePayloadKeys(const QByteArray& masterSeed, const SecureBytes& transformedKey) {
  PayloadKeys keys;
  keys.cipherKey = sha256({masterSeed, transformedKey});
  static const unsigned char one = 0x01;
  keys.hmacKey = sha512({masterSeed, transformedKey, ByteView(&one, 1)});
  return keys;
}

// The index always takes eight bytes, so with the 64-byte hmacKey 72 bytes are hashed. Reader and
// writer must count blocks from the same start, 0.
SecureBytes blockHmacKey(std::uint64_t index, const SecureBytes& hmacKey) {
  QByteArray idx;
  appendLe64(idx, index);
  return sha512({idx, hmacKey});
}

QByteArray headerHmac(const QByteArray& headerBytes, const SecureBytes& hmacKey) {
  // The header uses the largest 64-bit index, which no real block count reaches, so its key does
  // not coincide with that of a data block.
  return hmacSha256(blockHmacKey(0xFFFFFFFFFFFFFFFFull, hmacKey), {headerBytes});
}

// --- HMAC block stream ---

QByteArray writeHmacBlocks(const QByteArray& data, const SecureBytes& hmacKey, std::size_t blockSize) {
  QByteArray out;
  // Reserves for the full blocks plus a partial and an empty one, at 40 bytes each where 36 are
  // used.
  out.reserve(data.size() + (data.size() / static_cast<qsizetype>(blockSize) + 2) * 40);
  std::size_t pos = 0;
  std::uint64_t index = 0;
  const std::size_t n = static_cast<std::size_t>(data.size());
  for (;;) {
    const std::size_t len = std::min(blockSize, n - pos);
    QByteArray idx, size;
    appendLe64(idx, index);
    appendLe32(size, static_cast<std::uint32_t>(len));
    const ByteView chunk(data.constData() + pos, len);
    // The index is covered by the HMAC but not stored. The reader supplies its own count, so
    // blocks that were moved or removed fail the check.
    out.append(hmacSha256(blockHmacKey(index, hmacKey), {idx, size, chunk}));
    out.append(size);
    out.append(data.constData() + pos, static_cast<qsizetype>(len));
    pos += len;
    ++index;
    // Tested after writing, so the empty final block is part of the output. Empty input yields
    // just that block, 36 bytes.
    if (len == 0) break;
  }
  return out;
}

SecureBytes readHmacBlocks(const QByteArray& file, std::size_t offset, const SecureBytes& hmacKey,
                           const KdbxCancellation* cancel) {
  const std::size_t n = static_cast<std::size_t>(file.size());
  SecureBytes out;
  std::size_t pos = offset;
  for (std::uint64_t index = 0;; ++index) {
    throwIfCancelled(cancel);
    // `pos > n` must be tested first, since `n - pos` would wrap for an offset past the end. Once
    // 36 bytes are known to be present, the subtraction in the length check below cannot wrap
    // either.
    if (pos > n || n - pos < 36) throw truncated();
    const unsigned char* p = bytesAt(file, pos);
    // Read as signed, so sizes from 0x80000000 up are negative and count as corruption, not as a
    // truncated file.
    const auto size = static_cast<std::int32_t>(readLe32(p + 32));
    if (size < 0) {
      throw KdbxError(KdbxError::Kind::BlockCorrupt, QStringLiteral("KDBX 数据块已损坏。"));
    }
    const auto len = static_cast<std::size_t>(size);
    if (len > n - pos - 36) throw truncated();
    QByteArray idx;
    appendLe64(idx, index);
    const QByteArray mac = hmacSha256(blockHmacKey(index, hmacKey), {idx, ByteView(p + 32, 4), ByteView(p + 36, len)});
    // Comes before the append, so no unverified byte reaches the result.
    if (!equalBytes(mac, ByteView(p, 32))) {
      throw KdbxError(KdbxError::Kind::BlockCorrupt, QStringLiteral("KDBX 数据块已损坏（校验失败）。"));
    }
    pos += 36 + len;
    // Leaves only after the HMAC of the empty block has been checked, so a file cut at a block
    // boundary cannot pass as complete. Bytes after this block are ignored.
    if (len == 0) break;
    out.append(p + 36, len);
  }
  return out;
}

SecureBytes readHashedBlocks(const SecureBytes& data, std::size_t offset, const KdbxCancellation* cancel) {
  const std::size_t n = data.size();
  SecureBytes out;
  std::size_t pos = offset;
  for (std::uint32_t index = 0;; ++index) {
    throwIfCancelled(cancel);
    // The block head is 40 bytes: index (4), SHA-256 (32) and size (4).
    if (pos > n || n - pos < 40) throw truncated();
    const unsigned char* p = data.data() + pos;
    const auto size = static_cast<std::int32_t>(readLe32(p + 36));
    // Here the index is stored, unlike in the HMAC stream, and must count up from 0 without gaps;
    // a repeated or reordered block is rejected.
    if (readLe32(p) != index || size < 0) {
      throw KdbxError(KdbxError::Kind::BlockCorrupt, QStringLiteral("KDBX 数据块已损坏。"));
    }
    const auto len = static_cast<std::size_t>(size);
    if (len > n - pos - 40) throw truncated();
    const ByteView hash(p + 4, 32);
    // The empty block needs its own branch: its stored hash is zeros, not the SHA-256 of no data,
    // so the general comparison below would reject it.
    if (len == 0) {
      // The final block carries an all-zero hash.
      static const unsigned char zeros[32] = {0};
      if (!equalBytes(hash, ByteView(zeros, 32))) {
        throw KdbxError(KdbxError::Kind::BlockCorrupt, QStringLiteral("KDBX 数据块已损坏（校验失败）。"));
      }
      break;
    }
    if (!equalBytes(sha256({ByteView(p + 40, len)}), hash)) {
      throw KdbxError(KdbxError::Kind::BlockCorrupt, QStringLiteral("KDBX 数据块已损坏（校验失败）。"));
    }
    out.append(p + 40, len);
    pos += 40 + len;
  }
  return out;
}

}  // namespace kdbx
