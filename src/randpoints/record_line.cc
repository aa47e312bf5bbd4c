#include "randpoints/record_line.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace pointtool {
namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr std::uint64_t kPow10[] = {1u,
                                    10u,
                                    100u,
                                    1000u,
                                    10000u,
                                    100000u,
                                    1000000u,
                                    10000000u,
                                    100000000u,
                                    1000000000u,
                                    10000000000u,
                                    100000000000u,
                                    1000000000000u,
                                    10000000000000u,
                                    100000000000000u,
                                    1000000000000000u,
                                    10000000000000000u,
                                    100000000000000000u,
                                    1000000000000000000u};

// NumToChars for the values that it writes positionally, several times faster: the coordinates
// of the random point file are such values. The double m * 2^e is scaled by a power of ten in
// 128-bit integers, exactly, and rounded half to even to 15 digits, as NumToChars rounds.
// Returns nullptr, having written nothing, for zero, for magnitudes outside [1E-4, 1E15) after
// rounding, and for infinities and NaN: NumToChars writes those.
char* PositionalToChars(char* out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0 || biased == 0x7FF) return nullptr;  // zero, subnormal, infinite, NaN
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = biased - 1075;  // |value| = m * 2^e, 2^52 <= m < 2^53
  // Beyond these every magnitude is outside the range (|value| >= 2^50 > 1E15 for e >= -2).
  if (e > -3 || e < -80) return nullptr;

  // d: the decimal exponent, so that 10^d <= |value| < 10^(d+1). 2^(e+52) <= |value| < 2^(e+53)
  // makes this guess right or one too small; the truncated 15 digits t tell which.
  int d = ((e + 52) * 78913) >> 18;  // floor((e + 52) * log10(2)) for this range
  Uint128 scaled = 0;
  std::uint64_t t = 0;
  const int shift = -e;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int k = 14 - d;
    if (k < 0 || k > 18) return nullptr;
    scaled = static_cast<Uint128>(m) * kPow10[k];  // < 2^53 * 10^18 < 2^113
    t = static_cast<std::uint64_t>(scaled >> shift);
    if (t < kPow10[15]) break;
    ++d;
  }
  if (t < kPow10[14] || t >= kPow10[15]) return nullptr;  // cannot happen; keep the slow path
  const Uint128 rest = scaled & ((Uint128{1} << shift) - 1);
  const Uint128 half = Uint128{1} << (shift - 1);
  std::uint64_t q = t + ((rest > half || (rest == half && (t & 1))) ? 1 : 0);
  if (q == kPow10[15]) {  // 9.99...95 rounded up to the next power of ten
    q = kPow10[14];
    ++d;
  }
  if (d < -4 || d > 14) return nullptr;

  char digits[15];
  for (int i = 14; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + q % 10);
    q /= 10;
  }
  int count = 15;  // significant digits, trailing zeros dropped
  while (count > 1 && digits[count - 1] == '0') --count;

  if (bits >> 63) *out++ = '-';
  if (d < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = d; i < -1; ++i) *out++ = '0';
    std::memcpy(out, digits, static_cast<std::size_t>(count));
    return out + count;
  }
  for (int i = 0; i <= d; ++i) *out++ = i < count ? digits[i] : '0';
  if (count > d + 1) {
    *out++ = '.';
    std::memcpy(out, digits + d + 1, static_cast<std::size_t>(count - d - 1));
    out += count - d - 1;
  }
  return out;
}

char* CoordinateToChars(char* out, double value) {
  if (char* end = PositionalToChars(out, value)) return end;
  return NumToChars(out, value);
}

}  // namespace

char* FormatRecordLine(char* out, double x, double y, std::string_view prefix,
                       std::uint64_t number) {
  out = CoordinateToChars(out, x);
  *out++ = ',';
  out = CoordinateToChars(out, y);
  *out++ = ',';
  std::memcpy(out, prefix.data(), prefix.size());
  out += prefix.size();
  // Below 10^15 NumToText writes a whole number as its plain digits; the integer conversion is
  // several times cheaper than the 15-digit rounding. Above, the exponent form needs the rounding.
  if (number < kPow10[15]) {
    out = std::to_chars(out, out + kNumTextMax, number).ptr;
  } else {
    out = NumToChars(out, static_cast<double>(number));
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace pointtool
