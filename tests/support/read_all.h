// What a child process wrote into a pipe, read to its end.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>

namespace pointtool::testing {

// Reads `fd` until the writer's end is closed (or a read fails), then closes it.
inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

}  // namespace pointtool::testing
