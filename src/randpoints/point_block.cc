/*
 * Allocates each block's text once, with RecordLineMax bytes for every record, and overwrites it
 * on each reuse. Place sets which records a block covers. DrawAndFormat relies on that to number
 * its lines, so it must come after.
 */
#include "randpoints/point_block.h"

#include <algorithm>
#include <cmath>

#include "pointfile/record_line.h"

namespace pointtool {

std::vector<PointBlock> MakeRing(std::size_t blocks, std::uint64_t per_block,
                                 std::size_t prefix_size) {
  std::vector<PointBlock> ring(blocks);
  for (PointBlock& block : ring) block.text.reset(new char[per_block * RecordLineMax(prefix_size)]);
  return ring;
}

// Needs index * per_block < count, or the unsigned subtraction wraps. With count 5000 and
// per_block 2048, block 2 starts at record 4097 and gets the remaining 904.
void Place(PointBlock& block, std::uint64_t index, std::uint64_t per_block, std::uint64_t count) {
  block.first = index * per_block + 1;
  block.records = static_cast<std::size_t>(std::min(per_block, count - index * per_block));
}

void DrawAndFormat(PointBlock& block, RandState& rand, const PointBox& box,
                   std::string_view prefix) {
  const double dx = box.x_max - box.x_min;
  const double dy = box.y_max - box.y_min;
  char* const begin = block.text.get();
  char* out = begin;
  block.overflow = 0;
  for (std::size_t k = 0; k < block.records; ++k) {
    const double x = dx * static_cast<double>(Rand01(rand)) + box.x_min;
    if (!std::isfinite(x)) {
      // Record numbers start at 1, so a failure never looks like the 0 that means none.
      block.overflow = block.first + k;
      block.overflow_latitude = false;
      break;
    }
    const double y = dy * static_cast<double>(Rand01(rand)) + box.y_min;
    if (!std::isfinite(y)) {
      block.overflow = block.first + k;
      block.overflow_latitude = true;
      break;
    }
    out = FormatRecordLine(out, x, y, prefix, block.first + k);
  }
  block.text_size = static_cast<std::size_t>(out - begin);
}

}  // namespace pointtool
