// The plain way to make the random point file's bytes: one record after the other, each line
// made by FormatPointLine. The tests hold the block writer to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "random/rand01.h"
#include "randpoints/points_writer.h"

namespace pointtool::testing {

struct PlainPoints {
  std::string bytes;  // the lines made before any overflow
  Error error;        // none, or kOverflow as WritePoints reports it
};

// Records 1 to `count`, drawn from `rand` as WritePoints draws them, each line followed by CR LF.
PlainPoints MakePointsPlainly(RandState& rand, const PointBox& box, std::uint64_t count,
                              std::string_view name_prefix);

}  // namespace pointtool::testing
