// The rounding of a double to the 15 significant digits that NumToChars writes, by two roads
// that give the same result: a fast one for the magnitudes written positionally and an exact one
// for every value. NumToChars takes the first where it applies, else the second.
#pragma once

#include <bit>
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

// The double is m * 2^e with 2^52 <= m < 2^53, and its 15 digits truncated are
// t = m * 10^k / 2^-e for k = 14 - d. As t < 2^50 <= m, 10^k < 2^-e; for -e <= 64 the factor
// M = 10^k * 2^(64 + e) is then a 64-bit integer, and the 128-bit product m * M holds t in its
// high word and the rest, scaled to 64 bits, in its low word: one multiplication, no shifts.
inline bool RoundPositional(double value, Rounded15& rounded) {
  __extension__ typedef unsigned __int128 Uint128;
  const auto bits = std::bit_cast<std::uint64_t>(value);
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
  d += next >= 0 ? value >= kExactPow10[static_cast<std::size_t>(next)]
                 : value * kExactPow10[static_cast<std::size_t>(-next)] >= 1.0;
  const int k = 14 - d;
  if (k < 0 || k > 18) return false;
  const std::uint64_t factor = kPow10[static_cast<std::size_t>(k)] << (64 + e);
  const Uint128 product = static_cast<Uint128>(m) * factor;
  const auto t = static_cast<std::uint64_t>(product >> 64);
  const auto rest = static_cast<std::uint64_t>(product);  // the fraction below t, times 2^64
  if (t < kPow10[14] || t >= kPow10[15]) return false;
  // Half to even: adding one less than half, and one more when t is odd, carries into t
  // exactly when the rest is above half, or half and t odd.
  const std::uint64_t bias = (std::uint64_t{1} << 63) - 1 + (t & 1);
  std::uint64_t q = t + (rest + bias < rest ? 1 : 0);
  const bool carried = q == kPow10[15];  // 9.99...95 rounded up to the next power of ten
  q = carried ? kPow10[14] : q;
  d += carried;
  if (d < -4 || d > 14) return false;
  rounded.digits = q;
  rounded.exponent = d;
  return true;
}

}  // namespace pointtool
