#pragma once
// The program's one pseudo-random generator. Its stream is part of the dictionary file format
// (record key bytes, the scrambled head), so it is defined here rather than taken from a
// library whose output may change between versions.

#include <cstdint>

namespace kirimo {

class Random {
 public:
  explicit Random(std::int32_t seed = 0) { Reseed(seed); }

  // The same seed always gives the same stream.
  void Reseed(std::int32_t seed) { state_ = static_cast<std::uint32_t>(seed) * 0x2C9277B5u + 0xAC564B05u; }

  // 0 <= r < 1, with 24 bits of resolution (exact in a double).
  double Next() {
    // A Weyl sequence passed through a 32-bit finaliser: cheap, and nearby seeds give
    // unrelated streams.
    state_ += 0x9E3779B9u;
    std::uint32_t z = state_;
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    z ^= z >> 16;
    return static_cast<double>(z >> 8) * (1.0 / 16777216.0);
  }

 private:
  std::uint32_t state_ = 0;
};

}  // namespace kirimo
