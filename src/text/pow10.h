// The two tables of powers of ten that the number rules scale by, the reader's and the writer's
// alike: one of integers, one of doubles. Computed at compile time rather than typed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pointtool {

// 10^0 to 10^(N-1) in type T, by repeated multiplication. Every step is exact as long as the
// result fits T exactly, which the tables below check.
template <typename T, std::size_t N>
constexpr std::array<T, N> PowersOfTen() {
  std::array<T, N> powers{};
  T power = 1;
  for (std::size_t i = 0; i < N; ++i) {
    powers[i] = power;
    if (i + 1 < N) power *= 10;
  }
  return powers;
}

// 10^0 to 10^19: every power of ten a 64-bit unsigned integer holds.
inline constexpr std::array<std::uint64_t, 20> kPow10Integers =
    PowersOfTen<std::uint64_t, 20>();

// 10^0 to 10^22: the powers of ten a double holds exactly (5^22 < 2^53 < 5^23), so that a
// division by one of them rounds only once.
inline constexpr std::array<double, 23> kPow10Doubles = PowersOfTen<double, 23>();

static_assert(kPow10Integers[19] == 10'000'000'000'000'000'000u);
// A literal is the correctly rounded value, so equality says every step was exact.
static_assert(kPow10Doubles[22] == 1e22 && kPow10Doubles[15] == 1e15);

}  // namespace pointtool
