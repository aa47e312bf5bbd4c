// A 64-bit value's bits scrambled (the finalizer of SplitMix64): for hashing coordinates and for
// spreading samples over a range without a random sequence.
#pragma once

#include <cstdint>

namespace pointtool::spatial {

constexpr std::uint64_t SplitMix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

}  // namespace pointtool::spatial
