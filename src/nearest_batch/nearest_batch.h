// The nearest-point query for many points at once: every line of a query file against one point
// list, through a spatial index built once, each answer that of the single query for its point.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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
  // For tests: called once every query has its record, before any name is read.
  std::function<void()> before_names;
};

struct BatchOutcome {
  enum class Kind {
    Done,       // every line written
    Failed,     // `message` says why, in the words of the window's query; nothing written, but
                // for a file changed under the run: then the lines made before are written
    Cancelled,  // the progress asked the batch to stop; some lines may have been written
    WriteFailed,  // `write` returned false; the lines before have been written
  };
  Kind kind = Kind::Done;
  std::string message;
};

// For every line of the point list file at `queries_path` (read as the query's file is: a
// point, then a name), in file order, passes to `write` the text
//   name "," result LF
// where name is the query's field 3 decoded for display and result is the text that
// QueryNearest would put into Text2 for that point over the file at `records_path`: the same
// record (the first of the nearest, a record at no finite distance never), the same digits,
// the same direction word. Lines go to `write` in blocks of whole lines; `write` returns false
// when it cannot write.
//
// Fails before writing anything, with the window's warning naming the file as shown
// (`queries_shown`, `records_shown`): when either file cannot be opened or read, is not a
// regular file, holds a line that is too long (found as soon as its limit has been read past)
// or is UTF-16 with an odd byte count; when the records file holds no line; when a query's
// point has a coordinate too large for a double (naming the query file and line); and when for
// some query no record lies at a finite distance (naming the query line and the record line,
// as the single query does). A query file without lines writes nothing and succeeds. A file
// whose size says 0 (one of /proc) is read to its end.
//
// The names are read again once every query has its record. When either file is then no longer
// the one read (by fstat: another device or inode, size or modification time), the run stops
// with a warning that says so, and no line made from the changed file is written: the files are
// checked before the names of a window of queries are read and after their lines are made,
// before those are written.
//
// Memory: about 60 bytes per record while the index is built beside the records, 30 after, and
// about 30 per query; only the names of the queries and of the records found are read, never
// all names at once, and the names and lines held at once are bounded whatever their lengths:
// by options.text_bytes, and a line more per thread, for each of the names read, the lines
// being made and the lines being written.
// `progress` is polled between reads, before each query's search and between blocks of work,
// from every thread, and told of every few queries answered; a cancel ends the run within about
// a query's time per thread. A run that fails once `progress` is cancelled ends as Cancelled.
BatchOutcome NearestBatch(const std::string& queries_path, const std::string& queries_shown,
                          const std::string& records_path, const std::string& records_shown,
                          const std::function<bool(std::string_view)>& write,
                          const Progress& progress = NoProgress(),
                          const BatchOptions& options = {});

}  // namespace pointtool
