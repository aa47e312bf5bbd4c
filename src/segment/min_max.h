// The larger and the smaller of two doubles, for the bounding box of a segment.
#pragma once

namespace pointtool {

// Returns `temp1` when `temp1` > `temp2`, otherwise `temp2`: equal values (and a NaN on either
// side) give `temp2`. Reads its arguments only.
inline double maxdb(const double& temp1, const double& temp2) {
  return temp1 > temp2 ? temp1 : temp2;
}

// Returns `temp2` when `temp1` > `temp2`, otherwise `temp1`: equal values (and a NaN on either
// side) give `temp1`. Reads its arguments only.
inline double mindb(const double& temp1, const double& temp2) {
  return temp1 > temp2 ? temp2 : temp1;
}

}  // namespace pointtool
