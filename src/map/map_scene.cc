/*
 * Gathers whatever parts a scene holds into one extent for framing, and turns a failed foot
 * computation into an absent foot.
 */
#include "map/map_scene.h"

namespace pointtool {

Extent SceneExtent(const MapScene& scene) {
  Extent extent;
  if (scene.p) extent.Add(*scene.p);
  if (scene.nearest) extent.Add(scene.nearest->at);
  if (scene.segment) {
    extent.Add(scene.segment->first);
    extent.Add(scene.segment->second);
  }
  if (scene.foot) {
    extent.Add(scene.foot->foot.at);
    extent.Add(scene.foot->nearest);
    // Counts only alongside a foot: without one, a leftover starting point does not widen the
    // frame.
    if (scene.foot_from) extent.Add(*scene.foot_from);
  }
  if (scene.box) {
    extent.Add({scene.box->x1, scene.box->y1});
    extent.Add({scene.box->x2, scene.box->y2});
  }
  for (Point sample : scene.samples) extent.Add(sample);
  return extent;
}

std::optional<Foot> SceneFoot(Point p, const Segment& segment) {
  Result<Foot> foot = ComputeFoot(p, segment);
  if (!foot.ok()) return std::nullopt;
  return *foot;
}

}  // namespace pointtool
