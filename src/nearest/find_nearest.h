// The nearest-point query: the record of a point list file that lies nearest to a point P, found
// in one pass over the file, on every core, with memory that does not grow with the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "geometry/point.h"
#include "platform/env.h"
#include "platform/error.h"
#include "pointfile/numberless_lines.h"
#include "pointfile/point_list_reader.h"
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

// Where a record lies from P, along the axis of the larger offset.
enum class Direction : std::uint8_t {
  kNone,  // both offsets equal in size: on a diagonal from P, or on P
  kEast,
  kNorth,
  kWest,
  kSouth,
};

// The direction from `p` to `to`, both finite.
Direction DirectionFrom(Point p, Point to);

// The nearest record.
struct Nearest {
  std::uint64_t line = 0;  // from 1
  // The bytes of field 3 as the reader passed them on: those of the file, in its code page, or
  // for a UTF-16 file their UTF-8 form.
  std::string name;
  bool from_utf16 = false;  // the file is UTF-16 text: `name` is UTF-8, not in the code page
  Point at;                 // its coordinates as ParsePointLine reads them
  double distance = 0;      // PlaneDistance(P, at), in degrees
  Direction direction = Direction::kNone;  // DirectionFrom(P, at); kNone at distance 0
  // The lines of the file whose field 1 or 2 holds no number (a header, a comment, a blank
  // line), each read as a record with 0 there, as every other reader reads it.
  NumberlessLines numberless;
};

// Reads the point list file at `path` once, its lines split as ReadPointList splits them (so a
// UTF-16 file as its UTF-8 text) and each read with ParsePointLine, and finds the record nearest
// to `p`: the least PlaneDistance, the first in the file on a tie, and counts the lines whose
// field 1 or 2 holds no number (HoldsNumber), wherever they lie. A record whose distance is
// not finite (a coordinate too large for a double, or a squared distance that overflows) lies
// farther than every other and is never the nearest.
//
// The result is that of reading the lines one after another, whatever the options. Fails with:
//   kNotFinite, line() 0      p itself has a coordinate that is not finite; nothing is read
//   kCannotOpen, kCannotRead  with the system's reason; kNotRegularFile; kOddUtf16Length
//   kLineTooLong              line() the first line longer than options.max_line_bytes: the
//                             scan stops once that many bytes without a line end have been read,
//                             wherever it lies, and no thread reads far past it
//   kNoRecord                 the file holds no line at all
//   kNotFinite, kTooFar       no record has a finite distance; line() the first record's, whose
//                             coordinate is too large for a double, or which lies so far from p
//                             that its squared distance overflows
//   kCancelled                `progress` was cancelled during the reading, or by the time any
//                             other failure but p's would be told
// The first read failure or overlong line stops the scan, and then no record is reported.
//
// `progress` is polled before every read, from every thread. It is told the total, the file's
// bytes past a byte-order mark, once the file is open, and then the bytes of each read; a scan
// that ends normally reports them all. A file whose size says 0 (those of /proc) is read on one
// thread to the end of its reads, and no total is told. The file is closed on return. Memory use
// does not depend on the file's size: one buffer per thread, large enough for the longest line
// taken, and the best record's name per chunk. An 8-bit file is read on every core, a UTF-16 file
// on one, converted as it is read. Every system call goes through `env`.
//
// Memory that runs out in the scan's threads ends it with kCannotRead (ENOMEM); an exception from
// anywhere else (from `env`, memory for the file's first bytes) passes through.
Result<Nearest> FindNearest(Point p, const std::string& path, const ScanOptions& options,
                            const Progress& progress, Env& env);

}  // namespace pointtool
