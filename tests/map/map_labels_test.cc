#include "map/map_labels.h"

#include <gtest/gtest.h>

#include <string>

#include "map/map_render.h"
#include "nearest/find_nearest.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::TempDir;

// A place already taken sends the label to the next one round its point; with every place
// taken, or off the picture, it is left out.
TEST(MapLabelsTest, ALabelTakesTheFirstFreePlaceOrNone) {
  const QFontMetricsF metrics(MapFont());
  LabelPlacer placer(QRectF(0, 0, 400, 300), metrics);
  const std::optional<PlacedLabel> first = placer.Place("first", {200, 150}, 5, Qt::black);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->box.topLeft(), QPointF(205, 155));  // to the right, below
  const std::optional<PlacedLabel> second = placer.Place("second", {200, 150}, 5, Qt::black);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->box.intersects(first->box));
  EXPECT_EQ(second->box.left(), 205);  // to the right, above
  EXPECT_LT(second->box.bottom(), 150);

  placer.Block(QRectF(0, 0, 400, 300));
  EXPECT_FALSE(placer.Place("none", {100, 100}, 5, Qt::black));
  LabelPlacer tiny(QRectF(0, 0, 20, 10), metrics);
  EXPECT_FALSE(tiny.Place("too wide", {10, 5}, 2, Qt::black));
}

// A city of named records round P, the nearest close beside it and the segment's foot near
// both: every label in its place, none over another or a marker, P's and the nearest record's
// first.
TEST(MapLabelsTest, NoLabelCoversAnotherOrAMarkerInADenseCity) {
  TempDir dir;
  std::string list = "2.3530,48.8520,Notre-Dame de Paris\n";
  for (int i = -3; i <= 3; ++i) {
    for (int k = -3; k <= 3; ++k) {
      if (i == 0 && k == 0) continue;
      list += std::to_string(2.35 + 0.012 * i) + "," + std::to_string(48.85 + 0.009 * k) +
              ",Rue " + std::to_string(i + 3) + std::to_string(k + 3) + "\n";
    }
  }
  dir.Write("city.txt", list);
  const std::string path = (dir.path() / "city.txt").string();
  MapScene scene;
  scene.p = Point{2.3500, 48.8500};
  const Result<Nearest> nearest = FindNearest(*scene.p, path, {}, NoProgress(), DefaultEnv());
  ASSERT_TRUE(nearest.ok());
  ASSERT_EQ(nearest->name, "Notre-Dame de Paris");
  scene.nearest = NearestMark{nearest->at, nearest->name, nearest->distance * 111319.9338};
  scene.segment = Segment{{2.340, 48.870}, {2.380, 48.840}};
  scene.foot = SceneFoot(*scene.p, *scene.segment);
  ASSERT_TRUE(scene.foot);
  const MapView view = FrameExtent({2.31, 2.39, 48.82, 48.88, false}, {800, 600});
  DensityOptions options;
  options.near_to = scene.p;
  options.near_count = 20;
  const PointDensity density = *BinPointFile(path, view, options, NoProgress());
  ASSERT_GE(view.pixels_per_degree, kNamesPixelsPerDegree);

  const std::vector<PlacedLabel> labels = PlaceMapLabels(view, scene, {nullptr, &density}, MapFont());
  ASSERT_GE(labels.size(), 6u);
  EXPECT_EQ(labels[0].text, QStringLiteral("P"));
  EXPECT_EQ(labels[1].text, QStringLiteral("Notre-Dame de Paris"));
  EXPECT_TRUE(labels[2].text.endsWith(QStringLiteral(" m")));  // the distances next
  EXPECT_TRUE(labels[3].text.endsWith(QStringLiteral(" m")));
  const QRectF page(QPointF(0, 0), QSizeF(view.size));
  std::vector<QRectF> markers;
  for (const Point at : {*scene.p, scene.nearest->at, scene.foot->foot.at, scene.segment->first,
                         scene.segment->second}) {
    markers.push_back(QRectF(view.ToPixel(at) - QPointF(4, 4), QSizeF(8, 8)));
  }
  for (const NamedPoint& near : density.near) {
    markers.push_back(QRectF(view.ToPixel(near.at) - QPointF(2, 2), QSizeF(4, 4)));
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(labels[i].text.toStdString());
    EXPECT_TRUE(page.contains(labels[i].box));
    for (std::size_t k = i + 1; k < labels.size(); ++k) {
      EXPECT_FALSE(labels[i].box.intersects(labels[k].box)) << labels[k].text.toStdString();
    }
    for (const QRectF& marker : markers) EXPECT_FALSE(labels[i].box.intersects(marker));
  }
}

}  // namespace
}  // namespace pointtool
