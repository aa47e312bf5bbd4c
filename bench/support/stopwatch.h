// The seconds since a moment, and the median of several runs' figures: what a bench that times
// whole cases in turn reports.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace pointtool {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The middle figure of `v` (the upper one of an even count), so that one run slowed by the
// machine's other work does not move it.
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace pointtool
