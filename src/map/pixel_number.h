// The quick reading of a coordinate for binning it to a pixel: the writer's usual form read
// straight from the buffer, in fewer steps than the full reader takes for a number of any form,
// and anything else left to the full reader.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "text/plain_number.h"
#include "text/pow10.h"

namespace pointtool {

// When `p` holds a coordinate in the writer's usual form, an optional "-", 1 to 3 digits, then
// optionally a "." and at most 15 digits, all of them together an integer of at most 2^53 (any
// 15 digits are), followed by a ",", CR or LF, stores its value in `value`, the very value that the full reading (TextToNum) gives the
// field, and returns the position of that ",", CR or LF. Returns nullptr for anything else (an
// exponent, a longer integer part or fraction, blanks, a "+", a field that is not a number),
// which the full reader is to read. Reads up to 24 bytes from `p`, which the caller must have.
[[gnu::always_inline]] inline const char* ReadPixelCoordinate(const char* p, double& value) {
  namespace plain = plain_number_detail;
  if constexpr (std::endian::native != std::endian::little) return nullptr;
  const bool negative = *p == '-';
  p += negative ? 1 : 0;
  const std::uint64_t w0 = plain::Load(p);
  const int whole = plain::DigitCount(w0);
  if (whole == 0 || whole > 3) return nullptr;
  // At most 3 + 15 digits: the mantissa fits 64 bits.
  std::uint64_t mantissa = plain::DigitsValue(w0, whole);
  int fraction = 0;
  const char* q = p + whole;
  if (*q == '.') {
    ++q;
    const int k1 = plain::DigitCount(plain::Load(q));
    if (k1 > 0) mantissa = mantissa * kPow10Integers[k1] + plain::DigitsValue(plain::Load(q), k1);
    fraction = k1;
    q += k1;
    if (k1 == 8) {
      const std::uint64_t w2 = plain::Load(q);
      const int k2 = plain::DigitCount(w2);
      if (k2 == 8) return nullptr;
      if (k2 > 0) mantissa = mantissa * kPow10Integers[k2] + plain::DigitsValue(w2, k2);
      fraction += k2;
      q += k2;
    }
  }
  if (*q != ',' && *q != '\r' && *q != '\n') return nullptr;
  // Digits and power of ten exact, one correctly rounded division: the full reading's value.
  if (mantissa > (std::uint64_t{1} << 53)) return nullptr;
  const double v = static_cast<double>(mantissa) / kPow10Doubles[fraction];
  value = negative ? -v : v;
  return q;
}

// The first CR or LF at or after `p`, eight bytes at a time: there must be one, and seven bytes
// past it that may be read.
inline const char* FindLineEnd(const char* p) {
  namespace plain = plain_number_detail;
  constexpr std::uint64_t kOnes = plain::kOnes;
  if constexpr (std::endian::native != std::endian::little) {
    while (*p != '\n' && *p != '\r') ++p;
    return p;
  }
  while (true) {
    const std::uint64_t word = plain::Load(p);
    const std::uint64_t lf = word ^ (0x0A * kOnes);
    const std::uint64_t cr = word ^ (0x0D * kOnes);
    // The high bit of each zero byte; above the first one a borrow may set more, which the
    // count of trailing zeros never reaches.
    const std::uint64_t ends =
        (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & (0x80 * kOnes);
    if (ends != 0) return p + std::countr_zero(ends) / 8;
    p += 8;
  }
}

}  // namespace pointtool
