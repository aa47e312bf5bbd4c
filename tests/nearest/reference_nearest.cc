#include "reference_nearest.h"

#include <cmath>

#include "pointfile/point_list_reader.h"
#include "pointfile/point_record.h"

namespace pointtool::testing {

NearestScan ReferenceNearest(const std::string& path, double px, double py,
                             std::size_t max_line_bytes) {
  NearestScan scan;
  bool has_best = false;
  std::uint64_t number = 0;
  std::uint64_t far_line = 0;
  NearestScan::Kind far_kind = NearestScan::Kind::NoRecord;
  scan.failure = ReadPointList(
      path,
      [&](std::string_view line) {
        ++number;
        const PointRecord record = ParsePointLine(line);
        const double dx = px - record.longitude;
        const double dy = py - record.latitude;
        const double squared = dx * dx + dy * dy;
        if (!std::isfinite(squared)) {
          if (far_line == 0) {
            far_line = number;
            far_kind = std::isfinite(record.longitude) && std::isfinite(record.latitude)
                           ? NearestScan::Kind::TooFar
                           : NearestScan::Kind::NotFinite;
          }
          return true;
        }
        const double d = std::sqrt(squared);
        if (!has_best || d < scan.best.distance) {
          has_best = true;
          scan.best = {record.longitude, record.latitude, d, number, record.name};
        }
        return true;
      },
      max_line_bytes);
  if (scan.failure) {
    scan.kind = NearestScan::Kind::ReadFailed;
  } else if (has_best) {
    scan.kind = NearestScan::Kind::Found;
  } else if (far_line != 0) {
    scan.kind = far_kind;
    scan.line = far_line;
  }
  return scan;
}

}  // namespace pointtool::testing
