#include "reference_nearest.h"

#include <cmath>
#include <cstdio>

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

std::string Describe(const NearestScan& scan) {
  char text[200];
  switch (scan.kind) {
    case NearestScan::Kind::Found:
      std::snprintf(text, sizeof text, "found line %llu at %a,%a d=%a name=",
                    static_cast<unsigned long long>(scan.best.line), scan.best.longitude,
                    scan.best.latitude, scan.best.distance);
      return text + scan.best.name;
    case NearestScan::Kind::NoRecord:
      return "no record";
    case NearestScan::Kind::ReadFailed:
      std::snprintf(text, sizeof text, "read failed %d line %llu (%s)",
                    static_cast<int>(scan.failure.kind),
                    static_cast<unsigned long long>(scan.failure.line),
                    scan.failure.reason.reason().c_str());
      return text;
    case NearestScan::Kind::NotFinite:
    case NearestScan::Kind::TooFar:
      std::snprintf(text, sizeof text, "%s at line %llu",
                    scan.kind == NearestScan::Kind::TooFar ? "too far" : "not finite",
                    static_cast<unsigned long long>(scan.line));
      return text;
    case NearestScan::Kind::Cancelled:
      return "cancelled";
  }
  return "?";
}

}  // namespace pointtool::testing
