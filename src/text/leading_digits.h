// Cheap bounds on the number of a field, from its first eight bytes: enough to tell that a
// record lies too far to matter without converting its numbers in full.
#pragma once

#include <bit>
#include <cstdint>

#include "text/plain_number.h"
#include "text/pow10.h"

namespace pointtool {

namespace leading_digits_detail {

// 10^-k rounded, for the scales the first eight bytes can give; derived from the exact powers.
struct InversePowers {
  double value[8];
  constexpr InversePowers() : value() {
    for (int k = 0; k < 8; ++k) value[k] = 1.0 / kPow10Doubles[k];
  }
};
inline constexpr InversePowers kInversePow10;

}  // namespace leading_digits_detail

// When the field at `field` begins as a plain number, an optional "-" and 1 to 7 digits before a
// "." or the field's end, or a "." (then any digits), sets lo <= hi so that the double TextToNum
// reads from the whole field lies in [lo, hi], and returns true. The bounds come from the
// digits within the first eight bytes after the sign; when digits go on past them, the interval
// spans what they can add. Otherwise returns false and leaves lo and hi alone.
//
// Preconditions: the field holds no space, tab, E or e (which could join later digits to the
// number or scale it), and the nine bytes from `field` may be read. Bytes past the field's end
// are read but do not matter: its end is not a digit.
[[gnu::always_inline]] inline bool LeadingDigitsBounds(const char* field, double& lo, double& hi) {
  namespace plain = plain_number_detail;
  const bool negative = *field == '-';
  const char* const p = field + (negative ? 1 : 0);
  const std::uint64_t word = plain::Load(p);
  const std::uint64_t non_digits = plain::NonDigits(word);
  if (non_digits == 0) return false;  // eight or more integer digits
  const int dot = std::countr_zero(non_digits) / 8;
  std::uint64_t mantissa;
  int scale;  // digits after the "."
  bool cut;   // more digits may follow the ones read
  if (p[dot] != '.') {
    if (dot == 0) return false;  // a "+", or no number at all
    // TextToNum stops at this byte: it is neither a digit, a "." nor, by the precondition, a
    // blank or an exponent.
    mantissa = plain::DigitsValue(word, dot);
    scale = 0;
    cut = false;
  } else {
    // The word with its "." taken out, as the fast reader joins it.
    const auto [joined, after_dot] = plain::WithoutDot(word, non_digits, dot);
    const int digits = after_dot != 0 ? std::countr_zero(after_dot) / 8 - 1 : 7;
    cut = after_dot == 0;
    mantissa = digits > 0 ? plain::DigitsValue(joined, digits) : 0;
    scale = digits - dot;
  }
  // mantissa and mantissa + 1 are below 2^53. The product with the rounded inverse power is
  // within 2^-52 of the exact quotient, relatively, and the correctly rounded value of a number
  // at least (at most) that quotient is within 2^-53 of it; widening by 2^-50 covers both.
  const double inverse = leading_digits_detail::kInversePow10.value[scale];
  const double low = static_cast<double>(mantissa) * inverse * (1 - 0x1p-50);
  const double high = static_cast<double>(mantissa + (cut ? 1 : 0)) * inverse * (1 + 0x1p-50);
  lo = negative ? -high : low;
  hi = negative ? -low : high;
  return true;
}

// The least |p - v| over v in [lo, hi], as the rounded subtraction gives it: never more than
// the rounded |p - v| of any v in the interval.
inline double LeastGap(double p, double lo, double hi) {
  const double above = p - hi;
  const double below = lo - p;
  const double gap = above > below ? above : below;
  return gap > 0 ? gap : 0;
}

}  // namespace pointtool
