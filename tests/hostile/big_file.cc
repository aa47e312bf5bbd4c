/*
 * Makes large files through a small owner of a file descriptor, which closes it at the end of its
 * scope. Repeated text is built once as a block of whole units and written again and again, while
 * a hole only has its length set. A failed open, write or resize throws with the path and the
 * system's reason.
 */
#include "big_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pointtool::testing {
namespace {

class OutFile {
 public:
  explicit OutFile(const std::string& path)
      : path_(path), fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    // Throwing here skips the destructor, so -1 is never closed.
    if (fd_ < 0) Fail("open");
  }
  ~OutFile() { close(fd_); }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail("write");
      // A short write goes on from the first unwritten byte.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void Resize(std::uint64_t size) {
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail("ftruncate");
  }

 private:
  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string(what) + " " + path_ + ": " + std::strerror(errno));
  }
  std::string path_;
  int fd_;
};

constexpr std::size_t kBlockBytes = std::size_t{4} << 20;

}  // namespace

void WriteRepeated(const std::string& path, std::string_view head, std::string_view unit,
                   std::uint64_t count, std::string_view tail) {
  OutFile out(path);
  out.Write(head);
  if (!unit.empty() && count > 0) {
    // At least 1, or a unit above 4 MiB would leave the loop below without progress.
    const std::uint64_t per_block = std::max<std::uint64_t>(1, kBlockBytes / unit.size());
    std::string block;
    for (std::uint64_t i = 0; i < std::min(per_block, count); ++i) block += unit;
    for (std::uint64_t left = count; left > 0;) {
      const std::uint64_t now = std::min(per_block, left);
      // A million 10-byte units go out as 419,430, 419,430 and 161,140.
      out.Write(std::string_view(block).substr(0, now * unit.size()));
      left -= now;
    }
  }
  out.Write(tail);
}

void WriteHole(const std::string& path, std::uint64_t size) { OutFile(path).Resize(size); }

}  // namespace pointtool::testing
