#include "nearest_batch/winner_names.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "nearest_batch/display_name.h"
#include "nearest_batch/parallel_for.h"
#include "text/fields.h"

namespace pointtool {
namespace {

// The file is taken in stretches of this size, each read in a few large reads.
constexpr int kStretchBits = 20;
constexpr std::size_t kWindowBytes = std::size_t{256} << 10;

}  // namespace

WinnerNames::WinnerNames(const PointTable& records, const PointIndex& index,
                         const std::vector<std::uint32_t>& winners, unsigned threads)
    : slot_(index.size(), PointIndex::kNone) {
  // The distinct winners, grouped by the stretch of the file their line starts in.
  std::vector<std::uint32_t> distinct;
  for (const std::uint32_t w : winners) {
    if (slot_[w] == PointIndex::kNone) {
      slot_[w] = 0;
      distinct.push_back(w);
    }
  }
  std::uint64_t last_offset = 0;
  for (const std::uint32_t w : distinct) last_offset = std::max(last_offset, index.point(w).offset);
  const std::size_t stretches = static_cast<std::size_t>(last_offset >> kStretchBits) + 1;
  std::vector<std::uint32_t> begin(stretches + 1, 0);
  for (const std::uint32_t w : distinct) ++begin[(index.point(w).offset >> kStretchBits) + 1];
  for (std::size_t s = 0; s < stretches; ++s) begin[s + 1] += begin[s];
  std::vector<std::uint32_t> by_stretch(distinct.size());
  {
    std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
    for (const std::uint32_t w : distinct) by_stretch[next[index.point(w).offset >> kStretchBits]++] = w;
  }
  for (std::size_t k = 0; k < by_stretch.size(); ++k) slot_[by_stretch[k]] = static_cast<std::uint32_t>(k);
  refs_.resize(by_stretch.size());
  arenas_.resize(stretches);

  ParallelFor(threads, stretches, 1, [&](std::size_t first, std::size_t last) {
    LineReader lines(records, kWindowBytes);
    for (std::size_t s = first; s < last; ++s) {
      // Forward through the stretch: each read serves many lines.
      std::sort(by_stretch.begin() + begin[s], by_stretch.begin() + begin[s + 1],
                [&index](std::uint32_t a, std::uint32_t b) {
                  return index.point(a).offset < index.point(b).offset;
                });
      std::string& arena = arenas_[s];
      for (std::uint32_t k = begin[s]; k < begin[s + 1]; ++k) {
        std::string_view line;
        if (!lines.Line(index.point(by_stretch[k]).offset, line)) {
          throw std::system_error(errno, std::generic_category());
        }
        const std::size_t at = arena.size();
        AppendDisplayName(arena, SubStrView(line, ",", 3), records.utf16());
        refs_[slot_[by_stretch[k]]] = {static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(at),
                                       static_cast<std::uint32_t>(arena.size() - at)};
      }
    }
  });
}

}  // namespace pointtool
