/*
 * Provides the cryptographic and compression primitives for KDBX files on top of OpenSSL,
 * libargon2 and zlib: hashes, key derivation, payload ciphers, the inner random stream, gzip and
 * little-endian integers. Key material and decrypted or inflated data travel in SecureBytes, which
 * wipes its buffer before giving it up, while ciphertext, compressed data and MACs use plain
 * QByteArray. Failures surface as KdbxError, whose kind separates library failures from corrupt
 * data and unsupported settings. The functions are independent of each other's state; only
 * InnerRandomStream carries a position from call to call, so the order of its calls matters.
 */
#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <thread>

#include "features/passwords/infrastructure/kdbx/kdbx_error.h"

namespace kdbx {

namespace {

[[noreturn]] void cryptoFailure(const char* what) {
  throw KdbxError(KdbxError::Kind::Crypto, QStringLiteral("加密库调用失败：%1").arg(QLatin1String(what)));
}

// Owns one OpenSSL cipher context, so it is freed on each exit, including a throw. Copying is
// disabled because two owners would free the same context twice.
struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  CipherCtx() { if (!ctx) cryptoFailure("EVP_CIPHER_CTX_new"); }
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
  CipherCtx(const CipherCtx&) = delete;
  CipherCtx& operator=(const CipherCtx&) = delete;
};

struct MdCtx {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  MdCtx() { if (!ctx) cryptoFailure("EVP_MD_CTX_new"); }
  ~MdCtx() { EVP_MD_CTX_free(ctx); }
  MdCtx(const MdCtx&) = delete;
  MdCtx& operator=(const MdCtx&) = delete;
};

// Hashes the parts as one continuous message with no separators, so {"ab", "c"} and {"a", "bc"}
// give the same digest. Empty parts are skipped and may have a null pointer.
SecureBytes digest(const EVP_MD* md, std::initializer_list<ByteView> parts) {
  MdCtx c;
  if (EVP_DigestInit_ex(c.ctx, md, nullptr) != 1) cryptoFailure("EVP_DigestInit_ex");
  for (const ByteView& p : parts) {
    if (p.size && EVP_DigestUpdate(c.ctx, p.data, p.size) != 1) cryptoFailure("EVP_DigestUpdate");
  }
  SecureBytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(c.ctx, out.data(), &len) != 1) cryptoFailure("EVP_DigestFinal_ex");
  return out;
}

// OpenSSL takes lengths as int. The margin of 64 leaves room for callers that add a cipher block
// to the result, as aes256CbcEncrypt does with + 16.
int checkedInt(std::size_t n) {
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max() - 64)) {
    throw KdbxError(KdbxError::Kind::InvalidArgument, QStringLiteral("数据过大。"));
  }
  return static_cast<int>(n);
}

// The count must be 1 to 31, since shifting a 32-bit value by 32 is undefined.
inline std::uint32_t rotl(std::uint32_t v, int c) { return (v << c) | (v >> (32 - c)); }

}  // namespace

// --- SecureBytes ---

SecureBytes::SecureBytes(std::size_t size) : bytes_(size, 0) {}
SecureBytes::SecureBytes(const void* data, std::size_t size)
    : bytes_(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size) {}
SecureBytes::SecureBytes(const SecureBytes& other) : bytes_(other.bytes_) {}
// Moving the vector hands over its buffer, so no second copy of the bytes is left behind. The
// source ends up empty.
SecureBytes::SecureBytes(SecureBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
SecureBytes& SecureBytes::operator=(const SecureBytes& other) {
  if (this != &other) {
    // Wiped first, because the assignment may release the old buffer or overwrite only part of it.
    // The self-check above keeps this from erasing the source.
    clear();
    bytes_ = other.bytes_;
  }
  return *this;
}
SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
  if (this != &other) {
    clear();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}
SecureBytes::~SecureBytes() { clear(); }

// The data must not point into this object's own buffer, which may be moved or wiped while being
// read.
void SecureBytes::append(const void* data, std::size_t size) {
  if (size == 0) return;
  // Within the capacity the insert does not reallocate, so no unwiped buffer is released.
  if (bytes_.size() + size <= bytes_.capacity()) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return;
  }
  // Grow by hand so that the old buffer is wiped before it is released.
  std::vector<unsigned char> grown;
  // At least doubling keeps repeated appends cheap: 30 bytes in a capacity of 32, plus 10 more,
  // reserve 64 rather than 40.
  grown.reserve(std::max(bytes_.size() + size, bytes_.capacity() * 2));
  grown.insert(grown.end(), bytes_.begin(), bytes_.end());
  const auto* p = static_cast<const unsigned char*>(data);
  grown.insert(grown.end(), p, p + size);
  // Must come before the swap: it wipes the old buffer, which `grown` then takes over and frees on
  // return.
  clear();
  bytes_.swap(grown);
}

void SecureBytes::truncate(std::size_t size) {
  if (size >= bytes_.size()) return;
  // resize only moves the end, so the dropped bytes would stay in memory if they were not wiped
  // first.
  OPENSSL_cleanse(bytes_.data() + size, bytes_.size() - size);
  bytes_.resize(size);
}

void SecureBytes::clear() {
  // Covers the capacity rather than the size, as earlier, longer contents may lie past the current
  // end. The allocation itself is kept for reuse.
  if (bytes_.capacity()) OPENSSL_cleanse(bytes_.data(), bytes_.capacity());
  bytes_.clear();
}

QByteArray SecureBytes::toByteArray() const {
  return QByteArray(reinterpret_cast<const char*>(bytes_.data()), static_cast<qsizetype>(bytes_.size()));
}

// --- hashes and randomness ---

SecureBytes sha256(std::initializer_list<ByteView> parts) { return digest(EVP_sha256(), parts); }
SecureBytes sha512(std::initializer_list<ByteView> parts) { return digest(EVP_sha512(), parts); }

QByteArray hmacSha256(ByteView key, std::initializer_list<ByteView> parts) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (!mac) cryptoFailure("EVP_MAC_fetch");
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  // The context holds its own reference to the algorithm, so this one can be dropped at once, even
  // if creating the context failed.
  EVP_MAC_free(mac);
  if (!ctx) cryptoFailure("EVP_MAC_CTX_new");
  // A writable array, because the parameter constructor takes a non-const char pointer. The length
  // 0 passed with it means the string is measured up to its terminator.
  char digestName[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digestName, 0), OSSL_PARAM_construct_end()};
  QByteArray out(32, '\0');
  std::size_t len = 0;
  // Later steps run only while `ok` holds, so success and failure both reach the single
  // EVP_MAC_CTX_free before anything is thrown.
  bool ok = EVP_MAC_init(ctx, key.data, key.size, params) == 1;
  for (const ByteView& p : parts) {
    if (ok && p.size) ok = EVP_MAC_update(ctx, p.data, p.size) == 1;
  }
  if (ok) ok = EVP_MAC_final(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, out.size()) == 1;
  EVP_MAC_CTX_free(ctx);
  if (!ok || len != 32) cryptoFailure("HMAC-SHA-256");
  return out;
}

// CRYPTO_memcmp takes time that depends on the length, not on where the first difference lies. The
// size test comes first so that it does not read past the shorter view.
bool equalBytes(ByteView a, ByteView b) {
  return a.size == b.size && CRYPTO_memcmp(a.data, b.data, a.size) == 0;
}

QByteArray randomBytes(int size) {
  QByteArray out(size, '\0');
  if (size > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), size) != 1) cryptoFailure("RAND_bytes");
  return out;
}

// --- key derivation ---

SecureBytes argon2Transform(ByteView key, const Argon2Params& params) {
  const auto unsupported = [](const QString& why) {
    return KdbxError(KdbxError::Kind::UnsupportedKdf, QStringLiteral("不支持的 Argon2 参数：%1").arg(why));
  };
  if (params.version != 0x10 && params.version != 0x13) throw unsupported(QStringLiteral("版本"));
  if (params.parallelism < ARGON2_MIN_LANES || params.parallelism > ARGON2_MAX_LANES) throw unsupported(QStringLiteral("并行度"));
  // The upper bound protects the narrowing to a 32-bit t_cost below, where 2^32 + 1 would
  // otherwise turn into a single pass.
  if (params.iterations < ARGON2_MIN_TIME || params.iterations > 0xFFFFFFFFull) throw unsupported(QStringLiteral("迭代次数"));
  // Files that ask for more than 2 GiB are refused rather than risking the
  // process on an allocation an attacker chose.
  const std::uint64_t memoryKiB = params.memoryBytes / 1024;
  // Argon2 needs at least 8 KiB per lane, so 4 lanes need 32 KiB. The limit is counted in KiB: 2
  // << 20 is 2,097,152 KiB, or 2 GiB.
  if (memoryKiB < 8ull * params.parallelism || memoryKiB > (2ull << 20)) throw unsupported(QStringLiteral("内存"));
  if (params.salt.size() < ARGON2_MIN_SALT_LENGTH) throw unsupported(QStringLiteral("盐"));

  SecureBytes out(32);
  // The context wants non-const pointers, so key and secret are copied; being SecureBytes, the
  // copies are wiped on return and on a throw.
  SecureBytes pwd(key.data, key.size);
  SecureBytes secret(params.secret.constData(), static_cast<std::size_t>(params.secret.size()));
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = 32;
  ctx.pwd = pwd.data();
  ctx.pwdlen = static_cast<uint32_t>(pwd.size());
  ctx.salt = reinterpret_cast<uint8_t*>(const_cast<char*>(params.salt.constData()));
  ctx.saltlen = static_cast<uint32_t>(params.salt.size());
  ctx.secret = secret.empty() ? nullptr : secret.data();
  ctx.secretlen = static_cast<uint32_t>(secret.size());
  QByteArray ad = params.associatedData;
  ctx.ad = ad.isEmpty() ? nullptr : reinterpret_cast<uint8_t*>(ad.data());
  ctx.adlen = static_cast<uint32_t>(ad.size());
  ctx.t_cost = static_cast<uint32_t>(params.iterations);
  ctx.m_cost = static_cast<uint32_t>(memoryKiB);
  ctx.lanes = params.parallelism;
  // The result depends on the lanes only; threads beyond the machine's, or
  // for lanes under 1 MiB, cost more in thread starts than they save.
  const std::uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
  // 64 MiB over 4 lanes is 16,384 KiB each and may use up to 4 threads; 2 MiB over 4 lanes is 512
  // KiB each and runs on one.
  ctx.threads = memoryKiB / params.parallelism >= 1024 ? std::min(params.parallelism, hardware) : 1;
  ctx.version = params.version;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  const int rc = argon2_ctx(&ctx, params.type == Argon2Type::Id ? Argon2_id : Argon2_d);
  if (rc != ARGON2_OK) {
    // Running out of memory is reported apart from the rest, since the settings themselves were
    // acceptable.
    if (rc == ARGON2_MEMORY_ALLOCATION_ERROR) {
      throw KdbxError(KdbxError::Kind::Crypto, QStringLiteral("密钥派生所需内存不足。"));
    }
    throw unsupported(QString::fromUtf8(argon2_error_message(rc)));
  }
  return out;
}

// Encrypts the 32-byte key in place, over and over, with the seed as the AES key, then hashes the
// result. Zero rounds leave just the hash.
SecureBytes aesKdfTransform(ByteView key, ByteView seed, std::uint64_t rounds, const KdbxCancellation* cancel) {
  if (key.size != 32 || seed.size != 32) {
    throw KdbxError(KdbxError::Kind::HeaderCorrupt, QStringLiteral("KDBX 文件头已损坏：AES-KDF 参数无效。"));
  }
  SecureBytes block(key.data, key.size);
  CipherCtx c;
  if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_ecb(), nullptr, seed.data, nullptr) != 1) cryptoFailure("AES-KDF init");
  // The input is two whole blocks, so each update writes all 32 bytes and no final call is needed.
  EVP_CIPHER_CTX_set_padding(c.ctx, 0);
  int len = 0;
  // About 20 ms per chunk, so a cancel takes effect quickly.
  constexpr std::uint64_t kChunk = 1 << 20;
  // The inner loop advances `done`; the outer one only checks for a cancel. With 2,500,000 rounds
  // that happens before rounds 0, 1,048,576 and 2,097,152.
  for (std::uint64_t done = 0; done < rounds;) {
    throwIfCancelled(cancel);
    const std::uint64_t end = std::min(rounds, done + kChunk);
    for (; done < end; ++done) {
      if (EVP_EncryptUpdate(c.ctx, block.data(), &len, block.data(), 32) != 1) cryptoFailure("AES-KDF");
    }
  }
  // Catches a cancel made during the last chunk, so that no key is returned after it.
  throwIfCancelled(cancel);
  return sha256({block});
}

// --- ciphers ---

QByteArray aes256CbcEncrypt(ByteView key, ByteView iv, ByteView plain) {
  if (key.size != 32 || iv.size != 16) cryptoFailure("AES-256-CBC key/IV size");
  CipherCtx c;
  if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_cbc(), nullptr, key.data, iv.data) != 1) cryptoFailure("AES init");
  // Padding adds 1 to 16 bytes, so 32 bytes of plain text become 48 and 16 extra are always
  // enough. The resize below cuts to what was written.
  QByteArray out(checkedInt(plain.size) + 16, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len1 = 0, len2 = 0;
  if (EVP_EncryptUpdate(c.ctx, o, &len1, plain.data, checkedInt(plain.size)) != 1) cryptoFailure("AES encrypt");
  if (EVP_EncryptFinal_ex(c.ctx, o + len1, &len2) != 1) cryptoFailure("AES encrypt final");
  out.resize(len1 + len2);
  return out;
}

SecureBytes aes256CbcDecrypt(ByteView key, ByteView iv, ByteView cipher) {
  const auto corrupt = [] {
    return KdbxError(KdbxError::Kind::PayloadCorrupt, QStringLiteral("KDBX 数据已损坏：无法解密。"));
  };
  if (key.size != 32 || iv.size != 16) throw corrupt();
  // Padded CBC output is never empty and always whole blocks, so any other length is rejected
  // before decrypting.
  if (cipher.size == 0 || cipher.size % 16 != 0) throw corrupt();
  CipherCtx c;
  if (EVP_DecryptInit_ex(c.ctx, EVP_aes_256_cbc(), nullptr, key.data, iv.data) != 1) cryptoFailure("AES init");
  SecureBytes out(cipher.size + 16);
  int len1 = 0, len2 = 0;
  if (EVP_DecryptUpdate(c.ctx, out.data(), &len1, cipher.data, checkedInt(cipher.size)) != 1) throw corrupt();
  // The final step checks and strips the padding. A mismatch gives the same error as a bad length.
  if (EVP_DecryptFinal_ex(c.ctx, out.data() + len1, &len2) != 1) throw corrupt();
  out.truncate(static_cast<std::size_t>(len1 + len2));
  return out;
}

// The cipher XORs a keystream onto the data, so the same call encrypts and decrypts.
SecureBytes chacha20Apply(ByteView key, ByteView nonce, ByteView data) {
  if (key.size != 32 || nonce.size != 12) {
    throw KdbxError(KdbxError::Kind::HeaderCorrupt, QStringLiteral("KDBX 文件头已损坏：ChaCha20 参数无效。"));
  }
  // OpenSSL's 16-byte IV starts with the block counter, here 0, followed by the 12-byte nonce.
  unsigned char iv[16] = {0};
  std::memcpy(iv + 4, nonce.data, 12);
  CipherCtx c;
  if (EVP_EncryptInit_ex(c.ctx, EVP_chacha20(), nullptr, key.data, iv) != 1) cryptoFailure("ChaCha20 init");
  SecureBytes out(data.size);
  int len = 0;
  if (data.size && EVP_EncryptUpdate(c.ctx, out.data(), &len, data.data, checkedInt(data.size)) != 1) {
    cryptoFailure("ChaCha20");
  }
  return out;
}

// --- inner random stream ---

struct InnerRandomStream::State {
  Algorithm algorithm;
  CipherCtx chacha;
  // Salsa20 state and the unused rest of the current keystream block.
  std::array<std::uint32_t, 16> salsa{};
  std::array<unsigned char, 64> block{};
  // 64 means the block is used up, so the first byte requested generates one.
  std::size_t blockUsed = 64;

  ~State() {
    OPENSSL_cleanse(salsa.data(), sizeof(salsa));
    OPENSSL_cleanse(block.data(), block.size());
  }

  // Makes the next 64 keystream bytes with ten double rounds. They work on a copy, because the
  // untouched state is added back afterwards and is needed for the next block.
  void nextSalsaBlock() {
    std::array<std::uint32_t, 16> x = salsa;
    for (int i = 0; i < 10; ++i) {
      // column round
      x[4] ^= rotl(x[0] + x[12], 7);   x[8] ^= rotl(x[4] + x[0], 9);
      x[12] ^= rotl(x[8] + x[4], 13);  x[0] ^= rotl(x[12] + x[8], 18);
      x[9] ^= rotl(x[5] + x[1], 7);    x[13] ^= rotl(x[9] + x[5], 9);
      x[1] ^= rotl(x[13] + x[9], 13);  x[5] ^= rotl(x[1] + x[13], 18);
      x[14] ^= rotl(x[10] + x[6], 7);  x[2] ^= rotl(x[14] + x[10], 9);
      x[6] ^= rotl(x[2] + x[14], 13);  x[10] ^= rotl(x[6] + x[2], 18);
      x[3] ^= rotl(x[15] + x[11], 7);  x[7] ^= rotl(x[3] + x[15], 9);
      x[11] ^= rotl(x[7] + x[3], 13);  x[15] ^= rotl(x[11] + x[7], 18);
      // row round
      x[1] ^= rotl(x[0] + x[3], 7);    x[2] ^= rotl(x[1] + x[0], 9);
      x[3] ^= rotl(x[2] + x[1], 13);   x[0] ^= rotl(x[3] + x[2], 18);
      x[6] ^= rotl(x[5] + x[4], 7);    x[7] ^= rotl(x[6] + x[5], 9);
      x[4] ^= rotl(x[7] + x[6], 13);   x[5] ^= rotl(x[4] + x[7], 18);
      x[11] ^= rotl(x[10] + x[9], 7);  x[8] ^= rotl(x[11] + x[10], 9);
      x[9] ^= rotl(x[8] + x[11], 13);  x[10] ^= rotl(x[9] + x[8], 18);
      x[12] ^= rotl(x[15] + x[14], 7); x[13] ^= rotl(x[12] + x[15], 9);
      x[14] ^= rotl(x[13] + x[12], 13); x[15] ^= rotl(x[14] + x[13], 18);
    }
    for (int i = 0; i < 16; ++i) {
      const std::uint32_t v = x[i] + salsa[i];
      // Written byte by byte, so the stream is little-endian on any host.
      block[4 * i] = static_cast<unsigned char>(v);
      block[4 * i + 1] = static_cast<unsigned char>(v >> 8);
      block[4 * i + 2] = static_cast<unsigned char>(v >> 16);
      block[4 * i + 3] = static_cast<unsigned char>(v >> 24);
    }
    OPENSSL_cleanse(x.data(), sizeof(x));
    // 64-bit block counter in words 8 and 9.
    if (++salsa[8] == 0) ++salsa[9];
    blockUsed = 0;
  }
};

// Expands the key by hashing, so it may have any length. Equal algorithm and key give the same
// stream, which is what lets a reader undo a writer's work.
InnerRandomStream::InnerRandomStream(Algorithm algorithm, ByteView key) : state_(std::make_unique<State>()) {
  state_->algorithm = algorithm;
  if (algorithm == Algorithm::ChaCha20) {
    SecureBytes h = sha512({key});
    unsigned char iv[16] = {0};
    // The 64-byte hash is split up: bytes 0 to 31 are the cipher key, 32 to 43 the nonce, and the
    // counter starts at 0.
    std::memcpy(iv + 4, h.data() + 32, 12);
    if (EVP_EncryptInit_ex(state_->chacha.ctx, EVP_chacha20(), nullptr, h.data(), iv) != 1) {
      cryptoFailure("ChaCha20 init");
    }
    OPENSSL_cleanse(iv, sizeof(iv));
  } else {
    SecureBytes k = sha256({key});
    static const unsigned char nonce[8] = {0xE8, 0x30, 0x09, 0x4B, 0x97, 0x20, 0x5D, 0x2A};
    auto& s = state_->salsa;
    // Layout of the 16 words: constants at 0, 5, 10 and 15, the key at 1 to 4 and 11 to 14, the
    // nonce at 6 and 7, the counter at 8 and 9.
    s[0] = 0x61707865;
    s[5] = 0x3320646e;
    s[10] = 0x79622d32;
    s[15] = 0x6b206574;
    for (int i = 0; i < 4; ++i) {
      s[1 + i] = readLe32(k.data() + 4 * i);
      s[11 + i] = readLe32(k.data() + 16 + 4 * i);
    }
    s[6] = readLe32(nonce);
    s[7] = readLe32(nonce + 4);
    s[8] = 0;
    s[9] = 0;
  }
}

// Defined here because unique_ptr needs the complete State to destroy it.
InnerRandomStream::~InnerRandomStream() = default;

// XORs in place and continues where the last call stopped, so values must be processed in the
// order they were written. With Salsa20, 10 bytes and then 60 use the remaining 54 of the first
// block and 6 of the next.
void InnerRandomStream::apply(unsigned char* data, std::size_t size) {
  if (size == 0) return;
  if (state_->algorithm == Algorithm::ChaCha20) {
    int len = 0;
    if (EVP_EncryptUpdate(state_->chacha.ctx, data, &len, data, checkedInt(size)) != 1) cryptoFailure("ChaCha20");
    return;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (state_->blockUsed == 64) state_->nextSalsaBlock();
    data[i] ^= state_->block[state_->blockUsed++];
  }
}

// --- gzip ---

QByteArray gzipCompress(ByteView data) {
  z_stream zs{};
  // 15 selects the largest window, and adding 16 asks for a gzip header and trailer instead of
  // zlib's.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    cryptoFailure("deflateInit2");
  }
  QByteArray out;
  // Sized by deflateBound so that a single Z_FINISH call can complete; any result but Z_STREAM_END
  // is therefore a failure.
  out.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size)) + 64));
  zs.next_in = const_cast<Bytef*>(data.data);
  zs.avail_in = static_cast<uInt>(data.size);
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const auto written = static_cast<qsizetype>(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) cryptoFailure("deflate");
  out.resize(written);
  return out;
}

SecureBytes gzipDecompress(ByteView data, std::size_t maxSize) {
  const auto corrupt = [] {
    return KdbxError(KdbxError::Kind::PayloadCorrupt, QStringLiteral("KDBX 数据已损坏：无法解压。"));
  };
  const auto tooLarge = [] { return KdbxError(KdbxError::Kind::PayloadCorrupt, QStringLiteral("KDBX 数据过大。")); };
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) cryptoFailure("inflateInit2");
  // Inflated in place: the buffer is sized once from the gzip trailer's
  // length field (the size modulo 4 GiB; a wrong one only means growing),
  // never beyond what deflate can reach from this input (~1032:1).
  std::size_t guess = 65536;
  // A gzip file has at least a 10-byte header and an 8-byte trailer, so shorter input has no
  // length field to read. For 1,000 bytes the guess stays within 1,032,000.
  if (data.size >= 18) {
    guess = std::max<std::size_t>(guess, std::min<std::size_t>(readLe32(data.data + data.size - 4), data.size * 1032));
  }
  // The one byte beyond maxSize makes an overrun visible: with a limit of 100, output of exactly
  // 100 passes and the 101st byte triggers tooLarge.
  SecureBytes out(std::min(guess, maxSize + 1));
  std::size_t filled = 0;
  zs.next_in = const_cast<Bytef*>(data.data);
  zs.avail_in = static_cast<uInt>(data.size);
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (filled == out.size()) {
      if (out.size() > maxSize) {
        inflateEnd(&zs);
        throw tooLarge();
      }
      // Growing copies into a new buffer and wipes the old one.
      SecureBytes grown(std::min(out.size() * 2, maxSize + 1));
      std::memcpy(grown.data(), out.data(), filled);
      out = std::move(grown);
    }
    // zlib counts in uInt, so a larger remainder is offered in pieces.
    const std::size_t room = std::min<std::size_t>(out.size() - filled, std::numeric_limits<uInt>::max());
    zs.next_out = out.data() + filled;
    zs.avail_out = static_cast<uInt>(room);
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      throw corrupt();
    }
    const std::size_t produced = room - zs.avail_out;
    filled += produced;
    if (filled > maxSize) {
      inflateEnd(&zs);
      throw tooLarge();
    }
    if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
      // Input ended before the gzip trailer.
      inflateEnd(&zs);
      throw corrupt();
    }
  }
  inflateEnd(&zs);
  out.truncate(filled);
  return out;
}

// --- integers ---

void appendLe32(QByteArray& out, std::uint32_t v) {
  // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void appendLe64(QByteArray& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The caller must guarantee four readable bytes; alignment does not matter. Each byte is widened
// to unsigned before the shift, so a high top byte cannot overflow an int.
std::uint32_t readLe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Needs eight readable bytes, with the low half first.
std::uint64_t readLe64(const unsigned char* p) {
  return static_cast<std::uint64_t>(readLe32(p)) | (static_cast<std::uint64_t>(readLe32(p + 4)) << 32);
}

}  // namespace kdbx
