// One thread's share of the nearest-point scan: the lines that start in one byte range of an
// 8-bit file, or every line of a UTF-16 file's converted text. PickInChunks and PickInUtf16 hand
// out the work and combine the results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "geometry/point.h"
#include "nearest/find_nearest.h"
#include "nearest/nearest_pick.h"
#include "platform/env.h"
#include "platform/error.h"
#include "pointfile/first_failed_range.h"
#include "progress/progress.h"

namespace pointtool {

class Utf16Text;

// What the scan of one range found. Line numbers count from 1 at the range's first line.
struct ChunkResult {
  LinesPicked picked;  // the lines before `stop`, or all of the range's lines
  // Why the scan ended before the range's last line; success when it did not. The reader's
  // codes; kLineTooLong with a range-relative line(), or 0 for a line too long that runs into
  // the range from an earlier one, which that range reports with its number; kCancelled when
  // `progress` was, and also when an earlier range failed, whose failure then decides.
  Error stop;
};

class ChunkScanner {
 public:
  // Scans the open file `fd` of `size` bytes (or read to its end, for a size of the largest
  // value) whose lines begin at `data_start` (past a byte-order mark) for the record nearest to
  // `p`, finite. Polls `progress` before each read, and `failed`, when given, too; reads
  // through `env`. Allocates its buffer: about options.max_line_bytes + options.read_bytes,
  // touched only as far as the lines need it; throws std::bad_alloc when that fails.
  ChunkScanner(int fd, std::uint64_t size, std::uint64_t data_start, Point p,
               const ScanOptions& options, const Progress& progress, Env& env,
               const FirstFailedRange* failed = nullptr);

  // Scans the lines that start at a byte in [begin, end), data_start <= begin < end <= size,
  // reading past `end` to finish the last of them. Every line of the file starts in exactly one
  // of a set of ranges that cover [data_start, size) without overlap; this is range number
  // `chunk` of them in file order, which stops (kCancelled) once an earlier one has failed.
  // Looks for the range's first line start, after a poll, no further than a line's longest
  // reach past `begin`.
  ChunkResult Scan(std::uint64_t begin, std::uint64_t end, std::uint64_t chunk = 0);

  // Scans every line of `text`, the converted text of the same file.
  ChunkResult Scan(Utf16Text& text);

 private:
  // Reads `source` (FileBytes or Utf16Text) into the buffer, a read at a time after the part of
  // a line carried over, and hands the complete lines that start within its first `own_bytes`
  // bytes to a NearestPick.
  template <typename Source>
  ChunkResult ScanLines(Source& source, std::uint64_t own_bytes, std::uint64_t chunk);

  Env& env_;
  const int fd_;
  const std::uint64_t size_;
  const std::uint64_t data_start_;
  const Point p_;
  const std::size_t read_bytes_;
  const std::size_t max_line_;
  const std::size_t capacity_;  // room for the longest line, its line end and one more read
  const Progress& progress_;
  const FirstFailedRange* const failed_;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace pointtool
