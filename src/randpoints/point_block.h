// A block of the random point file: a run of consecutive records, drawn and turned into text
// by one thread, then written by another. The writer keeps a ring of them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "random/rand01.h"
#include "randpoints/points_writer.h"

namespace pointtool {

struct PointBlock {
  std::uint64_t first = 0;  // number of its first record
  std::size_t records = 0;
  RandState rand;                // the sequence at the block's first draw
  std::unique_ptr<char[]> text;  // uninitialised: only the bytes written are touched
  std::size_t text_size = 0;
  std::uint64_t overflow = 0;  // the first record that overflowed, or 0
  bool overflow_latitude = false;
  // The round (see Pipeline::Round) of the block that last got its first draw's state here, and
  // of the block last made here. Each on a cache line of its own: a thread waits on it while
  // another writes the fields above.
  alignas(64) std::atomic<std::uint32_t> seeded{0};
  alignas(64) std::atomic<std::uint32_t> done{0};
};

// `blocks` blocks, each with room for the lines of `per_block` records named with a prefix of
// `prefix_size` bytes. Reused round-robin, so memory does not depend on the record count.
// Throws std::bad_alloc when the room cannot be had.
std::vector<PointBlock> MakeRing(std::size_t blocks, std::uint64_t per_block,
                                 std::size_t prefix_size);

// Sets up block number `index` of a run of `count` records cut into blocks of `per_block`.
void Place(PointBlock& block, std::uint64_t index, std::uint64_t per_block, std::uint64_t count);

// Draws the block's records from `rand` in order and makes their lines, as WritePoints says.
// Stops at the first coordinate that is not finite, noting its record; the latitude is not
// drawn when the longitude failed.
void DrawAndFormat(PointBlock& block, RandState& rand, const PointBox& box,
                   std::string_view prefix);

}  // namespace pointtool
