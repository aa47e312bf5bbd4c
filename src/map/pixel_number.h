// The quick reading of a coordinate for binning it to a pixel: the writer's usual form read
// straight from the buffer, in fewer steps than the full reader takes for a number of any form,
// and anything else left to the full reader.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "text/plain_number.h"
#include "text/pow10.h"

namespace pointtool {

// The digits of a coordinate in the writer's usual form.
struct CoordinateDigits {
  std::uint64_t mantissa = 0;  // every digit, the "." left out: at most 2^53
  int fraction = 0;            // digits after the ".", 0 to 15
  bool negative = false;

  // The value, the very one that the full reading (TextToNum) gives the field: the digits and
  // the power of ten are exact doubles, and one correctly rounded division gives it.
  double Exact() const {
    const double v = static_cast<double>(mantissa) / kPow10Doubles[fraction];
    return negative ? -v : v;
  }
  // Within 3 × 2^-53 of it, relative, by a multiplication: for a quick judgement of where the
  // value lies, with that much to spare.
  double Approximate() const {
    const double v = static_cast<double>(mantissa) * kPow10Negative[fraction];
    return negative ? -v : v;
  }

  // 10^-k, correctly rounded.
  static constexpr std::array<double, 16> kPow10Negative = [] {
    std::array<double, 16> powers{};
    for (std::size_t k = 0; k < powers.size(); ++k) powers[k] = 1.0 / kPow10Doubles[k];
    return powers;
  }();
};

// When `p` holds a coordinate in the writer's usual form, an optional "-", 1 to 3 digits, then
// optionally a "." and at most 15 digits, all of them together an integer of at most 2^53 (any
// 15 digits are), followed by a ",", CR or LF, stores its digits in `digits` and returns the
// position of that ",", CR or LF. Returns nullptr for anything else (an exponent, a longer
// integer part or fraction, blanks, a "+", a field that is not a number), which the full reader
// is to read. Reads up to 24 bytes from `p`, which the caller must have.
[[gnu::always_inline]] inline const char* ReadCoordinateDigits(const char* p,
                                                               CoordinateDigits& digits) {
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
    const std::uint64_t w1 = plain::Load(q);
    const int k1 = plain::DigitCount(w1);
    if (k1 > 0) mantissa = mantissa * kPow10Integers[k1] + plain::DigitsValue(w1, k1);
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
  if (mantissa > (std::uint64_t{1} << 53)) return nullptr;
  digits = {mantissa, fraction, negative};
  return q;
}

// ReadCoordinateDigits, and the value of the digits in `value`.
[[gnu::always_inline]] inline const char* ReadPixelCoordinate(const char* p, double& value) {
  CoordinateDigits digits;
  const char* end = ReadCoordinateDigits(p, digits);
  if (end != nullptr) value = digits.Exact();
  return end;
}

// The first CR or LF at or after `p`, a word at a time: there must be one, and 15 bytes past it
// that may be read.
inline const char* FindLineEnd(const char* p) {
  namespace plain = plain_number_detail;
  constexpr std::uint64_t kOnes = plain::kOnes;
  if constexpr (std::endian::native != std::endian::little) {
    while (*p != '\n' && *p != '\r') ++p;
    return p;
  }
#ifdef __SSE2__
  // Sixteen bytes at a time where every x86-64 processor can.
  const __m128i lf16 = _mm_set1_epi8('\n');
  const __m128i cr16 = _mm_set1_epi8('\r');
  while (true) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, lf16), _mm_cmpeq_epi8(bytes, cr16))));
    if (ends != 0) return p + std::countr_zero(ends);
    p += 16;
  }
#endif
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
