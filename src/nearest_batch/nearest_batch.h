// The nearest-point query for many points at once: every line of a query file against one point
// list, through a spatial index built once, each answer that of the single query for its point.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/error.h"
#include "pointfile/numberless_lines.h"
#include "progress/progress.h"

namespace pointtool {

// How the batch divides its work; the output does not depend on it.
struct BatchOptions {
  unsigned threads = 0;               // 0: one per core that the process may run on
  std::size_t block_queries = 16384;  // the most queries whose lines are made and written together
  std::uint64_t range_bytes = 0;      // the least bytes of a file a thread reads; 0: some MiB
  std::size_t window_queries = 0;     // the most queries whose names are read together; 0: 2^20
  // About the most bytes of records' names read at once, and of lines made at once (and as
  // many being written); 0: some MiB.
  std::size_t text_bytes = 0;
  // The most queries put in the order of the index and sought together; 0: 4 Mi.
  std::size_t order_queries = 0;
  // For tests: called once every query has its record, before any name is read.
  std::function<void()> before_names;
  // Called once both files are read and make a batch, before any query is sought, with the
  // lines of each whose field 1 or 2 holds no number (read as 0 there, as the single query
  // reads them). A failure that it returns ends the run with that failure, nothing written.
  std::function<Error(const NumberlessLines& queries, const NumberlessLines& records)> loaded;
};

// Takes the lines as they are made, a block of whole lines at a time, and writes them where they
// go; returns the reason when it cannot.
using BatchSink = std::function<Error(std::string_view lines)>;

// For every line of the point list file at `queries_path` (read as the query's file is: a
// point, then a name), in file order, passes to `write` the text
//   name "," result LF
// where name is the query's field 3 decoded for display and result is the text that
// QueryNearest would put into Text2 for that point over the file at `records_path`: the same
// record (the first of the nearest, a record at no finite distance never), the same digits,
// the same direction word. Lines go to `write` in blocks of whole lines. Returns success once
// every line is written; a query file without lines writes nothing and succeeds.
//
// Fails before writing anything, with an Error whose path() is the file as shown
// (`queries_shown`, `records_shown`), worded by NearestBatchWarning:
// - either file cannot be opened (kCannotOpen) or read (kCannotRead), is not a regular file
//   (kNotRegularFile), holds a line that is too long (kLineTooLong at its line; found as soon
//   as its limit has been read past) or is UTF-16 with an odd byte count (kOddUtf16Length);
// - the records file holds no line (kNoRecord), or more records than a batch takes (kTooLarge,
//   its count and limit);
// - a query's point has a coordinate too large for a double (kNotFinite at its line of the
//   query file);
// - for some query no record lies at a finite distance: the single query's failure for that
//   point (kNotFinite or kTooFar, naming the records file and its first line), and the query
//   it concerns, the query file as detail() and the query's line as count().
// A file whose size says 0 (one of /proc) is read to its end.
//
// The names are read again once every query has its record. When either file is then no longer
// the one read (by fstat: another device or inode, size or modification time), the run stops
// with kFileChanged naming it, and no line made from the changed file is written: the files are
// checked before the names of a window of queries are read and after their lines are made,
// before those are written. A read that fails then stops the run with the system's reason
// (kSystem); so does running out of memory (kSystem, detail() what the allocation said).
// When `write` fails the run stops with its failure as kCannotWrite; the lines before have
// been written.
//
// Memory: about 60 bytes per record while the index is built beside the records, 30 after, and
// about 30 per query, and 4 more for up to options.order_queries queries while their records
// are sought; only the names of the queries and of the records found are read, never
// all names at once, and the names and lines held at once are bounded whatever their lengths:
// by options.text_bytes, and a line more per thread, for each of the names read, the lines
// being made and the lines being written.
// `progress` is polled between reads, before each query's search and between blocks of work,
// from every thread, and told of every few queries answered; a cancel ends the run within about
// a query's time per thread, with kCancelled (some lines may have been written). A run that
// fails but for `write` once `progress` is cancelled ends with kCancelled. Every system call but
// those of `write` goes through `env`.
Error NearestBatch(const std::string& queries_path, const std::string& queries_shown,
                   const std::string& records_path, const std::string& records_shown,
                   const BatchSink& write, const Progress& progress, Env& env,
                   const BatchOptions& options = {});

}  // namespace pointtool
