#include "text/number_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__) && !defined(POINTTOOL_PORTABLE_DIGITS)
#include <emmintrin.h>
#define POINTTOOL_SSE2_DIGITS 1
#endif

#include "text/rounding.h"

namespace pointtool {
namespace {

// The 15 digits of a rounded value as text: byte i of the 16 is digit i (the last byte is 0),
// in two words whose lowest byte comes first in memory.
struct DigitText {
  std::uint64_t head;  // digits 0 to 7
  std::uint64_t tail;  // digits 8 to 14, then a zero byte
  int count;           // significant digits: 15 less the trailing zeros, at least 1
};

constexpr std::uint64_t kOnes = 0x0101010101010101;

// The eight digits of x < 10^8, the first in the lowest byte, as the values 0 to 9 (not yet
// characters). Splits x into halves of four digits, each half into pairs, each pair into
// digits, every split done for all lanes of the word at once: a few multiplications where a
// loop would divide eight times one after another. The quotients by 100 and by 10 come from
// multiplying by 10486 / 2^20 and 103 / 2^10, exact below 10^4 and 10^2.
std::uint64_t EightDigits(std::uint32_t x) {
  const std::uint64_t halves = (x / 10000) | (std::uint64_t{x % 10000} << 32);
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007F;
  const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000F;
  return tens | ((pairs - tens * 10) << 8);
}

DigitText Digits(std::uint64_t digits) {
  // 10^14 <= digits < 10^15: seven digits above the last eight.
  const std::uint64_t high = EightDigits(static_cast<std::uint32_t>(digits / 100000000));
  const std::uint64_t low = EightDigits(static_cast<std::uint32_t>(digits % 100000000));
  // The leading digit is not zero, so `high` has a nonzero byte past its first.
  const int trailing = low != 0 ? std::countl_zero(low) / 8 : 8 + std::countl_zero(high) / 8;
  DigitText text;
  text.head = ((high >> 8) | (low << 56)) + '0' * kOnes;
  text.tail = (low >> 8) + ('0' * kOnes >> 8);
  text.count = 15 - trailing;
  return text;
}

// Stores the `size` (1 to 8) lowest bytes of `word` from p on, the lowest first.
void Store(char* p, std::uint64_t word, int size = 8) {
  if constexpr (std::endian::native == std::endian::little) {
    if (size == 8) {
      std::memcpy(p, &word, 8);
      return;
    }
  }
  for (int i = 0; i < size; ++i) p[i] = static_cast<char>(word >> (8 * i));
}

// Writes the first `size` (1 to 16) bytes of the text held in two words, and no byte after
// them: two 8-byte stores that overlap, where the text is long enough, as a coordinate is.
char* StoreText(char* out, std::uint64_t first, std::uint64_t second, int size) {
  if constexpr (std::endian::native == std::endian::little) {
    if (size >= 8) {
      // Bytes size - 8 to size - 1 of the text; each shift is split in two to stay below 64.
      const int skip = 4 * (size - 8);
      const std::uint64_t last =
          ((first >> skip) >> skip) | ((second << (32 - skip)) << (32 - skip));
      std::memcpy(out, &first, 8);
      std::memcpy(out + size - 8, &last, 8);
      return out + size;
    }
  }
  Store(out, first, size < 8 ? size : 8);
  if (size > 8) Store(out + 8, second, size - 8);
  return out + size;
}

// The bytes 0 to n - 1 of a word set, for 0 <= n <= 8.
std::uint64_t LowBytes(int n) {
  return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

// The digits with a "." after the first `integer` (1 to 15) of them, in two words, and the
// length of the text up to the last significant digit, or up to the integer digits when no
// fraction remains. Those before the point are the digits' words as they are, those after it
// the words moved up by one byte; no branch depends on where the point goes.
struct PointText {
  std::uint64_t first, second;
  int size;
};

PointText WithPoint(const DigitText& text, int integer) {
  const std::uint64_t moved_head = text.head << 8;
  const std::uint64_t moved_tail = (text.tail << 8) | (text.head >> 56);
  const std::uint64_t keep_head = LowBytes(integer);
  const std::uint64_t keep_tail = LowBytes(integer - 8 < 0 ? 0 : integer - 8);
  const std::uint64_t point_head = LowBytes(integer + 1) & ~keep_head;
  const std::uint64_t point_tail = LowBytes(integer - 7 < 0 ? 0 : integer - 7) & ~keep_tail;
  constexpr std::uint64_t kPoints = '.' * kOnes;
  PointText point;
  point.first = (text.head & keep_head) | (moved_head & ~(keep_head | point_head)) |
                (kPoints & point_head);
  point.second = (text.tail & keep_tail) | (moved_tail & ~(keep_tail | point_tail)) |
                 (kPoints & point_tail);
  point.size = text.count > integer ? text.count + 1 : integer;
  return point;
}

// Writes a rounded value positionally or in exponent notation, as its exponent asks, and no
// byte past the text.
char* WriteRounded(char* out, const Rounded15& rounded) {
  const DigitText text = Digits(rounded.digits);
  const int exponent = rounded.exponent;
  if (exponent >= 0 && exponent <= 14) {
    const PointText point = WithPoint(text, exponent + 1);
    return StoreText(out, point.first, point.second, point.size);
  }
  if (exponent >= -4 && exponent < 0) {
    // "0." and the zeros before the first digit (up to three), then the digits.
    char line[32];
    Store(line, 0x3030303030302E30);  // "0.000000"
    char* const first = line + 1 - exponent;
    Store(first, text.head);
    Store(first + 8, text.tail);
    const auto size = static_cast<std::size_t>(first + text.count - line);
    std::memcpy(out, line, size);
    return out + size;
  }

  const PointText mantissa = WithPoint(text, 1);
  out = StoreText(out, mantissa.first, mantissa.second, mantissa.size);
  const int magnitude = exponent < 0 ? -exponent : exponent;  // 5 to 324
  // "E", the sign, and two or three digits, the first byte lowest.
  std::uint64_t tail = 'E';
  int size = 1;
  auto append = [&](int c) { tail |= static_cast<std::uint64_t>(c) << (8 * size++); };
  append(exponent < 0 ? '-' : '+');
  if (magnitude >= 100) append('0' + magnitude / 100);
  append('0' + magnitude / 10 % 10);
  append('0' + magnitude % 10);
  Store(out, tail, size);
  return out + size;
}

#if POINTTOOL_SSE2_DIGITS

// For each place of the point, 1 to 15: which bytes of the text stand before it, and a pattern
// that is the point there and 0xFF elsewhere, so that an unsigned minimum puts it in (digits
// are above '.').
struct alignas(16) PointMasks {
  unsigned char before[16][16];
  unsigned char point[16][16];
};

constexpr PointMasks MakePointMasks() {
  PointMasks masks{};
  for (int n = 0; n < 16; ++n) {
    for (int i = 0; i < 16; ++i) {
      masks.before[n][i] = i < n ? 0xFF : 0;
      masks.point[n][i] = i == n ? '.' : 0xFF;
    }
  }
  return masks;
}

constexpr PointMasks kPointMasks = MakePointMasks();

// Writes the 15 digits with the point after the first `integer` (1 to 15), without trailing
// zeros, and no byte past the text; returns one past it. The digits of all four groups of four
// come at once from the lanes of two vectors (SSE2, which every x86-64 has), then masks place
// the point as WithPoint does in words, but 16 bytes wide. Each group n < 10^4 is copied into
// four 16-bit lanes and divided there by 1000, 100, 10 and 1 at once: a multiply-high by about
// 2^(16 + s) / 10^j, then one by 2^(16 - s') in place of the per-lane shift SSE2 lacks. The
// dividing constants are those of the quotients n * 8389 >> 23, n * 5243 >> 19 and
// n * 13108 >> 17, exact for n < 10^4; the input 4n keeps two more bits of the product.
char* WritePositional(char* out, std::uint64_t digits, int integer) {
  // 10^14 <= digits < 10^15: "0" and seven digits in the high half, eight in the low one.
  const auto high = static_cast<std::uint32_t>(digits / 100000000);
  const auto low = static_cast<std::uint32_t>(digits % 100000000);
  const __m128i halves = _mm_unpacklo_epi64(_mm_cvtsi32_si128(static_cast<int>(high)),
                                            _mm_cvtsi32_si128(static_cast<int>(low)));
  // Both halves divided by 10^4: x * ceil(2^45 / 10^4) >> 45 is exact below 2^32.
  const __m128i upper = _mm_srli_epi64(_mm_mul_epu32(halves, _mm_set1_epi32(0xD1B71759)), 45);
  const __m128i lower = _mm_sub_epi32(halves, _mm_mul_epu32(upper, _mm_set1_epi32(10000)));
  // 16-bit lanes 4n of the groups: a b 0 0 c d 0 0, the highest group a first.
  const __m128i groups = _mm_slli_epi16(_mm_or_si128(upper, _mm_slli_epi64(lower, 16)), 2);
  const __m128i ab = _mm_unpacklo_epi16(groups, groups);
  const __m128i cd = _mm_unpackhi_epi16(groups, groups);
  const __m128i divide = _mm_set_epi16(-32768, 13108, 5243, 8389, -32768, 13108, 5243, 8389);
  const __m128i shift = _mm_set_epi16(-32768, 8192, 2048, 128, -32768, 8192, 2048, 128);
  // Ten, but 0 in the first lane of each group, which only ever holds the 0 shifted in: unlike
  // a uniform 10, GCC then keeps the one multiplication instead of three shifts and additions.
  const __m128i tens = _mm_set_epi16(10, 10, 10, 0, 10, 10, 10, 0);
  auto eight = [&](__m128i group_lanes) {
    // n / 1000, n / 100, n / 10, n; less ten times the lane before: the digits.
    const __m128i quotients =
        _mm_mulhi_epu16(_mm_mulhi_epu16(group_lanes, divide), shift);
    return _mm_sub_epi16(quotients, _mm_mullo_epi16(_mm_slli_epi64(quotients, 16), tens));
  };
  // Byte 0 is the 0 before the leading digit; byte i is digit i - 1.
  const __m128i values = _mm_packus_epi16(eight(_mm_unpacklo_epi32(ab, ab)),
                                          eight(_mm_unpacklo_epi32(cd, cd)));
  const auto nonzero = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpgt_epi8(values, _mm_setzero_si128())));
  const __m128i text = _mm_add_epi8(values, _mm_set1_epi8('0'));
  // Before the point the digits moved down a byte, over the leading 0; after it the digits
  // where they stand, the first of them replaced by the point.
  const __m128i before =
      _mm_load_si128(reinterpret_cast<const __m128i*>(kPointMasks.before[integer]));
  const __m128i digit_text = _mm_or_si128(_mm_and_si128(before, _mm_srli_si128(text, 1)),
                                          _mm_andnot_si128(before, text));
  const __m128i line = _mm_min_epu8(
      digit_text, _mm_load_si128(reinterpret_cast<const __m128i*>(kPointMasks.point[integer])));
  // The last digit is not zero and has a point before it: all 16 bytes, as most coordinates.
  if ((nonzero & 0x8000) != 0 && integer < 15) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), line);
    return out + 16;
  }
  const int count = 31 - __builtin_clz(nonzero);  // digits up to the last nonzero one
  const int size = count > integer ? count + 1 : integer;
  return StoreText(out, static_cast<std::uint64_t>(_mm_cvtsi128_si64(line)),
                   static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(line, line))),
                   size);
}

#else

// The same with the words of Digits, where SSE2 is missing.
char* WritePositional(char* out, std::uint64_t digits, int integer) {
  const PointText point = WithPoint(Digits(digits), integer);
  return StoreText(out, point.first, point.second, point.size);
}

#endif

// NumToChars for every value, kept out of line so that the path from 1 up stays short.
[[gnu::noinline]] char* WriteAnyValue(char* out, double value) {
  if (value == 0.0) {  // -0 as well
    *out = '0';
    return out + 1;
  }
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return out + 3;
  }
  if (value < 0) {
    *out++ = '-';
    value = -value;
  }
  if (std::isinf(value)) {
    std::memcpy(out, "inf", 3);
    return out + 3;
  }
  Rounded15 rounded;
  if (!RoundPositional(value, rounded)) rounded = RoundExact(value);
  return WriteRounded(out, rounded);
}

}  // namespace

char* NumToChars(char* out, double value) {
  // From 1 up to 2^50 (past 1E15), as coordinates and most numbers are: straight to the
  // digits. The sign is stored either way and kept only when set; the text's first byte is
  // written over when it is not.
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  Rounded15 rounded;
  if ((magnitude >> 52) - 1023 < kOctaves && RoundFromOne(magnitude, rounded)) {
    *out = '-';
    return WritePositional(out + (bits >> 63), rounded.digits, rounded.exponent + 1);
  }
  return WriteAnyValue(out, value);
}

std::string NumToText(double value) {
  char buffer[kNumTextMax];
  return std::string(buffer, NumToChars(buffer, value));
}

}  // namespace pointtool
