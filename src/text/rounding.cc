#include "text/rounding.h"

#include <charconv>
#include <cstring>

namespace pointtool {

// d.dddddddddddddde±x: the 15 digits without the point, then the exponent.
Rounded15 RoundExact(double value) {
  char sci[32];
  const char* const sci_end =
      std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14).ptr;
  char digits[15];
  digits[0] = sci[0];
  std::memcpy(digits + 1, sci + 2, 14);
  Rounded15 rounded;
  std::from_chars(digits, digits + 15, rounded.digits);
  std::from_chars(sci + 18, sci_end, rounded.exponent);  // the digits after "e" and its sign
  if (sci[17] == '-') rounded.exponent = -rounded.exponent;
  return rounded;
}

}  // namespace pointtool
