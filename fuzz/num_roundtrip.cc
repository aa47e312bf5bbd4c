// Fuzzes writing a number and reading it back: for any finite double v, TextToNum(NumToText(v))
// is v rounded to 15 significant digits, the text fits in kNumTextMax characters, and its form
// (positional or exponent) follows from the rounded value's magnitude.
//
// Input layout: the first 8 bytes are the double's bits; shorter inputs are ignored.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.h"
#include "text/number_text.h"

namespace {

using pointtool::fuzz::Require;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// v rounded to 15 significant digits, and the decimal exponent of that rounded value.
struct Rounded {
  double value;
  int exponent;
};

Rounded RoundTo15(double v) {
  char sci[40];
  const auto written = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific, 14);
  Require(written.ec == std::errc(), "to_chars failed");
  const std::string_view text(sci, static_cast<std::size_t>(written.ptr - sci));
  const std::size_t e = text.find('e');
  Require(e != std::string_view::npos, "to_chars wrote no exponent");

  Rounded r{0, 0};
  const char* exp_begin = sci + e + 1;
  if (*exp_begin == '+') ++exp_begin;
  std::from_chars(exp_begin, written.ptr, r.exponent);
  const auto read = std::from_chars(sci, written.ptr, r.value);
  if (read.ec == std::errc::result_out_of_range) {
    // Only just under the largest double: 15 digits can round past it, and the correctly
    // rounded reading of such a text is infinity.
    Require(r.exponent == 308, "a 15-digit value out of range away from the top");
    r.value = std::copysign(std::numeric_limits<double>::infinity(), v);
  }
  return r;
}

// -?D+ or -?D+.D*d, with no superfluous leading zero and no trailing zero after the point.
bool IsPositional(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  const std::size_t point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  if (whole.empty() || (whole.size() > 1 && whole[0] == '0')) return false;
  for (char c : whole) {
    if (!IsDigit(c)) return false;
  }
  if (point == std::string_view::npos) return true;
  const std::string_view fraction = s.substr(point + 1);
  if (fraction.empty() || fraction.back() == '0') return false;
  for (char c : fraction) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// -?d(.D*d)?E[+-]DD(D)?, the mantissa's first digit not zero, the exponent of two or three digits
// with a leading zero only when it is below 10. Fills `exponent` with the exponent's value.
bool IsExponent(std::string_view s, int& exponent) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  const std::size_t e = s.find('E');
  if (e == std::string_view::npos) return false;
  const std::string_view mantissa = s.substr(0, e);
  if (mantissa.empty() || mantissa[0] < '1' || mantissa[0] > '9') return false;
  if (mantissa.size() > 1) {
    if (mantissa.size() < 3 || mantissa[1] != '.' || mantissa.back() == '0') return false;
    if (mantissa.size() > 16) return false;  // one digit, the point, at most 14 digits
    for (char c : mantissa.substr(2)) {
      if (!IsDigit(c)) return false;
    }
  }
  std::string_view exp = s.substr(e + 1);
  if (exp.size() < 3 || (exp[0] != '+' && exp[0] != '-')) return false;
  const bool negative = exp[0] == '-';
  exp.remove_prefix(1);
  if (exp.size() > 3 || (exp.size() == 3 && exp[0] == '0')) return false;
  for (char c : exp) {
    if (!IsDigit(c)) return false;
  }
  exponent = 0;
  std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
  if (negative) exponent = -exponent;
  return true;
}

std::size_t SignificantDigits(std::string_view s) {
  std::size_t digits = 0;
  bool leading = true;
  for (char c : s) {
    if (c == 'E') break;
    if (!IsDigit(c) || (leading && c == '0')) continue;
    leading = false;
    ++digits;
  }
  return digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  double v = 0;
  std::memcpy(&v, data, sizeof v);
  if (!std::isfinite(v)) return 0;

  // Exactly kNumTextMax bytes on the heap, so that one more is an AddressSanitizer report.
  const auto buffer = std::make_unique<char[]>(pointtool::kNumTextMax);
  const char* end = pointtool::NumToChars(buffer.get(), v);
  Require(end > buffer.get(), "NumToChars wrote nothing");
  const std::string_view text(buffer.get(), static_cast<std::size_t>(end - buffer.get()));
  Require(pointtool::NumToText(v) == text, "NumToText differs from NumToChars");

  const double back = pointtool::TextToNum(text);
  if (v == 0) {
    // Negative zero too is written without a sign, so it reads back as plain zero.
    Require(text == "0", "zero not written as 0");
    Require(back == 0 && !std::signbit(back), "0 does not read back as 0");
    return 0;
  }

  const Rounded rounded = RoundTo15(v);
  Require(std::memcmp(&back, &rounded.value, sizeof back) == 0,
          "the text does not read back as the value rounded to 15 digits");
  Require((text[0] == '-') == (v < 0), "sign written wrongly");
  Require(SignificantDigits(text) <= 15, "more than 15 significant digits");

  if (rounded.exponent >= -4 && rounded.exponent <= 14) {
    Require(IsPositional(text), "positional range not written positionally");
  } else {
    int exponent = 0;
    Require(IsExponent(text, exponent), "outside the positional range but not in exponent form");
    Require(exponent == rounded.exponent, "exponent differs from the rounded value's");
  }
  return 0;
}
