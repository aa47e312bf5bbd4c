// Writes numbered random points in a box as point list lines. The records are made in blocks on
// several cores, each block drawing from the sequence at the place where it would stand in a
// plain record-by-record run, and written in order: the bytes and the draws are the same
// whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/env.h"
#include "platform/error.h"
#include "progress/progress.h"
#include "random/rand01.h"

namespace pointtool {

// The box the points are spread over. Either minimum may exceed its maximum.
struct PointBox {
  double x_min = 0, x_max = 0;  // longitude
  double y_min = 0, y_max = 0;  // latitude
};

struct WriterOptions {
  unsigned workers = 0;             // threads that make lines; 0 makes them on the caller's thread
  std::size_t block_records = 2048;  // records per block; 0 counts as 1
};

// One worker for every core that this thread may run on, but the caller's own.
WriterOptions DefaultWriterOptions();

// The largest record count that a double counter can reach by steps of 1: 2^53.
inline constexpr std::uint64_t kMaxRecords = std::uint64_t{1} << 53;

// Makes the records 1 to `count` and writes their lines to `fd`, in that order.
//
// Record i takes two draws of `rand`, r1 then r2, and lies at
//   x = (x_max - x_min) * r1 + x_min,   y = (y_max - y_min) * r2 + y_min,
// each in that order of operations, named `name_prefix` followed by NumToText(i). Each line is
// FormatPointLine of the record followed by CR LF.
//
// On success all lines are written and exactly 2 * count draws are taken. When a coordinate is
// not a finite number (the difference of the bounds or a bound itself too large), it fails with
// kOverflow: count() the first such record, which no line shows, and detail() "经度" when its
// longitude overflowed, "纬度" when its latitude did; when a write or a flush fails, with
// kCannotWrite and the system's reason. `progress` is polled before each write of lines, and
// while a write into anything but a regular file waits for its reader (see FileSink), so that a
// reader that stops reading cannot hold the writer up; once it is cancelled the write fails with
// kCancelled. It is told the total of `count` records first and then the records of each write,
// in record order, as they are written. After any failure some lines may have been written
// (into a stream, part of one, when cancelled in a wait) and `rand` may have advanced by any
// number of draws; no thread is left running.
// Every write goes through `env`, retried after a signal or a short write. Throws nothing but
// std::bad_alloc, when there is no memory for the blocks, before anything is drawn or written.
// Preconditions: count <= kMaxRecords; `fd` is open for writing.
Error WritePoints(int fd, RandState& rand, const PointBox& box, std::uint64_t count,
                  std::string_view name_prefix, const Progress& progress,
                  const WriterOptions& options, Env& env);

}  // namespace pointtool
