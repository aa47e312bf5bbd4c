// Fuzzes TextToNum against a slow reading built from other parts: blanks are dropped from the
// whole text first, the number's extent is found on what is left, and the C library's strtod in
// the "C" locale converts it. Both must give the same bits, the sign of zero and infinities
// included.
//
// Input layout: the whole input is the text.
#include <locale.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/number_text.h"

namespace {

using pointtool::fuzz::Require;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the number at the start of `s` (blanks already gone), or 0 when there is none:
// [+-]? digits with at most one "." and at least one digit, then E or e, an optional sign and
// digits, the exponent only when it has a digit.
std::size_t NumberLength(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

double SlowTextToNum(std::string_view text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  Require(c_locale != static_cast<locale_t>(0), "no C locale");

  std::string compact;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n') compact.push_back(c);
  }
  compact.resize(NumberLength(compact));
  if (compact.empty()) return 0.0;

  char* end = nullptr;
  const double value = strtod_l(compact.c_str(), &end, c_locale);
  Require(end == compact.c_str() + compact.size(), "strtod_l did not take the whole number");
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double fast = pointtool::TextToNum(text);
  const double slow = SlowTextToNum(text);
  if (std::memcmp(&fast, &slow, sizeof fast) != 0) {
    std::fprintf(stderr, "TextToNum gave %a, the slow reading %a\n", fast, slow);
    Require(false, "TextToNum differs from the slow reading");
  }
  return 0;
}
