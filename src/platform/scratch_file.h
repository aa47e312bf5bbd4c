// Files for the program's own use while it runs: a copy that must be read again at any offset
// (standard input, the converted text of a UTF-16 file), kept nowhere once the program ends.
#pragma once

#include <string>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/unique_fd.h"

namespace pointtool {

// The folder that scratch files go in: $TMPDIR, or /tmp when that is unset or empty.
std::string ScratchDir();

// A new empty file in ScratchDir(), open for reading and writing, that has no name: it is gone
// with its last descriptor, however the process ends. Made with O_TMPFILE where the file system
// has it; elsewhere as a file of a new name (pointtool-XXXXXX) that is unlinked at once. On
// failure returns kCannotCreate with the system's reason (that of the named file when the
// unnamed one was refused) and path() the folder. Every call goes through `env`.
Result<UniqueFd> OpenScratchFile(Env& env);

}  // namespace pointtool
