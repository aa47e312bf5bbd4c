/*
 * Offers the unwritten rest to the Env again and again, moving past what each write accepted.
 */
#include "platform/write_all.h"

#include <sys/uio.h>

#include <cerrno>
#include <system_error>

namespace pointtool {

Error WriteAll(Env& env, int fd, const char* data, std::size_t size) {
  while (size > 0) {
    iovec part{const_cast<char*>(data), size};
    std::size_t wrote = 0;
    if (Error error = env.Write(fd, &part, 1, wrote)) {
      // An interrupted write took nothing, so the same bytes are offered again.
      if (error.system() == std::errc::interrupted) continue;
      return error;
    }
    data += wrote;
    size -= wrote;
  }
  return {};
}

}  // namespace pointtool
