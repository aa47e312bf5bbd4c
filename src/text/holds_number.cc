/*
 * Scans once until a digit settles it; a repeated sign or point, or a sign after the point as in
 * ".-5", ends the scan with false.
 */
#include "text/holds_number.h"

namespace pointtool {

bool HoldsNumber(std::string_view field) {
  bool sign = false, point = false;
  for (const char c : field) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    if (c >= '0' && c <= '9') return true;
    if (c == '.' && !point) {
      point = true;
    } else if ((c == '-' || c == '+') && !sign && !point) {
      sign = true;
    } else {
      return false;
    }
  }
  return false;
}

}  // namespace pointtool
