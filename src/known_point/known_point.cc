/*
 * Scales and shifts two successive random draws into a point.
 */
#include "known_point/known_point.h"

namespace pointtool {

Point DrawKnownPoint(RandState& rand, Spread spread) {
  const bool tenth = spread == Spread::kTenth;
  const double r1 = Rand01(rand);
  const double x = tenth ? r1 * 0.1 + 121.4 : r1 + 121;
  // Drawn after r1: swapping them would change the point.
  const double r2 = Rand01(rand);
  const double y = tenth ? r2 * 0.1 + 31.2 : r2 + 31;
  return {x, y};
}

}  // namespace pointtool
