#include "reference_nearest.h"

#include <cmath>

#include "nearest/point_list_reader.h"
#include "nearest/point_record.h"

namespace pointtool::testing {

NearestScan ReferenceNearest(const std::string& path, double px, double py,
                             std::size_t max_line_bytes) {
  NearestScan scan;
  bool has_best = false;
  bool stopped = false;
  std::uint64_t number = 0;
  scan.failure = ReadPointList(
      path,
      [&](std::string_view line) {
        ++number;
        const PointRecord record = ParsePointLine(line);
        const double dx = px - record.longitude;
        const double dy = py - record.latitude;
        const double squared = dx * dx + dy * dy;
        if (!std::isfinite(record.longitude) || !std::isfinite(record.latitude)) {
          scan.kind = NearestScan::Kind::NotFinite;
        } else if (!std::isfinite(squared)) {
          scan.kind = NearestScan::Kind::TooFar;
        } else {
          const double d = std::sqrt(squared);
          if (!has_best || d < scan.best.distance) {
            has_best = true;
            scan.best = {record.longitude, record.latitude, d, number, record.name};
          }
          return true;
        }
        scan.line = number;
        stopped = true;
        return false;
      },
      max_line_bytes);
  if (scan.failure) {
    scan.kind = NearestScan::Kind::ReadFailed;
  } else if (!stopped) {
    scan.kind = has_best ? NearestScan::Kind::Found : NearestScan::Kind::NoRecord;
  }
  return scan;
}

}  // namespace pointtool::testing
