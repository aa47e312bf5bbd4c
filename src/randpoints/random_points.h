// The random point file: numbered random points in a box, written to a file that is replaced
// whole or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/error.h"
#include "progress/progress.h"
#include "random/rand01.h"
#include "randpoints/points_writer.h"

namespace pointtool {

// The name of every record: this prefix and the record's number.
inline constexpr std::string_view kNamePrefix = "自定义名称";

// The number of records that N asks for, N being a number of points as typed: floor(N) for
// N >= 1, none for anything less (NaN too). Fails with kTooLarge, limit() kMaxRecords and
// detail() `text` (what N was read from, which the warning quotes), when floor(N) exceeds
// kMaxRecords: past 2^53 a double record number stops advancing by 1, so the numbering could
// never reach N.
Result<std::uint64_t> RecordCount(double n, std::string_view text);

// What WriteRandomPoints writes, each asked for once and only when it is needed: the count once
// the file is open, the box once there are records to write and they are known to fit.
struct PointsInput {
  std::function<Result<std::uint64_t>()> count;  // a failure ends the write with it
  std::function<PointBox()> box;
};

// Creates a new temporary file in the directory of `path`, or of the file it finally points to
// when it is a symbolic link, and only then asks for the count. For at least one record it
// checks that the lines can fit into the space left on that file system, asks for the box and
// writes the records 1 to count as WritePoints makes them, named kNamePrefix and the number in
// the files' code page. With no record it asks for no box and draws nothing. The complete file
// is flushed to the disk, takes the permission bits of the file it replaces (a new one keeps
// 0666 less the umask) and then its name, in one step; a symbolic link stays a link.
//
// On failure the temporary file is removed, the file at `path` stays exactly as it was and
// `rand` is left as it was before the call. The Error says why:
// - kCannotCreate, with the system's reason: the file cannot be created (directory missing or
//   not a directory, `path` a directory, ...); ELOOP for a loop of symbolic links, or a chain
//   longer than kMaxLinks.
// - kNotRegularFile, detail() "block device" or "socket": refused before a line is made.
// - the count's own failure (see RecordCount).
// - kUnencodable, detail() kNamePrefix: the files' code page cannot hold the names.
// - kDiskFull: the least size the lines can have, count() bytes, exceeds the free space,
//   limit() bytes; detail() is the record count in digits.
// - kOverflow, count() the record and detail() "经度" or "纬度": a coordinate overflows (as
//   with bounds -1E308 and 1E308, or a bound that is infinite).
// - kCannotWrite, with the system's reason: a write or a flush on the way failed (disk full,
//   file size limit, ...).
// - kCannotReplace, with the system's reason: the complete file could not be flushed or named.
// - kSystem, system() ENOMEM and detail() the exception's text: no memory was left.
// - kCancelled: `progress` was cancelled (the user cancelled, or the program is being ended).
//   It is polled while a named pipe's reader is awaited, between blocks of lines, while a
//   stream's reader stalls and before the file is named; it hears of the records as they are
//   written.
//
// Only a regular file is replaced. One that is a character device, a named pipe or one of this
// process's descriptors (/dev/stdout, /dev/fd/N) is written into as it stands, the same lines
// in the same order, with no temporary file and nothing renamed (only a regular file reached
// through a descriptor is checked for room and flushed); after a failure or a cancel what was
// written stays written. See FileReplacement.
//
// Where the file system allows it the temporary file has no name, so that not even a killed
// process leaves it behind. Every system call goes through `env`. Throws nothing of its own;
// an exception from `input` passes through, the file abandoned and `rand` as it was.
Error WriteRandomPoints(const std::string& path, const PointsInput& input, RandState& rand,
                        const Progress& progress, Env& env);

}  // namespace pointtool
