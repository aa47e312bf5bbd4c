#include "randpoints/record_line.h"

#include <charconv>
#include <cstring>

namespace pointtool {
namespace {

constexpr std::uint64_t kWholeDigitsLimit = 1'000'000'000'000'000;  // 10^15

}  // namespace

char* FormatRecordLine(char* out, double x, double y, std::string_view prefix,
                       std::uint64_t number) {
  out = NumToChars(out, x);
  *out++ = ',';
  out = NumToChars(out, y);
  *out++ = ',';
  std::memcpy(out, prefix.data(), prefix.size());
  out += prefix.size();
  // Below 10^15 NumToText writes a whole number as its plain digits; the integer conversion is
  // several times cheaper than the 15-digit rounding. Above, the exponent form needs the rounding.
  if (number < kWholeDigitsLimit) {
    out = std::to_chars(out, out + kNumTextMax, number).ptr;
  } else {
    out = NumToChars(out, static_cast<double>(number));
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace pointtool
