/*
 * Keeps the running choice of the nearest record. Take reads one line exactly and updates two
 * things together: best_sq_, the bound that turns farther lines away before a square root, and
 * picked_, the result. Successor and Append let two runs of lines be picked side by side and then
 * joined. Joins must follow file order, because line numbers are relative to each run and ties go
 * to the earlier one.
 */
#include "nearest/nearest_pick.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "geometry/point.h"
#include "pointfile/point_record.h"
#include "text/fields.h"

namespace pointtool {

NearestPick::NearestPick(double px, double py, std::size_t max_line_bytes)
    : px_(px),
      py_(py),
      max_line_(max_line_bytes),
      best_sq_(std::numeric_limits<double>::infinity()) {}

bool AppendPicked(LinesPicked& earlier, LinesPicked&& later) {
  const bool later_best =
      later.has_best && (!earlier.has_best || later.best.distance < earlier.best.distance);
  if (later_best) {
    earlier.has_best = true;
    earlier.best = std::move(later.best);
    earlier.best.line += earlier.lines;
  }
  earlier.numberless.Append(later.numberless, earlier.lines);
  if (earlier.far_line == 0 && later.far_line != 0) {
    earlier.far_line = earlier.lines + later.far_line;
    earlier.far_not_finite = later.far_not_finite;
  }
  earlier.lines += later.lines;
  return later_best;
}

NearestPick NearestPick::Successor() const {
  NearestPick later(px_, py_, max_line_);
  // Only the bound carries over, not has_best, so a record whose rounded root merely ties may be
  // kept here; AppendPicked then drops it.
  later.best_sq_ = best_sq_;
  return later;
}

void NearestPick::Append(NearestPick& later) {
  if (AppendPicked(picked_, std::move(later.picked_))) best_sq_ = later.best_sq_;
}

double NearestPick::Take(const char* line, const char* eol, const char* ready_end,
                         std::uint64_t number) {
  double lon, lat;
  ReadPointCoordinates(line, eol, ready_end, lon, lat);
  const std::string_view text(line, static_cast<std::size_t>(eol - line));
  // A field without a number reads as 0, so only a coordinate of 0 needs the closer look.
  if ((lon == 0 || lat == 0) && !CoordinatesHoldNumbers(text)) [[unlikely]] {
    picked_.numberless.Note(number);
  }

  const double sq = SquaredDistance({px_, py_}, {lon, lat});
  // sqrt never decreases, so a squared distance that is not smaller cannot give a smaller
  // distance; the tie on the distance itself is decided on the distance.
  if (sq < best_sq_) {
    const double d = std::sqrt(sq);
    if (!picked_.has_best || d < picked_.best.distance) {
      best_sq_ = sq;
      picked_.has_best = true;
      picked_.best.longitude = lon;
      picked_.best.latitude = lat;
      picked_.best.distance = d;
      picked_.best.line = number;
      picked_.best.name.assign(SubStrView(text, ",", 3));
    }
  } else if (!(sq <= std::numeric_limits<double>::max()) && picked_.far_line == 0) {
    // Infinity is never below best_sq_, even at its initial infinity, so an overflowed square
    // lands here.
    picked_.far_line = number;
    picked_.far_not_finite = !std::isfinite(lon) || !std::isfinite(lat);
  }
  return best_sq_;
}

}  // namespace pointtool
