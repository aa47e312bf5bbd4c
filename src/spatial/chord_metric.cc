/*
 * Turns a latitude and longitude in degrees into Earth-centred Cartesian metres on the surface of
 * the WGS84 ellipsoid, at height zero.
 */
#include <GeographicLib/Constants.hpp>

#include <cmath>
#include <numbers>

#include "spatial/metrics.h"

namespace pointtool::spatial {

void ToSpace(double lat, double lon, double xyz[3]) {
  static const double kA = GeographicLib::Constants::WGS84_a();
  static const double kF = GeographicLib::Constants::WGS84_f();
  static const double kE2 = kF * (2 - kF);
  constexpr double kRadians = std::numbers::pi / 180;
  const double phi = lat * kRadians, lambda = lon * kRadians;
  const double sp = std::sin(phi), cp = std::cos(phi);
  const double n = kA / std::sqrt(1 - kE2 * sp * sp);
  xyz[0] = n * cp * std::cos(lambda);
  xyz[1] = n * cp * std::sin(lambda);
  // The factor 1 - kE2 flattens the poles: at lat 90, n is kA / sqrt(1 - kE2), so z becomes kA *
  // sqrt(1 - kE2), the polar semi-axis.
  xyz[2] = n * (1 - kE2) * sp;
}

}  // namespace pointtool::spatial
