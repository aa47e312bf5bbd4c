#include "nearest/point_list_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "nearest/read_only_file.h"

namespace pointtool {
namespace {

// Reads up to `count` bytes at `offset`; fewer only at the end of the file. -1 on failure.
long ReadAt(int fd, char* out, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

}  // namespace

ReadFailure ReadPointList(const std::string& path,
                          const std::function<bool(std::string_view line)>& on_line,
                          std::size_t max_line_bytes) {
  ReadFailure failure;
  const ReadOnlyFile file(path, failure);
  if (failure) return failure;
  auto read_failure = [] {
    return ReadFailure{ReadFailure::Kind::CannotRead,
                       std::error_code(errno, std::generic_category()), 0};
  };

  char buffer[1 << 16];
  std::uint64_t offset = 0;
  const long head = ReadAt(file.fd(), buffer, 3, 0);
  if (head < 0) return read_failure();
  if (head == 3 && std::memcmp(buffer, "\xEF\xBB\xBF", 3) == 0) offset = 3;

  std::string line;
  std::uint64_t number = 0;  // lines passed on so far
  bool after_cr = false;     // the byte before was a CR: an LF now completes its line end
  while (true) {
    const long n = ReadAt(file.fd(), buffer, sizeof buffer, offset);
    if (n < 0) return read_failure();
    if (n == 0) break;
    offset += static_cast<std::uint64_t>(n);
    for (long i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (after_cr) {
        after_cr = false;
        if (c == '\n') continue;
      }
      if (c == '\r' || c == '\n') {
        ++number;
        if (!on_line(line)) return {};
        line.clear();
        after_cr = c == '\r';
      } else {
        line.push_back(c);
        if (line.size() > max_line_bytes) return {ReadFailure::Kind::LineTooLong, {}, number + 1};
      }
    }
  }
  // A last line without a line end; after a line end nothing is pending.
  if (!line.empty()) on_line(line);
  return {};
}

}  // namespace pointtool
