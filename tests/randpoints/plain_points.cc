/*
 * Each record takes its longitude draw, then its latitude draw, from the caller's generator and is
 * appended as text; the first coordinate that is not finite ends the run, keeping the lines
 * already made.
 */
#include "plain_points.h"

#include <cmath>

#include "pointfile/point_record.h"
#include "text/number_text.h"

namespace pointtool::testing {
namespace {

Error Overflow(double record, const char* coordinate) {
  return Error(ErrorCode::kOverflow)
      .WithAmounts(static_cast<std::uint64_t>(record), 0)
      .WithDetail(coordinate);
}

}  // namespace

PlainPoints MakePointsPlainly(RandState& rand, const PointBox& box, std::uint64_t count,
                              std::string_view name_prefix) {
  PlainPoints result;
  // A double counter, as the record number is in the window's own terms.
  for (double i = 1; i <= static_cast<double>(count); i = i + 1) {
    PointRecord record;
    const double r1 = Rand01(rand);
    // Finite bounds can still overflow here: from -1e308 to 1e308 the span is infinite, and a draw
    // of 0 then gives NaN, which the check also catches.
    record.longitude = (box.x_max - box.x_min) * r1 + box.x_min;
    if (!std::isfinite(record.longitude)) {
      result.error = Overflow(i, "经度");
      return result;
    }
    const double r2 = Rand01(rand);
    // The bounds may run downwards: from 60 to -45, a draw of 0.5 gives 7.5.
    record.latitude = (box.y_max - box.y_min) * r2 + box.y_min;
    if (!std::isfinite(record.latitude)) {
      result.error = Overflow(i, "纬度");
      return result;
    }
    record.name = std::string(name_prefix) + NumToText(i);
    result.bytes += FormatPointLine(record);
    result.bytes += "\r\n";
  }
  return result;
}

}  // namespace pointtool::testing
