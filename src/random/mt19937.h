// The Mersenne Twister MT19937, draw for draw the same sequence as std::mt19937, whose output the
// C++ standard fixes. The standard library's engine refills its 624 words of state one at a time
// behind a branch that the random bits themselves decide, so that half its guesses fail; here
// the refill takes no branch on the state and runs four words at a time, and `discard` skips
// whole refills without tempering the words it passes over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pointtool {

class Mt19937 {
 public:
  using result_type = std::uint32_t;
  static constexpr std::uint32_t kDefaultSeed = 5489;  // std::mt19937's default

  Mt19937() : Mt19937(kDefaultSeed) {}
  explicit Mt19937(std::uint32_t seed);

  // The next output, as std::mt19937's operator() gives it.
  std::uint32_t operator()() {
    if (index_ == kWords) Refill();
    std::uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    return y ^ (y >> 18);
  }

  // Moves on by `n` outputs, as `n` calls would.
  void discard(std::uint64_t n);

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~result_type{0}; }

  // Equal engines give the same sequence from here on.
  friend bool operator==(const Mt19937&, const Mt19937&) = default;

 private:
  static constexpr std::size_t kWords = 624;

  // The next 624 words of state from the last; the next output is then the first of them.
  void Refill();

  std::uint32_t state_[kWords];
  std::size_t index_;  // the word of the next output; kWords when a refill is due
};

}  // namespace pointtool
