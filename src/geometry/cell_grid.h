// A table of cells over a box, as near square as the box allows: where the nearest-record
// indexes start a query's search.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pointtool {

struct CellGrid {
  std::uint32_t columns = 1, rows = 1;
  double scale_x = 0, scale_y = 0;  // cells per half unit along each axis; 0 for a flat side
};

// About `cells` cells (at least 1) over a box of half-width `w` and half-height `h`: one row or
// one column when the box is flat that way, a single cell when it is a point.
inline CellGrid SquareCells(double cells, double w, double h) {
  double sx = 1, sy = 1;
  if (w > 0 && h > 0) {
    sx = std::clamp(std::round(std::sqrt(cells * (w / h))), 1.0, cells);
    sy = std::clamp(std::round(cells / sx), 1.0, cells);
  } else if (w > 0) {
    sx = cells;
  } else if (h > 0) {
    sy = cells;
  }
  return {static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy), w > 0 ? sx / w : 0,
          h > 0 ? sy / h : 0};
}

}  // namespace pointtool
