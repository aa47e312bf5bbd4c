#include "randpoints/file_replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace pointtool {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

// Six letters or digits that differ from call to call and process to process. Not the program's
// Rand01 sequence: drawing from it here would change the points written.
std::string RandomSuffix() {
  static std::atomic<std::uint64_t> calls{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t z = static_cast<std::uint64_t>(now.tv_nsec) ^
                    (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                    (static_cast<std::uint64_t>(getpid()) << 20) ^
                    (calls.fetch_add(1) * 0x9E3779B97F4A7C15u);
  // splitmix64's finaliser spreads the bits over the whole word.
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(6, '0');
  for (char& c : suffix) {
    c = kAlphabet[z % 62];
    z /= 62;
  }
  return suffix;
}

}  // namespace

FileReplacement::~FileReplacement() {
  Abandon();
  if (dir_fd_ >= 0) close(dir_fd_);
}

std::error_code FileReplacement::Create(std::string target) {
  // Every later step names its files relative to the directory opened here, so that a
  // directory moved or replaced meanwhile cannot leave the temporary file behind in it.
  const std::string::size_type slash = target.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  target_ = slash == std::string::npos ? std::move(target) : target.substr(slash + 1);
  dir_fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0 && errno == EACCES) {
    // A directory that may be written but not listed: enough to name files in, though the
    // rename then cannot be flushed.
    dir_fd_ = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (dir_fd_ < 0) return LastError();
  // O_EXCL makes the name ours alone; unlike mkstemp's 0600, mode 0666 lets the umask (and a
  // default ACL) decide, as for any file the program creates.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = target_ + "." + RandomSuffix();
    const int fd = openat(dir_fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = std::move(temp);
      return {};
    }
    if (errno != EEXIST) return LastError();
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code FileReplacement::Commit() {
  std::error_code error;
  if (fsync(fd_) != 0) error = LastError();
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && !error) error = LastError();
  if (!error && renameat(dir_fd_, temp_.c_str(), dir_fd_, target_.c_str()) != 0) {
    error = LastError();
  }
  if (error) {
    unlinkat(dir_fd_, temp_.c_str(), 0);
    temp_.clear();
    return error;
  }
  temp_.clear();
  // Makes the rename survive a crash. Nothing is reported: the file is already in place, and
  // telling the user otherwise would be wrong.
  fsync(dir_fd_);
  return {};
}

void FileReplacement::Abandon() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    unlinkat(dir_fd_, temp_.c_str(), 0);
    temp_.clear();
  }
}

}  // namespace pointtool
