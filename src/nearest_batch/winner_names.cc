/*
 * Reads the names of the winning records from the table's text, each distinct winner once however
 * many queries it won. Read clears the last window, Group gathers the distinct winners and divides
 * them by stretch of the text, and ReadGroups reads the stretches on several threads, appending
 * the names of each to an arena of its own. Afterwards slot_ leads from a winner to its entry in
 * refs_, which tells the arena and the bytes there.
 */
#include "nearest_batch/winner_names.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "text/codepage.h"
#include "platform/parallel_for.h"
#include "text/fields.h"

namespace pointtool {
namespace {

// The file is taken in stretches of this size, each read in a few large reads.
constexpr int kStretchBits = 20;
constexpr std::size_t kWindowBytes = std::size_t{256} << 10;

}  // namespace

WinnerNames::WinnerNames(const PointTable& records, const PointIndex& index)
    : records_(records), index_(index), slot_(index.size(), PointIndex::kNone) {}

// Resets just the slots that distinct_ lists, so the cost follows the last window's winners, not
// the size of the index.
void WinnerNames::Forget() {
  for (const std::uint32_t w : distinct_) slot_[w] = PointIndex::kNone;
  distinct_.clear();
  refs_.clear();
  arenas_.clear();
  names_read_ = 0;
  bytes_ = 0;
}

std::vector<std::uint32_t> WinnerNames::Group(const std::vector<std::uint32_t>& winners,
                                              std::size_t first, std::size_t last, bool& sorted) {
  for (std::size_t i = first; i < last; ++i) {
    const std::uint32_t w = winners[i];
    if (slot_[w] == PointIndex::kNone) {
      // Any value but kNone marks the winner as seen; ReadGroups puts the real position here once
      // distinct_ has its final order.
      slot_[w] = 0;
      distinct_.push_back(w);
    }
  }
  const auto stretch = [this](std::uint32_t w) {
    return static_cast<std::size_t>(offset(w) >> kStretchBits);
  };
  // A window of many winners is sorted by counting the stretches, each stretch then on its own
  // thread; a few, among many stretches, at once.
  std::uint64_t last_offset = 0;
  for (const std::uint32_t w : distinct_) last_offset = std::max(last_offset, offset(w));
  const std::size_t stretches = static_cast<std::size_t>(last_offset >> kStretchBits) + 1;
  std::vector<std::uint32_t> group{0};
  // With 10 winners, 41 stretches or more are sorted at once (40 < 41), while 40 or fewer are
  // counted.
  sorted = distinct_.size() * 4 < stretches;
  if (sorted) {
    std::sort(distinct_.begin(), distinct_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return offset(a) < offset(b); });
    for (std::size_t k = 1; k < distinct_.size(); ++k) {
      if (stretch(distinct_[k]) != stretch(distinct_[k - 1])) {
        group.push_back(static_cast<std::uint32_t>(k));
      }
    }
  } else {
    // Counts go one place up, so that the running sum leaves in begin[s] where stretch s starts:
    // stretches of 2, 0 and 3 winners give 0, 2, 2, 5. The empty one repeats a start and is
    // skipped below, making group 0, 2, 5.
    std::vector<std::uint32_t> begin(stretches + 1, 0);
    for (const std::uint32_t w : distinct_) ++begin[stretch(w) + 1];
    for (std::size_t s = 0; s < stretches; ++s) begin[s + 1] += begin[s];
    std::vector<std::uint32_t> by_stretch(distinct_.size());
    {
      std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
      for (const std::uint32_t w : distinct_) by_stretch[next[stretch(w)]++] = w;
    }
    distinct_.swap(by_stretch);
    for (std::size_t s = 1; s < stretches; ++s) {
      if (begin[s] != group.back() && begin[s] < distinct_.size()) group.push_back(begin[s]);
    }
  }
  group.push_back(static_cast<std::uint32_t>(distinct_.size()));
  return group;
}

Error WinnerNames::ReadGroups(const std::vector<std::uint32_t>& group, bool sorted,
                              unsigned threads, std::size_t max_bytes, const Progress& progress) {
  // More than one name is needed to exceed the bound: a window of one query always goes.
  const bool bounded = distinct_.size() > 1;
  std::atomic<std::size_t> bytes{0}, names{0};
  std::atomic<bool> stop{false};
  std::mutex failure_mutex;
  Error failure;
  const auto fail = [&](Error error) {
    const std::lock_guard<std::mutex> lock(failure_mutex);
    if (!failure) failure = std::move(error);
    stop = true;
  };
  // Threads share no entry of distinct_, refs_, slot_ or arenas_, since groups do not overlap and
  // winners are distinct; only the totals and the failure need guarding.
  ParallelFor(threads, group.size() - 1, 1, [&](std::size_t from, std::size_t to) {
    LineReader lines(records_, kWindowBytes);
    for (std::size_t g = from; g < to && !stop.load(std::memory_order_relaxed); ++g) {
      if (progress.Cancelled()) {
        fail(Error(ErrorCode::kCancelled));
        return;
      }
      // Forward through the stretch: each read serves many lines.
      if (!sorted) {
        std::sort(distinct_.begin() + group[g], distinct_.begin() + group[g + 1],
                  [this](std::uint32_t a, std::uint32_t b) { return offset(a) < offset(b); });
      }
      // The counts are shared once per stretch: every name would make the threads wait on
      // each other. A stretch's names hold a few MiB at most.
      const std::size_t others = bytes.load(std::memory_order_relaxed);
      std::string& arena = arenas_[g];
      std::uint32_t k = group[g];
      // A stretch cut short here always ends in kTooLarge below: bytes only grows, so the total
      // after adding this arena is over the bound too.
      for (; k < group[g + 1] && (!bounded || others + arena.size() <= max_bytes); ++k) {
        std::string_view line;
        if (Error error = lines.Line(offset(distinct_[k]), line)) {
          fail(std::move(error));
          return;
        }
        const std::size_t at = arena.size();
        AppendShownName(arena, SubStrView(line, ",", 3), records_.utf16());
        slot_[distinct_[k]] = k;
        // Kept as a place and length, since the arena may move as it grows: a name taking it from
        // 10 to 15 bytes is noted as 10 and 5.
        refs_[k] = {static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(at),
                    static_cast<std::uint32_t>(arena.size() - at)};
      }
      names.fetch_add(k - group[g], std::memory_order_relaxed);
      if (bytes.fetch_add(arena.size(), std::memory_order_relaxed) + arena.size() > max_bytes &&
          bounded) {
        fail(Error(ErrorCode::kTooLarge).WithAmounts(bytes.load(), max_bytes));
        return;
      }
    }
  });
  names_read_ = names;
  bytes_ = bytes;
  return failure;
}

Error WinnerNames::Read(const std::vector<std::uint32_t>& winners, std::size_t first,
                        std::size_t last, unsigned threads, std::size_t max_bytes,
                        const Progress& progress) {
  // Must come before Group, which would take a winner with a leftover slot as already seen and
  // leave it out.
  Forget();
  bool sorted = false;
  const std::vector<std::uint32_t> group = Group(winners, first, last, sorted);
  // Sized before the threads start, so that each can fill its own entries without moving those of
  // others.
  refs_.resize(distinct_.size());
  arenas_.resize(group.size() - 1);
  return ReadGroups(group, sorted, threads, max_bytes, progress);
}

}  // namespace pointtool
