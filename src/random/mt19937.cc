#include "random/mt19937.h"

#include <cstring>

namespace pointtool {
namespace {

constexpr std::size_t kShift = 397;  // the word each new one takes its feedback from
constexpr std::uint32_t kUpper = 0x80000000u;
constexpr std::uint32_t kMatrix = 0x9908B0DFu;

// Four words in one vector: GCC and clang make SSE2 or NEON of it, or plain words without.
typedef std::uint32_t Four __attribute__((vector_size(16)));

// The new word from the old word `a`, its successor `b` and the feedback word `c`, in words or
// lanes alike: the multiplication by the twist matrix is a shift and an xor with kMatrix where
// the low bit is set, the mask taken from that bit instead of a branch on it.
template <typename T>
T Twist(T a, T b, T c) {
  const T y = (a & kUpper) | (b & ~kUpper);
  return c ^ (y >> 1) ^ ((T{} - (y & 1u)) & kMatrix);
}

Four Load(const std::uint32_t* p) {
  Four v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void Store(std::uint32_t* p, Four v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

Mt19937::Mt19937(std::uint32_t seed) {
  state_[0] = seed;
  for (std::uint32_t i = 1; i < kWords; ++i) {
    state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
  }
  index_ = kWords;
}

void Mt19937::discard(std::uint64_t n) {
  std::uint64_t left = kWords - index_;
  while (n > left) {
    n -= left;
    Refill();
    left = kWords;
  }
  index_ += static_cast<std::size_t>(n);
}

void Mt19937::Refill() {
  std::uint32_t* const s = state_;
  constexpr std::size_t kAhead = kWords - kShift;  // 227: the words whose feedback is still old
  // Each group of four reads its successors and its feedback words before any of them is
  // replaced: the successors lie one further on, the feedback 397 on or, past the first 227,
  // 227 back among the words already made.
  std::size_t i = 0;
  for (; i + 4 <= kAhead; i += 4) {
    Store(s + i, Twist(Load(s + i), Load(s + i + 1), Load(s + i + kShift)));
  }
  for (; i < kAhead; ++i) s[i] = Twist(s[i], s[i + 1], s[i + kShift]);
  static_assert((kWords - 1 - kAhead) % 4 == 0, "the words up to the last come in fours");
  for (; i < kWords - 1; i += 4) {
    Store(s + i, Twist(Load(s + i), Load(s + i + 1), Load(s + i - kAhead)));
  }
  s[kWords - 1] = Twist(s[kWords - 1], s[0], s[kShift - 1]);
  index_ = 0;
}

}  // namespace pointtool
