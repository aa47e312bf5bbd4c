// The rounding of a double to the 15 significant digits that NumToChars writes, by two roads
// that give the same result: a fast one for the magnitudes written positionally and an exact one
// for every value. NumToChars takes the first where it applies, else the second.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "text/pow10.h"

namespace pointtool {

// A positive value rounded to 15 significant digits: digits × 10^(exponent - 14), where
// 10^14 <= digits < 10^15, so that 10^exponent <= the rounded value < 10^(exponent + 1).
struct Rounded15 {
  std::uint64_t digits = 0;
  int exponent = 0;
};

// Rounds `value` half to even at the 15th digit, as std::to_chars does, by scaling it with a
// power of ten in exact integer arithmetic. Returns true and fills `rounded` for every `value`
// from 1 whose rounded value is below 1E15, and for nearly every one from 2^-11 (about 4.9E-4)
// up to 1; returns false for the rest, leaving `rounded` unspecified. Precondition: `value` is
// positive and finite. Defined here, so that the callers' hot loops inline it.
inline bool RoundPositional(double value, Rounded15& rounded);

// Rounds any positive finite `value` the same way, through std::to_chars: some times slower.
Rounded15 RoundExact(double value);

// RoundPositional for 1 <= value < 2^50, given the value's bits (biased exponent 1023 to
// 1072), with the decimal exponent from a table. Returns false only where the rounding carries
// into the next power of ten (99.99999999999999) or the value is at least 1E15; RoundPositional
// and RoundExact then answer. NumToChars calls it first, so that its common case inlines no
// more than this.
inline bool RoundFromOne(std::uint64_t bits, Rounded15& rounded);

// The double is m * 2^e with 2^52 <= m < 2^53, and its 15 digits truncated are
// t = m * 10^k / 2^-e for k = 14 - d. As t < 2^50 <= m, 10^k < 2^-e; for -e <= 64 the factor
// M = 10^k * 2^(64 + e) is then a 64-bit integer, and the 128-bit product m * M holds t in its
// high word and the rest, scaled to 64 bits, in its low word: one multiplication, no shifts.
//
// From 1 up, one row per octave 2^E <= value < 2^(E+1) (E = e + 52, 0 to 49) holds what the
// multiplication needs. At most one power of ten lies in an octave, so d is `low` or one more,
// and as positive doubles order as their bits do, one integer comparison with the bits of
// 10^(low + 1) tells which. The row keeps M for both answers: no floating-point comparison, no
// variable shift.
struct Octave {
  std::uint64_t next_power;  // the bits of 10^(low + 1)
  std::uint64_t factor[2];   // M = 10^(14 - d) * 2^(E + 12) for d = low and low + 1
  int low;                   // floor(E * log10(2)): 10^low <= 2^E < 10^(low + 1)
};

inline constexpr int kOctaves = 50;  // 1 to 2^50, past 1E15

constexpr std::array<Octave, kOctaves> MakeOctaves() {
  std::array<Octave, kOctaves> rows{};
  for (int octave = 0; octave < kOctaves; ++octave) {
    const std::uint64_t power_of_two = std::uint64_t{1} << octave;
    Octave& row = rows[static_cast<std::size_t>(octave)];
    while (kPow10Integers[static_cast<std::size_t>(row.low + 1)] <= power_of_two) ++row.low;
    const auto next = static_cast<std::size_t>(row.low + 1);
    row.next_power = std::bit_cast<std::uint64_t>(kPow10Doubles[next]);
    for (int above = 0; above < 2; ++above) {
      // None for 1E15 and up: a zero factor gives t = 0, which the range check turns away.
      const int k = 14 - row.low - above;
      if (k < 0) continue;
      const std::uint64_t power = kPow10Integers[static_cast<std::size_t>(k)];
      row.factor[above] = power << (octave + 12);
      // 10^k < 2^-e = 2^(52 - E), as above, so the shift loses no bit.
      if ((row.factor[above] >> (octave + 12)) != power) throw "factor outgrows 64 bits";
    }
  }
  return rows;
}

inline constexpr std::array<Octave, kOctaves> kOctaveTable = MakeOctaves();

inline bool RoundFromOne(std::uint64_t bits, Rounded15& rounded) {
  __extension__ typedef unsigned __int128 Uint128;
  const Octave& row = kOctaveTable[static_cast<std::size_t>((bits >> 52) - 1023)];
  const bool above = bits >= row.next_power;
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const Uint128 product = static_cast<Uint128>(m) * row.factor[above];
  const auto t = static_cast<std::uint64_t>(product >> 64);
  const auto rest = static_cast<std::uint64_t>(product);
  const std::uint64_t bias = (std::uint64_t{1} << 63) - 1 + (t & 1);  // half to even, as below
  const std::uint64_t q = t + (rest + bias < rest ? 1 : 0);
  // The exact exponent leaves 10^14 <= t < 10^15; q is out of that range only when it carried
  // to 10^15, or t = 0 from a zero factor.
  if (q - kPow10Integers[14] >= kPow10Integers[15] - kPow10Integers[14]) return false;
  rounded.digits = q;
  rounded.exponent = row.low + above;
  return true;
}

inline bool RoundPositional(double value, Rounded15& rounded) {
  __extension__ typedef unsigned __int128 Uint128;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  if ((bits >> 52) - 1023 < kOctaves && RoundFromOne(bits, rounded)) return true;
  const int biased = static_cast<int>(bits >> 52);
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = biased - 1075;  // value = m * 2^e (for normal values)
  // Outside, the magnitude is outside the range (value >= 2^50 > 1E15 for e >= -2), or below
  // 2^-11 where the product would need more than 128 bits, or subnormal: the exact path's.
  if (e > -3 || e < -64) return false;

  // d: the decimal exponent, 10^d <= value < 10^(d+1). From 2^(e+52) <= value < 2^(e+53)
  // the first guess is right or one too small; a comparison with the next power of ten tells
  // which. Below 1 it compares value * 10^j with 1, a rounded product that may reach 1 from just
  // below: then d is one too large, never too small (so the factor below fits), t has fewer
  // than 15 digits, and the exact path takes over.
  int d = ((e + 52) * 78913) >> 18;  // floor((e + 52) * log10(2)) for this range
  const int next = d + 1;
  d += next >= 0 ? value >= kPow10Doubles[static_cast<std::size_t>(next)]
                 : value * kPow10Doubles[static_cast<std::size_t>(-next)] >= 1.0;
  const int k = 14 - d;
  if (k < 0 || k > 18) return false;
  const std::uint64_t factor = kPow10Integers[static_cast<std::size_t>(k)] << (64 + e);
  const Uint128 product = static_cast<Uint128>(m) * factor;
  const auto t = static_cast<std::uint64_t>(product >> 64);
  const auto rest = static_cast<std::uint64_t>(product);  // the fraction below t, times 2^64
  if (t < kPow10Integers[14] || t >= kPow10Integers[15]) return false;
  // Half to even: adding one less than half, and one more when t is odd, carries into t
  // exactly when the rest is above half, or half and t odd.
  const std::uint64_t bias = (std::uint64_t{1} << 63) - 1 + (t & 1);
  std::uint64_t q = t + (rest + bias < rest ? 1 : 0);
  const bool carried = q == kPow10Integers[15];  // 9.99...95 rounded up to the next power of ten
  q = carried ? kPow10Integers[14] : q;
  d += carried;
  if (d < -4 || d > 14) return false;
  rounded.digits = q;
  rounded.exponent = d;
  return true;
}

}  // namespace pointtool
