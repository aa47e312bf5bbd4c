// A number of bytes as people read it: "512 B", "1.50 KiB", "30.6 TiB".
#pragma once

#include <cstdint>
#include <string>

namespace pointtool {

enum class Rounding { Down, Up };

// `bytes` in the largest binary unit (B, KiB = 1024 B, MiB, GiB, TiB, PiB, EiB) that it reaches,
// with three significant digits ("1.50 KiB", "15.0 MiB", "150 GiB"); below 1 KiB the exact count
// ("1023 B"). The value is rounded to those digits in the direction given: a needed size rounded
// up and a free size rounded down never show the needed one as fitting into the free one.
std::string ReadableSize(std::uint64_t bytes, Rounding rounding);

}  // namespace pointtool
