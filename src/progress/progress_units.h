// What long work counts as it reports, and how the front ends word an amount of it.
#pragma once

#include <cstdint>
#include <string>

namespace pointtool {

// The units of Progress::Begin and Advance: the bytes of a file that the work reads, or the
// records of a file that it writes.
enum class ProgressUnits { Bytes, Records };

// How a count of records is worded: by its measure word alone, where a terminal's one line has
// little room ("1250000 个"), or with the noun as well ("12500000 个点").
enum class RecordWords { Short, Full };

// `amount` in `units` as the front ends show it: bytes in the largest binary unit they reach,
// rounded down ("1.50 MiB", as ReadableSize words it), records as their exact count followed by
// `words`.
std::string AmountText(ProgressUnits units, std::uint64_t amount, RecordWords words);

}  // namespace pointtool
