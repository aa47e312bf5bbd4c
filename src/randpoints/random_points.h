// The random point file: numbered random points in a box, written to "latlon.txt".
#pragma once

#include <string>

#include "form/form_ops.h"
#include "platform/env.h"
#include "progress/progress.h"
#include "random/rand01.h"

namespace pointtool {

// The Click of Command4.
//
// Disables Command4, then creates a new temporary file in the directory of "latlon.txt" in the
// program directory, or of the file it finally points to when it is a symbolic link, and only
// then reads N = TextToNum(Text7). For N >= 1 it checks that the lines can fit into the space
// left on that file system, reads the bounds once (Text3 to Text6: minimum and maximum
// longitude, minimum and maximum latitude) and writes floor(N) records numbered from 1, two
// draws each, longitude first: x = (Text4 - Text3) * r1 + Text3, y = (Text6 - Text5) * r2 +
// Text5, named "自定义名称" and the number, each line ending in CR LF. For N < 1 (also empty
// text or text without a number) it writes nothing, reads no bound and draws nothing. The
// complete file is flushed to the disk, takes the permission bits of the file it replaces (a new
// one keeps 0666 less the umask) and then its name, in one step; a symbolic link stays a link.
// Then Command4 is enabled and the message "OK" is shown without an icon.
//
// On failure the temporary file is removed, "latlon.txt" stays exactly as it was, `rand` is
// left as it was before the click, Command4 is enabled and one warning names the file and the
// reason instead of "OK". It fails when the file cannot be created, written, flushed or
// renamed (directory missing or not a directory, disk full, file size limit, a loop of
// symbolic links, ...), when the least size the lines can have exceeds the free space (the
// warning gives both), when a coordinate overflows (as with bounds -1E308 and 1E308, or a bound
// too large to read), when the file's code page cannot hold the names, and when floor(N) exceeds
// 2^53: past that a double record number stops advancing by 1, so the numbering could never
// reach N.
//
// Only a regular file is replaced. A "latlon.txt" that is a character device, a named pipe or
// one of this process's descriptors (/dev/stdout, /dev/fd/N) is written into as it stands, the
// same lines in the same order, with no temporary file and nothing renamed (only a regular file
// reached through a descriptor is checked for room and flushed); after a failure or a cancel
// what was written stays written. A block device or a socket is refused before a line is made,
// with a warning that says what it is. See FileReplacement.
//
// Once `progress` is cancelled (the user cancelled, or the program is being ended), the click
// abandons the file as on a failure but shows no box. It is polled between blocks of lines and
// before the file is named, and while a named pipe's reader is awaited or a stream's reader
// stalls (a pipe opened by nobody, or full), so that neither holds the click up for ever; and
// it hears of the records as they are written.
// Where the file system allows it the temporary file has no name, so that not even a killed
// process leaves it behind. Every system call goes through `env`.
//
// Never throws: running out of memory is a failure like those above. Only an exception from
// `form`'s own operations passes through, and Command4 is enabled before it does.
void GenRandomPoints(FormOps& form, RandState& rand, const Progress& progress = NoProgress(),
                     Env& env = DefaultEnv());

// The same, writing the file at `path` in place of "latlon.txt" in the program directory.
void GenRandomPointsTo(FormOps& form, RandState& rand, const std::string& path,
                       const Progress& progress = NoProgress(), Env& env = DefaultEnv());

}  // namespace pointtool
