// The two readings behind FindNearest, over a file it has opened: an 8-bit file in chunks on
// every core, a UTF-16 file on one thread as its text is converted. Both pick what one reader
// going from the first line to the last would pick.
#pragma once

#include <cstdint>

#include "geometry/point.h"
#include "nearest/find_nearest.h"
#include "nearest/nearest_pick.h"
#include "platform/error.h"
#include "pointfile/read_only_file.h"
#include "progress/progress.h"

namespace pointtool {

// Picks the record nearest to `p` (finite) among the lines of the 8-bit `file` from
// `data_start` (past a byte-order mark) to its read_end(): in chunks of options.chunk_bytes (or
// a few per thread) handed out to up to options.threads threads, or to one chunk on this thread
// for a file whose size says 0. Returns what the lines hold, combined in file order, or what
// FindNearest fails with for the first chunk that failed; kCancelled once `progress` is. Reads
// through file.env().
Result<LinesPicked> PickInChunks(const ReadOnlyFile& file, std::uint64_t data_start, Point p,
                                 const ScanOptions& options, const Progress& progress);

// The same for the UTF-16 `file`, whose form and first byte past the byte-order mark `start`
// gives, on this thread alone: its text exists only as it is converted.
Result<LinesPicked> PickInUtf16(const ReadOnlyFile& file, const TextStart& start, Point p,
                                const ScanOptions& options, const Progress& progress);

}  // namespace pointtool
