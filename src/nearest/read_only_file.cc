#include "nearest/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace pointtool
