/*
 * Builds a segment from four draws, one statement each, so that the generator state advances in a
 * fixed order.
 */
#include "segment/draw_segment.h"

namespace pointtool {

Segment DrawSegment(RandState& rand) {
  Segment segment;
  segment.first.x = static_cast<double>(Rand01(rand)) + 121;
  segment.first.y = static_cast<double>(Rand01(rand)) + 31;
  segment.second.x = static_cast<double>(Rand01(rand)) + 121;
  segment.second.y = static_cast<double>(Rand01(rand)) + 31;
  return segment;
}

}  // namespace pointtool
