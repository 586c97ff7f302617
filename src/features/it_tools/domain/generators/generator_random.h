#pragma once

// Random sources of the generator tools. UUIDs and passwords draw from a
// cryptographically secure byte source (OpenSSL's RAND_bytes) with rejection
// sampling, so every value of a range is equally likely; random numbers and
// dice use a std::mt19937_64 seeded per run. Both are injectable for tests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>

class SecureRandom {
 public:
  // Fills `bytes`; the default source is RAND_bytes.
  using ByteSource = std::function<void(std::uint8_t* bytes, std::size_t count)>;

  SecureRandom();
  explicit SecureRandom(ByteSource source) : source_(std::move(source)) {}

  void fill(std::uint8_t* bytes, std::size_t count) { source_(bytes, count); }
  std::uint8_t byte();
  // Uniform in 0 .. bound - 1 (bound >= 1): draws whole 32-bit words and
  // rejects the top remainder.
  std::uint32_t below(std::uint32_t bound);

 private:
  ByteSource source_;
};

// A generator for one run, seeded from std::random_device.
std::mt19937_64 seededGenerator();
