#include "text/holds_number.h"

namespace pointtool {

bool HoldsNumber(std::string_view field) {
  // TextToNum's grammar up to its first digit: blanks anywhere, a sign, then digits with at
  // most one "."; it reads a number exactly when a digit comes before anything else.
  bool sign = false;
  bool point = false;
  for (const char c : field) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    if (c >= '0' && c <= '9') return true;
    if ((c == '-' || c == '+') && !sign && !point) {
      sign = true;
    } else if (c == '.' && !point) {
      sign = true;  // no sign after the point
      point = true;
    } else {
      return false;
    }
  }
  return false;
}

}  // namespace pointtool
