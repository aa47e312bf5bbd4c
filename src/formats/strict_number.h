// The strict reading of a number from a table's field: all of the field is the number, or it
// is not one. The lenient TextToNum of the window reads any text, and reads most as 0.
#pragma once

#include <string_view>

namespace pointtool {

enum class StrictNumber {
  kNumber,      // a number within a double's range
  kNotNumber,   // anything else
  kOutOfRange,  // a number beyond a double's range (1E400, 1E-400)
};

// Reads `field` as blanks (space, tab), an optional sign, digits with at most one "." and at
// least one digit, an optional exponent (E or e, an optional sign, digits), then blanks: the
// correctly rounded value goes into `value` and `field` is narrowed to the number without the
// blanks. "inf", "nan", "0x1p3" and "1,5" are no numbers. `value` and `field` are left alone
// unless it returns kNumber.
StrictNumber ReadStrictNumber(std::string_view& field, double& value);

// Whether `text` is a number as JSON writes one: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view text);

}  // namespace pointtool
