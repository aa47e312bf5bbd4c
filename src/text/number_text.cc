#include "text/number_text.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>

#include "text/rounding.h"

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
  Rounded15 rounded;
  if (!RoundPositional(value, rounded)) rounded = RoundExact(value);
  return WriteRounded(out, rounded);
}

std::string NumToText(double value) {
  char buffer[kNumTextMax];
  return std::string(buffer, NumToChars(buffer, value));
}

}  // namespace pointtool
