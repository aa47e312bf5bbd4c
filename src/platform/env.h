// The file system and the machine as the program sees them: every system call that the readers
// and the writer make goes through an Env, so that tests can put a fake in its place that fails
// where the real system rarely does (a signal, a short transfer, a full disk at a given byte).
//
// Each method makes the one system call it names (ReadLink as many as the link's length needs)
// and reports its outcome as it is: EINTR and short transfers are passed on, retrying is the
// caller's business. On failure the Error carries the system's code (from errno) and its text,
// and the out-parameters are unspecified.
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/error.h"

namespace pointtool {

class Env {
 public:
  virtual ~Env() = default;

  // openat(dir_fd, path, flags, mode): `fd` is the new descriptor. dir_fd may be AT_FDCWD.
  virtual Error Open(int dir_fd, const std::string& path, int flags, mode_t mode, int& fd) = 0;
  // close(fd). The descriptor is gone afterwards, even on failure.
  virtual Error Close(int fd) = 0;
  // fcntl(fd, F_DUPFD_CLOEXEC, 0): `copy` is a new descriptor for the same open file, sharing its
  // position and its flags (O_APPEND among them).
  virtual Error Duplicate(int fd, int& copy) = 0;
  // fstat(fd).
  virtual Error Stat(int fd, struct stat& info) = 0;
  // fstatat(dir_fd, name, AT_SYMLINK_NOFOLLOW): a symbolic link is described, not followed.
  virtual Error StatAt(int dir_fd, const std::string& name, struct stat& info) = 0;
  // fstatvfs(fd): the file system the file is on.
  virtual Error FileSystem(int fd, struct statvfs& info) = 0;
  // Whether `path` names anything: access(path, F_OK).
  virtual Error Exists(const std::string& path) = 0;

  // One pread: up to `count` bytes at `offset` into `out`; `got` is the number read, 0 at the end.
  virtual Error Read(int fd, char* out, std::size_t count, std::uint64_t offset,
                     std::size_t& got) = 0;
  // One writev at the file position; `wrote` is the number of bytes written, maybe fewer.
  virtual Error Write(int fd, const iovec* parts, int count, std::size_t& wrote) = 0;
  // The file position: lseek(fd, 0, SEEK_CUR). Fails (ESPIPE) for a pipe or socket.
  virtual Error Position(int fd, std::uint64_t& offset) = 0;
  // fsync(fd).
  virtual Error Sync(int fd) = 0;
  // Asks the system to start writing [from, from + count) of the file to the disk, without
  // waiting (sync_file_range with SYNC_FILE_RANGE_WRITE). Only a hint: it reports nothing.
  virtual void StartWriteback(int fd, std::uint64_t from, std::uint64_t count) = 0;
  // fchmod(fd, mode).
  virtual Error ChangeMode(int fd, mode_t mode) = 0;
  // One poll of the one descriptor `fd` for `events` (POLLOUT, say), waiting at most
  // `timeout_ms` milliseconds (-1: without end); `revents` is what it reported, 0 when the time
  // ran out first.
  virtual Error Poll(int fd, short events, int timeout_ms, short& revents) = 0;

  // The text of the symbolic link `name` in the directory `dir_fd` (readlinkat), whole.
  virtual Error ReadLink(int dir_fd, const std::string& name, std::string& text) = 0;
  // linkat(from_dir, from, to_dir, to, flags).
  virtual Error Link(int from_dir, const std::string& from, int to_dir, const std::string& to,
                     int flags) = 0;
  // renameat(dir_fd, from, dir_fd, to): one step that replaces `to` when it exists.
  virtual Error Rename(int dir_fd, const std::string& from, const std::string& to) = 0;
  // unlinkat(dir_fd, name, 0).
  virtual Error Unlink(int dir_fd, const std::string& name) = 0;

  // The number of cores this thread may run on (sched_getaffinity), as the system says; the
  // count can be 0 where the system says so. See CoresAvailable for the guarded count.
  virtual Error AffinityCores(unsigned& count) = 0;
};

// The real system. Safe to use from any thread; lives as long as the program.
Env& DefaultEnv();

// The cores this thread may run on, at least 1: the affinity count, or when that cannot be told
// or is 0, what the standard library reports, or 1.
unsigned CoresAvailable(Env& env = DefaultEnv());

}  // namespace pointtool
