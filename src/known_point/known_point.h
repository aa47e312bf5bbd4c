// The known point P, drawn at random in one of two boxes around Shanghai.
#pragma once

#include <string_view>

#include "geometry/point.h"
#include "random/rand01.h"

namespace pointtool {

// How far P may lie from the south-west corner of its box, in degrees of each axis.
enum class Spread {
  kTenth,  // [121.4, 121.5) x [31.2, 31.3)
  kWhole,  // [121, 122) x [31, 32)
};

// The spread of a fresh start (the window's Option1 selected), and how it is named where a
// user chooses one: the side of the box in degrees.
inline constexpr Spread kDefaultSpread = Spread::kTenth;
constexpr std::string_view SpreadName(Spread spread) {
  return spread == Spread::kTenth ? "0.1" : "1";
}

// Takes exactly two Rand01 draws, longitude first, and returns P: draw × 0.1 + 121.4 and
// draw × 0.1 + 31.2 for kTenth, draw + 121 and draw + 31 for kWhole, each a double rounded once
// per operation in that order. Cannot fail.
Point DrawKnownPoint(RandState& rand, Spread spread);

}  // namespace pointtool
