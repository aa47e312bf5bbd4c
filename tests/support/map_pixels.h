// What the map's tests read off a picture: the colour under a point, and whether two colours are
// one for the eye.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

#include <cmath>
#include <cstdlib>

#include "geometry/point.h"
#include "map/map_view.h"

namespace pointtool::testing {

// The colour of the pixel that holds `p` in `image`, drawn for `view`.
inline QColor PixelAt(const QImage& image, const MapView& view, Point p) {
  const QPointF at = view.ToPixel(p);
  return image.pixelColor(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
}

// Colours within a step or two of each other: antialiasing and blending may move a channel.
inline bool Near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
         std::abs(a.blue() - b.blue()) <= 3;
}

}  // namespace pointtool::testing
