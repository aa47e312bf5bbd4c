#include "text/number_text.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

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

}  // namespace pointtool
