#include "text/readable_size.h"

namespace pointtool {
namespace {

__extension__ typedef unsigned __int128 Wide;  // bytes times 100 overflow 64 bits

}  // namespace

std::string ReadableSize(std::uint64_t bytes, Rounding rounding) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  int unit = 0;  // the unit is 2^(10 * (unit + 1)) bytes
  while (unit < 5 && (bytes >> (10 * (unit + 2))) != 0) ++unit;
  while (true) {
    const int shift = 10 * (unit + 1);
    const std::uint64_t whole = bytes >> shift;
    int decimals = whole < 10 ? 2 : whole < 100 ? 1 : 0;
    std::uint64_t scale = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
    const Wide scaled = Wide{bytes} * scale;
    auto n = static_cast<std::uint64_t>(scaled >> shift);
    if (rounding == Rounding::Up && (scaled & ((Wide{1} << shift) - 1)) != 0) ++n;
    if (n >= 1024 * scale && unit < 5) {  // rounded up to 1024 of this unit: 1.00 of the next
      ++unit;
      continue;
    }
    // Rounding up may carry into one more digit (9.999 to 10.00): keep three.
    if (n >= 1000 && decimals > 0) {
      n /= 10;
      scale /= 10;
      --decimals;
    }
    std::string text = std::to_string(n / scale);
    if (decimals > 0) {
      std::string fraction = std::to_string(n % scale);
      text += "." + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') +
              fraction;
    }
    return text + " " + kUnits[unit];
  }
}

}  // namespace pointtool
