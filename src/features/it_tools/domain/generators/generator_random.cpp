#include "features/it_tools/domain/generators/generator_random.h"

#include <openssl/rand.h>
#include <stdexcept>

SecureRandom::SecureRandom()
    : source_([](std::uint8_t* bytes, std::size_t count) {
        if (RAND_bytes(bytes, static_cast<int>(count)) != 1) throw std::runtime_error("secure random source failed");
      }) {}

std::uint8_t SecureRandom::byte() {
  std::uint8_t b = 0;
  fill(&b, 1);
  return b;
}

std::uint32_t SecureRandom::below(std::uint32_t bound) {
  if (bound <= 1) return 0;
  // The largest multiple of `bound` that fits into 2^32; words at or above
  // it would favour the small values and are drawn again.
  const std::uint64_t range = 1ULL << 32;
  const std::uint64_t limit = range - range % bound;
  for (;;) {
    std::uint8_t b[4];
    fill(b, 4);
    const std::uint64_t word = (std::uint64_t(b[0]) << 24) | (std::uint64_t(b[1]) << 16) | (std::uint64_t(b[2]) << 8) | b[3];
    if (word < limit) return static_cast<std::uint32_t>(word % bound);
  }
}

std::mt19937_64 seededGenerator() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
  return std::mt19937_64(seed);
}
