// A picture of the map written as the program writes every file: a regular file replaced whole
// or not at all, a device or a named pipe written into as a stream.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

// Writes `bytes` to `path` through a FileReplacement (see randpoints/file_replacement.h): into
// a temporary file that takes the name once it is complete and on the disk, so that a failure
// leaves an old picture whole and no other file; into a character device or a named pipe as it
// is, waiting for a pipe's reader and for room in it in steps with `progress` polled between.
// An existing regular file that this user may not write is refused, however its folder lets it
// be replaced, as cp refuses it (kCannotCreate with EACCES). Every system call goes through
// `env`.
//
// `beside` are files that go with a picture written as a regular file (its world file, say):
// each written likewise, whole, before the picture takes its name; a picture written into a
// device or a pipe gets none. A failure of one leaves the picture as it was, though those
// before it are replaced already.
//
// Failures, each with the system's reason where it gave one:
//   kCancelled       `progress` was cancelled (a stop signal) while waiting or writing
//   kCannotCreate    the temporary file or the stream could not be made or opened (ENOENT for
//                    a missing folder, EACCES, EISDIR, ELOOP, ...)
//   kNotRegularFile  a block device (detail() "block device") or a socket ("socket")
//   kCannotWrite     the file may not be written (EACCES), or a write failed (ENOSPC, EFBIG,
//                    EIO, EPIPE, ...)
//   kCannotReplace   the finished file could not be flushed or take its name
struct BesideFile {
  std::string path;
  std::string bytes;
};
Error WriteMapBytes(const std::string& path, std::string_view bytes,
                    const Progress& progress = NoProgress(), Env& env = DefaultEnv(),
                    const std::vector<BesideFile>& beside = {});

}  // namespace pointtool
