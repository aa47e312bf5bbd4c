#include "nearest/find_nearest.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "nearest/nearest_pick.h"
#include "nearest/nearest_scan.h"
#include "pointfile/read_only_file.h"

namespace pointtool {
namespace {

// The nearest record among what the lines held, or why there is none.
Result<Nearest> Chosen(Point p, LinesPicked& picked, bool from_utf16) {
  if (!picked.has_best) {
    if (picked.far_line == 0) return Error(ErrorCode::kNoRecord);
    return Error(picked.far_not_finite ? ErrorCode::kNotFinite : ErrorCode::kTooFar)
        .AtLine(picked.far_line);
  }
  NearestRecord& best = picked.best;
  Nearest nearest;
  nearest.line = best.line;
  nearest.name = std::move(best.name);
  nearest.from_utf16 = from_utf16;
  nearest.at = {best.longitude, best.latitude};
  nearest.distance = best.distance;
  // An offset so small that its square underflows is no distance, and so no direction either.
  nearest.direction = best.distance == 0 ? Direction::kNone : DirectionFrom(p, nearest.at);
  nearest.numberless = picked.numberless;
  return nearest;
}

// FindNearest once P is known to be finite, up to its last poll.
Result<Nearest> Scan(Point p, const std::string& path, const ScanOptions& options,
                     const Progress& progress, Env& env) {
  Error failure;
  const ReadOnlyFile file(path, failure, env);
  if (failure) return failure;
  TextStart start;
  if (Error error = ReadTextStart(file.fd(), start, env)) return error;
  // A file whose size says 0 is read to the end of its reads: its size is not known before.
  if (file.size() > 0) progress.Begin(file.size() - std::min(file.size(), start.offset));
  const bool utf16 = start.form != TextStart::Form::Bytes;
  Result<LinesPicked> picked = utf16 ? PickInUtf16(file, start, p, options, progress)
                                     : PickInChunks(file, start.offset, p, options, progress);
  if (!picked.ok()) return picked.error();
  return Chosen(p, *picked, utf16);
}

}  // namespace

Direction DirectionFrom(Point p, Point to) {
  const double dx = std::fabs(to.x - p.x);
  const double dy = std::fabs(to.y - p.y);
  if (to.x >= p.x && dx > dy) return Direction::kEast;
  if (to.y >= p.y && dx < dy) return Direction::kNorth;
  if (to.x <= p.x && dx > dy) return Direction::kWest;
  if (to.y <= p.y && dx < dy) return Direction::kSouth;
  return Direction::kNone;
}

Result<Nearest> FindNearest(Point p, const std::string& path, const ScanOptions& options,
                            const Progress& progress, Env& env) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return Error(ErrorCode::kNotFinite);
  Result<Nearest> found = Scan(p, path, options, progress, env);
  // A cancel that came as the scan was ending: the user asked for no more, a warning included.
  if (!found.ok() && !found.error().Is(ErrorCode::kCancelled) && progress.Cancelled()) {
    return Error(ErrorCode::kCancelled);
  }
  return found;
}

}  // namespace pointtool
