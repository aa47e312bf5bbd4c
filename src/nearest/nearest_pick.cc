#include "nearest/nearest_pick.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "pointfile/line_end.h"
#include "text/fields.h"
#include "text/plain_number.h"

namespace pointtool {

NearestPick::NearestPick(double px, double py, std::size_t max_line_bytes)
    : px_(px),
      py_(py),
      max_line_(max_line_bytes),
      best_sq_(std::numeric_limits<double>::infinity()) {}

bool NearestPick::Scan(const char* first, const char* own_end, const char* ready_end) {
  // The loop's state in locals: the compiler keeps them in registers across the lines.
  const double px = px_, py = py_;
  double best_sq = best_sq_;
  std::uint64_t lines = picked_.lines;
  bool ok = true;

  const char* p = first;
  while (p < own_end) {
    const char* const line = p;
    double lon, lat;
    const char* eol = nullptr;
    bool far = false;  // the longitude alone puts the record farther than the best
    // The common line, "number,number,name": both numbers straight from the buffer. Neither can
    // run past the line end, which is no part of a number.
    if (const char* q = ParsePlainNumber(p, ready_end, lon); q != nullptr && *q == ',') {
      // When the longitude alone puts the record farther than the best, the rest of the line
      // need not be read: its squared distance is not smaller, and when it overflows the
      // record is infinitely far, which matters only where no record has a finite distance.
      const double dx = px - lon;
      if (dx * dx > best_sq) {
        far = true;
        eol = FindLineEnd(q + 1, ready_end);
      } else if (const char* r = ParsePlainNumber(q + 1, ready_end, lat); r != nullptr) {
        if (*r == ',') {
          eol = FindLineEnd(r + 1, ready_end);
        } else if (IsLineEnd(*r)) {
          eol = r;
        }
      }
    }
    if (eol == nullptr) {  // anything else, read exactly as ParsePointLine reads it
      eol = FindLineEnd(p, ready_end);
      const std::string_view text(line, static_cast<std::size_t>(eol - line));
      lon = NumberField(text, 1);
      lat = NumberField(text, 2);
    }
    if (static_cast<std::size_t>(eol - line) > max_line_) {
      ok = false;
      break;
    }
    ++lines;
    p = eol + 1;
    if (*eol == '\r' && p < ready_end && *p == '\n') ++p;
    if (far) continue;

    const double dx = px - lon;
    const double dy = py - lat;
    const double sq = dx * dx + dy * dy;
    // sqrt never decreases, so a squared distance that is not smaller cannot give a smaller
    // distance; the tie on the distance itself is decided on the distance.
    if (sq < best_sq) {
      const double d = std::sqrt(sq);
      if (!picked_.has_best || d < picked_.best.distance) {
        best_sq = sq;
        picked_.has_best = true;
        picked_.best.longitude = lon;
        picked_.best.latitude = lat;
        picked_.best.distance = d;
        picked_.best.line = lines;
        const std::string_view text(line, static_cast<std::size_t>(eol - line));
        picked_.best.name.assign(SubStrView(text, ",", 3));
      }
    } else if (!(sq <= std::numeric_limits<double>::max()) && picked_.far_line == 0) {
      picked_.far_line = lines;
      picked_.far_not_finite = !std::isfinite(lon) || !std::isfinite(lat);
    }
  }
  best_sq_ = best_sq;
  picked_.lines = lines;
  return ok;
}

}  // namespace pointtool
