// The nearest-point scan done the plain way, one line after another, to check FindNearest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "nearest/find_nearest.h"
#include "progress/progress.h"

namespace pointtool::testing {

// Reads `path` with ReadPointList, each line with ParsePointLine, and keeps the first record
// whose distance from (px, py) is least, passing over records whose squared distance is not
// finite; when every record is such, the first decides the code; counts the lines whose field 1
// or 2 holds no number. Same contract as FindNearest but for the direction, which it leaves at
// kNone.
Result<Nearest> ReferenceNearest(const std::string& path, double px, double py,
                                 std::size_t max_line_bytes = kMaxPointLineBytes);

// FindNearest of (px, py) over `path` on the real system.
Result<Nearest> Find(const std::string& path, double px, double py,
                     const ScanOptions& options = {}, const Progress& progress = NoProgress());

// One way to cut a scan's work among threads, chunks and reads, for the tests to run each
// file through several.
struct Split {
  unsigned threads;
  std::uint64_t chunk_bytes;
  std::size_t read_bytes;
};

// Everything that the outcome of a scan means, exact to the bit, in one comparable text; the
// direction and whether the name came from UTF-16 apart. The lines without a number are told
// only when there are some.
std::string Describe(const Result<Nearest>& found);

}  // namespace pointtool::testing
