/*
 * Checks the conversion between degrees and pixels that a MapView holds, and the functions that
 * make or change a view. FrameExtent builds a view from an extent and a picture size; ZoomAround
 * and PanBy derive new views from it, which are tested by converting points there and back.
 */
#include "map/map_view.h"

#include <gtest/gtest.h>

namespace pointtool {
namespace {

TEST(MapViewTest, FramingShowsTheExtentWholeWithEqualScales) {
  struct Case {
    Extent extent;
    QSize size;
  };
  for (const Case& c : {Case{{114, 126, 26, 36, false}, {1200, 800}},
                        Case{{121.4, 121.5, 31.2, 31.9, false}, {1200, 800}},  // tall
                        Case{{-170, 170, -5, 5, false}, {400, 600}}}) {        // wide
    const MapView view = FrameExtent(c.extent, c.size);
    for (Point corner : {Point{c.extent.west, c.extent.south}, Point{c.extent.east, c.extent.north}}) {
      const QPointF at = view.ToPixel(corner);
      // Framing leaves about a tenth of the picture free at each side; 0.09 and 0.91 allow a
      // hundredth of slack.
      EXPECT_GE(at.x(), 0.09 * c.size.width());
      EXPECT_LE(at.x(), 0.91 * c.size.width());
      EXPECT_GE(at.y(), 0.09 * c.size.height());
      EXPECT_LE(at.y(), 0.91 * c.size.height());
    }
    // North is up, and a degree is as long both ways.
    const QPointF origin = view.ToPixel({c.extent.west, c.extent.south});
    const QPointF east = view.ToPixel({c.extent.west + 0.01, c.extent.south});
    const QPointF north = view.ToPixel({c.extent.west, c.extent.south + 0.01});
    // Pixel rows grow downwards, so the northward step is origin minus north.
    EXPECT_NEAR(east.x() - origin.x(), origin.y() - north.y(), 1e-6);
    EXPECT_LT(north.y(), origin.y());
  }
}

TEST(MapViewTest, AnEmptyExtentFramesTheWorldAndAPointATenthOfADegree) {
  const Extent world = FrameExtent({}, {1200, 800}).Shown();
  EXPECT_LE(world.west, -180);
  EXPECT_GE(world.east, 180);
  Extent point;
  point.Add({121.5, 31.2});
  const Extent shown = FrameExtent(point, {1200, 800}).Shown();
  // A lone point has no size, so it is framed as 0.1 degree over 0.8 of the height: 0.125 degree
  // shown in all.
  EXPECT_NEAR((shown.north - shown.south) * 0.8, 0.1, 1e-9);
  EXPECT_NEAR((shown.west + shown.east) / 2, 121.5, 1e-9);
}

TEST(MapViewTest, ZoomKeepsThePointUnderThePointerAndPanMovesWithIt) {
  const MapView view = FrameExtent({114, 126, 26, 36, false}, {1200, 800});
  // Off the picture's centre (600, 400), so zooming about the centre instead would fail.
  const QPointF pointer(300, 650);
  const Point under = view.ToPoint(pointer);
  for (double factor : {2.0, 0.5, 1.25}) {
    const MapView zoomed = ZoomAround(view, factor, pointer);
    EXPECT_NEAR(zoomed.pixels_per_degree, view.pixels_per_degree * factor, 1e-9);
    const Point now = zoomed.ToPoint(pointer);
    EXPECT_NEAR(now.x, under.x, 1e-9);
    EXPECT_NEAR(now.y, under.y, 1e-9);
  }
  const MapView moved = PanBy(view, {100, 100}, {160, 70});
  const QPointF now = moved.ToPixel(view.ToPoint({100, 100}));
  EXPECT_NEAR(now.x(), 160, 1e-9);
  EXPECT_NEAR(now.y(), 70, 1e-9);
}

}  // namespace
}  // namespace pointtool
