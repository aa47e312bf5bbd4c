// The one real Env: each method is the system call it names.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/env.h"

namespace pointtool {
namespace {

// Fits only calls that return 0 on success. LastError() runs straight after the call, before
// anything else can change errno.
Error Checked(int result) { return result == 0 ? Error{} : LastError(); }

class PosixEnv final : public Env {
 public:
  Error Open(int dir_fd, const std::string& path, int flags, mode_t mode, int& fd) override {
    fd = ::openat(dir_fd, path.c_str(), flags, mode);
    // Success is a descriptor, and 0 is a valid one, so the test is >= 0 and Checked does not fit.
    return fd >= 0 ? Error{} : LastError();
  }
  Error Close(int fd) override { return Checked(::close(fd)); }
  Error Duplicate(int fd, int& copy) override {
    copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy >= 0 ? Error{} : LastError();
  }
  Error Stat(int fd, struct stat& info) override { return Checked(::fstat(fd, &info)); }
  Error StatAt(int dir_fd, const std::string& name, struct stat& info) override {
    return Checked(::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW));
  }
  Error FileSystem(int fd, struct statvfs& info) override {
    return Checked(::fstatvfs(fd, &info));
  }
  Error Exists(const std::string& path) override { return Checked(::access(path.c_str(), F_OK)); }

  Error Read(int fd, char* out, std::size_t count, std::uint64_t offset,
             std::size_t& got) override {
    const ssize_t n = ::pread(fd, out, count, static_cast<off_t>(offset));
    // The sign is tested before the cast: -1 as a size_t would pass for an enormous count.
    if (n < 0) return LastError();
    got = static_cast<std::size_t>(n);
    return {};
  }
  Error Write(int fd, const iovec* parts, int count, std::size_t& wrote) override {
    const ssize_t n = ::writev(fd, parts, count);
    if (n < 0) return LastError();
    wrote = static_cast<std::size_t>(n);
    return {};
  }
  Error Position(int fd, std::uint64_t& offset) override {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return LastError();
    offset = static_cast<std::uint64_t>(at);
    return {};
  }
  Error Sync(int fd) override { return Checked(::fsync(fd)); }
  void StartWriteback(int fd, std::uint64_t from, std::uint64_t count) override {
    ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(count),
                      SYNC_FILE_RANGE_WRITE);
  }
  Error ChangeMode(int fd, mode_t mode) override { return Checked(::fchmod(fd, mode)); }
  Error Poll(int fd, short events, int timeout_ms, short& revents) override {
    pollfd one{fd, events, 0};
    const int n = ::poll(&one, 1, timeout_ms);
    if (n < 0) return LastError();
    // POLLERR, POLLHUP and POLLNVAL can appear here even when `events` did not ask for them.
    revents = n == 0 ? 0 : one.revents;
    return {};
  }

  Error ReadLink(int dir_fd, const std::string& name, std::string& text) override {
    // readlinkat cuts a long text off without an error and adds no terminator, so a result that
    // fills the buffer may be incomplete and is read again into twice the room. A 300-byte link
    // first gives 256 of 256, then 300 of 512, and the string is trimmed to 300.
    for (std::size_t size = 256;; size *= 2) {
      text.resize(size);
      const ssize_t n = ::readlinkat(dir_fd, name.c_str(), text.data(), size);
      if (n < 0) return LastError();
      if (static_cast<std::size_t>(n) < size) {
        text.resize(static_cast<std::size_t>(n));
        return {};
      }
    }
  }
  Error Link(int from_dir, const std::string& from, int to_dir, const std::string& to,
             int flags) override {
    return Checked(::linkat(from_dir, from.c_str(), to_dir, to.c_str(), flags));
  }
  Error Rename(int dir_fd, const std::string& from, const std::string& to) override {
    // Both names are resolved against the same dir_fd, so relative names stay under one directory.
    return Checked(::renameat(dir_fd, from.c_str(), dir_fd, to.c_str()));
  }
  Error Unlink(int dir_fd, const std::string& name) override {
    return Checked(::unlinkat(dir_fd, name.c_str(), 0));
  }

  Error AffinityCores(unsigned& count) override {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 means the calling thread, so the count can differ between threads. A kernel mask
    // larger than cpu_set_t makes the call fail with EINVAL.
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return LastError();
    count = static_cast<unsigned>(CPU_COUNT(&set));
    return {};
  }
};

}  // namespace

Env& DefaultEnv() {
  // Built on the first call, which the language makes safe when several threads arrive together.
  // The object has no fields, so its callers share no state through it.
  static PosixEnv env;
  return env;
}

unsigned CoresAvailable(Env& env) {
  unsigned count = 0;
  // An Error is true on failure, so the count is used only after a success that found at least one
  // core.
  if (!env.AffinityCores(count) && count > 0) return count;
  // hardware_concurrency() may return 0 when it cannot tell; max turns that into 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace pointtool
