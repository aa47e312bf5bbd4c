#include "pointfile/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pointtool {

ReadOnlyFile::ReadOnlyFile(const std::string& path, ReadFailure& failure) {
  failure = {};
  // O_NONBLOCK: a named pipe without a writer must not hang the window; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    failure = {ReadFailure::Kind::CannotOpen, std::error_code(errno, std::generic_category()), 0};
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    failure = {ReadFailure::Kind::CannotOpen, std::error_code(errno, std::generic_category()), 0};
  } else if (S_ISDIR(info.st_mode)) {
    // Linux opens a directory for reading without complaint; its reads would fail instead.
    failure = {ReadFailure::Kind::CannotOpen, std::make_error_code(std::errc::is_a_directory), 0};
  } else if (!S_ISREG(info.st_mode)) {
    failure = {ReadFailure::Kind::NotAFile, {}, 0};
  } else {
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
    return;
  }
  ::close(fd);
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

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

bool ReadTextStart(int fd, TextStart& start) {
  unsigned char head[3];
  const long n = ReadAt(fd, reinterpret_cast<char*>(head), sizeof head, 0);
  start = {};
  if (n >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
    start = {TextStart::Form::Utf16Le, 2};
  } else if (n >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
    start = {TextStart::Form::Utf16Be, 2};
  } else if (n == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    start = {TextStart::Form::Bytes, 3};
  }
  return n >= 0;
}

long FileBytes::Read(char* out, std::size_t count) {
  if (offset_ >= end_) return 0;
  if (count > end_ - offset_) count = static_cast<std::size_t>(end_ - offset_);
  const long n = ReadAt(fd_, out, count, offset_);
  if (n < 0) {
    failure_ = {ReadFailure::Kind::CannotRead, std::error_code(errno, std::generic_category()), 0};
    return -1;
  }
  offset_ += static_cast<std::uint64_t>(n);
  return n;
}

}  // namespace pointtool
