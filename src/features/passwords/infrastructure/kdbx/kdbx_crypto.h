#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "features/passwords/infrastructure/kdbx/kdbx_cancellation.h"

// Crypto building blocks of the KDBX format on OpenSSL, libargon2 and zlib.
// Everything throws KdbxError on failure.
namespace kdbx {

// A byte buffer that wipes its memory when it is destroyed, cleared or
// grown. Holds keys, the master password's bytes and decrypted payloads.
class SecureBytes {
 public:
  SecureBytes() = default;
  explicit SecureBytes(std::size_t size);
  SecureBytes(const void* data, std::size_t size);
  SecureBytes(const SecureBytes& other);
  SecureBytes(SecureBytes&& other) noexcept;
  SecureBytes& operator=(const SecureBytes& other);
  SecureBytes& operator=(SecureBytes&& other) noexcept;
  ~SecureBytes();

  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  void append(const void* data, std::size_t size);
  // Shrinks to `size` bytes, wiping the cut-off part.
  void truncate(std::size_t size);
  void clear();
  // A plain copy; the caller owns it.
  QByteArray toByteArray() const;

 private:
  std::vector<unsigned char> bytes_;
};

// A view of bytes held elsewhere.
struct ByteView {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  ByteView() = default;
  ByteView(const void* d, std::size_t n) : data(static_cast<const unsigned char*>(d)), size(n) {}
  ByteView(const QByteArray& b) : data(reinterpret_cast<const unsigned char*>(b.constData())), size(static_cast<std::size_t>(b.size())) {}
  ByteView(const SecureBytes& b) : data(b.data()), size(b.size()) {}
  ByteView(std::string_view s) : data(reinterpret_cast<const unsigned char*>(s.data())), size(s.size()) {}
};

SecureBytes sha256(std::initializer_list<ByteView> parts);
SecureBytes sha512(std::initializer_list<ByteView> parts);
QByteArray hmacSha256(ByteView key, std::initializer_list<ByteView> parts);
// Constant-time comparison of two equally long byte strings.
bool equalBytes(ByteView a, ByteView b);
// Bytes from the operating system's secure random source.
QByteArray randomBytes(int size);

enum class Argon2Type { D, Id };
struct Argon2Params {
  Argon2Type type = Argon2Type::D;
  QByteArray salt;
  std::uint64_t iterations = 2;
  std::uint64_t memoryBytes = 1048576;
  std::uint32_t parallelism = 1;
  std::uint32_t version = 0x13;
  QByteArray secret;
  QByteArray associatedData;
};
// 32 bytes of Argon2 output over `key`. Runs on at most as many threads as
// the machine has, and on one when the lanes are too small to gain from
// threads (libargon2 starts its threads anew for every slice of every pass).
SecureBytes argon2Transform(ByteView key, const Argon2Params& params);
// The AES key transformation: `rounds` AES-256-ECB encryptions of the two
// 16-byte halves of `key` under `seed`, then SHA-256. The rounds run in
// chunks; a set `cancel` stops them with KdbxCancelledError.
SecureBytes aesKdfTransform(ByteView key, ByteView seed, std::uint64_t rounds,
                            const KdbxCancellation* cancel = nullptr);

QByteArray aes256CbcEncrypt(ByteView key, ByteView iv, ByteView plain);
SecureBytes aes256CbcDecrypt(ByteView key, ByteView iv, ByteView cipher);
// ChaCha20 (RFC 8439 layout: 32-byte key, 12-byte nonce, counter from 0);
// encryption and decryption are the same operation.
SecureBytes chacha20Apply(ByteView key, ByteView nonce, ByteView data);

// The keystream that hides protected values inside the XML document. One
// stream per document; values are processed in document order.
class InnerRandomStream {
 public:
  enum class Algorithm { Salsa20 = 2, ChaCha20 = 3 };
  InnerRandomStream(Algorithm algorithm, ByteView key);
  ~InnerRandomStream();
  InnerRandomStream(const InnerRandomStream&) = delete;
  InnerRandomStream& operator=(const InnerRandomStream&) = delete;
  // XORs `size` bytes at `data` with the next bytes of the keystream.
  void apply(unsigned char* data, std::size_t size);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

QByteArray gzipCompress(ByteView data);
// Inflates a gzip stream; fails when the output would exceed `maxSize`.
SecureBytes gzipDecompress(ByteView data, std::size_t maxSize);

// Little-endian integer helpers.
void appendLe32(QByteArray& out, std::uint32_t value);
void appendLe64(QByteArray& out, std::uint64_t value);
std::uint32_t readLe32(const unsigned char* p);
std::uint64_t readLe64(const unsigned char* p);

}  // namespace kdbx
