// The lines of a batch's answers, made from the queries and the records they found and written
// in order, with the text held at once bounded whatever the names' lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "nearest_batch/nearest_batch.h"
#include "nearest_batch/point_index.h"
#include "nearest_batch/point_table.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

// What the lines are made from; all of it must outlive the writing.
struct Answers {
  const PointTable& queries;
  const PointTable& records;  // whose text holds the names of the records of `index`
  const PointIndex& index;
  const std::vector<std::uint32_t>& winners;  // per query, its record's place in `index`
};

// How the lines are divided; the lines do not depend on it. Every count is at least 1.
struct LineBounds {
  unsigned threads;
  std::size_t block_queries;   // the most queries whose lines are made together on a thread
  std::size_t window_queries;  // the most queries whose records' names are read together
  std::size_t text_bytes;      // about the most bytes of names, and of lines, held at once
};

// Passes to `write`, in query order, each query's line: its name (field 3 of its line, decoded
// for display), ",", the result text for its record. The names are read for a window of
// queries at a time, and the lines made a round of blocks at a time, one block per thread;
// each round is written while the next is made. A window whose names hold too much is
// narrowed, a block whose lines take too much is cut short.
//
// Calls `check` before the names of each window are read and before each round is written,
// and stops with its failure, so that no line made after a change that `check` sees is
// written. Otherwise returns the first failure of reading the names or the query lines (the
// system's reason), kCancelled once `progress` is, or `write`'s failure as kCannotWrite; the
// lines before a failure are written.
Error WriteAnswers(const Answers& answers, const LineBounds& bounds,
                   const std::function<Error()>& check, const BatchSink& write,
                   const Progress& progress);

}  // namespace pointtool
