// What part of the plane a map shows: longitude and latitude on equal scales (plate carrée),
// the plane on which the program measures its distances and drops its perpendicular, so that a
// right angle there is a right angle on the picture.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include "geometry/point.h"

namespace pointtool {

// A rectangle of the plane in degrees; empty until a point has been added.
struct Extent {
  double west = 0, east = 0, south = 0, north = 0;
  bool empty = true;
  void Add(Point p);
  void Merge(const Extent& other);
};

struct MapView {
  Point centre;                   // degrees, at the picture's centre
  double pixels_per_degree = 1;   // the same along both axes
  QSize size{1200, 800};          // pixels

  // Where a point of the plane falls on the picture, in pixels from its top left corner.
  QPointF ToPixel(Point p) const;
  // The point of the plane under a pixel.
  Point ToPoint(QPointF pixel) const;
  // ToPixel as a transform, for painting in degrees.
  QTransform Transform() const;
  // The plane that the picture shows.
  Extent Shown() const;
  double MetresPerPixel() const;

  friend bool operator==(const MapView&, const MapView&) = default;
};

// The view of `size` that shows `extent` whole with a margin, centred: the whole world when
// `extent` is empty, and at least a tenth of a degree across for a single point.
MapView FrameExtent(const Extent& extent, QSize size);

// `view` zoomed by `factor` (above 1 closer) so that the point under `pixel` stays under it;
// the scale is kept between the whole world on a few pixels and a millimetre a pixel.
MapView ZoomAround(const MapView& view, double factor, QPointF pixel);

// `view` moved so that what lay under pixel `from` lies under `to`.
MapView PanBy(const MapView& view, QPointF from, QPointF to);

}  // namespace pointtool
