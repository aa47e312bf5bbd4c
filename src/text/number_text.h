// The rules by which numbers are read from text and written as text. Both ignore the user's
// locale: "." is always the decimal point, so "," stays free to separate fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pointtool {

// Reads the number at the start of `text`, leniently.
//
// Space, tab and line feed are skipped wherever they stand, even between the characters of a
// number ("1 2.5" is 12.5). Then comes an optional sign ("-", or "+"), digits with at most one
// "." ("12.", ".5"), and an optional exponent: E or e, an optional sign and at least one digit.
// Reading stops at the first character that cannot continue the number and ignores the rest.
// Text that does not begin with a number reads as 0; so do "inf", "nan" and radix prefixes.
// The result is the correctly rounded double; a number too large for a double reads as
// infinity with its sign, and one too small as zero with its sign. Never allocates unless
// blanks stand inside the number.
double TextToNum(std::string_view text);

// Longest text that NumToChars writes.
inline constexpr std::size_t kNumTextMax = 24;

// Writes `value` rounded to 15 significant digits, returning one past the last character.
// `out` must have room for kNumTextMax characters; none past the text is written.
//
// Zero and magnitudes from 1E-4 up to, not including, 1E15 (judged after rounding) are written
// positionally: "-" for negatives, at least one integer digit, and "." with the fractional
// digits only when some remain, without trailing zeros (30000, 0.5, -2, 0.0001). Other
// magnitudes take exponent notation: one digit, "." and up to 14 more digits when they are not
// zeros, then E, the exponent's sign and at least two exponent digits (1E+15, -2.5E-05).
// Negative zero is written as 0. Infinities and NaN, which no action writes, are "inf", "-inf"
// and "nan".
char* NumToChars(char* out, double value);

// NumToChars as a string.
std::string NumToText(double value);

}  // namespace pointtool
