// The results of a command written to a file named by -o, as "points -o" writes its file.
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

// Writes `text` to the file at `path` as "points -o" writes its file: a regular file (or a new
// one) replaced whole, once all of it is on the disk, or left as it was; a character device or
// a named pipe written into as a stream; a block device or a socket refused. Fails as
// WriteRandomPoints does, for PointsWarning to word: kCannotCreate, kNotRegularFile (detail()
// "block device" or "socket"), kCannotWrite, kCannotReplace, all with the system's reason, or
// kCancelled once `progress` is.
Error WriteResultFile(const std::string& path, std::string_view text, const Progress& progress,
                      Env& env);

}  // namespace pointtool
