// The line of one random point, made straight into the caller's buffer: the hot loop of the
// random point file allocates nothing per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/number_text.h"

namespace pointtool {

// Longest line that FormatRecordLine writes with a name prefix of `prefix_size` bytes: three
// numbers, two "," and CR LF.
constexpr std::size_t RecordLineMax(std::size_t prefix_size) {
  return 3 * kNumTextMax + 4 + prefix_size;
}

// Writes the point list line of record `number` and its CR LF into `out` and returns one past
// the last byte written. The bytes are those of FormatPointLine({x, y, prefix + NumToText(number)})
// followed by "\r\n". `out` must have room for RecordLineMax(prefix.size()) bytes; `number` must
// be at most 2^53, so that it is exact as a double.
char* FormatRecordLine(char* out, double x, double y, std::string_view prefix,
                       std::uint64_t number);

// The fewest bytes that the lines of records 1 to `count` can take with a name prefix of
// `prefix_size` bytes: each line holds at least "0,0,", the prefix, the record number's text and
// CR LF. The exact size of the lines with every coordinate "0" for counts below 10^15; beyond,
// each number from 10^15 on is counted at the length of its shortest form, "1E+15". Precondition:
// count <= 2^53.
std::uint64_t LeastLinesSize(std::uint64_t count, std::size_t prefix_size);

}  // namespace pointtool
