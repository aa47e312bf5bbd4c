/*
 * Converts degrees to pixels and back through a centre and one scale, with y flipped because pixel
 * rows grow downwards and latitude upwards. Framing, zooming and panning each return a new view
 * and leave the given one unchanged. ToPixel and ToPoint must stay inverses of each other, or
 * zooming and painting would drift apart.
 */
#include "map/map_view.h"

#include <algorithm>
#include <cmath>

#include "geometry/metres_per_degree.h"

namespace pointtool {
namespace {

constexpr double kMinPixelsPerDegree = 0.5;
constexpr double kMaxPixelsPerDegree = MetresPerDegree * 1000;  // a millimetre a pixel

}  // namespace

void Extent::Add(Point p) {
  // A NaN or an infinity is dropped here, as it would otherwise spread into the centre and scale
  // that FrameExtent derives.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  if (empty) {
    west = east = p.x;
    south = north = p.y;
    empty = false;
    return;
  }
  west = std::min(west, p.x);
  east = std::max(east, p.x);
  south = std::min(south, p.y);
  north = std::max(north, p.y);
}

void Extent::Merge(const Extent& other) {
  // An empty extent still holds zeros, which would pull the point (0, 0) into this one.
  if (other.empty) return;
  Add(Point{other.west, other.south});
  Add(Point{other.east, other.north});
}

QPointF MapView::ToPixel(Point p) const {
  return {size.width() / 2.0 + (p.x - centre.x) * pixels_per_degree,
          size.height() / 2.0 - (p.y - centre.y) * pixels_per_degree};
}

Point MapView::ToPoint(QPointF pixel) const {
  return {centre.x + (pixel.x() - size.width() / 2.0) / pixels_per_degree,
          centre.y - (pixel.y() - size.height() / 2.0) / pixels_per_degree};
}

QTransform MapView::Transform() const {
  const QPointF origin = ToPixel({0, 0});
  return {pixels_per_degree, 0, 0, -pixels_per_degree, origin.x(), origin.y()};
}

Extent MapView::Shown() const {
  Extent shown;
  shown.Add(ToPoint({0, 0}));
  shown.Add(ToPoint({static_cast<double>(size.width()), static_cast<double>(size.height())}));
  return shown;
}

double MapView::MetresPerPixel() const { return MetresPerDegree / pixels_per_degree; }

MapView FrameExtent(const Extent& extent, QSize size) {
  Extent framed = extent;
  if (framed.empty) framed = {-180, 180, -90, 90, false};
  // The floor of 0.1 degree keeps a single point from causing a division by zero: at 1200 by 800
  // its scale is min(9600, 6400) = 6400.
  const double width = std::max(framed.east - framed.west, 0.1);
  const double height = std::max(framed.north - framed.south, 0.1);
  MapView view;
  view.size = size;
  // Halves first: the sum of two far coordinates may overflow.
  view.centre = {framed.west / 2 + framed.east / 2, framed.south / 2 + framed.north / 2};
  // A tenth of the picture free on each side, so that marks at the edge show whole.
  const double scale = std::min(size.width() * 0.8 / width, size.height() * 0.8 / height);
  view.pixels_per_degree = std::clamp(scale, kMinPixelsPerDegree, kMaxPixelsPerDegree);
  return view;
}

MapView ZoomAround(const MapView& view, double factor, QPointF pixel) {
  const Point under = view.ToPoint(pixel);
  MapView zoomed = view;
  zoomed.pixels_per_degree =
      std::clamp(view.pixels_per_degree * factor, kMinPixelsPerDegree, kMaxPixelsPerDegree);
  // Measured at the clamped scale, so the point stays put even at a zoom limit. For example, 100
  // pixels right of centre at scale 10 is 10 degrees east; at 20 it is 5, so the centre moves 5
  // degrees east.
  const Point now = zoomed.ToPoint(pixel);
  zoomed.centre = {view.centre.x + under.x - now.x, view.centre.y + under.y - now.y};
  return zoomed;
}

MapView PanBy(const MapView& view, QPointF from, QPointF to) {
  MapView moved = view;
  moved.centre = {view.centre.x - (to.x() - from.x()) / view.pixels_per_degree,
                  view.centre.y + (to.y() - from.y()) / view.pixels_per_degree};
  return moved;
}

}  // namespace pointtool
