// The nearest-point scan done the plain way, one line after another, to check ScanNearest.
#pragma once

#include <cstddef>
#include <string>

#include "nearest/nearest_scan.h"

namespace pointtool::testing {

// Reads `path` with ReadPointList, each line with ParsePointLine, and keeps the first record
// whose distance from (px, py) is least, stopping at the first record whose coordinates are not
// finite or whose squared distance overflows. Same contract as ScanNearest.
NearestScan ReferenceNearest(const std::string& path, double px, double py,
                             std::size_t max_line_bytes = kMaxPointLineBytes);

}  // namespace pointtool::testing
