// How the readers build a Layer: the rows of each range of a text, read on many threads, and
// put together in order into one layer. Only the readers of this folder include it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/layer.h"
#include "platform/parallel_for.h"
#include "pointfile/first_failed_range.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

// The rows of one range, in a layer's layout, their lines counted from the range's start.
struct LayerPart {
  const char* begin = nullptr;  // where the range's first record starts
  const char* end = nullptr;    // where the record after its last one starts
  std::string text;
  std::vector<std::uint64_t> starts;  // where each field starts in `text`, row after row
  // How many fields each row has, when a row of the range lacks the last columns; empty when
  // every row has them all.
  std::vector<std::uint32_t> widths;
  std::vector<Point> points;
  std::vector<std::uint64_t> lines;  // line ends before each row, from `begin`
  std::uint64_t line_ends = 0;       // line ends in [begin, end)
  std::uint64_t no_number_lines = 0;
  std::uint64_t first_no_number = 0;  // from 1 at `begin`; 0 when none
  std::uint64_t skipped = 0;          // rows without a point left out
  std::uint64_t first_skipped = 0;    // from 1 at `begin`; 0 when none
  // Why the range stopped early, its line() counted from 1 at `begin`. `stopped` when it only
  // gave up because a range before it failed.
  Error failure;
  bool stopped = false;
};

// What the readers of a text share about how it is split.
struct RangePlan {
  unsigned threads = 1;
  std::uint64_t range_bytes = std::uint64_t{1} << 20;
};

class LayerAssembly {
 public:
  // The layer of `parts`, read in order from a text whose first range starts `first_line` lines
  // (from 1) into the file: lines of rows and of failures made absolute. Each field takes its
  // column's kind; a row's missing last columns are empty texts (a sparse layer). Precondition:
  // no part failed.
  static Layer Join(std::vector<std::string> columns, std::size_t lon, std::size_t lat,
                    std::optional<std::size_t> name, std::vector<FieldKind> column_kinds,
                    std::vector<LayerPart>& parts, std::uint64_t first_line, unsigned threads);

  // A layer from its parts already in place: `starts` with one entry past the last field,
  // `kinds` one per field, `lines` one per row or none when row r is on first_line + r. The
  // fields are every column of each row in turn when `row_entries` is empty; otherwise row r's
  // are fields [row_entries[r], row_entries[r + 1]), in rising columns `entry_columns`, and the
  // columns it lacks are nulls.
  static Layer Make(std::vector<std::string> columns, std::size_t lon, std::size_t lat,
                    std::optional<std::size_t> name, UnsetVector<char> text,
                    UnsetVector<std::uint64_t> starts, std::vector<FieldKind> kinds,
                    std::vector<std::uint64_t> row_entries,
                    std::vector<std::uint32_t> entry_columns, std::vector<Point> points,
                    std::vector<std::uint64_t> lines, std::uint64_t first_line);

  // Notes that `count` rows without a point were left out, the first at `first` (line()'s
  // numbering).
  static void Skipped(Layer& layer, std::uint64_t count, std::uint64_t first) {
    layer.skipped_ = count;
    layer.first_skipped_ = first;
  }

  // A layer of `columns` without rows.
  static Layer Empty(std::vector<std::string> columns, std::size_t lon, std::size_t lat,
                     std::optional<std::size_t> name);
};

// Where [begin, end) is cut into pieces: begin, the pieces' starts in order, end. A few pieces a
// thread, each of at least about plan.range_bytes; one for a short text.
inline std::vector<const char*> PieceBounds(const char* begin, const char* end,
                                            const RangePlan& plan) {
  const auto span = static_cast<std::uint64_t>(end - begin);
  const std::uint64_t threads = plan.threads > 0 ? plan.threads : 1;
  const std::uint64_t pieces = std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(threads * 4, span / std::max<std::uint64_t>(plan.range_bytes, 1)));
  std::vector<const char*> bounds(pieces + 1);
  for (std::uint64_t i = 0; i < pieces; ++i) bounds[i] = begin + span / pieces * i;
  bounds[pieces] = end;
  return bounds;
}

// Reads [begin, end) in ranges on up to plan.threads threads, with the same result as one
// reading from begin to the end. The text is cut into pieces as PieceBounds cuts it. For piece
// i, [from, bound), `guess(i, from)` says where the first record at or after `from` starts, as
// far as a piece can tell (maybe at or past `bound`), and `read(start, bound, stop)` reads the
// records that start in [start, bound) into a part, setting its begin and end (end: the start
// of the record after the last one read; both `start` when none starts before `bound`). It
// calls stop() now and then and returns at once, `stopped` set, when it says true. Where a
// guess proves wrong (the start is not where the range before ended, as a quote that the guess
// took for an opening one may make it), that range is read again from the right place, on this
// thread. Stops at the first range in order that fails: that part is the last one returned,
// with its failure. kCancelled once `progress` is.
template <typename Guess, typename Read>
std::vector<LayerPart> ReadRanges(const char* begin, const char* end, const RangePlan& plan,
                                  const Progress& progress, const Guess& guess,
                                  const Read& read) {
  const unsigned threads = plan.threads > 0 ? plan.threads : 1;
  const std::vector<const char*> bounds = PieceBounds(begin, end, plan);
  const std::size_t pieces = bounds.size() - 1;
  std::vector<LayerPart> parts(pieces);
  FirstFailedRange failed(pieces);
  ParallelFor(threads, pieces, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const auto stop = [&] { return progress.Cancelled() || failed.Before(i); };
      const char* const start = i == 0 ? begin : guess(i, bounds[i]);
      parts[i] = read(start, bounds[i + 1], stop);
      if (parts[i].failure || parts[i].stopped) failed.Note(i);
    }
  });
  if (progress.Cancelled()) {
    parts.resize(1);
    parts[0].failure = Error(ErrorCode::kCancelled);
    return parts;
  }
  const auto never = [] { return false; };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && (parts[i].stopped || parts[i].begin != parts[i - 1].end)) {
      parts[i] = read(parts[i - 1].end, bounds[i + 1], never);
    }
    if (parts[i].failure) {
      parts.resize(i + 1);
      break;
    }
  }
  return parts;
}

}  // namespace pointtool
