// Writing a whole buffer through an Env, which passes every short write and signal on.
#pragma once

#include <cstddef>

#include "platform/env.h"
#include "platform/error.h"

namespace pointtool {

// Writes the `size` bytes at `data` to `fd` at its file position, retrying after a signal
// (EINTR) and after a short write until all are written. Returns the system's reason of the
// first write that fails otherwise; the bytes before it are written.
Error WriteAll(Env& env, int fd, const char* data, std::size_t size);

}  // namespace pointtool
