// The names of the records that a batch found, read in one forward pass over the places of
// their lines, so that a million winners cost a few large reads instead of a read each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nearest_batch/point_index.h"
#include "nearest_batch/point_table.h"

namespace pointtool {

class WinnerNames {
 public:
  // Reads, for every distinct record of `winners` (places in `index`, none of them kNone), the
  // name of its line in the text of `records` (field 3), decoded for display, on up to
  // `threads` threads. Throws std::system_error when a read fails.
  WinnerNames(const PointTable& records, const PointIndex& index,
              const std::vector<std::uint32_t>& winners, unsigned threads);

  // The shown name of the record at place `winner` of the index, one of those given.
  std::string_view Of(std::uint32_t winner) const {
    const Ref& ref = refs_[slot_[winner]];
    return std::string_view(arenas_[ref.arena]).substr(ref.start, ref.size);
  }

 private:
  struct Ref {
    std::uint32_t arena, start, size;
  };
  std::vector<std::uint32_t> slot_;  // per place in the index: its Ref, for the winners
  std::vector<Ref> refs_;
  std::vector<std::string> arenas_;  // the names, one text per stretch of the file
};

}  // namespace pointtool
