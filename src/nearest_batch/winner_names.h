// The names of the records that a batch found, read for a window of queries at a time in one
// forward pass over the places of their lines, so that a million winners cost a few large reads
// instead of a read each, and the names held never grow past a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nearest_batch/point_index.h"
#include "nearest_batch/point_table.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

class WinnerNames {
 public:
  // For the records of `index`, whose lines are in the text of `records`; both must outlive
  // it. Holds 4 bytes per record, and the names of one window.
  WinnerNames(const PointTable& records, const PointIndex& index);

  // Forgets the names read before and reads, for every distinct record of winners[first, last)
  // (places in the index, none of them kNone), the name of its line in the text of `records`
  // (field 3), decoded for display, on up to `threads` threads. Returns success once every
  // name asked for can be had from Of(). Stops with kTooLarge (its limit `max_bytes`) once the
  // names read hold more than `max_bytes` bytes, which takes more than one distinct record;
  // polls `progress` for every MiB of the text and stops with kCancelled once it is cancelled;
  // stops with the system's reason when a read fails. Of() is for success only.
  Error Read(const std::vector<std::uint32_t>& winners, std::size_t first, std::size_t last,
             unsigned threads, std::size_t max_bytes, const Progress& progress);

  // The shown name of the record at place `winner` of the index, one of those read last.
  std::string_view Of(std::uint32_t winner) const {
    const Ref& ref = refs_[slot_[winner]];
    return std::string_view(arenas_[ref.arena]).substr(ref.start, ref.size);
  }

  // The distinct records of the last Read, and the bytes of the names read for them (of those
  // read before it stopped, for kTooLarge).
  std::size_t distinct() const { return distinct_.size(); }
  std::size_t names_read() const { return names_read_; }
  std::size_t bytes() const { return bytes_; }

 private:
  struct Ref {
    std::uint32_t arena, start, size;
  };
  void Forget();
  // Sets distinct_ to the distinct records of winners[first, last), grouped by the stretch of
  // the file their line starts in, the groups in file order: [group[g], group[g + 1]) of
  // distinct_. Sets `sorted` when each group is in file order already.
  std::vector<std::uint32_t> Group(const std::vector<std::uint32_t>& winners, std::size_t first,
                                   std::size_t last, bool& sorted);
  // Reads the names of the groups' records into arenas_, as Read says.
  Error ReadGroups(const std::vector<std::uint32_t>& group, bool sorted, unsigned threads,
                   std::size_t max_bytes, const Progress& progress);
  std::uint64_t offset(std::uint32_t winner) const { return index_.point(winner).offset; }

  const PointTable& records_;
  const PointIndex& index_;
  std::vector<std::uint32_t> slot_;      // per place in the index: its Ref, for the winners
  std::vector<std::uint32_t> distinct_;  // the winners, by stretch of the file and offset
  std::vector<Ref> refs_;
  std::vector<std::string> arenas_;  // the names, one text per stretch of the file
  std::size_t names_read_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace pointtool
