// Finding the record of a point list file that lies nearest to a point: one pass over the file,
// on every core, with memory that does not grow with the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/env.h"
#include "pointfile/point_list_reader.h"
#include "pointfile/read_failure.h"
#include "progress/progress.h"

namespace pointtool {

// How the scan divides its work. The result does not depend on any of these (but for the line
// length limit); they exist so that tests can force tiny chunks and reads, and benchmarks a
// thread count.
struct ScanOptions {
  unsigned threads = 0;           // 0: one per core that the process may run on
  std::uint64_t chunk_bytes = 0;  // bytes per chunk of work; 0: a few chunks per thread
  std::size_t read_bytes = std::size_t{128} << 10;  // bytes per read call, at least 1
  std::size_t max_line_bytes = kMaxPointLineBytes;  // as for ReadPointList
};

// The nearest record: its coordinates as ParsePointLine reads them, its distance from the point
// in degrees, its 1-based line number and its name, the bytes of field 3 as the reader passed
// them on (those of the file; for a UTF-16 file their UTF-8 form).
struct NearestRecord {
  double longitude = 0;
  double latitude = 0;
  double distance = 0;
  std::uint64_t line = 0;
  std::string name;
};

struct NearestScan {
  enum class Kind {
    Found,       // `best` holds the nearest record
    NoRecord,    // the file holds no line at all
    ReadFailed,  // `failure` says why (LineTooLong with its line number included)
    NotFinite,   // no record has a finite distance; the first, line `line`, has a coordinate
                 // too large for a double
    TooFar,      // no record has a finite distance; the first, line `line`, lies so far from the
                 // point that its squared distance overflows a double
    Cancelled,   // the progress asked the scan to stop
  };
  Kind kind = Kind::NoRecord;
  NearestRecord best;
  ReadFailure failure;
  std::uint64_t line = 0;
  bool utf16 = false;  // the file was UTF-16 text: the name is UTF-8, not in the code page
};

// Reads the point list file at `path` once, its lines split as ReadPointList splits them (so a
// UTF-16 file as its UTF-8 text) and each read with ParsePointLine, and finds the record nearest
// to (px, py): the least sqrt((px - longitude)^2 + (py - latitude)^2), the first in the file on
// a tie. A record whose distance is not finite (a coordinate too large for a double, or a
// squared distance that overflows) lies farther than every other and is never the nearest.
//
// The result is that of reading the lines one after another: the first read failure or
// overlong line (ReadFailed) stops it, and then no record is reported; when no record has a
// finite distance the first record decides between NotFinite and TooFar. It is the same whatever
// the options. A line too long stops the scan once that many bytes without a line end have been
// read, wherever it lies: no thread reads far past it. `progress` is polled before every read,
// from every thread; once it is cancelled the scan ends with Cancelled. It is told the total,
// the file's bytes past a byte-order mark, once the file is open, and then the bytes of each
// read; a scan that ends normally reports them all. A file whose size says 0 (those of /proc)
// is read on one thread to the end of its reads, and no total is told. Precondition: px and py
// are finite. The file is closed on return. Memory use does not depend on the file's size: one
// buffer per thread, large enough for the longest line taken, and the best record's name per
// chunk. An 8-bit file is read on every core, a UTF-16 file on one, converted as it is read.
// Every system call goes through `env`.
NearestScan ScanNearest(const std::string& path, double px, double py,
                        const ScanOptions& options = {}, const Progress& progress = NoProgress(),
                        Env& env = DefaultEnv());

}  // namespace pointtool
