// The nearest-point scan done the plain way, one line after another, to check ScanNearest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "nearest/nearest_scan.h"

namespace pointtool::testing {

// Reads `path` with ReadPointList, each line with ParsePointLine, and keeps the first record
// whose distance from (px, py) is least, passing over records whose squared distance is not
// finite; when every record is such, the first decides the kind. Same contract as ScanNearest.
NearestScan ReferenceNearest(const std::string& path, double px, double py,
                             std::size_t max_line_bytes = kMaxPointLineBytes);

// One way to cut a scan's work among threads, chunks and reads, for the tests to run each
// file through several.
struct Split {
  unsigned threads;
  std::uint64_t chunk_bytes;
  std::size_t read_bytes;
};

// Everything that the outcome of a scan means, exact to the bit, in one comparable text.
std::string Describe(const NearestScan& scan);

}  // namespace pointtool::testing
