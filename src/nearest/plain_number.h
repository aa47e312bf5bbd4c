// Fast reading of a field that holds a plain number and nothing else, as the writer writes it.
#pragma once

#include <charconv>
#include <system_error>

namespace pointtool {

// When the text [first, last) begins with a plain number, an optional "-", digits with at most
// one "." and at least one digit, then optionally E or e, an optional sign and digits, and that
// number lies within the range of a double, stores its correctly rounded value in `value` and
// returns one past its last character. Otherwise returns nullptr and leaves `value` alone.
//
// For a field that ends right where the number ends, `value` is exactly what TextToNum reads
// from that field (the same digits, the same rounding, the sign of "-0" included). Anything else
// (blanks, a "+", "inf", a number out of range) is left to TextToNum. Reads no byte at or past
// `last`; needs first < last.
inline const char* ParsePlainNumber(const char* first, const char* last, double& value) {
  // from_chars would also take "inf", "infinity" and "nan", which TextToNum reads as 0.
  const char* digit = *first == '-' && first + 1 < last ? first + 1 : first;
  if (!((*digit >= '0' && *digit <= '9') || *digit == '.')) return nullptr;
  double parsed;
  const std::from_chars_result r = std::from_chars(first, last, parsed, std::chars_format::general);
  if (r.ec != std::errc()) return nullptr;
  value = parsed;
  return r.ptr;
}

}  // namespace pointtool
