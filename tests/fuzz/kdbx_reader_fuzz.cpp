// libFuzzer harness over the KDBX reader's binary layers and payload parser.
// The first input byte picks a layer; the rest is that layer's input. Where
// a layer is guarded by a hash or an HMAC, the harness recomputes it so that
// the fuzzer reaches the parsing behind it.
//
// Build: cmake -DORVELLE_BUILD_FUZZ=ON with clang, then run
//   build-fuzz/bin/fuzz_kdbx_reader -max_total_time=120 tests/fuzz/corpus

#include <cstddef>
#include <cstdint>

#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"
#include "features/passwords/infrastructure/kdbx/kdbx_format.h"
#include "features/passwords/infrastructure/kdbx/kdbx_reader.h"

using namespace kdbx;

namespace {

// Refuses KDF settings that would make one run slow; the point here is
// parsing, not key derivation.
bool cheapKdf(const OuterHeader& h) {
  try {
    const VariantDictionary kdf = kdfParametersOf(h);
    if (kdf.unsignedValue(QStringLiteral("R")).value_or(0) > 64) return false;
    if (kdf.unsignedValue(QStringLiteral("M")).value_or(0) > 64 * 1024) return false;
    if (kdf.unsignedValue(QStringLiteral("I")).value_or(0) > 2) return false;
    if (kdf.unsignedValue(QStringLiteral("P")).value_or(0) > 2) return false;
  } catch (const KdbxError&) {
  }
  return true;
}

// KDBX 4 files stop at the header hash before any derivation; KDBX 3.1
// files have none, so their settings are checked here first.
void wholeFile(const QByteArray& data) {
  try {
    if (!cheapKdf(parseOuterHeader(data))) return;
  } catch (const KdbxError&) {
  }
  KdbxReader::open(data, QStringLiteral("pw"));
}

// The header with its stored SHA-256 repaired.
void headerWithValidHash(QByteArray data) {
  OuterHeader h;
  try {
    h = parseOuterHeader(data);
  } catch (const KdbxError&) {
    return;
  }
  if (static_cast<std::size_t>(data.size()) < h.endOffset + 64 || !cheapKdf(h)) return;
  data.replace(static_cast<qsizetype>(h.endOffset), 32, sha256({h.rawBytes}).toByteArray());
  KdbxReader::open(data, QStringLiteral("pw"));
}

// A block stream whose HMACs are repaired under a fixed key; what it yields
// goes on through decompression and the payload parser.
void blockStream(QByteArray data) {
  static const SecureBytes key = sha512({QByteArray("fuzz key")});
  std::size_t pos = 0;
  const std::size_t n = static_cast<std::size_t>(data.size());
  for (std::uint64_t index = 0; n - pos >= 36; ++index) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + pos;
    const auto size = static_cast<std::int32_t>(readLe32(p + 32));
    if (size < 0 || static_cast<std::size_t>(size) > n - pos - 36) break;
    QByteArray idx;
    appendLe64(idx, index);
    const QByteArray mac = hmacSha256(blockHmacKey(index, key), {idx, ByteView(p + 32, 4), ByteView(p + 36, static_cast<std::size_t>(size))});
    data.replace(static_cast<qsizetype>(pos), 32, mac);
    pos += 36 + static_cast<std::size_t>(size);
    if (size == 0) break;
  }
  const SecureBytes payload = readHmacBlocks(data, 0, key);
  if (payload.size() >= 2 && payload.data()[0] == 0x1f && payload.data()[1] == 0x8b) {
    const SecureBytes inflated = gzipDecompress(payload, 1 << 20);
    KdbxReader::parsePayload(inflated.toByteArray());
  } else {
    KdbxReader::parsePayload(payload.toByteArray());
  }
}

// A KDBX 3.1 hashed block stream whose indexes and hashes are repaired.
void hashedBlocks(QByteArray data) {
  std::size_t pos = 0;
  const std::size_t n = static_cast<std::size_t>(data.size());
  for (std::uint32_t index = 0; n - pos >= 40; ++index) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + pos;
    const auto size = static_cast<std::int32_t>(readLe32(p + 36));
    if (size < 0 || static_cast<std::size_t>(size) > n - pos - 40) break;
    const QByteArray hash = size == 0 ? QByteArray(32, '\0')
                                      : sha256({ByteView(p + 40, static_cast<std::size_t>(size))}).toByteArray();
    QByteArray idx;
    appendLe32(idx, index);
    data.replace(static_cast<qsizetype>(pos), 4, idx);
    data.replace(static_cast<qsizetype>(pos) + 4, 32, hash);
    pos += 40 + static_cast<std::size_t>(size);
    if (size == 0) break;
  }
  const SecureBytes bytes(data.constData(), static_cast<std::size_t>(data.size()));
  readHashedBlocks(bytes, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1) return 0;
  const QByteArray data(reinterpret_cast<const char*>(bytes + 1), static_cast<qsizetype>(size - 1));
  try {
    switch (bytes[0] % 6) {
      case 0: wholeFile(data); break;
      case 1: headerWithValidHash(data); break;
      case 2: blockStream(data); break;
      case 3: KdbxReader::parsePayload(data); break;
      case 4: VariantDictionary::parse(data); break;
      case 5: hashedBlocks(data); break;
    }
  } catch (const KdbxError&) {
    // Refusing bad input is the expected outcome.
  }
  return 0;
}
