#include "text/number_text.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>

namespace pointtool {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The extent of the number that TextToNum reads, found before any conversion.
struct NumberSpan {
  const char* begin = nullptr;  // first character of the digits (the sign is not included)
  const char* end = nullptr;    // one past the last character that belongs to the number
  bool negative = false;
  bool has_blanks = false;  // blanks stand between begin and end
};

// Scans `text` by the grammar of TextToNum. Returns false when it does not begin with a number.
bool ScanNumber(std::string_view text, NumberSpan& span) {
  const char* p = text.data();
  const char* const stop = p + text.size();
  // The next non-blank character at or after q.
  auto next = [stop](const char* q) {
    while (q != stop && IsBlank(*q)) ++q;
    return q;
  };

  p = next(p);
  if (p != stop && (*p == '-' || *p == '+')) {
    span.negative = *p == '-';
    p = next(p + 1);
  }
  span.begin = p;
  const char* last = p;  // one past the last accepted character
  bool digits = false;
  bool point = false;
  // Accept the character at q (the next non-blank), noting blanks skipped to reach it.
  auto accept = [&](const char* q) {
    if (q != last) span.has_blanks = true;
    last = q + 1;
  };
  for (const char* q = p; q != stop; q = next(last)) {
    if (IsDigit(*q)) {
      digits = true;
    } else if (*q == '.' && !point) {
      point = true;
    } else {
      break;
    }
    accept(q);
  }
  if (!digits) return false;

  // The exponent counts only when at least one digit follows E and its sign.
  const char* e = next(last);
  if (e != stop && (*e == 'e' || *e == 'E')) {
    const char* sign = next(e + 1);
    const char* first = sign;
    if (first != stop && (*first == '+' || *first == '-')) first = next(first + 1);
    if (first != stop && IsDigit(*first)) {
      accept(e);
      if (first != sign) accept(sign);
      for (const char* q = first; q != stop && IsDigit(*q); q = next(last)) accept(q);
    }
  }
  span.end = last;
  return true;
}

// For a number that from_chars finds out of range: whether it is too large rather than too
// small. `s` holds digits, at most one point and an optional exponent, with no blanks; it has a
// nonzero digit, since zero is never out of range.
bool IsTooLarge(std::string_view s) {
  long lead = 0;  // decimal place of the first nonzero digit: 0 for units, -1 for tenths
  bool found = false;
  bool fraction = false;
  std::size_t i = 0;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      fraction = true;
    } else if (found) {
      if (!fraction) ++lead;
    } else if (fraction) {
      --lead;
      found = s[i] != '0';
    } else if (s[i] != '0') {
      found = true;
    }
  }
  // Saturates once it passes the length of `s`: then |lead| < exponent, so the exponent's sign
  // alone decides, however many digits shift the leading one.
  long exponent = 0;
  if (i < s.size()) {
    ++i;
    const bool negative = s[i] == '-';
    if (s[i] == '+' || s[i] == '-') ++i;
    for (; i < s.size(); ++i) {
      if (exponent <= static_cast<long>(s.size())) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return lead + exponent >= 0;
}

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

// A positive value rounded to 15 significant digits: digits[0].digits[1..] × 10^exponent.
struct Rounded {
  char digits[15];
  int count;  // significant digits, trailing zeros dropped
  int exponent;
};

int SignificantCount(const char* digits) {
  int count = 15;
  while (count > 1 && digits[count - 1] == '0') --count;
  return count;
}

// The fast path, for the values written positionally, which is nearly every coordinate and
// distance: several times faster than rounding through std::to_chars, which matters for the
// millions of numbers of a random point file. The double m * 2^e is scaled by a power of ten in
// 128-bit integers, exactly, and rounded half to even to 15 digits, as std::to_chars rounds.
// Returns false for subnormals and for magnitudes outside [1E-4, 1E15) after rounding: the
// exact path rounds those. `value` is positive and finite.
bool RoundPositional(double value, Rounded& rounded) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0) return false;  // subnormal
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = biased - 1075;  // value = m * 2^e, 2^52 <= m < 2^53
  // Beyond these every magnitude is outside the range (value >= 2^50 > 1E15 for e >= -2).
  if (e > -3 || e < -80) return false;

  // d: the decimal exponent, so that 10^d <= value < 10^(d+1). 2^(e+52) <= value < 2^(e+53)
  // makes this guess right or one too small; the truncated 15 digits t tell which.
  int d = ((e + 52) * 78913) >> 18;  // floor((e + 52) * log10(2)) for this range
  Uint128 scaled = 0;
  std::uint64_t t = 0;
  const int shift = -e;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int k = 14 - d;
    if (k < 0 || k > 18) return false;
    scaled = static_cast<Uint128>(m) * kPow10[k];  // < 2^53 * 10^18 < 2^113
    t = static_cast<std::uint64_t>(scaled >> shift);
    if (t < kPow10[15]) break;
    ++d;
  }
  if (t < kPow10[14] || t >= kPow10[15]) return false;  // cannot happen; keep the exact path
  const Uint128 rest = scaled & ((Uint128{1} << shift) - 1);
  const Uint128 half = Uint128{1} << (shift - 1);
  std::uint64_t q = t + ((rest > half || (rest == half && (t & 1))) ? 1 : 0);
  if (q == kPow10[15]) {  // 9.99...95 rounded up to the next power of ten
    q = kPow10[14];
    ++d;
  }
  if (d < -4 || d > 14) return false;

  for (int i = 14; i >= 0; --i) {
    rounded.digits[i] = static_cast<char>('0' + q % 10);
    q /= 10;
  }
  rounded.count = SignificantCount(rounded.digits);
  rounded.exponent = d;
  return true;
}

// Any positive finite value, correctly rounded by std::to_chars: d.dddddddddddddde±x
Rounded RoundExact(double value) {
  char sci[32];
  char* sci_end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14).ptr;
  Rounded rounded;
  rounded.digits[0] = sci[0];
  std::memcpy(rounded.digits + 1, sci + 2, 14);
  rounded.count = SignificantCount(rounded.digits);
  rounded.exponent = 0;
  std::from_chars(sci + 18, sci_end, rounded.exponent);  // the digits after "e" and its sign
  if (sci[17] == '-') rounded.exponent = -rounded.exponent;
  return rounded;
}

// Writes a rounded value positionally or in exponent notation, as its exponent asks.
char* WriteRounded(char* out, const Rounded& r) {
  const int exponent = r.exponent;
  const auto count = static_cast<std::size_t>(r.count);
  if (exponent >= -4 && exponent <= 14) {
    if (exponent < 0) {
      *out++ = '0';
      *out++ = '.';
      for (int i = exponent; i < -1; ++i) *out++ = '0';
      std::memcpy(out, r.digits, count);
      return out + count;
    }
    const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
    for (std::size_t i = 0; i < integer_digits; ++i) *out++ = i < count ? r.digits[i] : '0';
    if (count > integer_digits) {
      *out++ = '.';
      std::memcpy(out, r.digits + integer_digits, count - integer_digits);
      out += count - integer_digits;
    }
    return out;
  }

  *out++ = r.digits[0];
  if (count > 1) {
    *out++ = '.';
    std::memcpy(out, r.digits + 1, count - 1);
    out += count - 1;
  }
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) *out++ = '0';
  return std::to_chars(out, out + 4, magnitude).ptr;
}

}  // namespace

double TextToNum(std::string_view text) {
  NumberSpan span;
  if (!ScanNumber(text, span)) return 0.0;

  std::string compact;  // only when blanks stand inside the number
  std::string_view digits(span.begin, static_cast<std::size_t>(span.end - span.begin));
  if (span.has_blanks) {
    compact.reserve(digits.size());
    for (char c : digits) {
      if (!IsBlank(c)) compact.push_back(c);
    }
    digits = compact;
  }

  double value = 0.0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                      std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = IsTooLarge(digits) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return span.negative ? -value : value;
}

char* NumToChars(char* out, double value) {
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
  Rounded rounded;
  if (!RoundPositional(value, rounded)) rounded = RoundExact(value);
  return WriteRounded(out, rounded);
}

std::string NumToText(double value) {
  char buffer[kNumTextMax];
  return std::string(buffer, NumToChars(buffer, value));
}

}  // namespace pointtool
