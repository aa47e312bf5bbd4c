// Fast reading of a field that holds a plain number and nothing else, as the writer writes it.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "text/pow10.h"

namespace pointtool {

namespace plain_number_detail {

inline constexpr std::uint64_t kOnes = 0x0101010101010101;

// Words are read with the byte at the lowest address as the lowest byte.
inline std::uint64_t Load(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The high bit of every byte of `word` that is not a decimal digit. With x = byte ^ 0x30 a
// digit is exactly an x below 10; the sum below never carries into the next byte.
inline std::uint64_t NonDigits(std::uint64_t word) {
  const std::uint64_t x = word ^ (0x30 * kOnes);
  return (((x & (0x7F * kOnes)) + 0x76 * kOnes) | x) & (0x80 * kOnes);
}

// The number of digits that `word` begins with, 0 to 8.
inline int DigitCount(std::uint64_t word) {
  const std::uint64_t non_digits = NonDigits(word);
  return non_digits == 0 ? 8 : std::countr_zero(non_digits) / 8;
}

// The value of the first `count` (1 to 8) bytes of `word`, which must be digits.
inline std::uint64_t DigitsValue(std::uint64_t word, int count) {
  // Digit values to the top, zeros (leading zeros) below, then eight digits at once; what the
  // bytes after the digits hold is shifted out.
  std::uint64_t v = (word ^ (0x30 * kOnes)) << (8 * (8 - count));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
      32;
  return static_cast<std::uint32_t>(v);
}

// The first word of a number whose "." is byte `dot` of it: `joined`, the word with the "."
// taken out (the digits after it moved down a byte), and `after_dot`, the non-digits past the
// "." (of `non_digits`, the word's NonDigits). The digits after the "." that the word holds end
// at the first of those, or run to its end when there is none.
struct DotWord {
  std::uint64_t joined;
  std::uint64_t after_dot;
};

inline DotWord WithoutDot(std::uint64_t word, std::uint64_t non_digits, int dot) {
  const std::uint64_t below = (std::uint64_t{1} << (8 * dot)) - 1;
  return {(word & below) | ((word >> 8) & ~below), non_digits & ~((below << 8) | 0xFF)};
}

// The writer's form, at most 19 digits of which at most 7 before the ".", no exponent, read from
// the 24 bytes at p (past the sign) without a loop. Returns one past it, or nullptr when the
// number has another form.
[[gnu::always_inline]] inline const char* ParseShortDecimal(const char* p, bool negative,
                                                            double& value) {
  const std::uint64_t w0 = Load(p);
  const std::uint64_t n0 = NonDigits(w0);
  if (n0 == 0) return nullptr;  // 8 or more integer digits
  const int dot = std::countr_zero(n0) / 8;
  std::uint64_t mantissa = 0;
  int fraction_digits;
  int end;
  if (p[dot] != '.') {  // an integer
    if (dot == 0) return nullptr;
    mantissa = DigitsValue(w0, dot);
    fraction_digits = 0;
    end = dot;
  } else {
    // The first word with its "." taken out: the integer digits, then those of the fraction.
    const auto [joined, after_dot] = WithoutDot(w0, n0, dot);
    if (after_dot != 0) {  // the number ends within the first word
      end = std::countr_zero(after_dot) / 8;
      if (end == 1) return nullptr;  // "." without a digit
      mantissa = DigitsValue(joined, end - 1);
      fraction_digits = end - 1 - dot;
    } else {
      const std::uint64_t w1 = Load(p + 8);
      const int k1 = DigitCount(w1);
      mantissa = DigitsValue(joined, 7);
      if (k1 > 0) mantissa = mantissa * kPow10Integers[k1] + DigitsValue(w1, k1);
      fraction_digits = 7 - dot + k1;
      end = 8 + k1;
      if (k1 == 8) {
        const std::uint64_t w2 = Load(p + 16);
        const int k2 = DigitCount(w2);
        if (k2 > 4) return nullptr;  // more than 19 digits: the mantissa would wrap
        fraction_digits += k2;
        end += k2;
        if (k2 > 0) mantissa = mantissa * kPow10Integers[k2] + DigitsValue(w2, k2);
        // Only with 16 digits or more can they leave the integers a double holds exactly.
        if (mantissa > (std::uint64_t{1} << 53)) return nullptr;
      }
    }
  }
  if ((p[end] | 0x20) == 'e') return nullptr;  // an exponent follows
  // The digits and the power of ten are exact doubles; one correctly rounded division then gives
  // the correctly rounded value.
  double v = static_cast<double>(mantissa);
  if (fraction_digits > 0) v /= kPow10Doubles[fraction_digits];
  value = negative ? -v : v;
  return p + end;
}

// Reads the run of digits at p, appending them to `mantissa` (which wraps once `count` passes
// 19, so the caller must not use it then) and adding their number to `count`.
inline const char* ReadDigits(const char* p, const char* last, std::uint64_t& mantissa,
                              long& count) {
  if constexpr (std::endian::native == std::endian::little) {
    while (last - p >= 8) {
      const std::uint64_t word = Load(p);
      const int k = DigitCount(word);
      if (k == 0) return p;
      mantissa = mantissa * kPow10Integers[k] + DigitsValue(word, k);
      count += k;
      p += k;
      if (k < 8) return p;
    }
  }
  for (; p < last && static_cast<unsigned char>(*p - '0') < 10; ++p, ++count) {
    mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  }
  return p;
}

}  // namespace plain_number_detail

// When the text [first, last) begins with a plain number, an optional "-", digits with at most
// one "." and at least one digit, then optionally E or e, an optional sign and digits, and that
// number lies within the range of a double, stores its correctly rounded value in `value` and
// returns one past its last character. Otherwise returns nullptr and leaves `value` alone.
//
// For a field that ends right where the number ends, `value` is exactly what TextToNum reads
// from that field (the same digits, the same rounding, the sign of "-0" included). Anything else
// (blanks, a "+", "inf", a number out of range) is left to TextToNum. Reads no byte at or past
// `last`; needs first < last.
[[gnu::always_inline]] inline const char* ParsePlainNumber(const char* first, const char* last,
                                                           double& value) {
  namespace detail = plain_number_detail;
  const char* p = first;
  const bool negative = *p == '-';
  if (negative) ++p;
  if constexpr (std::endian::native == std::endian::little) {
    if (last - p >= 24) {
      if (const char* end = detail::ParseShortDecimal(p, negative, value)) return end;
    }
  }
  // Any other length: digit runs of any size, the same exactness rule, then from_chars.
  std::uint64_t mantissa = 0;
  long digits = 0;
  p = detail::ReadDigits(p, last, mantissa, digits);
  long fraction_digits = 0;
  if (p < last && *p == '.') {
    p = detail::ReadDigits(p + 1, last, mantissa, fraction_digits);
    digits += fraction_digits;
  }
  if (digits == 0) return nullptr;  // also "inf" and "nan"
  const bool exponent = p < last && (*p == 'e' || *p == 'E');
  if (!exponent && digits <= 19 && mantissa <= (std::uint64_t{1} << 53) && fraction_digits <= 22) {
    double v = static_cast<double>(mantissa);
    if (fraction_digits > 0) v /= kPow10Doubles[fraction_digits];
    value = negative ? -v : v;
    return p;
  }
  double parsed;
  const std::from_chars_result r = std::from_chars(first, last, parsed, std::chars_format::general);
  if (r.ec != std::errc()) return nullptr;
  value = parsed;
  return r.ptr;
}

}  // namespace pointtool
