/*
 * Gives the tests a plain answer to hold the real scan against. ReferenceNearest measures the
 * lines in file order with one running best, while Find passes the same point to FindNearest.
 * Describe turns either result, found or failed, into text, so one string comparison covers both.
 */
#include "reference_nearest.h"

#include <cmath>
#include <cstdio>

#include "platform/env.h"
#include "pointfile/point_list_reader.h"
#include "pointfile/point_record.h"
#include "text/fields.h"
#include "text/holds_number.h"

namespace pointtool::testing {

Result<Nearest> ReferenceNearest(const std::string& path, double px, double py,
                                 std::size_t max_line_bytes) {
  Nearest best;
  bool has_best = false;
  std::uint64_t number = 0;
  std::uint64_t far_line = 0;
  ErrorCode far_code = ErrorCode::kNoRecord;
  const Error failure = ReadPointList(
      path,
      [&](std::string_view line) {
        // Counted before any test, so numbers start at 1, take in the lines passed over, and leave
        // 0 free to mean no far line.
        ++number;
        // Such a line is only noted; it is still measured below and can be the nearest.
        if (!HoldsNumber(GetSubStr(line, ",", 1)) || !HoldsNumber(GetSubStr(line, ",", 2))) {
          best.numberless.Note(number);
        }
        const PointRecord record = ParsePointLine(line);
        const double dx = px - record.longitude;
        const double dy = py - record.latitude;
        const double squared = dx * dx + dy * dy;
        // Finite coordinates can still overflow here: a longitude of 1e200 seen from 0 squares to
        // infinity, which gives kTooFar, while an infinite longitude gives kNotFinite.
        if (!std::isfinite(squared)) {
          if (far_line == 0) {
            far_line = number;
            far_code = std::isfinite(record.longitude) && std::isfinite(record.latitude)
                           ? ErrorCode::kTooFar
                           : ErrorCode::kNotFinite;
          }
          return true;
        }
        const double d = std::sqrt(squared);
        if (!has_best || d < best.distance) {
          has_best = true;
          best.line = number;
          best.name = record.name;
          best.at = {record.longitude, record.latitude};
          best.distance = d;
        }
        return true;
      },
      DefaultEnv(), max_line_bytes);
  // A failed read outranks a record already found.
  if (failure) return failure;
  if (has_best) return best;
  if (far_line != 0) return Error(far_code).AtLine(far_line);
  return Error(ErrorCode::kNoRecord);
}

Result<Nearest> Find(const std::string& path, double px, double py, const ScanOptions& options,
                     const Progress& progress) {
  return FindNearest({px, py}, path, options, progress, DefaultEnv());
}

std::string Describe(const Result<Nearest>& found) {
  char text[200];
  if (found.ok()) {
    // %a writes a double exactly, so distances differing in the last bit give different texts.
    std::snprintf(text, sizeof text, "found line %llu at %a,%a d=%a ",
                  static_cast<unsigned long long>(found->line), found->at.x, found->at.y,
                  found->distance);
    std::string shown = text;
    if (found->numberless.count > 0) {
      std::snprintf(text, sizeof text, "numberless %llu from %llu ",
                    static_cast<unsigned long long>(found->numberless.count),
                    static_cast<unsigned long long>(found->numberless.first_line));
      shown += text;
    }
    // Appended outside the 200-byte buffer, so a long name is compared whole.
    return shown + "name=" + found->name;
  }
  const Error error = found.error();
  switch (error.code()) {
    case ErrorCode::kNoRecord:
      return "no record";
    case ErrorCode::kNotFinite:
    case ErrorCode::kTooFar:
      std::snprintf(text, sizeof text, "%s at line %llu",
                    error.Is(ErrorCode::kTooFar) ? "too far" : "not finite",
                    static_cast<unsigned long long>(error.line()));
      return text;
    case ErrorCode::kCancelled:
      return "cancelled";
    default:
      std::snprintf(text, sizeof text, "read failed %d line %llu (%s)",
                    static_cast<int>(error.code()), static_cast<unsigned long long>(error.line()),
                    error.reason().c_str());
      return text;
  }
}

}  // namespace pointtool::testing
