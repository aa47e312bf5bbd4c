// The records of a point list file binned to the pixels of a view, for drawing a list of any
// size: one pass over the file on every core, memory that grows with the picture, not the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "map/map_view.h"
#include "platform/env.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

// A record by name, for a label.
struct NamedPoint {
  Point at;
  std::string name;  // UTF-8, decoded for display as the query's result shows it
  double squared = 0;  // SquaredDistance from the point that picked it
};

struct PointDensity {
  MapView view;                        // the pixels binned to
  std::vector<std::uint32_t> counts;   // records per pixel, row by row from the top
  std::uint64_t records = 0;           // lines of the file
  std::uint64_t shown = 0;             // records that fell on the picture
  std::uint32_t most = 0;              // the largest count
  Extent extent;                       // of every record with finite coordinates, if asked for
  std::vector<NamedPoint> near;        // those nearest to `near_to`, nearest first
};

struct DensityOptions {
  unsigned threads = 0;                            // 0: one per core
  std::optional<Point> near_to;                    // keep the records nearest to this point
  std::size_t near_count = 8;                      // how many
  // Whether to find the extent of every record. Without it `extent` stays empty, and a record
  // that lies off the picture and too far from `near_to` is passed over once its longitude is
  // read: a view framed by other means bins a large list in much less time.
  bool extent = true;
  // Bytes per chunk of work; 0: a few chunks per thread. The counts do not depend on it; tests
  // make it tiny to put chunk ends everywhere.
  std::uint64_t chunk_bytes = 0;
};

// Reads the point list file at `path` once, its lines as the nearest-point query reads them
// (ParsePointLine's coordinates; a UTF-16 file as its UTF-8 text, on one thread), and counts
// the records that fall on each pixel of `view`. Fails as FindNearest fails to read a file:
// kCannotOpen, kCannotRead, kNotRegularFile, kLineTooLong, kOddUtf16Length; kCancelled once
// `progress` is (it is polled before every read, from every thread). An empty file is no
// failure: it has no records.
Result<PointDensity> BinPointFile(const std::string& path, const MapView& view,
                                  const DensityOptions& options, const Progress& progress,
                                  Env& env = DefaultEnv());

// At most `count` records of the point list file at `path`, spread evenly over the file (every
// one when it holds no more), for drawing a file's records as marks of their own. Fails as
// ReadPointList fails, or with kCancelled once `progress` is (polled a line at a time).
Result<std::vector<Point>> SamplePointFile(const std::string& path, std::size_t count,
                                           const Progress& progress = NoProgress(),
                                           Env& env = DefaultEnv());

}  // namespace pointtool
