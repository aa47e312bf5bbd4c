// One thread's share of the nearest-point scan: the lines that start in one byte range of the
// file. ScanNearest splits the file into such ranges and combines their results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "nearest/nearest_scan.h"

namespace pointtool {

// What the scan of one range found. Line numbers count from 1 at the range's first line.
struct ChunkResult {
  enum class Stop { None, ReadFailed };
  bool scanned = false;     // the scan ran to its end or to `stop`
  std::uint64_t lines = 0;  // lines scanned before `stop`, or all of the range's lines
  bool has_best = false;
  NearestRecord best;  // when has_best: the first nearest, at a finite distance, before `stop`
  // The first line whose distance is not finite, 0 when there is none. Such a record is farther
  // than every other and is never picked; it matters only when no record has a finite distance.
  std::uint64_t far_line = 0;
  bool far_not_finite = false;  // it has a coordinate too large for a double; else its squared
                                // distance overflows
  Stop stop = Stop::None;
  ReadFailure failure;  // ReadFailed; for LineTooLong its `line` is range-relative
};

class ChunkScanner {
 public:
  // Scans the open file `fd` of `size` bytes whose lines begin at `data_start` (past a
  // byte-order mark) for the record nearest to (px, py). Allocates its buffer: about
  // options.max_line_bytes + options.read_bytes, touched only as far as the lines need it.
  ChunkScanner(int fd, std::uint64_t size, std::uint64_t data_start, double px, double py,
               const ScanOptions& options);

  // Scans the lines that start at a byte in [begin, end), data_start <= begin < end <= size,
  // reading past `end` to finish the last of them. Every line of the file starts in exactly one
  // of a set of ranges that cover [data_start, size) without overlap.
  ChunkResult Scan(std::uint64_t begin, std::uint64_t end);

 private:
  // Sets `start` to the first line start at or after `begin` (begin > data_start), or to a value
  // >= `end` when no line starts before `end`. Returns false on a read failure, errno set.
  bool FindLineStart(std::uint64_t begin, std::uint64_t end, std::uint64_t& start);

  const int fd_;
  const std::uint64_t size_;
  const std::uint64_t data_start_;
  const double px_, py_;
  const std::size_t read_bytes_;
  const std::size_t max_line_;
  const std::size_t capacity_;  // room for the longest line, its line end and one more read
  std::unique_ptr<char[]> buffer_;
};

}  // namespace pointtool
