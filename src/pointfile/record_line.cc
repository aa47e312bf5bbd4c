#include "pointfile/record_line.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace pointtool {
namespace {

constexpr std::uint64_t kWholeDigitsLimit = 1'000'000'000'000'000;  // 10^15
constexpr std::uint64_t kShortestExponentForm = 5;                  // "1E+15"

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

std::uint64_t LeastLinesSize(std::uint64_t count, std::size_t prefix_size) {
  std::uint64_t size = count * (6 + prefix_size);  // "0,0,", the prefix, CR LF
  // The numbers from `low` to 10 * low - 1 have `digits` digits each.
  std::uint64_t digits = 1;
  for (std::uint64_t low = 1; low <= count && low < kWholeDigitsLimit; low *= 10, ++digits) {
    size += (std::min(count, 10 * low - 1) - low + 1) * digits;
  }
  if (count >= kWholeDigitsLimit) size += (count - kWholeDigitsLimit + 1) * kShortestExponentForm;
  return size;
}

}  // namespace pointtool
