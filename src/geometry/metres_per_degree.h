// The one flat scale from degree distances to metres.
#pragma once

namespace pointtool {

// Metres that one unit of Euclidean distance in degree space stands for, with no correction for
// latitude. Distances are compared in degrees and multiplied by this only to be shown.
inline constexpr double MetresPerDegree = 111319.9338;

}  // namespace pointtool
