// A point list as the random point file writer makes it with its default box, for the benches
// that time a reader of such files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "pointfile/point_record.h"
#include "random/rand01.h"
#include "text/number_text.h"

namespace pointtool::bench {

// Writes `lines` records (longitudes 100 to 130, latitudes 20 to 50, names 自定义名称N), one
// buffer of about a MiB at a time. Returns the size in bytes.
inline std::uint64_t WritePointFile(const std::string& path, long lines) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  RandState rand;
  std::string buffer, name;
  std::uint64_t size = 0;
  auto flush = [&] {
    if (::write(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) {
      throw std::runtime_error("cannot write " + path);
    }
    size += buffer.size();
    buffer.clear();
  };
  for (long i = 1; i <= lines; ++i) {
    const double x = (130.0 - 100.0) * static_cast<double>(Rand01(rand)) + 100.0;
    const double y = (50.0 - 20.0) * static_cast<double>(Rand01(rand)) + 20.0;
    char number[kNumTextMax];
    name.assign("自定义名称");
    name.append(number, NumToChars(number, static_cast<double>(i)));
    AppendPointLine(buffer, x, y, name);
    if (buffer.size() >= (1u << 20)) flush();
  }
  flush();
  ::close(fd);
  return size;
}

}  // namespace pointtool::bench
