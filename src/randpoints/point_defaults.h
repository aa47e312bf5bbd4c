// What the random point file is made of when nobody says otherwise: how many points and the
// box they lie in. They are texts because that is how both front ends take them: the window
// shows them in its boxes and reads them back as it reads anything typed there, the command
// line reads them as it reads -n and --box, and the warnings quote them.
#pragma once

#include <string_view>

namespace pointtool {

inline constexpr std::string_view kDefaultPointCount = "30000";
// Longitudes X1 to X2, latitudes Y1 to Y2, as --box takes them.
inline constexpr std::string_view kDefaultPointBox = "100,130,20,50";

// Bound `k` (0: X1 ... 3: Y2) of kDefaultPointBox.
constexpr std::string_view DefaultPointBound(int k) {
  std::string_view rest = kDefaultPointBox;
  for (; k > 0; --k) rest = rest.substr(rest.find(',') + 1);
  return rest.substr(0, rest.find(','));
}

}  // namespace pointtool
